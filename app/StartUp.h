#ifndef KESTRIX_APP_STARTUP_H
#define KESTRIX_APP_STARTUP_H

#include <string>
#include <vector>

namespace Kestrix {

// The start-up of the program without its windows: the command line, the
// working sets it loads, the random start and the whole batch run. Window
// mode and batch mode share it; only window mode needs the GUI toolkit,
// and only after this has run.

// Exit statuses. A batch run and "-h" end with 1 (not 0), as scripts that
// drive the program expect; 0 is left to the end of the event loop.
constexpr int kExitStatusDone = 1;
// A command line that cannot be obeyed, or a failure that stopped a batch run
// before its output file was written.
constexpr int kExitStatusFailed = 2;

// The settings the command line sets (defaults as a bare start gets them).
struct StartUpSettings {
    bool gui = true;
    long nbTrials = 1000000;
    float finalCost = 0;
    bool silent = false;
    bool randomize = false;
    std::string outputFile = "Varnel-out.xml";
};

// One recognised option met on the command line, with the argument it takes.
struct CommandLineItem {
    std::string option;
    std::string value;
    // The option takes a value but stood last.
    bool missingValue = false;
};

// The recognised options in the order they stand. Arguments that do not begin
// with "-" and unknown options are left out; the argument after an option
// that takes a value is that option's value, never an option itself.
std::vector<CommandLineItem> ReadCommandLine(const std::vector<std::string>& args);

// Whether the start-up will reach the main window: false when "-nogui" or
// "-h" is met, or when an option lacks its value (the start-up then ends
// before any window would exist).
bool CommandLineWantsWindows(const std::vector<std::string>& args);

// The text "-h" prints, ending with an empty line.
const std::string& UsageText();

struct StartUpResult {
    // Window mode: the caller builds the main window and runs the event loop.
    bool openWindows = false;
    // Otherwise the process ends with this status.
    int exitStatus = kExitStatusDone;
    StartUpSettings settings;
    // Failures met on the way in window mode (a working set that did not
    // load), for the main window to show once it stands.
    std::vector<std::string> errors;
};

// Sets the numeric locale to "C", reads the arguments (those after the
// program name) from first to last, printing each confirmation line and
// loading each "-i" file as met, prints the GUI flag, randomises every
// optimiser when asked, and in batch mode runs every optimiser with one
// shared trial count, saves the working set to the output file and prints the
// farewell line. Never throws: every failure is reported on standard error.
StartUpResult RunStartUp(const std::vector<std::string>& args);

} // namespace Kestrix

#endif
