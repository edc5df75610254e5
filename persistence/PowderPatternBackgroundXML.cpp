/*
 * Writes the points of a powder background as rows of angle, intensity and refinement flag, and
 * reads them back. Angles are radians in memory and degrees in the file. The reader gathers all
 * rows in local vectors and passes them to SetPoints together with the fixed flags, after the
 * interpolation mode has been taken from the attributes.
 */
#include <algorithm>
#include <istream>
#include <ostream>

#include "diffraction/PowderPatternBackground.h"
#include "framework/KestrixException.h"
#include "persistence/XMLQuorTag.h"

namespace Kestrix {

namespace {

constexpr double kRadToDeg = 57.29577951308232;
constexpr float kDegToRad = 0.017453292f;

} // namespace

void PowderPatternBackground::WriteXML(std::ostream& os, int depth) const
{
    XMLNumberFormat format(os);
    XMLQuorTag tag("PowderPatternBackground", false, false);
    tag.AddAttribute("Name", GetName());
    // Any value other than 0 or 1 writes no attribute, and a reader then keeps the mode it already
    // has.
    if (mInterpolation == 0) tag.AddAttribute("Interpolation", "Linear");
    if (mInterpolation == 1) tag.AddAttribute("Interpolation", "Spline");
    WriteXMLIndent(os, depth);
    os << tag << "\n";
    XMLQuorTag list("TThetaIntensityList", false, false);
    WriteXMLIndent(os, depth + 1);
    os << list << "\n";
    for (int i = 0; i < mNbPoint; ++i) {
        // Whether a point is fixed is a property of its parameter, which is found through the
        // address of its intensity.
        const bool fixed = XMLParameterOf(*this, mPointIntensity.data() + i, "PowderPatternBackground").IsFixed();
        WriteXMLIndent(os, depth + 2);
        // The last number says "refined", the opposite of fixed. A free point at about 0.5236
        // radians with intensity 120 gives roughly "30 120 1".
        os << mPoint2Theta(i) * kRadToDeg << " " << mPointIntensity(i) << " " << (fixed ? 0 : 1) << " \n";
    }
    list.SetIsEndTag(true);
    WriteXMLIndent(os, depth + 1);
    os << list << "\n";
    tag.SetIsEndTag(true);
    WriteXMLIndent(os, depth);
    os << tag; // the pattern ends the line
}

void PowderPatternBackground::ReadXML(std::istream& is, const XMLQuorTag& tag)
{
    for (int i = 0; i < tag.GetNbAttribute(); ++i) {
        const std::string& name = tag.GetAttributeName(i);
        const std::string& value = tag.GetAttributeValue(i);
        if (name == "Name") SetName(value);
        // An unknown mode name matches neither line and leaves the interpolation unchanged.
        if (name == "Interpolation" && value == "Linear") mInterpolation = 0;
        if (name == "Interpolation" && value == "Spline") mInterpolation = 1;
    }
    if (!tag.IsEmptyTag()) {
        while (true) {
            const XMLQuorTag child =
                ReadXMLChildTag(is, "PowderPatternBackground", "PowderPatternBackground", GetName());
            if (IsXMLEndTag(child, "PowderPatternBackground")) break;
            if (child.IsEndTag()) continue;
            if (child.GetName() != "TThetaIntensityList") {
                NoteSkippedXMLElement(is, child);
                continue;
            }
            // An empty tag keeps the present points, and there is no end tag to read.
            if (child.IsEmptyTag()) continue;
            // Read whole before the points change: a bad row leaves them as they were.
            QuorVector<float> twoTheta(100), intensity(100);
            QuorVector<bool> fixed(100);
            long n = 0;
            while (XMLListHasMoreRows(is, "TThetaIntensityList")) {
                if (n == twoTheta.size()) {
                    // Doubling: a fixed step would copy the list once per step.
                    const long room = n + std::max(n, 100L);
                    // The three vectors grow together because n indexes them all; 100 entries
                    // become 200, then 400.
                    twoTheta.resizeKeepData(room);
                    intensity.resizeKeepData(room);
                    fixed.resizeKeepData(room);
                }
                float degrees, value;
                long refined;
                if (!(is >> degrees >> value >> refined))
                    throw KestrixRefusal("PowderPatternBackground::ReadXML(): \"" + GetName() + "\": point " +
                                         std::to_string(n + 1) + " of the list is not three numbers");
                twoTheta(n) = degrees * kDegToRad;
                intensity(n) = value;
                // Only 0 fixes the point; every other integer leaves it free. A row "30 120 0"
                // becomes about 0.5236 radians, 120, fixed.
                fixed(n) = refined == 0;
                ++n;
            }
            XMLQuorTag end(is);
            // Cuts off the unused room, so SetPoints receives exactly n points and n flags.
            twoTheta.resizeKeepData(n);
            intensity.resizeKeepData(n);
            fixed.resizeKeepData(n);
            SetPoints(twoTheta, intensity, &fixed);
        }
    }
    RefreshDisplay();
}

} // namespace Kestrix
