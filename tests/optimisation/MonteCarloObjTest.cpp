#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "framework/KestrixException.h"
#include "framework/RefParType.h"
#include "optimisation/MonteCarloObj.h"
#include "tests/optimisation/OptimisationProbe.h"

using namespace Kestrix;
using testing_support::Bowl;
using testing_support::CostFunction;
using testing_support::Probe;
using testing_support::SeededTest;

namespace {

// In a bowl around this point the usual start (0.9, 0.9, 0.9) costs 0.36 + 0.09 + 0.64 = 1.09. The
// tests look for that number in costs and in printed text, so moving the minimum means changing
// them too.
const std::vector<float> kMinimum = {0.3f, 0.6f, 0.1f};

// A bowl around the minimum, and a false minimum of cost 0.05 at the start
// point (0.9, 0.9, 0.9), walled off from it by a barrier of about 0.7.
float FalseMinimumCost(const std::vector<float>& v)
{
    float toMinimum = 0, toStart = 0;
    for (int i = 0; i < 3; ++i) {
        toMinimum += (v[i] - kMinimum[i]) * (v[i] - kMinimum[i]);
        toStart += (v[i] - 0.9f) * (v[i] - 0.9f);
    }
    // The lower surface wins. At the start point the two are 1.09 and 0.05, so the cost is 0.05;
    // on the straight way to the minimum they cross about 0.19 from the start, at a cost near
    // 0.74.
    return std::min(toMinimum, 0.05f + 20 * toStart);
}

// std::getline drops the line ends, so a blank line becomes an empty string and a final newline
// adds no entry. The line indices tested below depend on this.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

long Count(const std::string& text, const std::string& what)
{
    long n = 0;
    for (std::size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
    return n;
}

class MonteCarloRunTest : public SeededTest {
protected:
    // A probe with one cost function, refined by a new optimiser with the given algorithm.
    void Build(int algorithm, CostFunction cost, int parameters = 3, float start = 0.9f)
    {
        // This assignment destroys the previous probe while the previous optimiser still refers to
        // it, so a second Build in one test relies on destroyed objects leaving the optimiser's
        // lists.
        probe = std::make_unique<Probe>("probe", parameters, std::move(cost), start);
        opt = std::make_unique<MonteCarloObj>("Opt");
        // Schedules and limits stay at the constructor's defaults: temperatures from 1e-6 to 1,
        // amplitudes from 0.125 to 8.
        opt->GetAlgorithmOption().SetChoice(algorithm);
        opt->AddRefinedObject(*probe);
        opt->AddCostFunction(*probe, 0, 1.0f);
    }

    // Returns what the run printed and stores the unused budget in left, which keeps its earlier
    // value when the run throws.
    std::string Run(long trials, bool silent = true, float finalCost = 0)
    {
        TrialCounter counter{trials};
        ::testing::internal::CaptureStdout();
        // Google Test allows one stdout capture at a time, so the capture must end before an
        // exception travels on; otherwise the next capture would abort the test program.
        try {
            opt->Optimize(counter, silent, finalCost);
        } catch (...) {
            ::testing::internal::GetCapturedStdout();
            throw;
        }
        left = counter.load();
        return ::testing::internal::GetCapturedStdout();
    }

    void TearDown() override
    {
        // The optimiser goes first, while the object it refers to still exists. The base class
        // then releases the random seed.
        opt.reset();
        probe.reset();
        SeededTest::TearDown();
    }

    std::unique_ptr<Probe> probe;
    std::unique_ptr<MonteCarloObj> opt;
    long left = 0;
};

} // namespace

// A budget that is no multiple of 300 shows that annealing rounds nothing. GetTrialCount ends one
// above the number of moves, 1235 for 1234.
TEST_F(MonteCarloRunTest, SimulatedAnnealingRunsExactlyItsBudget)
{
    Build(ALGORITHM_SIMULATED_ANNEALING, Bowl(kMinimum));
    Run(1234);
    EXPECT_EQ(probe->moves, 1234);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(opt->GetTrialCount(), 1235);
    EXPECT_EQ(probe->starts, 2); // AddCostFunction, then the run
    EXPECT_EQ(probe->finishes, 2);
    EXPECT_FALSE(opt->IsOptimizing());
    // Every move stays within move step x amplitude.
    EXPECT_GT(probe->largestStepRatio, 0.5f);
    EXPECT_LE(probe->largestStepRatio, 1.0f + 1e-5f);
}

TEST_F(MonteCarloRunTest, ZeroBudgetRunsNothingButStillReports)
{
    for (int algorithm : {ALGORITHM_SIMULATED_ANNEALING, ALGORITHM_PARALLEL_TEMPERING}) {
        Build(algorithm, Bowl(kMinimum));
        const std::string out = Run(0, false);
        EXPECT_EQ(probe->moves, 0);
        EXPECT_EQ(left, 0);
        EXPECT_NE(out.find("Refinable Object:"), std::string::npos) << out;
        EXPECT_EQ(Count(out, "Probe:probe:Cost0=1.09, weight=1"), 2) << out;
        EXPECT_EQ(Count(out, "Elapsed time : "), 1) << out;
        const char* start = algorithm == ALGORITHM_SIMULATED_ANNEALING ? "Starting Simulated Annealing Optimization"
                                                                       : "Starting Parallel Tempering Optimization";
        EXPECT_NE(out.find(start), std::string::npos);
        if (algorithm == ALGORITHM_PARALLEL_TEMPERING) {
            EXPECT_NE(out.find("Overall cost:1.09(1.09)"), std::string::npos);
        }
    }
    // This reuses the parallel tempering optimiser from the last pass of the loop. A negative
    // budget counts as spent, and the counter stays as it was.
    Run(-5);
    EXPECT_EQ(left, -5);
    EXPECT_EQ(probe->moves, 0);
}

TEST_F(MonteCarloRunTest, SharedCounterIsSplitBetweenOptimisers)
{
    Build(ALGORITHM_SIMULATED_ANNEALING, Bowl(kMinimum));
    Probe second("second", 3, Bowl(kMinimum), 0.9f);
    MonteCarloObj other("Other");
    other.GetAlgorithmOption().SetChoice(ALGORITHM_SIMULATED_ANNEALING);
    other.AddRefinedObject(second);
    other.AddCostFunction(second, 0, 1.0f);

    // A goal above the starting cost ends the first run after one trial.
    TrialCounter shared{1000};
    ::testing::internal::CaptureStdout();
    opt->Optimize(shared, true, 100.0f);
    other.Optimize(shared, true, 0.0f);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(probe->moves, 1);
    EXPECT_EQ(second.moves, 999);
    EXPECT_EQ(shared.load(), 0);
}

// A sweep takes 300 moves over 30 worlds, and a started sweep is completed even when the budget
// runs out. After successive sweeps 1000 trials become 700, 400, 100 and -200, so 1200 moves are
// made. The second optimiser, parallel tempering by default, finds a negative counter and makes no
// move.
TEST_F(MonteCarloRunTest, ParallelTemperingRunsWholeSweeps)
{
    Build(ALGORITHM_PARALLEL_TEMPERING, Bowl(kMinimum));
    Probe second("second", 3, Bowl(kMinimum), 0.9f);
    MonteCarloObj other("Other");
    other.AddRefinedObject(second);
    other.AddCostFunction(second, 0, 1.0f);

    TrialCounter shared{1000};
    ::testing::internal::CaptureStdout();
    opt->Optimize(shared, true, 0.0f);
    other.Optimize(shared, true, 0.0f);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(probe->moves, 1200);
    EXPECT_EQ(opt->GetTrialCount(), 1200);
    EXPECT_EQ(shared.load(), -200);
    EXPECT_EQ(second.moves, 0);
    EXPECT_LE(probe->largestStepRatio, 1.0f + 1e-5f);
    // The temperature and amplitude in force at the end are world 29's.
    EXPECT_FLOAT_EQ(opt->GetTemperature(), std::sqrt(1e-6f));
    // World 29 is the last and has the smallest amplitude. The temperature checked above is the
    // geometric mean of the limits 1 and 1e-6, which is 0.001.
    EXPECT_FLOAT_EQ(opt->GetAmplitude(), 0.125f);
    EXPECT_FLOAT_EQ(probe->lastAmplitude, 0.125f);
}

// The cost recomputed from the probe's values must equal the recorded best, which fails if a run
// leaves the last set tried in place of the best one.
TEST_F(MonteCarloRunTest, RunEndsInTheBestConfiguration)
{
    for (int algorithm : {ALGORITHM_SIMULATED_ANNEALING, ALGORITHM_PARALLEL_TEMPERING}) {
        Build(algorithm, Bowl(kMinimum));
        Run(3000);
        EXPECT_LT(opt->GetBestCost(), 1.09f);
        EXPECT_FLOAT_EQ(probe->Cost(), opt->GetBestCost()) << algorithm;
        EXPECT_FLOAT_EQ(opt->GetCurrentCost(), opt->GetBestCost()) << algorithm;
        EXPECT_GT(probe->newBests, 1);
    }
}

TEST_F(MonteCarloRunTest, RejectedMovesPutEveryValueBack)
{
    // A cost that rises at every evaluation and a zero temperature: no move
    // is ever accepted.
    long calls = 0;
    for (int algorithm : {ALGORITHM_SIMULATED_ANNEALING, ALGORITHM_PARALLEL_TEMPERING}) {
        Build(algorithm, [&calls](const std::vector<float>&) { return static_cast<float>(++calls); }, 5, 0.4f);
        opt->GetTemperatureScheduleOption().SetChoice(ANNEALING_CONSTANT);
        opt->SetTemperatureMin(0);
        opt->SetTemperatureMax(0);
        // Five different values reveal a parameter restored from the wrong slot, which a uniform
        // start would hide.
        probe->Values() = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
        Run(600);
        EXPECT_EQ(probe->moves, 600);
        EXPECT_EQ(probe->Values(), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0.5f})) << algorithm;
        EXPECT_EQ(probe->newBests, 1) << algorithm;
    }
}

