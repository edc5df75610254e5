/*
 * Exercises a crystal through its public calls: default state, the cell and its matrices, the
 * lattice constraint of the space group, ownership of scatterers and scattering powers, the
 * component list, random moves, cost function and window hook. Most tests build a crystal of their
 * own with Init, AddScatteringPower and AddScatterer, change one thing through a parameter or an
 * option, and read back what should have followed. Stored parameters (GetPar) and the constrained
 * cell (LatticePar) are separate readings that may differ, and several tests rest on that. The
 * registries are global, so tests that count entries compare with a count taken at their start.
 */
#include "structure/Crystal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>

#include "framework/KestrixException.h"
#include "framework/Random.h"
#include "framework/RefinablePar.h"
#include "structure/Atom.h"
#include "structure/Scatterer.h"
#include "structure/ScatteringPowerAtom.h"
#include "tests/support/CoutCapture.h"

namespace Kestrix {
namespace {

// Cell angles are passed and stored in radians; kDeg turns degrees into them, so 95 * kDeg is
// about 1.658.
constexpr float kHalfPi = 1.5707964f;
constexpr float kDeg = 0.017453292f;

using KestrixTest::CoutCapture;

// Length of a vector given in orthonormal axes. Fractional or Miller indices must be converted
// first, since the sum of squares ignores the cell's angles.
float Norm(float x, float y, float z)
{
    return std::sqrt(x * x + y * y + z * z);
}

// The crystal lives in an inner scope so that the last two checks run after its destructor and see
// both registries back at their starting counts.
TEST(CrystalTest, DefaultCrystal)
{
    const long crystals = gCrystalRegistry.GetCount();
    const long tops = gTopRefinableObjRegistry.GetCount();
    {
        Crystal crystal;
        EXPECT_EQ(crystal.GetClassName(), "Crystal");
        EXPECT_EQ(crystal.GetName(), "");
        EXPECT_EQ(crystal.GetSpaceGroup().GetName(), "P1");
        EXPECT_EQ(crystal.GetScattererCount(), 0);
        EXPECT_EQ(crystal.GetScattererRegistry().GetName(), "List of Crystal Scatterers");
        EXPECT_EQ(crystal.GetScatteringPowerRegistry().GetName(), "List of Crystal ScatteringPowers");
        EXPECT_EQ(crystal.GetComponentList().GetComponentCount(), 0);
        EXPECT_EQ(crystal.GetAntiBumpDist2Table().size(), 0);
        EXPECT_EQ(gCrystalRegistry.GetCount(), crystals + 1);
        EXPECT_EQ(gTopRefinableObjRegistry.GetCount(), tops + 1);
        // The new crystal is appended, so its index equals the number of crystals registered
        // before it.
        EXPECT_EQ(gCrystalRegistry.Find(&crystal), crystals);
        EXPECT_EQ(gCrystalRegistry.GetName(), "List of all Crystals");

        struct Expected {
            const char* name;
            float value, min, max, displayScale;
            const RefParType* type;
        };
        // Angles are stored in radians and shown in degrees by the display scale: alpha is 1.5708
        // + 0.1 = 1.6708, shown as 95.73. The move step is a hundredth of the allowed range, so
        // (100 - 1) * 0.01 = 0.99 for a length and (3 - 0.5) * 0.01 = 0.025 for an angle.
        const Expected expected[6] = {
            {"a", 10, 1, 100, 1, gUnitCellLengthRefParType},
            {"b", 11, 1, 100, 1, gUnitCellLengthRefParType},
            {"c", 12, 1, 100, 1, gUnitCellLengthRefParType},
            {"alpha", kHalfPi + 0.1f, 0.5f, 3, 57.29578f, gUnitCellAngleRefParType},
            {"beta", kHalfPi + 0.2f, 0.5f, 3, 57.29578f, gUnitCellAngleRefParType},
            {"gamma", kHalfPi + 0.3f, 0.5f, 3, 57.29578f, gUnitCellAngleRefParType},
        };
        ASSERT_EQ(crystal.GetParCount(), 6);
        for (int i = 0; i < 6; ++i) {
            const RefinablePar& par = crystal.GetPar(static_cast<long>(i));
            SCOPED_TRACE(expected[i].name);
            EXPECT_EQ(par.GetName(), expected[i].name);
            EXPECT_FLOAT_EQ(par.GetValue(), expected[i].value);
            EXPECT_FLOAT_EQ(crystal.LatticePar(i), expected[i].value);
            EXPECT_FLOAT_EQ(par.GetMin(), expected[i].min);
            EXPECT_FLOAT_EQ(par.GetMax(), expected[i].max);
            EXPECT_FLOAT_EQ(par.GetDisplayValue(), expected[i].value * expected[i].displayScale);
            EXPECT_EQ(par.GetType(), expected[i].type);
            EXPECT_TRUE(par.IsFixed());
            EXPECT_TRUE(par.IsLimited());
            EXPECT_TRUE(par.IsUsed());
            EXPECT_FALSE(par.IsPeriodic());
            EXPECT_FLOAT_EQ(par.GetMoveStep(), (expected[i].max - expected[i].min) * 0.01f);
        }
        EXPECT_NEAR(crystal.GetPar(3L).GetDisplayValue(), 95.73f, 0.01f);
        EXPECT_NEAR(crystal.GetPar(5L).GetDisplayValue(), 107.19f, 0.01f);

        struct Option {
            const char* name;
            int choice;
            const char* choiceName;
            const char* other;
        };
        // The order counts, because options are reached by index elsewhere: 0 is the occupancy
        // correction and 1 the lattice constraint. The meaning of a choice differs between them:
        // choice 1 switches the correction on, while choice 0 keeps the constraint on.
        const Option options[3] = {
            {"Use Dynamical Occupancy Correction", 1, "Yes", "No"},
            {"Constrain Lattice to SpaceGroup Symmetry", 0, "Yes (Default)",
             "No (Allow Crystallographic Pseudo-Symmetry)"},
            {"Display Enantiomer", 0, "No", "Yes"},
        };
        ASSERT_EQ(crystal.GetOptionCount(), 3);
        for (int i = 0; i < 3; ++i) {
            const RefObjOpt& opt = crystal.GetOption(static_cast<long>(i));
            EXPECT_EQ(opt.GetName(), options[i].name);
            EXPECT_EQ(opt.GetChoiceCount(), 2);
            EXPECT_EQ(opt.GetChoice(), options[i].choice);
            EXPECT_EQ(opt.GetChoiceName(opt.GetChoice()), options[i].choiceName);
            // With exactly two choices, 1 minus the current one is the index of the other.
            EXPECT_EQ(opt.GetChoiceName(1 - opt.GetChoice()), options[i].other);
        }
    }
    EXPECT_EQ(gCrystalRegistry.GetCount(), crystals);
    EXPECT_EQ(gTopRefinableObjRegistry.GetCount(), tops);
}

// BelongsTo climbs the whole chain of parents, so an angle belongs to the crystal type two levels
// up, while the two siblings, length and angle, do not belong to each other.
TEST(CrystalTypesTest, UnitCellSubTree)
{
    EXPECT_EQ(gCrystalRefParType->GetName(), "Crystal");
    EXPECT_EQ(gCrystalRefParType->GetParent(), gRootRefParType.Get());
    EXPECT_EQ(gUnitCellRefParType->GetName(), "Unit Cell");
    EXPECT_EQ(gUnitCellRefParType->GetParent(), gCrystalRefParType.Get());
    EXPECT_EQ(gUnitCellLengthRefParType->GetName(), "Length");
    EXPECT_EQ(gUnitCellAngleRefParType->GetName(), "Angle");
    EXPECT_TRUE(gUnitCellLengthRefParType->BelongsTo(gUnitCellRefParType));
    EXPECT_TRUE(gUnitCellAngleRefParType->BelongsTo(gCrystalRefParType));
    EXPECT_FALSE(gUnitCellLengthRefParType->BelongsTo(gUnitCellAngleRefParType));
}

TEST(CrystalTest, DefaultCellReciprocalLengths)
{
    Crystal crystal;
    struct Case {
        float h, k, l, inverseD;
    };
    const Case cases[] = {
        {1, 0, 0, 0.107828f}, {0, 1, 0, 0.096554f}, {0, 0, 1, 0.086274f}, {1, 1, 1, 0.205945f}};
    const QuorMatrix<float>& b = crystal.GetBMatrix();
    for (const Case& c : cases) {
        float x = c.h, y = c.k, z = c.l;
        crystal.MillerToOrthonormal(x, y, z);
        EXPECT_NEAR(Norm(x, y, z), c.inverseD, 2e-6f) << c.h << c.k << c.l;
        // The same product written out from the matrix itself. The terms below the diagonal are
        // left out, so this agrees with MillerToOrthonormal only while B is upper triangular.
        EXPECT_NEAR(Norm(b(0, 0) * c.h + b(0, 1) * c.k + b(0, 2) * c.l, b(1, 1) * c.k + b(1, 2) * c.l, b(2, 2) * c.l),
                    c.inverseD, 2e-6f);
        // The conversions overwrite their arguments, so x, y, z still hold the orthonormal vector
        // here and this is a true round trip.
        crystal.OrthonormalToMiller(x, y, z);
        EXPECT_NEAR(x, c.h, 1e-5f);
        EXPECT_NEAR(y, c.k, 1e-5f);
        EXPECT_NEAR(z, c.l, 1e-5f);
    }
    // x along a, y in the plane of a and b.
    float x = 1, y = 0, z = 0;
    // One whole step along a must land on (10, 0, 0). The zeros are compared exactly, which holds
    // because the a axis has no y or z part.
    crystal.FractionalToOrthonormal(x, y, z);
    EXPECT_NEAR(x, 10, 1e-5f);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(z, 0);
    x = 0.3f, y = -0.2f, z = 0.7f;
    crystal.FractionalToOrthonormal(x, y, z);
    crystal.OrthonormalToFractional(x, y, z);
    EXPECT_NEAR(x, 0.3f, 1e-6f);
    EXPECT_NEAR(y, -0.2f, 1e-6f);
    EXPECT_NEAR(z, 0.7f, 1e-6f);
}

// With right angles each axis stands alone, so B holds the inverse edges 1/4, 1/5 and 1/8 on its
// diagonal, and the cell centre lies at half of each edge: (2, 2.5, 4).
TEST(CrystalTest, OrthogonalCellHasDiagonalMatrices)
{
    Crystal crystal;
    crystal.Init(4, 5, 8, kHalfPi, kHalfPi, kHalfPi, "P1", "ortho");
    const QuorMatrix<float>& b = crystal.GetBMatrix();
    const float diagonal[3] = {0.25f, 0.2f, 0.125f};
    // The off-diagonal terms get a tolerance because the float kHalfPi is not exactly half of pi
    // and its cosine is not exactly zero.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(b(r, c), r == c ? diagonal[r] : 0, 1e-7f) << r << c;
    float x = 0.5f, y = 0.5f, z = 0.5f;
    crystal.FractionalToOrthonormal(x, y, z);
    EXPECT_NEAR(x, 2, 1e-5f);
    EXPECT_NEAR(y, 2.5f, 1e-5f);
    EXPECT_NEAR(z, 4, 1e-5f);
    crystal.OrthonormalToFractional(x, y, z);
    EXPECT_NEAR(x, 0.5f, 1e-6f);
    EXPECT_NEAR(y, 0.5f, 1e-6f);
    EXPECT_NEAR(z, 0.5f, 1e-6f);
    EXPECT_EQ(crystal.GetName(), "ortho");
}

// Each case starts from the same cell of three different edges and three angles of 95 degrees, and
// lists what the group leaves of it. A parameter whose value follows from another one or from the
// symmetry is marked unused, so a cubic group keeps a alone.
TEST(CrystalTest, SpaceGroupConstrainsTheLattice)
{
    const float a = 10, b = 11, c = 12, angle = 95 * kDeg;
    struct Case {
        const char* symbol;
        int option;
        float lattice[6];
        bool used[6];
    };
    // hex is 120 degrees, the gamma of the hexagonal metric.
    const float r = kHalfPi, hex = 2.0943952f;
    // The last three rows keep the whole cell for different reasons: P -1 asks nothing of it, the
    // group given by its Hall symbol outside the table gets no constraint, and option 1 with
    // choice 1 lifts the constraint of F m -3 m.
    const Case cases[] = {
        {"P 21/c", 0, {a, b, c, r, angle, r}, {true, true, true, false, true, false}},
        {"P 1 1 21/a", 0, {a, b, c, r, r, angle}, {true, true, true, false, false, true}},
        {"P 2 2 2", 0, {a, b, c, r, r, r}, {true, true, true, false, false, false}},
        {"P 4", 0, {a, a, c, r, r, r}, {true, false, true, false, false, false}},
        {"P 6", 0, {a, a, c, r, r, hex}, {true, false, true, false, false, false}},
        {"R -3 m", 0, {a, a, c, r, r, hex}, {true, false, true, false, false, false}},
        {"F m -3 m", 0, {a, a, a, r, r, r}, {true, false, false, false, false, false}},
        {"P -1", 0, {a, b, c, angle, angle, angle}, {true, true, true, true, true, true}},
        {"P 2 2 (0 0 1)", 0, {a, b, c, angle, angle, angle}, {true, true, true, true, true, true}},
        {"F m -3 m", 1, {a, b, c, angle, angle, angle}, {true, true, true, true, true, true}},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(std::string(cs.symbol) + " option " + std::to_string(cs.option));
        Crystal crystal;
        // Chosen before Init, so that the cell and the used flags are set up under the option
        // being tested.
        crystal.GetOption(1L).SetChoice(cs.option);
        crystal.Init(a, b, c, angle, angle, angle, cs.symbol, "");
        ASSERT_EQ(crystal.GetSpaceGroup().GetName(), cs.symbol);
        for (int i = 0; i < 6; ++i) {
            // Exact comparison is right here: a constrained value is either a copy of another
            // stored parameter or a fixed angle.
            EXPECT_EQ(crystal.LatticePar(i), cs.lattice[i]) << i;
            EXPECT_EQ(crystal.GetPar(static_cast<long>(i)).IsUsed(), cs.used[i]) << i;
        }
        // The stored cell is untouched until it is constrained.
        EXPECT_EQ(crystal.GetPar(4L).GetValue(), angle);
    }
}

// A crystal switched after it was built must end up identical to one built with that choice from
// the start. The two references are never switched, so anything left over from the earlier state
// shows up as a difference.
TEST(CrystalTest, SwitchingTheLatticeConstraintRenewsWhatTheCellFeeds)
{
    // Two carbons 0.7 A apart whose distance depends on gamma, so that the
    // occupancy correction follows the cell the matrices describe.
    const auto build = [](Crystal& crystal) {
        // The atoms differ by 0.1 along a and b, that is 0.5 A along each. With gamma constrained
        // to 90 degrees they are 0.707 A apart, with the stored 95 degrees 0.676 A, so the
        // occupancy correction tells the two cells apart.
        crystal.Init(5, 5, 7, 95 * kDeg, 95 * kDeg, 95 * kDeg, "P 21/c", "");
        ScatteringPowerAtom* carbon = new ScatteringPowerAtom("C", "C", 1);
        crystal.AddScatteringPower(carbon);
        crystal.AddScatterer(new Atom(0.1f, 0.1f, 0.1f, "C1", carbon));
        crystal.AddScatterer(new Atom(0.2f, 0.2f, 0.1f, "C2", carbon));
    };
    Crystal free, constrained;
    // Must come before build, because this reference stands for a crystal that never had the
    // constraint.
    free.GetOption(1L).SetChoice(1);
    build(free);
    build(constrained);

    Crystal crystal;
    build(crystal);
    EXPECT_NEAR(crystal.GetBMatrix()(0, 1), 0.0f, 1e-6f);
    // Taken as a number, since the component list itself is recalculated after each switch below.
    const float constrainedCorr = crystal.GetComponentList()(0).mDynPopCorr;
    // Lifting the constraint and then restoring it covers both directions on one object.
    for (int choice : {1, 0}) {
        SCOPED_TRACE(choice);
        const Crystal& reference = choice == 1 ? free : constrained;
        // A copy of the clock before the switch. No stored parameter changes here, so the option
        // alone has to move the lattice clock forward; whatever depends on the cell is out of date
        // without that.
        const RefinableObjClock before = crystal.GetLatticeClock();
        crystal.GetOption(1L).SetChoice(choice);
        EXPECT_TRUE(before < crystal.GetLatticeClock());
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(crystal.LatticePar(i), reference.LatticePar(i)) << i;
            EXPECT_EQ(crystal.GetPar(static_cast<long>(i)).IsUsed(), reference.GetPar(static_cast<long>(i)).IsUsed())
                << i;
        }
        // Equal to the last bit, because both crystals feed the same numbers through the same
        // arithmetic.
        for (long i = 0; i < 9; ++i) EXPECT_EQ(crystal.GetBMatrix()(i), reference.GetBMatrix()(i)) << i;
        float x = 1, y = 1, z = 0, rx = 1, ry = 1, rz = 0;
        crystal.FractionalToOrthonormal(x, y, z);
        reference.FractionalToOrthonormal(rx, ry, rz);
        EXPECT_EQ(x, rx);
        EXPECT_EQ(y, ry);
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(crystal.GetComponentList()(c).mDynPopCorr, reference.GetComponentList()(c).mDynPopCorr) << c;
    }
    // The two references must really differ, otherwise the comparisons in the loop would pass even
    // if switching did nothing.
    EXPECT_GT(std::fabs(free.GetBMatrix()(0, 1)), 1e-3f);
    EXPECT_NE(free.GetComponentList()(0).mDynPopCorr, constrainedCorr);
}

// LatticePar applies the constraint as it reads, while GetPar shows what is stored. Only
// ConstrainLatticeToSpaceGroup copies the constrained values into the parameters, so before that
// call b reads 10 through the one and 11 through the other.
TEST(CrystalTest, ConstrainLatticeWritesTheStoredCell)
{
    Crystal crystal;
    crystal.Init(10, 11, 12, kHalfPi, kHalfPi, kHalfPi, "F m -3 m", "Cu");
    EXPECT_EQ(crystal.LatticePar(1), 10);
    EXPECT_EQ(crystal.LatticePar(2), 10);
    EXPECT_EQ(crystal.GetPar(1L).GetValue(), 11);
    {
        CoutCapture out;
        crystal.ConstrainLatticeToSpaceGroup();
        EXPECT_EQ(out.Text(), "ConstrainLatticeToSpaceGroup::0\n");
    }
    EXPECT_EQ(crystal.GetPar(1L).GetValue(), 10);
    EXPECT_EQ(crystal.GetPar(2L).GetValue(), 10);
    {
        // The stored cell already obeys the group, so the second call has nothing to change and
        // prints nothing.
        CoutCapture out;
        crystal.ConstrainLatticeToSpaceGroup();
        EXPECT_EQ(out.Text(), "");
    }
    // A changed length is constrained again through LatticePar.
    crystal.GetPar(0L).SetValue(9);
    // The new a reaches c through LatticePar at once, but the stored c stays at 10 because
    // ConstrainLatticeToSpaceGroup is not called again.
    EXPECT_EQ(crystal.LatticePar(2), 9);
    EXPECT_EQ(crystal.GetPar(2L).GetValue(), 10);
    // The matrices follow the constrained cell and not the stored one: z comes out as 9, where the
    // stored c would give 10.
    float x = 1, y = 1, z = 1;
    crystal.FractionalToOrthonormal(x, y, z);
    EXPECT_NEAR(z, 9, 1e-5f);
}

// Largest change of a distance under the crystal's own operations: zero
// only when the cell's metric has the symmetry the operations describe.
float LargestDistanceChangeUnderSymmetry(const Crystal& crystal)
{
    // Two points in general positions, so that their separation has a different component along
    // each axis and a permutation of the axes cannot leave it unchanged by accident.
    const float p[3] = {0.11f, 0.23f, 0.37f}, q[3] = {0.41f, 0.07f, 0.19f};
    // Row i of both tables must come from the same operation, since the loop below compares the
    // images pairwise. Translations then cancel in the difference and the rotation part is what
    // gets tested.
    const QuorMatrix<float> cp = crystal.GetSpaceGroup().GetSymmetricPositions(p[0], p[1], p[2]);
    const QuorMatrix<float> cq = crystal.GetSpaceGroup().GetSymmetricPositions(q[0], q[1], q[2]);
    // Takes its arguments by value because the conversion writes into them.
    const auto distance = [&crystal](float dx, float dy, float dz) {
        crystal.FractionalToOrthonormal(dx, dy, dz);
        return Norm(dx, dy, dz);
    };
    const float original = distance(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
    float worst = 0;
    for (long i = 0; i < cp.rows(); ++i)
        worst = std::max(worst, std::fabs(distance(cp(i, 0) - cq(i, 0), cp(i, 1) - cq(i, 1), cp(i, 2) - cq(i, 2)) -
                                          original));
    return worst;
}

// Rhombohedral groups on rhombohedral axes permute the axes, so their cell
// has a = b = c and alpha = beta = gamma; on hexagonal axes the hexagonal
// metric stays.
TEST(CrystalTest, RhombohedralAxesConstrainTheCellToEqualLengthsAndAngles)
{
    CoutCapture quiet;
    const float a = 10, b = 11, c = 12, alpha = 70 * kDeg, beta = 75 * kDeg, gamma = 80 * kDeg;
    const float r = kHalfPi, hex = 2.0943952f;
    // The suffix :R or :H picks the axes, and an R symbol without one gives the hexagonal setting.
    // The Hall symbol -P 3* 2n describes the same setting as R -3 c:R, which shows that the
    // constraint does not hang on the spelling. P -3 m 1 is trigonal without being rhombohedral.
    const struct {
        const char* symbol;
        int number;
        bool rhombohedral;
    } cases[] = {
        {"R 3:R", 146, true},     {"R -3:R", 148, true},    {"R 3 2:R", 155, true},  {"R 3 m:R", 160, true},
        {"R 3 c:R", 161, true},   {"R -3 m:R", 166, true},  {"R -3 c:R", 167, true}, {"-P 3* 2n", 167, true},
        {"R 3:H", 146, false},    {"R -3 c:H", 167, false}, {"R -3 m", 166, false},  {"P -3 m 1", 164, false},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.symbol);
        Crystal crystal;
        crystal.Init(a, b, c, alpha, beta, gamma, cs.symbol, "");
        ASSERT_EQ(crystal.GetSpaceGroup().GetName(), cs.symbol);
        EXPECT_EQ(crystal.GetSpaceGroup().GetSgNumber(), cs.number);
        EXPECT_EQ(crystal.GetSpaceGroup().HasRhombohedralAxes(), cs.rhombohedral);
        // From the input cell, rhombohedral axes keep a and alpha and give 10, 10, 10 with three
        // angles of 70 degrees; hexagonal axes keep a and c and give 10, 10, 12 with 90, 90 and
        // 120 degrees.
        const float rhombCell[6] = {a, a, a, alpha, alpha, alpha}, hexCell[6] = {a, a, c, r, r, hex};
        const bool rhombUsed[6] = {true, false, false, true, false, false};
        const bool hexUsed[6] = {true, false, true, false, false, false};
        const float* cell = cs.rhombohedral ? rhombCell : hexCell;
        const bool* used = cs.rhombohedral ? rhombUsed : hexUsed;
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(crystal.LatticePar(i), cell[i]) << i;
            EXPECT_EQ(crystal.GetPar(static_cast<long>(i)).IsUsed(), used[i]) << i;
        }
        // Tests the constraint by its purpose and not by its numbers: an operation that is a
        // symmetry of the metric leaves distances alone, up to float rounding.
        EXPECT_NEAR(LargestDistanceChangeUnderSymmetry(crystal), 0.0f, 1e-4f);

        // Written into the stored cell, and the flags follow the option.
        crystal.ConstrainLatticeToSpaceGroup();
        for (int i = 0; i < 6; ++i) EXPECT_EQ(crystal.GetPar(static_cast<long>(i)).GetValue(), cell[i]) << i;
        // The used flags must change with the option itself, without another Init, and come back
        // unchanged when the constraint returns.
        crystal.GetOption(1L).SetChoice(1);
        for (int i = 0; i < 6; ++i) EXPECT_TRUE(crystal.GetPar(static_cast<long>(i)).IsUsed()) << i;
        crystal.GetOption(1L).SetChoice(0);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(crystal.GetPar(static_cast<long>(i)).IsUsed(), used[i]) << i;
    }

