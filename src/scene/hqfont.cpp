/*
 * Draws lines of text as textured quads and works out their size. A public text call goes through
 * WithBracket, which checks the font and opens the scene's shared bracket, then turns virtual
 * coordinates into pixels and hands each line to DrawLinePixels. That asks CachedLinePixels for
 * the line's texture, which is rendered and uploaded on a miss, then sets the text states and
 * draws. The bracket lives in the SceneContext, so nested calls from several fonts share one saved
 * set of states. RestoreDeviceObjects has to run with a device present before text can be drawn or
 * measured.
 */
#include "scene/hqfont.h"

#include "foundation/textformat.h"
#include "scene/scenecontext.h"

#include <algorithm>
#include <cstdarg>
#include <cmath>
#include <cstdio>

using platform::gfx::Device;
using platform::gfx::TextureStageState;
using RS = platform::gfx::RenderState;

namespace {

// The device states text drawing sets, with the values it needs.
struct RenderSetting {
    RS state;
    uint32_t value;
};
struct StageSetting {
    int stage;
    TextureStageState state;
    uint32_t value;
};

// saveStates and restoreStates match these entries to the saved values by index, so a state added
// here is saved and put back without further changes. A state that text drawing sets elsewhere
// would leak into the scene.
constexpr RenderSetting kTextRenderStates[] = {
    {RS::AlphaBlendEnable, 1},
    {RS::SrcBlend, uint32_t(platform::gfx::Blend::SrcAlpha)},
    {RS::DestBlend, uint32_t(platform::gfx::Blend::InvSrcAlpha)},
    {RS::AlphaTestEnable, 0},
    {RS::ZEnable, uint32_t(platform::gfx::ZBuffer::Off)},
    {RS::CullMode, uint32_t(platform::gfx::Cull::None)},
    {RS::FillMode, uint32_t(platform::gfx::Fill::Solid)},
    {RS::StencilEnable, 0},
};

// Stage 0 multiplies the texture by the vertex colour, for both colour and alpha, and stage 1 is
// switched off so that no second texture joins in. Point filtering is enough because a line is
// drawn one texel to one pixel.
constexpr StageSetting kTextStageStates[] = {
    {0, TextureStageState::ColorOp, uint32_t(platform::gfx::TextureOp::Modulate)},
    {0, TextureStageState::ColorArg1, uint32_t(platform::gfx::TextureArg::Texture)},
    {0, TextureStageState::ColorArg2, uint32_t(platform::gfx::TextureArg::Diffuse)},
    {0, TextureStageState::AlphaOp, uint32_t(platform::gfx::TextureOp::Modulate)},
    {0, TextureStageState::AlphaArg1, uint32_t(platform::gfx::TextureArg::Texture)},
    {0, TextureStageState::AlphaArg2, uint32_t(platform::gfx::TextureArg::Diffuse)},
    {0, TextureStageState::MinFilter, uint32_t(platform::gfx::MinFilter::Point)},
    {0, TextureStageState::MagFilter, uint32_t(platform::gfx::MagFilter::Point)},
    {0, TextureStageState::MipFilter, uint32_t(platform::gfx::MipFilter::None)},
    {0, TextureStageState::AddressU, uint32_t(platform::gfx::TextureAddress::Clamp)},
    {0, TextureStageState::AddressV, uint32_t(platform::gfx::TextureAddress::Clamp)},
    {1, TextureStageState::ColorOp, uint32_t(platform::gfx::TextureOp::Disable)},
    {1, TextureStageState::AlphaOp, uint32_t(platform::gfx::TextureOp::Disable)},
};

// What the open bracket finds on the device, put back when it closes.
void saveStates(Device& d, TextBracket& saved)
{
    saved.renderStates.resize(std::size(kTextRenderStates));
    saved.stageStates.resize(std::size(kTextStageStates));
    for (size_t i = 0; i < std::size(kTextRenderStates); ++i) {
        saved.renderStates[i] = d.renderState(kTextRenderStates[i].state);
    }
    for (size_t i = 0; i < std::size(kTextStageStates); ++i) {
        saved.stageStates[i] = d.textureStageState(kTextStageStates[i].stage, kTextStageStates[i].state);
    }
    saved.texture = d.texture(0);
    saved.viewport = d.viewport();
}

void restoreStates(Device& d, TextBracket& saved)
{
    for (size_t i = 0; i < std::size(kTextRenderStates); ++i) {
        d.setRenderState(kTextRenderStates[i].state, saved.renderStates[i]);
    }
    for (size_t i = 0; i < std::size(kTextStageStates); ++i) {
        d.setTextureStageState(kTextStageStates[i].stage, kTextStageStates[i].state, saved.stageStates[i]);
    }
    // The texture and the viewport are not in the tables, so they are put back by hand.
    d.setTexture(0, std::move(saved.texture));
    d.setViewport(saved.viewport);
}

// Text reaches the whole render target, whatever viewport the scene left.
void applyTextStates(Device& d)
{
    for (const RenderSetting& s : kTextRenderStates) {
        d.setRenderState(s.state, s.value);
    }
    for (const StageSetting& s : kTextStageStates) {
        d.setTextureStageState(s.stage, s.state, s.value);
    }
    d.setViewport({0, 0, uint32_t(d.width()), uint32_t(d.height()), 0.0f, 1.0f});
}

// Opens a bracket for one drawing call and closes it again.
class Bracket {
public:
    explicit Bracket(SceneContext& scene) : m_scene(scene), m_open(HQFont::BeginDraw(scene)) {}
    ~Bracket()
    {
        if (m_open) {
            HQFont::EndDraw(m_scene);
        }
    }
    // A copy would close the same bracket a second time and upset the nesting count.
    Bracket(const Bracket&) = delete;
    Bracket& operator=(const Bracket&) = delete;
    explicit operator bool() const { return m_open; }

private:
    SceneContext& m_scene;
    bool m_open;
};

// The cast drops the fraction: x = 100.5 at a scale of 1.5 is 150.75 and gives pixel 150.
int pixelX(const SceneContext& scene, float x) { return int(x * scene.scaleX); }
int pixelY(const SceneContext& scene, float y) { return int(y * scene.scaleY); }

// MulDiv: a x b / c rounded to the nearest integer.
int mulDiv(int a, int b, int c) { return int(std::lround(double(a) * double(b) / double(c))); }

// Gives 128 for 100 and 64 for 64; zero and negative sizes give 1.
int roundUpPowerOfTwo(int v)
{
    int p = 1;
    while (p < v) {
        p *= 2;
    }
    return p;
}

} // namespace

