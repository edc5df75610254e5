/*
 * Checks Z-matrix fragments, whose rows each place an atom by a bond length, an angle and a
 * dihedral to earlier rows. A test builds a fragment row by row, in order, and then reads it back
 * as Cartesian positions, parameters, scattering components, a clone or recorded drawing calls.
 * Most tests share the crystal and powers of S() and must leave them unchanged; those that need
 * another cell or space group make their own crystal. The drawing tests put a recorder in place of
 * the global drawer and restore the previous one afterwards.
 */
#include "structure/ZScatterer.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "framework/KestrixException.h"
#include "framework/RefinablePar.h"
#include "structure/Crystal.h"
#include "structure/GLDrawer.h"
#include "structure/ScatteringPowerAtom.h"
#include "tests/structure/ZScattererTestSupport.h"

namespace KestrixTest {
namespace {

// One crystal and two powers for every test that does not change them
// (the powers of a run are limited, and shared by all the structure tests).
struct Shared {
    Crystal crystal;
    ScatteringPowerAtom* carbon;
    ScatteringPowerAtom* oxygen;
};
// Builds the shared objects on the first call and returns the same ones from then on. They are
// never deleted, so the crystal and its powers outlive every fragment that refers to them.
Shared& S()
{
    static Shared* shared = [] {
        Shared* s = new Shared;
        // The tests below count on a cell edge of 10 A: a fractional x of 0.3 puts row 0 at 3 A,
        // and component coordinates are compared with the position divided by 10.
        MakeCubic(s->crystal);
        s->carbon = new ScatteringPowerAtom("C", "C", 1.0f);
        s->oxygen = new ScatteringPowerAtom("O", "O", 1.0f);
        s->crystal.AddScatteringPower(s->carbon);
        s->crystal.AddScatteringPower(s->oxygen);
        return s;
    }();
    return *shared;
}

// The default tolerance suits expected values written with three decimals. The last coordinate is
// called z0 because z is the fragment.
void ExpectAt(const ZScatterer& z, int row, double x, double y, double z0, double tol = 1e-3)
{
    const Point p = RowPosition(z, row);
    EXPECT_NEAR(p.x, x, tol) << "row " << row;
    EXPECT_NEAR(p.y, y, tol) << "row " << row;
    EXPECT_NEAR(p.z, z0, tol) << "row " << row;
}

// Rows 0, 1, 2 of the first examples: 1.5 A bonds at 120 degrees.
void AddTriangle(ZScatterer& z, int row2BondAtom)
{
    // The arguments after the power are bond atom, bond length, angle atom, angle, dihedral atom,
    // dihedral and occupancy. Row 0 has nothing earlier to refer to, so its references and lengths
    // are placeholders.
    z.AddAtom("A", S().carbon, 0, 0, 0, 0, 0, 0, 1);
    z.AddAtom("B", S().carbon, 0, 1.5f, 0, 0, 0, 0, 1);
    // 1 - row2BondAtom picks the other of rows 0 and 1 as the angle atom, since the two references
    // must differ.
    z.AddAtom("C", S().carbon, row2BondAtom, 1.5f, 1 - row2BondAtom, 120 * kDeg, 0, 0, 1);
}

TEST(ZScattererGeometryTest, FirstRowsLieOnTheXAxisAndInTheXYPlane)
{
    struct Case {
        int row2BondAtom;
        double x2, y2;
    };
    // Bonded to row 0, row 2 lies at 1.5 * cos 120 = -0.75 and 1.5 * sin 120 = 1.299. Bonded to
    // row 1, the angle opens towards row 0, so x becomes 1.5 + 0.75 = 2.25 and y stays the same.
    for (const Case& c : {Case{0, -0.75, 1.299}, Case{1, 2.25, 1.299}}) {
        SCOPED_TRACE(c.row2BondAtom);
        ZScatterer z("Z", S().crystal, 0, 0, 0, 0, 0, 0);
        AddTriangle(z, c.row2BondAtom);
        ExpectAt(z, 0, 0, 0, 0);
        ExpectAt(z, 1, 1.5, 0, 0);
        ExpectAt(z, 2, c.x2, c.y2, 0);
    }
}

TEST(ZScattererGeometryTest, LaterRowsFollowTheDihedralWithTheIupacSign)
{
    struct Case {
        float dihedral;
        double z3;
    };
    // The two dihedrals give mirror images in the xy plane, so x and y agree and only z changes
    // sign. Its size is 1.5 * sin 109.47 * sin 60 = 1.225, and a positive dihedral puts the atom
    // at negative z.
    for (const Case& c : {Case{60, -1.225}, Case{-60, 1.225}}) {
        SCOPED_TRACE(c.dihedral);
        ZScatterer z("Z", S().crystal, 0, 0, 0, 0, 0, 0);
        AddTriangle(z, 0);
        z.AddAtom("D", S().carbon, 2, 1.5f, 0, 109.47f * kDeg, 1, c.dihedral * kDeg, 1);
        ExpectAt(z, 3, -0.388, 2.086, c.z3);
        EXPECT_NEAR(Distance(z, 3, 2), 1.5, 1e-5);
        EXPECT_NEAR(AngleDeg(z, 3, 2, 0), 109.47, 1e-3);
        // The torsion is signed, so it tells +60 from -60 degrees, which the bond length and the
        // angle above cannot.
        EXPECT_NEAR(TorsionDeg(z, 3, 2, 0, 1), c.dihedral, 1e-3);
    }
}

TEST(ZScattererGeometryTest, OrientationTurnsTheFragmentAboutRowZero)
{
    ZScatterer turnedPhi("Z", S().crystal, 0, 0, 0, 90 * kDeg, 0, 0);
    AddTriangle(turnedPhi, 0);
    ExpectAt(turnedPhi, 0, 0, 0, 0);
    // A phi of 90 degrees carries row 1 from the x axis to the y axis, so phi turns about z.
    ExpectAt(turnedPhi, 1, 0, 1.5, 0);

    ZScatterer turnedPsi("Z", S().crystal, 0, 0, 0, 0, 0, 30 * kDeg);
    AddTriangle(turnedPsi, 0);
    ExpectAt(turnedPsi, 0, 0, 0, 0);
    ExpectAt(turnedPsi, 1, 1.5, 0, 0);
    // Psi turns about x: row 1 stays on that axis, while the 1.299 A that row 2 has in y is shared
    // between y (1.125) and z (0.650).
    ExpectAt(turnedPsi, 2, -0.75, 1.299 * std::cos(30 * kDeg), 1.299 * std::sin(30 * kDeg));
}

// A branched fragment: every interatomic distance must be the same in every
// orientation, the ones that bring a bond onto the z axis (where the row
// placement works in a turned frame) included.
TEST(ZScattererGeometryTest, InternalGeometryIsTheSameInEveryOrientation)
{
    // The rows hang on different bond atoms, and E and F refer to rows placed late themselves, so
    // an error in one row is carried on into others.
    auto build = [](ZScatterer& z) {
        AddTriangle(z, 0);
        z.AddAtom("D", S().carbon, 1, 1.4f, 0, 109.47f * kDeg, 2, 75 * kDeg, 1);
        z.AddAtom("E", S().oxygen, 3, 1.3f, 1, 115 * kDeg, 0, 200 * kDeg, 1);
        z.AddAtom("F", S().oxygen, 2, 1.2f, 0, 100 * kDeg, 3, 310 * kDeg, 1);
    };
    ZScatterer reference("Z", S().crystal, 0, 0, 0, 0, 0, 0);
    build(reference);
    const float orientations[][3] = {{0, 90, 0}, {0, 270, 0}, {37, 90, 11}, {200, 270, 300}, {10, 20, 30}};
    for (const auto& o : orientations) {
        SCOPED_TRACE(testing::Message() << o[0] << " " << o[1] << " " << o[2]);
        ZScatterer z("Z", S().crystal, 0, 0, 0, o[0] * kDeg, o[1] * kDeg, o[2] * kDeg);
        build(z);
        // Six rows give 15 pairs, and each must match the fragment built with zero angles.
        for (int i = 0; i < 6; ++i)
            for (int j = i + 1; j < 6; ++j) EXPECT_NEAR(Distance(z, i, j), Distance(reference, i, j), 2e-4);
    }
    // With chi = 90 degrees rows 0 and 1 lie on the z axis, so row 3 (bonded
    // to 1, angle atom 0) is placed in the turned frame.
    ZScatterer nearAxis("Z", S().crystal, 0, 0, 0, 0, 90 * kDeg, 0);
    build(nearAxis);
    ExpectAt(nearAxis, 1, 0, 0, 1.5, 1e-5);
    EXPECT_NEAR(Distance(nearAxis, 3, 1), 1.4, 1e-5);
    EXPECT_NEAR(AngleDeg(nearAxis, 3, 1, 0), 109.47, 1e-3);
    // Distances are the same in a mirror image, so the signed torsion is needed to show that the
    // turned frame keeps the handedness.
    EXPECT_NEAR(TorsionDeg(nearAxis, 3, 1, 0, 2), 75, 1e-3);
}

TEST(ZScattererGeometryTest, StraightAngleRowLiesOnTheLineWhateverItsDihedral)
{
    for (float angleDeg : {180.0f, 0.0f}) {
        SCOPED_TRACE(angleDeg);
        ZScatterer z("Z", S().crystal, 0, 0, 0, 0, 0, 0);
        AddTriangle(z, 0);
        // The dihedral atom is not read on a straight line, so it is not checked.
        z.AddAtom("D", S().carbon, 2, 1.2f, 0, angleDeg * kDeg, 9, 77 * kDeg, 1);
        EXPECT_NEAR(Distance(z, 3, 2), 1.2, 1e-5);
        const Point along = Minus(RowPosition(z, 3), RowPosition(z, 2));
        const Point line = Minus(RowPosition(z, 0), RowPosition(z, 2));
        // A zero cross product shows only that the three atoms lie on one line; the next check
        // tells on which side the new atom is.
        EXPECT_NEAR(Norm(Cross(along, line)), 0, 1e-5);
        // Both vectors start at row 2. Pointing the same way means an angle of 0, opposite ways
        // 180, so the left value is exactly one of the two and the tolerance hardly matters.
        EXPECT_NEAR(Dot(along, line) > 0 ? 0.0 : 180.0, angleDeg, 1e-9);
    }
}

TEST(ZScattererGeometryTest, CoincidentBondAndAngleAtomsThrowNamingBoth)
{
    ZScatterer z("Z", S().crystal, 0, 0, 0, 0, 0, 0);
    z.AddAtom("R0", S().carbon, 0, 0, 0, 0, 0, 0, 1);
    z.AddAtom("R1", S().carbon, 0, 0, 0, 0, 0, 0, 1);  // on row 0
    z.AddAtom("R2", S().carbon, 0, 1.5f, 1, 90 * kDeg, 0, 0, 1);
    // Row 3 has R1 as its bond atom and R0 as its angle atom, the order in which the message names
    // them. The rows can be added without an error; the clash shows when the coordinates are
    // worked out.
    z.AddAtom("R3", S().carbon, 1, 1.5f, 0, 90 * kDeg, 2, 0, 1);
    // The second attempt checks that a failed update is not taken for a finished one: asking again
    // must throw again instead of leaving stale coordinates in use.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            z.UpdateCoordinates();
            FAIL() << "no exception";
        } catch (const KestrixException& e) {
            EXPECT_EQ(e.GetMessage(), "ZScatterer::UpdateCoordinates(): two atoms (R1 and R0) have the same "
                                      "coordinates (d<1e-5): aborting.");
        }
    }
}

