/*
 * Draws a cyclist as a sprite whose picture comes from a sheet, chosen by pedal phase and viewing
 * angle, with a second sprite for the shadow. The constructor loads fall-back textures, then the
 * sheet and shadow data, and tints the jersey entries of m_Palette; ApplySkinTone tints the skin
 * entries. FrameMove sizes both sprites and uploads the shadow picture, while Render picks the
 * view bucket and decodes a figure picture only if that frame's texture holds another bucket. The
 * palette is read at decoding time, so pictures already decoded keep their colours until they are
 * decoded again.
 */
#include "scene/rider.h"

#include "foundation/hsvcolor.h"
#include "foundation/mathutil.h"
#include "foundation/prefs.h"
#include "foundation/utils.h"
#include "platform/sys/files.h"
#include "scene/camera.h"
#include "scene/scenecontext.h"
#include "scene/tex.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr char kGreenSheet[] = ".\\Data\\Tallgrn.sac";
constexpr char kFemaleSheet[] = ".\\Data\\Tallfem.sac";
constexpr char kShadowFile[] = ".\\Data\\tallsha2.raw";
constexpr char kFrameFallback[] = ".\\Data\\REDRIDR.tga";
constexpr char kShadowFallback[] = ".\\Data\\shad01.tga";

// The shadow's pivot (x fraction) by view bucket.
constexpr float kShadowPivot[Rider::kBuckets] = {0.93f, 0.92f, 0.91f, 0.90f, 0.86f, 0.84f, 0.82f, 0.81f, 0.80f, 0.79f};

// The palette entry turned to the tone's hue, its value scaled. A tone without a hue (a grey)
// makes the entry a grey of its own value.
uint32_t toneEntry(uint32_t entry, const HsvColor& tone, float valueScale)
{
    HsvColor e(entry);
    if (tone.HasHue()) {
        e.SetHue(tone.Hue());
    } else {
        e.SetRgb(e.Value(), e.Value(), e.Value(), e.Alpha());
    }
    e.SetValue(e.Value() * valueScale);
    return e.ToArgb();
}

bool readBytes(const char* path, std::vector<uint8_t>& bytes)
{
    std::string text;
    if (!platform::sys::readFile(path, text)) {
        // Emptying the vector on failure lets callers test for emptiness alone, as FrameMove does
        // with the shadow data.
        bytes.clear();
        return false;
    }
    bytes.assign(text.begin(), text.end());
    return true;
}

} // namespace

void readRiderRatios(RiderFigureLook& look)
{
    // Must come before the reads, which give only a key and rely on the section chosen here.
    prefsSetSection("Options");
    look.weightRatio = prefsReadFloat("WeightRatio", 0.72f);
    look.heightRatio = prefsReadFloat("HeightRatio", 0.5f);
}

Rider::Rider(SceneContext& scene, const RiderFigureSource* source, const char* sheetPath, const RiderFigureLook& look)
    : Sprite(scene), m_Source(source), m_Look(look), m_Shadow(scene), m_Picture(ridersheet::kPicturePixels)
{
    // The picture is shown mirrored left to right against the sprite default.
    SetTexCoords(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);

    // Each pedal frame has a texture of its own because Render uploads a different picture into
    // each. Until then it shows the fall-back.
    for (Tex*& texture : m_FrameTex) {
        texture = scene.texManager.GetPrivate(kFrameFallback, 1, 0);
    }
    // -1 matches no bucket, so the first Render of each frame decodes its picture.
    m_HeldBucket.fill(-1);
    m_ShadowTex = scene.texManager.GetPrivate(kShadowFallback, 1, 0);

    const char* path = sheetPath ? sheetPath : "";
    // The path chooses which palette entries count as jersey and skin. This has to be settled
    // before any tint below; any other path keeps the member defaults.
    if (compareNoCase(path, kGreenSheet) == 0) {
        m_JerseyTable = ridersheet::kJerseyGreen;
    } else if (compareNoCase(path, kFemaleSheet) == 0) {
        m_JerseyTable = ridersheet::kJerseyFemale;
        m_MaleSkin = false;
    }
    ReadSheet(path);
    ReadShadow();

    m_Shadow.Hide();
    m_Shadow.SetTexture(m_ShadowTex);
    m_Shadow.SetDistanceBias(0.01f);
    m_Shadow.SetColor(0.5f, 0.5f, 0.5f, 0.7f);

    // A jersey colour found in the sheet wins; the source's colour is used only when the sheet
    // gives none (0). ReadSheet must have run first, since it replaces the whole palette.
    if (m_JerseyColor) {
        SetJerseyColor(m_JerseyColor);
    } else if (m_Source) {
        SetJerseyColor(m_Source->GetColor());
    }
}