HQFont::HQFont(SceneContext& scene, const char* faceName, unsigned pointSize, int flags)
    : D3DBase(scene), m_FaceName(faceName ? faceName : ""), m_PointSize(pointSize), m_Flags(flags)
{
}

HQFont::~HQFont() = default;

bool HQFont::BeginDraw(SceneContext& scene)
{
    TextBracket& bracket = scene.textBracket;
    // Only the outermost call saves. Saving again here would overwrite the scene's states with
    // those the text has set.
    if (bracket.nesting > 0) {
        ++bracket.nesting;
        return scene.renderDevice != nullptr;
    }
    if (!scene.renderDevice) {
        return false;
    }
    // The text states are not set here; DrawLinePixels sets them for each line.
    saveStates(*scene.renderDevice, bracket);
    bracket.nesting = 1;
    return true;
}

void HQFont::EndDraw(SceneContext& scene)
{
    TextBracket& bracket = scene.textBracket;
    if (bracket.nesting > 1) {
        --bracket.nesting;
        return;
    }
    if (bracket.nesting == 1) {
        if (scene.renderDevice) {
            restoreStates(*scene.renderDevice, bracket);
        }
        // Without a device nothing was restored and the saved texture is still held, so it is let
        // go here in either case.
        bracket.texture.reset();
        bracket.nesting = 0;
    }
}

int HQFont::PixelHeightFor(unsigned pointSize, int backBufferWidth, int backBufferHeight)
{
    const float scaleX = float(backBufferWidth / 640.0);
    const float scaleY = float(backBufferHeight / 480.0);
    const float aspect = scaleX / scaleY;
    // The narrower scale wins. 12 points on 1920 x 1080 use the vertical 2.25 and give 27, then 27
    // * 96 / 72 = 36 pixels; on 800 x 1200 the aspect of 0.5 brings 2.5 down to 1.25, giving 15
    // and then 20 pixels. The size is cut to a whole number before the conversion, so 10 points on
    // 1920 x 1080 become 22, not 22.5, and end at 29 pixels.
    const int size = int(float(pointSize) * scaleY * std::min(aspect, 1.0f));
    return mulDiv(size, kPixelsPerInch, 72);
}

