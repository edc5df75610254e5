#ifndef KESTRIX_GUI_STRINGCONVERSION_H
#define KESTRIX_GUI_STRINGCONVERSION_H

#include <string>

#include <wx/string.h>

namespace Kestrix {

// The objects keep their texts as bytes (names, symbols, file names), the
// toolkit as Unicode: UTF-8 both ways, and bytes that are not UTF-8 (a name
// read from an old Latin-1 file) shown one character per byte rather than lost.
wxString ToWxString(const std::string& text);
std::string FromWxString(const wxString& text);

} // namespace Kestrix

#endif
