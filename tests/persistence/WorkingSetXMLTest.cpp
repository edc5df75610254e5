// Saving and loading the whole working set.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "diffraction/DiffractionDataSingleCrystal.h"
#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternBackground.h"
#include "diffraction/PowderPatternDiffraction.h"
#include "framework/KestrixException.h"
#include "framework/SafeFileWrite.h"
#include "optimisation/MonteCarloObj.h"
#include "persistence/WorkingSetXML.h"
#include "structure/Atom.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPowerAtom.h"
#include "tests/persistence/PersistenceTestSupport.h"

namespace KestrixTest {
namespace {

// Checks saving and loading the whole working set through files in the current directory. The
// usual path is to build objects, save them, clear the registries, load the file and save again,
// then compare the two files without their first line. Other tests load damaged files and check
// which objects stay, what the message says and that earlier objects are unchanged. The rest cover
// the temporary file behind a save, the emergency save set off by an exception, and the notes on
// elements that were passed over. Registries are cleared around each test, but files remain, so
// counts of rescue files are taken as differences or after a removal.
constexpr float kHalfPi = 1.5707963f;

using WorkingSetXML = WorkingSetTest;

// Makes a cubic crystal of edge a with a single Na atom. The crystal registers itself, so the
// working set deletes it and callers can ignore the pointer returned.
Crystal* MakeCrystal(const std::string& name, float a)
{
    Crystal* c = new Crystal;
    c->Init(a, a, a, kHalfPi, kHalfPi, kHalfPi, "P m -3 m", name);
    auto* na = new ScatteringPowerAtom("Na", "Na");
    c->AddScatteringPower(na);
    c->AddScatterer(new Atom(0, 0, 0, "Na1", na));
    return c;
}

// The file without its first line, which holds the date.
std::string WithoutDate(const std::string& text) { return text.substr(text.find('\n')); }

// Start of the hand-written files. The tests put elements after it and leave out the closing
// Kestrix tag where the file is meant to be cut short.
const std::string kHead = "<Kestrix Date=\"2003-01-31T23:59:59GMT\">\n";

TEST_F(WorkingSetXML, EmptyWorkingSetIsTwoLines)
{
    SaveAllObjectsXML("empty.xml");
    const std::string text = FileText("empty.xml");
    // regex_match must cover the whole text, so this also shows that nothing follows the root's
    // end tag, not even a line break. Letters for the time zone may be absent.
    EXPECT_TRUE(std::regex_match(text, std::regex("<Kestrix Date=\"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[A-Z]*\">\n"
                                                  "</Kestrix>")))
        << text;
    // The save goes through a file with .part added to the name, and that file must not remain
    // once the save is done.
    EXPECT_FALSE(std::filesystem::exists("empty.xml.part"));
}

TEST_F(WorkingSetXML, CrystalsComeBeforeTheOptimisersThatNameThem)
{
    // Made before the crystal on purpose: the order in the file must come from the kind of object,
    // not from the order of creation. An optimiser read before its crystal could not resolve the
    // reference.
    MonteCarloObj* opt = new MonteCarloObj("Opt");
    Crystal* c = MakeCrystal("NaCl", 5.64f);
    opt->AddRefinedObject(*c);
    opt->AddCostFunction(*c, 0, 1);
    SaveAllObjectsXML("set.xml");
    const std::string text = FileText("set.xml");
    // The line break and two blanks in the search text make sure that a top-level element is
    // found, not the same words deeper inside another one.
    const std::size_t crystal = text.find("\n  <Crystal Name=\"NaCl\"");
    const std::size_t optimiser = text.find("\n  <GlobalOptimObj Name=\"Opt\">");
    ASSERT_NE(crystal, std::string::npos);
    ASSERT_NE(optimiser, std::string::npos);
    EXPECT_LT(crystal, optimiser);
    // The 30 characters are the 19 of the indented end tag of the optimiser, a line break and the
    // 10 of the root's end tag.
    EXPECT_EQ(text.substr(text.size() - 30), "  </GlobalOptimObj>\n</Kestrix>");

    // Loaded back, the same working set writes the same file.
    ClearWorkingSet();
    LoadAllObjectsXML("set.xml");
    ASSERT_EQ(gCrystalRegistry.GetCount(), 1);
    ASSERT_EQ(gOptimizationObjRegistry.GetCount(), 1);
    // Compares addresses, not names: the optimiser must refer to the very crystal that was loaded
    // with it.
    EXPECT_EQ(&gOptimizationObjRegistry.GetByIndex(0).GetRefinedObjects().GetByIndex(0), &gCrystalRegistry.GetByIndex(0));
    SaveAllObjectsXML("again.xml");
    EXPECT_EQ(WithoutDate(FileText("again.xml")), WithoutDate(text));
}

TEST_F(WorkingSetXML, LoadingAddsAndReferencesTakeTheNewestOfAName)
{
    // Kept in memory while its own copy is loaded from the file. The two are equal in name and
    // cell, so the test can tell them apart by address and position alone.
    Crystal* first = MakeCrystal("NaCl", 5.64f);
    SaveAllObjectsXML("crystal.xml");
    // Holds nothing but a reference. The crystal it names has to come from the working set, where
    // two candidates are registered by the time this file is loaded.
    WriteFile("optimiser.xml", kHead + "  <GlobalOptimObj Name=\"O\">\n"
                                       "    <RefinedObject ObjectType=\"Crystal\" ObjectName=\"NaCl\"/>\n"
                                       "  </GlobalOptimObj>\n</Kestrix>");
    LoadAllObjectsXML("crystal.xml");
    LoadAllObjectsXML("optimiser.xml");
    ASSERT_EQ(gCrystalRegistry.GetCount(), 2);
    EXPECT_EQ(&gCrystalRegistry.GetByIndex(0), first);
    EXPECT_EQ(gCrystalRegistry.GetByIndex(1).GetName(), "NaCl");
    EXPECT_EQ(&gOptimizationObjRegistry.GetByIndex(0).GetRefinedObjects().GetByIndex(0), &gCrystalRegistry.GetByIndex(1));
}

TEST_F(WorkingSetXML, TagsOutsideTheObjectsArePassedOver)
{
    // Five situations in one file: a crystal before the root is ignored, one inside an unknown
    // Folder is read, a stray end tag does no harm, a self-closing crystal counts as complete, and
    // a crystal after the root's end is still read. That leaves three: Inner, Bare and After.
    WriteFile("wrapped.xml", "<Header Version=\"2\"><Crystal Name=\"Ignored\"></Crystal></Header>\n"
                             "<Kestrix Date=\"x\">\n"
                             "  <Folder Name=\"f\">\n"
                             "    <Crystal Name=\"Inner\" SpaceGroup=\"P 1\"></Crystal>\n"
                             "  </Folder>\n"
                             "  </Crystal>\n"
                             "  <Crystal Name=\"Bare\" SpaceGroup=\"P -1\"/>\n"
                             "</Kestrix>\n"
                             "<Crystal Name=\"After\"></Crystal>");
    LoadAllObjectsXML("wrapped.xml");
    ASSERT_EQ(gCrystalRegistry.GetCount(), 3);
    EXPECT_EQ(gCrystalRegistry.GetByIndex(0).GetName(), "Inner");
    EXPECT_EQ(gCrystalRegistry.GetByIndex(1).GetName(), "Bare");
    EXPECT_EQ(gCrystalRegistry.GetByIndex(1).GetSpaceGroup().GetName(), "P -1");
    EXPECT_EQ(gCrystalRegistry.GetByIndex(2).GetName(), "After");
}

TEST_F(WorkingSetXML, BadFilesAreReportedByNameAndKeepWhatWasComplete)
{
    // Present before any load, so it must come through each failure untouched as crystal 0.
    MakeCrystal("Kept", 4);
    const std::string complete = "  <Crystal Name=\"A\" SpaceGroup=\"P 1\"></Crystal>\n";
    // One damaged file: its name and text, a part of the message expected, and the number of
    // crystals read whole before the failure.
    struct Case {
        const char* file;
        std::string text;
        const char* message;
        long crystalsAdded;
    };
    // Except for the first, each file holds the complete crystal A ahead of the damage, so one
    // crystal is added. Without a root nothing is loaded, although the crystal in that file is
    // itself complete.
    const Case cases[] = {
        {"noroot.xml", "<Crystal Name=\"A\"></Crystal>", "no root element <Kestrix>", 0},
        {"cut.xml", kHead + complete + "  <Crystal Name=\"B\" SpaceGroup=\"P 1\">\n    <Par Name=\"a\">3",
         "the input ends before the end tag </Crystal>", 1},
        {"cuttag.xml", kHead + complete + "  <Crystal Name=\"B", "the input ends inside a tag", 1},
        {"badref.xml", kHead + complete + "  <GlobalOptimObj Name=\"O\">\n"
                                          "    <RefinedObject ObjectType=\"Crystal\" ObjectName=\"Z\"/>\n"
                                          "  </GlobalOptimObj>\n</Kestrix>",
         "ObjRegistry<T>::Find(Z,Crystal): Not found !!", 1},
        {"badatom.xml", kHead + complete + "  <Crystal Name=\"B\" SpaceGroup=\"P 1\">\n"
                                           "    <Atom Name=\"X\" ScattPow=\"None\"></Atom>\n  </Crystal>\n</Kestrix>",
         "ObjRegistry<T>::Find(None): Not found !!", 1},
        // A failure other than the library's own is reported the same way.
        {"nowavelength.xml", kHead + complete + "  <DiffractionDataSingleCrystal Name=\"D\" Crystal=\"A\">\n"
                             "    <Radiation><Par Limited=\"0\" Name=\"Wavelength\">0</Par></Radiation>\n"
                             "    <HKLIobsSigmaWeightList>\n 1 0 0 5 1 1\n    </HKLIobsSigmaWeightList>\n"
                             "  </DiffractionDataSingleCrystal>\n</Kestrix>",
         "the wavelength", 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file);
        WriteFile(k.file, k.text);
        const std::string message = FailureOf([&] { LoadAllObjectsXML(k.file); });
        EXPECT_NE(message.find(std::string("\"") + k.file + "\""), std::string::npos) << message;
        EXPECT_NE(message.find(k.message), std::string::npos) << message;
        // The objects loaded before stay, the one that failed is gone.
        ASSERT_EQ(gCrystalRegistry.GetCount(), 1 + k.crystalsAdded);
        EXPECT_EQ(gCrystalRegistry.GetByIndex(0).GetName(), "Kept");
        EXPECT_EQ(gCrystalRegistry.GetByIndex(0).GetScattererCount(), 1);
        // Crystal 1 exists when something was added; in the case without a root, indexing it would
        // go past the end.
        if (k.crystalsAdded > 0) {
            EXPECT_EQ(gCrystalRegistry.GetByIndex(1).GetName(), "A");
        }
        // The optimiser and the data set in these files fail halfway through reading, so neither
        // may be left in its registry.
        EXPECT_EQ(gOptimizationObjRegistry.GetCount(), 0);
        EXPECT_EQ(gDiffractionDataSingleCrystalRegistry.GetCount(), 0);
        while (gCrystalRegistry.GetCount() > 1) delete &gCrystalRegistry.GetByIndex(1);
    }
    EXPECT_NE(FailureOf([] { LoadAllObjectsXML("missing.xml"); }).find("cannot open the file \"missing.xml\""),
              std::string::npos);
    EXPECT_EQ(gCrystalRegistry.GetCount(), 1);
}

long RescueFileCount()
{
    // Emergency saves are recognised by file names that start with Kestrix. The files the tests
    // write themselves have other names and are not counted.
    long n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        if (entry.path().filename().string().rfind("Kestrix", 0) == 0) ++n;
    return n;
}

// Deletes the top-level objects registered after the first counts[i] of each kind.
void DeleteObjectsAfter(const long counts[4])
{
    // The optimisers go first and the crystals last, because the former refer to the latter. Each
    // loop deletes from the end, which keeps the first objects and their positions, and stops
    // because a deleted object leaves its registry.
    while (gOptimizationObjRegistry.GetCount() > counts[3])
        delete &gOptimizationObjRegistry.GetByIndex(gOptimizationObjRegistry.GetCount() - 1);
    while (gPowderPatternRegistry.GetCount() > counts[2])
        delete &gPowderPatternRegistry.GetByIndex(gPowderPatternRegistry.GetCount() - 1);
    while (gDiffractionDataSingleCrystalRegistry.GetCount() > counts[1])
        delete &gDiffractionDataSingleCrystalRegistry.GetByIndex(gDiffractionDataSingleCrystalRegistry.GetCount() - 1);
    while (gCrystalRegistry.GetCount() > counts[0])
        delete &gCrystalRegistry.GetByIndex(gCrystalRegistry.GetCount() - 1);
}

void MakeFullWorkingSet();

TEST_F(WorkingSetXML, AFailedLoadWritesNoFileAndLeavesWhatWasLoadedBeforeAsItWas)
{
    MakeFullWorkingSet();
    SaveAllObjectsXML("before.xml");
    const std::string before = WithoutDate(FileText("before.xml"));
    // The order is crystals, single-crystal data, patterns, optimisers; DeleteObjectsAfter relies
    // on these positions.
    const long counts[4] = {gCrystalRegistry.GetCount(), gDiffractionDataSingleCrystalRegistry.GetCount(),
                            gPowderPatternRegistry.GetCount(), gOptimizationObjRegistry.GetCount()};
    const std::string complete = "  <Crystal Name=\"A\" SpaceGroup=\"P 1\"></Crystal>\n";
    // Elements that refer to the objects loaded before and then fail.
    const std::string phaseOfNaCl = "  <PowderPattern Name=\"P2\">\n"
                                    "    <PowderPatternCrystal Name=\"phase 2\" Crystal=\"NaCl\">\n";
    const std::string dataOnNaCl = "  <DiffractionDataSingleCrystal Name=\"D2\" Crystal=\"NaCl\">\n";
    struct Case {
        const char* file;
        std::string text; // none: the file is not written
        std::string message;
        // Number of objects read whole before the failure. They are all crystals, so the same
        // number is checked against the exception and against the crystal registry.
        long loaded;
    };
    // The file called empty.xml holds one blank, because an empty text means that no file is
    // written. The last case has two complete crystals and lacks just the root's end, so two
    // objects stay loaded.
    const Case cases[] = {
        {"missing.xml", "", "cannot open the file \"missing.xml\" (No such file or directory)", 0},
        {"empty.xml", " ", "no root element <Kestrix>", 0},
        {"cuttag.xml", kHead + complete + phaseOfNaCl + "      <Par Name", "the input ends inside a tag", 1},
        {"cutend.xml", kHead + complete + phaseOfNaCl, "the input ends before the end tag </PowderPatternCrystal>", 1},
        {"cutlist.xml", kHead + complete + dataOnNaCl + "    <HKLIobsSigmaWeightList>\n 1 0 0 5 1 1\n",
         "the input ends inside the list of rows of <HKLIobsSigmaWeightList>", 1},
        {"nocrystal.xml", kHead + complete + "  <DiffractionDataSingleCrystal Name=\"D2\" Crystal=\"PbSO5\">\n",
         "ObjRegistry<T>::Find(PbSO5): Not found !! (no crystal named \"PbSO5\")", 1},
        {"noobject.xml", kHead + complete + "  <GlobalOptimObj Name=\"O2\">\n"
                                            "    <RefinedObject ObjectType=\"Crystal\" ObjectName=\"NaCl\"/>\n"
                                            "    <RefinedObject ObjectType=\"Crystal\" ObjectName=\"Z\"/>\n",
         "ObjRegistry<T>::Find(Z,Crystal): Not found !! (no crystal named \"Z\")", 1},
        {"nocomponent.xml", kHead + complete + "  <PowderPattern Name=\"P2\">\n"
                                               "    <PowderPatternComponent Scale=\"1\" Name=\"Ghost\"/>\n",
         "(no powder-pattern component named \"Ghost\")", 1},
        {"nooption.xml", kHead + complete + dataOnNaCl + "    <Option Name=\"Twining\" Choice=\"1\"/>\n",
         "(no option named \"Twining\")", 1},
        // The library's own error, and one of another kind, are refused the same way.
        {"nowavelength.xml", kHead + complete + dataOnNaCl +
                                 "    <Radiation><Par Limited=\"0\" Name=\"Wavelength\">0</Par></Radiation>\n"
                                 "    <HKLIobsSigmaWeightList>\n 1 0 0 5 1 1\n    </HKLIobsSigmaWeightList>\n"
                                 "  </DiffractionDataSingleCrystal>\n</Kestrix>",
         "the wavelength", 1},
        {"noend.xml", kHead + complete + complete, "the file ends before </Kestrix>", 2},
    };
    std::filesystem::create_directory("folder.xml");
    const long rescueFiles = RescueFileCount();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file);
        if (!k.text.empty()) WriteFile(k.file, k.text);
        // Keeps what a failing load prints out of the test's own output; the captured text is
        // dropped below.
        testing::internal::CaptureStdout();
        // Caught here and not through FailureOf, because the test needs the type
        // WorkingSetLoadFailure with its object count, and DescribeCurrentFailure has to be called
        // while the exception is being handled.
        try {
            LoadAllObjectsXML(k.file);
            ADD_FAILURE() << "loaded";
        } catch (const WorkingSetLoadFailure& e) {
            EXPECT_NE(DescribeCurrentFailure().find(k.message), std::string::npos) << DescribeCurrentFailure();
            EXPECT_NE(e.GetMessage().find(std::string("\"") + k.file + "\""), std::string::npos) << e.GetMessage();
            EXPECT_EQ(e.GetLoadedObjectCount(), k.loaded);
        }
        // Reached on success and on failure alike. The capture has to be closed before the next
        // round opens another, as Google Test allows one at a time.
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(gCrystalRegistry.GetCount(), counts[0] + k.loaded);
        // A failed load must not set off an emergency save, although the working set is not empty
        // here.
        EXPECT_EQ(RescueFileCount(), rescueFiles);
        // Takes away the crystals that stayed loaded, so that the save below holds the earlier
        // objects alone. Any change a failed element made to them, such as to the NaCl crystal it
        // referred to, would then appear as a difference.
        DeleteObjectsAfter(counts);
        SaveAllObjectsXML("after.xml");
        EXPECT_EQ(WithoutDate(FileText("after.xml")), before);
    }
    // A directory is named as one.
    EXPECT_NE(FailureOf([] { LoadAllObjectsXML("folder.xml"); }).find("\"folder.xml\" is a directory"),
              std::string::npos);
    EXPECT_EQ(RescueFileCount(), rescueFiles);
}

