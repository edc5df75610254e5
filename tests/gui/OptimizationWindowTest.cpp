// The optimiser's panel and the run thread it starts.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <wx/choice.h>
#include <wx/textctrl.h>

#include "GuiTestSupport.h"
#include <fstream>

#include "diffraction/DiffractionDataSingleCrystal.h"
#include "diffraction/DiffractionTypes.h"
#include "framework/KestrixException.h"
#include "gui/NumberText.h"
#include "gui/WXCostFunction.h"
#include "gui/WXFieldOption.h"
#include "gui/WXFieldParLinked.h"
#include "gui/WXGlobalOptimRunThread.h"
#include "gui/WXOptimizationObj.h"
#include "gui/WXRefinableObj.h"
#include "gui/WXRegistry.h"
#include "optimisation/MonteCarloObj.h"
#include "structure/Atom.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPowerAtom.h"

namespace KestrixTest {
namespace {

// A top-level object to optimise: a free length "x", parameters of two kinds
// that a run started from the window fixes first ("Unit Cell", "Scale
// Factor"), and two cost functions. On the run's thread its cost can be held
// back (gate) or fail, so that a test can act while the run is under way.
class RunProbe : public RefinableObj {
public:
    // The parameters are built on the addresses of the members x, cell and scale, so writing p.x
    // in a test changes what the optimiser and the windows read. Entering the object in
    // gTopRefinableObjRegistry is what makes it appear in the list of the "Add object to optimize"
    // command.
    explicit RunProbe(const std::string& name)
    {
        SetName(name);
        Add("x", &x, ProbeType());
        Add("cell", &cell, gUnitCellRefParType);
        Add("scale", &scale, gScaleFactorRefParType);
        gTopRefinableObjRegistry.Add(*this);
    }
    // The registry was handed a reference to this object, so the entry has to go with it;
    // otherwise later tests would find a dead object in the list.
    ~RunProbe() override { gTopRefinableObjRegistry.Remove(*this); }

    const std::string& GetClassName() const override
    {
        // Static, since the method returns a reference that must stay valid after the call.
        static const std::string name = "RunProbe";
        return name;
    }
    // Must match the length of the names array below, which is indexed without a check: the ids
    // are 0 and 1.
    int GetCostFunctionCount() const override { return 2; }
    const std::string& GetCostFunctionName(int id) const override
    {
        static const std::string names[] = {"Cost A", "Cost B"};
        return names[id];
    }
    const std::string& GetCostFunctionDescription(int id) const override { return GetCostFunctionName(id); }
    // Cost A is x and Cost B is 2 * x, so the starting x = 5 gives 5 and 10. Calls from the main
    // thread are neither counted, held nor made to fail; the panel can therefore refresh its cost
    // rows while a run waits at the gate.
    float GetCostFunctionValue(int id) override
    {
        if (!wxIsMainThread()) {
            // Counted before the gate, so that a test can tell from a count above 0 that the run
            // has got as far as an evaluation, even though it is held there.
            workerEvaluations++;
            while (gateClosed.load()) wxMilliSleep(1);
            // Checked after the gate: a held run that is to fail does so only once the gate opens.
            if (failOnWorker.load()) throw KestrixException("RunProbe::GetCostFunctionValue(): no data");
        }
        // A negative constantCost means "not used"; 0 is a valid constant. When set, it replaces
        // both cost functions whatever x is, which makes the number of trials until a goal is met
        // predictable.
        if (constantCost >= 0) return constantCost;
        return id == 0 ? x : 2 * x;
    }

    float x = 5, cell = 10, scale = 1;
    float constantCost = -1;
    // Atomic because the main thread sets these two while the run's thread may be reading them;
    // the counter below goes the other way.
    std::atomic<bool> gateClosed{false};
    std::atomic<bool> failOnWorker{false};
    std::atomic<int> workerEvaluations{0};
    // One clock for all the parameters of the probe, attached to each in Add().
    RefinableObjClock clock;

private:
    void Add(const std::string& name, float* value, const RefParType* type)
    {
        // The parameter is tied to the address in value, which is also the key the tests use to
        // find it again, as in GetPar(&p.cell).
        RefinablePar par(name, value, 0, 10, type, 0, true, false, true, false, 1, 0);
        par.SetClock(clock);
        AddPar(par);
    }
};

// Every recorded user message (the run's thread sends some).
std::mutex gMessagesLock;
// Global because the hook is a plain function without access to the fixture. Read and write it
// only with gMessagesLock held.
std::vector<std::string> gMessages;
void RecordMessage(const std::string& text)
{
    std::lock_guard<std::mutex> lock(gMessagesLock);
    gMessages.push_back(text);
}

// Builds the optimisers' page in a test frame, with the window hooks and the user message hook
// replaced for the length of one test. Tests make an optimiser and a probe as they need them,
// drive the panel through its menus, and wait for the run's thread through WaitUntil(), which also
// delivers what that thread sends to the windows.
class OptimizationWindowTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // A skipped test installs nothing, and TearDown() makes the same check so that it does not
        // restore hooks that were never saved.
        if (IsSkipped()) return;
        previousHooks = InstallOptimizationWindowHooks();
        // The page has to exist before a test makes its optimiser: MakeOptimizer() asks the new
        // optimiser for its window straight away and creates none itself.
        page = gOptimizationObjRegistry.WXCreate(frame);
        frame->GetSizer()->Add(page, 0);
        {
            std::lock_guard<std::mutex> lock(gMessagesLock);
            // The list is global and would otherwise still hold the messages of the test before.
            gMessages.clear();
        }
        previousMessageHook = gUserMessageHook;
        gUserMessageHook = RecordMessage;
    }
    void TearDown() override
    {
        if (!IsSkipped()) {
            // No thread may be left when the objects below are destroyed, since a run works on
            // both the optimiser and the probe.
            WaitUntil([] { return WXGlobalOptimRunThread::GetLiveCount() == 0; });
            // The optimiser goes first because it refers to the probe as a refined object and
            // through its cost functions. The page follows when no optimiser of the fixture is
            // left to show on it.
            opt.reset();
            probe.reset();
            gOptimizationObjRegistry.WXDestroy();
            SetOptimizationWindowHooks(previousHooks);
            gUserMessageHook = previousMessageHook;
        }
        GuiTest::TearDown();
    }

