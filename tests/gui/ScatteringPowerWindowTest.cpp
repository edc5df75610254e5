// The panels of the atomic and fullerene scattering powers.
#include "CrystalWindowTestSupport.h"
#include "framework/RefinablePar.h"
#include "gui/WXCrystal.h"
#include "gui/WXField.h"
#include "gui/WXFieldRefPar.h"
#include "gui/ParFieldHelpers.h"
#include "gui/WXScatteringPowerAtom.h"
#include "gui/WXScatteringPowerFullerene.h"
#include "structure/ScatteringPowerAtom.h"
#include "structure/ScatteringPowerFullerene.h"

namespace KestrixTest {
namespace {

// Checks the panels of atomic and fullerene scattering powers against the objects they edit. Each
// test first calls one of the two Show helpers, which show the crystal, add a new power to it and
// return its panel, while the fixture keeps a pointer to the power. The test then types into
// fields or sends the colour command with scripted answers and compares the power, the fields and
// the recorded dialogs. Both kinds have a Biso row, but the fullerene's belongs to a separate
// atomic power inside it, which can be replaced while the panel is open.
class ScatteringPowerWindowTest : public CrystalWindowTest {
protected:
    // Name and symbol are given separately so that a test can tell them apart. The result is null
    // if the power has no panel of the expected type. Call it once per test, since a second call
    // would overwrite the stored pointer.
    WXScatteringPowerAtom* ShowAtomPower(const std::string& name, const std::string& symbol, float biso)
    {
        ShowCrystal();
        power = new ScatteringPowerAtom(name, symbol, biso);
        crystal->AddScatteringPower(power);
        return dynamic_cast<WXScatteringPowerAtom*>(power->WXGetWindow());
    }
    // Uses the default constructor, so the radius, atom count and Biso that the tests expect are
    // that constructor's defaults.
    WXScatteringPowerFullerene* ShowFullerene()
    {
        ShowCrystal();
        CoutCapture out;
        fullerene = new ScatteringPowerFullerene();
        crystal->AddScatteringPower(fullerene);
        return dynamic_cast<WXScatteringPowerFullerene*>(fullerene->WXGetWindow());
    }
    // Null until ShowAtomPower has run; the fixture does not delete it.
    ScatteringPowerAtom* power = nullptr;
    // Null until ShowFullerene has run; the fixture does not delete it.
    ScatteringPowerFullerene* fullerene = nullptr;
};

TEST_F(ScatteringPowerWindowTest, AtomPanelShowsSymbolBisoAndTheColourMenu)
{
    WXScatteringPowerAtom* panel = ShowAtomPower("Oxygen", "O", 0.75f);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetTitle()->GetLabelControl()->GetLabel(), "ScatteringPowerAtom");
    EXPECT_EQ(panel->GetTitle()->GetForegroundColour(), wxColour(0, 200, 0));
    EXPECT_EQ(TextOf(panel->GetTitle()->GetTextControl()), "Oxygen");
    EXPECT_EQ(panel->GetSymbolField()->GetLabelControl()->GetLabel(), "Symbol:");
    EXPECT_EQ(TextOf(panel->GetSymbolField()->GetTextControl()), "O");
    // The panel can be without this row, as the fullerene panel is for a while after Init, hence
    // the check before use.
    WXFieldRefPar* biso = panel->GetBisoField();
    ASSERT_NE(biso, nullptr);
    EXPECT_EQ(biso->GetLabelControl()->GetLabel(), "Biso:");
    EXPECT_EQ(biso->GetPar()->GetName(), "Biso");
    EXPECT_EQ(TextOf(biso->GetTextControl()), "0.750000");
    // The symbol and Biso share one row.
    EXPECT_EQ(panel->GetSymbolField()->GetPosition().y, biso->GetPosition().y);
    EXPECT_EQ(panel->GetMenuBar()->GetMenuCount(), 1);
    ASSERT_NE(panel->GetMenuBar()->GetMenu(35), nullptr);
    EXPECT_EQ(panel->GetMenuBar()->GetMenu(35)->FindItem(36)->GetItemLabelText(), "Set RGB Colour");

