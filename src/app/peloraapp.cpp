#include "app/peloraapp.h"

#include "app/autodetect.h"
#include "app/pacourse.h"
#include "app/dialogs/dlgfilelist.h"
#include "app/dialogs/geardialog.h"
#include "app/intromedia.h"
#include "app/pamovie.h"
#include "app/paeditor.h"
#include "app/pelora.h"
#include "app/startsound.h"
#include "course/_course.h"
#include "foundation/globals.h"
#include "foundation/ini.h"
#include "foundation/logger.h"
#include "foundation/prefs.h"
#include "foundation/sounds.h"
#include "foundation/utils.h"
#include "platform/gfx/glcontext.h"
#include "platform/audio/cdrom.h"
#include "platform/audio/sound.h"
#include "platform/gfx/png.h"
#include "platform/sys/clock.h"
#include "platform/sys/files.h"
#include "platform/sys/oserror.h"
#include "platform/ui/dialog.h"
#include "platform/ui/imgui/dialogview.h"
#include "platform/ui/imgui/imguihost.h"
#include "platform/ui/imgui/messageboxview.h"
#include "platform/ui/imgui/questionboxview.h"
#include "platform/ui/messagebox.h"
#include "platform/window/keys.h"
#include "platform/window/messageloop.h"
#include "platform/window/playback.h"
#include "platform/window/window.h"
#include "ride/bike.h"
#include "scene/cdaudio.h"
#include "scene/d3dbase.h"
#include "scene/hqfont.h"
#include "scene/solidbackdrop.h"
#include "scene/sortedtri.h"
#include "scene/tex.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace sys = platform::sys;
namespace ui = platform::ui;
namespace vk = platform::window::vk;
using platform::window::Message;
using platform::window::MessageType;
using platform::window::SizeKind;

