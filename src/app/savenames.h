#pragma once
// Names of what a ride saves, beside the names themselves (racereport.h): a file name made of name
// parts and a fixed tail that always fits the file systems' limit on one name, and the name a
// rider without one goes by.
//
// A name part comes from a rider or a course and may be long (a course name of 254 bytes is
// stored as it stands); the tail (the date and time, a copy number, the extension) is what keeps
// the name apart from others and tells what the file is, so it is never cut. The parts lose their
// last characters instead, the longest first, each cut on a UTF-8 character boundary.

#include <string>
#include <string_view>
#include <vector>

// The longest name of one file (not its path) that the file systems take, in bytes.
inline constexpr size_t kFileNameBytes = 255;

// At most maxBytes bytes of the text, never ending inside a UTF-8 sequence.
std::string cutUtf8(std::string_view text, size_t maxBytes);

// The parts joined by the separator, then the tail; while the whole is longer than `limit` bytes,
// the longest part (the first of equals) loses its last character. The tail alone is never cut.
std::string fitFileName(std::vector<std::string> parts, std::string_view separator, std::string_view tail,
                        size_t limit = kFileNameBytes);

// What a rider without a name goes by: "Rider1" for slot 0, "Rider2" for slot 1.
std::string unnamedRiderName(int slot);

// The name when it has a visible character, else the slot's unnamed name.
std::string riderNameOrSlot(std::string_view name, int slot);