HQFont::Result HQFont::RestoreDeviceObjects()
{
    InvalidateDeviceObjects();
    // The bracket serves here as the test for a device, whose size the next step reads.
    if (!BeginDraw(m_Scene)) {
        return 0; // drawing fails until the next restore
    }
    const int pixelHeight = PixelHeightFor(m_PointSize, m_Scene.renderDevice->width(), m_Scene.renderDevice->height());
    EndDraw(m_Scene);
    m_Font = platform::text::Font::open(m_FaceName, pixelHeight, (m_Flags & kBold) != 0, (m_Flags & kItalic) != 0);
    return 0;
}

HQFont::Result HQFont::InvalidateDeviceObjects()
{
    m_Font.reset();
    // The cache is keyed by the text alone, so lines kept from a font of another height would be
    // found and drawn at the wrong size.
    m_Lines.clear();
    return 0;
}

// Finds the line's texture or makes it. Null means that the line has no pixels or that its texture
// could not be made or filled; neither is remembered, so the next call tries again. The pointer
// leads into m_Lines and holds until that entry is evicted or the cache is cleared, so use it
// before asking for another line.
const HQFont::CachedLine* HQFont::CachedLinePixels(std::string_view text)
{
    const std::string key(text);
    if (auto found = m_Lines.find(key); found != m_Lines.end()) {
        // The counter grows with each use, so the smallest lastUse marks the line unused for
        // longest.
        found->second.lastUse = ++m_LineUses;
        return &found->second;
    }
    m_Font->render(text, m_Coverage);
    const int w = m_Coverage.width;
    const int h = m_Coverage.height;
    if (w <= 0 || h <= 0) {
        return nullptr;
    }
    CachedLine line;
    line.texture = m_Scene.renderDevice->createTexture(roundUpPowerOfTwo(w), roundUpPowerOfTwo(h),
                                                       platform::gfx::Format::A8R8G8B8, 1);
    if (!line.texture) {
        return nullptr;
    }
    // White glyphs whose alpha is the coverage, tinted by the vertex colour.
    m_Pixels.resize(size_t(w) * size_t(h));
    // Half coverage, 128, becomes 0x80FFFFFF.
    for (size_t i = 0; i < m_Pixels.size(); ++i) {
        m_Pixels[i] = uint32_t(m_Coverage.alpha[i]) << 24 | 0x00FFFFFF;
    }
    // The texture may be larger than the line, so only its top-left w x h texels are filled; the
    // quad's u1 and v1 stop at the same edge.
    const platform::gfx::Rect rect{0, 0, w, h};
    if (line.texture->upload(m_Pixels.data(), platform::gfx::Format::A8R8G8B8, uint32_t(w) * 4, &rect, 0) !=
        platform::gfx::kOk) {
        return nullptr;
    }
    line.width = w;
    line.height = h;
    // DrawLinePixels takes this off the x position: with an origin of 2, a line asked for at pixel
    // 100 has its quad start at pixel 98.
    line.originX = m_Coverage.originX;
    line.lastUse = ++m_LineUses;
    // Room is made only once the new line is complete, so a failed upload costs no cached line.
    // The search walks the whole map, but just on a miss with a full cache.
    if (m_Lines.size() >= kCachedLines) {
        auto oldest = m_Lines.begin();
        for (auto it = m_Lines.begin(); it != m_Lines.end(); ++it) {
            if (it->second.lastUse < oldest->second.lastUse) {
                oldest = it;
            }
        }
        m_Lines.erase(oldest);
    }
    return &m_Lines.emplace(key, std::move(line)).first->second;
}

