/*
 * Carries the program from entry to exit. programMain records the start time, arms the crash
 * reporter and the early message boxes, then hands the working sequence as a lambda to runGuarded,
 * which turns an escaping exception into status 1. The steps share globals: the main log must
 * exist before the system report, the options must be read before the port search, and the folders
 * must be fixed before the application is built. On every path that has opened the log, shutdown
 * takes these down again. The crash reporter stands apart and uses only the path buffer filled
 * beforehand.
 */
#include "app/pelora.h"

#include "app/autodetect.h"
#include "app/dx7.h"
#include "app/peloraapp.h"
#include "foundation/globals.h"
#include "foundation/ini.h"
#include "foundation/logger.h"
#include "foundation/utils.h"
#include "platform/serial/portnames.h"
#include "platform/sys/clock.h"
#include "platform/sys/files.h"
#include "platform/sys/sysreport.h"
#include "platform/ui/imgui/messageboxview.h"
#include "platform/ui/messagebox.h"
#include "platform/window/displays.h"
#include "platform/window/keys.h"
#include "platform/window/messageloop.h"

#include <algorithm>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace sys = platform::sys;
namespace ui = platform::ui;

uint32_t g_startTime = 0;
Logger* g_mainLog = nullptr;
bool g_autodetect = true;
int32_t g_checkTimeout = 1000;
// Red sits in the lowest byte: 245 | 217 << 8 | 190 << 16 is 0x00BED9F5. These values stay in
// force for an entry that readStartupOptions cannot parse.
uint32_t g_skinColors[kSkinTones] = {
    245 | 217 << 8 | 190 << 16, 244 | 188 << 8 | 165 << 16, 200 | 156 << 8 | 127 << 16,
    159 | 114 << 8 | 81 << 16,  100 | 64 << 8 | 56 << 16,   230 | 196 << 8 | 127 << 16,
};
float g_skinIntensities[kSkinTones] = {1.0f, 0.9f, 0.8f, 0.7f, 0.6f, 0.85f};
char g_versionText[32] = "";

namespace {

// The same tones as the numbers in g_skinColors, as text for the ini file. Change both together,
// or a missing key and an unreadable one would give different colours.
const char* const kColorDefaults[kSkinTones] = {"245, 217, 190", "244, 188, 165", "200, 156, 127",
                                                "159, 114, 81",  "100, 64, 56",   "230, 196, 127"};
const char* const kIntensityDefaults[kSkinTones] = {"1.0", ".9", ".8", ".7", ".6", ".85"};

// The application, made and deleted here.
std::unique_ptr<PeloraApp> g_app;

// Where the crash reporter appends: fixed before anything can crash, read in the handler.
char g_crashLogPath[4096] = "";

// The attribute lets the compiler check the arguments against the format string.
void mainLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void mainLog(const char* format, ...)
{
    // runGuarded may report an exception thrown before the log was made or after shutdown deleted
    // it, so a missing log drops the message.
    if (!g_mainLog) {
        return;
    }
    va_list args;
    va_start(args, format);
    g_mainLog->vlog(10, 0, false, format, args);
    va_end(args);
}

void warningBox(const char* text, const char* caption)
{
    ui::messageBox(text, caption, ui::Buttons::Ok, ui::Icon::Warning);
}

const char* driveTypeText(sys::DriveType type)
{
    switch (type) {
    case sys::DriveType::Unknown: return "drive type cannot be determined\n";
    case sys::DriveType::NoRoot: return "the root directory does not exist\n";
    case sys::DriveType::Removable: return "The drive can be removed from the drive\n";
    case sys::DriveType::Fixed: return "The disk cannot be removed from the drive\n";
    case sys::DriveType::Remote: return "The drive is a remote (network) drive\n";
    case sys::DriveType::RamDisk: return "The drive is a RAM disk\n";
    case sys::DriveType::CdRom: return "The drive is a CD-ROM drive\n";
    }
    // Reached only by a value outside the listed enumerators; the caller then logs an empty text.
    return "";
}

} // namespace