// Both expected numbers are the exponential values at trial 2701 of 3000, not at the trial shown
// on the line: 1e-6 ^ (2701/3000) = 3.96278e-06, and 8 x (0.125/8) ^ (2701/3000) = 0.189202.
TEST_F(MonteCarloRunTest, ExponentialScheduleValuesInTheProgressLine)
{
    Build(ALGORITHM_SIMULATED_ANNEALING, Bowl(kMinimum));
    opt->GetTemperatureScheduleOption().SetChoice(ANNEALING_EXPONENTIAL);
    // Whatever a listing left on the stream, progress numbers keep 6 significant digits.
    std::cout << std::fixed << std::setprecision(3);
    const std::string out = Run(3000, false);
    std::cout.unsetf(std::ios::floatfield);
    std::cout.precision(6);
    EXPECT_NE(out.find("Trial :3000 Temp=3.96278e-06 Mutation Ampl.: 0.189202 Best Cost="), std::string::npos) << out;
    EXPECT_NE(out.find(" Accepting "), std::string::npos);
    EXPECT_NE(out.find("% moves\n"), std::string::npos);
    EXPECT_NEAR(probe->lastAmplitude, 0.189202f, 1e-6f);
}

TEST_F(MonteCarloRunTest, SmartSchedulesWithoutAcceptedMoves)
{
    // Costs rise by at least 1 between evaluations, so much against temperatures of 0.01 to 0.02
    // that moves are refused.
    long calls = 0;
    Build(ALGORITHM_SIMULATED_ANNEALING, [&calls](const std::vector<float>&) { return static_cast<float>(++calls); });
    opt->GetAmplitudeScheduleOption().SetChoice(ANNEALING_SMART);
    opt->SetTemperatureMin(0.01f);
    opt->SetTemperatureMax(0.02f);
    // Every update heats by 1.5 up to the maximum and halves the amplitude
    // down to the minimum: from the geometric means sqrt(2e-4) and 1.
    Run(901);
    // The first update already reaches the maximum: 0.01414 x 1.5 = 0.0212, cut to 0.02. The
    // amplitude takes three halvings, 1 to 0.5 to 0.25 to 0.125, and then stays there.
    EXPECT_FLOAT_EQ(opt->GetTemperature(), 0.02f);
    EXPECT_FLOAT_EQ(opt->GetAmplitude(), 0.125f);
    // A new run starts again from the geometric means and not from where the last one ended, so
    // one update gives an amplitude of 0.5.
    Run(1);
    EXPECT_FLOAT_EQ(opt->GetTemperature(), std::min(0.02f, std::sqrt(2e-4f) * 1.5f));
    EXPECT_FLOAT_EQ(opt->GetAmplitude(), 0.5f);
}

