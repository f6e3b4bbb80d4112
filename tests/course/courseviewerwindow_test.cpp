// The course viewer and the statistics window on the screen, headless (SDL's offscreen driver,
// Mesa's llvmpipe): frames read back where the model puts the centre line, its axes and text;
// events pumped into the model; the modal calls closing on the window system's quit; courses
// refused with a box while the program goes on.
#include "course/_course.h"
#include "course/coursestats.h"
#include "course/courseviewerwindow.h"
#include "course/regularcourse.h"
#include "foundation/globals.h"
#include "platform/ui/messagebox.h"
#include "platform/window/viewwindow.h"
#include "platform/window/window.h"
#include "support/tempdir.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
// The clear colour (0.5, 0.5, 1.0) as the frame holds it.
constexpr uint32_t kClear = 0xFF8080FFu;

bool near(uint32_t argb, uint32_t expected, int tolerance = 2)
{
    for (int shift = 0; shift <= 16; shift += 8) {
        if (std::abs(int((argb >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > tolerance)
            return false;
    }
    return true;
}

class ViewerWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Events pushed before a window is made need the window system running.
        ASSERT_TRUE(platform::window::keepWindowSystem());
        boxes.install();
        options.width = kWidth;
        options.height = kHeight;
        options.hidden = true;
    }
    void TearDown() override { SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT); }

    std::vector<uint32_t> paint(CourseViewerWindow& viewer)
    {
        std::vector<uint32_t> frame;
        int w = 0, h = 0;
        viewer.paint(&frame, &w, &h);
        EXPECT_EQ(w, kWidth);
        EXPECT_EQ(h, kHeight);
        return frame;
    }
    static uint32_t at(const std::vector<uint32_t>& frame, int x, int y) { return frame[size_t(y) * kWidth + x]; }

    // An event of the viewer's window in the queue.
    static void push(SDL_Event event) { SDL_PushEvent(&event); }

    testsupport::TempDir dir;
    platform::ui::ScriptedMessageBoxes boxes;
    CourseViewerOptions options;
};

} // namespace

TEST_F(ViewerWindow, TheCentreLineWhereTheModelPutsIt)
{
    // A flat straight road 1000 long (short of a mile, so one shade all along): centred from
    // -500 to 500, seen from 1230 away.
    const std::string path = dir.write("line.csv", "0, 0, 7, 7\n1000, 0, 7, 7\n");
    std::string message;
    auto viewer = CourseViewerWindow::open(path, options, &message);
    ASSERT_NE(viewer, nullptr) << message;
    EXPECT_EQ(viewer->window().title(), "3D Course courseViewer");
    const std::vector<uint32_t> frame = paint(*viewer);

    // Under 45 degrees at 1230 the half width shows 1230 x tan 22.5 x 4/3 = 679.3, so the
    // road's end at 500 falls at 160 + 500 / 679.3 x 160 = 277.8.
    const double half = -viewer->model().zoom() * std::tan(22.5 * M_PI / 180.0) * kWidth / kHeight;
    const int end = int(kWidth / 2 + 500.0 / half * kWidth / 2);
    ASSERT_NEAR(end, 277, 1);
    // A flat road is one shade: black. It covers the middle rows between its ends.
    auto dark = [&](int x) { return near(at(frame, x, kHeight / 2), 0xFF000000u, 40) || near(at(frame, x, kHeight / 2 - 1), 0xFF000000u, 40); };
    EXPECT_TRUE(dark(kWidth / 2 + 50));
    EXPECT_TRUE(dark(end - 4));
    EXPECT_TRUE(dark(kWidth - end + 4));
    EXPECT_FALSE(dark(end + 8)) << "past the road's end";
    EXPECT_FALSE(dark(kWidth - end - 8));
    EXPECT_TRUE(near(at(frame, 20, 20), kClear)) << "the clear colour elsewhere";
    EXPECT_TRUE(near(at(frame, kWidth / 2, kHeight / 2 - 30), kClear));
    // The red ring round the start, of radius |zoom| / 100 = 12.3: 2.9 pixels.
    int red = 0;
    for (int y = kHeight / 2 - 6; y <= kHeight / 2 + 6; ++y)
        for (int x = kWidth - end - 6; x <= kWidth - end + 6; ++x)
            red += near(at(frame, x, y), 0xFFFF0000u, 60);
    EXPECT_GT(red, 4);
}

