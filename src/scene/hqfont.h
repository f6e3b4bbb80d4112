#pragma once
// Text drawn straight onto the render target. Positions are given in the 640 x 480 virtual
// screen and scaled to pixels; the font's pixel height follows the back buffer so text keeps its
// size relative to the screen. The glyphs come from the text service (FreeType; "Arial" resolves
// to a metric-compatible face) and are drawn through the device as a textured quad.
//
// Drawing leaves the device's states as it found them: the outermost BeginDraw takes note of the
// states the text needs and the outermost EndDraw puts them back, so text may be drawn between
// any two 3D passes. Each drawing call opens its own bracket when none is open.

#include "platform/text/font.h"
#include "scene/d3dbase.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class HQFont : public D3DBase {
public:
    static constexpr int kBold = 1;
    static constexpr int kItalic = 2;
    // Logical pixels per inch of the point-to-pixel conversion.
    static constexpr int kPixelsPerInch = 96;

    // A font of the face, size in points and flags (kBold, kItalic). Its glyphs are made when
    // the device objects are restored.
    HQFont(SceneContext& scene, const char* faceName, unsigned pointSize, int flags);
    ~HQFont() override;

    // Open and close the scene's drawing bracket (shared by its fonts); nested calls only count.
    // BeginDraw is false without a device.
    static bool BeginDraw(SceneContext& scene);
    static void EndDraw(SceneContext& scene);

    // One line with its top-left corner at (x, y); the colour's alpha is ignored. 0, or kFail
    // (drawing nothing) when the font is not made or there is no device.
    Result Draw(float x, float y, uint32_t colour, const char* text);
    // One line whose right edge is at x, top at y.
    Result DrawRight(float x, float y, uint32_t colour, const char* text);
    // One line centred on (x, y).
    Result DrawCentered(float x, float y, uint32_t colour, const char* text);
    // The same, the whole line faded by `opacity` (0 unseen .. 1 as above): text that fades with
    // what it is written on.
    Result DrawCentered(float x, float y, uint32_t colour, const char* text, float opacity);
    // The size of one line in 640 x 480 units (0 by 0 on failure).
    Result Measure(const char* text, float& width, float& height);
    // printf into a 256-byte buffer (at most 255 characters), then Draw / DrawCentered.
    static Result Printf(HQFont* font, float x, float y, uint32_t colour, const char* format, ...)
        __attribute__((format(printf, 5, 6)));
    static Result PrintfCentered(HQFont* font, float x, float y, uint32_t colour, const char* format, ...)
        __attribute__((format(printf, 5, 6)));

    // Further operations.
    // The size of one line in pixels.
    Result MeasurePixels(const char* text, int& width, int& height);
    // Text wrapped at blanks into the box (x0, y0)-(x1, y1) as an edit control shows it: line
    // breaks kept, a word wider than the box broken, lines that would not fit whole left out.
    Result DrawWrapped(float x0, float y0, float x1, float y1, uint32_t colour, const char* text);
    // A box filled with half-transparent grey, framed `border` units wide (top and left edges
    // in topLeft, bottom and right in bottomRight), with the text centred in it or 2 units from
    // its top-left corner.
    Result DrawFramedBox(float x0, float y0, float x1, float y1, float border, uint32_t topLeft, uint32_t bottomRight,
                         uint32_t textColour, const char* text, bool centred);

    // Creates the glyph source for the back buffer's size (none when no bracket can be opened);
    // always 0.
    Result RestoreDeviceObjects() override;
    // Drops the glyph source and the glyph texture; 0.
    Result InvalidateDeviceObjects() override;

    const std::string& GetFaceName() const { return m_FaceName; }
    unsigned GetPointSize() const { return m_PointSize; }
    int GetFlags() const { return m_Flags; }
    bool IsCreated() const { return m_Font != nullptr; }
    // The em height in pixels of the font made for the current back buffer (0 when not made).
    int GetPixelHeight() const { return m_Font ? m_Font->pixelHeight() : 0; }
    // The em height for a point size on a back buffer (the arithmetic of RestoreDeviceObjects).
    static int PixelHeightFor(unsigned pointSize, int backBufferWidth, int backBufferHeight);

private:
    // Runs the work inside a drawing bracket: kFail without the font or a bracket, else 0.
    template <class Work>
    Result WithBracket(Work&& work);
    // Draws a line with its top-left corner at the pixel (px, py); the bracket is open.
    void DrawLinePixels(int px, int py, uint32_t colour, std::string_view text, float opacity = 1.0f);
    void DrawWrappedPixels(float x0, float y0, float x1, float y1, uint32_t colour, std::string_view text);

    std::string m_FaceName;
    std::unique_ptr<platform::text::Font> m_Font;
    unsigned m_PointSize;
    int m_Flags;
    // The lines drawn lately, each in a texture of its own (white, its alpha the coverage, so any
    // colour tints it): a line drawn again, as most are from frame to frame, is neither rendered
    // nor uploaded again, and no texture that a draw still waiting on the device reads is ever
    // rewritten (which would make the device finish its work first). The least recently drawn
    // line goes when the cache is full; all go with the device objects.
    struct CachedLine {
        std::shared_ptr<platform::gfx::Texture> texture;
        int width = 0;
        int height = 0;
        int originX = 0;
        uint64_t lastUse = 0;
    };
    static constexpr size_t kCachedLines = 160;
    const CachedLine* CachedLinePixels(std::string_view text);

    std::unordered_map<std::string, CachedLine> m_Lines;
    uint64_t m_LineUses = 0;
    platform::text::Coverage m_Coverage;
    std::vector<uint32_t> m_Pixels;
};
