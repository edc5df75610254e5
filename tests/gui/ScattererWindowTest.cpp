// The panels of atoms, Z-matrix fragments and Z-matrix rows.
#include <cmath>
#include <fstream>
#include <sstream>

#include "CrystalWindowTestSupport.h"
#include "framework/RefinablePar.h"
#include "gui/WXAtom.h"
#include "gui/WXCrystal.h"
#include "gui/WXField.h"
#include "gui/WXFieldRefPar.h"
#include "gui/WXRegistry.h"
#include "gui/WXZAtom.h"
#include "gui/WXZScatterer.h"
#include "gui/ParFieldHelpers.h"
#include "structure/Atom.h"
#include "structure/ScatteringPowerAtom.h"
#include "structure/ZScatterer.h"

namespace KestrixTest {
namespace {

// Factor from degrees to radians (pi / 180). The fragment's getters and AddAtom work in radians
// while its dialogs and fields take degrees, so an expected angle is written as 90 * kDegree,
// about 1.5708.
constexpr float kDegree = 0.017453292519943295f;

// Checks that the panels of atoms and Z-matrix fragments agree with the model behind them in both
// directions. Each test starts with a shown crystal holding two scattering powers, adds an atom or
// a fragment, and then drives the panel through typed text, buttons and menu commands. Dialogs are
// answered from scripts that must be filled before the command is sent, and the recorded calls are
// compared afterwards. Choice answers are indices into the crystal's powers, so the order in which
// SetUp adds them matters: carbon is 0 and oxygen is 1.
class ScattererWindowTest : public CrystalWindowTest {
protected:
    void SetUp() override
    {
        CrystalWindowTest::SetUp();
        // A skip in the base SetUp only returns from that function, so this one has to stop by
        // itself before it uses the crystal.
        if (IsSkipped()) return;
        // The crystal is shown before anything is added. The tests fetch a panel with WXGetWindow
        // right after adding its object and have no later step that would show it.
        ShowCrystal();
        // Carbon has to go in first. The tests answer 0 for carbon and 1 for oxygen, so swapping
        // the two blocks would break each scripted power choice.
        carbon = new ScatteringPowerAtom("C", "C", 1.0f);
        crystal->AddScatteringPower(carbon);
        oxygen = new ScatteringPowerAtom("O", "O", 1.0f);
        crystal->AddScatteringPower(oxygen);
    }
    // Adds an atom to the crystal and returns a reference to it. A null power is allowed and gives
    // a dummy atom. The capture keeps what is printed while adding out of the test output.
    Atom& AddAtom(const std::string& name, float x, float y, float z, const ScatteringPower* power)
    {
        CoutCapture out;
        auto* atom = new Atom(x, y, z, name, power);
        crystal->AddScatterer(atom);
        return *atom;
    }
    // Adds a fragment without rows at fractional position (0.1, 0.2, 0.3) with all three angles
    // zero. Tests rely on these numbers, for example when the pivot row is converted back to
    // fractional coordinates. A second call in the same test makes another fragment with the same
    // name.
    ZScatterer& AddFragment()
    {
        CoutCapture out;
        auto* z = new ZScatterer("Frag", *crystal, 0.1f, 0.2f, 0.3f, 0, 0, 0);
        crystal->AddScatterer(z);
        return *z;
    }
    // Gives null when the fragment has no window or one of another type. Most callers use the
    // result unchecked.
    static WXZScatterer* PanelOf(ZScatterer& z) { return dynamic_cast<WXZScatterer*>(z.WXGetWindow()); }
    // Rows count from 0, so RowWindow(z, 2) is the third row. The index must be below the
    // registry's count.
    static WXZAtom* RowWindow(ZScatterer& z, int i)
    {
        return z.GetZAtomRegistry().GetByIndex(static_cast<unsigned long>(i)).WXGetWindow();
    }
    // "Add an Atom" with the given answers (power index, then row choices and texts).
    void AddRow(ZScatterer& z, int power, std::vector<int> rowChoices, std::deque<std::string> texts)
    {
        // Assigning, not appending, drops answers that an earlier call left unused when its
        // dialogs were cancelled or refused.
        choices = rowChoices;
        // The power is asked for first, so it goes in front. AddRow(z, 0, {2, 0, 1}, ...) queues
        // 0, 2, 0, 1: carbon, then the bonded, angle and dihedral rows. The queue is only read
        // once ScriptChoices has been called.
        choices.insert(choices.begin(), power);
        dialogs.textAnswers = texts;
        CoutCapture out;
        SendMenuCommand(PanelOf(z), ID_ZSCATTERER_MENU_ATOM_ADD);
    }
    // The chooser answers the scripted indices in order.
    void ScriptChoices()
    {
        // Starts from the functions already installed and replaces just the chooser, so the text
        // and message dialogs keep their scripted behaviour.
        DialogFunctions f = GetDialogFunctions();
        // The previous chooser is captured and still called, so that the call is recorded in
        // dialogs.calls; its own answer is ignored. Call ScriptChoices once per test: a second
        // wrapper would run the first one inside it, and each dialog would use up two answers.
        f.singleChoice = [this, record = f.singleChoice](wxWindow* parent, const wxString& message,
                                                         const wxString& caption, const wxArrayString& entries,
                                                         const wxSize& size) {
            record(parent, message, caption, entries, size);
            // An exhausted queue answers -1, the same value the tests use for a cancelled chooser,
            // and avoids reading the front of an empty vector.
            if (choices.empty()) return -1;
            const int next = choices.front();
            choices.erase(choices.begin());
            return next;
        };
        SetDialogFunctions(f);
    }

