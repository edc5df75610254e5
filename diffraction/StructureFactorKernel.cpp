/*
 * Runs the inner loops of the structure-factor calculation over plain float arrays: it sums the
 * phases of one atom over the reflections and then combines the sums of one scattering power with
 * its factors. Phases are summed either with one sine and cosine per reflection, or from per-axis
 * terms, made by SinCos2PiSeries, that are looked up and multiplied by prepared coefficients. The
 * sums add to their outputs, so the caller has to clear them first. The public functions are thin
 * entries to loop bodies passed through the kernel macros; the factorised sum also has a
 * hand-written AVX-512 form.
 */
#include "diffraction/StructureFactorKernel.h"

#include <iostream>
#include <mutex>

#include "framework/ConsoleLine.h"
#include "framework/KernelCopy.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace Kestrix {

namespace {

std::once_flag gApproximationNoteOnce;

// Adding and removing 1.5 * 2^23 rounds a float to the nearest integer
// (|v| < 2^22; beyond, the result stays finite). It relies on strict IEEE
// arithmetic: this file must never be built with -ffast-math, which would
// fold it away.
constexpr float kRoundMagic = 12582912.0f;

// Sine and cosine of 2 pi t, with t in turns, without a branch so that the loops calling it can
// vectorise. For t = 0.3, u is 1.2, q is 1 and a is 0.2 * pi/2 = 0.314, with sine 0.309 and cosine
// 0.951. One quarter turn swaps them and negates the new cosine: c = -0.309 and s = 0.951.
inline void SinCos2PiInline(float t, float& s, float& c)
{
    // Whole turns off first (exact, and no conversion to an integer that a
    // large phase would overflow), then quarter turns.
    t -= (t + kRoundMagic) - kRoundMagic;
    const float u = t * 4.0f;
    const float q = (u + kRoundMagic) - kRoundMagic;
    // -2 .. 2; beyond 2^22 turns, where every float is whole, t keeps at
    // most a few whole turns, never beyond an int.
    const int iq = static_cast<int>(q);
    const float a = (u - q) * 1.57079632679489662f;  // [-pi/4, pi/4]
    const float a2 = a * a;
    // Taylor series up to a^9 for the sine and a^8 for the cosine. On [-pi/4, pi/4] the first
    // omitted terms are below 3e-8, less than the rounding of a float near 1.
    const float sa =
        a * (1.0f + a2 * (-1.66666667e-1f + a2 * (8.33333333e-3f + a2 * (-1.98412698e-4f + a2 * 2.75573192e-6f))));
    const float ca =
        1.0f + a2 * (-0.5f + a2 * (4.16666667e-2f + a2 * (-1.38888889e-3f + a2 * 2.48015873e-5f)));
    // Rotate by iq quarter turns: odd quarters swap the two, and the signs
    // follow the quadrant (iq & 3 also holds for negative iq).
    const float swap = static_cast<float>(iq & 1);
    // The cosine is negative for quarters 1 and 2, the sine for quarters 2 and 3. Adding 1 to iq
    // first makes bit 1 pick out the right pair: 1 and 2 become 2 and 3, while 3 becomes 4, where
    // the bit is clear.
    const float cosSign = 1.0f - static_cast<float>((iq + 1) & 2);
    const float sinSign = 1.0f - static_cast<float>(iq & 2);
    // A blend in place of a branch: swap is exactly 0 or 1, so each line picks one of the two
    // values.
    c = cosSign * (ca + swap * (sa - ca));
    s = sinSign * (sa + swap * (ca - sa));
}

// Adds tf * (rg + i ig) * (sf + i fsecond) to the running sums of each reflection. With rg = 10,
// ig = 0, sf = 8, tf = 0.5 and fsecond = 2, re grows by 40 and im by 10, so im can be non-zero
// even where the geometric sum is real. The arrays must not overlap.
KESTRIX_KERNEL_BODY void AddPowerContributionBody(int n, const float* __restrict rg, const float* __restrict ig,
                                                  const float* __restrict sf, const float* __restrict tf,
                                                  float fsecond, bool ignoreImag, float* __restrict re,
                                                  float* __restrict im)
{
    // Tested once outside the loops, so that neither loop carries a branch; fsecond is not read in
    // this case.
    if (ignoreImag) {
        for (int j = 0; j < n; ++j) {
            const float a = tf[j] * sf[j];
            re[j] += rg[j] * a;
            im[j] += ig[j] * a;
        }
        return;
    }
    for (int j = 0; j < n; ++j) {
        const float a = tf[j] * sf[j];
        const float b = tf[j] * fsecond;
        re[j] += rg[j] * a - ig[j] * b;
        im[j] += ig[j] * a + rg[j] * b;
    }
}

KESTRIX_KERNEL_BODY void SinCos2PiSeriesBody(float x, int first, int count, float* __restrict s,
                                             float* __restrict c)
{
    // Each term is computed from its own index rather than from the one before, so errors do not
    // build up along the series and the iterations stay independent. The first index may be
    // negative: first = -3 and x = 0.1 start at a phase of -0.3 turns.
    for (int m = 0; m < count; ++m) SinCos2PiInline(static_cast<float>(first + m) * x, s[m], c[m]);
}

KESTRIX_KERNEL_BODY void AccumulatePhasesExactBody(const float* __restrict h, const float* __restrict k,
                                                   const float* __restrict l, int n, float x, float y, float z,
                                                   float w, float* __restrict re, float* __restrict im)
{
    // A null im asks for the cosine sums alone, as the centrosymmetric groups need. The phase is
    // in turns, so h, k and l are the plain indices without the factor 2 pi.
    if (im == nullptr) {
        for (int j = 0; j < n; ++j) {
            float s, c;
            SinCos2PiInline(h[j] * x + k[j] * y + l[j] * z, s, c);
            re[j] += w * c;
        }
    } else {
        for (int j = 0; j < n; ++j) {
            float s, c;
            SinCos2PiInline(h[j] * x + k[j] * y + l[j] * z, s, c);
            re[j] += w * c;
            im[j] += w * s;
        }
    }
}

// The macro is given the name without the Body suffix, and its two lists must match the parameters
// of that body in order and type.
KESTRIX_KERNEL_COPIES(AddPowerContribution,
                      (int n, const float* __restrict rg, const float* __restrict ig, const float* __restrict sf,
                       const float* __restrict tf, float fsecond, bool ignoreImag, float* __restrict re,
                       float* __restrict im),
                      (n, rg, ig, sf, tf, fsecond, ignoreImag, re, im))
KESTRIX_KERNEL_COPIES(SinCos2PiSeries, (float x, int first, int count, float* __restrict s, float* __restrict c),
                      (x, first, count, s, c))
KESTRIX_KERNEL_COPIES(AccumulatePhasesExact,
                      (const float* __restrict h, const float* __restrict k, const float* __restrict l, int n,
                       float x, float y, float z, float w, float* __restrict re, float* __restrict im),
                      (h, k, l, n, x, y, z, w, re, im))

} // namespace

