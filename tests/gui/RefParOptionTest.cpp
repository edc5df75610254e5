// The rows of refinable parameters and of options.
#include <cmath>
#include <memory>
#include <thread>

#include "GuiTestSupport.h"
#include "gui/WXFieldOption.h"
#include "gui/WXFieldRefPar.h"
#include "gui/WXQuorObj.h"

namespace KestrixTest {
namespace {

// Holds rows the way an object panel does: pulls, then pushes them.
class RowPanel : public WXQuorObj {
public:
    explicit RowPanel(wxWindow* parentWindow) : WXQuorObj(parentWindow, wxHORIZONTAL, false) {}
    // This panel has no name of its own to edit, so it accepts no field id.
    bool OnNameFieldEdited(int) override { return false; }
    // A template, so that the fixture gets back the row's own type without a cast. The row goes
    // into the column, which places it, and into childList, whose count later tests check; the
    // layout comes last so that it includes the new row.
    template <class Row>
    Row* Add(Row* row)
    {
        column->Add(row, 0);
        childList.Add(row);
        Layout();
        return row;
    }
    // The pull takes the values from the objects into the rows, and the push writes them to the
    // controls. In the other order the controls would show what the pull before had read.
    void Refresh()
    {
        PullFromObject();
        PushToControls();
    }
};

// Builds one panel with four rows, three for parameters and one for an option. Nothing is
// refreshed during set-up, so a test that reads a control calls panel->Refresh() first. The
// probe's x starts at 2.5 within [0, 10] and is refined; phi starts at 1 radian.
class RefParOptionTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        if (IsSkipped()) return;
        obj = std::make_unique<ProbeObj>("probe");
        panel = new RowPanel(frame);
        xRow = panel->Add(obj->X().WXCreate(panel));
        phiRow = panel->Add(obj->Phi().WXCreate(panel));
        hiddenRow = panel->Add(obj->Hidden().WXCreate(panel));
        modeRow = panel->Add(obj->mode.WXCreate(panel));
    }
    void TearDown() override
    {
        // The rows go with the frame; the parameters are told.
        GuiTest::TearDown();
        // An option does not destroy its row, so the object that holds it may go only after the
        // frame has taken the rows away.
        obj.reset();
    }

    std::unique_ptr<ProbeObj> obj;
    RowPanel* panel = nullptr;
    WXFieldRefPar* xRow = nullptr;
    WXFieldRefPar* phiRow = nullptr;
    WXFieldRefPar* hiddenRow = nullptr;
    WXFieldOption* modeRow = nullptr;
};

TEST_F(RefParOptionTest, ParameterRowReadsLabelCheckBoxValue)
{
    EXPECT_EQ(xRow->GetLabelControl()->GetLabel(), "x") << "the parameter's own window uses its name";
    // At least the width asked for, and wide enough for any "%f" value in its limits.
    EXPECT_GE(xRow->GetTextControl()->GetSize().GetWidth(), 50);
    // Both texts have nine characters, one more than a plain "2.500000", so a control sized for an
    // ordinary value would cut them off.
    EXPECT_TRUE(ShowsWhole(xRow->GetTextControl(), "-0.000000"));
    EXPECT_TRUE(ShowsWhole(xRow->GetTextControl(), "10.000000"));
    EXPECT_EQ(xRow->GetToolTipText(), "right-click label to change limits");
    EXPECT_TRUE(xRow->IsShown());
    {
        // Not pulled at construction: empty until its panel's first refresh.
        float value = 3.f;
        // The parameter works on value through its address, so value is declared first and
        // outlives it. At the end of the block the parameter goes and takes its row along.
        RefinablePar par("free", &value, 0, 5, ProbeType(), 0, true, false, true, false, 1, 0);
        WXFieldRefPar* fresh = par.WXCreate(frame);
        EXPECT_EQ(TextOf(fresh->GetTextControl()), "");
        EXPECT_TRUE(fresh->NeedsUpdate());
    }

    panel->Refresh();
    EXPECT_EQ(TextOf(xRow->GetTextControl()), "2.500000");
    EXPECT_TRUE(xRow->GetCheckBox()->GetValue()) << "checked: refined";
    // Angles in display units.
    EXPECT_EQ(TextOf(phiRow->GetTextControl()), "57.295780");
    // Label, then check box, then value.
    EXPECT_LT(xRow->GetLabelControl()->GetPosition().x, xRow->GetCheckBox()->GetPosition().x);
    EXPECT_LT(xRow->GetCheckBox()->GetPosition().x, xRow->GetTextControl()->GetPosition().x);
}

