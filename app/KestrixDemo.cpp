// A small tour of the refinable-object framework: a toy structure of two
// levels (a cell with two atoms), listed, partly fixed by parameter type,
// given a random configuration, moved, and put back from a saved set.
#include <iostream>
#include <string>

#include "framework/ObjRegistry.h"
#include "framework/Random.h"
#include "framework/RefParType.h"
#include "framework/RefinableObj.h"
#include "framework/RefinablePar.h"

using namespace Kestrix;

namespace {

// Members are built in declaration order, so structure exists before position and occupancy are
// given its address. cell hangs straight from the root type, beside structure, so the two branches
// can be addressed separately.
struct DemoTypes {
    RefParType structure{gRootRefParType, "Demo Structure"};
    RefParType position{&structure, "Demo Position"};
    RefParType occupancy{&structure, "Demo Occupancy"};
    RefParType cell{gRootRefParType, "Demo Cell"};
};
// The object is created on the first call and never deleted, so the type pointers handed to
// parameters stay valid until the process ends.
const DemoTypes& Types()
{
    static const DemoTypes* types = new DemoTypes;
    return *types;
}

class DemoAtom : public RefinableObj {
public:
    DemoAtom(const std::string& name, float x, float y, float z) : mXYZ{x, y, z}
    {
        SetName(name);
        const char* axes[] = {"x", "y", "z"};
        // Each coordinate is registered under its axis name with limits 0 and 1: i = 1, for
        // example, registers "y" over mXYZ[1].
        for (int i = 0; i < 3; ++i) Add(axes[i], &mXYZ[i], 0, 1, &Types().position);
        Add("Occ", &mOcc, 0, 1, &Types().occupancy);
    }
    const std::string& GetClassName() const override
    {
        static const std::string name = "DemoAtom";
        return name;
    }

private:
    // The parameter receives the address of a member of this atom, so that member must stay where
    // it is for as long as the parameter is used. The four parameters of an atom share mClock.
    void Add(const std::string& name, float* v, float min, float max, const RefParType* type)
    {
        RefinablePar par(name, v, min, max, type, 0, true, false, true, false, 1, 0);
        par.SetClock(mClock);
        AddPar(par);
    }
    float mXYZ[3];
    float mOcc = 1;
    RefinableObjClock mClock;
};

class DemoCell : public RefinableObj {
public:
    explicit DemoCell(const std::string& name) : mAtom1("Zn1", 0.1f, 0.2f, 0.3f), mAtom2("S1", 0.25f, 0.25f, 0.25f)
    {
        SetName(name);
        const char* names[] = {"a", "b", "c"};
        for (int i = 0; i < 3; ++i) {
            RefinablePar par(names[i], &mLengths[i], 4, 7, &Types().cell, 0, true, false, true, false, 1, 0);
            par.SetClock(mClock);
            AddPar(par);
        }
        // The link is made in both directions: the cell lists the atom as a sub-object, and the
        // atom lists the cell as a client.
        for (DemoAtom* atom : {&mAtom1, &mAtom2}) {
            AddSubObject(*atom);
            atom->AddClient(*this);
        }
    }
    // The atoms are members, destroyed after this body but before the base class. Undoing both
    // links here keeps the base from being left with references to dead atoms.
    ~DemoCell() override
    {
        for (DemoAtom* atom : {&mAtom1, &mAtom2}) {
            atom->RemoveClient(*this);
            RemoveSubObject(*atom);
        }
    }
    const std::string& GetClassName() const override
    {
        static const std::string name = "DemoCell";
        return name;
    }
    void PrintTree() const
    {
        Print();
        mAtom1.Print();
        mAtom2.Print();
    }

private:
    float mLengths[3] = {5.41f, 5.41f, 5.41f};
    DemoAtom mAtom1, mAtom2;
    RefinableObjClock mClock;
};

} // namespace

int main()
{
    SetRandomSeed(2002);
    HoldRandomSeed(true);

    DemoCell cell("ZnS");
    std::cout << "== The structure as built" << std::endl;
    cell.PrintTree();

    std::cout << std::endl << "== Cell lengths and occupancies fixed, then randomised" << std::endl;
    cell.SetFixedByType(&Types().cell, true);
    cell.SetFixedByType(&Types().occupancy, true);
    cell.RandomizeConfiguration();
    cell.PrintTree();

    // As an optimiser does: one flat list of every parameter of the tree,
    // which keeps the saved configurations.
    RefinableObj flat;
    // The parameters belong to the cell and its atoms, so the flat list must not own them as well.
    flat.SetOwnsPars(false);
    flat.AddParsOf(cell);
    // The loop goes one level down, which is enough here: three lengths plus four parameters for
    // each of two atoms give eleven.
    for (long i = 0; i < cell.GetSubObjects().GetCount(); ++i) flat.AddParsOf(cell.GetSubObjects().GetByIndex(i));
    // Taken after the randomisation, so the later restore brings back the random configuration,
    // not the one first built.
    const long saved = flat.CreateParamSet("before the moves");

    std::cout << std::endl << "== Ten random moves at amplitude 1" << std::endl;
    for (int trial = 0; trial < 10; ++trial) {
        cell.ResetRandomMoveFlag();
        cell.ApplyRandomMove(1, gRootRefParType);
    }
    cell.PrintTree();

    std::cout << std::endl << "== Back to the configuration saved before the moves" << std::endl;
    // saved was issued by flat and has a meaning only there, so the restore goes through flat and
    // shows up in the cell.
    flat.RestoreParamSet(saved);
    cell.PrintTree();

    std::cout << std::endl << "== The refinable objects of the program" << std::endl;
    gRefinableObjRegistry.Print();
    return 0;
}