    // Unconstrained, a cell without the symmetry shows the mismatch the
    // constraint prevents.
    Crystal free;
    free.GetOption(1L).SetChoice(1);
    free.Init(a, b, c, alpha, beta, gamma, "R -3 c:R", "");
    // The threefold axis turns the separation (-0.30, 0.16, 0.18) into (0.18, -0.30, 0.16). With
    // edges 10, 11, 12 and angles 70, 75, 80 degrees its length goes from about 3.765 to 3.634 A,
    // a change of 0.13.
    EXPECT_GT(LargestDistanceChangeUnderSymmetry(free), 0.1f);
}

TEST(CrystalTest, LatticeParIndexOutOfRangeThrows)
{
    Crystal crystal;
    // The nearest indices on either side of the valid range 0 to 5; both give the same message.
    for (int i : {-1, 6}) {
        try {
            crystal.LatticePar(i);
            // Reached only if the call did not throw.
            ADD_FAILURE() << i;
        } catch (const KestrixException& e) {
            EXPECT_EQ(e.GetMessage(), "Crystal::LatticePar(int) :trying to access parameter>5!");
        }
    }
}

// A refused Init must leave the crystal as it was, so the cell has to be checked before anything
// is assigned. Three angles close into a cell only if each is smaller than the sum of the other
// two: 3.0 exceeds 0.5 + 0.5, and 2.0 equals 1.0 + 1.0, which leaves no volume.
TEST(CrystalTest, InitRefusesCellsThatCannotExist)
{
    Crystal crystal;
    crystal.Init(5, 6, 7, kHalfPi, kHalfPi, kHalfPi, "P 21/c", "kept");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float cell[6];
    };
    const Case cases[] = {
        {{5, 6, 7, 0.5f, 0.5f, 3.0f}},  // the angles cannot close
        {{5, 6, 7, 1.0f, 1.0f, 2.0f}},  // alpha + beta = gamma: flat
        {{0, 6, 7, kHalfPi, kHalfPi, kHalfPi}},
        {{5, -6, 7, kHalfPi, kHalfPi, kHalfPi}},
        {{5, 6, nan, kHalfPi, kHalfPi, kHalfPi}},
        {{5, 6, 7, kHalfPi, nan, kHalfPi}},
    };
    for (const Case& c : cases) {
        // The group and the name differ from those already set, so that a partial assignment would
        // show in the checks that follow.
        EXPECT_THROW(crystal.Init(c.cell[0], c.cell[1], c.cell[2], c.cell[3], c.cell[4], c.cell[5], "P 4", "new"),
                     KestrixException);
        EXPECT_EQ(crystal.GetName(), "kept");
        EXPECT_EQ(crystal.GetSpaceGroup().GetName(), "P 21/c");
        EXPECT_EQ(crystal.GetPar(0L).GetValue(), 5);
        EXPECT_EQ(crystal.GetPar(5L).GetValue(), kHalfPi);
        EXPECT_TRUE(crystal.IsCellValid());
    }
}

