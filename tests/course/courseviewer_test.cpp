// The course viewer's model, without a window: points of courses, track files and text courses,
// colours, the centred plan, zoom and step, heights, poles, ring and axes, the keys, the mouse
// drags, the position text, the files it refuses, and the choice of a file through viewer.ini.
#include "course/_course.h"
#include "course/courseviewer.h"
#include "foundation/globals.h"
#include "platform/sys/files.h"
#include "platform/ui/messagebox.h"
#include "platform/window/keys.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace vk = platform::window::vk;
using platform::window::Message;
using platform::window::MessageType;

namespace {

class CourseViewer : public ::testing::Test {
protected:
    void SetUp() override { boxes.install(); }

    // A model on a file written into the test's folder.
    bool load(const std::string& name, const std::string& contents, std::string* message = nullptr)
    {
        return viewer.load(dir.write(name, contents), message);
    }
    // The 2000 x 500 course: its plan spans 2000 across and 500 up, its heights 0 to 100.
    void loadWideCourse() { ASSERT_TRUE(load("wide.csv", "0, 0, 0, 0\n2000, 500, 100, 100\n")); }

    void key(int code) { viewer.handle(Message::keyDown(code)); }
    void keyUp(int code)
    {
        Message m = Message::of(MessageType::KeyUp);
        m.key = code;
        viewer.handle(m);
    }
    void character(int code)
    {
        Message m = Message::of(MessageType::Char);
        m.key = code;
        viewer.handle(m);
    }
    void mouse(MessageType type, int x, int y)
    {
        Message m = Message::of(type);
        m.pixelX = x;
        m.pixelY = y;
        viewer.handle(m);
    }

    testsupport::TempDir dir;
    platform::ui::ScriptedMessageBoxes boxes;
    courseViewer viewer;
};

// A course of three legs of 1200 m before its finish, built as the editor builds one and saved.
std::string saveThreeLegCourse(testsupport::TempDir& dir, float grade = 0.0f)
{
    _Course course;
    course.Tidy();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(course.AddLeg(0));
        course.SetLastLegLength(1200.0f);
        course.SetLastLegGrade(grade);
    }
    EXPECT_TRUE(course.AddFinish());
    const std::string path = dir.file("three.3dc");
    EXPECT_TRUE(course.Save(path.c_str(), -1));
    return path;
}

} // namespace

TEST_F(CourseViewer, ThreeLegsBeforeTheFinishGiveFourPoints)
{
    g_metricUnits = true;
    const std::string path = saveThreeLegCourse(dir);
    std::string message;
    ASSERT_TRUE(viewer.load(path, &message)) << message;
    EXPECT_EQ(viewer.kind(), courseViewer::COURSE_3D);
    ASSERT_EQ(viewer.points().size(), 4u);
    // The road starts 10 m from the world's origin, past the lead-in: the running distance is
    // measured from the origin.
    const double distances[] = {10, 1210, 2410, 3610};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(viewer.points()[i].distance, distances[i], 0.01) << i;
    // Poles where the running mile changes: 1609.344 m is first passed at the third point, 3218.688
    // m at the fourth; each stands from the road down to 0.
    ASSERT_EQ(viewer.poles().size(), 4u);
    EXPECT_FLOAT_EQ(viewer.poles()[0].y, float(viewer.points()[2].y));
    EXPECT_FLOAT_EQ(viewer.poles()[2].y, float(viewer.points()[3].y));
    EXPECT_FLOAT_EQ(viewer.poles()[1].z, 0.0f);
    // Those points are marked in the course line.
    EXPECT_FLOAT_EQ(viewer.courseLine()[2].r, 1.0f);
    EXPECT_FLOAT_EQ(viewer.courseLine()[2].g, 0.5f);
    EXPECT_FLOAT_EQ(viewer.courseLine()[1].r, 0.0f);
    // The ring sits round the first leg's start.
    double sumX = 0, sumY = 0;
    for (const auto& v : viewer.ring()) {
        sumX += v.x;
        sumY += v.y;
        EXPECT_NEAR(std::hypot(v.x - viewer.points()[0].x, v.y - viewer.points()[0].y), std::fabs(viewer.zoom() / 100),
                    1e-3);
        EXPECT_FLOAT_EQ(v.z, viewer.startZ());
        EXPECT_EQ(v.r, 1.0f);
    }
    EXPECT_EQ(viewer.ring().size(), 63u) << "a = 0, 0.1, ... 6.2";
    EXPECT_NEAR(viewer.points()[0].y, -1800.0, 0.01) << "the plan is centred: 3600 m along z";
    // The debugging dump of the course is left in the start folder.
    EXPECT_TRUE(dir.exists("xxx.txt"));
}

