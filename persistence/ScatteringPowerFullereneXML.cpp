#include <iostream>
#include <istream>
#include <ostream>

#include "persistence/XMLQuorTag.h"
#include "structure/ScatteringPowerAtom.h"
#include "structure/ScatteringPowerFullerene.h"

namespace Kestrix {

void ScatteringPowerFullerene::WriteXML(std::ostream& os, int depth) const
{
    XMLNumberFormat format(os);
    XMLQuorTag tag("ScatteringPowerFullerene", false, false);
    tag.AddAttribute("Name", GetName());
    tag.AddAttribute("Symbol", mpAtomScattPow->GetSymbol());
    WriteXMLIndent(os, depth);
    os << tag << "\n";
    XMLParameterOf(*this, &mNbAtom, "ScatteringPowerFullerene").WriteXML(os, "NbAtom", depth + 1);
    os << "\n";
    // The radius is stored under the name "AxisLengthX"; ReadXML maps that name back to mRadius.
    XMLParameterOf(*this, &mRadius, "ScatteringPowerFullerene").WriteXML(os, "AxisLengthX", depth + 1);
    os << "\n";
    // Biso is looked up in the inner atom's parameters, since it is registered there and not with
    // this object. The last argument still names the element being written.
    XMLParameterOf(*mpAtomScattPow, &mpAtomScattPow->GetBisoRef(), "ScatteringPowerFullerene")
        .WriteXML(os, "Biso", depth + 1);
    os << "\n";
    WriteXMLColour(os, GetRGBColour(), depth + 1);
    os << "\n";
    tag.SetIsEndTag(true);
    WriteXMLIndent(os, depth);
    os << tag << "\n";
}

void ScatteringPowerFullerene::ReadXML(std::istream& is, const XMLQuorTag& tag)
{
    std::string symbol;
    for (int i = 0; i < tag.GetNbAttribute(); ++i) {
        // The qualified call picks the base class's SetName, whatever override this class may
        // have; Init receives the name below.
        if (tag.GetAttributeName(i) == "Name") RefinableObj::SetName(tag.GetAttributeValue(i));
        if (tag.GetAttributeName(i) == "Symbol") symbol = tag.GetAttributeValue(i);
    }
    // The stored atom count and radius follow as Par elements; the
    // occupancy-correction index stays that of 60 atoms.
    Init(GetName(), 60, 3.56f, 1.0f, symbol);
    if (tag.IsEmptyTag()) return;
    while (true) {
        const XMLQuorTag child = ReadXMLChildTag(is, "ScatteringPowerFullerene", "ScatteringPowerFullerene", GetName());
        if (IsXMLEndTag(child, "ScatteringPowerFullerene")) break;
        if (child.IsEndTag()) continue;
        if (child.GetName() == "RGBColour") {
            float rgb[3];
            if (ReadXMLColour(is, child, rgb)) SetRGBColour(rgb[0], rgb[1], rgb[2]);
        } else if (child.GetName() == "Par") {
            std::string name;
            child.FindAttribute("Name", name);
            std::cout << child << std::endl;
            // Stays null for a name that is none of the three, and the Par is then skipped with a
            // note.
            RefinablePar* par = nullptr;
            if (name == "NbAtom") par = &XMLParameterOf(*this, &mNbAtom, "ScatteringPowerFullerene");
            else if (name == "AxisLengthX") par = &XMLParameterOf(*this, &mRadius, "ScatteringPowerFullerene");
            else if (name == "Biso")
                par = &XMLParameterOf(*mpAtomScattPow, &mpAtomScattPow->GetBisoRef(), "ScatteringPowerFullerene");
            if (par != nullptr) par->ReadXML(is, child);
            else NoteSkippedXMLElement(is, child);
        } else {
            NoteSkippedXMLElement(is, child);
        }
    }
}

} // namespace Kestrix
