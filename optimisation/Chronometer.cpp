/*
 * Measures elapsed time through one replaceable clock shared by all stopwatches, and prints it.
 */
#include "optimisation/Chronometer.h"

#include <atomic>
#include <ios>

namespace Kestrix {

namespace {

std::chrono::steady_clock::time_point SteadyNow()
{
    return std::chrono::steady_clock::now();
}

std::atomic<ChronometerClock> gClock{&SteadyNow};

std::chrono::steady_clock::time_point Now()
{
    return gClock.load()();
}

} // namespace

ChronometerClock SetChronometerClock(ChronometerClock clock)
{
    // Null is replaced before storing, so Now always has a function to call.
    return gClock.exchange(clock != nullptr ? clock : &SteadyNow);
}

Chronometer::Chronometer() : mStartClock(Now()), mLastClock(mStartClock) {}

void Chronometer::Start()
{
    mStartClock = Now();
    mLastClock = mStartClock;
}

float Chronometer::ElapsedSeconds()
{
    // Both readings must come from the same clock; exchanging it during a measurement makes their
    // difference meaningless.
    mLastClock = Now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(mLastClock - mStartClock).count();
    return SecondsFromMilliseconds(ms);
}

float Chronometer::SecondsFromMilliseconds(long long milliseconds)
{
    const long long wholeSeconds = milliseconds / 1000;
    // The comparison uses truncated seconds: 100999 ms still gives about 100.999, while 101999 ms
    // gives 101.
    if (wholeSeconds > 100) {
        return static_cast<float>(wholeSeconds);
    }
    return static_cast<float>(milliseconds) * 0.001f;
}

void WriteElapsedTimeLine(std::ostream& os, float seconds)
{
    const std::streamsize oldPrecision = os.precision();
    // Fixed notation makes the precision of 2 count decimals instead of significant digits.
    os << "Elapsed time : " << std::fixed;
    os.precision(2);
    os << seconds << " s." << std::endl;
    os.precision(oldPrecision);
    os.unsetf(std::ios::fixed);
}

} // namespace Kestrix
