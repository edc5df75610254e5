// Trials per second of the single-crystal solution run: four atoms in
// P 21/c against 273 unique reflections, cost "Best R()" (tabulated sin/cos
// during the run, as in every optimisation).
#include <benchmark/benchmark.h>

#include <iostream>
#include <sstream>

#include "optimisation/AnnealingSchedule.h"
#include "optimisation/MonteCarloObj.h"
#include "tests/diffraction/SingleCrystalSolveProblem.h"

using namespace SingleCrystalTest;

namespace {

void RunSolution(benchmark::State& state, bool annealing)
{
    // The runs print their ladders and reports: keep them out of the table.
    std::ostringstream sink;
    std::streambuf* const cout = std::cout.rdbuf(sink.rdbuf());
    auto problem = MakeSolveProblem();
    HeldRandomSeed held(1);
    MonteCarloObj optimiser("single-crystal solution");
    optimiser.AddRefinedObject(*problem->crystal);
    optimiser.AddRefinedObject(*problem->data);
    optimiser.AddCostFunction(*problem->data, 0, 1.0f);
    if (annealing) {
        optimiser.SetupSimulatedAnnealing(ANNEALING_EXPONENTIAL, 0.1f, 0.001f, ANNEALING_SMART, 8.0f, 0.125f);
    }
    const long trialsPerRun = state.range(0);
    long total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        problem->crystal->RandomizeConfiguration();
        sink.str("");
        state.ResumeTiming();
        // No goal: every run spends its whole budget.
        TrialCounter trials{trialsPerRun};
        optimiser.Optimize(trials, true, -1.0f);
        total += optimiser.GetTrialCount();
    }
    std::cout.rdbuf(cout);
    state.SetItemsProcessed(total);
    state.counters["trials/s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
    state.counters["reflections"] = problem->data->GetReflectionCount();
}

void BM_SolveParallelTempering(benchmark::State& state)
{
    RunSolution(state, false);
}

void BM_SolveSimulatedAnnealing(benchmark::State& state)
{
    RunSolution(state, true);
}

} // namespace

BENCHMARK(BM_SolveParallelTempering)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SolveSimulatedAnnealing)->Arg(30000)->Unit(benchmark::kMillisecond);
