/*
 * Ties a refinable object to its panel in both directions. Menu commands change the object and
 * then pull, so the new state reaches the fields, while an edited title is written straight to the
 * object. A pull copies values on the calling thread and then either pushes them to the controls
 * or queues an event that does so on the main thread.
 */
#include "gui/WXRefinableObj.h"

#include <wx/sizer.h>
#include <wx/thread.h>

#include "framework/RefObjOpt.h"
#include "framework/RefinableObj.h"
#include "gui/StringConversion.h"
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
    // The object is used without a null test, so it must still be alive when its panel is
    // destroyed.
    object->WXDetach();
}

void WXRefinableObj::PullFromObject()
{
    WXQuorObj::PullFromObject();
    if (wxIsMainThread())
        PushToControls();
    else
        QueueEvent(new wxUpdateUIEvent(ID_WXQUOROBJ_UPDATE));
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
    OnQueuedUpdate();
}

void WXRefinableObj::EnableFromAnyThread(bool enable)
{
    if (wxIsMainThread()) {
        Enable(enable);
        return;
    }
    // Queued like the update events, to the panel itself: handled in order.
    CallAfter([this, enable]() { Enable(enable); });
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
