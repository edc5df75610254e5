#ifndef KESTRIX_GUI_WXTEXTUREMARCHDOLLASE_H
#define KESTRIX_GUI_WXTEXTUREMARCHDOLLASE_H

#include <wx/event.h>

#include "gui/WXQuorObjBasic.h"
#include "gui/WXRefinableObj.h"

class wxBoxSizer;

namespace Kestrix {

class TextureMarchDollase;
class TexturePhaseMarchDollase;
class WXFieldRefPar;
template <class T> class WXRegistry;

// Menus and commands of the texture panel.
enum : int {
    ID_TEXTURE_MENU_PHASES = 27,
    ID_TEXTURE_MENU_ADDPHASE = 113,
    ID_TEXTURE_MENU_UNUSED = 114,
};

// The texture of a crystalline phase, inside the phase's panel: the one
// command "Add Phase" and the registry panel of the texture's phases, one
// row each. The texture does not know this panel: only the phase's panel
// builds it, and a refresh reaches it through that panel.
class WXTextureMarchDollase : public WXRefinableObj {
public:
    WXTextureMarchDollase(wxWindow* parent, TextureMarchDollase& texture);

    TextureMarchDollase& GetTexture() const { return *texture; }
    WXRegistry<TexturePhaseMarchDollase>* GetPhaseRegistryWindow() const { return phaseRegistryWindow; }

    void OnMenuAddPhase(wxCommandEvent& event);

private:
    void OnMenuUnused(wxCommandEvent& event);

    TextureMarchDollase* texture;
    WXRegistry<TexturePhaseMarchDollase>* phaseRegistryWindow = nullptr;

    wxDECLARE_EVENT_TABLE();
};

// One texture phase as one row of five parameter fields: fraction, March
// coefficient and the direction H, K, L. Built by the phase's WXCreate when
// the phase joins a shown phase registry.
class WXTexturePhaseMarchDollase : public WXQuorObjBasic {
public:
    WXTexturePhaseMarchDollase(wxWindow* parent, TexturePhaseMarchDollase& phase, TextureMarchDollase& texture);
    // The phase forgets its row.
    ~WXTexturePhaseMarchDollase() override;

    void PullFromObject() override;
    void PushToControls() override;
    // Sizes the fields and the row, then passes the change up.
    bool Layout() override;

    TexturePhaseMarchDollase& GetPhase() const { return *phase; }
    // 0 fraction, 1 March coefficient, 2 H, 3 K, 4 L; null when the texture lacks the parameter.
    WXFieldRefPar* GetField(int i) const { return fields[i]; }

private:
    TexturePhaseMarchDollase* phase;
    wxBoxSizer* rowSizer;
    WXQuorObjBasicList childList;
    WXFieldRefPar* fields[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
};

} // namespace Kestrix

#endif