// Init refuses such a cell, but a parameter moved during an optimization does not pass through
// Init. The crystal then has to survive the bad cell, report it with a finite cost, and recover
// when the parameter comes back.
TEST(CrystalTest, FlatCellDuringARunGivesLargeFiniteCost)
{
    Crystal crystal;
    crystal.Init(10, 10, 10, 1.2f, 1.2f, 1.2f, "P1", "");
    ScatteringPowerAtom* carbon = new ScatteringPowerAtom("C", "C", 1);
    crystal.AddScatteringPower(carbon);
    crystal.AddScatterer(new Atom(0.1f, 0.1f, 0.1f, "C1", carbon));
    crystal.SetAntiBumpDistance(*carbon, *carbon, 1.5f);
    const float before = crystal.BumpMergeCost();
    EXPECT_EQ(before, 0);
    // A copy and not a reference, because it is compared with the crystal's matrix after the cell
    // has gone bad.
    const QuorMatrix<float> b = crystal.GetBMatrix();

    // gamma moved so far that the three angles no longer close.
    crystal.GetPar(5L).SetValue(2.9f);
    // gamma = 2.9 is more than alpha + beta = 2.4, so no such cell exists.
    EXPECT_FALSE(crystal.IsCellValid());
    EXPECT_EQ(crystal.GetCostFunctionValue(0), kInvalidCellCost);
    EXPECT_TRUE(std::isfinite(kInvalidCellCost));
    // The matrices of the last valid cell stay in place, which keeps the coordinates and occupancy
    // corrections below finite.
    for (long i = 0; i < 9; ++i) EXPECT_EQ(crystal.GetBMatrix()(i), b(i));
    float x = 0.5f, y = 0.5f, z = 0.5f;
    crystal.FractionalToOrthonormal(x, y, z);
    EXPECT_TRUE(std::isfinite(x) && std::isfinite(y) && std::isfinite(z));
    const ScatteringComponentList& list = crystal.GetComponentList();
    EXPECT_TRUE(std::isfinite(list(0).mDynPopCorr));

    crystal.GetPar(5L).SetValue(1.2f);
    EXPECT_TRUE(crystal.IsCellValid());
    EXPECT_EQ(crystal.BumpMergeCost(), before);
}

