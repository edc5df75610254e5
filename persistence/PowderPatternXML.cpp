/*
 * Saves a whole powder pattern, with its corrections, radiation, components, observed points and
 * excluded regions, as a PowderPattern element and restores it. Each component is written just
 * before a small PowderPatternComponent entry that carries its scale, and the reader depends on
 * that order. While reading, a new component is held in a pending list until its entry adds it to
 * the pattern; one still pending at the end tag makes the load fail. The limits of the excluded
 * regions and the start and step of the grid are held in radians and stored in degrees, so both
 * directions convert them here.
 */
#include <algorithm>
#include <istream>
#include <memory>
#include <string>
#include <ostream>
#include <vector>

#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternBackground.h"
#include "diffraction/PowderPatternComponent.h"
#include "diffraction/PowderPatternDiffraction.h"
#include "framework/KestrixException.h"
#include "persistence/XMLQuorTag.h"

namespace Kestrix {

namespace {

constexpr double kRadToDeg = 57.29577951308232;
constexpr double kDegToRad = 0.017453292519943295;

// The float is widened to double by the multiplication, so the conversion adds no further float
// rounding; 0.5 goes out as about 28.6479.
void WriteDegrees(std::ostream& os, float radians) { os << radians * kRadToDeg; }

} // namespace

void PowderPattern::WriteXML(std::ostream& os, int depth) const
{
    XMLNumberFormat format(os);
    XMLQuorTag tag("PowderPattern", false, false);
    tag.AddAttribute("Name", GetName());
    WriteXMLIndent(os, depth);
    os << tag << "\n";
    // These three are not multiplied by kRadToDeg here: each goes out through its refinable
    // parameter, which writes its own display value, limits and flags.
    const float* corrections[3] = {&m2ThetaZero, &m2ThetaDisplacement, &m2ThetaTransparency};
    static const char* const names[3] = {"2ThetaZero", "2ThetaDisplacement", "2ThetaTransparency"};
    for (int i = 0; i < 3; ++i) {
        XMLParameterOf(*this, corrections[i], "PowderPattern").WriteXML(os, names[i], depth + 1);
        os << "\n";
    }
    mRadiation.WriteXML(os, depth + 1);
    os << "\n";
    WriteXMLNumberElement(os, "MaxSinThetaOvLambda", mMaxSinThetaOvLambda, depth + 1);
    os << "\n\n";

    // Each component just before the element that adds it: the lookup by
    // name then finds this one, whatever other components share its name.
    for (long i = 0; i < mPowderPatternComponentRegistry.GetCount(); ++i) {
        const PowderPatternComponent& component = mPowderPatternComponentRegistry.GetByIndex(static_cast<unsigned long>(i));
        component.WriteXML(os, depth + 1);
        os << "\n";
        XMLQuorTag entry("PowderPatternComponent", false, true);
        // The scale belongs to the pattern and not to the component, so the entry carries it:
        // mScaleFactor(i) goes with component i.
        entry.AddAttribute("Scale", FormatXMLNumber(mScaleFactor(i)));
        entry.AddAttribute("Name", component.GetName());
        WriteXMLIndent(os, depth + 1);
        os << entry << "\n\n";
    }

    XMLQuorTag list("IobsSigmaWeightList", false, false);
    list.AddAttribute("TThetaMin", FormatXMLNumber(m2ThetaMin * kRadToDeg));
    list.AddAttribute("TThetaStep", FormatXMLNumber(m2ThetaStep * kRadToDeg));
    WriteXMLIndent(os, depth + 1);
    os << list << "\n";
    const long n = static_cast<long>(mNbPoint);
    for (long i = 0; i < n; ++i) {
        WriteXMLIndent(os, depth + 2);
        // A vector shorter than mNbPoint gives 0 for the points it lacks, so that a row has three
        // numbers, as the reader demands. An observed value of 120 with no sigma or weight held is
        // written as "120 0 0".
        auto value = [i](const QuorVector<float>& v) { return v.size() > i ? v(i) : 0.0f; };
        os << value(mPowderPatternObs) << " " << value(mPowderPatternSigma) << " " << value(mPowderPatternWeight)
           << " \n";
    }
    list.SetIsEndTag(true);
    WriteXMLIndent(os, depth + 1);
    os << list << "\n";

    // The lower and upper limits are paired by index, and each region becomes one line with its
    // two limits in degrees between the tags.
    for (long i = 0; i < mExcludedRegionMin2Theta.size(); ++i) {
        XMLQuorTag region("Exclude2Theta", false, false);
        WriteXMLIndent(os, depth + 1);
        os << region;
        WriteDegrees(os, mExcludedRegionMin2Theta(i));
        os << " ";
        WriteDegrees(os, mExcludedRegionMax2Theta(i));
        region.SetIsEndTag(true);
        os << region << "\n";
    }
    tag.SetIsEndTag(true);
    WriteXMLIndent(os, depth);
    os << tag << "\n";
}

void PowderPattern::ReadXML(std::istream& is, const XMLQuorTag& tag)
{
    for (int i = 0; i < tag.GetNbAttribute(); ++i)
        if (tag.GetAttributeName(i) == "Name") SetName(tag.GetAttributeValue(i));
    if (tag.IsEmptyTag()) {
        RefreshDisplay();
        return;
    }
    // Components read but not yet added by their "PowderPatternComponent"
    // element belong to nobody: they are deleted when the element fails.
    std::vector<std::unique_ptr<PowderPatternComponent>> pending;
    // Where each one began, for the message should no entry add it.
    std::vector<std::pair<const PowderPatternComponent*, std::streampos>> readAt;
    // The component goes into pending before its own ReadXML runs, so an exception from there
    // deletes it. The stream position is only stored at this point; it is turned into a line
    // number if the error message needs one.
    auto readComponent = [&](PowderPatternComponent* component, const XMLQuorTag& child) {
        pending.emplace_back(component);
        readAt.emplace_back(component, is.tellg());
        component->ReadXML(is, child);
    };
    while (true) {
        const XMLQuorTag child = ReadXMLChildTag(is, "PowderPattern", "PowderPattern", GetName());
        if (IsXMLEndTag(child, "PowderPattern")) {
            // A component that no entry added (a damaged or missing entry)
            // would be dropped without a word, a fully read phase with it.
            if (!pending.empty()) {
                // Only the first component left over is named, even when several are pending.
                const PowderPatternComponent& lost = *pending.front();
                long line = 0;
                // readAt also keeps the components that were added since, so the one to report is
                // picked by its address. The line stays 0, and is left out of the message, if no
                // position can be turned into one.
                for (const auto& [component, at] : readAt)
                    if (component == &lost) line = XMLTagLineAt(is, at);
                throw KestrixRefusal("PowderPattern::ReadXML(): \"" + GetName() + "\": the component \"" +
                                     lost.GetName() + "\"" +
                                     (line > 0 ? " (line " + std::to_string(line) + ")" : std::string()) +
                                     " is not added by a <PowderPatternComponent> element before </PowderPattern>" +
                                     XMLLineNote(is));
            }
            break;
        }
        if (child.IsEndTag()) continue;
        const std::string& element = child.GetName();
        if (element == "Radiation") {
            mRadiation.ReadXML(is, child);
        } else if (element == "MaxSinThetaOvLambda") {
            ReadXMLNumberElement(is, child, [this](float max) { SetMaxSinThetaOvLambda(max); });
        } else if (element == "Par") {
            ReadXMLCorrectionPar(is, child);
        } else if (element == "PowderPatternBackground") {
            readComponent(new PowderPatternBackground, child);
        } else if (element == "PowderPatternCrystal") {
            readComponent(new PowderPatternDiffraction, child);
        } else if (element == "PowderPatternComponent") {
            ReadXMLComponentEntry(child, pending);
        } else if (element == "Exclude2Theta") {
            ReadXMLExcludedRegion(is, child);
        } else if (element == "IobsSigmaWeightList") {
            ReadXMLObservedPoints(is, child);
        } else {
            NoteSkippedXMLElement(is, child);
        }
    }
    RefreshDisplay();
}

void PowderPattern::ReadXMLCorrectionPar(std::istream& is, const XMLQuorTag& tag)
{
    // Same pairs of name and field as in WriteXML; the two must be changed together.
    const float* corrections[3] = {&m2ThetaZero, &m2ThetaDisplacement, &m2ThetaTransparency};
    static const char* const names[3] = {"2ThetaZero", "2ThetaDisplacement", "2ThetaTransparency"};
    std::string name;
    tag.FindAttribute("Name", name);
    for (int i = 0; i < 3; ++i)
        if (name == names[i]) {
            XMLParameterOf(*this, corrections[i], "PowderPattern").ReadXML(is, tag);
            return;
        }
    NoteSkippedXMLElement(is, tag);
}

// Takes everything from the attributes and reads nothing from the stream. Should the entry have a
// separate end tag, the loop in ReadXML passes over it.
void PowderPattern::ReadXMLComponentEntry(const XMLQuorTag& tag,
                                          std::vector<std::unique_ptr<PowderPatternComponent>>& pending)
{
    // An entry without a Scale attribute adds its component with a scale of 1.
    float scale = 1;
    std::string name, text;
    if (tag.FindAttribute("Scale", text)) ParseXMLNumber(text, scale);
    tag.FindAttribute("Name", name);
    // The most recently registered component of that name: the one read just before.
    PowderPatternComponent& component = gPowderPatternComponentRegistry.GetByName(name);
    // Added before pending lets go of it: if this call throws, the component still has an owner
    // that deletes it.
    AddComponent(component);
    for (auto p = pending.begin(); p != pending.end(); ++p)
        if (p->get() == &component) {
            // Gives up the pointer without deleting the object; erase alone would destroy the
            // component that the pattern now uses.
            p->release();
            pending.erase(p);
            break;
        }
    // The new component is the last one, so its scale is at count - 1: index 2 when the pattern
    // already had two.
    mScaleFactor(GetComponentCount() - 1) = scale;
    // The scale was written straight into the vector, so the change has to be marked on the clock
    // by hand.
    mClockScaleFactor.Tick();
}

void PowderPattern::ReadXMLExcludedRegion(std::istream& is, const XMLQuorTag& tag)
{
    if (tag.IsEmptyTag()) return;
    double min, max;
    // The upper limit is read only if the lower one was; unless both are read, no region is added.
    const bool read = ReadXMLNumber(is, min) && ReadXMLNumber(is, max);
    XMLQuorTag end(is);
    if (read) AddExcludedRegion(static_cast<float>(min * kDegToRad), static_cast<float>(max * kDegToRad));
}

void PowderPattern::ReadXMLObservedPoints(std::istream& is, const XMLQuorTag& tag)
{
    // The present grid serves as the default, in degrees like the attributes: a list without
    // TThetaStep keeps the step the pattern has. An attribute that does not parse as a number is
    // passed over in the same way.
    double min = m2ThetaMin * kRadToDeg, step = m2ThetaStep * kRadToDeg;
    for (int i = 0; i < tag.GetNbAttribute(); ++i) {
        double value;
        if (!ParseXMLNumber(tag.GetAttributeValue(i), value)) continue;
        if (tag.GetAttributeName(i) == "TThetaMin") min = value;
        if (tag.GetAttributeName(i) == "TThetaStep") step = value;
    }
    // Read whole before the pattern changes: a bad row leaves it as it was.
    QuorVector<float> obs(500), sigma(500), weight(500);
    long n = 0;
    if (!tag.IsEmptyTag()) {
        while (XMLListHasMoreRows(is, "IobsSigmaWeightList")) {
            // n counts the rows read and obs.size() the room for them: the 501st row takes the
            // room from 500 to 1000, the 1001st to 2000. The three vectors grow together, since
            // one index serves them all.
            if (n == obs.size()) {
                // Doubling: a fixed step would copy the list once per step.
                const long room = n + std::max(n, 500L);
                obs.resizeKeepData(room);
                sigma.resizeKeepData(room);
                weight.resizeKeepData(room);
            }
            // The columns are in the order in which WriteXML puts them. The message counts points
            // from 1, hence n + 1.
            if (!(is >> obs(n) >> sigma(n) >> weight(n)))
                throw KestrixRefusal("PowderPattern::ReadXML(): \"" + GetName() + "\": point " +
                                     std::to_string(n + 1) + " of the observed pattern is not three numbers");
            ++n;
        }
        // Takes the list's own end tag, so that the loop in ReadXML goes on with the next child of
        // the pattern.
        XMLQuorTag end(is);
    }
    // Cuts off the unused room left by the doubling: 1200 rows are held in 2000 places until here.
    // An empty element gives n = 0, and so a pattern without points.
    obs.resizeKeepData(n);
    sigma.resizeKeepData(n);
    weight.resizeKeepData(n);
    m2ThetaMin = static_cast<float>(min * kDegToRad);
    m2ThetaStep = static_cast<float>(step * kDegToRad);
    mNbPoint = static_cast<unsigned int>(n);
    mPowderPatternObs = obs;
    mPowderPatternSigma = sigma;
    mPowderPatternWeight = weight;
    // Gets the size of the new grid without keeping data: values calculated for the old points
    // mean nothing on the new ones.
    mPowderPatternCalc.resize(mNbPoint);
    // Sigma and weights are taken as written; the components
    // recompute on the new grid, the integration intervals are rebuilt.
    mClockGrid.Tick();
    mClockIntegration.Reset();
}

} // namespace Kestrix