TEST(ZScattererGeometryTest, PivotRowSitsAtTheFragmentPosition)
{
    ZScatterer z("Z", S().crystal, 0.3f, 0.4f, 0.5f, 0.2f, 0.3f, 0.4f);
    AddTriangle(z, 0);
    z.AddAtom("D", S().carbon, 2, 1.5f, 0, 109.47f * kDeg, 1, 60 * kDeg, 1);
    // The pivot is row 0 at first, so that row lies at the fractional position times the 10 A
    // edge: 3, 4 and 5 A.
    ExpectAt(z, 0, 3, 4, 5, 1e-5);
    std::vector<Point> before;
    for (int i = 0; i < 4; ++i) before.push_back(RowPosition(z, i));

    z.SetPivotAtom(2);
    ExpectAt(z, 2, 3, 4, 5, 1e-5);
    // The new pivot moves to the fragment position and takes the rest along. Every row must
    // therefore shift by this same vector, with no turn or change of shape.
    const Point shift = Minus(RowPosition(z, 2), before[2]);
    for (int i = 0; i < 4; ++i) {
        const Point moved = Minus(RowPosition(z, i), before[i]);
        EXPECT_NEAR(Norm(Minus(moved, shift)), 0, 1e-5) << "row " << i;
    }

    // Four rows allow pivots 0 to 3, so these are the first values outside at either end. A
    // refused value must leave the earlier pivot in force.
    for (int bad : {-1, 4}) EXPECT_THROW(z.SetPivotAtom(bad), KestrixException) << bad;
    EXPECT_EQ(z.GetPivotAtom(), 2);
}

