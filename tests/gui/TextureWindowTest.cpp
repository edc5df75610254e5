// The texture panel of a crystalline phase and its phase rows.
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include "PowderWindowTestSupport.h"
#include "diffraction/PowderPatternDiffraction.h"
#include "gui/StringConversion.h"
#include "gui/WXField.h"
#include "gui/WXFieldRefPar.h"
#include "gui/WXPowderPattern.h"
#include "gui/WXPowderPatternDiffraction.h"
#include "gui/WXRegistry.h"
#include "gui/WXTextureMarchDollase.h"

namespace KestrixTest {
namespace {

// Counts overlapping matches as well, since the search resumes one character after the last match:
// "aa" is found twice in "aaa".
long CountOf(const std::string& text, const std::string& what)
{
    long count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

// Adds one crystalline phase to the powder pattern of the base fixture and keeps hold of its
// texture panel. Each test calls Show first, as both pointers are null until then.
class TextureWindowTest : public PowderWindowTest {
protected:
    // A phase whose texture already has `phases` phases when its panel is built.
    void Show(int phases = 0)
    {
        Crystal& crystal = MakeCrystal("quartz");
        ShowPattern(10, 0.05f, 1000);
        auto* newPhase = new PowderPatternDiffraction;
        newPhase->SetCrystal(crystal);
        // The fractions rise in steps of 0.25, so rows can be told apart: Show(2) gives 0.25 and
        // 0.5. Each phase has March coefficient 0.5 and direction 0 0 1.
        for (int i = 0; i < phases; ++i) newPhase->GetTexture().AddPhase(0.25f * (i + 1), 0.5f, 0, 0, 1);
        // Comes after the texture phases are added, so that the panel has to build rows for phases
        // it never saw being added. The fixture does not delete the new object.
        pattern->AddComponent(*newPhase);
        phase = newPhase;
        texturePanel = PhasePanel(*phase)->GetTexturePanel();
        ASSERT_NE(texturePanel, nullptr);
    }
    TextureMarchDollase& Texture() { return phase->GetTexture(); }
    WXQuorObjBasicList& Rows() { return texturePanel->GetPhaseRegistryWindow()->GetChildList(); }
    // Gives null if the row is of another type. The index follows the order of the phase registry.
    WXTexturePhaseMarchDollase* Row(long i) { return dynamic_cast<WXTexturePhaseMarchDollase*>(Rows().Get(i)); }
    void AddPhaseCommand() { SendMenuCommand(texturePanel->GetMenuBar(), ID_TEXTURE_MENU_ADDPHASE); }

    PowderPatternDiffraction* phase = nullptr;
    // Points into the pattern's panel, so it is stale once that panel is destroyed and must be
    // fetched again from the new one.
    WXTextureMarchDollase* texturePanel = nullptr;
};

TEST_F(TextureWindowTest, PanelHasTheAddPhaseMenuAndThePhaseRegistry)
{
    Show();
    EXPECT_EQ(texturePanel->GetTitle()->GetLabelControl()->GetLabel(), "TextureMarchDollase");
    EXPECT_EQ(TextOf(texturePanel->GetTitle()->GetTextControl()), "TextureMarchDollase");
    ASSERT_EQ(texturePanel->GetMenuBar()->GetMenuCount(), 1);
    EXPECT_EQ(texturePanel->GetMenuBar()->GetButton(0)->GetLabel(), "Phases");
    wxMenu* menu = texturePanel->GetMenuBar()->GetMenu(ID_TEXTURE_MENU_PHASES);
    ASSERT_NE(menu, nullptr);
    wxMenuItem* add = menu->FindItem(ID_TEXTURE_MENU_ADDPHASE);
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->GetItemLabel(), "Add Phase");
    EXPECT_FALSE(add->IsCheckable());
    WXQuorObjBasicList& children = texturePanel->GetChildList();
    ASSERT_EQ(children.GetCount(), 2);
    EXPECT_EQ(children.Get(1), texturePanel->GetPhaseRegistryWindow());
    // The list of phases is headed like every other list of a panel.
    EXPECT_EQ(texturePanel->GetPhaseRegistryWindow()->GetHeading()->GetLabel(), "Texture phases");
    EXPECT_EQ(Rows().GetCount(), 0);
    // The texture itself knows no window.
    EXPECT_EQ(Texture().WXGetWindow(), nullptr);
    // The unused command changes nothing.
    SendMenuCommand(texturePanel->GetMenuBar(), ID_TEXTURE_MENU_UNUSED);
    EXPECT_EQ(Texture().GetPhaseCount(), 0);
}

TEST_F(TextureWindowTest, AddPhaseAddsARowOfFixedDefaults)
{
    Show();
    // A copy, not a reference. The clock of the texture moves on, and the comparison below needs
    // the earlier value.
    const RefinableObjClock before = Texture().GetClockTexture();
    std::string printed;
    {
        // The scope limits the capture to this one command. The text is copied out before the
        // capture ends.
        CoutCapture capture;
        AddPhaseCommand();
        printed = capture.Text();
    }
    // Twice by the texture, once by the new row.
    EXPECT_EQ(CountOf(printed, "Refinable Object:TextureMarchDollase"), 3);
    ASSERT_EQ(Texture().GetPhaseCount(), 1);
    // The new phase has no weight and a March coefficient of 1, which means no preferred
    // orientation, along the direction 1 0 0. Adding it therefore leaves the texture without
    // effect until the user edits it.
    EXPECT_EQ(Texture().GetFraction(0), 0.0f);
    EXPECT_EQ(Texture().GetMarchCoeff(0), 1.0f);
    EXPECT_EQ(Texture().GetH(0), 1.0f);
    EXPECT_EQ(Texture().GetK(0), 0.0f);
    EXPECT_EQ(Texture().GetL(0), 0.0f);
    EXPECT_TRUE(before < Texture().GetClockTexture());

    ASSERT_EQ(Rows().GetCount(), 1);
    WXTexturePhaseMarchDollase* row = Row(0);
    ASSERT_NE(row, nullptr);
    // The addresses are compared in both directions: the row shows the registry's own phase, and
    // that phase knows the row as its window.
    EXPECT_EQ(&row->GetPhase(), &Texture().GetPhaseRegistry().GetByIndex(0));
    EXPECT_EQ(row->GetPhase().WXGetWindow(), row);
    // The three arrays run in the order of GetField. The names end in the index of the phase, here
    // 0, while the labels do not.
    const char* const labels[5] = {"fraction", "March Coeff.", "H", "K", "L"};
    const char* const names[5] = {"Fraction_0", "MarchCoeff_0", "H_0", "K_0", "L_0"};
    const char* const values[5] = {"0.000000", "1.000000", "1.000000", "0.000000", "0.000000"};
    for (int i = 0; i < 5; ++i) {
        WXFieldRefPar* field = row->GetField(i);
        ASSERT_NE(field, nullptr) << names[i];
        EXPECT_EQ(field->GetLabelControl()->GetLabel(), labels[i]);
        EXPECT_EQ(field->GetPar()->GetName(), names[i]);
        EXPECT_EQ(TextOf(field->GetTextControl()), values[i]) << names[i];
        // The box means "refine", so an empty box is a fixed parameter. Ticking it frees the
        // parameter, as the editing test shows.
        EXPECT_FALSE(field->GetCheckBox()->GetValue()) << names[i] << " is shown fixed";
        EXPECT_GE(field->GetTextControl()->GetMinSize().GetWidth(), 50);
        // The sample is one character longer than the values above, so a minus sign must still fit
        // in the field.
        EXPECT_TRUE(ShowsWhole(field->GetTextControl(), "-0.000000")) << names[i];
    }
}

// Both the order of the rows and the number in the parameter names must follow the order in which
// the phases were added.
TEST_F(TextureWindowTest, SecondPhaseGetsTheNextRowAndSuffix)
{
    Show();
    AddPhaseCommand();
    AddPhaseCommand();
    ASSERT_EQ(Rows().GetCount(), 2);
    EXPECT_EQ(&Row(0)->GetPhase(), &Texture().GetPhaseRegistry().GetByIndex(0));
    EXPECT_EQ(&Row(1)->GetPhase(), &Texture().GetPhaseRegistry().GetByIndex(1));
    EXPECT_EQ(Row(1)->GetField(0)->GetPar()->GetName(), "Fraction_1");
    EXPECT_EQ(Row(1)->GetField(4)->GetPar()->GetName(), "L_1");
    // The second row sits under the first.
    EXPECT_GT(Row(1)->GetPosition().y, Row(0)->GetPosition().y);
}

TEST_F(TextureWindowTest, PhasesOfAnExistingTextureGetTheirRows)
{
    Show(2);
    ASSERT_EQ(Rows().GetCount(), 2);
    EXPECT_EQ(TextOf(Row(0)->GetField(0)->GetTextControl()), "0.250000");
    // Second phase from Show(2): 0.25 * 2 = 0.5.
    EXPECT_EQ(TextOf(Row(1)->GetField(0)->GetTextControl()), "0.500000");
    EXPECT_EQ(TextOf(Row(1)->GetField(1)->GetTextControl()), "0.500000");
    EXPECT_EQ(TextOf(Row(1)->GetField(4)->GetTextControl()), "1.000000");
}

TEST_F(TextureWindowTest, EditingARowChangesThePhase)
{
    Show(1);
    const RefinableObjClock before = Texture().GetClockTexture();
    wxTextCtrl* fraction = Row(0)->GetField(0)->GetTextControl();
    TypeText(fraction, "0.4");
    PressEnter(fraction);
    EXPECT_FLOAT_EQ(Texture().GetFraction(0), 0.4f);
    // The edit must also advance the texture's clock, not only store the number.
    EXPECT_TRUE(before < Texture().GetClockTexture());
    ToggleCheckBox(Row(0)->GetField(1)->GetCheckBox(), true);
    EXPECT_FALSE(Row(0)->GetField(1)->GetPar()->IsFixed());
}

// Checks both orders of destruction: first the windows go while the objects stay, then the objects
// go while a window is open.
TEST_F(TextureWindowTest, RowsAreForgottenWhenThePanelsGo)
{
    Show(1);
    AddPhaseCommand();
    ASSERT_EQ(Rows().GetCount(), 2);
    // The pattern's panel goes, the objects stay.
    pattern->WXDestroy();
    // The base fixture's pointer referred to the window just destroyed.
    panel = nullptr;
    ProcessAll();
    // Reading the phase here is valid because only its window has gone. A pointer still kept to
    // that window would be dangling.
    EXPECT_EQ(phase->WXGetWindow(), nullptr);
    for (long i = 0; i < Texture().GetPhaseCount(); ++i)
        EXPECT_EQ(Texture().GetPhaseRegistry().GetByIndex(i).WXGetWindow(), nullptr) << i;
    // A new panel builds the rows again; then all goes with the pattern (checked under ASan).
    panel = dynamic_cast<WXPowderPattern*>(pattern->WXCreate(frame));
    ASSERT_NE(PhasePanel(*phase), nullptr);
    // The texture panel is fetched through the new phase panel, since texturePanel still points to
    // the old one. Two rows are expected: one from Show(1) and one from the command.
    EXPECT_EQ(PhasePanel(*phase)->GetTexturePanel()->GetPhaseRegistryWindow()->GetChildList().GetCount(), 2);
    // The new panel is still open at this point, so the objects have to take their windows with
    // them.
    pattern.reset();
    ProcessAll();
}

} // namespace
} // namespace KestrixTest
