// Fixtures of the single-crystal tests and benchmark: observed reflections
// from tables, on top of the fixtures of every diffraction test.
#ifndef KESTRIX_TESTS_DIFFRACTION_SINGLECRYSTALTESTSUPPORT_H
#define KESTRIX_TESTS_DIFFRACTION_SINGLECRYSTALTESTSUPPORT_H

#include <vector>

#include "diffraction/DiffractionDataSingleCrystal.h"
#include "framework/QuorVector.h"
#include "tests/diffraction/DiffractionTestSupport.h"

namespace KestrixTest {

inline QuorVector<long> Longs(const std::vector<long>& values)
{
    QuorVector<long> v(static_cast<long>(values.size()));
    for (long i = 0; i < v.size(); ++i) v(i) = values[i];
    return v;
}

// Observed reflections (h k l triples) with their Iobs and Sigma.
inline void SetObserved(DiffractionDataSingleCrystal& data, const std::vector<std::vector<long>>& hkl,
                        const std::vector<float>& iobs, const std::vector<float>& sigma)
{
    std::vector<long> h, k, l;
    for (const auto& r : hkl) {
        h.push_back(r[0]);
        k.push_back(r[1]);
        l.push_back(r[2]);
    }
    data.SetHklIobsSigma(Longs(h), Longs(k), Longs(l), Floats(iobs), Floats(sigma));
}

} // namespace KestrixTest

#endif
