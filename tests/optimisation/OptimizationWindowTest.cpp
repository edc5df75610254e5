#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/KestrixException.h"
#include "framework/WindowHooks.h"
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

// A run on a thread of its own (as the windows start one) hands its refreshes
// to the windows' thread, played here by the test's, at most every 100 ms,
// and ends exactly where the same run without windows ends: showing the best
// configuration meanwhile moves nothing of the run.
TEST_F(OptimizationWindowTest, ARunOnItsOwnThreadHandsItsRefreshesOverAndEndsAsWithoutWindows)
{
    const std::thread::id windowsThread = std::this_thread::get_id();
    std::mutex queueMutex;
    std::deque<std::function<void()>> queue;
    WindowHooks windowHooks = GetWindowHooks();
    windowHooks.isWindowThread = [windowsThread] { return std::this_thread::get_id() == windowsThread; };
    windowHooks.postToWindowThread = [&](std::function<void()> task) {
        std::lock_guard<std::mutex> lock(queueMutex);
        queue.push_back(std::move(task));
        return true;
    };
    const WindowHooks previous = SetWindowHooks(windowHooks);
    std::atomic<int> pullsOffWindowsThread{0};
    OptimizationWindowHooks hooks = GetOptimizationWindowHooks();
    hooks.pullFromObject = [&](WXOptimizationObj*) {
        ++pulls;
        if (std::this_thread::get_id() != windowsThread) ++pullsOffWindowsThread;
    };
    SetOptimizationWindowHooks(hooks);

    for (int algorithm : {ALGORITHM_SIMULATED_ANNEALING, ALGORITHM_PARALLEL_TEMPERING}) {
        SCOPED_TRACE(algorithm);
        auto run = [&](bool shown, std::vector<float>& values, float& best) {
            Seed(99);
            Probe probe("probe", 3, Bowl({0.3f, 0.6f, 0.1f}), 0.9f);
            // Slow enough for several hand-offs.
            probe.onEvaluation = [](long) { std::this_thread::sleep_for(std::chrono::microseconds(20)); };
            MonteCarloObj opt("Opt");
            opt.GetAlgorithmOption().SetChoice(algorithm);
            if (shown) opt.WXCreate(nullptr);
            opt.AddRefinedObject(probe);
            opt.AddCostFunction(probe, 0, 1.0f);
            pulls = 0;
            trialCountUpdates = 0;
            TrialCounter counter{6000};
            ::testing::internal::CaptureStdout();
            const auto start = std::chrono::steady_clock::now();
            std::atomic<bool> done{false};
            std::thread worker([&] {
                opt.Optimize(counter, true, 0);
                done = true;
            });
            while (!done) {
                std::deque<std::function<void()>> tasks;
                {
                    std::lock_guard<std::mutex> lock(queueMutex);
                    tasks.swap(queue);
                }
                for (auto& task : tasks) task();
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            worker.join();
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            ::testing::internal::GetCapturedStdout();
            {
                std::lock_guard<std::mutex> lock(queueMutex);
                for (auto& task : queue) task();
                queue.clear();
            }
            values = probe.Values();
            best = opt.GetBestCost();
            if (shown) {
                EXPECT_GT(pulls, 0);
                EXPECT_LE(pulls, static_cast<int>(seconds / 0.1) + 1) << "in " << seconds << " s";
                EXPECT_GE(trialCountUpdates, 1);
                EXPECT_LE(trialCountUpdates, 2) << "one notice per 3000 trials at most";
                opt.WXDestroy();
            }
        };
        std::vector<float> alone, shown;
        float aloneBest = 0, shownBest = 0;
        run(false, alone, aloneBest);
        run(true, shown, shownBest);
        EXPECT_EQ(shown, alone);
        EXPECT_EQ(shownBest, aloneBest);
    }
    EXPECT_EQ(pullsOffWindowsThread, 0);
    SetWindowHooks(previous);
}
