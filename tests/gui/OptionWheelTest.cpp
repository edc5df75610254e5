// The mouse wheel over an option's list: real pointer and wheel events sent
// through the X server, as a user scrolling a long panel makes them.
#include <dlfcn.h>

#include <chrono>
#include <functional>

#include <wx/scrolwin.h>
#include <wx/uiaction.h>

#include "GuiTestSupport.h"
#include "gui/WXFieldOption.h"

namespace KestrixTest {
namespace {

// Wheel clicks through the X test extension (the toolkit's simulator has no
// wheel): buttons 4 and 5 are the wheel's turns away from and towards the user.
class XWheel {
public:
    XWheel()
    {
        x11 = dlopen("libX11.so.6", RTLD_NOW);
        xtst = dlopen("libXtst.so.6", RTLD_NOW);
        if (x11 == nullptr || xtst == nullptr) return;
        openDisplay = reinterpret_cast<OpenFn>(dlsym(x11, "XOpenDisplay"));
        closeDisplay = reinterpret_cast<CloseFn>(dlsym(x11, "XCloseDisplay"));
        sync = reinterpret_cast<SyncFn>(dlsym(x11, "XSync"));
        fakeButton = reinterpret_cast<ButtonFn>(dlsym(xtst, "XTestFakeButtonEvent"));
        if (openDisplay && closeDisplay && sync && fakeButton) display = openDisplay(nullptr);
    }
    ~XWheel()
    {
        if (display != nullptr) closeDisplay(display);
        if (xtst != nullptr) dlclose(xtst);
        if (x11 != nullptr) dlclose(x11);
    }
    bool Available() const { return display != nullptr; }
    void Turn(bool towardsUser)
    {
        const unsigned button = towardsUser ? 5 : 4;
        fakeButton(display, button, 1, 0);
        fakeButton(display, button, 0, 0);
        sync(display, 0);
    }

private:
    using OpenFn = void* (*)(const char*);
    using CloseFn = int (*)(void*);
    using SyncFn = int (*)(void*, int);
    using ButtonFn = int (*)(void*, unsigned, int, unsigned long);
    void* x11 = nullptr;
    void* xtst = nullptr;
    void* display = nullptr;
    OpenFn openDisplay = nullptr;
    CloseFn closeDisplay = nullptr;
    SyncFn sync = nullptr;
    ButtonFn fakeButton = nullptr;
};

// Runs the event loop until done() or the time has passed.
bool RunUntil(const std::function<bool()>& done, int milliseconds = 1000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        wxTheApp->Yield(true);
        if (done()) return true;
        wxMilliSleep(5);
    }
    return done();
}

// An option row near the top of a tall scrolled page, as on the optimiser's
// page, with a text field that can hold the focus instead.
class OptionWheelTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        if (IsSkipped()) return;
        if (!wheel.Available()) GTEST_SKIP() << "no X test extension";
        page = new wxScrolledWindow(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxVSCROLL);
        page->SetScrollbars(10, 10, 0, 500);
        frame->GetSizer()->Add(page, 1, wxEXPAND);
        wxBoxSizer* rows = new wxBoxSizer(wxVERTICAL);
        other = new wxTextCtrl(page, wxID_ANY, "elsewhere");
        row = new WXFieldOption(page, 7, &probe.mode);
        rows->Add(other, 0, wxALL, 5);
        rows->Add(row, 0, wxALL, 5);
        // The rest of a long panel.
        rows->AddSpacer(3000);
        page->SetSizer(rows);
        frame->Layout();
        row->PullFromObject();
        row->PushToControls();
        ASSERT_TRUE(RunUntil([this] { return row->GetChoiceControl()->IsShownOnScreen(); }));
        Settle();
    }
    // The display may be shared with other test programs, whose windows can
    // cover ours or move the pointer: the turn is made only with the pointer
    // over the list, and made again when it did not arrive.
    bool TurnOverTheList(bool towardsUser, const std::function<bool()>& arrived)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            wxUIActionSimulator pointer;
            pointer.MouseMove(row->GetChoiceControl()->GetScreenRect().GetPosition() + wxPoint(10, 8));
            Settle();
            wxPoint where;
            wxWindow* under = wxFindWindowAtPointer(where);
            while (under != nullptr && under != row->GetChoiceControl()) under = under->GetParent();
            if (under == nullptr) continue;
            wheel.Turn(towardsUser);
            if (RunUntil(arrived, 500)) return true;
        }
        return false;
    }
    // Lets the server's events of the last step arrive.
    static void Settle() { RunUntil([] { return false; }, 150); }
    int ViewTop() const
    {
        int x = 0, y = 0;
        page->GetViewStart(&x, &y);
        return y;
    }

    XWheel wheel;
    ProbeObj probe{"probe"};
    wxScrolledWindow* page = nullptr;
    wxTextCtrl* other = nullptr;
    WXFieldOption* row = nullptr;
};

TEST_F(OptionWheelTest, WheelOverAListWithoutTheFocusScrollsThePage)
{
    other->SetFocus();
    RunUntil([this] { return !row->GetChoiceControl()->HasFocus(); });
    ASSERT_EQ(probe.mode.GetChoice(), 0);
    const bool arrived =
        TurnOverTheList(true, [this] { return ViewTop() > 0 || row->GetChoiceControl()->GetSelection() != 0; });
    ASSERT_TRUE(arrived) << "the wheel event never arrived";
    EXPECT_GT(ViewTop(), 0) << "the page scrolls down";
    EXPECT_EQ(row->GetChoiceControl()->GetSelection(), 0);
    EXPECT_EQ(probe.mode.GetChoice(), 0) << "the option stays as it was";

    // And back up.
    const int down = ViewTop();
    EXPECT_TRUE(TurnOverTheList(false, [&] { return ViewTop() < down; }));
    EXPECT_EQ(probe.mode.GetChoice(), 0);
}

TEST_F(OptionWheelTest, WheelOverTheFocusedListChangesTheOption)
{
    row->GetChoiceControl()->SetFocus();
    if (!RunUntil([this] { return row->GetChoiceControl()->HasFocus(); }))
        GTEST_SKIP() << "the display gives no keyboard focus";
    EXPECT_TRUE(TurnOverTheList(true, [this] { return probe.mode.GetChoice() != 0; }));
    // The next choice (or one further, should another program's turn land here too).
    EXPECT_GE(probe.mode.GetChoice(), 1);
    EXPECT_EQ(row->GetChoiceControl()->GetSelection(), probe.mode.GetChoice());
    EXPECT_EQ(ViewTop(), 0);
}

} // namespace
} // namespace KestrixTest
