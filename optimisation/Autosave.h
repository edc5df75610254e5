#ifndef KESTRIX_OPTIMISATION_AUTOSAVE_H
#define KESTRIX_OPTIMISATION_AUTOSAVE_H

#include <ctime>
#include <string>

namespace Kestrix {

// Choices of the option "Save Best Config Regularly".
enum AutosaveChoice : int {
    AUTOSAVE_NO = 0,
    AUTOSAVE_EVERY_DAY = 1,
    AUTOSAVE_EVERY_HOUR = 2,
    AUTOSAVE_EVERY_10MN = 3,
    AUTOSAVE_EVERY_NEW_BEST = 4
};

// Whether a save is due at a check of the run, given the run's elapsed time
// and the time of its last save (both in seconds since the run started).
bool IsAutosaveDue(int choice, float elapsedSeconds, float lastSaveSeconds, bool newBest);

// The optimiser's name made safe to begin a file name in the working
// directory: path separators and control characters become '_', and so does
// a leading '.'.
std::string AutosaveNamePart(const std::string& optimiserName);

// <safe name><UTC date %Y-%m-%d_%H-%M-%S>-Cost-<cost %f>.xml
std::string AutosaveFileName(const std::string& optimiserName, std::time_t when, float cost);

} // namespace Kestrix

#endif
