#ifndef KESTRIX_STRUCTURE_ASYMMETRICUNIT_H
#define KESTRIX_STRUCTURE_ASYMMETRICUNIT_H

namespace Kestrix {

class SpaceGroup;

// A box [0, xMax) x [0, yMax) x [0, zMax) in fractional coordinates that
// holds at least one symmetric copy of every point of the cell. Used to
// limit the crystal's distance tables, so the smallest box is wanted, not
// the exact asymmetric unit.
class AsymmetricUnit {
public:
    // The whole cell.
    AsymmetricUnit();
    // Recomputes the box for the group (P1 keeps the whole cell).
    void SetSpaceGroup(const SpaceGroup& group);

    float GetXMax() const { return mXMax; }
    float GetYMax() const { return mYMax; }
    float GetZMax() const { return mZMax; }

private:
    float mXMin, mXMax, mYMin, mYMax, mZMin, mZMax;
};

} // namespace Kestrix

#endif
