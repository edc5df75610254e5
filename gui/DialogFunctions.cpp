/*
 * Keeps one process-wide set of dialog functions, built from the wxWidgets dialogs on first use,
 * and sends message boxes and number prompts through it. The helpers look the set up at each call,
 * so a replacement takes effect from the next prompt on. AskNumber relies on AskDecimal, which
 * relies on textEntry; a cancel travels back as false and leaves the output arguments untouched.
 */
#include "gui/DialogFunctions.h"

#include <wx/choicdlg.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>
#include <wx/window.h>

#include "gui/NumberText.h"
#include "gui/StringConversion.h"

namespace Kestrix {

DialogFunctions DefaultDialogFunctions()
{
    DialogFunctions f;
    f.messageBox = [](wxWindow* parent, const wxString& message, const wxString& caption, long style) {
        return wxMessageBox(message, caption, style, parent);
    };
    f.textEntry = [](wxWindow* parent, const wxString& message, const wxString& caption, const wxString& defaultText,
                     wxString& answer) {
        wxTextEntryDialog dialog(parent, message, caption, defaultText, wxOK | wxCANCEL);
        if (dialog.ShowModal() != wxID_OK) return false;
        answer = dialog.GetValue();
        return true;
    };
    f.singleChoice = [](wxWindow* parent, const wxString& message, const wxString& caption,
                        const wxArrayString& choices, const wxSize& size) {
        wxSingleChoiceDialog dialog(parent, message, caption, choices, static_cast<void**>(nullptr),
                                    wxCHOICEDLG_STYLE);
        // An empty list has no entry 0 to select, and OK on it gives -1 just as Cancel does.
        if (!choices.IsEmpty()) dialog.SetSelection(0);
        if (size != wxDefaultSize) dialog.SetSize(size);
        if (dialog.ShowModal() != wxID_OK) return -1;
        return choices.IsEmpty() ? -1 : dialog.GetSelection();
    };
    f.popupMenu = [](wxWindow* window, wxMenu* menu, const wxPoint& pos) { window->PopupMenu(menu, pos); };
    return f;
}

DialogFunctions& GetDialogFunctions()
{
    static DialogFunctions functions = DefaultDialogFunctions();
    return functions;
}

DialogFunctions SetDialogFunctions(const DialogFunctions& functions)
{
    // Copied before the assignment, because GetDialogFunctions returns a reference to the object
    // that is overwritten next. Passing the returned copy back in restores the former set.
    DialogFunctions previous = GetDialogFunctions();
    GetDialogFunctions() = functions;
    return previous;
}

void ShowWhooops(wxWindow* parent, const wxString& message)
{
    GetDialogFunctions().messageBox(parent, message, "Whooops", wxOK | wxICON_EXCLAMATION);
}

bool AskDecimal(wxWindow* parent, const wxString& title, const wxString& prompt, const wxString& defaultText,
                double& value, wxString* answerText)
{
    wxString answer;
    if (!GetDialogFunctions().textEntry(parent, prompt, title, defaultText, answer)) return false;
    // OK on text without a leading number still counts as an answer: "abc" gives 0 and "1,5" gives
    // 1, both with true. A caller who must tell these from real numbers needs answerText.
    value = ReadDecimal(FromWxString(answer));
    if (answerText != nullptr) *answerText = answer;
    return true;
}

bool AskNumber(wxWindow* parent, const std::string& message, const std::string& caption, const std::string& proposal,
               float& value)
{
    double decimal = 0;
    if (!AskDecimal(parent, ToWxString(caption), ToWxString(message), ToWxString(proposal), decimal)) return false;
    value = static_cast<float>(decimal);
    return true;
}

} // namespace Kestrix
