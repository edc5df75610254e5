#include "gui/WXCostFunction.h"

#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "diffraction/DiffractionDataSingleCrystal.h"
#include "diffraction/PowderPattern.h"
#include "framework/RefinableObj.h"
#include "gui/NumberText.h"
#include "gui/StringConversion.h"
#include "gui/TextWidth.h"
#include "gui/WXFieldParLinked.h"
#include "gui/WXOptimizationObj.h"
#include "optimisation/OptimizationObj.h"

namespace Kestrix {

namespace {
std::string CostFunctionLabel(const RefinableObj& obj, int index, bool withEqualSign = true)
{
    std::string name;
    try {
        name = obj.GetCostFunctionName(index);
    } catch (...) {
        // A stored file may name a cost function the object does not have.
        name = "(no cost function " + std::to_string(index) + ")";
    }
    return obj.GetName() + ":" + name + (withEqualSign ? "=" : "");
}

// Data without observations have no R factor to show. Asked first, so that
// a refresh never makes the library refuse (and rescue-save the whole
// working set) for a state that puts nothing at risk.
bool HasNoObservations(const RefinableObj& obj)
{
    if (const auto* data = dynamic_cast<const DiffractionDataSingleCrystal*>(&obj)) return !data->HasObservedData();
    if (const auto* pattern = dynamic_cast<const PowderPattern*>(&obj))
        return pattern->GetObservedPattern().size() == 0;
    return false;
}
} // namespace

WXCostFunction::WXCostFunction(wxWindow* parentWindow, RefinableObj* obj, int id, int index,
                               OptimizationObj* optimization, unsigned long slot)
    : WXField(parentWindow, CostFunctionLabel(*obj, index), id), object(obj), costFunctionIndex(index)
{
    valueText = new wxTextCtrl(this, ID_WXFIELD_TEXT, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    // Sized before it joins the row, so the first layout already has room for an ordinary float.
    WidenToFit(valueText, {kWidestFloatSample});
    rowSizer->Add(valueText, 0, wxALIGN_CENTER);
    // The lambdas keep the optimiser pointer and the slot, not the weight itself, so each read and
    // write goes to the optimiser's current value.
    weightRow = new WXFieldParLinked<float>(
        this, ",weight=", -1, [optimization, slot]() { return optimization->GetCostFunctionWeight(slot); },
        [optimization, slot, what = "weight of " + CostFunctionLabel(*obj, index, false)](float weight) {
            // The run weighs every trial's cost with it: it changes between runs only.
            if (const WXOptimizationObj* panel = optimization->WXGetWindow())
                panel->RefuseEditWhileRunning("WXCostFunction::SetWeight", what);
            optimization->SetCostFunctionWeight(slot, weight);
        },
        50);
    rowSizer->Add(weightRow, 0, wxALIGN_CENTER);
    PullFromObject();
    Layout();
}

void WXCostFunction::PullFromObject()
{
    float value = 0;
    Shown shown = Shown::value;
    if (HasNoObservations(*object)) {
        shown = Shown::noData;
    } else {
        try {
            value = object->GetCostFunctionValue(costFunctionIndex);
        } catch (...) {
            // An object that cannot compute it yet (no crystal) shows no value.
            shown = Shown::nothing;
        }
    }
    {
        auto lock = LockCopies();
        if (shown != shownState || (shown == Shown::value && !(value == lastValue))) {
            lastValue = value;
            shownState = shown;
            needsUpdate = true;
        }
    }
    weightRow->PullFromObject();
}

void WXCostFunction::PushToControls()
{
    bool write = false;
    std::string text;
    {
        auto lock = LockCopies();
        if (needsUpdate) {
            write = true;
            if (shownState == Shown::value) text = FormatFixed(lastValue);
            if (shownState == Shown::noData) text = "no data";
            needsUpdate = false;
        }
    }
    if (write) {
        isWritingControl = true;
        valueText->ChangeValue(ToWxString(text));
        isWritingControl = false;
        GrowToShow(valueText, text);
    }
    weightRow->PushToControls();
}

} // namespace Kestrix
