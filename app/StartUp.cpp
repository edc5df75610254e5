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

StartUpResult RunStartUp(const std::vector<std::string>& args)
{
    // Numbers in typed fields, labels and file names use "." whatever the
    // user's locale.
    std::setlocale(LC_NUMERIC, "C");
    InstallWorkingSetWriter();

    StartUpResult result;
    StartUpSettings& s = result.settings;
    const std::vector<CommandLineItem> items = ReadCommandLine(args);
    // Known at once so that a working set failing to load can stop a batch
    // run before anything runs, wherever "-nogui" stands.
    bool batch = false;
    std::string outputFile = s.outputFile;
    for (const CommandLineItem& item : items) {
        batch = batch || item.option == "-nogui";
        if (item.option == "-o" && !item.missingValue) outputFile = item.value;
    }

    for (const CommandLineItem& item : items) {
        if (item.missingValue) {
            ReportFailure(item.option, "needs a value after it");
            std::cout << UsageText() << std::flush;
            result.exitStatus = kExitStatusFailed;
            return result;
        }
        if (item.option == "-h") {
            std::cout << UsageText() << std::flush;
            result.exitStatus = kExitStatusDone;
            return result;
        } else if (item.option == "-nogui") {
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
        } else if (item.option == "-i") {
            try {
                LoadAllObjectsXML(item.value);
            } catch (...) {
                const std::string why = DescribeCurrentException();
                ReportFailure("could not load '" + item.value + "'", why);
                if (batch) {
                    std::cerr << "Kestrix: nothing was run and '" << outputFile << "' was not written" << std::endl;
                    result.exitStatus = kExitStatusFailed;
                    return result;
                }
                result.errors.push_back("Could not load '" + item.value + "':\n" + why);
            }
        } else if (item.option == "-o") {
            s.outputFile = item.value;
        }
    }

    std::cout << (s.gui ? "1" : "0") << std::endl;

    if (s.randomize) {
        try {
            for (long i = 0; i < gOptimizationObjRegistry.GetCount(); ++i) {
                gOptimizationObjRegistry.GetByIndex(i).RandomizeInitialConfiguration();
            }
        } catch (...) {
            const std::string why = DescribeCurrentException();
            ReportFailure("could not randomize the initial configuration", why);
            if (!s.gui) {
                result.exitStatus = kExitStatusFailed;
                return result;
            }
            result.errors.push_back("Could not randomize the initial configuration:\n" + why);
        }
    }

    if (s.gui) {
        result.openWindows = true;
        return result;
    }

    TrialCounter nbTrials{s.nbTrials};
    std::string failed;
    try {
        // The registry is read afresh at each step: a run may register objects.
        for (long i = 0; i < gOptimizationObjRegistry.GetCount(); ++i) {
            OptimizationObj& opt = gOptimizationObjRegistry.GetByIndex(i);
            failed = "the optimization '" + opt.GetName() + "' failed ('" + s.outputFile + "' was not written)";
            opt.Optimize(nbTrials, s.silent, s.finalCost);
        }
        failed = "could not save the working set to '" + s.outputFile + "'";
        SaveAllObjectsXML(s.outputFile);
    } catch (...) {
        ReportFailure(failed, DescribeCurrentException());
        result.exitStatus = kExitStatusFailed;
        return result;
    }
    std::cout << "End of Varnel execution. Bye !" << std::endl;
    result.exitStatus = kExitStatusDone;
    return result;
}

} // namespace Kestrix
