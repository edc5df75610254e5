// The crystal panel: its rows, the space-group field and the commands that
// build the structure.
#include <cmath>
#include <fstream>
#include <sstream>

#include <wx/menu.h>

#include "CrystalWindowTestSupport.h"
#include "framework/RefinablePar.h"
#include "gui/WXAtom.h"
#include "gui/WXCrystal.h"
#include "gui/WXField.h"
#include "gui/WXFieldOption.h"
#include "gui/WXFieldRefPar.h"
#include "gui/WXRegistry.h"
#include "gui/WXScatteringPowerAtom.h"
#include "structure/Atom.h"
#include "structure/ScatteringPowerAtom.h"
#include "structure/ZPolyhedron.h"

namespace KestrixTest {
namespace {

// Turns degrees into the radians that Init() and LatticePar() use: 80 degrees becomes about
// 1.3963.
constexpr float kPi = 3.14159265f;

using CrystalPanelTest = CrystalWindowTest;

ScatteringPowerAtom& AddPower(Crystal& c, const std::string& name, const std::string& symbol)
{
    auto* power = new ScatteringPowerAtom(name, symbol, 1.0f);
    c.AddScatteringPower(power);
    return *power;
}

// The atom is given the address of the power, so pass one that AddPower() put into the same
// crystal; the two then go together in TearDown(). Callers hold a CoutCapture around this call.
Atom& AddAtom(Crystal& c, const std::string& name, float x, float y, float z, const ScatteringPower& power)
{
    auto* atom = new Atom(x, y, z, name, &power);
    c.AddScatterer(atom);
    return *atom;
}

// A missing menu or item comes back as a marker text instead of a null pointer, so a failed
// comparison shows which of the two lookups went wrong. GetItemLabelText() gives the label without
// mnemonics and accelerators.
std::string ItemLabel(WXQuorMenuBar* bar, int menuId, int itemId)
{
    wxMenu* menu = bar->GetMenu(menuId);
    if (menu == nullptr) return "<no menu>";
    wxMenuItem* item = menu->FindItem(itemId);
    return item == nullptr ? "<no item>" : FromWxString(item->GetItemLabelText());
}

// Pins the order of the panel's child list, because the index checks depend on it: 0 is the menu
// bar, 1 to 3 the options, 4 to 9 the lattice, 10 the space group, 11 and 12 the two lists.
TEST_F(CrystalPanelTest, PanelShowsOptionsLatticeSpaceGroupAndTheTwoLists)
{
    WXCrystal* panel = ShowCrystal();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(crystal->WXGetWindow(), panel);
    EXPECT_EQ(panel->GetTitle()->GetLabelControl()->GetLabel(), "Crystal");
    EXPECT_EQ(panel->GetTitle()->GetForegroundColour(), wxColour(255, 0, 0));
    EXPECT_EQ(TextOf(panel->GetTitle()->GetTextControl()), "Test");

    // Menu bar, the three option rows, the six lattice rows, the space group, the two lists.
    WXQuorObjBasicList& children = panel->GetChildList();
    // The sum is 13. The test stops here on a mismatch because the Get() calls below throw on an
    // index past the end.
    ASSERT_EQ(children.GetCount(), 1 + 3 + 6 + 1 + 2);
    EXPECT_EQ(dynamic_cast<WXFieldOption*>(children.Get(1))->GetOption()->GetName(),
              "Use Dynamical Occupancy Correction");
    static const char* const labels[6] = {"a:", "b:", "c:", "alpha:", "beta:", "gamma:"};
    for (int i = 0; i < 6; ++i) {
        WXFieldRefPar* field = panel->GetLatticeField(i);
        ASSERT_NE(field, nullptr) << i;
        EXPECT_EQ(field->GetLabelControl()->GetLabel(), labels[i]);
        // Row i of the lattice sits at child 4 + i, so a: is child 4 and gamma: is child 9.
        EXPECT_EQ(children.Get(4 + i), field);
    }
    EXPECT_EQ(TextOf(panel->GetLatticeField(0)->GetTextControl()), "10.000000");
    // Angles in degrees through the display scale.
    EXPECT_NEAR(std::stof(TextOf(panel->GetLatticeField(3)->GetTextControl())), 90.0f, 1e-4f);
    EXPECT_EQ(panel->GetSpaceGroupField()->GetLabelControl()->GetLabel(), "SpaceGroup:");
    EXPECT_EQ(TextOf(panel->GetSpaceGroupField()->GetTextControl()), "P1");
    // Both windows are dereferenced below, hence ASSERT rather than EXPECT.
    ASSERT_NE(panel->GetScatteringPowerListWindow(), nullptr);
    ASSERT_NE(panel->GetScattererListWindow(), nullptr);
    EXPECT_EQ(children.Get(11), panel->GetScatteringPowerListWindow());
    EXPECT_EQ(children.Get(12), panel->GetScattererListWindow());
    // The power list above the scatterer list.
    EXPECT_LT(panel->GetScatteringPowerListWindow()->GetPosition().y,
              panel->GetScattererListWindow()->GetPosition().y);

    WXQuorMenuBar* bar = panel->GetMenuBar();
    EXPECT_EQ(bar->GetMenuCount(), 4);
    // The ids are written as plain numbers here, so a change to a menu or item id shows up as "<no
    // menu>" or "<no item>".
    EXPECT_EQ(ItemLabel(bar, 27, 40), "Save as text");
    EXPECT_EQ(ItemLabel(bar, 30, 44), "Add Antibump distance");
    EXPECT_EQ(ItemLabel(bar, 30, 33), "Randomize Configuration");
    EXPECT_EQ(ItemLabel(bar, 30, 45), "Set Relative Limits On All XYZ Parameters");
    EXPECT_EQ(ItemLabel(bar, 43, 53), "Add Triangle Plane");
    EXPECT_EQ(ItemLabel(bar, 43, 60), "Duplicate Scatterer");
    EXPECT_EQ(ItemLabel(bar, 41, 42), "3D Display");
}

// Starts from a cell with three oblique angles, so that the effect of the monoclinic group can be
// seen: 80, 100 and 70 degrees must become 90, 100 and 90.
TEST_F(CrystalPanelTest, SpaceGroupEntryKeepsTheCellConstrainsItAndRefusedSymbolsShowThePreviousOne)
{
    // Made before ShowCrystal(), which creates the default crystal only when there is none yet.
    MakeCrystal();
    // A second Init() on the same object replaces the right-angled cell of MakeCrystal() before
    // any window shows it.
    crystal->Init(10, 11, 12, 80 * kPi / 180, 100 * kPi / 180, 70 * kPi / 180, "P1", "Test");
    WXCrystal* panel = ShowCrystal();
    wxTextCtrl* field = panel->GetSpaceGroupField()->GetTextControl();

    // Typing alone only marks the field as pending; the Enter on the next line is what applies the
    // symbol.
    TypeText(field, "P 21/c");
    PressEnter(field);
    EXPECT_EQ(crystal->GetSpaceGroup().GetName(), "P 21/c");
    // Name, lengths and the free angle beta must survive the change of group.
    EXPECT_EQ(crystal->GetName(), "Test");
    EXPECT_FLOAT_EQ(crystal->LatticePar(0), 10);
    EXPECT_FLOAT_EQ(crystal->LatticePar(2), 12);
    EXPECT_NEAR(crystal->LatticePar(4), 100 * kPi / 180, 1e-6f);
    // Unique axis b: alpha and gamma become right angles, and the rows show it.
    EXPECT_NEAR(crystal->LatticePar(3), kPi / 2, 1e-6f);
    // Field 5 is gamma, which started at 70 degrees; field 4 is beta, which the group leaves at
    // 100.
    EXPECT_NEAR(std::stof(TextOf(panel->GetLatticeField(5)->GetTextControl())), 90.0f, 1e-3f);
    EXPECT_NEAR(std::stof(TextOf(panel->GetLatticeField(4)->GetTextControl())), 100.0f, 1e-3f);

    // No space-group symbol starts with Q, so this one has to be refused.
    TypeText(field, "Q 9 9 9");
    {
        CoutCapture out; // the group reports the refusal itself
        PressEnter(field);
    }
    // The refusal has to leave both sides in step: the crystal keeps its last good group, and the
    // field goes back from the typed text to that group's name.
    EXPECT_EQ(crystal->GetSpaceGroup().GetName(), "P 21/c");
    EXPECT_EQ(TextOf(field), "P 21/c");
}

// The registry ends up as "Existing" at 0, the two hydrogen powers at 1 and 2, and the fullerene
// at 3.
TEST_F(CrystalPanelTest, AddingScatteringPowersNeedsNoChoiceAndShowsTheirPanels)
{
    WXCrystal* panel = ShowCrystal();
    // Added by code and not through the menu, so the powers made by the commands start at index 1.
    AddPower(*crystal, "Existing", "O");
    SendMenuCommand(panel, ID_CRYSTAL_MENU_SCATT_ADDSCATTPOWATOM);
    SendMenuCommand(panel, ID_CRYSTAL_MENU_SCATT_ADDSCATTPOWATOM);
    {
        CoutCapture out;
        SendMenuCommand(panel, ID_CRYSTAL_MENU_SCATT_ADDSCATTPOWFULLERENE);
    }
    ObjRegistry<ScatteringPower>& powers = crystal->GetScatteringPowerRegistry();
    ASSERT_EQ(powers.GetCount(), 4);
    // Names need not be unique: a second "Change me" is made all the same.
    for (int i = 1; i <= 2; ++i) {
        ScatteringPower& power = powers.GetByIndex(i);
        EXPECT_EQ(power.GetName(), "Change me");
        EXPECT_EQ(power.GetSymbol(), "H");
        EXPECT_FLOAT_EQ(power.GetBiso(), 1.0f);
        // The panel is already on screen, so each new power must get its own window at once,
        // placed inside the power list.
        EXPECT_NE(dynamic_cast<WXScatteringPowerAtom*>(power.WXGetWindow()), nullptr);
        EXPECT_EQ(power.WXGetWindow()->GetParent(), panel->GetScatteringPowerListWindow());
    }
    EXPECT_EQ(powers.GetByIndex(3).GetClassName(), "ScatteringPowerFullerene");
    EXPECT_EQ(powers.GetByIndex(3).GetName(), "C60");
    EXPECT_TRUE(Messages().empty());
    // Four powers give four rows: the one added by code is shown like those added from the menu.
    EXPECT_EQ(panel->GetScatteringPowerListWindow()->GetChildList().GetCount(), 4);
}

// Runs the same command twice, first cancelled and then answered, so the first run also shows that
// a cancelled choice leaves no half-made atom.
TEST_F(CrystalPanelTest, AddAtomTakesTheChosenPowerAndCancelCreatesNothing)
{
    WXCrystal* panel = ShowCrystal();
    AddPower(*crystal, "O", "O");
    ScatteringPowerAtom& fe = AddPower(*crystal, "Fe", "Fe");

    // An index of -1 stands for Cancel in the scripted choice dialog.
    dialogs.choiceAnswer = -1;
    SendMenuCommand(panel, ID_CRYSTAL_MENU_SCATT_ADDATOM);
    EXPECT_EQ(crystal->GetScattererCount(), 0);
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].message, "Choose an atom type (ScatteringPower):");
    EXPECT_EQ(dialogs.calls[0].caption, "Choose");
    // Each entry reads "class:name", in the order in which the powers were added.
    EXPECT_EQ(dialogs.calls[0].choices, (std::vector<std::string>{"ScatteringPowerAtom:O", "ScatteringPowerAtom:Fe"}));
    EXPECT_EQ(dialogs.calls[0].size, wxSize(300, 300));

