#include "gui/WXGlobalOptimRunThread.h"

#include <exception>
#include <iostream>
#include <string>

#include <wx/app.h>

#include "framework/KestrixException.h"
#include "gui/CommandGuard.h"
#include "gui/WXOptimizationObj.h"

namespace Kestrix {

namespace {
std::atomic<long> gLiveRunThreads{0};

// The user hears of it on the main thread; the optimiser may be gone by then,
// so only the text travels.
void ReportRunFailure(const std::string& optimizationName, const std::string& reason)
{
    const std::string text = "The optimization \"" + optimizationName + "\" stopped on an error: " + reason;
    std::cout << text << std::endl;
    gUserMessageHook(text);
    if (wxTheApp != nullptr) wxTheApp->CallAfter([text]() { ReportCommandError(nullptr, text); });
}
} // namespace

WXGlobalOptimRunThread::WXGlobalOptimRunThread(OptimizationObj* opt, std::shared_ptr<OptimizationRunState> runState,
                                               float goalCost)
    : wxThread(wxTHREAD_DETACHED), optimization(opt), state(std::move(runState)), finalCost(goalCost)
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
    std::cout << std::endl << "Entering refinement thread " << std::endl << std::endl;
    // Optimize has put the objects back in their best configuration and
    // finished their run (windows enabled again) before a failure gets here.
    bool failed = true;
    std::string failure;
    try {
        optimization->Optimize(state->trials, false, finalCost);
        failed = false;
    } catch (...) {
        failure = DescribeCurrentException();
    }
    if (failed) ReportRunFailure(optimization->GetName(), failure);
    // The run refreshes its panel only at new best configurations: the trials
    // left and the final costs are shown once more.
    if (WXOptimizationObj* panel = optimization->WXGetWindow()) panel->PullFromObject();
    state->running.store(false);
    return 0;
}

void WXGlobalOptimRunThread::OnExit()
{
    std::cout << std::endl << "Exiting refinement thread " << std::endl << std::endl;
}

} // namespace Kestrix
