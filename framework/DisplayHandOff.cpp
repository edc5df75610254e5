#include "framework/DisplayHandOff.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <iostream>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "framework/KestrixException.h"
#include "framework/WindowHooks.h"

namespace Kestrix {

namespace {

struct Entry {
    const void* key = nullptr;
    std::function<void()> run;
};

// Everything below is guarded by one mutex: refreshes are rare (a few per
// second) and short to note, and one lock keeps ForgetDisplayRefresh simple.
struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::set<DisplayRunScope::Channel*> channels;
    std::vector<Entry> notices;
    bool drainQueued = false;
    // The key whose refresh or notice the thread of the windows runs now.
    const void* runningKey = nullptr;
};

// Never freed: objects may still be destroyed by late static destructors.
State& Shared()
{
    static State* state = new State;
    return *state;
}

std::atomic<int> gServing{0};
thread_local DisplayRunScope::Channel* tChannel = nullptr;

void AddOnce(std::vector<Entry>& entries, const void* key, const std::function<void()>& run)
{
    for (const Entry& e : entries)
        if (e.key == key) return;
    entries.push_back(Entry{key, run});
}

void EraseKey(std::vector<Entry>& entries, const void* key)
{
    entries.erase(std::remove_if(entries.begin(), entries.end(), [key](const Entry& e) { return e.key == key; }),
                  entries.end());
}

// Runs the first entry of entries on the thread of the windows; false when
// there is none. The entry leaves the list before it runs, so that a key
// forgotten meanwhile is never run.
bool RunFirst(std::vector<Entry>& entries)
{
    State& s = Shared();
    Entry entry;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (entries.empty()) return false;
        entry = std::move(entries.front());
        entries.erase(entries.begin());
        s.runningKey = entry.key;
    }
    try {
        entry.run();
    } catch (...) {
        // One window that cannot show its object must not keep the others,
        // or the run, from going on.
        std::cerr << "Kestrix: a window could not show the state of the run: " << DescribeCurrentException()
                  << std::endl;
    }
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.runningKey = nullptr;
    }
    s.changed.notify_all();
    return true;
}

void DrainNotices()
{
    State& s = Shared();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.drainQueued = false;
    }
    while (RunFirst(s.notices)) {
    }
}

bool Post(std::function<void()> task)
{
    const WindowHooks& hooks = GetWindowHooks();
    return hooks.postToWindowThread && hooks.postToWindowThread(std::move(task));
}

} // namespace

struct DisplayRunScope::Channel {
    enum class Stage { idle, waiting, serving, done };
    std::vector<Entry> notes;
    Stage stage = Stage::idle;
    unsigned long ticket = 0;
    // The first hand-off of a run is due at once.
    std::chrono::steady_clock::time_point last{};
};

namespace {
void Serve(const std::shared_ptr<DisplayRunScope::Channel>& channel, unsigned long ticket)
{
    using Stage = DisplayRunScope::Channel::Stage;
    State& s = Shared();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // The run gave up waiting (a stop), or this request is an old one.
        if (channel->stage != Stage::waiting || channel->ticket != ticket) return;
        channel->stage = Stage::serving;
    }
    ++gServing;
    while (RunFirst(channel->notes)) {
    }
    --gServing;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        channel->stage = Stage::done;
    }
    s.changed.notify_all();
}
} // namespace

bool OnWindowThread()
{
    const WindowHooks& hooks = GetWindowHooks();
    return !hooks.isWindowThread || hooks.isWindowThread();
}

DisplayRunScope::DisplayRunScope()
{
    if (tChannel != nullptr) return;
    mChannel = std::make_shared<Channel>();
    mOwner = true;
    State& s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.channels.insert(mChannel.get());
    tChannel = mChannel.get();
}

DisplayRunScope::~DisplayRunScope()
{
    if (!mOwner) return;
    State& s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.channels.erase(mChannel.get());
    mChannel->notes.clear();
    mChannel->stage = Channel::Stage::idle;
    tChannel = nullptr;
}

bool DisplayRunScope::IsDue(std::chrono::milliseconds minInterval) const
{
    if (!mOwner) return false;
    State& s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (mChannel->notes.empty()) return false;
    return std::chrono::steady_clock::now() - mChannel->last >= minInterval;
}

bool DisplayRunScope::HandOff(const std::atomic<bool>& stop, std::chrono::milliseconds minInterval)
{
    using namespace std::chrono_literals;
    if (!IsDue(minInterval) || OnWindowThread()) return false;
    State& s = Shared();
    unsigned long ticket = 0;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        mChannel->stage = Channel::Stage::waiting;
        ticket = ++mChannel->ticket;
    }
    std::shared_ptr<Channel> channel = mChannel;
    if (!Post([channel, ticket]() { Serve(channel, ticket); })) {
        std::lock_guard<std::mutex> lock(s.mutex);
        mChannel->stage = Channel::Stage::idle;
        return false;
    }
    std::unique_lock<std::mutex> lock(s.mutex);
    while (mChannel->stage != Channel::Stage::done) {
        // Once the refresh has begun it is waited for: it reads the objects.
        if (mChannel->stage == Channel::Stage::waiting && stop.load()) {
            mChannel->stage = Channel::Stage::idle;
            return false;
        }
        s.changed.wait_for(lock, 5ms);
    }
    mChannel->stage = Channel::Stage::idle;
    mChannel->last = std::chrono::steady_clock::now();
    return true;
}

void RequestDisplayRefresh(const void* key, const std::function<void()>& refresh)
{
    if (OnWindowThread()) {
        refresh();
        return;
    }
    DisplayRunScope::Channel* channel = tChannel;
    if (channel == nullptr) return;
    State& s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    AddOnce(channel->notes, key, refresh);
}

void PostDisplayNotice(const void* key, const std::function<void()>& show)
{
    if (OnWindowThread()) {
        show();
        return;
    }
    State& s = Shared();
    bool queue = false;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        AddOnce(s.notices, key, show);
        queue = !s.drainQueued;
        s.drainQueued = true;
    }
    if (queue && !Post(DrainNotices)) {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.drainQueued = false;
        s.notices.clear();
    }
}

void ForgetDisplayRefresh(const void* key)
{
    State& s = Shared();
    std::unique_lock<std::mutex> lock(s.mutex);
    EraseKey(s.notices, key);
    for (DisplayRunScope::Channel* channel : s.channels) EraseKey(channel->notes, key);
    if (s.runningKey != key) return;
    // Only another thread waits; on the thread of the windows the refresh
    // running now is the caller's own.
    lock.unlock();
    if (OnWindowThread()) return;
    lock.lock();
    s.changed.wait(lock, [&s, key] { return s.runningKey != key; });
}

bool IsServingDisplayHandOff()
{
    return gServing.load() > 0 && OnWindowThread();
}

} // namespace Kestrix
