#ifndef KESTRIX_FRAMEWORK_RANDOM_H
#define KESTRIX_FRAMEWORK_RANDOM_H

namespace Kestrix {

// The process-wide pseudo-random generator: integers 0..KESTRIX_RAND_MAX,
// which every user scales by 1/32767. Thread-safe (the optimisation worker
// and nested minimisers draw from it too).
constexpr int KESTRIX_RAND_MAX = 32767;

int KestrixRand();

// Seeds the generator afresh from std::random_device, the high-resolution
// clock and the process id, so that runs started at the same moment, or in
// another process, draw different sequences. Called whenever a Monte-Carlo
// optimiser is built and at the first randomisation of an object. Does
// nothing while the seed is held.
void SeedRandomFromTime();

// Seeds the generator with seed, held or not.
void SetRandomSeed(unsigned long seed);

// While held, SeedRandomFromTime is a no-op, so a test can fix the sequence
// with SetRandomSeed even though constructors reseed from the clock.
void HoldRandomSeed(bool hold);
bool IsRandomSeedHeld();

} // namespace Kestrix

#endif
