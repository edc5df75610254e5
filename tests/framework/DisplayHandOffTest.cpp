// How a run's thread hands its window refreshes to the thread of the windows:
// the test's own thread plays the windows' thread, with a queue it drains.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/DisplayHandOff.h"
#include "framework/WindowHooks.h"

using namespace Kestrix;
using namespace std::chrono_literals;

namespace {

class DisplayHandOffTest : public testing::Test {
protected:
    void SetUp() override
    {
        WindowHooks hooks = GetWindowHooks();
        const std::thread::id windows = std::this_thread::get_id();
        hooks.isWindowThread = [windows] { return std::this_thread::get_id() == windows; };
        hooks.postToWindowThread = [this](std::function<void()> task) {
            std::lock_guard<std::mutex> lock(queueMutex);
            queue.push_back(std::move(task));
            ++posted;
            return true;
        };
        previous = SetWindowHooks(hooks);
    }
    void TearDown() override { SetWindowHooks(previous); }

    // Runs what was queued to the windows' thread, until done() holds.
    bool DrainUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 10000; ++i) {
            std::deque<std::function<void()>> tasks;
            {
                std::lock_guard<std::mutex> lock(queueMutex);
                tasks.swap(queue);
            }
            for (auto& task : tasks) task();
            if (done()) return true;
            std::this_thread::sleep_for(1ms);
        }
        return done();
    }
    void Record(const std::string& what)
    {
        std::lock_guard<std::mutex> lock(logMutex);
        log.push_back(what);
    }
    std::vector<std::string> Log()
    {
        std::lock_guard<std::mutex> lock(logMutex);
        return log;
    }

    std::mutex queueMutex;
    std::deque<std::function<void()>> queue;
    std::atomic<int> posted{0};
    std::mutex logMutex;
    std::vector<std::string> log;
    int keys[3] = {0, 0, 0};

private:
    WindowHooks previous;
};

TEST_F(DisplayHandOffTest, TheRunWaitsWhileItsNotesAreServedOnceEachOnTheWindowsThread)
{
    std::atomic<bool> served{false};
    std::atomic<bool> secondDue{true};
    std::atomic<bool> done{false};
    std::atomic<bool> windowsThreadRan{true};
    std::thread run([&] {
        const std::atomic<bool> stop{false};
        DisplayRunScope scope;
        EXPECT_FALSE(scope.IsDue(0ms)) << "nothing noted";
        for (int i = 0; i < 3; ++i) RequestDisplayRefresh(&keys[0], [&] { Record("a"); });
        RequestDisplayRefresh(&keys[1], [&] {
            windowsThreadRan = windowsThreadRan && OnWindowThread();
            Record("b");
        });
        {
            // A run nested in this one shares its notes and never hands off.
            DisplayRunScope nested;
            RequestDisplayRefresh(&keys[2], [&] { Record("c"); });
            EXPECT_FALSE(nested.IsDue(0ms));
            EXPECT_FALSE(nested.HandOff(stop, 0ms));
        }
        served = scope.HandOff(stop, 100ms);
        // Within 100 ms of the last hand-off the next one waits.
        RequestDisplayRefresh(&keys[0], [&] { Record("a again"); });
        secondDue = scope.IsDue(100ms);
        done = true;
    });
    ASSERT_TRUE(DrainUntil([&] { return done.load(); }));
    run.join();
    EXPECT_TRUE(served);
    EXPECT_FALSE(secondDue);
    EXPECT_TRUE(windowsThreadRan);
    EXPECT_EQ(Log(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(posted, 1);

    // Outside a run a thread has nobody to hand to; the windows' thread refreshes at once.
    std::thread stray([&] { RequestDisplayRefresh(&keys[0], [&] { Record("stray"); }); });
    stray.join();
    RequestDisplayRefresh(&keys[0], [&] { Record("now"); });
    DrainUntil([] { return true; });
    EXPECT_EQ(Log().back(), "now");
    EXPECT_EQ(Log().size(), 4u);
}

TEST_F(DisplayHandOffTest, AStopEndsTheWaitAndAForgottenKeyIsNeverServed)
{
    std::atomic<bool> stop{false};
    std::atomic<int> step{0};
    std::atomic<bool> firstServed{true};
    std::atomic<bool> secondServed{false};
    std::thread run([&] {
        DisplayRunScope scope;
        RequestDisplayRefresh(&keys[0], [&] { Record("a"); });
        RequestDisplayRefresh(&keys[1], [&] { Record("b"); });
        step = 1;
        // Nobody serves: the stop lets the run go on, its notes kept.
        firstServed = scope.HandOff(stop, 0ms);
        step = 2;
        while (step != 3) std::this_thread::sleep_for(1ms);
        stop = false;
        secondServed = scope.HandOff(stop, 0ms);
        step = 4;
    });
    while (step != 1) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(20ms);
    stop = true;
    while (step != 2) std::this_thread::sleep_for(1ms);
    EXPECT_FALSE(firstServed);
    // The request of the abandoned hand-off, handled late, serves nothing.
    DrainUntil([] { return true; });
    EXPECT_TRUE(Log().empty());
    ForgetDisplayRefresh(&keys[0]);
    step = 3;
    ASSERT_TRUE(DrainUntil([&] { return step.load() == 4; }));
    run.join();
    EXPECT_TRUE(secondServed);
    EXPECT_EQ(Log(), (std::vector<std::string>{"b"}));
}

TEST_F(DisplayHandOffTest, NoticesAreQueuedWithoutWaitingAndMergedWhilePending)
{
    std::thread run([&] {
        for (int i = 0; i < 5; ++i) PostDisplayNotice(&keys[0], [&] { Record("count"); });
        PostDisplayNotice(&keys[1], [&] { Record("other"); });
        PostDisplayNotice(&keys[2], [&] { Record("gone"); });
    });
    run.join();
    ForgetDisplayRefresh(&keys[2]);
    DrainUntil([] { return true; });
    EXPECT_EQ(Log(), (std::vector<std::string>{"count", "other"}));
    EXPECT_EQ(posted, 1);
    // On the windows' thread a notice is shown at once.
    PostDisplayNotice(&keys[0], [&] { Record("here"); });
    EXPECT_EQ(Log().back(), "here");
}

} // namespace
