/*
 * Checks the CRF stream cipher and the two file routines built on it against fixed RC4 answers and
 * against itself. Helpers key a fresh CRF, run one buffer through it and return the result, so
 * their output serves as the reference for the other tests. Crypt works in place and moves the
 * stream forward, and deciphering is the same call from the same stream position. Order therefore
 * matters: a key or a saved state comes first, and going back needs Rewind, SetState, PopState or
 * a new key.
 */
#include "foundation/crf.h"

#include "platform/sys/files.h"
#include "support/filesizelimit.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes bytesOf(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// Writes two digits a byte, high half first: 0xBB gives "BB". The capitals matter, since the
// expected strings are compared as text.
std::string hex(const Bytes& b)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : b) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Takes the data by value, so the caller's plain text survives for comparison, and starts a new
// CRF so that no earlier call has moved the stream.
Bytes keyed(const std::string& key, Bytes data)
{
    CRF crf(false);
    const Bytes k = bytesOf(key);
    crf.SetKey(k.data(), k.size());
    crf.Crypt(data.data(), data.size());
    return data;
}

Bytes withDefaultKey(Bytes data)
{
    CRF crf(false);
    crf.SetDefaultKey();
    crf.Crypt(data.data(), data.size());
    return data;
}

// Gives the same bytes for the same n: 7, 38, 69 and so on. As 31 is odd, 256 bytes in a row hold
// every byte value once, then the pattern repeats.
Bytes sample(size_t n)
{
    Bytes b(n);
    for (size_t k = 0; k < n; ++k) b[k] = static_cast<unsigned char>(k * 31 + 7);
    return b;
}

} // namespace