    // Choice index 0. The fixture keeps the pointer for comparisons and does not delete it.
    ScatteringPowerAtom* carbon = nullptr;
    // Choice index 1.
    ScatteringPowerAtom* oxygen = nullptr;
    // Pending chooser answers, taken from the front and refilled by each AddRow.
    std::vector<int> choices;
};

TEST_F(ScattererWindowTest, AtomPanelShowsPositionOccupancyAndItsPower)
{
    Atom& atom = AddAtom("O1", 0.25f, 0.5f, 0.75f, oxygen);
    auto* panel = dynamic_cast<WXAtom*>(atom.WXGetWindow());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetTitle()->GetForegroundColour(), wxColour(0, 100, 0));
    EXPECT_EQ(panel->GetTitle()->GetLabelControl()->GetLabel(), "Atom");
    const struct {
        const char* label;
        const char* text;
    } rows[4] = {{"x:", "0.250000"}, {"y:", "0.500000"}, {"z:", "0.750000"}, {"Occup:", "1.000000"}};
    // Fields 0 to 2 are the coordinates and field 3 is the occupancy, which an atom with a power
    // has at 1 by default.
    for (int i = 0; i < 4; ++i) {
        WXFieldRefPar* field = panel->GetPositionField(i);
        ASSERT_NE(field, nullptr) << i;
        EXPECT_EQ(field->GetLabelControl()->GetLabel(), rows[i].label);
        EXPECT_EQ(TextOf(field->GetTextControl()), rows[i].text);
        // One row, left to right.
        EXPECT_EQ(field->GetPosition().y, panel->GetPositionField(0)->GetPosition().y);
    }
    EXPECT_EQ(panel->GetScatteringPowerButton()->GetLabelControl()->GetLabel(), "Scattering Power:");
    EXPECT_EQ(panel->GetScatteringPowerButton()->GetButton()->GetLabel(), "O");
    EXPECT_EQ(panel->GetScatteringPowerButton()->GetButton()->GetId(), 38);
    EXPECT_EQ(panel->GetMenuBar()->GetMenuCount(), 0);

