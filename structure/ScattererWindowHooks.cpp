/*
 * Holds the single set of window hooks, created with empty entries on first use and never freed,
 * so it remains usable during static destruction.
 */
#include "structure/ScattererWindowHooks.h"

namespace Kestrix {

ScattererWindowHooks& GetScattererWindowHooks()
{
    static ScattererWindowHooks* hooks = new ScattererWindowHooks;
    return *hooks;
}

ScattererWindowHooks SetScattererWindowHooks(const ScattererWindowHooks& hooks)
{
    // Has to be a copy: a reference would show the new hooks after the assignment.
    ScattererWindowHooks previous = GetScattererWindowHooks();
    GetScattererWindowHooks() = hooks;
    return previous;
}

} // namespace Kestrix
