// What the tests of the powder-pattern windows share: a fixture with the
// powder, radiation and framework window hooks installed, a scripted file
// dialog, a small crystal, a pattern shown in the test frame, and toolkit
// assertions turned into test failures.
#ifndef KESTRIX_TESTS_GUI_POWDERWINDOWTESTSUPPORT_H
#define KESTRIX_TESTS_GUI_POWDERWINDOWTESTSUPPORT_H

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "diffraction/PowderPattern.h"
#include "diffraction/PowderWindowHooks.h"
#include "diffraction/RadiationWindowHooks.h"
#include "diffraction/TextureMarchDollase.h"
#include "gui/FileChooser.h"
#include "structure/Crystal.h"

namespace Kestrix {
class PowderPatternDiffraction;
class WXPowderPattern;
class WXPowderPatternDiffraction;
} // namespace Kestrix

namespace KestrixTest {

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

class PowderWindowTest : public GuiTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A cubic P1 crystal of side a with one carbon atom at the origin and
    // one oxygen atom at (0.3, 0.2, 0.1), registered under name.
    Crystal& MakeCrystal(const std::string& name, float a = 5.0f);
    // The pattern "powder" (X-rays 1.5406 A) on a grid of count points from
    // min2Theta by step (degrees), observed intensities all 1, shown in the
    // test frame.
    WXPowderPattern* ShowPattern(float min2ThetaDeg = 10, float stepDeg = 0.05f, unsigned int count = 1000);
    // Adds a crystalline phase on crystal to the pattern directly; its panel
    // is built by the shown component registry.
    PowderPatternDiffraction& AddPhase(Crystal& onCrystal);
    WXPowderPatternDiffraction* PhasePanel(PowderPatternDiffraction& phase);
    // The index of crystal in the global crystal registry (what the chooser offers).
    static int ChoiceOf(const Crystal& c);
    void Menu(int id);
    // Every message box recorded so far, as "caption|message".
    std::vector<std::string> Messages() const;
    // Handles pending and idle events (deferred destruction included).
    static void ProcessAll();
    // A temporary text file with that content; returns its path.
    static std::string WriteFile(const std::string& name, const std::string& content);

    std::vector<std::unique_ptr<Crystal>> crystals;
    std::unique_ptr<PowderPattern> pattern;
    WXPowderPattern* panel = nullptr;
    std::deque<std::string> fileAnswers;
    std::vector<std::string> fileDialogs; // "message|wildcard|style"

private:
    PowderWindowHooks mPreviousPowderHooks;
    TextureWindowHooks mPreviousTextureHooks;
    RadiationWindowHooks mPreviousRadiationHooks;
    FileChooser mPreviousChooser;
    wxAssertHandler_t mPreviousAssertHandler = nullptr;
};

} // namespace KestrixTest

#endif
