// The factorised structure-factor sums of the groups with diagonal rotations
// against the one-phase-per-position sums of the same cell expanded in P1.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "diffraction/StructureFactorKernel.h"
#include "structure/SpaceGroup.h"
#include "tests/diffraction/DiffractionTestSupport.h"

using namespace KestrixTest;

namespace {

// Keeps a crystal together with the neutron data computed on it. The crystal is declared first and
// so destroyed last, which the data need because they refer to it and hold no copy.
struct NeutronData {
    NeutronData(std::unique_ptr<Crystal> c, const std::vector<std::vector<int>>& hkl) : crystal(std::move(c))
    {
        // Copies of the atom on the inversion centre coincide, and the correction could lower
        // their weights; without it both sides add each copy in full.
        crystal->GetOption(0).SetChoice(0); // no dynamical occupancy correction
        data.GetRadiation().SetRadiationType(0);
        data.GetRadiation().SetWavelength(1.0f);
        data.SetCrystal(*crystal);
        SetReflections(data, hkl);
        // High enough to cut nothing: in the 5 A cells h = 20 lies near 20 / (2 x 5) = 2.
        data.SetMaxSinThetaOvLambda(100.0f);
    }
    std::unique_ptr<Crystal> crystal;
    TestScatteringData data;
};

// Largest |F(a) - F(b)| and largest |F(b)|.
void Compare(const ScatteringData& a, const ScatteringData& b, float& difference, float& largest)
{
    difference = largest = 0;
    for (int j = 0; j < a.GetReflectionCount(); ++j) {
        // The modulus of the complex difference, so two factors of equal size but different phase
        // still count as different. Both objects must hold the same reflections in the same order.
        difference = std::max(difference, std::hypot(a.GetStructureFactorReal()(j) - b.GetStructureFactorReal()(j),
                                                      a.GetStructureFactorImag()(j) - b.GetStructureFactorImag()(j)));
        largest = std::max(largest, std::hypot(b.GetStructureFactorReal()(j), b.GetStructureFactorImag()(j)));
    }
}

} // namespace

TEST(StructureFactorFactorised, AgreesWithThePhasePerPositionSums)
{
    struct Case {
        const char* symbol;
        int number;
        float a, b, c, alpha, beta, gamma;
    };
    const Case cases[] = {
        {"P -1", 2, 5, 6, 7, 80, 85, 95},          {"P 21/c", 14, 5, 6, 7, 90, 100, 90},
        {"P 1 21/n 1", 14, 5, 6, 7, 90, 100, 90},  {"P 1 21/a 1", 14, 5, 6, 7, 90, 100, 90},
        {"P 1 1 21/b", 14, 5, 6, 7, 90, 90, 100},  {"C 1 2/c 1", 15, 9, 6, 7, 90, 110, 90},
        {"P b c a", 61, 5, 6, 7, 90, 90, 90},      {"P n m a", 62, 5, 6, 7, 90, 90, 90},
        {"P 21 21 21", 19, 5, 6, 7, 90, 90, 90},   {"P 1 21 1", 4, 5, 6, 7, 90, 100, 90},
        // The inversion centre away from the origin (origin choice 1), and
        // quarter translations: the coefficients are complex.
        {"P n n n", 48, 5, 6, 7, 90, 90, 90},      {"F d d 2", 43, 9, 10, 11, 90, 90, 90},
    };
    // A general position, one on the inversion centre and one near the cell edge.
    const std::vector<AtomEntry> atoms = {{"Ni1", "Ni", 0.11f, 0.23f, 0.37f, 0.5f},
                                          {"O1", "O", 0.0f, 0.0f, 0.0f, 0.9f},
                                          {"C1", "C", 0.97f, 0.61f, -0.04f, 1.2f}};
    for (const Case& c : cases) {
        // The wide box has an index range beyond the 32 per-axis terms that
        // a vector register pair holds.
        for (int wide = 0; wide < 2; ++wide) {
            const std::vector<std::vector<int>> hkl = wide ? BoxReflections(20, 2, 2) : BoxReflections(4, 4, 4);
            NeutronData sym(MakeCrystal(c.a, c.b, c.c, c.alpha, c.beta, c.gamma, c.symbol, atoms), hkl);
            // Settings of one group share its number (P 21/c, P 1 21/n 1 and P 1 21/a 1 are all
            // 14), so this proves the group that was understood, not the setting.
            ASSERT_EQ(sym.crystal->GetSpaceGroup().GetSgNumber(), c.number) << c.symbol;
            if (c.number == 48) {
                ASSERT_FALSE(sym.crystal->GetSpaceGroup().IsInversionAtOrigin());
            }
            std::vector<AtomEntry> expanded;
            for (const AtomEntry& atom : atoms) {
                const QuorMatrix<float> copies =
                    sym.crystal->GetSpaceGroup().GetSymmetricPositions(atom.x, atom.y, atom.z, false, false, false);
                for (long r = 0; r < copies.rows(); ++r)
                    expanded.push_back({atom.label, atom.element, copies(r, 0), copies(r, 1), copies(r, 2), atom.biso});
            }
            NeutronData p1(MakeCrystal(c.a, c.b, c.c, c.alpha, c.beta, c.gamma, "P1", expanded), hkl);

            float difference, largest;
            Compare(sym.data, p1.data, difference, largest);
            // The tolerances below are fractions of this value, so it has to be well away from
            // zero.
            ASSERT_GT(largest, 1.0f) << c.symbol;
            EXPECT_LT(difference, 1e-5f * largest) << c.symbol << (wide ? " wide" : "");

            // The tabulated terms stay within 0.2 % of the largest factor.
            sym.data.StartOptimization(true, false);
            // Only the symmetric side is in a run here; the P1 side stays exact and serves as the
            // reference again.
            Compare(sym.data, p1.data, difference, largest);
            EXPECT_LT(difference, 2e-3f * largest) << c.symbol << (wide ? " wide" : "") << " tabulated";
            sym.data.FinishOptimization();
        }
    }
}

