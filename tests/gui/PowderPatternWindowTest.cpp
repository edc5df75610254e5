// The panel of a powder pattern: its rows, menus and commands.
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "PowderWindowTestSupport.h"
#include "diffraction/PowderPatternBackground.h"
#include "diffraction/PowderPatternDiffraction.h"
#include "gui/StringConversion.h"
#include "gui/WXField.h"
#include "gui/WXFieldParLinked.h"
#include "gui/WXFieldRefPar.h"
#include "gui/WXPowderPattern.h"
#include "gui/WXPowderPatternBackground.h"
#include "gui/WXPowderPatternDiffraction.h"
#include "gui/WXPowderPatternGraph.h"
#include "gui/WXRadiation.h"
#include "gui/WXRegistry.h"

namespace KestrixTest {
namespace {

using Item = std::pair<int, std::string>;

// Pairs each item's id with its label in menu order, so a single vector comparison checks ids,
// labels, order and completeness together. Filtering on negative ids also drops separators, since
// wxID_SEPARATOR is negative, so a separator added to a menu does not disturb the expected lists.
std::vector<Item> ItemsOf(wxMenu* menu)
{
    std::vector<Item> items;
    // The toolkit shows a popup menu's title as items of its own.
    for (wxMenuItem* item : menu->GetMenuItems())
        if (item->GetId() >= 0) items.emplace_back(item->GetId(), FromWxString(item->GetItemLabel()));
    return items;
}

// A file that cannot be opened yields an empty string, not an error. A caller comparing the result
// with a non-empty text therefore still fails when the file was never written.
std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(PowderWindowTest, PanelShowsItsRowsInOrder)
{
    // ShowPattern returns the result of a dynamic_cast, so null here means that the pattern
    // created no window or one of another type. The check has to be fatal because the lines below
    // dereference panel.
    ASSERT_NE(ShowPattern(), nullptr);
    EXPECT_EQ(pattern->WXGetWindow(), panel);
    EXPECT_EQ(panel->GetTitle()->GetLabelControl()->GetLabel(), "PowderPattern");
    EXPECT_EQ(panel->GetTitle()->GetLabelControl()->GetForegroundColour(), wxColour(255, 0, 0));
    EXPECT_EQ(TextOf(panel->GetTitle()->GetTextControl()), "powder");

    // Menu bar, radiation, three 2theta corrections, sin(theta)/lambda limit, components.
    WXQuorObjBasicList& rows = panel->GetChildList();
    // The count is asserted before any row is fetched by index, so a missing row ends the test
    // here and does not lead to a read past the end of the list.
    ASSERT_EQ(rows.GetCount(), 7);
    EXPECT_EQ(rows.Get(0), panel->GetMenuBar());
    EXPECT_EQ(rows.Get(1), panel->GetRadiationRow());
    EXPECT_EQ(pattern->GetRadiation().WXGetRadiationWindow(), panel->GetRadiationRow());
    const char* const labels[3] = {"2theta zero:", "2theta displacement:", "2theta transparency:"};
    const char* const names[3] = {"2Theta0", "2ThetaDispl", "2ThetaTransp"};
    // The corrections follow the menu bar (row 0) and the radiation row (row 1), so correction i
    // sits at row 2 + i: i = 0 is row 2 and i = 2 is row 4. That leaves rows 5 and 6 for the limit
    // and the components.
    for (int i = 0; i < 3; ++i) {
        WXFieldRefPar* field = panel->GetCorrectionField(i);
        ASSERT_NE(field, nullptr) << names[i];
        EXPECT_EQ(rows.Get(2 + i), field);
        EXPECT_EQ(field->GetLabelControl()->GetLabel(), labels[i]);
        EXPECT_EQ(field->GetPar()->GetName(), names[i]);
        EXPECT_GE(field->GetTextControl()->GetMinSize().GetWidth(), 90);
        // The shown value has no sign, but the box must also fit a negative one. Measuring
        // "-0.000000" covers the extra character, which a check against the current text would
        // miss.
        EXPECT_TRUE(ShowsWhole(field->GetTextControl(), "-0.000000"));
        EXPECT_EQ(TextOf(field->GetTextControl()), "0.000000");
    }
    EXPECT_EQ(rows.Get(5), panel->GetMaxSinThetaOvLambdaField());
    EXPECT_EQ(panel->GetMaxSinThetaOvLambdaField()->GetLabelControl()->GetLabel(), "Max Sin(theta)/lambda:");
    // ShowPattern sets no limit, so 10 is the value that a new pattern starts with.
    EXPECT_EQ(TextOf(panel->GetMaxSinThetaOvLambdaField()->GetTextControl()), "10.000000");
    EXPECT_EQ(rows.Get(6), panel->GetComponentRegistryWindow());
    EXPECT_EQ(panel->GetComponentRegistryWindow()->GetHeading()->GetLabel(), "Powder Pattern Components");
}

// The ids are written as plain numbers, while the other tests go through the ID_ names.
// Renumbering an enumerator would pass unnoticed there, because test and menu would change
// together, but it fails here.
TEST_F(PowderWindowTest, MenusHoldTheirItemsInOrder)
{
    ShowPattern();
    WXQuorMenuBar* bar = panel->GetMenuBar();
    const std::vector<std::pair<std::string, int>> menus = {
        {"Data", 27}, {"Parameters", 30}, {"Components", 43}, {"Radiation", 93}, {"Pattern", 41}};
    ASSERT_EQ(bar->GetMenuCount(), 5);
    // Buttons are looked up by their position on the bar, whereas GetMenu below takes the menu's
    // id. The two numberings are unrelated: the menu with id 93 is fourth on the bar.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(bar->GetButton(i)->GetLabel(), menus[i].first);

    EXPECT_EQ(ItemsOf(bar->GetMenu(27)), (std::vector<Item>{{82, "Save spectrum (text)"},
                                                             {83, "Simulation mode (no obs. spectrum)"},
                                                             {84, "Import Fullprof Pattern"},
                                                             {85, "Import PSI(DMC) Pattern"},
                                                             {86, "Import ILL(D1A-D1B) Pattern (D1A5)"},
                                                             {87, "Import Xdd Pattern"},
                                                             {88, "Import Sietronics CPI Pattern"},
                                                             {89, "Import 2Theta-Obs-Sigma Pattern"},
                                                             {90, "Import 2Theta-Obs Pattern"}}));
    EXPECT_EQ(ItemsOf(bar->GetMenu(30)), (std::vector<Item>{{31, "Fix all"}}));
    EXPECT_EQ(ItemsOf(bar->GetMenu(43)),
              (std::vector<Item>{{79, "Add Interpolated Background"}, {80, "Add Crystalline Phase"}}));
    // The screen order is not the id order: 95 comes before 94, and each tube's Ka12 item is
    // followed by its Ka1 item, as in 97 then 102. The comparison is sensitive to order, so
    // sorting this list by id would break it.
    EXPECT_EQ(ItemsOf(bar->GetMenu(93)), (std::vector<Item>{{95, "Neutron"},
                                                             {94, "X-Rays"},
                                                             {96, "Monochromatic Wavelength"},
                                                             {97, "X-Ray Tube Ag Ka12"},
                                                             {102, "X-Ray Tube Ag Ka1"},
                                                             {98, "X-Ray Tube Mo Ka12"},
                                                             {103, "X-Ray Tube Mo Ka1"},
                                                             {99, "X-Ray Tube Cu Ka12"},
                                                             {104, "X-Ray Tube Cu Ka1"},
                                                             {100, "X-Ray Tube Fe Ka12"},
                                                             {105, "X-Ray Tube Fe Ka1"},
                                                             {101, "X-Ray Tube Cr Ka12"},
                                                             {106, "X-Ray Tube Cr Ka1"}}));
    EXPECT_EQ(ItemsOf(bar->GetMenu(41)), (std::vector<Item>{{81, "Show Graph"},
                                                             {91, "Fit Scale for R"},
                                                             {92, "Fit Scale for Rw"},
                                                             {107, "Add 2Theta excluded region"}}));
}

TEST_F(PowderWindowTest, FixAllFixesTheCorrectionsAndShowsIt)
{
    ShowPattern();
    RefinablePar* zero = panel->GetCorrectionField(0)->GetPar();
    // Freeing the parameter in the object and then pulling gives a ticked box to start from.
    // Without that asserted start, the final check for an unticked box could pass even if the
    // command did nothing to the window.
    zero->SetFixed(false);
    panel->PullFromObject();
    ASSERT_TRUE(panel->GetCorrectionField(0)->GetCheckBox()->GetValue());
    // No PullFromObject follows, so the box can only become unticked if the command itself
    // refreshes the panel.
    Menu(ID_REFOBJ_MENU_FIXALL);
    EXPECT_TRUE(zero->IsFixed());
    EXPECT_FALSE(panel->GetCorrectionField(0)->GetCheckBox()->GetValue());
}

TEST_F(PowderWindowTest, EditedLimitGoesIntoThePatternOnly)
{
    ShowPattern();
    // A copy of the calculation clock from before the edit. If storing the limit advanced the
    // clock, the copy would compare as earlier than the current one and the last expectation would
    // fail.
    const RefinableObjClock before = pattern->GetClockCalc();
    wxTextCtrl* text = panel->GetMaxSinThetaOvLambdaField()->GetTextControl();
    TypeText(text, "0.25");
    PressEnter(text);
    EXPECT_FLOAT_EQ(pattern->GetMaxSinThetaOvLambda(), 0.25f);
    EXPECT_FALSE(before < pattern->GetClockCalc());
}

TEST_F(PowderWindowTest, SimulationModeBuildsTheGridFromTheThreeAnswers)
{
    // The starting grid differs from the requested one in minimum, step and count, so none of the
    // values checked below can be left over from before the command.
    ShowPattern(10, 0.05f, 400);
    dialogs.textAnswers = {"0", "100", "1000"};
    Menu(ID_POWDERPATTERN_MENU_SIMULATE);

    ASSERT_EQ(dialogs.calls.size(), 3u);
    // Each row holds the message, the caption and the offered default of one dialog, in the order
    // in which they are asked. The script queue is used up in that same order.
    const char* const expected[3][3] = {{"2Theta Min", "Enter minimum 2Theta (degrees)", "0"},
                                        {"2Theta Max", "Enter maximum 2Theta (degrees)", "100"},
                                        {"Number of points", "Enter the number of points", "1000"}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(dialogs.calls[i].message, expected[i][0]);
        EXPECT_EQ(dialogs.calls[i].caption, expected[i][1]);
        EXPECT_EQ(dialogs.calls[i].defaultText, expected[i][2]);
    }
    EXPECT_EQ(pattern->GetPointCount(), 1000u);
    EXPECT_FLOAT_EQ(pattern->Get2ThetaMin(), 0.0f);
    // Both end angles belong to the grid, so 1000 points span 999 intervals and the step is 100 /
    // 999, about 0.1001 degrees. Dividing by 1000 would leave the last point short of 100. The
    // pattern keeps angles in radians, hence the factor.
    EXPECT_FLOAT_EQ(pattern->Get2ThetaStep(), static_cast<float>(100.0 / 999.0 * kDegToRad));
    const QuorVector<float>& obs = pattern->GetObservedPattern();
    // ShowPattern had already filled the observed data with ones, so it is the new length, 1000
    // where there were 400, that shows the array was rebuilt. The length is asserted first to keep
    // the loop meaningful.
    ASSERT_EQ(obs.size(), 1000);
    for (long i = 0; i < obs.size(); ++i) ASSERT_EQ(obs(i), 1.0f) << i;
}

TEST_F(PowderWindowTest, SimulationModeCancelledOrWithTooFewPointsChangesNothing)
{
    // The first three cases cancel at the first, second and third dialog in turn. The others
    // answer all three with an unusable count: a single point would leave 1 - 1 = 0 intervals to
    // divide the range by, and "none" is not a number.
    const std::vector<std::vector<std::string>> cases = {
        {DialogScript::kCancel},
        {"5", DialogScript::kCancel},
        {"5", "50", DialogScript::kCancel},
        {"5", "50", "1"},
        {"5", "50", "0"},
        {"5", "50", "none"},
    };
    ShowPattern(10, 0.05f, 400);
    for (const auto& answers : cases) {
        // Clearing at each pass means that the message count after the loop refers to the last
        // case alone, the one answering "none".
        dialogs.calls.clear();
        dialogs.textAnswers.assign(answers.begin(), answers.end());
        Menu(ID_POWDERPATTERN_MENU_SIMULATE);
        // The last answer is what tells the cases apart, so it labels the failure. The minimum is
        // checked as well because the refused answers gave 5 degrees, and a command that stored it
        // before validating the count would show up here.
        EXPECT_EQ(pattern->GetPointCount(), 400u) << answers.back();
        EXPECT_FLOAT_EQ(pattern->Get2ThetaMin(), static_cast<float>(10 * kDegToRad));
        EXPECT_EQ(pattern->GetObservedPattern().size(), 400);
    }
    // Only the answers that gave a count were refused with a message.
    EXPECT_EQ(Messages().size(), 1u);
}

TEST_F(PowderWindowTest, ExcludedRegionNeedsMaxAtLeastMin)
{
    ShowPattern();
    struct Case {
        std::vector<std::string> answers;
        long regions;
    };
    // All the cases run on one pattern, so regions is the running total after each. An empty-width
    // region from 5 to 5 is accepted and makes 1, the inverted one and both cancels leave it at 1,
    // and 30 to 32.5 makes it 2.
    const Case cases[] = {
        {{"5", "5"}, 1},
        {{"5", "4"}, 1},
        {{"20", DialogScript::kCancel}, 1},
        {{DialogScript::kCancel}, 1},
        {{"30", "32.5"}, 2},
    };
    for (const Case& c : cases) {
        dialogs.textAnswers.assign(c.answers.begin(), c.answers.end());
        Menu(ID_POWDERPATTERN_MENU_ADDEXCLUDEDREGION);
        EXPECT_EQ(pattern->GetExcludedRegionCount(), c.regions) << c.answers.front();
    }
    EXPECT_FLOAT_EQ(pattern->GetExcludedRegionMin()(0), static_cast<float>(5 * kDegToRad));
    EXPECT_FLOAT_EQ(pattern->GetExcludedRegionMax()(0), static_cast<float>(5 * kDegToRad));
    EXPECT_FLOAT_EQ(pattern->GetExcludedRegionMax()(1), static_cast<float>(32.5 * kDegToRad));
    // The calls are never cleared in this test, so entries 0 and 1 are the two dialogs of the
    // first case. The second default is "5" because the minimum just typed is offered as the
    // starting maximum.
    EXPECT_EQ(dialogs.calls[0].caption, "Enter Min 2Theta to exclude (degrees):");
    EXPECT_EQ(dialogs.calls[0].message, "Min 2Theta");
    EXPECT_EQ(dialogs.calls[0].defaultText, "0");
    EXPECT_EQ(dialogs.calls[1].caption, "Enter Max 2Theta to exclude (degrees):");
    EXPECT_EQ(dialogs.calls[1].message, "Max 2Theta");
    EXPECT_EQ(dialogs.calls[1].defaultText, "5");
    // The inverted region from 5 to 4 is dropped silently: it is neither stored nor reported.
    EXPECT_TRUE(Messages().empty());
}

TEST_F(PowderWindowTest, RadiationItemsSetTheBeamAndRefreshTheRow)
{
    ShowPattern();
    struct Case {
        int id;
        int type;
        int spectrum;
        std::string tube; // "" : not set by the item
    };
    // A Ka12 item selects spectrum type 1 and the bare element name, while a Ka1 item selects type
    // 0 and the name with "A1" appended, as in "Cu" against "CuA1". For the two rows without a
    // tube name, only the radiation type is compared.
    const Case cases[] = {
        {ID_POWDERPATTERN_MENU_RADIATION_NEUTRON, 0, 0, ""},
        {ID_POWDERPATTERN_MENU_RADIATION_XRAY, 1, 0, ""},
        {ID_POWDERPATTERN_MENU_TUBE_AG_KA12, 1, 1, "Ag"},
        {ID_POWDERPATTERN_MENU_TUBE_MO_KA12, 1, 1, "Mo"},
        {ID_POWDERPATTERN_MENU_TUBE_CU_KA12, 1, 1, "Cu"},
        {ID_POWDERPATTERN_MENU_TUBE_FE_KA12, 1, 1, "Fe"},
        {ID_POWDERPATTERN_MENU_TUBE_CR_KA12, 1, 1, "Cr"},
        {ID_POWDERPATTERN_MENU_TUBE_AG_KA1, 1, 0, "AgA1"},
        {ID_POWDERPATTERN_MENU_TUBE_MO_KA1, 1, 0, "MoA1"},
        {ID_POWDERPATTERN_MENU_TUBE_CU_KA1, 1, 0, "CuA1"},
        {ID_POWDERPATTERN_MENU_TUBE_FE_KA1, 1, 0, "FeA1"},
        {ID_POWDERPATTERN_MENU_TUBE_CR_KA1, 1, 0, "CrA1"},
    };
    wxTextCtrl* shown = panel->GetRadiationRow()->GetWavelengthField()->GetTextControl();
    for (const Case& c : cases) {
        // Each pass starts again from X-rays at a wavelength of 9, which no listed tube has.
        // Otherwise the wavelength left by the previous tube would satisfy the check that the item
        // set a new one.
        pattern->SetRadiationType(1);
        pattern->SetWavelength(9.0f);
        Menu(c.id);
        const Radiation& beam = pattern->GetRadiation();
        EXPECT_EQ(beam.GetRadiationType(), c.type) << c.id;
        if (c.tube.empty()) continue;
        EXPECT_EQ(beam.GetXRayTubeName(), c.tube);
        EXPECT_EQ(beam.GetSpectrumType(), c.spectrum) << c.tube;
        EXPECT_FLOAT_EQ(beam.GetXRayTubeAlpha2Alpha1Ratio(), 0.5f) << c.tube;
        EXPECT_NE(pattern->GetWavelength(), 9.0f) << c.tube;
        // The row shows the new wavelength at once.
        EXPECT_NEAR(std::stof(TextOf(shown)), pattern->GetWavelength(), 1e-5) << c.tube;
    }
    EXPECT_TRUE(Messages().empty());
}

TEST_F(PowderWindowTest, WavelengthItemAsksAndACancelLeavesEverything)
{
    ShowPattern();
    wxTextCtrl* shown = panel->GetRadiationRow()->GetWavelengthField()->GetTextControl();
    // This accepted answer comes first because it sets both the pattern and the displayed text to
    // a known 2.5. The cancelled and refused answers further down are judged against that text.
    dialogs.textAnswers = {"2.5"};
    Menu(ID_POWDERPATTERN_MENU_RADIATION_WAVELENGTH);
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].caption, "Enter new Wavelength (Angstroems)");
    EXPECT_EQ(dialogs.calls[0].message, "new Wavelength:");
    EXPECT_EQ(dialogs.calls[0].defaultText, "1");
    EXPECT_FLOAT_EQ(pattern->GetWavelength(), 2.5f);
    EXPECT_EQ(TextOf(shown), "2.500000");

