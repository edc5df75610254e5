// Fixtures of the crystalline-phase tests: a phase with its protected caches
// opened, a pattern holding it on a grid given in degrees, and lookups of
// parameters by name.
#ifndef KESTRIX_TESTS_DIFFRACTION_POWDERPHASETESTSUPPORT_H
#define KESTRIX_TESTS_DIFFRACTION_POWDERPHASETESTSUPPORT_H

#include <memory>
#include <string>
#include <vector>

#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternDiffraction.h"
#include "tests/diffraction/DiffractionTestSupport.h"
#include "tests/support/ParNamed.h"

namespace KestrixTest {

class TestPowderPhase : public PowderPatternDiffraction {
public:
    const QuorMatrix<float>& ProfileMatrix() const
    {
        CalcProfileMatrix();
        return mSavedPowderReflProfile;
    }
    long HalfWidth() const
    {
        CalcProfileMatrix();
        return mSavedPowderReflProfileNbPoint;
    }
    const QuorVector<float>& Intensities() const
    {
        CalcReflectionIntensities();
        return mIhklCalc;
    }
    const QuorVector<float>& Correction() const
    {
        CalcIntensityCorrection();
        return mIntensityCorr;
    }
    const RefinableObjClock& ProfileClock() const { return mClockProfileCalc; }
    const RefinableObjClock& CorrectionClock() const { return mClockIntensityCorr; }
    const RefinableObjClock& IntensityClock() const { return mClockIntensityCalc; }
    const RefinableObjClock& HKLClock() const { return mClockHKL; }
    bool UsesApproximations() const { return mUseFastLessPreciseFunc; }
    void SetMultiplicity(const QuorVector<int>& m) { mMultiplicity = m; }
};

// A pattern owning one phase on `crystal`, X-rays of 1.5406 A unless told
// otherwise; the grid is given in degrees. The pattern goes before the
// crystal, which its phase is a client of.
struct PhaseSetup {
    PhaseSetup(std::unique_ptr<Crystal> c, float min2ThetaDeg, float stepDeg, unsigned int count,
               float wavelength = 1.5406f)
        : crystal(std::move(c)), pattern(std::make_unique<PowderPattern>())
    {
        pattern->SetName("pattern");
        pattern->SetWavelength(wavelength);
        pattern->Set2ThetaGrid(min2ThetaDeg * kDeg, stepDeg * kDeg, count);
        phase = new TestPowderPhase;
        phase->SetName("phase");
        phase->SetCrystal(*crystal);
        pattern->AddComponent(*phase);
    }
    // Replaces the generated list by these reflections, each of multiplicity 1.
    void SetReflections(const std::vector<std::vector<int>>& hkl)
    {
        KestrixTest::SetReflections(*phase, hkl);
        QuorVector<int> m(static_cast<long>(hkl.size()));
        m = 1;
        phase->SetMultiplicity(m);
    }
    std::unique_ptr<Crystal> crystal;
    std::unique_ptr<PowderPattern> pattern;
    TestPowderPhase* phase;
};

// One carbon atom at the origin of a cubic P1 cell.
inline std::unique_ptr<Crystal> OneAtomCubic(float a)
{
    return MakeCrystal(a, a, a, 90, 90, 90, "P1", {{"C1", "C", 0, 0, 0, 1.0f}});
}

// One carbon atom at the origin of a cubic P m -3 m cell.
inline std::unique_ptr<Crystal> OneAtomPm3m(float a)
{
    return MakeCrystal(a, a, a, 90, 90, 90, "P m -3 m", {{"C1", "C", 0, 0, 0, 1.0f}});
}

} // namespace KestrixTest

#endif
