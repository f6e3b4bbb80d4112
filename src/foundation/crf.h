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
    bool m_disabled;
};
