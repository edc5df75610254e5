/*
 * Models a powder diffraction pattern as the sum of its components on an evenly spaced 2theta
 * grid, with angles held in radians. The grid is set first, then the observed intensities, from
 * which sigmas and weights are derived. Prepare hands the resolution limit to the components;
 * CalcPowderPattern then lets each one compute its own curve and adds the curves up, scaled where
 * the component allows it. Clocks decide whether that sum is still current. The scale table,
 * indexed like the component registry, ties components to their refinable scale parameters.
 */
#include "diffraction/PowderPattern.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>

#include "diffraction/DiffractionTypes.h"
#include "diffraction/PowderWindowHooks.h"
#include "framework/FormatFloat.h"
#include "framework/KestrixException.h"
#include "framework/RefinablePar.h"

namespace Kestrix {

KESTRIX_DEFINE_OBJREGISTRY(PowderPattern, gPowderPatternRegistry, "List of all PowderPattern objects");

namespace {

// The scale table's size: scale parameters point into it, so it never moves.
constexpr long kMaxComponentCount = 20;
constexpr double kRadToDeg = 57.29577951308232;

// Converts the grid to degrees for the user. The count becomes a double before 1 is subtracted, so
// a count of 0 gives an end one step below the start instead of wrapping round.
std::string FormatGridMessage(const char* head, unsigned int count, float min, float step)
{
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, "%s: %d points, 2theta=%7.3f -> %7.3f, step=%6.3f", head,
                  static_cast<int>(count), min * kRadToDeg, (min + (static_cast<double>(count) - 1.0) * step) * kRadToDeg,
                  step * kRadToDeg);
    return buffer;
}

// A grid position as a point index, kept within a range a long can hold;
// an undefined position lies far before the grid.
long TruncateToIndex(double v)
{
    if (!(v == v)) return -1000000000000000L;
    // Converting a double that a long cannot hold is undefined in C++, so the value is clamped
    // before the cast. The cast cuts towards zero: 2.75 gives 2, and -0.4 gives 0.
    v = std::max(-1e15, std::min(1e15, v));
    return static_cast<long>(v);
}

// A region limit that falls on a grid point within rounding is taken as on it.
double SnapToGrid(double v)
{
    // With float angles a limit meant for point 100 may come out as 99.99997, which floor would
    // turn into 99. It lies within 1e-4 of 100 and becomes exactly 100, while 99.7 is left alone.
    const double r = std::round(v);
    return std::fabs(v - r) < 1e-4 ? r : v;
}

} // namespace

// The scale table gets its full size here, before any parameter can point into it. Resizing it
// later could leave the "Scale_" parameters with dangling pointers.
PowderPattern::PowderPattern() : mPowderPatternComponentRegistry("Powder Pattern Components"), mScaleFactor(kMaxComponentCount)
{
    mScaleFactor = 1.0f;
    mSubObjRegistry.SetName("SubObjRegistry for a PowderPattern object");
    AddSubObject(mRadiation);
    InitRefParList();
    gPowderPatternRegistry.Add(*this);
    gTopRefinableObjRegistry.Add(*this);
}

PowderPattern::~PowderPattern()
{
    // The pattern owns its components and deletes them here. Each is taken out of both registries
    // before its delete, so a ComponentDestroyed call for it would find nothing registered and
    // return at once.
    while (mPowderPatternComponentRegistry.GetCount() > 0) {
        PowderPatternComponent& component = mPowderPatternComponentRegistry.GetByIndex(0);
        component.RemoveClient(*this);
        RemoveSubObject(component);
        mPowderPatternComponentRegistry.Remove(component);
        delete &component;
    }
    // The radiation is a member: it is gone before the base class would
    // withdraw from its sub-objects.
    RemoveSubObject(mRadiation);
    gPowderPatternRegistry.Remove(*this);
    gTopRefinableObjRegistry.Remove(*this);
}

const std::string& PowderPattern::GetClassName() const
{
    static const std::string className = "PowderPattern";
    return className;
}

// Does nothing when the zero shift already has its parameter, so a repeated call adds no
// duplicates. The three corrections share limits of -0.05 to 0.05 rad, about 2.9 degrees either
// way, and one clock; 57.29578 is the number of degrees in a radian.
void PowderPattern::InitRefParList()
{
    if (FindPar(&m2ThetaZero) >= 0) return;
    const auto add = [this](const char* name, float* value) {
        RefinablePar par(name, value, -0.05f, 0.05f, gScattDataCorrPosRefParType, 0, true, true, true, false,
                         57.29578f, 1.0f);
        par.SetDerivStep(1e-6f);
        par.SetClock(mClock2ThetaCorr);
        AddPar(par);
    };
    add("2Theta0", &m2ThetaZero);
    add("2ThetaDispl", &m2ThetaDisplacement);
    add("2ThetaTransp", &m2ThetaTransparency);
}

