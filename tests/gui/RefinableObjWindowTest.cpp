// The refinable-object panel: what it shows, the shared commands, the road
// of a run's display updates and the lock of a run.
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "GuiTestSupport.h"
#include "framework/DisplayHandOff.h"
#include "gui/WXGlobalOptimRunThread.h"
#include "gui/NumberText.h"
#include "gui/WXFieldOption.h"
#include "gui/WXFieldRefPar.h"
#include "gui/WXRefinableObj.h"

namespace KestrixTest {
namespace {

// An object with a parameter of its own and a sub-object, shown in a panel
// that holds the parameter's row and the sub-object's panel, as the crystal's
// panel holds those of its scatterers.
class ProbeParent : public RefinableObj {
public:
    explicit ProbeParent(const std::string& name) : child("child")
    {
        SetName(name);
        // The parameter refers to the member a and may move between 1 and 20, the range the
        // randomize test checks.
        RefinablePar pa("a", &a, 1, 20, ProbeType(), 0, true, false, true, false, 1, 0);
        pa.SetClock(clock);
        AddPar(pa);
        AddSubObject(child);
    }
    ~ProbeParent() override
    {
        // The panel goes first, while child still exists, because the child's own panel sits
        // inside it. The child is then taken off the list of sub-objects before it is destroyed as
        // a member, so the base class is not left with a reference to a dead object.
        WXDestroy();
        RemoveSubObject(child);
    }
    const std::string& GetClassName() const override
    {
        // Static because a reference is returned, which must outlive the call.
        static const std::string name = "ProbeParent";
        return name;
    }
    // Defined further down, where WXProbeParent is a complete type.
    WXRefinableObj* WXCreate(wxWindow* parent) override;

    float a = 5;
    RefinableObjClock clock;
    ProbeObj child;
};

// Builds two levels of windows: the row of a directly in this panel, the row of x in the child's
// panel. A command or refresh given to the outer panel therefore has to descend through the
// child's panel to reach xRow.
class WXProbeParent : public WXRefinableObj {
public:
    WXProbeParent(wxWindow* parentWindow, ProbeParent* obj) : WXRefinableObj(parentWindow, obj)
    {
        menuBar->AddMenu("Parameters", 500);
        // Only this command gets a menu item; the tests send unfix and randomize straight to the
        // panel.
        menuBar->AddMenuItem(500, ID_REFOBJ_MENU_FIXALL, "Fix all");
        // The L marks an index. GetPar can also be given the address of a value, and a plain 0
        // could mean either.
        aRow = obj->GetPar(0L).WXCreate(this);
        // Each window is entered twice: in column, which places it, and in childList, which makes
        // it one of the panel's children.
        column->Add(aRow, 0);
        childList.Add(aRow);
        WXRefinableObj* childPanel = obj->child.WXCreate(this);
        column->Add(childPanel, 0);
        childList.Add(childPanel);
        xRow = obj->child.X().WXCreate(childPanel);
        childPanel->GetColumn()->Add(xRow, 0);
        childPanel->GetChildList().Add(xRow);
        // Inner panel first, so that the outer Layout below works with a child panel whose rows
        // are in place.
        childPanel->Layout();
        // The base constructor ran before these rows existed, so the values are pulled again now
        // that they are listed.
        PullFromObject();
        Layout();
    }
    WXFieldRefPar* aRow;
    WXFieldRefPar* xRow;
};

WXRefinableObj* ProbeParent::WXCreate(wxWindow* parent)
{
    // Stored so that WXGetWindow finds the panel and a refresh or WXDestroy can reach it.
    mWindow = new WXProbeParent(parent, this);
    return mWindow;
}

// Keeps at most four characters of a name.
class ShortNamed : public ProbeObj {
public:
    // The starting name has four characters, so it already fits the limit.
    ShortNamed() : ProbeObj("init") {}
    void SetName(const std::string& name) override { ProbeObj::SetName(name.substr(0, 4)); }
};

// Gives each test a ProbeParent whose panel, with the nested child panel, stands in the test
// frame. The object owns the panel's lifetime; panel is only a typed pointer to it and goes stale
// once either of them is destroyed.
class RefinableObjWindowTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        if (IsSkipped()) return;
        obj = std::make_unique<ProbeParent>("parent");
        // The cast holds because ProbeParent::WXCreate builds nothing but a WXProbeParent.
        panel = static_cast<WXProbeParent*>(obj->WXCreate(frame));
        frame->GetSizer()->Add(panel, 0);
    }
    void TearDown() override
    {
        // Destroys the panel through the object before the base class tears down. After a skipped
        // SetUp obj is empty and the reset does nothing, so no check is needed.
        obj.reset();
        GuiTest::TearDown();
    }
    // Asked for anew on each call, since the child forgets its panel when that is destroyed; the
    // result is then null.
    WXRefinableObj* ChildPanel() { return obj->child.WXGetWindow(); }

