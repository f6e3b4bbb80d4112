/*
 * Turns a course's figures into text lines and a picture, shows them in a window and then offers
 * to save the course. The modal path is showCourseStatistics: it opens the window, pumps it until
 * it is closed, destroys it and asks about saving. Each paint draws a new picture at the current
 * client size from the course, so no rendered state is kept between frames. Saving writes a text
 * course directly, or goes through a temporary text file when the path asks for the 3D format.
 */
#include "course/coursestats.h"

#include "course/_course.h"
#include "course/crstext.h"
#include "course/regularcourse.h"
#include "foundation/textformat.h"
#include "platform/sys/files.h"
#include "platform/text/font.h"
#include "platform/ui/messagebox.h"
#include "platform/window/viewwindow.h"

#include <algorithm>

using platform::window::Message;
using platform::window::MessageType;

namespace {

// A foot is 0.3048 m, so this is 1 / 0.3048; a climb of 100 m prints as 328 feet.
constexpr double kFeetPerMetre = 3.280839895;

// The panel's colours.
constexpr uint32_t kPanelTop = rgb(40, 60, 110);
constexpr uint32_t kPanelBottom = rgb(10, 15, 40);
constexpr uint32_t kPanelLight = rgb(170, 190, 230);
constexpr uint32_t kPanelDark = rgb(5, 5, 20);
constexpr uint32_t kText = rgb(255, 255, 255);

} // namespace

// Grades by metres climbed per kilometre. A climb of 120 m over 15 km gives 8, which is "Medium".
// The limits are exclusive: exactly 5 is already "Medium" and exactly 20 "Very Hard".
const char* courseDifficulty(double climbMetres, double lengthMetres)
{
    // A course without length counts as flat instead of dividing by zero, and so comes out "Easy".
    const double perKilometre = lengthMetres > 0.0 ? climbMetres / (lengthMetres / 1000.0) : 0.0;
    if (perKilometre < 5.0)
        return "Easy";
    if (perKilometre < 10.0)
        return "Medium";
    if (perKilometre < 20.0)
        return "Hard";
    return "Very Hard";
}

std::vector<std::string> courseStatisticsLines(regularCourse& course)
{
    // The extremes, the leg count and the length in metres come from this pass; the averages, the
    // climb and the miles are read from the course itself.
    const CourseStatsPass pass = course.statisticsPass();
    return {
        formatString("Overall Course Length = %.2lf Miles ( %.2lf KM )", course.m_LengthMiles, pass.lengthMeters / 1000.0),
        formatString("Number of Legs = %ld", long(pass.legs)),
        formatString("Minimum Grade = %.1lf %%", pass.minGradeLegs),
        formatString("Maximum Grade = %.1lf %%", pass.maxGradeLegs),
        formatString("Average Grade = %.2lf %%", course.m_AverageGrade),
        formatString("Average Climbing Grade = %.2lf %%", course.m_AveragePositiveGrade),
        formatString("Minimum Wind = %.1lf MPH", pass.minWindLegs),
        formatString("Maximum Wind = %.1lf MPH", pass.maxWindLegs),
        formatString("Average Wind = %.1lf MPH", course.m_AverageWind),
        formatString("Total Climb = %.0lf Meters ( %.0lf Feet )", course.m_TotalClimbMeters,
                     course.m_TotalClimbMeters * kFeetPerMetre),
        formatString("Difficulty = %s", courseDifficulty(course.m_TotalClimbMeters, pass.lengthMeters)),
    };
}

// Lays the picture out from top to bottom, with y carrying the next free position. With a line
// height of 20, the title and the eleven lines end at 10 + 30 + 220 = 260, so the profile starts
// at 270. A null font leaves out the text, and the profile moves up to 20.
Canvas courseStatisticsPicture(regularCourse& course, int width, int height, platform::text::Font* font)
{
    Canvas canvas(width, height);
    regularCourse::drawPanel(canvas, Rect{0, 0, width, height}, kPanelTop, kPanelBottom, kPanelLight, kPanelDark);
    int y = 10;
    if (font) {
        const int line = font->lineHeight();
        canvas.drawText(*font, (width - font->measure(CourseStatisticsWindow::kTitle)) / 2, y,
                        CourseStatisticsWindow::kTitle, kText);
        y += line + line / 2;
        for (const std::string& text : courseStatisticsLines(course)) {
            canvas.drawText(*font, 16, y, text, kText);
            y += line;
        }
    }
    const Rect profile{16, y + 10, width - 16, height - 16};
    // In a low window the text may leave little or even negative height; the profile is then left
    // out. In the example above it needs a picture at least 306 high.
    if (profile.height() >= 20)
        course.draw(canvas, profile, ProfileStyle{});
    return canvas;
}

