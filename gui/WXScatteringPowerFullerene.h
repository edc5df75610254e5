#ifndef KESTRIX_GUI_WXSCATTERINGPOWERFULLERENE_H
#define KESTRIX_GUI_WXSCATTERINGPOWERFULLERENE_H

#include <memory>

#include <wx/event.h>

#include "gui/WXRefinableObj.h"

namespace Kestrix {

class ParFieldGroup;
class ScatteringPowerFullerene;
class WXFieldRefPar;

// The panel of a fullerene-like shell: its radius and atom count, the Biso
// of the atoms of the shell, and the colour menu.
class WXScatteringPowerFullerene : public WXRefinableObj {
public:
    WXScatteringPowerFullerene(wxWindow* parent, ScatteringPowerFullerene* power);
    ~WXScatteringPowerFullerene() override;

    // Re-initialising the shell (loading does) replaces its atomic power and
    // with it the Biso parameter: the row follows the new one.
    void PushToControls() override;

    void OnMenuSetRGBColour(wxCommandEvent& event);

    WXFieldRefPar* GetRadiusField() const;
    WXFieldRefPar* GetAtomCountField() const;
    WXFieldRefPar* GetBisoField() const;

private:
    ScatteringPowerFullerene* mpPower;
    std::unique_ptr<ParFieldGroup> mShellFields;
    std::unique_ptr<ParFieldGroup> mBisoField;

    wxDECLARE_EVENT_TABLE();
};

} // namespace Kestrix

#endif