    // Changed behind the window's back: a cancelled dialog does not refresh it.
    pattern->SetWavelength(3.0f);
    // Pattern and field now disagree on purpose, 3.0 against 2.500000. If one of these answers
    // changed the pattern, the first check fails; if one merely refreshed the window, the text
    // would turn to 3.000000 and the second fails.
    for (const char* answer : {DialogScript::kCancel, "0", "not a number", "-1"}) {
        dialogs.textAnswers = {answer};
        Menu(ID_POWDERPATTERN_MENU_RADIATION_WAVELENGTH);
        EXPECT_FLOAT_EQ(pattern->GetWavelength(), 3.0f) << answer;
        EXPECT_EQ(TextOf(shown), "2.500000") << answer;
    }
    // The three refused numbers were said to be refused.
    const std::vector<std::string> messages = Messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].substr(0, 8), "Whooops|");
}

TEST_F(PowderWindowTest, AddCrystallinePhaseOffersTheCrystalsAndShowsThePhase)
{
    Crystal& quartz = MakeCrystal("quartz");
    MakeCrystal("salt");
    ShowPattern();
    // Taken after the pattern is shown, so the comparison after the cancelled choice covers just
    // what the command does. A phase created before the dialog and then abandoned would raise the
    // count.
    const long registered = gPowderPatternComponentRegistry.GetCount();

    // An answer of -1 plays a cancelled choice dialog.
    dialogs.choiceAnswer = -1;
    Menu(ID_POWDERPATTERN_MENU_COMP_ADDCRYSTALPHASE);
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].kind, "choice");
    EXPECT_EQ(dialogs.calls[0].message, "Choose a Crystal Structure:");
    EXPECT_EQ(pattern->GetComponentCount(), 0);
    EXPECT_EQ(gPowderPatternComponentRegistry.GetCount(), registered);

    // The index comes from the global registry and is not assumed to be 0. With a second crystal
    // present, a command that ignored the choice and took the other one would be caught by the
    // address comparison below.
    dialogs.choiceAnswer = ChoiceOf(quartz);
    Menu(ID_POWDERPATTERN_MENU_COMP_ADDCRYSTALPHASE);
    ASSERT_EQ(pattern->GetComponentCount(), 1);
    // Components are reached through their common base, so the cast is what proves that the menu
    // item made a crystalline phase and not some other kind.
    auto* phase = dynamic_cast<PowderPatternDiffraction*>(&pattern->GetComponent(0));
    ASSERT_NE(phase, nullptr);
    EXPECT_EQ(&phase->GetCrystal(), &quartz);
    WXPowderPatternDiffraction* phasePanel = PhasePanel(*phase);
    ASSERT_NE(phasePanel, nullptr);
    EXPECT_TRUE(panel->GetComponentRegistryWindow()->GetChildList().Holds(phasePanel));
    EXPECT_EQ(FromWxString(phasePanel->GetCrystalField()->GetButton()->GetLabel()), "quartz");
    // The panel grew to hold the phase's panel.
    EXPECT_GE(panel->GetSize().GetHeight(),
              phasePanel->GetSize().GetHeight() + panel->GetMenuBar()->GetSize().GetHeight());
}

