// The panel of a single-crystal data set: its rows, menus and commands.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/textctrl.h>

#include "GuiTestSupport.h"
#include "diffraction/DiffractionDataSingleCrystal.h"
#include "gui/FileChooser.h"
#include "gui/WXCostFunction.h"
#include "gui/WXOptimizationObj.h"
#include "gui/StringConversion.h"
#include "gui/WXDiffractionSingleCrystal.h"
#include "gui/WXFieldOption.h"
#include "gui/WXFieldParLinked.h"
#include "gui/WXFieldRefPar.h"
#include "gui/WXRadiation.h"
#include "gui/WXRegistry.h"
#include "optimisation/MonteCarloObj.h"
#include "persistence/WorkingSetXML.h"
#include "structure/Crystal.h"

namespace KestrixTest {
namespace {

// Records the reflection generation that the simulation command asks for.
class RecordingData : public DiffractionDataSingleCrystal {
public:
    // Overrides the generation without calling the base class, so the command leaves no new
    // reflections in the data. A test reads the number of requests and the arguments of the last
    // one.
    void GenHKLFullSpace(float maxTheta, bool unique) override
    {
        ++generations;
        lastMaxTheta = maxTheta;
        lastUnique = unique;
    }
    int generations = 0;
    // In radians, although the user types degrees: an answer of 50 arrives here as about 0.8727.
    // It keeps the value of the last request until another one overwrites it.
    float lastMaxTheta = 0;
    bool lastUnique = false;
};

// One request made to the file chooser, with its texts converted to std::string so that they
// compare directly with literals. The style holds the wx flags as a bit mask.
struct FileCall {
    std::string message;
    std::string wildcard;
    long style = 0;
};

// Holds one data set with its panel in the test frame, and replaces the file chooser by a scripted
// one. A test sets fileAnswer and the answers in dialogs first, sends a menu command, then checks
// the recorded calls, the data and the texts on the panel.
class SingleCrystalWindowTest : public GuiTest {
protected:
    // The hooks and the chooser are installed before the crystal, the data and the panel are made.
    // Each install call hands back what was there before, which TearDown needs in order to leave
    // the next test an unchanged program.
    void SetUp() override
    {
        GuiTest::SetUp();
        // A skipped test creates nothing and saves no previous hooks. TearDown makes the same
        // check, since it would otherwise put the empty members back as if they were the earlier
        // hooks.
        if (IsSkipped()) return;
        previousRadiationHooks = InstallRadiationWindowHooks();
        previousHooks = InstallSingleCrystalWindowHooks();
        // The chooser opens no window: it notes the request and answers at once with the current
        // fileAnswer, where an empty string stands for Cancel. It captures the fixture by pointer,
        // so it must be taken out before the fixture is destroyed.
        previousChooser = SetFileChooser([this](wxWindow*, const wxString& message, const wxString& wildcard, long style) {
            fileCalls.push_back({FromWxString(message), FromWxString(wildcard), style});
            return ToWxString(fileAnswer);
        });
        crystal = std::make_unique<Crystal>();
        // A cell of 4 x 5 x 6 with three right angles, given in radians (1.5707964 is pi/2). The
        // data set is not linked to this crystal here; tests that need the link call SetCrystal
        // themselves.
        crystal->Init(4, 5, 6, 1.5707964f, 1.5707964f, 1.5707964f, "P1", "Cubic salt");
        data = std::make_unique<RecordingData>();
        data->SetName("hkl data");
        panel = dynamic_cast<WXDiffractionSingleCrystal*>(data->WXCreate(frame));
        // A fatal failure in SetUp keeps the test body from running, so the tests use panel
        // without checking it again. TearDown still runs.
        ASSERT_NE(panel, nullptr);
    }
    // The data set goes first because it may refer to either crystal, and a crystal must outlive
    // what refers to it. All three go while the hooks are still installed; the previous chooser
    // and hooks come back only afterwards.
    void TearDown() override
    {
        if (!IsSkipped()) {
            data.reset();
            other.reset();
            crystal.reset();
            SetFileChooser(previousChooser);
            SetSingleCrystalWindowHooks(previousHooks);
            SetRadiationWindowHooks(previousRadiationHooks);
        }
        GuiTest::TearDown();
    }
    void Menu(int id) { SendMenuCommand(panel->GetMenuBar(), id); }
    // Reads the caption from the button itself, so a test sees what the user sees and notices a
    // panel that was not refreshed.
    std::string CrystalCaption() const { return FromWxString(panel->GetCrystalField()->GetButton()->GetLabel()); }
    // Returns the text of the field, not the number: the comparisons are on strings with six
    // decimals, such as "0.710000".
    std::string WavelengthShown() const
    {
        return TextOf(panel->GetRadiationRow()->GetWavelengthField()->GetTextControl());
    }

