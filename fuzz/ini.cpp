// The settings-file engine over arbitrary files, section names, keys and values. After each write
// or clear it checks what every settings file relies on:
//   - a write that succeeds reads back as the value without surrounding blanks (at most 255
//     characters); a cleared section reads as empty;
//   - every other key of every section reads as before, and no section disappears;
//   - a refused write leaves the file byte for byte as it was.

#include "platform/ini/profile.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ini = platform::ini;

namespace {

constexpr const char* kMissing = "\x01(missing)";
constexpr size_t kMaxNames = 16;

std::string g_folder;

void removeFolder()
{
    std::error_code ec;
    std::filesystem::remove_all(g_folder, ec);
}

const std::string& iniPath()
{
    static const std::string path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "fuzz_ini-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        g_folder = pattern;
        std::atexit(removeFolder);
        return g_folder + "/fuzz.ini";
    }();
    return path;
}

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

std::string fileContents(const std::string& path)
{
    std::string out;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
        std::fclose(f);
    }
    return out;
}

// The keys the file spells (the text before "=" of each line), a few of them.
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
    const std::string contents = input.ConsumeRemainingBytesAsString();

    const std::string& path = iniPath();
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(contents.data(), 1, contents.size(), f);
        std::fclose(f);
    } else {
        fail("cannot write", path);
    }

    std::vector<std::string> sections = ini::sectionNames(path);
    if (sections.size() > kMaxNames) sections.resize(kMaxNames);
    sections.push_back(section);
    std::vector<std::string> keys = keysOf(contents);
    keys.push_back(key);

    std::map<std::pair<size_t, size_t>, std::string> before;
    for (size_t s = 0; s < sections.size(); ++s)
        for (size_t k = 0; k < keys.size(); ++k) before[{s, k}] = ini::readString(path, sections[s], keys[k], kMissing);
    const std::vector<std::string> namesBefore = ini::sectionNames(path);

    bool ok = clear ? ini::clearSection(path, section) : ini::writeString(path, section, key, value);
    if (!ok) {
        if (fileContents(path) != contents) fail("a refused change altered the file");
        return 0;
    }

    if (!clear) {
        std::string expected = trimmed(value).substr(0, ini::kMaxValueChars);
        std::string got = ini::readString(path, section, key, kMissing);
        if (got != expected) fail("value does not read back:", "[" + got + "] != [" + expected + "]");
    }
    for (const auto& [where, old] : before) {
        const std::string& s = sections[where.first];
        const std::string& k = keys[where.second];
        bool changed = sameName(s, section) && (clear || sameName(k, key));
        std::string now = ini::readString(path, s, k, kMissing);
        if (changed) {
            if (clear && now != kMissing) fail("a cleared section still has", k);
            continue;
        }
        if (now != old) fail("another key changed:", "[" + s + "] " + k);
    }
    std::vector<std::string> namesAfter = ini::sectionNames(path);
    for (const std::string& name : namesBefore) {
        bool found = false;
        for (const std::string& n : namesAfter) found = found || sameName(n, name);
        if (!found) fail("a section disappeared:", name);
    }
    return 0;
}
