/*
 * Gives a screen its default fade in, placeholder picture and fade out, all through the one shared
 * fader. Enter and BeginLeave only set the fader's target; StepLeave, called repeatedly, polls the
 * level and finishes the exit. Its hooks are virtual, so a derived screen can replace the fade yet
 * keep the sequence.
 */
#include "app/appstate.h"

#include "scene/d3dbase.h"
#include "scene/hqfont.h"
#include "scene/scenecontext.h"
#include "scene/solidbackdrop.h"

using platform::window::Message;

AppState::AppState(AppServices& app, float leaveSeconds)
    : m_App(app), m_Id(D3DBase::NewOwnerId(app.scene)), m_LeaveSeconds(leaveSeconds)
{
}

AppState::~AppState() = default;

bool AppState::Init()
{
    return true;
}

bool AppState::Enter()
{
    m_App.screen.Fader().FadeTo(1.0f, 1.0f);
    return false;
}

bool AppState::BeginLeave()
{
    m_App.screen.Fader().FadeTo(0.0f, m_LeaveSeconds);
    return true;
}

bool AppState::IsLeft()
{
    return m_App.screen.Fader().GetLevel() <= 0.0f;
}

void AppState::Left()
{
}

int AppState::update()
{
    return 0;
}

platform::gfx::Device* AppState::BeginFrame()
{
    SceneContext& scene = m_App.scene;
    platform::gfx::Device* device = scene.renderDevice;
    if (!device) {
        return nullptr;
    }
    device->clear(platform::gfx::clearflags::Target | platform::gfx::clearflags::ZBuffer, 0xFF000000u, 1.0f);
    D3DBase::RestorePending(scene);
    // No scene is open after a failure, so a caller given null must not call endScene.
    if (device->beginScene() != platform::gfx::kOk) {
        return nullptr;
    }
    return device;
}

int AppState::Render()
{
    SceneContext& scene = m_App.scene;
    platform::gfx::Device* device = BeginFrame();
    if (!device) {
        return 0;
    }
    m_App.screen.SetDefaultRenderStates();
    if (HQFont* font = scene.uiFont.get()) {
        const char* text = "NO STATE!";
        float width = 0.0f, height = 0.0f;
        font->Measure(text, width, height);
        // Centred in 640 x 480 units: text 200 wide and 20 high starts at 220, 230.
        font->Draw((640.0f - width) / 2.0f, (480.0f - height) / 2.0f, 0xFFFFFFFFu, text);
    }
    m_App.screen.Fader().Render();
    device->endScene();
    return 0;
}

long AppState::msgproc(const Message&)
{
    return 0;
}

int AppState::AfterEnter()
{
    return 0;
}

bool AppState::StepLeave()
{
    if (!m_Leaving) {
        BeginLeave();
        m_Leaving = true;
    }
    // Tested in the same call as BeginLeave, so a leave with nothing to wait for ends in one step.
    if (IsLeft()) {
        Left();
        // Reset so that the next leave calls BeginLeave again.
        m_Leaving = false;
        return true;
    }
    return false;
}
