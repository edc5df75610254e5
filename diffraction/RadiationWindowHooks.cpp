#include "diffraction/RadiationWindowHooks.h"

#include "diffraction/Radiation.h"
#include "framework/DisplayHandOff.h"
#include "framework/KestrixException.h"

namespace Kestrix {

RadiationWindowHooks& GetRadiationWindowHooks()
{
    // Never freed: rows may still be torn down by late static destructors.
    static RadiationWindowHooks* hooks = new RadiationWindowHooks;
    return *hooks;
}

RadiationWindowHooks SetRadiationWindowHooks(const RadiationWindowHooks& hooks)
{
    RadiationWindowHooks previous = GetRadiationWindowHooks();
    GetRadiationWindowHooks() = hooks;
    return previous;
}

RadiationWindowLink::~RadiationWindowLink()
{
    WXRadiation* row = window;
    // Cleared before the row is destroyed, so the link does not hold a dying row while the hook
    // runs.
    window = nullptr;
    const RadiationWindowHooks& hooks = GetRadiationWindowHooks();
    if (row != nullptr && hooks.destroyRadiationWindow) hooks.destroyRadiationWindow(row);
}

WXRadiation* Radiation::WXCreate(WXRefinableObj* ownerPanel)
{
    const RadiationWindowHooks& hooks = GetRadiationWindowHooks();
    // Checked first, so that a refusal leaves an existing row in place.
    if (!hooks.createRadiationWindow)
        throw KestrixRefusal("Radiation::WXCreate(): no window library to show the radiation " + GetName());
    // One row per radiation: its wavelength parameter can have one field only.
    WXRadiation* old = mRadiationWindow.window;
    // The old row goes before the new one is stored: WXDetachRadiationWindow clears whatever the
    // link holds, so a late call would drop the new row. If creation throws, the link stays null.
    mRadiationWindow.window = nullptr;
    if (old != nullptr && hooks.destroyRadiationWindow) hooks.destroyRadiationWindow(old);
    mRadiationWindow.window = hooks.createRadiationWindow(ownerPanel, this);
    return mRadiationWindow.window;
}

WXRadiation* Radiation::WXGetRadiationWindow() const
{
    return mRadiationWindow.window;
}

void Radiation::WXDetachRadiationWindow()
{
    mRadiationWindow.window = nullptr;
}

void Radiation::RefreshDisplay()
{
    // The row is looked for where the windows live, like the panel.
    RequestDisplayRefresh(this, [this]() {
        RefinableObj::RefreshDisplay();
        WXRadiation* row = mRadiationWindow.window;
        const RadiationWindowHooks& hooks = GetRadiationWindowHooks();
        if (row != nullptr && hooks.pullFromObject) hooks.pullFromObject(row);
    });
}

} // namespace Kestrix
