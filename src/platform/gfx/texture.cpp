/*
 * Creates GL textures, fills their levels and makes missing mip levels. Device::createTexture
 * settles the level count, allocates storage and leaves the new texture bound;
 * createTextureFromImage builds on it and sends the image's levels through Texture::uploadLevel.
 * Texture::upload checks a rectangle, binds the texture and calls the same uploadLevel, which
 * copies, converts or decodes depending on the two formats. uploadLevel itself never binds, so its
 * caller must have the texture bound on the active unit. DXT textures are held either compressed
 * or decoded to 32-bit pixels, and m_softwareDecoded records which.
 */
#include "platform/gfx/device.h"
#include "platform/gfx/devicecore.h"
#include "platform/gfx/image.h"

#include <algorithm>
#include <bit>

namespace platform::gfx {

namespace detail {

GlFormat glFormatOf(Format format, bool softwareDxt)
{
    switch (format) {
    case Format::A8R8G8B8:
        // With GL_BGRA the _REV type reads a pixel as one 32-bit word, blue in the low byte and
        // alpha in the top one, so 0xAARRGGBB words go in without reordering.
        return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV};
    case Format::X8R8G8B8: // the RGB internal format drops the unused byte
        return {GL_RGB8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV};
    case Format::R5G6B5:
        return {GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
    case Format::X1R5G5B5:
        return {GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
    case Format::A1R5G5B5:
        return {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
    case Format::A4R4G4B4:
        return {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
    case Format::L8:
        return {GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE};
    case Format::A8L8:
        return {GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE};
    case Format::DXT1:
    case Format::DXT3:
    case Format::DXT5:
        if (softwareDxt) {
            return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV};
        }
        // Format and type stay 0 because the compressed upload calls take only the internal
        // format.
        return {format == Format::DXT1   ? GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
                : format == Format::DXT3 ? GL_COMPRESSED_RGBA_S3TC_DXT3_EXT
                                         : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT,
                0, 0};
    // The zero internalFormat is what createTexture tests to refuse a format it cannot hold.
    default:
        return {};
    }
}

} // namespace detail

namespace {

// Halves the size once per level and stops at 1, so a 64x16 texture has a level 5 of 2x1 (16 >> 5
// is 0, raised to 1).
int levelSize(int size, int level)
{
    int s = size >> level;
    return s > 0 ? s : 1;
}

// Counts the levels down to 1x1 from the longer side: 256x64 gives bit_width(256) = 9, for the
// sizes 256, 128 and so on to 1.
int fullChain(int width, int height)
{
    return std::bit_width(unsigned(std::max(width, height)));
}

// Tells whether source bytes can go to GL unconverted. The test is one-sided: A8R8G8B8 into
// X8R8G8B8 passes, but X8R8G8B8 into A8R8G8B8 does not, because the unused byte would then be
// taken as alpha.
bool sameLayout(Format a, Format b)
{
    // X formats hold the same bytes as their A twins; the texture's own format decides the alpha.
    auto base = [](Format f) {
        return f == Format::X8R8G8B8 ? Format::A8R8G8B8 : f == Format::X1R5G5B5 ? Format::A1R5G5B5 : f;
    };
    return base(a) == base(b) && (a == b || (a != Format::X8R8G8B8 && a != Format::X1R5G5B5));
}

} // namespace

Texture::Texture(std::shared_ptr<detail::DeviceCore> core, int width, int height, Format format, int levels)
    : m_core(std::move(core)), m_width(width), m_height(height), m_format(format), m_levels(levels)
{
}

// The shared core may outlive its device, so the GL name is deleted only while alive is set; after
// that no GL call is made.
Texture::~Texture()
{
    if (m_core && m_core->alive && m_name) {
        GLuint name = m_name;
        glDeleteTextures(1, &name);
    }
}

int Texture::levelWidth(int level) const { return levelSize(m_width, level); }
int Texture::levelHeight(int level) const { return levelSize(m_height, level); }

// The rectangle is half-open and in pixels of the target level; null means the whole level, and an
// empty or overhanging one is refused. kAllLevels writes level 0 and derives the others from it.
Result Texture::upload(const void* source, Format sourceFormat, uint32_t sourcePitch, const Rect* dest, int level)
{
    if (!m_core || !m_core->alive || !m_name || !source) {
        return kInvalidCall;
    }
    bool all = level == kAllLevels;
    int target = all ? 0 : level;
    if (target < 0 || target >= m_levels) {
        return kInvalidCall;
    }
    Rect rect = dest ? *dest : Rect{0, 0, levelWidth(target), levelHeight(target)};
    if (rect.left < 0 || rect.top < 0 || rect.right > levelWidth(target) || rect.bottom > levelHeight(target) ||
        rect.left >= rect.right || rect.top >= rect.bottom) {
        return kInvalidCall;
    }
    m_core->gl.activeTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_name);
    // Set before the upload is tried, because the binding on unit 0 has changed even if
    // uploadLevel then refuses the data.
    m_core->bindingsDisturbed = true;
    Result r = uploadLevel(source, sourceFormat, sourcePitch, rect, target);
    // GL-compressed storage is left out, so there kAllLevels changes level 0 alone and the smaller
    // levels keep their contents.
    if (r == kOk && all && m_levels > 1 && (!isCompressed(m_format) || m_softwareDecoded)) {
        m_core->gl.generateMipmap(GL_TEXTURE_2D);
    }
    return r;
}

Result Texture::uploadLevel(const void* source, Format sourceFormat, uint32_t sourcePitch, const Rect& rect, int level)
{
    const auto* src = static_cast<const uint8_t*>(source);
    int w = rect.right - rect.left, h = rect.bottom - rect.top;
    int lw = levelWidth(level), lh = levelHeight(level);
    // Rows are packed without padding: three 2-byte pixels take 6 bytes, where GL's default
    // alignment of 4 would step 8 and skew each following row.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);

    if (isCompressed(sourceFormat) || isCompressed(m_format)) {
        // A compressed texture takes only its own format, as nothing here encodes blocks. A
        // compressed source for an uncompressed texture goes on and is decoded below.
        if (isCompressed(m_format) && sourceFormat != m_format) {
            return kInvalidCall;
        }
        // Blocks are 4x4 pixels, so edges must fall on multiples of 4 unless they are the level's
        // own right or bottom edge. In a level 10 wide, 8 to 10 is accepted and 4 to 6 is refused.
        bool aligned = rect.left % 4 == 0 && rect.top % 4 == 0 && (rect.right % 4 == 0 || rect.right == lw) &&
                       (rect.bottom % 4 == 0 || rect.bottom == lh);
        if (!aligned) {
            return kInvalidCall;
        }
        // Gather the rectangle's whole blocks into one tight run.
        size_t tightPitch = rowPitch(sourceFormat, w);
        // A partial block row counts as a whole one: h = 6 gives 2. For compressed data
        // sourcePitch is the distance between block rows, not pixel rows.
        size_t blockRows = size_t((h + 3) / 4);
        if (sourcePitch < tightPitch) {
            return kInvalidCall;
        }
        std::vector<uint8_t> blocks(tightPitch * blockRows);
        for (size_t row = 0; row < blockRows; ++row) {
            std::copy_n(src + row * sourcePitch, tightPitch, blocks.data() + row * tightPitch);
        }
        if (isCompressed(m_format) && !m_softwareDecoded) {
            detail::GlFormat f = detail::glFormatOf(m_format, false);
            m_core->gl.compressedTexSubImage2D(GL_TEXTURE_2D, level, rect.left, rect.top, w, h, GLenum(f.internalFormat),
                                               GLsizei(blocks.size()), blocks.data());
            return glGetError() == GL_NO_ERROR ? kOk : kFail;
        }
        std::vector<uint32_t> argb = decodeCompressed(sourceFormat, blocks.data(), w, h);
        if (isCompressed(m_format)) { // held decoded as A8R8G8B8
            glTexSubImage2D(GL_TEXTURE_2D, level, rect.left, rect.top, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                            argb.data());
            return kOk;
        }
        // Recurses just once: the decoded pixels and the texture's format are both uncompressed by
        // now, so the call takes the path below.
        return uploadLevel(argb.data(), Format::A8R8G8B8, uint32_t(w) * 4, rect, level);
    }

    int srcBpp = bytesPerPixel(sourceFormat);
    if (srcBpp == 0 || sourcePitch < uint32_t(w) * uint32_t(srcBpp)) {
        return kInvalidCall;
    }
    detail::GlFormat f = detail::glFormatOf(m_format, m_core->softwareDxt);
    // GL takes the row length in pixels, so the pitch must divide evenly: 1024 bytes at 4 bytes
    // per pixel is 256, while a pitch of 1026 goes through the conversion below.
    if (sameLayout(sourceFormat, m_format) && sourcePitch % uint32_t(srcBpp) == 0) {
        glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(sourcePitch / uint32_t(srcBpp)));
        glTexSubImage2D(GL_TEXTURE_2D, level, rect.left, rect.top, w, h, f.format, f.type, src);
        // Row length is global GL state; left set, it would make later uploads of tight rows step
        // too far.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        return kOk;
    }
    int dstBpp = bytesPerPixel(m_format);
    std::vector<uint8_t> converted(size_t(w) * size_t(h) * size_t(dstBpp));
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = src + size_t(y) * sourcePitch;
        uint8_t* out = converted.data() + size_t(y) * size_t(w) * size_t(dstBpp);
        for (int x = 0; x < w; ++x) {
            argbToPixel(m_format, pixelToArgb(sourceFormat, row + size_t(x) * size_t(srcBpp)), out + size_t(x) * size_t(dstBpp));
        }
    }
    glTexSubImage2D(GL_TEXTURE_2D, level, rect.left, rect.top, w, h, f.format, f.type, converted.data());
    return kOk;
}

