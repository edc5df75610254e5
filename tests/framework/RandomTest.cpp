/*
 * Tests the random generator that the whole process shares: the spread of its draws, repeatable
 * sequences, holding a seed against reseeding, fresh seeds, and draws from several threads.
 * Sequences are compared by seeding and then drawing, so a stray draw between the two would shift
 * the result. Since the generator and its held state outlive a test, each test seeds before it
 * draws and the fixture lifts the hold at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "framework/Random.h"

using namespace Kestrix;

namespace {

class RandomTest : public testing::Test {
protected:
    // Runs even when an ASSERT leaves the test early, so a held seed cannot leak into the next
    // test and block its reseeding.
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

// Minutes and seconds only, so the value repeats every hour; the fresh-seed test compares against
// the sequences of such seeds.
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
        // Scales the range to 16 equal buckets. With a maximum of 32767 each covers 2048 values:
        // 2047 falls in bucket 0, 2048 in bucket 1 and 32767 in bucket 15.
        ++buckets[r * kBuckets / (KESTRIX_RAND_MAX + 1)];
        for (int b = 0; b < 15; ++b) bitSet[b] += (r >> b) & 1;
    }
    EXPECT_EQ(0, lowest);
    EXPECT_EQ(KESTRIX_RAND_MAX, highest);
    // About 65536 draws are expected per bucket, with 2% (1310) allowed either way; each bit
    // should be set in half the draws, within 10485.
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
    // The reseeds before the first and the 26th draw must have no effect: the two halves of 25
    // joined together equal the 50 draws of seed 7.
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

TEST_F(RandomTest, FreshSeedsDifferBetweenCallsAndProcesses)
{
    // Calls within one second used to get the same clock seed (0..3599).
    const unsigned long clockSeed = ClockSeed();
    std::vector<std::vector<int>> seen;
    for (int i = 0; i < 16; ++i) {
        SeedRandomFromTime();
        seen.push_back(Draw(8));
    }
    // Sorting puts equal sequences side by side for adjacent_find, and the binary_search below
    // needs it too.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << "two fresh seeds gave one sequence";
    // The clock is read before and after the loop, as the second may change while it runs.
    for (unsigned long s : {clockSeed, ClockSeed()})
        EXPECT_FALSE(std::binary_search(seen.begin(), seen.end(), DrawFromSeed(s, 8)));

    // A second process that seeds at the same moment, with the same count of
    // earlier calls, still draws its own sequence.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The child starts with a copy of the generator's state, so only the fresh seed can make its
    // draws differ from the parent's.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        SeedRandomFromTime();
        const std::vector<int> mine = Draw(8);
        const ssize_t n = write(fds[1], mine.data(), mine.size() * sizeof(int));
        // _exit skips the exit handlers and stream buffers inherited from the parent, which would
        // otherwise run or print twice.
        _exit(n == static_cast<ssize_t>(mine.size() * sizeof(int)) ? 0 : 1);
    }
    // With the parent's write end closed, read returns at end of file instead of blocking should
    // the child die before writing.
    close(fds[1]);
    SeedRandomFromTime();
    const std::vector<int> mine = Draw(8);
    std::vector<int> theirs(8);
    const ssize_t n = read(fds[0], theirs.data(), theirs.size() * sizeof(int));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_EQ(n, static_cast<ssize_t>(theirs.size() * sizeof(int)));
    EXPECT_NE(mine, theirs);
}

TEST_F(RandomTest, ConcurrentDrawsShareOneSequence)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 50000;
    std::vector<int> expected = DrawFromSeed(99, kThreads * kPerThread);

    SetRandomSeed(99);
    std::vector<std::vector<int>> drawn(kThreads);
    std::vector<std::thread> threads;
    // Each thread writes only its own slot, and the outer vector has its full size before any
    // thread starts.
    for (int t = 0; t < kThreads; ++t) threads.emplace_back([&drawn, t] { drawn[t] = Draw(kPerThread); });
    for (std::thread& th : threads) th.join();

    // Every state of the generator is consumed exactly once, whatever the interleaving.
    std::vector<int> all;
    for (const std::vector<int>& d : drawn) all.insert(all.end(), d.begin(), d.end());
    // Which thread got which value is up to the scheduler, so both sides are sorted: a state used
    // twice or skipped would change the collection.
    std::sort(all.begin(), all.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, all);
}
