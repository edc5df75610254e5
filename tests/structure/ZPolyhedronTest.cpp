// Regular polyhedra as Z-matrix fragments: rows, names, limits, faces and the
// geometry of every type, which no orientation may distort.
#include "structure/ZPolyhedron.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/KestrixException.h"
#include "framework/RefinablePar.h"
#include "structure/Crystal.h"
#include "structure/Scatterer.h"
#include "structure/ScatteringPowerAtom.h"

namespace Kestrix {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Opens the drawing plan to the tests.
class PolyProbe : public ZPolyhedron {
public:
    using ZPolyhedron::ZPolyhedron;
    // RefinableObj can be named here only because it is a virtual base, which the most derived
    // class has to construct itself. An implicit copy constructor would copy that base as well;
    // this one default-constructs it and leaves the rest of the copying to ZPolyhedron.
    PolyProbe(const PolyProbe& other) : RefinableObj(), ZPolyhedron(other) {}
    // Returns a reference into the probe, so the matrix can be read only while the probe is alive.
    // A temporary from Make() lasts until the end of the full expression, which is long enough for
    // FacesOf() to copy it.
    const QuorMatrix<long>& Faces() const { return mFaces; }
};

// Copies the matrix into nested vectors, which gtest can compare and print as a whole. Each row
// must have at least three columns; a matrix without rows gives an empty vector.
std::vector<std::vector<long>> FacesOf(const QuorMatrix<long>& faces)
{
    std::vector<std::vector<long>> result;
    for (long f = 0; f < faces.rows(); ++f) result.push_back({faces(f, 0), faces(f, 1), faces(f, 2)});
    return result;
}

// A cubic P1 crystal owning a central (Fe) and a corner (O) power.
class ZPolyhedronTest : public ::testing::Test {
protected:
    // The cell edge is 10 A, so a fractional coordinate of 0.3 means 3 A. The two powers belong to
    // the crystal once they are added, and the fixture keeps plain pointers to them for comparison
    // and must not delete them.
    void SetUp() override
    {
        crystal.Init(10, 10, 10, kPi / 2, kPi / 2, kPi / 2, "P1", "poly");
        central = new ScatteringPowerAtom("A", "Fe", 1.0f);
        corner = new ScatteringPowerAtom("B", "O", 1.0f);
        crystal.AddScatteringPower(central);
        crystal.AddScatteringPower(corner);
    }

    // Builds a polyhedron that refers to the fixture's crystal but is not added to it, so the
    // returned pointer is the sole owner. A test's local pointers are destroyed before the fixture
    // and its crystal. The value d is the central-corner distance in A, and the three angles are
    // in radians.
    std::unique_ptr<PolyProbe> Make(int type, float d = 2.0f, float phi = 0, float chi = 0, float psi = 0)
    {
        return std::make_unique<PolyProbe>(type, crystal, 0.3f, 0.4f, 0.5f, "P", central, corner, d, 1.0f, phi, chi,
                                           psi);
    }