TEST_F(WorkingSetXML, LookupsOutsideALoadKeepTheirRescueFileAndAnEmptyWorkingSetHasNone)
{
    // Without an installed writer no rescue file could appear at all, and the first half of this
    // test would pass for the wrong reason.
    InstallWorkingSetWriter();
    const long before = RescueFileCount();
    testing::internal::CaptureStdout();
    EXPECT_THROW(gCrystalRegistry.GetByName("PbSO5"), KestrixNotFound);
    // The object is made and dropped, not thrown: constructing the exception is what starts the
    // emergency save. With nothing registered, it must not even announce one.
    KestrixException("a failure with nothing to lose");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(RescueFileCount(), before);
    EXPECT_EQ(out.find("Attempting to save"), std::string::npos) << out;

    MakeCrystal("NaCl", 5.64f);
    testing::internal::CaptureStdout();
    EXPECT_THROW(gCrystalRegistry.GetByName("PbSO5"), KestrixNotFound);
    testing::internal::GetCapturedStdout();
    // The same failed lookup as before, now with one crystal to lose, writes exactly one file.
    EXPECT_EQ(RescueFileCount(), before + 1);
}

TEST_F(WorkingSetXML, AFailedSaveLeavesThePreviousFile)
{
    Crystal* c = MakeCrystal("NaCl", 5.64f);
    SaveAllObjectsXML("work.xml");
    const std::string before = FileText("work.xml");
    // Makes the save fail while the optimiser is being written, which comes after the crystal, so
    // part of the new text has already been produced by then.
    MonteCarloObj* opt = new MonteCarloObj("Broken");
    opt->AddCostFunction(*c, 7, 1); // a cost function the crystal does not have
    const std::string message = FailureOf([] { SaveAllObjectsXML("work.xml"); });
    EXPECT_NE(message.find("\"work.xml\" was not saved"), std::string::npos) << message;
    // The old content must be intact byte for byte, and the unfinished .part file must be gone.
    EXPECT_EQ(FileText("work.xml"), before);
    EXPECT_FALSE(std::filesystem::exists("work.xml.part"));
    // Here the target cannot even be opened, as its directory does not exist; the message has to
    // name the path all the same.
    EXPECT_NE(FailureOf([] { SaveAllObjectsXML("no/such/dir/work.xml"); }).find("no/such/dir/work.xml"),
              std::string::npos);
}

