/*
 * Builds, sorts, merges and filters the reflection list, and decides when cached diffraction
 * results have to be computed again. Changes of the list end in RebuildHklArrays, which sizes the
 * derived arrays from mNbRefl and ticks mClockHKL; changes of crystal or calculation flags reset
 * result clocks instead. GenHKLFullSpace runs the longest path: a box of index triples goes
 * through SetHKL, SortReflections, an optional merge and RemoveExtinctReflections, in that order.
 * mNbRefl, mH, mK and mL must agree whenever RebuildHklArrays runs, while the sorting and
 * filtering steps carry mMultiplicity along only if its size matches the list.
 */
#include "diffraction/ScatteringData.h"

#include <cmath>
#include <limits>
#include <vector>

#include "diffraction/Radiation.h"
#include "framework/FormatFloat.h"
#include "framework/KestrixException.h"
#include "framework/RefinablePar.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPower.h"
#include "structure/SpaceGroup.h"

namespace Kestrix {

namespace {

// Single-precision 2*pi, as the phase arrays hold it.
constexpr float kTwoPi = 6.2831855f;
constexpr float kRadToDeg = 57.29578f;

// Prefers members with more positive and fewer negative indices.
int ReflectionScore(float h, float k, float l)
{
    // The offset 0.001 avoids 0/0 for a zero index and pulls a positive index just below 1, a
    // negative one just beyond -1. So (1 1 1) sums to 2.997 and scores 2, (1 1 -1) sums to 0.997
    // and scores 0, (-1 -1 -1) sums to -3.003 and scores -3.
    const double sum = h / std::fabs(h + 0.001) + k / std::fabs(k + 0.001) + l / std::fabs(l + 0.001);
    return static_cast<int>(sum); // toward zero
}

// Truncated toward zero. The imports refuse indices beyond the range of int;
// a value set otherwise is clamped there instead of converted out of range.
long IndexAsLong(float v)
{
    // The comparison is negated so that a NaN, which fails every comparison, also ends here
    // instead of reaching the cast.
    if (!(v > -2147483648.0f)) return std::numeric_limits<int>::min();
    if (!(v < 2147483648.0f)) return std::numeric_limits<int>::max();
    return static_cast<long>(v);
}

} // namespace

ScatteringData::ScatteringData()
{
    InitRefParList();
}

ScatteringData::ScatteringData(const ScatteringData& old)
    : RefinableObj(),
      mMultiplicity(old.mMultiplicity),
      mpCrystal(old.mpCrystal),
      mGlobalBiso(old.mGlobalBiso),
      mUseFastLessPreciseFunc(old.mUseFastLessPreciseFunc),
      mIgnoreImagScattFact(old.mIgnoreImagScattFact),
      mMaxSinThetaOvLambda(old.mMaxSinThetaOvLambda),
      mClockHKL(old.mClockHKL)
{
    // Registered anew rather than copied from old: the parameter holds the address of this
    // object's own mGlobalBiso.
    InitRefParList();
    if (mpCrystal != nullptr) {
        AddSubObject(*mpCrystal);
        mpCrystal->AddClient(*this);
    }
    // Leaves the multiplicities copied above alone. During construction the virtual calls reach
    // this class's own SetHKL and RebuildHklArrays, not an override in a derived class.
    SetHKL(old.mH, old.mK, old.mL);
}

ScatteringData::~ScatteringData() = default;

void ScatteringData::InitRefParList()
{
    RefinablePar par("Global Biso", &mGlobalBiso, -1.0f, 1.0f, gIsotropicRefParType, 0, true, true, true, false,
                     1.0f, 1.0f);
    par.SetDerivStep(1e-4f);
    par.SetClock(mClockGlobalBiso);
    AddPar(par);
}

void ScatteringData::SetHKL(const QuorVector<float>& h, const QuorVector<float>& k, const QuorVector<float>& l)
{
    // Tested before any member is touched, so a refused call leaves the previous list whole.
    if (k.size() != h.size() || l.size() != h.size()) {
        throw KestrixRefusal("ScatteringData::SetHKL(): H, K and L must have as many elements (" +
                             std::to_string(h.size()) + ", " + std::to_string(k.size()) + ", " +
                             std::to_string(l.size()) + ")");
    }
    // Has to be set before RebuildHklArrays, which takes its sizes and loop bound from it.
    mNbRefl = static_cast<int>(h.size());
    mH = h;
    mK = k;
    mL = l;
    mClockHKL.Tick();
    RebuildHklArrays();
}

void ScatteringData::RebuildHklArrays()
{
    const long n = mNbRefl;
    mFhklCalcReal.resize(n);
    mFhklCalcImag.resize(n);
    mFhklCalcSq.resize(n);
    mIntH.resize(n);
    mIntK.resize(n);
    mIntL.resize(n);
    mH2Pi.resize(n);
    mK2Pi.resize(n);
    mL2Pi.resize(n);
    for (long i = 0; i < n; ++i) {
        // The integer arrays drop any fraction while the phase arrays keep it: an index of 1.5
        // gives 1 here and about 9.425 in mH2Pi.
        mIntH(i) = IndexAsLong(mH(i));
        mIntK(i) = IndexAsLong(mK(i));
        mIntL(i) = IndexAsLong(mL(i));
        mH2Pi(i) = mH(i) * kTwoPi;
        mK2Pi(i) = mK(i) * kTwoPi;
        mL2Pi(i) = mL(i) * kTwoPi;
    }
    // Provisional: CountActiveReflections applies the sin(theta)/lambda limit again when it is
    // next called.
    mNbReflUsed = mNbRefl;
    mClockHKL.Tick();
}

void ScatteringData::SetCrystal(Crystal& crystal)
{
    // The old crystal is left while mpCrystal still points to it; after the assignment below its
    // address would be lost.
    if (mpCrystal != nullptr && mpCrystal != &crystal) {
        RemoveSubObject(*mpCrystal);
        mpCrystal->RemoveClient(*this);
    }
    mpCrystal = &crystal;
    AddSubObject(crystal);
    crystal.AddClient(*this);
    // Everything derived from the old crystal is stale, whatever the new
    // crystal's clocks say (its cell may be older than our last result).
    ForgetCrystalResults();
}

void ScatteringData::UsedObjectDestroyed(RefinableObj& obj)
{
    RefinableObj::UsedObjectDestroyed(obj);
    // Crystal derives from RefinableObj directly: the conversion reads
    // nothing of the half-destroyed object.
    if (mpCrystal == nullptr || static_cast<RefinableObj*>(mpCrystal) != &obj) return;
    // Only the pointer is cleared: the crystal is already being destroyed, so it is not asked to
    // remove this client.
    mpCrystal = nullptr;
    ForgetCrystalResults();
}

void ScatteringData::ForgetCrystalResults()
{
    // Only clocks go back. The arrays keep their sizes and old values until the steps run again,
    // so code that reads a member directly must first call the step that fills it.
    mClockGeomStructFact.Reset();
    mClockStructFactor.Reset();
    mClockTheta.Reset();
    mClockScattFactor.Reset();
    mClockScattFactorResonant.Reset();
    mClockThermicFact.Reset();
    mClockGlobalTemperatureFact.Reset();
}

Crystal& ScatteringData::GetCrystal()
{
    if (mpCrystal == nullptr) {
        throw KestrixRefusal("ScatteringData::GetCrystal(): no crystal assigned yet to this ScatteringData object.");
    }
    return *mpCrystal;
}

const Crystal& ScatteringData::GetCrystal() const
{
    if (mpCrystal == nullptr) {
        throw KestrixRefusal("ScatteringData::GetCrystal(): no crystal assigned yet to this ScatteringData object.");
    }
    return *mpCrystal;
}

const QuorVector<float>& ScatteringData::GetReflX() const
{
    // The returned reference is to the cache itself, so a caller that needs the values beyond a
    // later change of cell or list must copy them.
    CalcSinThetaLambda();
    return mX;
}

const QuorVector<float>& ScatteringData::GetReflY() const
{
    CalcSinThetaLambda();
    return mY;
}

const QuorVector<float>& ScatteringData::GetReflZ() const
{
    CalcSinThetaLambda();
    return mZ;
}

const QuorVector<float>& ScatteringData::GetSinThetaOverLambda() const
{
    CalcSinThetaLambda();
    return mSinThetaLambda;
}

const QuorVector<float>& ScatteringData::GetTheta() const
{
    CalcSinThetaLambda();
    return mTheta;
}

int ScatteringData::GetRadiationType() const
{
    return GetRadiation().GetRadiationType();
}

QuorVector<float> ScatteringData::GetWavelength() const
{
    return GetRadiation().GetWavelength();
}

void ScatteringData::SetIgnoreImagScattFact(bool ignore)
{
    mIgnoreImagScattFact = ignore;
    // Reset even if the flag keeps its value. A list that was already merged stays as it is,
    // although the flag also decides which reflections MergeEquivalentReflections joins.
    mClockGeomStructFact.Reset();
    mClockStructFactor.Reset();
}

void ScatteringData::SetMaxSinThetaOvLambda(float max)
{
    mMaxSinThetaOvLambda = max;
}

int ScatteringData::CountActiveReflections() const
{
    CalcSinThetaLambda();
    int n = mNbRefl;
    // Stops at the first reflection above the limit, so the count is meaningful for a sorted list:
    // values 0.1, 0.3, 0.6, 0.5 with a limit of 0.55 give 2. A value equal to the limit still
    // counts.
    for (int i = 0; i < mNbRefl; ++i) {
        if (mSinThetaLambda(i) > mMaxSinThetaOvLambda) {
            n = i;
            break;
        }
    }
    // The clock moves only when the count does, so that repeated calls do not make dependent
    // results look stale.
    if (n != mNbReflUsed) {
        mNbReflUsed = n;
        mClockNbReflUsed.Tick();
    }
    return mNbReflUsed;
}

void ScatteringData::StartOptimization(bool allowApproximations, bool enableRestraints)
{
    // Compared before the flag is overwritten, otherwise a change could not be seen.
    if (allowApproximations != mUseFastLessPreciseFunc) {
        mClockGeomStructFact.Reset();
        mClockStructFactor.Reset();
    }
    mUseFastLessPreciseFunc = allowApproximations;
    RefinableObj::StartOptimization(allowApproximations, enableRestraints);
}

void ScatteringData::FinishOptimization()
{
    // Results obtained with the approximation must not be taken for exact ones afterwards.
    if (mUseFastLessPreciseFunc) {
        mClockGeomStructFact.Reset();
        mClockStructFactor.Reset();
    }
    mUseFastLessPreciseFunc = false;
    RefinableObj::FinishOptimization();
}

QuorVector<long> ScatteringData::SortReflections(float maxTheta)
{
    CalcSinThetaLambda();
    QuorVector<long> index = SortIndex(mSinThetaLambda);
    const long oldCount = mNbRefl;
    // After sorting, (0 0 0) stands first with a value of exactly 0. The test on oldCount protects
    // index(0), and one entry at most is dropped.
    const long first = (oldCount > 0 && mSinThetaLambda(index(0)) == 0.0f) ? 1 : 0;
    const long count = oldCount - first;
    // Multiplicities, when they describe this list, follow their reflections.
    const bool keepMultiplicity = mMultiplicity.size() == oldCount;

    QuorVector<float> h(count), k(count), l(count);
    QuorVector<int> multiplicity(keepMultiplicity ? count : 0);
    for (long i = 0; i < count; ++i) {
        const long from = index(i + first);
        h(i) = static_cast<float>(mIntH(from));
        k(i) = static_cast<float>(mIntK(from));
        l(i) = static_cast<float>(mIntL(from));
        if (keepMultiplicity) multiplicity(i) = mMultiplicity(from);
    }
    mNbRefl = static_cast<int>(count);
    mH = h;
    mK = k;
    mL = l;
    if (keepMultiplicity) mMultiplicity = multiplicity;
    RebuildHklArrays();
    // Reached when (0 0 0) was the only entry. CalcSinThetaLambda throws on an empty list, so it
    // must not be called again.
    if (mNbRefl == 0) return index;
    // The values from the first call are still in the old order; the cut below needs them in the
    // new one.
    CalcSinThetaLambda();

    if (maxTheta > 0.0f) {
        // For example, 0.5236 rad at a wavelength of 1.54 gives 0.5 / 1.54, about 0.325.
        const float maxSin = std::sin(maxTheta) / GetRadiation().GetWavelength()(0);
        int n = 0;
        while (n < mNbRefl && mSinThetaLambda(n) < maxSin) ++n;
        if (n < mNbRefl) {
            mNbRefl = n;
            mH.resizeKeepData(n);
            mK.resizeKeepData(n);
            mL.resizeKeepData(n);
            index.resizeKeepData(n);
            if (keepMultiplicity) mMultiplicity.resizeKeepData(n);
            RebuildHklArrays();
        }
    }
    // If (0 0 0) was dropped, new reflection i came from old position index(i + 1), not index(i).
    return index;
}

void ScatteringData::GenHKLFullSpace(float maxTheta, bool unique)
{
    gUserMessageHook("Generating Full HKL list...");
    const float lambda = GetRadiation().GetWavelength()(0);
    // Written as a negation so that a NaN wavelength is refused too.
    if (!(lambda > 0.01f)) {
        throw KestrixException("ScatteringData::GenHKLFullSpace()       no wavelength assigned yet to this "
                               "ScatteringData object.");
    }
    if (mpCrystal == nullptr) {
        throw KestrixException("ScatteringData::GenHKLFullSpace()       no crystal assigned yet to this "
                               "ScatteringData object.");
    }

    if (!(maxTheta > 0.0f)) {
        // No angle, no reflection.
        const QuorVector<float> none;
        mMultiplicity.resize(0);
        SetHKL(none, none, none);
    } else {
        const float maxSin = std::sin(maxTheta) / lambda;
        // An index cannot exceed the cell edge times 2 sin(theta)/lambda; adding 1 before
        // truncation leaves a margin. An edge of 5.4 with maxSin 0.3 gives 4.24, hence indices
        // from -4 to 4.
        const float bound[3] = {std::trunc(mpCrystal->LatticePar(0) * maxSin * 2 + 1),
                                std::trunc(mpCrystal->LatticePar(1) * maxSin * 2 + 1),
                                std::trunc(mpCrystal->LatticePar(2) * maxSin * 2 + 1)};
        // Computed in double and checked before the conversions to int below, which could
        // overflow. Bounds of 4, 4 and 4 give 9 x 9 x 9 = 729 triples; an infinite or NaN total is
        // refused as well.
        const double total = (2.0 * bound[0] + 1) * (2.0 * bound[1] + 1) * (2.0 * bound[2] + 1);
        if (!(total <= std::numeric_limits<int>::max())) {
            throw KestrixRefusal("ScatteringData::GenHKLFullSpace(): " + std::to_string(total) +
                                 " index triples for a maximum angle of " + std::to_string(maxTheta) +
                                 " rad are more than a reflection list can hold");
        }
        const int nH = static_cast<int>(bound[0]), nK = static_cast<int>(bound[1]), nL = static_cast<int>(bound[2]);
        const long count = static_cast<long>(total);
        QuorVector<float> h(count), k(count), l(count);
        long i = 0;
        for (int ih = nH; ih >= -nH; --ih) {
            for (int ik = nK; ik >= -nK; --ik) {
                for (int il = nL; il >= -nL; --il) {
                    h(i) = static_cast<float>(ih);
                    k(i) = static_cast<float>(ik);
                    l(i) = static_cast<float>(il);
                    ++i;
                }
            }
        }
        // Emptied first, because SortReflections would carry along old multiplicities whose number
        // happened to equal the new count.
        mMultiplicity.resize(0);
        SetHKL(h, k, l);
        // Must come before the merge, which looks for equivalents only among neighbours in theta.
        SortReflections(maxTheta);

        if (unique) {
            MergeEquivalentReflections();
        } else {
            mMultiplicity.resize(mNbRefl);
            mMultiplicity = 1;
        }
        RemoveExtinctReflections();
    }

    mClockHKL.Tick();
    gUserMessageHook("Generating Full HKL list...Done (kept " + std::to_string(mNbRefl) + " reflections)");
}

void ScatteringData::MergeEquivalentReflections()
{
    const int n = mNbRefl;
    // Sorting may have left nothing, and CalcSinThetaLambda would throw on an empty list.
    if (n == 0) {
        mMultiplicity.resize(0);
        return;
    }
    CalcSinThetaLambda();
    const SpaceGroup& spg = mpCrystal->GetSpaceGroup();

    std::vector<bool> assigned(n, false);
    std::vector<long> representative;
    std::vector<int> multiplicity;
    for (int k = 0; k < n; ++k) {
        if (assigned[k]) continue;
        // r is the best representative so far and may move on, while theta0 stays that of the
        // group's first member.
        long r = k;
        int m = 1;
        assigned[k] = true;
        const float theta0 = mTheta(k);
        for (int l = k + 1; l < n; ++l) {
            // The next reflection is always examined, the later ones while
            // they stand within 0.002 rad of the group's first member.
            if (l > k + 1 && !(std::fabs(theta0 - mTheta(l)) < 0.002f)) break;
            const int e = spg.AreReflectionsEquivalent(mH(r), mK(r), mL(r), mH(l), mK(l), mL(l));
            // A result of 2 counts as equivalent only while the imaginary scattering factors are
            // ignored.
            if (e == 1 || (e == 2 && mIgnoreImagScattFact)) {
                ++m;
                assigned[l] = true;
                const int sl = ReflectionScore(mH(l), mK(l), mL(l));
                const int sr = ReflectionScore(mH(r), mK(r), mL(r));
                // Equal scores are settled by the larger h, then k, then l: (1 -1 0) and (-1 1 0)
                // both score 0, and (1 -1 0) is kept.
                const bool better =
                    sl > sr || (sl == sr && (mH(l) > mH(r) || (mH(l) == mH(r) && (mK(l) > mK(r) ||
                                                                                  (mK(l) == mK(r) && mL(l) > mL(r))))));
                if (better) r = l;
            }
        }
        representative.push_back(r);
        multiplicity.push_back(m);
    }

    const long groups = static_cast<long>(representative.size());
    QuorVector<float> h(groups), k(groups), l(groups);
    mMultiplicity.resize(groups);
    for (long g = 0; g < groups; ++g) {
        h(g) = mH(representative[g]);
        k(g) = mK(representative[g]);
        l(g) = mL(representative[g]);
        mMultiplicity(g) = multiplicity[g];
    }
    mNbRefl = static_cast<int>(groups);
    mH = h;
    mK = k;
    mL = l;
    RebuildHklArrays();
}

QuorVector<long> ScatteringData::RemoveExtinctReflections()
{
    const SpaceGroup& spg = GetCrystal().GetSpaceGroup();
    const bool keepMultiplicity = mMultiplicity.size() == mNbRefl;
    QuorVector<long> kept(mNbRefl);
    long n = 0;
    for (long i = 0; i < mNbRefl; ++i) {
        // Compacts in place: n never passes i, so no entry is overwritten before it is read. If
        // positions 1 and 3 of five are absent, kept becomes 0, 2, 4.
        if (spg.IsSystematicallyAbsent(mH(i), mK(i), mL(i))) continue;
        kept(n) = i;
        mH(n) = mH(i);
        mK(n) = mK(i);
        mL(n) = mL(i);
        if (keepMultiplicity) mMultiplicity(n) = mMultiplicity(i);
        ++n;
    }
    kept.resizeKeepData(n);
    mH.resizeKeepData(n);
    mK.resizeKeepData(n);
    mL.resizeKeepData(n);
    if (keepMultiplicity) mMultiplicity.resizeKeepData(n);
    mNbRefl = static_cast<int>(n);
    RebuildHklArrays();
    return kept;
}

void ScatteringData::PrintStructureFactors(std::ostream& os) const
{
    // Called for its effect: it brings the structure factors up to date before the members are
    // read below.
    GetStructureFactorSq();
    os << " Number of reflections:" << mNbRefl << std::endl;
    os << "       H        K        L     F(hkl)^2     Re(F)         Im(F)"
       << "        Theta       1/2d" << std::endl;
    // Converted in a copy, since mTheta is a cache that must stay in radians; 0.5 rad prints as
    // about 28.65.
    QuorVector<float> thetaDegrees = mTheta;
    thetaDegrees *= kRadToDeg;
    os << FormatVertVectorHKLFloats<float>(mH, mK, mL, mFhklCalcSq, mFhklCalcReal, mFhklCalcImag, thetaDegrees,
                                           mSinThetaLambda, 12, 4);
}

} // namespace Kestrix
