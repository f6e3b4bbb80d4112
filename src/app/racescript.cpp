#include "app/racescript.h"

#include "foundation/text.h"
#include "platform/sys/files.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

namespace {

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
    const char* q = p;
    if (*q == '+') ++q;
    if (*q < '0' || *q > '9') return false;
    uint64_t n = 0;
    for (; *q >= '0' && *q <= '9'; ++q) {
        n = n * 10 + uint64_t(*q - '0');
        if (n > std::numeric_limits<uint32_t>::max()) n = std::numeric_limits<uint32_t>::max();
    }
    *value = uint32_t(n);
    p = q;
    return true;
}

// Copies [begin, end) into the word, at most wordSize - 1 characters.
void copyWord(const char* begin, const char* end, char* word, size_t wordSize)
{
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
    if (first == firstEnd || second == p) return -1;

    const char* number = first;
    uint32_t value = 0;
    if (!readNumber(number, &value) || number > firstEnd) return -1;
    *when = value;
    copyWord(second, p, word, wordSize);
    return 0;
}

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
    if (contains(w, "f2")) return RaceScript::kKeyView;
    if (contains(w, "r")) return RaceScript::kKeyReset;
    if (contains(w, "q")) return RaceScript::kKeyReport;
    return 0;
}

RaceScript RaceScript::Parse(std::string_view text)
{
    enum class Section { None, Seconds, Metres } section = Section::None;
    RaceScript script;
    // A word can be no longer than the line it stands in.
    char word[kLineChars + 1];
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(start, end - start));
        start = end + 1;
        line.resize(std::min({line.size(), std::strlen(line.c_str()), kLineChars}));
        trimLineEnd(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;

        uint32_t when = 0;
        switch (section) {
        case Section::None:
            if (contains(line, "<seconds>")) {
                section = Section::Seconds;
            } else if (contains(line, "<meters>")) {
                section = Section::Metres;
            }
            break;
        case Section::Seconds:
            if (contains(line, "</seconds>")) {
                section = Section::None;
            } else if (ParseScriptLine(line.c_str(), &when, word, sizeof word) == 0) {
                if (int key = ScriptKeyOfWord(word)) script.m_SecondsEvents.push_back({when, key});
            }
            break;
        case Section::Metres:
            if (contains(line, "</meters>")) {
                section = Section::None;
            } else if (ParseMetresLine(line.c_str(), &when, word, sizeof word) == 0 && contains(word, "f2")) {
                script.m_MetresEvents.push_back({when, kKeyView});
            }
            break;
        }
    }
    return script;
}

RaceScript RaceScript::Load(const char* path)
{
    std::string contents;
    if (!path || !platform::sys::readFile(platform::sys::resolvePath(path), contents)) return {};
    return Parse(contents);
}

bool RaceScript::Due(const ScriptEvent& event, uint32_t raceTimeMs)
{
    return (uint64_t(raceTimeMs) + 500) / 1000 >= event.m_When;
}
