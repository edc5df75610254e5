/*
 * Writes a crystal with its options, scattering powers, scatterers and anti-bump distances, and
 * rebuilds all of it from the same element. The order in the file matters: atoms and anti-bump
 * distances refer to powers by name, so the powers are written before both and are already
 * registered when a reader meets the names. Reading empties the crystal, sets up the space group
 * from the attributes, dispatches on each child element and checks the finished cell last.
 */
#include <algorithm>
#include <cmath>
#include <istream>
#include <ostream>

#include "framework/KestrixException.h"
#include "persistence/XMLQuorTag.h"
#include "structure/Atom.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPowerAtom.h"
#include "structure/ScatteringPowerFullerene.h"
#include "structure/ZScatterer.h"

namespace Kestrix {

namespace {

// A right angle in radians, used for all three angles of the provisional cell handed to Init.
constexpr float kHalfPi = 1.57079632679489661923f;
// Stored squared anti-bump distances up to this (about 0.316 A) mean "none".
constexpr float kMinWrittenAntiBumpDist2 = 0.1f;

// The order matches mCellPar: the position found here is used directly as the index of the cell
// parameter, so "beta" is entry 4.
const char* const kLatticeNames[6] = {"a", "b", "c", "alpha", "beta", "gamma"};

// The first power of the crystal, in registry order, with that index.
const ScatteringPower* FirstPowerOfIndex(const ObjRegistry<ScatteringPower>& powers, int index)
{
    // Gives null when no power carries the index; WriteXML then leaves out that pair, having no
    // name to write for it.
    for (long i = 0; i < powers.GetCount(); ++i)
        if (powers.GetByIndex(i).GetDynPopCorrIndex() == index) return &powers.GetByIndex(i);
    return nullptr;
}

// Reads a child object's element and hands it to add; an object whose
// element fails is deleted, never half-added.
template <class T, class Add>
void ReadChild(T* object, std::istream& is, const XMLQuorTag& tag, Add add)
{
    // Until add is called the object belongs to this function, so an exception while reading
    // deletes it before passing on. The call to add stays outside the try: once the object is
    // handed over, it is no longer deleted here.
    try {
        object->ReadXML(is, tag);
    } catch (...) {
        delete object;
        throw;
    }
    add(object);
}

} // namespace

void Crystal::WriteXML(std::ostream& os, int depth) const
{
    XMLNumberFormat format(os);
    XMLQuorTag tag("Crystal", false, false);
    tag.AddAttribute("Name", GetName());
    tag.AddAttribute("SpaceGroup", GetSpaceGroup().GetName());
    WriteXMLIndent(os, depth);
    os << tag << "\n";
    for (int i = 0; i < 6; ++i) {
        XMLParameterOf(*this, mCellPar.data() + i, "Crystal").WriteXML(os, kLatticeNames[i], depth + 1);
        os << "\n";
    }
    mUseDynPopCorr.WriteXML(os, depth + 1);
    os << "\n\n";
    mConstrainLattice.WriteXML(os, depth + 1);
    os << "\n\n";
    // Powers go before scatterers because reading an atom looks its power up by name in the
    // crystal at once.
    for (long i = 0; i < mScatteringPowerRegistry.GetCount(); ++i)
        mScatteringPowerRegistry.GetByIndex(i).WriteXML(os, depth + 1);
    os << "\n";
    for (long i = 0; i < mScattererRegistry.GetCount(); ++i) mScattererRegistry.GetByIndex(i).WriteXML(os, depth + 1);
    os << "\n";

    const long n = mAntiBumpDist2.rows();
    for (long i = 0; i < n; ++i) {
        // Starting at i visits each unordered pair once, the diagonal included: three indices give
        // six pairs, not nine.
        for (long j = i; j < n; ++j) {
            const float dist2 = mAntiBumpDist2(i, j);
            // Written as a negated comparison so that a NaN distance is skipped too.
            if (!(dist2 > kMinWrittenAntiBumpDist2)) continue;
            const ScatteringPower* p1 = FirstPowerOfIndex(mScatteringPowerRegistry, static_cast<int>(i));
            const ScatteringPower* p2 = FirstPowerOfIndex(mScatteringPowerRegistry, static_cast<int>(j));
            if (p1 == nullptr || p2 == nullptr) continue;
            XMLQuorTag bump("AntiBumpDistance", false, false);
            bump.AddAttribute("ScattPow1", p1->GetName());
            bump.AddAttribute("ScattPow2", p2->GetName());
            // Reading without the flag allows merging exactly between equal
            // indices; any other setting is kept by writing it.
            const bool allowMerge = mAntiBumpMerge.rows() > i && mAntiBumpMerge.cols() > j && mAntiBumpMerge(i, j);
            // An equal pair that may merge and an unequal pair that may not are written without
            // the flag. An unequal pair that may merge gets "1", an equal one that may not gets
            // "0". A pair outside the merge matrix counts as not allowed.
            if (allowMerge != (i == j)) bump.AddAttribute("AllowMerge", allowMerge ? "1" : "0");
            WriteXMLIndent(os, depth + 1);
            // The matrix holds squares while the file holds plain distances: a stored 6.25 is
            // written as 2.5.
            os << bump << std::sqrt(static_cast<double>(dist2));
            bump.SetIsEndTag(true);
            os << bump << "\n";
        }
    }
    tag.SetIsEndTag(true);
    WriteXMLIndent(os, depth);
    os << tag << "\n";
}

void Crystal::ReadXML(std::istream& is, const XMLQuorTag& tag)
{
    // Reading replaces the content: scatterers first, so that no scatterer
    // is ever left pointing to a deleted power.
    while (mScattererRegistry.GetCount() > 0)
        RemoveScatterer(&mScattererRegistry.GetByIndex(mScattererRegistry.GetCount() - 1));
    // Taking the last entry each time lets the loop run until the registry is empty without an
    // index that shifts under it.
    while (mScatteringPowerRegistry.GetCount() > 0)
        RemoveScatteringPower(&mScatteringPowerRegistry.GetByIndex(mScatteringPowerRegistry.GetCount() - 1));

    for (int i = 0; i < tag.GetNbAttribute(); ++i) {
        const std::string& name = tag.GetAttributeName(i);
        const std::string& value = tag.GetAttributeValue(i);
        if (name == "Name") SetName(value);
        if (name == "SpaceGroup") {
            // The Par elements that follow give the cell.
            Init(1, 2, 3, kHalfPi, kHalfPi, kHalfPi, value, GetName());
            // Keeping the previous group would silently change the structure.
            if (GetSpaceGroup().GetName() != value)
                throw KestrixRefusal("Crystal::ReadXML(): crystal \"" + GetName() + "\": unknown space group \"" +
                                     value + "\"");
        }
    }

    if (!tag.IsEmptyTag()) {
        while (true) {
            const XMLQuorTag child = ReadXMLChildTag(is, "Crystal", "Crystal", GetName());
            if (IsXMLEndTag(child, "Crystal")) break;
            if (child.IsEndTag()) continue;
            const std::string& element = child.GetName();
            if (element == "Par") {
                std::string name;
                child.FindAttribute("Name", name);
                // The search compares text, not pointers, because name is a std::string. The end
                // of the array means the name is no cell parameter.
                const char* const* lattice = std::find(kLatticeNames, kLatticeNames + 6, name);
                if (lattice != kLatticeNames + 6)
                    XMLParameterOf(*this, &mCellPar(lattice - kLatticeNames), "Crystal").ReadXML(is, child);
                else
                    NoteSkippedXMLElement(is, child);
            } else if (element == "Option") {
                std::string name;
                child.FindAttribute("Name", name);
                // The lookup is by name among the crystal's own options, so this one branch serves
                // both options that WriteXML emits.
                mOptionRegistry.GetByName(name).ReadXML(is, child);
                InitRefParList();
            } else if (element == "AntiBumpDistance") {
                std::string name1, name2, merge;
                child.FindAttribute("ScattPow1", name1);
                child.FindAttribute("ScattPow2", name2);
                const bool hasMerge = child.FindAttribute("AllowMerge", merge);
                float dist = 0;
                const bool hasDist = !child.IsEmptyTag() && ReadXMLNumber(is, dist);
                // The end tag is consumed before the lookups and before the continue below, so an
                // element without a usable distance does not leave its end tag to the child loop.
                if (!child.IsEmptyTag()) XMLQuorTag end(is);
                // Both names are looked up even when no distance was read. Registration must
                // already have happened, so the powers have to precede this element.
                const ScatteringPower& p1 = mScatteringPowerRegistry.GetByName(name1);
                const ScatteringPower& p2 = mScatteringPowerRegistry.GetByName(name2);
                long allowMerge = 0;
                if (!hasDist) continue;
                // A flag that is absent or does not parse as a number falls back to the overload
                // without one, which applies the default merge rule.
                if (hasMerge && ParseXMLNumber(merge, allowMerge))
                    SetAntiBumpDistance(p1, p2, dist, allowMerge != 0);
                else
                    SetAntiBumpDistance(p1, p2, dist);
            } else if (element == "Atom") {
                Atom* atom = new Atom;
                // The atom needs its crystal before it is read, since Atom::ReadXML finds the
                // scattering power through GetCrystal(). AddScatterer follows only once the
                // element has been read whole.
                atom->SetCrystal(*this);
                ReadChild(atom, is, child, [this](Atom* a) { AddScatterer(a); });
            } else if (element == "ScatteringPowerAtom") {
                ReadChild(new ScatteringPowerAtom, is, child,
                          [this](ScatteringPowerAtom* p) { AddScatteringPower(p); });
            } else if (element == "ScatteringPowerFullerene") {
                ReadChild(new ScatteringPowerFullerene, is, child,
                          [this](ScatteringPowerFullerene* p) { AddScatteringPower(p); });
            } else if (element == "ZScatterer") {
                // The crystal is passed to the constructor for use while reading; the empty name
                // and the zeros are starting values only.
                ReadChild(new ZScatterer("", *this, 0, 0, 0, 0, 0, 0), is, child,
                          [this](ZScatterer* z) { AddScatterer(z); });
            } else {
                NoteSkippedXMLElement(is, child);
            }
        }
    }

    // The Par elements bypass Init's checks of the cell.
    for (int i = 0; i < 3; ++i)
        if (!(mCellPar(i) > 0) || !std::isfinite(mCellPar(i)))
            throw KestrixRefusal("Crystal::ReadXML(): crystal \"" + GetName() + "\": the cell length " +
                                 kLatticeNames[i] + " must be a positive number");
    // Positive lengths are not enough: angles of 30, 30 and 90 degrees enclose no volume, because
    // one angle may not exceed the sum of the other two. This runs after the loop since the six
    // parameters arrive one at a time.
    if (!IsCellValid())
        throw KestrixRefusal("Crystal::ReadXML(): crystal \"" + GetName() +
                             "\": the cell angles cannot close, the cell has no real volume");
    RefreshDisplay();
}

} // namespace Kestrix
