#include "gui/Trackball.h"

#include <cmath>

#include <gtest/gtest.h>

namespace Kestrix {
namespace {

// Column-major product a.b, as glMultMatrixf composes them.
void MultiplyGL(const float a[16], const float b[16], float out[16])
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a[k * 4 + r] * b[c * 4 + k];
            out[c * 4 + r] = s;
        }
}

TEST(Trackball, ProjectToSphereUsesTheBallInsideAndTheSheetOutside)
{
    // 0.6 is beyond 0.8/sqrt(2) = 0.5657: hyperbolic sheet t^2/d.
    EXPECT_NEAR(ProjectToSphere(0.8f, 0.6f, 0.0f), 0.5333333f, 1e-6f);
    EXPECT_NEAR(ProjectToSphere(0.8f, 0.3f, 0.4f), 0.6244998f, 1e-6f);
    // Both sides meet at radius / sqrt(2).
    const float edge = 0.8f * 0.70710678f;
    EXPECT_NEAR(ProjectToSphere(0.8f, edge - 1e-4f, 0), ProjectToSphere(0.8f, edge + 1e-4f, 0), 1e-3f);
}

TEST(Trackball, KeyStepsTurnAboutTheScreenAxes)
{
    struct Case {
        float p2x, p2y;
        float expected[4];
    };
    const Case cases[] = {
        {0, -0.05f, {-0.031265f, 0, 0, 0.999511f}}, // key 2 / C
        {0, 0.05f, {0.031265f, 0, 0, 0.999511f}},   // key 8 / R
        {-0.05f, 0, {0, 0.031265f, 0, 0.999511f}},  // key 4 / D
        {0.05f, 0, {0, -0.031265f, 0, 0.999511f}},  // key 6 / F
    };
    for (const Case& c : cases) {
        float q[4];
        TrackballRotation(q, 0, 0, c.p2x, c.p2y);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(q[i], c.expected[i], 2e-6f) << c.p2x << "," << c.p2y << " [" << i << "]";
    }
}

TEST(Trackball, DragToTheSamePointIsTheIdentity)
{
    float q[4] = {9, 9, 9, 9};
    TrackballRotation(q, 0.3f, -0.2f, 0.3f, -0.2f);
    EXPECT_EQ(q[0], 0.0f);
    EXPECT_EQ(q[1], 0.0f);
    EXPECT_EQ(q[2], 0.0f);
    EXPECT_EQ(q[3], 1.0f);
}

TEST(Trackball, LongDragsStayFinite)
{
    // Far outside the window the angle's sine is clamped to 1.
    float q[4];
    TrackballRotation(q, -50, 40, 60, -70);
    for (float v : q) EXPECT_TRUE(std::isfinite(v));
}

TEST(Trackball, ComposedQuaternionGivesTheProductOfTheMatrices)
{
    float axis1[3] = {1, 2, 3}, axis2[3] = {-2, 0.5f, 1};
    float q1[4], q2[4], sum[4];
    AxisToQuaternion(axis1, 0.7f, q1);
    AxisToQuaternion(axis2, -1.3f, q2);
    gQuaternionAddCount = 0;
    AddQuaternions(q1, q2, sum);

    float m1[16], m2[16], m[16], product[16];
    QuaternionToMatrix(m1, q1);
    QuaternionToMatrix(m2, q2);
    QuaternionToMatrix(m, sum);
    MultiplyGL(m1, m2, product);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], product[i], 1e-5f) << i;

    // The output may be the second input, as the view composes onto its rotation.
    AddQuaternions(q1, q2, q2);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(q2[i], sum[i]);
}

TEST(Trackball, EveryNinetyEighthCompositionRenormalises)
{
    const float identity[4] = {0, 0, 0, 1};
    const float doubled[4] = {0, 0, 0, 2};
    float out[4];

    gQuaternionAddCount = 0;
    AddQuaternions(identity, doubled, out);
    EXPECT_EQ(out[3], 2.0f);
    EXPECT_EQ(gQuaternionAddCount, 1);

    gQuaternionAddCount = 96;
    AddQuaternions(identity, doubled, out);
    EXPECT_EQ(out[3], 2.0f);
    EXPECT_EQ(gQuaternionAddCount, 97);

    // The 98th: divided by the sum of squares (4), not by its root.
    AddQuaternions(identity, doubled, out);
    EXPECT_EQ(out[3], 0.5f);
    EXPECT_EQ(gQuaternionAddCount, 0);
}

TEST(Trackball, IdentityQuaternionGivesTheIdentityMatrix)
{
    const float q[4] = {0, 0, 0, 1};
    float m[16];
    QuaternionToMatrix(m, q);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
}

TEST(Trackball, VectorHelpers)
{
    float a[3], b[3], c[3];
    VectorSet(a, 1, 0, 0);
    VectorSet(b, 0, 1, 0);
    VectorCross(a, b, c);
    EXPECT_EQ(c[2], 1.0f);
    VectorSubtract(a, b, c);
    EXPECT_EQ(c[1], -1.0f);
    EXPECT_EQ(VectorDot(a, b), 0.0f);
    VectorSet(c, 3, 4, 0);
    EXPECT_EQ(VectorLength(c), 5.0f);
    VectorNormalize(c);
    EXPECT_FLOAT_EQ(c[0], 0.6f);
    VectorZero(c);
    VectorNormalize(c); // a zero vector stays zero rather than NaN
    EXPECT_EQ(c[0], 0.0f);
}

} // namespace
} // namespace Kestrix
