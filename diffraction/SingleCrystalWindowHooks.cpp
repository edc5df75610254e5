/*
 * Keeps one process-wide set of window callbacks, through which WXCreate makes a window without
 * naming the window library.
 */
#include "diffraction/SingleCrystalWindowHooks.h"

#include "diffraction/DiffractionDataSingleCrystal.h"
#include "framework/KestrixException.h"

namespace Kestrix {

SingleCrystalWindowHooks& GetSingleCrystalWindowHooks()
{
    // Built on the first call, so hooks can be installed even during static initialisation.
    static SingleCrystalWindowHooks hooks;
    return hooks;
}

SingleCrystalWindowHooks SetSingleCrystalWindowHooks(const SingleCrystalWindowHooks& hooks)
{
    SingleCrystalWindowHooks previous = GetSingleCrystalWindowHooks();
    GetSingleCrystalWindowHooks() = hooks;
    return previous;
}

WXRefinableObj* DiffractionDataSingleCrystal::WXCreate(wxWindow* parent)
{
    const SingleCrystalWindowHooks& hooks = GetSingleCrystalWindowHooks();
    // Calling an empty std::function would throw std::bad_function_call, which names no data.
    if (!hooks.createSingleCrystalWindow)
        throw KestrixRefusal("DiffractionDataSingleCrystal::WXCreate(): no window library to show the data " +
                             GetName());
    mWindow = hooks.createSingleCrystalWindow(parent, this);
    return mWindow;
}

} // namespace Kestrix
