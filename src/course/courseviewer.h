#pragma once
// The course viewer's model: a course as a line in three dimensions (the road's centre line in
// plan, with its elevation), coloured by height, a pole at every mile and a ring at the start,
// and the view the user turns, moves and zooms with the arrow keys and the mouse. It reads 3-D
// courses (".3dc" and any other file the course reader takes), comma-separated track files
// (".csv") and text courses (".crs"). No window here: courseviewerwindow.h shows the model.
//
// Units: the plan and the heights are the file's own (metres for courses); running distances are
// metres. The view values are what the picture is drawn with: translate by (transX, transY, zoom),
// then turn by rotX about x, rotY about y and rotZ about z (degrees).
//
// Files that cannot be shown are refused with a message: a file that does not open or read, a
// track file with no points, a line longer than a track file may have, or more points than the
// viewer takes, and a course without a leg between its start and its finish.

#include "course/filerequest.h"
#include "platform/window/message.h"
#include "platform/window/viewwindow.h"

#include <cfloat>
#include <string>
#include <vector>

class _Course;

class courseViewer {
public:
    enum Kind { TRACK = 0, COURSE_3D = 1, TEXT_COURSE = 2 };

    struct Point {
        double x = 0.0, y = 0.0;   // plan position
        double z1 = 0.0, z2 = 0.0; // two elevations (equal for a course)
        double distance = 0.0;     // running distance, metres
        float red = 0.0f, green = 0.0f, blue = 0.0f;
    };
    struct Bounds {
        double minX = FLT_MAX, maxX = -FLT_MAX;
        double minY = FLT_MAX, maxY = -FLT_MAX;
        double minZ1 = FLT_MAX, maxZ1 = -FLT_MAX;
        double minZ2 = FLT_MAX, maxZ2 = -FLT_MAX;
        void grow(const Point& p);
    };

    using LineVertex = platform::window::LineVertex;

    // Track files: the longest line, and the most points, the viewer takes.
    static constexpr size_t kMaxTrackLine = 255;
    static constexpr size_t kMaxPoints = 1000000;
    static constexpr const char* kWindowTitle = "3D Course courseViewer";

    courseViewer() = default;

    // ---- Choosing and loading (then prepare() runs). False with *message set when the file
    // cannot be shown; a cancelled choice is false with an empty message.
    // The course of the path, or with an empty path the one the user picks (the file box starts
    // where "viewer.ini" remembers the last file of that kind was, and the ini file then notes the
    // new one's folder and kind).
    bool chooseCourse(const std::string& path, const FileChooser& chooser, std::string* message);
    // By the path: ".csv" a track file, else ".crs" a text course, else a 3-D course.
    static Kind kindOf(const std::string& path);
    bool load(const std::string& path, std::string* message);
    bool loadCsv(const std::string& path, std::string* message);
    bool load3dc(const std::string& path, std::string* message);
    bool loadCrs(const std::string& path, std::string* message);
    // The legs from the first at the start line up to the finish: each leg's start point (x, its
    // z as y, its height as both elevations), then the last leg's end point.
    bool loadCourse(const _Course& course, std::string* message);

    // Colours by height, the plan centred on the origin, the zoom and step from the plan's size,
    // the elevation scale and the four line lists. load() runs it.
    void prepare();

    // ---- Input. Keys, characters, mouse and size messages of the viewer's window. Esc and the
    // close box end the viewer.
    void handle(const platform::window::Message& message);
    bool closeRequested() const { return m_Close; }
    // Whether the picture needs drawing again (and forget it).
    bool takeRepaint();
    void invalidate() { m_Repaint = true; }
    bool dragging() const { return m_LeftDrag || m_RightDrag; }

    // ---- Drawing. The drag under way is applied to the view values first (from the cursor's
    // position now); then the picture is translated and turned by them.
    struct View {
        float transX, transY, zoom, rotX, rotY, rotZ;
    };
    View viewForPaint();
    // "%.0f, %.0f, %.0f" of transX, transY and zoom.
    std::string positionText() const;
    bool showText() const { return m_ShowText; }
    // Viewport: the client size from the last size message, a height of 0 counted as 1.
    int viewportWidth() const { return m_ViewportWidth; }
    int viewportHeight() const { return m_ViewportHeight; }
    static constexpr float kFieldOfView = 45.0f;
    static constexpr float kNear = 0.1f;
    static constexpr float kFar = 1000000.0f;
    static constexpr float kLineWidth = 2.0f;
    static constexpr float kClearRed = 0.5f, kClearGreen = 0.5f, kClearBlue = 1.0f;

    // The lists: the course (a strip), the mile poles (pairs), the start ring (a strip), the axes
    // (pairs, drawn while the text shows).
    const std::vector<LineVertex>& courseLine() const { return m_CourseLine; }
    const std::vector<LineVertex>& poles() const { return m_Poles; }
    const std::vector<LineVertex>& ring() const { return m_Ring; }
    const std::vector<LineVertex>& axes() const { return m_Axes; }

    // ---- State.
    // The window's title: kWindowTitle, or the path the user picked.
    const std::string& title() const { return m_Title; }
    Kind kind() const { return m_Kind; }
    const std::string& path() const { return m_Path; }
    const std::vector<Point>& points() const { return m_Points; }
    const Bounds& bounds() const { return m_Bounds; }
    float zoom() const { return m_Zoom; }
    float step() const { return m_Step; }
    float elevScale() const { return m_ElevScale; }
    float elevOffset() const { return m_ElevOffset; }
    float startZ() const { return m_StartZ; }
    float scaledHeight(double elevation) const { return float(m_ElevScale * elevation + m_ElevOffset); }
    bool translateMode() const { return m_TranslateMode; }
    int axis() const { return m_Axis; }
    bool altHeld() const { return m_Alt; }
    View view() const { return {m_TransX, m_TransY, m_Zoom, m_RotX, m_RotY, m_RotZ}; }

private:
    void reset();
    bool addPoint(Point p, std::string* message);
    void keyDown(int key);
    void character(int key);
    void buttonDown(const platform::window::Message& message, bool left);
    void buttonUp(bool left);

    Kind m_Kind = TRACK;
    std::string m_Path;
    std::string m_Title = kWindowTitle;
    std::vector<Point> m_Points;
    Bounds m_Bounds;
    float m_ElevScale = 0.0f, m_ElevOffset = 0.0f;
    float m_StartZ = 0.0f;
    float m_Step = 0.0f;
    float m_RotX = 0.0f, m_RotY = 0.0f, m_RotZ = 0.0f;
    float m_TransX = 0.0f, m_TransY = 0.0f, m_Zoom = 0.0f;
    // The view values as they were when the last drag ended.
    float m_BaseTransX = 0.0f, m_BaseTransY = 0.0f, m_BaseZoom = 0.0f;
    float m_BaseRotX = 0.0f, m_BaseRotY = 0.0f, m_BaseRotZ = 0.0f;
    int m_DragStartX = 0, m_DragStartY = 0;
    int m_CursorX = 0, m_CursorY = 0;
    bool m_LeftDrag = false, m_RightDrag = false;
    bool m_Alt = false;
    bool m_TranslateMode = false;
    int m_Axis = 0;
    bool m_ShowText = false;
    bool m_Close = false;
    bool m_Repaint = false;
    int m_ViewportWidth = 1, m_ViewportHeight = 1;
    std::vector<LineVertex> m_CourseLine, m_Poles, m_Ring, m_Axes;
};
