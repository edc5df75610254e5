/*
 * Implements the labelled rows from which panels are built: text, name, number and choice fields.
 * A value travels to the screen in two steps: a pull or SetValue stores a copy under LockCopies
 * and sets needsUpdate, which a worker thread may do, and PushToControls later writes that copy
 * into the wxWidgets control on the main thread. In the other direction, typing only marks the
 * field in gPendingInputField, and ApplyPendingFieldInput hands the text over through
 * ApplyUserInput. At most one field is pending at a time, because typing in a second one applies
 * the first. Choice fields skip both paths and write their button directly.
 */
#include "gui/WXField.h"

#include <cmath>
#include <type_traits>

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/thread.h>

#include "gui/NumberText.h"
#include "gui/StringConversion.h"
#include "gui/TextWidth.h"
#include "gui/WXQuorObj.h"

namespace Kestrix {

// The field whose typed text is not yet applied, or null. It does not own the field and has no
// lock, so it may only be touched on the main thread.
WXField* gPendingInputField = nullptr;

void ApplyPendingFieldInput()
{
    // On a worker thread the call does nothing, and the text stays pending for the next call on
    // the main thread.
    if (!wxIsMainThread()) return;
    WXField* field = gPendingInputField;
    if (field == nullptr) return;
    // Cleared before the field is called: if applying the input leads back here, nothing is
    // pending and the text is not applied twice.
    gPendingInputField = nullptr;
    field->ApplyUserInput();
}

namespace {
// One list serves both Bind and Unbind, so that the two always match.
const wxEventTypeTag<wxMouseEvent> kForwardedMouseEvents[] = {
    wxEVT_LEFT_DOWN, wxEVT_LEFT_UP,     wxEVT_LEFT_DCLICK, wxEVT_RIGHT_DOWN,
    wxEVT_RIGHT_UP,  wxEVT_RIGHT_DCLICK, wxEVT_MIDDLE_DOWN, wxEVT_MIDDLE_UP,
};
} // namespace

wxTextValidator AsciiCharFilter()
{
    return wxTextValidator(wxFILTER_ASCII);
}

wxTextValidator NumericCharFilter()
{
    wxTextValidator validator(wxFILTER_INCLUDE_CHAR_LIST);
    // This filters single characters, not whole numbers: "1-2" can still be typed and is left to
    // the reading functions. Exponents cannot be typed, as there is no "e".
    validator.SetCharIncludes("0123456789.,-");
    return validator;
}

WXField::WXField(wxWindow* parentWindow, const std::string& labelText, int id)
    : WXQuorObjBasic(parentWindow), fieldId(id)
{
    rowSizer = new wxBoxSizer(wxHORIZONTAL);
    SetSizer(rowSizer);
    label = new wxStaticText(this, wxID_ANY, ToWxString(labelText));
    rowSizer->Add(label, 0, wxALIGN_CENTER_VERTICAL);
    for (const auto& type : kForwardedMouseEvents) label->Bind(type, &WXField::OnLabelMouse, this);
    Layout();
}

WXField::~WXField()
{
    // Otherwise the next ApplyPendingFieldInput would call a destroyed field. Text still pending
    // here is dropped.
    if (gPendingInputField == this) gPendingInputField = nullptr;
    // The label is a child window and outlives this part of the object, so it must not keep a
    // handler that points to it.
    for (const auto& type : kForwardedMouseEvents) label->Unbind(type, &WXField::OnLabelMouse, this);
}

void WXField::SetLabel(const wxString& text)
{
    label->SetLabel(text);
    // The sizer is given the new text's size as the minimum, so that a longer label is not cut
    // off.
    rowSizer->SetItemMinSize(label, label->GetBestSize());
    Layout();
}

bool WXField::Layout()
{
    rowSizer->Layout();
    // The row shrinks or grows to just hold its children; the cached best size is then dropped so
    // that the parent's layout asks for the new one.
    rowSizer->Fit(this);
    InvalidateBestSize();
    return wxWindow::Layout();
}

bool WXField::SetForegroundColour(const wxColour& colour)
{
    const bool changed = wxWindow::SetForegroundColour(colour);
    label->SetForegroundColour(colour);
    return changed;
}

void WXField::OnText(wxCommandEvent& /*event*/)
{
    // Text written by the program is not user input, and a field already pending needs no second
    // mark.
    if (isWritingControl || gPendingInputField == this) return;
    // The field edited before is applied first. After typing in A, the first character typed in B
    // applies A and makes B pending.
    ApplyPendingFieldInput();
    gPendingInputField = this;
}

void WXField::OnEnter(wxCommandEvent& /*event*/)
{
    // Applies whichever field is pending; if nothing has been typed since the last time, Enter
    // does nothing.
    ApplyPendingFieldInput();
}

void WXField::OnLabelMouse(wxMouseEvent& event)
{
    wxMouseEvent forwarded(event);
    forwarded.SetEventObject(this);
    forwarded.SetId(GetId());
    // The position is relative to the label and must become relative to the field: a click at (3,
    // 4) on a label placed at (10, 2) is passed on as (13, 6).
    const wxPoint offset = label->GetPosition();
    forwarded.m_x += offset.x;
    forwarded.m_y += offset.y;
    if (!GetEventHandler()->ProcessEvent(forwarded)) event.Skip();
}

// ---------------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(WXFieldText, WXField)
    EVT_TEXT(ID_WXFIELD_TEXT, WXFieldText::OnText)
    EVT_TEXT_ENTER(ID_WXFIELD_TEXT, WXFieldText::OnEnter)
wxEND_EVENT_TABLE()

WXFieldText::WXFieldText(wxWindow* parentWindow, const std::string& labelText, int id, const std::string& initialText,
                         int textWidth, bool editable)
    : WXField(parentWindow, labelText, id), currentText(initialText)
{
    // Creating the control with a text may send a text event, which must not make the field
    // pending.
    isWritingControl = true;
    text = new wxTextCtrl(this, ID_WXFIELD_TEXT, ToWxString(initialText), wxDefaultPosition, wxSize(textWidth, -1),
                          editable ? wxTE_PROCESS_ENTER : wxTE_READONLY, AsciiCharFilter());
    isWritingControl = false;
    rowSizer->Add(text, 0, wxALIGN_CENTER_VERTICAL);
    Layout();
}

void WXFieldText::SetValue(const std::string& value)
{
    // Only the copy changes here; the control follows at the next PushToControls. An equal value
    // causes no redraw.
    auto lock = LockCopies();
    if (value == currentText) return;
    currentText = value;
    needsUpdate = true;
}

std::string WXFieldText::GetValue() const
{
    auto lock = LockCopies();
    return currentText;
}

void WXFieldText::PushToControls()
{
    std::string value;
    {
        // The lock covers only the copying. It is released before the control is touched, so a
        // worker storing a value does not wait for the window.
        auto lock = LockCopies();
        if (!needsUpdate) return;
        value = currentText;
        needsUpdate = false;
    }
    isWritingControl = true;
    text->ChangeValue(ToWxString(value));
    isWritingControl = false;
    GrowToShow(text, value);
}

void WXFieldText::RestorePreviousValue()
{
    auto lock = LockCopies();
    currentText = previousText;
    needsUpdate = true;
}

// ---------------------------------------------------------------------------

WXFieldName::WXFieldName(wxWindow* parentWindow, const std::string& labelText, WXQuorObj* ownerPanel, int id,
                         int textWidth, bool editable)
    : WXFieldText(parentWindow, labelText, id, std::string(), textWidth, editable), owner(ownerPanel)
{
}

void WXFieldName::ApplyUserInput()
{
    {
        // The old text is kept so that the owner can refuse the new one with RestorePreviousValue.
        // The lock ends before the owner is called, because GetValue, SetValue and
        // RestorePreviousValue each take it themselves.
        auto lock = LockCopies();
        previousText = currentText;
        currentText = FromWxString(text->GetValue());
    }
    owner->OnNameFieldEdited(fieldId);
}

// ---------------------------------------------------------------------------

WXFieldString::WXFieldString(wxWindow* parentWindow, std::string* bound, int id, int textWidth, bool editable)
    : WXFieldText(parentWindow, "", id, *bound, textWidth, editable), boundText(bound)
{
}

void WXFieldString::PullFromObject()
{
    {
        auto lock = LockCopies();
        if (*boundText == currentText) return;
        previousText = currentText;
        currentText = *boundText;
        needsUpdate = true;
    }
    // The push takes the lock itself, so it comes after the block. On a worker thread needsUpdate
    // stays set until the main thread pushes.
    if (wxIsMainThread()) PushToControls();
}

void WXFieldString::ApplyUserInput()
{
    // Typed text goes straight into the bound string. The copy gets the same text, so the next
    // pull finds no difference and leaves the control alone.
    auto lock = LockCopies();
    previousText = currentText;
    currentText = FromWxString(text->GetValue());
    *boundText = currentText;
}

// ---------------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(WXFieldParBase, WXField)
    EVT_TEXT(ID_WXFIELD_TEXT, WXFieldParBase::OnText)
    EVT_TEXT_ENTER(ID_WXFIELD_TEXT, WXFieldParBase::OnEnter)
wxEND_EVENT_TABLE()

WXFieldParBase::WXFieldParBase(wxWindow* parentWindow, const std::string& labelText, int id, int textWidth)
    : WXField(parentWindow, labelText, id)
{
    text = new wxTextCtrl(this, ID_WXFIELD_TEXT, wxEmptyString, wxDefaultPosition, wxSize(textWidth, -1),
                          wxTE_PROCESS_ENTER, NumericCharFilter());
    rowSizer->Add(text, 0, wxALIGN_CENTER_VERTICAL);
    Layout();
}

void WXFieldParBase::WriteControl(const std::string& value)
{
    isWritingControl = true;
    text->ChangeValue(ToWxString(value));
    isWritingControl = false;
}

std::string WXFieldParBase::ReadControl() const
{
    return FromWxString(text->GetValue());
}

namespace {
template <class T>
bool IsNotANumber(T value)
{
    // Decided at compile time, so that std::isnan is not called for long.
    if constexpr (std::is_floating_point_v<T>)
        return std::isnan(value);
    else
        return false;
}

std::string FormatValue(float value)
{
    return FormatFixed(value);
}
std::string FormatValue(long value)
{
    return FormatInteger(value);
}

// The argument serves only to select the overload, as with FormatValue and ReadValue: the template
// below gets the right text handling from its type alone.
const char* WidestSample(float)
{
    return kWidestFloatSample;
}
const char* WidestSample(long)
{
    return kWidestCountSample;
}

void ReadValue(const std::string& text, float& value)
{
    value = static_cast<float>(ReadDecimal(text));
}
void ReadValue(const std::string& text, long& value)
{
    value = ReadInteger(text);
}
} // namespace

// The bound number is read at once in the initialisers, so the pointer must not be null, and it
// must stay valid as long as the field.
template <class T>
WXFieldPar<T>::WXFieldPar(wxWindow* parentWindow, const std::string& labelText, int id, T* bound, int textWidth)
    : WXFieldParBase(parentWindow, labelText, id, textWidth),
      boundValue(bound),
      shownValue(*bound),
      previousValue(*bound)
{
    WidenToFit(text, {WidestSample(T()), FormatValue(*bound)}, textWidth);
    Layout();
    PullFromObject();
}

template <class T>
void WXFieldPar<T>::PullFromObject()
{
    {
        auto lock = LockCopies();
        const T value = *boundValue;
        // NaN differs even from itself and would count as a change at every pull; skipping it
        // leaves the last proper number on show.
        if (IsNotANumber(value) || value == shownValue) return;
        previousValue = shownValue;
        shownValue = value;
        needsUpdate = true;
    }
    if (wxIsMainThread()) PushToControls();
}

template <class T>
void WXFieldPar<T>::PushToControls()
{
    T value;
    {
        auto lock = LockCopies();
        if (!needsUpdate) return;
        value = shownValue;
        needsUpdate = false;
    }
    const std::string shown = FormatValue(value);
    WriteControl(shown);
    GrowToShow(text, shown);
}

template <class T>
void WXFieldPar<T>::RestorePreviousValue()
{
    {
        // The number in the object is put back too, not just the display. Only one step is kept:
        // each changed pull and each reading of the control overwrites previousValue.
        auto lock = LockCopies();
        *boundValue = previousValue;
        shownValue = previousValue;
        needsUpdate = true;
    }
    if (wxIsMainThread()) PushToControls();
}

template <class T>
void WXFieldPar<T>::ReadValueFromControl()
{
    const std::string typed = ReadControl();
    auto lock = LockCopies();
    // Taken from the object rather than from shownValue, as the number may have changed since the
    // last pull. shownValue is left alone: with 1.5 shown and 2 typed, the next pull sees the
    // difference and rewrites the control in the standard format.
    previousValue = *boundValue;
    ReadValue(typed, *boundValue);
}

template <class T>
T WXFieldPar<T>::GetShownValue() const
{
    auto lock = LockCopies();
    return shownValue;
}

// The template's bodies are in this source file, so other sources can use only the types
// instantiated here. A further type also needs its own FormatValue, WidestSample and ReadValue.
template class WXFieldPar<float>;
template class WXFieldPar<long>;

// ---------------------------------------------------------------------------

WXFieldChoice::WXFieldChoice(wxWindow* parentWindow, int id, const std::string& labelText, int buttonWidth)
    : WXField(parentWindow, labelText, id)
{
    // The button carries the field's id, so a press travels up as a command event and the panel's
    // event table can catch it under that id.
    button = new wxButton(this, id, ToWxString(labelText), wxDefaultPosition, wxSize(buttonWidth, -1));
    rowSizer->Add(button, 0, wxALIGN_CENTER_VERTICAL);
    Layout();
}

void WXFieldChoice::SetValue(const std::string& value)
{
    button->SetLabel(ToWxString(value));
    GrowToShow(button);
}

bool WXFieldChoice::Layout()
{
    // A caption that grew the button (GrowToShow) keeps the wider minimum
    // while the row has not been widened yet.
    wxSize kept = button->GetSize();
    // IncTo takes the larger value in each direction: a size of 300 by 25 with a minimum of 340 by
    // 20 gives 340 by 25.
    kept.IncTo(button->GetMinSize());
    rowSizer->SetItemMinSize(button, kept);
    return WXField::Layout();
}

} // namespace Kestrix
