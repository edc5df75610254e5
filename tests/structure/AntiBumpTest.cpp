/*
 * Checks how a crystal treats atoms that come too close: the occupancy correction for overlapping
 * atoms of one element, the table of shortest distances, and the cost for pairs inside their
 * anti-bump distance. The helpers build a small crystal from a list of sites, with one shared
 * power per element, and the tests read results that the crystal brings up to date on request. The
 * correction needs only neighbours within 1 A, while distances and cost may need a wider search,
 * so several tests ask for the component list first and for the wider result afterwards. Expected
 * values come from simple geometry, mostly in a cube of 10 A edge, where a step of 0.1 in a
 * coordinate is 1 A.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "framework/CubicSpline.h"
#include "framework/KestrixException.h"
#include "framework/Random.h"
#include "optimisation/MonteCarloObj.h"
#include "structure/Atom.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPowerAtom.h"
#include "tests/structure/NoDataPower.h"

namespace Kestrix {
namespace {

constexpr float kHalfPi = 1.5707964f;

// A power of any dynamical-occupancy index (a fullerene's is its atom count
// times Z), without scattering data.
class IndexPower : public KestrixTest::NoDataPower {
public:
    // The index is set directly, so a test can pick values that no element has, such as 720, 5520
    // or -1.
    IndexPower(const std::string& name, int index) : NoDataPower(name) { mDynPopCorrIndex = index; }
};

// Coordinates are fractions of the cell edges and may lie outside 0 to 1.
struct AtomSite {
    float x, y, z;
    const char* symbol;  // null: a dummy atom
};

// A crystal with one power per element used and one atom per site.
std::unique_ptr<Crystal> MakeCrystal(const char* group, float a, float b, float c, float gamma,
                                     const std::vector<AtomSite>& atoms)
{
    auto crystal = std::make_unique<Crystal>();
    crystal->Init(a, b, c, kHalfPi, kHalfPi, gamma, group, "test");
    int n = 0;
    for (const AtomSite& site : atoms) {
        const ScatteringPower* power = nullptr;
        if (site.symbol != nullptr) {
            ObjRegistry<ScatteringPower>& powers = crystal->GetScatteringPowerRegistry();
            // Sites with the same symbol must share one power. A symbol not met before leaves the
            // pointer null, which is the sign to create the power below.
            for (long i = 0; i < powers.GetCount(); ++i)
                if (powers.GetByIndex(i).GetName() == site.symbol) power = &powers.GetByIndex(i);
            if (power == nullptr) {
                ScatteringPowerAtom* p = new ScatteringPowerAtom(site.symbol, site.symbol, 1);
                crystal->AddScatteringPower(p);
                power = p;
            }
        }
        // Every site advances the number, dummies too, so the names A1, A2 and so on follow the
        // order of the list.
        crystal->AddScatterer(new Atom(site.x, site.y, site.z, "A" + std::to_string(++n), power));
    }
    return crystal;
}

std::unique_ptr<Crystal> MakeCube(const char* group, float edge, const std::vector<AtomSite>& atoms)
{
    return MakeCrystal(group, edge, edge, edge, kHalfPi, atoms);
}

const ScatteringPower& Power(Crystal& crystal, const char* name)
{
    // MakeCrystal names each power after its symbol, so "C" finds the carbon power.
    return crystal.GetScatteringPowerRegistry().GetByName(name);
}

TEST(DynPopCorrTest, OverlappingIdenticalAtomsShareTheirOccupancy)
{
    struct Case {
        const char* label;
        const char* group;
        std::vector<AtomSite> atoms;
        // One value per listed atom; symmetry copies are not components of their own.
        std::vector<float> expected;
    };
    // The values fit 1 / (1 + w), where a neighbour of the same element at d below 1 A weighs (1 -
    // d) / 0.9, up to 1. At 0.5 A, w is 0.556 and the result 0.6429; at 0.2 A, w is 0.889 and the
    // result 0.529; two atoms at one place give 0.5. An atom on an inversion centre meets its own
    // copy and also gets 0.5. In the case outside the cell, -0.99 is the same place as 0.01, which
    // is 0.5 A from 0.06.
    const Case cases[] = {
        {"two C 0.5 A apart", "P1", {{0.10f, 0.5f, 0.5f, "C"}, {0.15f, 0.5f, 0.5f, "C"}}, {0.6429f, 0.6429f}},
        {"two C 1.2 A apart", "P1", {{0.10f, 0.5f, 0.5f, "C"}, {0.22f, 0.5f, 0.5f, "C"}}, {1, 1}},
        {"C and O 0.5 A apart", "P1", {{0.10f, 0.5f, 0.5f, "C"}, {0.15f, 0.5f, 0.5f, "O"}}, {1, 1}},
        {"two C at one place", "P1", {{0.3f, 0.3f, 0.3f, "C"}, {0.3f, 0.3f, 0.3f, "C"}}, {0.5f, 0.5f}},
        {"on the inversion centre", "P -1", {{0, 0, 0, "C"}}, {0.5f}},
        {"off the inversion centre", "P -1", {{0.1f, 0.2f, 0.3f, "C"}}, {1}},
        {"inversion centre of P 21/c", "P 21/c", {{0, 0, 0, "C"}}, {0.5f}},
        {"general position of P 21/c", "P 21/c", {{0.1f, 0.2f, 0.3f, "C"}}, {1}},
        {"outside the cell", "P1", {{-0.99f, 0.5f, 0.5f, "C"}, {0.06f, 0.5f, 0.5f, "C"}}, {0.6429f, 0.6429f}},
        {"across the cell edge", "P1", {{0.01f, 0.5f, 0.5f, "C"}, {0.99f, 0.5f, 0.5f, "C"}}, {0.5293f, 0.5293f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto crystal = MakeCube(c.group, 10, c.atoms);
        const ScatteringComponentList& list = crystal->GetComponentList();
        ASSERT_EQ(list.GetComponentCount(), static_cast<int>(c.expected.size()));
        // Positions are held to 1/16384 of the cell edge.
        for (int i = 0; i < list.GetComponentCount(); ++i) EXPECT_NEAR(list(i).mDynPopCorr, c.expected[i], 3e-4f) << i;
    }

    // A threefold axis, in a hexagonal cell.
    auto trigonal = MakeCrystal("P 3", 10, 10, 10, 2.0943952f, {{0, 0, 0.3f, "C"}});
    // On the axis the three rotated copies coincide, so each counts for a third. The 2.0943952 is
    // the cell angle of 120 degrees in radians.
    EXPECT_NEAR(trigonal->GetComponentList()(0).mDynPopCorr, 1.0f / 3, 1e-4f);
}

TEST(DynPopCorrTest, APowerGivenAnotherElementRegroupsTheComponents)
{
    // C and O 0.5 A apart: alone in their kinds until the O power becomes C.
    auto crystal = MakeCube("P1", 10, {{0.10f, 0.5f, 0.5f, "C"}, {0.15f, 0.5f, 0.5f, "O"}});
    // The power keeps the name "O" throughout while its element changes, so the grouping has to
    // follow the element and not the name.
    auto& power = dynamic_cast<ScatteringPowerAtom&>(crystal->GetScatteringPowerRegistry().GetByName("O"));
    EXPECT_EQ(crystal->GetComponentList()(1).mDynPopCorr, 1);
    const struct {
        const char* symbol;
        float expected;
    } steps[] = {{"C", 0.6429f}, {"N", 1}, {"C", 0.6429f}};
    // The steps join the two atoms, part them and join them again, so a stale grouping would show
    // in either direction.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.symbol);
        power.Init("O", step.symbol, 1);
        const ScatteringComponentList& list = crystal->GetComponentList();
        for (int i = 0; i < 2; ++i) EXPECT_NEAR(list(i).mDynPopCorr, step.expected, 3e-4f) << i;
    }
    // The same element again regroups nothing.
    const RefinableObjClock clock = power.GetDynPopCorrIndexClock();
    power.Init("O", "C", 2);
    EXPECT_FALSE(clock < power.GetDynPopCorrIndexClock());
}

TEST(DynPopCorrTest, OptionOffGivesOne)
{
    auto crystal = MakeCube("P -1", 10, {{0, 0, 0, "C"}, {0.02f, 0, 0, "C"}});
    // The first atom meets its own copy, which alone would give 0.5, and also the second atom 0.2
    // A away with its copy, so the value is lower still.
    EXPECT_LT(crystal->GetComponentList()(0).mDynPopCorr, 0.5f);
    // Choice 0 of option 0 turns the correction off; the next call for the list must notice the
    // change without any atom having moved.
    crystal->GetOption(0L).SetChoice(0);
    const ScatteringComponentList& list = crystal->GetComponentList();
    EXPECT_EQ(list(0).mDynPopCorr, 1);
    EXPECT_EQ(list(1).mDynPopCorr, 1);
}

TEST(MinDistanceTableTest, ShortestContacts)
{
    auto one = MakeCube("P1", 10, {{0.2f, 0.3f, 0.4f, "C"}});
    QuorMatrix<float> m = one->GetMinDistanceTable(0.05f);
    ASSERT_EQ(m.rows(), 1);
    // A 0 in the table means that no contact was found, not that two atoms touch. An atom in P1
    // has no symmetry copy other than its lattice translations, and those 10 A away are not
    // reported.
    EXPECT_EQ(m(0, 0), 0);

    auto two = MakeCube("P1", 10, {{0.2f, 0.3f, 0.4f, "C"}, {0.5f, 0.3f, 0.4f, "O"}});
    m = two->GetMinDistanceTable(0.05f);
    ASSERT_EQ(m.rows(), 2);
    EXPECT_EQ(m(0, 0), 0);
    EXPECT_EQ(m(1, 1), 0);
    // The atoms differ by 0.3 along x, which is 3 A, and both halves of the matrix are filled.
    EXPECT_NEAR(m(0, 1), 3, 1e-3f);
    EXPECT_NEAR(m(1, 0), 3, 1e-3f);

    // The minimum image across the cell edge.
    auto edge = MakeCube("P1", 10, {{0.01f, 0.5f, 0.5f, "C"}, {0.99f, 0.5f, 0.5f, "C"}});
    // Inside the cell the atoms are 9.8 A apart; across the edge it is 0.01 + 0.01 of 10 A.
    EXPECT_NEAR(edge->GetMinDistanceTable(0.05f)(1, 0), 0.2f, 1e-3f);
}

TEST(MinDistanceTableTest, WiderNeighbourhoodRebuildsTheTable)
{
    // The correction builds the table for 1 A first; the 2.693 A contact lies
    // outside that neighbourhood of the asymmetric unit.
    auto crystal = MakeCrystal("P 21/c", 10, 10, 5, kHalfPi, {{0.1f, 0.2f, 0.1f, "C"}});
    // This call comes first on purpose, as it makes the crystal build the 1 A table that the next
    // line must not reuse. The glide plane puts a copy at (x, 1/2 - y, 1/2 + z): 0.1 of 10 A along
    // y and half of 5 A along z, so the distance is sqrt(1 + 6.25) = 2.693 A.
    EXPECT_EQ(crystal->GetComponentList()(0).mDynPopCorr, 1);
    EXPECT_NEAR(crystal->GetMinDistanceTable(0.05f)(0, 0), 2.693f, 1e-3f);
    // A move rebuilds the narrow table; the wide one is built again.
    crystal->GetScatterer(0).GetPar(0L).SetValue(0.11f);
    // The glide plane leaves x as it is, so the move changes no distance to that copy and the same
    // 2.693 A is expected.
    crystal->GetComponentList();
    EXPECT_NEAR(crystal->GetMinDistanceTable(0.05f)(0, 0), 2.693f, 1e-3f);
}

TEST(BumpMergeCostTest, NoDistanceCostsNothing)
{
    auto crystal = MakeCube("P1", 10, {{0.1f, 0.5f, 0.5f, "C"}, {0.1f, 0.5f, 0.5f, "O"}});
    EXPECT_EQ(crystal->BumpMergeCost(), 0);
    // The table stays empty until a distance is set, and the cost must cope with that even for
    // atoms at one place.
    EXPECT_EQ(crystal->GetAntiBumpDist2Table().size(), 0);
}

TEST(BumpMergeCostTest, PairsInsideTheirDistance)
{
    struct Case {
        const char* second;
        float separation;  // A
        float distance;
        float expected;
    };
    // Each contact is seen from both atoms and the sum is divided by twice the number of atoms
    // with a power, so two atoms give half the bump of their contact. For C and O the bump is 1 up
    // to half the distance and falls to 0 at the full distance: 1.5 of 2 A gives 0.5, hence 0.25.
    // Two C may merge, so their bump is 0 at one place, peaks at 0.5 at half the distance and
    // returns to 0: 1 A gives 0.25 and 0.5 A gives 0.125.
    const Case cases[] = {
        {"O", 0.8f, 2, 0.5f},    {"O", 1.5f, 2, 0.25f},   {"O", 2.0f, 2, 0},    {"O", 2.5f, 2, 0},
        {"C", 0, 2, 0},          {"C", 1.0f, 2, 0.25f},   {"C", 0.5f, 2, 0.125f}, {"C", 1.9999f, 2, 0},
        {"O", 0.1f, 0.3f, 0},  // 0.09 A^2 is below the 0.1 threshold: never takes effect
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("C-") + c.second + " at " + std::to_string(c.separation));
        // Division by the cell edge of 10 A turns the separation into a fractional shift.
        auto crystal = MakeCube("P1", 10, {{0.1f, 0.5f, 0.5f, "C"}, {0.1f + c.separation / 10, 0.5f, 0.5f, c.second}});
        crystal->SetAntiBumpDistance(Power(*crystal, "C"), Power(*crystal, c.second), c.distance);
        // Distances are held to 1/16384 of the cell edge (0.0006 A here).
        EXPECT_NEAR(crystal->BumpMergeCost(), c.expected, 5e-4f);
        EXPECT_NEAR(crystal->GetCostFunctionValue(0), c.expected, 5e-4f);
        // The same without the correction.
        crystal->GetOption(0L).SetChoice(0);
        EXPECT_NEAR(crystal->BumpMergeCost(), c.expected, 5e-4f);
    }
}

TEST(BumpMergeCostTest, MergeFlagAndTableContents)
{
    auto crystal = MakeCube("P1", 10, {{0.1f, 0.5f, 0.5f, "C"}, {0.5f, 0.5f, 0.5f, "O"}});
    const ScatteringPower& carbon = Power(*crystal, "C");
    const ScatteringPower& oxygen = Power(*crystal, "O");
    crystal->SetAntiBumpDistance(carbon, oxygen, 1.5f);
    crystal->SetAntiBumpDistance(carbon, carbon, 2.0f);
    const QuorMatrix<float>& dist2 = crystal->GetAntiBumpDist2Table();
    const QuorMatrix<bool>& merge = crystal->GetAntiBumpMergeTable();
    // Rows and columns are indexed by the correction index of the power, 6 for C and 8 for O here,
    // and hold squared distances: 1.5 A is stored as 2.25. Without an explicit flag, merging is on
    // for a power with itself and off for two different elements.
    ASSERT_EQ(dist2.rows(), 400);
    ASSERT_EQ(dist2.cols(), 400);
    EXPECT_FLOAT_EQ(dist2(6, 8), 2.25f);
    EXPECT_FLOAT_EQ(dist2(8, 6), 2.25f);
    EXPECT_FLOAT_EQ(dist2(6, 6), 4);
    EXPECT_EQ(dist2(8, 8), 0);
    EXPECT_FALSE(merge(6, 8));
    EXPECT_FALSE(merge(8, 6));
    EXPECT_TRUE(merge(6, 6));

    // Merging switched off for C with itself: each C faces its own copy.
    crystal->SetAntiBumpDistance(carbon, carbon, 2.0f, false);
    EXPECT_FALSE(crystal->GetAntiBumpMergeTable()(6, 6));
    // The C atom meets itself at distance 0 with a bump of 1. The O atom, 4 A away, adds nothing
    // but still counts, so the sum is divided by 2 * 2.
    EXPECT_NEAR(crystal->BumpMergeCost(), 1.0f / 4, 1e-5f);

    EXPECT_THROW(crystal->SetAntiBumpDistance(carbon, oxygen, -1), KestrixException);
    // Every ordered comparison with NaN is false, so a plain test for a value below 0 would let it
    // through.
    EXPECT_THROW(crystal->SetAntiBumpDistance(carbon, oxygen, std::nanf("")), KestrixException);
    // A refused call must leave the earlier distance in place.
    EXPECT_FLOAT_EQ(crystal->GetAntiBumpDist2Table()(6, 8), 2.25f);
}

TEST(BumpMergeCostTest, ContactsBeyondOneAngstromOfTheAsymmetricUnitCount)
{
    // The copy at 2.693 A is not in the 1 A neighbourhood the correction uses.
    auto crystal = MakeCrystal("P 21/c", 10, 10, 5, kHalfPi, {{0.1f, 0.2f, 0.1f, "C"}});
    crystal->SetAntiBumpDistance(Power(*crystal, "C"), Power(*crystal, "C"), 3);
    // These points give the merging curve: 0 at no distance, 0.5 at half the distance, 0 at the
    // full distance, with zero slope at the ends.
    QuorVector<float> x(3), y(3);
    x(0) = 0, x(1) = 0.5f, x(2) = 1;
    y(0) = 0, y(1) = 0.5f, y(2) = 0;
    const CubicSpline merge(x, y, 0, 0);
    // The atom has two such copies, 2.5 A above and below along c, and the sum is divided by twice
    // one atom. The two factors cancel and the curve value at 2.693 / 3 is the whole cost.
    const float expected = merge(std::sqrt(1 + 6.25f) / 3);
    // Without this, an expected value near 0 would let a missed contact pass within the tolerance
    // below.
    EXPECT_GT(expected, 0.01f);
    EXPECT_NEAR(crystal->BumpMergeCost(), expected, 1e-4f);
    crystal->GetOption(0L).SetChoice(0);
    EXPECT_NEAR(crystal->BumpMergeCost(), expected, 1e-4f);
}

TEST(BumpMergeCostTest, LargeIndicesGrowTheTablesOrAreRefused)
{
    auto crystal = MakeCube("P1", 10, {{0.1f, 0.5f, 0.5f, "C"}});
    IndexPower* shell = new IndexPower("C60", 360 * 2);
    crystal->AddScatteringPower(shell);
    crystal->AddScatterer(new Atom(0.18f, 0.5f, 0.5f, "Ball", shell));
    const ScatteringPower& carbon = Power(*crystal, "C");
    // The C distance is set while the table still has its first size, so that the growth for the
    // next pair has something to preserve.
    crystal->SetAntiBumpDistance(carbon, carbon, 1.0f);
    crystal->SetAntiBumpDistance(*shell, carbon, 2.0f);
    const QuorMatrix<float>& dist2 = crystal->GetAntiBumpDist2Table();
    // The table grows from 400 to the highest index plus one, 720 + 1.
    ASSERT_EQ(dist2.rows(), 721);
    EXPECT_FLOAT_EQ(dist2(720, 6), 4);
    EXPECT_FLOAT_EQ(dist2(6, 720), 4);
    EXPECT_FLOAT_EQ(dist2(6, 6), 1);  // kept through the growth
    EXPECT_TRUE(crystal->GetAntiBumpMergeTable()(6, 6));
    // The pair is 0.8 A apart, less than half of 2 A, so its bump is 1 and the cost 2 / 4. Each
    // atom with itself adds nothing.
    EXPECT_NEAR(crystal->BumpMergeCost(), 0.5f, 1e-4f);

    IndexPower huge("Huge", 60 * 92);
    EXPECT_THROW(crystal->SetAntiBumpDistance(huge, carbon, 2.0f), KestrixException);
    IndexPower negative("Negative", -1);
    EXPECT_THROW(crystal->SetAntiBumpDistance(negative, carbon, 2.0f), KestrixException);
    // A refused index, too large or negative, must not have resized the table.
    EXPECT_EQ(crystal->GetAntiBumpDist2Table().rows(), 721);
}

TEST(BumpMergeCostTest, DummyAtomsTakeNoPart)
{
    // One dummy sits exactly on the first C, where it would disturb the correction and the cost if
    // it were counted.
    auto crystal = MakeCube("P1", 10, {{0.10f, 0.5f, 0.5f, "C"}, {0.10f, 0.5f, 0.5f, nullptr},
                                        {0.15f, 0.5f, 0.5f, "C"}, {0.50f, 0.5f, 0.5f, nullptr}});
    const ScatteringComponentList& list = crystal->GetComponentList();
    // Dummies keep their places in the list, so the indices below follow the order of the sites.
    ASSERT_EQ(list.GetComponentCount(), 4);
    EXPECT_EQ(list(1).mpScattPow, nullptr);
    EXPECT_NEAR(list(0).mDynPopCorr, 0.6429f, 1e-4f);
    EXPECT_EQ(list(1).mDynPopCorr, 1);
    EXPECT_NEAR(list(2).mDynPopCorr, 0.6429f, 1e-4f);
    EXPECT_EQ(list(3).mDynPopCorr, 1);

    const ScatteringPower& carbon = Power(*crystal, "C");
    crystal->SetAntiBumpDistance(carbon, carbon, 2.0f, false);
    // Two C atoms 0.5 A apart, not allowed to merge: each faces itself and
    // the other (bump 1 each), over the two components that have a power.
    EXPECT_NEAR(crystal->BumpMergeCost(), 4.0f / 4, 1e-5f);

    const QuorMatrix<float> m = crystal->GetMinDistanceTable(0.05f);
    ASSERT_EQ(m.rows(), 4);
    EXPECT_NEAR(m(2, 0), 0.5f, 1e-3f);
    // Row 1 and column 3 belong to the two dummies and stay 0, even where dummy 1 lies on atom 0.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m(1, i), 0);
        EXPECT_EQ(m(i, 3), 0);
    }
}

TEST(BumpMergeCostTest, AnOptimisationPushesOverlappingAtomsApart)
{
    auto crystal = MakeCube("P1", 10, {{0.10f, 0.5f, 0.5f, "C"}, {0.13f, 0.5f, 0.5f, "O"}});
    crystal->SetAntiBumpDistance(Power(*crystal, "C"), Power(*crystal, "O"), 2);
    EXPECT_NEAR(crystal->BumpMergeCost(), 0.5f, 1e-4f);

    HoldRandomSeed(true);
    MonteCarloObj optimiser(true);
    optimiser.AddRefinedObject(*crystal);
    optimiser.AddCostFunction(*crystal, 0, 1);
    // The seed is set just before the run, so the trials are the same each time; the hold is
    // lifted afterwards for the other tests.
    SetRandomSeed(7);
    TrialCounter trials{3000};
    optimiser.Optimize(trials, true, 0);
    HoldRandomSeed(false);

    // The cost is exactly 0 from 2 A on, so the comparison needs no tolerance. The crystal itself
    // must hold the solution after the run.
    EXPECT_EQ(crystal->BumpMergeCost(), 0);
    const QuorMatrix<float> m = crystal->GetMinDistanceTable(0.05f);
    EXPECT_GE(m(1, 0), 2.0f);
}

} // namespace
} // namespace Kestrix
