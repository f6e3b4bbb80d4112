// coursetool: course and performance files from the command line.
//
//   coursetool new OUT.3dc                  the default course (the lead-in alone)
//   coursetool info FILE                    version, legs, length, laps, loop, samples
//   coursetool dump FILE                    the course dump
//   coursetool import-crs IN.crs OUT.3dc    a text course as a course file
//   coursetool export-crs IN.3dc OUT.crs    a course file as a text course
//   coursetool view FILE [--png OUT.png]    the course viewer on a course, track or text course;
//                                           with --png one frame to a picture instead
//   coursetool stats IN.crs [--png OUT.png] a text course's statistics; with --png the
//                                           statistics window's picture
//
// Errors go to standard error and the exit status is not 0.
#include "course/_course.h"
#include "course/courseviewerwindow.h"
#include "course/coursestats.h"
#include "course/regularcourse.h"
#include "foundation/logger.h"
#include "platform/gfx/png.h"
#include "platform/sys/files.h"
#include "platform/text/font.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;

int usage()
{
    std::fputs("usage: coursetool new OUT.3dc\n"
               "       coursetool info FILE\n"
               "       coursetool dump FILE\n"
               "       coursetool import-crs IN.crs OUT.3dc\n"
               "       coursetool export-crs IN.3dc OUT.crs\n"
               "       coursetool view FILE [--png OUT.png]\n"
               "       coursetool stats IN.crs [--png OUT.png]\n",
               stderr);
    return kUsage;
}

bool load(_Course& course, const char* path)
{
    if (course.Load(path))
        return true;
    std::fprintf(stderr, "coursetool: %s\n", course.Message().c_str());
    return false;
}

// Saving makes sure a "Rider Performance" folder exists where the program runs; a tool run
// elsewhere leaves no empty one behind.
bool save(_Course& course, const char* path)
{
    const std::string folder = platform::sys::resolvePath("Rider Performance");
    const bool hadFolder = platform::sys::isDirectory(folder);
    const bool saved = course.Save(path, -1);
    if (!hadFolder)
        std::remove(folder.c_str()); // only removes it when empty
    if (!saved)
        std::fprintf(stderr, "coursetool: cannot write %s\n", path);
    return saved;
}

int info(const char* path)
{
    _Course course(true);
    if (!load(course, path))
        return kFailed;
    const PerfSlot& replay = course.GetPerfSlot(1);
    const int points = replay.Count() ? replay.Count() : course.GetPerfSlot(0).Count();
    std::printf("version: %d\n", course.GetVersion());
    std::printf("legs: %d\n", course.LegCount());
    std::printf("length: %.2f m\n", course.GetLength());
    std::printf("laps: %d\n", course.GetLaps());
    std::printf("closed: %s\n", course.IsClosed() ? "yes" : "no");
    std::printf("performance points: %d\n", points);
    return 0;
}

bool writePicture(const char* path, int width, int height, const std::vector<uint32_t>& pixels)
{
    std::string error;
    if (platform::gfx::writePng(path, width, height, pixels.data(), &error))
        return true;
    std::fprintf(stderr, "coursetool: %s\n", error.c_str());
    return false;
}

int view(const char* path, const char* png)
{
    if (!png)
        return viewCourse(path) ? 0 : kFailed;
    std::string message;
    CourseViewerOptions options;
    options.width = 800;
    options.height = 600;
    options.hidden = true;
    std::unique_ptr<CourseViewerWindow> viewer = CourseViewerWindow::open(path, options, &message);
    if (!viewer) {
        std::fprintf(stderr, "coursetool: %s\n", message.c_str());
        return kFailed;
    }
    std::vector<uint32_t> frame;
    int width = 0, height = 0;
    viewer->paint(&frame, &width, &height);
    return writePicture(png, width, height, frame) ? 0 : kFailed;
}

int stats(const char* path, const char* png)
{
    std::string error;
    std::unique_ptr<regularCourse> course = regularCourse::read(path, &error);
    if (!course) {
        std::fprintf(stderr, "coursetool: %s", error.c_str());
        return kFailed;
    }
    if (!png) {
        for (const std::string& line : courseStatisticsLines(*course))
            std::printf("%s\n", line.c_str());
        return 0;
    }
    const std::unique_ptr<platform::text::Font> font = platform::text::Font::open("Arial", 16, false, false);
    const Canvas picture = courseStatisticsPicture(*course, 560, 480, font.get());
    return writePicture(png, picture.width(), picture.height(), picture.pixels()) ? 0 : kFailed;
}

int run(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    const std::string command = argv[1];
    if (command == "new" && argc == 3) {
        _Course course;
        course.Tidy();
        return save(course, argv[2]) ? 0 : kFailed;
    }
    if (command == "info" && argc == 3)
        return info(argv[2]);
    if (command == "dump" && argc == 3) {
        _Course course(true);
        if (!load(course, argv[2]))
            return kFailed;
        std::fputs(course.DumpText(false).c_str(), stdout);
        return 0;
    }
    if (command == "import-crs" && argc == 4) {
        _Course course;
        if (!course.ImportCrs(argv[2])) {
            // A refused file names its line; a file that could not be read, itself.
            if (!course.Message().empty())
                std::fprintf(stderr, "coursetool: %s\n", course.Message().c_str());
            else
                std::fprintf(stderr, "coursetool: cannot read %s\n", argv[2]);
            return kFailed;
        }
        return save(course, argv[3]) ? 0 : kFailed;
    }
    if (command == "export-crs" && argc == 4) {
        _Course course;
        if (!load(course, argv[2]))
            return kFailed;
        if (!course.ExportCrs(argv[3])) {
            std::fprintf(stderr, "coursetool: cannot write %s\n", argv[3]);
            return kFailed;
        }
        return 0;
    }
    if ((command == "view" || command == "stats") && (argc == 3 || (argc == 5 && std::strcmp(argv[3], "--png") == 0))) {
        const char* png = argc == 5 ? argv[4] : nullptr;
        return command == "view" ? view(argv[2], png) : stats(argv[2], png);
    }
    return usage();
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (const fatalError& e) {
        std::fprintf(stderr, "coursetool: %s\n", e.GetText());
        return kFailed;
    }
}
