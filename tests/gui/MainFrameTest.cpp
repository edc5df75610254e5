/*
 * Drives the real main window through its menu commands and checks the outcome in the global
 * object registries, in the controls on its pages and in the files it writes. The fixture builds
 * the window once the window hooks are in place, and takes it down with the working set before
 * those hooks are put back. Dialogs never open: the inherited script records each message and
 * choice, while file dialogs are answered by a chooser that a test must set before it sends Save
 * or Load. Both records grow through a test, so checks use positions or counts taken beforehand.
 * Objects created with new are left for the teardown to delete.
 */
#include "GuiTestSupport.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/statusbr.h>

#include "gui/FileChooser.h"
#include "app/WXQuorMainFrame.h"
#include "diffraction/DiffractionDataSingleCrystal.h"
#include "diffraction/PowderPattern.h"
#include "diffraction/PowderWindowHooks.h"
#include "diffraction/SingleCrystalWindowHooks.h"
#include "framework/KestrixException.h"
#include "gui/WXField.h"
#include "gui/WXFieldRefPar.h"
#include "gui/WXRefinableObj.h"
#include "gui/WXRegistry.h"
#include "optimisation/MonteCarloObj.h"
#include "persistence/WorkingSetXML.h"
#include "structure/Crystal.h"

using namespace KestrixTest;
using namespace Kestrix;