// Returns string literals and allocates nothing, because reportCrash calls it inside the signal
// handler.
const char* exceptionName(uint32_t code)
{
    switch (code) {
    case sys::crashcode::DatatypeMisalignment: return "EXCEPTION_DATATYPE_MISALIGNMENT";
    case sys::crashcode::AccessViolation: return "EXCEPTION_ACCESS_VIOLATION";
    case sys::crashcode::InPageError: return "EXCEPTION_IN_PAGE_ERROR";
    case sys::crashcode::IllegalInstruction: return "EXCEPTION_ILLEGAL_INSTRUCTION";
    case 0xC0000025u: return "EXCEPTION_NONCONTINUABLE_EXCEPTION";
    case sys::crashcode::FltDenormalOperand: return "EXCEPTION_FLT_DENORMAL_OPERAND";
    case sys::crashcode::FltDivideByZero: return "EXCEPTION_FLT_DIVIDE_BY_ZERO";
    case sys::crashcode::FltInexactResult: return "EXCEPTION_FLT_INEXACT_RESULT";
    case sys::crashcode::FltInvalidOperation: return "EXCEPTION_FLT_INVALID_OPERATION";
    case sys::crashcode::FltStackCheck: return "EXCEPTION_FLT_STACK_CHECK";
    case sys::crashcode::FltUnderflow: return "EXCEPTION_FLT_UNDERFLOW";
    case sys::crashcode::IntDivideByZero: return "EXCEPTION_INT_DIVIDE_BY_ZERO";
    case sys::crashcode::IntOverflow: return "EXCEPTION_INT_OVERFLOW";
    case sys::crashcode::PrivInstruction: return "EXCEPTION_PRIV_INSTRUCTION";
    case sys::crashcode::StackOverflow: return "EXCEPTION_STACK_OVERFLOW";
    default: return "Unknown Unhandled exception";
    }
}

void setCrashLogPath(const char* path)
{
    // Copies the text, so the caller's string may be a temporary. A null path becomes empty, which
    // leaves reportCrash with standard error alone; a path over 4095 characters is cut.
    std::snprintf(g_crashLogPath, sizeof g_crashLogPath, "%s", path ? path : "");
}

void reportCrash(const sys::CrashInfo& crash)
{
    // Inside the signal handler: open, write and close only.
    char hex[20];
    // Without O_CREAT the open fails if the log does not exist yet; the -1 is then skipped in the
    // loop and the report goes to descriptor 2 only.
    int fds[2] = {g_crashLogPath[0] ? ::open(g_crashLogPath, O_WRONLY | O_APPEND | O_CLOEXEC) : -1, 2};
    for (int fd : fds) {
        if (fd < 0) {
            continue;
        }
        sys::writeText(fd, exceptionName(crash.code));
        if (crash.code == sys::crashcode::AccessViolation) {
            sys::writeText(fd, " at ");
            sys::writeText(fd, sys::formatHex(crash.address, hex));
        }
        sys::writeText(fd, "\n");
    }
    // Only the descriptor opened here is closed; standard error belongs to the process.
    if (fds[0] >= 0) {
        ::close(fds[0]);
    }
}

void readStartupOptions()
{
    Ini ini("dynavor.ini");
    g_autodetect = ini.GetBool("options", "autodetect", "true", true);
    // A negative wait would stall the probe on every port: it counts as none.
    g_checkTimeout = std::max(0, ini.GetInt("options", "check timeout", "1000", false));
    char key[32];
    for (int i = 0; i < kSkinTones; ++i) {
        std::snprintf(key, sizeof key, "color %d", i);
        const char* text = ini.GetString("options", key, kColorDefaults[i], true);
        int r = 0, g = 0, b = 0;
        // All three numbers must parse, otherwise the built-in colour stays. Each is clamped so
        // that it cannot spill into its neighbour's byte: "300, -5, 20" becomes 255, 0, 20 and is
        // stored as 0x001400FF.
        if (std::sscanf(text, "%d, %d, %d", &r, &g, &b) == 3) {
            auto channel = [](int v) { return uint32_t(std::clamp(v, 0, 255)); };
            g_skinColors[i] = channel(r) | channel(g) << 8 | channel(b) << 16;
        }
    }
    for (int i = 0; i < kSkinTones; ++i) {
        std::snprintf(key, sizeof key, "intensity %d", i);
        g_skinIntensities[i] = ini.GetFloat("options", key, kIntensityDefaults[i], true);
    }
}

// The entries point into argv and are not copies. With argv holding a program name, "window" and
// "x", the result is "window", "x", null; words past the limit are dropped.
std::vector<char*> commandWords(int argc, char** argv)
{
    std::vector<char*> words;
    for (int i = 1; i < argc && int(words.size()) < kMaxCommandWords; ++i) {
        words.push_back(argv[i]);
    }
    // PeloraApp walks the list until it meets this null, so it is added even when there are no
    // words.
    words.push_back(nullptr);
    return words;
}

void setProgramFolders()
{
    // The current folder at this moment becomes the base of the other three paths. PeloraApp's
    // constructor resolves g_prefsPath, so this has to run first.
    g_startDir = sys::currentFolder();
    g_coursesDir = g_startDir + "\\Courses";
    g_performanceDir = g_startDir + "\\Rider Performance";
    g_prefsPath = g_startDir + "\\Data\\Prefs.ini";
}

