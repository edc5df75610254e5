/*
 * Checks what an optimiser keeps besides the search itself: its defaults and registration, the
 * lists of refined objects, parameters and cost functions, the overall cost and its report, and
 * the random start. Probes with known costs are added, changed or destroyed in a chosen order, and
 * the lists are compared with counts worked out by hand. Refining an object and using its cost
 * function are separate registrations, and several tests rely on an object having just one of
 * them. Lifetimes matter here: the tests destroy objects before their optimiser as well as after
 * it.
 */
#include <gtest/gtest.h>

#include <iomanip>
#include <iostream>
#include <memory>
#include <string>

#include "framework/KestrixException.h"
#include "framework/RefParType.h"
#include "optimisation/MonteCarloObj.h"
#include "tests/optimisation/OptimisationProbe.h"

using namespace Kestrix;
using testing_support::Bowl;
using testing_support::Probe;
using testing_support::SeededTest;

namespace {

class OptimizationObjTest : public SeededTest {};

// A cost that ignores the parameters keeps the expected sums exact, whatever the values are.
float Constant(const std::vector<float>&) { return 0.25f; }

} // namespace

TEST_F(OptimizationObjTest, ConstructorsSetTheirDefaultsAndRegistration)
{
    MonteCarloObj named("Opt");
    // The bool argument decides on registration: true keeps the optimiser out of the global
    // registry and selects other default limits, false registers it without a name. A negative
    // result from Find means that the object is not listed.
    MonteCarloObj internal(true);
    MonteCarloObj unnamedRegistered(false);

    EXPECT_GE(gOptimizationObjRegistry.Find(&named), 0);
    EXPECT_LT(gOptimizationObjRegistry.Find(&internal), 0);
    EXPECT_GE(gOptimizationObjRegistry.Find(&unnamedRegistered), 0);
    EXPECT_EQ(gOptimizationObjRegistry.GetName(), "List of all Optimization objects");

    EXPECT_EQ(named.GetName(), "Opt");
    EXPECT_EQ(internal.GetName(), "");
    EXPECT_EQ(named.GetClassName(), "MonteCarloObj");
    EXPECT_EQ(named.GetRefinedObjects().GetName(), "OptimizationObj: Opt RefinableObj registry");
    EXPECT_EQ(named.GetRecursiveObjects().GetName(), "OptimizationObj: Opt recursive RefinableObj registry");

    // Refers to the optimiser instead of copying it, so the loop below examines the very objects
    // built above.
    struct Limits {
        const MonteCarloObj& opt;
        float tMax, tMin, aMax, aMin;
    };
    for (const Limits& l : {Limits{named, 1.0f, 0.000001f, 8.0f, 0.125f}, Limits{internal, 0.03f, 0.003f, 16.0f, 0.125f}}) {
        EXPECT_FLOAT_EQ(l.opt.GetTemperatureMax(), l.tMax);
        EXPECT_FLOAT_EQ(l.opt.GetTemperatureMin(), l.tMin);
        EXPECT_FLOAT_EQ(l.opt.GetAmplitudeMax(), l.aMax);
        EXPECT_FLOAT_EQ(l.opt.GetAmplitudeMin(), l.aMin);
        EXPECT_EQ(l.opt.GetAlgorithmOption().GetChoice(), 1);
        EXPECT_EQ(l.opt.GetTemperatureScheduleOption().GetChoice(), 4);
        EXPECT_EQ(l.opt.GetAmplitudeScheduleOption().GetChoice(), 3);
        EXPECT_EQ(l.opt.GetSaveBestConfigOption().GetChoice(), 0);
        EXPECT_FLOAT_EQ(l.opt.GetBestCost(), -1);
        EXPECT_FLOAT_EQ(l.opt.GetCurrentCost(), -1);
        EXPECT_FALSE(l.opt.IsOptimizing());
        EXPECT_EQ(l.opt.WXGetWindow(), nullptr);
    }

    EXPECT_EQ(named.GetAlgorithmOption().GetName(), "Algorithm");
    EXPECT_EQ(named.GetAlgorithmOption().GetChoiceName(1), "Parallel Tempering");
    EXPECT_EQ(named.GetTemperatureScheduleOption().GetName(), "Temperature Schedule");
    EXPECT_EQ(named.GetAmplitudeScheduleOption().GetName(), "Displacement Amplitude Schedule");
    EXPECT_EQ(named.GetAmplitudeScheduleOption().GetChoiceName(4), "Smart");
    EXPECT_EQ(named.GetSaveBestConfigOption().GetName(), "Save Best Config Regularly");
    EXPECT_EQ(named.GetSaveBestConfigOption().GetChoiceName(4), "Every new best config (a lot ! Not Recommended !)");

    // The flat parameter list is an ordinary, unnamed refinable object.
    const long index = gRefinableObjRegistry.Find(&named.GetParList());
    ASSERT_GE(index, 0);
    EXPECT_EQ(gRefinableObjRegistry.GetByIndex(index).GetName(), "");
}

