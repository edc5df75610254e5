/*
 * Checks the Lorentz, polarisation and slit aperture factors against values worked out by hand for
 * three (h 0 0) reflections. The corrections are built on the fixture's data object and give their
 * factors through GetCorr, so a test changes the wavelength or the polarisation rate and then asks
 * again. Whether a call recomputed is read from the correction's clock: a copy taken earlier
 * compares as older only if the factors were computed anew in between.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>

#include "diffraction/ScatteringCorr.h"
#include "tests/diffraction/DiffractionTestSupport.h"

namespace KestrixTest {
namespace {

// Reflections (h 0 0) of a 10 A cubic P1 cell: at lambda = 10 A, (1 0 0)
// lies at theta = 30 degrees, (2 0 0) at 90 and (3 0 0) cannot be reached;
// at lambda = 10 sqrt(2), (1 0 0) lies at 45 degrees.
class CorrectionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        crystal = MakeCrystal(10, 10, 10, 90, 90, 90, "P1", {});
        data.SetCrystal(*crystal);
        SetReflections(data, {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
        // With a = 10 and lambda = 10, sin(theta) = lambda h / (2a) = h / 2, which gives 0.5, 1
        // and 1.5 for the three reflections.
        data.GetRadiation().SetWavelength(10.0f);
    }
    void TearDown() override { data.GetRadiation().SetLinearPolarRate(0.0f); }

    // Being declared before data, the crystal is destroyed after it: members go in reverse order,
    // and data still refers to this crystal.
    std::unique_ptr<Crystal> crystal;
    TestScatteringData data;
};

TEST_F(CorrectionsTest, NamesAreTheClassNames)
{
    LorentzCorr lorentz(data);
    PolarizationCorr polar(data);
    PowderSlitApertureCorr slit(data);
    EXPECT_EQ(lorentz.GetName(), "LorentzCorr");
    EXPECT_EQ(lorentz.GetClassName(), "LorentzCorr");
    EXPECT_EQ(polar.GetName(), "PolarizationCorr");
    EXPECT_EQ(polar.GetClassName(), "PolarizationCorr");
    EXPECT_EQ(slit.GetName(), "PowderSlitApertureCorr");
    EXPECT_EQ(slit.GetClassName(), "PowderSlitApertureCorr");
}

TEST_F(CorrectionsTest, FactorsAtThirtyAndFortyFiveDegrees)
{
    struct Case {
        float wavelength;
        float polarRate;
        float lorentz, slit, polar;
    };
    // With polarisation rate f, A = (1 - f) / (1 + f) and P = (1 + A cos^2(2 theta)) / (1 + A): at
    // theta = 30 and f = 0, A = 1 and P = 1.25 / 2 = 0.625. The Lorentz factor is 1 / sin(2 theta)
    // = 1 / sin(60) = 1.1547, the slit factor 1 / sin(theta) = 2.
    const Case cases[] = {
        {10.0f, 0.0f, 1.1547005f, 2.0f, 0.625f},                       // theta 30
        {10.0f, 1.0f, 1.1547005f, 2.0f, 1.0f},                         // fully polarised: A = 0
        {10.0f, 0.5f, 1.1547005f, 2.0f, (1 + 0.25f / 3) / (4.0f / 3)}, // A = 1/3
        {14.142136f, 0.0f, 1.0f, 1.4142135f, 0.5f},                    // theta 45: P = 1 / (1 + A)
        {14.142136f, 0.5f, 1.0f, 1.4142135f, 0.75f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "lambda " << c.wavelength << ", f " << c.polarRate);
        data.GetRadiation().SetWavelength(c.wavelength);
        data.GetRadiation().SetLinearPolarRate(c.polarRate);
        // New objects in each pass, so the factors come from a first computation and not from one
        // kept from the previous case.
        LorentzCorr lorentz(data);
        PolarizationCorr polar(data);
        PowderSlitApertureCorr slit(data);
        EXPECT_NEAR(lorentz.GetCorr()(0), c.lorentz, 2e-5f);
        EXPECT_NEAR(slit.GetCorr()(0), c.slit, 2e-5f);
        EXPECT_NEAR(polar.GetCorr()(0), c.polar, 2e-6f);
    }
}

TEST_F(CorrectionsTest, OneFactorPerReflectionAndUnreachableOnesGiveZero)
{
    // sin(theta)/lambda is 0.05 for (1 0 0) and 0.1 for (2 0 0), so the limit falls between them,
    // yet the factors below still have one entry per reflection.
    data.SetMaxSinThetaOvLambda(0.06f); // only (1 0 0) is active
    LorentzCorr lorentz(data);
    PolarizationCorr polar(data);
    PowderSlitApertureCorr slit(data);
    const QuorVector<float>& l = lorentz.GetCorr();
    const QuorVector<float>& s = slit.GetCorr();
    const QuorVector<float>& p = polar.GetCorr();
    ASSERT_EQ(l.size(), 3);
    ASSERT_EQ(s.size(), 3);
    ASSERT_EQ(p.size(), 3);
    // theta = 90 degrees: 1/sin(180) has no finite value, the slit factor is 1.
    EXPECT_EQ(l(1), 0.0f);
    EXPECT_NEAR(s(1), 1.0f, 1e-6f);
    // (3 0 0) is beyond the beam's reach.
    EXPECT_EQ(l(2), 0.0f);
    EXPECT_EQ(s(2), 0.0f);
    for (long i = 0; i < 3; ++i) EXPECT_TRUE(std::isfinite(p(i)));
}

TEST_F(CorrectionsTest, RecomputedOnlyWhenTheAnglesChange)
{
    LorentzCorr lorentz(data);
    PowderSlitApertureCorr slit(data);
    // The first call computes, whatever the theta clock says.
    EXPECT_NEAR(lorentz.GetCorr()(0), 1.1547005f, 2e-5f);
    EXPECT_NEAR(slit.GetCorr()(0), 2.0f, 2e-5f);
    // Copies, not references, so they keep the time of this computation while the corrections' own
    // clocks move on.
    const RefinableObjClock lorentzClock = lorentz.GetClockCorr();
    const RefinableObjClock slitClock = slit.GetClockCorr();
    EXPECT_TRUE(RefinableObjClock() < lorentzClock);

    lorentz.GetCorr();
    slit.GetCorr();
    EXPECT_FALSE(lorentzClock < lorentz.GetClockCorr());
    EXPECT_FALSE(slitClock < slit.GetClockCorr());

    data.GetRadiation().SetWavelength(14.142136f);
    EXPECT_NEAR(lorentz.GetCorr()(0), 1.0f, 2e-5f);
    EXPECT_NEAR(slit.GetCorr()(0), 1.4142135f, 2e-5f);
    EXPECT_TRUE(lorentzClock < lorentz.GetClockCorr());
    EXPECT_TRUE(slitClock < slit.GetClockCorr());
}

TEST_F(CorrectionsTest, PolarisationFollowsARelativeChangeOfAOfAtLeast1e4)
{
    PolarizationCorr polar(data);
    polar.GetCorr();
    const RefinableObjClock first = polar.GetClockCorr();

    data.GetRadiation().SetLinearPolarRate(0.00001f); // A moves by 2e-5 relative
    // A recomputed factor would be about 0.6250038, outside the few rounding steps EXPECT_FLOAT_EQ
    // allows, so this shows that the old value was kept.
    EXPECT_FLOAT_EQ(polar.GetCorr()(0), 0.625f);
    EXPECT_FALSE(first < polar.GetClockCorr());

    data.GetRadiation().SetLinearPolarRate(0.5f);
    EXPECT_NEAR(polar.GetCorr()(0), (1 + 0.25f / 3) / (4.0f / 3), 2e-6f);
    EXPECT_TRUE(first < polar.GetClockCorr());
}

TEST_F(CorrectionsTest, FailureOfTheDataKeepsThePreviousFactors)
{
    LorentzCorr lorentz(data);
    lorentz.GetCorr();
    const RefinableObjClock clock = lorentz.GetClockCorr();
    data.GetRadiation().SetWavelength(0.0f);
    {
        CoutCapture quiet;
        EXPECT_THROW(lorentz.GetCorr(), std::domain_error);
    }
    // False both ways round means the clock equals the earlier copy: the failed call did not count
    // as a computation.
    EXPECT_FALSE(clock < lorentz.GetClockCorr());
    EXPECT_FALSE(lorentz.GetClockCorr() < clock);

    TestScatteringData noCrystal;
    PowderSlitApertureCorr slit(noCrystal);
    {
        CoutCapture quiet;
        EXPECT_THROW(slit.GetCorr(), KestrixException);
    }
    EXPECT_FALSE(RefinableObjClock() < slit.GetClockCorr()); // still nothing computed
}

} // namespace
} // namespace KestrixTest
