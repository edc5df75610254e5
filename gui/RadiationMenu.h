#ifndef KESTRIX_GUI_RADIATIONMENU_H
#define KESTRIX_GUI_RADIATIONMENU_H

namespace Kestrix {

class WXQuorMenuBar;

constexpr double kDegreeToRadian = 3.14159265358979323846 / 180.0;

constexpr int kTubeItemCount = 10;

// The ids one data panel gives to its "Radiation" menu and commands.
struct RadiationMenuIds {
    int menu;
    int neutron;
    int xray;
    int wavelength;
    // The "X-Ray Tube" items in menu order: Ag Ka12, Ag Ka1, Mo Ka12, Mo Ka1,
    // Cu, Fe, then Cr.
    int tubes[kTubeItemCount];
};

// The "Radiation" menu: neutron, X-rays, a wavelength, then the tubes.
void AddRadiationMenu(WXQuorMenuBar& menuBar, const RadiationMenuIds& ids);

// The tube of a "X-Ray Tube" item, to be set with the second/first line
// ratio 0.5: an anode name gives both K-alpha lines, a line name only the
// first. Null when itemId is no tube item.
const char* TubeOfItem(const RadiationMenuIds& ids, int itemId);

} // namespace Kestrix

#endif
