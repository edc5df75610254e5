#include "gui/WXRefinableObj.h"

#include <wx/sizer.h>
#include <wx/thread.h>

#include "framework/DisplayHandOff.h"
#include "framework/RefObjOpt.h"
#include "framework/RefinableObj.h"
#include "gui/StringConversion.h"
#include "gui/WXGlobalOptimRunThread.h"
#include "gui/WXFieldOption.h"

namespace Kestrix {

wxBEGIN_EVENT_TABLE(WXRefinableObj, WXQuorObj)
    EVT_MENU(ID_REFOBJ_MENU_FIXALL, WXRefinableObj::OnMenuFixAll)
    EVT_MENU(ID_REFOBJ_MENU_UNFIXALL, WXRefinableObj::OnMenuUnfixAll)
    EVT_MENU(ID_REFOBJ_MENU_RANDOMIZE, WXRefinableObj::OnMenuRandomizeConfiguration)
    EVT_UPDATE_UI(ID_WXQUOROBJ_UPDATE, WXRefinableObj::OnUpdateEvent)
wxEND_EVENT_TABLE()

WXRefinableObj::WXRefinableObj(wxWindow* parentWindow, RefinableObj* obj)
    : WXQuorObj(parentWindow, wxHORIZONTAL, true), object(obj)
{
    title->SetLabel(ToWxString(obj->GetClassName()));
    // The new label changes the title's size, so the sizer's minimum is taken from it again.
    column->SetItemMinSize(title, title->GetSize());
    menuBar = new WXQuorMenuBar(this);
    column->Add(menuBar, 0);
    childList.Add(menuBar);
    for (long i = 0; i < obj->GetOptionCount(); ++i) {
        auto* row = new WXFieldOption(this, -1, &obj->GetOption(i));
        column->Add(row, 0);
        childList.Add(row);
    }
    // While this constructor runs, virtual calls stop at this class. Overrides in derived panels
    // are not reached, which is why their constructors pull again for their own rows.
    PullFromObject();
    Layout();
}

WXRefinableObj::~WXRefinableObj()
{
    EndRunBeforeClosing();
    object->WXDetach();
}

void WXRefinableObj::EndRunBeforeClosing()
{
    std::shared_ptr<OptimizationRunState> run = lockingRun.lock();
    if (run == nullptr || !run->running.load()) return;
    // The run's objects outlive their windows only for a moment when the
    // program closes: the run ends before anything of it goes.
    run->StopAndWait();
}

void WXRefinableObj::PullFromObject()
{
    // Off the main thread nothing of the windows is touched, the child list
    // included: the main thread makes the whole refresh.
    if (!wxIsMainThread()) {
        if (!updateQueued.exchange(true)) QueueEvent(new wxUpdateUIEvent(ID_WXQUOROBJ_UPDATE));
        return;
    }
    WXQuorObj::PullFromObject();
    // A run waits while the copies are taken; the controls are written after
    // it has gone on (the copies are all they show).
    if (IsServingDisplayHandOff()) {
        if (!pushQueued.exchange(true)) QueueEvent(new wxUpdateUIEvent(ID_WXQUOROBJ_UPDATE));
        return;
    }
    PushToControls();
}

void WXRefinableObj::PushToControls()
{
    // The name is read from the object now, not from a copy taken in the pull.
    title->SetValue(object->GetName());
    title->PushToControls();
    WXQuorObj::PushToControls();
}

bool WXRefinableObj::OnNameFieldEdited(int fieldId)
{
    // False tells a derived panel that the id is not the title's, so it can test its own ids.
    if (fieldId != ID_WXQUOROBJ_TITLE) return false;
    object->SetName(title->GetValue());
    return true;
}

bool WXRefinableObj::Layout()
{
    menuBar->Layout();
    // Laid out first, so that the size taken as the minimum is the current one.
    column->SetItemMinSize(menuBar, menuBar->GetSize());
    return WXQuorObj::Layout();
}

void WXRefinableObj::OnQueuedUpdate()
{
    PushToControls();
}

void WXRefinableObj::OnUpdateEvent(wxUpdateUIEvent& /*event*/)
{
    pushQueued = false;
    if (updateQueued.exchange(false))
        PullFromObject();
    else
        PushToControls();
}

void WXRefinableObj::LockForRun(const std::shared_ptr<OptimizationRunState>& run)
{
    lockingRun = run;
    Enable(false);
}

void WXRefinableObj::UnlockAfterRun()
{
    lockingRun.reset();
    Enable(true);
}

void WXRefinableObj::OnMenuFixAll(wxCommandEvent& /*event*/)
{
    object->FixAll();
    PullFromObject();
}

void WXRefinableObj::OnMenuUnfixAll(wxCommandEvent& /*event*/)
{
    object->UnfixAll();
    PullFromObject();
}

void WXRefinableObj::OnMenuRandomizeConfiguration(wxCommandEvent& /*event*/)
{
    object->RandomizeConfiguration();
    // The qualified name picks the base class's Print even where the object's class has its own.
    object->RefinableObj::Print();
    PullFromObject();
}

} // namespace Kestrix
