/*
 * Plays the intro as a countdown: Enter opens the media and resets the count, update lowers it by
 * at most one step a tick, and Step starts the video, the sound, the frames and the fade as the
 * count reaches their values. Render draws whatever the texture holds at that moment and does not
 * touch the count. A missing video, a skip and a finished run all end in GoToTitle.
 */
#include "app/pamovie.h"

#include "app/intromedia.h"
#include "app/patitle.h"
#include "foundation/mathutil.h"
#include "platform/gfx/format.h"
#include "platform/sys/clock.h"
#include "platform/window/keys.h"
#include "scene/d3dbase.h"
#include "scene/scenecontext.h"
#include "scene/solidbackdrop.h"
#include "scene/tex.h"

namespace gfx = platform::gfx;
namespace vk = platform::window::vk;

PAMovie::PAMovie(AppServices& app, std::unique_ptr<IntroMedia> media)
    : AppState(app, kLeaveSeconds),
      m_Media(std::move(media)),
      // The frames arrive in 1-5-5-5 pixels; one level, as a frame has no smaller pictures.
      m_Texture(app.scene.texManager.GetPrivate(kTextureName, 1, int32_t(gfx::Format::A1R5G5B5)))
{
}

PAMovie::~PAMovie()
{
    if (m_Media && !m_VideoClosed) {
        m_Media->Close();
        m_VideoClosed = true;
    }
}

bool PAMovie::Init()
{
    return true;
}

long PAMovie::msgproc(const platform::window::Message&)
{
    return 0;
}

bool PAMovie::Enter()
{
    m_VideoReady = m_Media && m_Media->Open(kVideoFile) == 0;
    m_Camera.SetViewport(0, 0, 640, 480, 0.0f, 1.0f);
    m_Camera.SetNear(0.1f);
    m_Camera.SetFar(1000.0f);
    m_Camera.BuildProjection();
    m_App.screen.Fader().FadeTo(1.0f, 0.25f);
    m_LastStep = 0;
    m_Countdown = kSteps;
    // A key already held when the intro begins is not a press.
    m_Keypad.Reset(trainerKeys(m_App.trainers, 0));
    return true;
}

int PAMovie::update()
{
    m_App.trainers.UpdateTrainers(0, false);
    const uint8_t pressed = m_Keypad.Pressed(trainerKeys(m_App.trainers, 0));
    const int32_t key = m_App.input.TakeKey();

    // This test comes before the skip because m_Media may be null here, and the skip calls
    // StopSound on it.
    if (!m_VideoReady) {
        GoToTitle();
        return 0;
    }
    const FrameInput& input = m_App.input;
    if (input.m_LeftClick || input.m_RightClick || key == vk::Escape || key == vk::Space || pressed != 0) {
        m_Countdown = kSkipped;
        m_Media->StopSound();
        GoToTitle();
        return 0;
    }

    const uint32_t now = platform::sys::nowMs();
    // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFFF0 to 0x14 is 36 ms, so
    // a step is due. A late tick still makes one step; lost time is not caught up.
    if (uint32_t(now - m_LastStep) <= kStepMs) {
        return 0;
    }
    m_LastStep = now;
    Step();
    return 0;
}

void PAMovie::Step()
{
    // From 241 the first step gives 240, so the video starts on the fifth step and the sound on
    // the 31st.
    --m_Countdown;
    if (m_Countdown == kStartStep) {
        m_Media->Start();
    } else if (m_Countdown == kSoundStep) {
        m_Media->PlaySound(kSoundFile);
    }
    if (m_Countdown >= kSoundStep) {
        return;
    }
    if (m_Countdown >= kLastFrameStep) {
        // A frame that fails leaves the last one in the texture.
        m_Media->NextFrame(m_Texture.get(), m_App.scene.renderDevice);
    }
    // Frames go on during the fade, down to 11. The 80 steps left take over 2.6 s, longer than the
    // 2 s fade.
    if (m_Countdown == kFadeStep) {
        m_App.screen.Fader().FadeTo(0.0f, 2.0f);
    }
    if (m_Countdown <= 0) {
        GoToTitle();
    }
}

void PAMovie::GoToTitle()
{
    if (m_TitleQueued) {
        return;
    }
    // Set before SetState, as the intro may no longer exist afterwards.
    m_TitleQueued = true;
    AppState* title = new PATitle(m_App);
    m_App.states.SetState(title);
    title->Release();
}

int PAMovie::Render()
{
    SceneContext& scene = m_App.scene;
    gfx::Device* device = BeginFrame();
    if (!device) {
        return 0;
    }
    m_App.screen.SetDefaultRenderStates();
    m_Camera.Apply(*device);
    D3DBase::RenderAll(scene, &m_Camera, 0);
    m_App.screen.SetDefaultRenderStates();

    // The picture keeps its shape on a back buffer that is not 4:3. The frame's rows are stored
    // bottom-up, so the texture is drawn upside down.
    float w = 640.0f, h = 480.0f;
    aspectCorrect(w, h, scene.scaleX, scene.scaleY);
    // The spare space is halved: a w of 480 gives x = 80, so the picture spans 80 to 560.
    const float x = (640.0f - w) / 2.0f, y = (480.0f - h) / 2.0f;
    D3DBase::DrawTexturedQuad(scene, {x, y, x + w, y + h, 0xFFFFFFFFu, m_Texture.get(), 0.0f, 1.0f, 1.0f, 0.0f, false});

    m_App.screen.Fader().Render();
    device->endScene();
    return 0;
}
