// The powder road end to end: a structure is solved from its own powder
// pattern by the Monte-Carlo optimiser against the pattern's R factors.
#include <gtest/gtest.h>

#include <iostream>

#include "optimisation/MonteCarloObj.h"
#include "tests/diffraction/PowderSolveProblem.h"

using namespace KestrixTest;

namespace {

// A solution counts when Rw (exact profiles) is below this and every atom
// lies this close (A) to an equivalent of its true place. Rw weighs the weak
// tails by 1/obs: atoms 0.03 A off still give 0.035.
constexpr float kSolvedRw = 0.08f;
constexpr float kSolvedDeviation = 0.1f;

struct SolveResult {
    float startRw = 0;
    float rw = 1;
    float integratedR = 1;
    float deviation = 1e30f;
    long trials = 0;
};

std::ostream& operator<<(std::ostream& os, const SolveResult& s)
{
    return os << "Rw " << s.rw << " (from " << s.startRw << "), integrated R " << s.integratedR << ", worst atom "
              << s.deviation << " A, " << s.trials << " trials";
}

// The atoms start at random places; the run stops once the cost falls below
// 0.03 or the budget is spent. During the run the profiles are cut at half
// their width and the structure factors tabulated, so the cost of the true
// structure is not 0 then (R 0.022, integrated R 0.020).
SolveResult Solve(unsigned long seed, bool annealing, long budget, int costFunction)
{
    auto problem = MakePowderSolveProblem();
    Crystal& crystal = *problem->setup->crystal;
    PowderPattern& pattern = *problem->setup->pattern;
    CoutCapture quiet;
    HeldSeed held(seed);
    MonteCarloObj optimiser("powder solution");
    SetUpSolution(optimiser, crystal, pattern, costFunction, annealing);
    crystal.RandomizeConfiguration();
    SolveResult result;
    result.startRw = pattern.GetCostFunctionValue(1);
    TrialCounter trials{budget};
    optimiser.Optimize(trials, true, 0.03f);
    result.trials = optimiser.GetTrialCount();
    result.rw = pattern.GetCostFunctionValue(1);
    result.integratedR = pattern.GetCostFunctionValue(2);
    result.deviation = WorstAtomDeviation(crystal, problem->truth);
    return result;
}

} // namespace

TEST(PowderSolve, TheProblemsOwnStructureFitsItsPatternExactly)
{
    auto problem = MakePowderSolveProblem();
    PowderPattern& pattern = *problem->setup->pattern;
    CoutCapture quiet;
    for (int id = 0; id < 4; ++id) EXPECT_LT(pattern.GetCostFunctionValue(id), 1e-4f) << id;
    EXPECT_NEAR(pattern.GetScaleFactor(0), 1000, 0.1f);
    EXPECT_GT(problem->setup->phase->GetReflectionCount(), 40);
}

TEST(PowderSolve, ParallelTemperingSolvesARandomStartAgainstR)
{
    const long budget = 200000;
    const SolveResult result = Solve(3, false, budget, 0);
    std::cout << "Parallel tempering: " << result << std::endl;
    EXPECT_GT(result.startRw, 0.3f);
    EXPECT_LT(result.rw, kSolvedRw);
    EXPECT_LT(result.integratedR, 0.05f);
    EXPECT_LT(result.deviation, kSolvedDeviation);
    EXPECT_LT(result.trials, budget);
}

TEST(PowderSolve, SimulatedAnnealingSolvesARandomStartAgainstIntegratedR)
{
    const long budget = 200000;
    const SolveResult result = Solve(5, true, budget, 2);
    std::cout << "Simulated annealing: " << result << std::endl;
    EXPECT_LT(result.rw, kSolvedRw);
    EXPECT_LT(result.trials, budget);
    EXPECT_LT(result.deviation, kSolvedDeviation);
}
