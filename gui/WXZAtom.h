#ifndef KESTRIX_GUI_WXZATOM_H
#define KESTRIX_GUI_WXZATOM_H

#include <wx/event.h>

#include "gui/WXQuorObjBasic.h"

class wxBoxSizer;

namespace Kestrix {

class ZAtom;
class WXFieldChoice;
class WXFieldRefPar;
class WXFieldString;

// The window of one Z-matrix row, in its fragment's row list: the name, the
// scattering power (a button to choose another), and, as far as the row uses
// them, its bond length, bond angle and dihedral angle, each labelled with
// the row it refers to.
class WXZAtom : public WXQuorObjBasic {
public:
    WXZAtom(wxWindow* parent, ZAtom* row);

    // The children's copies only; the row list drives the push.
    void PullFromObject() override;
    void PushToControls() override;
    bool Layout() override;

    void OnChangeScatteringPower(wxCommandEvent& event);

    WXFieldString* GetNameField() const { return mpFieldName; }
    WXFieldChoice* GetTypeButton() const { return mpFieldScattPower; }
    // Bond length (0), bond angle (1), dihedral angle (2); null when the row
    // does not use it.
    WXFieldRefPar* GetParField(int i) const { return mpParFields[i]; }

private:
    ZAtom* mpZAtom;
    wxBoxSizer* mpRowSizer;
    WXQuorObjBasicList mChildList;
    WXFieldString* mpFieldName = nullptr;
    WXFieldChoice* mpFieldScattPower = nullptr;
    WXFieldRefPar* mpParFields[3] = {nullptr, nullptr, nullptr};

    wxDECLARE_EVENT_TABLE();
};

} // namespace Kestrix

#endif
