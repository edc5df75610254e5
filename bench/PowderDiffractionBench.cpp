// One crystalline phase of a powder pattern: a 100-atom crystal in P 21/c
// giving about 1000 reflections on a 5000-point pattern (5 to 55 degrees
// 2theta in steps of 0.01 degree, Cu K-alpha1).
//   BM_ProfileSum: the calculated profile alone (intensities placed with the
//     sampled profiles), full and half (run) profile widths.
//   BM_ProfileMatrix: sampling the profiles of every reflection.
//   BM_TrialOneAtomMoved: one trial of a run where one atom moved: structure
//     factors (tabulated), intensities, profile, pattern sum, scale fit and R.
#include <benchmark/benchmark.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "bench/RandomAtoms.h"
#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternDiffraction.h"
#include "framework/KestrixException.h"
#include "structure/Crystal.h"

using namespace Kestrix;

namespace {

constexpr int kAtomCount = 100;
constexpr unsigned int kPointCount = 5000;
constexpr float kDeg = 0.017453292519943295f;

class BenchPhase : public PowderPatternDiffraction {
public:
    // Makes the intensities look new, so that only the placement reruns.
    void TouchIntensities() { mClockIntensityCalc.Tick(); }
    void TouchProfileParameters() { mClockProfilePar.Tick(); }
};

struct Setup {
    Setup()
    {
        // The set-up talks a lot; the figures are what matters here.
        std::ostringstream sink;
        std::streambuf* previous = std::cout.rdbuf(sink.rdbuf());
        UserMessageHook previousHook = gUserMessageHook;
        gUserMessageHook = [](const std::string&) {};

        crystal = std::make_unique<Crystal>();
        crystal->Init(13, 17, 21, 90 * kDeg, 95 * kDeg, 90 * kDeg, "P 21/c", "bench");
        KestrixBench::AddRandomAtoms(*crystal, kAtomCount);
        pattern = std::make_unique<PowderPattern>();
        pattern->SetWavelength(1.5406f);
        pattern->Set2ThetaGrid(5 * kDeg, 0.01f * kDeg, kPointCount);
        phase = new BenchPhase;
        phase->SetCrystal(*crystal);
        pattern->AddComponent(*phase);
        pattern->Prepare();
        QuorVector<float> obs = pattern->GetCalculatedPattern();
        pattern->SetPowderPatternObs(obs);
        pattern->GetCostFunctionValue(0);

        std::cout.rdbuf(previous);
        gUserMessageHook = previousHook;
    }
    ~Setup()
    {
        pattern.reset();
        crystal.reset();
    }
    std::unique_ptr<Crystal> crystal;
    std::unique_ptr<PowderPattern> pattern;
    BenchPhase* phase = nullptr;
};

Setup& GetSetup()
{
    static Setup* setup = new Setup;
    return *setup;
}

void Describe(benchmark::State& state, const Setup& s)
{
    state.counters["reflections"] = s.phase->GetReflectionCount();
    state.counters["points"] = s.pattern->GetPointCount();
}

// Arg: 1 during a run (profiles cut at half width), 0 outside.
void BM_ProfileSum(benchmark::State& state)
{
    Setup& s = GetSetup();
    const bool run = state.range(0) != 0;
    if (run) s.phase->StartOptimization(true, false);
    s.phase->CalcPowderPattern();
    for (auto _ : state) {
        s.phase->TouchIntensities();
        s.phase->CalcPowderPattern();
        benchmark::DoNotOptimize(s.phase->GetCalculatedPattern().data());
    }
    if (run) s.phase->FinishOptimization();
    Describe(state, s);
}
BENCHMARK(BM_ProfileSum)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ProfileMatrix(benchmark::State& state)
{
    Setup& s = GetSetup();
    for (auto _ : state) {
        s.phase->TouchProfileParameters();
        s.phase->CalcProfileMatrix();
    }
    Describe(state, s);
}
BENCHMARK(BM_ProfileMatrix)->Unit(benchmark::kMillisecond);

// Arg: 1 with the approximations of a run (tabulated sin/cos, half-width
// profiles), 0 exact.
void BM_TrialOneAtomMoved(benchmark::State& state)
{
    Setup& s = GetSetup();
    const bool run = state.range(0) != 0;
    std::ostringstream sink;
    std::streambuf* previous = std::cout.rdbuf(sink.rdbuf());
    if (run) s.pattern->StartOptimization(true, false);
    s.pattern->GetCostFunctionValue(0);
    RefinablePar& x = s.crystal->GetScatterer(17).GetPar(0L);
    const float x0 = x.GetValue();
    long i = 0;
    for (auto _ : state) {
        x.SetValue(x0 + ((++i & 1) ? 0.01f : 0.0f));
        benchmark::DoNotOptimize(s.pattern->GetCostFunctionValue(0));
    }
    x.SetValue(x0);
    if (run) s.pattern->FinishOptimization();
    std::cout.rdbuf(previous);
    Describe(state, s);
}
BENCHMARK(BM_TrialOneAtomMoved)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

} // namespace
