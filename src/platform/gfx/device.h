#pragma once
// The graphics device of the scene: an immediate-mode 3-D device with the Direct3D 7 semantics
// the scene was written against, drawn with OpenGL 2.1 fixed-function calls into a framebuffer
// object of the back-buffer size.
//
//   - State is shadowed exactly: every render state and texture-stage state holds what was last
//     set (from the Direct3D 7 defaults at creation) across frames, and the getters return it;
//     OpenGL is brought in line lazily, just before each draw.
//   - State blocks record the set calls made between beginStateBlock and endStateBlock (the
//     calls are recorded, not carried out), are applied and captured by handle.
//   - Vertices come in the flexible vertex formats of states.h, from memory or from vertex
//     buffers. Pre-transformed vertices (XYZRHW) are back-buffer pixels and depth as they stand:
//     no transform, lighting, fog or viewport mapping, only the viewport's clip rectangle.
//   - Transformed vertices go through world, view and projection (row vectors, left-handed),
//     whose projection maps the visible depth to 0..1; the viewport maps that range to its
//     minZ..maxZ. Clockwise triangles on the screen are front faces; Cull::CCW (the default)
//     culls counter-clockwise ones.
//   - Colours are 32-bit 0xAARRGGBB. The back buffer has no alpha channel (it reads as opaque).
//   - Row 0 of the back buffer is the top row; readPixels returns rows top first.
//
// One device per GL context at a time, used on the thread that owns the context; the device
// caches what it last told OpenGL, so code that draws with the context itself calls
// resetGlState afterwards.

#include "platform/gfx/format.h"
#include "platform/gfx/matrix.h"
#include "platform/gfx/states.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace platform::gfx {

class GlContext;
struct Image;

namespace detail {
struct GlApi;
struct DeviceCore;
} // namespace detail

struct Color4 {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
    constexpr bool operator==(const Color4& o) const = default;
};

// A light in world space. Directional lights shine along `direction`; point and spot lights
// sit at `position` and fade by 1 / (attenuation0 + attenuation1 d + attenuation2 d^2); a spot
// lights the cone of full angle `phi` around `direction`, brightest inside `theta`.
struct Light {
    LightType type = LightType::Directional;
    Color4 diffuse{1.0f, 1.0f, 1.0f, 0.0f};
    Color4 specular{};
    Color4 ambient{};
    Vector3 position{};
    Vector3 direction{0.0f, 0.0f, 1.0f};
    float range = 0.0f;
    float falloff = 0.0f;
    float attenuation0 = 0.0f;
    float attenuation1 = 0.0f;
    float attenuation2 = 0.0f;
    float theta = 0.0f;
    float phi = 0.0f;
    constexpr bool operator==(const Light& o) const = default;
};

struct Material {
    Color4 diffuse{};
    Color4 ambient{};
    Color4 specular{};
    Color4 emissive{};
    float power = 0.0f;
    constexpr bool operator==(const Material& o) const = default;
};

// The part of the back buffer drawn into, in pixels, and the depth range the projection's 0..1
// maps onto.
struct Viewport {
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    float minZ = 0.0f;
    float maxZ = 1.0f;
    constexpr bool operator==(const Viewport& o) const = default;
};

// A pixel rectangle: left and top inclusive, right and bottom exclusive.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// Bytes of one vertex of a flexible vertex format; 0 for a format the device does not draw
// (it needs exactly one of XYZ and XYZRHW, and takes a normal only with XYZ).
uint32_t vertexSize(uint32_t fvf);

// A block of vertices of one format kept in system memory and read by the draw calls.
class VertexBuffer {
public:
    uint32_t fvf() const { return m_fvf; }
    uint32_t vertexCount() const { return m_count; }
    uint32_t stride() const { return m_stride; }
    uint32_t caps() const { return m_caps; }
    bool isLocked() const { return m_locked; }

    // Locks the whole buffer for writing (and reading) until unlock. `flags` are lock:: bits:
    // with lock::DiscardContents the previous contents are given up and the buffer starts
    // afresh; with lock::NoOverwrite the caller promises to leave vertices that earlier draws
    // use alone. A buffer is locked once at a time (kBufferLocked otherwise); `sizeInBytes`
    // receives the buffer's size when given.
    Result lock(uint32_t flags, void** data, uint32_t* sizeInBytes = nullptr);
    Result unlock();

    // How many times a lock gave up the contents (for callers' and tests' bookkeeping).
    uint32_t discardCount() const { return m_discards; }

private:
    friend class Device;
    VertexBuffer(uint32_t fvf, uint32_t count, uint32_t caps);

    uint32_t m_fvf;
    uint32_t m_count;
    uint32_t m_stride;
    uint32_t m_caps;
    bool m_locked = false;
    uint32_t m_discards = 0;
    std::vector<uint8_t> m_data;
};

// A texture with its mip levels, made by the device. A texture may outlive its device: it then
// holds nothing and uploads fail.
class Texture {
public:
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    int width() const { return m_width; }
    int height() const { return m_height; }
    int levelCount() const { return m_levels; }
    int levelWidth(int level) const;
    int levelHeight(int level) const;
    Format format() const { return m_format; }

