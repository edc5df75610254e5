// Fixtures of the diffraction tests: a concrete data object with its own
// radiation, crystals built from a few lines, lists of reflections, and
// capture of standard output and of the user messages.
#ifndef KESTRIX_TESTS_DIFFRACTION_DIFFRACTIONTESTSUPPORT_H
#define KESTRIX_TESTS_DIFFRACTION_DIFFRACTIONTESTSUPPORT_H

#include <memory>
#include <string>
#include <vector>

#include "diffraction/Radiation.h"
#include "diffraction/ScatteringData.h"
#include "framework/KestrixException.h"
#include "framework/QuorVector.h"
#include "structure/Atom.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPowerAtom.h"
#include "tests/support/CoutCapture.h"
#include "tests/support/UserMessageCapture.h"

namespace KestrixTest {

using namespace Kestrix;

constexpr float kDeg = 0.017453292519943295f;

inline QuorVector<float> Floats(const std::vector<float>& values)
{
    QuorVector<float> v(static_cast<long>(values.size()));
    for (long i = 0; i < v.size(); ++i) v(i) = values[i];
    return v;
}

// The smallest complete data object: reflections, a crystal and a radiation
// of its own. Its protected state is opened for the tests.
class TestScatteringData : public ScatteringData {
public:
    TestScatteringData() = default;
    TestScatteringData(const TestScatteringData& old) : RefinableObj(), ScatteringData(old), mRadiation(old.mRadiation)
    {
    }
    ScatteringData* Clone() const override { return new TestScatteringData(*this); }
    const Radiation& GetRadiation() const override { return mRadiation; }
    Radiation& GetRadiation() { return mRadiation; }

    RefinablePar& GlobalBisoPar() { return *GetPar(&mGlobalBiso); }
    bool UsesApproximations() const { return mUseFastLessPreciseFunc; }
    const RefinableObjClock& GeomClock() const { return mClockGeomStructFact; }
    const RefinableObjClock& StructFactorClock() const { return mClockStructFactor; }
    const RefinableObjClock& ScattFactorClock() const { return mClockScattFactor; }
    const RefinableObjClock& ResonantClock() const { return mClockScattFactorResonant; }
    const RefinableObjClock& ThermicClock() const { return mClockThermicFact; }
    const RefinableObjClock& GlobalTemperatureClock() const { return mClockGlobalTemperatureFact; }
    const RefinableObjClock& HKLClock() const { return mClockHKL; }
    // Geometric parts of compact power p.
    const QuorVector<float>& Rg(int p) const { return mRealGeomSF.at(p); }
    const QuorVector<float>& Ig(int p) const { return mImagGeomSF.at(p); }
    int PowerCount() const { return mNbScatteringPower; }
    void SetMultiplicity(const QuorVector<int>& m) { mMultiplicity = m; }

private:
    Radiation mRadiation;
};

// A crystal that hands out a component list of the test's making, to drive
// the component comparison directly.
class ListCrystal : public Crystal {
public:
    const ScatteringComponentList& GetComponentList() const override { return list; }
    ScatteringComponentList list;
};

// A crystal built in place; owns its powers and atoms, like any crystal.
struct AtomEntry {
    std::string label;
    std::string element;
    float x, y, z;
    float biso;
    float occupancy = 1.0f;
};

inline std::unique_ptr<Crystal> MakeCrystal(float a, float b, float c, float alphaDeg, float betaDeg,
                                            float gammaDeg, const std::string& symbol,
                                            const std::vector<AtomEntry>& atoms)
{
    const float d2r = 0.017453292519943295f;
    auto crystal = std::make_unique<Crystal>();
    crystal->Init(a, b, c, alphaDeg * d2r, betaDeg * d2r, gammaDeg * d2r, symbol, "test crystal");
    for (const AtomEntry& entry : atoms) {
        // One power per element and Biso.
        ScatteringPower* power = nullptr;
        ObjRegistry<ScatteringPower>& powers = crystal->GetScatteringPowerRegistry();
        const std::string powerName = entry.element + "_" + std::to_string(entry.biso);
        for (long i = 0; i < powers.GetCount(); ++i) {
            if (powers.GetByIndex(i).GetName() == powerName) power = &powers.GetByIndex(i);
        }
        if (power == nullptr) {
            power = new ScatteringPowerAtom(powerName, entry.element, entry.biso);
            crystal->AddScatteringPower(power);
        }
        auto* atom = new Atom(entry.x, entry.y, entry.z, entry.label, power);
        if (entry.occupancy != 1.0f) atom->Init(entry.x, entry.y, entry.z, entry.label, power, entry.occupancy);
        crystal->AddScatterer(atom);
    }
    return crystal;
}

// Builds a list of reflections from (h, k, l) triples.
inline void SetReflections(ScatteringData& data, const std::vector<std::vector<int>>& hkl)
{
    const long n = static_cast<long>(hkl.size());
    QuorVector<float> h(n), k(n), l(n);
    for (long i = 0; i < n; ++i) {
        h(i) = static_cast<float>(hkl[i][0]);
        k(i) = static_cast<float>(hkl[i][1]);
        l(i) = static_cast<float>(hkl[i][2]);
    }
    data.SetHKL(h, k, l);
}

// Every reflection of the box |h| <= hMax, |k| <= kMax, |l| <= lMax but 000.
inline std::vector<std::vector<int>> BoxReflections(int hMax, int kMax, int lMax)
{
    std::vector<std::vector<int>> hkl;
    for (int h = -hMax; h <= hMax; ++h)
        for (int k = -kMax; k <= kMax; ++k)
            for (int l = -lMax; l <= lMax; ++l)
                if (h != 0 || k != 0 || l != 0) hkl.push_back({h, k, l});
    return hkl;
}

} // namespace KestrixTest

#endif
