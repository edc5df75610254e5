#ifndef KESTRIX_GUI_WXFIELDREFPAR_H
#define KESTRIX_GUI_WXFIELDREFPAR_H

#include <string>

#include <wx/event.h>

#include "gui/WXField.h"

class wxCheckBox;
class wxMenu;
class wxTextCtrl;

namespace Kestrix {

class RefinablePar;

// The row of one refinable parameter: label, a check box (checked: refined,
// i.e. not fixed) and the value in display units. A right click on the row or
// its label opens a menu to set or remove the limits.
//
// The row never pushes its controls itself: its panel does.
class WXFieldRefPar : public WXField {
public:
    WXFieldRefPar(wxWindow* parent, const std::string& label, RefinablePar* par, int textWidth);
    // The parameter forgets its row.
    ~WXFieldRefPar() override;

    void PullFromObject() override;
    void PushToControls() override;
    void RestorePreviousValue() override;
    void ApplyUserInput() override;

    RefinablePar* GetPar() const { return par; }
    float GetShownValue() const;
    wxCheckBox* GetCheckBox() const { return checkBox; }
    wxTextCtrl* GetTextControl() const { return text; }
    wxMenu* GetLimitsMenu() const { return limitsMenu; }

private:
    void OnToggleRefined(wxCommandEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnMenuLimits(wxCommandEvent& event);

    RefinablePar* par;
    float shownValue = 0;
    float previousValue = 0;
    // What the check box and the row show, kept so that a pull off the main
    // thread never reads a control.
    bool boxShowsRefined = false;
    bool rowShown = true;
    wxCheckBox* checkBox;
    wxTextCtrl* text;
    wxMenu* limitsMenu;

    wxDECLARE_EVENT_TABLE();
};

} // namespace Kestrix

#endif
