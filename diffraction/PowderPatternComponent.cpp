#include "diffraction/PowderPatternComponent.h"

#include "diffraction/PowderPattern.h"

namespace Kestrix {

KESTRIX_DEFINE_OBJREGISTRY(PowderPatternComponent, gPowderPatternComponentRegistry,
                           "List of all PowderPattern Components");

PowderPatternComponent::PowderPatternComponent()
{
    gPowderPatternComponentRegistry.Add(*this);
}

PowderPatternComponent::PowderPatternComponent(const PowderPatternComponent& /*old*/) : RefinableObj()
{
    gPowderPatternComponentRegistry.Add(*this);
}

PowderPatternComponent::~PowderPatternComponent()
{
    gPowderPatternComponentRegistry.Remove(*this);
    // Told here, where this is still a component: the pattern's list holds
    // component pointers, which the base part can no longer be matched to.
    // The pattern is one of its clients only while it holds the component.
    if (mpParentPowderPattern != nullptr &&
        mClientRegistry.Find(static_cast<RefinableObj*>(mpParentPowderPattern)) >= 0)
        mpParentPowderPattern->ComponentDestroyed(*this);
}

const std::string& PowderPatternComponent::GetClassName() const
{
    static const std::string className = "PowderPatternComponent";
    return className;
}

} // namespace Kestrix
