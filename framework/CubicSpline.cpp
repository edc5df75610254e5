/*
 * Interpolates a table with a clamped cubic spline. The constructor solves once for the second
 * derivative at each point. An evaluation then only finds its interval and blends the ordinates
 * and second derivatives at both ends.
 */
#include "framework/CubicSpline.h"

#include "framework/KestrixException.h"

namespace Kestrix {

CubicSpline::CubicSpline(const QuorVector<float>& x, const QuorVector<float>& y, float slopeFirst,
                         float slopeLast)
    : mX(x), mY(y), mSecondDerivatives(x.size())
{
    const long n = x.size();
    if (n < 2 || y.size() != n)
        throw KestrixRefusal("CubicSpline::CubicSpline(): needs at least 2 points and as many ordinates as abscissae (got " +
                             std::to_string(n) + " and " + std::to_string(y.size()) + ")");
    // Clamped spline: one forward and one backward sweep of the tridiagonal system.
    QuorVector<float>& y2 = mSecondDerivatives;
    QuorVector<float> u(n);
    y2(0) = -0.5f;
    u(0) = (3 / (x(1) - x(0))) * ((y(1) - y(0)) / (x(1) - x(0)) - slopeFirst);
    // Until the backward sweep y2 holds elimination factors, not second derivatives; with two
    // points this loop does not run.
    for (long i = 1; i < n - 1; ++i) {
        const float sig = (x(i) - x(i - 1)) / (x(i + 1) - x(i - 1));
        const float p = sig * y2(i - 1) + 2;
        y2(i) = (sig - 1) / p;
        const float d = (y(i + 1) - y(i)) / (x(i + 1) - x(i)) - (y(i) - y(i - 1)) / (x(i) - x(i - 1));
        u(i) = (6 * d / (x(i + 1) - x(i - 1)) - sig * u(i - 1)) / p;
    }
    const float un = (3 / (x(n - 1) - x(n - 2))) * (slopeLast - (y(n - 1) - y(n - 2)) / (x(n - 1) - x(n - 2)));
    y2(n - 1) = (un - 0.5f * u(n - 2)) / (0.5f * y2(n - 2) + 1);
    // Runs downwards because each step needs the finished y2(k + 1). Points (0, 0) and (1, 1) with
    // end slopes 0 give 6 and -6.
    for (long k = n - 2; k >= 0; --k) y2(k) = y2(k) * y2(k + 1) + u(k);
}

float CubicSpline::operator()(float x) const
{
    const long n = mX.size();
    if (x < mX(0)) return mY(0);
    long i = 0;
    while (i < n - 1 && !(x < mX(i + 1))) ++i;
    if (i == n - 1) return mY(n - 1);
    const float h = mX(i + 1) - mX(i);
    const float a = (mX(i + 1) - x) / h;
    const float b = 1 - a;
    // At x = mX(i), a is 1 and b is 0, so the cubic terms vanish and mY(i) comes out.
    return a * mY(i) + b * mY(i + 1) +
           ((a * a * a - a) * mSecondDerivatives(i) + (b * b * b - b) * mSecondDerivatives(i + 1)) * h * h / 6;
}

} // namespace Kestrix
