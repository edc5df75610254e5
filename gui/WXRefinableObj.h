#ifndef KESTRIX_GUI_WXREFINABLEOBJ_H
#define KESTRIX_GUI_WXREFINABLEOBJ_H

#include <wx/event.h>

#include "gui/WXQuorMenuBar.h"
#include "gui/WXQuorObj.h"

class wxUpdateUIEvent;

namespace Kestrix {

class RefinableObj;

// The panel of a refinable object, and the base of every object panel: the
// title with the class name and the editable name, a menu bar (empty here;
// derived panels add their menus), one row per option, and the road by which
// a change in the object, made on any thread, reaches the screen on the main
// thread: PullFromObject copies on the calling thread; on the main thread the
// controls are written at once, otherwise an update event (id 26) is queued to
// the panel and the main thread writes them when it handles it.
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
    // The queued update: writes the copies into the controls.
    virtual void OnQueuedUpdate();

    // Enables or disables the panel from any thread; off the main thread the
    // request is queued behind any update already queued, so it never
    // overtakes the refresh of the end of a run.
    virtual void EnableFromAnyThread(bool enable);

    RefinableObj* GetObject() const { return object; }
    WXQuorMenuBar* GetMenuBar() const { return menuBar; }

    // The shared commands (main thread; pending typed input is not applied).
    void OnMenuFixAll(wxCommandEvent& event);
    void OnMenuUnfixAll(wxCommandEvent& event);
    void OnMenuRandomizeConfiguration(wxCommandEvent& event);

protected:
    RefinableObj* object;
    WXQuorMenuBar* menuBar;

private:
    void OnUpdateEvent(wxUpdateUIEvent& event);

    wxDECLARE_EVENT_TABLE();
};

} // namespace Kestrix

#endif
