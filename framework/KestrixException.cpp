#include "framework/KestrixException.h"

#include <atomic>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <system_error>

#include "framework/UtcTime.h"

namespace Kestrix {

namespace {

void SaveNotInstalled(const std::string&)
{
    throw std::runtime_error("no working-set writer installed");
}

std::atomic<SaveAllObjectsXMLHook> gSaveHook{&SaveNotInstalled};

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

} // namespace

UserMessageHook gUserMessageHook = &PrintUserMessage;

void PrintUserMessage(const std::string& text) { std::cout << text << std::endl; }

SaveAllObjectsXMLHook SetSaveAllObjectsXMLHook(SaveAllObjectsXMLHook hook)
{
    return gSaveHook.exchange(hook != nullptr ? hook : &SaveNotInstalled);
}

SaveAllObjectsXMLHook GetSaveAllObjectsXMLHook() { return gSaveHook.load(); }

KestrixException::KestrixException(const std::string& message)
    : KestrixException(message, Rescue::Save)
{
}

KestrixException::KestrixException(const std::string& message, Rescue rescue)
    : std::runtime_error(message), mMessage(message)
{
    std::cout << "Pandel ++ exception thrown!!" << std::endl;
    std::cout << "  Message: " << message << std::endl;
    if (rescue == Rescue::NoSave) return;
    if (gEmergencySaveRunning.exchange(true)) return;
    const std::string fileName = EmergencyFileName();
    std::cout << "Attempting to save Kestrix++ environment to file:" << fileName << std::endl;
    std::cout << FullPath(fileName) << std::endl;
    try {
        gSaveHook.load()(fileName);
    } catch (...) {
        std::cout << "Sorry, failed to save Kestrix++ environment" << std::endl;
    }
    gEmergencySaveRunning.store(false);
}

KestrixRefusal::KestrixRefusal(const std::string& message)
    : KestrixException(message, Rescue::NoSave)
{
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

} // namespace Kestrix
