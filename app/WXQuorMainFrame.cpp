/*
 * Builds the main window and carries out its menu commands on the global registries. Each notebook
 * page holds the window of one registry, so a command that creates an object never touches the
 * notebook itself. Commands that load, save or create are refused while an optimiser runs, and
 * otherwise work inside a try block whose handler reports the failure. Status text reaches the
 * window through gMainFrame, which MyApp::OnInit sets after construction and the destructor
 * clears. InstallProgramWindowHooks has to run before the frame is built, or the pages stay empty.
 */
#include "app/WXQuorMainFrame.h"

#include <iostream>

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/thread.h>
#include <wx/tooltip.h>

#include "app/StartUp.h"
#include "diffraction/DiffractionDataSingleCrystal.h"
#include "diffraction/PowderPattern.h"
#include "framework/KestrixException.h"
#include "gui/DialogFunctions.h"
#include "gui/FileChooser.h"
#include "gui/InstallCrystalWindowHooks.h"
#include "gui/InstallPowderWindowHooks.h"
#include "gui/InstallWindowHooks.h"
#include "gui/WXDiffractionSingleCrystal.h"
#include "gui/WXField.h"
#include "gui/WXOptimizationObj.h"
#include "gui/WXRadiation.h"
#include "gui/WXRegistry.h"
#include "optimisation/MonteCarloObj.h"
#include "optimisation/OptimizationObj.h"
#include "persistence/WorkingSetXML.h"
#include "structure/Crystal.h"

