#ifndef KESTRIX_STRUCTURE_SCATTERER_H
#define KESTRIX_STRUCTURE_SCATTERER_H

#include <string>

#include "framework/ObjRegistry.h"
#include "framework/QuorVector.h"
#include "framework/RefParType.h"
#include "framework/RefinableObj.h"
#include "framework/RefinableObjClock.h"
#include "structure/ScatteringComponentList.h"

namespace Kestrix {

class Crystal;

// Anything that puts scattering components into a crystal: an atom, a
// Z-matrix fragment, a polyhedron. It holds a fractional position, an
// occupancy and its owning crystal; the derived classes create the
// parameters ("x", "y", "z" on mXYZ, an occupancy) and give each the
// scatterer clock, so that every change of the scatterer ticks it.
class Scatterer : virtual public RefinableObj {
public:
    // At 0, 0, 0, occupancy 1, no crystal; joins gScattererRegistry.
    Scatterer();
    // Position, occupancy, crystal and name of old; fresh clocks; joins
    // gScattererRegistry. The derived copy constructors copy the parameters.
    Scatterer(const Scatterer& old);
    Scatterer& operator=(const Scatterer&) = delete;
    // Leaves gScattererRegistry and, deleted directly, its crystal's lists.
    ~Scatterer() override;

    // A new heap copy of the same class, owned by the caller.
    virtual Scatterer* Clone() const = 0;
    const std::string& GetClassName() const override;
    virtual int GetComponentCount() const = 0;
    // Brings the scatterer's own component list up to date and returns it.
    virtual const ScatteringComponentList& GetComponentList() const = 0;
    virtual std::string GetComponentName(int i) const = 0;
    // Move the coordinate through its parameter (MoveTo): a fixed coordinate
    // or an unchanged value leaves everything as it was.
    virtual void SetX(float x);
    virtual void SetY(float y);
    virtual void SetZ(float z);
    void Print() const override = 0;
    // Draws the scatterer and its symmetric copies inside the fractional
    // limits into the display list being built; the base draws nothing.
    virtual void DrawGL(bool onlyIndependentAtoms, float xMin, float xMax, float yMin, float yMax, float zMin,
                        float zMax, bool displayEnantiomer) const;
    virtual void InitRefParList() = 0;
    // The generic scatterer panel.
    WXRefinableObj* WXCreate(wxWindow* parent) override;

    float GetX() const { return mXYZ(0); }
    float GetY() const { return mXYZ(1); }
    float GetZ() const { return mXYZ(2); }
    float GetOccupancy() const { return mOccupancy; }
    // The scatterer clock, ticked by every change of its parameters.
    const RefinableObjClock& GetClock() const { return mClockScatterer; }
    // Ticked each time the scatterer rewrites its component list.
    const RefinableObjClock& GetClockComponentList() const { return mClockComponentList; }
    void SetCrystal(Crystal& crystal) { mpCrystal = &crystal; }
    // The owning crystal; KestrixException while the scatterer has none.
    Crystal& GetCrystal() const;
    bool HasCrystal() const { return mpCrystal != nullptr; }

protected:
    // A coordinate that is not finite would reach every calculation of the
    // crystal: refused (KestrixRefusal naming the scatterer and the value)
    // before anything is set. method: the operation, for the message.
    static void RefuseNonFiniteCoordinates(const std::string& scatterer, float x, float y, float z,
                                           const char* method);

    QuorVector<float> mXYZ;
    float mOccupancy = 1.0f;
    RefinableObjClock mClockScatterer;
    // Rewriting the component list is part of reading it (const).
    mutable RefinableObjClock mClockComponentList;
    Crystal* mpCrystal = nullptr;

private:
    void MoveCoordinate(int i, float value, const char* method);
};

// Every scatterer ("Global Scatterer Registry").
KESTRIX_DECLARE_OBJREGISTRY(Scatterer, gScattererRegistry);

// "Scatterer" and its sub-tree, created in this order.
KESTRIX_DECLARE_REFPARTYPE(gScattererRefParType);     // "Scatterer"
KESTRIX_DECLARE_REFPARTYPE(gTranslationRefParType);   //   "Translation"
KESTRIX_DECLARE_REFPARTYPE(gTranslationXRefParType);  //     "Translation along X"
KESTRIX_DECLARE_REFPARTYPE(gTranslationYRefParType);  //     "Translation along Y"
KESTRIX_DECLARE_REFPARTYPE(gTranslationZRefParType);  //     "Translation along Z"
KESTRIX_DECLARE_REFPARTYPE(gOrientationRefParType);   //   "Orientation"
KESTRIX_DECLARE_REFPARTYPE(gConformationRefParType);  //   "Conformation"
KESTRIX_DECLARE_REFPARTYPE(gBondLengthRefParType);    //     "BondLengths"
KESTRIX_DECLARE_REFPARTYPE(gBondAngleRefParType);     //     "Bond Angles"
KESTRIX_DECLARE_REFPARTYPE(gDihedralAngleRefParType); //     "Dihedral Angles " (trailing blank)
KESTRIX_DECLARE_REFPARTYPE(gOrthXRefParType);         //   "Orth. X coordinates"
KESTRIX_DECLARE_REFPARTYPE(gOrthYRefParType);         //   "Orth. Y coordinates"
KESTRIX_DECLARE_REFPARTYPE(gOrthZRefParType);         //   "Orth. Z coordinates"
KESTRIX_DECLARE_REFPARTYPE(gOccupancyRefParType);     //   "Occupancy"

} // namespace Kestrix

#endif
