#ifndef KESTRIX_DIFFRACTION_SINGLECRYSTALWINDOWHOOKS_H
#define KESTRIX_DIFFRACTION_SINGLECRYSTALWINDOWHOOKS_H

#include <functional>

#include "framework/WindowHooks.h"

namespace Kestrix {

class DiffractionDataSingleCrystal;

// Window operations of the single-crystal data, filled in by the GUI library
// at start-up (see framework/WindowHooks.h). An empty entry means there is no
// window library: creating the window then throws KestrixException.
struct SingleCrystalWindowHooks {
    std::function<WXRefinableObj*(wxWindow* parent, DiffractionDataSingleCrystal* data)> createSingleCrystalWindow;
};

SingleCrystalWindowHooks& GetSingleCrystalWindowHooks();
// Installs hooks and returns the previous ones.
SingleCrystalWindowHooks SetSingleCrystalWindowHooks(const SingleCrystalWindowHooks& hooks);

} // namespace Kestrix

#endif
