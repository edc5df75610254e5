// Which failures write a rescue copy of the working set into the working
// directory: the failures the library reports as its own errors do; the
// refusals of a bad value or record, which change nothing, do not.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "diffraction/DiffractionDataSingleCrystal.h"
#include "diffraction/PowderPattern.h"
#include "diffraction/Radiation.h"
#include "framework/KestrixException.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPowerAtom.h"
#include "structure/ZScatterer.h"
#include "tests/support/CoutCapture.h"

namespace {

using namespace Kestrix;
using KestrixTest::CoutCapture;

// Stands in for the working-set writer: a file of the given name.
void WriteRescueFile(const std::string& name) { std::ofstream(name) << "<Kestrix>\n</Kestrix>\n"; }

// Counts the entries of the working directory whose names start with "Kestrix" and end in ".xml".
// The fixture deletes none of them, so the number means something only as a difference between two
// calls.
long RescueFileCount()
{
    long n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        const std::string name = entry.path().filename().string();
        // Searching backwards from position 0 can match only at the start of the name, so this is
        // a prefix test.
        if (name.rfind("Kestrix", 0) == 0 && entry.path().extension() == ".xml") ++n;
    }
    return n;
}

// The temporary stream closes at the end of the statement, so the text is on disk before an import
// opens the file.
void WriteText(const std::string& name, const std::string& text) { std::ofstream(name) << text; }

class RescueSave : public testing::Test {
protected:
    void SetUp() override
    {
        // The hook returned here is the one that was installed before; TearDown puts it back so
        // that other tests keep theirs.
        mPrevious = SetSaveAllObjectsXMLHook(&WriteRescueFile);
        mCrystal = std::make_unique<Crystal>();
        // Angles are in radians: 1.5708 is 90 degrees.
        mCrystal->Init(5, 6, 7, 1.5708f, 1.5708f, 1.5708f, "P1", "c");
    }
    void TearDown() override
    {
        mCrystal.reset();
        SetSaveAllObjectsXMLHook(mPrevious);
    }

    // The calls capture the test's locals by reference, so these must outlive Expect.
    struct Case {
        const char* what;
        std::function<void()> call;
    };

    // Runs each call, which must throw a KestrixException of the refusal
    // kind or not, as asked, and add that many rescue files.
    void Expect(const std::vector<Case>& cases, bool refusal, long filesPerCase)
    {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // Counted afresh for each case, so files left by earlier cases or runs do not matter.
            // A rescue file adds to the difference only if its name was not yet taken.
            const long before = RescueFileCount();
            CoutCapture out;
            // The refusal handler has to come first, since handlers are tried in order and the
            // general one would take refusals too. An exception of another type leaves the loop
            // and fails the test.
            try {
                c.call();
                ADD_FAILURE() << "nothing thrown";
            } catch (const KestrixRefusal&) {
                EXPECT_TRUE(refusal) << "refused without rescue save";
            } catch (const KestrixException&) {
                EXPECT_FALSE(refusal) << "rescue save for a refusal";
            }
            // Both kinds must print this message. The capture is made anew in each pass, so text
            // from an earlier case cannot satisfy the check.
            EXPECT_NE(out.Text().find("Pandel ++ exception thrown!!\n  Message: "), std::string::npos) << out.Text();
            EXPECT_EQ(filesPerCase, RescueFileCount() - before);
        }
    }

    SaveAllObjectsXMLHook mPrevious = nullptr;
    std::unique_ptr<Crystal> mCrystal;
};

TEST_F(RescueSave, RefusedValuesAndRecordsLeaveNoFile)
{
    // The first record is well formed, so the import fails only at the second, on "abc".
    WriteText("bad.hkl", "1 0 0 10\n2 0 0 abc\n");
    WriteText("bad.xy", "10 5\n10.5 x\n");
    WriteText("bad.fhz", "title\n2\nC\nO 1 x\n");
    DiffractionDataSingleCrystal data(*mCrystal);
    PowderPattern pattern;
    Radiation radiation;
    ScatteringPowerAtom power("O1", "O", 1.0f);
    ZScatterer fragment("mol", *mCrystal, 0, 0, 0, 0, 0, 0);
    const std::vector<Case> cases = {
        {"malformed reflection record", [&] { data.ImportHklIobs("bad.hkl", 2); }},
        {"malformed powder column record", [&] { pattern.ImportPowderPattern2ThetaObs("bad.xy"); }},
        {"malformed Z-matrix line",
         [&] {
             std::ifstream in("bad.fhz");
             fragment.ImportFenskeHallZMatrix(in);
         }},
        {"polarisation rate out of range", [&] { radiation.SetLinearPolarRate(2.0f); }},
        {"mistyped element symbol", [&] { power.Init("O1", "Qq", 1.0f); }},
        {"negative cell length", [&] { mCrystal->Init(-5, 6, 7, 1.5708f, 1.5708f, 1.5708f, "P1", "c"); }},
    };
    Expect(cases, true, 0);
    // Nothing was taken from the refused input.
    EXPECT_EQ(power.GetSymbol(), "O");
    // The 5 is the length given in SetUp; the refused Init passed -5.
    EXPECT_FLOAT_EQ(mCrystal->LatticePar(0), 5.0f);
}

TEST_F(RescueSave, FailuresOfTheLibraryLeaveOneFileEach)
{
    DiffractionDataSingleCrystal data(*mCrystal);
    PowderPattern pattern;
    const std::vector<Case> cases = {
        {"reflection file that cannot be opened", [&] { data.ImportHklIobs("missing.hkl", 2); }},
        {"powder file that cannot be opened", [&] { pattern.ImportPowderPatternXdd("missing.xdd"); }},
        {"lattice parameter 6", [&] { mCrystal->LatticePar(6); }},
        {"an R factor without observed data", [&] { data.R(); }},
        {"a crystal name that refers to nothing", [&] { gCrystalRegistry.GetByName("PbSO5"); }},
        {"a scattering power that refers to nothing",
         [&] { mCrystal->GetScatteringPowerRegistry().GetByName("Se"); }},
    };
    // Each case must raise the count by exactly one, so a second file from the same failure would
    // fail the test as well.
    Expect(cases, false, 1);
}

} // namespace
