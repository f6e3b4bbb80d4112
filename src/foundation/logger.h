#pragma once
// Logging and fatal errors.
//
// Logger: one plain-text log per component ("dynavor.log", "pa.log", "physics.log", ...), created
// fresh in the current folder when the component builds its Logger, so each file holds the latest
// run. Entries carry a level and an indentation depth. Destroying a Logger prunes the date-named
// logs ("%02d%02d%02d%02d.log", month day hour minute) of the current folder to the newest ten.
//
// fatalError: the exception for conditions that must not occur. Building one reports at once
// (diagnostics output, "fatal.log", the "Fatal Error" box); the thrower then throws it by value and
// only cleans up; the top level catches it and shuts down.
//
// Err: the calling thread's last system error and its text, taken right after a failed call.
//
// None of these takes a lock: loggers are used on the GUI thread, or by exactly one worker.

#include "foundation/textformat.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

class Logger {
public:
    // The log's longest entry; a longer one is cut.
    static constexpr int kLogBuffer = 2048;
    // Logger::write's longest entry; a longer one is replaced by kWriteTooLong.
    static constexpr int kWriteBuffer = 1024;
    static constexpr const char* kWriteTooLong = "\n(string to long in Logger::write())\n";
    // Date-named logs kept by pruneLogs.
    static constexpr int kKeptLogs = 10;

    explicit Logger(const char* name);
    virtual ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // One entry: indented three blanks per depth step (depth 10 and more write a note line
    // instead), written when level reaches the threshold; flush puts it on disk at once.
    void log(int level, int printdepth, bool flush, const char* format, ...) DYNAVOR_PRINTF(5, 6);
    // The same from a va_list (which it leaves to the caller to end), for wrappers of their own.
    void vlog(int level, int printdepth, bool flush, const char* format, va_list args) DYNAVOR_PRINTF(5, 0);
    // One entry as formatted, nothing added.
    void write(const char* format, ...) DYNAVOR_PRINTF(2, 3);
    // Rows of 16 bytes: hex, four blanks, printable characters.
    void dump(const unsigned char* bytes, int length);
    void close();
    void flush();

    // Keeps the newest kKeptLogs date-named logs of the current folder, deleting older ones.
    static void pruneLogs();

    const std::string& path() const { return m_path; }
    bool isOpen() const { return m_file != nullptr && !m_closed; }

private:
    void put(const char* text, size_t length);

    std::string m_path; // full path, fixed at construction: later folder changes do not move it
    bool m_closed = false;
    int m_threshold = 0;
    std::FILE* m_file = nullptr;
};

// A log entry that outside input can repeat without end (a trainer sending garbage 200 times a
// second) is bounded: the first kFullEntries occurrences are written in full, after that only a
// count, at the 100th occurrence and every tenfold after (1,000th, 10,000th, ...), so the log
// grows with the number of digits of the count, not with the count.
class RepeatedEntry {
public:
    static constexpr uint64_t kFullEntries = 10;
    enum class Write { Full, Count, Nothing };

    // Counts one occurrence and says what of it to write.
    Write Next();
    // Occurrences counted so far.
    uint64_t Count() const { return m_count; }

private:
    uint64_t m_count = 0;
    uint64_t m_nextCount = 100;
};

// The address shown in the "Fatal Error" box for reports to be sent to.
inline constexpr const char* kSupportContact = "support@dynavor.example";

class fatalError : public std::exception {
public:
    static constexpr int kTextSize = 256;

    // Reports at once; message may be null.
    fatalError(const char* sourceFile, int line, const char* message = nullptr);
    fatalError(const fatalError&) = default;
    fatalError& operator=(const fatalError&) = default;
    ~fatalError() override = default;

    const char* GetText() const { return m_text.c_str(); }
    const char* GetFile() const { return m_sourceFile; }
    int GetLine() const { return m_line; }
    const char* what() const noexcept override { return m_text.c_str(); }

private:
    const char* m_sourceFile;
    int m_line;
    std::string m_text;
};

class Err {
public:
    Err();
    virtual ~Err() = default;
    // The system's text for the code, ending with a line end; null when there is none.
    const char* GetText() const { return m_text.empty() ? nullptr : m_text.c_str(); }
    uint32_t GetCode() const { return m_code; }

private:
    std::string m_text;
    uint32_t m_code;
};