TEST_F(MonteCarloRunTest, ParallelTemperingLaddersAreAlwaysListed)
{
    Build(ALGORITHM_PARALLEL_TEMPERING, Bowl(kMinimum));
    opt->GetTemperatureScheduleOption().SetChoice(ANNEALING_EXPONENTIAL);
    opt->GetAmplitudeScheduleOption().SetChoice(ANNEALING_BOLTZMANN);
    std::cout << std::fixed << std::setprecision(3);
    const std::vector<std::string> lines = Lines(Run(0, true));
    std::cout.unsetf(std::ios::floatfield);
    std::cout.precision(6);
    // The quiet listing holds 30 temperatures, a blank line, 30 amplitudes, a blank line and three
    // parameter descriptions, 65 lines in all. The assertion ends the test before a shorter
    // listing could be indexed out of range.
    ASSERT_GE(lines.size(), 62u);
    EXPECT_EQ(lines[0], "1");
    EXPECT_EQ(lines[1], "0.621017"); // 1e-6 ^ (1/29)
    EXPECT_EQ(lines[29], "1e-06");
    EXPECT_EQ(lines[30], "");
    EXPECT_EQ(lines[31], "8"); // world 0 takes the largest amplitude
    EXPECT_EQ(lines[32], "0.607248"); // 0.125 ln 29 / ln 2
    // World 29 has ln 30 as its divisor: 0.125 ln 29 / ln 30 = 0.123754, slightly below the
    // configured minimum. For world 0 the divisor would be ln 1 = 0, and the largest amplitude
    // stands there instead.
    EXPECT_EQ(lines[60], "0.123754");
    EXPECT_EQ(lines[61], "");
    // The parameter descriptions of the gene-group listing follow, even when quiet.
    ASSERT_EQ(lines.size(), 65u);
    EXPECT_EQ(lines[62].rfind("p0 : ", 0), 0u) << lines[62];

    const std::string loud = Run(0, false);
    EXPECT_NE(loud.find("\n1\n0.621017\n"), std::string::npos);
    EXPECT_NE(loud.find("Gene Group:1 :p0 : "), std::string::npos) << loud;
    EXPECT_NE(loud.find("Gene Group:3 :p2 : "), std::string::npos) << loud;
}

