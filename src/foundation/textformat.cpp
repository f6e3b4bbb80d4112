#include "foundation/textformat.h"

#include <locale.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The C locale as an object, for the _l forms of the C library's number readers.
locale_t cLocale()
{
    static locale_t locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

} // namespace

std::string vformatString(const char* format, va_list args, size_t maxLength)
{
    if (!format) return {};
    va_list measure;
    va_copy(measure, args);
    const int n = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (n < 0) return {};
    std::string out(size_t(n), '\0');
    std::vsnprintf(out.data(), out.size() + 1, format, args);
    if (out.size() > maxLength) out.resize(maxLength);
    return out;
}

std::string formatString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string out = vformatString(format, args);
    va_end(args);
    return out;
}

std::string formatFixed(double value, int decimals)
{
    if (decimals < 0) decimals = 0;
    // uselocale switches this thread only, and only for the one call.
    locale_t previous = ::uselocale(cLocale());
    int n = std::snprintf(nullptr, 0, "%.*f", decimals, value);
    std::string out(n > 0 ? size_t(n) : 0, '\0');
    if (n > 0) std::snprintf(out.data(), out.size() + 1, "%.*f", decimals, value);
    ::uselocale(previous);
    return out;
}

namespace {

// A C-library number reader of the C locale over a copy of the text (the readers need its NUL);
// value is set only when the text starts with a number.
template <typename T>
bool scanNumber(std::string_view text, T& value, T (*reader)(const char*, char**, locale_t))
{
    std::string copy(text);
    char* end = nullptr;
    T v = reader(copy.c_str(), &end, cLocale());
    if (end == copy.c_str()) return false;
    value = v;
    return true;
}

} // namespace

bool scanFloat(std::string_view text, double& value) { return scanNumber(text, value, ::strtod_l); }

bool scanFloat(std::string_view text, float& value) { return scanNumber(text, value, ::strtof_l); }

double leadingFloat(std::string_view text)
{
    double value = 0.0;
    return scanFloat(text, value) ? value : 0.0;
}

long leadingInt(std::string_view text)
{
    std::string copy(text);
    return ::strtol_l(copy.c_str(), nullptr, 10, cLocale());
}

unsigned long leadingUnsigned(std::string_view text, int base)
{
    std::string copy(text);
    return ::strtoul_l(copy.c_str(), nullptr, base, cLocale());
}