    TypeText(panel->GetPositionField(0)->GetTextControl(), "0.4");
    PressEnter(panel->GetPositionField(0)->GetTextControl());
    EXPECT_FLOAT_EQ(atom.GetX(), 0.4f);
}

TEST_F(ScattererWindowTest, ChangingThePowerKeepsTheAtomAndRebindsItsRows)
{
    Atom& atom = AddAtom("A1", 0.25f, 0.5f, 0.75f, oxygen);
    auto* panel = dynamic_cast<WXAtom*>(atom.WXGetWindow());
    // Kept only to compare addresses. The power change further down replaces the rows, so this
    // pointer must not be dereferenced after it.
    WXFieldRefPar* oldX = panel->GetPositionField(0);

    // -1 stands for a cancelled chooser. The power must stay, and the first row must be the very
    // same window, which shows that nothing was rebuilt.
    dialogs.choiceAnswer = -1;
    ClickButton(panel->GetScatteringPowerButton()->GetButton());
    EXPECT_EQ(&atom.GetScatteringPower(), oxygen);
    EXPECT_EQ(panel->GetPositionField(0), oldX);
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].message, "Choose a new Scattering Power");
    EXPECT_EQ(dialogs.calls[0].size, wxDefaultSize);

    // Index 0 is carbon while the atom holds oxygen, so this is a real change.
    dialogs.choiceAnswer = 0;
    {
        CoutCapture out;
        ClickButton(panel->GetScatteringPowerButton()->GetButton());
    }
    EXPECT_EQ(&atom.GetScatteringPower(), carbon);
    EXPECT_EQ(atom.GetName(), "A1");
    EXPECT_FLOAT_EQ(atom.GetZ(), 0.75f);
    EXPECT_EQ(panel->GetScatteringPowerButton()->GetButton()->GetLabel(), "C");
    // The atom made new parameters: the rows show those, and no row of a
    // deleted parameter stays in the panel.
    for (int i = 0; i < 4; ++i) {
        WXFieldRefPar* field = panel->GetPositionField(i);
        ASSERT_NE(field, nullptr) << i;
        // Compares parameter addresses, not values. A row still bound to an old parameter would
        // show the right number and yet fail here.
        EXPECT_EQ(field->GetPar(), i < 3 ? WXScatterer::FindCoordinatePar(atom, i) : WXScatterer::FindOccupancyPar(atom));
        EXPECT_TRUE(panel->GetChildList().Holds(field));
    }
    // Six children in all, four of them rows. Old rows left in the list would raise the count even
    // if the new ones were correct.
    EXPECT_EQ(panel->GetChildList().GetCount(), 1 + 4 + 1);
    EXPECT_EQ(TextOf(panel->GetPositionField(2)->GetTextControl()), "0.750000");
    EXPECT_EQ(panel->GetPositionField(3)->GetLabelControl()->GetLabel(), "Occup:");
    TypeText(panel->GetPositionField(1)->GetTextControl(), "0.125");
    PressEnter(panel->GetPositionField(1)->GetTextControl());
    EXPECT_FLOAT_EQ(atom.GetY(), 0.125f);
    // A refresh from the crystal reaches the new rows.
    WXScatterer::FindCoordinatePar(atom, 0)->SetValue(0.5f);
    crystal->WXGetWindow()->PullFromObject();
    EXPECT_EQ(TextOf(panel->GetPositionField(0)->GetTextControl()), "0.500000");
}

TEST_F(ScattererWindowTest, DummyAtomHasNoOccupancyRowAndSaysDummy)
{
    // The null power is what makes this atom a dummy.
    Atom& atom = AddAtom("Dummy1", 0.1f, 0.1f, 0.1f, nullptr);
    auto* panel = dynamic_cast<WXAtom*>(atom.WXGetWindow());
    ASSERT_NE(panel, nullptr);
    EXPECT_NE(panel->GetPositionField(0), nullptr);
    // The occupancy field is null for a dummy, so code that walks the four fields has to allow for
    // it.
    EXPECT_EQ(panel->GetPositionField(3), nullptr);
    EXPECT_EQ(panel->GetScatteringPowerButton()->GetButton()->GetLabel(), "Dummy");
    // Given a power it becomes an ordinary atom with an occupancy row.
    dialogs.choiceAnswer = 1;
    {
        CoutCapture out;
        ClickButton(panel->GetScatteringPowerButton()->GetButton());
    }
    // The row did not exist before, so the power change has to create it and not merely rebind it.
    ASSERT_NE(panel->GetPositionField(3), nullptr);
    EXPECT_EQ(panel->GetScatteringPowerButton()->GetButton()->GetLabel(), "O");
}

