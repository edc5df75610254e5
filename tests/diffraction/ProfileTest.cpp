/*
 * Checks the peak profiles of a powder phase at two levels. The free functions for Gaussian,
 * Lorentzian and width are compared with closed-form numbers, and the phase's profile matrix is
 * then compared with those same functions. The matrix has one row per reflection and 2n + 1
 * columns, n being the half-width in grid steps, with column n at the last grid point not above
 * the reflection. Angles, widths and distances are in radians unless multiplied by kDeg. The later
 * tests change parameters, grid or run state and ask for the matrix again, since it is brought up
 * to date on request.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "diffraction/ProfileFunctions.h"
#include "tests/diffraction/PowderPhaseTestSupport.h"

using namespace KestrixTest;

namespace {

// Square root of 3e-5, the width that the constant term alone gives, so it holds at every angle
// while the two angle-dependent terms are zero.
constexpr float kDefaultFwhm = 0.0054772f;

QuorVector<float> Distances(std::initializer_list<float> values)
{
    QuorVector<float> x(static_cast<long>(values.size()));
    long i = 0;
    for (float v : values) x(i++) = v;
    return x;
}

// Integral over x of a profile sampled at spacing dx over +/- range.
double Integral(QuorVector<float> (*profile)(const QuorVector<float>&, float), float fwhm, float range, long n)
{
    // An odd number of points puts index n exactly at x = 0, so the peak itself is sampled. The
    // sum runs in double because up to 400001 small terms are added.
    QuorVector<float> x(2 * n + 1);
    const double dx = range / n;
    for (long i = 0; i <= 2 * n; ++i) x(i) = static_cast<float>((i - n) * dx);
    const QuorVector<float> y = profile(x, fwhm);
    double sum = 0;
    for (long i = 0; i <= 2 * n; ++i) sum += y(i) * dx;
    return sum;
}

// A phase of one reflection (1 0 0) of a 5 A cubic cell at 2theta ~ 0.4 rad
// (lambda chosen so), on a grid whose step is a power of two: a grid point
// then falls exactly on the reflection, or a quarter step below it.
struct OnGridSetup {
    explicit OnGridSetup(float offsetSteps) : setup(OneAtomCubic(5), 10, 0.01f, 100, 10 * std::sin(0.2f))
    {
        // The reflection must be set before its angle is read, and the grid is then laid around
        // that angle. With offset 0.25 the grid starts 10.25 steps below the reflection, so point
        // 10 lies a quarter step under it and point 11 three quarters above.
        setup.SetReflections({{1, 0, 0}});
        twoTheta = 2 * setup.phase->GetTheta()(0);
        const float step = std::ldexp(1.0f, -12);
        setup.pattern->Set2ThetaGrid(twoTheta - (10 + offsetSteps) * step, step, 200);
        min = setup.pattern->Get2ThetaMin();
    }
    PhaseSetup setup;
    float twoTheta = 0;
    float min = 0;
};

} // namespace

TEST(Profile, PeakValuesAndNormalisation)
{
    // At x = 0 the Gaussian is 2 sqrt(ln 2 / pi) / H = 0.93944 / 0.0054772 and the Lorentzian 2 /
    // (pi H) = 0.63662 / 0.0054772. Their equal mixture, 143.874, is the peak expected of a matrix
    // row further down.
    const QuorVector<float> zero = Distances({0.0f});
    EXPECT_NEAR(GaussianProfile(zero, kDefaultFwhm)(0), 171.517f, 0.01f);
    EXPECT_NEAR(LorentzianProfile(zero, kDefaultFwhm)(0), 116.230f, 0.01f);
    EXPECT_NEAR(0.5f * GaussianProfile(zero, kDefaultFwhm)(0) + 0.5f * LorentzianProfile(zero, kDefaultFwhm)(0),
                143.874f, 0.01f);

    // Half maximum at x = H/2, for both shapes.
    const QuorVector<float> half = Distances({-kDefaultFwhm / 2, kDefaultFwhm / 2});
    EXPECT_NEAR(GaussianProfile(half, kDefaultFwhm)(0), 171.517f / 2, 0.01f);
    EXPECT_NEAR(LorentzianProfile(half, kDefaultFwhm)(1), 116.230f / 2, 0.01f);

    // Densities per radian: unit area (the Lorentzian's tails beyond
    // +/- 200 H hold 1/(200 pi) of it).
    EXPECT_NEAR(Integral(GaussianProfile, kDefaultFwhm, 5 * kDefaultFwhm, 2000), 1.0, 1e-4);
    // The missing tails come to about 0.0016, well above the tolerance of 1e-4, so they have to be
    // subtracted from 1.
    EXPECT_NEAR(Integral(LorentzianProfile, kDefaultFwhm, 200 * kDefaultFwhm, 200000), 1.0 - 1 / (200 * M_PI), 1e-4);
}

TEST(Profile, WidthsWithoutShapeGiveTheNarrowestFiniteProfile)
{
    // The centre, a point close to it and one far out: a zero or infinite width could otherwise
    // yield a division by zero or a NaN at any of them.
    const QuorVector<float> x = Distances({0.0f, 1e-6f, 1e-3f});
    const QuorVector<float> narrowestG = GaussianProfile(x, kMinProfileFwhm);
    const QuorVector<float> narrowestL = LorentzianProfile(x, kMinProfileFwhm);
    for (float h : {0.0f, -1.0f, std::nanf(""), INFINITY}) {
        const QuorVector<float> g = GaussianProfile(x, h);
        const QuorVector<float> l = LorentzianProfile(x, h);
        for (long i = 0; i < x.size(); ++i) {
            // The equality checks alone would pass if both sides were infinite, so finiteness is
            // tested separately.
            EXPECT_TRUE(std::isfinite(g(i)) && std::isfinite(l(i))) << "H = " << h;
            EXPECT_EQ(g(i), narrowestG(i)) << "H = " << h;
            EXPECT_EQ(l(i), narrowestL(i)) << "H = " << h;
        }
    }
}

TEST(Profile, WidthLawInRadiansWithItsFloor)
{
    EXPECT_NEAR(ProfileFwhm(0.3f, 0, 0, 3e-5f), kDefaultFwhm, 1e-7f);
    // The arguments after theta are the quadratic, linear and constant coefficients: 2.5e-5 + 1e-5
    // + 3e-5 = 6.5e-5, whose root is 0.00806. The law is a polynomial in theta itself, not in its
    // tangent.
    EXPECT_NEAR(ProfileFwhm(0.5f, 1e-4f, 2e-5f, 3e-5f), std::sqrt(1e-4f * 0.25f + 2e-5f * 0.5f + 3e-5f), 1e-8f);
    // Negative coefficients cannot make the width imaginary.
    EXPECT_FLOAT_EQ(ProfileFwhm(0.5f, -1e-4f, 0, 0), 1e-5f);
    EXPECT_FLOAT_EQ(ProfileFwhm(0.5f, std::nanf(""), 0, 0), 1e-5f);
}

TEST(Profile, HalfWidthFollowsTheHighestAngleAndHalvesDuringARun)
{
    // Step 0.02 degrees, defaults: FWHM 0.0054772 rad, n = 78 (39 in a run).
    PhaseSetup s(OneAtomCubic(5), 10, 0.02f, 4000);
    s.phase->Prepare();
    ASSERT_GT(s.phase->GetReflectionCount(), 5);
    // Five widths over the step: 5 * 0.0054772 / 0.00034907 = 78.46, cut to 78, which makes 2 * 78
    // + 1 = 157 columns.
    EXPECT_EQ(s.phase->HalfWidth(), 78);
    EXPECT_EQ(s.phase->ProfileMatrix().cols(), 157);
    EXPECT_EQ(s.phase->ProfileMatrix().rows(), s.phase->GetReflectionCount());

    s.phase->StartOptimization(true, false);
    EXPECT_EQ(s.phase->HalfWidth(), 39);
    EXPECT_EQ(s.phase->ProfileMatrix().cols(), 79);
    s.phase->FinishOptimization();
    EXPECT_EQ(s.phase->HalfWidth(), 78);

    // The half-width follows the width at theta max, (10 + 80) / 2 degrees.
    const float step = s.pattern->Get2ThetaStep();
    const float thetaMax = 45 * kDeg;
    // A displayed value of 1 is stored as (pi / 180)^2 = 0.00030461742, a squared degree in
    // radians.
    ParNamed(*s.phase, "W").SetDisplayValue(1);
    ParNamed(*s.phase, "U").SetDisplayValue(1);
    const float fwhm = s.phase->GetFwhm(thetaMax);
    EXPECT_NEAR(fwhm, std::sqrt(0.00030461742f * (thetaMax * thetaMax + 1)), 1e-7f);
    EXPECT_EQ(s.phase->HalfWidth(), static_cast<long>(5 * fwhm / step));
    // The constant term alone would give a half-width of about 250; with the quadratic term at 45
    // degrees it is about 317. The bound therefore shows that the angle counts.
    EXPECT_GT(s.phase->HalfWidth(), 250);
}

TEST(Profile, RowsSampleTheProfileAroundTheReflectionsOwnPosition)
{
    {
        OnGridSetup g(0);
        const QuorMatrix<float>& m = g.setup.phase->ProfileMatrix();
        const long n = g.setup.phase->HalfWidth();
        ASSERT_GT(n, 3);
        EXPECT_NEAR(m(0, n), 143.874f, 0.01f);
        // Exact equality is possible because the distances on both sides are the same multiples of
        // the step. The row also reaches before the first grid point: n is 112 here while the
        // reflection is at point 10, and those columns are still filled.
        for (long k = 1; k <= n; ++k) EXPECT_EQ(m(0, n - k), m(0, n + k)) << k;
    }
    {
        // A quarter step above grid point A: column n at -0.25 step, n + 1 at
        // +0.75 step.
        OnGridSetup g(0.25f);
        const QuorMatrix<float>& m = g.setup.phase->ProfileMatrix();
        const long n = g.setup.phase->HalfWidth();
        const float step = g.setup.pattern->Get2ThetaStep();
        const QuorVector<float> x = Distances({-0.25f * step, 0.75f * step});
        const float fwhm = std::sqrt(3e-5f);
        QuorVector<float> expected = GaussianProfile(x, fwhm);
        expected *= 0.5f;
        QuorVector<float> lorentzian = LorentzianProfile(x, fwhm);
        lorentzian *= 0.5f;
        expected += lorentzian;
        EXPECT_FLOAT_EQ(m(0, n), expected(0));
        EXPECT_FLOAT_EQ(m(0, n + 1), expected(1));
    }
}

TEST(Profile, ProfileTypesAndAnUnclampedMixingPerReflection)
{
    PhaseSetup s(OneAtomCubic(4), 10, 0.01f, 12000);
    s.SetReflections({{1, 0, 0}, {3, 2, 1}});
    const float step = s.pattern->Get2ThetaStep();
    const float min = s.pattern->Get2ThetaMin();
    // The mixing is Eta0 + Eta1 * 2theta. At 2theta = 1.6, for instance, it is 2.3 and the
    // Gaussian enters with weight -1.3; a clamp to 1 would fail the comparison below.
    ParNamed(*s.phase, "Eta0").SetValue(0.7f);
    ParNamed(*s.phase, "Eta1").SetValue(1.0f);

    for (int type : {PROFILE_GAUSSIAN, PROFILE_LORENTZIAN, PROFILE_PSEUDO_VOIGT}) {
        s.phase->GetProfileTypeOption().SetChoice(type);
        const QuorMatrix<float>& m = s.phase->ProfileMatrix();
        const long n = s.phase->HalfWidth();
        for (int i = 0; i < 2; ++i) {
            const float twoTheta = 2 * s.phase->GetTheta()(i);
            const float fwhm = s.phase->GetFwhm(s.phase->GetTheta()(i));
            // Truncation picks the grid point at or below the reflection, which is the one column
            // n stands for.
            const long a = static_cast<long>((twoTheta - min) / step);
            QuorVector<float> x(2 * n + 1);
            for (long k = 0; k <= 2 * n; ++k)
                x(k) = static_cast<float>(min + static_cast<double>(a - n + k) * step - twoTheta);
            const QuorVector<float> g = GaussianProfile(x, fwhm);
            const QuorVector<float> l = LorentzianProfile(x, fwhm);
            const float eta = 0.7f + twoTheta;
            if (i == 1) {
                EXPECT_GT(eta, 1.0f);
            }
            for (long k = 0; k <= 2 * n; k += 7) {
                const float expected = type == PROFILE_GAUSSIAN     ? g(k)
                                       : type == PROFILE_LORENTZIAN ? l(k)
                                                                    : (1 - eta) * g(k) + eta * l(k);
                // The tolerance scales with the Gaussian near its peak, so that the rounding of
                // the distances on the steep flanks is allowed for.
                EXPECT_NEAR(m(i, k), expected, 1e-5f * std::fabs(g(n)) + 1e-6f) << type << " " << i << " " << k;
            }
        }
    }
}

TEST(Profile, MatrixIsResampledOnlyWhenShapeOrPositionsCanHaveChanged)
{
    PhaseSetup s(OneAtomCubic(5), 10, 0.02f, 3000);
    s.phase->Prepare();
    s.phase->ProfileMatrix();
    RefinableObjClock last = s.phase->ProfileClock();
    // Asks for the matrix, which triggers any pending update, then reports whether its clock moved
    // since the last call. Each call resets the reference, so every check below sees only the
    // change made just before it.
    auto resampled = [&]() {
        s.phase->ProfileMatrix();
        const bool changed = last < s.phase->ProfileClock();
        last = s.phase->ProfileClock();
        return changed;
    };
    EXPECT_FALSE(resampled());

    // Moves of atoms and temperature factors leave it alone.
    s.crystal->GetScatterer(0).GetPar(0L).SetValue(0.1f);
    ParNamed(*s.phase, "Global Biso").SetValue(0.5f);
    // Forces the intensities to be recomputed with the moved atom, so the check covers a full
    // pattern calculation and not just an untouched phase.
    s.phase->GetCalculatedPattern();
    EXPECT_FALSE(resampled());

    ParNamed(*s.phase, "W").SetValue(2e-5f);
    EXPECT_TRUE(resampled());
    s.phase->GetProfileTypeOption().SetChoice(PROFILE_GAUSSIAN);
    EXPECT_TRUE(resampled());
    // A zero shift of the pattern does not change the rows, but its limits.
    const QuorVector<long>* first = nullptr;
    const QuorVector<long>* lastPoint = nullptr;
    s.phase->GetIntegrationLimits(first, lastPoint);
    // Held by value, and taken after the limits were requested, so that it is a settled earlier
    // time to compare with.
    const RefinableObjClock limits = s.phase->GetClockIntegrationLimits();
    ParNamed(*s.pattern, "2Theta0").SetValue(0.01f);
    EXPECT_TRUE(resampled());
    s.phase->GetIntegrationLimits(first, lastPoint);
    EXPECT_TRUE(limits < s.phase->GetClockIntegrationLimits());
    // A new wavelength moves every reflection to another angle, and a new grid start moves the
    // sample points under them; either changes the distances the rows are sampled at.
    s.pattern->SetWavelength(1.6f);
    EXPECT_TRUE(resampled());
    s.pattern->Set2ThetaGrid(12 * kDeg, 0.02f * kDeg, 3000);
    EXPECT_TRUE(resampled());
}

TEST(Profile, AGridFarFinerThanThePeaksIsRefusedNotExhaustingMemory)
{
    // 1e-9 rad steps: +/- 5 FWHM would be 55 million samples per reflection.
    PhaseSetup s(OneAtomCubic(5), 10, 0.02f, 100);
    // Four rows of that length would be some 219 million floats, close to 0.9 GB.
    s.SetReflections({{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {2, 0, 0}});
    s.pattern->Set2ThetaGrid(0.3f, 1e-9f, 100);
    EXPECT_THROW(s.phase->ProfileMatrix(), KestrixException);
    // The pattern is built from the same matrix, so the refusal has to reach its caller as well.
    EXPECT_THROW(s.phase->GetCalculatedPattern(), KestrixException);
    // A usable grid again: everything works.
    s.pattern->Set2ThetaGrid(10 * kDeg, 0.02f * kDeg, 2000);
    EXPECT_GT(MaxAbsElement(s.phase->GetCalculatedPattern()), 0.0f);
}
