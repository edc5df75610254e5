#ifndef KESTRIX_FRAMEWORK_CUBICSPLINE_H
#define KESTRIX_FRAMEWORK_CUBICSPLINE_H

#include "framework/QuorVector.h"

namespace Kestrix {

// Interpolating cubic spline through tabulated points (abscissae strictly
// increasing) with given slopes at both ends. No extrapolation: below the
// first abscissa it gives the first ordinate, from the last on the last.
class CubicSpline {
public:
    // Throws KestrixException when fewer than 2 points are given or x and y
    // differ in length.
    CubicSpline(const QuorVector<float>& x, const QuorVector<float>& y, float slopeFirst, float slopeLast);
    float operator()(float x) const;

private:
    QuorVector<float> mX;
    QuorVector<float> mY;
    QuorVector<float> mSecondDerivatives;
};

} // namespace Kestrix

#endif
