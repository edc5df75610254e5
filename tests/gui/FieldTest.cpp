// The window base, the window list, the field rows and the pending-input road.
#include <cmath>
#include <limits>
#include <thread>

#include "GuiTestSupport.h"
#include "framework/KestrixException.h"
#include "gui/NumberText.h"
#include "gui/WXField.h"
#include "gui/WXQuorObj.h"

namespace KestrixTest {
namespace {

// A panel that records which name fields reported an edit.
class RecordingPanel : public WXQuorObj {
public:
    explicit RecordingPanel(wxWindow* parentWindow) : WXQuorObj(parentWindow, wxHORIZONTAL, false) {}
    // Keeps the ids in the order of the reports, so a field that reported twice would show up
    // twice.
    bool OnNameFieldEdited(int fieldId) override
    {
        edited.push_back(fieldId);
        return true;
    }
    // A row goes into the sizer, which places it, and into the child list, which keeps track of
    // it; Layout() then gives the new row its size.
    void AddRow(WXQuorObjBasic* row)
    {
        column->Add(row, 0);
        childList.Add(row);
        Layout();
    }
    std::vector<int> edited;
};

// A bare window for the list tests.
class PlainWindow : public WXQuorObjBasic {
public:
    explicit PlainWindow(wxWindow* parentWindow) : WXQuorObjBasic(parentWindow) {}
    // Counts instead of refreshing, so a test can tell how often a list reached the window.
    void PullFromObject() override { ++pulls; }
    void PushToControls() override { ++pushes; }
    int pulls = 0;
    int pushes = 0;
};

using FieldTest = GuiTest;

// Reading stops at the first character that cannot continue the number, and text without a number
// gives 0. "1.5.2" gives 1.5, and a comma ends the number, so "1,5" gives 1. The integer reader
// also stops at the point and at the exponent: "  3e2x" is 300 as a decimal but 3 as an integer.
TEST(NumberTextTest, ReadsTheLeadingNumberAsTheCLibraryDoes)
{
    struct Case {
        const char* text;
        double decimal;
        long integer;
    };
    const Case cases[] = {
        {"-", 0, 0},         {"1.5.2", 1.5, 1}, {"1,5", 1, 1},    {"12.7", 12.7, 12},
        {"abc", 0, 0},       {"  3e2x", 300, 3}, {"-0.25", -0.25, 0}, {"", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(ReadDecimal(c.text), c.decimal) << c.text;
        EXPECT_EQ(ReadInteger(c.text), c.integer) << c.text;
    }
}

// The fixed form has six decimals, so -57.29578 gains a zero at the end; the general form drops
// zeros that are not needed.
TEST(NumberTextTest, FormatsWithAPointWhateverTheLocale)
{
    EXPECT_EQ(FormatFixed(2.5), "2.500000");
    EXPECT_EQ(FormatFixed(-57.29578), "-57.295780");
    EXPECT_EQ(FormatGeneral(0.5), "0.5");
    EXPECT_EQ(FormatInteger(70), "70");
}

TEST_F(FieldTest, NumericFieldsShowTheirBoundValueInTheirOwnFormat)
{
    float f = 2.5f;
    long n = 70;
    // The field keeps the address of the variable, so a later write to f is seen at the next pull
    // without telling the field.
    auto* ff = new WXFieldPar<float>(frame, "f:", 7, &f, 80);
    auto* fn = new WXFieldPar<long>(frame, "n:", 8, &n, 80);
    // Nothing is written until the first push (the panel's first refresh).
    EXPECT_EQ(TextOf(ff->GetTextControl()), "");
    ff->PushToControls();
    fn->PushToControls();
    EXPECT_EQ(TextOf(ff->GetTextControl()), "2.500000");
    EXPECT_EQ(TextOf(fn->GetTextControl()), "70");
    // The push has brought the text up to date, so no refresh is left to do.
    EXPECT_FALSE(ff->NeedsUpdate());

    // A change of the variable shows at the next pull, at once on the main thread.
    f = -1.25f;
    ff->PullFromObject();
    EXPECT_EQ(TextOf(ff->GetTextControl()), "-1.250000");
}

// NaN compares unequal to everything, itself included, so a plain "has it changed" test would mark
// the field at every pull. The field keeps its last real value instead.
TEST_F(FieldTest, ANotANumberVariableDoesNotMarkTheField)
{
    float f = 1.0f;
    auto* field = new WXFieldPar<float>(frame, "f:", 7, &f, 80);
    field->PushToControls();
    f = std::numeric_limits<float>::quiet_NaN();
    field->PullFromObject();
    EXPECT_FALSE(field->NeedsUpdate());
    EXPECT_EQ(TextOf(field->GetTextControl()), "1.000000");
    EXPECT_EQ(field->GetShownValue(), 1.0f);
}

// Follows a typed value through its stages: pending, applied by Enter, then rewritten in the
// field's own format.
TEST_F(FieldTest, TypedTextReachesTheVariableAndShowsInTheFieldFormatAfterTheNextRefresh)
{
    struct Case {
        const char* typed;
        float expected;
    };
    for (const Case& c : {Case{"2.5", 2.5f}, Case{"-", 0.f}, Case{"1.5.2", 1.5f}, Case{"1,5", 1.f}}) {
        // 9 differs from every expected result, so a value that was never applied cannot pass.
        float f = 9.f;
        auto* field = new WXFieldPar<float>(frame, "f:", 7, &f, 80);
        field->PushToControls();
        TypeText(field->GetTextControl(), c.typed);
        EXPECT_EQ(gPendingInputField, field);
        EXPECT_EQ(f, 9.f) << "nothing is applied before Enter";
        PressEnter(field->GetTextControl());
        EXPECT_EQ(gPendingInputField, nullptr);
        EXPECT_FLOAT_EQ(f, c.expected) << c.typed;
        EXPECT_EQ(TextOf(field->GetTextControl()), c.typed) << "the typed text stays until the refresh";
        // The pull replaces what was typed with what was understood: "1,5" turns into "1.000000".
        field->PullFromObject();
        EXPECT_EQ(TextOf(field->GetTextControl()), FormatFixed(c.expected));
        // f ends with this turn of the loop, so the field bound to it must go first.
        field->Destroy();
    }
    long n = 3;
    auto* longField = new WXFieldPar<long>(frame, "n:", 8, &n, 80);
    TypeText(longField->GetTextControl(), "12.7");
    PressEnter(longField->GetTextControl());
    // A whole-number field cuts off the fraction and does not round: 12.7 gives 12.
    EXPECT_EQ(n, 12);
}

// Restoring a numeric field changes the variable as well as the text.
TEST_F(FieldTest, RestorePreviousValuePutsTheVariableBack)
{
    float f = 1.f;
    // Built while f is 1, which is the value that the restore below returns to; the pull then
    // makes 2 the shown one.
    auto* field = new WXFieldPar<float>(frame, "f:", 7, &f, 80);
    f = 2.f;
    field->PullFromObject();
    ASSERT_EQ(TextOf(field->GetTextControl()), "2.000000");
    field->RestorePreviousValue();
    EXPECT_EQ(f, 1.f);
    EXPECT_EQ(TextOf(field->GetTextControl()), "1.000000");
}

// At most one field is pending at a time, so starting to type in a second one has to settle the
// first.
TEST_F(FieldTest, TypingIntoAnotherFieldAppliesThePendingOneAtItsFirstKeystroke)
{
    float a = 0.f;
    float b = 0.f;
    auto* fa = new WXFieldPar<float>(frame, "a:", 7, &a, 80);
    auto* fb = new WXFieldPar<float>(frame, "b:", 8, &b, 80);
    TypeText(fa->GetTextControl(), "4");
    // Typing again in the same field only replaces its pending text; "4" is never applied.
    TypeText(fa->GetTextControl(), "4.5");
    EXPECT_EQ(a, 0.f);
    // Leaving the field is not applying it.
    fb->GetTextControl()->SetFocus();
    EXPECT_EQ(a, 0.f);
    EXPECT_EQ(gPendingInputField, fa);

    // The first keystroke here applies 4.5 to a, and only then does this field become the pending
    // one.
    TypeText(fb->GetTextControl(), "7");
    EXPECT_FLOAT_EQ(a, 4.5f) << "applied without Enter";
    EXPECT_EQ(b, 0.f);
    EXPECT_EQ(gPendingInputField, fb);

    // A command that needs the typed values applies what is pending.
    ApplyPendingFieldInput();
    EXPECT_FLOAT_EQ(b, 7.f);
    EXPECT_EQ(gPendingInputField, nullptr);
    ApplyPendingFieldInput(); // nothing left: a no-op
    EXPECT_FLOAT_EQ(b, 7.f);
}

// In wxWidgets, SetValue() on a text control sends the same event as typing, so a field has to
// tell its own writes from the user's.
TEST_F(FieldTest, AValueWrittenByTheFieldItselfNeverMakesItPending)
{
    float f = 1.f;
    auto* field = new WXFieldPar<float>(frame, "f:", 7, &f, 80);
    field->PushToControls();
    f = 3.f;
    field->PullFromObject();
    EXPECT_EQ(gPendingInputField, nullptr);
    field->RestorePreviousValue();
    EXPECT_EQ(gPendingInputField, nullptr);
}

// gPendingInputField is a plain global pointer, so a field that goes away must clear it, or the
// next command would use a deleted window.
TEST_F(FieldTest, AFieldDestroyedWhilePendingStopsBeingPending)
{
    float f = 1.f;
    auto* field = new WXFieldPar<float>(frame, "f:", 7, &f, 80);
    TypeText(field->GetTextControl(), "5");
    ASSERT_EQ(gPendingInputField, field);
    field->Destroy();
    EXPECT_EQ(gPendingInputField, nullptr);
    // With nothing pending this does nothing, so f keeps its old value.
    ApplyPendingFieldInput();
    EXPECT_EQ(f, 1.f) << "the typed text is dropped";
}

// Applying reads a text control, and controls belong to the main thread. A call from elsewhere
// must change nothing and leave the input pending.
TEST_F(FieldTest, PendingInputIsNotAppliedOffTheMainThread)
{
    float f = 1.f;
    auto* field = new WXFieldPar<float>(frame, "f:", 7, &f, 80);
    TypeText(field->GetTextControl(), "5");
    std::thread worker([] { ApplyPendingFieldInput(); });
    // Joined before the checks, so f and the pointer are not read while the worker may still run.
    worker.join();
    EXPECT_EQ(f, 1.f);
    EXPECT_EQ(gPendingInputField, field);
    // The same call on the main thread now applies the value that the worker left alone.
    ApplyPendingFieldInput();
    EXPECT_EQ(f, 5.f);
}

// A worker may announce a new value but must not touch the control; the text changes only at the
// next push on the main thread.
TEST_F(FieldTest, APullOffTheMainThreadOnlyMarksTheField)
{
    float f = 1.f;
    auto* field = new WXFieldPar<float>(frame, "f:", 7, &f, 80);
    field->PushToControls();
    f = 6.f;
    std::thread worker([field] { field->PullFromObject(); });
    worker.join();
    // This mark is all that the worker's pull leaves behind.
    EXPECT_TRUE(field->NeedsUpdate());
    EXPECT_EQ(TextOf(field->GetTextControl()), "1.000000");
    field->PushToControls();
    EXPECT_EQ(TextOf(field->GetTextControl()), "6.000000");
}

TEST_F(FieldTest, NameFieldReportsItsEditToTheOwnerWithItsId)
{
    auto* panel = new RecordingPanel(frame);
    // The panel is passed twice, as the parent window and as the owner that gets the report; 34 is
    // the id it will see.
    auto* name = new WXFieldName(panel, "Symbol:", panel, 34, 50, true);
    panel->AddRow(name);
    // A value set by code waits for the next push and is not reported as an edit.
    name->SetValue("Cu");
    EXPECT_TRUE(name->NeedsUpdate());
    name->PushToControls();
    EXPECT_EQ(TextOf(name->GetTextControl()), "Cu");
    EXPECT_TRUE(panel->edited.empty());

    TypeText(name->GetTextControl(), "Zn");
    PressEnter(name->GetTextControl());
    // One Enter gives one report, and the new value is already in the field when the test reads
    // it.
    EXPECT_EQ(panel->edited, std::vector<int>{34});
    EXPECT_EQ(name->GetValue(), "Zn");
    // Goes back to the value held before the edit.
    name->RestorePreviousValue();
    EXPECT_EQ(name->GetValue(), "Cu");

    // The last argument decides whether the user may edit the text.
    auto* readOnly = new WXFieldName(panel, "Class:", panel, 40, 50, false);
    EXPECT_FALSE(readOnly->GetTextControl()->IsEditable());
}

// Differs from the numeric fields in two ways: the text shows as soon as the field is made, and
// restoring does not write to the variable.
TEST_F(FieldTest, StringFieldFollowsItsBoundText)
{
    std::string bound = "first";
    auto* field = new WXFieldString(frame, &bound, 9, 120, true);
    EXPECT_EQ(TextOf(field->GetTextControl()), "first");
    EXPECT_EQ(field->GetLabelControl()->GetLabel(), "");

    bound = "second";
    field->PullFromObject();
    EXPECT_EQ(TextOf(field->GetTextControl()), "second");

    TypeText(field->GetTextControl(), "typed");
    PressEnter(field->GetTextControl());
    EXPECT_EQ(bound, "typed");
    field->RestorePreviousValue();
    // The restored text reaches the control with this push.
    field->PushToControls();
    EXPECT_EQ(TextOf(field->GetTextControl()), "second");
    EXPECT_EQ(bound, "typed") << "restoring the shown text leaves the variable";
}

// The filter works on single characters while they are typed, before any number is read. A numeric
// field therefore refuses 'e' and '+', although ReadDecimal() can read an exponent.
TEST_F(FieldTest, CharacterFiltersRefuseWhatTheFieldCannotHold)
{
    float f = 0;
    std::string s;
    auto* numeric = new WXFieldPar<float>(frame, "f:", 7, &f, 80);
    auto* ascii = new WXFieldString(frame, &s, 9, 80, true);
    // Whether a typed character reaches the control (the filter skips it on).
    auto accepted = [](wxTextCtrl* text, wxChar c) {
        wxKeyEvent key(wxEVT_CHAR);
        // The key code and the Unicode value are both set, so the result does not depend on which
        // one the filter reads.
        key.m_keyCode = c;
        key.m_uniChar = c;
        key.SetEventObject(text);
        text->GetValidator()->ProcessEvent(key);
        return key.GetSkipped();
    };
    struct Case {
        wxChar c;
        bool numericOk;
        bool asciiOk;
    };
    const Case cases[] = {
        {'7', true, true},  {'.', true, true},  {',', true, true},   {'-', true, true},
        {'e', false, true}, {'+', false, true}, {' ', false, true},  {0xE9 /* e acute */, false, false},
        {WXK_BACK, true, true},
    };
    // Backspace must pass both filters, or typed text could not be corrected; a character beyond
    // ASCII passes neither.
    for (const Case& c : cases) {
        EXPECT_EQ(accepted(numeric->GetTextControl(), c.c), c.numericOk) << int(c.c);
        EXPECT_EQ(accepted(ascii->GetTextControl(), c.c), c.asciiOk) << int(c.c);
    }
}

// A button click is a command event and travels up to the parent windows, so the panel can handle
// it without knowing the button.
TEST_F(FieldTest, ChoiceButtonClickReachesThePanelUnderTheFieldId)
{
    auto* panel = new RecordingPanel(frame);
    auto* choice = new WXFieldChoice(panel, 47, "Scattering Power:", 120);
    panel->AddRow(choice);
    EXPECT_EQ(choice->GetButton()->GetLabel(), "Scattering Power:");
    int clicked = 0;
    panel->Bind(wxEVT_BUTTON, [&](wxCommandEvent& e) { clicked = e.GetId(); });
    ClickButton(choice->GetButton());
    // The event carries the id of the field, which is how a panel with several choices tells them
    // apart.
    EXPECT_EQ(clicked, 47);
    // The choice is shown on the button itself, at once and without a push.
    choice->SetValue("Cu");
    EXPECT_EQ(choice->GetButton()->GetLabel(), "Cu");
}

// The label and the text share one row, so a longer label must widen the row.
TEST_F(FieldTest, SetLabelResizesTheRow)
{
    float f = 0;
    auto* field = new WXFieldPar<float>(frame, "a:", 7, &f, 50);
    const int before = field->GetSize().GetWidth();
    field->SetLabel("a much longer label than before:");
    EXPECT_GT(field->GetSize().GetWidth(), before);
    EXPECT_EQ(field->GetLabelControl()->GetLabel(), "a much longer label than before:");
    field->SetForegroundColour(wxColour(0, 200, 0));
    EXPECT_EQ(field->GetLabelControl()->GetForegroundColour(), wxColour(0, 200, 0));
}

// The list does not keep its order on removal: the last entry takes the place of the removed one.
// Code that holds an index must look it up again after a Remove().
TEST_F(FieldTest, WindowListGrowsAndRemovesByMovingTheLastEntry)
{
    WXQuorObjBasicList list;
    std::vector<PlainWindow*> windows;
    // Enough windows to make the list grow while it holds entries; the order must survive that.
    for (int i = 0; i < 40; ++i) {
        windows.push_back(new PlainWindow(frame));
        list.Add(windows.back());
    }
    ASSERT_EQ(list.GetCount(), 40);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(list.Get(i), windows[i]);
    list.PullFromObjectAll();
    list.PushToControlsAll();
    // Checks the last entry, which a loop that stopped early would miss.
    EXPECT_EQ(windows[39]->pulls, 1);
    EXPECT_EQ(windows[39]->pushes, 1);

    WXQuorObjBasicList three;
    for (int i = 0; i < 3; ++i) three.Add(windows[i]);
    // The windows 0, 1, 2 become 2, 1.
    three.Remove(windows[0]);
    ASSERT_EQ(three.GetCount(), 2);
    EXPECT_EQ(three.Get(0), windows[2]);
    EXPECT_EQ(three.Get(1), windows[1]);
    // This time the removed window is itself the last entry, so nothing has to move.
    three.Remove(windows[1]);
    EXPECT_EQ(three.GetCount(), 1);
    EXPECT_EQ(three.Get(0), windows[2]);
}

// The two errors are handled differently: removing an unknown window only prints a message, while
// a bad index prints one and throws.
TEST_F(FieldTest, WindowListFailures)
{
    WXQuorObjBasicList list;
    auto* held = new PlainWindow(frame);
    auto* stranger = new PlainWindow(frame);
    list.Add(held);
    {
        CoutCapture out;
        list.Remove(stranger);
        EXPECT_NE(out.Text().find("Trying to remove a non-existing window...aborting"), std::string::npos);
    }
    EXPECT_EQ(list.GetCount(), 1) << "the process goes on and the list is unchanged";
    {
        CoutCapture out;
        // With one entry, index 1 is the first one out of range.
        EXPECT_THROW(list.Get(1), KestrixLogicError);
        EXPECT_NE(out.Text().find("WXQuorObjBasicList::Get(i): i out of range !"), std::string::npos);
    }
}

// Windows and lists may go in either order, so each side has to tell the other when it is
// destroyed.
TEST_F(FieldTest, AWindowDestroyedFirstLeavesItsLists)
{
    WXQuorObjBasicList list;
    auto* a = new PlainWindow(frame);
    auto* b = new PlainWindow(frame);
    list.Add(a);
    list.Add(b);
    // The window takes itself out of the list, and b moves to index 0.
    a->Destroy();
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.Get(0), b);
    // Would reach a deleted window if the list still held a.
    list.PullFromObjectAll();
    EXPECT_EQ(b->pulls, 1);
    {
        // A list that goes first is forgotten by its windows.
        WXQuorObjBasicList shortLived;
        shortLived.Add(b);
    }
    // b must leave the list that remains without touching the one that has already gone.
    b->Destroy();
    EXPECT_EQ(list.GetCount(), 0);
}

} // namespace
} // namespace KestrixTest
