#ifndef KESTRIX_DIFFRACTION_DIFFRACTIONTYPES_H
#define KESTRIX_DIFFRACTION_DIFFRACTIONTYPES_H

#include "framework/RefParType.h"

namespace Kestrix {

// Parameter types of the diffraction objects: three branches of the root,
// "Scattering Data", "Scale Factor" and "Radiation". The optimiser's window
// fixes parameters by several of them before a run.
KESTRIX_DECLARE_REFPARTYPE(gScattDataRefParType);               // "Scattering Data"
KESTRIX_DECLARE_REFPARTYPE(gScattDataProfileRefParType);        //   "Profile"
KESTRIX_DECLARE_REFPARTYPE(gScattDataProfileTypeRefParType);    //     "Type"
KESTRIX_DECLARE_REFPARTYPE(gScattDataProfileWidthRefParType);   //     "Width"
KESTRIX_DECLARE_REFPARTYPE(gScattDataProfileAsymRefParType);    //     "Asymmetry"
KESTRIX_DECLARE_REFPARTYPE(gScattDataCorrRefParType);           //   "Correction"
KESTRIX_DECLARE_REFPARTYPE(gScattDataCorrIntRefParType);        //     "Intensities"
KESTRIX_DECLARE_REFPARTYPE(gScattDataCorrIntAbsorpRefParType);  //       "Absorption"
KESTRIX_DECLARE_REFPARTYPE(gScattDataCorrIntPolarRefParType);   //       "Polarization"
KESTRIX_DECLARE_REFPARTYPE(gScattDataCorrIntExtinctRefParType); //       "Extinction"
KESTRIX_DECLARE_REFPARTYPE(gScattDataCorrPosRefParType);        //     "Reflections Positions"
KESTRIX_DECLARE_REFPARTYPE(gScattDataBackgroundRefParType);     //   "Background"
KESTRIX_DECLARE_REFPARTYPE(gScaleFactorRefParType);             // "Scale Factor"
KESTRIX_DECLARE_REFPARTYPE(gRadiationRefParType);               // "Radiation"
KESTRIX_DECLARE_REFPARTYPE(gRadiationWavelengthRefParType);     //   "Wavelength"

} // namespace Kestrix

#endif