    // A Monte-Carlo optimiser by simulated annealing, shown on the page.
    WXMonteCarloObj& MakeOptimizer()
    {
        opt = std::make_unique<MonteCarloObj>("Solver");
        // Set explicitly so that the tests do not depend on the default algorithm; the test of
        // refused changes later tries to switch it to parallel tempering.
        opt->GetAlgorithmOption().SetChoice(ALGORITHM_SIMULATED_ANNEALING);
        auto* panel = dynamic_cast<WXMonteCarloObj*>(opt->WXGetWindow());
        EXPECT_NE(panel, nullptr);
        return *panel;
    }
    RunProbe& MakeProbe()
    {
        probe = std::make_unique<RunProbe>("probe");
        // The window is made by hand so that tests can watch it being disabled during a run and
        // enabled again afterwards.
        probeWindow = probe->WXCreate(frame);
        return *probe;
    }
    // Keeps the main thread handling events (as its idle loop would) until
    // cond holds; the cap only keeps a broken run from hanging the suite.
    static bool WaitUntil(const std::function<bool()>& cond)
    {
        // Up to 60000 rounds with a sleep of 1 ms each, so a condition that never holds costs at
        // least a minute. Events are processed before the condition is tested, because many
        // conditions depend on what the run's thread has posted to the main thread.
        for (int i = 0; i < 60000; ++i) {
            ProcessPending();
            if (cond()) return true;
            wxMilliSleep(1);
        }
        return cond();
    }
    static void RunMenu(WXOptimizationObj& panel, int id) { SendMenuCommand(panel.GetMenuBar(), id); }
    static wxTextCtrl* TextOfField(WXFieldParBase* field) { return field->GetTextControl(); }
    // Counts only message boxes whose text matches exactly; choosers and text prompts in the same
    // record are passed over. The count starts from the last time dialogs.calls was cleared.
    int CountMessages(const std::string& text) const
    {
        int n = 0;
        for (const DialogCall& call : dialogs.calls)
            if (call.kind == "message" && call.message == text) ++n;
        return n;
    }

    // TearDown() resets these two by hand, optimiser first. Left to the destructor, members would
    // go in reverse order of declaration, the probe before the optimiser that refers to it.
    std::unique_ptr<MonteCarloObj> opt;
    std::unique_ptr<RunProbe> probe;
    // Null until MakeProbe() is called.
    WXRefinableObj* probeWindow = nullptr;
    WXRegistry<OptimizationObj>* page = nullptr;
    OptimizationWindowHooks previousHooks;
    UserMessageHook previousMessageHook = nullptr;
};

TEST_F(OptimizationWindowTest, NewOptimizerPanelShowsItsDefaultsAndMenus)
{
    WXMonteCarloObj& panel = MakeOptimizer();
    EXPECT_EQ(panel.GetParent(), page);
    EXPECT_EQ(panel.GetTitle()->GetLabelControl()->GetLabel(), "Global Optimization:");
    EXPECT_EQ(panel.GetTitle()->GetLabelControl()->GetForegroundColour(), wxColour(255, 0, 0));
    EXPECT_EQ(TextOf(panel.GetTitle()->GetTextControl()), "Solver");

    // Stored as a plain count of trials still to do, so it is shown without decimals. The stop
    // test relies on this default being far more than a held run can use up.
    EXPECT_EQ(TextOf(TextOfField(panel.GetTrialCountField())), "100000000");
    EXPECT_EQ(TextOf(TextOfField(panel.GetTemperatureMaxField())), "1.000000");
    // The fields show six decimals, so this default is the smallest positive value that can be
    // read from them.
    EXPECT_EQ(TextOf(TextOfField(panel.GetTemperatureMinField())), "0.000001");
    EXPECT_EQ(TextOf(TextOfField(panel.GetAmplitudeMaxField())), "8.000000");
    EXPECT_EQ(TextOf(TextOfField(panel.GetAmplitudeMinField())), "0.125000");
    EXPECT_EQ(panel.GetTrialCountField()->GetLabelControl()->GetLabel(), "Number of trials to go:");

    WXQuorMenuBar* bar = panel.GetMenuBar();
    ASSERT_EQ(bar->GetMenuCount(), 2);
    EXPECT_EQ(bar->GetButton(0)->GetLabelText(), "Objects & Cost Functions");
    EXPECT_EQ(bar->GetButton(1)->GetLabelText(), "Run/Stop");
    wxMenu* objects = bar->GetMenu(ID_GLOBALOPT_MENU_OBJECTS);
    ASSERT_NE(objects, nullptr);
    EXPECT_EQ(objects->GetLabelText(ID_GLOBALOPT_MENU_OBJECTS_ADDOBJ), "Add object to optimize");
    EXPECT_EQ(objects->GetLabelText(ID_GLOBALOPT_MENU_OBJECTS_ADDCOSTFUNC), "Add Cost Function");
    wxMenu* run = bar->GetMenu(ID_GLOBALOPT_MENU_OPT);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->GetLabelText(ID_GLOBALOPT_MENU_OPT_RUN), "Run Optimization");
    EXPECT_EQ(run->GetLabelText(ID_GLOBALOPT_MENU_OPT_STOP), "Stop Optimization");

    // The option rows, in their order: menu bar first, trial count last.
    WXQuorObjBasicList& rows = panel.GetChildList();
    ASSERT_EQ(rows.GetCount(), 10);
    EXPECT_EQ(rows.Get(0), bar);
    const char* options[] = {"Algorithm", "Temperature Schedule", "Displacement Amplitude Schedule",
                             "Save Best Config Regularly"};
    // Positions in the child list, paired by index with the names above. With the menu bar at 0
    // and the trial count at 9, this leaves 3, 4, 6 and 7 for rows that are not checked here.
    const long optionRows[] = {1, 2, 5, 8};
    for (int i = 0; i < 4; ++i) {
        auto* row = dynamic_cast<WXFieldOption*>(rows.Get(optionRows[i]));
        // Fatal, as the next line uses the row.
        ASSERT_NE(row, nullptr) << options[i];
        EXPECT_EQ(row->GetOption()->GetName(), options[i]);
    }
    EXPECT_EQ(rows.Get(9), panel.GetTrialCountField());
}