TEST_F(ScattererWindowTest, ZMatrixPanelShowsOrientationRowsAndItsMenus)
{
    ZScatterer& z = AddFragment();
    WXZScatterer* panel = PanelOf(z);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetTitle()->GetLabelControl()->GetLabel(), "ZScatterer");
    static const char* const labels[3] = {"Phi:", "Chi:", "Psi:"};
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(panel->GetOrientationField(i), nullptr);
        EXPECT_EQ(panel->GetOrientationField(i)->GetLabelControl()->GetLabel(), labels[i]);
    }
    // Angles in degrees: typing 90 stores a right angle.
    TypeText(panel->GetOrientationField(0)->GetTextControl(), "90");
    PressEnter(panel->GetOrientationField(0)->GetTextControl());
    EXPECT_NEAR(z.GetPhi(), 90 * kDegree, 1e-5f);
    // The position rows are there beside the orientation rows; 0.2 is the y that AddFragment
    // gives.
    EXPECT_EQ(TextOf(panel->GetPositionField(1)->GetTextControl()), "0.200000");
    ASSERT_NE(panel->GetRowListWindow(), nullptr);
    EXPECT_EQ(panel->GetRowListWindow()->GetHeading()->GetLabel(), "List of ZAtoms");
    WXQuorMenuBar* bar = panel->GetMenuBar();
    EXPECT_EQ(bar->GetMenuCount(), 3);
    EXPECT_EQ(bar->GetMenu(76)->FindItem(77)->GetItemLabelText(), "Import Fenske-Hall Zmatrix");
    EXPECT_EQ(bar->GetMenu(30)->FindItem(75)->GetItemLabelText(), "Set limits (relative) on all dihedral angles");
    EXPECT_EQ(bar->GetMenu(70)->FindItem(72)->GetItemLabelText(), "Change Pivot Atom");
}

TEST_F(ScattererWindowTest, AddAnAtomAsksForWhatEachNewRowNeeds)
{
    ZScatterer& z = AddFragment();
    // One menu command opens several choosers here, each needing its own answer, so the single
    // choiceAnswer would not do.
    ScriptChoices();
    // One added row. The steps build on each other, because a row can only refer to rows that
    // already exist, so their order must not change.
    struct Step {
        int power;
        std::vector<int> rows;
        std::deque<std::string> texts;
        std::vector<std::string> asked; // messages of the dialogs, in order
        const char* name;
    };
    // The number of references grows with the rows present: none for the first row, a bond for the
    // second, bond and angle for the third, and bond, angle and dihedral from the fourth on. Each
    // chooser is followed directly by the text dialog for its value.
    const Step steps[] = {
        {0, {}, {}, {"Choose an atom type (ScatteringPower):"}, "C1"},
        {1, {0}, {"1.5"}, {"Choose an atom type (ScatteringPower):", "Choose the bonded atom", "Enter bond length (Angstroems)"}, "O2"},
        {0, {0, 1}, {"1.4", "110"}, {"Choose an atom type (ScatteringPower):", "Choose the bonded atom", "Enter bond length (Angstroems)", "Angle Atom", "Enter bond angle (degrees)"}, "C3"},
        {0, {2, 0, 1}, {"1.3", "120", "60"}, {"Choose an atom type (ScatteringPower):", "Choose the bonded atom", "Enter bond length (Angstroems)", "Angle Atom", "Enter bond angle (degrees)", "Dihedral angle Atom", "Enter dihedral angle (degrees)"}, "C4"},
    };
    for (const Step& step : steps) {
        // Without this the list built below would also hold the dialogs of earlier steps.
        dialogs.calls.clear();
        AddRow(z, step.power, step.rows, step.texts);
        std::vector<std::string> asked;
        for (const DialogCall& call : dialogs.calls) asked.push_back(call.message);
        // Comparing the whole list catches a missing, an extra and a misplaced dialog alike.
        EXPECT_EQ(asked, step.asked) << step.name;
    }
    ASSERT_EQ(z.GetZAtomRegistry().GetCount(), 4);
    // A new row is named after its power plus its position counted from 1, so oxygen added second
    // becomes O2.
    EXPECT_EQ(z.GetZAtomRegistry().GetByIndex(0).GetName(), "C1");
    EXPECT_EQ(z.GetZAtomRegistry().GetByIndex(1).GetName(), "O2");
    EXPECT_EQ(z.GetZAtomRegistry().GetByIndex(3).GetName(), "C4");
    // The first row has nothing to refer to and keeps zeros.
    EXPECT_EQ(z.GetBondAtom(0), 0);
    EXPECT_EQ(z.GetBondLength(0), 0.0f);
    EXPECT_FLOAT_EQ(z.GetBondLength(1), 1.5f);
    // 110 degrees typed in the dialog, stored as 1.919862 radians.
    EXPECT_NEAR(z.GetAngle(2), 1.919862f, 1e-5f);
    EXPECT_EQ(z.GetAngleAtom(2), 1);
    // The fourth step answered {2, 0, 1}: bonded to row 2, angle with row 0, dihedral with row 1.
    EXPECT_EQ(z.GetBondAtom(3), 2);
    EXPECT_EQ(z.GetDihedralAtom(3), 1);
    EXPECT_NEAR(z.GetDihedral(3), 60 * kDegree, 1e-5f);
    EXPECT_EQ(&*z.GetZAtomRegistry().GetByIndex(1).GetScatteringPower(), oxygen);

    // The defaults offered.
    dialogs.calls.clear();
    // The power and bonded atom are chosen, then the bond length, the third dialog, is cancelled.
    // The whole row is dropped and the count stays at 4.
    AddRow(z, 0, {0, 1, 2}, {DialogScript::kCancel});
    ASSERT_GE(dialogs.calls.size(), 3u);
    EXPECT_EQ(dialogs.calls[2].caption, "Bond length");
    EXPECT_EQ(dialogs.calls[2].defaultText, "1.5");
    EXPECT_EQ(z.GetZAtomRegistry().GetCount(), 4);
}

