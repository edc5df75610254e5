// The CIF of the bundled example: an independent reader (gemmi) computes
// from it the neutron structure factors that the example's data object does.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "diffraction/DiffractionDataSingleCrystal.h"
#include "persistence/WorkingSetXML.h"
#include "structure/Crystal.h"
#include "tests/persistence/PersistenceTestSupport.h"
#include "tests/structure/CIFCheckSupport.h"
#include "tests/support/CoutCapture.h"

namespace KestrixTest {
namespace {

// Compares the structure factors of the example's data object with those an outside checker
// derives from the CIF of the same crystal. The test loads the example, writes the CIF, a list of
// h, k, l with real and imaginary parts, and a small control file naming both, then runs the
// checker on that file. A result of 0 means agreement.
const std::string kExample = std::string(KESTRIX_TEST_DATA_DIR) + "/../../examples/pbso4-single-crystal.xml";

using ExampleCIF = WorkingSetTest;

TEST_F(ExampleCIF, GivesTheNeutronStructureFactorsOfTheDataObject)
{
    {
        CoutCapture quiet;
        LoadAllObjectsXML(kExample);
    }
    ASSERT_EQ(gCrystalRegistry.GetCount(), 1);
    ASSERT_EQ(gDiffractionDataSingleCrystalRegistry.GetCount(), 1);
    const Crystal& crystal = gCrystalRegistry.GetByIndex(0);
    const DiffractionDataSingleCrystal& data = gDiffractionDataSingleCrystalRegistry.GetByIndex(0);
    ASSERT_EQ(data.GetRadiationType(), 0);

    WriteCIFFile(crystal, "pbso4.cif");
    const QuorVector<float>& re = data.GetStructureFactorReal();
    const QuorVector<float>& im = data.GetStructureFactorImag();
    const int count = data.CountActiveReflections();
    ASSERT_GT(count, 150);
    {
        // The block closes the stream, so the list is complete on disk before the checker reads
        // it. Nine digits are enough to give back a float exactly.
        std::ofstream os("pbso4-nsf.txt");
        os.precision(9);
        for (int j = 0; j < count; ++j)
            os << data.GetH()(j) << " " << data.GetK()(j) << " " << data.GetL()(j) << " " << re(j) << " " << im(j)
               << "\n";
    }
    {
        std::ofstream os("pbso4.txt");
        os << "cif pbso4.cif\nblock PbSO4\nnsf pbso4-nsf.txt\nend\n";
    }
    std::string output;
    EXPECT_EQ(RunCIFChecker("pbso4.txt", output), 0) << output;
}

} // namespace
} // namespace KestrixTest