namespace Kestrix {

// Atomic because a worker thread may test it in ShowStatusBarMessage while the main thread sets or
// clears it. It does not own the frame.
std::atomic<WXQuorMainFrame*> gMainFrame{nullptr};

// clang-format off
wxBEGIN_EVENT_TABLE(WXQuorMainFrame, wxFrame)
    EVT_MENU(MENU_FILE_QUIT, WXQuorMainFrame::OnQuit)
    EVT_MENU(MENU_HELP_ABOUT, WXQuorMainFrame::OnAbout)
    EVT_MENU(MENU_HELP_TOGGLETOOLTIP, WXQuorMainFrame::OnToggleTooltips)
    EVT_MENU(MENU_FILE_LOAD, WXQuorMainFrame::OnLoad)
    EVT_MENU(MENU_FILE_SAVE, WXQuorMainFrame::OnSave)
    EVT_MENU(MENU_OBJECT_CREATE_CRYSTAL, WXQuorMainFrame::OnAddCrystal)
    EVT_MENU(MENU_OBJECT_CREATE_POWDERPATTERN, WXQuorMainFrame::OnAddPowderPattern)
    EVT_MENU(MENU_OBJECT_CREATE_SINGLECRYSTALDATA, WXQuorMainFrame::OnAddSingleCrystalData)
    EVT_MENU(MENU_OBJECT_CREATE_GLOBALOPT, WXQuorMainFrame::OnAddGlobalOptimObj)
wxEND_EVENT_TABLE()
// clang-format on

namespace {

// One page of the notebook: a scrolled window with the registry's window in it.
template <class T>
void AddRegistryPage(wxNotebook* notebook, ObjRegistry<T>& registry, const wxString& label, int heightUnits)
{
    // The page is a child of the notebook, which destroys it, so nothing here deletes it.
    wxScrolledWindow* page = new wxScrolledWindow(notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                                  wxHSCROLL | wxVSCROLL);
    // One scroll unit is 10 pixels: heightUnits of 1000 gives a scrollable area 10000 pixels high,
    // 500 gives 5000. Zero horizontal units means there is no range to scroll sideways.
    page->SetScrollbars(10, 10, 0, heightUnits);
    // A build without the windows of these objects keeps the page empty
    // rather than failing the whole start-up.
    if (RegistryWindowHooks<T>::create) registry.WXCreate(page);
    // The last argument selects the page as it is added, so the page added last, "Global
    // Optimization", is in front when the window opens.
    notebook->AddPage(page, label, true);
}

} // namespace

void InstallProgramWindowHooks()
{
    static bool installed = false;
    if (installed) return;
    InstallWindowHooks();
    InstallCrystalWindowHooks();
    InstallPowderWindowHooks();
    InstallRadiationWindowHooks();
    InstallSingleCrystalWindowHooks();
    InstallOptimizationWindowHooks();
    // Set last: if one of the installers throws, the flag stays false and a later call runs them
    // all again.
    installed = true;
}

// The menus, menu bar, notebook and sizer made with new pass to the toolkit: the menus belong to
// the bar, the others to the frame. They must not be deleted here or kept as separately owned
// objects.
WXQuorMainFrame::WXQuorMainFrame(const wxString& title, const wxPoint& pos, const wxSize& size)
    : wxFrame(nullptr, wxID_ANY, title, pos, size, wxDEFAULT_FRAME_STYLE)
{
    wxMenu* fileMenu = new wxMenu;
    fileMenu->Append(MENU_FILE_LOAD, "Load", "Load some objects");
    fileMenu->Append(MENU_FILE_SAVE, "Save", "Save Evrything...");
    // The text after the tab is the keyboard shortcut, and "&" marks the letter that picks the
    // entry in the open menu.
    fileMenu->Append(MENU_FILE_QUIT, "E&xit\tAlt-Q", "Quit ");

    wxMenu* objectMenu = new wxMenu;
    objectMenu->Append(MENU_OBJECT_CREATE_CRYSTAL, "New Crystal", "Add a new Crystal structure");
    objectMenu->Append(MENU_OBJECT_CREATE_POWDERPATTERN, "New PowderPattern", "Add a new PowderPattern Object");
    objectMenu->Append(MENU_OBJECT_CREATE_SINGLECRYSTALDATA, "New Single Crystal Diffraction",
                       "Add a new Single Crystal Diffraction Object");
    objectMenu->Append(MENU_OBJECT_CREATE_GLOBALOPT, "New Monte-Carlo Object", "Add a new Monte-Carlo Object");

    wxMenu* helpMenu = new wxMenu;
    helpMenu->Append(MENU_HELP_ABOUT, "&About...", "About Kestrix...");
    helpMenu->Append(MENU_HELP_TOGGLETOOLTIP, "Toggle Tooltip", "Set Tooltips on/off");

    wxMenuBar* menuBar = new wxMenuBar;
    menuBar->Append(fileMenu, "&File");
    menuBar->Append(objectMenu, "&Objects");
    menuBar->Append(helpMenu, "&Help");
    SetMenuBar(menuBar);

    // The bar must exist before SetStatusText is called, here and later from ShowStatusBarMessage.
    CreateStatusBar(1);
    SetStatusText("Welcome to Kestrix++!", 0);

    wxNotebook* notebook = new wxNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "notebook");
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    // Proportion 1 with wxEXPAND lets the notebook take all the room the frame has, less a border
    // of 2 pixels.
    sizer->Add(notebook, 1, wxEXPAND | wxALL, 2);
    SetSizer(sizer);

    AddRegistryPage<Crystal>(notebook, gCrystalRegistry, "Crystals", 1000);
    AddRegistryPage<PowderPattern>(notebook, gPowderPatternRegistry, "Powder Diffraction", 500);
    AddRegistryPage<DiffractionDataSingleCrystal>(notebook, gDiffractionDataSingleCrystalRegistry,
                                                  "Single Crystal Diffraction", 500);
    AddRegistryPage<OptimizationObj>(notebook, gOptimizationObjRegistry, "Global Optimization", 500);

    // Smaller, the toolkit cannot place the notebook's tabs (it complains at
    // every resize) and the page in front has no room left; at this size the
    // menus, a page with its tab arrows and the status bar still show.
    SetMinSize(FromDIP(wxSize(360, 240)));

    Show(true);
    Layout();

    // The handler is called directly and ignores the event, which only fills its parameter. The
    // call returns once the box is closed; until then OnInit has set neither gMainFrame nor the
    // message hook, so no user message reaches the status bar.
    wxCommandEvent about(wxEVT_MENU, MENU_HELP_ABOUT);
    OnAbout(about);

    // In milliseconds, and for every tool tip of the program.
    wxToolTip::SetDelay(500);
}

