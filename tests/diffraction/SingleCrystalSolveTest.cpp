// The main road end to end: a structure is solved from its own intensities
// by the Monte-Carlo optimiser against the single-crystal R factor.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "optimisation/MonteCarloObj.h"
#include "testsupport/SolveProblem.h"
#include "tests/diffraction/SolveTestSupport.h"

using namespace KestrixTest;

namespace {

// A solution counts when R (exact) is below this and every atom lies this
// close (A) to an equivalent of its true place.
constexpr float kSolvedR = 0.02f;
constexpr float kSolvedDeviation = 0.1f;

struct SolveResult {
    float r = 1;
    float deviation = 1e30f;
    long trials = 0;
    float startR = 0;
    bool Solved() const { return r < kSolvedR && deviation < kSolvedDeviation; }
};

std::ostream& operator<<(std::ostream& os, const SolveResult& s)
{
    return os << "R " << s.r << " (from " << s.startR << "), worst atom " << s.deviation << " A, " << s.trials
              << " trials";
}

// The atoms start at random places; the run stops once the (tabulated) R
// falls below 0.015 or the budget is spent.
SolveResult Solve(unsigned long seed, bool annealing, long budget)
{
    CoutCapture quiet;
    auto problem = MakeSolveProblem();
    HeldSeed held(seed);
    MonteCarloObj optimiser("single-crystal solution");
    SetUpSolution(optimiser, *problem->crystal, *problem->data, 0, annealing);
    problem->crystal->RandomizeConfiguration();
    SolveResult result;
    result.startR = problem->data->GetCostFunctionValue(0);
    TrialCounter trials{budget};
    optimiser.Optimize(trials, true, 0.015f);
    result.trials = optimiser.GetTrialCount();
    // After the run the structure factors are exact again.
    result.r = problem->data->GetCostFunctionValue(0);
    result.deviation = WorstAtomDeviation(*problem->crystal, problem->truth);
    return result;
}

// Runs each seed in a child process of its own, all at once: the runs share
// nothing (each child has its own generator and registries) and take the
// time of one.
std::vector<SolveResult> SolveInParallel(const std::vector<unsigned long>& seeds, bool annealing, long budget)
{
    std::vector<pid_t> children;
    std::vector<int> pipes;
    for (unsigned long seed : seeds) {
        int fd[2];
        if (pipe(fd) != 0) throw std::runtime_error("pipe failed");
        std::cout.flush();
        const pid_t pid = fork();
        if (pid < 0) throw std::runtime_error("fork failed");
        if (pid == 0) {
            close(fd[0]);
            SolveResult result;
            try {
                result = Solve(seed, annealing, budget);
            } catch (...) {
                result.trials = -1;
            }
            const ssize_t written = write(fd[1], &result, sizeof result);
            _exit(written == static_cast<ssize_t>(sizeof result) ? 0 : 1);
        }
        close(fd[1]);
        children.push_back(pid);
        pipes.push_back(fd[0]);
    }
    std::vector<SolveResult> results(seeds.size());
    for (size_t i = 0; i < seeds.size(); ++i) {
        SolveResult result;
        size_t got = 0;
        while (got < sizeof result) {
            const ssize_t n = read(pipes[i], reinterpret_cast<char*>(&result) + got, sizeof result - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        if (got != sizeof result) {
            result = SolveResult{};
            result.trials = -2;
        }
        close(pipes[i]);
        int status = 0;
        waitpid(children[i], &status, 0);
        results[i] = result;
    }
    return results;
}

} // namespace

TEST(SingleCrystalSolve, ParallelTemperingWithItsDefaultSchedulesSolvesARandomStart)
{
    const long budget = 2000000;
    const SolveResult result = Solve(1, false, budget);
    std::cout << "Parallel tempering: " << result << std::endl;
    EXPECT_GT(result.startR, 0.5f);
    EXPECT_LT(result.r, kSolvedR);
    EXPECT_LT(result.deviation, kSolvedDeviation);
    EXPECT_LE(result.trials, budget);
}

TEST(SingleCrystalSolve, SimulatedAnnealingWithExponentialTemperaturesSolvesMostSeeds)
{
    const std::vector<unsigned long> seeds = {1, 2, 3, 4, 5, 6};
    const std::vector<SolveResult> results = SolveInParallel(seeds, true, 1000000);
    int solved = 0;
    for (size_t i = 0; i < seeds.size(); ++i) {
        std::cout << "Simulated annealing, seed " << seeds[i] << ": " << results[i] << std::endl;
        EXPECT_GE(results[i].trials, 0) << "seed " << seeds[i] << " failed to run";
        if (results[i].Solved()) ++solved;
    }
    EXPECT_GE(solved, 4);
}
