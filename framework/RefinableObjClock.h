#ifndef KESTRIX_FRAMEWORK_REFINABLEOBJCLOCK_H
#define KESTRIX_FRAMEWORK_REFINABLEOBJCLOCK_H

#include <atomic>
#include <cstdint>

namespace Kestrix {

// The counter every clock takes its stamps from; 0 at start, only grows.
// Shared by the GUI thread and the optimisation worker.
extern std::atomic<std::uint64_t> gClockCounter;

// A change stamp. Every change of a parameter, option or list ticks a clock;
// a result keeps the clock of its last calculation and is stale when an
// input carries a newer stamp. A new or reset clock (stamp 0) is older than
// any ticked one. A given clock is ticked by one thread at a time; the stamp
// is one 64-bit word so a reader on another thread never sees half of it.
class RefinableObjClock {
public:
    RefinableObjClock() = default;
    RefinableObjClock(const RefinableObjClock& old) : mStamp(old.Stamp()) {}
    RefinableObjClock& operator=(const RefinableObjClock& old)
    {
        mStamp.store(old.Stamp(), std::memory_order_relaxed);
        return *this;
    }

    void Reset() { mStamp.store(0, std::memory_order_relaxed); }
    // Takes the next value of gClockCounter: strictly newer than every earlier tick.
    void Tick() { mStamp.store(gClockCounter.fetch_add(1) + 1, std::memory_order_relaxed); }

    // True when this clock is older (smaller stamp).
    bool operator<(const RefinableObjClock& rhs) const { return Stamp() < rhs.Stamp(); }
    // True when this clock is newer (larger stamp).
    bool operator>(const RefinableObjClock& rhs) const { return Stamp() > rhs.Stamp(); }

private:
    std::uint64_t Stamp() const { return mStamp.load(std::memory_order_relaxed); }

    std::atomic<std::uint64_t> mStamp{0};
};

} // namespace Kestrix

#endif