void HQFont::DrawLinePixels(int px, int py, uint32_t colour, std::string_view text, float opacity)
{
    Device& d = *m_Scene.renderDevice;
    const CachedLine* line = CachedLinePixels(text);
    if (!line) {
        return;
    }
    const int w = line->width;
    const int h = line->height;
    // Set for each line, since other drawing may have changed the states while an outer bracket
    // was open.
    applyTextStates(d);
    d.setTexture(0, line->texture);
    // Pixel centres lie on whole coordinates: the quad's edges half a pixel before them put
    // texel i exactly on pixel i.
    const float x0 = float(px - line->originX) - 0.5f;
    const float y0 = float(py) - 0.5f;
    const float x1 = x0 + float(w);
    const float y1 = y0 + float(h);
    const float u1 = float(w) / float(line->texture->width());
    const float v1 = float(h) / float(line->texture->height());
    const uint32_t alpha = uint32_t(std::lround(std::clamp(opacity, 0.0f, 1.0f) * 255.0f));
    // The opacity takes the place of the colour's own alpha: 0xFF336699 at opacity 0.5 gives 128
    // for the alpha and 0x80336699 for the vertices.
    const uint32_t c = alpha << 24 | (colour & 0x00FFFFFF);
    // The strip's order is top left, top right, bottom left, bottom right, so its two triangles
    // share the diagonal between the middle two.
    const ScreenVertex quad[4] = {{x0, y0, 0.0f, 1.0f, c, 0.0f, 0.0f},
                                  {x1, y0, 0.0f, 1.0f, c, u1, 0.0f},
                                  {x0, y1, 0.0f, 1.0f, c, 0.0f, v1},
                                  {x1, y1, 0.0f, 1.0f, c, u1, v1}};
    d.drawPrimitive(platform::gfx::PrimitiveType::TriangleStrip, platform::gfx::fvf::Screen, quad, 4);
}

// The work runs only with a font and a device, so the callers' lambdas use both unchecked. A
// result of 0 says that the work ran, not that a line was drawn: DrawLinePixels passes over a line
// without a texture in silence.
template <class Work>
HQFont::Result HQFont::WithBracket(Work&& work)
{
    if (!m_Font) {
        return platform::gfx::kFail;
    }
    Bracket bracket(m_Scene);
    if (!bracket) {
        return platform::gfx::kFail;
    }
    work();
    return 0;
}

HQFont::Result HQFont::Draw(float x, float y, uint32_t colour, const char* text)
{
    return WithBracket([&] { DrawLinePixels(pixelX(m_Scene, x), pixelY(m_Scene, y), colour, text ? text : ""); });
}

HQFont::Result HQFont::DrawRight(float x, float y, uint32_t colour, const char* text)
{
    return WithBracket([&] {
        const std::string_view line = text ? text : "";
        DrawLinePixels(pixelX(m_Scene, x) - m_Font->measure(line), pixelY(m_Scene, y), colour, line);
    });
}

HQFont::Result HQFont::DrawCentered(float x, float y, uint32_t colour, const char* text)
{
    return DrawCentered(x, y, colour, text, 1.0f);
}

HQFont::Result HQFont::DrawCentered(float x, float y, uint32_t colour, const char* text, float opacity)
{
    return WithBracket([&] {
        const std::string_view line = text ? text : "";
        const int w = m_Font->measure(line);
        const int h = m_Font->lineHeight();
        // The line centred in a box 4 pixels wider than itself, whose top lies 2 pixels above the
        // line's centred top.
        const int boxLeft = pixelX(m_Scene, x) - w / 2 - 2;
        const int boxTop = pixelY(m_Scene, y) - h / 2 - 2;
        DrawLinePixels(boxLeft + 2, boxTop, colour, line, opacity);
    });
}

HQFont::Result HQFont::MeasurePixels(const char* text, int& width, int& height)
{
    // Cleared first, so that a failure leaves zeros and not the caller's old values.
    width = height = 0;
    return WithBracket([&] {
        width = m_Font->measure(text ? text : "");
        height = m_Font->lineHeight();
    });
}

HQFont::Result HQFont::Measure(const char* text, float& width, float& height)
{
    int w = 0;
    int h = 0;
    Result r = MeasurePixels(text, w, h);
    width = r == 0 ? m_Scene.toVirtualX(float(w)) : 0.0f;
    height = r == 0 ? m_Scene.toVirtualY(float(h)) : 0.0f;
    return r;
}

namespace {

// The shared body of both printf calls. It takes a va_list because variable arguments cannot be
// passed on as they are; the callers start and end the list.
HQFont::Result printfWith(HQFont* font, float x, float y, uint32_t colour, bool centred, const char* format,
                          va_list args)
{
    if (!font) {
        return platform::gfx::kFail;
    }
    // At most 255 characters, as the text functions have always taken.
    const std::string text = vformatString(format, args, 255);
    return centred ? font->DrawCentered(x, y, colour, text.c_str()) : font->Draw(x, y, colour, text.c_str());
}

} // namespace