    // Index 1 of the list above is the iron power.
    dialogs.choiceAnswer = 1;
    {
        CoutCapture out;
        SendMenuCommand(panel, ID_CRYSTAL_MENU_SCATT_ADDATOM);
    }
    ASSERT_EQ(crystal->GetScattererCount(), 1);
    // A cast to a reference throws on a wrong type, so the test fails here instead of going on
    // with a null pointer.
    auto& atom = dynamic_cast<Atom&>(crystal->GetScatterer(0));
    EXPECT_EQ(atom.GetName(), "Change Me!");
    // Compares addresses: the atom must refer to the crystal's own power, not to a copy with the
    // same name.
    EXPECT_EQ(&atom.GetScatteringPower(), &fe);
    EXPECT_EQ(atom.GetX(), 0.0f);
    EXPECT_EQ(atom.GetOccupancy(), 1.0f);
    EXPECT_NE(dynamic_cast<WXAtom*>(atom.WXGetWindow()), nullptr);
    EXPECT_EQ(atom.WXGetWindow()->GetParent(), panel->GetScattererListWindow());
}

// All eight polyhedra are added to one crystal in turn, so each case also runs with the earlier
// ones still in place.
TEST_F(CrystalPanelTest, EachPolyhedronItemBuildsItsTypeWithTheGivenDistance)
{
    WXCrystal* panel = ShowCrystal();
    AddPower(*crystal, "Si", "Si");
    AddPower(*crystal, "O", "O");
    // Item, atoms of the polyhedron it must give (its central atom and corners).
    const struct {
        int id;
        // One central atom plus the corners: 1 + 6 = 7 for the octahedron, 1 + 8 = 9 for the cube,
        // 1 + 12 = 13 for the icosahedron.
        long rows;
    } cases[] = {{ID_CRYSTAL_MENU_SCATT_ADDTETRAHEDRON, 5},  {ID_CRYSTAL_MENU_SCATT_ADDOCTAHEDRON, 7},
                 {ID_CRYSTAL_MENU_SCATT_ADDTRIANGLE, 4},     {ID_CRYSTAL_MENU_SCATT_ADDSQUAREPLANE, 5},
                 {ID_CRYSTAL_MENU_SCATT_ADDCUBE, 9},         {ID_CRYSTAL_MENU_SCATT_ADDANTIPRISMTETRAGONAL, 9},
                 {ID_CRYSTAL_MENU_SCATT_ADDPRISMTRIGONAL, 7}, {ID_CRYSTAL_MENU_SCATT_ADDICOSAHEDRON, 13}};
    // Answers both choice dialogs, so silicon is centre and corner alike; the checks look only at
    // counts, lengths and dialogs.
    dialogs.choiceAnswer = 0;
    int n = 0;
    for (const auto& c : cases) {
        // Cleared for each item, so that the count of three below covers this command alone.
        dialogs.calls.clear();
        dialogs.textAnswers = {"1"};
        {
            CoutCapture out;
            SendMenuCommand(panel, c.id);
        }
        // The scatterers pile up: after the first item the count is 1, after the last it is 8, and
        // the newest one is at n - 1. The macro evaluates ++n once.
        ASSERT_EQ(crystal->GetScattererCount(), ++n) << c.id;
        auto* poly = dynamic_cast<ZPolyhedron*>(&crystal->GetScatterer(n - 1));
        ASSERT_NE(poly, nullptr) << c.id;
        EXPECT_EQ(poly->GetName(), "Change Me!");
        EXPECT_EQ(poly->GetComponentCount(), c.rows) << c.id;
        // The "1" typed into the dialog has to arrive as a bond length of 1.0.
        EXPECT_FLOAT_EQ(poly->GetBondLength(1), 1.0f) << c.id;
        EXPECT_EQ(poly->GetX(), 0.0f);
        // The order is fixed: centre, corner, then distance. The distance dialog opens with "1" as
        // its suggestion.
        ASSERT_EQ(dialogs.calls.size(), 3u);
        EXPECT_EQ(dialogs.calls[0].message, "Central atom type (ScatteringPower):");
        EXPECT_EQ(dialogs.calls[1].message, "Corner atom type (ScatteringPower):");
        EXPECT_EQ(dialogs.calls[2].caption, "Enter bond length (Angstroems)");
        EXPECT_EQ(dialogs.calls[2].message, "Bond length");
        EXPECT_EQ(dialogs.calls[2].defaultText, "1");
    }
}

