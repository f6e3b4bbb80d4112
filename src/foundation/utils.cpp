/*
 * Does the program's everyday work on text, numbers, paths, whole files, byte dumps, dates, bits
 * and rectangles. Letter case and digits go through the ASCII helpers at the top, and the C
 * library's number readers get an explicit C locale, so the process's locale does not change
 * results. Tokenizing runs through one scanner that reports a span, which its callers then cut or
 * copy. Path-based readers load the file into a string and search that, while the FILE* functions
 * move the caller's stream. Bad input mostly yields -1, false or an empty result, but CSV
 * mismatches, blank dates and unknown month names throw.
 */
#include "foundation/utils.h"

#include "foundation/globals.h"
#include "foundation/logger.h"
#include "platform/sys/clock.h"
#include "platform/sys/diagnostics.h"
#include "platform/sys/endian.h"
#include "platform/sys/files.h"
#include "platform/sys/random.h"

#include <locale.h>
#include <malloc.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace sys = platform::sys;
namespace le = platform::sys::le;

namespace {

// Character classes of the C locale, independent of the process's locale.
char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }
// Wider than isBlank. The token scan splits on isBlank and line ends, so a vertical tab or form
// feed stays inside a token, while trimSpaces strips it.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
// The NUL counts as a line end; that is what stops the scan loops at the end of the buffer.
bool isLineEnd(char c) { return c == '\0' || c == '\r' || c == '\n'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The value 0 to 15 of a hex digit in either case, or -1.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads exactly the given number of hex digits, highest first, and ignores what follows: "1F"
// gives 1 * 16 + 15 = 31. A null text or a bad digit gives -1, which no result of up to four
// digits can equal.
int hexN(const char* text, int digits)
{
    if (!text) return -1;
    int value = 0;
    for (int i = 0; i < digits; ++i) {
        int d = hexDigit(text[i]); // stops at the NUL: it is not a hex digit
        if (d < 0) return -1;
        value = value * 16 + d;
    }
    return value;
}

// The C locale as an object, for the _l forms of the C library's number readers.
locale_t cLocale()
{
    // Created on the first call and kept for the life of the process, so the number readers and
    // formatFixed share one object that must not be freed.
    static locale_t locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// The position of the last separator, or npos.
size_t lastSeparator(std::string_view path) { return path.find_last_of("\\/"); }

// The position of the "." that starts the extension (only in the last component), or npos.
size_t extensionDot(std::string_view path)
{
    size_t dot = path.rfind('.');
    if (dot == std::string_view::npos) return dot;
    size_t sep = lastSeparator(path);
    // A dot before the last separator belongs to a folder name: in "a.b\c" the dot is at 1 and the
    // separator at 3, so there is no extension.
    if (sep != std::string_view::npos && dot < sep) return std::string_view::npos;
    return dot;
}

// The length test comes first because the loop indexes both texts by the size of a.
bool equalNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upperAscii(a[i]) != upperAscii(b[i])) return false;
    return true;
}

// What a token scan found: the token is [begin, end); the cursor continues at next.
struct TokenSpan {
    const char* begin;
    const char* end;
    const char* next;
};

// Finds the next token without writing to the text, so the cutting and the copying callers can
// share it. False, with span left unset, when only blanks remain before the line end. A quote
// counts as an opening quote only at the start of a token: ab"c d" yields ab"c first.
bool scanToken(const char* cursor, TokenSpan& span)
{
    const char* p = cursor;
    while (isBlank(*p)) ++p;
    if (isLineEnd(*p)) return false;
    if (*p == '"') {
        // An empty pair of quotes yields an empty token and true, which callers can tell apart
        // from the line's end.
        const char* begin = p + 1;
        const char* q = begin;
        while (*q != '"' && !isLineEnd(*q)) ++q;
        // Closed: continue behind the quote. Open: the token runs to the line's end, and the
        // cursor stays there.
        span = {begin, q, *q == '"' ? q + 1 : q};
        return true;
    }
    const char* q = p;
    while (!isBlank(*q) && !isLineEnd(*q)) ++q;
    // The delimiter is consumed along with the token. nextToken overwrites it with a NUL, and a
    // cursor left there would look like the end of the line. A NUL is not stepped over, so the
    // cursor stays inside the buffer.
    span = {p, q, *q == '\0' ? q : q + 1};
    return true;
}

// Rounded a x b / c, halves away from zero (the window system's MulDiv).
int mulDiv(int a, int b, int c)
{
    if (c == 0) return -1;
    // Widened first, since the product of two ints may not fit in an int but does fit in 64 bits.
    long long product = static_cast<long long>(a) * b;
    long long half = c / 2;
    // The division truncates toward zero, so half a divisor is added in the direction of the
    // quotient's sign: -5 x 1 / 2 becomes (-5 - 1) / 2 = -3.
    if ((product < 0) != (c < 0)) half = -half;
    return static_cast<int>((product + half) / c);
}

// Each writer passes the largest side its file format's size fields can take.
bool validImage(int width, int height, const uint32_t* pixels, int maxSide)
{
    return pixels && width > 0 && height > 0 && width <= maxSide && height <= maxSide;
}

// Declared apart from the definition because the compiler accepts the attribute after the
// parameter list only on a declaration without a body.
std::string format(const char* fmt, ...) DYNAVOR_PRINTF(1, 2);
std::string format(const char* fmt, ...)
{
    char buffer[256];
    va_list args;
    va_start(args, fmt);
    int n = std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    // vsnprintf returns the full length even when it had to cut. A text of 300 characters returns
    // 300 with 255 stored, so the length is capped to keep the copy inside the buffer.
    return n < 0 ? std::string() : std::string(buffer, std::min<size_t>(size_t(n), sizeof buffer - 1));
}

