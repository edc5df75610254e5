// The program. The command line decides whether the GUI toolkit is needed at
// all: a batch run ("-nogui") or the usage ("-h") runs the start-up without
// it, so that they work on machines without a display.
#include <iostream>
#include <string>
#include <vector>

#include "app/StartUp.h"

#ifdef KESTRIX_WITH_GUI
#include <wx/init.h>
#endif

using namespace Kestrix;

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!CommandLineWantsWindows(args)) return RunStartUp(args).exitStatus;
#ifdef KESTRIX_WITH_GUI
    // The toolkit creates the application object through its registered
    // factory and calls MyApp::OnInit, which runs the same start-up.
    return wxEntry(argc, argv);
#else
    std::cerr << "Kestrix: this build has no windows; run it with -nogui (-h for help)" << std::endl;
    return kExitStatusFailed;
#endif
}
