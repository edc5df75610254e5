#ifndef KESTRIX_GUI_INSTALLPOWDERWINDOWHOOKS_H
#define KESTRIX_GUI_INSTALLPOWDERWINDOWHOOKS_H

#include "diffraction/PowderWindowHooks.h"

namespace Kestrix {

// The windows of the powder patterns: the pattern panel, the background and
// crystalline-phase panels, the texture-phase rows and the registry window
// of the texture phases. Called once at the GUI's start-up, with
// InstallWindowHooks, before any window exists. Returns the powder hooks it
// replaced (the texture hooks are replaced too: SetTextureWindowHooks).
PowderWindowHooks InstallPowderWindowHooks();

} // namespace Kestrix

#endif