    std::unique_ptr<Crystal> crystal;
    std::unique_ptr<Crystal> other;
    std::unique_ptr<RecordingData> data;
    WXDiffractionSingleCrystal* panel = nullptr;
    std::vector<FileCall> fileCalls;
    std::string fileAnswer;
    SingleCrystalWindowHooks previousHooks;
    RadiationWindowHooks previousRadiationHooks;
    FileChooser previousChooser;
};

TEST_F(SingleCrystalWindowTest, PanelShowsItsRowsAndMenus)
{
    EXPECT_EQ(data->WXGetWindow(), panel);
    EXPECT_EQ(panel->GetTitle()->GetLabelControl()->GetLabel(), "DiffractionDataSingleCrystal");
    EXPECT_EQ(panel->GetTitle()->GetLabelControl()->GetForegroundColour(), wxColour(255, 0, 0));
    EXPECT_EQ(TextOf(panel->GetTitle()->GetTextControl()), "hkl data");

    // Menu bar, option, radiation, crystal, sin(theta)/lambda limit.
    WXQuorObjBasicList& rows = panel->GetChildList();
    // The title is reached through GetTitle and is not one of the five rows. Row 0 is the menu
    // bar, so the option starts at index 1.
    ASSERT_EQ(rows.GetCount(), 5);
    auto* option = dynamic_cast<WXFieldOption*>(rows.Get(1));
    ASSERT_NE(option, nullptr);
    EXPECT_EQ(option->GetOption()->GetName(), "Twinning correction");
    EXPECT_EQ(rows.Get(2), panel->GetRadiationRow());
    EXPECT_EQ(rows.Get(3), panel->GetCrystalField());
    EXPECT_EQ(rows.Get(4), panel->GetMaxSinThetaOvLambdaField());
    EXPECT_EQ(data->GetRadiation().WXGetRadiationWindow(), panel->GetRadiationRow());
    EXPECT_EQ(panel->GetCrystalField()->GetButton()->GetId(), ID_SINGLECRYSTAL_CRYSTAL);
    EXPECT_EQ(CrystalCaption(), "Crystal:") << "no crystal yet";
    EXPECT_EQ(panel->GetMaxSinThetaOvLambdaField()->GetLabelControl()->GetLabel(), "Max Sin(theta)/lambda:");
    EXPECT_EQ(TextOf(panel->GetMaxSinThetaOvLambdaField()->GetTextControl()), "10.000000");

    WXQuorMenuBar* bar = panel->GetMenuBar();
    ASSERT_EQ(bar->GetMenuCount(), 2);
    EXPECT_EQ(bar->GetButton(0)->GetLabel(), "File");
    EXPECT_EQ(bar->GetButton(1)->GetLabel(), "Radiation");
    auto labels = [](wxMenu* menu) {
        std::vector<std::pair<int, std::string>> items;
        // The toolkit shows the menu's title as items of its own.
        for (wxMenuItem* item : menu->GetMenuItems())
            if (item->GetId() >= 0) items.push_back({item->GetId(), FromWxString(item->GetItemLabel())});
        return items;
    };
    using Items = std::vector<std::pair<int, std::string>>;
    // The ids are written as numbers, not as the enum's names, so that renumbering the commands
    // makes this test fail. The order counts too: the vectors compare equal only if the items
    // stand in the menu in this sequence.
    EXPECT_EQ(labels(bar->GetMenu(ID_SINGLECRYSTAL_MENU_FILE)),
              (Items{{123, "Save HKL Iobs Icalc (text)"},
                     {124, "Simulation mode (generate HKL list)"},
                     {125, "Import HKL Iobs"},
                     {126, "Import HKL Iobs Sigma"},
                     {127, "Import Jana M91"}}));
    EXPECT_EQ(labels(bar->GetMenu(ID_SINGLECRYSTAL_MENU_RADIATION)),
              (Items{{132, "Neutron"},
                     {131, "X-Rays"},
                     {133, "Monochromatic Wavelength"},
                     {134, "X-Ray Tube Ag Ka12"},
                     {139, "X-Ray Tube Ag Ka1"},
                     {135, "X-Ray Tube Mo Ka12"},
                     {140, "X-Ray Tube Mo Ka1"},
                     {136, "X-Ray Tube Cu Ka12"},
                     {141, "X-Ray Tube Cu Ka1"},
                     {137, "X-Ray Tube Fe Ka12"},
                     {142, "X-Ray Tube Fe Ka1"},
                     {138, "X-Ray Tube Cr Ka12"},
                     {143, "X-Ray Tube Cr Ka1"}}));

    // The limit field writes the value and nothing else.
    TypeText(panel->GetMaxSinThetaOvLambdaField()->GetTextControl(), "0.4");
    // The typed text is confirmed with Enter before the data set is read. The check is on the
    // object, not on the field, which would show 0.4 in any case.
    PressEnter(panel->GetMaxSinThetaOvLambdaField()->GetTextControl());
    EXPECT_FLOAT_EQ(data->GetMaxSinThetaOvLambda(), 0.4f);
}

TEST_F(SingleCrystalWindowTest, RadiationCommandsSetTheBeamAndRefreshTheRow)
{
    struct Case {
        int id;
        const char* type;
        const char* spectrum;
        const char* wavelength;
        const char* tubeName;
    };
    // The cases run in this order on the same data set and build on each other. The neutron and
    // X-ray commands change only the type, so both still expect 2.289700 and "CrA1" from the Cr
    // Ka1 case before them. Moving or inserting a case changes what the later ones must expect.
    const Case cases[] = {
        {ID_SINGLECRYSTAL_MENU_TUBE_CU_KA12, "X-Ray", "X-Ray Tube", "1.541837", "Cu"},
        {ID_SINGLECRYSTAL_MENU_TUBE_MO_KA1, "X-Ray", "Monochromatic", "0.709300", "MoA1"},
        {ID_SINGLECRYSTAL_MENU_TUBE_AG_KA12, "X-Ray", "X-Ray Tube", "0.560873", "Ag"},
        {ID_SINGLECRYSTAL_MENU_TUBE_CR_KA1, "X-Ray", "Monochromatic", "2.289700", "CrA1"},
        {ID_SINGLECRYSTAL_MENU_RADIATION_NEUTRON, "Neutron", "Monochromatic", "2.289700", "CrA1"},
        {ID_SINGLECRYSTAL_MENU_RADIATION_XRAY, "X-Ray", "Monochromatic", "2.289700", "CrA1"},
    };
    WXRadiation* row = panel->GetRadiationRow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Menu(c.id);
        // The tube name is read from the object, while the three checks after it read the row's
        // controls. Together they show that the command changed the beam and also refreshed the
        // row, as the test asks for no refresh itself.
        EXPECT_EQ(data->GetRadiation().GetXRayTubeName(), c.tubeName);
        EXPECT_EQ(FromWxString(row->GetRadiationTypeField()->GetChoiceControl()->GetStringSelection()), c.type);
        EXPECT_EQ(FromWxString(row->GetSpectrumField()->GetChoiceControl()->GetStringSelection()), c.spectrum);
        EXPECT_EQ(WavelengthShown(), c.wavelength);
    }
    // Ag Ka12 was the last tube command of the Ka12 kind in the list. The Cr Ka1, neutron and
    // X-ray commands after it leave the doublet's values alone, so the field still shows those of
    // Ag.
    EXPECT_EQ(TextOf(row->GetTubeDeltaLambdaField()->GetTextControl()), "0.004390") << "kept from Ag";
    EXPECT_EQ(TextOf(row->GetTubeAlpha2Alpha1Field()->GetTextControl()), "0.500000");

