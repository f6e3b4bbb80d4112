// coursetool: course and performance files from the command line.
//
//   coursetool new OUT.3dc                  the default course (the lead-in alone)
//   coursetool info FILE                    version, legs, length, laps, loop, samples
//   coursetool dump FILE                    the course dump
//   coursetool import-crs IN.crs OUT.3dc    a text course as a course file
//   coursetool export-crs IN.3dc OUT.crs    a course file as a text course
//
// Errors go to standard error and the exit status is not 0.
#include "course/_course.h"
#include "foundation/logger.h"
#include "platform/sys/files.h"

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
               "       coursetool export-crs IN.3dc OUT.crs\n",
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
