/*
 * Tests the powder background: points of angle and intensity, imported from text or set directly,
 * interpolated onto the grid of the pattern that holds the component. Import makes one refinable
 * parameter per point, and changing a parameter, the interpolation or the grid must lead to a new
 * calculated pattern. Angles are in degrees in the files and in these tests but in radians inside
 * the background. Most grid tests use seven points, where index i lies at 5 + 5i degrees.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "diffraction/DiffractionTypes.h"
#include "diffraction/PowderPatternBackground.h"
#include "framework/KestrixException.h"
#include "tests/diffraction/DiffractionTestSupport.h"
#include "tests/diffraction/PowderPatternTestSupport.h"

namespace KestrixTest {
namespace {

// Gives the tests access to what the background otherwise sets from files. SetInterpolation writes
// the member directly and touches no point, so a recalculation after it shows that the background
// notices the change of mode itself.
class TestBackground : public PowderPatternBackground {
public:
    void SetInterpolation(int interpolation) { mInterpolation = interpolation; }
    void SetPointsForTest(const std::vector<float>& ttheta, const std::vector<float>& intensity)
    {
        QuorVector<float> x = Floats(ttheta);
        x *= kDeg;
        SetPoints(x, Floats(intensity));
    }
};

// A background on a grid from 5 degrees in steps of 5 degrees (seven points),
// owned by its pattern.
struct BackgroundOnGrid {
    // The raw pointer is valid only as long as pattern lives, since the pattern deletes its
    // component.
    explicit BackgroundOnGrid(unsigned int count = 7) : pattern(MakeGridPattern(5, 5, count))
    {
        background = new TestBackground;
        background->SetName("bkg");
        pattern->AddComponent(*background);
    }
    std::unique_ptr<PowderPattern> pattern;
    TestBackground* background;
};

TEST(BackgroundTest, ImportMakesOneFixedParameterPerPoint)
{
    WriteTextFile("bkg.txt", "10 100\n20 200\n30 100\n");
    BackgroundOnGrid setup;
    // In place before the import, so that the confirmation can be read at the end of the test.
    UserMessageCapture messages;
    setup.background->ImportUserBackground("bkg.txt");

    const PowderPatternBackground& b = *setup.background;
    ASSERT_EQ(b.GetPointCount(), 3);
    EXPECT_EQ(b.GetInterpolation(), 0);
    EXPECT_FLOAT_EQ(b.GetPoint2Theta()(0), 10 * 0.017453292f);
    EXPECT_FLOAT_EQ(b.GetPoint2Theta()(2), 30 * 0.017453292f);
    EXPECT_EQ(b.GetPointIntensity()(1), 200.0f);
    ASSERT_EQ(setup.background->GetParCount(), 3);
    for (int i = 0; i < 3; ++i) {
        const RefinablePar& par = setup.background->GetPar(i);
        EXPECT_EQ(par.GetName(), "Background_Point_" + std::to_string(i));
        EXPECT_TRUE(par.IsFixed());
        EXPECT_TRUE(par.IsUsed());
        EXPECT_FALSE(par.IsLimited());
        EXPECT_EQ(par.GetMin(), 0.0f);
        EXPECT_EQ(par.GetMax(), 1000.0f);
        EXPECT_TRUE(par.GetType()->BelongsTo(gScattDataBackgroundRefParType));
        // The parameter and the stored intensity must agree, because fitting changes the points
        // through their parameters.
        EXPECT_EQ(par.GetValue(), b.GetPointIntensity()(i));
    }
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_EQ(messages.Messages()[0], "Imported 3 background points");
}

TEST(BackgroundTest, LinearInterpolationExtendsTheEndSegments)
{
    WriteTextFile("bkg.txt", "10 100 20 200 30 100");
    BackgroundOnGrid setup;
    setup.background->ImportUserBackground("bkg.txt");
    const QuorVector<float>& calc = setup.background->GetCalculatedPattern();
    // The slope is 10 per degree up to 20 degrees and -10 after it. The first segment extended
    // down to 5 degrees gives 100 - 5 * 10 = 50, and the last one extended to 35 degrees gives 50
    // as well.
    const float expected[] = {50, 100, 150, 200, 150, 100, 50}; // 5 to 35 degrees
    ASSERT_EQ(calc.size(), 7);
    for (int i = 0; i < 7; ++i) EXPECT_NEAR(calc(i), expected[i], 1e-3f) << "point " << i;
}

TEST(BackgroundTest, PointsOutOfOrderOrCloserThanAStepInterpolateThroughTheirNeighbours)
{
    struct Case {
        const char* name;
        std::vector<float> ttheta, intensity;
        std::vector<float> expected; // at 5, 10, ..., 35 degrees
    };
    // The reversed points give the same curve as sorted ones. The four close points all lie on ten
    // times the angle, so the grid values run from 50 to 350 although no grid point falls at 11 or
    // 12 degrees. A single point gives a constant, and no point gives zero.
    const Case cases[] = {
        {"reversed", {30, 20, 10}, {100, 200, 100}, {50, 100, 150, 200, 150, 100, 50}},
        {"two within one step", {10, 11, 12, 30}, {100, 110, 120, 300}, {50, 100, 150, 200, 250, 300, 350}},
        {"one point", {20}, {42}, {42, 42, 42, 42, 42, 42, 42}},
        {"no point", {}, {}, {0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BackgroundOnGrid setup;
        setup.background->SetPointsForTest(c.ttheta, c.intensity);
        const QuorVector<float>& calc = setup.background->GetCalculatedPattern();
        ASSERT_EQ(calc.size(), 7);
        for (int i = 0; i < 7; ++i) EXPECT_NEAR(calc(i), c.expected[i], 2e-3f) << "point " << i;
    }
}

TEST(BackgroundTest, SplinePassesThroughThePointsAndStaysFinite)
{
    BackgroundOnGrid setup(7);
    setup.background->SetPointsForTest({10, 20, 30}, {100, 200, 100});
    setup.background->SetInterpolation(1);
    const QuorVector<float>& calc = setup.background->GetCalculatedPattern();
    ASSERT_EQ(calc.size(), 7);
    // Indices 1, 3 and 5 are the grid points at 10, 20 and 30 degrees, where the background points
    // lie. Index 2 at 15 degrees is only bounded, with room for a slight overshoot above 200.
    EXPECT_NEAR(calc(1), 100, 1e-2f);
    EXPECT_NEAR(calc(3), 200, 1e-2f);
    EXPECT_NEAR(calc(5), 100, 1e-2f);
    EXPECT_GT(calc(2), 100);
    EXPECT_LT(calc(2), 210);
    for (int i = 0; i < 7; ++i) EXPECT_TRUE(std::isfinite(calc(i)));

    // Back to linear: recomputed although no point changed.
    setup.background->SetInterpolation(0);
    EXPECT_NEAR(setup.background->GetCalculatedPattern()(2), 150, 1e-3f);
}

TEST(BackgroundTest, RecomputedOnlyAfterAPointOrTheGridChanged)
{
    WriteTextFile("bkg.txt", "10 100 20 200 30 100");
    BackgroundOnGrid setup;
    setup.background->ImportUserBackground("bkg.txt");
    setup.background->CalcPowderPattern();
    // A copy, not a reference, so that it keeps the time of the first calculation for the
    // comparisons below.
    const RefinableObjClock first = setup.background->GetClockCalc();
    setup.background->CalcPowderPattern();
    // The second call found nothing changed, so the clock of the calculation must not have
    // advanced.
    EXPECT_FALSE(first < setup.background->GetClockCalc());

    // Parameter 1 is the point at 20 degrees, which is index 3 of the grid. Asking for the pattern
    // is enough to bring it up to date.
    setup.background->GetPar(1).SetValue(300);
    EXPECT_NEAR(setup.background->GetCalculatedPattern()(3), 300, 1e-3f);
    const RefinableObjClock second = setup.background->GetClockCalc();
    EXPECT_TRUE(first < second);

    // The new grid is 10, 20 and 30 degrees, so the changed point now shows at index 1. Only the
    // grid is different here; the points stay.
    setup.pattern->Set2ThetaGrid(10 * kDeg, 10 * kDeg, 3);
    const QuorVector<float>& calc = setup.background->GetCalculatedPattern();
    ASSERT_EQ(calc.size(), 3);
    EXPECT_NEAR(calc(1), 300, 1e-3f);
    EXPECT_TRUE(second < setup.background->GetClockCalc());
}

TEST(BackgroundTest, LargeFilesAndRepeatedImports)
{
    std::string text;
    for (int i = 0; i < 250; ++i) text += std::to_string(10 + 0.1 * i) + " " + std::to_string(i) + "\n";
    WriteTextFile("many.txt", text);
    WriteTextFile("three.txt", "10 1 20 2 30 3");
    // Importing needs no pattern; only calculating does.
    PowderPatternBackground b;
    b.ImportUserBackground("many.txt");
    EXPECT_EQ(b.GetPointCount(), 250);
    EXPECT_EQ(b.GetParCount(), 250);
    EXPECT_EQ(b.GetPointIntensity()(249), 249.0f);

    // A new import replaces the points and their parameters instead of adding to them: 250 become
    // 3, and the names count from 0 again.
    b.ImportUserBackground("three.txt");
    EXPECT_EQ(b.GetPointCount(), 3);
    ASSERT_EQ(b.GetParCount(), 3);
    EXPECT_EQ(b.GetPar(2).GetName(), "Background_Point_2");
    EXPECT_EQ(b.GetPar(2).GetValue(), 3.0f);

    // A file without content is an empty background.
    WriteTextFile("empty.txt", " \n\n");
    UserMessageCapture messages;
    b.ImportUserBackground("empty.txt");
    EXPECT_EQ(b.GetPointCount(), 0);
    EXPECT_EQ(b.GetParCount(), 0);
    EXPECT_EQ(messages.Messages().back(), "Imported 0 background points");
}

TEST(BackgroundTest, PointsAreReadUpToTheFirstThingThatIsNotANumber)
{
    struct Case {
        const char* name;
        const char* content;
        int points;
        const char* stop; // part of the second message, "" for none
    };
    const Case cases[] = {
        {"full.txt", "10 100\n20 200\n30 100", 3, ""},
        {"odd.txt", "10 100\n20 200\n30 100\n40\n", 3, "line 4: the file ends within row 4"},
        {"footer.txt", "10 100\n20 200\nEND\n", 2, "line 3: \"END\" is not a number"},
        {"word.txt", "10 100\n20 abc\n", 1, "line 2: \"abc\" is not a number (row 2 is incomplete)"},
        {"text.txt", "background points\n10 100\n", 0, "line 1: \"background\" is not a number"},
        {"comma.txt", "10,5 100\n", 0, "line 1: \"10,5\" is not a number"},
        {"nan.txt", "10 100 20 nan\n", 1, "line 1: \"nan\" is not a number (row 2 is incomplete)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteTextFile(c.name, c.content);
        PowderPatternBackground b;
        UserMessageCapture messages;
        b.ImportUserBackground(c.name);
        EXPECT_EQ(b.GetPointCount(), c.points);
        EXPECT_EQ(b.GetParCount(), c.points);
        if (c.points > 0) {
            EXPECT_EQ(b.GetPointIntensity()(0), 100.0f);
        }
        ASSERT_FALSE(messages.Messages().empty());
        EXPECT_EQ(messages.Messages()[0], "Imported " + std::to_string(c.points) + " background points");
        // A file read to its end gives only the import message; a second one tells where and why
        // reading stopped.
        if (*c.stop == 0) {
            EXPECT_EQ(messages.Messages().size(), 1u);
        } else {
            ASSERT_EQ(messages.Messages().size(), 2u);
            const std::string& why = messages.Messages()[1];
            EXPECT_NE(why.find(std::string("\"") + c.name + "\" stopped at " + c.stop), std::string::npos) << why;
            EXPECT_NE(why.find(std::to_string(c.points) + " complete pairs"), std::string::npos) << why;
        }
    }

    // A file that cannot be opened is an error thrown to the caller, unlike unreadable content,
    // which keeps the points before it.
    PowderPatternBackground b;
    CoutCapture quiet;
    try {
        b.ImportUserBackground("missing.txt");
        ADD_FAILURE() << "no error";
    } catch (const KestrixException& e) {
        EXPECT_EQ(e.GetMessage(),
                  "PowderPatternBackground::ImportUserBackground() : Error opening file for input:missing.txt");
    }
}

TEST(BackgroundTest, ComponentInterface)
{
    BackgroundOnGrid setup;
    const PowderPatternBackground& b = *setup.background;
    EXPECT_EQ(b.GetClassName(), "PowderPatternBackground");
    EXPECT_FALSE(b.IsScalable());
    // The pointers start at an address that is not null, so finding null afterwards proves that
    // the call set them. They are never dereferenced.
    const QuorVector<long>* first = reinterpret_cast<const QuorVector<long>*>(&b);
    const QuorVector<long>* last = first;
    b.GetIntegrationLimits(first, last);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(last, nullptr);

    // Without a pattern there is no grid to calculate on, so this must throw.
    PowderPatternBackground orphan;
    CoutCapture quiet;
    EXPECT_THROW(orphan.GetCalculatedPattern(), KestrixException);
}

TEST(BackgroundTest, AllPointsShareOneGeneGroup)
{
    WriteTextFile("bkg.txt", "10 100 20 200 30 100");
    PowderPatternBackground b;
    b.ImportUserBackground("bkg.txt");
    RefinableObj list(true);
    RefinableObj other(true);
    float x = 0;
    other.AddPar(RefinablePar("x", &x, 0, 1, gScattDataRefParType, 0, false, false, true, false, 1, 1));
    // The foreign parameter stands between two background points, so the points must be recognised
    // one by one and not as a block.
    list.AddPar(&b.GetPar(0L));
    list.AddPar(&other.GetPar(0L));
    list.AddPar(&b.GetPar(2));
    // The parameters belong to b and other; without this the list would delete them as well.
    list.SetOwnsPars(false);
    QuorVector<unsigned int> groups(3);
    groups = 0u;
    // The first free group number. Both background points take 4, the foreign parameter keeps 0,
    // and next moves on by one for the whole background, not by one per point.
    unsigned int next = 4;
    b.FillGeneGroups(list, groups, next);
    EXPECT_EQ(groups(0), 4u);
    EXPECT_EQ(groups(1), 0u);
    EXPECT_EQ(groups(2), 4u);
    EXPECT_EQ(next, 5u);
}

} // namespace
} // namespace KestrixTest
