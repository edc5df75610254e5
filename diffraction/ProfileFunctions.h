#ifndef KESTRIX_DIFFRACTION_PROFILEFUNCTIONS_H
#define KESTRIX_DIFFRACTION_PROFILEFUNCTIONS_H

#include "framework/QuorVector.h"

namespace Kestrix {

// Peak shapes of the powder patterns, normalised to 1 over the 2theta axis in
// radians: the values are densities per radian of 2theta. x holds distances
// from the peak's position (radians), H is the full width at half maximum.
//
// A width that is not positive or not a number has no shape to sample; it
// is taken as the narrowest width the width law gives (kMinProfileFwhm), so
// that a profile is always finite.
constexpr float kMinProfileFwhm = 1e-5f;

// (2/H) sqrt(ln 2 / pi) exp(-4 ln 2 x^2 / H^2).
QuorVector<float> GaussianProfile(const QuorVector<float>& x, float fwhm);
// (2 / (pi H)) / (1 + 4 x^2 / H^2).
QuorVector<float> LorentzianProfile(const QuorVector<float>& x, float fwhm);

// Width law of the crystalline phases: FWHM^2 = U theta^2 + V theta + W
// (theta the Bragg angle in radians), floored at 1e-10 so that negative
// coefficients never make the width imaginary (a value that is not a number
// also gets the floor).
float ProfileFwhm(float theta, float u, float v, float w);

} // namespace Kestrix

#endif