WXQuorMainFrame::~WXQuorMainFrame()
{
    WXQuorMainFrame* self = this;
    // Clears the pointer only if it still refers to this frame, so destroying some other frame
    // leaves the current one registered. The local copy is needed because the exchange writes the
    // value it found into its first argument on a mismatch.
    gMainFrame.compare_exchange_strong(self, nullptr);
}

// True tells close handlers that they cannot veto the closing.
void WXQuorMainFrame::OnQuit(wxCommandEvent&) { Close(true); }

wxString AboutText()
{
    return "Kestrix (VARNEL) 1.0\n"
           "Crystal structure solution from diffraction data\n"
           "by global optimisation in direct space.\n\n"
           "Authors: the Kestrix developers,\n"
           "Laboratory of Crystallography\n"
           "contact: kestrix-developers@example.org\n\n"
           "This program is free software: you may redistribute it\n"
           "and/or modify it under the terms of the GNU General Public\n"
           "License, version 2 or later. It comes with no warranty.";
}

void WXQuorMainFrame::OnAbout(wxCommandEvent&)
{
    GetDialogFunctions().messageBox(this, AboutText(), "About Varnel", wxOK | wxICON_INFORMATION);
}

void WXQuorMainFrame::OnToggleTooltips(wxCommandEvent&)
{
    // Static rather than a member, since wxToolTip::Enable acts on the whole program. It starts
    // true to match the toolkit, so the first use of the command turns the tips off.
    static bool tooltipsOn = true;
    tooltipsOn = !tooltipsOn;
    wxToolTip::Enable(tooltipsOn);
}

void WXQuorMainFrame::ReportFailure(const wxString& what)
{
    const std::string why = DescribeCurrentException();
    // The reason also goes to standard error, where it remains after the box is closed.
    std::cerr << "Kestrix: " << what.ToStdString() << ": " << why << std::endl;
    GetDialogFunctions().messageBox(this, what + ":\n" + wxString::FromUTF8(why), "Error", wxOK | wxICON_ERROR);
}

bool WXQuorMainFrame::RefuseWhileOptimizing()
{
    // Stops at the first running optimiser, so one message appears even if several run. With an
    // empty registry nothing is refused.
    for (long i = 0; i < gOptimizationObjRegistry.GetCount(); ++i) {
        if (gOptimizationObjRegistry.GetByIndex(i).IsOptimizing()) {
            ShowWhooops(this, "An optimization is running: stop it first.");
            return true;
        }
    }
    return false;
}

