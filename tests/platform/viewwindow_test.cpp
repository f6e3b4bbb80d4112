// The second window with its own OpenGL context: drawing in lines and pictures read back from
// its frame, the caller's context left current, and its events: its own become messages, other
// windows' input is dropped while it runs and their window events come back when it goes, as
// does the quit. Headless under SDL's offscreen driver.

#include "platform/gfx/glcontext.h"
#include "platform/window/keys.h"
#include "platform/window/viewwindow.h"
#include "platform/window/window.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace platform::window;

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;

class ViewWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        view = ViewWindow::create({"view", kWidth, kHeight, true}, &error);
        ASSERT_NE(view, nullptr) << error;
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override
    {
        view.reset();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    std::vector<uint32_t> frame()
    {
        int w = 0, h = 0;
        std::vector<uint32_t> pixels = view->readFrame(w, h);
        EXPECT_EQ(w, kWidth);
        EXPECT_EQ(h, kHeight);
        return pixels;
    }
    static uint32_t at(const std::vector<uint32_t>& pixels, int x, int y) { return pixels[size_t(y) * kWidth + x]; }

    std::vector<Message> collect()
    {
        std::vector<Message> out;
        view->collect(out);
        return out;
    }

    std::unique_ptr<ViewWindow> view;
};

bool near(uint32_t argb, uint32_t expected, int tolerance = 2)
{
    for (int shift = 0; shift <= 16; shift += 8) {
        if (std::abs(int((argb >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > tolerance)
            return false;
    }
    return true;
}

} // namespace

TEST_F(ViewWindowTest, DrawsLinesInPerspectiveAndPicturesOverThem)
{
    ASSERT_TRUE(view->beginFrame());
    view->clear(0.0f, 0.0f, 1.0f);
    view->setPerspective(45.0f, 0.1f, 1000.0f);
    // A red line across the middle, 10 units away: it spans the middle row.
    const LineVertex line[] = {{-2, 0, -10, 1, 0, 0}, {2, 0, -10, 1, 0, 0}};
    view->setLineWidth(2.0f);
    view->drawLines(LineKind::Pairs, line);
    // Opaque white, half-transparent green, and a clear pixel at the top left.
    const uint32_t picture[] = {0xFFFFFFFFu, 0x8000FF00u, 0x00FF0000u, 0xFFFFFFFFu};
    view->drawImage(0, 0, 2, 2, picture);
    const std::vector<uint32_t> pixels = frame();
    view->endFrame();

    EXPECT_TRUE(near(at(pixels, kWidth / 2, kHeight / 2), 0xFFFF0000u)) << std::hex << at(pixels, kWidth / 2, kHeight / 2);
    EXPECT_TRUE(near(at(pixels, kWidth / 2, kHeight / 4), 0xFF0000FFu)) << "cleared above the line";
    // The line's ends: at distance 10 a 45 degree view shows 10 tan 22.5 = 4.14 up and 4.14 x 4/3
    // = 5.52 across each way, so x = 2 lies at 0.362 of the half width.
    const int end = kWidth / 2 + int(0.362 * kWidth / 2);
    EXPECT_TRUE(near(at(pixels, end - 3, kHeight / 2), 0xFFFF0000u));
    EXPECT_TRUE(near(at(pixels, end + 3, kHeight / 2), 0xFF0000FFu));
    // The picture's rows run downwards from the top left, laid over by their alpha.
    EXPECT_TRUE(near(at(pixels, 0, 0), 0xFFFFFFFFu));
    EXPECT_TRUE(near(at(pixels, 1, 0), 0xFF007F80u)) << std::hex << at(pixels, 1, 0);
    EXPECT_TRUE(near(at(pixels, 0, 1), 0xFF0000FFu)) << "a clear pixel leaves the frame";
    EXPECT_TRUE(near(at(pixels, 1, 1), 0xFFFFFFFFu));
}

TEST_F(ViewWindowTest, MatricesTranslateAndTurnTheDrawing)
{
    ASSERT_TRUE(view->beginFrame());
    view->clear(0.0f, 0.0f, 0.0f);
    view->setPerspective(45.0f, 0.1f, 1000.0f);
    view->pushMatrix();
    view->translate(0.0f, 0.0f, -10.0f);
    view->rotate(90.0f, 0.0f, 0.0f, 1.0f);
    // Along x, turned a quarter about z: a vertical line through the middle.
    const LineVertex line[] = {{-2, 0, 0, 0, 1, 0}, {2, 0, 0, 0, 1, 0}};
    view->setLineWidth(2.0f);
    view->drawLines(LineKind::Strip, line);
    view->popMatrix();
    const std::vector<uint32_t> pixels = frame();
    view->endFrame();
    // Its ends at 2 / 4.14 = 0.48 of the half height.
    EXPECT_TRUE(near(at(pixels, kWidth / 2, kHeight / 2 - 25), 0xFF00FF00u));
    EXPECT_TRUE(near(at(pixels, kWidth / 2, kHeight / 2 - 32), 0xFF000000u));
    EXPECT_TRUE(near(at(pixels, kWidth / 4, kHeight / 2), 0xFF000000u));
}

TEST_F(ViewWindowTest, TheCallersContextStaysCurrent)
{
    std::string error;
    auto program = platform::gfx::GlContext::create({}, &error);
    ASSERT_NE(program, nullptr) << error;
    SDL_GLContext programContext = SDL_GL_GetCurrentContext();
    auto second = ViewWindow::create({"second", 64, 48, true}, &error);
    ASSERT_NE(second, nullptr) << error;
    EXPECT_EQ(SDL_GL_GetCurrentContext(), programContext) << "after the window is made";
    ASSERT_TRUE(second->beginFrame());
    EXPECT_NE(SDL_GL_GetCurrentContext(), programContext);
    second->clear(1.0f, 1.0f, 1.0f);
    second->endFrame();
    EXPECT_EQ(SDL_GL_GetCurrentContext(), programContext) << "after a frame";
}

TEST_F(ViewWindowTest, ItsOwnEventsBecomeMessages)
{
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.windowID = view->id();
    key.key.keysym.sym = SDLK_PAGEUP;
    key.key.keysym.scancode = SDL_SCANCODE_PAGEUP;
    SDL_PushEvent(&key);
    SDL_Event button{};
    button.type = SDL_MOUSEBUTTONDOWN;
    button.button.windowID = view->id();
    button.button.button = SDL_BUTTON_RIGHT;
    button.button.x = 30;
    button.button.y = 40;
    SDL_PushEvent(&button);
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.windowID = view->id();
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&close);

    const std::vector<Message> messages = collect();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].type, MessageType::KeyDown);
    EXPECT_EQ(messages[0].key, vk::PageUp);
    EXPECT_EQ(messages[1].type, MessageType::RightDown);
    EXPECT_EQ(messages[1].pixelX, 30);
    EXPECT_EQ(messages[1].pixelY, 40);
    EXPECT_EQ(messages[2].type, MessageType::Close);
}

