/*
 * Starts wxWidgets once for the test program, then gives each test a shown frame, recorded dialogs
 * and helpers that send control events by hand. The environment's SetUp writes the flag behind
 * GuiAvailable; where it is false, the fixture skips and its TearDown returns early. A
 * DialogScript swaps the dialog functions for lambdas that append to calls, and puts the earlier
 * set back when destroyed. The event helpers process their event at once through the target's
 * handler, so a test can check the effect on its next line.
 */
#include "GuiTestSupport.h"

#include <wx/app.h>
#include <wx/init.h>

#include "diffraction/DiffractionDataSingleCrystal.h"
#include "diffraction/PowderPattern.h"
#include "gui/InstallWindowHooks.h"
#include "gui/StringConversion.h"
#include "gui/WXField.h"
#include "optimisation/OptimizationObj.h"
#include "structure/Crystal.h"

namespace KestrixTest {

namespace {
class TestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

// False until the environment's SetUp has run, which is before the first test but after static
// initialisation.
bool gGuiAvailable = false;

// Starts the toolkit once for the whole test program.
class ToolkitEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // wxEntryStart takes argc by reference and the application keeps the arguments, so all of
        // them are static; argv ends in a null pointer as in main.
        static int argc = 1;
        static char name[] = "test_gui";
        static char* argv[] = {name, nullptr};
        // Must precede wxEntryStart, which would otherwise create an application object of its
        // own.
        wxApp::SetInstance(new TestApp);
        gGuiAvailable = wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
    }
    void TearDown() override
    {
        // Exit and cleanup pair with a successful start. The cleanup comes last because it deletes
        // the application object.
        if (!gGuiAvailable) return;
        wxTheApp->OnExit();
        wxEntryCleanup();
    }
};

::testing::Environment* const gToolkit = ::testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

std::string Std(const wxString& s)
{
    return FromWxString(s);
}
} // namespace

bool GuiAvailable()
{
    return gGuiAvailable;
}

// The lambdas hold this, so the script must stay at its address until the destructor has taken
// them out; hence no copying.
DialogScript::DialogScript()
{
    DialogFunctions f;
    // The style is not looked at: a message box is answered wxOK at once, whatever buttons it
    // asked for.
    f.messageBox = [this](wxWindow* parent, const wxString& message, const wxString& caption, long) {
        DialogCall call;
        call.kind = "message";
        call.message = Std(message);
        call.caption = Std(caption);
        call.window = parent;
        calls.push_back(call);
        return wxOK;
    };
    f.textEntry = [this](wxWindow* parent, const wxString& message, const wxString& caption,
                         const wxString& defaultText, wxString& answer) {
        DialogCall call;
        call.kind = "text";
        call.message = Std(message);
        call.caption = Std(caption);
        call.defaultText = Std(defaultText);
        call.window = parent;
        calls.push_back(call);
        // The call is already recorded, so cancelled dialogs count too. With answers {"10",
        // kCancel} the first call gives "10", the second cancels and leaves answer untouched, and
        // a third finds the deque empty and cancels as well.
        if (textAnswers.empty()) return false;
        const std::string next = textAnswers.front();
        textAnswers.pop_front();
        if (next == kCancel) return false;
        answer = ToWxString(next);
        return true;
    };
    f.singleChoice = [this](wxWindow* parent, const wxString& message, const wxString& caption,
                            const wxArrayString& choices, const wxSize& size) {
        DialogCall call;
        call.kind = "choice";
        call.message = Std(message);
        call.caption = Std(caption);
        for (const wxString& c : choices) call.choices.push_back(Std(c));
        call.size = size;
        call.window = parent;
        calls.push_back(call);
        // Not used up by the call: later choosers get the same index until the test changes it.
        return choiceAnswer;
    };
    f.popupMenu = [this](wxWindow* window, wxMenu* menu, const wxPoint& pos) {
        DialogCall call;
        call.kind = "popup";
        call.window = window;
        // Only the pointer is kept, which does not keep the menu alive; the title is copied as
        // text.
        call.menu = menu;
        call.position = pos;
        call.caption = Std(menu->GetTitle());
        calls.push_back(call);
    };
    mPrevious = SetDialogFunctions(f);
}

DialogScript::~DialogScript()
{
    // Scripts that overlap must end in reverse order, or an older set comes back too early.
    SetDialogFunctions(mPrevious);
}

void GuiTest::SetUp()
{
    // The skip returns from this function only, so a derived SetUp must check IsSkipped before it
    // goes on.
    if (!GuiAvailable()) GTEST_SKIP() << "the toolkit could not start (no display)";
    mPreviousHooks = InstallWindowHooks();
    frame = new wxFrame(nullptr, wxID_ANY, "test", wxPoint(0, 0), wxSize(600, 500));
    frame->SetSizer(new wxBoxSizer(wxVERTICAL));
    frame->Show();
}

void GuiTest::TearDown()
{
    if (!GuiAvailable()) return;
    // Queued handlers run while the windows they refer to still exist.
    ProcessPending();
    if (frame != nullptr) {
        // Destroy only schedules a top-level window for deletion; ProcessIdle carries it out,
        // before the hooks are put back.
        frame->Destroy();
        wxTheApp->ProcessIdle();
    }
    SetWindowHooks(mPreviousHooks);
    gPendingInputField = nullptr;
}

void GuiTest::ProcessPending()
{
    wxTheApp->ProcessPendingEvents();
}

