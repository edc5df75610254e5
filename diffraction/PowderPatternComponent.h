#ifndef KESTRIX_DIFFRACTION_POWDERPATTERNCOMPONENT_H
#define KESTRIX_DIFFRACTION_POWDERPATTERNCOMPONENT_H

#include <string>

#include "framework/ObjRegistry.h"
#include "framework/QuorVector.h"
#include "framework/RefinableObj.h"
#include "framework/RefinableObjClock.h"

namespace Kestrix {

class PowderPattern;

// Something a powder pattern sums into its calculated intensities: a
// background (added as it is) or a crystalline phase (multiplied by a scale
// factor). RefinableObj is a virtual base, so that a crystalline phase, which
// is also a ScatteringData, holds a single one.
//
// The calculated pattern is a cache: after CalcPowderPattern it holds one
// value per point of the parent pattern, and the calculation clock is ticked
// only when the values changed, so the pattern can skip its summation.
class PowderPatternComponent : virtual public RefinableObj {
public:
    // Joins gPowderPatternComponentRegistry; not scalable, no parent.
    PowderPatternComponent();
    // A fresh component (the copy shares nothing with old): registered, not
    // scalable, no parent, nothing computed.
    PowderPatternComponent(const PowderPatternComponent& old);
    PowderPatternComponent& operator=(const PowderPatternComponent&) = delete;
    // Leaves gPowderPatternComponentRegistry.
    ~PowderPatternComponent() override;

    // "PowderPatternComponent" here; every component class its own.
    const std::string& GetClassName() const override;
    // Remembers the pattern the component belongs to.
    virtual void SetPowderPattern(PowderPattern& pattern) = 0;
    // CalcPowderPattern, then the calculated pattern.
    virtual const QuorVector<float>& GetCalculatedPattern() const = 0;
    // Brings the calculated pattern up to date.
    virtual void CalcPowderPattern() const = 0;
    // Per reflection, the first and last point index of its integration
    // interval (vectors of equal length); both null when the component has
    // no reflections.
    virtual void GetIntegrationLimits(const QuorVector<long>*& first, const QuorVector<long>*& last) const = 0;
    // The pattern's upper limit of sin(theta)/lambda (1/A).
    virtual void SetMaxSinThetaOvLambda(float limit) = 0;
    // Makes the component ready for a calculation.
    void Prepare() override = 0;

    bool IsScalable() const { return mIsScalable; }
    const RefinableObjClock& GetClockCalc() const { return mClockCalc; }
    const RefinableObjClock& GetClockIntegrationLimits() const { return mClockIntegrationLimits; }
    // The pattern the component belongs to, or null.
    const PowderPattern* GetPowderPattern() const { return mpParentPowderPattern; }

protected:
    // The pattern reads the calculated vector directly, over its active points.
    friend class PowderPattern;

    mutable QuorVector<float> mCalcPattern;
    bool mIsScalable = false;
    mutable RefinableObjClock mClockCalc;
    PowderPattern* mpParentPowderPattern = nullptr;
    mutable RefinableObjClock mClockIntegrationLimits;
};

// Every powder-pattern component in existence, in order of construction
// ("List of all PowderPattern Components"); owns nothing.
KESTRIX_DECLARE_OBJREGISTRY(PowderPatternComponent, gPowderPatternComponentRegistry);

} // namespace Kestrix

#endif
