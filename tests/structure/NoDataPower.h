// A scattering power without scattering data, for tests that need a power
// of their own making (another class, another occupancy-correction index).
#ifndef KESTRIX_TESTS_STRUCTURE_NODATAPOWER_H
#define KESTRIX_TESTS_STRUCTURE_NODATAPOWER_H

#include <string>

#include "framework/QuorMatrix.h"
#include "framework/QuorVector.h"
#include "structure/ScatteringPower.h"

namespace KestrixTest {

class NoDataPower : public Kestrix::ScatteringPower {
public:
    explicit NoDataPower(const std::string& name) { SetName(name); }
    Kestrix::QuorVector<float> GetScatteringFactor(const Kestrix::ReflectionData&, int) const override { return {}; }
    Kestrix::QuorVector<float> GetTemperatureFactor(const Kestrix::ReflectionData&, int) const override { return {}; }
    Kestrix::QuorMatrix<float> GetResonantTermReal(const Kestrix::ReflectionData&, int) const override { return {}; }
    Kestrix::QuorMatrix<float> GetResonantTermImag(const Kestrix::ReflectionData&, int) const override { return {}; }
    float GetRadius() const override { return 1; }
    void InitRefParList() override {}
};

} // namespace KestrixTest

#endif
