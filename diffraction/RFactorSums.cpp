/*
 * Squared residuals, least-squares products and scaled component sums are accumulated here over
 * runs of points. The public functions at the end forward to bodies that turn null pointers into
 * template flags once per run, so the inner loops carry no test for weights, background or a
 * second component. The R-factor and fit loops read eight points at a time through the same loader
 * and add their lane totals to what the caller passed in, so several runs can be chained. The
 * component sum works in whole passes over the points instead, with a buffer kept per thread.
 */
#include "diffraction/RFactorSums.h"

#include <cstring>
#include <vector>

#include "framework/KernelCopy.h"

namespace Kestrix {

namespace {

// Each public sum has a copy per vector unit (framework/KernelCopy.h) into
// which everything below is inlined.
#define KESTRIX_SUM_INLINE inline __attribute__((always_inline))

constexpr int kLanes = 8;

// Eight lanes of single and double precision (GCC and Clang vector types):
// each lane runs the same operations whatever the vector unit, so every
// copy of a loop gives the same sums.
typedef float Floats __attribute__((vector_size(kLanes * sizeof(float))));
typedef double Doubles __attribute__((vector_size(kLanes * sizeof(double))));

// Points k .. k + 7 in double; past `end` the lanes read 0.
KESTRIX_SUM_INLINE Doubles Load(const float* __restrict p, long k, long end)
{
    // Starting from zero matters for the tail: a lane without a point then adds 0 to every
    // product. With begin 0 and end 10, the second block reads points 8 and 9, and lanes 2 to 7
    // stay 0.
    Floats f = {};
    if (k + kLanes <= end) {
        // begin may be any index, so p + k need not have the alignment of a Floats; memcpy makes
        // no such demand.
        std::memcpy(&f, p + k, sizeof f);
    } else {
        for (long l = 0; k + l < end; ++l) f[l] = p[k + l];
    }
    // Widening comes before any arithmetic, so differences and products are also formed in double.
    return __builtin_convertvector(f, Doubles);
}

// The lanes added pairwise in a fixed order.
KESTRIX_SUM_INLINE double Combine(Doubles v)
{
    return ((v[0] + v[4]) + (v[2] + v[6])) + ((v[1] + v[5]) + (v[3] + v[7]));
}

// w x with the weights, x alone without.
template <bool Weighted>
KESTRIX_SUM_INLINE Doubles Weigh(const Doubles& w, const Doubles& x)
{
    if constexpr (Weighted) {
        return w * x;
    } else {
        return x;
    }
}

// Lanes are counted from begin, so cutting a run elsewhere regroups the points and can change the
// last bits. For calc {3, 1}, obs {2, 2} and w {1, 0.5}, num grows by 1 + 0.5 = 1.5 and den by 4 +
// 2 = 6.
template <bool Weighted>
KESTRIX_SUM_INLINE void RSums(const float* __restrict calc, const float* __restrict obs, const float* __restrict w,
                              long begin, long end, double& num, double& den)
{
    Doubles n = {}, d = {};
    for (long k = begin; k < end; k += kLanes) {
        const Doubles o = Load(obs, k, end);
        const Doubles diff = Load(calc, k, end) - o;
        // Without weights w is null; the constant condition keeps it from being read.
        const Doubles wk = Weighted ? Load(w, k, end) : Doubles{};
        n += Weigh<Weighted>(wk, diff * diff);
        d += Weigh<Weighted>(wk, o * o);
    }
    num += Combine(n);
    den += Combine(d);
}

// These are the entries of the symmetric normal equations. With c0 {1, 2}, obs {5, 7}, bkg {1, 1}
// and no weights, the target is {4, 6}, s00 is 5 and s0t is 16, which gives a scale of 16 / 5 =
// 3.2.
template <bool Weighted, bool Background, bool Two>
KESTRIX_SUM_INLINE void FitSums(const float* __restrict c0, const float* __restrict c1, const float* __restrict obs,
                                const float* __restrict bkg, const float* __restrict w, long begin, long end,
                                double* sums)
{
    Doubles s00 = {}, s0t = {}, s01 = {}, s11 = {}, s1t = {};
    for (long k = begin; k < end; k += kLanes) {
        Doubles t = Load(obs, k, end);
        if constexpr (Background) t -= Load(bkg, k, end);
        const Doubles a = Load(c0, k, end);
        const Doubles wk = Weighted ? Load(w, k, end) : Doubles{};
        s00 += Weigh<Weighted>(wk, a * a);
        s0t += Weigh<Weighted>(wk, t * a);
        if constexpr (Two) {
            const Doubles b = Load(c1, k, end);
            s01 += Weigh<Weighted>(wk, a * b);
            s11 += Weigh<Weighted>(wk, b * b);
            s1t += Weigh<Weighted>(wk, t * b);
        }
    }
    sums[0] += Combine(s00);
    sums[1] += Combine(s0t);
    // With one component only sums[0] and sums[1] are touched, so the array may be that short; two
    // components need five elements.
    if constexpr (Two) {
        sums[2] += Combine(s01);
        sums[3] += Combine(s11);
        sums[4] += Combine(s1t);
    }
}

template <bool Weighted, bool Background>
KESTRIX_SUM_INLINE void FitSumsFor(const float* c0, const float* c1, const float* obs, const float* bkg, const float* w, long begin,
                long end, double* sums)
{
    if (c1 != nullptr)
        FitSums<Weighted, Background, true>(c0, c1, obs, bkg, w, begin, end, sums);
    else
        FitSums<Weighted, Background, false>(c0, c1, obs, bkg, w, begin, end, sums);
}

KESTRIX_KERNEL_BODY void AddRFactorSumsBody(const float* calc, const float* obs, const float* w, long begin,
                                            long end, double& num, double& den)
{
    if (w != nullptr)
        RSums<true>(calc, obs, w, begin, end, num, den);
    else
        RSums<false>(calc, obs, w, begin, end, num, den);
}

KESTRIX_KERNEL_BODY void AddProfileFitSumsBody(const float* c0, const float* c1, const float* obs, const float* bkg,
                                               const float* w, long begin, long end, double* sums)
{
    if (w != nullptr) {
        if (bkg != nullptr)
            FitSumsFor<true, true>(c0, c1, obs, bkg, w, begin, end, sums);
        else
            FitSumsFor<true, false>(c0, c1, obs, bkg, w, begin, end, sums);
    } else {
        if (bkg != nullptr)
            FitSumsFor<false, true>(c0, c1, obs, bkg, w, begin, end, sums);
        else
            FitSumsFor<false, false>(c0, c1, obs, bkg, w, begin, end, sums);
    }
}

KESTRIX_KERNEL_BODY void SumScaledComponentsBody(long nbUsed, const std::vector<const float*>& c,
                                                 const std::vector<double>& s, float* calc)
{
    const std::size_t count = c.size();
    if (count == 0) {
        // No component still means a defined result: calc is overwritten, not left with old
        // values.
        for (long k = 0; k < nbUsed; ++k) calc[k] = 0.0f;
        return;
    }
    const float* __restrict c0 = c[0];
    const double s0 = s[0];
    if (count == 1) {
        // Adding to 0.0 turns a product of -0.0 into +0.0, as a sum started from zero would.
        for (long k = 0; k < nbUsed; ++k) calc[k] = static_cast<float>(0.0 + s0 * c0[k]);
        return;
    }
    thread_local std::vector<double> sum;
    // Values left from an earlier call need no clearing, because the first pass assigns every
    // element.
    sum.resize(nbUsed);
    double* __restrict acc = sum.data();
    for (long k = 0; k < nbUsed; ++k) acc[k] = 0.0 + s0 * c0[k];
    // The middle components only: with two the loop does not run, with four it takes j = 1 and 2.
    for (std::size_t j = 1; j + 1 < count; ++j) {
        const float* __restrict cj = c[j];
        const double sj = s[j];
        for (long k = 0; k < nbUsed; ++k) acc[k] += sj * cj[k];
    }
    const float* __restrict cl = c[count - 1];
    const double sl = s[count - 1];
    // The last component is added in the pass that rounds to float, which saves one trip over the
    // buffer.
    for (long k = 0; k < nbUsed; ++k) calc[k] = static_cast<float>(acc[k] + sl * cl[k]);
}

KESTRIX_KERNEL_COPIES(AddRFactorSums,
                      (const float* calc, const float* obs, const float* w, long begin, long end, double& num,
                       double& den),
                      (calc, obs, w, begin, end, num, den))
KESTRIX_KERNEL_COPIES(AddProfileFitSums,
                      (const float* c0, const float* c1, const float* obs, const float* bkg, const float* w,
                       long begin, long end, double* sums),
                      (c0, c1, obs, bkg, w, begin, end, sums))
KESTRIX_KERNEL_COPIES(SumScaledComponents,
                      (long nbUsed, const std::vector<const float*>& c, const std::vector<double>& s, float* calc),
                      (nbUsed, c, s, calc))

} // namespace

void AddRFactorSums(const float* calc, const float* obs, const float* w, long begin, long end, double& num,
                    double& den)
{
    KESTRIX_KERNEL_CALL(AddRFactorSums, (calc, obs, w, begin, end, num, den));
}

void AddProfileFitSums(const float* c0, const float* c1, const float* obs, const float* bkg, const float* w,
                       long begin, long end, double* sums)
{
    KESTRIX_KERNEL_CALL(AddProfileFitSums, (c0, c1, obs, bkg, w, begin, end, sums));
}

// s needs at least as many elements as c, and each component at least nbUsed points. calc must not
// overlap a component, since those are read through __restrict pointers.
void SumScaledComponents(long nbUsed, const std::vector<const float*>& c, const std::vector<double>& s, float* calc)
{
    KESTRIX_KERNEL_CALL(SumScaledComponents, (nbUsed, c, s, calc));
}

} // namespace Kestrix