// Goes through three ways to end without a polyhedron: the choice is cancelled, the text is
// cancelled, and the text is no usable distance.
TEST_F(CrystalPanelTest, CancellingAnyPolyhedronDialogCreatesNothing)
{
    WXCrystal* panel = ShowCrystal();
    AddPower(*crystal, "Si", "Si");
    dialogs.choiceAnswer = -1;
    SendMenuCommand(panel, ID_CRYSTAL_MENU_SCATT_ADDOCTAHEDRON);
    // The choices now succeed, so the command gets as far as the bond length, and that dialog is
    // the one cancelled.
    dialogs.choiceAnswer = 0;
    dialogs.textAnswers = {DialogScript::kCancel};
    SendMenuCommand(panel, ID_CRYSTAL_MENU_SCATT_ADDOCTAHEDRON);
    // One check covers both cancelled runs.
    EXPECT_EQ(crystal->GetScattererCount(), 0);
    // A distance that is not a number reads as 0, which the polyhedron refuses:
    // reported, nothing added.
    dialogs.textAnswers = {"abc"};
    {
        CoutCapture out;
        SendMenuCommand(panel, ID_CRYSTAL_MENU_SCATT_ADDOCTAHEDRON);
    }
    EXPECT_EQ(crystal->GetScattererCount(), 0);
    // Messages() holds every box since the start of the test, so a count of one also proves that
    // the two cancelled runs showed none.
    ASSERT_EQ(Messages().size(), 1u);
    // rfind() with position 0 can only match at the very start, so this tests that the caption is
    // "Error".
    EXPECT_EQ(Messages()[0].rfind("Error|", 0), 0u);
}