// Components

void PowderPattern::AddComponent(PowderPatternComponent& component)
{
    const std::string method = "PowderPattern::AddComponent(): ";
    if (mPowderPatternComponentRegistry.Find(&component) >= 0)
        throw KestrixRefusal(method + "\"" + component.GetName() + "\" is already a component of the powder pattern \"" +
                             GetName() + "\"");
    if (component.mpParentPowderPattern != nullptr && component.mpParentPowderPattern != this)
        throw KestrixRefusal(method + "\"" + component.GetName() + "\" already belongs to the powder pattern \"" +
                             component.mpParentPowderPattern->GetName() + "\"");
    if (mPowderPatternComponentRegistry.GetCount() >= kMaxComponentCount)
        throw KestrixRefusal(method + "the powder pattern \"" + GetName() + "\" already has " +
                             std::to_string(kMaxComponentCount) + " components, the most it can hold");
    component.SetPowderPattern(*this);
    AddSubObject(component);
    component.AddClient(*this);
    // The sum is marked out of date, because the curve just added is not part of it.
    mClockPowderPatternCalc.Reset();
    mPowderPatternComponentRegistry.Add(component);
    // The new component is last in the registry, and its index is also its slot in the scale
    // table. The slot is set back to 1 because ComponentDestroyed, when it moves later scales
    // down, leaves an old value in the slot it frees at the end.
    const long i = mPowderPatternComponentRegistry.GetCount() - 1;
    mScaleFactor(i) = 1.0f;
    mClockScaleFactor.Tick();
    if (component.IsScalable()) {
        // The parameter points straight into the table, so a change made by the optimiser is the
        // scale CalcPowderPattern reads. Its lower limit of 1e-10 keeps the scale positive.
        // Components that are not scalable keep an unused slot, so that indices still match.
        RefinablePar par("Scale_" + component.GetName(), mScaleFactor.data() + i, 1e-10f, 1e10f, gScaleFactorRefParType,
                         1, false, true, true, false, 1.0f, 1.0f);
        par.SetDerivStep(1e-4f);
        par.SetClock(mClockScaleFactor);
        AddPar(par);
    }
}

// Takes a component out of the pattern without deleting it; one that is not registered is ignored.
// With components A, B and C in slots 0, 1 and 2, losing B removes the parameter on slot 1, copies
// the scale of C from slot 2 to slot 1 and points C's parameter there.
void PowderPattern::ComponentDestroyed(PowderPatternComponent& component)
{
    const long i = mPowderPatternComponentRegistry.Find(&component);
    if (i < 0) return;
    // Scale factors are kept by component index, and each "Scale_" parameter
    // controls its slot: the later slots and their parameters move down one.
    // (The component is no longer whole enough to ask whether it is scalable.)
    float* slot = mScaleFactor.data();
    // This parameter must go before the shift. Otherwise two parameters would share slot i once
    // the next one has moved down, and a search by address could not tell them apart.
    const long removed = FindPar(slot + i);
    if (removed >= 0) RemovePar(removed);
    const long count = mPowderPatternComponentRegistry.GetCount();
    // Runs upwards, so each slot is already vacated when its successor moves in. The count still
    // includes the departing component, which leaves the registry only after the loop.
    for (long j = i + 1; j < count; ++j) {
        mScaleFactor(j - 1) = mScaleFactor(j);
        const long k = FindPar(slot + j);
        if (k >= 0) GetPar(k).SetValuePointer(slot + j - 1);
    }
    mPowderPatternComponentRegistry.Remove(component);
    component.RemoveClient(*this);
    RemoveSubObject(component);
    mClockScaleFactor.Tick();
    mClockPowderPatternCalc.Reset();
}

PowderPatternComponent& PowderPattern::GetComponent(long i)
{
    return mPowderPatternComponentRegistry.GetByIndex(static_cast<unsigned long>(i));
}

const PowderPatternComponent& PowderPattern::GetComponent(long i) const
{
    return mPowderPatternComponentRegistry.GetByIndex(static_cast<unsigned long>(i));
}

