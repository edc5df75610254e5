/*
 * Shows a powder pattern in a panel with its corrections, radiation and components, and carries
 * out its menu commands, with an optional graph in a separate frame. Commands collect their input
 * through dialogs, return without touching the pattern when cancelled, and change it inside
 * GuardCommand. PullFromObject prepares the pattern and hands fresh curves to the graph if one is
 * open. The graph and frame pointers are set and cleared together under graphMutex, which must be
 * taken after registry locks and never before them. Either side may go first: the graph reports
 * its end through NotifyGraphDeleted, and the panel's destructor tells the graph to forget it.
 */
#include "gui/WXPowderPattern.h"

#include <climits>
#include <memory>
#include <cmath>
#include <fstream>
#include <new>
#include <string>
#include <utility>

#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/thread.h>

#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternBackground.h"
#include "diffraction/PowderPatternDiffraction.h"
#include "framework/DisplayHandOff.h"
#include "structure/Crystal.h"
#include "gui/CommandGuard.h"
#include "gui/DialogFunctions.h"
#include "gui/FileChooser.h"
#include "gui/NumberText.h"
#include "gui/ParFieldHelpers.h"
#include "gui/RadiationMenu.h"
#include "gui/StringConversion.h"
#include "gui/TextWidth.h"
#include "gui/WXFieldParLinked.h"
#include "gui/WXFieldRefPar.h"
#include "gui/WXPowderPatternGraph.h"
#include "gui/WXRadiation.h"
#include "gui/WXRegistry.h"

