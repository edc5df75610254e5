/*
 * Tests a powder phase from its parameters and reflection list through intensities and peak
 * placement to the calculated pattern. All tests but the one on construction build a PhaseSetup,
 * which joins a crystal, a pattern and a phase, and compare what the phase returns with values
 * worked out here. Placed builds an expected pattern from the phase's own profile matrix, so those
 * checks cover where each row lands and with what weight, not the shape of the peak. Whether
 * something was recalculated is read from clocks: a copy taken earlier compares less than the
 * phase's clock only if that clock has moved since.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include "diffraction/DiffractionTypes.h"
#include "diffraction/PowderWindowHooks.h"
#include "structure/Scatterer.h"
#include "tests/diffraction/PowderPhaseTestSupport.h"

using namespace KestrixTest;

namespace {

// Calculated pattern expected from placing rows of the profile matrix:
// (row, intensity, 2theta) triples, positions through the pattern's index.
QuorVector<float> Placed(const PhaseSetup& s, const std::vector<std::tuple<long, float, float>>& peaks)
{
    const long nbPoint = s.pattern->GetPointCount();
    QuorVector<float> calc(nbPoint);
    calc = 0.0f;
    const QuorMatrix<float>& m = s.phase->ProfileMatrix();
    // A matrix row holds 2n + 1 points with the peak at column n. With n = 40, a peak at index 385
    // fills points 345 to 425.
    const long n = s.phase->HalfWidth();
    for (const auto& [row, intensity, twoTheta] : peaks) {
        const long first = s.pattern->GetPointIndex(twoTheta) - n;
        // Columns that fall off either end of the pattern are skipped, and overlapping peaks add
        // up.
        for (long k = 0; k <= 2 * n; ++k)
            if (first + k >= 0 && first + k < nbPoint) calc(first + k) += intensity * m(row, k);
    }
    return calc;
}

void ExpectSamePattern(const QuorVector<float>& a, const QuorVector<float>& b, const char* what)
{
    ASSERT_EQ(a.size(), b.size()) << what;
    // The tolerance is relative to the largest value of a. The floor keeps it above zero for an
    // all-zero pattern, where b may then differ from zero by no more than 1e-35.
    const float scale = std::max(MaxAbsElement(a), 1e-30f);
    for (long i = 0; i < a.size(); ++i) ASSERT_NEAR(a(i), b(i), 1e-5f * scale) << what << ", point " << i;
}

} // namespace

TEST(PowderDiffraction, ConstructionGivesAScalablePseudoVoigtPhase)
{
    // The registry is global and may already hold components, so the test checks the change in its
    // count and not the count itself.
    const long before = gPowderPatternComponentRegistry.GetCount();
    auto* phase = new PowderPatternDiffraction;
    EXPECT_EQ(gPowderPatternComponentRegistry.GetCount(), before + 1);
    EXPECT_EQ(phase->GetClassName(), "PowderPatternDiffraction");
    EXPECT_TRUE(phase->IsScalable());
    EXPECT_TRUE(phase->GetIgnoreImagScattFact());
    EXPECT_FLOAT_EQ(phase->GetProfileWidthFactor(), 5);
    const RefObjOpt& type = phase->GetProfileTypeOption();
    EXPECT_EQ(type.GetName(), "Profile Type");
    EXPECT_EQ(type.GetChoice(), PROFILE_PSEUDO_VOIGT);
    ASSERT_EQ(type.GetChoiceCount(), 3);
    EXPECT_EQ(type.GetChoiceName(0), "Gaussian");
    EXPECT_EQ(type.GetChoiceName(1), "Lorentzian");
    EXPECT_EQ(type.GetChoiceName(2), "Pseudo-Voigt");
    EXPECT_EQ(phase->GetOptionCount(), 1);

    struct Row {
        const char* name;
        float value, min, max, displayScale;
        const RefParType* type;
    };
    // The display scale is (180 / pi)^2, from square radians to square degrees: the limit
    // 0.00030461742 shows as 1, and the default W of 3e-5 as about 0.098.
    const Row rows[] = {{"U", 0, -0.00030461742f, 0.00030461742f, 3282.806f, gScattDataProfileWidthRefParType},
                        {"V", 0, -0.00030461742f, 0.00030461742f, 3282.806f, gScattDataProfileWidthRefParType},
                        {"W", 3e-5f, 0, 0.00030461742f, 3282.806f, gScattDataProfileWidthRefParType},
                        {"Eta0", 0.5f, 0, 1, 1, gScattDataProfileTypeRefParType},
                        {"Eta1", 0, -1, 1, 1, gScattDataProfileTypeRefParType}};
    for (const Row& row : rows) {
        const RefinablePar& par = ParNamed(*phase, row.name);
        EXPECT_FLOAT_EQ(par.GetValue(), row.value) << row.name;
        EXPECT_FLOAT_EQ(par.GetMin(), row.min) << row.name;
        EXPECT_FLOAT_EQ(par.GetMax(), row.max) << row.name;
        EXPECT_FLOAT_EQ(par.GetDisplayMax(), row.max * row.displayScale) << row.name;
        EXPECT_TRUE(par.IsFixed() && par.IsLimited() && par.IsUsed() && !par.IsPeriodic()) << row.name;
        EXPECT_EQ(par.GetType(), static_cast<const RefParType*>(row.type)) << row.name;
    }
    EXPECT_NO_THROW(ParNamed(*phase, "Global Biso"));
    // Five profile parameters and "Global Biso".
    EXPECT_EQ(phase->GetParCount(), 6);
    // Find returns an index, so 0 means that the texture is the first sub-object, not that it is
    // missing.
    EXPECT_EQ(phase->GetSubObjects().Find(&phase->GetTexture()), 0);

    // Without a pattern there is no radiation, and no window library here.
    EXPECT_THROW(phase->GetRadiation(), KestrixException);
    EXPECT_THROW(phase->WXCreate(nullptr), KestrixException);
    delete phase;
    EXPECT_EQ(gPowderPatternComponentRegistry.GetCount(), before);
}

TEST(PowderDiffraction, CloneCopiesTheProfileSettingsOnly)
{
    PhaseSetup s(OneAtomCubic(5), 10, 0.02f, 2000);
    // The original gets its reflections first, so the copy's count of 0 below shows that the list
    // was left behind.
    s.phase->Prepare();
    // Profile type, V and Eta1 are moved off their defaults, since a copy that was merely
    // constructed anew would otherwise pass the checks on them.
    s.phase->GetProfileTypeOption().SetChoice(PROFILE_LORENTZIAN);
    ParNamed(*s.phase, "V").SetValue(-1e-5f);
    ParNamed(*s.phase, "Eta1").SetValue(0.25f);
    {
        CoutCapture quiet;
        s.phase->GetTexture().AddPhase(0.5f, 0.8f, 1, 0, 0);
    }
    std::unique_ptr<PowderPatternDiffraction> copy(s.phase->Clone());
    EXPECT_EQ(copy->GetProfileTypeOption().GetChoice(), PROFILE_LORENTZIAN);
    EXPECT_FLOAT_EQ(copy->GetV(), -1e-5f);
    EXPECT_FLOAT_EQ(copy->GetW(), 3e-5f);
    EXPECT_FLOAT_EQ(copy->GetEta0(), 0.5f);
    EXPECT_FLOAT_EQ(copy->GetEta1(), 0.25f);
    EXPECT_FALSE(copy->HasCrystal());
    EXPECT_EQ(copy->GetReflectionCount(), 0);
    EXPECT_FALSE(copy->IsScalable());
    // The profile values are copied, but U, V, W, Eta0 and Eta1 are not among the copy's
    // parameters.
    EXPECT_EQ(copy->GetParCount(), 1); // "Global Biso"
    EXPECT_EQ(copy->GetTexture().GetPhaseCount(), 0);
    // It reads the radiation of the original's pattern, which it did not join,
    // and can join another.
    EXPECT_EQ(&copy->GetRadiation(), &s.pattern->GetRadiation());
    EXPECT_EQ(copy->GetPowderPattern(), nullptr);
    EXPECT_EQ(s.pattern->GetComponentCount(), 1);
    PowderPattern other;
    // The pattern deletes the components it holds, so the unique_ptr must give up the copy before
    // AddComponent or it would be deleted twice.
    PowderPatternDiffraction* joined = copy.release();
    other.AddComponent(*joined);
    EXPECT_EQ(&joined->GetRadiation(), &other.GetRadiation());
}

TEST(PowderDiffraction, ReflectionsAreGeneratedUpToTheEndOfThePatternAndRegeneratedOnPrepare)
{
    // 5 A cubic, 1.5406 A: (1 0 0) at 2theta 17.7, (1 1 0) at 25.2, (1 1 1)
    // at 31.0 degrees.
    PhaseSetup s(OneAtomPm3m(5), 10, 0.02f, 1000); // 2theta max = 30 degrees
    s.phase->Prepare();
    ASSERT_EQ(s.phase->GetReflectionCount(), 2); // (1 0 0) x 6, (1 1 0) x 12
    EXPECT_EQ(s.phase->GetMultiplicity()(0), 6);
    EXPECT_EQ(s.phase->GetMultiplicity()(1), 12);
    for (int i = 0; i < 2; ++i) EXPECT_LT(2 * s.phase->GetTheta()(i), s.pattern->Get2ThetaMax());

    // Nothing changed: no new list.
    RefinableObjClock hkl = s.phase->HKLClock();
    s.phase->Prepare();
    EXPECT_FALSE(hkl < s.phase->HKLClock());

    // A larger cell: the list stays until the next Prepare.
    ParNamed(*s.crystal, "a").SetValue(7);
    EXPECT_EQ(s.phase->GetReflectionCount(), 2);
    EXPECT_FALSE(hkl < s.phase->HKLClock());
    s.phase->Prepare();
    EXPECT_TRUE(hkl < s.phase->HKLClock());
    // With a = 7, (2 1 0) lies at 28.5 degrees and (2 1 1) at 31.3, past the end of the grid at
    // 30.
    EXPECT_EQ(s.phase->GetReflectionCount(), 5); // up to (2 1 0)

    // A wider grid regenerates too.
    hkl = s.phase->HKLClock();
    // 2000 steps of 0.02 degrees move the end of the grid from 30 to 50 degrees.
    s.pattern->Set2ThetaGrid(10 * kDeg, 0.02f * kDeg, 2000);
    s.phase->Prepare();
    EXPECT_TRUE(hkl < s.phase->HKLClock());
    EXPECT_GT(s.phase->GetReflectionCount(), 4);

    // So does a new crystal, whatever its clocks.
    auto other = OneAtomPm3m(5);
    s.phase->SetCrystal(*other);
    s.phase->Prepare();
    // With a = 5, (2 1 1) lies at 44.3 degrees and the next reflection, (2 2 0), at 51.7.
    EXPECT_EQ(s.phase->GetReflectionCount(), 6); // up to (2 1 1) below 50 degrees
    // other is declared after s and so destroyed before it. The phase returns to its first crystal
    // beforehand, or it would be left with none.
    s.phase->SetCrystal(*s.crystal);
}

TEST(PowderDiffraction, IntensitiesAreSquaredStructureFactorsTimesMultiplicityAndCorrections)
{
    struct Case {
        const char* what;
        int radiationType;
        float polarisation;
        std::vector<float> texturePhase; // empty: none
        bool polarised;
    };
    const Case cases[] = {
        {"X-rays", 1, 0, {}, true},
        {"neutrons ignore the polarisation", 0, 0.5f, {}, false},
        {"texture of March coefficient 1", 1, 0, {0.6f, 1, 1, 1, 0}, true},
    };
    for (const Case& c : cases) {
        PhaseSetup s(MakeCrystal(4, 4.5f, 5, 90, 90, 90, "P 21 21 21",
                                 {{"C1", "C", 0.1f, 0.2f, 0.3f, 1.0f}, {"O1", "O", 0.3f, 0.7f, 0.1f, 1.0f}}),
                     10, 0.02f, 5000);
        s.pattern->SetRadiationType(c.radiationType);
        // A polarisation of 0 in the table means that the radiation keeps its own setting.
        if (c.polarisation != 0) s.pattern->GetRadiation().SetLinearPolarRate(c.polarisation);
        // A March coefficient of 1 means no preferred orientation, so the expected intensity below
        // has no texture factor and the case still has to match it.
        if (!c.texturePhase.empty()) {
            CoutCapture quiet;
            const auto& p = c.texturePhase;
            s.phase->GetTexture().AddPhase(p[0], p[1], p[2], p[3], p[4]);
        }
        s.phase->Prepare();
        const QuorVector<float>& intensity = s.phase->Intensities();
        const QuorVector<float>& f2 = s.phase->GetStructureFactorSq();
        const QuorVector<float>& theta = s.phase->GetTheta();
        // Makes sure that the loop has reflections to check; with an empty list it would pass
        // without testing anything.
        ASSERT_GT(s.phase->GetReflectionCount(), 20) << c.what;
        for (int i = 0; i < s.phase->GetReflectionCount(); ++i) {
            const float t = theta(i);
            // The Lorentz factor, then for X-rays the polarisation factor. At theta = 30 degrees
            // they are 2.309 and 0.625, which gives 1.443.
            float corr = 1 / (std::sin(2 * t) * std::sin(t));
            if (c.polarised) corr *= (1 + std::cos(2 * t) * std::cos(2 * t)) / 2;
            EXPECT_NEAR(s.phase->Correction()(i), corr, 2e-5f * corr) << c.what << " " << i;
            const float expected = f2(i) * s.phase->GetMultiplicity()(i) * corr;
            EXPECT_NEAR(intensity(i), expected, 2e-5f * expected) << c.what << " " << i;
        }
    }
}

TEST(PowderDiffraction, SwitchingToNeutronsDropsThePolarisationFactor)
{
    PhaseSetup s(OneAtomCubic(5), 10, 0.02f, 3000);
    s.phase->Prepare();
    const float t = s.phase->GetTheta()(0);
    const float lp = 1 / (std::sin(2 * t) * std::sin(t));
    EXPECT_NEAR(s.phase->Correction()(0), lp * (1 + std::cos(2 * t) * std::cos(2 * t)) / 2, 1e-5f * lp);
    s.pattern->SetRadiationType(0);
    // There is no Prepare after the switch: Correction() itself has to bring the factor up to
    // date. The expected value reuses the angle read before, so it also needs theta to be
    // unchanged.
    EXPECT_NEAR(s.phase->Correction()(0), lp, 1e-5f * lp);
}

TEST(PowderDiffraction, ReflectionsCloserThanATenthOfAMilliradianArePlacedAsOnePeak)
{
    // (1 0 0) and (0 1 0) of a nearly tetragonal cell: theta differs by
    // about 0.0077 rad per A of b - a.
    for (const float db : {0.0065f, 0.026f}) {
        PhaseSetup s(MakeCrystal(10, 10 + db, 12, 90, 90, 90, "P1", {{"C1", "C", 0, 0, 0, 1.0f}}), 5, 0.01f, 1000);
        s.SetReflections({{0, 1, 0}, {1, 0, 0}});
        const QuorVector<float>& theta = s.phase->GetTheta();
        // b is longer than a, so (0 1 0) has the smaller angle and comes first. The rows and
        // intensities given to Placed rely on this order.
        ASSERT_LT(theta(0), theta(1));
        const float dTheta = theta(1) - theta(0);
        const QuorVector<float> intensity = s.phase->Intensities();
        const QuorVector<float>& calc = s.phase->GetCalculatedPattern();
        if (db < 0.01f) {
            ASSERT_LT(dTheta, 0.0001f);
            // A group is placed once, with the summed intensity, at the position and with the
            // profile row of its first reflection.
            ExpectSamePattern(calc, Placed(s, {{0, intensity(0) + intensity(1), 2 * theta(0)}}), "one group");
        } else {
            ASSERT_GT(dTheta, 0.0001f);
            ExpectSamePattern(
                calc, Placed(s, {{0, intensity(0), 2 * theta(0)}, {1, intensity(1), 2 * theta(1)}}), "two groups");
        }
    }
}

TEST(PowderDiffraction, TubeSpectrumPlacesADoubletAroundEachReflection)
{
    PhaseSetup s(OneAtomCubic(5), 10, 0.01f, 3000);
    s.SetReflections({{1, 1, 0}});
    // Copied by value, because the phase recalculates its pattern after each change of the
    // radiation below.
    const QuorVector<float> mono = s.phase->GetCalculatedPattern();

    // Both lines at the reflection's position: the monochromatic pattern.
    Radiation& radiation = s.pattern->GetRadiation();
    s.pattern->SetWavelengthByName("Cu", 0.5f);
    // Choosing the tube by name sets its own wavelength. Going back to 1.5406 puts the reflection
    // where the monochromatic pattern had it, and the next check makes sure that the spectrum is
    // still the tube's.
    s.pattern->SetWavelength(1.5406f);
    ASSERT_EQ(radiation.GetSpectrumType(), 1);
    radiation.SetXRayTubeDeltaLambda(0);
    ExpectSamePattern(s.phase->GetCalculatedPattern(), mono, "tube with delta lambda 0");

    // Lines far apart: 2/3 of the intensity at theta1, 1/3 at theta2.
    // 0.2 A apart, the two rows do not overlap.
    radiation.SetXRayTubeDeltaLambda(0.2f);
    const float theta = s.phase->GetTheta()(0);
    const float intensity = s.phase->Intensities()(0);
    // Bragg's law differentiated: dtheta = tan(theta) * dlambda / lambda. For (1 1 0) this is
    // about 0.029 rad.
    const float shift = 0.2f / 1.5406f * std::tan(theta);
    // The second line has half the weight of the first, so shifts of -1/3 and +2/3 keep the
    // weighted mean at theta. Here they are about -0.0097 and +0.0193 rad, which puts the peaks
    // 3.3 degrees apart in 2theta.
    const float theta1 = theta - 0.5f / 1.5f * shift;
    const float theta2 = theta + 1 / 1.5f * shift;
    const QuorVector<float>& tube = s.phase->GetCalculatedPattern();
    ExpectSamePattern(tube, Placed(s, {{0, intensity / 1.5f, 2 * theta1}, {0, 0.5f * intensity / 1.5f, 2 * theta2}}),
                      "doublet");
    float firstPeak = 0, secondPeak = 0;
    // The undisplaced position lies between the two lines, so each point's side of it tells which
    // peak it belongs to.
    const long middle = s.pattern->GetPointIndex(2 * theta);
    for (long i = 0; i < tube.size(); ++i) {
        float& peak = i < middle ? firstPeak : secondPeak;
        peak = std::max(peak, tube(i));
    }
    EXPECT_NEAR(firstPeak / secondPeak, 2, 1e-4f);
    EXPECT_NEAR(firstPeak, MaxAbsElement(mono) * 2 / 3, 1e-3f * firstPeak);
}

TEST(PowderDiffraction, PeaksAtThePatternsEndsAddOnlyThePointsOnThePattern)
{
    // (1 0 0) of a 5 A cell lies at 17.7 degrees.
    struct Case {
        const char* what;
        float min2Theta;
        unsigned int count;
    };
    const Case cases[] = {
        {"peak just before point 0", 17.8f, 400},
        {"peak straddling the last point", 10.0f, 771},
        {"profile beyond the last point", 10.0f, 500},
    };
    for (const Case& c : cases) {
        // The peak is at 17.725 degrees. From 17.8 its index is -7; from 10 it is 772, two points
        // past the last of 771 and far beyond the last of 500.
        PhaseSetup s(OneAtomCubic(5), c.min2Theta, 0.01f, c.count);
        s.SetReflections({{1, 0, 0}});
        const float twoTheta = 2 * s.phase->GetTheta()(0);
        const QuorVector<float>& calc = s.phase->GetCalculatedPattern();
        ASSERT_EQ(calc.size(), static_cast<long>(c.count)) << c.what;
        ExpectSamePattern(calc, Placed(s, {{0, s.phase->Intensities()(0), twoTheta}}), c.what);
        // The first point of the profile decides what to expect: if it is already past the end, no
        // point may be touched and the pattern is exactly zero.
        const long first = s.pattern->GetPointIndex(twoTheta) - s.phase->HalfWidth();
        if (first >= static_cast<long>(c.count)) {
            EXPECT_EQ(MaxAbsElement(calc), 0.0f) << c.what;
        } else {
            EXPECT_GT(MaxAbsElement(calc), 0.0f) << c.what;
        }
    }
}

TEST(PowderDiffraction, PeaksAHalfWidthOrMoreOffThePatternAddOnlyWhatLandsOnIt)
{
    // The default widths are the same at every angle, so the half-width n
    // does not depend on where the grid starts.
    const float stepDeg = 0.01f;
    const unsigned int count = 400;
    long n;
    float twoThetaDeg;
    {
        // A first setup measures the half-width and the peak position, from which the grids of the
        // cases are then laid out.
        PhaseSetup probe(OneAtomCubic(5), 10, stepDeg, count);
        probe.SetReflections({{1, 0, 0}});
        n = probe.phase->HalfWidth();
        twoThetaDeg = 2 * probe.phase->GetTheta()(0) / kDeg;
    }
    // The smallest distance used is n - 1, so this keeps every peak at least two points off the
    // pattern.
    ASSERT_GT(n, 2);
    // The peak d points before point 0, or d points after the last one, half
    // a step off the grid (the index is truncated toward zero).
    struct Case {
        long d;
        long landing;
    };
    // A peak at index -d reaches up to point n - d: d = n + 1 ends at -1 and adds nothing, d = n
    // adds point 0 alone, and d = n - 1 adds points 0 and 1. The upper end mirrors this.
    const Case cases[] = {{n + 2, 0}, {n + 1, 0}, {n, 1}, {n - 1, 2}};
    for (const bool below : {true, false}) {
        for (const Case& c : cases) {
            // The half step keeps rounding of the angles from changing the truncated index. Below,
            // the peak sits at -(d + 0.5) and truncates to -d; above, with 400 points, it sits at
            // 399 + d + 0.5 and truncates to 399 + d.
            const float min = below ? twoThetaDeg + (c.d + 0.5f) * stepDeg
                                    : twoThetaDeg - (count - 1 + c.d + 0.5f) * stepDeg;
            PhaseSetup s(OneAtomCubic(5), min, stepDeg, count);
            s.SetReflections({{1, 0, 0}});
            const std::string what = std::string(below ? "below" : "above") + " by " + std::to_string(c.d) +
                                     " points, half-width " + std::to_string(n);
            const float twoTheta = 2 * s.phase->GetTheta()(0);
            ASSERT_EQ(s.pattern->GetPointIndex(twoTheta), below ? -c.d : static_cast<long>(count) - 1 + c.d)
                << what;
            const QuorVector<float>& calc = s.phase->GetCalculatedPattern();
            ASSERT_EQ(calc.size(), static_cast<long>(count)) << what;
            ExpectSamePattern(calc, Placed(s, {{0, s.phase->Intensities()(0), twoTheta}}), what.c_str());
            // Comparing with Placed would not show a mistake in the expected landing itself, so
            // the points that received intensity are also counted.
            long nonZero = 0;
            for (long i = 0; i < calc.size(); ++i) nonZero += calc(i) != 0.0f;
            EXPECT_EQ(nonZero, c.landing) << what;
        }
    }
}

TEST(PowderDiffraction, AtomMovesRecomputeThePatternButNothingElse)
{
    PhaseSetup s(MakeCrystal(6, 6, 6, 90, 90, 90, "P1", {{"C1", "C", 0.1f, 0.2f, 0.3f, 1.0f},
                                                       {"O1", "O", 0.4f, 0.1f, 0.7f, 1.0f}}),
                 10, 0.02f, 4000);
    s.phase->Prepare();
    // The old pattern is copied, since the array behind the reference is recalculated after the
    // move.
    const QuorVector<float> before = s.phase->GetCalculatedPattern();
    const RefinableObjClock calc = s.phase->GetClockCalc();
    const RefinableObjClock profile = s.phase->ProfileClock();
    const RefinableObjClock correction = s.phase->CorrectionClock();

    // A second call with nothing changed must leave the calculation clock alone.
    s.phase->GetCalculatedPattern();
    EXPECT_FALSE(calc < s.phase->GetClockCalc());

    // 0L selects the overload that takes an index; a plain 0 could also be read as a null pointer
    // by the one that takes an address.
    s.crystal->GetScatterer(1).GetPar(0L).SetValue(0.45f);
    const QuorVector<float>& after = s.phase->GetCalculatedPattern();
    EXPECT_TRUE(calc < s.phase->GetClockCalc());
    // Profiles and corrections depend on angles and widths, not on atom positions, so their clocks
    // must stay put while the pattern's moves.
    EXPECT_FALSE(profile < s.phase->ProfileClock());
    EXPECT_FALSE(correction < s.phase->CorrectionClock());
    float change = 0;
    for (long i = 0; i < after.size(); ++i) change = std::max(change, std::fabs(after(i) - before(i)));
    // The threshold of a thousandth of the highest point tells a real change from rounding.
    EXPECT_GT(change, 1e-3f * MaxAbsElement(before));
}

TEST(PowderDiffraction, IntegrationLimitsSpanTwoWidthsAroundTheCorrectedPositions)
{
    PhaseSetup s(OneAtomCubic(5), 10, 0.02f, 3000);
    // The shift of 0.002 rad is 0.115 degrees, or 5.7 steps of this grid, enough to tell limits
    // that take it into account from limits that do not.
    ParNamed(*s.pattern, "2Theta0").SetValue(0.002f);
    s.phase->Prepare();
    const QuorVector<long>* first = nullptr;
    const QuorVector<long>* last = nullptr;
    std::string text;
    {
        CoutCapture out;
        // The call sets both pointers and prints its line only when it recalculates the limits,
        // hence the capture here and around the second call.
        s.phase->GetIntegrationLimits(first, last);
        text = out.Text();
    }
    EXPECT_EQ(text, " Integrated R/Rw-factors up to +/- 2*FWHM\n");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(last, nullptr);
    ASSERT_EQ(first->size(), s.phase->GetReflectionCount());
    ASSERT_EQ(last->size(), s.phase->GetReflectionCount());
    for (int i = 0; i < s.phase->GetReflectionCount(); ++i) {
        const float twoTheta = 2 * s.phase->GetTheta()(i);
        const float h = s.phase->GetFwhm(s.phase->GetTheta()(i));
        EXPECT_EQ((*first)(i), s.pattern->GetPointIndex(twoTheta - 2 * h));
        EXPECT_EQ((*last)(i), s.pattern->GetPointIndex(twoTheta + 2 * h));
    }
    // Up to date: no new line, no new clock.
    const RefinableObjClock clock = s.phase->GetClockIntegrationLimits();
    {
        CoutCapture out;
        s.phase->GetIntegrationLimits(first, last);
        EXPECT_EQ(out.Text(), "");
    }
    EXPECT_FALSE(clock < s.phase->GetClockIntegrationLimits());

    // A phase without reflections has no intervals.
    PowderPatternDiffraction empty;
    // first and last still point to the other phase's limits, so finding them null shows that the
    // call cleared them.
    empty.GetIntegrationLimits(first, last);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(last, nullptr);
}

TEST(PowderDiffraction, ParametersShareOneGeneGroup)
{
    PhaseSetup s(OneAtomCubic(5), 10, 0.02f, 1000);
    RefinableObj list;
    // The list only refers to parameters that belong to the crystal and the phase. If it owned
    // them, they would be deleted a second time.
    list.SetOwnsPars(false);
    list.AddParsOf(*s.crystal);
    list.AddParsOf(*s.phase);
    QuorVector<unsigned int> groups(list.GetParCount());
    groups = 0u;
    // Numbering starts at 3 and not at 0 or 1, so the test sees that the phase uses the number it
    // is given and advances it by one for its single group.
    unsigned int next = 3;
    s.phase->FillGeneGroups(list, groups, next);
    EXPECT_EQ(next, 4u);
    const long own = s.crystal->GetParCount();
    // The crystal's parameters were added first, so indices below own are theirs and keep group 0;
    // those of the phase from there on all get 3.
    for (long i = 0; i < list.GetParCount(); ++i) EXPECT_EQ(groups(i), i < own ? 0u : 3u) << i;
}
