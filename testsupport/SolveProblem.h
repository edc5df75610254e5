// Problems to solve that the tests and the benchmarks share: a structure,
// data holding its own intensities, and the optimiser's set-up.
#ifndef KESTRIX_TESTSUPPORT_SOLVEPROBLEM_H
#define KESTRIX_TESTSUPPORT_SOLVEPROBLEM_H

#include <memory>
#include <string>
#include <vector>

#include "diffraction/DiffractionDataSingleCrystal.h"
#include "optimisation/MonteCarloObj.h"
#include "structure/Crystal.h"

namespace KestrixTest {

using namespace Kestrix;

// An atom's true place (fractional coordinates).
struct SolveSite {
    std::string label;
    std::string element;
    float x, y, z;
};

struct SolveProblem {
    std::vector<SolveSite> truth;
    std::unique_ptr<Crystal> crystal;
    std::unique_ptr<DiffractionDataSingleCrystal> data;
};

// The calculated intensities of data's reflections become its observed
// ones, with sigma = sqrt(I) + sigmaOffset.
void ObserveOwnIntensities(DiffractionDataSingleCrystal& data, float sigmaOffset = 0.0f);

// Four atoms of distinct elements in P 21/c (Biso 1), against their own
// intensities of the unique reflections up to sin(theta)/lambda 0.45, for
// X-rays of 1 A; the atoms then still stand at their true places.
std::unique_ptr<SolveProblem> MakeSolveProblem();

// The crystal refined against cost function `costFunction` of data. By
// default the optimiser runs parallel tempering on its default schedules;
// with annealing, simulated annealing with exponential temperatures and
// smart amplitudes.
void SetUpSolution(MonteCarloObj& optimiser, Crystal& crystal, RefinableObj& data, int costFunction,
                   bool annealing);

} // namespace KestrixTest

#endif
