/*
 * Saves an atomic scattering power as a ScatteringPowerAtom element and restores it. Name and
 * symbol are attributes, while the colour and, for an isotropic atom, Biso are child elements. The
 * reader sets the object up from the attributes through Init before it looks at any child, so that
 * stored values replace those Init was given.
 */
#include <istream>
#include <ostream>

#include "persistence/XMLQuorTag.h"
#include "structure/ScatteringPowerAtom.h"

namespace Kestrix {

void ScatteringPowerAtom::WriteXML(std::ostream& os, int depth) const
{
    XMLNumberFormat format(os);
    XMLQuorTag tag("ScatteringPowerAtom", false, false);
    tag.AddAttribute("Name", GetName());
    tag.AddAttribute("Symbol", GetSymbol());
    WriteXMLIndent(os, depth);
    os << tag << "\n";
    if (mIsIsotropic) {
        XMLParameterOf(*this, &mBiso, "ScatteringPowerAtom").WriteXML(os, "Biso", depth + 1);
        os << "\n";
    }
    WriteXMLColour(os, GetRGBColour(), depth + 1);
    os << "\n";
    tag.SetIsEndTag(true);
    WriteXMLIndent(os, depth);
    os << tag << "\n";
}

void ScatteringPowerAtom::ReadXML(std::istream& is, const XMLQuorTag& tag)
{
    // Held until the loop is over, because Init takes name and symbol together; their order in the
    // tag then does not matter.
    std::string symbol;
    for (int i = 0; i < tag.GetNbAttribute(); ++i) {
        if (tag.GetAttributeName(i) == "Name") SetName(tag.GetAttributeValue(i));
        if (tag.GetAttributeName(i) == "Symbol") symbol = tag.GetAttributeValue(i);
    }
    // An unknown symbol is refused here, naming it.
    Init(GetName(), symbol, GetBiso());
    if (tag.IsEmptyTag()) return;
    while (true) {
        const XMLQuorTag child = ReadXMLChildTag(is, "ScatteringPowerAtom", "ScatteringPowerAtom", GetName());
        if (IsXMLEndTag(child, "ScatteringPowerAtom")) break;
        if (child.IsEndTag()) continue;
        if (child.GetName() == "RGBColour") {
            float rgb[3];
            // rgb has no initial values, so it is used only when ReadXMLColour reports that it
            // read a colour.
            if (ReadXMLColour(is, child, rgb)) SetRGBColour(rgb[0], rgb[1], rgb[2]);
        } else if (child.GetName() == "Par") {
            std::string name;
            child.FindAttribute("Name", name);
            // Init was given the Biso the object had before; the stored one replaces it here.
            if (name == "Biso") XMLParameterOf(*this, &mBiso, "ScatteringPowerAtom").ReadXML(is, child);
            else NoteSkippedXMLElement(is, child);
        } else {
            NoteSkippedXMLElement(is, child);
        }
    }
}

} // namespace Kestrix
