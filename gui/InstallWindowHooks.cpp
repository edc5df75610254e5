/*
 * Connects the framework's window operations to wxWidgets by filling a WindowHooks table with
 * lambdas that create, refresh and destroy panels and rows. InstallWindowHooks sets up the
 * registry windows class by class, then passes the table to SetWindowHooks. Its return value
 * covers the framework hooks alone, so a caller that restores them leaves the registry hooks
 * installed.
 */
#include "gui/InstallWindowHooks.h"

#include <functional>
#include <utility>

#include <wx/app.h>
#include <wx/thread.h>

#include "diffraction/DiffractionDataSingleCrystal.h"
#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternComponent.h"
#include "framework/RefObjOpt.h"
#include "framework/RefinableObj.h"
#include "framework/RefinablePar.h"
#include "gui/WXFieldOption.h"
#include "gui/WXFieldRefPar.h"
#include "gui/WXRefinableObj.h"
#include "gui/WXRegistry.h"
#include "structure/Crystal.h"
#include "structure/Scatterer.h"
#include "structure/ScatteringPower.h"

namespace Kestrix {

WindowHooks MakeGuiWindowHooks()
{
    WindowHooks hooks;
    hooks.createFieldRefPar = [](wxWindow* parent, const std::string& label, RefinablePar* par, int textWidth) {
        return new WXFieldRefPar(parent, label, par, textWidth);
    };
    hooks.destroyFieldRefPar = [](WXFieldRefPar* window) { window->Destroy(); };
    hooks.createFieldOption = [](wxWindow* parent, int id, RefObjOpt* opt) {
        auto* row = new WXFieldOption(parent, id, opt);
        row->SetKnownByOption(true);
        return row;
    };
    hooks.createRefinableObjWindow = [](wxWindow* parent, RefinableObj* obj) {
        return new WXRefinableObj(parent, obj);
    };
    hooks.destroyRefinableObjWindow = [](WXRefinableObj* window) { window->Destroy(); };
    hooks.pullFromObject = [](WXRefinableObj* window) { window->PullFromObject(); };
    hooks.isWindowThread = []() { return wxIsMainThread(); };
    hooks.postToWindowThread = [](std::function<void()> task) {
        // Without an application object there is no event queue to post to: false tells the caller
        // that the task was dropped.
        if (wxTheApp == nullptr) return false;
        // CallAfter queues the task for the event loop and returns at once, so true means queued,
        // not done; whatever the task captures must still be alive when it runs.
        wxTheApp->CallAfter(std::move(task));
        return true;
    };
    return hooks;
}

WindowHooks InstallWindowHooks()
{
    InstallRegistryWindowHooks<Crystal>();
    InstallRegistryWindowHooks<Scatterer>();
    InstallRegistryWindowHooks<ScatteringPower>();
    InstallRegistryWindowHooks<PowderPattern>();
    InstallRegistryWindowHooks<PowderPatternComponent>();
    InstallRegistryWindowHooks<DiffractionDataSingleCrystal>();
    return SetWindowHooks(MakeGuiWindowHooks());
}

} // namespace Kestrix
