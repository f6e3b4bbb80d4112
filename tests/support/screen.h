#pragma once
// A program's screen for the tests of what the ImGui host draws: an offscreen 800x600 window with
// its GL context and an 800x600 device, the message loop on a fake clock, a stand-in program that
// clears each frame to blue and lets the host draw over it, and the host. Input goes in as SDL
// events, the way the window system delivers it. Headless: SDL's offscreen driver and Mesa.
// Header only: the support library does not link the window and graphics services.

#include "platform/gfx/device.h"
#include "platform/gfx/glcontext.h"
#include "platform/gfx/states.h"
#include "platform/sys/clock.h"
#include "platform/ui/imgui/imguihost.h"
#include "platform/window/message.h"
#include "platform/window/messageloop.h"
#include "platform/window/window.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// What the stand-in program clears its frames to.
inline constexpr uint32_t kProgramBlue = 0xFF0000FFu;

// Counts its ticks and, when it draws, clears the frame to blue and lets the host draw its views
// over it before presenting. Every other message is kept.
struct ScreenProgram : platform::window::MessageHandler {
    platform::ui::ImGuiHost* host = nullptr;
    platform::gfx::Device* device = nullptr;
    bool draws = true;
    int frameTicks = 0;
    int renderTicks = 0;
    int overlays = 0;
    std::function<void()> onRenderTick;
    // Frame ticks go on while the program draws nothing (a modal view opened from its drawing).
    std::function<void()> onFrameTick;
    std::vector<platform::window::Message> other;

    void handleMessage(const platform::window::Message& m) override
    {
        using platform::window::MessageType;
        if (m.type == MessageType::FrameTick) {
            ++frameTicks;
            if (onFrameTick) {
                onFrameTick();
            }
        } else if (m.type == MessageType::RenderTick) {
            ++renderTicks;
            if (draws) {
                device->clear(platform::gfx::clearflags::Target, kProgramBlue, 1.0f);
                if (host->drawOverlay(*device)) {
                    ++overlays;
                }
                device->present();
            }
            if (onRenderTick) {
                onRenderTick();
            }
        } else {
            other.push_back(m);
        }
    }
};

struct ScreenTest : ::testing::Test {
    void SetUp() override
    {
        ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
        std::string error;
        platform::window::Window::Options options;
        options.title = "Screen test";
        win = platform::window::Window::create(options, &error);
        ASSERT_NE(win, nullptr) << error;
        context = platform::gfx::GlContext::createForWindow(win->sdlWindow(), &error);
        ASSERT_NE(context, nullptr) << error;
        device = platform::gfx::Device::create(*context, 800, 600, &error);
        ASSERT_NE(device, nullptr) << error;
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        loop = std::make_unique<platform::window::MessageLoop>(win.get(), scheduler,
                                                               [](uint32_t ms) { platform::sys::sleepMs(ms); });
        host = std::make_unique<platform::ui::ImGuiHost>(*win, *loop, program, [this] { return deviceShown; });
        deviceShown = device.get();
        program.host = host.get();
        program.device = device.get();
        scheduler.start();
    }

    void TearDown() override
    {
        host.reset();
        device.reset();
        context.reset();
        win.reset();
    }

    static void pushKey(SDL_Keycode key, SDL_Scancode scancode, bool down = true)
    {
        SDL_Event e = {};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.sym = key;
        e.key.keysym.scancode = scancode;
        SDL_PushEvent(&e);
    }
    void pushText(const char* text)
    {
        SDL_Event e = {};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = win->id();
        std::strncpy(e.text.text, text, sizeof e.text.text - 1);
        SDL_PushEvent(&e);
    }
    // Moves there, presses and lets go. The host hands ImGui one change of a button per frame,
    // so the click is complete two frames later.
    void pushClick(float x, float y)
    {
        for (Uint32 type : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            pushMouse(type, x, y);
        }
    }
    void pushMouse(Uint32 type, float x, float y)
    {
        SDL_Event e = {};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.windowID = win->id();
            e.motion.x = int(x);
            e.motion.y = int(y);
        } else {
            e.button.windowID = win->id();
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = int(x);
            e.button.y = int(y);
        }
        SDL_PushEvent(&e);
    }

    platform::sys::FakeClock clock{1000};
    platform::sys::ScopedClock installed{clock};
    platform::window::TickScheduler scheduler;
    std::unique_ptr<platform::window::Window> win;
    std::unique_ptr<platform::gfx::GlContext> context;
    std::unique_ptr<platform::gfx::Device> device;
    platform::gfx::Device* deviceShown = nullptr;
    std::unique_ptr<platform::window::MessageLoop> loop;
    ScreenProgram program;
    std::unique_ptr<platform::ui::ImGuiHost> host;
};

} // namespace testsupport
