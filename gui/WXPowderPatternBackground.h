#ifndef KESTRIX_GUI_WXPOWDERPATTERNBACKGROUND_H
#define KESTRIX_GUI_WXPOWDERPATTERNBACKGROUND_H

#include <wx/event.h>

#include "gui/WXRefinableObj.h"

namespace Kestrix {

class PowderPatternBackground;

// Menus and commands of the background panel.
enum : int {
    ID_POWDERBACKGROUND_MENU_OBJECT = 27,
    ID_POWDERBACKGROUND_MENU_IMPORT = 109,
};

// The panel of a background interpolated between user points: it only
// imports the points (which have no rows here).
class WXPowderPatternBackground : public WXRefinableObj {
public:
    WXPowderPatternBackground(wxWindow* parent, PowderPatternBackground* background);

    PowderPatternBackground* GetBackground() const { return background; }

    void OnMenuImportBackground(wxCommandEvent& event);

private:
    PowderPatternBackground* background;

    wxDECLARE_EVENT_TABLE();
};

} // namespace Kestrix

#endif
