/*
 * Tests an option that holds a name, a list of choices and a clock that records changes of the
 * choice. The tests initialise it with the shared constants and compare its clock with others
 * ticked or copied around a call. Refused choices are caught by pointing the global message hook
 * at RecordMessage, and the control is created through a recording window layer.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "framework/KestrixException.h"
#include "framework/RefObjOpt.h"
#include "tests/framework/FrameworkTestSupport.h"

using namespace Kestrix;
using namespace KestrixTest;

namespace {

const std::string kName = "Algorithm";
const std::string kChoices[] = {"Simulated Annealing", "Parallel Tempering", "Random"};

std::vector<std::string> gMessages;
void RecordMessage(const std::string& text)
{
    gMessages.push_back(text);
}

} // namespace

TEST(RefObjOpt, InitSelectsTheFirstChoiceWithoutTicking)
{
    RefObjOpt opt;
    opt.Init(3, &kName, kChoices);
    EXPECT_EQ(0, opt.GetChoice());
    EXPECT_EQ(3, opt.GetChoiceCount());
    EXPECT_EQ("Algorithm", opt.GetName());
    EXPECT_FALSE(opt.GetClock() > RefinableObjClock());
}

TEST(RefObjOpt, OnlyAChangeOfChoiceTicks)
{
    RefObjOpt opt;
    opt.Init(3, &kName, kChoices);
    // Ticked after Init, this clock marks a moment between setup and the calls below; choosing 0
    // again must leave the option older than it.
    RefinableObjClock earlier;
    earlier.Tick();
    opt.SetChoice(0);
    EXPECT_TRUE(opt.GetClock() < earlier);
    opt.SetChoice(1);
    EXPECT_TRUE(opt.GetClock() > earlier);
    EXPECT_EQ("Parallel Tempering", opt.GetChoiceName(opt.GetChoice()));
    const RefinableObjClock after = opt.GetClock();
    opt.SetChoice(1);
    EXPECT_FALSE(opt.GetClock() > after);
}

TEST(RefObjOpt, ChoiceOutsideTheListIsRefusedWithAMessage)
{
    RefObjOpt opt;
    opt.Init(3, &kName, kChoices);
    opt.SetChoice(2);
    const RefinableObjClock before = opt.GetClock();
    const UserMessageHook previous = gUserMessageHook;
    gUserMessageHook = &RecordMessage;
    gMessages.clear();
    opt.SetChoice(3);
    opt.SetChoice(-1);
    // Put back before the checks, since a failing ASSERT returns at once and would leave the
    // global hook replaced.
    gUserMessageHook = previous;
    EXPECT_EQ(2, opt.GetChoice());
    EXPECT_FALSE(opt.GetClock() > before);
    ASSERT_EQ(2u, gMessages.size());
    EXPECT_EQ("RefObjOpt::SetChoice(): option \"Algorithm\" has no choice 3 (choices 0 to 2): ignored", gMessages[0]);
    EXPECT_NE(std::string::npos, gMessages[1].find("no choice -1"));
    EXPECT_THROW(opt.GetChoiceName(3), std::out_of_range);
}

TEST(RefObjOpt, ChoiceControlThroughTheWindowLayer)
{
    RefObjOpt opt;
    opt.Init(3, &kName, kChoices);
    {
        RecordingWindowLayer windows;
        WXFieldOption* control = opt.WXCreate(nullptr);
        ASSERT_NE(nullptr, control);
        EXPECT_EQ(&opt, control->opt);
        delete control; // detaches itself
        EXPECT_EQ(std::vector<std::string>{"option Algorithm -1"}, windows.log);
    }
    // The recording layer ended with its scope, so creation now fails; the capture keeps the
    // failure's output out of the log.
    testing::internal::CaptureStdout();
    EXPECT_THROW(opt.WXCreate(nullptr), KestrixException);
    testing::internal::GetCapturedStdout();
}
