#pragma once
// The animated figure of one rider on a bike in the 3D ride: a camera-facing sprite whose picture
// is taken, frame by frame, from a sprite sheet of 24 pedal positions seen from 10 view angles
// (scene/ridersheet.h), with a flat shadow sprite under it whose picture follows the pedal phase.
// The sheet is coded over a palette, so the figure is recoloured by rewriting palette entries:
// the jersey takes the rider's hue, the skin the rider's skin tone.
//
// Calling order of the ride: construct, SetJerseyColor (the rider's colour), SetSkinIndex (the
// rider's skin colour index), ApplySkinTone; then every tick SetHeading, AdvancePedalPhase (the
// rider's pedal step) and the position; the render lists call FrameMove and Render. Palette
// changes reach a picture only when it is next decoded, so the ride recolours before the first
// frame is drawn.
//
// Each of the 24 pedal frames has a private texture that holds its picture for one view bucket;
// a picture is decoded and uploaded only when the frame's texture holds another bucket, so a
// figure seen from one angle decodes nothing. After a device loss the texture cache reloads the
// fall-back pictures and InvalidateDeviceObjects forgets every held bucket.
//
// Media (".\Data\"): the sheet named by the caller ("Tallgrn.sac", "Tallfem.sac", "Tallred.sac",
// "Tallblu.sac", "Tallfem2.sac" or a rider's own), "tallsha2.raw" (shadow pictures),
// "REDRIDR.tga" (64 x 128, shown until a picture is decoded, or always without a sheet) and
// "shad01.tga" (64 x 32, the shadow without a shadow file). GUI thread only.

#include "scene/ridersheet.h"
#include "scene/sprite.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// What a figure reads from its rider. The ride's rider objects live in a layer the scene does not
// build on, so the ride hands each figure an adapter.
class RiderFigureSource {
public:
    virtual ~RiderFigureSource() = default;
    virtual float GetHeight() const = 0;    // metres
    virtual float GetWeight() const = 0;    // kilograms
    virtual uint32_t GetColor() const = 0;  // ARGB
    virtual bool IsPacer() const = 0;       // a pacer keeps the sheet's skin
};

// What every figure reads when it is made: the size ratios of the preferences' "Options" section
// and the start-up's skin tones.
struct RiderFigureLook {
    static constexpr int kSkinTones = 6;
    float weightRatio = 0.72f;
    float heightRatio = 0.5f;
    std::array<uint32_t, kSkinTones> skinColors{}; // 0x00BBGGRR
    std::array<float, kSkinTones> skinIntensities{1.0f, 0.9f, 0.8f, 0.7f, 0.6f, 0.85f};
};

// The look's ratios from the preferences file: "WeightRatio" (default 0.72) and "HeightRatio"
// (default 0.5) of section "Options".
void readRiderRatios(RiderFigureLook& look);

class Rider : public Sprite {
public:
    static constexpr int kFrames = ridersheet::kPedalFrames;
    static constexpr int kBuckets = ridersheet::kViewBuckets;
    // Profile size used without a rider.
    static constexpr float kDefaultWeight = 72.576f;
    static constexpr float kDefaultHeight = 1.7272f;

    // Reads the sheet at `sheetPath` (a program path such as ".\Data\Tallgrn.sac") and the shadow
    // file, takes the fall-back textures and colours the jersey (the sheet's jersey colour, else
    // the rider's). The source may be null (profile size, not a pacer, the sheet's own jersey)
    // and must outlive the figure.
    Rider(SceneContext& scene, const RiderFigureSource* source, const char* sheetPath, const RiderFigureLook& look);
    ~Rider() override;

    // Turns the jersey entries of the palette to the colour's hue (a grey makes them grey).
    void SetJerseyColor(uint32_t argb);
    // The skin tone 0..5 that ApplySkinTone uses (another index: tone 0 at full intensity).
    void SetSkinIndex(int index) { m_SkinIndex = index; }
    // Turns the skin entries to the tone's hue and scales their value by its intensity; nothing
    // for a pacer.
    void ApplySkinTone();
    void SetHeading(float radians) { m_Heading = radians; }
    // The pedal phase moves back by the step, kept in [0, 24); a step that is not a finite number
    // leaves it where it is.
    void AdvancePedalPhase(float step);

    Result RestoreDeviceObjects() override;
    // Forgets which bucket each frame texture holds: every frame is decoded again when shown.
    Result InvalidateDeviceObjects() override;
    // Size from the rider, the shadow picture of the pedal frame, the shadow's size and place.
    Result FrameMove(int32_t elapsedMs) override;
    // Picks the view bucket and pedal frame, brings the frame's picture up to date, then queues
    // the shadow and the figure.
    Result Render() override;

    // The view bucket for a figure heading that way, seen along the bearing (the direction from
    // the eye to the figure): trunc(4.5 - 32 x angle difference), held to 0..9.
    static int ViewBucket(float heading, float bearing);
    // trunc(phase), held to 0..23.
    static int PedalFrame(float phase);
    // The phase moved back by the step into [0, 24).
    static float StepPedalPhase(float phase, float step);

    float GetPedalPhase() const { return m_PedalPhase; }
    float GetHeading() const { return m_Heading; }
    bool IsMaleSkin() const { return m_MaleSkin; }
    bool HasFrameData() const { return m_Sheet.has_value(); }
    bool HasShadowData() const { return !m_ShadowData.empty(); }
    uint32_t GetSheetJerseyColor() const { return m_JerseyColor; }
    int GetSkinIndex() const { return m_SkinIndex; }
    const ridersheet::Palette& GetPalette() const { return m_Palette; }
    std::span<const uint8_t> GetJerseyTable() const { return m_JerseyTable; }
    int GetHeldBucket(int frame) const { return m_HeldBucket[size_t(frame)]; }
    Tex* GetFrameTexture(int frame) const { return m_FrameTex[size_t(frame)]; }
    Tex* GetShadowTexture() const { return m_ShadowTex; }
    const Sprite& GetShadow() const { return m_Shadow; }
    // Pictures decoded so far (each decode is followed by an upload).
    int GetDecodeCount() const { return m_DecodeCount; }

private:
    void ReadSheet(const char* path);
    void ReadShadow();
    // The rider's size in world units: width, height.
    void FigureSize(float& width, float& height) const;

    bool m_MaleSkin = true;
    const RiderFigureSource* m_Source;
    RiderFigureLook m_Look;
    float m_PedalPhase = 0.0f;
    float m_Heading = 0.0f;
    ridersheet::Palette m_Palette{};
    std::span<const uint8_t> m_JerseyTable;
    std::vector<uint8_t> m_SheetBytes;       // the sheet file; m_Sheet views into it
    std::optional<ridersheet::Sheet> m_Sheet; // empty when the sheet is missing or short
    std::vector<uint8_t> m_ShadowData;       // empty when the shadow file is missing
    std::array<Tex*, kFrames> m_FrameTex{};
    Tex* m_ShadowTex = nullptr;
    std::array<int8_t, kFrames> m_HeldBucket{};
    Sprite m_Shadow;
    uint32_t m_JerseyColor = 0;
    int m_SkinIndex = 0;
    std::vector<uint32_t> m_Picture; // the decode buffer: 64 x 128 ARGB, rows top first
    int m_DecodeCount = 0;
};
