/*
 * Models a hollow spherical molecule as a single scatterer by wrapping the atomic power of its
 * shell atoms. Init builds that ScatteringPowerAtom, and the physics methods ask it for the
 * single-atom values; the scattering factor is then multiplied by a shell term and the atom count,
 * the resonant terms by the count alone. The fullerene owns the atomic power and replaces it at
 * each successful Init. The parameters of both objects report to the fullerene's clock. A separate
 * set of hooks lets a window library supply the panel.
 */
#include "structure/ScatteringPowerFullerene.h"

#include <cmath>
#include <iostream>
#include <memory>

#include "framework/FormatFloat.h"
#include "framework/KestrixException.h"
#include "framework/RefinablePar.h"
#include "structure/ReflectionData.h"
#include "structure/ScatteringPowerAtom.h"
#include "tables/elements/ElementTables.h"

namespace Kestrix {

FullereneWindowHooks& GetFullereneWindowHooks()
{
    // Allocated once and never deleted, so the hooks stay usable even while static objects are
    // being destroyed at exit.
    static FullereneWindowHooks* hooks = new FullereneWindowHooks;
    return *hooks;
}

FullereneWindowHooks SetFullereneWindowHooks(const FullereneWindowHooks& hooks)
{
    // Has to be a copy: the getter returns a reference to the very object that the next line
    // overwrites.
    FullereneWindowHooks previous = GetFullereneWindowHooks();
    GetFullereneWindowHooks() = hooks;
    return previous;
}

ScatteringPowerFullerene::ScatteringPowerFullerene()
{
    std::cout << "Creating scattering power for fullerene" << std::endl;
    Init("C60", 60, 3.56f, 1.0f, "C");
}

ScatteringPowerFullerene::~ScatteringPowerFullerene() { delete mpAtomScattPow; }

// Everything that can refuse the symbol runs before the first member is changed. The constructor
// calls this too, so it must cope with a null mpAtomScattPow and with an empty parameter list.
void ScatteringPowerFullerene::Init(const std::string& name, int atomCount, float radius, float bIso,
                                    const std::string& symbol)
{
    // Checked here so that a bad symbol costs no power index.
    if (FindAtomInfo(symbol.c_str()) == nullptr || FindFormFactor5(symbol.c_str()) == nullptr)
        throw KestrixRefusal("ScatteringPowerFullerene::Init(): unknown element symbol \"" + symbol +
                             "\" for the atoms of fullerene \"" + name + "\"");
    // The new atomic power exists before the old one goes: should it fail,
    // the fullerene keeps the power it had.
    std::unique_ptr<ScatteringPowerAtom> atom(new ScatteringPowerAtom(name + "_atom", symbol, bIso));

    // The qualified call runs the RefinableObj version itself, with no virtual dispatch.
    RefinableObj::SetName(name);
    // Kept as a float because the NbAtom parameter works on the address of this member.
    mNbAtom = static_cast<float>(atomCount);
    mRadius = radius;
    // Null on the first call, where delete does nothing. References obtained earlier from
    // GetAtomScatteringPower() dangle from here on.
    delete mpAtomScattPow;
    mpAtomScattPow = atom.release();
    // The structure factors watch the fullerene's clock only: a change of the
    // shell atoms' Biso must tick it.
    if (RefinablePar* biso = mpAtomScattPow->GetPar(&mpAtomScattPow->GetBisoRef())) biso->SetClock(mClock);

    // For C60 this is 6 * 60 = 360.
    SetDynPopCorrIndex(mpAtomScattPow->GetDynPopCorrIndex() * atomCount);
    mColourRGB[0] = 0.2f;
    mColourRGB[1] = 0.2f;
    mColourRGB[2] = 0.2f;
    // Only the first Init adds the parameters. They refer to members of this object, so they stay
    // valid when Init runs again, and a second call would add Radius and NbAtom twice.
    if (GetParCount() == 0) InitRefParList();
    mClock.Tick();
}

const std::string& ScatteringPowerFullerene::GetClassName() const
{
    static const std::string className = "ScatteringPowerFullerene";
    return className;
}

QuorVector<float> ScatteringPowerFullerene::GetScatteringFactor(const ReflectionData& data, int spectrumIndex) const
{
    // The atomic power checks the radiation and the reflection data first.
    const QuorVector<float> atomFactor = mpAtomScattPow->GetScatteringFactor(data, spectrumIndex);
    const QuorVector<float>& s = data.GetSinThetaOverLambda();
    const long nb = atomFactor.size();
    // Still needed after the atomic call, because for neutrons the atomic power never looks at
    // sin(theta)/lambda and so does not check its length.
    if (s.size() < nb)
        throw KestrixRefusal("ScatteringPowerFullerene::GetScatteringFactor(data): the data give fewer "
                             "sin(theta)/lambda values than reflections");
    QuorVector<float> sf(nb);
    const float twoPiR = static_cast<float>(2 * 3.14159265358979323846) * mRadius;
    // Every reflection gets the shell term, not only the active ones, so no
    // element of the result is left meaningless.
    for (long i = 0; i < nb; ++i) {
        const float x = twoPiR * s(i);
        // sin(x)/x tends to 1 at s = 0.
        const float shell = x != 0.0f ? std::sin(x) / x : 1.0f;
        sf(i) = shell * atomFactor(i) * mNbAtom;
    }
    std::cout << FormatVertVectorHKLFloats<float>(data.GetH(), data.GetK(), data.GetL(), s, atomFactor, sf, 10, 4)
              << std::endl;
    return sf;
}

QuorVector<float> ScatteringPowerFullerene::GetTemperatureFactor(const ReflectionData& data, int spectrumIndex) const
{
    // Not multiplied by the atom count: this is a damping factor, and the count is already in the
    // scattering factor.
    return mpAtomScattPow->GetTemperatureFactor(data, spectrumIndex);
}

QuorMatrix<float> ScatteringPowerFullerene::GetResonantTermReal(const ReflectionData& data, int spectrumIndex) const
{
    QuorMatrix<float> m = mpAtomScattPow->GetResonantTermReal(data, spectrumIndex);
    // Only the atom count enters here. The matrix holds one value for all reflections, so it has
    // no place for the shell term, which varies with s.
    m *= mNbAtom;
    return m;
}

QuorMatrix<float> ScatteringPowerFullerene::GetResonantTermImag(const ReflectionData& data, int spectrumIndex) const
{
    QuorMatrix<float> m = mpAtomScattPow->GetResonantTermImag(data, spectrumIndex);
    m *= mNbAtom;
    return m;
}

// Biso is not among these parameters, as it belongs to the atomic power. Adding does not check for
// existing parameters; Init guards against a second call.
void ScatteringPowerFullerene::InitRefParList()
{
    RefinablePar radius("Radius", &mRadius, 3.0f, 5.0f, gScatteringPowerRefParType, 1, true, true, true, false, 1, 1);
    radius.SetDerivStep(0.001f);
    radius.SetMoveStep(0.1f);
    radius.SetClock(mClock);
    AddPar(radius);

    RefinablePar count("NbAtom", &mNbAtom, 1.0f, 100.0f, gScatteringPowerRefParType, 1, true, true, true, false, 1, 1);
    count.SetDerivStep(0.001f);
    count.SetMoveStep(0.1f);
    count.SetClock(mClock);
    AddPar(count);
}

void ScatteringPowerFullerene::Print() const {}

WXRefinableObj* ScatteringPowerFullerene::WXCreate(wxWindow* parent)
{
    const FullereneWindowHooks& hooks = GetFullereneWindowHooks();
    // An empty std::function would throw std::bad_function_call when called, so it is turned into
    // a refusal naming the power.
    if (!hooks.createScatteringPowerFullereneWindow)
        throw KestrixRefusal("ScatteringPowerFullerene::WXCreate(): no window library to show scattering power " +
                             GetName());
    mWindow = hooks.createScatteringPowerFullereneWindow(parent, this);
    return mWindow;
}

} // namespace Kestrix
