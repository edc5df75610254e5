/*
 * Saves a crystalline phase of a powder pattern as a PowderPatternCrystal element and restores it.
 * The writer puts name, crystal and the imaginary-scattering flag in attributes, then writes the
 * profile option, six numeric parameters and, if it has phases, the texture as child elements. The
 * reader takes the attributes first and refuses an object left without a crystal, then hands each
 * child to the member that can read it until the matching end tag. Writer and reader use the same
 * table of names and fields, so parameters are matched by name and their order in the file does
 * not matter.
 */
#include <algorithm>
#include <istream>
#include <ostream>

#include "diffraction/PowderPatternDiffraction.h"
#include "framework/KestrixException.h"
#include "persistence/XMLQuorTag.h"
#include "structure/Crystal.h"

namespace Kestrix {

void PowderPatternDiffraction::WriteXML(std::ostream& os, int depth) const
{
    XMLNumberFormat format(os);
    XMLQuorTag tag("PowderPatternCrystal", false, false);
    tag.AddAttribute("Name", GetName());
    // Without a crystal the element is still written, so that a save never
    // fails for it; reading such an element is refused.
    if (HasCrystal()) tag.AddAttribute("Crystal", GetCrystal().GetName());
    tag.AddAttribute("IgnoreImagScattFact", GetIgnoreImagScattFact() ? "1" : "0");
    WriteXMLIndent(os, depth);
    os << tag << "\n";
    mOptProfileType.WriteXML(os, depth + 1);
    os << "\n";
    // The two arrays are paired by index: &mEta0 at index 3 goes out as "Eta0". A name changed
    // here must be changed in ReadXML as well, or the stored value is skipped on loading.
    const float* values[6] = {&mU, &mV, &mW, &mEta0, &mEta1, &mGlobalBiso};
    static const char* const names[6] = {"U", "V", "W", "Eta0", "Eta1", "globalBiso"};
    for (int i = 0; i < 6; ++i) {
        XMLParameterOf(*this, values[i], "PowderPatternCrystal").WriteXML(os, names[i], depth + 1);
        os << "\n";
    }
    if (mCorrTextureMarchDollase.GetPhaseCount() > 0) {
        mCorrTextureMarchDollase.WriteXML(os, depth + 1);
        os << "\n";
    }
    tag.SetIsEndTag(true);
    WriteXMLIndent(os, depth);
    os << tag; // the pattern ends the line
}

void PowderPatternDiffraction::ReadXML(std::istream& is, const XMLQuorTag& tag)
{
    // The crystal is looked up by name in the global registry, so it has to be read before this
    // element.
    for (int i = 0; i < tag.GetNbAttribute(); ++i) {
        const std::string& name = tag.GetAttributeName(i);
        const std::string& value = tag.GetAttributeValue(i);
        long flag;
        // NeedLorentzCorr, NeedPolarCorr, NeedSlitApertureCorr and
        // Polar_AFactor of older files are passed over: the corrections are
        // always applied, the polarisation comes from the radiation.
        if (name == "Name") SetName(value);
        else if (name == "Crystal") SetCrystal(gCrystalRegistry.GetByName(value));
        else if (name == "IgnoreImagScattFact" && ParseXMLNumber(value, flag)) SetIgnoreImagScattFact(flag != 0);
    }
    // No crystal: nothing to compute the reflections with, nor to name when written.
    if (!HasCrystal())
        throw KestrixRefusal("PowderPatternDiffraction::ReadXML(): \"" + GetName() +
                             "\" names no crystal (no Crystal attribute)");
    if (!tag.IsEmptyTag()) {
        const float* values[6] = {&mU, &mV, &mW, &mEta0, &mEta1, &mGlobalBiso};
        static const char* const names[6] = {"U", "V", "W", "Eta0", "Eta1", "globalBiso"};
        while (true) {
            const XMLQuorTag child = ReadXMLChildTag(is, "PowderPatternCrystal", "PowderPatternDiffraction", GetName());
            if (IsXMLEndTag(child, "PowderPatternCrystal")) break;
            // An end tag of another name does not close this element; reading goes on with the
            // next child.
            if (child.IsEndTag()) continue;
            const std::string& element = child.GetName();
            std::string name;
            child.FindAttribute("Name", name);
            if (element == "Par") {
                // For an unknown name std::find returns names + 6, so i is 6 and the Par is
                // skipped with a note; "Eta0" gives 3 and so the field mEta0.
                const int i = static_cast<int>(std::find(names, names + 6, name) - names);
                if (i < 6) XMLParameterOf(*this, values[i], "PowderPatternCrystal").ReadXML(is, child);
                else NoteSkippedXMLElement(is, child);
            } else if (element == "Option") {
                mOptionRegistry.GetByName(name).ReadXML(is, child);
            } else if (element == "TextureMarchDollase") {
                mCorrTextureMarchDollase.ReadXML(is, child);
            } else {
                NoteSkippedXMLElement(is, child);
            }
        }
    }
    RefreshDisplay();
}

} // namespace Kestrix
