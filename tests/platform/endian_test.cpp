// Little-endian fields: byte patterns worked out by hand, unaligned and bounded access, and the
// readers and writers usable at compile time.
#include "platform/sys/endian.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace le = platform::sys::le;

namespace {

// Read lowest byte first, the first half is 0x12345678 and the second 0x9ABCDEF0, so the value at
// each offset below can be worked out by eye.
constexpr std::array<uint8_t, 8> kBytes = {0x78, 0x56, 0x34, 0x12, 0xF0, 0xDE, 0xBC, 0x9A};
static_assert(le::read<uint16_t>(kBytes.data()) == 0x5678);
static_assert(le::read<uint32_t>(kBytes.data()) == 0x12345678u);
static_assert(le::read<uint64_t>(kBytes.data()) == 0x9ABCDEF012345678ull);
// Bytes 4 and 5 are F0 DE. 0xDEF0 has its top bit set, so the signed read must give -8464 and not
// 57072.
static_assert(le::read<int16_t>(kBytes.data() + 4) == int16_t(0xDEF0));
static_assert(le::readAt<uint32_t>(kBytes, 4) == 0x9ABCDEF0u);
// Offset 5 leaves three bytes for a four-byte field, so the answer is empty and not a partial
// value.
static_assert(!le::readAt<uint32_t>(kBytes, 5).has_value());

// The write needs a buffer it can change, so it happens in a constexpr function whose result a
// static_assert can compare.
constexpr std::array<uint8_t, 4> written()
{
    std::array<uint8_t, 4> out{};
    le::write<float>(out.data(), 1.0f);
    return out;
}
// 1.0f is 0x3F800000: sign 0, exponent 127, mantissa 0.
static_assert(written() == std::array<uint8_t, 4>{0x00, 0x00, 0x80, 0x3F});

// Callers name T, because the type sets the width: a bare 0x1234 would be taken as an int and not
// as a two-byte field.
template <typename T> std::vector<uint8_t> bytesOf(T value)
{
    std::vector<uint8_t> out(sizeof(T));
    le::write<T>(out.data(), value);
    return out;
}

TEST(LittleEndian, EachFieldHasItsBytesLowestFirst)
{
    using Bytes = std::vector<uint8_t>;
    EXPECT_EQ(bytesOf<uint16_t>(0x1234), (Bytes{0x34, 0x12}));
    EXPECT_EQ(bytesOf<int16_t>(-2), (Bytes{0xFE, 0xFF}));
    EXPECT_EQ(bytesOf<uint32_t>(0x12345678u), (Bytes{0x78, 0x56, 0x34, 0x12}));
    EXPECT_EQ(bytesOf<int32_t>(-1), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(bytesOf<int32_t>(std::numeric_limits<int32_t>::min()), (Bytes{0x00, 0x00, 0x00, 0x80}));
    EXPECT_EQ(bytesOf<uint64_t>(0x0102030405060708ull), (Bytes{8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(bytesOf<int64_t>(-256), (Bytes{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    // -2.5 is -1.25 x 2, so the sign is 1, the exponent 128 and the whole 0xC0200000.
    EXPECT_EQ(bytesOf<float>(-2.5f), (Bytes{0x00, 0x00, 0x20, 0xC0}));
    EXPECT_EQ(bytesOf<double>(1.0), (Bytes{0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));

    // And back, from an odd address.
    const uint8_t odd[] = {0xAA, 0x00, 0x00, 0x20, 0xC0, 0xFE, 0xFF};
    EXPECT_EQ(le::read<float>(odd + 1), -2.5f);
    EXPECT_EQ(le::read<int16_t>(odd + 5), -2);
    // These four bytes, 20 C0 FE FF, straddle the end of the float and the int16 after it.
    EXPECT_EQ(le::read<int32_t>(odd + 3), int32_t(0xFFFEC020));
}

TEST(LittleEndian, SpanAccessStaysInsideTheSpan)
{
    std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(le::readAt<uint16_t>(bytes, 4), 0x0605);    // the last field that fits
    EXPECT_EQ(le::readAt<uint16_t>(bytes, 5), std::nullopt); // one byte short
    EXPECT_EQ(le::readAt<uint16_t>(bytes, 6), std::nullopt);
    EXPECT_EQ(le::readAt<uint16_t>(bytes, 7), std::nullopt);
    // Offset plus size would wrap round to 3 here, which looks as if it fits in six bytes.
    EXPECT_EQ(le::readAt<uint32_t>(bytes, std::numeric_limits<size_t>::max()), std::nullopt); // no wrap-around
    EXPECT_EQ(le::readAt<uint64_t>(bytes, 0), std::nullopt);
    EXPECT_EQ(le::readAt<uint16_t>(std::span<const uint8_t>(), 0), std::nullopt);

    EXPECT_TRUE(le::writeAt<uint16_t>(bytes, 4, 0xBBAA));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3, 4, 0xAA, 0xBB}));
    // One byte would still fit at offset 5. The comparison below shows that it keeps 0xBB, so a
    // refused write is not done in part.
    EXPECT_FALSE(le::writeAt<uint16_t>(bytes, 5, 0xFFFF));
    EXPECT_FALSE(le::writeAt<uint32_t>(bytes, std::numeric_limits<size_t>::max() - 1, 0xFFFFFFFF));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3, 4, 0xAA, 0xBB})); // nothing written
}

TEST(LittleEndian, AppendsToStringsAndByteVectors)
{
    std::string text = "BM";
    le::append<uint32_t>(text, 0x00000036);
    le::append<uint16_t>(text, 0xFFFE);
    // The length is given because the text holds zero bytes; without it the string would end after
    // "BM6".
    EXPECT_EQ(text, std::string("BM\x36\0\0\0\xFE\xFF", 8));

    std::vector<uint8_t> bytes;
    le::append<double>(bytes, -1.0);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0xF0, 0xBF}));
}

} // namespace