// Needs no scattering power in the crystal, as the new fragment has no atoms yet.
TEST_F(CrystalPanelTest, AddZMatrixScattererMakesAnEmptyFragmentAtTheOrigin)
{
    WXCrystal* panel = ShowCrystal();
    {
        CoutCapture out;
        SendMenuCommand(panel, ID_CRYSTAL_MENU_SCATT_ADDZSCATTERER);
    }
    ASSERT_EQ(crystal->GetScattererCount(), 1);
    auto& z = dynamic_cast<ZScatterer&>(crystal->GetScatterer(0));
    // The cast would also accept a derived class; the class name pins the exact type.
    EXPECT_EQ(z.GetClassName(), "ZScatterer");
    EXPECT_EQ(z.GetName(), "Change Me!");
    EXPECT_EQ(z.GetZAtomRegistry().GetCount(), 0);
    // Unlike the polyhedron items, this command asks nothing.
    EXPECT_TRUE(dialogs.calls.empty());
}

// Tries both removals on one crystal: "Zn" at index 0 is held by an atom, "Spare" at index 1 is
// held by nothing.
TEST_F(CrystalPanelTest, RemovingAPowerInUseIsRefusedAndAnUnusedOneGoesWithItsPanel)
{
    WXCrystal* panel = ShowCrystal();
    ScatteringPowerAtom& used = AddPower(*crystal, "Zn", "Zn");
    AddPower(*crystal, "Spare", "S");
    {
        CoutCapture out;
        AddAtom(*crystal, "Zn1", 0.1f, 0.2f, 0.3f, used);
    }
    dialogs.choiceAnswer = 0;
    {
        CoutCapture out;
        SendMenuCommand(panel, ID_CRYSTAL_MENU_SCATT_REMOVESCATTPOW);
    }
    // The refusal must come before anything is taken out, so both powers are still registered.
    EXPECT_EQ(crystal->GetScatteringPowerRegistry().GetCount(), 2);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].rfind("Error|", 0), 0u);
    // The atom still reaches its power, which would not hold if the power had been deleted.
    EXPECT_EQ(dynamic_cast<Atom&>(crystal->GetScatterer(0)).GetScatteringPower().GetName(), "Zn");

    dialogs.choiceAnswer = 1;
    // Stays open to the end of the test because the text printed by the removal is read in the
    // last check.
    CoutCapture out;
    SendMenuCommand(panel, ID_CRYSTAL_MENU_SCATT_REMOVESCATTPOW);
    ASSERT_EQ(crystal->GetScatteringPowerRegistry().GetCount(), 1);
    // The row must leave the list together with the power, or the list would keep a window for an
    // object that is gone.
    EXPECT_EQ(panel->GetScatteringPowerListWindow()->GetChildList().GetCount(), 1);
    EXPECT_EQ(dialogs.calls.back().message, "Choose Scattering Power to remove:");
    // The crystal's description follows on standard output.
    EXPECT_NE(out.Text().find("Crystal"), std::string::npos);
}

