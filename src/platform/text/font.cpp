/*
 * Finds a font file through fontconfig, opens it with FreeType and turns lines of text into
 * coverage bitmaps. Opening fixes the pixel size, the line metrics and the tab width; after that,
 * measuring and rendering share one per-character glyph cache, filled on first use, so both see
 * the same advances. Rendering goes over the text twice, first to find how far the ink reaches,
 * then to merge the glyphs into a buffer of that size. Bytes are mapped from Windows-1252 to
 * Unicode just before a glyph is loaded.
 */
#include "platform/text/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstdlib>
#include <strings.h>

namespace platform::text {

namespace {

void setError(std::string* error, std::string text)
{
    if (error) {
        *error = std::move(text);
    }
}

// One FreeType library for the process. It is never closed: faces may be opened until exit, and
// what it holds stays reachable through this pointer.
FT_Library library()
{
    // Initialised once, on the first call; a failure is kept as null and not tried again.
    static FT_Library shared = [] {
        FT_Library l = nullptr;
        return FT_Init_FreeType(&l) == 0 ? l : nullptr;
    }();
    return shared;
}

struct Match {
    std::string file;
    int index = 0;
    std::string family;
    bool embolden = false;
};

// fontconfig's best face for the family, weight and slant; its substitution rules map the
// Windows families onto their metric-compatible replacements.
bool matchFace(std::string_view family, bool bold, bool italic, Match& out)
{
    // Its configuration is released at exit: fontconfig keeps allocations only FcFini frees.
    static bool ready = [] {
        if (FcInit() != FcTrue) {
            return false;
        }
        std::atexit(FcFini);
        return true;
    }();
    if (!ready) {
        return false;
    }
    FcPattern* pattern = FcPatternCreate();
    std::string name(family);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Both substitution passes must run before FcFontMatch: the first applies the configured
    // family rules, the second fills in properties the pattern leaves open.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) {
        return false;
    }
    FcChar8* file = nullptr;
    FcChar8* matchedFamily = nullptr;
    FcBool embolden = FcFalse;
    bool ok = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch;
    if (ok) {
        // The strings belong to the match pattern, so they are copied before it is destroyed.
        out.file = reinterpret_cast<const char*>(file);
        if (FcPatternGetInteger(match, FC_INDEX, 0, &out.index) != FcResultMatch) {
            out.index = 0;
        }
        if (FcPatternGetString(match, FC_FAMILY, 0, &matchedFamily) == FcResultMatch) {
            out.family = reinterpret_cast<const char*>(matchedFamily);
        }
        if (FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden) == FcResultMatch) {
            out.embolden = embolden == FcTrue;
        }
    }
    FcPatternDestroy(match);
    return ok;
}

// Characters 0x80..0x9F of Windows-1252 (0 where the code page leaves a hole).
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

} // namespace

std::string faceFile(std::string_view family, bool bold, bool italic)
{
    Match match;
    // fontconfig may answer with a substitute, so the family it returned is compared with the one
    // asked for, ignoring case. "arial" accepts "Arial", but "Liberation Sans" differs in length
    // and gives an empty result.
    if (!matchFace(family, bold, italic, match) || match.family.size() != family.size() ||
        ::strncasecmp(match.family.c_str(), std::string(family).c_str(), family.size()) != 0) {
        return {};
    }
    return match.file;
}

char32_t codePoint(uint8_t character)
{
    // Only 0x80..0x9F differs from Latin-1, whose values equal their code points: 0x80 becomes
    // 0x20AC, while the hole 0x81 stays 0x81.
    if (character >= 0x80 && character < 0xA0) {
        char16_t c = kWindows1252High[character - 0x80];
        return c ? char32_t(c) : char32_t(character);
    }
    return char32_t(character);
}

struct Font::Face {
    FT_Face face = nullptr;
    bool embolden = false;
    ~Face()
    {
        if (face) {
            FT_Done_Face(face);
        }
    }
};

// One cached character in whole pixels; bitmap holds width * rows coverage bytes without row
// padding. A default one has no advance and no ink.
struct Font::Glyph {
    int advance = 0;
    int left = 0; // bitmap's left edge from the pen
    int top = 0;  // bitmap's top row above the baseline
    int width = 0;
    int rows = 0;
    std::vector<uint8_t> bitmap;
};

