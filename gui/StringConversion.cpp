/*
 * Converts text between UTF-8 bytes and toolkit strings.
 */
#include "gui/StringConversion.h"

namespace Kestrix {

wxString ToWxString(const std::string& text)
{
    if (text.empty()) return wxString();
    wxString converted = wxString::FromUTF8(text.data(), text.size());
    // FromUTF8 gives an empty string for malformed input; text is not empty here, so an empty
    // result means that decoding failed.
    if (converted.empty()) converted = wxString::From8BitData(text.data(), text.size());
    return converted;
}

std::string FromWxString(const wxString& text)
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return std::string(utf8.data(), utf8.length());
}

} // namespace Kestrix
