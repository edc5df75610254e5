/*
 * Sets up and restores the state shared by the crystal window tests. SetUp() keeps the current
 * assert handler, window hooks and file chooser before it installs its own, and TearDown() puts
 * them back once the crystal is deleted. In between, ShowCrystal() places the panel in the test
 * frame.
 */
#include "CrystalWindowTestSupport.h"

#include <wx/app.h>

#include "gui/InstallCrystalWindowHooks.h"
#include "gui/StringConversion.h"
#include "gui/WXCrystal.h"
#include "gui/WXRegistry.h"
#include "gui/WXZAtom.h"

namespace KestrixTest {

void CrystalWindowTest::SetUp()
{
    GuiTest::SetUp();
    // A skipped run has saved nothing, so TearDown() restores only when the GUI is available.
    if (IsSkipped()) return;
    mPreviousAssertHandler = wxSetAssertHandler(FailOnWxAssert);
    mPreviousCrystalHooks = GetCrystalWindowHooks();
    mPreviousScattererHooks = GetScattererWindowHooks();
    mPreviousFullereneHooks = GetFullereneWindowHooks();
    mPreviousZHooks = GetZScattererWindowHooks();
    InstallCrystalWindowHooks();
    mPreviousChooser = SetFileChooser(ScriptedFileChooser(fileAnswers, fileDialogs));
}

void CrystalWindowTest::TearDown()
{
    if (GuiAvailable()) {
        // Events still waiting may concern the crystal's windows, so they are handled while those
        // exist.
        ProcessPending();
        // The crystal takes its window, its scatterers and its powers with it.
        delete crystal;
        crystal = nullptr;
        // Restored after the delete, so the windows go while their own hooks are in place.
        SetFileChooser(mPreviousChooser);
        SetCrystalWindowHooks(mPreviousCrystalHooks);
        SetScattererWindowHooks(mPreviousScattererHooks);
        SetFullereneWindowHooks(mPreviousFullereneHooks);
        SetZScattererWindowHooks(mPreviousZHooks);
        wxSetAssertHandler(mPreviousAssertHandler);
    }
    GuiTest::TearDown();
}

Crystal& CrystalWindowTest::MakeCrystal()
{
    crystal = new Crystal();
    crystal->Init(10, 11, 12, 1.5707963f, 1.5707963f, 1.5707963f, "P1", "Test");
    return *crystal;
}

WXCrystal* CrystalWindowTest::ShowCrystal()
{
    // Keeps a crystal that the test has already made or changed.
    if (crystal == nullptr) MakeCrystal();
    auto* window = dynamic_cast<WXCrystal*>(crystal->WXCreate(frame));
    frame->GetSizer()->Add(window, 0);
    // The panel's layout passes its size up to the frame.
    window->Layout();
    return window;
}

std::vector<std::string> CrystalWindowTest::Messages() const
{
    std::vector<std::string> out;
    for (const DialogCall& call : dialogs.calls)
        if (call.kind == "message") out.push_back(call.caption + "|" + call.message);
    return out;
}

} // namespace KestrixTest
