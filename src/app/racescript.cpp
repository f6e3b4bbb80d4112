/*
 * Turns the text of a race script into two lists of events and a list of problems. Load reads the
 * file and hands its text to Parse, which goes line by line and carries one main piece of state,
 * the section it is in. The section picks the line parser, and the word that parser returns is
 * matched to a key. Lines that cannot be used are noted and passed over, so the events around them
 * survive. Due stands apart: it compares one event with the race time and changes nothing.
 */
#include "app/racescript.h"

#include "foundation/text.h"
#include "platform/sys/files.h"
#include "platform/sys/oserror.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Angle brackets count as separators, so a seconds line needs no bracket checks of its own: "30
// f2" reads the same as "<30, f2>".
bool isSplit(char c)
{
    return c == ' ' || c == ',' || c == '\t' || c == '\n' || c == '<' || c == '>';
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// An unsigned decimal number at the cursor: an optional "+" and at least one digit; a number
// beyond 32 bits holds at the largest (a time that never comes rather than one that wrapped).
bool readNumber(const char*& p, uint32_t* value)
{
    // Works on a copy of the cursor, so a failed read leaves the caller's position where it was.
    const char* q = p;
    if (*q == '+') ++q;
    if (*q < '0' || *q > '9') return false;
    uint64_t n = 0;
    for (; *q >= '0' && *q <= '9'; ++q) {
        n = n * 10 + uint64_t(*q - '0');
        // Capping after each digit keeps n small enough that the next step cannot overflow 64
        // bits, however many digits follow: 4294967296 becomes 4294967295.
        if (n > std::numeric_limits<uint32_t>::max()) n = std::numeric_limits<uint32_t>::max();
    }
    *value = uint32_t(n);
    p = q;
    return true;
}

// Copies [begin, end) into the word, at most wordSize - 1 characters.
void copyWord(const char* begin, const char* end, char* word, size_t wordSize)
{
    // wordSize must be at least 1 or the subtraction wraps; both parsers refuse 0 before calling.
    size_t n = std::min(size_t(end - begin), wordSize - 1);
    std::memcpy(word, begin, n);
    word[n] = '\0';
}

bool contains(std::string_view line, std::string_view tag)
{
    return findNoCase(line, tag) >= 0;
}

} // namespace

int ParseScriptLine(const char* line, uint32_t* when, char* word, size_t wordSize)
{
    if (!line || !when || !word || wordSize == 0) return -1;
    const char* p = line;
    while (*p && isSplit(*p)) ++p;
    const char* first = p;
    while (*p && !isSplit(*p)) ++p;
    const char* firstEnd = p;
    while (*p && isSplit(*p)) ++p;
    const char* second = p;
    while (*p && !isSplit(*p)) ++p;
    // With "<30, f2>" the pieces are "30" and "f2". A line with a single piece leaves second and p
    // together at the final NUL.
    if (first == firstEnd || second == p) return -1;

    const char* number = first;
    uint32_t value = 0;
    if (!readNumber(number, &value) || number > firstEnd) return -1;
    *when = value;
    copyWord(second, p, word, wordSize);
    return 0;
}

// Stricter than the seconds form: the opening bracket and the comma are required, so "<12.5, f2>"
// is refused at the point. The closing bracket may be absent.
int ParseMetresLine(const char* line, uint32_t* when, char* word, size_t wordSize)
{
    if (!line || !when || !word || wordSize == 0) return -1;
    const char* p = line;
    while (isBlank(*p)) ++p;
    if (*p++ != '<') return -1;
    while (isBlank(*p)) ++p;
    uint32_t value = 0;
    if (!readNumber(p, &value)) return -1;
    while (isBlank(*p)) ++p;
    if (*p++ != ',') return -1;
    while (isBlank(*p)) ++p;
    const char* begin = p;
    while (*p && !isBlank(*p) && *p != '>') ++p;
    if (p == begin) return -1;
    *when = value;
    copyWord(begin, p, word, wordSize);
    return 0;
}

