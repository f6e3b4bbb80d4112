/*
 * Writes and reads nested, tagged sections on a stdio stream that the caller keeps open. The
 * writer puts down a header with length 0, remembers where the payload starts and goes back to
 * fill in the length when the section ends, so the stream must be seekable and the innermost
 * section ends first. The reader holds one current header and a stack of the enclosing ones, and
 * moves on by seeking to ends worked out from those headers, so payload left unread does not
 * matter. Both sides pad tags with the same helper, which is what makes them compare equal.
 */
#include "foundation/secfile.h"

#include "platform/sys/endian.h"
#include "platform/ui/messagebox.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr int kChunk = 0x8000;
constexpr int kHeaderSize = 8;
// Offsets are stored as int32_t in SectionHeader and in m_openSections, so no larger position can
// be kept.
constexpr int64_t kLargestOffset = std::numeric_limits<int32_t>::max();

// The name as a stored tag: its first four characters, blank-padded.
void paddedTag(const char* name, char (&tag)[5])
{
    // n runs on from the copy into the padding: "sec" gives three letters and one blank, a null
    // name four blanks. The NUL at index 4 is for memory only and is not written to the file.
    size_t n = 0;
    if (name)
        for (; n < 4 && name[n]; ++n) tag[n] = name[n];
    for (; n < 4; ++n) tag[n] = ' ';
    tag[4] = '\0';
}

int64_t endOf(const SectionHeader& header)
{
    // Widened before the addition, because a start and a length that each fit 32 bits can add up
    // to more.
    return int64_t{header.payloadStart} + header.length;
}

} // namespace

// --- writing ---------------------------------------------------------------------------------

bool SecFileWrite::Write(const void* bytes, int length)
{
    if (m_errors) return false;
    const auto* at = static_cast<const unsigned char*>(bytes);
    while (length > 0) {
        const int chunk = std::min(length, kChunk);
        if (std::fwrite(at, 1, chunk, m_file) != static_cast<size_t>(chunk)) {
            ++m_errors;
            return false;
        }
        at += chunk;
        length -= chunk;
    }
    return true;
}

bool SecFileWrite::writeInt32(int32_t value)
{
    uint8_t bytes[4];
    platform::sys::le::write<int32_t>(bytes, value);
    return Write(bytes, 4);
}

bool SecFileWrite::seek(int64_t position)
{
    if (std::fseek(m_file, static_cast<long>(position), SEEK_SET) != 0) {
        ++m_errors;
        return false;
    }
    return true;
}

int32_t SecFileWrite::Tell()
{
    if (m_errors) return 0;
    const long position = std::ftell(m_file);
    if (position < 0 || position > kLargestOffset) {
        ++m_errors;
        return 0;
    }
    return static_cast<int32_t>(position);
}

bool SecFileWrite::WriteString(const char* text)
{
    const size_t length = text ? std::strlen(text) : 0;
    const size_t kept = std::min<size_t>(length, kSecFileMaxString - 1);
    const unsigned char count = static_cast<unsigned char>(kept + 1);
    const unsigned char nul = 0;
    // The results need no test one by one, as a failed Write makes the later ones return at once.
    // "abc" is stored as 4, a, b, c, NUL; with a null text kept is 0 and the middle call touches
    // no pointer.
    Write(&count, 1);
    Write(text, static_cast<int>(kept));
    Write(&nul, 1);
    return m_errors == 0;
}

bool SecFileWrite::BeginSection(const char* name)
{
    paddedTag(name, m_tag);
    // The length is not known yet, so a 0 holds its place until EndSection overwrites it.
    if (Write(m_tag, 4) && writeInt32(0)) {
        const int32_t payloadStart = Tell();
        if (!m_errors) m_openSections.push_back(payloadStart);
    }
    return m_errors == 0;
}

bool SecFileWrite::EndSection()
{
    if (m_errors) return false;
    if (m_openSections.empty()) return true;

    const unsigned char zero = 0;
    int32_t end = Tell();
    // The file offset is aligned, not the payload length: from offset 13, three zero bytes lead to
    // 16. The error test comes first because Tell answers 0 after a failure.
    while (!m_errors && end % 4 != 0) {
        Write(&zero, 1);
        end = Tell();
    }
    if (m_errors) return false;

    const int32_t payloadStart = m_openSections.back();
    m_openSections.pop_back();
    // The length field is the 4 bytes just before the payload: one that runs from 8 to 16 gets the
    // value 8 written at offset 4.
    if (seek(payloadStart - 4)) writeInt32(end - payloadStart);
    // Without this return the next write would land on the payload just closed.
    if (!m_errors) seek(end);
    return m_errors == 0;
}

// --- reading ---------------------------------------------------------------------------------

