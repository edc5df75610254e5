#ifndef KESTRIX_GUI_TRACKBALL_H
#define KESTRIX_GUI_TRACKBALL_H

namespace Kestrix {

// The virtual trackball of the 3-D crystal view: 3-vectors of floats and
// rotation quaternions of 4 floats (x, y, z, w), vector part first.

// Quaternion compositions since the last renormalisation (main thread).
extern int gQuaternionAddCount;

void VectorZero(float v[3]);
void VectorSet(float v[3], float x, float y, float z);
void VectorCopy(const float from[3], float to[3]);
// out = a - b.
void VectorSubtract(const float a[3], const float b[3], float out[3]);
void VectorAdd(const float a[3], const float b[3], float out[3]);
// out = a x b (out may be a or b).
void VectorCross(const float a[3], const float b[3], float out[3]);
float VectorLength(const float v[3]);
void VectorScale(float v[3], float factor);
// To length 1; a zero vector stays zero.
void VectorNormalize(float v[3]);
float VectorDot(const float a[3], const float b[3]);

// Height of the point (x, y) on a ball of the given radius that turns into
// a hyperbolic sheet beyond radius / sqrt(2), so that points far from the
// centre still turn the picture smoothly.
float ProjectToSphere(float radius, float x, float y);
// The rotation that drags the ball from p1 to p2 (window coordinates
// scaled to -1..1); the identity when the points coincide.
void TrackballRotation(float q[4], float p1x, float p1y, float p2x, float p2y);
// Rotation by angle (radians) about axis (normalised here).
void AxisToQuaternion(float axis[3], float angle, float q[4]);
// out = the rotation q1 applied after q2 (out may be q1 or q2); every 98th
// composition renormalises out, to keep rounding from shrinking it.
void AddQuaternions(const float q1[4], const float q2[4], float out[4]);
// Divides by the sum of squares: pulls a nearly unit quaternion back to 1.
void NormalizeQuaternion(float q[4]);
// Column order of glMultMatrixf.
void QuaternionToMatrix(float m[16], const float q[4]);

} // namespace Kestrix

#endif
