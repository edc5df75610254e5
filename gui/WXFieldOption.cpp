/*
 * Shows an option as a drop-down list and carries choices both ways. PullFromObject copies the
 * option's choice into shownChoice and raises needsUpdate; PushToControls later moves that copy
 * into the list. A choice of the user goes through OnChoice, which asks the guard, records the
 * previous choice and hands the new one to the option. The copies are guarded by LockCopies, which
 * is released before a control is touched or the option is set.
 */
#include "gui/WXFieldOption.h"

#include <algorithm>

#include <wx/choice.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>

#include "framework/RefObjOpt.h"
#include "gui/DialogFunctions.h"
#include "gui/StringConversion.h"

namespace Kestrix {

namespace {

// Scrolls the nearest scrolled window holding window as the wheel would have
// scrolled it had the pointer been over the page itself.
void ScrollPageByWheel(wxWindow* window, const wxMouseEvent& event)
{
    wxScrollHelper* page = nullptr;
    for (wxWindow* w = window->GetParent(); w != nullptr && page == nullptr; w = w->GetParent()) {
        page = dynamic_cast<wxScrollHelper*>(w);
        // The top-level window is itself tested before the walk ends, so the search never leaves a
        // dialog for the frame that owns it.
        if (w->IsTopLevel()) break;
    }
    if (page == nullptr || event.GetWheelDelta() == 0) return;
    int lines = event.GetWheelRotation() * event.GetLinesPerAction() / event.GetWheelDelta();
    // Integer division loses small turns: 120 * 3 / 120 gives 3 lines, but 30 * 3 / 120 gives 0,
    // which becomes one line in the direction of the turn.
    if (lines == 0) lines = event.GetWheelRotation() > 0 ? 1 : -1;
    int x = 0, y = 0;
    // Scroll reads -1 as "leave this axis alone", so the targets are held at 0 or more: 3 lines up
    // from row 2 must end at 0.
    page->GetViewStart(&x, &y);
    // A turn away from the user (positive rotation) moves the view up.
    if (event.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL)
        page->Scroll(std::max(0, x + lines), y);
    else
        page->Scroll(x, std::max(0, y - lines));
}

} // namespace

wxBEGIN_EVENT_TABLE(WXFieldOption, WXField)
    EVT_CHOICE(ID_WXFIELD_TEXT, WXFieldOption::OnChoice)
wxEND_EVENT_TABLE()

WXFieldOption::WXFieldOption(wxWindow* parentWindow, int id, RefObjOpt* opt)
    : WXField(parentWindow, opt->GetName(), id), option(opt)
{
    wxArrayString names;
    // Position i in the list is choice i of the option, so indices pass between the two without
    // mapping.
    for (int i = 0; i < opt->GetChoiceCount(); ++i) names.Add(ToWxString(opt->GetChoiceName(i)));
    choice = new wxChoice(this, ID_WXFIELD_TEXT, wxDefaultPosition, wxDefaultSize, names);
    rowSizer->Add(choice, 0, wxALIGN_CENTER_VERTICAL);
    choice->Bind(wxEVT_MOUSEWHEEL, &WXFieldOption::OnChoiceWheel, this);
    Layout();
}

void WXFieldOption::OnChoiceWheel(wxMouseEvent& event)
{
    // The toolkit turns a list under the pointer even without the focus:
    // scrolling a long panel past it would change an option unseen.
    if (choice->HasFocus()) {
        event.Skip();
        return;
    }
    ScrollPageByWheel(this, event);
}

WXFieldOption::~WXFieldOption()
{
    if (knownByOption) option->WXDetach();
}

void WXFieldOption::PullFromObject()
{
    auto lock = LockCopies();
    const int current = option->GetChoice();
    if (current == shownChoice) return;
    shownChoice = current;
    needsUpdate = true;
}

void WXFieldOption::PushToControls()
{
    int shown;
    {
        auto lock = LockCopies();
        if (!needsUpdate) return;
        shown = shownChoice;
        needsUpdate = false;
    }
    // SetSelection sends no choice event, so this cannot run OnChoice. A negative copy clears the
    // list; an index past its end leaves it as it is.
    if (shown < 0)
        choice->SetSelection(wxNOT_FOUND);
    else if (static_cast<unsigned>(shown) < choice->GetCount())
        choice->SetSelection(shown);
}

void WXFieldOption::RestorePreviousValue()
{
    auto lock = LockCopies();
    shownChoice = previousChoice;
    needsUpdate = true;
}

int WXFieldOption::GetShownChoice() const
{
    auto lock = LockCopies();
    return shownChoice;
}

void WXFieldOption::OnChoice(wxCommandEvent& event)
{
    const int selected = event.GetSelection();
    const std::string refusal = choiceGuard ? choiceGuard() : std::string();
    if (!refusal.empty()) {
        int kept;
        {
            auto lock = LockCopies();
            kept = shownChoice;
        }
        // The list already displays the refused entry, so it is turned back before the box opens:
        // with 1 kept and 3 picked, it shows 1 again and the option is not called.
        if (kept >= 0 && static_cast<unsigned>(kept) < choice->GetCount())
            choice->SetSelection(kept);
        else
            choice->SetSelection(wxNOT_FOUND);
        ShowWhooops(this, ToWxString(refusal));
        return;
    }
    {
        auto lock = LockCopies();
        if (selected == shownChoice) return;
        // Going from 0 to 2 leaves previousChoice at 0 for RestorePreviousValue. Picking the shown
        // entry again returns above, so it does not overwrite that value.
        previousChoice = shownChoice;
        shownChoice = selected;
    }
    option->SetChoice(selected);
}

} // namespace Kestrix
