// The parameter types of the diffraction objects, which the optimiser's
// window fixes by kind before a run.
#include "diffraction/DiffractionTypes.h"

#include <gtest/gtest.h>

#include <string>

using namespace Kestrix;

namespace {
// Runs during static initialisation, whatever the order of the files.
const std::string gWavelengthParentName = gRadiationWavelengthRefParType->GetParent()->GetName();
} // namespace

TEST(DiffractionTypesTest, TreeUnderTheRoot)
{
    // type is a reference, so the loop asks the global handle itself, while parent is a plain
    // pointer taken when the table is filled.
    struct Node {
        const RefParTypeHandle& type;
        const char* name;
        const RefParType* parent;
    };
    const Node nodes[] = {
        {gScattDataRefParType, "Scattering Data", gRootRefParType},
        {gScattDataProfileRefParType, "Profile", gScattDataRefParType},
        {gScattDataProfileTypeRefParType, "Type", gScattDataProfileRefParType},
        {gScattDataProfileWidthRefParType, "Width", gScattDataProfileRefParType},
        {gScattDataProfileAsymRefParType, "Asymmetry", gScattDataProfileRefParType},
        {gScattDataCorrRefParType, "Correction", gScattDataRefParType},
        {gScattDataCorrIntRefParType, "Intensities", gScattDataCorrRefParType},
        {gScattDataCorrIntAbsorpRefParType, "Absorption", gScattDataCorrIntRefParType},
        {gScattDataCorrIntPolarRefParType, "Polarization", gScattDataCorrIntRefParType},
        {gScattDataCorrIntExtinctRefParType, "Extinction", gScattDataCorrIntRefParType},
        {gScattDataCorrPosRefParType, "Reflections Positions", gScattDataCorrRefParType},
        {gScattDataBackgroundRefParType, "Background", gScattDataRefParType},
        {gScaleFactorRefParType, "Scale Factor", gRootRefParType},
        {gRadiationRefParType, "Radiation", gRootRefParType},
        {gRadiationWavelengthRefParType, "Wavelength", gRadiationRefParType},
    };
    for (const Node& n : nodes) {
        EXPECT_EQ(n.name, n.type->GetName());
        // Compared by address, so a second object with the same name would not pass as the parent.
        EXPECT_EQ(n.parent, n.type->GetParent()) << n.name;
        EXPECT_EQ(n.type.Get(), n.type.Get()) << "built once";
        // This has to hold over several links too, as from Absorption through Intensities,
        // Correction and Scattering Data to the root.
        EXPECT_TRUE(n.type->BelongsTo(gRootRefParType));
    }
    EXPECT_TRUE(gScattDataCorrIntAbsorpRefParType->BelongsTo(gScattDataRefParType));
    // Scale Factor hangs directly from the root, beside Scattering Data; sharing an ancestor is
    // not enough to belong.
    EXPECT_FALSE(gScaleFactorRefParType->BelongsTo(gScattDataRefParType));
    // The string was filled by following a handle and then its parent, so a wrong text here means
    // the handle or its parent was not ready that early.
    EXPECT_EQ("Radiation", gWavelengthParentName) << "usable during static initialisation";
}
