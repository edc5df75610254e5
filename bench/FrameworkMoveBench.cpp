// One trial's worth of framework work on a flat list of 200 parameters: the
// random move of every free parameter, and the save and restore of the
// configuration that the optimiser does around each trial.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "framework/Random.h"
#include "framework/RefParType.h"
#include "framework/RefinableObj.h"
#include "framework/RefinablePar.h"

using namespace Kestrix;

namespace {

// Owner holds the values and hands their addresses to its parameters; Setup gathers those
// parameters into a second list, indexes the free ones and creates one parameter set. Each
// benchmark builds its own Setup before its timed loop, so construction is not measured. Items are
// iterations times kParCount, which makes the reported rate one per parameter.
constexpr int kParCount = 200;

class Owner : public RefinableObj {
public:
    // The vector gets its full size before the loop takes &mValues[i]; growing it later could move
    // the elements and leave those addresses dangling.
    Owner() : mValues(kParCount, 0.5f)
    {
        for (int i = 0; i < kParCount; ++i) {
            RefinablePar par("p" + std::to_string(i), &mValues[i], 0, 1, gRootRefParType, 0, true, false, true, false,
                             1, 0);
            par.SetClock(mClock);
            AddPar(par);
        }
    }

private:
    std::vector<float> mValues;
    RefinableObjClock mClock;
};

struct Setup {
    Setup()
    {
        SetRandomSeed(1);
        // The parameters belong to owner, so flat must give up ownership before it takes them on.
        flat.SetOwnsPars(false);
        flat.AddParsOf(owner);
        flat.BuildFreeParIndex();
        id = flat.CreateParamSet("last");
    }
    // Declared before flat and therefore destroyed after it.
    Owner owner;
    RefinableObj flat;
    long id;
};

void BM_RandomMove(benchmark::State& state)
{
    Setup s;
    for (auto _ : state) {
        s.flat.ResetRandomMoveFlag();
        s.flat.ApplyRandomMove(1, gRootRefParType);
    }
    state.SetItemsProcessed(state.iterations() * kParCount);
}
BENCHMARK(BM_RandomMove);

void BM_SaveAndRestore(benchmark::State& state)
{
    Setup s;
    for (auto _ : state) {
        s.flat.SaveParamSet(s.id);
        s.flat.RestoreParamSet(s.id);
    }
    state.SetItemsProcessed(state.iterations() * kParCount);
}
BENCHMARK(BM_SaveAndRestore);

void BM_MoveSaveRestore(benchmark::State& state)
{
    Setup s;
    for (auto _ : state) {
        s.flat.ResetRandomMoveFlag();
        s.flat.ApplyRandomMove(1, gRootRefParType);
        s.flat.SaveParamSet(s.id);
        s.flat.RestoreParamSet(s.id);
    }
    state.SetItemsProcessed(state.iterations() * kParCount);
}
BENCHMARK(BM_MoveSaveRestore);

} // namespace
