/*
 * Prints a crystal as text: a listing of its cell, components and occupancies, and a square table
 * of the shortest distances between components. Both walk the scatterers in registry order with
 * one index running across them all. That order has to match the crystal's own component list,
 * because names come from the scatterers while corrections and distances are looked up by that
 * index.
 */
#include "structure/Crystal.h"

#include <ostream>

#include "framework/FormatFloat.h"
#include "structure/Scatterer.h"
#include "structure/ScatteringPower.h"

namespace Kestrix {

namespace {
constexpr double kRadToDeg = 57.29577951308232;
} // namespace

void Crystal::WriteText(std::ostream& os) const
{
    UpdateMatrices();
    os << "crystal : " << GetName() << "(" << mSpaceGroup.GetName() << ")" << std::endl;

    os << "    Cell dimensions : ";
    for (int i = 0; i < 6; ++i) {
        // The first three values are lengths and print as they are; the last three are angles in
        // radians, so 1.5708 prints as 90.
        const float value = i < 3 ? mCellPar(i) : static_cast<float>(mCellPar(i) * kRadToDeg);
        os << FormatFloat(value, 8, 5);
        if (i < 5) os << "  ";
    }
    os << std::endl;

    // Brings the dynamical occupancy corrections up to date.
    const ScatteringComponentList& list = GetComponentList();
    const int count = list.GetComponentCount();
    os << "List of scattering components (atoms): " << count << std::endl;

    int i = 0;
    for (long s = 0; s < mScattererRegistry.GetCount(); ++s) {
        const Scatterer& scatterer = mScattererRegistry.GetByIndex(s);
        const ScatteringComponentList own = scatterer.GetComponentList();
        // k restarts with each scatterer while i keeps counting. A component beyond the end of the
        // crystal's list prints a correction of 1 instead of being looked up.
        for (int k = 0; k < own.GetComponentCount(); ++k, ++i) {
            const ScatteringComponent& comp = own(k);
            os << FormatString(scatterer.GetComponentName(k), 16) << " at : " << FormatFloat(comp.mX, 7, 4)
               << FormatFloat(comp.mY, 7, 4) << FormatFloat(comp.mZ, 7, 4) << ", Occup="
               << FormatFloat(comp.mOccupancy, 6, 4) << " * "
               << FormatFloat(i < count ? list(i).mDynPopCorr : 1.0f, 6, 4) << " ,ScattPow:";
            // A dummy atom has a position but no power to name.
            if (comp.mpScattPow == nullptr)
                os << FormatString("DUMMY!", 16);
            else
                os << FormatString(comp.mpScattPow->GetName(), 16) << ", Biso="
                   << FormatFloat(comp.mpScattPow->GetBiso(), 10, 4);
            os << std::endl;
        }
    }

    os << std::endl;
    os << "Occupancy = occ * dyn, where:" << std::endl;
    os << "        - occ is the 'real' occupancy" << std::endl;
    os << "        - dyn is the dynamical occupancy correction, indicating  either" << std::endl;
    os << "          an atom on a special position, or several identical atoms " << std::endl;
    os << "          overlapping (dyn=0.5 -> atom on a symetry plane / 2fold axis.." << std::endl;
    os << "                               -> OR 2 atoms strictly overlapping)" << std::endl;
    os << std::endl;

    const float symmetricCount = static_cast<float>(mSpaceGroup.GetSymmetricCount(false, false));
    float total = 0.0f;
    // Each component counts once per symmetric position, and the correction takes out the copies
    // that coincide: with 8 positions, occupancy 1 and a correction of 0.5, it adds 4. Dummy atoms
    // are counted as well.
    for (int c = 0; c < count; ++c) total += list(c).mDynPopCorr * (list(c).mOccupancy * symmetricCount);
    // The stream keeps the fixed format and precision of the last number above.
    os << " Total number of components (atoms) in one unit cell : " << total << std::endl << std::endl;
}

// On the diagonal, a component's distance to its own copies counts only above minDistance, which
// keeps out its match with itself. A printed 0 can mean two coinciding atoms or a pair for which
// no distance was found, as with a dummy atom.
void Crystal::PrintMinDistanceTable(float minDistance, std::ostream& os) const
{
    const QuorMatrix<float> distances = GetMinDistanceTable(minDistance);
    const long n = distances.rows();
    os << "Table of minimal distances between all components (atoms)" << std::endl;

    os << FormatString("", 15);
    for (long s = 0; s < mScattererRegistry.GetCount(); ++s) {
        const Scatterer& scatterer = mScattererRegistry.GetByIndex(s);
        for (int k = 0; k < scatterer.GetComponentCount(); ++k) os << FormatString(scatterer.GetComponentName(k), 7);
    }
    os << std::endl;

    long i = 0;
    for (long s = 0; s < mScattererRegistry.GetCount(); ++s) {
        const Scatterer& scatterer = mScattererRegistry.GetByIndex(s);
        // The bound on i keeps the rows inside the matrix should the scatterers report more
        // components than it has.
        for (int k = 0; k < scatterer.GetComponentCount() && i < n; ++k, ++i) {
            os << FormatString(scatterer.GetComponentName(k), 14);
            for (long l = 0; l < n; ++l) os << FormatFloat(distances(i, l), 6, 3);
            os << std::endl;
        }
    }
}

} // namespace Kestrix
