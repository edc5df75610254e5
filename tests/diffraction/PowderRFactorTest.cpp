/*
 * Checks the scale fits, R factors and cost functions of PowderPattern against observed data made
 * from known scales. PhaseA, PhaseB and Ramp supply the shapes, Combine mixes them into observed
 * or calculated values, and FixedComponent feeds them to a pattern of 60 points. Asking for a cost
 * value fits the scales and leaves scales and calculated intensities changed, whereas GetR and
 * GetRw judge the pattern at the scales it has; many tests compare these two routes. Where a test
 * needs a result from untouched scales, it builds a new pattern. The last tests use a real crystal
 * phase instead of fixed values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "diffraction/PowderPatternDiffraction.h"
#include "optimisation/MonteCarloObj.h"
#include "framework/KestrixException.h"
#include "structure/Crystal.h"
#include "tests/diffraction/DiffractionTestSupport.h"
#include "tests/diffraction/PowderPatternTestSupport.h"
#include "tests/support/ParNamed.h"

namespace KestrixTest {
namespace {

// Shared by the shapes, the grid and the loops: Combine indexes its inputs up to this number
// without checking their sizes.
constexpr int kPoints = 60;

// Two peak-like profiles and a sloping background on 60 points.
std::vector<float> PhaseA()
{
    std::vector<float> v(kPoints);
    // A Gaussian of height 100 and standard deviation 2 centred on point 15, on a flat level of 1,
    // so the value at the peak is 101.
    for (int i = 0; i < kPoints; ++i) v[i] = 100.0f * std::exp(-0.5f * (i - 15) * (i - 15) / 4.0f) + 1.0f;
    return v;
}
// A Gaussian of height 80 and standard deviation 3 centred on point 40. It hardly meets the peak
// of PhaseA but does overlap its flat level, so the two scales are not quite independent.
std::vector<float> PhaseB()
{
    std::vector<float> v(kPoints);
    for (int i = 0; i < kPoints; ++i) v[i] = 80.0f * std::exp(-0.5f * (i - 40) * (i - 40) / 9.0f);
    return v;
}
// Rises from 20 at point 0 to 49.5 at point 59 and is used as background.
std::vector<float> Ramp()
{
    std::vector<float> v(kPoints);
    for (int i = 0; i < kPoints; ++i) v[i] = 20.0f + 0.5f * i;
    return v;
}
// Adds up to three shapes with factors. An empty y or z counts as absent, whatever its factor; x
// must hold kPoints values.
std::vector<float> Combine(float a, const std::vector<float>& x, float b = 0, const std::vector<float>& y = {},
                           float c = 0, const std::vector<float>& z = {})
{
    std::vector<float> v(kPoints);
    for (int i = 0; i < kPoints; ++i)
        v[i] = a * x[i] + (y.empty() ? 0.0f : b * y[i]) + (z.empty() ? 0.0f : c * z[i]);
    return v;
}

// A pattern of 60 points from 10 degrees in steps of 0.5 degree.
std::unique_ptr<PowderPattern> MakePattern() { return MakeGridPattern(10, 0.5f, kPoints); }

// Cost 0 is R, cost 1 is Rw, and 2 and 3 are their integrated forms. The other tests pass these
// numbers directly, so a changed order would alter what they check.
TEST(PowderRFactorTest, CostFunctionTable)
{
    auto pattern = MakePattern();
    EXPECT_EQ(pattern->GetCostFunctionCount(), 4);
    const char* names[] = {"Best R", "Best Rw", "Best R, integrated", "Best Rw,integrated"};
    const char* descriptions[] = {"unweighted R-factor (best scale)", "weigthed R-factor (best scale)",
                                  "unweighted R-factor (best scale), integrated",
                                  "weigthed R-factor (best scale), integrated"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(pattern->GetCostFunctionName(i), names[i]);
        EXPECT_EQ(pattern->GetCostFunctionDescription(i), descriptions[i]);
    }
}

TEST(PowderRFactorTest, UnknownCostFunctionsAreReportedErrors)
{
    auto pattern = MakePattern();
    // 4 is the first number past the table; the others lie below it and far beyond it.
    for (int id : {4, -1, 1000}) {
        SCOPED_TRACE(id);
        {
            // A new capture for each call, since the whole text is compared and must hold the
            // output of that call alone.
            CoutCapture out;
            EXPECT_THROW(pattern->GetCostFunctionValue(id), KestrixLogicError);
            // A programming fault: the line alone, no banner, no rescue save.
            EXPECT_EQ(out.Text(), "RefinableObj::GetCostFunctionValue(): Not Found !\n");
        }
        {
            CoutCapture out;
            EXPECT_THROW(pattern->GetCostFunctionName(id), KestrixLogicError);
            // A programming fault: the line alone, no banner, no rescue save.
            EXPECT_EQ(out.Text(), "RefinableObj::GetCostFunctionName(): Not Found !\n");
        }
        {
            CoutCapture out;
            EXPECT_THROW(pattern->GetCostFunctionDescription(id), KestrixLogicError);
            EXPECT_EQ(out.Text(), "RefinableObj::GetCostFunctionDescription(): Not Found !\n");
        }
    }
}

TEST(PowderRFactorTest, ScaleOfAPhaseAboveABackground)
{
    for (int id : {0, 1}) {
        SCOPED_TRACE(id);
        // Built anew for each cost, because the first fit would already leave the scale at 2 and
        // the second would have nothing to find.
        auto pattern = MakePattern();
        pattern->AddComponent(*new FixedComponent("bkg", false, Ramp()));
        auto* phase = new FixedComponent("phase", true, PhaseA());
        pattern->AddComponent(*phase);
        // Background plus exactly twice the phase, so a fit that takes the background off first
        // reaches scale 2 and a cost of 0.
        pattern->SetPowderPatternObs(Floats(Combine(1, Ramp(), 2, PhaseA())));
        EXPECT_NEAR(pattern->GetCostFunctionValue(id), 0.0f, 1e-4f);
        EXPECT_NEAR(pattern->GetScaleFactor(1), 2.0f, 1e-4f);
        // The background is component 0. Its table entry takes no part in the fit and keeps its
        // starting value.
        EXPECT_EQ(pattern->GetScaleFactor(0), 1.0f);
        // The calculated intensities follow the fitted scale without a new summation.
        const RefinableObjClock clock = pattern->GetClockCalc();
        // At point 15 the background is 20 + 0.5 x 15 = 27.5 and the phase 2 x 101 = 202, together
        // 229.5.
        EXPECT_NEAR(pattern->GetCalculatedPattern()(15), 20 + 7.5f + 2 * 101, 2e-2f);
        EXPECT_FALSE(clock < pattern->GetClockCalc());
        EXPECT_NEAR(pattern->GetR(), 0.0f, 1e-4f);
        EXPECT_NEAR(pattern->GetRw(), 0.0f, 1e-4f);
    }
}

// With one phase and no background the best scale is sum(obs x calc) / sum(calc x calc), with a
// weight in both sums for Rw. The test works this out in double precision and compares.
TEST(PowderRFactorTest, FitWithoutBackgroundIsTheLeastSquaresRatio)
{
    auto pattern = MakePattern();
    const std::vector<float> c = PhaseA();
    std::vector<float> obs(kPoints);
    // The sine keeps the data from being an exact multiple of the phase. Otherwise weighted and
    // unweighted fits would both give 3 and could not be told apart.
    for (int i = 0; i < kPoints; ++i) obs[i] = 3.0f * c[i] + 10.0f * std::sin(0.7f * i);
    pattern->AddComponent(*new FixedComponent("phase", true, c));
    pattern->SetPowderPatternObs(Floats(obs));
    pattern->AddExcludedRegion(12 * kDeg, 14 * kDeg); // points 4 to 7

    pattern->FitScaleFactorForR();
    double num = 0, den = 0, wnum = 0, wden = 0;
    for (int i = 0; i < kPoints; ++i) {
        // The same points as the excluded region: (12 - 10) / 0.5 = 4 up to, but not including,
        // (14 - 10) / 0.5 = 8.
        if (i >= 4 && i < 8) continue;
        const double w = pattern->GetWeight()(i);
        num += obs[i] * c[i];
        den += c[i] * c[i];
        wnum += w * obs[i] * c[i];
        wden += w * c[i] * c[i];
    }
    EXPECT_NEAR(pattern->GetScaleFactor(0), num / den, 1e-4);
    // R is the square root of sum((calc - obs) squared) / sum(obs squared), taken over the
    // included points only.
    double rNum = 0, rDen = 0;
    for (int i = 0; i < kPoints; ++i) {
        if (i >= 4 && i < 8) continue;
        const double d = num / den * c[i] - obs[i];
        rNum += d * d;
        rDen += obs[i] * obs[i];
    }
    EXPECT_NEAR(pattern->GetR(), std::sqrt(rNum / rDen), 1e-5);

    pattern->FitScaleFactorForRw();
    // This fit starts from the scale the unweighted fit left behind, and the result must not
    // depend on it.
    EXPECT_NEAR(pattern->GetScaleFactor(0), wnum / wden, 1e-4);
}

TEST(PowderRFactorTest, TwoPhasesAreFittedJointly)
{
    struct Case {
        const char* name;
        float scale; // of the phase values: small values must not look singular
    };
    // Values 1e-5 times smaller make the sums of products 1e-10 times smaller and the determinant
    // of the two-phase equations 1e-20 times smaller. Whether a solution exists must therefore be
    // judged relative to the size of the terms.
    for (const Case& c : {Case{"ordinary", 1.0f}, Case{"tiny intensities", 1e-5f}}) {
        SCOPED_TRACE(c.name);
        auto pattern = MakePattern();
        const std::vector<float> a = Combine(c.scale, PhaseA());
        const std::vector<float> b = Combine(c.scale, PhaseB());
        pattern->AddComponent(*new FixedComponent("a", true, a));
        // Placed between the phases, so the two unknowns of the fit belong to table entries 0 and
        // 2 and not to neighbouring ones.
        pattern->AddComponent(*new FixedComponent("bkg", false, Ramp()));
        pattern->AddComponent(*new FixedComponent("b", true, b));
        pattern->SetPowderPatternObs(Floats(Combine(3, a, 0.5f, b, 1, Ramp())));
        EXPECT_NEAR(pattern->GetCostFunctionValue(0), 0.0f, 1e-4f);
        EXPECT_NEAR(pattern->GetScaleFactor(0), 3.0f, 1e-3f);
        EXPECT_NEAR(pattern->GetScaleFactor(2), 0.5f, 1e-3f);
        EXPECT_NEAR(pattern->GetCostFunctionValue(1), 0.0f, 1e-4f);
        EXPECT_NEAR(pattern->GetScaleFactor(2), 0.5f, 1e-3f);
    }
}

TEST(PowderRFactorTest, ExcludedPointsTakeNoPartButFollowTheScale)
{
    auto pattern = MakePattern();
    const std::vector<float> c = PhaseA();
    std::vector<float> obs = Combine(2, c);
    for (int i = 14; i < 17; ++i) obs[i] += 500; // a misfit on the peak
    pattern->AddComponent(*new FixedComponent("phase", true, c));
    pattern->SetPowderPatternObs(Floats(obs));
    // Evaluated before the exclusion, which also leaves a wrong scale behind for the next fit to
    // correct.
    const float withMisfit = pattern->GetCostFunctionValue(0);
    EXPECT_GT(withMisfit, 0.1f);

    // 6.9 / 0.5 = 13.8 is rounded down to 13 and 8.1 / 0.5 = 16.2 up to 17, which is not included
    // itself. The three spoiled points 14 to 16 are thus covered.
    pattern->AddExcludedRegion(16.9f * kDeg, 18.1f * kDeg); // points 13 to 16
    EXPECT_NEAR(pattern->GetCostFunctionValue(0), 0.0f, 1e-4f);
    EXPECT_NEAR(pattern->GetScaleFactor(0), 2.0f, 1e-4f);
    // Point 15 is excluded from the fit, yet its calculated value is rescaled too, to 2 x 101 =
    // 202.
    EXPECT_NEAR(pattern->GetCalculatedPattern()(15), 2 * c[15], 1e-2f);
}

TEST(PowderRFactorTest, OnlyTheActivePointsCount)
{
    auto pattern = MakeGridPattern(90, 0.5f, kPoints); // 90 to 119.5 degrees
    pattern->SetWavelength(1.5406f);
    pattern->SetMaxSinThetaOvLambda(0.5f);               // limit at 100.76 degrees: 21 active points
    const std::vector<float> c = PhaseA();
    std::vector<float> obs = Combine(2, c);
    // From the first inactive point on, the data are 0, 1000 or 2000 and have nothing to do with
    // the phase. If even a few of them counted, the cost could not be near 0.
    for (int i = 21; i < kPoints; ++i) obs[i] = 1000.0f * (i % 3);
    pattern->AddComponent(*new FixedComponent("phase", true, c));
    pattern->SetPowderPatternObs(Floats(obs));
    EXPECT_NEAR(pattern->GetCostFunctionValue(0), 0.0f, 1e-4f);
    // Read after the cost, and no summation was requested before: evaluating the cost itself
    // brings the active count up to date.
    EXPECT_EQ(pattern->GetActivePointCount(), 21u);
    EXPECT_NEAR(pattern->GetScaleFactor(0), 2.0f, 1e-4f);
    EXPECT_NEAR(pattern->GetCostFunctionValue(1), 0.0f, 1e-4f);
}

TEST(PowderRFactorTest, FitsWithoutASolutionKeepTheScalesAndCostsStayFinite)
{
    struct Case {
        const char* name;
        std::vector<std::pair<bool, std::vector<float>>> components; // scalable, values
        std::vector<float> obs;
        float r; // expected Best R (NAN: not checked)
    };
    const std::vector<float> zero(kPoints, 0.0f);
    // A zero phase leaves the data unexplained, so R = sqrt(sum(obs squared) / sum(obs squared)) =
    // 1. Two identical phases keep scales 1 and 1, which happen to add up to the observed factor
    // 2, so R is 0. With nothing observed the denominator is 0 and the cost is defined as 1.
    const Case cases[] = {
        {"phase zero everywhere", {{true, zero}}, PhaseA(), 1.0f},
        {"two identical phases", {{true, PhaseA()}, {true, PhaseA()}}, Combine(2, PhaseA()), 0.0f},
        {"a phase and a zero phase", {{true, PhaseA()}, {true, zero}}, Combine(3, PhaseA()), NAN},
        {"background only", {{false, Ramp()}}, Ramp(), 0.0f},
        {"nothing observed", {{true, PhaseA()}}, zero, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto pattern = MakePattern();
        for (std::size_t i = 0; i < c.components.size(); ++i)
            pattern->AddComponent(
                *new FixedComponent("c" + std::to_string(i), c.components[i].first, c.components[i].second));
        pattern->SetPowderPatternObs(Floats(c.obs));
        CoutCapture quiet;
        // Both costs run on the same pattern, so the second also shows that a failed fit left
        // usable scales.
        for (int id : {0, 1}) {
            const float r = pattern->GetCostFunctionValue(id);
            EXPECT_TRUE(std::isfinite(r));
            // NAN marks a case without an expected value; comparing with it would fail whatever
            // the cost is.
            if (!std::isnan(c.r)) {
                EXPECT_NEAR(r, c.r, 1e-4f);
            }
            for (long j = 0; j < pattern->GetComponentCount(); ++j)
                EXPECT_TRUE(std::isfinite(pattern->GetScaleFactor(j)));
        }
        // Chosen by the case's name: renaming the case in the table would silently drop this
        // check.
        if (std::string(c.name) == "phase zero everywhere") {
            EXPECT_EQ(pattern->GetScaleFactor(0), 1.0f);
        }
        if (std::string(c.name) == "two identical phases") {
            // No unique answer: the scales stay, and the pattern is what they give.
            EXPECT_EQ(pattern->GetScaleFactor(0), 1.0f);
            EXPECT_EQ(pattern->GetScaleFactor(1), 1.0f);
            EXPECT_NEAR(pattern->GetR(), 0.0f, 1e-4f);
        }
    }
}

// A fixed component with integration intervals, for the integrated fits.
class IntervalComponent : public FixedComponent {
public:
    // Four separate intervals in rising order. The peaks at points 15 and 40 fall in the second,
    // 10 to 20, and the third, 33 to 47.
    IntervalComponent(const std::string& name, const std::vector<float>& values) : FixedComponent(name, true, values)
    {
        mFirst = Longs({2, 10, 33, 50});
        mLast = Longs({6, 20, 47, 57});
    }
    void GetIntegrationLimits(const QuorVector<long>*& first, const QuorVector<long>*& last) const override
    {
        // Hands out the addresses of members, so the pointers hold only as long as the component
        // lives. FixedComponent gives null here, meaning it has no intervals.
        first = &mFirst;
        last = &mLast;
    }

private:
    static QuorVector<long> Longs(const std::vector<long>& v)
    {
        QuorVector<long> out(static_cast<long>(v.size()));
        for (std::size_t i = 0; i < v.size(); ++i) out(static_cast<long>(i)) = v[i];
        return out;
    }
    QuorVector<long> mFirst, mLast;
};

TEST(PowderRFactorTest, FittedPatternIsTheSumOfTheComponentsAtTheFittedScales)
{
    // Calculated intensities 1e9 times the observed ones, as structure factors
    // against counts give: the scale falls from 1 to about 2e-9.
    const std::vector<float> a = PhaseA();
    const std::vector<float> b = PhaseB();
    std::vector<float> obs(kPoints);
    // The sine is a misfit that no scale can remove. It keeps R well above 0, so that the relative
    // comparison at the end has something to measure.
    for (int i = 0; i < kPoints; ++i) obs[i] = Ramp()[i] + 2 * a[i] + 0.5f * b[i] + 3 * std::sin(0.7f * i);
    for (int phases : {1, 2})
        for (int id = 0; id < 4; ++id) {
            SCOPED_TRACE("phases " + std::to_string(phases) + ", cost " + std::to_string(id));
            auto pattern = MakePattern();
            pattern->AddComponent(*new FixedComponent("bkg", false, Ramp()));
            pattern->AddComponent(*new IntervalComponent("a", Combine(1e9f, a)));
            // With one phase the second peak stays in the data unexplained, which gives a larger R
            // but should hardly move the scale of the first.
            if (phases == 2) pattern->AddComponent(*new IntervalComponent("b", Combine(1e9f, b)));
            pattern->SetPowderPatternObs(Floats(obs));
            pattern->AddExcludedRegion(13 * kDeg, 14 * kDeg);

            const float fitted = pattern->GetCostFunctionValue(id);
            EXPECT_NEAR(pattern->GetScaleFactor(1), 2e-9, 1e-10);
            const QuorVector<float> calc = pattern->GetCalculatedPattern();
            for (int k = 0; k < kPoints; ++k) {
                double sum = Ramp()[k];
                for (long j = 1; j < pattern->GetComponentCount(); ++j)
                    sum += static_cast<double>(pattern->GetScaleFactor(j)) * pattern->GetComponent(j).GetCalculatedPattern()(k);
                // At scale 1 the peak is about 1e11, where neighbouring floats are 8192 apart and
                // a background of 20 to 49.5 is lost. A fit that only corrected the old sum by the
                // change of scale would fail here; the fitted pattern has to be built from the
                // components.
                ASSERT_NEAR(calc(k), sum, 1e-6 * std::fabs(sum)) << "point " << k;
            }

            // The same scales set anew make the pattern sum its components afresh.
            for (long j = 1; j < pattern->GetComponentCount(); ++j)
                ParNamed(*pattern, "Scale_" + pattern->GetComponent(j).GetName()).SetValue(pattern->GetScaleFactor(j));
            // Picks the R factor that belongs to the cost number, without fitting again.
            const float fresh = id == 0   ? pattern->GetR()
                                : id == 1 ? pattern->GetRw()
                                : id == 2 ? pattern->GetIntegratedR()
                                          : pattern->GetIntegratedRw();
            EXPECT_GT(fresh, 1e-3f);
            EXPECT_NEAR(fitted, fresh, 1e-5 * fresh);
        }
}

TEST(PowderRFactorTest, TheCostIsTheRFactorOfTheFittedPattern)
{
    // The cost sums R while it writes the fitted pattern: it must give the
    // very pattern, scales and R of the fit followed by GetR or GetRw, with
    // excluded regions at the ends, in the middle, and none.
    struct Case {
        const char* name;
        int phases;
        std::vector<std::pair<float, float>> excluded; // degrees
    };
    const std::vector<float> a = PhaseA();
    const std::vector<float> b = PhaseB();
    std::vector<float> obs(kPoints);
    for (int i = 0; i < kPoints; ++i) obs[i] = Ramp()[i] + 2 * a[i] + 0.5f * b[i] + 3 * std::sin(0.7f * i);
    // The first region of the third case starts before the grid and takes out points 0 to 2; the
    // last one, 38.2 to 40 degrees, takes out points 56 to 59.
    const Case cases[] = {{"one phase, all points", 1, {}},
                          {"two phases, all points", 2, {}},
                          {"one phase, both ends and the middle excluded", 1, {{9, 11.2f}, {18, 21}, {38.2f, 40}}},
                          {"two phases, the middle excluded", 2, {{25, 27}}}};
    for (const Case& c : cases)
        for (int id = 0; id < 2; ++id) {
            SCOPED_TRACE(std::string(c.name) + ", cost " + std::to_string(id));
            std::unique_ptr<PowderPattern> patterns[2];
            // Two patterns with identical input: the first goes through the cost function, the
            // second through the separate fit and R factor. On a single pattern the second route
            // would start from scales already fitted.
            for (auto& pattern : patterns) {
                pattern = MakePattern();
                pattern->AddComponent(*new FixedComponent("bkg", false, Ramp()));
                // Factors of 1000 and 7 put the expected scales near 0.002 and 0.07, far from the
                // starting value 1 and from each other.
                pattern->AddComponent(*new FixedComponent("a", true, Combine(1e3f, a)));
                if (c.phases == 2) pattern->AddComponent(*new FixedComponent("b", true, Combine(7.0f, b)));
                pattern->SetPowderPatternObs(Floats(obs));
                for (const auto& region : c.excluded) pattern->AddExcludedRegion(region.first * kDeg, region.second * kDeg);
            }
            const float cost = patterns[0]->GetCostFunctionValue(id);
            float r = 0;
            if (id == 0) {
                patterns[1]->FitScaleFactorForR();
                r = patterns[1]->GetR();
            } else {
                patterns[1]->FitScaleFactorForRw();
                r = patterns[1]->GetRw();
            }
            EXPECT_GT(r, 1e-3f);
            // Exact equality, not a tolerance: both routes must add the same terms in the same
            // order and precision. Changing the summation in one of them alone can break this.
            EXPECT_EQ(cost, r);
            EXPECT_EQ(cost, id == 0 ? patterns[0]->GetR() : patterns[0]->GetRw());
            for (long j = 1; j < patterns[0]->GetComponentCount(); ++j)
                EXPECT_EQ(patterns[0]->GetScaleFactor(j), patterns[1]->GetScaleFactor(j)) << "component " << j;
            // Runs over the excluded points as well, which must also carry the fitted scales.
            for (int k = 0; k < kPoints; ++k)
                ASSERT_EQ(patterns[0]->GetCalculatedPattern()(k), patterns[1]->GetCalculatedPattern()(k)) << "point " << k;
        }
}

TEST(PowderRFactorTest, ARunReportsOneCostForOneConfiguration)
{
    // The run's first cost is the first fit, from scale 1; its last is the
    // cost of the same configuration evaluated again; both are the R of the
    // pattern summed afresh.
    auto pattern = MakePattern();
    pattern->AddComponent(*new FixedComponent("bkg", false, Ramp()));
    pattern->AddComponent(*new FixedComponent("phase", true, Combine(1e9f, PhaseA())));
    std::vector<float> obs = Combine(1, Ramp(), 2, PhaseA());
    for (int i = 0; i < kPoints; ++i) obs[i] += 3 * std::sin(0.7f * i);
    pattern->SetPowderPatternObs(Floats(obs));
    // Declared after the pattern and therefore destroyed before it, so the optimiser never
    // outlives the object it refers to.
    MonteCarloObj optimiser("one configuration");
    optimiser.GetAlgorithmOption().SetChoice(ALGORITHM_PARALLEL_TEMPERING);
    optimiser.AddRefinedObject(*pattern);
    // With this single cost at weight 1, the overall cost of the run is the pattern's R itself.
    optimiser.AddCostFunction(*pattern, 0, 1.0f);
    // No trials are allowed, so the configuration stays as it is and the printed costs can differ
    // only through the way they were computed.
    TrialCounter trials{0};
    std::string text;
    {
        CoutCapture out;
        optimiser.Optimize(trials, false, 0);
        // Copied out before the capture ends, since the checks below need the text.
        text = out.Text();
    }
    const std::size_t at = text.find("Overall cost:");
    ASSERT_NE(at, std::string::npos) << text;
    float current = 0, best = 0;
    // Reads the first report, the current cost followed by the best one in brackets. sscanf
    // returns 2 only if both numbers were read.
    ASSERT_EQ(std::sscanf(text.c_str() + at, "Overall cost:%f(%f)", &current, &best), 2) << text.substr(at, 60);
    // Writes back the value already there. Setting it still marks the scale as changed, so GetR
    // sums the components again instead of using what the run left.
    ParNamed(*pattern, "Scale_phase").SetValue(pattern->GetScaleFactor(1));
    const float fresh = pattern->GetR();
    EXPECT_GT(fresh, 1e-3f);
    EXPECT_NEAR(best, fresh, 1e-5f * fresh);
    EXPECT_NEAR(current, fresh, 1e-5f * fresh);
}

TEST(PowderRFactorTest, RFactorsNeedObservedData)
{
    auto pattern = MakePattern();
    pattern->AddComponent(*new FixedComponent("phase", true, PhaseA()));
    CoutCapture quiet;
    EXPECT_THROW(pattern->GetR(), KestrixException);
    EXPECT_THROW(pattern->GetRw(), KestrixException);
    EXPECT_THROW(pattern->FitScaleFactorForR(), KestrixException);
    EXPECT_THROW(pattern->GetCostFunctionValue(1), KestrixException);
    // The failed fits and the failed cost must not have touched the scale.
    EXPECT_EQ(pattern->GetScaleFactor(0), 1.0f);
}

// A real crystalline phase: two atoms in a cubic P1 cell, X-rays.
struct CrystalPhase {
    CrystalPhase()
        : crystal(MakeCrystal(4, 4, 4, 90, 90, 90, "P1",
                              {{"C1", "C", 0, 0, 0, 1.0f}, {"O1", "O", 0.3f, 0.2f, 0.1f, 1.0f}})),
          pattern(MakeGridPattern(10, 0.05f, 1200))
    {
        pattern->SetWavelength(1.5406f);
        phase = new PowderPatternDiffraction;
        phase->SetName("phase");
        phase->SetCrystal(*crystal);
        pattern->AddComponent(*phase);
        // Comes after AddComponent, because preparation reaches only the components the pattern
        // holds at that time.
        pattern->Prepare();
    }
    // Declared before the pattern, so it is destroyed after it: the phase inside the pattern
    // refers to this crystal.
    std::unique_ptr<Crystal> crystal;
    std::unique_ptr<PowderPattern> pattern;
    PowderPatternDiffraction* phase;
};

TEST(PowderRFactorTest, ACrystallinePhaseFitsItsOwnPattern)
{
    CrystalPhase setup;
    QuorVector<float> obs = setup.pattern->GetCalculatedPattern();
    // The data are the pattern's own intensities at scale 1 times 5, so the fit has to find scale
    // 5 with nothing left over.
    obs *= 5.0f;
    setup.pattern->SetPowderPatternObs(obs);
    EXPECT_NEAR(setup.pattern->GetCostFunctionValue(0), 0.0f, 1e-4f);
    EXPECT_NEAR(setup.pattern->GetScaleFactor(0), 5.0f, 1e-3f);
    EXPECT_NEAR(setup.pattern->GetCostFunctionValue(1), 0.0f, 1e-4f);
    // The integrated costs depend on the intervals the phase supplies, and here they only have to
    // be finite.
    for (int id : {2, 3}) EXPECT_TRUE(std::isfinite(setup.pattern->GetCostFunctionValue(id)));

    // Moving the atom changes the structure factors, the profile and R.
    Scatterer& atom = setup.crystal->GetScatterer(1);
    // Scatterer 1 is O1. The carbon stays at the origin, so moving x from 0.3 to 0.1 changes the
    // vector between the atoms. Shifting both together would leave the intensities of a P1 cell as
    // they were.
    for (long i = 0; i < atom.GetParCount(); ++i)
        if (atom.GetPar(i).GetName() == "x") atom.GetPar(i).SetValue(0.1f);
    EXPECT_GT(setup.pattern->GetCostFunctionValue(0), 1e-3f);
}

TEST(PowderRFactorTest, ACellWithoutVolumeCostsTheInvalidCellCost)
{
    CrystalPhase setup;
    QuorVector<float> obs = setup.pattern->GetCalculatedPattern();
    // Observed data are set first, as a cost without them throws and would hide the case tested
    // here.
    setup.pattern->SetPowderPatternObs(obs);
    for (const char* angle : {"alpha", "beta", "gamma"})
        for (long i = 0; i < setup.crystal->GetParCount(); ++i)
            if (setup.crystal->GetPar(i).GetName() == angle) setup.crystal->GetPar(i).SetValue(2.5f);
    // Three angles of 2.5 radians are 143.2 degrees each and add up to more than 360, which no
    // cell can have. The rest makes sense only if the crystal reports this.
    ASSERT_FALSE(setup.crystal->IsCellValid());
    // The four costs return the constant itself, hence the exact comparison: no fit or R factor is
    // worked out for such a cell.
    for (int id = 0; id < 4; ++id) EXPECT_EQ(setup.pattern->GetCostFunctionValue(id), kInvalidCellCost);
}

} // namespace
} // namespace KestrixTest
