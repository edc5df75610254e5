/*
 * Builds a small crystal whose calculated intensities serve as its own observations, so the
 * structure that explains the data is known beforehand. MakeSolveProblem places the atoms,
 * generates reflections and passes them to ObserveOwnIntensities; SetUpSolution then registers a
 * crystal and its data with an optimiser.
 */
#include "testsupport/SolveProblem.h"

#include <cmath>

#include "framework/QuorVector.h"
#include "optimisation/AnnealingSchedule.h"
#include "structure/Atom.h"
#include "structure/ScatteringPowerAtom.h"

namespace KestrixTest {

void ObserveOwnIntensities(DiffractionDataSingleCrystal& data, float sigmaOffset)
{
    const QuorVector<float> intensity = data.GetIcalc();
    const long n = intensity.size();
    QuorVector<long> h(n), k(n), l(n);
    QuorVector<float> sigma(n);
    for (long i = 0; i < n; ++i) {
        h(i) = static_cast<long>(data.GetH()(i));
        k(i) = static_cast<long>(data.GetK()(i));
        l(i) = static_cast<long>(data.GetL()(i));
        // An intensity of 100 gives sigma 10 plus the offset; at zero intensity the offset alone
        // remains.
        sigma(i) = std::sqrt(intensity(i)) + sigmaOffset;
    }
    data.SetHklIobsSigma(h, k, l, intensity, sigma);
}

std::unique_ptr<SolveProblem> MakeSolveProblem()
{
    const float d2r = 0.017453292519943295f;
    auto p = std::make_unique<SolveProblem>();
    // Shortest contacts 1.96 A (Fe-S) to 2.6 A.
    p->truth = {{"Fe1", "Fe", 0.23f, 0.12f, 0.31f},
                {"S1", "S", 0.71f, 0.37f, 0.09f},
                {"O1", "O", 0.39f, 0.61f, 0.22f},
                {"C1", "C", 0.88f, 0.84f, 0.41f}};
    p->crystal = std::make_unique<Crystal>();
    p->crystal->Init(6.2f, 7.1f, 8.3f, 90 * d2r, 104 * d2r, 90 * d2r, "P 21/c", "test crystal");
    for (const SolveSite& site : p->truth) {
        // Each site gets its own power, such as "Fe_1" for atom "Fe1", added to the crystal before
        // the atom that points to it.
        auto* power = new ScatteringPowerAtom(site.element + "_1", site.element, 1.0f);
        p->crystal->AddScatteringPower(power);
        p->crystal->AddScatterer(new Atom(site.x, site.y, site.z, site.label, power));
    }
    p->data = std::make_unique<DiffractionDataSingleCrystal>(*p->crystal);
    p->data->SetName("P21/c data");
    // The limit is passed as an angle: at 1 A, 0.45 means theta of about 0.467 rad.
    p->data->GenHKLFullSpace(std::asin(0.45f), true);
    // Must follow the reflection list, whose indices it reads, and precede any move of the atoms.
    ObserveOwnIntensities(*p->data);
    return p;
}

void SetUpSolution(MonteCarloObj& optimiser, Crystal& crystal, RefinableObj& data, int costFunction,
                   bool annealing)
{
    optimiser.AddRefinedObject(crystal);
    optimiser.AddRefinedObject(data);
    optimiser.AddCostFunction(data, costFunction, 1.0f);
    if (annealing) {
        // Each schedule is followed by its two bounds: 0.1 and 0.001 for temperature, 8 and 0.125
        // for amplitude.
        optimiser.SetupSimulatedAnnealing(ANNEALING_EXPONENTIAL, 0.1f, 0.001f, ANNEALING_SMART, 8.0f, 0.125f);
    }
}

} // namespace KestrixTest