// Follows the order of the scatterers: Zn, O1 becomes Zn, O1, Zn(copy), and after the removal of
// index 1 it is Zn, Zn(copy).
TEST_F(CrystalPanelTest, DuplicateAddsANamedCopyAtTheEndAndRemoveTakesTheChosenOne)
{
    WXCrystal* panel = ShowCrystal();
    ScatteringPowerAtom& zn = AddPower(*crystal, "Zn", "Zn");
    CoutCapture out;
    AddAtom(*crystal, "Zn", 0.1f, 0.2f, 0.3f, zn);
    AddAtom(*crystal, "O1", 0.5f, 0.5f, 0.5f, zn);

    dialogs.choiceAnswer = 0;
    SendMenuCommand(panel, ID_CRYSTAL_MENU_SCATT_DUPLICSCATTERER);
    ASSERT_EQ(crystal->GetScattererCount(), 3);
    EXPECT_EQ(crystal->GetScatterer(0).GetName(), "Zn");
    // The copy goes to the end, so the indices of the existing scatterers do not change.
    Scatterer& copy = crystal->GetScatterer(2);
    EXPECT_EQ(copy.GetName(), "Zn(copy)");
    EXPECT_EQ(copy.GetClassName(), "Atom");
    // The y coordinate of the original, to show that the position is copied along with the type.
    EXPECT_FLOAT_EQ(copy.GetY(), 0.2f);
    EXPECT_NE(copy.WXGetWindow(), nullptr);
    EXPECT_EQ(dialogs.calls.back().message, "Select the Scatterer to duplicate:");

    dialogs.choiceAnswer = 1;
    SendMenuCommand(panel, ID_CRYSTAL_MENU_SCATT_REMOVESCATTERER);
    ASSERT_EQ(crystal->GetScattererCount(), 2);
    // With O1 gone, the copy has moved from index 2 to index 1.
    EXPECT_EQ(crystal->GetScatterer(1).GetName(), "Zn(copy)");
    EXPECT_EQ(panel->GetScattererListWindow()->GetChildList().GetCount(), 2);
    EXPECT_EQ(dialogs.calls.back().message, "Select the Scatterer to remove:");

    // Cancel on either command must leave the two scatterers as they are.
    dialogs.choiceAnswer = -1;
    SendMenuCommand(panel, ID_CRYSTAL_MENU_SCATT_REMOVESCATTERER);
    SendMenuCommand(panel, ID_CRYSTAL_MENU_SCATT_DUPLICSCATTERER);
    EXPECT_EQ(crystal->GetScattererCount(), 2);
}