// The crystal takes over the scatterers and powers handed to it: removing one, or destroying the
// crystal, deletes it. The global registries count the live objects and so show each deletion.
TEST(CrystalTest, ScatterersAndPowersAreOwned)
{
    const long scatterers = gScattererRegistry.GetCount();
    const long powers = gScatteringPowerRegistry.GetCount();
    {
        Crystal crystal;
        ScatteringPowerAtom* carbon = new ScatteringPowerAtom("C", "C", 1);
        ScatteringPowerAtom* oxygen = new ScatteringPowerAtom("O", "O", 1);
        crystal.AddScatteringPower(carbon);
        crystal.AddScatteringPower(oxygen);
        Atom* c1 = new Atom(0.1f, 0.2f, 0.3f, "C1", carbon);
        Atom* o1 = new Atom(0.4f, 0.5f, 0.6f, "O1", oxygen);
        crystal.AddScatterer(c1);
        EXPECT_EQ(crystal.GetComponentList().GetComponentCount(), 1);
        crystal.AddScatterer(o1);
        EXPECT_EQ(crystal.GetScattererCount(), 2);
        EXPECT_EQ(&crystal.GetScatterer(1), o1);
        // Valid indices stop at 1 with two scatterers, so 2 is the first one refused.
        EXPECT_THROW(crystal.GetScatterer(2), std::out_of_range);
        EXPECT_EQ(&c1->GetCrystal(), &crystal);
        EXPECT_GE(crystal.GetSubObjects().Find(c1), 0);
        EXPECT_GE(crystal.GetSubObjects().Find(carbon), 0);
        EXPECT_EQ(&crystal.GetScatteringPowerRegistry().GetByName("O"), oxygen);

        const ScatteringComponentList& list = crystal.GetComponentList();
        ASSERT_EQ(list.GetComponentCount(), 2);
        EXPECT_EQ(list(1).mpScattPow, oxygen);
        EXPECT_FLOAT_EQ(list(1).mY, 0.5f);

        // Still used by O1: refused, nothing changes.
        EXPECT_THROW(crystal.RemoveScatteringPower(oxygen), KestrixException);
        EXPECT_EQ(crystal.GetScatteringPowerRegistry().GetCount(), 2);
        EXPECT_EQ(&o1->GetScatteringPower(), oxygen);

        // Deletes the atom, so o1 must not be used after this. The atom has to go before its
        // power, which is refused for removal while a scatterer still refers to it.
        crystal.RemoveScatterer(o1);
        EXPECT_EQ(crystal.GetScattererCount(), 1);
        EXPECT_EQ(crystal.GetComponentList().GetComponentCount(), 1);
        EXPECT_EQ(gScattererRegistry.GetCount(), scatterers + 1);
        crystal.RemoveScatteringPower(oxygen);
        EXPECT_EQ(crystal.GetScatteringPowerRegistry().GetCount(), 1);
        EXPECT_EQ(gScatteringPowerRegistry.GetCount(), powers + 1);

        // What the crystal does not own it neither removes nor deletes.
        Crystal other;
        // These two live on the stack, so a crystal that deleted them by mistake would free memory
        // that was never allocated. The power is declared first and therefore outlives the atom
        // that points to it.
        ScatteringPowerAtom foreignPower("N", "N", 1);
        Atom foreign(0, 0, 0, "N1", &foreignPower);
        // c1 is owned, but by the first crystal; belonging to some crystal is not enough.
        EXPECT_THROW(other.RemoveScatterer(c1), KestrixException);
        EXPECT_THROW(crystal.RemoveScatterer(&foreign), KestrixException);
        EXPECT_THROW(crystal.RemoveScatteringPower(&foreignPower), KestrixException);
        EXPECT_THROW(crystal.AddScatterer(nullptr), KestrixException);
        EXPECT_EQ(crystal.GetScattererCount(), 1);
    }
    EXPECT_EQ(gScattererRegistry.GetCount(), scatterers);
    EXPECT_EQ(gScatteringPowerRegistry.GetCount(), powers);
}