TEST_F(ViewerWindow, AxesAndPositionTextWithD)
{
    const std::string path = dir.write("line.csv", "0, 0, 7, 7\n2000, 0, 7, 7\n");
    std::string message;
    auto viewer = CourseViewerWindow::open(path, options, &message);
    ASSERT_NE(viewer, nullptr) << message;
    auto white = [&](const std::vector<uint32_t>& frame) {
        int n = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 100; ++x)
                n += near(at(frame, x, y), 0xFFFFFFFFu, 30);
        return n;
    };
    EXPECT_EQ(white(paint(*viewer)), 0);

    // The D key through the window: key down, then its character.
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.windowID = viewer->window().id();
    key.key.keysym.sym = SDLK_d;
    key.key.keysym.scancode = SDL_SCANCODE_D;
    push(key);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = viewer->window().id();
    text.text.text[0] = 'd';
    push(text);
    viewer->pump(0);
    ASSERT_TRUE(viewer->model().showText());
    const std::vector<uint32_t> frame = paint(*viewer);
    EXPECT_GT(white(frame), 20) << "\"0, 0, -2460\" at the top left";
    // The green y axis up from the origin: 82 long, 9.7 pixels at this distance.
    int green = 0;
    for (int y = kHeight / 2 - 8; y < kHeight / 2 - 2; ++y)
        for (int x = kWidth / 2 - 2; x <= kWidth / 2 + 2; ++x)
            green += (at(frame, x, y) >> 8 & 0xFF) > 0xC0 && (at(frame, x, y) >> 16 & 0xFF) < 0xC0;
    EXPECT_GT(green, 2);
}

TEST_F(ViewerWindow, EventsReachTheModelAndTheCloseBoxEndsIt)
{
    const std::string path = dir.write("line.csv", "0, 0, 0, 0\n2000, 500, 100, 100\n");
    std::string message;
    auto viewer = CourseViewerWindow::open(path, options, &message);
    ASSERT_NE(viewer, nullptr) << message;
    const float step = viewer->model().step();
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.windowID = viewer->window().id();
    key.key.keysym.sym = SDLK_PAGEUP;
    key.key.keysym.scancode = SDL_SCANCODE_PAGEUP;
    push(key);
    viewer->pump(0);
    EXPECT_FLOAT_EQ(viewer->model().step(), step * 1.3f);
    EXPECT_TRUE(viewer->isOpen());
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.windowID = viewer->window().id();
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    push(close);
    viewer->pump(0);
    EXPECT_FALSE(viewer->isOpen());
}

TEST_F(ViewerWindow, TheModalViewerEndsWithTheQuitAndLeavesItForTheProgram)
{
    const std::string path = dir.write("line.csv", "0, 0, 0, 0\n10, 10, 0, 0\n");
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    EXPECT_TRUE(viewCourse(path, options));
    SDL_Event event;
    bool quitBack = false;
    while (SDL_PollEvent(&event))
        quitBack |= event.type == SDL_QUIT;
    EXPECT_TRUE(quitBack);
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(ViewerWindow, ACourseItCannotShowIsRefusedWithABox)
{
    const std::string bad = dir.write("bad.crs", "[COURSE HEADER]\nUNITS = FURLONGS\n[END COURSE HEADER]\n");
    EXPECT_FALSE(viewCourse(bad, options));
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Bad Units");
    EXPECT_EQ(boxes.shown()[0].caption, "3D Course courseViewer");
    EXPECT_FALSE(dir.exists("fatal.log")) << "not a fatal error";

    EXPECT_FALSE(viewCourse(dir.write("long.csv", std::string(300, '1') + "\n"), options));
    EXPECT_EQ(boxes.count(), 2u);
    // The user cancelling the file box is no error.
    EXPECT_FALSE(viewCourse("", options));
    EXPECT_EQ(boxes.count(), 2u);
}

TEST_F(ViewerWindow, TheEditorsCourseIsShownFromAFile)
{
    g_metricUnits = true;
    // Never saved: shown from a file in the courses folder, which is gone afterwards; the course
    // keeps its name.
    _Course course;
    course.Tidy();
    ASSERT_TRUE(course.AddLeg(0));
    ASSERT_TRUE(course.AddFinish());
    course.SetName("???");
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    EXPECT_TRUE(viewCourse(course, options));
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    EXPECT_TRUE(dir.exists("Courses"));
    EXPECT_TRUE(platform::sys::listFiles(dir.file("Courses"), "*").empty()) << "the file is gone again";
    EXPECT_EQ(course.Name(), "???");
    EXPECT_EQ(boxes.count(), 0u);

    // Loaded: the file it was loaded from, whatever name the course carries.
    _Course empty;
    empty.Tidy();
    ASSERT_TRUE(empty.AddFinish());
    ASSERT_TRUE(empty.Save(dir.file("empty.3dc").c_str(), -1));
    _Course loaded;
    ASSERT_TRUE(loaded.Load(dir.file("empty.3dc").c_str()));
    loaded.SetName("Stored Name");
    EXPECT_FALSE(viewCourse(loaded, options));
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "The course has no legs between its start and its finish");
}

