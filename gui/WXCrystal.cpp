/*
 * Builds the window of one crystal and turns its menu commands and typed space-group symbol into
 * calls on the Crystal object, which holds the data. Commands ask for their input, change the
 * crystal, then lay the panel out again or refresh it from the object. With a 3-D view open, a
 * refresh on the main thread also redraws the crystal into an OpenGL display list, which the view
 * is then asked to show. The list is guarded by a polled flag, and the view pointer is null
 * whenever no view is open. Pending typed text is applied before most commands, so that they act
 * on what the user sees.
 */
#include "gui/WXCrystal.h"

#include <cmath>
#include <fstream>
#include <iostream>
#include <memory>

#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/thread.h>
#include <wx/utils.h>

#include <GL/gl.h>

#include "framework/DisplayHandOff.h"
#include "framework/KestrixException.h"
#include "framework/RefinablePar.h"
#include "framework/SafeFileWrite.h"
#include "gui/CommandGuard.h"
#include "gui/DialogFunctions.h"
#include "gui/FileChooser.h"
#include "gui/GLDrawerOpenGL.h"
#include "gui/NumberText.h"
#include "gui/ParFieldHelpers.h"
#include "gui/StringConversion.h"
#include "gui/TextWidth.h"
#include "gui/WXField.h"
#include "gui/WXGLCrystalCanvas.h"
#include "gui/WXRegistry.h"
#include "structure/Atom.h"
#include "structure/Crystal.h"
#include "structure/Scatterer.h"
#include "structure/ScatteringPower.h"
#include "structure/ScatteringPowerAtom.h"
#include "structure/ScatteringPowerFullerene.h"
#include "structure/ZPolyhedron.h"
#include "structure/ZScatterer.h"