// Broken-down time in the process's time zone. localtime_r fills the caller's struct, so calls do
// not share a static result.
std::tm localTime(std::time_t when)
{
    std::tm tm{};
    ::localtime_r(&when, &tm);
    return tm;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Text

int findNoCase(std::string_view text, std::string_view pattern, int start, bool backward)
{
    if (pattern.empty()) return -1;
    if (start < 0) start = 0;
    // Does no range check of its own: both loops below offer only positions where the whole
    // pattern fits.
    auto matchesAt = [&](size_t pos) {
        for (size_t i = 0; i < pattern.size(); ++i)
            if (upperAscii(text[pos + i]) != upperAscii(pattern[i])) return false;
        return true;
    };
    if (!backward) {
        for (size_t pos = size_t(start); pos + pattern.size() <= text.size(); ++pos)
            if (matchesAt(pos)) return int(pos);
        return -1;
    }
    if (size_t(start) >= text.size()) return -1;
    // Backward, start counts characters to leave out at the end. For "abcabc", pattern "abc" and
    // start 1 the limit is 5, the first position tried is 2, and the result is 0; with start 0 it
    // is 3.
    size_t limit = text.size() - size_t(start);
    if (pattern.size() > limit) return -1;
    // pos is tested before it is decremented, so position 0 is still tried and the loop then ends
    // without using the wrapped unsigned value.
    for (size_t pos = limit - pattern.size() + 1; pos-- > 0;)
        if (matchesAt(pos)) return int(pos);
    return -1;
}

int findText(std::string_view text, std::string_view pattern, int start)
{
    // A negative start finds nothing here, whereas findNoCase treats it as 0.
    if (pattern.empty() || start < 0 || size_t(start) > text.size()) return -1;
    size_t pos = text.find(pattern, size_t(start));
    return pos == std::string_view::npos ? -1 : int(pos);
}

void trimLineEnd(char* text)
{
    if (!text) return;
    // Walks back from the NUL, so a text made up of nothing but line ends and blanks becomes
    // empty.
    size_t n = std::strlen(text);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || isBlank(text[n - 1]))) --n;
    text[n] = '\0';
}

void trimLineEnd(std::string& text)
{
    size_t n = text.size();
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || isBlank(text[n - 1]))) --n;
    text.resize(n);
}

namespace {

// How many leading characters to drop. A given set replaces the blank and tab rule altogether, so
// tabsToo has no effect with it.
size_t leadingToTrim(std::string_view text, bool tabsToo, const char* set)
{
    size_t n = 0;
    if (set) {
        while (n < text.size() && std::strchr(set, text[n])) ++n;
    } else {
        while (n < text.size() && (text[n] == ' ' || (tabsToo && text[n] == '\t'))) ++n;
    }
    return n;
}

} // namespace

void trimLeft(char* text, bool tabsToo, const char* set)
{
    if (!text) return;
    size_t length = std::strlen(text);
    size_t n = leadingToTrim(std::string_view(text, length), tabsToo, set);
    // The ranges overlap, hence memmove. The extra byte carries the NUL along, and when everything
    // is trimmed it is the only byte moved.
    std::memmove(text, text + n, length - n + 1);
}

void trimLeft(std::string& text, bool tabsToo, const char* set)
{
    text.erase(0, leadingToTrim(text, tabsToo, set));
}

// The front is skipped first, so the length is measured from the new start and an all-white text
// ends as an empty string. The result may point behind the start of the buffer, so it must not be
// passed to free in its place.
char* trimSpaces(char* text)
{
    if (!text) return text;
    while (isSpace(*text)) ++text;
    size_t n = std::strlen(text);
    while (n > 0 && isSpace(text[n - 1])) --n;
    text[n] = '\0';
    return text;
}

// The returned token points into the caller's line and lives as long as that buffer. At the line's
// end the cursor is left where it was.
char* nextToken(char*& cursor)
{
    TokenSpan span;
    if (!cursor || !scanToken(cursor, span)) return nullptr;
    // The span points into the caller's own writable line, so the const added for scanToken can be
    // cast away.
    char* begin = const_cast<char*>(span.begin);
    char* end = const_cast<char*>(span.end);
    *end = '\0';
    cursor = const_cast<char*>(span.next);
    return begin;
}

// The cursor moves past the whole token even when the copy is cut short. A null buffer or a size
// of 0 just skips the token.
bool nextTokenCopy(const char*& cursor, char* buffer, size_t size)
{
    TokenSpan span;
    if (!cursor || !scanToken(cursor, span)) return false;
    if (buffer && size > 0) {
        // A size of 8 keeps at most 6 characters, and a size of 1 leaves room for the NUL alone.
        size_t n = std::min<size_t>(size_t(span.end - span.begin), size >= 2 ? size - 2 : 0);
        std::memcpy(buffer, span.begin, n);
        buffer[n] = '\0';
    }
    cursor = span.next;
    return true;
}

// With max 3 the array receives up to two tokens and the closing null; text beyond them stays
// uncut. The tokens point into the line. A null line gives 0 and a null first entry, but a max of
// 0 or less leaves the array untouched.
int splitTokens(char* line, int max, char** tokens)
{
    if (max <= 0 || !tokens) return 0;
    int count = 0;
    char* cursor = line;
    while (cursor && count < max - 1) {
        char* token = nextToken(cursor);
        if (!token) break;
        tokens[count++] = token;
    }
    tokens[count] = nullptr;
    return count;
}

// Later "=" characters stay in the value: "a = b = c" gives "a" and "b = c". The cut has to come
// before the key is trimmed, because trimSpaces takes the NUL as the key's end. Either part may be
// empty, and both point into the line.
bool splitKeyValue(char* line, char** key, char** value)
{
    char* eq = line ? std::strchr(line, '=') : nullptr;
    if (!eq) return false;
    *eq = '\0';
    *key = trimSpaces(line);
    *value = trimSpaces(eq + 1);
    return true;
}

