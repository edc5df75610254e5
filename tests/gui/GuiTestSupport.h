// What the window tests share: the toolkit started once per process with a
// frame per test, scripted answers instead of modal dialogs, helpers that act
// as the user would on a control, and small refinable objects to show.
#ifndef KESTRIX_TESTS_GUI_GUITESTSUPPORT_H
#define KESTRIX_TESTS_GUI_GUITESTSUPPORT_H

#include <deque>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/wx.h>

#include "framework/ObjRegistry.h"
#include "framework/RefObjOpt.h"
#include "framework/RefParType.h"
#include "framework/RefinableObj.h"
#include "framework/RefinablePar.h"
#include "framework/WindowHooks.h"
#include "gui/DialogFunctions.h"
#include "gui/FileChooser.h"
#include "tests/support/CoutCapture.h"

namespace KestrixTest {

using namespace Kestrix;

// False when the toolkit could not start (no display).
bool GuiAvailable();

// One dialog or popup as the windows asked for it.
struct DialogCall {
    std::string kind; // "message", "text", "choice", "popup"
    std::string message;
    std::string caption;
    std::string defaultText;
    std::vector<std::string> choices;
    wxSize size = wxDefaultSize;
    wxWindow* window = nullptr;
    wxMenu* menu = nullptr;
    wxPoint position;
};

// Replaces the modal dialogs while it lives: every call is recorded, text
// dialogs take the scripted answers in order (an empty deque, or an answer of
// kCancel, cancels), choosers the scripted index (-1 cancels).
class DialogScript {
public:
    static constexpr const char* kCancel = "<cancel>";
    DialogScript();
    ~DialogScript();
    DialogScript(const DialogScript&) = delete;
    DialogScript& operator=(const DialogScript&) = delete;

    std::vector<DialogCall> calls;
    std::deque<std::string> textAnswers;
    int choiceAnswer = -1;

private:
    DialogFunctions mPrevious;
};

// A fixture with the window hooks installed and an empty frame shown.
class GuiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Handles every queued event (update events, CallAfter).
    static void ProcessPending();
    // Destroys mainFrame (if any) once its queued events are handled, then
    // deletes every object of the working set (dependants first) and drops
    // a scripted file chooser.
    static void CloseMainFrame(wxFrame* mainFrame);

    wxFrame* frame = nullptr;
    DialogScript dialogs;

private:
    WindowHooks mPreviousHooks;
};

// A toolkit assertion is a misuse of the toolkit: this handler fails the test
// instead of opening a dialog that nobody closes.
void FailOnWxAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg);

// A file chooser that records each call in calls ("message|wildcard|style")
// and gives the scripted answers in order (none left: cancel).
FileChooser ScriptedFileChooser(std::deque<std::string>& answers, std::vector<std::string>& calls);

// What a user does to a control, as the control would report it.
void TypeText(wxTextCtrl* text, const std::string& value);
void PressEnter(wxTextCtrl* text);
void ClickButton(wxButton* button);
void ToggleCheckBox(wxCheckBox* box, bool checked);
void SelectChoice(wxChoice* choice, int index);
// A menu command arriving at window (where the popup was shown).
void SendMenuCommand(wxWindow* window, int id);
void RightClick(wxWindow* window);

std::string TextOf(wxTextCtrl* text);
// Whether text shows value whole: its extent in the control's font, with the
// control's frame and inner margins, within the control's width.
bool ShowsWhole(wxTextCtrl* text, const std::string& value);

const RefParType* ProbeType();

constexpr float kDegrees = 57.29578f;

// A refinable object with a limited length "x" (0 to 10), an angle "phi"
// shown in degrees (periodic), an unused "hidden" and two options.
class ProbeObj : public RefinableObj {
public:
    explicit ProbeObj(const std::string& name);
    const std::string& GetClassName() const override;

    RefinablePar& X() { return GetPar(0L); }
    RefinablePar& Phi() { return GetPar(1L); }
    RefinablePar& Hidden() { return GetPar(2L); }

    float x = 2.5f;
    float phi = 1.0f;
    float hidden = 0.5f;
    RefObjOpt mode;
    RefObjOpt flavour;
    RefinableObjClock clock;
};

} // namespace KestrixTest

#endif
