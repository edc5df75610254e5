#ifndef KESTRIX_OPTIMISATION_CHRONOMETER_H
#define KESTRIX_OPTIMISATION_CHRONOMETER_H

#include <chrono>
#include <ostream>

namespace Kestrix {

// Stopwatch of one optimisation run. It reads a monotonic clock, so that a
// change of the system time during a long run cannot distort the figure.
class Chronometer {
public:
    Chronometer();
    void Start();
    // Exact to the millisecond for the first 100 s, whole seconds after that.
    float ElapsedSeconds();
    // The rule of ElapsedSeconds applied to a given span.
    static float SecondsFromMilliseconds(long long milliseconds);

private:
    std::chrono::steady_clock::time_point mStartClock;
    std::chrono::steady_clock::time_point mLastClock;
};

// The monotonic clock that every Chronometer reads. A test installs its own to
// stage long runs; null puts std::chrono::steady_clock back. Returns the
// previous one.
using ChronometerClock = std::chrono::steady_clock::time_point (*)();
ChronometerClock SetChronometerClock(ChronometerClock clock);

// Writes "Elapsed time : 12.34 s." and a line end. The stream's precision is
// put back afterwards and fixed notation switched off again.
void WriteElapsedTimeLine(std::ostream& os, float seconds);

} // namespace Kestrix

#endif