    // Neutrons clear the polarisation rate.
    data->GetRadiation().SetLinearPolarRate(0.5f);
    // The loop ended on X-rays, so this is a real change of type. The rate was set to 0.5 just
    // before; a zero in the field shows that the command reset it and refreshed the row.
    Menu(ID_SINGLECRYSTAL_MENU_RADIATION_NEUTRON);
    EXPECT_EQ(TextOf(row->GetLinearPolarRateField()->GetTextControl()), "0.000000");
}

TEST_F(SingleCrystalWindowTest, MonochromaticWavelengthIsAskedForAndChecked)
{
    struct Case {
        const char* answer;
        float wavelength;
        bool refused;
    };
    // The wavelength is the one expected after the case, not the one typed. The first case sets
    // 1.2; Cancel, "abc" and "-3" must each leave it there; the last case then shows that a valid
    // answer is still accepted after refusals.
    const Case cases[] = {{"1.2", 1.2f, false}, {DialogScript::kCancel, 1.2f, false}, {"abc", 1.2f, true},
                          {"-3", 1.2f, true},   {"0.71", 0.71f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        dialogs.calls.clear();
        dialogs.textAnswers = {c.answer};
        Menu(ID_SINGLECRYSTAL_MENU_RADIATION_WAVELENGTH);
        ASSERT_GE(dialogs.calls.size(), 1u);
        EXPECT_EQ(dialogs.calls[0].caption, "Enter new Wavelength (Angstroems)");
        EXPECT_EQ(dialogs.calls[0].message, "new Wavelength:");
        // The proposed text is a fixed "1": it stays the same in the later cases, when the beam is
        // already at 1.2.
        EXPECT_EQ(dialogs.calls[0].defaultText, "1");
        EXPECT_FLOAT_EQ(data->GetRadiation().GetWavelength()(0), c.wavelength);
        // A refused answer gives two dialogs, the question and then the message. Cancel gives only
        // the question, so it is not reported as an error.
        EXPECT_EQ(dialogs.calls.size(), c.refused ? 2u : 1u);
        if (c.refused) {
            EXPECT_EQ(dialogs.calls[1].caption, "Whooops");
        }
    }
    EXPECT_EQ(WavelengthShown(), "0.710000");
}

TEST_F(SingleCrystalWindowTest, SimulationModeGeneratesReflectionsUpToTheAngle)
{
    // The method is the index picked in the second dialog: 0 keeps all reflections, 1 only the
    // unique ones, and -1 cancels. The generations field is the number of requests expected, 0
    // where an answer is cancelled or the angle, 120 degrees, is refused.
    struct Case {
        std::vector<std::string> answers;
        int method;
        int generations;
        bool unique;
    };
    const Case cases[] = {
        {{"50"}, 1, 1, true},
        {{"50"}, 0, 1, false},
        {{DialogScript::kCancel}, 1, 0, false},
        {{"50"}, -1, 0, false},
        {{"120"}, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers[0] + " method " + std::to_string(c.method));
        // The data set is shared by all cases, so its counter starts again from zero in each;
        // otherwise the second case would count 2.
        data->generations = 0;
        dialogs.calls.clear();
        dialogs.textAnswers.assign(c.answers.begin(), c.answers.end());
        dialogs.choiceAnswer = c.method;
        Menu(ID_SINGLECRYSTAL_MENU_SIMULATIONMODE);
        ASSERT_GE(dialogs.calls.size(), 1u);
        EXPECT_EQ(dialogs.calls[0].caption, "Enter maximum Theta (degrees)");
        EXPECT_EQ(dialogs.calls[0].message, "Theta Max");
        EXPECT_EQ(dialogs.calls[0].defaultText, "50");
        EXPECT_EQ(data->generations, c.generations);
        // Without a generation, lastMaxTheta and lastUnique still hold the values of an earlier
        // case, and the second dialog need not have opened, so the remaining checks would mean
        // nothing.
        if (c.generations == 0) continue;
        ASSERT_EQ(dialogs.calls.size(), 2u);
        EXPECT_EQ(dialogs.calls[1].caption, "Choose method for Reflection generation");
        EXPECT_EQ(dialogs.calls[1].message, "Choose method");
        EXPECT_EQ(dialogs.calls[1].choices,
                  (std::vector<std::string>{"all reflections (keep Friedel&Bijvoet mates)", "only unique reflections"}));
        // 50 degrees x pi / 180 = 0.87266463: the command converts the angle before it passes it
        // on.
        EXPECT_NEAR(data->lastMaxTheta, 0.87266463f, 1e-6f);
        EXPECT_EQ(data->lastUnique, c.unique);
    }
}

TEST_F(SingleCrystalWindowTest, ImportReadsTheChosenFileAndReportsAFailure)
{
    data->SetCrystal(*crystal);
    {
        // The inner block closes the stream, which flushes it, before the menu command opens the
        // same file. Each line holds h, k, l, the intensity and its sigma; the second file leaves
        // the sigma out.
        std::ofstream file("three.hkl");
        file << "1 0 0 100 10\n0 1 0 50 5\n0 0 1 25 2.5\n";
    }
    {
        std::ofstream file("four.hkl");
        file << "1 0 0 100\n0 1 0 50\n0 0 1 25\n1 1 0 12\n";
    }
    fileAnswer = "three.hkl";
    dialogs.textAnswers = {"3"};
    Menu(ID_SINGLECRYSTAL_MENU_IMPORTHKLIOBSSIGMA);
    ASSERT_EQ(fileCalls.size(), 1u);
    EXPECT_EQ(fileCalls[0].message, "Choose file to import from");
    EXPECT_EQ(fileCalls[0].wildcard, "*.*");
    // The flags are tested one by one with a bit mask, so the chooser may be given further style
    // bits without failing the test.
    EXPECT_TRUE(fileCalls[0].style & wxFD_OPEN);
    EXPECT_TRUE(fileCalls[0].style & wxFD_FILE_MUST_EXIST);
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].caption, "Enter The number of reflections to import");
    EXPECT_EQ(dialogs.calls[0].message, "Number of reflections");
    EXPECT_EQ(dialogs.calls[0].defaultText, "50");
    EXPECT_EQ(data->GetReflectionCount(), 3);
    EXPECT_TRUE(data->HasObservedData());
    // 10 + 5 + 2.5 = 17.5. The sum does not depend on the order in which the data set keeps its
    // reflections.
    EXPECT_FLOAT_EQ(data->GetSigma()(0) + data->GetSigma()(1) + data->GetSigma()(2), 17.5f);

