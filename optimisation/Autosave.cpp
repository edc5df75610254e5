/*
 * Decides when a run should save its best configuration and builds the file name for it.
 */
#include "optimisation/Autosave.h"

#include <cstdio>

namespace Kestrix {

// Time intervals must be exceeded, not just reached: exactly 600 s is not yet due.
bool IsAutosaveDue(int choice, float elapsedSeconds, float lastSaveSeconds, bool newBest)
{
    switch (choice) {
    case AUTOSAVE_EVERY_DAY:
        return elapsedSeconds - lastSaveSeconds > 86400.0f;
    case AUTOSAVE_EVERY_HOUR:
        return elapsedSeconds - lastSaveSeconds > 3600.0f;
    case AUTOSAVE_EVERY_10MN:
        return elapsedSeconds - lastSaveSeconds > 600.0f;
    case AUTOSAVE_EVERY_NEW_BEST:
        return newBest;
    default:
        return false;
    }
}

std::string AutosaveNamePart(const std::string& optimiserName)
{
    std::string safe = optimiserName;
    for (char& c : safe) {
        // Plain char may be signed; without the cast, bytes from 0x80 up would count as control
        // characters.
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7f) c = '_';
    }
    // Runs after the replacement: "../a" becomes ".._a", then "_._a".
    if (!safe.empty() && safe[0] == '.') safe[0] = '_';
    return safe;
}

std::string AutosaveFileName(const std::string& optimiserName, std::time_t when, float cost)
{
    std::tm utc{};
    gmtime_r(&when, &utc);
    char date[41];
    // On a zero return the buffer's contents are unspecified, so the date is left empty.
    if (std::strftime(date, sizeof date, "%Y-%m-%d_%H-%M-%S", &utc) == 0) date[0] = '\0';
    char costText[64];
    std::snprintf(costText, sizeof costText, "-Cost-%f", cost);
    return AutosaveNamePart(optimiserName) + date + costText + ".xml";
}

} // namespace Kestrix
