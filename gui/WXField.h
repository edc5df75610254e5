#ifndef KESTRIX_GUI_WXFIELD_H
#define KESTRIX_GUI_WXFIELD_H

#include <string>

#include <wx/event.h>
#include <wx/valtext.h>

#include "gui/WXQuorObjBasic.h"

class wxBoxSizer;
class wxButton;
class wxStaticText;
class wxTextCtrl;

namespace Kestrix {

class WXQuorObj;

// Fixed ids of the framework's controls and commands.
enum : int {
    ID_WXQUOROBJ_COLLAPSE = 1,
    ID_WXQUOROBJ_TITLE = 2,
    ID_WXFIELD_TEXT = 3,
    ID_WXFIELDREFPAR = 4,
    ID_WXFIELDREFPAR_FIXCHECKBOX = 5,
    ID_WXFIELDREFPAR_SETLIMITS = 6,
    ID_WXFIELDREFPAR_REMOVELIMITS = 7,
    ID_WXQUORMENUBAR_BUTTON0 = 10,
    ID_WXQUOROBJ_UPDATE = 26,
    ID_REFOBJ_MENU_FIXALL = 31,
    ID_REFOBJ_MENU_UNFIXALL = 32,
    ID_REFOBJ_MENU_RANDOMIZE = 33,
};

// A labelled row: a horizontal sizer whose first item is the label, followed
// by the row's control(s).
//
// Typed text reaches the objects through one program-wide mechanism: a text
// row becomes pending (gPendingInputField) at the first change of its text,
// and the pending row is applied by Enter, by typing into another row, or by a
// command that calls ApplyPendingFieldInput before it acts.
class WXField : public WXQuorObjBasic {
public:
    WXField(wxWindow* parent, const std::string& label, int fieldId);
    // A row that goes while pending stops being pending; its typed text is
    // dropped (what it was bound to may be gone already).
    ~WXField() override;

    // Puts the row's previous value back.
    virtual void RestorePreviousValue() = 0;
    // Takes the text of the row's control into the object.
    virtual void ApplyUserInput() = 0;

    // Sets the label text and lays the row out again.
    void SetLabel(const wxString& text) override;
    // The row sizer, the row window fitted to it, then the toolkit's layout.
    bool Layout() override;
    // Colours the label too.
    bool SetForegroundColour(const wxColour& colour) override;

    int GetFieldId() const { return fieldId; }
    wxStaticText* GetLabelControl() const { return label; }

protected:
    // The pending-input road of the text rows (main thread).
    void OnText(wxCommandEvent& event);
    void OnEnter(wxCommandEvent& event);

    int fieldId;
    wxBoxSizer* rowSizer;
    wxStaticText* label;
    // Set while the row itself writes its control, so that the write does not
    // make it pending.
    bool isWritingControl = false;

private:
    // Mouse clicks on the label are handled by the row's own table.
    void OnLabelMouse(wxMouseEvent& event);
};

// The character filters of the text rows: ASCII only (printable keys of code
// 128 or more refused), or digits, point, comma and minus sign. Control keys
// pass; a refused key sounds the bell.
wxTextValidator AsciiCharFilter();
wxTextValidator NumericCharFilter();

// The one row whose typed text has not been applied yet, or null (main thread).
extern WXField* gPendingInputField;
// Applies the pending row, if any (it stops being pending first). Off the
// main thread it does nothing: the text stays pending until the user or a
// command on the main thread applies it.
void ApplyPendingFieldInput();

// A text row holding its current and previous text; what the text is bound
// to, and where typed text goes, is the derived row's.
class WXFieldText : public WXField {
public:
    // Stores text as the current one (no push).
    void SetValue(const std::string& text);
    std::string GetValue() const;

    void PushToControls() override;
    void RestorePreviousValue() override;

    wxTextCtrl* GetTextControl() const { return text; }

protected:
    WXFieldText(wxWindow* parent, const std::string& label, int fieldId, const std::string& initialText, int textWidth,
                bool editable);

    std::string currentText;
    std::string previousText;
    wxTextCtrl* text;

    wxDECLARE_EVENT_TABLE();
};

// A text row whose edits are reported to its owner panel (OnNameFieldEdited
// with the field id), which decides what the text means.
class WXFieldName : public WXFieldText {
public:
    WXFieldName(wxWindow* parent, const std::string& label, WXQuorObj* owner, int fieldId, int textWidth,
                bool editable);

    // The owner sets the text with SetValue.
    void PullFromObject() override {}
    void ApplyUserInput() override;

private:
    WXQuorObj* owner;
};

// A text row bound to a text variable of an object (not owned).
class WXFieldString : public WXFieldText {
public:
    WXFieldString(wxWindow* parent, std::string* boundText, int fieldId, int textWidth, bool editable);

    void PullFromObject() override;
    void ApplyUserInput() override;

private:
    std::string* boundText;
};

// A numeric text row.
class WXFieldParBase : public WXField {
public:
    WXFieldParBase(wxWindow* parent, const std::string& label, int fieldId, int textWidth);

    // Reads the control's text into the bound variable.
    virtual void ReadValueFromControl() = 0;
    void ApplyUserInput() override { ReadValueFromControl(); }

    wxTextCtrl* GetTextControl() const { return text; }

protected:
    // Writes text into the control without making the row pending.
    void WriteControl(const std::string& value);
    std::string ReadControl() const;

    wxTextCtrl* text;

    wxDECLARE_EVENT_TABLE();
};

// A numeric row bound to a float or long variable (not owned), shown with
// "%f" or "%d".
template <class T>
class WXFieldPar : public WXFieldParBase {
public:
    WXFieldPar(wxWindow* parent, const std::string& label, int fieldId, T* boundValue, int textWidth);

    void PullFromObject() override;
    void PushToControls() override;
    void RestorePreviousValue() override;
    void ReadValueFromControl() override;

    T GetShownValue() const;

private:
    T* boundValue;
    T shownValue;
    T previousValue;
};

extern template class WXFieldPar<float>;
extern template class WXFieldPar<long>;

// A button whose caption shows a current choice; its click goes up to the
// owner panel under the field id.
class WXFieldChoice : public WXField {
public:
    WXFieldChoice(wxWindow* parent, int fieldId, const std::string& label, int buttonWidth);

    // The caption, at once (main thread, no new layout).
    void SetValue(const std::string& text);

    void PullFromObject() override {}
    void PushToControls() override {}
    void RestorePreviousValue() override {}
    void ApplyUserInput() override {}
    bool Layout() override;

    wxButton* GetButton() const { return button; }

private:
    wxButton* button;
};

} // namespace Kestrix

#endif
