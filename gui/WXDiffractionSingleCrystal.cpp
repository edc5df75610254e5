/*
 * Builds the panel of one single-crystal data set and turns its menu and button commands into
 * calls on that set. The constructor stacks the radiation, crystal and limit rows in the base
 * class's column, and PullFromObject refreshes them from the data. A command first gathers what it
 * needs from dialogs and gives up when one is cancelled; the call that changes or writes the data
 * then runs inside GuardCommand. Commands that depend on the rows call ApplyPendingFieldInput
 * beforehand, so that text typed but not yet applied reaches the data. The installer at the end
 * registers the function with which a data set creates this panel.
 */
#include "gui/WXDiffractionSingleCrystal.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include <wx/filedlg.h>
#include <wx/sizer.h>

#include "diffraction/DiffractionDataSingleCrystal.h"
#include "structure/Crystal.h"
#include "gui/CommandGuard.h"
#include "gui/DialogFunctions.h"
#include "gui/FileChooser.h"
#include "gui/NumberText.h"
#include "gui/RadiationMenu.h"
#include "gui/StringConversion.h"
#include "gui/WXField.h"
#include "gui/WXFieldParLinked.h"
#include "gui/WXRadiation.h"
#include "gui/WXRegistry.h"

namespace Kestrix {

namespace {
// Filled by position, not by number: neutron (132) stands before X-ray (131), and the tubes go in
// pairs for each element, so their ids run 134, 139, 135, 140 and so on.
const RadiationMenuIds kRadiationMenuIds = {
    ID_SINGLECRYSTAL_MENU_RADIATION,
    ID_SINGLECRYSTAL_MENU_RADIATION_NEUTRON,
    ID_SINGLECRYSTAL_MENU_RADIATION_XRAY,
    ID_SINGLECRYSTAL_MENU_RADIATION_WAVELENGTH,
    {ID_SINGLECRYSTAL_MENU_TUBE_AG_KA12, ID_SINGLECRYSTAL_MENU_TUBE_AG_KA1, ID_SINGLECRYSTAL_MENU_TUBE_MO_KA12,
     ID_SINGLECRYSTAL_MENU_TUBE_MO_KA1, ID_SINGLECRYSTAL_MENU_TUBE_CU_KA12, ID_SINGLECRYSTAL_MENU_TUBE_CU_KA1,
     ID_SINGLECRYSTAL_MENU_TUBE_FE_KA12, ID_SINGLECRYSTAL_MENU_TUBE_FE_KA1, ID_SINGLECRYSTAL_MENU_TUBE_CR_KA12,
     ID_SINGLECRYSTAL_MENU_TUBE_CR_KA1},
};
} // namespace

// The two ranges rest on the ids being consecutive: 125 to 127 import, 131 to 143 set the
// radiation. A new id placed inside a range lands in that range's handler, and OnMenuSetRadiation
// takes whatever is not 131, 132 or 133 for a tube.
wxBEGIN_EVENT_TABLE(WXDiffractionSingleCrystal, WXRefinableObj)
    EVT_MENU(ID_SINGLECRYSTAL_MENU_SAVEHKLIOBSICALC, WXDiffractionSingleCrystal::OnMenuSaveHKLIobsIcalc)
    EVT_MENU(ID_SINGLECRYSTAL_MENU_SIMULATIONMODE, WXDiffractionSingleCrystal::OnMenuSimulationMode)
    EVT_MENU_RANGE(ID_SINGLECRYSTAL_MENU_IMPORTHKLIOBS, ID_SINGLECRYSTAL_MENU_IMPORTJANAM91,
                   WXDiffractionSingleCrystal::OnMenuImportHKL)
    EVT_MENU_RANGE(ID_SINGLECRYSTAL_MENU_RADIATION_XRAY, ID_SINGLECRYSTAL_MENU_TUBE_CR_KA1,
                   WXDiffractionSingleCrystal::OnMenuSetRadiation)
    EVT_BUTTON(ID_SINGLECRYSTAL_CRYSTAL, WXDiffractionSingleCrystal::OnChangeCrystal)
wxEND_EVENT_TABLE()

WXDiffractionSingleCrystal::WXDiffractionSingleCrystal(wxWindow* parentWindow, DiffractionDataSingleCrystal* dataSet)
    : WXRefinableObj(parentWindow, dataSet), data(dataSet)
{
    title->SetForegroundColour(wxColour(255, 0, 0));

    menuBar->AddMenu("File", ID_SINGLECRYSTAL_MENU_FILE);
    menuBar->AddMenuItem(ID_SINGLECRYSTAL_MENU_FILE, ID_SINGLECRYSTAL_MENU_SAVEHKLIOBSICALC,
                         "Save HKL Iobs Icalc (text)");
    menuBar->AddMenuItem(ID_SINGLECRYSTAL_MENU_FILE, ID_SINGLECRYSTAL_MENU_SIMULATIONMODE,
                         "Simulation mode (generate HKL list)");
    menuBar->AddMenuItem(ID_SINGLECRYSTAL_MENU_FILE, ID_SINGLECRYSTAL_MENU_IMPORTHKLIOBS, "Import HKL Iobs");
    menuBar->AddMenuItem(ID_SINGLECRYSTAL_MENU_FILE, ID_SINGLECRYSTAL_MENU_IMPORTHKLIOBSSIGMA,
                         "Import HKL Iobs Sigma");
    menuBar->AddMenuItem(ID_SINGLECRYSTAL_MENU_FILE, ID_SINGLECRYSTAL_MENU_IMPORTJANAM91, "Import Jana M91");
    AddRadiationMenu(*menuBar, kRadiationMenuIds);

    // The radiation object creates its own row; the panel only places it. Each row goes into
    // column for its position and into childList as well.
    radiationRow = data->GetRadiation().WXCreate(this);
    column->Add(radiationRow, 0);
    childList.Add(radiationRow);

    crystalField = new WXFieldChoice(this, ID_SINGLECRYSTAL_CRYSTAL, "Crystal:", 300);
    column->Add(crystalField, 0);
    childList.Add(crystalField);

    // This field works through a getter and a setter instead of a pointer to the number, so a
    // typed limit passes through SetMaxSinThetaOvLambda. Both lambdas capture the panel and need
    // data to stay valid as long as the field is used.
    maxSinThetaField = new WXFieldParLinked<float>(
        this, "Max Sin(theta)/lambda:", -1, [this]() { return data->GetMaxSinThetaOvLambda(); },
        [this](float v) { data->SetMaxSinThetaOvLambda(v); }, 50);
    column->Add(maxSinThetaField, 0);
    childList.Add(maxSinThetaField);

    PullFromObject();
    Layout();
}

void WXDiffractionSingleCrystal::PushToControls()
{
    // A data set may have no crystal, and GetCrystal must not be asked for one then. The button
    // keeps its first caption, "Crystal:", until a crystal is set.
    if (data->HasCrystal()) crystalField->SetValue(data->GetCrystal().GetName());
    WXRefinableObj::PushToControls();
}

void WXDiffractionSingleCrystal::OnMenuSaveHKLIobsIcalc(wxCommandEvent& /*event*/)
{
    // A limit or wavelength still being typed must reach the data before the table is written.
    ApplyPendingFieldInput();
    const wxString path = GetFileChooser()(this, "Choose a file", "*.txt", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (path.empty()) return;
    GuardCommand(this, [&]() { data->WriteReflectionTable(FromWxString(path)); });
}

void WXDiffractionSingleCrystal::OnMenuSimulationMode(wxCommandEvent& /*event*/)
{
    ApplyPendingFieldInput();
    const DialogFunctions& dialogs = GetDialogFunctions();
    wxString answer;
    double thetaMax = 0;
    if (!AskDecimal(this, "Enter maximum Theta (degrees)", "Theta Max", "50", thetaMax, &answer)) return;
    // Beyond 90 degrees sin(theta) falls again, and 0 or text gives no list at all.
    if (!(thetaMax > 0.0 && thetaMax <= 90.0)) {
        // The message quotes the typed text, since input that is no number has no useful value to
        // show. The negated test above also refuses NaN, for which both comparisons are false.
        ShowWhooops(this, "The maximum Theta must be above 0 and at most 90 degrees, not \"" + answer + "\"");
        return;
    }
    // The order matters: index 1 is compared below to ask for unique reflections only, and a
    // negative index means that the dialog was cancelled.
    wxArrayString methods;
    methods.Add("all reflections (keep Friedel&Bijvoet mates)");
    methods.Add("only unique reflections");
    const int method =
        dialogs.singleChoice(this, "Choose method", "Choose method for Reflection generation", methods, wxDefaultSize);
    if (method < 0) return;
    // The dialog works in degrees and the generator in radians: the proposed 50 becomes about
    // 0.873.
    GuardCommand(this, [&]() { data->GenHKLFullSpace(static_cast<float>(thetaMax * kDegreeToRadian), method == 1); });
}

void WXDiffractionSingleCrystal::OnMenuImportHKL(wxCommandEvent& event)
{
    // The menu offers this format, but it is turned down here, before a file is asked for.
    if (event.GetId() == ID_SINGLECRYSTAL_MENU_IMPORTJANAM91) {
        GetDialogFunctions().messageBox(this, "Reflection files of Jana (M91) cannot be imported.",
                                        "Import Jana M91", wxOK | wxICON_INFORMATION);
        return;
    }
    const wxString path =
        GetFileChooser()(this, "Choose file to import from", "*.*", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (path.empty()) return;
    wxString answer;
    if (!GetDialogFunctions().textEntry(this, "Number of reflections", "Enter The number of reflections to import",
                                        "50", answer))
        return;
    const long count = ReadInteger(FromWxString(answer));
    const std::string fileName = FromWxString(path);
    GuardCommand(this, [&]() {
        // Where long has 64 bits, a plain cast to int could wrap. The count is therefore held
        // between -1 and the largest int: 3000000000 becomes 2147483647, -7 becomes -1, and 50
        // stays 50.
        const int n = static_cast<int>(std::max(-1L, std::min(count, 2147483647L)));
        // Id 127 has already returned, so the else branch can only be the import with sigma (126).
        if (event.GetId() == ID_SINGLECRYSTAL_MENU_IMPORTHKLIOBS)
            data->ImportHklIobs(fileName, n);
        else
            data->ImportHklIobsSigma(fileName, n, 0);
    });
}

void WXDiffractionSingleCrystal::OnMenuSetRadiation(wxCommandEvent& event)
{
    ApplyPendingFieldInput();
    const int id = event.GetId();
    // A return inside the lambda leaves only the lambda, so this flag tells the code after it that
    // the wavelength dialog was cancelled or its answer refused, and that the panel needs no
    // refresh.
    bool changed = true;
    GuardCommand(this, [&]() {
        if (id == ID_SINGLECRYSTAL_MENU_RADIATION_XRAY) {
            data->SetRadiationType(1);
        } else if (id == ID_SINGLECRYSTAL_MENU_RADIATION_NEUTRON) {
            data->SetRadiationType(0);
        } else if (id == ID_SINGLECRYSTAL_MENU_RADIATION_WAVELENGTH) {
            wxString answer;
            double lambda = 0;
            if (!AskDecimal(this, "Enter new Wavelength (Angstroems)", "new Wavelength:", "1", lambda, &answer)) {
                changed = false;
                return;
            }
            // No calculation can use a wavelength that is not a positive number.
            if (!(lambda > 0.0 && std::isfinite(static_cast<float>(lambda)))) {
                // The test for a finite number is made after narrowing to float, the type the data
                // set takes: 1e39 is a valid double but becomes infinite as a float.
                ShowWhooops(this, "The wavelength must be a positive number of Angstroems, not \"" + answer + "\"");
                changed = false;
                return;
            }
            data->SetWavelength(static_cast<float>(lambda));
        } else {
            // An id without a tube gives null and leaves the wavelength as it is.
            if (const char* tube = TubeOfItem(kRadiationMenuIds, id)) data->SetWavelengthByName(tube, 0.5f);
        }
    });
    if (changed) PullFromObject();
}

void WXDiffractionSingleCrystal::OnChangeCrystal(wxCommandEvent& /*event*/)
{
    ApplyPendingFieldInput();
    GuardCommand(this, [&]() {
        int choice = 0;
        Crystal* crystal = ChooseFromRegistry(gCrystalRegistry, this, "Choose a Crystal Structure:", choice);
        // Without a choice the data set keeps its present crystal and the panel is not refreshed.
        if (crystal == nullptr) return;
        data->SetCrystal(*crystal);
        PullFromObject();
    });
}

SingleCrystalWindowHooks InstallSingleCrystalWindowHooks()
{
    SingleCrystalWindowHooks hooks;
    hooks.createSingleCrystalWindow = [](wxWindow* parent, DiffractionDataSingleCrystal* data) -> WXRefinableObj* {
        // The panel is not deleted here: as a child window it is destroyed by its wxWidgets
        // parent.
        return new WXDiffractionSingleCrystal(parent, data);
    };
    // The caller can pass the returned hooks to SetSingleCrystalWindowHooks to undo the
    // installation.
    return SetSingleCrystalWindowHooks(hooks);
}

} // namespace Kestrix