// The component list is worked out from the scatterers, the cell and the occupancy option. Each is
// changed in turn with the others left alone, so a missed dependency leaves a stale value in the
// list.
TEST(CrystalTest, ComponentListFollowsScatterersLatticeAndOption)
{
    Crystal crystal;
    crystal.Init(10, 10, 10, kHalfPi, kHalfPi, kHalfPi, "P1", "");
    ScatteringPowerAtom* carbon = new ScatteringPowerAtom("C", "C", 1);
    crystal.AddScatteringPower(carbon);
    Atom* c1 = new Atom(0.10f, 0.5f, 0.5f, "C1", carbon);
    crystal.AddScatterer(c1);
    crystal.AddScatterer(new Atom(0.15f, 0.5f, 0.5f, "C2", carbon));
    // The atoms are 0.05 * 10 = 0.5 A apart, close enough to count as overlapping, so each gets a
    // reduced occupancy. P1 adds no symmetry copies, which leaves this pair as the sole cause.
    EXPECT_NEAR(crystal.GetComponentList()(0).mDynPopCorr, 0.6429f, 1e-4f);

    // Only the lattice changes: 0.05 of a 24 A edge is 1.2 A, no overlap.
    crystal.GetPar(0L).SetValue(24);
    EXPECT_FLOAT_EQ(crystal.GetComponentList()(0).mDynPopCorr, 1);
    EXPECT_FLOAT_EQ(crystal.GetComponentList()(1).mDynPopCorr, 1);
    crystal.GetPar(0L).SetValue(10);
    EXPECT_NEAR(crystal.GetComponentList()(1).mDynPopCorr, 0.6429f, 1e-4f);

    // A moved scatterer.
    c1->GetPar(0L).SetValue(0.3f);
    EXPECT_FLOAT_EQ(crystal.GetComponentList()(0).mX, 0.3f);
    EXPECT_FLOAT_EQ(crystal.GetComponentList()(0).mDynPopCorr, 1);
    c1->GetPar(0L).SetValue(0.1f);

    // The option alone.
    crystal.GetOption(0L).SetChoice(0);
    EXPECT_FLOAT_EQ(crystal.GetComponentList()(0).mDynPopCorr, 1);
    EXPECT_FLOAT_EQ(crystal.GetComponentList()(1).mDynPopCorr, 1);
    crystal.GetOption(0L).SetChoice(1);
    EXPECT_NEAR(crystal.GetComponentList()(0).mDynPopCorr, 0.6429f, 1e-4f);

    // An atom made a dummy leaves its power and old place in the list at
    // once: the power, no longer used, may then be removed and deleted.
    ScatteringPowerAtom* oxygen = new ScatteringPowerAtom("O", "O", 1);
    crystal.AddScatteringPower(oxygen);
    Atom* o1 = new Atom(0.7f, 0.7f, 0.7f, "O1", oxygen);
    crystal.AddScatterer(o1);
    EXPECT_EQ(crystal.GetComponentList()(2).mpScattPow, oxygen);
    o1->Init(0.8f, 0.7f, 0.7f, "O1", nullptr, 1);
    EXPECT_EQ(crystal.GetComponentList()(2).mpScattPow, nullptr);
    EXPECT_FLOAT_EQ(crystal.GetComponentList()(2).mX, 0.8f);
    crystal.RemoveScatteringPower(oxygen);
    EXPECT_EQ(crystal.GetComponentList()(2).mpScattPow, nullptr);
    // The dummy and the removed power leave the correction of the two carbons as it was.
    EXPECT_NEAR(crystal.GetComponentList()(0).mDynPopCorr, 0.6429f, 1e-4f);
}

