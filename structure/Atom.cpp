/*
 * Keeps one atom's position, occupancy and power consistent between its parameter list, its single
 * scattering component and the client registry of the power. Init() takes in name, power and
 * position together, and InitRefParList() then builds parameters that point straight at the stored
 * coordinates and occupancy. A change made through a parameter therefore reaches the atom itself,
 * and GetComponentList() carries it into the component at the next call. The power is held twice,
 * in the atom and in its component, and both must change together because IsDummy() looks only at
 * the component.
 */
#include "structure/Atom.h"

#include <iostream>

#include "framework/FormatFloat.h"
#include "framework/KestrixException.h"
#include "framework/RefinablePar.h"
#include "structure/ScattererWindowHooks.h"
#include "structure/ScatteringPower.h"

namespace Kestrix {

Atom::Atom() : mScattCompList(1) { InitRefParList(); }

Atom::Atom(float x, float y, float z, const std::string& name, const ScatteringPower* power) : mScattCompList(1)
{
    Init(x, y, z, name, power, 1.0f);
    // Init without a power builds no parameter; a dummy still has x, y, z.
    if (GetParCount() == 0) InitRefParList();
}

Atom::Atom(const Atom& old) : RefinableObj(), Scatterer(old), mScattCompList(1)
{
    // Builds parameters aimed at this atom's own members; only their settings are taken from the
    // old atom afterwards, since rebuilding the list would discard them.
    Init(old.GetX(), old.GetY(), old.GetZ(), old.GetName(), old.mpScattPow, old.mOccupancy);
    if (GetParCount() == 0) InitRefParList();
    // Init() zeroes the occupancy when there is no power, so the old value is put back here.
    mOccupancy = old.mOccupancy;
    for (int i = 0; i < 3; ++i)
        GetPar(&mXYZ(i))->CopySettings(*old.GetPar(old.mXYZ.data() + i));
    // Either lookup may fail: an atom whose power was taken away by Init() keeps its occupancy
    // parameter, while its copy is built as a dummy with x, y and z only.
    const long oldOccupancy = old.FindPar(&old.mOccupancy);
    const long occupancy = FindPar(&mOccupancy);
    if (oldOccupancy >= 0 && occupancy >= 0) GetPar(occupancy).CopySettings(old.GetPar(oldOccupancy));
}

Atom::~Atom() { LeavePowerClients(); }

Atom* Atom::Clone() const { return new Atom(*this); }

const std::string& Atom::GetClassName() const
{
    static const std::string className = "Atom";
    return className;
}

// Compares the stored index and address with the table and dereferences the power only after they
// match. The address test matters because a slot in use may by now belong to another power.
void Atom::LeavePowerClients()
{
    // Only through the global table: the power may have been deleted first.
    if (mpScattPow != nullptr && mScattPowIndex >= 0 && mScattPowIndex < gMaxScatteringPowerCount &&
        gScatteringPowerInUse[mScattPowIndex] && gScatteringPowerTable[mScattPowIndex] == mpScattPow)
        const_cast<ScatteringPower*>(mpScattPow)->RemoveClient(*this);
}

void Atom::Init(float x, float y, float z, const std::string& name, const ScatteringPower* power, float occupancy)
{
    // Comes before the first assignment, so refused coordinates leave the atom as it was.
    RefuseNonFiniteCoordinates(name, x, y, z, "Atom::Init()");
    // Directly: renaming would rename the sub-object registry too.
    mName = name;
    // Must precede the two assignments below, because LeavePowerClients() reads the old pointer
    // and index.
    if (power != mpScattPow) LeavePowerClients();
    mpScattPow = power;
    mScattPowIndex = power != nullptr ? power->GetPowerIndex() : -1;
    mScattCompList(0).mpScattPow = power;
    mXYZ(0) = x;
    mXYZ(1) = y;
    mXYZ(2) = z;
    if (power == nullptr) {
        mOccupancy = 0.0f;
        // The crystal's list would otherwise keep the old power (which may
        // then be removed and deleted) and the old position.
        mClockScatterer.Tick();
        return;
    }
    // The client registry is bookkeeping only; the power itself stays unchanged.
    const_cast<ScatteringPower*>(power)->AddClient(*this);
    mOccupancy = occupancy;
    // Needs the name and the component's power already set: an atom "O1" gets the parameter
    // "O1occup", and a component without power gets none.
    InitRefParList();
    mClockScatterer.Tick();
}

const ScatteringComponentList& Atom::GetComponentList() const
{
    // Writes into a mutable member, so the returned reference shows new values after a later call.
    // The clock ticks on every call, even if nothing moved.
    ScatteringComponent& c = mScattCompList(0);
    c.mX = mXYZ(0);
    c.mY = mXYZ(1);
    c.mZ = mXYZ(2);
    c.mOccupancy = mOccupancy;
    mClockComponentList.Tick();
    return mScattCompList;
}

std::string Atom::GetComponentName(int) const { return GetName(); }

float Atom::GetRadius() const { return IsDummy() ? 0.5f : mpScattPow->GetRadius(); }

// Init() sets both power pointers together, which is why GetRadius() and Print() may dereference
// mpScattPow after this test.
bool Atom::IsDummy() const { return mScattCompList(0).mpScattPow == nullptr; }

const ScatteringPower& Atom::GetScatteringPower() const
{
    if (mpScattPow == nullptr)
        throw KestrixRefusal("Atom::GetScatteringPower(): " + GetName() + " is a dummy atom, without scattering power");
    return *mpScattPow;
}

void Atom::InitRefParList()
{
    mClockScatterer.Tick();
    ClearParList();
    const RefParType* translationTypes[3] = {gTranslationXRefParType, gTranslationYRefParType, gTranslationZRefParType};
    const char* names[3] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i) {
        RefinablePar par(names[i], &mXYZ(i), 0, 1, translationTypes[i], 0, false, false, true, true, 1, 1);
        par.SetClock(mClockScatterer);
        AddPar(par);
    }
    if (IsDummy()) return;
    RefinablePar occupancy(GetName() + "occup", &mOccupancy, 0.01f, 1, gOccupancyRefParType, 0, true, true, true,
                           false, 1, 1);
    occupancy.SetClock(mClockScatterer);
    occupancy.SetMoveStep(0.2f);
    AddPar(occupancy);
}