// No table is filled here: the approximate mode rounds the positions and then uses the same
// kernels. The call writes its message once per process, even if several threads arrive together.
void InitSinCosTables()
{
    std::call_once(gApproximationNoteOnce,
                   [] { ConsoleLine::WriteText("Init tabulated sin and cosine functions.\n"); });
}

void AddPowerContribution(int n, const float* rg, const float* ig, const float* sf, const float* tf, float fsecond,
                          bool ignoreImag, float* re, float* im)
{
    KESTRIX_KERNEL_CALL(AddPowerContribution, (n, rg, ig, sf, tf, fsecond, ignoreImag, re, im));
}

// The sines come before the cosines in the argument list. Both arrays need room for count entries,
// and existing contents are overwritten, not added to.
void SinCos2PiSeries(float x, int first, int count, float* s, float* c)
{
    KESTRIX_KERNEL_CALL(SinCos2PiSeries, (x, first, count, s, c));
}

void AccumulatePhasesExact(const float* h, const float* k, const float* l, int n, float x, float y, float z, float w,
                           float* re, float* im)
{
    KESTRIX_KERNEL_CALL(AccumulatePhasesExact, (h, k, l, n, x, y, z, w, re, im));
}

// Part of the AVX-512 copy only.
#if defined(__x86_64__) && defined(__GNUC__) && \
    (defined(KESTRIX_KERNEL_DISPATCH) || (defined(KESTRIX_KERNEL_COPY_ONLY) && KESTRIX_KERNEL_COPY_ONLY == 2))
