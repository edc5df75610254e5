/*
 * Shows a fullerene shell's radius, atom count and Biso, with the same colour command as the
 * atomic panel. The fields form two groups because Biso belongs to the atomic power inside the
 * shell and not to the shell itself. Only that group is bound again on each push.
 */
#include "gui/WXScatteringPowerFullerene.h"

#include <wx/sizer.h>

#include "gui/ParFieldHelpers.h"
#include "gui/WXScatteringPowerAtom.h"
#include "structure/ScatteringPowerAtom.h"
#include "structure/ScatteringPowerFullerene.h"

namespace Kestrix {

wxBEGIN_EVENT_TABLE(WXScatteringPowerFullerene, WXRefinableObj)
    EVT_MENU(ID_SCATTPOW_MENU_COLOUR_SETRGB, WXScatteringPowerFullerene::OnMenuSetRGBColour)
wxEND_EVENT_TABLE()

WXScatteringPowerFullerene::WXScatteringPowerFullerene(wxWindow* parentWindow, ScatteringPowerFullerene* power)
    : WXRefinableObj(parentWindow, power), mpPower(power)
{
    title->SetForegroundColour(wxColour(0, 200, 0));
    menuBar->AddMenu("Colour", ID_SCATTPOW_MENU_COLOUR);
    menuBar->AddMenuItem(ID_SCATTPOW_MENU_COLOUR, ID_SCATTPOW_MENU_COLOUR_SETRGB, "Set RGB Colour");

    mShellFields = std::make_unique<ParFieldGroup>(*this, *column, 0);
    // The order of the Add calls fixes the indices used by the getters below: radius 0, number of
    // atoms 1.
    mShellFields->Add("Radius:", [power] { return FindParByName(*power, "Radius"); });
    mShellFields->Add("Number of atoms:", [power] { return FindParByName(*power, "NbAtom"); });
    mShellFields->Build();
    mBisoField = std::make_unique<ParFieldGroup>(*this, *column, 0);
    mBisoField->Add("Biso:", [power] {
        // Asked for inside the lambda and not captured outside it, so each lookup reaches the
        // atomic power the shell holds at that moment.
        ScatteringPowerAtom& atoms = power->GetAtomScatteringPower();
        return atoms.GetPar(BisoAddress(atoms));
    });
    mBisoField->Build();

    PullFromObject();
    Layout();
}

// Defined here, where ParFieldGroup is complete, as the unique_ptr members need that to delete
// their groups.
WXScatteringPowerFullerene::~WXScatteringPowerFullerene() = default;

void WXScatteringPowerFullerene::PushToControls()
{
    // Must precede the base call, so that values are written to the row of the current Biso
    // parameter.
    if (mBisoField) mBisoField->Update();
    WXRefinableObj::PushToControls();
}

void WXScatteringPowerFullerene::OnMenuSetRGBColour(wxCommandEvent& /*event*/)
{
    // The colour set is that of the shell, not that of its inner atomic power.
    AskRGBColour(this, *mpPower);
}

WXFieldRefPar* WXScatteringPowerFullerene::GetRadiusField() const { return mShellFields->GetField(0); }
WXFieldRefPar* WXScatteringPowerFullerene::GetAtomCountField() const { return mShellFields->GetField(1); }
WXFieldRefPar* WXScatteringPowerFullerene::GetBisoField() const { return mBisoField->GetField(0); }

} // namespace Kestrix
