// The phase kernels against the functions they stand for.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "diffraction/StructureFactorKernel.h"

using namespace Kestrix;

TEST(StructureFactorKernel, TabulatedPhasesReproduceEveryTableEntry)
{
    // Index i = h * 1 for h = 0..9999, plus an odd length that leaves a tail
    // after the vector loop.
    InitSinCosTables();
    const float* cosTable = GetCosTable();
    const float* sinTable = GetSinTable();
    ASSERT_NE(cosTable, nullptr);
    const int n = kSinCosTableSize;
    std::vector<int> h(n), zero(n, 0);
    for (int i = 0; i < n; ++i) h[i] = i;
    std::vector<float> re(n, 0.5f), im(n, -0.25f);
    AccumulatePhasesTabulated(h.data(), zero.data(), zero.data(), n, 1, 0, 0, 2.0f, re.data(), im.data());
    for (int i = 0; i < n; ++i) {
        ASSERT_NEAR(re[i], 0.5f + 2.0f * cosTable[i], 1e-6f) << i;
        ASSERT_NEAR(im[i], -0.25f + 2.0f * sinTable[i], 1e-6f) << i;
    }

    // Index (h*X + k*Y + l*Z) mod 10000 with all three terms, cosines only.
    const int m = 37;
    std::vector<int> hr(m), kr(m), lr(m);
    std::vector<float> re2(m, 0.0f);
    for (int j = 0; j < m; ++j) {
        hr[j] = (j * 7919) % n;
        kr[j] = (j * 104729) % n;
        lr[j] = (j * 31) % n;
    }
    AccumulatePhasesTabulated(hr.data(), kr.data(), lr.data(), m, 1234, 9876, 5, 1.0f, re2.data(), nullptr);
    for (int j = 0; j < m; ++j) {
        const long index = (static_cast<long>(hr[j]) * 1234 + static_cast<long>(kr[j]) * 9876 + lr[j] * 5L) % n;
        EXPECT_NEAR(re2[j], cosTable[index], 1e-6f) << j;
    }
}

// The per-axis series of the factorised sums gives, bit for bit, what the
// general path's kernel adds for the same index, for negative first indices
// and for lengths that leave a tail after the vector loop.
TEST(StructureFactorKernel, TableSeriesEqualsWhatTheTabulatedKernelAdds)
{
    struct Case {
        int X, first, count;
    };
    const Case cases[] = {{0, -5, 11}, {1, 0, 33}, {1234, -40, 81}, {9999, -250, 501}, {5000, 7, 3}};
    for (const Case& c : cases) {
        std::vector<float> s(c.count), co(c.count);
        SinCosTableSeries(c.X, c.first, c.count, s.data(), co.data());
        std::vector<int> h(c.count), zero(c.count, 0);
        for (int m = 0; m < c.count; ++m) h[m] = ReduceModTableSize(c.first + m);
        std::vector<float> re(c.count, 0.0f), im(c.count, 0.0f);
        AccumulatePhasesTabulated(h.data(), zero.data(), zero.data(), c.count, c.X, 0, 0, 1.0f, re.data(), im.data());
        for (int m = 0; m < c.count; ++m) {
            ASSERT_EQ(co[m], re[m]) << c.X << " " << c.first << " " << m;
            ASSERT_EQ(s[m], im[m]) << c.X << " " << c.first << " " << m;
        }
    }
}
