#include "platform/ui/imgui/imguihost.h"

#include "platform/gfx/device.h"
#include "platform/sys/clock.h"
#include "platform/sys/files.h"
#include "platform/text/font.h"
#include "platform/window/keys.h"
#include "platform/window/messageloop.h"
#include "platform/window/window.h"

#include <SDL2/SDL.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <imgui.h>

#include <algorithm>

namespace platform::ui {
namespace {

namespace vk = platform::window::vk;
using window::Message;
using window::MessageType;

// The face the dialogs are written in, when it is installed; ImGui's built-in font otherwise.
constexpr const char* kFontFamily = "Liberation Sans";
constexpr float kFontPixels = 16.0f;

struct GlEntryPoints {
    PFNGLACTIVETEXTUREPROC activeTexture = nullptr;
    PFNGLCLIENTACTIVETEXTUREARBPROC clientActiveTexture = nullptr;
};

const GlEntryPoints& gl()
{
    static GlEntryPoints entries = [] {
        GlEntryPoints e;
        e.activeTexture = reinterpret_cast<PFNGLACTIVETEXTUREPROC>(SDL_GL_GetProcAddress("glActiveTexture"));
        e.clientActiveTexture =
            reinterpret_cast<PFNGLCLIENTACTIVETEXTUREARBPROC>(SDL_GL_GetProcAddress("glClientActiveTexture"));
        return e;
    }();
    return entries;
}

// What every context of the host shares: nothing stored in the start folder, the program's key codes.
void configureIo(ImGuiIO& io)
{
    io.IniFilename = nullptr; // nothing of the dialogs' layout is stored in the start folder
    io.LogFilename = nullptr;
    io.BackendPlatformName = "dynavor";
    io.BackendRendererName = "dynavor-gl2";
    const std::pair<ImGuiKey_, int> keys[] = {
        {ImGuiKey_Tab, vk::Tab},          {ImGuiKey_LeftArrow, vk::Left},  {ImGuiKey_RightArrow, vk::Right},
        {ImGuiKey_UpArrow, vk::Up},       {ImGuiKey_DownArrow, vk::Down},  {ImGuiKey_PageUp, vk::PageUp},
        {ImGuiKey_PageDown, vk::PageDown}, {ImGuiKey_Home, vk::Home},      {ImGuiKey_End, vk::End},
        {ImGuiKey_Insert, vk::Insert},    {ImGuiKey_Delete, vk::Delete},   {ImGuiKey_Backspace, vk::Back},
        {ImGuiKey_Space, vk::Space},      {ImGuiKey_Enter, vk::Return},    {ImGuiKey_Escape, vk::Escape},
        {ImGuiKey_A, 'A'},                {ImGuiKey_C, 'C'},               {ImGuiKey_V, 'V'},
        {ImGuiKey_X, 'X'},                {ImGuiKey_Y, 'Y'},               {ImGuiKey_Z, 'Z'},
    };
    for (const auto& [key, code] : keys) {
        io.KeyMap[key] = code;
    }
}

void releaseAll(ImGuiIO& io)
{
    std::fill(std::begin(io.KeysDown), std::end(io.KeysDown), false);
    std::fill(std::begin(io.MouseDown), std::end(io.MouseDown), false);
    io.KeyShift = io.KeyCtrl = io.KeyAlt = false;
}

// Input queued for frames that are not drawn (a window layer while the program draws nothing) is
// kept to this many events.
constexpr size_t kMaxQueuedMouse = 256;

} // namespace

ImGuiHost::ImGuiHost(window::Window& window, window::MessageLoop& loop, window::MessageHandler& program,
                     DeviceSource device)
    : m_window(window), m_loop(loop), m_program(program), m_device(std::move(device)),
      m_thread(std::this_thread::get_id())
{
    m_context = ImGui::CreateContext();
    ImGui::SetCurrentContext(m_context);
    ImGuiIO& io = ImGui::GetIO();
    configureIo(io);
    if (std::string file = platform::text::faceFile(kFontFamily); !file.empty() && platform::sys::fileExists(file)) {
        io.Fonts->AddFontFromFileTTF(file.c_str(), kFontPixels);
    } else {
        io.Fonts->AddFontDefault();
    }
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowRounding = 0.0f;
    style.FrameRounding = 2.0f;
    style.WindowPadding = ImVec2(14.0f, 12.0f);
    style.ItemSpacing = ImVec2(10.0f, 10.0f);
    m_lastFrameMs = m_lastDrawnMs = platform::sys::nowMs();
}

ImGuiHost::~ImGuiHost()
{
    // The window's GL context must still exist (the program ends the host first).
    if (m_fontTexture) {
        GLuint texture = m_fontTexture;
        glDeleteTextures(1, &texture);
    }
    // The docked views' context shares the main context's fonts: it goes first.
    if (m_dockContext) {
        ImGui::DestroyContext(m_dockContext);
    }
    ImGui::DestroyContext(m_context);
}

void ImGuiHost::runModal(ModalView& view)
{
    if (m_views.empty()) {
        // Keys and buttons released while no view was open never reached ImGui.
        ImGui::SetCurrentContext(m_context);
        releaseAll(ImGui::GetIO());
        m_mouse.clear();
        m_modelessButtons = 0;
        if (m_dockContext) {
            ImGui::SetCurrentContext(m_dockContext);
            releaseAll(ImGui::GetIO());
            ImGui::SetCurrentContext(m_context);
            m_dockMouse.clear();
        }
    }
    m_views.push_back(&view);
    // A new view waits for its own frames, even when it took the place of one that was shown.
    m_shownView = nullptr;
    while (!view.finished()) {
        if (m_loop.quitRequested()) {
            view.abandon();
            break;
        }
        m_loop.pumpOnce(m_program, this);
        if (view.finished()) {
            break;
        }
        // A view's idle work may finish it (or another one); each is looked for again first.
        for (ModalView* open : std::vector<ModalView*>(m_views)) {
            if (std::find(m_views.begin(), m_views.end(), open) != m_views.end()) {
                open->idle();
            }
        }
        if (view.finished()) {
            break;
        }
        // The program draws the views with its frames; when it draws none, the host does.
        if (uint32_t(platform::sys::nowMs() - m_lastDrawnMs) >= kSelfDrawAfterMs) {
            if (gfx::Device* device = m_device ? m_device() : nullptr) {
                drawOverlay(*device);
                // A handler run by the frame's input may have run a nested loop that ended the
                // program's rendering context (the window was closed): only a device that still
                // stands is presented.
                if (m_device() == device) {
                    device->present();
                }
            } else {
                m_lastDrawnMs = platform::sys::nowMs();
            }
        }
    }
    m_views.erase(std::find(m_views.begin(), m_views.end(), &view));
    m_shownView = nullptr;
}

void ImGuiHost::openModeless(ModalView& view)
{
    if (std::find(m_modeless.begin(), m_modeless.end(), &view) == m_modeless.end()) {
        m_modeless.push_back(&view);
    }
}

void ImGuiHost::closeModeless(ModalView& view)
{
    m_modeless.erase(std::remove(m_modeless.begin(), m_modeless.end(), &view), m_modeless.end());
    m_docked.erase(std::remove(m_docked.begin(), m_docked.end(), &view), m_docked.end());
    m_dockedDrawn.erase(std::remove(m_dockedDrawn.begin(), m_dockedDrawn.end(), &view), m_dockedDrawn.end());
    if (!modelessShown() && !dockedShown()) {
        m_modelessButtons = 0;
    }
}

void ImGuiHost::openDocked(ModalView& view)
{
    if (!m_dockContext) {
        ImGui::SetCurrentContext(m_context);
        ImFontAtlas* fonts = ImGui::GetIO().Fonts;
        const ImGuiStyle style = ImGui::GetStyle();
        m_dockContext = ImGui::CreateContext(fonts);
        ImGui::SetCurrentContext(m_dockContext);
        configureIo(ImGui::GetIO());
        ImGui::GetStyle() = style;
        ImGui::SetCurrentContext(m_context);
        m_dockFrameMs = platform::sys::nowMs();
    }
    if (std::find(m_docked.begin(), m_docked.end(), &view) == m_docked.end()) {
        m_docked.push_back(&view);
    }
}

bool ImGuiHost::modelessShown() const
{
    return std::any_of(m_modeless.begin(), m_modeless.end(), [](const ModalView* v) { return !v->finished(); });
}

bool ImGuiHost::dockedShown() const
{
    return std::any_of(m_docked.begin(), m_docked.end(), [](const ModalView* v) { return !v->finished(); });
}

bool ImGuiHost::routeInput(const Message& message)
{
    const bool modeless = modelessShown(), docked = dockedShown();
    if (!m_views.empty() || !window::isInput(message.type) || (!modeless && !docked)) {
        return false;
    }
    auto holdingKeyboard = [](const std::vector<ModalView*>& views) -> ModalView* {
        for (auto view = views.rbegin(); view != views.rend(); ++view) {
            if (!(*view)->finished() && (*view)->holdsKeyboard()) {
                return *view;
            }
        }
        return nullptr;
    };
    ModalView* keyboard = holdingKeyboard(m_modeless);
    ImGuiContext* keyboardContext = m_context;
    if (!keyboard) {
        keyboard = holdingKeyboard(m_docked);
        keyboardContext = m_dockContext;
    }
    switch (message.type) {
    case MessageType::KeyDown:
    case MessageType::KeyUp:
        // ImGui follows every key, so that none stays down in it.
        for (ImGuiContext* context : {m_context, m_dockContext}) {
            if (context) {
                ImGui::SetCurrentContext(context);
                takeKey(message);
            }
        }
        ImGui::SetCurrentContext(m_context);
        if (keyboard && message.type == MessageType::KeyDown) {
            keyboard->keyDown(message.key);
        }
        return keyboard != nullptr;
    case MessageType::Char:
        if (keyboard && !message.text.empty()) {
            ImGui::SetCurrentContext(keyboardContext);
            ImGui::GetIO().AddInputCharactersUTF8(message.text.c_str());
            ImGui::SetCurrentContext(m_context);
        }
        return keyboard != nullptr;
    default:
        break;
    }
    ImGui::SetCurrentContext(m_context);
    // ImGui sees the mouse everywhere (a click beside the views takes the keyboard back from
    // their edits); the views take it over themselves and while a press begun there lasts. The
    // docked views see it in window pixels.
    const std::pair<float, float> point = backBufferPoint(message);
    const window::Area area = m_window.drawArea();
    const float windowX = static_cast<float>(message.pixelX + area.left);
    const float windowY = static_cast<float>(message.pixelY + area.top);
    bool over = std::any_of(m_modeless.begin(), m_modeless.end(),
                            [&](const ModalView* v) { return !v->finished() && v->covers(point.first, point.second); }) ||
                std::any_of(m_docked.begin(), m_docked.end(),
                            [&](const ModalView* v) { return !v->finished() && v->covers(windowX, windowY); });
    bool taken = over || m_modelessButtons > 0;
    switch (message.type) {
    case MessageType::LeftDown:
    case MessageType::RightDown:
    case MessageType::MiddleDown:
        if (taken) {
            ++m_modelessButtons;
        }
        break;
    case MessageType::LeftUp:
    case MessageType::RightUp:
    case MessageType::MiddleUp:
        if (m_modelessButtons > 0) {
            --m_modelessButtons;
        }
        break;
    default:
        break;
    }
    if (modeless) {
        handleMessage(message);
    }
    if (docked) {
        switch (message.type) {
        case MessageType::MouseMove: queueDockMouse(message, -1, false); break;
        case MessageType::LeftDown:
        case MessageType::LeftUp: queueDockMouse(message, 0, message.type == MessageType::LeftDown); break;
        case MessageType::RightDown:
        case MessageType::RightUp: queueDockMouse(message, 1, message.type == MessageType::RightDown); break;
        case MessageType::MiddleDown:
        case MessageType::MiddleUp: queueDockMouse(message, 2, message.type == MessageType::MiddleDown); break;
        case MessageType::MouseWheel:
            queueDockMouse(message, -1, false);
            m_dockMouse.back().wheel = message.wheel;
            break;
        default: break;
        }
    }
    return taken;
}

void ImGuiHost::queueDockMouse(const Message& message, int button, bool down)
{
    const window::Area area = m_window.drawArea();
    if (m_dockMouse.size() >= kMaxQueuedMouse) {
        m_dockMouse.pop_front();
    }
    m_dockMouse.push_back({static_cast<float>(message.pixelX + area.left), static_cast<float>(message.pixelY + area.top),
                           button, down, 0});
}

void ImGuiHost::takeKey(const Message& message)
{
    ImGuiIO& io = ImGui::GetIO();
    bool down = message.type == MessageType::KeyDown;
    if (message.key > 0 && message.key < IM_ARRAYSIZE(io.KeysDown)) {
        io.KeysDown[message.key] = down;
    }
    if (message.key == vk::Shift) io.KeyShift = down;
    if (message.key == vk::Control) io.KeyCtrl = down;
    if (message.key == vk::Alt) io.KeyAlt = down;
}

void ImGuiHost::handleMessage(const Message& message)
{
    ImGui::SetCurrentContext(m_context);
    ImGuiIO& io = ImGui::GetIO();
    switch (message.type) {
    case MessageType::KeyDown:
    case MessageType::KeyUp:
        takeKey(message);
        if (!m_views.empty()) {
            if (message.type == MessageType::KeyDown) {
                m_views.back()->keyDown(message.key);
            } else {
                m_views.back()->keyUp(message.key);
            }
        }
        break;
    case MessageType::Char:
        if (!message.text.empty()) {
            io.AddInputCharactersUTF8(message.text.c_str());
        }
        break;
    case MessageType::MouseMove:
        queueMouse(message, -1, false);
        break;
    case MessageType::LeftDown:
    case MessageType::LeftUp:
        queueMouse(message, 0, message.type == MessageType::LeftDown);
        break;
    case MessageType::RightDown:
    case MessageType::RightUp:
        queueMouse(message, 1, message.type == MessageType::RightDown);
        break;
    case MessageType::MiddleDown:
    case MessageType::MiddleUp:
        queueMouse(message, 2, message.type == MessageType::MiddleDown);
        break;
    case MessageType::MouseWheel:
        queueMouse(message, -1, false);
        m_mouse.back().wheel = message.wheel;
        break;
    default:
        break;
    }
}

std::pair<float, float> ImGuiHost::backBufferPoint(const Message& message) const
{
    // Draw-area pixels to back-buffer pixels (they differ in full screen, where the back buffer
    // is stretched over the screen).
    // A click may come before the first frame has been drawn on the device (a slow start): the
    // device shown has the size the next frame will have.
    int width = m_backBufferWidth;
    int height = m_backBufferHeight;
    if (gfx::Device* device = m_device ? m_device() : nullptr) {
        width = device->width();
        height = device->height();
    }
    window::Area area = m_window.drawArea();
    float x = static_cast<float>(message.pixelX);
    float y = static_cast<float>(message.pixelY);
    if (area.width > 0 && area.height > 0) {
        x = x * static_cast<float>(width) / static_cast<float>(area.width);
        y = y * static_cast<float>(height) / static_cast<float>(area.height);
    }
    return {x, y};
}

void ImGuiHost::queueMouse(const Message& message, int button, bool down)
{
    auto [x, y] = backBufferPoint(message);
    m_mouse.push_back({x, y, button, down, 0});
}

void ImGuiHost::applyMouse(std::deque<MouseInput>& queue)
{
    ImGuiIO& io = ImGui::GetIO();
    while (!queue.empty()) {
        MouseInput input = queue.front();
        queue.pop_front();
        io.MousePos = ImVec2(input.x, input.y);
        io.MouseWheel += static_cast<float>(input.wheel);
        if (input.button >= 0 && io.MouseDown[input.button] != input.down) {
            io.MouseDown[input.button] = input.down;
            break; // one change of a button per frame
        }
    }
}

bool ImGuiHost::drawOverlay(gfx::Device& device)
{
    if (m_inFrame) {
        return false;
    }
    handDockedInput();
    if (m_views.empty() && !modelessShown()) {
        return false;
    }
    // The docked views' handlers may have run a nested loop in which the device was let go (the
    // window closed meanwhile): nothing is drawn on it then.
    if (m_device && m_device() != &device) {
        return false;
    }
    m_inFrame = true;
    ImGui::SetCurrentContext(m_context);
    // The device's framebuffer is made current by the reset; the font texture lives in the
    // window's GL context, which outlasts every device made on it.
    device.resetGlState();
    if (!m_fontTexture) {
        createFontTexture();
    }
    ImGuiIO& io = ImGui::GetIO();
    m_backBufferWidth = device.width();
    m_backBufferHeight = device.height();
    io.DisplaySize = ImVec2(static_cast<float>(m_backBufferWidth), static_cast<float>(m_backBufferHeight));
    uint32_t now = platform::sys::nowMs();
    io.DeltaTime = std::max(1u, uint32_t(now - m_lastFrameMs)) / 1000.0f;
    m_lastFrameMs = now;

    ModalView* top = m_views.empty() ? nullptr : m_views.back();
    if (top != m_shownView) {
        m_shownView = top;
        m_shownFrames = 0;
    }
    // A window that sizes itself is hidden in its first frame; two frames shown make it safe.
    if (!top || m_shownFrames >= 2) {
        applyMouse(m_mouse);
    }
    ++m_shownFrames;
    ImGui::NewFrame();
    // Modeless views lie below the modal ones and are disabled while one is open.
    std::vector<ModalView*> drawn;
    ImGui::BeginDisabled(!m_views.empty());
    for (ModalView* view : m_modeless) {
        if (!view->finished()) {
            view->draw(m_views.empty());
            drawn.push_back(view);
        }
    }
    ImGui::EndDisabled();
    drawn.insert(drawn.end(), m_views.begin(), m_views.end());
    for (size_t i = 0; i < m_views.size(); ++i) {
        bool active = i + 1 == m_views.size();
        if (!active) {
            ImGui::BeginDisabled();
        }
        m_views[i]->draw(active);
        if (!active) {
            ImGui::EndDisabled();
        }
    }
    ImGui::Render();
    renderDrawData(m_backBufferWidth, m_backBufferHeight, false);
    device.resetGlState();

    m_lastDrawnMs = platform::sys::nowMs();
    ++m_framesDrawn;
    m_inFrame = false;

    // What the views gathered goes to their models now; a handler may open or close views (and
    // run a nested loop that draws more frames), so each is looked for again first.
    for (ModalView* view : drawn) {
        bool open = std::find(m_views.begin(), m_views.end(), view) != m_views.end() ||
                    std::find(m_modeless.begin(), m_modeless.end(), view) != m_modeless.end();
        if (open) {
            view->afterFrame();
        }
    }
    return true;
}

bool ImGuiHost::drawWindowLayer(int windowWidth, int windowHeight)
{
    if (m_dockInFrame || m_inFrame || !m_dockContext || !dockedShown() || windowWidth <= 0 || windowHeight <= 0) {
        return false;
    }
    m_dockInFrame = true;
    ImGui::SetCurrentContext(m_context);
    if (!m_fontTexture) {
        createFontTexture();
    }
    ImGui::SetCurrentContext(m_dockContext);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(windowWidth), static_cast<float>(windowHeight));
    const uint32_t now = platform::sys::nowMs();
    io.DeltaTime = std::max(1u, uint32_t(now - m_dockFrameMs)) / 1000.0f;
    m_dockFrameMs = now;
    applyMouse(m_dockMouse);
    ImGui::NewFrame();
    // Disabled while a modal view is open, as the other modeless views are.
    ImGui::BeginDisabled(!m_views.empty());
    for (ModalView* view : m_docked) {
        if (!view->finished()) {
            view->draw(m_views.empty());
            if (std::find(m_dockedDrawn.begin(), m_dockedDrawn.end(), view) == m_dockedDrawn.end()) {
                m_dockedDrawn.push_back(view);
            }
        }
    }
    ImGui::EndDisabled();
    ImGui::Render();
    renderDrawData(windowWidth, windowHeight, true);
    ImGui::SetCurrentContext(m_context);
    m_dockInFrame = false;
    return true;
}

