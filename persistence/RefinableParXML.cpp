#include <cmath>
#include <istream>
#include <ostream>
#include <string>

#include "framework/KestrixException.h"
#include "framework/RefinablePar.h"
#include "persistence/XMLQuorTag.h"

namespace Kestrix {

// The name comes from the caller, so an element can carry another name than GetName() gives.
void RefinablePar::WriteXML(std::ostream& os, const std::string& name, int depth) const
{
    XMLNumberFormat format(os);
    XMLQuorTag tag("Par", false, false);
    tag.AddAttribute("Refined", IsFixed() ? "0" : "1");
    tag.AddAttribute("Limited", IsLimited() ? "1" : "0");
    tag.AddAttribute("Min", FormatXMLNumber(GetDisplayMin()));
    tag.AddAttribute("Max", FormatXMLNumber(GetDisplayMax()));
    tag.AddAttribute("Name", name);
    WriteXMLIndent(os, depth);
    // The value follows the tag on the same line, and the line is left open for the caller to end.
    os << tag << GetDisplayValue();
    tag.SetIsEndTag(true);
    os << tag;
}

void RefinablePar::WriteXML(std::ostream& os, int depth) const { WriteXML(os, GetName(), depth); }

void RefinablePar::ReadXML(std::istream& is, const XMLQuorTag& tag)
{
    // Attributes in the order of the tag, each at once: the limits read
    // before the value then bound it.
    for (int i = 0; i < tag.GetNbAttribute(); ++i) {
        const std::string& name = tag.GetAttributeName(i);
        const std::string& text = tag.GetAttributeValue(i);
        long flag;
        float x;
        if (name == "Refined") {
            if (ParseXMLNumber(text, flag)) SetFixed(flag == 0);
        } else if (name == "Limited") {
            if (ParseXMLNumber(text, flag)) SetLimited(flag != 0);
        } else if (name == "Min") {
            if (ParseXMLNumber(text, x)) SetDisplayMin(x);
        } else if (name == "Max") {
            if (ParseXMLNumber(text, x)) SetDisplayMax(x);
        } else if (name == "Periodic") {
            if (ParseXMLNumber(text, flag)) SetPeriodic(flag != 0, 1);
        }
    }
    // "<Par .../>" (not written by this system) has neither value nor end tag.
    // A value that is not finite would reach every calculation of its object.
    ReadXMLNumberElement(is, tag, [this](float value) {
        if (!std::isfinite(value) || !std::isfinite(value / mDisplayScale)) {
            throw KestrixRefusal("RefinablePar::ReadXML(): the parameter \"" + GetName() + "\" cannot take the value " +
                                 std::to_string(value));
        }
        SetDisplayValue(value);
    });
}

} // namespace Kestrix
