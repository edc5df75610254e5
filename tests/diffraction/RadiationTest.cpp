/*
 * Checks the description of the X-ray or neutron source: its type, spectrum, wavelength, tube
 * lines and polarisation rate. The tests build fresh Radiation objects, drive them through setters
 * or through the refinable wavelength parameter, and read the result back from getters, clocks and
 * printed text. A clock shows whether a call counted as a change, so it is copied before the call
 * and compared afterwards. Out-of-range values given from code throw and leave the object alone,
 * while the FromFile setters bring them into range and report a message.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "diffraction/DiffractionTypes.h"
#include "diffraction/Radiation.h"
#include "framework/RefinablePar.h"
#include "tests/diffraction/DiffractionTestSupport.h"

using namespace KestrixTest;

namespace {

// Print writes to std::cout, so its text is collected by a capture that lives only for this call;
// the text is read before the capture goes out of scope.
std::string PrintOf(const Radiation& radiation)
{
    CoutCapture capture;
    radiation.Print();
    return capture.Text();
}

} // namespace

TEST(Radiation, NewObjectIsMonochromaticXRayOfOneAngstrom)
{
    Radiation radiation;
    EXPECT_EQ(radiation.GetClassName(), "Radiation");
    EXPECT_EQ(radiation.GetRadiationType(), 1);
    EXPECT_EQ(radiation.GetSpectrumType(), 0);
    // Asserted rather than expected, because element 0 is read next.
    ASSERT_EQ(radiation.GetWavelength().size(), 1);
    EXPECT_FLOAT_EQ(radiation.GetWavelength()(0), 1.0f);
    EXPECT_FLOAT_EQ(radiation.GetXRayTubeAlpha2Alpha1Ratio(), 0.5f);
    EXPECT_FLOAT_EQ(radiation.GetXRayTubeDeltaLambda(), 0.0f);
    EXPECT_FLOAT_EQ(radiation.GetLinearPolarRate(), 0.0f);
    EXPECT_EQ(PrintOf(radiation), "Radiation: X-Ray,Wavelength= monochromatic: 1\n");

    // Options in order, with their choices.
    ASSERT_EQ(radiation.GetOptionCount(), 2);
    EXPECT_EQ(radiation.GetOption(0).GetName(), "Radiation");
    EXPECT_EQ(radiation.GetOption(0).GetChoiceName(0), "Neutron");
    EXPECT_EQ(radiation.GetOption(0).GetChoiceName(1), "X-Ray");
    EXPECT_EQ(radiation.GetOption(1).GetName(), "Spectrum");
    EXPECT_EQ(radiation.GetOption(1).GetChoiceName(0), "Monochromatic");
    EXPECT_EQ(radiation.GetOption(1).GetChoiceName(1), "X-Ray Tube");
}

TEST(Radiation, WavelengthParameterControlsTheWavelengthAndTicksItsClock)
{
    Radiation radiation;
    ASSERT_EQ(radiation.GetParCount(), 1);
    // The L matters: GetPar can also look a parameter up by pointer, as below, and a plain 0 would
    // convert equally well to a null pointer.
    RefinablePar& par = radiation.GetPar(0L);
    EXPECT_EQ(par.GetName(), "Wavelength");
    // Looking the parameter up by the address of the stored wavelength gives the same object, so
    // the parameter stands for that element itself and not for a copy of it.
    EXPECT_EQ(radiation.GetPar(radiation.GetWavelength().data()), &par);
    EXPECT_FLOAT_EQ(par.GetMin(), 0.05f);
    EXPECT_FLOAT_EQ(par.GetMax(), 20.0f);
    EXPECT_TRUE(par.IsLimited());
    EXPECT_TRUE(par.IsFixed());
    EXPECT_TRUE(par.IsUsed());
    EXPECT_FALSE(par.IsPeriodic());
    EXPECT_TRUE(par.GetType()->BelongsTo(gRadiationWavelengthRefParType));
    EXPECT_TRUE(par.GetType()->BelongsTo(gRadiationRefParType));

    const RefinableObjClock before = radiation.GetClockWavelength();
    par.SetValue(2.5f);
    EXPECT_FLOAT_EQ(radiation.GetWavelength()(0), 2.5f);
    EXPECT_TRUE(radiation.GetClockWavelength() > before);
    // Above the maximum of 20, so the value is held at 20 instead of being refused.
    par.SetValue(50.0f);
    EXPECT_FLOAT_EQ(radiation.GetWavelength()(0), 20.0f);
}

TEST(Radiation, EveryWavelengthChangeTicksTheClockEvenToTheSameValue)
{
    Radiation radiation;
    RefinableObjClock last = radiation.GetClockWavelength();
    // 1.0 is already the wavelength of a new object, so neither pass alters the value; `last`
    // moves on each time so that the second pass has to tick by itself.
    for (int i = 0; i < 2; ++i) {
        radiation.SetWavelength(1.0f);
        EXPECT_TRUE(radiation.GetClockWavelength() > last);
        last = radiation.GetClockWavelength();
    }
    radiation.SetWavelengthByName("CuA1");
    EXPECT_TRUE(radiation.GetClockWavelength() > last);
}

TEST(Radiation, NeutronsClearThePolarisationRateXRaysKeepIt)
{
    Radiation radiation;
    radiation.SetLinearPolarRate(0.8f);
    const RefinableObjClock before = radiation.GetClockRadiationType();
    // The type is X-ray already; setting it again must not reset the rate.
    radiation.SetRadiationType(1);
    EXPECT_FLOAT_EQ(radiation.GetLinearPolarRate(), 0.8f);
    radiation.SetRadiationType(0);
    EXPECT_EQ(radiation.GetRadiationType(), 0);
    EXPECT_FLOAT_EQ(radiation.GetLinearPolarRate(), 0.0f);
    EXPECT_TRUE(radiation.GetClockRadiationType() > before);
    EXPECT_EQ(PrintOf(radiation), "Radiation: Neutron,Wavelength= monochromatic: 1\n");
}

TEST(Radiation, AnodeNameGivesBothLinesOfTheTube)
{
    Radiation radiation;
    // Start from neutrons, so that the return to X-rays below can only come from the anode name.
    radiation.SetRadiationType(0);
    radiation.SetWavelengthByName("Cu", 0.5f);
    EXPECT_EQ(radiation.GetRadiationType(), 1);
    EXPECT_EQ(radiation.GetSpectrumType(), 1);
    EXPECT_EQ(radiation.GetXRayTubeName(), "Cu");
    EXPECT_NEAR(radiation.GetXRayTubeDeltaLambda(), 0.0038299561f, 1e-7f);
    EXPECT_FLOAT_EQ(radiation.GetXRayTubeAlpha2Alpha1Ratio(), 0.5f);
    // The mean of both lines, weighted 1 to 0.5: 1.54056 + 0.00383 * 0.5 / 1.5 = 1.54184.
    EXPECT_NEAR(radiation.GetWavelength()(0), 1.5418366f, 1e-6f);
    EXPECT_EQ(PrintOf(radiation), "Radiation: X-Ray,Wavelength= tube: Cu, Alpha1/Alpha2= 0.5\n");

    // A later plain wavelength leaves the spectrum as it was.
    radiation.SetWavelength(1.0f);
    EXPECT_FLOAT_EQ(radiation.GetWavelength()(0), 1.0f);
    EXPECT_EQ(radiation.GetSpectrumType(), 1);
}

TEST(Radiation, LineNameIsMonochromaticCaseIgnoredAndKeepsTheTubeSettings)
{
    Radiation radiation;
    radiation.SetWavelengthByName("Mo", 0.3f);
    const float delta = radiation.GetXRayTubeDeltaLambda();
    // Given a non-zero value so that the reset to 0 by the next call shows.
    radiation.SetLinearPolarRate(0.4f);
    // A single line has no alpha2 partner, so the 0.9 is not stored: the ratio stays at the 0.3
    // given with Mo.
    radiation.SetWavelengthByName("cua1", 0.9f);
    EXPECT_EQ(radiation.GetSpectrumType(), 0);
    EXPECT_FLOAT_EQ(radiation.GetWavelength()(0), 1.54056f);
    EXPECT_FLOAT_EQ(radiation.GetXRayTubeAlpha2Alpha1Ratio(), 0.3f);
    EXPECT_FLOAT_EQ(radiation.GetXRayTubeDeltaLambda(), delta);
    EXPECT_FLOAT_EQ(radiation.GetLinearPolarRate(), 0.0f);
    // The name is kept as typed, not respelled as CuA1.
    EXPECT_EQ(radiation.GetXRayTubeName(), "cua1");
}

TEST(Radiation, UnknownNameIsReportedAndChangesNothing)
{
    // A name must match in full apart from case: "CuK", or "Cu " with its trailing space, does not
    // count as Cu.
    for (const char* name : {"Xx", "CuK", "", "Cu "}) {
        Radiation radiation;
        // Neither value is the default, so a call that reset the object before refusing the name
        // would be noticed.
        radiation.SetRadiationType(0);
        radiation.SetWavelength(2.0f);
        const RefinableObjClock clock = radiation.GetClockWavelength();
        // Starts after the set-up, so that the one message counted comes from the name.
        UserMessageCapture messages;
        radiation.SetWavelengthByName(name, 0.5f);
        ASSERT_EQ(messages.Messages().size(), 1u) << name;
        EXPECT_NE(messages.Messages()[0].find("\"" + std::string(name) + "\""), std::string::npos);
        EXPECT_EQ(radiation.GetRadiationType(), 0) << name;
        EXPECT_EQ(radiation.GetSpectrumType(), 0) << name;
        EXPECT_FLOAT_EQ(radiation.GetWavelength()(0), 2.0f) << name;
        EXPECT_EQ(radiation.GetXRayTubeName(), "") << name;
        EXPECT_FALSE(radiation.GetClockWavelength() > clock) << name;
    }
}

TEST(Radiation, RangeChecksOfTheTubeAndPolarisationSettings)
{
    // NaN compares false with every number, so a plain test such as x < 0 would let it through; it
    // is tried here to see that the checks catch it.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Radiation radiation;
    radiation.SetWavelength(2.0f);

    // Refused from code, nothing changed.
    EXPECT_THROW(radiation.SetWavelengthByName("Cu", -0.1f), KestrixException);
    EXPECT_THROW(radiation.SetWavelengthByName("Cu", nan), KestrixException);
    // Cu is a known name, so only the ratio stood against the two calls; it is checked before
    // spectrum, wavelength or name is stored.
    EXPECT_EQ(radiation.GetSpectrumType(), 0);
    EXPECT_FLOAT_EQ(radiation.GetWavelength()(0), 2.0f);
    EXPECT_EQ(radiation.GetXRayTubeName(), "");

    // The permitted range is above -1 up to and including 1, so -1 itself is refused and 1
    // accepted.
    for (float bad : {-1.0f, -1.5f, 1.0001f, nan}) {
        EXPECT_THROW(radiation.SetLinearPolarRate(bad), KestrixException) << bad;
    }
    EXPECT_FLOAT_EQ(radiation.GetLinearPolarRate(), 0.0f);
    for (float good : {-0.999f, 0.0f, 1.0f}) {
        radiation.SetLinearPolarRate(good);
        EXPECT_FLOAT_EQ(radiation.GetLinearPolarRate(), good);
    }
    EXPECT_THROW(radiation.SetXRayTubeAlpha2Alpha1Ratio(-0.01f), KestrixException);
    EXPECT_THROW(radiation.SetXRayTubeDeltaLambda(nan), KestrixException);
    radiation.SetXRayTubeAlpha2Alpha1Ratio(0.0f);
    EXPECT_FLOAT_EQ(radiation.GetXRayTubeAlpha2Alpha1Ratio(), 0.0f);

    // From a file: brought into range, with a message.
    struct Case {
        float in;
        float out;
        bool message;
    };
    // The lower end is open, so -1 becomes the next float above it; NaN has no nearest value in
    // the range and becomes 0.
    const Case rates[] = {{0.25f, 0.25f, false}, {1.0f, 1.0f, false}, {3.0f, 1.0f, true},
                          {-1.0f, std::nextafter(-1.0f, 0.0f), true}, {nan, 0.0f, true}};
    for (const Case& c : rates) {
        UserMessageCapture messages;
        radiation.SetLinearPolarRateFromFile(c.in);
        // Compared exactly: EXPECT_FLOAT_EQ tolerates a few units in the last place and could not
        // tell -1 from its neighbour.
        EXPECT_EQ(radiation.GetLinearPolarRate(), c.out) << c.in;
        EXPECT_EQ(messages.Messages().size(), c.message ? 1u : 0u) << c.in;
    }
    // NaN falls back to 0.5, the ratio of a new object. The case before it leaves 0, so the 0.5
    // cannot be a leftover.
    const Case ratios[] = {{0.7f, 0.7f, false}, {-2.0f, 0.0f, true}, {nan, 0.5f, true}};
    for (const Case& c : ratios) {
        UserMessageCapture messages;
        radiation.SetXRayTubeAlpha2Alpha1RatioFromFile(c.in);
        EXPECT_EQ(radiation.GetXRayTubeAlpha2Alpha1Ratio(), c.out) << c.in;
        EXPECT_EQ(messages.Messages().size(), c.message ? 1u : 0u) << c.in;
    }
}

TEST(Radiation, CopyIsIndependentWithFreshClocks)
{
    Radiation radiation;
    radiation.SetWavelengthByName("Ag", 0.4f);
    Radiation copy(radiation);
    EXPECT_EQ(copy.GetRadiationType(), 1);
    EXPECT_EQ(copy.GetSpectrumType(), 1);
    EXPECT_EQ(copy.GetXRayTubeName(), "Ag");
    EXPECT_FLOAT_EQ(copy.GetWavelength()(0), radiation.GetWavelength()(0));
    EXPECT_FLOAT_EQ(copy.GetXRayTubeDeltaLambda(), radiation.GetXRayTubeDeltaLambda());
    EXPECT_FLOAT_EQ(copy.GetXRayTubeAlpha2Alpha1Ratio(), 0.4f);
    // The copy's clock is not taken over from the source but is later, so a comparison of clocks
    // sees the copy as newly changed.
    EXPECT_TRUE(copy.GetClockWavelength() > radiation.GetClockWavelength());

    // The copy's parameter controls the copy's own wavelength.
    ASSERT_EQ(copy.GetParCount(), 1);
    // A parameter copied together with its pointer would write into the source object; the last
    // check excludes that.
    copy.GetPar(0L).SetValue(3.0f);
    EXPECT_FLOAT_EQ(copy.GetWavelength()(0), 3.0f);
    EXPECT_NE(radiation.GetWavelength()(0), 3.0f);
}