TEST_F(CourseViewer, TheWideCourse)
{
    loadWideCourse();
    EXPECT_FLOAT_EQ(viewer.zoom(), -2460.0f);
    EXPECT_FLOAT_EQ(viewer.step(), 246.0f);
    // The plan centred: x from -1000 to 1000, y from -250 to 250.
    EXPECT_DOUBLE_EQ(viewer.bounds().minX, -1000.0);
    EXPECT_DOUBLE_EQ(viewer.bounds().maxY, 250.0);
    EXPECT_DOUBLE_EQ(viewer.points()[0].x, -1000.0);
    // Heights from 0 up to a fiftieth of the viewing distance.
    EXPECT_FLOAT_EQ(viewer.scaledHeight(0.0), 0.0f);
    EXPECT_FLOAT_EQ(viewer.scaledHeight(100.0), 49.2f);
    EXPECT_FLOAT_EQ(viewer.courseLine()[1].z, 49.2f);
    // Axes of length 82, each from its colour to white.
    ASSERT_EQ(viewer.axes().size(), 6u);
    EXPECT_FLOAT_EQ(viewer.axes()[1].x, 82.0f);
    EXPECT_FLOAT_EQ(viewer.axes()[3].y, 82.0f);
    EXPECT_FLOAT_EQ(viewer.axes()[5].z, 82.0f);
    EXPECT_EQ(viewer.axes()[2].g, 1.0f);
    EXPECT_EQ(viewer.axes()[2].r, 0.0f);
    // Grey by height: black at the lowest, white at the highest.
    EXPECT_EQ(viewer.points()[0].red, 0.0f);
    EXPECT_EQ(viewer.points()[1].blue, 1.0f);
    // D shows the axes and the position before any movement.
    EXPECT_FALSE(viewer.showText());
    character('D');
    EXPECT_TRUE(viewer.showText());
    EXPECT_EQ(viewer.positionText(), "0, 0, -2460");
}

TEST_F(CourseViewer, ATallPlanTakesItsHeightForTheZoom)
{
    ASSERT_TRUE(load("tall.csv", "0, 0, 0, 0\n100, 1000, 0, 0\n"));
    EXPECT_FLOAT_EQ(viewer.zoom(), -1230.0f);
    // A flat course: one shade, heights at 0, no division by an empty range.
    EXPECT_FLOAT_EQ(viewer.elevScale(), 0.0f);
    for (const auto& v : viewer.courseLine()) {
        EXPECT_FLOAT_EQ(v.z, 0.0f);
        EXPECT_TRUE(std::isfinite(v.r));
    }
    EXPECT_EQ(viewer.points()[1].red, 0.0f);
}

TEST_F(CourseViewer, TheTwoLineTrackFile)
{
    ASSERT_TRUE(load("two.csv", "0, 0, 5, 5\n3, 4, 6, 7\n"));
    EXPECT_EQ(viewer.kind(), courseViewer::TRACK);
    ASSERT_EQ(viewer.points().size(), 2u);
    EXPECT_DOUBLE_EQ(viewer.points()[1].distance - viewer.points()[0].distance, 5.0);
    // The second point's two elevations differ: green.
    const auto& second = viewer.courseLine()[1];
    EXPECT_EQ(second.r, 0.0f);
    EXPECT_EQ(second.g, 1.0f);
    EXPECT_EQ(second.b, 0.0f);
    // The first point is at the lowest height: black.
    EXPECT_EQ(viewer.courseLine()[0].g, 0.0f);
}