TEST(ZScattererGeometryTest, ACellChangeKeepsThePivotAtTheFractionalPosition)
{
    // This test changes the cell, so it needs a crystal of its own; the shared one would carry the
    // change into other tests.
    Crystal crystal;
    MakeCubic(crystal, 10);
    ZScatterer z("Z", crystal, 0.5f, 0.5f, 0.5f, 0, 0, 0);
    z.AddAtom("A", S().carbon, 0, 0, 0, 0, 0, 0, 1);
    z.AddAtom("B", S().carbon, 0, 1.5f, 0, 0, 0, 0, 1);
    // Row 1 lies 1.5 A along x from the pivot: (5 + 1.5) / 10 = 0.65.
    EXPECT_NEAR(z.GetComponentList()(1).mX, 0.65, 1e-6);

    // Only the crystal is told of the new cell, and the fragment has to notice it by itself. Bond
    // lengths stay in A, so row 1 moves to (10 + 1.5) / 20 = 0.575 while the pivot stays at 0.5.
    MakeCubic(crystal, 20);
    ExpectAt(z, 0, 10, 10, 10, 1e-5);
    const ScatteringComponentList& list = z.GetComponentList();
    EXPECT_NEAR(list(0).mX, 0.5, 1e-6);
    EXPECT_NEAR(list(0).mY, 0.5, 1e-6);
    EXPECT_NEAR(list(1).mX, 0.575, 1e-6);
}

