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

// Reduces an integer modulo 10000 into 0..9999 (also for negative values).
inline int ReduceModTableSize(long v)
{
    long r = v % kSinCosTableSize;
    if (r < 0) r += kSinCosTableSize;
    return static_cast<int>(r);
}

} // namespace Kestrix

#endif
