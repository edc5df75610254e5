// The vectorised sums of the R factors and scale fits against plain running
// sums in long double, over runs whose lengths leave every possible tail,
// with and without weights and background.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "diffraction/RFactorSums.h"

using namespace Kestrix;

namespace {

struct Points {
    std::vector<float> calc, obs, w, bkg, c0, c1;
};

Points MakePoints(long n)
{
    Points p;
    unsigned state = 77;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / 16777216.0f;
    };
    for (long k = 0; k < n; ++k) {
        p.obs.push_back(1000 * next());
        p.calc.push_back(p.obs.back() * (0.9f + 0.2f * next()));
        p.w.push_back(0.5f + next());
        p.bkg.push_back(10 * next());
        p.c0.push_back(500 * next());
        p.c1.push_back(50 * next());
    }
    return p;
}

void ExpectRelativelyNear(long double expected, double actual, const char* what)
{
    EXPECT_NEAR(static_cast<double>(expected), actual, 1e-12 * std::fabs(static_cast<double>(expected)) + 1e-300)
        << what;
}

} // namespace

TEST(RFactorSums, EqualPlainSumsForEveryTailAndOption)
{
    const Points p = MakePoints(5003);
    const std::pair<long, long> runs[] = {{0, 0}, {3, 4}, {0, 7}, {1, 9}, {2, 10}, {5, 16}, {0, 5003}, {17, 4990}};
    for (const auto& run : runs) {
        SCOPED_TRACE(std::to_string(run.first) + ".." + std::to_string(run.second));
        for (const bool weighted : {false, true}) {
            const float* w = weighted ? p.w.data() : nullptr;
            long double num = 0, den = 0;
            for (long k = run.first; k < run.second; ++k) {
                const long double wk = weighted ? p.w[k] : 1.0L;
                const long double d = static_cast<long double>(p.calc[k]) - p.obs[k];
                num += wk * d * d;
                den += wk * p.obs[k] * p.obs[k];
            }
            // Added to what the caller holds.
            double n = 1.5, dn = 2.5;
            AddRFactorSums(p.calc.data(), p.obs.data(), w, run.first, run.second, n, dn);
            ExpectRelativelyNear(num + 1.5L, n, "R numerator");
            ExpectRelativelyNear(den + 2.5L, dn, "R denominator");

            for (const bool background : {false, true}) {
                for (const bool two : {false, true}) {
                    long double m00 = 0, b0 = 0, m01 = 0, m11 = 0, b1 = 0;
                    for (long k = run.first; k < run.second; ++k) {
                        const long double wk = weighted ? p.w[k] : 1.0L;
                        const long double t =
                            static_cast<long double>(p.obs[k]) - (background ? p.bkg[k] : 0.0f);
                        m00 += wk * p.c0[k] * p.c0[k];
                        b0 += wk * t * p.c0[k];
                        m01 += wk * p.c0[k] * p.c1[k];
                        m11 += wk * p.c1[k] * p.c1[k];
                        b1 += wk * t * p.c1[k];
                    }
                    double sums[5] = {0, 0, -7, -7, -7};
                    AddProfileFitSums(p.c0.data(), two ? p.c1.data() : nullptr, p.obs.data(),
                                      background ? p.bkg.data() : nullptr, w, run.first, run.second, sums);
                    ExpectRelativelyNear(m00, sums[0], "c0 c0");
                    ExpectRelativelyNear(b0, sums[1], "t c0");
                    if (two) {
                        ExpectRelativelyNear(m01 - 7, sums[2], "c0 c1");
                        ExpectRelativelyNear(m11 - 7, sums[3], "c1 c1");
                        ExpectRelativelyNear(b1 - 7, sums[4], "t c1");
                    } else {
                        // One component: the sums of the second are not touched.
                        EXPECT_EQ(-7, sums[2]);
                        EXPECT_EQ(-7, sums[3]);
                        EXPECT_EQ(-7, sums[4]);
                    }
                }
            }
        }
    }
}

// A running single-precision sum stops growing once its terms fall below
// half its last place: after a first obs^2 of 2^24, the obs^2 of 1 that
// follow would all be lost. The sums here keep them.
TEST(RFactorSums, SmallTermsAfterALargeOneAreNotLost)
{
    const long n = 1001;
    std::vector<float> obs(n, 1.0f), calc(n, 1.0f);
    obs[0] = calc[0] = 4096.0f;
    double num = 0, den = 0;
    AddRFactorSums(calc.data(), obs.data(), nullptr, 0, n, num, den);
    EXPECT_EQ(0.0, num);
    EXPECT_EQ(16777216.0 + 1000.0, den);
}
