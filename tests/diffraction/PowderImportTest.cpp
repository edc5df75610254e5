/*
 * Feeds powder data files in seven formats to the PowderPattern importers and checks the grid, the
 * intensities, the sigmas and weights, and the messages to the user. Each format sits behind the
 * same Importer signature, so one loop can run a table of cases over different import methods.
 * Good input comes from sample files or from text written on the spot. Failing input goes to a
 * pattern that already has a grid, which must be the same after the exception. Column files are
 * more lenient: they keep the complete rows before the first unreadable item and report where
 * reading stopped.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "framework/KestrixException.h"
#include "tests/diffraction/DiffractionTestSupport.h"
#include "tests/diffraction/PowderPatternTestSupport.h"

namespace KestrixTest {
namespace {

using Importer = std::function<void(PowderPattern&, const std::string&)>;

// KESTRIX_TEST_DATA_DIR has to be defined as a string by the build. The trailing slash lets a bare
// file name be appended.
const std::string kDataDir = std::string(KESTRIX_TEST_DATA_DIR) + "/diffraction/powder/";

// Writes count values with a line break after each tenth. A separator follows the last value too,
// so two results can be joined without fusing numbers: Numbers(3, 1, 1) gives "1 2 3 ".
std::string Numbers(int count, float first, float increment)
{
    std::ostringstream os;
    for (int i = 0; i < count; ++i) os << first + increment * i << ((i % 10 == 9) ? "\n" : " ");
    return os.str();
}

// The observed values a sample file holds, in file order.
const float kSampleObs[] = {100, 120, 150, 200, 400, 900, 400, 200, 150, 120, 100};

TEST(PowderImportTest, SampleFilesOfEveryFormat)
{
    // sigmaRead tells whether the file brings its own sigmas or the importer has to derive them
    // from the intensities.
    struct Case {
        const char* file;
        Importer import;
        float minDeg, stepDeg;
        unsigned int count;
        bool sigmaRead;
    };
    const Case cases[] = {
        {"fullprof.dat", [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternFullprof(f); }, 10, 0.5f,
         11, false},
        {"psi_dmc.dat", [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternPSI_DMC(f); }, 10, 0.1f, 11,
         true},
        {"ill_d1a.dat", [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternILL_D1AD2B(f); }, 10, 0.05f,
         11, true},
        {"xdd.dat", [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternXdd(f); }, 10, 0.5f, 11, false},
        {"sietronics.cpi", [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternSietronicsCPI(f); }, 10,
         0.5f, 11, false},
        {"two_theta_obs_sigma.dat",
         [](PowderPattern& p, const std::string& f) { p.ImportPowderPattern2ThetaObsSigma(f, 2); }, 10, 0.5f, 5, true},
        {"two_theta_obs.dat", [](PowderPattern& p, const std::string& f) { p.ImportPowderPattern2ThetaObs(f, 0); }, 10,
         0.5f, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        PowderPattern pattern;
        UserMessageCapture messages;
        c.import(pattern, kDataDir + c.file);
        // ASSERT, not EXPECT, because the loops and indices below rely on these sizes.
        ASSERT_EQ(pattern.GetPointCount(), c.count);
        EXPECT_NEAR(pattern.Get2ThetaMin(), c.minDeg * kDeg, 1e-6f);
        EXPECT_NEAR(pattern.Get2ThetaStep(), c.stepDeg * kDeg, 1e-7f);
        ASSERT_EQ(pattern.GetObservedPattern().size(), static_cast<long>(c.count));
        ASSERT_EQ(pattern.GetSigma().size(), static_cast<long>(c.count));
        ASSERT_EQ(pattern.GetWeight().size(), static_cast<long>(c.count));
        // The samples with five points hold the first five values of the same list, so one array
        // serves both lengths.
        for (unsigned int i = 0; i < c.count; ++i) EXPECT_EQ(pattern.GetObservedPattern()(i), kSampleObs[i]);
        // Point 1 has intensity 120, whose square root is 10.95, so a sigma of 11 can only have
        // been read from the file. Without a sigma column, point 0 gives sqrt(100) = 10. The
        // weight is 1 / sigma^2 in both cases: 1/121 and 1/100.
        if (c.sigmaRead) {
            EXPECT_FLOAT_EQ(pattern.GetSigma()(1), 11.0f);
            EXPECT_FLOAT_EQ(pattern.GetWeight()(1), 1.0f / 121.0f);
        } else {
            EXPECT_FLOAT_EQ(pattern.GetSigma()(0), 10.0f);
            EXPECT_FLOAT_EQ(pattern.GetWeight()(0), 0.01f);
        }
        ASSERT_EQ(messages.Messages().size(), 1u);
        char expected[160];
        // The last 2theta is min + (count - 1) * step, for example 10 + 10 * 0.5 = 15, since count
        // points enclose one step less.
        std::snprintf(expected, sizeof expected,
                      "Imported powder pattern: %d points, 2theta=%7.3f -> %7.3f, step=%6.3f", c.count, c.minDeg,
                      c.minDeg + (c.count - 1) * c.stepDeg, c.stepDeg);
        EXPECT_EQ(messages.Messages()[0], expected);
    }
}

TEST(PowderImportTest, PointCountsFromTheHeaders)
{
    struct Case {
        const char* name;
        std::string content;
        Importer import;
        unsigned int count;
    };
    // The count is (max - min) / step + 1: 90 / 0.02 + 1 = 4501, where cutting off a quotient just
    // below 4500 would lose a point. The cpi header lists min, max, step, while the others have
    // the step in the middle. In its text, "SCAN DATA" with a space must not be taken for the
    // marker "SCANDATA".
    const Case cases[] = {
        {"fullprof 10 to 100 by 0.02", "10.0 0.02 100.0 a title\n" + Numbers(4501, 1, 1),
         [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternFullprof(f); }, 4501},
        {"psi 10 to 20 by 0.1", "a\nb\n10.0 0.1 20.0 rest\n" + Numbers(101, 1, 1) + Numbers(101, 5, 0),
         [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternPSI_DMC(f); }, 101},
        {"xdd 10 to 100 by 0.02", "head\n10.0 0.02 100.0\n7 8 9\n" + Numbers(4501, 1, 1),
         [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternXdd(f); }, 4501},
        {"cpi with keywords", "head\n10 12 0.5\nCu 1.54 SCAN DATA x\nSCANDATA\n" + Numbers(5, 1, 1),
         [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternSietronicsCPI(f); }, 5},
        {"two columns, uneven", "10 1\n10.5 2\n11.5 3",
         [](PowderPattern& p, const std::string& f) { p.ImportPowderPattern2ThetaObs(f, 0); }, 3},
        {"long header lines", std::string(400, '#') + "\n" + std::string(300, '=') + "\n10 1 1\n11 2 1\n",
         [](PowderPattern& p, const std::string& f) { p.ImportPowderPattern2ThetaObsSigma(f, 2); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteTextFile("pattern.dat", c.content);
        PowderPattern pattern;
        UserMessageCapture quiet;
        c.import(pattern, "pattern.dat");
        EXPECT_EQ(pattern.GetPointCount(), c.count);
        EXPECT_EQ(pattern.GetObservedPattern().size(), static_cast<long>(c.count));
        // The intensities count up from 1, so the last one equals the point count only if no value
        // was skipped and no header number was read as data.
        EXPECT_EQ(pattern.GetObservedPattern()(c.count - 1), static_cast<float>(c.count));
    }

    // The step of a column file comes from its first and last 2theta.
    WriteTextFile("cols.dat", "10 1\n10.5 -4\n11.5 9\n");
    PowderPattern pattern;
    UserMessageCapture quiet;
    pattern.ImportPowderPattern2ThetaObs("cols.dat", 0);
    EXPECT_NEAR(pattern.Get2ThetaMin(), 10 * kDeg, 1e-6f);
    // (11.5 - 10) / (3 - 1) = 0.75, although the rows themselves are 0.5 and 1 apart.
    EXPECT_NEAR(pattern.Get2ThetaStep(), 0.75f * kDeg, 1e-7f);
    EXPECT_FLOAT_EQ(pattern.GetSigma()(1), 2.0f); // sqrt(|-4|)

    // PSI: all intensities first, then all sigmas.
    WriteTextFile("psi.dat", "a\nb\n10 0.5 11 x\n1 2 3\n4 5 6\n");
    // Reuses the pattern filled by the column import, so this also covers replacing an existing
    // grid and its data.
    pattern.ImportPowderPatternPSI_DMC("psi.dat");
    ASSERT_EQ(pattern.GetPointCount(), 3u);
    // The header gives (11 - 10) / 0.5 + 1 = 3 points. The third number is the last intensity and
    // the fourth the first sigma, which pins the border between the two blocks.
    EXPECT_EQ(pattern.GetObservedPattern()(2), 3.0f);
    EXPECT_EQ(pattern.GetSigma()(0), 4.0f);
}

TEST(PowderImportTest, MissingFilesAreReportedWithTheOperationsText)
{
    struct Case {
        Importer import;
        const char* message;
    };
    // The texts are compared whole, so spacing counts: the two column importers write "():Error"
    // without the blanks that the other five have around the colon.
    const Case cases[] = {
        {[](PowderPattern& p, const std::string& f) { p.ImportPowderPatternFullprof(f); },
         "PowderPattern::ImportPowderPatternFullprof() : Error opening file for input:"},
        {[](PowderPattern& p, const std::string& f) { p.ImportPowderPatternPSI_DMC(f); },
         "PowderPattern::ImportPowderPatternPSI_DMC() : Error opening file for input:"},
        {[](PowderPattern& p, const std::string& f) { p.ImportPowderPatternILL_D1AD2B(f); },
         "PowderPattern::ImportPowderPatternILL_D1AD2B() : Error opening file for input:"},
        {[](PowderPattern& p, const std::string& f) { p.ImportPowderPatternXdd(f); },
         "PowderPattern::ImportPowderPatternXdd() : Error opening file for input:"},
        {[](PowderPattern& p, const std::string& f) { p.ImportPowderPatternSietronicsCPI(f); },
         "PowderPattern::ImportPowderPatternSietronicsCPI() : Error opening file for input:"},
        {[](PowderPattern& p, const std::string& f) { p.ImportPowderPattern2ThetaObsSigma(f, 0); },
         "PowderPattern::ImportPowderPattern2ThetaObsSigma():Error opening file for input:"},
        {[](PowderPattern& p, const std::string& f) { p.ImportPowderPattern2ThetaObs(f, 0); },
         "PowderPattern::ImportPowderPattern2ThetaObs():Error opening file for input:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        auto pattern = MakeGridPattern(5, 1, 4);
        CoutCapture quiet;
        try {
            c.import(*pattern, "no-such-file.dat");
            // Reached only if the import returns normally; without it, a missing exception would
            // go unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const KestrixException& e) {
            EXPECT_EQ(e.GetMessage(), std::string(c.message) + "no-such-file.dat");
        }
        EXPECT_EQ(pattern->GetPointCount(), 4u);
    }
}

TEST(PowderImportTest, BadFilesAreReportedAndLeaveThePatternUnchanged)
{
    // The expected text is only a fragment of the message, so the wording around it can change
    // without breaking the case.
    struct Case {
        const char* name;
        std::string content;
        Importer import;
        const char* expected; // part of the message
    };
    const Importer fullprof = [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternFullprof(f); };
    const Importer psi = [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternPSI_DMC(f); };
    const Importer ill = [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternILL_D1AD2B(f); };
    const Importer xdd = [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternXdd(f); };
    const Importer cpi = [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternSietronicsCPI(f); };
    const Importer cols3 = [](PowderPattern& p, const std::string& f) { p.ImportPowderPattern2ThetaObsSigma(f, 0); };
    const Importer cols2 = [](PowderPattern& p, const std::string& f) { p.ImportPowderPattern2ThetaObs(f, 0); };
    const Case cases[] = {
        {"fullprof short", "10 1 15 t\n1 2 3\n4 5\n", fullprof, "line 3: the file ends before intensity 6 of 6"},
        {"fullprof word", "10 1 12 t\n1 x 3\n", fullprof, "line 2: \"x\" is not a number (intensity 2 of 3)"},
        {"fullprof step 0", "10 0 12 t\n1 2 3\n", fullprof, "line 1: 2theta min 10, step 0 and max 12"},
        {"fullprof max below min", "10 1 5 t\n1 2 3\n", fullprof, "give no usable grid"},
        {"fullprof empty", "", fullprof, "the file ends before 2theta min"},
        {"psi short sigmas", "a\nb\n10 1 12\n1 2 3\n4 5\n", psi, "line 5: the file ends before sigma 3 of 3"},
        {"ill bad count", "a\nb\nc\n2.5 points\n10 1 1 2\n", ill, "line 4: \"2.5\" is not an integer"},
        {"ill zero count", "a\nb\nc\n0 points\n10 1\n", ill, "the point count 0 is not usable"},
        {"xdd header words", "h\n10 1 12\n1 two 3\n1 2 3\n", xdd, "line 3: \"two\" is not a number"},
        {"cpi lower case only", "h\n10 12 1\nscandata\n1 2 3\n", cpi, "no \"SCANDATA\" before the end of the file"},
        {"columns one row", "10 1\n", cols2, "holds 1 row: a pattern needs at least two"},
        {"columns one row and a footer", "10 1 1\nEND\n11 2 1\n", cols3,
         "holds 1 row (reading stopped at line 2: \"END\" is not a number): a pattern needs at least two"},
        {"columns text only", "2theta intensity\n10 1\n", cols2, "holds 0 rows (reading stopped at line 1"},
        {"columns decreasing", "12 1\n11 2\n10 3\n", cols2, "its 2theta values do not increase"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteTextFile("bad.dat", c.content);
        auto pattern = MakeGridPattern(5, 1, 4);
        // Known data and a copy of the grid clock, so that a half-finished import would show up in
        // the checks after the catch.
        pattern->SetPowderPatternObs(Floats({1, 2, 3, 4}));
        const RefinableObjClock grid = pattern->GetGridClock();
        CoutCapture quiet;
        try {
            c.import(*pattern, "bad.dat");
            ADD_FAILURE() << "no error";
        } catch (const KestrixException& e) {
            // The message has to name the file as well as the reason, since a user may import
            // several.
            EXPECT_NE(e.GetMessage().find("file \"bad.dat\""), std::string::npos) << e.GetMessage();
            EXPECT_NE(e.GetMessage().find(c.expected), std::string::npos) << e.GetMessage();
        }
        EXPECT_EQ(pattern->GetPointCount(), 4u);
        EXPECT_NEAR(pattern->Get2ThetaMin(), 5 * kDeg, 1e-7f);
        EXPECT_EQ(pattern->GetObservedPattern().size(), 4);
        EXPECT_EQ(pattern->GetObservedPattern()(3), 4.0f);
        EXPECT_EQ(pattern->GetWeight().size(), 4);
        // Even a clock that ticked without any change of values would fail here, as it would tell
        // components that there is a new grid. An importer therefore has to accept the whole input
        // before it touches the pattern.
        EXPECT_FALSE(grid < pattern->GetGridClock());
    }

    auto pattern = MakeGridPattern(5, 1, 4);
    WriteTextFile("ok.dat", "10 1\n11 2\n");
    CoutCapture quiet;
    // The file is well formed, so the exception can only come from the negative number of header
    // lines to skip.
    EXPECT_THROW(pattern->ImportPowderPattern2ThetaObs("ok.dat", -1), KestrixException);
    EXPECT_EQ(pattern->GetPointCount(), 4u);
}

TEST(PowderImportTest, ColumnFilesAreReadUpToTheFirstThingThatIsNotANumber)
{
    struct Case {
        const char* name;
        std::string content;
        bool withSigma;
        unsigned int rows;
        const char* stop; // part of the second message, "" for none
    };
    const Case cases[] = {
        {"whole file", "10 1\n11 2\n12 3\n", false, 3, ""},
        {"no final line end", "10 1 1\n11 2 1\n12 3 1", true, 3, ""},
        {"incomplete last row", "10 1 1\n11 2 1\n12 3\n", true, 2, "line 3: the file ends within row 3"},
        {"footer", "10 1\n11 2\n12 3\nEND\n", false, 3, "line 4: \"END\" is not a number"},
        {"footer after a cut row", "10 1 1\n11 2 1\n12 3\nEND\n", true, 2,
         "line 4: \"END\" is not a number (row 3 is incomplete)"},
        {"text then numbers", "10 1\n11 2\n-- end of scan --\n13 4\n", false, 2, "line 3: \"--\" is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteTextFile("cols.dat", c.content);
        PowderPattern pattern;
        UserMessageCapture messages;
        if (c.withSigma)
            pattern.ImportPowderPattern2ThetaObsSigma("cols.dat", 0);
        else
            pattern.ImportPowderPattern2ThetaObs("cols.dat", 0);
        ASSERT_EQ(pattern.GetPointCount(), c.rows);
        // Intensities count up from 1, so the last kept value equals the number of rows.
        EXPECT_EQ(pattern.GetObservedPattern()(c.rows - 1), static_cast<float>(c.rows));
        EXPECT_NEAR(pattern.Get2ThetaStep(), 1 * kDeg, 1e-7f);
        if (c.withSigma) {
            EXPECT_EQ(pattern.GetSigma()(c.rows - 1), 1.0f);
        }
        // Guards the access to the first message below.
        ASSERT_FALSE(messages.Messages().empty());
        char first[100];
        // The end of the range comes from the rows that were kept: two rows give 10 to 11, even if
        // the file began a third.
        std::snprintf(first, sizeof first, "Imported powder pattern: %d points, 2theta=%7.3f -> %7.3f, step=%6.3f",
                      static_cast<int>(c.rows), 10.0, 10.0 + c.rows - 1, 1.0);
        EXPECT_EQ(messages.Messages()[0], first);
        // An empty stop text means that the whole file was read, and then there must be no second
        // message.
        if (*c.stop == 0) {
            EXPECT_EQ(messages.Messages().size(), 1u);
        } else {
            ASSERT_EQ(messages.Messages().size(), 2u);
            const std::string& why = messages.Messages()[1];
            // File name and stop position are searched as one string, so they must stand together
            // in the message.
            EXPECT_NE(why.find("\"cols.dat\" stopped at " + std::string(c.stop)), std::string::npos) << why;
            EXPECT_NE(why.find(std::to_string(c.rows) + " complete rows"), std::string::npos) << why;
        }
    }
}

TEST(PowderImportTest, AnImportedGridIsANewGridForTheComponents)
{
    auto pattern = MakeGridPattern(5, 1, 4);
    // The component has four values, matching the old grid. No calculated pattern is requested
    // after the import to 11 points, so the mismatch does not matter here.
    auto* flat = new FixedComponent("flat", true, {1, 1, 1, 1});
    pattern->AddComponent(*flat);
    pattern->SetPowderPatternObs(Floats({1, 1, 1, 1}));
    const RefinableObjClock grid = pattern->GetGridClock();
    UserMessageCapture quiet;
    pattern->ImportPowderPatternXdd(kDataDir + "xdd.dat");
    // The tick of this clock is how components learn that anything they computed for the old
    // points is out of date.
    EXPECT_TRUE(grid < pattern->GetGridClock());
    EXPECT_EQ(pattern->GetPointCount(), 11u);
    // Components, scales and radiation are not touched.
    EXPECT_EQ(pattern->GetComponentCount(), 1);
    EXPECT_EQ(pattern->GetScaleFactor(0), 1.0f);
}

} // namespace
} // namespace KestrixTest