TEST_F(MonteCarloRunTest, GeneGroupDescriptionsFollowTheParameterListingFormat)
{
    // Loud, they continue in the fixed 12-decimal format of the values of the
    // parameter listing before them; quiet, or after a listing of no value,
    // in the default format. Standard output's own format plays no part.
    struct Case {
        bool silent;
        bool used;
        const char* line;
    };
    const Case cases[] = {
        {false, true,
         "Gene Group:1 :p0 : 0.250000000000 Fixed:0 Periodic:0 Limited:1 Min:0.000000000000 Max:1.000000000000 "
         "Step:0.009999999776"},
        {true, true, "p0 : 0.25 Fixed:0 Periodic:0 Limited:1 Min:0 Max:1 Step:0.01"},
        {false, false, "Gene Group:1 :p0 : 0.25 Fixed:0 Periodic:0 Limited:1 Min:0 Max:1 Step:0.01"},
    };
    for (const Case& c : cases) {
        Build(ALGORITHM_PARALLEL_TEMPERING, Bowl(kMinimum), 2, 0.25f);
        for (long i = 0; i < probe->GetParCount(); ++i) probe->GetPar(i).SetUsed(c.used);
        std::cout << std::scientific << std::setprecision(3);
        const std::vector<std::string> lines = Lines(Run(0, c.silent));
        std::cout.unsetf(std::ios::floatfield);
        std::cout.precision(6);
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end())
            << c.line << "\n" << ::testing::PrintToString(lines);
    }
}

