/*
 * Builds and refreshes the window of one Z-matrix row. The constructor puts the name, the type
 * button and the parameter fields into a horizontal sizer and a child list; pulling, pushing and
 * layout then walk that list. The parameters belong to the fragment, not to the row, and are found
 * by names rebuilt from row indices. Choosing another scattering power changes the row first, then
 * pulls and pushes so that the controls follow.
 */
#include "gui/WXZAtom.h"

#include <string>

#include <wx/sizer.h>

#include "framework/RefinablePar.h"
#include "gui/CommandGuard.h"
#include "gui/ParFieldHelpers.h"
#include "gui/WXField.h"
#include "gui/WXFieldRefPar.h"
#include "gui/WXRegistry.h"
#include "gui/WXZScatterer.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPower.h"
#include "structure/ZScatterer.h"

namespace Kestrix {

namespace {
// Puts a dash before every number but the first: {3, 2, 1} gives "3-2-1".
std::string Dashed(std::initializer_list<int> numbers)
{
    std::string text;
    for (int n : numbers) text += (text.empty() ? "" : "-") + std::to_string(n);
    return text;
}

// A row may have no scattering power; the pointer is tested before its name is read.
std::string PowerName(const ZAtom& row)
{
    return row.GetScatteringPower() == nullptr ? std::string("Dummy") : row.GetScatteringPower()->GetName();
}
} // namespace

wxBEGIN_EVENT_TABLE(WXZAtom, WXQuorObjBasic)
    EVT_BUTTON(ID_WXZATOM_SCATTPOW, WXZAtom::OnChangeScatteringPower)
wxEND_EVENT_TABLE()

WXZAtom::WXZAtom(wxWindow* parentWindow, ZAtom* row) : WXQuorObjBasic(parentWindow), mpZAtom(row)
{
    mpRowSizer = new wxBoxSizer(wxHORIZONTAL);
    // The row's name is the text the field edits in place.
    mpFieldName = new WXFieldString(this, const_cast<std::string*>(&row->GetName()), ID_WXZATOM_NAME, 80, true);
    mpRowSizer->Add(mpFieldName, 0);
    mChildList.Add(mpFieldName);
    mpFieldScattPower = new WXFieldChoice(this, ID_WXZATOM_SCATTPOW, "Type:", 60);
    mpRowSizer->Add(mpFieldScattPower, 0);
    mChildList.Add(mpFieldScattPower);

    // The row's values are parameters of the fragment, named by AddAtom
    // after the row's index and its references.
    ZScatterer& fragment = row->GetZScatterer();
    ObjRegistry<ZAtom>& rows = fragment.GetZAtomRegistry();
    // The row must already be in the registry, since its index is part of each parameter name.
    const int i = static_cast<int>(rows.Find(row));
    const int b = row->GetBondAtom(), a = row->GetAngleAtom(), d = row->GetDihedralAtom();
    auto nameOf = [&rows](int index) {
        return index >= 0 && index < rows.GetCount() ? rows.GetByIndex(static_cast<unsigned long>(index)).GetName()
                                                     : std::string("?");
    };
    struct Value {
        int firstRow;
        std::string parName;
        std::string label;
    };
    // A row uses one value per row before it, up to three: row 0 none, row 1 a length, row 3 all
    // of them. Row 3 with references 2, 1 and 0 looks up "Length3-2", "Angle3-2-1" and
    // "Dihed3-2-1-0".
    const Value values[3] = {{1, "Length" + Dashed({i, b}), "Bond(w/" + nameOf(b) + ")"},
                             {2, "Angle" + Dashed({i, b, a}), "Angle(w/" + nameOf(a) + ")"},
                             {3, "Dihed" + Dashed({i, b, a, d}), "DihedralAngle(w/" + nameOf(d) + ")"}};
    for (int k = 0; k < 3; ++k) {
        if (i < values[k].firstRow) continue;
        mpParFields[k] = CreateParField(this, FindParByName(fragment, values[k].parName), values[k].label);
        // Without a field the slot stays null, and neither the sizer nor the list may receive it.
        if (mpParFields[k] == nullptr) continue;
        mpRowSizer->Add(mpParFields[k], 0);
        mChildList.Add(mpParFields[k]);
    }
    SetSizer(mpRowSizer);
    PullFromObject();
    Layout();
}

void WXZAtom::PullFromObject()
{
    mChildList.PullFromObjectAll();
}

void WXZAtom::PushToControls()
{
    mpFieldName->SetValue(mpZAtom->GetName());
    mpFieldScattPower->SetValue(PowerName(*mpZAtom));
    mChildList.PushToControlsAll();
}

bool WXZAtom::Layout()
{
    // The children's current sizes become the sizer's minimums before the fit. The resulting row
    // size is then handed to the parent's sizer, so that the surrounding list is fitted again too.
    for (long i = 0; i < mChildList.GetCount(); ++i) {
        WXQuorObjBasic* child = mChildList.Get(i);
        mpRowSizer->SetItemMinSize(child, child->GetSize());
    }
    mpRowSizer->Layout();
    mpRowSizer->Fit(this);
    wxWindow* up = GetParent();
    if (up != nullptr && up->GetSizer() != nullptr) {
        up->GetSizer()->SetItemMinSize(this, GetSize());
        up->GetSizer()->Fit(up);
        up->Layout();
    }
    return wxWindow::Layout();
}

void WXZAtom::OnChangeScatteringPower(wxCommandEvent& /*event*/)
{
    ApplyPendingFieldInput();
    GuardCommand(this, [this] {
        int choice = -1;
        ScatteringPower* power =
            ChooseFromRegistry(mpZAtom->GetZScatterer().GetCrystal().GetScatteringPowerRegistry(), this,
                               "Choose a new Scattering Power", choice, wxDefaultSize);
        // No choice made: the row keeps its scattering power.
        if (power == nullptr) return;
        mpZAtom->SetScatteringPower(power);
        PullFromObject();
        PushToControls();
    });
}

} // namespace Kestrix
