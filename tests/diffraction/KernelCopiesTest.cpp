// Every copy of the vectorised kernels that this processor runs gives the
// bits of the baseline copy: structure factors on each path of the sums, in
// both modes, a powder pattern, the R-factor and scale-fit sums, and the
// distance table's products.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "diffraction/RFactorSums.h"
#include "framework/KernelCopy.h"
#include "tests/diffraction/DiffractionTestSupport.h"
#include "tests/diffraction/PowderPhaseTestSupport.h"

using namespace KestrixTest;

namespace {

// Runs compute once per runnable copy and compares each result with the
// baseline's, bit for bit; the copy of the process is restored afterwards.
template <class T>
void ExpectSameBitsInEveryCopy(const std::string& what, const std::function<std::vector<T>()>& compute)
{
    // The first copy in the list is the reference and the loop measures the rest against it, so a
    // list of one would run compute once and compare nothing; the tests that call this skip that
    // case beforehand.
    const std::vector<KernelCopy> copies = GetRunnableKernelCopies();
    const KernelCopy before = GetKernelCopy();
    SetKernelCopy(copies.front());
    const std::vector<T> reference = compute();
    // An empty result would pass every comparison below without testing a value, so it counts as a
    // failure.
    ASSERT_FALSE(reference.empty()) << what;
    for (std::size_t c = 1; c < copies.size(); ++c) {
        SetKernelCopy(copies[c]);
        const std::vector<T> result = compute();
        ASSERT_EQ(result.size(), reference.size()) << what;
        long differ = 0, first = -1;
        for (std::size_t i = 0; i < result.size(); ++i) {
            // memcmp is stricter than ==: it tells 0.0 from -0.0, which compare equal, and it
            // accepts two NaNs with the same bits, which do not.
            if (std::memcmp(&result[i], &reference[i], sizeof(T)) != 0) {
                // Mismatches are counted and only the first index is kept, so a copy that differs
                // everywhere gives one message and not thousands.
                if (differ++ == 0) first = static_cast<long>(i);
            }
        }
        EXPECT_EQ(differ, 0) << what << ": the " << GetKernelCopyName(copies[c]) << " copy differs from the "
                             << GetKernelCopyName(copies.front()) << " copy in " << differ << " of "
                             << result.size() << " values, first at " << first;
    }
    SetKernelCopy(before);
}

// The generator starts from the same state on each call, so every compute run gets the same atoms
// and a difference in the results can only come from the kernel copy.
std::vector<AtomEntry> SomeAtoms(int count)
{
    std::vector<AtomEntry> atoms;
    unsigned state = 77;
    // The unsigned product wraps modulo 2^32, which is well defined. Bits 8 to 23 divided by 65536
    // give a coordinate in [0, 1) that a float holds exactly. From 77 the state becomes
    // 3366307586, its 16 bits are 42439, and the first x is about 0.6476.
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return ((state >> 8) & 0xFFFF) / 65536.0f;
    };
    const char* elements[3] = {"C", "O", "Pb"};
    for (int i = 0; i < count; ++i) {
        // Declarators are evaluated one after the other, so x, y and z take consecutive numbers in
        // that order with any compiler.
        const float x = next(), y = next(), z = next();
        // Element and Biso both follow i % 3, so MakeCrystal creates just three powers, C with
        // 0.5, O with 1.5 and Pb with 2.5, in that order, however many atoms there are.
        atoms.push_back({"A" + std::to_string(i), elements[i % 3], x, y, z, 0.5f + i % 3});
    }
    return atoms;
}

} // namespace