    std::unique_ptr<ProbeParent> obj;
    WXProbeParent* panel = nullptr;
};

TEST_F(RefinableObjWindowTest, PanelShowsClassNameNameMenuBarAndOptions)
{
    ProbeObj probe("shown");
    WXRefinableObj* window = probe.WXCreate(frame);
    ASSERT_EQ(probe.WXGetWindow(), window);
    EXPECT_EQ(window->GetTitle()->GetLabelControl()->GetLabel(), "ProbeObj");
    EXPECT_EQ(TextOf(window->GetTitle()->GetTextControl()), "shown");
    WXQuorObjBasicList& children = window->GetChildList();
    // The menu bar and the two options. The title is not in the list, and the parameters of a
    // ProbeObj get no row by themselves.
    ASSERT_EQ(children.GetCount(), 3);
    EXPECT_EQ(children.Get(0), window->GetMenuBar());
    auto* mode = dynamic_cast<WXFieldOption*>(children.Get(1));
    auto* flavour = dynamic_cast<WXFieldOption*>(children.Get(2));
    ASSERT_NE(mode, nullptr);
    ASSERT_NE(flavour, nullptr);
    EXPECT_EQ(mode->GetOption(), &probe.mode);
    EXPECT_EQ(mode->GetFieldId(), -1);
    EXPECT_EQ(flavour->GetLabelControl()->GetLabel(), "Flavour");
    EXPECT_EQ(mode->GetChoiceControl()->GetSelection(), 0) << "pulled and pushed at construction";
    // Title, menu bar, then the option rows, one under the other.
    EXPECT_LT(window->GetTitle()->GetPosition().y, window->GetMenuBar()->GetPosition().y);
    EXPECT_LE(window->GetMenuBar()->GetPosition().y, mode->GetPosition().y) << "an empty bar has no height";
    EXPECT_LT(mode->GetPosition().y, flavour->GetPosition().y);
}

TEST_F(RefinableObjWindowTest, ARefreshOnTheMainThreadShowsTheValuesBeforeItReturns)
{
    // The members are written directly, so no window knows of the change until the refresh. One
    // call on the parent has to update its own row, the child's row and the child's option.
    obj->a = 7.5f;
    obj->child.x = 1.25f;
    obj->child.mode.SetChoice(2);
    obj->RefreshDisplay();
    EXPECT_EQ(TextOf(panel->aRow->GetTextControl()), "7.500000");
    EXPECT_EQ(TextOf(panel->xRow->GetTextControl()), "1.250000");
    auto* mode = dynamic_cast<WXFieldOption*>(ChildPanel()->GetChildList().Get(1));
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->GetChoiceControl()->GetSelection(), 2);
}

