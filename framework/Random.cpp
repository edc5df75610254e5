#include "framework/Random.h"

#include <atomic>
#include <cstdint>
#include <ctime>

namespace Kestrix {

namespace {

// 64-bit LCG (Knuth's MMIX constants); the draw is its top 15 bits, whose
// period is the full 2^64. A lock-free update keeps concurrent draws distinct.
constexpr std::uint64_t kMultiplier = 6364136223846793005ULL;
constexpr std::uint64_t kIncrement = 1442695040888963407ULL;

// Seeds are small (0..3599 from the clock): scramble them so that
// neighbouring seeds start far apart in the sequence.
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
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    SetRandomSeed(static_cast<unsigned long>(local.tm_min * 60 + local.tm_sec));
}

void HoldRandomSeed(bool hold) { gRandomSeedHeld.store(hold); }

bool IsRandomSeedHeld() { return gRandomSeedHeld.load(); }

} // namespace Kestrix
