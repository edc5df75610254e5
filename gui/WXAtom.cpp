/*
 * Adds a scattering-power button to the scatterer panel for a single atom. Pressing it lets the
 * user pick from the registry of the atom's crystal, re-initialises the atom with the choice and
 * pulls the new state back into the rows.
 */
#include "gui/WXAtom.h"

#include <wx/sizer.h>

#include "gui/CommandGuard.h"
#include "gui/WXField.h"
#include "gui/WXRegistry.h"
#include "structure/Atom.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPower.h"

namespace Kestrix {

wxBEGIN_EVENT_TABLE(WXAtom, WXScatterer)
    EVT_BUTTON(ID_WXATOM_SCATTPOW, WXAtom::OnChangeScatteringPower)
wxEND_EVENT_TABLE()

WXAtom::WXAtom(wxWindow* parentWindow, Atom* atom) : WXScatterer(parentWindow, atom), mpAtom(atom)
{
    mpFieldScattPower = new WXFieldChoice(this, ID_WXATOM_SCATTPOW, "Scattering Power:", 80);
    column->Add(mpFieldScattPower, 0);
    childList.Add(mpFieldScattPower);
    PullFromObject();
    Layout();
}

void WXAtom::PushToControls()
{
    // A dummy atom is tested for first, so that GetScatteringPower is asked only of an atom that
    // has one.
    if (mpFieldScattPower != nullptr)
        mpFieldScattPower->SetValue(mpAtom->IsDummy() ? std::string("Dummy") : mpAtom->GetScatteringPower().GetName());
    WXScatterer::PushToControls();
}

void WXAtom::OnChangeScatteringPower(wxCommandEvent& /*event*/)
{
    GuardCommand(this, [this] {
        int choice = -1;
        ScatteringPower* power =
            ChooseFromRegistry(mpAtom->GetCrystal().GetScatteringPowerRegistry(), this,
                               "Choose a new Scattering Power", choice, wxDefaultSize);
        // A cancelled choice leaves the atom as it was.
        if (power == nullptr) return;
        // Init takes the whole state of the atom, so the values to be kept are read back and
        // passed in again.
        mpAtom->Init(mpAtom->GetX(), mpAtom->GetY(), mpAtom->GetZ(), mpAtom->GetName(), power,
                     mpAtom->GetOccupancy());
        PullFromObject();
    });
}

} // namespace Kestrix
