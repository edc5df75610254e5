#ifndef KESTRIX_DIFFRACTION_RFACTORSUMS_H
#define KESTRIX_DIFFRACTION_RFACTORSUMS_H

namespace Kestrix {

// Adds the sums of an R factor over the points begin .. end - 1 to num and
// den: (calc - obs)^2 and obs^2, each times the weight w for Rw. In point
// order and in single precision, as every cost of a run is computed.
template <bool Weighted>
inline void AddRFactorSums(const float* calc, const float* obs, const float* w, long begin, long end, float& num,
                           float& den)
{
    for (long k = begin; k < end; ++k) {
        const float d = calc[k] - obs[k];
        if constexpr (Weighted) {
            num += w[k] * d * d;
            den += w[k] * obs[k] * obs[k];
        } else {
            num += d * d;
            den += obs[k] * obs[k];
        }
    }
}

} // namespace Kestrix

#endif