// A crystal, single-crystal data, a powder pattern with a background and a
// phase, and an optimiser: one object of every top-level kind.
void MakeFullWorkingSet()
{
    Crystal* c = MakeNaClCrystal("NaCl");
    auto* data = new DiffractionDataSingleCrystal(*c);
    data->SetName("Data");
    data->SetWavelength(0.71f);
    // Two reflections, (2 0 0) and (2 2 0), with intensities 100 and 101. Different values make a
    // swap of the rows visible in the file.
    QuorVector<long> h(2), k(2), l(2);
    QuorVector<float> iobs(2), sigma(2);
    for (long i = 0; i < 2; ++i) {
        h(i) = 2;
        k(i) = 2 * i;
        l(i) = 0;
        iobs(i) = 100.0f + i;
        sigma(i) = 2;
    }
    data->SetHklIobsSigma(h, k, l, iobs, sigma);
    auto* p = new PowderPattern;
    p->SetName("Pattern");
    p->SetWavelength(1.5406f);
    // kHalfPi / 90 is one degree in radians, so the grid starts at 30 degrees and its 8 points in
    // steps of 0.5 end at 33.5.
    p->Set2ThetaGrid(30 * kHalfPi / 90, 0.5f * kHalfPi / 90, 8);
    WriteFile("points.txt", "10 100\n90 50\n");
    auto* b = new PowderPatternBackground;
    b->SetName("bg");
    b->ImportUserBackground("points.txt");
    p->AddComponent(*b);
    auto* phase = new PowderPatternDiffraction;
    phase->SetName("NaCl phase");
    phase->SetCrystal(*c);
    p->AddComponent(*phase);
    // Must have as many values as the grid has points. Assigning a single number fills all 8 of
    // them.
    QuorVector<float> obs(8);
    obs = 10;
    p->SetPowderPatternObs(obs);
    // Joins the kinds: it refines the crystal and takes its cost from the single-crystal data, so
    // its element can be read only after both.
    MonteCarloObj* opt = new MonteCarloObj("Opt");
    opt->AddRefinedObject(*c);
    opt->AddCostFunction(*data, 0, 1);
}

