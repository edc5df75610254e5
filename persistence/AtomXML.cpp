/*
 * Saves an atom as an Atom element and rebuilds it from one. In both directions XMLParameterOf
 * ties a Par element to the address of the member that holds the number, so coordinates and
 * occupancy need no index of their own. Reading takes the attributes first, resets the atom with
 * them, and only then lets the Par children replace the reset values.
 */
#include <istream>
#include <ostream>

#include "persistence/XMLQuorTag.h"
#include "structure/Atom.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPower.h"

namespace Kestrix {

void Atom::WriteXML(std::ostream& os, int depth) const
{
    XMLNumberFormat format(os);
    XMLQuorTag tag("Atom", false, false);
    tag.AddAttribute("Name", GetName());
    // A dummy atom has no power (and no occupancy parameter): it is written
    // without them and read back as a dummy.
    if (!IsDummy()) tag.AddAttribute("ScattPow", mpScattPow->GetName());
    WriteXMLIndent(os, depth);
    os << tag << "\n";
    static const char* const names[3] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i) {
        XMLParameterOf(*this, mXYZ.data() + i, "Atom").WriteXML(os, names[i], depth + 1);
        os << "\n";
    }
    if (!IsDummy()) {
        XMLParameterOf(*this, &mOccupancy, "Atom").WriteXML(os, "Occup", depth + 1);
        os << "\n";
    }
    tag.SetIsEndTag(true);
    WriteXMLIndent(os, depth);
    os << tag << "\n";
}

void Atom::ReadXML(std::istream& is, const XMLQuorTag& tag)
{
    // An element without a Name attribute keeps the atom's present name.
    std::string name = GetName();
    std::string powerName;
    bool hasPower = false;
    for (int i = 0; i < tag.GetNbAttribute(); ++i) {
        if (tag.GetAttributeName(i) == "Name") name = tag.GetAttributeValue(i);
        if (tag.GetAttributeName(i) == "ScattPow") {
            powerName = tag.GetAttributeValue(i);
            hasPower = true;
        }
    }
    SetName(name);
    // The most recently registered power of that name; a name the crystal
    // lacks is refused by the lookup.
    const ScatteringPower* power =
        hasPower ? &GetCrystal().GetScatteringPowerRegistry().GetByName(powerName) : nullptr;
    // Must come before the children: a coordinate with no Par element stays 0 and a missing
    // occupancy stays 1. The power passed here also settles IsDummy(), which the Occup branch
    // below tests.
    Init(0, 0, 0, GetName(), power, 1);
    if (tag.IsEmptyTag()) return;
    while (true) {
        const XMLQuorTag child = ReadXMLChildTag(is, "Atom", "Atom", GetName());
        if (IsXMLEndTag(child, "Atom")) break;
        if (child.IsEndTag()) continue;
        if (child.GetName() != "Par") {
            NoteSkippedXMLElement(is, child);
            continue;
        }
        std::string parName;
        child.FindAttribute("Name", parName);
        const float* value = nullptr;
        // Anything that matches no name leaves value null and is skipped, as is an Occup given for
        // a dummy atom.
        if (parName == "x") value = &mXYZ(0);
        else if (parName == "y") value = &mXYZ(1);
        else if (parName == "z") value = &mXYZ(2);
        else if (parName == "Occup" && !IsDummy()) value = &mOccupancy;
        if (value != nullptr) XMLParameterOf(*this, value, "Atom").ReadXML(is, child);
        else NoteSkippedXMLElement(is, child);
    }
}

} // namespace Kestrix
