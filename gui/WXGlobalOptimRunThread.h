#ifndef KESTRIX_GUI_WXGLOBALOPTIMRUNTHREAD_H
#define KESTRIX_GUI_WXGLOBALOPTIMRUNTHREAD_H

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include <wx/thread.h>
#include <wx/timer.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include "optimisation/OptimizationObj.h"

namespace Kestrix {

class WXOptimizationObj;
class WXRefinableObj;

// What an optimiser's panel shares with the run it started: the panel's trial
// counter, which the run counts down, and whether the run is still going
// (set by the run command before the thread starts, so that a second Run is
// refused at once; cleared on the main thread once the run's end has been
// handled there). Shared, so that the thread never depends on the panel.
//
// Everything but the counter, the running flag and the thread's end is the
// main thread's.
struct OptimizationRunState : std::enable_shared_from_this<OptimizationRunState> {
    TrialCounter trials{100000000};
    std::atomic<bool> running{false};

    // The optimiser and the panel (null once it has gone).
    OptimizationObj* optimization = nullptr;
    WXOptimizationObj* panel = nullptr;
    // Which run is under way: a late report of an earlier run's end is ignored.
    unsigned long run = 0;

    // Locks the windows for the run (WXRefinableObj::LockForRun), remembering them.
    void LockWindows(const std::vector<WXRefinableObj*>& windows);
    // Unlocks those that still exist.
    void UnlockWindows();

    // Called once the thread of run no longer touches the optimiser or its
    // objects; then the main thread is told (RunEnded).
    void MarkThreadStarted();
    void MarkThreadDone(unsigned long run);
    bool IsThreadDone() const;
    // Main thread: the run ends as soon as it can (the stop is asked again
    // until the run has begun, so that an early one is not lost) and this
    // returns when its thread no longer touches anything.
    void StopAndWait();
    // Main thread, the window's stop: without waiting; until the run has
    // begun (a stop asked before would be forgotten by it) it is asked again
    // every few milliseconds.
    void Stop();
    // Main thread: the end of run, reported by its thread.
    void RunEnded(unsigned long run);

private:
    std::vector<wxWeakRef<wxWindow>> lockedWindows;
    mutable std::mutex threadMutex;
    std::condition_variable threadEnded;
    bool threadDone = true;
    // Asks the stop of run stopRun again until that run has begun (Stop).
    class StopRetry : public wxTimer {
    public:
        explicit StopRetry(OptimizationRunState& runState) : state(runState) {}
        void Notify() override;

    private:
        OptimizationRunState& state;
    };
    // Made at the first early stop: a timer needs the running application.
    std::unique_ptr<StopRetry> stopRetry;
    unsigned long stopRun = 0;
};

// The worker thread of a run started from a window: detached (it deletes
// itself when it ends), it runs the optimiser once with the panel's counter
// and the goal cost, never quiet. It touches no window: the run hands what it
// finds to the main thread (framework/DisplayHandOff.h), and its end is
// reported to the main thread, which unlocks the windows and refreshes them.
// A failure of the run ends the run only: it is reported to the user (status
// bar and a message box, on the main thread) and the thread ends normally.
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
    unsigned long run;
};

} // namespace Kestrix

#endif
