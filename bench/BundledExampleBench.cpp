// The batch solution of the bundled example (PbSO4, P n m a, single-crystal
// neutron data) with a fixed seed: every optimiser of the working set runs on
// one shared budget of 1000000 trials until the cost falls to 0.02, as
// "kestrix -nogui -i examples/pbso4-single-crystal.xml -finalcost 0.02" does.
// The batch run itself seeds from the clock; here the seed is held, so that
// two builds can be compared on the same random sequence. One run per
// process (the run changes the loaded structure): run it from the source
// folder, or name the file in KESTRIX_EXAMPLE; KESTRIX_SEED sets the seed.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "framework/Random.h"
#include "optimisation/OptimizationObj.h"
#include "persistence/WorkingSetXML.h"

using namespace Kestrix;

namespace {

void BM_SolveBundledExample(benchmark::State& state)
{
    const char* file = std::getenv("KESTRIX_EXAMPLE");
    const char* seed = std::getenv("KESTRIX_SEED");
    std::ostringstream sink;
    std::streambuf* const out = std::cout.rdbuf(sink.rdbuf());
    HoldRandomSeed(true);
    SetRandomSeed(seed != nullptr ? std::strtoul(seed, nullptr, 10) : 1);
    LoadAllObjectsXML(file != nullptr ? file : "examples/pbso4-single-crystal.xml");
    const long budget = 1000000;
    TrialCounter trials{budget};
    float cost = -1;
    for (auto _ : state) {
        for (long i = 0; i < gOptimizationObjRegistry.GetCount(); ++i) {
            OptimizationObj& opt = gOptimizationObjRegistry.GetByIndex(i);
            opt.Optimize(trials, true, 0.02f);
            cost = opt.GetBestCost();
        }
    }
    std::cout.rdbuf(out);
    HoldRandomSeed(false);
    state.counters["trials"] = static_cast<double>(budget - trials.load());
    state.counters["best_cost"] = cost;
}

} // namespace

BENCHMARK(BM_SolveBundledExample)->Iterations(1)->Unit(benchmark::kSecond);
