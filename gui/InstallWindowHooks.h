#ifndef KESTRIX_GUI_INSTALLWINDOWHOOKS_H
#define KESTRIX_GUI_INSTALLWINDOWHOOKS_H

#include "framework/WindowHooks.h"

namespace Kestrix {

// The window operations of the framework's classes (parameter and option
// rows, the generic panel of a refinable object, refreshing an object's
// window, and the main thread to which a run hands its refreshes) and the registry windows of the crystals, scatterers,
// scattering powers, powder patterns, powder-pattern components and
// single-crystal data. Called once at the GUI's start-up, before any window
// exists; returns the framework hooks it replaced.
WindowHooks InstallWindowHooks();

// The framework's window operations only.
WindowHooks MakeGuiWindowHooks();

} // namespace Kestrix

#endif
