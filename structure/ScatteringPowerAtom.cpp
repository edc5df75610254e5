/*
 * Implements the scattering power of one element or ion by copying its table rows into the object
 * and evaluating them for a reflection list. Init does the table lookups for the form factor,
 * neutron length, radius and atomic number; resonant terms are looked up at each call, because
 * they depend on the wavelength of the data. The calculation methods branch on the radiation type
 * of the data (0 neutron, 1 X-ray, 2 electron) and throw where the element or the type has nothing
 * to offer. Changes of element or Biso tick the inherited clock, which tells users of the power to
 * recompute.
 */
#include "structure/ScatteringPowerAtom.h"

#include <cmath>
#include <iostream>

#include "framework/FormatFloat.h"
#include "framework/KestrixException.h"
#include "framework/RefinablePar.h"
#include "structure/ReflectionData.h"
#include "structure/ScattererWindowHooks.h"
#include "tables/elements/ElementTables.h"

namespace Kestrix {

KESTRIX_DEFINE_OBJREGISTRY(ScatteringPowerAtom, gScatteringPowerAtomRegistry, "Global ScatteringPowerAtom Registry");

namespace {
// Display colour of the common elements, by atomic number.
const char* ColourNameOfElement(int z)
{
    // The result becomes the colour name that ResolveRGBColour searches for, so a name returned
    // here needs a row of the same spelling in gColourTable to avoid the white fallback.
    switch (z) {
    case 6: return "Gray50";
    case 7: return "DarkGreen";
    case 8: return "Red";
    case 16: return "Yellow";
    case 17: return "SeaGreen";
    case 24: return "Gray20";
    case 25: return "MediumWood";
    case 26: return "Orange";
    case 27: return "Pink";
    case 28: return "Green";
    case 29: return "Copper";
    case 30: return "Gray80";
    case 34: return "Flesh";
    case 47: return "Silver";
    case 53: return "OrangeRed";
    case 60: return "CornflowerBlue";
    case 68: return "SkyBlue";
    case 73: return "Blue";
    case 77: return "ForestGreen";
    case 79: return "Gold";
    case 80: return "VioletRed";
    default: return "White";
    }
}

// Photon energy (eV) of a wavelength (A).
constexpr float kEnergyWavelengthProduct = 12398.4f;
} // namespace

// The "Biso" parameter is added here and not in Init, because Init can run again on the same
// object and would add it a second time. Both coefficient vectors get their five elements here,
// which Init then fills by index.
ScatteringPowerAtom::ScatteringPowerAtom() : mScattAi(5), mScattBi(5)
{
    mScattAi = 0.0f;
    mScattBi = 0.0f;
    gScatteringPowerAtomRegistry.Add(*this);
    InitRefParList();
}

ScatteringPowerAtom::ScatteringPowerAtom(const std::string& name, const std::string& symbol, float bIso)
    : ScatteringPowerAtom()
{
    // Delegated: should Init throw, the object is already complete and its
    // destructor takes it out of the registries again.
    Init(name, symbol, bIso);
}

ScatteringPowerAtom::~ScatteringPowerAtom() { gScatteringPowerAtomRegistry.Remove(*this); }

void ScatteringPowerAtom::Init(const std::string& name, const std::string& symbol, float bIso)
{
    // Look everything up first, so that a bad symbol leaves the power intact.
    const AtomInfo* atom = FindAtomInfo(symbol.c_str());
    const FormFactor5* formFactor = FindFormFactor5(symbol.c_str());
    if (atom == nullptr || formFactor == nullptr)
        throw KestrixRefusal("ScatteringPowerAtom::Init(): unknown element or ion symbol \"" + symbol +
                             "\" for scattering power \"" + name + "\" (" +
                             (atom == nullptr ? "no such element" : "no X-ray form factor for it") + ")");
    // A missing neutron length or radius is no reason to refuse the symbol: the first matters only
    // for neutron data, the second only for drawing.
    const NeutronScatteringLength* neutron = FindNeutronScatteringLength(symbol.c_str());
    const AtomRadius* radius = FindAtomRadius(symbol.c_str());

    mColourName = "White";
    SetName(name);
    mSymbol = symbol;
    mBiso = bIso;
    mIsIsotropic = true;

    // Biso is written directly above, not through GetBisoRef, so Init has to tick the clock
    // itself.
    mClock.Tick();
    for (int i = 0; i < 5; ++i) {
        mScattAi(i) = formFactor->a[i];
        mScattBi(i) = formFactor->b[i];
    }
    mScattC = formFactor->c;

    mClock.Tick();
    // The flag is kept apart from the lengths because a stored 0 cannot tell a missing table row
    // from a real value; the calculations refuse neutron data on the flag.
    mHasNeutronData = neutron != nullptr;
    mNeutronScattLengthReal = neutron != nullptr ? neutron->realLength : 0.0f;
    mNeutronScattLengthImag = neutron != nullptr ? neutron->imaginaryLength : 0.0f;

    mAtomicNumber = atom->Z;
    // The radius only draws the atom: an element without one gets a plain size.
    mRadius = radius != nullptr ? radius->radius : 1.0f;
    // The index is the atomic number, so two ions of one element count as the same kind of atom:
    // both iron ions get 26. Loading another ion of the same element leaves the index clock alone.
    SetDynPopCorrIndex(mAtomicNumber);

    // The name has to be set before ResolveRGBColour, which searches by it. A repeated Init
    // replaces a colour chosen in between.
    mColourName = ColourNameOfElement(mAtomicNumber);
    ResolveRGBColour();
}

const std::string& ScatteringPowerAtom::GetClassName() const
{
    static const std::string className = "ScatteringPowerAtom";
    return className;
}

namespace {
// sin(theta)/lambda of the data, checked against its reflection count.
const QuorVector<float>& SinThetaOverLambda(const ReflectionData& data, const char* method)
{
    // The callers index these values up to the reflection count, so a shorter vector would be read
    // past its end. A longer one is accepted and its tail ignored.
    const QuorVector<float>& s = data.GetSinThetaOverLambda();
    if (s.size() < data.GetReflectionCount())
        throw KestrixRefusal(std::string("ScatteringPowerAtom::") + method +
                             ": the data give fewer sin(theta)/lambda values than reflections");
    return s;
}
} // namespace

QuorVector<float> ScatteringPowerAtom::GetScatteringFactor(const ReflectionData& data, int) const
{
    const int nb = data.GetReflectionCount();
    QuorVector<float> sf(nb);
    switch (data.GetRadiationType()) {
    case 0: // neutron
        if (!mHasNeutronData)
            throw KestrixRefusal("ScatteringPowerAtom::GetScatteringFactor(data): no neutron scattering length for "
                                 "symbol \"" + mSymbol + "\" (scattering power \"" + GetName() + "\")");
        // Assigning a scalar fills the whole vector: the neutron length does not vary with the
        // scattering angle.
        sf = mNeutronScattLengthReal;
        break;
    case 1: { // X-ray
        const float* s = SinThetaOverLambda(data, "GetScatteringFactor(data)").data();
        float* p = sf.data();
        for (int i = 0; i < nb; ++i) {
            // At s = 0 each exponential is 1 and f is c plus the sum of the a values. At s = 0.5,
            // s2 is 0.25, and a term with b = 4 contributes a exp(-1), about 0.368 a.
            const float s2 = s[i] * s[i];
            float f = mScattC;
            for (int j = 0; j < 5; ++j) f += mScattAi(j) * std::exp(-mScattBi(j) * s2);
            p[i] = f;
        }
        break;
    }
    // Electron data stop here with an exception, while CalcResonantTerms accepts them and returns
    // zero terms.
    case 2:
        throw KestrixException(
            "ScatteringPowerAtom::GetScatteringFactor(data): Scattering factors not implemented for electrons yet !!!:");
    default:
        throw KestrixRefusal("ScatteringPowerAtom::GetScatteringFactor(data): unknown radiation type " +
                             std::to_string(data.GetRadiationType()));
    }
    return sf;
}

QuorVector<float> ScatteringPowerAtom::GetTemperatureFactor(const ReflectionData& data, int) const
{
    const int nb = data.GetReflectionCount();
    const float* s = SinThetaOverLambda(data, "GetTemperatureFactor(data)").data();
    QuorVector<float> t(nb);
    float* p = t.data();
    // Independent of the radiation type. With Biso = 1 and s = 0.5 the factor is exp(-0.25), about
    // 0.78; Biso = 0 would give 1 for every reflection.
    for (int i = 0; i < nb; ++i) p[i] = std::exp(-mBiso * s[i] * s[i]);
    return t;
}

void ScatteringPowerAtom::CalcResonantTerms(const ReflectionData& data, float& fPrime, float& fSecond,
                                            const char* method) const
{
    // Both outputs are zeroed first, so that the early returns below mean "no resonant
    // contribution" and the callers may pass uninitialised variables.
    fPrime = 0.0f;
    fSecond = 0.0f;
    switch (data.GetRadiationType()) {
    case 0: // neutron
        if (!mHasNeutronData)
            throw KestrixRefusal(std::string("ScatteringPowerAtom::") + method +
                                 ": no neutron scattering length for symbol \"" + mSymbol + "\" (scattering power \"" + GetName() + "\")");
        // The real length is already the result of GetScatteringFactor, so fPrime stays 0 here;
        // setting it too would count the length twice.
        fSecond = mNeutronScattLengthImag;
        return;
    case 1: { // X-ray
        // The first wavelength alone decides the energy. The negated comparison in the test below
        // also turns away NaN, which a plain "<= 0" would let through.
        const QuorVector<float> wavelength = data.GetWavelength();
        // Without a wavelength there is no energy to look the terms up at.
        if (wavelength.size() < 1 || !(wavelength(0) > 0.0f)) return;
        float fp = 0.0f;
        float fs = 0.0f;
        // The energy is in eV: a wavelength of 1.5 A gives 12398.4 / 1.5 = 8265.6. Results go to
        // locals first, so that a missing-value marker never reaches the outputs; if one of the
        // two terms is missing, both stay 0.
        InterpolateResonantTerms(mSymbol.c_str(), kEnergyWavelengthProduct / wavelength(0), &fp, &fs);
        // The tables mark a missing value with -9999 (no data for the
        // element, or an energy beyond the tables).
        if (fp < -9000.0f || fs < -9000.0f) return;
        fPrime = fp;
        fSecond = fs;
        return;
    }
    case 2: // electron
        return;
    default:
        throw KestrixRefusal(std::string("ScatteringPowerAtom::") + method + ": unknown radiation type " +
                             std::to_string(data.GetRadiationType()));
    }
}

QuorMatrix<float> ScatteringPowerAtom::GetResonantTermReal(const ReflectionData& data, int) const
{
    float fPrime, fSecond;
    // Both terms are computed on each call and one is kept. The method name passed along appears
    // in the error text.
    CalcResonantTerms(data, fPrime, fSecond, "GetResonantTermReal(data)");
    QuorMatrix<float> m(1, 1);
    m(0, 0) = fPrime;
    return m;
}

QuorMatrix<float> ScatteringPowerAtom::GetResonantTermImag(const ReflectionData& data, int) const
{
    float fPrime, fSecond;
    CalcResonantTerms(data, fPrime, fSecond, "GetResonantTermImag(data)");
    QuorMatrix<float> m(1, 1);
    m(0, 0) = fSecond;
    return m;
}

void ScatteringPowerAtom::InitRefParList()
{
    // The parameter works on mBiso itself, between 0.1 and 5, so a refinement changes the value
    // that GetTemperatureFactor reads.
    RefinablePar biso("Biso", &mBiso, 0.1f, 5.0f, gIsotropicRefParType, 0, true, true, true, false, 1, 1);
    biso.SetDerivStep(0.001f);
    biso.SetMoveStep(0.5f);
    // Ties the parameter to the clock of the power, so that a Biso changed through the parameter
    // is noticed like one changed through GetBisoRef.
    biso.SetClock(mClock);
    AddPar(biso);
}

void ScatteringPowerAtom::Print() const
{
    std::cout << "ScatteringPowerAtom (" << GetName() << "," << FormatString(mSymbol, 4) << ") :"
              << FormatFloat(mBiso, 10, 4) << std::endl;
}

WXRefinableObj* ScatteringPowerAtom::WXCreate(wxWindow* parent)
{
    const ScattererWindowHooks& hooks = GetScattererWindowHooks();
    // The hook is empty when no window library has installed one; calling it regardless would
    // throw a bare std::bad_function_call.
    if (!hooks.createScatteringPowerAtomWindow)
        throw KestrixRefusal("ScatteringPowerAtom::WXCreate(): no window library to show scattering power " +
                             GetName());
    mWindow = hooks.createScatteringPowerAtomWindow(parent, this);
    return mWindow;
}

} // namespace Kestrix
