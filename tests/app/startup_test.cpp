// Start-up and shutdown: the options of dynavor.ini, the command line, the system report, the
// handlers around the application and the common end.

#include "app/autodetect.h"
#include "app/dx7.h"
#include "app/pelora.h"
#include "foundation/globals.h"
#include "foundation/logger.h"
#include "platform/sys/clock.h"
#include "platform/sys/files.h"
#include "platform/ui/messagebox.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <thread>
#include <stdexcept>
#include <string>

using testsupport::TempDir;
namespace ui = platform::ui;

namespace {

// The main log for one test, closed (and so readable) at the end of it.
struct MainLog {
    // The name is relative, so a TempDir has to be made before this object: the log then lands in
    // the test's folder, where dir.read finds it.
    MainLog() { g_mainLog = new Logger("dynavor.log"); }
    ~MainLog() { close(); }
    // Clears the global after deleting it, so the destructor can run after an explicit call:
    // deleting null does nothing.
    void close()
    {
        delete g_mainLog;
        g_mainLog = nullptr;
    }
};

TEST(StartupOptions, DefaultsAreWrittenBackButTheCheckTimeout)
{
    TempDir dir;
    // No ini file exists yet, so everything read here is a default; the call also creates the file
    // compared below.
    readStartupOptions();
    EXPECT_TRUE(g_autodetect);
    EXPECT_EQ(g_checkTimeout, 1000);
    // A tone keeps red in the low byte, green above it and blue above that: 245, 217, 190 becomes
    // 0xBED9F5.
    EXPECT_EQ(g_skinColors[0], 245u | 217u << 8 | 190u << 16);
    EXPECT_EQ(g_skinColors[5], 230u | 196u << 8 | 127u << 16);
    EXPECT_FLOAT_EQ(g_skinIntensities[1], 0.9f);
    EXPECT_FLOAT_EQ(g_skinIntensities[5], 0.85f);
    // The whole text is compared, so the order of the keys and the spelling of the numbers (1.0
    // but .9) count too. The check timeout's 1000 is not in it.
    EXPECT_EQ(dir.read("dynavor.ini"),
              "[options]\nautodetect=true\n"
              "color 0=245, 217, 190\ncolor 1=244, 188, 165\ncolor 2=200, 156, 127\n"
              "color 3=159, 114, 81\ncolor 4=100, 64, 56\ncolor 5=230, 196, 127\n"
              "intensity 0=1.0\nintensity 1=.9\nintensity 2=.8\nintensity 3=.7\nintensity 4=.6\n"
              "intensity 5=.85\n");
}

TEST(StartupOptions, StoredValuesAndTheirLimits)
{
    TempDir dir;
    dir.write("dynavor.ini", "[options]\nautodetect=FALSE\ncheck timeout=-5\ncolor 1=10,20,30\n"
                             "color 2=red\ncolor 3=1, 2\ncolor 4=300, -4, 128\nintensity 2=0.25\n");
    readStartupOptions();
    EXPECT_FALSE(g_autodetect);
    EXPECT_EQ(g_checkTimeout, 0); // a negative wait counts as none
    EXPECT_EQ(g_skinColors[1], 10u | 20u << 8 | 30u << 16);
    EXPECT_EQ(g_skinColors[2], 200u | 156u << 8 | 127u << 16); // not three numbers: the built-in tone
    EXPECT_EQ(g_skinColors[3], 159u | 114u << 8 | 81u << 16);
    EXPECT_EQ(g_skinColors[4], 255u | 0u << 8 | 128u << 16);   // channels held to 0..255
    EXPECT_FLOAT_EQ(g_skinIntensities[2], 0.25f);
    // Only the global is held to 0; the file keeps the number that was stored.
    EXPECT_NE(dir.read("dynavor.ini").find("check timeout=-5"), std::string::npos);
    // These two globals outlive the test, so their defaults go back for the tests that run after
    // it.
    g_autodetect = true;
    g_checkTimeout = 1000;
}

TEST(StartupCommandLine, KeepsTheFirst62Words)
{
    std::vector<std::string> storage = {"dynavor"};
    for (int i = 0; i < 70; ++i) {
        storage.push_back("w" + std::to_string(i));
    }
    // The pointers are taken only once storage is complete: a later push_back could reallocate the
    // vector and move its strings, leaving earlier pointers dangling.
    std::vector<char*> argv;
    for (std::string& s : storage) {
        argv.push_back(s.data());
    }
    std::vector<char*> words = commandWords(int(argv.size()), argv.data());
    // The program's own name is dropped, so words[0] is w0; 62 words, w0 to w61, and the closing
    // null make 63.
    ASSERT_EQ(words.size(), 63u);
    EXPECT_STREQ(words[0], "w0");
    EXPECT_STREQ(words[61], "w61");
    EXPECT_EQ(words[62], nullptr);

    // With a count of 1 there is just the program's name: the result is still a null-terminated
    // list, not an empty vector.
    std::vector<char*> none = commandWords(1, argv.data());
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0], nullptr);
}