    Crystal crystal;
    ScatteringPowerAtom* central = nullptr;
    ScatteringPowerAtom* corner = nullptr;
};

struct XYZ {
    double x, y, z;
};

// Takes Cartesian coordinates in A, not fractional ones, so that plain Euclidean distances and
// angles can be formed from them.
XYZ Position(const ZScatterer& p, long row)
{
    return {p.GetOrthXCoords()(row), p.GetOrthYCoords()(row), p.GetOrthZCoords()(row)};
}

double Distance(const ZScatterer& p, long i, long j)
{
    const XYZ a = Position(p, i), b = Position(p, j);
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// Compares pointers, not names, and returns the rows in ascending order. Passing nullptr selects
// the dummy rows, which carry no power.
std::vector<long> RowsWithPower(const ZScatterer& p, const ScatteringPower* power)
{
    std::vector<long> rows;
    const ObjRegistry<ZAtom>& reg = p.GetZAtomRegistry();
    for (long i = 0; i < reg.GetCount(); ++i)
        if (reg.GetByIndex(i).GetScatteringPower() == power) rows.push_back(i);
    return rows;
}

// Sorted corner-to-corner distances.
std::vector<double> CornerDistances(const ZScatterer& p, const ScatteringPower* corner)
{
    const std::vector<long> rows = RowsWithPower(p, corner);
    std::vector<double> d;
    // Starting j at i + 1 takes each pair once, so n corners give n(n-1)/2 distances: 4 corners
    // give 6, and 12 corners give 66.
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = i + 1; j < rows.size(); ++j) d.push_back(Distance(p, rows[i], rows[j]));
    std::sort(d.begin(), d.end());
    return d;
}

struct Shape {
    int type;
    long rowCount;
    long dummyRow; // -1 when none
    // The counts of a type must add up to its number of corner pairs. For type 9 there are 12
    // corners, and 30 + 30 + 6 = 66. For type 0 the one distance is 2 * 2 * sin(109.47/2 degrees)
    // = 3.266, found six times among four corners.
    std::vector<std::pair<double, int>> cornerDistances; // (distance, count), d = 2 A
};

// Corner-to-corner distances of every type for a 2 A central-corner distance.
const std::vector<Shape> kShapes = {
    {0, 5, -1, {{3.266, 6}}},
    {1, 7, -1, {{2.828, 12}, {4.0, 3}}},
    {2, 6, 1, {{2.828, 4}, {4.0, 2}}},
    {3, 10, 1, {{2.0, 8}, {2.828, 8}, {3.464, 8}, {4.0, 4}}},
    {4, 10, 1, {{2.0, 8}, {2.828, 4}, {3.0285, 8}, {3.8508, 8}}},
    {7, 8, 1, {{2.294, 3}, {2.838, 6}, {3.649, 6}}},
    {9, 13, -1, {{2.103, 30}, {3.4026, 30}, {4.0, 6}}},
    {10, 5, 1, {{3.464, 3}}},
};

// Repeats each distance as often as its count says: {2.828, 12} and {4.0, 3} become 15 entries.
// The result is sorted like that of CornerDistances(), so the two can be compared entry by entry.
std::vector<double> Expand(const std::vector<std::pair<double, int>>& counts)
{
    std::vector<double> d;
    for (const auto& c : counts) d.insert(d.end(), c.second, c.first);
    std::sort(d.begin(), d.end());
    return d;
}

TEST_F(ZPolyhedronTest, EveryTypeHasItsRowsCornersAndDistances)
{
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE("type " + std::to_string(shape.type));
        auto p = Make(shape.type);
        EXPECT_EQ(p->GetZAtomRegistry().GetCount(), shape.rowCount);
        // Each row except the dummy gives one component, so type 2 with its 6 rows has 5.
        EXPECT_EQ(p->GetComponentCount(), shape.rowCount - (shape.dummyRow >= 0 ? 1 : 0));
        EXPECT_EQ(RowsWithPower(*p, central), std::vector<long>{0});
        EXPECT_EQ(RowsWithPower(*p, nullptr), shape.dummyRow >= 0 ? std::vector<long>{shape.dummyRow}
                                                                 : std::vector<long>{});
        // The component list hands the crystal atoms only, never the dummy.
        const ScatteringComponentList& list = p->GetComponentList();
        for (int c = 0; c < list.GetComponentCount(); ++c) EXPECT_NE(list(c).mpScattPow, nullptr);

        for (long row : RowsWithPower(*p, corner)) EXPECT_NEAR(Distance(*p, 0, row), 2.0, 1e-4) << row;
        if (shape.dummyRow >= 0) {
            EXPECT_NEAR(Distance(*p, 0, shape.dummyRow), 1.0, 1e-5);
        }

        const std::vector<double> got = CornerDistances(*p, corner);
        const std::vector<double> expected = Expand(shape.cornerDistances);
        // The sizes are asserted, not just expected, because the loop below indexes both vectors
        // with the same counter.
        ASSERT_EQ(got.size(), expected.size());
        // The tolerance leaves room for the three or four decimals of the table. It is far smaller
        // than the gap between two neighbouring distances of a type, so a corner in the wrong
        // place cannot pass for another distance.
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1.5e-3) << i;
    }
}