TEST_F(OptimizationWindowTest, FieldsEditTheOptimizerAndTheTitleRenamesIt)
{
    WXMonteCarloObj& panel = MakeOptimizer();
    TypeText(TextOfField(panel.GetTemperatureMaxField()), "2.5");
    // Typing alone leaves the text in the control; Enter is what applies it to the optimiser here.
    PressEnter(TextOfField(panel.GetTemperatureMaxField()));
    EXPECT_FLOAT_EQ(opt->GetTemperatureMax(), 2.5f);
    TypeText(TextOfField(panel.GetAmplitudeMinField()), "0.5");
    PressEnter(TextOfField(panel.GetAmplitudeMinField()));
    EXPECT_FLOAT_EQ(opt->GetAmplitudeMin(), 0.5f);

    TypeText(panel.GetTitle()->GetTextControl(), "Annealer");
    PressEnter(panel.GetTitle()->GetTextControl());
    EXPECT_EQ(opt->GetName(), "Annealer");
    // The name is changed behind the panel's back, so the refresh is asked for explicitly before
    // the title is read.
    opt->SetName("Renamed elsewhere");
    panel.PushToControls();
    EXPECT_EQ(TextOf(panel.GetTitle()->GetTextControl()), "Renamed elsewhere");
}

TEST_F(OptimizationWindowTest, AddObjectOffersTheTopObjectsAndAddsOneRowPerObject)
{
    WXMonteCarloObj& panel = MakeOptimizer();
    RunProbe& p = MakeProbe();
    // The chooser is answered with a position in its list. The position in the registry serves as
    // that answer because the list follows the registry's order, which the check of choices[index]
    // below confirms.
    const long index = gTopRefinableObjRegistry.Find(&p);
    ASSERT_GE(index, 0);
    dialogs.choiceAnswer = static_cast<int>(index);
    RunMenu(panel, ID_GLOBALOPT_MENU_OBJECTS_ADDOBJ);
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].message, "Choose object to optimize:");
    EXPECT_EQ(dialogs.calls[0].caption, "Choose");
    EXPECT_EQ(dialogs.calls[0].choices[index], "RunProbe:probe");
    ASSERT_EQ(opt->GetRefinedObjects().GetCount(), 1);
    ASSERT_EQ(panel.GetRefinedObjectRows().size(), 1u);
    WXFieldName* row = panel.GetRefinedObjectRows()[0];
    EXPECT_EQ(row->GetLabelControl()->GetLabel(), "Optimized object:");
    EXPECT_EQ(TextOf(row->GetTextControl()), "RunProbe:probe");
    // The row only names the object; it cannot be renamed or replaced from here.
    EXPECT_FALSE(row->GetTextControl()->IsEditable());
    // Below the trial count: rows added later go to the bottom.
    EXPECT_EQ(panel.GetChildList().Get(panel.GetChildList().GetCount() - 1), row);

    // The same object again: the optimiser and the panel keep it once.
    RunMenu(panel, ID_GLOBALOPT_MENU_OBJECTS_ADDOBJ);
    // The scripted answer is still the same index, so the second command picks the probe again and
    // must find it already there.
    EXPECT_EQ(opt->GetRefinedObjects().GetCount(), 1);
    EXPECT_EQ(panel.GetRefinedObjectRows().size(), 1u);

    // Cancel adds nothing.
    dialogs.choiceAnswer = -1;
    RunMenu(panel, ID_GLOBALOPT_MENU_OBJECTS_ADDOBJ);
    EXPECT_EQ(panel.GetRefinedObjectRows().size(), 1u);
}