// Ten sweeps of 300 moves make 3000 trials, so 6000 trials give two reports of 30 worlds each,
// hence 60 World lines.
TEST_F(MonteCarloRunTest, ParallelTemperingReportsEveryTenthSweep)
{
    Build(ALGORITHM_PARALLEL_TEMPERING, Bowl(kMinimum));
    const std::string out = Run(6000, false);
    EXPECT_EQ(Count(out, "Trial :3000 Best Cost="), 1);
    EXPECT_EQ(Count(out, "Trial :6000 Best Cost="), 1);
    EXPECT_EQ(Count(out, "   World :"), 60);
    EXPECT_NE(out.find("   World :29 Temp.: "), std::string::npos);
    EXPECT_NE(out.find("% moves \n"), std::string::npos);
    // Each new best of world 0 (amplitude 8, Smart temperatures all at the
    // geometric mean) is followed by the cost report.
    const std::size_t best = out.find(" World=0 Temp=0.001 Mutation Ampl.: 8 NEW Best Cost=");
    ASSERT_NE(best, std::string::npos) << out;
    // Both searches run backwards from the match; equal positions mean that the arrow prefix
    // starts the same line.
    EXPECT_EQ(out.rfind("\n->Trial :", best), out.rfind('\n', best));
    EXPECT_EQ(out.find("Probe:probe:Cost0=", best), out.find('\n', best) + 1);
    EXPECT_NE(out.find("Overall cost:"), std::string::npos);
    // "Trial :3000 Best Cost=<cost> Elapsed time : <t> s." on one line.
    const std::size_t report = out.find("Trial :3000 Best Cost=");
    const std::size_t eol = out.find('\n', report);
    EXPECT_NE(out.substr(report, eol - report).find(" Elapsed time : "), std::string::npos);
}

TEST_F(MonteCarloRunTest, StopRequestEndsTheTrialOrTheSweep)
{
    for (int algorithm : {ALGORITHM_SIMULATED_ANNEALING, ALGORITHM_PARALLEL_TEMPERING}) {
        Build(algorithm, Bowl(kMinimum));
        // During the 40th trial: trial 40 (SA) or trial 39, in the first sweep (PT).
        probe->onEvaluation = [this](long) {
            // The probe counts a move before its cost is evaluated, so the request arrives while
            // that trial is still in progress. Annealing ends with it at 40 moves; parallel
            // tempering first completes its sweep of 300.
            if (probe->moves == 40) opt->RequestStop();
        };
        const std::string out = Run(100000, false);
        const long expected = algorithm == ALGORITHM_SIMULATED_ANNEALING ? 40 : 300;
        EXPECT_EQ(probe->moves, expected) << algorithm;
        EXPECT_EQ(left, 100000 - expected);
        EXPECT_NE(out.find(algorithm == ALGORITHM_SIMULATED_ANNEALING ? "\n\n\nRefinement Stopped.\n"
                                                                     : "\n\n\nRefinement Stopped:"),
                  std::string::npos);
        EXPECT_FLOAT_EQ(probe->Cost(), opt->GetBestCost());
        // The flag went with the run.
        probe->onEvaluation = nullptr;
        Run(600);
        EXPECT_EQ(probe->moves, expected + 600);
    }
}