void WXQuorMainFrame::OnLoad(wxCommandEvent&)
{
    // Checked before the file chooser opens, so the user is not asked for a file that would then
    // be refused.
    if (RefuseWhileOptimizing()) return;
    const wxString path = GetFileChooser()(this, "Choose File :", "*.xml", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    // An empty path counts as a cancelled choice: the command ends without a message.
    if (path.empty()) return;
    try {
        LoadAllObjectsXML(path.utf8_string());
    } catch (...) {
        // The objects of the file read whole before the failure stay, and
        // those loaded before are untouched: the user is told which is which.
        wxString kept;
        // Rethrows the exception being handled, to sort it by type. Once the inner handler ends,
        // the original exception is current again, which DescribeCurrentFailure below depends on.
        try {
            throw;
        } catch (const WorkingSetLoadFailure& failure) {
            // The count picks the sentence: 0 gives "No object of the file was loaded.", 3 gives
            // "3 objects of the file, read before the failure, were loaded." For other exceptions
            // kept stays empty, so the box says nothing on this point.
            const long loaded = failure.GetLoadedObjectCount();
            if (loaded <= 0)
                kept = "No object of the file was loaded.\n";
            else if (loaded == 1)
                kept = "1 object of the file, read before the failure, was loaded.\n";
            else
                kept = wxString::Format("%ld objects of the file, read before the failure, were loaded.\n", loaded);
        } catch (...) {
            // Not the reader's refusal (no memory left): how far it got is not known.
        }
        const std::string why = DescribeCurrentFailure();
        std::cerr << "Kestrix: could not load '" << path.utf8_string() << "': " << why << std::endl;
        GetDialogFunctions().messageBox(this,
                                        "Could not load '" + path + "':\n" + wxString::FromUTF8(why) + "\n\n" +
                                            kept + "The objects loaded before are unchanged.",
                                        "Error", wxOK | wxICON_ERROR);
    }
}

void WXQuorMainFrame::OnSave(wxCommandEvent&)
{
    // Has to come before the save, or input still pending in a field would be absent from the
    // file.
    ApplyPendingFieldInput();
    if (RefuseWhileOptimizing()) return;
    // The overwrite flag asks the dialog to confirm replacing an existing file; no check of that
    // is made here.
    const wxString path =
        GetFileChooser()(this, "Choose File to save all objects:", "*.xml", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (path.empty()) return;
    try {
        SaveAllObjectsXML(path.utf8_string());
    } catch (...) {
        ReportFailure("Could not save to '" + path + "'");
    }
}

void WXQuorMainFrame::OnAddCrystal(wxCommandEvent&)
{
    if (RefuseWhileOptimizing()) return;
    try {
        // The pointer is neither kept nor deleted by this command: the object lives on after it
        // returns, and after the window closes.
        Crystal* crystal = new Crystal;
        crystal->SetName("Change Me!");
        // Its window was built before it had a name.
        crystal->RefreshDisplay();
    } catch (...) {
        ReportFailure("Could not create a crystal");
    }
}

void WXQuorMainFrame::OnAddPowderPattern(wxCommandEvent&)
{
    if (RefuseWhileOptimizing()) return;
    try {
        PowderPattern* pattern = new PowderPattern;
        pattern->SetName("Change Me!");
        // After SetName, for the same reason as with a crystal: an earlier refresh would still
        // show the object unnamed.
        pattern->RefreshDisplay();
    } catch (...) {
        ReportFailure("Could not create a powder pattern");
    }
}

void WXQuorMainFrame::OnAddSingleCrystalData(wxCommandEvent&)
{
    ApplyPendingFieldInput();
    if (RefuseWhileOptimizing()) return;
    try {
        // The data object's constructor takes a crystal by reference, so none can be made without
        // one. Testing first gives the user a reason instead of an empty list.
        if (gCrystalRegistry.GetCount() == 0) {
            ShowWhooops(this, "There is no crystal structure to choose: create a Crystal first.");
            return;
        }
        int choice = -1;
        Crystal* crystal = ChooseFromRegistry<Crystal>(gCrystalRegistry, this, "Choose a Crystal Structure:", choice);
        // Null means nothing was chosen, and the command ends without creating anything.
        if (crystal == nullptr) return;
        DiffractionDataSingleCrystal* data = new DiffractionDataSingleCrystal(*crystal);
        data->SetName("Change Me!");
        data->RefreshDisplay();
    } catch (...) {
        ReportFailure("Could not create single crystal diffraction data");
    }
}

void WXQuorMainFrame::OnAddGlobalOptimObj(wxCommandEvent&)
{
    if (RefuseWhileOptimizing()) return;
    try {
        // The name goes in through the constructor, so no SetName and refresh follow as they do
        // for the other objects. The result of new is dropped on purpose: nothing here owns the
        // object.
        new MonteCarloObj("Change Me!");
    } catch (...) {
        ReportFailure("Could not create a Monte-Carlo object");
    }
}

void ShowStatusBarMessage(const std::string& text)
{
    // Both are tested because the worker path below calls through wxTheApp, while the text needs a
    // frame to appear in.
    if (gMainFrame.load() == nullptr || wxTheApp == nullptr) {
        PrintUserMessage(text);
        return;
    }
    // Converted to a string of its own and captured by value, since a queued call runs after this
    // function has returned and text may be gone.
    const wxString message = wxString::FromUTF8(text);
    auto show = [message]() {
        // The pointer is read again when the call runs: a frame that was there at the test above
        // may have closed since, and the message is then dropped.
        if (WXQuorMainFrame* frame = gMainFrame.load()) frame->SetStatusText(message, 0);
    };
    // Windows may only be touched from the main thread. There the text shows at once, whereas a
    // worker's text waits for the event loop, so a later message from the main thread can appear
    // before it.
    if (wxThread::IsMain()) {
        show();
    } else {
        // The application outlives the frame, so the queued call is safe even
        // if the window closes before the main thread gets to it.
        wxTheApp->CallAfter(show);
    }
}

} // namespace Kestrix
