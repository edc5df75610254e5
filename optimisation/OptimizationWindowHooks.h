#ifndef KESTRIX_OPTIMISATION_OPTIMIZATIONWINDOWHOOKS_H
#define KESTRIX_OPTIMISATION_OPTIMIZATIONWINDOWHOOKS_H

#include <functional>

#include "framework/WindowHooks.h"

namespace Kestrix {

class WXQuorObj;
class WXOptimizationObj;
class MonteCarloObj;
class RefinableObj;

// The window operations of the optimisers, installed by the GUI library at
// start-up (a test may install recording ones). Empty entries mean "no window
// library": creating a window then fails with KestrixException, every other
// operation does nothing (it is only reached for a window that exists).
// The core knows an optimiser's window only as a WXOptimizationObj*; the one
// of a MonteCarloObj is a WXMonteCarloObj.
struct OptimizationWindowHooks {
    // Builds the panel of opt inside parent.
    std::function<WXOptimizationObj*(WXQuorObj* parent, MonteCarloObj* opt)> createMonteCarloWindow;
    // Deletes a panel; its destructor tells its optimiser (WXDetach).
    std::function<void(WXOptimizationObj* window)> destroyWindow;
    // The panel shows the optimiser's values (thread of the windows).
    std::function<void(WXOptimizationObj* window)> pullFromObject;
    // Appends the row of a refined object / of the cost function just added.
    std::function<void(WXOptimizationObj* window, RefinableObj& obj)> addRefinedObject;
    std::function<void(WXOptimizationObj* window, RefinableObj& obj, int id)> addCostFunction;
    // The "Number of trials to go:" field shows the panel's counter again
    // (thread of the windows, told by the run every 3000 trials).
    std::function<void(WXOptimizationObj* window)> updateTrialCount;
};

// The installed operations (all empty until something is installed).
OptimizationWindowHooks& GetOptimizationWindowHooks();
// Installs hooks and returns the previous ones.
OptimizationWindowHooks SetOptimizationWindowHooks(const OptimizationWindowHooks& hooks);

} // namespace Kestrix

#endif