TEST_F(RefinableObjWindowTest, ARunsRefreshReachesTheWindowsThroughTheMainThreadWhileTheRunWaits)
{
    ProcessPending();
    std::atomic<bool> noted{false};
    std::atomic<bool> served{false};
    std::thread worker([&] {
        const std::atomic<bool> stop{false};
        DisplayRunScope run;
        obj->a = 9.f;
        obj->child.x = 3.f;
        obj->RefreshDisplay();
        // Two refreshes are noted before one hand-off, and that single hand-off must serve them.
        obj->RefreshDisplay();
        // Set after the values and the refreshes, so the main thread looks at the windows only
        // when there is something they could wrongly show.
        noted = true;
        served = run.HandOff(stop, std::chrono::milliseconds(0));
    });
    while (!noted) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The run's thread wrote nothing into the windows.
    EXPECT_EQ(TextOf(panel->aRow->GetTextControl()), "5.000000");
    EXPECT_EQ(TextOf(panel->xRow->GetTextControl()), "2.500000");
    for (int i = 0; i < 5000 && !served; ++i) {
        ProcessPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    worker.join();
    EXPECT_TRUE(served);
    EXPECT_EQ(TextOf(panel->aRow->GetTextControl()), "9.000000");
    EXPECT_EQ(TextOf(panel->xRow->GetTextControl()), "3.000000");

    // Without a run the thread has nobody to hand its refresh to: dropped.
    std::thread stray([this] {
        // This thread opens no DisplayRunScope. The object ends up holding 4 while its row goes on
        // showing 9.
        obj->a = 4.f;
        obj->RefreshDisplay();
    });
    stray.join();
    // Gives an update that was queued by mistake the chance to show before the row is read.
    ProcessPending();
    EXPECT_EQ(TextOf(panel->aRow->GetTextControl()), "9.000000");
}

TEST_F(RefinableObjWindowTest, ARunsRefreshOfAWindowOrObjectThatWentIsDropped)
{
    // The window goes while the refresh is noted: the object is refreshed
    // and finds none. The object goes: the note goes with it.
    auto gone = std::make_unique<ProbeObj>("gone");
    gone->WXCreate(frame);
    // Makes the two threads take turns: the worker sets the odd values and the main thread the
    // even ones. At 1 a refresh of obj is noted, 2 tells that its window is gone, 3 means that the
    // first hand-off is over and gone is noted, 4 that gone is destroyed, and 5 that the second
    // hand-off is over.
    std::atomic<int> step{0};
    // Each starts as the opposite of what is expected, so a hand-off that never reports cannot
    // pass.
    std::atomic<bool> servedFirst{false}, servedSecond{true};
    std::thread worker([&] {
        const std::atomic<bool> stop{false};
        DisplayRunScope run;
        obj->RefreshDisplay();
        step = 1;
        while (step != 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Still true without a window, because the noted object itself exists and can be
        // refreshed.
        servedFirst = run.HandOff(stop, std::chrono::milliseconds(0));
        gone->RefreshDisplay();
        step = 3;
        while (step != 4) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        servedSecond = run.HandOff(stop, std::chrono::milliseconds(0));
        step = 5;
    });
    while (step != 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Done while the worker sleeps between its note and its hand-off, the gap in which a user
    // could close the window.
    obj->WXDestroy();
    EXPECT_EQ(obj->child.WXGetWindow(), nullptr) << "sub-panels went with it";
    step = 2;
    for (int i = 0; i < 5000 && step != 3; ++i) {
        ProcessPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(servedFirst);
    // The worker does not use gone after setting step to 3, so it can be destroyed here while its
    // refresh is still noted.
    gone.reset();
    step = 4;
    for (int i = 0; i < 5000 && step != 5; ++i) {
        ProcessPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    worker.join();
    EXPECT_FALSE(servedSecond) << "nothing was left to refresh";
}

TEST_F(RefinableObjWindowTest, RenamingInTheTitleRenamesTheObject)
{
    ShortNamed probe;
    WXRefinableObj* window = probe.WXCreate(frame);
    wxTextCtrl* title = window->GetTitle()->GetTextControl();
    TypeText(title, "abcdefgh");
    PressEnter(title);
    EXPECT_EQ(probe.GetName(), "abcd");
    // The control keeps the typed text although the object cut it to four characters; only the
    // next push brings the two together.
    EXPECT_EQ(TextOf(title), "abcdefgh");
    window->PushToControls();
    EXPECT_EQ(TextOf(title), "abcd") << "the name the object actually has";
    EXPECT_FALSE(window->OnNameFieldEdited(61)) << "other ids are left to derived panels";
}

TEST_F(RefinableObjWindowTest, FixAllAndUnfixAllReachTheRowsOfSubObjectPanels)
{
    // A ticked box means that the parameter is free. Both must start ticked, or the cleared boxes
    // below would not show a change.
    ASSERT_TRUE(panel->aRow->GetCheckBox()->GetValue());
    ASSERT_TRUE(panel->xRow->GetCheckBox()->GetValue());
    // Through the menu bar, as the user picks the item.
    SendMenuCommand(panel->GetMenuBar(), ID_REFOBJ_MENU_FIXALL);
    EXPECT_TRUE(obj->GetPar(0L).IsFixed());
    EXPECT_TRUE(obj->child.X().IsFixed());
    EXPECT_FALSE(panel->aRow->GetCheckBox()->GetValue());
    EXPECT_FALSE(panel->xRow->GetCheckBox()->GetValue());

    // Sent to the panel itself, since its menu bar has no item for this command.
    SendMenuCommand(panel, ID_REFOBJ_MENU_UNFIXALL);
    EXPECT_FALSE(obj->child.X().IsFixed());
    EXPECT_TRUE(panel->aRow->GetCheckBox()->GetValue());
    EXPECT_TRUE(panel->xRow->GetCheckBox()->GetValue());
}

TEST_F(RefinableObjWindowTest, RandomizeGivesRandomValuesPrintsTheListingAndShowsThem)
{
    // Phi is fixed beforehand so that one parameter shows that randomizing leaves fixed values
    // alone.
    obj->child.Phi().SetFixed(true);
    CoutCapture out;
    SendMenuCommand(panel, ID_REFOBJ_MENU_RANDOMIZE);
    // The count covers the parent's own parameter a; those of the child are not included in it.
    EXPECT_NE(out.Text().find("Refinable Object:parent, with 1 parameters"), std::string::npos) << out.Text();
    EXPECT_GE(obj->a, 1.f);
    EXPECT_LE(obj->a, 20.f);
    EXPECT_NE(obj->a, 5.f);
    EXPECT_GE(obj->child.x, 0.f);
    EXPECT_LE(obj->child.x, 10.f);
    EXPECT_EQ(obj->child.phi, 1.0f) << "a fixed parameter stays";
    // Read straight after the command with no events processed, so the command itself has to
    // update both rows.
    EXPECT_EQ(TextOf(panel->aRow->GetTextControl()), FormatFixed(obj->a));
    EXPECT_EQ(TextOf(panel->xRow->GetTextControl()), FormatFixed(obj->child.x));
}

TEST_F(RefinableObjWindowTest, TheSharedCommandsDoNotApplyPendingInput)
{
    // No Enter follows, so the 12 stays pending: the command must neither write it to a, which
    // keeps 5, nor drop the row as the pending field.
    TypeText(panel->aRow->GetTextControl(), "12");
    SendMenuCommand(panel, ID_REFOBJ_MENU_FIXALL);
    EXPECT_EQ(obj->a, 5.f);
    EXPECT_EQ(gPendingInputField, panel->aRow);
}

TEST_F(RefinableObjWindowTest, APanelLockedForARunRefusesInputUntilTheRunEnds)
{
    // The objects' own run bracket leaves the windows alone.
    obj->StartOptimization(false, false);
    EXPECT_TRUE(panel->IsEnabled());
    obj->FinishOptimization();

    // No run is started; the state object stands for one, and the lock is put on and taken off by
    // hand.
    auto run = std::make_shared<OptimizationRunState>();
    panel->LockForRun(run);
    EXPECT_TRUE(panel->IsLockedByRun());
    EXPECT_FALSE(panel->IsEnabled());
    // IsEnabled also looks at the parents, so disabling the outer panel is enough for the windows
    // inside it to refuse input.
    EXPECT_FALSE(ChildPanel()->IsEnabled());
    EXPECT_FALSE(panel->aRow->GetTextControl()->IsEnabled()) << "its rows refuse input";
    panel->UnlockAfterRun();
    EXPECT_FALSE(panel->IsLockedByRun());
    EXPECT_TRUE(panel->IsEnabled());
    EXPECT_TRUE(ChildPanel()->IsEnabled());
    EXPECT_TRUE(panel->aRow->GetTextControl()->IsEnabled());
}

TEST_F(RefinableObjWindowTest, ObjectAndPanelForgetEachOther)
{
    // The panel goes first: the object and its sub-object forget theirs.
    panel->Destroy();
    // Checked with no events processed in between: the links must be cleared during Destroy, not
    // at some later idle time.
    EXPECT_EQ(obj->WXGetWindow(), nullptr);
    EXPECT_EQ(obj->child.WXGetWindow(), nullptr);
    obj->RefreshDisplay();

    // The object goes first: its panel goes with it.
    auto probe = std::make_unique<ProbeObj>("short-lived");
    // The id is kept instead of the pointer, which would dangle once the object has taken its
    // panel along.
    wxWindowID id = probe->WXCreate(frame)->GetId();
    ASSERT_NE(frame->FindWindow(id), nullptr);
    probe.reset();
    EXPECT_EQ(frame->FindWindow(id), nullptr);
}

TEST_F(RefinableObjWindowTest, TheCoreBuildsTheseWindowsThroughTheInstalledHooks)
{
    ProbeObj probe("p");
    WXFieldRefPar* row = probe.X().WXCreate(frame);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->GetPar(), &probe.X());
    EXPECT_EQ(row->GetLabelControl()->GetLabel(), "x");
    EXPECT_GE(row->GetTextControl()->GetSize().GetWidth(), 50);
    // A minus sign and six decimals have to fit without being cut off.
    EXPECT_TRUE(ShowsWhole(row->GetTextControl(), "-0.000000"));
    // The parameter destroys its own row, unlike the option below.
    probe.X().WXDestroy();
    WXFieldOption* option = probe.flavour.WXCreate(frame);
    EXPECT_EQ(option->GetFieldId(), -1);
    EXPECT_EQ(option->GetOption(), &probe.flavour);
    // An option does not destroy its row: the row must go first.
    option->Destroy();
}

} // namespace
} // namespace KestrixTest
