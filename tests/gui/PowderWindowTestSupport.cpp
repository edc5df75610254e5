/*
 * Sets up and takes down the surroundings in which the powder windows are tested. SetUp swaps in
 * the window hooks, a scripted file dialog and a failing assert handler, and TearDown puts the
 * previous ones back in reverse order once the pattern and crystals are gone. In between,
 * ShowPattern must run before Menu or AddPhase, which use the panel and the pattern it creates.
 * Answers are queued beforehand, and what the program asked or reported is read back from the
 * recorded dialogs.
 */
#include "PowderWindowTestSupport.h"

#include <fstream>

#include <wx/app.h>

#include "diffraction/PowderPatternDiffraction.h"
#include "gui/InstallPowderWindowHooks.h"
#include "gui/StringConversion.h"
#include "gui/WXPowderPattern.h"
#include "gui/WXPowderPatternDiffraction.h"
#include "gui/WXRadiation.h"
#include "gui/WXRegistry.h"
#include "structure/Atom.h"
#include "structure/ScatteringPowerAtom.h"

namespace KestrixTest {

void PowderWindowTest::SetUp()
{
    GuiTest::SetUp();
    // A skipped test has saved nothing, so TearDown makes the same check; otherwise it would
    // restore empty hooks.
    if (IsSkipped()) return;
    mPreviousAssertHandler = wxSetAssertHandler(FailOnWxAssert);
    // Only read here, ahead of both installs, so that TearDown can return to the texture hooks in
    // force until then.
    mPreviousTextureHooks = GetTextureWindowHooks();
    mPreviousRadiationHooks = InstallRadiationWindowHooks();
    mPreviousPowderHooks = InstallPowderWindowHooks();
    mPreviousChooser = SetFileChooser(ScriptedFileChooser(fileAnswers, fileDialogs));
}

void PowderWindowTest::TearDown()
{
    if (!IsSkipped()) {
        // The pattern goes before the crystals its phases are clients of.
        pattern.reset();
        // Runs deferred destruction while the crystals still exist.
        ProcessAll();
        crystals.clear();
        SetFileChooser(mPreviousChooser);
        SetPowderWindowHooks(mPreviousPowderHooks);
        SetRadiationWindowHooks(mPreviousRadiationHooks);
        SetTextureWindowHooks(mPreviousTextureHooks);
        wxSetAssertHandler(mPreviousAssertHandler);
    }
    GuiTest::TearDown();
}

Crystal& PowderWindowTest::MakeCrystal(const std::string& name, float a)
{
    auto crystal = std::make_unique<Crystal>();
    const float right = static_cast<float>(90 * kDegToRad);
    crystal->Init(a, a, a, right, right, right, "P1", name);
    auto* carbon = new ScatteringPowerAtom("C", "C", 1.0f);
    auto* oxygen = new ScatteringPowerAtom("O", "O", 1.0f);
    crystal->AddScatteringPower(carbon);
    crystal->AddScatteringPower(oxygen);
    crystal->AddScatterer(new Atom(0, 0, 0, "C1", carbon));
    crystal->AddScatterer(new Atom(0.3f, 0.2f, 0.1f, "O1", oxygen));
    crystals.push_back(std::move(crystal));
    return *crystals.back();
}

WXPowderPattern* PowderWindowTest::ShowPattern(float min2ThetaDeg, float stepDeg, unsigned int count)
{
    pattern = std::make_unique<PowderPattern>();
    pattern->SetName("powder");
    pattern->SetWavelength(1.5406f);
    pattern->Set2ThetaGrid(static_cast<float>(min2ThetaDeg * kDegToRad), static_cast<float>(stepDeg * kDegToRad),
                           count);
    QuorVector<float> obs(count);
    obs = 1.0f;
    pattern->SetPowderPatternObs(obs);
    // The window is created last, so it is first filled from a complete pattern: name, wavelength,
    // grid and observed data of matching length.
    panel = dynamic_cast<WXPowderPattern*>(pattern->WXCreate(frame));
    return panel;
}

PowderPatternDiffraction& PowderWindowTest::AddPhase(Crystal& onCrystal)
{
    auto* phase = new PowderPatternDiffraction;
    phase->SetCrystal(onCrystal);
    pattern->AddComponent(*phase);
    return *phase;
}

WXPowderPatternDiffraction* PowderWindowTest::PhasePanel(PowderPatternDiffraction& phase)
{
    return dynamic_cast<WXPowderPatternDiffraction*>(phase.WXGetWindow());
}

int PowderWindowTest::ChoiceOf(const Crystal& c)
{
    return static_cast<int>(gCrystalRegistry.Get().Find(&c));
}

void PowderWindowTest::Menu(int id)
{
    SendMenuCommand(panel->GetMenuBar(), id);
}

std::vector<std::string> PowderWindowTest::Messages() const
{
    // Text and choice dialogs are left out. Nothing is cleared, so a test that counts messages per
    // step must clear the calls itself.
    std::vector<std::string> messages;
    for (const DialogCall& call : dialogs.calls)
        if (call.kind == "message") messages.push_back(call.caption + "|" + call.message);
    return messages;
}

void PowderWindowTest::ProcessAll()
{
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
}

std::string PowderWindowTest::WriteFile(const std::string& name, const std::string& content)
{
    // The stream closes on return, so the caller receives the name of a fully written file.
    std::ofstream out(name);
    out << content;
    return name;
}

} // namespace KestrixTest
