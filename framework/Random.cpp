#include "framework/Random.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <random>

#include <unistd.h>

namespace Kestrix {

namespace {

// 64-bit LCG (Knuth's MMIX constants); the draw is its top 15 bits, whose
// period is the full 2^64. A lock-free update keeps concurrent draws distinct.
constexpr std::uint64_t kMultiplier = 6364136223846793005ULL;
constexpr std::uint64_t kIncrement = 1442695040888963407ULL;

// Seeds given by hand are small: scramble them so that neighbouring seeds
// start far apart in the sequence.
std::uint64_t ScrambleSeed(std::uint64_t z)
{
    z += 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

std::atomic<std::uint64_t> gRandomState{ScrambleSeed(1)};
std::atomic<bool> gRandomSeedHeld{false};

} // namespace

int KestrixRand()
{
    std::uint64_t state = gRandomState.load(std::memory_order_relaxed);
    std::uint64_t next;
    do {
        next = state * kMultiplier + kIncrement;
    } while (!gRandomState.compare_exchange_weak(state, next, std::memory_order_relaxed));
    return static_cast<int>(next >> 49); // 15 bits: 0..32767
}

void SetRandomSeed(unsigned long seed)
{
    gRandomState.store(ScrambleSeed(seed), std::memory_order_relaxed);
}

void SeedRandomFromTime()
{
    if (gRandomSeedHeld.load()) return;
    // Runs started together (several batch runs of one working set, one per
    // core) must differ: the clock alone repeats within a second and every
    // hour. The device gives fresh bits; clock, process id and a count of
    // calls still separate seeds where the device is deterministic.
    static std::atomic<std::uint64_t> calls{0};
    std::uint64_t device = 0;
    try {
        std::random_device rd;
        device = (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
    } catch (const std::exception&) {
        // No entropy source: the other terms still separate the runs.
    }
    const auto ticks = static_cast<std::uint64_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count());
    std::uint64_t seed = ScrambleSeed(device);
    seed = ScrambleSeed(seed ^ ticks);
    seed = ScrambleSeed(seed ^ static_cast<std::uint64_t>(::getpid()));
    seed = ScrambleSeed(seed ^ calls.fetch_add(1));
    SetRandomSeed(static_cast<unsigned long>(seed));
}

void HoldRandomSeed(bool hold) { gRandomSeedHeld.store(hold); }

bool IsRandomSeedHeld() { return gRandomSeedHeld.load(); }

} // namespace Kestrix
