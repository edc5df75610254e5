/*
 * Keeps one process-wide set of window hooks; installing a new set returns the old one for later
 * restoring.
 */
#include "diffraction/PowderWindowHooks.h"

namespace Kestrix {

PowderWindowHooks& GetPowderWindowHooks()
{
    static PowderWindowHooks hooks;
    return hooks;
}

PowderWindowHooks SetPowderWindowHooks(const PowderWindowHooks& hooks)
{
    PowderWindowHooks previous = GetPowderWindowHooks();
    GetPowderWindowHooks() = hooks;
    return previous;
}

} // namespace Kestrix
