// The rendering context: the graphics device on the window's OpenGL context, windowed at the
// draw area's size or full screen at 640 x 480 (the picture is scaled to the screen), its
// creation, teardown and re-creation, the render-node sweeps that follow it, the program's
// default render states, and the frames drawn outside the tick path.

#include "app/peloraapp.h"

#include "foundation/logger.h"
#include "platform/gfx/glcontext.h"
#include "platform/ui/imgui/imguihost.h"
#include "platform/window/messageloop.h"
#include "platform/window/window.h"
#include "scene/d3dbase.h"
#include "scene/defaultstates.h"
#include "scene/sortedtri.h"
#include "scene/tex.h"

using namespace platform::gfx;

namespace {

unsigned long hex(long code)
{
    return static_cast<unsigned long>(static_cast<uint32_t>(code));
}

constexpr uint32_t kFullScreenWidth = 640;
constexpr uint32_t kFullScreenHeight = 480;

} // namespace

long PeloraApp::Initialize3DEnvironment()
{
    Cleanup3DEnvironment();
    m_Recreate = false;
    m_Log->log(10, 0, false, "iev\n");

    std::string error;
    if (!m_GlContext) {
        m_GlContext = GlContext::createForWindow(m_Window->sdlWindow(), &error);
        if (!m_GlContext) {
            m_Log->log(10, 0, false, "iev ERROR 1: hr = %lx\n", hex(kEFail));
            m_Log->log(10, 0, false, "   %s\n", error.c_str());
            return kEFail;
        }
    }

    int width = m_Width, height = m_Height;
    if (m_FullScreen) {
        m_Log->log(10, 0, false, "iev full screen\n");
        if (m_Window->setFullScreen(true)) {
            width = kFullScreenWidth;
            height = kFullScreenHeight;
        } else {
            // The screen would not switch: carry on in the window.
            m_Log->log(10, 0, false, "iev full screen refused, windowed: %s\n", platform::window::Window::lastError().c_str());
            m_FullScreen = false;
            m_Switches.m_FullScreenWish = false;
        }
    }
    if (!m_FullScreen) {
        m_Log->log(10, 0, false, "iev windowed\n");
        m_Window->setFullScreen(false);
        // Whatever happened while the screen was full (a screen that docked a panel, a window
        // whose size changed or that the window system gave back at the size it had, with no size
        // event to say so), the window is laid out anew before the picture is made for it.
        LayoutWindows();
        width = m_Width;
        height = m_Height;
        m_Recreate = false;
    }

    m_GlContext->makeCurrent();
    m_Device = Device::create(*m_GlContext, width, height, &error);
    if (!m_Device) {
        m_Log->log(10, 0, false, "iev ERROR 1: hr = %lx\n", hex(kEFail));
        m_Log->log(10, 0, false, "   %s\n", error.c_str());
        return kEFail;
    }

    // Both buffers start black.
    for (int i = 0; i < 2; ++i) {
        m_Device->clear(clearflags::Target | clearflags::ZBuffer, 0, 1.0f, 0);
        m_Device->present();
    }

    applyPresentTarget();
    long hr = InitDeviceObjects();
    if (hr != 0) {
        m_Log->log(10, 0, false, "iev ERROR 2: hr = %lx\n", hex(hr));
        Cleanup3DEnvironment();
        return hr;
    }
    hr = RestoreDeviceObjects();
    if (hr != 0) {
        m_Log->log(10, 0, false, "iev ERROR 3: hr = %lx\n", hex(hr));
        Cleanup3DEnvironment();
        return hr;
    }
    m_Log->log(10, 0, false, "iev ok: hr = %lx\n", hex(hr));
    return 0;
}

void PeloraApp::applyPresentTarget()
{
    if (!m_Device) {
        return;
    }
    const bool margins = m_Margins.left || m_Margins.right || m_Margins.top || m_Margins.bottom;
    if (m_FullScreen || !margins) {
        m_Device->setPresentTarget({});
        return;
    }
    const platform::window::Area draw = m_Window->drawArea();
    Device::PresentTarget target;
    target.area = {draw.left, draw.top, draw.left + draw.width, draw.top + draw.height};
    target.overlay = [this](int width, int height) {
        if (m_UiHost) {
            m_UiHost->drawWindowLayer(width, height);
        }
        // With a panel beside the picture a capture is of the whole window, as it is shown.
        if (!m_PendingCapture.empty() && m_Device) {
            int w = 0, h = 0;
            const std::vector<uint32_t> pixels = m_Device->readWindowPixels(w, h);
            writeCapture(pixels, w, h);
        }
    };
    m_Device->setPresentTarget(std::move(target));
}

