#ifndef KESTRIX_GUI_WXFIELDPARLINKED_H
#define KESTRIX_GUI_WXFIELDPARLINKED_H

#include <functional>
#include <string>

#include "gui/WXField.h"

namespace Kestrix {

namespace detail {
// Holds the row's copy; a base so that the copy exists before WXFieldPar binds to it.
template <class T>
struct LinkedValueHolder {
    explicit LinkedValueHolder(T value) : linkedValue(value) {}
    T linkedValue;
};
} // namespace detail

// A numeric row for a value that an object keeps behind its accessors (a
// private member, an atomic counter, a checked setter): the row binds to a
// copy of its own, takes the getter's value at every pull and hands typed
// values to the setter. A setter that refuses a value (by throwing) gets a
// "Whooops" box with its reason, and the row shows the kept value again.
template <class T>
class WXFieldParLinked : private detail::LinkedValueHolder<T>, public WXFieldPar<T> {
public:
    using Getter = std::function<T()>;
    using Setter = std::function<void(T)>;

    WXFieldParLinked(wxWindow* parent, const std::string& label, int fieldId, const Getter& getter,
                     const Setter& setter, int textWidth);

    // Any thread.
    void PullFromObject() override;
    // Main thread.
    void ReadValueFromControl() override;

private:
    Getter getter;
    Setter setter;
};

extern template class WXFieldParLinked<float>;
extern template class WXFieldParLinked<long>;

} // namespace Kestrix

#endif