std::unique_ptr<Font> Font::open(std::string_view family, int pixelHeight, bool bold, bool italic, std::string* error)
{
    if (pixelHeight <= 0) {
        setError(error, "font size must be positive");
        return nullptr;
    }
    FT_Library lib = library();
    if (!lib) {
        setError(error, "cannot start FreeType");
        return nullptr;
    }
    Match match;
    if (!matchFace(family, bold, italic, match)) {
        setError(error, "no font matches \"" + std::string(family) + "\"");
        return nullptr;
    }
    std::unique_ptr<Font> font(new Font);
    font->m_face = std::make_unique<Face>();
    if (FT_New_Face(lib, match.file.c_str(), match.index, &font->m_face->face) != 0) {
        // Keeps the destructor from closing a face that was never opened.
        font->m_face->face = nullptr;
        setError(error, "cannot open the font file " + match.file);
        return nullptr;
    }
    FT_Face face = font->m_face->face;
    // A bold face fontconfig could only find in regular weight is emboldened per glyph.
    font->m_face->embolden = match.embolden;
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelHeight)) != 0) {
        setError(error, "the font cannot be scaled to " + std::to_string(pixelHeight) + " pixels");
        return nullptr;
    }
    font->m_family = match.family;
    font->m_file = match.file;
    font->m_bold = bold;
    font->m_italic = italic;
    font->m_pixelHeight = pixelHeight;
    // The metrics are in 1/64 pixel and are rounded up: an ascender of 912 (14.25 pixels) gives
    // (912 + 63) >> 6 = 15. The descender is negative below the baseline, hence the sign change.
    font->m_ascent = int((face->size->metrics.ascender + 63) >> 6);
    font->m_descent = int((-face->size->metrics.descender + 63) >> 6);
    font->m_glyphs.resize(256);
    // Tab stops every eight average character widths.
    int average = 0;
    // xAvgCharWidth is in font units, and x_scale turns it into 1/64 pixels. With 2048 units per
    // em at 16 pixels, 904 units become 452, rounded to 7 pixels, so stops lie 56 apart. The
    // fallback to 'x' needs the glyph table and pixel size set above.
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)); os2 && os2->xAvgCharWidth > 0) {
        average = int((FT_MulFix(os2->xAvgCharWidth, face->size->metrics.x_scale) + 32) >> 6);
    }
    if (average <= 0) {
        average = font->glyph('x').advance;
    }
    // At least 1, because tabStop divides by it.
    font->m_tabWidth = std::max(1, average * 8);
    return font;
}

// Defined here because unique_ptr needs Face and Glyph complete to delete them.
Font::~Font() = default;

const Font::Glyph& Font::glyph(uint8_t character)
{
    std::unique_ptr<Glyph>& slot = m_glyphs[character];
    if (slot) {
        return *slot;
    }
    // The blank entry is stored before loading, so a character that fails stays empty with zero
    // advance and is not tried again.
    slot = std::make_unique<Glyph>();
    if (character < 0x20) {
        return *slot; // control characters take no room and show nothing
    }
    FT_Face face = m_face->face;
    if (FT_Load_Char(face, FT_ULong(codePoint(character)), FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL) != 0) {
        return *slot;
    }
    if (m_face->embolden) {
        FT_GlyphSlot_Embolden(face->glyph);
    }
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
        return *slot;
    }
    // FreeType reuses this slot for the next character, so the bitmap is copied. Its rows may be
    // padded, which is why the source steps by pitch and the copy by width.
    const FT_GlyphSlot g = face->glyph;
    slot->advance = int((g->advance.x + 32) >> 6);
    slot->left = g->bitmap_left;
    slot->top = g->bitmap_top;
    slot->width = int(g->bitmap.width);
    slot->rows = int(g->bitmap.rows);
    slot->bitmap.resize(size_t(slot->width) * size_t(slot->rows));
    for (int row = 0; row < slot->rows; ++row) {
        const uint8_t* source = g->bitmap.buffer + ptrdiff_t(row) * g->bitmap.pitch;
        std::copy(source, source + slot->width, slot->bitmap.begin() + ptrdiff_t(row) * slot->width);
    }
    return *slot;
}

// A pen already on a stop moves to the next one: with a tab width of 56, 55 gives 56 and 56 gives
// 112.
int Font::tabStop(int pen) const { return (pen / m_tabWidth + 1) * m_tabWidth; }

int Font::measure(std::string_view text)
{
    int pen = 0;
    for (char c : text) {
        pen = c == '\t' ? tabStop(pen) : pen + glyph(uint8_t(c)).advance;
    }
    return pen;
}

void Font::render(std::string_view text, Coverage& out)
{
    // The ink may reach beyond the advance box on either side.
    int pen = 0;
    int minX = 0;
    int maxX = 0;
    for (char c : text) {
        if (c == '\t') {
            pen = tabStop(pen);
            continue;
        }
        const Glyph& g = glyph(uint8_t(c));
        if (g.width > 0) {
            minX = std::min(minX, pen + g.left);
            maxX = std::max(maxX, pen + g.left + g.width);
        }
        pen += g.advance;
    }
    maxX = std::max(maxX, pen);

    // A first glyph with left = -2 makes minX -2 and originX 2, so its bitmap starts in column 0.
    out.originX = -minX;
    out.width = maxX - minX;
    out.height = lineHeight();
    out.alpha.assign(size_t(out.width) * size_t(out.height), 0);
    pen = out.originX;
    for (char c : text) {
        if (c == '\t') {
            // Stops are counted from the pen's start, not from the widened left edge, so they
            // agree with the first pass.
            pen = out.originX + tabStop(pen - out.originX);
            continue;
        }
        const Glyph& g = glyph(uint8_t(c));
        int top = m_ascent - g.top; // row of the bitmap's first row within the line
        for (int row = 0; row < g.rows; ++row) {
            int y = top + row;
            if (y < 0 || y >= out.height) {
                continue; // accents above the ascent line, tails below the descent
            }
            const uint8_t* source = g.bitmap.data() + ptrdiff_t(row) * g.width;
            uint8_t* target = out.alpha.data() + ptrdiff_t(y) * out.width + pen + g.left;
            for (int x = 0; x < g.width; ++x) {
                // Neighbouring glyph boxes can overlap; taking the larger value keeps a clear
                // pixel from erasing ink already drawn.
                target[x] = std::max(target[x], source[x]);
            }
        }
        pen += g.advance;
    }
}

} // namespace platform::text
