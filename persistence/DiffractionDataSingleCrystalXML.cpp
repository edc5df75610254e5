/*
 * Writes a single-crystal data set as its radiation, overall parameters and a list of reflections,
 * one per row, and reads the same form back. The crystal is stored by name only, so it has to be
 * in gCrystalRegistry before the data set is read. Rows are collected in local vectors and handed
 * to the setters after the closing tag, so the stored reflections change in one go.
 */
#include <algorithm>
#include <cmath>
#include <istream>
#include <ostream>

#include "diffraction/DiffractionDataSingleCrystal.h"
#include "framework/KestrixException.h"
#include "persistence/XMLQuorTag.h"
#include "structure/Crystal.h"

namespace Kestrix {

namespace {

// Stored integer indices win; without them the float is rounded to the nearest integer. Rounding
// matters: -1.9998 becomes -2, while a plain conversion would cut it to -1.
long IntegerIndex(const QuorVector<long>& exact, const QuorVector<float>& h, long i)
{
    return exact.size() > i ? exact(i) : std::lround(h(i));
}

// A column that is shorter than the list, or absent, is written as 0, so that a row still has the
// six numbers the reader demands.
float ValueOrZero(const QuorVector<float>& v, long i) { return v.size() > i ? v(i) : 0.0f; }

} // namespace

void DiffractionDataSingleCrystal::WriteXML(std::ostream& os, int depth) const
{
    XMLNumberFormat format(os);
    XMLQuorTag tag("DiffractionDataSingleCrystal", false, false);
    tag.AddAttribute("Name", GetName());
    // Without a crystal the element is still written, so that a save never
    // fails for it; reading such an element is refused.
    if (HasCrystal()) tag.AddAttribute("Crystal", GetCrystal().GetName());
    WriteXMLIndent(os, depth);
    os << tag << "\n";
    mRadiation.WriteXML(os, depth + 1);
    os << "\n";
    XMLParameterOf(*this, &mGlobalBiso, "DiffractionDataSingleCrystal").WriteXML(os, "globalBiso", depth + 1);
    os << "\n";
    mTwinningOption.WriteXML(os, depth + 1);
    os << "\n";
    WriteXMLNumberElement(os, "MaxSinThetaOvLambda", mMaxSinThetaOvLambda, depth + 1);
    os << "\n\n";

    XMLQuorTag list("HKLIobsSigmaWeightList", false, false);
    WriteXMLIndent(os, depth + 1);
    os << list << "\n";
    for (long i = 0; i < mNbRefl; ++i) {
        WriteXMLIndent(os, depth + 2);
        os << IntegerIndex(mIntH, mH, i) << " " << IntegerIndex(mIntK, mK, i) << " " << IntegerIndex(mIntL, mL, i)
           << " " << ValueOrZero(mIobs, i) << " " << ValueOrZero(mSigma, i) << " " << ValueOrZero(mWeight, i) << " \n";
    }
    list.SetIsEndTag(true);
    WriteXMLIndent(os, depth + 1);
    os << list << "\n";
    tag.SetIsEndTag(true);
    WriteXMLIndent(os, depth);
    os << tag << "\n";
}

void DiffractionDataSingleCrystal::ReadXML(std::istream& is, const XMLQuorTag& tag)
{
    for (int i = 0; i < tag.GetNbAttribute(); ++i) {
        const std::string& name = tag.GetAttributeName(i);
        if (name == "Name") SetName(tag.GetAttributeValue(i));
        // The lookup goes through the global registry, and the crystal is set before the children,
        // so it is in place when the reflections arrive.
        if (name == "Crystal") SetCrystal(gCrystalRegistry.GetByName(tag.GetAttributeValue(i)));
    }
    // No crystal: nothing to compute the reflections with, nor to name when written.
    if (!HasCrystal())
        throw KestrixRefusal("DiffractionDataSingleCrystal::ReadXML(): \"" + GetName() +
                             "\" names no crystal (no Crystal attribute)");
    if (!tag.IsEmptyTag()) {
        while (true) {
            const XMLQuorTag child =
                ReadXMLChildTag(is, "DiffractionDataSingleCrystal", "DiffractionDataSingleCrystal", GetName());
            if (IsXMLEndTag(child, "DiffractionDataSingleCrystal")) break;
            if (child.IsEndTag()) continue;
            const std::string& element = child.GetName();
            std::string name;
            child.FindAttribute("Name", name);
            if (element == "Option") {
                mOptionRegistry.GetByName(name).ReadXML(is, child);
            } else if (element == "Radiation") {
                mRadiation.ReadXML(is, child);
            } else if (element == "MaxSinThetaOvLambda") {
                // The limit passes through the setter instead of being stored directly, so
                // whatever the setter does on a change also happens on reading.
                ReadXMLNumberElement(is, child, [this](float max) { SetMaxSinThetaOvLambda(max); });
            } else if (element == "Par") {
                if (name == "globalBiso")
                    XMLParameterOf(*this, &mGlobalBiso, "DiffractionDataSingleCrystal").ReadXML(is, child);
                else
                    NoteSkippedXMLElement(is, child);
            } else if (element == "HKLIobsSigmaWeightList") {
                // An empty tag has neither rows nor an end tag and leaves the present reflections
                // alone. A list that is opened and closed with no rows goes on and replaces them
                // with none.
                if (child.IsEmptyTag()) continue;
                // Read whole before anything changes: a bad row leaves the
                // reflections as they were.
                QuorVector<long> h(100), k(100), l(100);
                QuorVector<float> iobs(100), sigma(100), weight(100);
                long n = 0;
                while (XMLListHasMoreRows(is, "HKLIobsSigmaWeightList")) {
                    if (n == h.size()) {
                        // Doubling: a fixed step would copy the list once per step.
                        const long room = n + std::max(n, 100L);
                        // All six vectors grow together, so one index serves them all. From 100
                        // rows the room goes to 200, then to 400.
                        for (QuorVector<long>* v : {&h, &k, &l}) v->resizeKeepData(room);
                        for (QuorVector<float>* v : {&iobs, &sigma, &weight}) v->resizeKeepData(room);
                    }
                    // The indices are read as integers, so an h of 1.5 is refused: h takes the 1
                    // and k fails on ".5". The message counts rows from 1, as a person reading the
                    // file would.
                    if (!(is >> h(n) >> k(n) >> l(n) >> iobs(n) >> sigma(n) >> weight(n)))
                        throw KestrixRefusal("DiffractionDataSingleCrystal::ReadXML(): \"" + GetName() +
                                             "\": reflection " + std::to_string(n + 1) +
                                             " of the list is not three integers and three numbers");
                    ++n;
                }
                XMLQuorTag end(is);
                // The vectors are cut from their room to the rows read; otherwise the unused tail
                // would pass for reflections. With 130 rows, 70 of 200 entries go.
                for (QuorVector<long>* v : {&h, &k, &l}) v->resizeKeepData(n);
                for (QuorVector<float>* v : {&iobs, &sigma, &weight}) v->resizeKeepData(n);
                // The order counts: the indices and intensities come first, then the weights,
                // which are still in file order. Sorting before SetWeight would attach weights to
                // the wrong reflections.
                SetHklIobsSigma(h, k, l, iobs, sigma);
                SetWeight(weight);
                SortReflections(-1);
            } else {
                NoteSkippedXMLElement(is, child);
            }
        }
    }
    RefreshDisplay();
}

} // namespace Kestrix