    TypeText(biso->GetTextControl(), "1.25");
    PressEnter(biso->GetTextControl());
    EXPECT_FLOAT_EQ(power->GetBiso(), 1.25f);
}

TEST_F(ScatteringPowerWindowTest, TypedSymbolReinitialisesThePowerKeepingNameAndBiso)
{
    WXScatteringPowerAtom* panel = ShowAtomPower("Metal", "H", 0.5f);
    // Remembered to show that the change reaches the derived data and does not just replace the
    // symbol text.
    const int hydrogenIndex = power->GetDynPopCorrIndex();
    wxTextCtrl* symbol = panel->GetSymbolField()->GetTextControl();
    TypeText(symbol, "Fe");
    PressEnter(symbol);
    EXPECT_EQ(power->GetSymbol(), "Fe");
    EXPECT_EQ(power->GetName(), "Metal");
    EXPECT_FLOAT_EQ(power->GetBiso(), 0.5f);
    // Iron's atomic number, looked up again from the new symbol.
    EXPECT_EQ(power->GetAtomicNumber(), 26);
    EXPECT_NE(power->GetDynPopCorrIndex(), hydrogenIndex);

    // A symbol the tables lack is reported and leaves the power as it was;
    // the field then shows the symbol the power holds.
    TypeText(symbol, "Xq");
    {
        CoutCapture out;
        PressEnter(symbol);
    }
    EXPECT_EQ(power->GetSymbol(), "Fe");
    EXPECT_EQ(power->GetAtomicNumber(), 26);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].rfind("Error|", 0), 0u);
    EXPECT_NE(Messages()[0].find("Xq"), std::string::npos);
    EXPECT_EQ(TextOf(symbol), "Fe");
}

TEST_F(ScatteringPowerWindowTest, RGBColourTakesAllThreeComponentsOrNone)
{
    WXScatteringPowerAtom* panel = ShowAtomPower("O", "O", 1.0f);
    // Three different values, so each dialog's default text shows which component it was taken
    // from.
    power->SetRGBColour(1.0f, 0.5f, 0.25f);

    // Cancelling the green dialog after accepting red changes nothing.
    dialogs.textAnswers = {"0.1", DialogScript::kCancel};
    SendMenuCommand(panel, ID_SCATTPOW_MENU_COLOUR_SETRGB);
    // The accepted 0.1 must not reach the power, which means the components are only stored once
    // all three dialogs are answered.
    EXPECT_FLOAT_EQ(power->GetRGBColour()[0], 1.0f);
    // Blue is not asked for after the cancel.
    ASSERT_EQ(dialogs.calls.size(), 2u);
    EXPECT_EQ(dialogs.calls[0].caption, "Enter Red component (0.<r<1.)");
    EXPECT_EQ(dialogs.calls[0].message, "Red");
    // "%g": no trailing zeros.
    EXPECT_EQ(dialogs.calls[0].defaultText, "1");
    EXPECT_EQ(dialogs.calls[1].caption, "Enter Green component (0.<g<1.)");
    EXPECT_EQ(dialogs.calls[1].defaultText, "0.5");

    // Clears the first run's calls, so that index 2 is the blue dialog of this run.
    dialogs.calls.clear();
    dialogs.textAnswers = {"1.5", "0.2", "abc"};
    SendMenuCommand(panel, ID_SCATTPOW_MENU_COLOUR_SETRGB);
    ASSERT_EQ(dialogs.calls.size(), 3u);
    EXPECT_EQ(dialogs.calls[2].caption, "Enter Blue component (0.<b<1.)");
    EXPECT_EQ(dialogs.calls[2].message, "Blue");
    // Blue still has its starting value because the cancelled run stored nothing.
    EXPECT_EQ(dialogs.calls[2].defaultText, "0.25");
    // Not checked against the range; a text that is not a number reads 0.
    EXPECT_FLOAT_EQ(power->GetRGBColour()[0], 1.5f);
    EXPECT_FLOAT_EQ(power->GetRGBColour()[1], 0.2f);
    EXPECT_FLOAT_EQ(power->GetRGBColour()[2], 0.0f);
}