#define KESTRIX_FACTORISED_AVX512 1
// The per-axis terms are read at a different offset for every reflection.
// Compilers turn such loads into one scalar load per element; with AVX-512 a
// term array of up to 32 entries fits two registers, and one two-register
// permute reads 16 of them at once.
__attribute__((target("avx512f"))) static void FactorisedAvx512(
    const int* __restrict ih, const int* __restrict ik, const int* __restrict il, int n, const float* cx,
    const float* sx, const float* cy, const float* sy, const float* cz, const float* sz, const float* __restrict coef,
    float w, float* __restrict re, float* __restrict im)
{
    // Both halves are loaded whatever the span, so each of the six arrays must have 32 readable
    // floats. The stride chosen by the caller provides for that.
    const __m512 cx0 = _mm512_loadu_ps(cx), cx1 = _mm512_loadu_ps(cx + 16);
    const __m512 sx0 = _mm512_loadu_ps(sx), sx1 = _mm512_loadu_ps(sx + 16);
    const __m512 cy0 = _mm512_loadu_ps(cy), cy1 = _mm512_loadu_ps(cy + 16);
    const __m512 sy0 = _mm512_loadu_ps(sy), sy1 = _mm512_loadu_ps(sy + 16);
    const __m512 cz0 = _mm512_loadu_ps(cz), cz1 = _mm512_loadu_ps(cz + 16);
    const __m512 sz0 = _mm512_loadu_ps(sz), sz1 = _mm512_loadu_ps(sz + 16);
    const __m512 wv = _mm512_set1_ps(w);
    for (int j = 0; j < n; j += 16) {
        // The mask switches off the lanes past the end. With n = 20 the second pass has 4
        // reflections left and the mask is 15. The shift stays below 16, because full blocks take
        // the other branch.
        const __mmask16 m = n - j >= 16 ? static_cast<__mmask16>(0xFFFF)
                                        : static_cast<__mmask16>((1u << (n - j)) - 1u);
        // Lanes that are masked out are not read from memory and get offset 0, which is a valid
        // entry.
        const __m512i hi = _mm512_maskz_loadu_epi32(m, ih + j);
        const __m512i ki = _mm512_maskz_loadu_epi32(m, ik + j);
        const __m512i li = _mm512_maskz_loadu_epi32(m, il + j);
        // Offsets 0 to 15 select from the first register and 16 to 31 from the second. Only the
        // low five bits count, so a larger offset would silently wrap around; the span test in
        // AccumulatePhasesFactorised prevents that.
        const __m512 xc = _mm512_permutex2var_ps(cx0, hi, cx1), xs = _mm512_permutex2var_ps(sx0, hi, sx1);
        const __m512 yc = _mm512_permutex2var_ps(cy0, ki, cy1), ys = _mm512_permutex2var_ps(sy0, ki, sy1);
        const __m512 zc = _mm512_permutex2var_ps(cz0, li, cz1), zs = _mm512_permutex2var_ps(sz0, li, sz1);
        const __m512 ycc = _mm512_mul_ps(yc, zc), ysc = _mm512_mul_ps(ys, zc);
        const __m512 ycs = _mm512_mul_ps(yc, zs), yss = _mm512_mul_ps(ys, zs);
        // Same order of operations as the portable loop.
        __m512 sum = _mm512_mul_ps(_mm512_maskz_loadu_ps(m, coef + j), _mm512_mul_ps(xc, ycc));
        // Coefficient blocks are n floats apart, so 3L * n is the block with the sines of x and y.
        // With real phases, the real sum needs just blocks 0, 3, 5 and 6, those with an even
        // number of sines.
        sum = _mm512_add_ps(sum, _mm512_mul_ps(_mm512_maskz_loadu_ps(m, coef + 3L * n + j), _mm512_mul_ps(xs, ysc)));
        sum = _mm512_add_ps(sum, _mm512_mul_ps(_mm512_maskz_loadu_ps(m, coef + 5L * n + j), _mm512_mul_ps(xs, ycs)));
        sum = _mm512_add_ps(sum, _mm512_mul_ps(_mm512_maskz_loadu_ps(m, coef + 6L * n + j), _mm512_mul_ps(xc, yss)));
        // The masked store leaves memory past the last reflection untouched.
        _mm512_mask_storeu_ps(re + j, m, _mm512_add_ps(_mm512_maskz_loadu_ps(m, re + j), _mm512_mul_ps(wv, sum)));
        if (im == nullptr) continue;
        // The imaginary coefficients start at block 8. The sets with an odd number of sines, 1, 2,
        // 4 and 7, are therefore blocks 9, 10, 12 and 15.
        __m512 isum = _mm512_mul_ps(_mm512_maskz_loadu_ps(m, coef + 9L * n + j), _mm512_mul_ps(xs, ycc));
        isum = _mm512_add_ps(isum,
                             _mm512_mul_ps(_mm512_maskz_loadu_ps(m, coef + 10L * n + j), _mm512_mul_ps(xc, ysc)));
        isum = _mm512_add_ps(isum,
                             _mm512_mul_ps(_mm512_maskz_loadu_ps(m, coef + 12L * n + j), _mm512_mul_ps(xc, ycs)));
        isum = _mm512_add_ps(isum,
                             _mm512_mul_ps(_mm512_maskz_loadu_ps(m, coef + 15L * n + j), _mm512_mul_ps(xs, yss)));
        _mm512_mask_storeu_ps(im + j, m, _mm512_add_ps(_mm512_maskz_loadu_ps(m, im + j), _mm512_mul_ps(wv, isum)));
    }
}

