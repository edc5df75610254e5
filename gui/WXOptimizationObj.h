#ifndef KESTRIX_GUI_WXOPTIMIZATIONOBJ_H
#define KESTRIX_GUI_WXOPTIMIZATIONOBJ_H

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <wx/event.h>

#include "gui/WXGlobalOptimRunThread.h"
#include "gui/WXQuorMenuBar.h"
#include "gui/WXQuorObj.h"
#include "optimisation/OptimizationWindowHooks.h"

class wxUpdateUIEvent;

namespace Kestrix {

class MonteCarloObj;
class OptimizationObj;
class RefinableObj;
class RefObjOpt;
class WXCostFunction;
class WXFieldName;
class WXFieldOption;
template <class T> class WXFieldParLinked;

// Menus and commands of the optimisation panels.
enum : int {
    ID_GLOBALOPT_MENU_OBJECTS = 115,
    ID_GLOBALOPT_MENU_OBJECTS_ADDOBJ = 116,
    ID_GLOBALOPT_MENU_OBJECTS_ADDCOSTFUNC = 118,
    ID_GLOBALOPT_MENU_OPT = 120,
    ID_GLOBALOPT_MENU_OPT_RUN = 121,
    ID_GLOBALOPT_MENU_OPT_STOP = 122,
};

// The panel of an optimiser: its name, the objects it refines, its cost
// functions with their weights, and the commands that add to those and start
// and stop a run. The optimiser forgets the panel when the panel goes.
class WXOptimizationObj : public WXQuorObj {
public:
    WXOptimizationObj(wxWindow* parent, OptimizationObj* optimization);
    ~WXOptimizationObj() override;

    // Every row copies its values, then the controls show them (main thread;
    // from another thread one update event (id 26) is queued for all that).
    void PullFromObject() override;
    // The title shows the optimiser's name, then every row (main thread).
    void PushToControls() override;
    // Id 2 (the title) renames the optimiser.
    bool OnNameFieldEdited(int fieldId) override;

    virtual void OnMenuAddObjectToOptimize(wxCommandEvent& event);
    // A read-only row "Optimized object:" for obj, unless it has one already.
    virtual void AddRefinedObject(RefinableObj& obj);
    virtual void OnMenuAddCostFunction(wxCommandEvent& event);
    // A row for cost function id of obj, bound to the weight of the
    // optimiser's cost-function slot filled last.
    virtual void AddCostFunction(RefinableObj& obj, int id);
    virtual void OnMenuRunOptimization(wxCommandEvent& event) = 0;
    virtual void OnMenuStopOptimization(wxCommandEvent& event);
    virtual OptimizationObj& GetOptimizationObj() = 0;
    virtual const OptimizationObj& GetOptimizationObj() const = 0;
    virtual void OnQueuedUpdate();
    // Main thread, once the run's thread has let go of the objects: unlocks
    // the windows the run locked, refreshes the windows of every object of
    // the run and of the panel, and the panel is idle again.
    virtual void EndRun();

    // From the moment the run command starts a run until the run has ended.
    bool IsRunInProgress() const;
    // While a run is under way its worker reads the optimiser's limits,
    // weights and options: an edit of one (what, a field's label) is refused
    // with KestrixRefusal naming method, the field and the optimiser.
    void RefuseEditWhileRunning(const std::string& method, const std::string& what) const;
    // The text of that refusal, or empty when the edit may go ahead.
    std::string EditRefusalWhileRunning(const std::string& method, const std::string& what) const;
    WXQuorMenuBar* GetMenuBar() const { return menuBar; }
    const std::vector<WXFieldName*>& GetRefinedObjectRows() const { return refinedObjectRows; }
    const std::vector<WXCostFunction*>& GetCostFunctionRows() const { return costFunctionRows; }

protected:
    // Shows "The optimization is already running !" and returns true while a
    // run is under way (the lists that the run reads must not change). A run
    // whose thread has ended is ended here first, if its report is still queued.
    bool RefuseWhileRunning();
    // Locks the windows of every object of the run (main thread, before the
    // thread is created).
    void LockWindowsOfRun();
    // Shows which running optimiser already moves or reads one of the
    // objects that a run of this one would, and returns true; false when
    // none does. Two runs over one object corrupt it.
    bool RefuseWhileObjectsInAnotherRun();
    void AppendRow(WXQuorObjBasic* row);

    WXQuorMenuBar* menuBar;
    std::shared_ptr<OptimizationRunState> runState;

private:
    void OnUpdateEvent(wxUpdateUIEvent& event);

    // Reached without a virtual call, also while the panel is being built or torn down.
    OptimizationObj* optimization;
    std::atomic<bool> updateQueued{false};
    // Copies taken for a run wait for the controls.
    std::atomic<bool> pushQueued{false};
    std::vector<WXFieldName*> refinedObjectRows;
    std::vector<const RefinableObj*> refinedObjects;
    std::vector<WXCostFunction*> costFunctionRows;

    wxDECLARE_EVENT_TABLE();
};

// The panel of a Monte-Carlo optimiser: the above, its options, temperature
// and amplitude ranges, and its own trial counter, which a run counts down.
class WXMonteCarloObj : public WXOptimizationObj {
public:
    WXMonteCarloObj(wxWindow* parent, MonteCarloObj* optimization);

    void OnMenuRunOptimization(wxCommandEvent& event) override;
    OptimizationObj& GetOptimizationObj() override;
    const OptimizationObj& GetOptimizationObj() const override;
    // The trial-count row shows the counter (main thread; the run asks for
    // it every 3000 trials). A row that has the keyboard focus keeps what
    // the user types.
    void UpdateTrialCount();
    // A negative counter asks the next Run for a goal cost: what a run leaves
    // (whole sweeps of parallel tempering overshoot) is 0 instead.
    void EndRun() override;

    // The panel's trial counter (100000000 at first).
    TrialCounter& GetTrialCounter() { return runState->trials; }
    WXFieldParLinked<long>* GetTrialCountField() const { return trialCountField; }
    WXFieldParLinked<float>* GetTemperatureMaxField() const { return temperatureMaxField; }
    WXFieldParLinked<float>* GetTemperatureMinField() const { return temperatureMinField; }
    WXFieldParLinked<float>* GetAmplitudeMaxField() const { return amplitudeMaxField; }
    WXFieldParLinked<float>* GetAmplitudeMinField() const { return amplitudeMinField; }

private:
    // The option's row, refusing a new choice while a run reads the option.
    WXFieldOption* GuardedOptionRow(RefObjOpt& option);

    MonteCarloObj* monteCarlo;
    WXFieldParLinked<float>* temperatureMaxField;
    WXFieldParLinked<float>* temperatureMinField;
    WXFieldParLinked<float>* amplitudeMaxField;
    WXFieldParLinked<float>* amplitudeMinField;
    WXFieldParLinked<long>* trialCountField;
};

// Lets every optimiser build its panel and lets the optimisers' registry
// show itself; called once at the GUI's start-up. Returns the hooks it replaced.
OptimizationWindowHooks InstallOptimizationWindowHooks();

} // namespace Kestrix

#endif
