/*
 * Saves the March-Dollase texture of a crystalline phase, with its list of texture phases, and
 * restores it. The texture writes one child element for each phase, and each phase writes its five
 * numbers as Par elements. On reading, the texture adds a new phase for each such child and lets
 * that phase read itself. The parameters of a phase are registered with the texture that owns it,
 * so both directions look them up through mpTexture.
 */
#include <istream>
#include <ostream>

#include "diffraction/TextureMarchDollase.h"
#include "persistence/XMLQuorTag.h"

namespace Kestrix {

namespace {

// The order is that of the values arrays in WriteXML and ReadXML below: index 1 is "MarchCoeff"
// and &mMarchCoeff. A change here must be made in both arrays.
const char* const kPhaseParNames[5] = {"Fraction", "MarchCoeff", "H", "K", "L"};

// Gives the index that a name shares with the values arrays, or -1 for an unknown name.
int ParNameIndex(const std::string& name)
{
    for (int i = 0; i < 5; ++i)
        if (name == kPhaseParNames[i]) return i;
    return -1;
}

} // namespace

void TexturePhaseMarchDollase::WriteXML(std::ostream& os, int depth) const
{
    XMLNumberFormat format(os);
    XMLQuorTag tag("TexturePhaseMarchDollase", false, false);
    WriteXMLIndent(os, depth);
    os << tag << "\n";
    const float* values[5] = {&mFraction, &mMarchCoeff, &mH, &mK, &mL};
    for (int i = 0; i < 5; ++i) {
        XMLParameterOf(*mpTexture, values[i], "TexturePhaseMarchDollase").WriteXML(os, kPhaseParNames[i], depth + 1);
        os << "\n";
    }
    tag.SetIsEndTag(true);
    WriteXMLIndent(os, depth);
    os << tag; // the texture ends the line
}

void TexturePhaseMarchDollase::ReadXML(std::istream& is, const XMLQuorTag& tag)
{
    if (tag.IsEmptyTag()) return;
    const float* values[5] = {&mFraction, &mMarchCoeff, &mH, &mK, &mL};
    while (true) {
        const XMLQuorTag child = ReadXMLChildTag(is, "TexturePhaseMarchDollase", "TexturePhaseMarchDollase",
                                                 mpTexture->GetName());
        if (IsXMLEndTag(child, "TexturePhaseMarchDollase")) break;
        if (child.IsEndTag()) continue;
        std::string name;
        child.FindAttribute("Name", name);
        // An element other than Par also gets -1, so one test sends both unknown elements and
        // unknown names to the skipping branch.
        const int i = child.GetName() == "Par" ? ParNameIndex(name) : -1;
        if (i >= 0) XMLParameterOf(*mpTexture, values[i], "TexturePhaseMarchDollase").ReadXML(is, child);
        else NoteSkippedXMLElement(is, child);
    }
}

void TextureMarchDollase::WriteXML(std::ostream& os, int depth) const
{
    XMLNumberFormat format(os);
    XMLQuorTag tag("TextureMarchDollase", false, false);
    WriteXMLIndent(os, depth);
    os << tag << "\n";
    for (long i = 0; i < mPhaseRegistry.GetCount(); ++i) {
        mPhaseRegistry.GetByIndex(static_cast<unsigned long>(i)).WriteXML(os, depth + 1);
        os << "\n";
    }
    tag.SetIsEndTag(true);
    WriteXMLIndent(os, depth);
    os << tag; // the crystalline phase ends the line
}

void TextureMarchDollase::ReadXML(std::istream& is, const XMLQuorTag& tag)
{
    // An empty element adds no phase and leaves those already there as they are.
    if (tag.IsEmptyTag()) return;
    while (true) {
        const XMLQuorTag child = ReadXMLChildTag(is, "TextureMarchDollase", "TextureMarchDollase", GetName());
        if (IsXMLEndTag(child, "TextureMarchDollase")) break;
        if (child.IsEndTag()) continue;
        if (child.GetName() != "TexturePhaseMarchDollase") {
            NoteSkippedXMLElement(is, child);
            continue;
        }
        // Added to the phases the texture has, then read.
        AddPhase(0, 1, 1, 0, 0);
        // The phase just added is the last one: index 2 if the texture had two. The values given
        // to AddPhase remain for each Par that the element lacks.
        mPhaseRegistry.GetByIndex(static_cast<unsigned long>(mPhaseRegistry.GetCount() - 1)).ReadXML(is, child);
    }
}

} // namespace Kestrix