namespace Kestrix {

namespace {
// Default box of the drawing, in fractions of the cell.
constexpr float kDefaultLimits[6] = {-0.1f, 1.1f, -0.1f, 1.1f, -0.1f, 1.1f};

// The polyhedron type of each "Add ..." item of the scatterer menu.
int PolyhedronType(int itemId)
{
    switch (itemId) {
    case ID_CRYSTAL_MENU_SCATT_ADDTETRAHEDRON: return 0;
    case ID_CRYSTAL_MENU_SCATT_ADDOCTAHEDRON: return 1;
    case ID_CRYSTAL_MENU_SCATT_ADDTRIANGLE: return 10;
    case ID_CRYSTAL_MENU_SCATT_ADDSQUAREPLANE: return 2;
    case ID_CRYSTAL_MENU_SCATT_ADDCUBE: return 3;
    case ID_CRYSTAL_MENU_SCATT_ADDANTIPRISMTETRAGONAL: return 4;
    case ID_CRYSTAL_MENU_SCATT_ADDPRISMTRIGONAL: return 7;
    case ID_CRYSTAL_MENU_SCATT_ADDICOSAHEDRON: return 9;
    default: return -1;
    }
}
} // namespace

// One handler serves the whole range from ADDATOM to ADDICOSAHEDRON (49 to 58), so these ids must
// stay contiguous and no unrelated command may take a number between them. The fix, unfix and
// randomize commands go straight to the base class.
wxBEGIN_EVENT_TABLE(WXCrystal, WXRefinableObj)
    EVT_MENU(ID_CRYSTAL_MENU_SAVETEXT, WXCrystal::OnMenuSaveText)
    EVT_MENU(ID_CRYSTAL_MENU_SAVECIF, WXCrystal::OnMenuSaveCIF)
    EVT_MENU(ID_REFOBJ_MENU_FIXALL, WXRefinableObj::OnMenuFixAll)
    EVT_MENU(ID_REFOBJ_MENU_UNFIXALL, WXRefinableObj::OnMenuUnfixAll)
    EVT_MENU(ID_REFOBJ_MENU_RANDOMIZE, WXRefinableObj::OnMenuRandomizeConfiguration)
    EVT_MENU(ID_CRYSTAL_MENU_PAR_ADDANTIBUMP, WXCrystal::OnMenuAddAntiBumpDist)
    EVT_MENU(ID_CRYSTAL_MENU_PAR_SETRELATIVEXYZLIMITS, WXCrystal::OnMenuSetRelativeXYZLimits)
    EVT_MENU(ID_CRYSTAL_MENU_DISPLAY_3DVIEW, WXCrystal::OnMenu3DDisplay)
    EVT_MENU(ID_CRYSTAL_MENU_SCATT_ADDSCATTPOWATOM, WXCrystal::OnMenuAddScattPowAtom)
    EVT_MENU(ID_CRYSTAL_MENU_SCATT_ADDSCATTPOWFULLERENE, WXCrystal::OnMenuAddScattPowFullerene)
    EVT_MENU(ID_CRYSTAL_MENU_SCATT_REMOVESCATTPOW, WXCrystal::OnMenuRemoveScattPow)
    EVT_MENU_RANGE(ID_CRYSTAL_MENU_SCATT_ADDATOM, ID_CRYSTAL_MENU_SCATT_ADDICOSAHEDRON, WXCrystal::OnMenuAddScatterer)
    EVT_MENU(ID_CRYSTAL_MENU_SCATT_REMOVESCATTERER, WXCrystal::OnMenuRemoveScatterer)
    EVT_MENU(ID_CRYSTAL_MENU_SCATT_DUPLICSCATTERER, WXCrystal::OnMenuDuplicateScatterer)
wxEND_EVENT_TABLE()

WXCrystal::WXCrystal(wxWindow* parentWindow, Crystal* crystal)
    : WXRefinableObj(parentWindow, crystal), mpCrystal(crystal)
{
    title->SetForegroundColour(wxColour(255, 0, 0));

    // Items name their menu by id, so each menu is added before its items.
    menuBar->AddMenu("File", ID_CRYSTAL_MENU_FILE);
    menuBar->AddMenuItem(ID_CRYSTAL_MENU_FILE, ID_CRYSTAL_MENU_SAVETEXT, "Save as text");
    menuBar->AddMenuItem(ID_CRYSTAL_MENU_FILE, ID_CRYSTAL_MENU_SAVECIF, "Save as CIF...");
    menuBar->AddMenu("Parameters", ID_CRYSTAL_MENU_PAR);
    menuBar->AddMenuItem(ID_CRYSTAL_MENU_PAR, ID_CRYSTAL_MENU_PAR_ADDANTIBUMP, "Add Antibump distance");
    menuBar->AddMenuItem(ID_CRYSTAL_MENU_PAR, ID_REFOBJ_MENU_FIXALL, "Fix all");
    menuBar->AddMenuItem(ID_CRYSTAL_MENU_PAR, ID_REFOBJ_MENU_UNFIXALL, "Unfix all");
    menuBar->AddMenuItem(ID_CRYSTAL_MENU_PAR, ID_REFOBJ_MENU_RANDOMIZE, "Randomize Configuration");
    menuBar->AddMenuItem(ID_CRYSTAL_MENU_PAR, ID_CRYSTAL_MENU_PAR_SETRELATIVEXYZLIMITS,
                         "Set Relative Limits On All XYZ Parameters");
    menuBar->AddMenu("Scatterers", ID_CRYSTAL_MENU_SCATT);
    // The order of this table is the order of the entries in the menu. An entry also needs a line
    // in the event table, or a place in its range, to have any effect.
    static const struct {
        int id;
        const char* label;
    } scattererItems[] = {
        {ID_CRYSTAL_MENU_SCATT_ADDSCATTPOWATOM, "Add Atomic Scattering Power"},
        {ID_CRYSTAL_MENU_SCATT_ADDSCATTPOWFULLERENE, "Add Fullerene Scattering Power"},
        {ID_CRYSTAL_MENU_SCATT_REMOVESCATTPOW, "Remove Scattering Power"},
        {ID_CRYSTAL_MENU_SCATT_ADDATOM, "Add Atom"},
        {ID_CRYSTAL_MENU_SCATT_ADDZSCATTERER, "Add Z-Matrix Scatterer"},
        {ID_CRYSTAL_MENU_SCATT_ADDTETRAHEDRON, "Add Tetrahedron"},
        {ID_CRYSTAL_MENU_SCATT_ADDOCTAHEDRON, "Add Octahedron"},
        {ID_CRYSTAL_MENU_SCATT_ADDTRIANGLE, "Add Triangle Plane"},
        {ID_CRYSTAL_MENU_SCATT_ADDSQUAREPLANE, "Add Square Plane"},
        {ID_CRYSTAL_MENU_SCATT_ADDCUBE, "Add Cube"},
        {ID_CRYSTAL_MENU_SCATT_ADDANTIPRISMTETRAGONAL, "Add Antiprism Tetragonal"},
        {ID_CRYSTAL_MENU_SCATT_ADDPRISMTRIGONAL, "Add Prism Trigonal"},
        {ID_CRYSTAL_MENU_SCATT_ADDICOSAHEDRON, "Add Icosahedron"},
        {ID_CRYSTAL_MENU_SCATT_REMOVESCATTERER, "Remove Scatterer"},
        {ID_CRYSTAL_MENU_SCATT_DUPLICSCATTERER, "Duplicate Scatterer"},
    };
    for (const auto& item : scattererItems) menuBar->AddMenuItem(ID_CRYSTAL_MENU_SCATT, item.id, item.label);
    menuBar->AddMenu("Display", ID_CRYSTAL_MENU_DISPLAY);
    menuBar->AddMenuItem(ID_CRYSTAL_MENU_DISPLAY, ID_CRYSTAL_MENU_DISPLAY_3DVIEW, "3D Display");

    // The lattice parameters are the crystal's own, created once with it.
    wxBoxSizer* lattice = new wxBoxSizer(wxHORIZONTAL);
    static const char* const names[6] = {"a", "b", "c", "alpha", "beta", "gamma"};
    // A parameter without a field leaves a null entry and does not shift the others: index 3 stays
    // alpha even if b has no field. Callers of GetLatticeField must allow for null.
    for (int i = 0; i < 6; ++i) {
        mpLatticeFields[i] = CreateParField(this, FindParByName(*crystal, names[i]), std::string(names[i]) + ":");
        if (mpLatticeFields[i] == nullptr) continue;
        lattice->Add(mpLatticeFields[i], 0, wxALIGN_CENTER);
        childList.Add(mpLatticeFields[i]);
    }
    column->Add(lattice, 0);

    // The panel is passed as parent and also as owner, so a typed symbol comes back through
    // OnNameFieldEdited under ID_CRYSTAL_SPACEGROUP.
    mpFieldSpacegroup = new WXFieldName(this, "SpaceGroup:", this, ID_CRYSTAL_SPACEGROUP, 50, true);
    // The control is widened for the longest symbol at the start, so a later change of group needs
    // no wider field; the row must be laid out again to take up the new width.
    WidenToFit(mpFieldSpacegroup->GetTextControl(), {WidestSpaceGroupSymbol()});
    mpFieldSpacegroup->Layout();
    column->Add(mpFieldSpacegroup, 0);
    childList.Add(mpFieldSpacegroup);

    mpWXScatteringPowerRegistry = crystal->GetScatteringPowerRegistry().WXCreate(this);
    column->Add(mpWXScatteringPowerRegistry, 0);
    childList.Add(mpWXScatteringPowerRegistry);

    mpWXScattererRegistry = crystal->GetScattererRegistry().WXCreate(this);
    column->Add(mpWXScattererRegistry, 0);
    childList.Add(mpWXScattererRegistry);

    // No view exists yet, so this first refresh only fills the controls and draws nothing.
    PullFromObject();
    Layout();
}

WXCrystal::~WXCrystal()
{
    // Comes first, while the panel's members and an open view are still intact.
    EndRunBeforeClosing();
    // The view's frame is a child of this panel and goes after it; it must
    // not report to a panel that no longer exists.
    WXGLCrystalCanvas* view = mpCrystalGL;
    // Cleared before the view is told, so that nothing reached from DetachOwner can use the view
    // through this panel.
    mpCrystalGL = nullptr;
    if (view != nullptr) view->DetachOwner();
}

void WXCrystal::PullFromObject()
{
    WXRefinableObj::PullFromObject();
    // Off the main thread only the base refresh runs, since the drawing needs the OpenGL context.
    // The view's own limits are read back and passed on, so a refresh keeps the box the user has
    // chosen.
    if (mpCrystalGL == nullptr || !wxIsMainThread()) return;
    float limits[6];
    mpCrystalGL->GetDisplayLimits(limits);
    RebuildDisplayList(false, limits[0], limits[1], limits[2], limits[3], limits[4], limits[5]);
}

void WXCrystal::PushToControls()
{
    // The field is null until the constructor has reached it.
    if (mpFieldSpacegroup != nullptr) mpFieldSpacegroup->SetValue(mpCrystal->GetSpaceGroup().GetName());
    if (wxFrame* frame = GetCanvasFrame()) frame->SetTitle(ToWxString(mpCrystal->GetName()));
    WXRefinableObj::PushToControls();
}

wxFrame* WXCrystal::GetCanvasFrame() const
{
    // Gives null without a view, and also if the canvas's parent is not a frame, so callers test
    // the result.
    return mpCrystalGL == nullptr ? nullptr : dynamic_cast<wxFrame*>(mpCrystalGL->GetParent());
}

bool WXCrystal::OnNameFieldEdited(int fieldId)
{
    // The base class gets the first chance at the id. True means the edit was dealt with; false
    // leaves it to the caller.
    if (WXRefinableObj::OnNameFieldEdited(fieldId)) return true;
    if (fieldId != ID_CRYSTAL_SPACEGROUP) return false;
    GuardCommand(this, [this] {
        // Init sets the whole cell again, so the six lattice parameters and the name are handed
        // back unchanged and only the symbol is new. The lattice is constrained afterwards because
        // the constraints depend on the group that Init has just set.
        const std::string symbol = mpFieldSpacegroup->GetValue();
        const std::string name = mpCrystal->GetName();
        // A symbol the group does not understand is reported by the group,
        // which keeps the previous one.
        mpCrystal->Init(mpCrystal->LatticePar(0), mpCrystal->LatticePar(1), mpCrystal->LatticePar(2),
                        mpCrystal->LatticePar(3), mpCrystal->LatticePar(4), mpCrystal->LatticePar(5), symbol, name);
        mpCrystal->ConstrainLatticeToSpaceGroup();
    });
    // The field then shows the symbol the group actually holds.
    PullFromObject();
    Layout();
    return true;
}

void WXCrystal::OnMenuSaveText(wxCommandEvent& /*event*/)
{
    // Text still being typed in a row goes into the crystal first, otherwise the file would hold
    // the old value.
    ApplyPendingFieldInput();
    GuardCommand(this, [this] {
        const wxString path =
            GetFileChooser()(this, "Choose a file", "*.txt", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        // An empty path means that no file was chosen; the command ends without touching the disk.
        if (path.empty()) return;
        // The chosen file is emptied as soon as it is opened, unlike the CIF export, which writes
        // aside and replaces the file only when complete.
        std::ofstream os(FromWxString(path), std::ios::out | std::ios::trunc);
        if (!os) return;
        mpCrystal->WriteText(os);
        mpCrystal->PrintMinDistanceTable(0.05f, os);
    });
}

void WXCrystal::OnMenuSaveCIF(wxCommandEvent& /*event*/)
{
    ApplyPendingFieldInput();
    GuardCommand(this, [this] {
        const wxString path =
            GetFileChooser()(this, "Choose a file", "*.cif", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        if (path.empty()) return;
        const std::string fileName = FromWxString(path);
        // Only KestrixException is handled here, to add the command and file name to the message;
        // any other exception leaves the lambda and is up to GuardCommand.
        try {
            WriteFileAside(fileName, [this](std::ostream& os) { mpCrystal->WriteCIF(os); });
        } catch (const KestrixException& e) {
            // The helper names the file it could not write; say which command failed.
            ReportCommandError(this, "WXCrystal::OnMenuSaveCIF(): the CIF file \"" + fileName +
                                         "\" could not be written: " + e.GetMessage());
        }
    });
}

void WXCrystal::OnMenuAddScattPowAtom(wxCommandEvent& /*event*/)
{
    GuardCommand(this, [this] {
        // The name and the symbol "H" are starting values for the user to edit in the new row. The
        // object is handed to the crystal and is not deleted here.
        mpCrystal->AddScatteringPower(new ScatteringPowerAtom("Change me", "H", 1.0f));
        Layout();
    });
}

void WXCrystal::OnMenuAddScattPowFullerene(wxCommandEvent& /*event*/)
{
    GuardCommand(this, [this] {
        mpCrystal->AddScatteringPower(new ScatteringPowerFullerene());
        Layout();
    });
}

void WXCrystal::OnMenuRemoveScattPow(wxCommandEvent& /*event*/)
{
    // Applied before the choice, because the pending row may belong to the very object about to be
    // removed, and a row that goes while pending loses its text.
    ApplyPendingFieldInput();
    GuardCommand(this, [this] {
        int choice = -1;
        ScatteringPower* power = ChooseFromRegistry(mpCrystal->GetScatteringPowerRegistry(), this,
                                                    "Choose Scattering Power to remove:", choice);
        if (power == nullptr) return;
        // Refused (and reported) while a scatterer of the crystal uses it.
        mpCrystal->RemoveScatteringPower(power);
        mpCrystal->WriteXML(std::cout, 0);
        Layout();
    });
}

void WXCrystal::OnMenuAddScatterer(wxCommandEvent& event)
{
    ApplyPendingFieldInput();
    // The id is copied out so that the lambda needs nothing of the event.
    const int id = event.GetId();
    GuardCommand(this, [this, id] {
        ObjRegistry<ScatteringPower>& powers = mpCrystal->GetScatteringPowerRegistry();
        int choice = -1;
        // Holds the new scatterer until the crystal has accepted it, so that an early return or an
        // exception deletes it.
        std::unique_ptr<Scatterer> scatterer;
        if (id == ID_CRYSTAL_MENU_SCATT_ADDATOM) {
            ScatteringPower* power =
                ChooseFromRegistry(powers, this, "Choose an atom type (ScatteringPower):", choice);
            if (power == nullptr) return;
            scatterer = std::make_unique<Atom>(0, 0, 0, "Change Me!", power);
        } else if (id == ID_CRYSTAL_MENU_SCATT_ADDZSCATTERER) {
            scatterer = std::make_unique<ZScatterer>("Change Me!", *mpCrystal, 0, 0, 0, 0, 0, 0);
        } else {
            const int type = PolyhedronType(id);
            // The event range leaves ids 51 to 58 for this branch and PolyhedronType knows them
            // all; the test matters if the range grows without a new case there.
            if (type < 0) return;
            ScatteringPower* central = ChooseFromRegistry(powers, this, "Central atom type (ScatteringPower):", choice);
            if (central == nullptr) return;
            ScatteringPower* corner = ChooseFromRegistry(powers, this, "Corner atom type (ScatteringPower):", choice);
            if (corner == nullptr) return;
            float distance = 0;
            // All questions come before the polyhedron is built, so cancelling any of them leaves
            // the crystal as it was.
            if (!AskNumber(this, "Bond length", "Enter bond length (Angstroems)", "1", distance)) return;
            scatterer = std::make_unique<ZPolyhedron>(type, *mpCrystal, 0, 0, 0, "Change Me!", central, corner,
                                                      distance, 1.0f, 0, 0, 0);
        }
        // The pointer is released only after AddScatterer has returned. Releasing it in the call
        // itself would leak the scatterer if the crystal threw before taking it.
        mpCrystal->AddScatterer(scatterer.get());
        scatterer.release();
        // A full refresh rather than a mere Layout, so that an open 3-D view shows the new
        // scatterer too.
        PullFromObject();
    });
}

void WXCrystal::OnMenuRemoveScatterer(wxCommandEvent& /*event*/)
{
    // The pending row may belong to the scatterer that is about to go, so its text is applied
    // while its target still exists.
    ApplyPendingFieldInput();
    GuardCommand(this, [this] {
        int choice = -1;
        Scatterer* scatterer =
            ChooseFromRegistry(mpCrystal->GetScattererRegistry(), this, "Select the Scatterer to remove:", choice);
        if (scatterer == nullptr) return;
        mpCrystal->RemoveScatterer(scatterer);
        Layout();
    });
}

void WXCrystal::OnMenuDuplicateScatterer(wxCommandEvent& /*event*/)
{
    ApplyPendingFieldInput();
    GuardCommand(this, [this] {
        int choice = -1;
        Scatterer* scatterer =
            ChooseFromRegistry(mpCrystal->GetScattererRegistry(), this, "Select the Scatterer to duplicate:", choice);
        if (scatterer == nullptr) return;
        // The clone is owned here until the crystal has taken it, as in OnMenuAddScatterer. It is
        // renamed before it is added, so the crystal receives it as, for example, "Ring(copy)" and
        // not under the name of its source.
        std::unique_ptr<Scatterer> copy(scatterer->Clone());
        copy->SetName(scatterer->GetName() + "(copy)");
        mpCrystal->AddScatterer(copy.get());
        copy.release();
        Layout();
    });
}

void WXCrystal::OnMenuAddAntiBumpDist(wxCommandEvent& /*event*/)
{
    ApplyPendingFieldInput();
    GuardCommand(this, [this] {
        ObjRegistry<ScatteringPower>& powers = mpCrystal->GetScatteringPowerRegistry();
        int choice = -1;
        ScatteringPower* first = ChooseFromRegistry(powers, this, "Atom type (ScatteringPower) #1", choice);
        if (first == nullptr) return;
        ScatteringPower* second = ChooseFromRegistry(powers, this, "Atom type (ScatteringPower) #2", choice);
        if (second == nullptr) return;
        float distance = 0;
        if (!AskNumber(this, "Antibump Distance", "Enter antibmup distance (<bond length) (Angstroems)", "1.2",
                       distance))
            return;
        // Reached only with both types and a distance given. The same type may be chosen twice,
        // which sets the distance between atoms of one kind.
        mpCrystal->SetAntiBumpDistance(*first, *second, distance);
    });
}

void WXCrystal::OnMenuSetRelativeXYZLimits(wxCommandEvent& /*event*/)
{
    ApplyPendingFieldInput();
    GuardCommand(this, [this] {
        float limit = 0;
        if (!AskNumber(this, "Relative limits", "Enter relative limits for x,y,z (Angstroems)", "0.5", limit)) return;
        // The sign is dropped so that the lower limit cannot end up above the upper one: -0.5 acts
        // like 0.5.
        limit = std::fabs(limit);
        // Angstroem into fractions of each cell edge.
        const RefParType* types[3] = {gTranslationXRefParType, gTranslationYRefParType, gTranslationZRefParType};
        for (int axis = 0; axis < 3; ++axis) {
            // Indices 0 to 2 are the edges a, b and c, in step with the x, y and z types above.
            // With a limit of 0.5 and edges of 10 and 5, x may move by 0.05 either way and y by
            // 0.1, the same length in both directions.
            const float edge = mpCrystal->LatticePar(axis);
            mpCrystal->SetRelativeLimitsByType(types[axis], -limit / edge, limit / edge);
        }
    });
}

void WXCrystal::OnMenu3DDisplay(wxCommandEvent& /*event*/)
{
    // A panel has at most one view; asking again while it is open does nothing.
    if (mpCrystalGL != nullptr) return;
    wxFrame* frame = new wxFrame(this, wxID_ANY, ToWxString(mpCrystal->GetName()), wxDefaultPosition, wxSize(400, 400));
    WXGLCrystalCanvas* view = new WXGLCrystalCanvas(this, frame, wxID_ANY, wxDefaultPosition, wxDefaultSize);
    // The pointer and the flag are set before the frame is shown, because a paint may ask for the
    // list and RebuildDisplayList does nothing while the pointer is null.
    mListCompiledForView = false;
    mpCrystalGL = view;
    // LockForRun tells only a view that is open at that moment, so one opened during a run has to
    // be given the lock state here.
    view->SetRunLocked(IsLockedByRun());
    frame->Show(true);
    RebuildDisplayList(false, kDefaultLimits[0], kDefaultLimits[1], kDefaultLimits[2], kDefaultLimits[3],
                       kDefaultLimits[4], kDefaultLimits[5]);
}

void WXCrystal::RebuildDisplayList(bool onlyIndependentAtoms, float xMin, float xMax, float yMin, float yMax,
                                   float zMin, float zMax)
{
    // OpenGL belongs to the main thread; a run hands its refreshes to it.
    if (!wxIsMainThread()) return;
    // Typed input is not applied in the middle of a run's refresh.
    if (!IsServingDisplayHandOff()) ApplyPendingFieldInput();
    // Tested after the pending input is applied, so typed text reaches the crystal even without a
    // view. Applying it may lead back here through PullFromObject; that ends at once, because the
    // row stops being pending before it is applied.
    if (mpCrystalGL == nullptr) return;
    const float limits[6] = {xMin, xMax, yMin, yMax, zMin, zMax};
    CompileDisplayList(onlyIndependentAtoms, limits);
}

void WXCrystal::CompileDisplayList(bool onlyIndependentAtoms, const float limits[6])
{
    WXGLCrystalCanvas* view = mpCrystalGL;
    if (view == nullptr) return;
    // During a run its thread moves the crystal: drawn only while the run
    // waits for the main thread to show it.
    if (IsLockedByRun() && !IsServingDisplayHandOff()) return;
    // Kept until the list is closed and unlocked, then reported at the end.
    std::string failure;
    // A window not yet on screen has no context: its first paint asks again.
    if (view->MakeCurrent()) {
        // The list stays locked from here until it is complete, so that whoever takes the lock
        // never finds it half compiled. Zero means that no name has been made yet. Once made, the
        // name is kept for later rebuilds and later views, and glNewList replaces what it held.
        unsigned int list = LockDisplayList();
        if (list == 0) {
            list = glGenLists(1);
            mCrystalGLDisplayList = list;
        }
        // glGenLists returns 0 on failure; compiling is then skipped, but the unlock below still
        // runs.
        if (list != 0) {
            glNewList(list, GL_COMPILE);
            // The push and the matching pop are recorded in the list, so calling it leaves the
            // caller's matrix as it was.
            glPushMatrix();
            // No exception may get past this point: it would skip glEndList and the unlock,
            // leaving the list open and the next LockDisplayList waiting forever.
            try {
                ScopedGLDrawerOpenGL drawer;
                mpCrystal->DrawGL(onlyIndependentAtoms, limits[0], limits[1], limits[2], limits[3], limits[4],
                                  limits[5]);
            } catch (...) {
                failure = DescribeCurrentException();
            }
            glPopMatrix();
            glEndList();
            // Set after a failed drawing too; the list then holds what was recorded up to the
            // failure.
            mListCompiledForView = true;
        }
        // Unlocked before the refresh is requested, so that the paint finds the list free.
        UnlockDisplayList();
        view->PostRefreshRequest();
    }
    if (!failure.empty()) gUserMessageHook("The 3D view could not draw " + mpCrystal->GetName() + ": " + failure);
}

// exchange sets the flag and returns its old value in one step, so of two callers only one sees
// false and goes on; the other sleeps and tries again. The lock is not recursive: a holder that
// calls this again waits forever. Each call needs an UnlockDisplayList, even when the name
// returned is 0.
unsigned int WXCrystal::LockDisplayList()
{
    while (mCrystalGLDisplayListIsLocked.exchange(true)) wxMilliSleep(5);
    return mCrystalGLDisplayList;
}

void WXCrystal::UnlockDisplayList()
{
    // Clears the flag without checking who set it, so only the holder may call this.
    mCrystalGLDisplayListIsLocked = false;
}

bool WXCrystal::IsDisplayListLocked() const
{
    // A snapshot only: the state may change right after the call. To use the list, take it with
    // LockDisplayList.
    return mCrystalGLDisplayListIsLocked.load();
}

void WXCrystal::LockForRun(const std::shared_ptr<OptimizationRunState>& run)
{
    // The panel is locked before its view, so the view's menus change only once the panel's own
    // state has.
    WXRefinableObj::LockForRun(run);
    if (mpCrystalGL != nullptr) mpCrystalGL->SetRunLocked(true);
}

void WXCrystal::UnlockAfterRun()
{
    WXRefinableObj::UnlockAfterRun();
    if (mpCrystalGL != nullptr) mpCrystalGL->SetRunLocked(false);
}

void WXCrystal::NotifyCanvasDeleted()
{
    // Keeps later refreshes away from the dead canvas and lets the 3D Display command open a new
    // one. The list's name is kept, but its content must be compiled again for the next view.
    mpCrystalGL = nullptr;
    mListCompiledForView = false;
}

} // namespace Kestrix
