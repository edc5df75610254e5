// A small structure to solve from single-crystal intensities that the
// program computed itself: four atoms of distinct elements in P 21/c. Shared
// by the solution tests and the solution benchmark.
#ifndef KESTRIX_TESTS_DIFFRACTION_SINGLECRYSTALSOLVEPROBLEM_H
#define KESTRIX_TESTS_DIFFRACTION_SINGLECRYSTALSOLVEPROBLEM_H

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "diffraction/DiffractionDataSingleCrystal.h"
#include "framework/QuorMatrix.h"
#include "framework/Random.h"
#include "structure/Scatterer.h"
#include "tests/diffraction/SingleCrystalTestSupport.h"

namespace SingleCrystalTest {

struct SolveProblem {
    std::vector<AtomLine> truth;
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
    p->crystal = BuildCrystal(6.2f, 7.1f, 8.3f, 90, 104, 90, "P 21/c", p->truth);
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

// Largest distance (A) between a found atom and its true place, each atom
// taken at the nearest of its symmetric images plus lattice translations,
// with the best of the origin shifts that P 21/c allows (0 or 1/2 along
// each axis), common to all atoms.
inline float WorstAtomDeviation(const SolveProblem& p)
{
    const Crystal& crystal = *p.crystal;
    float best = 1e30f;
    for (int shift = 0; shift < 8; ++shift) {
        const float s[3] = {0.5f * (shift & 1), 0.5f * ((shift >> 1) & 1), 0.5f * ((shift >> 2) & 1)};
        float worst = 0.0f;
        for (int i = 0; i < static_cast<int>(p.truth.size()); ++i) {
            const Scatterer& atom = crystal.GetScatterer(i);
            const QuorMatrix<float> images =
                crystal.GetSpaceGroup().GetSymmetricPositions(atom.GetX(), atom.GetY(), atom.GetZ());
            const float t[3] = {p.truth[i].x, p.truth[i].y, p.truth[i].z};
            float nearest = 1e30f;
            for (long r = 0; r < images.rows(); ++r) {
                float d[3];
                for (int c = 0; c < 3; ++c) {
                    d[c] = images(r, c) + s[c] - t[c];
                    d[c] -= std::round(d[c]);
                }
                crystal.FractionalToOrthonormal(d[0], d[1], d[2]);
                nearest = std::min(nearest, std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
            }
            worst = std::max(worst, nearest);
        }
        best = std::min(best, worst);
    }
    return best;
}

// Fixes the generator's sequence for a scope: constructors and the first
// randomisation that reseed from the clock leave it alone meanwhile.
class HeldRandomSeed {
public:
    explicit HeldRandomSeed(unsigned long seed)
    {
        HoldRandomSeed(true);
        SetRandomSeed(seed);
    }
    ~HeldRandomSeed() { HoldRandomSeed(false); }
    HeldRandomSeed(const HeldRandomSeed&) = delete;
    HeldRandomSeed& operator=(const HeldRandomSeed&) = delete;
};

} // namespace SingleCrystalTest

#endif
