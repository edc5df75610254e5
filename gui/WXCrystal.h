#ifndef KESTRIX_GUI_WXCRYSTAL_H
#define KESTRIX_GUI_WXCRYSTAL_H

#include <atomic>
#include <memory>

#include <wx/event.h>

#include "gui/WXRefinableObj.h"

class wxFrame;

namespace Kestrix {

class Crystal;
class Scatterer;
class ScatteringPower;
class WXFieldName;
class WXFieldRefPar;
class WXGLCrystalCanvas;
template <class T> class WXRegistry;

// Ids of the crystal panel.
enum : int {
    ID_CRYSTAL_MENU_FILE = 27,
    ID_CRYSTAL_MENU_PAR = 30,
    ID_CRYSTAL_MENU_SAVECIF = 39,
    ID_CRYSTAL_MENU_SAVETEXT = 40,
    ID_CRYSTAL_MENU_DISPLAY = 41,
    ID_CRYSTAL_MENU_DISPLAY_3DVIEW = 42,
    ID_CRYSTAL_MENU_SCATT = 43,
    ID_CRYSTAL_MENU_PAR_ADDANTIBUMP = 44,
    ID_CRYSTAL_MENU_PAR_SETRELATIVEXYZLIMITS = 45,
    ID_CRYSTAL_MENU_SCATT_REMOVESCATTPOW = 46,
    ID_CRYSTAL_MENU_SCATT_ADDSCATTPOWATOM = 47,
    ID_CRYSTAL_MENU_SCATT_ADDSCATTPOWFULLERENE = 48,
    ID_CRYSTAL_MENU_SCATT_ADDATOM = 49,
    ID_CRYSTAL_MENU_SCATT_ADDZSCATTERER = 50,
    ID_CRYSTAL_MENU_SCATT_ADDTETRAHEDRON = 51,
    ID_CRYSTAL_MENU_SCATT_ADDOCTAHEDRON = 52,
    ID_CRYSTAL_MENU_SCATT_ADDTRIANGLE = 53,
    ID_CRYSTAL_MENU_SCATT_ADDSQUAREPLANE = 54,
    ID_CRYSTAL_MENU_SCATT_ADDCUBE = 55,
    ID_CRYSTAL_MENU_SCATT_ADDANTIPRISMTETRAGONAL = 56,
    ID_CRYSTAL_MENU_SCATT_ADDPRISMTRIGONAL = 57,
    ID_CRYSTAL_MENU_SCATT_ADDICOSAHEDRON = 58,
    ID_CRYSTAL_MENU_SCATT_REMOVESCATTERER = 59,
    ID_CRYSTAL_MENU_SCATT_DUPLICSCATTERER = 60,
    ID_CRYSTAL_SPACEGROUP = 61,
    ID_GLCRYSTAL_MENU_UPDATE = 62,
    ID_GLCRYSTAL_UPDATE = 63,
    ID_GLCRYSTAL_MENU_CHANGELIMITS = 64,
};

// The panel of a crystal: options, lattice, space group, the windows of its
// scattering powers and scatterers, the commands that build the structure,
// and the crystal's OpenGL display list with the 3-D view that shows it.
//
// The display list is compiled on the main thread only. While a run moves the
// crystal (the panel is locked) it is compiled only when the run hands its
// refresh to the main thread and waits (framework/DisplayHandOff.h), so that
// the crystal stands still; "Update" and new limits of the view wait for the
// end of the run.
class WXCrystal : public WXRefinableObj {
public:
    WXCrystal(wxWindow* parent, Crystal* crystal);
    // Tells an open view that its owner is gone.
    ~WXCrystal() override;

    // The base refresh, then the display list when a view is open.
    void PullFromObject() override;
    // The space-group symbol and the view's title follow the crystal.
    void PushToControls() override;
    // Id 61: the typed space-group symbol.
    bool OnNameFieldEdited(int fieldId) override;

    void OnMenuSaveText(wxCommandEvent& event);
    // The crystal as a CIF file, written aside and put in place when
    // complete; a file that cannot be written is reported in an error box.
    void OnMenuSaveCIF(wxCommandEvent& event);
    void OnMenuAddScattPowAtom(wxCommandEvent& event);
    void OnMenuAddScattPowFullerene(wxCommandEvent& event);
    void OnMenuRemoveScattPow(wxCommandEvent& event);
    // Ids 49 to 58.
    void OnMenuAddScatterer(wxCommandEvent& event);
    void OnMenuRemoveScatterer(wxCommandEvent& event);
    void OnMenuDuplicateScatterer(wxCommandEvent& event);
    void OnMenuAddAntiBumpDist(wxCommandEvent& event);
    void OnMenuSetRelativeXYZLimits(wxCommandEvent& event);
    void OnMenu3DDisplay(wxCommandEvent& event);

    // Compiles Crystal::DrawGL with these arguments into the display list
    // (main thread; see the class comment for a run). Nothing without a view.
    void RebuildDisplayList(bool onlyIndependentAtoms, float xMin, float xMax, float yMin, float yMax, float zMin,
                            float zMax);
    // Waits (5 ms polls) until the list is free, takes it, returns its name.
    unsigned int LockDisplayList();
    void UnlockDisplayList();
    bool IsDisplayListLocked() const;
    // The view is gone.
    void NotifyCanvasDeleted();
    // The view's menus follow the panel.
    void LockForRun(const std::shared_ptr<OptimizationRunState>& run) override;
    void UnlockAfterRun() override;

    Crystal* GetCrystal() const { return mpCrystal; }
    WXGLCrystalCanvas* GetCanvas() const { return mpCrystalGL; }
    wxFrame* GetCanvasFrame() const;
    unsigned int GetDisplayListName() const { return mCrystalGLDisplayList; }
    // Whether the open view's context holds the compiled list (main thread).
    bool IsDisplayListCompiled() const { return mListCompiledForView; }
    WXFieldName* GetSpaceGroupField() const { return mpFieldSpacegroup; }
    // a, b, c, alpha, beta, gamma (0 to 5).
    WXFieldRefPar* GetLatticeField(int i) const { return mpLatticeFields[i]; }
    WXRegistry<Scatterer>* GetScattererListWindow() const { return mpWXScattererRegistry; }
    WXRegistry<ScatteringPower>* GetScatteringPowerListWindow() const { return mpWXScatteringPowerRegistry; }

private:
    // Step 4 of a rebuild, on the main thread.
    void CompileDisplayList(bool onlyIndependentAtoms, const float limits[6]);

    Crystal* mpCrystal;
    WXFieldName* mpFieldSpacegroup = nullptr;
    WXFieldRefPar* mpLatticeFields[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    WXRegistry<Scatterer>* mpWXScattererRegistry = nullptr;
    WXRegistry<ScatteringPower>* mpWXScatteringPowerRegistry = nullptr;
    unsigned int mCrystalGLDisplayList = 0;
    // A new view has a new context: the list is compiled again into it.
    bool mListCompiledForView = false;
    std::atomic<bool> mCrystalGLDisplayListIsLocked{false};
    WXGLCrystalCanvas* mpCrystalGL = nullptr;

    wxDECLARE_EVENT_TABLE();
};

} // namespace Kestrix

#endif
