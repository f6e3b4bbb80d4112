#pragma once
// The stream cipher of the program's enciphered data files (version-7 course and performance
// bodies, ".dat" textures and the other files that pass through it): RC4 keyed with the program's
// one built-in key. The cipher is symmetric: the same calls encipher and decipher. It obscures a
// file format; it protects nothing.
//
// Use: CRF crf(false); crf.SetDefaultKey(); crf.Crypt(...) over the bytes of one stream in order,
// in pieces of any size; key again for every new stream.

#include <cstddef>
#include <cstdint>
#include <string_view>

class CRF {
public:
    // The generator state as GetState/SetState and PushState/PopState see it: S, then i and j as
    // little-endian 32-bit words.
    static constexpr size_t kStateSize = 264;

    explicit CRF(bool disabled);
    virtual ~CRF() = default;

    // Keys the cipher with the built-in 64-byte key; the generator stands at the stream's start.
    void SetDefaultKey();
    // The RC4 key schedule with any key of 1 to 256 bytes (the key repeating as needed).
    void SetKey(const unsigned char* key, size_t length);
    // XORs each byte in place with the next keystream byte; nothing when disabled.
    void Crypt(void* bytes, size_t length);

    // Password mode. The key is the 7-byte prefix followed by the password repeated to fill 256
    // bytes. A prefix whose first byte is 0 asks for a new one (MakePrefix), which is copied back
    // into `prefix` for the caller to store beside the data: it is a salt, not a secret, and the
    // same prefix and password key the cipher the same way again. Neither the password nor the key
    // is kept. False, with the cipher left as it was, for an empty password or when no prefix
    // could be made.
    static constexpr size_t kPrefixSize = 7;
    bool SetPassword(unsigned char* prefix, std::string_view password);
    // A new prefix of unpredictable bytes whose first byte is never 0 (a stored prefix starting
    // with 0 would ask for a new one when read back); false when the system gives none.
    bool MakePrefix();
    const unsigned char* GetPrefix() const { return m_prefix; }

    // Runs the generator back by count steps, so the next Crypt repeats the last count bytes.
    void Rewind(int count);
    // Copies a file through Crypt from the current generator state; false when either file cannot
    // be opened or the copy cannot be written whole.
    bool CryptFile(const char* inputPath, const char* outputPath);
    bool AtStart() const { return m_i == 0 && m_j == 0; }
    int GetI() const { return m_i; }
    int GetJ() const { return m_j; }
    void GetState(unsigned char* buffer) const; // kStateSize bytes
    void SetState(const unsigned char* buffer);
    // One process-wide stack of generator states (GUI thread only). PopState restores and removes
    // the top state; false, with nothing changed, when the stack is empty.
    void PushState() const;
    bool PopState();

private:
    unsigned char m_s[256] = {};
    int m_i = 0;
    int m_j = 0;
    unsigned char m_prefix[kPrefixSize] = {};
    bool m_disabled;
};

// Enciphers or deciphers a file in place with the built-in key. The result is written to a
// temporary file of its own beside the file and renamed over it, so on any failure the file is
// left as it was. 0 done, 1 the file cannot be read, 2 the enciphered copy cannot be written,
// 3 the copy cannot take the file's place.
int cryptFileInPlace(std::string_view path);