// find and replacement must not view text itself, since each replacement rewrites its storage.
int replaceText(std::string& text, std::string_view find, std::string_view replacement, bool all)
{
    // An empty pattern would match at every position and the loop with all set would not end.
    if (find.empty()) return 1;
    size_t pos = 0;
    for (;;) {
        pos = text.find(find, pos);
        if (pos == std::string::npos) return 1;
        text.replace(pos, find.size(), replacement);
        if (!all) return 0;
        // Stepping over the inserted text keeps a replacement that contains the pattern from being
        // matched again: "a" to "aa" turns "a" into "aa" and stops.
        pos += replacement.size();
    }
}

// Null stays null; a failed allocation also gives null.
char* dupString(const char* text)
{
    if (!text) return nullptr;
    size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

// Overwrites the pointer without freeing what it held, unlike assignString, so a previous heap
// text must be released first. The result is one NUL with a spare byte behind it.
void newEmptyString(char** text)
{
    *text = static_cast<char*>(std::calloc(2, 1));
}

// The pointer must hold null or a heap text, because the old value is freed. A null source assigns
// an empty string.
void assignString(char** text, const char* source)
{
    // Copied before the old text is freed, so source may point into that same text.
    char* copy = dupString(source ? source : "");
    std::free(*text);
    *text = copy;
}

// Dropping the other characters joins what is left: "1,234.5 km" becomes "1234.5", and "1e3"
// becomes "13". "10-20" is kept whole but reads as 10. The text must not view cleaned, which is
// emptied first.
float parseNumber(std::string& cleaned, std::string_view text)
{
    cleaned.clear();
    for (char c : text)
        if (isDigit(c) || c == '-' || c == '.') cleaned += c;
    return float(leadingFloat(cleaned));
}

// Folding to lower case decides where the characters between "Z" and "a" sort: "_" (95) comes
// before "a" (97), though it would follow "A" (65).
int compareNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        // Compared as unsigned, so characters above 0x7F sort after ASCII. A shorter text meets
        // its NUL first and sorts before a longer one with the same beginning.
        unsigned char ca = static_cast<unsigned char>(lowerAscii(*a));
        unsigned char cb = static_cast<unsigned char>(lowerAscii(*b));
        if (ca != cb || ca == 0) return int(ca) - int(cb);
    }
}

// Both pointers must be valid; strcmp does not accept null.
bool textEquals(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// Checks the characters and not the grammar, so "1.2.3" passes too.
bool isNumber(std::string_view text)
{
    if (text.empty()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (isDigit(c) || c == '+' || c == '.' || (c == '-' && i == 0)) continue;
        return false;
    }
    return true;
}

void insertText(std::string& text, std::string_view insertion, size_t position)
{
    // A position past the end appends; without the cap std::string::insert would throw.
    text.insert(std::min(position, text.size()), insertion);
}

void removeAll(std::string_view pattern, std::string& text)
{
    if (pattern.empty()) return;
    // Searches from the front again after each removal, so an occurrence formed by closing the gap
    // goes as well: removing "ab" from "aabb" leaves "ab" and then nothing.
    for (size_t pos; (pos = text.find(pattern)) != std::string::npos;) text.erase(pos, pattern.size());
}

void trimEndSet(std::string& text, std::string_view set)
{
    while (!text.empty() && set.find(text.back()) != std::string_view::npos) text.pop_back();
}

int lastIndexOf(std::string_view text, char character)
{
    size_t pos = text.rfind(character);
    return pos == std::string_view::npos ? -1 : int(pos);
}

bool hasDot(std::string_view text) { return text.find('.') != std::string_view::npos; }

void toLowerText(std::string& text)
{
    for (char& c : text) c = lowerAscii(c);
}

void toUpperText(std::string& text)
{
    for (char& c : text) c = upperAscii(c);
}

std::string cutAtPattern(std::string_view source, std::string_view pattern, std::string_view suffix)
{
    // find would report an empty pattern at position 0 and cut everything, so it is treated as not
    // found. "data.txt" cut at "." with suffix ".bak" gives "data.bak".
    size_t pos = pattern.empty() ? std::string_view::npos : source.find(pattern);
    std::string out(source.substr(0, pos));
    out += suffix;
    return out;
}

// On failure out is empty and the two positions are left as they were. The text must not view out,
// which is cleared before the search.
bool between(std::string_view text, char open, char close, bool inclusive, std::string& out, int* first, int* last)
{
    out.clear();
    size_t a = text.find(open);
    if (a == std::string_view::npos) return false;
    // The search starts behind the opening character, so one character can serve as both ends: a
    // quoted ab gives ab with positions 0 and 3.
    size_t b = text.find(close, a + 1);
    if (b == std::string_view::npos) return false;
    if (first) *first = int(a);
    if (last) *last = int(b);
    out = inclusive ? text.substr(a, b - a + 1) : text.substr(a + 1, b - a - 1);
    return true;
}

void shiftLeftBytes(unsigned char* buffer, size_t count, size_t by)
{
    if (!buffer || by == 0) return;
    by = std::min(by, count);
    // With by capped to count, a larger shift zeroes the whole buffer. Shifting 1 2 3 4 by one
    // gives 2 3 4 0; the ranges overlap, hence memmove.
    std::memmove(buffer, buffer + by, count - by);
    std::memset(buffer + count - by, 0, by);
}

std::vector<std::string> splitToList(std::string_view text, std::string_view delimiters)
{
    std::vector<std::string> list;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of(delimiters, pos);
        // The last piece has no delimiter behind it and runs to the end of the text; pos then
        // lands past the size and ends the loop.
        if (end == std::string_view::npos) end = text.size();
        if (end > pos) list.emplace_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return list;
}

std::string formatFixed(double value, int decimals)
{
    if (decimals < 0) decimals = 0;
    // uselocale switches this thread only, and only for the one call.
    locale_t previous = ::uselocale(cLocale());
    // The first call only measures. Both calls run under the same locale, so the length found here
    // also fits the second.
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
    // The reader leaves end at the start when it converted nothing. Text behind a number is
    // accepted: "12abc" sets 12.
    if (end == copy.c_str()) return false;
    value = v;
    return true;
}

} // namespace

