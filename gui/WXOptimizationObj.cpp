/*
 * Shows an optimiser in a panel and starts, stops and closes off its runs. Commands that change
 * the optimiser or start it first apply pending typed input, then refuse if a run is under way,
 * then act inside GuardCommand. Run marks the shared OptimizationRunState as running, locks the
 * windows of the objects involved and hands over to a worker thread; EndRun undoes this on the
 * main thread. PullFromObject copies values and PushToControls writes them, with a queued event
 * carrying the work over when it cannot be done at once. The hooks installed last give the
 * optimiser side its way to the panels.
 */
#include "gui/WXOptimizationObj.h"

#include <deque>
#include <iostream>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>

#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/thread.h>

#include "diffraction/DiffractionTypes.h"
#include "framework/DisplayHandOff.h"
#include "framework/KestrixException.h"
#include "framework/RefinableObj.h"
#include "gui/CommandGuard.h"
#include "gui/DialogFunctions.h"
#include "gui/NumberText.h"
#include "gui/StringConversion.h"
#include "gui/WXCostFunction.h"
#include "gui/WXField.h"
#include "gui/WXFieldOption.h"
#include "gui/WXFieldParLinked.h"
#include "gui/WXRegistry.h"
#include "optimisation/MonteCarloObj.h"
#include "optimisation/OptimizationObj.h"
#include "structure/Crystal.h"

