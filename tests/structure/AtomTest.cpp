/*
 * Checks a single atom as a scatterer: the parameters it offers for refinement, the one component
 * it yields, and its tie to the scattering power it uses. Position and occupancy are changed
 * through the parameters, and the component list and clocks must follow. An atom without a power
 * is a dummy, with three parameters in place of four. Copying, a new Init and destruction are
 * tested for what they keep, rebuild or release, including the entry in the power's client
 * registry.
 */
#include "structure/Atom.h"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>

#include "framework/KestrixException.h"
#include "framework/RefinablePar.h"
#include "structure/ScatteringPowerAtom.h"

namespace Kestrix {
namespace {

// An atomic power whose client registry the tests can read.
class ProbePower : public ScatteringPowerAtom {
public:
    ProbePower(const std::string& name, const std::string& symbol) : ScatteringPowerAtom(name, symbol, 1.0f) {}
    // Find gives the position in the registry, or a negative number when the object is not there.
    bool HasClient(const RefinableObj& obj) const { return mClientRegistry.Find(&obj) >= 0; }
    long ClientCount() const { return mClientRegistry.GetCount(); }
};

// The flags and precision that FormatFloat leaves on std::cout would leak
// into the next test's output.
void ResetCout()
{
    // These are the flags and the precision a standard stream starts with.
    std::cout.flags(std::ios_base::dec | std::ios_base::skipws);
    std::cout.precision(6);
}

TEST(AtomTest, NewAtomHasItsFourParameters)
{
    // The power is declared before the atom, so it is destroyed after it. The other tests with
    // local powers keep the same order.
    ScatteringPowerAtom carbon("C", "C", 1.0f);
    Atom atom(0.1f, 0.2f, 0.3f, "C1", &carbon);
    EXPECT_EQ(atom.GetOccupancy(), 1.0f);
    EXPECT_FALSE(atom.IsDummy());
    EXPECT_EQ(&atom.GetScatteringPower(), &carbon);
    ASSERT_EQ(atom.GetParCount(), 4);

    struct Expected {
        const char* name;
        const float* value;
        const RefParType* type;
        float min, max;
        bool limited, fixed, periodic;
        float moveStep;
    };
    // The coordinates are free and periodic, so their limits are not in force. The occupancy
    // starts fixed, is limited from 0.01 and takes the atom's name into its own.
    const Expected expected[] = {
        {"x", nullptr, gTranslationXRefParType, 0, 1, false, false, true, 0.01f},
        {"y", nullptr, gTranslationYRefParType, 0, 1, false, false, true, 0.01f},
        {"z", nullptr, gTranslationZRefParType, 0, 1, false, false, true, 0.01f},
        {"C1occup", nullptr, gOccupancyRefParType, 0.01f, 1, true, true, false, 0.2f},
    };
    const float values[4] = {0.1f, 0.2f, 0.3f, 1.0f};
    for (int i = 0; i < 4; ++i) {
        const Expected& e = expected[i];
        const RefinablePar& p = atom.GetPar(static_cast<long>(i));
        SCOPED_TRACE(e.name);
        EXPECT_EQ(p.GetName(), e.name);
        EXPECT_EQ(p.GetValue(), values[i]);
        EXPECT_EQ(p.GetType(), e.type);
        EXPECT_FLOAT_EQ(p.GetMin(), e.min);
        EXPECT_FLOAT_EQ(p.GetMax(), e.max);
        EXPECT_EQ(p.IsLimited(), e.limited);
        EXPECT_EQ(p.IsFixed(), e.fixed);
        EXPECT_TRUE(p.IsUsed());
        EXPECT_EQ(p.IsPeriodic(), e.periodic);
        if (e.periodic) {
            EXPECT_EQ(p.GetPeriod(), 1.0f);
        }
        EXPECT_FLOAT_EQ(p.GetMoveStep(), e.moveStep);
        // The value is shown as it is stored, with no scale between the two.
        EXPECT_EQ(p.GetDisplayValue(), p.GetValue());
    }

    // Every parameter ticks the scatterer clock.
    for (long i = 0; i < 4; ++i) {
        // The clock is copied for each parameter in turn, so a tick caused by one cannot hide a
        // missing tick of another. The new value 0.5 differs from all four start values.
        const RefinableObjClock before = atom.GetClock();
        atom.GetPar(i).SetValue(0.5f);
        EXPECT_TRUE(atom.GetClock() > before) << i;
    }
}

TEST(AtomTest, DummyAtomHasPositionButNoOccupancy)
{
    Atom atom;
    EXPECT_TRUE(atom.IsDummy());
    // A default atom has occupancy 1 although it is a dummy; Init with a null power sets it to 0
    // below, whatever occupancy is passed.
    EXPECT_EQ(atom.GetOccupancy(), 1.0f);
    EXPECT_EQ(atom.GetParCount(), 3);

    atom.Init(0, 0, 0, "X", nullptr, 1.0f);
    EXPECT_EQ(atom.GetName(), "X");
    EXPECT_EQ(atom.GetOccupancy(), 0.0f);
    EXPECT_EQ(atom.GetParCount(), 3);
    EXPECT_TRUE(atom.IsDummy());
    EXPECT_EQ(atom.GetRadius(), 0.5f);
    // A dummy still yields one component, with a null power, so users of the list have to check
    // the pointer.
    EXPECT_EQ(atom.GetComponentCount(), 1);
    EXPECT_EQ(atom.GetComponentList()(0).mpScattPow, nullptr);
    EXPECT_THROW(atom.GetScatteringPower(), KestrixException);

    // Built directly without a power, it still has x, y and z to move.
    Atom direct(0.5f, 0.5f, 0.5f, "D", nullptr);
    EXPECT_EQ(direct.GetParCount(), 3);
    direct.SetX(0.25f);
    EXPECT_EQ(direct.GetX(), 0.25f);

    ::testing::internal::CaptureStdout();
    atom.Print();
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The settings are restored before the comparison, so that a failure message is not printed in
    // the format left by Print.
    ResetCout();
    EXPECT_EQ(out, "Atom (    ) :X                at :     0.0000     0.0000     0.0000  DUMMY! \n");
}

TEST(AtomTest, ComponentFollowsTheParameters)
{
    ScatteringPowerAtom iron("Fe", "Fe", 1.0f);
    Atom atom(0.9f, 0.2f, 0.3f, "Fe1", &iron);
    EXPECT_EQ(atom.GetRadius(), iron.GetRadius());
    // An atom has one component, and the index passed does not matter for its name.
    EXPECT_EQ(atom.GetComponentName(3), "Fe1");

    // x moves by +0.3 from 0.9 and wraps into the cell.
    atom.GetPar(0L).MoveBy(0.3f);
    // The clock is read after the move but before the list is requested. It must still advance,
    // because the list is brought up to date in GetComponentList and not when the parameter
    // changes.
    const RefinableObjClock before = atom.GetClockComponentList();
    const ScatteringComponentList& list = atom.GetComponentList();
    EXPECT_TRUE(atom.GetClockComponentList() > before);
    ASSERT_EQ(list.GetComponentCount(), 1);
    // The sum 0.9 + 0.3 = 1.2 is reduced by the period of 1, so rounding calls for a tolerance
    // here; y and z were never changed and must be exact.
    EXPECT_NEAR(list(0).mX, 0.2f, 1e-6f);
    EXPECT_EQ(list(0).mY, 0.2f);
    EXPECT_EQ(list(0).mZ, 0.3f);
    EXPECT_EQ(list(0).mOccupancy, 1.0f);
    EXPECT_EQ(list(0).mpScattPow, &iron);

    atom.GetPar(3L).SetValue(0.5f);
    EXPECT_EQ(atom.GetComponentList()(0).mOccupancy, 0.5f);
}

TEST(AtomTest, CopyKeepsEverySetting)
{
    ScatteringPowerAtom oxygen("O", "O", 1.0f);
    Atom source(0.1f, 0.2f, 0.3f, "O1", &oxygen);
    // Each setting is moved away from what the constructor gives, for instance the step of z from
    // 0.01 to 0.05, so a copy that merely built new parameters would fail.
    source.GetPar(0L).SetFixed(true);
    source.GetPar(1L).SetRelativeLimits(-0.1f, 0.1f);
    source.GetPar(2L).SetMoveStep(0.05f);
    source.GetPar(3L).SetFixed(false);
    source.GetPar(3L).SetValue(0.75f);

    std::unique_ptr<Scatterer> clone(source.Clone());
    // The check ends the test on another class, which the static_cast below could not detect.
    ASSERT_EQ(clone->GetClassName(), "Atom");
    const Atom& copy = static_cast<const Atom&>(*clone);
    EXPECT_EQ(copy.GetName(), "O1");
    EXPECT_EQ(copy.GetOccupancy(), 0.75f);
    EXPECT_EQ(&copy.GetScatteringPower(), &oxygen);
    ASSERT_EQ(copy.GetParCount(), 4);
    for (long i = 0; i < 4; ++i) {
        const RefinablePar& a = source.GetPar(i);
        const RefinablePar& b = copy.GetPar(i);
        SCOPED_TRACE(a.GetName());
        EXPECT_EQ(b.GetName(), a.GetName());
        EXPECT_EQ(b.GetValue(), a.GetValue());
        EXPECT_EQ(b.IsFixed(), a.IsFixed());
        EXPECT_EQ(b.IsLimited(), a.IsLimited());
        EXPECT_EQ(b.GetMin(), a.GetMin());
        EXPECT_EQ(b.GetMax(), a.GetMax());
        EXPECT_EQ(b.GetMoveStep(), a.GetMoveStep());
        EXPECT_EQ(b.IsPeriodic(), a.IsPeriodic());
    }
    // The copy's parameters control the copy's own values.
    clone->GetPar(2L).SetValue(0.6f);
    // If the clone's parameters still pointed at the source's values, the change would appear in
    // the source instead.
    EXPECT_EQ(clone->GetZ(), 0.6f);
    EXPECT_EQ(source.GetZ(), 0.3f);

    // A dummy copies as a dummy.
    Atom dummy;
    dummy.SetX(0.4f);
    const Atom dummyCopy(dummy);
    EXPECT_TRUE(dummyCopy.IsDummy());
    EXPECT_EQ(dummyCopy.GetParCount(), 3);
    EXPECT_EQ(dummyCopy.GetX(), 0.4f);
    EXPECT_EQ(dummyCopy.GetOccupancy(), dummy.GetOccupancy());
}

TEST(AtomTest, InitWithAnotherPowerRebuildsTheParameters)
{
    ProbePower carbon("C", "C");
    ProbePower nitrogen("N", "N");
    Atom atom(0.1f, 0.2f, 0.3f, "A1", &carbon);
    EXPECT_TRUE(carbon.HasClient(atom));
    // This flag is set only to be lost: Init builds new parameters, so x must be free again
    // afterwards.
    atom.GetPar(0L).SetFixed(true);

    // Init sets everything anew, so the current position has to be passed in to be kept.
    atom.Init(atom.GetX(), atom.GetY(), atom.GetZ(), "A2", &nitrogen, 0.5f);
    EXPECT_EQ(atom.GetName(), "A2");
    EXPECT_EQ(atom.GetOccupancy(), 0.5f);
    ASSERT_EQ(atom.GetParCount(), 4);
    EXPECT_FALSE(atom.GetPar(0L).IsFixed());
    EXPECT_EQ(atom.GetPar(3L).GetName(), "A2occup");
    EXPECT_EQ(atom.GetComponentList()(0).mpScattPow, &nitrogen);
    // Renaming through Init leaves the sub-object registry's name alone.
    EXPECT_EQ(atom.GetSubObjects().GetName(), "Registry for sub-objects");
    EXPECT_TRUE(nitrogen.HasClient(atom));
    // The old power must drop the atom as the new one gains it; otherwise it would keep a pointer
    // to an atom that no longer uses it.
    EXPECT_FALSE(carbon.HasClient(atom));
}

TEST(AtomTest, DestroyedAtomLeavesItsPowerClients)
{
    ProbePower carbon("C", "C");
    // The count is taken relative to the start, so the test does not depend on the registry being
    // empty.
    const long before = carbon.ClientCount();
    {
        Atom a(0, 0, 0, "C1", &carbon);
        // The copy has to register with the power on its own account, as each destructor takes out
        // one entry.
        Atom b(a);
        EXPECT_EQ(carbon.ClientCount(), before + 2);
    }
    EXPECT_EQ(carbon.ClientCount(), before);

    // A power deleted before its atom is not touched again.
    auto* oxygen = new ScatteringPowerAtom("O", "O", 1.0f);
    auto* atom = new Atom(0, 0, 0, "O1", oxygen);
    delete oxygen;
    delete atom;
}

TEST(AtomTest, FillGeneGroupsGroupsTheCoordinates)
{
    ScatteringPowerAtom sulphur("S", "S", 1.0f);
    Atom atom(0, 0, 0, "S1", &sulphur);
    RefinableObj list;
    // The list only borrows its parameters. They belong to the atom and to this function, so the
    // list must not delete them.
    list.SetOwnsPars(false);
    list.AddParsOf(atom);
    // This parameter has the same type as the atom's occupancy but is not part of the atom, so its
    // group must stay untouched.
    RefinablePar other("other", nullptr, 0, 1, gOccupancyRefParType, 0, false, false, true, false, 1, 1);
    list.AddPar(&other);
    QuorVector<unsigned int> groups(list.GetParCount());
    // The value 99 marks entries that FillGeneGroups has not written.
    groups = 99u;
    unsigned int first = 5;
    // The group number is passed by reference and counts up: x, y and z share 5, the occupancy
    // gets 6, and 7 is left as the next free number.
    atom.FillGeneGroups(list, groups, first);
    EXPECT_EQ(groups(0), 5u);
    EXPECT_EQ(groups(1), 5u);
    EXPECT_EQ(groups(2), 5u);
    EXPECT_EQ(groups(3), 6u);
    EXPECT_EQ(groups(4), 99u);
    EXPECT_EQ(first, 7u);
}

TEST(AtomTest, PrintShowsSymbolPositionBisoAndOccupancy)
{
    ScatteringPowerAtom carbon("C", "C", 1.5f);
    Atom atom(0.1f, 0.2f, 0.3f, "C1", &carbon);
    ::testing::internal::CaptureStdout();
    atom.Print();
    const std::string out = ::testing::internal::GetCapturedStdout();
    ResetCout();
    EXPECT_EQ(out, "Atom (C   ) :C1               at :     0.1000     0.2000     0.3000 , Biso=    1.5000 , "
                   "Popu=    1.0000 \n");
}

} // namespace
} // namespace Kestrix
