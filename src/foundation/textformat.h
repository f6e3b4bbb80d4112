#pragma once
// printf into a std::string, and numbers written and read in the C locale whatever the process's
// locale is.

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

// Lets the compiler check a printf-style format against its arguments.
#define DYNAVOR_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))

// The text printf would print: all of it, however long (empty for a null format).
std::string formatString(const char* format, ...) DYNAVOR_PRINTF(1, 2);
// The same from a va_list (which it leaves to the caller to end), cut to maxLength characters
// when given: a wrapper that used to print into a char[N] keeps its N - 1.
std::string vformatString(const char* format, va_list args, size_t maxLength = std::string::npos)
    DYNAVOR_PRINTF(1, 0);

// Numbers in the C locale, whatever the process's locale: printf "%.*f", and the number at the
// start of a text as scanf "%f" / atof read it (leading white space and a sign allowed).
std::string formatFixed(double value, int decimals = 6);
bool scanFloat(std::string_view text, double& value);
bool scanFloat(std::string_view text, float& value); // rounded once, straight to single precision
double leadingFloat(std::string_view text); // 0 when the text does not start with a number
long leadingInt(std::string_view text);     // atoi, saturated at the limits of long
// scanf "%lu" (base 10) or "%lx" (base 16): 0 when the text does not start with a number.
unsigned long leadingUnsigned(std::string_view text, int base = 10);
