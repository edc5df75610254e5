#ifndef KESTRIX_STRUCTURE_SCATTERERWINDOWHOOKS_H
#define KESTRIX_STRUCTURE_SCATTERERWINDOWHOOKS_H

#include <functional>

#include "framework/WindowHooks.h"

namespace Kestrix {

class Scatterer;
class ScatteringPowerAtom;

// Window operations of the scatterers and atomic scattering powers, filled
// in by the GUI library at start-up (see framework/WindowHooks.h). An empty
// entry means there is no window library: creating the window then throws
// KestrixException.
struct ScattererWindowHooks {
    // The generic scatterer panel ("x:", "y:", "z:", "Occup:").
    std::function<WXRefinableObj*(wxWindow* parent, Scatterer* scatterer)> createScattererWindow;
    // The window of an atom.
    std::function<WXRefinableObj*(wxWindow* parent, Scatterer* atom)> createAtomWindow;
    // The panel of an atomic scattering power.
    std::function<WXRefinableObj*(wxWindow* parent, ScatteringPowerAtom* power)> createScatteringPowerAtomWindow;
};

ScattererWindowHooks& GetScattererWindowHooks();
// Installs hooks and returns the previous ones.
ScattererWindowHooks SetScattererWindowHooks(const ScattererWindowHooks& hooks);

} // namespace Kestrix

#endif