SecFile::SecFile(FILE* file) : m_file(file)
{
    // The file's real size bounds every section: a length may claim more than the file holds.
    const long start = std::ftell(m_file);
    const bool measured = start >= 0 && std::fseek(m_file, 0, SEEK_END) == 0;
    const long end = measured ? std::ftell(m_file) : -1;
    if (!measured || end < 0 || std::fseek(m_file, start, SEEK_SET) != 0)
        ++m_errors;
    m_fileEnd = std::min<int64_t>(std::max<long>(end, 0), kLargestOffset);
    ReadHeader();
}

bool SecFile::seek(int64_t position)
{
    // The range is tested before the cast, since long has only 32 bits on some platforms.
    if (position < 0 || position > kLargestOffset ||
        std::fseek(m_file, static_cast<long>(position), SEEK_SET) != 0) {
        ++m_errors;
        return false;
    }
    return true;
}

bool SecFile::ReadHeader()
{
    // Until a header is read whole the current section is an empty one where the reader stands.
    const long headerStart = std::ftell(m_file);
    m_current = SectionHeader{};
    m_current.payloadStart = static_cast<int32_t>(std::clamp<long>(headerStart, 0, kLargestOffset));
    if (m_errors) return false;
    if (headerStart < 0 || headerStart > kLargestOffset) {
        ++m_errors;
        return false;
    }

    unsigned char bytes[kHeaderSize];
    const size_t got = std::fread(bytes, 1, kHeaderSize, m_file);
    if (got != kHeaderSize) {
        m_endOfFile = true;
        if (got == 0) return true; // the end of the sequence, not an error
        ++m_errors; // a file cut short inside a header
        return false;
    }

    const int32_t length = platform::sys::le::read<int32_t>(bytes + 4);
    // A header at offset 12 with length 8 has its payload from 20 to 28. The sums are 64-bit so
    // that a huge length cannot wrap round before the tests.
    const int64_t payloadStart = int64_t{headerStart} + kHeaderSize;
    const int64_t end = payloadStart + length;
    // A damaged or hostile length must not send the reader backwards, past the largest offset,
    // out of the section that encloses it or past the end of the file: the read fails instead.
    const bool outsideParent = !m_parents.empty() && end > endOf(m_parents.back());
    if (length < 0 || end > kLargestOffset || outsideParent || end > m_fileEnd) {
        ++m_errors;
        return false;
    }

    // Filled in only after the checks, so a refused header leaves the empty section set above.
    std::memcpy(m_current.tag, bytes, 4);
    m_current.length = length;
    m_current.payloadStart = static_cast<int32_t>(payloadStart);
    return true;
}

bool SecFile::IsTag(const char* name) const
{
    if (m_errors) return false;
    char tag[5];
    paddedTag(name, tag);
    // No padded name contains a NUL, so the empty tag of an unread header never matches.
    return std::memcmp(tag, m_current.tag, 4) == 0;
}

bool SecFile::Read(void* buffer, int length)
{
    if (length <= 0 || std::fread(buffer, 1, static_cast<size_t>(length), m_file) != static_cast<size_t>(length)) {
        platform::ui::messageBox("SecFile::Read", "Info", platform::ui::Buttons::Ok);
        ++m_errors;
        return false;
    }
    return true;
}

bool SecFile::ReadString(char* buffer, size_t capacity)
{
    if (capacity == 0) return false;
    buffer[0] = '\0';
    unsigned char count = 0;
    char text[kSecFileMaxString];
    // A count of 0 makes the second Read fail, so count - 1u below cannot wrap. The largest count,
    // 255, just fills text.
    if (!Read(&count, 1) || !Read(text, count)) return false;
    // The stored text ends at its NUL (byte count - 1); a file that lacks it or a buffer that is
    // too short still gets a terminated text.
    const size_t kept = std::min<size_t>(count - 1u, capacity - 1);
    std::memcpy(buffer, text, kept);
    buffer[kept] = '\0';
    return true;
}

int64_t SecFile::BytesLeft() const
{
    if (m_errors) return 0;
    const long position = std::ftell(m_file);
    if (position < 0) return 0;
    return std::max<int64_t>(0, std::min(endOf(m_current), m_fileEnd) - position);
}

bool SecFile::NextSection()
{
    if (m_errors || m_endOfFile) return false;
    // ReadHeader also returns true at a regular end of the file, hence the extra test of
    // m_endOfFile below.
    if (!seek(endOf(m_current))) return false;
    return ReadHeader() && !m_endOfFile;
}

bool SecFile::EnterSection()
{
    // Pushed first because ReadHeader checks the nested section against the last parent. It stays
    // pushed when the header cannot be read, so LeaveSection is still needed to get back.
    m_parents.push_back(m_current);
    return ReadHeader() && !m_endOfFile;
}

bool SecFile::LeaveSection()
{
    if (m_parents.empty()) return false;
    // Goes to the end of the nested section, not of the parent, so that what follows it in the
    // parent can be read next. A failed seek counts an error, but the parent is restored all the
    // same.
    seek(endOf(m_current));
    m_current = m_parents.back();
    m_parents.pop_back();
    return true;
}