TEST_F(ViewWindowTest, OtherWindowsLoseTheirInputAndGetTheirWindowEventsBack)
{
    std::string error;
    auto program = Window::create({"program", 200, 150, 200, 150, false, true}, &error);
    ASSERT_NE(program, nullptr) << error;
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);

    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.windowID = program->id();
    key.key.keysym.sym = SDLK_a;
    key.key.keysym.scancode = SDL_SCANCODE_A;
    SDL_PushEvent(&key);
    SDL_Event exposed{};
    exposed.type = SDL_WINDOWEVENT;
    exposed.window.windowID = program->id();
    exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
    SDL_PushEvent(&exposed);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);

    const std::vector<Message> messages = collect();
    ASSERT_EQ(messages.size(), 1u) << "the program's key is not the viewer's";
    EXPECT_EQ(messages[0].type, MessageType::Close) << "the quit closes the window";
    SDL_Event event;
    EXPECT_EQ(SDL_PollEvent(&event), 0) << "nothing is left for the program while the window runs";

    view.reset();
    std::vector<Uint32> back;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_WINDOWEVENT && event.window.windowID != program->id())
            continue; // the closed window's own last words
        back.push_back(event.type);
        if (event.type == SDL_WINDOWEVENT) {
            EXPECT_EQ(event.window.event, SDL_WINDOWEVENT_EXPOSED);
        }
    }
    EXPECT_EQ(back, (std::vector<Uint32>{SDL_WINDOWEVENT, SDL_QUIT})) << "the window event, then the quit";
}