TEST(KernelCopies, StructureFactorsAreTheSameBitsInEveryCopy)
{
    if (GetRunnableKernelCopies().size() < 2) GTEST_SKIP() << "this build or processor has one copy only";
    struct Case {
        const char* symbol;
        float gammaDeg;
        int hMax, kMax, lMax;
    };
    // Per symmetric position (P1, non-diagonal rotations) and factorised, with
    // real phases (P 21/c, P 21 21 21) and complex ones (F d d 2), with term
    // arrays that fit the registers and longer ones (h up to 20).
    const Case cases[] = {{"P1", 90, 6, 6, 6},          {"P 21/c", 90, 7, 7, 7}, {"P 21 21 21", 90, 20, 4, 4},
                          {"F d d 2", 90, 7, 7, 7},     {"P 63/m", 120, 6, 6, 6}, {"I 41/a m d", 90, 5, 5, 5}};
    for (const Case& c : cases) {
        for (const bool approximate : {false, true}) {
            const std::string what = std::string(c.symbol) + (approximate ? ", approximate" : ", exact");
            // The crystal and the data are built inside the lambda, so nothing calculated with one
            // copy can be reused as the result of another.
            ExpectSameBitsInEveryCopy<float>(what, [&] {
                auto crystal = MakeCrystal(11, 11, 13, 90, 90, c.gammaDeg, c.symbol, SomeAtoms(12));
                TestScatteringData data;
                data.GetRadiation().SetWavelength(1.5406f);
                data.SetCrystal(*crystal);
                SetReflections(data, BoxReflections(c.hMax, c.kMax, c.lMax));
                // The limit is far above every reflection listed: (20, 4, 4) in the 11 x 11 x 13
                // cell has 1/(2d) of about 0.94. None is left out for lying too far.
                data.SetMaxSinThetaOvLambda(100.0f);
                if (approximate) data.StartOptimization(true, false);
                std::vector<float> f;
                // The structure factors are read between StartOptimization and FinishOptimization,
                // while the approximate mode is still on.
                const QuorVector<float>& re = data.GetStructureFactorReal();
                const QuorVector<float>& im = data.GetStructureFactorImag();
                // Real and imaginary parts alternate, so index 7 in a failure message is the
                // imaginary part of reflection 3.
                for (long j = 0; j < re.size(); ++j) {
                    f.push_back(re(j));
                    f.push_back(im(j));
                }
                if (approximate) data.FinishOptimization();
                return f;
            });
        }
    }
}

TEST(KernelCopies, PowderPatternsAreTheSameBitsInEveryCopy)
{
    if (GetRunnableKernelCopies().size() < 2) GTEST_SKIP() << "this build or processor has one copy only";
    ExpectSameBitsInEveryCopy<float>("powder pattern", [] {
        PhaseSetup s(MakeCrystal(8, 9, 10, 90, 95, 90, "P 21/c", SomeAtoms(9)), 5, 0.02f, 4000);
        s.phase->Prepare();
        const QuorVector<float>& calc = s.phase->GetCalculatedPattern();
        // The values are copied out because calc refers to an array of the phase, which goes away
        // with s when the lambda returns.
        return std::vector<float>(calc.data(), calc.data() + calc.size());
    });
}

