/*
 * Generates a keystream from a 256-byte permutation and two indices, and XORs it over data in
 * memory or in files. SetDefaultKey and SetPassword both build a key and hand it to SetKey, which
 * resets the generator; one of these must run before Crypt, since a new object's table is all
 * zeros. Crypt then advances the state, so calls must follow the order of the stream. Rewind,
 * SetState and PopState move the generator to another position. Saved states go on a stack shared
 * by all CRF objects.
 */
#include "foundation/crf.h"

#include "platform/sys/endian.h"
#include "platform/sys/files.h"
#include "platform/sys/random.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// The data-file key, 64 bytes, kept as two 32-byte halves and only put together in a local buffer
// while the cipher is keyed. Every enciphered file of every kind uses it: changing it makes every
// existing enciphered file unreadable.
constexpr unsigned char kDataFileKey[2][32] = {
    {0x73, 0x7B, 0xB9, 0x5E, 0x6D, 0x8A, 0x74, 0x99, 0x7C, 0x34, 0xD1, 0xF8, 0x62, 0x15, 0xEF, 0xC2,
     0xCD, 0x08, 0xB4, 0x46, 0x24, 0x79, 0xCC, 0x87, 0x7C, 0x36, 0x9C, 0x5A, 0x97, 0x77, 0xC3, 0xA8},
    {0xA9, 0xAD, 0x49, 0xAA, 0x65, 0xA5, 0x0B, 0xD7, 0x03, 0x4A, 0xEF, 0xFB, 0x87, 0x89, 0x87, 0xE9,
     0xE5, 0xE1, 0xC0, 0xCE, 0x89, 0x65, 0x2A, 0xCA, 0xB3, 0x83, 0xC5, 0xBE, 0x4A, 0xE9, 0x0F, 0xB1},
};
constexpr size_t kKeyLength = sizeof kDataFileKey;
static_assert(kKeyLength == 64);

using State = std::array<unsigned char, CRF::kStateSize>;

// Built on first use and common to all objects, so a state pushed through one CRF can be popped
// into another.
std::vector<State>& stateStack()
{
    static std::vector<State> stack;
    return stack;
}

void putInt(unsigned char* at, int v) { platform::sys::le::write<int32_t>(at, v); }

// An index read back from a saved state; kept within 0..255 whatever the buffer holds.
int getIndex(const unsigned char* at)
{
    // The indices address a 256-entry table, so only the low byte is kept: a stored 261 becomes 5.
    return static_cast<int>(platform::sys::le::read<uint32_t>(at) & 0xFFu);
}

} // namespace

CRF::CRF(bool disabled) : m_disabled(disabled) {}

void CRF::SetDefaultKey()
{
    unsigned char key[kKeyLength];
    std::memset(key, 0xC5, sizeof key); // overwritten whole by the two halves
    std::memcpy(key, kDataFileKey[0], 32);
    std::memcpy(key + 32, kDataFileKey[1], 32);
    SetKey(key, sizeof key);
}

// Starts from the identity permutation and shuffles it with the key, so nothing of an earlier key
// remains. An empty key skips the shuffle, which also avoids a remainder by zero.
void CRF::SetKey(const unsigned char* key, size_t length)
{
    for (int n = 0; n < 256; ++n) m_s[n] = static_cast<unsigned char>(n);
    if (length > 0) {
        int j = 0;
        for (int n = 0; n < 256; ++n) {
            j = (j + m_s[n] + key[n % length]) & 0xFF;
            std::swap(m_s[n], m_s[j]);
        }
    }
    m_i = m_j = 0;
}

// The indices are carried over between calls, so 10 bytes followed by 6 give the same result as 16
// at once. When disabled, the generator does not advance either.
void CRF::Crypt(void* data, size_t length)
{
    if (m_disabled) return;
    auto* bytes = static_cast<unsigned char*>(data);
    int i = m_i;
    int j = m_j;
    for (size_t n = 0; n < length; ++n) {
        i = (i + 1) & 0xFF;
        j = (j + m_s[i]) & 0xFF;
        std::swap(m_s[i], m_s[j]);
        bytes[n] ^= m_s[(m_s[i] + m_s[j]) & 0xFF];
    }
    m_i = i;
    m_j = j;
}

