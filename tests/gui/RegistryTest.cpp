// Registry windows and the chooser dialog.
#include <memory>

#include <wx/choicdlg.h>
#include <wx/listbox.h>

#include "GuiTestSupport.h"
#include "gui/WXRefinableObj.h"
#include "gui/WXRegistry.h"

namespace KestrixTest {
namespace {

// The vector owns the probes, and the registry only refers to them. Make() creates and registers a
// probe, and Show() opens the registry's window on the frame; tests call them in either order to
// cover objects that were there before the window and objects added later.
class RegistryTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        if (IsSkipped()) return;
        // Installed before a test can ask the registry for its window.
        InstallRegistryWindowHooks<ProbeObj>();
    }
    // The objects go first: each leaves the registry (and its window).
    void TearDown() override
    {
        // Each object is taken out while it still exists. After a skipped test the vector is
        // empty, so this needs no check of its own.
        for (auto& obj : objects) registry.Remove(*obj);
        objects.clear();
        GuiTest::TearDown();
    }
    ProbeObj& Make(const std::string& name)
    {
        // Held by pointer, so the references returned earlier stay valid when the vector grows.
        objects.push_back(std::make_unique<ProbeObj>(name));
        registry.Add(*objects.back());
        return *objects.back();
    }
    WXRegistry<ProbeObj>* Show()
    {
        WXRegistry<ProbeObj>* window = registry.WXCreate(frame);
        // Puts the window into the frame's layout, because the tests compare sizes and positions.
        frame->GetSizer()->Add(window, 0);
        return window;
    }
    // The position is relative to the panel that holds the window, so it can be compared only
    // between objects in the same registry window. The object must have a window.
    static int Top(ProbeObj& obj) { return obj.WXGetWindow()->GetPosition().y; }

    ObjRegistry<ProbeObj> registry{"List of Probes"};
    std::vector<std::unique_ptr<ProbeObj>> objects;
};

TEST_F(RegistryTest, ShowingARegistryShowsItsNameAndTheObjectsAlreadyIn)
{
    ProbeObj& first = Make("first");
    // The object was registered before there was any window, so its panel has to be created
    // together with the registry's window.
    WXRegistry<ProbeObj>* window = Show();
    EXPECT_EQ(window->GetHeading()->GetLabel(), "List of Probes");
    EXPECT_EQ(window->GetHeading()->GetForegroundColour(), wxColour(0, 0, 255));
    EXPECT_EQ(window->GetHeading()->GetBackgroundColour(), wxColour(250, 250, 200));
    EXPECT_EQ(window->GetTitle(), nullptr);
    ASSERT_NE(first.WXGetWindow(), nullptr);
    EXPECT_EQ(first.WXGetWindow()->GetParent(), window);
    EXPECT_EQ(window->GetChildList().GetCount(), 1);
    EXPECT_GT(Top(first), window->GetHeading()->GetPosition().y);

    // The heading keeps the name the registry had.
    registry.SetName("Renamed");
    EXPECT_EQ(window->GetHeading()->GetLabel(), "List of Probes");
    EXPECT_FALSE(window->OnNameFieldEdited(2)) << "no title to rename from";
}

TEST_F(RegistryTest, AddingAnObjectPutsItsWindowAtTheBottomAndEnlargesThePanel)
{
    ProbeObj& first = Make("first");
    WXRegistry<ProbeObj>* window = Show();
    const wxSize before = window->GetSize();
    // Make() only adds the object to the registry; because the registry is being shown, that alone
    // creates the object's window.
    ProbeObj& second = Make("second");
    ASSERT_NE(second.WXGetWindow(), nullptr);
    EXPECT_TRUE(second.WXGetWindow()->IsShown());
    EXPECT_GT(Top(second), Top(first));
    EXPECT_GT(window->GetSize().GetHeight(), before.GetHeight());
    EXPECT_EQ(window->GetChildList().Get(1), second.WXGetWindow());
}