TEST(StructureFactorFactorised, KernelSumsTheEightProducts)
{
    // Two reflections, complex coefficients, against the sum written out.
    const int ih[2] = {0, 2}, ik[2] = {1, 0}, il[2] = {2, 1};
    // Six tables laid end to end: a[0] and a[1] are read by the h index, a[2] and a[3] by k, a[4]
    // and a[5] by l.
    std::vector<float> t(6 * kFactorisedRegisterSpan);
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = std::cos(0.37f * static_cast<float>(i) + 0.1f);
    const float* a[6];
    for (int i = 0; i < 6; ++i) a[i] = t.data() + i * kFactorisedRegisterSpan;
    // Sixteen rows of one value per reflection: rows 0 to 7 go into the real sum, rows 8 to 15
    // into the imaginary one.
    std::vector<float> coef(16 * 2);
    for (std::size_t i = 0; i < coef.size(); ++i) coef[i] = 0.25f * static_cast<float>(i % 7) - 0.5f;
    // Non-zero starts show that the kernel adds to its output instead of replacing it.
    float re[2] = {1, 2}, im[2] = {3, 4};
    AccumulatePhasesFactorised(ih, ik, il, 2, 3, a[0], a[1], a[2], a[3], a[4], a[5], coef.data(), false, 0.5f, re,
                               im);
    for (int j = 0; j < 2; ++j) {
        double sr = 0, si = 0;
        // The bits of s choose one table per axis: s = 5 takes a[1], a[2] and a[5], with the
        // coefficients at 5 * 2 + j and 13 * 2 + j.
        for (int s = 0; s < 8; ++s) {
            const double x = (s & 1) ? a[1][ih[j]] : a[0][ih[j]];
            const double y = (s & 2) ? a[3][ik[j]] : a[2][ik[j]];
            const double z = (s & 4) ? a[5][il[j]] : a[4][il[j]];
            sr += coef[s * 2 + j] * x * y * z;
            si += coef[(8 + s) * 2 + j] * x * y * z;
        }
        EXPECT_NEAR(re[j], (j + 1) + 0.5 * sr, 1e-6);
        EXPECT_NEAR(im[j], (j + 3) + 0.5 * si, 1e-6);
    }
}
