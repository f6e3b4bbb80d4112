#pragma once
// What the end-to-end tests of the real program share: the start folder they give it (the media,
// a short course, the ports, the preferences), the pixels of its frame captures and the failures
// its logs tell of. Header only: the support library does not link the course and media libraries
// that the test programs do.

#include "app/editortoolbar.h"
#include "course/_course.h"
#include "foundation/globals.h"
#include "mediagen/media/reportlogos.h"
#include "platform/sys/files.h"
#include "platform/ui/dialog.h"
#include "ride/riderdata.h"
#include "support/media.h"
#include "support/pngread.h"
#include "support/tempdir.h"
#include "support/toolprocess.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

inline bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// ---- Pixels of a capture (0xAARRGGBB).

inline int red(uint32_t p)
{
    return int((p >> 16) & 0xFF);
}
inline int green(uint32_t p)
{
    return int((p >> 8) & 0xFF);
}
inline int blue(uint32_t p)
{
    return int(p & 0xFF);
}

// Pixels of a box of a capture given in the program's 640 x 480 units that pass the test. The
// units span the picture: the whole capture, or the part of it left of a docked panel when given
// the picture's width in pixels.
template <class Test>
int countIn(const Picture& shot, int x0, int y0, int x1, int y1, Test test, int pictureWidth = 0)
{
    const float sx = float(pictureWidth > 0 ? pictureWidth : shot.width) / 640.0f, sy = float(shot.height) / 480.0f;
    int n = 0;
    for (int y = int(float(y0) * sy); y < int(float(y1) * sy); ++y) {
        for (int x = int(float(x0) * sx); x < int(float(x1) * sx); ++x) {
            n += test(shot.at(x, y)) ? 1 : 0;
        }
    }
    return n;
}

// The share of such a box's pixels that pass the test, 0 to 1.
template <class Test>
float shareIn(const Picture& shot, int x0, int y0, int x1, int y1, Test test, int pictureWidth = 0)
{
    const int all = countIn(shot, x0, y0, x1, y1, [](uint32_t) { return true; }, pictureWidth);
    return all > 0 ? float(countIn(shot, x0, y0, x1, y1, test, pictureWidth)) / float(all) : 0.0f;
}

// The ride's orange: "Race Over", the race clock.
inline bool rideOrange(uint32_t c)
{
    return red(c) > 200 && green(c) > 70 && green(c) < 160 && blue(c) < 70;
}

// "Race Over" over the dimmed screen: its orange in the middle of the picture.
inline bool showsRaceOver(const Picture& shot)
{
    return countIn(shot, 200, 190, 440, 240, rideOrange) > 200;
}

// The course editor's toolbar docked at the right edge of an 800-pixel-wide window capture: its
// dark background (0x0E0E0E) over a fifth of the strip beside the picture, where a ride shows its
// scenery and data bar.
inline bool showsEditorToolbar(const Picture& shot)
{
    if (shot.width != 800) {
        return false;
    }
    int background = 0, all = 0;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 680; x < shot.width; ++x) {
            background += (shot.at(x, y) & 0xFFFFFF) == 0x0E0E0E;
            ++all;
        }
    }
    return background * 5 > all;
}

// The course editor's own picture in a window capture with its toolbar docked at the right edge:
// the picture is the part left of the toolbar (666 of 800 pixels), 640 x 480 units over it. At
// its foot, from 430 down, the profile strip: its dark red gradient (126, 3, 0 at the top) along
// the top, which the course's outline never reaches (it stays 12 units below the strip's top
// edge). Just above the strip, in the picture's bottom right corner, the camera knob: its
// profile button lit amber while the strip shows (a thin dark graph mark across it), over the
// backdrop. No ride frame has the knob; a frame the editor did not draw has neither.
inline bool stripRed(uint32_t c)
{
    return red(c) >= 110 && red(c) <= 210 && green(c) < red(c) - 90 && blue(c) < 30;
}
inline bool knobLit(uint32_t c)
{
    return red(c) > 180 && green(c) > 120 && green(c) < 200 && blue(c) < 110 && red(c) - blue(c) > 90;
}
inline bool showsEditorPicture(const Picture& shot)
{
    const EditorToolbar toolbar{nullptr, nullptr};
    const int picture = shot.width - platform::ui::dockedWidth(toolbar, shot.width, shot.height);
    return shareIn(shot, 0, 433, 640, 440, stripRed, picture) > 0.75f &&
           shareIn(shot, 613, 409, 636, 426, knobLit, picture) > 0.5f;
}

