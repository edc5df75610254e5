#ifndef KESTRIX_OPTIMISATION_MONTECARLOOBJ_H
#define KESTRIX_OPTIMISATION_MONTECARLOOBJ_H

#include <string>

#include "framework/QuorVector.h"
#include "framework/RefObjOpt.h"
#include "optimisation/AnnealingSchedule.h"
#include "optimisation/Autosave.h"
#include "optimisation/OptimizationObj.h"

namespace Kestrix {

class Chronometer;
class DisplayRunScope;
class RefParType;

// Choices of the option "Algorithm".
enum OptimizationAlgorithm : int { ALGORITHM_SIMULATED_ANNEALING = 0, ALGORITHM_PARALLEL_TEMPERING = 1 };

// The Monte-Carlo optimiser: random moves of the free parameters, each
// accepted or refused by the Metropolis rule, either by simulated annealing
// (one configuration under temperature and amplitude schedules) or by
// parallel tempering (30 worlds on fixed ladders that exchange places).
//
// A registered optimiser is listed in gOptimizationObjRegistry and may have a
// window; an internal one (the Z-matrix conformation minimiser's) never has.
// Bodies in optimisation/MonteCarloObj.cpp and persistence/MonteCarloObjXML.cpp.
class MonteCarloObj : public OptimizationObj {
public:
    // Registered. Temperatures 1 .. 1e-6, amplitudes 8 .. 0.125.
    explicit MonteCarloObj(const std::string& name);
    // A literal name must not pick the bool constructor.
    explicit MonteCarloObj(const char* name) : MonteCarloObj(std::string(name)) {}
    // Registered unless internal. Temperatures 0.03 .. 0.003, amplitudes 16 .. 0.125.
    explicit MonteCarloObj(bool internal);
    ~MonteCarloObj() override;

    void Optimize(TrialCounter& nbTrials, bool silent = false, float finalCost = 0) override;
    const std::string& GetClassName() const override;
    void InitOptions() override;
    void WriteXML(std::ostream& os, int depth) const override;
    void ReadXML(std::istream& is, const XMLQuorTag& tag) override;
    WXOptimizationObj* WXCreate(WXQuorObj* parent) override;
    WXOptimizationObj* WXGetWindow() const override { return mWindow; }
    void WXDestroy() override;
    void WXDetach() override { mWindow = nullptr; }
    // Resets the random-move flags of the refined objects, then moves each
    // at the current amplitude.
    virtual void ApplyTrialMove(const RefParType* type);

    // Simulated annealing with the given schedules (AnnealingSchedule) and limits.
    void SetupSimulatedAnnealing(int temperatureSchedule, float temperatureMax, float temperatureMin,
                                 int amplitudeSchedule, float amplitudeMax, float amplitudeMin);

    RefObjOpt& GetAlgorithmOption() { return mAlgorithmOption; }
    RefObjOpt& GetTemperatureScheduleOption() { return mTemperatureScheduleOption; }
    RefObjOpt& GetAmplitudeScheduleOption() { return mAmplitudeScheduleOption; }
    const RefObjOpt& GetAlgorithmOption() const { return mAlgorithmOption; }
    const RefObjOpt& GetTemperatureScheduleOption() const { return mTemperatureScheduleOption; }
    const RefObjOpt& GetAmplitudeScheduleOption() const { return mAmplitudeScheduleOption; }

    // Limits are not validated: stored files may hold any values, and the
    // run copes with those that make no sense.
    float GetTemperatureMax() const { return mTemperatureMax; }
    float GetTemperatureMin() const { return mTemperatureMin; }
    float GetAmplitudeMax() const { return mAmplitudeMax; }
    float GetAmplitudeMin() const { return mAmplitudeMin; }
    void SetTemperatureMax(float t) { mTemperatureMax = t; }
    void SetTemperatureMin(float t) { mTemperatureMin = t; }
    void SetAmplitudeMax(float a) { mAmplitudeMax = a; }
    void SetAmplitudeMin(float a) { mAmplitudeMin = a; }