TEST(KernelCopies, RFactorAndScaleFitSumsAreTheSameBitsInEveryCopy)
{
    if (GetRunnableKernelCopies().size() < 2) GTEST_SKIP() << "this build or processor has one copy only";
    // An odd number of points, so that every loop has a tail.
    const long n = 1237;
    std::vector<float> calc(n), obs(n), w(n), bkg(n), c1(n);
    // obs stays between 35 and 215, so the weight 1 / (obs + 1) is finite and positive at every
    // point.
    for (long k = 0; k < n; ++k) {
        calc[k] = std::cos(0.01f * static_cast<float>(k)) * 100 + 120;
        obs[k] = std::sin(0.013f * static_cast<float>(k)) * 90 + 125;
        w[k] = 1 / (obs[k] + 1);
        bkg[k] = 10 + 0.001f * static_cast<float>(k);
        c1[k] = std::cos(0.021f * static_cast<float>(k)) + 1.5f;
    }
    ExpectSameBitsInEveryCopy<double>("R-factor and scale-fit sums", [&] {
        std::vector<double> out;
        // Null and given pointers are combined in every way: 2 calls for the R-factor sums and 8
        // for the fit sums. The output starts with 2 x 2 + 8 x 5 = 44 sums, and the scaled
        // patterns follow from index 44.
        for (const float* weights : std::vector<const float*>{nullptr, w.data()}) {
            double num = 0, den = 0;
            AddRFactorSums(calc.data(), obs.data(), weights, 3, n, num, den);
            out.push_back(num);
            out.push_back(den);
            for (const float* background : std::vector<const float*>{nullptr, bkg.data()}) {
                for (const float* second : std::vector<const float*>{nullptr, c1.data()}) {
                    double sums[5] = {0, 0, 0, 0, 0};
                    AddProfileFitSums(calc.data(), second, obs.data(), background, weights, 1, n - 2, sums);
                    out.insert(out.end(), sums, sums + 5);
                }
            }
        }
        std::vector<float> scaled(n);
        // One, two and then three arrays are summed, while the three factors are passed each time.
        for (std::size_t count = 1; count <= 3; ++count) {
            const std::vector<const float*> c = {calc.data(), c1.data(), bkg.data()};
            SumScaledComponents(n, std::vector<const float*>(c.begin(), c.begin() + count), {0.7, 1.3, -0.2},
                                scaled.data());
            out.insert(out.end(), scaled.begin(), scaled.end());
        }
        return out;
    });
}

TEST(KernelCopies, DistanceTablesAreTheSameBitsInEveryCopy)
{
    if (GetRunnableKernelCopies().size() < 2) GTEST_SKIP() << "this build or processor has one copy only";
    // Enough atoms that the search goes through the grid of cells.
    ExpectSameBitsInEveryCopy<float>("distance table", [] {
        auto crystal = MakeCrystal(9, 10, 11, 90, 103, 90, "P 21/c", SomeAtoms(60));
        // The indices rely on the order in which SomeAtoms first uses its elements: A0 brings in
        // carbon and A1 oxygen.
        const ScatteringPower& carbon = crystal->GetScatteringPowerRegistry().GetByIndex(0);
        const ScatteringPower& oxygen = crystal->GetScatteringPowerRegistry().GetByIndex(1);
        crystal->SetAntiBumpDistance(carbon, oxygen, 2.5f);
        crystal->SetAntiBumpDistance(carbon, carbon, 1.5f);
        std::vector<float> out;
        // The correction is calculated before the component list is read, since mDynPopCorr is
        // among the values compared.
        crystal->CalcDynPopCorr(1.0f, 0.1f);
        const ScatteringComponentList& list = crystal->GetComponentList();
        for (int i = 0; i < list.GetComponentCount(); ++i) out.push_back(list(i).mDynPopCorr);
        out.push_back(crystal->BumpMergeCost());
        const QuorMatrix<float> m = crystal->GetMinDistanceTable(0.05f);
        out.insert(out.end(), m.data(), m.data() + m.size());
        return out;
    });
}

TEST(KernelCopies, OnlyRunnableCopiesCanBeChosen)
{
    const std::vector<KernelCopy> copies = GetRunnableKernelCopies();
    ASSERT_FALSE(copies.empty());
    // This holds only while the last runnable copy is the active one, so a test that changes the
    // copy has to put it back.
    EXPECT_EQ(GetKernelCopy(), copies.back());
    for (KernelCopy c : {KernelCopy::Baseline, KernelCopy::Avx2, KernelCopy::Avx512}) {
        const bool runnable = std::find(copies.begin(), copies.end(), c) != copies.end();
        if (runnable) {
            EXPECT_NO_THROW(SetKernelCopy(c)) << GetKernelCopyName(c);
        } else {
            EXPECT_THROW(SetKernelCopy(c), KestrixRefusal) << GetKernelCopyName(c);
        }
    }
    // The loop leaves the last accepted copy active; this restores the state checked at the top
    // for whichever test runs next.
    SetKernelCopy(copies.back());
}
