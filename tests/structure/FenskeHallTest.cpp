/*
 * Tests how a ZScatterer reads and writes Fenske-Hall Z-matrix text, in both directions and
 * through a full round trip. Text goes in and comes out through string streams, so no file is
 * touched. An import adds rows to the fragment and looks up or creates scattering powers in its
 * crystal, so the tests check both, and for refused input also the global registry. File and code
 * count atoms differently: the text numbers them from 1 and uses degrees, while the rows count
 * from 0 and hold radians.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "framework/KestrixException.h"
#include "framework/QuorMatrix.h"
#include "framework/RefinablePar.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPowerAtom.h"
#include "structure/ZScatterer.h"
#include "tests/structure/NoDataPower.h"
#include "tests/structure/ZScattererTestSupport.h"

namespace KestrixTest {
namespace {

// The atom count, then one row per atom. A row names earlier atoms by number, each followed by a
// length or an angle, so rows grow from 2 to 3 to 5 fields, and to 7 from the fourth atom on.
const char* const kExample = "3\nC 1\nC 1 1.54\nO 2 1.43 1 109.5\n";

void Import(ZScatterer& z, const std::string& text)
{
    std::istringstream in(text);
    z.ImportFenskeHallZMatrix(in);
}

std::string Export(const ZScatterer& z)
{
    std::ostringstream out;
    z.ExportFenskeHallZMatrix(out);
    return out.str();
}

// Returns the pointer itself, so tests can tell a shared power from a second one with the same
// name.
const ScatteringPower* PowerOfRow(const ZScatterer& z, int row)
{
    return z.GetZAtomRegistry().GetByIndex(row).GetScatteringPower();
}

// A scattering power of another class, to be told apart from atomic ones.
class OtherPower : public NoDataPower {
public:
    using NoDataPower::NoDataPower;
    // The string is static because a reference to it is returned and has to outlive the call.
    const std::string& GetClassName() const override
    {
        static const std::string name = "OtherPower";
        return name;
    }
};

// Follows the example through every stage: the messages for newly made powers, the rows with their
// indices shifted to 0-based, and the limits put on the parameters.
TEST(FenskeHallTest, ImportsTheThreeAtomExample)
{
    Crystal crystal;
    MakeCubic(crystal);
    ZScatterer z("Z", crystal, 0, 0, 0, 0, 0, 0);
    testing::internal::CaptureStdout();
    Import(z, kExample);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Scattering powerCnot found, creating it..."), std::string::npos);
    EXPECT_NE(out.find("Scattering powerOnot found, creating it..."), std::string::npos);
    // The text starts with a digit, so its first line is the count and must not be dropped as a
    // title.
    EXPECT_EQ(out.find("getting rid of first line"), std::string::npos);

    ObjRegistry<ScatteringPower>& powers = crystal.GetScatteringPowerRegistry();
    ASSERT_EQ(powers.GetCount(), 2);
    EXPECT_EQ(powers.GetByIndex(0).GetName(), "C");
    EXPECT_EQ(powers.GetByIndex(0).GetClassName(), "ScatteringPowerAtom");
    EXPECT_EQ(powers.GetByIndex(1).GetName(), "O");

    ASSERT_EQ(z.GetZAtomRegistry().GetCount(), 3);
    // A row's name is its symbol and its 1-based place in the whole fragment, so the oxygen is O3
    // and not O1.
    const char* names[] = {"C1", "C2", "O3"};
    // The oxygen's bond atom 2 in the text becomes index 1. The first row has no real bond and
    // gets 0.
    const int bonds[] = {0, 0, 1};
    const float lengths[] = {0, 1.54f, 1.43f};
    for (int i = 0; i < 3; ++i) {
        const ZAtom& row = z.GetZAtomRegistry().GetByIndex(i);
        EXPECT_EQ(row.GetName(), names[i]);
        EXPECT_EQ(row.GetBondAtom(), bonds[i]);
        EXPECT_FLOAT_EQ(row.GetBondLength(), lengths[i]);
        EXPECT_EQ(row.GetOccupancy(), 1.0f);
    }
    EXPECT_EQ(PowerOfRow(z, 0), &powers.GetByIndex(0));
    // Both carbon rows point to the same object, so the second C found the power made for the
    // first.
    EXPECT_EQ(PowerOfRow(z, 1), &powers.GetByIndex(0));
    EXPECT_EQ(PowerOfRow(z, 2), &powers.GetByIndex(1));
    EXPECT_EQ(z.GetAngleAtom(2), 0);
    // 109.5 degrees times pi / 180 is 1.9111355 radians.
    EXPECT_NEAR(z.GetAngle(2), 1.9111355f, 1e-6);

    // The imported geometry is held by tight relative limits.
    const RefinablePar& length = ParNamed(z, "Length1-0");
    EXPECT_TRUE(length.IsLimited());
    // The limits lie 0.03 either side of the length 1.54; those of the angle below lie 0.01
    // radians either side of its value.
    EXPECT_NEAR(length.GetMin(), 1.51, 1e-5);
    EXPECT_NEAR(length.GetMax(), 1.57, 1e-5);
    const RefinablePar& angle = ParNamed(z, "Angle2-1-0");
    EXPECT_NEAR(angle.GetMin(), 1.9011355, 1e-6);
    EXPECT_NEAR(angle.GetMax(), 1.9211355, 1e-6);
    EXPECT_TRUE(ParNamed(z, "Dihed2-1-0-0").IsLimited());
}

TEST(FenskeHallTest, ATitleLineIsThereExactlyWhenTheFileDoesNotStartWithADigit)
{
    struct Case {
        std::string text;
        bool title;
        long rows;
    };
    const Case cases[] = {
        {"Ethanol, sort of\n3\nC 1\nC 1 1.54\nO 2 1.43 1 109.5\n", true, 3},
        {std::string(300, 'x') + "\n1\nC 1\n", true, 1},
        {"1\nC 1\n", false, 1},
        {"2\nC 1\n\nO 1 1.2\n", false, 2},  // blank lines carry no field
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        Crystal crystal;
        MakeCubic(crystal);
        ZScatterer z("Z", crystal, 0, 0, 0, 0, 0, 0);
        testing::internal::CaptureStdout();
        Import(z, c.text);
        const std::string out = testing::internal::GetCapturedStdout();
        // Compared with the flag in both directions, so a title line dropped without need fails as
        // surely as one that was kept.
        EXPECT_EQ(out.find("ZScatterer::ImportFenskeHallZMatrix():getting rid of first line...") != std::string::npos,
                  c.title);
        EXPECT_EQ(z.GetZAtomRegistry().GetCount(), c.rows);
    }
}

// The crystal already holds a power named C, but of another class. The import must pass it over
// and make an atomic C, then reuse that one for the second row.
TEST(FenskeHallTest, AnAtomicPowerIsFoundByNameAndClass)
{
    Crystal crystal;
    MakeCubic(crystal);
    OtherPower* other = new OtherPower("C");
    crystal.AddScatteringPower(other);
    ZScatterer z("Z", crystal, 0, 0, 0, 0, 0, 0);
    Import(z, "2\nC 1\nC 1 1.5\n");
    ASSERT_EQ(crystal.GetScatteringPowerRegistry().GetCount(), 2);
    const ScatteringPower* carbon = PowerOfRow(z, 0);
    EXPECT_NE(carbon, other);
    EXPECT_EQ(carbon->GetClassName(), "ScatteringPowerAtom");
    EXPECT_EQ(PowerOfRow(z, 1), carbon);
}

// Besides the message, the test checks that a refused import leaves no trace, even when the error
// comes in the last row, after earlier rows have been read.
TEST(FenskeHallTest, MalformedFilesAreRefusedAndChangeNothing)
{
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"", "the file is empty"},
        {"Title only\n", "ends before the number of atoms"},
        {" 3\nC 1\nC 1 1.54\nO 2 1.43 1 109.5\n", "line 2: expected the number of atoms"},
        {"0\n", "line 1: the number of atoms must be at least 1"},
        {"Negative\n-2\n", "line 2: the number of atoms must be at least 1"},
        {"-2\nC 1\n", "line 2: expected the number of atoms"},  // a leading '-' is no digit: a title
        {"2.5\nC 1\nC 1 1.5\n", "line 1: expected the number of atoms"},
        {"3\nC 1\nC 1 1.54\n", "ends after line 3 with 2 of the 3 atoms"},
        {"3\nC 1\nC 1 abc\nO 2 1.43 1 109.5\n", "line 3: the bond length \"abc\" is not a number"},
        {"3\nC 1\nC 1 1.54\nO 2 1.43 1,5 109.5\n", "line 4: the angle atom \"1,5\" is not an integer"},
        {"2\nC 1\nC 1 1e40\n", "line 3: the bond length \"1e40\" is not a number"},
        {"2\nC 1\nO 1 1.2 3\n", "line 3: atom 2 needs 3 fields, found 4"},
        {"2\nC\nO 1 1.2\n", "line 2: atom 1 needs 2 fields, found 1"},
        {"3\nC 1\nC 2 1.54\nO 2 1.43 1 109.5\n", "line 3: the bond atom 2 is not an earlier atom"},
        {"3\nC 1\nC 0 1.54\nO 2 1.43 1 109.5\n", "line 3: the bond atom 0 is not an earlier atom"},
        {"3\nC 1\nC 1 1.54\nO 1 1.43 1 109.5\n", "line 4: the bond atom and the angle atom are the same atom (1)"},
        {"4\nC 1\nC 1 1.5\nC 2 1.5 1 109\nO 3 1.4 2 109 4 60\n", "line 5: the dihedral atom 4 is not an earlier atom"},
        // A symbol no element table knows: the C made for line 2 must go too.
        {"3\nC 1\nC 1 1.54\nQq 2 1.43 1 109.5\n", "line 4: no scattering power can be made for the symbol \"Qq\""},
    };
    // The cases share one crystal and one fragment, so something left behind by a refused file
    // would also show in the cases after it.
    Crystal crystal;
    MakeCubic(crystal);
    ZScatterer z("Z", crystal, 0, 0, 0, 0, 0, 0);
    // Taken after the setup, so powers already registered elsewhere do not disturb the comparison.
    const long allPowers = gScatteringPowerRegistry.GetCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Written out instead of EXPECT_THROW because the message has to be examined too.
        try {
            Import(z, c.text);
            ADD_FAILURE() << "no exception";
        } catch (const KestrixException& e) {
            EXPECT_NE(e.GetMessage().find(c.message), std::string::npos) << e.GetMessage();
            // Searching backwards from position 0 can match just at the start, so this checks the
            // prefix.
            EXPECT_EQ(e.GetMessage().rfind("ZScatterer::ImportFenskeHallZMatrix(): ", 0), 0u) << e.GetMessage();
        }
        EXPECT_EQ(z.GetZAtomRegistry().GetCount(), 0);
        // A fragment without rows has 7 parameters; lengths or angles left from a discarded row
        // would raise the number.
        EXPECT_EQ(z.GetParCount(), 7);
        EXPECT_EQ(crystal.GetScatteringPowerRegistry().GetCount(), 0);
        EXPECT_EQ(gScatteringPowerRegistry.GetCount(), allPowers);
    }
}

TEST(FenskeHallTest, ImportIntoAFragmentWithRowsIsRefused)
{
    Crystal crystal;
    MakeCubic(crystal);
    ZScatterer z("Z", crystal, 0, 0, 0, 0, 0, 0);
    Import(z, "1\nC 1\n");
    EXPECT_THROW(Import(z, kExample), KestrixException);
    EXPECT_EQ(z.GetZAtomRegistry().GetCount(), 1);
    // The example also needs an oxygen. A count still at 1 shows that the refusal comes before
    // powers are created.
    EXPECT_EQ(crystal.GetScatteringPowerRegistry().GetCount(), 1);
}

TEST(FenskeHallTest, ExportWritesTheCountThenEveryRowOnce)
{
    Crystal crystal;
    MakeCubic(crystal);
    ScatteringPowerAtom* carbon = new ScatteringPowerAtom("C", "C", 1.0f);
    // Name and element symbol differ on purpose: the expected text has "Ow", so the export writes
    // the power's name.
    ScatteringPowerAtom* oxygen = new ScatteringPowerAtom("Ow", "O", 1.0f);
    crystal.AddScatteringPower(carbon);
    crystal.AddScatteringPower(oxygen);

    ZScatterer empty("Z", crystal, 0, 0, 0, 0, 0, 0);
    // A fragment without rows gives empty text, not a count of 0.
    EXPECT_EQ(Export(empty), "");

    ZScatterer one("Z", crystal, 0, 0, 0, 0, 0, 0);
    one.AddAtom("A", carbon, 0, 0, 0, 0, 0, 0, 1);
    EXPECT_EQ(Export(one), "1\nC 1\n");

    ZScatterer five("Z", crystal, 0, 0, 0, 0, 0, 0);
    five.AddAtom("A", carbon, 0, 0, 0, 0, 0, 0, 1);
    five.AddAtom("B", carbon, 0, 1.54f, 0, 0, 0, 0, 1);
    five.AddAtom("C", oxygen, 1, 1.43f, 0, 109.5f * kDeg, 0, 0, 1);
    // This row comes out as "C 3 1.3 2 120 1 60": indices 2, 1 and 0 each go up by one and the
    // angles return to degrees. The occupancy 0.5 has no field in the format and is not written.
    five.AddAtom("D", carbon, 2, 1.3f, 1, 120 * kDeg, 0, 60 * kDeg, 0.5f);
    five.AddAtom("E", oxygen, 0, 1.25f, 1, 180 * kDeg, 2, 300 * kDeg, 1);
    EXPECT_EQ(Export(five), "5\nC 1\nC 1 1.54\nOw 2 1.43 1 109.5\nC 3 1.3 2 120 1 60\nOw 1 1.25 2 180 3 300\n");
}

// A dummy atom has no power whose name could be written, and the name "C ring" would split into
// two fields when read back.
TEST(FenskeHallTest, ExportRefusesWhatCouldNotBeReadBack)
{
    Crystal crystal;
    MakeCubic(crystal);
    ScatteringPowerAtom* carbon = new ScatteringPowerAtom("C", "C", 1.0f);
    ScatteringPowerAtom* spaced = new ScatteringPowerAtom("C ring", "C", 1.0f);
    crystal.AddScatteringPower(carbon);
    crystal.AddScatteringPower(spaced);

    ZScatterer dummy("Z", crystal, 0, 0, 0, 0, 0, 0);
    dummy.AddAtom("A", carbon, 0, 0, 0, 0, 0, 0, 1);
    dummy.AddAtom("X", nullptr, 0, 1, 0, 0, 0, 0, 1);
    ZScatterer blank("Z", crystal, 0, 0, 0, 0, 0, 0);
    blank.AddAtom("A", carbon, 0, 0, 0, 0, 0, 0, 1);
    blank.AddAtom("B", spaced, 0, 1.4f, 0, 0, 0, 0, 1);
    for (const ZScatterer* z : {&dummy, &blank}) {
        std::ostringstream out;
        EXPECT_THROW(z->ExportFenskeHallZMatrix(out), KestrixException);
        // The first row of both fragments could be written, yet the stream stays empty, so the
        // rows are checked before output starts.
        EXPECT_EQ(out.str(), "");
    }
}

TEST(FenskeHallTest, WrittenFragmentReadsBackWithTheSamePowersAndGeometry)
{
    Crystal crystal;
    MakeCubic(crystal);
    ScatteringPowerAtom* carbon = new ScatteringPowerAtom("C", "C", 1.0f);
    ScatteringPowerAtom* nitrogen = new ScatteringPowerAtom("N", "N", 1.0f);
    crystal.AddScatteringPower(carbon);
    crystal.AddScatteringPower(nitrogen);
    ZScatterer original("Z", crystal, 0, 0, 0, 0, 0, 0);
    // Row 0 is given indices of later rows, an angle and an occupancy to show that none of this
    // reaches the copy.
    original.AddAtom("a", nitrogen, 3, 2.0f, 1, 0.3f, 2, 0.4f, 0.7f);  // row 0's values are not written
    original.AddAtom("b", carbon, 0, 1.47f, 0, 0, 0, 0, 1);
    original.AddAtom("c", carbon, 1, 1.53f, 0, 111.3f * kDeg, 0, 0, 1);
    original.AddAtom("d", nitrogen, 2, 1.33f, 1, 117.9f * kDeg, 0, 301.7f * kDeg, 1);
    original.AddAtom("e", carbon, 1, 1.51f, 2, 108.2f * kDeg, 3, 62.25f * kDeg, 1);

    std::istringstream in(Export(original));
    ZScatterer copy("Z", crystal, 0, 0, 0, 0, 0, 0);
    copy.ImportFenskeHallZMatrix(in);
    // The copy is made in the same crystal, so the import finds both powers by name and adds none.
    EXPECT_EQ(crystal.GetScatteringPowerRegistry().GetCount(), 2);
    ASSERT_EQ(copy.GetZAtomRegistry().GetCount(), 5);
    const char* names[] = {"N1", "C2", "C3", "N4", "C5"};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const ZAtom& a = original.GetZAtomRegistry().GetByIndex(i);
        const ZAtom& b = copy.GetZAtomRegistry().GetByIndex(i);
        EXPECT_EQ(b.GetName(), names[i]);
        EXPECT_EQ(b.GetScatteringPower(), a.GetScatteringPower());
        EXPECT_EQ(b.GetOccupancy(), 1.0f);
        if (i == 0) {
            EXPECT_EQ(b.GetBondAtom(), 0);
            // Exact zeros, since the first line carries no geometry to be read or rounded.
            EXPECT_EQ(b.GetBondLength(), 0);
            EXPECT_EQ(b.GetAngle(), 0);
            EXPECT_EQ(b.GetDihedral(), 0);
            continue;
        }
        EXPECT_EQ(b.GetBondAtom(), a.GetBondAtom());
        // The tolerance allows for the trip through decimal text and, for the angles, through
        // degrees.
        EXPECT_NEAR(b.GetBondLength(), a.GetBondLength(), 1e-5);
        // The text gives an angle from the third row on and a dihedral from the fourth, so the
        // comparisons begin there.
        if (i >= 2) {
            EXPECT_EQ(b.GetAngleAtom(), a.GetAngleAtom());
            EXPECT_NEAR(b.GetAngle(), a.GetAngle(), 1e-5);
        }
        if (i >= 3) {
            EXPECT_EQ(b.GetDihedralAtom(), a.GetDihedralAtom());
            EXPECT_NEAR(b.GetDihedral(), a.GetDihedral(), 1e-5);
        }
    }
}

} // namespace
} // namespace KestrixTest
