#ifndef KESTRIX_FRAMEWORK_DISPLAYHANDOFF_H
#define KESTRIX_FRAMEWORK_DISPLAYHANDOFF_H

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace Kestrix {

// How what a run finds out reaches the windows. The thread of a run never
// touches a window, a window list or a window pointer: it notes which
// objects' windows are out of date, and at points of the run where the
// objects stand still it asks the thread of the windows to refresh them and
// waits until that is done, so that the windows read consistent objects. A
// note for an object destroyed meanwhile is dropped (ForgetDisplayRefresh).
// On the thread of the windows, and when no window library is installed,
// refreshes happen at once and nothing is noted.

// Whether the calling thread may touch windows: the thread of the windows,
// or any thread when no window library is installed.
bool OnWindowThread();

// The hand-off of one run, for the lifetime of the object, on the thread
// that creates it. A run nested in another on the same thread shares the
// outer run's hand-off (only the outer one hands off). Notes left when it
// ends are dropped: whoever started the run refreshes the windows after it.
class DisplayRunScope {
public:
    DisplayRunScope();
    ~DisplayRunScope();
    DisplayRunScope(const DisplayRunScope&) = delete;
    DisplayRunScope& operator=(const DisplayRunScope&) = delete;

    // Whether a hand-off now would do anything: something is noted, this is
    // the outer run off the thread of the windows, and minInterval has
    // passed since the last hand-off.
    bool IsDue(std::chrono::milliseconds minInterval) const;
    // When due: the thread of the windows refreshes the noted objects while
    // this thread waits. Gives up without the refresh (the notes stay) once
    // stop is set while the refresh has not begun. True when it was made.
    bool HandOff(const std::atomic<bool>& stop, std::chrono::milliseconds minInterval);

    struct Channel;

private:
    std::shared_ptr<Channel> mChannel;
    bool mOwner = false;
};

// Asks for refresh() (which refreshes key's windows) on the thread of the
// windows: at once when called there; otherwise noted in the hand-off of the
// calling thread's run (several notes of one key make one), or dropped when
// that thread has no run.
void RequestDisplayRefresh(const void* key, const std::function<void()>& refresh);
// Queues show to the thread of the windows without waiting (called there:
// at once); several notices of one key pending make one. show must read only
// what may be read while a run goes on (counters that are atomic).
void PostDisplayNotice(const void* key, const std::function<void()>& show);
// key is being destroyed: its notes and notices are dropped; waits while
// the thread of the windows is running one of them.
void ForgetDisplayRefresh(const void* key);
// True on the thread of the windows while it refreshes for a waiting run:
// the run's objects stand still and may be read.
bool IsServingDisplayHandOff();

} // namespace Kestrix

#endif
