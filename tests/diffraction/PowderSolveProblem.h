// A small structure to solve from a powder pattern that the program computed
// itself: two atoms of distinct elements in P 21/c. Shared by the solution
// test and the powder benchmark.
#ifndef KESTRIX_TESTS_DIFFRACTION_POWDERSOLVEPROBLEM_H
#define KESTRIX_TESTS_DIFFRACTION_POWDERSOLVEPROBLEM_H

#include <memory>
#include <vector>

#include "tests/diffraction/PowderPhaseTestSupport.h"
#include "tests/diffraction/SolveTestSupport.h"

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

} // namespace KestrixTest

#endif