TEST_F(PowderWindowTest, AddInterpolatedBackgroundShowsItsPanel)
{
    ShowPattern();
    Menu(ID_POWDERPATTERN_MENU_COMP_ADDBACKGROUND);
    ASSERT_EQ(pattern->GetComponentCount(), 1);
    auto* background = dynamic_cast<PowderPatternBackground*>(&pattern->GetComponent(0));
    ASSERT_NE(background, nullptr);
    // Nothing here asks for a window: the component registry shown in the panel must have built it
    // when the component was added. The check that the list holds it rules out a panel created
    // somewhere else.
    auto* backgroundPanel = dynamic_cast<WXPowderPatternBackground*>(background->WXGetWindow());
    ASSERT_NE(backgroundPanel, nullptr);
    EXPECT_TRUE(panel->GetComponentRegistryWindow()->GetChildList().Holds(backgroundPanel));
}

TEST_F(PowderWindowTest, ARefusedComponentIsNotLeftRegistered)
{
    ShowPattern();
    // Twenty components fill the pattern, so the menu command is the attempt at a twenty-first.
    // They are added directly to the object, which leaves the command as the sole source of
    // messages.
    for (int i = 0; i < 20; ++i) pattern->AddComponent(*new PowderPatternBackground);
    // Counted once the twenty are in. An equal count afterwards means that the refused background
    // is gone from the global registry too, not just absent from the pattern.
    const long registered = gPowderPatternComponentRegistry.GetCount();
    Menu(ID_POWDERPATTERN_MENU_COMP_ADDBACKGROUND);
    EXPECT_EQ(pattern->GetComponentCount(), 20);
    EXPECT_EQ(gPowderPatternComponentRegistry.GetCount(), registered);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].substr(0, 6), "Error|");
}