// Returns null for an unsupported format, a side outside 1 to maxTextureSize, a negative level
// count or a GL error. A count of 0, or one beyond the full chain, gives the full chain.
std::shared_ptr<Texture> Device::createTexture(int width, int height, Format format, int levels)
{
    bool softwareDxt = m_core->softwareDxt;
    detail::GlFormat f = detail::glFormatOf(format, softwareDxt);
    if (f.internalFormat == 0 || width <= 0 || height <= 0 || width > m_core->maxTextureSize ||
        height > m_core->maxTextureSize || levels < 0) {
        return nullptr;
    }
    int chain = fullChain(width, height);
    int count = (levels == 0 || levels > chain) ? chain : levels;
    std::shared_ptr<Texture> texture(new Texture(m_core, width, height, format, count));
    texture->m_softwareDecoded = isCompressed(format) && softwareDxt;

    // Drains older errors so that the check at the end reports only those raised by this creation.
    while (glGetError() != GL_NO_ERROR) {
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    // Stored before any allocation, so that on a failed return the Texture destructor deletes the
    // GL name.
    texture->m_name = name;
    m_gl->activeTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, name);
    m_stagesDirty = true; // the unit's binding changed behind the shadow
    for (int level = 0; level < count; ++level) {
        int lw = levelSize(width, level), lh = levelSize(height, level);
        if (isCompressed(format) && !softwareDxt) {
            // Compressed levels start as zeroed blocks of the exact size GL expects; the
            // uncompressed branch passes null and leaves the pixels undefined until an upload.
            std::vector<uint8_t> zeros(imageSize(format, lw, lh));
            m_gl->compressedTexImage2D(GL_TEXTURE_2D, level, GLenum(f.internalFormat), lw, lh, 0, GLsizei(zeros.size()),
                                       zeros.data());
        } else {
            glTexImage2D(GL_TEXTURE_2D, level, f.internalFormat, lw, lh, 0, f.format, f.type, nullptr);
        }
    }
    // GL's default maximum level is 1000, so a chain that ends before 1x1 would count as
    // incomplete under mipmap filtering and not be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, count - 1);
    if (glGetError() != GL_NO_ERROR) {
        return nullptr;
    }
    return texture;
}