Rider::~Rider()
{
    // Makes the sprite let go of its current frame texture before the rider gives up its own
    // references.
    SetTexture(nullptr);
    for (Tex* texture : m_FrameTex) {
        texture->Release();
    }
    m_ShadowTex->Release();
}

void Rider::ReadSheet(const char* path)
{
    // An empty or unreadable path leaves m_Sheet unset, and Render then keeps showing the
    // fall-back pictures.
    if (!*path || !readBytes(path, m_SheetBytes)) {
        return;
    }
    m_Sheet = ridersheet::readSheet(m_SheetBytes);
    if (!m_Sheet) {
        m_SheetBytes.clear();
        return;
    }
    m_Palette = m_Sheet->palette;
    m_JerseyColor = m_Sheet->jerseyColor;
}

void Rider::ReadShadow()
{
    readBytes(kShadowFile, m_ShadowData);
}

void Rider::SetJerseyColor(uint32_t argb)
{
    const HsvColor jersey(argb);
    for (uint8_t i : m_JerseyTable) {
        // A value scale of 1 keeps each entry's brightness, so the shading drawn into the jersey
        // survives the new colour.
        m_Palette[i] = toneEntry(m_Palette[i], jersey, 1.0f);
    }
}

void Rider::ApplySkinTone()
{
    // A pacer keeps the skin colours of its sheet.
    if (m_Source && m_Source->IsPacer()) {
        return;
    }
    // An index outside the table falls back to the first tone at full intensity, not at that
    // tone's own intensity.
    uint32_t bgr = m_Look.skinColors[0];
    float intensity = 1.0f;
    if (m_SkinIndex >= 0 && m_SkinIndex < RiderFigureLook::kSkinTones) {
        bgr = m_Look.skinColors[size_t(m_SkinIndex)];
        intensity = m_Look.skinIntensities[size_t(m_SkinIndex)];
    }
    // Swaps the red and blue bytes and makes the colour opaque: 0x00112233 becomes 0xFF332211.
    const uint32_t argb = 0xFF000000u | (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF);
    const HsvColor tone(argb);
    for (uint8_t i : m_MaleSkin ? std::span<const uint8_t>(ridersheet::kSkinMale)
                                        : std::span<const uint8_t>(ridersheet::kSkinFemale)) {
        m_Palette[i] = toneEntry(m_Palette[i], tone, intensity);
    }
}

float Rider::StepPedalPhase(float phase, float step)
{
    // The phase runs downwards as the pedals advance: phase 1 with step 3 gives -2, which wraps to
    // 22. A step that would make it infinite or not a number is ignored, since such a phase could
    // never recover.
    const float moved = phase - step;
    if (!std::isfinite(moved)) {
        return phase;
    }
    float wrapped = std::fmod(moved, float(kFrames));
    if (wrapped < 0.0f) {
        wrapped += float(kFrames);
    }
    if (wrapped >= float(kFrames)) { // a tiny negative remainder rounds up to 24
        wrapped -= float(kFrames);
    }
    return wrapped;
}

void Rider::AdvancePedalPhase(float step) { m_PedalPhase = StepPedalPhase(m_PedalPhase, step); }

int Rider::ViewBucket(float heading, float bearing)
{
    // Each bucket spans 1/32 of angleDiff's unit, with a difference of 0 in the middle of bucket
    // 4. A difference of 0.1 gives 1.3, bucket 1; -0.1 gives 7.7, bucket 7. Wider angles stay in
    // the end buckets.
    const float b = 4.5f - 32.0f * angleDiff(heading, bearing);
    if (!(b >= 0.0f)) { // also a difference that is not a number
        return 0;
    }
    return std::min(int(b), kBuckets - 1);
}

int Rider::PedalFrame(float phase)
{
    // Catches a phase that is not a number as well as a negative one.
    if (!(phase >= 0.0f)) {
        return 0;
    }
    // The inner limit comes before the conversion because a float too large for an int has no
    // defined result. 23.7 gives frame 23, and so does anything from 24 up.
    return std::min(int(std::min(phase, float(kFrames))), kFrames - 1);
}