TEST(StartupFolders, FollowTheStartFolder)
{
    TempDir dir;
    setProgramFolders();
    EXPECT_EQ(g_startDir, dir.path());
    EXPECT_EQ(g_coursesDir, dir.path() + "\\Courses");
    EXPECT_EQ(g_performanceDir, dir.path() + "\\Rider Performance");
    EXPECT_EQ(g_prefsPath, dir.path() + "\\Data\\Prefs.ini");
}

TEST(SystemReport, WritesTheMachineAndMakesTheReportsFolder)
{
    TempDir dir;
    {
        // The inner block ends the log's life before the file is read below, so that what was
        // written is on disk.
        MainLog log;
        EXPECT_EQ(logSystemInfo(), 0);
    }
    std::string text = dir.read("dynavor.log");
    EXPECT_NE(text.find("running OpenGL version "), std::string::npos);
    EXPECT_NE(text.find("running Linux "), std::string::npos);
    EXPECT_NE(text.find("device 1:\n   device info: driver = offscreen\n"), std::string::npos);
    EXPECT_NE(text.find("serial ports found:\n"), std::string::npos);
    EXPECT_NE(text.find("NUMBER OF PROCESSORS = "), std::string::npos);
    EXPECT_TRUE(platform::sys::isDirectory(dir.file("reports")));
    EXPECT_GE(g_ddDriverCount, 1);
    // rfind with position 0 can match only at the very start, so this is a prefix test. The rest
    // of the text is checked by length alone.
    EXPECT_EQ(std::string(g_versionText).rfind("1.0 ", 0), 0u);
    EXPECT_EQ(std::strlen(g_versionText), std::strlen("1.0 Dec/18/2008 10:25"));
}

TEST(SystemReport, VersionProbe)
{
    int32_t version = 0, platformCode = 0;
    platform::sys::OsVersion os;
    probeDirectXVersion(version, platformCode, os);
    EXPECT_EQ(platformCode, PLATFORM_LINUX);
    EXPECT_GE(version, 0x201); // a context of OpenGL 2.1 or later
    EXPECT_GT(os.major, 0);
}

TEST(Shutdown, ListsOnlyThisProcessAndWritesAutodetectBack)
{
    TempDir dir;
    dir.write("dynavor.ini", "[options]\nautodetect=false\n");
    // Nothing here reads the ini file, so the global is set by hand to the file's value; shutdown
    // writes the global back.
    g_autodetect = false;
    g_mainLog = new Logger("dynavor.log");
    shutdown();
    EXPECT_EQ(g_mainLog, nullptr);
    EXPECT_EQ(dir.read("dynavor.ini"), "[options]\nautodetect=false\n");
    std::string text = dir.read("dynavor.log");
    EXPECT_EQ(text.rfind("totalsecs = ", 0), 0u);
    size_t header = text.find("\n  i   name                    user secs  kernel secs\n\n");
    ASSERT_NE(header, std::string::npos);
    // 55 is the length of the header text with its three line breaks, so the table starts at its
    // first row.
    std::string table = text.substr(header + 55);
    EXPECT_EQ(table.rfind("  1   test_app", 0), 0u) << table;
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 1); // one line: this process
    g_autodetect = true;
}

TEST(Shutdown, StopsAProbeStillRunning)
{
    TempDir dir;
    g_autodetectEvent = new AutodetectEvent;
    std::atomic<bool> sawStop{false};
    // The probe can end only when stop is set. Its lambda refers to a local of this test, so
    // shutdown has to wait for the thread before it returns; sawStop read straight afterwards
    // checks both.
    g_autodetectEvent->start([&](const std::atomic<bool>& stop) {
        while (!stop.load()) {
            std::this_thread::yield();
        }
        sawStop = true;
    });
    shutdown();
    EXPECT_TRUE(sawStop);
    EXPECT_EQ(g_autodetectEvent, nullptr);
}

