/*
 * Checks the run timer and the automatic saving of the best configuration during an optimisation.
 * A fake clock, which moves by a set step at each reading, makes elapsed times exact, and a
 * recording hook takes the place of the file writer. The simpler tests cover the time format, the
 * rule for when a save is due and the file names. The fixture then runs the same seeded
 * optimisation with and without saving, and expects the same result from both. The clock, the
 * records and the probe pointers are globals, because the hooks are plain functions.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/KestrixException.h"
#include "optimisation/Autosave.h"
#include "optimisation/Chronometer.h"
#include "optimisation/MonteCarloObj.h"
#include "tests/optimisation/OptimisationProbe.h"

using namespace Kestrix;
using testing_support::Bowl;
using testing_support::Probe;
using testing_support::SeededTest;

namespace {

// A clock that advances by a fixed step at every reading.
std::chrono::steady_clock::time_point gFakeNow;
// A step of zero makes the clock stand still.
std::chrono::milliseconds gFakeStep{0};
// The step is added before the value is returned, so a new step already counts in the very next
// reading.
std::chrono::steady_clock::time_point FakeClock()
{
    gFakeNow += gFakeStep;
    return gFakeNow;
}

// Installs the fake clock for one scope and puts the previous clock back at its end. The fake time
// itself is not reset, which does no harm because only differences between readings are used.
class FakeClockScope {
public:
    explicit FakeClockScope(std::chrono::milliseconds step)
    {
        gFakeStep = step;
        mPrevious = SetChronometerClock(&FakeClock);
    }
    ~FakeClockScope() { SetChronometerClock(mPrevious); }

private:
    ChronometerClock mPrevious;
};

// What one save would have put on disk: the file name, the probe's values at that moment and the
// optimiser's best cost at that moment.
struct SavedFile {
    std::string name;
    std::vector<float> values;
    float bestCost;
};
std::vector<SavedFile> gSaves;
// Neither pointer owns its object. RunWith sets both just before Optimize and clears them after
// it, since the objects are its locals.
Probe* gSavedProbe = nullptr;
const OptimizationObj* gSavingOptimiser = nullptr;

// Copies the values while the save is in progress, because the run changes them again afterwards.
// Without a probe or an optimiser it records an empty vector and a cost of -1.
void RecordSave(const std::string& fileName)
{
    gSaves.push_back({fileName, gSavedProbe != nullptr ? gSavedProbe->Values() : std::vector<float>{},
                      gSavingOptimiser != nullptr ? gSavingOptimiser->GetBestCost() : -1});
}

void FailSave(const std::string& fileName)
{
    throw std::runtime_error("disk full while writing " + fileName);
}

std::vector<std::string> gMessages;
void RecordMessage(const std::string& text)
{
    gMessages.push_back(text);
}

// Used both as the cost function of the runs and to recompute the cost of a saved configuration.
const std::vector<float> kMinimum = {0.3f, 0.6f, 0.1f};

class AutosaveTest : public SeededTest {
protected:
    void SetUp() override
    {
        SeededTest::SetUp();
        gSaves.clear();
        gMessages.clear();
        // The previous hook is stored here, so a test may install another one later and TearDown
        // still restores the right one.
        mPreviousSave = SetSaveAllObjectsXMLHook(&RecordSave);
        mPreviousMessage = gUserMessageHook;
        gUserMessageHook = &RecordMessage;
    }
    void TearDown() override
    {
        SetSaveAllObjectsXMLHook(mPreviousSave);
        gUserMessageHook = mPreviousMessage;
        gSavedProbe = nullptr;
        SeededTest::TearDown();
    }

    struct Outcome {
        std::vector<float> values;
        float bestCost;
        int newBests;
    };

    // One run of a fresh probe and optimiser with the given autosave choice.
    Outcome RunWith(int algorithm, int autosave, const std::string& name = "Opt", long trials = 3000)
    {
        Probe probe("probe", 3, Bowl(kMinimum), 0.9f);
        MonteCarloObj opt(name);
        // Every run starts from the same seed, which is what makes the outcomes of two runs
        // comparable value by value.
        Seed(777);
        opt.GetAlgorithmOption().SetChoice(algorithm);
        opt.GetSaveBestConfigOption().SetChoice(autosave);
        opt.AddRefinedObject(probe);
        opt.AddCostFunction(probe, 0, 1.0f);
        gSavedProbe = &probe;
        gSavingOptimiser = &opt;
        TrialCounter counter{trials};
        ::testing::internal::CaptureStdout();
        opt.Optimize(counter, true, 0);
        ::testing::internal::GetCapturedStdout();
        gSavedProbe = nullptr;
        gSavingOptimiser = nullptr;
        // The run must use up its whole budget of trials, with or without saves.
        EXPECT_EQ(counter.load(), 0);
        return {probe.Values(), opt.GetBestCost(), probe.newBests};
    }

    SaveAllObjectsXMLHook mPreviousSave = nullptr;
    UserMessageHook mPreviousMessage = nullptr;
};

// Uses timegm, which reads the fields as UTC, where mktime would apply the local zone. Years count
// from 1900 and months from 0, so 31 January 2003 is stored as 103, 0, 31.
std::time_t Utc(int year, int month, int day, int hour, int minute, int second)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return timegm(&t);
}

} // namespace

TEST(RunTimer, MillisecondsForAHundredSecondsThenWholeSeconds)
{
    struct Case {
        long long ms;
        float seconds;
        const char* line;
    };
    // The fraction is kept while the whole seconds do not exceed 100, then dropped. So 100999 ms
    // gives 100.999, printed as 101.00, while 101500 ms gives 101 and loses its half second.
    const Case cases[] = {{0, 0.0f, "Elapsed time : 0.00 s.\n"},
                          {1234, 1.234f, "Elapsed time : 1.23 s.\n"},
                          {99500, 99.5f, "Elapsed time : 99.50 s.\n"},
                          {100999, 100.999f, "Elapsed time : 101.00 s.\n"},
                          {101500, 101.0f, "Elapsed time : 101.00 s.\n"},
                          {150700, 150.0f, "Elapsed time : 150.00 s.\n"}};
    for (const Case& c : cases) {
        FakeClockScope scope(std::chrono::milliseconds(0));
        Chronometer chrono;
        chrono.Start();
        // The start was read with a zero step, so the one reading inside ElapsedSeconds lies
        // exactly c.ms after it.
        gFakeStep = std::chrono::milliseconds(c.ms);
        const float seconds = chrono.ElapsedSeconds();
        EXPECT_FLOAT_EQ(seconds, c.seconds) << c.ms;
        std::ostringstream os;
        // An unusual precision, so that a failure to restore it shows up below.
        os.precision(9);
        WriteElapsedTimeLine(os, seconds);
        EXPECT_EQ(os.str(), c.line);
        // The stream's precision is back and fixed notation off again.
        EXPECT_EQ(os.precision(), 9);
        os.str("");
        // With fixed notation still on, this would print 0.500000000.
        os << 0.5f;
        EXPECT_EQ(os.str(), "0.5");
    }
}

TEST(RunTimer, EndOfRunShowsTheElapsedTime)
{
    FakeClockScope scope(std::chrono::milliseconds(0));
    Probe probe("probe", 1, Bowl({0.3f}), 0.9f);
    MonteCarloObj opt("Opt");
    opt.GetAlgorithmOption().SetChoice(ALGORITHM_SIMULATED_ANNEALING);
    opt.AddRefinedObject(probe);
    opt.AddCostFunction(probe, 0, 1.0f);
    // With no trials to run, the start and the final time are two consecutive readings, one step
    // of 99.5 s apart. One more reading in between would show 199.00 s.
    TrialCounter counter{0};
    gFakeStep = std::chrono::milliseconds(99500);
    ::testing::internal::CaptureStdout();
    opt.Optimize(counter, false, 0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("\nElapsed time : 99.50 s.\n"), std::string::npos) << out;
}

TEST(AutosaveRule, DueAfterTheIntervalOrAtANewBest)
{
    struct Case {
        int choice;
        float elapsed, lastSave;
        bool newBest;
        bool due;
    };
    // The time since the last save must exceed the interval, not just reach it: 600 s is not due
    // but 600.5 s is, and 1200 - 601 = 599 s is not due but 1202 - 601 = 601 s is. Interval
    // choices ignore a new best, the new-best choice ignores the time, and an unknown choice such
    // as 9 never saves.
    const Case cases[] = {
        {AUTOSAVE_NO, 1e9f, 0, true, false},
        {AUTOSAVE_EVERY_10MN, 600, 0, true, false},
        {AUTOSAVE_EVERY_10MN, 600.5f, 0, false, true},
        {AUTOSAVE_EVERY_10MN, 1200, 601, false, false},
        {AUTOSAVE_EVERY_10MN, 1202, 601, false, true},
        {AUTOSAVE_EVERY_HOUR, 3600, 0, false, false},
        {AUTOSAVE_EVERY_HOUR, 3601, 0, false, true},
        {AUTOSAVE_EVERY_DAY, 86400, 0, false, false},
        {AUTOSAVE_EVERY_DAY, 86402, 0, false, true},
        {AUTOSAVE_EVERY_NEW_BEST, 0, 0, true, true},
        {AUTOSAVE_EVERY_NEW_BEST, 1e6f, 0, false, false},
        {9, 1e9f, 0, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsAutosaveDue(c.choice, c.elapsed, c.lastSave, c.newBest), c.due)
            << c.choice << " " << c.elapsed << " " << c.lastSave;
    }
}

TEST(AutosaveRule, FileNameIsTimeStampedInUtcAndStaysInTheWorkingDirectory)
{
    const std::time_t when = Utc(2003, 1, 31, 23, 59, 59);
    const char* oldTz = std::getenv("TZ");
    // Copied at once, because setenv may invalidate the text that getenv points to.
    const std::string savedTz = oldTz != nullptr ? oldTz : "";
    // This zone is nine hours ahead of UTC. A name built from local time would read
    // 2003-02-01_08-59-59, wrong in month, day and hour.
    setenv("TZ", "JST-9", 1);
    tzset();
    EXPECT_EQ(AutosaveFileName("Opt", when, 0.1234567f), "Opt2003-01-31_23-59-59-Cost-0.123457.xml");
    if (oldTz != nullptr) {
        setenv("TZ", savedTz.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    // The C library takes up the restored zone only when it reads TZ again.
    tzset();

    struct Case {
        const char* name;
        const char* safe;
    };
    // A leading dot and each slash, backslash or control character becomes an underscore, while
    // later dots and spaces stay. In "../etc/x" the first dot and both slashes are replaced and
    // the second dot is kept, giving "_._etc_x".
    const Case cases[] = {{"My Opt", "My Opt"},  {"", ""},          {"../etc/x", "_._etc_x"},
                          {".hidden", "_hidden"}, {"a\\b\tc\nd", "a_b_c_d"}, {"/abs", "_abs"}};
    for (const Case& c : cases) EXPECT_EQ(AutosaveNamePart(c.name), c.safe) << c.name;
    EXPECT_EQ(AutosaveFileName("../x", when, 2.0f), "_._x2003-01-31_23-59-59-Cost-2.000000.xml");
}

TEST_F(AutosaveTest, EveryNewBestSavesTheBestWithoutChangingTheRun)
{
    for (int algorithm : {ALGORITHM_SIMULATED_ANNEALING, ALGORITHM_PARALLEL_TEMPERING}) {
        const Outcome plain = RunWith(algorithm, AUTOSAVE_NO);
        EXPECT_TRUE(gSaves.empty());
        // The name holds a leading dot and a slash, so the run also shows that the optimiser's
        // name is cleaned before it reaches the file name.
        const Outcome saving = RunWith(algorithm, AUTOSAVE_EVERY_NEW_BEST, ".hidden/Opt");
        // Equal values from equal seeds mean that saving neither draws random numbers nor leaves
        // the probe changed.
        EXPECT_EQ(saving.values, plain.values) << algorithm;
        EXPECT_EQ(saving.bestCost, plain.bestCost);
        ASSERT_EQ(static_cast<int>(gSaves.size()), saving.newBests - 1);
        // The last file holds the best configuration, and its name says so.
        EXPECT_EQ(gSaves.back().values, saving.values);
        const std::string& name = gSaves.back().name;
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test. The "20" is the beginning of the year.
        EXPECT_EQ(name.rfind("_hidden_Opt20", 0), 0u) << name;
        char cost[64];
        std::snprintf(cost, sizeof cost, "-Cost-%f.xml", saving.bestCost);
        // Compares only the tail, since the time stamp in the middle depends on when the test
        // runs.
        EXPECT_EQ(name.substr(name.size() - std::string(cost).size()), cost) << name;
        gSaves.clear();
    }
}

TEST_F(AutosaveTest, IntervalSavesPutTheBestInTheFileAndTheRunBack)
{
    // Each reading of the clock advances it by 1 s: "Every 10mn" saves about
    // every 600 trials, mostly between new bests.
    for (int algorithm : {ALGORITHM_SIMULATED_ANNEALING, ALGORITHM_PARALLEL_TEMPERING}) {
        const Outcome plain = RunWith(algorithm, AUTOSAVE_NO);
        FakeClockScope scope(std::chrono::milliseconds(1000));
        const Outcome saving = RunWith(algorithm, AUTOSAVE_EVERY_10MN);
        // A save between new bests has to put the best configuration into the probe for a while.
        // The run ends as the plain one does only if its current configuration is put back.
        EXPECT_EQ(saving.values, plain.values) << algorithm;
        EXPECT_EQ(saving.bestCost, plain.bestCost);
        ASSERT_GE(gSaves.size(), 2u) << algorithm;
        // At one second per trial, 3000 trials last about 3000 s, which has room for at most five
        // intervals of 600 s.
        EXPECT_LE(gSaves.size(), 5u) << algorithm;
        for (const SavedFile& file : gSaves) {
            // The configuration in the file is the best so far, named by its cost.
            const float cost = Bowl(kMinimum)(file.values);
            // Compares the cost worked out from the recorded values with the best cost the
            // optimiser held at that moment. They differ if the current configuration was saved in
            // place of the best one.
            EXPECT_FLOAT_EQ(cost, file.bestCost) << algorithm;
            char text[64];
            std::snprintf(text, sizeof text, "-Cost-%f.xml", cost);
            EXPECT_NE(file.name.find(text), std::string::npos) << file.name;
        }
        gSaves.clear();
    }
}

TEST_F(AutosaveTest, FailedSaveIsReportedAndTheRunGoesOn)
{
    SetSaveAllObjectsXMLHook(&FailSave);
    // The failing hook is already installed, but this run never saves, so it still serves as the
    // reference.
    const Outcome plain = RunWith(ALGORITHM_SIMULATED_ANNEALING, AUTOSAVE_NO);
    const Outcome failing = RunWith(ALGORITHM_SIMULATED_ANNEALING, AUTOSAVE_EVERY_NEW_BEST);
    EXPECT_EQ(failing.values, plain.values);
    // One message for each attempted save: a failure neither stops the run nor switches off later
    // saves.
    ASSERT_EQ(static_cast<int>(gMessages.size()), failing.newBests - 1);
    EXPECT_NE(gMessages.front().find("disk full while writing Opt20"), std::string::npos) << gMessages.front();
    EXPECT_EQ(gMessages.front().rfind("MonteCarloObj::Optimize(): ", 0), 0u) << gMessages.front();
}