TEST(ZScattererParameterTest, EveryParameterHasItsNameTypeLimitsAndFlags)
{
    ZScatterer z("Z", S().crystal, 0, 0, 0, 0, 0, 0);
    AddTriangle(z, 0);
    z.AddAtom("D", S().carbon, 2, 1.5f, 1, 109.47f * kDeg, 0, 60 * kDeg, 1);

    struct Expected {
        std::string name;
        const RefParType* type;
        float min, max;
        bool limited, fixed, used, periodic;
        float displayScale;
    };
    const float twoPi = 2 * kPi;
    // The order counts, because the parameters are compared by index: seven for the whole
    // fragment, then four for each row, which makes 7 + 4 * 4 = 23.
    std::vector<Expected> expected = {
        {"x", gTranslationXRefParType, 0, 1, false, false, true, true, 1},
        {"y", gTranslationYRefParType, 0, 1, false, false, true, true, 1},
        {"z", gTranslationZRefParType, 0, 1, false, false, true, true, 1},
        {"Occupancy", gOccupancyRefParType, 0, 1, true, true, true, false, 1},
        {"Phi", gOrientationRefParType, 0, twoPi, false, false, true, true, 57.29578f},
        {"Chi", gOrientationRefParType, 0, twoPi, false, false, true, true, 57.29578f},
        {"Psi", gOrientationRefParType, 0, twoPi, false, false, true, true, 57.29578f},
    };
    // The numbers in a name are the row itself, then its bond, angle and dihedral atoms, as many
    // as the parameter needs. Row 3 is bonded to 2 with angle atom 1 and dihedral atom 0, hence
    // Dihed3-2-1-0.
    const char* rowNames[4][4] = {{"Length0-0", "Angle0-0-0", "Dihed0-0-0-0", "Occupancy0"},
                                  {"Length1-0", "Angle1-0-0", "Dihed1-0-0-0", "Occupancy1"},
                                  {"Length2-0", "Angle2-0-1", "Dihed2-0-1-0", "Occupancy2"},
                                  {"Length3-2", "Angle3-2-1", "Dihed3-2-1-0", "Occupancy3"}};
    for (int n = 0; n < 4; ++n) {
        // A length is in use from row 1 on, an angle from row 2 and a dihedral from row 3, because
        // earlier rows have too few atoms to refer to. The unused parameters still exist, so each
        // row fills four places.
        expected.push_back({rowNames[n][0], gBondLengthRefParType, 1, 5, true, false, n >= 1, false, 1});
        expected.push_back({rowNames[n][1], gBondAngleRefParType, 0, twoPi, false, false, n >= 2, true, 57.29578f});
        expected.push_back(
            {rowNames[n][2], gDihedralAngleRefParType, 0, twoPi, false, false, n >= 3, true, 57.29578f});
        expected.push_back({rowNames[n][3], gOccupancyRefParType, 0, 1, true, true, true, false, 1});
    }
    ASSERT_EQ(z.GetParCount(), static_cast<long>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Expected& e = expected[i];
        const RefinablePar& p = z.GetPar(static_cast<long>(i));
        SCOPED_TRACE(e.name);
        EXPECT_EQ(p.GetName(), e.name);
        EXPECT_EQ(p.GetType(), e.type);
        EXPECT_FLOAT_EQ(p.GetMin(), e.min);
        EXPECT_FLOAT_EQ(p.GetMax(), e.max);
        EXPECT_EQ(p.IsLimited(), e.limited);
        EXPECT_EQ(p.IsFixed(), e.fixed);
        EXPECT_EQ(p.IsUsed(), e.used);
        EXPECT_EQ(p.IsPeriodic(), e.periodic);
        if (e.periodic) {
            EXPECT_FLOAT_EQ(p.GetPeriod(), e.max);
        }
        // The step is one hundredth of the range: 0.04 A for a bond length limited to 1 to 5 A.
        EXPECT_FLOAT_EQ(p.GetMoveStep(), (e.max - e.min) * 0.01f);
        // Guards the division, so the scale is checked only on parameters that are not zero. The
        // factor 57.29578 is 180 / pi, which shows radians as degrees.
        if (p.GetValue() != 0) {
            EXPECT_FLOAT_EQ(p.GetDisplayValue() / p.GetValue(), e.displayScale);
        }
    }
    EXPECT_TRUE(gDihedralAngleRefParType->BelongsTo(gConformationRefParType));
}

TEST(ZScattererParameterTest, ParameterChangesMoveTheAtoms)
{
    ZScatterer z("Z", S().crystal, 0, 0, 0, 0, 0, 0);
    AddTriangle(z, 0);
    z.AddAtom("D", S().carbon, 2, 1.5f, 0, 109.47f * kDeg, 1, 60 * kDeg, 1);
    const ScatteringComponentList& list = z.GetComponentList();
    EXPECT_NEAR(list(1).mX, 0.15, 1e-6);

    ParNamed(z, "Length1-0").SetValue(2.0f);
    ExpectAt(z, 1, 2, 0, 0, 1e-6);
    ParNamed(z, "Dihed3-2-0-1").SetValue(-60 * kDeg);
    // The torsion is worked out from the positions and not read from the parameter, which is
    // periodic, so 300 degrees would count as -60.
    EXPECT_NEAR(TorsionDeg(z, 3, 2, 0, 1), -60, 1e-3);
    ParNamed(z, "x").SetValue(0.25f);
    ExpectAt(z, 0, 2.5, 0, 0, 1e-6);
    // The pivot is now at 2.5 A and the bond is 2 A long: (2.5 + 2) / 10 = 0.45.
    EXPECT_NEAR(z.GetComponentList()(1).mX, 0.45, 1e-6);
    ParNamed(z, "Occupancy1").SetValue(0.5f);
    EXPECT_FLOAT_EQ(z.GetComponentList()(1).mOccupancy, 0.5f);

    // Nothing changed: the list is not rewritten.
    const RefinableObjClock before = z.GetClockComponentList();
    z.GetComponentList();
    EXPECT_FALSE(z.GetClockComponentList() > before);
}