// ---- The start folder.

// The generated media, as `make run` gives a new user: Data (a copy of the build's,
// support/media.h), and the report's logos in reports.
inline bool writeMedia(const TempDir& dir)
{
    return writeMediaTo(dir.file("Data")) && mediagen::writeReportLogos(dir.file("reports"));
}

// A course of `legs` straight legs of `legLength` metres (metric units), with a finish when asked,
// saved as `name` below the folder ("Courses/race.3dc").
inline bool writeStraightCourse(const TempDir& dir, const std::string& name, int legs, float legLength, bool finish)
{
    g_metricUnits = true;
    _Course course(false);
    course.Tidy();
    for (int i = 0; i < legs; ++i) {
        if (!course.AddLeg(0)) {
            return false;
        }
        course.SetLastLegLength(legLength);
    }
    if (finish && !course.AddFinish()) {
        return false;
    }
    const std::string path = dir.file(name);
    const size_t slash = path.rfind('/');
    const std::string folder = path.substr(0, slash);
    if (!platform::sys::isDirectory(folder) && !platform::sys::makeDirectory(folder)) {
        return false;
    }
    return course.Save(path.c_str(), -1);
}

// dynavor.ini: no search for the ergometer, COM1 the given device (none: nowhere), COM2..COM20
// nowhere.
inline void writePorts(const TempDir& dir, const std::string& com1 = "")
{
    std::string ini = "[options]\nautodetect=false\n[ports]\n";
    for (int n = 1; n <= 20; ++n) {
        ini += "COM" + std::to_string(n) + "=" + (n == 1 && !com1.empty() ? com1 : dir.file("no-port")) + "\n";
    }
    dir.write("dynavor.ini", ini);
}

// Playback lines that capture a frame every `every` ms from `from` to `to`, as "<prefix><ms>.png".
inline std::string capturesEvery(const std::string& prefix, int from, int to, int every)
{
    std::string script;
    for (int t = from; t <= to; t += every) {
        script += std::to_string(t) + " capture " + prefix + std::to_string(t) + ".png\n";
    }
    return script;
}

// The time of the last of those captures written by now; `none` when none is.
inline int lastCaptured(const TempDir& dir, const std::string& prefix, int from, int to, int every, int none)
{
    int last = none;
    for (int t = from; t <= to; t += every) {
        if (dir.exists(prefix + std::to_string(t) + ".png")) {
            last = t;
        }
    }
    return last;
}

// ---- The keyboard.

// Playback lines that press G every second from `from` to `to` ms: the ride's start key. The
// screen before the ride may still be up when the first comes (the intro takes every key; the
// title and the editor let G pass to the ride); the ride takes the first one it sees, and a G once
// the countdown has begun only places the riders at the start again (the course starts at 0).
inline std::string startKeys(int from, int to)
{
    std::string script;
    for (int t = from; t <= to; t += 1000) {
        script += std::to_string(t) + " key G\n";
    }
    return script;
}

// Playback lines that press R `times` times, `every` ms apart, from `from` ms: from Race Over the
// first brings the race back to its start and the next takes the program to the editor, which
// lets R pass. More than two, because a loaded machine may tick so slowly that two presses land
// on one tick and count once.
inline std::string resetKeys(int from, int times, int every)
{
    std::string script;
    for (int i = 0; i < times; ++i) {
        script += std::to_string(from + i * every) + " key R\n";
    }
    return script;
}