HQFont::Result HQFont::Printf(HQFont* font, float x, float y, uint32_t colour, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Result r = printfWith(font, x, y, colour, false, format, args);
    va_end(args);
    return r;
}

HQFont::Result HQFont::PrintfCentered(HQFont* font, float x, float y, uint32_t colour, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Result r = printfWith(font, x, y, colour, true, format, args);
    va_end(args);
    return r;
}

HQFont::Result HQFont::DrawWrapped(float x0, float y0, float x1, float y1, uint32_t colour, const char* text)
{
    return WithBracket([&] { DrawWrappedPixels(x0, y0, x1, y1, colour, text ? text : ""); });
}

void HQFont::DrawWrappedPixels(float x0, float y0, float x1, float y1, uint32_t colour, std::string_view rest)
{
    const int left = pixelX(m_Scene, x0);
    const int top = pixelY(m_Scene, y0);
    // At least 1, so a box with no width or with its sides swapped still gives a usable limit.
    const int width = std::max(1, pixelX(m_Scene, x1) - left);
    const int bottom = pixelY(m_Scene, y1);
    const int lineHeight = m_Font->lineHeight();
    int y = top;
    auto emit = [&](std::string_view line) {
        // A line has to fit whole. With top 10, bottom 50 and a line height of 16, lines go at 10
        // and 26; one at 42 would reach 58, so false ends the whole text.
        if (y + lineHeight > bottom) {
            return false;
        }
        DrawLinePixels(left, y, colour, line);
        y += lineHeight;
        return true;
    };

    while (true) {
        const size_t end = rest.find('\n');
        std::string_view paragraph = rest.substr(0, end);
        // Text with CR LF line ends leaves the CR on the paragraph, where it would be measured and
        // drawn.
        if (!paragraph.empty() && paragraph.back() == '\r') {
            paragraph.remove_suffix(1);
        }
        // Greedy breaking: as many words as fit; a word wider than the box is broken where it must.
        do {
            // Starts from the whole paragraph and shortens it. If 7 characters fit, "one two
            // three" is cut at the blank at index 7 to "one two", and "three" is left for the next
            // line.
            size_t take = paragraph.size();
            while (take > 0 && m_Font->measure(paragraph.substr(0, take)) > width) {
                // Searching from take - 1 makes each pass shorter, so the loop ends. A blank at
                // index 0 is refused, as nothing would stand before it; the line then loses one
                // character at a time.
                const size_t blank = paragraph.find_last_of(' ', take - 1);
                take = (blank != std::string_view::npos && blank > 0) ? blank : take - 1;
            }
            if (take == 0) {
                take = 1; // not even one character fits: show it anyway
            }
            if (!emit(paragraph.substr(0, take))) {
                return;
            }
            // An empty paragraph also arrives with take at 1, hence the min. It has emitted an
            // empty line by then, which keeps blank lines in the text.
            paragraph.remove_prefix(std::min(take, paragraph.size()));
            // Blanks at a break are dropped so that the next line starts at the left edge; those
            // that open a paragraph stay.
            while (!paragraph.empty() && paragraph.front() == ' ') {
                paragraph.remove_prefix(1);
            }
        } while (!paragraph.empty());
        if (end == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(end + 1);
    }
}

HQFont::Result HQFont::DrawFramedBox(float x0, float y0, float x1, float y1, float border, uint32_t topLeft,
                                     uint32_t bottomRight, uint32_t textColour, const char* text, bool centred)
{
    // The order shows at the corners: the bottom and right edges come last and cover the top right
    // and bottom left ones. The box needs no font, so it is drawn even when the text then fails.
    DrawRect(m_Scene, x0, y0, x1, y1, 0x80808080);
    DrawRect(m_Scene, x0, y0, x1, y0 + border, topLeft);
    DrawRect(m_Scene, x0, y0, x0 + border, y1, topLeft);
    DrawRect(m_Scene, x0, y1 - border, x1, y1, bottomRight);
    DrawRect(m_Scene, x1 - border, y0, x1, y1, bottomRight);
    if (centred) {
        return DrawCentered((x0 + x1) * 0.5f, (y0 + y1) * 0.5f, textColour, text);
    }
    return Draw(x0 + 2.0f, y0 + 2.0f, textColour, text);
}
