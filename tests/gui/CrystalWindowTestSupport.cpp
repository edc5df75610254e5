#include "CrystalWindowTestSupport.h"

#include <wx/app.h>

#include "gui/InstallCrystalWindowHooks.h"
#include "gui/StringConversion.h"
#include "gui/WXCrystal.h"
#include "gui/WXRegistry.h"
#include "gui/WXZAtom.h"

namespace KestrixTest {

namespace {
// A toolkit assertion is a misuse of the toolkit: fail the test instead of
// opening a dialog that nobody closes.
void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg)
{
    ADD_FAILURE() << "wx assertion in " << FromWxString(func) << " (" << FromWxString(file) << ":" << line
                  << "): " << FromWxString(cond) << " " << FromWxString(msg);
}
} // namespace

void CrystalWindowTest::SetUp()
{
    GuiTest::SetUp();
    if (IsSkipped()) return;
    mPreviousAssertHandler = wxSetAssertHandler(FailOnAssert);
    mPreviousCrystalHooks = GetCrystalWindowHooks();
    mPreviousScattererHooks = GetScattererWindowHooks();
    mPreviousFullereneHooks = GetFullereneWindowHooks();
    mPreviousZHooks = GetZScattererWindowHooks();
    InstallCrystalWindowHooks();
    mPreviousChooser = SetFileChooser([this](wxWindow*, const wxString& message, const wxString& wildcard, long style) {
        fileDialogs.push_back(FromWxString(message) + "|" + FromWxString(wildcard) + "|" + std::to_string(style));
        if (fileAnswers.empty()) return wxString();
        const std::string answer = fileAnswers.front();
        fileAnswers.pop_front();
        return ToWxString(answer);
    });
}

void CrystalWindowTest::TearDown()
{
    if (GuiAvailable()) {
        ProcessPending();
        // The crystal takes its window, its scatterers and its powers with it.
        delete crystal;
        crystal = nullptr;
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
