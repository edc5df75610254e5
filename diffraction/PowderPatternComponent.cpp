#include "diffraction/PowderPatternComponent.h"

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
}

const std::string& PowderPatternComponent::GetClassName() const
{
    static const std::string className = "PowderPatternComponent";
    return className;
}

} // namespace Kestrix
