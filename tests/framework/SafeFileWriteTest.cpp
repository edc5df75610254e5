// Files written aside and put in place only once complete and on disk.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "framework/KestrixException.h"
#include "framework/SafeFileWrite.h"

namespace KestrixTest {
namespace {

using namespace Kestrix;

// A file that cannot be opened reads as "", so a missing file and an empty one look alike here.
// Tests that need the difference also ask whether the name exists.
std::string FileText(const std::string& name)
{
    std::ifstream is(name);
    std::ostringstream text;
    text << is.rdbuf();
    return text.str();
}

void WriteText(const std::string& name, const std::string& text)
{
    WriteFileAside(name, [&text](std::ostream& os) { os << text; });
}

// What the file system looked like each time a sync was asked for.
struct SyncSeen {
    // Told from the descriptor itself: false for the part file, true for the folder synced after
    // the rename.
    bool directory;
    std::string target; // text under the real name
    std::string part;   // text of the part file ("" when gone)
};
// Appended to by RecordingSync and emptied by SetUp. A test that checks positions in it clears it
// again after its preparatory write.
std::vector<SyncSeen> gSeen;
// The errno value the next file syncs fail with; 0 lets them succeed.
int gFailFileSyncWith = 0;

// Takes the place of the real sync and flushes nothing. It looks at fixed names in the working
// directory, so its records describe "aside.txt" and its part file whatever the descriptor belongs
// to.
int RecordingSync(int fd)
{
    struct stat st {};
    fstat(fd, &st);
    // The texts are read by name through streams of their own, so they show only what the writer
    // has already passed to the system. Text still held in the writer's buffer would be absent
    // from the record.
    gSeen.push_back({S_ISDIR(st.st_mode), FileText("aside.txt"),
                     std::filesystem::exists("aside.txt.part") ? FileText("aside.txt.part") : std::string()});
    // Directory syncs succeed even then: they come after the rename, when the previous file is
    // already gone and could no longer be found unchanged.
    if (!S_ISDIR(st.st_mode) && gFailFileSyncWith != 0) {
        errno = gFailFileSyncWith;
        return -1;
    }
    return 0;
}

class SafeFileWrite : public testing::Test {
protected:
    void SetUp() override
    {
        gSeen.clear();
        gFailFileSyncWith = 0;
        // remove_all also clears a directory with content, which one of the tests puts under this
        // name; a plain remove would throw on it. A symbolic link is removed itself, not followed.
        std::filesystem::remove_all("aside.txt");
        std::filesystem::remove_all("aside.txt.part");
        previous = SetFileSyncFunction(&RecordingSync);
    }
    // Runs after a failed ASSERT too, so the recorder does not stay installed for later tests.
    void TearDown() override { SetFileSyncFunction(previous); }
    FileSyncFunction previous = nullptr;
};

TEST_F(SafeFileWrite, TheFileIsOnDiskBeforeItReplacesThePreviousOne)
{
    WriteText("aside.txt", "first 1.5\n");
    EXPECT_EQ(FileText("aside.txt"), "first 1.5\n");
    // Drops the records of the first write, so that entries 0 and 1 below belong to the second.
    gSeen.clear();
    WriteText("aside.txt", "second");
    EXPECT_EQ(FileText("aside.txt"), "second");
    EXPECT_FALSE(std::filesystem::exists("aside.txt.part"));
    // The part file is synced complete while the previous file still stands,
    // then the directory once the rename is done.
    ASSERT_EQ(gSeen.size(), 2u);
    EXPECT_FALSE(gSeen[0].directory);
    EXPECT_EQ(gSeen[0].part, "second");
    // The old text under the real name shows that the rename has not happened yet when the part
    // file is synced.
    EXPECT_EQ(gSeen[0].target, "first 1.5\n");
    EXPECT_TRUE(gSeen[1].directory);
    EXPECT_EQ(gSeen[1].target, "second");
    EXPECT_EQ(gSeen[1].part, "");
}

TEST_F(SafeFileWrite, ALargeFileIsWrittenWhole)
{
    std::string text;
    // The numbers 0 to 49999 take 238890 digits, and with one separator each the text is 288890
    // bytes, far beyond a usual stream buffer. Each tenth number ends a line.
    for (int i = 0; i < 50000; ++i) text += std::to_string(i) + (i % 10 == 9 ? "\n" : " ");
    WriteText("aside.txt", text);
    EXPECT_EQ(FileText("aside.txt"), text);
}

TEST_F(SafeFileWrite, NumbersAreWrittenInTheClassicLocale)
{
    // With the default six significant digits 1234567.5 becomes 1.23457e+06. The expected text has
    // a point for the decimals and no grouping mark in 1000, which other locales may write
    // differently.
    WriteFileAside("aside.txt", [](std::ostream& os) { os << 1234567.5 << ' ' << 1000; });
    EXPECT_EQ(FileText("aside.txt"), "1.23457e+06 1000");
}

// Each failure leaves the previous file as it was and no part file, and the
// refusal names the file.
TEST_F(SafeFileWrite, AFailureLeavesThePreviousFile)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::function<void(std::ostream&)> write;
        const char* reason;
    };
    // The cases break different steps: in the first the content is complete and its sync reports
    // EIO, in the second the writer itself leaves the stream bad after inserting its text.
    const std::vector<Case> cases = {
        {"sync fails", [] { gFailFileSyncWith = EIO; }, [](std::ostream& os) { os << "new"; },
         "could not be flushed to disk"},
        {"stream fails", [] {}, [](std::ostream& os) { os << "new"; os.setstate(std::ios::badbit); },
         "could not be written completely"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Must come before "old" is written: the EIO set by the sync case would otherwise make
        // this preparatory write fail as well.
        gFailFileSyncWith = 0;
        WriteText("aside.txt", "old");
        c.arrange();
        try {
            WriteFileAside("aside.txt", c.write);
            ADD_FAILURE() << "no refusal";
        } catch (const KestrixRefusal& e) {
            // The closing quote matters: it matches the name the caller gave, not
            // "aside.txt.part".
            EXPECT_NE(e.GetMessage().find("\"aside.txt\""), std::string::npos) << e.GetMessage();
            EXPECT_NE(e.GetMessage().find(c.reason), std::string::npos) << e.GetMessage();
        }
        EXPECT_EQ(FileText("aside.txt"), "old");
        EXPECT_FALSE(std::filesystem::exists("aside.txt.part"));
    }
}

TEST_F(SafeFileWrite, FilesThatCannotBeCreatedOrPutInPlaceAreRefused)
{
    try {
        // The folder is missing, so not even the part file can be created.
        WriteText("no/such/dir/aside.txt", "x");
        ADD_FAILURE() << "no refusal";
    } catch (const KestrixRefusal& e) {
        EXPECT_NE(e.GetMessage().find("no/such/dir/aside.txt"), std::string::npos) << e.GetMessage();
    }
    // A directory that is not empty cannot be replaced by a file.
    std::filesystem::create_directories("aside.txt/inner");
    try {
        // Here the content can be written in full; the refusal comes from the last step, which the
        // message checked below tells apart.
        WriteText("aside.txt", "x");
        ADD_FAILURE() << "no refusal";
    } catch (const KestrixRefusal& e) {
        EXPECT_NE(e.GetMessage().find("put in place"), std::string::npos) << e.GetMessage();
    }
    EXPECT_TRUE(std::filesystem::is_directory("aside.txt/inner"));
    EXPECT_FALSE(std::filesystem::exists("aside.txt.part"));
    std::filesystem::remove_all("aside.txt");
}

// Follows links, so for a link it gives the mode of the target. The mask drops the file type bits
// and keeps the permission, set-id and sticky bits; a failed stat is reported and yields 0.
mode_t ModeOf(const std::string& name)
{
    struct stat st {};
    EXPECT_EQ(stat(name.c_str(), &st), 0) << name;
    return st.st_mode & 07777;
}

// A save replaces the content only: the permissions the user gave the file
// stay, also those that forbid writing.
TEST_F(SafeFileWrite, AFileKeepsItsPermissions)
{
    // 0444 works because a rename needs write permission on the folder, not on the file it
    // replaces.
    for (const mode_t mode : {0600, 0640, 0755, 0444}) {
        SCOPED_TRACE(mode);
        WriteText("aside.txt", "old");
        ASSERT_EQ(chmod("aside.txt", mode), 0);
        WriteText("aside.txt", "new");
        EXPECT_EQ(FileText("aside.txt"), "new");
        EXPECT_EQ(ModeOf("aside.txt"), mode);
        // Lets the next mode start from a new file instead of one that carries this mode over.
        std::filesystem::remove("aside.txt");
    }
    // A new file gets the usual permissions, whatever a part file left by a
    // crash had.
    std::ofstream("aside.txt.part") << "left";
    ASSERT_EQ(chmod("aside.txt.part", 0600), 0);
    // Fixes the expected mode: 0666 without the bits of 022 is 0644. The mask belongs to the whole
    // process, so it is put back right after the write, before any check.
    const mode_t mask = umask(022);
    WriteText("aside.txt", "new");
    umask(mask);
    EXPECT_EQ(ModeOf("aside.txt"), 0644u);
    EXPECT_EQ(FileText("aside.txt"), "new");
}

// Saving through a symbolic link (relative, absolute, a chain, or one whose
// target is not there yet) writes the target beside it and keeps the link.
TEST_F(SafeFileWrite, ASymbolicLinkStaysAndItsTargetIsReplaced)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::absolute("linked");
    struct Case {
        const char* what;
        std::function<void()> arrange;
    };
    const std::vector<Case> cases = {
        {"relative", [] { fs::create_symlink("linked/real.txt", "aside.txt"); }},
        {"absolute", [&] { fs::create_symlink(dir / "real.txt", "aside.txt"); }},
        {"chain",
         [] {
             // A relative target counts from the folder of the link that holds it: "real.txt" here
             // means linked/real.txt, while the link made next starts from the working directory.
             fs::create_symlink("real.txt", "linked/middle.txt");
             fs::create_symlink("linked/middle.txt", "aside.txt");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        // Removes the link, not what it points to.
        fs::remove("aside.txt");
        fs::create_directory(dir);
        std::ofstream(dir / "real.txt") << "old";
        // 0600 differs from what a new file gets under the usual mask, so finding it afterwards
        // shows that the target's mode was carried over.
        ASSERT_EQ(chmod((dir / "real.txt").c_str(), 0600), 0);
        c.arrange();
        WriteText("aside.txt", "new");
        EXPECT_TRUE(fs::is_symlink("aside.txt"));
        EXPECT_EQ(FileText((dir / "real.txt").string()), "new");
        EXPECT_EQ(ModeOf((dir / "real.txt").string()), 0600u);
        EXPECT_FALSE(fs::exists(dir / "real.txt.part"));
        // symlink_status does not follow links, so even a dangling link left under the part name
        // would be found.
        EXPECT_FALSE(fs::exists(fs::symlink_status("aside.txt.part")));
    }
    fs::remove("aside.txt");
    fs::remove_all(dir);
    fs::create_directory(dir);
    fs::create_symlink("linked/new.txt", "aside.txt");
    WriteText("aside.txt", "first");
    EXPECT_TRUE(fs::is_symlink("aside.txt"));
    EXPECT_EQ(FileText((dir / "new.txt").string()), "first");
    fs::remove("aside.txt");
    fs::remove_all(dir);
}

TEST_F(SafeFileWrite, AFileBehindALoopOfLinksIsRefused)
{
    // The link names itself, so following it never reaches a file.
    std::filesystem::create_symlink("aside.txt", "aside.txt");
    try {
        WriteText("aside.txt", "x");
        ADD_FAILURE() << "no refusal";
    } catch (const KestrixRefusal& e) {
        EXPECT_NE(e.GetMessage().find("\"aside.txt\""), std::string::npos) << e.GetMessage();
    }
    EXPECT_TRUE(std::filesystem::is_symlink("aside.txt"));
    std::filesystem::remove("aside.txt");
}

TEST_F(SafeFileWrite, TheWritersOwnFailurePassesUnchanged)
{
    WriteText("aside.txt", "old");
    // The text inserted before the throw means there is partial output to discard. The exception
    // must arrive with its own type, not turned into a KestrixRefusal.
    EXPECT_THROW(WriteFileAside("aside.txt",
                                [](std::ostream& os) {
                                    os << "half";
                                    throw std::invalid_argument("cannot write this object");
                                }),
                 std::invalid_argument);
    EXPECT_EQ(FileText("aside.txt"), "old");
    EXPECT_FALSE(std::filesystem::exists("aside.txt.part"));
}

} // namespace
} // namespace KestrixTest
