// Fixtures of the solution tests and benchmarks: the optimiser's set-up and
// how close the atoms it found lie to their true places.
#ifndef KESTRIX_TESTS_DIFFRACTION_SOLVETESTSUPPORT_H
#define KESTRIX_TESTS_DIFFRACTION_SOLVETESTSUPPORT_H

#include <algorithm>
#include <vector>

#include "optimisation/AnnealingSchedule.h"
#include "optimisation/MonteCarloObj.h"
#include "tests/diffraction/DiffractionTestSupport.h"
#include "tests/support/AtomDeviation.h"
#include "tests/support/HeldSeed.h"

namespace KestrixTest {

// The crystal refined against cost function `costFunction` of data. By
// default the optimiser runs parallel tempering on its default schedules;
// with annealing, simulated annealing with exponential temperatures and
// smart amplitudes.
inline void SetUpSolution(MonteCarloObj& optimiser, Crystal& crystal, RefinableObj& data, int costFunction,
                          bool annealing)
{
    optimiser.AddRefinedObject(crystal);
    optimiser.AddRefinedObject(data);
    optimiser.AddCostFunction(data, costFunction, 1.0f);
    if (annealing) {
        optimiser.SetupSimulatedAnnealing(ANNEALING_EXPONENTIAL, 0.1f, 0.001f, ANNEALING_SMART, 8.0f, 0.125f);
    }
}

// Largest distance (A) between a found atom and its true place, each atom
// taken at the nearest of its symmetric images plus lattice translations,
// with the best of the origin shifts that P 21/c allows (0 or 1/2 along
// each axis), common to all atoms.
inline float WorstAtomDeviation(const Crystal& crystal, const std::vector<AtomEntry>& truth)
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
