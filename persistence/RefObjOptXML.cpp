#include <istream>
#include <ostream>

#include "framework/RefObjOpt.h"
#include "persistence/XMLQuorTag.h"

namespace Kestrix {

void RefObjOpt::WriteXML(std::ostream& os, int depth) const
{
    XMLNumberFormat format(os);
    XMLQuorTag tag("Option", false, true);
    tag.AddAttribute("Name", GetName());
    tag.AddAttribute("Choice", std::to_string(GetChoice()));
    tag.AddAttribute("ChoiceName", GetChoiceName(GetChoice()));
    WriteXMLIndent(os, depth);
    os << tag;
}

void RefObjOpt::ReadXML(std::istream& /*is*/, const XMLQuorTag& tag)
{
    // Only the index counts; the choice's name is for the human reader.
    // SetChoice refuses an index the option does not have, with a message.
    for (int i = 0; i < tag.GetNbAttribute(); ++i) {
        int choice;
        if (tag.GetAttributeName(i) == "Choice" && ParseXMLNumber(tag.GetAttributeValue(i), choice))
            SetChoice(choice);
    }
}

} // namespace Kestrix
