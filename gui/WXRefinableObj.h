#ifndef KESTRIX_GUI_WXREFINABLEOBJ_H
#define KESTRIX_GUI_WXREFINABLEOBJ_H

#include <atomic>
#include <memory>

#include <wx/event.h>

#include "gui/WXQuorMenuBar.h"
#include "gui/WXQuorObj.h"

class wxUpdateUIEvent;

namespace Kestrix {

class RefinableObj;
struct OptimizationRunState;

// The panel of a refinable object, and the base of every object panel: the
// title with the class name and the editable name, a menu bar (empty here;
// derived panels add their menus), one row per option, and the refresh:
// PullFromObject copies the object's values and writes the controls at once.
// A run's thread never calls it (its refreshes are handed to the main thread,
// framework/DisplayHandOff.h); called from any other thread it touches no
// window and queues one update event (id 26) at most, whose handler makes
// the whole refresh on the main thread.
//
// Derived panels append their own rows and sub-panels to the column and to
// the child list, and end their constructor with PullFromObject and Layout.
class WXRefinableObj : public WXQuorObj {
public:
    WXRefinableObj(wxWindow* parent, RefinableObj* obj);
    // The object forgets its window.
    ~WXRefinableObj() override;

    void PullFromObject() override;
    void PushToControls() override;
    // Id 2 (the title) renames the object.
    bool OnNameFieldEdited(int fieldId) override;
    bool Layout() override;
    // Writes the copies into the controls.
    virtual void OnQueuedUpdate();

    // A run over the object has been started (main thread): the panel, its
    // rows and whatever it opened that can change or recompute the object
    // refuse input until UnlockAfterRun. A locked panel that is destroyed
    // first stops the run and waits for its thread.
    virtual void LockForRun(const std::shared_ptr<OptimizationRunState>& run);
    virtual void UnlockAfterRun();
    bool IsLockedByRun() const { return !lockingRun.expired(); }

    RefinableObj* GetObject() const { return object; }
    WXQuorMenuBar* GetMenuBar() const { return menuBar; }

    // The shared commands (main thread; pending typed input is not applied).
    void OnMenuFixAll(wxCommandEvent& event);
    void OnMenuUnfixAll(wxCommandEvent& event);
    void OnMenuRandomizeConfiguration(wxCommandEvent& event);

protected:
    // The run that locked the panel, if still going, is stopped and waited
    // for; called first by the destructors of panels that own other windows.
    void EndRunBeforeClosing();

    RefinableObj* object;
    WXQuorMenuBar* menuBar;

private:
    void OnUpdateEvent(wxUpdateUIEvent& event);

    std::weak_ptr<OptimizationRunState> lockingRun;
    // An update event is queued and not yet handled.
    std::atomic<bool> updateQueued{false};
    // Copies taken for a run wait for the controls.
    std::atomic<bool> pushQueued{false};

    wxDECLARE_EVENT_TABLE();
};

} // namespace Kestrix

#endif
