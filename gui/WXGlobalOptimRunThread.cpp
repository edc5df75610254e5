#include "gui/WXGlobalOptimRunThread.h"

#include <chrono>
#include <exception>
#include <iostream>
#include <string>

#include <wx/app.h>

#include "framework/ConsoleLine.h"
#include "framework/KestrixException.h"
#include "gui/CommandGuard.h"
#include "gui/WXOptimizationObj.h"
#include "gui/WXRefinableObj.h"

namespace Kestrix {

namespace {
std::atomic<long> gLiveRunThreads{0};

// The user hears of it on the main thread; the optimiser may be gone by then,
// so only the text travels.
void ReportRunFailure(const std::string& optimizationName, const std::string& reason)
{
    const std::string text = "The optimization \"" + optimizationName + "\" stopped on an error: " + reason;
    ConsoleLine::WriteText(text + '\n');
    gUserMessageHook(text);
    if (wxTheApp != nullptr) wxTheApp->CallAfter([text]() { ReportCommandError(nullptr, text); });
}
} // namespace

void OptimizationRunState::LockWindows(const std::vector<WXRefinableObj*>& windows)
{
    for (WXRefinableObj* window : windows) {
        window->LockForRun(shared_from_this());
        lockedWindows.emplace_back(window);
    }
}

void OptimizationRunState::UnlockWindows()
{
    std::vector<wxWeakRef<wxWindow>> locked;
    locked.swap(lockedWindows);
    for (wxWeakRef<wxWindow>& ref : locked)
        if (auto* window = dynamic_cast<WXRefinableObj*>(ref.get())) window->UnlockAfterRun();
}

void OptimizationRunState::MarkThreadStarted()
{
    std::lock_guard<std::mutex> lock(threadMutex);
    threadDone = false;
}

void OptimizationRunState::MarkThreadDone(unsigned long endedRun)
{
    // Queued before the thread lets go: a main thread waiting for it finds
    // the report behind it.
    std::shared_ptr<OptimizationRunState> self = shared_from_this();
    if (wxTheApp != nullptr) wxTheApp->CallAfter([self, endedRun]() { self->RunEnded(endedRun); });
    {
        std::lock_guard<std::mutex> lock(threadMutex);
        threadDone = true;
    }
    threadEnded.notify_all();
}

bool OptimizationRunState::IsThreadDone() const
{
    std::lock_guard<std::mutex> lock(threadMutex);
    return threadDone;
}

void OptimizationRunState::StopAndWait()
{
    std::unique_lock<std::mutex> lock(threadMutex);
    while (!threadDone) {
        // A stop asked before the run has begun would be forgotten by it.
        if (optimization != nullptr) optimization->RequestStop();
        threadEnded.wait_for(lock, std::chrono::milliseconds(5));
    }
}

void OptimizationRunState::Stop()
{
    if (optimization == nullptr || !running.load() || IsThreadDone()) return;
    optimization->RequestStop();
    if (optimization->IsOptimizing()) return;
    stopRun = run;
    if (!stopRetry) stopRetry = std::make_unique<StopRetry>(*this);
    if (!stopRetry->IsRunning()) stopRetry->Start(5);
}

void OptimizationRunState::StopRetry::Notify()
{
    if (state.run != state.stopRun || state.optimization == nullptr || !state.running.load() ||
        state.IsThreadDone()) {
        wxTimer::Stop();
        return;
    }
    if (!state.optimization->IsOptimizing()) return;
    wxTimer::Stop();
    state.optimization->RequestStop();
}

void OptimizationRunState::RunEnded(unsigned long endedRun)
{
    if (endedRun != run || !running.load()) return;
    if (panel != nullptr) {
        panel->EndRun();
        return;
    }
    UnlockWindows();
    running.store(false);
}

WXGlobalOptimRunThread::WXGlobalOptimRunThread(OptimizationObj* opt, std::shared_ptr<OptimizationRunState> runState,
                                               float goalCost)
    : wxThread(wxTHREAD_DETACHED), optimization(opt), state(std::move(runState)), finalCost(goalCost),
      run(state->run)
{
    ++gLiveRunThreads;
}

WXGlobalOptimRunThread::~WXGlobalOptimRunThread()
{
    --gLiveRunThreads;
}

long WXGlobalOptimRunThread::GetLiveCount()
{
    return gLiveRunThreads.load();
}

wxThread::ExitCode WXGlobalOptimRunThread::Entry()
{
    ConsoleLine::WriteText("\nEntering refinement thread \n\n");
    // Optimize has put the objects back in their best configuration and
    // finished their run before a failure gets here.
    bool failed = true;
    std::string failure;
    try {
        optimization->Optimize(state->trials, false, finalCost);
        failed = false;
    } catch (...) {
        failure = DescribeCurrentException();
    }
    if (failed) ReportRunFailure(optimization->GetName(), failure);
    // From here on the optimiser and its objects are the main thread's again.
    state->MarkThreadDone(run);
    return 0;
}

void WXGlobalOptimRunThread::OnExit()
{
    ConsoleLine::WriteText("\nExiting refinement thread \n\n");
}

} // namespace Kestrix
