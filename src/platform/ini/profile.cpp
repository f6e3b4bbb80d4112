#include "platform/ini/profile.h"

#include "platform/sys/files.h"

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

// The file as lines without their line ends ("\n" or "\r\n").
std::vector<std::string> readLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        pos = end + 1;
    }
    return lines;
}

std::string joinLines(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines) {
        out += line;
        out += '\n';
    }
    return out;
}

// The section name of a "[name]" line (trimmed), or nothing for any other line.
std::optional<std::string_view> sectionOf(std::string_view line)
{
    line = trim(line);
    if (line.empty() || line.front() != '[') return std::nullopt;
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

std::optional<SectionSpan> findSection(const std::vector<std::string>& lines, std::string_view section)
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

bool loadLines(std::string_view path, std::vector<std::string>& lines)
{
    std::string text;
    if (!sys::readFile(path, text)) return false;
    lines = readLines(text);
    return true;
}

// Writes the lines back unless they are what the file already holds: values read and written
// back unchanged are the common case and cost nothing then.
bool storeLines(std::string_view path, const std::vector<std::string>& lines)
{
    std::string contents = joinLines(lines);
    std::string current;
    if (sys::readFile(path, current) && current == contents) return true;
    return sys::writeFileAtomic(path, contents);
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

std::string readString(std::string_view path, std::string_view section, std::string_view key,
                       std::string_view defaultText, size_t maxChars)
{
    std::string result(trim(defaultText));
    // Names are looked up as writeString stores them: without surrounding blanks.
    section = trim(section);
    key = trim(key);
    std::vector<std::string> lines;
    if (loadLines(path, lines)) {
        if (auto span = findSection(lines, section)) {
            for (size_t i = span->header + 1; i < span->end; ++i) {
                auto kv = keyOf(lines[i]);
                if (kv && equalNoCase(kv->key, key)) {
                    result = std::string(kv->value);
                    break;
                }
            }
        }
    }
    if (result.size() > maxChars) result.resize(maxChars);
    return result;
}

int readInt(std::string_view path, std::string_view section, std::string_view key, int defaultValue)
{
    // A marker default that no file can hold tells a missing key from a present one.
    static constexpr char kMissing[] = "\x01missing";
    std::string text = readString(path, section, key, kMissing);
    if (text == kMissing) return defaultValue;
    return std::atoi(text.c_str());
}

bool writeString(std::string_view path, std::string_view section, std::string_view key,
                 std::string_view value)
{
    if (!validSectionName(section) || !validKey(key) || !validValue(value)) return false;
    std::string sectionName(trim(section));
    std::string keyName(trim(key));
    std::string newValue(trim(value));

    std::vector<std::string> lines;
    loadLines(path, lines);

    auto span = findSection(lines, sectionName);
    if (!span) {
        lines.push_back("[" + sectionName + "]");
        lines.push_back(keyName + "=" + newValue);
        return storeLines(path, lines);
    }
    size_t lastKey = span->header;
    for (size_t i = span->header + 1; i < span->end; ++i) {
        auto kv = keyOf(lines[i]);
        if (!kv) continue;
        if (equalNoCase(kv->key, keyName)) {
            // Keep the file's own spelling of the key and its indentation.
            std::string_view line = lines[i];
            size_t keyStart = line.find_first_not_of(" \t");
            lines[i] = std::string(line.substr(0, keyStart)) + std::string(kv->key) + "=" + newValue;
            return storeLines(path, lines);
        }
        lastKey = i;
    }
    // A new key goes after the section's last key, before any blank lines that end the section.
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lastKey + 1), keyName + "=" + newValue);
    return storeLines(path, lines);
}

std::vector<std::string> sectionNames(std::string_view path)
{
    std::vector<std::string> names;
    std::vector<std::string> lines;
    if (!loadLines(path, lines)) return names;
    for (const std::string& line : lines) {
        auto name = sectionOf(line);
        if (!name) continue;
        bool seen = false;
        for (const std::string& n : names) seen = seen || equalNoCase(n, *name);
        if (!seen) names.emplace_back(*name);
    }
    return names;
}

bool clearSection(std::string_view path, std::string_view section)
{
    if (!validSectionName(section)) return false;
    std::string sectionName(trim(section));
    std::vector<std::string> lines;
    loadLines(path, lines);
    auto span = findSection(lines, sectionName);
    if (!span) {
        lines.push_back("[" + sectionName + "]");
        return storeLines(path, lines);
    }
    std::vector<std::string> kept(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(span->header + 1));
    kept.insert(kept.end(), lines.begin() + static_cast<std::ptrdiff_t>(span->end), lines.end());
    return storeLines(path, kept);
}

} // namespace platform::ini