TEST_F(WorkingSetXML, AFileCutAnywhereBeforeTheRootsEndIsRefused)
{
    MakeFullWorkingSet();
    SaveAllObjectsXML("full.xml");
    const std::string text = FileText("full.xml");
    ClearWorkingSet();
    // Cut after every line: between two objects the rest used to be dropped
    // without a word.
    int cuts = 0;
    // The file's last line has no line break after it, so even the longest cut lacks the root's
    // end tag and must be refused. The shortest keeps the root's start tag alone.
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', end + 1)) {
        // Shows the last line kept. For the first cut rfind finds no earlier line break and
        // returns npos; adding 1 wraps to 0, the start of the text.
        SCOPED_TRACE(text.substr(0, end + 1).substr(text.rfind('\n', end - 1) + 1));
        WriteFile("cut.xml", text.substr(0, end + 1));
        const std::string message = FailureOf([] { LoadAllObjectsXML("cut.xml"); });
        EXPECT_NE(message.find("\"cut.xml\""), std::string::npos) << message;
        // The wording depends on where the cut falls, inside an element or between two. This word
        // is common to both messages.
        EXPECT_NE(message.find(" ends "), std::string::npos) << message;
        ++cuts;
        ClearWorkingSet();
    }
    // Guards against a loop that hardly ran, for instance because the saved text was nearly empty;
    // the checks above would then prove little.
    EXPECT_GT(cuts, 20);
    // Cut between the objects, the message says what is missing and the
    // objects read whole stay loaded.
    const std::string afterCrystal = text.substr(0, text.find("  </Crystal>\n") + 13);
    // The 13 characters added to the position are the indented end tag with its line break, so the
    // text stops right behind the complete crystal.
    WriteFile("cut.xml", afterCrystal);
    const std::string message = FailureOf([] { LoadAllObjectsXML("cut.xml"); });
    EXPECT_NE(message.find("the file ends before </Kestrix>"), std::string::npos) << message;
    ASSERT_EQ(gCrystalRegistry.GetCount(), 1);
    EXPECT_EQ(gCrystalRegistry.GetByIndex(0).GetScattererCount(), 2);
    EXPECT_EQ(gDiffractionDataSingleCrystalRegistry.GetCount(), 0);
    ClearWorkingSet();
    // The whole file, and elements after the root's end, still load.
    WriteFile("cut.xml", text + "\n<Crystal Name=\"After\"></Crystal>");
    LoadAllObjectsXML("cut.xml");
    // Two crystals: NaCl from inside the root and After from behind its end.
    EXPECT_EQ(gCrystalRegistry.GetCount(), 2);
    EXPECT_EQ(gDiffractionDataSingleCrystalRegistry.GetCount(), 1);
    EXPECT_EQ(gPowderPatternRegistry.GetCount(), 1);
    EXPECT_EQ(gOptimizationObjRegistry.GetCount(), 1);
}