void GuiTest::CloseMainFrame(wxFrame* mainFrame)
{
    // With a null frame the toolkit is not touched, yet the registries are still emptied.
    if (mainFrame != nullptr) {
        ProcessPending();
        mainFrame->Destroy();
        wxTheApp->ProcessIdle();
    }
    gOptimizationObjRegistry.DeleteAllObjects();
    gDiffractionDataSingleCrystalRegistry.DeleteAllObjects();
    gPowderPatternRegistry.DeleteAllObjects();
    gCrystalRegistry.DeleteAllObjects();
    // A scripted chooser may hold references to the test's own variables, so it must not outlive
    // the test.
    SetFileChooser(nullptr);
}

void TypeText(wxTextCtrl* text, const std::string& value)
{
    // SetValue reports the change as the user's typing does.
    text->SetValue(ToWxString(value));
}

// Sent straight to the handler, so it arrives even if the control lacks wxTE_PROCESS_ENTER.
void PressEnter(wxTextCtrl* text)
{
    wxCommandEvent event(wxEVT_TEXT_ENTER, text->GetId());
    event.SetEventObject(text);
    event.SetString(text->GetValue());
    text->GetEventHandler()->ProcessEvent(event);
}

void ClickButton(wxButton* button)
{
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

void ToggleCheckBox(wxCheckBox* box, bool checked)
{
    // SetValue sends no event for a check box, so one is sent by hand, after the new state is in
    // place for handlers that read the box.
    box->SetValue(checked);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetEventObject(box);
    event.SetInt(checked ? 1 : 0);
    box->GetEventHandler()->ProcessEvent(event);
}

void SelectChoice(wxChoice* choice, int index)
{
    choice->SetSelection(index);
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetEventObject(choice);
    event.SetInt(index);
    choice->GetEventHandler()->ProcessEvent(event);
}

// Command events climb to the parent windows until one handles them, so window may also lie below
// the handler.
void SendMenuCommand(wxWindow* window, int id)
{
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(event);
}

// Mouse events do not climb to parents: window must be the one that handles the click.
void RightClick(wxWindow* window)
{
    wxMouseEvent event(wxEVT_RIGHT_DOWN);
    event.SetEventObject(window);
    event.SetId(window->GetId());
    window->GetEventHandler()->ProcessEvent(event);
}

std::string TextOf(wxTextCtrl* text)
{
    return Std(text->GetValue());
}

bool ShowsWhole(wxTextCtrl* text, const std::string& value)
{
    // Example: a text 80 wide that needs a control of 92 fits one 100 wide with 90 inside (92 <=
    // 100, 80 <= 90); with 76 inside it fails the second test.
    const int extent = text->GetTextExtent(ToWxString(value)).GetWidth();
    return text->GetSizeFromTextSize(extent).GetWidth() <= text->GetSize().GetWidth() &&
           extent <= text->GetClientSize().GetWidth();
}

const RefParType* ProbeType()
{
    // Made on the first call, as gRootRefParType lives in another source file and may not exist
    // during static initialisation.
    static const RefParType* type = new RefParType(gRootRefParType, "Probe Type");
    return type;
}

namespace {
const std::string kModeName = "Mode";
const std::string kModeChoices[] = {"Slow", "Fast", "Wild"};
const std::string kFlavourName = "Flavour";
const std::string kFlavourChoices[] = {"Plain", "Salted"};
} // namespace

ProbeObj::ProbeObj(const std::string& name)
{
    // The order of the AddPar calls fixes the indices 0, 1 and 2 that X, Phi and Hidden rely on.
    SetName(name);
    RefinablePar px("x", &x, 0, 10, ProbeType(), 0, true, false, true, false, 1, 0);
    px.SetClock(clock);
    AddPar(px);
    // Periodic instead of limited; the initial 1.0 radian shows as 57.29578.
    RefinablePar pphi("phi", &phi, 0, 6.2831853f, ProbeType(), 0, false, false, true, true, kDegrees, 6.2831853f);
    pphi.SetClock(clock);
    AddPar(pphi);
    RefinablePar phid("hidden", &hidden, 0, 1, ProbeType(), 0, true, false, false, false, 1, 0);
    phid.SetClock(clock);
    AddPar(phid);
    // The counts must match the array lengths, since Init receives only pointers.
    mode.Init(3, &kModeName, kModeChoices);
    flavour.Init(2, &kFlavourName, kFlavourChoices);
    AddOption(&mode);
    AddOption(&flavour);
}

const std::string& ProbeObj::GetClassName() const
{
    static const std::string name = "ProbeObj";
    return name;
}

// The failure is not fatal, so the test runs on. File and line go into the text because
// ADD_FAILURE reports its own place.
void FailOnWxAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg)
{
    ADD_FAILURE() << "wx assertion in " << FromWxString(func) << " (" << FromWxString(file) << ":" << line
                  << "): " << FromWxString(cond) << " " << FromWxString(msg);
}

// Both containers are captured by reference and must outlive the returned chooser.
FileChooser ScriptedFileChooser(std::deque<std::string>& answers, std::vector<std::string>& calls)
{
    return [&answers, &calls](wxWindow*, const wxString& message, const wxString& wildcard, long style) {
        calls.push_back(FromWxString(message) + "|" + FromWxString(wildcard) + "|" + std::to_string(style));
        if (answers.empty()) return wxString();
        const std::string answer = answers.front();
        answers.pop_front();
        return ToWxString(answer);
    };
}

} // namespace KestrixTest
