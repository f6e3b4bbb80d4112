/*
 * Converts between hex text and bytes and lays bytes out as dump rows. The parsers all rest on one
 * digit lookup that answers -1 for anything else. The dump functions all build their text in
 * hexDumpRows and differ only in where the bytes come from and which stream receives the rows.
 */
#include "foundation/hex.h"

#include "platform/sys/files.h"

#include <algorithm>

namespace sys = platform::sys;

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Builds the number from the left, sixteen times the value so far plus the next digit: "1f" gives
// 1 * 16 + 15 = 31. Characters after the requested digits are not looked at.
int hexN(const char* text, int digits)
{
    if (!text) return -1;
    int value = 0;
    for (int i = 0; i < digits; ++i) {
        int d = hexDigit(text[i]); // stops at the NUL: it is not a hex digit
        if (d < 0) return -1;
        value = value * 16 + d;
    }
    return value;
}

} // namespace

int hex2(const char* text) { return hexN(text, 2); }
int hex4(const char* text) { return hexN(text, 4); }
int parseHexByte(const char* text) { return hexN(text, 2); }

std::vector<uint8_t> hexToBytes(std::string_view text, size_t max)
{
    std::vector<uint8_t> bytes;
    // An odd digit at the end has no partner and is left out: "abc" gives the single byte 0xab.
    for (size_t pos = 0; pos + 1 < text.size() && bytes.size() < max; pos += 2) {
        int hi = hexDigit(text[pos]), lo = hexDigit(text[pos + 1]);
        if (hi < 0 || lo < 0) break;
        bytes.push_back(uint8_t(hi * 16 + lo));
    }
    return bytes;
}

std::string bytesToHex(const uint8_t* bytes, size_t length)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (size_t i = 0; i < length; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

std::string hexDumpRows(const uint8_t* bytes, size_t length, std::string_view prefix)
{
    static const char digits[] = "0123456789abcdef";
    // Null bytes count as an empty input, which still yields one blank row.
    if (!bytes) length = 0;
    std::string out;
    size_t offset = 0;
    // Every full row, then one last row that is always written (blank when nothing remains).
    for (;;) {
        // 20 bytes give rows of 16 and 4; 16 bytes give a full row and then one with count 0.
        size_t count = std::min<size_t>(length - offset, 16);
        out += prefix;
        for (size_t i = 0; i < 16; ++i) {
            if (i < count) {
                uint8_t b = bytes[offset + i];
                out += digits[b >> 4];
                out += digits[b & 15];
                out += ' ';
            } else {
                // As wide as a printed byte, so the character column lines up in a short row.
                out += "   ";
            }
        }
        out += "    ";
        for (size_t i = 0; i < count; ++i) {
            uint8_t b = bytes[offset + i];
            // Bytes outside printable ASCII become dots, so a line break in the data cannot split
            // a row.
            out += (b >= 0x20 && b <= 0x7e) ? char(b) : '.';
        }
        out += '\n';
        offset += count;
        // A short row is the only way out of the loop, so offset never passes length.
        if (count < 16) return out;
    }
}

void hexDumpPrefixed(const uint8_t* bytes, size_t length, std::FILE* out, std::string_view prefix)
{
    if (!out) return;
    std::string rows = hexDumpRows(bytes, length, prefix);
    std::fwrite(rows.data(), 1, rows.size(), out);
}

void hexDump(std::FILE* out, const uint8_t* bytes, size_t length)
{
    hexDumpPrefixed(bytes, length, out, {});
    // The check is needed here as well: fflush on a null stream would flush every open output
    // stream.
    if (out) std::fflush(out);
}

void hexDumpConsole(const uint8_t* bytes, size_t length) { hexDumpPrefixed(bytes, length, stdout, {}); }

bool hexDumpFile(std::string_view path, std::FILE* out, int64_t start)
{
    std::string text;
    // A start equal to the file's size is accepted and dumps one blank row; the range is checked
    // before start is used as an offset below.
    if (!out || !sys::readFile(path, text) || start < 0 || start > int64_t(text.size())) return false;
    hexDumpPrefixed(reinterpret_cast<const uint8_t*>(text.data()) + start, text.size() - size_t(start), out, {});
    return true;
}