// Compares the distances of all row pairs, the centre and the dummy included, with those of an
// unturned polyhedron of the same type. Rotation is rigid, so any difference beyond rounding means
// that the rows were placed wrongly.
TEST_F(ZPolyhedronTest, NoOrientationChangesAnyDistance)
{
    // Includes orientations that lay the first bond along z, where the
    // coordinate calculation takes its near-axis branch.
    const float orientations[][3] = {{0.3f, 1.1f, 2.0f},         {0, float(kPi / 2), 0},
                                     {1.0f, float(-kPi / 2), 0.7f}, {float(kPi), 0.01f, float(kPi / 3)},
                                     {5.5f, 4.0f, 3.2f},         {0, float(kPi / 2) + 1e-3f, float(kPi / 4)}};
    for (const Shape& shape : kShapes) {
        auto reference = Make(shape.type);
        const long n = shape.rowCount;
        for (const auto& o : orientations) {
            SCOPED_TRACE("type " + std::to_string(shape.type) + " phi " + std::to_string(o[0]) + " chi " +
                         std::to_string(o[1]) + " psi " + std::to_string(o[2]));
            auto turned = Make(shape.type, 2.0f, o[0], o[1], o[2]);
            for (long i = 0; i < n; ++i)
                for (long j = i + 1; j < n; ++j)
                    EXPECT_NEAR(Distance(*turned, i, j), Distance(*reference, i, j), 2e-4) << i << "-" << j;
        }
        // Turning an existing polyhedron through its parameters, too.
        auto p = Make(shape.type);
        // The parameters are found by name, so this does not depend on where the orientation
        // stands in the list. The distances read afterwards must come from coordinates worked out
        // again with the new angles.
        for (long i = 0; i < p->GetParCount(); ++i) {
            RefinablePar& par = p->GetPar(i);
            if (par.GetName() == "Phi") par.SetValue(2.1f);
            if (par.GetName() == "Chi") par.SetValue(float(kPi / 2));
            if (par.GetName() == "Psi") par.SetValue(0.4f);
        }
        for (long i = 0; i < n; ++i)
            for (long j = i + 1; j < n; ++j) EXPECT_NEAR(Distance(*p, i, j), Distance(*reference, i, j), 2e-4);
    }
}