    // Writes pixels into a rectangle of one mip level. `source` holds the rectangle's pixels
    // (no scaling) in `sourceFormat`, rows top first, `sourcePitch` bytes apart; they are
    // converted to the texture's format. `dest` null means the whole level. With `level`
    // kAllLevels the pixels go into level 0 and the smaller levels are made again from it
    // (except for DXT textures held compressed by the GPU, whose smaller levels stay as they are).
    // A compressed texture takes only its own block format, in whole blocks.
    static constexpr int kAllLevels = -1;
    Result upload(const void* source, Format sourceFormat, uint32_t sourcePitch, const Rect* dest = nullptr,
                  int level = kAllLevels);

private:
    friend class Device;
    Texture(std::shared_ptr<detail::DeviceCore> core, int width, int height, Format format, int levels);

    struct Sampling {
        uint32_t addressU = 0, addressV = 0, border = 0, mag = 0, min = 0, mip = 0, maxMipLevel = 0;
        bool operator==(const Sampling&) const = default;
    };

    Result uploadLevel(const void* source, Format sourceFormat, uint32_t sourcePitch, const Rect& rect, int level);

    std::shared_ptr<detail::DeviceCore> m_core;
    unsigned m_name = 0; // GL texture name
    int m_width;
    int m_height;
    Format m_format;
    int m_levels;
    bool m_softwareDecoded = false; // DXT held decoded because the GPU path is not used
    std::optional<Sampling> m_sampling; // what the GL texture object was last set to
};

using StateBlockHandle = uint32_t; // 0 is never a valid handle

class Device {
public:
    struct Options {
        // Decode DXT textures in software even when the GPU offers S3TC (tests use it to check
        // the software path on any machine).
        bool softwareDxt = false;
    };

    // A device drawing into a new back buffer of width x height pixels on the context, which
    // must be current and outlive the device. Null with *error set on failure.
    static std::unique_ptr<Device> create(GlContext& context, int width, int height, std::string* error = nullptr);
    static std::unique_ptr<Device> create(GlContext& context, int width, int height, const Options& options,
                                          std::string* error = nullptr);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    int width() const { return m_width; }
    int height() const { return m_height; }
    // True when DXT textures are decoded by the GPU (S3TC), false when decoded in software.
    bool compressedTexturesInHardware() const;
    // Brings OpenGL back in line with the device before the next draw; call it after other code
    // (a UI layer) has drawn with the same context.
    void resetGlState();

    // Frame brackets. Drawing is accepted outside them too; a nested begin or an end without a
    // begin is refused with kInvalidCall.
    Result beginScene();
    Result endScene();
    bool inScene() const { return m_inScene; }

