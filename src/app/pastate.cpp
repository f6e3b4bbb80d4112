/*
 * Default behaviour of an application state: fade in on Enter, fade to black on leaving, and a
 * black screen reading NO STATE! from Render. The app's fader carries the leave: BeginLeave aims
 * it at 0, IsLeft reads its level, and StepLeave ties the two together over repeated calls.
 */
#include "app/peloraapp.h"

#include "scene/d3dbase.h"
#include "scene/hqfont.h"
#include "scene/solidbackdrop.h"

using platform::window::Message;

PeloraApp::State::State(PeloraApp* app) : m_App(app), m_Id(D3DBase::NewOwnerId())
{
}

PeloraApp::State::~State() = default;

bool PeloraApp::State::Init()
{
    return true;
}

bool PeloraApp::State::Enter()
{
    m_App->m_Fader->FadeTo(1.0f, 1.0f);
    return false;
}

bool PeloraApp::State::BeginLeave()
{
    m_App->m_Fader->FadeTo(0.0f, 1.0f);
    return true;
}

bool PeloraApp::State::IsLeft()
{
    return m_App->m_Fader->GetLevel() <= 0.0f;
}

void PeloraApp::State::Left()
{
}

int PeloraApp::State::update()
{
    return 0;
}

int PeloraApp::State::Render()
{
    platform::gfx::Device* device = m_App->GetDevice();
    if (!device) {
        return 0;
    }
    device->clear(platform::gfx::clearflags::Target | platform::gfx::clearflags::ZBuffer, 0xFF000000u, 1.0f);
    D3DBase::RestorePending();
    if (device->beginScene() != platform::gfx::kOk) {
        return 0;
    }
    m_App->SetDefaultRenderStates();
    const char* text = "NO STATE!";
    float width = 0.0f, height = 0.0f;
    m_App->m_Font->Measure(text, width, height);
    m_App->m_Font->Draw((640.0f - width) / 2.0f, (480.0f - height) / 2.0f, 0xFFFFFFFFu, text);
    m_App->m_Fader->Render();
    device->endScene();
    return 0;
}

long PeloraApp::State::msgproc(const Message&)
{
    return 0;
}

int PeloraApp::State::AfterEnter()
{
    return 0;
}

// To be called until it returns true. The first call starts the fade, later ones only poll it;
// m_Leaving is cleared at the end so that the state can be left again another time.
bool PeloraApp::State::StepLeave()
{
    if (!m_Leaving) {
        BeginLeave();
        m_Leaving = true;
    }
    if (IsLeft()) {
        Left();
        m_Leaving = false;
        return true;
    }
    return false;
}
