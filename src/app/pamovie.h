#pragma once
// The intro, the program's first screen: ".\Data\Intro.avi" played into a 256 x 256 texture that
// fills the screen, with ".\data\intro2.wav", then a fade to black and the title screen. A left
// or right click, Esc, space or a newly pressed handlebar key skips it (the sound stops then);
// without a video that can be played the title follows on the first tick, without a message.
//
// Its countdown runs 241 steps, one at each state tick that comes more than 33 ms after the last
// step, so a full run lasts at least 8.2 s however fast the ticks come: with 240 steps left the
// video starts, with 210 the sound; from 209 down to 11 each step shows the next frame; at 80 the
// fade to black begins (2 s); at 0 the title follows. The title is switched to at once, not after
// a fade-out of its own: the intro has faded to black already, or was skipped.

#include "app/appstate.h"
#include "app/keypad.h"
#include "scene/camera.h"

#include <cstdint>
#include <memory>

class IntroMedia;
class Tex;

class PAMovie : public AppState {
public:
    static constexpr const char* kVideoFile = ".\\Data\\Intro.avi";
    static constexpr const char* kSoundFile = ".\\data\\intro2.wav";
    static constexpr const char* kTextureName = ".\\Data\\Intro1.tga";
    static constexpr int kSteps = 241;
    static constexpr int kStartStep = 236;   // the video starts
    static constexpr int kSoundStep = 210;   // the sound starts; frames follow below it
    static constexpr int kLastFrameStep = 11; // the last step that shows a frame
    static constexpr int kFadeStep = 80;     // the fade to black begins
    static constexpr uint32_t kStepMs = 33;  // a step needs more than this since the last one
    static constexpr int kSkipped = -100;

    // The texture the frames go into is made here; the media are the intro's to play and close.
    PAMovie(AppServices& app, std::unique_ptr<IntroMedia> media);
    // Closes the video (once) and gives up the texture.
    ~PAMovie() override;

    bool Init() override;
    // Fades in from black, opens the video and starts the countdown.
    bool Enter() override;
    // The fade-out when the intro is left.
    static constexpr float kLeaveSeconds = 0.5f;
    int update() override;
    // The frame over the whole screen, shape kept, and the fader.
    int Render() override;
    long msgproc(const platform::window::Message& message) override;

    bool VideoReady() const { return m_VideoReady; }
    int Countdown() const { return m_Countdown; }
    bool TitleQueued() const { return m_TitleQueued; }
    Tex* Texture() const { return m_Texture.get(); }

private:
    // Switches to a new title screen at once; only the first call does anything. The intro may be
    // gone when it returns (the switch releases it): nothing may follow it.
    void GoToTitle();
    // One step of the countdown and what falls on its new value.
    void Step();

    Camera m_Camera;
    std::unique_ptr<IntroMedia> m_Media;
    std::unique_ptr<Tex, RefRelease> m_Texture;
    KeypadPresses m_Keypad;
    uint32_t m_LastStep = 0;
    int m_Countdown = kSteps;
    bool m_VideoReady = false;
    bool m_TitleQueued = false;
    bool m_VideoClosed = false;
};