namespace Kestrix {

// The Run entry names the base's pure virtual handler. A call through a member pointer is virtual,
// so the derived panel's override runs and WXMonteCarloObj needs no table of its own.
wxBEGIN_EVENT_TABLE(WXOptimizationObj, WXQuorObj)
    EVT_MENU(ID_GLOBALOPT_MENU_OBJECTS_ADDOBJ, WXOptimizationObj::OnMenuAddObjectToOptimize)
    EVT_MENU(ID_GLOBALOPT_MENU_OBJECTS_ADDCOSTFUNC, WXOptimizationObj::OnMenuAddCostFunction)
    EVT_MENU(ID_GLOBALOPT_MENU_OPT_RUN, WXOptimizationObj::OnMenuRunOptimization)
    EVT_MENU(ID_GLOBALOPT_MENU_OPT_STOP, WXOptimizationObj::OnMenuStopOptimization)
    EVT_UPDATE_UI(ID_WXQUOROBJ_UPDATE, WXOptimizationObj::OnUpdateEvent)
wxEND_EVENT_TABLE()

WXOptimizationObj::WXOptimizationObj(wxWindow* parentWindow, OptimizationObj* opt)
    : WXQuorObj(parentWindow, wxHORIZONTAL, true), runState(std::make_shared<OptimizationRunState>()),
      optimization(opt)
{
    // The state may be held by a run's thread as well, so it can outlive the panel; the destructor
    // clears this raw panel pointer for that reason.
    runState->optimization = opt;
    runState->panel = this;
    title->SetForegroundColour(wxColour(255, 0, 0));
    title->SetLabel("Global Optimization:");

    menuBar = new WXQuorMenuBar(this);
    menuBar->AddMenu("Objects && Cost Functions", ID_GLOBALOPT_MENU_OBJECTS);
    menuBar->AddMenuItem(ID_GLOBALOPT_MENU_OBJECTS, ID_GLOBALOPT_MENU_OBJECTS_ADDOBJ, "Add object to optimize");
    menuBar->AddMenuItem(ID_GLOBALOPT_MENU_OBJECTS, ID_GLOBALOPT_MENU_OBJECTS_ADDCOSTFUNC, "Add Cost Function");
    menuBar->AddMenu("Run/Stop", ID_GLOBALOPT_MENU_OPT);
    menuBar->AddMenuItem(ID_GLOBALOPT_MENU_OPT, ID_GLOBALOPT_MENU_OPT_RUN, "Run Optimization");
    menuBar->AddMenuItem(ID_GLOBALOPT_MENU_OPT, ID_GLOBALOPT_MENU_OPT_STOP, "Stop Optimization");
    AppendRow(menuBar);

    // The optimiser may already hold objects and cost functions when its panel is built, so their
    // rows are made here. The call to AddRefinedObject resolves to this class's version, since no
    // derived part exists yet.
    const ObjRegistry<RefinableObj>& refined = opt->GetRefinedObjects();
    for (long i = 0; i < refined.GetCount(); ++i)
        AddRefinedObject(const_cast<RefinableObj&>(refined.GetByIndex(static_cast<unsigned long>(i))));
    // Row i is bound to weight slot i. Later additions go through AddCostFunction, which binds to
    // the last slot.
    for (unsigned long i = 0; i < opt->GetCostFunctionCount(); ++i) {
        WXCostFunction* row = new WXCostFunction(this, &opt->GetCostFunctionObject(i), -1,
                                                 opt->GetCostFunctionId(i), opt, i);
        costFunctionRows.push_back(row);
        AppendRow(row);
    }
}

WXOptimizationObj::~WXOptimizationObj()
{
    // Nobody could stop a run without its panel: it ends with it, and the
    // windows it locked are given back.
    runState->panel = nullptr;
    // By now the derived panel has been destroyed and its EndRun can no longer be reached, so the
    // run is closed off directly and nothing is refreshed. The wait must come first: until it
    // returns, the thread may still touch objects whose windows would be unlocked.
    if (runState->running.load()) {
        runState->StopAndWait();
        runState->UnlockWindows();
        runState->running.store(false);
    }
    // Last, so that the optimiser keeps its link to the panel until the run has let go of
    // everything.
    optimization->WXDetach();
}

void WXOptimizationObj::AppendRow(WXQuorObjBasic* row)
{
    // The sizer places the row and childList records it as one of the panel's rows; a new row
    // needs both.
    column->Add(row, 0);
    childList.Add(row);
}

void WXOptimizationObj::PullFromObject()
{
    // As for the object panels: off the main thread no window is touched.
    if (!wxIsMainThread()) {
        // The exchange lets one event stand for a burst of requests: the first caller finds false
        // and queues it, and later callers find true and leave, until OnUpdateEvent clears the
        // flag.
        if (!updateQueued.exchange(true)) QueueEvent(new wxUpdateUIEvent(ID_WXQUOROBJ_UPDATE));
        return;
    }
    WXQuorObj::PullFromObject();
    // A run waits while the copies are taken; the controls are written after
    // it has gone on (the copies are all they show).
    if (IsServingDisplayHandOff()) {
        // A flag separate from updateQueued, because the copies have just been taken: the queued
        // event then has to write the controls and need not read the objects again.
        if (!pushQueued.exchange(true)) QueueEvent(new wxUpdateUIEvent(ID_WXQUOROBJ_UPDATE));
        return;
    }
    PushToControls();
}

void WXOptimizationObj::PushToControls()
{
    // The optimiser's name is read here and not during the pull, so a rename shows at the next
    // push.
    title->SetValue(optimization->GetName());
    title->PushToControls();
    WXQuorObj::PushToControls();
}

bool WXOptimizationObj::OnNameFieldEdited(int fieldId)
{
    // False tells the caller that the field is not one this panel handles.
    if (fieldId != ID_WXQUOROBJ_TITLE) return false;
    optimization->SetName(title->GetValue());
    return true;
}

bool WXOptimizationObj::IsRunInProgress() const
{
    // The two flags cover different spans. The first is set before the worker exists and holds
    // until EndRun has finished; the second also catches a run that was not started from this
    // panel.
    return runState->running.load() || optimization->IsOptimizing();
}

bool WXOptimizationObj::RefuseWhileRunning()
{
    // The worker may have finished while its report still waits in the event queue. Ending the run
    // here lets a command given at that moment go ahead instead of being refused. The call is
    // virtual, so a Monte-Carlo panel also tidies its trial counter.
    if (runState->running.load() && runState->IsThreadDone()) EndRun();
    if (!IsRunInProgress()) return false;
    GetDialogFunctions().messageBox(this, "The optimization is already running !", "Huh ?",
                                    wxOK | wxICON_EXCLAMATION);
    return true;
}

std::string WXOptimizationObj::EditRefusalWhileRunning(const std::string& method, const std::string& what) const
{
    // An empty text means the edit may go ahead. With method "WXMonteCarloObj::SetTemperatureMax"
    // and what "Temperature Max:", a refusal reads: WXMonteCarloObj::SetTemperatureMax():
    // "Temperature Max:" of "name" cannot change while it runs, followed by the advice to stop
    // first. Callers pass the method without its parentheses.
    if (!IsRunInProgress()) return std::string();
    return method + "(): \"" + what + "\" of \"" + optimization->GetName() +
           "\" cannot change while it runs: stop the optimization first";
}

void WXOptimizationObj::RefuseEditWhileRunning(const std::string& method, const std::string& what) const
{
    // The throwing form suits setters, which must not reach the assignment; option rows use the
    // text itself as a choice guard.
    const std::string refusal = EditRefusalWhileRunning(method, what);
    if (!refusal.empty()) throw KestrixRefusal(refusal);
}

namespace {
// What a run of opt moves or reads: its refined objects, the owners of its
// cost functions, and everything those are made of or refer to (a crystal is
// a sub-object of the data and phases that use it). Breadth first, so that
// the objects named in the optimiser come before their parts.
std::vector<const RefinableObj*> ObjectsOfRun(const OptimizationObj& opt)
{
    std::vector<const RefinableObj*> order;
    std::set<const RefinableObj*> seen;
    std::deque<const RefinableObj*> toVisit;
    try {
        const ObjRegistry<RefinableObj>& refined = opt.GetRefinedObjects();
        for (long i = 0; i < refined.GetCount(); ++i)
            toVisit.push_back(&refined.GetByIndex(static_cast<unsigned long>(i)));
        for (unsigned long i = 0; i < opt.GetCostFunctionCount(); ++i) toVisit.push_back(&opt.GetCostFunctionObject(i));
        while (!toVisit.empty()) {
            const RefinableObj* obj = toVisit.front();
            toVisit.pop_front();
            // An object may be queued several times but is listed once, which also ends the walk
            // if objects refer to each other in a circle. With two phases A and B sharing crystal
            // C, the queue runs A, B, C, C and the result is A, B, C.
            if (!seen.insert(obj).second) continue;
            order.push_back(obj);
            const ObjRegistry<RefinableObj>& parts = obj->GetSubObjects();
            for (long i = 0; i < parts.GetCount(); ++i)
                toVisit.push_back(&parts.GetByIndex(static_cast<unsigned long>(i)));
        }
    } catch (const std::out_of_range&) {
        // A list shrank while it was read: what was found so far stands.
    }
    return order;
}

bool IsRunning(const OptimizationObj& opt)
{
    // The optimiser's own flag is not enough: between the Run command and the thread's first work
    // just the panel knows about the run. An optimiser without a panel has a null window.
    if (opt.IsOptimizing()) return true;
    const WXOptimizationObj* window = opt.WXGetWindow();
    return window != nullptr && window->IsRunInProgress();
}
} // namespace

bool WXOptimizationObj::RefuseWhileObjectsInAnotherRun()
{
    // Taken once, before the loop, and kept in breadth-first order, so that the message names an
    // object listed in the optimiser rather than one of its parts when both are shared.
    const std::vector<const RefinableObj*> mine = ObjectsOfRun(*optimization);
    const long count = gOptimizationObjRegistry.GetCount();
    for (long i = 0; i < count; ++i) {
        const OptimizationObj* other = nullptr;
        try {
            other = &gOptimizationObjRegistry.GetByIndex(static_cast<unsigned long>(i));
        } catch (const std::out_of_range&) {
            // The registry shrank after count was read, so no later index can exist either.
            break;
        }
        // This optimiser is skipped because RefuseWhileRunning has already dealt with its own run.
        if (other == optimization || !IsRunning(*other)) continue;
        const std::vector<const RefinableObj*> theirs = ObjectsOfRun(*other);
        const std::set<const RefinableObj*> used(theirs.begin(), theirs.end());
        for (const RefinableObj* obj : mine) {
            if (used.count(obj) == 0) continue;
            // An unnamed object is shown by its class name, so that the message does not contain
            // empty quotes.
            const std::string objName = obj->GetName().empty() ? obj->GetClassName() : obj->GetName();
            GetDialogFunctions().messageBox(
                this,
                ToWxString("The optimization \"" + other->GetName() + "\" is already running on \"" + objName +
                           "\": stop it before running \"" + optimization->GetName() + "\"."),
                "Huh ?", wxOK | wxICON_EXCLAMATION);
            return true;
        }
    }
    return false;
}

void WXOptimizationObj::OnMenuAddObjectToOptimize(wxCommandEvent& /*event*/)
{
    ApplyPendingFieldInput();
    if (RefuseWhileRunning()) return;
    GuardCommand(this, [this]() {
        int choice = 0;
        RefinableObj* obj = ChooseFromRegistry(gTopRefinableObjRegistry, this, "Choose object to optimize:", choice);
        // A null choice leaves the optimiser unchanged. No row is made here: rows come through the
        // addRefinedObject hook, which leads to AddRefinedObject below.
        if (obj != nullptr) optimization->AddRefinedObject(*obj);
    });
}

void WXOptimizationObj::AddRefinedObject(RefinableObj& obj)
{
    ApplyPendingFieldInput();
    // Objects are compared by address, so two different objects with the same name both get a row,
    // while adding one object twice shows it once.
    for (const RefinableObj* shown : refinedObjects)
        if (shown == &obj) return;
    WXFieldName* row = new WXFieldName(this, "Optimized object:", this, -1, 300, false);
    row->SetValue(obj.GetClassName() + ":" + obj.GetName());
    // The two lists grow together, so entry i of one belongs to entry i of the other.
    refinedObjects.push_back(&obj);
    refinedObjectRows.push_back(row);
    AppendRow(row);
    Layout();
}

void WXOptimizationObj::OnMenuAddCostFunction(wxCommandEvent& /*event*/)
{
    ApplyPendingFieldInput();
    if (RefuseWhileRunning()) return;
    GuardCommand(this, [this]() {
        struct Entry {
            RefinableObj* obj;
            int id;
        };
        // Entries and choices are filled in step, so the index the dialog returns selects the
        // object and its function. With objects offering 2 and 3 functions there are 5 entries,
        // and index 2 is function 0 of the second object.
        std::vector<Entry> entries;
        wxArrayString choices;
        const ObjRegistry<RefinableObj>& refined = optimization->GetRefinedObjects();
        for (long i = 0; i < refined.GetCount(); ++i) {
            RefinableObj& obj = const_cast<RefinableObj&>(refined.GetByIndex(static_cast<unsigned long>(i)));
            for (int id = 0; id < obj.GetCostFunctionCount(); ++id) {
                entries.push_back({&obj, id});
                choices.Add(ToWxString(obj.GetName() + ":" + obj.GetCostFunctionName(id)));
            }
        }
        if (entries.empty()) {
            std::cout << refined.GetCount() << ":" << 0 << std::endl;
            return;
        }
        const int chosen = GetDialogFunctions().singleChoice(this, "Choose a new cost function", "Choose", choices,
                                                             wxSize(300, 300));
        // A negative index means that the dialog was cancelled.
        if (chosen < 0 || chosen >= static_cast<int>(entries.size())) return;
        optimization->AddCostFunction(*entries[chosen].obj, entries[chosen].id, 1.0f);
    });
}

void WXOptimizationObj::AddCostFunction(RefinableObj& obj, int id)
{
    ApplyPendingFieldInput();
    // The optimiser must have stored the new function before this is called, since the row takes
    // the last slot: with three functions stored, it is bound to slot 2. With none stored there is
    // no weight to bind to and no row is made.
    const unsigned long count = optimization->GetCostFunctionCount();
    if (count == 0) return;
    WXCostFunction* row = new WXCostFunction(this, &obj, -1, id, optimization, count - 1);
    costFunctionRows.push_back(row);
    AppendRow(row);
    Layout();
}

void WXOptimizationObj::OnMenuStopOptimization(wxCommandEvent& /*event*/)
{
    // A run started here may not have begun yet, and a plain request would then be forgotten, so
    // the state repeats it. Otherwise the request goes straight to the optimiser, which may be
    // running without the panel's doing.
    if (runState->running.load())
        runState->Stop();
    else
        optimization->RequestStop();
}

void WXOptimizationObj::OnQueuedUpdate()
{
    PushToControls();
}

void WXOptimizationObj::LockWindowsOfRun()
{
    std::vector<WXRefinableObj*> windows;
    // Objects that have no window are skipped; they have nothing to lock.
    for (const RefinableObj* obj : ObjectsOfRun(*optimization))
        if (WXRefinableObj* window = obj->WXGetWindow()) windows.push_back(window);
    runState->LockWindows(windows);
}

void WXOptimizationObj::EndRun()
{
    // EndRun can be reached both from the thread's report and from RefuseWhileRunning; whichever
    // comes second finds the flag cleared and does nothing.
    if (!runState->running.load()) return;
    runState->UnlockWindows();
    // The run refreshed only its refined objects, and only while it went on:
    // every window of it shows the final state now.
    for (const RefinableObj* obj : ObjectsOfRun(*optimization)) const_cast<RefinableObj*>(obj)->RefreshDisplay();
    optimization->RefreshDisplay();
    // Cleared last, so that the panel counts as busy until the windows are unlocked and refreshed.
    runState->running.store(false);
}

void WXOptimizationObj::OnUpdateEvent(wxUpdateUIEvent& /*event*/)
{
    pushQueued = false;
    // The flag is cleared before the pull, so a request made by another thread during the pull
    // queues a fresh event and is not lost. A pull also pushes, hence one branch or the other.
    if (updateQueued.exchange(false))
        PullFromObject();
    else
        PushToControls();
}

// ---------------------------------------------------------------------------

namespace {
// The trial count is shown again while a run counts it down: a count the
// user is typing is not overwritten under their fingers.
class TrialCountField final : public WXFieldParLinked<long> {
public:
    using WXFieldParLinked<long>::WXFieldParLinked;

