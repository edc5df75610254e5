// The structure the single-crystal solution benchmark solves: four atoms of
// distinct elements in P 21/c, against intensities the program computed
// itself. Built from the core alone; the solution tests solve the same one.
#ifndef KESTRIX_BENCH_SINGLECRYSTALSOLVEPROBLEM_H
#define KESTRIX_BENCH_SINGLECRYSTALSOLVEPROBLEM_H

#include <cmath>
#include <memory>
#include <string>

#include "diffraction/DiffractionDataSingleCrystal.h"
#include "framework/Random.h"
#include "optimisation/AnnealingSchedule.h"
#include "optimisation/MonteCarloObj.h"
#include "structure/Atom.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPowerAtom.h"

namespace KestrixBench {

using namespace Kestrix;

struct SolveProblem {
    std::unique_ptr<Crystal> crystal;
    std::unique_ptr<DiffractionDataSingleCrystal> data;
};

// The data are the structure's own intensities (sigma = sqrt(I)) of the
// unique reflections up to sin(theta)/lambda 0.45, for X-rays of 1 A; the
// atoms then still stand at their true places.
inline std::unique_ptr<SolveProblem> MakeSolveProblem()
{
    struct Site {
        const char* label;
        const char* element;
        float x, y, z;
    };
    // Shortest contacts 1.96 A (Fe-S) to 2.6 A.
    const Site sites[] = {{"Fe1", "Fe", 0.23f, 0.12f, 0.31f},
                          {"S1", "S", 0.71f, 0.37f, 0.09f},
                          {"O1", "O", 0.39f, 0.61f, 0.22f},
                          {"C1", "C", 0.88f, 0.84f, 0.41f}};
    const float d2r = 0.017453292519943295f;
    auto p = std::make_unique<SolveProblem>();
    p->crystal = std::make_unique<Crystal>();
    p->crystal->Init(6.2f, 7.1f, 8.3f, 90 * d2r, 104 * d2r, 90 * d2r, "P 21/c", "bench crystal");
    for (const Site& site : sites) {
        auto* power = new ScatteringPowerAtom(std::string(site.element) + "_1", site.element, 1.0f);
        p->crystal->AddScatteringPower(power);
        p->crystal->AddScatterer(new Atom(site.x, site.y, site.z, site.label, power));
    }
    p->data = std::make_unique<DiffractionDataSingleCrystal>(*p->crystal);
    p->data->SetName("P21/c data");
    p->data->GenHKLFullSpace(std::asin(0.45f), true);

    const QuorVector<float> intensity = p->data->GetIcalc();
    const long n = intensity.size();
    QuorVector<long> h(n), k(n), l(n);
    QuorVector<float> sigma(n);
    for (long i = 0; i < n; ++i) {
        h(i) = static_cast<long>(p->data->GetH()(i));
        k(i) = static_cast<long>(p->data->GetK()(i));
        l(i) = static_cast<long>(p->data->GetL()(i));
        sigma(i) = std::sqrt(intensity(i));
    }
    p->data->SetHklIobsSigma(h, k, l, intensity, sigma);
    return p;
}

// The crystal refined against cost function `costFunction` of data: parallel
// tempering on the default schedules, or simulated annealing with
// exponential temperatures and smart amplitudes.
inline void SetUpSolution(MonteCarloObj& optimiser, Crystal& crystal, RefinableObj& data, int costFunction,
                          bool annealing)
{
    optimiser.AddRefinedObject(crystal);
    optimiser.AddRefinedObject(data);
    optimiser.AddCostFunction(data, costFunction, 1.0f);
    if (annealing) {
        optimiser.SetupSimulatedAnnealing(ANNEALING_EXPONENTIAL, 0.1f, 0.001f, ANNEALING_SMART, 8.0f, 0.125f);
    }
}

// Fixes the generator's sequence for a scope: constructors and the first
// randomisation, which reseed from the clock, leave it alone meanwhile.
class HeldSeed {
public:
    explicit HeldSeed(unsigned long seed)
    {
        HoldRandomSeed(true);
        SetRandomSeed(seed);
    }
    ~HeldSeed() { HoldRandomSeed(false); }
    HeldSeed(const HeldSeed&) = delete;
    HeldSeed& operator=(const HeldSeed&) = delete;
};

} // namespace KestrixBench

#endif
