/*
 * Holds a crystal's unit cell, scatterers and scattering powers, and derives the matrices and the
 * component list from them on demand. Clocks drive this: changes tick source clocks such as
 * mClockLattice and mClockScattererList, and UpdateMatrices and GetComponentList compare their own
 * clocks with those before they recompute. The space group decides which cell parameters are free:
 * InitRefParList marks them and ApplyLatticeConstraints derives the rest. Scatterers and powers
 * belong to the crystal, which enters each in a registry, its client list and the sub-objects, and
 * undoes all three before deleting it. Cell angles are held in radians.
 */
#include "structure/Crystal.h"

#include <cmath>
#include <iostream>
#include <sstream>

#include "framework/KestrixException.h"
#include "framework/Random.h"
#include "framework/RefinablePar.h"
#include "structure/Scatterer.h"
#include "structure/ScatteringPower.h"

namespace Kestrix {

namespace {

// Each member takes the address of its parent type, so the order of declaration matters: a parent
// must be declared, and so built, before its children.
struct CrystalTypes {
    RefParType crystal{gRootRefParType, "Crystal"};
    RefParType unitCell{&crystal, "Unit Cell"};
    RefParType length{&unitCell, "Length"};
    RefParType angle{&unitCell, "Angle"};
};

const CrystalTypes& Types()
{
    // Built at first use, so other static initialisers can rely on it, and not deleted, so the
    // types stay valid for objects destroyed at program exit.
    static const CrystalTypes* types = new CrystalTypes;
    return *types;
}

// Option texts live as long as the options that point to them.
struct OptionTexts {
    std::string useDynPopCorr{"Use Dynamical Occupancy Correction"};
    std::string constrainLattice{"Constrain Lattice to SpaceGroup Symmetry"};
    std::string displayEnantiomer{"Display Enantiomer"};
    std::string noYes[2] = {"No", "Yes"};
    std::string constrainChoices[2] = {"Yes (Default)", "No (Allow Crystallographic Pseudo-Symmetry)"};
};

const OptionTexts& Texts()
{
    static const OptionTexts* texts = new OptionTexts;
    return *texts;
}

// Single-precision right angle and 120 degrees, as the constrained cell holds them.
constexpr float kHalfPi = 1.5707964f;
constexpr float kTwoThirdsPi = 2.0943952f;

// Below this squared relative volume the cell is flat for all practical
// purposes and its matrices could no longer be inverted reliably.
constexpr double kMinRelativeVolume2 = 1e-8;

// Square of the cell volume divided by a*b*c. Three right angles give 1, and 90, 90, 120 degrees
// give 1 - 0.25 = 0.75. It turns negative when the angles cannot meet: 30, 30, 120 degrees give
// -1.5.
double RelativeVolume2(double alpha, double beta, double gamma)
{
    const double ca = std::cos(alpha), cb = std::cos(beta), cg = std::cos(gamma);
    return 1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg;
}

// acos that tolerates the rounding of an argument just outside [-1, 1].
double SafeAcos(double x)
{
    return std::acos(x > 1 ? 1 : (x < -1 ? -1 : x));
}

void Apply(const QuorMatrix<float>& m, float& x, float& y, float& z)
{
    // All three inputs are saved first, because each output row needs them and x is overwritten by
    // the first row.
    const float x0 = x, y0 = y, z0 = z;
    x = m(0, 0) * x0 + m(0, 1) * y0 + m(0, 2) * z0;
    y = m(1, 0) * x0 + m(1, 1) * y0 + m(1, 2) * z0;
    z = m(2, 0) * x0 + m(2, 1) * y0 + m(2, 2) * z0;
}

std::string CellText(const float cell[6])
{
    std::ostringstream os;
    os << cell[0] << ", " << cell[1] << ", " << cell[2] << " A, " << cell[3] * 57.29577951308232 << ", "
       << cell[4] * 57.29577951308232 << ", " << cell[5] * 57.29577951308232 << " deg";
    return os.str();
}

} // namespace

KESTRIX_DEFINE_REFPARTYPE(gCrystalRefParType, Types().crystal);
KESTRIX_DEFINE_REFPARTYPE(gUnitCellRefParType, Types().unitCell);
KESTRIX_DEFINE_REFPARTYPE(gUnitCellLengthRefParType, Types().length);
KESTRIX_DEFINE_REFPARTYPE(gUnitCellAngleRefParType, Types().angle);

KESTRIX_DEFINE_OBJREGISTRY(Crystal, gCrystalRegistry, "List of all Crystals");

CrystalWindowHooks& GetCrystalWindowHooks()
{
    static CrystalWindowHooks hooks;
    return hooks;
}

CrystalWindowHooks SetCrystalWindowHooks(const CrystalWindowHooks& hooks)
{
    // A copy of the old hooks is returned, so a caller can install its own for a while and then
    // put the old ones back.
    CrystalWindowHooks previous = GetCrystalWindowHooks();
    GetCrystalWindowHooks() = hooks;
    return previous;
}

Crystal::Crystal()
    : mCellPar(6), mScattererRegistry("List of Crystal Scatterers"), mBMatrix(3, 3), mBMatrixInverse(3, 3),
      mOrthMatrix(3, 3), mOrthMatrixInverse(3, 3), mScatteringPowerRegistry("List of Crystal ScatteringPowers")
{
    mCellPar = 0.0f;
    // P1 matters here: with group number 1, LatticeConstraintsApply returns before it reads
    // mConstrainLattice, which InitOptions sets up only afterwards.
    Init(10, 11, 12, kHalfPi + 0.1f, kHalfPi + 0.2f, kHalfPi + 0.3f, "P1", "");
    InitOptions();
    gCrystalRegistry.Add(*this);
    gTopRefinableObjRegistry.Add(*this);
}

// Scatterers go before powers, so that an Atom being destroyed can still take itself off its
// power's client list. Each object is unlinked from the crystal before its registry deletes it.
Crystal::~Crystal()
{
    for (long i = 0; i < mScattererRegistry.GetCount(); ++i) {
        Scatterer& scatterer = mScattererRegistry.GetByIndex(i);
        RemoveSubObject(scatterer);
        scatterer.RemoveClient(*this);
    }
    mScattererRegistry.DeleteAllObjects();
    for (long i = 0; i < mScatteringPowerRegistry.GetCount(); ++i) {
        ScatteringPower& power = mScatteringPowerRegistry.GetByIndex(i);
        RemoveSubObject(power);
        power.RemoveClient(*this);
    }
    mScatteringPowerRegistry.DeleteAllObjects();
    gCrystalRegistry.Remove(*this);
    gTopRefinableObjRegistry.Remove(*this);
}

// Says nothing about the sign of the lengths, which Init tests separately. The limit on the
// squared volume means a relative volume above 0.0001.
bool Crystal::CellHasRealVolume(const float cell[6])
{
    for (int i = 0; i < 6; ++i)
        if (!std::isfinite(cell[i])) return false;
    return RelativeVolume2(cell[3], cell[4], cell[5]) > kMinRelativeVolume2;
}

void Crystal::Init(float a, float b, float c, float alpha, float beta, float gamma, const std::string& spaceGroup,
                   const std::string& name)
{
    // The whole cell is checked before any member changes, so a refused cell leaves the crystal as
    // it was.
    const float cell[6] = {a, b, c, alpha, beta, gamma};
    for (int i = 0; i < 6; ++i) {
        if (!std::isfinite(cell[i]) || (i < 3 && !(cell[i] > 0)))
            throw KestrixRefusal("Crystal::Init(): the cell " + CellText(cell) + " of crystal \"" + name +
                                 "\" is refused: lengths must be positive and every value finite");
    }
    if (!CellHasRealVolume(cell))
        throw KestrixRefusal("Crystal::Init(): the cell " + CellText(cell) + " of crystal \"" + name +
                             "\" is refused: its angles cannot close, the cell has no real volume");

    mSpaceGroup.ChangeSymbol(spaceGroup);
    for (int i = 0; i < 6; ++i) mCellPar(i) = cell[i];
    // With the derived clocks reset and the lattice clock ticked, everything computed from the old
    // cell or group counts as stale, including for the UpdateMatrices call below.
    mClockMatrices.Reset();
    mClockScattCompList.Reset();
    mClockDistTable.Reset();
    mClockLatticeConstraint.Reset();
    mClockDynPopCorr.Reset();
    mClockLattice.Tick();
    InitRefParList();
    UpdateMatrices();
    SetName(name);
}

void Crystal::InitOptions()
{
    const OptionTexts& texts = Texts();
    mUseDynPopCorr.Init(2, &texts.useDynPopCorr, texts.noYes);
    // Choice 1 is Yes here, while for the lattice constraint choice 0 is Yes; code that tests
    // these options must not mix the two.
    mUseDynPopCorr.SetChoice(1);
    mConstrainLattice.Init(2, &texts.constrainLattice, texts.constrainChoices);
    mDisplayEnantiomer.Init(2, &texts.displayEnantiomer, texts.noYes);
    AddOption(&mUseDynPopCorr);
    AddOption(&mConstrainLattice);
    AddOption(&mDisplayEnantiomer);
}

// Marks as used the cell parameters that the space group leaves free. The ranges must agree with
// ApplyLatticeConstraints: a parameter it overwrites has to be unused here, or a refinement would
// vary a value without effect.
void Crystal::InitRefParList()
{
    bool used[6] = {true, true, true, true, true, true};
    if (LatticeConstraintsApply()) {
        const int number = mSpaceGroup.GetSgNumber();
        if (mSpaceGroup.HasRhombohedralAxes()) {
            used[1] = used[2] = used[4] = used[5] = false;
        } else if (number <= 15) {
            const int axis = mSpaceGroup.GetUniqueAxis();
            // Angle i - 3 belongs to axis i - 3. With unique axis 1 (b), beta at index 4 stays
            // used, and alpha and gamma do not.
            for (int i = 3; i < 6; ++i)
                if (i - 3 != axis) used[i] = false;
        } else {
            // The restrictions add up with the group number: 62 keeps a, b and c, 136 keeps a and
            // c, and 225 keeps only a.
            used[3] = used[4] = used[5] = false;
            if (number >= 75) used[1] = false;
            if (number >= 195) used[2] = false;
        }
    }

    // Later calls change only the used flags, so limits, steps and fixed flags set on the cell
    // parameters survive a change of group or option.
    if (GetParCount() > 0) {
        for (int i = 0; i < 6; ++i) {
            RefinablePar* par = GetPar(&mCellPar(i));
            if (par != nullptr) par->SetUsed(used[i]);
        }
        return;
    }

    static const char* const names[6] = {"a", "b", "c", "alpha", "beta", "gamma"};
    for (int i = 0; i < 6; ++i) {
        const bool isLength = i < 3;
        // Lengths run from 1 to 100 and angles from 0.5 to 3 radians, about 29 to 172 degrees.
        RefinablePar par(names[i], &mCellPar(i), isLength ? 1.0f : 0.5f, isLength ? 100.0f : 3.0f,
                         isLength ? gUnitCellLengthRefParType : gUnitCellAngleRefParType, 0, true, true, used[i],
                         false, isLength ? 1.0f : 57.29578f, 1.0f);
        par.SetDerivStep(0.0001f);
        // The parameters carry the clock against which the matrices and the component list are
        // checked.
        par.SetClock(mClockLattice);
        AddPar(par);
    }
}

const std::string& Crystal::GetClassName() const
{
    static const std::string name = "Crystal";
    return name;
}

WXRefinableObj* Crystal::WXCreate(wxWindow* parent)
{
    const CrystalWindowHooks& hooks = GetCrystalWindowHooks();
    if (!hooks.createCrystalWindow)
        throw KestrixRefusal("Crystal::WXCreate(): no window library to show the crystal " + GetName());
    mWindow = hooks.createCrystalWindow(parent, this);
    return mWindow;
}

// The crystal takes ownership: RemoveScatterer and the destructor delete the scatterer, so it must
// come from new and belong to no one else.
void Crystal::AddScatterer(Scatterer* scatterer)
{
    if (scatterer == nullptr) throw KestrixRefusal("Crystal::AddScatterer(): no scatterer given to crystal " + GetName());
    mScattererRegistry.Add(*scatterer);
    scatterer->AddClient(*this);
    AddSubObject(*scatterer);
    scatterer->SetCrystal(*this);
    mClockScattererList.Tick();
}

void Crystal::RemoveScatterer(Scatterer* scatterer)
{
    if (scatterer == nullptr || mScattererRegistry.Find(scatterer) < 0)
        throw KestrixRefusal("Crystal::RemoveScatterer(): " +
                             (scatterer == nullptr ? std::string("no scatterer given") :
                                                       "the scatterer " + scatterer->GetName() + " is not") +
                             " in crystal " + GetName());
    // Every link is undone while the object still exists, then it is deleted, so the caller's
    // pointer is no longer usable after this call.
    mScattererRegistry.Remove(*scatterer);
    scatterer->RemoveClient(*this);
    RemoveSubObject(*scatterer);
    delete scatterer;
    mClockScattererList.Tick();
}

// For a scatterer whose destruction is already under way: the same unlinking as RemoveScatterer,
// but without the delete, which would destroy it twice. One that is not in this crystal is
// ignored.
void Crystal::ScattererDestroyed(Scatterer& scatterer)
{
    if (mScattererRegistry.Find(&scatterer) < 0) return;
    mScattererRegistry.Remove(scatterer);
    scatterer.RemoveClient(*this);
    RemoveSubObject(scatterer);
    mClockScattererList.Tick();
}

int Crystal::GetScattererCount() const
{
    return static_cast<int>(mScattererRegistry.GetCount());
}

Scatterer& Crystal::GetScatterer(int i)
{
    return mScattererRegistry.GetByIndex(static_cast<unsigned long>(i));
}

const Scatterer& Crystal::GetScatterer(int i) const
{
    return mScattererRegistry.GetByIndex(static_cast<unsigned long>(i));
}

// The crystal takes ownership here too. The scatterer list clock is left alone, since a power adds
// no component until a scatterer uses it.
void Crystal::AddScatteringPower(ScatteringPower* power)
{
    if (power == nullptr)
        throw KestrixRefusal("Crystal::AddScatteringPower(): no scattering power given to crystal " + GetName());
    mScatteringPowerRegistry.Add(*power);
    power->AddClient(*this);
    AddSubObject(*power);
}

void Crystal::RemoveScatteringPower(ScatteringPower* power)
{
    if (power == nullptr || mScatteringPowerRegistry.Find(power) < 0)
        throw KestrixRefusal("Crystal::RemoveScatteringPower(): " +
                             (power == nullptr ? std::string("no scattering power given") :
                                                   "the scattering power " + power->GetName() + " is not") +
                             " in crystal " + GetName());
    // Deleting a power that a scatterer still points to would leave it dangling.
    for (long s = 0; s < mScattererRegistry.GetCount(); ++s) {
        const Scatterer& scatterer = mScattererRegistry.GetByIndex(s);
        const ScatteringComponentList& list = scatterer.GetComponentList();
        // A scatterer may hold several components with different powers, so each one is compared.
        // The search ends before anything is unlinked, and a refusal therefore changes nothing.
        for (int i = 0; i < list.GetComponentCount(); ++i) {
            if (list(i).mpScattPow == power)
                throw KestrixRefusal("Crystal::RemoveScatteringPower(): the scattering power " + power->GetName() +
                                     " is still used by the scatterer " + scatterer.GetName() + " of crystal " +
                                     GetName() + ": give that scatterer another power or remove it first");
        }
    }
    mScatteringPowerRegistry.Remove(*power);
    RemoveSubObject(*power);
    delete power;
}

// Groups 1 and 2 are triclinic and leave all six cell parameters free, so there is nothing to
// constrain whatever the option says.
bool Crystal::LatticeConstraintsApply() const
{
    return mSpaceGroup.GetSgNumber() > 2 && mConstrainLattice.GetChoice() == 0;
}

void Crystal::ConstrainLatticeOption::SetChoice(int choice)
{
    // The choice is compared before and after the base call, so choosing the current value again
    // does not make the matrices and component list stale.
    const int before = GetChoice();
    RefObjOpt::SetChoice(choice);
    if (GetChoice() != before) mCrystal.OnLatticeConstraintChanged();
}

void Crystal::OnLatticeConstraintChanged()
{
    // The matrices, the component list and the reflections' positions are
    // all keyed to the lattice clock.
    InitRefParList();
    mClockLattice.Tick();
}

// Works only on the caller's array and leaves mCellPar alone. The independent values are kept and
// the others are overwritten from them: in group 194, lengths 5, 6, 7 become 5, 5, 7 with angles
// of 90, 90 and 120 degrees.
void Crystal::ApplyLatticeConstraints(float cell[6]) const
{
    if (!LatticeConstraintsApply()) return;
    const int number = mSpaceGroup.GetSgNumber();
    // Must be tested before the number ranges, because groups with rhombohedral axes would
    // otherwise fall into the range up to 194 and be given a hexagonal cell.
    if (mSpaceGroup.HasRhombohedralAxes()) {
        // The operations permute the axes (x,y,z -> z,x,y): the metric must too.
        cell[1] = cell[2] = cell[0];
        cell[4] = cell[5] = cell[3];
    } else if (number <= 15) {
        const int axis = mSpaceGroup.GetUniqueAxis();
        for (int i = 0; i < 3; ++i)
            if (i != axis) cell[3 + i] = kHalfPi;
    } else if (number <= 74) {
        cell[3] = cell[4] = cell[5] = kHalfPi;
    } else if (number <= 142) {
        cell[3] = cell[4] = cell[5] = kHalfPi;
        cell[1] = cell[0];
    } else if (number <= 194) {
        cell[3] = cell[4] = kHalfPi;
        cell[5] = kTwoThirdsPi;
        cell[1] = cell[0];
    } else {
        cell[3] = cell[4] = cell[5] = kHalfPi;
        cell[1] = cell[2] = cell[0];
    }
}

float Crystal::LatticePar(int i) const
{
    if (i < 0 || i > 5) throw KestrixException("Crystal::LatticePar(int) :trying to access parameter>5!");
    // A newer constraint clock means that ConstrainLatticeToSpaceGroup has already written
    // constrained values into mCellPar, so the stored one can be returned directly.
    if (mClockLatticeConstraint > mClockLattice) return mCellPar(i);
    // Scratch of this call only: the GUI and the optimisation thread may both ask.
    float cell[6];
    for (int j = 0; j < 6; ++j) cell[j] = mCellPar(j);
    ApplyLatticeConstraints(cell);
    return cell[i];
}

void Crystal::ConstrainLatticeToSpaceGroup()
{
    if (mClockLatticeConstraint > mSpaceGroup.GetClock() && mClockLatticeConstraint > mClockLattice) return;
    std::cout << "ConstrainLatticeToSpaceGroup::" << mConstrainLattice.GetChoice() << std::endl;
    if (LatticeConstraintsApply()) {
        float cell[6];
        for (int j = 0; j < 6; ++j) cell[j] = mCellPar(j);
        ApplyLatticeConstraints(cell);
        // Written without ticking mClockLattice: LatticePar already returned these constrained
        // values, so matrices built from them remain right.
        for (int j = 0; j < 6; ++j) mCellPar(j) = cell[j];
    }
    // Ticks even when no constraint applies, which lets LatticePar and the next call take their
    // short way out.
    mClockLatticeConstraint.Tick();
}

void Crystal::UpdateMatrices() const
{
    if (mClockMatrices > mClockLattice && mClockMatrices > mSpaceGroup.GetClock()) return;

    // Read through LatticePar, not mCellPar, so the matrices follow the constrained cell even if
    // the stored values have not been constrained yet.
    const double a = LatticePar(0), b = LatticePar(1), c = LatticePar(2);
    const double alpha = LatticePar(3), beta = LatticePar(4), gamma = LatticePar(5);
    const double v2 = RelativeVolume2(alpha, beta, gamma);
    // Written as a negated comparison so that a NaN volume, which fails every comparison, is also
    // rejected.
    if (!(v2 > kMinRelativeVolume2) || !std::isfinite(a * b * c)) {
        // Keep the last good matrices so that nothing downstream sees NaN.
        mCellValid = false;
        // Ticking on failure too means a bad cell is tried once, not at every call, until the
        // lattice or the group changes.
        mClockMatrices.Tick();
        return;
    }
    const double v = std::sqrt(v2);
    const double ca = std::cos(alpha), cb = std::cos(beta), cg = std::cos(gamma);
    const double sa = std::sin(alpha), sb = std::sin(beta), sg = std::sin(gamma);
    // Reciprocal lengths without a factor of 2 pi: with right angles v is 1 and aStar is simply 1
    // / a.
    const double aStar = sa / (a * v), bStar = sb / (b * v), cStar = sg / (c * v);
    const double alphaStar = SafeAcos((cb * cg - ca) / (sb * sg));
    const double betaStar = SafeAcos((ca * cg - cb) / (sa * sg));
    const double gammaStar = SafeAcos((ca * cb - cg) / (sa * sb));

    QuorMatrix<float> bm(3, 3), om(3, 3);
    // Columns are the reciprocal axes, with a* along x and c along z. The other matrix has a along
    // x and c* along z, so for an oblique cell their orthonormal axes differ and results from the
    // two should not be combined.
    bm = 0.0f;
    bm(0, 0) = static_cast<float>(aStar);
    bm(0, 1) = static_cast<float>(bStar * std::cos(gammaStar));
    bm(0, 2) = static_cast<float>(cStar * std::cos(betaStar));
    bm(1, 1) = static_cast<float>(bStar * std::sin(gammaStar));
    bm(1, 2) = static_cast<float>(-cStar * std::sin(betaStar) * ca);
    bm(2, 2) = static_cast<float>(1 / c);
    // Columns are the cell axes. A right-angled cell of 10, 11, 12 gives the diagonal 10, 11, 12,
    // apart from rounding, and bm then holds the inverse of each.
    om = 0.0f;
    om(0, 0) = static_cast<float>(a);
    om(0, 1) = static_cast<float>(b * cg);
    om(0, 2) = static_cast<float>(c * cb);
    om(1, 1) = static_cast<float>(b * sg);
    om(1, 2) = static_cast<float>(-c * sb * std::cos(alphaStar));
    om(2, 2) = static_cast<float>(1 / cStar);

    QuorMatrix<float> bInverse, oInverse;
    try {
        bInverse = InvertMatrix(bm);
        oInverse = InvertMatrix(om);
    } catch (const KestrixLogicError&) {
        mCellValid = false;
        mClockMatrices.Tick();
        return;
    }
    // The members are replaced only after both inversions succeeded, so a matrix and its inverse
    // always come from the same cell.
    mBMatrix = bm;
    mOrthMatrix = om;
    mBMatrixInverse = bInverse;
    mOrthMatrixInverse = oInverse;
    mCellValid = true;
    mClockMatrices.Tick();
}

// The flag describes the last update, so the matrices are brought up to date before it is read.
bool Crystal::IsCellValid() const
{
    UpdateMatrices();
    return mCellValid;
}

// For an invalid cell this is still the last good matrix; callers that must know the difference
// ask IsCellValid.
const QuorMatrix<float>& Crystal::GetBMatrix() const
{
    UpdateMatrices();
    return mBMatrix;
}

void Crystal::FractionalToOrthonormal(float& x, float& y, float& z) const
{
    UpdateMatrices();
    Apply(mOrthMatrix, x, y, z);
}

// Converts in place, like the three other conversions, so callers that still need the original
// coordinates must copy them first.
void Crystal::OrthonormalToFractional(float& x, float& y, float& z) const
{
    UpdateMatrices();
    Apply(mOrthMatrixInverse, x, y, z);
}

void Crystal::MillerToOrthonormal(float& h, float& k, float& l) const
{
    UpdateMatrices();
    Apply(mBMatrix, h, k, l);
}

void Crystal::OrthonormalToMiller(float& x, float& y, float& z) const
{
    UpdateMatrices();
    Apply(mBMatrixInverse, x, y, z);
}

const ScatteringComponentList& Crystal::GetComponentList() const
{
    // Fragments' fractional coordinates depend on the cell, and the
    // correction on the cell and the group: each makes the list stale.
    bool stale = mClockScattCompList < mClockScattererList || mClockScattCompList < mClockLattice ||
                 mClockScattCompList < mSpaceGroup.GetClock() || mClockScattCompList < mUseDynPopCorr.GetClock();
    // Walked at every trial: the snapshots take no lock.
    const std::vector<Scatterer*>& scatterers = mScattererSnapshot.Of(mScattererRegistry);
    for (std::size_t i = 0; !stale && i < scatterers.size(); ++i)
        stale = mClockScattCompList < scatterers[i]->GetClock();
    // A power given another element regroups the components for the correction.
    const std::vector<ScatteringPower*>& powers = mPowerSnapshot.Of(mScatteringPowerRegistry);
    for (std::size_t i = 0; !stale && i < powers.size(); ++i)
        stale = mClockScattCompList < powers[i]->GetDynPopCorrIndexClock();
    if (!stale) return mScattCompList;

    // The list is rebuilt in the same member, so a reference returned earlier sees its contents
    // replaced.
    mScattCompList.Reset();
    for (std::size_t i = 0; i < scatterers.size(); ++i) mScattCompList += scatterers[i]->GetComponentList();
    // Ticked before the correction, so that a nested call of GetComponentList would find the list
    // current and not start another rebuild.
    mClockScattCompList.Tick();

    if (mUseDynPopCorr.GetChoice() == 1) {
        // One table serves the correction and the anti-bump cost of this trial.
        UpdateDistanceTable(WorkingDistance());
        CalcDynPopCorr(1.0f, 0.1f);
    } else {
        ResetDynPopCorr();
    }
    return mScattCompList;
}

void Crystal::StartOptimization(bool allowApproximations, bool enableRestraints)
{
    // Turns a step of 0.1 angstrom into fractional units for each axis: with a = 10 the step in x
    // is 0.01.
    const float stepX = 0.1f / LatticePar(0), stepY = 0.1f / LatticePar(1), stepZ = 0.1f / LatticePar(2);
    for (long i = 0; i < mScattererRegistry.GetCount(); ++i) {
        Scatterer& scatterer = mScattererRegistry.GetByIndex(i);
        scatterer.SetMoveStepByType(gTranslationXRefParType, stepX);
        scatterer.SetMoveStepByType(gTranslationYRefParType, stepY);
        scatterer.SetMoveStepByType(gTranslationZRefParType, stepZ);
    }
    RefinableObj::StartOptimization(allowApproximations, enableRestraints);
}

void Crystal::ApplyRandomMove(float amplitude, const RefParType* type)
{
    // Once a move is marked as done, further calls do nothing, so a swap is not followed by a
    // second move before the flag is cleared.
    if (mRandomMoveDone) return;
    const float r = KestrixRand() * (1.0f / KESTRIX_RAND_MAX);
    const int n = GetScattererCount();
    // About 2 percent of the moves swap two scatterers instead of shifting parameters. The test on
    // n also protects the modulo by n - 1 below from a division by zero.
    if (r >= 0.02f || n < 2) {
        RefinableObj::ApplyRandomMove(amplitude, type);
        return;
    }
    const int i = KestrixRand() % n;
    // The offset from i runs from 1 to n - 1, so j never equals i. With n = 4, i = 2 and a
    // remainder of 1, j is (2 + 1 + 1) % 4 = 0.
    const int j = (i + 1 + KestrixRand() % (n - 1)) % n;
    Scatterer& first = GetScatterer(i);
    Scatterer& second = GetScatterer(j);
    const float x = first.GetX(), y = first.GetY(), z = first.GetZ();
    // Only the positions change places, and amplitude and type play no part in a swap.
    first.SetX(second.GetX());
    first.SetY(second.GetY());
    first.SetZ(second.GetZ());
    second.SetX(x);
    second.SetY(y);
    second.SetZ(z);
    mRandomMoveDone = true;
}

void Crystal::FillGeneGroups(RefinableObj& list, QuorVector<unsigned int>& groups, unsigned int& firstGroup)
{
    FillOneGeneGroup(list, groups, firstGroup);
}

int Crystal::GetCostFunctionCount() const
{
    return 1;
}

// Zero is the only valid id, in line with GetCostFunctionCount; any other is reported on standard
// output and then thrown.
const std::string& Crystal::GetCostFunctionName(int id) const
{
    static const std::string name = "BumpMergeCost()";
    if (id == 0) return name;
    std::cout << "Crystal::GetCostFunctionName(): Not Found !" << std::endl;
    throw KestrixLogicError("Crystal::GetCostFunctionName(): crystal " + GetName() + " has no cost function " +
                            std::to_string(id));
}

const std::string& Crystal::GetCostFunctionDescription(int id) const
{
    static const std::string description = "Anti-bump, pro-merge cost function";
    if (id == 0) return description;
    std::cout << "Crystal::GetCostFunctionDescription(): Not Found !" << std::endl;
    throw KestrixLogicError("Crystal::GetCostFunctionDescription(): crystal " + GetName() + " has no cost function " +
                            std::to_string(id));
}

// The count, name, description and value methods share one numbering, so a new cost function has
// to be added to all four.
float Crystal::GetCostFunctionValue(int id)
{
    if (id == 0) return BumpMergeCost();
    std::cout << "Crystal::GetCostFunctionValue(): Not Found !" << std::endl;
    throw KestrixLogicError("Crystal::GetCostFunctionValue(): crystal " + GetName() + " has no cost function " +
                            std::to_string(id));
}

} // namespace Kestrix
