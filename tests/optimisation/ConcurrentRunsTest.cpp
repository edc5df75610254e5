// Two runs at the same time over objects of their own, as the window mode
// allows: each prints what it prints alone, in whole lines, and neither
// reads nor changes the format of standard output. The ThreadSanitizer job
// of CI runs these tests too.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "optimisation/Chronometer.h"
#include "optimisation/MonteCarloObj.h"
#include "tests/optimisation/OptimisationProbe.h"

using namespace Kestrix;
using testing_support::Probe;
using testing_support::SeededTest;

namespace {

// Shared by both runs, so it keeps no state: every elapsed time is 0.
std::chrono::steady_clock::time_point StoppedClock()
{
    return std::chrono::steady_clock::time_point{};
}

// An optimiser over a probe of its own whose printed output does not depend
// on the random draws or on the other run: a flat cost at zero temperature
// accepts no move, finds no new best and exchanges no world.
struct FlatRun {
    FlatRun(const std::string& name, int algorithm, long trials)
        : probe("probe" + name, 3, [](const std::vector<float>&) { return 1.0f; }, 0.25f),
          opt("Run" + name), budget(trials)
    {
        opt.GetAlgorithmOption().SetChoice(algorithm);
        opt.GetTemperatureScheduleOption().SetChoice(ANNEALING_CONSTANT);
        opt.SetTemperatureMin(0);
        opt.SetTemperatureMax(0);
        opt.AddRefinedObject(probe);
        opt.AddCostFunction(probe, 0, 1.0f);
    }

    void Optimize()
    {
        TrialCounter counter{budget};
        opt.Optimize(counter, false, 0);
    }

    Probe probe;
    MonteCarloObj opt;
    long budget;
};

std::string CapturedOutput(const std::function<void()>& action)
{
    ::testing::internal::CaptureStdout();
    try {
        action();
    } catch (...) {
        ::testing::internal::GetCapturedStdout();
        throw;
    }
    return ::testing::internal::GetCapturedStdout();
}

std::vector<std::string> SortedLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Both runs start together, each on a thread of its own.
void RunTogether(FlatRun& a, FlatRun& b)
{
    std::atomic<int> ready{0};
    auto body = [&ready](FlatRun& run) {
        ready.fetch_add(1);
        while (ready.load() < 2) std::this_thread::yield();
        run.Optimize();
    };
    std::thread first(body, std::ref(a));
    std::thread second(body, std::ref(b));
    first.join();
    second.join();
}

class ConcurrentRuns : public SeededTest {
protected:
    void SetUp() override
    {
        SeededTest::SetUp();
        mPreviousClock = SetChronometerClock(&StoppedClock);
    }
    void TearDown() override
    {
        SetChronometerClock(mPreviousClock);
        std::cout.flags(std::ios::dec | std::ios::skipws);
        std::cout.precision(6);
        SeededTest::TearDown();
    }

private:
    ChronometerClock mPreviousClock = nullptr;
};

} // namespace

TEST_F(ConcurrentRuns, EachPrintsWholeLinesOfItsOwnSingleRun)
{
    // Parallel tempering reports all its worlds every 3000 trials, simulated
    // annealing one line: both print throughout.
    FlatRun tempering("A", ALGORITHM_PARALLEL_TEMPERING, 30000);
    FlatRun annealing("B", ALGORITHM_SIMULATED_ANNEALING, 90000);
    const std::string alone = CapturedOutput([&] {
        tempering.Optimize();
        annealing.Optimize();
    });
    ASSERT_NE(alone.find("Gene Group:1 :p0 : 0.250000000000 Fixed:0"), std::string::npos) << alone;
    ASSERT_NE(alone.find("   World :29 Temp.: 0 Mutation Ampl.: "), std::string::npos) << alone;
    ASSERT_NE(alone.find("Trial :90000 Temp=0 Mutation Ampl.: "), std::string::npos) << alone;

    // A format left on standard output by someone else changes nothing in
    // the runs' texts, and the runs leave it as it was.
    std::cout << std::scientific << std::showpos << std::setprecision(3);
    const std::ios::fmtflags flags = std::cout.flags();
    const std::string together = CapturedOutput([&] { RunTogether(tempering, annealing); });
    EXPECT_EQ(std::cout.flags(), flags);
    EXPECT_EQ(std::cout.precision(), 3);

    const std::vector<std::string> expected = SortedLines(alone);
    const std::vector<std::string> printed = SortedLines(together);
    EXPECT_EQ(printed.size(), expected.size());
    // Every line printed is a line of a single run, as often as alone.
    std::vector<std::string> strange, missing;
    std::set_difference(printed.begin(), printed.end(), expected.begin(), expected.end(),
                        std::back_inserter(strange));
    std::set_difference(expected.begin(), expected.end(), printed.begin(), printed.end(),
                        std::back_inserter(missing));
    EXPECT_TRUE(strange.empty()) << strange.size() << " lines no single run prints, first: \"" << strange.front()
                                 << "\"";
    EXPECT_TRUE(missing.empty()) << missing.size() << " lines missing, first: \"" << missing.front() << "\"";
}
