/*
 * Checks the torsion moves of a ZScatterer and the ZMoveMinimizer that brings the other atoms back
 * towards their recorded positions after a turn. The tests build carbon chains in one shared
 * crystal, hold the random seed, and move them through ApplyRandomMove or directly through
 * MoveTorsion. They then compare positions, parameter values and trial counts. The minimiser
 * appears with the first torsion move and stays until FinishOptimization(), so several tests use
 * GetMinimizer() as proof that such a move took place.
 */
#include "structure/ZMoveMinimizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/Random.h"
#include "framework/RefinablePar.h"
#include "framework/WindowHooks.h"
#include "optimisation/MonteCarloObj.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPowerAtom.h"
#include "structure/ZScatterer.h"
#include "tests/structure/ZScattererTestSupport.h"
#include "testsupport/HeldSeed.h"

namespace KestrixTest {
namespace {

struct Shared {
    Crystal crystal;
    ScatteringPowerAtom* carbon;
};
// Built on first use and never deleted, so the crystal and its carbon outlive every fragment that
// refers to them.
Shared& S()
{
    static Shared* shared = [] {
        Shared* s = new Shared;
        MakeCubic(s->crystal);
        s->carbon = new ScatteringPowerAtom("C", "C", 1.0f);
        s->crystal.AddScatteringPower(s->carbon);
        return s;
    }();
    return *shared;
}

std::vector<Point> Positions(const ZScatterer& z)
{
    std::vector<Point> out;
    for (long i = 0; i < z.GetZAtomRegistry().GetCount(); ++i) out.push_back(RowPosition(z, static_cast<int>(i)));
    return out;
}

// Sums weight times squared distance and divides by the sum of the weights. Both lists need the
// same row order, and the weights must not add up to zero. With weights 3 and 1 and squared
// distances 0.04 and 0, the result is 0.12 / 4 = 0.03.
double WeightedDisplacement(const std::vector<Point>& from, const std::vector<Point>& to, const QuorVector<float>& w)
{
    double sum = 0, weights = 0;
    for (std::size_t i = 0; i < from.size(); ++i) {
        const Point d = Minus(to[i], from[i]);
        sum += w(static_cast<long>(i)) * Dot(d, d);
        weights += w(static_cast<long>(i));
    }
    return sum / weights;
}

std::vector<float> Values(const RefinableObj& obj)
{
    std::vector<float> out;
    for (long i = 0; i < obj.GetParCount(); ++i) out.push_back(obj.GetPar(i).GetValue());
    return out;
}

// How many of n trials are torsion moves: the fragment's own occupancy is
// freed, so the default move always changes it, and a torsion move never.
int CountTorsionMoves(ZScatterer& z, int n)
{
    RefinablePar& occupancy = ParNamed(z, "Occupancy");
    occupancy.SetFixed(false);
    // Rebuilt after the occupancy is freed, so that the index of free parameters includes it.
    z.BuildFreeParIndex();
    int torsions = 0;
    for (int i = 0; i < n; ++i) {
        // The value is set anew for each trial and 0.5 is exact in binary, so the equality test
        // below tells reliably whether the move touched it.
        occupancy.SetValue(0.5f);
        // Without the reset, every trial after the first would leave the fragment as it is and be
        // counted as a torsion move.
        z.ResetRandomMoveFlag();
        z.ApplyRandomMove(1.0f, gRootRefParType);
        if (occupancy.GetValue() == 0.5f) ++torsions;
    }
    z.FinishOptimization();
    return torsions;
}

TEST(ZMoveTest, TorsionMovesAreTwoPercentOfTheTrialsFromTenRowsOn)
{
    struct Case {
        int rows;
        int min, max;
    };
    // 20000 trials at 656/32768: 400 expected, 3.5 standard deviations either way.
    for (const Case& c : {Case{9, 0, 0}, Case{10, 330, 470}, Case{14, 330, 470}}) {
        SCOPED_TRACE(c.rows);
        ZProbe z("Z", S().crystal, 0.2f, 0.3f, 0.4f, 0, 0, 0);
        AddChain(z, S().carbon, c.rows);
        // The held seed makes the sequence of draws repeatable, so the count is the same in every
        // run. With 9 rows both limits are 0: not a single torsion move is allowed.
        HeldSeed seed(4321);
        const int torsions = CountTorsionMoves(z, 20000);
        EXPECT_GE(torsions, c.min);
        EXPECT_LE(torsions, c.max);
        EXPECT_EQ(z.GetMinimizer(), nullptr);
    }
}

TEST(ZMoveTest, FixedDihedralsLeaveOnlyTheDefaultMove)
{
    ZProbe z("Z", S().crystal, 0.2f, 0.3f, 0.4f, 0, 0, 0);
    AddChain(z, S().carbon, 12);
    // Twelve rows are enough for torsion moves, so only the fixed dihedral angles can keep the
    // count at zero. In 5000 trials about 100 draws should ask for one.
    z.SetFixedByType(gDihedralAngleRefParType, true);
    HeldSeed seed(99);
    // Psi alone is no choice: the 2% draw falls back on the default move.
    EXPECT_EQ(CountTorsionMoves(z, 5000), 0);
}

TEST(ZMoveTest, OnlyAConformationTypeAllowsATorsionMove)
{
    struct Case {
        const char* name;
        const RefParType* type;
        bool torsion;
    };
    const Case cases[] = {
        {"root", gRootRefParType, true},
        {"Scatterer", gScattererRefParType, true},
        {"Conformation", gConformationRefParType, true},
        {"Unit Cell", gUnitCellRefParType, false},
        {"Translation", gTranslationRefParType, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZProbe z("Z", S().crystal, 0.2f, 0.3f, 0.4f, 0, 0, 0);
        AddChain(z, S().carbon, 12);
        z.BuildFreeParIndex();
        HeldSeed seed(7);
        // 0.98^2000: a run without any 2% draw does not happen.
        for (int i = 0; i < 2000; ++i) {
            z.ResetRandomMoveFlag();
            z.ApplyRandomMove(1.0f, c.type);
        }
        // Checked before FinishOptimization(), which would delete the minimiser and with it the
        // evidence. A single torsion move in the 2000 trials is enough to leave one behind.
        EXPECT_EQ(z.GetMinimizer() != nullptr, c.torsion);
        z.FinishOptimization();
    }
}

TEST(ZMoveTest, TwoCallsInOneTrialMoveTheFragmentOnce)
{
    ZScatterer z("Z", S().crystal, 0.2f, 0.3f, 0.4f, 0, 0, 0);
    AddChain(z, S().carbon, 12);
    z.BuildFreeParIndex();
    HeldSeed seed(3);
    const std::vector<float> start = Values(z);
    z.ApplyRandomMove(1.0f, gRootRefParType);
    const std::vector<float> moved = Values(z);
    EXPECT_NE(moved, start);
    // The flag set by the first call is still up, so this call must change nothing. After the
    // reset below, the same call moves the fragment again.
    z.ApplyRandomMove(1.0f, gRootRefParType);
    EXPECT_EQ(Values(z), moved);
    z.ResetRandomMoveFlag();
    z.ApplyRandomMove(1.0f, gRootRefParType);
    EXPECT_NE(Values(z), moved);
    z.FinishOptimization();
}

TEST(ZMoveTest, RestorationBudgetGrowsWithTheDisplacementCost)
{
    struct Case {
        float cost;
        long trials;
    };
    const Case cases[] = {{0, 0}, {0.04f, 0}, {0.05f, 0}, {0.051f, 100}, {0.5f, 100}, {1, 200},
                          {3, 200}, {5, 500}, {8, 500}, {1e6f, 500}};
    // The lower limit is exclusive: 0.05 gives no trials and 0.051 gives 100. The budget rises in
    // steps, and a huge cost still gets no more than 500.
    for (const Case& c : cases) EXPECT_EQ(ZMoveMinimizer::TrialBudget(c.cost), c.trials) << c.cost;
}

// A torsion move of kind 0 or 1 turns exactly as the bare torsion (kind 2,
// drawn from the same seed) does, then restores: never worse than the bare
// turn, with the trial budget of the bare turn's displacement cost.
TEST(ZMoveTest, MinimiserPutsTheOtherAtomsBack)
{
    int minimisations = 0;
    for (int kind : {0, 1}) {
        for (int b : {2, 5, 8}) {
            for (unsigned long s = 1; s <= 4; ++s) {
                SCOPED_TRACE(testing::Message() << "kind " << kind << " torsion " << b << " seed " << s);
                ZProbe bare("Z", S().crystal, 0.2f, 0.3f, 0.4f, 0.1f, 0.2f, 0.3f);
                // Two identical fragments: one is only turned, the other is turned and then
                // restored, so any difference between them comes from the restoration.
                ZProbe real("Z", S().crystal, 0.2f, 0.3f, 0.4f, 0.1f, 0.2f, 0.3f);
                AddChain(bare, S().carbon, 12);
                AddChain(real, S().carbon, 12);
                const std::vector<Point> start = Positions(real);
                {
                    HeldSeed seed(s);
                    bare.MoveTorsion(b, 2, 1.0f);
                }
                {
                    // The same seed is held again, so the torsion angle drawn here equals that of
                    // the bare turn.
                    HeldSeed seed(s);
                    real.MoveTorsion(b, kind, 1.0f);
                }
                const QuorVector<float>& weights = real.GetMinimizer()->GetAtomWeights();
                // Both costs use the weights of the restored fragment, as otherwise they could not
                // be compared.
                const double bareCost = WeightedDisplacement(start, Positions(bare), weights);
                const double realCost = WeightedDisplacement(start, Positions(real), weights);
                // The unrestored turn is the starting point of the minimisation, so the result may
                // not be worse. The margin covers float rounding.
                EXPECT_LE(realCost, bareCost + 1e-5);
                const long budget = ZMoveMinimizer::TrialBudget(static_cast<float>(bareCost));
                // A run with a budget of n trials reports n + 1, while a budget of 0 means that no
                // run took place.
                EXPECT_EQ(real.GetMinimizer()->GetOptimizer().GetTrialCount(), budget > 0 ? budget + 1 : 0);
                if (budget > 0) ++minimisations;
                if (kind == 0) {
                    // Kind 0 leaves the turned row out of the cost, so it may end up anywhere.
                    // Kind 1 gives full weight to that row and the two before it; b is at least 2
                    // here, so b - 2 is a valid row.
                    EXPECT_FLOAT_EQ(weights(b), 0);
                } else {
                    EXPECT_FLOAT_EQ(weights(b), 1);
                    EXPECT_FLOAT_EQ(weights(b - 1), 1);
                    EXPECT_FLOAT_EQ(weights(b - 2), 1);
                }
            }
        }
    }
    // Guards against an empty test: if nearly all of the 24 combinations had a budget of 0, the
    // checks above would say nothing about the restoration.
    EXPECT_GT(minimisations, 4);
}

TEST(ZMoveTest, TorsionWithoutMinimisationKeepsRowZeroOrThePivotInPlace)
{
    struct Case {
        int pivot, b, kept;
    };
    // Up to the pivot the turn would move the pivot's side: row 0 is put
    // back instead; past it, the pivot stays where the position puts it.
    for (const Case& c : {Case{6, 3, 0}, Case{6, 6, 0}, Case{2, 6, 2}, Case{4, 9, 4}}) {
        SCOPED_TRACE(testing::Message() << "pivot " << c.pivot << " torsion " << c.b);
        ZProbe z("Z", S().crystal, 0.3f, 0.3f, 0.3f, 0.5f, 0.6f, 0.7f);
        AddChain(z, S().carbon, 12);
        z.SetPivotAtom(c.pivot);
        const std::vector<Point> start = Positions(z);
        const float dihedral = z.GetDihedral(c.b);
        HeldSeed seed(11);
        z.MoveTorsion(c.b, 2, 1.0f);
        EXPECT_NE(z.GetDihedral(c.b), dihedral);
        const std::vector<Point> end = Positions(z);
        // The kept row is recomputed through the changed geometry, so it returns only to within
        // rounding. The next check makes sure that the far end of the chain really moved.
        EXPECT_NEAR(Norm(Minus(end[c.kept], start[c.kept])), 0, 2e-4);
        EXPECT_GT(Norm(Minus(end[11], start[11])), 1e-3);
        // Kind 2 creates the minimiser but never runs it.
        EXPECT_EQ(z.GetMinimizer()->GetOptimizer().GetTrialCount(), 0);
    }
}

TEST(ZMoveTest, FinishOptimizationDropsTheMinimiserAndTheNextRunCopiesAfresh)
{
    ZProbe z("Z", S().crystal, 0.2f, 0.3f, 0.4f, 0, 0, 0);
    AddChain(z, S().carbon, 12);
    HeldSeed seed(5);
    z.MoveTorsion(4, 2, 1.0f);
    ASSERT_NE(z.GetMinimizer(), nullptr);
    // The minimiser has a copy of each parameter of the fragment as it was when the minimiser was
    // created.
    EXPECT_EQ(z.GetMinimizer()->GetParCount(), z.GetParCount());
    z.FinishOptimization();
    EXPECT_EQ(z.GetMinimizer(), nullptr);

    // The new atom becomes row 12 and brings further parameters. A minimiser left over from the
    // first run would have too few of them.
    z.AddAtom("Extra", S().carbon, 11, 1.5f, 10, 109.47f * kDeg, 9, 1.0f, 1);
    z.MoveTorsion(12, 2, 1.0f);
    ASSERT_NE(z.GetMinimizer(), nullptr);
    EXPECT_EQ(z.GetMinimizer()->GetParCount(), z.GetParCount());
    z.FinishOptimization();
}

TEST(ZMoveTest, MinimiserCostIsTheWeightedMeanSquaredDisplacement)
{
    ZScatterer z("Z", S().crystal, 0.2f, 0.3f, 0.4f, 0, 0, 0);
    AddChain(z, S().carbon, 12);
    ZMoveMinimizer m(z);
    EXPECT_EQ(m.GetCostFunctionCount(), 1);
    EXPECT_EQ(m.GetCostFunctionName(0), "Conformation change");
    EXPECT_EQ(m.GetCostFunctionDescription(0), "Conformation change distances squared");
    // Stores the current positions as the reference and gives each of the 12 rows weight 1, hence
    // the sum of 12 and a cost of 0.
    m.RecordConformation();
    ASSERT_EQ(m.GetAtomWeights().size(), 12);
    EXPECT_FLOAT_EQ(m.GetAtomWeights().sum(), 12);
    EXPECT_FLOAT_EQ(m.GetCostFunctionValue(0), 0);

    ParNamed(z, "x").SetValue(0.21f);  // every row 0.1 A along x
    // All rows move by the same 0.1, so the weighted mean is 0.1 squared, which is 0.01.
    EXPECT_NEAR(m.GetCostFunctionValue(0), 0.01, 1e-5);

    // Put back first, so that the second part starts from the recorded conformation and only the
    // torsion adds to the cost.
    ParNamed(z, "x").SetValue(0.2f);
    const std::vector<Point> recorded = Positions(z);
    ParNamed(z, "Dihed10-9-8-7").SetValue(z.GetDihedral(10) + 0.5f);
    const std::vector<Point> now = Positions(z);
    QuorVector<float> w(12);
    w = 0.0f;
    w(11) = 3;
    w(1) = 1;  // a row the torsion does not move
    // Only rows 11 and 1 count now. Row 1 stays in place, so the cost is (3 d^2 + 1 x 0) / 4,
    // which shows that the division is by the sum of the weights and not by the number of rows.
    m.SetAtomWeights(w);
    const Point d = Minus(now[11], recorded[11]);
    EXPECT_GT(Dot(d, d), 0.01);
    EXPECT_NEAR(Dot(Minus(now[1], recorded[1]), Minus(now[1], recorded[1])), 0, 1e-12);
    EXPECT_NEAR(m.GetCostFunctionValue(0), 3 * Dot(d, d) / 4, 1e-4);
}

TEST(ZMoveTest, MinimiseRunsOnlyWhenSomeWeightReachesAThousandth)
{
    ZScatterer z("Z", S().crystal, 0.2f, 0.3f, 0.4f, 0, 0, 0);
    AddChain(z, S().carbon, 12);
    ZMoveMinimizer m(z);
    // The minimiser is built by hand here instead of by MoveTorsion, so the test has to give it
    // the parameters itself.
    for (long i = 0; i < z.GetParCount(); ++i) m.AddPar(z.GetPar(i));
    HeldSeed seed(8);
    m.RecordConformation();
    QuorVector<float> w(12);
    w = 0.0009f;
    m.SetAtomWeights(w);
    // All twelve weights together exceed the limit, but no single one reaches it, so the run must
    // be skipped.
    m.Minimize(100);
    EXPECT_EQ(m.GetOptimizer().GetTrialCount(), 0);
    // One row exactly at the limit is enough: the comparison is inclusive and looks at single
    // weights, not at their sum.
    w(3) = 0.001f;
    m.SetAtomWeights(w);
    m.Minimize(100);
    EXPECT_EQ(m.GetOptimizer().GetTrialCount(), 101);
}

TEST(ZMoveTest, GeneGroupsJoinPositionAndOrientation)
{
    ZScatterer z("Z", S().crystal, 0.2f, 0.3f, 0.4f, 0, 0, 0);
    AddChain(z, S().carbon, 4);
    RefinableObj list;
    // The fragment keeps its parameters; the list only refers to them and must not delete them.
    list.SetOwnsPars(false);
    list.AddParsOf(z);
    ASSERT_EQ(list.GetParCount(), 23);
    QuorVector<unsigned int> groups(list.GetParCount());
    groups = 0u;
    unsigned int first = 1;
    // The last argument goes in as the first free group number and comes back as the next one.
    // Three parameters share group 1, three share group 3 and the other 17 get one each, so 19
    // groups are used and 20 is returned.
    z.FillGeneGroups(list, groups, first);
    const unsigned int expected[] = {1, 1, 1, 2, 3, 3, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    for (long i = 0; i < 23; ++i) EXPECT_EQ(groups(i), expected[i]) << list.GetPar(i).GetName();
    EXPECT_EQ(first, 20u);
}

// The minimiser's copies of the parameters must not take the fragment's
// field windows with them when the minimiser is deleted.
TEST(ZMoveTest, DeletingTheMinimiserLeavesTheFragmentWindowsAlone)
{
    std::vector<WXFieldRefPar*> destroyed;
    WindowHooks hooks;
    // Only the address serves as a window handle; nothing behind it is ever used.
    static char fakeWindow;
    hooks.createFieldRefPar = [](wxWindow*, const std::string&, RefinablePar*, int) {
        return reinterpret_cast<WXFieldRefPar*>(&fakeWindow);
    };
    // The hook refers to the local vector, so the previous hooks must be back in place before this
    // test returns.
    hooks.destroyFieldRefPar = [&destroyed](WXFieldRefPar* w) { destroyed.push_back(w); };
    const WindowHooks previous = SetWindowHooks(hooks);

    ZProbe z("Z", S().crystal, 0.2f, 0.3f, 0.4f, 0, 0, 0);
    AddChain(z, S().carbon, 12);
    RefinablePar& dihedral = ParNamed(z, "Dihed5-4-3-2");
    dihedral.WXCreate(nullptr);
    HeldSeed seed(2);
    z.MoveTorsion(5, 0, 1.0f);
    z.FinishOptimization();
    // Read before the detachment below, so it covers just the time in which the minimiser was
    // created and deleted.
    EXPECT_TRUE(destroyed.empty());
    dihedral.WXDetach();
    SetWindowHooks(previous);
}

// A nested minimisation inside an outer run: the outer run keeps going to
// its full budget, and afterwards the fragment is back to its own state.
class RowTarget : public RefinableObj {
public:
    RowTarget(ZProbe& z, Point target) : mZ(z), mTarget(target) {}
    int GetCostFunctionCount() const override { return 1; }
    const std::string& GetCostFunctionName(int) const override
    {
        static const std::string name = "target";
        return name;
    }
    const std::string& GetCostFunctionDescription(int) const override { return GetCostFunctionName(0); }
    float GetCostFunctionValue(int) override
    {
        if (mZ.GetMinimizer() != nullptr) sawMinimiser = true;
        const Point d = Minus(RowPosition(mZ, 11), mTarget);
        return static_cast<float>(Dot(d, d));
    }
    bool sawMinimiser = false;

private:
    ZProbe& mZ;
    Point mTarget;
};

TEST(ZMoveTest, NestedMinimisationLeavesTheOuterRunAlone)
{
    ZProbe z("Z", S().crystal, 0.2f, 0.3f, 0.4f, 0, 0, 0);
    AddChain(z, S().carbon, 12);
    std::vector<bool> fixed;
    // The fixed flags are recorded so that the end of the test can show that neither run left one
    // changed.
    for (long i = 0; i < z.GetParCount(); ++i) fixed.push_back(z.GetPar(i).IsFixed());
    RowTarget target(z, {5, 5, 5});
    // Counted after the fragment and the target exist, so any surplus at the end must come from
    // objects that the runs left registered.
    const long registered = gRefinableObjRegistry.GetCount();
    const float startCost = target.GetCostFunctionValue(0);
    {
        // The inner scope destroys the outer optimiser before the registry is counted again.
        MonteCarloObj outer("outer");
        outer.SetupSimulatedAnnealing(3, 1.0f, 0.001f, 3, 1.0f, 0.1f);
        outer.AddRefinedObject(z);
        outer.AddCostFunction(target, 0, 1.0f);
        HeldSeed seed(17);
        TrialCounter trials{3000};
        outer.Optimize(trials, true, 0);
        // The counter runs down to 0, and the outer run reports its own 3000 trials plus one.
        // Trials spent in nested minimisations must not be taken from either number.
        EXPECT_EQ(trials.load(), 0);
        EXPECT_EQ(outer.GetTrialCount(), 3001);
        EXPECT_LE(outer.GetBestCost(), startCost);
        EXPECT_FALSE(outer.IsOptimizing());
    }
    // Without this the test could pass with no torsion move at all, and so with nothing nested
    // inside the outer run.
    EXPECT_TRUE(target.sawMinimiser);
    EXPECT_EQ(z.GetMinimizer(), nullptr);
    EXPECT_EQ(gRefinableObjRegistry.GetCount(), registered);
    for (long i = 0; i < z.GetParCount(); ++i) EXPECT_EQ(z.GetPar(i).IsFixed(), fixed[i]) << z.GetPar(i).GetName();
}

} // namespace
} // namespace KestrixTest
