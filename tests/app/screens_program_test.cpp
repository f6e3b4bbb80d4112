// The intro and the title inside the program: headless (SDL's offscreen driver, Mesa), on a fake
// clock, in a start folder with the generated media; what they draw read back by meaning.

#include "app/pacourse.h"
#include "app/paeditor.h"
#include "app/pamovie.h"
#include "app/patitle.h"
#include "app/pelora.h"
#include "course/_course.h"
#include "app/peloraapp.h"
#include "foundation/globals.h"
#include "foundation/logger.h"
#include "mediagen/media/intro.h"
#include "mediagen/media/media.h"
#include "platform/audio/sound.h"
#include "platform/sys/clock.h"
#include "platform/sys/files.h"
#include "platform/ui/dialog.h"
#include "platform/ui/messagebox.h"
#include "platform/window/keys.h"
#include "platform/window/messageloop.h"
#include "platform/window/window.h"
#include "support/media.h"
#include "support/tempdir.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using platform::window::Message;
namespace vk = platform::window::vk;

namespace {

int red(uint32_t p)
{
    return int((p >> 16) & 0xFF);
}
int green(uint32_t p)
{
    return int((p >> 8) & 0xFF);
}
int blue(uint32_t p)
{
    return int(p & 0xFF);
}

class ProgramScreens : public ::testing::Test {
protected:
    void SetUp() override
    {
        boxes.install();
        ASSERT_TRUE(testsupport::writeMediaTo(dir.file("Data")));
        // No trainer: both rider slots on one port, no search.
        dir.write("dynavor.ini", "[options]\nautodetect=false\n");
        dir.write("Data/Prefs.ini", "[Display]\nport_0=1\nport_1=1\n");
        setProgramFolders();
    }
    void start()
    {
        std::vector<char*> words{window.data(), nullptr};
        app = std::make_unique<PeloraApp>(words.data());
        platform::ui::setMessageBoxService(&boxes);
        app->Scheduler().start();
    }
    void TearDown() override { app.reset(); }

    // The program runs for that many milliseconds of the clock.
    void run(uint32_t ms)
    {
        for (uint32_t i = 0; i < ms && !app->Loop().quitRequested(); ++i) {
            clock.advance(1);
            app->ProcessMessages();
        }
    }
    // Runs until the condition holds (at most 20 s of the clock).
    void runUntil(const std::function<bool()>& condition)
    {
        for (int ms = 0; ms < 20000 && !condition(); ++ms) {
            run(1);
        }
        ASSERT_TRUE(condition());
    }
    void post(const Message& message)
    {
        app->Loop().post(message);
        app->ProcessMessages();
    }
    // A left click at a point of the 640 x 480 screen.
    void click(int x, int y)
    {
        Message down = Message::of(platform::window::MessageType::LeftDown);
        down.x = x;
        down.y = y;
        Message up = down;
        up.type = platform::window::MessageType::LeftUp;
        post(down);
        post(up);
    }
    // The whole window is laid out: the picture and its back buffer fill the client area but for
    // a docked panel's margin at the right edge, `dock` pixels wide.
    void expectWholeWindowLaidOut(int dock)
    {
        int w = 0, h = 0;
        app->GetWindow()->clientSize(w, h);
        const platform::window::Area draw = app->GetWindow()->drawArea();
        EXPECT_EQ(draw.left, 0);
        EXPECT_EQ(draw.top, 0);
        EXPECT_EQ(draw.width, w - dock) << "client " << w << " x " << h;
        EXPECT_EQ(draw.height, h);
        ASSERT_NE(app->GetDevice(), nullptr);
        EXPECT_EQ(app->GetDevice()->width(), draw.width);
        EXPECT_EQ(app->GetDevice()->height(), draw.height);
        EXPECT_EQ(app->Width(), draw.width);
        EXPECT_EQ(app->Height(), draw.height);
    }
    // The back buffer's pixel under a point of the 640 x 480 screen (800 x 600 pixels here).
    uint32_t pixelAt(int x, int y) { return app->GetDevice()->readPixel(x * 5 / 4, y * 5 / 4); }

