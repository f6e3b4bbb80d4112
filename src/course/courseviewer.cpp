/*
 * Turns a course file into a line to look at in three dimensions, and keeps the view the user
 * steers over it. The path picks one of three readers; each fills the points and their bounds
 * through addPoint(). prepare() then colours, centres and scales the points and builds the vertex
 * lists, so it has to run after a reader and before drawing. Messages change only flags and view
 * values, and m_Repaint tells the owner that a new picture is due. A drag is worked out in
 * viewForPaint() from saved base values, not step by step.
 */
#include "course/courseviewer.h"

#include "course/_course.h"
#include "course/crstext.h"
#include "course/regularcourse.h"
#include "foundation/ini.h"
#include "foundation/textformat.h"
#include "platform/sys/files.h"
#include "platform/window/keys.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace vk = platform::window::vk;
using platform::window::Message;
using platform::window::MessageType;

namespace {

// The two factors are inverses: loadCrs() turns miles into metres with one and prepare() goes back
// to miles with the other to place the poles, so they must be changed together.
constexpr double kMilesPerMetre = 0.0006213711922373339;
constexpr double kMetresPerMile = 1609.344;
constexpr double kFullTurn = 6.283185307179586; // radians, in double

void setMessage(std::string* message, std::string text)
{
    // A caller that wants only the result may pass null.
    if (message)
        *message = std::move(text);
}

// The reader's messages end with a line feed; a box has no use for it.
std::string withoutLineEnd(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// Calls take(line, number) for each line of the file (without its line end) while it returns
// true. False with *message set when the file does not open or a line is longer than maxLine:
// nothing of such a line is kept.
template <typename Take>
bool forEachLine(const std::string& path, size_t maxLine, Take take, std::string* message)
{
    // Binary mode leaves the line ends as they are in the file; ended() below strips the '\r'
    // itself.
    std::FILE* file = std::fopen(platform::sys::resolvePath(path).c_str(), "rb");
    if (!file) {
        setMessage(message, formatString("Can't Open %s", path.c_str()));
        return false;
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, std::fclose);
    std::string line;
    int number = 0;
    enum class Next { Read, Stop, TooLong };
    // Finishes the collected line and hands it over. The number counts only lines handed over, so
    // a line refused for its length is number + 1 in the message.
    auto ended = [&] {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > maxLine)
            return Next::TooLong;
        ++number;
        const bool more = take(line, number);
        line.clear();
        return more ? Next::Read : Next::Stop;
    };
    Next next = Next::Read;
    char buffer[4096];
    size_t got = 0;
    while (next == Next::Read && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        // With maxLine 255, a line of 255 characters and "\r\n" grows to 256, loses its '\r' in
        // ended() and passes. A line of 256 characters is refused at its '\n', and a longer one at
        // its 257th character, so an endless line cannot fill the memory.
        for (size_t i = 0; i < got && next == Next::Read; ++i) {
            if (buffer[i] == '\n')
                next = ended();
            else if (line.size() > maxLine) // room is left for the '\r' of a "\r\n" line end
                next = Next::TooLong;
            else
                line.push_back(buffer[i]);
        }
    }
    // The last line may lack a line feed and is still waiting here.
    if (next == Next::Read && !line.empty())
        next = ended();
    if (next == Next::TooLong) {
        setMessage(message, formatString("Line %d of %s is longer than %zu characters", number + 1, path.c_str(),
                                         maxLine));
        return false;
    }
    // Also true when take() stopped the reading; a caller that stops because of an error has to
    // remember that itself, as loadCsv() does.
    return true;
}

// The folder of a path: all before its last separator.
std::string folderOf(const std::string& path)
{
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

} // namespace

// Works from the first point on because the bounds start inside out, each minimum at FLT_MAX and
// each maximum at -FLT_MAX. Both ends are tested separately, since that first point has to set
// both.
void courseViewer::Bounds::grow(const Point& p)
{
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
    minZ1 = std::min(minZ1, p.z1);
    maxZ1 = std::max(maxZ1, p.z1);
    minZ2 = std::min(minZ2, p.z2);
    maxZ2 = std::max(maxZ2, p.z2);
}

courseViewer::Kind courseViewer::kindOf(const std::string& path)
{
    // The order decides for a path that holds both endings: it counts as a track file. Whatever
    // has neither goes to the course reader.
    if (crstext::containsNoCase(path, ".csv"))
        return TRACK;
    if (!crstext::containsNoCase(path, ".crs"))
        return COURSE_3D;
    return TEXT_COURSE;
}

bool courseViewer::chooseCourse(const std::string& path, const FileChooser& chooser, std::string* message)
{
    // Cleared first, so that a caller can tell a cancelled choice (false, empty text) from a file
    // that failed.
    setMessage(message, "");
    std::string chosen = path.substr(0, 255);
    std::unique_ptr<Ini> ini;
    if (chosen.empty()) {
        ini = std::make_unique<Ini>("viewer.ini");
        // The type is the Kind noted by the last choice. Only 0, a track file, starts the box on
        // CSV files; 1 and 2 both start it on 3-D courses.
        const int type = ini->GetInt("options", "viewer type", "0", false);
        const char* key = type != 0 ? "3d course path" : "csv course path";
        const std::string folder = ini->GetString("options", key, platform::sys::currentFolder().c_str(), false);
        if (!chooser)
            return false;
        const std::optional<std::string> picked =
            chooser(FileRequest{"Select File", "3D Courses^*.3dc^CSV Files^*.csv^", type != 0 ? 1 : 2, folder, "", false});
        if (!picked || picked->empty())
            return false;
        chosen = *picked;
        m_Title = chosen;
    }
    const Kind kind = kindOf(chosen);
    // The ini object exists only when the user picked the file, so a path given by the caller
    // leaves the remembered folders alone. The choice is noted before loading, and thus also for a
    // file that then fails to load.
    if (ini) {
        const char* key = kind == TRACK ? "csv course path" : kind == COURSE_3D ? "3d course path" : "last crs";
        ini->SetString("options", key, folderOf(chosen).c_str());
        ini->SetInt("options", "viewer type", kind);
    }
    return load(chosen, message);
}

// Empties the points and what prepare() builds from them. The path stays, because loadCourse()
// resets after load3dc() has set it and addPoint() names it in its message.
void courseViewer::reset()
{
    m_Points.clear();
    m_Bounds = Bounds();
    m_CourseLine.clear();
    m_Poles.clear();
    m_Ring.clear();
    m_Axes.clear();
}

bool courseViewer::addPoint(Point p, std::string* message)
{
    // Tested before the bounds grow, so a refused point leaves no trace in them.
    if (m_Points.size() >= kMaxPoints) {
        setMessage(message, formatString("%s holds more than %zu points", m_Path.c_str(), kMaxPoints));
        return false;
    }
    m_Bounds.grow(p);
    m_Points.push_back(p);
    return true;
}

bool courseViewer::load(const std::string& path, std::string* message)
{
    m_Kind = kindOf(path);
    bool loaded = false;
    switch (m_Kind) {
    case TRACK: loaded = loadCsv(path, message); break;
    case COURSE_3D: loaded = load3dc(path, message); break;
    case TEXT_COURSE: loaded = loadCrs(path, message); break;
    }
    if (loaded)
        prepare();
    return loaded;
}

bool courseViewer::loadCsv(const std::string& path, std::string* message)
{
    reset();
    m_Path = path;
    double lastX = 0.0, lastY = 0.0, running = 0.0;
    bool tooMany = false;
    // A line without four numbers, such as a heading or an empty line, is passed over and does not
    // end the reading.
    auto take = [&](const std::string& line, int) {
        double values[4];
        if (crstext::scanSeparatedNumbers(line, ',', values, 4) != 4)
            return true;
        // A number the picture cannot place (inf, nan) makes no point, as a line without four
        // numbers does.
        if (!std::all_of(values, values + 4, [](double v) { return std::isfinite(v); }))
            return true;
        Point p;
        p.x = values[0];
        p.y = values[1];
        p.z1 = values[2];
        p.z2 = values[3];
        // The distance is measured in plan only; climbing adds nothing to it.
        running += std::hypot(p.x - lastX, p.y - lastY);
        p.distance = running;
        lastX = p.x;
        lastY = p.y;
        if (!addPoint(p, message)) {
            tooMany = true;
            return false;
        }
        return true;
    };
    // Two ways to fail: the file itself, or a point too many, which forEachLine() reports as a
    // normal stop. Either way no half-read track is left behind.
    if (!forEachLine(path, kMaxTrackLine, take, message) || tooMany) {
        reset();
        return false;
    }
    return true;
}

bool courseViewer::load3dc(const std::string& path, std::string* message)
{
    reset();
    m_Path = path;
    _Course course(true);
    if (!course.Load(path.c_str())) {
        setMessage(message, course.Message().empty() ? formatString("Can't Open %s", path.c_str()) : course.Message());
        return false;
    }
    course.Dump("xxx.txt", false);
    return loadCourse(course, message);
}

bool courseViewer::loadCourse(const _Course& course, std::string* message)
{
    reset();
    double lastX = 0.0, lastY = 0.0, running = 0.0;
    // The course has its height in y and its plan in x and z, while a point here has its plan in x
    // and y; hence the swap.
    auto place = [&](const Vector3& where) {
        Point p;
        p.x = where.x;
        p.y = where.z;
        p.z1 = p.z2 = where.y;
        running += std::hypot(p.x - lastX, p.y - lastY);
        p.distance = running;
        lastX = p.x;
        lastY = p.y;
        return addPoint(p, message);
    };
    const CourseLeg* last = nullptr;
    // Each leg gives only its start, since its end is taken to be the next one's start. The finish
    // is no part of the line, so three legs before it make four points with the end point added
    // last.
    for (const CourseLeg* leg = course.FirstLegAtStart(); leg && leg->m_Kind != FINISH; leg = course.NextLeg(leg)) {
        if (!place(leg->m_StartPoint))
            return false;
        last = leg;
    }
    // Without a leg there is no end point to close the line with.
    if (!last) {
        reset();
        setMessage(message, "The course has no legs between its start and its finish");
        return false;
    }
    return place(last->m_EndPoint);
}

bool courseViewer::loadCrs(const std::string& path, std::string* message)
{
    reset();
    m_Path = path;
    std::string error;
    const std::unique_ptr<regularCourse> course = regularCourse::read(path.c_str(), &error);
    if (!course) {
        setMessage(message, withoutLineEnd(error));
        return false;
    }
    // A text course has no plan: it is laid out along x by its running distance, its heights
    // in metres as both elevations.
    const std::vector<TextCourseLeg>& legs = course->legs();
    // Both arguments are miles, the elevation too. A leg ending at 2 miles is placed at x =
    // 3218.688, and y stays 0 for the whole course.
    auto point = [&](double miles, double elevationMiles) {
        Point p;
        p.x = p.distance = miles * kMetresPerMile;
        p.z1 = p.z2 = elevationMiles * kMetresPerMile;
        return p;
    };
    // The start of the first leg comes first, then each leg's end, so a course without legs is a
    // single point at 0.
    if (!addPoint(point(0.0, legs.empty() ? 0.0 : legs[0].startElevation), message))
        return false;
    for (const TextCourseLeg& leg : legs) {
        if (!addPoint(point(leg.endDistance, leg.endElevation), message))
            return false;
    }
    return true;
}

void courseViewer::prepare()
{
    m_CourseLine.clear();
    m_Poles.clear();
    m_Ring.clear();
    m_Axes.clear();
    if (m_Points.empty())
        return;
    // Grey by height; a flat course is all one shade.
    const double heightRange = m_Bounds.maxZ1 - m_Bounds.minZ1;
    for (Point& p : m_Points) {
        // The lowest point becomes black (0) and the highest white (1), going by the first
        // elevation. The test also keeps a flat course from dividing by zero.
        const float t = heightRange > 0.0 ? float((p.z1 - m_Bounds.minZ1) / heightRange) : 0.0f;
        p.red = p.green = p.blue = t;
    }
    // The plan centred on the origin.
    const double midX = (m_Bounds.minX + m_Bounds.maxX) / 2.0, midY = (m_Bounds.minY + m_Bounds.maxY) / 2.0;
    m_Bounds.minX = m_Bounds.minY = FLT_MAX;
    m_Bounds.maxX = m_Bounds.maxY = -FLT_MAX;
    for (Point& p : m_Points) {
        p.x -= midX;
        p.y -= midY;
        m_Bounds.minX = std::min(m_Bounds.minX, p.x);
        m_Bounds.maxX = std::max(m_Bounds.maxX, p.x);
        m_Bounds.minY = std::min(m_Bounds.minY, p.y);
        m_Bounds.maxY = std::max(m_Bounds.maxY, p.y);
    }
    const double xRange = m_Bounds.maxX - m_Bounds.minX, yRange = m_Bounds.maxY - m_Bounds.minY;
    const double range = xRange > yRange ? xRange : yRange;
    // A plan 1000 across gives a zoom of -1230. A 45-degree field of view spans about 1019 at that
    // distance, so the plan just fits. The key step is then 123.
    m_Zoom = float(-1.23 * range);
    m_BaseZoom = m_Zoom;
    m_Step = std::fabs(m_Zoom / 10.0f);
    // Heights from 0 to a fiftieth of the viewing distance; a flat course lies at 0.
    const double top = std::fabs(m_Zoom) / 50.0;
    // With that zoom the top is 24.6: heights from 100 to 150 get a scale of 0.492 and an offset
    // of -49.2, which puts 100 at 0 and 150 at 24.6. The range is that of the first elevation; the
    // second uses the same scale and may fall outside.
    m_ElevScale = heightRange > 0.0 ? float(top / heightRange) : 0.0f;
    m_ElevOffset = heightRange > 0.0 ? float(-m_ElevScale * m_Bounds.minZ1) : 0.0f;

    // The course, with a pole wherever the running mile changes.
    long mile = 0;
    for (const Point& p : m_Points) {
        // A point at 1600 m is still in mile 0 and one at 1700 m is in mile 1, so the pole stands
        // at the first point past the mark, not on it. A jump from 1000 m to 5000 m gives one
        // pole, not three.
        const long now = long(std::trunc(p.distance * kMilesPerMetre));
        LineVertex v{float(p.x), float(p.y), scaledHeight(p.z2), p.red, p.green, p.blue};
        if (now != mile) {
            mile = now;
            v.r = 1.0f;
            v.g = v.b = 0.5f;
            // The ring's red is still the current colour when the poles are drawn.
            m_Poles.push_back({float(p.x), float(p.y), scaledHeight(p.z1), 1.0f, 0.0f, 0.0f});
            // The foot is at 0, the scaled height of the lowest point, and not at the course's own
            // line.
            m_Poles.push_back({float(p.x), float(p.y), 0.0f, 1.0f, 0.0f, 0.0f});
        } else if (p.z2 != p.z1) {
            // Green marks points whose two elevations differ. Both other readers set them equal,
            // so this shows only on track files.
            v.r = v.b = 0.0f;
            v.g = 1.0f;
        }
        m_CourseLine.push_back(v);
    }
    m_StartZ = scaledHeight(m_Points[0].z1);
    const float radius = std::fabs(m_Zoom / 100.0f);
    // The angle is k times 0.1, not a running sum, so no rounding builds up: k goes from 0 to 62,
    // which makes 63 points.
    for (int k = 0; k * 0.1 <= kFullTurn; ++k) {
        const double a = k * 0.1;
        m_Ring.push_back({float(m_Points[0].x + radius * std::sin(a)), float(m_Points[0].y + radius * std::cos(a)),
                          m_StartZ, 1.0f, 0.0f, 0.0f});
    }
    const float length = std::fabs(m_Zoom / 30.0f);
    // Each axis is a pair of vertices from the origin, fading from its own colour (x red, y green,
    // z blue) to white at the far end.
    m_Axes = {{0, 0, 0, 1, 0, 0}, {length, 0, 0, 1, 1, 1}, {0, 0, 0, 0, 1, 0},
              {0, length, 0, 1, 1, 1}, {0, 0, 0, 0, 0, 1}, {0, 0, length, 1, 1, 1}};
    m_Repaint = true;
}

// ---- Input ----------------------------------------------------------------------------------------

void courseViewer::handle(const Message& message)
{
    switch (message.type) {
    case MessageType::Size:
        m_ViewportWidth = std::max(message.width, 0);
        m_ViewportHeight = message.height > 0 ? message.height : 1;
        m_Repaint = true;
        break;
    case MessageType::Paint:
        m_Repaint = true;
        break;
    case MessageType::Close:
        m_Close = true;
        break;
    case MessageType::KeyDown:
        keyDown(message.key);
        break;
    case MessageType::KeyUp:
        if (message.key == vk::Alt)
            m_Alt = false;
        break;
    case MessageType::Char:
        character(message.key);
        break;
    case MessageType::LeftDown:
    case MessageType::RightDown:
        buttonDown(message, message.type == MessageType::LeftDown);
        break;
    case MessageType::LeftUp:
    case MessageType::RightUp:
        buttonUp(message.type == MessageType::LeftUp);
        break;
    case MessageType::MouseMove:
        // The cursor is followed at all times, but only a drag ties the view to it, so other moves
        // need no new picture.
        m_CursorX = message.pixelX;
        m_CursorY = message.pixelY;
        if (dragging())
            m_Repaint = true;
        break;
    default:
        break;
    }
}

void courseViewer::keyDown(int key)
{
    if (key == vk::Alt) {
        m_Alt = true;
        return;
    }
    // With Alt held a key is a system key: it moves nothing.
    if (m_Alt)
        return;
    // Asked for on any key without Alt. character() asks for none itself and relies on this for
    // the text switch.
    m_Repaint = true;
    switch (key) {
    case vk::PageUp: m_Step *= 1.3f; break;
    // Not the reverse of PageUp: 123 goes up to 159.9 and then down to 111.93.
    case vk::PageDown: m_Step *= 0.7f; break;
    case vk::Left:
    case vk::Right: {
        const float change = key == vk::Left ? -m_Step : m_Step;
        // m_Axis (0 to 2) picks the entry, so "z" moves the zoom in translate mode. The same step
        // counts as a distance here and as degrees when turning.
        float* translated[] = {&m_TransX, &m_TransY, &m_Zoom};
        float* rotated[] = {&m_RotX, &m_RotY, &m_RotZ};
        *(m_TranslateMode ? translated : rotated)[m_Axis] += change;
        break;
    }
    default: break;
    }
}

void courseViewer::character(int key)
{
    // Tested before Alt, so Esc closes the viewer even while Alt is held.
    if (key == vk::Escape) {
        m_Close = true;
        return;
    }
    if (m_Alt)
        return;
    switch (key) {
    case 'D':
    case 'd': m_ShowText = !m_ShowText; break;
    case 'R':
    case 'r': m_TranslateMode = false; break;
    case 'T':
    case 't': m_TranslateMode = true; break;
    case 'X':
    case 'x': m_Axis = 0; break;
    case 'Y':
    case 'y': m_Axis = 1; break;
    case 'Z':
    case 'z': m_Axis = 2; break;
    default: break;
    }
}

void courseViewer::buttonDown(const Message& message, bool left)
{
    // Start and cursor are set together so that the drag begins with an offset of 0, whatever move
    // came last.
    m_DragStartX = m_CursorX = message.pixelX;
    m_DragStartY = m_CursorY = message.pixelY;
    (left ? m_LeftDrag : m_RightDrag) = true;
}

// Makes the drag's result the base of the next one. The flag may be cleared only after
// viewForPaint(), which ignores a button that is not held.
void courseViewer::buttonUp(bool left)
{
    // The drag's last stretch counts even when no picture was drawn after it.
    viewForPaint();
    if (left) {
        m_LeftDrag = false;
        m_BaseTransX = m_TransX;
        m_BaseTransY = m_TransY;
        m_BaseRotX = m_RotX;
        m_BaseRotY = m_RotY;
    } else {
        m_RightDrag = false;
        m_BaseZoom = m_Zoom;
        m_BaseRotZ = m_RotZ;
    }
}

bool courseViewer::takeRepaint()
{
    const bool repaint = m_Repaint;
    m_Repaint = false;
    return repaint;
}

// Sets the values to base plus the whole offset since the button went down, so calling it twice
// with the cursor at rest changes nothing.
courseViewer::View courseViewer::viewForPaint()
{
    const float dx = float(m_CursorX - m_DragStartX), dy = float(m_CursorY - m_DragStartY);
    if (m_LeftDrag) {
        if (m_Alt) {
            m_RotX = m_BaseRotX + dy;
            m_RotY = m_BaseRotY + dx;
        } else {
            // Scaled by the viewing distance: at a zoom of -1230, 50 pixels move the course by
            // 123. Pixel rows count downwards, hence the minus for y.
            m_TransX = m_BaseTransX + dx * std::fabs(m_Zoom) / 500.0f;
            m_TransY = m_BaseTransY - dy * std::fabs(m_Zoom) / 500.0f;
        }
    }
    if (m_RightDrag) {
        if (m_Alt) {
            m_RotZ = m_BaseRotZ + dx;
        } else {
            // Scaled by the zoom the drag started from, so the result depends on the drag alone
            // and not on how many pictures were drawn on the way.
            m_Zoom = m_BaseZoom + dx * std::fabs(m_BaseZoom) / 500.0f;
        }
    }
    return view();
}

std::string courseViewer::positionText() const
{
    return formatString("%.0f, %.0f, %.0f", double(m_TransX), double(m_TransY), double(m_Zoom));
}
