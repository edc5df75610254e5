// How far found atoms lie from the places they should have: distances to
// the nearest symmetric copy, for the best of the origins a group allows.
#ifndef KESTRIX_TESTS_SUPPORT_ATOMDEVIATION_H
#define KESTRIX_TESTS_SUPPORT_ATOMDEVIATION_H

#include <algorithm>
#include <cmath>

#include "framework/QuorMatrix.h"
#include "structure/Crystal.h"
#include "structure/Scatterer.h"

namespace KestrixTest {

// Distance (A) from fractional point p to the nearest copy of atom (its
// symmetric images plus lattice translations), origin shifted by s.
inline float DistanceToCopies(const Kestrix::Crystal& crystal, const Kestrix::Scatterer& atom, const float p[3],
                              const float s[3])
{
    const Kestrix::QuorMatrix<float> copies =
        crystal.GetSpaceGroup().GetSymmetricPositions(atom.GetX(), atom.GetY(), atom.GetZ());
    float nearest = 1e30f;
    for (long r = 0; r < copies.rows(); ++r) {
        float d[3];
        for (int c = 0; c < 3; ++c) {
            d[c] = copies(r, c) + s[c] - p[c];
            d[c] -= std::round(d[c]);
        }
        crystal.FractionalToOrthonormal(d[0], d[1], d[2]);
        nearest = std::min(nearest, std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
    }
    return nearest;
}

// The smallest worst(s) over the eight origin shifts s of 0 or 1/2 along
// each axis, common to all atoms (those of P 21/c, P n m a and the like).
template <class Worst>
float BestOverHalfShifts(Worst worst)
{
    float best = 1e30f;
    for (int shift = 0; shift < 8; ++shift) {
        const float s[3] = {0.5f * (shift & 1), 0.5f * ((shift >> 1) & 1), 0.5f * ((shift >> 2) & 1)};
        best = std::min(best, worst(s));
    }
    return best;
}

} // namespace KestrixTest

#endif