    fileAnswer = "four.hkl";
    dialogs.textAnswers = {"4"};
    Menu(ID_SINGLECRYSTAL_MENU_IMPORTHKLIOBS);
    // Four, not seven: an import replaces the reflections of the previous one.
    EXPECT_EQ(data->GetReflectionCount(), 4);

    // More records asked for than the file holds: reported, the data stay.
    dialogs.calls.clear();
    // The file has 4 records, so asking for 40 runs past its end. The first dialog recorded is the
    // question for the count, the second is the error, which must name the file.
    dialogs.textAnswers = {"40"};
    Menu(ID_SINGLECRYSTAL_MENU_IMPORTHKLIOBS);
    ASSERT_EQ(dialogs.calls.size(), 2u);
    EXPECT_EQ(dialogs.calls[1].caption, "Error");
    EXPECT_NE(dialogs.calls[1].message.find("four.hkl"), std::string::npos);
    EXPECT_EQ(data->GetReflectionCount(), 4);

    // A cancelled file or count imports nothing.
    dialogs.calls.clear();
    // With no file chosen, not even the count is asked for: the list of dialogs stays empty. The
    // next import does get a file and is cancelled at the count instead, so both ways out are
    // covered.
    fileAnswer.clear();
    Menu(ID_SINGLECRYSTAL_MENU_IMPORTHKLIOBS);
    EXPECT_TRUE(dialogs.calls.empty());
    fileAnswer = "three.hkl";
    dialogs.textAnswers = {DialogScript::kCancel};
    Menu(ID_SINGLECRYSTAL_MENU_IMPORTHKLIOBSSIGMA);
    EXPECT_EQ(data->GetReflectionCount(), 4);

