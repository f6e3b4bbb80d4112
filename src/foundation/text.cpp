/*
 * Helpers that search, trim, split and convert text in char arrays and std::string. The token
 * functions rest on one scanner that finds a token's limits and the place to go on from; one
 * caller then cuts the line with NULs, the other copies the token out. Tokens, keys and values cut
 * in place point into the caller's line and live only as long as it does. Strings made with malloc
 * or calloc belong to the caller, who releases them with free. Index searches answer -1 when
 * nothing is found.
 */
#include "foundation/text.h"

#include "foundation/ascii.h"
#include "foundation/textformat.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// NUL counts as a line end, so the scans stop at the end of the string without knowing its length.
bool isLineEnd(char c) { return c == '\0' || c == '\r' || c == '\n'; }

// What a token scan found: the token is [begin, end); the cursor continues at next.
struct TokenSpan {
    const char* begin;
    const char* end;
    const char* next;
};

bool scanToken(const char* cursor, TokenSpan& span)
{
    const char* p = cursor;
    while (ascii::isBlank(*p)) ++p;
    if (isLineEnd(*p)) return false;
    if (*p == '"') {
        // Quotes let a token contain blanks or be empty: for a pair of quotes with nothing
        // between, begin equals end and the scan still succeeds.
        const char* begin = p + 1;
        const char* q = begin;
        while (*q != '"' && !isLineEnd(*q)) ++q;
        // Closed: continue behind the quote. Open: the token runs to the line's end, and the
        // cursor stays there.
        span = {begin, q, *q == '"' ? q + 1 : q};
        return true;
    }
    const char* q = p;
    while (!ascii::isBlank(*q) && !isLineEnd(*q)) ++q;
    // Steps over the character that ended the token, because nextToken overwrites it with a NUL
    // and would otherwise stop there next time. At the string's own NUL it stays put. In "ab cd"
    // the first token is "ab" and next points at the c.
    span = {p, q, *q == '\0' ? q : q + 1};
    return true;
}

} // namespace

int findNoCase(std::string_view text, std::string_view pattern, int start, bool backward)
{
    if (pattern.empty()) return -1;
    if (start < 0) start = 0;
    auto matchesAt = [&](size_t pos) {
        for (size_t i = 0; i < pattern.size(); ++i)
            if (ascii::upper(text[pos + i]) != ascii::upper(pattern[i])) return false;
        return true;
    };
    if (!backward) {
        // Written as a sum, since text.size() - pattern.size() would wrap for a pattern longer
        // than the text.
        for (size_t pos = size_t(start); pos + pattern.size() <= text.size(); ++pos)
            if (matchesAt(pos)) return int(pos);
        return -1;
    }
    if (size_t(start) >= text.size()) return -1;
    // Going backward, start is the number of characters left out at the end. For "abcabc", "abc"
    // and start 1 the limit is 5, so positions 2, 1 and 0 are tried and 0 is returned.
    size_t limit = text.size() - size_t(start);
    if (pattern.size() > limit) return -1;
    // The test comes before the decrement, so position 0 is tried too and the unsigned counter
    // still ends the loop.
    for (size_t pos = limit - pattern.size() + 1; pos-- > 0;)
        if (matchesAt(pos)) return int(pos);
    return -1;
}

int findText(std::string_view text, std::string_view pattern, int start)
{
    if (pattern.empty() || start < 0 || size_t(start) > text.size()) return -1;
    size_t pos = text.find(pattern, size_t(start));
    return pos == std::string_view::npos ? -1 : int(pos);
}

void trimLineEnd(char* text)
{
    if (!text) return;
    size_t n = std::strlen(text);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || ascii::isBlank(text[n - 1]))) --n;
    text[n] = '\0';
}

void trimLineEnd(std::string& text)
{
    size_t n = text.size();
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || ascii::isBlank(text[n - 1]))) --n;
    text.resize(n);
}