bool saveCourseAs(regularCourse& course, const std::string& path, std::string* message)
{
    if (!crstext::containsNoCase(path, ".3dc"))
        return course.writeCrsFile(path.c_str(), message);
    // A course file comes from the text course the way the editor imports one.
    const std::string text = path + ".crs.tmp";
    if (!course.writeCrsFile(text.c_str(), message))
        return false;
    _Course built;
    const bool imported = built.ImportCrs(text.c_str());
    // Removed before the import result is looked at, so the temporary file goes whether or not the
    // import worked.
    platform::sys::removeFile(platform::sys::resolvePath(text));
    // The import and the save report only success or failure here, so one message serves both.
    if (!imported || !built.Save(path.c_str(), -1)) {
        if (message)
            *message = formatString("Can't write %s", path.c_str());
        return false;
    }
    return true;
}

// ---- The window ------------------------------------------------------------------------------------

CourseStatisticsWindow::CourseStatisticsWindow(regularCourse& course) : m_Course(course) {}

CourseStatisticsWindow::~CourseStatisticsWindow() = default;

std::unique_ptr<CourseStatisticsWindow> CourseStatisticsWindow::open(regularCourse& course,
                                                                     const CourseStatisticsOptions& options,
                                                                     std::string* message)
{
    std::unique_ptr<CourseStatisticsWindow> window(new CourseStatisticsWindow(course));
    std::string error;
    window->m_Window =
        platform::window::ViewWindow::create({kTitle, options.width, options.height, options.hidden}, &error);
    if (!window->m_Window) {
        if (message)
            *message = "The statistics window cannot be opened: " + error;
        return nullptr;
    }
    // A missing font does not fail the opening, since the picture can be drawn without one.
    window->m_Font = platform::text::Font::open("Arial", 16, false, false);
    return window;
}

// Handles what is already queued first and waits, up to waitMs, only when nothing was there; zero
// never waits. Size and paint messages only set a flag, so a burst of them during a resize costs
// one paint, and none once the window is closing.
void CourseStatisticsWindow::pump(uint32_t waitMs)
{
    std::vector<Message> messages;
    m_Window->collect(messages);
    if (messages.empty() && waitMs > 0) {
        m_Window->waitEvent(waitMs);
        m_Window->collect(messages);
    }
    for (const Message& message : messages) {
        if (message.type == MessageType::Close || (message.type == MessageType::Char && message.key == 27))
            m_Open = false;
        else if (message.type == MessageType::Size || message.type == MessageType::Paint)
            m_Repaint = true;
    }
    if (m_Open && m_Repaint) {
        m_Repaint = false;
        paint();
    }
}

void CourseStatisticsWindow::paint(std::vector<uint32_t>* frame, int* width, int* height)
{
    if (!m_Window->beginFrame())
        return;
    int w = 0, h = 0;
    m_Window->clientSize(w, h);
    m_Window->clear(0.0f, 0.0f, 0.0f);
    m_Window->setPerspective(45.0f, 0.1f, 10.0f);
    const Canvas picture = courseStatisticsPicture(m_Course, w, h, m_Font.get());
    m_Window->drawImage(0, 0, picture.width(), picture.height(), picture.pixels().data());
    // The pixels are read back before the frame ends. The sizes are filled in only along with a
    // frame, and nothing is written when the frame could not begin.
    if (frame) {
        *frame = m_Window->readFrame(w, h);
        if (width)
            *width = w;
        if (height)
            *height = h;
    }
    m_Window->endFrame();
}

// True only when a file was written; declining, cancelling the chooser and a failed write all give
// false, the last after a warning.
bool offerToSaveCourse(regularCourse& course, const FileChooser& chooser)
{
    using namespace platform::ui;
    if (messageBox("Save Changes?", CourseStatisticsWindow::kTitle, Buttons::YesNo, Icon::Question) != Answer::Yes ||
        !chooser)
        return false;
    // Either kind of slash ends the folder: "courses/hills/a.crs" starts the chooser in
    // "courses/hills", and a bare file name gives an empty folder.
    const size_t cut = course.m_Path.find_last_of("/\\");
    const std::string folder = cut == std::string::npos ? std::string() : course.m_Path.substr(0, cut);
    const std::optional<std::string> path =
        chooser(FileRequest{"Save As", "Text Courses^*.crs^3D Courses^*.3dc^", 1, folder, "crs", true});
    if (!path || path->empty())
        return false;
    std::string error;
    if (saveCourseAs(course, *path, &error))
        return true;
    messageBox(error, CourseStatisticsWindow::kTitle, Buttons::Ok, Icon::Warning);
    return false;
}

// The result tells whether the course was saved, not whether the window was shown: closing it and
// answering no also returns false.
bool showCourseStatistics(regularCourse& course, const CourseStatisticsOptions& options)
{
    std::string message;
    std::unique_ptr<CourseStatisticsWindow> window = CourseStatisticsWindow::open(course, options, &message);
    if (!window) {
        platform::ui::messageBox(message, CourseStatisticsWindow::kTitle, platform::ui::Buttons::Ok,
                                 platform::ui::Icon::Warning);
        return false;
    }
    while (window->isOpen())
        window->pump(50);
    // The question comes once the window is gone.
    window.reset();
    return offerToSaveCourse(course, options.chooser);
}