// The distance is given in Angstroms but kept as its square, under the atomic numbers of the two
// chosen types.
TEST_F(CrystalPanelTest, AntiBumpDistanceIsStoredForTheChosenPair)
{
    WXCrystal* panel = ShowCrystal();
    ScatteringPowerAtom& c = AddPower(*crystal, "C", "C");
    ScatteringPowerAtom& o = AddPower(*crystal, "O", "O");

    // Answers both choice dialogs with index 1, so the pair is oxygen with oxygen.
    dialogs.choiceAnswer = 1;
    dialogs.textAnswers = {DialogScript::kCancel};
    SendMenuCommand(panel, ID_CRYSTAL_MENU_PAR_ADDANTIBUMP);
    // Cancelling at the last dialog must not even size the table.
    EXPECT_EQ(crystal->GetAntiBumpDist2Table().rows(), 0);

    // The cancelled run recorded its dialogs too; without this the count below would not be three.
    dialogs.calls.clear();
    dialogs.textAnswers = {"1.5"};
    SendMenuCommand(panel, ID_CRYSTAL_MENU_PAR_ADDANTIBUMP);
    ASSERT_EQ(dialogs.calls.size(), 3u);
    EXPECT_EQ(dialogs.calls[0].message, "Atom type (ScatteringPower) #1");
    EXPECT_EQ(dialogs.calls[1].message, "Atom type (ScatteringPower) #2");
    EXPECT_EQ(dialogs.calls[2].caption, "Enter antibmup distance (<bond length) (Angstroems)");
    EXPECT_EQ(dialogs.calls[2].message, "Antibump Distance");
    EXPECT_EQ(dialogs.calls[2].defaultText, "1.2");
    const QuorMatrix<float>& table = crystal->GetAntiBumpDist2Table();
    // Row 8 is read next, so the table must have at least nine rows. The value expected there is
    // 1.5 * 1.5 = 2.25.
    ASSERT_GT(table.rows(), 8);
    // The same power chosen twice (oxygen, Z = 8): merging allowed.
    EXPECT_FLOAT_EQ(table(8, 8), 2.25f);
    EXPECT_TRUE(crystal->GetAntiBumpMergeTable()(8, 8));
    // Carbon with oxygen was never chosen, so its entry stays 0.
    EXPECT_EQ(table(6, 8), 0.0f);
    (void)c;
    (void)o;
}