// ---- The handlebar.

// The handlebar's "yes" to the ride's questions, as ergosim's --keys entries: shift (key 4) held
// and key 1 pressed, from `from` s to `to` s every `every` s. In a question box it chooses the
// first button; in the ride it only turns drafting over, whatever the race's state (key 1 alone
// would start or pause the race), and the editor does nothing with it, so it can be pressed all
// along without knowing when a question comes.
inline std::string handlebarYes(double from, double to, double every)
{
    std::string keys;
    for (double t = from; t <= to + 1e-9; t += every) {
        char entry[64];
        std::snprintf(entry, sizeof entry, "%s%.1f:4:0.6,%.1f:1:0.2", keys.empty() ? "" : ",", t, t + 0.2);
        keys += entry;
    }
    return keys;
}

// ---- What the program leaves behind.

// The names of the files of a folder that end so, sorted.
inline std::vector<std::string> filesEnding(const std::string& folder, const std::string& ending)
{
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0) {
            found.push_back(name);
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// The performances kept under a name of their own in "Rider Performance" (not lastperf*.3dp).
inline std::vector<std::string> namedCopies(const TempDir& dir)
{
    std::vector<std::string> named;
    for (const std::string& name : filesEnding(dir.file("Rider Performance"), ".3dp")) {
        if (name.rfind("lastperf", 0) != 0) {
            named.push_back(name);
        }
    }
    return named;
}

// A performance file as others read it: what `coursetool info` prints of it, and the rider
// stored with its samples.
struct PerformanceFile {
    int status = -1;  // coursetool's exit status as waitpid gives it
    std::string info; // its lines
    int points = -1;  // "performance points"
    std::string rider;
    uint32_t lastTime = 0; // the race time of its last point, ms
};

inline PerformanceFile readPerformance(const std::string& path)
{
    PerformanceFile file;
    ToolProcess tool("coursetool", {"info", path});
    std::string line;
    while (tool.readLine(line)) {
        file.info += line + "\n";
    }
    file.status = tool.wait();
    const std::string key = "performance points: ";
    if (const size_t at = file.info.find(key); at != std::string::npos) {
        file.points = std::atoi(file.info.c_str() + at + key.size());
    }
    _Course course(true);
    RiderData rider;
    if (course.Load(path.c_str())) {
        const int slot = course.GetPerfSlot(1).Count() ? 1 : 0;
        if (course.GetPerfRider(slot, rider)) {
            file.rider = rider.GetName();
        }
        if (const PerfSlot& perf = course.GetPerfSlot(slot); perf.Count()) {
            file.lastTime = perf.points.back().time;
        }
    }
    return file;
}

// The program's logs.
inline const std::vector<std::string>& programLogs()
{
    static const std::vector<std::string> logs = {"dynavor.log", "pa.log", "pac.log", "kd1.log", "ds.log", "physics.log"};
    return logs;
}

// Every log of the program, each under its name: what a failing wait prints.
inline std::string allLogs(const TempDir& dir)
{
    std::string text;
    for (const std::string& log : programLogs()) {
        if (dir.exists(log)) {
            text += "==== " + log + "\n" + dir.read(log);
        }
    }
    return text;
}

// Lines of the program's logs that speak of a failure.
inline std::vector<std::string> failureLines(const TempDir& dir)
{
    std::vector<std::string> found;
    for (const std::string& log : programLogs()) {
        const std::string text = dir.read(log);
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            end = end == std::string::npos ? text.size() : end;
            const std::string line = text.substr(start, end - start);
            std::string lower = line;
            std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            for (const char* word : {"error", "fail", "fatal", "can't", "couldn't", "unable"}) {
                if (has(lower, word)) {
                    found.push_back(log + ": " + line);
                    break;
                }
            }
            start = end + 1;
        }
    }
    return found;
}

} // namespace testsupport