    // Jana files are not known: the user is told so, nothing changes.
    dialogs.calls.clear();
    // Emptied so that the next check proves the Jana command opened no chooser; the single dialog
    // is its message.
    fileCalls.clear();
    Menu(ID_SINGLECRYSTAL_MENU_IMPORTJANAM91);
    EXPECT_TRUE(fileCalls.empty());
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].caption, "Import Jana M91");
    EXPECT_EQ(data->GetReflectionCount(), 4);
}

TEST_F(SingleCrystalWindowTest, SaveWritesTheReflectionTableToTheChosenFile)
{
    data->SetCrystal(*crystal);
    {
        std::ofstream file("two.hkl");
        file << "1 0 0 100 10\n0 1 0 50 5\n";
    }
    fileAnswer = "two.hkl";
    dialogs.textAnswers = {"2"};
    Menu(ID_SINGLECRYSTAL_MENU_IMPORTHKLIOBSSIGMA);
    // Drops the request made by the import, so that the first entry below belongs to the save.
    fileCalls.clear();
    fileAnswer = "table.txt";
    Menu(ID_SINGLECRYSTAL_MENU_SAVEHKLIOBSICALC);
    ASSERT_EQ(fileCalls.size(), 1u);
    EXPECT_EQ(fileCalls[0].message, "Choose a file");
    EXPECT_EQ(fileCalls[0].wildcard, "*.txt");
    EXPECT_TRUE(fileCalls[0].style & wxFD_SAVE);
    EXPECT_TRUE(fileCalls[0].style & wxFD_OVERWRITE_PROMPT);
    std::ifstream table("table.txt");
    ASSERT_TRUE(table.good());
    std::stringstream text;
    text << table.rdbuf();
    EXPECT_FALSE(text.str().empty());

    // Cancel writes nothing.
    fileAnswer.clear();
    // The list was not emptied since the save, so a count of 2 means that the chooser was opened
    // once more and answered with Cancel.
    Menu(ID_SINGLECRYSTAL_MENU_SAVEHKLIOBSICALC);
    EXPECT_EQ(fileCalls.size(), 2u);
}

