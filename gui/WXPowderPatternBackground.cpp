/*
 * Builds the small panel of a background and passes a chosen file of points to the background
 * object, inside GuardCommand; the panel keeps no copy of the points.
 */
#include "gui/WXPowderPatternBackground.h"

#include <string>

#include <wx/filedlg.h>

#include "diffraction/PowderPatternBackground.h"
#include "gui/CommandGuard.h"
#include "gui/FileChooser.h"
#include "gui/StringConversion.h"

namespace Kestrix {

wxBEGIN_EVENT_TABLE(WXPowderPatternBackground, WXRefinableObj)
    EVT_MENU(ID_POWDERBACKGROUND_MENU_IMPORT, WXPowderPatternBackground::OnMenuImportBackground)
wxEND_EVENT_TABLE()

WXPowderPatternBackground::WXPowderPatternBackground(wxWindow* parentWindow, PowderPatternBackground* shown)
    : WXRefinableObj(parentWindow, shown), background(shown)
{
    title->SetForegroundColour(wxColour(0, 255, 0));
    // Menu id 27 is also used by the other pattern panels, which works because it is looked up in
    // this panel's own menu bar. The item's id, 109, differs from theirs.
    menuBar->AddMenu("Object", ID_POWDERBACKGROUND_MENU_OBJECT);
    menuBar->AddMenuItem(ID_POWDERBACKGROUND_MENU_OBJECT, ID_POWDERBACKGROUND_MENU_IMPORT, "Import");
    Layout();
}

void WXPowderPatternBackground::OnMenuImportBackground(wxCommandEvent& /*event*/)
{
    const wxString path = GetFileChooser()(this, "Choose background file with 2Theta Ibackgd", "*.*",
                                           wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    // A cancelled dialog leaves the present background untouched.
    if (path.empty()) return;
    const std::string fileName = FromWxString(path);
    GuardCommand(this, [&]() { background->ImportUserBackground(fileName); });
}

} // namespace Kestrix
