/*
 * Joins a numeric row to a getter and a setter through linkedValue, the copy its WXFieldPar base
 * is bound to. A pull fills the copy before the base looks at it; typed text passes through the
 * base into the copy and on to the setter.
 */
#include "gui/WXFieldParLinked.h"

#include <exception>

#include "framework/KestrixException.h"
#include "gui/DialogFunctions.h"
#include "gui/StringConversion.h"

namespace Kestrix {

template <class T>
WXFieldParLinked<T>::WXFieldParLinked(wxWindow* parentWindow, const std::string& labelText, int id,
                                      const Getter& get, const Setter& set, int textWidth)
    : detail::LinkedValueHolder<T>(get()),
      WXFieldPar<T>(parentWindow, labelText, id, &this->linkedValue, textWidth),
      getter(get),
      setter(set)
{
}

template <class T>
void WXFieldParLinked<T>::PullFromObject()
{
    {
        auto lock = this->LockCopies();
        this->linkedValue = getter();
    }
    WXFieldPar<T>::PullFromObject();
}

template <class T>
void WXFieldParLinked<T>::ReadValueFromControl()
{
    WXFieldPar<T>::ReadValueFromControl();
    T typed;
    {
        auto lock = this->LockCopies();
        typed = this->linkedValue;
    }
    std::string refusal;
    try {
        setter(typed);
        return;
    } catch (...) {
        refusal = DescribeCurrentException();
    }
    // The object kept its value: show it again instead of the refused text.
    {
        auto lock = this->LockCopies();
        this->linkedValue = getter();
        // Raised whatever the base's pull finds, because the control still holds the refused text.
        this->needsUpdate = true;
    }
    WXFieldPar<T>::PullFromObject();
    this->PushToControls();
    ShowWhooops(this, ToWxString(refusal));
}

// The bodies are in this source file, so another T needs its own instantiation here.
template class WXFieldParLinked<float>;
template class WXFieldParLinked<long>;

} // namespace Kestrix
