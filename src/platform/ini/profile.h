#pragma once
// The settings-file engine: ini files of "[section]" lines and "key=value" lines, with the rules
// every settings file of the program is written for:
//   - section and key names match ignoring case; the first matching section and key count;
//   - a value is the text after the first "=", without surrounding blanks and tabs;
//   - a missing file, section or key yields the default;
//   - a write creates the file, the section and the key as needed, replaces an existing value in
//     place and keeps every other line in its order;
//   - a change leaves every line it was not asked to change byte for byte as it was, line end
//     included; the lines it writes end in "\n";
//   - every call is one complete file operation (nothing is cached), and every change replaces the
//     file atomically (a temporary file in the same folder, then a rename).
// Names and values with line breaks or other control characters are refused, as are "]" in a
// section name and "=" in a key: they would change the file's structure.
// Paths are spelled as anywhere in the program (see platform/sys/files.h).

#include <string>
#include <string_view>
#include <vector>

namespace platform::ini {

inline constexpr size_t kMaxValueChars = 255;

// The value of a key, or the default; at most maxChars characters.
std::string readString(std::string_view path, std::string_view section, std::string_view key,
                       std::string_view defaultText, size_t maxChars = kMaxValueChars);

// The leading decimal integer of the value ("12abc" gives 12, "abc" gives 0); the default when
// the key is missing.
int readInt(std::string_view path, std::string_view section, std::string_view key, int defaultValue);

// Sets a key; false when refused or the file cannot be written.
bool writeString(std::string_view path, std::string_view section, std::string_view key,
                 std::string_view value);

// The section names in file order (as spelled in the file, each once).
std::vector<std::string> sectionNames(std::string_view path);

// Leaves the section without keys (creating it when missing); other sections are untouched.
bool clearSection(std::string_view path, std::string_view section);

// The same operations on a file's contents held in memory; the file operations above read and
// write through them. A refused change leaves the contents as they were.
std::string readStringIn(std::string_view contents, std::string_view section, std::string_view key,
                         std::string_view defaultText, size_t maxChars = kMaxValueChars);
bool writeStringIn(std::string& contents, std::string_view section, std::string_view key, std::string_view value);
std::vector<std::string> sectionNamesIn(std::string_view contents);
bool clearSectionIn(std::string& contents, std::string_view section);

// What is wrong with a settings file's contents, for a note in a log: the first line the engine
// cannot use ("line 3 is not text", "line 5 is neither a [section] nor a key=value line", "line 1
// holds a key outside any section") and how many such lines there are; empty when every line is
// blank, a comment (";" or "#"), a section header or a key line of a section. A file like that
// still reads: what it cannot use gives the defaults.
std::string damageIn(std::string_view contents);

// Whether a text may be written as a section name, a key or a value.
bool validSectionName(std::string_view name);
bool validKey(std::string_view key);
bool validValue(std::string_view value);

} // namespace platform::ini