#endif

KESTRIX_KERNEL_BODY void FactorisedPortableBody(const int* __restrict ih, const int* __restrict ik,
                                                const int* __restrict il, int n, const float* __restrict cx,
                                                const float* __restrict sx, const float* __restrict cy,
                                                const float* __restrict sy, const float* __restrict cz,
                                                const float* __restrict sz, const float* __restrict coef,
                                                bool realPhases, float w, float* __restrict re,
                                                float* __restrict im)
{
    // c0 to c7 are the real and d0 to d7 the imaginary coefficients of the eight products, in the
    // layout that FactorisedSetup::Update writes.
    const float* __restrict c0 = coef;
    const float* __restrict c1 = coef + n;
    const float* __restrict c2 = coef + 2L * n;
    const float* __restrict c3 = coef + 3L * n;
    const float* __restrict c4 = coef + 4L * n;
    const float* __restrict c5 = coef + 5L * n;
    const float* __restrict c6 = coef + 6L * n;
    const float* __restrict c7 = coef + 7L * n;
    const float* __restrict d0 = coef + 8L * n;
    const float* __restrict d1 = coef + 9L * n;
    const float* __restrict d2 = coef + 10L * n;
    const float* __restrict d3 = coef + 11L * n;
    const float* __restrict d4 = coef + 12L * n;
    const float* __restrict d5 = coef + 13L * n;
    const float* __restrict d6 = coef + 14L * n;
    const float* __restrict d7 = coef + 15L * n;
    // The eight products T_S of reflection j (those a loop does not use are
    // never computed).
    const auto products = [&](int j, float t[8]) {
        const float xc = cx[ih[j]], xs = sx[ih[j]];
        const float yc = cy[ik[j]], ys = sy[ik[j]];
        const float zc = cz[il[j]], zs = sz[il[j]];
        // The four products of y and z are shared by both x terms, so all eight products take 12
        // multiplications instead of 16.
        const float ycc = yc * zc, ysc = ys * zc, ycs = yc * zs, yss = ys * zs;
        // Bit 0 of the position means the sine of x, bit 1 that of y and bit 2 that of z: t[5] is
        // sine, cosine, sine. This has to match the numbering of the coefficient blocks.
        t[0] = xc * ycc, t[1] = xs * ycc, t[2] = xc * ysc, t[3] = xs * ysc;
        t[4] = xc * ycs, t[5] = xs * ycs, t[6] = xc * yss, t[7] = xs * yss;
    };
    // With real phases, the real coefficients of sets 1, 2, 4 and 7 and the imaginary ones of 0,
    // 3, 5 and 6 are exactly 0, so leaving them out does not change the sums.
    if (realPhases && im == nullptr) {
        for (int j = 0; j < n; ++j) {
            float t[8];
            products(j, t);
            re[j] += w * (c0[j] * t[0] + c3[j] * t[3] + c5[j] * t[5] + c6[j] * t[6]);
        }
    } else if (realPhases) {
        for (int j = 0; j < n; ++j) {
            float t[8];
            products(j, t);
            re[j] += w * (c0[j] * t[0] + c3[j] * t[3] + c5[j] * t[5] + c6[j] * t[6]);
            im[j] += w * (d1[j] * t[1] + d2[j] * t[2] + d4[j] * t[4] + d7[j] * t[7]);
        }
    } else {
        // Quarter translations (or a shifted inversion centre): every
        // coefficient may be complex. The sums of a centrosymmetric group
        // take the real parts only.
        // Real and imaginary sums in two loops, each of which vectorises.
        float* __restrict sink = im;
        for (int j = 0; j < n; ++j) {
            float t[8];
            products(j, t);
            re[j] += w * (c0[j] * t[0] + c1[j] * t[1] + c2[j] * t[2] + c3[j] * t[3] + c4[j] * t[4] + c5[j] * t[5] +
                          c6[j] * t[6] + c7[j] * t[7]);
        }
        // Without an imaginary output the second loop must not run.
        if (sink == nullptr) return;
        for (int j = 0; j < n; ++j) {
            float t[8];
            products(j, t);
            sink[j] += w * (d0[j] * t[0] + d1[j] * t[1] + d2[j] * t[2] + d3[j] * t[3] + d4[j] * t[4] +
                            d5[j] * t[5] + d6[j] * t[6] + d7[j] * t[7]);
        }
    }
}

