#ifndef KESTRIX_GUI_INSTALLCRYSTALWINDOWHOOKS_H
#define KESTRIX_GUI_INSTALLCRYSTALWINDOWHOOKS_H

namespace Kestrix {

// The windows of the crystal model: crystals, scatterers (atoms, Z-matrix
// fragments and polyhedra), Z-matrix rows, atomic and fullerene scattering
// powers, and the registry window of the Z-matrix rows. Called once at the
// GUI's start-up, with InstallWindowHooks, before any window exists.
void InstallCrystalWindowHooks();

} // namespace Kestrix

#endif