namespace {

constexpr const char* kServerDefault = "localhost:4747";
constexpr const char* kCursorTexture = ".\\Data\\cursor.tga";

unsigned long hex(long code)
{
    return static_cast<unsigned long>(static_cast<uint32_t>(code));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction and destruction

CourseSession::CourseSession() = default;
CourseSession::~CourseSession() = default;

PeloraApp::PeloraApp(char** args)
    : m_Log(std::make_unique<Logger>("pa.log")),
      m_Trainers(std::make_unique<AppTrainers>(m_Prefs, *m_Log, m_Course)),
      m_Services{m_Input, m_Clock, m_Switches, *m_Trainers, *this, *this, *this, m_Scene, m_Course}
{
    // A construction that fails takes down what it had built before the failure goes on.
    try {
        m_LastUpdate = sys::nowMs();
        m_Width = 640;
        m_Height = 480;
        m_FullScreen = false;
        m_Switches = {};
        for (char** word = args; word && *word; ++word) {
            if (compareNoCase(*word, "window") == 0) {
                m_WindowedStart = true;
            }
        }

        g_appLog = m_Log.get();

        LoadDisplayPrefs();
        // A damaged preferences file reads as defaults; said once, here, so the rider can tell
        // why the settings are gone.
        if (const std::string damage = prefsFileDamage(); !damage.empty()) {
            m_Log->log(10, 0, true, "preferences %s: %s; the defaults stand in for what it cannot give\n",
                       sys::resolvePath(g_prefsPath).c_str(), damage.c_str());
        }
        if (m_FullScreen) {
            m_Switches.m_FullScreenWish = true;
        }

        m_Ini = std::make_unique<Ini>("dynavor.ini");
        std::snprintf(m_Server, sizeof m_Server, "%s", m_Ini->GetString("options", "server", kServerDefault, true));

        m_Scene.currentOwnerId = 0;
        m_Log->log(10, 0, false, "title = %s\n", m_Title);

        m_EmptyState.reset(new State(m_Services));
        m_EmptyState->AddRef();
        m_State.reset(m_EmptyState.get());

        m_CursorTex.reset(loadSharedTexture(m_Scene, kCursorTexture, 1, 0));
        m_Margins = {};

        const std::string damaged = loadLandscapes();
        if (m_Landscapes.empty()) {
            // Name the previews that are there but could not be read, so the rider knows what to mend.
            ui::messageBox("Couldn't load landscape" + damaged, "Error", ui::Buttons::Ok, ui::Icon::Warning);
            m_Log->log(10, 0, false, "couldn't load landscape\n");
            throw long(1);
        }
        m_Log->log(10, 0, false, "ok1\n");

        platform::window::Window::Options options;
        options.title = m_Title;
        options.maximized = !m_WindowedStart;
        std::string error;
        m_Window = platform::window::Window::create(options, &error);
        if (!m_Window) {
            m_Log->log(10, 0, false, "window: %s\n", error.c_str());
            throw kEFail;
        }
        m_Loop = std::make_unique<platform::window::MessageLoop>(m_Window.get(), m_Scheduler);
        m_Log->log(10, 0, false, "ok2\n");

        long hr = OneTimeSceneInit();
        if (hr != 0) {
            m_Log->log(10, 0, false, "otsi error\n");
            throw hr;
        }
        // The editor lives as long as the application; it edits the course made just before.
        m_Editor.reset(new PAEditor(m_Services));
        m_Scene.currentOwnerId = 0;

        m_Log->log(10, 0, false, "create 1\n");
        LayoutWindows();
        m_Log->log(10, 0, false, "create 2\n");
        m_Log->log(10, 0, false, "create 3\n");

        hr = Initialize3DEnvironment();
        m_Log->log(10, 0, false, "create 4, hr = %lx\n", hex(hr));
        if (hr != 0) {
            if (hr == kENotImpl) {
                prefsSetSection("Display");
                prefsWriteBool("fullscreen", false, "ON", "OFF");
            }
            throw hr;
        }

        // From now on boxes are shown in the program's window.
        platform::window::MessageHandler& handler = *this;
        m_UiHost = std::make_unique<ui::ImGuiHost>(*m_Window, *m_Loop, handler, [this] { return m_Device.get(); });
        m_PreviousBoxes = ui::setMessageBoxService(nullptr);
        m_Boxes = std::make_unique<ui::ImGuiMessageBoxes>(*m_UiHost, m_PreviousBoxes);
        ui::setMessageBoxService(m_Boxes.get());
        // And dialogs.
        m_PreviousDialogs = ui::setDialogService(nullptr);
        m_Dialogs = std::make_unique<ui::ImGuiDialogs>(*m_UiHost, m_PreviousDialogs);
        ui::setDialogService(m_Dialogs.get());
        Bike::SetGearDialogRunner(runGearDialog);
        // And the ride's question boxes.
        m_QuestionBoxes = std::make_unique<ui::ImGuiQuestionBoxes>(*m_UiHost);
        m_PreviousQuestionBoxes = ui::setQuestionBoxScreen(m_QuestionBoxes.get());

        m_Ready = m_Active = true;
        m_Log->log(10, 0, false, "create 5\n");

        // The CD player; with music wanted, the first drive whose disc has tracks is opened.
        m_CdAudio = std::make_unique<CDAudio>(platform::audio::systemCdDrives(), platform::audio::musicChannel());
        m_Log->log(10, 0, false, "cd audio ok\n");
        if (m_Prefs.Music) {
            m_Log->log(10, 0, false, "cd 1\n");
            m_CdAudio->Open(-1);
            m_Log->log(10, 0, false, "cd 2\n");
        }
        playMemorySound(g_startSound.data(), g_startSound.size());
        m_Log->log(10, 0, false, "hr (2) = %lx\n", 0ul);
        m_Log->flush();
    } catch (...) {
        teardown();
        throw;
    }
}

PeloraApp::~PeloraApp()
{
    teardown();
}

void PeloraApp::teardown()
{
    // Nothing that is still queued or falls due reaches the application while it comes apart.
    m_TearingDown = true;
    m_Quitting = true;
    m_Scheduler.stop();
    if (m_Boxes) {
        ui::setMessageBoxService(m_PreviousBoxes);
    }
    if (m_Dialogs) {
        ui::setDialogService(m_PreviousDialogs);
        Bike::SetGearDialogRunner(nullptr);
    }
    if (m_QuestionBoxes) {
        ui::setQuestionBoxScreen(m_PreviousQuestionBoxes);
    }

    if (m_Log) {
        m_Log->log(10, 0, false, "pa end 1\n");
        m_Log->log(10, 0, false, "pa end 1b\n");
        m_Log->write("deferred2 = %ld\n", long(m_Scheduler.frameTicksDeferred()));
        m_Log->write("not deferred 2 = %ld\n", long(m_Scheduler.frameTicksPosted()));
        m_Log->write("deferred3 = %ld\n", long(m_Scheduler.renderTicksDeferred()));
        m_Log->write("not deferred 3 = %ld\n", long(m_Scheduler.renderTicksPosted()));
    }
    // The reverse of the order of making, with the log's milestones between. Each pointer is
    // cleared before its state goes, so nothing reaches a state being destroyed. The states go
    // before the trainers and the course they use (a ride gives the trainers' keypads
    // back and writes back the riders' drag factors).
    if (State* state = m_State.release()) {
        state->Release();
    }
    if (PAEditor* editor = m_Editor.release()) {
        editor->Release();
    }
    if (State* next = m_NextState.release()) {
        next->Release();
    }
    m_Dock = nullptr;
    m_Trainers.reset();
    if (m_Log) {
        m_Log->log(10, 0, false, "pa end 2\n");
    }
    m_CursorTex.reset();
    m_Course.course.reset();
    m_Scene.sortedTri.reset();
    m_Fader.reset();
    m_Scene.uiFont.reset();
    m_Landscapes.clear();
    if (m_Log) {
        m_Log->log(10, 0, false, "pa end 3\n");
    }
    D3DBase::DeleteDeviceObjectsAll(m_Scene);
    m_QuestionBoxes.reset();
    m_Dialogs.reset();
    m_Boxes.reset();
    m_UiHost.reset(); // before the GL context its font texture lives in
    Cleanup3DEnvironment();
    m_GlContext.reset();
    m_Loop.reset();
    m_Window.reset();
    m_EmptyState.reset();
    m_CdAudio.reset(); // stops the music and closes the drive
    m_Ini.reset();
    if (m_Ready) {
        prefsSetSection("Display");
        prefsWriteBool("fullscreen", m_FullScreen, "ON", "OFF");
    }
    if (m_Log) {
        m_Log->log(10, 0, false, "pa end 4\n");
    }
    if (g_appLog == m_Log.get()) {
        g_appLog = nullptr;
    }
    m_Log.reset();
}

std::string PeloraApp::loadLandscapes()
{
    std::string data = sys::resolvePath(".\\Data");
    if (!sys::isDirectory(data)) {
        Err err;
        m_Log->log(10, 0, false, "invalid handle\n");
        m_Log->log(10, 0, false, "directory = %s\n", sys::currentFolder().c_str());
        m_Log->log(10, 0, false, "error = %s\n", err.GetText() ? err.GetText() : "\n");
        throw kEFail;
    }
    std::string damaged;
    for (const std::string& folder : sys::listFolders(data)) {
        const std::string path = sys::resolvePath(".\\Data\\" + folder + "\\Race.bmp");
        if (sys::canonicalPath(path).empty() || sys::isDirectory(path)) {
            continue; // not a landscape
        }
        std::string contents, why;
        std::optional<platform::gfx::Image> image;
        if (!sys::readFile(path, contents)) {
            const int code = sys::lastErrorCode();
            why = code != 0 ? sys::errorText(code) : std::string("it cannot be read");
        } else {
            image = platform::gfx::decodeBmp({reinterpret_cast<const uint8_t*>(contents.data()), contents.size()},
                                             &why);
            if (!image && why.empty()) {
                why = "not a picture the program reads";
            }
        }
        if (!image) {
            // A damaged preview hides its landscape; said once, here, with the file and why.
            m_Log->log(10, 0, false, "landscape preview %s: %s\n", path.c_str(), why.c_str());
            damaged += "\n" + path + ": " + why;
            continue;
        }
        LandscapeEntry entry;
        std::snprintf(entry.name, sizeof entry.name, "%s", folder.c_str());
        entry.preview = std::make_shared<platform::gfx::Image>(std::move(*image));
        m_Landscapes.push_back(std::move(entry));
    }
    return damaged;
}

long PeloraApp::OneTimeSceneInit()
{
    m_Log->log(10, 0, false, "one time scene init\n");
    m_Scene.currentOwnerId = 0;
    LoadDisplayPrefs();
    m_Log->log(10, 0, false, "open kadrixs...\n");
    m_Log->log(10, 0, false, "...open kadrixs\n");

    m_Scene.uiFont = std::make_unique<HQFont>(m_Scene, "Arial", 15, HQFont::kBold);

    m_Fader = std::make_unique<SolidBackdrop>(m_Scene, 0.0f, 0.0f, 640.0f, 480.0f);
    m_Log->log(10, 0, false, "otsi_1\n");
    m_Fader->SetRenderGroup(6);
    m_Fader->SetStartColor(0xFF000000u);
    m_Fader->SetEndColor(0x00000000u);
    m_Fader->SetLevel(0.0f);
    m_Fader->FadeTo(1.0f, 0.0f);
    m_Fader->Hide();

    m_Log->log(10, 0, false, "otsi_2\n");
    std::snprintf(m_Course.m_CourseFile, sizeof m_Course.m_CourseFile, "%s", ".\\Courses\\Lastcrs.3dc");
    m_Log->log(10, 0, false, "otsi_4\n");
    m_Course.course = std::make_unique<_Course>(false);
    // The course is a render node of the program's scene, shared by every state (owner id 0).
    m_Course.course->AttachScene(m_Scene, &m_CourseHost);
    m_Log->log(10, 0, false, "otsi_5\n");
    // The program starts in the intro.
    State* intro = new PAMovie(m_Services, makeIntroMedia());
    m_Log->log(10, 0, false, "otsi_6\n");
    if (intro->Init()) {
        SetState(intro);
    }
    intro->Release();
    m_Log->log(10, 0, false, "otsi_7\n");

    if (!m_Landscapes.empty()) {
        m_Log->log(10, 0, false, "otsi_8 (ok)\n");
        return 0;
    }
    m_Log->log(10, 0, false, "otsi error, couldn't load landscape, returning 1\n");
    return 1;
}

// ---------------------------------------------------------------------------------------------
// The message loop

int PeloraApp::Run()
{
    m_Scheduler.start();
    return m_Loop->run(*this, [this](Message& message) { return filterMessage(message); });
}

bool PeloraApp::StartPlayback(const std::string& scriptPath, std::string* error)
{
    std::string script;
    if (!sys::readFile(scriptPath, script)) {
        if (error) {
            *error = "cannot read " + scriptPath;
        }
        return false;
    }
    auto events = platform::window::parsePlayback(script, error);
    if (!events) {
        return false;
    }
    m_Playback = std::make_unique<platform::window::InputPlayback>(std::move(*events));
    m_Loop->setPlayback(m_Playback.get());
    m_Log->log(10, 0, true, "playback %s\n", scriptPath.c_str());
    return true;
}

void PeloraApp::writePendingCapture()
{
    if (m_PendingCapture.empty() || !m_Device || m_Device->presentTarget().overlay) {
        return; // nothing asked; or the present's overlay takes the window as shown
    }
    const int width = m_Device->width(), height = m_Device->height();
    writeCapture(m_Device->readPixels(0, 0, width, height), width, height);
}

void PeloraApp::writeCapture(const std::vector<uint32_t>& pixels, int width, int height)
{
    const std::string path = sys::resolvePath(std::exchange(m_PendingCapture, std::string()));
    std::string error;
    if (!pixels.empty() && platform::gfx::writePng(path, width, height, pixels.data(), &error)) {
        m_Log->log(10, 0, true, "capture %s\n", path.c_str());
    } else {
        m_Log->log(10, 0, true, "capture %s failed: %s\n", path.c_str(), error.c_str());
    }
}

bool PeloraApp::ProcessMessages()
{
    m_Loop->collect();
    Message message;
    while (m_Loop->next(message)) {
        if (!filterMessage(message)) {
            m_Loop->dispatch(*this, message);
        }
    }
    return m_Loop->quitRequested();
}

bool PeloraApp::filterMessage(Message& message)
{
    // Input over a modeless window (the editor's toolbar) is the window's; the rest meets the
    // accelerator table.
    return (m_UiHost && m_UiHost->routeInput(message)) || translateAccelerator(message);
}

bool PeloraApp::PumpMessages()
{
    return m_Loop->pumpWaiting(*this);
}

bool PeloraApp::translateAccelerator(Message& message)
{
    if (message.type != MessageType::KeyDown) {
        return false;
    }
    int command = message.key == vk::Escape ? CMD_EXIT : message.key == vk::Delete ? CMD_UNDO_LEG : 0;
    if (command == 0) {
        return false;
    }
    m_Loop->dispatch(*this, Message::ofCommand(command));
    return true;
}

void PeloraApp::handleMessage(const Message& message)
{
    if (m_TearingDown) {
        return;
    }
    switch (message.type) {
    case MessageType::Size:
    case MessageType::Close:
        mainmsgproc(message);
        break;
    case MessageType::Paint:
        drawmsgproc(message);
        break;
    default:
        msgproc(message);
        break;
    }
}

void PeloraApp::closeMainWindow()
{
    mainmsgproc(Message::of(MessageType::Close));
}

long PeloraApp::mainmsgproc(const Message& message)
{
    switch (message.type) {
    case MessageType::Size:
        m_Active = message.sizeKind != SizeKind::Minimized;
        m_Relayout = true;
        break;
    case MessageType::Close:
        m_Log->log(10, 0, false, "mainmsgproc close\n");
        SetState(m_EmptyState.get());
        Cleanup3DEnvironment();
        m_Loop->postQuit(0);
        return 0;
    default:
        break;
    }
    return msgproc(message);
}

long PeloraApp::drawmsgproc(const Message& message)
{
    if (message.type == MessageType::Paint && m_Device && !m_Ready && !m_FullScreen) {
        m_Device->present();
    }
    return msgproc(message);
}

long PeloraApp::msgproc(const Message& message)
{
    switch (message.type) {
    case MessageType::KeyDown:
        if (message.key == vk::F12 && m_Switches.m_FullScreenAllowed) {
            m_Switches.m_FullScreenWish = !m_Switches.m_FullScreenWish;
        } else {
            m_Input.m_KeyPressed = true;
            m_Input.m_LastKey = message.key;
        }
        break;
    case MessageType::Command:
        if (message.command == CMD_EXIT) {
            m_Quitting = true;
            m_Scheduler.stop();
            m_Loop->post(Message::of(MessageType::Close));
        }
        break;
    case MessageType::LeftDown:
        m_Input.m_LeftDownPos = {message.x, message.y};
        m_Input.m_LeftDown = m_Input.m_LeftClick = true;
        break;
    case MessageType::LeftUp:
        m_Input.m_LeftUpPos = {message.x, message.y};
        m_Input.m_LeftDown = false;
        break;
    case MessageType::RightDown:
        m_Input.m_RightDownPos = {message.x, message.y};
        m_Input.m_RightDown = m_Input.m_RightClick = true;
        break;
    case MessageType::RightUp:
        m_Input.m_RightUpPos = {message.x, message.y};
        m_Input.m_RightDown = false;
        break;
    case MessageType::FrameTick: {
        // A box or dialog opened during a frame tick (a state's Enter that tells why it cannot
        // run) runs a message loop of its own; a frame tick queued before it must not run the
        // frame again inside the one in progress.
        if (m_Ready && !m_InFrameTick) {
            struct Handling {
                bool& flag;
                explicit Handling(bool& f) : flag(f) { flag = true; }
                ~Handling() { flag = false; }
            } handling(m_InFrameTick);
            long hr = m_Active ? OnFrameTick() : FrameMove();
            if (hr < 0) {
                closeMainWindow();
            }
        }
        return 0;
    }
    case MessageType::RenderTick: {
        if (m_Active && m_Ready && OnRenderTick(message.tickCount) < 0) {
            closeMainWindow();
        }
        return 0;
    }
    case MessageType::Capture:
        m_PendingCapture = message.text;
        return 0;
    default:
        break;
    }
    return m_State ? m_State->msgproc(message) : 0;
}

// ---------------------------------------------------------------------------------------------
// Frame and render ticks

long PeloraApp::OnFrameTick()
{
    if (m_Quitting || !m_Device) {
        return 0;
    }
    if (FrameMove() == 0) {
        return 0;
    }
    m_Quitting = true;
    return kEFail;
}

long PeloraApp::FrameMove()
{
    m_Trainers->FrameTick();
    if (m_CdAudio) {
        m_CdAudio->ProcessNotices();
    }
    if (m_Relayout && m_Active) {
        LayoutWindows();
        m_Relayout = false;
    }
    if (m_Recreate) {
        long hr = Initialize3DEnvironment();
        if (hr != 0) {
            return hr;
        }
        m_Recreate = false;
    }
    if (m_Input.m_LastKey == vk::Escape) {
        m_Log->log(10, 0, false, "escape\n");
        m_Loop->postQuit(0);
        return 0;
    }

    uint32_t now = sys::nowMs();
    uint32_t elapsed = now - m_LastUpdate;
    if (elapsed < uint32_t(m_Prefs.m_MinFrameMs)) {
        return 0;
    }
    m_Clock.m_FrameMs = int32_t(elapsed);
    m_Clock.m_FrameSec = float(elapsed) / 1000.0f;
    m_LastUpdate = m_Clock.m_FrameTime = now;

    if (m_StateTicks == 0 && awaitingPortSearch()) {
        // The ride waits, frame by frame, for the search's ports (its trainers' FrameTick above
        // takes them over as soon as the search ends); nothing of it runs meanwhile.
        if (!m_AwaitNoted) {
            m_Log->log(10, 0, true, "waiting for the port search\n");
            m_AwaitNoted = true;
        }
        return 0;
    }
    if (m_StateTicks == 0) {
        m_Scene.texManager.RestoreAll();
        if (!m_State->Enter()) {
            SetState(m_EmptyState.get());
            m_State->Enter();
        }
        m_State->AfterEnter();
    }
    ++m_StateTicks;
    m_Fader->FrameMove(m_Clock.m_FrameMs);

    {
        // A state may switch away from itself in its update; it lives until the update returns.
        std::unique_ptr<State, RefRelease> updating(m_State.get());
        updating->AddRef();
        updating->update();
    }
    m_Input.m_RightClick = false;
    m_Input.m_LeftClick = false;

    bool fullScreen = m_Switches.m_FullScreenAllowed ? m_Switches.m_FullScreenWish : false;
    if (fullScreen != m_FullScreen) {
        m_FullScreen = fullScreen;
        Initialize3DEnvironment();
    }

    if (m_NextState && m_State->StepLeave()) {
        SetState(m_NextState.get());
    }
    return 0;
}

long PeloraApp::OnRenderTick(uint32_t dueCount)
{
    // Without a rendering context there is nothing to draw into or present.
    if (m_Quitting || !m_Device) {
        return 0;
    }
    if (m_SkipRenders > 0) {
        --m_SkipRenders;
        return 0;
    }
    if (m_StateTicks == 0 && awaitingPortSearch()) {
        return 0; // a state not yet entered has nothing to draw
    }
    if (!m_Switches.m_Unthrottled) {
        // Frames are kept 30 counts apart by the counts their ticks fell due on, not by when the
        // loop got round to them: a tick handled a few counts late (behind a frame tick of the
        // same count, say) must not make the next one, handled on time, look too early. A tick
        // that waited until a later one fell due gives way to it.
        const uint32_t now = m_Scheduler.timerCount();
        const uint32_t due = dueCount != 0 ? dueCount : now;
        if (uint32_t(now - due) >= 30 || uint32_t(due - uint32_t(m_LastRenderCount)) < 30) {
            return 0;
        }
        m_LastRenderCount = int32_t(due);
    }
    long hr = Render();
    if (hr != 0) {
        return hr;
    }
    if (m_UiHost) {
        m_UiHost->drawOverlay(*m_Device);
    }
    writePendingCapture();
    return present();
}

bool PeloraApp::awaitingPortSearch() const
{
    return m_State && m_State->TakesTrainers() && m_Trainers && m_Trainers->Probing();
}

long PeloraApp::present()
{
    // Surfaces are never lost here; a failed present is the frame's failure.
    long hr = m_Device ? m_Device->present() : 0;
    if (hr == 0 && !m_FirstPictureNoted && m_Device && m_StateTicks > 0 && m_State.get() != m_EmptyState.get()) {
        // How long the rider waited for the first screen; with the test hooks also told on
        // standard output, so a tool can time the start without reading the log.
        m_FirstPictureNoted = true;
        const uint32_t ms = sys::nowMs() - g_startTime;
        m_Log->log(10, 0, true, "first picture, %u ms after start\n", unsigned(ms));
        if (const char* hooks = std::getenv("DYNAVOR_TEST_HOOKS"); hooks && *hooks) {
            std::printf("dynavor: first picture %u ms\n", unsigned(ms));
            std::fflush(stdout);
        }
    }
    return hr;
}

long PeloraApp::Render()
{
    ++m_FrameCount;
    uint32_t count = m_Scheduler.timerCount();
    if (uint32_t(count - uint32_t(m_FpsTime)) >= 1000) {
        m_Clock.m_Fps = m_FrameCount;
        m_FrameCount = 0;
        m_FpsTime = int32_t(count);
    }
    if (!D3DBase::RestorePending(m_Scene)) {
        return 0;
    }
    D3DBase::BeginFrame(m_Scene);
    if (m_Scene.sortedTri) {
        m_Scene.sortedTri->Clear();
    }
    return m_State->Render();
}

// ---------------------------------------------------------------------------------------------
// States

bool PeloraApp::SetState(State* state)
{
    if (!state) {
        return false;
    }
    state->AddRef();
    if (State* old = m_State.release()) {
        old->Left();
        old->Release();
    }
    m_State.reset(state);
    m_NextState.reset();
    m_StateTicks = 0;
    m_SkipRenders = std::max(m_SkipRenders, 1);
    return true;
}

PeloraApp::State* PeloraApp::Editor()
{
    return m_Editor.get();
}

void PeloraApp::PresetSaveName(const char* name)
{
    if (m_Editor) {
        m_Editor->SaveDialog().SetFileName(name);
    }
}

bool PeloraApp::StartRace()
{
    if (!m_Course.course) {
        return false;
    }
    auto* ride = new PACourse(m_Services);
    // The empty state enters anew on every tick, which drops a queued state: from it the switch
    // is made at once.
    const bool queued = ride->Init() && (m_State.get() == m_EmptyState.get() ? SetState(ride) : SetNextState(ride));
    m_Log->log(10, 0, true, queued ? "start race\n" : "start race: the course cannot be ridden\n");
    ride->Release();
    return queued;
}

bool PeloraApp::RaceCourseFile(const char* path)
{
    if (!m_Course.course || !path || !*path) {
        return false;
    }
    std::snprintf(m_Course.m_CourseFile, sizeof m_Course.m_CourseFile, "%s", path);
    _Course& course = *m_Course.course;
    if (!course.Load(m_Course.m_CourseFile)) {
        m_Log->log(10, 0, true, "race %s: %s\n", path, course.Message().c_str());
        return false;
    }
    if (!course.IsComplete()) {
        course.AddFinish();
    }
    return StartRace();
}

bool PeloraApp::SetNextState(State* state)
{
    if (state) {
        state->AddRef();
    }
    m_NextState.reset(state);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Windows and landscapes

void PeloraApp::LayoutWindows()
{
    m_Margins = {};
    if (!m_Window) {
        return;
    }
    if (m_FullScreen) {
        // The screen is the full-screen picture's; the window's own layout waits for the return.
        applyPresentTarget();
        return;
    }
    int width = 0, height = 0;
    m_Window->clientSize(width, height);
    // The docked panel takes the right edge; the picture gets the rest (at least a pixel).
    if (m_Dock) {
        m_Margins.right = std::clamp(m_Dock->DockWidth(width, height), 0, std::max(0, width - 1));
    }
    platform::window::Area draw{m_Margins.left, m_Margins.top, std::max(1, width - m_Margins.left - m_Margins.right),
                                std::max(1, height - m_Margins.top - m_Margins.bottom)};
    m_Window->setDrawArea(draw);
    m_WindowRect = draw;
    m_ClientRect = {0, 0, draw.width, draw.height};
    if (draw.width != m_Width || draw.height != m_Height) {
        m_Width = draw.width;
        m_Height = draw.height;
        m_Recreate = true;
    }
    applyPresentTarget();
}

void PeloraApp::OpenMusic(bool open)
{
    if (!m_CdAudio) {
        return;
    }
    if (open) {
        m_CdAudio->Open(-1);
    } else {
        m_CdAudio->Close();
    }
}

void PeloraApp::DockPanel(DockedPanel* panel)
{
    m_Dock = panel;
    LayoutWindows();
}

void PeloraApp::SetMargins(int32_t left, int32_t right, int32_t top, int32_t bottom)
{
    m_Margins = {left, right, top, bottom};
    LayoutWindows();
}

const char* PeloraApp::CourseName()
{
    const _Course* course = m_Course.course.get();
    if (!course || course->Name().empty()) {
        return nullptr;
    }
    std::snprintf(m_CourseName, sizeof m_CourseName, "%s", course->Name().c_str());
    return m_CourseName;
}

LandscapeEntry* PeloraApp::FindLandscape(const char* name)
{
    if (m_Landscapes.empty()) {
        return nullptr;
    }
    return &m_Landscapes[size_t(LandscapeIndex(name))];
}

int PeloraApp::LandscapeIndex(const char* name)
{
    for (size_t i = 0; i < m_Landscapes.size(); ++i) {
        if (name && compareNoCase(m_Landscapes[i].name, name) == 0) {
            return int(i);
        }
    }
    return 0;
}

LandscapeEntry* PeloraApp::LandscapeAt(int index)
{
    if (m_Landscapes.empty()) {
        return nullptr;
    }
    index = std::clamp(index, 0, int(m_Landscapes.size()) - 1);
    return &m_Landscapes[size_t(index)];
}

void PeloraApp::NextLandscape()
{
    if (m_Landscapes.empty()) {
        return;
    }
    int next = (LandscapeIndex(m_Prefs.Landscape) + 1) % int(m_Landscapes.size());
    std::snprintf(m_Prefs.Landscape, sizeof m_Prefs.Landscape, "%s", m_Landscapes[size_t(next)].name);
}

void PeloraApp::PrevLandscape()
{
    if (m_Landscapes.empty()) {
        return;
    }
    int count = int(m_Landscapes.size());
    int previous = (LandscapeIndex(m_Prefs.Landscape) + count - 1) % count;
    std::snprintf(m_Prefs.Landscape, sizeof m_Prefs.Landscape, "%s", m_Landscapes[size_t(previous)].name);
}

void PeloraApp::LoadDisplayPrefs()
{
    loadDisplayPrefs(m_Prefs, m_FullScreen, m_Log.get());
}

void PeloraApp::SaveDisplayPrefs()
{
    saveDisplayPrefs(m_Prefs, m_FullScreen);
}
