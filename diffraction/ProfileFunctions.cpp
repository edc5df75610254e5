/*
 * Samples Gaussian and Lorentzian peaks at given distances from the centre, and derives a peak
 * width from the Bragg angle. Both shapes pass their width through the same guard, then work out
 * their constants once in double before a single-precision loop.
 */
#include "diffraction/ProfileFunctions.h"

#include <cmath>

namespace Kestrix {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kLn2 = 0.69314718055994530942;

double UsableWidth(float fwhm)
{
    // The negated test also catches NaN.
    if (!(fwhm >= kMinProfileFwhm) || std::isinf(fwhm)) return kMinProfileFwhm;
    return fwhm;
}

} // namespace

// At x = H/2 the exponent is -4 ln 2 / 4 = -ln 2, so the value is half that at the centre.
QuorVector<float> GaussianProfile(const QuorVector<float>& x, float fwhm)
{
    const double h = UsableWidth(fwhm);
    const double norm = 2.0 / h * std::sqrt(kLn2 / kPi);
    const float a = static_cast<float>(-4.0 * kLn2 / (h * h));
    const float n = static_cast<float>(norm);
    const long count = x.size();
    QuorVector<float> result(count);
    const float* in = x.data();
    float* out = result.data();
    for (long i = 0; i < count; ++i) out[i] = n * std::exp(a * in[i] * in[i]);
    return result;
}

QuorVector<float> LorentzianProfile(const QuorVector<float>& x, float fwhm)
{
    const double h = UsableWidth(fwhm);
    const float n = static_cast<float>(2.0 / (kPi * h));
    const float a = static_cast<float>(4.0 / (h * h));
    const long count = x.size();
    QuorVector<float> result(count);
    const float* in = x.data();
    float* out = result.data();
    for (long i = 0; i < count; ++i) out[i] = n / (1.0f + a * in[i] * in[i]);
    return result;
}

float ProfileFwhm(float theta, float u, float v, float w)
{
    float h2 = u * theta * theta + v * theta + w;
    // The negated test sends NaN to the floor too; sqrt(1e-10) is 1e-5, the same width as
    // kMinProfileFwhm.
    if (!(h2 >= 1e-10f)) h2 = 1e-10f;
    return std::sqrt(h2);
}

} // namespace Kestrix
