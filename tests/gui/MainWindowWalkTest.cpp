// A user's walk through the main window with the bundled example: every step
// must end without an error dialog, and what is saved must load again.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <wx/log.h>
#include <wx/textctrl.h>
#include <wx/notebook.h>

#include "GuiTestSupport.h"
#include "app/WXQuorMainFrame.h"
#include "diffraction/DiffractionDataSingleCrystal.h"
#include "diffraction/PowderPattern.h"
#include "gui/WXCrystal.h"
#include "gui/WXField.h"
#include "gui/WXFieldRefPar.h"
#include "gui/WXGLCrystalCanvas.h"
#include "gui/WXGlobalOptimRunThread.h"
#include "gui/WXOptimizationObj.h"
#include "gui/WXPowderPattern.h"
#include "gui/WXPowderPatternGraph.h"
#include "optimisation/MonteCarloObj.h"
#include "structure/Crystal.h"

namespace KestrixTest {
namespace {

const std::string kExample = std::string(KESTRIX_TEST_DATA_DIR) + "/../../examples/pbso4-single-crystal.xml";

// Errors the toolkit's log would show in a dialog.
class RecordingLog : public wxLog {
public:
    std::vector<std::string> errors;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override
    {
        if (level <= wxLOG_Warning) errors.push_back(msg.utf8_string());
    }
};

class MainWindowWalkTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        if (IsSkipped()) return;
        mPreviousAssertHandler = wxSetAssertHandler(FailOnWxAssert);
        mPreviousLog = wxLog::SetActiveTarget(&log);
        InstallProgramWindowHooks();
        // The size a user gets at first.
        mainFrame = new WXQuorMainFrame("Kestrix: walk", wxPoint(50, 50), wxSize(550, 400));
        gMainFrame = mainFrame;
        notebook = dynamic_cast<wxNotebook*>(wxWindow::FindWindowByName("notebook", mainFrame));
        ASSERT_NE(notebook, nullptr);
        // The About box is the one message a user sees without asking.
        dialogs.calls.clear();
    }
    void TearDown() override
    {
        if (!IsSkipped()) {
            RunUntil([] { return WXGlobalOptimRunThread::GetLiveCount() == 0; });
            CloseMainFrame(mainFrame);
            wxLog::SetActiveTarget(mPreviousLog);
            wxSetAssertHandler(mPreviousAssertHandler);
        }
        GuiTest::TearDown();
    }

    // Keeps the main thread's events flowing, as its idle loop would, until
    // done() holds (about a minute at most: only a broken run waits that long).
    static bool RunUntil(const std::function<bool()>& done, int polls = 12000)
    {
        for (int i = 0; i < polls; ++i) {
            if (done()) return true;
            wxTheApp->ProcessPendingEvents();
            wxTheApp->Yield(true);
            wxMilliSleep(5);
        }
        return done();
    }

    void AnswerFileDialog(const std::string& path)
    {
        SetFileChooser([path](wxWindow*, const wxString&, const wxString&, long) { return wxString::FromUTF8(path); });
    }

    // Ends a step: the windows catch up, and no error reached the user.
    void EndStep(const std::string& name)
    {
        ProcessPending();
        wxTheApp->Yield(true);
        for (const DialogCall& call : dialogs.calls)
            EXPECT_NE(call.kind, "message") << name << ": " << call.caption << ": " << call.message;
        for (const std::string& error : log.errors) ADD_FAILURE() << name << ": logged error " << error;
        dialogs.calls.clear();
        log.errors.clear();
    }

    WXQuorMainFrame* mainFrame = nullptr;
    wxNotebook* notebook = nullptr;
    RecordingLog log;

private:
    wxAssertHandler_t mPreviousAssertHandler = nullptr;
    wxLog* mPreviousLog = nullptr;
};

