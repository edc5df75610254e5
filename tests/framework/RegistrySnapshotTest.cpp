// The lock-free copies of a registry that the trial loop walks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/ObjRegistry.h"

using namespace Kestrix;

namespace {

struct Entry {
    explicit Entry(const std::string& n) : name(n) {}
    const std::string& GetName() const { return name; }
    const std::string& GetClassName() const { return name; }
    const int* WXGetWindow() const { return nullptr; }
    std::string name;
};

} // namespace

TEST(RegistrySnapshot, FollowsEveryAdditionAndRemoval)
{
    Entry a("a"), b("b"), c("c");
    ObjRegistry<Entry> registry("entries");
    RegistrySnapshot<Entry> snapshot;
    EXPECT_TRUE(snapshot.Of(registry).empty());
    registry.Add(a);
    registry.Add(b);
    EXPECT_EQ(snapshot.Of(registry), (std::vector<Entry*>{&a, &b}));
    registry.Add(c);
    registry.Remove(a);
    EXPECT_EQ(snapshot.Of(registry), (std::vector<Entry*>{&b, &c}));
    registry.Add(b); // already there: nothing changes
    EXPECT_EQ(snapshot.Of(registry), (std::vector<Entry*>{&b, &c}));
    registry.RemoveAll();
    EXPECT_TRUE(snapshot.Of(registry).empty());

    // A snapshot taken of one registry never passes for another's, nor
    // does a copy of it: both start afresh.
    ObjRegistry<Entry> other("others");
    other.Add(c);
    registry.Add(a);
    EXPECT_EQ(snapshot.Of(registry), (std::vector<Entry*>{&a}));
    RegistrySnapshot<Entry> copy(snapshot);
    EXPECT_EQ(copy.Of(other), (std::vector<Entry*>{&c}));
    copy = snapshot;
    EXPECT_EQ(copy.Of(registry), (std::vector<Entry*>{&a}));
}
