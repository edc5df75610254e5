/*
 * Lays out a panel of nested child windows and relays refreshes to them. Layout works from the
 * inside out: the title and children supply their current sizes, the panel fits itself around
 * them, and then the parent is laid out, so a change climbs through the enclosing panels. Pulls
 * and pushes go the other way, down through the child list.
 */
#include "gui/WXQuorObj.h"

#include <wx/button.h>
#include <wx/event.h>
#include <wx/sizer.h>

namespace Kestrix {

wxBEGIN_EVENT_TABLE(WXQuorObj, WXQuorObjBasic)
    EVT_BUTTON(ID_WXQUOROBJ_COLLAPSE, WXQuorObj::OnToggleCollapse)
wxEND_EVENT_TABLE()

WXQuorObj::WXQuorObj(wxWindow* parentWindow, int orientation, bool withTitle) : WXQuorObjBasic(parentWindow)
{
    outerSizer = new wxBoxSizer(orientation);
    SetSizer(outerSizer);
    collapseButton = new wxButton(this, ID_WXQUOROBJ_COLLAPSE, "-", wxDefaultPosition, wxSize(14, 14), wxBU_EXACTFIT | wxBORDER_NONE);
    outerSizer->Add(collapseButton, 0);
    column = new wxBoxSizer(wxVERTICAL);
    outerSizer->Add(column, 0);
    if (withTitle) {
        title = new WXFieldName(this, "name:", this, ID_WXQUOROBJ_TITLE, 200, true);
        column->Add(title, 0);
    }
    // During construction this runs the WXQuorObj versions of Layout and PushToControls, not a
    // derived panel's, and the child list is still empty.
    Layout();
}

WXQuorObj::~WXQuorObj() = default;

void WXQuorObj::PullFromObject()
{
    childList.PullFromObjectAll();
}

void WXQuorObj::PushToControls()
{
    if (title != nullptr) title->PushToControls();
    childList.PushToControlsAll();
}

bool WXQuorObj::Layout()
{
    if (inLayout) return wxWindow::Layout();
    inLayout = true;
    // Cleared on every way out: a push may throw.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{inLayout};
    if (title != nullptr) {
        title->Layout();
        column->SetItemMinSize(title, title->GetSize());
    }
    for (long i = 0; i < childList.GetCount(); ++i) {
        WXQuorObjBasic* child = childList.Get(i);
        column->SetItemMinSize(child, child->GetSize());
    }
    column->Layout();
    outerSizer->Layout();
    outerSizer->Fit(this);
    // A parent sizer that takes the panel in later asks its best size.
    InvalidateBestSize();
    wxWindow* up = GetParent();
    if (up != nullptr && up->GetSizer() != nullptr) {
        up->GetSizer()->SetItemMinSize(this, GetSize());
        up->GetSizer()->Fit(up);
    }
    PushToControls();
    // An enclosing panel that is already in its own Layout stops at its inLayout guard, so the
    // climb ends there.
    if (up != nullptr) up->Layout();
    return wxWindow::Layout();
}

void WXQuorObj::OnToggleCollapse(wxCommandEvent& /*event*/) {}

} // namespace Kestrix