TEST_F(OptimizationObjTest, DestructionLeavesTheRegistryAndSparesTheParameters)
{
    Probe probe("a", 2, Bowl({0, 0}));
    {
        MonteCarloObj opt("Opt");
        opt.AddRefinedObject(probe);
        opt.PrepareParameterList();
        EXPECT_EQ(opt.GetParList().GetParCount(), 2);
        EXPECT_GE(gOptimizationObjRegistry.Find(&opt), 0);
    }
    EXPECT_EQ(probe.GetParCount(), 2);
    // Writing through the parameter after the optimiser is gone shows that its list did not own
    // the probe's parameters: the new value arrives in the probe's own vector.
    probe.GetPar(0L).SetValue(0.75f);
    EXPECT_FLOAT_EQ(probe.Values()[0], 0.75f);
}

TEST_F(OptimizationObjTest, OverallCostCountsOnlyPositiveWeightsAndAddsRestraints)
{
    MonteCarloObj opt("Opt");
    EXPECT_FLOAT_EQ(opt.GetOverallCost(), 0);

    Probe a("a", 1, Constant);
    Probe b("b", 1, Constant);
    a.secondaryCost = 100;
    opt.AddRefinedObject(a);
    opt.AddCostFunction(a, 0, 2.0f);
    // A function of weight 0 is skipped without being evaluated, as the secondary count shows; had
    // it been evaluated and added with full weight, its cost of 100 would stand out. Negative
    // weights are skipped in the same way, leaving 2 x 0.25 = 0.5.
    opt.AddCostFunction(a, 1, 0.0f);
    opt.AddCostFunction(b, 0, -1.0f);
    // Clears what registration may have counted, so the checks see the evaluations of one
    // GetOverallCost call.
    a.evaluations = 0;
    EXPECT_FLOAT_EQ(opt.GetOverallCost(), 0.5f);
    EXPECT_EQ(a.evaluations, 1);
    EXPECT_EQ(a.secondaryEvaluations, 0);
    EXPECT_EQ(b.evaluations, 0);

    // b only owns a cost function; restraints come from the objects taking part.
    a.restraintCost = 0.125f;
    b.restraintCost = 1000;
    // 0.5 from the cost function plus 0.125 from a's restraints. The 1000 of b would show at once
    // if b were treated as refined.
    EXPECT_FLOAT_EQ(opt.GetOverallCost(), 0.625f);
}

TEST_F(OptimizationObjTest, CostFunctionsPrepareTheirObjectAndStopAtTwenty)
{
    MonteCarloObj opt("Opt");
    Probe a("a", 1, Constant);
    opt.AddCostFunction(a, 0, 1.5f);
    EXPECT_EQ(a.starts, 1);
    EXPECT_EQ(a.finishes, 1);
    EXPECT_EQ(opt.GetRefinedObjects().GetCount(), 0);
    EXPECT_EQ(&opt.GetCostFunctionObject(0), &a);
    EXPECT_EQ(opt.GetCostFunctionId(0), 0);
    EXPECT_FLOAT_EQ(opt.GetCostFunctionWeight(0), 1.5f);

    // The same two functions are added over and over, so the list keeps duplicates and the limit
    // counts entries, not distinct functions.
    for (int i = 1; i < 20; ++i) opt.AddCostFunction(a, i % 2, 1.0f);
    EXPECT_EQ(opt.GetCostFunctionCount(), 20u);
    ::testing::internal::CaptureStdout();
    // The exception prints its message to standard output, which is why the call is captured. The
    // refused entry must leave the list at 20.
    EXPECT_THROW(opt.AddCostFunction(a, 0, 1.0f), KestrixException);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("OptimizationObj::AddCostFunction()"), std::string::npos);
    EXPECT_EQ(opt.GetCostFunctionCount(), 20u);
    // With 20 entries the valid indices are 0 to 19, so 20 is the first one out of range.
    EXPECT_THROW(opt.GetCostFunctionWeight(20), std::out_of_range);
}

