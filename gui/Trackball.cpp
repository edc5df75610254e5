/*
 * Turns mouse drags into rotations of a 3D picture. Two window points are lifted onto a virtual
 * ball; their cross product gives the axis and their distance the angle of a quaternion, which can
 * then be composed with others and written out as a 4x4 matrix. The functions work in arrays owned
 * by the caller, and one composition counter is shared by all quaternions.
 */
#include "gui/Trackball.h"

#include <cmath>

namespace Kestrix {

int gQuaternionAddCount = 0;

namespace {
// Size of the ball, in the -1..1 window coordinates.
constexpr float kTrackballSize = 0.8f;
constexpr float kInvSqrt2 = 0.70710678118654752f;
constexpr int kRenormaliseEvery = 98;
} // namespace

void VectorZero(float v[3]) { v[0] = v[1] = v[2] = 0.0f; }

void VectorSet(float v[3], float x, float y, float z)
{
    v[0] = x;
    v[1] = y;
    v[2] = z;
}

void VectorCopy(const float from[3], float to[3])
{
    for (int i = 0; i < 3; ++i) to[i] = from[i];
}

void VectorSubtract(const float a[3], const float b[3], float out[3])
{
    for (int i = 0; i < 3; ++i) out[i] = a[i] - b[i];
}

void VectorAdd(const float a[3], const float b[3], float out[3])
{
    for (int i = 0; i < 3; ++i) out[i] = a[i] + b[i];
}

void VectorCross(const float a[3], const float b[3], float out[3])
{
    // The result is gathered in t because out may be a or b, whose components are still being
    // read.
    float t[3];
    t[0] = a[1] * b[2] - a[2] * b[1];
    t[1] = a[2] * b[0] - a[0] * b[2];
    t[2] = a[0] * b[1] - a[1] * b[0];
    VectorCopy(t, out);
}

float VectorLength(const float v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

void VectorScale(float v[3], float factor)
{
    for (int i = 0; i < 3; ++i) v[i] *= factor;
}

void VectorNormalize(float v[3])
{
    const float length = VectorLength(v);
    if (length > 0.0f) VectorScale(v, 1.0f / length);
}

float VectorDot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

float ProjectToSphere(float radius, float x, float y)
{
    const float d = std::sqrt(x * x + y * y);
    if (d < radius * kInvSqrt2) return std::sqrt(radius * radius - d * d);
    // Both branches give the height t at d = t, so the surface has no step: radius 0.8 gives about
    // 0.566 on either side.
    const float t = radius * kInvSqrt2;
    return t * t / d;
}

void TrackballRotation(float q[4], float p1x, float p1y, float p2x, float p2y)
{
    if (p1x == p2x && p1y == p2y) {
        q[0] = q[1] = q[2] = 0.0f;
        q[3] = 1.0f;
        return;
    }
    float p1[3], p2[3], axis[3], d[3];
    VectorSet(p1, p1x, p1y, ProjectToSphere(kTrackballSize, p1x, p1y));
    VectorSet(p2, p2x, p2y, ProjectToSphere(kTrackballSize, p2x, p2y));
    VectorCross(p2, p1, axis);
    VectorSubtract(p1, p2, d);
    // Divided by twice the ball size.
    float t = VectorLength(d) * 0.625f;
    // A chord c on a ball of radius r spans the angle 2 asin(c / 2r). Points on the outer sheet
    // can lie further apart than the diameter: (-1, 0) to (1, 0) is 2 long, giving 1.25, which
    // asin would turn into NaN without the cap.
    if (t > 1.0f) t = 1.0f;
    if (t < -1.0f) t = -1.0f;
    AxisToQuaternion(axis, 2.0f * std::asin(t), q);
}

void AxisToQuaternion(float axis[3], float angle, float q[4])
{
    // Works in place, so the caller's axis comes back normalised.
    VectorNormalize(axis);
    const float s = std::sin(angle / 2.0f);
    q[0] = axis[0] * s;
    q[1] = axis[1] * s;
    q[2] = axis[2] * s;
    q[3] = std::cos(angle / 2.0f);
}

void AddQuaternions(const float q1[4], const float q2[4], float out[4])
{
    float t1[3], t2[3], t3[3], sum[3];
    VectorCopy(q1, t1);
    VectorScale(t1, q2[3]);
    VectorCopy(q2, t2);
    VectorScale(t2, q1[3]);
    VectorCross(q2, q1, t3);
    VectorAdd(t1, t2, sum);
    VectorAdd(t3, sum, sum);
    const float w = q1[3] * q2[3] - VectorDot(q1, q2);
    // Written only once sum and w are complete, which is what lets out share storage with an
    // input.
    out[0] = sum[0];
    out[1] = sum[1];
    out[2] = sum[2];
    out[3] = w;
    if (++gQuaternionAddCount > kRenormaliseEvery - 1) {
        // The count runs over compositions of all quaternions, so the one renormalised is
        // whichever the 98th call writes.
        gQuaternionAddCount = 0;
        NormalizeQuaternion(out);
    }
}

void NormalizeQuaternion(float q[4])
{
    const float m = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    // Written as a negation so that a NaN sum returns here too, not just a zero one.
    if (!(m > 0.0f)) return;
    for (int i = 0; i < 4; ++i) q[i] /= m;
}

void QuaternionToMatrix(float m[16], const float q[4])
{
    // The formulas hold for a unit quaternion; (0, 0, 0, 1) gives the identity matrix.
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    m[0] = 1.0f - 2.0f * (y * y + z * z);
    m[1] = 2.0f * (x * y - z * w);
    m[2] = 2.0f * (z * x + y * w);
    m[3] = 0.0f;
    m[4] = 2.0f * (x * y + z * w);
    m[5] = 1.0f - 2.0f * (z * z + x * x);
    m[6] = 2.0f * (y * z - x * w);
    m[7] = 0.0f;
    m[8] = 2.0f * (z * x - y * w);
    m[9] = 2.0f * (y * z + x * w);
    m[10] = 1.0f - 2.0f * (y * y + x * x);
    m[11] = 0.0f;
    m[12] = m[13] = m[14] = 0.0f;
    m[15] = 1.0f;
}

} // namespace Kestrix
