// The optimiser's own cost per trial (move, cost sum, Metropolis test, save or
// restore of the configuration, schedules), with a cost function that costs
// next to nothing.
#include <benchmark/benchmark.h>

#include <iostream>
#include <string>
#include <vector>

#include "framework/Random.h"
#include "framework/RefParType.h"
#include "framework/RefinableObj.h"
#include "framework/RefinablePar.h"
#include "optimisation/MonteCarloObj.h"

using namespace Kestrix;

namespace {

constexpr int kParameters = 100;

class TrivialCostObject : public RefinableObj {
public:
    TrivialCostObject() : mValues(kParameters, 0.5f)
    {
        for (int i = 0; i < kParameters; ++i) {
            RefinablePar par("p" + std::to_string(i), &mValues[i], 0, 1, gRootRefParType, 0, true, false, true, false,
                             1, 1);
            par.SetClock(mClock);
            AddPar(par);
        }
    }
    int GetCostFunctionCount() const override { return 1; }
    const std::string& GetCostFunctionName(int) const override
    {
        static const std::string name("Trivial");
        return name;
    }
    const std::string& GetCostFunctionDescription(int id) const override { return GetCostFunctionName(id); }
    float GetCostFunctionValue(int) override { return mValues[0] + mValues[kParameters - 1]; }

private:
    std::vector<float> mValues;
    RefinableObjClock mClock;
};

void RunTrials(benchmark::State& state, int algorithm)
{
    const long trials = state.range(0);
    TrivialCostObject object;
    MonteCarloObj opt("Bench");
    SetRandomSeed(42);
    opt.GetAlgorithmOption().SetChoice(algorithm);
    opt.AddRefinedObject(object);
    opt.AddCostFunction(object, 0, 1.0f);
    // The ladders and the parameter listing of parallel tempering are
    // written even in a quiet run.
    std::streambuf* out = std::cout.rdbuf(nullptr);
    for (auto _ : state) {
        TrialCounter counter{trials};
        opt.Optimize(counter, true, -1.0f);
    }
    std::cout.rdbuf(out);
    const double allTrials = static_cast<double>(state.iterations()) * static_cast<double>(trials);
    state.SetItemsProcessed(static_cast<long>(allTrials));
    // Seconds per trial, and per trial and parameter (shown with SI prefixes).
    state.counters["per_trial"] = benchmark::Counter(allTrials, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["per_trial_per_par"] =
        benchmark::Counter(allTrials * kParameters, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SimulatedAnnealingTrial(benchmark::State& state)
{
    RunTrials(state, ALGORITHM_SIMULATED_ANNEALING);
}

void BM_ParallelTemperingTrial(benchmark::State& state)
{
    RunTrials(state, ALGORITHM_PARALLEL_TEMPERING);
}

} // namespace

BENCHMARK(BM_SimulatedAnnealingTrial)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParallelTemperingTrial)->Arg(30000)->Unit(benchmark::kMillisecond);
