/*
 * Computes angle-dependent intensity factors, one float per reflection, and caches them in mCorr
 * with mClockCorr as the time of the result. GetCorr calls the virtual CalcCorr, which first asks
 * the data object for its angles, since that request may itself advance the theta clock, and only
 * then compares clocks. The two sine-based factors share CalcReachableFactors; the polarisation
 * factor has its own loop and also depends on the beam.
 */
#include "diffraction/ScatteringCorr.h"

#include <cmath>

#include "diffraction/Radiation.h"
#include "diffraction/ScatteringData.h"

namespace Kestrix {

namespace {

constexpr double kHalfPi = 1.5707963267948966;

// A factor that blows up or turns negative belongs to a reflection that the
// beam cannot reach at this wavelength: it contributes nothing.
float ReachableFactor(double theta, double value)
{
    // The negated comparison also turns away a NaN angle. The 1e-6 margin lets a float angle
    // rounded just above 90 degrees through to the tests below.
    if (!(theta > 0.0) || theta > kHalfPi + 1e-6) return 0.0f;
    if (!std::isfinite(value) || !(value > 0.0)) return 0.0f;
    const float f = static_cast<float>(value);
    // A finite double can still overflow to infinity as a float, so the narrowed value is tested
    // again.
    return std::isfinite(f) ? f : 0.0f;
}

// One factor(theta) per reflection, through ReachableFactor, recomputed only
// when the angles changed since clock.
template <class Factor>
void CalcReachableFactors(const ScatteringData& data, QuorVector<float>& corr, RefinableObjClock& clock, Factor factor)
{
    const QuorVector<float>& theta = data.GetTheta();
    if (data.GetClockTheta() < clock) return;
    const long n = data.GetReflectionCount();
    corr.resize(n);
    for (long i = 0; i < n; ++i) {
        const double t = theta(i);
        corr(i) = ReachableFactor(t, factor(t));
    }
    // Ticked last: an exception above leaves the old time, and the next call recalculates.
    clock.Tick();
}

} // namespace

ScatteringCorr::ScatteringCorr(const ScatteringData& data) : mpData(&data) {}

ScatteringCorr::~ScatteringCorr() = default;

const QuorVector<float>& ScatteringCorr::GetCorr() const
{
    CalcCorr();
    return mCorr;
}

// Lorentz

LorentzCorr::LorentzCorr(const ScatteringData& data) : ScatteringCorr(data) {}

const std::string& LorentzCorr::GetName() const
{
    static const std::string name = "LorentzCorr";
    return name;
}

const std::string& LorentzCorr::GetClassName() const
{
    static const std::string name = "LorentzCorr";
    return name;
}

void LorentzCorr::CalcCorr() const
{
    // At theta = 30 degrees this is 1 / sin(60) = 1.155.
    CalcReachableFactors(*mpData, mCorr, mClockCorr, [](double t) { return 1.0 / std::sin(2.0 * t); });
}

// Polarisation

PolarizationCorr::PolarizationCorr(const ScatteringData& data) : ScatteringCorr(data) {}

const std::string& PolarizationCorr::GetName() const
{
    static const std::string name = "PolarizationCorr";
    return name;
}

const std::string& PolarizationCorr::GetClassName() const
{
    static const std::string name = "PolarizationCorr";
    return name;
}

void PolarizationCorr::CalcCorr() const
{
    const QuorVector<float>& theta = mpData->GetTheta();
    const float f = mpData->GetRadiation().GetLinearPolarRate();
    // f = 0 gives A = 1; f = 0.9 gives A = 0.1 / 1.9 = 0.053.
    const float a = (1.0f - f) / (1.0f + f);
    if (mpData->GetClockTheta() < mClockCorr && std::fabs(mPolarAfactor - a) < 1e-4f * mPolarAfactor) return;
    mPolarAfactor = a;
    const long n = mpData->GetReflectionCount();
    mCorr.resize(n);
    for (long i = 0; i < n; ++i) {
        const float c = std::cos(2.0f * theta(i));
        // Not passed through ReachableFactor: a theta of pi gives cos(2 pi) = 1 and so a factor of
        // 1, not 0.
        mCorr(i) = (1.0f + a * c * c) / (1.0f + a);
    }
    mClockCorr.Tick();
}

// Slit aperture

PowderSlitApertureCorr::PowderSlitApertureCorr(const ScatteringData& data) : ScatteringCorr(data) {}

const std::string& PowderSlitApertureCorr::GetName() const
{
    static const std::string name = "PowderSlitApertureCorr";
    return name;
}

const std::string& PowderSlitApertureCorr::GetClassName() const
{
    static const std::string name = "PowderSlitApertureCorr";
    return name;
}

void PowderSlitApertureCorr::CalcCorr() const
{
    // At theta = 30 degrees this is 1 / 0.5 = 2.
    CalcReachableFactors(*mpData, mCorr, mClockCorr, [](double t) { return 1.0 / std::sin(t); });
}

} // namespace Kestrix