// Records of CountingSync. They are globals because the sync function is set as a plain function
// pointer, which cannot carry any state of its own.
int gFileSyncs = 0;
std::string gSyncedPart;
// Takes the place of the real sync, records the call and reports success with 0 without forcing
// anything to disk.
int CountingSync(int fd)
{
    struct stat st {};
    fstat(fd, &st);
    // Counts regular files alone, so that syncing a directory would not change the number the test
    // expects.
    if (S_ISREG(st.st_mode)) {
        ++gFileSyncs;
        // Reads the temporary file by name at the moment of the sync. Text still held in a
        // stream's buffer would be absent here, so this also shows that the writer has flushed
        // before it syncs.
        gSyncedPart = FileText("synced.xml.part");
    }
    return 0;
}

TEST_F(WorkingSetXML, TheSaveIsOnDiskBeforeItIsPutInPlace)
{
    MakeCrystal("NaCl", 5.64f);
    // The previous function is kept and put back right after the save; otherwise later tests in
    // this process would go on using the counting one.
    const FileSyncFunction previous = SetFileSyncFunction(&CountingSync);
    gFileSyncs = 0;
    SaveAllObjectsXML("synced.xml");
    SetFileSyncFunction(previous);
    EXPECT_EQ(gFileSyncs, 1);
    // What was in the temporary file at the sync equals the final file, so nothing was written
    // between the sync and the renaming.
    EXPECT_EQ(gSyncedPart, FileText("synced.xml"));
    EXPECT_EQ(gSyncedPart.substr(gSyncedPart.size() - 10), "</Kestrix>");
}

