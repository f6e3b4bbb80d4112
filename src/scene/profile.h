#pragma once
// The course profile strip: a band across the 640 x 480 screen showing the course's heights as a
// dark silhouette over a two-colour gradient, the course length written in it, and a small bike
// marker for each rider at its place along the course. The ride and the course editor each keep
// one; it is a render node of group 4, drawn after the 3D scene and the transparent triangles.
//
// The strip samples the course at 100 points from the start to the course length. Heights are
// shown against a range that always includes 0 m and is at least 10 m (a flat course draws its
// line through the middle of the band); courses whose heights span less than 50 m are drawn
// smaller, with a margin. The gradient colours come from the settings file (section "options",
// keys top_red ... bottom_blue) and are written back so the keys show in the file.
//
// GUI thread only.

#include "scene/d3dbase.h"

#include <cstdint>
#include <memory>
#include <string>

class HQFont;
class Ini;
class Tex;

// What the strip needs from the course it shows (the course implements it).
class ProfileCourse {
public:
    virtual ~ProfileCourse() = default;
    // One lap in metres.
    virtual float GetLength() const = 0;
    // The laps of a closed loop, else 1.
    virtual int GetLaps() const = 0;
    virtual bool IsClosed() const = 0;
    // fmod(distance, length) / length (negative for negative distances).
    virtual float GetLapFraction(float distance) const = 0;
    // The height of the road at a distance.
    virtual float ProfileHeightAt(float distance) = 0;
};

class Profile : public D3DBase {
public:
    static constexpr int kSamples = 100;
    static constexpr uint32_t kFillColor = 0xFF0A0A0A;
    static constexpr uint32_t kMarkerColor = 0xFF000000;
    static constexpr uint32_t kTextColor = 0xFFFFFFFF;
    static constexpr float kMarkerWidth = 18.0f;
    static constexpr float kMarkerHeight = 36.0f;
    static constexpr float kMarkerPivot = 0.6f;
    static constexpr unsigned kFontPoints = 10;

    // Reads the gradient colours (written back); 100 flat samples; band 0..80; group 4; hidden;
    // the marker texture ".\Data\smalbike.tga" and the font ("Arial" 10, bold italic).
    Profile(SceneContext& scene, Ini& settings);
    ~Profile() override;

    // Samples the course; the strip is filled again at its next draw. Keeps the course for the
    // markers and the length text, so it must outlive the strip's use of it (or be built again).
    bool Build(ProfileCourse* course);
    // The band's top and bottom edges in 640 x 480 units.
    void SetPosition(float top, float bottom);
    // One rider's marker at its distance along the course; `height` is the rider's own height.
    // Drawn in the colour when useColour is set, else black.
    void DrawMarker(float distance, float height, uint32_t colour, bool useColour);

    Result InitDeviceObjects() override;
    // Makes and fills the vertex buffer (failure returned).
    Result RestoreDeviceObjects() override;
    // Both drop the vertex buffer; 0.
    Result InvalidateDeviceObjects() override;
    Result DeleteDeviceObjects() override;
    // The gradient, the silhouette and the length text; nothing when the strip cannot be filled.
    Result Render() override;

    uint32_t GetTopColor() const { return m_TopColor; }
    uint32_t GetBottomColor() const { return m_BottomColor; }
    const float* GetSamples() const { return m_Samples; }
    float GetMinHeight() const { return m_MinHeight; }
    float GetMaxHeight() const { return m_MaxHeight; }
    float GetRange() const { return m_Range; }
    float GetRawRange() const { return m_RawRange; }
    float GetCourseLength() const { return m_CourseLength; }
    float GetTop() const { return m_Top; }
    float GetBottom() const { return m_Bottom; }
    // Where sample 0 lies and how far a sample of 1 reaches (worked out when the strip is filled).
    float GetCentre() const { return m_Centre; }
    float GetScale() const { return m_Scale; }
    bool IsFilled() const { return m_Filled; }
    // The length text as it was last filled.
    const std::string& GetText() const { return m_Text; }
    HQFont* GetFont() const { return m_Font.get(); }

    // The strip's place along the band and its normalised height for a rider (DrawMarker's
    // arithmetic): x in 640 x 480 units, s as a sample value.
    void MarkerPlace(float distance, float height, float& x, float& s) const;

private:
    bool Fill();

    uint32_t m_TopColor;
    uint32_t m_BottomColor;
    bool m_Filled = false;
    std::unique_ptr<platform::gfx::VertexBuffer> m_VertexBuffer;
    float m_Samples[kSamples] = {};
    float m_Bottom = 80.0f;
    float m_Top = 0.0f;
    float m_RawRange = 0.0f;
    float m_Range = 10.0f;
    float m_MinHeight = -5.0f;
    float m_MaxHeight = 5.0f;
    float m_CourseLength = 0.0f;
    float m_Centre = 0.0f;
    float m_Scale = 0.0f;
    std::string m_Text;
    std::unique_ptr<HQFont> m_Font;
    Tex* m_Marker = nullptr;
    ProfileCourse* m_Course = nullptr;
};