TEST_F(OptimizationWindowTest, AddCostFunctionListsEveryCostFunctionOfTheRefinedObjects)
{
    WXMonteCarloObj& panel = MakeOptimizer();
    {
        // The capture ends with this block, so that only the output of the command without any
        // cost function is compared.
        CoutCapture out;
        RunMenu(panel, ID_GLOBALOPT_MENU_OBJECTS_ADDCOSTFUNC);
        EXPECT_EQ(out.Text(), "0:0\n");
    }
    EXPECT_TRUE(dialogs.calls.empty()) << "no dialog without a cost function";

    RunProbe& p = MakeProbe();
    opt->AddRefinedObject(p);
    // Index 1 in the list is "probe:Cost B", whose id is also 1 as the probe is the only refined
    // object. Its value is 2 * x = 2 * 5, hence the 10.000000 expected in the row.
    dialogs.choiceAnswer = 1;
    RunMenu(panel, ID_GLOBALOPT_MENU_OBJECTS_ADDCOSTFUNC);
    ASSERT_EQ(dialogs.calls.size(), 1u);
    const DialogCall& call = dialogs.calls[0];
    EXPECT_EQ(call.message, "Choose a new cost function");
    EXPECT_EQ(call.caption, "Choose");
    EXPECT_EQ(call.size, wxSize(300, 300));
    EXPECT_EQ(call.choices, (std::vector<std::string>{"probe:Cost A", "probe:Cost B"}));

    ASSERT_EQ(opt->GetCostFunctionCount(), 1u);
    EXPECT_EQ(opt->GetCostFunctionId(0), 1);
    EXPECT_FLOAT_EQ(opt->GetCostFunctionWeight(0), 1.0f);
    ASSERT_EQ(panel.GetCostFunctionRows().size(), 1u);
    WXCostFunction* row = panel.GetCostFunctionRows()[0];
    EXPECT_EQ(row->GetLabelControl()->GetLabel(), "probe:Cost B=");
    EXPECT_EQ(TextOf(row->GetValueControl()), "10.000000");
    EXPECT_EQ(TextOf(row->GetWeightField()->GetTextControl()), "1.000000");
    EXPECT_EQ(row->GetWeightField()->GetLabelControl()->GetLabel(), ",weight=");

    // The weight field edits the weight of that slot; the value follows the object.
    TypeText(row->GetWeightField()->GetTextControl(), "0.25");
    PressEnter(row->GetWeightField()->GetTextControl());
    EXPECT_FLOAT_EQ(opt->GetCostFunctionWeight(0), 0.25f);
    // Cost B becomes 2 * 1 = 2. The assignment goes straight to the member, so the row shows the
    // new value only after the panel pulls it.
    p.x = 1;
    panel.PullFromObject();
    EXPECT_EQ(TextOf(row->GetValueControl()), "2.000000");

    // The same cost function twice takes a second slot and row.
    RunMenu(panel, ID_GLOBALOPT_MENU_OBJECTS_ADDCOSTFUNC);
    // Unlike refined objects, cost functions are not merged when added twice. The weight of slot 0
    // must stay at the 0.25 typed above, which shows that the new slot got a weight of its own.
    EXPECT_EQ(opt->GetCostFunctionCount(), 2u);
    EXPECT_EQ(panel.GetCostFunctionRows().size(), 2u);
    EXPECT_FLOAT_EQ(opt->GetCostFunctionWeight(0), 0.25f);
}

TEST_F(OptimizationWindowTest, PanelBuiltLaterShowsTheRefinedObjectsAndCostFunctionsFirst)
{
    RunProbe& p = MakeProbe();
    // The page from SetUp() is removed first, so that the optimiser gets its object and cost
    // function while it has no window. Creating the page again then has to build the panel from
    // existing content, as opposed to adding rows one by one.
    gOptimizationObjRegistry.WXDestroy();
    opt = std::make_unique<MonteCarloObj>("Loaded");
    opt->AddRefinedObject(p);
    opt->AddCostFunction(p, 0, 3.0f);
    page = gOptimizationObjRegistry.WXCreate(frame);
    auto* panel = dynamic_cast<WXMonteCarloObj*>(opt->WXGetWindow());
    ASSERT_NE(panel, nullptr);
    WXQuorObjBasicList& rows = panel->GetChildList();
    // Row 0 is the menu bar, so the object and the cost function come right after it. Rows added
    // to a panel that already exists go below the trial count instead.
    EXPECT_EQ(rows.Get(1), panel->GetRefinedObjectRows().at(0));
    EXPECT_EQ(rows.Get(2), panel->GetCostFunctionRows().at(0));
    EXPECT_EQ(TextOf(panel->GetCostFunctionRows()[0]->GetWeightField()->GetTextControl()), "3.000000");
    EXPECT_EQ(TextOf(panel->GetCostFunctionRows()[0]->GetValueControl()), "5.000000");
}