TEST_F(SingleCrystalWindowTest, CrystalButtonOffersTheCrystals)
{
    // Kept in the fixture, not in a local variable: the data set refers to this crystal at the end
    // of the test, and TearDown destroys the data first.
    other = std::make_unique<Crystal>();
    other->SetName("Other");
    // The registry also holds the fixture's own crystal, so the position is looked up, not
    // assumed. The choices of the dialog follow the registry's order, which lets the same index
    // serve as the answer.
    const long index = gCrystalRegistry.Find(other.get());
    ASSERT_GE(index, 0);

    // -1 is a cancelled choice: the dialog is shown, but the data set stays without a crystal and
    // the caption does not change.
    dialogs.choiceAnswer = -1;
    ClickButton(panel->GetCrystalField()->GetButton());
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].message, "Choose a Crystal Structure:");
    EXPECT_EQ(dialogs.calls[0].choices.at(index), "Crystal:Other");
    EXPECT_FALSE(data->HasCrystal());
    EXPECT_EQ(CrystalCaption(), "Crystal:");

    dialogs.choiceAnswer = static_cast<int>(index);
    ClickButton(panel->GetCrystalField()->GetButton());
    ASSERT_TRUE(data->HasCrystal());
    EXPECT_EQ(&data->GetCrystal(), other.get());
    EXPECT_EQ(CrystalCaption(), "Other");

    // A rename shows at the next refresh.
    other->SetName("Renamed");
    panel->PullFromObject();
    EXPECT_EQ(CrystalCaption(), "Renamed");
}

TEST_F(SingleCrystalWindowTest, RegistryPageShowsOnePanelPerDataSet)
{
    // Removes the fixture's data set, so that the page holds no panel but the one made below. The
    // panel pointer must not be used from here on, nor Menu, which goes through it.
    data.reset();
    WXRegistry<DiffractionDataSingleCrystal>* page = gDiffractionDataSingleCrystalRegistry.WXCreate(frame);
    auto second = std::make_unique<DiffractionDataSingleCrystal>(*crystal);
    // Nobody calls WXCreate for this data set: while the page exists, constructing the object is
    // enough to give it a panel there.
    auto* shown = dynamic_cast<WXDiffractionSingleCrystal*>(second->WXGetWindow());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetParent(), page);
    EXPECT_EQ(shown->GetCrystalField()->GetButton()->GetLabel(), "Cubic salt");
    // Destroying the data set takes its panel off the page, so shown is not valid after this line.
    second.reset();
    EXPECT_EQ(page->GetChildList().GetCount(), 0);
    gDiffractionDataSingleCrystalRegistry.WXDestroy();
}

