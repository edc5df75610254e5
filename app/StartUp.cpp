#include "app/StartUp.h"

#include <clocale>
#include <exception>
#include <iostream>
#include <limits>
#include <locale>
#include <sstream>

#include "framework/KestrixException.h"
#include "optimisation/OptimizationObj.h"
#include "persistence/WorkingSetXML.h"
#include "persistence/XMLQuorTag.h"

namespace Kestrix {

namespace {

struct OptionRule {
    const char* name;
    bool takesValue;
};

// In the order the options are compared.
constexpr OptionRule kOptions[] = {
    {"-h", false},      {"-nogui", false}, {"-randomize", false}, {"-silent", false},
    {"-finalcost", true}, {"-n", true},    {"-i", true},          {"-o", true},
};

// Reads a number from the start of text as a formatted stream extraction
// does. On success value is set; otherwise it keeps what it held. Either way a
// warning goes to standard error when the text was not wholly a number, since
// "-n 1e5" silently running 1 trial would surprise anyone.
template <class T>
void ReadNumberSetting(const std::string& option, const std::string& text, T& value)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    T read{};
    if (!(in >> read)) {
        const bool overflow = read == std::numeric_limits<T>::max() || read == std::numeric_limits<T>::lowest();
        std::cerr << "Kestrix: " << option << ": '" << text << "' "
                  << (overflow ? "is out of range" : "is not a number") << ", keeping " << value << std::endl;
        return;
    }
    value = read;
    std::string rest;
    std::getline(in, rest);
    if (!rest.empty()) {
        std::cerr << "Kestrix: " << option << ": ignored '" << rest << "' after " << read << " in '" << text << "'"
                  << std::endl;
    }
}

void ReportFailure(const std::string& what, const std::string& why)
{
    std::cerr << "Kestrix: " << what << ": " << why << std::endl;
}

} // namespace

std::vector<CommandLineItem> ReadCommandLine(const std::vector<std::string>& args)
{
    std::vector<CommandLineItem> items;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.empty() || arg[0] != '-') continue;
        for (const OptionRule& rule : kOptions) {
            if (arg != rule.name) continue;
            CommandLineItem item;
            item.option = rule.name;
            if (rule.takesValue) {
                if (i + 1 < args.size()) {
                    item.value = args[++i];
                } else {
                    item.missingValue = true;
                }
            }
            items.push_back(item);
            break;
        }
    }
    return items;
}

bool CommandLineWantsWindows(const std::vector<std::string>& args)
{
    for (const CommandLineItem& item : ReadCommandLine(args)) {
        if (item.option == "-h" || item.option == "-nogui" || item.missingValue) return false;
    }
    return true;
}

const std::string& UsageText()
{
    static const std::string text = "command-line arguments:\n"
                                    "   -i in.xml   : input 'in.xml' file\n"
                                    "   -nogui      : run without GUI, automatically launches optimization\n"
                                    "   -n 10000    : run for 10000 trials at most (use with -nogui)\n"
                                    "   -o out.xml  : output in 'out.xml' (use with -nogui)\n"
                                    "   -randomize  : randomize initial configuration (use with -nogui)\n"
                                    "   -silent     : (almost) no text output (use with -nogui)\n"
                                    "   -finalcost  : run optimization until finalcost is reached (use with -nogui)\n"
                                    "\n";
    return text;
}

