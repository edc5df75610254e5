#ifndef KESTRIX_GUI_DIALOGFUNCTIONS_H
#define KESTRIX_GUI_DIALOGFUNCTIONS_H

#include <functional>
#include <string>

#include <wx/arrstr.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

class wxMenu;
class wxWindow;

namespace Kestrix {

// Every modal thing the windows open goes through these replaceable
// functions, so that a test (or a batch driver) can answer instead of a user.
// The defaults show the toolkit's own dialogs and menus.
struct DialogFunctions {
    // A message box; returns the toolkit's answer code (wxOK, wxYES, ...).
    std::function<int(wxWindow* parent, const wxString& message, const wxString& caption, long style)> messageBox;
    // A text-entry dialog with OK and Cancel; true and the text on OK.
    std::function<bool(wxWindow* parent, const wxString& message, const wxString& caption,
                       const wxString& defaultText, wxString& answer)>
        textEntry;
    // A single-choice dialog with OK and Cancel, the first entry selected;
    // size wxDefaultSize keeps the dialog's own size. The chosen index, or -1
    // on Cancel or when nothing is selected.
    std::function<int(wxWindow* parent, const wxString& message, const wxString& caption,
                      const wxArrayString& choices, const wxSize& size)>
        singleChoice;
    // Pops menu up, modally, at pos in window's coordinates; its command goes
    // to window.
    std::function<void(wxWindow* window, wxMenu* menu, const wxPoint& pos)> popupMenu;
};

// The toolkit's dialogs.
DialogFunctions DefaultDialogFunctions();
// The installed functions (the defaults until replaced).
DialogFunctions& GetDialogFunctions();
// Installs functions and returns the previous ones.
DialogFunctions SetDialogFunctions(const DialogFunctions& functions);

// A refusal of typed input: caption "Whooops", OK button, exclamation icon.
void ShowWhooops(wxWindow* parent, const wxString& message);

// A text-entry dialog read as a decimal number; false on cancel. answerText,
// when given, receives the text as typed.
bool AskDecimal(wxWindow* parent, const wxString& title, const wxString& prompt, const wxString& defaultText,
                double& value, wxString* answerText = nullptr);
// The same read as a float, the texts given in UTF-8.
bool AskNumber(wxWindow* parent, const std::string& message, const std::string& caption, const std::string& proposal,
               float& value);

} // namespace Kestrix

#endif
