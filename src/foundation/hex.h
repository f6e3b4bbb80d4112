#pragma once
// Hex digits and bytes, and hex dumps in the log's dump format.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// Two or four hex digits (either case) to a number; -1 when a digit is missing or not hex.
int hex2(const char* text);
int hex4(const char* text);
int parseHexByte(const char* text);
// Pairs of hex digits to bytes, at most max bytes, stopping at the first pair that is not hex.
std::vector<uint8_t> hexToBytes(std::string_view text, size_t max);
// Two lowercase hex digits per byte.
std::string bytesToHex(const uint8_t* bytes, size_t length);

// Hex dumps in the log's dump format (rows of 16 bytes: "%02x " each, four blanks, the printable
// characters; always one last partial row). The rows, each line led by the prefix:
std::string hexDumpRows(const uint8_t* bytes, size_t length, std::string_view prefix = {});
void hexDumpPrefixed(const uint8_t* bytes, size_t length, std::FILE* out, std::string_view prefix);
void hexDump(std::FILE* out, const uint8_t* bytes, size_t length); // flushed before it returns
void hexDumpConsole(const uint8_t* bytes, size_t length);
// The file's bytes from the start offset on; false when it cannot be read.
bool hexDumpFile(std::string_view path, std::FILE* out, int64_t start);
