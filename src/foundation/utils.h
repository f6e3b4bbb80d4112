#pragma once
// The program's small free functions: text, paths and files, time, the start-up system report and
// the arithmetic of a few window chores. None keeps state between calls (except the generator
// behind the random helpers) and none takes a lock.
//
// Conventions: text positions are zero-based and "not found" is -1. Functions that take a char*
// work in place on a caller's writable, NUL-terminated line; functions that take a std::string&
// change that string. Folder separators in paths may be "\" (as the program's files spell them)
// or "/". Numbers are formatted and read in the C locale whatever the process's locale is.

#include "platform/sys/hardware.h"
#include "platform/sys/random.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class Logger;

// ---------------------------------------------------------------------------------------------
// Text

// Forward: the first occurrence of the pattern at or after start, ignoring letter case.
// Backward: the last occurrence that lies within the first (length - start) characters.
// -1 when there is none, and always for an empty pattern.
int findNoCase(std::string_view text, std::string_view pattern, int start = 0, bool backward = false);
// The forward search, case-sensitive.
int findText(std::string_view text, std::string_view pattern, int start = 0);

// Removes trailing line feeds, carriage returns, blanks and tabs.
void trimLineEnd(char* text);
void trimLineEnd(std::string& text);
// Removes leading characters of the set; without a set, leading blanks (and tabs when tabsToo).
void trimLeft(char* text, bool tabsToo, const char* set = nullptr);
void trimLeft(std::string& text, bool tabsToo, const char* set = nullptr);
// Cuts trailing white space and returns the first character that is not white space (inside the
// same buffer).
char* trimSpaces(char* text);

// The next token of a line, cut out in place: a run up to white space or the line end, or the text
// between double quotes (without them). Moves the cursor past the token; null at the line's end.
char* nextToken(char*& cursor);
// nextToken without changing the line: copies the token (at most size - 2 characters) into the
// buffer. False at the line's end.
bool nextTokenCopy(const char*& cursor, char* buffer, size_t size);
// Splits the line in place into at most max - 1 tokens; the entry after the last token is null.
// The array must hold max entries. Returns the number of tokens.
int splitTokens(char* line, int max, char** tokens);
// Splits "key = value" at its first "=" (which becomes a NUL) and trims both sides. False, with the
// line unchanged, when there is no "=".
bool splitKeyValue(char* line, char** key, char** value);

// Replaces the first occurrence of find by the replacement, or with all every occurrence, each
// search starting behind the text just inserted. 0 after a single replacement; 1 when no (further)
// occurrence was found, so always 1 with all set.
int replaceText(std::string& text, std::string_view find, std::string_view replacement, bool all);

// Heap texts owned by the caller (released with std::free).
char* dupString(const char* text);
void newEmptyString(char** text);
void assignString(char** text, const char* source);

// Keeps the characters of the text that occur in "0123456789-." (into cleaned) and returns the
// leading number of the result (0 when there is none).
float parseNumber(std::string& cleaned, std::string_view text);

// Three-way comparison ignoring letter case, in the order of the system's case-blind compare
// (both sides folded to lower case), for sorting names.
int compareNoCase(const char* a, const char* b);
bool textEquals(const char* a, const char* b);

// Digits, with "+" and "." anywhere and "-" only first; not empty.
bool isNumber(std::string_view text);

void insertText(std::string& text, std::string_view insertion, size_t position);
// Removes every occurrence of the pattern.
void removeAll(std::string_view pattern, std::string& text);
// Removes trailing characters that belong to the set.
void trimEndSet(std::string& text, std::string_view set);
int lastIndexOf(std::string_view text, char character);
bool hasDot(std::string_view text);
void toLowerText(std::string& text);
void toUpperText(std::string& text);
// The source up to its first occurrence of the pattern (all of it when there is none), followed by
// the suffix.
std::string cutAtPattern(std::string_view source, std::string_view pattern, std::string_view suffix = {});
// The text between the first open character and the next close character after it, with the two
// characters when inclusive. first and last receive their positions. False when either is missing.
bool between(std::string_view text, char open, char close, bool inclusive, std::string& out,
             int* first = nullptr, int* last = nullptr);