// The typed distance is divided by the length of each cell edge, and the result is set on both
// sides of the atom's present coordinate.
TEST_F(CrystalPanelTest, RelativeXYZLimitsAreTheAbsoluteDistanceInFractionsOfEachEdge)
{
    WXCrystal* panel = ShowCrystal();
    ScatteringPowerAtom& zn = AddPower(*crystal, "Zn", "Zn");
    CoutCapture out;
    Atom& atom = AddAtom(*crystal, "Zn1", 0.3f, 0.5f, 0.25f, zn);

    // The sign is dropped: -0.5 gives the same limits as 0.5. On the a edge that is 0.5 / 10 =
    // 0.05, so x = 0.3 gets 0.25 to 0.35.
    dialogs.textAnswers = {"-0.5"};
    SendMenuCommand(panel, ID_CRYSTAL_MENU_PAR_SETRELATIVEXYZLIMITS);
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].caption, "Enter relative limits for x,y,z (Angstroems)");
    EXPECT_EQ(dialogs.calls[0].message, "Relative limits");
    EXPECT_EQ(dialogs.calls[0].defaultText, "0.5");
    // a = 10, b = 11, c = 12 A.
    const struct {
        int axis;
        // In numbers, y runs from about 0.4545 to 0.5455 and z from about 0.2083 to 0.2917.
        float min, max;
    } expected[] = {{0, 0.25f, 0.35f}, {1, 0.5f - 0.5f / 11, 0.5f + 0.5f / 11}, {2, 0.25f - 0.5f / 12, 0.25f + 0.5f / 12}};
    for (const auto& e : expected) {
        RefinablePar* par = WXScatterer::FindCoordinatePar(atom, e.axis);
        // Each coordinate parameter is used through its pointer below, so a failed lookup ends the
        // test.
        ASSERT_NE(par, nullptr);
        EXPECT_TRUE(par->IsLimited());
        EXPECT_NEAR(par->GetMin(), e.min, 1e-6f) << e.axis;
        EXPECT_NEAR(par->GetMax(), e.max, 1e-6f) << e.axis;
    }
}

