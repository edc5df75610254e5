// The program. The command line decides whether the GUI toolkit is needed at
// all: a batch run ("-nogui") or the usage ("-h") runs the start-up without
// it, so that they work on machines without a display.
#include <iostream>
#include <string>
#include <vector>

#include "app/StartUp.h"

#ifdef KESTRIX_WITH_GUI
#include <wx/init.h>

#include "app/MyApp.h"
#endif

using namespace Kestrix;

namespace {

// Windows were asked for but cannot be had: one line saying why and how to
// run without them.
int RefuseWindows(const std::string& why)
{
    std::cerr << "Kestrix: " << why << "; run it with -nogui, which needs no windows (-h for help)" << std::endl;
    return kExitStatusFailed;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!CommandLineWantsWindows(args)) return RunStartUp(args).exitStatus;
#ifdef KESTRIX_WITH_GUI
    // The toolkit creates the application object through its registered
    // factory and calls MyApp::OnInit, which runs the same start-up.
    const int status = wxEntry(argc, argv);
    if (ToolkitFailedToStart()) return RefuseWindows("no display to open the windows on");
    return status;
#else
    return RefuseWindows("this build has no windows");
#endif
}