    // Clears the viewport's rectangle: the colour (0xAARRGGBB), the depth (0..1) and the stencil
    // value, as clearflags:: bits say. States such as depth writes do not restrict it.
    Result clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil = 0);
    // Shows the back buffer in the context's window: stretched over the whole window, or as the
    // present target says.
    Result present();

    // Where present() puts the frame in the window. With an empty area the back buffer fills the
    // window (the default). Otherwise it is copied into `area` (window framebuffer pixels, top left
    // origin, held to the window), the rest of the window is cleared to `border` (0xAARRGGBB),
    // and then `overlay`, when set, draws into the window itself (its framebuffer bound, its size
    // given) before the frame is shown. The overlay may draw with the context as it likes; the
    // device brings OpenGL back in line afterwards.
    struct PresentTarget {
        Rect area;
        uint32_t border = 0xFF000000u;
        std::function<void(int windowWidth, int windowHeight)> overlay;
    };
    void setPresentTarget(PresentTarget target) { m_presentTarget = std::move(target); }
    const PresentTarget& presentTarget() const { return m_presentTarget; }
    // The window's framebuffer as present() has composed it so far, for an overlay that wants
    // what the window shows (0xAARRGGBB, alpha 0xFF, rows top first). Only meaningful inside the
    // overlay; empty without a window.
    std::vector<uint32_t> readWindowPixels(int& width, int& height);
    // Back-buffer pixels as 0xAARRGGBB (alpha 0xFF), rows top first; empty when the rectangle
    // leaves the back buffer.
    std::vector<uint32_t> readPixels(int x, int y, int width, int height);
    uint32_t readPixel(int x, int y);

    Result setRenderState(RenderState state, uint32_t value);
    template <typename E>
        requires std::is_enum_v<E>
    Result setRenderState(RenderState state, E value)
    {
        return setRenderState(state, static_cast<uint32_t>(value));
    }
    Result setRenderStateFloat(RenderState state, float value);
    uint32_t renderState(RenderState state) const;
    float renderStateFloat(RenderState state) const;

    Result setTextureStageState(int stage, TextureStageState state, uint32_t value);
    template <typename E>
        requires std::is_enum_v<E>
    Result setTextureStageState(int stage, TextureStageState state, E value)
    {
        return setTextureStageState(stage, state, static_cast<uint32_t>(value));
    }
    Result setTextureStageStateFloat(int stage, TextureStageState state, float value);
    uint32_t textureStageState(int stage, TextureStageState state) const;

    // Binds a texture to a stage (null: none; a stage without a texture samples opaque white).
    Result setTexture(int stage, std::shared_ptr<Texture> texture);
    std::shared_ptr<Texture> texture(int stage) const;

    Result setTransform(TransformType type, const Matrix& matrix);
    Matrix transform(TransformType type) const;

    // Refused (kInvalidCall) when the rectangle is empty or leaves the back buffer.
    Result setViewport(const Viewport& viewport);
    Viewport viewport() const { return m_viewport; }

    Result setLight(uint32_t index, const Light& light);
    // kInvalidCall for a light never set nor enabled.
    Result light(uint32_t index, Light& out) const;
    // Enabling a light never set gives it the default light (white, shining along +z).
    Result lightEnable(uint32_t index, bool enable);
    bool isLightEnabled(uint32_t index) const;

    Result setMaterial(const Material& material);
    Material material() const { return m_material; }

    Result beginStateBlock();
    Result endStateBlock(StateBlockHandle& handle);
    Result applyStateBlock(StateBlockHandle handle);
    // Takes the device's current values of the states the block holds.
    Result captureStateBlock(StateBlockHandle handle);
    Result deleteStateBlock(StateBlockHandle handle);
    bool isRecordingStateBlock() const { return m_recording != nullptr; }

    // Null when the format is not drawable or the count is 0 or too large.
    std::unique_ptr<VertexBuffer> createVertexBuffer(uint32_t fvf, uint32_t vertexCount, uint32_t caps = 0);

    // `vertexCount` counts vertices, not primitives; indices are 16-bit and count from the first
    // vertex given. A locked buffer cannot be drawn (kBufferLocked); indices or ranges that
    // leave the buffer are refused (kInvalidCall).
    Result drawPrimitive(PrimitiveType type, uint32_t fvf, const void* vertices, uint32_t vertexCount);
    Result drawIndexedPrimitive(PrimitiveType type, uint32_t fvf, const void* vertices, uint32_t vertexCount,
                                const uint16_t* indices, uint32_t indexCount);
    Result drawPrimitiveVB(PrimitiveType type, VertexBuffer& buffer, uint32_t startVertex, uint32_t vertexCount);
    Result drawIndexedPrimitiveVB(PrimitiveType type, VertexBuffer& buffer, uint32_t startVertex,
                                  uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount);

    // A texture of width x height with `levels` mip levels (0: the full chain down to 1 x 1).
    // Null when the format cannot be a texture or the size is out of range.
    std::shared_ptr<Texture> createTexture(int width, int height, Format format, int levels);
    // A texture holding a decoded image, with `levels` mip levels (0: the full chain). Levels
    // the image carries are used; the others are made from level 0 (compressed images whose
    // chain is shorter keep the levels they have).
    std::shared_ptr<Texture> createTextureFromImage(const Image& image, int levels);

private:
    struct StateBlock;
    struct Vertices;

    Device() = default;
    bool init(GlContext& context, int width, int height, const Options& options, std::string* error);
    void setDefaults();
    void applyGlSetup();
    Result draw(PrimitiveType type, const Vertices& vertices, const uint16_t* indices, uint32_t indexCount);
    void applyState(bool pretransformed, uint32_t fvf);
    void applyFixedStates();
    void applyTransforms(bool pretransformed);
    void applyLighting(bool pretransformed, uint32_t fvf);
    void applyFog(bool pretransformed);
    void applyTextureStages();
    void applySampling(Texture& texture, int stage);
    void applyScissor();
    Result applyBlock(const StateBlock& block);

    GlContext* m_context = nullptr;
    std::shared_ptr<detail::DeviceCore> m_core;
    const detail::GlApi* m_gl = nullptr;
    int m_width = 0;
    int m_height = 0;
    unsigned m_framebuffer = 0;
    unsigned m_colourBuffer = 0;
    unsigned m_depthBuffer = 0;
    unsigned m_whiteTexture = 0;
    bool m_inScene = false;

    std::array<uint32_t, kRenderStateCount> m_renderStates{};
    std::array<std::array<uint32_t, kTextureStageStateCount>, kTextureStageCount> m_stageStates{};
    std::array<std::shared_ptr<Texture>, kTextureStageCount> m_textures{};
    Matrix m_world, m_view, m_projection;
    Viewport m_viewport;
    Material m_material;
    std::map<uint32_t, Light> m_lights;
    std::map<uint32_t, bool> m_lightEnabled;

    std::unique_ptr<StateBlock> m_recording;
    std::map<StateBlockHandle, std::unique_ptr<StateBlock>> m_stateBlocks;
    StateBlockHandle m_nextHandle = 1;

    // What OpenGL was last brought to; cleared flags mean "in line with the shadow".
    bool m_fixedDirty = true;
    bool m_transformsDirty = true;
    bool m_lightingDirty = true;
    bool m_stagesDirty = true;
    bool m_scissorDirty = true;
    std::optional<bool> m_lastPretransformed;
    uint32_t m_lastLitFvf = 0;
    std::vector<uint8_t> m_scratch;
    PresentTarget m_presentTarget;
};

} // namespace platform::gfx