// Moves the bytes count - by .. count - 1 of the buffer to its front; the freed tail is zeroed.
void shiftLeftBytes(unsigned char* buffer, size_t count, size_t by);
// The pieces of the text between any of the delimiter characters (empty pieces are skipped).
std::vector<std::string> splitToList(std::string_view text, std::string_view delimiters);

// Numbers in the C locale, whatever the process's locale: printf "%.*f", and the number at the
// start of a text as scanf "%f" / atof read it (leading white space and a sign allowed).
std::string formatFixed(double value, int decimals = 6);
bool scanFloat(std::string_view text, double& value);
bool scanFloat(std::string_view text, float& value); // rounded once, straight to single precision
double leadingFloat(std::string_view text); // 0 when the text does not start with a number
long leadingInt(std::string_view text);     // atoi, saturated at the limits of long
// scanf "%lu" (base 10) or "%lx" (base 16): 0 when the text does not start with a number.
unsigned long leadingUnsigned(std::string_view text, int base = 10);

// 8-bit text (Latin-1, compatible with the Windows-1252 text of the program's files) and 16-bit
// text. A 16-bit unit above 0xFF has no 8-bit form and narrows to "?".
std::u16string toWide(std::string_view text);
std::string toNarrow(std::u16string_view wide);
size_t wideLength(const char16_t* text);

// Two or four hex digits (either case) to a number; -1 when a digit is missing or not hex.
int hex2(const char* text);
int hex4(const char* text);
int parseHexByte(const char* text);
// Pairs of hex digits to bytes, at most max bytes, stopping at the first pair that is not hex.
std::vector<uint8_t> hexToBytes(std::string_view text, size_t max);
// Two lowercase hex digits per byte.
std::string bytesToHex(const uint8_t* bytes, size_t length);

// ---------------------------------------------------------------------------------------------
// Paths and files

// A course or performance file name as the program knows it: a name with a folder stays itself;
// a bare name with an extension goes into g_performanceDir (extension "3dp", any case) or
// g_coursesDir (any other), or stays itself while either folder is unset; a bare name without an
// extension stays itself. Returns out.
std::string& resolveCoursePath(std::string_view name, std::string& out);

// The extension is the text after the last "." of the last path component.
// Cuts the path before it; returns the index of the "." or -1 (path unchanged).
int stripExtension(std::string& path);
// Replaces the path by its extension (empty when it has none).
void keepExtension(std::string& path);
// Replaces the extension (or adds one); the new one may be given with or without its ".".
void changeExtension(std::string& path, std::string_view extension);
// Cuts the path at its last separator, leaving the folder; a bare name is unchanged.
void stripFileName(std::string& path);
// Keeps what follows the last separator; a bare name is unchanged.
void stripFolder(std::string& path);
std::string stripFolderShared(std::string_view path);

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

// Hex dumps in the log's dump format (rows of 16 bytes: "%02x " each, four blanks, the printable
// characters; always one last partial row). The rows, each line led by the prefix:
std::string hexDumpRows(const uint8_t* bytes, size_t length, std::string_view prefix = {});
void hexDumpPrefixed(const uint8_t* bytes, size_t length, std::FILE* out, std::string_view prefix);
void hexDump(std::FILE* out, const uint8_t* bytes, size_t length); // flushed before it returns
void hexDumpConsole(const uint8_t* bytes, size_t length);
// The file's bytes from the start offset on; false when it cannot be read.
bool hexDumpFile(std::string_view path, std::FILE* out, int64_t start);

// Comma-separated fields, each in double quotes: kind 0 text, 1 a number with the given decimals,
// 2 an integer ("%d"); a comma follows unless last. The line may hold at most size - 1
// characters: a field that does not fit throws fatalError, as does an unknown kind or a value that
// does not suit the kind.
enum CsvKind { CSV_TEXT = 0, CSV_FLOAT = 1, CSV_INT = 2 };
using CsvValue = std::variant<std::string_view, double, int>;
void csvAppend(std::string& line, size_t size, int kind, const CsvValue& value, int decimals, bool last);

// ---------------------------------------------------------------------------------------------
// Time, dates and random numbers