namespace {

size_t leadingToTrim(std::string_view text, bool tabsToo, const char* set)
{
    size_t n = 0;
    // A given set replaces the blank and tab rule altogether, so tabsToo has no effect then.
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
    // The extra byte is the NUL. The ranges overlap, which memmove allows and memcpy does not.
    std::memmove(text, text + n, length - n + 1);
}

void trimLeft(std::string& text, bool tabsToo, const char* set)
{
    text.erase(0, leadingToTrim(text, tabsToo, set));
}

char* trimSpaces(char* text)
{
    if (!text) return text;
    while (ascii::isSpace(*text)) ++text;
    // text may by now point behind the start of the buffer, so a caller that allocated the buffer
    // must free its own pointer, not the result.
    size_t n = std::strlen(text);
    while (n > 0 && ascii::isSpace(text[n - 1])) --n;
    text[n] = '\0';
    return text;
}

char* nextToken(char*& cursor)
{
    TokenSpan span;
    if (!cursor || !scanToken(cursor, span)) return nullptr;
    char* begin = const_cast<char*>(span.begin);
    char* end = const_cast<char*>(span.end);
    *end = '\0';
    cursor = const_cast<char*>(span.next);
    return begin;
}

bool nextTokenCopy(const char*& cursor, char* buffer, size_t size)
{
    TokenSpan span;
    if (!cursor || !scanToken(cursor, span)) return false;
    if (buffer && size > 0) {
        // A size of 8 keeps at most 6 characters and the NUL; a size of 1 keeps just the NUL. A
        // longer token is cut, yet the cursor still moves past all of it.
        size_t n = std::min<size_t>(size_t(span.end - span.begin), size >= 2 ? size - 2 : 0);
        std::memcpy(buffer, span.begin, n);
        buffer[n] = '\0';
    }
    cursor = span.next;
    return true;
}

int splitTokens(char* line, int max, char** tokens)
{
    if (max <= 0 || !tokens) return 0;
    int count = 0;
    char* cursor = line;
    // One slot is held back for the closing null pointer, so a max of 4 gives at most 3 tokens.
    while (cursor && count < max - 1) {
        char* token = nextToken(cursor);
        if (!token) break;
        tokens[count++] = token;
    }
    tokens[count] = nullptr;
    return count;
}

bool splitKeyValue(char* line, char** key, char** value)
{
    // Only the first '=' splits: "a = b=c" gives "a" and "b=c". Without one, the line and both
    // outputs are left as they were.
    char* eq = line ? std::strchr(line, '=') : nullptr;
    if (!eq) return false;
    *eq = '\0';
    *key = trimSpaces(line);
    *value = trimSpaces(eq + 1);
    return true;
}

int replaceText(std::string& text, std::string_view find, std::string_view replacement, bool all)
{
    if (find.empty()) return 1;
    size_t pos = 0;
    for (;;) {
        pos = text.find(find, pos);
        // The result 1 means that the search ran to the end of the text, which with `all` is also
        // the result after replacements; 0 means that a single one was made.
        if (pos == std::string::npos) return 1;
        text.replace(pos, find.size(), replacement);
        if (!all) return 0;
        // Goes on behind the replacement, so turning "a" into "aa" does not find its own output
        // again and run forever.
        pos += replacement.size();
    }
}

char* dupString(const char* text)
{
    if (!text) return nullptr;
    size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

// What *text pointed to before is not freed here, unlike in assignString.
void newEmptyString(char** text)
{
    *text = static_cast<char*>(std::calloc(2, 1));
}

void assignString(char** text, const char* source)
{
    // Copied before the old string is freed, so source may point into *text itself.
    char* copy = dupString(source ? source : "");
    std::free(*text);
    *text = copy;
}

float parseNumber(std::string& cleaned, std::string_view text)
{
    // Cleared before text is read, so text must not be a view of cleaned. "1,250.5 kg" then leaves
    // "1250.5" to convert.
    cleaned.clear();
    for (char c : text)
        if (ascii::isDigit(c) || c == '-' || c == '.') cleaned += c;
    return float(leadingFloat(cleaned));
}

int compareNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        // Made unsigned so that characters above 127 sort after the ASCII ones.
        unsigned char ca = static_cast<unsigned char>(ascii::lower(*a));
        unsigned char cb = static_cast<unsigned char>(ascii::lower(*b));
        if (ca != cb || ca == 0) return int(ca) - int(cb);
    }
}

bool textEquals(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

bool isNumber(std::string_view text)
{
    if (text.empty()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (ascii::isDigit(c) || c == '+' || c == '.' || (c == '-' && i == 0)) continue;
        return false;
    }
    return true;
}

void insertText(std::string& text, std::string_view insertion, size_t position)
{
    text.insert(std::min(position, text.size()), insertion);
}

void removeAll(std::string_view pattern, std::string& text)
{
    if (pattern.empty()) return;
    // Each search starts again at the front, so a match formed by a removal goes too: taking "ab"
    // out of "aabb" leaves nothing.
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
    for (char& c : text) c = ascii::lower(c);
}

void toUpperText(std::string& text)
{
    for (char& c : text) c = ascii::upper(c);
}

std::string cutAtPattern(std::string_view source, std::string_view pattern, std::string_view suffix)
{
    size_t pos = pattern.empty() ? std::string_view::npos : source.find(pattern);
    // Without a match pos is npos and the whole source is kept; the suffix is added in both cases.
    // "a.crs" cut at "." with ".bak" gives "a.bak".
    std::string out(source.substr(0, pos));
    out += suffix;
    return out;
}

bool between(std::string_view text, char open, char close, bool inclusive, std::string& out, int* first, int* last)
{
    out.clear();
    size_t a = text.find(open);
    if (a == std::string_view::npos) return false;
    // Starts behind the opening character, so open and close may be the same, as with quotes.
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
    // Five bytes shifted by 2 move the last three to the front and leave two zeros behind; a shift
    // of count or more clears them all.
    std::memmove(buffer, buffer + by, count - by);
    std::memset(buffer + count - by, 0, by);
}

std::vector<std::string> splitToList(std::string_view text, std::string_view delimiters)
{
    std::vector<std::string> list;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of(delimiters, pos);
        if (end == std::string_view::npos) end = text.size();
        // Empty pieces are dropped, so "a,,b" split at commas gives just "a" and "b".
        if (end > pos) list.emplace_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return list;
}

std::u16string toWide(std::string_view text)
{
    std::u16string wide;
    wide.reserve(text.size());
    // Through unsigned char, so that byte 0xE9 becomes 0x00E9; a signed char would be extended to
    // 0xFFE9.
    for (char c : text) wide += char16_t(static_cast<unsigned char>(c));
    return wide;
}

std::string toNarrow(std::u16string_view wide)
{
    std::string text;
    text.reserve(wide.size());
    // Works on single UTF-16 units, so a surrogate pair turns into two question marks.
    for (char16_t c : wide) text += c <= 0xff ? char(c) : '?';
    return text;
}

size_t wideLength(const char16_t* text)
{
    size_t n = 0;
    if (text)
        while (text[n]) ++n;
    return n;
}
