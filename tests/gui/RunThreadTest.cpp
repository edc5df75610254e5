// A run started from the optimiser's panel, as a user meets it with the mouse
// and the keyboard: what the run locks before its thread starts, closing
// windows while it goes on, the trial counter typed during the run, and what
// a parallel-tempering run leaves in the counter.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "PowderWindowTestSupport.h"
#include "diffraction/PowderPatternDiffraction.h"
#include "gui/InstallCrystalWindowHooks.h"
#include "gui/WXCrystal.h"
#include "gui/WXFieldParLinked.h"
#include "gui/WXGlobalOptimRunThread.h"
#include "gui/WXOptimizationObj.h"
#include "gui/WXPowderPattern.h"
#include "gui/WXPowderPatternGraph.h"
#include "gui/WXRegistry.h"
#include "optimisation/MonteCarloObj.h"
#include "structure/Scatterer.h"
#include "structure/ScattererWindowHooks.h"
#include "structure/ScatteringPowerFullerene.h"
#include "structure/ZScatterer.h"

namespace KestrixTest {
namespace {

// The object a test runs: a free length "x" and one cost function. On the
// run's thread it can hold the run at its start (Prepare, before anything of
// the run is under way) and slow every trial down, so that a test acts while
// the run is being started or goes on.
class HeldRun : public RefinableObj {
public:
    HeldRun()
    {
        SetName("held");
        RefinablePar par("x", &x, 0, 10, ProbeType(), 0, true, false, true, false, 1, 0);
        par.SetClock(clock);
        AddPar(par);
        gTopRefinableObjRegistry.Add(*this);
    }
    ~HeldRun() override { gTopRefinableObjRegistry.Remove(*this); }
    const std::string& GetClassName() const override
    {
        static const std::string name = "HeldRun";
        return name;
    }
    void Prepare() override
    {
        if (!wxIsMainThread())
            while (holdStart.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        RefinableObj::Prepare();
    }
    int GetCostFunctionCount() const override { return 1; }
    const std::string& GetCostFunctionName(int) const override
    {
        static const std::string name = "Cost";
        return name;
    }
    const std::string& GetCostFunctionDescription(int id) const override { return GetCostFunctionName(id); }
    float GetCostFunctionValue(int) override
    {
        if (!wxIsMainThread()) {
            ++evaluations;
            if (slow.load()) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return x;
    }

    float x = 5;
    std::atomic<bool> holdStart{false};
    std::atomic<bool> slow{false};
    std::atomic<long> evaluations{0};
    RefinableObjClock clock;
};

class RunThreadTest : public PowderWindowTest {
protected:
    void SetUp() override
    {
        PowderWindowTest::SetUp();
        if (IsSkipped()) return;
        previousCrystalHooks = GetCrystalWindowHooks();
        previousScattererHooks = GetScattererWindowHooks();
        previousFullereneHooks = GetFullereneWindowHooks();
        previousZHooks = GetZScattererWindowHooks();
        InstallCrystalWindowHooks();
        previousOptimizationHooks = InstallOptimizationWindowHooks();
        page = gOptimizationObjRegistry.WXCreate(frame);
        frame->GetSizer()->Add(page, 0);
        held = std::make_unique<HeldRun>();
        heldWindow = held->WXCreate(frame);
        frame->GetSizer()->Add(heldWindow, 0);
    }
    void TearDown() override
    {
        if (!IsSkipped()) {
            if (held) {
                held->holdStart = false;
                held->slow = false;
            }
            if (opt) opt->RequestStop();
            WaitUntil([] { return WXGlobalOptimRunThread::GetLiveCount() == 0; });
            opt.reset();
            if (held) {
                while (held->GetSubObjects().GetCount() > 0) held->RemoveSubObject(held->GetSubObjects().GetByIndex(0));
                held.reset();
            }
            gOptimizationObjRegistry.WXDestroy();
            SetOptimizationWindowHooks(previousOptimizationHooks);
            SetCrystalWindowHooks(previousCrystalHooks);
            SetScattererWindowHooks(previousScattererHooks);
            SetFullereneWindowHooks(previousFullereneHooks);
            SetZScattererWindowHooks(previousZHooks);
        }
        PowderWindowTest::TearDown();
    }

    // An optimiser of held, shown on the page.
    WXMonteCarloObj& MakeOptimizer(int algorithm = ALGORITHM_SIMULATED_ANNEALING)
    {
        opt = std::make_unique<MonteCarloObj>("Solver");
        opt->GetAlgorithmOption().SetChoice(algorithm);
        opt->AddRefinedObject(*held);
        opt->AddCostFunction(*held, 0, 1.0f);
        frame->Layout();
        return *dynamic_cast<WXMonteCarloObj*>(opt->WXGetWindow());
    }
    static void Run(WXOptimizationObj& panel) { SendMenuCommand(panel.GetMenuBar(), ID_GLOBALOPT_MENU_OPT_RUN); }
    // Handles events, those the toolkit gets from the display included, until cond holds.
    static bool WaitUntil(const std::function<bool()>& cond, int ms = 30000)
    {
        for (int i = 0; i < ms; ++i) {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->Yield(true);
            if (cond()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return cond();
    }
    // Lets the display deliver what was injected.
    static void Deliver(int ms = 200)
    {
        WaitUntil([] { return false; }, ms);
    }
    static wxPoint CentreOnScreen(wxWindow* window)
    {
        const wxSize size = window->GetClientSize();
        return window->ClientToScreen(wxPoint(size.GetWidth() / 2, size.GetHeight() / 2));
    }
    std::vector<DialogCall> Popups() const
    {
        std::vector<DialogCall> popups;
        for (const DialogCall& call : dialogs.calls)
            if (call.kind == "popup") popups.push_back(call);
        return popups;
    }

    std::unique_ptr<HeldRun> held;
    WXRefinableObj* heldWindow = nullptr;
    std::unique_ptr<MonteCarloObj> opt;
    WXRegistry<OptimizationObj>* page = nullptr;

private:
    CrystalWindowHooks previousCrystalHooks;
    ScattererWindowHooks previousScattererHooks;
    FullereneWindowHooks previousFullereneHooks;
    ZScattererWindowHooks previousZHooks;
    OptimizationWindowHooks previousOptimizationHooks;
};

TEST_F(RunThreadTest, TheRunLocksItsObjectsAndTheirViewsBeforeItsThreadStarts)
{
    // The crystal is refined through the pattern, which the held object is
    // made of; the pattern's graph is open.
    Crystal& crystal = MakeCrystal("salt");
    auto* crystalPanel = dynamic_cast<WXCrystal*>(crystal.WXCreate(frame));
    ASSERT_NE(crystalPanel, nullptr);
    frame->GetSizer()->Add(crystalPanel, 0);
    ShowPattern();
    frame->GetSizer()->Add(panel, 0);
    AddPhase(crystal);
    Menu(ID_POWDERPATTERN_MENU_GRAPH);
    WXPowderPatternGraph* graph = panel->GetGraph();
    ASSERT_NE(graph, nullptr);
    held->AddSubObject(*pattern);
    WXMonteCarloObj& optPanel = MakeOptimizer();
    frame->SetSize(wxSize(900, 900));
    frame->Layout();
    Deliver();
    const float x0 = crystal.GetScatterer(0).GetX();

    // The run's thread is held before it reaches the objects: whatever the
    // user does from the moment Run returns must find them locked.
    held->holdStart = true;
    CoutCapture out;
    Run(optPanel);
    wxUIActionSimulator user;
    // The crystal's "Parameters" menu, which holds "Randomize Configuration".
    wxButton* parameters = crystalPanel->GetMenuBar()->GetButton(1);
    ASSERT_EQ(parameters->GetLabelText(), "Parameters");
    user.MouseMove(CentreOnScreen(parameters));
    user.MouseClick();
    // The graph's pop-up menu, which holds "&Update".
    user.MouseMove(CentreOnScreen(graph));
    user.MouseClick(wxMOUSE_BTN_RIGHT);
    Deliver(500);

    for (const DialogCall& popup : Popups()) {
        // A menu that opened offers nothing that changes or recomputes the objects.
        if (popup.menu == graph->GetPopupMenu()) {
            EXPECT_FALSE(popup.menu->IsEnabled(ID_POWDERGRAPH_MENU_UPDATE)) << "the graph offers \"&Update\"";
        } else {
            ADD_FAILURE() << "a menu of a locked panel opened: " << popup.caption;
            if (popup.menu->FindItem(ID_REFOBJ_MENU_RANDOMIZE) != nullptr)
                SendMenuCommand(popup.window, ID_REFOBJ_MENU_RANDOMIZE);
        }
    }
    EXPECT_EQ(crystal.GetScatterer(0).GetX(), x0) << "the crystal was randomised";
    EXPECT_FALSE(crystalPanel->IsEnabled());
    EXPECT_FALSE(panel->IsEnabled());
    EXPECT_FALSE(heldWindow->IsEnabled());
    EXPECT_TRUE(optPanel.IsEnabled()) << "Stop stays at hand";

    held->holdStart = false;
    ASSERT_TRUE(WaitUntil([&] { return opt->IsOptimizing(); }));
    SendMenuCommand(optPanel.GetMenuBar(), ID_GLOBALOPT_MENU_OPT_STOP);
    ASSERT_TRUE(WaitUntil([&] { return !optPanel.IsRunInProgress(); }));
    EXPECT_EQ(out.Text().find("Refinable Object:salt"), std::string::npos) << "the listing of a randomisation";
    EXPECT_TRUE(crystalPanel->IsEnabled());
    EXPECT_TRUE(panel->IsEnabled());
    EXPECT_TRUE(graph->GetPopupMenu()->IsEnabled(ID_POWDERGRAPH_MENU_UPDATE));
    held->RemoveSubObject(*pattern);
}

TEST_F(RunThreadTest, AStopChosenBeforeTheRunHasBegunEndsIt)
{
    WXMonteCarloObj& optPanel = MakeOptimizer();
    held->holdStart = true;
    held->slow = true;
    CoutCapture out;
    Run(optPanel);
    ASSERT_TRUE(WaitUntil([] { return WXGlobalOptimRunThread::GetLiveCount() == 1; }));
    ASSERT_FALSE(opt->IsOptimizing());
    SendMenuCommand(optPanel.GetMenuBar(), ID_GLOBALOPT_MENU_OPT_STOP);
    Deliver(50);
    held->holdStart = false;
    ASSERT_TRUE(WaitUntil([&] { return !optPanel.IsRunInProgress(); }, 10000)) << "the stop was forgotten";
    EXPECT_NE(out.Text().find("Refinement Stopped"), std::string::npos);
    EXPECT_LT(optPanel.GetTrialCounter().load(), 100000000);
    EXPECT_GT(optPanel.GetTrialCounter().load(), 100000000 - 1000);
}

TEST_F(RunThreadTest, ClosingAWindowOfARunStopsTheRunAndWaitsForItsThread)
{
    struct Case {
        const char* what;
        std::function<void()> close;
    };
    const Case cases[] = {
        {"the optimiser's panel", [this] { opt->WXDestroy(); }},
        {"the panel of a refined object", [this] { held->WXDestroy(); }},
        // As the main window does: every window goes with its frame.
        {"the frame that holds them", [this] {
             delete frame;
             frame = nullptr;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (frame == nullptr) break;
        if (held->WXGetWindow() == nullptr) {
            heldWindow = held->WXCreate(frame);
            frame->GetSizer()->Add(heldWindow, 0);
        }
        WXMonteCarloObj& optPanel = MakeOptimizer();
        held->slow = true;
        CoutCapture out;
        Run(optPanel);
        const long before = held->evaluations;
        ASSERT_TRUE(WaitUntil([&] { return opt->IsOptimizing() && held->evaluations > before + 10; }));
        c.close();
        // Nothing of the run goes on once the window has gone.
        EXPECT_FALSE(opt->IsOptimizing());
        const long evaluations = held->evaluations;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(held->evaluations, evaluations);
        ASSERT_TRUE(WaitUntil([] { return WXGlobalOptimRunThread::GetLiveCount() == 0; }));
        if (WXRefinableObj* window = held->WXGetWindow()) {
            EXPECT_TRUE(window->IsEnabled());
        }
        held->slow = false;
        opt.reset();
    }
}

TEST_F(RunThreadTest, ACountTypedDuringTheRunIsKeptAndEndsTheRunAfterThatManyTrials)
{
    WXMonteCarloObj& optPanel = MakeOptimizer();
    wxTextCtrl* count = optPanel.GetTrialCountField()->GetTextControl();
    frame->Raise();
    CoutCapture out;
    Run(optPanel);
    // The field shows the run counting down.
    ASSERT_TRUE(WaitUntil([&] { return TextOf(count) != "100000000"; }));

    // The user clicks into the field, selects its text and types a new count.
    wxUIActionSimulator user;
    user.MouseMove(CentreOnScreen(count));
    user.MouseClick();
    Deliver();
    count->SetFocus();
    count->SelectAll();
    Deliver();
    ASSERT_EQ(wxWindow::FindFocus(), count) << "the display gives no keyboard focus";
    user.Text("5000");
    // The run refreshes its panel many times meanwhile.
    Deliver(500);
    EXPECT_EQ(TextOf(count), "5000");
    EXPECT_TRUE(optPanel.IsRunInProgress());

    user.Char(WXK_RETURN);
    ASSERT_TRUE(WaitUntil([&] { return !optPanel.IsRunInProgress(); }, 10000)) << "the run went on";
    EXPECT_EQ(optPanel.GetTrialCounter().load(), 0);
    EXPECT_EQ(out.Text().find("Refinement Stopped"), std::string::npos) << "it ended, it was not stopped";
    // The count entered was used up: the field, focused still, says so.
    ASSERT_EQ(wxWindow::FindFocus(), count);
    EXPECT_EQ(TextOf(count), "0");
}

TEST_F(RunThreadTest, AParallelTemperingRunLeavesNoNegativeCountForTheNextRun)
{
    WXMonteCarloObj& optPanel = MakeOptimizer(ALGORITHM_PARALLEL_TEMPERING);
    optPanel.GetTrialCounter().store(1000);
    CoutCapture out;
    Run(optPanel);
    ASSERT_TRUE(WaitUntil([&] { return !optPanel.IsRunInProgress(); }));
    // Whole sweeps of 300: 1200 trials were made.
    EXPECT_EQ(opt->GetTrialCount(), 1200);
    EXPECT_EQ(optPanel.GetTrialCounter().load(), 0);
    EXPECT_EQ(TextOf(optPanel.GetTrialCountField()->GetTextControl()), "0");

    // The next Run asks nothing and ends at once.
    Run(optPanel);
    ASSERT_TRUE(WaitUntil([&] { return !optPanel.IsRunInProgress(); }));
    for (const DialogCall& call : dialogs.calls) EXPECT_NE(call.caption, "Goal Cost");
    EXPECT_EQ(opt->GetTrialCount(), 0);
}

} // namespace
} // namespace KestrixTest
