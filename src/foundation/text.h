#pragma once
// Text: searching, trimming, tokens, replacing, case, splitting, and 8-bit <-> 16-bit text.
//
// Text positions are zero-based and "not found" is -1. Functions that take a char* work in place
// on a caller's writable, NUL-terminated line; functions that take a std::string& change that
// string. Letter case is that of the C locale (ASCII), whatever the process's locale is.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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

// 8-bit text (Latin-1, compatible with the Windows-1252 text of the program's files) and 16-bit
// text. A 16-bit unit above 0xFF has no 8-bit form and narrows to "?".
std::u16string toWide(std::string_view text);
std::string toNarrow(std::u16string_view wide);
size_t wideLength(const char16_t* text);
