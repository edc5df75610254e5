#include "diffraction/StructureFactorKernel.h"

#include <atomic>
#include <cmath>
#include <iostream>
#include <mutex>

namespace Kestrix {

namespace {

float gCosTable[kSinCosTableSize];
float gSinTable[kSinCosTableSize];
std::atomic<bool> gSinCosTablesBuilt{false};
std::once_flag gSinCosTablesOnce;

// Adding and removing 1.5 * 2^23 rounds a float to the nearest integer
// (|v| < 2^22). It relies on strict IEEE arithmetic: this file must never be
// built with -ffast-math, which would fold it away.
constexpr float kRoundMagic = 12582912.0f;

// A copy of each kernel for processors with AVX-512 (16 floats) and with
// AVX2 (8 floats and gathers), chosen at load time; the default copy runs
// everywhere.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define KESTRIX_KERNEL_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define KESTRIX_KERNEL_CLONES
#endif

inline void SinCos2PiInline(float t, float& s, float& c)
{
    // Whole turns off first (exact), then quarter turns.
    t -= static_cast<float>(static_cast<int>(t));
    const float u = t * 4.0f;
    const float q = (u + kRoundMagic) - kRoundMagic;
    const int iq = static_cast<int>(q);
    const float a = (u - q) * 1.57079632679489662f;  // [-pi/4, pi/4]
    const float a2 = a * a;
    const float sa =
        a * (1.0f + a2 * (-1.66666667e-1f + a2 * (8.33333333e-3f + a2 * (-1.98412698e-4f + a2 * 2.75573192e-6f))));
    const float ca =
        1.0f + a2 * (-0.5f + a2 * (4.16666667e-2f + a2 * (-1.38888889e-3f + a2 * 2.48015873e-5f)));
    // Rotate by iq quarter turns: odd quarters swap the two, and the signs
    // follow the quadrant (iq & 3 also holds for negative iq).
    const float swap = static_cast<float>(iq & 1);
    const float cosSign = 1.0f - static_cast<float>((iq + 1) & 2);
    const float sinSign = 1.0f - static_cast<float>(iq & 2);
    c = cosSign * (ca + swap * (sa - ca));
    s = sinSign * (sa + swap * (ca - sa));
}

// The tabulated functions at table index i (0..9999) by the polynomial of
// SinCos2PiInline, with the quarter turn taken from the integer index so that
// no table is read: an eighth of a turn is 1250 entries.
inline void SinCosTableIndex(unsigned i, float& s, float& c)
{
    const unsigned q = (i + 1250u) / 2500u;  // 0..4, 4 being a whole turn
    const float a = static_cast<float>(static_cast<int>(i) - static_cast<int>(q * 2500u)) *
                    6.28318530717958648e-4f;  // [-pi/4, pi/4]
    const float a2 = a * a;
    const float sa =
        a * (1.0f + a2 * (-1.66666667e-1f + a2 * (8.33333333e-3f + a2 * (-1.98412698e-4f + a2 * 2.75573192e-6f))));
    const float ca =
        1.0f + a2 * (-0.5f + a2 * (4.16666667e-2f + a2 * (-1.38888889e-3f + a2 * 2.48015873e-5f)));
    const int iq = static_cast<int>(q);
    const float swap = static_cast<float>(iq & 1);
    const float cosSign = 1.0f - static_cast<float>((iq + 1) & 2);
    const float sinSign = 1.0f - static_cast<float>(iq & 2);
    c = cosSign * (ca + swap * (sa - ca));
    s = sinSign * (sa + swap * (ca - sa));
}

} // namespace

void InitSinCosTables()
{
    std::call_once(gSinCosTablesOnce, [] {
        std::cout << "Init tabulated sin and cosine functions." << std::endl;
        // The counter is single precision, each value computed in double.
        float step = 0.0f;
        for (int i = 0; i < kSinCosTableSize; ++i, step += 1.0f) {
            const double arg = static_cast<double>(step) / 1591.5494;
            gCosTable[i] = static_cast<float>(std::cos(arg));
            gSinTable[i] = static_cast<float>(std::sin(arg));
        }
        gSinCosTablesBuilt.store(true, std::memory_order_release);
    });
}

const float* GetCosTable()
{
    return gSinCosTablesBuilt.load(std::memory_order_acquire) ? gCosTable : nullptr;
}

const float* GetSinTable()
{
    return gSinCosTablesBuilt.load(std::memory_order_acquire) ? gSinTable : nullptr;
}

void SinCos2Pi(float t, float& s, float& c)
{
    SinCos2PiInline(t, s, c);
}

KESTRIX_KERNEL_CLONES
void AccumulatePhasesExact(const float* __restrict h, const float* __restrict k,
                           const float* __restrict l, int n, float x, float y, float z, float w,
                           float* __restrict re, float* __restrict im)
{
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

KESTRIX_KERNEL_CLONES
void AccumulatePhasesTabulated(const int* __restrict hr, const int* __restrict kr,
                               const int* __restrict lr, int n, int X, int Y, int Z, float w,
                               float* __restrict re, float* __restrict im)
{
    // All terms lie in 0..9999, so the sum is below 3e8: unsigned 32-bit
    // arithmetic holds it and the remainder is never negative.
    const unsigned ux = static_cast<unsigned>(X), uy = static_cast<unsigned>(Y),
                   uz = static_cast<unsigned>(Z);
    // The table entries themselves come from a polynomial: table loads are
    // scalar gathers, the polynomial runs at the full vector width.
    if (im == nullptr) {
        for (int j = 0; j < n; ++j) {
            const unsigned i = (static_cast<unsigned>(hr[j]) * ux + static_cast<unsigned>(kr[j]) * uy +
                                static_cast<unsigned>(lr[j]) * uz) %
                               static_cast<unsigned>(kSinCosTableSize);
            float sv, cv;
            SinCosTableIndex(i, sv, cv);
            re[j] += w * cv;
        }
    } else {
        for (int j = 0; j < n; ++j) {
            const unsigned i = (static_cast<unsigned>(hr[j]) * ux + static_cast<unsigned>(kr[j]) * uy +
                                static_cast<unsigned>(lr[j]) * uz) %
                               static_cast<unsigned>(kSinCosTableSize);
            float sv, cv;
            SinCosTableIndex(i, sv, cv);
            re[j] += w * cv;
            im[j] += w * sv;
        }
    }
}

} // namespace Kestrix
