/*
 * Keeps one process-wide file chooser, by default a modal wxFileDialog, which callers fetch by
 * reference and can swap for another.
 */
#include "gui/FileChooser.h"

#include <wx/filedlg.h>

namespace Kestrix {

FileChooser DefaultFileChooser()
{
    return [](wxWindow* parent, const wxString& message, const wxString& wildcard, long style) {
        wxFileDialog dialog(parent, message, wxEmptyString, wxEmptyString, wildcard, style);
        if (dialog.ShowModal() != wxID_OK) return wxString();
        return dialog.GetPath();
    };
}

FileChooser& GetFileChooser()
{
    static FileChooser chooser = DefaultFileChooser();
    return chooser;
}

FileChooser SetFileChooser(const FileChooser& chooser)
{
    // Copied first, since the next line overwrites the object GetFileChooser refers to.
    FileChooser previous = GetFileChooser();
    GetFileChooser() = chooser;
    return previous;
}

} // namespace Kestrix
