/*
 * Carries an option's choice index between the option and a drop-down list. A pull copies the
 * index into shownChoice under the copies lock and raises needsUpdate; a push takes both and then
 * writes the list. The other way, OnChoice asks the guard, records the index and hands it to the
 * option.
 */
#include "gui/WXFieldOption.h"

#include <wx/choice.h>
#include <wx/sizer.h>

#include "framework/RefObjOpt.h"
#include "gui/DialogFunctions.h"
#include "gui/StringConversion.h"

namespace Kestrix {

wxBEGIN_EVENT_TABLE(WXFieldOption, WXField)
    EVT_CHOICE(ID_WXFIELD_TEXT, WXFieldOption::OnChoice)
wxEND_EVENT_TABLE()

WXFieldOption::WXFieldOption(wxWindow* parentWindow, int id, RefObjOpt* opt)
    : WXField(parentWindow, opt->GetName(), id), option(opt)
{
    wxArrayString names;
    for (int i = 0; i < opt->GetChoiceCount(); ++i) names.Add(ToWxString(opt->GetChoiceName(i)));
    choice = new wxChoice(this, ID_WXFIELD_TEXT, wxDefaultPosition, wxDefaultSize, names);
    rowSizer->Add(choice, 0, wxALIGN_CENTER_VERTICAL);
    Layout();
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
        // The index is copied and the flag cleared under one lock, so a change pulled while the
        // list is being written raises the flag again for the next push.
        auto lock = LockCopies();
        if (!needsUpdate) return;
        shown = shownChoice;
        needsUpdate = false;
    }
    // With 3 choices, 2 is selected, -1 clears the selection and 3 leaves the list as it is.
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
            // The list already shows the refused entry when the event arrives, so the kept one is
            // put back. SetSelection sends no event and does not lead back here.
            auto lock = LockCopies();
            kept = shownChoice;
        }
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
        previousChoice = shownChoice;
        shownChoice = selected;
    }
    option->SetChoice(selected);
}

} // namespace Kestrix