TEST_F(ViewerWindow, ACourseIsShownThroughAFileOfItsOwn)
{
    _Course course;
    course.Tidy();
    ASSERT_TRUE(course.AddLeg(0));
    course.SetName("Mine");
    // A file that happens to carry the old fixed name is never touched.
    dir.write("Courses/mlp949.1wz", "someone's");
    std::vector<std::string> shown;
    auto show = [&](const std::string& path) {
        shown.push_back(path);
        _Course read;
        EXPECT_TRUE(read.Load(path.c_str())) << "the course as it stands is in the file";
        EXPECT_EQ(read.CountRealLegs(), 1);
        return true;
    };
    EXPECT_TRUE(withTemporaryCourseFile(course, show));
    EXPECT_TRUE(withTemporaryCourseFile(course, show));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown[0], shown[1]) << "each its own";
    for (const std::string& path : shown) {
        EXPECT_EQ(path.rfind(dir.file("Courses/"), 0), 0u) << path;
        EXPECT_FALSE(platform::sys::fileExists(path));
    }
    EXPECT_EQ(dir.read("Courses/mlp949.1wz"), "someone's");
    EXPECT_EQ(platform::sys::listFiles(dir.file("Courses"), "*").size(), 1u);
    EXPECT_EQ(course.Name(), "Mine");
    // What the viewer answers is the answer; the file goes all the same.
    EXPECT_FALSE(withTemporaryCourseFile(course, [&](const std::string& path) {
        shown.push_back(path);
        return false;
    }));
    EXPECT_FALSE(platform::sys::fileExists(shown.back()));
}

TEST_F(ViewerWindow, TheStatisticsWindow)
{
    const std::string path = dir.write("hill.crs", "[COURSE HEADER]\n[END COURSE HEADER]\n[COURSE DATA]\n"
                                                   "1 0 5\n1 10 6\n1 -10 7\n[END COURSE DATA]\n");
    auto course = regularCourse::read(path.c_str(), nullptr);
    ASSERT_NE(course, nullptr);
    CourseStatisticsOptions statistics;
    statistics.hidden = true;
    std::string message;
    auto window = CourseStatisticsWindow::open(*course, statistics, &message);
    ASSERT_NE(window, nullptr) << message;
    EXPECT_EQ(window->window().title(), "Course Statistics");
    std::vector<uint32_t> frame;
    int w = 0, h = 0;
    window->paint(&frame, &w, &h);
    ASSERT_EQ(w, 560);
    // The picture fills the window: the panel's light top edge, the ground of the profile.
    EXPECT_TRUE(near(frame[280], 0xFFAABEE6u)) << std::hex << frame[280];
    int ground = 0;
    for (uint32_t pixel : frame)
        ground += near(pixel, argbOf(ProfileStyle{}.ground), 0);
    EXPECT_GT(ground, 5000);

    // Esc closes it; the question follows.
    SDL_Event text{};
    text.type = SDL_KEYDOWN;
    text.key.windowID = window->window().id();
    text.key.keysym.sym = SDLK_ESCAPE;
    text.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    push(text);
    window->pump(0);
    EXPECT_FALSE(window->isOpen());
    window.reset();

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    boxes.push(platform::ui::Answer::No);
    EXPECT_FALSE(showCourseStatistics(*course, statistics));
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Save Changes?");
}