TEST_F(CourseViewer, TrackLinesWithoutFourNumbersAreSkipped)
{
    const std::string text = "1, 2, 3\n"        // three numbers
                             "a, b, c, d\n"      // none
                             "1 , 2, 3, 4\n"     // a blank before the comma: one number
                             "nan, 0, 0, 0\n"    // a number no picture can place
                             "0, inf, 0, 0\n"
                             "\n"
                             "10,20,30,40\r\n"   // no blanks, a CRLF end
                             "  1.5, -2e1, 3, 4 trailing words\n";
    ASSERT_TRUE(load("mixed.csv", text));
    ASSERT_EQ(viewer.points().size(), 2u);
    // Read before centring: the first point's running distance from (0, 0).
    EXPECT_NEAR(viewer.points()[0].distance, std::hypot(10.0, 20.0), 1e-9);
    EXPECT_DOUBLE_EQ(viewer.points()[1].z2, 4.0);
}

TEST_F(CourseViewer, TrackFilesItRefuses)
{
    std::string message;
    // A line of 255 characters is taken; one of 256 is refused, CR LF or not.
    const std::string longest = "1, 2, 3, 4" + std::string(245, ' ');
    ASSERT_EQ(longest.size(), 255u);
    EXPECT_TRUE(load("fits.csv", longest + "\r\n" + longest, &message)) << message;
    EXPECT_FALSE(load("long.csv", "0, 0, 0, 0\n" + longest + " \n", &message));
    EXPECT_EQ(message, "Line 2 of " + dir.file("long.csv") + " is longer than 255 characters");
    EXPECT_FALSE(load("long2.csv", longest + " \r\n", &message));
    EXPECT_FALSE(load("last.csv", "0, 0, 0, 0\n" + std::string(100000, '9'), &message));
    EXPECT_TRUE(viewer.points().empty()) << "nothing of a refused file is kept";
    EXPECT_FALSE(viewer.load(dir.file("missing.csv"), &message));
    EXPECT_EQ(message, "Can't Open " + dir.file("missing.csv"));
    EXPECT_EQ(boxes.count(), 0u) << "no fatal error";
}

TEST_F(CourseViewer, MorePointsThanItTakesAreRefused)
{
    std::string text;
    text.reserve((courseViewer::kMaxPoints + 1) * 8);
    for (size_t i = 0; i <= courseViewer::kMaxPoints; ++i)
        text += "0,0,0,0\n";
    std::string message;
    EXPECT_FALSE(load("huge.csv", text, &message));
    EXPECT_NE(message.find("holds more than 1000000 points"), std::string::npos) << message;
    EXPECT_TRUE(viewer.points().empty());
}

TEST_F(CourseViewer, ATextCourseIsLaidOutAlongItsDistance)
{
    std::string message;
    ASSERT_TRUE(load("hill.crs",
                     "[COURSE HEADER]\n[END COURSE HEADER]\n[COURSE DATA]\n1 0 0\n1 10 0\n1 -10 0\n[END COURSE DATA]\n",
                     &message))
        << message;
    EXPECT_EQ(viewer.kind(), courseViewer::TEXT_COURSE);
    ASSERT_EQ(viewer.points().size(), 4u);
    // Metres along x (centred on the middle of 4828 m), 0 across, the heights in metres.
    EXPECT_NEAR(viewer.points()[0].x, -2414.016, 1e-3);
    EXPECT_NEAR(viewer.points()[3].x, 2414.016, 1e-3);
    EXPECT_DOUBLE_EQ(viewer.points()[2].y, 0.0);
    EXPECT_NEAR(viewer.points()[2].z1, 0.0995037 * 1609.344, 1e-2);
    EXPECT_NEAR(viewer.points()[3].distance, 4828.032, 1e-3);
    // The legs end on whole miles: a pole at each of the last three points.
    EXPECT_EQ(viewer.poles().size(), 6u);
}