TEST_F(RegistryTest, RemovingAnObjectDestroysOnlyItsWindow)
{
    ProbeObj& first = Make("first");
    ProbeObj& second = Make("second");
    ProbeObj& third = Make("third");
    WXRegistry<ProbeObj>* window = Show();
    const wxSize before = window->GetSize();
    // Kept to show that the remaining objects still have the very same windows, not newly built
    // ones.
    WXRefinableObj* firstWindow = first.WXGetWindow();
    WXRefinableObj* thirdWindow = third.WXGetWindow();

    registry.Remove(second);
    EXPECT_EQ(second.WXGetWindow(), nullptr) << "its window is gone";
    EXPECT_EQ(first.WXGetWindow(), firstWindow);
    EXPECT_EQ(third.WXGetWindow(), thirdWindow);
    EXPECT_LT(Top(first), Top(third)) << "the column keeps its order";
    EXPECT_LT(window->GetSize().GetHeight(), before.GetHeight());

    registry.Remove(first);
    // The list moved its last entry into the first place; the column did not.
    EXPECT_EQ(window->GetChildList().GetCount(), 1);
    // After the first removal the list holds first and third. Removing first moves third to index
    // 0, so the order of the list must not be taken for the order on screen.
    EXPECT_EQ(window->GetChildList().Get(0), thirdWindow);
    // The object lost its window with the removal and gets a new one here, which goes below third.
    registry.Add(first);
    EXPECT_LT(Top(third), Top(first)) << "added again: at the bottom";
}

TEST_F(RegistryTest, RemovingAWindowThePanelDoesNotHoldLeavesIt)
{
    Make("first");
    WXRegistry<ProbeObj>* window = Show();
    ProbeObj stranger("stranger");
    // This window stands on the frame, so the registry's panel holds it neither in its list nor in
    // its column.
    WXRefinableObj* strangerWindow = stranger.WXCreate(frame);
    {
        CoutCapture out;
        // The call prints a message and changes nothing: the foreign window survives, and the
        // panel keeps its one child.
        window->Remove(strangerWindow);
        EXPECT_NE(out.Text().find("Trying to remove a non-existing window"), std::string::npos);
    }
    EXPECT_EQ(stranger.WXGetWindow(), strangerWindow) << "not destroyed";
    EXPECT_EQ(window->GetChildList().GetCount(), 1);
}

TEST_F(RegistryTest, RegistryAndWindowForgetEachOther)
{
    ProbeObj& first = Make("first");
    WXRegistry<ProbeObj>* window = Show();
    window->Destroy();
    EXPECT_EQ(first.WXGetWindow(), nullptr) << "the object's window went with it";
    // The registry forgot its window: it can be shown again.
    Show();
    EXPECT_NE(first.WXGetWindow(), nullptr);
    {
        // The same object is in two registries. It is shown by one at a time: the first registry's
        // window is destroyed before the second one is opened.
        auto shortLived = std::make_unique<ObjRegistry<ProbeObj>>("short");
        shortLived->Add(first);
        registry.WXDestroy();
        EXPECT_EQ(first.WXGetWindow(), nullptr);
        WXRegistry<ProbeObj>* other = shortLived->WXCreate(frame);
        EXPECT_EQ(first.WXGetWindow()->GetParent(), other);
        // Only this registry ends. The object itself lives on and stays in the other registry,
        // without a window.
        shortLived.reset();
        EXPECT_EQ(first.WXGetWindow(), nullptr) << "a registry that goes takes its window along";
    }
}

TEST_F(RegistryTest, ChooserListsClassAndNameAndReturnsTheChosenObject)
{
    Make("Test");
    // The same name as the object before it, so their entries in the list are identical and only
    // the index can tell which one was chosen.
    ProbeObj& twin = Make("Test");
    Make("Other");
    // A start value that is not an index, so that the 1 expected later must have been written by
    // the chooser.
    int choice = -7;
    dialogs.choiceAnswer = 1;
    ProbeObj* chosen = ChooseFromRegistry(registry, frame, "Pick a probe", choice);
    ASSERT_EQ(dialogs.calls.size(), 1u);
    const DialogCall& call = dialogs.calls[0];
    EXPECT_EQ(call.caption, "Choose");
    EXPECT_EQ(call.message, "Pick a probe");
    EXPECT_EQ(call.choices, (std::vector<std::string>{"ProbeObj:Test", "ProbeObj:Test", "ProbeObj:Other"}));
    EXPECT_EQ(call.size, wxSize(300, 300));
    EXPECT_EQ(call.window, frame);
    EXPECT_EQ(chosen, &twin) << "the index tells equal names apart";
    EXPECT_EQ(choice, 1);

    // The size is optional: the call above left it out and got 300 by 300, while this one passes
    // its own.
    ChooseFromRegistry(registry, frame, "Pick", choice, wxDefaultSize);
    EXPECT_EQ(dialogs.calls.back().size, wxDefaultSize);
}

