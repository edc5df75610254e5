#ifndef KESTRIX_DIFFRACTION_RADIATIONWINDOWHOOKS_H
#define KESTRIX_DIFFRACTION_RADIATIONWINDOWHOOKS_H

#include <functional>

#include "framework/WindowHooks.h"

namespace Kestrix {

class Radiation;
class WXRadiation;

// Window operations of the radiation, filled in by the GUI library at
// start-up (see framework/WindowHooks.h). The radiation's window is a plain
// one-line row (WXRadiation) inside the panel of the data set that owns the
// radiation, not a refinable-object panel. An empty create means there is no
// window library: Radiation::WXCreate then throws KestrixException; the other
// entries are reached only for a row that exists.
struct RadiationWindowHooks {
    // Builds the row of radiation inside the owner's panel.
    std::function<WXRadiation*(WXRefinableObj* ownerPanel, Radiation* radiation)> createRadiationWindow;
    // Deletes a row whose radiation is going: the row must not call back.
    std::function<void(WXRadiation* window)> destroyRadiationWindow;
    // The row copies the radiation's values (any thread).
    std::function<void(WXRadiation* window)> pullFromObject;
};

RadiationWindowHooks& GetRadiationWindowHooks();
// Installs hooks and returns the previous ones.
RadiationWindowHooks SetRadiationWindowHooks(const RadiationWindowHooks& hooks);

// The radiation's hold on its row: the row is deleted with the radiation, so
// that it never outlives what it shows (a radiation is a member of its data
// set and goes before the data set's panel, which holds the row).
class RadiationWindowLink {
public:
    RadiationWindowLink() = default;
    RadiationWindowLink(const RadiationWindowLink&) = delete;
    RadiationWindowLink& operator=(const RadiationWindowLink&) = delete;
    ~RadiationWindowLink();

    WXRadiation* window = nullptr;
};

} // namespace Kestrix

#endif