TEST_F(CourseViewer, CoursesItRefusesWithAMessage)
{
    std::string message;
    EXPECT_FALSE(load("bad.crs", "[COURSE HEADER]\nUNITS = FURLONGS\n[END COURSE HEADER]\n", &message));
    EXPECT_EQ(message, "Bad Units");
    EXPECT_FALSE(viewer.load(dir.file("missing.crs"), &message));
    EXPECT_EQ(message.rfind("Can't Open", 0), 0u) << message;
    EXPECT_FALSE(viewer.load(dir.file("missing.3dc"), &message));
    EXPECT_NE(message.find("missing.3dc"), std::string::npos) << message;
    EXPECT_EQ(boxes.count(), 0u) << "no fatal error";
    EXPECT_FALSE(dir.exists("fatal.log"));

    // A course whose finish comes right after the start has no leg to show.
    _Course course;
    course.Tidy();
    ASSERT_TRUE(course.AddFinish());
    EXPECT_FALSE(viewer.loadCourse(course, &message));
    EXPECT_EQ(message, "The course has no legs between its start and its finish");
    EXPECT_TRUE(viewer.points().empty());
}

TEST_F(CourseViewer, KindsByPath)
{
    EXPECT_EQ(courseViewer::kindOf("a/track.CSV"), courseViewer::TRACK);
    EXPECT_EQ(courseViewer::kindOf("hill.crs"), courseViewer::TEXT_COURSE);
    EXPECT_EQ(courseViewer::kindOf("alps.3dc"), courseViewer::COURSE_3D);
    EXPECT_EQ(courseViewer::kindOf("mlp949.1wz"), courseViewer::COURSE_3D);
    EXPECT_EQ(courseViewer::kindOf("x.csv.crs"), courseViewer::TRACK) << "the track test comes first";
}

TEST_F(CourseViewer, KeysChangeTheView)
{
    loadWideCourse();
    const float step = viewer.step();
    // Page Up twice: 1.3 x 1.3 = 1.69; Page Down: 0.7.
    key(vk::PageUp);
    key(vk::PageUp);
    EXPECT_NEAR(viewer.step(), step * 1.69f, 1e-2);
    key(vk::PageDown);
    EXPECT_NEAR(viewer.step(), step * 1.69f * 0.7f, 1e-2);
    const float s = viewer.step();

    struct Case {
        int character; // mode or axis key first (0: none)
        int arrow;
        float courseViewer::View::*value;
        float change;
    };
    const Case cases[] = {
        {0, vk::Right, &courseViewer::View::rotX, +1}, // starts rotating about x
        {'y', vk::Left, &courseViewer::View::rotY, -1},
        {'Z', vk::Right, &courseViewer::View::rotZ, +1},
        {'T', vk::Right, &courseViewer::View::zoom, +1}, // translate mode keeps the axis
        {'x', vk::Left, &courseViewer::View::transX, -1},
        {'Y', vk::Right, &courseViewer::View::transY, +1},
        {'r', vk::Left, &courseViewer::View::rotY, -1},
        {'t', vk::Right, &courseViewer::View::transY, +1},
    };
    for (const Case& c : cases) {
        if (c.character)
            character(c.character);
        const courseViewer::View before = viewer.view();
        key(c.arrow);
        const courseViewer::View after = viewer.view();
        EXPECT_NEAR(after.*c.value - before.*c.value, c.change * s, 1e-3) << char(c.character) << " " << c.arrow;
        float changed = 0;
        for (auto member : {&courseViewer::View::transX, &courseViewer::View::transY, &courseViewer::View::zoom,
                            &courseViewer::View::rotX, &courseViewer::View::rotY, &courseViewer::View::rotZ})
            changed += std::fabs(after.*member - before.*member);
        EXPECT_NEAR(changed, s, 1e-3) << "one value only";
    }
}