TEST_F(ScattererWindowTest, RowWindowsShowTheFieldsTheirRowUses)
{
    ZScatterer& z = AddFragment();
    {
        CoutCapture out;
        // After the name and power come three pairs of reference row and value: bond, angle and
        // dihedral, with angles in radians. References are indices from 0, so the 2 given for N4
        // means N3.
        z.AddAtom("N1", carbon, 0, 0, 0, 0, 0, 0, 1);
        z.AddAtom("N2", carbon, 0, 1.5f, 0, 0, 0, 0, 1);
        z.AddAtom("N3", nullptr, 1, 1.4f, 0, 110 * kDegree, 0, 0, 1);
        z.AddAtom("N4", oxygen, 2, 1.3f, 1, 100 * kDegree, 0, 30 * kDegree, 1);
    }
    const struct {
        // How many of the three fields the row has: none for the first row, then one more per row
        // up to three.
        int fields;
        const char* type;
        const char* labels[3];
    } expected[4] = {{0, "C", {}},
                     {1, "C", {"Bond(w/N1)"}},
                     {2, "Dummy", {"Bond(w/N2)", "Angle(w/N1)"}},
                     {3, "O", {"Bond(w/N3)", "Angle(w/N2)", "DihedralAngle(w/N1)"}}};
    for (int i = 0; i < 4; ++i) {
        WXZAtom* row = RowWindow(z, i);
        ASSERT_NE(row, nullptr) << i;
        EXPECT_EQ(row->GetParent(), PanelOf(z)->GetRowListWindow());
        EXPECT_EQ(TextOf(row->GetNameField()->GetTextControl()), "N" + std::to_string(i + 1));
        EXPECT_EQ(row->GetTypeButton()->GetButton()->GetLabel(), expected[i].type) << i;
        EXPECT_EQ(row->GetTypeButton()->GetLabelControl()->GetLabel(), "Type:");
        for (int k = 0; k < 3; ++k) {
            WXFieldRefPar* field = row->GetParField(k);
            // Fields past the row's count must be null. Leaving the iteration here also keeps the
            // unset labels from being read.
            if (k >= expected[i].fields) {
                EXPECT_EQ(field, nullptr) << i << " " << k;
                continue;
            }
            ASSERT_NE(field, nullptr) << i << " " << k;
            EXPECT_EQ(field->GetLabelControl()->GetLabel(), expected[i].labels[k]);
        }
    }
    // Values in display units, and typed values reach the fragment.
    EXPECT_EQ(TextOf(RowWindow(z, 3)->GetParField(0)->GetTextControl()), "1.300000");
    // Compared as a number, since 30 degrees passes through single-precision radians and back and
    // may not print as exactly 30.
    EXPECT_NEAR(std::stof(TextOf(RowWindow(z, 3)->GetParField(2)->GetTextControl())), 30.0f, 1e-3f);
    wxTextCtrl* angle = RowWindow(z, 2)->GetParField(1)->GetTextControl();
    TypeText(angle, "120");
    PressEnter(angle);
    EXPECT_NEAR(z.GetAngle(2), 120 * kDegree, 1e-5f);
    // The row's name is edited in place.
    wxTextCtrl* name = RowWindow(z, 0)->GetNameField()->GetTextControl();
    TypeText(name, "Ca");
    PressEnter(name);
    EXPECT_EQ(z.GetZAtomRegistry().GetByIndex(0).GetName(), "Ca");

    // The type button gives the row another power of the crystal.
    dialogs.choiceAnswer = 1;
    // Row 2 was added without a power, so this also covers turning a dummy row into an oxygen row.
    ClickButton(RowWindow(z, 2)->GetTypeButton()->GetButton());
    EXPECT_EQ(z.GetZAtomRegistry().GetByIndex(2).GetScatteringPower(), oxygen);
    EXPECT_EQ(RowWindow(z, 2)->GetTypeButton()->GetButton()->GetLabel(), "O");
    EXPECT_EQ(dialogs.calls.back().message, "Choose a new Scattering Power");
    EXPECT_EQ(z.GetComponentCount(), 4);
}