TEST_F(PowderWindowTest, ShowGraphOpensOneGraphAndAnotherAfterItsFrameCloses)
{
    ShowPattern();
    Menu(ID_POWDERPATTERN_MENU_GRAPH);
    WXPowderPatternGraph* graph = panel->GetGraph();
    ASSERT_NE(graph, nullptr);
    wxFrame* graphFrame = graph->GetFrame();
    EXPECT_EQ(graph->GetParent(), graphFrame);
    EXPECT_EQ(graphFrame->GetParent(), panel);
    EXPECT_EQ(graphFrame->GetTitle(), "powder");
    EXPECT_EQ(graphFrame->GetSize(), wxSize(500, 300));
    EXPECT_TRUE(graphFrame->IsShown());
    ASSERT_NE(graphFrame->GetStatusBar(), nullptr);
    EXPECT_EQ(graphFrame->GetStatusBar()->GetFieldsCount(), 2);
    // The data arrived with the panel's refresh.
    const WXPowderPatternGraph::AxisRange range = graph->GetAxisRange();
    // The axis is in degrees although the pattern stores radians. With 1000 points from 10 by
    // 0.05, the last index is 999 and its angle is 10 + 999 * 0.05 = 59.95.
    EXPECT_FLOAT_EQ(range.xMin, 10.0f);
    EXPECT_NEAR(range.xMax, 10 + 999 * 0.05f, 1e-3);
    EXPECT_EQ(range.lastShown, 999);

    // Choosing the item again must keep the existing graph. Comparing pointers shows this, since a
    // replacement would be a different object even with the same contents.
    Menu(ID_POWDERPATTERN_MENU_GRAPH);
    EXPECT_EQ(panel->GetGraph(), graph);

    // The title follows the pattern's name.
    pattern->SetName("renamed");
    panel->PullFromObject();
    EXPECT_EQ(graphFrame->GetTitle(), "renamed");

    graphFrame->Close(true);
    // Closing a frame only schedules its destruction, which the toolkit carries out at idle time.
    // Without this call the graph would still exist when the next line expects the panel to have
    // forgotten it.
    ProcessAll();
    EXPECT_EQ(panel->GetGraph(), nullptr);
    Menu(ID_POWDERPATTERN_MENU_GRAPH);
    EXPECT_NE(panel->GetGraph(), nullptr);
}