TEST_F(CourseViewer, KeyDownsRepaintCharactersDoNot)
{
    loadWideCourse();
    viewer.takeRepaint();
    character('d');
    EXPECT_FALSE(viewer.takeRepaint()) << "a character's change shows at the next picture";
    EXPECT_TRUE(viewer.showText());
    key(vk::F1);
    EXPECT_TRUE(viewer.takeRepaint());
    EXPECT_FALSE(viewer.takeRepaint());
    mouse(MessageType::MouseMove, 5, 5);
    EXPECT_FALSE(viewer.takeRepaint()) << "moving without a button";
    mouse(MessageType::LeftDown, 5, 5);
    mouse(MessageType::MouseMove, 6, 5);
    EXPECT_TRUE(viewer.takeRepaint());
    Message size = Message::of(MessageType::Size);
    size.width = 300;
    size.height = 0;
    viewer.handle(size);
    EXPECT_TRUE(viewer.takeRepaint());
    EXPECT_EQ(viewer.viewportWidth(), 300);
    EXPECT_EQ(viewer.viewportHeight(), 1) << "a height of 0 counts as 1";
}

TEST_F(CourseViewer, AltMakesKeysSystemKeys)
{
    loadWideCourse();
    key(vk::Alt);
    EXPECT_TRUE(viewer.altHeld());
    const courseViewer::View before = viewer.view();
    key(vk::Right);
    character('d');
    EXPECT_EQ(viewer.view().rotX, before.rotX);
    EXPECT_FALSE(viewer.showText());
    keyUp(vk::Alt);
    EXPECT_FALSE(viewer.altHeld());
    key(vk::Right);
    EXPECT_NE(viewer.view().rotX, before.rotX);
}

TEST_F(CourseViewer, EscAndTheCloseBoxEndIt)
{
    loadWideCourse();
    character('q');
    EXPECT_FALSE(viewer.closeRequested());
    character(vk::Escape);
    EXPECT_TRUE(viewer.closeRequested());
    courseViewer other;
    other.handle(Message::of(MessageType::Close));
    EXPECT_TRUE(other.closeRequested());
}

TEST_F(CourseViewer, DragsMoveTurnAndZoom)
{
    loadWideCourse(); // |zoom| 2460: a pixel of drag moves the picture 4.92
    // Left drag: across and up (y grows downwards on the screen).
    mouse(MessageType::LeftDown, 100, 100);
    mouse(MessageType::MouseMove, 110, 95);
    courseViewer::View v = viewer.viewForPaint();
    EXPECT_FLOAT_EQ(v.transX, 49.2f);
    EXPECT_FLOAT_EQ(v.transY, 24.6f);
    mouse(MessageType::LeftUp, 110, 95);
    // The next drag starts from where the last ended.
    mouse(MessageType::LeftDown, 0, 0);
    mouse(MessageType::MouseMove, -10, 0);
    EXPECT_FLOAT_EQ(viewer.viewForPaint().transX, 0.0f);
    mouse(MessageType::LeftUp, -10, 0);

    // With Alt: a left drag turns about x (down) and y (across), a right drag about z.
    key(vk::Alt);
    mouse(MessageType::LeftDown, 50, 50);
    mouse(MessageType::MouseMove, 53, 57);
    v = viewer.viewForPaint();
    EXPECT_FLOAT_EQ(v.rotX, 7.0f);
    EXPECT_FLOAT_EQ(v.rotY, 3.0f);
    mouse(MessageType::LeftUp, 53, 57);
    mouse(MessageType::RightDown, 50, 50);
    mouse(MessageType::MouseMove, 40, 50);
    EXPECT_FLOAT_EQ(viewer.viewForPaint().rotZ, -10.0f);
    mouse(MessageType::RightUp, 40, 50);
    keyUp(vk::Alt);

    // The arrow keys change the values, not the bases: the next drag starts from the bases.
    key(vk::Right); // rotate mode, x axis
    EXPECT_FLOAT_EQ(viewer.view().rotX, 7.0f + 246.0f);
    key(vk::Alt);
    mouse(MessageType::LeftDown, 0, 0);
    mouse(MessageType::MouseMove, 0, 1);
    EXPECT_FLOAT_EQ(viewer.viewForPaint().rotX, 8.0f);
    mouse(MessageType::LeftUp, 0, 1);
    keyUp(vk::Alt);
}

