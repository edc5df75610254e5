#ifndef KESTRIX_DIFFRACTION_RADIATION_H
#define KESTRIX_DIFFRACTION_RADIATION_H

#include <iosfwd>
#include <string>

#include "diffraction/RadiationWindowHooks.h"
#include "framework/QuorVector.h"
#include "framework/RefObjOpt.h"
#include "framework/RefinableObj.h"
#include "framework/RefinableObjClock.h"

namespace Kestrix {

// The incident beam of one diffraction experiment: neutrons or X-rays, one
// wavelength or the two lines of an X-ray tube, and the beam's linear
// polarisation. Every data set owns one.
// Bodies in diffraction/Radiation.cpp, RadiationWindowHooks.cpp and persistence/RadiationXML.cpp.
class Radiation : public RefinableObj {
public:
    // X-rays, monochromatic, 1 A, tube ratio 0.5, no polarisation.
    Radiation();
    // A working copy with its own options and "Wavelength" parameter, the
    // source's settings and fresh clocks (the wavelength clock ticked).
    Radiation(const Radiation& old);
    Radiation& operator=(const Radiation&) = delete;
    ~Radiation() override;

    const std::string& GetClassName() const override;
    // Declares the options "Radiation" and "Spectrum" and the parameter "Wavelength".
    void InitOptions();

    // 0 neutron, 1 X-ray (2, electron, is known but not offered).
    int GetRadiationType() const { return mRadiationType.GetChoice(); }
    // Neutrons also clear the linear polarisation rate.
    void SetRadiationType(int type);
    // 0 monochromatic, 1 X-ray tube.
    int GetSpectrumType() const { return mSpectrum.GetChoice(); }

    // One element (callers use element 0); for a tube, the intensity-weighted
    // mean of the two lines.
    const QuorVector<float>& GetWavelength() const { return mWavelength; }
    // Stores lambda and ticks the wavelength clock, even for the same value.
    void SetWavelength(float lambda);
    // A name of fewer than 3 characters names an anode ("Cu": both K-alpha
    // lines, second/first intensity ratio `ratio`, X-ray tube spectrum);
    // otherwise one line of the tube table ("CuA1": monochromatic). Case is
    // ignored. A name the table lacks is reported to the user and the
    // radiation is left as it was; a negative or undefined ratio for an
    // anode throws KestrixException, also leaving it unchanged.
    void SetWavelengthByName(const std::string& name, float ratio = 0.5f);
    // The name last given to SetWavelengthByName.
    const std::string& GetXRayTubeName() const { return mXRayTubeName; }

    // Wavelength of the tube's second line minus that of its first (A).
    float GetXRayTubeDeltaLambda() const { return mXRayTubeDeltaLambda; }
    // Intensity of the tube's second line over that of its first.
    float GetXRayTubeAlpha2Alpha1Ratio() const { return mXRayTubeAlpha2Alpha1Ratio; }
    // Degree of linear polarisation, in (-1, 1].
    float GetLinearPolarRate() const { return mLinearPolarRate; }

    // Setters for code and windows: a value outside the allowed range (or
    // not a number) throws KestrixException naming it and changes nothing.
    void SetXRayTubeDeltaLambda(float deltaLambda);
    // Refuses a ratio below 0.
    void SetXRayTubeAlpha2Alpha1Ratio(float ratio);
    // Refuses a rate outside (-1, 1].
    void SetLinearPolarRate(float rate);
    // Setters for values read from a file, which must still load: a value
    // outside the range is brought to its nearest allowed value (an undefined
    // one to the default) with a message to the user.
    void SetXRayTubeAlpha2Alpha1RatioFromFile(float ratio);
    void SetLinearPolarRateFromFile(float rate);

    const RefinableObjClock& GetClockWavelength() const { return mClockWavelength; }
    // The clock of the "Radiation" option.
    const RefinableObjClock& GetClockRadiationType() const { return mRadiationType.GetClock(); }

    // One line: "Radiation: X-Ray,Wavelength= monochromatic: 1".
    void Print() const override;
    // The "Radiation" element of the working-set files, written without the
    // line end after its end tag (the owner's element writes it).
    void WriteXML(std::ostream& os, int depth) const override;
    void ReadXML(std::istream& is, const XMLQuorTag& tag) override;

    // The radiation's window is the one-line row WXRadiation inside the panel
    // of the data set that owns it; being a plain row, not a refinable-object
    // panel, it is kept apart from RefinableObj's window. A new row replaces
    // the previous one. The generic panel stays reachable for a plain parent.
    using RefinableObj::WXCreate;
    WXRadiation* WXCreate(WXRefinableObj* ownerPanel);
    WXRadiation* WXGetRadiationWindow() const;
    // Forgets the row without deleting it (called by the row's destructor).
    void WXDetachRadiationWindow();
    // Also lets the row copy the radiation's values (any thread).
    void RefreshDisplay() override;

private:
    RefObjOpt mRadiationType;
    RefObjOpt mSpectrum;
    // Exactly one element, never reallocated: the parameter points into it.
    QuorVector<float> mWavelength;
    std::string mXRayTubeName;
    float mXRayTubeDeltaLambda;
    float mXRayTubeAlpha2Alpha1Ratio;
    float mLinearPolarRate;
    RefinableObjClock mClockWavelength;
    // Deletes the row with the radiation.
    RadiationWindowLink mRadiationWindow;
};

} // namespace Kestrix

#endif
