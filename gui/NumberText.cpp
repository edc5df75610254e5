#include "gui/NumberText.h"

#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace Kestrix {

namespace {
// Created once and never freed: shared by every thread.
locale_t CLocale()
{
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// The calling thread uses the C locale while the guard lives.
class CLocaleScope {
public:
    CLocaleScope() : mPrevious(uselocale(CLocale())) {}
    ~CLocaleScope() { uselocale(mPrevious); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t mPrevious;
};

std::string FormatDouble(const char* format, double value)
{
    CLocaleScope scope;
    char buffer[512]; // room for "%f" of the largest double
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}
} // namespace

double ReadDecimal(const std::string& text)
{
    return strtod_l(text.c_str(), nullptr, CLocale());
}

long ReadInteger(const std::string& text)
{
    return strtol_l(text.c_str(), nullptr, 10, CLocale());
}

std::string FormatFixed(double value)
{
    return FormatDouble("%f", value);
}

std::string FormatGeneral(double value)
{
    return FormatDouble("%g", value);
}

std::string FormatInteger(long value)
{
    return std::to_string(value);
}

} // namespace Kestrix
