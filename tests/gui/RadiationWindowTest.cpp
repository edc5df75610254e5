// The one-line window of a radiation inside its owner's panel.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <wx/choice.h>
#include <wx/textctrl.h>

#include "GuiTestSupport.h"
#include "diffraction/Radiation.h"
#include "framework/DisplayHandOff.h"
#include "framework/KestrixException.h"
#include "gui/NumberText.h"
#include "gui/StringConversion.h"
#include "gui/WXFieldOption.h"
#include "gui/WXFieldParLinked.h"
#include "gui/WXFieldRefPar.h"
#include "gui/WXRadiation.h"
#include "gui/WXRefinableObj.h"

namespace KestrixTest {
namespace {

// Checks a radiation's row of fields from both sides: values set on the radiation must appear in
// the row, and text typed into the row must reach the radiation or be refused. The fixture
// installs the radiation window hooks, then builds an owner, its panel, a radiation and the row
// inside that panel, and takes these down in reverse. The tests share this one row, reading it
// through Shown and writing through Type. One test refreshes from a second thread, where the
// display may change only after the main thread processes its pending events.
class RadiationWindowTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // A skip raised in the base SetUp only returns from that function, so it has to be asked
        // for here. Going on would build windows in a session that was skipped.
        if (IsSkipped()) return;
        previousHooks = InstallRadiationWindowHooks();
        owner = std::make_unique<ProbeObj>("owner");
        ownerPanel = owner->WXCreate(frame);
        radiation = std::make_unique<Radiation>();
        // The row is a child window of the owner's panel but is not entered in the panel's child
        // list here; the test that needs it listed adds it itself.
        row = radiation->WXCreate(ownerPanel);
    }
    void TearDown() override
    {
        // After a skip previousHooks was never filled in, so putting it back would install a
        // default-constructed set.
        if (!IsSkipped()) {
            // The radiation goes before the owner, so its row leaves a panel that still exists.
            // The hooks go back last, when no object of this fixture is left.
            radiation.reset();
            owner.reset();
            SetRadiationWindowHooks(previousHooks);
        }
        GuiTest::TearDown();
    }
    static std::string Shown(WXFieldParBase* field) { return TextOf(field->GetTextControl()); }
    static std::string Shown(WXFieldRefPar* field) { return TextOf(field->GetTextControl()); }
    static std::string Shown(WXFieldOption* field)
    {
        return FromWxString(field->GetChoiceControl()->GetStringSelection());
    }
    // Typing alone leaves the text pending in the control; Enter is what makes the field apply it
    // or refuse it.
    static void Type(WXFieldParBase* field, const std::string& text)
    {
        TypeText(field->GetTextControl(), text);
        PressEnter(field->GetTextControl());
    }

    std::unique_ptr<ProbeObj> owner;
    // Not owned: the panel goes with owner, and the row below goes with the radiation or with the
    // panel, whichever is first.
    WXRefinableObj* ownerPanel = nullptr;
    std::unique_ptr<Radiation> radiation;
    WXRadiation* row = nullptr;
    RadiationWindowHooks previousHooks;
};

