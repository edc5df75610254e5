/*
 * Shows an atomic scattering power with its symbol, Biso and a colour command. A typed symbol goes
 * through OnNameFieldEdited into the power's Init, and PushToControls brings the power's symbol
 * back to the field. The address lookup for Biso and the colour dialogs are free functions, as the
 * fullerene panel uses them too.
 */
#include "gui/WXScatteringPowerAtom.h"

#include <wx/sizer.h>

#include "framework/RefinablePar.h"
#include "gui/CommandGuard.h"
#include "gui/DialogFunctions.h"
#include "gui/NumberText.h"
#include "gui/ParFieldHelpers.h"
#include "gui/StringConversion.h"
#include "gui/WXField.h"
#include "gui/WXFieldRefPar.h"
#include "structure/ScatteringPowerAtom.h"

namespace Kestrix {

namespace {
// Biso is protected in the power; its parameter is found, as everywhere, by
// the address of the value it controls.
struct BisoAccess : ScatteringPower {
    // Naming mBiso through the derived struct passes the protected access check, and the pointer
    // to member then applies to any ScatteringPower.
    static const float* Address(const ScatteringPower& power) { return &(power.*(&BisoAccess::mBiso)); }
};
} // namespace

const float* BisoAddress(const ScatteringPower& power)
{
    return BisoAccess::Address(power);
}

void AskRGBColour(wxWindow* parent, ScatteringPower& power)
{
    const float* current = power.GetRGBColour();
    struct Component {
        const char* caption;
        const char* message;
    };
    static const Component components[3] = {{"Enter Red component (0.<r<1.)", "Red"},
                                            {"Enter Green component (0.<g<1.)", "Green"},
                                            {"Enter Blue component (0.<b<1.)", "Blue"}};
    // Answers are collected here first. If Red is given as 0.5 and the Green dialog is cancelled,
    // the function returns before SetRGBColour and the 0.5 is dropped.
    float rgb[3];
    for (int i = 0; i < 3; ++i) {
        wxString answer;
        if (!GetDialogFunctions().textEntry(parent, components[i].message, components[i].caption,
                                            ToWxString(FormatGeneral(current[i])), answer))
            return;
        rgb[i] = static_cast<float>(ReadDecimal(FromWxString(answer)));
    }
    power.SetRGBColour(rgb[0], rgb[1], rgb[2]);
}

wxBEGIN_EVENT_TABLE(WXScatteringPowerAtom, WXRefinableObj)
    EVT_MENU(ID_SCATTPOW_MENU_COLOUR_SETRGB, WXScatteringPowerAtom::OnMenuSetRGBColour)
wxEND_EVENT_TABLE()

WXScatteringPowerAtom::WXScatteringPowerAtom(wxWindow* parentWindow, ScatteringPowerAtom* power)
    : WXRefinableObj(parentWindow, power), mpPower(power)
{
    title->SetForegroundColour(wxColour(0, 200, 0));
    menuBar->AddMenu("Colour", ID_SCATTPOW_MENU_COLOUR);
    menuBar->AddMenuItem(ID_SCATTPOW_MENU_COLOUR, ID_SCATTPOW_MENU_COLOUR_SETRGB, "Set RGB Colour");

    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    // The id given here is the one OnNameFieldEdited tests to recognise an edit of the symbol.
    mpFieldSymbol = new WXFieldName(this, "Symbol:", this, ID_SCATTPOWATOM_SYMBOL, 50, true);
    row->Add(mpFieldSymbol, 0, wxALIGN_CENTER);
    childList.Add(mpFieldSymbol);
    mpFieldBiso = CreateParField(this, power->GetPar(BisoAddress(*power)), "Biso:");
    // Without a field there is nothing to place or refresh, and GetBisoField then returns null.
    if (mpFieldBiso != nullptr) {
        row->Add(mpFieldBiso, 0, wxALIGN_CENTER);
        childList.Add(mpFieldBiso);
    }
    column->Add(row, 0);

    PullFromObject();
    Layout();
}

void WXScatteringPowerAtom::PushToControls()
{
    // Set before the base call, so that the refresh of the children finds the new symbol in the
    // field.
    mpFieldSymbol->SetValue(mpPower->GetSymbol());
    WXRefinableObj::PushToControls();
}

bool WXScatteringPowerAtom::OnNameFieldEdited(int fieldId)
{
    // The base takes the title's id first; only an id it declines is compared with the symbol's.
    if (WXRefinableObj::OnNameFieldEdited(fieldId)) return true;
    if (fieldId != ID_SCATTPOWATOM_SYMBOL) return false;
    // Starts true and is cleared only after Init has returned. If Init throws, the clearing line
    // is skipped and the pull below puts the power's own symbol back in the field.
    bool refused = true;
    GuardCommand(this, [&] {
        // Init takes all three values, so the current name and Biso are passed back in to survive
        // the change of symbol.
        mpPower->Init(mpPower->GetName(), mpFieldSymbol->GetValue(), mpPower->GetBiso());
        refused = false;
    });
    // A symbol the tables do not know leaves the power as it was: show that.
    if (refused) PullFromObject();
    // True even after a refusal: the id belonged to this panel, so the edit counts as handled.
    return true;
}

void WXScatteringPowerAtom::OnMenuSetRGBColour(wxCommandEvent& /*event*/)
{
    AskRGBColour(this, *mpPower);
}

} // namespace Kestrix