namespace {

// Goes through UTF-8, so comparisons with the literals here do not depend on the locale.
std::string Std(const wxString& s) { return s.utf8_string(); }

// The field showing par among the windows under window.
WXFieldRefPar* FindParField(wxWindow* window, const RefinablePar* par)
{
    // Parameters are matched by address, so the field of another object's parameter with the same
    // name is not taken. The window itself is tried before its children, depth first.
    if (auto* field = dynamic_cast<WXFieldRefPar*>(window); field != nullptr && field->GetPar() == par) return field;
    for (wxWindow* child : window->GetChildren()) {
        if (WXFieldRefPar* found = FindParField(child, par)) return found;
    }
    return nullptr;
}

// The main window as start-up builds it, with every object class able to
// show itself (the generic panel stands in where a class has no window yet).
class MainFrameTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // A skip in the base SetUp only returns from that function, so without this check the code
        // below would build windows with no toolkit running.
        if (IsSkipped()) return;
        InstallProgramWindowHooks();
        mCrystalHooks = GetCrystalWindowHooks();
        mPowderHooks = GetPowderWindowHooks();
        if (!mCrystalHooks.createCrystalWindow) {
            CrystalWindowHooks hooks;
            hooks.createCrystalWindow = [](wxWindow* parent, Crystal* c) { return new WXRefinableObj(parent, c); };
            SetCrystalWindowHooks(hooks);
        }
        if (!mPowderHooks.createPowderPatternWindow) {
            // Starts from a copy, so the other powder hooks stay as they are and only the missing
            // creator is filled in.
            PowderWindowHooks hooks = mPowderHooks;
            hooks.createPowderPatternWindow = [](wxWindow* parent, PowderPattern* p) {
                return new WXRefinableObj(parent, p);
            };
            SetPowderWindowHooks(hooks);
        }
        mSingleCrystalHooks = GetSingleCrystalWindowHooks();
        if (!mSingleCrystalHooks.createSingleCrystalWindow) {
            SingleCrystalWindowHooks hooks;
            hooks.createSingleCrystalWindow = [](wxWindow* parent, DiffractionDataSingleCrystal* d) {
                return new WXRefinableObj(parent, d);
            };
            SetSingleCrystalWindowHooks(hooks);
        }
        // Built after the hooks, so that an object window asked for from here on finds a creator
        // for its class.
        mainFrame = new WXQuorMainFrame("VARNEL: test", wxPoint(50, 50), wxSize(550, 400));
        gMainFrame = mainFrame;
        // Null when no notebook of that name lies under the window. The opening test asserts on
        // it; the helpers that count items use it unchecked.
        notebook = dynamic_cast<wxNotebook*>(wxWindow::FindWindowByName("notebook", mainFrame));
    }
    void TearDown() override
    {
        // Goes first, while the hooks the windows were made with are still installed. The pointer
        // may be null, after a skipped SetUp or once the exit test has cleared it.
        CloseMainFrame(mainFrame);
        // After a skip the saved hooks were never read, and restoring them would install empty
        // ones.
        if (!IsSkipped()) {
            SetCrystalWindowHooks(mCrystalHooks);
            SetPowderWindowHooks(mPowderHooks);
            SetSingleCrystalWindowHooks(mSingleCrystalHooks);
        }
        GuiTest::TearDown();
    }

    // Answers the file dialogs with path (empty: cancel) and records them.
    void AnswerFileDialogs(const std::string& path)
    {
        // The chooser outlives this call, so path is captured by value. It stays in force until
        // the next call replaces it or CloseMainFrame drops it.
        SetFileChooser([this, path](wxWindow*, const wxString& message, const wxString& wildcard, long style) {
            // Recorded before the answer is given, so a cancelled dialog counts as well. The style
            // is written as a decimal number, which the tests rebuild from the wxFD flags.
            fileDialogs.push_back(Std(message) + "|" + Std(wildcard) + "|" + std::to_string(style));
            return wxString::FromUTF8(path);
        });
    }

    std::string StatusText() const { return Std(mainFrame->GetStatusBar()->GetStatusText(0)); }

    // The name field of obj's window, as it shows now.
    static std::string TitleText(const RefinableObj& obj)
    {
        // Text instead of a crash: a missing window then shows up as a readable mismatch in the
        // comparison.
        if (obj.WXGetWindow() == nullptr) return "<no window>";
        return Std(obj.WXGetWindow()->GetTitle()->GetTextControl()->GetValue());
    }

    // The item windows the registry window of a page shows.
    long ItemCountOnPage(int page)
    {
        // The registry panel is looked for among the direct children of the page only. A result of
        // -1 means there is no such panel, while 0 means a panel with no items.
        wxWindow* scrolled = notebook->GetPage(page);
        for (wxWindow* child : scrolled->GetChildren()) {
            if (WXQuorObj* panel = dynamic_cast<WXQuorObj*>(child)) return panel->GetChildList().GetCount();
        }
        return -1;
    }

    std::vector<std::string> MessagesWithCaption(const std::string& caption) const
    {
        // Keeps the order of the calls, so back() is the latest message and an index taken earlier
        // stays valid as more arrive.
        std::vector<std::string> found;
        for (const DialogCall& call : dialogs.calls) {
            if (call.kind == "message" && call.caption == caption) found.push_back(call.message);
        }
        return found;
    }

    WXQuorMainFrame* mainFrame = nullptr;
    wxNotebook* notebook = nullptr;
    std::vector<std::string> fileDialogs;

private:
    CrystalWindowHooks mCrystalHooks;
    PowderWindowHooks mPowderHooks;
    SingleCrystalWindowHooks mSingleCrystalHooks;
};

} // namespace

TEST_F(MainFrameTest, OpensWithTheAboutBoxThenShowsTheLastPageAndTheWelcome)
{
    // Fatal, because the lines below index the first call. That call was made while SetUp built
    // the window, before the test body ran.
    ASSERT_FALSE(dialogs.calls.empty());
    EXPECT_EQ(dialogs.calls[0].caption, "About Varnel");
    EXPECT_EQ(dialogs.calls[0].window, mainFrame);
    EXPECT_NE(dialogs.calls[0].message.find("Kestrix"), std::string::npos);
    EXPECT_EQ(mainFrame->GetSize(), wxSize(550, 400));
    EXPECT_TRUE(mainFrame->IsShown());
    EXPECT_EQ(StatusText(), "Welcome to Kestrix++!");
    EXPECT_EQ(mainFrame->GetStatusBar()->GetFieldsCount(), 1);

    ASSERT_NE(notebook, nullptr);
    const std::vector<std::string> labels = {"Crystals", "Powder Diffraction", "Single Crystal Diffraction",
                                             "Global Optimization"};
    ASSERT_EQ(notebook->GetPageCount(), labels.size());
    for (size_t i = 0; i < labels.size(); ++i) EXPECT_EQ(Std(notebook->GetPageText(i)), labels[i]);
    // Pages count from 0, so 3 is the last of the four, "Global Optimization".
    EXPECT_EQ(notebook->GetSelection(), 3);
}

