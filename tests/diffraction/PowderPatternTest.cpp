/*
 * Checks PowderPattern on small grids where the expected numbers can be worked out by hand. A test
 * usually builds a pattern with MakeGridPattern, adds FixedComponent objects whose values it sets
 * itself, and reads back the sum, the background, the weights or the point ranges. Components
 * created with new are handed over for good, as the pattern destroys what it holds; the two kept
 * on the stack are never accepted by a pattern. Recalculation is judged by clocks: a clock copied
 * before an action is compared with the pattern's clock after it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "diffraction/DiffractionTypes.h"
#include "diffraction/PowderWindowHooks.h"
#include "framework/KestrixException.h"
#include "tests/diffraction/DiffractionTestSupport.h"
#include "tests/diffraction/PowderPatternTestSupport.h"

namespace KestrixTest {
namespace {

// Opens the included ranges and the run flag to the tests, and changes nothing else in
// PowderPattern.
class TestPattern : public PowderPattern {
public:
    std::vector<std::pair<long, long>> IncludedRanges() const
    {
        // Refreshed first, so that the ranges handed back belong to the present grid and limit and
        // not to the last summation.
        UpdateActivePointCount();
        return GetIncludedRanges();
    }
    // Sets the flag alone, without the preparation that StartOptimization brings, so a test can
    // switch the run state around a single summation.
    void SetOptimising(bool on) { mBeingOptimised = on; }
};

// Gives null for an unknown name, which lets a test assert that a parameter does not exist. The
// pointer leads to the object's own parameter, so SetValue through it acts on the pattern itself.
RefinablePar* FindParNamed(RefinableObj& obj, const std::string& name)
{
    for (long i = 0; i < obj.GetParCount(); ++i)
        if (obj.GetPar(i).GetName() == name) return &obj.GetPar(i);
    return nullptr;
}

TEST(PowderPatternTest, ConstructionRegistersAndDestructionCleansUp)
{
    // The registry is global and may already hold components, so the counts below are compared
    // with this one and not with fixed numbers.
    const long components = gPowderPatternComponentRegistry.GetCount();
    auto pattern = std::make_unique<PowderPattern>();
    PowderPattern* p = pattern.get();
    EXPECT_EQ(p->GetClassName(), "PowderPattern");
    EXPECT_EQ(gPowderPatternRegistry.GetName(), "List of all PowderPattern objects");
    EXPECT_EQ(gPowderPatternComponentRegistry.GetName(), "List of all PowderPattern Components");
    EXPECT_GE(gPowderPatternRegistry.Find(p), 0);
    EXPECT_GE(gTopRefinableObjRegistry->Find(p), 0);
    EXPECT_GE(gRefinableObjRegistry->Find(p), 0);
    EXPECT_EQ(p->GetSubObjects().GetName(), "SubObjRegistry for a PowderPattern object");
    EXPECT_EQ(p->GetComponentRegistry().GetName(), "Powder Pattern Components");
    EXPECT_GE(p->GetSubObjects().Find(&p->GetRadiation()), 0);
    EXPECT_EQ(p->GetMaxSinThetaOvLambda(), 10.0f);
    EXPECT_EQ(p->GetPointCount(), 0u);
    EXPECT_EQ(p->GetActivePointCount(), 0u);
    // The scale table has 20 entries, which is also the largest number of components a pattern
    // takes.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(p->GetScaleFactor(i), 1.0f);

    ASSERT_EQ(p->GetParCount(), 3);
    const char* names[] = {"2Theta0", "2ThetaDispl", "2ThetaTransp"};
    for (int i = 0; i < 3; ++i) {
        const RefinablePar& par = p->GetPar(i);
        EXPECT_EQ(par.GetName(), names[i]);
        EXPECT_TRUE(par.IsFixed());
        EXPECT_TRUE(par.IsLimited());
        EXPECT_TRUE(par.IsUsed());
        EXPECT_FALSE(par.IsPeriodic());
        EXPECT_FLOAT_EQ(par.GetMin(), -0.05f);
        EXPECT_FLOAT_EQ(par.GetMax(), 0.05f);
        // Limits are kept in radians and displayed in degrees: 0.05 x 180 / pi = 2.864789.
        EXPECT_NEAR(par.GetDisplayMax(), 2.864789f, 1e-5f);
        EXPECT_TRUE(par.GetType()->BelongsTo(gScattDataCorrPosRefParType));
    }
    // A 2theta correction ticks its own clock.
    const RefinableObjClock before = p->Get2ThetaCorrClock();
    p->GetPar(0L).SetValue(0.01f);
    EXPECT_TRUE(before < p->Get2ThetaCorrClock());

    // Never deleted here: the count falling back after the reset shows that the pattern destroys
    // its components along with itself.
    auto* background = new FixedComponent("bkg", false);
    p->AddComponent(*background);
    EXPECT_EQ(gPowderPatternComponentRegistry.GetCount(), components + 1);
    pattern.reset();
    EXPECT_EQ(gPowderPatternComponentRegistry.GetCount(), components);
    // The pattern is gone by now, so p serves only as an address to look up and must not be
    // dereferenced. A negative index means not found.
    EXPECT_LT(gPowderPatternRegistry.Find(p), 0);
    EXPECT_LT(gTopRefinableObjRegistry->Find(p), 0);
    EXPECT_LT(gRefinableObjRegistry->Find(p), 0);
}

TEST(PowderPatternTest, ComponentsJoinTheirRegistryEvenWhenNeverAdded)
{
    const long count = gPowderPatternComponentRegistry.GetCount();
    {
        // Registration belongs to the component's own lifetime and needs no pattern: it starts
        // with the constructor and ends with this scope.
        FixedComponent loose("loose", true);
        EXPECT_EQ(gPowderPatternComponentRegistry.GetCount(), count + 1);
        EXPECT_EQ(&gPowderPatternComponentRegistry.GetByName("loose"), &loose);
        EXPECT_EQ(loose.GetClassName(), "PowderPatternComponent");
    }
    EXPECT_EQ(gPowderPatternComponentRegistry.GetCount(), count);
}

// A scale parameter is made when a component is added, and only if the component is scalable at
// that moment.
TEST(PowderPatternTest, AddingComponentsMakesScaleParametersForScalableOnes)
{
    auto pattern = MakeGridPattern<TestPattern>(10, 1, 3);
    auto* background = new FixedComponent("bkg", false, {1, 1, 1});
    auto* phase = new FixedComponent("phase", true, {1, 2, 3});
    pattern->AddComponent(*background);
    const RefinableObjClock afterFirst = pattern->GetClockCalc();
    pattern->AddComponent(*phase);

    EXPECT_EQ(pattern->GetComponentCount(), 2);
    EXPECT_EQ(&pattern->GetComponent(1), phase);
    EXPECT_EQ(phase->GetPowderPattern(), pattern.get());
    EXPECT_GE(pattern->GetSubObjects().Find(phase), 0);
    EXPECT_EQ(FindParNamed(*pattern, "Scale_bkg"), nullptr);
    RefinablePar* scale = FindParNamed(*pattern, "Scale_phase");
    ASSERT_NE(scale, nullptr);
    // Three 2theta corrections plus one scale; the background adds none.
    EXPECT_EQ(pattern->GetParCount(), 4);
    EXPECT_TRUE(scale->IsFixed());
    // Bounds are stored although the parameter is not limited, so the two have to be checked
    // apart.
    EXPECT_FALSE(scale->IsLimited());
    EXPECT_FLOAT_EQ(scale->GetMin(), 1e-10f);
    EXPECT_FLOAT_EQ(scale->GetMax(), 1e10f);
    EXPECT_TRUE(scale->GetType()->BelongsTo(gScaleFactorRefParType));
    // The parameter is the scale-table entry of the component.
    scale->SetValue(2.5f);
    // Entry 1, because the table is indexed by the component's position: the background occupies
    // entry 0 even though it has no parameter.
    EXPECT_EQ(pattern->GetScaleFactor(1), 2.5f);
    EXPECT_THROW(pattern->GetComponent(2), std::out_of_range);
    (void)afterFirst;
}

// Three refusals: a component the pattern already holds, one held by another pattern, and one more
// than the scale table has room for. A refusal must leave both sides as they were.
TEST(PowderPatternTest, ComponentsThatCannotBeAddedAreRefused)
{
    auto pattern = MakeGridPattern<TestPattern>(10, 1, 3);
    auto other = MakeGridPattern<TestPattern>(10, 1, 3);
    auto* phase = new FixedComponent("phase", true, {1, 2, 3});
    pattern->AddComponent(*phase);
    CoutCapture quiet;
    EXPECT_THROW(pattern->AddComponent(*phase), KestrixException);
    EXPECT_THROW(other->AddComponent(*phase), KestrixException);
    EXPECT_EQ(pattern->GetComponentCount(), 1);
    EXPECT_EQ(other->GetComponentCount(), 0);

    // Nineteen more bring the pattern to its limit of 20.
    for (int i = 1; i < 20; ++i) pattern->AddComponent(*new FixedComponent("c" + std::to_string(i), true, {0, 0, 0}));
    // Lives on the stack on purpose: after a refusal the caller still owns the component, and a
    // pattern that kept it would destroy it a second time.
    FixedComponent extra("extra", true, {0, 0, 0});
    const long pars = pattern->GetParCount();
    EXPECT_THROW(pattern->AddComponent(extra), KestrixException);
    EXPECT_EQ(pattern->GetComponentCount(), 20);
    EXPECT_EQ(pattern->GetParCount(), pars);
    EXPECT_EQ(extra.GetPowderPattern(), nullptr);
}

TEST(PowderPatternTest, GridPositionsAndCorrections)
{
    auto pattern = MakeGridPattern<TestPattern>(10, 1, 3);
    // The maximum lies one step past the last point: 10 + 3 x 1 = 13 degrees, while the last point
    // is at 12.
    EXPECT_NEAR(pattern->Get2ThetaMax(), 13 * kDeg, 1e-6f);

    auto grid = MakeGridPattern<TestPattern>(10, 0.5f, 20);
    const float step = 0.5f * kDeg;
    EXPECT_EQ(grid->GetPointIndex(10 * kDeg + 7.5f * step), 7);
    // Half a step below the first point still gives 0 and one and a half steps give a negative
    // index, as truncation toward zero does: -0.5 becomes 0, -1.5 becomes -1.
    EXPECT_EQ(grid->GetPointIndex(10 * kDeg - 0.5f * step), 0);
    EXPECT_LT(grid->GetPointIndex(10 * kDeg - 1.5f * step), 0);
    // 40 degrees is 60 steps from the start. The index is not pulled back to the last point, 19,
    // so callers have to check the upper end themselves.
    EXPECT_GE(grid->GetPointIndex(40 * kDeg), 20);

    // x + zero + displacement / cos(x/2) + transparency x sin(x).
    const float x = 60 * kDeg;
    FindParNamed(*grid, "2Theta0")->SetValue(0.001f);
    FindParNamed(*grid, "2ThetaDispl")->SetValue(0.002f);
    FindParNamed(*grid, "2ThetaTransp")->SetValue(0.003f);
    // At 60 degrees the shift is 0.001 + 0.002 / 0.8660 + 0.003 x 0.8660 = 0.0059075 radians.
    EXPECT_NEAR(grid->Get2ThetaCorr(x), x + 0.001 + 0.002 / std::cos(x / 2) + 0.003 * std::sin(x), 1e-6);

    CoutCapture quiet;
    // A step of zero, a negative step and a start that is not a number are refused before anything
    // is stored, so the 20 points and their step survive.
    EXPECT_THROW(grid->Set2ThetaGrid(0, 0, 10), KestrixException);
    EXPECT_THROW(grid->Set2ThetaGrid(0, -0.01f, 10), KestrixException);
    EXPECT_THROW(grid->Set2ThetaGrid(NAN, 0.01f, 10), KestrixException);
    EXPECT_EQ(grid->GetPointCount(), 20u);
    EXPECT_FLOAT_EQ(grid->Get2ThetaStep(), step);
}

TEST(PowderPatternTest, ActivePointCountFollowsTheSinThetaOverLambdaLimit)
{
    auto pattern = MakeGridPattern<TestPattern>(90, 0.1f, 200); // 90 to 109.9 degrees
    // The limit is given in sin(theta)/lambda, so it takes a wavelength to turn it into an angle
    // on the grid.
    pattern->SetWavelength(1.5406f);
    auto* phase = new FixedComponent("phase", true, std::vector<float>(200, 1.0f));
    pattern->AddComponent(*phase);
    pattern->CalcPowderPattern();
    // The initial limit of 10 would need a sine of 10 x 1.5406 = 15.4, which no angle has, so the
    // whole grid is active.
    EXPECT_EQ(pattern->GetActivePointCount(), 200u);

    // Limit angle 2 asin(0.7703) = 100.76 degrees: the point at or below it is 107.
    pattern->SetMaxSinThetaOvLambda(0.5f);
    EXPECT_EQ(pattern->GetMaxSinThetaOvLambda(), 0.5f);
    const RefinableObjClock countClock = pattern->GetClockActivePointCount();
    pattern->CalcPowderPattern();
    // (100.76 - 90) / 0.1 = 107.6 is cut to 107 and used as a count: points 0 to 106 are active
    // and point 107, at 100.7 degrees, is not.
    EXPECT_EQ(pattern->GetActivePointCount(), 107u);
    EXPECT_TRUE(countClock < pattern->GetClockActivePointCount());
    const QuorVector<float>& calc = pattern->GetCalculatedPattern();
    EXPECT_EQ(calc(106), 1.0f);
    EXPECT_EQ(calc(107), 0.0f); // beyond the active points, outside a run

    // A limit below the grid leaves no active point.
    pattern->SetMaxSinThetaOvLambda(0.1f);
    pattern->CalcPowderPattern();
    // The limit angle is now 2 asin(0.15406) = 17.7 degrees, far below the first point at 90. The
    // count must stop at 0, as it is unsigned and cannot go negative.
    EXPECT_EQ(pattern->GetActivePointCount(), 0u);
}

TEST(PowderPatternTest, SummationOfBackgroundsAndScaledPhases)
{
    auto pattern = MakeGridPattern<TestPattern>(10, 1, 3);
    // Without components: zeros.
    const QuorVector<float>& empty = pattern->GetCalculatedPattern();
    ASSERT_EQ(empty.size(), 3);
    for (long i = 0; i < 3; ++i) EXPECT_EQ(empty(i), 0.0f);

    auto* background = new FixedComponent("bkg", false, {10, 20, 30});
    auto* phase = new FixedComponent("phase", true, {1, 2, 3});
    auto* background2 = new FixedComponent("bkg2", false, {1, 1, 1});
    pattern->AddComponent(*background);
    pattern->AddComponent(*phase);
    pattern->AddComponent(*background2);
    FindParNamed(*pattern, "Scale_phase")->SetValue(2.0f);
    // A background is never multiplied by its scale entry.
    ASSERT_EQ(FindParNamed(*pattern, "Scale_bkg"), nullptr);

    const QuorVector<float>& calc = pattern->GetCalculatedPattern();
    // First background + 2 x phase + second background: 10 + 2 + 1 = 13, then 20 + 4 + 1 = 25 and
    // 30 + 6 + 1 = 37.
    EXPECT_EQ(calc(0), 13.0f);
    EXPECT_EQ(calc(1), 25.0f);
    EXPECT_EQ(calc(2), 37.0f);
    const QuorVector<float>& bkg = pattern->GetBackgroundSum();
    ASSERT_EQ(bkg.size(), 3);
    // The background sum takes just the two non-scalable components: 10 + 1 = 11 and 30 + 1 = 31.
    EXPECT_EQ(bkg(0), 11.0f);
    EXPECT_EQ(bkg(2), 31.0f);

    // Nothing changed: no new summation.
    const RefinableObjClock clock = pattern->GetClockCalc();
    pattern->CalcPowderPattern();
    EXPECT_FALSE(clock < pattern->GetClockCalc());
    // FixedComponent also counts inside its own GetCalculatedPattern, so a summation that read the
    // values through that method would raise this number.
    EXPECT_EQ(phase->calcCount, 2); // every component is asked each time

    // SetValues ticks the component's clock, which is what makes the next request sum again: 30 +
    // 2 x 1 + 1 = 33.
    phase->SetValues({0, 0, 1});
    EXPECT_EQ(pattern->GetCalculatedPattern()(2), 33.0f);
    EXPECT_TRUE(clock < pattern->GetClockCalc());

    // Without non-scalable component the background sum is empty.
    auto phasesOnly = MakeGridPattern<TestPattern>(10, 1, 3);
    phasesOnly->AddComponent(*new FixedComponent("p", true, {1, 1, 1}));
    phasesOnly->CalcPowderPattern();
    // Size 0, not three zeros, so a reader of the background sum must check its size before
    // indexing.
    EXPECT_EQ(phasesOnly->GetBackgroundSum().size(), 0);
}

TEST(PowderPatternTest, AddingAComponentForcesTheNextSummation)
{
    auto pattern = MakeGridPattern<TestPattern>(10, 1, 3);
    auto* phase = new FixedComponent("phase", true, {1, 2, 3});
    pattern->AddComponent(*phase);
    pattern->CalcPowderPattern();
    // A component whose clock is older than the pattern's last sum.
    auto* old = new FixedComponent("old", false, {5, 5, 5});
    // Summed after "old" received its values, which leaves the pattern's clock newer than that of
    // "old". A pattern that looked only at component clocks would then miss the addition.
    auto* zero = new FixedComponent("zero", false, {0, 0, 0});
    pattern->AddComponent(*zero);
    pattern->CalcPowderPattern();
    const RefinableObjClock clock = pattern->GetClockCalc();
    pattern->AddComponent(*old);
    pattern->CalcPowderPattern();
    EXPECT_TRUE(clock < pattern->GetClockCalc());
    // 1 from the phase, 0 from "zero" and 5 from "old".
    EXPECT_EQ(pattern->GetCalculatedPattern()(0), 6.0f);
}

// During a run the summation leaves points past the active range alone; outside a run it sets them
// to zero.
TEST(PowderPatternTest, PointsBeyondTheActiveRangeKeepTheirValuesDuringARun)
{
    auto pattern = MakeGridPattern<TestPattern>(90, 0.1f, 200);
    pattern->SetWavelength(1.5406f);
    auto* background = new FixedComponent("bkg", false, std::vector<float>(200, 3.0f));
    pattern->AddComponent(*background);
    pattern->CalcPowderPattern();
    EXPECT_EQ(pattern->GetCalculatedPattern()(150), 3.0f);

    pattern->SetOptimising(true);
    // The same grid and limit as in the active-point test, so 107 points stay active and point 150
    // is outside.
    pattern->SetMaxSinThetaOvLambda(0.5f);
    background->SetValues(std::vector<float>(200, 4.0f));
    const QuorVector<float>& calc = pattern->GetCalculatedPattern();
    EXPECT_EQ(calc(0), 4.0f);
    // Still the 3 of the full summation made before the limit dropped.
    EXPECT_EQ(calc(150), 3.0f);
    EXPECT_EQ(pattern->GetBackgroundSum()(150), 3.0f);
    pattern->SetOptimising(false);
    // Clearing the flag does not cause a summation. The new values do, and that summation writes
    // the zeros.
    background->SetValues(std::vector<float>(200, 5.0f));
    EXPECT_EQ(pattern->GetCalculatedPattern()(150), 0.0f);
    EXPECT_EQ(pattern->GetBackgroundSum()(150), 0.0f);
}

TEST(PowderPatternTest, ComponentsWithTooFewValuesAreReported)
{
    auto pattern = MakeGridPattern<TestPattern>(10, 1, 3);
    // Two values on a grid of three points are accepted here; the mismatch comes to light only
    // when the pattern is summed.
    pattern->AddComponent(*new FixedComponent("short", true, {1, 2}));
    CoutCapture quiet;
    EXPECT_THROW(pattern->CalcPowderPattern(), KestrixException);
}

TEST(PowderPatternTest, ObservedDataSigmaAndWeights)
{
    auto pattern = MakeGridPattern<TestPattern>(10, 1, 3);
    CoutCapture out;
    UserMessageCapture messages;
    // A plain try block, because EXPECT_THROW cannot compare the message. ADD_FAILURE is reached
    // only if the call returns normally.
    try {
        pattern->SetPowderPatternObs(Floats({1, 2}));
        ADD_FAILURE() << "no error";
    } catch (const KestrixException& e) {
        EXPECT_EQ(e.GetMessage(), "PowderPattern::SetPowderPatternObs(vect): The supplied vector of observed intensities "
                                  "does not have the expected number of points!");
    }
    // The output starts with the supplied and the expected size, followed by an address that
    // differs between runs, so only the prefix is compared. rfind with position 0 matches at the
    // very start or not at all.
    EXPECT_EQ(out.Text().rfind("2 3 0x", 0), 0u) << out.Text();
    EXPECT_EQ(pattern->GetObservedPattern().size(), 0);
    EXPECT_EQ(pattern->GetPointCount(), 3u);
    EXPECT_THROW(pattern->SetPowderPatternObs(Floats({1, NAN, 2})), KestrixException);
    EXPECT_EQ(pattern->GetObservedPattern().size(), 0);

    pattern->SetPowderPatternObs(Floats({0, 100, -400}));
    EXPECT_EQ(pattern->GetObservedPattern()(2), -400.0f);
    const QuorVector<float>& sigma = pattern->GetSigma();
    const QuorVector<float>& weight = pattern->GetWeight();
    // Sigma is the square root of the absolute intensity, so -400 gives 20, and the weight is 1 /
    // sigma squared: 1 / 100 and 1 / 400.
    EXPECT_FLOAT_EQ(sigma(1), 10.0f);
    EXPECT_FLOAT_EQ(sigma(2), 20.0f);
    EXPECT_FLOAT_EQ(weight(1), 0.01f);
    EXPECT_FLOAT_EQ(weight(2), 0.0025f);
    // An intensity of 0 would give an infinite weight. The largest sigma is 20, so 0.02 is used
    // instead and the weight is 2500.
    EXPECT_FLOAT_EQ(weight(0), 1.0f / (0.02f * 0.02f)); // a thousandth of the largest sigma
    ASSERT_FALSE(messages.Messages().empty());
    // The message ends at the last point, 12 degrees, unlike Get2ThetaMax, which gives 13 for this
    // grid.
    EXPECT_EQ(messages.Messages().back(), "Changed powder pattern: 3 points, 2theta= 10.000 ->  12.000, step= 1.000");

    // Nothing observed: no point counts more than another.
    pattern->SetPowderPatternObs(Floats({0, 0, 0}));
    // With a largest sigma of 0 the thousandth is 0 as well and cannot serve as a floor, so the
    // weights become 1.
    for (long i = 0; i < 3; ++i) EXPECT_EQ(pattern->GetWeight()(i), 1.0f);
}

TEST(PowderPatternTest, ExcludedRegionsAreSortedAndCoverWholeGridSteps)
{
    struct Case {
        const char* name;
        std::vector<std::pair<float, float>> regions; // degrees
        std::vector<std::pair<long, long>> included;   // half-open point ranges
    };
    // Grid of ten points from 10 degrees in steps of 1 degree.
    const Case cases[] = {
        {"none", {}, {{0, 10}}},
        {"10.5 to 12.5", {{10.5f, 12.5f}}, {{3, 10}}},
        {"nested", {{10.5f, 14.5f}, {11.2f, 12.2f}}, {{5, 10}}},
        {"from before the grid", {{0, 11}}, {{1, 10}}},
        {"two regions", {{15.5f, 16.5f}, {11, 12}}, {{0, 1}, {2, 5}, {7, 10}}},
        {"overlapping", {{11, 13}, {12.5f, 14}}, {{0, 1}, {4, 10}}},
        {"beyond the grid", {{25, 30}}, {{0, 10}}},
        {"reaching past the end", {{17.5f, 30}}, {{0, 7}}},
    };
    // A region grows outward to whole steps, its lower end rounded down and its upper end rounded
    // up, and the upper index stays included. 10.5 to 12.5 is 0.5 to 2.5 steps, which excludes
    // points 0 to 2; 11 to 12 excludes point 1 alone. Overlapping regions merge and parts outside
    // the grid are cut off.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto pattern = MakeGridPattern<TestPattern>(10, 1, 10);
        for (const auto& r : c.regions) pattern->AddExcludedRegion(r.first * kDeg, r.second * kDeg);
        pattern->AddComponent(*new FixedComponent("p", true, std::vector<float>(10, 1.0f)));
        pattern->CalcPowderPattern();
        EXPECT_EQ(pattern->IncludedRanges(), c.included);
    }

    auto pattern = MakeGridPattern<TestPattern>(10, 1, 10);
    pattern->AddExcludedRegion(15 * kDeg, 16 * kDeg);
    // Added after the higher region but stored before it. Minimum and maximum must move together,
    // or the pairs would be mixed up.
    pattern->AddExcludedRegion(11 * kDeg, 12 * kDeg);
    ASSERT_EQ(pattern->GetExcludedRegionCount(), 2);
    EXPECT_FLOAT_EQ(pattern->GetExcludedRegionMin()(0), 11 * kDeg);
    EXPECT_FLOAT_EQ(pattern->GetExcludedRegionMax()(0), 12 * kDeg);
    EXPECT_FLOAT_EQ(pattern->GetExcludedRegionMin()(1), 15 * kDeg);
}

TEST(PowderPatternTest, ListingHasOneLinePerPointInTwelveCharacterFields)
{
    auto pattern = MakeGridPattern<TestPattern>(10, 1, 3);
    pattern->SetName("listed");
    pattern->AddComponent(*new FixedComponent("p", true, {1.5f, 2, 2.5f}));
    pattern->SetPowderPatternObs(Floats({4, 9, 16}));
    pattern->CalcPowderPattern();
    std::ostringstream os;
    pattern->PrintObsCalc(os);
    std::istringstream lines(os.str());
    std::vector<std::string> text;
    for (std::string line; std::getline(lines, line);) text.push_back(line);
    // A title, a heading and one line for each of the three points.
    ASSERT_EQ(text.size(), 5u);
    EXPECT_EQ(text[0], "PowderPattern : listed");
    EXPECT_EQ(text[1], "      2Theta      Obs          Sigma        Calc        Weight");
    // Angle in degrees, observed 4, sigma 2, calculated 1.5 and weight 1 / 4. A blank follows each
    // field, the last one included.
    EXPECT_EQ(text[2], "     10.0000       4.0000       2.0000       1.5000       0.2500 ");
    EXPECT_EQ(text[4], "     12.0000      16.0000       4.0000       2.5000       0.0625 ");

    // Before any data or summation the missing values are written as 0.
    auto bare = MakeGridPattern<TestPattern>(10, 1, 2);
    std::ostringstream os2;
    bare->PrintObsCalc(os2);
    EXPECT_NE(os2.str().find("     11.0000       0.0000       0.0000       0.0000       0.0000 \n"), std::string::npos);
}

TEST(PowderPatternTest, ScaleFactorsFormOneGeneGroupAndCorrectionsAnother)
{
    auto pattern = MakeGridPattern<TestPattern>(10, 1, 3);
    pattern->AddComponent(*new FixedComponent("a", true, {1, 1, 1}));
    pattern->AddComponent(*new FixedComponent("b", true, {1, 1, 1}));
    RefinableObj list(true);
    // The parameters belong to the pattern, so the list must not destroy them when it goes out of
    // scope.
    list.SetOwnsPars(false);
    for (long i = pattern->GetParCount() - 1; i >= 0; --i) list.AddPar(&pattern->GetPar(i)); // scales first
    QuorVector<unsigned int> groups(list.GetParCount());
    // Cleared first, so an entry that FillGeneGroups leaves untouched shows up as 0 and not as
    // group 1 or 2.
    groups = 0u;
    unsigned int next = 1;
    pattern->FillGeneGroups(list, groups, next);
    // List: Scale_b, Scale_a, 2ThetaTransp, 2ThetaDispl, 2Theta0.
    EXPECT_EQ(groups(0), 1u);
    EXPECT_EQ(groups(1), 1u);
    EXPECT_EQ(groups(2), 2u);
    EXPECT_EQ(groups(4), 2u);
    // Passed by reference and left at the next free number: it started at 1 and two groups were
    // used.
    EXPECT_EQ(next, 3u);
}

TEST(PowderPatternTest, PrepareHandsTheLimitToEveryComponent)
{
    auto pattern = MakeGridPattern<TestPattern>(10, 1, 3);
    auto* a = new FixedComponent("a", true, {1, 1, 1});
    auto* b = new FixedComponent("b", false, {1, 1, 1});
    pattern->AddComponent(*a);
    pattern->AddComponent(*b);
    pattern->SetMaxSinThetaOvLambda(0.25f);
    // -1 is the fixture's starting value: the pattern has stored the limit but told no component
    // yet.
    EXPECT_EQ(a->maxSinThetaOvLambda, -1.0f); // not before the preparation
    pattern->Prepare();
    EXPECT_EQ(a->maxSinThetaOvLambda, 0.25f);
    EXPECT_EQ(b->maxSinThetaOvLambda, 0.25f);
    EXPECT_EQ(a->prepareCount, 1);
    pattern->StartOptimization(true, false);
    // Starting a run prepares the components again. The bound is a minimum because the number of
    // preparations is not fixed.
    EXPECT_GE(b->prepareCount, 2);
    pattern->FinishOptimization();
}

TEST(PowderPatternTest, LeastSquaresFunctionAndWindow)
{
    auto pattern = MakeGridPattern<TestPattern>(10, 1, 3);
    pattern->AddComponent(*new FixedComponent("a", true, {1, 2, 3}));
    pattern->SetPowderPatternObs(Floats({1, 4, 9}));
    EXPECT_EQ(pattern->GetLSQFunctionCount(), 1);
    EXPECT_EQ(pattern->GetLSQCalc(0)(2), 3.0f);
    // Addresses are compared: the least-squares interface hands out the pattern's own vectors and
    // not copies.
    EXPECT_EQ(&pattern->GetLSQObs(0), &pattern->GetObservedPattern());
    EXPECT_EQ(&pattern->GetLSQWeight(0), &pattern->GetWeight());

    {
        CoutCapture quiet;
        EXPECT_THROW(pattern->WXCreate(nullptr), KestrixException);
    }
    PowderWindowHooks hooks;
    PowderPattern* shown = nullptr;
    hooks.createPowderPatternWindow = [&shown](wxWindow*, PowderPattern* p) {
        shown = p;
        // No real window is made. The pattern's address stands in as a token that the test
        // compares and never dereferences.
        return reinterpret_cast<WXRefinableObj*>(p);
    };
    // The call returns the hooks it replaces. They are put back at the end because the lambda
    // refers to the local "shown", which later tests must not reach.
    const PowderWindowHooks previous = SetPowderWindowHooks(hooks);
    WXRefinableObj* window = pattern->WXCreate(nullptr);
    EXPECT_EQ(shown, pattern.get());
    EXPECT_EQ(pattern->WXGetWindow(), window);
    // Makes the pattern let go of the token before the pattern is destroyed.
    pattern->WXDetach();
    SetPowderWindowHooks(previous);
}

} // namespace
} // namespace KestrixTest
