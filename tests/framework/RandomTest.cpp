#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <thread>
#include <vector>

#include "framework/Random.h"

using namespace Kestrix;

namespace {

class RandomTest : public testing::Test {
protected:
    void TearDown() override { HoldRandomSeed(false); }
};

std::vector<int> Draw(int n)
{
    std::vector<int> v(n);
    for (int& x : v) x = KestrixRand();
    return v;
}

std::vector<int> DrawFromSeed(unsigned long seed, int n)
{
    SetRandomSeed(seed);
    return Draw(n);
}

unsigned long ClockSeed()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return static_cast<unsigned long>(local.tm_min * 60 + local.tm_sec);
}

} // namespace

TEST_F(RandomTest, DrawsCoverTheWholeRangeEvenly)
{
    SetRandomSeed(1234);
    constexpr int kDraws = 1 << 20;
    constexpr int kBuckets = 16;
    std::vector<int> buckets(kBuckets, 0);
    std::vector<int> bitSet(15, 0);
    int lowest = KESTRIX_RAND_MAX;
    int highest = 0;
    for (int i = 0; i < kDraws; ++i) {
        const int r = KestrixRand();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, KESTRIX_RAND_MAX);
        lowest = std::min(lowest, r);
        highest = std::max(highest, r);
        ++buckets[r * kBuckets / (KESTRIX_RAND_MAX + 1)];
        for (int b = 0; b < 15; ++b) bitSet[b] += (r >> b) & 1;
    }
    EXPECT_EQ(0, lowest);
    EXPECT_EQ(KESTRIX_RAND_MAX, highest);
    for (int count : buckets) EXPECT_NEAR(kDraws / kBuckets, count, kDraws / kBuckets / 50);
    for (int b = 0; b < 15; ++b) EXPECT_NEAR(kDraws / 2, bitSet[b], kDraws / 100) << "bit " << b;
}

TEST_F(RandomTest, SeedsFixTheSequence)
{
    const std::vector<int> a = DrawFromSeed(42, 100);
    EXPECT_EQ(a, DrawFromSeed(42, 100));
    // Neighbouring seeds, as the clock gives them, start on different sequences.
    EXPECT_NE(a, DrawFromSeed(43, 100));
    EXPECT_NE(DrawFromSeed(0, 10), DrawFromSeed(1, 10));
}

TEST_F(RandomTest, HeldSeedSurvivesClockReseeds)
{
    const std::vector<int> expected = DrawFromSeed(7, 50);
    SetRandomSeed(7);
    HoldRandomSeed(true);
    EXPECT_TRUE(IsRandomSeedHeld());
    SeedRandomFromTime();
    std::vector<int> got = Draw(25);
    SeedRandomFromTime();
    const std::vector<int> rest = Draw(25);
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_EQ(expected, got);

    HoldRandomSeed(false);
    EXPECT_FALSE(IsRandomSeedHeld());
    SetRandomSeed(7);
    EXPECT_EQ(expected, Draw(50)); // SetRandomSeed works held or not
}

TEST_F(RandomTest, ClockSeedIsMinutesTimesSixtyPlusSeconds)
{
    const unsigned long before = ClockSeed();
    SeedRandomFromTime();
    const std::vector<int> got = Draw(20);
    const unsigned long after = ClockSeed();
    EXPECT_TRUE(got == DrawFromSeed(before, 20) || got == DrawFromSeed(after, 20));
    EXPECT_LT(before, 3600u);
}

TEST_F(RandomTest, ConcurrentDrawsShareOneSequence)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 50000;
    std::vector<int> expected = DrawFromSeed(99, kThreads * kPerThread);

    SetRandomSeed(99);
    std::vector<std::vector<int>> drawn(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back([&drawn, t] { drawn[t] = Draw(kPerThread); });
    for (std::thread& th : threads) th.join();

    // Every state of the generator is consumed exactly once, whatever the interleaving.
    std::vector<int> all;
    for (const std::vector<int>& d : drawn) all.insert(all.end(), d.begin(), d.end());
    std::sort(all.begin(), all.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, all);
}