TEST_F(MonteCarloRunTest, StopFromAnotherThread)
{
    Build(ALGORITHM_PARALLEL_TEMPERING, Bowl(kMinimum));
    // The budget is far too large to be used up here, so it is the stop request that ends the run.
    TrialCounter counter{1000000000L};
    ::testing::internal::CaptureStdout();
    std::thread worker([&] { opt->Optimize(counter, true, 0); });
    while (counter.load() == 1000000000L) std::this_thread::yield();
    // A request made outside a run is ignored, so the loop above waits until the counter has
    // moved, which proves that the run is under way.
    EXPECT_TRUE(opt->IsOptimizing());
    opt->RequestStop();
    worker.join();
    ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(opt->IsOptimizing());
    EXPECT_EQ((1000000000L - counter.load()) % 300, 0);
    EXPECT_EQ(probe->finishes, probe->starts);
}

TEST_F(MonteCarloRunTest, FailureInsideARunRestoresTheBestAndPropagates)
{
    for (int algorithm : {ALGORITHM_SIMULATED_ANNEALING, ALGORITHM_PARALLEL_TEMPERING}) {
        Build(algorithm, Bowl(kMinimum));
        // The probe throws when its count is exactly 500, and the count goes on from there, so the
        // later run on the same probe does not fail again.
        probe->throwAtEvaluation = 500;
        EXPECT_THROW(Run(3000), std::runtime_error);
        EXPECT_FALSE(opt->IsOptimizing());
        EXPECT_EQ(probe->starts, probe->finishes);
        EXPECT_LT(opt->GetBestCost(), 1.09f);
        EXPECT_FLOAT_EQ(probe->Cost(), opt->GetBestCost()) << algorithm;

        // A later run works.
        const long moves = probe->moves;
        Run(300);
        EXPECT_EQ(probe->moves, moves + 300);
        EXPECT_EQ(probe->starts, probe->finishes);
    }

    // A failure before any set was saved leaves the configuration as it was.
    Build(ALGORITHM_SIMULATED_ANNEALING, Bowl(kMinimum));
    // Build makes no evaluation of its own, so number 1 falls inside Run.
    probe->throwAtEvaluation = 1;
    EXPECT_THROW(Run(100), std::runtime_error);
    EXPECT_EQ(probe->Values(), (std::vector<float>{0.9f, 0.9f, 0.9f}));
    EXPECT_FALSE(opt->IsOptimizing());
    EXPECT_EQ(probe->starts, probe->finishes);
}

TEST_F(MonteCarloRunTest, SetupSimulatedAnnealingConfiguresTheRun)
{
    Build(ALGORITHM_PARALLEL_TEMPERING, Bowl(kMinimum));
    opt->SetupSimulatedAnnealing(ANNEALING_EXPONENTIAL, 0.1f, 0.001f, ANNEALING_EXPONENTIAL, 16, 0.25f);
    EXPECT_EQ(opt->GetAlgorithmOption().GetChoice(), ALGORITHM_SIMULATED_ANNEALING);
    EXPECT_EQ(opt->GetTemperatureScheduleOption().GetChoice(), ANNEALING_EXPONENTIAL);
    EXPECT_EQ(opt->GetAmplitudeScheduleOption().GetChoice(), ANNEALING_EXPONENTIAL);
    EXPECT_FLOAT_EQ(opt->GetTemperatureMax(), 0.1f);
    EXPECT_FLOAT_EQ(opt->GetTemperatureMin(), 0.001f);
    EXPECT_FLOAT_EQ(opt->GetAmplitudeMax(), 16);
    EXPECT_FLOAT_EQ(opt->GetAmplitudeMin(), 0.25f);
    Run(300);
    EXPECT_EQ(probe->moves, 300);
    // The last of the 300 moves still uses the schedule's value for trial 1: 16 x (0.25/16) ^
    // (1/300), about 15.78.
    EXPECT_FLOAT_EQ(probe->lastAmplitude, AnnealingScheduleValue(ANNEALING_EXPONENTIAL, 0.25f, 16, 1, 300));
}

