#ifndef KESTRIX_GUI_WXDIFFRACTIONSINGLECRYSTAL_H
#define KESTRIX_GUI_WXDIFFRACTIONSINGLECRYSTAL_H

#include <wx/event.h>

#include "diffraction/SingleCrystalWindowHooks.h"
#include "gui/WXRefinableObj.h"

namespace Kestrix {

class DiffractionDataSingleCrystal;
class WXFieldChoice;
class WXRadiation;
template <class T> class WXFieldParLinked;

// Menus and commands of the single-crystal data panel.
enum : int {
    ID_SINGLECRYSTAL_MENU_FILE = 27,
    ID_SINGLECRYSTAL_MENU_SAVEHKLIOBSICALC = 123,
    ID_SINGLECRYSTAL_MENU_SIMULATIONMODE = 124,
    ID_SINGLECRYSTAL_MENU_IMPORTHKLIOBS = 125,
    ID_SINGLECRYSTAL_MENU_IMPORTHKLIOBSSIGMA = 126,
    ID_SINGLECRYSTAL_MENU_IMPORTJANAM91 = 127,
    ID_SINGLECRYSTAL_MENU_RADIATION = 130,
    ID_SINGLECRYSTAL_MENU_RADIATION_XRAY = 131,
    ID_SINGLECRYSTAL_MENU_RADIATION_NEUTRON = 132,
    ID_SINGLECRYSTAL_MENU_RADIATION_WAVELENGTH = 133,
    ID_SINGLECRYSTAL_MENU_TUBE_AG_KA12 = 134,
    ID_SINGLECRYSTAL_MENU_TUBE_MO_KA12 = 135,
    ID_SINGLECRYSTAL_MENU_TUBE_CU_KA12 = 136,
    ID_SINGLECRYSTAL_MENU_TUBE_FE_KA12 = 137,
    ID_SINGLECRYSTAL_MENU_TUBE_CR_KA12 = 138,
    ID_SINGLECRYSTAL_MENU_TUBE_AG_KA1 = 139,
    ID_SINGLECRYSTAL_MENU_TUBE_MO_KA1 = 140,
    ID_SINGLECRYSTAL_MENU_TUBE_CU_KA1 = 141,
    ID_SINGLECRYSTAL_MENU_TUBE_FE_KA1 = 142,
    ID_SINGLECRYSTAL_MENU_TUBE_CR_KA1 = 143,
    ID_SINGLECRYSTAL_CRYSTAL = 144,
};

// The panel of one set of single-crystal data: the twinning option, the
// radiation row, the crystal (a button that offers the crystals) and the
// active sin(theta)/lambda limit, with the commands that fill the data set
// (import, simulation), set the radiation and list the reflections.
class WXDiffractionSingleCrystal : public WXRefinableObj {
public:
    WXDiffractionSingleCrystal(wxWindow* parent, DiffractionDataSingleCrystal* data);

    // The crystal button shows the crystal's name, then the base's push.
    void PushToControls() override;

    DiffractionDataSingleCrystal* GetData() const { return data; }
    WXRadiation* GetRadiationRow() const { return radiationRow; }
    WXFieldChoice* GetCrystalField() const { return crystalField; }
    WXFieldParLinked<float>* GetMaxSinThetaOvLambdaField() const { return maxSinThetaField; }

    void OnMenuSaveHKLIobsIcalc(wxCommandEvent& event);
    void OnMenuSimulationMode(wxCommandEvent& event);
    void OnMenuImportHKL(wxCommandEvent& event);
    void OnMenuSetRadiation(wxCommandEvent& event);
    void OnChangeCrystal(wxCommandEvent& event);

private:
    DiffractionDataSingleCrystal* data;
    WXRadiation* radiationRow = nullptr;
    WXFieldChoice* crystalField = nullptr;
    WXFieldParLinked<float>* maxSinThetaField = nullptr;

    wxDECLARE_EVENT_TABLE();
};

// Lets every single-crystal data set build its panel (and every radiation
// its row); called once at the GUI's start-up. Returns the hooks it replaced.
SingleCrystalWindowHooks InstallSingleCrystalWindowHooks();

} // namespace Kestrix

#endif