void PeloraApp::Cleanup3DEnvironment()
{
    if (m_Device) {
        InvalidateDeviceObjects();
        DeleteDeviceObjects();
        m_Device.reset();
    }
}

long PeloraApp::InitDeviceObjects()
{
    D3DBase::InitDeviceObjectsAll(m_Scene, m_Device.get());
    return 0;
}

long PeloraApp::RestoreDeviceObjects()
{
    // A restore without an invalidate before it must not leave a second queue behind.
    m_Scene.sortedTri = std::make_unique<SortedTri>(m_Scene);
    D3DBase::RestoreDeviceObjectsAll(m_Scene);
    m_Device->setTransform(TransformType::World, matrixIdentity());
    m_Camera.SetViewport(0, 0, 640, 480, 0.0f, 1.0f);
    m_Camera.SetNear(0.1f);
    m_Camera.SetFar(1000.0f);
    m_Camera.BuildProjection();
    m_Device->setTransform(TransformType::Projection, m_Camera.GetProjection());

    // Recorded and kept, never applied: the states set what they need themselves.
    m_Device->beginStateBlock();
    Light light;
    light.type = LightType::Directional;
    light.diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    light.range = 1000.0f;
    light.direction = normalize(Vector3{-1.0f, -1.0f, 1.0f});
    m_Device->setLight(0, light);
    m_Device->lightEnable(0, true);
    Material material;
    material.diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    material.ambient = {0.4f, 0.4f, 0.4f, 1.0f};
    m_Device->setMaterial(material);
    SetDefaultRenderStates();
    m_Device->endStateBlock(m_StateBlock);
    return 0;
}

long PeloraApp::InvalidateDeviceObjects()
{
    m_Scene.sortedTri.reset();
    if (m_Device && m_StateBlock) {
        m_Device->deleteStateBlock(m_StateBlock);
    }
    m_StateBlock = 0;
    D3DBase::InvalidateDeviceObjectsAll(m_Scene);
    return 0;
}

long PeloraApp::DeleteDeviceObjects()
{
    D3DBase::DeleteDeviceObjectsAll(m_Scene);
    return 0;
}

long PeloraApp::FinalCleanup()
{
    D3DBase::DeleteDeviceObjectsAll(m_Scene);
    return 0;
}

void PeloraApp::SetDefaultRenderStates()
{
    if (m_Device) {
        ApplyDefaultRenderStates(*m_Device);
    }
}

bool PeloraApp::BeginFrame()
{
    if (!m_Device || !D3DBase::RestorePending(m_Scene)) {
        return false;
    }
    D3DBase::BeginFrame(m_Scene);
    if (m_Scene.sortedTri) {
        m_Scene.sortedTri->Clear();
    }
    return true;
}

bool PeloraApp::EndFrame()
{
    if (m_Device) {
        if (m_UiHost) {
            m_UiHost->drawOverlay(*m_Device);
        }
        writePendingCapture();
        m_Device->present();
    }
    return m_Loop->messageWaiting();
}

void PeloraApp::DrawCursor()
{
    if (!m_FullScreen || !m_Device) {
        return;
    }
    int x = 0, y = 0;
    m_Window->mousePosition(x, y);
    int pixelX = 0, pixelY = 0, unitX = 0, unitY = 0;
    m_Window->toDrawArea(x, y, pixelX, pixelY, unitX, unitY);
    // Window pixels to back-buffer pixels (the full-screen back buffer is stretched).
    platform::window::Area area = m_Window->drawArea();
    float px = area.width > 0 ? float(pixelX) * float(m_Device->width()) / float(area.width) : float(pixelX);
    float py = area.height > 0 ? float(pixelY) * float(m_Device->height()) / float(area.height) : float(pixelY);
    px -= 2.0f;
    py -= 2.0f;
    D3DBase::DrawTexturedQuadPixels(m_Scene,
                                    {px, py, px + 32.0f, py + 32.0f, 0xFFFFFFFFu, m_CursorTex.get(), 0.0f, 0.0f, 1.0f, 1.0f, true});
}

void PeloraApp::BeginGdiDialog()
{
    // The dialogs draw into the program's own back buffer, in full screen too: nothing to
    // prepare but the note that the bracket is open.
    if (m_FullScreen && !m_GdiClipperSet) {
        m_GdiClipperSet = true;
    }
}

void PeloraApp::EndGdiDialog()
{
    m_GdiClipperSet = false;
}

long PeloraApp::SetFullScreen(bool on)
{
    if (on != m_FullScreen && (m_Switches.m_FullScreenAllowed || !on)) {
        m_FullScreen = on;
        return Initialize3DEnvironment();
    }
    return 0;
}
