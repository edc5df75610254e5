/*
 * Holds the settings of an incident beam and keeps them consistent when they change. Both
 * constructors give the wavelength its single element before registering the options and the
 * parameter that points at it. Choosing a tube or line by name sets type, spectrum, polarisation
 * and wavelength together, and the wavelength clock is ticked after the new value is stored. Bad
 * values are handled in two ways: the ordinary setters throw before changing anything, while the
 * file setters substitute an allowed value and tell the user.
 */
#include "diffraction/Radiation.h"

#include <cmath>
#include <iostream>
#include <sstream>

#include "diffraction/DiffractionTypes.h"
#include "framework/KestrixException.h"
#include "framework/RefinablePar.h"
#include "tables/elements/ElementTables.h"

namespace Kestrix {

namespace {

// Option and choice names live for the whole run: options keep pointers to them.
const std::string& RadiationOptionName()
{
    static const std::string name("Radiation");
    return name;
}
const std::string* RadiationChoiceNames()
{
    // The order fixes the meaning of the stored choice: 0 is neutron and 1 is X-ray, the numbers
    // used in SetRadiationType and Print.
    static const std::string names[2] = {"Neutron", "X-Ray"};
    return names;
}
const std::string& SpectrumOptionName()
{
    static const std::string name("Spectrum");
    return name;
}
const std::string* SpectrumChoiceNames()
{
    static const std::string names[2] = {"Monochromatic", "X-Ray Tube"};
    return names;
}

std::string FloatText(float v)
{
    std::ostringstream os;
    os << v;
    return os.str();
}

bool IsValidPolarRate(float rate)
{
    return rate > -1.0f && rate <= 1.0f; // false for NaN too
}

} // namespace

// InitOptions must come after mWavelength is sized, because it takes the address of the element,
// and before SetChoice, because it sets up the two options.
Radiation::Radiation()
    : mWavelength(1), mXRayTubeDeltaLambda(0.0f), mXRayTubeAlpha2Alpha1Ratio(0.5f), mLinearPolarRate(0.0f)
{
    mWavelength(0) = 1.0f;
    InitOptions();
    mRadiationType.SetChoice(1);
    mSpectrum.SetChoice(0);
}

// The base is default-constructed rather than copied, so the options and the parameter registered
// here are this object's own and not the source's. The choices are then carried over one by one.
Radiation::Radiation(const Radiation& old)
    : RefinableObj(),
      mWavelength(old.mWavelength),
      mXRayTubeName(old.mXRayTubeName),
      mXRayTubeDeltaLambda(old.mXRayTubeDeltaLambda),
      mXRayTubeAlpha2Alpha1Ratio(old.mXRayTubeAlpha2Alpha1Ratio),
      mLinearPolarRate(old.mLinearPolarRate)
{
    // Restores the one-element rule before InitOptions takes the data pointer; resizing afterwards
    // could leave the parameter pointing at freed memory.
    if (mWavelength.size() != 1) {
        mWavelength.resize(1);
        mWavelength(0) = 1.0f;
    }
    InitOptions();
    mRadiationType.SetChoice(old.mRadiationType.GetChoice());
    mSpectrum.SetChoice(old.mSpectrum.GetChoice());
    mClockWavelength.Tick();
}

Radiation::~Radiation() = default;

const std::string& Radiation::GetClassName() const
{
    static const std::string name("Radiation");
    return name;
}

void Radiation::InitOptions()
{
    mRadiationType.Init(2, &RadiationOptionName(), RadiationChoiceNames());
    AddOption(&mRadiationType);
    mSpectrum.Init(2, &SpectrumOptionName(), SpectrumChoiceNames());
    AddOption(&mSpectrum);

    RefinablePar par("Wavelength", mWavelength.data(), 0.05f, 20.0f, gRadiationWavelengthRefParType, 0, true,
                     true, true, false, 1.0f, 1.0f);
    par.SetDerivStep(1e-4f);
    // The parameter gets the same clock that SetWavelength ticks, so code watching for a new
    // wavelength has one clock to compare.
    par.SetClock(mClockWavelength);
    AddPar(par);
}

void Radiation::SetRadiationType(int type)
{
    mRadiationType.SetChoice(type);
    // The old rate is not kept: switching back to X-rays leaves it at 0 until it is set again.
    if (type == 0) mLinearPolarRate = 0.0f;
}

void Radiation::SetWavelength(float lambda)
{
    mWavelength(0) = lambda;
    mClockWavelength.Tick();
}

// An unknown name returns with a message before the ratio is looked at, so the exception for a bad
// ratio arises only for an anode found in the table.
void Radiation::SetWavelengthByName(const std::string& name, float ratio)
{
    // Everything is looked up and checked before the radiation changes.
    const bool anode = name.size() < 3;
    float lambda = 0.0f;
    float deltaLambda = mXRayTubeDeltaLambda;
    if (anode) {
        const TubeWavelength* line1 = FindTubeWavelength((name + "A1").c_str());
        const TubeWavelength* line2 = FindTubeWavelength((name + "A2").c_str());
        if (line1 == nullptr || line2 == nullptr) {
            gUserMessageHook("Radiation::SetWavelengthByName(): no X-ray tube \"" + name +
                             "\" in the table of tube wavelengths; the radiation is left unchanged.");
            return;
        }
        // The negated test catches NaN as well. Infinity is refused because ratio / (ratio + 1)
        // would become infinity over infinity, which is NaN.
        if (!(ratio >= 0.0f) || std::isinf(ratio)) {
            throw KestrixRefusal("Radiation::SetWavelengthByName(): the Alpha2/Alpha1 ratio " +
                                 FloatText(ratio) + " of tube \"" + name + "\" must be 0 or more");
        }
        deltaLambda = line2->wavelength - line1->wavelength;
        // This is the mean (l1 + ratio * l2) / (1 + ratio), rearranged. A ratio of 0.5 moves it
        // 0.5 / 1.5, one third of the way from the first line to the second; a ratio of 0 gives
        // the first line.
        lambda = line1->wavelength + deltaLambda * ratio / (ratio + 1.0f);
    } else {
        const TubeWavelength* line = FindTubeWavelength(name.c_str());
        if (line == nullptr) {
            gUserMessageHook("Radiation::SetWavelengthByName(): no X-ray line \"" + name +
                             "\" in the table of tube wavelengths; the radiation is left unchanged.");
            return;
        }
        lambda = line->wavelength;
    }

    // Nothing from here on looks up or refuses a value. A single line leaves the stored tube ratio
    // and delta lambda as they were.
    mXRayTubeName = name;
    mRadiationType.SetChoice(1);
    mLinearPolarRate = 0.0f;
    if (anode) {
        mSpectrum.SetChoice(1);
        mXRayTubeAlpha2Alpha1Ratio = ratio;
        mXRayTubeDeltaLambda = deltaLambda;
    } else {
        mSpectrum.SetChoice(0);
    }
    mWavelength(0) = lambda;
    mClockWavelength.Tick();
}

// Accepts negative differences. Only the difference is stored: the mean wavelength and its clock
// stay as they are, and the same holds for the ratio setter below.
void Radiation::SetXRayTubeDeltaLambda(float deltaLambda)
{
    if (!std::isfinite(deltaLambda)) {
        throw KestrixRefusal("Radiation::SetXRayTubeDeltaLambda(): the tube's delta lambda " +
                             FloatText(deltaLambda) + " is not a number");
    }
    mXRayTubeDeltaLambda = deltaLambda;
}

void Radiation::SetXRayTubeAlpha2Alpha1Ratio(float ratio)
{
    if (!(ratio >= 0.0f) || std::isinf(ratio)) {
        throw KestrixRefusal("Radiation::SetXRayTubeAlpha2Alpha1Ratio(): the Alpha2/Alpha1 ratio " +
                             FloatText(ratio) + " must be 0 or more");
    }
    mXRayTubeAlpha2Alpha1Ratio = ratio;
}

void Radiation::SetLinearPolarRate(float rate)
{
    if (!IsValidPolarRate(rate)) {
        throw KestrixRefusal("Radiation::SetLinearPolarRate(): the linear polarisation rate " +
                             FloatText(rate) + " must lie in (-1, 1]");
    }
    mLinearPolarRate = rate;
}

void Radiation::SetXRayTubeAlpha2Alpha1RatioFromFile(float ratio)
{
    float value = ratio;
    // The order matters for infinities: minus infinity is caught by the negative test and becomes
    // 0, while plus infinity reaches the last test and gets the default 0.5.
    if (std::isnan(ratio)) value = 0.5f;
    else if (ratio < 0.0f) value = 0.0f;
    else if (std::isinf(ratio)) value = 0.5f;
    // NaN compares unequal to everything, so a replaced NaN is reported too; a ratio kept as read
    // passes silently.
    if (!(value == ratio)) {
        gUserMessageHook("Radiation: the Alpha2/Alpha1 ratio " + FloatText(ratio) +
                         " read from the file is not allowed; it is set to " + FloatText(value));
    }
    mXRayTubeAlpha2Alpha1Ratio = value;
}

void Radiation::SetLinearPolarRateFromFile(float rate)
{
    float value = rate;
    if (std::isnan(rate)) value = 0.0f;
    else if (rate > 1.0f) value = 1.0f;
    // -1 itself would make the polarisation factor divide by zero.
    else if (rate <= -1.0f) value = std::nextafter(-1.0f, 0.0f);
    if (!(value == rate)) {
        gUserMessageHook("Radiation: the linear polarisation rate " + FloatText(rate) +
                         " read from the file lies outside (-1, 1]; it is set to " + FloatText(value));
    }
    mLinearPolarRate = value;
}

void Radiation::Print() const
{
    std::cout << "Radiation:" << " ";
    switch (GetRadiationType()) {
    case 0: std::cout << "Neutron,"; break;
    case 1: std::cout << "X-Ray,"; break;
    case 2: std::cout << "Electron,"; break;
    default: break;
    }
    std::cout << "Wavelength=" << " ";
    switch (GetSpectrumType()) {
    case 0: std::cout << "monochromatic:" << " " << mWavelength(0); break;
    case 1:
        std::cout << "tube:" << " " << mXRayTubeName << ", Alpha1/Alpha2= " << mXRayTubeAlpha2Alpha1Ratio;
        break;
    default: break;
    }
    std::cout << std::endl;
}

} // namespace Kestrix
