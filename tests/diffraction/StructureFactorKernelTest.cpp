// The phase kernels and the positions they are given.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "diffraction/StructureFactorKernel.h"

using namespace Kestrix;

TEST(StructureFactorKernel, CoordinatesAreReducedIntoTheCellWithoutIntegers)
{
    struct Case {
        double x, reduced;
    };
    // Floats beyond 2^24 are whole numbers: whole cells.
    const Case cases[] = {{3e9, 0},    {1e30, 0},        {-1e30, 0},       {-7.25, 0.75},
                          {0.5, 0.5},  {1.0, 0},         {-1.0, 0},        {2.0000001f, 2.0000001f - 2.0},
                          {-1e-12, 0}, {0.99999994f, 0.99999994f}};
    for (const Case& c : cases) {
        const float r = ReduceToCell(c.x);
        EXPECT_GE(r, 0.0f) << c.x;
        EXPECT_LT(r, 1.0f) << c.x;
        EXPECT_FLOAT_EQ(r, static_cast<float>(c.reduced)) << c.x;
    }
    EXPECT_TRUE(std::isnan(ReduceToCell(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_TRUE(std::isnan(ReduceToCell(std::numeric_limits<double>::infinity())));
}

TEST(StructureFactorKernel, ApproximatePositionsAreTheNearestTenThousandths)
{
    struct Case {
        double x, resolved;
    };
    // 0.11f lies just below 0.11; -0.00001 rounds up to the cell edge, 0.
    const Case cases[] = {{0.11f, 0.11},         {0.12346, 0.1235}, {0.12344, 0.1234}, {-0.5, 0.5},
                          {-0.00001, 0},         {-0.00006, 0.9999}, {7.99999, 0},     {3e9, 0}};
    for (const Case& c : cases) EXPECT_NEAR(ResolveApproximatePosition(c.x), c.resolved, 1e-7) << c.x;
}

TEST(StructureFactorKernel, LargePhasesKeepTheirPlaceInTheTurn)
{
    // The whole turns are taken off in floating point: phases far beyond the
    // range of an int give the sine and cosine of their (whole) float value.
    const float h[4] = {1, 1, 1, 1}, zero[4] = {0, 0, 0, 0};
    const float x[4] = {3e9f, 1e30f, -7.25f, 0.75f};
    for (int i = 0; i < 4; ++i) {
        float re = 0, im = 0;
        AccumulatePhasesExact(h, zero, zero, 1, x[i], 0, 0, 1.0f, &re, &im);
        const double expected = i < 2 ? 0.0 : 0.75;
        EXPECT_NEAR(re, std::cos(6.283185307179586 * expected), 1e-6) << x[i];
        EXPECT_NEAR(im, std::sin(6.283185307179586 * expected), 1e-6) << x[i];
    }
}
