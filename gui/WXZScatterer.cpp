/*
 * Extends the scatterer panel with the menus, orientation fields and row list of a Z-matrix
 * fragment, and carries out its commands. The constructor builds the controls, then pulls and lays
 * them out once. Each command collects its input through dialogs and calls the fragment only when
 * that input is complete, so leaving a dialog early changes nothing. Angles are typed in degrees
 * and passed on in radians. Import and export connect the fragment's Fenske-Hall reader and writer
 * to a file picked by the user.
 */
#include "gui/WXZScatterer.h"

#include <fstream>
#include <sstream>
#include <string>

#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/sizer.h>

#include "framework/KestrixException.h"
#include "framework/RefinablePar.h"
#include "gui/CommandGuard.h"
#include "gui/DialogFunctions.h"
#include "gui/FileChooser.h"
#include "gui/NumberText.h"
#include "gui/ParFieldHelpers.h"
#include "gui/StringConversion.h"
#include "gui/WXField.h"
#include "gui/WXRegistry.h"
#include "gui/WXZAtom.h"
#include "structure/Crystal.h"
#include "structure/Scatterer.h"
#include "structure/ScatteringPower.h"
#include "structure/ZScatterer.h"

namespace Kestrix {

namespace {
// Pi / 180: a typed angle of 110 degrees becomes about 1.92 radians.
constexpr float kDegreeToRadian = 0.017453292519943295f;
} // namespace

// The three limit commands share one handler, which tells them apart by the event id. Fix all,
// Unfix all and Randomize have no entry here, so wxWidgets goes on to search the table of
// WXScatterer for them.
wxBEGIN_EVENT_TABLE(WXZScatterer, WXScatterer)
    EVT_MENU(ID_ZSCATTERER_MENU_ATOM_ADD, WXZScatterer::OnMenuAddAtom)
    EVT_MENU(ID_ZSCATTERER_MENU_ATOM_CHANGE_PIVOT, WXZScatterer::OnMenuChangePivotAtom)
    EVT_MENU(ID_ZSCATTERER_MENU_PAR_LIMITS_RELAT_BOND, WXZScatterer::OnMenuSetLimitsRelative)
    EVT_MENU(ID_ZSCATTERER_MENU_PAR_LIMITS_RELAT_ANGLE, WXZScatterer::OnMenuSetLimitsRelative)
    EVT_MENU(ID_ZSCATTERER_MENU_PAR_LIMITS_RELAT_DIHED, WXZScatterer::OnMenuSetLimitsRelative)
    EVT_MENU(ID_ZSCATTERER_MENU_FILE_IMPORT_FHZ, WXZScatterer::OnMenuImportZMatrix)
    EVT_MENU(ID_ZSCATTERER_MENU_FILE_EXPORT_FHZ, WXZScatterer::OnMenuExportZMatrix)
wxEND_EVENT_TABLE()

WXZScatterer::WXZScatterer(wxWindow* parentWindow, ZScatterer* scatterer)
    : WXScatterer(parentWindow, scatterer), mpZScatterer(scatterer)
{
    // The menu bar, column and child list belong to the base class, whose constructor has already
    // run; what follows is appended to them.
    menuBar->AddMenu("File", ID_ZSCATTERER_MENU_FILE);
    menuBar->AddMenuItem(ID_ZSCATTERER_MENU_FILE, ID_ZSCATTERER_MENU_FILE_IMPORT_FHZ, "Import Fenske-Hall Zmatrix");
    menuBar->AddMenuItem(ID_ZSCATTERER_MENU_FILE, ID_ZSCATTERER_MENU_FILE_EXPORT_FHZ, "Save as Fenske-Hall Zmatrix");
    // Ties the items below to their menu; no handler is bound to this id here.
    const int parameters = 30;
    menuBar->AddMenu("Parameters", parameters);
    menuBar->AddMenuItem(parameters, ID_REFOBJ_MENU_FIXALL, "Fix all");
    menuBar->AddMenuItem(parameters, ID_REFOBJ_MENU_UNFIXALL, "Unfix all");
    menuBar->AddMenuItem(parameters, ID_REFOBJ_MENU_RANDOMIZE, "Randomize Configuration");
    menuBar->AddMenuItem(parameters, ID_ZSCATTERER_MENU_PAR_LIMITS_RELAT_BOND, "Set limits (relative) on all bondlengths");
    menuBar->AddMenuItem(parameters, ID_ZSCATTERER_MENU_PAR_LIMITS_RELAT_ANGLE,
                         "Set limits (relative) on all bond angles");
    menuBar->AddMenuItem(parameters, ID_ZSCATTERER_MENU_PAR_LIMITS_RELAT_DIHED,
                         "Set limits (relative) on all dihedral angles");
    menuBar->AddMenu("Atom", ID_ZSCATTERER_MENU_ATOM);
    menuBar->AddMenuItem(ID_ZSCATTERER_MENU_ATOM, ID_ZSCATTERER_MENU_ATOM_ADD, "Add an Atom");
    menuBar->AddMenuItem(ID_ZSCATTERER_MENU_ATOM, ID_ZSCATTERER_MENU_ATOM_CHANGE_PIVOT, "Change Pivot Atom");

    // The qualified name calls RefinableObj's own Print, bypassing virtual dispatch.
    scatterer->RefinableObj::Print();

    wxBoxSizer* orientation = new wxBoxSizer(wxHORIZONTAL);
    static const char* const names[3] = {"Phi", "Chi", "Psi"};
    static const char* const labels[3] = {"Phi:", "Chi:", "Psi:"};
    for (int i = 0; i < 3; ++i) {
        mpOrientationFields[i] = CreateParField(this, FindParByName(*scatterer, names[i]), labels[i]);
        // A missing parameter field leaves its slot null and is kept out of the sizer and the
        // child list.
        if (mpOrientationFields[i] == nullptr) continue;
        orientation->Add(mpOrientationFields[i], 0, wxALIGN_CENTER);
        childList.Add(mpOrientationFields[i]);
    }
    column->Add(orientation, 0);

    // The registry creates its own window with this panel as parent. It joins the column after the
    // orientation, which places the rows below the three angles.
    mpWXZAtomRegistry = scatterer->GetZAtomRegistry().WXCreate(this);
    column->Add(mpWXZAtomRegistry, 0);
    childList.Add(mpWXZAtomRegistry);

    // Comes last, when all the children have been created and entered in the list.
    PullFromObject();
    Layout();
}

// Asks for the type, then for as many references as the existing rows allow, and calls AddAtom
// only at the end. Each early return therefore leaves the Z-matrix as it was.
void WXZScatterer::OnMenuAddAtom(wxCommandEvent& /*event*/)
{
    ApplyPendingFieldInput();
    GuardCommand(this, [this] {
        int bondAtom = 0, angleAtom = 0, dihedralAtom = 0;
        float bondLength = 0, bondAngle = 0, dihedralAngle = 0;
        int choice = -1;
        ObjRegistry<ZAtom>& rows = mpZScatterer->GetZAtomRegistry();
        ScatteringPower* power = ChooseFromRegistry(mpZScatterer->GetCrystal().GetScatteringPowerRegistry(), this,
                                                    "Choose an atom type (ScatteringPower):", choice, wxDefaultSize);
        if (power == nullptr) return;
        // The number of rows before the new one decides the questions: with 0 only the type is
        // asked, with 1 also a bond, with 2 also an angle, with 3 or more also a dihedral. Values
        // not asked for stay 0.
        const long n = rows.GetCount();
        if (n > 0) {
            if (ChooseFromRegistry(rows, this, "Choose the bonded atom", bondAtom, wxDefaultSize) == nullptr) return;
            if (!AskNumber(this, "Enter bond length (Angstroems)", "Bond length", "1.5", bondLength)) return;
        }
        if (n > 1) {
            if (ChooseFromRegistry(rows, this, "Angle Atom", angleAtom, wxDefaultSize) == nullptr) return;
            if (!AskNumber(this, "Enter bond angle (degrees)", "Bond Angle", "110", bondAngle)) return;
        }
        if (n > 2) {
            if (ChooseFromRegistry(rows, this, "Dihedral angle Atom", dihedralAtom, wxDefaultSize) == nullptr) return;
            if (!AskNumber(this, "Enter dihedral angle (degrees)", "Dihedral Angle", "0", dihedralAngle)) return;
        }
        // Only references that were asked for are compared. With one row, bond and angle atom are
        // both 0, yet the angle is unused and the atom is accepted. With three rows, bond 2, angle
        // 1 and dihedral 2 are refused, because the bond and dihedral atoms coincide.
        const bool sameAtoms = (n > 1 && bondAtom == angleAtom) ||
                               (n >= 3 && (bondAtom == dihedralAtom || angleAtom == dihedralAtom));
        if (sameAtoms) {
            ShowWhooops(this, "Bond, angle an dihedral atoms *must* be different");
            return;
        }
        // The number continues the component count: a power named "C" added to three components
        // gives "C4".
        const std::string name = power->GetName() + std::to_string(mpZScatterer->GetComponentCount() + 1);
        // The length goes in as typed; both angles are converted to radians.
        mpZScatterer->AddAtom(name, power, bondAtom, bondLength, angleAtom, bondAngle * kDegreeToRadian, dihedralAtom,
                              dihedralAngle * kDegreeToRadian, 1.0f);
        PullFromObject();
    });
}

// Sets the same symmetric shift range on all parameters of one type. The menu id selects the type,
// the dialog texts and whether the number is an angle.
void WXZScatterer::OnMenuSetLimitsRelative(wxCommandEvent& event)
{
    ApplyPendingFieldInput();
    const std::string around = "\n The limits are taken symmetrically around current position:\n X0-l < X < X0+l ";
    std::string caption, message;
    const RefParType* type = nullptr;
    // Two of the three commands deal with angles, so only the bond length case clears this.
    bool angle = true;
    switch (event.GetId()) {
    case ID_ZSCATTERER_MENU_PAR_LIMITS_RELAT_BOND:
        caption = "Set limits (relative) for bondlengths";
        message = "Enter maximum shift in Angstroems" + around;
        type = gBondLengthRefParType;
        angle = false;
        break;
    case ID_ZSCATTERER_MENU_PAR_LIMITS_RELAT_ANGLE:
        caption = "Set limits (relative) for bond angles";
        message = "Enter maximum shift in Degrees" + around;
        type = gBondAngleRefParType;
        break;
    case ID_ZSCATTERER_MENU_PAR_LIMITS_RELAT_DIHED:
        caption = "Set limits (relative) for dihedral angles";
        message = "Enter maximum shift in Degrees" + around;
        type = gDihedralAngleRefParType;
        break;
    // An id other than the three leaves before a dialog is shown with empty texts and a null type.
    default:
        return;
    }
    float limit = 0;
    if (!AskNumber(this, message, caption, ".1", limit)) return;
    // A shift of 5 degrees becomes about 0.087 radians; bond length shifts stay in Angstroems.
    if (angle) limit *= kDegreeToRadian;
    // Written as a negation so that NaN is refused along with zero and negative numbers.
    if (!(limit > 0)) {
        ShowWhooops(this, "Limit must be > 0 !");
        return;
    }
    // The limits are offsets from the present value, not absolute bounds: an input of 0.1 passes
    // -0.1 and 0.1.
    mpZScatterer->SetRelativeLimitsByType(type, -limit, limit);
}

void WXZScatterer::OnMenuChangePivotAtom(wxCommandEvent& /*event*/)
{
    ApplyPendingFieldInput();
    GuardCommand(this, [this] {
        // Filled in by the chooser and read only after an entry was chosen, so -1 never reaches
        // SetPivotAtom.
        int row = -1;
        if (ChooseFromRegistry(mpZScatterer->GetZAtomRegistry(), this, "Choose the new Pivot atom", row,
                               wxDefaultSize) == nullptr)
            return;
        // Ticks the fragment clock: the coordinates are recomputed when next asked for.
        mpZScatterer->SetPivotAtom(row);
    });
}

void WXZScatterer::OnMenuImportZMatrix(wxCommandEvent& /*event*/)
{
    GuardCommand(this, [this] {
        const wxString path = GetFileChooser()(this, "Choose a file", "*.fhz", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        // An empty path means that no file was chosen.
        if (path.empty()) return;
        const std::string file = FromWxString(path);
        std::ifstream is;
        if (!wxDirExists(path)) is.open(file);
        if (!is) throw KestrixException("WXZScatterer::OnMenuImportZMatrix() : Error opening file for input:" + file);
        // Parsing is left to the fragment, which reads straight from the open stream; the file
        // closes when the stream leaves scope.
        mpZScatterer->ImportFenskeHallZMatrix(is);
    });
}

void WXZScatterer::OnMenuExportZMatrix(wxCommandEvent& /*event*/)
{
    GuardCommand(this, [this] {
        const wxString path = GetFileChooser()(this, "Choose a file", "*.fhz", wxFD_SAVE);
        // Leaves before anything is generated or opened.
        if (path.empty()) return;
        const std::string file = FromWxString(path);
        // Written in full before the file is touched, so that a refused
        // export leaves an existing file as it was.
        std::ostringstream text;
        mpZScatterer->ExportFenskeHallZMatrix(text);
        std::ofstream os;
        if (!wxDirExists(path)) os.open(file, std::ios::out | std::ios::trunc);
        if (!os) throw KestrixException("WXZScatterer::OnMenuExportZMatrix() : Error opening file for output:" + file);
        os << text.str();
    });
}

} // namespace Kestrix
