/*
 * Builds a rider's record from defaults, from a caller's copy or from an enciphered profile file,
 * and can write it back as a version 2 file. The file constructor picks a reader by extension; the
 * reader deciphers the record, has DecodeRecord fill the fields and CheckRecord vet them. The drag
 * factor and the record's aerodynamic drag hold one quantity at a ratio of 1 to 8, so code that
 * changes one must change the other. Read errors go through Fail, and the destructor rewrites a
 * profile that ReadDdf accepted.
 */
#include "ride/user.h"

#include "foundation/crf.h"
#include "foundation/logger.h"
#include "platform/sys/endian.h"
#include "platform/sys/files.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

namespace le = platform::sys::le;

namespace {
constexpr float kDefaultAeroDrag = 8.0f;
constexpr float kDefaultTireDrag = 0.006f;
} // namespace

User::User()
{
    // Init zeroes the whole record, so it has to run before the fields are set.
    Init();
    std::snprintf(m_Record.name, sizeof m_Record.name, "%s", "N/A");
    std::snprintf(m_Record.sex, sizeof m_Record.sex, "%s", "M");
    m_Record.age = 21;
    m_Record.weightLb = 150.0f;
    m_Record.lowerHr = 60.0f;
    m_Record.upperHr = 70.0f;
}

// A null record leaves the defaults of Init, with a factor of 1. A non-zero aerodynamic drag sets
// the factor, so 12 gives 1.5, while zero takes the default 8 and a factor of 1. The tyre drag
// becomes the default in both cases.
User::User(const UserRecord* record)
{
    Init();
    if (record)
        m_Record = *record;
    if (m_Record.aeroDrag != 0.0f) {
        m_Record.tireDrag = kDefaultTireDrag;
        m_DragFactor = m_Record.aeroDrag / 8.0f;
    } else {
        m_DragFactor = 1.0f;
        m_Record.tireDrag = kDefaultTireDrag;
        m_Record.aeroDrag = kDefaultAeroDrag;
    }
}

User::~User()
{
    if (m_File) {
        std::fclose(m_File);
        return;
    }
    // A profile read from a file of the writer's own format goes back with the current drag.
    if (!m_Path.empty() && m_WriteBack) {
        // m_Record is public, so its drag may have been changed directly; the factor wins here.
        m_Record.aeroDrag = m_DragFactor * 8.0f;
        try {
            Write(m_Path.c_str());
        } catch (const fatalError&) {
            // already reported; a destructor must not throw
        }
    }
}

void User::Init()
{
    std::memset(&m_Record, 0, sizeof m_Record);
    m_DragFactor = 1.0f;
    m_Record.aeroDrag = kDefaultAeroDrag;
    m_Record.tireDrag = kDefaultTireDrag;
    m_Extra = 200.0f;
    m_Version = 1;
    m_Path.clear();
    m_File = nullptr;
    m_FileSize = 0;
}

void User::SetDragFactor(float factor)
{
    m_DragFactor = factor;
    m_Record.aeroDrag = factor * 8.0f;
}

// ---- profile files (no path of the ride opens one) ----

const uint8_t FileVersionTag::kCurrentTag[kTagSize] = {'D', 'y', 'n', 'a', 'v', 'o', 'r', ' ', 'u', 's', 'e', 'r',
                                                       ' ', 'p', 'r', 'o', 'f', 'i', 'l', 'e', ' ', '2', 0x1A};
const uint8_t FileVersionTag::kOlderTag[kTagSize] = {'D', 'y', 'n', 'a', 'v', 'o', 'r', ' ', 'u', 's', 'e', 'r',
                                                     ' ', 'p', 'r', 'o', 'f', 'i', 'l', 'e', ' ', '3', 0x1A};

bool FileVersionTag::Read(std::FILE* file)
{
    if (std::fread(m_Tag, 1, kTagSize, file) != static_cast<size_t>(kTagSize))
        return false;
    if (std::memcmp(m_Tag, kCurrentTag, kTagSize) == 0)
        m_Version = 2;
    else if (std::memcmp(m_Tag, kOlderTag, kTagSize) == 0)
        m_Version = 3;
    else
        m_Version = 1;
    return true;
}