// Builds the expected text from the crystal itself and compares the whole file with it, so the
// test does not repeat the layout of the description.
TEST_F(CrystalPanelTest, SaveAsTextWritesTheDescriptionAndTheDistanceTable)
{
    WXCrystal* panel = ShowCrystal();
    ScatteringPowerAtom& zn = AddPower(*crystal, "Zn", "Zn");
    {
        CoutCapture out;
        AddAtom(*crystal, "Zn1", 0.3f, 0.5f, 0.25f, zn);
    }
    fileAnswers = {"crystal.txt"};
    SendMenuCommand(panel, ID_CRYSTAL_MENU_SAVETEXT);
    ASSERT_EQ(fileDialogs.size(), 1u);
    EXPECT_EQ(fileDialogs[0], "Choose a file|*.txt|" + std::to_string(wxFD_SAVE | wxFD_OVERWRITE_PROMPT));
    std::ifstream in("crystal.txt");
    std::stringstream text;
    text << in.rdbuf();
    std::ostringstream expected;
    crystal->WriteText(expected);
    // The order of the two calls and the 0.05 must match what the command writes, since the texts
    // are compared in full.
    crystal->PrintMinDistanceTable(0.05f, expected);
    EXPECT_EQ(text.str(), expected.str());
    EXPECT_NE(text.str().find("Table of minimal distances between all components (atoms)"), std::string::npos);

    // A file that cannot be opened is skipped without a word; Cancel does nothing.
    fileAnswers = {"no/such/directory/crystal.txt", ""};
    // The first command takes the bad path and the second takes the empty answer, which cancels.
    SendMenuCommand(panel, ID_CRYSTAL_MENU_SAVETEXT);
    SendMenuCommand(panel, ID_CRYSTAL_MENU_SAVETEXT);
    // Saving as CIF reports a file it cannot write; this command does not.
    EXPECT_TRUE(Messages().empty());
}

// Commands differ in whether they first apply a value that was typed but not entered; this shows
// one of each kind.
TEST_F(CrystalPanelTest, CommandsTakeTheValueTypedWithoutEnterFirst)
{
    WXCrystal* panel = ShowCrystal();
    TypeText(panel->GetLatticeField(0)->GetTextControl(), "9.5");
    // Typing has changed only the text in the field; the crystal still has its old length.
    EXPECT_FLOAT_EQ(crystal->LatticePar(0), 10.0f);
    // The removal is cancelled, yet the typed value is applied, so applying comes before the
    // dialog's answer matters.
    dialogs.choiceAnswer = -1;
    SendMenuCommand(panel, ID_CRYSTAL_MENU_SCATT_REMOVESCATTERER);
    EXPECT_FLOAT_EQ(crystal->LatticePar(0), 9.5f);
    EXPECT_EQ(gPendingInputField, nullptr);

    // Adding a power does not.
    TypeText(panel->GetLatticeField(1)->GetTextControl(), "12.5");
    SendMenuCommand(panel, ID_CRYSTAL_MENU_SCATT_ADDSCATTPOWATOM);
    // The crystal keeps b = 11 and the field stays pending, so the typed 12.5 is not lost.
    EXPECT_FLOAT_EQ(crystal->LatticePar(1), 11.0f);
    EXPECT_EQ(gPendingInputField, panel->GetLatticeField(1));
}

// The command is sent to the crystal's panel only, but it must also reach the panel of an atom
// inside it.
TEST_F(CrystalPanelTest, FixAllReachesTheRowsOfTheSubObjects)
{
    WXCrystal* panel = ShowCrystal();
    ScatteringPowerAtom& zn = AddPower(*crystal, "Zn", "Zn");
    CoutCapture out;
    Atom& atom = AddAtom(*crystal, "Zn1", 0.3f, 0.5f, 0.25f, zn);
    // The window exists because the crystal was shown before the atom was added.
    auto* atomPanel = dynamic_cast<WXAtom*>(atom.WXGetWindow());
    ASSERT_NE(atomPanel, nullptr);
    // Unfixing comes first, so that the unchecked boxes after the second command can only be its
    // result.
    SendMenuCommand(panel, ID_REFOBJ_MENU_UNFIXALL);
    EXPECT_TRUE(panel->GetLatticeField(0)->GetCheckBox()->GetValue());
    EXPECT_TRUE(atomPanel->GetPositionField(0)->GetCheckBox()->GetValue());
    SendMenuCommand(panel, ID_REFOBJ_MENU_FIXALL);
    EXPECT_FALSE(panel->GetLatticeField(0)->GetCheckBox()->GetValue());
    EXPECT_FALSE(atomPanel->GetPositionField(0)->GetCheckBox()->GetValue());
    // Looks at the parameter itself, as a box could be redrawn without its parameter being fixed.
    EXPECT_TRUE(WXScatterer::FindCoordinatePar(atom, 0)->IsFixed());
}

} // namespace
} // namespace KestrixTest
