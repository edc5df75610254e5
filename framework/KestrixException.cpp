#include "framework/KestrixException.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <system_error>

#include <cxxabi.h>

#include "framework/ConsoleLine.h"
#include "framework/UtcTime.h"

namespace Kestrix {

namespace {

void SaveNotInstalled(const std::string&)
{
    throw std::runtime_error("no working-set writer installed");
}

std::atomic<SaveAllObjectsXMLHook> gSaveHook{&SaveNotInstalled};

bool NotKnownToBeEmpty() { return false; }

std::atomic<WorkingSetEmptyTest> gEmptyTest{&NotKnownToBeEmpty};

// Depth of the RescueSaveSuspension scopes alive on this thread.
thread_local int tRescueSuspensions = 0;

// Set while an emergency save runs: an exception raised by the save itself
// (or on another thread meanwhile) must not start a second one.
std::atomic<bool> gEmergencySaveRunning{false};

// Only called while the emergency-save flag is held, so these need no lock.
std::string gLastStamp;
int gLastSuffix = 0;

// Named after the second; a second save within that second (or a file of
// that name left by an earlier run) gets "-2", "-3", ... so that no rescue
// file is ever overwritten.
std::string EmergencyFileName()
{
    const std::string stamp = "Kestrix" + FormatUtcNow("%Y-%m-%d_%H-%M-%S");
    int suffix = stamp == gLastStamp ? gLastSuffix + 1 : 1;
    std::string name;
    std::error_code ec;
    for (;; ++suffix) {
        name = stamp + (suffix > 1 ? "-" + std::to_string(suffix) : std::string()) + ".xml";
        if (!std::filesystem::exists(name, ec)) break;
    }
    gLastStamp = stamp;
    gLastSuffix = suffix;
    return name;
}

// The file's full path, for the user who has to find it; the name itself
// when the working directory cannot be told.
std::string FullPath(const std::string& fileName)
{
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::absolute(fileName, ec);
    return ec ? fileName : path.string();
}

// The user's name of the family of a class that registries look up by name.
std::string FamilyOfClass(const std::string& className)
{
    static const std::pair<const char*, const char*> kFamilies[] = {
        {"Crystal", "crystal"},
        {"Scatterer", "scatterer"},
        {"Atom", "atom"},
        {"ZScatterer", "Z-matrix scatterer"},
        {"ZAtom", "Z-matrix atom"},
        {"ScatteringPower", "scattering power"},
        {"ScatteringPowerAtom", "atomic scattering power"},
        {"ScatteringPowerFullerene", "fullerene scattering power"},
        {"RefObjOpt", "option"},
        {"RefinableObj", "object"},
        {"PowderPattern", "powder pattern"},
        {"PowderPatternComponent", "powder-pattern component"},
        {"PowderPatternDiffraction", "crystalline phase"},
        {"PowderPatternBackground", "powder-pattern background"},
        {"DiffractionDataSingleCrystal", "single-crystal data object"},
        {"OptimizationObj", "optimiser"},
        {"MonteCarloObj", "optimiser"},
        {"TexturePhaseMarchDollase", "texture phase"},
    };
    for (const auto& [name, family] : kFamilies)
        if (className == name) return family;
    return className.empty() ? std::string("object") : className;
}

} // namespace

UserMessageHook gUserMessageHook = &PrintUserMessage;

void PrintUserMessage(const std::string& text) { ConsoleLine::WriteText(text + "\n"); }

SaveAllObjectsXMLHook SetSaveAllObjectsXMLHook(SaveAllObjectsXMLHook hook)
{
    return gSaveHook.exchange(hook != nullptr ? hook : &SaveNotInstalled);
}

SaveAllObjectsXMLHook GetSaveAllObjectsXMLHook() { return gSaveHook.load(); }

WorkingSetEmptyTest SetWorkingSetEmptyTest(WorkingSetEmptyTest test)
{
    return gEmptyTest.exchange(test != nullptr ? test : &NotKnownToBeEmpty);
}

RescueSaveSuspension::RescueSaveSuspension() { ++tRescueSuspensions; }
RescueSaveSuspension::~RescueSaveSuspension() { --tRescueSuspensions; }
bool IsRescueSaveSuspended() { return tRescueSuspensions > 0; }

RescueSaveOutcome SaveRescueFile()
{
    RescueSaveOutcome outcome;
    if (gEmergencySaveRunning.exchange(true)) return outcome;
    // Nothing below may leave the flag set.
    try {
        bool empty = false;
        try {
            empty = gEmptyTest.load()();
        } catch (...) {
        }
        if (!empty) {
            outcome.attempted = true;
            const std::string fileName = EmergencyFileName();
            outcome.path = FullPath(fileName);
            ConsoleLine::WriteText("Attempting to save Kestrix++ environment to file:" + fileName + "\n" +
                                   outcome.path + "\n");
            try {
                gSaveHook.load()(fileName);
                outcome.saved = true;
            } catch (...) {
                outcome.failure = DescribeCurrentException();
                ConsoleLine::WriteText("Sorry, failed to save Kestrix++ environment\n");
            }
        }
    } catch (...) {
        // Only the text above can fail here (no memory left): the save
        // itself has reported what it did.
    }
    gEmergencySaveRunning.store(false);
    return outcome;
}

KestrixException::KestrixException(const std::string& message)
    : KestrixException(message, Rescue::Save)
{
}

KestrixException::KestrixException(const std::string& message, Rescue rescue, const std::string& inputNote)
    : std::runtime_error(message), mMessage(message), mInputNote(inputNote)
{
    // A run on another thread may be printing: the banner stays in one piece.
    ConsoleLine::WriteText("Pandel ++ exception thrown!!\n  Message: " + message + "\n");
    if (rescue == Rescue::NoSave || IsRescueSaveSuspended()) return;
    SaveRescueFile();
}

KestrixRefusal::KestrixRefusal(const std::string& message)
    : KestrixException(message, Rescue::NoSave)
{
}

KestrixRefusal::KestrixRefusal(const std::string& message, const std::string& inputNote)
    : KestrixException(message, Rescue::NoSave, inputNote)
{
}

KestrixNotFound::KestrixNotFound(const std::string& message, const std::string& className, const std::string& name)
    : KestrixException(message, Rescue::Save, "no " + FamilyOfClass(className) + " named \"" + name + "\""),
      mFamily(FamilyOfClass(className)), mName(name)
{
}

std::string KestrixNotFound::ClassNameOf(const std::type_info& type)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled != nullptr ? demangled : type.name();
    std::free(demangled);
    // Without namespaces and template arguments: the class as its objects name it.
    const std::size_t angle = name.find('<');
    if (angle != std::string::npos) name.erase(angle);
    const std::size_t colons = name.rfind("::");
    if (colons != std::string::npos) name.erase(0, colons + 2);
    return name;
}

std::string DescribeCurrentException()
{
    try {
        throw;
    } catch (const KestrixException& e) {
        return e.GetMessage();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown failure";
    }
}

std::string DescribeCurrentFailure()
{
    try {
        throw;
    } catch (const KestrixException& e) {
        return e.GetInputNote().empty() ? e.GetMessage() : e.GetMessage() + " (" + e.GetInputNote() + ")";
    } catch (...) {
        return DescribeCurrentException();
    }
}

} // namespace Kestrix
