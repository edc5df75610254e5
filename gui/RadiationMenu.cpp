/*
 * Fills a data panel's radiation menu from the ids its caller supplies, and turns the id of a
 * chosen tube item back into a tube name. Both directions walk one table in step with ids.tubes,
 * so the two must keep the same order.
 */
#include "gui/RadiationMenu.h"

#include "gui/WXQuorMenuBar.h"

namespace Kestrix {

namespace {
struct TubeItem {
    const char* tube;
    const char* label;
};
// Row i belongs to ids.tubes[i]: ids.tubes[4] gets the label "X-Ray Tube Cu Ka12" and gives back
// "Cu".
constexpr TubeItem kTubeItems[kTubeItemCount] = {
    {"Ag", "X-Ray Tube Ag Ka12"}, {"AgA1", "X-Ray Tube Ag Ka1"}, {"Mo", "X-Ray Tube Mo Ka12"},
    {"MoA1", "X-Ray Tube Mo Ka1"}, {"Cu", "X-Ray Tube Cu Ka12"}, {"CuA1", "X-Ray Tube Cu Ka1"},
    {"Fe", "X-Ray Tube Fe Ka12"}, {"FeA1", "X-Ray Tube Fe Ka1"}, {"Cr", "X-Ray Tube Cr Ka12"},
    {"CrA1", "X-Ray Tube Cr Ka1"},
};
} // namespace

void AddRadiationMenu(WXQuorMenuBar& menuBar, const RadiationMenuIds& ids)
{
    menuBar.AddMenu("Radiation", ids.menu);
    menuBar.AddMenuItem(ids.menu, ids.neutron, "Neutron");
    menuBar.AddMenuItem(ids.menu, ids.xray, "X-Rays");
    menuBar.AddMenuItem(ids.menu, ids.wavelength, "Monochromatic Wavelength");
    for (int i = 0; i < kTubeItemCount; ++i) menuBar.AddMenuItem(ids.menu, ids.tubes[i], kTubeItems[i].label);
}

const char* TubeOfItem(const RadiationMenuIds& ids, int itemId)
{
    for (int i = 0; i < kTubeItemCount; ++i)
        if (ids.tubes[i] == itemId) return kTubeItems[i].tube;
    return nullptr;
}

} // namespace Kestrix