TEST_F(RefParOptionTest, AnUnusedParameterHasNoVisibleRow)
{
    panel->Refresh();
    EXPECT_FALSE(hiddenRow->IsShown());
    // The flag alone changes nothing on screen; the next refresh reads it and shows the row. The
    // hidden row stayed in the panel's list, which is how that refresh still reaches it.
    obj->Hidden().SetUsed(true);
    panel->Refresh();
    EXPECT_TRUE(hiddenRow->IsShown());
    EXPECT_EQ(TextOf(hiddenRow->GetTextControl()), "0.500000");
}

TEST_F(RefParOptionTest, TypedValueGoesInDisplayUnitsAndClampedValuesShowAtTheNextRefresh)
{
    panel->Refresh();
    // The text is in degrees and the object keeps radians: 90 / 57.29578 gives 1.570796.
    TypeText(phiRow->GetTextControl(), "90");
    PressEnter(phiRow->GetTextControl());
    EXPECT_NEAR(obj->phi, 90 / kDegrees, 1e-6);
    // The same value as a plain number, so that a wrong kDegrees could not satisfy both checks.
    EXPECT_NEAR(obj->phi, 1.5708f, 1e-4);

    // 25 is above the limit of 10, so the object stores 10. The control is not rewritten at that
    // moment and keeps "25" until a pull and a push bring the stored value.
    TypeText(xRow->GetTextControl(), "25");
    PressEnter(xRow->GetTextControl());
    EXPECT_EQ(obj->x, 10.f) << "clamped to the limit";
    EXPECT_EQ(TextOf(xRow->GetTextControl()), "25") << "the typed text stays";
    panel->Refresh();
    EXPECT_EQ(TextOf(xRow->GetTextControl()), "10.000000");

    // A fixed parameter takes typed values too.
    obj->X().SetFixed(true);
    TypeText(xRow->GetTextControl(), "4");
    PressEnter(xRow->GetTextControl());
    EXPECT_EQ(obj->x, 4.f);
}

TEST_F(RefParOptionTest, RestorePreviousValueOnlyChangesWhatTheRowShows)
{
    panel->Refresh();
    // Two refreshes with different values give the row something to go back to: the first pulls
    // 2.5, the second pulls 3 and makes 2.5 the previous value.
    obj->X().SetValue(3.f);
    panel->Refresh();
    xRow->RestorePreviousValue();
    // Restoring changes the value held by the row; the control follows only with this push. The
    // object keeps its 3 throughout.
    xRow->PushToControls();
    EXPECT_EQ(TextOf(xRow->GetTextControl()), "2.500000");
    EXPECT_EQ(obj->x, 3.f);
}

// The check box is the inverse of the fixed flag: checked means refined, so clearing it makes
// IsFixed() true and checking it again makes it false. The value, 2.5, is not touched by either.
TEST_F(RefParOptionTest, ClearingTheCheckBoxFixesTheParameterAtOnce)
{
    panel->Refresh();
    {
        // Changing the flag from the row prints the parameter's line; the capture keeps it out of
        // the test output and lets it be searched.
        CoutCapture out;
        ToggleCheckBox(xRow->GetCheckBox(), false);
        EXPECT_TRUE(obj->X().IsFixed());
        EXPECT_NE(out.Text().find("x"), std::string::npos) << "the parameter's line is printed";
    }
    EXPECT_EQ(obj->x, 2.5f);
    {
        CoutCapture out;
        ToggleCheckBox(xRow->GetCheckBox(), true);
    }
    EXPECT_FALSE(obj->X().IsFixed());
}

TEST_F(RefParOptionTest, FixingFromElsewhereClearsTheBoxAtTheNextRefresh)
{
    panel->Refresh();
    ASSERT_TRUE(xRow->GetCheckBox()->GetValue());
    // Called on the object, not through a panel command, so no refresh follows by itself and the
    // boxes lag behind until one is made.
    obj->FixAll();
    EXPECT_TRUE(xRow->GetCheckBox()->GetValue()) << "nothing until the refresh";
    panel->Refresh();
    EXPECT_FALSE(xRow->GetCheckBox()->GetValue());
    EXPECT_FALSE(phiRow->GetCheckBox()->GetValue());
    obj->UnfixAll();
    panel->Refresh();
    EXPECT_TRUE(xRow->GetCheckBox()->GetValue());
}