TEST_F(MainWindowWalkTest, BundledExampleThroughEveryWindowThenSavedAndLoadedAgain)
{
    AnswerFileDialog(kExample);
    SendMenuCommand(mainFrame, MENU_FILE_LOAD);
    ASSERT_EQ(gCrystalRegistry.GetCount(), 1);
    ASSERT_EQ(gOptimizationObjRegistry.GetCount(), 1);
    EndStep("1-loaded");

    // The crystal's window and its 3-D view.
    notebook->SetSelection(0);
    auto* crystalWindow = dynamic_cast<WXCrystal*>(gCrystalRegistry.GetByIndex(0).WXGetWindow());
    ASSERT_NE(crystalWindow, nullptr);
    EndStep("2-crystal");
    SendMenuCommand(crystalWindow->GetMenuBar(), ID_CRYSTAL_MENU_DISPLAY_3DVIEW);
    ASSERT_NE(crystalWindow->GetCanvas(), nullptr);
    EXPECT_TRUE(RunUntil([&] { return crystalWindow->IsDisplayListCompiled(); }));
    EndStep("3-view");

    // A run, started and stopped from the optimiser's window, with the view open.
    notebook->SetSelection(3);
    OptimizationObj& opt = gOptimizationObjRegistry.GetByIndex(0);
    auto* optWindow = dynamic_cast<WXMonteCarloObj*>(opt.WXGetWindow());
    ASSERT_NE(optWindow, nullptr);
    const long trialsBefore = optWindow->GetTrialCounter().load();
    SendMenuCommand(optWindow->GetMenuBar(), ID_GLOBALOPT_MENU_OPT_RUN);
    EXPECT_TRUE(RunUntil([&] { return optWindow->GetTrialCounter().load() < trialsBefore - 3000; }));
    SendMenuCommand(optWindow->GetMenuBar(), ID_GLOBALOPT_MENU_OPT_STOP);
    ASSERT_TRUE(RunUntil([&] { return !optWindow->IsRunInProgress() && WXGlobalOptimRunThread::GetLiveCount() == 0; }));
    EXPECT_TRUE(RunUntil([&] { return crystalWindow->IsEnabled(); }));
    EndStep("5-stopped");

    // A new powder pattern simulated on a grid, with a phase of the crystal, and its graph.
    SendMenuCommand(mainFrame, MENU_OBJECT_CREATE_POWDERPATTERN);
    ASSERT_EQ(gPowderPatternRegistry.GetCount(), 1);
    notebook->SetSelection(1);
    auto* patternWindow = dynamic_cast<WXPowderPattern*>(gPowderPatternRegistry.GetByIndex(0).WXGetWindow());
    ASSERT_NE(patternWindow, nullptr);
    dialogs.textAnswers = {"10", "80", "1401"};
    SendMenuCommand(patternWindow->GetMenuBar(), ID_POWDERPATTERN_MENU_SIMULATE);
    dialogs.choiceAnswer = 0;
    SendMenuCommand(patternWindow->GetMenuBar(), ID_POWDERPATTERN_MENU_COMP_ADDCRYSTALPHASE);
    // The choosers asked for are no error.
    dialogs.calls.erase(std::remove_if(dialogs.calls.begin(), dialogs.calls.end(),
                                       [](const DialogCall& call) { return call.kind != "message"; }),
                        dialogs.calls.end());
    EXPECT_EQ(gPowderPatternRegistry.GetByIndex(0).GetComponentCount(), 1);
    SendMenuCommand(patternWindow->GetMenuBar(), ID_POWDERPATTERN_MENU_GRAPH);
    ASSERT_NE(patternWindow->GetGraph(), nullptr);
    EndStep("6-powder");

    // Saved, then loaded again next to what is there.
    const std::string saved = (std::filesystem::temp_directory_path() / "kestrix-walk.xml").string();
    std::filesystem::remove(saved);
    AnswerFileDialog(saved);
    SendMenuCommand(mainFrame, MENU_FILE_SAVE);
    ASSERT_TRUE(std::filesystem::exists(saved));
    EndStep("7-saved");
    AnswerFileDialog(saved);
    SendMenuCommand(mainFrame, MENU_FILE_LOAD);
    EXPECT_EQ(gCrystalRegistry.GetCount(), 2);
    EXPECT_EQ(gDiffractionDataSingleCrystalRegistry.GetCount(), 2);
    EXPECT_EQ(gPowderPatternRegistry.GetCount(), 2);
    EXPECT_EQ(gOptimizationObjRegistry.GetCount(), 2);
    ASSERT_EQ(gPowderPatternRegistry.GetCount(), 2);
    EXPECT_EQ(gPowderPatternRegistry.GetByIndex(1).GetComponentCount(), 1);
    EndStep("8-reloaded");
}

// Every text control under window that is shown, with the label of its row.
void CollectTextControls(wxWindow* window, std::vector<std::pair<std::string, wxTextCtrl*>>& found)
{
    for (wxWindow* child : window->GetChildren()) {
        // Pages behind the one in front are hidden; rows of unused parameters too.
        if (!child->IsShown() && dynamic_cast<wxNotebook*>(window) == nullptr) continue;
        if (auto* text = dynamic_cast<wxTextCtrl*>(child)) {
            std::string label = "?";
            if (auto* field = dynamic_cast<WXField*>(window)) label = field->GetLabelControl()->GetLabel().utf8_string();
            found.emplace_back(label, text);
        }
        CollectTextControls(child, found);
    }
}

TEST_F(MainWindowWalkTest, EveryFieldOfTheBundledExampleShowsItsValueWhole)
{
    AnswerFileDialog(kExample);
    SendMenuCommand(mainFrame, MENU_FILE_LOAD);
    ASSERT_EQ(gCrystalRegistry.GetCount(), 1);
    // A few pages' worth of fields, seen as a user would page through them.
    for (size_t page = 0; page < notebook->GetPageCount(); ++page) {
        notebook->SetSelection(page);
        RunUntil([] { return false; }, 20);
    }
    std::vector<std::pair<std::string, wxTextCtrl*>> fields;
    CollectTextControls(mainFrame, fields);
    ASSERT_GT(fields.size(), 30u) << "the crystal, its atoms, the data and the optimiser";
    int checked = 0;
    for (const auto& [label, text] : fields) {
        const std::string value = TextOf(text);
        if (value.empty()) continue;
        ++checked;
        EXPECT_TRUE(ShowsWhole(text, value)) << label << " cuts \"" << value << "\" (width "
                                             << text->GetSize().GetWidth() << ", least " << text->GetMinSize().GetWidth()
                                             << ", inside " << text->GetClientSize().GetWidth() << ")";
    }
    EXPECT_GT(checked, 30);
    // A value wider than any the field was made for widens it too.
    auto* crystalWindow = dynamic_cast<WXCrystal*>(gCrystalRegistry.GetByIndex(0).WXGetWindow());
    ASSERT_NE(crystalWindow, nullptr);
    wxTextCtrl* a = crystalWindow->GetLatticeField(0)->GetTextControl();
    RefinablePar& aPar = gCrystalRegistry.GetByIndex(0).GetPar(0L);
    aPar.SetLimited(false);
    aPar.SetValue(12345.5f);
    crystalWindow->PullFromObject();
    ProcessPending();
    EXPECT_EQ(TextOf(a), "12345.500000");
    EXPECT_TRUE(ShowsWhole(a, TextOf(a)));
    EndStep("fields");
}

} // namespace
} // namespace KestrixTest