TEST_F(WorkingSetXML, TheWriterServesTheEmergencySaveAndTheAutosave)
{
    // Loading installs it, also when the file cannot be read.
    SetSaveAllObjectsXMLHook(nullptr);
    // The message is of no interest here. The call matters for its side effect, the hook being set
    // although the file cannot be opened.
    FailureOf([] { LoadAllObjectsXML("missing.xml"); });
    EXPECT_EQ(GetSaveAllObjectsXMLHook(), &SaveAllObjectsXML);
    // Cleared again, so that the next check proves the explicit installation and not the one left
    // behind by the load.
    SetSaveAllObjectsXMLHook(nullptr);
    InstallWorkingSetWriter();
    EXPECT_EQ(GetSaveAllObjectsXMLHook(), &SaveAllObjectsXML);

    namespace fs = std::filesystem;
    // Collects the paths first and returns them, so that the loop below does not remove files from
    // a directory while it is still being listed.
    auto emergencyFiles = [] {
        std::vector<fs::path> files;
        for (const fs::directory_entry& e : fs::directory_iterator("."))
            if (e.path().filename().string().rfind("Kestrix", 0) == 0) files.push_back(e.path());
        return files;
    };
    for (const fs::path& p : emergencyFiles()) fs::remove(p);
    // Needed because an empty working set writes no rescue file.
    MakeCrystal("Rescued", 4);
    // Constructing the exception is enough to write the file; it is not thrown.
    KestrixException failure("a test failure");
    const std::vector<fs::path> files = emergencyFiles();
    // ASSERT, since the next line opens the first file of the list.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(FileText(files[0].string()).find("<Crystal Name=\"Rescued\""), std::string::npos);
}