TEST_F(ZPolyhedronTest, AnglesAndOppositeCorners)
{
    // Gives the angle i-c-j in degrees, with its vertex at row c, from the dot product of the two
    // vectors that start at c.
    auto angle = [](const ZScatterer& p, long i, long c, long j) {
        const XYZ a = Position(p, i), o = Position(p, c), b = Position(p, j);
        const double u[3] = {a.x - o.x, a.y - o.y, a.z - o.z}, v[3] = {b.x - o.x, b.y - o.y, b.z - o.z};
        const double dot = u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
        return std::acos(dot / std::sqrt((u[0] * u[0] + u[1] * u[1] + u[2] * u[2]) *
                                         (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]))) * 180 / kPi;
    };
    auto tetra = Make(0);
    // The tetrahedral angle is acos(-1/3) = 109.4712 degrees, and it must hold for all six pairs
    // of corners.
    for (long i = 1; i <= 4; ++i)
        for (long j = i + 1; j <= 4; ++j) EXPECT_NEAR(angle(*tetra, i, 0, j), 109.4712, 1e-3);

    auto octa = Make(1);
    // Rows 1 and 6, and rows 2 and 5, are opposite corners. A sideways rounding error can only
    // bring such an angle below 180 degrees, never above it.
    EXPECT_NEAR(angle(*octa, 1, 0, 6), 180.0, 1e-2);
    EXPECT_NEAR(angle(*octa, 2, 0, 5), 180.0, 1e-2);

    // The plane corners lie perpendicular to the line to the dummy row (row 1).
    for (int type : {2, 10}) {
        auto plane = Make(type);
        for (long row : RowsWithPower(*plane, corner)) EXPECT_NEAR(angle(*plane, row, 0, 1), 90.0, 1e-3);
        const double step = type == 2 ? 90.0 : 120.0;
        // Row 0 is the centre and row 1 the dummy, so rows 2 and 3 are the first two corners. Four
        // corners in a plane are 360/4 = 90 degrees apart, three are 360/3 = 120.
        EXPECT_NEAR(angle(*plane, 2, 0, 3), step, 1e-3);
    }

    // Every corner of the icosahedron has exactly five nearest corners.
    auto ico = Make(9);
    for (long i = 1; i <= 12; ++i) {
        int nearest = 0;
        // The window of 0.002 A around the edge length shuts out the next distance, 3.4026 A. Five
        // neighbours for each of 12 corners, with every edge counted twice, make the 30 edges of
        // the table.
        for (long j = 1; j <= 12; ++j)
            if (j != i && std::fabs(Distance(*ico, i, j) - 2.103) < 2e-3) ++nearest;
        EXPECT_EQ(nearest, 5) << i;
    }
}

TEST_F(ZPolyhedronTest, RowNames)
{
    auto names = [](const ZScatterer& p) {
        std::vector<std::string> n;
        for (long i = 0; i < p.GetZAtomRegistry().GetCount(); ++i) n.push_back(p.GetZAtomRegistry().GetByIndex(i).GetName());
        return n;
    };
    EXPECT_EQ(names(*Make(0)), (std::vector<std::string>{"P_A", "P_B1", "P_B2", "P_B3", "P_B4"}));
    // A row is named after the fragment and its power, with X for the dummy. Corner numbers start
    // at 0 for types 7 and 9, but at 1 for the other types tested here.
    EXPECT_EQ(names(*Make(7)), (std::vector<std::string>{"P_A", "P_X", "P_B0", "P_B1", "P_B2", "P_B3", "P_B4",
                                                         "P_B5"}));
    EXPECT_EQ(names(*Make(9)), (std::vector<std::string>{"P_A", "P_B0", "P_B1", "P_B2", "P_B3", "P_B4", "P_B5", "P_B6",
                                                         "P_B7", "P_B8", "P_B9", "P_B10", "P_B11"}));
    EXPECT_EQ(names(*Make(3)).back(), "P_B8");
    EXPECT_EQ(names(*Make(10)), (std::vector<std::string>{"P_A", "P_X", "P_B1", "P_B2", "P_B3"}));
    // The fragment keeps the name and class of a Z-matrix fragment.
    auto p = Make(1);
    EXPECT_EQ(p->GetName(), "P");
    EXPECT_EQ(p->GetClassName(), "ZScatterer");
}

