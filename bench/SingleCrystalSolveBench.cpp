// Trials per second of the single-crystal solution run: four atoms in
// P 21/c against 273 unique reflections, cost "Best R()" (tabulated sin/cos
// during the run, as in every optimisation).
#include <benchmark/benchmark.h>

#include <iostream>
#include <sstream>

#include "optimisation/MonteCarloObj.h"
#include "testsupport/HeldSeed.h"
#include "testsupport/SolveProblem.h"

using namespace KestrixTest;

namespace {

void RunSolution(benchmark::State& state, bool annealing)
{
    // The runs print their ladders and reports: keep them out of the table.
    std::ostringstream sink;
    std::streambuf* const cout = std::cout.rdbuf(sink.rdbuf());
    auto problem = MakeSolveProblem();
    HeldSeed held(1);
    MonteCarloObj optimiser("single-crystal solution");
    SetUpSolution(optimiser, *problem->crystal, *problem->data, 0, annealing);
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
