/*
 * Checks how a powder pattern turns the integration limits of its components into separate
 * intervals, and how the integrated R factors and scale fits use them. LimitsComponent supplies
 * calculated values and limits chosen by the test, PatternSetup puts such components into a
 * TestPattern with observed data, and GetIntervals runs the preparation and reads the result.
 * Changes are passed on through clocks: the component ticks its own when values or limits are set,
 * and the pattern's integration clock shows whether the intervals were rebuilt. The last tests use
 * a real crystalline phase and a pattern without observations.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternComponent.h"
#include "tests/diffraction/DiffractionTestSupport.h"
#include "tests/diffraction/PowderPhaseTestSupport.h"

using namespace KestrixTest;

namespace {

using Intervals = std::vector<std::pair<long, long>>;

// A component with a calculated pattern and integration intervals of the
// test's choosing.
class LimitsComponent : public PowderPatternComponent {
public:
    // Scalable components stand for phases, whose scale is fitted; the others act as backgrounds.
    explicit LimitsComponent(bool scalable) { mIsScalable = scalable; }
    const std::string& GetClassName() const override
    {
        static const std::string name = "LimitsComponent";
        return name;
    }
    void SetPowderPattern(PowderPattern& pattern) override { mpParentPowderPattern = &pattern; }
    const QuorVector<float>& GetCalculatedPattern() const override { return mCalcPattern; }
    void CalcPowderPattern() const override {}
    // Null pointers tell the pattern that this component has no intervals, which is the state
    // until SetLimits is called.
    void GetIntegrationLimits(const QuorVector<long>*& first, const QuorVector<long>*& last) const override
    {
        first = mHasLimits ? &mFirst : nullptr;
        last = mHasLimits ? &mLast : nullptr;
    }
    void SetMaxSinThetaOvLambda(float) override {}
    void Prepare() override {}

    void SetValues(const std::vector<float>& values)
    {
        mCalcPattern.resize(static_cast<long>(values.size()));
        for (size_t i = 0; i < values.size(); ++i) mCalcPattern(static_cast<long>(i)) = values[i];
        mClockCalc.Tick();
    }
    // Both ends of an interval are included. Without the tick at the end the pattern could not
    // tell that the limits changed and would keep its old intervals.
    void SetLimits(const Intervals& intervals)
    {
        mHasLimits = true;
        mFirst.resize(static_cast<long>(intervals.size()));
        mLast.resize(static_cast<long>(intervals.size()));
        for (size_t i = 0; i < intervals.size(); ++i) {
            mFirst(static_cast<long>(i)) = intervals[i].first;
            mLast(static_cast<long>(i)) = intervals[i].second;
        }
        mClockIntegrationLimits.Tick();
    }

private:
    bool mHasLimits = false;
    QuorVector<long> mFirst, mLast;
};

class TestPattern : public PowderPattern {
public:
    Intervals GetIntervals() const
    {
        PrepareIntegratedR();
        Intervals out;
        for (long s = 0; s < mIntegrationFirst.size(); ++s) out.emplace_back(mIntegrationFirst(s), mIntegrationLast(s));
        return out;
    }
    // This and the weights are read as they stand, without preparing them, so GetIntervals has to
    // be called first.
    const QuorVector<float>& IntegratedObs() const { return mIntegratedObs; }
    const QuorVector<float>& IntegratedWeight() const { return mIntegratedWeight; }
    const RefinableObjClock& IntegrationClock() const { return mClockIntegration; }
};

// A pattern of `count` points from 0.1 rad in steps of 1 mrad, observing
// `obs` (1 everywhere by default).
struct PatternSetup {
    // Points beyond the end of obs keep the value 1; obs must not be longer than count, since it
    // is copied by index without a check.
    explicit PatternSetup(unsigned int count, std::vector<float> obs = {})
    {
        pattern.Set2ThetaGrid(0.1f, 0.001f, count);
        QuorVector<float> o(count);
        o = 1.0f;
        for (size_t i = 0; i < obs.size(); ++i) o(static_cast<long>(i)) = obs[i];
        UserMessageCapture quiet;
        pattern.SetPowderPatternObs(o);
    }
    // The pattern takes over the component and deletes it, so the returned reference is good only
    // while the pattern lives. Values are padded with zeros, or cut, to the number of points,
    // which needs the grid to be set already.
    LimitsComponent& Add(bool scalable, const std::vector<float>& values = {})
    {
        auto* c = new LimitsComponent(scalable);
        std::vector<float> v = values;
        v.resize(pattern.GetPointCount(), 0.0f);
        c->SetValues(v);
        pattern.AddComponent(*c);
        return *c;
    }
    // The angle between points i and i + 1.
    float Between(long i) const { return 0.1f + (i + 0.5f) * 0.001f; }
    TestPattern pattern;
};

} // namespace

TEST(IntegratedR, IntervalsAreSortedClippedAndSplitWhereTheyOverlap)
{
    struct Case {
        const char* what;
        std::vector<Intervals> components; // intervals of each phase
        Intervals expected;
    };
    // An overlap is split at the whole-number middle of the first end and the second start: (20 +
    // 15) / 2 = 17, so the next interval starts at 18. In the swallowed case (40 + 12) / 2 = 26
    // ends the first interval, the second would run from 27 to 15 and disappears, and 30 to 50 no
    // longer overlaps anything.
    const Case cases[] = {
        {"overlap split at its middle", {{{10, 20}, {15, 30}}}, {{10, 17}, {18, 30}}},
        {"touching intervals", {{{10, 20}, {20, 25}}}, {{10, 20}, {21, 25}}},
        {"an interval swallowed by the first", {{{10, 40}, {12, 15}, {30, 50}}}, {{10, 26}, {30, 50}}},
        {"clipped at point 0", {{{-5, 3}}}, {{0, 3}}},
        {"before point 0", {{{-8, -2}}}, {}},
        {"clipped at the last active point", {{{95, 120}}}, {{95, 99}}},
        {"beyond the active points", {{{100, 110}}}, {}},
        {"from two phases, sorted", {{{60, 70}, {5, 8}}, {{30, 40}, {65, 80}}}, {{5, 8}, {30, 40}, {60, 67}, {68, 80}}},
    };
    for (const Case& c : cases) {
        PatternSetup s(100);
        for (const Intervals& limits : c.components) s.Add(true).SetLimits(limits);
        EXPECT_EQ(s.pattern.GetIntervals(), c.expected) << c.what;
    }
}

TEST(IntegratedR, ExcludedRegionsTrimTheIntervalsThatReachIntoThem)
{
    // The region covers points 50 to 60 (strict comparisons at its ends).
    struct Case {
        Intervals input, expected;
    };
    // An interval inside the region disappears, one that reaches in from a side is cut back to 50
    // or 60, and one that spans the whole region stays whole. Starting exactly at 50 does not
    // count as reaching in, so 50 to 55 is left alone.
    const Case cases[] = {
        {{{52, 58}}, {}},
        {{{45, 55}}, {{45, 50}}},
        {{{55, 70}}, {{60, 70}}},
        {{{45, 70}}, {{45, 70}}},
        {{{50, 55}}, {{50, 55}}},
        {{{10, 20}, {45, 55}, {57, 59}, {58, 75}, {80, 90}}, {{10, 20}, {45, 50}, {60, 75}, {80, 90}}},
    };
    for (const Case& c : cases) {
        PatternSetup s(100);
        s.Add(true).SetLimits(c.input);
        // Limits half a step away from the grid points cannot be moved across a point by rounding.
        s.pattern.AddExcludedRegion(s.Between(50), s.Between(60));
        EXPECT_EQ(s.pattern.GetIntervals(), c.expected) << c.input.size() << " intervals from " << c.input[0].first;
    }

    // Two regions, each with its own limits, added in decreasing order.
    PatternSetup s(100);
    // Each region has one interval reaching in from the left and one from the right, so all four
    // have to be trimmed by the right region.
    s.Add(true).SetLimits({{15, 25}, {28, 35}, {55, 65}, {68, 80}});
    s.pattern.AddExcludedRegion(s.Between(60), s.Between(70));
    s.pattern.AddExcludedRegion(s.Between(20), s.Between(30));
    EXPECT_EQ(s.pattern.GetIntervals(), (Intervals{{15, 20}, {30, 35}, {55, 60}, {70, 80}}));
}

TEST(IntegratedR, IntegratedObservedIntensityAndWeightPerInterval)
{
    // obs 1, 4, 4: sigma 1, 2, 2, weight 1 / 9.
    std::vector<float> obs(30, 1.0f);
    obs[10] = 1;
    obs[11] = 4;
    obs[12] = 4;
    // Nothing observed: no uncertainty, weighed as the most precise interval.
    obs[20] = obs[21] = 0;
    PatternSetup s(30, obs);
    s.Add(true).SetLimits({{10, 12}, {20, 21}, {25, 26}});
    ASSERT_EQ(s.pattern.GetIntervals(), (Intervals{{10, 12}, {20, 21}, {25, 26}}));
    EXPECT_FLOAT_EQ(s.pattern.IntegratedObs()(0), 9);
    // The variances add up, 1 + 4 + 4 = 9, and the weight is the inverse of the sum.
    EXPECT_FLOAT_EQ(s.pattern.IntegratedWeight()(0), 1.0f / 9);
    EXPECT_FLOAT_EQ(s.pattern.IntegratedObs()(1), 0);
    // Takes the largest weight among the others: 1 / (1 + 1) = 0.5 from points 25 to 26, against 1
    // / 9 from the first interval.
    EXPECT_FLOAT_EQ(s.pattern.IntegratedWeight()(1), 0.5f);
    EXPECT_FLOAT_EQ(s.pattern.IntegratedWeight()(2), 0.5f);
}

TEST(IntegratedR, IntervalsAreRebuiltOnlyWhenLimitsDataOrActivePointsChange)
{
    PatternSetup s(100);
    LimitsComponent& c = s.Add(true);
    c.SetLimits({{10, 20}});
    s.pattern.GetIntervals();
    RefinableObjClock last = s.pattern.IntegrationClock();
    // Moves last forward on each call, so the answer covers only what happened since the previous
    // call.
    auto rebuilt = [&]() {
        s.pattern.GetIntervals();
        const bool changed = last < s.pattern.IntegrationClock();
        last = s.pattern.IntegrationClock();
        return changed;
    };
    EXPECT_FALSE(rebuilt());
    c.SetLimits({{10, 30}});
    EXPECT_TRUE(rebuilt());
    EXPECT_EQ(s.pattern.GetIntervals(), (Intervals{{10, 30}}));
    {
        QuorVector<float> obs(100);
        obs = 2.0f;
        UserMessageCapture quiet;
        s.pattern.SetPowderPatternObs(obs);
    }
    EXPECT_TRUE(rebuilt());
    // 21 points, 10 to 30 with both ends, at 2 each.
    EXPECT_FLOAT_EQ(s.pattern.IntegratedObs()(0), 42);
    // sin(theta)/lambda limit: 2 asin(1 x 0.0575) = 0.1151 rad, point 15.
    s.pattern.SetWavelength(1);
    s.pattern.SetMaxSinThetaOvLambda(0.0575f);
    EXPECT_TRUE(rebuilt());
    // With 15 active points the last one is 14, so the interval 10 to 30 is cut to 10 to 14.
    EXPECT_EQ(s.pattern.GetIntervals(), (Intervals{{10, s.pattern.GetActivePointCount() - 1}}));
    EXPECT_EQ(s.pattern.GetActivePointCount(), 15u);
}

TEST(IntegratedR, BackgroundsGiveNoIntervals)
{
    PatternSetup s(50);
    // The values equal the observed 1 at every point, so the R factors of 1 below come from the
    // lack of intervals and not from a poor fit.
    s.Add(false, std::vector<float>(50, 1.0f));
    EXPECT_TRUE(s.pattern.GetIntervals().empty());
    // Nothing to compare: the worst value, never NaN.
    EXPECT_FLOAT_EQ(s.pattern.GetIntegratedR(), 1);
    EXPECT_FLOAT_EQ(s.pattern.GetIntegratedRw(), 1);
}

TEST(IntegratedR, FitsRecoverTheScalesAndTheRFactorsVanish)
{
    const long n = 60;
    std::vector<float> a(n, 0), b(n, 0), g(n, 5), obs(n);
    for (long i = 0; i < n; ++i) {
        a[i] = std::exp(-0.05f * (i - 15) * (i - 15)) * 100;
        // The small peak at 18 lies under the peak of a at 15, so the intervals there hold both
        // phases and neither scale can be found without the other.
        b[i] = std::exp(-0.05f * (i - 40) * (i - 40)) * 80 + std::exp(-0.05f * (i - 18) * (i - 18)) * 30;
        obs[i] = g[i] + 3 * a[i] + 0.5f * b[i];
    }
    for (const bool weighted : {false, true}) {
        PatternSetup s(n, obs);
        s.Add(false, g);
        s.Add(true, a).SetLimits({{8, 22}, {30, 35}});
        s.Add(true, b).SetLimits({{12, 24}, {33, 47}});
        // The scales start at 1, far from 3 and 0.5; this makes sure that the small R factors
        // below are the work of the fit.
        EXPECT_GT(s.pattern.GetIntegratedR(), 0.1f);
        if (weighted) {
            s.pattern.FitScaleFactorForIntegratedRw();
        } else {
            s.pattern.FitScaleFactorForIntegratedR();
        }
        // Index 0 is the background, which takes part in the calculated pattern but is not fitted.
        EXPECT_NEAR(s.pattern.GetScaleFactor(1), 3, 1e-3f) << weighted;
        EXPECT_NEAR(s.pattern.GetScaleFactor(2), 0.5f, 1e-3f) << weighted;
        EXPECT_LT(s.pattern.GetIntegratedR(), 1e-4f) << weighted;
        EXPECT_LT(s.pattern.GetIntegratedRw(), 1e-4f) << weighted;
        // The cost functions fit and compute in one step.
        EXPECT_LT(s.pattern.GetCostFunctionValue(weighted ? 3 : 2), 1e-4f);
        // The calculated intensities followed the new scales.
        const QuorVector<float>& calc = s.pattern.GetCalculatedPattern();
        for (long i = 0; i < n; ++i) EXPECT_NEAR(calc(i), obs[i], 1e-3f * obs[i]) << i;
    }
}

TEST(IntegratedR, IntegratedCostsOfACrystallinePhaseAtItsOwnPattern)
{
    PhaseSetup s(MakeCrystal(5, 6, 7, 90, 100, 90, "P 1 21/c 1",
                             {{"Cl1", "Cl", 0.2f, 0.1f, 0.3f, 1.0f}, {"C1", "C", 0.35f, 0.25f, 0.15f, 1.0f}}),
                 8, 0.02f, 3000);
    s.pattern->Prepare();
    QuorVector<float> obs = s.pattern->GetCalculatedPattern();
    obs *= 2.5f;
    {
        UserMessageCapture quiet;
        s.pattern->SetPowderPatternObs(obs);
    }
    CoutCapture quiet;
    EXPECT_LT(s.pattern->GetCostFunctionValue(2), 1e-4f);
    // The cost call above fitted the scale, so it has to come before this check.
    EXPECT_NEAR(s.pattern->GetScaleFactor(0), 2.5f, 1e-3f);
    EXPECT_LT(s.pattern->GetCostFunctionValue(3), 1e-4f);
    // Another structure does worse.
    s.crystal->GetScatterer(1).GetPar(0L).SetValue(0.05f);
    // The scale is fitted again here, but one common factor cannot make up for changed ratios
    // between the reflections.
    EXPECT_GT(s.pattern->GetCostFunctionValue(2), 0.05f);
}

TEST(IntegratedR, WithoutObservedDataTheIntegratedCostsAreRefused)
{
    TestPattern pattern;
    pattern.Set2ThetaGrid(0.1f, 0.001f, 40);
    auto* c = new LimitsComponent(true);
    c->SetValues(std::vector<float>(40, 1.0f));
    // With limits in place, the missing observations are the reason for the exceptions below.
    c->SetLimits({{5, 10}});
    pattern.AddComponent(*c);
    EXPECT_THROW(pattern.GetIntegratedR(), KestrixException);
    EXPECT_THROW(pattern.FitScaleFactorForIntegratedRw(), KestrixException);
    // The refused fit left the scale at its starting value.
    EXPECT_FLOAT_EQ(pattern.GetScaleFactor(0), 1);
}
