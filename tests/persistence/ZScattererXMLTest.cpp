// XML of Z-matrix fragments, their rows and polyhedra.
#include <gtest/gtest.h>

#include <string>

#include "structure/Crystal.h"
#include "structure/ScatteringPowerAtom.h"
#include "structure/ZPolyhedron.h"
#include "structure/ZScatterer.h"
#include "tests/persistence/PersistenceTestSupport.h"

namespace KestrixTest {
namespace {

// Angles go through the C++ interface in radians but are written to XML in degrees, so 90 * kDeg
// in the code reads back as 90 in the text.
constexpr float kDeg = 3.14159265f / 180;

// A cubic P1 crystal with the powers C and O; the fragments read in it.
class ZScattererXML : public WorkingSetTest {
protected:
    void SetUp() override
    {
        WorkingSetTest::SetUp();
        crystal = new Crystal;
        crystal->Init(10, 10, 10, 90 * kDeg, 90 * kDeg, 90 * kDeg, "P1", "Box");
        carbon = new ScatteringPowerAtom("C", "C");
        oxygen = new ScatteringPowerAtom("O", "O");
        crystal->AddScatteringPower(carbon);
        crystal->AddScatteringPower(oxygen);
    }

    // C1-C2-O3 and a dummy row X4, each bonded to the row before.
    ZScatterer* MakeChain()
    {
        // The arguments of AddAtom run in pairs after the name and the power: bond row and length,
        // angle row and angle, dihedral row and torsion, then the occupancy. Rows count from 0, so
        // X4 hangs on row 2 at length 1, makes 100 degrees with row 1 and a torsion of 60 degrees
        // with row 0.
        auto* z = new ZScatterer("Chain", *crystal, 0.1f, 0.2f, 0.3f, 10 * kDeg, 20 * kDeg, 30 * kDeg);
        z->AddAtom("C1", carbon, 0, 0, 0, 0, 0, 0, 1);
        z->AddAtom("C2", carbon, 0, 1.5f, 0, 0, 0, 0, 1);
        z->AddAtom("O3", oxygen, 1, 1.4f, 0, 110 * kDeg, 0, 0, 0.5f);
        z->AddAtom("X4", nullptr, 2, 1.0f, 1, 100 * kDeg, 0, 60 * kDeg, 1);
        // The pivot is C2 and not row 0, so a pivot lost in the XML would show as a changed index.
        z->SetPivotAtom(1);
        return z;
    }

    // A new fragment of the crystal reads text.
    ZScatterer& Read(const std::string& text)
    {
        auto* z = new ZScatterer("", *crystal, 0, 0, 0, 0, 0, 0);
        // The fragment is handed to owned before the read, so a read that throws does not leak it.
        // This also destroys the fragment of the previous call, so a reference from Read holds
        // only until the next Read or TearDown.
        owned.reset(z);
        ReadText(*z, text);
        return *z;
    }

    Crystal* crystal = nullptr;
    ScatteringPowerAtom* carbon = nullptr;
    ScatteringPowerAtom* oxygen = nullptr;
    std::unique_ptr<ZScatterer> owned;

