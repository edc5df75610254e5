// Structure factors of a 100-atom crystal in P 21/c (and in P 41) for 2000
// reflections.
// "per_atom_pos_refl" is the time per atom x 4 symmetric positions x
// reflection (the centrosymmetric group computes 2 of the 4, cosines only).
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/RandomAtoms.h"
#include "diffraction/Radiation.h"
#include "diffraction/ScatteringData.h"
#include "structure/Crystal.h"

using namespace Kestrix;

namespace {

constexpr int kAtomCount = 100;
constexpr int kReflectionCount = 2000;
constexpr int kPositionCount = 4;

class BenchData : public ScatteringData {
public:
    BenchData() = default;
    BenchData(const BenchData& old) : RefinableObj(), ScatteringData(old), mRadiation(old.mRadiation) {}
    ScatteringData* Clone() const override { return new BenchData(*this); }
    const Radiation& GetRadiation() const override { return mRadiation; }
    Radiation& GetRadiation() { return mRadiation; }

private:
    Radiation mRadiation;
};

struct Setup {
    // P 21/c takes the factorised sums; P 41 (four positions, fourfold
    // rotations) the sums of one phase per symmetric position.
    explicit Setup(bool general = false)
    {
        crystal = std::make_unique<Crystal>();
        if (general)
            crystal->Init(11, 11, 14, 1.5707964f, 1.5707964f, 1.5707964f, "P 41", "bench");
        else
            crystal->Init(10, 12, 14, 1.5707964f, 1.7453293f, 1.5707964f, "P 21/c", "bench");
        KestrixBench::AddRandomAtoms(*crystal, kAtomCount);
        data = std::make_unique<BenchData>();
        data->GetRadiation().SetWavelength(1.0f);
        data->SetCrystal(*crystal);
        data->GenHKLFullSpace(0.9f, false);
        QuorVector<float> h(kReflectionCount), k(kReflectionCount), l(kReflectionCount);
        for (int j = 0; j < kReflectionCount; ++j) {
            h(j) = data->GetH()(j);
            k(j) = data->GetK()(j);
            l(j) = data->GetL()(j);
        }
        data->SetHKL(h, k, l);
        data->GetStructureFactorSq();
    }
    ~Setup()
    {
        data.reset();
        crystal.reset();
    }
    std::unique_ptr<Crystal> crystal;
    std::unique_ptr<BenchData> data;
};

Setup& GetSetup(bool general = false)
{
    static Setup* setup = new Setup;
    static Setup* generalSetup = nullptr;
    if (!general) return *setup;
    if (generalSetup == nullptr) generalSetup = new Setup(true);
    return *generalSetup;
}

void SetElementCounter(benchmark::State& state)
{
    state.counters["per_atom_pos_refl"] =
        benchmark::Counter(static_cast<double>(kAtomCount) * kPositionCount * kReflectionCount,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The geometric part of every atom and the sum, nothing else.
void StructureFactors(benchmark::State& state, bool tabulated, bool general = false)
{
    Setup& s = GetSetup(general);
    s.data->StartOptimization(tabulated, false);
    for (auto _ : state) {
        s.data->SetIgnoreImagScattFact(false); // makes the geometric parts stale
        benchmark::DoNotOptimize(s.data->GetStructureFactorReal().data());
    }
    s.data->FinishOptimization();
    SetElementCounter(state);
}

void BM_StructureFactorsExact(benchmark::State& state) { StructureFactors(state, false); }
void BM_StructureFactorsTabulated(benchmark::State& state) { StructureFactors(state, true); }
void BM_StructureFactorsGeneralGroupExact(benchmark::State& state) { StructureFactors(state, false, true); }
void BM_StructureFactorsGeneralGroupTabulated(benchmark::State& state) { StructureFactors(state, true, true); }

// One optimisation trial: one atom moves, the crystal rebuilds its
// components (with the dynamical occupancy correction when on), the
// structure factors and |F|^2 follow.
void Trial(benchmark::State& state, bool tabulated, bool dynPopCorr)
{
    Setup& s = GetSetup();
    s.crystal->GetOption(0).SetChoice(dynPopCorr ? 1 : 0);
    s.data->StartOptimization(tabulated, false);
    Scatterer& atom = s.crystal->GetScatterer(17);
    const float x0 = atom.GetX();
    int n = 0;
    for (auto _ : state) {
        atom.SetX(x0 + ((++n & 1) ? 0.001f : 0.0f));
        benchmark::DoNotOptimize(s.data->GetStructureFactorSq().data());
    }
    atom.SetX(x0);
    s.data->FinishOptimization();
    s.crystal->GetOption(0).SetChoice(1);
    SetElementCounter(state);
}

void BM_TrialOneAtomMovedTabulated(benchmark::State& state) { Trial(state, true, true); }
void BM_TrialOneAtomMovedExact(benchmark::State& state) { Trial(state, false, true); }
void BM_TrialOneAtomMovedTabulatedNoDynPopCorr(benchmark::State& state) { Trial(state, true, false); }

} // namespace

BENCHMARK(BM_StructureFactorsExact)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StructureFactorsTabulated)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StructureFactorsGeneralGroupExact)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StructureFactorsGeneralGroupTabulated)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrialOneAtomMovedTabulated)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrialOneAtomMovedExact)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrialOneAtomMovedTabulatedNoDynPopCorr)->Unit(benchmark::kMicrosecond);