// ms split in single precision into hours, minutes, seconds and hundredths (truncated).
void splitMsTime(uint32_t ms, int& hours, int& minutes, int& seconds, int& hundredths);
// "%02d:%02d:%02d.%02d" of splitMsTime: 3723450 gives "01:02:03.44".
std::string formatMsTime(uint32_t ms);
// Spins until that many milliseconds of the program's clock have passed.
void busyWait(uint32_t ms);
// "%02d%02d%02d%02d.log" of the local month, day, hour and minute: the date-named logs.
std::string timestampLogName(std::time_t when = std::time(nullptr));
// "%04d-%02d-%02d %02d:%02d:%02d" of the local time.
std::string localTimestamp(std::time_t when = std::time(nullptr));

// "ABT x"/"AFT x" become "ABOUT x"/"AFTER x"; otherwise "YYYY", "MON YYYY" or "MON D[,] YYYY"
// become "%04d", "%04d-%02d" or "%04d-%02d-%02d" (years 1001 to 2019); anything else gives "".
// A text without words throws fatalError.
std::string parseLooseDate(std::string_view text);
int monthNumber(std::string_view abbreviation); // "JAN".."DEC", any case: 1..12; 0 when unknown
int monthIndex(std::string_view name);          // "January".."December", any case: 1..12; throws

// a + r / 32767 x (b - a) with r the next value (0..32767) of the project generator.
float randomFloat(float a, float b);
// The same from a generator of the caller's own, for draws that must not disturb the shared one.
float randomFloat(platform::sys::Random& generator, float a, float b);
bool coinFlip();
std::string randomLetters(int length); // letters of either case
// A generator seed from the high-resolution clock.
uint32_t randomSeed();

// ---------------------------------------------------------------------------------------------
// Small numbers and bits

void swapInts(int& a, int& b);
int bitCount(uint32_t value);
int roundUpTo(int value, int step); // the next multiple of step at or above value (step > 0)
int roundUp4(int value);
float roundFloatUpTo(float x, float step);
float roundToNearestStep(float x, float step);
bool isOdd(int n);
void swapBytes32(uint32_t& value);
void reverseBits(uint8_t& byte);
bool testBit(uint8_t value, int bit);
bool floatEquals(float a, float b, float tolerance);
int compareFloats(float a, float b); // -1, 0 or 1
int sign(float x);                   // -1, 0 or 1

// ---------------------------------------------------------------------------------------------
// System report and diagnostics

// The start-up report of the machine, at level 10, depth 0, without flush: the processor
// ("processor = pentium" for type 586, "386", "486", else "unknown"), the number of processors,
// the bus ("pci" or "isa") and the total memory.
void logHardwareInfo(Logger& log, const platform::sys::HardwareInfo& info = platform::sys::hardwareInfo());
// The C heap's state, to the diagnostics output.
void heapReport();

// ---------------------------------------------------------------------------------------------
// Window arithmetic (the drawing itself belongs to the window layer)

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const Rect&) const = default;
};

// left + t x (right - left) rounded; t is held to 0..1. rectLerpY likewise with top and bottom.
int rectLerpX(const Rect& rect, float t);
int rectLerpY(const Rect& rect, float t);

// The client rectangle less the task bar (screen coordinates; none when there is no task bar): a
// bar wider than high at the bottom takes its height off the bottom, at the top moves the top down
// to its bottom edge; a bar higher than wide at the right takes its width off the right, at the
// left moves the left edge to its right edge.
Rect usableClientRect(Rect client, const Rect* taskBar);

// The 256 bands of a gradient from colour A to colour B (COLORREF: red in bits 0-7): band i has the
// colour A + (B - A) x i / 255 per channel and spans start + length x i / 256 to
// start + length x (i + 1) / 256 along the width (acrossWidth) or the height, over the full other
// extent (rounded divisions).
struct GradientBand {
    Rect rect;
    uint32_t colour;
};
inline constexpr int kGradientBands = 256;
GradientBand gradientBand(const Rect& rect, uint32_t colourA, uint32_t colourB, bool acrossWidth, int index);

// The window position that centres a window of that size on the screen (integer halves).
void centeredPosition(int screenWidth, int screenHeight, int windowWidth, int windowHeight, int& x, int& y);
