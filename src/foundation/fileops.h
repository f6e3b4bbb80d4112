#pragma once
// Files through the program's path rules (see platform/sys/files.h): facts about a file, copying,
// deleting folders, hiding files, small readers and rewriters, and the BMP and TGA writers of
// screenshots and generated media.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

bool fileExists(std::string_view path);
int64_t fileSize(std::string_view path); // -1 when it cannot be read
// True when the file exists and another open file holds it locked (flock), or it cannot be
// opened for reading; false when it does not exist.
bool fileInUse(std::string_view path);
// Deletes the file when it exists; false only when it exists and cannot be deleted.
bool deleteIfExists(std::string_view path);
bool isDirectory(std::string_view path);
// Sets the file's last-write time to now; false when it cannot be opened.
bool touchFile(std::string_view path);
// The file's last-write time as local time; all zero when the file is missing.
std::tm fileTime(std::string_view path);
bool copyFile(std::string_view from, std::string_view to);

// Deletes a folder and everything in it without asking: 0 done, 1 not a folder (missing, a file,
// or a symbolic link), 2 failure (some of it could not be removed). Symbolic links inside are
// removed, never followed. The file system's root, the user's home folder and every folder that
// holds the home folder are refused with 2 and left untouched.
int deleteFolder(std::string_view path);

// Hiding a file from the user's listings the way Linux file managers do: its name is listed in
// the ".hidden" file of its folder; the file keeps its name and place. False when the file does
// not exist (hideFile), its name cannot be listed (it holds a line break), or the list cannot
// be written. Hiding twice lists the name once; unhiding a name not listed does nothing.
bool hideFile(std::string_view path);
bool unhideFile(std::string_view path);

// Text files rewritten in place. Lines end in "\n" or "\r\n" when read; each line is written
// with the line end named. The new text goes to a temporary file of its own beside the file and
// replaces it in one rename: no fixed temporary names, nothing left behind, and a failure leaves
// the file as it was (false).
bool toCrLf(std::string_view path);         // every line ended with "\r\n"
bool reverseLines(std::string_view path);   // the lines in reverse order, each ended with "\n"
bool dropEmptyLines(std::string_view path); // lines holding nothing left out, the rest ended with "\n"

// 32-bit pixels (0xAARRGGBB, rows top-down) as a BMP (54-byte header, rows bottom-up) or as an
// uncompressed TGA (type 2, 18-byte header, 32 bits, top-left origin). False when not written.
bool writeBmp(std::string_view path, int width, int height, const uint32_t* pixels);
bool writeTga(std::string_view path, int width, int height, const uint32_t* pixels);

// Small readers. Each returns -1 / false when the file cannot be read.
int countLines(std::string_view path);                 // a last line without "\n" counts
bool readRange(std::string_view path, int64_t from, int64_t to, std::string& out); // bytes [from, to)
bool readLastLine(std::string_view path, std::string& out);  // without its line end
bool readUntil(std::string_view path, int64_t offset, char stop, std::string& out); // stop excluded
// The offset of the text: forward, the first at or after offset; backward (direction < 0), the
// last that starts at or before offset. -1 when there is none.
int64_t findInFile(std::string_view path, int64_t offset, std::string_view text, int direction);
int byteSum(std::string_view path);                 // 16-bit sum of the bytes
uint16_t byteSumOf(const uint8_t* bytes, size_t count);
// Open files: the start of line n (0-based), the start of the last n lines, the length.
bool seekLine(std::FILE* file, int n);
bool seekFromEnd(std::FILE* file, int lines);
long fileLength(std::FILE* file);