namespace {
KESTRIX_KERNEL_COPIES(FactorisedPortable,
                      (const int* __restrict ih, const int* __restrict ik, const int* __restrict il, int n,
                       const float* __restrict cx, const float* __restrict sx, const float* __restrict cy,
                       const float* __restrict sy, const float* __restrict cz, const float* __restrict sz,
                       const float* __restrict coef, bool realPhases, float w, float* __restrict re,
                       float* __restrict im),
                      (ih, ik, il, n, cx, sx, cy, sy, cz, sz, coef, realPhases, w, re, im))
} // namespace

void AccumulatePhasesFactorised(const int* ih, const int* ik, const int* il, int n, int span, const float* cx,
                                const float* sx, const float* cy, const float* sy, const float* cz,
                                const float* sz, const float* coef, bool realPhases, float w, float* re,
                                float* im)
{
#ifdef KESTRIX_FACTORISED_AVX512
    // All three conditions are needed: the AVX-512 form leaves out the coefficients that vanish
    // for real phases, its lookup reaches no further than two registers, and the processor copy in
    // use must be the AVX-512 one. In all other cases the portable loop does the sum.
    if (realPhases && span <= kFactorisedRegisterSpan && GetKernelCopy() == KernelCopy::Avx512) {
        FactorisedAvx512(ih, ik, il, n, cx, sx, cy, sy, cz, sz, coef, w, re, im);
        return;
    }
#else
    (void)span;
#endif
    KESTRIX_KERNEL_CALL(FactorisedPortable, (ih, ik, il, n, cx, sx, cy, sy, cz, sz, coef, realPhases, w, re, im));
}

} // namespace Kestrix