TEST_F(ScattererWindowTest, ReferenceAtomsMustDiffer)
{
    ZScatterer& z = AddFragment();
    ScriptChoices();
    // The first two rows take no angle, so they cannot break the rule and only set the stage.
    AddRow(z, 0, {}, {});
    AddRow(z, 0, {0}, {"1.5"});
    // Two rows: bonded and angle atom the same.
    AddRow(z, 0, {0, 0}, {"1.5", "110"});
    EXPECT_EQ(z.GetZAtomRegistry().GetCount(), 2);
    // The same row with references 1 and 0 is accepted, so the refusal above came from the
    // repeated atom alone.
    AddRow(z, 0, {1, 0}, {"1.5", "110"});
    ASSERT_EQ(z.GetZAtomRegistry().GetCount(), 3);
    // Three rows or more: any two of the three the same.
    const std::vector<int> same[] = {{2, 1, 2}, {2, 1, 1}, {2, 2, 0}};
    for (const auto& rows : same) {
        AddRow(z, 0, rows, {"1.5", "110", "0"});
        // A refused row is not added, so each pass starts from the same three rows.
        EXPECT_EQ(z.GetZAtomRegistry().GetCount(), 3);
    }
    const std::vector<std::string> messages = Messages();
    // One refusal with two rows present and three with three.
    ASSERT_EQ(messages.size(), 4u);
    for (const std::string& m : messages) EXPECT_EQ(m, "Whooops|Bond, angle an dihedral atoms *must* be different");
}