int ScriptKeyOfWord(const char* word)
{
    std::string_view w = word ? word : "";
    // The order of the tests settles words that match several: "quarter" holds both q and r and
    // gives the reset key.
    if (contains(w, "f2")) return RaceScript::kKeyView;
    if (contains(w, "r")) return RaceScript::kKeyReset;
    if (contains(w, "q")) return RaceScript::kKeyReport;
    return 0;
}

RaceScript RaceScript::Parse(std::string_view text)
{
    enum class Section { None, Seconds, Metres } section = Section::None;
    RaceScript script;
    auto problem = [&script](int number, const std::string& what) {
        script.m_Problems.push_back("line " + std::to_string(number) + ": " + what);
    };
    // A word can be no longer than the line it stands in.
    char word[kLineChars + 1];
    size_t start = 0;
    int number = 0, opened = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(start, end - start));
        start = end + 1;
        ++number;
        // A byte that is no part of a text (a NUL, a control character): the file is damaged
        // here. The line is still read up to its first NUL.
        if (std::any_of(line.begin(), line.end(), [](char c) {
                const auto b = static_cast<unsigned char>(c);
                return (b < 0x20 && b != '\t' && b != '\r') || b == 0x7F;
            })) {
            problem(number, "not text");
        }
        // Cutting to kLineChars is what guarantees that a word fits the buffer above. Trimming
        // follows, so blanks exposed by the cut go too.
        line.resize(std::min({line.size(), std::strlen(line.c_str()), kLineChars}));
        trimLineEnd(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;

        uint32_t when = 0;
        switch (section) {
        case Section::None:
            if (contains(line, "<seconds>")) {
                section = Section::Seconds;
                opened = number;
            } else if (contains(line, "<meters>")) {
                section = Section::Metres;
                opened = number;
            } else {
                problem(number, "outside <seconds> and <meters>, ignored");
            }
            break;
        case Section::Seconds:
            // The closing tag is tested first, because the line parser would report it as a bad
            // line.
            if (contains(line, "</seconds>")) {
                section = Section::None;
            } else if (ParseScriptLine(line.c_str(), &when, word, sizeof word) != 0) {
                problem(number, "not <seconds, key>, ignored");
            } else if (int key = ScriptKeyOfWord(word)) {
                script.m_SecondsEvents.push_back({when, key});
            } else {
                problem(number, std::string("no key is \"") + word + "\", ignored");
            }
            break;
        case Section::Metres:
            if (contains(line, "</meters>")) {
                section = Section::None;
            } else if (ParseMetresLine(line.c_str(), &when, word, sizeof word) != 0) {
                problem(number, "not <meters, key>, ignored");
            } else if (contains(word, "f2")) {
                // Other words are dropped here without a problem entry, unlike in the seconds
                // section.
                script.m_MetresEvents.push_back({when, kKeyView});
            }
            break;
        }
    }
    if (section != Section::None) {
        // Reported under the number of the opening line; the events read up to the end of the text
        // are kept.
        problem(opened, section == Section::Seconds ? "<seconds> is never closed" : "<meters> is never closed");
    }
    return script;
}

RaceScript RaceScript::Load(const char* path)
{
    std::string contents;
    if (!path || !platform::sys::readFile(platform::sys::resolvePath(path), contents)) {
        RaceScript none;
        const int code = platform::sys::lastErrorCode();
        none.m_Problems.push_back(std::string("cannot be read: ") +
                                  (code != 0 ? platform::sys::errorText(code) : std::string("no such file")));
        return none;
    }
    return Parse(contents);
}

bool RaceScript::Due(const ScriptEvent& event, uint32_t raceTimeMs)
{
    // The sum is made in 64 bits so that times near the 32-bit limit do not wrap. An event at 30
    // is due from 29500 ms, not at 29499.
    return (uint64_t(raceTimeMs) + 500) / 1000 >= event.m_When;
}