TEST_F(OptimizationObjTest, CostReportListsEveryFunctionAndNoticeableRestraints)
{
    MonteCarloObj opt("Opt");
    Probe a("a", 1, Constant);
    Probe b("b", 1, Constant);
    Probe c("c", 1, Constant);
    a.secondaryCost = 1.23456789f;
    // The two restraint costs lie on either side of the reporting limit: 1e-5 itself is left out,
    // while 1.01e-5 is printed.
    b.restraintCost = 0.00001f;
    c.restraintCost = 0.0000101f;
    opt.AddRefinedObject(a);
    opt.AddRefinedObject(b);
    opt.AddRefinedObject(c);
    opt.AddCostFunction(a, 0, 2.0f);
    opt.AddCostFunction(a, 1, 0.0f);

    // A listing left fixed notation on the stream: the report must not inherit it.
    std::cout << std::fixed << std::setprecision(2);
    ::testing::internal::CaptureStdout();
    opt.PrintCostReport();
    const std::string out = ::testing::internal::GetCapturedStdout();
    std::cout.unsetf(std::ios::floatfield);
    std::cout.precision(6);
    // Unlike the overall cost, the report also lists functions of weight 0. Numbers come out with
    // six significant digits, so 1.23456789 appears as 1.23457.
    EXPECT_EQ(out, "Probe:a:Cost0=0.25, weight=2\n"
                   "Probe:a:Cost1=1.23457, weight=0\n"
                   "Probe:c: RestraintCost=1.01e-05\n");
}

TEST_F(OptimizationObjTest, RandomStartMovesOnlyFreeLimitedOrPeriodicParameters)
{
    Probe probe("a", 4, Constant, 0.5f, 0.2f, 0.4f);
    // p1 periodic and unlimited, p2 neither, p3 fixed.
    probe.GetPar(1L).SetLimited(false);
    probe.GetPar(1L).SetPeriodic(true, 2.0f);
    probe.GetPar(2L).SetLimited(false);
    probe.GetPar(3L).SetFixed(true);
    // The constructor's start of 0.5 lies outside the limits 0.2 to 0.4, so p0 is first moved
    // inside them.
    probe.Values() = {0.3f, 0.5f, 0.5f, 0.5f};
    MonteCarloObj opt("Opt");
    opt.AddRefinedObject(probe);

    float lowest = 1, highest = 0;
    bool periodicMoved = false;
    for (int i = 0; i < 200; ++i) {
        opt.RandomizeInitialConfiguration();
        const std::vector<float>& v = probe.Values();
        ASSERT_GE(v[0], 0.2f);
        ASSERT_LE(v[0], 0.4f);
        lowest = std::min(lowest, v[0]);
        highest = std::max(highest, v[0]);
        ASSERT_GE(v[1], 0.0f);
        ASSERT_LE(v[1], 2.0f);
        periodicMoved = periodicMoved || v[1] != 0.5f;
        ASSERT_EQ(v[2], 0.5f);
        ASSERT_EQ(v[3], 0.5f);
    }
    // Over 200 draws p0 must come within 0.02 of both limits, so a random start that covers just
    // part of the range fails here.
    EXPECT_LT(lowest, 0.22f);
    EXPECT_GT(highest, 0.38f);
    EXPECT_TRUE(periodicMoved);
}

TEST_F(OptimizationObjTest, ListsFollowSubObjectsAddedLater)
{
    // Declared so that each holder goes before the objects in its list.
    Probe later("later", 4, Constant);
    Probe sub("sub", 3, Constant);
    Probe top("top", 2, Constant);
    top.AddSubObject(sub);
    MonteCarloObj opt("Opt");
    opt.AddRefinedObject(top);
    opt.AddRefinedObject(top);
    // Adding top a second time changes nothing. The recursive list also holds sub, and the
    // parameters add up to 2 + 3 = 5.
    EXPECT_EQ(opt.GetRefinedObjects().GetCount(), 1);
    EXPECT_EQ(opt.GetRecursiveObjects().GetCount(), 2);
    opt.PrepareParameterList();
    EXPECT_EQ(opt.GetParList().GetParCount(), 5);
    EXPECT_EQ(opt.GetParList().GetFreeParCount(), 5);

    sub.AddSubObject(later);
    sub.GetPar(0L).SetFixed(true);
    // The new sub-object appears once the list is prepared again: 2 + 3 + 4 = 9 parameters, 8 of
    // them free because one of sub's is now fixed.
    opt.PrepareParameterList();
    EXPECT_EQ(opt.GetRecursiveObjects().GetCount(), 3);
    EXPECT_EQ(opt.GetParList().GetParCount(), 9);
    EXPECT_EQ(opt.GetParList().GetFreeParCount(), 8);
    // Parameters follow the order of the tree: top has indices 0 and 1, sub 2 to 4, and later
    // begins at 5.
    EXPECT_EQ(&opt.GetParList().GetPar(5L), &later.GetPar(0L));

    // Fixing by type reaches every object of the tree.
    opt.SetFixedByType(gRootRefParType, true);
    for (const Probe* p : {&top, &sub, &later})
        for (long i = 0; i < p->GetParCount(); ++i) EXPECT_TRUE(p->GetPar(i).IsFixed());
}

