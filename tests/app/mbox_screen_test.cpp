// The ride's question box on a headless screen: where its parts lie, that it opens over the
// program's frame (and over a frame nobody draws any more), answers to keys, clicks and its close
// box, keeps its source served on every turn of the loop, and keeps its share of a back buffer
// stretched over the window as in full screen.

#include "app/mbox.h"

#include "platform/sys/clock.h"
#include "platform/ui/imgui/questionboxview.h"
#include "platform/ui/questionbox.h"
#include "ride/datasource.h"
#include "ride/decoder.h"
#include "ride/user.h"
#include "support/screen.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace ui = platform::ui;
using Layout = ui::QuestionBoxLayout;
using Rect = ui::QuestionBoxLayout::Rect;

namespace {

constexpr uint32_t kBlue = testsupport::kProgramBlue;

uint8_t red(uint32_t argb) { return uint8_t(argb >> 16); }
uint8_t green(uint32_t argb) { return uint8_t(argb >> 8); }
uint8_t blue(uint32_t argb) { return uint8_t(argb); }

// The box's light face: grey, channels alike.
bool isFace(uint32_t argb)
{
    return red(argb) > 190 && red(argb) == green(argb) && green(argb) == blue(argb);
}

// ---------------------------------------------------------------------------------------------
// On the screen

// Rider 1's source as the box sees it: no packets, every brake command and brake stop noted with
// the time it came.
struct CountingSource : dataSource {
    CountingSource() : dataSource(7, nullptr), decoder(72, nullptr, &user, 0) { m_Decoder = &decoder; }
    ~CountingSource() override { m_Decoder = nullptr; }
    int update(int) override
    {
        ++updates;
        return 1;
    }
    int sendLoad(bool) override
    {
        sends.push_back(platform::sys::nowMs());
        return 0;
    }
    void brakeStop(bool on) override { brakes.push_back(on); }
    void pause() override { decoder.m_Paused = true; }
    void resume() override { decoder.m_Paused = false; }

    User user;
    Decoder decoder;
    int updates = 0;
    std::vector<uint32_t> sends;
    std::vector<bool> brakes;
};

struct RideBoxScreen : testsupport::ScreenTest {
    void SetUp() override
    {
        ScreenTest::SetUp();
        if (host) screens = std::make_unique<ui::ImGuiQuestionBoxes>(*host);
        // A box that never finishes ends with the program instead of hanging the test.
        program.onFrameTick = [this] {
            if (program.frameTicks == 3000) loop->postQuit(0);
        };
    }
    void TearDown() override
    {
        screens.reset();
        ScreenTest::TearDown();
    }

    // Whether a dark pixel (the text) lies on the row between the two columns.
    bool darkOnRow(int y, int left, int right)
    {
        std::vector<uint32_t> row = device->readPixels(left, y, right - left, 1);
        return std::any_of(row.begin(), row.end(), [](uint32_t p) { return red(p) < 90 && green(p) < 90; });
    }

