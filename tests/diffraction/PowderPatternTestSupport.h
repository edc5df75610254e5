// Fixtures of the powder-pattern tests: a component whose contribution the
// test sets by hand, patterns on grids given in degrees, and text files
// written into the test's working directory.
#ifndef KESTRIX_TESTS_DIFFRACTION_POWDERPATTERNTESTSUPPORT_H
#define KESTRIX_TESTS_DIFFRACTION_POWDERPATTERNTESTSUPPORT_H

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternComponent.h"
#include "framework/QuorVector.h"
#include "tests/diffraction/DiffractionTestSupport.h"

namespace KestrixTest {

// A component whose calculated pattern is whatever the test sets.
class FixedComponent : public PowderPatternComponent {
public:
    FixedComponent(const std::string& name, bool scalable, const std::vector<float>& values = {})
    {
        SetName(name);
        mIsScalable = scalable;
        SetValues(values);
    }
    void SetValues(const std::vector<float>& values)
    {
        mCalcPattern = Floats(values);
        mClockCalc.Tick();
    }
    void SetPowderPattern(PowderPattern& pattern) override { mpParentPowderPattern = &pattern; }
    const QuorVector<float>& GetCalculatedPattern() const override
    {
        CalcPowderPattern();
        return mCalcPattern;
    }
    void CalcPowderPattern() const override { ++calcCount; }
    void GetIntegrationLimits(const QuorVector<long>*& first, const QuorVector<long>*& last) const override
    {
        first = nullptr;
        last = nullptr;
    }
    void SetMaxSinThetaOvLambda(float limit) override { maxSinThetaOvLambda = limit; }
    void Prepare() override { ++prepareCount; }

    mutable int calcCount = 0;
    int prepareCount = 0;
    float maxSinThetaOvLambda = -1.0f;
};

// A pattern (of class P) of `count` points from min (degrees) in steps of
// step (degrees).
template <class P = PowderPattern>
std::unique_ptr<P> MakeGridPattern(float minDeg, float stepDeg, unsigned int count)
{
    auto pattern = std::make_unique<P>();
    pattern->SetName("pattern");
    pattern->Set2ThetaGrid(minDeg * kDeg, stepDeg * kDeg, count);
    return pattern;
}

inline std::string WriteTextFile(const std::string& name, const std::string& content)
{
    std::ofstream out(name, std::ios::binary);
    out << content;
    return name;
}

} // namespace KestrixTest

#endif
