/*
 * Checks a registry that keeps objects in order without owning them: membership, lookups by
 * pointer, name, class and index, the printed listing, and the clock that ticks on changes. Item
 * is the element type, and its destructor count shows who deletes what. RecordingRegistryWindows
 * installs window hooks that write to a log, so the window tests compare whole sequences of
 * requests. The hooks are static and shared by every registry of Item, so a recorder must be
 * declared before the registries that use it, and it clears the hooks when it goes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/KestrixException.h"
#include "framework/ObjRegistry.h"
#include "framework/RefObjOpt.h"
#include "framework/RefinableObj.h"
#include "tests/framework/FrameworkTestSupport.h"

using namespace Kestrix;
using namespace KestrixTest;

namespace {

// Counts every Item destructor, including those of stack objects in earlier tests, so a test sets
// it to 0 just before the deletions it measures.
int gItemsDestroyed = 0;

// A registered element that is not a refinable object (as Z-matrix rows are).
struct Item {
    Item(const std::string& n, const std::string& c = "Item") : name(n), className(c) {}
    ~Item() { ++gItemsDestroyed; }
    const std::string& GetName() const { return name; }
    const std::string& GetClassName() const { return className; }
    const int* WXGetWindow() const { return window; }

    std::string name;
    std::string className;
    // Set and cleared by the recording hooks. The registry asks for an item's removal from its
    // window only while this is non-null.
    const int* window = nullptr;
};

// Only the address matters, as a non-null marker that an item has a window.
const int kItemWindow = 0;

// Window operations of ObjRegistry<Item> that log what the registry asks for.
class RecordingRegistryWindows {
public:
    using Hooks = RegistryWindowHooks<Item>;
    // The hooks capture this recorder and write to its log, so two recorders must not overlap: the
    // first one destroyed would clear the hooks of the other.
    RecordingRegistryWindows()
    {
        Hooks::create = [this](wxWindow*, ObjRegistry<Item>* registry) {
            log.push_back("create " + registry->GetName());
            return new WXRegistry<Item>(registry);
        };
        Hooks::destroy = [this](WXRegistry<Item>* window) {
            log.push_back("destroy");
            delete window;
        };
        Hooks::addItem = [this](WXRegistry<Item>*, Item& item) {
            log.push_back("add " + item.name);
            item.window = &kItemWindow;
        };
        Hooks::removeItem = [this](WXRegistry<Item>*, Item& item) {
            log.push_back("remove " + item.name);
            item.window = nullptr;
        };
    }
    // Without this reset a later registry would call a lambda whose log no longer exists, and
    // WindowNeedsAWindowLibrary would find a create hook installed.
    ~RecordingRegistryWindows()
    {
        Hooks::create = nullptr;
        Hooks::destroy = nullptr;
        Hooks::addItem = nullptr;
        Hooks::removeItem = nullptr;
    }

    std::vector<std::string> log;
};

// Must not be called while a test is already capturing, because googletest allows one stdout
// capture at a time.
std::string Listing(const ObjRegistry<Item>& reg)
{
    testing::internal::CaptureStdout();
    reg.Print();
    return testing::internal::GetCapturedStdout();
}

} // namespace

TEST(ObjRegistry, AddIgnoresDuplicatesAndTicksOnce)
{
    ObjRegistry<Item> reg("items");
    Item a("a");
    reg.Add(a);
    // A copy of the clock, so that the second Add can be compared with the moment after the first.
    const RefinableObjClock afterFirst = reg.GetClock();
    EXPECT_TRUE(afterFirst > RefinableObjClock());
    reg.Add(a);
    EXPECT_EQ(1, reg.GetCount());
    EXPECT_FALSE(reg.GetClock() > afterFirst);
}

TEST(ObjRegistry, RemoveKeepsTheOrderOfTheOthers)
{
    ObjRegistry<Item> reg;
    Item a("a"), b("b"), c("c");
    reg.Add(a);
    reg.Add(b);
    reg.Add(c);
    RefinableObjClock before = reg.GetClock();
    reg.Remove(b);
    ASSERT_EQ(2, reg.GetCount());
    EXPECT_EQ(&a, &reg.GetByIndex(0));
    EXPECT_EQ(&c, &reg.GetByIndex(1));
    EXPECT_TRUE(reg.GetClock() > before);
    // A fresh baseline, because the successful removal has already ticked the clock; only the
    // removal of an absent object is measured from here.
    before = reg.GetClock();
    reg.Remove(b);
    EXPECT_EQ(2, reg.GetCount());
    EXPECT_FALSE(reg.GetClock() > before);
    // A lookup by pointer reports a miss as -1 and does not throw. c has moved down from index 2
    // to 1.
    EXPECT_EQ(-1, reg.Find(&b));
    EXPECT_EQ(1, reg.Find(&c));
}

TEST(ObjRegistry, EmptyingTicksEvenWhenEmpty)
{
    ObjRegistry<Item> reg;
    RefinableObjClock before = reg.GetClock();
    reg.RemoveAll();
    EXPECT_TRUE(reg.GetClock() > before);
    before = reg.GetClock();
    reg.DeleteAllObjects();
    EXPECT_TRUE(reg.GetClock() > before);

    // Only DeleteAllObjects deletes; RemoveAll and the destructor leave objects alive.
    Item kept("kept");
    reg.Add(kept);
    // kept lives on the stack, so it must be out of the registry before DeleteAllObjects runs
    // below.
    reg.RemoveAll();
    EXPECT_EQ(0, reg.GetCount());
    gItemsDestroyed = 0;
    // Allocated with new because DeleteAllObjects will delete them through the registry.
    reg.Add(*new Item("x"));
    reg.Add(*new Item("y"));
    reg.DeleteAllObjects();
    EXPECT_EQ(2, gItemsDestroyed);
    EXPECT_EQ(0, reg.GetCount());
    {
        ObjRegistry<Item> other;
        other.Add(kept);
    }
    EXPECT_EQ(2, gItemsDestroyed);
}

TEST(ObjRegistry, FindByNameTakesTheLatest)
{
    ObjRegistry<Item> reg;
    Item first("Cu"), other("O"), second("Cu", "Other");
    reg.Add(first);
    reg.Add(other);
    reg.Add(second);
    // Two objects are called "Cu", at indices 0 and 2; the later one wins.
    EXPECT_EQ(2, reg.Find("Cu"));
    EXPECT_EQ(&second, &reg.GetByName("Cu"));
    const ObjRegistry<Item>& constReg = reg;
    EXPECT_EQ(&other, &constReg.GetByName("O"));
    // A name match of the wrong class is skipped, even when it is the latest.
    EXPECT_EQ(0, reg.Find("Cu", "Item", false));
    EXPECT_EQ(&first, &reg.GetByNameAndClass("Cu", "Item"));
    // The last argument chooses what a miss does: true returns -1, false throws. It has no effect
    // on a hit like this one.
    EXPECT_EQ(2, reg.Find("Cu", "Other", true));
}

TEST(ObjRegistry, MissesReportTheListing)
{
    ObjRegistry<Item> reg("atoms");
    Item o("O");
    reg.Add(o);
    const std::string listing = "atoms :1 object registered:\n0(O)\n";

    testing::internal::CaptureStdout();
    try {
        reg.Find("Zn");
        ADD_FAILURE() << "Find succeeded";
    } catch (const KestrixException& e) {
        EXPECT_EQ("ObjRegistry<T>::Find(Zn): Not found !!", e.GetMessage());
    }
    std::string out = testing::internal::GetCapturedStdout();
    // Position 0 only requires the output to begin with this text, so more may follow when the
    // miss also throws.
    EXPECT_EQ(0u, out.find("ObjRegistry<T>::Find(Zn): Not found !!\n" + listing)) << out;

    testing::internal::CaptureStdout();
    // The quiet form still prints the message and the listing, and here nothing else, hence the
    // exact comparison.
    EXPECT_EQ(-1, reg.Find("O", "Atom", true));
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ("ObjRegistry<T>::Find(O,Atom): Not found !!\n" + listing, out);

    testing::internal::CaptureStdout();
    EXPECT_THROW(reg.Find("O", "Atom", false), KestrixException);
    EXPECT_THROW(reg.GetByNameAndClass("O", "Atom"), KestrixException);
    EXPECT_THROW(reg.GetByName("Zn"), KestrixException);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(1, reg.GetCount());
}

TEST(ObjRegistry, AMissNamesTheFamilyLookedInAndTheName)
{
    ObjRegistry<Item> items("atoms");
    Item o("O");
    items.Add(o);
    ObjRegistry<RefObjOpt> options;
    struct Case {
        const char* what;
        // A std::function, since the lambdas capture the registries and could not convert to plain
        // function pointers.
        std::function<void()> lookup;
        std::string family;
        std::string name;
    };
    // A lookup with a class reports that class in lower case, "Atom" as "atom". A lookup by name
    // alone reports the family of the registry's elements, "Item" or "option".
    const Case cases[] = {
        {"by name", [&] { items.Find("Zn"); }, "Item", "Zn"},
        {"object by name", [&] { items.GetByName("Zn"); }, "Item", "Zn"},
        {"by name and class", [&] { items.Find("O", "Atom", false); }, "atom", "O"},
        {"object by name and class", [&] { items.GetByNameAndClass("O", "Crystal"); }, "crystal", "O"},
        {"an option", [&] { options.GetByName("Profile Type"); }, "option", "Profile Type"},
    };
    // The framework's tests install no writer: every save would only say so.
    const RescueSaveSuspension noRescueSave;
    testing::internal::CaptureStdout();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.lookup();
            ADD_FAILURE() << "found";
        } catch (const KestrixNotFound& e) {
            EXPECT_EQ(c.family, e.GetFamily());
            EXPECT_EQ(c.name, e.GetName());
            EXPECT_EQ("no " + c.family + " named \"" + c.name + "\"", e.GetInputNote());
            // The library's own text is unchanged.
            EXPECT_EQ(0u, e.GetMessage().rfind("ObjRegistry<T>::Find(" + c.name, 0)) << e.GetMessage();
        }
    }
    testing::internal::GetCapturedStdout();
}

TEST(ObjRegistry, GetByIndexIsBoundsChecked)
{
    ObjRegistry<Item> reg;
    EXPECT_THROW(reg.GetByIndex(0), std::out_of_range);
    Item a("a");
    reg.Add(a);
    EXPECT_NO_THROW(reg.GetByIndex(0));
    EXPECT_THROW(reg.GetByIndex(1), std::out_of_range);
    // With one object registered only index 0 is valid, so both neighbours, 1 and -1, must throw.
    const long negative = -1;
    EXPECT_THROW(reg.GetByIndex(negative), std::out_of_range);
}

TEST(ObjRegistry, PrintListsNamesByIndex)
{
    ObjRegistry<Item> reg("List of all Crystals");
    EXPECT_EQ("List of all Crystals :0 object registered:\n", Listing(reg));
    Item a("Quartz"), b("Corundum");
    reg.Add(a);
    reg.Add(b);
    EXPECT_EQ("List of all Crystals :2 object registered:\n0(Quartz)\n1(Corundum)\n", Listing(reg));
    reg.SetName("renamed");
    EXPECT_EQ("renamed", reg.GetName());
}

TEST(ObjRegistry, WindowFollowsMembership)
{
    RecordingRegistryWindows windows;
    Item a("a"), b("b"), c("c");
    {
        ObjRegistry<Item> reg("shown");
        reg.Add(a);
        // The object added before the window existed is handed to it now, which logs "add a" right
        // after "create shown".
        WXRegistry<Item>* window = reg.WXCreate(nullptr);
        ASSERT_NE(nullptr, window);
        EXPECT_EQ(&reg, window->registry);
        reg.Add(b);
        reg.Add(b);
        reg.Remove(a);
        // An object that has no window is removed without bothering the registry window.
        reg.Add(c);
        c.window = nullptr;
        reg.Remove(c);
        reg.Add(a);
        reg.RemoveAll();
        // The repeated Add(b) and the removal of c leave no entry. The registry holds b, then a
        // when RemoveAll runs, so they are removed in that order.
        EXPECT_EQ((std::vector<std::string>{"create shown", "add a", "add b", "remove a", "add c", "add a", "remove b",
                                            "remove a"}),
                  windows.log);
        windows.log.clear();
        reg.Add(*new Item("d"));
        gItemsDestroyed = 0;
        // The item has to leave the window before it is deleted, since the hook still reads its
        // name and writes its window pointer.
        reg.DeleteAllObjects();
        EXPECT_EQ(1, gItemsDestroyed);
        EXPECT_EQ((std::vector<std::string>{"add d", "remove d"}), windows.log);
        windows.log.clear();
    }
    // The destructor destroys the window and leaves the objects alone.
    EXPECT_EQ(std::vector<std::string>{"destroy"}, windows.log);
    EXPECT_EQ(1, gItemsDestroyed);

    // A window that is destroyed on its own detaches itself first.
    ObjRegistry<Item> reg("other");
    // Deleting the window directly bypasses the destroy hook. WXDestroy below must then find no
    // window, or it would delete the same one twice.
    delete reg.WXCreate(nullptr);
    windows.log.clear();
    reg.WXDestroy();
    EXPECT_TRUE(windows.log.empty());
}

TEST(ObjRegistry, AFailedItemWindowLeavesNoPointerBehind)
{
    // The item window is built while the object is still being constructed;
    // when that fails the object never exists, so the registry must forget it.
    RecordingRegistryWindows windows;
    ObjRegistry<Item> reg("shown");
    Item a("a"), broken("broken");
    reg.Add(a);
    delete reg.WXCreate(nullptr);
    WXRegistry<Item>* window = reg.WXCreate(nullptr);
    // Replaces only the add hook, once a is already shown. It captures nothing, and the recorder's
    // destructor clears it like the others.
    RegistryWindowHooks<Item>::addItem = [](WXRegistry<Item>*, Item& item) {
        if (item.name == "broken") throw std::runtime_error("no window class");
    };
    const RefinableObjClock before = reg.GetClock();
    EXPECT_THROW(reg.Add(broken), std::runtime_error);
    ASSERT_EQ(1, reg.GetCount());
    EXPECT_EQ(&a, &reg.GetByIndex(0));
    EXPECT_EQ(-1, reg.Find(&broken));
    // The clock moves although the membership ends up as it was, so a tick does not prove that the
    // contents differ.
    EXPECT_TRUE(reg.GetClock() > before);
    // Deleted while the registry is alive, so the window detaches and the registry's destructor
    // has none left to destroy.
    delete window;
}

TEST(ObjRegistry, WindowNeedsAWindowLibrary)
{
    ObjRegistry<Item> reg("hidden");
    testing::internal::CaptureStdout();
    EXPECT_THROW(reg.WXCreate(nullptr), KestrixException);
    testing::internal::GetCapturedStdout();
    // After the failed creation the registry must still work without a window, calling no hook on
    // Add or Remove.
    Item a("a");
    reg.Add(a);
    reg.Remove(a);
    EXPECT_EQ(0, reg.GetCount());
}

TEST(ObjRegistry, GlobalRegistriesExistWithTheirNames)
{
    EXPECT_EQ("Global RefinableObj registry", gRefinableObjRegistry.GetName());
    EXPECT_EQ("Global Top RefinableObj registry", gTopRefinableObjRegistry.GetName());
    ObjRegistry<RefinableObj>& reg = gRefinableObjRegistry;
    // The plain reference and Get must lead to one and the same registry, while the top-level
    // registry is a separate object.
    EXPECT_EQ(&reg, &gRefinableObjRegistry.Get());
    EXPECT_NE(&reg, &gTopRefinableObjRegistry.Get());
}