TEST_F(ZPolyhedronTest, LimitsLoosenedByTwoTenthsWithoutChangingFlags)
{
    auto byName = [](ZScatterer& p, const std::string& name) -> RefinablePar& {
        for (long i = 0; i < p.GetParCount(); ++i)
            if (p.GetPar(i).GetName() == name) return p.GetPar(i);
        throw std::runtime_error("no parameter " + name);
    };
    // This is the tetrahedral angle in radians, about 1.9106, so the limits expected for
    // Angle2-0-1 are about 1.7106 and 2.1106.
    const float t = static_cast<float>(2 * std::asin(std::sqrt(2.0 / 3.0)));

    auto tetra = Make(0);
    for (const char* name : {"Length1-0", "Length2-0", "Length3-0", "Length4-0"}) {
        SCOPED_TRACE(name);
        RefinablePar& len = byName(*tetra, name);
        EXPECT_NEAR(len.GetMin(), 1.8f, 1e-6);
        EXPECT_NEAR(len.GetMax(), 2.2f, 1e-6);
        EXPECT_TRUE(len.IsLimited());
    }
    RefinablePar& angle = byName(*tetra, "Angle2-0-1");
    EXPECT_NEAR(angle.GetMin(), t - 0.2f, 1e-6);
    EXPECT_NEAR(angle.GetMax(), t + 0.2f, 1e-6);
    EXPECT_TRUE(angle.IsLimited());
    RefinablePar& dihed = byName(*tetra, "Dihed3-0-1-2");
    EXPECT_NEAR(dihed.GetMin(), 2 * kPi / 3 - 0.2, 1e-5);
    EXPECT_NEAR(dihed.GetMax(), 2 * kPi / 3 + 0.2, 1e-5);

    // The fixed flags are those of any Z-matrix fragment: only the occupancies.
    for (long i = 0; i < tetra->GetParCount(); ++i) {
        const RefinablePar& par = tetra->GetPar(i);
        // rfind with position 0 tests for a prefix, so it matches the fragment's own "Occupancy"
        // as well as the numbered one of each row.
        EXPECT_EQ(par.IsFixed(), par.GetName().rfind("Occupancy", 0) == 0) << par.GetName();
    }

    auto square = Make(2);
    // In a type with a dummy, row 1 is the dummy, so this length is the 1 A from the centre to it
    // and not the 2 A to a corner.
    RefinablePar& dummyLength = byName(*square, "Length1-0");
    EXPECT_NEAR(dummyLength.GetMin(), 0.8f, 1e-6);
    EXPECT_NEAR(dummyLength.GetMax(), 1.2f, 1e-6);
}

TEST_F(ZPolyhedronTest, DummyRowOccupancy)
{
    for (int type : {2, 3, 4, 7, 10}) {
        auto p = Make(type);
        const ZAtom& dummy = p->GetZAtomRegistry().GetByIndex(1);
        ASSERT_EQ(dummy.GetScatteringPower(), nullptr);
        // Type 7 is the exception, with a dummy occupancy of 0 instead of 1. Both values are exact
        // in a float, so they can be compared without a tolerance.
        EXPECT_EQ(dummy.GetOccupancy(), type == 7 ? 0.0f : 1.0f) << type;
        for (long i = 0; i < p->GetZAtomRegistry().GetCount(); ++i)
            if (i != 1) {
                EXPECT_EQ(p->GetZAtomRegistry().GetByIndex(i).GetOccupancy(), 1.0f);
            }
    }
}

TEST_F(ZPolyhedronTest, FacesOfTetrahedronAndOctahedronOnly)
{
    EXPECT_EQ(FacesOf(Make(0)->Faces()),
              (std::vector<std::vector<long>>{{1, 2, 3}, {1, 2, 4}, {1, 3, 4}, {2, 3, 4}}));
    // Each face takes one corner from each opposite pair (1 or 6, 2 or 5, 3 or 4), which gives 2 *
    // 2 * 2 = 8 triangles. The numbers are row indices, so the centre, row 0, is in none of them.
    EXPECT_EQ(FacesOf(Make(1)->Faces()), (std::vector<std::vector<long>>{
                                             {1, 2, 3}, {1, 2, 4}, {1, 5, 3}, {1, 5, 4},
                                             {6, 2, 3}, {6, 2, 4}, {6, 5, 3}, {6, 5, 4}}));
    for (int type : {2, 3, 4, 7, 9, 10}) EXPECT_EQ(Make(type)->Faces().size(), 0) << type;
}

