/*
 * Adds a row with the position and the occupancy to the general object panel. Each field is given
 * a function that finds its parameter, not the parameter itself, so the group can look it up again
 * when the scatterer has rebuilt its parameters. The lookup goes by the address of the controlled
 * value.
 */
#include "gui/WXScatterer.h"

#include <wx/sizer.h>

#include "framework/RefinablePar.h"
#include "gui/ParFieldHelpers.h"
#include "structure/Scatterer.h"

namespace Kestrix {

namespace {
// The position and the occupancy are protected in the scatterer; their
// parameters are found by the addresses of the values they control.
struct ScattererValues : Scatterer {
    // Naming the protected member through the derived struct satisfies the access check, while the
    // resulting pointer to member still applies to a plain Scatterer. No ScattererValues object is
    // ever made.
    static float* Coordinate(Scatterer& s, int axis) { return &(s.*(&ScattererValues::mXYZ))(axis); }
    static float* Occupancy(Scatterer& s) { return &(s.*(&ScattererValues::mOccupancy)); }
};
} // namespace

RefinablePar* WXScatterer::FindCoordinatePar(Scatterer& scatterer, int axis)
{
    const float* value = ScattererValues::Coordinate(scatterer, axis);
    // A negative index means that no parameter controls this address, so GetPar is called only for
    // one that exists.
    return scatterer.FindPar(value) < 0 ? nullptr : scatterer.GetPar(value);
}

RefinablePar* WXScatterer::FindOccupancyPar(Scatterer& scatterer)
{
    const float* value = ScattererValues::Occupancy(scatterer);
    return scatterer.FindPar(value) < 0 ? nullptr : scatterer.GetPar(value);
}

WXScatterer::WXScatterer(wxWindow* parentWindow, Scatterer* scatterer)
    : WXRefinableObj(parentWindow, scatterer), mpScatterer(scatterer)
{
    title->SetForegroundColour(wxColour(0, 100, 0));
    scatterer->RefinableObj::Print();

    mpPositionRow = new wxBoxSizer(wxHORIZONTAL);
    mPositionFields = std::make_unique<ParFieldGroup>(*this, *mpPositionRow, wxALIGN_CENTER);
    static const char* const labels[3] = {"x:", "y:", "z:"};
    for (int axis = 0; axis < 3; ++axis)
        mPositionFields->Add(labels[axis], [scatterer, axis] { return FindCoordinatePar(*scatterer, axis); });
    // Added fourth, after x, y and z at 0 to 2, so GetPositionField(3) gives the occupancy.
    // Changing the order of these calls changes those indices.
    mPositionFields->Add("Occup:", [scatterer] { return FindOccupancyPar(*scatterer); });
    mPositionFields->Build();
    column->Add(mpPositionRow, 0);

    column->Layout();
    outerSizer->Layout();
    outerSizer->Fit(this);
    PullFromObject();
}

// Defined here because the unique_ptr needs the complete ParFieldGroup to delete it, and the
// header only declares it.
WXScatterer::~WXScatterer() = default;

void WXScatterer::PushToControls()
{
    // Update comes first, so that the base writes into rows already bound to the current
    // parameters.
    if (mPositionFields) mPositionFields->Update();
    WXRefinableObj::PushToControls();
}

WXFieldRefPar* WXScatterer::GetPositionField(int i) const
{
    return mPositionFields ? mPositionFields->GetField(i) : nullptr;
}

} // namespace Kestrix
