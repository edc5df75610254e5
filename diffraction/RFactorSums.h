#ifndef KESTRIX_DIFFRACTION_RFACTORSUMS_H
#define KESTRIX_DIFFRACTION_RFACTORSUMS_H

// Sums over runs of points for the R factors and the scale fits, the loops
// every trial ends with. Each is taken in double precision in eight
// interleaved partial sums, added in a fixed order at the end: the loops
// vectorise, the sums are more exact than one running single-precision sum,
// and every copy of a loop (AVX-512, AVX2, default) gives the same result.
// Bodies in diffraction/RFactorSums.cpp.

#include <vector>

namespace Kestrix {

// Adds the sums of an R factor over the points begin .. end - 1 to num and
// den: (calc - obs)^2 and obs^2, each times the weight w[k] when w is not
// null (Rw).
void AddRFactorSums(const float* calc, const float* obs, const float* w, long begin, long end, double& num,
                    double& den);

// Adds the sums of the least-squares fit of the scales of one or two
// components c0 (and c1, when not null) to the target obs - bkg (obs when
// bkg is null), weighted by w when not null, over begin .. end - 1:
// sums[0] += w c0 c0, sums[1] += w t c0, and with c1 also
// sums[2] += w c0 c1, sums[3] += w c1 c1, sums[4] += w t c1.
void AddProfileFitSums(const float* c0, const float* c1, const float* obs, const float* bkg, const float* w,
                       long begin, long end, double* sums);

// calc[k] = sum of s[j] * c[j][k] over the components j, for the points
// 0 .. nbUsed - 1: each summed in double from 0, in component order, and
// rounded once.
void SumScaledComponents(long nbUsed, const std::vector<const float*>& c, const std::vector<double>& s, float* calc);

} // namespace Kestrix

#endif