// Passes the current limit to each component before preparing it. A limit given to
// SetMaxSinThetaOvLambda reaches the components only through this call.
void PowderPattern::Prepare()
{
    for (long i = 0; i < mPowderPatternComponentRegistry.GetCount(); ++i) {
        PowderPatternComponent& component = mPowderPatternComponentRegistry.GetByIndex(i);
        component.SetMaxSinThetaOvLambda(mMaxSinThetaOvLambda);
        component.Prepare();
    }
}

// Only stores the limit. The number of active points follows at the next CalcPowderPattern, which
// compares it with the previous one.
void PowderPattern::SetMaxSinThetaOvLambda(float limit)
{
    mMaxSinThetaOvLambda = limit;
}

// Grid and data

void PowderPattern::Set2ThetaGrid(float min, float step, unsigned int count)
{
    if (!std::isfinite(min) || !std::isfinite(step) || !(step > 0.0f))
        throw KestrixRefusal("PowderPattern::Set2ThetaGrid(): 2theta min " + std::to_string(min * kRadToDeg) +
                             " and step " + std::to_string(step * kRadToDeg) +
                             " (degrees) make no grid: the step must be positive");
    m2ThetaMin = min;
    m2ThetaStep = step;
    mNbPoint = count;
    mClockGrid.Tick();
}

// Both checks run before anything is stored, so refused data leave the earlier pattern in place.
// Sigmas must be set before the weights, which are computed from them; any sigmas held before are
// replaced.
void PowderPattern::SetPowderPatternObs(const QuorVector<float>& obs)
{
    if (obs.size() != static_cast<long>(mNbPoint)) {
        std::cout << obs.size() << " " << mNbPoint << " " << static_cast<const void*>(this) << std::endl;
        throw KestrixException("PowderPattern::SetPowderPatternObs(vect): The supplied vector of observed intensities "
                               "does not have the expected number of points!");
    }
    for (long i = 0; i < obs.size(); ++i)
        if (!std::isfinite(obs(i)))
            throw KestrixRefusal("PowderPattern::SetPowderPatternObs(vect): observed intensity " + std::to_string(i) +
                                 " is not a finite number");
    mPowderPatternObs = obs;
    mPowderPatternSigma.resize(obs.size());
    mPowderPatternWeight.resize(mNbPoint);
    SetSigmaToSqrtIobs();
    SetWeightToInvSigmaSq(0.001f);
    mClockIntegration.Reset();
    gUserMessageHook(FormatGridMessage("Changed powder pattern", mNbPoint, m2ThetaMin, m2ThetaStep));
}

void PowderPattern::SetSigmaToSqrtIobs()
{
    mPowderPatternSigma.resize(mPowderPatternObs.size());
    // The absolute value keeps the root defined for negative intensities: -9 gives a sigma of 3.
    // The weights are not updated here.
    for (long i = 0; i < mPowderPatternObs.size(); ++i) mPowderPatternSigma(i) = std::sqrt(std::fabs(mPowderPatternObs(i)));
}

// Sigmas below a floor, a fraction of the largest one, are weighted as if they equalled it. With
// sigmas 10 and 0 and a fraction of 0.001 the floor is 0.01, so the weights are 0.01 and 10000.
// Without the floor, points with hardly any counts would dominate a fit.
void PowderPattern::SetWeightToInvSigmaSq(float minRelativeSigma)
{
    const long n = mPowderPatternSigma.size();
    mPowderPatternWeight.resize(n);
    if (n == 0) return;
    const float maxSigma = MaxAbsElement(mPowderPatternSigma);
    // Nothing tells the points apart: all count the same.
    if (!(maxSigma > 0.0f) || !std::isfinite(maxSigma)) {
        mPowderPatternWeight = 1.0f;
        return;
    }
    // A zero floor would give zero sigmas an infinite weight.
    const double floor = std::max(static_cast<double>(minRelativeSigma), 1e-6) * maxSigma;
    for (long i = 0; i < n; ++i) {
        const double s = mPowderPatternSigma(i) >= floor ? mPowderPatternSigma(i) : floor;
        const float w = static_cast<float>(1.0 / (s * s));
        // A tiny sigma can give a weight beyond the range of a float; it is then held just under
        // the largest float instead of becoming infinite.
        mPowderPatternWeight(i) = std::isfinite(w) ? w : 3.4e38f;
    }
}

