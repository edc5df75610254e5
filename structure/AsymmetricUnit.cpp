#include "structure/AsymmetricUnit.h"

#include "structure/SpaceGroup.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cmath>
#include <vector>

namespace Kestrix {

namespace {

constexpr int nLimits = 8;
constexpr int nGrid = 13;
constexpr int nMaskWords = nLimits * nLimits * nLimits / 64;

// One bit per candidate box (a, b, c), bit a*64 + b*8 + c.
using BoxMask = std::array<std::uint64_t, nMaskWords>;

// of[ix][iy][iz]: the boxes (a, b, c) with a >= ix, b >= iy and c >= iz.
struct BoxMasks {
    BoxMask of[nLimits][nLimits][nLimits];
    BoxMasks()
    {
        for (int ix = 0; ix < nLimits; ++ix) {
            for (int iy = 0; iy < nLimits; ++iy) {
                for (int iz = 0; iz < nLimits; ++iz) {
                    BoxMask& m = of[ix][iy][iz];
                    m.fill(0);
                    for (int a = ix; a < nLimits; ++a) {
                        for (int b = iy; b < nLimits; ++b) {
                            for (int c = iz; c < nLimits; ++c) {
                                const int bit = a * 64 + b * 8 + c;
                                m[bit / 64] |= std::uint64_t(1) << (bit % 64);
                            }
                        }
                    }
                }
            }
        }
    }
    static bool Has(const BoxMask& m, int a, int b, int c)
    {
        const int bit = a * 64 + b * 8 + c;
        return (m[bit / 64] >> (bit % 64)) & 1;
    }
};

} // namespace

AsymmetricUnit::AsymmetricUnit() : mXMin(0), mXMax(1), mYMin(0), mYMax(1), mZMin(0), mZMax(1) {}

void AsymmetricUnit::SetSpaceGroup(const SpaceGroup& group)
{
    mXMin = mYMin = mZMin = 0;
    mXMax = mYMax = mZMax = 1;
    if (group.GetSgNumber() == 1) {
        return;
    }
    const float limits[nLimits] = {1.f / 8, 1.f / 6, 1.f / 4, 1.f / 3, 1.f / 2, 2.f / 3, 3.f / 4, 1.f};
    // The copies of each grid point are computed once and reduced to the set
    // of candidate boxes that hold one of them: a copy whose coordinates lie
    // below the limits of index ix, iy, iz (and not below the next smaller
    // ones) is in every box (a, b, c) with a >= ix, b >= iy, c >= iz. That
    // set is a 512-bit mask; the boxes that cover the cell are the AND over
    // the grid points of the OR over each point's copies.
    static const BoxMasks masks;
    BoxMask covering;
    covering.fill(~std::uint64_t(0));
    const int nCopies = group.GetSymmetricCount(false, false);
    const int nValues = 3 * nCopies;
    std::vector<float> xyz(nValues);
    std::vector<int> level(nValues);

    // The test of a coordinate c is on the fractional part of c + 10. Copies
    // of a point of the cell stay within a few cells, where an int cast
    // truncates as std::trunc does, and much faster.
    int reach = 0;
    const SgOps& ops = group.GetSgOps();
    for (int m = 0; m < ops.nRTMx; ++m) {
        for (int r = 0; r < 3; ++r) {
            reach = std::max(reach, std::abs(ops.SeitzMx[m].R[3 * r]) + std::abs(ops.SeitzMx[m].R[3 * r + 1]) +
                                        std::abs(ops.SeitzMx[m].R[3 * r + 2]));
        }
    }
    const bool castTruncates = reach < 1000000;

    for (int i = 0; i < nGrid; ++i) {
        for (int j = 0; j < nGrid; ++j) {
            for (int k = 0; k < nGrid; ++k) {
                const float x = static_cast<float>(i) / nGrid + 0.01f;
                const float y = static_cast<float>(j) / nGrid + 0.01f;
                const float z = static_cast<float>(k) / nGrid + 0.01f;
                group.WriteSymmetricPositions(x, y, z, false, false, xyz.data());
                // Index of the smallest limit each reduced coordinate lies strictly below.
                for (int q = 0; q < nValues; ++q) {
                    const float t = xyz[q] + 10.0f;
                    const float v = castTruncates ? t - static_cast<float>(static_cast<int>(t)) : t - std::trunc(t);
                    int l = 0;
                    for (int m = 0; m < nLimits - 1; ++m) {
                        l += v >= limits[m];
                    }
                    level[q] = l;
                }
                BoxMask held{};
                for (int q = 0; q < nValues; q += 3) {
                    const BoxMask& m = masks.of[level[q]][level[q + 1]][level[q + 2]];
                    for (int w = 0; w < nMaskWords; ++w) {
                        held[w] |= m[w];
                    }
                }
                for (int w = 0; w < nMaskWords; ++w) {
                    covering[w] &= held[w];
                }
            }
        }
    }

    float best = 1;
    for (int a = 0; a < nLimits; ++a) {
        for (int b = 0; b < nLimits; ++b) {
            for (int c = 0; c < nLimits; ++c) {
                const float w = limits[c] * limits[b] * limits[a];
                if (w - 0.0001f > best) {
                    break;
                }
                if (BoxMasks::Has(covering, a, b, c)) {
                    mXMax = limits[a];
                    mYMax = limits[b];
                    mZMax = limits[c];
                    best = w;
                    break;
                }
            }
        }
    }
}

} // namespace Kestrix
