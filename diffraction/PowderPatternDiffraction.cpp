/*
 * Computes the share of one crystalline phase in a powder pattern. Squared structure factors,
 * multiplicities and angular corrections give one intensity per reflection; a separate matrix
 * holds one sampled peak shape per reflection, and the two are summed onto the grid of the parent
 * pattern. Each stage keeps its result with a clock and returns early while that clock is newer
 * than those of its inputs, so a stage must refresh its inputs before it compares clocks. The
 * reflection list comes from Prepare, which needs a parent pattern. A copy without a parent can
 * still read the radiation of the pattern its original belonged to.
 */
#include "diffraction/PowderPatternDiffraction.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>

#include "diffraction/DiffractionTypes.h"
#include "diffraction/PowderPattern.h"
#include "diffraction/PowderWindowHooks.h"
#include "diffraction/ProfileFunctions.h"
#include "diffraction/Radiation.h"
#include "framework/ConsoleLine.h"
#include "framework/KernelCopy.h"
#include "framework/KestrixException.h"
#include "framework/RefinablePar.h"
#include "structure/Crystal.h"
#include "structure/SpaceGroup.h"

namespace Kestrix {

namespace {

const std::string kProfileTypeName = "Profile Type";
const std::string kProfileTypeChoices[3] = {"Gaussian", "Lorentzian", "Pseudo-Voigt"};

// (1 degree)^2 in rad^2, and the display scale that shows rad^2 in degree^2.
constexpr float kOneDegreeSquared = 0.00030461742f;
// The reciprocal of the constant above: a U of 0.00030461742 rad^2 times 3282.806 is shown as 1
// degree^2.
constexpr float kRad2ToDeg2 = 3282.806f;

// Reflections closer than this in theta (radians) are placed as one peak.
constexpr float kSamePeakTheta = 0.0001f;

// Half-width multiple of the integration intervals, in FWHM, and its text
// (the stream's number format belongs to whoever wrote to it last).
constexpr float kIntegrationHalfWidth = 2.0f;
const char* const kIntegrationHalfWidthText = "2";

// Beyond this many samples the profile matrix would take more than half a
// gigabyte: only a grid step far below any instrument's gives that.
constexpr double kMaxProfileSamples = 134217728.0;

} // namespace

PowderPatternDiffraction::PowderPatternDiffraction()
    : RefinableObj(),
      ScatteringData(),
      PowderPatternComponent(),
      mCorrLorentz(*this),
      mCorrPolar(*this),
      mCorrSlitAperture(*this),
      mCorrTextureMarchDollase(*this)
{
    // The base class starts unscalable; a phase is multiplied by a scale factor in the pattern's
    // sum.
    mIsScalable = true;
    // Has to come before SetChoice, since it also gives the profile option its list of choices.
    InitRefParList();
    mOptProfileType.SetChoice(PROFILE_PSEUDO_VOIGT);
    SetIgnoreImagScattFact(true);
    AddSubObject(mCorrTextureMarchDollase);
}

// ScatteringData is default-constructed and the component base takes no parent from old, so the
// copy starts outside any pattern. The profile values and the profile choice are carried over, and
// the four corrections are built anew because each is bound to the object it corrects.
PowderPatternDiffraction::PowderPatternDiffraction(const PowderPatternDiffraction& old)
    : RefinableObj(),
      ScatteringData(),
      PowderPatternComponent(old),
      mFullProfileWidthFactor(old.mFullProfileWidthFactor),
      mU(old.mU),
      mV(old.mV),
      mW(old.mW),
      mEta0(old.mEta0),
      mEta1(old.mEta1),
      mCorrLorentz(*this),
      mCorrPolar(*this),
      mCorrSlitAperture(*this),
      mCorrTextureMarchDollase(*this)
{
    InitOptions();
    mOptProfileType.SetChoice(old.mOptProfileType.GetChoice());
    // A copy without a radiation could compute nothing.
    mpRadiationSource = old.mpParentPowderPattern != nullptr ? old.mpParentPowderPattern : old.mpRadiationSource;
    // As a client the copy is told if that pattern goes first.
    if (mpRadiationSource != nullptr) const_cast<PowderPattern*>(mpRadiationSource)->AddClient(*this);
    AddSubObject(mCorrTextureMarchDollase);
}

PowderPatternDiffraction::~PowderPatternDiffraction()
{
    // Done while this object is still whole, so that the pattern does not keep a destroyed client
    // in its list.
    LeaveRadiationSource();
    // The texture is a member: it is gone before the RefinableObj base walks
    // its sub-objects.
    RemoveSubObject(mCorrTextureMarchDollase);
}

// The caller owns the returned object.
PowderPatternDiffraction* PowderPatternDiffraction::Clone() const
{
    return new PowderPatternDiffraction(*this);
}

const std::string& PowderPatternDiffraction::GetClassName() const
{
    static const std::string className = "PowderPatternDiffraction";
    return className;
}

// A parent pattern takes precedence; the remembered source serves a copy that has not joined a
// pattern. With neither, GetParent throws.
const Radiation& PowderPatternDiffraction::GetRadiation() const
{
    if (mpParentPowderPattern == nullptr && mpRadiationSource != nullptr) return mpRadiationSource->GetRadiation();
    return GetParent().GetRadiation();
}

// Guards the steps that need a 2theta grid: calling Prepare or a profile calculation before
// SetPowderPattern ends in this refusal instead of a null dereference.
const PowderPattern& PowderPatternDiffraction::GetParent() const
{
    if (mpParentPowderPattern == nullptr) {
        throw KestrixRefusal("PowderPatternDiffraction::GetParent(): the crystalline phase \"" + GetName() +
                             "\" belongs to no powder pattern yet (no radiation, no 2theta grid)");
    }
    return *mpParentPowderPattern;
}

void PowderPatternDiffraction::SetCrystal(Crystal& crystal)
{
    ScatteringData::SetCrystal(crystal);
    // The clocks of the new crystal may be older than the reflection list, in which case the
    // comparisons in Prepare would miss the exchange. The flag forces a new list whatever the
    // clocks say.
    mNeedHKLGeneration = true;
}

void PowderPatternDiffraction::SetPowderPattern(PowderPattern& pattern)
{
    mpParentPowderPattern = &pattern;
    // From here GetRadiation reads the parent, so the borrowed source and the client link to it
    // are no longer needed.
    LeaveRadiationSource();
}

// Undoes the AddClient of the copy constructor. The source is held as const, but its client list
// has to change, hence the cast. Clearing the pointer makes a second call harmless, as when the
// destructor runs after SetPowderPattern.
void PowderPatternDiffraction::LeaveRadiationSource()
{
    if (mpRadiationSource == nullptr) return;
    const_cast<PowderPattern*>(mpRadiationSource)->RemoveClient(*this);
    mpRadiationSource = nullptr;
}

void PowderPatternDiffraction::UsedObjectDestroyed(RefinableObj& obj)
{
    // Compared before the base class handles the notice, because afterwards GetCrystal may no
    // longer give the crystal that is going away.
    const bool crystal = HasCrystal() && static_cast<RefinableObj*>(&GetCrystal()) == &obj;
    ScatteringData::UsedObjectDestroyed(obj);
    if (crystal) mNeedHKLGeneration = true;
    // PowderPattern derives from RefinableObj directly, as Crystal does.
    if (mpRadiationSource != nullptr && static_cast<const RefinableObj*>(mpRadiationSource) == &obj)
        mpRadiationSource = nullptr;
}

// Kept apart from InitRefParList because the copy constructor calls it directly. Both constructors
// run it once, before they set a choice.
void PowderPatternDiffraction::InitOptions()
{
    mOptProfileType.Init(3, &kProfileTypeName, kProfileTypeChoices);
    AddOption(&mOptProfileType);
}

void PowderPatternDiffraction::InitRefParList()
{
    InitOptions();
    struct Row {
        const char* name;
        float* value;
        float min, max;
        const RefParType* type;
        float displayScale;
        float derivStep;
    };
    // Widths are held in rad^2 and displayed in degree^2. U and V may be negative, W may not. Eta1
    // is a slope per radian of 2theta, so it is bounded on both sides of 0.
    const Row rows[] = {
        {"U", &mU, -kOneDegreeSquared, kOneDegreeSquared, gScattDataProfileWidthRefParType, kRad2ToDeg2, 1e-7f},
        {"V", &mV, -kOneDegreeSquared, kOneDegreeSquared, gScattDataProfileWidthRefParType, kRad2ToDeg2, 1e-7f},
        {"W", &mW, 0.0f, kOneDegreeSquared, gScattDataProfileWidthRefParType, kRad2ToDeg2, 1e-7f},
        {"Eta0", &mEta0, 0.0f, 1.0f, gScattDataProfileTypeRefParType, 1.0f, 1e-4f},
        {"Eta1", &mEta1, -1.0f, 1.0f, gScattDataProfileTypeRefParType, 1.0f, 1e-4f},
    };
    for (const Row& row : rows) {
        RefinablePar par(row.name, row.value, row.min, row.max, row.type, 0, true, true, true, false,
                         row.displayScale, 1.0f);
        par.SetDerivStep(row.derivStep);
        // The five parameters share one clock, which CalcProfileMatrix tests: changing any of them
        // makes the stored profiles stale.
        par.SetClock(mClockProfilePar);
        AddPar(par);
    }
}

void PowderPatternDiffraction::SetMaxSinThetaOvLambda(float limit)
{
    ScatteringData::SetMaxSinThetaOvLambda(limit);
}

// The pattern's upper limit is a 2theta and the list is cut in theta, hence the half: a pattern
// ending at 120 degrees asks for reflections up to 60. The flag is cleared last, so an exception
// on the way leaves the request standing.
void PowderPatternDiffraction::GenerateHKL()
{
    GenHKLFullSpace(GetParent().Get2ThetaMax() / 2, true);
    mNeedHKLGeneration = false;
}

void PowderPatternDiffraction::Prepare()
{
    const PowderPattern& parent = GetParent();
    // A pending request settles the matter without consulting the crystal. Otherwise the list is
    // stale once the space group, lattice, wavelength or grid has a clock newer than the list's.
    bool stale = mNeedHKLGeneration;
    if (!stale) {
        const Crystal& crystal = GetCrystal();
        // The pattern's grid sets the angular range of the list.
        stale = mClockHKL < crystal.GetSpaceGroup().GetClock() || mClockHKL < crystal.GetLatticeClock() ||
                mClockHKL < parent.GetRadiation().GetClockWavelength() || mClockHKL < parent.GetGridClock();
    }
    if (stale) GenerateHKL();
}

void PowderPatternDiffraction::StartOptimization(bool allowApproximations, bool enableRestraints)
{
    // Approximate mode halves the profile width, so a matrix built in the other mode has the wrong
    // number of columns. The old mode is compared before the base class receives the new one; the
    // reset clock makes the next CalcProfileMatrix rebuild.
    if (allowApproximations != mUseFastLessPreciseFunc) mClockProfileCalc.Reset();
    ScatteringData::StartOptimization(allowApproximations, enableRestraints);
}

void PowderPatternDiffraction::FinishOptimization()
{
    // Profiles cut short for speed must not survive the optimization; the next calculation
    // rebuilds them at full width.
    if (mUseFastLessPreciseFunc) mClockProfileCalc.Reset();
    ScatteringData::FinishOptimization();
}

void PowderPatternDiffraction::FillGeneGroups(RefinableObj& list, QuorVector<unsigned int>& groups, unsigned int& firstGroup)
{
    FillOneGeneGroup(list, groups, firstGroup);
}

// The window comes from a registered hook, so this code needs no window library of its own.
// Without a hook the call throws and mWindow keeps its value.
WXRefinableObj* PowderPatternDiffraction::WXCreate(wxWindow* parent)
{
    const PowderWindowHooks& hooks = GetPowderWindowHooks();
    if (!hooks.createDiffractionWindow) {
        throw KestrixRefusal(
            "PowderPatternDiffraction::WXCreate(): no window library to show the crystalline phase \"" + GetName() +
            "\"");
    }
    mWindow = hooks.createDiffractionWindow(parent, this);
    return mWindow;
}

// Takes theta, not 2theta. The result is a width along 2theta in the unit of the grid step, which
// lets CalcProfileMatrix divide one by the other.
float PowderPatternDiffraction::GetFwhm(float theta) const
{
    return ProfileFwhm(theta, mU, mV, mW);
}

// Builds one factor per reflection as the product of the Lorentz and slit corrections, with
// polarization for X-rays and texture when at least one texture phase exists.
void PowderPatternDiffraction::CalcIntensityCorrection() const
{
    // Called for its effect, not its result: the angles must be current before mClockTheta is
    // compared. The GetCorr calls below likewise precede the comparison of their clocks.
    GetTheta();
    const bool xray = GetRadiationType() == 1;
    const bool texture = mCorrTextureMarchDollase.GetPhaseCount() > 0;
    const QuorVector<float>& lorentz = mCorrLorentz.GetCorr();
    const QuorVector<float>* polar = xray ? &mCorrPolar.GetCorr() : nullptr;
    const QuorVector<float>& slit = mCorrSlitAperture.GetCorr();
    const QuorVector<float>* tex = texture ? &mCorrTextureMarchDollase.GetCorr() : nullptr;

    // The radiation type decides which factors apply: a switch between
    // X-rays and neutrons must rebuild the product.
    const bool stale = mIntensityCorr.size() != mNbRefl || mClockIntensityCorr < mClockTheta ||
                       mClockIntensityCorr < mCorrLorentz.GetClockCorr() ||
                       mClockIntensityCorr < mCorrSlitAperture.GetClockCorr() ||
                       mClockIntensityCorr < GetRadiation().GetClockRadiationType() ||
                       (xray && mClockIntensityCorr < mCorrPolar.GetClockCorr()) ||
                       (texture && mClockIntensityCorr < mCorrTextureMarchDollase.GetClockCorr());
    if (!stale) return;

    // Starts from a copy of the Lorentz factors, which also sets the length; the other factors are
    // then multiplied in place.
    mIntensityCorr = lorentz;
    float* corr = mIntensityCorr.data();
    const long n = mIntensityCorr.size();
    if (polar != nullptr)
        for (long i = 0; i < n; ++i) corr[i] *= (*polar)(i);
    for (long i = 0; i < n; ++i) corr[i] *= slit(i);
    if (tex != nullptr)
        for (long i = 0; i < n; ++i) corr[i] *= (*tex)(i);
    mClockIntensityCorr.Tick();
}

// Intensity is the squared modulus of the structure factor times multiplicity times correction.
// For F = 3 + 4i, multiplicity 8 and correction 0.5 this gives 25 * 8 * 0.5 = 100.
void PowderPatternDiffraction::CalcReflectionIntensities() const
{
    CalcStructureFactor();
    CalcIntensityCorrection();
    if (mClockIntensityCorr < mClockIntensityCalc && mClockStructFactor < mClockIntensityCalc &&
        mClockNbReflUsed < mClockIntensityCalc && mIhklCalc.size() == mNbRefl)
        return;

    mIhklCalc.resize(mNbRefl);
    const float* re = mFhklCalcReal.data();
    const float* im = mFhklCalcImag.data();
    const float* corr = mIntensityCorr.data();
    // A list set without multiplicities counts each reflection once.
    const bool hasMultiplicity = mMultiplicity.size() == mNbRefl;
    float* intensity = mIhklCalc.data();
    for (int i = 0; i < mNbReflUsed; ++i) {
        const float m = hasMultiplicity ? static_cast<float>(mMultiplicity(i)) : 1.0f;
        intensity[i] = (re[i] * re[i] + im[i] * im[i]) * m * corr[i];
    }
    // Reflections beyond the used ones keep a slot with intensity 0, so the vector matches the
    // full list and holds no leftovers from a larger used count.
    for (int i = mNbReflUsed; i < mNbRefl; ++i) intensity[i] = 0;
    mClockIntensityCalc.Tick();
}

// Fills one row per reflection with its peak shape sampled at 2n + 1 grid points around the peak.
// All reflections get a row, not just the used ones, so a change in the used count needs no
// rebuild.
void PowderPatternDiffraction::CalcProfileMatrix() const
{
    CalcSinThetaLambda();
    const PowderPattern& parent = GetParent();
    const RefinableObjClock& clock = mClockProfileCalc;
    // The 2theta correction does not enter the rows themselves. Its clock is tested because the
    // peak points and integration limits are rebuilt when mClockProfileCalc moves, and they are
    // found through the pattern's GetPointIndex.
    if (mClockProfilePar < clock && mOptProfileType.GetClock() < clock && mClockTheta < clock &&
        GetRadiation().GetClockWavelength() < clock && parent.Get2ThetaCorrClock() < clock &&
        parent.GetGridClock() < clock && mClockHKL < clock)
        return;

    const int type = mOptProfileType.GetChoice();
    if (type == 3) throw KestrixException("PROFILE_PSEUDO_VOIGT_FINGER_COX_JEPHCOAT Not implemented");
    if (type == 4) throw KestrixException("PEARSON_VII Not implemented yet");
    if (type < 0 || type > 2) {
        throw KestrixRefusal("PowderPatternDiffraction::CalcProfileMatrix(): unknown profile type " +
                             std::to_string(type) + " of the crystalline phase \"" + GetName() + "\"");
    }

    const float min = parent.Get2ThetaMin();
    const float step = parent.Get2ThetaStep();
    const long nbPoint = parent.GetPointCount();
    // Written as a negated comparison so that a step that is not a number is refused along with
    // zero and negative ones.
    if (!(step > 0) || !std::isfinite(step) || !std::isfinite(min)) {
        throw KestrixRefusal("PowderPatternDiffraction::CalcProfileMatrix(): the 2theta grid of the pattern of "
                             "the crystalline phase \"" + GetName() + "\" has no positive step");
    }
    // One width, taken at the upper end of the grid, serves all rows, which keeps the matrix
    // rectangular.
    const float thetaMax = (min + nbPoint * step) / 2;
    // Half-width in grid steps. With a factor of 5, a FWHM of 0.1 degree and a step of 0.02 it is
    // 25, giving 51 columns; approximate mode makes it 12.5, cut to 12, giving 25 columns.
    double halfWidth = mFullProfileWidthFactor * GetFwhm(thetaMax) / step;
    if (mUseFastLessPreciseFunc) halfWidth *= 0.5;
    const double columns = 2 * std::floor(halfWidth) + 1;
    // The negated test also refuses a width that is not a number, and it stands before the
    // conversion to long below, which is undefined for such a value. With 51 columns, up to
    // 2631720 reflections pass.
    if (!(columns * std::max(mNbRefl, 1) <= kMaxProfileSamples)) {
        throw KestrixRefusal("PowderPatternDiffraction::CalcProfileMatrix(): profiles of " +
                             std::to_string(static_cast<long long>(columns)) + " points for " +
                             std::to_string(mNbRefl) + " reflections of the crystalline phase \"" + GetName() +
                             "\" are too many to hold: check the pattern's 2theta step and the profile widths");
    }
    const long n = static_cast<long>(halfWidth);
    const long nbColumns = 2 * n + 1;
    // PlaceProfile needs this half-width to find which column is the centre of a row.
    mSavedPowderReflProfileNbPoint = n;
    mSavedPowderReflProfile.resize(mNbRefl, nbColumns);

    QuorVector<float> x(nbColumns);
    for (int i = 0; i < mNbRefl; ++i) {
        const float twoTheta = 2 * mTheta(i);
        const float fwhm = GetFwhm(mTheta(i));
        // The same single-precision expression as the pattern's point index.
        const long a = static_cast<long>((twoTheta - min) / step);
        // Offsets from the true peak position, so the part of a step lost in a is kept in the
        // shape. With min 0.1, step 0.01 and a peak at 0.234, a is 13 and the centre sample lies
        // at -0.004. The sum is done in double because it subtracts nearly equal values.
        for (long k = 0; k < nbColumns; ++k)
            x(k) = static_cast<float>(min + static_cast<double>(a - n + k) * step - twoTheta);
        QuorVector<float> row;
        if (type == PROFILE_GAUSSIAN) {
            row = GaussianProfile(x, fwhm);
        } else if (type == PROFILE_LORENTZIAN) {
            row = LorentzianProfile(x, fwhm);
        } else {
            // Lorentzian share of the mix, linear in 2theta in radians. Eta0 0.5 and Eta1 0.1 at
            // 2theta = 1 give 0.6, so the row is 40% Gaussian and 60% Lorentzian.
            const float eta = mEta0 + mEta1 * twoTheta;
            row = GaussianProfile(x, fwhm);
            row *= 1 - eta;
            QuorVector<float> lorentzian = LorentzianProfile(x, fwhm);
            lorentzian *= eta;
            row += lorentzian;
        }
        std::copy(row.data(), row.data() + nbColumns, &mSavedPowderReflProfile(i, 0));
    }
    // Ticked after the last row, so an exception midway leaves the matrix marked stale.
    mClockProfileCalc.Tick();
}

namespace {

// calc[k] += intensity * profile[k]: the inner loop of every powder trial, one
// run per reflection over its profile row, in one copy per vector unit.
KESTRIX_KERNEL_BODY void AddScaledProfileBody(float* __restrict calc, const float* __restrict profile, long count,
                                              float intensity)
{
    for (long k = 0; k < count; ++k) calc[k] += intensity * profile[k];
}

KESTRIX_KERNEL_COPIES(AddScaledProfile,
                      (float* __restrict calc, const float* __restrict profile, long count, float intensity),
                      (calc, profile, count, intensity))

void AddScaledProfile(float* calc, const float* profile, long count, float intensity)
{
    KESTRIX_KERNEL_CALL(AddScaledProfile, (calc, profile, count, intensity));
}

} // namespace

// Adds one matrix row, scaled, with its centre column on the given point and clipped to the
// pattern. The matrix and mCalcPattern must already have their final sizes.
void PowderPatternDiffraction::PlaceProfile(long row, float intensity, long point) const
{
    const long nbPoint = static_cast<long>(mCalcPattern.size());
    const long n = mSavedPowderReflProfileNbPoint;
    const long first = point - n;
    // A row may lie wholly before the pattern's first point or after its last.
    if (first >= nbPoint || first + 2 * n < 0) return;
    // With 100 points and n = 5, a peak at point 2 starts at -3: columns 3 to 10 go to points 0 to
    // 7. A peak at point 97 starts at 92: columns 0 to 7 go to points 92 to 99.
    const long kBegin = std::max(0L, -first);
    const long kEnd = std::min(2 * n, nbPoint - 1 - first);
    // The two never overlap; saying so lets the compiler vectorise the loop.
    const float* __restrict profile = &mSavedPowderReflProfile(row, kBegin);
    float* __restrict calc = mCalcPattern.data() + (first + kBegin);
    AddScaledProfile(calc, profile, kEnd - kBegin + 1, intensity);
}

// Intensities and profiles are brought up to date first, since the early return compares their
// clocks with that of the last sum.
void PowderPatternDiffraction::CalcPowderPattern() const
{
    CalcReflectionIntensities();
    CalcProfileMatrix();
    const Radiation& radiation = GetRadiation();
    const int spectrum = radiation.GetSpectrumType();
    const float deltaLambda = radiation.GetXRayTubeDeltaLambda();
    const float ratio = radiation.GetXRayTubeAlpha2Alpha1Ratio();
    const PowderPattern& parent = GetParent();
    const long nbPoint = parent.GetPointCount();
    // The spectrum type and the two tube values are compared with those of the last run, as none
    // of the clocks tested here stands for them.
    const bool beamChanged = spectrum != mLastSpectrum || deltaLambda != mLastDeltaLambda || ratio != mLastTubeRatio;
    if (!beamChanged && mClockIntensityCalc < mClockCalc && mClockProfileCalc < mClockCalc &&
        mCalcPattern.size() == nbPoint)
        return;

    mCalcPattern.resize(nbPoint);
    // PlaceProfile adds to what is there, so the sum has to start from zero.
    mCalcPattern = 0.0f;
    if (spectrum != 0 && spectrum != 1 && mNbReflUsed > 0) {
        throw KestrixException(
            "PowderPatternDiffraction::CalcPowderPattern():Beam must either be monochromatic or from an XRay Tube !!");
    }
    const float* theta = mTheta.data();
    // Two grid points per reflection, one for each tube line. They depend on angles and beam but
    // not on intensities, so they are kept while only the structure changes.
    if (beamChanged || mClockPeakPoint < mClockProfileCalc || mPeakPoint.size() != 2L * mNbRefl) {
        mPeakPoint.resize(2L * mNbRefl);
        const float lambda = radiation.GetWavelength()(0);
        for (int i = 0; i < mNbRefl; ++i) {
            if (spectrum == 0) {
                mPeakPoint(2 * i) = mPeakPoint(2 * i + 1) = parent.GetPointIndex(2 * theta[i]);
            } else {
                // The two lines around the intensity-weighted mean wavelength.
                const float shift = deltaLambda / lambda * std::tan(theta[i]);
                // The first line lies below the mean and the second above it. With a ratio of 0.5
                // they move by -1/3 and +2/3 of the shift; weighted 2/3 and 1/3, the moves cancel.
                mPeakPoint(2 * i) = parent.GetPointIndex(2 * (theta[i] - ratio / (1 + ratio) * shift));
                mPeakPoint(2 * i + 1) = parent.GetPointIndex(2 * (theta[i] + 1 / (1 + ratio) * shift));
            }
        }
        mLastSpectrum = spectrum;
        mLastDeltaLambda = deltaLambda;
        mLastTubeRatio = ratio;
        mClockPeakPoint.Tick();
    }

    const float* intensity = mIhklCalc.data();
    const long* peak = mPeakPoint.data();
    int j = 0;
    while (j < mNbReflUsed) {
        // Neighbours are compared with the first member of the group, so a group cannot chain on:
        // thetas 0.30000, 0.30006 and 0.30012 give a pair and a single. The reflections must be in
        // order of increasing theta, since a lower theta would also pass the test. The whole group
        // uses the first member's row and points.
        float groupIntensity = intensity[j];
        int next = j + 1;
        while (next < mNbReflUsed && theta[next] <= theta[j] + kSamePeakTheta) groupIntensity += intensity[next++];
        if (spectrum == 0) {
            PlaceProfile(j, groupIntensity, peak[2 * j]);
        } else {
            // The group's intensity is shared between the two lines: 90 with a ratio of 0.5
            // becomes 60 and 30. Both use the same row, so their separation is a whole number of
            // grid steps.
            PlaceProfile(j, groupIntensity / (1 + ratio), peak[2 * j]);
            PlaceProfile(j, ratio * groupIntensity / (1 + ratio), peak[2 * j + 1]);
        }
        j = next;
    }
    mClockCalc.Tick();
}

const QuorVector<float>& PowderPatternDiffraction::GetCalculatedPattern() const
{
    // The reference returned is to the cache itself, which a later calculation overwrites.
    CalcPowderPattern();
    return mCalcPattern;
}

void PowderPatternDiffraction::GetIntegrationLimits(const QuorVector<long>*& first,
                                                    const QuorVector<long>*& last) const
{
    // Answered before anything asks for the parent, so an empty phase gives nulls even outside a
    // pattern.
    if (mNbRefl == 0) {
        first = nullptr;
        last = nullptr;
        return;
    }
    CalcProfileMatrix();
    // Limits depend on widths, angles and grid, which the profile clock already covers. The
    // message therefore appears once per rebuild, not on each call.
    if (mClockIntegrationLimits < mClockProfileCalc) {
        (ConsoleLine() << " Integrated R/Rw-factors up to +/- " << kIntegrationHalfWidthText << "*FWHM").Write();
        const PowderPattern& parent = GetParent();
        mIntegratedReflMin.resize(mNbRefl);
        mIntegratedReflMax.resize(mNbRefl);
        for (int i = 0; i < mNbRefl; ++i) {
            const float twoTheta = 2 * mTheta(i);
            // Two FWHM on either side: a peak at 30 degrees with a FWHM of 0.1 is integrated from
            // 29.8 to 30.2.
            const float halfWidth = kIntegrationHalfWidth * GetFwhm(mTheta(i));
            mIntegratedReflMin(i) = parent.GetPointIndex(twoTheta - halfWidth);
            mIntegratedReflMax(i) = parent.GetPointIndex(twoTheta + halfWidth);
        }
        mClockIntegrationLimits.Tick();
    }
    first = &mIntegratedReflMin;
    last = &mIntegratedReflMax;
}

} // namespace Kestrix
