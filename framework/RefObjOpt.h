#ifndef KESTRIX_FRAMEWORK_REFOBJOPT_H
#define KESTRIX_FRAMEWORK_REFOBJOPT_H

#include <iosfwd>
#include <string>

#include "framework/RefinableObjClock.h"
#include "framework/WindowHooks.h"

namespace Kestrix {

class XMLQuorTag;

// A setting of an object that takes one of a fixed list of named choices.
// The owner keeps it as a member, describes it with Init (names kept by the
// owning class for the whole run, shared by all its instances) and registers
// it with RefinableObj::AddOption. Every change of the choice ticks the
// option's clock.
// Bodies in framework/RefObjOpt.cpp and persistence/RefObjOptXML.cpp.
class RefObjOpt {
public:
    RefObjOpt() = default;
    RefObjOpt(const RefObjOpt&) = delete;
    RefObjOpt& operator=(const RefObjOpt&) = delete;
    // Does not delete the choice control: it belongs to the owner's window.
    virtual ~RefObjOpt();

    // Choice 0; no tick. name and choiceNames must outlive the option.
    void Init(int choiceCount, const std::string* name, const std::string* choiceNames);
    int GetChoiceCount() const { return mChoiceCount; }
    int GetChoice() const { return mChoice; }
    // Stores a different choice and ticks the clock. A choice outside
    // [0, GetChoiceCount()) is refused with a user message naming the option
    // and the value, and the current choice is kept.
    virtual void SetChoice(int choice);
    const std::string& GetName() const;
    // Name of choice i, 0 <= i < GetChoiceCount() (std::out_of_range otherwise).
    const std::string& GetChoiceName(int i) const;
    const RefinableObjClock& GetClock() const { return mClock; }

    // The empty "Option" element of the working-set files, at depth levels of
    // indentation without a line end; ReadXML takes the choice from the tag.
    void WriteXML(std::ostream& os, int depth) const;
    void ReadXML(std::istream& is, const XMLQuorTag& tag);

    // Builds a choice control (id -1) for this option inside parent and
    // remembers it; an existing control is not tested for.
    WXFieldOption* WXCreate(wxWindow* parent);
    // Forgets the control without deleting it (called by its destructor).
    void WXDetach() { mWindow = nullptr; }

private:
    int mChoiceCount = 0;
    int mChoice = 0;
    const std::string* mName = nullptr;
    const std::string* mChoiceNames = nullptr;
    RefinableObjClock mClock;
    WXFieldOption* mWindow = nullptr;
};

} // namespace Kestrix

#endif
