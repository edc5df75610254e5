/*
 * Checks the component list as a growable array that keeps its count apart from its capacity.
 * Reset lowers the count but keeps the storage, so components added later can show old contents,
 * and several tests rely on that to tell a reused slot from a fresh one. Lists are built by
 * ListOf, where x equals the index, so a misplaced or lost component shows in its x value. Index
 * errors and Print also write to standard output, which is captured around the call.
 */
#include "structure/ScatteringComponentList.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "framework/KestrixException.h"
#include "structure/ScatteringPowerAtom.h"

namespace Kestrix {
namespace {

ScatteringComponent Component(float x, float occupancy)
{
    // mpScattPow is not assigned, so a component made here keeps what its constructor gave it
    // until a test sets a power.
    ScatteringComponent c;
    c.mX = x;
    c.mY = x + 0.1f;
    c.mZ = x + 0.2f;
    c.mOccupancy = occupancy;
    c.mDynPopCorr = 1.0f;
    return c;
}

// A list of count components, component i with x = i.
ScatteringComponentList ListOf(int count)
{
    ScatteringComponentList list;
    for (int i = 0; i < count; ++i) {
        // The slot must be added before it is written, because list(i) rejects an index equal to
        // the count. Adding one at a time also leaves the capacity equal to the count.
        list.AddComponent();
        list(i) = Component(static_cast<float>(i), 1.0f);
    }
    return list;
}

TEST(ScatteringComponentListTest, NewComponentsAreZeroAndAccessIsChecked)
{
    ScatteringComponentList list(3);
    ASSERT_EQ(list.GetComponentCount(), 3);
    for (int i = 0; i < 3; ++i) {
        const ScatteringComponent& c = list(i);
        EXPECT_EQ(c.mX, 0.0f);
        EXPECT_EQ(c.mY, 0.0f);
        EXPECT_EQ(c.mZ, 0.0f);
        EXPECT_EQ(c.mOccupancy, 0.0f);
        EXPECT_EQ(c.mDynPopCorr, 0.0f);
        EXPECT_EQ(c.mpScattPow, nullptr);
    }

    // The const reference selects the const overload of operator(); list itself selects the other
    // one.
    const ScatteringComponentList& constList = list;
    struct Case {
        int index;
        bool constForm;
        std::string message;
        bool listed;
    };
    // With three components the valid indices are 0 to 2, so 3 is already refused. The two
    // overloads differ in their text for a high index and share one text for a negative index, and
    // only the high index prints the list.
    const Case cases[] = {
        {3, true, "ScatteringComponentList::operator()(i):: i>mNbComponent!!", true},
        {3, false, "ScatteringComponentList::operator()&(i):: i>mNbComponent!!", true},
        {-1, true, "ScatteringComponentList::operator()&(i):: i<0!!", false},
        {-1, false, "ScatteringComponentList::operator()&(i):: i<0!!", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + (c.constForm ? " const" : " non-const"));
        ::testing::internal::CaptureStdout();
        // Stays empty if nothing is thrown, and the comparison below then fails.
        std::string message;
        try {
            if (c.constForm)
                (void)constList(c.index);
            else
                (void)list(c.index);
        } catch (const KestrixException& e) {
            message = e.GetMessage();
        }
        // Fetched after the catch block, so the capture ends whether or not the access threw.
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(out.find("Number of Scattering components:3") != std::string::npos, c.listed) << out;
    }
}

TEST(ScatteringComponentListTest, ResetKeepsTheArrayAndAddComponentReusesIt)
{
    ScatteringComponentList list = ListOf(3);
    ASSERT_EQ(list.GetCapacity(), 3);
    list.Reset();
    EXPECT_EQ(list.GetComponentCount(), 0);
    EXPECT_EQ(list.GetCapacity(), 3);

    // Spare capacity: the slot still holds what was there before the reset.
    list.AddComponent();
    EXPECT_EQ(list(0).mX, 0.0f);
    // AddComponent does not clear a reused slot: the occupancy of 1 comes from ListOf. A caller
    // has to fill in all the fields of a component it adds.
    EXPECT_EQ(list(0).mOccupancy, 1.0f);
    list.AddComponent();
    EXPECT_EQ(list(1).mX, 1.0f);
    EXPECT_EQ(list.GetCapacity(), 3);

    // Filling the last slot replaces the array by one of exactly the new count.
    list.AddComponent();
    EXPECT_EQ(list.GetCapacity(), 3);
    EXPECT_EQ(list(0).mX, 0.0f);
    EXPECT_EQ(list(1).mX, 1.0f);
    // The third slot comes from the new array and is zero, although it held an occupancy of 1
    // before; the first two were carried over.
    EXPECT_EQ(list(2).mOccupancy, 0.0f);
    // Growth is by one, from 3 to 4, with no spare room, so adding n components one by one
    // allocates repeatedly.
    list.AddComponent();
    EXPECT_EQ(list.GetComponentCount(), 4);
    EXPECT_EQ(list.GetCapacity(), 4);
}

TEST(ScatteringComponentListTest, AppendingKeepsOrderAndGrowsToTheNeededSize)
{
    ScatteringComponentList list = ListOf(2);
    const ScatteringComponentList empty;
    // An empty right-hand side leaves contents and capacity alone.
    list += empty;
    ASSERT_EQ(list.GetComponentCount(), 2);
    EXPECT_EQ(list(1).mX, 1.0f);
    EXPECT_EQ(list.GetCapacity(), 2);

    // The needed size is 2 + 3 = 5, and the capacity becomes just that. The appended x values
    // start again at 0.
    list += ListOf(3);
    ASSERT_EQ(list.GetComponentCount(), 5);
    EXPECT_EQ(list.GetCapacity(), 5);
    const float expectedX[5] = {0, 1, 0, 1, 2};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(list(i).mX, expectedX[i]) << i;

    // A list appended to itself doubles.
    list += list;
    ASSERT_EQ(list.GetComponentCount(), 10);
    // The source is also the target, so its count has to be taken before it grows. Component 7,
    // for example, must repeat component 2, whose x is 0.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(list(i).mX, expectedX[i % 5]) << i;
}

TEST(ScatteringComponentListTest, CopyAndAssignmentKeepTheCapacityTheyNeed)
{
    ScatteringComponentList five = ListOf(5);
    // Resetting and adding twice gives a count of 2 with a capacity of 5, so the two numbers can
    // be told apart in the copy.
    five.Reset();
    five.AddComponent();
    five.AddComponent();
    // Both the old slot here and the one in ten hold x = 1, so 7 proves that the value was really
    // copied.
    five(1).mX = 7.0f;
    const ScatteringComponentList copy(five);
    EXPECT_EQ(copy.GetComponentCount(), 2);
    EXPECT_EQ(copy.GetCapacity(), 5);
    EXPECT_EQ(copy(1).mX, 7.0f);

    ScatteringComponentList ten = ListOf(10);
    // The target has room for 10 and needs 2: it keeps its larger array and does not take over the
    // capacity of 5.
    ten = copy;
    EXPECT_EQ(ten.GetComponentCount(), 2);
    EXPECT_EQ(ten.GetCapacity(), 10);
    EXPECT_EQ(ten(1).mX, 7.0f);

    ScatteringComponentList one = ListOf(1);
    // The opposite case: room for 1 and a need for 4, so the array must be replaced.
    one = ListOf(4);
    EXPECT_EQ(one.GetComponentCount(), 4);
    EXPECT_EQ(one.GetCapacity(), 4);
    EXPECT_EQ(one(3).mX, 3.0f);
}

TEST(ScatteringComponentListTest, PrintListsEveryComponentWithItsPower)
{
    ScatteringPowerAtom oxygen("O1", "O", 1.0f);
    ScatteringComponentList list(2);
    list(0) = Component(0.5f, 1.0f);
    list(0).mpScattPow = &oxygen;
    // Listings leave their number format on the stream; this one expects the default.
    const std::ios::fmtflags flags = std::cout.flags();
    const std::streamsize precision = std::cout.precision();
    // Set before Print runs, since the expected text "0.5 0.6 0.7" depends on the default format
    // with six digits.
    std::cout.flags(std::ios::dec | std::ios::skipws);
    std::cout.precision(6);
    ::testing::internal::CaptureStdout();
    list.Print();
    const std::string out = ::testing::internal::GetCapturedStdout();
    // Put back ahead of the checks, so later users of the stream find it as it was.
    std::cout.flags(flags);
    std::cout.precision(precision);
    const std::string first = "0:0.5 0.6 0.7 1 1 ";
    // Indices depend on how many powers the process has already made, so the expected text asks
    // the object for its index.
    const std::string power = " " + std::to_string(oxygen.GetPowerIndex()) + " O1\n";
    // With start position 0, rfind can match only at the beginning, which makes this a prefix
    // test.
    EXPECT_EQ(out.rfind("Number of Scattering components:2\n" + first, 0), 0u) << out;
    // The searched text runs across the line break, so the second component must follow directly
    // after the line of the first.
    EXPECT_NE(out.find(power + "1:0 0 0 0 0 "), std::string::npos) << out;
    // A component without a power (dummy atom) has no index or name to show.
    EXPECT_NE(out.find("-1 (no scattering power)\n"), std::string::npos) << out;
}

} // namespace
} // namespace Kestrix