TEST_F(ScatteringPowerWindowTest, FullerenePanelShowsTheShellAndTheBisoOfItsAtoms)
{
    WXScatteringPowerFullerene* panel = ShowFullerene();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetTitle()->GetForegroundColour(), wxColour(0, 200, 0));
    struct Row {
        WXFieldRefPar* field;
        const char* label;
        const char* par;
        const char* text;
    };
    const Row rows[] = {{panel->GetRadiusField(), "Radius:", "Radius", "3.560000"},
                        {panel->GetAtomCountField(), "Number of atoms:", "NbAtom", "60.000000"},
                        {panel->GetBisoField(), "Biso:", "Biso", "1.000000"}};
    // Below any position inside the panel, so the first row passes the comparison.
    int lastY = -1;
    for (const Row& row : rows) {
        ASSERT_NE(row.field, nullptr) << row.label;
        EXPECT_EQ(row.field->GetLabelControl()->GetLabel(), row.label);
        EXPECT_EQ(row.field->GetPar()->GetName(), row.par);
        EXPECT_EQ(TextOf(row.field->GetTextControl()), row.text);
        // Each row must lie strictly lower than the one before, so the order of the array is the
        // order on screen.
        EXPECT_GT(row.field->GetPosition().y, lastY) << "one row under the other";
        lastY = row.field->GetPosition().y;
    }
    ASSERT_NE(panel->GetMenuBar()->GetMenu(35), nullptr);

    // The Biso row is the shell atoms' parameter, not one of the shell.
    ScatteringPowerAtom& atoms = fullerene->GetAtomScatteringPower();
    // The parameter is looked up by the address of the atoms' Biso value, and the row must hold
    // that same object, not one with an equal value.
    EXPECT_EQ(panel->GetBisoField()->GetPar(), atoms.GetPar(BisoAddress(atoms)));
    // The shell has no Biso of its own, so looking for it by name there finds nothing.
    EXPECT_EQ(FindParByName(*fullerene, "Biso"), nullptr);
    TypeText(panel->GetBisoField()->GetTextControl(), "2");
    PressEnter(panel->GetBisoField()->GetTextControl());
    EXPECT_FLOAT_EQ(atoms.GetBiso(), 2.0f);
}

TEST_F(ScatteringPowerWindowTest, FullereneBisoRowFollowsTheNewAtomsWhenTheShellIsReinitialised)
{
    WXScatteringPowerFullerene* panel = ShowFullerene();
    {
        CoutCapture out;
        // As loading a working set does: the shell's atomic power is replaced.
        fullerene->Init("C70", 70, 4.0f, 1.5f, "C");
    }
    // The old row went with the old parameter.
    EXPECT_EQ(panel->GetBisoField(), nullptr);
    // Init removes the row but does not bring a new one; the refresh creates it for the current
    // atoms. Until then the getter returns null.
    panel->PullFromObject();
    ASSERT_NE(panel->GetBisoField(), nullptr);
    // Fetched after Init, because a reference taken earlier would belong to the replaced atomic
    // power.
    ScatteringPowerAtom& atoms = fullerene->GetAtomScatteringPower();
    EXPECT_EQ(panel->GetBisoField()->GetPar(), atoms.GetPar(BisoAddress(atoms)));
    EXPECT_EQ(TextOf(panel->GetBisoField()->GetTextControl()), "1.500000");
    EXPECT_EQ(panel->GetBisoField()->GetLabelControl()->GetLabel(), "Biso:");
    EXPECT_EQ(TextOf(panel->GetRadiusField()->GetTextControl()), "4.000000");
    // The new row has to return to its place under the atom count, even though it was created
    // later than the others.
    EXPECT_GT(panel->GetBisoField()->GetPosition().y, panel->GetAtomCountField()->GetPosition().y);
}

} // namespace
} // namespace KestrixTest