    void PushToControls() override
    {
        // Shown once the user has left the row (the copy stays marked).
        if (wxWindow::FindFocus() == GetTextControl() || gPendingInputField == this) return;
        WXFieldParLinked<long>::PushToControls();
    }

    // At the end of a run the count left is shown even in a focused row,
    // unless it holds typed text not yet entered: otherwise a count typed
    // and entered during the run would stay on show although it was used.
    void ShowCountLeft()
    {
        // The base class's push is called by name below, because the override above would leave a
        // focused row untouched.
        if (gPendingInputField == this) return;
        PullFromObject();
        WXFieldParLinked<long>::PushToControls();
    }
};
} // namespace

WXMonteCarloObj::WXMonteCarloObj(wxWindow* parentWindow, MonteCarloObj* opt)
    : WXOptimizationObj(parentWindow, opt), monteCarlo(opt)
{
    runState->trials.store(100000000);
    AppendRow(GuardedOptionRow(opt->GetAlgorithmOption()));
    AppendRow(GuardedOptionRow(opt->GetTemperatureScheduleOption()));

    // Two fields side by side in one row of the column.
    auto addPair = [this](WXQuorObjBasic* first, WXQuorObjBasic* second) {
        // The pair takes one row of the column, but its fields enter childList one by one, as rows
        // added by AppendRow do.
        wxBoxSizer* pair = new wxBoxSizer(wxHORIZONTAL);
        pair->Add(first, 0);
        pair->Add(second, 0);
        column->Add(pair, 0);
        childList.Add(first);
        childList.Add(second);
    };
    // The run reads the limits at every trial: they change between runs only.
    using LimitField = WXFieldParLinked<float>;
    auto limitField = [this](const std::string& label, const std::string& setterName, const LimitField::Getter& get,
                             const LimitField::Setter& set) {
        // The check throws before set is called, so a refused value never reaches the optimiser.
        // The getter needs no such check.
        return new LimitField(
            this, label, -1, get,
            [this, label, setterName, set](float value) {
                RefuseEditWhileRunning("WXMonteCarloObj::" + setterName, label);
                set(value);
            },
            50);
    };
    temperatureMaxField = limitField("Temperature Max:", "SetTemperatureMax",
                                     [opt]() { return opt->GetTemperatureMax(); },
                                     [opt](float t) { opt->SetTemperatureMax(t); });
    temperatureMinField = limitField("Temperature Min:", "SetTemperatureMin",
                                     [opt]() { return opt->GetTemperatureMin(); },
                                     [opt](float t) { opt->SetTemperatureMin(t); });
    addPair(temperatureMaxField, temperatureMinField);

    AppendRow(GuardedOptionRow(opt->GetAmplitudeScheduleOption()));
    amplitudeMaxField = limitField("Amplitude Max:", "SetAmplitudeMax", [opt]() { return opt->GetAmplitudeMax(); },
                                   [opt](float a) { opt->SetAmplitudeMax(a); });
    amplitudeMinField = limitField("Amplitude Min:", "SetAmplitudeMin", [opt]() { return opt->GetAmplitudeMin(); },
                                   [opt](float a) { opt->SetAmplitudeMin(a); });
    addPair(amplitudeMaxField, amplitudeMinField);

    AppendRow(GuardedOptionRow(opt->GetSaveBestConfigOption()));

    // The accessors hold the shared state rather than the panel, and the setter has no run check:
    // a new count may be entered while a run is counting down.
    std::shared_ptr<OptimizationRunState> state = runState;
    trialCountField = new TrialCountField(
        this, "Number of trials to go:", -1, [state]() { return state->trials.load(); },
        [state](long n) { state->trials.store(n); }, 70);
    AppendRow(trialCountField);

    PullFromObject();
    Layout();
}

WXFieldOption* WXMonteCarloObj::GuardedOptionRow(RefObjOpt& option)
{
    // The guard holds a copy of the option's name and builds the refusal afresh at each choice, so
    // it follows the run's state at that moment.
    WXFieldOption* row = option.WXCreate(this);
    const std::string name = option.GetName();
    row->SetChoiceGuard([this, name]() { return EditRefusalWhileRunning("WXMonteCarloObj::SetOption", name); });
    return row;
}

OptimizationObj& WXMonteCarloObj::GetOptimizationObj()
{
    return *monteCarlo;
}

const OptimizationObj& WXMonteCarloObj::GetOptimizationObj() const
{
    return *monteCarlo;
}

void WXMonteCarloObj::UpdateTrialCount()
{
    // The pull takes the new count even when the row has the focus; the push then leaves the
    // control alone until the user has moved on.
    trialCountField->PullFromObject();
    trialCountField->PushToControls();
}

void WXMonteCarloObj::EndRun()
{
    // Without this test a negative count typed for the next Run would be turned into 0 although no
    // run had ended.
    if (!runState->running.load()) return;
    // The run's thread has let go of the counter.
    if (runState->trials.load() < 0) runState->trials.store(0);
    WXOptimizationObj::EndRun();
    static_cast<TrialCountField*>(trialCountField)->ShowCountLeft();
}

void WXMonteCarloObj::OnMenuRunOptimization(wxCommandEvent& /*event*/)
{
    ApplyPendingFieldInput();
    if (RefuseWhileRunning()) return;
    if (RefuseWhileObjectsInAnotherRun()) return;
    // Running from now on: a second Run is refused even before the thread exists.
    runState->running.store(true);
    // Set just before the guarded block is left with a working thread; an early return or a
    // failure leaves it false, and the lines after the block then take the preparations back.
    bool started = false;
    GuardCommand(this, [&]() {
        // What a structure solution never refines: these stay fixed after the run.
        const RefParType* fixedTypes[] = {
            gUnitCellRefParType,
            gScaleFactorRefParType,
            gScattDataProfileRefParType,
            gScattDataCorrIntAbsorpRefParType,
            gScattDataCorrIntPolarRefParType,
            gScattDataCorrIntExtinctRefParType,
            gScattDataCorrPosRefParType,
            gScattDataBackgroundRefParType,
            gRadiationRefParType,
        };
        for (const RefParType* type : fixedTypes) monteCarlo->SetFixedByType(type, true);
        monteCarlo->RefreshDisplay();

        float finalCost = 0;
        const long trials = runState->trials.load();
        // Example: -5000 becomes 5000 trials and the goal cost is asked for. The lowest long has
        // no positive counterpart, so it becomes the highest one instead of overflowing. If the
        // question is cancelled, the goal stays 0 and the run still starts.
        if (trials < 0) {
            // A negative count asks for a goal cost as well.
            runState->trials.store(trials == std::numeric_limits<long>::min() ? std::numeric_limits<long>::max()
                                                                              : -trials);
            trialCountField->PullFromObject();
            wxString answer;
            if (GetDialogFunctions().textEntry(this, "Enter desired cost for the optimization to stop", "Goal Cost",
                                               ".20", answer))
                finalCost = static_cast<float>(ReadDecimal(FromWxString(answer)));
        }

        // Before the thread exists: nothing the user does from now on can
        // change what the run reads.
        ++runState->run;
        LockWindowsOfRun();
        // Must precede Run: a very short run could otherwise report its end first and then be
        // marked as started, and StopAndWait would wait for an end that had already passed.
        runState->MarkThreadStarted();
        WXGlobalOptimRunThread* thread = new WXGlobalOptimRunThread(monteCarlo, runState, finalCost);
        // Once Run succeeds, the detached thread may delete itself at any moment, so the pointer
        // is not used after this test.
        if (thread->Create() != wxTHREAD_NO_ERROR || thread->Run() != wxTHREAD_NO_ERROR) {
            // A detached thread that never ran does not delete itself.
            delete thread;
            // Takes back MarkThreadStarted, so that nothing waits for a thread that will never
            // report.
            runState->MarkThreadDone(runState->run);
            wxLogError("Can't create optimization thread");
            return;
        }
        started = true;
    });
    if (!started) {
        runState->UnlockWindows();
        runState->running.store(false);
    }
}

OptimizationWindowHooks InstallOptimizationWindowHooks()
{
    InstallRegistryWindowHooks<OptimizationObj>();
    OptimizationWindowHooks hooks;
    hooks.createMonteCarloWindow = [](WXQuorObj* parent, MonteCarloObj* opt) -> WXOptimizationObj* {
        return new WXMonteCarloObj(parent, opt);
    };
    // wxWidgets windows are removed with Destroy rather than a plain delete.
    hooks.destroyWindow = [](WXOptimizationObj* window) { window->Destroy(); };
    hooks.pullFromObject = [](WXOptimizationObj* window) { window->PullFromObject(); };
    hooks.addRefinedObject = [](WXOptimizationObj* window, RefinableObj& obj) { window->AddRefinedObject(obj); };
    hooks.addCostFunction = [](WXOptimizationObj* window, RefinableObj& obj, int id) {
        window->AddCostFunction(obj, id);
    };
    hooks.updateTrialCount = [](WXOptimizationObj* window) {
        // Other kinds of panel have no trial counter, and the cast lets the call pass them by.
        if (WXMonteCarloObj* panel = dynamic_cast<WXMonteCarloObj*>(window)) panel->UpdateTrialCount();
    };
    return SetOptimizationWindowHooks(hooks);
}

} // namespace Kestrix
