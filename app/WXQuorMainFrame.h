#ifndef KESTRIX_APP_WXQUORMAINFRAME_H
#define KESTRIX_APP_WXQUORMAINFRAME_H

#include <atomic>
#include <string>

#include <wx/frame.h>

namespace Kestrix {

// The single top-level window: menus to load, save and create objects, a
// one-field status bar, and a notebook of four scrolled pages showing the
// registries of crystals, powder patterns, single-crystal data and
// optimisers. Closing it ends the event loop and the program; the objects it
// shows outlive it.
class WXQuorMainFrame : public wxFrame {
public:
    // Builds and shows the frame, then shows the About box (modal) and sets
    // the tool-tip delay.
    WXQuorMainFrame(const wxString& title, const wxPoint& pos, const wxSize& size);
    ~WXQuorMainFrame() override;

    // The menu commands. Failures are shown to the user in a message box and
    // leave the window working.
    void OnQuit(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnToggleTooltips(wxCommandEvent& event);
    void OnLoad(wxCommandEvent& event);
    void OnSave(wxCommandEvent& event);
    void OnAddCrystal(wxCommandEvent& event);
    void OnAddPowderPattern(wxCommandEvent& event);
    void OnAddSingleCrystalData(wxCommandEvent& event);
    void OnAddGlobalOptimObj(wxCommandEvent& event);

private:
    // Shows a failure caught by a command (call inside a catch block).
    void ReportFailure(const wxString& what);
    // While an optimisation runs its worker reads and changes the registries
    // (best configurations, autosaves): the commands that would touch them at
    // the same time are refused, with a message. True when refused.
    bool RefuseWhileOptimizing();

    wxDECLARE_EVENT_TABLE();
};

// Menu command ids of the main window.
enum MainFrameMenuId {
    MENU_FILE_QUIT = 0,
    MENU_HELP_ABOUT = 1,
    MENU_HELP_TOGGLETOOLTIP = 2,
    MENU_FILE_LOAD = 3,
    MENU_FILE_SAVE = 5,
    MENU_OBJECT_CREATE_CRYSTAL = 6,
    MENU_OBJECT_CREATE_POWDERPATTERN = 7,
    MENU_OBJECT_CREATE_SINGLECRYSTALDATA = 8,
    MENU_OBJECT_CREATE_GLOBALOPT = 9,
};

// The main window once start-up has built it; null before and after.
extern std::atomic<WXQuorMainFrame*> gMainFrame;

// The user-message function of window mode: the text replaces what field 0 of
// the main window's status bar shows. Callable from any thread; from a worker
// the text is handed to the main thread. Without a main window the text goes
// to standard output, as the default does.
void ShowStatusBarMessage(const std::string& text);

// Installs the window operations of every object class (once; before the
// first window is built).
void InstallProgramWindowHooks();

// The text of the About box.
wxString AboutText();

} // namespace Kestrix

#endif
