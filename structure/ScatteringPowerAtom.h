#ifndef KESTRIX_STRUCTURE_SCATTERINGPOWERATOM_H
#define KESTRIX_STRUCTURE_SCATTERINGPOWERATOM_H

#include <iosfwd>
#include <string>

#include "framework/ObjRegistry.h"
#include "framework/QuorMatrix.h"
#include "framework/QuorVector.h"
#include "structure/ScatteringPower.h"

namespace Kestrix {

// The scattering power of one element or ion, from the element tables:
// five-Gaussian X-ray form factor, neutron scattering length, resonant terms
// at the data's wavelength, isotropic temperature factor (parameter "Biso").
// Bodies in structure/ScatteringPowerAtom.cpp and persistence/ScatteringPowerAtomXML.cpp.
class ScatteringPowerAtom : virtual public ScatteringPower {
public:
    // No element yet (Z 0, zero form factor, no neutron length) until Init.
    ScatteringPowerAtom();
    // As the default constructor, then Init; a failing Init leaves no trace
    // in the registries.
    ScatteringPowerAtom(const std::string& name, const std::string& symbol, float bIso = 1.0f);
    ~ScatteringPowerAtom() override;

    // (Re)loads the element data of symbol: name, symbol, Biso, Z, radius,
    // occupancy-correction index and colour follow it. A symbol with no atom
    // or form-factor row throws KestrixException naming it, and the power
    // stays as it was.
    void Init(const std::string& name, const std::string& symbol, float bIso = 1.0f);

    const std::string& GetClassName() const override;
    // Neutrons: the real scattering length (fm) for every reflection; X-rays:
    // c + sum a_i exp(-b_i s^2). Electrons, an unknown radiation type, and
    // neutrons for an element without a neutron length throw KestrixException.
    QuorVector<float> GetScatteringFactor(const ReflectionData& data, int spectrumIndex = -1) const override;
    // exp(-Biso s^2) for every reflection.
    QuorVector<float> GetTemperatureFactor(const ReflectionData& data, int spectrumIndex = -1) const override;
    QuorMatrix<float> GetResonantTermReal(const ReflectionData& data, int spectrumIndex = -1) const override;
    QuorMatrix<float> GetResonantTermImag(const ReflectionData& data, int spectrumIndex = -1) const override;
    const std::string& GetSymbol() const override { return mSymbol; }
    float GetRadius() const override { return mRadius; }
    // The parameter "Biso".
    void InitRefParList() override;
    // "ScatteringPowerAtom (<name>,<symbol> ) :    <Biso>".
    void Print() const override;
    // The "ScatteringPowerAtom" element of the working-set files.
    void WriteXML(std::ostream& os, int depth) const override;
    void ReadXML(std::istream& is, const XMLQuorTag& tag) override;
    WXRefinableObj* WXCreate(wxWindow* parent) override;

    int GetAtomicNumber() const { return mAtomicNumber; }
    // False when the neutron table has no row for the element.
    bool HasNeutronScatteringLength() const { return mHasNeutronData; }

private:
    // f' and f'' for the data's radiation and wavelength.
    void CalcResonantTerms(const ReflectionData& data, float& fPrime, float& fSecond, const char* method) const;

    std::string mSymbol;
    int mAtomicNumber = 0;
    QuorVector<float> mScattAi;
    QuorVector<float> mScattBi;
    float mScattC = 0;
    float mNeutronScattLengthReal = 0;
    float mNeutronScattLengthImag = 0;
    bool mHasNeutronData = false;
    float mRadius = 1.0f;
};

// Every atomic scattering power ("Global ScatteringPowerAtom Registry").
KESTRIX_DECLARE_OBJREGISTRY(ScatteringPowerAtom, gScatteringPowerAtomRegistry);

} // namespace Kestrix

#endif