// Numbers only this atom's parameters, recognised by address, and leaves other entries of groups
// alone. With firstGroup 4 and a list of x, y, z and occupancy, the groups become 4, 4, 4, 5 and
// firstGroup ends at 6, ready for the next object.
void Atom::FillGeneGroups(RefinableObj& list, QuorVector<unsigned int>& groups, unsigned int& firstGroup)
{
    bool translationGroupTaken = false;
    unsigned int translationGroup = 0;
    for (long i = 0; i < list.GetParCount(); ++i) {
        const RefinablePar* par = &list.GetPar(i);
        bool own = false;
        for (const RefinablePar* p : mParList)
            if (p == par) own = true;
        if (!own) continue;
        if (par->GetType()->BelongsTo(gTranslationRefParType)) {
            // The shared number is drawn at the first translation found, so a list without any
            // uses up no group.
            if (!translationGroupTaken) {
                translationGroup = firstGroup++;
                translationGroupTaken = true;
            }
            groups(i) = translationGroup;
        } else {
            groups(i) = firstGroup++;
        }
    }
}

void Atom::Print() const
{
    std::cout << "Atom (" << FormatString(IsDummy() ? std::string() : mpScattPow->GetSymbol(), 4) << ") :"
              << FormatString(GetName(), 16) << " at : " << FormatFloat(GetX(), 10, 4) << FormatFloat(GetY(), 10, 4)
              << FormatFloat(GetZ(), 10, 4);
    if (IsDummy())
        std::cout << " DUMMY! ";
    else
        std::cout << ", Biso=" << FormatFloat(mpScattPow->GetBiso(), 10, 4) << ", Popu="
                  << FormatFloat(mOccupancy, 10, 4);
    std::cout << std::endl;
}

WXRefinableObj* Atom::WXCreate(wxWindow* parent)
{
    const ScattererWindowHooks& hooks = GetScattererWindowHooks();
    // Throws before mWindow is assigned, so a failed call leaves the previous window pointer in
    // place.
    if (!hooks.createAtomWindow)
        throw KestrixRefusal("Atom::WXCreate(): no window library to show atom " + GetName());
    mWindow = hooks.createAtomWindow(parent, this);
    return mWindow;
}

} // namespace Kestrix