namespace {

// Known before any option is obeyed, so that a working set failing to load
// can stop a batch run before anything runs, wherever "-nogui" stands.
struct BatchPlan {
    bool batch = false;
    std::string outputFile;
};

BatchPlan PlanOf(const std::vector<CommandLineItem>& items, const std::string& defaultOutputFile)
{
    BatchPlan plan;
    plan.outputFile = defaultOutputFile;
    for (const CommandLineItem& item : items) {
        plan.batch = plan.batch || item.option == "-nogui";
        if (item.option == "-o" && !item.missingValue) plan.outputFile = item.value;
    }
    return plan;
}

// An option that only sets a setting, with its confirmation line.
void ApplySetting(const CommandLineItem& item, StartUpSettings& s)
{
    if (item.option == "-nogui") {
        s.gui = false;
        std::cout << "Running Varnel without GUI" << std::endl;
    } else if (item.option == "-randomize") {
        s.randomize = true;
        std::cout << "Randomizing parameters before running" << std::endl;
    } else if (item.option == "-silent") {
        s.silent = true;
        std::cout << "Running Varnel quietly" << std::endl;
    } else if (item.option == "-finalcost") {
        ReadNumberSetting(item.option, item.value, s.finalCost);
        std::cout << "Varnel will stop after reaching cost:" << s.finalCost << std::endl;
    } else if (item.option == "-n") {
        ReadNumberSetting(item.option, item.value, s.nbTrials);
        std::cout << "Varnel will run for " << s.nbTrials << " trials" << std::endl;
    } else if (item.option == "-o") {
        s.outputFile = item.value;
    }
}

// Loads one "-i" file. False when the start-up must end (a batch run with a
// working set that did not load); in window mode the failure is kept for the
// main window.
bool LoadWorkingSet(const std::string& fileName, const BatchPlan& plan, StartUpResult& result)
{
    try {
        TakeSkippedXMLElements(); // notes of earlier reads are not this file's
        LoadAllObjectsXML(fileName);
        const std::string skipped = TakeSkippedXMLElements().Describe();
        if (!skipped.empty()) ReportFailure("'" + fileName + "'", skipped);
    } catch (...) {
        const std::string why = DescribeCurrentFailure();
        ReportFailure("could not load '" + fileName + "'", why);
        if (plan.batch) {
            std::cerr << "Kestrix: nothing was run and '" << plan.outputFile << "' was not written" << std::endl;
            result.exitStatus = kExitStatusFailed;
            return false;
        }
        result.errors.push_back("Could not load '" + fileName + "':\n" + why);
    }
    return true;
}

// Obeys the options in order. False when the start-up ends here ("-h", an
// option without its value, a batch working set that did not load).
bool ApplyCommandLine(const std::vector<CommandLineItem>& items, const BatchPlan& plan, StartUpResult& result)
{
    for (const CommandLineItem& item : items) {
        if (item.missingValue) {
            ReportFailure(item.option, "needs a value after it");
            std::cout << UsageText() << std::flush;
            result.exitStatus = kExitStatusFailed;
            return false;
        }
        if (item.option == "-h") {
            std::cout << UsageText() << std::flush;
            result.exitStatus = kExitStatusDone;
            return false;
        }
        if (item.option == "-i") {
            if (!LoadWorkingSet(item.value, plan, result)) return false;
        } else {
            ApplySetting(item, result.settings);
        }
    }
    return true;
}

// False when a batch run must end because the random start failed.
bool RandomizeOptimisers(StartUpResult& result)
{
    try {
        for (long i = 0; i < gOptimizationObjRegistry.GetCount(); ++i) {
            gOptimizationObjRegistry.GetByIndex(i).RandomizeInitialConfiguration();
        }
    } catch (...) {
        const std::string why = DescribeCurrentFailure();
        ReportFailure("could not randomize the initial configuration", why);
        if (!result.settings.gui) {
            result.exitStatus = kExitStatusFailed;
            return false;
        }
        result.errors.push_back("Could not randomize the initial configuration:\n" + why);
    }
    return true;
}

// Where the results of a failed batch run went: once trials have been made,
// the working set in memory holds the only copy of them.
void ReportRescueFile()
{
    const RescueSaveOutcome rescue = SaveRescueFile();
    if (rescue.saved) {
        std::cerr << "Kestrix: the results of the trials made were saved to '" << rescue.path << "'" << std::endl;
    } else if (rescue.attempted) {
        std::cerr << "Kestrix: the results of the trials made are lost: no rescue file could be written to '"
                  << rescue.path << "': " << rescue.failure << std::endl;
    } else {
        std::cerr << "Kestrix: no rescue file was written" << std::endl;
    }
}

// Every optimiser in turn on one shared trial count, then the save.
void RunBatch(StartUpResult& result)
{
    const StartUpSettings& s = result.settings;
    TrialCounter nbTrials{s.nbTrials};
    std::string failed;
    try {
        // A failure makes no rescue file of its own: the one below is written
        // after the failed run has put back its best configuration, and only
        // when trials were made.
        const RescueSaveSuspension heldBack;
        // The registry is read afresh at each step: a run may register objects.
        for (long i = 0; i < gOptimizationObjRegistry.GetCount(); ++i) {
            OptimizationObj& opt = gOptimizationObjRegistry.GetByIndex(i);
            failed = "the optimization '" + opt.GetName() + "' failed ('" + s.outputFile + "' was not written)";
            opt.Optimize(nbTrials, s.silent, s.finalCost);
        }
        failed = "could not save the working set to '" + s.outputFile + "'";
        SaveAllObjectsXML(s.outputFile);
    } catch (...) {
        ReportFailure(failed, DescribeCurrentFailure());
        if (nbTrials.load() < s.nbTrials) ReportRescueFile();
        result.exitStatus = kExitStatusFailed;
        return;
    }
    std::cout << "End of Varnel execution. Bye !" << std::endl;
    result.exitStatus = kExitStatusDone;
}

} // namespace

StartUpResult RunStartUp(const std::vector<std::string>& args)
{
    // Numbers in typed fields, labels and file names use "." whatever the
    // user's locale.
    std::setlocale(LC_NUMERIC, "C");
    InstallWorkingSetWriter();

    StartUpResult result;
    const std::vector<CommandLineItem> items = ReadCommandLine(args);
    const BatchPlan plan = PlanOf(items, result.settings.outputFile);
    if (!ApplyCommandLine(items, plan, result)) return result;

    std::cout << (result.settings.gui ? "1" : "0") << std::endl;
    if (result.settings.randomize && !RandomizeOptimisers(result)) return result;
    if (result.settings.gui) {
        result.openWindows = true;
        return result;
    }
    if (gOptimizationObjRegistry.GetCount() == 0)
        std::cout << "Varnel found no optimization to run: the working set is saved as loaded" << std::endl;
    RunBatch(result);
    return result;
}

} // namespace Kestrix
