/*
 * Turns one torsion of a Z-matrix fragment and limits how far the rest of the fragment is carried
 * along. ApplyRandomMove mostly leaves the trial to the ordinary move, but on larger fragments it
 * sometimes picks a torsion for MoveTorsion. That records the conformation, frees a few parameters
 * in the helper minimiser, weights the atoms to hold, makes the turn, then anneals the atoms back
 * or shifts the fragment. Recording must precede the turn, since the cost compares current
 * coordinates with it. The helper is kept between moves until FinishOptimization or the destructor
 * deletes it.
 */
#include "structure/ZMoveMinimizer.h"

#include <algorithm>

#include "framework/KestrixException.h"
#include "framework/Random.h"
#include "framework/RefParType.h"
#include "framework/RefinablePar.h"
#include "optimisation/AnnealingSchedule.h"
#include "structure/Crystal.h"
#include "structure/ZScatterer.h"

namespace Kestrix {

// ---------------------------------------------------------------- ZMoveMinimizer

ZMoveMinimizer::ZMoveMinimizer(ZScatterer& fragment)
    : RefinableObj(true), mpFragment(&fragment), mOptimizer(true)
{
    mOptimizer.SetupSimulatedAnnealing(ANNEALING_EXPONENTIAL, 0.1f, 0.001f, ANNEALING_EXPONENTIAL, 16.0f, 0.25f);
    mOptimizer.AddRefinedObject(*this);
    mOptimizer.AddCostFunction(*this, 0, 1.0f);
}

ZMoveMinimizer::~ZMoveMinimizer() = default;

int ZMoveMinimizer::GetCostFunctionCount() const { return 1; }

const std::string& ZMoveMinimizer::GetCostFunctionName(int /*id*/) const
{
    static const std::string name = "Conformation change";
    return name;
}

const std::string& ZMoveMinimizer::GetCostFunctionDescription(int /*id*/) const
{
    static const std::string description = "Conformation change distances squared";
    return description;
}

float ZMoveMinimizer::GetCostFunctionValue(int /*id*/)
{
    // The getters recompute stale coordinates, so each trial is measured on its own geometry. With
    // weights 1, 1, 0 and displacements of 1, 0 and 3 A the cost is (1 + 0) / 2 = 0.5: the third
    // atom neither adds to the sum nor dilutes the mean.
    const QuorVector<float>& x = mpFragment->GetOrthXCoords();
    const QuorVector<float>& y = mpFragment->GetOrthYCoords();
    const QuorVector<float>& z = mpFragment->GetOrthZCoords();
    const long n = std::min({mX0.size(), mWeights.size(), x.size()});
    float cost = 0;
    for (long i = 0; i < n; ++i) {
        const float dx = x(i) - mX0(i), dy = y(i) - mY0(i), dz = z(i) - mZ0(i);
        cost += mWeights(i) * (dx * dx + dy * dy + dz * dz);
    }
    const float weightSum = mWeights.sum();
    // No weight, no atom to put back.
    if (!(weightSum > 0)) return 0;
    return cost / weightSum;
}

void ZMoveMinimizer::RecordConformation()
{
    mX0 = mpFragment->GetOrthXCoords();
    mY0 = mpFragment->GetOrthYCoords();
    mZ0 = mpFragment->GetOrthZCoords();
    if (mWeights.size() != mX0.size()) {
        mWeights.resize(mX0.size());
        mWeights = 1.0f;
    }
}

void ZMoveMinimizer::SetAtomWeights(const QuorVector<float>& weights) { mWeights = weights; }

void ZMoveMinimizer::Minimize(long nbTrials)
{
    // The size test comes first so that max() is not asked of an empty vector.
    if (mWeights.size() == 0 || mWeights.max() < 0.001f) return;
    TrialCounter counter{nbTrials};
    mOptimizer.Optimize(counter, true, 0);
}

long ZMoveMinimizer::TrialBudget(float cost)
{
    // Written as a negation so that a NaN cost also gives no trials. A cost on a limit takes the
    // larger budget: 0.8 gives 100, exactly 1 gives 200 and exactly 5 gives 500.
    if (!(cost > 0.05f)) return 0;
    if (cost < 1) return 100;
    if (cost < 5) return 200;
    return 500;
}

// ---------------------------------------------------------------- ZScatterer moves

void ZScatterer::FillGeneGroups(RefinableObj& list, QuorVector<unsigned int>& groups, unsigned int& firstGroup)
{
    // Zero means "no number given yet", so firstGroup must come in as 1 or more. From 1, a list of
    // x, y, z, Occupancy, Phi, Chi, Psi gets 1, 1, 1, 2, 3, 3, 3 and leaves firstGroup at 4.
    unsigned int translationGroup = 0;
    unsigned int orientationGroup = 0;
    for (long i = 0; i < list.GetParCount(); ++i) {
        const RefinablePar* par = &list.GetPar(i);
        for (const RefinablePar* own : mParList) {
            // Matched by the parameter object itself, so entries of the list that belong to other
            // objects keep their group.
            if (own != par) continue;
            const RefParType* type = own->GetType();
            if (type != nullptr && type->BelongsTo(gTranslationRefParType)) {
                if (translationGroup == 0) translationGroup = firstGroup++;
                groups(i) = translationGroup;
            } else if (type != nullptr && type->BelongsTo(gOrientationRefParType)) {
                if (orientationGroup == 0) orientationGroup = firstGroup++;
                groups(i) = orientationGroup;
            } else {
                groups(i) = firstGroup++;
            }
        }
    }
}

void ZScatterer::FinishOptimization()
{
    // Dropping the helper here makes the next torsion move build a new one, which then also has
    // the parameters of rows added meanwhile.
    delete mpMinimizer;
    mpMinimizer = nullptr;
    RefinableObj::FinishOptimization();
}

void ZScatterer::CreateMinimizer()
{
    mpMinimizer = new ZMoveMinimizer(*this);
    for (long i = 0; i < GetParCount(); ++i) {
        mpMinimizer->AddPar(GetPar(i));
        // The copy would otherwise destroy the fragment's field window when
        // the minimiser is deleted.
        mpMinimizer->GetPar(mpMinimizer->GetParCount() - 1).WXDetach();
    }
}

void ZScatterer::FreeInMinimizer(const float* value)
{
    const long own = FindPar(value);
    // A parameter fixed in the fragment stays fixed in the nested run too.
    if (own < 0 || GetPar(own).IsFixed()) return;
    // Rows added after the minimiser was made have no copy in it.
    const long copy = mpMinimizer->FindPar(value);
    if (copy >= 0) mpMinimizer->GetPar(copy).SetFixed(false);
}

void ZScatterer::FreeRowInMinimizer(int row)
{
    const ZAtom& r = Row(row);
    FreeInMinimizer(&r.mBondLength);
    FreeInMinimizer(&r.mAngle);
    FreeInMinimizer(&r.mDihedral);
}

void ZScatterer::ApplyRandomMove(float amplitude, const RefParType* type)
{
    if (mRandomMoveDone) return;
    bool torsion = mRowCount >= 10;
    // About one trial in 50 tries a torsion. Fragments under 10 rows skip this draw, so the row
    // count affects the random sequence.
    if (torsion) torsion = static_cast<float>(KestrixRand()) / KESTRIX_RAND_MAX < 0.02f;
    if (torsion) torsion = gConformationRefParType->BelongsTo(type);
    if (!torsion) {
        RefinableObj::ApplyRandomMove(amplitude, type);
        mRandomMoveDone = true;
        return;
    }

    // Candidate 2 stands for psi, which turns row 2 about the bond of row 1.
    std::vector<int> candidates{2};
    for (long i = 3; i < mRowCount; ++i)
        if (!ParOf(&mRows[static_cast<std::size_t>(i)]->mDihedral).IsFixed()) candidates.push_back(static_cast<int>(i));
    // Only psi is left when the dihedrals from row 3 on are fixed; the ordinary move then serves
    // instead.
    if (candidates.size() < 2) {
        RefinableObj::ApplyRandomMove(amplitude, gRootRefParType);
        mRandomMoveDone = true;
        return;
    }

    // Built before the draws below: building it reseeds the generator.
    if (mpMinimizer == nullptr) CreateMinimizer();
    // Scales the draw to an index: 16384 with four candidates gives 0.5 * 4 = 2, the third entry.
    // The min() below keeps a draw of 32768 or more inside the list.
    const double scaled = KestrixRand() * (1.0 / 32768) * static_cast<double>(candidates.size());
    const std::size_t pick = std::min(static_cast<std::size_t>(scaled), candidates.size() - 1);
    const int kind = KestrixRand() % 3;
    MoveTorsion(candidates[pick], kind, amplitude);
    mRandomMoveDone = true;
}

void ZScatterer::MoveTorsion(int b, int kind, float amplitude)
{
    if (b < 2 || b >= mRowCount)
        throw KestrixRefusal("ZScatterer::MoveTorsion(): fragment " + GetName() + " has no torsion " +
                             std::to_string(b));
    if (mpMinimizer == nullptr) CreateMinimizer();
    RefinablePar& moved = b == 2 ? ParOf(&mPsi) : ParOf(&mRows[static_cast<std::size_t>(b)]->mDihedral);

    // Target and fixed flags are reset for each move, because the helper still holds those of the
    // previous one.
    mpMinimizer->RecordConformation();
    mpMinimizer->FixAll();

    const ZAtom& rowB = Row(b);
    QuorVector<float> weights(mRowCount);
    // Unused references of the first rows may hold anything: read weights
    // only through valid indices.
    auto weightOf = [&](int row) { return row >= 0 && row < mRowCount ? weights(row) : 0.0f; };
    float x0 = 0, y0 = 0, z0 = 0;
    if (kind == 0) {
        // Kind 0 holds the whole fragment except atom b. The rows b refers to and the rows that
        // refer to b are freed to absorb the turn.
        weights = 1.0f;
        weights(b) = 0;
        for (int j = 0; j < mRowCount; ++j) {
            const ZAtom& rowJ = Row(j);
            if (j == rowB.mBondAtom || j == rowB.mAngleAtom || j == rowB.mDihedralAtom || rowJ.mBondAtom == b ||
                rowJ.mAngleAtom == b || rowJ.mDihedralAtom == b)
                FreeRowInMinimizer(j);
        }
        FreeInMinimizer(&mPhi);
        FreeInMinimizer(&mChi);
        for (int k = 0; k < 3; ++k) FreeInMinimizer(mXYZ.data() + k);
        // Psi stays fixed when it is the angle being turned, or the nested run could simply undo
        // the move.
        if (b != 2) FreeInMinimizer(&mPsi);
    } else if (kind == 1) {
        const int ba = rowB.mBondAtom, aa = rowB.mAngleAtom;
        // Kind 1 holds b's bond atom, what hangs from it by bonds, and b's angle atom. With a
        // chain 0-1-2-3-4 and b = 3, rows 2, 3, 4 and then 1 get weight 1, and row 0 is free to
        // swing.
        weights = 0.0f;
        if (ba >= 0 && ba < mRowCount) weights(ba) = 1;
        // One ascending pass is enough, since a bond atom comes before the rows bonded to it.
        for (int j = 0; j < mRowCount; ++j)
            if (weightOf(Row(j).mBondAtom) > 0.1f) weights(j) = 1;
        // Set after the pass, so that the other atoms bonded to the angle atom do not inherit its
        // weight.
        if (aa >= 0 && aa < mRowCount) weights(aa) = 1;
        for (int j = 0; j < mRowCount; ++j) {
            const ZAtom& rowJ = Row(j);
            if (rowJ.mAngleAtom == aa && rowJ.mBondAtom != ba && j != b) FreeRowInMinimizer(j);
        }
        FreeInMinimizer(&mPhi);
        FreeInMinimizer(&mChi);
        if (b != 2) FreeInMinimizer(&mPsi);
        for (int k = 0; k < 3; ++k) FreeInMinimizer(mXYZ.data() + k);
        FreeInMinimizer(&rowB.mBondLength);
        FreeInMinimizer(&rowB.mAngle);
    } else {
        weights = 1.0f;
        // Kind 2 has no annealing. When the pivot is row b or later, the turn may displace it, and
        // pinning it to x, y, z again would shift the earlier rows; row 0 is remembered to cancel
        // that.
        if (b <= mPivotAtom) {
            x0 = GetOrthXCoords()(0);
            y0 = GetOrthYCoords()(0);
            z0 = GetOrthZCoords()(0);
        }
    }
    mpMinimizer->SetAtomWeights(weights);

    float delta;
    if (KestrixRand() % 5 != 0) {
        const float r = static_cast<float>(KestrixRand()) / KESTRIX_RAND_MAX;
        // Uniform within 16 move steps times the amplitude either way: r = 0.75, a step of 0.01
        // and amplitude 1 give 0.25 * 0.02 * 16 = 0.08.
        delta = (r - 0.5f) * (2 * moved.GetMoveStep()) * amplitude * 16;
    } else {
        // One move in five jumps by -120, -90, 90, 120 or 180 degrees, to reach conformations that
        // small steps seldom find.
        static const float kFixedTurns[5] = {-2.0943952f, -1.5707964f, 1.5707964f, 2.0943952f, 3.1415927f};
        delta = kFixedTurns[KestrixRand() % 5];
    }
    moved.MoveBy(delta);

    if (kind == 0 || kind == 1) {
        // The cost is read after the turn, so the budget follows the displacement really caused; a
        // small one is left as it is.
        const long budget = ZMoveMinimizer::TrialBudget(mpMinimizer->GetCostFunctionValue(0));
        if (budget > 0) mpMinimizer->Minimize(budget);
    } else if (b <= mPivotAtom) {
        // The arrays are read directly below, without the getters that would refresh them.
        UpdateCoordinates();
        float sx = x0 - mCartX(0), sy = y0 - mCartY(0), sz = z0 - mCartZ(0);
        GetCrystal().OrthonormalToFractional(sx, sy, sz);
        // Moving x, y, z shifts the whole fragment rigidly, which brings row 0 back to its
        // recorded place.
        ParOf(mXYZ.data() + 0).MoveBy(sx);
        ParOf(mXYZ.data() + 1).MoveBy(sy);
        ParOf(mXYZ.data() + 2).MoveBy(sz);
    }
}

} // namespace Kestrix