TEST_F(MainFrameTest, MenusHoldTheirItemsWithHelpTexts)
{
    struct Item {
        int menu;
        int id;
        const char* text;
        const char* help;
    };
    // The ids are plain numbers, so the table fails when an item's id changes, even if the named
    // constant changes along with it.
    const Item items[] = {
        {0, 3, "Load", "Load some objects"},
        {0, 5, "Save", "Save Evrything..."},
        {0, 0, "E&xit\tAlt-Q", "Quit "},
        {1, 6, "New Crystal", "Add a new Crystal structure"},
        {1, 7, "New PowderPattern", "Add a new PowderPattern Object"},
        {1, 8, "New Single Crystal Diffraction", "Add a new Single Crystal Diffraction Object"},
        {1, 9, "New Monte-Carlo Object", "Add a new Monte-Carlo Object"},
        {2, 1, "&About...", "About Kestrix..."},
        {2, 2, "Toggle Tooltip", "Set Tooltips on/off"},
    };
    wxMenuBar* bar = mainFrame->GetMenuBar();
    ASSERT_EQ(bar->GetMenuCount(), 3u);
    EXPECT_EQ(Std(bar->GetMenuLabel(0)), "&File");
    EXPECT_EQ(Std(bar->GetMenuLabel(1)), "&Objects");
    EXPECT_EQ(Std(bar->GetMenuLabel(2)), "&Help");
    for (const Item& item : items) {
        // The search covers this one menu, so a hit also proves that the item sits in the right
        // menu. The result must be checked before its label and help are read.
        wxMenuItem* found = bar->GetMenu(item.menu)->FindChildItem(item.id);
        ASSERT_NE(found, nullptr) << item.text;
        EXPECT_EQ(Std(found->GetItemLabel()), item.text);
        EXPECT_EQ(Std(found->GetHelp()), item.help);
    }
    // GetAccel builds a new entry that the caller owns, hence the delete below. The checks in
    // between are non-fatal, so the delete is reached even when one of them fails.
    wxAcceleratorEntry* quit = bar->GetMenu(0)->FindChildItem(MENU_FILE_QUIT)->GetAccel();
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->GetFlags(), wxACCEL_ALT);
    EXPECT_EQ(quit->GetKeyCode(), 'Q');
    delete quit;
    // The counts match the table, 3 + 4 + 2 = 9 rows, so an extra item or a separator would be
    // noticed.
    EXPECT_EQ(bar->GetMenu(0)->GetMenuItemCount(), 3u);
    EXPECT_EQ(bar->GetMenu(1)->GetMenuItemCount(), 4u);
    EXPECT_EQ(bar->GetMenu(2)->GetMenuItemCount(), 2u);

    // Highlighting an item shows its help in the status bar.
    wxMenuEvent highlight(wxEVT_MENU_HIGHLIGHT, MENU_FILE_SAVE);
    // No menu is really opened: the event goes straight to the frame's handler, as if the menu had
    // reported the highlight.
    highlight.SetEventObject(mainFrame);
    mainFrame->GetEventHandler()->ProcessEvent(highlight);
    EXPECT_EQ(StatusText(), "Save Evrything...");
}