TEST(CRF, PublishedRc4TestVectors)
{
    struct Case {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    for (const Case& c : {Case{"Key", "Plaintext", "BBF316E8D940AF0AD3"}, Case{"Wiki", "pedia", "1021BF0420"},
                          Case{"Secret", "Attack at dawn", "459448701A190F4FA514250A38D4"}}) {
        EXPECT_EQ(hex(keyed(c.key, bytesOf(c.plain))), c.cipher) << c.key;
    }
}

TEST(CRF, BuiltInKeyRoundTrips)
{
    const Bytes plain = sample(5000);
    const Bytes cipher = withDefaultKey(plain);
    // Without this check a cipher that did nothing would pass the round trip.
    EXPECT_NE(cipher, plain);
    EXPECT_EQ(withDefaultKey(cipher), plain);
}

// Enciphering zero bytes yields the stream itself, so the expected text is its first 16 bytes.
TEST(CRF, BuiltInKeyStreamIsFixed)
{
    // Every enciphered course, performance and texture depends on this stream: it must never
    // change.
    EXPECT_EQ(hex(withDefaultKey(Bytes(16, 0))), "F19E4C4473ED4E797A11D0FF8DE3E9B4");
}

TEST(CRF, PiecesOfAnySizeGiveTheSameStream)
{
    const Bytes plain = sample(64);
    const Bytes whole = withDefaultKey(plain);
    // Both ends count: splits at 0 and at 64 make one of the two calls empty.
    for (size_t split = 0; split <= plain.size(); ++split) {
        Bytes data = plain;
        CRF crf(false);
        crf.SetDefaultKey();
        crf.Crypt(data.data(), split);
        crf.Crypt(data.data() + split, data.size() - split);
        EXPECT_EQ(data, whole) << "split at " << split;
    }
}

TEST(CRF, DisabledAndEmptyCallsChangeNothing)
{
    const Bytes plain = sample(32);
    Bytes data = plain;
    // True switches the cipher off; Crypt then leaves the data alone even though a key is set.
    CRF off(true);
    off.SetDefaultKey();
    off.Crypt(data.data(), data.size());
    EXPECT_EQ(data, plain);

    CRF crf(false);
    crf.SetDefaultKey();
    unsigned char before[CRF::kStateSize], after[CRF::kStateSize];
    crf.GetState(before);
    crf.Crypt(data.data(), 0);
    crf.GetState(after);
    EXPECT_EQ(data, plain);
    EXPECT_EQ(std::memcmp(before, after, sizeof before), 0);
}

TEST(CRF, RewindAndSavedStates)
{
    CRF crf(false);
    crf.SetDefaultKey();
    EXPECT_TRUE(crf.AtStart());
    Bytes first(300, 0), again(300, 0);
    crf.Crypt(first.data(), first.size());
    EXPECT_FALSE(crf.AtStart());
    // Rewind takes the number of bytes to step back, here the 300 just used, which lands on the
    // start.
    crf.Rewind(300);
    EXPECT_TRUE(crf.AtStart());
    crf.Crypt(again.data(), again.size());
    EXPECT_EQ(again, first);

    // A saved state continues the stream exactly where it was taken.
    unsigned char state[CRF::kStateSize];
    crf.GetState(state);
    EXPECT_EQ(state[256], crf.GetI());
    EXPECT_EQ(state[260], crf.GetJ());
    Bytes next1(50, 0), next2(50, 0);
    crf.Crypt(next1.data(), next1.size());
    CRF other(false);
    // This object never gets a key: the saved state alone is enough to go on.
    other.SetState(state);
    other.Crypt(next2.data(), next2.size());
    EXPECT_EQ(next1, next2);

    // The process-wide stack.
    CRF pushed(false);
    pushed.SetDefaultKey();
    pushed.PushState();
    Bytes a(20, 0), b(20, 0);
    pushed.Crypt(a.data(), a.size());
    EXPECT_TRUE(pushed.PopState());
    pushed.Crypt(b.data(), b.size());
    EXPECT_EQ(a, b);
    EXPECT_FALSE(pushed.PopState()); // empty: nothing changes
}

TEST(CRF, CryptFileCopiesThroughTheStream)
{
    testsupport::TempDir dir;
    std::string plain(10000, '\0');
    // The pattern repeats every 251 bytes, which does not divide the usual block sizes: byte 4096
    // is 80, not 0, so a repeated or misplaced block would show.
    for (size_t k = 0; k < plain.size(); ++k) plain[k] = static_cast<char>(k % 251);
    dir.write("plain.bin", plain);

    CRF crf(false);
    crf.SetDefaultKey();
    ASSERT_TRUE(crf.CryptFile("plain.bin", "Cipher.bin"));
    const std::string cipher = dir.read("Cipher.bin");
    ASSERT_EQ(cipher.size(), plain.size());
    EXPECT_EQ(Bytes(cipher.begin(), cipher.end()), withDefaultKey(bytesOf(plain)));

    // Keying again puts the stream back at its start, where the first byte was enciphered.
    crf.SetDefaultKey();
    ASSERT_TRUE(crf.CryptFile("cipher.bin", "back.bin")); // names resolve ignoring case
    EXPECT_EQ(dir.read("back.bin"), plain);

    EXPECT_FALSE(crf.CryptFile("missing.bin", "out.bin"));
    // A failed call must not leave an empty target behind.
    EXPECT_FALSE(dir.exists("out.bin"));
    EXPECT_FALSE(crf.CryptFile("plain.bin", "no/such/folder/out.bin"));
}

TEST(CRF, CryptFileInPlaceReplacesTheFileOrLeavesItWhole)
{
    testsupport::TempDir dir;
    std::string plain(10000, '\0');
    for (size_t k = 0; k < plain.size(); ++k) plain[k] = static_cast<char>(k % 253);
    dir.write("data.bin", plain);

    // This function takes no key and uses the built-in one, as the comparison below shows. It
    // returns 0 on success, 1 when the name is missing or is a folder, and 2 when the result
    // cannot be written.
    ASSERT_EQ(cryptFileInPlace("DATA.BIN"), 0);
    const std::string cipher = dir.read("data.bin");
    EXPECT_EQ(Bytes(cipher.begin(), cipher.end()), withDefaultKey(bytesOf(plain)));
    ASSERT_EQ(cryptFileInPlace("data.bin"), 0); // the same call deciphers
    EXPECT_EQ(dir.read("data.bin"), plain);
    // No working copy stays behind, and the name given in capitals did not create a second file.
    EXPECT_EQ(platform::sys::listFiles(dir.path(), "*"), std::vector<std::string>{"data.bin"});

    EXPECT_EQ(cryptFileInPlace("missing.bin"), 1);
    dir.write("folder/inside.txt", "x");
    EXPECT_EQ(cryptFileInPlace("folder"), 1);

    {
        // The enciphered copy cannot be written whole: the original stays byte for byte.
        testsupport::FileSizeLimit full(4096);
        // The 10000 bytes exceed the limit of 4096, so writing fails part of the way.
        EXPECT_EQ(cryptFileInPlace("data.bin"), 2);
    }
    EXPECT_EQ(dir.read("data.bin"), plain);
    // The folder made above exists by now but is not listed, so an extra entry here would be a
    // leftover file.
    EXPECT_EQ(platform::sys::listFiles(dir.path(), "*"), std::vector<std::string>{"data.bin"});
}

TEST(CRF, PasswordKeysWithPrefixAndRepeatedPassword)
{
    // The key: the 7 prefix bytes, then the password over and over up to 256 bytes.
    unsigned char prefix[CRF::kPrefixSize] = {'S', 'A', 'L', 'T', 'Y', '7', 9};
    std::string key(reinterpret_cast<const char*>(prefix), CRF::kPrefixSize);
    while (key.size() < 256) key += "secret";
    // Seven prefix bytes and 42 passwords of six letters make 259, so the last repeat is cut to
    // "sec".
    key.resize(256);

    CRF crf(false);
    ASSERT_TRUE(crf.SetPassword(prefix, "secret"));
    Bytes data = sample(300);
    crf.Crypt(data.data(), data.size());
    EXPECT_EQ(data, keyed(key, sample(300)));
    EXPECT_EQ(std::memcmp(prefix, "SALTY7\x09", CRF::kPrefixSize), 0); // a given prefix is kept
    EXPECT_EQ(std::memcmp(crf.GetPrefix(), prefix, CRF::kPrefixSize), 0);
}

TEST(CRF, PasswordWithANewPrefixRoundTrips)
{
    const Bytes plain = sample(500);
    // A first byte of 0 asks SetPassword to make a prefix and write it into this array.
    unsigned char first[CRF::kPrefixSize] = {};
    unsigned char second[CRF::kPrefixSize] = {};
    Bytes cipher = plain;
    {
        CRF crf(false);
        ASSERT_TRUE(crf.SetPassword(first, "open sesame"));
        crf.Crypt(cipher.data(), cipher.size());
        CRF other(false);
        ASSERT_TRUE(other.SetPassword(second, "open sesame"));
    }
    // A new prefix is handed back, never starts with 0 (which would ask for another one when the
    // data is read back), and differs from the next new one.
    EXPECT_NE(first[0], 0);
    EXPECT_NE(second[0], 0);
    EXPECT_NE(Bytes(first, first + 7), Bytes(second, second + 7));
    EXPECT_NE(cipher, plain);

    Bytes back = cipher;
    CRF reader(false);
    // The prefix now starts with a nonzero byte, so it is used as given and yields the writer's
    // key.
    ASSERT_TRUE(reader.SetPassword(first, "open sesame"));
    reader.Crypt(back.data(), back.size());
    EXPECT_EQ(back, plain);

    Bytes wrong = cipher;
    CRF guesser(false);
    // A wrong password is accepted as well; the mismatch shows only in the deciphered bytes.
    ASSERT_TRUE(guesser.SetPassword(first, "open sesamE"));
    guesser.Crypt(wrong.data(), wrong.size());
    EXPECT_NE(wrong, plain);
}

TEST(CRF, EmptyPasswordIsRefusedAndChangesNothing)
{
    CRF crf(false);
    crf.SetDefaultKey();
    unsigned char prefix[CRF::kPrefixSize] = {};
    EXPECT_FALSE(crf.SetPassword(prefix, ""));
    EXPECT_EQ(prefix[0], 0); // no prefix handed out
    Bytes data = sample(64);
    crf.Crypt(data.data(), data.size());
    // Matching from the first byte also proves that the refused call did not move the stream.
    EXPECT_EQ(data, withDefaultKey(sample(64))); // still keyed as before
}