TEST_F(ScattererWindowTest, RelativeLimitsOnAllBondAnglesAndRefusedLimits)
{
    ZScatterer& z = AddFragment();
    {
        CoutCapture out;
        z.AddAtom("C1", carbon, 0, 0, 0, 0, 0, 0, 1);
        z.AddAtom("C2", carbon, 0, 1.5f, 0, 0, 0, 0, 1);
        z.AddAtom("C3", carbon, 1, 1.5f, 0, 1.9f, 0, 0, 1);
    }
    // 5 degrees is 0.0872665 radians, so the angle at 1.9 gets limits of about 1.8127 and 1.9873.
    dialogs.textAnswers = {"5"};
    SendMenuCommand(PanelOf(z), ID_ZSCATTERER_MENU_PAR_LIMITS_RELAT_ANGLE);
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].caption, "Set limits (relative) for bond angles");
    EXPECT_EQ(dialogs.calls[0].message, "Enter maximum shift in Degrees\n"
                                        " The limits are taken symmetrically around current position:\n"
                                        " X0-l < X < X0+l ");
    EXPECT_EQ(dialogs.calls[0].defaultText, ".1");
    // The numbers in the name are the row, its bonded row and its angle row, counted from 0.
    RefinablePar* angle = FindParByName(z, "Angle2-1-0");
    ASSERT_NE(angle, nullptr);
    EXPECT_TRUE(angle->IsLimited());
    EXPECT_NEAR(angle->GetMin(), 1.9f - 0.0872665f, 1e-5f);
    EXPECT_NEAR(angle->GetMax(), 1.9f + 0.0872665f, 1e-5f);
    // Bond lengths keep their own limits.
    EXPECT_FLOAT_EQ(FindParByName(z, "Length2-1")->GetMin(), 1.0f);

    dialogs.calls.clear();
    dialogs.textAnswers = {"0.2"};
    SendMenuCommand(PanelOf(z), ID_ZSCATTERER_MENU_PAR_LIMITS_RELAT_BOND);
    // rfind with position 0 tests that the message starts with this text; only the unit differs
    // from the angle dialog.
    EXPECT_EQ(dialogs.calls[0].message.rfind("Enter maximum shift in Angstroems\n", 0), 0u);
    // 1.5 - 0.2 = 1.3, which replaces the earlier minimum of 1.0.
    EXPECT_NEAR(FindParByName(z, "Length2-1")->GetMin(), 1.3f, 1e-5f);

    dialogs.textAnswers = {"0"};
    SendMenuCommand(PanelOf(z), ID_ZSCATTERER_MENU_PAR_LIMITS_RELAT_DIHED);
    ASSERT_EQ(Messages(), (std::vector<std::string>{"Whooops|Limit must be > 0 !"}));
    ASSERT_GE(dialogs.calls.size(), 2u);
    // The message box is recorded last, so the text dialog that led to it is the entry before.
    EXPECT_EQ(dialogs.calls[dialogs.calls.size() - 2].caption, "Set limits (relative) for dihedral angles");
    // Row 2 has a dihedral parameter although its window shows no field for one. The refused value
    // must leave it unlimited.
    EXPECT_FALSE(FindParByName(z, "Dihed2-1-0-0")->IsLimited());
}

TEST_F(ScattererWindowTest, ChangePivotAtomTakesTheChosenRow)
{
    ZScatterer& z = AddFragment();
    {
        CoutCapture out;
        z.AddAtom("C1", carbon, 0, 0, 0, 0, 0, 0, 1);
        z.AddAtom("C2", carbon, 0, 1.5f, 0, 0, 0, 0, 1);
    }
    // Cancelling keeps the first row as pivot.
    dialogs.choiceAnswer = -1;
    SendMenuCommand(PanelOf(z), ID_ZSCATTERER_MENU_ATOM_CHANGE_PIVOT);
    EXPECT_EQ(z.GetPivotAtom(), 0);
    EXPECT_EQ(dialogs.calls.back().message, "Choose the new Pivot atom");
    EXPECT_EQ(dialogs.calls.back().choices, (std::vector<std::string>{"ZAtom:C1", "ZAtom:C2"}));
    dialogs.choiceAnswer = 1;
    SendMenuCommand(PanelOf(z), ID_ZSCATTERER_MENU_ATOM_CHANGE_PIVOT);
    EXPECT_EQ(z.GetPivotAtom(), 1);
    // Row 1 now sits at the fragment's position.
    z.UpdateCoordinates();
    // The coordinates are orthonormal, while the fragment's position is fractional. The conversion
    // below overwrites these copies in place, after which they can be compared with the 0.1 and
    // 0.3 from AddFragment.
    float x = z.GetOrthXCoords()(1), y = z.GetOrthYCoords()(1), zz = z.GetOrthZCoords()(1);
    crystal->OrthonormalToFractional(x, y, zz);
    EXPECT_NEAR(x, 0.1f, 1e-5f);
    EXPECT_NEAR(zz, 0.3f, 1e-5f);
}