// Needs g_mainLog to exist, since it uses the pointer directly as well as through mainLog.
int logSystemInfo()
{
    char month[8] = "";
    int day = 0, year = 0, hour = 0, minute = 0;
    // The compiler's date and time of building this source file. The scan skips the space that
    // pads a one-digit day, and %02d below prints day 5 as 05.
    std::sscanf(__DATE__, "%7s %d %d", month, &day, &year);
    std::sscanf(__TIME__, "%d:%d", &hour, &minute);
    std::snprintf(g_versionText, sizeof g_versionText, "1.0 %s/%02d/%02d %02d:%02d", month, day, year, hour, minute);

    int32_t version = 0, platformCode = 0;
    sys::OsVersion os;
    probeDirectXVersion(version, platformCode, os);
    char line[128];
    // The major number is in the bits above the low byte and the minor number in the low byte:
    // 0x0406 prints as 4.6.
    std::snprintf(line, sizeof line, "\nrunning OpenGL version %d.%d", version >> 8, version & 0xFF);
    g_mainLog->log(5, 0, false, "%s\n", line);
    logDisplayDevices(*g_mainLog);

    if (platformCode == PLATFORM_LINUX) {
        mainLog("running %s %s (%s)\n", os.system.c_str(), os.release.c_str(), os.machine.c_str());
    } else {
        mainLog("Unknown Platform\n");
        // The start goes on after this box; an unknown platform does not change the return value.
        ui::messageBox("Unknown Platform", "Error");
    }

    // The display list once more (an empty one was shown in a box already).
    logDisplayDriverList(*g_mainLog);

    mainLog("\nserial ports found:\n");
    for (const std::string& device : platform::serial::machineSerialDevices()) {
        mainLog("%s\n", device.c_str());
    }
    mainLog("\n");

    for (const sys::Drive& drive : sys::drives()) {
        g_mainLog->log(5, 0, false, "drive %s\n", drive.root.c_str());
        const char* text = driveTypeText(drive.type);
        g_mainLog->log(drive.type == sys::DriveType::Removable ? 5 : 10, 0, false, "%s", text);
        // The list ends with the first CD-ROM drive; drives after it are not logged.
        if (drive.type == sys::DriveType::CdRom) {
            break;
        }
    }

    mainLog("\n");
    logHardwareInfo(*g_mainLog);
    sys::makeDirectory(sys::resolvePath(sys::currentFolder() + "\\reports"));
    // reportCrash opens the file itself and cannot write out what the Logger still holds, so the
    // report is flushed now.
    g_mainLog->flush();
    return 0;
}

void logProcessTimes()
{
    if (!g_mainLog) {
        return;
    }
    // The unsigned 32-bit difference stays right when the clock wraps: from 0xFFFFFF00 to 0x100 is
    // 512 ms, printed as 0.512000.
    mainLog("totalsecs = %.6lf\n", double(uint32_t(sys::nowMs() - g_startTime)) / 1000.0);
    g_mainLog->write("\n  i   name                    user secs  kernel secs\n\n");
    // This program's own process only: the times of other programs are none of its business.
    sys::ProcessTimes times;
    if (sys::ownProcessTimes(times)) {
        g_mainLog->write("%3d   %-20s   %10.3lf   %10.3lf\n", 1, times.name.c_str(), times.userSeconds,
                         times.kernelSeconds);
    } else {
        g_mainLog->write("%3d   %-s\n", 1, times.name.c_str());
    }
}

// Also serves a start that failed halfway: g_app may be empty and the log may be missing.
void shutdown()
{
    logProcessTimes();
    Ini("dynavor.ini").SetBool("options", "autodetect", g_autodetect);
    closeAutodetect();
    g_app.reset();
    // The log goes last so the steps before it can still write to it. Clearing the pointer makes
    // later mainLog calls do nothing and keeps a second shutdown from deleting it twice.
    delete g_mainLog;
    g_mainLog = nullptr;
}

int runGuarded(const std::function<int()>& body)
{
    try {
        // On a normal return the body's status passes through and no shutdown follows, so the body
        // must do its own.
        return body();
    } catch (const char* text) {
        mainLog("error: %s\n", text ? text : "");
        warningBox(text ? text : "", "Error");
    } catch (const fatalError&) {
        // The fatal error showed its own box.
        mainLog("caught fatal error, see fatal.log\n");
        mainLog("fatal error cleanup 1\n");
    } catch (int) {
        mainLog("error: integer exception\n");
        warningBox("Integer Exception", "Error");
    } catch (...) {
        // A thrown long ends up here, not in the int handler, because handlers do not convert
        // between number types. Standard exceptions arrive here too.
        mainLog("error: unhandled exception\n");
        warningBox("Unhandled Exception", "Exception");
    }
    try {
        // Runs after the message is logged and shown, while the log still exists. Its own try
        // keeps a failing cleanup from escaping, so programMain still gets to restore the message
        // boxes.
        shutdown();
    } catch (...) {
        // Nothing more can be reported.
    }
    return 1;
}

