#ifndef KESTRIX_GUI_WXPOWDERPATTERNDIFFRACTION_H
#define KESTRIX_GUI_WXPOWDERPATTERNDIFFRACTION_H

#include <wx/event.h>

#include "gui/WXRefinableObj.h"

namespace Kestrix {

class PowderPatternDiffraction;
class WXFieldChoice;
class WXFieldRefPar;
class WXTextureMarchDollase;

// Menus and commands of the crystalline-phase panel.
enum : int {
    ID_POWDERDIFFRACTION_MENU_OBJECT = 27,
    ID_POWDERDIFFRACTION_CRYSTAL = 110,
    ID_POWDERDIFFRACTION_MENU_SAVEHKLFCALC = 111,
};

// The panel of a crystalline phase of a powder pattern: the profile type,
// the crystal (a button that offers the crystals), the width and mixing
// parameters of the profile, the global temperature factor and the texture,
// with the listing of the reflections and their structure factors.
class WXPowderPatternDiffraction : public WXRefinableObj {
public:
    WXPowderPatternDiffraction(wxWindow* parent, PowderPatternDiffraction* phase);

    // The crystal button shows the crystal's name, then the base's push.
    void PushToControls() override;

    PowderPatternDiffraction* GetPhase() const { return phase; }
    WXFieldChoice* GetCrystalField() const { return crystalField; }
    // 0 U, 1 V, 2 W, 3 Eta0, 4 Eta1.
    WXFieldRefPar* GetProfileField(int i) const { return profileFields[i]; }
    WXFieldRefPar* GetGlobalBisoField() const { return globalBisoField; }
    WXTextureMarchDollase* GetTexturePanel() const { return texturePanel; }

    void OnChangeCrystal(wxCommandEvent& event);
    void OnMenuSaveHKLFcalc(wxCommandEvent& event);

private:
    PowderPatternDiffraction* phase;
    WXFieldChoice* crystalField = nullptr;
    WXFieldRefPar* profileFields[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    WXFieldRefPar* globalBisoField = nullptr;
    WXTextureMarchDollase* texturePanel = nullptr;

    wxDECLARE_EVENT_TABLE();
};

} // namespace Kestrix

#endif
