/*
 * Installs the window factories of the texture phases and of the powder patterns, together with
 * the registry window of the texture phases. The powder table goes last because its setter's
 * result, the table it replaced, is the return value; a caller can pass that to
 * SetPowderWindowHooks to undo this one step.
 */
#include "gui/InstallPowderWindowHooks.h"

#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternBackground.h"
#include "diffraction/PowderPatternDiffraction.h"
#include "diffraction/TextureMarchDollase.h"
#include "gui/WXPowderPattern.h"
#include "gui/WXPowderPatternBackground.h"
#include "gui/WXPowderPatternDiffraction.h"
#include "gui/WXRegistry.h"
#include "gui/WXTextureMarchDollase.h"

namespace Kestrix {

PowderWindowHooks InstallPowderWindowHooks()
{
    InstallRegistryWindowHooks<TexturePhaseMarchDollase>();

    TextureWindowHooks texture;
    texture.createPhaseWindow = [](wxWindow* parent, TexturePhaseMarchDollase* phase) {
        // The phase is dereferenced here, so the hook must not be called with null; the texture it
        // belongs to is taken from the phase itself.
        return new WXTexturePhaseMarchDollase(parent, *phase, phase->GetTexture());
    };
    texture.destroyPhaseWindow = [](WXTexturePhaseMarchDollase* window) { window->Destroy(); };
    SetTextureWindowHooks(texture);

    PowderWindowHooks powder;
    powder.createPowderPatternWindow = [](wxWindow* parent, PowderPattern* pattern) -> WXRefinableObj* {
        return new WXPowderPattern(parent, pattern);
    };
    powder.createBackgroundWindow = [](wxWindow* parent, PowderPatternBackground* background) -> WXRefinableObj* {
        return new WXPowderPatternBackground(parent, background);
    };
    powder.createDiffractionWindow = [](wxWindow* parent, PowderPatternDiffraction* phase) -> WXRefinableObj* {
        return new WXPowderPatternDiffraction(parent, phase);
    };
    return SetPowderWindowHooks(powder);
}

} // namespace Kestrix
