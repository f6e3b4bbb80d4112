#pragma once
// The title screen, which follows the intro: a colour gradient that fades in from black, the
// program's name as a lit 3D model, two picture buttons and a title box with the program's name
// and version that fades away 4 s after the screen has faded in.
//
// The user chooses with the mouse or the handlebar keypad of trainer 1: the build button or key 1
// goes to the course editor; the ride button or key 2 goes straight into a ride on the newer of
// "LastCrs.3dc" and "LastPerf.3dp" (a course without a finish gets one first), or to the editor
// when there is neither or the ride cannot start. Only a key that goes down while the title is
// up chooses (one held from the intro does not); key 1 wins over key 2 on the same tick, and the
// first choice stands: nothing more is taken until the screen has gone.

#include "app/appstate.h"
#include "app/keypad.h"
#include "foundation/rectmath.h"
#include "platform/gfx/vector.h"
#include "scene/camera.h"

#include <cstdint>
#include <memory>

class HQFont;
class Model;
class SolidBackdrop;
class Tex;

class PATitle : public AppState {
public:
    static constexpr Rect kRideButton{324, 70, 512, 260};
    static constexpr Rect kBuildButton{129, 70, 316, 260};
    static constexpr Rect kTitleBox{129, 70, 512, 260};
    static constexpr uint8_t kBuildKey = keypadKey(1);
    static constexpr uint8_t kRideKey = keypadKey(2);
    static constexpr uint32_t kBoxDelayMs = 3000; // after the screen has faded in
    static constexpr uint32_t kBoxFadeMs = 1000;
    static constexpr const char* kLastCourse = "LastCrs.3dc";
    static constexpr const char* kLastPerformance = "LastPerf.3dp";
    static constexpr const char* kTextLine1 = "Dynavor 3D";
    static constexpr const char* kTextLine2 = "Indoor cycling in three dimensions";

    explicit PATitle(AppServices& app);
    ~PATitle() override;

    bool Init() override;
    // Fades in over 0.5 s.
    bool Enter() override;
    // Takes no more choices and fades out (over kLeaveSeconds).
    bool BeginLeave() override;
    static constexpr float kLeaveSeconds = 0.5f;
    int update() override;
    int Render() override;
    long msgproc(const platform::window::Message& message) override;

    // Queues the editor, unless a choice was made already.
    void GoToEditor();
    // Loads the newer of the last course and the last performance and starts a ride on it; the
    // editor when there is neither or the ride cannot start.
    void RideLastCourse();

    // The title box's opacity at the frame time (which it reads from the application's clock);
    // also notes when its fade begins, once the screen has faded in.
    float BoxAlpha();
    bool Chosen() const { return m_Chosen; }
    SolidBackdrop& Backdrop() { return *m_Backdrop; }

private:
    bool Choosing() const { return !m_Leaving && !m_Chosen; }
    void RenderModel(platform::gfx::Device& device);

    std::unique_ptr<SolidBackdrop> m_Backdrop;
    Camera m_Camera;
    std::unique_ptr<Tex, RefRelease> m_RideTex;
    std::unique_ptr<Tex, RefRelease> m_BuildTex;
    std::unique_ptr<Tex, RefRelease> m_TitleBoxTex;
    std::unique_ptr<Model> m_Model;
    std::unique_ptr<HQFont> m_VersionFont;
    KeypadPresses m_Keypad;
    uint32_t m_BoxFadeStart = 0;
    bool m_BoxFadeKnown = false;
    bool m_Chosen = false;
};
