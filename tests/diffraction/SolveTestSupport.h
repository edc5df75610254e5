// Fixtures of the solution tests: the optimiser's set-up (shared with the
// benchmarks) and how close the atoms it found lie to their true places.
#ifndef KESTRIX_TESTS_DIFFRACTION_SOLVETESTSUPPORT_H
#define KESTRIX_TESTS_DIFFRACTION_SOLVETESTSUPPORT_H

#include <algorithm>
#include <vector>

#include "testsupport/HeldSeed.h"
#include "testsupport/SolveProblem.h"
#include "tests/diffraction/DiffractionTestSupport.h"
#include "tests/support/AtomDeviation.h"

namespace KestrixTest {

// Largest distance (A) between a found atom and its true place, each atom
// taken at the nearest of its symmetric images plus lattice translations,
// with the best of the origin shifts that P 21/c allows (0 or 1/2 along
// each axis), common to all atoms. Site is any record with x, y and z.
template <class Site>
float WorstAtomDeviation(const Crystal& crystal, const std::vector<Site>& truth)
{
    return BestOverHalfShifts([&](const float s[3]) {
        float worst = 0.0f;
        for (int i = 0; i < static_cast<int>(truth.size()); ++i) {
            const float t[3] = {truth[i].x, truth[i].y, truth[i].z};
            worst = std::max(worst, DistanceToCopies(crystal, crystal.GetScatterer(i), t, s));
        }
        return worst;
    });
}

} // namespace KestrixTest

#endif
