// The object panel (collapse button, title, column, layout passed upward) and
// the menu bar.
#include "GuiTestSupport.h"
#include "gui/WXQuorMenuBar.h"
#include "gui/WXQuorObj.h"

namespace KestrixTest {
namespace {

// A panel that can take children and names one command, 77, in its table.
class TestPanel : public WXQuorObj {
public:
    // Passes withTitle on to the base class, so one class serves for both the titled and the
    // untitled panel.
    TestPanel(wxWindow* parentWindow, bool withTitle) : WXQuorObj(parentWindow, wxHORIZONTAL, withTitle) {}
    // Records the id it was called with and returns true for 2 alone, the id that the title field
    // carries.
    bool OnNameFieldEdited(int fieldId) override
    {
        lastEdited = fieldId;
        return fieldId == 2;
    }
    // The child must already have been created with this panel as its window parent. The sizer
    // gives it a place on screen and childList lets refreshes reach it, so both need the entry.
    // Layout() comes last because the new size has to take the child in.
    void AddChild(WXQuorObjBasic* child)
    {
        column->Add(child, 0);
        childList.Add(child);
        Layout();
    }
    // Counts the call, then hands over to the base class, which passes the push on to the
    // children. Without that second step a child's own push count would stay still.
    void PushToControls() override
    {
        ++pushes;
        WXQuorObj::PushToControls();
    }
    void OnCommand77(wxCommandEvent&) { ++commands77; }

    // Starts at -1, an id no field here uses, so a 2 can only come from a reported edit.
    int lastEdited = -1;
    int pushes = 0;
    int commands77 = 0;

    wxDECLARE_EVENT_TABLE();
};

// Naming WXQuorObj as the base table keeps the panel's inherited handlers working beside the one
// for 77.
wxBEGIN_EVENT_TABLE(TestPanel, WXQuorObj)
    EVT_MENU(77, TestPanel::OnCommand77)
wxEND_EVENT_TABLE()

// A child of fixed size that counts refreshes.
class Box : public WXQuorObjBasic {
public:
    Box(wxWindow* parentWindow, wxSize size) : WXQuorObjBasic(parentWindow) { SetSize(size); }
    void PullFromObject() override { ++pulls; }
    void PushToControls() override { ++pushes; }
    // Pulls and pushes are counted apart, so a test can tell which direction a refresh took.
    int pulls = 0;
    int pushes = 0;
};

using PanelTest = GuiTest;

TEST_F(PanelTest, PanelHasTheCollapseButtonAndAnOptionalTitle)
{
    // Windows are made with new and not deleted here, since wxWidgets destroys children along with
    // their parent.
    auto* plain = new TestPanel(frame, false);
    EXPECT_EQ(plain->GetTitle(), nullptr);
    EXPECT_EQ(plain->GetCollapseButton()->GetId(), 1);
    EXPECT_EQ(plain->GetCollapseButton()->GetLabel(), "-");
    EXPECT_EQ(plain->GetCollapseButton()->GetSize(), wxSize(14, 14));

    auto* titled = new TestPanel(frame, true);
    ASSERT_NE(titled->GetTitle(), nullptr);
    EXPECT_EQ(titled->GetTitle()->GetFieldId(), 2);
    EXPECT_EQ(titled->GetTitle()->GetLabelControl()->GetLabel(), "name:");
    EXPECT_EQ(titled->GetChildList().GetCount(), 0) << "the title is not a child";

    // Editing the title reports id 2 to the panel.
    TypeText(titled->GetTitle()->GetTextControl(), "new name");
    PressEnter(titled->GetTitle()->GetTextControl());
    EXPECT_EQ(titled->lastEdited, 2);
}

TEST_F(PanelTest, PressingTheCollapseButtonChangesNothing)
{
    auto* panel = new TestPanel(frame, true);
    auto* box = new Box(panel, wxSize(120, 40));
    panel->AddChild(box);
    // Taken after the box was added, so only the button press can make a difference to the later
    // comparison.
    const wxSize before = panel->GetSize();
    ClickButton(panel->GetCollapseButton());
    EXPECT_TRUE(panel->IsExpanded());
    EXPECT_TRUE(box->IsShown());
    EXPECT_EQ(panel->GetSize(), before);
    EXPECT_EQ(panel->GetChildList().GetCount(), 1);
}

TEST_F(PanelTest, RefreshesReachEveryChildInListOrder)
{
    auto* panel = new TestPanel(frame, false);
    auto* a = new Box(panel, wxSize(10, 10));
    auto* b = new Box(panel, wxSize(10, 10));
    panel->AddChild(a);
    panel->AddChild(b);
    // A starting count is needed because laying out a panel may already have pushed to its
    // children. Pulls have no such allowance: exactly one is expected below.
    const int pushesBefore = a->pushes;
    panel->PullFromObject();
    EXPECT_EQ(a->pulls, 1);
    EXPECT_EQ(b->pulls, 1);
    EXPECT_EQ(a->pushes, pushesBefore) << "a panel's pull does not push";
    panel->PushToControls();
    EXPECT_EQ(a->pushes, pushesBefore + 1);
}

TEST_F(PanelTest, AddingAChildDeepInsideGrowsEveryEnclosingPanel)
{
    auto* outer = new TestPanel(frame, true);
    // The frame's sizer has to know the outer panel, or the frame could not follow its growth.
    frame->GetSizer()->Add(outer, 0);
    auto* middle = new TestPanel(outer, true);
    outer->AddChild(middle);
    auto* inner = new TestPanel(middle, true);
    middle->AddChild(inner);
    // Sizes and push counts are noted once all three panels are nested, so the nesting itself does
    // not count as growth.
    const wxSize outerBefore = outer->GetSize();
    const wxSize middleBefore = middle->GetSize();
    const int outerPushes = outer->pushes;
    const int middlePushes = middle->pushes;

    // Only the innermost panel is told about the box. The other two can grow only if its layout is
    // passed upward.
    inner->AddChild(new Box(inner, wxSize(400, 300)));

    // At least 400 by 300, not exactly, because the panel's own button and title need room too.
    EXPECT_GE(inner->GetSize().GetWidth(), 400);
    EXPECT_GE(inner->GetSize().GetHeight(), 300);
    EXPECT_GT(middle->GetSize().GetHeight(), middleBefore.GetHeight());
    EXPECT_GT(middle->GetSize().GetWidth(), middleBefore.GetWidth());
    EXPECT_GT(outer->GetSize().GetHeight(), outerBefore.GetHeight());
    EXPECT_GT(outer->GetSize().GetWidth(), outerBefore.GetWidth());
    EXPECT_GE(frame->GetClientSize().GetHeight(), outer->GetSize().GetHeight()) << "the frame follows";
    // Each enclosing panel pushed its controls on the way up.
    EXPECT_GT(outer->pushes, outerPushes);
    EXPECT_GT(middle->pushes, middlePushes);
}

TEST_F(PanelTest, MenuButtonsOpenTheirMenuUnderTheButton)
{
    auto* panel = new TestPanel(frame, true);
    auto* bar = new WXQuorMenuBar(panel);
    panel->AddChild(bar);
    bar->AddMenu("File", 100);
    bar->AddMenu("Edit", 200);
    // Items are added in the opposite order to the menus, which shows that the menu id decides
    // where an item goes and not the menu added last.
    bar->AddMenuItem(200, 77, "Do it");
    bar->AddMenuItem(100, 78, "Save");
    ASSERT_EQ(bar->GetMenuCount(), 2);
    // Button ids are 10 plus the position in the bar, while menus are looked up by the id given to
    // AddMenu.
    EXPECT_EQ(bar->GetButton(0)->GetId(), 10);
    EXPECT_EQ(bar->GetButton(1)->GetId(), 11);
    EXPECT_EQ(bar->GetButton(1)->GetLabel(), "Edit");
    EXPECT_EQ(bar->GetMenu(200)->GetTitle(), "Edit");
    ASSERT_NE(bar->GetMenu(200)->FindItem(77), nullptr);
    EXPECT_EQ(bar->GetMenu(200)->FindItem(77)->GetItemLabelText(), "Do it");
    EXPECT_EQ(bar->GetMenu(200)->FindItem(78), nullptr);

    ClickButton(bar->GetButton(1));
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].kind, "popup");
    EXPECT_EQ(dialogs.calls[0].menu, bar->GetMenu(200));
    EXPECT_EQ(dialogs.calls[0].window, bar);
    EXPECT_EQ(dialogs.calls[0].position, bar->GetButton(1)->GetPosition());
}

