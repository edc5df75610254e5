/*
 * Saves a Z-matrix fragment and its rows as nested elements and rebuilds them from the same
 * elements. In memory a row refers to other rows by index, in the file by name, so writing turns
 * indices into names and reading looks the names up among the rows added so far. The fragment's
 * reader drives the load: it adds a row, lets the row read its own values up to its end tag, then
 * checks the references and renames the row's parameters. This makes the order of elements matter:
 * rows come after the rows they name, and the pivot after them all.
 */
#include <algorithm>
#include <cstdio>
#include <istream>
#include <ostream>
#include <string>

#include "framework/KestrixException.h"
#include "persistence/XMLQuorTag.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPower.h"
#include "structure/ZScatterer.h"

namespace Kestrix {

namespace {

// Two to four indices share this helper: arguments beyond those the format uses are evaluated and
// ignored by snprintf. Four 32-bit integers joined by dashes take at most 47 characters, so they
// fit the buffer.
std::string Format(const char* format, int a, int b, int c = 0, int d = 0)
{
    char text[64];
    std::snprintf(text, sizeof text, format, a, b, c, d);
    return text;
}

// The name a reference of a row is written with. References that the row
// does not use may hold any index; they are written as the row itself.
const std::string& ReferenceName(const ObjRegistry<ZAtom>& rows, int index, const ZAtom& self)
{
    // The range test has to come before the cast, which would turn -1 into a huge unsigned index.
    // With three rows, index 2 gives the third row's name, while -1 or 3 gives the name of self.
    if (index >= 0 && index < rows.GetCount()) return rows.GetByIndex(static_cast<unsigned long>(index)).GetName();
    return self.GetName();
}

// The lookup goes through the fragment's crystal, so the fragment must belong to one, and the
// power must be registered there before a row naming it is read.
const ScatteringPower& FindPower(const ZScatterer& fragment, const std::string& name)
{
    return fragment.GetCrystal().GetScatteringPowerRegistry().GetByName(name);
}

} // namespace

void ZAtom::WriteXML(std::ostream& os, int depth) const
{
    XMLNumberFormat format(os);
    const ObjRegistry<ZAtom>& rows = mpOwner->GetZAtomRegistry();
    XMLQuorTag tag("ZAtom", false, false);
    tag.AddAttribute("Name", mName);
    // A row without a power gets no attribute at all; on reading, its power then stays null.
    if (mpScattPow != nullptr) tag.AddAttribute("ScattPow", mpScattPow->GetName());
    tag.AddAttribute("BondAtom", ReferenceName(rows, mBondAtom, *this));
    tag.AddAttribute("AngleAtom", ReferenceName(rows, mAngleAtom, *this));
    tag.AddAttribute("DihedAtom", ReferenceName(rows, mDihedralAtom, *this));
    WriteXMLIndent(os, depth);
    os << tag << "\n";
    const float* values[4] = {&mBondLength, &mAngle, &mDihedral, &mOccupancy};
    static const char* const names[4] = {"BondLength", "Angle", "DihedAng", "Occup"};
    for (int i = 0; i < 4; ++i) {
        // Parameters are found by the address of their value, because their names in memory
        // contain row indices while the file uses fixed names.
        XMLParameterOf(*mpOwner, values[i], "ZAtom").WriteXML(os, names[i], depth + 1);
        os << "\n";
    }
    tag.SetIsEndTag(true);
    WriteXMLIndent(os, depth);
    os << tag << "\n";
}

// Expects the row to be in its owner's registry already, with its parameters, so a reference to
// the row's own name can be found. Attributes that are absent leave the row as it was.
void ZAtom::ReadXML(std::istream& is, const XMLQuorTag& tag)
{
    const ObjRegistry<ZAtom>& rows = mpOwner->GetZAtomRegistry();
    for (int i = 0; i < tag.GetNbAttribute(); ++i) {
        const std::string& name = tag.GetAttributeName(i);
        const std::string& value = tag.GetAttributeValue(i);
        if (name == "Name") SetName(value);
        else if (name == "ScattPow") {
            const ScatteringPower* power = &FindPower(*mpOwner, value);
            // A row created with this same power does not go through the setter a second time.
            if (power != mpScattPow) SetScatteringPower(power);
        } else if (name == "BondAtom") mBondAtom = static_cast<int>(rows.Find(value));
        else if (name == "AngleAtom") mAngleAtom = static_cast<int>(rows.Find(value));
        else if (name == "DihedAtom") mDihedralAtom = static_cast<int>(rows.Find(value));
    }
    if (tag.IsEmptyTag()) return;
    while (true) {
        const XMLQuorTag child = ReadXMLChildTag(is, "ZAtom", "ZAtom", GetName());
        if (IsXMLEndTag(child, "ZAtom")) break;
        // End tags of passed-over elements land here. Skipping goes tag by tag, so a known Par
        // nested in an unknown element is still applied to this row.
        if (child.IsEndTag()) continue;
        if (child.GetName() != "Par") {
            NoteSkippedXMLElement(is, child);
            continue;
        }
        std::string parName;
        child.FindAttribute("Name", parName);
        const float* value = nullptr;
        if (parName == "BondLength") value = &mBondLength;
        else if (parName == "Angle") value = &mAngle;
        else if (parName == "DihedAng") value = &mDihedral;
        else if (parName == "Occup") value = &mOccupancy;
        if (value != nullptr) XMLParameterOf(*mpOwner, value, "ZAtom").ReadXML(is, child);
        else NoteSkippedXMLElement(is, child);
    }
}

void ZScatterer::WriteXML(std::ostream& os, int depth) const
{
    XMLNumberFormat format(os);
    XMLQuorTag tag("ZScatterer", false, false);
    tag.AddAttribute("Name", GetName());
    WriteXMLIndent(os, depth);
    os << tag << "\n";
    const float* values[7] = {mXYZ.data(), mXYZ.data() + 1, mXYZ.data() + 2, &mOccupancy, &mPhi, &mChi, &mPsi};
    static const char* const names[7] = {"x", "y", "z", "Occup", "Phi", "Chi", "Psi"};
    for (int i = 0; i < 7; ++i) {
        XMLParameterOf(*this, values[i], "ZScatterer").WriteXML(os, names[i], depth + 1);
        os << "\n";
    }
    // Registry order keeps referenced rows ahead of the rows that name them, as the reader needs.
    for (long i = 0; i < mZAtomRegistry.GetCount(); ++i) mZAtomRegistry.GetByIndex(i).WriteXML(os, depth + 1);
    // Without rows the pivot index has no row to name, so the element is left out.
    if (mZAtomRegistry.GetCount() > 0) {
        XMLQuorTag pivot("PivotAtom", false, true);
        pivot.AddAttribute("Name", mZAtomRegistry.GetByIndex(static_cast<unsigned long>(mPivotAtom)).GetName());
        WriteXMLIndent(os, depth + 1);
        os << pivot << "\n";
    }
    tag.SetIsEndTag(true);
    WriteXMLIndent(os, depth);
    os << tag << "\n";
}

void ZScatterer::ReadXML(std::istream& is, const XMLQuorTag& tag)
{
    auto readZAtom = [this, &is](const XMLQuorTag& rowTag) {
        // Taken before the row is added, this count is the index the new row will have.
        const int i = static_cast<int>(mRowCount);
        // The power and the references are resolved before the row exists, so
        // that a row the fragment cannot use is refused before it is added. A
        // reference resolves to the last row of that name, the new row included
        // once its name is known (the first rows of a Z-matrix name themselves).
        const ScatteringPower* power = nullptr;
        std::string name;
        int refs[3] = {0, 0, 0};
        static const char* const refNames[3] = {"BondAtom", "AngleAtom", "DihedAtom"};
        for (int a = 0; a < rowTag.GetNbAttribute(); ++a) {
            const std::string& attribute = rowTag.GetAttributeName(a);
            const std::string& value = rowTag.GetAttributeValue(a);
            if (attribute == "Name") name = value;
            else if (attribute == "ScattPow") power = &FindPower(*this, value);
            // A self reference is recognised once Name has been read, which is why the writer puts
            // Name first. For a first row C1 with BondAtom C1, refs[0] becomes 0 without a search.
            for (int r = 0; r < 3; ++r)
                if (attribute == refNames[r])
                    refs[r] = value == name ? i : static_cast<int>(mZAtomRegistry.Find(value));
        }
        // Angle 0 here: whether the dihedral reference is needed depends on the
        // angle read below, and is checked once it is known.
        AddAtom(name, power, refs[0], 0, refs[1], 0, refs[2], 1, 1);
        ZAtom& row = *mRows.back();
        row.ReadXML(is, rowTag);

        const std::string fault =
            FindReferenceFault(i, row.mBondAtom, row.mAngleAtom, row.mAngle, row.mDihedralAtom, 0);
        if (!fault.empty())
            throw KestrixRefusal("ZScatterer::ReadXML(): fragment " + GetName() + ", row " + std::to_string(i) +
                                 " (" + row.mName + "): " + fault);
        // The names are built from the final references: row 3 with references 2, 1 and 0 gets
        // Length3-2, Angle3-2-1 and Dihed3-2-1-0.
        const int b = row.mBondAtom, an = row.mAngleAtom, d = row.mDihedralAtom;
        ParOf(&row.mBondLength).SetName("Length" + Format("%d-%d", i, b));
        ParOf(&row.mAngle).SetName("Angle" + Format("%d-%d-%d", i, b, an));
        ParOf(&row.mDihedral).SetName("Dihed" + Format("%d-%d-%d-%d", i, b, an, d));
    };

    // Set before the children are read, so that refusals further down can name the fragment.
    for (int i = 0; i < tag.GetNbAttribute(); ++i)
        if (tag.GetAttributeName(i) == "Name") SetName(tag.GetAttributeValue(i));
    // An empty element has no end tag; reading on would consume the elements that follow it.
    if (tag.IsEmptyTag()) return;
    while (true) {
        const XMLQuorTag child = ReadXMLChildTag(is, "ZScatterer", "ZScatterer", GetName());
        if (IsXMLEndTag(child, "ZScatterer")) break;
        if (child.IsEndTag()) continue;
        const std::string& element = child.GetName();
        if (element == "Par") {
            std::string name;
            child.FindAttribute("Name", name);
            const float* values[7] = {&mXYZ(0), &mXYZ(1), &mXYZ(2), &mOccupancy, &mPhi, &mChi, &mPsi};
            static const char* const names[7] = {"x", "y", "z", "Occup", "Phi", "Chi", "Psi"};
            // An unknown or absent name makes find return the end of the array, hence 7, and the
            // element is noted as skipped. Both arrays must keep the same order.
            const int i = static_cast<int>(std::find(names, names + 7, name) - names);
            if (i < 7) XMLParameterOf(*this, values[i], "ZScatterer").ReadXML(is, child);
            else NoteSkippedXMLElement(is, child);
        } else if (element == "ZAtom") {
            readZAtom(child);
        } else if (element == "PivotAtom") {
            std::string name;
            child.FindAttribute("Name", name);
            SetPivotAtom(static_cast<int>(mZAtomRegistry.Find(name)));
        } else {
            NoteSkippedXMLElement(is, child);
        }
    }
}

} // namespace Kestrix