void PowderPattern::AddExcludedRegion(float min2Theta, float max2Theta)
{
    if (!std::isfinite(min2Theta) || !std::isfinite(max2Theta))
        throw KestrixRefusal("PowderPattern::AddExcludedRegion(): the limits of an excluded region must be numbers");
    const long n = mExcludedRegionMin2Theta.size();
    mExcludedRegionMin2Theta.resizeKeepData(n + 1);
    mExcludedRegionMax2Theta.resizeKeepData(n + 1);
    mExcludedRegionMin2Theta(n) = min2Theta;
    mExcludedRegionMax2Theta(n) = max2Theta;
    // Regions are kept in order of their lower limit, which GetIncludedRanges relies on to stop
    // early. Both vectors are rearranged through copies with the same permutation, so each minimum
    // keeps its maximum. Overlapping regions are not merged here.
    const QuorVector<long> order = SortIndex(mExcludedRegionMin2Theta);
    const QuorVector<float> oldMin = mExcludedRegionMin2Theta;
    const QuorVector<float> oldMax = mExcludedRegionMax2Theta;
    for (long i = 0; i <= n; ++i) {
        mExcludedRegionMin2Theta(i) = oldMin(order(i));
        mExcludedRegionMax2Theta(i) = oldMax(order(i));
    }
    // The integration intervals are trimmed at the regions.
    mClockIntegration.Reset();
}

float PowderPattern::Get2ThetaMax() const
{
    // One step past the last point: ten points from 0 with a step of 0.1 give 1.0, while the last
    // point lies at 0.9.
    return m2ThetaMin + static_cast<float>(mNbPoint) * m2ThetaStep;
}

const QuorVector<float>& PowderPattern::GetCalculatedPattern() const
{
    // Brings the sum up to date first. The reference is to the pattern's own vector, whose
    // contents change with later calculations.
    CalcPowderPattern();
    return mPowderPatternCalc;
}

float PowderPattern::GetWavelength() const
{
    // Where the radiation holds several wavelengths, the first one stands for the pattern, also
    // when the active range is worked out.
    return mRadiation.GetWavelength()(0);
}

void PowderPattern::SetRadiationType(int type)
{
    mRadiation.SetRadiationType(type);
}

void PowderPattern::SetWavelength(float lambda)
{
    mRadiation.SetWavelength(lambda);
}

void PowderPattern::SetWavelengthByName(const std::string& name, float alpha2Alpha1Ratio)
{
    mRadiation.SetWavelengthByName(name, alpha2Alpha1Ratio);
}

// Positions

float PowderPattern::Get2ThetaCorr(float ttheta) const
{
    // A correction that is 0 adds nothing: skip its trigonometry, which the
    // placement of every reflection would otherwise pay at each trial.
    long double x = ttheta;
    long double corrected = x + m2ThetaZero;
    if (m2ThetaDisplacement != 0.0f) corrected += m2ThetaDisplacement / std::cos(x / 2);
    if (m2ThetaTransparency != 0.0f) corrected += m2ThetaTransparency * std::sin(x);
    return static_cast<float>(corrected);
}

// Gives the index of the grid point at or below the corrected angle, not the nearest one: with a
// minimum of 0.1 and a step of 0.01, a corrected 0.1275 gives 2. The result may lie outside the
// pattern, so callers must check it.
long PowderPattern::GetPointIndex(float ttheta) const
{
    const float t = (Get2ThetaCorr(ttheta) - m2ThetaMin) / m2ThetaStep;
    return TruncateToIndex(t);
}

// Calculation

void PowderPattern::UpdateActivePointCount() const
{
    // By Bragg's law this is the sine of theta at the limit. A wavelength of 1.5 and a limit of
    // 0.25 give 0.375, so 2theta is about 0.7688 rad; from 0 with a step of 0.001 and no
    // corrections, 768 points are active. At 1 or more no angle reaches the limit and the whole
    // grid is used.
    const float x = GetWavelength() * mMaxSinThetaOvLambda;
    long n = mNbPoint;
    if (std::fabs(x) < 1.0f) n = GetPointIndex(2.0f * std::asin(x));
    if (n > static_cast<long>(mNbPoint)) n = mNbPoint;
    if (n < 0) n = 0;
    // The clock ticks only on a real change; ticking at each call would force the sum to be redone
    // every time.
    if (static_cast<unsigned int>(n) != mNbPointUsed) {
        mNbPointUsed = static_cast<unsigned int>(n);
        mClockNbPointUsed.Tick();
    }
}

