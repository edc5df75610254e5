// Parallel-tempering trials as a user runs them: every free parameter of
// the crystal moves at each trial, and the cost is the data's own.
//   BM_TrialSingleCrystal/<atoms>: P 21/c, 556 unique reflections of
//     single-crystal data (X-rays, 1 A), cost "Best R()".
//   BM_TrialPowder/35: the same crystal of 35 atoms as one phase of a
//     5000-point powder pattern (Cu K-alpha1, 5 to about 54 degrees 2theta,
//     556 reflections), cost "Best Rw".
// The cell grows with the atom count (about 18 A^3 per atom) and the
// resolution is set so that the reflection count stays 556: the figure
// "per_trial" is the time of one trial.
#include <benchmark/benchmark.h>

#include <cmath>
#include <iostream>
#include <memory>
#include <sstream>

#include "bench/RandomAtoms.h"
#include "diffraction/DiffractionDataSingleCrystal.h"
#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternDiffraction.h"
#include "framework/KestrixException.h"
#include "framework/Random.h"
#include "optimisation/MonteCarloObj.h"
#include "structure/Crystal.h"
#include "testsupport/SolveProblem.h"

using namespace Kestrix;

namespace {

constexpr float kDeg = 0.017453292519943295f;
constexpr long kReflections = 556;

// The run's start and its reports print a lot; none of it is timed here.
struct Quiet {
    Quiet() : previous(std::cout.rdbuf(sink.rdbuf())), previousHook(gUserMessageHook)
    {
        gUserMessageHook = [](const std::string&) {};
    }
    ~Quiet()
    {
        std::cout.rdbuf(previous);
        gUserMessageHook = previousHook;
    }
    std::ostringstream sink;
    std::streambuf* previous;
    UserMessageHook previousHook;
};

std::unique_ptr<Crystal> MakeCrystal(int atoms)
{
    // 12 x 13 x 16.5 A, beta 100 degrees for 35 atoms (4 x 35 in the cell).
    const float scale = std::cbrt(atoms / 35.0f);
    auto crystal = std::make_unique<Crystal>();
    crystal->Init(12 * scale, 13 * scale, 16.5f * scale, 90 * kDeg, 100 * kDeg, 90 * kDeg, "P 21/c", "bench");
    KestrixBench::AddRandomAtoms(*crystal, atoms);
    return crystal;
}

void CountTrials(benchmark::State& state, long trialsPerRun, long reflections)
{
    const double all = static_cast<double>(state.iterations()) * static_cast<double>(trialsPerRun);
    state.counters["per_trial"] = benchmark::Counter(all, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["reflections"] = static_cast<double>(reflections);
}

void RunTrials(benchmark::State& state, MonteCarloObj& optimiser, long trialsPerRun)
{
    Quiet quiet;
    SetRandomSeed(7);
    for (auto _ : state) {
        TrialCounter trials{trialsPerRun};
        optimiser.Optimize(trials, true, -1.0f);
        quiet.sink.str("");
    }
}

void BM_TrialSingleCrystal(benchmark::State& state)
{
    const int atoms = static_cast<int>(state.range(0));
    std::unique_ptr<Crystal> crystal;
    std::unique_ptr<DiffractionDataSingleCrystal> data;
    {
        Quiet quiet;
        crystal = MakeCrystal(atoms);
        data = std::make_unique<DiffractionDataSingleCrystal>(*crystal);
        // Widest sin(theta)/lambda with at most 556 unique reflections.
        const float scale = std::cbrt(atoms / 35.0f);
        const float volume = 12 * 13 * 16.5f * std::sin(100 * kDeg) * scale * scale * scale;
        float s = 0.5f * std::cbrt(kReflections * 4 / (volume * 4.18879f));
        for (;; s -= 0.0005f) {
            data->GenHKLFullSpace(std::asin(s), true);
            if (data->GetReflectionCount() <= kReflections) break;
        }
        KestrixTest::ObserveOwnIntensities(*data, 1.0f);
    }
    MonteCarloObj optimiser("bench");
    optimiser.AddRefinedObject(*crystal);
    optimiser.AddRefinedObject(*data);
    optimiser.AddCostFunction(*data, 0, 1.0f);
    const long trialsPerRun = atoms > 100 ? 600 : 6000;
    RunTrials(state, optimiser, trialsPerRun);
    CountTrials(state, trialsPerRun, data->GetReflectionCount());
}

void BM_TrialPowder(benchmark::State& state)
{
    const int atoms = static_cast<int>(state.range(0));
    std::unique_ptr<Crystal> crystal;
    std::unique_ptr<PowderPattern> pattern;
    PowderPatternDiffraction* phase = nullptr;
    {
        Quiet quiet;
        crystal = MakeCrystal(atoms);
        pattern = std::make_unique<PowderPattern>();
        pattern->SetWavelength(1.5406f);
        phase = new PowderPatternDiffraction;
        phase->SetCrystal(*crystal);
        pattern->AddComponent(*phase);
        // Widest range of 5000 points from 5 degrees with at most 556 reflections.
        for (float step = 0.01f;; step -= 0.00002f) {
            pattern->Set2ThetaGrid(5 * kDeg, step * kDeg, 5000);
            pattern->Prepare();
            if (phase->GetReflectionCount() <= kReflections) break;
        }
        QuorVector<float> obs = pattern->GetCalculatedPattern();
        obs *= 1000.0f;
        obs += 10.0f;
        pattern->SetPowderPatternObs(obs);
    }
    MonteCarloObj optimiser("bench");
    optimiser.AddRefinedObject(*crystal);
    optimiser.AddRefinedObject(*pattern);
    optimiser.AddCostFunction(*pattern, 1, 1.0f);
    const long trialsPerRun = 6000;
    RunTrials(state, optimiser, trialsPerRun);
    CountTrials(state, trialsPerRun, phase->GetReflectionCount());
}

} // namespace

BENCHMARK(BM_TrialSingleCrystal)->Arg(35)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrialPowder)->Arg(35)->Unit(benchmark::kMillisecond);
