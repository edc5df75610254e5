#ifndef KESTRIX_APP_MYAPP_H
#define KESTRIX_APP_MYAPP_H

#include <wx/app.h>

namespace Kestrix {

// The application object of window mode. Its initialisation runs the shared
// start-up (command line, "-i" files, random start) and then opens the main
// window and routes the user messages to its status bar.
class MyApp : public wxApp {
public:
    ~MyApp() override;
    // The toolkit's own start, whose failure (no display to open windows on)
    // is remembered for the program to report in its own words.
    bool Initialize(int& argCount, wxChar** args) override;
    bool OnInit() override;
    // A failure that escaped a window's command is shown to the user and the
    // program goes on, rather than ending with the user's unsaved work.
    bool OnExceptionInMainLoop() override;
    void OnUnhandledException() override;
};

// The application factory handed to the toolkit at static initialisation.
wxAppConsole* CreateMyApp();

// Whether the toolkit could not start (no display): set by MyApp::Initialize.
bool ToolkitFailedToStart();

} // namespace Kestrix

#endif
