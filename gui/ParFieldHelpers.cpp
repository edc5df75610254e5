/*
 * Keeps a panel's parameter rows in step with parameters that can appear, vanish or be replaced.
 * Add only records a label and a finder; Build runs the finders and makes the rows, and Update
 * rebuilds them only when IsStale reports a difference. An entry whose finder gives null has no
 * row, so row pointers are checked before use.
 */
#include "gui/ParFieldHelpers.h"

#include <wx/sizer.h>

#include "framework/RefinableObj.h"
#include "framework/RefinablePar.h"
#include "gui/StringConversion.h"
#include "gui/WXQuorObj.h"

namespace Kestrix {

RefinablePar* FindParByName(RefinableObj& obj, const std::string& name)
{
    // With duplicate names the lowest index wins.
    for (long i = 0; i < obj.GetParCount(); ++i)
        if (obj.GetPar(i).GetName() == name) return &obj.GetPar(i);
    return nullptr;
}

WXFieldRefPar* CreateParField(wxWindow* parent, RefinablePar* par, const std::string& label)
{
    if (par == nullptr) return nullptr;
    WXFieldRefPar* field = par->WXCreate(parent);
    field->SetLabel(ToWxString(label));
    return field;
}

ParFieldGroup::ParFieldGroup(WXQuorObj& panel, wxSizer& sizer, int sizerFlags)
    : mPanel(panel), mSizer(sizer), mSizerFlags(sizerFlags)
{
}

void ParFieldGroup::Add(const std::string& label, Finder finder)
{
    Entry entry;
    entry.label = label;
    entry.finder = std::move(finder);
    mEntries.push_back(entry);
}

void ParFieldGroup::Build()
{
    // A destroyed row leaves the child list and the sizer by itself.
    for (Entry& entry : mEntries)
        if (WXFieldRefPar* old = entry.field.get()) old->Destroy();
    // The old rows are all destroyed before this loop, so the new ones are appended in the order
    // of the Add calls.
    for (Entry& entry : mEntries) {
        entry.boundPar = entry.finder();
        WXFieldRefPar* field = CreateParField(&mPanel, entry.boundPar, entry.label);
        entry.field = field;
        if (field == nullptr) continue;
        mSizer.Add(field, 0, mSizerFlags);
        mPanel.GetChildList().Add(field);
    }
}

bool ParFieldGroup::IsStale() const
{
    for (const Entry& entry : mEntries) {
        RefinablePar* now = entry.finder();
        WXFieldRefPar* field = entry.field.get();
        // Without a row, an entry is stale once its finder gives a parameter. With a row, the
        // found parameter must be both the one shown and the one bound by the last Build, so a
        // parameter that has vanished counts as stale too.
        if (field == nullptr ? now != nullptr : (field->GetPar() != now || now != entry.boundPar)) return true;
    }
    return false;
}

bool ParFieldGroup::Update()
{
    if (!IsStale()) return false;
    Build();
    for (Entry& entry : mEntries)
        if (WXFieldRefPar* field = entry.field.get()) field->PullFromObject();
    mPanel.Layout();
    return true;
}

WXFieldRefPar* ParFieldGroup::GetField(int i) const
{
    // A valid index can still give null, when that entry has no row.
    if (i < 0 || i >= GetCount()) return nullptr;
    return mEntries[static_cast<std::size_t>(i)].field.get();
}

} // namespace Kestrix
