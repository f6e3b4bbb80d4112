/*
 * Works on files mostly by reading the whole contents into memory, changing or searching the bytes
 * there, and replacing the file through an atomic write. Hiding a file does not touch it: its name
 * is added to a ".hidden" list in the same folder. The functions that take an open FILE* move or
 * measure its position instead. Failures come back as false, -1 or a nonzero code.
 */
#include "foundation/fileops.h"

#include "foundation/datetime.h"
#include "platform/sys/endian.h"
#include "platform/sys/files.h"

#include <algorithm>
#include <string>
#include <vector>

namespace sys = platform::sys;
namespace le = platform::sys::le;

namespace {

// The caller's maxSide keeps the sizes within what its file format can store.
bool validImage(int width, int height, const uint32_t* pixels, int maxSide)
{
    return pixels && width > 0 && height > 0 && width <= maxSide && height <= maxSide;
}

} // namespace

bool fileExists(std::string_view path) { return sys::fileExists(path); }

int64_t fileSize(std::string_view path) { return sys::fileSize(path); }

// A file that does not exist is not in use; for one that does, each answer other than Free counts
// as in use.
bool fileInUse(std::string_view path)
{
    return fileExists(path) && sys::probeFileLock(path) != sys::FileLock::Free;
}

bool deleteIfExists(std::string_view path)
{
    // Nothing to delete counts as success.
    if (!fileExists(path)) return true;
    return sys::removeFile(path);
}

bool isDirectory(std::string_view path) { return sys::isDirectory(path); }

bool touchFile(std::string_view path) { return sys::touchFile(path); }

std::tm fileTime(std::string_view path)
{
    std::time_t when = 0;
    // On failure the fields are all zero; a day of the month of 0 tells that apart from a real
    // date.
    return sys::fileModifiedTime(path, when) ? localTime(when) : std::tm{};
}

bool copyFile(std::string_view from, std::string_view to)
{
    std::string contents;
    // The target is written only after the source has been read, so a failed read leaves it as it
    // was.
    return sys::readFile(from, contents) && sys::writeFileAtomic(to, contents);
}

namespace {

// Whether `inner` is `folder` or lies below it (both canonical paths).
bool isOrHolds(const std::string& folder, const std::string& inner)
{
    if (inner.compare(0, folder.size(), folder) != 0) return false;
    // The character after the shared beginning must be a slash, or "/a/b" would seem to hold
    // "/a/bc". The root already ends in its slash and needs its own test.
    return inner.size() == folder.size() || folder == "/" || inner[folder.size()] == '/';
}

// The lines of a text, without their line ends ("\n" or "\r\n"); a last line without an end
// counts, an empty text has none.
std::vector<std::string_view> splitLines(std::string_view text)
{
    // The lines are views into the text, so the text must outlive them. "a\r\n\nb" gives "a", an
    // empty line and "b"; "a\n" gives one line.
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = next;
    }
    return lines;
}

// Reads the file's lines, lets `edit` change the list, and writes them back each with `ending`.
template <class Edit>
bool rewriteLines(std::string_view path, std::string_view ending, Edit edit)
{
    std::string text;
    if (!sys::readFile(path, text)) return false;
    std::vector<std::string_view> lines = splitLines(text);
    edit(lines);
    // The lines still point into text, so the result is built in a second string.
    std::string out;
    out.reserve(text.size() + lines.size());
    // The last line gets an ending too, even if it had none before; an empty file stays empty.
    for (std::string_view line : lines) {
        out += line;
        out += ending;
    }
    return sys::writeFileAtomic(path, out);
}

// The folder of a path and the name in it.
void splitFolder(const std::string& path, std::string& folder, std::string& name)
{
    // The path must contain a slash. "/a/b" gives "/a" and "b"; for "/b" the part before the slash
    // would be empty, so the folder is set to "/".
    size_t slash = path.rfind('/');
    folder = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
}