// Files the exception's emergency save left in the current directory.
int RescueFileCount()
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        const std::string name = entry.path().filename().string();
        // rfind with position 0 matches only at the start of the name. So "Kestrix1.xml" would
        // count, while "my-Kestrix.xml" and "Kestrix1.txt" would not.
        if (name.rfind("Kestrix", 0) == 0 && entry.path().extension() == ".xml") ++count;
    }
    return count;
}

TEST_F(SingleCrystalWindowTest, CostRowsOnDataWithoutObservationsShowNoDataAndSaveNothing)
{
    // The emergency save writes the working set, as in the program.
    InstallWorkingSetWriter();
    // The fixture does not install these hooks, so this test does so and puts the previous ones
    // back at its end. The registry's page must exist before the optimiser is made, since its
    // panel is then taken from WXGetWindow.
    const OptimizationWindowHooks previousOptimizationHooks = InstallOptimizationWindowHooks();
    gOptimizationObjRegistry.WXCreate(frame);
    data->SetCrystal(*crystal);
    // Files from earlier runs may lie in the directory, so the checks compare with this count and
    // not with zero.
    const int rescuedBefore = RescueFileCount();
    {
        // The inner block ends the optimiser's life before its page is destroyed, and before
        // TearDown destroys the crystal and the data set it refers to.
        MonteCarloObj opt("Solver");
        opt.AddRefinedObject(*crystal);
        opt.AddCostFunction(*data, 0, 1.0f);
        opt.AddCostFunction(*data, 1, 1.0f);
        auto* optPanel = dynamic_cast<WXMonteCarloObj*>(opt.WXGetWindow());
        ASSERT_NE(optPanel, nullptr);
        const std::vector<WXCostFunction*> rows = optPanel->GetCostFunctionRows();
        ASSERT_EQ(rows.size(), 2u);
        // The refresh is repeated because a panel is refreshed many times in use: a row that
        // raised an exception on missing data could leave a file each time. Pending events are
        // handled so that queued updates reach the controls before they are read.
        for (int refresh = 0; refresh < 3; ++refresh) {
            optPanel->PullFromObject();
            ProcessPending();
        }
        for (WXCostFunction* row : rows) EXPECT_EQ(TextOf(row->GetValueControl()), "no data");
        EXPECT_EQ(RescueFileCount(), rescuedBefore);

        // Observed data: the rows show their R factors.
        QuorVector<long> h(2), k(2), l(2);
        QuorVector<float> iobs(2), sigma(2);
        h = 0;
        k = 0;
        l = 0;
        // The arrays were filled with zeros first, so these two lines give the reflections (1,0,0)
        // and (0,1,0), with intensities 100 and 50 and a sigma of 5 for both.
        h(0) = 1;
        k(1) = 1;
        iobs(0) = 100;
        iobs(1) = 50;
        sigma = 5;
        data->SetHklIobsSigma(h, k, l, iobs, sigma);
        data->SetWeightToInvSigmaSq(1e-4f);
        optPanel->PullFromObject();
        ProcessPending();
        for (WXCostFunction* row : rows) {
            const std::string shown = TextOf(row->GetValueControl());
            EXPECT_NE(shown, "no data");
            // A number with six decimals has its point seven characters from the end: in
            // "0.123456", of length 8, it stands at index 1.
            EXPECT_EQ(shown.find('.'), shown.size() - 7) << shown;
        }
        EXPECT_EQ(RescueFileCount(), rescuedBefore);
    }
    // The page goes while the optimiser hooks are still installed; the previous ones come back
    // after it.
    gOptimizationObjRegistry.WXDestroy();
    SetOptimizationWindowHooks(previousOptimizationHooks);
}

} // namespace
} // namespace KestrixTest
