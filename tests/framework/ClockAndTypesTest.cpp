#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "diffraction/DiffractionTypes.h"
#include "framework/RefParType.h"
#include "framework/RefinableObjClock.h"
#include "framework/Restraint.h"

using namespace Kestrix;

namespace {
// Runs during this file's static initialisation, whatever the order of the
// other files: the handles build their nodes on first use.
const std::string gWavelengthParentName = gRadiationWavelengthRefParType->GetParent()->GetName();
} // namespace

TEST(RefinableObjClockTest, NewClocksAreOlderThanTickedOnes)
{
    RefinableObjClock fresh, other, ticked;
    ticked.Tick();
    EXPECT_TRUE(fresh < ticked);
    EXPECT_FALSE(fresh > ticked);
    EXPECT_TRUE(ticked > fresh);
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
    std::vector<RefinableObjClock> last(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&last, t] {
            RefinableObjClock c;
            for (int i = 0; i < kTicks; ++i) {
                RefinableObjClock previous(c);
                c.Tick();
                if (!(c > previous)) ADD_FAILURE() << "tick not newer";
            }
            last[t] = c;
        });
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
    const RefParType* p = gRootRefParType;
    EXPECT_EQ(p, gRootRefParType.Get());
    EXPECT_EQ(p, &*gRootRefParType);
    EXPECT_TRUE(p == gRootRefParType);
    EXPECT_EQ("Radiation", gWavelengthParentName);
}

TEST(RefParTypeTest, DiffractionTree)
{
    struct Node {
        const RefParTypeHandle& type;
        const char* name;
        const RefParType* parent;
    };
    const Node nodes[] = {
        {gScattDataRefParType, "Scattering Data", gRootRefParType},
        {gScattDataProfileRefParType, "Profile", gScattDataRefParType},
        {gScattDataProfileTypeRefParType, "Type", gScattDataProfileRefParType},
        {gScattDataProfileWidthRefParType, "Width", gScattDataProfileRefParType},
        {gScattDataProfileAsymRefParType, "Asymmetry", gScattDataProfileRefParType},
        {gScattDataCorrRefParType, "Correction", gScattDataRefParType},
        {gScattDataCorrIntRefParType, "Intensities", gScattDataCorrRefParType},
        {gScattDataCorrIntAbsorpRefParType, "Absorption", gScattDataCorrIntRefParType},
        {gScattDataCorrIntPolarRefParType, "Polarization", gScattDataCorrIntRefParType},
        {gScattDataCorrIntExtinctRefParType, "Extinction", gScattDataCorrIntRefParType},
        {gScattDataCorrPosRefParType, "Reflections Positions", gScattDataCorrRefParType},
        {gScattDataBackgroundRefParType, "Background", gScattDataRefParType},
        {gScaleFactorRefParType, "Scale Factor", gRootRefParType},
        {gRadiationRefParType, "Radiation", gRootRefParType},
        {gRadiationWavelengthRefParType, "Wavelength", gRadiationRefParType},
    };
    for (const Node& n : nodes) {
        EXPECT_EQ(n.name, n.type->GetName());
        EXPECT_EQ(n.parent, n.type->GetParent()) << n.name;
        EXPECT_EQ(n.type.Get(), n.type.Get()) << "built once";
        EXPECT_TRUE(n.type->BelongsTo(gRootRefParType));
    }
    EXPECT_TRUE(gScattDataCorrIntAbsorpRefParType->BelongsTo(gScattDataRefParType));
    EXPECT_FALSE(gScaleFactorRefParType->BelongsTo(gScattDataRefParType));
}

TEST(RestraintTest, HasATypeAndNoCost)
{
    Restraint r(gScaleFactorRefParType);
    EXPECT_EQ(gScaleFactorRefParType.Get(), r.GetType());
    r.SetType(gRadiationRefParType);
    EXPECT_EQ(gRadiationRefParType.Get(), r.GetType());
    EXPECT_EQ(0.f, r.GetRestraintCost());
}