TEST_F(MainFrameTest, UserMessagesReachTheStatusBarFromAnyThread)
{
    // On the main thread the text is there as soon as the call returns, with no event handling in
    // between.
    ShowStatusBarMessage("from the main thread");
    EXPECT_EQ(StatusText(), "from the main thread");

    std::thread worker([] { ShowStatusBarMessage("from a worker"); });
    // After the join the message is certain to have been sent, so the old text seen next is due to
    // the queue and not to a slow worker.
    worker.join();
    // The worker only queued it: the main thread shows it when it gets to it.
    EXPECT_EQ(StatusText(), "from the main thread");
    ProcessPending();
    EXPECT_EQ(StatusText(), "from a worker");
}

TEST_F(MainFrameTest, NewCommandsCreateObjectsNamedChangeMeOnTheirPages)
{
    SendMenuCommand(mainFrame, MENU_OBJECT_CREATE_CRYSTAL);
    SendMenuCommand(mainFrame, MENU_OBJECT_CREATE_CRYSTAL);
    // Two objects of the same name are both kept, so the tests tell them apart by index. The check
    // is fatal because GetByIndex follows.
    ASSERT_EQ(gCrystalRegistry.GetCount(), 2);
    EXPECT_EQ(gCrystalRegistry.GetByIndex(0).GetName(), "Change Me!");
    EXPECT_EQ(gCrystalRegistry.GetByIndex(1).GetName(), "Change Me!");
    EXPECT_EQ(ItemCountOnPage(0), 2);
    // What the user sees, not only what the object holds.
    for (long i = 0; i < 2; ++i) EXPECT_EQ(TitleText(gCrystalRegistry.GetByIndex(i)), "Change Me!");

    SendMenuCommand(mainFrame, MENU_OBJECT_CREATE_POWDERPATTERN);
    ASSERT_EQ(gPowderPatternRegistry.GetCount(), 1);
    EXPECT_EQ(gPowderPatternRegistry.GetByIndex(0).GetName(), "Change Me!");
    EXPECT_EQ(TitleText(gPowderPatternRegistry.GetByIndex(0)), "Change Me!");
    EXPECT_EQ(ItemCountOnPage(1), 1);

    SendMenuCommand(mainFrame, MENU_OBJECT_CREATE_GLOBALOPT);
    ASSERT_EQ(gOptimizationObjRegistry.GetCount(), 1);
    EXPECT_EQ(gOptimizationObjRegistry.GetByIndex(0).GetName(), "Change Me!");
    EXPECT_TRUE(MessagesWithCaption("Error").empty());
}

TEST_F(MainFrameTest, NewSingleCrystalDataAsksForItsCrystalAndCancelCreatesNothing)
{
    // Nothing to choose from: the user is told and nothing is created.
    SendMenuCommand(mainFrame, MENU_OBJECT_CREATE_SINGLECRYSTALDATA);
    EXPECT_EQ(gDiffractionDataSingleCrystalRegistry.GetCount(), 0);
    ASSERT_EQ(dialogs.calls.back().kind, "message");
    EXPECT_EQ(dialogs.calls.back().caption, "Whooops");

    // Constructing a crystal enters it in the registry, so it can be offered as a choice at once.
    // The teardown deletes it with the rest of the working set.
    Crystal* first = new Crystal;
    first->SetName("first");
    Crystal* second = new Crystal;
    second->SetName("second");
    // Now there are crystals, so the choice is really shown and -1 cancels it. This is a different
    // path from the refusal above, where no choice was possible.
    dialogs.choiceAnswer = -1;
    SendMenuCommand(mainFrame, MENU_OBJECT_CREATE_SINGLECRYSTALDATA);
    EXPECT_EQ(gDiffractionDataSingleCrystalRegistry.GetCount(), 0);
    ASSERT_EQ(dialogs.calls.back().kind, "choice");
    EXPECT_EQ(dialogs.calls.back().message, "Choose a Crystal Structure:");
    // The entries follow the registry's order, which lets the chosen index lead back to the
    // crystal.
    EXPECT_EQ(dialogs.calls.back().choices, (std::vector<std::string>{"Crystal:first", "Crystal:second"}));

    // Index 1 rather than 0, so that code which simply took the first crystal would fail the
    // address check below.
    dialogs.choiceAnswer = 1;
    SendMenuCommand(mainFrame, MENU_OBJECT_CREATE_SINGLECRYSTALDATA);
    ASSERT_EQ(gDiffractionDataSingleCrystalRegistry.GetCount(), 1);
    DiffractionDataSingleCrystal& data = gDiffractionDataSingleCrystalRegistry.GetByIndex(0);
    EXPECT_EQ(data.GetName(), "Change Me!");
    EXPECT_EQ(TitleText(data), "Change Me!");
    EXPECT_EQ(&data.GetCrystal(), second);
    EXPECT_EQ(ItemCountOnPage(2), 1);
}

