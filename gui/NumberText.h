#ifndef KESTRIX_GUI_NUMBERTEXT_H
#define KESTRIX_GUI_NUMBERTEXT_H

#include <string>

namespace Kestrix {

// Numbers typed into and shown in the windows always use the "C" numeric
// conventions (a point for decimals), whatever locale the toolkit set up.

// The longest leading part of text that is a decimal number (blanks skipped,
// optional sign, point, exponent), 0 when text does not start with one; the
// rest is ignored.
double ReadDecimal(const std::string& text);
// The same for a base-10 integer ("12.7" gives 12).
long ReadInteger(const std::string& text);

// The display formats: "%f" (six decimals), "%d" and "%g", in the "C" locale.
std::string FormatFixed(double value);
std::string FormatInteger(long value);
std::string FormatGeneral(double value);

} // namespace Kestrix

#endif