    testsupport::TempDir dir;
    platform::sys::FakeClock clock{10000};
    platform::sys::ScopedClock installed{clock};
    platform::ui::ScriptedMessageBoxes boxes;
    std::string window = "window";
    std::unique_ptr<PeloraApp> app;
};

TEST_F(ProgramScreens, TheIntroPlaysItsVideoUprightThenTheTitleFollows)
{
    start();
    auto* intro = dynamic_cast<PAMovie*>(app->CurrentState());
    ASSERT_NE(intro, nullptr) << "the program starts in the intro";
    run(100);
    ASSERT_TRUE(intro->VideoReady()) << "the generated Intro.avi, spelled .\\Data\\Intro.avi";
    // Its music from the 31st step.
    const uint64_t sounds = platform::audio::soundsRequested();
    runUntil([&] { return intro->Countdown() == PAMovie::kSoundStep + 1; });
    EXPECT_EQ(platform::audio::soundsRequested(), sounds);
    runUntil([&] { return intro->Countdown() == PAMovie::kSoundStep; });
    EXPECT_EQ(platform::audio::soundsRequested(), sounds + 1);
    EXPECT_EQ(platform::audio::lastSound().rate, mediagen::kIntroSoundRate);
    EXPECT_EQ(platform::audio::lastSound().bits, 16);

    // The frames: the rider rides on, so the picture changes from one second to the next; the
    // sky at the top and the road side at the bottom (the texture's rows are bottom-up).
    run(1600);
    const std::vector<uint32_t> early = app->GetDevice()->readPixels(0, 300, 800, 200);
    const uint32_t sky = pixelAt(320, 10), ground = pixelAt(320, 470);
    EXPECT_GT(blue(sky), red(sky) + 60) << std::hex << sky;
    EXPECT_GT(green(ground), blue(ground) + 60) << std::hex << ground;
    run(1000);
    EXPECT_NE(app->GetDevice()->readPixels(0, 300, 800, 200), early);
    EXPECT_EQ(app->CurrentState(), intro);

    // Faded to black two seconds after the 161st step; the title after the 241st.
    runUntil([&] { return intro->Countdown() == PAMovie::kFadeStep; });
    run(2100); // and the frame after it drawn
    EXPECT_EQ(pixelAt(320, 240), 0xFF000000u);
    runUntil([&] { return intro->Countdown() == 1; });
    EXPECT_EQ(app->CurrentState(), intro);
    run(40);
    EXPECT_NE(dynamic_cast<PATitle*>(app->CurrentState()), nullptr);
}

TEST_F(ProgramScreens, WithoutTheVideoTheTitleComesAtOnce)
{
    platform::sys::removeFile(dir.file("Data/Intro.avi"));
    start();
    run(50);
    EXPECT_NE(dynamic_cast<PATitle*>(app->CurrentState()), nullptr);
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(ProgramScreens, TheTitleFadesInWithItsGradientAndItsBoxThatGoesAway)
{
    start();
    run(100);
    post(Message::keyDown(vk::Space));
    run(100);
    auto* title = dynamic_cast<PATitle*>(app->CurrentState());
    ASSERT_NE(title, nullptr) << "space skips the intro";
    run(1100);
    // The gradient: blue along the top, tan along the bottom.
    const uint32_t top = pixelAt(5, 5), bottom = pixelAt(5, 475);
    EXPECT_GT(blue(top), 200) << std::hex << top;
    EXPECT_LT(red(top), 110) << std::hex << top;
    EXPECT_GT(red(bottom), 180) << std::hex << bottom;
    EXPECT_LT(blue(bottom), 110) << std::hex << bottom;

    // The title box covers the gap between the buttons and carries the version in black.
    const uint32_t gap = pixelAt(320, 240);
    int dark = 0;
    for (int x = 240; x < 400; ++x) {
        dark += (red(pixelAt(x, 188)) + green(pixelAt(x, 188)) + blue(pixelAt(x, 188))) < 150;
    }
    EXPECT_GT(dark, 10) << "the version line";

    // Halfway through the box's fade its black text is half faded with it: nowhere as dark as
    // it was while the box stood.
    auto darkest = [&] {
        int least = 3 * 255;
        for (int x = 240; x < 400; ++x) {
            const uint32_t p = pixelAt(x, 188);
            least = std::min(least, red(p) + green(p) + blue(p));
        }
        return least;
    };
    EXPECT_LT(darkest(), 60);
    runUntil([&] { return title->BoxAlpha() <= 0.5f; });
    run(40); // drawn at that alpha
    EXPECT_GT(title->BoxAlpha(), 0.3f);
    EXPECT_GT(darkest(), 120) << "the version line fades with its box";

    run(4200); // the box fades 3 s after the fade-in, over a second
    const uint32_t gapLater = pixelAt(320, 240);
    EXPECT_NE(gap, gapLater);
    // Without the box the gap shows the gradient, between its top and bottom colours.
    EXPECT_GT(blue(gapLater), blue(bottom));
    EXPECT_LT(blue(gapLater), blue(top));
    dark = 0;
    for (int x = 240; x < 400; ++x) {
        dark += (red(pixelAt(x, 188)) + green(pixelAt(x, 188)) + blue(pixelAt(x, 188))) < 150;
    }
    EXPECT_EQ(dark, 0) << "the version line went with the box";
}

// The title's buttons placed from their own rectangles.
struct ButtonCase {
    const char* what;
    Rect button;
    bool lastCourse; // "LastCrs.3dc" is there, without a finish
    bool rides;      // else the editor
};

class TitleButtons : public ProgramScreens, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(TitleButtons, LeadToTheEditorOrARide)
{
    const ButtonCase& c = GetParam();
    if (c.lastCourse) {
        _Course course(false);
        course.Tidy();
        ASSERT_TRUE(course.AddLeg(0));
        ASSERT_TRUE(course.AddLeg(0));
        platform::sys::makeDirectory(dir.file("Courses"));
        ASSERT_TRUE(course.Save(dir.file("Courses/LastCrs.3dc").c_str(), -1));
    }
    start();
    post(Message::keyDown(vk::Space));
    run(1000);
    ASSERT_NE(dynamic_cast<PATitle*>(app->CurrentState()), nullptr);
    click((c.button.left + c.button.right) / 2, (c.button.top + c.button.bottom) / 2);
    run(40);
    AppState* queued = app->QueuedState();
    ASSERT_NE(queued, nullptr) << "queued at once";
    EXPECT_EQ(queued == app->Editor(), !c.rides);
    EXPECT_EQ(dynamic_cast<PACourse*>(queued) != nullptr, c.rides);
    if (c.rides) {
        EXPECT_EQ(std::string(app->Services().course.m_CourseFile), dir.file("Courses/LastCrs.3dc"));
        EXPECT_TRUE(app->Services().course.course->IsComplete()) << "a finish before the ride";
    }
    run(600); // the title's half-second fade-out
    EXPECT_EQ(app->CurrentState(), queued);
}

INSTANTIATE_TEST_SUITE_P(Choices, TitleButtons,
                         ::testing::Values(ButtonCase{"build", PATitle::kBuildButton, true, false},
                                           ButtonCase{"ride_without_a_last_course", PATitle::kRideButton, false, false},
                                           ButtonCase{"ride_on_the_last_course", PATitle::kRideButton, true, true}),
                         [](const ::testing::TestParamInfo<ButtonCase>& info) { return info.param.what; });

// F12 on a screen that allows full screen and F12 again: after each switch the next frame shows
// the picture at the size of the window as it now is.
struct FullScreenCase {
    const char* what;
    bool title; // else the intro
    bool ride;  // from the title, a ride on the last course
};

class FullScreenSwitch : public ProgramScreens, public ::testing::WithParamInterface<FullScreenCase> {};

TEST_P(FullScreenSwitch, LaysTheWholeWindowOutEitherWay)
{
    if (GetParam().ride) {
        _Course course(false);
        course.Tidy();
        ASSERT_TRUE(course.AddLeg(0));
        ASSERT_TRUE(course.AddLeg(0));
        platform::sys::makeDirectory(dir.file("Courses"));
        ASSERT_TRUE(course.Save(dir.file("Courses/LastCrs.3dc").c_str(), -1));
    }
    start();
    run(100);
    if (GetParam().title) {
        post(Message::keyDown(vk::Space));
        run(200);
        ASSERT_NE(dynamic_cast<PATitle*>(app->CurrentState()), nullptr);
    }
    if (GetParam().ride) {
        run(800);
        click((PATitle::kRideButton.left + PATitle::kRideButton.right) / 2,
              (PATitle::kRideButton.top + PATitle::kRideButton.bottom) / 2);
        runUntil([&] { return dynamic_cast<PACourse*>(app->CurrentState()) != nullptr; });
        run(200);
    }
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        post(Message::keyDown(vk::F12));
        run(50);
        ASSERT_TRUE(app->IsFullScreen());
        EXPECT_EQ(app->GetDevice()->width(), 640);
        post(Message::keyDown(vk::F12));
        runUntil([&] { return !app->IsFullScreen(); });
        SDL_FlushEvent(SDL_WINDOWEVENT); // whether or not the window system tells of a size
        run(50);
        expectWholeWindowLaidOut(0);
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, FullScreenSwitch,
                         ::testing::Values(FullScreenCase{"intro", false, false}, FullScreenCase{"title", true, false},
                                           FullScreenCase{"ride", true, true}),
                         [](const ::testing::TestParamInfo<FullScreenCase>& info) { return info.param.what; });

// The editor runs in a window: chosen from a title in full screen, it comes back to the window
// with its toolbar docked at the right edge and its picture beside it, and its dialogs are laid
// out on that picture.
TEST_F(ProgramScreens, TheEditorChosenInFullScreenComesBackToTheWholeWindowWithItsToolbar)
{
    start();
    // A window as large as the screen: no switch changes its size, so no size event follows one.
    app->GetWindow()->resize(1024, 768);
    run(100);
    int w = 0, h = 0;
    app->GetWindow()->clientSize(w, h);
    ASSERT_EQ(w, 1024) << "the offscreen screen is 1024 x 768";
    post(Message::keyDown(vk::Space));
    run(1000);
    ASSERT_NE(dynamic_cast<PATitle*>(app->CurrentState()), nullptr);
    post(Message::keyDown(vk::F12));
    run(50);
    ASSERT_TRUE(app->IsFullScreen());
    click((PATitle::kBuildButton.left + PATitle::kBuildButton.right) / 2,
          (PATitle::kBuildButton.top + PATitle::kBuildButton.bottom) / 2);
    // The editor's first tick enters it and, since it runs in a window, switches back. The
    // window comes back at the size it had: a window system need not say so, and here it says
    // nothing.
    runUntil([&] { return !app->IsFullScreen(); });
    EXPECT_EQ(app->CurrentState(), app->Editor());
    SDL_FlushEvent(SDL_WINDOWEVENT);
    run(50);
    PAEditor* editor = app->GetEditor();
    ASSERT_TRUE(editor->ToolbarShown());
    app->GetWindow()->clientSize(w, h);
    const int dock = platform::ui::dockedWidth(editor->Toolbar(), w, h);
    EXPECT_GT(dock, w / 10);
    expectWholeWindowLaidOut(dock);
}
} // namespace
