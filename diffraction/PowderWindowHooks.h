#ifndef KESTRIX_DIFFRACTION_POWDERWINDOWHOOKS_H
#define KESTRIX_DIFFRACTION_POWDERWINDOWHOOKS_H

#include <functional>

#include "framework/WindowHooks.h"

namespace Kestrix {

class PowderPattern;
class PowderPatternBackground;
class PowderPatternDiffraction;

// Window operations of the powder-pattern objects, filled in by the GUI
// library at start-up (see framework/WindowHooks.h). An empty entry means
// there is no window library: creating the window then throws KestrixException.
struct PowderWindowHooks {
    std::function<WXRefinableObj*(wxWindow* parent, PowderPattern* pattern)> createPowderPatternWindow;
    std::function<WXRefinableObj*(wxWindow* parent, PowderPatternBackground* background)> createBackgroundWindow;
    std::function<WXRefinableObj*(wxWindow* parent, PowderPatternDiffraction* phase)> createDiffractionWindow;
};

PowderWindowHooks& GetPowderWindowHooks();
// Installs hooks and returns the previous ones.
PowderWindowHooks SetPowderWindowHooks(const PowderWindowHooks& hooks);

} // namespace Kestrix

#endif