namespace Kestrix {

namespace {
// AddRadiationMenu builds the menu from this table and OnMenuSetRadiation looks tubes up in it, so
// the items shown and the ids handled come from one list.
const RadiationMenuIds kRadiationMenuIds = {
    ID_POWDERPATTERN_MENU_RADIATION,
    ID_POWDERPATTERN_MENU_RADIATION_NEUTRON,
    ID_POWDERPATTERN_MENU_RADIATION_XRAY,
    ID_POWDERPATTERN_MENU_RADIATION_WAVELENGTH,
    {ID_POWDERPATTERN_MENU_TUBE_AG_KA12, ID_POWDERPATTERN_MENU_TUBE_AG_KA1, ID_POWDERPATTERN_MENU_TUBE_MO_KA12,
     ID_POWDERPATTERN_MENU_TUBE_MO_KA1, ID_POWDERPATTERN_MENU_TUBE_CU_KA12, ID_POWDERPATTERN_MENU_TUBE_CU_KA1,
     ID_POWDERPATTERN_MENU_TUBE_FE_KA12, ID_POWDERPATTERN_MENU_TUBE_FE_KA1, ID_POWDERPATTERN_MENU_TUBE_CR_KA12,
     ID_POWDERPATTERN_MENU_TUBE_CR_KA1},
};
} // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(WXPowderPattern, WXRefinableObj)
    EVT_MENU(ID_POWDERPATTERN_MENU_SAVETEXT, WXPowderPattern::OnMenuSaveSpectrum)
    EVT_MENU(ID_POWDERPATTERN_MENU_SIMULATE, WXPowderPattern::OnMenuSimulationMode)
    EVT_MENU(ID_POWDERPATTERN_MENU_IMPORT_FULLPROF, WXPowderPattern::OnMenuImportFullprof)
    EVT_MENU(ID_POWDERPATTERN_MENU_IMPORT_PSI, WXPowderPattern::OnMenuImportPSI)
    EVT_MENU(ID_POWDERPATTERN_MENU_IMPORT_ILL, WXPowderPattern::OnMenuImportILL)
    EVT_MENU(ID_POWDERPATTERN_MENU_IMPORT_XDD, WXPowderPattern::OnMenuImportXdd)
    EVT_MENU(ID_POWDERPATTERN_MENU_IMPORT_CPI, WXPowderPattern::OnMenuImportCPI)
    EVT_MENU(ID_POWDERPATTERN_MENU_IMPORT_2THETAOBSSIGMA, WXPowderPattern::OnMenuImport2ThetaObsSigma)
    EVT_MENU(ID_POWDERPATTERN_MENU_IMPORT_2THETAOBS, WXPowderPattern::OnMenuImport2ThetaObs)
    EVT_MENU(ID_POWDERPATTERN_MENU_COMP_ADDBACKGROUND, WXPowderPattern::OnMenuAddInterpolatedBackground)
    EVT_MENU(ID_POWDERPATTERN_MENU_COMP_ADDCRYSTALPHASE, WXPowderPattern::OnMenuAddCrystallinePhase)
    EVT_MENU_RANGE(ID_POWDERPATTERN_MENU_RADIATION_XRAY, ID_POWDERPATTERN_MENU_TUBE_CR_KA1,
                   WXPowderPattern::OnMenuSetRadiation)
    EVT_MENU(ID_POWDERPATTERN_MENU_GRAPH, WXPowderPattern::OnMenuShowGraph)
    EVT_MENU(ID_POWDERPATTERN_MENU_FITSCALE_R, WXPowderPattern::OnMenuFitScaleForR)
    EVT_MENU(ID_POWDERPATTERN_MENU_FITSCALE_RW, WXPowderPattern::OnMenuFitScaleForRw)
    EVT_MENU(ID_POWDERPATTERN_MENU_ADDEXCLUDEDREGION, WXPowderPattern::OnMenuAddExclusionRegion)
wxEND_EVENT_TABLE()
// clang-format on

WXPowderPattern::WXPowderPattern(wxWindow* parentWindow, PowderPattern* shown)
    : WXRefinableObj(parentWindow, shown), pattern(shown)
{
    title->SetForegroundColour(wxColour(255, 0, 0));

    menuBar->AddMenu("Data", ID_POWDERPATTERN_MENU_DATA);
    const std::pair<int, const char*> dataItems[] = {
        {ID_POWDERPATTERN_MENU_SAVETEXT, "Save spectrum (text)"},
        {ID_POWDERPATTERN_MENU_SIMULATE, "Simulation mode (no obs. spectrum)"},
        {ID_POWDERPATTERN_MENU_IMPORT_FULLPROF, "Import Fullprof Pattern"},
        {ID_POWDERPATTERN_MENU_IMPORT_PSI, "Import PSI(DMC) Pattern"},
        {ID_POWDERPATTERN_MENU_IMPORT_ILL, "Import ILL(D1A-D1B) Pattern (D1A5)"},
        {ID_POWDERPATTERN_MENU_IMPORT_XDD, "Import Xdd Pattern"},
        {ID_POWDERPATTERN_MENU_IMPORT_CPI, "Import Sietronics CPI Pattern"},
        {ID_POWDERPATTERN_MENU_IMPORT_2THETAOBSSIGMA, "Import 2Theta-Obs-Sigma Pattern"},
        {ID_POWDERPATTERN_MENU_IMPORT_2THETAOBS, "Import 2Theta-Obs Pattern"},
    };
    for (const auto& item : dataItems) menuBar->AddMenuItem(ID_POWDERPATTERN_MENU_DATA, item.first, item.second);
    menuBar->AddMenu("Parameters", ID_POWDERPATTERN_MENU_PARAMETERS);
    // This id has no entry in the panel's own event table, so the event goes on to the tables of
    // the base classes.
    menuBar->AddMenuItem(ID_POWDERPATTERN_MENU_PARAMETERS, ID_REFOBJ_MENU_FIXALL, "Fix all");
    menuBar->AddMenu("Components", ID_POWDERPATTERN_MENU_COMPONENTS);
    menuBar->AddMenuItem(ID_POWDERPATTERN_MENU_COMPONENTS, ID_POWDERPATTERN_MENU_COMP_ADDBACKGROUND,
                         "Add Interpolated Background");
    menuBar->AddMenuItem(ID_POWDERPATTERN_MENU_COMPONENTS, ID_POWDERPATTERN_MENU_COMP_ADDCRYSTALPHASE,
                         "Add Crystalline Phase");
    AddRadiationMenu(*menuBar, kRadiationMenuIds);
    menuBar->AddMenu("Pattern", ID_POWDERPATTERN_MENU_PATTERN);
    menuBar->AddMenuItem(ID_POWDERPATTERN_MENU_PATTERN, ID_POWDERPATTERN_MENU_GRAPH, "Show Graph");
    menuBar->AddMenuItem(ID_POWDERPATTERN_MENU_PATTERN, ID_POWDERPATTERN_MENU_FITSCALE_R, "Fit Scale for R");
    menuBar->AddMenuItem(ID_POWDERPATTERN_MENU_PATTERN, ID_POWDERPATTERN_MENU_FITSCALE_RW, "Fit Scale for Rw");
    menuBar->AddMenuItem(ID_POWDERPATTERN_MENU_PATTERN, ID_POWDERPATTERN_MENU_ADDEXCLUDEDREGION,
                         "Add 2Theta excluded region");

    // The radiation object makes its own row; the panel just places and records it.
    radiationRow = pattern->GetRadiation().WXCreate(this);
    column->Add(radiationRow, 0);
    childList.Add(radiationRow);

    // The parameters know their rows, so that a row never outlives its parameter.
    wxBoxSizer* corrections = new wxBoxSizer(wxHORIZONTAL);
    const std::pair<const char*, const char*> correctionPars[3] = {
        {"2theta zero:", "2Theta0"},
        {"2theta displacement:", "2ThetaDispl"},
        {"2theta transparency:", "2ThetaTransp"},
    };
    // The array keeps one slot for each correction, null where the pattern has no parameter of
    // that name. Code that reads correctionFields has to allow for that.
    for (int i = 0; i < 3; ++i) {
        WXFieldRefPar* field =
            CreateParField(this, FindParByName(*pattern, correctionPars[i].second), correctionPars[i].first);
        correctionFields[i] = field;
        if (field == nullptr) continue;
        // The control's width changes after the field was laid out, so the field is laid out again
        // before it joins the row.
        WidenToFit(field->GetTextControl(), {}, 90);
        field->Layout();
        corrections->Add(field, 0);
        childList.Add(field);
    }
    column->Add(corrections, 0);

    maxSinThetaField = new WXFieldParLinked<float>(
        this, "Max Sin(theta)/lambda:", -1, [this]() { return pattern->GetMaxSinThetaOvLambda(); },
        [this](float v) { pattern->SetMaxSinThetaOvLambda(v); }, 50);
    column->Add(maxSinThetaField, 0);
    childList.Add(maxSinThetaField);

    componentRegistryWindow = pattern->GetComponentRegistry().WXCreate(this);
    column->Add(componentRegistryWindow, 0);
    childList.Add(componentRegistryWindow);

    // Done once all rows are in place, so that they start with the pattern's values. No graph
    // exists yet, so no curves are computed.
    PullFromObject();
    Layout();
}

WXPowderPattern::~WXPowderPattern()
{
    // Called in this destructor rather than left to the base: while this body runs, virtual calls
    // still reach this class's overrides, such as UnlockAfterRun.
    EndRunBeforeClosing();
    WXPowderPatternGraph* openGraph;
    wxFrame* openFrame;
    {
        // The pointers are copied and cleared under the lock, but used after it is released.
        // NotifyGraphDeleted takes the same mutex, which is not recursive, so a call from the
        // graph while it was held would block forever.
        std::lock_guard<std::mutex> lock(graphMutex);
        openGraph = graph;
        openFrame = graphFrame;
        graph = nullptr;
        graphFrame = nullptr;
    }
    // The frame is a child of this panel and would be destroyed after it.
    if (openGraph != nullptr) openGraph->ForgetOwner();
    if (openFrame != nullptr) openFrame->Destroy();
}

void WXPowderPattern::PullFromObject()
{
    // Off the main thread the base queues the whole refresh to it.
    if (!wxIsMainThread()) {
        WXRefinableObj::PullFromObject();
        return;
    }
    // Typed input is not applied in the middle of a run's refresh.
    if (!IsServingDisplayHandOff()) ApplyPendingFieldInput();
    WXRefinableObj::PullFromObject();
    // Needed with or without a graph, which is why it stands before the test below. Without a
    // graph the curves are not fetched at all.
    pattern->Prepare();
    if (GetGraph() == nullptr) return;
    // Computed before graphMutex is taken: the calculation takes registry
    // locks, and a registry's window calls into this panel (PushToControls)
    // under its own lock. Registry lock, then graphMutex, and never the other way.
    const QuorVector<float> observed = pattern->GetObservedPattern();
    const QuorVector<float> calculated = pattern->GetCalculatedPattern();
    const float twoThetaMin = pattern->Get2ThetaMin();
    const float twoThetaStep = pattern->Get2ThetaStep();
    std::lock_guard<std::mutex> lock(graphMutex);
    // Tested again because the lock was not held during the calculation, and the graph may have
    // gone since the first test. The curves are then simply dropped.
    if (graph != nullptr) graph->SetPattern(observed, calculated, twoThetaMin, twoThetaStep);
}

void WXPowderPattern::PushToControls()
{
    {
        // The lock ends with this block, before the base writes the rows. The component registry's
        // window is among them, so holding graphMutex there could reverse the lock order set out
        // in PullFromObject.
        std::lock_guard<std::mutex> lock(graphMutex);
        if (graphFrame != nullptr) graphFrame->SetTitle(ToWxString(pattern->GetName()));
    }
    WXRefinableObj::PushToControls();
}

void WXPowderPattern::LockForRun(const std::shared_ptr<OptimizationRunState>& run)
{
    // The base locks the panel itself; the graph's popup menu belongs to another window and its
    // update item has to be disabled separately, so that the user cannot ask for an update during
    // the run.
    WXRefinableObj::LockForRun(run);
    if (WXPowderPatternGraph* shown = GetGraph()) shown->GetPopupMenu()->Enable(ID_POWDERGRAPH_MENU_UPDATE, false);
}

void WXPowderPattern::UnlockAfterRun()
{
    WXRefinableObj::UnlockAfterRun();
    // The graph may have been closed during the run, so it is looked up again rather than
    // remembered from LockForRun.
    if (WXPowderPatternGraph* shown = GetGraph()) shown->GetPopupMenu()->Enable(ID_POWDERGRAPH_MENU_UPDATE, true);
}

void WXPowderPattern::NotifyGraphDeleted()
{
    // Both pointers are dropped in one step, after which OnMenuShowGraph can open a new graph. The
    // frame is not destroyed from here.
    std::lock_guard<std::mutex> lock(graphMutex);
    graph = nullptr;
    graphFrame = nullptr;
}

WXPowderPatternGraph* WXPowderPattern::GetGraph()
{
    // The lock protects the reading of the pointer, not later use of the graph. Code that must
    // exclude its removal while using it holds graphMutex itself, as PullFromObject does.
    std::lock_guard<std::mutex> lock(graphMutex);
    return graph;
}

void WXPowderPattern::OnMenuSaveSpectrum(wxCommandEvent& /*event*/)
{
    ApplyPendingFieldInput();
    const wxString path = GetFileChooser()(this, "Choose a file", "*.txt", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    // An empty path means that the dialog was cancelled.
    if (path.empty()) return;
    std::ofstream out(FromWxString(path).c_str());
    if (!out) return;
    GuardCommand(this, [&]() { pattern->PrintObsCalc(out); });
}

void WXPowderPattern::OnMenuSimulationMode(wxCommandEvent& /*event*/)
{
    ApplyPendingFieldInput();
    // All three answers are gathered before anything changes, so cancelling at the last question
    // leaves the pattern as it was.
    double min = 0, max = 0;
    if (!AskDecimal(this, "Enter minimum 2Theta (degrees)", "2Theta Min", "0", min)) return;
    if (!AskDecimal(this, "Enter maximum 2Theta (degrees)", "2Theta Max", "100", max)) return;
    wxString answer;
    if (!GetDialogFunctions().textEntry(this, "Number of points", "Enter the number of points", "1000", answer))
        return;
    const long n = ReadInteger(FromWxString(answer));
    // The step divides by n - 1, and the pattern counts its points in an unsigned int.
    if (n < 2 || static_cast<unsigned long>(n) > UINT_MAX) {
        ShowWhooops(this, "The number of points must be at least 2, not \"" + answer + "\"");
        return;
    }
    GuardCommand(this, [&]() {
        // Built first: a pattern too large to hold leaves the grid as it was.
        QuorVector<float> obs(n);
        // There is no measured spectrum in this mode, so a flat one with the value 1 stands in for
        // it.
        obs = 1.0f;
        // The range has n - 1 steps between n points, so both ends are included: 0 to 100 degrees
        // with 1000 points gives 100 / 999, about 0.1001 degrees. The division is done in double
        // and the result is narrowed afterwards. The grid comes before the observed values, so
        // that the point count already matches them.
        pattern->Set2ThetaGrid(static_cast<float>(min * kDegreeToRadian),
                               static_cast<float>((max - min) / static_cast<double>(n - 1) * kDegreeToRadian),
                               static_cast<unsigned int>(n));
        pattern->SetPowderPatternObs(obs);
    });
}

template <class Importer>
void WXPowderPattern::ImportWith(const char* wildcard, Importer importer)
{
    // The import handlers differ in their wildcard and in the reader they pass. The reader is
    // called once, with the chosen path as a std::string, and not at all after a cancel.
    const wxString path = GetFileChooser()(this, "Choose a file", wildcard, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (path.empty()) return;
    const std::string fileName = FromWxString(path);
    GuardCommand(this, [&]() { importer(fileName); });
}

void WXPowderPattern::OnMenuImportFullprof(wxCommandEvent& /*event*/)
{
    ImportWith("*.*", [this](const std::string& f) { pattern->ImportPowderPatternFullprof(f); });
}

void WXPowderPattern::OnMenuImportPSI(wxCommandEvent& /*event*/)
{
    ImportWith("*.*", [this](const std::string& f) { pattern->ImportPowderPatternPSI_DMC(f); });
}

void WXPowderPattern::OnMenuImportILL(wxCommandEvent& /*event*/)
{
    ImportWith("*.*", [this](const std::string& f) { pattern->ImportPowderPatternILL_D1AD2B(f); });
}

void WXPowderPattern::OnMenuImportXdd(wxCommandEvent& /*event*/)
{
    ImportWith("*.xdd", [this](const std::string& f) { pattern->ImportPowderPatternXdd(f); });
}

void WXPowderPattern::OnMenuImportCPI(wxCommandEvent& /*event*/)
{
    ImportWith("*.cpi", [this](const std::string& f) { pattern->ImportPowderPatternSietronicsCPI(f); });
}

void WXPowderPattern::OnMenuImport2ThetaObsSigma(wxCommandEvent& /*event*/)
{
    ImportWith("*.*", [this](const std::string& f) { pattern->ImportPowderPattern2ThetaObsSigma(f, 0); });
}

void WXPowderPattern::OnMenuImport2ThetaObs(wxCommandEvent& /*event*/)
{
    ImportWith("*.*", [this](const std::string& f) { pattern->ImportPowderPattern2ThetaObs(f, 0); });
}

void WXPowderPattern::AddNewComponent(PowderPatternComponent* component)
{
    // Takes over a component made with new, which must not be null. Once AddComponent has accepted
    // it, the caller must not delete it; if it throws, the component is deleted here and the
    // exception goes on to the caller's GuardCommand.
    try {
        pattern->AddComponent(*component);
    } catch (...) {
        // Refused (a full pattern): nobody else would ever delete it.
        delete component;
        throw;
    }
    // Without an open graph the preparation is left to the next PullFromObject.
    if (GetGraph() != nullptr) pattern->Prepare();
    Layout();
}

void WXPowderPattern::OnMenuAddInterpolatedBackground(wxCommandEvent& /*event*/)
{
    ApplyPendingFieldInput();
    GuardCommand(this, [&]() { AddNewComponent(new PowderPatternBackground); });
}

void WXPowderPattern::OnMenuAddCrystallinePhase(wxCommandEvent& /*event*/)
{
    ApplyPendingFieldInput();
    GuardCommand(this, [&]() {
        int choice = 0;
        Crystal* crystal = ChooseFromRegistry(gCrystalRegistry, this, "Choose a Crystal Structure:", choice);
        // No crystal was chosen. The phase is created after this test, so there is nothing to
        // clean up.
        if (crystal == nullptr) return;
        auto* phase = new PowderPatternDiffraction;
        // Until AddNewComponent is called the phase belongs to this function, so a failing
        // SetCrystal must delete it here. The later call stays outside the try block: it deletes
        // the phase itself on failure, and doing so twice would be an error.
        try {
            phase->SetCrystal(*crystal);
        } catch (...) {
            delete phase;
            throw;
        }
        AddNewComponent(phase);
    });
}

void WXPowderPattern::OnMenuSetRadiation(wxCommandEvent& event)
{
    ApplyPendingFieldInput();
    // One handler serves a whole range of ids, and the branches below tell them apart. An id used
    // here has to lie within the range given in the event table, or its item would do nothing.
    const int id = event.GetId();
    // Cleared when the wavelength question is cancelled or its answer refused, as nothing needs
    // refreshing then.
    bool changed = true;
    GuardCommand(this, [&]() {
        if (id == ID_POWDERPATTERN_MENU_RADIATION_XRAY) {
            pattern->SetRadiationType(1);
        } else if (id == ID_POWDERPATTERN_MENU_RADIATION_NEUTRON) {
            pattern->SetRadiationType(0);
        } else if (id == ID_POWDERPATTERN_MENU_RADIATION_WAVELENGTH) {
            double lambda = 0;
            if (!AskDecimal(this, "Enter new Wavelength (Angstroems)", "new Wavelength:", "1", lambda)) {
                changed = false;
                return;
            }
            // No reflection can be placed with a wavelength that is not a positive number.
            if (!(lambda > 0.0 && std::isfinite(static_cast<float>(lambda)))) {
                ShowWhooops(this, "The wavelength must be a positive number of Angstroems");
                changed = false;
                return;
            }
            pattern->SetWavelength(static_cast<float>(lambda));
        } else {
            // An id that is not a tube gives null and changes nothing.
            if (const char* tube = TubeOfItem(kRadiationMenuIds, id)) pattern->SetWavelengthByName(tube, 0.5f);
        }
    });
    // A guarded step of its own, so that the panel is also refreshed when the change above failed
    // partway, and then shows what the pattern really holds.
    if (changed) GuardCommand(this, [&]() { PullFromObject(); });
}

void WXPowderPattern::OnMenuShowGraph(wxCommandEvent& /*event*/)
{
    // At most one graph is open for a panel; asking again while it is open does nothing.
    if (GetGraph() != nullptr) return;
    ApplyPendingFieldInput();
    GuardCommand(this, [&]() {
        pattern->Prepare();
        wxFrame* frame = new wxFrame(this, wxID_ANY, ToWxString(pattern->GetName()), wxDefaultPosition,
                                     wxSize(500, 300));
        WXPowderPatternGraph* newGraph = nullptr;
        // The members are not set yet, so if the graph cannot be built, destroying the frame is
        // enough and the panel still counts as having no graph.
        try {
            newGraph = new WXPowderPatternGraph(frame, this);
        } catch (...) {
            frame->Destroy();
            throw;
        }
        {
            // Stored together under the lock, so that another thread never sees a graph without
            // its frame.
            std::lock_guard<std::mutex> lock(graphMutex);
            graph = newGraph;
            graphFrame = frame;
        }
        frame->Show(true);
        frame->CreateStatusBar(2);
        // Must come after the pointers are stored: PullFromObject skips the curves while GetGraph
        // returns null, and the new graph would stay empty.
        PullFromObject();
    });
}

void WXPowderPattern::OnMenuFitScaleForR(wxCommandEvent& /*event*/)
{
    // The fit is offered with an open graph only; otherwise the command ends before pending input
    // is applied.
    if (GetGraph() == nullptr) return;
    ApplyPendingFieldInput();
    GuardCommand(this, [&]() {
        pattern->FitScaleFactorForR();
        // The fit changes the scale factors inside the pattern, so the rows and the graph's curves
        // are brought up to date in the same guarded step.
        PullFromObject();
    });
}

void WXPowderPattern::OnMenuFitScaleForRw(wxCommandEvent& /*event*/)
{
    if (GetGraph() == nullptr) return;
    ApplyPendingFieldInput();
    GuardCommand(this, [&]() {
        // Same course as the fit for R, with the weighted factor Rw as the measure.
        pattern->FitScaleFactorForRw();
        PullFromObject();
    });
}

void WXPowderPattern::OnMenuAddExclusionRegion(wxCommandEvent& /*event*/)
{
    ApplyPendingFieldInput();
    double min = 0, max = 0;
    if (!AskDecimal(this, "Enter Min 2Theta to exclude (degrees):", "Min 2Theta", "0", min)) return;
    if (!AskDecimal(this, "Enter Max 2Theta to exclude (degrees):", "Max 2Theta", "5", max)) return;
    // Reversed limits, such as 20 to 18, are dropped without a message, and so is a NaN, because
    // the test is negated. Equal limits pass.
    if (!(max >= min)) return;
    GuardCommand(this, [&]() {
        // The user types degrees and the pattern takes radians: an upper limit of 5 is passed as
        // about 0.0873.
        pattern->AddExcludedRegion(static_cast<float>(min * kDegreeToRadian),
                                   static_cast<float>(max * kDegreeToRadian));
    });
}

} // namespace Kestrix
