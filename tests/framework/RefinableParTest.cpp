/*
 * Checks how one parameter stores, limits, scales and reports changes to a float that it does not
 * own. Most tests build it around a local float and read the outcome straight from that float. A
 * value being stored is first clamped or wrapped, and the clock given through SetClock(), if there
 * is one, then records the change. Two tables drive the main rules: one for the value that ends up
 * stored, the other for which calls move the clock. The last tests cover the field window, which
 * can only be made while a RecordingWindowLayer exists.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "framework/KestrixException.h"
#include "framework/RefinablePar.h"
#include "tests/framework/FrameworkTestSupport.h"

using namespace Kestrix;
using namespace KestrixTest;

namespace {

// The result is free, used and has no clock. The limits are stored even when limited is false, but
// they do not act then.
RefinablePar MakePar(float* v, float min, float max, bool limited, bool periodic, float period = kTwoPi,
                     float scale = 1)
{
    return RefinablePar("p", v, min, max, &Types().translation, 0, limited, false, true, periodic, scale, period);
}

// One row of the table: the value asked for and the value that must end up in the float.
struct LimitCase {
    const char* what;
    bool limited;
    bool periodic;
    float set;
    float expected;
};

} // namespace

TEST(RefinablePar, SetValueClampsOrWrapsOnce)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The limits are 1 to 100 and the period is 2 pi. Limits win when both flags are on. Wrapping
    // shifts by a single period, so 15 becomes about 8.72, which is still above the period.
    const LimitCase cases[] = {
        {"above max", true, false, 150, 100},
        {"below min", true, false, -5, 1},
        {"inside", true, false, 50, 50},
        {"NaN becomes max", true, false, nan, 100},
        {"limited and periodic is clamped", true, true, 150, 100},
        {"one period above", false, true, 7, 7 - kTwoPi},
        {"below zero", false, true, -1, kTwoPi - 1},
        {"equal to the period stays", false, true, kTwoPi, kTwoPi},
        {"two periods above wraps only once", false, true, 15, 15 - kTwoPi},
        {"neither", false, false, 1e6f, 1e6f},
    };
    for (const LimitCase& c : cases) {
        float v = 0;
        RefinablePar par = MakePar(&v, 1, 100, c.limited, c.periodic);
        par.SetValue(c.set);
        EXPECT_FLOAT_EQ(c.expected, v) << c.what;
        // Every storing operation applies the same rule.
        v = 2;
        par.MoveTo(c.set);
        EXPECT_FLOAT_EQ(c.expected, v) << c.what << " (MoveTo)";
        // Moving from 0 by c.set asks for c.set itself, so the same expected value applies.
        v = 0;
        par.MoveBy(c.set);
        EXPECT_FLOAT_EQ(c.expected, v) << c.what << " (MoveBy)";
        v = 2;
        // The scale is 1 here, so display units and stored units agree.
        par.SetDisplayValue(c.set);
        EXPECT_FLOAT_EQ(c.expected, v) << c.what << " (SetDisplayValue)";
    }
}

TEST(RefinablePar, FixedBlocksMovesButNotSetValue)
{
    float v = 5;
    RefinableObjClock clock, before;
    RefinablePar par = MakePar(&v, 1, 100, true, false);
    par.SetClock(clock);
    par.SetFixed(true);
    before = clock;
    par.MoveBy(3);
    par.MoveTo(7);
    EXPECT_EQ(5, v);
    // A blocked move is no change, so the clock must stand still as well as the value.
    EXPECT_FALSE(clock > before);
    // SetValue() ignores the fixed flag, which only holds back the two move operations.
    par.SetValue(8);
    EXPECT_EQ(8, v);
    EXPECT_TRUE(clock > before);
}

TEST(RefinablePar, WhichChangesTickTheClock)
{
    float v = 0.5f;
    RefinableObjClock clock;
    RefinablePar par = MakePar(&v, 0, 1, true, false);
    par.SetClock(clock);
    struct Op {
        const char* what;
        void (*op)(RefinablePar&);
        bool ticks;
    };
    // The rows run in order on one parameter, so each starts from what the last one left: "MoveTo
    // another value" works because v is still 0.5. Most setters tick even when they store what is
    // already there, while SetFixed, SetMoveStep and SetName do not tick.
    const Op ops[] = {
        {"SetValue with the current value", [](RefinablePar& p) { p.SetValue(p.GetValue()); }, true},
        {"MoveTo the current value", [](RefinablePar& p) { p.MoveTo(p.GetValue()); }, false},
        {"MoveTo another value", [](RefinablePar& p) { p.MoveTo(0.25f); }, true},
        {"MoveBy 0 on a free parameter", [](RefinablePar& p) { p.MoveBy(0); }, true},
        {"SetDisplayValue", [](RefinablePar& p) { p.SetDisplayValue(0.5f); }, true},
        {"SetDisplayMin", [](RefinablePar& p) { p.SetDisplayMin(0); }, true},
        {"SetDisplayMax", [](RefinablePar& p) { p.SetDisplayMax(1); }, true},
        {"SetLimited", [](RefinablePar& p) { p.SetLimited(true); }, true},
        {"SetUsed", [](RefinablePar& p) { p.SetUsed(true); }, true},
        {"SetPeriodic", [](RefinablePar& p) { p.SetPeriodic(false, 1); }, true},
        {"SetDerivStep", [](RefinablePar& p) { p.SetDerivStep(0.1f); }, true},
        {"SetFixed", [](RefinablePar& p) { p.SetFixed(false); }, false},
        {"SetMoveStep", [](RefinablePar& p) { p.SetMoveStep(0.3f); }, false},
        {"SetName", [](RefinablePar& p) { p.SetName("q"); }, false},
    };
    for (const Op& o : ops) {
        // Copied anew for each row, so a tick from an earlier row cannot count for this one.
        const RefinableObjClock before = clock;
        o.op(par);
        EXPECT_EQ(o.ticks, clock > before) << o.what;
    }
}

TEST(RefinablePar, WithoutClockChangesStillWork)
{
    float v = 0;
    // SetClock() is never called, so ticking has to cope with a missing clock. The value still
    // goes from 0 to 0.5 to 0.75.
    RefinablePar par = MakePar(&v, 0, 1, true, false);
    par.SetValue(0.5f);
    par.MoveBy(0.25f);
    par.TickClock();
    EXPECT_FLOAT_EQ(0.75f, v);
}

TEST(RefinablePar, DisplayUnitsUseTheScale)
{
    float angle = 0;
    RefinablePar par("angle", &angle, 0, 3.1415927f, &Types().orientation, 0, true, false, true, false, kDegrees,
                     kTwoPi);
    // The stored value is the display value divided by the scale: 90 degrees become about 1.5708
    // radians.
    par.SetDisplayValue(90);
    EXPECT_FLOAT_EQ(90 / kDegrees, angle);
    // A tolerance is used because the value goes through a float division and a multiplication on
    // its way back.
    EXPECT_NEAR(90, par.GetDisplayValue(), 1e-4);
    EXPECT_NEAR(180, par.GetDisplayMax(), 1e-4);
    // New limits do not pull the current value in.
    par.SetDisplayMax(45);
    EXPECT_FLOAT_EQ(45 / kDegrees, par.GetMax());
    EXPECT_FLOAT_EQ(90 / kDegrees, angle);
    par.SetDisplayMin(10);
    EXPECT_FLOAT_EQ(10 / kDegrees, par.GetMin());
}

TEST(RefinablePar, RelativeLimitsAroundTheValue)
{
    float v = 0.5f;
    RefinablePar par = MakePar(&v, -100, 100, false, false);
    // Replaces the old limits with 0.5 - 0.1 and 0.5 + 0.1, and also turns limiting on, which was
    // off until here.
    par.SetRelativeLimits(-0.1f, 0.1f);
    EXPECT_FLOAT_EQ(0.4f, par.GetMin());
    EXPECT_FLOAT_EQ(0.6f, par.GetMax());
    EXPECT_TRUE(par.IsLimited());
    par.SetValue(0.7f);
    EXPECT_FLOAT_EQ(0.6f, v);
}

TEST(RefinablePar, MoveStepIsOnePercentOfTheRange)
{
    float v = 0;
    EXPECT_FLOAT_EQ(0.01f, MakePar(&v, 0, 1, true, false).GetMoveStep());
    // The range is 10 - (-10) = 20, and one percent of it is 0.2.
    EXPECT_FLOAT_EQ(0.2f, MakePar(&v, -10, 10, true, false).GetMoveStep());
}

TEST(RefinablePar, CopiesShareTheValueAndClock)
{
    float v = 0.5f, other = 0;
    RefinableObjClock clock;
    RefinablePar par = MakePar(&v, 0, 1, true, false);
    par.SetClock(clock);
    // The copy points at the same float and the same clock, so a change through either parameter
    // is seen by both.
    RefinablePar copy(par);
    const RefinableObjClock before = clock;
    copy.SetValue(0.75f);
    EXPECT_EQ(0.75f, par.GetValue());
    EXPECT_TRUE(clock > before);

    // CopySettings takes the settings only.
    RefinablePar target("t", &other, -5, 5, &Types().cell, 0, false, true, false, false, 2, 1);
    // Differs from the default step of 0.01, so the check below can tell that it was copied. 0.125
    // is exact in binary, which allows an exact comparison.
    par.SetMoveStep(0.125f);
    target.CopySettings(par);
    EXPECT_EQ("p", target.GetName());
    // The name travels with the settings, but the type and the controlled float stay the target's
    // own.
    EXPECT_EQ(&Types().cell, target.GetType());
    EXPECT_TRUE(target.IsLimited());
    EXPECT_FALSE(target.IsFixed());
    EXPECT_TRUE(target.IsUsed());
    EXPECT_EQ(0.125f, target.GetMoveStep());
    // The scale is copied too: the new maximum of 1 would read as 2 with the target's old scale.
    EXPECT_EQ(1, target.GetDisplayMax());
    target.SetValue(0.25f);
    EXPECT_EQ(0.25f, other);
    EXPECT_EQ(0.75f, v);
}

TEST(RefinablePar, PrintWritesOneLine)
{
    ResetCout();
    float v = 0.5f;
    RefinablePar par("x", &v, 0, 2, &Types().translation, 0, true, true, true, false, 1, 0);
    testing::internal::CaptureStdout();
    par.Print();
    // The step of 0.02 is one percent of the range 0 to 2.
    EXPECT_EQ("x : 0.5 Fixed:1 Periodic:0 Limited:1 Min:0 Max:2 Step:0.02\n", testing::internal::GetCapturedStdout());
}

TEST(RefinablePar, FieldWindowIsCreatedOnce)
{
    float v = 0;
    RefinablePar par("x", &v, 0, 1, &Types().translation, 0, true, false, true, false, 1, 0);
    {
        RecordingWindowLayer windows;
        WXFieldRefPar* field = par.WXCreate(nullptr);
        ASSERT_NE(nullptr, field);
        EXPECT_EQ(&par, field->par);
        testing::internal::CaptureStdout();
        // Caught by hand instead of with EXPECT_THROW because the message text is checked too.
        try {
            par.WXCreate(nullptr);
            ADD_FAILURE() << "second WXCreate succeeded";
        } catch (const KestrixException& e) {
            EXPECT_EQ("RefinablePar::WXCreate():x WXFieldRefPar already exists !", e.GetMessage());
        }
        testing::internal::GetCapturedStdout();

        // Forgotten (the window still exists elsewhere): a new one can be made.
        par.WXDetach();
        WXFieldRefPar* second = par.WXCreate(nullptr);
        EXPECT_NE(nullptr, second);
        par.WXDestroy();
        EXPECT_NE(nullptr, par.WXCreate(nullptr));
        // The field's destructor detaches it, so destroying twice is harmless.
        par.WXDestroy();
        par.WXDestroy();
        delete field;
        // Three creations and two destructions. Deleting the detached field leaves no entry, as
        // that does not pass through the window layer.
        EXPECT_EQ((std::vector<std::string>{"field x 50", "field x 50", "destroy field x", "field x 50",
                                            "destroy field x"}),
                  windows.log);
    }
    // Without a window library a window cannot be made.
    testing::internal::CaptureStdout();
    EXPECT_THROW(par.WXCreate(nullptr), KestrixException);
    testing::internal::GetCapturedStdout();
}

TEST(RefinablePar, DestructorDestroysTheField)
{
    RecordingWindowLayer windows;
    float v = 0;
    {
        // Scoped inside the recorder's lifetime, so the field's destruction is still logged when
        // the parameter goes away.
        RefinablePar par("x", &v, 0, 1, &Types().translation, 0, true, false, true, false, 1, 0);
        par.WXCreate(nullptr);
    }
    EXPECT_EQ((std::vector<std::string>{"field x 50", "destroy field x"}), windows.log);
}
