#ifndef KESTRIX_STRUCTURE_SCATTERINGPOWER_H
#define KESTRIX_STRUCTURE_SCATTERINGPOWER_H

#include <string>

#include "framework/ObjRegistry.h"
#include "framework/QuorMatrix.h"
#include "framework/QuorVector.h"
#include "framework/RefParType.h"
#include "framework/RefinableObj.h"
#include "framework/RefinableObjClock.h"

namespace Kestrix {

class ReflectionData;

// How one kind of scatterer scatters the beam: its scattering factor, its
// temperature factor and its resonant terms for every reflection of a data
// set. Scatterers point to powers and share them; a crystal owns the powers
// its scatterers use. Every power takes the next index of a global table of
// 1000 entries, never reused, so that the diffraction calculation can keep
// per-power arrays and reach a power from its index.
class ScatteringPower : virtual public RefinableObj {
public:
    // Takes the next index; KestrixException when the 1000 indices of the
    // run are used up (nothing is then registered).
    ScatteringPower();
    ScatteringPower(const ScatteringPower&) = delete;
    ScatteringPower& operator=(const ScatteringPower&) = delete;
    // Clears the index's in-use flag (the index is not handed out again).
    ~ScatteringPower() override;

    const std::string& GetClassName() const override;

    // One element per reflection of data, in the data's reflection order.
    // The integer is -1 at every call and read by no implementation.
    virtual QuorVector<float> GetScatteringFactor(const ReflectionData& data, int spectrumIndex = -1) const = 0;
    virtual QuorVector<float> GetTemperatureFactor(const ReflectionData& data, int spectrumIndex = -1) const = 0;
    // f' and f'' as 1 x 1 matrices.
    virtual QuorMatrix<float> GetResonantTermReal(const ReflectionData& data, int spectrumIndex = -1) const = 0;
    virtual QuorMatrix<float> GetResonantTermImag(const ReflectionData& data, int spectrumIndex = -1) const = 0;
    // The name here; the element symbol for an atomic power.
    virtual const std::string& GetSymbol() const;
    // Radius (A) used to draw the scatterers of this power.
    virtual float GetRadius() const = 0;
    // All parameters of one power share one gene group.
    void FillGeneGroups(RefinableObj& list, QuorVector<unsigned int>& groups, unsigned int& firstGroup) override;
    virtual void InitRefParList() = 0;
    // Colour name "White".
    virtual void SetDefaultColour();
    // RGB from gColourTable by the colour name (white, with a message, when absent).
    virtual void ResolveRGBColour();

    float GetBiso() const { return mBiso; }
    // Ticks the clock: the caller is about to change Biso.
    float& GetBisoRef();
    // Powers with equal indices count as the same kind of atom for the
    // crystal's occupancy correction and anti-bump cost.
    int GetDynPopCorrIndex() const { return mDynPopCorrIndex; }
    // Ticked when that index changes (a new element), which regroups the
    // crystal's components.
    const RefinableObjClock& GetDynPopCorrIndexClock() const { return mClockDynPopCorrIndex; }
    int GetPowerIndex() const { return mScatteringPowerId; }
    // Ticked by every change of the scattering data (element, Biso); colour
    // changes do not tick it.
    const RefinableObjClock& GetClock() const { return mClock; }
    const std::string& GetColourName() const { return mColourName; }
    // Red, green, blue, each in 0..1.
    const float* GetRGBColour() const { return mColourRGB; }
    // Keeps the colour name; ticks no clock.
    void SetRGBColour(float r, float g, float b);

protected:
    // Ticks the index clock when the index differs.
    void SetDynPopCorrIndex(int index);

    int mDynPopCorrIndex = 0;
    RefinableObjClock mClockDynPopCorrIndex;
    float mBiso = 1.0f;
    bool mIsIsotropic = true;
    int mScatteringPowerId;
    RefinableObjClock mClock;
    std::string mColourName;
    float mColourRGB[3] = {1.0f, 1.0f, 1.0f};
};

// Size of the global table: the number of powers one run can create.
constexpr int gMaxScatteringPowerCount = 1000;
// The power holding each index (entries of destroyed powers stay).
extern ScatteringPower* gScatteringPowerTable[gMaxScatteringPowerCount];
// Whether the power of each index still exists.
extern bool gScatteringPowerInUse[gMaxScatteringPowerCount];
// The next index to hand out; only ever increases.
extern int gNextScatteringPowerId;

#ifdef KESTRIX_FUZZ
// Fuzz builds only: the next index becomes one past the highest index in
// use, so that a fuzzing process, which makes and deletes powers for every
// input, does not run out of them and test only the limit's refusal.
void ReuseFreeScatteringPowerIndices();
// How often a power could not be made for want of an index.
extern long gScatteringPowerLimitRefusals;
#endif

// The power holding index; an index not in use (or outside the table) lists
// the in-use flags on standard output and throws KestrixException.
ScatteringPower* GetScatteringPower(int index);

// Every scattering power of any class ("Global ScatteringPower Registry").
KESTRIX_DECLARE_OBJREGISTRY(ScatteringPower, gScatteringPowerRegistry);

// "Scattering Power" > "Resonant Scatt.", "Temperature" > "Isotropic" > "Anisotropic".
KESTRIX_DECLARE_REFPARTYPE(gScatteringPowerRefParType);
KESTRIX_DECLARE_REFPARTYPE(gResonantScattRefParType);
KESTRIX_DECLARE_REFPARTYPE(gTemperatureRefParType);
KESTRIX_DECLARE_REFPARTYPE(gIsotropicRefParType);
KESTRIX_DECLARE_REFPARTYPE(gAnisotropicRefParType);

} // namespace Kestrix

#endif