void PowderPattern::CalcPowderPattern() const
{
    const long nbComponent = mPowderPatternComponentRegistry.GetCount();
    if (nbComponent == 0) {
        mPowderPatternCalc.resize(mNbPoint);
        mPowderPatternCalc = 0.0f;
        return;
    }
    // Components come first, because their clocks are compared below and must already show any
    // recalculation.
    for (long j = 0; j < nbComponent; ++j) mPowderPatternComponentRegistry.GetByIndex(j).CalcPowderPattern();

    // A new limit or wavelength moves the active range even when no
    // component changed.
    UpdateActivePointCount();
    bool stale = mClockPowderPatternCalc < mClockScaleFactor || mClockPowderPatternCalc < mClockNbPointUsed ||
                 mPowderPatternCalc.size() != static_cast<long>(mNbPoint);
    for (long j = 0; j < nbComponent && !stale; ++j)
        if (mClockPowderPatternCalc < mPowderPatternComponentRegistry.GetByIndex(j).GetClockCalc()) stale = true;
    if (!stale) return;

    const long nbPoint = mNbPoint;
    const long nbUsed = mNbPointUsed;
    // Each curve must cover the active points, since the loops below read them through raw
    // pointers. The check runs over all components before the sum is touched.
    for (long j = 0; j < nbComponent; ++j) {
        const PowderPatternComponent& component = mPowderPatternComponentRegistry.GetByIndex(j);
        if (component.mCalcPattern.size() < nbUsed)
            throw KestrixRefusal("PowderPattern::CalcPowderPattern(): the component \"" + component.GetName() +
                                 "\" holds " + std::to_string(component.mCalcPattern.size()) +
                                 " values for a pattern of " + std::to_string(nbPoint) + " points");
    }
    mPowderPatternCalc.resize(nbPoint);
    float* calc = mPowderPatternCalc.data();
    bool hasBackground = false;
    for (long j = 0; j < nbComponent; ++j) {
        const PowderPatternComponent& component = mPowderPatternComponentRegistry.GetByIndex(j);
        const float* c = component.mCalcPattern.data();
        if (component.IsScalable()) {
            const float s = mScaleFactor(j);
            // The first component overwrites the old sum and later ones add to it, which saves a
            // pass to clear the array.
            if (j == 0)
                for (long k = 0; k < nbUsed; ++k) calc[k] = s * c[k];
            else
                for (long k = 0; k < nbUsed; ++k) calc[k] += s * c[k];
        } else {
            // Components without a scale are added as they are and also summed into the
            // background. A scalable value of 5 with scale 2 and an unscaled value of 30 give 40
            // in the pattern and 30 in the background.
            if (j == 0)
                for (long k = 0; k < nbUsed; ++k) calc[k] = c[k];
            else
                for (long k = 0; k < nbUsed; ++k) calc[k] += c[k];
            if (!hasBackground) {
                hasBackground = true;
                mPowderPatternBackgroundCalc.resize(nbPoint);
                float* bkg = mPowderPatternBackgroundCalc.data();
                for (long k = 0; k < nbUsed; ++k) bkg[k] = c[k];
                if (!mBeingOptimised)
                    for (long k = nbUsed; k < nbPoint; ++k) bkg[k] = 0.0f;
            } else {
                float* bkg = mPowderPatternBackgroundCalc.data();
                for (long k = 0; k < nbUsed; ++k) bkg[k] += c[k];
            }
        }
        // Points past the active range are cleared once, with the first component. During an
        // optimisation they are not written at all, so code running then must stop at
        // mNbPointUsed.
        if (j == 0 && !mBeingOptimised)
            for (long k = nbUsed; k < nbPoint; ++k) calc[k] = 0.0f;
    }
    if (!hasBackground) mPowderPatternBackgroundCalc.resize(0);
    mClockPowderPatternCalc.Tick();
}