void ImGuiHost::handDockedInput()
{
    // A handler may open a modal view (and run its loop, which draws the window layer again) or
    // close a docked view: each view is looked for again first.
    std::vector<ModalView*> drawn = std::move(m_dockedDrawn);
    m_dockedDrawn.clear();
    for (ModalView* view : drawn) {
        if (std::find(m_docked.begin(), m_docked.end(), view) != m_docked.end()) {
            view->afterFrame();
        }
    }
    ImGui::SetCurrentContext(m_context);
}

void ImGuiHost::createFontTexture()
{
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    ImGuiIO& io = ImGui::GetIO();
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glPopClientAttrib();
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    m_fontTexture = texture;
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture)));
}

void ImGuiHost::renderDrawData(int width, int height, bool window)
{
    ImDrawData* data = ImGui::GetDrawData();
    if (!data || data->CmdListsCount == 0) {
        return;
    }
    // Everything touched is saved and restored; the device then re-applies its own state.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TRANSFORM_BIT | GL_SCISSOR_BIT | GL_TEXTURE_BIT |
                 GL_POLYGON_BIT | GL_VIEWPORT_BIT | GL_LIGHTING_BIT | GL_CURRENT_BIT | GL_DEPTH_BUFFER_BIT |
                 GL_FOG_BIT);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    if (gl().activeTexture) {
        gl().activeTexture(GL_TEXTURE1);
        glDisable(GL_TEXTURE_2D);
        gl().activeTexture(GL_TEXTURE0);
    }
    if (gl().clientActiveTexture) {
        gl().clientActiveTexture(GL_TEXTURE0);
    }
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_COLOR_MATERIAL);
    glEnable(GL_SCISSOR_TEST);
    glEnable(GL_TEXTURE_2D);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glShadeModel(GL_SMOOTH);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);

    glViewport(0, 0, width, height);
    // The back buffer keeps its top row at GL's bottom, so ImGui's y (downward from the top)
    // maps straight onto GL's y, and so do the clip rectangles. The window keeps its bottom row
    // there: both are turned over.
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    if (window) {
        glOrtho(0.0, width, height, 0.0, -1.0, 1.0);
    } else {
        glOrtho(0.0, width, 0.0, height, -1.0, 1.0);
    }
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    ImVec2 origin = data->DisplayPos;
    for (int n = 0; n < data->CmdListsCount; ++n) {
        const ImDrawList* list = data->CmdLists[n];
        const ImDrawVert* vertices = list->VtxBuffer.Data;
        const ImDrawIdx* indices = list->IdxBuffer.Data;
        glVertexPointer(2, GL_FLOAT, sizeof(ImDrawVert), &vertices->pos);
        glTexCoordPointer(2, GL_FLOAT, sizeof(ImDrawVert), &vertices->uv);
        glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(ImDrawVert), &vertices->col);
        for (int c = 0; c < list->CmdBuffer.Size; ++c) {
            const ImDrawCmd& cmd = list->CmdBuffer[c];
            if (cmd.UserCallback) {
                if (cmd.UserCallback != ImDrawCallback_ResetRenderState) {
                    cmd.UserCallback(list, &cmd);
                }
                continue;
            }
            float x1 = cmd.ClipRect.x - origin.x, y1 = cmd.ClipRect.y - origin.y;
            float x2 = cmd.ClipRect.z - origin.x, y2 = cmd.ClipRect.w - origin.y;
            if (x2 <= x1 || y2 <= y1) {
                continue;
            }
            const float scissorY = window ? static_cast<float>(height) - y2 : y1;
            glScissor(static_cast<int>(x1), static_cast<int>(scissorY), static_cast<int>(x2 - x1),
                      static_cast<int>(y2 - y1));
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<intptr_t>(cmd.GetTexID())));
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(cmd.ElemCount),
                           sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT, indices + cmd.IdxOffset);
        }
    }

    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glPopClientAttrib();
    glPopAttrib();
}

} // namespace platform::ui
