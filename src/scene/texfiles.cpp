// The file forms behind the texture cache: the enciphered ".dat" form of a ".dds" file, the
// media tool's conversions between the two, and true-colour TGA images.

#include "scene/tex.h"

#include "foundation/crf.h"
#include "foundation/utils.h"
#include "platform/gfx/image.h"
#include "platform/sys/endian.h"
#include "platform/sys/files.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace {

namespace le = platform::sys::le;

// The enciphered head of the file, and the trailer appended to it: the ".dds" path (255
// characters at most, zero-padded to 256 bytes), then the ".dds" length as a 32-bit number.
constexpr size_t kHeadBytes = 1024;
constexpr size_t kPathBytes = 256;
constexpr size_t kTrailerBytes = kPathBytes + 4;

bool readBytes(const char* path, std::vector<uint8_t>& out)
{
    std::string bytes;
    if (!path || !platform::sys::readFile(path, bytes)) {
        return false;
    }
    out.assign(bytes.begin(), bytes.end());
    return true;
}

// Writes the converted bytes under the path with the new extension and removes the old file, so
// the file appears renamed. A failure leaves the old file as it was.
bool replaceWith(const char* path, std::string_view extension, const std::vector<uint8_t>& bytes)
{
    std::string target = path;
    changeExtension(target, extension);
    if (!platform::sys::writeFileAtomic(target, {reinterpret_cast<const char*>(bytes.data()), bytes.size()})) {
        return false;
    }
    if (platform::sys::resolvePath(target) != platform::sys::resolvePath(path)) {
        platform::sys::removeFile(path);
    }
    return true;
}

} // namespace

std::optional<std::vector<uint8_t>> encipherDds(std::vector<uint8_t> dds, std::string_view path)
{
    const size_t length = dds.size();
    if (length == 0 || length > size_t(INT32_MAX)) {
        return std::nullopt;
    }
    uint8_t trailer[kTrailerBytes] = {};
    std::copy_n(path.begin(), std::min(path.size(), kPathBytes - 1), trailer);
    le::write<uint32_t>(trailer + kPathBytes, uint32_t(length));

    CRF crf(false);
    crf.SetDefaultKey();
    crf.Crypt(dds.data(), std::min(length, kHeadBytes));
    crf.Crypt(trailer, kTrailerBytes);
    dds.insert(dds.end(), trailer, trailer + kTrailerBytes);
    return dds;
}

std::optional<std::vector<uint8_t>> decipherDat(std::vector<uint8_t> dat)
{
    if (dat.size() <= kTrailerBytes) {
        return std::nullopt;
    }
    const size_t length = dat.size() - kTrailerBytes;
    CRF crf(false);
    crf.SetDefaultKey();
    crf.Crypt(dat.data(), std::min(length, kHeadBytes));
    crf.Crypt(dat.data() + length, kTrailerBytes);
    // The recorded length must be the file's own: anything else is a damaged or foreign file.
    if (le::read<uint32_t>(dat.data() + length + kPathBytes) != length) {
        return std::nullopt;
    }
    dat.resize(length);
    return dat;
}

int Tex::DdsToDat(const char* path)
{
    std::vector<uint8_t> dds;
    if (!readBytes(path, dds) || dds.empty()) {
        return 1;
    }
    auto dat = encipherDds(std::move(dds), path);
    if (!dat) {
        std::printf("\nerror converting %s\n", path);
        return 1;
    }
    if (!replaceWith(path, "dat", *dat)) {
        std::printf("\nerror writing record to %s\n", path);
        return 1;
    }
    return 0;
}

int Tex::DatToDds(const char* path)
{
    std::vector<uint8_t> dat;
    if (!readBytes(path, dat) || dat.empty()) {
        return 1;
    }
    auto dds = decipherDat(std::move(dat));
    if (!dds) {
        std::printf("\nerror 33\n");
        return 1;
    }
    if (!replaceWith(path, "dds", *dds)) {
        std::printf("\nerror 43\n");
        return 1;
    }
    return 0;
}

std::optional<TgaImage> decodeTga(std::span<const uint8_t> file)
{
    constexpr size_t kHeader = 18;
    if (file.size() < kHeader) {
        return std::nullopt;
    }
    const uint8_t* h = file.data();
    const int idLength = h[0];
    const int colourMapType = h[1];
    const int type = h[2];
    const int mapLength = le::read<uint16_t>(h + 5);
    const int mapEntryBits = h[7];
    const int width = le::read<uint16_t>(h + 12);
    const int height = le::read<uint16_t>(h + 14);
    const int bits = h[16];
    const bool topFirst = (h[17] & 0x20) != 0;
    if ((type != 2 && type != 10) || colourMapType > 1 || (bits != 24 && bits != 32) || width == 0 || height == 0 ||
        width > platform::gfx::kMaxImageDimension || height > platform::gfx::kMaxImageDimension) {
        return std::nullopt;
    }
    // A true-colour image may still carry a colour map; it is skipped.
    size_t offset = kHeader + size_t(idLength) + (colourMapType ? size_t(mapLength) * size_t((mapEntryBits + 7) / 8) : 0);
    const size_t pixelBytes = size_t(bits / 8);
    const size_t count = size_t(width) * size_t(height);
    if (offset > file.size()) {
        return std::nullopt;
    }
    auto pixelAt = [&](size_t at) {
        const uint8_t* p = file.data() + at;
        uint32_t alpha = pixelBytes == 4 ? p[3] : 0xFF;
        return alpha << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    };

    // Room is made only for the pixels the bytes that are left can hold: a plain pixel takes its
    // bytes, a run packet (a byte and a pixel) at most 128 pixels.
    std::vector<uint32_t> stored; // in file order
    if (type == 2) {
        if (file.size() - offset < count * pixelBytes) {
            return std::nullopt;
        }
        stored.reserve(count);
        for (size_t i = 0; i < count; ++i, offset += pixelBytes) {
            stored.push_back(pixelAt(offset));
        }
    } else {
        stored.reserve(std::min(count, (file.size() - offset) / (1 + pixelBytes) * 128));
        while (stored.size() < count) {
            if (offset >= file.size()) {
                return std::nullopt;
            }
            const uint8_t packet = file[offset++];
            const size_t run = std::min(size_t(packet & 0x7F) + 1, count - stored.size());
            if (packet & 0x80) {
                if (file.size() - offset < pixelBytes) {
                    return std::nullopt;
                }
                stored.insert(stored.end(), run, pixelAt(offset));
                offset += pixelBytes;
            } else {
                if (file.size() - offset < run * pixelBytes) {
                    return std::nullopt;
                }
                for (size_t i = 0; i < run; ++i, offset += pixelBytes) {
                    stored.push_back(pixelAt(offset));
                }
            }
        }
    }

    TgaImage image;
    image.width = width;
    image.height = height;
    if (topFirst) {
        image.pixels = std::move(stored);
    } else {
        image.pixels.resize(count);
        for (int row = 0; row < height; ++row) {
            std::copy_n(stored.begin() + ptrdiff_t(row) * width, width,
                        image.pixels.begin() + ptrdiff_t(height - 1 - row) * width);
        }
    }
    return image;
}
