#pragma once
// A program of the build (DYNAVOR_BUILD_DIR, which CTest sets: "src/app/dynavor", "tools/ergosim";
// an absolute path is taken as it stands)
// started in a folder of its own with SDL's headless drivers and the program's test hooks on
// (DYNAVOR_TEST_HOOKS: SIGUSR1 presses Esc; DYNAVOR_PLAYBACK: a script of keys, clicks and frame
// captures, platform/window/playback.h). Its first line of output is kept when asked for (the
// simulator prints the device it plays there). A child still running when the object goes is
// killed and reaped.

#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

class BuildProcess {
public:
    struct Options {
        bool readFirstLine = false;
        std::vector<std::string> environment; // "NAME=value" entries added to the test's own
        // No file of the program may grow beyond this many bytes (0: no limit), as on a disk that
        // is full or a quota reached; SIGXFSZ is at its default in the program, whatever the test's.
        unsigned long fileSizeLimit = 0;
    };
    // For a run outside the usual test set-up.
    struct Outside {
        std::vector<std::string> without; // variables taken out of the environment (the headless drivers too)
        std::string errorFile;            // when given, standard error goes into this file
    };

    BuildProcess(const std::string& program, std::vector<std::string> words, const std::string& folder,
                 const Options& options, const Outside& outside);
    BuildProcess(const std::string& program, std::vector<std::string> words, const std::string& folder,
                 const Options& options)
        : BuildProcess(program, std::move(words), folder, options, Outside{})
    {
    }

    BuildProcess(const std::string& program, std::vector<std::string> words, const std::string& folder)
        : BuildProcess(program, std::move(words), folder, Options{})
    {
    }
    ~BuildProcess();
    BuildProcess(const BuildProcess&) = delete;
    BuildProcess& operator=(const BuildProcess&) = delete;

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }
    const std::string& firstLine() const { return m_firstLine; }
    void signal(int number);
    // Waits for the end; false when it did not come in time.
    bool finished(int& status, int timeoutMs = 20000);

private:
    pid_t m_pid = -1;
    int m_status = 0;
    bool m_done = false;
    std::string m_firstLine;
};

// A playback script written into the folder; returns the environment entry that plays it.
std::string playbackEnvironment(const std::string& folder, const std::string& script);

} // namespace testsupport
