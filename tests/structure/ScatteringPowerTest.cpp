/*
 * Checks scattering powers as shared, numbered objects: the tree of their parameter types, the
 * colour table, the global index table and the atomic power built on top. Constructing a power
 * takes the next index for good and enters the object in several registries; destruction undoes
 * the registrations but does not free the index. Init turns an element symbol into atomic number,
 * radius and colour, and a refused symbol must leave the object and the registries as they were.
 * Because the index counter is shared by the whole process, the tests work with relative indices,
 * and the limit is reached in a child process.
 */
#include "structure/ScatteringPower.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "framework/KestrixException.h"
#include "framework/RefinablePar.h"
#include "structure/ColourTable.h"
#include "structure/ScatteringPowerAtom.h"
#include "tables/elements/ElementTables.h"

namespace Kestrix {
namespace {

// Print leaves its number format on std::cout. This restores the decimal flags and six digits, so
// later output in the process is not affected.
void ResetCout()
{
    std::cout.flags(std::ios_base::dec | std::ios_base::skipws);
    std::cout.precision(6);
}

// An atomic power whose colour name the tests can set.
class ColourProbe : public ScatteringPowerAtom {
public:
    using ScatteringPowerAtom::ScatteringPowerAtom;
    // Changes the name only. The RGB values stay as they were until ResolveRGBColour looks the new
    // name up.
    void SetColourName(const std::string& name) { mColourName = name; }
};

TEST(ScatteringPowerTypesTest, SubTreeHasItsNamesAndNesting)
{
    EXPECT_EQ(gScatteringPowerRefParType->GetName(), "Scattering Power");
    EXPECT_EQ(gScatteringPowerRefParType->GetParent(), gRootRefParType.Get());
    EXPECT_EQ(gResonantScattRefParType->GetName(), "Resonant Scatt.");
    EXPECT_EQ(gResonantScattRefParType->GetParent(), gScatteringPowerRefParType.Get());
    EXPECT_EQ(gTemperatureRefParType->GetName(), "Temperature");
    EXPECT_EQ(gTemperatureRefParType->GetParent(), gScatteringPowerRefParType.Get());
    EXPECT_EQ(gIsotropicRefParType->GetName(), "Isotropic");
    EXPECT_EQ(gIsotropicRefParType->GetParent(), gTemperatureRefParType.Get());
    EXPECT_EQ(gAnisotropicRefParType->GetName(), "Anisotropic");
    // Anisotropic hangs below Isotropic and not beside it, so code that selects the isotropic type
    // also selects anisotropic parameters.
    EXPECT_EQ(gAnisotropicRefParType->GetParent(), gIsotropicRefParType.Get());
    EXPECT_TRUE(gAnisotropicRefParType->BelongsTo(gScatteringPowerRefParType));
    EXPECT_TRUE(gIsotropicRefParType->BelongsTo(gTemperatureRefParType));
    // Two children of the scattering power type are unrelated, and in the next check a parent does
    // not belong to its child.
    EXPECT_FALSE(gResonantScattRefParType->BelongsTo(gTemperatureRefParType));
    EXPECT_FALSE(gTemperatureRefParType->BelongsTo(gIsotropicRefParType));
}

TEST(ColourTableTest, RowsInOrderWithTheirComponents)
{
    EXPECT_STREQ(gColourTable[0].name, "Red");
    EXPECT_STREQ(gColourTable[8].name, "Black");
    EXPECT_STREQ(gColourTable[gColourTableCount - 1].name, "Very_Light_Purple");
    // The row after the last colour has an empty name. Searches that walk the table without a
    // count stop there, so it has to remain when colours are added.
    EXPECT_STREQ(gColourTable[gColourTableCount].name, "");
    for (int i = 0; i < gColourTableCount; ++i) {
        const ColourTableRow& r = gColourTable[i];
        SCOPED_TRACE(r.name);
        EXPECT_NE(r.name[0], '\0');
        for (float c : {r.red, r.green, r.blue}) {
            EXPECT_GE(c, 0.0f);
            EXPECT_LE(c, 1.0f);
        }
        // Gray and Grey spellings carry the same colour.
        const std::string name = r.name;
        const std::string::size_type gray = name.find("Gray");
        // The next row is looked at only if there is one, and only if its name is the same with
        // "Grey" in place of "Gray": Gray20 gives "" + "Grey" + "20" = Grey20. The 4 skips the
        // letters of "Gray". Names without such a neighbour are passed over.
        if (gray != std::string::npos && i + 1 < gColourTableCount &&
            gColourTable[i + 1].name == name.substr(0, gray) + "Grey" + name.substr(gray + 4)) {
            EXPECT_EQ(gColourTable[i + 1].red, r.red);
            EXPECT_EQ(gColourTable[i + 1].green, r.green);
            EXPECT_EQ(gColourTable[i + 1].blue, r.blue);
        }
    }

    struct Named {
        const char* name;
        float red, green, blue;
    };
    // A sample with its values written out, so that a slip in a table row is noticed; the loop
    // above checks only ranges and matching pairs.
    const Named named[] = {
        {"White", 1, 1, 1}, {"Clear", 1, 1, 1}, {"Red", 1, 0, 0}, {"Green", 0, 1, 0}, {"Blue", 0, 0, 1},
        {"Yellow", 1, 1, 0}, {"Gray20", 0.2f, 0.2f, 0.2f}, {"Gray50", 0.5f, 0.5f, 0.5f},
        {"Gray80", 0.8f, 0.8f, 0.8f}, {"CornflowerBlue", 0.258824f, 0.258824f, 0.435294f},
        {"DarkGreen", 0.184314f, 0.309804f, 0.184314f}, {"ForestGreen", 0.137255f, 0.556863f, 0.137255f},
        {"Gold", 0.8f, 0.498039f, 0.196078f}, {"Orange", 1, 0.5f, 0}, {"OrangeRed", 1, 0.25f, 0},
        {"Pink", 0.737255f, 0.560784f, 0.560784f}, {"SeaGreen", 0.137255f, 0.556863f, 0.419608f},
        {"SkyBlue", 0.196078f, 0.6f, 0.8f}, {"VioletRed", 0.8f, 0.196078f, 0.6f}, {"Copper", 0.72f, 0.45f, 0.2f},
        {"Silver", 0.9f, 0.91f, 0.98f}, {"MediumWood", 0.65f, 0.5f, 0.39f}, {"Flesh", 0.96f, 0.8f, 0.69f},
    };
    for (const Named& n : named) {
        SCOPED_TRACE(n.name);
        const ColourTableRow* row = gColourTable;
        while (row->name[0] != '\0' && std::string(row->name) != n.name) ++row;
        // An unknown name ends the walk at the empty row, and the assertion stops the test before
        // that row's colour is compared.
        ASSERT_NE(row->name[0], '\0');
        EXPECT_FLOAT_EQ(row->red, n.red);
        EXPECT_FLOAT_EQ(row->green, n.green);
        EXPECT_FLOAT_EQ(row->blue, n.blue);
    }
}

TEST(ScatteringPowerTest, IndicesAreHandedOutInOrderAndNeverReused)
{
    auto* first = new ScatteringPowerAtom("P1", "P", 1.0f);
    auto* second = new ScatteringPowerAtom("P2", "P", 1.0f);
    const int i1 = first->GetPowerIndex();
    const int i2 = second->GetPowerIndex();
    // Holds because no other power is made between the two, whatever index the process had reached
    // before.
    EXPECT_EQ(i2, i1 + 1);
    EXPECT_EQ(gNextScatteringPowerId, i2 + 1);
    EXPECT_EQ(GetScatteringPower(i1), first);
    EXPECT_EQ(GetScatteringPower(i2), second);
    EXPECT_GE(gScatteringPowerRegistry.Find(first), 0);
    EXPECT_GE(gScatteringPowerAtomRegistry.Find(first), 0);

    // Converted while the object lives: the bases are virtual.
    const ScatteringPower* firstPower = first;
    // Read while both powers are alive, so the deletion accounts for exactly one less.
    const long atoms = gScatteringPowerAtomRegistry.GetCount();
    delete first;
    // After the deletion the pointer serves only as an address to look for; the object behind it
    // is gone.
    EXPECT_LT(gScatteringPowerRegistry.Find(firstPower), 0);
    EXPECT_EQ(gScatteringPowerAtomRegistry.GetCount(), atoms - 1);
    ScatteringPowerAtom third("P3", "P", 1.0f);
    // The new power takes the index after second, not the one that first gave up. An index kept
    // elsewhere can therefore not come to mean another power.
    EXPECT_EQ(third.GetPowerIndex(), i2 + 1);

    // The table still holds the deleted power's pointer, but it is not handed out.
    EXPECT_EQ(gScatteringPowerTable[i1], firstPower);
    // Four ways to miss: an index whose power was deleted, a negative one, one just past the end
    // of the table, and the next index, which has not been given out yet.
    for (int index : {i1, -1, gMaxScatteringPowerCount, gNextScatteringPowerId}) {
        SCOPED_TRACE(index);
        ::testing::internal::CaptureStdout();
        std::string message;
        try {
            GetScatteringPower(index);
        } catch (const KestrixException& e) {
            message = e.GetMessage();
        }
        // The message is the same for all four; the index itself appears only on standard output,
        // so both are checked.
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(message, "GetScatteringPower(i):this Scattering power does not exist !!");
        EXPECT_EQ(out.rfind(std::to_string(index) + "\n", 0), 0u);
    }
    // first is already deleted and third is a local object, so second is the one left to delete by
    // hand.
    delete second;
}

// The limit is global to the process, so it is reached in a child process.
TEST(ScatteringPowerDeathTest, ThousandthPowerIsTheLast)
{
    // The child's exit code carries the verdict, because a failed expectation inside it would not
    // be counted by the parent. The parent's own index counter is untouched, so later tests can
    // still make powers.
    EXPECT_EXIT(
        {
            std::vector<std::unique_ptr<ScatteringPowerAtom>> powers;
            while (gNextScatteringPowerId < gMaxScatteringPowerCount) {
                // Starts from whatever index the process has reached and stops when the counter
                // stands at 1000, so the last index given out is 999.
                powers.emplace_back(new ScatteringPowerAtom("H", "H", 1.0f));
                // Destroying powers frees no index.
                if (powers.size() > 10) powers.erase(powers.begin());
            }
            const long powersBefore = gScatteringPowerRegistry.GetCount();
            const long atomsBefore = gScatteringPowerAtomRegistry.GetCount();
            const long objectsBefore = gRefinableObjRegistry.GetCount();
            std::string message;
            try {
                // Must throw without a trace: the three registries keep their counts and the
                // counter stays at 1000. The counts are read just before, when the ten remaining
                // powers are still registered.
                ScatteringPowerAtom extra("H", "H", 1.0f);
            } catch (const KestrixException& e) {
                // If the constructor did not throw, the text stays empty, the prefix test fails
                // and the child exits with 1.
                message = e.GetMessage();
            }
            // The limit's own text on a line of its own, the advice after it.
            const std::string limit = "ScatteringPower::ScatteringPower()       Reached maximum number of "
                                      "ScatteringPower objects (1000!)\n";
            const bool ok = message.rfind(limit, 0) == 0 && message.size() > limit.size() + 10 &&
                            gScatteringPowerRegistry.GetCount() == powersBefore &&
                            gScatteringPowerAtomRegistry.GetCount() == atomsBefore &&
                            gRefinableObjRegistry.GetCount() == objectsBefore && gNextScatteringPowerId == 1000;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ScatteringPowerAtomTest, InitTakesTheElementData)
{
    struct Case {
        const char* symbol;
        int z;
        const char* colour;
        float red, green, blue;
    };
    // Charged symbols share number and colour with their element: O2- gives 8 and Red like O, and
    // Fe3+ gives 26.
    const Case cases[] = {
        {"O", 8, "Red", 1, 0, 0},      {"O2-", 8, "Red", 1, 0, 0},       {"H", 1, "White", 1, 1, 1},
        {"C", 6, "Gray50", 0.5f, 0.5f, 0.5f}, {"Fe3+", 26, "Orange", 1, 0.5f, 0}, {"Si", 14, "White", 1, 1, 1},
        {"Au", 79, "Gold", 0.8f, 0.498039f, 0.196078f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        ScatteringPowerAtom p("name", c.symbol, 0.7f);
        EXPECT_EQ(p.GetClassName(), "ScatteringPowerAtom");
        // The class name must be the same through the RefinableObj base, which shows that the call
        // is virtual.
        EXPECT_EQ(static_cast<RefinableObj&>(p).GetClassName(), "ScatteringPowerAtom");
        EXPECT_EQ(p.GetName(), "name");
        // The symbol is kept as given, charge included, since it also selects the form factor.
        EXPECT_EQ(p.GetSymbol(), c.symbol);
        EXPECT_EQ(p.GetBiso(), 0.7f);
        EXPECT_EQ(p.GetAtomicNumber(), c.z);
        // For an atomic power the occupancy-correction index is the atomic number, so powers of
        // one element share it whatever their names or charges.
        EXPECT_EQ(p.GetDynPopCorrIndex(), c.z);
        EXPECT_EQ(p.GetRadius(), FindAtomRadius(c.symbol)->radius);
        EXPECT_EQ(p.GetColourName(), c.colour);
        EXPECT_FLOAT_EQ(p.GetRGBColour()[0], c.red);
        EXPECT_FLOAT_EQ(p.GetRGBColour()[1], c.green);
        EXPECT_FLOAT_EQ(p.GetRGBColour()[2], c.blue);
    }
}

TEST(ScatteringPowerAtomTest, NewSymbolReplacesEverythingButIndexAndParameters)
{
    ScatteringPowerAtom p("X", "C", 1.0f);
    const int index = p.GetPowerIndex();
    // The address is kept to prove that a second Init changes the existing parameter and does not
    // replace it, as other objects may hold pointers to it.
    const RefinablePar* biso = &p.GetPar(0L);
    // A colour set by hand does not outlast a new symbol: Init for oxygen puts red in its place.
    p.SetRGBColour(0.1f, 0.2f, 0.3f);
    RefinableObjClock before = p.GetClock();
    p.Init("Y", "O", 2.0f);
    EXPECT_TRUE(p.GetClock() > before);
    EXPECT_EQ(p.GetName(), "Y");
    EXPECT_EQ(p.GetAtomicNumber(), 8);
    EXPECT_EQ(p.GetDynPopCorrIndex(), 8);
    EXPECT_EQ(p.GetRGBColour()[0], 1.0f);
    EXPECT_EQ(p.GetRGBColour()[1], 0.0f);
    EXPECT_EQ(p.GetPowerIndex(), index);
    // Still one parameter after a second Init; registering Biso again would have made it two.
    ASSERT_EQ(p.GetParCount(), 1);
    EXPECT_EQ(&p.GetPar(0L), biso);
    EXPECT_EQ(p.GetPar(0L).GetValue(), 2.0f);
    p.Init("Z", "H", 1.0f);
    EXPECT_EQ(p.GetColourName(), "White");
}

TEST(ScatteringPowerAtomTest, UnknownSymbolIsRefusedAndChangesNothing)
{
    ScatteringPowerAtom p("Cu1", "Cu", 1.2f);
    // One reading serves the whole loop, since none of the refused symbols may move the clock.
    const RefinableObjClock before = p.GetClock();
    // No element at all, and an element without X-ray form factor.
    for (const char* symbol : {"Xx", "", "2H", "Es"}) {
        SCOPED_TRACE(symbol);
        std::string message;
        try {
            p.Init("other", symbol, 3.0f);
        } catch (const KestrixException& e) {
            message = e.GetMessage();
        }
        // The text must start with the method's name and contain the symbol in quotes, so the user
        // can see which input was refused.
        EXPECT_EQ(message.rfind("ScatteringPowerAtom::Init()", 0), 0u) << message;
        EXPECT_NE(message.find(std::string("\"") + symbol + "\""), std::string::npos) << message;
        // Name, symbol, Biso, number and colour all keep their old values, so Init has to look the
        // symbol up completely before it assigns anything.
        EXPECT_EQ(p.GetName(), "Cu1");
        EXPECT_EQ(p.GetSymbol(), "Cu");
        EXPECT_EQ(p.GetBiso(), 1.2f);
        EXPECT_EQ(p.GetAtomicNumber(), 29);
        EXPECT_EQ(p.GetColourName(), "Copper");
        EXPECT_FALSE(p.GetClock() > before);
    }

    const long powers = gScatteringPowerRegistry.GetCount();
    const long atoms = gScatteringPowerAtomRegistry.GetCount();
    const long objects = gRefinableObjRegistry.GetCount();
    // The exception leaves the constructor after the base classes are built, so their
    // registrations must be undone on the way out. An entry left behind would point to an object
    // that never existed.
    EXPECT_THROW(ScatteringPowerAtom("bad", "Qq", 1.0f), KestrixException);
    EXPECT_EQ(gScatteringPowerRegistry.GetCount(), powers);
    EXPECT_EQ(gScatteringPowerAtomRegistry.GetCount(), atoms);
    EXPECT_EQ(gRefinableObjRegistry.GetCount(), objects);
}

TEST(ScatteringPowerAtomTest, BisoParameterAndClock)
{
    ScatteringPowerAtom p("N1", "N", 1.0f);
    ASSERT_EQ(p.GetParCount(), 1);
    RefinablePar& biso = p.GetPar(0L);
    EXPECT_EQ(biso.GetName(), "Biso");
    EXPECT_EQ(biso.GetType(), gIsotropicRefParType.Get());
    EXPECT_TRUE(biso.GetType()->BelongsTo(gScatteringPowerRefParType));
    EXPECT_FLOAT_EQ(biso.GetMin(), 0.1f);
    EXPECT_FLOAT_EQ(biso.GetMax(), 5.0f);
    EXPECT_TRUE(biso.IsLimited());
    // Biso starts out fixed, yet the SetValue call below takes effect: the flag does not block a
    // value set directly on the parameter.
    EXPECT_TRUE(biso.IsFixed());
    EXPECT_TRUE(biso.IsUsed());
    EXPECT_FALSE(biso.IsPeriodic());
    EXPECT_FLOAT_EQ(biso.GetMoveStep(), 0.5f);
    // The parameter can be found by the address of the float it controls, which ties it to the
    // Biso member and not to a copy.
    EXPECT_EQ(p.GetPar(&p.GetBisoRef()), &biso);

    // Read after the GetBisoRef call above, because handing out that reference can itself move the
    // clock.
    RefinableObjClock before = p.GetClock();
    biso.SetValue(2.5f);
    EXPECT_EQ(p.GetBiso(), 2.5f);
    EXPECT_TRUE(p.GetClock() > before);

    before = p.GetClock();
    // A write through a plain reference cannot be noticed, so the clock has to move when the
    // reference is handed out. Code that keeps the reference and writes later would not be seen.
    p.GetBisoRef() = 3.0f;
    EXPECT_TRUE(p.GetClock() > before);

    before = p.GetClock();
    p.SetRGBColour(0.3f, 0.4f, 0.5f);
    // Colour affects display only, so it must not make anything that watches the clock
    // recalculate.
    EXPECT_FALSE(p.GetClock() > before);
    // The name still comes from the element and no longer describes the RGB values. Calling
    // ResolveRGBColour again would bring the named colour back.
    EXPECT_EQ(p.GetColourName(), "DarkGreen");
    EXPECT_EQ(p.GetRGBColour()[2], 0.5f);
}

TEST(ScatteringPowerAtomTest, ColourNamesAreMatchedExactly)
{
    ColourProbe p("Ni1", "Ni", 1.0f);
    // The table has "White" with a capital, so this spelling is a miss.
    p.SetColourName("white");
    ::testing::internal::CaptureStdout();
    p.ResolveRGBColour();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Could not find colour:white for ScatteringPower Ni1\n");
    // The fallback is also 1, 1, 1, the same as White itself, so only the printed line tells a
    // miss from a match.
    EXPECT_EQ(p.GetRGBColour()[0], 1.0f);
    EXPECT_EQ(p.GetRGBColour()[1], 1.0f);
    EXPECT_EQ(p.GetRGBColour()[2], 1.0f);

    p.SetColourName("DarkGreen");
    p.ResolveRGBColour();
    EXPECT_FLOAT_EQ(p.GetRGBColour()[1], 0.309804f);
}

TEST(ScatteringPowerAtomTest, FillGeneGroupsGivesAllParametersOfAPowerOneGroup)
{
    ScatteringPowerAtom a("A", "C", 1.0f);
    ScatteringPowerAtom b("B", "C", 1.0f);
    RefinableObj list;
    // The parameters belong to a and b. The list must only borrow them, or they would be deleted
    // twice.
    list.SetOwnsPars(false);
    list.AddParsOf(a);
    list.AddParsOf(b);
    list.AddParsOf(a); // the same parameter again joins the same group
    // One entry for each parameter in the list, in the same order: a, b, a.
    QuorVector<unsigned int> groups(3);
    groups = 0u;
    unsigned int first = 2;
    // The last argument is the next free group and is advanced by the call. With 2, a marks
    // positions 0 and 2 and leaves 3; b then marks position 1 and leaves 4.
    a.FillGeneGroups(list, groups, first);
    b.FillGeneGroups(list, groups, first);
    EXPECT_EQ(groups(0), 2u);
    EXPECT_EQ(groups(1), 3u);
    EXPECT_EQ(groups(2), 2u);
    EXPECT_EQ(first, 4u);
}

TEST(ScatteringPowerAtomTest, PrintShowsNameSymbolAndBiso)
{
    ScatteringPowerAtom p("O1", "O2-", 1.5f);
    ::testing::internal::CaptureStdout();
    p.Print();
    // The same line is expected through the base class, so Print must be virtual and callable on a
    // const object.
    static_cast<const RefinableObj&>(p).Print();
    const std::string out = ::testing::internal::GetCapturedStdout();
    // Comes before the check, so the stream is back in its default format even when the comparison
    // fails.
    ResetCout();
    // Biso is shown with four decimals, so 1.5 becomes 1.5000, and the symbol is followed by a
    // blank before the bracket.
    const std::string line = "ScatteringPowerAtom (O1,O2- ) :    1.5000 \n";
    EXPECT_EQ(out, line + line);
}

} // namespace
} // namespace Kestrix