D3DBase::Result Rider::RestoreDeviceObjects() { return 0; }

D3DBase::Result Rider::InvalidateDeviceObjects()
{
    // Forces every frame to be decoded and uploaded again at its next Render.
    m_HeldBucket.fill(-1);
    return 0;
}

void Rider::FigureSize(float& width, float& height) const
{
    const float weight = m_Source ? m_Source->GetWeight() : kDefaultWeight;
    const float tall = m_Source ? m_Source->GetHeight() : kDefaultHeight;
    // Weight widens the figure and height stretches it, each on top of a fixed base. Weight 75 and
    // height 1.8 with ratios 0.72 and 0.5 give about 0.36 by 1.02.
    width = (weight * 2.204586f / 1200.0f + 0.36f) * m_Look.weightRatio;
    height = (tall * 39.372f / 110.0f + 1.4f) * m_Look.heightRatio;
}

D3DBase::Result Rider::FrameMove(int32_t)
{
    float width, height;
    FigureSize(width, height);
    SetSize(width, height);

    if (!m_ShadowData.empty()) {
        std::span<const uint8_t> shadow = ridersheet::shadowPicture(m_ShadowData, PedalFrame(m_PedalPhase));
        platform::gfx::Texture* surface = m_ShadowTex->GetSurface();
        // Data too short for this pedal frame, or a texture without a surface, leaves the shadow's
        // previous picture in place. A8L8 takes two bytes a pixel, hence the row pitch of twice
        // the width.
        if (!shadow.empty() && surface) {
            const platform::gfx::Rect whole{0, 0, ridersheet::kShadowWidth, ridersheet::kShadowHeight};
            surface->upload(shadow.data(), platform::gfx::Format::A8L8, ridersheet::kShadowWidth * 2, &whole);
        }
    }

    SetPivot(0.5f, 1.0f);
    SetDistanceBias(0.0f);
    m_Shadow.SetSize(width * 1.8f, height * 0.21f);
    m_Shadow.SetDistanceBias(1.0f);
    // The shadow is a separate sprite and does not follow the rider by itself, so its place is
    // copied on each move.
    m_Shadow.SetPosition(m_Position);
    return 0;
}

D3DBase::Result Rider::Render()
{
    const Camera* camera = m_Scene.renderCamera;
    if (!camera) {
        return 0;
    }
    const platform::gfx::Vector3& eye = camera->GetEye();
    // The direction from the eye to the rider, measured from +z towards +x.
    const float bearing = std::atan2(m_Position.x - eye.x, m_Position.z - eye.z);
    const int bucket = ViewBucket(m_Heading, bearing);
    const int frame = PedalFrame(m_PedalPhase);
    Tex* texture = m_FrameTex[size_t(frame)];

    // With a steady view each pedal frame is decoded once and then reused; a bucket change costs
    // one decode per frame as the pedals reach it.
    if (m_HeldBucket[size_t(frame)] != bucket && m_Sheet) {
        if (platform::gfx::Texture* surface = texture->GetSurface()) {
            // A picture that cannot be decoded, or a texture that cannot take it, keeps the
            // fall-back picture for this bucket instead of being tried again every frame.
            ++m_DecodeCount;
            // The sheet holds all pedal frames of one bucket before those of the next: frame 5 in
            // bucket 2 is picture 5 + 24 * 2 = 53.
            if (ridersheet::decodeSheetPicture(*m_Sheet, frame + kFrames * bucket, m_Palette, m_Picture.data())) {
                const platform::gfx::Rect whole{0, 0, ridersheet::kPictureWidth, ridersheet::kPictureHeight};
                surface->upload(m_Picture.data(), platform::gfx::Format::A8R8G8B8, ridersheet::kPictureWidth * 4,
                                &whole);
            }
            m_HeldBucket[size_t(frame)] = int8_t(bucket);
        }
    }
    SetTexture(texture);

    // The pivot depends on the bucket, so it is set here and not in FrameMove. The shadow is drawn
    // before the figure so that the figure covers it.
    m_Shadow.SetPivot(kShadowPivot[bucket], 1.0f);
    m_Shadow.SetRotation(0.0f);
    m_Shadow.Render();
    return Sprite::Render();
}
