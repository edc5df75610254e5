// Cost of a Z-matrix fragment in a run: placing its rows and listing its
// components after one parameter moved, and one torsion move with the
// conformation minimiser that puts the rest of the molecule back.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/Random.h"
#include "framework/RefinablePar.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPowerAtom.h"
#include "structure/ZMoveMinimizer.h"
#include "structure/ZScatterer.h"

namespace {

using namespace Kestrix;

constexpr float kDeg = 3.14159265358979f / 180;

class Fragment : public ZScatterer {
public:
    Fragment(Crystal& crystal, const ScatteringPower* power, int rows)
        : ZScatterer("bench", crystal, 0.3f, 0.4f, 0.5f, 0.1f, 0.2f, 0.3f)
    {
        // A chain with a side branch every fourth row; each row's angle and
        // dihedral atoms follow the bonds back from its bond atom.
        std::vector<int> bond(static_cast<std::size_t>(rows), 0);
        for (int i = 0; i < rows; ++i) {
            const std::string name = "C" + std::to_string(i);
            if (i == 0) {
                AddAtom(name, power, 0, 0, 0, 0, 0, 0, 1);
            } else if (i == 1) {
                AddAtom(name, power, 0, 1.5f, 0, 0, 0, 0, 1);
            } else if (i == 2) {
                bond[2] = 1;
                AddAtom(name, power, 1, 1.5f, 0, 109.47f * kDeg, 0, 0, 1);
            } else {
                const int b = i % 4 == 0 ? i - 2 : i - 1;
                const int a = bond[static_cast<std::size_t>(b)];
                const int d = bond[static_cast<std::size_t>(a)];
                bond[static_cast<std::size_t>(i)] = b;
                AddAtom(name, power, b, 1.5f, a, 109.47f * kDeg, d,
                        std::fmod(60.0f + 47.0f * i, 360.0f) * kDeg, 1);
            }
        }
    }
    using ZScatterer::GetMinimizer;
    using ZScatterer::MoveTorsion;
};

struct Setup {
    Setup()
    {
        crystal.Init(12, 13, 14, 1.6f, 1.7f, 1.8f, "P1", "bench");
        carbon = new ScatteringPowerAtom("C", "C", 1.0f);
        crystal.AddScatteringPower(carbon);
    }
    Crystal crystal;
    ScatteringPowerAtom* carbon;
};

Setup& S()
{
    static Setup* setup = new Setup;
    return *setup;
}

// One dihedral moves, then the coordinates and the component list are rebuilt.
void BM_UpdateCoordinatesAndComponents(benchmark::State& state)
{
    Fragment z(S().crystal, S().carbon, static_cast<int>(state.range(0)));
    long index = 0;
    while (z.GetPar(index).GetName().rfind("Dihed5-", 0) != 0) ++index;
    RefinablePar& dihedral = z.GetPar(index);
    float step = 0.01f;
    for (auto _ : state) {
        dihedral.MoveBy(step);
        step = -step;
        benchmark::DoNotOptimize(z.GetComponentList()(0).mX);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UpdateCoordinatesAndComponents)->Arg(30);

// One torsion move of the given kind on a random candidate, minimisation included.
void BM_TorsionMove(benchmark::State& state)
{
    const int rows = 30;
    const int kind = static_cast<int>(state.range(0));
    Fragment z(S().crystal, S().carbon, rows);
    HoldRandomSeed(true);
    SetRandomSeed(12345);
    long innerTrials = 0;
    for (auto _ : state) {
        const int b = 2 + KestrixRand() % (rows - 2);
        z.MoveTorsion(b, kind, 1.0f);
        innerTrials += z.GetMinimizer()->GetOptimizer().GetTrialCount();
    }
    HoldRandomSeed(false);
    state.SetItemsProcessed(state.iterations());
    state.counters["inner_trials_per_move"] =
        benchmark::Counter(static_cast<double>(innerTrials) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_TorsionMove)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The move as a run sees it: ApplyRandomMove with the default move 98% of the time.
void BM_ApplyRandomMove(benchmark::State& state)
{
    Fragment z(S().crystal, S().carbon, 30);
    z.BuildFreeParIndex();
    HoldRandomSeed(true);
    SetRandomSeed(54321);
    for (auto _ : state) {
        z.ResetRandomMoveFlag();
        z.ApplyRandomMove(1.0f, gRootRefParType);
        benchmark::DoNotOptimize(z.GetComponentList()(0).mX);
    }
    HoldRandomSeed(false);
    z.FinishOptimization();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ApplyRandomMove)->Unit(benchmark::kMicrosecond);

} // namespace
