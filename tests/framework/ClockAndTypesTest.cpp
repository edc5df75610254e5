/*
 * Tests the clocks that order changes, the tree of parameter types with its global handles, and
 * the restraint base class. Clock tests compare clocks with each other and watch the shared
 * counter gClockCounter, which ticks advance. Type tests use local nodes as well as two handles
 * defined here, whose nodes are built on first use, even during static initialisation.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "framework/RefParType.h"
#include "framework/RefinableObjClock.h"
#include "framework/Restraint.h"

using namespace Kestrix;

namespace {
KESTRIX_DECLARE_REFPARTYPE(gTestLeafRefParType);
// Runs during this file's static initialisation, before the handle's own
// definition below and whatever the order of the other files: the handles
// are constant-initialised and build their nodes on first use.
const std::string gTestLeafParentName = gTestLeafRefParType->GetParent()->GetName();

struct TestTypes {
    // Declared before leaf, which takes its address as parent.
    RefParType branch{gRootRefParType, "Test branch"};
    RefParType leaf{&branch, "Test leaf"};
};
const TestTypes& Types()
{
    // A local static is built once, on the first call, so handles work during static
    // initialisation. It is never deleted, so the nodes stay valid while other statics are
    // destroyed.
    static const TestTypes* types = new TestTypes;
    return *types;
}
KESTRIX_DEFINE_REFPARTYPE(gTestBranchRefParType, Types().branch);
KESTRIX_DEFINE_REFPARTYPE(gTestLeafRefParType, Types().leaf);
} // namespace

TEST(RefinableObjClockTest, NewClocksAreOlderThanTickedOnes)
{
    RefinableObjClock fresh, other, ticked;
    ticked.Tick();
    EXPECT_TRUE(fresh < ticked);
    EXPECT_FALSE(fresh > ticked);
    EXPECT_TRUE(ticked > fresh);
    // Clocks that were never ticked are equal, so neither is older.
    EXPECT_FALSE(fresh < other);
    EXPECT_FALSE(fresh > other);
}

TEST(RefinableObjClockTest, LaterTicksAreNewerWhateverTheConstructionOrder)
{
    RefinableObjClock first, second;
    second.Tick();
    first.Tick();
    EXPECT_TRUE(first > second);
    EXPECT_TRUE(second < first);
    second.Tick();
    EXPECT_TRUE(second > first);

    // Each tick takes exactly one step of the shared counter, which is what makes ticks of
    // different clocks comparable.
    const std::uint64_t before = gClockCounter.load();
    first.Tick();
    EXPECT_EQ(before + 1, gClockCounter.load());
}

TEST(RefinableObjClockTest, ResetAndCopy)
{
    RefinableObjClock a, b;
    a.Tick();
    const RefinableObjClock oldA(a);
    b.Tick();
    a.Reset();
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(a < oldA); // older than itself before the reset

    // A copy keeps the time of its source without ticking, so the two compare as equal.
    RefinableObjClock copy(b);
    EXPECT_FALSE(copy < b);
    EXPECT_FALSE(copy > b);
    a = b; // raising a clock to a newer one
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(a > b);
    EXPECT_TRUE(a > oldA);
}

TEST(RefinableObjClockTest, ConcurrentTicksLoseNoIncrement)
{
    constexpr int kThreads = 4;
    constexpr int kTicks = 20000;
    const std::uint64_t before = gClockCounter.load();
    // Sized before the threads start, so each thread writes only its own element and no lock is
    // needed.
    std::vector<RefinableObjClock> last(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&last, t] {
            RefinableObjClock c;
            for (int i = 0; i < kTicks; ++i) {
                // Within one thread, each tick must be newer than the last, whatever the other
                // threads do in between.
                RefinableObjClock previous(c);
                c.Tick();
                if (!(c > previous)) ADD_FAILURE() << "tick not newer";
            }
            last[t] = c;
        });
    // All threads must have finished before last and the final count are read: 4 * 20000 = 80000
    // ticks.
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(before + kThreads * kTicks, gClockCounter.load());
    for (int t = 1; t < kThreads; ++t) EXPECT_TRUE(last[t] < last[0] || last[t] > last[0]); // never equal
}

TEST(RefParTypeTest, BelongsTo)
{
    static const RefParType parent(gRootRefParType, "Test parent");
    static const RefParType child(&parent, "Test child");
    static const RefParType sibling(&parent, "Test sibling");
    struct Case {
        const RefParType* type;
        const RefParType* of;
        bool expected;
    };
    // A type belongs to itself and to its ancestors, but not to a child or sibling; a null type
    // gives false.
    const Case cases[] = {
        {&child, &child, true},        {&child, &parent, true},   {&child, gRootRefParType, true},
        {gRootRefParType, gRootRefParType, true}, {&parent, &child, false}, {&child, &sibling, false},
        {&sibling, &child, false},     {gRootRefParType, &parent, false}, {&child, nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.type->BelongsTo(c.of)) << c.type->GetName() << " in " << (c.of ? c.of->GetName() : "null");
}

TEST(RefParTypeTest, RootAndHandles)
{
    EXPECT_EQ("Kestrix++", gRootRefParType->GetName());
    EXPECT_EQ(nullptr, gRootRefParType->GetParent());
    // The handle converts to a plain pointer, and each way of reading it must give the same node.
    const RefParType* p = gRootRefParType;
    EXPECT_EQ(p, gRootRefParType.Get());
    EXPECT_EQ(p, &*gRootRefParType);
    EXPECT_TRUE(p == gRootRefParType);
    // The name was read during static initialisation, so this shows that the handle already worked
    // then.
    EXPECT_EQ("Test branch", gTestLeafParentName);
    EXPECT_EQ(gTestBranchRefParType.Get(), gTestLeafRefParType->GetParent());
    EXPECT_EQ(gTestLeafRefParType.Get(), gTestLeafRefParType.Get()) << "built once";
}

TEST(RestraintTest, HasATypeAndNoCost)
{
    Restraint r(gTestBranchRefParType);
    EXPECT_EQ(gTestBranchRefParType.Get(), r.GetType());
    r.SetType(gTestLeafRefParType);
    EXPECT_EQ(gTestLeafRefParType.Get(), r.GetType());
    // A plain Restraint costs nothing, whatever its type.
    EXPECT_EQ(0.f, r.GetRestraintCost());
}