// Returns the active points left outside the excluded regions, as pairs of first index and one
// past the last. It uses the active count from the last calculation and refills one shared vector,
// so the next call overwrites the result. With 100 active points and a region covering grid
// positions 20 to 30, the ranges are 0 to 20 and 30 to 100.
const std::vector<std::pair<long, long>>& PowderPattern::GetIncludedRanges() const
{
    mIncludedRanges.clear();
    const long nbUsed = mNbPointUsed;
    if (nbUsed == 0) return mIncludedRanges;
    long cursor = 0;
    for (long r = 0; r < mExcludedRegionMin2Theta.size(); ++r) {
        const double a = SnapToGrid((static_cast<double>(mExcludedRegionMin2Theta(r)) - m2ThetaMin) / m2ThetaStep);
        const double b = SnapToGrid((static_cast<double>(mExcludedRegionMax2Theta(r)) - m2ThetaMin) / m2ThetaStep);
        // Limits between points are widened outwards: positions 20.4 to 30.4 drop points 20 to 30.
        // An upper limit exactly on a point leaves that point included.
        long first = TruncateToIndex(std::floor(a));
        long end = TruncateToIndex(std::ceil(b));
        // Later regions start no earlier, so none of them can touch the active points either.
        if (first >= nbUsed) break;
        first = std::max(first, 0L);
        end = std::min(end, nbUsed);
        if (end <= first) continue;
        if (first > cursor) mIncludedRanges.emplace_back(cursor, first);
        // Taking the larger end handles overlaps: a region ending at 28 after one ending at 30
        // must not bring points 28 and 29 back.
        cursor = std::max(cursor, end);
    }
    if (cursor < nbUsed) mIncludedRanges.emplace_back(cursor, nbUsed);
    return mIncludedRanges;
}

// Least squares

int PowderPattern::GetLSQFunctionCount() const
{
    return 1;
}

const QuorVector<float>& PowderPattern::GetLSQCalc(int /*id*/) const
{
    return GetCalculatedPattern();
}

const QuorVector<float>& PowderPattern::GetLSQObs(int /*id*/) const
{
    return mPowderPatternObs;
}

const QuorVector<float>& PowderPattern::GetLSQWeight(int /*id*/) const
{
    return mPowderPatternWeight;
}

// Gives the pattern's parameters in the list one group for scales and one for the rest. Parameters
// are matched by address, so entries of other objects keep their group. The groups vector needs an
// element for each list entry.
void PowderPattern::FillGeneGroups(RefinableObj& list, QuorVector<unsigned int>& groups, unsigned int& firstGroup)
{
    unsigned int scaleGroup = 0;
    unsigned int otherGroup = 0;
    for (long i = 0; i < list.GetParCount(); ++i) {
        const RefinablePar* par = &list.GetPar(i);
        if (std::find(mParList.begin(), mParList.end(), par) == mParList.end()) continue;
        unsigned int& group = par->GetType()->BelongsTo(gScaleFactorRefParType) ? scaleGroup : otherGroup;
        // A group number is drawn only when its first parameter turns up. Starting at 5, a zero
        // shift followed by a scale get 5 and 6, and firstGroup ends at 7. It must start above 0,
        // because 0 marks a group not yet drawn.
        if (group == 0) group = firstGroup++;
        groups(i) = group;
    }
}

// Listing

void PowderPattern::PrintObsCalc(std::ostream& os) const
{
    const long n = mNbPoint;
    // Values a vector does not hold are listed as 0.
    const auto padded = [n](const QuorVector<float>& v) {
        QuorVector<float> out(n);
        for (long i = 0; i < n; ++i) out(i) = i < v.size() ? v(i) : 0.0f;
        return out;
    };
    QuorVector<float> ttheta(n);
    for (long i = 0; i < n; ++i) ttheta(i) = (static_cast<float>(i) * m2ThetaStep + m2ThetaMin) * 57.29578f;
    const QuorVector<float> obs = padded(mPowderPatternObs);
    const QuorVector<float> sigma = padded(mPowderPatternSigma);
    const QuorVector<float> calc = padded(mPowderPatternCalc);
    const QuorVector<float> weight = padded(mPowderPatternWeight);
    os << "PowderPattern : " << GetName() << '\n';
    os << "      2Theta      Obs          Sigma        Calc        Weight" << '\n';
    os << FormatVertVector<float>(ttheta, obs, sigma, calc, weight, 12, 4);
}

WXRefinableObj* PowderPattern::WXCreate(wxWindow* parent)
{
    // The window is made through a hook, so this code needs no direct call into the window
    // library; an empty hook is refused before it could be called.
    const PowderWindowHooks& hooks = GetPowderWindowHooks();
    if (!hooks.createPowderPatternWindow)
        throw KestrixRefusal("PowderPattern::WXCreate(): no window library to show the powder pattern " + GetName());
    mWindow = hooks.createPowderPatternWindow(parent, this);
    return mWindow;
}

} // namespace Kestrix
