// The settings-file engine over arbitrary contents, section names, keys and values, in memory
// (the file operations read and write through the same functions). After each write or clear
// it checks what every settings file relies on:
//   - a write that succeeds reads back as the value without surrounding blanks (at most 255
//     characters); a cleared section reads as empty;
//   - every other key of every section reads as before, and no section disappears;
//   - a write changes one line or adds lines: every other line stays byte for byte;
//   - a refused change leaves the contents byte for byte as they were.

#include "platform/ini/profile.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ini = platform::ini;

namespace {

constexpr const char* kMissing = "\x01(missing)";
constexpr size_t kMaxNames = 6;

void fail(const char* what, const std::string& detail = {})
{
    std::fprintf(stderr, "fuzz_ini: %s %s\n", what, detail.c_str());
    std::abort();
}

std::string trimmed(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return std::string(s.substr(b, e - b));
}

bool sameName(std::string_view a, std::string_view b)
{
    std::string x = trimmed(a), y = trimmed(b);
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(x[i]) != lower(y[i])) return false;
    }
    return true;
}

// The contents cut at every "\n", each piece with whatever else it holds ("\r" included).
std::vector<std::string_view> rawLines(std::string_view contents)
{
    std::vector<std::string_view> lines;
    size_t pos = 0;
    for (;;) {
        size_t end = contents.find('\n', pos);
        if (end == std::string_view::npos) {
            lines.push_back(contents.substr(pos));
            return lines;
        }
        lines.push_back(contents.substr(pos, end - pos));
        pos = end + 1;
    }
}

// A write replaced one line in place, or inserted lines between the others.
bool onlyOneLineChanged(std::string_view before, std::string_view after)
{
    const auto old = rawLines(before), now = rawLines(after);
    if (old.size() == now.size()) {
        size_t differing = 0;
        for (size_t i = 0; i < old.size(); ++i) differing += old[i] != now[i];
        return differing <= 1;
    }
    if (now.size() < old.size()) return false;
    size_t at = 0;
    for (std::string_view line : now)
        if (at < old.size() && line == old[at]) ++at;
    return at == old.size();
}

// The keys the contents spell (the text before "=" of each line), a few of them.
std::vector<std::string> keysOf(const std::string& contents)
{
    std::vector<std::string> keys;
    size_t pos = 0;
    while (pos < contents.size() && keys.size() < kMaxNames) {
        size_t end = contents.find('\n', pos);
        if (end == std::string::npos) end = contents.size();
        std::string_view line(contents.data() + pos, end - pos);
        size_t eq = line.find('=');
        if (eq != std::string_view::npos) keys.emplace_back(line.substr(0, eq));
        pos = end + 1;
    }
    return keys;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const bool clear = input.ConsumeBool();
    const std::string section = input.ConsumeRandomLengthString(80);
    const std::string key = input.ConsumeRandomLengthString(80);
    const std::string value = input.ConsumeRandomLengthString(400);
    const std::string original = input.ConsumeRemainingBytesAsString();

    std::vector<std::string> sections = ini::sectionNamesIn(original);
    if (sections.size() > kMaxNames) sections.resize(kMaxNames);
    sections.push_back(section);
    std::vector<std::string> keys = keysOf(original);
    keys.push_back(key);

    std::map<std::pair<size_t, size_t>, std::string> before;
    for (size_t s = 0; s < sections.size(); ++s)
        for (size_t k = 0; k < keys.size(); ++k)
            before[{s, k}] = ini::readStringIn(original, sections[s], keys[k], kMissing);
    const std::vector<std::string> namesBefore = ini::sectionNamesIn(original);

    std::string contents = original;
    bool ok = clear ? ini::clearSectionIn(contents, section) : ini::writeStringIn(contents, section, key, value);
    if (!ok) {
        if (contents != original) fail("a refused change altered the contents");
        return 0;
    }

    if (!clear) {
        std::string expected = trimmed(value).substr(0, ini::kMaxValueChars);
        std::string got = ini::readStringIn(contents, section, key, kMissing);
        if (got != expected) fail("value does not read back:", "[" + got + "] != [" + expected + "]");
        if (!onlyOneLineChanged(original, contents)) fail("a write changed more than its own line");
    }
    for (const auto& [where, old] : before) {
        const std::string& s = sections[where.first];
        const std::string& k = keys[where.second];
        bool changed = sameName(s, section) && (clear || sameName(k, key));
        std::string now = ini::readStringIn(contents, s, k, kMissing);
        if (changed) {
            if (clear && now != kMissing) fail("a cleared section still has", k);
            continue;
        }
        if (now != old) fail("another key changed:", "[" + s + "] " + k);
    }
    std::vector<std::string> namesAfter = ini::sectionNamesIn(contents);
    for (const std::string& name : namesBefore) {
        bool found = false;
        for (const std::string& n : namesAfter) found = found || sameName(n, name);
        if (!found) fail("a section disappeared:", name);
    }
    return 0;
}
