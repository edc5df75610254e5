/*
 * Checks Scatterer through concrete Atom objects: the tree of parameter types, moves through
 * refinable parameters, copying, registration, crystal membership and window creation. The
 * registry and the window hooks are global to the process, so the tests compare registry counts
 * with one read beforehand and put the earlier hooks back. Crystal tests add the scattering power
 * before the atom that points to it, then read the result through the component list the crystal
 * builds.
 */
#include "structure/Scatterer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/KestrixException.h"
#include "framework/RefinablePar.h"
#include "structure/Atom.h"
#include "structure/Crystal.h"
#include "structure/ScattererWindowHooks.h"
#include "structure/ScatteringPowerAtom.h"

namespace Kestrix {
namespace {

TEST(ScattererTypesTest, SubTreeHasItsNamesAndNesting)
{
    struct Node {
        const RefParType* type;
        const char* name;
        const RefParType* parent;
    };
    // Names are compared character for character, so the joined "BondLengths" and the blank at the
    // end of "Dihedral Angles " are part of what is expected.
    const Node nodes[] = {
        {gScattererRefParType, "Scatterer", gRootRefParType},
        {gTranslationRefParType, "Translation", gScattererRefParType},
        {gTranslationXRefParType, "Translation along X", gTranslationRefParType},
        {gTranslationYRefParType, "Translation along Y", gTranslationRefParType},
        {gTranslationZRefParType, "Translation along Z", gTranslationRefParType},
        {gOrientationRefParType, "Orientation", gScattererRefParType},
        {gConformationRefParType, "Conformation", gScattererRefParType},
        {gBondLengthRefParType, "BondLengths", gConformationRefParType},
        {gBondAngleRefParType, "Bond Angles", gConformationRefParType},
        {gDihedralAngleRefParType, "Dihedral Angles ", gConformationRefParType},
        {gOrthXRefParType, "Orth. X coordinates", gScattererRefParType},
        {gOrthYRefParType, "Orth. Y coordinates", gScattererRefParType},
        {gOrthZRefParType, "Orth. Z coordinates", gScattererRefParType},
        {gOccupancyRefParType, "Occupancy", gScattererRefParType},
    };
    for (const Node& n : nodes) {
        SCOPED_TRACE(n.name);
        EXPECT_EQ(n.type->GetName(), n.name);
        EXPECT_EQ(n.type->GetParent(), n.parent);
        // The first row asks whether gScattererRefParType belongs to itself, so BelongsTo has to
        // count a type as a member of its own subtree.
        EXPECT_TRUE(n.type->BelongsTo(gScattererRefParType));
        EXPECT_TRUE(n.type->BelongsTo(gRootRefParType));
    }
    EXPECT_TRUE(gTranslationXRefParType->BelongsTo(gTranslationRefParType));
    EXPECT_TRUE(gDihedralAngleRefParType->BelongsTo(gConformationRefParType));
    // Membership runs upwards only: siblings do not belong to each other, and in the last check a
    // parent does not belong to its child.
    EXPECT_FALSE(gOccupancyRefParType->BelongsTo(gTranslationRefParType));
    EXPECT_FALSE(gOrientationRefParType->BelongsTo(gConformationRefParType));
    EXPECT_FALSE(gScattererRefParType->BelongsTo(gTranslationRefParType));
}

TEST(ScattererTest, NewScattererIsAtOriginAndRegisteredWhileItLives)
{
    // The registry may already hold other scatterers, so only the difference from this count means
    // anything.
    const long before = gScattererRegistry.GetCount();
    Scatterer* atom = new Atom;
    EXPECT_EQ(atom->GetX(), 0.0f);
    EXPECT_EQ(atom->GetY(), 0.0f);
    EXPECT_EQ(atom->GetZ(), 0.0f);
    EXPECT_EQ(atom->GetOccupancy(), 1.0f);
    EXPECT_FALSE(atom->HasCrystal());
    EXPECT_THROW(atom->GetCrystal(), KestrixException);
    EXPECT_EQ(gScattererRegistry.GetCount(), before + 1);
    EXPECT_GE(gScattererRegistry.Find(atom), 0);
    // Reached through the scatterer and the refinable-object interfaces alike.
    EXPECT_EQ(atom->GetClassName(), "Atom");
    EXPECT_EQ(static_cast<RefinableObj*>(atom)->GetClassName(), "Atom");
    // Deleting through the base pointer depends on a virtual destructor. The count falls back only
    // if the Scatterer part of the object is destroyed too and removes its registration.
    delete static_cast<RefinableObj*>(atom);
    EXPECT_EQ(gScattererRegistry.GetCount(), before);
}

TEST(ScattererTest, SetXMovesThroughTheParameter)
{
    ScatteringPowerAtom carbon("C", "C", 1.0f);
    Atom atom(0.1f, 0.2f, 0.3f, "C1", &carbon);
    Scatterer& s = atom;
    RefinableObjClock before = s.GetClock();

    // The same literal went to the constructor, so the values are exactly equal and the clock must
    // stand still.
    s.SetX(0.1f); // the current value: nothing happens
    EXPECT_FALSE(s.GetClock() > before);

    s.SetX(0.6f);
    EXPECT_FLOAT_EQ(s.GetX(), 0.6f);
    EXPECT_TRUE(s.GetClock() > before);

    // The period is 1, so 1.25 is stored as 1.25 - 1 = 0.25.
    s.SetY(1.25f); // the period applies: one wrap
    EXPECT_FLOAT_EQ(s.GetY(), 0.25f);

    // Parameter 0 is x. The long literal picks the overload by index; a plain 0 could also convert
    // to the pointer that the lookup by address takes.
    atom.GetPar(0L).SetFixed(true);
    // Read again after SetFixed, so that only the refused SetX is measured, not the change of the
    // flag.
    before = s.GetClock();
    s.SetX(0.9f);
    EXPECT_FLOAT_EQ(s.GetX(), 0.6f);
    EXPECT_FALSE(s.GetClock() > before);
    // Fixing x holds back x alone; z still moves.
    s.SetZ(0.5f);
    EXPECT_FLOAT_EQ(s.GetZ(), 0.5f);
}

TEST(ScattererTest, CopyHasSourceStateAndItsOwnRegistration)
{
    ScatteringPowerAtom oxygen("O", "O", 1.0f);
    Atom source(0.1f, 0.2f, 0.3f, "O7", &oxygen);
    // Counted once the source exists, so the copy accounts for the whole increase.
    const long before = gScattererRegistry.GetCount();
    Atom copy(source);
    EXPECT_EQ(gScattererRegistry.GetCount(), before + 1);
    EXPECT_GE(gScattererRegistry.Find(&copy), 0);
    EXPECT_EQ(copy.GetName(), "O7");
    // Exact comparison is right here: the copy takes over stored floats and nothing is recomputed.
    EXPECT_EQ(copy.GetX(), 0.1f);
    EXPECT_EQ(copy.GetY(), 0.2f);
    EXPECT_EQ(copy.GetZ(), 0.3f);
    EXPECT_EQ(copy.GetOccupancy(), 1.0f);
    EXPECT_FALSE(copy.HasCrystal());
    EXPECT_EQ(copy.GetSubObjects().GetName(), source.GetSubObjects().GetName());
}

TEST(ScattererTest, CrystalThatAddsTheScattererIsItsCrystal)
{
    Crystal crystal;
    // The power and the atom are handed to the crystal as raw pointers and are not deleted by the
    // test.
    auto* oxygen = new ScatteringPowerAtom("O", "O", 1.0f);
    crystal.AddScatteringPower(oxygen);
    auto* atom = new Atom(0.1f, 0.2f, 0.3f, "O1", oxygen);
    crystal.AddScatterer(atom);
    ASSERT_TRUE(atom->HasCrystal());
    EXPECT_EQ(&atom->GetCrystal(), &crystal);
    // The clone takes over the crystal pointer but is not added, which is why the component count
    // below is still 1. It is declared after the crystal and so is destroyed before it.
    const std::unique_ptr<Scatterer> copy(atom->Clone());
    EXPECT_EQ(&copy->GetCrystal(), &crystal);
    const ScatteringComponentList& list = crystal.GetComponentList();
    ASSERT_EQ(list.GetComponentCount(), 1);
    EXPECT_EQ(list(0).mpScattPow, oxygen);
    EXPECT_FLOAT_EQ(list(0).mZ, 0.3f);
}

TEST(ScattererTest, ScattererDeletedDirectlyLeavesItsCrystal)
{
    Crystal crystal;
    auto* oxygen = new ScatteringPowerAtom("O", "O", 1.0f);
    crystal.AddScatteringPower(oxygen);
    auto* first = new Atom(0.1f, 0.2f, 0.3f, "O1", oxygen);
    auto* second = new Atom(0.4f, 0.5f, 0.6f, "O2", oxygen);
    crystal.AddScatterer(first);
    crystal.AddScatterer(second);
    // Reading the list before the deletion matters: the later check then shows that a list already
    // built is brought up to date.
    ASSERT_EQ(crystal.GetComponentList().GetComponentCount(), 2);
    // A copy claims the crystal without being in it: its end changes nothing.
    std::unique_ptr<Scatterer> copy(second->Clone());
    copy.reset();
    EXPECT_EQ(crystal.GetScattererCount(), 2);

    // The atom itself must tell the crystal that it is going, or the crystal would keep a dangling
    // pointer in its scatterers and sub-objects.
    delete first;
    ASSERT_EQ(crystal.GetScattererCount(), 1);
    EXPECT_EQ(&crystal.GetScatterer(0), second);
    EXPECT_GE(crystal.GetSubObjects().Find(static_cast<RefinableObj*>(second)), 0);
    EXPECT_EQ(crystal.GetSubObjects().GetCount(), 2); // O2 and the power
    const ScatteringComponentList& list = crystal.GetComponentList();
    ASSERT_EQ(list.GetComponentCount(), 1);
    // A z of 0.6 identifies O2; O1 would have shown 0.3.
    EXPECT_FLOAT_EQ(list(0).mZ, 0.6f);
}

TEST(ScattererTest, WindowComesFromTheInstalledWindowLayer)
{
    Atom atom;
    // With no hook installed for atoms, asking for a window is an error and does not return null.
    EXPECT_THROW(atom.WXCreate(nullptr), KestrixException);

    int made = 0;
    // No window stands behind this pointer. It is the address of the counter, used for comparison
    // only, and must not be dereferenced.
    WXRefinableObj* const fake = reinterpret_cast<WXRefinableObj*>(&made);
    ScattererWindowHooks hooks;
    // The lambda holds references to atom, made and fake, all local to this test, so it must not
    // stay installed after the test ends.
    hooks.createAtomWindow = [&](wxWindow*, Scatterer* s) {
        EXPECT_EQ(s, &atom);
        ++made;
        return fake;
    };
    const ScattererWindowHooks previous = SetScattererWindowHooks(hooks);
    EXPECT_EQ(atom.WXCreate(nullptr), fake);
    EXPECT_EQ(atom.WXGetWindow(), fake);
    EXPECT_EQ(made, 1);
    // Lets go of the fake window before the atom is destroyed, then the former hooks return.
    atom.WXDetach();
    SetScattererWindowHooks(previous);
}

} // namespace
} // namespace Kestrix
