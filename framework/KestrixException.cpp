#include "framework/KestrixException.h"

#include <atomic>
#include <ctime>
#include <iostream>
#include <stdexcept>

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

std::string EmergencyFileName()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &utc);
    return std::string("Kestrix") + stamp + ".xml";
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
    } catch (int code) {
        return "internal failure (code " + std::to_string(code) + ")";
    } catch (long code) {
        return "internal failure (code " + std::to_string(code) + ")";
    } catch (...) {
        return "unknown failure";
    }
}

} // namespace Kestrix
