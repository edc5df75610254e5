#ifndef KESTRIX_DIFFRACTION_STRUCTUREFACTORKERNEL_H
#define KESTRIX_DIFFRACTION_STRUCTUREFACTORKERNEL_H

// The innermost loops of the structure-factor calculation: the phase sums of
// one atomic position over a run of reflections. They run for every atom,
// symmetric position and reflection at every optimisation trial, so they take
// contiguous single-precision arrays, allocate nothing and are written so the
// compiler vectorises them. Each exists in one copy per vector unit
// (framework/KernelCopy.h), all giving the same bits.

#include <cmath>

namespace Kestrix {

// The approximate sums resolve positions to 1/10000 of the cell.
constexpr int kApproximatePositionSteps = 10000;

// Writes "Init tabulated sin and cosine functions." once per process, at the
// first approximate calculation (thread-safe). The approximate sums need no
// tables of their own: they are the exact sums at the resolved positions,
// which are as fast.
void InitSinCosTables();

// A fractional coordinate reduced into [0, 1) by whole cells, in floating
// point (so that no coordinate, however large, overflows a conversion to an
// integer); a value that rounds to a whole cell gives 0. A value that is not
// finite stays so. Asked for every atom at every trial: the whole number
// below x is found by adding and removing 1.5 * 2^52 (round to nearest),
// without the library's floor.
inline float ReduceToCell(double x)
{
    constexpr double kRound = 6755399441055744.0;  // 1.5 * 2^52
    double r;
    if (std::fabs(x) < 2251799813685248.0) {  // 2^51: the rounding is exact below
        const double nearest = (x + kRound) - kRound;
        r = x - (nearest > x ? nearest - 1.0 : nearest);
    } else {
        r = x - std::floor(x);  // whole numbers but for halves; not finite: NaN
    }
    const float f = static_cast<float>(r);
    return f >= 1.0f ? 0.0f : f;
}

// The position as the approximate sums take it: reduced into the cell and
// rounded to the nearest multiple of 1/10000 (ties to even; the cell edge
// itself as 0).
inline float ResolveApproximatePosition(double x)
{
    constexpr double kRound = 6755399441055744.0;  // 1.5 * 2^52
    const double steps = (static_cast<double>(ReduceToCell(x)) * kApproximatePositionSteps + kRound) - kRound;
    return steps >= kApproximatePositionSteps ? 0.0f : static_cast<float>(steps * (1.0 / kApproximatePositionSteps));
}

// s[m], c[m] = sin and cos of 2*pi*(first + m)*x for m < count.
void SinCos2PiSeries(float x, int first, int count, float* s, float* c);

// For j < n, with t = h[j]*x + k[j]*y + l[j]*z (turns):
//   re[j] += w * cos(2*pi*t), and when im is not null im[j] += w * sin(2*pi*t).
void AccumulatePhasesExact(const float* h, const float* k, const float* l, int n, float x, float y,
                           float z, float w, float* re, float* im);

// Factorised form for groups whose rotations are all diagonal (every
// triclinic, monoclinic and orthorhombic group in its usual settings): the
// phase of a symmetric position splits into one term per axis, so the sum
// over the positions is a sum over the eight products T_S of per-axis cosines
// and sines (S: the axes taking the sine, bit 0 x, bit 1 y, bit 2 z), each
// with a coefficient per reflection that holds the signs and the translations
// of all the positions:
//   re[j] += w * sum_S coef[S*n + j] * T_S(j),
//   im[j] += w * sum_S coef[(8 + S)*n + j] * T_S(j) when im is not null.
// T_S(j) multiplies, per axis, c or s at the reflection's offset (ih[j] for x,
// ik[j] for y, il[j] for z): c[i], s[i] hold cos and sin of 2*pi*(index)*x
// of the atom for the index range of the reflections. With realPhases every
// coefficient of an even S is real and every one of an odd S imaginary (the
// translations are halves of the cell), so only those are read. span: the
// length of the longest term array; each array must be readable up to
// max(span, kFactorisedRegisterSpan) entries.
constexpr int kFactorisedRegisterSpan = 32;
void AccumulatePhasesFactorised(const int* ih, const int* ik, const int* il, int n, int span, const float* cx,
                                const float* sx, const float* cy, const float* sy, const float* cz,
                                const float* sz, const float* coef, bool realPhases, float w, float* re,
                                float* im);

// One scattering power's share of the structure factors, for j < n, with
// a = tf[j] * sf[j] and b = tf[j] * fsecond:
//   re[j] += rg[j] * a - ig[j] * b,  im[j] += ig[j] * a + rg[j] * b;
// without the resonant term (ignoreImag) re[j] += rg[j] * a, im[j] += ig[j] * a.
void AddPowerContribution(int n, const float* rg, const float* ig, const float* sf, const float* tf, float fsecond,
                          bool ignoreImag, float* re, float* im);

} // namespace Kestrix

#endif
