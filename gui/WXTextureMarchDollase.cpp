/*
 * Holds two panels: one for a texture, with a menu and its list of phases, and one for a single
 * phase, a row of up to five parameter fields. The phase row finds its parameters in the texture,
 * by names built from the phase's index. Changes of size travel upwards, from the fields to the
 * row and then to the window that contains it.
 */
#include "gui/WXTextureMarchDollase.h"

#include <string>
#include <utility>

#include <wx/sizer.h>
#include <wx/stattext.h>

#include "diffraction/TextureMarchDollase.h"
#include "gui/CommandGuard.h"
#include "gui/ParFieldHelpers.h"
#include "gui/WXFieldRefPar.h"
#include "gui/WXRegistry.h"

namespace Kestrix {

wxBEGIN_EVENT_TABLE(WXTextureMarchDollase, WXRefinableObj)
    EVT_MENU(ID_TEXTURE_MENU_ADDPHASE, WXTextureMarchDollase::OnMenuAddPhase)
    EVT_MENU(ID_TEXTURE_MENU_UNUSED, WXTextureMarchDollase::OnMenuUnused)
wxEND_EVENT_TABLE()

WXTextureMarchDollase::WXTextureMarchDollase(wxWindow* parentWindow, TextureMarchDollase& shown)
    : WXRefinableObj(parentWindow, &shown), texture(&shown)
{
    menuBar->AddMenu("Phases", ID_TEXTURE_MENU_PHASES);
    menuBar->AddMenuItem(ID_TEXTURE_MENU_PHASES, ID_TEXTURE_MENU_ADDPHASE, "Add Phase");
    // The registry builds its own window inside this panel and later adds or removes phase rows
    // there itself.
    phaseRegistryWindow = texture->GetPhaseRegistry().WXCreate(this);
    // The texture's list of phases has no name of its own to head it.
    if (texture->GetPhaseRegistry().GetName().empty()) phaseRegistryWindow->GetHeading()->SetLabel("Texture phases");
    column->Add(phaseRegistryWindow, 0);
    childList.Add(phaseRegistryWindow);
    Layout();
}

void WXTextureMarchDollase::OnMenuAddPhase(wxCommandEvent& /*event*/)
{
    // The new phase's row appears through the shown phase registry.
    GuardCommand(this, [&]() { texture->AddPhase(0.0f, 1.0f, 1.0f, 0.0f, 0.0f); });
}

void WXTextureMarchDollase::OnMenuUnused(wxCommandEvent& /*event*/) {}

WXTexturePhaseMarchDollase::WXTexturePhaseMarchDollase(wxWindow* parentWindow, TexturePhaseMarchDollase& shown,
                                                       TextureMarchDollase& texture)
    : WXQuorObjBasic(parentWindow), phase(&shown)
{
    rowSizer = new wxBoxSizer(wxHORIZONTAL);
    texture.RefinableObj::Print();
    // The texture names the parameters of its phase n with the suffix n.
    const long index = texture.GetPhaseRegistry().Find(&shown);
    // A phase not yet in the registry is taken to be the next one. With two phases registered, 0
    // and 1, Find gives a negative index, the suffix becomes "2" and the first field looks for
    // "Fraction_2".
    const std::string suffix = std::to_string(index < 0 ? texture.GetPhaseCount() : index);
    const std::pair<const char*, const char*> rows[5] = {
        {"fraction", "Fraction_"}, {"March Coeff.", "MarchCoeff_"}, {"H", "H_"}, {"K", "K_"}, {"L", "L_"},
    };
    for (int i = 0; i < 5; ++i) {
        // The parameters know their rows, so that a row never outlives its parameter.
        WXFieldRefPar* field = CreateParField(this, FindParByName(texture, rows[i].second + suffix), rows[i].first);
        // Stored even when null, so that an index in fields always matches the same entry of rows:
        // 0 is the fraction, 2 is H. A missing parameter only leaves its field out of the sizer
        // and the child list.
        fields[i] = field;
        if (field == nullptr) continue;
        rowSizer->Add(field, 0);
        childList.Add(field);
    }
    SetSizer(rowSizer);
    PullFromObject();
    Layout();
}

WXTexturePhaseMarchDollase::~WXTexturePhaseMarchDollase()
{
    // The phase must still be alive here, as it is told to drop its pointer to this row.
    phase->WXDetach();
}

void WXTexturePhaseMarchDollase::PullFromObject()
{
    // Copies the values only. Nothing is written or queued here, so the controls change when
    // PushToControls is called.
    childList.PullFromObjectAll();
}

void WXTexturePhaseMarchDollase::PushToControls()
{
    childList.PushToControlsAll();
}

// Works from the inside out. The fields' sizes become minimums in the row, the row is fitted
// around them, and its new size becomes its minimum in the parent's sizer.
bool WXTexturePhaseMarchDollase::Layout()
{
    for (long i = 0; i < childList.GetCount(); ++i) {
        WXQuorObjBasic* child = childList.Get(i);
        rowSizer->SetItemMinSize(child, child->GetSize());
    }
    rowSizer->Layout();
    Fit();
    wxWindow* up = GetParent();
    // The parent may have no sizer, in which case its minimum size and fit are skipped.
    if (up != nullptr && up->GetSizer() != nullptr) {
        up->GetSizer()->SetItemMinSize(this, GetSize());
        up->GetSizer()->Fit(up);
    }
    // Passes the change on, so that the parent can arrange itself around the new size of this row.
    if (up != nullptr) up->Layout();
    return wxWindow::Layout();
}

} // namespace Kestrix
