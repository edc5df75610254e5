/*
 * Saves the settings of a global optimisation and restores them: three options, the temperature
 * and mutation limits, the refined objects and the weighted cost functions. Objects are not stored
 * here, only their class and name, which are looked up again in gRefinableObjRegistry on reading.
 * Everything an optimiser refers to must therefore be registered before its element is read.
 * Limits are stored directly, whereas objects and cost functions go through the Add methods.
 */
#include <iostream>
#include <istream>
#include <ostream>

#include "framework/KestrixException.h"
#include "framework/RefinableObj.h"
#include "optimisation/MonteCarloObj.h"
#include "optimisation/OptimizationObj.h"
#include "persistence/XMLQuorTag.h"

namespace Kestrix {

// Shows the same text that saving produces, without indentation at the outer level.
void OptimizationObj::Print() const { WriteXML(std::cout, 0); }

namespace {

// The maximum comes first. ReadMaxMin relies on that order, as nothing in the element marks which
// number is which.
void WriteMaxMin(std::ostream& os, const char* element, float max, float min, int depth)
{
    XMLQuorTag tag(element, false, false);
    WriteXMLIndent(os, depth);
    os << tag << max << " " << min;
    tag.SetIsEndTag(true);
    os << tag << "\n";
}

// Both numbers or neither: a limit is never half-read.
void ReadMaxMin(std::istream& is, const XMLQuorTag& tag, float& max, float& min)
{
    // An empty tag has no numbers and no end tag to consume, so reading on would eat the next
    // element.
    if (tag.IsEmptyTag()) return;
    // Local copies take the numbers first. If the text holds "10" and no second number, a becomes
    // 10 but max and min both keep their old values.
    float a = max, b = min;
    if (ReadXMLNumber(is, a) && ReadXMLNumber(is, b)) {
        max = a;
        min = b;
    }
    // Consumed whether or not the numbers were usable, so that the caller's loop does not meet
    // this end tag.
    XMLQuorTag end(is);
}

RefinableObj& FindObject(const XMLQuorTag& tag)
{
    std::string name, type;
    tag.FindAttribute("ObjectName", name);
    // The class is part of the key: a crystal and a data set may share a name and are told apart
    // by type.
    tag.FindAttribute("ObjectType", type);
    return gRefinableObjRegistry.GetByNameAndClass(name, type);
}

} // namespace

void MonteCarloObj::WriteXML(std::ostream& os, int depth) const
{
    XMLNumberFormat format(os);
    XMLQuorTag tag("GlobalOptimObj", false, false);
    tag.AddAttribute("Name", GetName());
    WriteXMLIndent(os, depth);
    os << tag << "\n";
    mAlgorithmOption.WriteXML(os, depth + 1);
    os << "\n";
    mTemperatureScheduleOption.WriteXML(os, depth + 1);
    os << "\n";
    WriteMaxMin(os, "TempMaxMin", mTemperatureMax, mTemperatureMin, depth + 1);
    mAmplitudeScheduleOption.WriteXML(os, depth + 1);
    os << "\n";
    WriteMaxMin(os, "MutationMaxMin", mAmplitudeMax, mAmplitudeMin, depth + 1);
    for (long i = 0; i < mRefinedObjects.GetCount(); ++i) {
        const RefinableObj& obj = mRefinedObjects.GetByIndex(static_cast<unsigned long>(i));
        // Written as an empty tag, since the attributes alone identify the object. Its own content
        // is not repeated here.
        XMLQuorTag refined("RefinedObject", false, true);
        refined.AddAttribute("ObjectType", obj.GetClassName());
        refined.AddAttribute("ObjectName", obj.GetName());
        WriteXMLIndent(os, depth + 1);
        os << refined << "\n";
    }
    for (unsigned long i = 0; i < mCostFunctionCount; ++i) {
        // Object, id and weight sit in three parallel arrays, and the same i must be used in each.
        const RefinableObj& obj = *mCostFunctionObject[i];
        const int id = mCostFunctionId(static_cast<long>(i));
        XMLQuorTag cost("CostFunction", false, true);
        cost.AddAttribute("ObjectType", obj.GetClassName());
        cost.AddAttribute("ObjectName", obj.GetName());
        cost.AddAttribute("FunctionId", std::to_string(id));
        // For people reading the file. ReadXML goes by FunctionId alone, so a changed description
        // does not affect loading.
        cost.AddAttribute("FunctionName", obj.GetCostFunctionDescription(id));
        // Attributes are text, so the weight is formatted on its own and not by the stream.
        cost.AddAttribute("Weight", FormatXMLNumber(mCostFunctionWeight(static_cast<long>(i))));
        WriteXMLIndent(os, depth + 1);
        os << cost << "\n";
    }
    tag.SetIsEndTag(true);
    WriteXMLIndent(os, depth);
    os << tag << "\n";
}

void MonteCarloObj::ReadXML(std::istream& is, const XMLQuorTag& tag)
{
    for (int i = 0; i < tag.GetNbAttribute(); ++i)
        if (tag.GetAttributeName(i) == "Name") SetName(tag.GetAttributeValue(i));
    if (!tag.IsEmptyTag()) {
        while (true) {
            const XMLQuorTag child = ReadXMLChildTag(is, "GlobalOptimObj", "MonteCarloObj", GetName());
            if (IsXMLEndTag(child, "GlobalOptimObj")) break;
            if (child.IsEndTag()) continue;
            const std::string& element = child.GetName();
            if (element == "Option") {
                RefObjOpt* option = nullptr;
                // The loop stops as soon as a Name attribute matches one of the three options.
                // With no match option stays null and the element is skipped, not refused.
                for (int i = 0; i < child.GetNbAttribute() && option == nullptr; ++i) {
                    if (child.GetAttributeName(i) != "Name") continue;
                    const std::string& name = child.GetAttributeValue(i);
                    if (name == mAlgorithmOption.GetName()) option = &mAlgorithmOption;
                    else if (name == mTemperatureScheduleOption.GetName()) option = &mTemperatureScheduleOption;
                    else if (name == mAmplitudeScheduleOption.GetName()) option = &mAmplitudeScheduleOption;
                }
                if (option != nullptr) option->ReadXML(is, child);
                else NoteSkippedXMLElement(is, child);
            } else if (element == "TempMaxMin") {
                ReadMaxMin(is, child, mTemperatureMax, mTemperatureMin);
            } else if (element == "MutationMaxMin") {
                ReadMaxMin(is, child, mAmplitudeMax, mAmplitudeMin);
            } else if (element == "RefinedObject") {
                AddRefinedObject(FindObject(child));
            } else if (element == "CostFunction") {
                // The object is needed before the id can be judged, because the valid range is the
                // number of cost functions this object has.
                RefinableObj& obj = FindObject(child);
                // The writer always gives both; a hand-made element without
                // them means the object's first function at full weight.
                int id = 0;
                float weight = 1;
                std::string text;
                if (child.FindAttribute("FunctionId", text)) ParseXMLNumber(text, id);
                if (child.FindAttribute("Weight", text)) ParseXMLNumber(text, weight);
                // An id the object lacks would only fail once a run asks for it.
                if (id < 0 || id >= obj.GetCostFunctionCount())
                    throw KestrixRefusal("MonteCarloObj::ReadXML(): optimiser \"" + GetName() + "\": " +
                                         obj.GetClassName() + " \"" + obj.GetName() + "\" has no cost function " +
                                         std::to_string(id));
                // Reached only with an id in range: an object with two functions accepts 0 and 1,
                // and 2 is refused before anything is added.
                AddCostFunction(obj, id, weight);
            } else {
                NoteSkippedXMLElement(is, child);
            }
        }
    }
    RefreshDisplay();
}

} // namespace Kestrix
