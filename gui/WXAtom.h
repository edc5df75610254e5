#ifndef KESTRIX_GUI_WXATOM_H
#define KESTRIX_GUI_WXATOM_H

#include <wx/event.h>

#include "gui/WXScatterer.h"

namespace Kestrix {

class Atom;
class WXFieldChoice;

enum : int { ID_WXATOM_SCATTPOW = 38 };

// The panel of an atom: the scatterer rows and a button that shows the
// atom's scattering power and lets the user choose another.
class WXAtom : public WXScatterer {
public:
    WXAtom(wxWindow* parent, Atom* atom);

    // The button shows the power's name ("Dummy" for an atom without one).
    void PushToControls() override;

    // Re-initialises the atom with the chosen power of its crystal, keeping
    // its position, name and occupancy.
    void OnChangeScatteringPower(wxCommandEvent& event);

    WXFieldChoice* GetScatteringPowerButton() const { return mpFieldScattPower; }

private:
    Atom* mpAtom;
    WXFieldChoice* mpFieldScattPower = nullptr;

    wxDECLARE_EVENT_TABLE();
};

} // namespace Kestrix

#endif