std::shared_ptr<Texture> Device::createTextureFromImage(const Image& image, int levels)
{
    if (image.levels.empty() || levels < 0) {
        return nullptr;
    }
    int chain = fullChain(image.width(), image.height());
    int want = (levels == 0 || levels > chain) ? chain : levels;
    int given = int(image.levels.size());
    bool gpuCompressed = isCompressed(image.format) && !m_core->softwareDxt;
    if (gpuCompressed && given < want) {
        want = given; // compressed levels cannot be made on the GPU
    }
    std::shared_ptr<Texture> texture = createTexture(image.width(), image.height(), image.format, want);
    if (!texture) {
        return nullptr;
    }
    glBindTexture(GL_TEXTURE_2D, texture->m_name);
    // Levels beyond want are ignored when the image brings more than were asked for.
    for (int level = 0; level < std::min(want, given); ++level) {
        const ImageLevel& l = image.levels[size_t(level)];
        // uploadLevel sees only a pointer and a pitch, so the length of the data has to be checked
        // here, along with the level's place in the halving chain.
        if (l.width != texture->levelWidth(level) || l.height != texture->levelHeight(level) ||
            l.data.size() < imageSize(image.format, l.width, l.height)) {
            return nullptr;
        }
        Rect whole{0, 0, l.width, l.height};
        if (texture->uploadLevel(l.data.data(), image.format, uint32_t(rowPitch(image.format, l.width)), whole, level) != kOk) {
            return nullptr;
        }
    }
    if (given < want) {
        // The missing levels are made here rather than by the driver: a software renderer builds
        // each texture's chain with draws of its own that cost far more than the texture itself
        // (tens of milliseconds apiece, hundreds for a landscape), while the box filter below is
        // the one drivers use and takes a fraction of a millisecond.
        // Each level is handed over as 8-bit channels, as the driver's filter would write it, and
        // the texture keeps what its own format holds of it.
        int w = image.levels[size_t(given - 1)].width, h = image.levels[size_t(given - 1)].height;
        std::vector<uint32_t> argb = image.argbPixels(size_t(given - 1));
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        for (int level = given; level < want; ++level) {
            // w and h still describe the previous level here, as halveArgb needs; they move to the
            // new level only afterwards.
            argb = halveArgb(argb, w, h);
            w = texture->levelWidth(level);
            h = texture->levelHeight(level);
            glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, argb.data());
        }
        if (glGetError() != GL_NO_ERROR) {
            return nullptr;
        }
    }
    return texture;
}

} // namespace platform::gfx
