// DirectDraw surface file decoding (see image.h).

#include "platform/gfx/image.h"
#include "platform/gfx/imagereader.h"

#include <bit>

namespace platform::gfx {

using detail::ByteReader;
using detail::fail;

namespace {

constexpr size_t kHeaderEnd = 128; // magic (4) + header (124)
constexpr uint32_t kFlagMipCount = 0x20000;
constexpr uint32_t kFlagDepth = 0x800000;
constexpr uint32_t kPixelAlpha = 0x1;      // the alpha mask is valid
constexpr uint32_t kPixelAlphaOnly = 0x2;
constexpr uint32_t kPixelFourCc = 0x4;
constexpr uint32_t kPixelRgb = 0x40;
constexpr uint32_t kPixelLuminance = 0x20000;
constexpr uint32_t kCaps2CubeMap = 0x200;
constexpr uint32_t kCaps2Volume = 0x200000;

// The first character goes in the low byte, matching a little-endian read of the file, so 'DXT1'
// is 0x31545844. The uint8_t casts stop a negative char from spreading its sign into the higher
// bytes.
constexpr uint32_t fourCc(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

// Bits in a pixel and the mask of each channel within it. A zero alpha mask means opaque pixels; a
// zero colour mask reads as 0.
struct PixelLayout {
    uint32_t bits;
    uint32_t red, green, blue, alpha;
};

// The device format that holds pixels of this bit-mask layout as they are, or Unknown.
Format directFormat(const PixelLayout& p, bool luminance)
{
    // Grey pixels are told apart by the red and alpha masks; green and blue are not looked at.
    if (luminance) {
        if (p.bits == 8 && p.red == 0xFF && p.alpha == 0) {
            return Format::L8;
        }
        if (p.bits == 16 && p.red == 0xFF && p.alpha == 0xFF00) {
            return Format::A8L8;
        }
        return Format::Unknown;
    }
    struct Known {
        Format format;
        PixelLayout layout;
    };
    static constexpr Known known[] = {
        {Format::A8R8G8B8, {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
        {Format::X8R8G8B8, {32, 0xFF0000, 0xFF00, 0xFF, 0}},
        {Format::R5G6B5, {16, 0xF800, 0x7E0, 0x1F, 0}},
        {Format::A1R5G5B5, {16, 0x7C00, 0x3E0, 0x1F, 0x8000}},
        {Format::X1R5G5B5, {16, 0x7C00, 0x3E0, 0x1F, 0}},
        {Format::A4R4G4B4, {16, 0xF00, 0xF0, 0xF, 0xF000}},
    };
    for (const Known& k : known) {
        // All four masks and the size have to agree. Alpha alone separates A8R8G8B8 from X8R8G8B8,
        // and a layout with red and blue swapped matches nothing and is converted.
        if (k.layout.bits == p.bits && k.layout.red == p.red && k.layout.green == p.green &&
            k.layout.blue == p.blue && k.layout.alpha == p.alpha) {
            return k.format;
        }
    }
    return Format::Unknown;
}

// Widens one channel to 8 bits with rounding, or gives `empty` where there is no mask. Mask 0x7E0
// has shift 5 and max 63, so a value of 32 becomes (8160 + 31) / 63 = 130.
uint32_t channel(uint32_t pixel, uint32_t mask, uint32_t empty)
{
    if (mask == 0) {
        return empty;
    }
    int shift = std::countr_zero(mask);
    uint64_t max = mask >> shift;
    return uint32_t((((pixel & mask) >> shift) * 255 + max / 2) / max);
}

// Any other bit-mask layout (24-bit RGB, swapped channel orders, alpha only) to A8R8G8B8.
void convertToArgb(const PixelLayout& p, bool luminance, const uint8_t* src, size_t count, uint8_t* dst)
{
    size_t bytes = p.bits / 8;
    for (size_t i = 0; i < count; ++i) {
        // Built byte by byte, lowest first, so 24-bit pixels need no read past their end: the
        // bytes 10 20 30 (hex) give 0x302010.
        uint32_t v = 0;
        for (size_t b = 0; b < bytes; ++b) {
            v |= uint32_t(src[i * bytes + b]) << (8 * b);
        }
        // Grey is read through the red mask and copied to green and blue. Alpha-only pixels arrive
        // with zero colour masks and come out black with their alpha.
        uint32_t r = channel(v, p.red, 0), g = luminance ? r : channel(v, p.green, 0);
        uint32_t b = luminance ? r : channel(v, p.blue, 0);
        uint32_t a = channel(v, p.alpha, 255);
        argbToPixel(Format::A8R8G8B8, a << 24 | r << 16 | g << 8 | b, dst + i * 4);
    }
}

} // namespace

// Settles two formats first: the layout of the file's bytes and the format of the image. Levels
// with a matching device format are copied as they are and the others converted, and any failure
// gives no image rather than a partial one.
std::optional<Image> decodeDds(std::span<const uint8_t> file, std::string* error)
{
    ByteReader in(file);
    // Covers the header reads at fixed offsets below, the last of which is at 112.
    if (!in.has(0, kHeaderEnd) || in.u32(0) != fourCc('D', 'D', 'S', ' ')) {
        return fail(error, "not a DDS file");
    }
    // The sizes the header states for itself and for its pixel format part; other values would
    // mean its fields lie elsewhere.
    if (in.u32(4) != 124 || in.u32(76) != 32) {
        return fail(error, "damaged DDS header");
    }
    uint32_t flags = in.u32(8);
    uint32_t height = in.u32(12), width = in.u32(16);
    uint32_t caps2 = in.u32(112);
    // A depth of 1 is still a flat image and passes.
    if ((caps2 & (kCaps2CubeMap | kCaps2Volume)) || ((flags & kFlagDepth) && in.u32(24) > 1)) {
        return fail(error, "cube maps and volume textures are not supported");
    }
    if (width == 0 || height == 0 || width > uint32_t(kMaxImageDimension) || height > uint32_t(kMaxImageDimension)) {
        return fail(error, "DDS size out of range");
    }
    // The number of halvings down to 1 x 1, counting the full size: 300 x 20 gives bit_width(300)
    // = 9, for widths 300, 150, 75, 37, 18, 9, 4, 2, 1.
    uint32_t fullChain = uint32_t(std::bit_width(width > height ? width : height));
    uint32_t mipCount = (flags & kFlagMipCount) ? in.u32(28) : 1;
    // The flag can be set with a count of 0, which is read as the single full-size level.
    if (mipCount == 0) {
        mipCount = 1;
    }
    if (mipCount > fullChain) {
        return fail(error, "DDS mip count larger than the mip chain");
    }

    uint32_t pixelFlags = in.u32(80);
    // The alpha mask counts only when a flag vouches for it; otherwise it is taken as 0, so stray
    // bits in the field cannot make pixels transparent.
    PixelLayout layout{in.u32(88), in.u32(92), in.u32(96), in.u32(100),
                       (pixelFlags & (kPixelAlpha | kPixelAlphaOnly)) ? in.u32(104) : 0};
    bool luminance = (pixelFlags & kPixelLuminance) != 0;
    Format stored = Format::Unknown; // layout of the file's bytes
    Format result = Format::Unknown; // format of the decoded image
    // A four-character code is looked at first and outweighs the mask flags.
    if (pixelFlags & kPixelFourCc) {
        uint32_t code = in.u32(84);
        if (code == fourCc('D', 'X', 'T', '1')) {
            stored = Format::DXT1;
        } else if (code == fourCc('D', 'X', 'T', '3')) {
            stored = Format::DXT3;
        } else if (code == fourCc('D', 'X', 'T', '5')) {
            stored = Format::DXT5;
        } else {
            return fail(error, "unsupported DDS compression");
        }
        result = stored;
    } else if (pixelFlags & (kPixelRgb | kPixelLuminance | kPixelAlphaOnly)) {
        if (layout.bits != 8 && layout.bits != 16 && layout.bits != 24 && layout.bits != 32) {
            return fail(error, "unsupported DDS pixel size");
        }
        // Without a colour flag the colour masks are not meaningful, so they are cleared before
        // the emptiness check and the format lookup.
        if (!(pixelFlags & (kPixelRgb | kPixelLuminance))) {
            layout.red = layout.green = layout.blue = 0; // alpha only
        }
        if (layout.red == 0 && layout.green == 0 && layout.blue == 0 && layout.alpha == 0) {
            return fail(error, "DDS pixel masks are empty");
        }
        // Unknown here is not an error: it marks pixels that convertToArgb must turn into
        // A8R8G8B8.
        stored = directFormat(layout, luminance);
        result = stored != Format::Unknown ? stored : Format::A8R8G8B8;
    } else {
        return fail(error, "unsupported DDS pixel format");
    }

    Image image;
    image.format = result;
    uint64_t offset = kHeaderEnd;
    for (uint32_t i = 0; i < mipCount; ++i) {
        // The shorter side reaches 0 first and is held at 1: level 5 of 300 x 20 is 9 x 1.
        int w = int(width >> i) > 0 ? int(width >> i) : 1;
        int h = int(height >> i) > 0 ? int(height >> i) : 1;
        // Converted layouts are taken as tightly packed rows, without padding.
        uint64_t bytes = stored != Format::Unknown ? imageSize(stored, w, h)
                                                   : uint64_t(w) * uint64_t(h) * (layout.bits / 8);
        // Each level is checked before its buffer is made, so a short file does not cause the
        // allocation.
        if (!in.has(offset, bytes)) {
            return fail(error, "DDS data is cut short");
        }
        ImageLevel& level = image.levels.emplace_back();
        level.width = w;
        level.height = h;
        if (stored != Format::Unknown) {
            level.data.assign(in.at(size_t(offset)), in.at(size_t(offset)) + bytes);
        } else {
            level.data.resize(size_t(w) * size_t(h) * 4);
            convertToArgb(layout, luminance, in.at(size_t(offset)), size_t(w) * size_t(h), level.data.data());
        }
        // Moves by the bytes in the file, not the decoded size: a 4 x 4 level of 24-bit pixels
        // takes 48 bytes here and 64 in the image.
        offset += bytes;
    }
    return image;
}

} // namespace platform::gfx
