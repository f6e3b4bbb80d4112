#include "foundation/fileops.h"

#include "foundation/datetime.h"
#include "platform/sys/endian.h"
#include "platform/sys/files.h"

#include <algorithm>
#include <vector>

namespace sys = platform::sys;
namespace le = platform::sys::le;

namespace {

bool validImage(int width, int height, const uint32_t* pixels, int maxSide)
{
    return pixels && width > 0 && height > 0 && width <= maxSide && height <= maxSide;
}

} // namespace

bool fileExists(std::string_view path) { return sys::fileExists(path); }

int64_t fileSize(std::string_view path) { return sys::fileSize(path); }

bool fileInUse(std::string_view path)
{
    return fileExists(path) && sys::probeFileLock(path) != sys::FileLock::Free;
}

bool deleteIfExists(std::string_view path)
{
    if (!fileExists(path)) return true;
    return sys::removeFile(path);
}

bool isDirectory(std::string_view path) { return sys::isDirectory(path); }

bool touchFile(std::string_view path) { return sys::touchFile(path); }

std::tm fileTime(std::string_view path)
{
    std::time_t when = 0;
    return sys::fileModifiedTime(path, when) ? localTime(when) : std::tm{};
}

bool copyFile(std::string_view from, std::string_view to)
{
    std::string contents;
    return sys::readFile(from, contents) && sys::writeFileAtomic(to, contents);
}

bool writeBmp(std::string_view path, int width, int height, const uint32_t* pixels)
{
    if (!validImage(width, height, pixels, 16384)) return false;
    uint32_t imageBytes = uint32_t(width) * uint32_t(height) * 4;
    std::string out;
    out.reserve(54 + imageBytes);
    out += "BM";
    le::append<uint32_t>(out, 54 + imageBytes); // file size
    le::append<uint32_t>(out, 0);               // reserved
    le::append<uint32_t>(out, 54);              // offset of the pixels
    le::append<uint32_t>(out, 40);              // size of the information header
    le::append<uint32_t>(out, uint32_t(width));
    le::append<uint32_t>(out, uint32_t(height)); // positive: rows bottom-up
    le::append<uint16_t>(out, 1);                // planes
    le::append<uint16_t>(out, 32);               // bits per pixel
    le::append<uint32_t>(out, 0);                // uncompressed
    le::append<uint32_t>(out, imageBytes);
    le::append<uint32_t>(out, 2835); // 72 dpi, in pixels per metre
    le::append<uint32_t>(out, 2835);
    le::append<uint32_t>(out, 0); // colours used
    le::append<uint32_t>(out, 0); // important colours
    for (int row = height - 1; row >= 0; --row)
        for (int x = 0; x < width; ++x) le::append<uint32_t>(out, pixels[size_t(row) * size_t(width) + size_t(x)]);
    return sys::writeFileAtomic(path, out);
}

bool writeTga(std::string_view path, int width, int height, const uint32_t* pixels)
{
    if (!validImage(width, height, pixels, 65535)) return false;
    std::string out;
    out += char(0); // no image id
    out += char(0); // no colour map
    out += char(2); // uncompressed true colour
    out.append(5, '\0'); // colour map fields (no map)
    le::append<uint16_t>(out, 0);       // x origin
    le::append<uint16_t>(out, 0);       // y origin
    le::append<uint16_t>(out, uint16_t(width));
    le::append<uint16_t>(out, uint16_t(height));
    out += char(32);   // bits per pixel
    out += char(0x28); // 8 alpha bits, rows top-down
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i) le::append<uint32_t>(out, pixels[i]);
    return sys::writeFileAtomic(path, out);
}

int countLines(std::string_view path)
{
    std::string text;
    if (!sys::readFile(path, text)) return -1;
    int lines = int(std::count(text.begin(), text.end(), '\n'));
    if (!text.empty() && text.back() != '\n') ++lines;
    return lines;
}

bool readRange(std::string_view path, int64_t from, int64_t to, std::string& out)
{
    out.clear();
    std::string text;
    if (!sys::readFile(path, text) || from < 0 || from > int64_t(text.size())) return false;
    to = std::clamp<int64_t>(to, from, int64_t(text.size()));
    out = text.substr(size_t(from), size_t(to - from));
    return true;
}

bool readLastLine(std::string_view path, std::string& out)
{
    out.clear();
    std::string text;
    if (!sys::readFile(path, text)) return false;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    size_t start = text.rfind('\n');
    out = text.substr(start == std::string::npos ? 0 : start + 1);
    return true;
}

bool readUntil(std::string_view path, int64_t offset, char stop, std::string& out)
{
    out.clear();
    std::string text;
    if (!sys::readFile(path, text) || offset < 0 || offset > int64_t(text.size())) return false;
    size_t end = text.find(stop, size_t(offset));
    out = text.substr(size_t(offset), end == std::string::npos ? std::string::npos : end - size_t(offset));
    return true;
}

int64_t findInFile(std::string_view path, int64_t offset, std::string_view text, int direction)
{
    std::string contents;
    if (text.empty() || offset < 0 || !sys::readFile(path, contents)) return -1;
    size_t pos = direction < 0 ? contents.rfind(text, size_t(offset)) : contents.find(text, size_t(offset));
    return pos == std::string::npos ? -1 : int64_t(pos);
}

int byteSum(std::string_view path)
{
    std::string text;
    if (!sys::readFile(path, text)) return -1;
    return byteSumOf(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

uint16_t byteSumOf(const uint8_t* bytes, size_t count)
{
    uint16_t sum = 0;
    for (size_t i = 0; i < count; ++i) sum = uint16_t(sum + bytes[i]);
    return sum;
}

bool seekLine(std::FILE* file, int n)
{
    if (!file || n < 0) return false;
    std::rewind(file);
    for (int line = 0; line < n;) {
        int c = std::fgetc(file);
        if (c == EOF) return false;
        if (c == '\n') ++line;
    }
    return true;
}

bool seekFromEnd(std::FILE* file, int lines)
{
    if (!file || lines < 0) return false;
    std::rewind(file);
    std::vector<long> starts;
    long offset = 0;
    bool atLineStart = true;
    for (int c; (c = std::fgetc(file)) != EOF; ++offset) {
        if (atLineStart) starts.push_back(offset);
        atLineStart = c == '\n';
    }
    long target = lines == 0 ? offset : lines >= int(starts.size()) ? 0 : starts[starts.size() - size_t(lines)];
    return std::fseek(file, target, SEEK_SET) == 0;
}

long fileLength(std::FILE* file)
{
    if (!file) return -1;
    long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
    long length = std::ftell(file);
    std::fseek(file, here, SEEK_SET);
    return length;
}