// The names listed in a folder's ".hidden" file.
std::vector<std::string> hiddenNames(const std::string& listPath)
{
    std::string text;
    std::vector<std::string> names;
    if (!sys::readFile(listPath, text)) return names;
    for (std::string_view line : splitLines(text)) {
        if (!line.empty()) names.emplace_back(line);
    }
    return names;
}

bool writeHiddenNames(const std::string& listPath, const std::vector<std::string>& names)
{
    // The list file goes away with its last name.
    if (names.empty()) return sys::removeFile(listPath);
    std::string text;
    for (const std::string& name : names) text += name + "\n";
    return sys::writeFileAtomic(listPath, text);
}

// The ".hidden" file beside the path, and the name the path has there; false when the path
// names no file in a folder or its name cannot be a line of the list.
bool hiddenListFor(std::string_view path, std::string& listPath, std::string& name)
{
    // Slashes at the end are taken off, or "/a/b/" would give an empty name. A lone "/" is kept
    // and then turned down for having no name.
    std::string resolved = sys::resolvePath(path);
    while (resolved.size() > 1 && resolved.back() == '/') resolved.pop_back();
    std::string folder;
    splitFolder(resolved, folder, name);
    if (name.empty() || name == "/" || name.find('\n') != std::string::npos) return false;
    listPath = sys::joinPath(folder, ".hidden");
    return true;
}

} // namespace

// Returns 0 when the folder is gone, 1 when the path is a link or no folder, and 2 when deletion
// is refused or fails.
int deleteFolder(std::string_view path)
{
    if (sys::isSymbolicLink(path) || !sys::isDirectory(path)) return 1;
    std::string real = sys::canonicalPath(path);
    if (real.empty() || real == "/") return 2;
    std::string home = sys::canonicalPath(sys::homeFolder());
    // Refuses the home folder and the folders above it: with home "/home/u", both "/home" and
    // "/home/u" are kept, while "/home/u/tmp" may go. Canonical paths are compared so that links
    // and ".." do not hide the match.
    if (!home.empty() && isOrHolds(real, home)) return 2;
    return sys::removeTree(path) ? 0 : 2;
}

bool hideFile(std::string_view path)
{
    std::string listPath, name;
    if (!hiddenListFor(path, listPath, name)) return false;
    // The separate link test lets a link be hidden even when its target is gone.
    if (!sys::isSymbolicLink(path) && !sys::fileExists(path) && !sys::isDirectory(path)) return false;
    std::vector<std::string> names = hiddenNames(listPath);
    // A name already listed is a success without a write, so hiding twice adds no duplicate.
    if (std::find(names.begin(), names.end(), name) != names.end()) return true;
    names.push_back(name);
    return writeHiddenNames(listPath, names);
}

// Does not ask whether the file exists, so the name of a deleted file can still be taken off the
// list.
bool unhideFile(std::string_view path)
{
    std::string listPath, name;
    if (!hiddenListFor(path, listPath, name)) return false;
    std::vector<std::string> names = hiddenNames(listPath);
    // Removes duplicates of the name as well. If none was found, the list is not rewritten.
    auto kept = std::remove(names.begin(), names.end(), name);
    if (kept == names.end()) return true;
    names.erase(kept, names.end());
    return writeHiddenNames(listPath, names);
}

bool toCrLf(std::string_view path)
{
    // The edit has nothing to do: splitting drops either kind of line end and writing adds the new
    // one, so lines that already end in "\r\n" do not gain a second "\r".
    return rewriteLines(path, "\r\n", [](std::vector<std::string_view>&) {});
}

// Lines that ended in "\r\n" come out with "\n".
bool reverseLines(std::string_view path)
{
    return rewriteLines(path, "\n", [](std::vector<std::string_view>& lines) {
        std::reverse(lines.begin(), lines.end());
    });
}

bool dropEmptyLines(std::string_view path)
{
    return rewriteLines(path, "\n", [](std::vector<std::string_view>& lines) {
        // The "\r" is already gone here, so blank lines of both kinds are dropped; lines of spaces
        // stay.
        lines.erase(std::remove_if(lines.begin(), lines.end(), [](std::string_view l) { return l.empty(); }),
                    lines.end());
    });
}

