/*
 * Checks how an object holding refinable parameters and sub-objects keeps its lists, clocks,
 * clients, options and window in step. Flat cases use a ListObj filled by Add(), and cases that
 * need a tree use the ToyAtom and ToyCrystal helpers. The parameters point at plain floats owned
 * by the test, so a result can be read either through the parameter or from the float. A link
 * between two objects takes two calls, AddSubObject() on the user and AddClient() on the object
 * used, and the destruction tests depend on both. Change detection works by copying a clock,
 * acting, then comparing the live clock with the copy.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "framework/KestrixException.h"
#include "framework/RefinableObj.h"
#include "tests/framework/FrameworkTestSupport.h"

using namespace Kestrix;
using namespace KestrixTest;

namespace {

// A flat object whose list the test builds by hand.
class ListObj : public RefinableObj {
public:
    ListObj() = default;
    // Passing true keeps the object out of gRefinableObjRegistry, as the end of the first test
    // checks.
    explicit ListObj(bool internal) : RefinableObj(internal) {}
    void Add(const std::string& name, float* v, bool fixed = false, bool used = true, bool limited = true,
             bool periodic = false)
    {
        // The flag order differs from Add()'s own: the constructor takes limited, fixed, used,
        // periodic. The limits are 0 to 1, so the values that tests set should lie in that range
        // unless clamping is wanted.
        RefinablePar par(name, v, 0, 1, &Types().translation, 0, limited, fixed, used, periodic, 1, 1);
        // Set before AddPar(), because the list keeps its own copy of this local parameter and the
        // copy takes the clock along.
        par.SetClock(clock);
        AddPar(par);
    }
    // Shared by the parameters that came in through Add(), so a change to one of them shows here.
    RefinableObjClock clock;
};

// Turns a registry into a list of names in registry order, so one comparison checks content, order
// and absence of duplicates.
std::vector<std::string> Names(const ObjRegistry<RefinableObj>& reg)
{
    std::vector<std::string> names;
    for (long i = 0; i < reg.GetCount(); ++i) names.push_back(reg.GetByIndex(i).GetName());
    return names;
}

} // namespace

TEST(RefinableObj, ConstructionAndGlobalRegistry)
{
    auto* obj = new ListObj;
    // -1 means the free index was never built, which is distinct from 0, a built index with
    // nothing free in it.
    EXPECT_EQ(-1, obj->GetFreeParCount());
    EXPECT_EQ("", obj->GetName());
    // The qualified call bypasses virtual dispatch, so the base class's own answer is tested.
    EXPECT_EQ("RefinableObj", obj->RefinableObj::GetClassName());
    EXPECT_EQ("Registry for sub-objects", obj->GetSubObjects().GetName());
    // Find() gives a position, or -1 when absent. Other objects may be registered already, so only
    // the sign is checked here.
    EXPECT_GE(gRefinableObjRegistry.Find(obj), 0);
    EXPECT_EQ(-1, gTopRefinableObjRegistry.Find(obj));
    delete obj;
    EXPECT_EQ(-1, gRefinableObjRegistry.Find(obj));

    ListObj internal(true);
    EXPECT_EQ(-1, gRefinableObjRegistry.Find(&internal));
}

TEST(RefinableObj, SetNameRenamesTheSubObjectRegistry)
{
    ListObj obj;
    obj.SetName("Fe1");
    // The second rename must replace the first: the registry title is made from the current name
    // and keeps no trace of "Fe1".
    obj.SetName("Cu1");
    EXPECT_EQ("Cu1", obj.GetName());
    EXPECT_EQ("Registry for sub-objects of Cu1", obj.GetSubObjects().GetName());
}

TEST(RefinableObj, FreeIndexSkipsFixedAndUnused)
{
    float v[4] = {0, 0, 0, 0};
    ListObj obj;
    obj.Add("p0", &v[0]);
    obj.Add("p1", &v[1], true);
    obj.Add("p2", &v[2]);
    obj.Add("p3", &v[3], false, false);
    EXPECT_THROW(obj.GetFreePar(0), std::out_of_range); // not built yet
    // p1 is fixed and p3 is unused, so the index holds p0 and p2, in list order.
    obj.BuildFreeParIndex();
    ASSERT_EQ(2, obj.GetFreeParCount());
    // The L suffix matters: a plain 0 converts equally well to long and to a pointer, and GetPar()
    // has an overload for each.
    EXPECT_EQ(&obj.GetPar(0L), &obj.GetFreePar(0));
    // Free positions are not list positions: free parameter 1 is list parameter 2.
    EXPECT_EQ(&obj.GetPar(2L), &obj.GetFreePar(1));
    EXPECT_THROW(obj.GetFreePar(2), std::out_of_range);
    EXPECT_THROW(obj.GetFreePar(-1), std::out_of_range);
    // The index is a snapshot: it does not follow later flag changes.
    obj.GetPar(1L).SetFixed(false);
    EXPECT_EQ(2, obj.GetFreeParCount());
    EXPECT_THROW(obj.GetPar(4L), std::out_of_range);
    EXPECT_THROW(obj.GetPar(-1L), std::out_of_range);
}

TEST(RefinableObj, ParametersAreFoundByTheValueTheyControl)
{
    float v = 0, w = 0, stray = 0;
    ListObj obj;
    obj.SetName("dup");
    RefinablePar par("v", &v, 0, 1, &Types().translation, 0, true, false, true, false, 1, 0);
    const RefinableObjClock before = obj.GetParListClock();
    obj.AddPar(par);
    obj.AddPar(par);
    obj.Add("w", &w);
    EXPECT_TRUE(obj.GetParListClock() > before);
    ASSERT_EQ(3, obj.GetParCount());
    // Adding the same parameter twice gives two separate entries, so AddPar() stores a copy each
    // time and does not filter duplicates.
    EXPECT_NE(&obj.GetPar(0L), &obj.GetPar(1L));

    testing::internal::CaptureStdout();
    // Entries 0 and 1 both control v. The later one is returned, and the duplicate is reported on
    // stdout without an exception.
    EXPECT_EQ(1, obj.FindPar(&v));
    std::string out = testing::internal::GetCapturedStdout();
    // Comparing the position with 0 requires the output to start with the message, while leaving
    // whatever follows it free.
    EXPECT_EQ(0u, out.find("RefinableObj::FindPar(*f) : found duplicate refinable variable name ! This *cannot* be !!"))
        << out;

    EXPECT_EQ(&obj.GetPar(2L), obj.GetPar(&w));
    testing::internal::CaptureStdout();
    // An unknown address gives null rather than an exception, so callers of this overload have to
    // test the result.
    EXPECT_EQ(nullptr, obj.GetPar(&stray));
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(0u, out.find("RefinableObj::GetPar(*f):Cannot find parameter :")) << out;
    EXPECT_NE(std::string::npos, out.find("Refinable Object:dup, with 3 parameters")) << out;
}

TEST(RefinableObj, ClearParListResetsEverything)
{
    ListObj obj;
    // A set can be saved even with no parameters. Its id is used below to show that clearing the
    // list also discards saved sets.
    const long set = obj.CreateParamSet("empty");
    obj.BuildFreeParIndex();
    EXPECT_EQ(0, obj.GetFreeParCount());
    const RefinableObjClock before = obj.GetParListClock();
    obj.ClearParList();
    EXPECT_EQ(-1, obj.GetFreeParCount());
    // The clock moves although the list was already empty, so a clear always counts as a change of
    // the list.
    EXPECT_TRUE(obj.GetParListClock() > before);
    testing::internal::CaptureStdout();
    EXPECT_THROW(obj.GetParamSet(set), KestrixLogicError);
    testing::internal::GetCapturedStdout();
}

TEST(RefinableObj, ListsThatDoNotOwnTheirParametersLeaveThemAlive)
{
    ToyAtom atom("Cu1");
    {
        RefinableObj flat;
        // Ownership is switched off before anything is borrowed. Otherwise the clear below would
        // delete parameters that still belong to the atom.
        flat.SetOwnsPars(false);
        flat.AddParsOf(atom);
        flat.AddParsOf(atom);
        EXPECT_EQ(10, flat.GetParCount());
        // Each pass adds the atom's five parameters, so entry 5 is the first one again. The equal
        // addresses show that AddParsOf() shares parameters instead of copying them.
        EXPECT_EQ(&atom.GetPar(0L), &flat.GetPar(5L));
        flat.ClearParList();
        EXPECT_EQ(0, flat.GetParCount());
        // Filled again so that the destructor at the end of this block has a non-empty list to
        // leave alone.
        flat.AddParsOf(atom);
    }
    // Still usable: neither the clear nor the destructor deleted them.
    ASSERT_EQ(5, atom.GetParCount());
    atom.GetPar(0L).SetValue(0.5f);
    EXPECT_EQ(0.5f, atom.mX);
}

TEST(RefinableObj, PrintListsUsedParameters)
{
    ResetCout();
    float x = 0.5f, y = 0.25f, unused = 0, phi = 1, free = 2;
    ListObj obj;
    obj.SetName("toy");
    obj.Add("x", &x, true);
    obj.Add("y", &y);
    // An unused parameter is left out of the listing but keeps its place: the header still counts
    // 5 and the numbers jump from #1 to #3.
    obj.Add("hidden", &unused, false, false);
    obj.Add("phi", &phi, false, true, true, true);
    // Neither fixed, limited nor periodic, so its line ends right after the two spaces that follow
    // the value.
    obj.Add("free", &free, false, true, false, false);
    testing::internal::CaptureStdout();
    obj.Print();
    EXPECT_EQ("Refinable Object:toy, with 5 parameters\n"
              "#0#x:     0.500000000000  Fixed\n"
              "#1#y:     0.250000000000  Limited (0.000000000000,1.000000000000)\n"
              "#3#phi:     1.000000000000  Limited (0.000000000000,1.000000000000),Periodic\n"
              "#4#free:     2.000000000000  \n",
              testing::internal::GetCapturedStdout());
    ResetCout();
}

TEST(RefinableObj, SelectionByTypeWalksTheTree)
{
    ToyCrystal crystal("toy");
    crystal.SetFixedByType(&Types().translation, true);
    for (const ToyAtom* atom : {&crystal.atom1, &crystal.atom2}) {
        for (long i = 0; i < atom->GetParCount(); ++i) {
            const RefinablePar& par = atom->GetPar(i);
            // Comparing two booleans checks both directions: each translation parameter became
            // fixed and no other one did.
            EXPECT_EQ(par.GetType() == &Types().translation, par.IsFixed()) << atom->GetName() << " " << par.GetName();
        }
    }
    for (long i = 0; i < crystal.GetParCount(); ++i) EXPECT_FALSE(crystal.GetPar(i).IsFixed());

    // A parent type selects its whole sub-tree.
    crystal.SetFixedByType(&Types().structure, true);
    EXPECT_TRUE(crystal.atom2.GetPar(4L).IsFixed());
    // The root type matches every parameter, which clears the fixes made above before FixAll() is
    // tried.
    crystal.SetFixedByType(gRootRefParType, false);
    // FixAll() reaches the object and what lies below it, not its siblings. Called on the crystal
    // below, it reaches both levels.
    crystal.atom1.FixAll();
    EXPECT_TRUE(crystal.atom1.GetPar(3L).IsFixed());
    EXPECT_FALSE(crystal.atom2.GetPar(3L).IsFixed());
    crystal.FixAll();
    EXPECT_TRUE(crystal.GetPar(0L).IsFixed() && crystal.atom2.GetPar(0L).IsFixed());
    crystal.UnfixAll();
    EXPECT_FALSE(crystal.GetPar(0L).IsFixed() || crystal.atom2.GetPar(0L).IsFixed());

    crystal.SetMoveStepByType(&Types().occupancy, 0.05f);
    EXPECT_EQ(0.05f, crystal.atom2.GetPar(3L).GetMoveStep());
    // Parameter 2 is not an occupancy, so it keeps the step of 0.01 it had.
    EXPECT_EQ(0.01f, crystal.atom2.GetPar(2L).GetMoveStep());

    const RefinableObjClock before = crystal.atom1.Clock();
    crystal.SetRelativeLimitsByType(&Types().translation, -0.05f, 0.05f);
    EXPECT_TRUE(crystal.atom1.Clock() > before);
    // The limits are offsets from the current value: 0.70 + 0.05 gives 0.75.
    EXPECT_FLOAT_EQ(0.75f, crystal.atom2.GetPar(1L).GetMax());
    // The crystal's own parameter is of another type and keeps its old lower limit.
    EXPECT_FLOAT_EQ(3, crystal.GetPar(0L).GetMin());
}

TEST(RefinableObj, DestructorLeavesClientsAndWindow)
{
    RecordingWindowLayer windows;
    ToyAtom atom("O1");
    {
        // Declared in an inner block so that the user dies first, while the atom and the window
        // recorder are still there to be examined.
        ListObj user;
        user.SetName("user");
        user.AddSubObject(atom);
        atom.AddClient(user);
        user.WXCreate(nullptr);
        EXPECT_EQ(1, atom.Clients().GetCount());
    }
    // The user's destructor withdrew it from the atom's clients, so the atom is not left with a
    // pointer to a dead object.
    EXPECT_EQ(0, atom.Clients().GetCount());
    EXPECT_EQ((std::vector<std::string>{"window user", "destroy window user"}), windows.log);
}

// A user that remembers what it was told.
class ForgettingUser : public RefinableObj {
public:
    void UsedObjectDestroyed(RefinableObj& obj) override
    {
        // The base version takes obj out of this user's lists, so an override has to call it.
        // Recording the address is only an addition for the test.
        RefinableObj::UsedObjectDestroyed(obj);
        told.push_back(&obj);
    }
    std::vector<const RefinableObj*> told;
};

TEST(RefinableObj, AnObjectDestroyedBeforeItsUsersLeavesTheirLists)
{
    ForgettingUser user;
    ForgettingUser bystander;
    auto* atom = new ToyAtom("O1");
    auto* other = new ToyAtom("O2");
    for (ToyAtom* a : {atom, other}) {
        user.AddSubObject(*a);
        a->AddClient(user);
    }
    bystander.AddSubObject(*other);
    other->AddClient(bystander);
    // Saved as a base pointer while the atom is alive, because afterwards only the address may be
    // compared, never followed.
    const RefinableObj* gone = atom;
    delete atom;
    EXPECT_EQ(user.told, std::vector<const RefinableObj*>{gone});
    ASSERT_EQ(user.GetSubObjects().GetCount(), 1);
    EXPECT_EQ(&user.GetSubObjects().GetByIndex(0), other);
    // Only registered clients are notified, and this one never used the deleted atom.
    EXPECT_TRUE(bystander.told.empty());
    // The users' own destruction must not reach the deleted object; the
    // survivor loses them as clients.
    {
        ForgettingUser shortLived;
        shortLived.AddSubObject(*other);
        other->AddClient(shortLived);
        // The three clients are user, bystander and shortLived. Leaving the block removes the last
        // of them.
        EXPECT_EQ(other->Clients().GetCount(), 3);
    }
    EXPECT_EQ(other->Clients().GetCount(), 2);
    delete other;
    EXPECT_EQ(user.GetSubObjects().GetCount(), 0);
    EXPECT_EQ(bystander.GetSubObjects().GetCount(), 0);
}

TEST(RefinableObj, WindowIsCreatedThroughTheWindowLayer)
{
    ListObj obj;
    obj.SetName("shown");
    testing::internal::CaptureStdout();
    // No window layer is installed yet, so creation fails and the object must be left without a
    // window.
    EXPECT_THROW(obj.WXCreate(nullptr), KestrixException);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(nullptr, obj.WXGetWindow());
    RecordingWindowLayer windows;
    WXRefinableObj* window = obj.WXCreate(nullptr);
    EXPECT_EQ(window, obj.WXGetWindow());
    delete window; // detaches
    EXPECT_EQ(nullptr, obj.WXGetWindow());
    obj.WXCreate(nullptr);
    obj.WXDestroy();
    EXPECT_EQ(nullptr, obj.WXGetWindow());
    // Two creations but one destruction: deleting the window directly is not logged, whereas
    // WXDestroy() goes through the window layer.
    EXPECT_EQ((std::vector<std::string>{"window shown", "window shown", "destroy window shown"}), windows.log);
}

TEST(RefinableObj, OptionsAreRegisteredOnce)
{
    // Init() receives these strings by address, and static storage keeps them valid for longer
    // than both options.
    static const std::string name = "Flag";
    static const std::string choices[] = {"No", "Yes"};
    RefObjOpt opt, other;
    opt.Init(2, &name, choices);
    other.Init(2, &name, choices);
    ListObj obj;
    obj.AddOption(&opt);
    obj.AddOption(&opt);
    // Same name and choices as opt but a different object, so it is accepted: duplicates are
    // recognised by address, not by content.
    obj.AddOption(&other);
    EXPECT_EQ(2, obj.GetOptionCount());
    EXPECT_EQ(&other, &obj.GetOption(1));
    EXPECT_THROW(obj.GetOption(2), std::out_of_range);
    EXPECT_THROW(obj.GetOption(-1), std::out_of_range);
}

TEST(RefinableObj, RecursiveClockWalksAndObjectTree)
{
    ToyCrystal crystal("toy");
    ObjRegistry<RefinableObj> refined("refined");
    refined.Add(crystal);

    RefinableObjClock membership;
    FindNewestRegistryClock(refined, membership);
    RefinableObjClock parList;
    FindNewestParListClock(refined, parList);
    // Written as "not older than", since the clock found may be equal to the atom's or newer.
    EXPECT_FALSE(parList < crystal.atom2.GetParListClock());

    // A change two levels down is found by both walks.
    ListObj deep;
    deep.SetName("deep");
    crystal.atom2.AddSubObject(deep);
    // Starts from the earlier result, so the walk raises it only if something in the tree is
    // newer.
    RefinableObjClock newer = membership;
    FindNewestRegistryClock(refined, newer);
    EXPECT_TRUE(newer > membership);
    float v = 0;
    deep.Add("v", &v);
    RefinableObjClock newerList = parList;
    FindNewestParListClock(refined, newerList);
    EXPECT_TRUE(newerList > parList);
    EXPECT_FALSE(newerList < deep.GetParListClock());

    ObjRegistry<RefinableObj> tree("tree");
    RegisterObjectTree(crystal, tree);
    // This subtree was covered by the first call, so nothing is added twice. Parents come before
    // their children in the result.
    RegisterObjectTree(crystal.atom2, tree);
    EXPECT_EQ((std::vector<std::string>{"toy", "Cu1", "O1", "deep"}), Names(tree));
    // deep is destroyed before the crystal and never got atom2 as a client, so it could not
    // announce its end. Without this call atom2 would keep a dangling pointer.
    crystal.atom2.RemoveSubObject(deep);
}