TEST_F(MainFrameTest, SaveAppliesTypedInputFirstAndLoadAddsTheFileObjectsToThePages)
{
    Crystal* crystal = new Crystal;
    crystal->SetName("typed");
    // The crystal's field of "a" on the first page, edited without Enter, as
    // the user may leave it.
    RefinablePar& a = crystal->GetPar(0L);
    // The field already exists, since the window of a new crystal appears on the page as the
    // crystal is constructed.
    WXFieldRefPar* field = FindParField(mainFrame, &a);
    ASSERT_NE(field, nullptr);
    TypeText(field->GetTextControl(), "12.5");

    AnswerFileDialogs("saved.xml");
    SendMenuCommand(mainFrame, MENU_FILE_SAVE);
    ASSERT_EQ(fileDialogs.size(), 1u);
    EXPECT_EQ(fileDialogs[0], "Choose File to save all objects:|*.xml|" +
                                  std::to_string(wxFD_SAVE | wxFD_OVERWRITE_PROMPT));
    // Nothing pressed Enter, so the parameter can only have received 12.5 from the save itself.
    // The file is searched next, to show that the value was applied before writing and not after.
    EXPECT_FLOAT_EQ(a.GetValue(), 12.5f);
    std::ifstream saved("saved.xml");
    std::stringstream content;
    content << saved.rdbuf();
    EXPECT_NE(content.str().find("Name=\"a\">12.5<"), std::string::npos) << content.str();

    AnswerFileDialogs("saved.xml");
    SendMenuCommand(mainFrame, MENU_FILE_LOAD);
    // Setting a new chooser does not clear the record, so the load is entry 1, after the save at
    // 0.
    EXPECT_EQ(fileDialogs[1], "Choose File :|*.xml|" + std::to_string(wxFD_OPEN | wxFD_FILE_MUST_EXIST));
    // Loading adds to what is there and does not replace it: the crystal in memory plus its copy
    // from the file make 2, both named "typed".
    ASSERT_EQ(gCrystalRegistry.GetCount(), 2);
    EXPECT_EQ(gCrystalRegistry.GetByIndex(1).GetName(), "typed");
    EXPECT_EQ(ItemCountOnPage(0), 2);
    EXPECT_TRUE(MessagesWithCaption("Error").empty());
}

TEST_F(MainFrameTest, CancelledDialogsChangeNothing)
{
    // Gives the save something to write, so an unchanged folder is the result of the cancel.
    new Crystal;
    const auto files = [] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(".")) names.push_back(entry.path().string());
        return names;
    };
    const std::vector<std::string> before = files();
    AnswerFileDialogs("");
    SendMenuCommand(mainFrame, MENU_FILE_SAVE);
    SendMenuCommand(mainFrame, MENU_FILE_LOAD);
    // Both dialogs were really asked, so the commands stopped at the cancel and were not refused
    // earlier.
    EXPECT_EQ(fileDialogs.size(), 2u);
    EXPECT_EQ(gCrystalRegistry.GetCount(), 1);
    EXPECT_EQ(files(), before);
    EXPECT_TRUE(MessagesWithCaption("Error").empty());
}