// The reader handed over fixes the precision of the conversion.
bool scanFloat(std::string_view text, double& value) { return scanNumber(text, value, ::strtod_l); }

bool scanFloat(std::string_view text, float& value) { return scanNumber(text, value, ::strtof_l); }

double leadingFloat(std::string_view text)
{
    double value = 0.0;
    return scanFloat(text, value) ? value : 0.0;
}

// Stops at the first character that is not a digit, so "12px" gives 12; a text without a leading
// number gives 0.
long leadingInt(std::string_view text)
{
    std::string copy(text);
    return ::strtol_l(copy.c_str(), nullptr, 10, cLocale());
}

// strtoul accepts a sign and negates in unsigned arithmetic, so "-1" gives the largest unsigned
// long. Base 16 also takes a leading "0x".
unsigned long leadingUnsigned(std::string_view text, int base)
{
    std::string copy(text);
    return ::strtoul_l(copy.c_str(), nullptr, base, cLocale());
}

std::u16string toWide(std::string_view text)
{
    std::u16string wide;
    wide.reserve(text.size());
    // Goes through unsigned char because a signed char would be sign-extended: 0xE9 must become
    // 0x00E9 and not 0xFFE9.
    for (char c : text) wide += char16_t(static_cast<unsigned char>(c));
    return wide;
}

// Works unit by unit, so a character stored as a surrogate pair becomes two question marks.
std::string toNarrow(std::u16string_view wide)
{
    std::string text;
    text.reserve(wide.size());
    for (char16_t c : wide) text += c <= 0xff ? char(c) : '?';
    return text;
}

// Counts 16-bit units up to the terminating zero; null counts as empty.
size_t wideLength(const char16_t* text)
{
    size_t n = 0;
    if (text)
        while (text[n]) ++n;
    return n;
}

int hex2(const char* text) { return hexN(text, 2); }
int hex4(const char* text) { return hexN(text, 4); }
int parseHexByte(const char* text) { return hexN(text, 2); }

// Stops quietly at the first pair that is not hex, so "4a4z10" yields the one byte 0x4a. An odd
// last digit is ignored.
std::vector<uint8_t> hexToBytes(std::string_view text, size_t max)
{
    std::vector<uint8_t> bytes;
    for (size_t pos = 0; pos + 1 < text.size() && bytes.size() < max; pos += 2) {
        int hi = hexDigit(text[pos]), lo = hexDigit(text[pos + 1]);
        if (hi < 0 || lo < 0) break;
        bytes.push_back(uint8_t(hi * 16 + lo));
    }
    return bytes;
}