    void TearDown() override
    {
        // Members of the fixture are destroyed only after TearDown has ended. The explicit reset
        // makes the fragment go before the base class clears up.
        owned.reset();
        WorkingSetTest::TearDown();
    }
};

TEST_F(ZScattererXML, FragmentWithoutRowsIsSevenParsWithoutPivot)
{
    // With no rows there is no row to name as pivot, so no PivotAtom element is expected. The
    // second argument of WriteText is the indent level, two spaces each.
    ZScatterer z("Empty", *crystal, 0.1f, 0.2f, 0.3f, 90 * kDeg, 0, 0);
    EXPECT_EQ(WriteText(z, 2),
              "    <ZScatterer Name=\"Empty\">\n"
              "      <Par Refined=\"1\" Limited=\"0\" Min=\"0\" Max=\"1\" Name=\"x\">0.1</Par>\n"
              "      <Par Refined=\"1\" Limited=\"0\" Min=\"0\" Max=\"1\" Name=\"y\">0.2</Par>\n"
              "      <Par Refined=\"1\" Limited=\"0\" Min=\"0\" Max=\"1\" Name=\"z\">0.3</Par>\n"
              "      <Par Refined=\"0\" Limited=\"1\" Min=\"0\" Max=\"1\" Name=\"Occup\">1</Par>\n"
              "      <Par Refined=\"1\" Limited=\"0\" Min=\"0\" Max=\"360\" Name=\"Phi\">90</Par>\n"
              "      <Par Refined=\"1\" Limited=\"0\" Min=\"0\" Max=\"360\" Name=\"Chi\">0</Par>\n"
              "      <Par Refined=\"1\" Limited=\"0\" Min=\"0\" Max=\"360\" Name=\"Psi\">0</Par>\n"
              "    </ZScatterer>\n");
}

TEST_F(ZScattererXML, RowsReferencesAndPivotSurviveARoundTrip)
{
    std::unique_ptr<ZScatterer> chain(MakeChain());
    const std::string text = WriteText(*chain, 1);
    // The dummy row is told by its lack of a ScattPow attribute. References are written as row
    // names, not as indices, and the pivot follows the last row.
    EXPECT_NE(text.find("\n    <ZAtom Name=\"X4\" BondAtom=\"O3\" AngleAtom=\"C2\" DihedAtom=\"C1\">\n"
                        "      <Par Refined=\"1\" Limited=\"1\" Min=\"1\" Max=\"5\" Name=\"BondLength\">1</Par>\n"
                        "      <Par Refined=\"1\" Limited=\"0\" Min=\"0\" Max=\"360\" Name=\"Angle\">100</Par>\n"
                        "      <Par Refined=\"1\" Limited=\"0\" Min=\"0\" Max=\"360\" Name=\"DihedAng\">60</Par>\n"
                        "      <Par Refined=\"0\" Limited=\"1\" Min=\"0\" Max=\"1\" Name=\"Occup\">1</Par>\n"
                        "    </ZAtom>\n"
                        "    <PivotAtom Name=\"C2\"/>\n"
                        "  </ZScatterer>\n"),
              std::string::npos)
        << text;
    // Row 0 was added with index 0 for all its references, so it names itself three times.
    EXPECT_NE(text.find("<ZAtom Name=\"C1\" ScattPow=\"C\" BondAtom=\"C1\" AngleAtom=\"C1\" DihedAtom=\"C1\">"),
              std::string::npos);

    // The rows name their powers, so the text is read into a fragment of the same crystal, where
    // "C" and "O" can be found.
    ZScatterer& back = Read(text);
    // Row 0's bond length is not used; its 0 comes back clamped to the limit.
    std::string clamped = text;
    const std::string zero = "Name=\"BondLength\">0<";
    // Bond lengths are limited to 1 to 5, which turns the 0 of row 0 into 1. Its length is the
    // only one written as 0 (the others are 1.5, 1.4 and 1), so the first match is the right one.
    clamped.replace(clamped.find(zero), zero.size(), "Name=\"BondLength\">1<");
    EXPECT_EQ(WriteText(back, 1), clamped);
    EXPECT_EQ(back.GetName(), "Chain");
    EXPECT_EQ(back.GetPivotAtom(), 1);
    // Four rows give three components, as the dummy X4 has no power and is not counted.
    EXPECT_EQ(back.GetComponentCount(), 3);
    EXPECT_EQ(back.GetZAtomRegistry().GetByIndex(3).GetScatteringPower(), nullptr);
    EXPECT_EQ(back.GetZAtomRegistry().GetByIndex(2).GetScatteringPower(), oxygen);
    EXPECT_EQ(back.GetDihedralAtom(3), 0);
    EXPECT_NEAR(back.GetAngle(3), 100 * kDeg, 1e-5);
    // The parameter names follow the references read.
    for (const char* name : {"Length1-0", "Angle2-1-0", "Dihed3-2-1-0", "Occupancy3"}) {
        // The numbers in a name are the row and then its references: "Dihed3-2-1-0" is the torsion
        // of row 3, bonded to 2, with angle atom 1 and dihedral atom 0.
        bool found = false;
        for (long i = 0; i < back.GetParCount(); ++i) found = found || back.GetPar(i).GetName() == name;
        EXPECT_TRUE(found) << name;
    }
    // The geometry is that of the original.
    back.UpdateCoordinates();
    chain->UpdateCoordinates();
    // The loop runs over rows, not components, so the position of the dummy is compared too.
    for (int row = 0; row < 4; ++row) {
        EXPECT_NEAR(back.GetOrthXCoords()(row), chain->GetOrthXCoords()(row), 1e-4);
        EXPECT_NEAR(back.GetOrthZCoords()(row), chain->GetOrthZCoords()(row), 1e-4);
    }
}

TEST_F(ZScattererXML, ReferencesResolveToTheLastRowOfTheName)
{
    // The rows are C, N, O, C, H with indices 0 to 4. A name is looked up among the rows read so
    // far, with the row being read included, so "C" means row 0 for rows 1 and 2 but row 3 from
    // the second "C" on. The self references in rows 0 to 2 stand where a short chain has no use
    // for the reference.
    ZScatterer& z = Read("<ZScatterer Name=\"Twins\">\n"
                         "<ZAtom Name=\"C\" ScattPow=\"C\" BondAtom=\"C\" AngleAtom=\"C\" DihedAtom=\"C\"></ZAtom>\n"
                         "<ZAtom Name=\"N\" ScattPow=\"C\" BondAtom=\"C\" AngleAtom=\"N\" DihedAtom=\"N\"></ZAtom>\n"
                         "<ZAtom Name=\"O\" ScattPow=\"O\" BondAtom=\"N\" AngleAtom=\"C\" DihedAtom=\"O\">"
                         "<Par Name=\"Angle\">109</Par></ZAtom>\n"
                         "<ZAtom Name=\"C\" ScattPow=\"C\" BondAtom=\"O\" AngleAtom=\"N\" DihedAtom=\"C\">"
                         "<Par Name=\"Angle\">180</Par></ZAtom>\n"
                         "<ZAtom Name=\"H\" BondAtom=\"C\" AngleAtom=\"O\" DihedAtom=\"N\">"
                         "<Par Name=\"Angle\">109</Par></ZAtom>\n"
                         "<PivotAtom Name=\"C\"/>\n"
                         "</ZScatterer>");
    EXPECT_EQ(z.GetAngleAtom(2), 0);
    // The second "C" names itself: on a straight angle its torsion is unused.
    EXPECT_EQ(z.GetDihedralAtom(3), 3);
    EXPECT_EQ(z.GetBondAtom(4), 3);
    EXPECT_EQ(z.GetPivotAtom(), 3);
    // Names that are not distinct do not come back as they were.
    EXPECT_NE(FailureOf([&] {
                  // The third row would need row 0 as its angle atom, but "C" now finds the row
                  // itself, index 2. Unlike a torsion on a straight angle, the angle of row 2 is
                  // needed, so the read fails.
                  Read("<ZScatterer><ZAtom Name=\"C\" ScattPow=\"C\"></ZAtom>"
                       "<ZAtom Name=\"N\" ScattPow=\"C\" BondAtom=\"C\"></ZAtom>"
                       "<ZAtom Name=\"C\" ScattPow=\"C\" BondAtom=\"N\" AngleAtom=\"C\"></ZAtom></ZScatterer>");
              }).find("the angle atom 2 is not an earlier atom"),
              std::string::npos);
}

TEST_F(ZScattererXML, RowsWithoutParElementsKeepTheStartValues)
{
    ZScatterer& z = Read("<ZScatterer><ZAtom Name=\"A\" ScattPow=\"C\"></ZAtom>"
                         "<ZAtom Name=\"B\" ScattPow=\"C\" BondAtom=\"A\"><Par Name=\"BondLength\">1.2</Par></ZAtom>"
                         "<ZAtom Name=\"D\" BondAtom=\"B\" AngleAtom=\"A\"><Par Name=\"Occup\">0.5</Par></ZAtom>"
                         "</ZScatterer>");
    EXPECT_FLOAT_EQ(z.GetBondLength(1), 1.2f);
    // A length that was never read stays at its start value 0, although the lower limit is 1. Only
    // a value that is read gets clamped.
    EXPECT_FLOAT_EQ(z.GetBondLength(2), 0);
    EXPECT_FLOAT_EQ(z.GetAngle(2), 0);
    // The torsion starts at 1, unlike the length and the angle.
    EXPECT_FLOAT_EQ(z.GetDihedral(2), 1);
    EXPECT_EQ(z.GetZAtomRegistry().GetByIndex(2).GetScatteringPower(), nullptr);
    EXPECT_FLOAT_EQ(z.GetZAtomRegistry().GetByIndex(2).GetOccupancy(), 0.5f);
}

TEST_F(ZScattererXML, UnusableRowsAreRefusedWithTheirCause)
{
    // Every case starts with one valid row A, so a count of 1 means that nothing of the second row
    // stayed behind.
    const std::string first = "<ZScatterer Name=\"F\"><ZAtom Name=\"A\" ScattPow=\"C\"></ZAtom>";
    struct Case {
        std::string text;
        const char* message;
        long rowsKept;
    };
    // How many rows remain depends on when the fault shows. An unknown name or a bad bond atom
    // leaves no trace of its row. Whether a dihedral atom is needed depends on the angle in the
    // Par elements, so row D, with 109 degrees, is still there when it is refused and the count is
    // 4. Text that breaks off inside B likewise leaves B in place.
    const Case cases[] = {
        {first + "<ZAtom Name=\"B\" ScattPow=\"Si\" BondAtom=\"A\"></ZAtom></ZScatterer>",
         "ObjRegistry<T>::Find(Si): Not found !!", 1},
        {first + "<ZAtom Name=\"B\" ScattPow=\"C\" BondAtom=\"Q\"></ZAtom></ZScatterer>",
         "ObjRegistry<T>::Find(Q): Not found !!", 1},
        // A row bonded to itself could not be placed.
        {first + "<ZAtom Name=\"B\" ScattPow=\"C\" BondAtom=\"B\"></ZAtom></ZScatterer>", "not an earlier atom", 1},
        {first + "<ZAtom Name=\"B\" ScattPow=\"C\" BondAtom=\"A\"></ZAtom>"
                 "<ZAtom Name=\"C\" ScattPow=\"C\" BondAtom=\"B\" AngleAtom=\"A\" DihedAtom=\"A\"></ZAtom>"
                 "<ZAtom Name=\"D\" ScattPow=\"C\" BondAtom=\"C\" AngleAtom=\"B\" DihedAtom=\"D\">"
                 "<Par Name=\"Angle\">109</Par></ZAtom></ZScatterer>",
         "dihedral atom", 4},
        {first + "<PivotAtom Name=\"Z\"/></ZScatterer>", "ObjRegistry<T>::Find(Z): Not found !!", 1},
        {first + "<ZAtom Name=\"B\" ScattPow=\"C\" BondAtom=\"A\"><Par Name=\"Angle\">10", "</ZAtom>", 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        // The fragment is held here and not made by Read, because its rows are counted after the
        // failed read.
        std::unique_ptr<ZScatterer> z(new ZScatterer("", *crystal, 0, 0, 0, 0, 0, 0));
        EXPECT_NE(FailureOf([&] { ReadText(*z, k.text); }).find(k.message), std::string::npos);
        EXPECT_EQ(z->GetZAtomRegistry().GetCount(), k.rowsKept);
    }
}

TEST_F(ZScattererXML, PolyhedronComesBackAsAFragmentOfTheSameRows)
{
    crystal->AddScatterer(new ZPolyhedron(1, *crystal, 0.5f, 0.5f, 0.5f, "Octa", carbon, oxygen, 2.0f, 0, 0.1f,
                                          0.2f, 0.3f));
    const std::string text = WriteText(*crystal, 1);
    // The new crystal has no powers of its own; those that the rows name must come from the same
    // text.
    Crystal back;
    ReadText(back, text);
    ASSERT_EQ(back.GetScattererCount(), 1);
    const ZScatterer* z = dynamic_cast<const ZScatterer*>(&back.GetScatterer(0));
    ASSERT_NE(z, nullptr);
    // The polyhedron type is not kept, only its rows. The equal text below shows that both types
    // are written in the same form.
    EXPECT_EQ(dynamic_cast<const ZPolyhedron*>(z), nullptr);
    EXPECT_EQ(z->GetZAtomRegistry().GetCount(), 7);
    EXPECT_EQ(z->GetComponentCount(), 7);
    EXPECT_EQ(WriteText(back, 1), text);
}

} // namespace
} // namespace KestrixTest
