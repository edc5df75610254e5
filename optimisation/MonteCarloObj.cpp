/*
 * Runs a global optimisation by random trials: each trial moves all refined objects, computes the
 * overall cost, and keeps the move or puts the previous parameters back. Optimize prepares the
 * parameter list and hands over to simulated annealing (one configuration that cools) or parallel
 * tempering (a ladder of worlds at fixed or adapted temperatures that exchange configurations).
 * Both loops work on the live parameters and depend on saved parameter sets: the best one, the
 * last one to return to, and one per world. Whatever shows or saves the best configuration in
 * mid-run must therefore put the working one back. A run ends with the best configuration
 * restored.
 */
#include "optimisation/MonteCarloObj.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <exception>
#include <sstream>
#include <string>

#include "framework/ConsoleLine.h"
#include "framework/DisplayHandOff.h"
#include "framework/FormatFloat.h"
#include "framework/KestrixException.h"
#include "framework/Random.h"
#include "framework/RefParType.h"
#include "framework/RefinablePar.h"
#include "optimisation/Chronometer.h"

namespace Kestrix {

namespace {

// One sweep of parallel tempering is 30 * 10 = 300 trials, so a report every 3000 trials covers 10
// sweeps, or 100 trials of each world. ReportAndAdaptWorlds depends on that ratio.
constexpr int kWorldCount = 30;
constexpr int kTrialsPerWorld = 10;
// Serves both as the spacing of the annealing updates and as the divisor that turns an acceptance
// count into a rate, so the two stay consistent.
constexpr long kScheduleUpdateInterval = 300;
constexpr long kReportInterval = 3000;
// A run waits while the windows show its best configuration: not more often.
constexpr std::chrono::milliseconds kHandOffInterval{100};
// The world argument of a simulated-annealing step.
constexpr int kNoWorld = -1;

// Progress texts are built in streams of their own, numbers in the default
// format (6 significant digits), and written whole: runs on other threads
// neither cut into them nor share a number format with them.
void WriteLine(const std::ostringstream& line)
{
    ConsoleLine::WriteText(line.str() + '\n');
}

void WriteLine(const char* text)
{
    ConsoleLine::WriteText(std::string(text) + '\n');
}

void WriteElapsedTime(float seconds)
{
    std::ostringstream line;
    WriteElapsedTimeLine(line, seconds);
    // Written directly, not through WriteLine: WriteElapsedTimeLine has already put the line end
    // into the text.
    ConsoleLine::WriteText(line.str());
}

// The number format in which the parameter descriptions of the gene-group
// listing follow the parameter listing of a loud run, as they did when both
// shared one stream: the one FormatFloat leaves after the listing's first
// value, or the default when it listed none.
void ContinueParameterListingFormat(std::ostream& os, const RefinableObj& listed)
{
    for (long i = 0; i < listed.GetParCount(); ++i) {
        // The first used parameter decides; when none is used the loop ends and os keeps its
        // default format.
        if (!listed.GetPar(i).IsUsed()) continue;
        std::ostringstream value;
        // The zero is never shown. It is formatted into a scratch stream only to leave that stream
        // with the flags and precision that copyfmt then takes over.
        value << FormatFloat(0, 18, 12);
        os.copyfmt(value);
        return;
    }
}

} // namespace

MonteCarloObj::MonteCarloObj(const std::string& name) : OptimizationObj(name)
{
    InitDefaults(1.0f, 0.000001f, 8.0f);
    // Added once the limits and options are set: a registry that is shown calls WXCreate from
    // within Add, and the window would otherwise be built on an unprepared optimiser.
    gOptimizationObjRegistry.Add(*this);
    SeedRandomFromTime();
}

MonteCarloObj::MonteCarloObj(bool internal) : OptimizationObj("")
{
    // Starts with a narrower and cooler temperature range than a named optimiser, and a larger
    // maximum amplitude. An internal optimiser stays out of the registry, so no registry window
    // lists it.
    InitDefaults(0.03f, 0.003f, 16.0f);
    if (!internal) gOptimizationObjRegistry.Add(*this);
    SeedRandomFromTime();
}

void MonteCarloObj::InitDefaults(float temperatureMax, float temperatureMin, float amplitudeMax)
{
    mTemperatureMax = temperatureMax;
    mTemperatureMin = temperatureMin;
    mAmplitudeMax = amplitudeMax;
    mAmplitudeMin = 0.125f;
    // The options must be initialised before the choices below are set on them.
    InitOptions();
    mAlgorithmOption.SetChoice(ALGORITHM_PARALLEL_TEMPERING);
    mTemperatureScheduleOption.SetChoice(ANNEALING_SMART);
    mAmplitudeScheduleOption.SetChoice(ANNEALING_EXPONENTIAL);
}

MonteCarloObj::~MonteCarloObj()
{
    ForgetDisplayRefresh(static_cast<const OptimizationObj*>(this));
    // Leave the registry while still a MonteCarloObj: a registry that shows
    // its optimisers asks for the window (a virtual call) on the way out.
    gOptimizationObjRegistry.Remove(*this);
}

const std::string& MonteCarloObj::GetClassName() const
{
    static const std::string className("MonteCarloObj");
    return className;
}

void MonteCarloObj::InitOptions()
{
    OptimizationObj::InitOptions();
    // Shared by every optimiser, set up once; both schedules use one list.
    static const std::string algorithmName("Algorithm");
    static const std::string algorithmChoices[] = {"Simulated Annealing", "Parallel Tempering"};
    static const std::string temperatureName("Temperature Schedule");
    static const std::string amplitudeName("Displacement Amplitude Schedule");
    static const std::string scheduleChoices[] = {"Constant", "Boltzmann", "Cauchy", "Exponential", "Smart"};
    mAlgorithmOption.Init(2, &algorithmName, algorithmChoices);
    mTemperatureScheduleOption.Init(5, &temperatureName, scheduleChoices);
    mAmplitudeScheduleOption.Init(5, &amplitudeName, scheduleChoices);
}

WXOptimizationObj* MonteCarloObj::WXCreate(WXQuorObj* parent)
{
    // The window comes from a hook, so the optimiser itself needs no window library; without the
    // hook the request is refused by an exception instead of returning null.
    const OptimizationWindowHooks& hooks = GetOptimizationWindowHooks();
    if (!hooks.createMonteCarloWindow) {
        throw KestrixRefusal("MonteCarloObj::WXCreate(): no window library to show the optimiser " + mName);
    }
    mWindow = hooks.createMonteCarloWindow(parent, this);
    return mWindow;
}

void MonteCarloObj::WXDestroy()
{
    // The member is cleared before the window is destroyed, so code reached during the destruction
    // finds no window. Calling this without a window does nothing.
    WXOptimizationObj* window = mWindow;
    mWindow = nullptr;
    const OptimizationWindowHooks& hooks = GetOptimizationWindowHooks();
    if (window != nullptr && hooks.destroyWindow) hooks.destroyWindow(window);
}

void MonteCarloObj::ApplyTrialMove(const RefParType* type)
{
    const std::vector<RefinableObj*>& objects = mRefinedSnapshot.Of(mRefinedObjects);
    // The flags of all objects are reset in a pass of their own, so that no reset can fall between
    // two moves of the same trial.
    for (std::size_t i = 0; i < objects.size(); ++i) objects[i]->ResetRandomMoveFlag();
    for (std::size_t i = 0; i < objects.size(); ++i) objects[i]->ApplyRandomMove(mAmplitude, type);
}

void MonteCarloObj::SetupSimulatedAnnealing(int temperatureSchedule, float temperatureMax, float temperatureMin,
                                            int amplitudeSchedule, float amplitudeMax, float amplitudeMin)
{
    mAlgorithmOption.SetChoice(ALGORITHM_SIMULATED_ANNEALING);
    mTemperatureMax = temperatureMax;
    mTemperatureMin = temperatureMin;
    mTemperatureScheduleOption.SetChoice(temperatureSchedule);
    mAmplitudeMax = amplitudeMax;
    mAmplitudeMin = amplitudeMin;
    mAmplitudeScheduleOption.SetChoice(amplitudeSchedule);
}

bool MonteCarloObj::MetropolisAccepts(float cost, float referenceCost, float temperature) const
{
    // A lower cost is accepted without using a random number. An equal cost goes on to the draw
    // with a rise of 0.
    if (cost < referenceCost) return true;
    return MetropolisAcceptsDraw(cost - referenceCost, temperature, KestrixRand());
}

void MonteCarloObj::NotifyTrialCount()
{
    // The counter is atomic: the panel is told without the run waiting, and
    // looks for its window where the windows live.
    PostDisplayNotice(static_cast<const OptimizationObj*>(this), [this]() {
        const OptimizationWindowHooks& hooks = GetOptimizationWindowHooks();
        if (mWindow != nullptr && hooks.updateTrialCount) hooks.updateTrialCount(mWindow);
    });
    // Between trials the parameters in place are not necessarily the best ones, hence false.
    HandOffToWindows(false);
}

void MonteCarloObj::HandOffToWindows(bool bestInPlace)
{
    // Outside a run there is no display scope and nothing to hand over. The time test comes before
    // any restoring, so that frequent calls cost little.
    if (mDisplay == nullptr || !mDisplay->IsDue(kHandOffInterval)) return;
    // The windows show the best configuration; the run then goes on from
    // the one it left (in place between trials: the last saved one).
    if (!bestInPlace) mParList.RestoreParamSet(mBestParSetId);
    mDisplay->HandOff(mStopRequested, kHandOffInterval);
    // Correct only while the last saved set is the configuration to resume. In annealing it is the
    // current one after every trial; in tempering the next world restores its own set first
    // anyway.
    if (!bestInPlace) mParList.RestoreParamSet(mLastParSetId);
}

void MonteCarloObj::Optimize(TrialCounter& nbTrials, bool silent, float finalCost)
{
    // The run's length, which the schedules follow; the counter itself ends
    // the run, so that a count typed during the run is obeyed.
    const long budget = nbTrials.load();
    // Set ids of an earlier run mean nothing once the sets are cleared. Until this run has created
    // its own best set, AbandonRun must not restore one.
    mRunHasBestSet = false;
    DisplayRunScope display;
    mDisplay = &display;
    // Forgotten on every way out, a failure included.
    struct ClearDisplay {
        DisplayRunScope*& display;
        ~ClearDisplay() { display = nullptr; }
    } clearDisplay{mDisplay};
    try {
        for (long i = 0; i < mRefinedObjects.GetCount(); ++i) mRefinedObjects.GetByIndex(i).StartOptimization(true, false);
        PrepareParameterList();
        if (!silent) mParList.Print();
        mTrialCount = 0;
        mParList.ClearParamSets();
        // A stop requested as the previous run ended must not stop this one.
        mStopRequested.store(false);
        mIsOptimizing.store(true);
        // The starting configuration counts as the first best one, before any trial has run.
        MarkNewBestConfiguration();
        switch (mAlgorithmOption.GetChoice()) {
        case ALGORITHM_SIMULATED_ANNEALING:
            RunSimulatedAnnealing(nbTrials, budget, silent, finalCost);
            break;
        case ALGORITHM_PARALLEL_TEMPERING:
            RunParallelTempering(nbTrials, budget, silent, finalCost);
            break;
        // An unknown algorithm runs no trial; the objects are still started and finished as usual.
        default:
            break;
        }
    } catch (...) {
        AbandonRun();
        throw;
    }
    mIsOptimizing.store(false);
    mStopRequested.store(false);
    for (long i = 0; i < mRefinedObjects.GetCount(); ++i) mRefinedObjects.GetByIndex(i).FinishOptimization();
}

void MonteCarloObj::AbandonRun() noexcept
{
    // The original failure is what the caller must see: anything failing
    // again while cleaning up is dropped.
    if (mRunHasBestSet) {
        try {
            mParList.RestoreParamSet(mBestParSetId);
        } catch (...) {
        }
    }
    mIsOptimizing.store(false);
    mStopRequested.store(false);
    long count = 0;
    // If even the count cannot be read it stays 0 and no object is finished.
    try {
        count = mRefinedObjects.GetCount();
    } catch (...) {
    }
    for (long i = 0; i < count; ++i) {
        try {
            mRefinedObjects.GetByIndex(i).FinishOptimization();
        } catch (...) {
        }
    }
}

// The stopwatch of one run and the time of its last autosave.
struct MonteCarloObj::RunClock {
    Chronometer chrono;
    // Starting at 0 makes the first autosave interval count from the start of the run.
    float lastSaveSeconds = 0;
};

// The ladders, costs, saved configurations and acceptance counts of the
// worlds of one parallel-tempering run.
struct MonteCarloObj::TemperingWorlds {
    QuorVector<float> temperature{kWorldCount};
    QuorVector<float> amplitude{kWorldCount};
    QuorVector<float> cost{kWorldCount};
    QuorVector<long> set{kWorldCount};
    QuorVector<long> accepted{kWorldCount};
    long exchangeSet = -1;
};

float MonteCarloObj::StartRunCosts()
{
    // The starting cost is both current and best, so the first trial must improve on it to count
    // as a new best.
    const float startCost = GetOverallCost();
    mCurrentCost = mBestCost = startCost;
    return startCost;
}

void MonteCarloObj::CreateBestAndLastParamSets()
{
    // Both sets are created while the starting configuration is in place, and the loops rely on
    // their holding it: a run that never improves restores the best set unchanged, and annealing
    // may restore the last set before it has ever saved into it.
    mBestParSetId = mParList.CreateParamSet("MonteCarloObj:Best parameters");
    mRunHasBestSet = true;
    mLastParSetId = mParList.CreateParamSet("MonteCarloObj:Last parameters");
}

void MonteCarloObj::RecordNewBest(float cost, long trial, int world, bool silent)
{
    mBestCost = cost;
    MarkNewBestConfiguration();
    // Saved before the display is refreshed and the windows take over, since later hand-offs and
    // autosaves restore this set.
    mParList.SaveParamSet(mBestParSetId);
    if (!silent) {
        std::ostringstream line;
        if (world == kNoWorld) {
            line << "Trial :" << trial;
        } else {
            line << "->Trial :" << trial << " World=" << world;
        }
        line << " Temp=" << mTemperature << " Mutation Ampl.: " << mAmplitude << " NEW Best Cost=" << mBestCost;
        WriteLine(line);
        if (world != kNoWorld) PrintCostReport();
    }
    RefreshDisplay();
    // The new best configuration is the one in place, so nothing needs restoring around the
    // hand-off.
    HandOffToWindows(true);
}

bool MonteCarloObj::RunShouldStop(float finalCost) const
{
    // The comparison is strict: a best cost equal to finalCost lets the run go on. The loops ask
    // only after running trials, so a start already below the goal still runs one annealing trial
    // or one whole tempering sweep.
    return mBestCost < finalCost || mStopRequested.load();
}

void MonteCarloObj::ReportRunStopped(bool silent, bool withBestCost) const
{
    if (silent) return;
    WriteLine("");
    WriteLine("");
    if (withBestCost) {
        std::ostringstream line;
        line << "Refinement Stopped:" << mBestCost;
        WriteLine(line);
    } else {
        WriteLine("Refinement Stopped.");
    }
}

void MonteCarloObj::RestoreBestConfiguration()
{
    mParList.RestoreParamSet(mBestParSetId);
    // The cost is computed again because the parameters have just changed under it.
    mCurrentCost = GetOverallCost();
}

void MonteCarloObj::RunSimulatedAnnealing(TrialCounter& nbTrials, long budget, bool silent, float finalCost)
{
    if (!silent) {
        WriteLine("Starting Simulated Annealing Optimization");
        PrintCostReport();
    }
    mParList.ClearParamSets();
    StartRunCosts();
    CreateBestAndLastParamSets();
    long acceptedForReport = 0;
    long acceptedForSchedule = 0;
    // The starting values for the Smart schedules, which adjust the value in force; the other
    // schedules replace them at trial 1.
    mTemperature = ScheduleMidpoint(mTemperatureMin, mTemperatureMax);
    mAmplitude = ScheduleMidpoint(mAmplitudeMin, mAmplitudeMax);
    RunClock clock;
    clock.chrono.Start();
    mTrialCount = 1;

    while (nbTrials.load() > 0) {
        const long n = mTrialCount;
        // True at trials 1, 301, 601 and so on. From trial 301 the rate passed is that of the 300
        // trials just done: 120 accepted moves give 0.4.
        if (n % kScheduleUpdateInterval == 1) {
            // The trial number is capped at the budget because a count raised during the run lets
            // n pass it. With a budget of 1000, trial 1201 is treated as trial 1000, the end of
            // the schedule.
            UpdateAnnealingSchedules(std::min(n, budget), budget,
                                     static_cast<float>(acceptedForSchedule) / kScheduleUpdateInterval);
            acceptedForSchedule = 0;
        }
        const TrialOutcome outcome = RunAnnealingTrial(n, silent);
        if (outcome.accepted) {
            ++acceptedForReport;
            ++acceptedForSchedule;
        }
        if (n % kReportInterval == 0) {
            if (!silent) WriteAnnealingProgress(n, acceptedForReport);
            // Reset in a quiet run as well, so that the count never spans more than one report
            // interval.
            acceptedForReport = 0;
            NotifyTrialCount();
        }
        mTrialCount = n + 1;
        // Subtracted from the shared counter instead of stored from a local copy, so that a count
        // typed meanwhile is not overwritten.
        nbTrials.fetch_sub(1);
        if (RunShouldStop(finalCost)) {
            ReportRunStopped(silent, false);
            break;
        }
        // After the trial the last set equals the parameters in place, whether the move was kept
        // or undone, so the autosave can return to it.
        AutosaveCheck(clock.chrono, clock.lastSaveSeconds, outcome.newBest, mLastParSetId);
    }

    RestoreBestConfiguration();
    if (!silent) {
        PrintCostReport();
        WriteElapsedTime(clock.chrono.ElapsedSeconds());
    }
}

void MonteCarloObj::UpdateAnnealingSchedules(long trial, long budget, float acceptanceRate)
{
    // Temperature and amplitude have separate schedules and may mix, for example Smart with
    // Exponential. Smart works from the present value and the acceptance rate; the others from the
    // trial number alone, within the same limits.
    const int temperatureSchedule = mTemperatureScheduleOption.GetChoice();
    if (temperatureSchedule == ANNEALING_SMART) {
        mTemperature = SmartAnnealingTemperature(mTemperature, acceptanceRate, mTemperatureMin, mTemperatureMax);
    } else {
        mTemperature = AnnealingScheduleValue(temperatureSchedule, mTemperatureMin, mTemperatureMax, trial, budget);
    }
    const int amplitudeSchedule = mAmplitudeScheduleOption.GetChoice();
    if (amplitudeSchedule == ANNEALING_SMART) {
        mAmplitude = SmartAmplitude(mAmplitude, acceptanceRate, mAmplitudeMin, mAmplitudeMax);
    } else {
        mAmplitude = AnnealingScheduleValue(amplitudeSchedule, mAmplitudeMin, mAmplitudeMax, trial, budget);
    }
}

MonteCarloObj::TrialOutcome MonteCarloObj::RunAnnealingTrial(long trial, bool silent)
{
    TrialOutcome outcome;
    ApplyTrialMove(gRootRefParType);
    const float cost = GetOverallCost();
    // With a current cost of 10 and a best of 8, a trial of 9 is accepted but is no new best, 7 is
    // both, and 12 is left to the Metropolis test. An uphill move can never be a new best, as the
    // best cost is never above the current one.
    if (cost < mCurrentCost) {
        outcome.accepted = true;
        mCurrentCost = cost;
        // Saved at each acceptance, so a later rejection falls back to the most recently accepted
        // configuration, not to the start.
        mParList.SaveParamSet(mLastParSetId);
        if (mCurrentCost < mBestCost) {
            outcome.newBest = true;
            RecordNewBest(mCurrentCost, trial, kNoWorld, silent);
        }
    } else if (MetropolisAccepts(cost, mCurrentCost, mTemperature)) {
        outcome.accepted = true;
        mCurrentCost = cost;
        mParList.SaveParamSet(mLastParSetId);
    }
    if (!outcome.accepted) mParList.RestoreParamSet(mLastParSetId);
    return outcome;
}

void MonteCarloObj::WriteAnnealingProgress(long trial, long accepted) const
{
    std::ostringstream line;
    line << "Trial :" << trial << " Temp=" << mTemperature << " Mutation Ampl.: " << mAmplitude
         << " Best Cost=" << mBestCost << " Current Cost=" << mCurrentCost << " Accepting "
         << static_cast<int>(accepted * 100 / kReportInterval) << "% moves";
    WriteLine(line);
}

void MonteCarloObj::RunParallelTempering(TrialCounter& nbTrials, long /*budget*/, bool silent, float finalCost)
{
    if (!silent) WriteLine("Starting Parallel Tempering Optimization");

    TemperingWorlds worlds;
    SetUpWorldLadders(worlds);
    WriteWorldLadders(worlds);
    // All worlds start from the same configuration and cost; they part only through their
    // different temperatures, amplitudes and random moves.
    CreateWorldParamSets(worlds, StartRunCosts());
    ListParametersWithGeneGroups(silent);

    bool reportDue = false;
    RunClock clock;
    clock.chrono.Start();

    // The counter is tested between sweeps only, so a run does whole sweeps: 1000 requested trials
    // take four of them, 1200 trials. A stop request also waits for the end of the sweep.
    while (nbTrials.load() > 0) {
        for (int world = 0; world < kWorldCount; ++world) {
            if (RunWorldTrials(worlds, world, nbTrials, clock, silent)) reportDue = true;
        }
        // Exchanges come before the report, so the costs reported are those of the configurations
        // each world goes on with.
        ExchangeNeighbourWorlds(worlds);
        if (reportDue) {
            reportDue = false;
            ReportAndAdaptWorlds(worlds, clock, silent);
        }
        if (RunShouldStop(finalCost)) {
            ReportRunStopped(silent, true);
            break;
        }
    }

    if (!silent) PrintCostReport();
    RestoreBestConfiguration();
    if (!silent) {
        PrintCostFunctionLines();
        std::ostringstream line;
        line << "Overall cost:" << mCurrentCost << "(" << mBestCost << ")";
        WriteLine(line);
        WriteElapsedTime(clock.chrono.ElapsedSeconds());
    }
}

void MonteCarloObj::SetUpWorldLadders(TemperingWorlds& worlds) const
{
    // The ladders depend on the world number and not on the trial, which is why tempering ignores
    // the budget. After this only a Smart schedule changes them.
    const int temperatureSchedule = mTemperatureScheduleOption.GetChoice();
    const int amplitudeSchedule = mAmplitudeScheduleOption.GetChoice();
    for (int i = 0; i < kWorldCount; ++i) {
        worlds.temperature(i) = TemperatureLadderValue(temperatureSchedule, mTemperatureMin, mTemperatureMax, i);
        worlds.amplitude(i) = AmplitudeLadderValue(amplitudeSchedule, mAmplitudeMin, mAmplitudeMax, i);
    }
}

void MonteCarloObj::WriteWorldLadders(const TemperingWorlds& worlds)
{
    // The ladders are shown even in a quiet run.
    std::ostringstream ladders;
    for (int i = 0; i < kWorldCount; ++i) ladders << worlds.temperature(i) << '\n';
    ladders << '\n';
    for (int i = 0; i < kWorldCount; ++i) ladders << worlds.amplitude(i) << '\n';
    ladders << '\n';
    ConsoleLine::WriteText(ladders.str());
}

void MonteCarloObj::CreateWorldParamSets(TemperingWorlds& worlds, float startCost)
{
    worlds.cost = startCost;
    // Like the best and last sets, these must hold the present parameters from creation:
    // RunWorldTrials restores a world's set before saving anything into it.
    for (int i = 0; i < kWorldCount; ++i) worlds.set(i) = mParList.CreateParamSet("");
    CreateBestAndLastParamSets();
    // Scratch space for swapping the sets of two worlds.
    worlds.exchangeSet = mParList.CreateParamSet("Tmp Par Set");
    worlds.accepted = 0;
}

void MonteCarloObj::ListParametersWithGeneGroups(bool silent)
{
    QuorVector<unsigned int> groups(mParList.GetParCount());
    groups = 0u;
    unsigned int firstGroup = 1;
    for (long i = 0; i < mRecursiveObjects.GetCount(); ++i)
        mRecursiveObjects.GetByIndex(i).FillGeneGroups(mParList, groups, firstGroup);
    std::ostringstream listing;
    if (!silent) ContinueParameterListingFormat(listing, mParList);
    // The parameter descriptions are written in a quiet run too; only the group prefix and the
    // inherited number format depend on silent.
    for (long i = 0; i < mParList.GetParCount(); ++i) {
        if (!silent) listing << "Gene Group:" << groups(i) << " :";
        mParList.GetPar(i).Print(listing);
    }
    ConsoleLine::WriteText(listing.str());
}

bool MonteCarloObj::RunWorldTrials(TemperingWorlds& worlds, int world, TrialCounter& nbTrials, RunClock& clock,
                                   bool silent)
{
    bool reportDue = false;
    // The worlds share one live parameter list, so each turn begins by loading the world's own
    // configuration, amplitude and temperature. The two members also serve the move, the
    // Metropolis test and the new-best line.
    mParList.RestoreParamSet(worlds.set(world));
    mAmplitude = worlds.amplitude(world);
    mTemperature = worlds.temperature(world);
    for (int t = 0; t < kTrialsPerWorld; ++t) {
        const long n = mTrialCount;
        // Saved before each move, unlike in annealing: here the last set is the configuration
        // before the trial, while the world's set holds its latest accepted one.
        mParList.SaveParamSet(mLastParSetId);
        ApplyTrialMove(gRootRefParType);
        const float cost = GetOverallCost();
        TrialOutcome outcome;
        if (cost < worlds.cost(world)) {
            outcome.accepted = true;
            worlds.cost(world) = cost;
            mParList.SaveParamSet(worlds.set(world));
            if (cost < mBestCost) {
                outcome.newBest = true;
                RecordNewBest(cost, n, world, silent);
            }
        } else if (MetropolisAccepts(cost, worlds.cost(world), mTemperature)) {
            outcome.accepted = true;
            worlds.cost(world) = cost;
            mParList.SaveParamSet(worlds.set(world));
        }
        if (outcome.accepted) ++worlds.accepted(world);
        // Checked before a rejected move is undone. The set to return to follows the outcome:
        // after an acceptance the last set is one move out of date, so the world's set is used
        // instead.
        AutosaveCheck(clock.chrono, clock.lastSaveSeconds, outcome.newBest,
                      outcome.accepted ? worlds.set(world) : mLastParSetId);
        if (!outcome.accepted) mParList.RestoreParamSet(mLastParSetId);
        mTrialCount = n + 1;
        nbTrials.fetch_sub(1);
        // Counting starts at 0 and a sweep has 300 trials, so multiples of 3000 fall on the last
        // trial of a sweep, and the report finds all worlds with equal numbers of trials.
        if (mTrialCount % kReportInterval == 0) reportDue = true;
    }
    return reportDue;
}

void MonteCarloObj::ExchangeNeighbourWorlds(TemperingWorlds& worlds)
{
    // Going upwards, a configuration can be passed from world 0 through several colder worlds in
    // one pass, whereas one moving the other way gains a single step. The test uses the
    // temperature of the colder world of the pair.
    for (int world = 1; world < kWorldCount; ++world) {
        if (ExchangeAcceptsDraw(worlds.cost(world) - worlds.cost(world - 1), worlds.temperature(world),
                                KestrixRand())) {
            // The colder world's set is parked in the scratch set first, since the next copy
            // overwrites it. Configurations and costs must change places together; temperatures,
            // amplitudes and acceptance counts stay with the world.
            mParList.CopyParamSet(worlds.set(world), worlds.exchangeSet);
            mParList.CopyParamSet(worlds.set(world - 1), worlds.set(world));
            mParList.CopyParamSet(worlds.exchangeSet, worlds.set(world - 1));
            const float cost = worlds.cost(world);
            worlds.cost(world) = worlds.cost(world - 1);
            worlds.cost(world - 1) = cost;
        }
    }
}

void MonteCarloObj::ReportAndAdaptWorlds(TemperingWorlds& worlds, RunClock& clock, bool silent)
{
    // Each world ran 100 of the 3000 trials, so its count is scaled by the 30 worlds to be read
    // against the whole interval: 40 accepted become 1200, and 1200 / 3000 gives the rate 0.4.
    // This must precede the progress text, which divides by the same interval.
    for (int world = 0; world < kWorldCount; ++world) worlds.accepted(world) *= 30;
    if (!silent) WriteWorldsProgress(worlds, clock);
    for (int world = 0; world < kWorldCount; ++world) {
        const float rate = static_cast<float>(worlds.accepted(world)) / kReportInterval;
        if (mAmplitudeScheduleOption.GetChoice() == ANNEALING_SMART)
            worlds.amplitude(world) = SmartAmplitude(worlds.amplitude(world), rate, mAmplitudeMin, mAmplitudeMax);
        if (mTemperatureScheduleOption.GetChoice() == ANNEALING_SMART)
            worlds.temperature(world) =
                SmartLadderTemperature(worlds.temperature(world), rate, mTemperatureMin, mTemperatureMax);
    }
    // Cleared only after both the report and the adaptation have read the counts.
    worlds.accepted = 0;
    NotifyTrialCount();
}

void MonteCarloObj::WriteWorldsProgress(const TemperingWorlds& worlds, RunClock& clock) const
{
    // One piece: the report of the worlds stays together.
    std::ostringstream report;
    report << "Trial :" << mTrialCount << " Best Cost=" << mBestCost << " ";
    WriteElapsedTimeLine(report, clock.chrono.ElapsedSeconds());
    for (int world = 0; world < kWorldCount; ++world) {
        report << "   World :" << world << " Temp.: " << worlds.temperature(world)
               << " Mutation Ampl.: " << worlds.amplitude(world) << " Current Cost=" << worlds.cost(world)
               << " Accepting " << static_cast<int>(worlds.accepted(world) * 100 / kReportInterval) << "% moves \n";
    }
    ConsoleLine::WriteText(report.str());
}

void MonteCarloObj::AutosaveCheck(Chronometer& chrono, float& lastSaveSeconds, bool newBest, long currentSetId)
{
    const int choice = mSaveBestConfigOption.GetChoice();
    if (choice == AUTOSAVE_NO) return;
    // Needs no clock: the time is read only for the choices that save at intervals.
    if (choice == AUTOSAVE_EVERY_NEW_BEST) {
        if (!newBest) return;
    } else if (!IsAutosaveDue(choice, chrono.ElapsedSeconds(), lastSaveSeconds, newBest)) {
        return;
    }
    // Taken before the save, so the time spent writing counts towards the next interval.
    const float elapsed = chrono.ElapsedSeconds();
    const std::time_t now = std::time(nullptr);
    // With a new best the configuration to save is already in place; otherwise it is brought in
    // here and the working one returns from currentSetId below. The cost in the file name is
    // computed with the best parameters.
    if (!newBest) mParList.RestoreParamSet(mBestParSetId);
    std::string fileName;
    bool failed = true;
    std::string failure;
    try {
        fileName = AutosaveFileName(mName, now, GetOverallCost());
        GetSaveAllObjectsXMLHook()(fileName);
        // Reached only when both the naming and the saving succeeded. A failure is reported to the
        // user and not passed on, so a full disk, for instance, does not end a long run.
        failed = false;
    } catch (...) {
        failure = DescribeCurrentException();
    }
    if (failed) {
        gUserMessageHook("MonteCarloObj::Optimize(): could not save the best configuration" +
                         (fileName.empty() ? std::string() : " to " + fileName) + ": " + failure);
    }
    if (!newBest) mParList.RestoreParamSet(currentSetId);
    // Updated after a failed save too, so that the next attempt waits for its interval instead of
    // following at the next trial. The time is cut to whole seconds: 3605.0 stays 3605, and 42.7
    // becomes 42.
    lastSaveSeconds = std::floor(elapsed);
}

} // namespace Kestrix