struct GuardCase {
    const char* what;
    std::function<void()> thrower;
    const char* logLine;
    const char* boxText; // null: no box
    const char* boxCaption;
};

TEST(StartupHandlers, EachExceptionIsLoggedShownAndShutDown)
{
    const GuardCase cases[] = {
        {"text", [] { throw "Cannot open COM9"; }, "error: Cannot open COM9\n", "Cannot open COM9", "Error"},
        {"int", [] { throw 7; }, "error: integer exception\n", "Integer Exception", "Error"},
        {"other", [] { throw std::runtime_error("x"); }, "error: unhandled exception\n", "Unhandled Exception",
         "Exception"},
        {"fatal", [] { throw fatalError("peloraapp", 12, "bad"); },
         "caught fatal error, see fatal.log\nfatal error cleanup 1\n", "An error has occured", "Fatal Error"},
    };
    for (const GuardCase& c : cases) {
        TempDir dir;
        ui::ScriptedMessageBoxes boxes;
        boxes.install();
        // Made anew for each case, since the shutdown inside runGuarded deletes it.
        g_mainLog = new Logger("dynavor.log");
        int status = runGuarded([&] {
            c.thrower();
            return 0;
        });
        EXPECT_EQ(status, 1) << c.what;
        EXPECT_EQ(g_mainLog, nullptr) << c.what; // shut down
        std::string text = dir.read("dynavor.log");
        EXPECT_NE(text.find(c.logLine), std::string::npos) << c.what << ":\n" << text;
        EXPECT_NE(text.find("totalsecs = "), std::string::npos) << c.what;
        ASSERT_EQ(boxes.count(), 1u) << c.what;
        // Only the beginning has to match, so a box may say more after it.
        EXPECT_EQ(boxes.shown()[0].text.rfind(c.boxText, 0), 0u) << c.what;
        EXPECT_EQ(boxes.shown()[0].caption, c.boxCaption) << c.what;
        if (std::string(c.what) != "fatal") {
            EXPECT_EQ(boxes.shown()[0].icon, ui::Icon::Warning);
        }
    }
    EXPECT_EQ(runGuarded([] { return 0; }), 0);
}

TEST(CrashReport, NamesOfTheCodes)
{
    EXPECT_STREQ(exceptionName(0xC0000005u), "EXCEPTION_ACCESS_VIOLATION");
    EXPECT_STREQ(exceptionName(0xC00000FDu), "EXCEPTION_STACK_OVERFLOW");
    EXPECT_STREQ(exceptionName(0xC0000094u), "EXCEPTION_INT_DIVIDE_BY_ZERO");
    EXPECT_STREQ(exceptionName(0xC0000025u), "EXCEPTION_NONCONTINUABLE_EXCEPTION");
    EXPECT_STREQ(exceptionName(0xC0000091u), "Unknown Unhandled exception");
    EXPECT_STREQ(exceptionName(0), "Unknown Unhandled exception");
}

TEST(CrashReportDeathTest, ACrashIsReportedToTheMainLogAndStandardError)
{
    // Forked without a new start, so the child writes into this test's folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    TempDir dir;
    // Earlier text in the log shows that the report is appended and not written over it.
    dir.write("dynavor.log", "before\n");
    std::string log = dir.file("dynavor.log");
    // The block runs in a forked child, so its handlers and log path never reach this process. The
    // address and its target are volatile so that the compiler keeps the bad store. The report has
    // to go out and the signal must still kill the child; address 0x20 is printed in hex as 20.
    EXPECT_EXIT(
        {
            setCrashLogPath(log.c_str());
            platform::sys::installCrashHandlers(reportCrash);
            volatile uintptr_t address = 0x20;
            *reinterpret_cast<volatile int*>(address) = 1;
        },
        ::testing::KilledBySignal(SIGSEGV), "EXCEPTION_ACCESS_VIOLATION at 20\n");
    EXPECT_EQ(dir.read("dynavor.log"), "before\nEXCEPTION_ACCESS_VIOLATION at 20\n");
}

} // namespace
