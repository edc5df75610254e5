// What the tests of the crystal-model windows share: a fixture with the
// crystal-model window hooks installed, a scripted file dialog, a crystal
// shown in the test frame, and toolkit assertions turned into test failures.
#ifndef KESTRIX_TESTS_GUI_CRYSTALWINDOWTESTSUPPORT_H
#define KESTRIX_TESTS_GUI_CRYSTALWINDOWTESTSUPPORT_H

#include <deque>
#include <string>

#include "GuiTestSupport.h"
#include "gui/FileChooser.h"
#include "structure/Crystal.h"
#include "structure/ScattererWindowHooks.h"
#include "structure/ScatteringPowerFullerene.h"
#include "structure/ZScatterer.h"

namespace Kestrix {
class WXCrystal;
class ZAtom;
} // namespace Kestrix

namespace KestrixTest {

class CrystalWindowTest : public GuiTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A 10 x 11 x 12 A P1 crystal named "Test", not yet shown.
    Crystal& MakeCrystal();
    // The crystal's panel, in the test frame.
    WXCrystal* ShowCrystal();
    // Every message box recorded so far, as "caption|message".
    std::vector<std::string> Messages() const;
    // Handles pending events until done(), or gives up.
    template <class Done>
    static bool ProcessUntil(Done done);

    Crystal* crystal = nullptr;
    // Answers of the file dialog in order; an empty answer cancels.
    std::deque<std::string> fileAnswers;
    std::vector<std::string> fileDialogs; // "message|wildcard|style"

private:
    CrystalWindowHooks mPreviousCrystalHooks;
    ScattererWindowHooks mPreviousScattererHooks;
    FullereneWindowHooks mPreviousFullereneHooks;
    ZScattererWindowHooks mPreviousZHooks;
    FileChooser mPreviousChooser;
    wxAssertHandler_t mPreviousAssertHandler = nullptr;
};

template <class Done>
bool CrystalWindowTest::ProcessUntil(Done done)
{
    // About ten seconds at most: only a failing test waits that long.
    for (int i = 0; i < 2000; ++i) {
        if (done()) return true;
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    }
    return done();
}

} // namespace KestrixTest

#endif
