#pragma once
// The names and values of the device's state, in the Direct3D 7 meaning the scene was written
// for. The numbers are the ones the program records and replays (its recorded models store
// "render state 137 = 0"), so each enumerator keeps its Direct3D 7 number.

#include <cstdint>

namespace platform::gfx {

// Result codes of device calls: 0 success, negative failure (the program passes them on as the
// 32-bit results of its render nodes).
using Result = int32_t;
constexpr Result kOk = 0;
constexpr Result kFail = int32_t(0x80004005);          // unspecified failure ("E_FAIL")
constexpr Result kOutOfMemory = int32_t(0x8007000E);
constexpr Result kInvalidCall = int32_t(0x8876086C);   // bad argument or call out of order
constexpr Result kBufferLocked = int32_t(0x887602D6);  // drawing from, or locking, a locked buffer
constexpr Result kNotAvailable = int32_t(0x8876017C);  // the format or feature is not offered

// Render states. Boolean states take 0 or 1; colours are 0xAARRGGBB; float states carry the
// float's bit pattern (use Device::setRenderStateFloat).
enum class RenderState : uint32_t {
    Antialias = 2,             // full-scene antialiasing (kept, not acted on)
    TexturePerspective = 4,    // perspective-correct texturing (always on here)
    ZEnable = 7,               // ZBuffer: depth test and depth writes on/off
    FillMode = 8,              // Fill
    ShadeMode = 9,             // Shade
    LinePattern = 10,          // kept, not acted on
    ZWriteEnable = 14,         // depth writes while the depth test is on
    AlphaTestEnable = 15,
    LastPixel = 16,            // kept, not acted on
    SrcBlend = 19,             // Blend factor of the incoming colour
    DestBlend = 20,            // Blend factor of the target colour
    CullMode = 22,             // Cull
    ZFunc = 23,                // Compare
    AlphaRef = 24,             // 0..255
    AlphaFunc = 25,            // Compare
    DitherEnable = 26,
    AlphaBlendEnable = 27,
    FogEnable = 28,
    SpecularEnable = 29,       // add the specular part of lighting (off by default)
    ZVisible = 30,             // kept, not acted on
    StippledAlpha = 33,        // kept, not acted on
    FogColor = 34,             // 0x??RRGGBB (alpha ignored)
    FogTableMode = 35,         // FogMode applied per pixel from the view depth
    FogStart = 36,             // float, linear fog
    FogEnd = 37,               // float, linear fog
    FogDensity = 38,           // float, exponential fog
    EdgeAntialias = 40,        // smooth lines
    ColorKeyEnable = 41,       // kept, not acted on
    ZBias = 47,                // 0..16: pulls coplanar polygons toward the viewer
    RangeFogEnable = 48,       // kept (fog uses the view depth)
    StencilEnable = 52,
    StencilFail = 53,          // StencilOp
    StencilZFail = 54,         // StencilOp
    StencilPass = 55,          // StencilOp
    StencilFunc = 56,          // Compare
    StencilRef = 57,
    StencilMask = 58,
    StencilWriteMask = 59,
    TextureFactor = 60,        // 0xAARRGGBB, the TFactor texture argument
    Wrap0 = 128,               // texture-coordinate wrapping flags 0..7 (kept, not acted on)
    Clipping = 136,            // always clipped here
    Lighting = 137,            // fixed-function lighting of untransformed vertices
    Extents = 138,             // kept, not acted on
    Ambient = 139,             // global ambient light, 0x??RRGGBB
    FogVertexMode = 140,       // FogMode applied per vertex
    ColorVertex = 141,         // vertex colours feed the material sources below
    LocalViewer = 142,         // specular highlights from the eye position
    NormalizeNormals = 143,
    ColorKeyBlendEnable = 144, // kept, not acted on
    DiffuseMaterialSource = 145,  // MaterialSource
    SpecularMaterialSource = 146, // MaterialSource
    AmbientMaterialSource = 147,  // MaterialSource
    EmissiveMaterialSource = 148, // MaterialSource
    VertexBlend = 151,         // kept (no vertex blending is used)
    ClipPlaneEnable = 152,     // kept (no user clip planes are used)
};
constexpr uint32_t kRenderStateCount = 256;

// Texture-stage states, per stage 0..7.
enum class TextureStageState : uint32_t {
    ColorOp = 1,               // TextureOp
    ColorArg1 = 2,             // TextureArg
    ColorArg2 = 3,
    AlphaOp = 4,
    AlphaArg1 = 5,
    AlphaArg2 = 6,
    BumpEnvMat00 = 7,          // kept, not acted on (7..10, 22, 23)
    BumpEnvMat01 = 8,
    BumpEnvMat10 = 9,
    BumpEnvMat11 = 10,
    TexCoordIndex = 11,        // which texture-coordinate set feeds the stage (the vertices have one)
    Address = 12,              // TextureAddress for u and v together
    AddressU = 13,
    AddressV = 14,
    BorderColor = 15,          // 0xAARRGGBB for TextureAddress::Border
    MagFilter = 16,            // MagFilter
    MinFilter = 17,            // MinFilter
    MipFilter = 18,            // MipFilter
    MipMapLodBias = 19,        // float: negative values pick sharper mip levels
    MaxMipLevel = 20,          // index of the largest mip level used (0 = the full-size level)
    MaxAnisotropy = 21,        // kept, not acted on
    BumpEnvLScale = 22,
    BumpEnvLOffset = 23,
    TextureTransformFlags = 24, // kept (no texture transforms are set)
};
constexpr uint32_t kTextureStageStateCount = 32;
constexpr int kTextureStageCount = 8;
// Stages that take part in drawing (the program combines at most two).
constexpr int kActiveTextureStages = 2;

enum class TextureOp : uint32_t {
    Disable = 1,           // this stage and all later ones are off; stage 0 off = vertex colour
    SelectArg1 = 2,
    SelectArg2 = 3,
    Modulate = 4,
    Modulate2x = 5,
    Modulate4x = 6,
    Add = 7,
    AddSigned = 8,
    AddSigned2x = 9,
    Subtract = 10,
    AddSmooth = 11,
    BlendDiffuseAlpha = 12,
    BlendTextureAlpha = 13,
    BlendFactorAlpha = 14,
    BlendTextureAlphaPm = 15,
    BlendCurrentAlpha = 16,
};

// Texture arguments; Complement and AlphaReplicate may be or-ed onto the others.
enum class TextureArg : uint32_t {
    Diffuse = 0,
    Current = 1,   // the previous stage's result (the vertex colour at stage 0)
    Texture = 2,
    TFactor = 3,
    Specular = 4,
    Complement = 0x10,
    AlphaReplicate = 0x20,
};

enum class TextureAddress : uint32_t { Wrap = 1, Mirror = 2, Clamp = 3, Border = 4 };
enum class MagFilter : uint32_t { Point = 1, Linear = 2, FlatCubic = 3, GaussianCubic = 4, Anisotropic = 5 };
enum class MinFilter : uint32_t { Point = 1, Linear = 2, Anisotropic = 3 };
enum class MipFilter : uint32_t { None = 1, Point = 2, Linear = 3 };

enum class Blend : uint32_t {
    Zero = 1,
    One = 2,
    SrcColor = 3,
    InvSrcColor = 4,
    SrcAlpha = 5,
    InvSrcAlpha = 6,
    DestAlpha = 7,
    InvDestAlpha = 8,
    DestColor = 9,
    InvDestColor = 10,
    SrcAlphaSat = 11,
    BothSrcAlpha = 12,    // source SrcAlpha and destination InvSrcAlpha (as a source factor)
    BothInvSrcAlpha = 13, // source InvSrcAlpha and destination SrcAlpha (as a source factor)
};

// Faces culled. Front faces are those wound clockwise on the screen: Cull::CCW (the default)
// removes counter-clockwise triangles, Cull::CW removes clockwise ones.
enum class Cull : uint32_t { None = 1, CW = 2, CCW = 3 };
enum class Fill : uint32_t { Point = 1, Wireframe = 2, Solid = 3 };
enum class Shade : uint32_t { Flat = 1, Gouraud = 2, Phong = 3 };
enum class Compare : uint32_t {
    Never = 1,
    Less = 2,
    Equal = 3,
    LessEqual = 4,
    Greater = 5,
    NotEqual = 6,
    GreaterEqual = 7,
    Always = 8,
};
enum class StencilOp : uint32_t { Keep = 1, Zero = 2, Replace = 3, IncrSat = 4, DecrSat = 5, Invert = 6, Incr = 7, Decr = 8 };
enum class FogMode : uint32_t { None = 0, Exp = 1, Exp2 = 2, Linear = 3 };
enum class ZBuffer : uint32_t { Off = 0, On = 1, UseW = 2 };
enum class MaterialSource : uint32_t { Material = 0, Color1 = 1, Color2 = 2 };

enum class PrimitiveType : uint32_t {
    PointList = 1,
    LineList = 2,
    LineStrip = 3,
    TriangleList = 4,
    TriangleStrip = 5,
    TriangleFan = 6,
};

enum class TransformType : uint32_t { World = 1, View = 2, Projection = 3 };

enum class LightType : uint32_t { Point = 1, Spot = 2, Directional = 3 };

// Flexible vertex format bits. A vertex holds, in this order: a position (XYZ: 3 floats in world
// units; XYZRHW: x, y in back-buffer pixels, z the depth 0..1 and rhw = 1 / w, drawn as they
// are: no transform, lighting, fog or viewport), a normal (3 floats), a diffuse colour (32-bit
// 0xAARRGGBB) and one (u, v) texture-coordinate pair.
namespace fvf {
constexpr uint32_t XYZ = 0x002;
constexpr uint32_t XYZRHW = 0x004;
constexpr uint32_t Normal = 0x010;
constexpr uint32_t Diffuse = 0x040;
constexpr uint32_t Tex1 = 0x100;
// The formats the program draws.
constexpr uint32_t ScreenColour = XYZRHW | Diffuse;                   // 0x044, 20 bytes
constexpr uint32_t Mesh = XYZ | Normal | Tex1;                        // 0x112, 32 bytes
constexpr uint32_t Scene = XYZ | Diffuse | Tex1;                      // 0x142, 24 bytes
constexpr uint32_t Screen = XYZRHW | Diffuse | Tex1;                  // 0x144, 28 bytes
constexpr uint32_t Model = XYZ | Normal | Diffuse | Tex1;             // 0x152, 36 bytes
} // namespace fvf

// Vertex-buffer lock flags (combinable).
namespace lock {
constexpr uint32_t Wait = 0x1;
constexpr uint32_t ReadOnly = 0x10;
constexpr uint32_t WriteOnly = 0x20;
constexpr uint32_t NoSysLock = 0x800;
constexpr uint32_t NoOverwrite = 0x1000;      // the caller only writes parts no pending draw reads
constexpr uint32_t DiscardContents = 0x2000;  // the old contents are not needed any more
} // namespace lock

// Vertex-buffer capability bits.
namespace vbcaps {
constexpr uint32_t WriteOnly = 0x10000;
constexpr uint32_t SystemMemory = 0x800;
} // namespace vbcaps

// What Device::clear clears (combinable).
namespace clearflags {
constexpr uint32_t Target = 0x1;
constexpr uint32_t ZBuffer = 0x2;
constexpr uint32_t Stencil = 0x4;
} // namespace clearflags

} // namespace platform::gfx