bool CRF::MakePrefix()
{
    // Built in a local buffer so that a failure leaves m_prefix as it was. The first byte is drawn
    // alone, so a zero costs one more byte and not a whole new prefix.
    unsigned char fresh[kPrefixSize];
    do {
        if (!platform::sys::systemRandomBytes(fresh, 1)) return false;
    } while (fresh[0] == 0);
    if (!platform::sys::systemRandomBytes(fresh + 1, kPrefixSize - 1)) return false;
    std::memcpy(m_prefix, fresh, kPrefixSize);
    return true;
}

bool CRF::SetPassword(unsigned char* prefix, std::string_view password)
{
    if (password.empty()) return false;
    // The caller's buffer is both input and output: a zero first byte gets a new prefix written
    // into it, otherwise its content is used as it stands.
    if (prefix[0] == 0) {
        if (!MakePrefix()) return false;
        std::memcpy(prefix, m_prefix, kPrefixSize);
    } else {
        std::memcpy(m_prefix, prefix, kPrefixSize);
    }
    unsigned char key[256];
    std::memcpy(key, m_prefix, kPrefixSize);
    // The password fills the 249 bytes after the prefix, starting over as needed: with "abc",
    // key[7] and key[10] are both 'a'.
    for (size_t n = kPrefixSize; n < sizeof key; ++n) {
        key[n] = static_cast<unsigned char>(password[(n - kPrefixSize) % password.size()]);
    }
    SetKey(key, sizeof key);
    // A plain memset of a buffer that is not read again may be optimised away; explicit_bzero is
    // not.
    explicit_bzero(key, sizeof key);
    return true;
}

// Undoes the steps of Crypt in reverse order. The swap must come first, because j was advanced by
// the value that stood at m_i before it. Masking takes index 0 back to 255. The count should not
// exceed the bytes processed since keying, as the start is not detected.
void CRF::Rewind(int count)
{
    for (int n = 0; n < count; ++n) {
        std::swap(m_s[m_i], m_s[m_j]);
        m_j = (m_j - m_s[m_i]) & 0xFF;
        m_i = (m_i - 1) & 0xFF;
    }
}

bool CRF::CryptFile(const char* inputPath, const char* outputPath)
{
    // The input is opened first, so a missing input does not create or empty the output.
    FILE* in = std::fopen(platform::sys::resolvePath(inputPath).c_str(), "rb");
    if (!in) return false;
    FILE* out = std::fopen(platform::sys::resolvePath(outputPath).c_str(), "wb");
    if (!out) {
        std::fclose(in);
        return false;
    }
    bool ok = true;
    unsigned char buffer[4096];
    size_t got;
    while (ok && (got = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
        Crypt(buffer, got);
        ok = std::fwrite(buffer, 1, got, out) == got;
    }
    // fread returns 0 both at the end and on an error, so ferror has to tell them apart. Buffered
    // output may fail as late as fclose, whose result therefore counts too.
    ok = ok && !std::ferror(in);
    std::fclose(in);
    ok = std::fclose(out) == 0 && ok;
    return ok;
}

// The layout is 256 + 4 + 4 = 264 bytes, and SetState must read the same offsets.
void CRF::GetState(unsigned char* buffer) const
{
    std::memcpy(buffer, m_s, 256);
    putInt(buffer + 256, m_i);
    putInt(buffer + 260, m_j);
}

void CRF::SetState(const unsigned char* buffer)
{
    std::memcpy(m_s, buffer, 256);
    m_i = getIndex(buffer + 256);
    m_j = getIndex(buffer + 260);
}

void CRF::PushState() const
{
    State state;
    GetState(state.data());
    stateStack().push_back(state);
}

bool CRF::PopState()
{
    auto& stack = stateStack();
    if (stack.empty()) return false;
    SetState(stack.back().data());
    stack.pop_back();
    return true;
}

// Running it twice restores the original contents, since each run starts the same keystream from
// the beginning.
int cryptFileInPlace(std::string_view path)
{
    std::string contents;
    if (!platform::sys::readFile(path, contents)) return 1;
    CRF crf(false);
    crf.SetDefaultKey();
    crf.Crypt(contents.data(), contents.size());
    switch (platform::sys::replaceFileAtomic(path, contents)) {
    case platform::sys::AtomicWrite::Done: return 0;
    case platform::sys::AtomicWrite::WriteFailed: return 2;
    case platform::sys::AtomicWrite::RenameFailed: return 3;
    }
    return 2;
}