const std::string kExampleFile = std::string(KESTRIX_TEST_DATA_DIR) + "/../../examples/pbso4-single-crystal.xml";

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    // Changes the first occurrence alone. Text that is not found fails the test and comes back
    // unchanged, so a case whose damage no longer fits the example file cannot pass unnoticed.
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

long LineOf(const std::string& text, std::size_t at)
{
    return static_cast<long>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n')) + 1;
}

TEST_F(WorkingSetXML, TabsAndLineBreaksInsideTagsLoadAsBlanksDo)
{
    const std::string plain = FileText(kExampleFile);
    LoadAllObjectsXML(kExampleFile);
    // The reference is the example after one load and save, not the example itself, so both sides
    // of the comparison have been through the same writer.
    SaveAllObjectsXML("plain.xml");
    ClearWorkingSet();
    TakeSkippedXMLElements();
    for (const std::string sep : {"\t", "\n", "\r\n", " \t "}) {
        // PrintToString shows the separators as escapes; printed raw, a tab or line break could
        // not be told apart in a message.
        SCOPED_TRACE(testing::PrintToString(sep));
        // The separator goes after the tag name, between attributes and on both sides of an equals
        // sign; further down it also stands before the closing bracket and before the slash of a
        // self-closing tag. The blanks within the value P n m a are left alone and must survive.
        std::string text = Replaced(plain, "<Crystal Name=\"PbSO4\" SpaceGroup=",
                                    "<Crystal" + sep + "Name=\"PbSO4\"" + sep + "SpaceGroup" + sep + "=" + sep);
        text = Replaced(text, "<DiffractionDataSingleCrystal Name=", "<DiffractionDataSingleCrystal" + sep + "Name=");
        text = Replaced(text, "<Atom Name=\"Pb1\" ScattPow=\"Pb\">",
                        "<Atom" + sep + "Name=\"Pb1\"" + sep + "ScattPow=\"Pb\"" + sep + ">");
        text = Replaced(text, "<RefinedObject ObjectType=\"Crystal\" ObjectName=\"PbSO4\"/>",
                        "<RefinedObject" + sep + "ObjectType=\"Crystal\"" + sep + "ObjectName=\"PbSO4\"" + sep + "/>");
        WriteFile("spaced.xml", text);
        LoadAllObjectsXML("spaced.xml");
        // A reader that took the separator as part of the tag's name would not know the element
        // and would pass over it, which would be noted here.
        EXPECT_EQ(TakeSkippedXMLElements().Describe(), "");
        ASSERT_EQ(gCrystalRegistry.GetCount(), 1);
        EXPECT_EQ(gCrystalRegistry.GetByIndex(0).GetSpaceGroup().GetName(), "P n m a");
        SaveAllObjectsXML("spaced-out.xml");
        EXPECT_EQ(WithoutDate(FileText("spaced-out.xml")), WithoutDate(FileText("plain.xml")));
        ClearWorkingSet();
    }
}

