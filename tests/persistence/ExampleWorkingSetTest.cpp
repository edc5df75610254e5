// The bundled example working set: it loads, holds what it claims, and a
// batch run solves it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "diffraction/DiffractionDataSingleCrystal.h"
#include "optimisation/MonteCarloObj.h"
#include "persistence/WorkingSetXML.h"
#include "structure/Crystal.h"
#include "structure/Scatterer.h"
#include "tests/persistence/PersistenceTestSupport.h"
#include "tests/support/AtomDeviation.h"
#include "testsupport/HeldSeed.h"

namespace KestrixTest {
namespace {

const std::string kExample = std::string(KESTRIX_TEST_DATA_DIR) + "/../../examples/pbso4-single-crystal.xml";

// The structure whose intensities the example holds, atom by atom.
const float kTruth[5][3] = {{0.1879f, 0.25f, 0.1671f},
                            {0.0655f, 0.25f, 0.6841f},
                            {0.9078f, 0.25f, 0.5951f},
                            {0.1939f, 0.25f, 0.5432f},
                            {0.0810f, 0.0272f, 0.8086f}};

using ExampleWorkingSet = WorkingSetTest;

// How far the found structure is from the true one (A): the largest
// distance from a true site to the nearest copy of a found atom of its
// element, and from a found atom to the nearest true site of its element,
// for the best of the eight origins that P n m a allows (a shift of 0 or
// 1/2 along each axis). Atoms of one element may swap places (the search
// swaps them) and still be a solution.
float StructureDeviation(const Crystal& crystal)
{
    auto element = [&crystal](int i) { return crystal.GetScatterer(i).GetName().substr(0, 1); };
    return BestOverHalfShifts([&](const float s[3]) {
        float worst = 0;
        for (int i = 0; i < 5; ++i) {
            float toFound = 1e30f, toTrue = 1e30f;
            for (int j = 0; j < 5; ++j) {
                if (element(i) != element(j)) continue;
                toFound = std::min(toFound, DistanceToCopies(crystal, crystal.GetScatterer(j), kTruth[i], s));
                toTrue = std::min(toTrue, DistanceToCopies(crystal, crystal.GetScatterer(i), kTruth[j], s));
            }
            worst = std::max(worst, std::max(toFound, toTrue));
        }
        return worst;
    });
}

DiffractionDataSingleCrystal& Data() { return gDiffractionDataSingleCrystalRegistry.GetByIndex(0); }

TEST_F(ExampleWorkingSet, LoadsAndIsWrittenBackUnchanged)
{
    LoadAllObjectsXML(kExample);
    ASSERT_EQ(gCrystalRegistry.GetCount(), 1);
    ASSERT_EQ(gDiffractionDataSingleCrystalRegistry.GetCount(), 1);
    ASSERT_EQ(gOptimizationObjRegistry.GetCount(), 1);
    EXPECT_EQ(gCrystalRegistry.GetByIndex(0).GetScattererCount(), 5);
    EXPECT_GT(Data().GetReflectionCount(), 150);
    SaveAllObjectsXML("resaved.xml");
    const std::string original = FileText(kExample);
    const std::string resaved = FileText("resaved.xml");
    EXPECT_EQ(resaved.substr(resaved.find('\n')), original.substr(original.find('\n')));
}

TEST_F(ExampleWorkingSet, HoldsTheIntensitiesOfItsStructure)
{
    LoadAllObjectsXML(kExample);
    Crystal& crystal = gCrystalRegistry.GetByIndex(0);
    EXPECT_GT(Data().GetCostFunctionValue(0), 0.3f); // the start is far from the answer
    for (int i = 0; i < 5; ++i) {
        Scatterer& atom = crystal.GetScatterer(i);
        for (long c = 0; c < 3; ++c) atom.GetPar(c).SetValue(kTruth[i][c]);
    }
    EXPECT_LT(Data().GetCostFunctionValue(0), 1e-3f);
}

TEST_F(ExampleWorkingSet, ABatchRunSolvesIt)
{
    // As a batch run does: load, run every optimiser on one trial budget
    // with a goal cost, save. The seed is held so the run is repeatable;
    // every seed tried solves it within about a million trials.
    HeldSeed held(3);
    LoadAllObjectsXML(kExample);
    TrialCounter trials{1500000};
    for (long i = 0; i < gOptimizationObjRegistry.GetCount(); ++i)
        gOptimizationObjRegistry.GetByIndex(i).Optimize(trials, true, 0.03f);
    SaveAllObjectsXML("solved.xml");

    EXPECT_LT(Data().GetCostFunctionValue(0), 0.03f);
    EXPECT_LT(StructureDeviation(gCrystalRegistry.GetByIndex(0)), 0.1f);
    // The saved working set holds the solution.
    ClearWorkingSet();
    LoadAllObjectsXML("solved.xml");
    EXPECT_LT(Data().GetCostFunctionValue(0), 0.03f);
}

} // namespace
} // namespace KestrixTest