// ApplyRandomMove now and then exchanges the positions of two scatterers in place of the default
// move. The test makes the default move do nothing, so any change of x is a swap and can be
// counted.
TEST(CrystalTest, RandomMoveSometimesSwapsTwoScatterers)
{
    Crystal crystal;
    ScatteringPowerAtom* carbon = new ScatteringPowerAtom("C", "C", 1);
    crystal.AddScatteringPower(carbon);
    Atom* first = new Atom(0.1f, 0.2f, 0.3f, "C1", carbon);
    Atom* second = new Atom(0.6f, 0.7f, 0.8f, "C2", carbon);
    crystal.AddScatterer(first);
    crystal.AddScatterer(second);
    first->GetPar(2L).SetFixed(true); // its z is not swapped
    // The free parameter lists are rebuilt after the z of the first atom was fixed, so that the
    // moves see the new state.
    crystal.BuildFreeParIndex();
    first->BuildFreeParIndex();
    second->BuildFreeParIndex();

    // A fixed seed makes the number of swaps repeatable.
    SetRandomSeed(12345);
    int swaps = 0;
    const int trials = 5000;
    for (int t = 0; t < trials; ++t) {
        // Allows one move in this trial. Without it the flag left by the previous trial would
        // block the calls below.
        crystal.ResetRandomMoveFlag();
        const float x1 = first->GetX();
        // A type no free parameter has: the default move changes nothing.
        crystal.ApplyRandomMove(1, gUnitCellRefParType);
        crystal.ApplyRandomMove(1, gUnitCellRefParType); // once per trial
        if (first->GetX() == x1) continue;
        ++swaps;
        // Each swap undoes the x and y of the one before: after an odd number the first atom is at
        // 0.6, 0.7, after an even number back at 0.1, 0.2.
        const bool odd = swaps % 2 == 1;
        EXPECT_FLOAT_EQ(first->GetX(), odd ? 0.6f : 0.1f);
        EXPECT_FLOAT_EQ(first->GetY(), odd ? 0.7f : 0.2f);
        EXPECT_FLOAT_EQ(first->GetZ(), 0.3f);
        EXPECT_FLOAT_EQ(second->GetX(), odd ? 0.1f : 0.6f);
        EXPECT_FLOAT_EQ(second->GetY(), odd ? 0.2f : 0.7f);
        // The exchange is one-sided for a fixed parameter: the first atom keeps 0.3 and the second
        // receives it, so the second atom's 0.8 is gone after the first swap.
        EXPECT_FLOAT_EQ(second->GetZ(), 0.3f); // took the fixed z of the first
    }
    // The bounds are 65 and 135 swaps in 5000 trials, centred on 100, a rate of 2 percent.
    EXPECT_GT(swaps, trials * 0.013);
    EXPECT_LT(swaps, trials * 0.027);

    // One scatterer: never a swap, always the default move.
    Crystal single;
    Atom* alone = new Atom(0.5f, 0.5f, 0.5f, "C3", carbon);
    // The carbon power still belongs to the first crystal. That one is declared earlier and so is
    // destroyed after this one, which keeps the atom's pointer valid throughout.
    single.AddScatterer(alone);
    single.BuildFreeParIndex();
    alone->BuildFreeParIndex();
    for (int t = 0; t < 200; ++t) {
        single.ResetRandomMoveFlag();
        const float x = alone->GetX();
        single.ApplyRandomMove(1, gTranslationRefParType);
        EXPECT_NE(alone->GetX(), x);
    }
}

