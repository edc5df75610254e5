#ifndef KESTRIX_GUI_WXCOSTFUNCTION_H
#define KESTRIX_GUI_WXCOSTFUNCTION_H

#include <string>

#include "gui/WXField.h"

class wxTextCtrl;

namespace Kestrix {

class OptimizationObj;
class RefinableObj;
template <class T> class WXFieldParLinked;

// The row of one cost function of an optimiser: "<object>:<cost function>="
// with its current value (read-only) and its weight, which edits the weight
// of the optimiser's cost-function slot in place.
class WXCostFunction : public WXField {
public:
    WXCostFunction(wxWindow* parent, RefinableObj* obj, int fieldId, int costFunctionIndex,
                   OptimizationObj* optimization, unsigned long slot);

    // Asks the object for the value (any thread; it is computed on request),
    // unless its data have no observations.
    void PullFromObject() override;
    // The value with "%f", then the weight row (main thread).
    void PushToControls() override;
    void RestorePreviousValue() override {}
    void ApplyUserInput() override {}

    wxTextCtrl* GetValueControl() const { return valueText; }
    WXFieldParLinked<float>* GetWeightField() const { return weightRow; }

private:
    RefinableObj* object;
    int costFunctionIndex;
    float lastValue = 0;
    // What the value text shows: the value, "no data" (data without
    // observations) or nothing (the object could not give a value).
    enum class Shown { nothing, noData, value };
    Shown shownState = Shown::nothing;
    wxTextCtrl* valueText;
    WXFieldParLinked<float>* weightRow;
};

} // namespace Kestrix

#endif
