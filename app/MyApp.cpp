/*
 * Runs window mode. The toolkit makes the application object through the registered factory, calls
 * Initialize, then OnInit, which installs the window hooks, runs the shared start-up and only then
 * builds the main window, so "-i" files are loaded before any window exists. A toolkit that cannot
 * start leaves only a flag, which main reads once wxEntry has returned.
 */
#include "app/MyApp.h"

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include <wx/log.h>

#include "app/StartUp.h"
#include "app/WXQuorMainFrame.h"
#include "framework/KestrixException.h"
#include "gui/DialogFunctions.h"

namespace Kestrix {

namespace {

void ShowFailure(const std::string& text)
{
    std::cerr << "Kestrix: " << text << std::endl;
    GetDialogFunctions().messageBox(nullptr, wxString::FromUTF8(text), "Error", wxOK | wxICON_ERROR);
}

// Hands the factory to the toolkit while static objects are built.
const wxAppInitializer RegisterAppFactory(CreateMyApp);

bool gToolkitFailed = false;

} // namespace

wxAppConsole* CreateMyApp() { return new MyApp; }

bool ToolkitFailedToStart() { return gToolkitFailed; }

MyApp::~MyApp() = default;

bool MyApp::Initialize(int& argCount, wxChar** args)
{
    // The toolkit's message ("is DISPLAY set properly?") does not say that the
    // program can run without windows: main reports the failure instead.
    wxLogNull quiet;
    if (wxApp::Initialize(argCount, args)) return true;
    gToolkitFailed = true;
    return false;
}

bool MyApp::OnInit()
{
    std::vector<std::string> args;
    // Index 0 is the program name, which RunStartUp does not expect.
    for (int i = 1; i < argc; ++i) args.push_back(std::string(argv[i].mb_str()));
    try {
        InstallProgramWindowHooks();
    } catch (...) {
        ShowFailure("the windows could not be set up: " + DescribeCurrentException());
        return false;
    }

    StartUpResult startUp = RunStartUp(args);
    // Returning false would leave the exit status to the toolkit; exiting here keeps the
    // start-up's own.
    if (!startUp.openWindows) std::exit(startUp.exitStatus);

    WXQuorMainFrame* frame = nullptr;
    try {
        // Never deleted here: the toolkit destroys a top-level window after it closes.
        frame = new WXQuorMainFrame("VARNEL: Crystal structure solution, version 1.0", wxPoint(50, 50),
                                    wxSize(550, 400));
    } catch (...) {
        ShowFailure("the main window could not be built: " + DescribeCurrentException());
        return false;
    }
    gMainFrame = frame;
    // Follows gMainFrame, since the function falls back to standard output while that pointer is
    // null.
    gUserMessageHook = ShowStatusBarMessage;
    for (const std::string& error : startUp.errors) {
        GetDialogFunctions().messageBox(frame, wxString::FromUTF8(error), "Error", wxOK | wxICON_ERROR);
    }
    return true;
}

bool MyApp::OnExceptionInMainLoop()
{
    const std::string why = DescribeCurrentException();
    ShowFailure("a command failed: " + why);
    // True keeps the event loop running; false would end it.
    return true;
}

void MyApp::OnUnhandledException()
{
    std::cerr << "Kestrix: unexpected failure: " << DescribeCurrentException() << std::endl;
}

} // namespace Kestrix
