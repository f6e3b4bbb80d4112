#pragma once
// Start-up and shutdown. programMain opens the main log "dynavor.log", reads the start-up
// options of "dynavor.ini", starts the search for the ergometer, writes a report of the system,
// fixes the program's folders, builds the one PeloraApp from the command line and runs it. Every
// exception that escapes is logged, shown and ends in the same orderly shutdown as a normal exit;
// a crash (a fatal signal) is reported to the main log and standard error before the process
// ends with that signal.
//
// dynavor.ini, section options: autodetect (true), check timeout (1000, not written back),
// color 0 .. color 5 (skin tones "r, g, b"), intensity 0 .. intensity 5; server is read by the
// application.

#include "platform/sys/crashreport.h"

#include <cstdint>
#include <functional>
#include <vector>

class Logger;
class PeloraApp;

inline constexpr int kSkinTones = 6;
inline constexpr int kMaxCommandWords = 62;

extern uint32_t g_startTime;                      // clock at entry; the log totals count from it
extern Logger* g_mainLog;                         // "dynavor.log", first made, last deleted
extern bool g_autodetect;                         // look for the ergometer at start-up
extern int32_t g_checkTimeout;                    // ms the probe waits for an answer
extern uint32_t g_skinColors[kSkinTones];         // 0x00BBGGRR
extern float g_skinIntensities[kSkinTones];
extern char g_versionText[32];                    // "1.0 Dec/18/2008 10:25" (the build's date)

// The whole program; the exit status is 0 after a normal end and 1 after an error.
int programMain(int argc, char** argv);

// Runs the body inside the start-up's handlers: an exception that escapes it is logged to the
// main log, shown in a box and followed by shutdown; the result is then 1.
int runGuarded(const std::function<int()>& body);

// Reads the options of "dynavor.ini" (writing back the missing ones but `check timeout`).
void readStartupOptions();
// The words of the command line after the program's name, at most 62, followed by a null entry.
std::vector<char*> commandWords(int argc, char** argv);
// Fixes g_startDir and the folders made from it.
void setProgramFolders();
// The system report into the main log; 1 when the system is too old to run on (never here).
int logSystemInfo();
// The CPU-time table of this process into the main log.
void logProcessTimes();
// The common end: CPU times, autodetect written back, the probe stopped, the application (which
// start-up alone owns) and the main log deleted.
void shutdown();

// The report's name of an exception code; "Unknown Unhandled exception" for others.
const char* exceptionName(uint32_t code);
// Where reportCrash appends (programMain sets the main log's path before anything can crash).
void setCrashLogPath(const char* path);
// The crash reporter: the code's name (and the address of an access violation) to the main log
// and standard error. Async-signal-safe.
void reportCrash(const platform::sys::CrashInfo& crash);
