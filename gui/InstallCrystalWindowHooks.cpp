/*
 * Fills four tables of window factories, for crystals, scatterers, fullerene scattering powers and
 * Z-matrix objects, and hands each table to its setter. Code that holds only the hooks can then
 * open a window without naming its class. The factories take a parent window and a model object
 * and capture nothing, so they can be called long after the function has returned.
 */
#include "gui/InstallCrystalWindowHooks.h"

#include "gui/WXAtom.h"
#include "gui/WXCrystal.h"
#include "gui/WXRegistry.h"
#include "gui/WXScatterer.h"
#include "gui/WXScatteringPowerAtom.h"
#include "gui/WXScatteringPowerFullerene.h"
#include "gui/WXZAtom.h"
#include "gui/WXZScatterer.h"
#include "structure/Atom.h"
#include "structure/Crystal.h"
#include "structure/ScattererWindowHooks.h"
#include "structure/ScatteringPowerAtom.h"
#include "structure/ScatteringPowerFullerene.h"
#include "structure/ZScatterer.h"

namespace Kestrix {

void InstallCrystalWindowHooks()
{
    CrystalWindowHooks crystal;
    crystal.createCrystalWindow = [](wxWindow* parent, Crystal* c) -> WXRefinableObj* { return new WXCrystal(parent, c); };
    SetCrystalWindowHooks(crystal);

    ScattererWindowHooks scatterers;
    scatterers.createScattererWindow = [](wxWindow* parent, Scatterer* s) -> WXRefinableObj* {
        return new WXScatterer(parent, s);
    };
    scatterers.createAtomWindow = [](wxWindow* parent, Scatterer* s) -> WXRefinableObj* {
        // The hook receives a plain Scatterer, so the cast finds out whether it is an Atom; if
        // not, it gives null and the general scatterer window is made.
        if (Atom* atom = dynamic_cast<Atom*>(s)) return new WXAtom(parent, atom);
        return new WXScatterer(parent, s);
    };
    scatterers.createScatteringPowerAtomWindow = [](wxWindow* parent, ScatteringPowerAtom* p) -> WXRefinableObj* {
        return new WXScatteringPowerAtom(parent, p);
    };
    SetScattererWindowHooks(scatterers);

    FullereneWindowHooks fullerene;
    fullerene.createScatteringPowerFullereneWindow = [](wxWindow* parent,
                                                        ScatteringPowerFullerene* p) -> WXRefinableObj* {
        return new WXScatteringPowerFullerene(parent, p);
    };
    SetFullereneWindowHooks(fullerene);

    ZScattererWindowHooks zmatrix;
    zmatrix.createZScattererWindow = [](wxWindow* parent, ZScatterer* z) -> WXRefinableObj* {
        return new WXZScatterer(parent, z);
    };
    zmatrix.createZAtomWindow = [](wxWindow* parent, ZAtom* row) { return new WXZAtom(parent, row); };
    SetZScattererWindowHooks(zmatrix);

    // Registry windows are installed per element type; InstallWindowHooks does this for Crystal,
    // Scatterer and ScatteringPower.
    InstallRegistryWindowHooks<ZAtom>();
}

} // namespace Kestrix