TEST(ZScattererReferenceTest, AddAtomRefusesReferencesThatNameNoEarlierRow)
{
    struct Case {
        const char* what;
        // Also the index of the row under test, since rows count from 0.
        int rowsBefore;
        int bond, angleAtom;
        float angleDeg;
        int dihedral;
        bool ok;
    };
    const Case cases[] = {
        {"row 0 references are not read", 0, 7, -3, 0, 9, true},
        {"row 1 bonded to itself", 1, 1, 0, 0, 0, false},
        {"row 1 bonded to -1", 1, -1, 0, 0, 0, false},
        {"row 1 angle atom not read", 1, 0, 5, 0, 5, true},
        {"row 2 angle atom equal to the bond atom", 2, 0, 0, 110, 0, false},
        {"row 2 angle atom not yet there", 2, 0, 2, 110, 0, false},
        {"row 2 dihedral not read", 2, 1, 0, 110, 8, true},
        {"row 3 dihedral atom not yet there", 3, 2, 1, 110, 3, false},
        {"row 3 dihedral atom negative", 3, 2, 1, 110, -1, false},
        {"row 3 straight angle leaves the dihedral unread", 3, 2, 1, 180, 3, true},
        {"row 5 bond atom beyond the rows", 5, 7, 1, 110, 0, false},
        {"row 5 sound", 5, 4, 3, 110, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZScatterer z("Z", S().crystal, 0, 0, 0, 0, 0, 0);
        AddChain(z, S().carbon, c.rowsBefore);
        // Together with the row count, these numbers show that a refused row leaves nothing
        // behind. The new row has a real power, so a row added by half would show in the component
        // count too.
        const long pars = z.GetParCount();
        const int components = z.GetComponentCount();
        auto add = [&] {
            z.AddAtom("New", S().oxygen, c.bond, 1.5f, c.angleAtom, c.angleDeg * kDeg, c.dihedral, 0.5f, 1);
        };
        if (c.ok) {
            EXPECT_NO_THROW(add());
            EXPECT_EQ(z.GetZAtomRegistry().GetCount(), c.rowsBefore + 1);
        } else {
            EXPECT_THROW(add(), KestrixException);
            EXPECT_EQ(z.GetZAtomRegistry().GetCount(), c.rowsBefore);
            EXPECT_EQ(z.GetParCount(), pars);
            EXPECT_EQ(z.GetComponentCount(), components);
        }
    }
}

TEST(ZScattererComponentTest, DummyRowsGiveNoComponent)
{
    ZScatterer z("Z", S().crystal, 0.1f, 0.2f, 0.3f, 0, 0, 0);
    z.AddAtom("C1", S().carbon, 0, 0, 0, 0, 0, 0, 1);
    z.AddAtom("X", nullptr, 0, 1.0f, 0, 0, 0, 0, 1);
    // The dummy at row 1 serves as angle atom here and as dihedral atom for the next row: it gives
    // no component but still places others.
    z.AddAtom("O2", S().oxygen, 0, 1.5f, 1, 90 * kDeg, 0, 0, 0.25f);
    z.AddAtom("C3", S().carbon, 2, 1.5f, 0, 90 * kDeg, 1, 90 * kDeg, 1);
    ASSERT_EQ(z.GetComponentCount(), 3);
    const ScatteringComponentList& list = z.GetComponentList();
    ASSERT_EQ(list.GetComponentCount(), 3);
    const char* names[] = {"C1", "O2", "C3"};
    const ScatteringPower* powers[] = {S().carbon, S().oxygen, S().carbon};
    // Components skip the dummy, so component 1 is row 2 and component 2 is row 3. Names, powers
    // and positions must all follow this mapping.
    const int rows[] = {0, 2, 3};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(z.GetComponentName(i), names[i]);
        EXPECT_EQ(list(i).mpScattPow, powers[i]);
        const Point p = RowPosition(z, rows[i]);
        EXPECT_NEAR(list(i).mX, p.x / 10, 1e-6);
        EXPECT_NEAR(list(i).mY, p.y / 10, 1e-6);
        EXPECT_NEAR(list(i).mZ, p.z / 10, 1e-6);
    }
    EXPECT_FLOAT_EQ(list(1).mOccupancy, 0.25f);
    // Valid indices are 0 to 2 although there are four rows, because the name is looked up by
    // component and not by row.
    EXPECT_THROW(z.GetComponentName(3), KestrixException);
    EXPECT_THROW(z.GetComponentName(-1), KestrixException);

    ZScatterer dummies("Z", S().crystal, 0, 0, 0, 0, 0, 0);
    dummies.AddAtom("X1", nullptr, 0, 0, 0, 0, 0, 0, 1);
    dummies.AddAtom("X2", nullptr, 0, 1, 0, 0, 0, 0, 1);
    EXPECT_EQ(dummies.GetComponentCount(), 0);
    EXPECT_EQ(dummies.GetComponentList().GetComponentCount(), 0);
}

TEST(ZScattererComponentTest, ANewRowPowerReachesTheComponentList)
{
    ZScatterer z("Z", S().crystal, 0, 0, 0, 0, 0, 0);
    z.AddAtom("A", S().carbon, 0, 0, 0, 0, 0, 0, 1);
    z.AddAtom("B", nullptr, 0, 1.5f, 0, 0, 0, 0, 1);
    z.AddAtom("C", S().carbon, 0, 1.5f, 1, 90 * kDeg, 0, 0, 1);
    ObjRegistry<ZAtom>& rows = z.GetZAtomRegistry();
    // Asks the fragment for its list on each call, so that every check sees the state after the
    // latest change.
    auto powers = [&] {
        std::vector<const ScatteringPower*> out;
        const ScatteringComponentList& list = z.GetComponentList();
        for (int i = 0; i < list.GetComponentCount(); ++i) out.push_back(list(i).mpScattPow);
        return out;
    };
    using Powers = std::vector<const ScatteringPower*>;

    RefinableObjClock clock = z.GetClock();
    // The power is changed on the row and not through the fragment. The fragment's clock must move
    // all the same, or a component list built earlier would still be taken as current.
    rows.GetByIndex(0).SetScatteringPower(S().oxygen);
    EXPECT_TRUE(z.GetClock() > clock);
    EXPECT_EQ(powers(), (Powers{S().oxygen, S().carbon}));

    rows.GetByIndex(1).SetScatteringPower(S().carbon);  // the dummy gains a component
    EXPECT_EQ(z.GetComponentCount(), 3);
    EXPECT_EQ(powers(), (Powers{S().oxygen, S().carbon, S().carbon}));
    // Components follow the order of the rows, so the former dummy comes in between and the last
    // row moves from component 1 to 2.
    EXPECT_EQ(z.GetComponentName(1), "B");
    EXPECT_NEAR(z.GetComponentList()(1).mX, 0.15, 1e-6);

    rows.GetByIndex(0).SetScatteringPower(nullptr);  // and the first row loses its own
    EXPECT_EQ(z.GetComponentCount(), 2);
    EXPECT_EQ(powers(), (Powers{S().carbon, S().carbon}));
    EXPECT_EQ(z.GetComponentName(0), "B");
}