TEST(CrystalTest, StartOptimizationSetsTranslationStepsOfOneTenthAngstrom)
{
    Crystal crystal;
    crystal.Init(10, 20, 5, kHalfPi, kHalfPi, kHalfPi, "P1", "");
    ScatteringPowerAtom* carbon = new ScatteringPowerAtom("C", "C", 1);
    crystal.AddScatteringPower(carbon);
    Atom* atom = new Atom(0.1f, 0.2f, 0.3f, "C1", carbon);
    crystal.AddScatterer(atom);
    crystal.StartOptimization(true, false);
    EXPECT_FLOAT_EQ(atom->GetPar(0L).GetMoveStep(), 0.01f);
    EXPECT_FLOAT_EQ(atom->GetPar(1L).GetMoveStep(), 0.005f);
    EXPECT_FLOAT_EQ(atom->GetPar(2L).GetMoveStep(), 0.02f);
    EXPECT_FLOAT_EQ(atom->GetPar(3L).GetMoveStep(), 0.2f);
    // Closes the run opened by StartOptimization before the crystal is destroyed.
    crystal.FinishOptimization();
}

TEST(CrystalTest, LatticeParametersShareOneGeneGroup)
{
    Crystal crystal;
    ScatteringPowerAtom* carbon = new ScatteringPowerAtom("C", "C", 1);
    crystal.AddScatteringPower(carbon);
    Atom* atom = new Atom(0.1f, 0.2f, 0.3f, "C1", carbon);
    crystal.AddScatterer(atom);
    RefinableObj list(true);
    // The list borrows parameters that belong to the atom and the crystal, so it must not delete
    // them.
    list.SetOwnsPars(false);
    list.AddPar(&atom->GetPar(0L));
    list.AddParsOf(crystal);
    QuorVector<unsigned int> groups(list.GetParCount());
    // Fills every entry with a marker that is no group number in use here, so that entries the
    // crystal leaves alone can be recognized.
    groups = 99u;
    unsigned int first = 3;
    // The atom's x is entry 0 and keeps the marker; the six lattice parameters are entries 1 to 6
    // and share group 3. The counter is passed by reference and moves on by one, to 4, since a
    // single group was used up.
    crystal.FillGeneGroups(list, groups, first);
    EXPECT_EQ(groups(0), 99u);
    for (long i = 1; i < 7; ++i) EXPECT_EQ(groups(i), 3u) << i;
    EXPECT_EQ(first, 4u);
}

