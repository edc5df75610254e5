#ifndef KESTRIX_DIFFRACTION_STRUCTUREFACTORKERNEL_H
#define KESTRIX_DIFFRACTION_STRUCTUREFACTORKERNEL_H

// The innermost loops of the structure-factor calculation: the phase sums of
// one atomic position over a run of reflections. They run for every atom,
// symmetric position and reflection at every optimisation trial, so they take
// contiguous single-precision arrays, allocate nothing and are written so the
// compiler vectorises them.

namespace Kestrix {

// Number of entries of each tabulated function: entry i holds the function
// at 2*pi*i/10000, so positions are resolved to 1/10000 of the cell.
constexpr int kSinCosTableSize = 10000;

// The two process-wide tables, built once (thread-safe) on first call;
// the first call writes "Init tabulated sin and cosine functions.".
void InitSinCosTables();
// Null until InitSinCosTables has run.
const float* GetCosTable();
const float* GetSinTable();

// cos and sin of 2*pi*t (t in turns) by a polynomial after reduction to an
// eighth of a turn; absolute error below 1e-6 for |t| < 2^20.
void SinCos2Pi(float t, float& s, float& c);

// s[m], c[m] = SinCos2Pi((first + m) * x) for m < count.
void SinCos2PiSeries(float x, int first, int count, float* s, float* c);

// The tabulated functions at the indices ((first + m) * X) mod 10000 for
// m < count (X in 0..9999): s[m], c[m] as the tabulated kernel computes them.
void SinCosTableSeries(int X, int first, int count, float* s, float* c);

// For j < n, with t = h[j]*x + k[j]*y + l[j]*z (turns):
//   re[j] += w * cos(2*pi*t), and when im is not null im[j] += w * sin(2*pi*t).
void AccumulatePhasesExact(const float* h, const float* k, const float* l, int n, float x, float y,
                           float z, float w, float* re, float* im);

// Tabulated form. hr, kr, lr: the Miller indices reduced modulo 10000 into
// 0..9999; X, Y, Z: the position in 1/10000 of the cell, reduced the same
// way. The table index is (hr*X + kr*Y + lr*Z) mod 10000, which equals the
// index of the integer phase h*X + k*Y + l*Z taken as a true modulo, and
// never overflows. The tables must have been built.
void AccumulatePhasesTabulated(const int* hr, const int* kr, const int* lr, int n, int X, int Y,
                               int Z, float w, float* re, float* im);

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

// Reduces an integer modulo 10000 into 0..9999 (also for negative values).
inline int ReduceModTableSize(long v)
{
    long r = v % kSinCosTableSize;
    if (r < 0) r += kSinCosTableSize;
    return static_cast<int>(r);
}

} // namespace Kestrix

#endif
