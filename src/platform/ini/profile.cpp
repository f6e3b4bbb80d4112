#include "platform/ini/profile.h"

#include "platform/sys/files.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <strings.h>

namespace platform::ini {
namespace {

std::string_view trim(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

bool equalNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool hasControl(std::string_view s)
{
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

// One line of a file: its text and, apart, the line end it came with: "\n" or "\r\n", and on a
// last line without one nothing, or the "\r" of a line end cut short. A change puts every line
// back with its own end, so lines it was not asked to change stay byte for byte as they were;
// the lines it makes end in "\n".
struct Line {
    std::string text;
    std::string end = "\n";

    Line(std::string t) : text(std::move(t)) {}
    Line(std::string t, std::string e) : text(std::move(t)), end(std::move(e)) {}
    operator std::string_view() const { return text; }
};

// Calls visit(text, end) for each line of the contents in order, until it answers false.
template <class Visit>
void forEachLine(std::string_view contents, Visit visit)
{
    size_t pos = 0;
    while (pos < contents.size()) {
        size_t end = contents.find('\n', pos);
        if (end == std::string_view::npos) {
            std::string_view last = contents.substr(pos);
            const bool cr = last.back() == '\r';
            visit(last.substr(0, last.size() - (cr ? 1 : 0)), std::string_view(cr ? "\r" : ""));
            return;
        }
        const bool crlf = end > pos && contents[end - 1] == '\r';
        if (!visit(contents.substr(pos, end - pos - (crlf ? 1 : 0)), std::string_view(crlf ? "\r\n" : "\n")))
            return;
        pos = end + 1;
    }
}

std::vector<Line> readLines(std::string_view contents)
{
    std::vector<Line> lines;
    forEachLine(contents, [&lines](std::string_view text, std::string_view end) {
        lines.emplace_back(std::string(text), std::string(end));
        return true;
    });
    return lines;
}

std::string joinLines(const std::vector<Line>& lines)
{
    std::string out;
    for (const Line& line : lines) {
        out += line.text;
        out += line.end;
    }
    return out;
}

// Lines are about to follow the last one: it gets the line end it lacked, or the rest of it.
void endLastLine(std::vector<Line>& lines)
{
    if (!lines.empty() && lines.back().end != "\n" && lines.back().end != "\r\n") lines.back().end += "\n";
}

// The section name of a "[name]" line (trimmed), or nothing for any other line.
std::optional<std::string_view> sectionOf(std::string_view line)
{
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] != '[') return std::nullopt; // most lines
    line = trim(line);
    size_t close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return trim(line.substr(1, close - 1));
}

struct KeyLine {
    std::string_view key;
    std::string_view value;
};

std::optional<KeyLine> keyOf(std::string_view line)
{
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return KeyLine{trim(line.substr(0, eq)), trim(line.substr(eq + 1))};
}

// Line ranges of the first section with the name: [header, end) where end is the next header.
struct SectionSpan {
    size_t header;
    size_t end;
};

std::optional<SectionSpan> findSection(const std::vector<Line>& lines, std::string_view section)
{
    for (size_t i = 0; i < lines.size(); ++i) {
        auto name = sectionOf(lines[i]);
        if (!name || !equalNoCase(*name, section)) continue;
        size_t end = i + 1;
        while (end < lines.size() && !sectionOf(lines[end])) ++end;
        return SectionSpan{i, end};
    }
    return std::nullopt;
}

// The file's contents; a missing file is an empty one.
std::string fileContents(std::string_view path)
{
    std::string contents;
    if (!sys::readFile(path, contents)) contents.clear();
    return contents;
}

// Applies a change to the file's contents and writes them back unless they are what the file
// already holds: values read and written back unchanged are the common case and cost nothing
// then.
template <class Change>
bool changeFile(std::string_view path, Change change)
{
    std::string contents;
    const bool existed = sys::readFile(path, contents);
    if (!existed) contents.clear();
    std::string changed = contents;
    if (!change(changed)) return false;
    if (existed && changed == contents) return true;
    return sys::writeFileAtomic(path, changed);
}

} // namespace

bool validSectionName(std::string_view name)
{
    return !trim(name).empty() && !hasControl(name) && name.find(']') == std::string_view::npos;
}

bool validKey(std::string_view key)
{
    std::string_view t = trim(key);
    return !t.empty() && !hasControl(key) && key.find('=') == std::string_view::npos && t.front() != '[';
}

bool validValue(std::string_view value) { return !hasControl(value); }

std::string readStringIn(std::string_view contents, std::string_view section, std::string_view key,
                         std::string_view defaultText, size_t maxChars)
{
    std::string result(trim(defaultText));
    // Names are looked up as writeString stores them: without surrounding blanks.
    section = trim(section);
    key = trim(key);
    // One pass over the lines: the first section of the name, and in it the first such key.
    bool inSection = false, seenSection = false;
    forEachLine(contents, [&](std::string_view line, std::string_view) {
        if (auto name = sectionOf(line)) {
            if (inSection) return false;
            inSection = !seenSection && equalNoCase(*name, section);
            seenSection = seenSection || inSection;
            return true;
        }
        auto kv = inSection ? keyOf(line) : std::nullopt;
        if (kv && equalNoCase(kv->key, key)) {
            result = std::string(kv->value);
            return false;
        }
        return true;
    });
    if (result.size() > maxChars) result.resize(maxChars);
    return result;
}

std::string readString(std::string_view path, std::string_view section, std::string_view key,
                       std::string_view defaultText, size_t maxChars)
{
    return readStringIn(fileContents(path), section, key, defaultText, maxChars);
}

int readInt(std::string_view path, std::string_view section, std::string_view key, int defaultValue)
{
    // A marker default that no file can hold tells a missing key from a present one.
    static constexpr char kMissing[] = "\x01missing";
    std::string text = readString(path, section, key, kMissing);
    if (text == kMissing) return defaultValue;
    return std::atoi(text.c_str());
}

bool writeStringIn(std::string& contents, std::string_view section, std::string_view key, std::string_view value)
{
    if (!validSectionName(section) || !validKey(key) || !validValue(value)) return false;
    std::string sectionName(trim(section));
    std::string keyName(trim(key));
    std::string newValue(trim(value));

    std::vector<Line> lines = readLines(contents);
    auto span = findSection(lines, sectionName);
    if (!span) {
        endLastLine(lines);
        lines.emplace_back("[" + sectionName + "]");
        lines.emplace_back(keyName + "=" + newValue);
        contents = joinLines(lines);
        return true;
    }
    size_t lastKey = span->header;
    for (size_t i = span->header + 1; i < span->end; ++i) {
        auto kv = keyOf(lines[i]);
        if (!kv) continue;
        if (equalNoCase(kv->key, keyName)) {
            // Keep the file's own spelling of the key, its indentation and its line end.
            std::string_view line = lines[i];
            size_t keyStart = line.find_first_not_of(" \t");
            lines[i].text = std::string(line.substr(0, keyStart)) + std::string(kv->key) + "=" + newValue;
            contents = joinLines(lines);
            return true;
        }
        lastKey = i;
    }
    // A new key goes after the section's last key, before any blank lines that end the section.
    if (lastKey + 1 == lines.size()) endLastLine(lines);
    lines.emplace(lines.begin() + static_cast<std::ptrdiff_t>(lastKey + 1), keyName + "=" + newValue);
    contents = joinLines(lines);
    return true;
}

bool writeString(std::string_view path, std::string_view section, std::string_view key,
                 std::string_view value)
{
    return changeFile(path, [&](std::string& contents) { return writeStringIn(contents, section, key, value); });
}

std::vector<std::string> sectionNamesIn(std::string_view contents)
{
    std::vector<std::string> names;
    forEachLine(contents, [&names](std::string_view line, std::string_view) {
        if (auto name = sectionOf(line)) {
            bool seen = false;
            for (const std::string& n : names) seen = seen || equalNoCase(n, *name);
            if (!seen) names.emplace_back(*name);
        }
        return true;
    });
    return names;
}

std::vector<std::string> sectionNames(std::string_view path)
{
    std::string contents;
    if (!sys::readFile(path, contents)) return {};
    return sectionNamesIn(contents);
}

std::string damageIn(std::string_view contents)
{
    std::string first;
    int number = 0, count = 0;
    bool inSection = false;
    forEachLine(contents, [&](std::string_view line, std::string_view) {
        ++number;
        const bool text = std::none_of(line.begin(), line.end(), [](char c) {
            const auto b = static_cast<unsigned char>(c);
            return (b < 0x20 && b != '\t') || b == 0x7F;
        });
        const std::string_view trimmed = trim(line);
        const char* what = nullptr;
        if (!text) {
            what = "is not text";
        } else if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#') {
            return true;
        } else if (sectionOf(line)) {
            inSection = true;
        } else if (!keyOf(line)) {
            what = "is neither a [section] nor a key=value line";
        } else if (!inSection) {
            what = "holds a key outside any section";
        }
        if (what) {
            if (count++ == 0) {
                first = "line " + std::to_string(number) + " " + what;
            }
        }
        return true;
    });
    if (count > 1) {
        first += " (" + std::to_string(count) + " lines in all)";
    }
    return first;
}

bool clearSectionIn(std::string& contents, std::string_view section)
{
    if (!validSectionName(section)) return false;
    std::string sectionName(trim(section));
    std::vector<Line> lines = readLines(contents);
    auto span = findSection(lines, sectionName);
    if (!span) {
        endLastLine(lines);
        lines.emplace_back("[" + sectionName + "]");
        contents = joinLines(lines);
        return true;
    }
    std::vector<Line> kept(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(span->header + 1));
    kept.insert(kept.end(), lines.begin() + static_cast<std::ptrdiff_t>(span->end), lines.end());
    contents = joinLines(kept);
    return true;
}

bool clearSection(std::string_view path, std::string_view section)
{
    return changeFile(path, [&](std::string& contents) { return clearSectionIn(contents, section); });
}

} // namespace platform::ini