TEST_F(WorkingSetXML, AnObjectWithoutItsEndTagIsRefusedAtTheNextOneOfItsKind)
{
    // Read on, the second object's values used to overwrite the first's.
    const std::string plain = FileText(kExampleFile);
    // The optimiser is the last element before the root's end, so everything between the two
    // positions is its whole element. A renamed copy of it is put before the root's end to give
    // the file two neighbours of one kind.
    const std::size_t optStart = plain.find("  <GlobalOptimObj");
    const std::string optimiser = plain.substr(optStart, plain.find("</Kestrix>") - optStart);
    const std::string twoOptimisers =
        Replaced(plain, "</Kestrix>", Replaced(optimiser, "PbSO4 search", "second") + "</Kestrix>");
    struct Case {
        // A reference, to avoid copying the example for each case; both texts it can refer to
        // outlive the table.
        const std::string& file;
        std::string lostEnd;   // the end tag taken out
        std::string nextStart; // the start tag at which the load stops
        std::string message;
        // The first two cases and the last break inside the crystal, so nothing is complete. The
        // optimiser comes after the crystal and the data, so one of each stays loaded.
        long crystals, data; // loaded whole before the failure
    };
    const Case cases[] = {
        {plain, "    </Atom>\n", "<Atom Name=\"S1\"",
         "Atom::ReadXML(): \"Pb1\": a new <Atom> starts before the end tag </Atom>", 0, 0},
        {plain, "    </ScatteringPowerAtom>\n", "<ScatteringPowerAtom Name=\"S\"",
         "ScatteringPowerAtom::ReadXML(): \"Pb\": a new <ScatteringPowerAtom> starts before the end tag "
         "</ScatteringPowerAtom>",
         0, 0},
        {twoOptimisers, "  </GlobalOptimObj>\n", "<GlobalOptimObj Name=\"second\"",
         "MonteCarloObj::ReadXML(): \"PbSO4 search\": a new <GlobalOptimObj> starts before the end tag "
         "</GlobalOptimObj>",
         1, 1},
        // Read on, the next parameter's start tag was taken for the end tag
        // and its value lost.
        {plain, "8.482</Par>", "<Par Refined=\"0\" Limited=\"1\" Min=\"1\" Max=\"100\" Name=\"b\"",
         "ReadXMLNumberElement(): <Par Name=\"a\"> has no end tag </Par>: <Par Name=\"b\"> follows its value", 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.lostEnd);
        // Searched in the undamaged text. What comes before the removed part does not move, so the
        // same offset in the damaged text is where the following element begins.
        const std::size_t cut = k.file.find(k.lostEnd);
        const std::string text = Replaced(k.file, k.lostEnd, "");
        // The search starts at the cut so as not to find an earlier element. The line reported is
        // that of the start tag at which reading stops, counted in the damaged text, not the line
        // where the end tag was lost.
        const std::string line = "(line " + std::to_string(LineOf(text, text.find(k.nextStart, cut))) + ")";
        WriteFile("damaged.xml", text);
        const std::string message = FailureOf([] { LoadAllObjectsXML("damaged.xml"); });
        EXPECT_NE(message.find(k.message + " " + line), std::string::npos) << message;
        EXPECT_EQ(gCrystalRegistry.GetCount(), k.crystals);
        EXPECT_EQ(gDiffractionDataSingleCrystalRegistry.GetCount(), k.data);
        EXPECT_EQ(gOptimizationObjRegistry.GetCount(), 0);
        ClearWorkingSet();
    }
}

TEST_F(WorkingSetXML, ElementsPassedOverAreNotedWithTheirLines)
{
    // What this system writes holds nothing that its readers pass over.
    TakeSkippedXMLElements();
    LoadAllObjectsXML(kExampleFile);
    // Added to the example that is still loaded, so the file saved next holds both sets and covers
    // each top-level kind.
    MakeFullWorkingSet();
    SaveAllObjectsXML("full.xml");
    ClearWorkingSet();
    LoadAllObjectsXML("full.xml");
    EXPECT_EQ(TakeSkippedXMLElements().Describe(), "");
    ClearWorkingSet();

    // Three changes: an unknown element on a line of its own before the crystal, a parameter with
    // an unknown name inside an atom, and an unknown element with a child inside the data. Each is
    // read by a different reader.
    std::string text = Replaced(FileText(kExampleFile), "  <Crystal ", "  <Notes Version=\"2\"/>\n  <Crystal ");
    text = Replaced(text, "Name=\"Occup\">", "Name=\"Occupancy\">");
    text = Replaced(text, "    <Radiation>", "    <Twin><Law/></Twin>\n    <Radiation>");
    WriteFile("odd.xml", text);
    LoadAllObjectsXML("odd.xml");
    // Counted in the altered text, because the inserted lines move everything behind them. The
    // variables are named after the place of the element: crystal is the line of Notes, which
    // stands just before the crystal.
    const long crystal = LineOf(text, text.find("<Notes")), atom = LineOf(text, text.find("Name=\"Occupancy\""));
    const long data = LineOf(text, text.find("<Twin>"));
    // The notes follow the order of the file. A parameter is listed with its Name, as its tag
    // alone would not tell which one was passed over. The child Law gets an entry of its own, on
    // the same line as Twin.
    EXPECT_EQ(TakeSkippedXMLElements().Describe(),
              "skipped unknown elements: <Notes> (line " + std::to_string(crystal) +
                  "), <Par Name=\"Occupancy\"> (line " +
                  std::to_string(atom) + "), <Twin> (line " + std::to_string(data) + "), <Law> (line " +
                  std::to_string(data) + ")");
    // The rest of the file loaded.
    EXPECT_EQ(gCrystalRegistry.GetByIndex(0).GetScattererCount(), 5);
    EXPECT_EQ(gOptimizationObjRegistry.GetCount(), 1);
}

} // namespace
} // namespace KestrixTest