namespace {


std::string lowerExtension(const std::string& path)
{
    size_t dot = path.find_last_of('.');
    std::string ext = dot == std::string::npos ? "" : path.substr(dot);
    // tolower needs a value that fits an unsigned char; a negative char would be undefined
    // behaviour.
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

} // namespace

// Puts each field at a fixed offset through the endian helpers. b must hold kRecordSize bytes, and
// the first memset leaves the padding at 206 and 207 zero.
void User::EncodeRecord(const UserRecord& r, uint8_t* b)
{
    std::memset(b, 0, kRecordSize);
    std::memcpy(b, r.name, 128);
    std::memcpy(b + 128, r.sex, 8);
    le::write<int32_t>(b + 136, r.age);
    le::write<float>(b + 140, r.weightKg);
    le::write<float>(b + 144, r.weightLb);
    le::write<float>(b + 148, r.lowerHr);
    le::write<float>(b + 152, r.upperHr);
    le::write<int32_t>(b + 156, r.flag);
    std::memcpy(b + 160, r.text1, 16);
    std::memcpy(b + 176, r.text2, 16);
    le::write<float>(b + 192, r.unused1);
    le::write<float>(b + 196, r.aeroDrag);
    le::write<float>(b + 200, r.tireDrag);
    le::write<int16_t>(b + 204, r.unused2);
}

void User::DecodeRecord(const uint8_t* b, int size, UserRecord& r)
{
    // A short record is filled up with zeros. The 206-byte form ends right after unused2 (204 +
    // 2), so no field is lost; a larger size is cut to 208.
    uint8_t full[kRecordSize] = {};
    std::memcpy(full, b, static_cast<size_t>(std::min(size, kRecordSize)));
    std::memcpy(r.name, full, 128);
    r.name[127] = '\0';
    std::memcpy(r.sex, full + 128, 8);
    r.sex[7] = '\0';
    r.age = le::read<int32_t>(full + 136);
    r.weightKg = le::read<float>(full + 140);
    r.weightLb = le::read<float>(full + 144);
    r.lowerHr = le::read<float>(full + 148);
    r.upperHr = le::read<float>(full + 152);
    r.flag = le::read<int32_t>(full + 156);
    std::memcpy(r.text1, full + 160, 16);
    std::memcpy(r.text2, full + 176, 16);
    r.unused1 = le::read<float>(full + 192);
    r.aeroDrag = le::read<float>(full + 196);
    r.tireDrag = le::read<float>(full + 200);
    r.unused2 = le::read<int16_t>(full + 204);
    r.padding[0] = r.padding[1] = 0;
}

bool User::CheckRecord(UserRecord& r)
{
    // The ranges are tested in negated form so that a NaN weight, which fails both comparisons, is
    // rejected too.
    if (!(r.age >= 0 && r.age <= 200) || !(r.weightKg >= 0 && r.weightKg <= 1000))
        return false;
    if (r.aeroDrag == 0)
        r.aeroDrag = kDefaultAeroDrag;
    if (r.tireDrag == 0)
        r.tireDrag = kDefaultTireDrag;
    return true;
}

// Closes the file before throwing, because the destructor does not run for an object whose
// constructor threw. With no file open it just throws.
void User::Fail(int line, const char* text)
{
    if (m_File) {
        std::fclose(m_File);
        m_File = nullptr;
    }
    throw fatalError("user", line, text);
}

User::User(const char* path)
{
    Init();
    m_Path = platform::sys::resolvePath(path);
    m_File = std::fopen(m_Path.c_str(), "rb");
    if (!m_File)
        Fail(__LINE__, "Can't find user file");
    m_FileSize = static_cast<int>(platform::sys::fileSize(m_Path));
    std::string ext = lowerExtension(m_Path);
    // The size tells the form of a .tdf file: 23 + 206 = 229 or 23 + 208 = 231. Another size
    // passes 0, which ReadTagged rejects.
    if (ext == ".tdf")
        ReadTagged(m_FileSize == 229 ? kShortRecordSize : m_FileSize == 231 ? kRecordSize : 0);
    else if (ext == ".kdf")
        ReadTagged(kRecordSize);
    else
        ReadDdf();
    std::fclose(m_File);
    m_File = nullptr;
    m_DragFactor = m_Record.aeroDrag / 8.0f;
}

// Reads the layout that Write produces: version (4 bytes), flag (1), tag (23), record (208) and,
// in version 2, one more float (4). That makes 236 bytes for version 1 and 240 for version 2.
void User::ReadDdf()
{
    uint8_t head[5];
    if (std::fread(head, 1, 4, m_File) != 4)
        Fail(__LINE__, "Error Reading DDF File");
    m_Version = le::read<int32_t>(head);
    if (m_Version != 1 && m_Version != 2)
        Fail(__LINE__, "Bad Version In DDF File");
    if (m_FileSize != 236 && m_FileSize != 240)
        Fail(__LINE__, "Bad file size in user file");
    FileVersionTag tag;
    uint8_t record[kRecordSize];
    if (std::fread(head + 4, 1, 1, m_File) != 1 || !tag.Read(m_File) ||
        std::fread(record, 1, kRecordSize, m_File) != static_cast<size_t>(kRecordSize))
        Fail(__LINE__, "Error Reading DDF File");
    CRF cipher(false);
    cipher.SetDefaultKey();
    cipher.Crypt(record, kRecordSize);
    DecodeRecord(record, kRecordSize, m_Record);
    // The flag comes from the unenciphered fifth byte and replaces the one in the record, so this
    // must follow DecodeRecord.
    m_Record.flag = head[4];
    if (m_Version == 2) {
        uint8_t extra[4];
        if (std::fread(extra, 1, 4, m_File) != 4)
            Fail(__LINE__, "Error Reading DDF File");
        // The same cipher object carries on from the record, because Write enciphers these 208 + 4
        // bytes in one run.
        cipher.Crypt(extra, 4);
        m_Extra = le::read<float>(extra);
    }
    if (!CheckRecord(m_Record))
        Fail(__LINE__, "DDF Error 1001");
    m_WriteBack = true;
}

// Reads a tag and then the enciphered record. The version comes from the tag, and m_WriteBack
// stays false, so the destructor does not rewrite such a file in the layout of Write.
void User::ReadTagged(int recordSize)
{
    if (recordSize == 0)
        Fail(__LINE__, "Bad file size in user file");
    FileVersionTag tag;
    uint8_t record[kRecordSize];
    if (!tag.Read(m_File) || std::fread(record, 1, static_cast<size_t>(recordSize), m_File) !=
                                 static_cast<size_t>(recordSize))
        Fail(__LINE__, "Error Reading DDF File");
    CRF cipher(false);
    cipher.SetDefaultKey();
    cipher.Crypt(record, static_cast<size_t>(recordSize));
    DecodeRecord(record, recordSize, m_Record);
    m_Version = tag.GetVersion();
    if (!CheckRecord(m_Record))
        Fail(__LINE__, "DDF Error 1001");
}

// Builds the whole version 2 file in memory, whatever m_Version says, and hands it over in one
// atomic write. A profile read from a 236-byte version 1 file grows to 240 bytes, with m_Extra at
// the 200 from Init.
void User::Write(const char* path)
{
    if (m_Record.aeroDrag == 0)
        throw fatalError("user", __LINE__, "aerodynamic drag not set");
    if (m_Record.tireDrag == 0)
        throw fatalError("user", __LINE__, "tire drag not set");
    uint8_t bytes[4 + 1 + FileVersionTag::kTagSize + kRecordSize + 4];
    le::write<uint32_t>(bytes, 2);
    // One byte keeps the low 8 bits of the flag.
    bytes[4] = static_cast<uint8_t>(m_Record.flag);
    std::memcpy(bytes + 5, FileVersionTag::kCurrentTag, FileVersionTag::kTagSize);
    uint8_t* record = bytes + 5 + FileVersionTag::kTagSize;
    EncodeRecord(m_Record, record);
    le::write<float>(record + kRecordSize, m_Extra);
    CRF cipher(false);
    cipher.SetDefaultKey();
    cipher.Crypt(record, kRecordSize + 4);
    std::string_view contents(reinterpret_cast<const char*>(bytes), sizeof bytes);
    if (!platform::sys::writeFileAtomic(platform::sys::resolvePath(path), contents))
        throw fatalError("user", __LINE__, "Error Writing User Data");
}
