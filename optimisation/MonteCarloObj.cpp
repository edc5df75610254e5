#include "optimisation/MonteCarloObj.h"

#include <cmath>
#include <ctime>
#include <exception>
#include <iostream>
#include <sstream>

#include "framework/KestrixException.h"
#include "framework/Random.h"
#include "framework/RefParType.h"
#include "framework/RefinablePar.h"
#include "optimisation/Chronometer.h"

namespace Kestrix {

namespace {

constexpr int kWorldCount = 30;
constexpr int kTrialsPerWorld = 10;
constexpr long kScheduleUpdateInterval = 300;
constexpr long kReportInterval = 3000;

// Progress texts print their numbers in the default format (6 significant
// digits), whatever an earlier listing left on standard output.
void WriteLine(const std::ostringstream& line)
{
    std::cout << line.str() << std::endl;
}

void WriteLine(const char* text)
{
    std::cout << text << std::endl;
}

} // namespace

MonteCarloObj::MonteCarloObj(const std::string& name) : OptimizationObj(name)
{
    InitDefaults(1.0f, 0.000001f, 8.0f);
    gOptimizationObjRegistry.Add(*this);
    SeedRandomFromTime();
}

MonteCarloObj::MonteCarloObj(bool internal) : OptimizationObj("")
{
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
    InitOptions();
    mAlgorithmOption.SetChoice(ALGORITHM_PARALLEL_TEMPERING);
    mTemperatureScheduleOption.SetChoice(ANNEALING_SMART);
    mAmplitudeScheduleOption.SetChoice(ANNEALING_EXPONENTIAL);
}

MonteCarloObj::~MonteCarloObj()
{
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
    const OptimizationWindowHooks& hooks = GetOptimizationWindowHooks();
    if (!hooks.createMonteCarloWindow) {
        throw KestrixException("MonteCarloObj::WXCreate(): no window library to show the optimiser " + mName);
    }
    mWindow = hooks.createMonteCarloWindow(parent, this);
    return mWindow;
}

void MonteCarloObj::WXDestroy()
{
    WXOptimizationObj* window = mWindow;
    mWindow = nullptr;
    const OptimizationWindowHooks& hooks = GetOptimizationWindowHooks();
    if (window != nullptr && hooks.destroyWindow) hooks.destroyWindow(window);
}

void MonteCarloObj::ApplyTrialMove(const RefParType* type)
{
    const long count = mRefinedObjects.GetCount();
    for (long i = 0; i < count; ++i) mRefinedObjects.GetByIndex(i).ResetRandomMoveFlag();
    for (long i = 0; i < count; ++i) mRefinedObjects.GetByIndex(i).ApplyRandomMove(mAmplitude, type);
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
    if (cost < referenceCost) return true;
    return MetropolisAcceptsDraw(cost - referenceCost, temperature, KestrixRand());
}

void MonteCarloObj::NotifyTrialCount()
{
    if (mWindow == nullptr) return;
    const OptimizationWindowHooks& hooks = GetOptimizationWindowHooks();
    if (hooks.updateTrialCount) hooks.updateTrialCount(mWindow);
}

void MonteCarloObj::Optimize(TrialCounter& nbTrials, bool silent, float finalCost)
{
    const long budget = nbTrials.load();
    mRunHasBestSet = false;
    try {
        for (long i = 0; i < mRefinedObjects.GetCount(); ++i) mRefinedObjects.GetByIndex(i).StartOptimization(true, false);
        PrepareParameterList();
        if (!silent) mParList.Print();
        mTrialCount = 0;
        mParList.ClearParamSets();
        // A stop requested as the previous run ended must not stop this one.
        mStopRequested.store(false);
        mIsOptimizing.store(true);
        MarkNewBestConfiguration();
        switch (mAlgorithmOption.GetChoice()) {
        case ALGORITHM_SIMULATED_ANNEALING:
            RunSimulatedAnnealing(nbTrials, budget, silent, finalCost);
            break;
        case ALGORITHM_PARALLEL_TEMPERING:
            RunParallelTempering(nbTrials, budget, silent, finalCost);
            break;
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

void MonteCarloObj::RunSimulatedAnnealing(TrialCounter& nbTrials, long budget, bool silent, float finalCost)
{
    if (!silent) {
        WriteLine("Starting Simulated Annealing Optimization");
        PrintCostReport();
    }
    mParList.ClearParamSets();
    const float startCost = GetOverallCost();
    mCurrentCost = mBestCost = startCost;
    mBestParSetId = mParList.CreateParamSet("MonteCarloObj:Best parameters");
    mRunHasBestSet = true;
    mLastParSetId = mParList.CreateParamSet("MonteCarloObj:Last parameters");
    long acceptedForReport = 0;
    long acceptedForSchedule = 0;
    mTemperature = ScheduleMidpoint(mTemperatureMin, mTemperatureMax);
    mAmplitude = ScheduleMidpoint(mAmplitudeMin, mAmplitudeMax);
    Chronometer chrono;
    chrono.Start();
    float lastSaveSeconds = 0;
    mTrialCount = 1;

    while (mTrialCount <= budget) {
        const long n = mTrialCount;
        if (n % kScheduleUpdateInterval == 1) {
            const float rate = static_cast<float>(acceptedForSchedule) / kScheduleUpdateInterval;
            const int temperatureSchedule = mTemperatureScheduleOption.GetChoice();
            if (temperatureSchedule == ANNEALING_SMART) {
                mTemperature = SmartAnnealingTemperature(mTemperature, rate, mTemperatureMin, mTemperatureMax);
            } else {
                mTemperature = AnnealingScheduleValue(temperatureSchedule, mTemperatureMin, mTemperatureMax, n, budget);
            }
            const int amplitudeSchedule = mAmplitudeScheduleOption.GetChoice();
            if (amplitudeSchedule == ANNEALING_SMART) {
                mAmplitude = SmartAmplitude(mAmplitude, rate, mAmplitudeMin, mAmplitudeMax);
            } else {
                mAmplitude = AnnealingScheduleValue(amplitudeSchedule, mAmplitudeMin, mAmplitudeMax, n, budget);
            }
            acceptedForSchedule = 0;
        }
        ApplyTrialMove(gRootRefParType);
        const float cost = GetOverallCost();
        bool accepted = false;
        bool newBest = false;
        if (cost < mCurrentCost) {
            accepted = true;
            mCurrentCost = cost;
            mParList.SaveParamSet(mLastParSetId);
            if (mCurrentCost < mBestCost) {
                newBest = true;
                mBestCost = mCurrentCost;
                MarkNewBestConfiguration();
                mParList.SaveParamSet(mBestParSetId);
                if (!silent) {
                    std::ostringstream line;
                    line << "Trial :" << n << " Temp=" << mTemperature << " Mutation Ampl.: " << mAmplitude
                         << " NEW Best Cost=" << mBestCost;
                    WriteLine(line);
                }
                RefreshDisplay();
            }
        } else if (MetropolisAccepts(cost, mCurrentCost, mTemperature)) {
            accepted = true;
            mCurrentCost = cost;
            mParList.SaveParamSet(mLastParSetId);
        }
        if (accepted) {
            ++acceptedForReport;
            ++acceptedForSchedule;
        } else {
            mParList.RestoreParamSet(mLastParSetId);
        }
        if (n % kReportInterval == 0) {
            if (!silent) {
                std::ostringstream line;
                line << "Trial :" << n << " Temp=" << mTemperature << " Mutation Ampl.: " << mAmplitude
                     << " Best Cost=" << mBestCost << " Current Cost=" << mCurrentCost << " Accepting "
                     << static_cast<int>(acceptedForReport * 100 / kReportInterval) << "% moves";
                WriteLine(line);
            }
            acceptedForReport = 0;
            NotifyTrialCount();
        }
        mTrialCount = n + 1;
        nbTrials.fetch_sub(1);
        if (mBestCost < finalCost || mStopRequested.load()) {
            if (!silent) {
                WriteLine("");
                WriteLine("");
                WriteLine("Refinement Stopped.");
            }
            break;
        }
        AutosaveCheck(chrono, lastSaveSeconds, newBest, mLastParSetId);
    }

    mParList.RestoreParamSet(mBestParSetId);
    mCurrentCost = GetOverallCost();
    if (!silent) {
        PrintCostReport();
        WriteElapsedTimeLine(std::cout, chrono.ElapsedSeconds());
    }
}

void MonteCarloObj::RunParallelTempering(TrialCounter& nbTrials, long budget, bool silent, float finalCost)
{
    if (!silent) WriteLine("Starting Parallel Tempering Optimization");

    QuorVector<float> worldTemperature(kWorldCount);
    QuorVector<float> worldAmplitude(kWorldCount);
    const int temperatureSchedule = mTemperatureScheduleOption.GetChoice();
    const int amplitudeSchedule = mAmplitudeScheduleOption.GetChoice();
    for (int i = 0; i < kWorldCount; ++i) {
        worldTemperature(i) = TemperatureLadderValue(temperatureSchedule, mTemperatureMin, mTemperatureMax, i);
        worldAmplitude(i) = AmplitudeLadderValue(amplitudeSchedule, mAmplitudeMin, mAmplitudeMax, i);
    }
    {
        // The ladders are shown even in a quiet run.
        std::ostringstream ladders;
        for (int i = 0; i < kWorldCount; ++i) ladders << worldTemperature(i) << '\n';
        ladders << '\n';
        for (int i = 0; i < kWorldCount; ++i) ladders << worldAmplitude(i) << '\n';
        ladders << '\n';
        std::cout << ladders.str() << std::flush;
    }

    const float startCost = GetOverallCost();
    mCurrentCost = mBestCost = startCost;
    QuorVector<float> worldCost(kWorldCount);
    worldCost = startCost;
    QuorVector<long> worldSet(kWorldCount);
    for (int i = 0; i < kWorldCount; ++i) worldSet(i) = mParList.CreateParamSet("");
    mBestParSetId = mParList.CreateParamSet("MonteCarloObj:Best parameters");
    mRunHasBestSet = true;
    mLastParSetId = mParList.CreateParamSet("MonteCarloObj:Last parameters");
    const long exchangeSet = mParList.CreateParamSet("Tmp Par Set");
    QuorVector<long> worldAccepted(kWorldCount);
    worldAccepted = 0;

    {
        QuorVector<unsigned int> groups(mParList.GetParCount());
        groups = 0u;
        unsigned int firstGroup = 1;
        for (long i = 0; i < mRecursiveObjects.GetCount(); ++i)
            mRecursiveObjects.GetByIndex(i).FillGeneGroups(mParList, groups, firstGroup);
        for (long i = 0; i < mParList.GetParCount(); ++i) {
            if (!silent) {
                std::ostringstream prefix;
                prefix << "Gene Group:" << groups(i) << " :";
                std::cout << prefix.str();
            }
            mParList.GetPar(i).Print();
        }
    }

    bool reportDue = false;
    Chronometer chrono;
    chrono.Start();
    float lastSaveSeconds = 0;

    while (mTrialCount < budget) {
        for (int world = 0; world < kWorldCount; ++world) {
            mParList.RestoreParamSet(worldSet(world));
            mAmplitude = worldAmplitude(world);
            mTemperature = worldTemperature(world);
            for (int t = 0; t < kTrialsPerWorld; ++t) {
                const long n = mTrialCount;
                mParList.SaveParamSet(mLastParSetId);
                ApplyTrialMove(gRootRefParType);
                const float cost = GetOverallCost();
                bool accepted = false;
                bool newBest = false;
                if (cost < worldCost(world)) {
                    accepted = true;
                    worldCost(world) = cost;
                    mParList.SaveParamSet(worldSet(world));
                    if (cost < mBestCost) {
                        newBest = true;
                        mBestCost = cost;
                        MarkNewBestConfiguration();
                        mParList.SaveParamSet(mBestParSetId);
                        if (!silent) {
                            std::ostringstream line;
                            line << "->Trial :" << n << " World=" << world << " Temp=" << mTemperature
                                 << " Mutation Ampl.: " << mAmplitude << " NEW Best Cost=" << mBestCost;
                            WriteLine(line);
                            PrintCostReport();
                        }
                        RefreshDisplay();
                    }
                } else if (MetropolisAccepts(cost, worldCost(world), mTemperature)) {
                    accepted = true;
                    worldCost(world) = cost;
                    mParList.SaveParamSet(worldSet(world));
                }
                if (accepted) ++worldAccepted(world);
                AutosaveCheck(chrono, lastSaveSeconds, newBest, accepted ? worldSet(world) : mLastParSetId);
                if (!accepted) mParList.RestoreParamSet(mLastParSetId);
                mTrialCount = n + 1;
                nbTrials.fetch_sub(1);
                if (mTrialCount % kReportInterval == 0) reportDue = true;
            }
        }

        for (int world = 1; world < kWorldCount; ++world) {
            if (ExchangeAcceptsDraw(worldCost(world) - worldCost(world - 1), worldTemperature(world), KestrixRand())) {
                mParList.CopyParamSet(worldSet(world), exchangeSet);
                mParList.CopyParamSet(worldSet(world - 1), worldSet(world));
                mParList.CopyParamSet(exchangeSet, worldSet(world - 1));
                const float cost = worldCost(world);
                worldCost(world) = worldCost(world - 1);
                worldCost(world - 1) = cost;
            }
        }

        if (reportDue) {
            reportDue = false;
            for (int world = 0; world < kWorldCount; ++world) worldAccepted(world) *= 30;
            if (!silent) {
                std::ostringstream line;
                line << "Trial :" << mTrialCount << " Best Cost=" << mBestCost << " ";
                std::cout << line.str();
                WriteElapsedTimeLine(std::cout, chrono.ElapsedSeconds());
                for (int world = 0; world < kWorldCount; ++world) {
                    std::ostringstream worldLine;
                    worldLine << "   World :" << world << " Temp.: " << worldTemperature(world)
                              << " Mutation Ampl.: " << worldAmplitude(world) << " Current Cost=" << worldCost(world)
                              << " Accepting " << static_cast<int>(worldAccepted(world) * 100 / kReportInterval)
                              << "% moves ";
                    WriteLine(worldLine);
                }
            }
            for (int world = 0; world < kWorldCount; ++world) {
                const float rate = static_cast<float>(worldAccepted(world)) / kReportInterval;
                if (mAmplitudeScheduleOption.GetChoice() == ANNEALING_SMART)
                    worldAmplitude(world) = SmartAmplitude(worldAmplitude(world), rate, mAmplitudeMin, mAmplitudeMax);
                if (mTemperatureScheduleOption.GetChoice() == ANNEALING_SMART)
                    worldTemperature(world) =
                        SmartLadderTemperature(worldTemperature(world), rate, mTemperatureMin, mTemperatureMax);
            }
            worldAccepted = 0;
            NotifyTrialCount();
        }

        if (mBestCost < finalCost || mStopRequested.load()) {
            if (!silent) {
                WriteLine("");
                WriteLine("");
                std::ostringstream line;
                line << "Refinement Stopped:" << mBestCost;
                WriteLine(line);
            }
            break;
        }
    }

    if (!silent) PrintCostReport();
    mParList.RestoreParamSet(mBestParSetId);
    mCurrentCost = GetOverallCost();
    if (!silent) {
        PrintCostFunctionLines();
        std::ostringstream line;
        line << "Overall cost:" << mCurrentCost << "(" << mBestCost << ")";
        WriteLine(line);
        WriteElapsedTimeLine(std::cout, chrono.ElapsedSeconds());
    }
}

void MonteCarloObj::AutosaveCheck(Chronometer& chrono, float& lastSaveSeconds, bool newBest, long currentSetId)
{
    const int choice = mSaveBestConfigOption.GetChoice();
    if (choice == AUTOSAVE_NO) return;
    if (choice == AUTOSAVE_EVERY_NEW_BEST) {
        if (!newBest) return;
    } else if (!IsAutosaveDue(choice, chrono.ElapsedSeconds(), lastSaveSeconds, newBest)) {
        return;
    }
    const float elapsed = chrono.ElapsedSeconds();
    const std::time_t now = std::time(nullptr);
    if (!newBest) mParList.RestoreParamSet(mBestParSetId);
    std::string fileName;
    bool failed = true;
    std::string failure;
    try {
        fileName = AutosaveFileName(mName, now, GetOverallCost());
        GetSaveAllObjectsXMLHook()(fileName);
        failed = false;
    } catch (...) {
        failure = DescribeCurrentException();
    }
    if (failed) {
        gUserMessageHook("MonteCarloObj::Optimize(): could not save the best configuration" +
                         (fileName.empty() ? std::string() : " to " + fileName) + ": " + failure);
    }
    if (!newBest) mParList.RestoreParamSet(currentSetId);
    lastSaveSeconds = std::floor(elapsed);
}

} // namespace Kestrix
