/*
 * Edits one refinable parameter in display units: its value, its refined flag and its limits. A
 * pull compares the parameter with the row's copies and raises needsUpdate; a push takes a
 * snapshot under the lock and then writes the controls. Applied text, the check box and the limits
 * menu act on the parameter directly. The destructor still calls the parameter, which must
 * therefore outlive the row.
 */
#include "gui/WXFieldRefPar.h"

#include <cmath>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "framework/RefinablePar.h"
#include "gui/DialogFunctions.h"
#include "gui/NumberText.h"
#include "gui/StringConversion.h"
#include "gui/TextWidth.h"

namespace Kestrix {

// OnText and OnEnter come from WXField and run the pending-input mechanism, which ends in
// ApplyUserInput.
wxBEGIN_EVENT_TABLE(WXFieldRefPar, WXField)
    EVT_TEXT(ID_WXFIELD_TEXT, WXFieldRefPar::OnText)
    EVT_TEXT_ENTER(ID_WXFIELD_TEXT, WXFieldRefPar::OnEnter)
    EVT_CHECKBOX(ID_WXFIELDREFPAR_FIXCHECKBOX, WXFieldRefPar::OnToggleRefined)
    EVT_RIGHT_DOWN(WXFieldRefPar::OnRightDown)
    EVT_MENU(ID_WXFIELDREFPAR_SETLIMITS, WXFieldRefPar::OnMenuLimits)
    EVT_MENU(ID_WXFIELDREFPAR_REMOVELIMITS, WXFieldRefPar::OnMenuLimits)
wxEND_EVENT_TABLE()

WXFieldRefPar::WXFieldRefPar(wxWindow* parentWindow, const std::string& labelText, RefinablePar* parameter,
                             int textWidth)
    : WXField(parentWindow, labelText, ID_WXFIELDREFPAR), par(parameter)
{
    checkBox = new wxCheckBox(this, ID_WXFIELDREFPAR_FIXCHECKBOX, wxEmptyString);
    rowSizer->Add(checkBox, 0, wxALIGN_CENTER_VERTICAL);
    text = new wxTextCtrl(this, ID_WXFIELD_TEXT, wxEmptyString, wxDefaultPosition, wxSize(textWidth, -1),
                          wxTE_PROCESS_ENTER, NumericCharFilter());
    rowSizer->Add(text, 0, wxALIGN_CENTER_VERTICAL);
    limitsMenu = new wxMenu("Refinable Parameter");
    limitsMenu->Append(ID_WXFIELDREFPAR_SETLIMITS, "Set Limits", wxEmptyString);
    limitsMenu->Append(ID_WXFIELDREFPAR_REMOVELIMITS, "Remove Limits", wxEmptyString);
    SetToolTip("right-click label to change limits");
    // The box is made wide enough for a sample number, the present value and, when limits are on,
    // both limits.
    std::vector<std::string> widest = {kWidestFloatSample, FormatFixed(par->GetDisplayValue())};
    if (par->IsLimited()) {
        widest.push_back(FormatFixed(par->GetDisplayMin()));
        widest.push_back(FormatFixed(par->GetDisplayMax()));
    }
    WidenToFit(text, widest, textWidth);
    Layout();
}

WXFieldRefPar::~WXFieldRefPar()
{
    // The menu is popped up but belongs to no menu bar, so the row has to delete it.
    delete limitsMenu;
    par->WXDetach();
}

void WXFieldRefPar::PullFromObject()
{
    auto lock = LockCopies();
    // Show is called in the push, so a parameter that became used or unused needs one even with
    // the same value.
    if (par->IsUsed() != rowShown) needsUpdate = true;
    const float value = par->GetDisplayValue();
    // NaN differs from everything, itself included; without the first test a NaN value would flag
    // the row at every pull.
    const bool valueChanged = !std::isnan(value) && value != shownValue;
    // Checked means refined: a box that equals the fixed flag is out of date
    // (the parameter was fixed or freed from elsewhere).
    if (valueChanged || par->IsFixed() == boxShowsRefined) {
        previousValue = shownValue;
        shownValue = value;
        needsUpdate = true;
    }
}

void WXFieldRefPar::PushToControls()
{
    bool show;
    bool refined;
    float value;
    {
        auto lock = LockCopies();
        if (!needsUpdate) return;
        show = par->IsUsed();
        refined = !par->IsFixed();
        value = shownValue;
        rowShown = show;
        boxShowsRefined = refined;
        needsUpdate = false;
    }
    Show(show);
    const std::string shown = FormatFixed(value);
    isWritingControl = true;
    text->ChangeValue(shown);
    isWritingControl = false;
    GrowToShow(text, shown);
    checkBox->SetValue(refined);
}

void WXFieldRefPar::RestorePreviousValue()
{
    auto lock = LockCopies();
    shownValue = previousValue;
    needsUpdate = true;
}

void WXFieldRefPar::ApplyUserInput()
{
    const float typed = static_cast<float>(ReadDecimal(FromWxString(text->GetValue())));
    {
        // The number is recorded as typed. If 12 is typed and the parameter clamps it to 10, the
        // next pull finds 10 against 12 and flags the row.
        auto lock = LockCopies();
        previousValue = shownValue;
        shownValue = typed;
    }
    // The typed text stays: a clamped value shows at the panel's next refresh.
    par->SetDisplayValue(typed);
}

float WXFieldRefPar::GetShownValue() const
{
    auto lock = LockCopies();
    return shownValue;
}

void WXFieldRefPar::OnToggleRefined(wxCommandEvent& /*event*/)
{
    const bool refined = checkBox->GetValue();
    {
        // Keeps the next pull quiet: a ticked box records true and frees the parameter, so
        // IsFixed() is false and differs from boxShowsRefined, which means in step.
        auto lock = LockCopies();
        boxShowsRefined = refined;
    }
    par->SetFixed(!refined);
    par->Print();
}

void WXFieldRefPar::OnRightDown(wxMouseEvent& /*event*/)
{
    GetDialogFunctions().popupMenu(this, limitsMenu, wxPoint(0, 0));
}

void WXFieldRefPar::OnMenuLimits(wxCommandEvent& event)
{
    if (event.GetId() == ID_WXFIELDREFPAR_REMOVELIMITS) {
        par->SetLimited(false);
        par->Print();
        return;
    }
    // The parameter is not touched until both answers are in and compared, so cancelling either
    // prompt leaves the limits as they were.
    const DialogFunctions& dialogs = GetDialogFunctions();
    wxString answer;
    if (!dialogs.textEntry(this, "Enter the minimum value", "Minimum", FormatFixed(par->GetDisplayMin()), answer))
        return;
    const float min = static_cast<float>(ReadDecimal(FromWxString(answer)));
    if (!dialogs.textEntry(this, "Enter the maximum value", "Maximum", FormatFixed(par->GetDisplayMax()), answer))
        return;
    const float max = static_cast<float>(ReadDecimal(FromWxString(answer)));
    // Written as a negation so that NaN is refused too; equal limits, such as 5 and 5, also fail.
    if (!(max > min)) {
        ShowWhooops(this, "max <= min !!!");
        return;
    }
    par->SetDisplayMin(min);
    par->SetDisplayMax(max);
    // Limiting is switched on last, when both bounds are already the new ones.
    par->SetLimited(true);
    par->Print();
}

} // namespace Kestrix
