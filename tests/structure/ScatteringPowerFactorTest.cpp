// Factors of the atomic scattering power for X-rays and neutrons, read from
// a data set whose sin(theta)/lambda values are given directly.
#include "structure/ScatteringPowerAtom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/KestrixException.h"
#include "tables/elements/ElementTables.h"
#include "tests/structure/FixedReflections.h"

namespace Kestrix {
namespace {

using KestrixTest::FixedReflections;

// Index 0 must stay at s = 0, where the form factor test takes its reference sum, and index 3 at
// 0.5, which the Biso test squares to 0.25.
const std::vector<float> kSinThetaOverLambda = {0.0f, 0.1f, 0.25f, 0.5f, 1.2f};

TEST(ScatteringPowerFactorTest, XRayFormFactorIsTheFiveGaussianSum)
{
    FixedReflections data(kSinThetaOverLambda);
    for (const char* symbol : {"Fe", "Fe3+", "O2-", "H"}) {
        SCOPED_TRACE(symbol);
        const ScatteringPowerAtom p(symbol, symbol, 1.0f);
        // A label added to the loop needs its own row in the table, since the lookup result is
        // dereferenced here.
        const FormFactor5& row = *FindFormFactor5(symbol);
        const QuorVector<float> f = p.GetScatteringFactor(data, -1);
        ASSERT_EQ(f.size(), static_cast<long>(kSinThetaOverLambda.size()));
        // At s = 0 each exponential is 1, so the factor is simply c plus the five a values.
        double atZero = row.c;
        for (float a : row.a) atZero += a;
        EXPECT_NEAR(f(0), atZero, 1e-4);
        for (std::size_t i = 0; i < kSinThetaOverLambda.size(); ++i) {
            const double s2 = double(kSinThetaOverLambda[i]) * kSinThetaOverLambda[i];
            double expected = row.c;
            for (int j = 0; j < 5; ++j) expected += row.a[j] * std::exp(-row.b[j] * s2);
            // The tolerance scales with the factor at s = 0: near 0.0026 for iron with its 26
            // electrons, near 0.0001 for hydrogen with one.
            EXPECT_NEAR(f(static_cast<long>(i)), expected, 1e-4 * std::fabs(atZero)) << i;
        }
    }
    // Iron at s = 0 carries about its 26 electrons.
    EXPECT_NEAR(ScatteringPowerAtom("Fe", "Fe", 1.0f).GetScatteringFactor(data, -1)(0), 26.0f, 0.05f);
}

// Y3+ has negative b1 and b4, yet its row holds over the whole range of the
// fits: 35.98, 5.42 and 1.26 electrons at 0, 2 and 6 per angstrom (cctbx's
// values), falling up to 5 and never taking the neutral atom's factor.
TEST(ScatteringPowerFactorTest, Y3PlusHasItsOwnFactorUpToSixPerAngstrom)
{
    // Steps of 0.1 from 0 to 6 make the index ten times s, so ion(20) below is the factor at s = 2
    // and ion(60) the one at 6.
    std::vector<float> s;
    for (int i = 0; i <= 60; ++i) s.push_back(0.1f * static_cast<float>(i));
    FixedReflections data(s);
    const QuorVector<float> ion = ScatteringPowerAtom("Y3+", "Y3+", 1.0f).GetScatteringFactor(data, -1);
    const QuorVector<float> neutral = ScatteringPowerAtom("Y", "Y", 1.0f).GetScatteringFactor(data, -1);
    EXPECT_NEAR(ion(0), 35.9772f, 2e-3f);
    EXPECT_NEAR(ion(20), 5.4240f, 2e-3f);
    EXPECT_NEAR(ion(60), 1.2635f, 2e-3f);
    EXPECT_NEAR(neutral(0), 39.0f, 0.05f);
    for (long i = 1; i < ion.size(); ++i) {
        SCOPED_TRACE(s[static_cast<std::size_t>(i)]);
        // The fall is required only up to index 50, s = 5; beyond it just the lower bound and the
        // difference from the neutral atom are held.
        if (i <= 50) {
            EXPECT_LT(ion(i), ion(i - 1));
        }
        EXPECT_GT(ion(i), 1.25f);
        // An exact inequality is enough, because a fallback to the neutral row would give
        // identical floats.
        EXPECT_NE(ion(i), neutral(i));
    }
}

TEST(ScatteringPowerFactorTest, NeutronFactorIsTheConstantScatteringLength)
{
    FixedReflections data(kSinThetaOverLambda);
    // Type 0 selects neutrons. The data set reads this public member on each query, so the switch
    // works after construction.
    data.radiation.SetRadiationType(0);
    struct Case {
        const char* symbol;
        float length;
    };
    // Deuterium and hydrogen are pinned to literal lengths of opposite sign, so a lost sign or
    // merged isotopes would show; iron only has to agree with the table.
    for (const Case& c : {Case{"D", 6.671f}, Case{"H", -3.739f}, Case{"Fe", FindNeutronScatteringLength("Fe")->realLength}}) {
        SCOPED_TRACE(c.symbol);
        const ScatteringPowerAtom p(c.symbol, c.symbol, 1.0f);
        const QuorVector<float> f = p.GetScatteringFactor(data, -1);
        ASSERT_EQ(f.size(), static_cast<long>(kSinThetaOverLambda.size()));
        for (long i = 0; i < f.size(); ++i) EXPECT_FLOAT_EQ(f(i), c.length) << i;
    }
}

TEST(ScatteringPowerFactorTest, TemperatureFactorFollowsBiso)
{
    FixedReflections data(kSinThetaOverLambda);
    ScatteringPowerAtom p("C1", "C", 1.5f);
    for (int radiation : {1, 0}) {
        data.radiation.SetRadiationType(radiation);
        const QuorVector<float> t = p.GetTemperatureFactor(data, -1);
        ASSERT_EQ(t.size(), static_cast<long>(kSinThetaOverLambda.size()));
        for (std::size_t i = 0; i < kSinThetaOverLambda.size(); ++i) {
            const float s = kSinThetaOverLambda[i];
            // With B = 1.5 and s = 0.5 the factor is exp(-0.375), about 0.687, under X-rays and
            // neutrons alike.
            EXPECT_NEAR(t(static_cast<long>(i)), std::exp(-1.5 * s * s), 1e-6) << i;
        }
    }
    // Parameter 0 is Biso here. Raising it to 3 must show in the next call without rebuilding the
    // power: at s = 0.5 the factor drops to exp(-0.75), about 0.472.
    p.GetPar(0L).SetValue(3.0f);
    EXPECT_NEAR(p.GetTemperatureFactor(data, -1)(3), std::exp(-3.0 * 0.25), 1e-6);
}

TEST(ScatteringPowerFactorTest, XRayResonantTermsAtTheDataWavelength)
{
    FixedReflections data(kSinThetaOverLambda);
    const ScatteringPowerAtom iron("Fe", "Fe", 1.0f);
    data.radiation.SetWavelength(1.54056f); // Cu K-alpha1
    EXPECT_NEAR(iron.GetResonantTermReal(data, -1)(0, 0), -1.1436f, 2e-3f);
    EXPECT_NEAR(iron.GetResonantTermImag(data, -1)(0, 0), 3.2089f, 2e-3f);
    EXPECT_EQ(iron.GetResonantTermReal(data, -1).rows(), 1);
    EXPECT_EQ(iron.GetResonantTermReal(data, -1).cols(), 1);

    // Above the last tabulated energy (30000 eV) the terms are 0, not the marker.
    data.radiation.SetWavelength(0.4f);
    // An energy of about 12398 / 0.4 = 30996 eV lies just past the table's end.
    EXPECT_EQ(iron.GetResonantTermReal(data, -1)(0, 0), 0.0f);
    EXPECT_EQ(iron.GetResonantTermImag(data, -1)(0, 0), 0.0f);

    // An element without resonant data has none.
    data.radiation.SetWavelength(1.54056f);
    const ScatteringPowerAtom neptunium("Np", "Np", 1.0f);
    EXPECT_EQ(neptunium.GetResonantTermReal(data, -1)(0, 0), 0.0f);
    EXPECT_EQ(neptunium.GetResonantTermImag(data, -1)(0, 0), 0.0f);
    // Missing resonant data must not cost the element its ordinary form factor.
    EXPECT_GT(neptunium.GetScatteringFactor(data, -1)(0), 80.0f);
}

TEST(ScatteringPowerFactorTest, NeutronResonantTermIsTheImaginaryLength)
{
    FixedReflections data(kSinThetaOverLambda);
    data.radiation.SetRadiationType(0);
    const ScatteringPowerAtom gadolinium("Gd", "Gd", 1.0f);
    // The real length is already returned by GetScatteringFactor, so a nonzero real term here
    // would count it twice.
    EXPECT_EQ(gadolinium.GetResonantTermReal(data, -1)(0, 0), 0.0f);
    EXPECT_FLOAT_EQ(gadolinium.GetResonantTermImag(data, -1)(0, 0), -13.82f);
    const ScatteringPowerAtom oxygen("O", "O", 1.0f);
    EXPECT_EQ(oxygen.GetResonantTermImag(data, -1)(0, 0), 0.0f);
}

TEST(ScatteringPowerFactorTest, ElementWithoutNeutronLengthFailsOnlyForNeutrons)
{
    FixedReflections data(kSinThetaOverLambda);
    // Name and symbol differ so that finding "Po" with its closing quote proves the message names
    // the element, not the power called Po1.
    const ScatteringPowerAtom polonium("Po1", "Po", 1.0f);
    EXPECT_FALSE(polonium.HasNeutronScatteringLength());
    EXPECT_EQ(polonium.GetAtomicNumber(), 84);
    EXPECT_GT(polonium.GetScatteringFactor(data, -1)(0), 80.0f);

    data.radiation.SetRadiationType(0);
    for (int which = 0; which < 3; ++which) {
        SCOPED_TRACE(which);
        // A call that does not throw leaves the message empty, and the searches below then fail
        // for that value of which.
        std::string message;
        try {
            if (which == 0) polonium.GetScatteringFactor(data, -1);
            if (which == 1) polonium.GetResonantTermReal(data, -1);
            if (which == 2) polonium.GetResonantTermImag(data, -1);
        } catch (const KestrixException& e) {
            message = e.GetMessage();
        }
        EXPECT_NE(message.find("no neutron scattering length"), std::string::npos) << message;
        EXPECT_NE(message.find("\"Po\""), std::string::npos) << message;
    }
    // The temperature factor does not depend on the element.
    EXPECT_EQ(polonium.GetTemperatureFactor(data, -1).size(), static_cast<long>(kSinThetaOverLambda.size()));
}

TEST(ScatteringPowerFactorTest, EmptyDataGiveEmptyFactors)
{
    FixedReflections data({});
    const ScatteringPowerAtom p("S", "S", 1.0f);
    EXPECT_EQ(p.GetScatteringFactor(data, -1).size(), 0);
    EXPECT_EQ(p.GetTemperatureFactor(data, -1).size(), 0);
    data.radiation.SetRadiationType(0);
    EXPECT_EQ(p.GetScatteringFactor(data, -1).size(), 0);
}

} // namespace
} // namespace Kestrix
