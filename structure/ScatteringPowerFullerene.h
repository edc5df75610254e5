#ifndef KESTRIX_STRUCTURE_SCATTERINGPOWERFULLERENE_H
#define KESTRIX_STRUCTURE_SCATTERINGPOWERFULLERENE_H

#include <functional>
#include <iosfwd>
#include <string>

#include "framework/QuorMatrix.h"
#include "framework/QuorVector.h"
#include "framework/WindowHooks.h"
#include "structure/ScatteringPower.h"

namespace Kestrix {

class ReflectionData;
class ScatteringPowerAtom;

// A whole molecule of N identical atoms spread over a spherical shell of
// radius R (C60 and the like), so that one atom of the crystal stands for
// the molecule centred on it: f = N f_atom(s) sin(x)/x with x = 2 pi R s.
// The atoms of the shell are described by an atomic power owned by the
// fullerene (not by the crystal), whose Biso gives the temperature factor.
// Bodies in structure/ScatteringPowerFullerene.cpp and persistence/ScatteringPowerFullereneXML.cpp.
class ScatteringPowerFullerene : public ScatteringPower {
public:
    // "C60": 60 carbon atoms, radius 3.56 A, Biso 1.
    ScatteringPowerFullerene();
    // Deletes the atomic power.
    ~ScatteringPowerFullerene() override;

    // Name, atom count and radius; a new atomic power "<name>_atom" of symbol
    // and bIso replaces the previous one, and the dynamical-occupancy index
    // becomes its Z times atomCount. A symbol of no element is refused with
    // KestrixException, the power unchanged. Every call uses a power index.
    void Init(const std::string& name, int atomCount, float radius, float bIso, const std::string& symbol);

    const std::string& GetClassName() const override;
    // One element per reflection; the table of the factors goes to standard
    // output. Electron radiation throws, as for the atomic power.
    QuorVector<float> GetScatteringFactor(const ReflectionData& data, int spectrumIndex = -1) const override;
    // That of the atomic power (its Biso).
    QuorVector<float> GetTemperatureFactor(const ReflectionData& data, int spectrumIndex = -1) const override;
    // Those of the atomic power, times the atom count.
    QuorMatrix<float> GetResonantTermReal(const ReflectionData& data, int spectrumIndex = -1) const override;
    QuorMatrix<float> GetResonantTermImag(const ReflectionData& data, int spectrumIndex = -1) const override;
    // The shell radius.
    float GetRadius() const override { return mRadius; }
    // "Radius" (3..5 A) and "NbAtom" (1..100), both fixed.
    void InitRefParList() override;
    // Writes nothing.
    void Print() const override;
    // The "ScatteringPowerFullerene" element of the working-set files.
    void WriteXML(std::ostream& os, int depth) const override;
    void ReadXML(std::istream& is, const XMLQuorTag& tag) override;
    WXRefinableObj* WXCreate(wxWindow* parent) override;

    float GetAtomCount() const { return mNbAtom; }
    // The atoms of the shell; its "Biso" parameter ticks the fullerene's
    // clock, so that a new temperature factor reaches the structure factors.
    ScatteringPowerAtom& GetAtomScatteringPower() { return *mpAtomScattPow; }
    const ScatteringPowerAtom& GetAtomScatteringPower() const { return *mpAtomScattPow; }

private:
    float mNbAtom = 0;
    float mRadius = 0;
    ScatteringPowerAtom* mpAtomScattPow = nullptr;
};

// The panel of a fullerene power belongs to the window library, which
// installs its maker here at start-up. Empty: no window library, and
// WXCreate throws KestrixException.
struct FullereneWindowHooks {
    std::function<WXRefinableObj*(wxWindow* parent, ScatteringPowerFullerene* power)>
        createScatteringPowerFullereneWindow;
};
FullereneWindowHooks& GetFullereneWindowHooks();
// Installs hooks and returns the previous ones.
FullereneWindowHooks SetFullereneWindowHooks(const FullereneWindowHooks& hooks);

} // namespace Kestrix

#endif
