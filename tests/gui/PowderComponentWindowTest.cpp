// The panels of the powder-pattern components: background and crystalline phase.
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include "PowderWindowTestSupport.h"
#include "diffraction/PowderPatternBackground.h"
#include "diffraction/PowderPatternDiffraction.h"
#include "gui/StringConversion.h"
#include "gui/WXField.h"
#include "gui/WXFieldOption.h"
#include "gui/WXFieldRefPar.h"
#include "gui/WXPowderPattern.h"
#include "gui/WXPowderPatternBackground.h"
#include "gui/WXPowderPatternDiffraction.h"
#include "gui/WXRegistry.h"
#include "gui/WXTextureMarchDollase.h"

namespace KestrixTest {
namespace {

// Gives an empty string when the file cannot be opened, so a missing file shows up as a failed
// comparison rather than as an error here.
std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The items of a popup menu, without the title the toolkit shows as items.
std::vector<std::pair<int, std::string>> ItemsOf(wxMenu* menu)
{
    // Separators have negative ids in wxWidgets, so the id check drops them as well as the title.
    // Labels are taken by GetItemLabel(), which keeps any mnemonic marks and accelerators.
    std::vector<std::pair<int, std::string>> items;
    for (wxMenuItem* item : menu->GetMenuItems())
        if (item->GetId() >= 0) items.emplace_back(item->GetId(), FromWxString(item->GetItemLabel()));
    return items;
}

// The pointers stay null until a test calls Show(), which therefore has to be its first step.
class PhaseWindowTest : public PowderWindowTest {
protected:
    void Show()
    {
        // The two crystals get different cell sizes, 5.0 and 5.6, so that exchanging one for the
        // other visibly changes the pattern.
        quartz = &MakeCrystal("quartz", 5.0f);
        salt = &MakeCrystal("salt", 5.6f);
        ShowPattern(10, 0.05f, 1000);
        // The phase needs both a pattern to belong to and a crystal to refer to, so it is added
        // after them, and its panel is looked up last.
        phase = &AddPhase(*quartz);
        phasePanel = PhasePanel(*phase);
        ASSERT_NE(phasePanel, nullptr);
    }
    // Reads the button afresh on each call, so a changed caption is seen without refreshing
    // anything in the test.
    std::string Caption() const { return FromWxString(phasePanel->GetCrystalField()->GetButton()->GetLabel()); }

    Crystal* quartz = nullptr;
    Crystal* salt = nullptr;
    PowderPatternDiffraction* phase = nullptr;
    WXPowderPatternDiffraction* phasePanel = nullptr;
};

TEST_F(PhaseWindowTest, PanelShowsProfileCrystalBisoAndTexture)
{
    Show();
    EXPECT_TRUE(panel->GetComponentRegistryWindow()->GetChildList().Holds(phasePanel));
    EXPECT_EQ(phasePanel->GetTitle()->GetLabelControl()->GetLabel(), "PowderPatternDiffraction");
    EXPECT_EQ(phasePanel->GetTitle()->GetLabelControl()->GetForegroundColour(), wxColour(0, 255, 0));
    EXPECT_EQ(ItemsOf(phasePanel->GetMenuBar()->GetMenu(27)),
              (std::vector<std::pair<int, std::string>>{{111, "Save HKL Fcalc"}}));
    EXPECT_EQ(phasePanel->GetMenuBar()->GetButton(0)->GetLabel(), "Object");

    // Menu bar, profile type, crystal, U V W Eta0 Eta1, Global Biso, texture.
    WXQuorObjBasicList& rows = phasePanel->GetChildList();
    // Stops the test if the count is off, because fixed positions are read below: 1 menu bar + 1
    // option + 1 crystal + 5 profile fields + 1 Biso + 1 texture = 10.
    ASSERT_EQ(rows.GetCount(), 10);
    // The list holds base class pointers; the cast gives null if another kind of row stands here.
    auto* option = dynamic_cast<WXFieldOption*>(rows.Get(1));
    ASSERT_NE(option, nullptr);
    EXPECT_EQ(option->GetOption()->GetName(), "Profile Type");
    EXPECT_EQ(rows.Get(2), phasePanel->GetCrystalField());
    EXPECT_EQ(phasePanel->GetCrystalField()->GetButton()->GetId(), ID_POWDERDIFFRACTION_CRYSTAL);
    EXPECT_EQ(Caption(), "quartz");
    // The three arrays run in parallel, and entry i belongs to row 3 + i: U is row 3 and Eta1 row
    // 7, which leaves row 8 for the Global Biso.
    const char* const labels[5] = {"U:", "V:", "W:", "Eta0:", "Eta1:"};
    const char* const names[5] = {"U", "V", "W", "Eta0", "Eta1"};
    const int widths[5] = {90, 90, 90, 50, 50};
    for (int i = 0; i < 5; ++i) {
        WXFieldRefPar* field = phasePanel->GetProfileField(i);
        ASSERT_NE(field, nullptr) << names[i];
        EXPECT_EQ(rows.Get(3 + i), field);
        EXPECT_EQ(field->GetLabelControl()->GetLabel(), labels[i]);
        EXPECT_EQ(field->GetPar()->GetName(), names[i]);
        // A lower bound only, since a control may be made wider to show a whole number such as the
        // one tested next.
        EXPECT_GE(field->GetTextControl()->GetMinSize().GetWidth(), widths[i]) << names[i];
        EXPECT_TRUE(ShowsWhole(field->GetTextControl(), "-0.000000")) << names[i];
    }
    ASSERT_NE(phasePanel->GetGlobalBisoField(), nullptr);
    EXPECT_EQ(rows.Get(8), phasePanel->GetGlobalBisoField());
    EXPECT_EQ(phasePanel->GetGlobalBisoField()->GetLabelControl()->GetLabel(), "Global Biso");
    EXPECT_EQ(phasePanel->GetGlobalBisoField()->GetPar()->GetName(), "Global Biso");
    EXPECT_EQ(rows.Get(9), phasePanel->GetTexturePanel());
    // Compares addresses: the texture panel must work on the phase's own texture object, not on a
    // copy.
    EXPECT_EQ(&phasePanel->GetTexturePanel()->GetTexture(), &phase->GetTexture());
}

TEST_F(PhaseWindowTest, ChoosingAnotherCrystalChangesCaptionAndReflections)
{
    Show();
    // The pattern is calculated before it is read, so that the curve kept for comparison belongs
    // to quartz.
    pattern->Prepare();
    const QuorVector<float> before = pattern->GetCalculatedPattern();

    // An answer of -1 stands for a cancelled choice: the dialog opens, but crystal and caption
    // stay as they were.
    dialogs.choiceAnswer = -1;
    ClickButton(phasePanel->GetCrystalField()->GetButton());
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].message, "Choose a Crystal Structure:");
    EXPECT_EQ(dialogs.calls[0].window, phasePanel);
    EXPECT_EQ(&phase->GetCrystal(), quartz);
    EXPECT_EQ(Caption(), "quartz");