TEST_F(PowderWindowTest, PatternDeletedWithItsGraphOpen)
{
    Crystal& crystal = MakeCrystal("quartz");
    ShowPattern();
    AddPhase(crystal);
    Menu(ID_POWDERPATTERN_MENU_GRAPH);
    ASSERT_NE(panel->GetGraph(), nullptr);
    // The panel goes with the pattern, and the graph's frame is a child of the panel, so this one
    // line has to bring down the whole tree while a graph is open. TearDown resets the pointer
    // again, which does nothing once it is empty.
    pattern.reset();
    ProcessAll();
    // Nothing is left that would reach the gone panel (checked under ASan).
    EXPECT_EQ(frame->GetChildren().GetCount(), 0u);
}

TEST_F(PowderWindowTest, FitScaleWorksOnlyWithTheGraphOpen)
{
    Crystal& crystal = MakeCrystal("quartz");
    ShowPattern();
    AddPhase(crystal);
    pattern->Prepare();
    // Observed: the calculated pattern at 3 times its scale.
    QuorVector<float> obs = pattern->GetCalculatedPattern();
    obs *= 3.0f;
    pattern->SetPowderPatternObs(obs);
    const float scale = pattern->GetScaleFactor(0);

    for (int id : {ID_POWDERPATTERN_MENU_FITSCALE_R, ID_POWDERPATTERN_MENU_FITSCALE_RW}) {
        Menu(id);
        // Compared exactly, not within a tolerance, because without a graph the command must not
        // touch the scale at all. The data are already three times too high, so a fit that did run
        // would be plain to see.
        EXPECT_EQ(pattern->GetScaleFactor(0), scale) << id;
    }
    Menu(ID_POWDERPATTERN_MENU_GRAPH);
    Menu(ID_POWDERPATTERN_MENU_FITSCALE_R);
    EXPECT_NEAR(pattern->GetScaleFactor(0), 3 * scale, 1e-3 * scale);
    pattern->FitScaleFactorForRw();
    Menu(ID_POWDERPATTERN_MENU_FITSCALE_RW);
    EXPECT_NEAR(pattern->GetScaleFactor(0), 3 * scale, 1e-3 * scale);
}

