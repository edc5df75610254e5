/*
 * Checks that an optimiser drives its GUI panel through replaceable hooks, so no window library is
 * needed. The fixture installs hooks that write each call into a list of strings or a counter, and
 * puts the previous hooks back afterwards. The tests create a panel, add objects and cost
 * functions, run both algorithms and compare the log with what the panel should have been told.
 * The last test goes one level up, to a registry page whose item hooks create and destroy the
 * optimisers' panels.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/KestrixException.h"
#include "optimisation/MonteCarloObj.h"
#include "tests/optimisation/OptimisationProbe.h"

using namespace Kestrix;
using testing_support::Bowl;
using testing_support::Probe;
using testing_support::SeededTest;

namespace {

// Stand-ins for the GUI's panels: only their addresses are used.
char gPanelStorage[2];
WXOptimizationObj* const kPanel = reinterpret_cast<WXOptimizationObj*>(&gPanelStorage[0]);
WXRegistry<OptimizationObj>* const kPage = reinterpret_cast<WXRegistry<OptimizationObj>*>(&gPanelStorage[1]);

class OptimizationWindowTest : public SeededTest {
protected:
    void SetUp() override
    {
        SeededTest::SetUp();
        OptimizationWindowHooks hooks;
        hooks.createMonteCarloWindow = [this](WXQuorObj*, MonteCarloObj* opt) {
            calls.push_back("create " + opt->GetName());
            return kPanel;
        };
        // A wrong pointer is logged as "destroy?", so a comparison with the log fails and shows
        // the cause.
        hooks.destroyWindow = [this](WXOptimizationObj* w) { calls.push_back(w == kPanel ? "destroy" : "destroy?"); };
        hooks.pullFromObject = [this](WXOptimizationObj*) { ++pulls; };
        hooks.addRefinedObject = [this](WXOptimizationObj*, RefinableObj& obj) { calls.push_back("object " + obj.GetName()); };
        hooks.addCostFunction = [this](WXOptimizationObj*, RefinableObj& obj, int id) {
            calls.push_back("cost " + obj.GetName() + ":" + std::to_string(id));
        };
        hooks.updateTrialCount = [this](WXOptimizationObj*) { ++trialCountUpdates; };
        // The hooks are shared by the whole process, so the old set is kept for TearDown.
        mPrevious = SetOptimizationWindowHooks(hooks);
    }
    void TearDown() override
    {
        // The installed lambdas capture this fixture, so they have to be replaced before it is
        // destroyed.
        SetOptimizationWindowHooks(mPrevious);
        SeededTest::TearDown();
    }

    std::vector<std::string> calls;
    int pulls = 0;
    int trialCountUpdates = 0;

private:
    OptimizationWindowHooks mPrevious;
};

} // namespace

// Uses no fixture, so none of the recording hooks above are in place when the window is requested.
TEST(OptimizationWindow, CreationNeedsAWindowLibrary)
{
    MonteCarloObj opt("Opt");
    ::testing::internal::CaptureStdout();
    EXPECT_THROW(opt.WXCreate(nullptr), KestrixException);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(opt.WXGetWindow(), nullptr);
    // With no window created, this call must simply return.
    opt.WXDestroy();
}

TEST_F(OptimizationWindowTest, PanelFollowsTheListsAndTheRun)
{
    for (int algorithm : {ALGORITHM_SIMULATED_ANNEALING, ALGORITHM_PARALLEL_TEMPERING}) {
        // One fixture serves both algorithms, so the log and counters start again on each pass.
        calls.clear();
        pulls = 0;
        trialCountUpdates = 0;
        Probe probe("probe", 3, Bowl({0.3f, 0.6f, 0.1f}), 0.9f);
        MonteCarloObj opt("Opt");
        opt.GetAlgorithmOption().SetChoice(algorithm);
        EXPECT_EQ(opt.WXCreate(nullptr), kPanel);
        EXPECT_EQ(opt.WXGetWindow(), kPanel);
        opt.AddRefinedObject(probe);
        // Adding the same object twice is reported twice; the panel hook sees every call, in call
        // order.
        opt.AddRefinedObject(probe);
        opt.AddCostFunction(probe, 1, 1.0f);
        opt.AddCostFunction(probe, 0, 1.0f);
        EXPECT_EQ(calls, (std::vector<std::string>{"create Opt", "object probe", "object probe", "cost probe:1", "cost probe:0"}));

        TrialCounter counter{6000};
        ::testing::internal::CaptureStdout();
        opt.Optimize(counter, true, 0);
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(trialCountUpdates, 2) << algorithm;
        // Each new best refreshes the panel.
        EXPECT_EQ(pulls, probe.newBests - 1) << algorithm;
        // A run without any improvement could give zero pulls and still satisfy the equality
        // above; this rules that out.
        EXPECT_GT(pulls, 0);

        opt.WXDestroy();
        EXPECT_EQ(calls.back(), "destroy");
        EXPECT_EQ(opt.WXGetWindow(), nullptr);
        // The window is already null here. Passing it to the hook again would log "destroy?" and
        // fail the next check.
        opt.WXDestroy();
        EXPECT_EQ(calls.back(), "destroy");
    }
}

TEST_F(OptimizationWindowTest, ShownRegistryDropsThePanelOfADestroyedOptimiser)
{
    std::vector<std::string> pageCalls;
    using Page = RegistryWindowHooks<OptimizationObj>;
    // These hooks are static and their lambdas refer to locals of this test, so they must be
    // cleared before it returns.
    Page::create = [&](wxWindow*, ObjRegistry<OptimizationObj>*) { return kPage; };
    Page::addItem = [&](WXRegistry<OptimizationObj>*, OptimizationObj& opt) {
        opt.WXCreate(nullptr);
        pageCalls.push_back("add " + opt.GetName());
    };
    Page::removeItem = [&](WXRegistry<OptimizationObj>*, OptimizationObj& opt) {
        // Still a whole MonteCarloObj, with its panel.
        pageCalls.push_back("remove " + opt.GetClassName() + (opt.WXGetWindow() == kPanel ? " with panel" : ""));
        opt.WXDestroy();
    };
    Page::destroy = [&](WXRegistry<OptimizationObj>*) { pageCalls.push_back("page gone"); };
    gOptimizationObjRegistry.WXCreate(nullptr);
    {
        // Construction alone is enough to reach addItem, which creates the panel; the test never
        // calls WXCreate on the optimiser itself.
        MonteCarloObj opt("Shown");
        // An optimiser built with true stays off the page: it gets no panel and no "add" entry.
        MonteCarloObj internal(true);
        EXPECT_EQ(opt.WXGetWindow(), kPanel);
        EXPECT_EQ(internal.WXGetWindow(), nullptr);
    }
    // Both optimisers have left scope by now, so "remove" must come before "page gone" in the log.
    gOptimizationObjRegistry.WXDestroy();
    Page::create = nullptr;
    Page::addItem = nullptr;
    Page::removeItem = nullptr;
    Page::destroy = nullptr;
    EXPECT_EQ(pageCalls, (std::vector<std::string>{"add Shown", "remove MonteCarloObj with panel", "page gone"}));
    EXPECT_EQ(calls, (std::vector<std::string>{"create Shown", "destroy"}));
}
