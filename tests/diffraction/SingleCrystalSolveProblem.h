// A small structure to solve from single-crystal intensities that the
// program computed itself: four atoms of distinct elements in P 21/c. The
// solution benchmark (bench/) builds the same structure from the core alone.
#ifndef KESTRIX_TESTS_DIFFRACTION_SINGLECRYSTALSOLVEPROBLEM_H
#define KESTRIX_TESTS_DIFFRACTION_SINGLECRYSTALSOLVEPROBLEM_H

#include <cmath>
#include <memory>
#include <vector>

#include "diffraction/DiffractionDataSingleCrystal.h"
#include "tests/diffraction/SingleCrystalTestSupport.h"
#include "tests/diffraction/SolveTestSupport.h"

namespace KestrixTest {

struct SolveProblem {
    std::vector<AtomEntry> truth;
    std::unique_ptr<Crystal> crystal;
    std::unique_ptr<DiffractionDataSingleCrystal> data;
};

// The data are the structure's own intensities (sigma = sqrt(I)) of the
// unique reflections up to sin(theta)/lambda 0.45, for X-rays of 1 A; the
// atoms then still stand at their true places.
inline std::unique_ptr<SolveProblem> MakeSolveProblem()
{
    auto p = std::make_unique<SolveProblem>();
    // Shortest contacts 1.96 A (Fe-S) to 2.6 A.
    p->truth = {{"Fe1", "Fe", 0.23f, 0.12f, 0.31f, 1.0f},
                {"S1", "S", 0.71f, 0.37f, 0.09f, 1.0f},
                {"O1", "O", 0.39f, 0.61f, 0.22f, 1.0f},
                {"C1", "C", 0.88f, 0.84f, 0.41f, 1.0f}};
    p->crystal = MakeCrystal(6.2f, 7.1f, 8.3f, 90, 104, 90, "P 21/c", p->truth);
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

} // namespace KestrixTest

#endif