TEST_F(RefParOptionTest, APullOffTheMainThreadReadsNoControl)
{
    panel->Refresh();
    // Both changes are made before the worker starts, and the worker is joined before the checks,
    // so the two threads never touch the parameter at the same time.
    obj->X().SetValue(7.f);
    obj->X().SetFixed(true);
    std::thread worker([this] { panel->PullFromObject(); });
    worker.join();
    EXPECT_EQ(TextOf(xRow->GetTextControl()), "2.500000");
    // The pulled values wait in the row, marked as not yet shown, until the push on the main
    // thread writes them to the text and the check box.
    EXPECT_TRUE(xRow->NeedsUpdate());
    panel->PushToControls();
    EXPECT_EQ(TextOf(xRow->GetTextControl()), "7.000000");
    EXPECT_FALSE(xRow->GetCheckBox()->GetValue());
}

TEST_F(RefParOptionTest, RightClickOnTheLabelOpensTheLimitsMenu)
{
    RightClick(xRow->GetLabelControl());
    ASSERT_EQ(dialogs.calls.size(), 1u);
    // A reference into dialogs.calls, so it is not used once the second right click below has
    // added another call.
    const DialogCall& popup = dialogs.calls[0];
    EXPECT_EQ(popup.kind, "popup");
    EXPECT_EQ(popup.window, xRow);
    // The menu opens at the corner of the row, although the click was on the label inside it.
    EXPECT_EQ(popup.position, wxPoint(0, 0));
    EXPECT_EQ(popup.caption, "Refinable Parameter");
    // Asserted because the next checks use the found items; a missing one would be a null pointer.
    ASSERT_NE(popup.menu->FindItem(6), nullptr);
    ASSERT_NE(popup.menu->FindItem(7), nullptr);
    EXPECT_EQ(popup.menu->FindItem(6)->GetItemLabelText(), "Set Limits");
    EXPECT_EQ(popup.menu->FindItem(7)->GetItemLabelText(), "Remove Limits");

    RightClick(xRow);
    EXPECT_EQ(dialogs.calls.size(), 2u) << "the row's own background too";
}

TEST_F(RefParOptionTest, SetLimits)
{
    // The answers go to the prompts in turn, first the minimum, then the maximum; min, max and
    // limited are what the parameter must have afterwards. "5" and "5" are refused because the
    // maximum must be greater, and "abc" with "-1" because -1 is below 0. Cancelling either prompt
    // leaves both limits as they were, without a message.
    struct Case {
        std::vector<std::string> answers;
        bool refused;
        float min, max;
        bool limited;
    };
    // The probe's x starts limited to [0, 10].
    const Case cases[] = {
        {{"1", "5"}, false, 1, 5, true},
        {{"5", "5"}, true, 0, 10, true},
        {{"abc", "-1"}, true, 0, 10, true}, // not a number reads as 0
        {{"2", DialogScript::kCancel}, false, 0, 10, true},
        {{DialogScript::kCancel}, false, 0, 10, true},
    };
    for (const Case& c : cases) {
        // Puts the limits back to [0, 10] for each case; otherwise the 1 and 5 accepted in the
        // first case would be the starting limits, and the default texts, of the next one.
        obj->X().SetDisplayMin(0);
        obj->X().SetDisplayMax(10);
        dialogs.calls.clear();
        dialogs.textAnswers.assign(c.answers.begin(), c.answers.end());
        {
            CoutCapture out;
            SendMenuCommand(xRow, 6);
        }
        const std::string label = c.answers[0] + (c.answers.size() > 1 ? "," + c.answers[1] : "");
        ASSERT_GE(dialogs.calls.size(), 1u) << label;
        EXPECT_EQ(dialogs.calls[0].message, "Enter the minimum value");
        EXPECT_EQ(dialogs.calls[0].caption, "Minimum");
        EXPECT_EQ(dialogs.calls[0].defaultText, "0.000000");
        // A single answer means that the first prompt was cancelled, so there is no second prompt
        // to look at.
        if (c.answers.size() > 1) {
            ASSERT_GE(dialogs.calls.size(), 2u) << label;
            EXPECT_EQ(dialogs.calls[1].message, "Enter the maximum value");
            EXPECT_EQ(dialogs.calls[1].caption, "Maximum");
            EXPECT_EQ(dialogs.calls[1].defaultText, "10.000000");
        }
        // When the limits are refused, the message comes after the two prompts and is therefore
        // the last recorded call.
        const bool whooops = dialogs.calls.back().kind == "message";
        EXPECT_EQ(whooops, c.refused) << label;
        if (whooops) {
            EXPECT_EQ(dialogs.calls.back().message, "max <= min !!!");
            EXPECT_EQ(dialogs.calls.back().caption, "Whooops");
        }
        EXPECT_FLOAT_EQ(obj->X().GetDisplayMin(), c.min) << label;
        EXPECT_FLOAT_EQ(obj->X().GetDisplayMax(), c.max) << label;
        EXPECT_EQ(obj->X().IsLimited(), c.limited) << label;
    }
    // Limits in display units, and they do not move the value.
    dialogs.textAnswers = {"10", "100"};
    {
        CoutCapture out;
        SendMenuCommand(phiRow, 6);
    }
    // The typed 10 is in degrees and is stored as about 0.1745 radians. phi stays at 1, which is
    // about 57.3 degrees and lies inside the new limits.
    EXPECT_NEAR(obj->Phi().GetMin(), 10 / kDegrees, 1e-6);
    EXPECT_TRUE(obj->Phi().IsLimited());
    EXPECT_EQ(obj->phi, 1.0f);
}

