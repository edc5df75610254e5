#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "framework/KestrixException.h"

using namespace Kestrix;

namespace {

std::vector<std::string> gSavedNames;

void WriteStubFile(const std::string& name)
{
    gSavedNames.push_back(name);
    std::ofstream(name) << "<Kestrix>\n</Kestrix>\n";
}

void FailingSave(const std::string& name)
{
    gSavedNames.push_back(name);
    throw std::runtime_error("disk full");
}

// An object that fails while writing itself during the emergency save.
void SaveThatRaises(const std::string& name)
{
    gSavedNames.push_back(name);
    throw KestrixException("Crystal::WriteXML(): inner failure");
}

class KestrixExceptionTest : public testing::Test {
protected:
    void SetUp() override
    {
        gSavedNames.clear();
        mPrevious = GetSaveAllObjectsXMLHook();
    }
    void TearDown() override { SetSaveAllObjectsXMLHook(mPrevious); }

    SaveAllObjectsXMLHook mPrevious = nullptr;
};

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    for (std::string::size_type end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

const std::regex kFileName("Kestrix[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}\\.xml");

} // namespace

TEST_F(KestrixExceptionTest, ReportsAndSavesToATimeStampedFile)
{
    SetSaveAllObjectsXMLHook(&WriteStubFile);
    testing::internal::CaptureStdout();
    const KestrixException e("x");
    const std::vector<std::string> lines = Lines(testing::internal::GetCapturedStdout());

    ASSERT_EQ(1u, gSavedNames.size());
    const std::string& name = gSavedNames[0];
    EXPECT_TRUE(std::regex_match(name, kFileName)) << name;
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ("Pandel ++ exception thrown!!", lines[0]);
    EXPECT_EQ("  Message: x", lines[1]);
    EXPECT_EQ("Attempting to save Kestrix++ environment to file:" + name, lines[2]);
    EXPECT_TRUE(std::filesystem::exists(name));
    EXPECT_EQ("x", e.GetMessage());

    // The flag is cleared afterwards: a later failure saves again.
    testing::internal::CaptureStdout();
    KestrixException again("y");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(2u, gSavedNames.size());
}

TEST_F(KestrixExceptionTest, AFailedSaveIsReportedAndDoesNotEscape)
{
    for (SaveAllObjectsXMLHook hook : {&FailingSave, static_cast<SaveAllObjectsXMLHook>(nullptr)}) {
        SetSaveAllObjectsXMLHook(hook); // null: the default, which has no writer to call
        testing::internal::CaptureStdout();
        EXPECT_NO_THROW(KestrixException("z"));
        const std::vector<std::string> lines = Lines(testing::internal::GetCapturedStdout());
        ASSERT_EQ(4u, lines.size());
        EXPECT_EQ(0u, lines[2].find("Attempting to save Kestrix++ environment to file:Kestrix"));
        EXPECT_EQ("Sorry, failed to save Kestrix++ environment", lines[3]);
    }
    EXPECT_EQ(1u, gSavedNames.size());
}

TEST_F(KestrixExceptionTest, AnExceptionRaisedDuringTheSaveDoesNotStartAnother)
{
    SetSaveAllObjectsXMLHook(&SaveThatRaises);
    testing::internal::CaptureStdout();
    KestrixException outer("outer");
    const std::vector<std::string> lines = Lines(testing::internal::GetCapturedStdout());
    EXPECT_EQ(1u, gSavedNames.size());
    const std::vector<std::string> expected = {
        "Pandel ++ exception thrown!!",
        "  Message: outer",
        "Attempting to save Kestrix++ environment to file:" + gSavedNames.at(0),
        "Pandel ++ exception thrown!!",
        "  Message: Crystal::WriteXML(): inner failure",
        "Sorry, failed to save Kestrix++ environment",
    };
    EXPECT_EQ(expected, lines);
}

namespace {
std::mutex gMutex;
std::condition_variable gCond;
bool gInSave = false;
bool gRelease = false;

void BlockingSave(const std::string& name)
{
    gSavedNames.push_back(name);
    std::unique_lock<std::mutex> lock(gMutex);
    gInSave = true;
    gCond.notify_all();
    gCond.wait(lock, [] { return gRelease; });
}
} // namespace

TEST_F(KestrixExceptionTest, TwoThreadsFailingTogetherMakeOneSave)
{
    SetSaveAllObjectsXMLHook(&BlockingSave);
    testing::internal::CaptureStdout();
    std::thread worker([] { KestrixException("worker failure"); });
    {
        std::unique_lock<std::mutex> lock(gMutex);
        gCond.wait(lock, [] { return gInSave; });
    }
    KestrixException("main failure"); // while the worker's save is under way
    {
        std::lock_guard<std::mutex> lock(gMutex);
        gRelease = true;
    }
    gCond.notify_all();
    worker.join();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(1u, gSavedNames.size());
    EXPECT_NE(std::string::npos, out.find("  Message: main failure"));
}

namespace {
std::vector<std::string> gUserMessages;
void RecordMessage(const std::string& text) { gUserMessages.push_back(text); }
} // namespace

TEST(UserMessageHookTest, DefaultPrintsALineAndTheHookIsReplaceable)
{
    EXPECT_EQ(&PrintUserMessage, gUserMessageHook);
    testing::internal::CaptureStdout();
    gUserMessageHook("");
    gUserMessageHook("Reading 12 reflections");
    EXPECT_EQ("\nReading 12 reflections\n", testing::internal::GetCapturedStdout());

    gUserMessageHook = &RecordMessage;
    testing::internal::CaptureStdout();
    gUserMessageHook("to the status bar");
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    gUserMessageHook = &PrintUserMessage;
    EXPECT_EQ(std::vector<std::string>{"to the status bar"}, gUserMessages);
}