TEST_F(MainFrameTest, AFailedLoadOrSaveIsShownAndTheWindowGoesOn)
{
    {
        // The inner block closes the stream, so the whole text is on disk before the load reads
        // it. The first crystal is complete, the second breaks off inside its opening tag.
        std::ofstream broken("broken.xml");
        broken << "<Kestrix>\n  <Crystal Name=\"kept\" SpaceGroup=\"P1\">\n  </Crystal>\n  <Crystal Name=\"cut\"";
    }
    AnswerFileDialogs("broken.xml");
    SendMenuCommand(mainFrame, MENU_FILE_LOAD);
    std::vector<std::string> errors = MessagesWithCaption("Error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("broken.xml"), std::string::npos) << errors[0];
    // What was complete before the failure stays.
    ASSERT_GE(gCrystalRegistry.GetCount(), 1);
    EXPECT_EQ(gCrystalRegistry.GetByIndex(0).GetName(), "kept");

    AnswerFileDialogs("no/such/folder/out.xml");
    SendMenuCommand(mainFrame, MENU_FILE_SAVE);
    errors = MessagesWithCaption("Error");
    // The message of the failed load is still in the record, so one more from the save makes 2.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[1].find("no/such/folder/out.xml"), std::string::npos) << errors[1];

    SendMenuCommand(mainFrame, MENU_OBJECT_CREATE_GLOBALOPT);
    EXPECT_EQ(gOptimizationObjRegistry.GetCount(), 1);
}

TEST_F(MainFrameTest, AFailedLoadWritesNoFileKeepsEveryObjectAndCountsWhatItLoaded)
{
    // The emergency save writes the working set, as in the program.
    InstallWorkingSetWriter();
    Crystal* before = new Crystal;
    before->SetName("already here");
    before->GetPar(0L).SetValue(7.5f);
    const auto files = [] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(".")) names.push_back(entry.path().string());
        // A directory iterator promises no order, so the names are sorted before two listings are
        // compared.
        std::sort(names.begin(), names.end());
        return names;
    };
    // Both crystals take equally many characters, as "one" and "two" have the same length. The
    // second case below relies on this when it cuts the string in half to keep exactly the first;
    // a longer name in one of them would break it.
    const std::string complete = "  <Crystal Name=\"one\" SpaceGroup=\"P1\">\n  </Crystal>\n"
                                 "  <Crystal Name=\"two\" SpaceGroup=\"P1\">\n  </Crystal>\n";
    struct Case {
        const char* what;
        std::string content;
        // Objects complete before the failure, which stay in the working set. The count in the
        // message must agree with it.
        long loaded;
        const char* says;
    };
    const Case cases[] = {
        {"cut inside the third object", "<Kestrix>\n" + complete + "  <Crystal Name=\"cut\"", 2,
         "2 objects of the file"},
        {"data on a crystal the file lacks",
         "<Kestrix>\n" + complete.substr(0, complete.size() / 2) +
             "  <DiffractionDataSingleCrystal Name=\"d\" Crystal=\"nowhere\">\n"
             "  </DiffractionDataSingleCrystal>\n</Kestrix>\n",
         1, "1 object of the file"},
        {"no root element", "nothing here\n", 0, "No object of the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The temporary stream closes at the end of the statement. The file is written before the
        // listing is taken, so broken.xml itself is not counted as a new file.
        std::ofstream("broken.xml") << c.content;
        const std::vector<std::string> filesBefore = files();
        // Crystals pile up from case to case: 1 before the first, then 3, 4 and still 4. Hence a
        // fresh count in each round.
        const long crystalsBefore = gCrystalRegistry.GetCount();
        const size_t messagesBefore = MessagesWithCaption("Error").size();
        AnswerFileDialogs("broken.xml");
        SendMenuCommand(mainFrame, MENU_FILE_LOAD);
        const std::vector<std::string> errors = MessagesWithCaption("Error");
        ASSERT_EQ(errors.size(), messagesBefore + 1);
        const std::string& message = errors.back();
        EXPECT_NE(message.find("broken.xml"), std::string::npos) << message;
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
        EXPECT_EQ(files(), filesBefore) << "no rescue copy of the working set";
        // The data registry is added on this side only, so a data object kept by mistake would
        // make the sum one too large.
        EXPECT_EQ(gCrystalRegistry.GetCount() + gDiffractionDataSingleCrystalRegistry.GetCount(),
                  crystalsBefore + c.loaded);
        // Compared by address: the object from before the load must be the same one, still in
        // first place, and not a copy read back.
        EXPECT_EQ(&gCrystalRegistry.GetByIndex(0), before);
        EXPECT_EQ(before->GetName(), "already here");
        EXPECT_FLOAT_EQ(before->GetPar(0L).GetValue(), 7.5f);
    }
    EXPECT_EQ(gDiffractionDataSingleCrystalRegistry.GetCount(), 0) << "the object that failed is not kept";
}

