#include "framework/WindowHooks.h"

namespace Kestrix {

namespace {
// Never freed: windows may still be torn down by late static destructors.
WindowHooks& Hooks()
{
    static WindowHooks* hooks = new WindowHooks;
    return *hooks;
}
} // namespace

WindowHooks& GetWindowHooks()
{
    return Hooks();
}

WindowHooks SetWindowHooks(const WindowHooks& hooks)
{
    WindowHooks previous = Hooks();
    Hooks() = hooks;
    return previous;
}

} // namespace Kestrix
