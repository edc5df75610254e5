// Reflections (h, 0, 0) whose sin(theta)/lambda values are given directly,
// needing no crystal: for the factors of the scattering powers.
#ifndef KESTRIX_TESTS_STRUCTURE_FIXEDREFLECTIONS_H
#define KESTRIX_TESTS_STRUCTURE_FIXEDREFLECTIONS_H

#include <vector>

#include "diffraction/Radiation.h"
#include "diffraction/ScatteringData.h"
#include "framework/QuorVector.h"

namespace KestrixTest {

class FixedReflections : public Kestrix::ScatteringData {
public:
    explicit FixedReflections(const std::vector<float>& sinThetaOverLambda)
    {
        const long n = static_cast<long>(sinThetaOverLambda.size());
        Kestrix::QuorVector<float> h(n), k(n), l(n);
        for (long i = 0; i < n; ++i) {
            h(i) = static_cast<float>(i + 1);
            k(i) = 0;
            l(i) = 0;
        }
        SetHKL(h, k, l);
        mFixed.resize(n);
        for (long i = 0; i < n; ++i) mFixed(i) = sinThetaOverLambda[i];
    }
    FixedReflections(const FixedReflections& old)
        : RefinableObj(), ScatteringData(old), radiation(old.radiation), mFixed(old.mFixed)
    {
    }
    Kestrix::ScatteringData* Clone() const override { return new FixedReflections(*this); }
    const Kestrix::Radiation& GetRadiation() const override { return radiation; }

    Kestrix::Radiation radiation;

protected:
    void CalcSinThetaLambda() const override { mSinThetaLambda = mFixed; }

private:
    Kestrix::QuorVector<float> mFixed;
};

} // namespace KestrixTest

#endif