    float GetCurrentCost() const { return mCurrentCost; }
    float GetTemperature() const { return mTemperature; }
    float GetAmplitude() const { return mAmplitude; }

private:
    void InitDefaults(float temperatureMax, float temperatureMin, float amplitudeMax);
    struct RunClock;
    struct TemperingWorlds;
    struct TrialOutcome {
        bool accepted = false;
        bool newBest = false;
    };

    void RunSimulatedAnnealing(TrialCounter& nbTrials, long budget, bool silent, float finalCost);
    void RunParallelTempering(TrialCounter& nbTrials, long budget, bool silent, float finalCost);

    // Steps shared by both algorithms.
    // Evaluates the starting configuration as current and best cost.
    float StartRunCosts();
    void CreateBestAndLastParamSets();
    // Stores the configuration in place as the new best, announces it (world
    // kNoWorld: simulated annealing) and refreshes the windows.
    void RecordNewBest(float cost, long trial, int world, bool silent);
    bool RunShouldStop(float finalCost) const;
    void ReportRunStopped(bool silent, bool withBestCost) const;
    void RestoreBestConfiguration();

    // Steps of simulated annealing.
    void UpdateAnnealingSchedules(long trial, long budget, float acceptanceRate);
    TrialOutcome RunAnnealingTrial(long trial, bool silent);
    void WriteAnnealingProgress(long trial, long accepted) const;

    // Steps of parallel tempering.
    void SetUpWorldLadders(TemperingWorlds& worlds) const;
    static void WriteWorldLadders(const TemperingWorlds& worlds);
    void CreateWorldParamSets(TemperingWorlds& worlds, float startCost);
    void ListParametersWithGeneGroups(bool silent);
    // One world's trials of a sweep; true when the trial count passed a report point.
    bool RunWorldTrials(TemperingWorlds& worlds, int world, TrialCounter& nbTrials, RunClock& clock, bool silent);
    void ExchangeNeighbourWorlds(TemperingWorlds& worlds);
    void ReportAndAdaptWorlds(TemperingWorlds& worlds, RunClock& clock, bool silent);
    void WriteWorldsProgress(const TemperingWorlds& worlds, RunClock& clock) const;
    // Cleans up after a failure inside a run, before it propagates.
    void AbandonRun() noexcept;
    // Draws only when the cost rose.
    bool MetropolisAccepts(float cost, float referenceCost, float temperature) const;
    // Saves the working set with the best configuration when the option asks
    // for it; currentSetId holds the configuration in place before the check.
    void AutosaveCheck(Chronometer& chrono, float& lastSaveSeconds, bool newBest, long currentSetId);
    // The panel shows the trials left; an owed refresh of the windows is made.
    void NotifyTrialCount();
    // Lets the windows show the best configuration when a refresh is noted
    // and due (at most every 100 ms); bestInPlace: it is the one in place.
    void HandOffToWindows(bool bestInPlace);

    // The refined objects as each trial walks them, without the lock.
    RegistrySnapshot<RefinableObj> mRefinedSnapshot;
    RefObjOpt mAlgorithmOption;
    float mCurrentCost = -1;
    long mLastParSetId = -1;
    float mTemperature = 0;
    float mTemperatureMax = 1;
    float mTemperatureMin = 1e-6f;
    RefObjOpt mTemperatureScheduleOption;
    float mAmplitude = 0;
    float mAmplitudeMax = 8;
    float mAmplitudeMin = 0.125f;
    RefObjOpt mAmplitudeScheduleOption;
    WXOptimizationObj* mWindow = nullptr;
    // The hand-off of the run under way (null between runs).
    DisplayRunScope* mDisplay = nullptr;
    // The current run has saved its best set (which a failure then restores).
    bool mRunHasBestSet = false;
};

} // namespace Kestrix

#endif
