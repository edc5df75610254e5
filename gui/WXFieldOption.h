#ifndef KESTRIX_GUI_WXFIELDOPTION_H
#define KESTRIX_GUI_WXFIELDOPTION_H

#include <functional>
#include <string>
#include <utility>

#include <wx/event.h>

#include "gui/WXField.h"

class wxChoice;

namespace Kestrix {

class RefObjOpt;

// The row of one option: its name and a drop-down list of its choices. A
// choice made by the user goes to the option at once.
class WXFieldOption : public WXField {
public:
    WXFieldOption(wxWindow* parent, int fieldId, RefObjOpt* opt);
    // The option forgets its row, when it knows it.
    ~WXFieldOption() override;

    // The row was built by the option's own WXCreate, which remembers it.
    // Rows that an object panel builds itself are not: an option is a member
    // of its object and is gone before the object's panel goes.
    void SetKnownByOption(bool known) { knownByOption = known; }
    // Asked before a choice of the user goes to the option: a non-empty
    // reason refuses it (shown in a "Whooops" box; the row shows the kept choice).
    using ChoiceGuard = std::function<std::string()>;
    void SetChoiceGuard(ChoiceGuard guard) { choiceGuard = std::move(guard); }

    void PullFromObject() override;
    void PushToControls() override;
    void RestorePreviousValue() override;
    // The choice is applied when it is made.
    void ApplyUserInput() override {}

    RefObjOpt* GetOption() const { return option; }
    int GetShownChoice() const;
    wxChoice* GetChoiceControl() const { return choice; }

private:
    void OnChoice(wxCommandEvent& event);
    // A wheel turn over the list changes the choice only when the list has
    // the keyboard focus; otherwise it scrolls the page that holds the row.
    void OnChoiceWheel(wxMouseEvent& event);

    RefObjOpt* option;
    int shownChoice = -1;
    int previousChoice = -1;
    bool knownByOption = false;
    ChoiceGuard choiceGuard;
    wxChoice* choice;

    wxDECLARE_EVENT_TABLE();
};

} // namespace Kestrix

#endif