int programMain(int argc, char** argv)
{
    g_startTime = sys::nowMs();
    // Set before the handlers are installed, since the handler only reads the buffer and cannot
    // work out a path itself.
    setCrashLogPath(sys::resolvePath(sys::joinPath(sys::currentFolder(), "dynavor.log")).c_str());
    sys::installCrashHandlers(reportCrash);
    // A write past the file-size limit (a quota, a limit set by the shell or the service manager)
    // fails with EFBIG and takes the save's own error path, which keeps the old file, removes its
    // temporary and tells the rider; the signal's default would end the program in mid-save.
    std::signal(SIGXFSZ, SIG_IGN);
    // Boxes before the window exists: the system's own, or standard error without a display.
    ui::SdlMessageBoxes systemBoxes;
    // systemBoxes is a local object and the service keeps its address, so each return below must
    // put the previous service back first.
    ui::MessageBoxService* previousBoxes = ui::setMessageBoxService(&systemBoxes);
    // Without a screen the window would open on a driver that shows nothing and the program would
    // run unseen until killed.
    if (std::string error; !platform::window::screenAvailable(&error)) {
        std::fprintf(stderr,
                     "dynavor: %s.\nStart it on a desktop session, or set SDL_VIDEODRIVER=offscreen to run it "
                     "without a screen.\n",
                     error.c_str());
        ui::setMessageBoxService(previousBoxes);
        // Nothing has been started yet, so there is nothing for shutdown to undo.
        return 1;
    }
    // Tests drive the program without a keyboard: SIGUSR1 then presses Esc.
    if (const char* hooks = std::getenv("DYNAVOR_TEST_HOOKS"); hooks && *hooks) {
        platform::window::installKeySignal(SIGUSR1, platform::window::vk::Escape);
    }

    int status = runGuarded([&] {
        g_mainLog = new Logger("dynavor.log");
        g_autodetectCount = 0;
        // Reset before the search starts; doing it later could wipe out results already found.
        std::fill(std::begin(g_autodetectStatus), std::end(g_autodetectStatus), int32_t(PORT_UNTESTED));
        readStartupOptions();
        if (g_autodetect) {
            startAutodetect();
        }
        if (logSystemInfo() == 1) {
            shutdown();
            return 1;
        }
        setProgramFolders();
        std::vector<char*> words = commandWords(argc, argv);

        mainLog("creating pa\n");
        try {
            // The constructor takes down its own parts before it throws, so g_app is still empty
            // in the handler below.
            g_app = std::make_unique<PeloraApp>(words.data());
        } catch (long code) {
            if (code != 1) { // 1: the application has said why already
                char text[64];
                // Going through uint32_t keeps a negative code at eight digits where long has 64
                // bits: -1 prints as ffffffff.
                std::snprintf(text, sizeof text, "Failed to create application, hr = %08lx",
                              static_cast<unsigned long>(static_cast<uint32_t>(code)));
                warningBox(text, "Error");
            }
            shutdown();
            return 1;
        }
        if (const char* hooks = std::getenv("DYNAVOR_TEST_HOOKS"); hooks && *hooks) {
            if (const char* script = std::getenv("DYNAVOR_PLAYBACK"); script && *script) {
                std::string error;
                // A script that cannot be played is reported, and the program then runs on without
                // it.
                if (!g_app->StartPlayback(script, &error)) {
                    mainLog("playback: %s\n", error.c_str());
                    std::fprintf(stderr, "dynavor: playback: %s\n", error.c_str());
                }
            }
        }
        if (const char* hooks = std::getenv("DYNAVOR_TEST_HOOKS"); hooks && *hooks) {
            // A ride on a course file from the start, as the title screen's "ride" starts one.
            if (const char* race = std::getenv("DYNAVOR_TEST_RACE"); race && *race) {
                // While the intro is showing, this only queues the ride; the switch happens in the
                // frame ticks once Run is going.
                if (!g_app->RaceCourseFile(race)) {
                    mainLog("test race: %s cannot be ridden\n", race);
                }
            }
        }
        int result = g_app->Run();
        mainLog("_pelora exit 1\n");
        mainLog("_pelora exit 2\n");
        // Still inside the guard, so an exception thrown while closing down is reported like any
        // other.
        shutdown();
        return result;
    });
    // Comes after shutdown, because PeloraApp's teardown puts systemBoxes back as the service.
    ui::setMessageBoxService(previousBoxes);
    return status;
}