TEST_F(RefParOptionTest, RemoveLimits)
{
    CoutCapture out;
    // This item acts without asking anything, so no dialog is recorded, and it prints the
    // parameter's line.
    SendMenuCommand(xRow, 7);
    EXPECT_FALSE(obj->X().IsLimited());
    EXPECT_NE(out.Text().find("x"), std::string::npos);
    EXPECT_TRUE(dialogs.calls.empty());
}

TEST_F(RefParOptionTest, OptionRowListsTheChoicesAndAppliesASelectionAtOnce)
{
    EXPECT_EQ(modeRow->GetLabelControl()->GetLabel(), "Mode");
    wxChoice* choice = modeRow->GetChoiceControl();
    ASSERT_EQ(choice->GetCount(), 3u);
    EXPECT_EQ(choice->GetString(2), "Wild");
    EXPECT_EQ(choice->GetSelection(), wxNOT_FOUND) << "no selection before the first push";

    panel->Refresh();
    EXPECT_EQ(choice->GetSelection(), 0);

    // A copy of the clock as it is now, to be compared with the option's own clock after the
    // selection.
    const auto clock = obj->mode.GetClock();
    SelectChoice(choice, 0);
    EXPECT_FALSE(clock < obj->mode.GetClock()) << "the choice already shown does nothing";
    // A different choice reaches the option at once, with no Enter key and no refresh.
    SelectChoice(choice, 2);
    EXPECT_EQ(obj->mode.GetChoice(), 2);
    EXPECT_EQ(modeRow->GetShownChoice(), 2);

    // A change from elsewhere shows at the next refresh.
    obj->mode.SetChoice(1);
    panel->Refresh();
    EXPECT_EQ(choice->GetSelection(), 1);

    // Goes back to 0, the choice pulled by the first refresh, and not to the 2 that was selected
    // in the control in between.
    modeRow->RestorePreviousValue();
    modeRow->PushToControls();
    EXPECT_EQ(modeRow->GetShownChoice(), 0);
    EXPECT_EQ(obj->mode.GetChoice(), 1) << "the option is not changed";
}

TEST_F(RefParOptionTest, DestroyedRowsAreForgottenByWhatTheyShow)
{
    xRow->Destroy();
    modeRow->Destroy();
    // A parameter accepts a new row only when it has none.
    EXPECT_NO_THROW(delete obj->X().WXCreate(panel));
    // Two of the four rows are left. The extra row made above was deleted without having been put
    // into the list.
    EXPECT_EQ(panel->GetChildList().GetCount(), 2) << "the rows left the panel's list";
    // The refresh goes through the remaining rows; an entry left behind for a destroyed row would
    // be used here.
    panel->Refresh();
}

TEST_F(RefParOptionTest, DeletingAParameterTakesItsRowOutOfThePanel)
{
    // The way an atom rebuilds its parameters: the old ones go with their rows.
    float value = 1.f;
    // Created with new so that the test decides when it goes, while the value it works on is still
    // there.
    auto* par = new RefinablePar("temp", &value, 0, 2, ProbeType(), 0, true, false, true, false, 1, 0);
    panel->Add(par->WXCreate(panel));
    ASSERT_EQ(panel->GetChildList().GetCount(), 5);
    // The panel had four rows from the fixture and five with this one; deleting the parameter must
    // bring it back to four without any call to the panel.
    delete par;
    EXPECT_EQ(panel->GetChildList().GetCount(), 4);
    panel->Refresh();
    // The refresh and the layout would both run into the deleted row if the list or the column
    // still held it.
    panel->Layout();
}

} // namespace
} // namespace KestrixTest