TEST_F(RadiationWindowTest, RowShowsTheRadiationSideBySide)
{
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(radiation->WXGetRadiationWindow(), row);
    EXPECT_EQ(row->GetParent(), ownerPanel);
    EXPECT_EQ(Shown(row->GetRadiationTypeField()), "X-Ray");
    EXPECT_EQ(Shown(row->GetSpectrumField()), "Monochromatic");
    EXPECT_EQ(row->GetWavelengthField()->GetLabelControl()->GetLabel(), "Wavelength:");
    // The parameter is looked up by the address of the wavelength's data, so this proves that the
    // field edits the radiation's own value and not merely an equal one.
    EXPECT_EQ(row->GetWavelengthField()->GetPar(), radiation->GetPar(radiation->GetWavelength().data()));
    EXPECT_EQ(Shown(row->GetWavelengthField()), "1.000000");
    EXPECT_EQ(row->GetLinearPolarRateField()->GetLabelControl()->GetLabel(), "Linear Polar Rate:");
    EXPECT_EQ(Shown(row->GetLinearPolarRateField()), "0.000000");
    EXPECT_EQ(row->GetTubeDeltaLambdaField()->GetLabelControl()->GetLabel(), "Tube-DeltaLambda:");
    EXPECT_EQ(row->GetTubeAlpha2Alpha1Field()->GetLabelControl()->GetLabel(), "Tube-Alpha2/Alpha1:");
    EXPECT_EQ(Shown(row->GetTubeAlpha2Alpha1Field()), "0.500000");

    // Left to right, in one line.
    const int y = row->GetRadiationTypeField()->GetPosition().y;
    EXPECT_LT(row->GetRadiationTypeField()->GetPosition().x, row->GetSpectrumField()->GetPosition().x);
    EXPECT_LT(row->GetWavelengthField()->GetPosition().x, row->GetLinearPolarRateField()->GetPosition().x);
    EXPECT_LT(row->GetTubeDeltaLambdaField()->GetPosition().x, row->GetTubeAlpha2Alpha1Field()->GetPosition().x);
    EXPECT_EQ(row->GetTubeAlpha2Alpha1Field()->GetPosition().y, y);
    // The field's rectangle is in the row's coordinates and GetRight is its last pixel, x + width
    // - 1. A field at x 300 and 100 wide thus needs a row of at least 399, or it would be cut off.
    EXPECT_GE(row->GetSize().GetWidth(), row->GetTubeAlpha2Alpha1Field()->GetRect().GetRight());
}

TEST_F(RadiationWindowTest, TypedValuesGoToTheRadiationAndRefusedOnesAreKept)
{
    // The cases run in order on one radiation, so stored is the value after the step, not after a
    // fresh start. The typed 2 and -1 are refused and leave the 0.95 of the first case, and -0.5
    // leaves the 0.25 typed just before it.
    struct Case {
        WXFieldParBase* field;
        const char* typed;
        float (Radiation::*get)() const;
        float stored;
        bool refused;
    };
    const Case cases[] = {
        {row->GetLinearPolarRateField(), "0.95", &Radiation::GetLinearPolarRate, 0.95f, false},
        {row->GetLinearPolarRateField(), "2", &Radiation::GetLinearPolarRate, 0.95f, true},
        {row->GetLinearPolarRateField(), "-1", &Radiation::GetLinearPolarRate, 0.95f, true},
        {row->GetTubeDeltaLambdaField(), "0.004", &Radiation::GetXRayTubeDeltaLambda, 0.004f, false},
        {row->GetTubeAlpha2Alpha1Field(), "0.25", &Radiation::GetXRayTubeAlpha2Alpha1Ratio, 0.25f, false},
        {row->GetTubeAlpha2Alpha1Field(), "-0.5", &Radiation::GetXRayTubeAlpha2Alpha1Ratio, 0.25f, true},
    };
    // A refused value puts nothing at risk: no rescue copy of the working set
    // lands in the working directory.
    const SaveAllObjectsXMLHook previous =
        SetSaveAllObjectsXMLHook([](const std::string& name) { std::ofstream(name) << "<Kestrix>\n</Kestrix>\n"; });
    // Counts the directory entries whose name begins with Kestrix; rfind with position 0 can match
    // only at the start. Only the difference between two counts matters, so files that were there
    // already do no harm.
    auto rescueFiles = [] {
        int n = 0;
        for (const auto& entry : std::filesystem::directory_iterator("."))
            n += entry.path().filename().string().rfind("Kestrix", 0) == 0 ? 1 : 0;
        return n;
    };
    const int filesBefore = rescueFiles();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Emptied for each case, so that the single call expected below belongs to this value.
        dialogs.calls.clear();
        const RefinableObjClock before = radiation->GetClockWavelength();
        Type(c.field, c.typed);
        EXPECT_FLOAT_EQ(((*radiation).*c.get)(), c.stored);
        EXPECT_FALSE(radiation->GetClockWavelength() > before) << "no clock is ticked";
        if (c.refused) {
            ASSERT_EQ(dialogs.calls.size(), 1u);
            EXPECT_EQ(dialogs.calls[0].caption, "Whooops");
            // The refused text is replaced by the stored value: after the typed 2 the field reads
            // 0.950000 again.
            EXPECT_EQ(Shown(c.field), FormatFixed(c.stored));
        } else {
            EXPECT_TRUE(dialogs.calls.empty());
        }
    }
    SetSaveAllObjectsXMLHook(previous);
    EXPECT_EQ(rescueFiles(), filesBefore);

    // The wavelength goes through its parameter, which ticks its clock.
    const RefinableObjClock before = radiation->GetClockWavelength();
    TypeText(row->GetWavelengthField()->GetTextControl(), "1.5");
    PressEnter(row->GetWavelengthField()->GetTextControl());
    EXPECT_FLOAT_EQ(radiation->GetWavelength()(0), 1.5f);
    EXPECT_TRUE(radiation->GetClockWavelength() > before);
}

