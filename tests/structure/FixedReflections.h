// Reflections (h, 0, 0) whose sin(theta)/lambda values are given directly,
// needing no crystal and no diffraction code: for the factors of the
// scattering powers.
#ifndef KESTRIX_TESTS_STRUCTURE_FIXEDREFLECTIONS_H
#define KESTRIX_TESTS_STRUCTURE_FIXEDREFLECTIONS_H

#include <vector>

#include "framework/QuorVector.h"
#include "structure/ReflectionData.h"

namespace KestrixTest {

// The two settings of a radiation the powers read; X-rays of 1 A, as a new
// Radiation has them.
struct FixedRadiation {
    int type = 1;
    float wavelength = 1.0f;
    void SetRadiationType(int t) { type = t; }
    void SetWavelength(float lambda) { wavelength = lambda; }
};

class FixedReflections : public Kestrix::ReflectionData {
public:
    explicit FixedReflections(const std::vector<float>& sinThetaOverLambda)
    {
        const long n = static_cast<long>(sinThetaOverLambda.size());
        mH.resize(n);
        mK.resize(n);
        mL.resize(n);
        mSinThetaOverLambda.resize(n);
        for (long i = 0; i < n; ++i) {
            mH(i) = static_cast<float>(i + 1);
            mK(i) = 0;
            mL(i) = 0;
            mSinThetaOverLambda(i) = sinThetaOverLambda[static_cast<std::size_t>(i)];
        }
    }

    int GetReflectionCount() const override { return static_cast<int>(mH.size()); }
    const Kestrix::QuorVector<float>& GetH() const override { return mH; }
    const Kestrix::QuorVector<float>& GetK() const override { return mK; }
    const Kestrix::QuorVector<float>& GetL() const override { return mL; }
    const Kestrix::QuorVector<float>& GetSinThetaOverLambda() const override { return mSinThetaOverLambda; }
    int GetRadiationType() const override { return radiation.type; }
    Kestrix::QuorVector<float> GetWavelength() const override
    {
        Kestrix::QuorVector<float> lambda(1);
        lambda(0) = radiation.wavelength;
        return lambda;
    }

    FixedRadiation radiation;

private:
    Kestrix::QuorVector<float> mH, mK, mL;
    Kestrix::QuorVector<float> mSinThetaOverLambda;
};

} // namespace KestrixTest

#endif
