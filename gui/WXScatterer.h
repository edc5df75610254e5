#ifndef KESTRIX_GUI_WXSCATTERER_H
#define KESTRIX_GUI_WXSCATTERER_H

#include <memory>

#include "gui/WXRefinableObj.h"

class wxBoxSizer;

namespace Kestrix {

class ParFieldGroup;
class RefinablePar;
class Scatterer;
class WXFieldRefPar;

// The part of the panel common to every scatterer: the fractional position
// and the occupancy ("x:", "y:", "z:", "Occup:"). It is the whole panel of a
// scatterer class without a panel of its own.
class WXScatterer : public WXRefinableObj {
public:
    WXScatterer(wxWindow* parent, Scatterer* scatterer);
    ~WXScatterer() override;

    // An object that rebuilt its parameters (an atom given another power, or
    // read from a file) gets rows bound to the new ones first.
    void PushToControls() override;

    // The row of x, y, z (0 to 2) or the occupancy (3); null when the
    // scatterer has no such parameter (a dummy atom has no occupancy).
    WXFieldRefPar* GetPositionField(int i) const;

    // The parameters of the position and of the occupancy, found by the
    // address of the values they control; null when absent.
    static RefinablePar* FindCoordinatePar(Scatterer& scatterer, int axis);
    static RefinablePar* FindOccupancyPar(Scatterer& scatterer);

protected:
    Scatterer* mpScatterer;

private:
    wxBoxSizer* mpPositionRow = nullptr;
    std::unique_ptr<ParFieldGroup> mPositionFields;
};

} // namespace Kestrix

#endif