TEST_F(RegistryTest, CancellingTheChooserKeepsTheCallersIndex)
{
    Make("a");
    int choice = 5;
    // The scripted answer for a cancelled dialog. The chooser then returns null and does not write
    // to choice, so the 5 stays.
    dialogs.choiceAnswer = -1;
    EXPECT_EQ(ChooseFromRegistry(registry, frame, "Pick", choice), nullptr);
    EXPECT_EQ(choice, 5);

    ObjRegistry<ProbeObj> empty("empty");
    dialogs.choiceAnswer = 0; // OK on an empty list selects nothing
    EXPECT_EQ(ChooseFromRegistry(empty, frame, "Pick", choice), nullptr);
    EXPECT_TRUE(dialogs.calls.back().choices.empty());
    EXPECT_EQ(choice, 5);
}

// The toolkit's own dialog, answered from inside its modal loop.
TEST_F(RegistryTest, TheRealChooserDialog)
{
    Make("a");
    ProbeObj& b = Make("b");
    // Puts the toolkit's real dialogs in place of the recorded ones for this test; the functions
    // in use before are set again at its end.
    const DialogFunctions captured = SetDialogFunctions(DefaultDialogFunctions());
    // What the queued answer saw in the dialog. -2 is not a selection a list reports, since "none"
    // is -1, so it would show that no dialog was found.
    struct Seen {
        wxSize size;
        wxString title;
        int selection = -2;
        unsigned count = 0;
    } seen;
    // Must be called before the chooser, which does not return until its dialog is closed: the
    // queued function then runs inside the modal loop. The selection and the button are captured
    // by value because answer() has returned by that time.
    auto answer = [&seen](int select, int button) {
        wxTheApp->CallAfter([&seen, select, button] {
            for (wxWindow* w : wxTopLevelWindows) {
                auto* dialog = dynamic_cast<wxSingleChoiceDialog*>(w);
                // Passes over the frame and any other window that is not a choice dialog in its
                // modal loop.
                if (dialog == nullptr || !dialog->IsModal()) continue;
                seen.size = dialog->GetSize();
                seen.title = dialog->GetTitle();
                seen.selection = dialog->GetSelection();
                wxListBox* list = nullptr;
                // Takes the first list box among the dialog's direct children.
                for (wxWindow* child : dialog->GetChildren())
                    if (list == nullptr) list = dynamic_cast<wxListBox*>(child);
                if (list != nullptr) {
                    seen.count = list->GetCount();
                    // A negative value leaves the selection alone, which the empty list needs.
                    if (select >= 0) list->SetSelection(select);
                }
                // As the user's click on the button.
                wxCommandEvent click(wxEVT_BUTTON, button);
                // Handling the button ends the modal loop, and ChooseFromRegistry() can return.
                dialog->GetEventHandler()->ProcessEvent(click);
            }
        });
    };
    int choice = -1;
    answer(1, wxID_OK);
    ProbeObj* chosen = ChooseFromRegistry(registry, frame, "Pick", choice);
    EXPECT_EQ(seen.title, "Choose");
    EXPECT_EQ(seen.size, wxSize(300, 300));
    EXPECT_EQ(seen.selection, 0) << "the first entry is selected";
    EXPECT_EQ(seen.count, 2u);
    EXPECT_EQ(chosen, &b);
    EXPECT_EQ(choice, 1);

    // Entry 0 is selected before the cancel, yet choice stays at 1: a selection counts only when
    // it is confirmed.
    answer(0, wxID_CANCEL);
    EXPECT_EQ(ChooseFromRegistry(registry, frame, "Pick", choice), nullptr);
    EXPECT_EQ(choice, 1);

    ObjRegistry<ProbeObj> empty("empty");
    answer(-1, wxID_OK);
    EXPECT_EQ(ChooseFromRegistry(empty, frame, "Pick", choice), nullptr);
    // The count was 2 after the earlier dialogs, so 0 shows that the empty dialog was really
    // opened and looked at.
    EXPECT_EQ(seen.count, 0u);
    SetDialogFunctions(captured);
}

} // namespace
} // namespace KestrixTest
