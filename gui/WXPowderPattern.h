#ifndef KESTRIX_GUI_WXPOWDERPATTERN_H
#define KESTRIX_GUI_WXPOWDERPATTERN_H

#include <mutex>

#include <wx/event.h>

#include "gui/WXRefinableObj.h"

class wxFrame;

namespace Kestrix {

class PowderPattern;
class PowderPatternComponent;
class WXFieldRefPar;
class WXPowderPatternGraph;
class WXRadiation;
template <class T> class WXFieldParLinked;
template <class T> class WXRegistry;

// Menus and commands of the powder-pattern panel.
enum : int {
    ID_POWDERPATTERN_MENU_DATA = 27,
    ID_POWDERPATTERN_MENU_PARAMETERS = 30,
    ID_POWDERPATTERN_MENU_PATTERN = 41,
    ID_POWDERPATTERN_MENU_COMPONENTS = 43,
    ID_POWDERPATTERN_MENU_COMP_ADDBACKGROUND = 79,
    ID_POWDERPATTERN_MENU_COMP_ADDCRYSTALPHASE = 80,
    ID_POWDERPATTERN_MENU_GRAPH = 81,
    ID_POWDERPATTERN_MENU_SAVETEXT = 82,
    ID_POWDERPATTERN_MENU_SIMULATE = 83,
    ID_POWDERPATTERN_MENU_IMPORT_FULLPROF = 84,
    ID_POWDERPATTERN_MENU_IMPORT_PSI = 85,
    ID_POWDERPATTERN_MENU_IMPORT_ILL = 86,
    ID_POWDERPATTERN_MENU_IMPORT_XDD = 87,
    ID_POWDERPATTERN_MENU_IMPORT_CPI = 88,
    ID_POWDERPATTERN_MENU_IMPORT_2THETAOBSSIGMA = 89,
    ID_POWDERPATTERN_MENU_IMPORT_2THETAOBS = 90,
    ID_POWDERPATTERN_MENU_FITSCALE_R = 91,
    ID_POWDERPATTERN_MENU_FITSCALE_RW = 92,
    ID_POWDERPATTERN_MENU_RADIATION = 93,
    ID_POWDERPATTERN_MENU_RADIATION_XRAY = 94,
    ID_POWDERPATTERN_MENU_RADIATION_NEUTRON = 95,
    ID_POWDERPATTERN_MENU_RADIATION_WAVELENGTH = 96,
    ID_POWDERPATTERN_MENU_TUBE_AG_KA12 = 97,
    ID_POWDERPATTERN_MENU_TUBE_MO_KA12 = 98,
    ID_POWDERPATTERN_MENU_TUBE_CU_KA12 = 99,
    ID_POWDERPATTERN_MENU_TUBE_FE_KA12 = 100,
    ID_POWDERPATTERN_MENU_TUBE_CR_KA12 = 101,
    ID_POWDERPATTERN_MENU_TUBE_AG_KA1 = 102,
    ID_POWDERPATTERN_MENU_TUBE_MO_KA1 = 103,
    ID_POWDERPATTERN_MENU_TUBE_CU_KA1 = 104,
    ID_POWDERPATTERN_MENU_TUBE_FE_KA1 = 105,
    ID_POWDERPATTERN_MENU_TUBE_CR_KA1 = 106,
    ID_POWDERPATTERN_MENU_ADDEXCLUDEDREGION = 107,
};

// The panel of one powder pattern: its radiation, the three 2theta
// corrections, the sin(theta)/lambda limit and the windows of its
// components, with the commands that fill the pattern (imports, simulation
// grid, components, radiation), fit the scale factors, exclude regions,
// save a listing and open the pattern's graph.
class WXPowderPattern : public WXRefinableObj {
public:
    WXPowderPattern(wxWindow* parent, PowderPattern* pattern);
    // An open graph must not report to a panel that is gone.
    ~WXPowderPattern() override;

    // Main thread (a run hands its refreshes to it): the rows copy their
    // values, the pattern is prepared and an open graph gets the observed
    // and calculated curves.
    void PullFromObject() override;
    // The graph's "&Update" follows the panel.
    void LockForRun(const std::shared_ptr<OptimizationRunState>& run) override;
    void UnlockAfterRun() override;
    // Main thread: the graph's title follows the pattern's name.
    void PushToControls() override;

    PowderPattern* GetPowderPattern() const { return pattern; }
    // Called by the graph when it is destroyed.
    void NotifyGraphDeleted();
    WXPowderPatternGraph* GetGraph();

    WXRadiation* GetRadiationRow() const { return radiationRow; }
    // 0 zero, 1 displacement, 2 transparency.
    WXFieldRefPar* GetCorrectionField(int i) const { return correctionFields[i]; }
    WXFieldParLinked<float>* GetMaxSinThetaOvLambdaField() const { return maxSinThetaField; }
    WXRegistry<PowderPatternComponent>* GetComponentRegistryWindow() const { return componentRegistryWindow; }

    void OnMenuSaveSpectrum(wxCommandEvent& event);
    void OnMenuSimulationMode(wxCommandEvent& event);
    void OnMenuImportFullprof(wxCommandEvent& event);
    void OnMenuImportPSI(wxCommandEvent& event);
    void OnMenuImportILL(wxCommandEvent& event);
    void OnMenuImportXdd(wxCommandEvent& event);
    void OnMenuImportCPI(wxCommandEvent& event);
    void OnMenuImport2ThetaObsSigma(wxCommandEvent& event);
    void OnMenuImport2ThetaObs(wxCommandEvent& event);
    void OnMenuAddInterpolatedBackground(wxCommandEvent& event);
    void OnMenuAddCrystallinePhase(wxCommandEvent& event);
    void OnMenuSetRadiation(wxCommandEvent& event);
    void OnMenuShowGraph(wxCommandEvent& event);
    void OnMenuFitScaleForR(wxCommandEvent& event);
    void OnMenuFitScaleForRw(wxCommandEvent& event);
    void OnMenuAddExclusionRegion(wxCommandEvent& event);

private:
    // Open dialog ("Choose a file", filter), then importer(path).
    template <class Importer>
    void ImportWith(const char* wildcard, Importer importer);
    // Adds a new component to the pattern; deletes it when refused.
    void AddNewComponent(PowderPatternComponent* component);

    PowderPattern* pattern;
    WXRadiation* radiationRow = nullptr;
    WXFieldRefPar* correctionFields[3] = {nullptr, nullptr, nullptr};
    WXFieldParLinked<float>* maxSinThetaField = nullptr;
    WXRegistry<PowderPatternComponent>* componentRegistryWindow = nullptr;
    // The graph and its frame: read by PullFromObject on any thread, changed
    // on the main thread, both under graphMutex.
    std::mutex graphMutex;
    WXPowderPatternGraph* graph = nullptr;
    wxFrame* graphFrame = nullptr;

    wxDECLARE_EVENT_TABLE();
};

} // namespace Kestrix

#endif
