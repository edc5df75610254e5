#include <istream>
#include <ostream>

#include "diffraction/Radiation.h"
#include "framework/KestrixException.h"
#include "persistence/XMLQuorTag.h"

namespace Kestrix {

namespace {

// The tube-line ratio that reading a tube name sets.
constexpr float kDefaultTubeRatio = 0.5f;

} // namespace

void Radiation::WriteXML(std::ostream& os, int depth) const
{
    XMLNumberFormat format(os);
    XMLQuorTag tag("Radiation", false, false);
    if (GetSpectrumType() == 1) {
        tag.AddAttribute("XRayTube", mXRayTubeName);
        // Only a ratio that reading the tube name would not restore.
        if (mXRayTubeAlpha2Alpha1Ratio != kDefaultTubeRatio)
            tag.AddAttribute("XRayTubeAlpha2Alpha1Ratio", FormatXMLNumber(mXRayTubeAlpha2Alpha1Ratio));
    }
    WriteXMLIndent(os, depth);
    os << tag << "\n";
    mRadiationType.WriteXML(os, depth + 1);
    os << "\n";
    mSpectrum.WriteXML(os, depth + 1);
    os << "\n";
    WriteXMLNumberElement(os, "LinearPolarRate", mLinearPolarRate, depth + 1);
    os << "\n";
    if (GetSpectrumType() != 0 && GetSpectrumType() != 1) throw KestrixException("This radiation is not implemented !!");
    XMLParameterOf(*this, mWavelength.data(), "Radiation").WriteXML(os, "Wavelength", depth + 1);
    os << "\n";
    tag.SetIsEndTag(true);
    WriteXMLIndent(os, depth);
    os << tag; // the owner ends the line
}

void Radiation::ReadXML(std::istream& is, const XMLQuorTag& tag)
{
    float ratio = kDefaultTubeRatio;
    bool hasRatio = false;
    for (int i = 0; i < tag.GetNbAttribute(); ++i) {
        const std::string& name = tag.GetAttributeName(i);
        // The tube gives type, spectrum and a wavelength; the Par below then
        // gives the wavelength stored.
        if (name == "XRayTube") SetWavelengthByName(tag.GetAttributeValue(i), kDefaultTubeRatio);
        if (name == "XRayTubeAlpha2Alpha1Ratio") hasRatio = ParseXMLNumber(tag.GetAttributeValue(i), ratio);
    }
    if (hasRatio) SetXRayTubeAlpha2Alpha1RatioFromFile(ratio);
    if (tag.IsEmptyTag()) return;
    while (true) {
        const XMLQuorTag child = ReadXMLChildTag(is, "Radiation", "Radiation", GetName());
        if (IsXMLEndTag(child, "Radiation")) break;
        if (child.IsEndTag()) continue;
        const std::string& element = child.GetName();
        std::string name;
        child.FindAttribute("Name", name);
        if (element == "Option") {
            // The choice only: none of the other effects of SetRadiationType.
            if (name == "Radiation") mRadiationType.ReadXML(is, child);
            else if (name == "Spectrum") mSpectrum.ReadXML(is, child);
            else NoteSkippedXMLElement(is, child);
        } else if (element == "LinearPolarRate") {
            // Out-of-range rates of a stored file are clamped with a message.
            ReadXMLNumberElement(is, child, [this](float rate) { SetLinearPolarRateFromFile(rate); });
        } else if (element == "Par" && name == "Wavelength") {
            XMLParameterOf(*this, mWavelength.data(), "Radiation").ReadXML(is, child);
        } else {
            NoteSkippedXMLElement(is, child);
        }
    }
}

} // namespace Kestrix
