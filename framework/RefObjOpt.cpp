/*
 * Keeps an option's choice inside its list and ticks its clock only when the choice really
 * changes. Init must run first: until then the choice count is 0, so SetChoice refuses any index
 * other than the current 0, GetName gives an empty string and GetChoiceName throws.
 */
#include "framework/RefObjOpt.h"

#include <stdexcept>

#include "framework/KestrixException.h"

namespace Kestrix {

RefObjOpt::~RefObjOpt() = default;

void RefObjOpt::Init(int choiceCount, const std::string* name, const std::string* choiceNames)
{
    mChoiceCount = choiceCount;
    mName = name;
    mChoiceNames = choiceNames;
    mChoice = 0;
}

void RefObjOpt::SetChoice(int choice)
{
    // Tested before the range, so selecting the current choice again neither ticks the clock nor
    // shows a message, even before Init.
    if (choice == mChoice) return;
    if (choice < 0 || choice >= mChoiceCount) {
        // Stored files may hold any index: keep a valid choice and say so.
        gUserMessageHook("RefObjOpt::SetChoice(): option \"" + GetName() + "\" has no choice " +
                         std::to_string(choice) + " (choices 0 to " + std::to_string(mChoiceCount - 1) +
                         "): ignored");
        return;
    }
    mChoice = choice;
    mClock.Tick();
}

const std::string& RefObjOpt::GetName() const
{
    static const std::string none;
    return mName != nullptr ? *mName : none;
}

const std::string& RefObjOpt::GetChoiceName(int i) const
{
    if (i < 0 || i >= mChoiceCount || mChoiceNames == nullptr)
        throw std::out_of_range("RefObjOpt::GetChoiceName(): option \"" + GetName() + "\" has no choice " +
                                std::to_string(i));
    return mChoiceNames[i];
}

WXFieldOption* RefObjOpt::WXCreate(wxWindow* parent)
{
    const WindowHooks& hooks = GetWindowHooks();
    // Without a window library the call throws here, before mWindow is touched.
    if (!hooks.createFieldOption)
        throw KestrixRefusal("RefObjOpt::WXCreate(): no window library to show the option " + GetName());
    mWindow = hooks.createFieldOption(parent, -1, this);
    return mWindow;
}

} // namespace Kestrix