TEST_F(OptimizationWindowTest, RunFixesTheNonStructuralTypesAndCountsTheTrialsDown)
{
    WXMonteCarloObj& panel = MakeOptimizer();
    RunProbe& p = MakeProbe();
    opt->AddRefinedObject(p);
    opt->AddCostFunction(p, 0, 1.0f);
    // Typed without Enter: the run command applies it first.
    TypeText(TextOfField(panel.GetTrialCountField()), "600");

    CoutCapture out;
    RunMenu(panel, ID_GLOBALOPT_MENU_OPT_RUN);
    // These checks come before any waiting: the panel counts as running, and the types are fixed,
    // by the time the menu command returns, without regard to how far the thread has got.
    EXPECT_TRUE(panel.IsRunInProgress());
    EXPECT_TRUE(p.GetPar(&p.cell)->IsFixed());
    EXPECT_TRUE(p.GetPar(&p.scale)->IsFixed());
    // The length x must stay free, or the run would have nothing to vary.
    EXPECT_FALSE(p.GetPar(&p.x)->IsFixed());
    ASSERT_TRUE(WaitUntil([] { return WXGlobalOptimRunThread::GetLiveCount() == 0; }));
    // The thread may have queued its last events just before it ended. They have to be handled
    // before the panel and the windows are looked at.
    ProcessPending();

    EXPECT_FALSE(panel.IsRunInProgress());
    EXPECT_FALSE(opt->IsOptimizing());
    EXPECT_EQ(panel.GetTrialCounter().load(), 0);
    EXPECT_EQ(TextOf(TextOfField(panel.GetTrialCountField())), "0");
    // 600 trials and at least one evaluation beyond them.
    EXPECT_GT(p.workerEvaluations.load(), 600);
    EXPECT_TRUE(p.GetPar(&p.cell)->IsFixed()) << "the fixed types stay fixed after the run";
    EXPECT_TRUE(probeWindow->IsEnabled());
    EXPECT_TRUE(panel.IsEnabled());
    // Only a negative trial count leads to the question for a goal cost.
    for (const DialogCall& call : dialogs.calls) EXPECT_NE(call.caption, "Goal Cost");

    const std::string text = out.Text();
    // The positions are kept, and not just the presence of the texts, so that their order can be
    // compared below.
    const auto entering = text.find("\nEntering refinement thread \n\n");
    const auto exiting = text.find("\nExiting refinement thread \n\n");
    ASSERT_NE(entering, std::string::npos) << text;
    ASSERT_NE(exiting, std::string::npos);
    EXPECT_LT(entering, exiting);
}

TEST_F(OptimizationWindowTest, NegativeTrialCountAsksForTheGoalCost)
{
    WXMonteCarloObj& panel = MakeOptimizer();
    RunProbe& p = MakeProbe();
    opt->AddRefinedObject(p);
    opt->AddCostFunction(p, 0, 1.0f);
    // Below the goal of 0.2 and the same in every trial, so only the goal decides when the run
    // ends.
    p.constantCost = 0.1f;

    // The goal 0.2 is reached at the first trial; without a goal all run.
    struct Case {
        const char* answer;
        long trialsLeft;
    };
    // With the goal 0.2, the first trial costs 0.1 and ends the run: 600 - 1 = 599 left. Cancel
    // must mean "no goal", not the default text ".20", which would also leave 599; all 600 trials
    // run and 0 are left.
    const Case cases[] = {{"0.2", 599}, {DialogScript::kCancel, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        dialogs.calls.clear();
        dialogs.textAnswers = {c.answer};
        // The sign asks for the goal and the size gives the number of trials. It is stored anew in
        // each round since the run before has changed the counter.
        panel.GetTrialCounter().store(-600);
        CoutCapture out;
        RunMenu(panel, ID_GLOBALOPT_MENU_OPT_RUN);
        ASSERT_EQ(dialogs.calls.size(), 1u);
        EXPECT_EQ(dialogs.calls[0].kind, "text");
        EXPECT_EQ(dialogs.calls[0].caption, "Goal Cost");
        EXPECT_EQ(dialogs.calls[0].message, "Enter desired cost for the optimization to stop");
        EXPECT_EQ(dialogs.calls[0].defaultText, ".20");
        ASSERT_TRUE(WaitUntil([] { return WXGlobalOptimRunThread::GetLiveCount() == 0; }));
        EXPECT_EQ(panel.GetTrialCounter().load(), c.trialsLeft);
    }
}

TEST_F(OptimizationWindowTest, SecondRunIsRefusedWhileRunningAndStopEndsTheRun)
{
    WXMonteCarloObj& panel = MakeOptimizer();
    RunProbe& p = MakeProbe();
    opt->AddRefinedObject(p);
    opt->AddCostFunction(p, 0, 1.0f);

    // Stop while idle changes nothing.
    RunMenu(panel, ID_GLOBALOPT_MENU_OPT_STOP);
    EXPECT_FALSE(opt->IsOptimizing());

    // Closed before the run starts, so that the first evaluation on the run's thread waits and the
    // trials cannot be used up during the checks.
    p.gateClosed = true;
    CoutCapture out;
    RunMenu(panel, ID_GLOBALOPT_MENU_OPT_RUN);
    // Refused at once, even before the thread has started the run.
    RunMenu(panel, ID_GLOBALOPT_MENU_OPT_RUN);
    EXPECT_EQ(CountMessages("The optimization is already running !"), 1);
    // Both conditions are needed: the optimiser has entered its run, and the thread has really
    // reached the gate.
    ASSERT_TRUE(WaitUntil([&] { return opt->IsOptimizing() && p.workerEvaluations.load() > 0; }));

    // While the run is held: the object's window is disabled, the panel is not.
    EXPECT_TRUE(WaitUntil([&] { return !probeWindow->IsEnabled(); }));
    // The panel has to stay usable, as its menu is the way to stop the run.
    EXPECT_TRUE(panel.IsEnabled());
    // Restarts the count: the refused run below gives the first message and the refused cost
    // function the second.
    dialogs.calls.clear();
    RunMenu(panel, ID_GLOBALOPT_MENU_OPT_RUN);
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].message, "The optimization is already running !");
    EXPECT_EQ(dialogs.calls[0].caption, "Huh ?");
    // The lists the run reads do not change under it.
    RunMenu(panel, ID_GLOBALOPT_MENU_OBJECTS_ADDCOSTFUNC);
    EXPECT_EQ(opt->GetCostFunctionCount(), 1u);
    EXPECT_EQ(CountMessages("The optimization is already running !"), 2);

    // Stop is asked for before the gate opens, so the request is already there when the held
    // evaluation returns. The other order would let an unknown number of trials through.
    RunMenu(panel, ID_GLOBALOPT_MENU_OPT_STOP);
    p.gateClosed = false;
    ASSERT_TRUE(WaitUntil([] { return WXGlobalOptimRunThread::GetLiveCount() == 0; }));
    ProcessPending();
    EXPECT_FALSE(opt->IsOptimizing());
    EXPECT_FALSE(panel.IsRunInProgress());
    // The count began at 100000000, so fewer than 10000 trials may have been used.
    EXPECT_GT(panel.GetTrialCounter().load(), 99990000) << "stopped long before the trials were used up";
    EXPECT_TRUE(probeWindow->IsEnabled());
    EXPECT_NE(out.Text().find("Refinement Stopped."), std::string::npos);
}

