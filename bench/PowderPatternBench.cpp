// A powder pattern of 5000 points: the summation of its components and its
// cost functions (scale fit, then R or Rw). "Sum" re-sums a background and
// two phases after one phase changed; "BestR"/"BestRw" evaluate the cost
// functions once the components are summed; "TrialCost" is the cost of one
// optimisation trial against a real crystalline phase where one atom moved
// (structure factors, profile, summation, fit, R).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternDiffraction.h"
#include "structure/Atom.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPowerAtom.h"

using namespace Kestrix;

namespace {

constexpr unsigned int kPointCount = 5000;
constexpr float kDegree = 0.017453292519943295f;

// A component of given values; Touch() makes it look recomputed.
class BenchComponent : public PowderPatternComponent {
public:
    BenchComponent(const std::string& name, bool scalable, float phase)
    {
        SetName(name);
        mIsScalable = scalable;
        mCalcPattern.resize(kPointCount);
        for (unsigned int i = 0; i < kPointCount; ++i)
            mCalcPattern(i) = scalable ? 100.0f * (1.0f + std::sin(0.01f * i + phase)) : 50.0f + 0.01f * i;
        mClockCalc.Tick();
    }
    void Touch() { mClockCalc.Tick(); }
    void SetPowderPattern(PowderPattern& pattern) override { mpParentPowderPattern = &pattern; }
    const QuorVector<float>& GetCalculatedPattern() const override { return mCalcPattern; }
    void CalcPowderPattern() const override {}
    void GetIntegrationLimits(const QuorVector<long>*& first, const QuorVector<long>*& last) const override
    {
        first = nullptr;
        last = nullptr;
    }
    void SetMaxSinThetaOvLambda(float) override {}
    void Prepare() override {}
};

struct SyntheticPattern {
    SyntheticPattern()
    {
        pattern.Set2ThetaGrid(10 * kDegree, 0.02f * kDegree, kPointCount);
        background = new BenchComponent("bkg", false, 0);
        phaseA = new BenchComponent("a", true, 0);
        phaseB = new BenchComponent("b", true, 1.3f);
        pattern.AddComponent(*background);
        pattern.AddComponent(*phaseA);
        pattern.AddComponent(*phaseB);
        QuorVector<float> obs(kPointCount);
        const QuorVector<float>& a = phaseA->GetCalculatedPattern();
        const QuorVector<float>& b = phaseB->GetCalculatedPattern();
        const QuorVector<float>& g = background->GetCalculatedPattern();
        for (unsigned int i = 0; i < kPointCount; ++i) obs(i) = g(i) + 2.0f * a(i) + 0.7f * b(i) + (i % 7);
        pattern.SetPowderPatternObs(obs);
        pattern.AddExcludedRegion(30 * kDegree, 31 * kDegree);
    }
    PowderPattern pattern;
    BenchComponent* background;
    BenchComponent* phaseA;
    BenchComponent* phaseB;
};

void Sum(benchmark::State& state)
{
    SyntheticPattern s;
    for (auto _ : state) {
        s.phaseA->Touch();
        benchmark::DoNotOptimize(s.pattern.GetCalculatedPattern().data());
    }
    state.SetItemsProcessed(state.iterations() * kPointCount);
}
BENCHMARK(Sum);

void BestR(benchmark::State& state)
{
    SyntheticPattern s;
    for (auto _ : state) benchmark::DoNotOptimize(s.pattern.GetCostFunctionValue(0));
    state.SetItemsProcessed(state.iterations() * kPointCount);
}
BENCHMARK(BestR);

void BestRw(benchmark::State& state)
{
    SyntheticPattern s;
    for (auto _ : state) benchmark::DoNotOptimize(s.pattern.GetCostFunctionValue(1));
    state.SetItemsProcessed(state.iterations() * kPointCount);
}
BENCHMARK(BestRw);

// Sum after a change, then Best R: what a trial costs the pattern itself.
void SumAndBestR(benchmark::State& state)
{
    SyntheticPattern s;
    for (auto _ : state) {
        s.phaseA->Touch();
        benchmark::DoNotOptimize(s.pattern.GetCostFunctionValue(0));
    }
    state.SetItemsProcessed(state.iterations() * kPointCount);
}
BENCHMARK(SumAndBestR);

// Eight atoms of a small P 21/c crystal on 5000 points of Cu K-alpha1 data.
void TrialCost(benchmark::State& state)
{
    Crystal crystal;
    crystal.Init(6, 7, 8, 90 * kDegree, 100 * kDegree, 90 * kDegree, "P 21/c", "bench");
    auto* c = new ScatteringPowerAtom("C", "C", 1.0f);
    auto* o = new ScatteringPowerAtom("O", "O", 1.0f);
    crystal.AddScatteringPower(c);
    crystal.AddScatteringPower(o);
    for (int i = 0; i < 8; ++i)
        crystal.AddScatterer(new Atom(0.1f + 0.1f * i, 0.05f + 0.11f * i, 0.3f + 0.07f * i, "A" + std::to_string(i),
                                      i % 2 ? c : o));
    auto pattern = std::make_unique<PowderPattern>();
    pattern->SetWavelength(1.5406f);
    pattern->Set2ThetaGrid(10 * kDegree, 0.02f * kDegree, kPointCount);
    auto* phase = new PowderPatternDiffraction;
    phase->SetCrystal(crystal);
    pattern->AddComponent(*phase);
    pattern->Prepare();
    QuorVector<float> obs = pattern->GetCalculatedPattern();
    pattern->SetPowderPatternObs(obs);
    pattern->StartOptimization(true, false);
    RefinablePar* x = nullptr;
    Scatterer& atom = crystal.GetScatterer(0);
    for (long i = 0; i < atom.GetParCount(); ++i)
        if (atom.GetPar(i).GetName() == "x") x = &atom.GetPar(i);
    float step = 0.001f;
    for (auto _ : state) {
        x->SetValue(x->GetValue() + step);
        step = -step;
        benchmark::DoNotOptimize(pattern->GetCostFunctionValue(0));
    }
    state.counters["reflections"] = phase->GetReflectionCount();
    pattern->FinishOptimization();
    pattern.reset(); // the phase is a client of the crystal
}
BENCHMARK(TrialCost);

} // namespace
