/*
 * Checks how a command line is read and what a start-up does with it, both inside the test process
 * through RunStartUp and as a child process through RunProgram. The inputs are mostly made by the
 * program's own writer: a helper builds a small working set, saves it and lets go of its objects,
 * and Start then runs the arguments with both output streams captured. The tests then look at the
 * exit status, the lines printed, the global registries and the files left in the working
 * directory. The registries are shared by the whole process, so they must be emptied between
 * writing a file and counting what was loaded from it. A finished batch and the help end with
 * status 1, a failure with status 2.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "app/StartUp.h"
#include "framework/KestrixException.h"
#include "framework/Random.h"
#include "framework/RefinableObj.h"
#include "framework/RefinablePar.h"
#include "framework/SafeFileWrite.h"
#include "tests/app/AppTestSupport.h"

using namespace Kestrix;
using namespace AppTest;

namespace {

// Two different elements, so NewCrystal makes a scattering power for each. C1 and C2 are both
// built from this list and differ only in name.
const std::vector<AtomLine> kTwoAtoms = {{"Fe1", "Fe", 0.23f, 0.12f, 0.31f}, {"O1", "O", 0.71f, 0.37f, 0.09f}};

// a.xml: crystal "A"; b.xml: data on "A" and an optimiser of "A" against
// them, so b.xml loads only after a.xml.
void WriteSplitWorkingSet()
{
    // The owners are destroyed in reverse order on return: optimiser, data, then crystal, so
    // nothing outlives the object it refers to.
    std::unique_ptr<Crystal> crystal(NewCrystal("A", 6.2f, 7.1f, 8.3f, 104, "P 21/c", kTwoAtoms));
    // Saved while the crystal is the only object made here, so a.xml holds no data or optimiser
    // and keeps the atoms where they were before the displacement.
    SaveAllObjectsXML("a.xml");
    std::unique_ptr<DiffractionDataSingleCrystal> data(NewObservedData(*crystal, "A data"));
    // Done after the intensities were observed, so the atoms no longer fit the data: Fe1 goes from
    // x 0.23, y 0.12 to x 0.28, y 0.07.
    DisplaceAtoms(*crystal, 0.05f);
    std::unique_ptr<MonteCarloObj> opt(NewOptimiser("A opt", *crystal, *data));
    // The crystal stays out of b.xml: only the objects that refer to it.
    gCrystalRegistry.Remove(*crystal);
    SaveAllObjectsXML("b.xml");
    // Registered again, so that the registry is as it was before the owners destroy their objects.
    gCrystalRegistry.Add(*crystal);
}

// One file with two crystals, each with its data and optimiser, in that order.
void WriteTwoOptimisers(const std::string& path)
{
    // Crystals first, then data, then optimisers: each constructor needs the objects above it, and
    // destruction runs the other way.
    std::unique_ptr<Crystal> c1(NewCrystal("C1", 6.2f, 7.1f, 8.3f, 104, "P 21/c", kTwoAtoms));
    std::unique_ptr<Crystal> c2(NewCrystal("C2", 6.2f, 7.1f, 8.3f, 104, "P 21/c", kTwoAtoms));
    std::unique_ptr<DiffractionDataSingleCrystal> d1(NewObservedData(*c1, "D1"));
    std::unique_ptr<DiffractionDataSingleCrystal> d2(NewObservedData(*c2, "D2"));
    // The data keep the intensities of the first positions, so the file describes atoms that are
    // off their best fit and an optimiser has something to improve.
    DisplaceAtoms(*c1, 0.05f);
    DisplaceAtoms(*c2, 0.05f);
    std::unique_ptr<MonteCarloObj> o1(NewOptimiser("O1", *c1, *d1));
    std::unique_ptr<MonteCarloObj> o2(NewOptimiser("O2", *c2, *d2));
    SaveAllObjectsXML(path);
}

// Emergency-save files in the working directory.
long RescueFileCount()
{
    long n = 0;
    // rfind with position 0 can match only at the start of the name, so this is a prefix test:
    // "Varnel-out.xml" and "out.xml" are not counted. Subfolders are not searched.
    for (const auto& entry : std::filesystem::directory_iterator("."))
        if (entry.path().filename().string().rfind("Kestrix", 0) == 0) ++n;
    return n;
}

// Lists x, y, z of each scatterer in the crystal's order, so two atoms give six numbers. They are
// copies and stay usable after ClearWorkingSet has deleted the crystal.
std::vector<float> AtomPositions(const Crystal& crystal)
{
    std::vector<float> xyz;
    for (int i = 0; i < crystal.GetScattererCount(); ++i) {
        const Scatterer& s = crystal.GetScatterer(i);
        xyz.insert(xyz.end(), {s.GetX(), s.GetY(), s.GetZ()});
    }
    return xyz;
}

// Standard output is kept as lines because its order and its last line matter; standard error
// stays one text because the tests search it for fragments.
struct Captured {
    StartUpResult result;
    std::vector<std::string> out;
    std::string err;
};

// Runs the start-up in this process, so the registries afterwards show what it loaded and changed.
// Both captures end before the return: gtest allows one capture per stream at a time, and a later
// failure message must reach the real output.
Captured Start(const std::vector<std::string>& args)
{
    Captured c;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    c.result = RunStartUp(args);
    c.out = Lines(testing::internal::GetCapturedStdout());
    c.err = testing::internal::GetCapturedStderr();
    return c;
}

// Each test in a folder of its own, so that files of one never meet another.
class StartUpTest : public testing::Test {
protected:
    // The folder is made in the current directory and then entered, so relative names such as
    // "out.xml" belong to this test alone. TearDown's step to ".." relies on the test still being
    // in that folder.
    void SetUp() override
    {
        const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directory(name);
        std::filesystem::current_path(name);
        HoldRandomSeed(true);
        SetRandomSeed(7);
    }
    // gtest calls this even after a failed ASSERT has left the test body early, so the next test
    // still finds empty registries and the starting directory. Objects owned by locals of the body
    // are gone by now, and only those still registered are deleted.
    void TearDown() override
    {
        ClearWorkingSet();
        HoldRandomSeed(false);
        std::filesystem::current_path("..");
    }
};

} // namespace

TEST(CommandLineTest, OptionsTakeTheirValuesAndUnknownArgumentsAreIgnored)
{
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> expected; // option=value, "!" after a missing value
    };
    // Each row is read from left to right. In "-finalcost -5 -o -nogui" the first option takes
    // "-5" and "-o" takes "-nogui", so two items come out and none of them is the option -nogui.
    // The last row shows that reading goes on after "-h".
    const Case cases[] = {
        {{}, {}},
        {{"-nogui", "-randomize", "-silent"}, {"-nogui=", "-randomize=", "-silent="}},
        // A value is never read as an option, even when it starts with "-".
        {{"-finalcost", "-5", "-o", "-nogui"}, {"-finalcost=-5", "-o=-nogui"}},
        {{"-i", "a.xml", "-i", "b.xml", "-n", "10"}, {"-i=a.xml", "-i=b.xml", "-n=10"}},
        // Compared whole and case-sensitively; arguments without "-" skipped.
        {{"--nogui", "-NOGUI", "nogui", "-nog", "-nogui2", "-h2", "a.xml"}, {}},
        {{"-nogui", "-o"}, {"-nogui=", "-o!"}},
        {{"-x", "-h", "-n"}, {"-h=", "-n!"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (const CommandLineItem& item : ReadCommandLine(c.args)) {
            // An option without a value gives "-nogui=" and one whose value is absent gives "-o!",
            // so the two cannot be mistaken for each other in the comparison.
            got.push_back(item.option + (item.missingValue ? "!" : "=" + item.value));
        }
        EXPECT_EQ(got, c.expected) << testing::PrintToString(c.args);
    }
}

TEST(CommandLineTest, OnlyRunsThatReachTheMainWindowNeedIt)
{
    // The answer is false once -nogui, -h or an option lacking its value is found, since those
    // runs end without a window. In "-o -nogui" the second word is only the name of the output
    // file, and "--nogui" is no known option, so both still want windows.
    const std::pair<std::vector<std::string>, bool> cases[] = {
        {{}, true},
        {{"-i", "a.xml", "-n", "5", "-randomize"}, true},
        {{"-nogui"}, false},
        {{"-i", "a.xml", "-h"}, false},
        {{"-i"}, false},
        {{"-o", "-nogui"}, true},
        {{"--nogui"}, true},
    };
    for (const auto& [args, wants] : cases) {
        EXPECT_EQ(CommandLineWantsWindows(args), wants) << testing::PrintToString(args);
    }
}

TEST_F(StartUpTest, BatchWithoutInputPrintsItsLinesInOrderAndSavesAnEmptyWorkingSet)
{
    const Captured c = Start({"-nogui", "-randomize", "-silent"});
    EXPECT_FALSE(c.result.openWindows);
    EXPECT_EQ(c.result.exitStatus, 1);
    // The whole list is compared, so an extra line or a changed order fails too. The "0" stands
    // where a run that opens windows prints "1".
    const std::vector<std::string> expected = {"Running Varnel without GUI", "Randomizing parameters before running",
                                               "Running Varnel quietly", "0",
                                               "Varnel found no optimization to run: the working set is saved as loaded",
                                               "End of Varnel execution. Bye !"};
    EXPECT_EQ(c.out, expected);
    EXPECT_EQ(c.err, "");
    const std::vector<std::string> saved = Lines(ReadFile("Varnel-out.xml"));
    ASSERT_EQ(saved.size(), 2u);
    // Only the beginning is compared, because the date that follows changes from run to run. With
    // nothing loaded the file is just the start and end tags of the root.
    EXPECT_EQ(saved[0].rfind("<Kestrix Date=\"", 0), 0u);
    EXPECT_EQ(saved[1], "</Kestrix>");
}

TEST_F(StartUpTest, NumberOptionsConfirmTheValueHeldAndReportTextThatIsNotANumber)
{
    struct Case {
        std::vector<std::string> args;
        std::string line;
        long nbTrials;
        float finalCost;
        std::string warning; // part of the standard-error text, empty for none
    };
    // Text that gives no usable number leaves the held value alone: "abc" and the number out of
    // range keep the 1000000 trials, and the empty second -finalcost keeps 0.1 rather than going
    // back to 0. "1e5" is read as a whole number up to the "e", which gives 1 trial and a warning
    // about the rest.
    const Case cases[] = {
        {{"-n", "25000"}, "Varnel will run for 25000 trials", 25000, 0, ""},
        {{"-n", " -3"}, "Varnel will run for -3 trials", -3, 0, ""},
        {{"-finalcost", "0.05"}, "Varnel will stop after reaching cost:0.05", 1000000, 0.05f, ""},
        {{"-finalcost", "-5"}, "Varnel will stop after reaching cost:-5", 1000000, -5, ""},
        {{"-n", "abc"}, "Varnel will run for 1000000 trials", 1000000, 0, "'abc' is not a number"},
        {{"-n", "1e5"}, "Varnel will run for 1 trials", 1, 0, "ignored 'e5'"},
        {{"-n", "99999999999999999999999"}, "Varnel will run for 1000000 trials", 1000000, 0, "out of range"},
        {{"-finalcost", "0.1", "-finalcost", ""}, "Varnel will stop after reaching cost:0.1", 1000000, 0.1f,
         "'' is not a number"},
    };
    for (const Case& c : cases) {
        const Captured run = Start(c.args);
        ASSERT_FALSE(run.out.empty());
        // The confirmation stands just before the closing "1". Where -finalcost is given twice
        // this is the line of the second one, which shows the value still held.
        EXPECT_EQ(run.out[run.out.size() - 2], c.line) << testing::PrintToString(c.args);
        EXPECT_EQ(run.out.back(), "1");
        EXPECT_TRUE(run.result.openWindows);
        EXPECT_EQ(run.result.settings.nbTrials, c.nbTrials);
        EXPECT_FLOAT_EQ(run.result.settings.finalCost, c.finalCost);
        if (c.warning.empty()) {
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_NE(run.err.find(c.warning), std::string::npos) << run.err;
            // The warning has to name the option as well as the text, so that the user can tell
            // which argument was meant.
            EXPECT_NE(run.err.find(c.args[0]), std::string::npos) << run.err;
        }
    }
    // An unreadable value is refused without a rescue copy of the working set.
    EXPECT_EQ(RescueFileCount(), 0);
}

TEST_F(StartUpTest, UnknownOptionsAreIgnoredSilently)
{
    // None of these is taken for -nogui, so the run goes to the windows. That is also why no
    // output file appears: only a batch saves one.
    const Captured c = Start({"--nogui", "-NOGUI", "-verbose", "file.xml"});
    EXPECT_TRUE(c.result.openWindows);
    EXPECT_EQ(c.out, std::vector<std::string>{"1"});
    EXPECT_EQ(c.err, "");
    EXPECT_FALSE(FileExists("Varnel-out.xml"));
}

TEST_F(StartUpTest, HelpPrintsTheUsageAfterEarlierFilesAreLoadedAndSavesNothing)
{
    WriteSplitWorkingSet();
    ClearWorkingSet();
    // Arguments are acted on in order: a.xml is loaded before -h ends the start-up, and the -nogui
    // after it has no effect, so there is no batch and no output file.
    const Captured c = Start({"-i", "a.xml", "-h", "-nogui"});
    EXPECT_FALSE(c.result.openWindows);
    EXPECT_EQ(c.result.exitStatus, 1);
    EXPECT_EQ(gCrystalRegistry.GetCount(), 1);
    std::string usage;
    // Start split the output into lines; they are joined again so that the usage can be searched
    // for as one piece, with whatever was printed while loading allowed before it.
    for (const std::string& line : c.out) usage += line + "\n";
    EXPECT_NE(usage.find(UsageText()), std::string::npos) << usage;
    EXPECT_EQ(c.out.back(), "");
    EXPECT_EQ(UsageText().rfind("command-line arguments:\n   -i in.xml   : input 'in.xml' file\n", 0), 0u);
    EXPECT_FALSE(FileExists("Varnel-out.xml"));
}

TEST_F(StartUpTest, InputFilesLoadInTheirOrderAndTheBatchSavesToTheOutputFile)
{
    WriteSplitWorkingSet();
    ClearWorkingSet();
    const Captured c = Start({"-nogui", "-i", "a.xml", "-i", "b.xml", "-n", "200", "-silent", "-o", "out.xml"});
    EXPECT_EQ(c.result.exitStatus, 1) << c.err;
    EXPECT_EQ(c.out.back(), "End of Varnel execution. Bye !");
    // These counts are fatal when wrong, because GetByIndex(0) below needs an object to be there.
    ASSERT_EQ(gCrystalRegistry.GetCount(), 1);
    ASSERT_EQ(gDiffractionDataSingleCrystalRegistry.GetCount(), 1);
    ASSERT_EQ(gOptimizationObjRegistry.GetCount(), 1);
    EXPECT_FALSE(FileExists("Varnel-out.xml"));

    // The file holds the working set as the run left it.
    const std::vector<float> after = AtomPositions(gCrystalRegistry.GetByIndex(0));
    // Emptied before loading, otherwise the crystal of the run and the one from the file would
    // both be registered and the count would be 2. The positions were copied just before for this
    // reason.
    ClearWorkingSet();
    LoadAllObjectsXML("out.xml");
    ASSERT_EQ(gCrystalRegistry.GetCount(), 1);
    const std::vector<float> saved = AtomPositions(gCrystalRegistry.GetByIndex(0));
    ASSERT_EQ(saved.size(), after.size());
    // Compared with a tolerance, since the coordinates have been written as text and read back.
    for (size_t i = 0; i < saved.size(); ++i) EXPECT_NEAR(saved[i], after[i], 1e-5) << i;
    EXPECT_EQ(gOptimizationObjRegistry.GetCount(), 1);
}

TEST_F(StartUpTest, AFileReferringToOneNotYetLoadedStopsTheBatchBeforeItRuns)
{
    WriteSplitWorkingSet();
    ClearWorkingSet();
    // b.xml refers to crystal "A", which only a.xml brings. Loading does not look ahead to later
    // files, so the wrong order fails although both files are named.
    const Captured c = Start({"-i", "b.xml", "-i", "a.xml", "-nogui", "-n", "200"});
    EXPECT_EQ(c.result.exitStatus, 2);
    EXPECT_NE(c.err.find("'b.xml'"), std::string::npos) << c.err;
    EXPECT_EQ(gOptimizationObjRegistry.GetCount(), 0);
    EXPECT_FALSE(FileExists("Varnel-out.xml"));
    for (const std::string& line : c.out) EXPECT_NE(line, "End of Varnel execution. Bye !");
}

TEST_F(StartUpTest, AMissingInputFileIsReported)
{
    // Batch: nothing runs and no output file is written.
    const Captured batch = Start({"-nogui", "-i", "nowhere.xml", "-o", "out.xml"});
    EXPECT_EQ(batch.result.exitStatus, 2);
    EXPECT_NE(batch.err.find("nowhere.xml"), std::string::npos) << batch.err;
    EXPECT_NE(batch.err.find("'out.xml' was not written"), std::string::npos) << batch.err;
    EXPECT_FALSE(FileExists("out.xml"));
    // A load that fails puts nothing in memory at risk: no rescue file.
    EXPECT_EQ(RescueFileCount(), 0);

    // Window mode goes on and hands the failure to the main window.
    const Captured gui = Start({"-i", "nowhere.xml"});
    EXPECT_TRUE(gui.result.openWindows);
    // Fatal when wrong, because the next line reads the first entry.
    ASSERT_EQ(gui.result.errors.size(), 1u);
    EXPECT_NE(gui.result.errors[0].find("nowhere.xml"), std::string::npos);
    EXPECT_EQ(gui.out.back(), "1");
}

TEST_F(StartUpTest, AWorkingSetCutBetweenTwoObjectsStopsTheBatch)
{
    // The helper's objects have left the registries when it returns, so the crystal counted at the
    // end can only be the one read from cut.xml.
    WriteTwoOptimisers("whole.xml");
    const std::string text = ReadFile("whole.xml");
    // The mark is 13 characters long: two spaces, ten for the tag and the line end. The cut
    // therefore falls right after the first crystal, which is complete, while the root is never
    // closed.
    const std::size_t cut = text.find("  </Crystal>\n") + 13;
    // The temporary stream is closed at the end of the statement, so the file is complete on disk
    // before Start reads it.
    std::ofstream("cut.xml") << text.substr(0, cut);
    const Captured c = Start({"-nogui", "-i", "cut.xml", "-o", "out.xml", "-n", "200"});
    EXPECT_EQ(c.result.exitStatus, 2);
    EXPECT_NE(c.err.find("\"cut.xml\""), std::string::npos) << c.err;
    EXPECT_NE(c.err.find("ends before </Kestrix>"), std::string::npos) << c.err;
    EXPECT_FALSE(FileExists("out.xml"));
    for (const std::string& line : c.out) EXPECT_NE(line, "End of Varnel execution. Bye !");
    // The crystal read whole stays; nothing was at risk, so no rescue file.
    EXPECT_EQ(gCrystalRegistry.GetCount(), 1);
    EXPECT_EQ(RescueFileCount(), 0);
}

// The path is built from KESTRIX_TEST_DATA_DIR because the fixture has changed the working
// directory. A file that cannot be opened gives an empty text, which CutAt and Replaced then
// report as a mark not found.
std::string ExampleText()
{
    return ReadFile(std::string(KESTRIX_TEST_DATA_DIR) + "/../../examples/pbso4-single-crystal.xml");
}

// The text up to (not including) the first occurrence of mark, moved on by offset.
std::string CutAt(const std::string& text, const std::string& mark, std::size_t offset)
{
    const std::size_t at = text.find(mark);
    EXPECT_NE(at, std::string::npos) << mark;
    // With the mark <Atom Name="S1" an offset of 9 leaves "<Atom Nam" at the end, which is inside
    // a tag; an offset of 0 ends the text just before the tag.
    return text.substr(0, at + offset);
}

// Works on its own copy, so the example stays whole for the next case, and changes only the first
// occurrence. If from is not found, replace throws, so no case runs with an unchanged file.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

TEST_F(StartUpTest, ARefusedInputStopsTheBatchAndLeavesNoFile)
{
    const std::string example = ExampleText();
    struct Case {
        const char* what;
        std::string file;
        std::function<void()> make;
        std::string says;
    };
    // The cases reuse cut.xml and bad.xml, so each input is written only when its case is reached.
    // Those made from the example capture it by reference, which is why it is declared before the
    // table.
    const Case cases[] = {
        {"missing", "nowhere.xml", [] {}, "cannot open the file \"nowhere.xml\""},
        {"empty", "empty.xml", [] { std::ofstream("empty.xml"); }, "no root element"},
        {"a directory", "folder", [] { std::filesystem::create_directory("folder"); },
         "\"folder\" is a directory, not a working-set file"},
        {"cut inside a tag", "cut.xml",
         [&] { std::ofstream("cut.xml") << CutAt(example, "<Atom Name=\"S1\"", 9); }, "ends inside a tag"},
        {"cut before an end tag", "cut.xml",
         [&] { std::ofstream("cut.xml") << CutAt(example, "<Atom Name=\"S1\"", 0); },
         "ends before the end tag </Crystal>"},
        {"cut inside a list", "cut.xml",
         [&] { std::ofstream("cut.xml") << CutAt(example, " 6 2 4 108.167", 0); }, "inside the list of rows"},
        {"a crystal name that refers to nothing", "bad.xml",
         [&] { std::ofstream("bad.xml") << Replaced(example, "Crystal=\"PbSO4\"", "Crystal=\"PbSO5\""); },
         "Not found !! (no crystal named \"PbSO5\")"},
        {"an option name that refers to nothing", "bad.xml",
         [&] {
             std::ofstream("bad.xml") << Replaced(example, "Name=\"Twinning correction\"", "Name=\"Twining\"");
         },
         "no option named \"Twining\""},
        {"a scattering power that refers to nothing", "bad.xml",
         [&] { std::ofstream("bad.xml") << Replaced(example, "ScattPow=\"S\"", "ScattPow=\"Se\""); },
         "no scattering power named \"Se\""},
        {"a component name that refers to nothing", "bad.xml",
         [] {
             // Complete and properly closed apart from the component's name, so the unresolved
             // name is the only thing that can be refused.
             std::ofstream("bad.xml") << "<Kestrix>\n  <PowderPattern Name=\"P\">\n"
                                         "    <PowderPatternComponent Scale=\"1\" Name=\"Ghost\"/>\n"
                                         "  </PowderPattern>\n</Kestrix>";
         },
         "no powder-pattern component named \"Ghost\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        const Captured run = Start({"-nogui", "-i", c.file, "-o", "out.xml", "-n", "100"});
        EXPECT_EQ(run.result.exitStatus, 2);
        EXPECT_NE(run.err.find("could not load '" + c.file + "'"), std::string::npos) << run.err;
        // Two parts are required of the message: the start-up's own words naming the file, checked
        // above, and the reader's reason, checked here.
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_FALSE(FileExists("out.xml"));
        EXPECT_EQ(RescueFileCount(), 0);
        // Objects read before the refusal may stay registered, so they are removed here to keep
        // them out of the next case.
        ClearWorkingSet();
    }
}

TEST_F(StartUpTest, AValueOptionStandingLastEndsTheStartUpWithTheUsage)
{
    const Captured c = Start({"-nogui", "-o"});
    EXPECT_FALSE(c.result.openWindows);
    EXPECT_EQ(c.result.exitStatus, 2);
    EXPECT_NE(c.err.find("-o"), std::string::npos);
    EXPECT_EQ(c.out[1], "command-line arguments:");
    EXPECT_FALSE(FileExists("Varnel-out.xml"));
}

TEST_F(StartUpTest, AnOutputFileThatCannotBeWrittenIsReported)
{
    const Captured c = Start({"-nogui", "-o", "no/such/folder/out.xml"});
    EXPECT_EQ(c.result.exitStatus, 2);
    EXPECT_NE(c.err.find("no/such/folder/out.xml"), std::string::npos) << c.err;
    // The farewell line is printed only after a successful save, so scripts can rely on it as well
    // as on the status.
    EXPECT_NE(c.out.back(), "End of Varnel execution. Bye !");
}

TEST_F(StartUpTest, OptimisersShareOneTrialCount)
{
    WriteTwoOptimisers("two.xml");
    ClearWorkingSet();
    LoadAllObjectsXML("two.xml");
    // Read back from the file rather than taken from memory: the start-up loads the same text, so
    // an untouched crystal gives exactly the same floats and can be compared without a tolerance.
    const std::vector<float> start1 = AtomPositions(gCrystalRegistry.GetByName("C1"));
    const std::vector<float> start2 = AtomPositions(gCrystalRegistry.GetByName("C2"));
    ClearWorkingSet();

    // The first uses the whole count; the second finds none left and keeps
    // its configuration.
    const Captured c = Start({"-nogui", "-i", "two.xml", "-n", "300", "-silent"});
    ASSERT_EQ(c.result.exitStatus, 1) << c.err;
    EXPECT_NE(AtomPositions(gCrystalRegistry.GetByName("C1")), start1);
    EXPECT_EQ(AtomPositions(gCrystalRegistry.GetByName("C2")), start2);
}

TEST_F(StartUpTest, RandomizeMovesEveryOptimiserBeforeTheWindowOpens)
{
    WriteTwoOptimisers("two.xml");
    ClearWorkingSet();
    LoadAllObjectsXML("two.xml");
    const std::vector<float> start1 = AtomPositions(gCrystalRegistry.GetByName("C1"));
    const std::vector<float> start2 = AtomPositions(gCrystalRegistry.GetByName("C2"));
    ClearWorkingSet();

    // No trials are run in window mode, so a change of position can come only from -randomize.
    // Both crystals must move, unlike in a batch, where the first optimiser can use up the trials.
    const Captured c = Start({"-i", "two.xml", "-randomize"});
    ASSERT_TRUE(c.result.openWindows) << c.err;
    EXPECT_EQ(c.out.back(), "1");
    EXPECT_NE(AtomPositions(gCrystalRegistry.GetByName("C1")), start1);
    EXPECT_NE(AtomPositions(gCrystalRegistry.GetByName("C2")), start2);
}

// The program itself, as users and scripts run it, on a machine without a
// display.
TEST(ProgramTest, HelpPrintsTheUsageAndEndsWithStatusOne)
{
    const ProgramRun run = RunProgram({"-h"});
    EXPECT_EQ(run.status, 1);
    // Compared as a whole, so the help may print nothing before or after the usage.
    EXPECT_EQ(run.out, UsageText());
    EXPECT_EQ(run.err, "");
}

TEST(ProgramTest, BatchRunWithoutADisplaySavesTheRunAndEndsWithStatusOne)
{
    WriteTwoOptimisers("two.xml");
    ClearWorkingSet();
    // The child process shares no memory with the test and sees only two.xml, so its result is
    // checked through its output and the file it saved. There is no fixture here: the files go to
    // the directory in which the tests were started.
    const ProgramRun run = RunProgram({"-nogui", "-i", "two.xml", "-n", "500", "-silent", "-o", "result.xml"});
    EXPECT_EQ(run.status, 1) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Running Varnel without GUI");
    EXPECT_EQ(lines.back(), "End of Varnel execution. Bye !");
    const std::string saved = ReadFile("result.xml");
    EXPECT_NE(saved.find("Name=\"C1\""), std::string::npos);
    EXPECT_NE(saved.find("Name=\"O2\""), std::string::npos);
    // The last character closes the final tag, so the file was not cut short.
    EXPECT_EQ(saved.back(), '>');
}

TEST(ProgramTest, TheBundledExampleRunsAsTheReadmeRunsIt)
{
    const std::string example = std::string(KESTRIX_TEST_DATA_DIR) + "/../../examples/pbso4-single-crystal.xml";
    const ProgramRun run = RunProgram({"-nogui", "-silent", "-i", example, "-n", "3000", "-o", "solved.xml"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(Lines(run.out).back(), "End of Varnel execution. Bye !");
    // This test has no fixture to empty the registries, so it does so itself: before loading, to
    // make the counts those of solved.xml, and at the end, for the tests that follow.
    ClearWorkingSet();
    LoadAllObjectsXML("solved.xml");
    EXPECT_EQ(gCrystalRegistry.GetCount(), 1);
    EXPECT_EQ(gDiffractionDataSingleCrystalRegistry.GetCount(), 1);
    ASSERT_EQ(gOptimizationObjRegistry.GetCount(), 1);
    EXPECT_EQ(gOptimizationObjRegistry.GetByIndex(0).GetCostFunctionCount(), 1u);
    ClearWorkingSet();
}

// Rescue files in the working directory, by full path.
std::vector<std::string> RescueFiles()
{
    std::vector<std::string> files;
    // The iterator gives names like "./Kestrix...". Made absolute and normalised they lose the
    // "./" and match the path in the error message character for character.
    for (const auto& entry : std::filesystem::directory_iterator("."))
        if (entry.path().filename().string().rfind("Kestrix", 0) == 0)
            files.push_back(std::filesystem::absolute(entry.path()).lexically_normal().string());
    return files;
}

void RemoveRescueFiles()
{
    // The list is complete before the first file is removed, so the folder is not changed while it
    // is being read.
    for (const std::string& file : RescueFiles()) std::filesystem::remove(file);
}

TEST_F(StartUpTest, AFailureInsideABatchRunIsReportedAndTheTrialsMadeAreRescuedOnce)
{
    // A cost that fails the way the object library's failures come: its
    // exception, its logic error, a standard exception (a bounds check),
    // anything else; at the first evaluation or after some trials.
    class Failing : public RefinableObj {
    public:
        Failing(int failureKind, int evaluations) : kind(failureKind), left(evaluations)
        {
            // The parameter points at the member value, which is also what the cost function
            // returns, so moving the parameter changes the cost.
            RefinablePar par("v", &value, 0, 1, gRootRefParType, 0, true, false, true, false, 1, 0);
            par.SetClock(clock);
            AddPar(par);
        }
        int GetCostFunctionCount() const override { return 1; }
        const std::string& GetCostFunctionName(int) const override { return name; }
        const std::string& GetCostFunctionDescription(int) const override { return name; }
        float GetCostFunctionValue(int) override
        {
            // The count is tested before it is lowered: with 0 the very first call throws, with
            // 500 the first 500 calls return a cost and the next one throws.
            if (left-- > 0) return value;
            if (kind == 0) throw KestrixException("Failing::GetCostFunctionValue(): broken");
            if (kind == 1) throw KestrixLogicError("Failing::GetCostFunctionValue(): no cost function 0");
            if (kind == 2) throw std::out_of_range("index 7");
            // An int is not derived from std::exception, so only a catch-all handler can stop it.
            // That is why the expected text is just "unknown failure".
            throw 0;
        }
        int kind;
        int left;
        // Returned by reference from both name functions, so it has to live as long as the object.
        std::string name = "Fails";
        float value = 0.5f;
        RefinableObjClock clock;
    };
    // The numbers are those tested in GetCostFunctionValue, each with the text that must reach
    // standard error.
    const std::pair<int, std::string> kinds[] = {
        {0, "Failing::GetCostFunctionValue(): broken"},
        {1, "Failing::GetCostFunctionValue(): no cost function 0"},
        {2, "index 7"},
        {3, "unknown failure"}};
    for (const int evaluations : {0, 500}) {
        for (const auto& [kind, why] : kinds) {
            SCOPED_TRACE(std::to_string(kind) + " after " + std::to_string(evaluations) + " evaluations");
            RemoveRescueFiles();
            // New for every case, because the count of evaluations is used up by a run. Declared
            // before the optimiser, so that it is destroyed after it.
            Failing object(kind, evaluations);
            MonteCarloObj opt("breaks");
            opt.AddRefinedObject(object);
            opt.AddCostFunction(object, 0, 1);
            // No input file is given: the optimiser made above is already in the registry, and the
            // batch finds it there. 1000 trials leave room for a failure after 500 evaluations.
            const Captured c = Start({"-nogui", "-silent", "-n", "1000", "-o", "out.xml"});
            EXPECT_EQ(c.result.exitStatus, 2);
            EXPECT_NE(c.err.find("the optimization 'breaks' failed ('out.xml' was not written): " + why),
                      std::string::npos)
                << c.err;
            EXPECT_FALSE(FileExists("out.xml"));
            // The exception left the run in the middle, yet the optimiser must not still count as
            // running.
            EXPECT_FALSE(opt.IsOptimizing());
            const std::vector<std::string> rescued = RescueFiles();
            if (evaluations == 0) {
                // No trial made: nothing in memory that the files do not hold.
                EXPECT_TRUE(rescued.empty());
            } else {
                ASSERT_EQ(rescued.size(), 1u) << c.err;
                EXPECT_NE(c.err.find("the results of the trials made were saved to '" + rescued[0] + "'"),
                          std::string::npos)
                    << c.err;
                EXPECT_NE(ReadFile(rescued[0]).find("<GlobalOptimObj Name=\"breaks\""), std::string::npos);
            }
        }
    }
}

// FailingSync is a plain function with no state of its own, so the number of failures still to
// come is passed to it through this global.
int gFailingSyncs = 0;
// Fails the first gFailingSyncs flushes of a regular file, as a full disk does.
int FailingSync(int fd)
{
    struct stat st {};
    fstat(fd, &st);
    // Only regular files use up the count. Flushing a directory succeeds and leaves the failures
    // for the files themselves.
    if (S_ISREG(st.st_mode) && gFailingSyncs > 0) {
        --gFailingSyncs;
        // The caller builds its message from errno, and this value gives the "No space left on
        // device" that the test looks for.
        errno = ENOSPC;
        return -1;
    }
    return 0;
}

TEST_F(StartUpTest, AnOutputThatCannotBeWrittenAfterARunLeavesOneRescueFileOfTheResults)
{
    WriteTwoOptimisers("two.xml");
    ClearWorkingSet();
    std::filesystem::create_directory("folder");
    struct Case {
        const char* what;
        std::string output;
        int failingSyncs;
        std::string says;
    };
    // The first two outputs fail because of their path, so no flush has to fail. On the full disk
    // the single failure hits the output file, and the rescue file written after it succeeds.
    const Case cases[] = {
        {"the output names a directory", "folder", 0, "Is a directory"},
        {"the output's directory is missing", "missing/out.xml", 0, "No such file or directory"},
        {"the disk is full", "out.xml", 1, "No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveRescueFiles();
        gFailingSyncs = c.failingSyncs;
        const FileSyncFunction previous = SetFileSyncFunction(&FailingSync);
        const Captured run = Start({"-nogui", "-i", "two.xml", "-n", "300", "-silent", "-o", c.output});
        // Put back at once, so that the failing flush is in place for this one run only.
        SetFileSyncFunction(previous);
        EXPECT_EQ(run.result.exitStatus, 2);
        EXPECT_NE(run.err.find("could not save the working set to '" + c.output + "'"), std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_FALSE(FileExists("out.xml"));
        const std::vector<std::string> rescued = RescueFiles();
        ASSERT_EQ(rescued.size(), 1u);
        EXPECT_NE(run.err.find("the results of the trials made were saved to '" + rescued[0] + "'"),
                  std::string::npos)
            << run.err;
        // It holds the working set as the run left it.
        const std::vector<float> after = AtomPositions(gCrystalRegistry.GetByName("C1"));
        ClearWorkingSet();
        LoadAllObjectsXML(rescued[0]);
        EXPECT_EQ(gOptimizationObjRegistry.GetCount(), 2);
        const std::vector<float> saved = AtomPositions(gCrystalRegistry.GetByName("C1"));
        ASSERT_EQ(saved.size(), after.size());
        for (size_t i = 0; i < saved.size(); ++i) EXPECT_NEAR(saved[i], after[i], 1e-5) << i;
        ClearWorkingSet();
    }

    // Where the rescue file cannot be written either, the message says so.
    RemoveRescueFiles();
    // One failure for the output file and one for the rescue file, so neither can be written.
    gFailingSyncs = 2;
    const FileSyncFunction previous = SetFileSyncFunction(&FailingSync);
    const Captured run = Start({"-nogui", "-i", "two.xml", "-n", "300", "-silent", "-o", "out.xml"});
    SetFileSyncFunction(previous);
    EXPECT_EQ(run.result.exitStatus, 2);
    EXPECT_TRUE(RescueFiles().empty());
    // The test cannot know the rest of the rescue file's name, so the message is compared only as
    // far as the folder and the prefix.
    const std::string where = std::filesystem::current_path().string() + "/Kestrix";
    EXPECT_NE(run.err.find("the results of the trials made are lost: no rescue file could be written to '" + where),
              std::string::npos)
        << run.err;
}

TEST_F(StartUpTest, TheBatchNamesTheElementsItPassedOverAndSaysWhenThereIsNothingToRun)
{
    // A crystal without optimiser, with an element the readers do not know.
    std::unique_ptr<Crystal> crystal(NewCrystal("A", 6.2f, 7.1f, 8.3f, 104, "P 21/c", kTwoAtoms));
    SaveAllObjectsXML("whole.xml");
    // Takes the crystal out of the working set, so that the batch sees only what it loads from
    // odd.xml.
    crystal.reset();
    std::string text = ReadFile("whole.xml");
    text.insert(text.find("  <Crystal"), "  <Notes Author=\"me\"/>\n");
    std::ofstream("odd.xml") << text;
    const Captured c = Start({"-nogui", "-i", "odd.xml", "-o", "out.xml"});
    EXPECT_EQ(c.result.exitStatus, 1) << c.err;
    EXPECT_NE(c.err.find("Kestrix: 'odd.xml': skipped unknown elements: <Notes> (line 2)\n"), std::string::npos)
        << c.err;
    ASSERT_GE(c.out.size(), 2u);
    EXPECT_EQ(c.out[c.out.size() - 2], "Varnel found no optimization to run: the working set is saved as loaded");
    EXPECT_EQ(c.out.back(), "End of Varnel execution. Bye !");
    EXPECT_TRUE(FileExists("out.xml"));
}

TEST_F(StartUpTest, ParallelTemperingOptimisersShareTheCountInWholeSweeps)
{
    WriteTwoOptimisers("two.xml");
    ClearWorkingSet();
    LoadAllObjectsXML("two.xml");
    // NewOptimiser chose simulated annealing, so the algorithm is changed in memory and saved
    // again. The start-up is given no option for it and takes it from the file. The cast to a
    // reference throws if the object is of another type.
    for (long i = 0; i < gOptimizationObjRegistry.GetCount(); ++i)
        dynamic_cast<MonteCarloObj&>(gOptimizationObjRegistry.GetByIndex(i))
            .GetAlgorithmOption()
            .SetChoice(ALGORITHM_PARALLEL_TEMPERING);
    SaveAllObjectsXML("two.xml");
    ClearWorkingSet();

    // Sweeps of 300 trials: the first runs four of them (1200 trials) and
    // leaves the shared count at -200, so the second runs none.
    const Captured c = Start({"-nogui", "-i", "two.xml", "-n", "1000", "-silent"});
    ASSERT_EQ(c.result.exitStatus, 1) << c.err;
    // After three sweeps 900 trials are made and 100 are left, so a fourth sweep starts, and it is
    // not cut short: 1200 in all.
    EXPECT_EQ(gOptimizationObjRegistry.GetByName("O1").GetTrialCount(), 1200);
    EXPECT_EQ(gOptimizationObjRegistry.GetByName("O2").GetTrialCount(), 0);
}
