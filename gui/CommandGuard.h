#ifndef KESTRIX_GUI_COMMANDGUARD_H
#define KESTRIX_GUI_COMMANDGUARD_H

#include <exception>
#include <string>

#include <wx/string.h>

#include "framework/KestrixException.h"
#include "gui/DialogFunctions.h"
#include "gui/StringConversion.h"

class wxWindow;

namespace Kestrix {

// Shows why a command stopped: a message box captioned "Error".
inline void ReportCommandError(wxWindow* parent, const std::string& message)
{
    GetDialogFunctions().messageBox(parent, ToWxString(message), "Error", wxOK | wxICON_ERROR);
}

// Runs a command of a window. A failure of the object library (or any other
// exception) ends the command where it happened and is shown to the user,
// instead of leaving the event handler and ending the program.
template <class Command>
void GuardCommand(wxWindow* parent, Command&& command)
{
    try {
        command();
    } catch (...) {
        ReportCommandError(parent, DescribeCurrentException());
    }
}

} // namespace Kestrix

#endif
