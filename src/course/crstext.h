#pragma once
// Text helpers shared by the two readers of ".crs" text courses: bounded lines, trimming,
// key = value lines, tokens, and numbers read and written the same way in every locale.

#include <string>
#include <string_view>
#include <vector>

namespace crstext {

// The longest line the readers take; the rest of a longer line is dropped.
inline constexpr size_t kMaxLine = 255;

// The lines of a text read with "\n" or "\r\n", each cut to maxLength characters.
std::vector<std::string> splitLines(std::string_view contents, size_t maxLength = kMaxLine);

std::string_view trimSpaces(std::string_view text);
// Key and value of "key = value", both trimmed; false without "=".
bool splitKeyValue(std::string_view line, std::string_view& key, std::string_view& value);
// Blank-separated tokens ("..." keeps blanks), at most max - 1 of them.
std::vector<std::string_view> splitTokens(std::string_view line, int max);

bool equalsNoCase(std::string_view a, std::string_view b);
bool containsNoCase(std::string_view text, std::string_view word);
std::string upperCase(std::string_view text);

// Reads exactly three blank-separated numbers from the start of a line, as "%lf %lf %lf" does;
// answers how many were read.
int scanThreeNumbers(std::string_view line, double out[3]);
// Reads up to count numbers from the start of a line, each but the last followed at once by the
// separator, as scanf's "%lf, %lf, ..." does (blanks are skipped before each number, not before
// a separator); answers how many were read.
int scanSeparatedNumbers(std::string_view line, char separator, double* out, int count);

} // namespace crstext
