// A small structure to solve from a powder pattern that the program computed
// itself: two atoms of distinct elements in P 21/c. Shared by the solution
// test and the powder benchmark.
#ifndef KESTRIX_TESTS_DIFFRACTION_POWDERSOLVEPROBLEM_H
#define KESTRIX_TESTS_DIFFRACTION_POWDERSOLVEPROBLEM_H

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "framework/QuorMatrix.h"
#include "framework/Random.h"
#include "structure/Scatterer.h"
#include "tests/diffraction/PowderPhaseTestSupport.h"

namespace KestrixTest {

struct PowderSolveProblem {
    std::vector<AtomEntry> truth;
    std::unique_ptr<PhaseSetup> setup;
};

// The observed pattern is the structure's own (times 1000, sigma =
// sqrt(obs)) from 10 to 60 degrees 2theta in steps of 0.03 degrees, Cu
// K-alpha1; the atoms then still stand at their true places.
inline std::unique_ptr<PowderSolveProblem> MakePowderSolveProblem()
{
    auto p = std::make_unique<PowderSolveProblem>();
    p->truth = {{"Fe1", "Fe", 0.23f, 0.12f, 0.31f, 1.0f}, {"S1", "S", 0.71f, 0.37f, 0.09f, 1.0f}};
    p->setup = std::make_unique<PhaseSetup>(MakeCrystal(5.2f, 6.1f, 7.3f, 90, 101, 90, "P 1 21/c 1", p->truth), 10,
                                            0.03f, 1667);
    PowderPattern& pattern = *p->setup->pattern;
    pattern.Prepare();
    QuorVector<float> obs = pattern.GetCalculatedPattern();
    obs *= 1000.0f;
    UserMessageCapture quiet;
    pattern.SetPowderPatternObs(obs);
    return p;
}

// Largest distance (A) between a found atom and its true place, each atom
// taken at the nearest of its symmetric images plus lattice translations,
// with the best of the origin shifts that P 21/c allows (0 or 1/2 along
// each axis), common to all atoms.
inline float WorstAtomDeviation(const PowderSolveProblem& p)
{
    const Crystal& crystal = *p.setup->crystal;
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

} // namespace KestrixTest

#endif