TEST_F(PowderWindowTest, SaveSpectrumWritesTheListing)
{
    ShowPattern(10, 0.5f, 20);
    fileAnswers = {"spectrum.txt"};
    Menu(ID_POWDERPATTERN_MENU_SAVETEXT);
    ASSERT_EQ(fileDialogs.size(), 1u);
    EXPECT_EQ(fileDialogs[0], "Choose a file|*.txt|" + std::to_string(wxFD_SAVE | wxFD_OVERWRITE_PROMPT));
    // The expected text is produced by the pattern's own listing, so the test fixes that the
    // command writes exactly this output and nothing around it. A change in the listing's format
    // does not break it.
    std::ostringstream expected;
    pattern->PrintObsCalc(expected);
    EXPECT_EQ(ReadWhole("spectrum.txt"), expected.str());

    // A file that cannot be made, and a cancelled dialog: nothing, and no message.
    fileAnswers = {"no such folder/spectrum.txt"};
    Menu(ID_POWDERPATTERN_MENU_SAVETEXT);
    Menu(ID_POWDERPATTERN_MENU_SAVETEXT);
    EXPECT_EQ(fileDialogs.size(), 3u);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(PowderWindowTest, EachImportItemReachesItsImporter)
{
    ShowPattern(10, 0.05f, 400);
    struct Case {
        int id;
        std::string wildcard;
        std::string importer;
    };
    // Every importer is given the same missing file. The failure text names the function that was
    // called, so it reveals which importer an item is wired to without needing a sample file for
    // each format.
    const Case cases[] = {
        {ID_POWDERPATTERN_MENU_IMPORT_FULLPROF, "*.*", "ImportPowderPatternFullprof"},
        {ID_POWDERPATTERN_MENU_IMPORT_PSI, "*.*", "ImportPowderPatternPSI_DMC"},
        {ID_POWDERPATTERN_MENU_IMPORT_ILL, "*.*", "ImportPowderPatternILL_D1AD2B"},
        {ID_POWDERPATTERN_MENU_IMPORT_XDD, "*.xdd", "ImportPowderPatternXdd"},
        {ID_POWDERPATTERN_MENU_IMPORT_CPI, "*.cpi", "ImportPowderPatternSietronicsCPI"},
        {ID_POWDERPATTERN_MENU_IMPORT_2THETAOBSSIGMA, "*.*", "ImportPowderPattern2ThetaObsSigma"},
        {ID_POWDERPATTERN_MENU_IMPORT_2THETAOBS, "*.*", "ImportPowderPattern2ThetaObs"},
    };
    for (const Case& c : cases) {
        // Both records are emptied at each pass so that exactly one dialog and one message can be
        // asserted, and index 0 is then the one belonging to this item.
        fileDialogs.clear();
        dialogs.calls.clear();
        fileAnswers = {"missing-file.dat"};
        Menu(c.id);
        ASSERT_EQ(fileDialogs.size(), 1u);
        EXPECT_EQ(fileDialogs[0],
                  "Choose a file|" + c.wildcard + "|" + std::to_string(wxFD_OPEN | wxFD_FILE_MUST_EXIST));
        // The importer's failure is reported, naming it and the file; nothing changed.
        const std::vector<std::string> messages = Messages();
        ASSERT_EQ(messages.size(), 1u) << c.importer;
        EXPECT_NE(messages[0].find("PowderPattern::" + c.importer + "()"), std::string::npos) << messages[0];
        EXPECT_NE(messages[0].find("missing-file.dat"), std::string::npos) << messages[0];
        EXPECT_EQ(pattern->GetPointCount(), 400u);
    }

    // A cancelled dialog imports nothing.
    dialogs.calls.clear();
    Menu(ID_POWDERPATTERN_MENU_IMPORT_2THETAOBS);
    EXPECT_TRUE(Messages().empty());

    // No header line is skipped in the two column formats.
    fileAnswers = {WriteFile("three.dat", "20 5\n20.5 6\n21 7\n")};
    Menu(ID_POWDERPATTERN_MENU_IMPORT_2THETAOBS);
    EXPECT_EQ(pattern->GetPointCount(), 3u);
    fileAnswers = {WriteFile("four.dat", "20 5 1\n20.5 6 1\n21 7 1\n21.5 8 1\n")};
    Menu(ID_POWDERPATTERN_MENU_IMPORT_2THETAOBSSIGMA);
    EXPECT_EQ(pattern->GetPointCount(), 4u);
    EXPECT_FLOAT_EQ(pattern->Get2ThetaMin(), static_cast<float>(20 * kDegToRad));
}

TEST_F(PowderWindowTest, CommandsApplyTypedInputFirst)
{
    ShowPattern();
    struct Case {
        int id;
        bool applies;
    };
    // Cancelled dialogs and commands that end early: only the typed value matters.
    const Case cases[] = {
        {ID_POWDERPATTERN_MENU_SIMULATE, true},       {ID_POWDERPATTERN_MENU_ADDEXCLUDEDREGION, true},
        {ID_POWDERPATTERN_MENU_RADIATION_WAVELENGTH, true}, {ID_POWDERPATTERN_MENU_SAVETEXT, true},
        {ID_POWDERPATTERN_MENU_COMP_ADDCRYSTALPHASE, true}, {ID_POWDERPATTERN_MENU_IMPORT_XDD, false},
    };
    float typed = 0.5f;
    for (const Case& c : cases) {
        // Each command gets a value of its own, from 0.75 for the first to 2.0 for the last, so
        // one applied in an earlier pass cannot satisfy a later check. Steps of a quarter are
        // exact in a float and survive the trip through text.
        typed += 0.25f;
        wxTextCtrl* text = panel->GetCorrectionField(0)->GetTextControl();
        // Enter is not pressed, so the text stays pending in the field. Whatever reaches the
        // parameter must have been applied by the command itself.
        TypeText(text, std::to_string(typed));
        Menu(c.id);
        RefinablePar* zero = panel->GetCorrectionField(0)->GetPar();
        if (c.applies)
            EXPECT_FLOAT_EQ(zero->GetDisplayValue(), typed) << c.id;
        else
            EXPECT_NE(zero->GetDisplayValue(), typed) << c.id;
        // The import item leaves its text unapplied: the parameter still holds 1.75 when 2.0 was
        // typed. Applying it here keeps pending input from carrying over into whatever runs next.
        ApplyPendingFieldInput();
    }
}

} // namespace
} // namespace KestrixTest
