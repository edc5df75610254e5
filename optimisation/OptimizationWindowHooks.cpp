#include "optimisation/OptimizationWindowHooks.h"

namespace Kestrix {

namespace {
// Never freed: panels may still be torn down by late static destructors.
OptimizationWindowHooks& Hooks()
{
    static OptimizationWindowHooks* hooks = new OptimizationWindowHooks;
    return *hooks;
}
} // namespace

OptimizationWindowHooks& GetOptimizationWindowHooks()
{
    return Hooks();
}

OptimizationWindowHooks SetOptimizationWindowHooks(const OptimizationWindowHooks& hooks)
{
    OptimizationWindowHooks previous = Hooks();
    Hooks() = hooks;
    return previous;
}

} // namespace Kestrix
