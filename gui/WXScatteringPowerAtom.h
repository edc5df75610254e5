#ifndef KESTRIX_GUI_WXSCATTERINGPOWERATOM_H
#define KESTRIX_GUI_WXSCATTERINGPOWERATOM_H

#include <wx/event.h>

#include "gui/WXRefinableObj.h"

namespace Kestrix {

class ScatteringPower;
class ScatteringPowerAtom;
class WXFieldName;
class WXFieldRefPar;

// Ids of the scattering-power panels.
enum : int {
    ID_SCATTPOWATOM_SYMBOL = 34,
    ID_SCATTPOW_MENU_COLOUR = 35,
    ID_SCATTPOW_MENU_COLOUR_SETRGB = 36,
};

// Asks for the red, green and blue components of the colour in which atoms
// of power are drawn (three text dialogs, "%g" defaults) and stores them only
// when all three were accepted. Shared by both power panels.
void AskRGBColour(wxWindow* parent, ScatteringPower& power);

// The panel of an atomic scattering power: the element symbol (retyping it
// re-initialises the power from the element tables) and Biso, and a menu to
// set the drawing colour.
class WXScatteringPowerAtom : public WXRefinableObj {
public:
    WXScatteringPowerAtom(wxWindow* parent, ScatteringPowerAtom* power);

    // The symbol field shows the power's symbol.
    void PushToControls() override;
    // Id 34: the typed symbol re-initialises the power, keeping its name and Biso.
    bool OnNameFieldEdited(int fieldId) override;

    void OnMenuSetRGBColour(wxCommandEvent& event);

    WXFieldName* GetSymbolField() const { return mpFieldSymbol; }
    WXFieldRefPar* GetBisoField() const { return mpFieldBiso; }

private:
    ScatteringPowerAtom* mpPower;
    WXFieldName* mpFieldSymbol = nullptr;
    WXFieldRefPar* mpFieldBiso = nullptr;

    wxDECLARE_EVENT_TABLE();
};

// The address of a power's Biso, the value its "Biso" parameter controls.
const float* BisoAddress(const ScatteringPower& power);

} // namespace Kestrix

#endif