TEST_F(PanelTest, MenuCommandsTravelUpToThePanelThatNamesThem)
{
    auto* outer = new TestPanel(frame, true);
    auto* inner = new TestPanel(outer, true);
    outer->AddChild(inner);
    auto* bar = new WXQuorMenuBar(inner);
    inner->AddChild(bar);
    bar->AddMenu("Edit", 200);
    bar->AddMenuItem(200, 77, "Do it");
    // The inner panel names 77 too: the nearest one handles it.
    SendMenuCommand(bar, 77);
    EXPECT_EQ(inner->commands77, 1);
    EXPECT_EQ(outer->commands77, 0);

    // A command that only the outer panel's table names goes on up.
    int outerOnly = 0;
    // The inner panel has no entry for 88, so the event has to pass it by to reach this handler.
    outer->Bind(wxEVT_MENU, [&](wxCommandEvent&) { ++outerOnly; }, 88);
    SendMenuCommand(bar, 88);
    EXPECT_EQ(outerOnly, 1);
}

TEST_F(PanelTest, MenuBarLimits)
{
    auto* bar = new WXQuorMenuBar(frame);
    // Seventeen attempts use the ids 100 to 116. The last, with i = 16, is the one that must be
    // refused, hence the lookup of 116 below.
    for (int i = 0; i < 17; ++i) {
        CoutCapture out;
        bar->AddMenu("M" + std::to_string(i), 100 + i);
    }
    EXPECT_EQ(bar->GetMenuCount(), 16) << "no room past 16 menus";
    EXPECT_EQ(bar->GetMenu(116), nullptr);
    {
        CoutCapture out;
        // No menu has the id 999, and the call must still return normally.
        bar->AddMenuItem(999, 5, "nowhere");
    }
    // Only the buttons of the first nine menus are answered.
    ClickButton(bar->GetButton(8));
    // The count goes to 1 for position 8 and stays at 1 for position 9, although that button
    // exists and can be pressed.
    EXPECT_EQ(dialogs.calls.size(), 1u);
    ClickButton(bar->GetButton(9));
    EXPECT_EQ(dialogs.calls.size(), 1u);
}

} // namespace
} // namespace KestrixTest
