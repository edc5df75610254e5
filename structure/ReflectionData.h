#ifndef KESTRIX_STRUCTURE_REFLECTIONDATA_H
#define KESTRIX_STRUCTURE_REFLECTIONDATA_H

#include "framework/QuorVector.h"

namespace Kestrix {

// What a scattering power reads of a list of reflections to compute its
// factors: the indices, sin(theta)/lambda, the radiation type and the
// wavelengths. The diffraction data (ScatteringData) provide it; the powers
// need nothing else of them, so the structure model does not depend on the
// diffraction code.
class ReflectionData {
public:
    virtual ~ReflectionData() = default;

    virtual int GetReflectionCount() const = 0;
    virtual const QuorVector<float>& GetH() const = 0;
    virtual const QuorVector<float>& GetK() const = 0;
    virtual const QuorVector<float>& GetL() const = 0;
    // 1/A, one value per reflection, brought up to date first.
    virtual const QuorVector<float>& GetSinThetaOverLambda() const = 0;
    // 0 neutron, 1 X-ray, 2 electron.
    virtual int GetRadiationType() const = 0;
    // A (element 0 is used).
    virtual QuorVector<float> GetWavelength() const = 0;

protected:
    ReflectionData() = default;
    ReflectionData(const ReflectionData&) = default;
    ReflectionData& operator=(const ReflectionData&) = default;
};

} // namespace Kestrix

#endif
