// The current time in UTC as text, for the stamps of written files.
#ifndef KESTRIX_FRAMEWORK_UTCTIME_H
#define KESTRIX_FRAMEWORK_UTCTIME_H

#include <string>

namespace Kestrix {

// The current UTC time written by std::strftime with format (at most 63
// characters of output).
std::string FormatUtcNow(const char* format);

} // namespace Kestrix

#endif
