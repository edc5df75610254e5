// The program asked for its windows on a machine without a display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/AppTestSupport.h"

using namespace AppTest;

namespace {

TEST(NoDisplayTest, WindowModeSaysHowToRunWithoutWindowsAndEndsWithStatusTwo)
{
    const std::string example = std::string(KESTRIX_TEST_DATA_DIR) + "/../../examples/pbso4-single-crystal.xml";
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"-i", example}}) {
        const ProgramRun run = RunProgram(args);
        EXPECT_EQ(run.status, 2);
        const std::vector<std::string> lines = Lines(run.err);
        ASSERT_EQ(lines.size(), 1u) << run.err;
        // The toolkit's own words would not say that the program runs without windows.
        EXPECT_EQ(lines[0].find("Unable to initialize"), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("-nogui"), std::string::npos) << lines[0];
        const bool saysWhy = lines[0].find("no display") != std::string::npos ||
                             lines[0].find("this build has no windows") != std::string::npos;
        EXPECT_TRUE(saysWhy) << lines[0];
        // No start-up ran, so nothing was loaded, printed or saved.
        EXPECT_EQ(run.out, "") << run.out;
    }
    // Without windows the program needs no display.
    EXPECT_EQ(RunProgram({"-h"}).status, 1);
    const ProgramRun batch = RunProgram({"-nogui", "-silent", "-i", example, "-n", "100", "-o", "out.xml"});
    EXPECT_EQ(batch.status, 1) << batch.err;
    EXPECT_TRUE(FileExists("out.xml"));
}

} // namespace