TEST(ZScattererCopyTest, CopyHasTheSameRowsSettingsAndPivot)
{
    ZScatterer z("Frag", S().crystal, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f);
    AddTriangle(z, 0);
    z.AddAtom("D", S().oxygen, 2, 1.5f, 0, 109.47f * kDeg, 1, 60 * kDeg, 0.5f);
    // The pivot, the flags and the limits are moved away from their defaults before cloning, so a
    // copy that only added the same rows again would fail.
    z.SetPivotAtom(2);
    ParNamed(z, "Length2-0").SetFixed(true);
    ParNamed(z, "Phi").SetRelativeLimits(-0.1f, 0.1f);
    ParNamed(z, "Occupancy1").SetFixed(false);
    const int scatterers = S().crystal.GetScattererCount();

    std::unique_ptr<Scatterer> clone(z.Clone());
    ZScatterer& copy = dynamic_cast<ZScatterer&>(*clone);
    EXPECT_EQ(copy.GetClassName(), "ZScatterer");
    EXPECT_EQ(copy.GetName(), "Frag");
    EXPECT_EQ(&copy.GetCrystal(), &S().crystal);
    // Cloning must not register the copy with the crystal. The pointer above owns it, and a
    // crystal that owned it as well would delete it a second time.
    EXPECT_EQ(S().crystal.GetScattererCount(), scatterers);
    EXPECT_EQ(copy.GetPivotAtom(), 2);
    ASSERT_EQ(copy.GetZAtomRegistry().GetCount(), 4);
    for (int i = 0; i < 4; ++i) {
        const ZAtom& a = z.GetZAtomRegistry().GetByIndex(i);
        const ZAtom& b = copy.GetZAtomRegistry().GetByIndex(i);
        EXPECT_EQ(b.GetName(), a.GetName());
        EXPECT_EQ(b.GetScatteringPower(), a.GetScatteringPower());
        EXPECT_EQ(b.GetBondAtom(), a.GetBondAtom());
        EXPECT_EQ(b.GetAngleAtom(), a.GetAngleAtom());
        EXPECT_EQ(b.GetDihedralAtom(), a.GetDihedralAtom());
        EXPECT_EQ(b.GetOccupancy(), a.GetOccupancy());
        const Point pa = RowPosition(z, i), pb = RowPosition(copy, i);
        EXPECT_NEAR(Norm(Minus(pa, pb)), 0, 1e-6);
    }
    ASSERT_EQ(copy.GetParCount(), z.GetParCount());
    for (long i = 0; i < z.GetParCount(); ++i) {
        const RefinablePar& a = z.GetPar(i);
        const RefinablePar& b = copy.GetPar(i);
        SCOPED_TRACE(a.GetName());
        EXPECT_EQ(b.GetName(), a.GetName());
        EXPECT_EQ(b.GetValue(), a.GetValue());
        EXPECT_EQ(b.GetMin(), a.GetMin());
        EXPECT_EQ(b.GetMax(), a.GetMax());
        EXPECT_EQ(b.IsFixed(), a.IsFixed());
        EXPECT_EQ(b.IsLimited(), a.IsLimited());
        EXPECT_EQ(b.IsUsed(), a.IsUsed());
    }
    // The copy's parameters move the copy only.
    ParNamed(copy, "Length1-0").SetValue(2.5f);
    EXPECT_FLOAT_EQ(z.GetBondLength(1), 1.5f);
    EXPECT_FLOAT_EQ(copy.GetBondLength(1), 2.5f);
}

TEST(ZScattererRowTest, RowAccessorsCheckTheRowIndex)
{
    ZScatterer z("Z", S().crystal, 0, 0, 0, 0, 0, 0);
    AddTriangle(z, 1);
    EXPECT_EQ(z.GetBondAtom(2), 1);
    EXPECT_EQ(z.GetAngleAtom(2), 0);
    EXPECT_FLOAT_EQ(z.GetAngle(2), 120 * kDeg);
    EXPECT_EQ(z.GetZAtomRegistry().GetName(), "List of ZAtoms");
    EXPECT_EQ(z.GetZAtomRegistry().GetByIndex(0).GetClassName(), "ZAtom");
    // Row accessors throw std::out_of_range, unlike GetComponentName() and SetPivotAtom(), which
    // throw KestrixException. Three rows make 3 the first bad index.
    EXPECT_THROW(z.GetBondLength(3), std::out_of_range);
    EXPECT_THROW(z.GetDihedral(-1), std::out_of_range);
}

