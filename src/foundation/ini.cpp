/*
 * Reads and writes typed settings in one ini file, addressed by section and key. The getters bring
 * their default into text form, let read() fetch the value into m_value and perhaps store it back,
 * and then parse that text; the setters format their value and end in write(). The path is settled
 * at construction and used by every later call. All getters share m_value, so a number read also
 * replaces the text an earlier GetString returned.
 */
#include "foundation/ini.h"

#include "foundation/fileops.h"
#include "foundation/text.h"
#include "foundation/textformat.h"
#include "platform/ini/profile.h"
#include "platform/sys/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace sys = platform::sys;

namespace {

constexpr size_t kSectionChars = 63;

// Lets callers pass null for any text: a string_view must not be built from a null pointer, so
// null becomes empty.
std::string_view text(const char* s) { return s ? std::string_view(s) : std::string_view(); }

} // namespace

Ini::Ini(const char* name)
{
    std::string fileName(text(name));
    // Only a backslash anywhere or a leading '/' counts as a folder. "Data\x.ini" is therefore
    // kept relative, while "x.ini" is joined to the current folder.
    bool hasFolder = findNoCase(fileName, "\\") >= 0 || (!fileName.empty() && fileName.front() == '/');
    // The whole folder and the whole name: a path cut short would name a different file.
    m_path = hasFolder ? fileName : sys::currentFolder() + "\\" + fileName;

    if (!fileExists(m_path)) {
        // Created only when absent: an existing file that cannot be read is never emptied.
        int fd = ::open(sys::resolvePath(m_path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        // A failed open is passed over, which also covers another process creating the file after
        // the check above; the object keeps its path either way.
        if (fd >= 0) ::close(fd);
    }
}

Ini::~Ini() = default;

const std::string& Ini::read(const char* section, const char* key, const char* defaultText, bool writeBack)
{
    m_value = platform::ini::readString(m_path, text(section), text(key), text(defaultText),
                                        platform::ini::kMaxValueChars);
    m_lastCount = int(m_value.size());
    // Stores the text as read, not a parsed form, so what the user typed is not turned into the
    // program's own number format.
    if (writeBack) write(section, key, m_value);
    return m_value;
}

void Ini::write(const char* section, const char* key, const std::string& value)
{
    platform::ini::writeString(m_path, text(section), text(key), value);
}

bool Ini::GetBool(const char* section, const char* key, const char* defaultText, bool writeBack)
{
    // Any other word, such as "yes" or "1", reads as false.
    return compareNoCase(read(section, key, defaultText, writeBack).c_str(), "TRUE") == 0;
}

bool Ini::GetBool(const char* section, const char* key, const char* defaultText)
{
    return GetBool(section, key, defaultText, true);
}

bool Ini::GetBool(const char* section, const char* key, bool defaultValue)
{
    // The default is written in capitals and SetBool writes small letters; the comparison ignores
    // case, so both read back alike.
    return GetBool(section, key, defaultValue ? "TRUE" : "FALSE", true);
}

bool Ini::GetBool(const char* key, bool defaultValue) { return GetBool(m_section.c_str(), key, defaultValue); }

int Ini::GetInt(const char* section, const char* key, const char* defaultText, bool writeBack)
{
    long value = leadingInt(read(section, key, defaultText, writeBack));
    // A long beyond int's range is held at the nearest limit instead of wrapping: 3000000000
    // becomes 2147483647.
    return int(std::clamp<long>(value, INT_MIN, INT_MAX));
}

int Ini::GetInt(const char* section, const char* key, const char* defaultText)
{
    return GetInt(section, key, defaultText, true);
}

int Ini::GetInt(const char* section, const char* key, int defaultValue, bool writeBack)
{
    // The temporary string lives until the whole call has returned, so the pointer taken from it
    // stays valid while the key is read.
    return GetInt(section, key, std::to_string(defaultValue).c_str(), writeBack);
}

float Ini::GetFloat(const char* section, const char* key, const char* defaultText, bool writeBack)
{
    return float(leadingFloat(read(section, key, defaultText, writeBack)));
}

float Ini::GetFloat(const char* section, const char* key, const char* defaultText)
{
    return GetFloat(section, key, defaultText, true);
}

float Ini::GetFloat(const char* section, const char* key, float defaultValue)
{
    // The default makes the same trip through text as a stored value, so a missing key returns it
    // rounded to six decimals: 0.0000001 comes back as 0.
    return GetFloat(section, key, formatFixed(defaultValue).c_str(), true);
}

const char* Ini::GetString(const char* section, const char* key, const char* defaultText, bool writeBack)
{
    // Reads without writing back, because the next line has its own rule: with writeBack clear, a
    // missing key with a non-empty default is still stored, and only an empty text is left
    // unwritten.
    read(section, key, defaultText, false);
    if (writeBack || !m_value.empty()) write(section, key, m_value);
    return m_value.c_str();
}

const char* Ini::GetString(const char* section, const char* key, const char* defaultText)
{
    return read(section, key, defaultText, true).c_str();
}

uint32_t Ini::GetUnsigned(const char* section, const char* key, uint32_t defaultValue, bool writeBack)
{
    return uint32_t(leadingUnsigned(read(section, key, formatString("%u", defaultValue).c_str(), writeBack), 10));
}

uint32_t Ini::GetHex(const char* section, const char* key, uint32_t defaultValue, bool writeBack)
{
    // The default is formatted without leading zeros, 255 as "ff", while SetHex pads it to
    // "000000ff"; base 16 reads both as the same number.
    return uint32_t(leadingUnsigned(read(section, key, formatString("%x", defaultValue).c_str(), writeBack), 16));
}

void Ini::SetString(const char* section, const char* key, const char* value)
{
    write(section, key, std::string(text(value)));
}

void Ini::SetBool(const char* section, const char* key, bool flag) { write(section, key, flag ? "true" : "false"); }

void Ini::SetBool(const char* key, bool flag) { SetBool(m_section.c_str(), key, flag); }

void Ini::SetInt(const char* section, const char* key, int value) { write(section, key, std::to_string(value)); }

void Ini::SetFloat(const char* section, const char* key, float value) { write(section, key, formatFixed(value)); }

void Ini::SetUnsigned(const char* section, const char* key, uint32_t value)
{
    write(section, key, formatString("%u", value));
}

void Ini::SetHex(const char* section, const char* key, uint32_t value)
{
    write(section, key, formatString("%08x", value));
}

// Null or an empty name clears the section; a longer name is cut to the limit without notice.
void Ini::SetSection(const char* name) { m_section = text(name).substr(0, kSectionChars); }

// Copies the file line by line into kept, switching dropping at each header, then replaces the
// file. Deleting "[X]" from the lines a=1, [X], b=2, [Y], c=3 leaves a=1, [Y], c=3. When no header
// matches, the file is still rewritten with its lines trimmed.
bool Ini::DeleteSection(const char* headerLine)
{
    std::string contents;
    // Without the old contents nothing may be written, or the other sections would be lost.
    if (!sys::readFile(m_path, contents)) return false;
    std::string_view header = text(headerLine);
    std::string kept;
    bool dropping = false;
    size_t pos = 0;
    while (pos < contents.size()) {
        size_t end = contents.find('\n', pos);
        // The last line may lack its line break; pos then lands past the end and the loop stops.
        if (end == std::string::npos) end = contents.size();
        std::string line = contents.substr(pos, end - pos);
        pos = end + 1;
        trimLineEnd(line);
        trimLeft(line, true);
        // Each line starting with '[' decides anew, so a repeated section is dropped every time it
        // occurs. Lines before the first header are kept, since dropping starts false. The
        // comparison is exact, including letter case.
        if (!line.empty() && line.front() == '[') dropping = line == header;
        if (!dropping) {
            kept += line;
            kept += '\n';
        }
    }
    // Rewritten through a private temporary file, replaced in one step.
    return sys::writeFileAtomic(m_path, kept);
}