bool writeBmp(std::string_view path, int width, int height, const uint32_t* pixels)
{
    if (!validImage(width, height, pixels, 16384)) return false;
    // The limit of 16384 a side makes this at most 2^30 bytes, so it fits 32 bits with the 54
    // header bytes added. Rows of four-byte pixels need no padding.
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
    // The pixels are given top row first, but the file begins with the bottom row. A pixel goes
    // out low byte first, so its low byte is the blue one.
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
    // The header declares the top row first, so the pixels keep their order in memory. The count
    // is taken in size_t because 65535 by 65535 overflows an int.
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i) le::append<uint32_t>(out, pixels[i]);
    return sys::writeFileAtomic(path, out);
}

int countLines(std::string_view path)
{
    std::string text;
    if (!sys::readFile(path, text)) return -1;
    // Counts the line ends, then a last line without one: "a\nb" and "a\nb\n" both give 2, an
    // empty file 0.
    int lines = int(std::count(text.begin(), text.end(), '\n'));
    if (!text.empty() && text.back() != '\n') ++lines;
    return lines;
}

bool readRange(std::string_view path, int64_t from, int64_t to, std::string& out)
{
    out.clear();
    std::string text;
    if (!sys::readFile(path, text) || from < 0 || from > int64_t(text.size())) return false;
    // An end before from gives an empty result, and one past the file stops at its size: 4 to 99
    // in a 10-byte file gives 6 bytes. The check above ensures the lower bound is not over the
    // upper.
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
    // With the line ends at the end stripped, "a\nb\n\n" gives "b". A file of nothing but line
    // ends gives an empty line and still succeeds.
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
    // The stop character is left out: "key=value" read from 0 to '=' gives "key". If it does not
    // occur, the rest of the file is returned.
    out = text.substr(size_t(offset), end == std::string::npos ? std::string::npos : end - size_t(offset));
    return true;
}

int64_t findInFile(std::string_view path, int64_t offset, std::string_view text, int direction)
{
    std::string contents;
    if (text.empty() || offset < 0 || !sys::readFile(path, contents)) return -1;
    // Backwards, a match may begin at the offset itself and reach past it; forwards, it begins at
    // the offset or later.
    size_t pos = direction < 0 ? contents.rfind(text, size_t(offset)) : contents.find(text, size_t(offset));
    return pos == std::string::npos ? -1 : int64_t(pos);
}

// The sum lies between 0 and 65535, so -1 can stand for a file that could not be read.
int byteSum(std::string_view path)
{
    std::string text;
    if (!sys::readFile(path, text)) return -1;
    return byteSumOf(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

uint16_t byteSumOf(const uint8_t* bytes, size_t count)
{
    uint16_t sum = 0;
    // The sum wraps at 65536: 65535 plus 1 is 0.
    for (size_t i = 0; i < count; ++i) sum = uint16_t(sum + bytes[i]);
    return sum;
}

bool seekLine(std::FILE* file, int n)
{
    if (!file || n < 0) return false;
    std::rewind(file);
    // Lines count from 0. Reading stops right after the nth line end, which leaves the file at the
    // first byte of line n; too few line ends give false.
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
        // A start is noted only once a byte follows, so a line end at the end of the file opens no
        // extra line.
        if (atLineStart) starts.push_back(offset);
        atLineStart = c == '\n';
    }
    // "a\nb\nc\n" has starts 0, 2 and 4: two lines from the end is offset 2, three or more is 0,
    // and none is the end, 6.
    long target = lines == 0 ? offset : lines >= int(starts.size()) ? 0 : starts[starts.size() - size_t(lines)];
    return std::fseek(file, target, SEEK_SET) == 0;
}

long fileLength(std::FILE* file)
{
    if (!file) return -1;
    // The position is saved and put back, so the caller can go on reading where it was.
    long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
    long length = std::ftell(file);
    std::fseek(file, here, SEEK_SET);
    return length;
}