    std::unique_ptr<ui::ImGuiQuestionBoxes> screens;
};

TEST_F(RideBoxScreen, ItOpensOverTheFrameAndF2AnswersNo)
{
    CountingSource source;
    uint32_t inside = 0, above = 0, below = 0, corner = 0;
    program.onRenderTick = [&] {
        if (program.renderTicks == 10) {
            // 800 x 600: the box covers x 200..599, y 210..389.
            inside = device->readPixel(205, 300);
            above = device->readPixel(400, 200);
            below = device->readPixel(400, 395);
            corner = device->readPixel(5, 5);
            pushKey(SDLK_F2, SDL_SCANCODE_F2);
        }
    };
    mbox box(screens.get(), "Save", "Save Rider 1 Performance?", &source, 4, true);
    EXPECT_EQ(box.result, 1);
    EXPECT_TRUE(isFace(inside)) << std::hex << inside;
    EXPECT_EQ(above, kBlue);
    EXPECT_EQ(below, kBlue);
    EXPECT_EQ(corner, kBlue);
    EXPECT_FALSE(host->modalOpen());
    EXPECT_FALSE(source.decoder.m_Paused); // given back
    EXPECT_TRUE(source.decoder.TakeKeypadEvents().empty());
}

TEST_F(RideBoxScreen, AClickOnAButtonAnswersAndTheTextIsDrawn)
{
    RideBoxModel model("Save", "Save Rider 1 Performance?", nullptr, 3);
    ui::QuestionBoxView view(model, true, 1);
    bool face = false, text = false, aboveText = true, button = false;
    program.onRenderTick = [&] {
        if (program.renderTicks != 3) return;
        const Layout& layout = view.layout();
        ASSERT_EQ(layout.buttons.size(), 3u);
        EXPECT_EQ(layout.frame, (Rect{200, 210, 400, 180}));
        const Rect& client = layout.client;
        face = isFace(device->readPixel(client.left + 4, client.top + client.height / 2));
        const Layout::Line& line = layout.lines.at(0);
        text = darkOnRow(line.centreY, client.left, client.left + client.width);
        aboveText = darkOnRow(client.top + 4, client.left, client.left + client.width);
        const Rect& no = layout.buttons[1];
        uint32_t b = device->readPixel(no.left + 3, no.top + 3);
        button = red(b) < 200 && red(b) > 120 && red(b) == blue(b);
        pushClick(no.centreX(), no.centreY());
    };
    host->runModal(view);
    EXPECT_EQ(model.result(), 1);
    EXPECT_TRUE(face);
    EXPECT_TRUE(text);
    EXPECT_FALSE(aboveText);
    EXPECT_TRUE(button);
}

TEST_F(RideBoxScreen, TheCloseBoxAnswersMinusOne)
{
    RideBoxModel model("Save", "Save?", nullptr, 4);
    ui::QuestionBoxView view(model, false, 1);
    program.onRenderTick = [&] {
        if (program.renderTicks != 3) return;
        // The close box sits at the caption's right end.
        const Layout& layout = view.layout();
        float captionMiddle = float(layout.frame.top + layout.client.top) * 0.5f;
        pushClick(float(layout.frame.left + layout.frame.width - 12), captionMiddle);
    };
    host->runModal(view);
    EXPECT_FALSE(loop->quitRequested()); // the close box ended it, not the program
    EXPECT_TRUE(model.finished());
    EXPECT_EQ(model.result(), -1);
}

TEST_F(RideBoxScreen, TheSourceIsServedOnEveryTurnAndSpaceBrakesUntilLetGo)
{
    CountingSource source;
    std::vector<bool> heldAndLetGo;
    program.onRenderTick = [&] {
        if (program.renderTicks == 5) pushKey(SDLK_SPACE, SDL_SCANCODE_SPACE, true);
        if (program.renderTicks == 10) pushKey(SDLK_SPACE, SDL_SCANCODE_SPACE, false);
        if (program.renderTicks == 15) heldAndLetGo = source.brakes;
        if (program.renderTicks == 20) pushKey(SDLK_F1, SDL_SCANCODE_F1);
    };
    mbox box(screens.get(), "Save", "Save?", &source, 4, true);
    EXPECT_EQ(box.result, 0);
    EXPECT_EQ(heldAndLetGo, (std::vector<bool>{true, false}));
    EXPECT_EQ(source.brakes, heldAndLetGo);
    ASSERT_GE(source.sends.size(), 10u);
    EXPECT_GE(source.updates, int(source.sends.size()));
    for (size_t i = 1; i < source.sends.size(); ++i) {
        EXPECT_LE(source.sends[i] - source.sends[i - 1], 47u) << "turn " << i;
    }
}

TEST_F(RideBoxScreen, ItIsDrawnOverAFrameNobodyDrawsAnyMore)
{
    device->clear(platform::gfx::clearflags::Target, kBlue, 1.0f);
    device->present();
    program.draws = false;
    uint32_t inside = 0, outside = 0;
    program.onRenderTick = [&] {
        if (program.renderTicks == 10) {
            inside = device->readPixel(205, 300);
            outside = device->readPixel(400, 100);
            pushKey(SDLK_F1, SDL_SCANCODE_F1);
        }
    };
    mbox box(screens.get(), "Question", "Save Report?", nullptr, 4, true);
    EXPECT_EQ(box.result, 0);
    EXPECT_GE(host->framesDrawn(), 3u);
    EXPECT_TRUE(isFace(inside)) << std::hex << inside;
    EXPECT_EQ(outside, kBlue);
}

TEST_F(RideBoxScreen, ABackBufferStretchedOverTheWindowKeepsItsShare)
{
    // As in full screen: a 640 x 480 back buffer shown over the 800 x 600 window.
    std::string error;
    std::unique_ptr<platform::gfx::Device> small = platform::gfx::Device::create(*context, 640, 480, &error);
    ASSERT_NE(small, nullptr) << error;
    deviceShown = small.get();
    program.device = small.get();
    RideBoxModel model("Race", "Race Over", nullptr, 16);
    ui::QuestionBoxView view(model, true, 1);
    program.onRenderTick = [&] {
        if (program.renderTicks != 3) return;
        const Layout& layout = view.layout();
        EXPECT_EQ(layout.frame, (Rect{160, 168, 320, 144}));
        EXPECT_TRUE(isFace(small->readPixel(165, 250)));
        EXPECT_EQ(small->readPixel(165, 160), kBlue);
        const Rect& done = layout.buttons.at(1);
        // Window pixels are back-buffer pixels x 800 / 640.
        pushClick(done.centreX() * 1.25f, done.centreY() * 1.25f);
    };
    host->runModal(view);
    EXPECT_EQ(model.result(), 1);
    deviceShown = device.get();
    program.device = device.get();
}

TEST_F(RideBoxScreen, QuittingClosesTheBoxWithoutAnAnswer)
{
    CountingSource source;
    program.onRenderTick = [&] { loop->postQuit(0); };
    mbox box(screens.get(), "Save", "Save?", &source, 3, true);
    EXPECT_EQ(box.result, -1);
    EXPECT_TRUE(loop->quitRequested());
    EXPECT_FALSE(source.decoder.m_Paused);
}

} // namespace
