// Fixes the generator's sequence for a scope: constructors and the first
// randomisation, which reseed from the clock, leave it alone meanwhile.
#ifndef KESTRIX_TESTSUPPORT_HELDSEED_H
#define KESTRIX_TESTSUPPORT_HELDSEED_H

#include "framework/Random.h"

namespace KestrixTest {

class HeldSeed {
public:
    explicit HeldSeed(unsigned long seed)
    {
        Kestrix::HoldRandomSeed(true);
        Kestrix::SetRandomSeed(seed);
    }
    ~HeldSeed() { Kestrix::HoldRandomSeed(false); }
    HeldSeed(const HeldSeed&) = delete;
    HeldSeed& operator=(const HeldSeed&) = delete;
};

} // namespace KestrixTest

#endif