TEST_F(MainFrameTest, CommandsThatTouchTheWorkingSetWaitForARunningOptimisation)
{
    // A run on a worker thread that only ends when asked to.
    class Endless : public RefinableObj {
    public:
        Endless()
        {
            // The parameter is given the address of value. Members are initialised before the
            // constructor's body, so value and clock are ready here although they are declared
            // further down.
            RefinablePar par("v", &value, 0, 1, gRootRefParType, 0, true, false, true, false, 1, 0);
            par.SetClock(clock);
            AddPar(par);
        }
        int GetCostFunctionCount() const override { return 1; }
        float GetCostFunctionValue(int) override { return 1 + value; }
        float value = 0.5f;
        RefinableObjClock clock;
    };
    Endless object;
    MonteCarloObj opt("running");
    opt.AddRefinedObject(object);
    opt.AddCostFunction(object, 0, 1);
    TrialCounter trials{1000000000L};
    // The thread uses object, opt and trials by reference, so it must be joined before they go out
    // of scope. Only non-fatal steps may stand between here and the join: a fatal check would
    // return with the thread still joinable, which ends the program.
    std::thread worker([&] { opt.Optimize(trials, true, -1); });
    while (!opt.IsOptimizing()) std::this_thread::yield();

    AnswerFileDialogs("during.xml");
    // The about box is already in the record, so the new dialogs are counted from here.
    const size_t before = dialogs.calls.size();
    for (int id : {MENU_FILE_SAVE, MENU_FILE_LOAD, MENU_OBJECT_CREATE_CRYSTAL, MENU_OBJECT_CREATE_GLOBALOPT}) {
        SendMenuCommand(mainFrame, id);
    }
    opt.RequestStop();
    worker.join();

    // The commands were refused before any file was asked for, not after the user had picked one.
    EXPECT_TRUE(fileDialogs.empty());
    EXPECT_EQ(gCrystalRegistry.GetCount(), 0);
    // The one object is opt itself, so the command to create another had no effect.
    EXPECT_EQ(gOptimizationObjRegistry.GetCount(), 1);
    const std::vector<std::string> refusals = MessagesWithCaption("Whooops");
    EXPECT_EQ(refusals.size(), 4u);
    // Four commands and four new dialogs: each was refused once, and no other dialog came up.
    EXPECT_EQ(dialogs.calls.size(), before + 4);

    // Once the run has ended they work again.
    SendMenuCommand(mainFrame, MENU_OBJECT_CREATE_CRYSTAL);
    EXPECT_EQ(gCrystalRegistry.GetCount(), 1);
}

