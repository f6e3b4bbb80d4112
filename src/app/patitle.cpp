/*
 * Shows the title screen and turns a handlebar key or a click into one of two ways on: the editor,
 * or a ride on the last course. update gathers the choice, GoToEditor and RideLastCourse carry it
 * out, and a ride that cannot start falls back to the editor. Render draws in layers, back to
 * front: scene nodes, buttons, the fading title box with its text, the model, the cursor and the
 * fader. The box's fade is timed from the moment the screen has fully faded in, so BoxAlpha reads
 * the fader as well as the clock.
 */
#include "app/patitle.h"

#include "app/pelora.h"
#include "course/_course.h"
#include "foundation/mathutil.h"
#include "platform/gfx/matrix.h"
#include "platform/gfx/matrixstack.h"
#include "platform/ui/messagebox.h"
#include "scene/d3dbase.h"
#include "scene/hqfont.h"
#include "scene/model.h"
#include "scene/screendraw.h"
#include "scene/scenecontext.h"
#include "scene/solidbackdrop.h"
#include "scene/tex.h"

#include <algorithm>
#include <cstdio>

namespace gfx = platform::gfx;
using gfx::RenderState;

namespace {

// Eye and target differ in z alone, so the camera looks straight along +z from 8 units in front of
// the z = 0 plane.
constexpr gfx::Vector3 kEye{-3.0f, -2.8f, -8.0f};
constexpr gfx::Vector3 kLookAt{-3.0f, -2.8f, 0.0f};
constexpr float kYaw = -90.0f, kPitch = 0.0f, kRoll = 270.0f; // degrees
constexpr float kTextX = 320.0f;
constexpr float kTextY[3] = {140.0f, 164.0f, 188.0f};

constexpr float radians(float degrees)
{
    return degrees * kPi / 180.0f;
}

Tex* sharedTexture(SceneContext& scene, const char* name)
{
    return scene.texManager.GetShared(name, 0, 0);
}

// A picture in the 640 x 480 rectangle, white and blended, the texture whole.
void drawPicture(SceneContext& scene, const Rect& rect, Tex* texture, float alpha)
{
    const uint32_t colour = packColor(1.0f, 1.0f, 1.0f, alpha);
    D3DBase::DrawTexturedQuad(scene, {float(rect.left), float(rect.top), float(rect.right), float(rect.bottom), colour,
                                      texture, 0.0f, 0.0f, 1.0f, 1.0f, true});
}

} // namespace

PATitle::PATitle(AppServices& app)
    : AppState(app, kLeaveSeconds),
      m_Backdrop(std::make_unique<SolidBackdrop>(app.scene, 0.0f, 0.0f, 640.0f, 480.0f)),
      m_RideTex(sharedTexture(app.scene, ".\\Data\\LetsRide.tga")),
      m_BuildTex(sharedTexture(app.scene, ".\\Data\\BLDORLD.tga")),
      m_TitleBoxTex(sharedTexture(app.scene, ".\\Data\\TitleBox.tga")),
      m_Model(std::make_unique<Model>(app.scene, ".\\Data\\dnvtitle.x", 0)),
      m_VersionFont(std::make_unique<HQFont>(app.scene, "Arial", 12, HQFont::kItalic))
{
    // The gradient: blue along the top, tan along the bottom; from black at level 0, so that it
    // fades in over a second from the first tick.
    const uint32_t blue = packColor(0.3f, 0.6f, 1.0f, 1.0f), tan = packColor(0.8f, 0.6f, 0.3f, 1.0f);
    m_Backdrop->SetEndCorners(blue, blue, tan, tan);
    m_Backdrop->Show();
    // The model stays hidden from the node walk: the title draws it itself, lit and turned.
    // A key held down as the title comes (the one that skipped the intro) is not a choice.
    m_Keypad.Reset(trainerKeys(app.trainers, 0));
}

// Defined here, where SolidBackdrop, Model and HQFont are complete types, as deleting through
// unique_ptr requires.
PATitle::~PATitle() = default;

bool PATitle::Init()
{
    return true;
}

long PATitle::msgproc(const platform::window::Message&)
{
    return 0;
}

