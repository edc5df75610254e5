/*
 * Builds the panel of one crystalline phase and handles its two commands, choosing the crystal and
 * saving the structure factors. The constructor makes rows for the parameters it finds by name and
 * fills them with a first pull. Later changes go to the phase first and return to the rows through
 * PullFromObject, while PushToControls refreshes the crystal's name.
 */
#include "gui/WXPowderPatternDiffraction.h"

#include <fstream>
#include <string>
#include <utility>

#include <wx/filedlg.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "diffraction/PowderPatternDiffraction.h"
#include "structure/Crystal.h"
#include "gui/CommandGuard.h"
#include "gui/FileChooser.h"
#include "gui/ParFieldHelpers.h"
#include "gui/StringConversion.h"
#include "gui/TextWidth.h"
#include "gui/WXField.h"
#include "gui/WXFieldRefPar.h"
#include "gui/WXRegistry.h"
#include "gui/WXTextureMarchDollase.h"

namespace Kestrix {

wxBEGIN_EVENT_TABLE(WXPowderPatternDiffraction, WXRefinableObj)
    EVT_BUTTON(ID_POWDERDIFFRACTION_CRYSTAL, WXPowderPatternDiffraction::OnChangeCrystal)
    EVT_MENU(ID_POWDERDIFFRACTION_MENU_SAVEHKLFCALC, WXPowderPatternDiffraction::OnMenuSaveHKLFcalc)
wxEND_EVENT_TABLE()

WXPowderPatternDiffraction::WXPowderPatternDiffraction(wxWindow* parentWindow, PowderPatternDiffraction* shown)
    : WXRefinableObj(parentWindow, shown), phase(shown)
{
    title->SetForegroundColour(wxColour(0, 255, 0));
    menuBar->AddMenu("Object", ID_POWDERDIFFRACTION_MENU_OBJECT);
    menuBar->AddMenuItem(ID_POWDERDIFFRACTION_MENU_OBJECT, ID_POWDERDIFFRACTION_MENU_SAVEHKLFCALC, "Save HKL Fcalc");

    // The id ties the button to OnChangeCrystal through the event table.
    crystalField = new WXFieldChoice(this, ID_POWDERDIFFRACTION_CRYSTAL, "Crystal:", 300);
    column->Add(crystalField, 0);
    childList.Add(crystalField);

    // The parameters know their rows, so that a row never outlives its parameter.
    wxBoxSizer* profile = new wxBoxSizer(wxHORIZONTAL);
    struct ProfileField {
        const char* label;
        const char* name;
        int width;
    };
    // GetProfileField uses these positions as its index, so the order U, V, W, Eta0, Eta1 must be
    // kept.
    const ProfileField fields[5] = {
        {"U:", "U", 90}, {"V:", "V", 90}, {"W:", "W", 90}, {"Eta0:", "Eta0", 50}, {"Eta1:", "Eta1", 50},
    };
    for (int i = 0; i < 5; ++i) {
        WXFieldRefPar* field = CreateParField(this, FindParByName(*phase, fields[i].name), fields[i].label);
        profileFields[i] = field;
        // A parameter that gives no field leaves its entry null and takes no place in the row.
        if (field == nullptr) continue;
        WidenToFit(field->GetTextControl(), {}, fields[i].width);
        field->Layout();
        profile->Add(field, 0);
        childList.Add(field);
    }
    column->Add(profile, 0);

    // When the phase has no parameter of this name, globalBisoField stays null and the panel is
    // built without that row.
    if (RefinablePar* biso = FindParByName(*phase, "Global Biso")) {
        globalBisoField = biso->WXCreate(this);
        column->Add(globalBisoField, 0);
        childList.Add(globalBisoField);
    }

    texturePanel = new WXTextureMarchDollase(this, phase->GetTexture());
    column->Add(texturePanel, 0);
    childList.Add(texturePanel);

    // Needs the rows above to be in childList, so that they receive their first values.
    PullFromObject();
    Layout();
}

void WXPowderPatternDiffraction::PushToControls()
{
    // A phase may have no crystal yet, so GetCrystal is called only after this test. The name is
    // read anew at each push, so a renamed crystal shows up here.
    if (phase->HasCrystal()) crystalField->SetValue(phase->GetCrystal().GetName());
    WXRefinableObj::PushToControls();
}

void WXPowderPatternDiffraction::OnChangeCrystal(wxCommandEvent& /*event*/)
{
    ApplyPendingFieldInput();
    GuardCommand(this, [&]() {
        int choice = 0;
        Crystal* crystal = ChooseFromRegistry(gCrystalRegistry, this, "Choose a Crystal Structure:", choice);
        // With no choice made the phase keeps its present crystal.
        if (crystal == nullptr) return;
        phase->SetCrystal(*crystal);
        PullFromObject();
    });
}

void WXPowderPatternDiffraction::OnMenuSaveHKLFcalc(wxCommandEvent& /*event*/)
{
    ApplyPendingFieldInput();
    const wxString path =
        GetFileChooser()(this, "Choose a file to save to", "*.txt", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    // Tested before the stream is opened, because opening an existing file empties it.
    if (path.empty()) return;
    std::ofstream out(FromWxString(path).c_str());
    if (!out) return;
    GuardCommand(this, [&]() { phase->PrintStructureFactors(out); });
}

} // namespace Kestrix