TEST_F(ScattererWindowTest, FenskeHallExportAndImportGoThroughTheChosenFiles)
{
    ZScatterer& z = AddFragment();
    {
        CoutCapture out;
        z.AddAtom("C1", carbon, 0, 0, 0, 0, 0, 0, 1);
        z.AddAtom("O2", oxygen, 0, 1.25f, 0, 0, 0, 0, 1);
    }
    // A relative name, so the file lands in the working directory, where the stream below and the
    // later import find it.
    fileAnswers = {"frag.fhz"};
    SendMenuCommand(PanelOf(z), ID_ZSCATTERER_MENU_FILE_EXPORT_FHZ);
    ASSERT_EQ(fileDialogs.size(), 1u);
    EXPECT_EQ(fileDialogs[0], "Choose a file|*.fhz|" + std::to_string(wxFD_SAVE));
    std::ostringstream expected;
    // The expected text comes from exporting directly. The test therefore checks that the menu
    // writes the same text to the chosen file, not what the format looks like.
    z.ExportFenskeHallZMatrix(expected);
    std::ifstream written("frag.fhz");
    std::stringstream text;
    text << written.rdbuf();
    EXPECT_EQ(text.str(), expected.str());

    // An empty fragment, so the two rows counted later can only come from the file.
    ZScatterer& copy = AddFragment();
    fileAnswers = {"frag.fhz"};
    {
        CoutCapture out;
        SendMenuCommand(PanelOf(copy), ID_ZSCATTERER_MENU_FILE_IMPORT_FHZ);
    }
    EXPECT_EQ(fileDialogs.back(), "Choose a file|*.fhz|" + std::to_string(wxFD_OPEN | wxFD_FILE_MUST_EXIST));
    ASSERT_EQ(copy.GetZAtomRegistry().GetCount(), 2);
    // The looser tolerance allows for the length having passed through text.
    EXPECT_NEAR(copy.GetBondLength(1), 1.25f, 1e-4f);
    // The new rows show their windows.
    EXPECT_NE(RowWindow(copy, 1), nullptr);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(ScattererWindowTest, FenskeHallFileThatCannotBeOpenedOrWrittenIsReported)
{
    ZScatterer& z = AddFragment();
    // The directory does not exist, so opening the file must fail.
    fileAnswers = {"no/such/dir/in.fhz"};
    {
        CoutCapture out;
        SendMenuCommand(PanelOf(z), ID_ZSCATTERER_MENU_FILE_IMPORT_FHZ);
    }
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0],
              "Error|WXZScatterer::OnMenuImportZMatrix() : Error opening file for input:no/such/dir/in.fhz");

    // A refused export (a dummy row cannot be written) leaves an existing file alone.
    {
        CoutCapture out;
        z.AddAtom("X1", nullptr, 0, 0, 0, 0, 0, 0, 1);
    }
    {
        // The inner block closes the stream, so the text is on disk before the export is tried.
        std::ofstream old("keep.fhz");
        old << "precious\n";
    }
    // Two exports follow and each takes one answer: the refused one gets keep.fhz, the one from
    // the good fragment gets the path that cannot be opened.
    fileAnswers = {"keep.fhz", "no/such/dir/out.fhz"};
    {
        CoutCapture out;
        SendMenuCommand(PanelOf(z), ID_ZSCATTERER_MENU_FILE_EXPORT_FHZ);
    }
    std::ifstream in("keep.fhz");
    std::string line;
    std::getline(in, line);
    // The refusal has to come before the target is truncated, otherwise this line would be gone.
    EXPECT_EQ(line, "precious");
    ASSERT_EQ(Messages().size(), 2u);

    // A fragment without a dummy row, so the failure below comes from the path and not from the
    // content.
    ZScatterer& good = AddFragment();
    {
        CoutCapture out;
        good.AddAtom("C1", carbon, 0, 0, 0, 0, 0, 0, 1);
        SendMenuCommand(PanelOf(good), ID_ZSCATTERER_MENU_FILE_EXPORT_FHZ);
    }
    ASSERT_EQ(Messages().size(), 3u);
    // Only the start of the message and the file name are fixed; the wording between them may
    // change.
    EXPECT_EQ(Messages()[2].rfind("Error|WXZScatterer::OnMenuExportZMatrix()", 0), 0u);
    EXPECT_NE(Messages()[2].find("no/such/dir/out.fhz"), std::string::npos);
}

} // namespace
} // namespace KestrixTest