TEST_F(MonteCarloRunTest, BarrierHoldsAColdRun)
{
    // Without the hot start of the Exponential schedule the false minimum keeps the run.
    Build(ALGORITHM_SIMULATED_ANNEALING, FalseMinimumCost);
    opt->GetTemperatureScheduleOption().SetChoice(ANNEALING_CONSTANT);
    Run(3000);
    EXPECT_NEAR(opt->GetBestCost(), 0.05f, 1e-3f);
}

namespace {

// One setting tried with several seeds. A seed succeeds when its final cost is strictly below
// goal, and at least required of them must succeed. With exponential false, both schedules keep
// their defaults.
struct ConvergenceCase {
    // Becomes part of the test's name, so Google Test needs it to be unique and made of letters,
    // digits or underscores.
    const char* name;
    int algorithm;
    bool exponential;
    bool falseMinimum;
    long trials;
    int seeds;
    int required;
    float goal;
};

class ConvergenceTest : public SeededTest, public ::testing::WithParamInterface<ConvergenceCase> {};

} // namespace

TEST_P(ConvergenceTest, ReachesTheMinimumForMostSeeds)
{
    const ConvergenceCase& c = GetParam();
    int successes = 0;
    for (int seed = 1; seed <= c.seeds; ++seed) {
        Probe probe("probe", 3, c.falseMinimum ? CostFunction(FalseMinimumCost) : Bowl(kMinimum), 0.9f);
        MonteCarloObj opt("Opt");
        // Seeding after the constructors means that random numbers drawn there cannot shift the
        // sequence the run starts with.
        Seed(1000 + seed);
        opt.GetAlgorithmOption().SetChoice(c.algorithm);
        if (c.exponential) {
            opt.GetTemperatureScheduleOption().SetChoice(ANNEALING_EXPONENTIAL);
            opt.GetAmplitudeScheduleOption().SetChoice(ANNEALING_EXPONENTIAL);
        }
        opt.AddRefinedObject(probe);
        opt.AddCostFunction(probe, 0, 1.0f);
        TrialCounter trials{c.trials};
        ::testing::internal::CaptureStdout();
        opt.Optimize(trials, true, 0);
        ::testing::internal::GetCapturedStdout();
        if (probe.Cost() < c.goal) ++successes;
        EXPECT_FLOAT_EQ(probe.Cost(), opt.GetBestCost());
    }
    EXPECT_GE(successes, c.required) << c.name;
}

// The bowl's cost is a squared distance, so a goal of 1e-4 means ending within 0.01 of the
// minimum. Tempering's 30000 trials are shared by 30 worlds, 1000 for each, against 3000 for an
// annealing run. Bowl cases tolerate one miss in 10 seeds, barrier cases two in 20.
INSTANTIATE_TEST_SUITE_P(
    Probe, ConvergenceTest,
    ::testing::Values(ConvergenceCase{"AnnealingBowl", ALGORITHM_SIMULATED_ANNEALING, false, false, 3000, 10, 9, 1e-4f},
                      ConvergenceCase{"TemperingBowl", ALGORITHM_PARALLEL_TEMPERING, false, false, 30000, 10, 9, 1e-4f},
                      // Well below the false minimum's 0.05 only in the true bowl.
                      ConvergenceCase{"AnnealingBarrier", ALGORITHM_SIMULATED_ANNEALING, true, true, 3000, 20, 18, 0.01f},
                      ConvergenceCase{"TemperingBarrier", ALGORITHM_PARALLEL_TEMPERING, true, true, 30000, 20, 18, 0.01f}),
    [](const ::testing::TestParamInfo<ConvergenceCase>& run) { return std::string(run.param.name); });
