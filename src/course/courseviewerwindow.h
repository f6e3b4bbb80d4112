#pragma once
// The course viewer on the screen: the model of courseviewer.h in a window of its own with its
// own OpenGL context, drawn in lines under a perspective of 45 degrees, its position text laid
// over the picture while the axes show. The viewer runs modally: viewCourse returns once its
// window is closed (Esc or the close box). A course that cannot be shown is refused with a
// message box; the viewer then closes and the program goes on.

#include "course/courseviewer.h"
#include "course/filerequest.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class _Course;

namespace platform::text {
class Font;
}
namespace platform::window {
class ViewWindow;
}

struct CourseViewerOptions {
    int width = 0; // client size; 0: the desktop's usable area
    int height = 0;
    bool hidden = false;
    FileChooser chooser; // asked when no path is given
};

class CourseViewerWindow {
public:
    // The viewer's window on the course of the path (empty: the one the user picks). Null when
    // the window cannot be had or the course cannot be shown, with *message saying why (empty
    // when the user cancelled the choice); no box is shown here.
    static std::unique_ptr<CourseViewerWindow> open(const std::string& path, const CourseViewerOptions& options,
                                                    std::string* message);
    ~CourseViewerWindow();
    CourseViewerWindow(const CourseViewerWindow&) = delete;
    CourseViewerWindow& operator=(const CourseViewerWindow&) = delete;

    // Takes the window's messages (waiting at most waitMs for the first) and draws the picture
    // when it needs drawing. A frame capture of the test input writes the picture to its file.
    void pump(uint32_t waitMs);
    bool isOpen() const { return !m_Model.closeRequested(); }
    // Draws the picture now. With frame given, the frame drawn is copied into it (0xAARRGGBB,
    // rows top first) with its size.
    void paint(std::vector<uint32_t>* frame = nullptr, int* width = nullptr, int* height = nullptr);

    courseViewer& model() { return m_Model; }
    platform::window::ViewWindow& window() { return *m_Window; }

private:
    CourseViewerWindow() = default;
    void drawPositionText();

    courseViewer m_Model;
    std::unique_ptr<platform::window::ViewWindow> m_Window;
    std::unique_ptr<platform::text::Font> m_Font;
    bool m_FontTried = false;
    bool m_Captured = false;
};

// The viewer on the course of the path (empty: the user picks one), modal: returns once its
// window is closed. False when it could not be shown (after a box saying why; nothing is said
// when the user cancelled).
bool viewCourse(const std::string& path, const CourseViewerOptions& options = {});
// Saves the course as it stands to a new file of a name of its own in the courses folder (one that
// no other file has, so nothing there is overwritten and two viewers never share one), hands the
// file's path to `show` and removes the file again, whatever `show` did. The course keeps its
// name. False when the file cannot be made or written, else what `show` returned.
bool withTemporaryCourseFile(_Course& course, const std::function<bool(const std::string& path)>& show);
// The editor's course: the file it was loaded from, when it has one that still exists; any other
// course is shown through a temporary file (withTemporaryCourseFile).
bool viewCourse(_Course& course, const CourseViewerOptions& options = {});