TEST_F(OptimizationWindowTest, RunIsRefusedWhileAnotherRunUsesOneOfItsObjects)
{
    WXMonteCarloObj& panel = MakeOptimizer();
    RunProbe& shared = MakeProbe();
    opt->AddRefinedObject(shared);
    opt->AddCostFunction(shared, 0, 1.0f);
    // Objects of the second optimiser: one apart, one made of the shared one
    // (as a data set or a powder phase is of its crystal).
    RunProbe apart("apart");
    // Linked to the shared probe only as a sub-object, so the conflict can be found only by
    // following what a refined object refers to.
    RunProbe holder("holder");
    holder.AddSubObject(shared);
    // Keeps the first run, and with it the use of the shared probe, alive through all the cases
    // below. The gate belongs to this one probe: a run on apart is not held.
    shared.gateClosed = true;
    RunMenu(panel, ID_GLOBALOPT_MENU_OPT_RUN);
    ASSERT_TRUE(WaitUntil([&] { return opt->IsOptimizing(); }));

    struct Case {
        const char* what;
        std::function<void(MonteCarloObj&)> setUp;
        bool refused;
    };
    // Each case fills a fresh second optimiser. The first three reach the shared probe by
    // different ways, as a refined object, through a cost function alone, and through a
    // sub-object; the last does not reach it and must run.
    const Case cases[] = {
        {"refines the same object", [&](MonteCarloObj& o) { o.AddRefinedObject(shared); o.AddCostFunction(shared, 1, 1); },
         true},
        {"its cost function is of that object",
         [&](MonteCarloObj& o) { o.AddRefinedObject(apart); o.AddCostFunction(shared, 0, 1); }, true},
        {"refines what refers to that object",
         [&](MonteCarloObj& o) { o.AddRefinedObject(holder); o.AddCostFunction(holder, 0, 1); }, true},
        {"shares nothing", [&](MonteCarloObj& o) { o.AddRefinedObject(apart); o.AddCostFunction(apart, 0, 1); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Lives for one round only, so its run has to be over before the end of the loop body.
        MonteCarloObj second("Second");
        second.GetAlgorithmOption().SetChoice(ALGORITHM_SIMULATED_ANNEALING);
        c.setUp(second);
        auto* secondPanel = dynamic_cast<WXMonteCarloObj*>(second.WXGetWindow());
        ASSERT_NE(secondPanel, nullptr);
        // A small count, so that the permitted run ends soon; in the refused cases the untouched
        // 20 shows that no trial was made.
        secondPanel->GetTrialCounter().store(20);
        dialogs.calls.clear();
        CoutCapture out;
        RunMenu(*secondPanel, ID_GLOBALOPT_MENU_OPT_RUN);
        if (c.refused) {
            ASSERT_EQ(dialogs.calls.size(), 1u);
            EXPECT_EQ(dialogs.calls[0].caption, "Huh ?");
            // The message has to name both the optimiser that is running and the object in use, so
            // that the user knows what to stop.
            EXPECT_NE(dialogs.calls[0].message.find("\"Solver\""), std::string::npos) << dialogs.calls[0].message;
            EXPECT_NE(dialogs.calls[0].message.find("\"probe\""), std::string::npos) << dialogs.calls[0].message;
            EXPECT_FALSE(secondPanel->IsRunInProgress());
            EXPECT_EQ(secondPanel->GetTrialCounter().load(), 20);
        } else {
            EXPECT_TRUE(dialogs.calls.empty());
            // Waits on the second panel and not for a live count of 0, which cannot come while the
            // first run is held.
            EXPECT_TRUE(WaitUntil([&] { return !secondPanel->IsRunInProgress(); }));
            EXPECT_EQ(secondPanel->GetTrialCounter().load(), 0);
        }
        // One thread is left, the held first run. This also makes sure that no thread still uses
        // second when it is destroyed.
        ASSERT_TRUE(WaitUntil([] { return WXGlobalOptimRunThread::GetLiveCount() == 1; }));
    }

    RunMenu(panel, ID_GLOBALOPT_MENU_OPT_STOP);
    shared.gateClosed = false;
    ASSERT_TRUE(WaitUntil([] { return WXGlobalOptimRunThread::GetLiveCount() == 0; }));
    // The link is undone while both objects exist: holder ends with this test, the shared probe
    // only in TearDown().
    holder.RemoveSubObject(shared);
}

TEST_F(OptimizationWindowTest, LimitsWeightsAndOptionsAreRefusedWhileTheRunReadsThem)
{
    WXMonteCarloObj& panel = MakeOptimizer();
    RunProbe& p = MakeProbe();
    opt->AddRefinedObject(p);
    opt->AddCostFunction(p, 0, 1.0f);
    ASSERT_EQ(panel.GetCostFunctionRows().size(), 1u);
    // The label is the text that the refusal must contain, and value reads the setting from the
    // optimiser itself, so that a change is noticed even if the control shows something else.
    struct Field {
        const char* label;
        WXFieldParBase* field;
        std::function<float()> value;
    };
    const Field fields[] = {
        {"Temperature Max:", panel.GetTemperatureMaxField(), [&] { return opt->GetTemperatureMax(); }},
        {"Temperature Min:", panel.GetTemperatureMinField(), [&] { return opt->GetTemperatureMin(); }},
        {"Amplitude Max:", panel.GetAmplitudeMaxField(), [&] { return opt->GetAmplitudeMax(); }},
        {"Amplitude Min:", panel.GetAmplitudeMinField(), [&] { return opt->GetAmplitudeMin(); }},
        {"weight of probe:Cost A", panel.GetCostFunctionRows()[0]->GetWeightField(),
         [&] { return opt->GetCostFunctionWeight(0); }},
    };
    WXFieldOption* algorithm = nullptr;
    // The row is found by the address of its option, which does not depend on its place in the
    // list.
    for (long i = 0; i < panel.GetChildList().GetCount(); ++i)
        if (auto* row = dynamic_cast<WXFieldOption*>(panel.GetChildList().Get(i)))
            if (row->GetOption() == &opt->GetAlgorithmOption()) algorithm = row;
    ASSERT_NE(algorithm, nullptr);

    p.gateClosed = true;
    RunMenu(panel, ID_GLOBALOPT_MENU_OPT_RUN);
    ASSERT_TRUE(WaitUntil([&] { return opt->IsOptimizing(); }));
    for (const Field& f : fields) {
        SCOPED_TRACE(f.label);
        // Read before typing. The settings start at 1, 0.000001, 8, 0.125 and the weight at 1, so
        // none equals the 0.5 typed below and an accepted change could not go unnoticed.
        const float kept = f.value();
        dialogs.calls.clear();
        TypeText(TextOfField(f.field), "0.5");
        PressEnter(TextOfField(f.field));
        // Compared exactly, as a refused edit must not touch the value at all.
        EXPECT_EQ(f.value(), kept);
        ASSERT_EQ(dialogs.calls.size(), 1u);
        EXPECT_EQ(dialogs.calls[0].caption, "Whooops");
        EXPECT_NE(dialogs.calls[0].message.find(f.label), std::string::npos) << dialogs.calls[0].message;
        EXPECT_NE(dialogs.calls[0].message.find("\"Solver\""), std::string::npos);
        EXPECT_EQ(TextOf(TextOfField(f.field)), FormatFixed(kept)) << "the kept value shows again";
    }
    dialogs.calls.clear();
    SelectChoice(algorithm->GetChoiceControl(), ALGORITHM_PARALLEL_TEMPERING);
    // Both the option and its control must be back: a control left on the refused choice would
    // show an algorithm that is not in use.
    EXPECT_EQ(opt->GetAlgorithmOption().GetChoice(), ALGORITHM_SIMULATED_ANNEALING);
    EXPECT_EQ(algorithm->GetChoiceControl()->GetSelection(), ALGORITHM_SIMULATED_ANNEALING);
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_NE(dialogs.calls[0].message.find("Algorithm"), std::string::npos);

    RunMenu(panel, ID_GLOBALOPT_MENU_OPT_STOP);
    p.gateClosed = false;
    ASSERT_TRUE(WaitUntil([] { return WXGlobalOptimRunThread::GetLiveCount() == 0; }));
    // Between runs they change again.
    TypeText(TextOfField(panel.GetTemperatureMaxField()), "0.5");
    PressEnter(TextOfField(panel.GetTemperatureMaxField()));
    // The same text that was refused during the run is accepted now.
    EXPECT_FLOAT_EQ(opt->GetTemperatureMax(), 0.5f);
}

TEST_F(OptimizationWindowTest, RunAfterACompletedRunEndsAtOnce)
{
    WXMonteCarloObj& panel = MakeOptimizer();
    RunProbe& p = MakeProbe();
    opt->AddRefinedObject(p);
    opt->AddCostFunction(p, 0, 1.0f);
    // Zero is not negative, so no goal is asked for; the run starts its thread and finds nothing
    // to do.
    panel.GetTrialCounter().store(0);
    CoutCapture out;
    RunMenu(panel, ID_GLOBALOPT_MENU_OPT_RUN);
    ASSERT_TRUE(WaitUntil([] { return WXGlobalOptimRunThread::GetLiveCount() == 0; }));
    EXPECT_EQ(panel.GetTrialCounter().load(), 0);
    const std::string text = out.Text();
    const auto entering = text.find("Entering refinement thread ");
    ASSERT_NE(entering, std::string::npos);
    // Searched from the entering text onwards, so the exit must come after it.
    EXPECT_NE(text.find("Exiting refinement thread ", entering), std::string::npos);
    EXPECT_EQ(text.find("Trial :"), std::string::npos) << "no trial ran";
}

TEST_F(OptimizationWindowTest, FailureInsideTheRunIsReportedAndEndsOnlyTheRun)
{
    WXMonteCarloObj& panel = MakeOptimizer();
    RunProbe& p = MakeProbe();
    opt->AddRefinedObject(p);
    opt->AddCostFunction(p, 0, 1.0f);
    // Set before the run starts. Only evaluations on the run's thread throw, so the panel can
    // still read the costs from the main thread.
    p.failOnWorker = true;
    panel.GetTrialCounter().store(100);
    CoutCapture out;
    RunMenu(panel, ID_GLOBALOPT_MENU_OPT_RUN);
    ASSERT_TRUE(WaitUntil([] { return WXGlobalOptimRunThread::GetLiveCount() == 0; }));
    // Lets the main thread handle what the failed run left for it, including the windows to be
    // enabled again.
    ProcessPending();

    EXPECT_FALSE(opt->IsOptimizing());
    EXPECT_FALSE(panel.IsRunInProgress());
    EXPECT_TRUE(probeWindow->IsEnabled());
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].caption, "Error");
    EXPECT_NE(dialogs.calls[0].message.find("Solver"), std::string::npos);
    EXPECT_NE(dialogs.calls[0].message.find("RunProbe::GetCostFunctionValue(): no data"), std::string::npos);
    {
        std::lock_guard<std::mutex> lock(gMessagesLock);
        // The failure must reach the message hook and the dialog once each, with the same text.
        // The lock is kept to here as well, since every access to the list takes it.
        ASSERT_EQ(gMessages.size(), 1u);
        EXPECT_EQ(gMessages[0], dialogs.calls[0].message);
    }

    // The optimiser can run again once the object is sound.
    p.failOnWorker = false;
    // The count is set again so that the second run has a known amount of work, and its end at 0
    // proves that the failure left nothing blocking the optimiser.
    panel.GetTrialCounter().store(10);
    RunMenu(panel, ID_GLOBALOPT_MENU_OPT_RUN);
    ASSERT_TRUE(WaitUntil([] { return WXGlobalOptimRunThread::GetLiveCount() == 0; }));
    EXPECT_EQ(panel.GetTrialCounter().load(), 0);
}

