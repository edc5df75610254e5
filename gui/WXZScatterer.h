#ifndef KESTRIX_GUI_WXZSCATTERER_H
#define KESTRIX_GUI_WXZSCATTERER_H

#include <wx/event.h>

#include "gui/WXScatterer.h"

namespace Kestrix {

class ZAtom;
class ZScatterer;
class WXFieldRefPar;
template <class T> class WXRegistry;

// Ids of the Z-matrix panel and its rows.
enum : int {
    ID_WXZATOM_NAME = 65,
    ID_WXZATOM_SCATTPOW = 66,
    ID_ZSCATTERER_MENU_ATOM = 70,
    ID_ZSCATTERER_MENU_ATOM_ADD = 71,
    ID_ZSCATTERER_MENU_ATOM_CHANGE_PIVOT = 72,
    ID_ZSCATTERER_MENU_PAR_LIMITS_RELAT_BOND = 73,
    ID_ZSCATTERER_MENU_PAR_LIMITS_RELAT_ANGLE = 74,
    ID_ZSCATTERER_MENU_PAR_LIMITS_RELAT_DIHED = 75,
    ID_ZSCATTERER_MENU_FILE = 76,
    ID_ZSCATTERER_MENU_FILE_IMPORT_FHZ = 77,
    ID_ZSCATTERER_MENU_FILE_EXPORT_FHZ = 78,
};

// The panel of a Z-matrix fragment (and of every regular polyhedron): the
// scatterer rows, the orientation, one row window per Z-matrix row, and the
// commands that build and edit the Z-matrix.
class WXZScatterer : public WXScatterer {
public:
    WXZScatterer(wxWindow* parent, ZScatterer* scatterer);

    void OnMenuAddAtom(wxCommandEvent& event);
    // Ids 73 (bond lengths), 74 (bond angles), 75 (dihedral angles).
    void OnMenuSetLimitsRelative(wxCommandEvent& event);
    void OnMenuChangePivotAtom(wxCommandEvent& event);
    void OnMenuImportZMatrix(wxCommandEvent& event);
    void OnMenuExportZMatrix(wxCommandEvent& event);

    // "Phi:", "Chi:", "Psi:" (0 to 2).
    WXFieldRefPar* GetOrientationField(int i) const { return mpOrientationFields[i]; }
    WXRegistry<ZAtom>* GetRowListWindow() const { return mpWXZAtomRegistry; }

private:
    ZScatterer* mpZScatterer;
    WXFieldRefPar* mpOrientationFields[3] = {nullptr, nullptr, nullptr};
    WXRegistry<ZAtom>* mpWXZAtomRegistry = nullptr;

    wxDECLARE_EVENT_TABLE();
};

} // namespace Kestrix

#endif