TEST_F(RadiationWindowTest, RefreshFromAWorkerShowsOnlyOnceTheMainThreadHandlesTheUpdate)
{
    // This changes the radiation but not its row, which still shows the old wavelength until a
    // refresh is handled.
    radiation->SetWavelengthByName("Cu");
    // A run's thread hands its refresh to the main thread and waits for it.
    std::atomic<bool> noted{false};
    std::atomic<bool> served{false};
    std::thread worker([&] {
        const std::atomic<bool> stop{false};
        // The scope has to be open before RefreshDisplay, since it is what lets this thread note a
        // refresh and hand it over.
        DisplayRunScope run;
        radiation->RefreshDisplay();
        noted = true;
        served = run.HandOff(stop, std::chrono::milliseconds(0));
    });
    while (!noted) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // No events have been processed since the worker noted its refresh, so the old values prove
    // that the worker did not write to the controls itself.
    EXPECT_EQ(Shown(row->GetWavelengthField()), "1.000000");
    EXPECT_EQ(Shown(row->GetSpectrumField()), "Monochromatic");
    // HandOff returns only when the main thread has done its part, so events are pumped here. The
    // count bounds the wait to 5000 rounds of at least a millisecond each.
    for (int i = 0; i < 5000 && !served; ++i) {
        ProcessPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Joined before the assertion, which may leave the test: destroying a thread that is still
    // joinable ends the program.
    worker.join();
    ASSERT_TRUE(served);
    EXPECT_EQ(Shown(row->GetWavelengthField()), "1.541837");
    EXPECT_EQ(Shown(row->GetSpectrumField()), "X-Ray Tube");
    EXPECT_EQ(Shown(row->GetTubeDeltaLambdaField()), "0.003830");

    // On the main thread the row shows the change before the call returns.
    radiation->SetRadiationType(0);
    radiation->RefreshDisplay();
    EXPECT_EQ(Shown(row->GetRadiationTypeField()), "Neutron");
}

TEST_F(RadiationWindowTest, RowAndRadiationMayGoInEitherOrder)
{
    // The radiation goes first: its row leaves the owner's panel with it.
    const long children = ownerPanel->GetChildList().GetCount();
    // Listed by hand so that there is an entry to lose: the count goes up by one here and must be
    // back at its old value after the reset.
    ownerPanel->GetChildList().Add(row);
    radiation.reset();
    EXPECT_EQ(ownerPanel->GetChildList().GetCount(), children);

    // The panel goes first: the radiation forgets its row.
    radiation = std::make_unique<Radiation>();
    row = radiation->WXCreate(ownerPanel);
    // The row is destroyed along with the panel around it. From here on ownerPanel and row are
    // stale, and the rest works with panel and second.
    owner->WXDestroy();
    EXPECT_EQ(radiation->WXGetRadiationWindow(), nullptr);
    // With no row left, a refresh has to pass without touching a window.
    radiation->RefreshDisplay();

    // A new row replaces the one a radiation had (its wavelength has one field).
    WXRefinableObj* panel = owner->WXCreate(frame);
    radiation->WXCreate(panel);
    WXRadiation* second = radiation->WXCreate(panel);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(radiation->WXGetRadiationWindow(), second);
    EXPECT_EQ(second->GetWavelengthField()->GetPar(), radiation->GetPar(radiation->GetWavelength().data()));
}

} // namespace
} // namespace KestrixTest
