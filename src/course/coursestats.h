#pragma once
// The "Course Statistics" window of a text course: its length, legs, grade, wind and climb
// figures and a difficulty word over the course's profile on a panel. Closing it asks "Save
// Changes?"; a yes offers a save box for ".crs" and ".3dc" files and writes the course as the
// name chosen says (a text course, or a course file built from it).

#include "course/filerequest.h"
#include "foundation/canvas.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class regularCourse;

namespace platform::text {
class Font;
}
namespace platform::window {
class ViewWindow;
}

// The difficulty of a course by its climb per kilometre: below 5 m "Easy", below 10 m "Medium",
// below 20 m "Hard", else "Very Hard".
const char* courseDifficulty(double climbMetres, double lengthMetres);

// The lines the window lists, in order.
std::vector<std::string> courseStatisticsLines(regularCourse& course);

// The window's picture: a panel with the title, the lines and the profile below them.
Canvas courseStatisticsPicture(regularCourse& course, int width, int height, platform::text::Font* font);

// Writes the course as the path says: ".3dc" a course file built from the text course (its road
// shaped as a text course import shapes it), anything else a text course. False with *message
// set when it cannot be written.
bool saveCourseAs(regularCourse& course, const std::string& path, std::string* message);

struct CourseStatisticsOptions {
    int width = 560; // client size
    int height = 480;
    bool hidden = false;
    FileChooser chooser; // the save box
};

class CourseStatisticsWindow {
public:
    static constexpr const char* kTitle = "Course Statistics";

    // Null with *message set when the window cannot be had.
    static std::unique_ptr<CourseStatisticsWindow> open(regularCourse& course, const CourseStatisticsOptions& options,
                                                        std::string* message);
    ~CourseStatisticsWindow();
    CourseStatisticsWindow(const CourseStatisticsWindow&) = delete;
    CourseStatisticsWindow& operator=(const CourseStatisticsWindow&) = delete;

    // Takes the window's messages (waiting at most waitMs for the first) and draws it when it
    // needs drawing; Esc and the close box close it.
    void pump(uint32_t waitMs);
    bool isOpen() const { return m_Open; }
    void paint(std::vector<uint32_t>* frame = nullptr, int* width = nullptr, int* height = nullptr);
    platform::window::ViewWindow& window() { return *m_Window; }

private:
    explicit CourseStatisticsWindow(regularCourse& course);

    regularCourse& m_Course;
    std::unique_ptr<platform::window::ViewWindow> m_Window;
    std::unique_ptr<platform::text::Font> m_Font;
    bool m_Open = true;
    bool m_Repaint = true;
};

// What closing the window asks: "Save Changes?", and on a yes the save box (starting in the
// course's folder) and the file; a file that cannot be written is reported in a box. True when
// a file was written.
bool offerToSaveCourse(regularCourse& course, const FileChooser& chooser);

// The window, modal: returns once it is closed and the save question is answered. True when the
// course was saved.
bool showCourseStatistics(regularCourse& course, const CourseStatisticsOptions& options = {});