TEST_F(OptimizationObjTest, ObjectsDestroyedFirstLeaveEveryListAndTheRunGoesOnWithoutThem)
{
    MonteCarloObj opt("Opt");
    opt.GetAlgorithmOption().SetChoice(ALGORITHM_SIMULATED_ANNEALING);
    Probe kept("kept", 2, Bowl({0.3f, 0.3f}), 0.9f);
    auto top = std::make_unique<Probe>("top", 3, Constant);
    auto sub = std::make_unique<Probe>("sub", 4, Constant);
    auto owner = std::make_unique<Probe>("owner", 1, Constant);
    top->AddSubObject(*sub);
    sub->AddClient(*top);
    opt.AddRefinedObject(kept);
    opt.AddRefinedObject(*top);
    // owner supplies a cost function without being refined, so it adds no parameters. The count
    // below is 2 from kept, 3 from top and 4 from sub.
    opt.AddCostFunction(*owner, 0, 1.0f);
    opt.AddCostFunction(kept, 0, 1.0f);
    opt.AddCostFunction(*top, 1, 2.0f);
    opt.PrepareParameterList();
    ASSERT_EQ(opt.GetParList().GetParCount(), 9);

    // A sub-object first, while its holder still lists it, then the rest.
    sub.reset();
    opt.PrepareParameterList();
    EXPECT_EQ(opt.GetRecursiveObjects().GetCount(), 2);
    EXPECT_EQ(opt.GetParList().GetParCount(), 5);
    owner.reset();
    top.reset();
    EXPECT_EQ(opt.GetRefinedObjects().GetCount(), 1);
    // Entries before and after kept's have gone with their objects. The survivor moves from index
    // 1 to 0 and must keep its own object and its own weight of 1, not top's 2.
    ASSERT_EQ(opt.GetCostFunctionCount(), 1u);
    EXPECT_EQ(&opt.GetCostFunctionObject(0), &kept);
    EXPECT_FLOAT_EQ(opt.GetCostFunctionWeight(0), 1.0f);

    TrialCounter trials{200};
    opt.Optimize(trials, true, 0);
    // No PrepareParameterList call comes between the last destruction and the run, yet the list
    // now holds kept's two parameters.
    EXPECT_EQ(opt.GetParList().GetParCount(), 2);
    EXPECT_EQ(&opt.GetParList().GetPar(0L), &kept.GetPar(0L));
    EXPECT_EQ(kept.moves, 200);
    ::testing::internal::CaptureStdout();
    opt.PrintCostReport();
    const std::string report = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(report.find("Probe:kept:Cost0="), std::string::npos);
    EXPECT_EQ(report.find("owner"), std::string::npos);
}

TEST_F(OptimizationObjTest, AnOptimiserDestroyedFirstStopsWatchingItsObjects)
{
    auto probe = std::make_unique<Probe>("a", 1, Constant);
    {
        MonteCarloObj opt("Opt");
        // The probe is registered both as a refined object and as the owner of a cost function, so
        // both links must be undone when the optimiser goes.
        opt.AddRefinedObject(*probe);
        opt.AddCostFunction(*probe, 0, 1.0f);
    }
    // Were the optimiser still watching, this would tell freed memory.
    probe.reset();
    EXPECT_EQ(probe, nullptr);
}

TEST_F(OptimizationObjTest, StopRequestOutsideARunIsIgnored)
{
    Probe probe("a", 1, Bowl({0.3f}), 0.9f);
    MonteCarloObj opt("Opt");
    opt.GetAlgorithmOption().SetChoice(ALGORITHM_SIMULATED_ANNEALING);
    opt.AddRefinedObject(probe);
    opt.AddCostFunction(probe, 0, 1);
    // Had the request been kept for the next run, that run would end before its 500 trials were
    // used.
    opt.RequestStop();
    TrialCounter trials{500};
    opt.Optimize(trials, true, 0);
    EXPECT_EQ(trials.load(), 0);
    EXPECT_EQ(probe.moves, 500);
}
