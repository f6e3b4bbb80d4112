/*
 * Shows the viewer's model in a window of its own and runs it until the user closes it. open()
 * makes the window, lets the model choose and load its course, and passes it the window's size.
 * After that each pump() hands the waiting messages to the model and paints when the model asks
 * for it. The model holds the view and the vertex lists, and the window only draws them. A course
 * in memory takes the same path, from the file it was loaded from or through a temporary one.
 */
#include "course/courseviewerwindow.h"

#include "course/_course.h"
#include "foundation/canvas.h"
#include "foundation/globals.h"
#include "platform/gfx/png.h"
#include "platform/sys/files.h"
#include "platform/text/font.h"
#include "platform/ui/messagebox.h"
#include "platform/window/viewwindow.h"

using platform::window::LineKind;
using platform::window::Message;

std::unique_ptr<CourseViewerWindow> CourseViewerWindow::open(const std::string& path,
                                                             const CourseViewerOptions& options, std::string* message)
{
    std::unique_ptr<CourseViewerWindow> viewer(new CourseViewerWindow);
    std::string error;
    viewer->m_Window = platform::window::ViewWindow::create(
        {courseViewer::kWindowTitle, options.width, options.height, options.hidden}, &error);
    if (!viewer->m_Window) {
        if (message)
            *message = "The course viewer's window cannot be opened: " + error;
        return nullptr;
    }
    // A failure or a cancelled choice destroys the new window on return. Only a failure leaves a
    // text in the message.
    if (!viewer->m_Model.chooseCourse(path, options.chooser, message))
        return nullptr;
    viewer->m_Window->setTitle(viewer->m_Model.title());
    int width = 0, height = 0;
    viewer->m_Window->clientSize(width, height);
    // The model's viewport starts as 1 by 1, so it is told the real size through the same message
    // a later resize would bring.
    Message size = Message::of(platform::window::MessageType::Size);
    size.width = width;
    size.height = height;
    viewer->m_Model.handle(size);
    return viewer;
}

CourseViewerWindow::~CourseViewerWindow()
{
    // The viewer can end in the middle of a drag, for example by Esc with a button held, and would
    // then still own the mouse.
    if (m_Window && m_Captured)
        m_Window->captureMouse(false);
}

void CourseViewerWindow::pump(uint32_t waitMs)
{
    std::vector<Message> messages;
    m_Window->collect(messages);
    // Waits only when nothing is queued, and only once, so a call may return without having
    // handled a message.
    if (messages.empty() && waitMs > 0) {
        m_Window->waitEvent(waitMs);
        m_Window->collect(messages);
    }
    std::string capture;
    for (const Message& message : messages) {
        if (message.type == platform::window::MessageType::Capture)
            capture = message.text; // the test input's frame capture: this window's next picture
        else
            m_Model.handle(message);
    }
    // The mouse stays with the window while a button is held.
    if (m_Model.dragging() != m_Captured) {
        // Reached only when the state changes: the mouse is taken with the first button and let go
        // when neither is held any more.
        m_Captured = m_Model.dragging();
        m_Window->captureMouse(m_Captured);
    }
    if (isOpen() && !capture.empty()) {
        // The capture paints anyway, so a pending request is dropped here instead of causing a
        // second picture. All messages of this round have been handled by now and show in it.
        m_Model.takeRepaint();
        std::vector<uint32_t> frame;
        int width = 0, height = 0;
        paint(&frame, &width, &height);
        if (!frame.empty())
            platform::gfx::writePng(platform::sys::resolvePath(capture), width, height, frame.data());
    } else if (isOpen() && m_Model.takeRepaint()) {
        paint();
    }
}

