/*
 * Checks computed structure factors against closed forms, against cells expanded in P1 and against
 * fresh objects on the same crystal. A test attaches a crystal and reflections to a data object
 * and reads the factors through getters, which first recompute what has gone stale, so a change
 * shows at the next read. StartOptimization with a true first argument switches to tabulated
 * functions and rounded positions, and FinishOptimization switches back to exact ones. Some tests
 * lean on state of the whole process: the running index given to scattering powers and the sine
 * tables that are set up once.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "diffraction/StructureFactorKernel.h"
#include "structure/ScatteringPower.h"
#include "structure/SpaceGroup.h"
#include "tests/diffraction/DiffractionTestSupport.h"

using namespace KestrixTest;

namespace {

// A neutron data object on a crystal, with the given reflections.
struct NeutronSetup {
    NeutronSetup(std::unique_ptr<Crystal> c, const std::vector<std::vector<int>>& hkl) : crystal(std::move(c))
    {
        // The type and a positive wavelength must be in place before the first read, since a
        // request without a positive wavelength throws.
        data.GetRadiation().SetRadiationType(0);
        data.GetRadiation().SetWavelength(1.0f);
        data.SetCrystal(*crystal);
        SetReflections(data, hkl);
    }
    // Declared before data and so destroyed after it: data refers to this crystal and does not
    // copy it.
    std::unique_ptr<Crystal> crystal;
    TestScatteringData data;
};

// Neutrons on crystal, with the given reflections.
void SetNeutronData(TestScatteringData& data, Crystal& crystal, const std::vector<std::vector<int>>& hkl)
{
    // Unlike NeutronSetup this leaves the wavelength as the data object has it, and the caller
    // keeps the crystal alive.
    data.GetRadiation().SetRadiationType(0);
    data.SetCrystal(crystal);
    SetReflections(data, hkl);
}

// The cell (10 A cube, P1) of a crystal whose component list the test writes.
void InitListCell(ListCrystal& crystal)
{
    // Init takes its angles in radians, hence kDeg, while MakeCrystal in the tests below is given
    // degrees.
    crystal.Init(10, 10, 10, 90 * kDeg, 90 * kDeg, 90 * kDeg, "P1", "list");
}

// That cell with two components, of powers first and second.
void InitTwoComponents(ListCrystal& crystal, const ScatteringPower* first, const ScatteringPower* second)
{
    InitListCell(crystal);
    crystal.list.AddComponent();
    crystal.list.AddComponent();
    // The list holds bare pointers, so both powers must outlive the reads of the factors; the
    // tests declare them ahead of the crystal.
    crystal.list(0) = ScatteringComponent{0.1f, 0.2f, 0.3f, 1.0f, first, 1.0f};
    crystal.list(1) = ScatteringComponent{0.3f, 0.1f, 0.2f, 1.0f, second, 1.0f};
}

// A box of 7 x 6 x 6 indices without (0 0 0), 251 reflections in all. The k and l ranges are
// lopsided, so some reflections, such as (0 3 0), come without their opposite.
std::vector<std::vector<int>> SomeReflections()
{
    std::vector<std::vector<int>> hkl;
    for (int h = -3; h <= 3; ++h)
        for (int k = -2; k <= 3; ++k)
            for (int l = -3; l <= 2; ++l)
                if (h != 0 || k != 0 || l != 0) hkl.push_back({h, k, l});
    return hkl;
}

// Largest |F|, the scale for relative tolerances; 0 when there are no reflections.
float MaxAbsF(const ScatteringData& data)
{
    float m = 0;
    for (int j = 0; j < data.GetReflectionCount(); ++j) {
        m = std::max(m, std::hypot(data.GetStructureFactorReal()(j), data.GetStructureFactorImag()(j)));
    }
    return m;
}

// Largest |F(a) - F(b)| over the reflections.
float MaxDifference(const ScatteringData& a, const ScatteringData& b)
{
    float m = 0;
    for (int j = 0; j < a.GetReflectionCount(); ++j) {
        // Taken on the complex difference, so an error of phase counts even where the amplitudes
        // agree. The loop runs over the reflections of a, and b must hold the same ones in the
        // same order.
        m = std::max(m, std::hypot(a.GetStructureFactorReal()(j) - b.GetStructureFactorReal()(j),
                                   a.GetStructureFactorImag()(j) - b.GetStructureFactorImag()(j)));
    }
    return m;
}

// With the correction on, close atoms of one element share their occupancy. Comparisons with an
// expanded cell switch it off on both sides, so that each copy scatters in full.
void UseDynamicalOccupancyCorrection(Crystal& crystal, bool use)
{
    crystal.GetOption(0).SetChoice(use ? 1 : 0);
}

} // namespace

TEST(StructureFactor, AtomAtTheOriginScattersWithItsFactorsOnly)
{
    // Deuterium at the origin of a 10 A cell, B = 1: F(100) = b exp(-B s^2).
    NeutronSetup s(MakeCrystal(10, 10, 10, 90, 90, 90, "P1", {{"D1", "D", 0, 0, 0, 1.0f}}),
                   {{1, 0, 0}, {2, 3, 1}, {0, 0, 7}});
    const QuorVector<float>& re = s.data.GetStructureFactorReal();
    const QuorVector<float>& im = s.data.GetStructureFactorImag();
    // For (1 0 0) sin(theta)/lambda is 1 / (2 x 10) = 0.05, which gives 6.671 exp(-0.0025) =
    // 6.654343.
    EXPECT_NEAR(re(0), 6.654343f, 2e-6f);
    // At the origin the phase is 0 for any reflection: the cosine is 1 and the sine 0, so only the
    // scattering length and the temperature factor are left.
    for (int j = 0; j < 3; ++j) {
        const float sl = s.data.GetSinThetaOverLambda()(j);
        EXPECT_NEAR(s.data.Rg(0)(j), 1.0f, 1e-6f);
        EXPECT_EQ(s.data.Ig(0)(j), 0.0f);
        EXPECT_NEAR(re(j), 6.671f * std::exp(-sl * sl), 1e-5f);
        EXPECT_NEAR(im(j), 0.0f, 1e-6f);
        EXPECT_NEAR(s.data.GetStructureFactorSq()(j), re(j) * re(j), 1e-4f);
    }

    // The global temperature factor multiplies everything.
    s.data.GlobalBisoPar().SetValue(0.8f);
    // The two temperature factors multiply, so their B values add: 1 + 0.8 = 1.8 in the exponent.
    for (int j = 0; j < 3; ++j) {
        const float sl = s.data.GetSinThetaOverLambda()(j);
        EXPECT_NEAR(s.data.GetStructureFactorReal()(j), 6.671f * std::exp(-1.8f * sl * sl), 1e-5f);
    }
}

TEST(StructureFactor, QuarterCellShiftTurnsTheFactorIntoTheImaginaryPart)
{
    // Boron: b = 5.3 - 0.213 i fm, so f'' = -0.213.
    NeutronSetup s(MakeCrystal(10, 10, 10, 90, 90, 90, "P1", {{"B1", "B", 0.25f, 0, 0, 1.0f}}), {{1, 0, 0}});
    // The temperature factor for B = 1 at sin(theta)/lambda = 0.05.
    const float t = std::exp(-0.05f * 0.05f);
    // The returned array is not used; the request makes the calculation run before its kept arrays
    // are read directly.
    s.data.GetStructureFactorReal();
    EXPECT_NEAR(s.data.Rg(0)(0), 0.0f, 1e-6f);
    EXPECT_NEAR(s.data.Ig(0)(0), 1.0f, 1e-6f);
    // A quarter turn multiplies the scattering length by i: i (5.3 - 0.213 i) = 0.213 + 5.3 i, so
    // the real part comes from f'' alone.
    EXPECT_NEAR(s.data.GetStructureFactorReal()(0), 0.213f * t, 1e-5f);
    EXPECT_NEAR(s.data.GetStructureFactorImag()(0), 5.3f * t, 1e-5f);

    // Without the imaginary part of the scattering factor.
    s.data.SetIgnoreImagScattFact(true);
    // With f'' ignored only i x 5.3 remains, and the real part vanishes.
    EXPECT_NEAR(s.data.GetStructureFactorReal()(0), 0.0f, 1e-5f);
    EXPECT_NEAR(s.data.GetStructureFactorImag()(0), 5.3f * t, 1e-5f);
}

TEST(StructureFactor, SymmetryAgreesWithTheExplicitlyExpandedCell)
{
    // Each group against P1 holding every symmetric copy of the atoms.
    struct Case {
        const char* symbol;
        float a, b, c, alpha, beta, gamma;
    };
    // The list mixes diagonal rotations (P -1, P 21/c, I 2 2 2) with rotations that exchange or
    // combine axes, and primitive with I, R and F lattices.
    const Case cases[] = {
        {"P -1", 5, 6, 7, 80, 85, 95},       {"P 21/c", 5, 6, 7, 90, 100, 90},  {"P 32 2 1", 5, 5, 6, 90, 90, 120},
        {"I 2 2 2", 5, 6, 7, 90, 90, 90},     {"R -3 c", 5, 5, 13, 90, 90, 120}, {"F d -3 m", 8, 8, 8, 90, 90, 90},
        {"P 42/m n m", 4.6f, 4.6f, 3, 90, 90, 90}, {"F -4 3 m", 5.4f, 5.4f, 5.4f, 90, 90, 90},
    };
    const std::vector<AtomEntry> atoms = {{"Ni1", "Ni", 0.11f, 0.23f, 0.37f, 0.5f}, {"O1", "O", 0.41f, 0.07f, 0.19f, 0.9f}};
    for (const Case& c : cases) {
        NeutronSetup sym(MakeCrystal(c.a, c.b, c.c, c.alpha, c.beta, c.gamma, c.symbol, atoms), SomeReflections());
        UseDynamicalOccupancyCorrection(*sym.crystal, false);

        std::vector<AtomEntry> expanded;
        for (const AtomEntry& atom : atoms) {
            const QuorMatrix<float> copies =
                sym.crystal->GetSpaceGroup().GetSymmetricPositions(atom.x, atom.y, atom.z, false, false, false);
            // Each copy becomes an atom of its own in P1 with the element and Biso of its parent,
            // so the P1 sum needs no symmetry at all.
            for (long r = 0; r < copies.rows(); ++r) {
                expanded.push_back({atom.label, atom.element, copies(r, 0), copies(r, 1), copies(r, 2), atom.biso});
            }
        }
        NeutronSetup p1(MakeCrystal(c.a, c.b, c.c, c.alpha, c.beta, c.gamma, "P1", expanded), SomeReflections());
        UseDynamicalOccupancyCorrection(*p1.crystal, false);

        const float scale = MaxAbsF(p1.data);
        // The limits below are fractions of scale; were it near zero, they would compare rounding
        // noise.
        ASSERT_GT(scale, 1.0f) << c.symbol;
        EXPECT_LT(MaxDifference(sym.data, p1.data), 2e-5f * scale) << c.symbol;

        // Tabulated functions agree to the table's resolution.
        sym.data.StartOptimization(true, false);
        // Makes sure that the looser comparison below really sees tabulated values; p1 is not in a
        // run and stays the exact reference.
        EXPECT_TRUE(sym.data.UsesApproximations());
        EXPECT_LT(MaxDifference(sym.data, p1.data), 5e-3f * scale) << c.symbol;
        sym.data.FinishOptimization();
    }
}

TEST(StructureFactor, LatticeCentringExtinguishesOrDoublesReflections)
{
    const std::vector<AtomEntry> atoms = {{"Ni1", "Ni", 0.11f, 0.23f, 0.37f, 0.5f}};
    // Body centring against the primitive group.
    {
        NeutronSetup centred(MakeCrystal(5, 6, 7, 90, 90, 90, "I 2 2 2", atoms), SomeReflections());
        NeutronSetup primitive(MakeCrystal(5, 6, 7, 90, 90, 90, "P 2 2 2", atoms), SomeReflections());
        for (int j = 0; j < centred.data.GetReflectionCount(); ++j) {
            const int sum = static_cast<int>(centred.data.GetH()(j) + centred.data.GetK()(j) + centred.data.GetL()(j));
            // The copy shifted by (1/2 1/2 1/2) adds a phase of pi (h + k + l): (1 1 0) doubles
            // and (1 0 0) cancels. Comparing the remainder with 0 also works for negative sums,
            // where it can be -1.
            const float factor = (sum % 2 == 0) ? 2.0f : 0.0f;
            EXPECT_NEAR(centred.data.GetStructureFactorReal()(j), factor * primitive.data.GetStructureFactorReal()(j),
                        1e-4f);
            EXPECT_NEAR(centred.data.GetStructureFactorImag()(j), factor * primitive.data.GetStructureFactorImag()(j),
                        1e-4f);
        }
    }
    // Rhombohedral centring in hexagonal axes: 3 when -h + k + l = 3n, else 0.
    {
        NeutronSetup centred(MakeCrystal(5, 5, 13, 90, 90, 120, "R 3", atoms), SomeReflections());
        NeutronSetup primitive(MakeCrystal(5, 5, 13, 90, 90, 120, "P 3", atoms), SomeReflections());
        int allowed = 0;
        for (int j = 0; j < centred.data.GetReflectionCount(); ++j) {
            // For (1 0 1) n is 0 and the three lattice points add up to 3; for (1 0 0) n is -1 and
            // their phases, a third of a turn apart, cancel.
            const int n = static_cast<int>(-centred.data.GetH()(j) + centred.data.GetK()(j) + centred.data.GetL()(j));
            const float factor = (n % 3 == 0) ? 3.0f : 0.0f;
            allowed += factor > 0;
            EXPECT_NEAR(centred.data.GetStructureFactorReal()(j), factor * primitive.data.GetStructureFactorReal()(j),
                        1e-4f);
            EXPECT_NEAR(centred.data.GetStructureFactorImag()(j), factor * primitive.data.GetStructureFactorImag()(j),
                        1e-4f);
        }
        // Without an allowed reflection in the list the loop would only have compared zeros.
        EXPECT_GT(allowed, 0);
    }
}

TEST(StructureFactor, CentrosymmetricGroupWithTheCentreAtTheOriginIsReal)
{
    NeutronSetup s(MakeCrystal(5, 6, 7, 90, 100, 90, "P 21/c", {{"Ni1", "Ni", 0.11f, 0.23f, 0.37f, 0.5f}}),
                   SomeReflections());
    // Precondition of the exact zeros below: only about a centre at the origin do the copies pair
    // up as x and -x, whose sines cancel.
    ASSERT_TRUE(s.crystal->GetSpaceGroup().IsInversionAtOrigin());
    // Compared exactly, so a sine sum that merely cancels to within rounding would fail.
    for (int j = 0; j < s.data.GetReflectionCount(); ++j) EXPECT_EQ(s.data.GetStructureFactorImag()(j), 0.0f);
}

TEST(StructureFactor, ApproximatePositionsAreRoundedToATenThousandthOfTheCell)
{
    ScatteringPowerAtom deuterium("D", "D", 1.0f);
    ListCrystal crystal;
    InitListCell(crystal);
    crystal.list.AddComponent();
    // Edge case of a negative coordinate that lies exactly half a cell from the origin.
    crystal.list(0) = ScatteringComponent{-0.5f, 0, 0, 1.0f, &deuterium, 1.0f};
    TestScatteringData data;
    SetNeutronData(data, crystal, {{1, 0, 0}, {997, 0, 0}});
    // In this 10 A cell (997 0 0) lies at 997 / 20 = 49.85, so the limit has to be raised for it
    // to be computed.
    data.SetMaxSinThetaOvLambda(100.0f);
    data.StartOptimization(true, false);

    // x' = -0.5 is half a cell: (1 0 0) gives the cosine -1, (997 0 0) too.
    data.GetStructureFactorReal();
    EXPECT_FLOAT_EQ(data.Rg(0)(0), -1.0f);
    // 997 is odd, so half a cell gives 498.5 turns and again -1. The high index makes the test
    // sharp: a position wrong by 0.0001 would turn the phase by about 0.1 of a turn.
    EXPECT_NEAR(data.Rg(0)(1), -1.0f, 1e-5f);

    // Positions are taken at the nearest multiple of 1/10000, in the cell:
    // 0.12346 as 0.1235 and -3.30005 as 0.6999 (in turns of 997 h).
    struct Case {
        float x;
        double resolved;
    };
    for (const Case& c : {Case{0.12346f, 0.1235}, Case{-3.30005f, 0.6999}}) {
        // Written straight into the list without a setter; the next request has to find the change
        // by itself.
        crystal.list(0).mX = c.x;
        data.GetStructureFactorReal();
        for (int j = 0; j < 2; ++j) {
            const double phase = 6.283185307179586 * (j == 0 ? 1 : 997) * c.resolved;
            EXPECT_NEAR(data.Rg(0)(j), std::cos(phase), 2e-4) << c.x << " " << j;
            EXPECT_NEAR(data.Ig(0)(j), std::sin(phase), 2e-4) << c.x << " " << j;
        }
    }
    data.FinishOptimization();
}

TEST(StructureFactor, HugeCoordinatesGiveTheFactorsOfTheirPlaceInTheCell)
{
    // Per symmetric position (P1, P 31) and factorised (P 21/c, P 21 21 21),
    // exact and approximate: x is reduced into the cell in floating point.
    ScatteringPowerAtom nickel("Ni", "Ni", 0.5f);
    struct Case {
        float x, inCell;
    };
    // Neither 3e9 nor 1e30 fits a 32-bit int, and both are whole numbers of cells. For the
    // negative case -7.25 + 8 = 0.75 is exact in binary, so no rounding separates the pair.
    const Case cases[] = {{3e9f, 0.0f}, {1e30f, 0.0f}, {-7.25f, 0.75f}};
    for (const char* symbol : {"P1", "P 31", "P 21/c", "P 21 21 21"}) {
        for (const bool approximate : {false, true}) {
            // Builds crystal and data anew for each x, so nothing kept from one position can reach
            // the result of the other. Real and imaginary parts alternate in the returned list.
            const auto factors = [&](float x) {
                ListCrystal crystal;
                crystal.Init(10, 10, 10, 90 * kDeg, 90 * kDeg, 120 * kDeg, symbol, "list");
                crystal.list.AddComponent();
                crystal.list(0) = ScatteringComponent{x, 0.13f, 0.27f, 1.0f, &nickel, 1.0f};
                TestScatteringData data;
                SetNeutronData(data, crystal, SomeReflections());
                data.SetMaxSinThetaOvLambda(100.0f);
                if (approximate) data.StartOptimization(true, false);
                std::vector<float> f;
                for (int j = 0; j < data.GetReflectionCount(); ++j) {
                    f.push_back(data.GetStructureFactorReal()(j));
                    f.push_back(data.GetStructureFactorImag()(j));
                }
                return f;
            };
            for (const Case& c : cases) {
                const std::vector<float> far = factors(c.x), near = factors(c.inCell);
                ASSERT_EQ(far.size(), near.size());
                for (std::size_t j = 0; j < far.size(); ++j) {
                    // Equality to the last bit is possible because both coordinates reduce to the
                    // same float before any phase is formed; a tolerance would hide a reduction
                    // done later.
                    ASSERT_EQ(far[j], near[j]) << symbol << (approximate ? " approximate" : " exact") << ", x = "
                                               << c.x << ", value " << j;
                }
            }
        }
    }
}

TEST(StructureFactor, TheApproximationIsAnnouncedOnceForAllThreads)
{
    testing::internal::CaptureStdout();
    // Two threads ask for the tables together and the main thread asks once more after joining
    // them; the three calls may write the note at most once.
    std::thread a([] { InitSinCosTables(); });
    std::thread b([] { InitSinCosTables(); });
    a.join();
    b.join();
    InitSinCosTables();
    const std::string out = testing::internal::GetCapturedStdout();
    // Earlier tests of this process may have written it already.
    const std::string note = "Init tabulated sin and cosine functions.\n";
    const std::size_t at = out.find(note);
    if (at != std::string::npos) {
        // The search resumes one character after the first hit, so any second note is found.
        EXPECT_EQ(out.find(note, at + 1), std::string::npos) << out;
    }
}

TEST(StructureFactor, ListingsAfterARunAreExactAgain)
{
    // The coordinates have five decimals on purpose: in a run 0.11113 is taken as 0.1111, which
    // makes the tabulated factors differ from the exact ones.
    NeutronSetup s(MakeCrystal(5, 6, 7, 90, 100, 90, "P 21/c",
                               {{"Ni1", "Ni", 0.11113f, 0.23457f, 0.37891f, 0.5f}, {"O1", "O", 0.43217f, 0.07773f, 0.19195f, 0.9f}}),
                   SomeReflections());
    // Copied by value, because the getter hands out the object's own array, which the later
    // calculations overwrite.
    const QuorVector<float> exact = s.data.GetStructureFactorReal();
    s.data.StartOptimization(true, false);
    const QuorVector<float> tabulated = s.data.GetStructureFactorReal();
    bool differs = false;
    for (int j = 0; j < exact.size(); ++j) differs = differs || tabulated(j) != exact(j);
    // Shows that the run did change the kept factors; otherwise their return to the exact values
    // would prove nothing.
    EXPECT_TRUE(differs);
    s.data.FinishOptimization();
    EXPECT_FALSE(s.data.UsesApproximations());
    const QuorVector<float>& again = s.data.GetStructureFactorReal();
    // No tolerance: after the run the same exact calculation on the same input has to repeat its
    // result bit for bit.
    for (int j = 0; j < exact.size(); ++j) EXPECT_EQ(again(j), exact(j)) << j;

    // A run without approximations never tabulates.
    s.data.StartOptimization(false, false);
    for (int j = 0; j < exact.size(); ++j) EXPECT_EQ(s.data.GetStructureFactorReal()(j), exact(j)) << j;
    s.data.FinishOptimization();
}

TEST(StructureFactor, EachChangeRecomputesOnlyWhatDependsOnIt)
{
    NeutronSetup s(MakeCrystal(5, 6, 7, 90, 100, 90, "P 21/c", {{"Ni1", "Ni", 0.11f, 0.23f, 0.37f, 0.5f}}),
                   SomeReflections());
    s.data.GetRadiation().SetRadiationType(1);
    // Brings everything up to date first, so that later clock movements come from the change under
    // test alone.
    s.data.GetStructureFactorSq();

    // A snapshot of when each stage was last computed; a stage ran again exactly when its clock is
    // later than the one kept here.
    struct Clocks {
        RefinableObjClock geom, sf, scatt, resonant, thermic, global;
    };
    auto take = [&s] {
        return Clocks{s.data.GeomClock(),    s.data.StructFactorClock(), s.data.ScattFactorClock(),
                      s.data.ResonantClock(), s.data.ThermicClock(),      s.data.GlobalTemperatureClock()};
    };
    // Requests the factors after a change and compares each clock with the snapshot. The flags are
    // checked both ways, so a stage recomputed without need fails just like one left stale. The
    // total must be newer in each case.
    auto expectChanged = [&s](const Clocks& before, bool geom, bool scatt, bool resonant, bool thermic, bool global,
                              const char* what) {
        s.data.GetStructureFactorSq();
        EXPECT_EQ(s.data.GeomClock() > before.geom, geom) << what;
        EXPECT_EQ(s.data.ScattFactorClock() > before.scatt, scatt) << what;
        EXPECT_EQ(s.data.ResonantClock() > before.resonant, resonant) << what;
        EXPECT_EQ(s.data.ThermicClock() > before.thermic, thermic) << what;
        EXPECT_EQ(s.data.GlobalTemperatureClock() > before.global, global) << what;
        EXPECT_TRUE(s.data.StructFactorClock() > before.sf) << what;
    };

    // With nothing changed even the final sum must not run again.
    Clocks before = take();
    s.data.GetStructureFactorSq();
    EXPECT_FALSE(s.data.StructFactorClock() > before.sf) << "nothing changed";

    before = take();
    s.data.GetRadiation().SetWavelength(0.9f);
    // Positions do not depend on the wavelength, so the geometrical part is kept while the other
    // stages are renewed.
    expectChanged(before, false, true, true, true, true, "wavelength");

    before = take();
    s.data.GlobalBisoPar().SetValue(0.3f);
    expectChanged(before, false, false, false, false, true, "Global Biso");

    before = take();
    s.crystal->GetScatterer(0).SetX(0.2f);
    // Moving an atom touches the phases only; the factors of its scattering power are reused.
    expectChanged(before, true, false, false, false, false, "atom moved");

    before = take();
    ScatteringPower& power = s.crystal->GetScatteringPowerRegistry().GetByIndex(0);
    power.GetPar(0L).SetValue(1.5f);
    // The scattering, resonant and temperature factors of the powers are renewed together, while
    // geometry and the global factor stay.
    expectChanged(before, false, true, true, true, false, "Biso of the power");

    // A new space group alone changes the symmetric copies.
    const QuorVector<float> before21c = s.data.GetStructureFactorReal();
    before = take();
    s.crystal->GetSpaceGroup().ChangeSymbol("P -1");
    s.data.GetStructureFactorSq();
    EXPECT_TRUE(s.data.GeomClock() > before.geom);
    bool differs = false;
    for (int j = 0; j < before21c.size(); ++j) differs = differs || before21c(j) != s.data.GetStructureFactorReal()(j);
    EXPECT_TRUE(differs);
}

TEST(StructureFactor, OnlyTheActiveReflectionsAreComputed)
{
    NeutronSetup s(MakeCrystal(10, 10, 10, 90, 90, 90, "P1", {{"D1", "D", 0.1f, 0.2f, 0.3f, 1.0f}}),
                   {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
    // Kept as a plain number to show later that the reflection comes back unchanged.
    const float f3 = s.data.GetStructureFactorReal()(2);
    EXPECT_NE(f3, 0.0f);
    // The three reflections lie at 0.05, 0.10 and 0.15, so a limit of 0.12 leaves out the last
    // one.
    s.data.SetMaxSinThetaOvLambda(0.12f);
    // A reflection beyond the limit reads as 0, not as the value from before the limit moved.
    EXPECT_EQ(s.data.GetStructureFactorReal()(2), 0.0f);
    EXPECT_EQ(s.data.GetStructureFactorSq()(2), 0.0f);
    EXPECT_NE(s.data.GetStructureFactorReal()(1), 0.0f);
    s.data.SetMaxSinThetaOvLambda(10.0f);
    EXPECT_EQ(s.data.GetStructureFactorReal()(2), f3);
}

TEST(StructureFactor, NoPositiveWavelengthFailsEveryRequestAndKeepsTheGeometry)
{
    NeutronSetup s(MakeCrystal(10, 10, 10, 90, 90, 90, "P1", {{"D1", "D", 0.1f, 0.2f, 0.3f, 1.0f}}),
                   {{1, 0, 0}, {0, 2, 0}});
    // Copies from the valid state, against which the arrays are compared after the failures.
    const QuorVector<float> x = s.data.GetReflX();
    const QuorVector<float> stl = s.data.GetSinThetaOverLambda();
    for (float lambda : {0.0f, -1.0f}) {
        s.data.GetRadiation().SetWavelength(lambda);
        // A new capture for each wavelength, so the message has to be written both times.
        CoutCapture out;
        EXPECT_THROW(s.data.GetStructureFactorSq(), std::domain_error) << lambda;
        // The second request must fail as well: a failed calculation may not leave the object
        // marked as up to date.
        EXPECT_THROW(s.data.GetSinThetaOverLambda(), std::domain_error) << lambda;
        EXPECT_NE(out.Text().find("Wavelength not given in ScatteringData::CalcSinThetaLambda() !\n"),
                  std::string::npos);
    }
    // Reached through the arrays themselves: nothing was overwritten.
    s.data.GetRadiation().SetWavelength(2.0f);
    EXPECT_EQ(s.data.GetReflX()(0), x(0));
    // sin(theta)/lambda equals 1 / (2d) and is free of the wavelength: (0 2 0) has 2 / 20 = 0.1 at
    // a wavelength of 1 as well as 2.
    EXPECT_EQ(s.data.GetSinThetaOverLambda()(1), stl(1));
}

TEST(StructureFactor, ComponentsAreComparedWithTheKeptCopy)
{
    ScatteringPowerAtom deuterium("D", "D", 1.0f);
    ScatteringPowerAtom nickel("Ni", "Ni", 1.0f);
    ListCrystal crystal;
    InitListCell(crystal);
    crystal.list.AddComponent();
    crystal.list(0) = ScatteringComponent{0.1f, 0.2f, 0.3f, 1.0f, &deuterium, 1.0f};
    TestScatteringData data;
    SetNeutronData(data, crystal, {{1, 0, 0}, {1, 1, 2}});
    const float one = data.GetStructureFactorReal()(1);

    // Only the dynamical occupancy correction changes.
    crystal.list(0).mDynPopCorr = 0.5f;
    EXPECT_NEAR(data.GetStructureFactorReal()(1), 0.5f * one, 1e-5f);

    // A component without a power scatters nothing.
    crystal.list.AddComponent();
    crystal.list(1) = ScatteringComponent{0.4f, 0.4f, 0.4f, 1.0f, nullptr, 1.0f};
    EXPECT_NEAR(data.GetStructureFactorReal()(1), 0.5f * one, 1e-5f);
    // The null power is not counted, so no factors are looked up for it.
    EXPECT_EQ(data.PowerCount(), 1);

    // Another power in the place of the first: its own factors are used.
    crystal.list(0).mpScattPow = &nickel;
    // The reference sees the new list from the start and has nothing kept that could be stale.
    TestScatteringData fresh;
    SetNeutronData(fresh, crystal, {{1, 0, 0}, {1, 1, 2}});
    EXPECT_NEAR(data.GetStructureFactorReal()(1), fresh.GetStructureFactorReal()(1), 1e-5f);
    // Guards the comparison above: the exchange of powers must make a visible difference, or stale
    // factors would pass too.
    EXPECT_GT(std::fabs(data.GetStructureFactorReal()(1) - 0.5f * one), 0.1f);
}

TEST(StructureFactor, APowerGivenAnotherElementRegroupsTheNextCalculation)
{
    // Two atoms 0.5 A apart share their occupancy only while of one element.
    const auto crystalOf = [](const char* second) {
        // The x coordinates differ by 0.05 of 10 A, which is the 0.5 A; only the element of the
        // second atom varies.
        return MakeCrystal(10, 10, 10, 90, 90, 90, "P1",
                           {{"C1", "C", 0.10f, 0.5f, 0.5f, 1.0f}, {"X1", second, 0.15f, 0.5f, 0.5f, 1.0f}});
    };
    NeutronSetup s(crystalOf("O"), SomeReflections());
    // Fills the kept state while the two atoms still differ in element, so the change below meets
    // results that are out of date.
    s.data.GetStructureFactorReal();
    auto& power = dynamic_cast<ScatteringPowerAtom&>(s.crystal->GetScatteringPowerRegistry().GetByName("O_1.000000"));
    // Keeps the name and Biso and changes the element alone, so a comparison of names would miss
    // it.
    power.Init(power.GetName(), "C", 1.0f);
    NeutronSetup fresh(crystalOf("C"), SomeReflections());
    // Proves that the shared occupancy is really in force; at 1 the test would not touch the
    // regrouping.
    ASSERT_NEAR(fresh.crystal->GetComponentList()(0).mDynPopCorr, 0.6429f, 3e-4f);
    EXPECT_LT(MaxDifference(s.data, fresh.data), 1e-5f * MaxAbsF(fresh.data));
}

TEST(StructureFactor, PowersWithEqualIndexMapsAreStillTold)
{
    // Two lists of two powers whose maps (global -> compact index) are equal
    // while the first compact index belongs to different powers.
    ScatteringPowerAtom p0("P0", "D", 1.0f), p1("P1", "Ni", 1.0f), p2("P2", "O", 1.0f), p3("P3", "C", 1.0f);
    // The case needs neighbouring indices. Both lists then map p0 and p1 to 0 and p3 to 1, whether
    // or not p0 or p1 is in use, so the map alone cannot tell them apart.
    ASSERT_EQ(p1.GetPowerIndex(), p0.GetPowerIndex() + 1);
    ASSERT_EQ(p3.GetPowerIndex(), p0.GetPowerIndex() + 3);
    ListCrystal crystal;
    InitTwoComponents(crystal, &p0, &p3);
    TestScatteringData data;
    SetNeutronData(data, crystal, SomeReflections());
    data.GetStructureFactorReal();

    crystal.list(0).mpScattPow = &p1;
    // Computes the second list without any earlier map, as the reference for the object that went
    // through the change.
    TestScatteringData fresh;
    SetNeutronData(fresh, crystal, SomeReflections());
    EXPECT_LT(MaxDifference(data, fresh), 1e-5f);
}

TEST(StructureFactor, ANewPowerMapOfTheSameSizeIsAnnounced)
{
    ScatteringPowerAtom pa("Pa", "D", 1.0f), pb("Pb", "Ni", 1.0f), pc("Pc", "O", 1.0f);
    // The steps below rely on this order: pb has the largest index at the start, and pc exceeds
    // it.
    ASSERT_LT(pa.GetPowerIndex(), pb.GetPowerIndex());
    ASSERT_LT(pb.GetPowerIndex(), pc.GetPowerIndex());
    ListCrystal crystal;
    InitTwoComponents(crystal, &pa, &pb);
    TestScatteringData data;
    SetNeutronData(data, crystal, SomeReflections());
    {
        // The first calculation builds the map from nothing; its output is not part of the test
        // and is swallowed.
        CoutCapture quiet;
        data.GetStructureFactorReal();
    }

    // The map runs over the global indices up to the largest in use.
    struct Step {
        const char* what;
        const ScatteringPower* first;
        const ScatteringPower* second;
        bool announced;
    };
    // Each step is judged against the one before, so their order matters. Going from pa, pb to pb
    // alone keeps the map's length and moves pb from 1 to 0, which is announced; bringing in pc
    // lengthens the map, which is not.
    const Step steps[] = {
        {"one power fewer, same largest index", &pb, &pb, true},
        {"one power more, same largest index", &pa, &pb, true},
        {"a larger index in use", &pa, &pc, false},
        {"nothing changed", &pa, &pc, false},
    };
    for (const Step& step : steps) {
        crystal.list(0).mpScattPow = step.first;
        crystal.list(1).mpScattPow = step.second;
        CoutCapture out;
        data.GetStructureFactorReal();
        EXPECT_EQ(out.Text().find("->Contents of index has changed!\n") != std::string::npos, step.announced)
            << step.what << ": " << out.Text();
    }
}

TEST(StructureFactor, CellWithoutRealVolumeKeepsTheFactorsFinite)
{
    NeutronSetup s(MakeCrystal(5, 6, 7, 90, 90, 90, "P1", {{"Ni1", "Ni", 0.11f, 0.23f, 0.37f, 0.5f}}),
                   SomeReflections());
    // A valid calculation first, so that the broken cell meets an object with kept results.
    s.data.GetStructureFactorSq();
    // Parameters 3 to 5 are the cell angles in radians. Three angles of 2.9 add up to 8.7, more
    // than a full turn of 6.28, so no real cell has them.
    for (long i = 3; i < 6; ++i) {
        s.crystal->GetPar(i).SetValue(2.9f);
    }
    ASSERT_FALSE(s.crystal->IsCellValid());
    const QuorVector<float>& f2 = s.data.GetStructureFactorSq();
    for (int j = 0; j < s.data.GetReflectionCount(); ++j) {
        EXPECT_TRUE(std::isfinite(f2(j))) << j;
        EXPECT_TRUE(std::isfinite(s.data.GetSinThetaOverLambda()(j))) << j;
    }
}

TEST(StructureFactor, CopyComputesTheSameFactors)
{
    NeutronSetup s(MakeCrystal(5, 6, 7, 90, 100, 90, "P 21/c", {{"Ni1", "Ni", 0.11f, 0.23f, 0.37f, 0.5f}}),
                   SomeReflections());
    s.data.SetMaxSinThetaOvLambda(0.4f);
    // Clone hands over a new object that the caller must delete, hence the unique_ptr.
    std::unique_ptr<ScatteringData> copy(s.data.Clone());
    // The copy refers to the same crystal and does not duplicate it, so the crystal has to outlive
    // both.
    EXPECT_EQ(&copy->GetCrystal(), s.crystal.get());
    EXPECT_EQ(copy->GetReflectionCount(), s.data.GetReflectionCount());
    EXPECT_EQ(copy->GetMaxSinThetaOvLambda(), 0.4f);
    EXPECT_LT(MaxDifference(*copy, s.data), 1e-6f);
}

TEST(StructureFactor, PolynomialSineAndCosineOfTurns)
{
    // (first + m) * 0.0013 for m < count: -390 .. 390 turns, every quadrant,
    // with a tail after the vector loop.
    const int first = -300000, count = 600001;
    std::vector<float> sn(count), cs(count);
    SinCos2PiSeries(0.0013f, first, count, sn.data(), cs.data());
    float worst = 0;
    for (int m = 0; m < count; ++m) {
        const float t = static_cast<float>(first + m) * 0.0013f;
        // The reference starts from the float product, as rounding in t is not the polynomial's
        // error: near 390 turns floats are 3e-5 apart, about 2e-4 in phase and far above the limit
        // of 1e-6.
        const double phase = 6.283185307179586 * static_cast<double>(t);
        worst = std::max(worst, static_cast<float>(std::fabs(sn[m] - std::sin(phase))));
        worst = std::max(worst, static_cast<float>(std::fabs(cs[m] - std::cos(phase))));
    }
    EXPECT_LT(worst, 1e-6f);

    // The accumulating kernel, with and without the sine part.
    const float h[3] = {1, -2, 5}, k[3] = {0, 3, -1}, l[3] = {2, 0, 4};
    // re starts at 1 to show that the kernel adds to what is there.
    float re[3] = {1, 1, 1}, im[3] = {0, 0, 0}, reOnly[3] = {0, 0, 0};
    AccumulatePhasesExact(h, k, l, 3, 0.1f, -0.37f, 0.61f, 0.5f, re, im);
    // A null sine pointer asks for the cosine part alone. The count of 2 leaves the third element
    // out, which must stay 0 as checked at the end.
    AccumulatePhasesExact(h, k, l, 2, 0.1f, -0.37f, 0.61f, 0.5f, reOnly, nullptr);
    for (int j = 0; j < 3; ++j) {
        // In turns before the factor 2 pi; the first reflection gives 0.1 + 2 x 0.61 = 1.32.
        const double phase = 6.283185307179586 * (h[j] * 0.1 - k[j] * 0.37 + l[j] * 0.61);
        EXPECT_NEAR(re[j], 1 + 0.5 * std::cos(phase), 1e-6) << j;
        EXPECT_NEAR(im[j], 0.5 * std::sin(phase), 1e-6) << j;
        if (j < 2) {
            EXPECT_NEAR(reOnly[j], 0.5 * std::cos(phase), 1e-6) << j;
        }
    }
    EXPECT_EQ(reOnly[2], 0.0f);
}

TEST(StructureFactor, GlobalBisoParameter)
{
    TestScatteringData data;
    ASSERT_EQ(data.GetParCount(), 1);
    RefinablePar& par = data.GlobalBisoPar();
    EXPECT_EQ(&par, &data.GetPar(0L));
    EXPECT_EQ(par.GetName(), "Global Biso");
    EXPECT_FLOAT_EQ(par.GetValue(), 0.0f);
    EXPECT_FLOAT_EQ(par.GetMin(), -1.0f);
    EXPECT_FLOAT_EQ(par.GetMax(), 1.0f);
    EXPECT_TRUE(par.IsLimited());
    EXPECT_TRUE(par.IsFixed());
    EXPECT_TRUE(par.IsUsed());
    EXPECT_TRUE(par.GetType()->BelongsTo(gIsotropicRefParType));
    par.SetValue(3.0f);
    // A value beyond the limits is clipped, not refused: 3 becomes the maximum of 1. Being fixed
    // does not keep SetValue from changing the parameter.
    EXPECT_FLOAT_EQ(data.GetGlobalBiso(), 1.0f);
}