// Two lower-case digits per byte, high half first, in the form hexToBytes reads back.
std::string bytesToHex(const uint8_t* bytes, size_t length)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (size_t i = 0; i < length; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Paths and files

std::string& resolveCoursePath(std::string_view name, std::string& out)
{
    // Built apart from out, so name may be a view of out's own characters.
    std::string result(name);
    size_t dot = name.rfind('.');
    // A folder is put in front only of a bare name with a dot, and only once both folder globals
    // are set. Other names pass through as they are.
    if (lastSeparator(name) == std::string_view::npos && dot != std::string_view::npos &&
        !g_performanceDir.empty() && !g_coursesDir.empty()) {
        // The extension picks the folder, in either letter case: "x.3DP" goes to the performance
        // folder and other extensions go to the courses folder.
        const std::string& folder = equalNoCase(name.substr(dot + 1), "3dp") ? g_performanceDir : g_coursesDir;
        result = folder + "\\" + result;
    }
    out = std::move(result);
    return out;
}

// Returns the position of the removed dot, which is also the new length: "ride.3dp" becomes "ride"
// and gives 4. Without an extension the path is unchanged and the result is -1.
int stripExtension(std::string& path)
{
    size_t dot = extensionDot(path);
    if (dot == std::string::npos) return -1;
    path.resize(dot);
    return int(dot);
}

// Leaves the extension without its dot, or an empty string when there is none.
void keepExtension(std::string& path)
{
    size_t dot = extensionDot(path);
    path = dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

void changeExtension(std::string& path, std::string_view extension)
{
    stripExtension(path);
    // The extension may come with or without its dot; "txt" and ".txt" both turn "a.b" into
    // "a.txt". An empty one leaves "a." with its dot.
    if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
    path += '.';
    path += extension;
}

// The separator goes too: "c\d.txt" becomes "c". A path without a separator is left whole, file
// name included.
void stripFileName(std::string& path)
{
    size_t sep = lastSeparator(path);
    if (sep != std::string::npos) path.resize(sep);
}

void stripFolder(std::string& path)
{
    size_t sep = lastSeparator(path);
    if (sep != std::string::npos) path.erase(0, sep + 1);
}

std::string stripFolderShared(std::string_view path)
{
    std::string copy(path);
    stripFolder(copy);
    return copy;
}

bool fileExists(std::string_view path) { return sys::fileExists(path); }

int64_t fileSize(std::string_view path) { return sys::fileSize(path); }

// A missing file is not in use. For an existing one, every probe result other than Free counts as
// in use.
bool fileInUse(std::string_view path)
{
    return fileExists(path) && sys::probeFileLock(path) != sys::FileLock::Free;
}

// A file that is already missing counts as success.
bool deleteIfExists(std::string_view path)
{
    if (!fileExists(path)) return true;
    return sys::removeFile(path);
}

bool isDirectory(std::string_view path) { return sys::isDirectory(path); }

bool touchFile(std::string_view path) { return sys::touchFile(path); }

// An unreadable time gives an all-zero struct, recognisable by tm_mday 0, which is no day of a
// month.
std::tm fileTime(std::string_view path)
{
    std::time_t when = 0;
    return sys::fileModifiedTime(path, when) ? localTime(when) : std::tm{};
}

bool copyFile(std::string_view from, std::string_view to)
{
    std::string contents;
    // The target is written only after the source was read completely, so a failed read leaves it
    // alone.
    return sys::readFile(from, contents) && sys::writeFileAtomic(to, contents);
}

bool writeBmp(std::string_view path, int width, int height, const uint32_t* pixels)
{
    if (!validImage(width, height, pixels, 16384)) return false;
    // With sides of at most 16384 this is at most 2^30 bytes, so neither it nor the file size with
    // its 54 header bytes overflows 32 bits.
    uint32_t imageBytes = uint32_t(width) * uint32_t(height) * 4;
    std::string out;
    out.reserve(54 + imageBytes);
    out += "BM";
    le::append<uint32_t>(out, 54 + imageBytes); // file size
    le::append<uint32_t>(out, 0);               // reserved
    le::append<uint32_t>(out, 54);              // offset of the pixels
    le::append<uint32_t>(out, 40);              // size of the information header
    le::append<uint32_t>(out, uint32_t(width));
    le::append<uint32_t>(out, uint32_t(height)); // positive: rows bottom-up
    le::append<uint16_t>(out, 1);                // planes
    le::append<uint16_t>(out, 32);               // bits per pixel
    le::append<uint32_t>(out, 0);                // uncompressed
    le::append<uint32_t>(out, imageBytes);
    le::append<uint32_t>(out, 2835); // 72 dpi, in pixels per metre
    le::append<uint32_t>(out, 2835);
    le::append<uint32_t>(out, 0); // colours used
    le::append<uint32_t>(out, 0); // important colours
    // The caller's rows run top-down and the file's bottom-up, so the last row is written first.
    // At four bytes a pixel the rows already meet the format's four-byte alignment and need no
    // padding.
    for (int row = height - 1; row >= 0; --row)
        for (int x = 0; x < width; ++x) le::append<uint32_t>(out, pixels[size_t(row) * size_t(width) + size_t(x)]);
    return sys::writeFileAtomic(path, out);
}

bool writeTga(std::string_view path, int width, int height, const uint32_t* pixels)
{
    // Width and height are stored in 16-bit fields, which sets the limit.
    if (!validImage(width, height, pixels, 65535)) return false;
    std::string out;
    out += char(0); // no image id
    out += char(0); // no colour map
    out += char(2); // uncompressed true colour
    out.append(5, '\0'); // colour map fields (no map)
    le::append<uint16_t>(out, 0);       // x origin
    le::append<uint16_t>(out, 0);       // y origin
    le::append<uint16_t>(out, uint16_t(width));
    le::append<uint16_t>(out, uint16_t(height));
    out += char(32);   // bits per pixel
    out += char(0x28); // 8 alpha bits, rows top-down
    // Bit 0x20 of the descriptor above declares top-down rows, so the pixels go out in the
    // caller's order.
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i) le::append<uint32_t>(out, pixels[i]);
    return sys::writeFileAtomic(path, out);
}

int countLines(std::string_view path)
{
    std::string text;
    if (!sys::readFile(path, text)) return -1;
    int lines = int(std::count(text.begin(), text.end(), '\n'));
    // A last line without a line feed still counts: "a\nb" has 2 lines, "a\n" has 1 and an empty
    // file 0.
    if (!text.empty() && text.back() != '\n') ++lines;
    return lines;
}

bool readRange(std::string_view path, int64_t from, int64_t to, std::string& out)
{
    out.clear();
    std::string text;
    if (!sys::readFile(path, text) || from < 0 || from > int64_t(text.size())) return false;
    // The check above guarantees from <= size, which clamp needs for its bounds. An end before
    // from gives an empty range and one past the file is cut; both succeed.
    to = std::clamp<int64_t>(to, from, int64_t(text.size()));
    out = text.substr(size_t(from), size_t(to - from));
    return true;
}

// Trailing line ends are dropped first, so blank lines at the end do not count: "a\nb\r\n\n" gives
// "b". An empty file gives an empty line and true.
bool readLastLine(std::string_view path, std::string& out)
{
    out.clear();
    std::string text;
    if (!sys::readFile(path, text)) return false;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    size_t start = text.rfind('\n');
    out = text.substr(start == std::string::npos ? 0 : start + 1);
    return true;
}

bool readUntil(std::string_view path, int64_t offset, char stop, std::string& out)
{
    out.clear();
    std::string text;
    if (!sys::readFile(path, text) || offset < 0 || offset > int64_t(text.size())) return false;
    size_t end = text.find(stop, size_t(offset));
    // The stop character itself is left out; without one the rest of the file is returned.
    out = text.substr(size_t(offset), end == std::string::npos ? std::string::npos : end - size_t(offset));
    return true;
}

int64_t findInFile(std::string_view path, int64_t offset, std::string_view text, int direction)
{
    std::string contents;
    if (text.empty() || offset < 0 || !sys::readFile(path, contents)) return -1;
    // Backward finds the last occurrence that starts at or before offset, forward the first that
    // starts at or after it. An offset past the end still searches backward from the end, but
    // finds nothing forward.
    size_t pos = direction < 0 ? contents.rfind(text, size_t(offset)) : contents.find(text, size_t(offset));
    return pos == std::string::npos ? -1 : int64_t(pos);
}

// The sum lies in 0 to 65535, so -1 can only mean that the file was not read.
int byteSum(std::string_view path)
{
    std::string text;
    if (!sys::readFile(path, text)) return -1;
    return byteSumOf(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

uint16_t byteSumOf(const uint8_t* bytes, size_t count)
{
    uint16_t sum = 0;
    // Wraps at 16 bits: 65535 plus a byte of 2 gives 1.
    for (size_t i = 0; i < count; ++i) sum = uint16_t(sum + bytes[i]);
    return sum;
}

bool seekLine(std::FILE* file, int n)
{
    if (!file || n < 0) return false;
    std::rewind(file);
    for (int line = 0; line < n;) {
        int c = std::fgetc(file);
        if (c == EOF) return false;
        if (c == '\n') ++line;
    }
    return true;
}

bool seekFromEnd(std::FILE* file, int lines)
{
    if (!file || lines < 0) return false;
    std::rewind(file);
    std::vector<long> starts;
    long offset = 0;
    bool atLineStart = true;
    for (int c; (c = std::fgetc(file)) != EOF; ++offset) {
        // A start is recorded only when a character follows, so a final line feed does not open
        // another line.
        if (atLineStart) starts.push_back(offset);
        atLineStart = c == '\n';
    }
    // For "a\nb\nc\n" the starts are 0, 2 and 4, and two lines from the end gives 2. Zero lines
    // means the end of the file; as many lines as there are, or more, means its beginning.
    long target = lines == 0 ? offset : lines >= int(starts.size()) ? 0 : starts[starts.size() - size_t(lines)];
    // A successful fseek also clears the end-of-file state left by the loop, so the caller can
    // read on.
    return std::fseek(file, target, SEEK_SET) == 0;
}

// Measures by seeking to the end, then puts the stream back where the caller had it.
long fileLength(std::FILE* file)
{
    if (!file) return -1;
    long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
    long length = std::ftell(file);
    std::fseek(file, here, SEEK_SET);
    return length;
}

std::string hexDumpRows(const uint8_t* bytes, size_t length, std::string_view prefix)
{
    static const char digits[] = "0123456789abcdef";
    // Null bytes count as no data and still give one blank row.
    if (!bytes) length = 0;
    std::string out;
    size_t offset = 0;
    // Every full row, then one last row that is always written (blank when nothing remains).
    for (;;) {
        size_t count = std::min<size_t>(length - offset, 16);
        out += prefix;
        for (size_t i = 0; i < 16; ++i) {
            if (i < count) {
                uint8_t b = bytes[offset + i];
                out += digits[b >> 4];
                out += digits[b & 15];
                out += ' ';
            } else {
                // As wide as a byte with its blank, so the character column of a short row lines
                // up with the full ones.
                out += "   ";
            }
        }
        out += "    ";
        for (size_t i = 0; i < count; ++i) {
            uint8_t b = bytes[offset + i];
            out += (b >= 0x20 && b <= 0x7e) ? char(b) : '.';
        }
        out += '\n';
        offset += count;
        // A short row ends the dump: 20 bytes give rows of 16 and 4, while 16 bytes give a full
        // row and then a blank one.
        if (count < 16) return out;
    }
}

void hexDumpPrefixed(const uint8_t* bytes, size_t length, std::FILE* out, std::string_view prefix)
{
    if (!out) return;
    std::string rows = hexDumpRows(bytes, length, prefix);
    std::fwrite(rows.data(), 1, rows.size(), out);
}

void hexDump(std::FILE* out, const uint8_t* bytes, size_t length)
{
    hexDumpPrefixed(bytes, length, out, {});
    if (out) std::fflush(out);
}

void hexDumpConsole(const uint8_t* bytes, size_t length) { hexDumpPrefixed(bytes, length, stdout, {}); }

// A start equal to the file size is allowed and dumps one blank row.
bool hexDumpFile(std::string_view path, std::FILE* out, int64_t start)
{
    std::string text;
    if (!out || !sys::readFile(path, text) || start < 0 || start > int64_t(text.size())) return false;
    hexDumpPrefixed(reinterpret_cast<const uint8_t*>(text.data()) + start, text.size() - size_t(start), out, {});
    return true;
}

void csvAppend(std::string& line, size_t size, int kind, const CsvValue& value, int decimals, bool last)
{
    std::string field = "\"";
    if (kind == CSV_TEXT && std::holds_alternative<std::string_view>(value)) {
        field += std::get<std::string_view>(value);
    } else if (kind == CSV_FLOAT && std::holds_alternative<double>(value)) {
        field += formatFixed(std::get<double>(value), decimals);
    } else if (kind == CSV_FLOAT && std::holds_alternative<int>(value)) {
        // A float column also accepts an int and prints it with the same number of decimals.
        field += formatFixed(std::get<int>(value), decimals);
    } else if (kind == CSV_INT && std::holds_alternative<int>(value)) {
        field += std::to_string(std::get<int>(value));
    } else {
        // Reached when the value's type does not fit the column kind.
        throw fatalError("utils", 2621);
    }
    field += '"';
    if (!last) field += ',';
    // size is a buffer capacity that includes a NUL, so a size of 10 allows a line of 9
    // characters. Zero is tested first because size - 1 would wrap. The check comes before the
    // append, so the line is unchanged when this throws.
    if (size == 0 || line.size() + field.size() > size - 1) throw fatalError("utils", 2583, "CSV Buffer Out Of Memory");
    line += field;
}

// ---------------------------------------------------------------------------------------------
// Time, dates and random numbers

void splitMsTime(uint32_t ms, int& hours, int& minutes, int& seconds, int& hundredths)
{
    // Single precision on purpose: the race log and the report print these figures, and
    // 3723450 ms must keep printing as 01:02:03.44 (3723.45 s is held as 3723.44995...).
    float x = float(ms) / 1000.0f;
    // The casts cut toward zero and each step passes on its remainder: 3723.45 s gives 1 hour and
    // 123.45, then 2 minutes and about 3.45, then 3 seconds.
    hours = int(x / 3600.0f);
    x = x - float(hours) * 3600.0f;
    minutes = int(x / 60.0f);
    x = x - float(minutes) * 60.0f;
    seconds = int(x);
    hundredths = int((x - float(seconds)) * 100.0f);
}

std::string formatMsTime(uint32_t ms)
{
    int h, m, s, hs;
    splitMsTime(ms, h, m, s, hs);
    // The widths are minimums, so hours above 99 take more digits.
    return format("%02d:%02d:%02d.%02d", h, m, s, hs);
}

void busyWait(uint32_t ms)
{
    uint32_t start = sys::nowMs();
    // The unsigned difference stays right when the 32-bit counter wraps: from 0xFFFFFFF0 to 0x10
    // is 32 ms. The loop spins without sleeping and holds its thread for the whole time.
    while (uint32_t(sys::nowMs() - start) < ms) {
    }
}

// Month, day, hour and minute only, so two calls within the same minute give the same name. tm_mon
// counts from 0, hence the + 1.
std::string timestampLogName(std::time_t when)
{
    std::tm t = localTime(when);
    return format("%02d%02d%02d%02d.log", t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min);
}

std::string localTimestamp(std::time_t when)
{
    std::tm t = localTime(when);
    return format("%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                  t.tm_sec);
}

namespace {

// A whole word of decimal digits as a number, or -1.
int wordNumber(std::string_view word)
{
    // At most six digits, so the value stays within 999999 and cannot overflow.
    if (word.empty() || word.size() > 6) return -1;
    int n = 0;
    for (char c : word) {
        if (!isDigit(c)) return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

// A year outside 1001 to 2019 is rejected like a word that is no number.
int wordYear(std::string_view word)
{
    int year = wordNumber(word);
    return (year >= 1001 && year <= 2019) ? year : -1;
}

} // namespace

// Accepts a year, a month and year, or a month, day and year: "Mar 5, 1950" gives "1950-03-05" and
// "Mar 1950" gives "1950-03". Months are three-letter abbreviations in either case. Other wording
// gives an empty string, but a text of nothing but blanks and tabs throws.
std::string parseLooseDate(std::string_view text)
{
    for (auto [abbreviation, word] : {std::pair{"ABT", "ABOUT"}, std::pair{"AFT", "AFTER"}}) {
        // The prefix must be in capitals with a blank behind it. Only that word is expanded and
        // the rest is returned unchecked: "ABT 1900" becomes "ABOUT 1900".
        if (text.substr(0, 4) == std::string(abbreviation) + " ") {
            std::string out(text);
            replaceText(out, abbreviation, word, false);
            return out;
        }
    }
    std::vector<std::string> words = splitToList(text, " \t");
    if (words.empty()) throw fatalError("utils", 7200);

    if (words.size() == 1) {
        int year = wordYear(words[0]);
        return year < 0 ? std::string() : format("%04d", year);
    }
    int month = monthNumber(words[0]);
    if (month == 0) return {};
    if (words.size() == 2) {
        int year = wordYear(words[1]);
        return year < 0 ? std::string() : format("%04d-%02d", year, month);
    }
    if (words.size() == 3) {
        std::string_view dayWord = words[1];
        if (!dayWord.empty() && dayWord.back() == ',') dayWord.remove_suffix(1);
        int day = wordNumber(dayWord);
        int year = wordYear(words[2]);
        // The day is checked against 31 only, whatever the month; -1 from wordNumber fails here
        // too.
        if (day < 1 || day > 31 || year < 0) return {};
        return format("%04d-%02d-%02d", year, month, day);
    }
    return {};
}

namespace {

// Calendar order matters, as the index plus one is the month number. The first three letters serve
// as the abbreviations.
constexpr const char* kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};

} // namespace

// Takes exactly three letters, because equalNoCase compares lengths: "Mar" gives 3, "March" gives
// 0.
int monthNumber(std::string_view abbreviation)
{
    for (int i = 0; i < 12; ++i)
        if (equalNoCase(abbreviation, std::string_view(kMonthNames[i], 3))) return i + 1;
    return 0;
}

// Takes the full name and counts from 1, like monthNumber, but throws on an unknown name.
int monthIndex(std::string_view name)
{
    for (int i = 0; i < 12; ++i)
        if (equalNoCase(name, kMonthNames[i])) return i + 1;
    throw fatalError("utils", 6905);
}

float randomFloat(float a, float b)
{
    return randomFloat(sys::projectRandom(), a, b);
}

float randomFloat(sys::Random& generator, float a, float b)
{
    // Scales a draw linearly: 0 gives a, and half of kRandomMax gives the middle of a and b.
    return a + float(generator.next()) / float(sys::kRandomMax) * (b - a);
}

bool coinFlip() { return (sys::nextRandom() & 1) != 0; }

std::string randomLetters(int length)
{
    std::string out;
    for (int i = 0; i < length; ++i) {
        // The letter is drawn before the coin flip, so each letter takes two numbers from the
        // generator; changing that changes the letters a given seed produces.
        char letter = char('a' + sys::nextRandom() % 26);
        out += coinFlip() ? upperAscii(letter) : letter;
    }
    return out;
}

uint32_t randomSeed()
{
    auto ticks = static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
    // Folds the high half of the clock into the low half, so both affect the 32-bit result. It
    // only returns a value and seeds nothing itself.
    return uint32_t(ticks ^ (ticks >> 32));
}

// ---------------------------------------------------------------------------------------------
// Small numbers and bits

void swapInts(int& a, int& b) { std::swap(a, b); }

int bitCount(uint32_t value) { return std::popcount(value); }

int roundUpTo(int value, int step)
{
    if (step <= 0) return value;
    int rest = value % step;
    if (rest == 0) return value;
    // Rounds toward positive infinity. The remainder takes the sign of value: 10 with step 4
    // leaves 2 and gives 12, while -10 leaves -2 and gives -8.
    return rest > 0 ? value + (step - rest) : value - rest;
}

int roundUp4(int value) { return roundUpTo(value, 4); }

float roundFloatUpTo(float x, float step)
{
    // 2.1 with step 0.5 gives ceil(4.2) * 0.5 = 2.5. A step of 0 or less returns x unchanged.
    return step > 0 ? std::ceil(x / step) * step : x;
}

float roundToNearestStep(float x, float step)
{
    // Halves go up, for negative values too: with step 1, 2.5 gives 3 and -2.5 gives -2.
    return step > 0 ? std::floor(x / step + 0.5f) * step : x;
}

// Compared with 0 and not 1, because a negative odd number leaves -1.
bool isOdd(int n) { return n % 2 != 0; }

void swapBytes32(uint32_t& value)
{
    // 0x11223344 becomes 0x44332211.
    value = (value >> 24) | ((value >> 8) & 0xff00u) | ((value << 8) & 0xff0000u) | (value << 24);
}

void reverseBits(uint8_t& byte)
{
    uint8_t out = 0;
    // Bit i moves to bit 7 - i, so 0x01 becomes 0x80.
    for (int i = 0; i < 8; ++i)
        if (byte & (1u << i)) out = uint8_t(out | (0x80u >> i));
    byte = out;
}

// A bit outside 0 to 7 reads as clear; the range test must come before the shift, which is
// undefined for a negative count.
bool testBit(uint8_t value, int bit) { return bit >= 0 && bit < 8 && (value >> bit) & 1; }

// A difference equal to the tolerance still counts as equal; a NaN on either side does not.
bool floatEquals(float a, float b, float tolerance) { return std::fabs(a - b) <= tolerance; }

int compareFloats(float a, float b) { return a < b ? -1 : a > b ? 1 : 0; }

int sign(float x) { return x < 0 ? -1 : x > 0 ? 1 : 0; }

// ---------------------------------------------------------------------------------------------
// System report and diagnostics

void logHardwareInfo(Logger& log, const platform::sys::HardwareInfo& info)
{
    switch (info.processorType) {
    case 386: log.log(10, 0, false, "processor = 386\n"); break;
    case 486: log.log(10, 0, false, "processor = 486\n"); break;
    case 586: log.log(10, 0, false, "processor = pentium\n"); break;
    default: log.log(10, 0, false, "processor = unknown\n"); break;
    }
    log.log(10, 0, false, "NUMBER OF PROCESSORS = %ld\n", info.processors);
    log.log(10, 0, false, info.pciBus ? "bus = pci\n" : "bus = isa\n");
    // The cast makes the argument match %llu whatever integer type the field has.
    log.log(10, 0, false, "total system memory = %llu\n\n", static_cast<unsigned long long>(info.totalMemory));
}

void heapReport()
{
    // The C library does not let a program walk its heap block by block; its totals are what
    // there is to report.
    struct mallinfo2 info = ::mallinfo2();
    sys::debugOutput(format("heap: arena %zu, in use %zu, free %zu, mapped %zu\n", info.arena, info.uordblks,
                            info.fordblks, info.hblkhd));
}

// ---------------------------------------------------------------------------------------------
// Window arithmetic

int rectLerpX(const Rect& rect, float t)
{
    if (t > 1.0f) return rect.right;
    if (t < 0.0f) return rect.left;
    // Rounds to the nearest pixel, halves away from zero: from 10 to 20 at 0.25 is 12.5 and gives
    // 13. Values of t outside 0 to 1 were already pinned to an edge above.
    return int(std::lround(float(rect.left) + t * float(rect.right - rect.left)));
}

int rectLerpY(const Rect& rect, float t)
{
    if (t > 1.0f) return rect.bottom;
    if (t < 0.0f) return rect.top;
    return int(std::lround(float(rect.top) + t * float(rect.bottom - rect.top)));
}

Rect usableClientRect(Rect client, const Rect* taskBar)
{
    if (!taskBar) return client;
    int w = taskBar->width(), h = taskBar->height();
    // The longer side tells the bar's direction, and a top or left above 0 tells that it sits at
    // the far edge. A bar 40 high with its top at 1040 cuts a client bottom of 1080 to 1040. A
    // square bar changes nothing.
    if (w > h) {
        if (taskBar->top > 0)
            client.bottom -= h;
        else
            client.top = taskBar->bottom;
    } else if (h > w) {
        if (taskBar->left > 0)
            client.right -= w;
        else
            client.left = taskBar->right;
    }
    return client;
}

GradientBand gradientBand(const Rect& rect, uint32_t colourA, uint32_t colourB, bool acrossWidth, int index)
{
    uint32_t colour = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        int a = int((colourA >> shift) & 0xff), b = int((colourB >> shift) & 0xff);
        // Blends one 8-bit channel. Index 0 gives colourA and index kGradientBands - 1 gives
        // exactly colourB; the top byte of the result stays 0.
        colour |= uint32_t(a + mulDiv(b - a, index, kGradientBands - 1)) << shift;
    }
    int start = acrossWidth ? rect.left : rect.top;
    int length = acrossWidth ? rect.width() : rect.height();
    int from = start + mulDiv(length, index, kGradientBands);
    // The same formula as the next band's start, so neighbouring bands meet without gap or
    // overlap, and the last one ends exactly at the rectangle's edge.
    int to = start + mulDiv(length, index + 1, kGradientBands);
    Rect band = acrossWidth ? Rect{from, rect.top, to, rect.bottom} : Rect{rect.left, from, rect.right, to};
    return {band, colour};
}

void centeredPosition(int screenWidth, int screenHeight, int windowWidth, int windowHeight, int& x, int& y)
{
    // A screen of 1920 and a window of 800 give 560. A window larger than the screen gets a
    // negative position and sticks out on both sides.
    x = (screenWidth - windowWidth) / 2;
    y = (screenHeight - windowHeight) / 2;
}
