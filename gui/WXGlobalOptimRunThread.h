#ifndef KESTRIX_GUI_WXGLOBALOPTIMRUNTHREAD_H
#define KESTRIX_GUI_WXGLOBALOPTIMRUNTHREAD_H

#include <atomic>
#include <memory>

#include <wx/thread.h>

#include "optimisation/OptimizationObj.h"

namespace Kestrix {

// What an optimiser's panel shares with the run it started: the panel's trial
// counter, which the run counts down, and whether the run is still going
// (set by the run command before the thread starts, so that a second Run is
// refused at once; cleared by the thread when the run has ended). Shared, so
// that a run goes on safely when its panel is closed under it.
struct OptimizationRunState {
    TrialCounter trials{100000000};
    std::atomic<bool> running{false};
};

// The worker thread of a run started from a window: detached (it deletes
// itself when it ends), it runs the optimiser once with the panel's counter
// and the goal cost, never quiet. A failure of the run ends the run only: it
// is reported to the user (status bar and a message box, on the main
// thread) and the thread ends normally.
class WXGlobalOptimRunThread : public wxThread {
public:
    WXGlobalOptimRunThread(OptimizationObj* optimization, std::shared_ptr<OptimizationRunState> state,
                           float finalCost);
    ~WXGlobalOptimRunThread() override;

    // Number of run threads that exist (started or not yet deleted).
    static long GetLiveCount();

protected:
    ExitCode Entry() override;
    void OnExit() override;

private:
    OptimizationObj* optimization;
    std::shared_ptr<OptimizationRunState> state;
    float finalCost;
};

} // namespace Kestrix

#endif
