#ifndef KESTRIX_GUI_FILECHOOSER_H
#define KESTRIX_GUI_FILECHOOSER_H

#include <functional>

#include <wx/string.h>

class wxWindow;

namespace Kestrix {

// The file dialog of the crystal-model windows, replaceable like the other
// modal dialogs (a test answers instead of a user). style is the toolkit's
// wxFD_* flags; the chosen path, or an empty text when the user cancelled.
using FileChooser =
    std::function<wxString(wxWindow* parent, const wxString& message, const wxString& wildcard, long style)>;

// The toolkit's file dialog (empty default directory and file name).
FileChooser DefaultFileChooser();
// The installed chooser (the default until replaced).
FileChooser& GetFileChooser();
// Installs chooser and returns the previous one.
FileChooser SetFileChooser(const FileChooser& chooser);

} // namespace Kestrix

#endif