void CourseViewerWindow::paint(std::vector<uint32_t>* frame, int* width, int* height)
{
    // Without a frame the caller's vector stays as it was, which is why pump() tests it for being
    // empty before writing.
    if (!m_Window->beginFrame())
        return;
    m_Window->clear(courseViewer::kClearRed, courseViewer::kClearGreen, courseViewer::kClearBlue);
    m_Window->setPerspective(courseViewer::kFieldOfView, courseViewer::kNear, courseViewer::kFar);
    if (!m_Model.points().empty()) {
        m_Window->setLineWidth(courseViewer::kLineWidth);
        m_Window->pushMatrix();
        // Taken once for the whole picture: the call also applies the drag under way, and all the
        // lists must be drawn with the same view.
        const courseViewer::View view = m_Model.viewForPaint();
        m_Window->translate(view.transX, view.transY, view.zoom);
        m_Window->rotate(view.rotX, 1.0f, 0.0f, 0.0f);
        m_Window->rotate(view.rotY, 0.0f, 1.0f, 0.0f);
        m_Window->rotate(view.rotZ, 0.0f, 0.0f, 1.0f);
        if (m_Model.showText())
            m_Window->drawLines(LineKind::Pairs, m_Model.axes());
        m_Window->drawLines(LineKind::Strip, m_Model.courseLine());
        m_Window->drawLines(LineKind::Strip, m_Model.ring());
        m_Window->drawLines(LineKind::Pairs, m_Model.poles());
        m_Window->popMatrix();
        if (m_Model.showText())
            drawPositionText();
    }
    if (frame) {
        int w = 0, h = 0;
        *frame = m_Window->readFrame(w, h);
        if (width)
            *width = w;
        if (height)
            *height = h;
    }
    // The frame is ended only after the pixels have been read back.
    m_Window->endFrame();
}

void CourseViewerWindow::drawPositionText()
{
    // The font is looked for once. If it cannot be had, the viewer goes on without the text and
    // does not search again at each picture.
    if (!m_FontTried) {
        m_FontTried = true;
        m_Font = platform::text::Font::open("Arial", 16, true, false);
    }
    if (!m_Font)
        return;
    // White letters on a transparent layer at the top left.
    const std::string text = m_Model.positionText();
    Canvas layer(m_Font->measure(text) + 2, m_Font->lineHeight(), 0x00000000u);
    layer.drawText(*m_Font, 0, 0, text, rgb(255, 255, 255));
    m_Window->drawImage(0, 0, layer.width(), layer.height(), layer.pixels().data());
}

bool viewCourse(const std::string& path, const CourseViewerOptions& options)
{
    std::string message;
    std::unique_ptr<CourseViewerWindow> viewer = CourseViewerWindow::open(path, options, &message);
    if (!viewer) {
        // The window is gone before the box shows, so the box is the program's again.
        if (!message.empty())
            platform::ui::messageBox(message, courseViewer::kWindowTitle, platform::ui::Buttons::Ok,
                                     platform::ui::Icon::Warning);
        return false;
    }
    // Returns only when the viewer is closed; each round waits at most 50 ms for a message.
    while (viewer->isOpen())
        viewer->pump(50);
    return true;
}

// The file lives only as long as show() runs, so show() must be done with it when it returns.
// viewCourse() fits, since it returns after its window is closed.
bool withTemporaryCourseFile(_Course& course, const std::function<bool(const std::string& path)>& show)
{
    const std::string folder = g_coursesDir.empty() ? platform::sys::resolvePath("Courses") : g_coursesDir;
    platform::sys::makeDirectory(platform::sys::resolvePath(folder));
    // Not a ".3dc": the file never shows among the courses while it exists.
    const std::string temporary = platform::sys::createUniqueFile(folder, "view-", ".1wz");
    if (temporary.empty())
        return false;
    // Saving names the course after the file; the course keeps the name it had.
    const std::string name = course.Name();
    const bool hadName = course.HasName();
    const bool saved = course.Save(temporary.c_str(), -1);
    if (hadName)
        course.SetName(name.c_str());
    // A failed save skips the viewer, but the file made above is still removed.
    const bool shown = saved && show(temporary);
    platform::sys::removeFile(temporary);
    return shown;
}

bool viewCourse(_Course& course, const CourseViewerOptions& options)
{
    const std::string& loaded = course.LoadedPath();
    // A course whose file still exists is shown from that file, as it stands on the disk.
    if (!loaded.empty() && platform::sys::fileExists(loaded))
        return viewCourse(loaded, options);
    return withTemporaryCourseFile(course, [&options](const std::string& path) { return viewCourse(path, options); });
}