bool PATitle::Enter()
{
    m_Camera.SetViewport(0, 0, 640, 480, 0.0f, 1.0f);
    m_Camera.SetNear(0.1f);
    m_Camera.SetFar(1000.0f);
    m_Camera.BuildProjection();
    // Forgets the box's earlier fade, so that each entry shows the box in full again until the
    // screen has faded in.
    m_BoxFadeKnown = false;
    m_BoxFadeStart = 0;
    m_App.screen.Fader().FadeTo(1.0f, 0.5f);
    m_Leaving = false;
    return true;
}

bool PATitle::BeginLeave()
{
    m_Leaving = true;
    return AppState::BeginLeave();
}

int PATitle::update()
{
    m_App.trainers.UpdateTrainers(0, false);
    const uint8_t pressed = m_Keypad.Pressed(trainerKeys(m_App.trainers, 0));
    // With both keys newly pressed in one tick the editor wins, as the ride is tested second.
    if (pressed & kBuildKey) {
        GoToEditor();
    } else if (pressed & kRideKey) {
        RideLastCourse();
    }

    const FrameInput& input = m_App.input;
    if (input.m_LeftClick && Choosing()) {
        const AppPoint at = input.m_LeftDownPos;
        if (kRideButton.contains(at.x, at.y)) {
            RideLastCourse();
        } else if (kBuildButton.contains(at.x, at.y)) {
            GoToEditor();
        }
    }

    // Runs on each tick, also after a choice, so the nodes keep moving while the screen fades out.
    D3DBase::FrameMoveAll(m_App.scene, m_App.clock.m_FrameMs, m_Id);
    return 0;
}

void PATitle::GoToEditor()
{
    if (!Choosing()) {
        return;
    }
    // Without an editor nothing is marked as chosen, and the title stays open for another choice.
    if (AppState* editor = m_App.states.Editor()) {
        m_App.states.SetNextState(editor);
        m_Chosen = true;
    }
}

void PATitle::RideLastCourse()
{
    if (!Choosing()) {
        return;
    }
    // Takes the newer of the last course and the last performance. With neither file, or no course
    // object to load into, there is nothing to ride.
    const std::optional<std::string> file = newerFile(kLastCourse, kLastPerformance);
    _Course* course = m_App.course.course.get();
    if (!file || !course) {
        GoToEditor();
        return;
    }
    // The name is cut to fit the buffer if it is too long, and Load then reads that same buffer.
    // It stays there even when the load fails.
    std::snprintf(m_App.course.m_CourseFile, sizeof m_App.course.m_CourseFile, "%s", file->c_str());
    if (!course->Load(m_App.course.m_CourseFile)) {
        // A file that cannot be read is said as such, with its reason; riding what little was
        // read would only end in "Course Length is 0".
        platform::ui::messageBox(course->Message(), "Error", platform::ui::Buttons::Ok, platform::ui::Icon::Error);
        GoToEditor();
        return;
    }
    // A course without its end gets a finish before StartRace is asked to run it.
    if (!course->IsComplete()) {
        course->AddFinish();
    }
    // m_Chosen is set only once the race has been accepted; on failure it is left alone, and
    // GoToEditor makes its own check before switching.
    if (m_App.states.StartRace()) {
        m_Chosen = true;
        return;
    }
    GoToEditor();
}

// Gives the opacity of the title box and its text: 1 until the fade's start time, then falling in
// a straight line to 0 over kBoxFadeMs. Halfway through it is 0.5, and past the end max holds it
// at 0.
float PATitle::BoxAlpha()
{
    const uint32_t now = m_App.clock.m_FrameTime;
    // The start time is fixed once, on the first frame with the fader practically at full, so the
    // fade to black on leaving does not restart it. The small margin allows for a level that stops
    // just short of 1.
    if (!m_BoxFadeKnown && m_App.screen.Fader().GetLevel() >= 0.9999f) {
        m_BoxFadeKnown = true;
        m_BoxFadeStart = now + kBoxDelayMs;
    }
    // Read as signed, a time before the start is negative: 5 ms early gives -5 rather than a huge
    // unsigned number, which would make the box vanish at once.
    const int32_t since = int32_t(now - m_BoxFadeStart);
    if (!m_BoxFadeKnown || since < 0) {
        return 1.0f;
    }
    return std::max(0.0f, 1.0f - float(since) / float(kBoxFadeMs));
}

