/*
 * Checks what building a KestrixException does: it prints a banner with the message and makes a
 * rescue save through a replaceable hook, unless the kind of exception, a suspension, an empty
 * working set or a save already under way prevents it. The hooks defined here note each file name
 * they are given in gSavedNames, and the tests compare that list with the captured standard output
 * and the files in the working directory. Hooks are global to the process, so the fixture restores
 * the save hook after each of its tests, and the plain tests that replace a hook put it back
 * themselves.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "framework/KestrixException.h"

using namespace Kestrix;

namespace {

// The names handed to the hooks, in order of the calls. No lock guards the list, so a test reads
// it after joining a thread that may have added to it.
std::vector<std::string> gSavedNames;

void WriteStubFile(const std::string& name)
{
    gSavedNames.push_back(name);
    // The temporary stream closes at the end of the statement, so the file is complete when the
    // hook returns.
    std::ofstream(name) << "<Kestrix>\n</Kestrix>\n";
}

void FailingSave(const std::string& name)
{
    // Noted before the throw, so that a failed attempt still counts.
    gSavedNames.push_back(name);
    throw std::runtime_error("disk full");
}

// An object that fails while writing itself during the emergency save.
void SaveThatRaises(const std::string& name)
{
    // The throw below builds a second KestrixException while the first is still in its save.
    gSavedNames.push_back(name);
    throw KestrixException("Crystal::WriteXML(): inner failure");
}

class KestrixExceptionTest : public testing::Test {
protected:
    void SetUp() override
    {
        gSavedNames.clear();
        // Reads the hook without changing it. A test may then install several in turn, and
        // TearDown still brings back the one from before.
        mPrevious = GetSaveAllObjectsXMLHook();
    }
    void TearDown() override { SetSaveAllObjectsXMLHook(mPrevious); }

    SaveAllObjectsXMLHook mPrevious = nullptr;
};

// Splits at newlines. A newline at the end adds no empty line, but empty lines inside are kept:
// "a\n\nb\n" gives "a", "" and "b".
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
// Group 1 is the name up to the seconds, group 2 the suffix with its dash and group 3 its number.
// Groups 2 and 3 are empty for a plain name.
const std::regex kNumberedFileName("(Kestrix[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2})(-([0-9]+))?\\.xml");

// Resolves against the working directory without needing the file to exist, so it also serves for
// saves that failed.
std::string FullPath(const std::string& name) { return std::filesystem::absolute(name).string(); }

// The files of the working directory whose names start with "Kestrix".
std::vector<std::string> RescueFiles()
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        if (entry.path().filename().string().rfind("Kestrix", 0) == 0) names.push_back(entry.path().filename());
    return names;
}

// Writes which save of the test it was, so that an overwritten file shows.
void WriteNumberedFile(const std::string& name)
{
    gSavedNames.push_back(name);
    // The size already counts this save, so the first one writes 1.
    std::ofstream(name) << gSavedNames.size() << "\n";
}

// Returns the whole text with its newlines, or an empty string if the file can't be opened.
std::string FileText(const std::string& name)
{
    std::ifstream in(name);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST_F(KestrixExceptionTest, ReportsAndSavesToATimeStampedFile)
{
    SetSaveAllObjectsXMLHook(&WriteStubFile);
    testing::internal::CaptureStdout();
    // Nothing is thrown here: the constructor itself prints and saves.
    const KestrixException e("x");
    const std::vector<std::string> lines = Lines(testing::internal::GetCapturedStdout());

    ASSERT_EQ(1u, gSavedNames.size());
    const std::string& name = gSavedNames[0];
    EXPECT_TRUE(std::regex_match(name, kFileName)) << name;
    ASSERT_EQ(4u, lines.size());
    EXPECT_EQ("Pandel ++ exception thrown!!", lines[0]);
    EXPECT_EQ("  Message: x", lines[1]);
    EXPECT_EQ("Attempting to save Kestrix++ environment to file:" + name, lines[2]);
    EXPECT_EQ(FullPath(name), lines[3]);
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
    // The cast gives both entries one type. With a bare nullptr the type of the braced list could
    // not be deduced.
    for (SaveAllObjectsXMLHook hook : {&FailingSave, static_cast<SaveAllObjectsXMLHook>(nullptr)}) {
        SetSaveAllObjectsXMLHook(hook); // null: the default, which has no writer to call
        testing::internal::CaptureStdout();
        EXPECT_NO_THROW(KestrixException("z"));
        const std::vector<std::string> lines = Lines(testing::internal::GetCapturedStdout());
        // Banner, message, file name, full path and then the report of the failure.
        ASSERT_EQ(5u, lines.size());
        EXPECT_EQ(0u, lines[2].find("Attempting to save Kestrix++ environment to file:Kestrix"));
        EXPECT_EQ("Sorry, failed to save Kestrix++ environment", lines[4]);
    }
    // Two rounds but one name, since the default hook doesn't write to this list.
    EXPECT_EQ(1u, gSavedNames.size());
}

TEST_F(KestrixExceptionTest, AnExceptionRaisedDuringTheSaveDoesNotStartAnother)
{
    SetSaveAllObjectsXMLHook(&SaveThatRaises);
    testing::internal::CaptureStdout();
    KestrixException outer("outer");
    const std::vector<std::string> lines = Lines(testing::internal::GetCapturedStdout());
    EXPECT_EQ(1u, gSavedNames.size());
    // The inner exception prints its banner and message but no line about a save of its own. It
    // then ends the outer save as any other failure would.
    const std::vector<std::string> expected = {
        "Pandel ++ exception thrown!!",
        "  Message: outer",
        "Attempting to save Kestrix++ environment to file:" + gSavedNames.at(0),
        FullPath(gSavedNames.at(0)),
        "Pandel ++ exception thrown!!",
        "  Message: Crystal::WriteXML(): inner failure",
        "Sorry, failed to save Kestrix++ environment",
    };
    EXPECT_EQ(expected, lines);
}

TEST_F(KestrixExceptionTest, TwoSavesInOneSecondLeaveTwoFiles)
{
    SetSaveAllObjectsXMLHook(&WriteNumberedFile);
    // Each run starts in an empty directory. Two saves straddle a second
    // only rarely; the pair is then simply taken again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Clears what an earlier attempt left, so that the count of three files below holds.
        for (const std::string& name : RescueFiles()) std::filesystem::remove(name);
        gSavedNames.clear();
        testing::internal::CaptureStdout();
        KestrixException("first");
        KestrixException("second");
        KestrixException("third");
        const std::vector<std::string> lines = Lines(testing::internal::GetCapturedStdout());
        ASSERT_EQ(3u, gSavedNames.size());
        // An earlier save of this process in the same second has taken the
        // plain name and maybe some suffixes already: count on from there.
        std::smatch m;
        const std::string first = gSavedNames[0];
        ASSERT_TRUE(std::regex_match(first, m, kNumberedFileName)) << first;
        const std::string stamp = m[1];
        // The clock moved on between the first and the third save, so the suffixes don't form one
        // series. If these two share a stamp, the second save has it as well.
        if (gSavedNames[2].rfind(stamp, 0) != 0) continue;
        // A plain name counts as 1, so the next two end in -2 and -3. If the first ended in -4,
        // then n is 4 and they end in -5 and -6.
        const int n = m[2].length() > 0 ? std::stoi(m[3]) : 1;
        EXPECT_EQ(stamp + "-" + std::to_string(n + 1) + ".xml", gSavedNames[1]);
        EXPECT_EQ(stamp + "-" + std::to_string(n + 2) + ".xml", gSavedNames[2]);
        EXPECT_EQ(3u, RescueFiles().size());
        // Each file still holds the number of its own save, so no save wrote over another.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(std::to_string(i + 1) + "\n", FileText(gSavedNames[i])) << i;
        // Four lines for each save, which puts the file name and path of the second at 6 and 7.
        ASSERT_EQ(12u, lines.size());
        EXPECT_EQ("Attempting to save Kestrix++ environment to file:" + gSavedNames[1], lines[6]);
        EXPECT_EQ(FullPath(gSavedNames[1]), lines[7]);
        return;
    }
    ADD_FAILURE() << "three saves never fell in one second";
}

TEST_F(KestrixExceptionTest, FilesLeftByAnEarlierRunAreNotOverwritten)
{
    SetSaveAllObjectsXMLHook(&WriteNumberedFile);
    // Rescue files of this second and the next, as a run moments ago may
    // have left them.
    std::vector<std::string> earlier;
    const std::time_t now = std::time(nullptr);
    // The save below may fall just after the second changes, so the names of both seconds are
    // taken.
    for (std::time_t t : {now, now + 1}) {
        std::tm utc{};
        // The stamps are in UTC. They can clash with a new rescue name only if that is stamped in
        // UTC too.
        gmtime_r(&t, &utc);
        char text[64];
        std::strftime(text, sizeof text, "Kestrix%Y-%m-%d_%H-%M-%S", &utc);
        // Suffix 1 stands for the plain name and the others give -2 to -10, so a save in either
        // second finds ten names taken.
        for (int suffix = 1; suffix <= 10; ++suffix) {
            earlier.push_back(std::string(text) + (suffix > 1 ? "-" + std::to_string(suffix) : "") + ".xml");
            std::ofstream(earlier.back()) << "earlier run\n";
        }
    }
    testing::internal::CaptureStdout();
    KestrixException("after them");
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(1u, gSavedNames.size());
    EXPECT_EQ(earlier.end(), std::find(earlier.begin(), earlier.end(), gSavedNames[0])) << gSavedNames[0];
    // SetUp emptied the list, so this save is number 1.
    EXPECT_EQ("1\n", FileText(gSavedNames[0]));
    for (const std::string& name : earlier) EXPECT_EQ("earlier run\n", FileText(name)) << name;
}

TEST(KestrixRefusalTest, PrintsTheBannerButMakesNoSave)
{
    SaveAllObjectsXMLHook previous = SetSaveAllObjectsXMLHook(&WriteNumberedFile);
    gSavedNames.clear();
    // Comparing the directory before and after also catches a file written by some way other than
    // the hook.
    const std::vector<std::string> before = RescueFiles();
    testing::internal::CaptureStdout();
    try {
        // Caught below as a KestrixException, so a handler for the base class also receives
        // refusals.
        throw KestrixRefusal("Radiation::SetLinearPolarRate(): the linear polarisation rate 2 must lie in (-1, 1]");
    } catch (const KestrixException& e) {
        EXPECT_EQ("Radiation::SetLinearPolarRate(): the linear polarisation rate 2 must lie in (-1, 1]",
                  std::string(e.what()));
        EXPECT_EQ(e.GetMessage(), e.what());
    }
    const std::vector<std::string> lines = Lines(testing::internal::GetCapturedStdout());
    SetSaveAllObjectsXMLHook(previous);
    // Just the banner and the message: a refusal prints no line about a save.
    const std::vector<std::string> expected = {
        "Pandel ++ exception thrown!!",
        "  Message: Radiation::SetLinearPolarRate(): the linear polarisation rate 2 must lie in (-1, 1]"};
    EXPECT_EQ(expected, lines);
    EXPECT_TRUE(gSavedNames.empty());
    EXPECT_EQ(before, RescueFiles());
}

TEST(DescribeCurrentExceptionTest, TextOfWhateverWasThrown)
{
    // Lambdas without captures convert to the plain function pointer, so each case can throw a
    // different type.
    struct Case {
        void (*raise)();
        const char* text;
    };
    const Case cases[] = {
        {[] { throw KestrixRefusal("Crystal::Init(): refused"); }, "Crystal::Init(): refused"},
        {[] { throw KestrixLogicError("InvertMatrix(): singular matrix, no pivot in column 1"); },
         "InvertMatrix(): singular matrix, no pivot in column 1"},
        {[] { throw std::out_of_range("index 7"); }, "index 7"},
        {[] { throw 3; }, "unknown failure"},
    };
    // Building the library's own exceptions prints banners. They are captured to keep them out of
    // the test's output and then dropped.
    testing::internal::CaptureStdout();
    for (const Case& c : cases) {
        try {
            c.raise();
        } catch (...) {
            // Has to be called inside the handler, while there is a current exception. The thrown
            // 3 carries no text and gets the fixed one.
            EXPECT_EQ(c.text, DescribeCurrentException());
        }
    }
    testing::internal::GetCapturedStdout();
}

TEST_F(KestrixExceptionTest, ASuspendedRescueSaveIsLeftToTheCodeThatSuspendedIt)
{
    SetSaveAllObjectsXMLHook(&WriteStubFile);
    testing::internal::CaptureStdout();
    {
        const RescueSaveSuspension outer;
        {
            // Suspensions nest: when the inner one ends, the outer one still holds.
            const RescueSaveSuspension inner;
            KestrixException("in both");
        }
        EXPECT_TRUE(IsRescueSaveSuspended());
        KestrixException("in the outer one");
        // Other threads keep their rescue save.
        std::thread([] { KestrixException("on another thread"); }).join();
        // This one save is the other thread's; the two exceptions on this thread made none.
        EXPECT_EQ(1u, gSavedNames.size());
        // The code that suspended it saves once the stack has unwound.
        const RescueSaveOutcome outcome = SaveRescueFile();
        EXPECT_TRUE(outcome.attempted);
        EXPECT_TRUE(outcome.saved);
        ASSERT_EQ(2u, gSavedNames.size());
        EXPECT_EQ(FullPath(gSavedNames[1]), outcome.path);
        EXPECT_TRUE(std::filesystem::exists(outcome.path));
    }
    EXPECT_FALSE(IsRescueSaveSuspended());
    KestrixException("after");
    const std::string out = testing::internal::GetCapturedStdout();
    // The other thread's save, the direct one and the one for "after".
    EXPECT_EQ(3u, gSavedNames.size());
    // The second banner follows straight on the first message, so no save was reported between
    // them.
    EXPECT_NE(std::string::npos,
              out.find("  Message: in both\nPandel ++ exception thrown!!\n  Message: in the outer one\n"))
        << out;

    SetSaveAllObjectsXMLHook(&FailingSave);
    testing::internal::CaptureStdout();
    const RescueSaveOutcome failed = SaveRescueFile();
    const std::vector<std::string> lines = Lines(testing::internal::GetCapturedStdout());
    EXPECT_TRUE(failed.attempted);
    EXPECT_FALSE(failed.saved);
    EXPECT_EQ("disk full", failed.failure);
    // The path is filled in even though the save failed, so a caller can still name the file.
    EXPECT_EQ(FullPath(gSavedNames.back()), failed.path);
    // There is no banner this time, because FailingSave throws a standard exception and no
    // KestrixException is built.
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ("Sorry, failed to save Kestrix++ environment", lines[2]);
}

TEST_F(KestrixExceptionTest, AnEmptyWorkingSetIsNeverWrittenAsARescueFile)
{
    SetSaveAllObjectsXMLHook(&WriteStubFile);
    // Replaces the test for an empty working set with one that says yes, and keeps the old one to
    // put back below.
    const WorkingSetEmptyTest previous = SetWorkingSetEmptyTest([] { return true; });
    testing::internal::CaptureStdout();
    KestrixException("nothing to lose");
    const RescueSaveOutcome outcome = SaveRescueFile();
    const std::vector<std::string> lines = Lines(testing::internal::GetCapturedStdout());
    SetWorkingSetEmptyTest(previous);
    EXPECT_TRUE(gSavedNames.empty());
    EXPECT_FALSE(outcome.attempted);
    EXPECT_FALSE(outcome.saved);
    // Neither the exception nor the direct call prints a line about a save, since none is
    // attempted.
    const std::vector<std::string> expected = {"Pandel ++ exception thrown!!", "  Message: nothing to lose"};
    EXPECT_EQ(expected, lines);
}

TEST(KestrixNotFoundTest, NamesTheFamilyAndTheNameBesideTheLibrarysText)
{
    struct Case {
        std::string className;
        std::string note;
    };
    // The first four classes have a wording of their own. Widget has none, so its class name goes
    // into the note unchanged.
    const Case cases[] = {
        {"Crystal", "no crystal named \"PbSO5\""},
        {"ScatteringPower", "no scattering power named \"PbSO5\""},
        {"RefObjOpt", "no option named \"PbSO5\""},
        {"PowderPatternComponent", "no powder-pattern component named \"PbSO5\""},
        {"Widget", "no Widget named \"PbSO5\""},
    };
    SaveAllObjectsXMLHook previous = SetSaveAllObjectsXMLHook(&WriteStubFile);
    testing::internal::CaptureStdout();
    for (const Case& c : cases) {
        // Without this the exception thrown below could start a rescue save, and the list is
        // expected to stay empty.
        const RescueSaveSuspension noFiles;
        try {
            throw KestrixNotFound("ObjRegistry<T>::Find(PbSO5): Not found !!", c.className, "PbSO5");
        } catch (...) {
            EXPECT_EQ("ObjRegistry<T>::Find(PbSO5): Not found !!", DescribeCurrentException());
            // Adds the note in brackets after the message, while DescribeCurrentException gives
            // the message alone.
            EXPECT_EQ("ObjRegistry<T>::Find(PbSO5): Not found !! (" + c.note + ")", DescribeCurrentFailure());
        }
    }
    // A refusal that reports such a failure passes its note on.
    try {
        throw KestrixRefusal("LoadAllObjectsXML(): failed", "no crystal named \"A\"");
    } catch (...) {
        EXPECT_EQ("LoadAllObjectsXML(): failed (no crystal named \"A\")", DescribeCurrentFailure());
    }
    // The unary plus turns each lambda into a function pointer. The two then share one type, as
    // the braced list needs.
    for (auto raise : {+[] { throw KestrixRefusal("refused"); }, +[] { throw std::out_of_range("index 7"); }}) {
        try {
            raise();
        } catch (...) {
            // With no note to add, both functions give the same text.
            EXPECT_EQ(DescribeCurrentException(), DescribeCurrentFailure());
        }
    }
    testing::internal::GetCapturedStdout();
    SetSaveAllObjectsXMLHook(previous);
    EXPECT_TRUE(gSavedNames.empty());
    // The expected text is the bare class name, whereas the name() of a typeid depends on the
    // compiler.
    EXPECT_EQ("KestrixRefusal", KestrixNotFound::ClassNameOf(typeid(KestrixRefusal)));
    EXPECT_EQ("RescueSaveOutcome", KestrixNotFound::ClassNameOf(typeid(RescueSaveOutcome)));
}

namespace {
// Guards the two flags below, through which the test and the blocked save wait for each other.
std::mutex gMutex;
std::condition_variable gCond;
bool gInSave = false;
bool gRelease = false;

// Reports that the save has begun and then holds it open until the test sets gRelease.
void BlockingSave(const std::string& name)
{
    gSavedNames.push_back(name);
    std::unique_lock<std::mutex> lock(gMutex);
    gInSave = true;
    gCond.notify_all();
    // Waiting gives up the lock, so the test can take it to set the flag. The condition covers a
    // wake-up without cause and a release that came first.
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
        // From here on the worker is certain to be inside its save, so the two failures overlap on
        // every run.
        gCond.wait(lock, [] { return gInSave; });
    }
    // This has to return while the worker is still blocked. If it waited for that save, the test
    // would hang, because the release comes after it.
    KestrixException("main failure"); // while the worker's save is under way
    {
        std::lock_guard<std::mutex> lock(gMutex);
        gRelease = true;
    }
    gCond.notify_all();
    worker.join();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(1u, gSavedNames.size());
    // The second failure makes no save, but its message is still printed.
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
    // An empty message still prints its newline, which is the blank first line expected below.
    gUserMessageHook("");
    gUserMessageHook("Reading 12 reflections");
    EXPECT_EQ("\nReading 12 reflections\n", testing::internal::GetCapturedStdout());

    gUserMessageHook = &RecordMessage;
    testing::internal::CaptureStdout();
    gUserMessageHook("to the status bar");
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    // The hook is a global pointer, so the default goes back for whatever runs later in this
    // process.
    gUserMessageHook = &PrintUserMessage;
    EXPECT_EQ(std::vector<std::string>{"to the status bar"}, gUserMessages);
}
