/*
 * Builds the tree of parameter types for the diffraction objects and gives each node a global
 * name. The tree is one object, made at the first call of Types() and shared by the definitions at
 * the end, which pick their node out of it. Each node takes the address of its parent, so the
 * nesting is fixed by the constructor arguments alone.
 */
#include "diffraction/DiffractionTypes.h"

namespace Kestrix {

namespace {

// Members in tree order, so that each parent exists before its children.
struct DiffractionTypes {
    RefParType scattData{gRootRefParType, "Scattering Data"};
    RefParType profile{&scattData, "Profile"};
    RefParType profileType{&profile, "Type"};
    RefParType profileWidth{&profile, "Width"};
    RefParType profileAsym{&profile, "Asymmetry"};
    RefParType corr{&scattData, "Correction"};
    RefParType corrInt{&corr, "Intensities"};
    RefParType corrIntAbsorp{&corrInt, "Absorption"};
    RefParType corrIntPolar{&corrInt, "Polarization"};
    RefParType corrIntExtinct{&corrInt, "Extinction"};
    RefParType corrPos{&corr, "Reflections Positions"};
    RefParType background{&scattData, "Background"};
    // Hangs from the root and not from "Scattering Data", so scales form a branch of their own,
    // which PowderPattern::FillGeneGroups tests for.
    RefParType scale{gRootRefParType, "Scale Factor"};
    RefParType radiation{gRootRefParType, "Radiation"};
    RefParType wavelength{&radiation, "Wavelength"};
};

const DiffractionTypes& Types()
{
    // Never deleted, so pointers to the types stay valid even while static objects are destroyed
    // at exit.
    static const DiffractionTypes* types = new DiffractionTypes;
    return *types;
}

} // namespace

// A new type needs a member above, a definition here and a declaration in the header.
KESTRIX_DEFINE_REFPARTYPE(gScattDataRefParType, Types().scattData);
KESTRIX_DEFINE_REFPARTYPE(gScattDataProfileRefParType, Types().profile);
KESTRIX_DEFINE_REFPARTYPE(gScattDataProfileTypeRefParType, Types().profileType);
KESTRIX_DEFINE_REFPARTYPE(gScattDataProfileWidthRefParType, Types().profileWidth);
KESTRIX_DEFINE_REFPARTYPE(gScattDataProfileAsymRefParType, Types().profileAsym);
KESTRIX_DEFINE_REFPARTYPE(gScattDataCorrRefParType, Types().corr);
KESTRIX_DEFINE_REFPARTYPE(gScattDataCorrIntRefParType, Types().corrInt);
KESTRIX_DEFINE_REFPARTYPE(gScattDataCorrIntAbsorpRefParType, Types().corrIntAbsorp);
KESTRIX_DEFINE_REFPARTYPE(gScattDataCorrIntPolarRefParType, Types().corrIntPolar);
KESTRIX_DEFINE_REFPARTYPE(gScattDataCorrIntExtinctRefParType, Types().corrIntExtinct);
KESTRIX_DEFINE_REFPARTYPE(gScattDataCorrPosRefParType, Types().corrPos);
KESTRIX_DEFINE_REFPARTYPE(gScattDataBackgroundRefParType, Types().background);
KESTRIX_DEFINE_REFPARTYPE(gScaleFactorRefParType, Types().scale);
KESTRIX_DEFINE_REFPARTYPE(gRadiationRefParType, Types().radiation);
KESTRIX_DEFINE_REFPARTYPE(gRadiationWavelengthRefParType, Types().wavelength);

} // namespace Kestrix
