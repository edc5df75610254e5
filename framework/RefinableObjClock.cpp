/*
 * Defines the process-wide counter; the first tick gets stamp 1.
 */
#include "framework/RefinableObjClock.h"

namespace Kestrix {

std::atomic<std::uint64_t> gClockCounter{0};

} // namespace Kestrix