TEST_F(CourseViewer, ARightDragZoomsByItsLengthAlone)
{
    // Scaled by the zoom the drag started from: drawn once or many times on the way, a drag of
    // 50 pixels zooms by 50 / 500 of 2460.
    for (int pictures : {1, 10}) {
        loadWideCourse();
        mouse(MessageType::RightDown, 0, 0);
        for (int i = 1; i <= pictures; ++i) {
            mouse(MessageType::MouseMove, 50 * i / pictures, 0);
            viewer.viewForPaint();
        }
        EXPECT_FLOAT_EQ(viewer.view().zoom, -2460.0f + 246.0f) << pictures << " pictures";
        mouse(MessageType::RightUp, 50, 0);
        EXPECT_FLOAT_EQ(viewer.view().zoom, -2214.0f);
    }
    // The last stretch of a drag counts even when no picture was drawn after it.
    loadWideCourse();
    mouse(MessageType::LeftDown, 0, 0);
    mouse(MessageType::MouseMove, 10, 0);
    mouse(MessageType::LeftUp, 10, 0);
    EXPECT_FLOAT_EQ(viewer.view().transX, 49.2f);
}

TEST_F(CourseViewer, ChoosingAFileThroughViewerIni)
{
    dir.write("Courses/alps.3dc", "");
    std::vector<FileRequest> asked;
    std::optional<std::string> answer;
    const FileChooser chooser = [&](const FileRequest& request) {
        asked.push_back(request);
        return answer;
    };
    std::string message = "x";
    // Cancelled: nothing loads, nothing is said, nothing is written.
    EXPECT_FALSE(viewer.chooseCourse("", chooser, &message));
    EXPECT_EQ(message, "");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Select File");
    EXPECT_EQ(asked[0].filter, "3D Courses^*.3dc^CSV Files^*.csv^");
    EXPECT_EQ(asked[0].filterIndex, 2) << "track files first until a course was opened";
    EXPECT_EQ(asked[0].folder, platform::sys::currentFolder()) << "the start folder";
    EXPECT_FALSE(asked[0].save);

    // A track file: its folder and kind are noted, and it is the window's title.
    answer = dir.write("Tracks/a.csv", "0, 0, 0, 0\n3, 4, 0, 0\n");
    EXPECT_TRUE(viewer.chooseCourse("", chooser, &message)) << message;
    EXPECT_EQ(viewer.title(), *answer);
    std::string ini = dir.read("viewer.ini");
    EXPECT_NE(ini.find("csv course path=" + dir.file("Tracks")), std::string::npos) << ini;
    EXPECT_NE(ini.find("viewer type=0"), std::string::npos) << ini;

    // A course file that does not load: noted all the same, and refused.
    answer = dir.file("Courses/alps.3dc");
    EXPECT_FALSE(viewer.chooseCourse("", chooser, &message));
    EXPECT_FALSE(message.empty());
    ini = dir.read("viewer.ini");
    EXPECT_NE(ini.find("3d course path=" + dir.file("Courses")), std::string::npos) << ini;
    EXPECT_NE(ini.find("viewer type=1"), std::string::npos) << ini;
    // The next box starts there with the course filter.
    answer.reset();
    viewer.chooseCourse("", chooser, &message);
    EXPECT_EQ(asked.back().filterIndex, 1);
    EXPECT_EQ(asked.back().folder, dir.file("Courses"));

    // Without a chooser an empty path is a cancel; a path given is not asked about.
    EXPECT_FALSE(viewer.chooseCourse("", nullptr, &message));
    const size_t before = asked.size();
    courseViewer given;
    EXPECT_TRUE(given.chooseCourse(dir.file("Tracks/a.csv"), chooser, &message));
    EXPECT_EQ(asked.size(), before);
    EXPECT_EQ(given.title(), courseViewer::kWindowTitle);
}
