/*
 * Implements the shared base of everything that places scattering components in a crystal. It
 * builds a tree of parameter types on first use, and each scatterer enters a global registry when
 * constructed and leaves it when destroyed. The coordinate setters all go through one helper that
 * refuses non-finite values, then moves the parameter bound to that element of the position
 * vector. The crystal pointer is shared state: copies take it over, and the destructor uses it to
 * notify the crystal that holds the object.
 */
#include "structure/Scatterer.h"

#include <cmath>
#include <string>

#include "framework/KestrixException.h"
#include "framework/RefinablePar.h"
#include "structure/Crystal.h"
#include "structure/ScattererWindowHooks.h"

namespace Kestrix {

KESTRIX_DEFINE_OBJREGISTRY(Scatterer, gScattererRegistry, "Global Scatterer Registry");

namespace {
// Members are constructed in declaration order, and each child takes its parent's address, so a
// parent has to stay above its children. Reordering also changes the order in which the types are
// created.
struct ScattererTypes {
    RefParType scatterer{gRootRefParType, "Scatterer"};
    RefParType translation{&scatterer, "Translation"};
    RefParType translationX{&translation, "Translation along X"};
    RefParType translationY{&translation, "Translation along Y"};
    RefParType translationZ{&translation, "Translation along Z"};
    RefParType orientation{&scatterer, "Orientation"};
    RefParType conformation{&scatterer, "Conformation"};
    RefParType bondLength{&conformation, "BondLengths"};
    RefParType bondAngle{&conformation, "Bond Angles"};
    RefParType dihedralAngle{&conformation, "Dihedral Angles "};
    RefParType orthX{&scatterer, "Orth. X coordinates"};
    RefParType orthY{&scatterer, "Orth. Y coordinates"};
    RefParType orthZ{&scatterer, "Orth. Z coordinates"};
    RefParType occupancy{&scatterer, "Occupancy"};
};
const ScattererTypes& Types()
{
    // Created on the first call, so initialisers in other source files can use it whatever their
    // order. It is never deleted, so references to the types stay valid during static destruction.
    static const ScattererTypes* types = new ScattererTypes;
    return *types;
}
} // namespace

KESTRIX_DEFINE_REFPARTYPE(gScattererRefParType, Types().scatterer);
KESTRIX_DEFINE_REFPARTYPE(gTranslationRefParType, Types().translation);
KESTRIX_DEFINE_REFPARTYPE(gTranslationXRefParType, Types().translationX);
KESTRIX_DEFINE_REFPARTYPE(gTranslationYRefParType, Types().translationY);
KESTRIX_DEFINE_REFPARTYPE(gTranslationZRefParType, Types().translationZ);
KESTRIX_DEFINE_REFPARTYPE(gOrientationRefParType, Types().orientation);
KESTRIX_DEFINE_REFPARTYPE(gConformationRefParType, Types().conformation);
KESTRIX_DEFINE_REFPARTYPE(gBondLengthRefParType, Types().bondLength);
KESTRIX_DEFINE_REFPARTYPE(gBondAngleRefParType, Types().bondAngle);
KESTRIX_DEFINE_REFPARTYPE(gDihedralAngleRefParType, Types().dihedralAngle);
KESTRIX_DEFINE_REFPARTYPE(gOrthXRefParType, Types().orthX);
KESTRIX_DEFINE_REFPARTYPE(gOrthYRefParType, Types().orthY);
KESTRIX_DEFINE_REFPARTYPE(gOrthZRefParType, Types().orthZ);
KESTRIX_DEFINE_REFPARTYPE(gOccupancyRefParType, Types().occupancy);

Scatterer::Scatterer() : mXYZ(3)
{
    mXYZ = 0.0f;
    gScattererRegistry.Add(*this);
}

// The clocks are left out of the initialiser list, so a copy starts with its own. Since the class
// is abstract and RefinableObj is a virtual base, the most derived class constructs that base and
// the RefinableObj() written here is skipped.
Scatterer::Scatterer(const Scatterer& old)
    : RefinableObj(), mXYZ(old.mXYZ), mOccupancy(old.mOccupancy), mpCrystal(old.mpCrystal)
{
    // The name is taken as it is: the sub-object registry keeps its own name.
    mName = old.mName;
    gScattererRegistry.Add(*this);
}

Scatterer::~Scatterer()
{
    gScattererRegistry.Remove(*this);
    // Told here, where this is still a Scatterer: the crystal's list holds
    // Scatterer pointers, which the base part can no longer be matched to.
    // A copy shares the pointer without being in the crystal: only the
    // crystal holding it (one of its clients) is told.
    if (mpCrystal != nullptr && mClientRegistry.Find(static_cast<RefinableObj*>(mpCrystal)) >= 0)
        mpCrystal->ScattererDestroyed(*this);
}

const std::string& Scatterer::GetClassName() const
{
    static const std::string className = "Scatterer";
    return className;
}

void Scatterer::RefuseNonFiniteCoordinates(const std::string& scatterer, float x, float y, float z,
                                           const char* method)
{
    // The array index also picks the letter for the message: i = 1 gives "xyz"[1], which is 'y'.
    // The first non-finite value throws, so later ones go unreported.
    const float xyz[3] = {x, y, z};
    for (int i = 0; i < 3; ++i) {
        if (std::isfinite(xyz[i])) continue;
        throw KestrixRefusal(std::string(method) + ": the coordinate " + "xyz"[i] + " of scatterer \"" + scatterer +
                             "\" cannot be " + std::to_string(xyz[i]));
    }
}

void Scatterer::MoveCoordinate(int i, float value, const char* method)
{
    if (!std::isfinite(value)) {
        // The other two coordinates are passed as 0, which is finite, so the message names the
        // right one: SetY(NaN) passes (0, NaN, 0) and reports y. This call throws, so the
        // parameter is not touched.
        RefuseNonFiniteCoordinates(GetName(), i == 0 ? value : 0.0f, i == 1 ? value : 0.0f, i == 2 ? value : 0.0f,
                                   (std::string("Scatterer::") + method).c_str());
    }
    // The parameter is found by the address of the vector element, so a derived class must have
    // created one on mXYZ(i) before a setter is called.
    RefinablePar* par = GetPar(&mXYZ(i));
    if (par == nullptr)
        throw KestrixRefusal(std::string("Scatterer::") + method + ": scatterer " + GetName() +
                             " has no parameter for this coordinate");
    par->MoveTo(value);
}

void Scatterer::SetX(float x) { MoveCoordinate(0, x, "SetX()"); }
void Scatterer::SetY(float y) { MoveCoordinate(1, y, "SetY()"); }
void Scatterer::SetZ(float z) { MoveCoordinate(2, z, "SetZ()"); }

void Scatterer::DrawGL(bool, float, float, float, float, float, float, bool) const {}

WXRefinableObj* Scatterer::WXCreate(wxWindow* parent)
{
    const ScattererWindowHooks& hooks = GetScattererWindowHooks();
    // An empty std::function tests false; calling it would throw std::bad_function_call instead of
    // this refusal, which names the scatterer.
    if (!hooks.createScattererWindow)
        throw KestrixRefusal("Scatterer::WXCreate(): no window library to show scatterer " + GetName());
    mWindow = hooks.createScattererWindow(parent, this);
    return mWindow;
}

Crystal& Scatterer::GetCrystal() const
{
    if (mpCrystal == nullptr)
        throw KestrixRefusal("Scatterer::GetCrystal(): scatterer " + GetName() + " belongs to no crystal");
    return *mpCrystal;
}

} // namespace Kestrix