TEST_F(ZPolyhedronTest, CloneKeepsRowsFacesAndSettings)
{
    auto tetra = Make(0, 2.0f, 0.5f, 0.2f, 0.1f);
    // Changes a flag from its default, so that a copy which merely rebuilt the parameters would be
    // noticed.
    tetra->GetPar(0L).SetFixed(true);
    std::unique_ptr<Scatterer> copy(tetra->Clone());
    // The cast is what proves the type of the copy, since GetClassName() answers "ZScatterer" for
    // a polyhedron too.
    const auto* clone = dynamic_cast<const ZPolyhedron*>(copy.get());
    ASSERT_NE(clone, nullptr);
    ASSERT_EQ(clone->GetZAtomRegistry().GetCount(), 5);
    for (long i = 0; i < 5; ++i)
        for (long j = i + 1; j < 5; ++j) EXPECT_NEAR(Distance(*clone, i, j), Distance(*tetra, i, j), 1e-5);
    ASSERT_EQ(clone->GetParCount(), tetra->GetParCount());
    for (long i = 0; i < clone->GetParCount(); ++i) {
        EXPECT_EQ(clone->GetPar(i).IsFixed(), tetra->GetPar(i).IsFixed()) << i;
        EXPECT_EQ(clone->GetPar(i).GetMin(), tetra->GetPar(i).GetMin()) << i;
        EXPECT_EQ(clone->GetPar(i).GetMax(), tetra->GetPar(i).GetMax()) << i;
    }
    // The faces go with the copy (seen through a probe copied the same way).
    PolyProbe probeCopy(*tetra);
    EXPECT_EQ(FacesOf(probeCopy.Faces()), FacesOf(tetra->Faces()));
}

TEST_F(ZPolyhedronTest, RefusesUnknownTypesMissingPowersAndBadDistances)
{
    // Counted before the first attempt and compared at the end: a constructor that throws must not
    // leave its half-built object in the global registry.
    const long scatterers = gScattererRegistry.GetCount();
    for (int type : {5, 6, 8, 11, -1}) {
        SCOPED_TRACE(type);
        try {
            Make(type);
            // Records the failure without leaving the test, so the remaining values are still
            // tried.
            ADD_FAILURE() << "type accepted";
        } catch (const KestrixException& e) {
            EXPECT_EQ(e.GetMessage(), "ZPolyhedron::ZPolyhedron():Unknown Polyhedra type !");
        }
    }
    // NaN makes every ordered comparison false and infinity is greater than zero, so a plain test
    // for d <= 0 would let both through.
    for (float d : {0.0f, -1.5f, std::nanf(""), INFINITY}) {
        SCOPED_TRACE(d);
        try {
            Make(0, d);
            ADD_FAILURE() << "distance accepted";
        } catch (const KestrixException& e) {
            EXPECT_NE(e.GetMessage().find("distance"), std::string::npos) << e.GetMessage();
            EXPECT_NE(e.GetMessage().find("\"P\""), std::string::npos) << e.GetMessage();
        }
    }
    // Calls the constructor directly because Make() passes both powers every time.
    EXPECT_THROW(PolyProbe(1, crystal, 0, 0, 0, "P", nullptr, corner, 2, 1, 0, 0, 0), KestrixException);
    EXPECT_THROW(PolyProbe(1, crystal, 0, 0, 0, "P", central, nullptr, 2, 1, 0, 0, 0), KestrixException);
    // Nothing of the refused polyhedra is left, in the crystal or elsewhere.
    EXPECT_EQ(crystal.GetScattererCount(), 0);
    EXPECT_EQ(gScattererRegistry.GetCount(), scatterers);
}

TEST_F(ZPolyhedronTest, CrystalOwnsAnAddedPolyhedron)
{
    // The crystal takes ownership in AddScatterer(), so the test must not delete the pointer.
    auto* p = new ZPolyhedron(9, crystal, 0, 0, 0, "Change Me!", central, corner, 1.0f, 1.0f, 0, 0, 0);
    crystal.AddScatterer(p);
    EXPECT_EQ(crystal.GetScattererCount(), 1);
    // 13 atoms in P1: the crystal lists them all, with the fragment's positions.
    EXPECT_EQ(crystal.GetComponentList().GetComponentCount(), 13);
}

} // namespace
} // namespace Kestrix