// Records what the drawing asks for: spheres at the current translation,
// cylinders, and the vertices and normals of the faces.
class RecordingDrawer : public GLDrawer {
public:
    struct Ball {
        float x, y, z, radius;
    };
    // Saves the current translation, which PopMatrix() brings back. Each pop needs an earlier
    // push, because back() on an empty vector is undefined.
    void PushMatrix() override { mStack.push_back(mAt); }
    void PopMatrix() override
    {
        mAt = mStack.back();
        mStack.pop_back();
    }
    void Translate(float x, float y, float z) override { mAt = {mAt[0] + x, mAt[1] + y, mAt[2] + z}; }
    // Rotations are dropped, so a recorded position is the plain sum of the translations in force.
    // Directions of cylinders cannot be checked this way, which is why those are only counted.
    void Rotate(float, float, float, float) override {}
    void Material(GLFace, GLMaterial, const float*) override {}
    void Shininess(GLFace, float) override {}
    void Color(float, float, float) override {}
    void PolygonModeFill(GLFace) override {}
    void Begin(GLPrimitive primitive) override
    {
        // Remembers the kind of primitive so that Vertex() keeps the corners of filled faces and
        // leaves out those of the outlines, which are drawn as line loops.
        mInTriangles = primitive == GLPrimitive::Triangles;
        if (mInTriangles) ++triangles;
        if (primitive == GLPrimitive::LineLoop) ++loops;
    }
    void End() override { mInTriangles = false; }
    void Normal(float x, float y, float z) override { normals.push_back({x, y, z}); }
    void Vertex(float x, float y, float z) override
    {
        if (mInTriangles) vertices.push_back({x, y, z});
    }
    void Sphere(float radius, int, int) override { balls.push_back({mAt[0], mAt[1], mAt[2], radius}); }
    void Cylinder(float, float, float, int, int) override { ++cylinders; }
    void RasterPos(float, float, float) override {}
    void BitmapCharacter(char) override {}

    std::vector<Ball> balls;
    int cylinders = 0;
    int triangles = 0;
    int loops = 0;
    std::vector<std::array<float, 3>> vertices;
    std::vector<std::array<float, 3>> normals;

private:
    std::array<float, 3> mAt{0, 0, 0};
    std::vector<std::array<float, 3>> mStack;
    bool mInTriangles = false;
};

class ZScattererDrawTest : public testing::Test {
protected:
    // The drawer is global, so the previous one is kept and put back in TearDown(); otherwise
    // later drawing would go to a recorder that no longer exists.
    void SetUp() override { mPrevious = SetGLDrawer(&recorder); }
    void TearDown() override { SetGLDrawer(mPrevious); }
    void Draw(const ZScatterer& z, bool enantiomer = false)
    {
        // The six numbers are the box in fractional coordinates, a tenth of a cell beyond the unit
        // cell on every side.
        z.DrawGL(false, -0.1f, 1.1f, -0.1f, 1.1f, -0.1f, 1.1f, enantiomer);
    }
    RecordingDrawer recorder;

private:
    GLDrawer* mPrevious = nullptr;
};

// C, a dummy bonded to it, O bonded to the dummy, C bonded to the first C.
void AddWithDummy(ZScatterer& z)
{
    z.AddAtom("C1", S().carbon, 0, 0, 0, 0, 0, 0, 1);
    z.AddAtom("X", nullptr, 0, 1.0f, 0, 0, 0, 0, 1);
    z.AddAtom("O", S().oxygen, 1, 1.2f, 0, 100 * kDeg, 0, 0, 1);
    z.AddAtom("C2", S().carbon, 0, 1.5f, 1, 110 * kDeg, 2, 60 * kDeg, 1);
}

TEST_F(ZScattererDrawTest, DrawsAtomsAndBondsButNothingOfDummyRows)
{
    ZScatterer z("Z", S().crystal, 0.5f, 0.5f, 0.5f, 0.1f, 0.2f, 0.3f);
    AddWithDummy(z);
    for (bool enantiomer : {false, true}) {
        SCOPED_TRACE(enantiomer);
        recorder.balls.clear();
        recorder.cylinders = 0;
        Draw(z, enantiomer);
        ASSERT_EQ(recorder.balls.size(), 3u);
        EXPECT_EQ(recorder.cylinders, 1);  // C2 to C1; O's bond atom is the dummy
        const int rows[] = {0, 2, 3};
        for (int i = 0; i < 3; ++i) {
            const Point p = RowPosition(z, rows[i]);
            // The enantiomer is drawn mirrored in x only, so y and z must stay as they are.
            EXPECT_NEAR(recorder.balls[i].x, (enantiomer ? -1 : 1) * p.x, 1e-4);
            EXPECT_NEAR(recorder.balls[i].y, p.y, 1e-4);
            EXPECT_NEAR(recorder.balls[i].z, p.z, 1e-4);
        }
        // Ball 1 is the oxygen, the second row that is drawn, and its sphere has a third of the
        // radius of its power.
        EXPECT_FLOAT_EQ(recorder.balls[1].radius, std::fabs(S().oxygen->GetRadius()) / 3);
    }

    ZScatterer dummies("Z", S().crystal, 0.5f, 0.5f, 0.5f, 0, 0, 0);
    dummies.AddAtom("X1", nullptr, 0, 0, 0, 0, 0, 0, 1);
    dummies.AddAtom("X2", nullptr, 0, 1, 0, 0, 0, 0, 1);
    recorder.balls.clear();
    Draw(dummies);
    EXPECT_TRUE(recorder.balls.empty());
}