TEST_F(OptimizationWindowTest, RunOnACrystalAndItsDataFixesTheCellAndShowsTheFinalCost)
{
    auto crystal = std::make_unique<Crystal>();
    // A cubic cell: three equal edges and three angles of pi/2 in radians.
    crystal->Init(5.64f, 5.64f, 5.64f, 1.5707964f, 1.5707964f, 1.5707964f, "P1", "salt");
    auto* na = new ScatteringPowerAtom("Na", "Na", 1.0f);
    crystal->AddScatteringPower(na);
    crystal->AddScatterer(new Atom(0.1f, 0.2f, 0.3f, "Na1", na));
    {
        // The inner block closes the file, so that all its lines are written before the import
        // reads them.
        std::ofstream file("salt.hkl");
        file << "1 0 0 40\n0 1 0 100\n1 1 0 60\n1 1 1 20\n";
    }
    auto data = std::make_unique<DiffractionDataSingleCrystal>(*crystal);
    // The 4 is the number of reflections, one per line of the file: three indices and the observed
    // intensity.
    data->ImportHklIobs("salt.hkl", 4);
    RefinablePar* cellA = nullptr;
    for (long i = 0; i < crystal->GetParCount(); ++i)
        if (crystal->GetPar(i).GetName() == "a") cellA = &crystal->GetPar(i);
    ASSERT_NE(cellA, nullptr);
    // Freed on purpose; the check after the run would prove nothing if the cell were fixed from
    // the start.
    cellA->SetFixed(false);

    WXMonteCarloObj& panel = MakeOptimizer();
    // The crystal is what the run varies, while the cost comes from the data built on it, which is
    // not added as a refined object.
    opt->AddRefinedObject(*crystal);
    opt->AddCostFunction(*data, 0, 1.0f);
    panel.GetTrialCounter().store(50);
    {
        CoutCapture out;
        RunMenu(panel, ID_GLOBALOPT_MENU_OPT_RUN);
        ASSERT_TRUE(WaitUntil([] { return WXGlobalOptimRunThread::GetLiveCount() == 0; }));
        ProcessPending();
    }
    EXPECT_TRUE(cellA->IsFixed());
    EXPECT_EQ(panel.GetTrialCounter().load(), 0);
    ASSERT_EQ(panel.GetCostFunctionRows().size(), 1u);
    const std::string shown = TextOf(panel.GetCostFunctionRows()[0]->GetValueControl());
    // The cost is calculated again here from the crystal as the run left it. Equal texts mean that
    // the crystal holds the configuration whose cost the row shows.
    EXPECT_EQ(shown, FormatFixed(data->GetCostFunctionValue(0))) << "the cost of the best configuration";
    // Taken apart from the user to the used: the optimiser refers to the data and the crystal, the
    // data to the crystal, which goes last at the end of the test.
    opt.reset();
    data.reset();
}

TEST_F(OptimizationWindowTest, DeletingTheOptimizerRemovesItsPanel)
{
    MakeOptimizer();
    EXPECT_EQ(page->GetChildList().GetCount(), 1);
    // Destroying the optimiser must take its panel out of the page at once, with no events
    // processed in between. TearDown() resets the empty pointer again, which does nothing.
    opt.reset();
    EXPECT_EQ(page->GetChildList().GetCount(), 0);
}

} // namespace
} // namespace KestrixTest
