#pragma once
// Glyph rasterising for text drawn on the render target: a face found by name through fontconfig
// (so "Arial" resolves to a metric-compatible face such as Liberation Sans), opened with FreeType
// at a pixel size and rendered antialiased into 8-bit coverage bitmaps. The caller puts the
// bitmaps on the screen (the scene draws them through the graphics device).
//
// Text is one line of 8-bit characters in the program's code page (Windows-1252, of which
// Latin-1 is a part). Tabs advance to the next stop of eight average character widths. Glyph
// advances are whole pixels and no kerning is applied, as the system's own text drawing did.
//
// GUI thread only: the FreeType library is shared by all fonts.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::text {

// A line of text as coverage: `width` x `height` bytes, rows top first, 0 clear .. 255 covered.
// Row 0 is the top of the line (the ascent line); the pen starts at column `originX` (glyphs
// that reach left of the pen, such as an italic 'j', are kept by moving the origin right).
struct Coverage {
    int width = 0;
    int height = 0;
    int originX = 0;
    std::vector<uint8_t> alpha;
};

class Font {
public:
    // The face that best matches the family name (fontconfig's choice when the family is not
    // installed), bold and/or italic, with an em height of pixelHeight pixels (the character
    // height, not counting the line gap). Null with *error set when no face can be opened or
    // the size is not positive.
    static std::unique_ptr<Font> open(std::string_view family, int pixelHeight, bool bold, bool italic,
                                      std::string* error = nullptr);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // The face actually used ("Liberation Sans") and its file.
    const std::string& familyName() const { return m_family; }
    const std::string& fileName() const { return m_file; }
    bool isBold() const { return m_bold; }
    bool isItalic() const { return m_italic; }

    int pixelHeight() const { return m_pixelHeight; }
    // Pixels from the top of a line to the baseline, and from the baseline to its bottom.
    int ascent() const { return m_ascent; }
    int descent() const { return m_descent; }
    // Height of one line: ascent + descent.
    int lineHeight() const { return m_ascent + m_descent; }

    // Width of one line in pixels (the sum of the advances, tabs expanded).
    int measure(std::string_view text);
    // The line rendered: measure(text) x lineHeight() pixels, widened by any glyph that reaches
    // beyond its advance box.
    void render(std::string_view text, Coverage& out);

private:
    struct Glyph;
    struct Face;

    Font() = default;
    const Glyph& glyph(uint8_t character);
    int tabStop(int pen) const;

    std::unique_ptr<Face> m_face;
    std::string m_family;
    std::string m_file;
    bool m_bold = false;
    bool m_italic = false;
    int m_pixelHeight = 0;
    int m_ascent = 0;
    int m_descent = 0;
    int m_tabWidth = 0;
    std::vector<std::unique_ptr<Glyph>> m_glyphs; // by character, loaded on first use
};

// The file of an installed face of the family (regular or bold, upright or italic), for code that
// loads the face itself; empty when no face of that family is installed (fontconfig's substitutes,
// such as Liberation Sans for "Arial", do not count).
std::string faceFile(std::string_view family, bool bold = false, bool italic = false);

// The Unicode code point of a character of the program's code page (Windows-1252).
char32_t codePoint(uint8_t character);

} // namespace platform::text
