/*
 * Turns the raw text of a course into lines, keys, tokens and numbers. splitLines makes strings of
 * its own, while trimSpaces, splitKeyValue and splitTokens answer views into the caller's text,
 * which must outlive them. Both number scanners end in readNumber, which moves its position only
 * on success, so they can tell how many numbers were read. Malformed text shows in the result, and
 * no state is kept between calls.
 */
#include "course/crstext.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace crstext {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Reads one number at text[pos] (a sign, then what from_chars takes); advances pos past it.
bool readNumber(std::string_view text, size_t& pos, double& value)
{
    size_t p = pos;
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) {
        negative = text[p] == '-';
        ++p;
    }
    // from_chars takes no '+' and no second sign; hex input reads as the 0 before the x.
    if (p < text.size() && (text[p] == '-' || text[p] == '+'))
        return false;
    const char* begin = text.data() + p;
    const char* end = text.data() + text.size();
    double v = 0.0;
    auto [ptr, ec] = std::from_chars(begin, end, v, std::chars_format::general);
    if (ptr == begin)
        return false;
    // from_chars leaves v alone when the number is out of range, so strtod supplies it: 1e999
    // becomes infinity, 1e-999 zero.
    if (ec == std::errc::result_out_of_range)
        v = std::strtod(std::string(begin, ptr).c_str(), nullptr);
    // A failed read returns before this point, so pos and value then stay as they were.
    pos = static_cast<size_t>(ptr - text.data());
    value = negative ? -v : v;
    return true;
}

} // namespace

// A final line end adds no empty line: "a\r\nb\n" gives "a" and "b", and empty contents give no
// lines.
std::vector<std::string> splitLines(std::string_view contents, size_t maxLength)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < contents.size()) {
        size_t end = contents.find('\n', start);
        const size_t next = end == std::string_view::npos ? contents.size() : end + 1;
        if (end == std::string_view::npos)
            end = contents.size();
        std::string_view line = contents.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.emplace_back(line.substr(0, maxLength));
        start = next;
    }
    return lines;
}

std::string_view trimSpaces(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool splitKeyValue(std::string_view line, std::string_view& key, std::string_view& value)
{
    // Only the first '=' divides: "a = b = c" gives the value "b = c". Without one, key and value
    // stay untouched.
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return false;
    key = trimSpaces(line.substr(0, equals));
    value = trimSpaces(line.substr(equals + 1));
    return true;
}

std::vector<std::string_view> splitTokens(std::string_view line, int max)
{
    std::vector<std::string_view> tokens;
    size_t p = 0;
    // With max 4 the loop stops at three tokens; a max of 1 or less gives none.
    while (static_cast<int>(tokens.size()) < max - 1) {
        while (p < line.size() && isBlank(line[p]))
            ++p;
        if (p >= line.size())
            break;
        // A quote counts only at the start of a token. One that is never closed takes the rest of
        // the line.
        if (line[p] == '"') {
            const size_t close = line.find('"', p + 1);
            const size_t end = close == std::string_view::npos ? line.size() : close;
            tokens.push_back(line.substr(p + 1, end - p - 1));
            p = close == std::string_view::npos ? line.size() : close + 1;
        } else {
            size_t end = p;
            while (end < line.size() && !isBlank(line[end]))
                ++end;
            tokens.push_back(line.substr(p, end - p));
            p = end;
        }
    }
    return tokens;
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    // toupper is undefined for negative char values, hence the casts.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool containsNoCase(std::string_view text, std::string_view word)
{
    if (word.empty() || word.size() > text.size())
        return false;
    for (size_t i = 0; i + word.size() <= text.size(); ++i)
        if (equalsNoCase(text.substr(i, word.size()), word))
            return true;
    return false;
}

std::string upperCase(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

int scanThreeNumbers(std::string_view line, double out[3])
{
    return scanSeparatedNumbers(line, ' ', out, 3);
}

int scanSeparatedNumbers(std::string_view line, char separator, double* out, int count)
{
    size_t p = 0;
    for (int i = 0; i < count; ++i) {
        while (p < line.size() && isBlank(line[p]))
            ++p;
        // Failing at number i means i numbers were stored: "1 2 x" gives 2.
        if (!readNumber(line, p, out[i]))
            return i;
        // A blank separator needs no check, as the next round skips blanks anyway. With ',' and a
        // count of 2, "1, 2" gives 2 but "1 , 2" gives 1.
        if (i + 1 < count && !isBlank(separator)) {
            if (p >= line.size() || line[p] != separator)
                return i + 1;
            ++p;
        }
    }
    return count;
}

} // namespace crstext