int PATitle::Render()
{
    // Asked before BeginFrame, so the box's timing begins even if there is no device to draw with.
    const float alpha = BoxAlpha();
    m_Camera.LookAt(kEye, kLookAt);

    SceneContext& scene = m_App.scene;
    gfx::Device* device = BeginFrame();
    if (!device) {
        return 0;
    }

    gfx::Light light;
    light.type = gfx::LightType::Directional;
    light.diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    light.range = 1000.0f;
    // Normalized to about (-0.58, -0.58, 0.58): the light falls to the left, downwards and into
    // the screen. RenderModel switches lighting on to use it.
    light.direction = gfx::normalize(gfx::Vector3{-1.0f, -1.0f, 1.0f});
    device->setLight(0, light);
    device->lightEnable(0, true);
    device->setRenderState(RenderState::Lighting, 0u);

    m_App.screen.SetDefaultRenderStates();
    m_Camera.Apply(*device);
    D3DBase::RenderAll(scene, &m_Camera, m_Id);
    m_App.screen.SetDefaultRenderStates();

    drawPicture(scene, kRideButton, m_RideTex.get(), 1.0f);
    drawPicture(scene, kBuildButton, m_BuildTex.get(), 1.0f);
    if (alpha > 0.0f) {
        drawPicture(scene, kTitleBox, m_TitleBoxTex.get(), alpha);
        // The text is drawn outside this scene, between HQFont's own BeginDraw and EndDraw. The
        // scene is opened again afterwards because the model, the cursor and the fader still have
        // to be drawn, and the last endScene needs a match.
        device->endScene();
        // The black text fades with its box: drawn opaque it would stand alone over the buttons
        // while the box goes.
        HQFont::BeginDraw(scene);
        if (HQFont* font = scene.uiFont.get()) {
            font->DrawCentered(kTextX, kTextY[0], 0xFF000000u, kTextLine1, alpha);
            font->DrawCentered(kTextX, kTextY[1], 0xFF000000u, kTextLine2, alpha);
        }
        if (HQFont* font = m_VersionFont.get()) {
            char version[256];
            std::snprintf(version, sizeof version, "Version %s", g_versionText);
            font->DrawCentered(kTextX, kTextY[2], 0xFF000000u, version, alpha);
        }
        HQFont::EndDraw(scene);
        device->beginScene();
    }

    RenderModel(*device);

    // The fader comes last so that it darkens the cursor too.
    m_App.screen.DrawCursor();
    m_App.screen.Fader().Render();
    device->endScene();
    return 0;
}

void PATitle::RenderModel(gfx::Device& device)
{
    m_App.screen.SetDefaultRenderStates();
    // The angles become radians first: -90 degrees is about -1.571 and 270 about 4.712.
    const gfx::Matrix world = gfx::matrixRotationYawPitchRoll(radians(kYaw), radians(kPitch), radians(kRoll));
    device.setRenderState(RenderState::Lighting, 1u);
    device.setTextureStageState(0, gfx::TextureStageState::AddressU, gfx::TextureAddress::Wrap);
    device.setTextureStageState(0, gfx::TextureStageState::AddressV, gfx::TextureAddress::Wrap);
    device.setRenderState(RenderState::SpecularEnable, 1u);
    device.setRenderState(RenderState::Ambient, packColor(0.4f, 0.3f, 0.15f, 1.0f));
    device.setTransform(gfx::TransformType::World, world);
    m_Model->Render();
    const SceneContext& scene = m_App.scene;
    // Puts the shared world matrix back, or identity without a stack; otherwise whatever is drawn
    // next would inherit the model's turn.
    device.setTransform(gfx::TransformType::World,
                        scene.matrixStack ? scene.matrixStack->top() : gfx::matrixIdentity());
    device.setRenderState(RenderState::SpecularEnable, 0u);
}
