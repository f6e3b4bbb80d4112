#pragma once
// Little-endian fields of binary files and records, read and written byte by byte so the result
// depends neither on the machine's byte order nor on the field's alignment. Everything here is
// constexpr and allocation-free (append grows the caller's container, nothing else).
//
//   le::read<T>(p)                        the field at p; the caller has checked the bytes are there
//   le::write<T>(p, value)
//   le::readAt<T>(bytes, offset)          the field at offset in a span; nullopt unless it fits whole
//   le::writeAt<T>(bytes, offset, value)  false, with nothing written, unless it fits whole
//   le::append<T>(out, value)             onto a std::string or a std::vector<uint8_t>
//
// T is one of the fixed-size fields: uint16_t, int16_t, uint32_t, int32_t, uint64_t, int64_t,
// float (IEEE single) or double (IEEE double). Write the type out (le::write<uint16_t>(p, v)): a
// value of another type converts to it first.

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace platform::sys::le {

template <typename T>
concept Field = std::same_as<T, uint16_t> || std::same_as<T, int16_t> || std::same_as<T, uint32_t> ||
                std::same_as<T, int32_t> || std::same_as<T, uint64_t> || std::same_as<T, int64_t> ||
                (std::same_as<T, float> && sizeof(float) == 4) || (std::same_as<T, double> && sizeof(double) == 8);

namespace detail {

// The unsigned integer of the field's size, which carries its bits.
template <size_t Size> struct BitsOf;
template <> struct BitsOf<2> { using type = uint16_t; };
template <> struct BitsOf<4> { using type = uint32_t; };
template <> struct BitsOf<8> { using type = uint64_t; };
template <typename T> using Bits = typename BitsOf<sizeof(T)>::type;

constexpr bool fits(size_t size, size_t offset, size_t count)
{
    return offset <= size && count <= size - offset;
}

} // namespace detail

template <Field T>
constexpr T read(const uint8_t* p) noexcept
{
    using U = detail::Bits<T>;
    U bits = 0;
    for (size_t i = 0; i < sizeof(T); ++i) bits = U(bits | U(U(p[i]) << (8 * i)));
    return std::bit_cast<T>(bits);
}

template <Field T>
constexpr void write(uint8_t* p, std::type_identity_t<T> value) noexcept
{
    using U = detail::Bits<T>;
    const U bits = std::bit_cast<U>(value);
    for (size_t i = 0; i < sizeof(T); ++i) p[i] = uint8_t(bits >> (8 * i));
}

template <Field T>
constexpr std::optional<T> readAt(std::span<const uint8_t> bytes, size_t offset) noexcept
{
    if (!detail::fits(bytes.size(), offset, sizeof(T))) return std::nullopt;
    return read<T>(bytes.data() + offset);
}

template <Field T>
constexpr bool writeAt(std::span<uint8_t> bytes, size_t offset, std::type_identity_t<T> value) noexcept
{
    if (!detail::fits(bytes.size(), offset, sizeof(T))) return false;
    write<T>(bytes.data() + offset, value);
    return true;
}

// Bytes: a container of char or uint8_t with push_back (std::string, std::vector<uint8_t>).
template <Field T, typename Bytes>
constexpr void append(Bytes& out, std::type_identity_t<T> value)
{
    uint8_t field[sizeof(T)] = {};
    write<T>(field, value);
    for (uint8_t byte : field) out.push_back(typename Bytes::value_type(byte));
}

} // namespace platform::sys::le