    dialogs.choiceAnswer = ChoiceOf(*salt);
    ClickButton(phasePanel->GetCrystalField()->GetButton());
    EXPECT_EQ(&phase->GetCrystal(), salt);
    EXPECT_EQ(Caption(), "salt");
    // The larger cell moves the peaks.
    pattern->Prepare();
    const QuorVector<float> after = pattern->GetCalculatedPattern();
    // The loop below reads both curves with one index, so they must have equal length.
    ASSERT_EQ(after.size(), before.size());
    long moved = 0;
    // Adds 1 for each point that changed by more than a thousandth of the old maximum. With a
    // maximum of 500, a change of 0.4 would not count and one of 0.6 would, which keeps rounding
    // noise out.
    for (long i = 0; i < after.size(); ++i) moved += std::fabs(after(i) - before(i)) > 1e-3f * before.max();
    EXPECT_GT(moved, 10);
}

TEST_F(PhaseWindowTest, SaveHKLFcalcWritesTheReflectionListing)
{
    Show();
    // The reflections have to be calculated before they can be listed.
    pattern->Prepare();
    fileAnswers = {"fcalc.txt"};
    SendMenuCommand(phasePanel->GetMenuBar(), ID_POWDERDIFFRACTION_MENU_SAVEHKLFCALC);
    ASSERT_EQ(fileDialogs.size(), 1u);
    EXPECT_EQ(fileDialogs[0], "Choose a file to save to|*.txt|" + std::to_string(wxFD_SAVE | wxFD_OVERWRITE_PROMPT));
    // The phase prints the same listing into memory, so the test does not depend on particular
    // numbers.
    std::ostringstream expected;
    phase->PrintStructureFactors(expected);
    EXPECT_EQ(ReadWhole("fcalc.txt"), expected.str());
    // Two empty texts would also be equal; finding this heading shows that there was a listing to
    // compare.
    EXPECT_NE(expected.str().find(" Number of reflections:"), std::string::npos);

    // One answer serves two commands. The first gets a path in a folder that does not exist, the
    // second finds no answer left and counts as a cancel. Neither may leave a message, and the
    // dialogs add up to 1 + 2 = 3.
    fileAnswers = {"no such folder/fcalc.txt"};
    SendMenuCommand(phasePanel->GetMenuBar(), ID_POWDERDIFFRACTION_MENU_SAVEHKLFCALC);
    SendMenuCommand(phasePanel->GetMenuBar(), ID_POWDERDIFFRACTION_MENU_SAVEHKLFCALC);
    EXPECT_EQ(fileDialogs.size(), 3u);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(PhaseWindowTest, RefreshFromTheWorkerReachesThePhaseRows)
{
    Show();
    // Index 2 is W, in the order U, V, W, Eta0, Eta1.
    RefinablePar* w = phasePanel->GetProfileField(2)->GetPar();
    // Changes the parameter behind the panel's back. W must not be 0 here, or doubling it would
    // leave the text the same and the last check would fail.
    w->SetValue(2 * w->GetValue());
    const std::string shown = TextOf(phasePanel->GetProfileField(2)->GetTextControl());
    std::thread worker([this]() { panel->PullFromObject(); });
    // Joining first means the worker's refresh is over, so old text in the control shows that the
    // update is still queued and not merely late.
    worker.join();
    EXPECT_EQ(TextOf(phasePanel->GetProfileField(2)->GetTextControl()), shown) << "controls wait for the main thread";
    ProcessPending();
    // The text is compared with the display value, which is what the field shows, and with a
    // tolerance because the text is rounded.
    EXPECT_NEAR(std::stof(TextOf(phasePanel->GetProfileField(2)->GetTextControl())), w->GetDisplayValue(), 1e-6);
    EXPECT_NE(TextOf(phasePanel->GetProfileField(2)->GetTextControl()), shown);
}

class BackgroundWindowTest : public PowderWindowTest {
protected:
    void Show()
    {
        ShowPattern(10, 0.05f, 1000);
        // The component joins a pattern whose panel is already open, and its window is asked for
        // only afterwards.
        background = new PowderPatternBackground;
        pattern->AddComponent(*background);
        backgroundPanel = dynamic_cast<WXPowderPatternBackground*>(background->WXGetWindow());
        ASSERT_NE(backgroundPanel, nullptr);
    }
    // Goes through the menu bar as a user's choice would, so the command has to travel up to the
    // panel. Set fileAnswers beforehand.
    void Import() { SendMenuCommand(backgroundPanel->GetMenuBar(), ID_POWDERBACKGROUND_MENU_IMPORT); }

    PowderPatternBackground* background = nullptr;
    WXPowderPatternBackground* backgroundPanel = nullptr;
};

TEST_F(BackgroundWindowTest, PanelHasOnlyItsImportMenu)
{
    Show();
    EXPECT_EQ(backgroundPanel->GetTitle()->GetLabelControl()->GetLabel(), "PowderPatternBackground");
    EXPECT_EQ(backgroundPanel->GetTitle()->GetLabelControl()->GetForegroundColour(), wxColour(0, 255, 0));
    ASSERT_EQ(backgroundPanel->GetMenuBar()->GetMenuCount(), 1);
    EXPECT_EQ(backgroundPanel->GetMenuBar()->GetButton(0)->GetLabel(), "Object");
    EXPECT_EQ(ItemsOf(backgroundPanel->GetMenuBar()->GetMenu(27)),
              (std::vector<std::pair<int, std::string>>{{109, "Import"}}));
    EXPECT_EQ(backgroundPanel->GetChildList().GetCount(), 1) << "the menu bar only";
}

TEST_F(BackgroundWindowTest, ImportGivesThePointsAndNoRows)
{
    Show();
    // Each line holds an angle in degrees and an intensity.
    fileAnswers = {WriteFile("background.dat", "10 100\n30 80\n50 60\n60 55\n")};
    Import();
    ASSERT_EQ(fileDialogs.size(), 1u);
    EXPECT_EQ(fileDialogs[0], "Choose background file with 2Theta Ibackgd|*.*|" +
                                  std::to_string(wxFD_OPEN | wxFD_FILE_MUST_EXIST));
    ASSERT_EQ(background->GetPointCount(), 4);
    // Angles are stored in radians: the second line's 30 becomes about 0.5236. Checking index 1
    // also shows that the order of the lines is kept.
    EXPECT_FLOAT_EQ(background->GetPoint2Theta()(1), static_cast<float>(30 * kDegToRad));
    EXPECT_FLOAT_EQ(background->GetPointIntensity()(1), 80.0f);
    // Four points were read, yet the menu bar is still the only child, as the points get no rows
    // of their own.
    EXPECT_EQ(backgroundPanel->GetChildList().GetCount(), 1);
    EXPECT_TRUE(Messages().empty());

    // A file that cannot be read is reported; the points stay. A cancel does nothing.
    fileAnswers = {"missing-background.dat"};
    // This call uses up the single answer, the missing file; the next one finds none and acts as
    // the cancel.
    Import();
    Import();
    EXPECT_EQ(background->GetPointCount(), 4);
    const std::vector<std::string> messages = Messages();
    // One message for two imports: the failed read is reported and the cancel is not. It must name
    // the file, so the user can tell what went wrong.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("missing-background.dat"), std::string::npos) << messages[0];
}

} // namespace
} // namespace KestrixTest