TEST(CrystalTest, CostFunctionAndItsBadIds)
{
    Crystal crystal;
    EXPECT_EQ(crystal.GetCostFunctionCount(), 1);
    EXPECT_EQ(crystal.GetCostFunctionName(0), "BumpMergeCost()");
    EXPECT_EQ(crystal.GetCostFunctionDescription(0), "Anti-bump, pro-merge cost function");
    EXPECT_EQ(crystal.GetCostFunctionValue(0), 0);
    struct Case {
        std::function<void()> call;
        const char* text;
        const char* error;
    };
    // The name appears in the error text, so it is set before the calls run.
    crystal.SetName("Quartz");
    const Case cases[] = {
        {[&] { crystal.GetCostFunctionName(1); }, "Crystal::GetCostFunctionName(): Not Found !",
         "Crystal::GetCostFunctionName(): crystal Quartz has no cost function 1"},
        {[&] { crystal.GetCostFunctionDescription(-1); }, "Crystal::GetCostFunctionDescription(): Not Found !",
         "Crystal::GetCostFunctionDescription(): crystal Quartz has no cost function -1"},
        {[&] { crystal.GetCostFunctionValue(1); }, "Crystal::GetCostFunctionValue(): Not Found !",
         "Crystal::GetCostFunctionValue(): crystal Quartz has no cost function 1"},
    };
    // A programming fault: the line alone, no banner and no rescue save.
    for (const Case& c : cases) {
        // A fresh capture for each case, so the comparison below sees the output of that call
        // alone.
        CoutCapture out;
        try {
            c.call();
            ADD_FAILURE() << c.text;
        } catch (const KestrixLogicError& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
        EXPECT_EQ(out.Text(), std::string(c.text) + "\n");
    }
}

// The crystal does not build its window itself but asks a hook for it. Without a hook WXCreate
// throws and no window is recorded.
TEST(CrystalTest, WindowComesFromTheInstalledHook)
{
    Crystal crystal;
    crystal.SetName("Quartz");
    EXPECT_THROW(crystal.WXCreate(nullptr), KestrixException);
    EXPECT_EQ(crystal.WXGetWindow(), nullptr);

    WXRefinableObj* const fake = reinterpret_cast<WXRefinableObj*>(&crystal);
    Crystal* seen = nullptr;
    CrystalWindowHooks hooks;
    hooks.createCrystalWindow = [&](wxWindow*, Crystal* c) {
        seen = c;
        return fake;
    };
    const CrystalWindowHooks previous = SetCrystalWindowHooks(hooks);
    EXPECT_EQ(crystal.WXCreate(nullptr), fake);
    EXPECT_EQ(seen, &crystal);
    EXPECT_EQ(crystal.WXGetWindow(), fake);
    // Drops the false window pointer, so the crystal does not still hold it when it is destroyed.
    crystal.WXDetach();
    // The installed hook captures local variables by reference, so it must be replaced before they
    // go out of scope.
    SetCrystalWindowHooks(previous);
}

} // namespace
} // namespace Kestrix