TEST_F(ZScattererDrawTest, DrawsEveryCopyWhoseFirstRowFallsInTheBox)
{
    // x = 0.05 also puts the copy one cell along a inside the box (1.05 < 1.1).
    ZScatterer nearFace("Z", S().crystal, 0.05f, 0.5f, 0.5f, 0, 0, 0);
    AddWithDummy(nearFace);
    Draw(nearFace);
    // Two copies of three atoms each. In y and z the neighbours of 0.5 are -0.5 and 1.5, both
    // outside the box, so no further copies appear.
    EXPECT_EQ(recorder.balls.size(), 6u);

    Crystal centric;
    centric.Init(10, 10, 10, kPi / 2, kPi / 2, kPi / 2, "P -1", "centric");
    ZScatterer inversion("Z", centric, 0.3f, 0.3f, 0.3f, 0, 0, 0);
    AddWithDummy(inversion);
    recorder.balls.clear();
    Draw(inversion);
    ASSERT_EQ(recorder.balls.size(), 6u);
    // The inversion takes 0.3 to -0.3, which a shift of one cell brings to 0.7, or 7 A. Balls 0 to
    // 2 belong to the first copy, so ball 3 is row 0 of the second.
    EXPECT_NEAR(recorder.balls[3].x, 7, 1e-4);  // row 0 of the inverted copy at 0.7
}

TEST_F(ZScattererDrawTest, DrawsEveryRowOfALargeFragment)
{
    ZScatterer z("Z", S().crystal, 0.5f, 0.5f, 0.5f, 0, 0, 0);
    AddChain(z, S().carbon, 130);
    Draw(z);
    EXPECT_EQ(recorder.balls.size(), 130u);
    // Every row but the first has a bond to draw, so 130 atoms give 129 cylinders.
    EXPECT_EQ(recorder.cylinders, 129);
}

// A fragment with a drawing plan of faces, as a polyhedron has.
class Faceted : public ZScatterer {
public:
    explicit Faceted(Crystal& c) : ZScatterer("T", c, 0.5f, 0.5f, 0.5f, 0.3f, 0.2f, 0.1f)
    {
        const float t = 2 * std::asin(std::sqrt(2.0f / 3));
        AddAtom("M", S().carbon, 0, 0, 0, 0, 0, 0, 1);
        AddAtom("L1", S().oxygen, 0, 2, 0, 0, 0, 0, 1);
        AddAtom("L2", S().oxygen, 0, 2, 1, t, 0, 0, 1);
        AddAtom("L3", S().oxygen, 0, 2, 1, t, 2, 120 * kDeg, 1);
        AddAtom("L4", S().oxygen, 0, 2, 1, t, 2, -120 * kDeg, 1);
        mFaces.resize(4, 3);
        // The matrix must have its size before the list fills it, row by row, with the triangles
        // (1,2,3), (1,2,4), (1,3,4) and (2,3,4). The numbers are rows of the fragment, so row 0 in
        // the centre is not used.
        mFaces = 1, 2, 3, 1, 2, 4, 1, 3, 4, 2, 3, 4;
    }
};

TEST_F(ZScattererDrawTest, DrawsFacesWithOutwardNormalsInsteadOfAtoms)
{
    Faceted z(S().crystal);
    for (bool enantiomer : {false, true}) {
        SCOPED_TRACE(enantiomer);
        // Assigning a fresh recorder clears all counts at once and keeps the object at the same
        // address, so it stays the installed drawer.
        recorder = RecordingDrawer();
        Draw(z, enantiomer);
        EXPECT_TRUE(recorder.balls.empty());
        EXPECT_EQ(recorder.cylinders, 0);
        EXPECT_EQ(recorder.triangles, 4);
        EXPECT_EQ(recorder.loops, 4);
        // Four faces with three corners each. The size is asserted because the loop below reads
        // three entries for each face.
        ASSERT_EQ(recorder.vertices.size(), 12u);
        ASSERT_EQ(recorder.normals.size(), 4u);
        const Point centre = RowPosition(z, 0);
        // The enantiomer is drawn with x reversed. Multiplying x by this sign brings vertices and
        // normals back to the unmirrored frame, where they can be compared with the centre.
        const double sign = enantiomer ? -1 : 1;
        for (int f = 0; f < 4; ++f) {
            Point mid{0, 0, 0};
            for (int v = 0; v < 3; ++v) {
                const auto& p = recorder.vertices[3 * f + v];
                mid = {mid.x + sign * p[0] / 3, mid.y + p[1] / 3, mid.z + p[2] / 3};
            }
            const auto& n = recorder.normals[f];
            // A positive product means that the normal points from the centre towards the middle
            // of the face. The order of the corners alone cannot ensure this: faces 1-2-3 and
            // 1-2-4 both run from 1 to 2 along their shared edge, so one of their cross products
            // points inwards.
            EXPECT_GT(Dot({sign * n[0], n[1], n[2]}, Minus(mid, centre)), 0) << "face " << f;
        }
    }
}

} // namespace
} // namespace KestrixTest