// What the toolkit writes on standard error while a block runs (its
// criticals go there, not through any hook of ours).
class StderrCapture {
public:
    StderrCapture()
    {
        // Text buffered earlier goes to the real standard error before the switch, so it is not
        // taken for output of the block.
        std::fflush(stderr);
        saved = dup(2);
        file = std::tmpfile();
        // Redirects the descriptor itself, which also catches what C libraries write. If no
        // temporary file could be made, standard error stays as it is and Text gives an empty
        // string.
        if (file != nullptr) dup2(fileno(file), 2);
    }
    ~StderrCapture() { Restore(); }
    std::string Text()
    {
        // Ends the capture before reading. The descriptor and the file share one position, so
        // output arriving after the rewind would otherwise overwrite the start of the text.
        Restore();
        std::string text;
        if (file == nullptr) return text;
        std::rewind(file);
        // An int, because EOF must differ from every byte value.
        for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
        return text;
    }

private:
    void Restore()
    {
        // Text and the destructor both come here; the -1 set below makes the second call do
        // nothing, so the descriptor is not closed twice.
        if (saved < 0) return;
        // Flushed while descriptor 2 still points to the file; after the switch back the buffered
        // text would miss the capture.
        std::fflush(stderr);
        dup2(saved, 2);
        close(saved);
        saved = -1;
    }
    int saved = -1;
    std::FILE* file = nullptr;
};

// Runs the event loop for a while, so that a resize reaches the toolkit's layout.
void Settle()
{
    // Twenty rounds with a sleep of 5 ms give the layout at least 100 ms. The true lets a nested
    // yield return quietly instead of raising an assertion.
    for (int i = 0; i < 20; ++i) {
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    }
}

TEST_F(MainFrameTest, TheWindowKeepsASizeAtWhichItsMenusPagesAndStatusBarFit)
{
    const wxSize least = mainFrame->GetMinSize();
    ASSERT_TRUE(least.IsFullySpecified()) << "the window has a minimum size";
    // The minimum must not exceed the 550 by 400 the window opens with, or start-up would have to
    // enlarge it.
    EXPECT_LE(least.GetWidth(), 550);
    EXPECT_LE(least.GetHeight(), 400);
    std::string logged;
    {
        StderrCapture capture;
        // The requests shrink down to 1 by 1, and after each one the window must still be at least
        // its minimum size.
        for (const wxSize& wanted : {wxSize(220, 170), wxSize(120, 90), wxSize(1, 1)}) {
            mainFrame->SetSize(wanted);
            Settle();
            EXPECT_GE(mainFrame->GetSize().GetWidth(), least.GetWidth());
            EXPECT_GE(mainFrame->GetSize().GetHeight(), least.GetHeight());
        }
        // Read inside the block, while the capture exists, and checked after it with standard
        // error restored.
        logged = capture.Text();
    }
    EXPECT_EQ(logged.find("Gtk-CRITICAL"), std::string::npos) << logged;
    // At the smallest size the page in front still has room below its tabs,
    // the status bar and the menus their height.
    mainFrame->SetSize(least);
    Settle();
    wxWindow* page = notebook->GetCurrentPage();
    ASSERT_NE(page, nullptr);
    EXPECT_GE(page->GetClientSize().GetHeight(), 60);
    EXPECT_GE(page->GetClientSize().GetWidth(), 150);
    EXPECT_GT(mainFrame->GetStatusBar()->GetSize().GetHeight(), 10);
    EXPECT_GT(mainFrame->GetMenuBar()->GetSize().GetHeight(), 10);
}

TEST_F(MainFrameTest, ExitClosesTheWindow)
{
    SendMenuCommand(mainFrame, MENU_FILE_QUIT);
    // A closed top-level window is only marked for deletion; the idle step is what really deletes
    // it.
    wxTheApp->ProcessIdle();
    EXPECT_EQ(gMainFrame.load(), nullptr);
    // The window is gone, so the teardown must not be handed the old pointer.
    mainFrame = nullptr;
    // Messages then fall back to standard output.
    CoutCapture out;
    ShowStatusBarMessage("after the window");
    // The fallback ends the message with a newline, which the status bar text does not have.
    EXPECT_EQ(out.Text(), "after the window\n");
}
