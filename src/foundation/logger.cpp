/*
 * Writes formatted text logs to disk and reports fatal conditions and system errors. log goes
 * through vlog; vlog, write and dump each build their text first and hand it to put, which checks
 * nothing, so they return early when the file is missing or closed. RepeatedEntry touches no file:
 * it only tells its caller how much of an entry to write. A fatalError does not depend on a Logger
 * and writes its own file while it is being constructed.
 */
#include "foundation/logger.h"

#include "foundation/hex.h"

#include "platform/sys/diagnostics.h"
#include "platform/sys/files.h"
#include "platform/sys/oserror.h"
#include "platform/ui/messagebox.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <vector>

namespace sys = platform::sys;

Logger::Logger(const char* name)
    : m_path(sys::resolvePath(sys::joinPath(sys::currentFolder(), name ? name : "")))
{
    // Mode "w" empties an earlier log of the same name. If opening fails, m_file stays null and
    // later entries are dropped silently.
    m_file = std::fopen(m_path.c_str(), "w");
}

Logger::~Logger()
{
    if (m_file) close();
    pruneLogs();
}

void Logger::put(const char* text, size_t length)
{
    std::fwrite(text, 1, length, m_file);
}

void Logger::log(int level, int printdepth, bool flush, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vlog(level, printdepth, flush, format, args);
    va_end(args);
}

void Logger::vlog(int level, int printdepth, bool flush, const char* format, va_list args)
{
    if (!m_file || m_closed || level < m_threshold) return;
    // A null format leaves one error line and ends the log: nothing reopens the file, so later
    // entries are lost.
    if (!format) {
        static const char kNull[] = "Error: format = NULL!!!!\n";
        put(kNull, sizeof kNull - 1);
        close();
        return;
    }

    char text[kLogBuffer];
    int n = std::vsnprintf(text, sizeof text, format, args);
    if (n < 0) return;
    // vsnprintf returns the length the whole text would have had: 3000 for a 3000-character entry,
    // though only 2047 characters are in the buffer. Without the cap put would read past its end.
    size_t length = std::min<size_t>(size_t(n), sizeof text - 1);

    if (printdepth >= 10) {
        std::fprintf(m_file, "log: printdepth = %d\n", printdepth);
    } else {
        for (int i = 0; i < printdepth; ++i) put("   ", 3);
    }
    put(text, length);
    // The parameter hides the method of the same name, hence this->.
    if (flush) this->flush();
}

void Logger::write(const char* format, ...)
{
    if (!m_file || m_closed || !format) return;
    char text[kWriteBuffer];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) return;
    if (n >= kWriteBuffer) {
        std::fputs(kWriteTooLong, m_file);
        return;
    }
    put(text, size_t(n));
}

void Logger::dump(const unsigned char* bytes, int length)
{
    if (!m_file || m_closed) return;
    if (!bytes || length < 0) length = 0;
    std::string rows = hexDumpRows(bytes, size_t(length));
    put(rows.data(), rows.size());
}

void Logger::close()
{
    if (m_file) std::fclose(m_file);
    // Clearing the pointer keeps a second close, or the destructor, from closing the file twice.
    m_file = nullptr;
    m_closed = true;
}

// Calls 1 to 10 give Full, 11 to 99 Nothing and 100 Count, which moves the next mark to 1000.
RepeatedEntry::Write RepeatedEntry::Next()
{
    ++m_count;
    if (m_count <= kFullEntries) return Write::Full;
    if (m_count < m_nextCount) return Write::Nothing;
    m_nextCount *= 10;
    return Write::Count;
}

void Logger::flush()
{
    if (m_file) std::fflush(m_file);
}

void Logger::pruneLogs()
{
    // Only the logs this program names by date: eight digits and ".log". Other logs ("pa.log",
    // "dynavor.log") and anything else a user keeps in the folder are never touched.
    auto dateNamed = [](const std::string& name) {
        if (name.size() != 12) return false;
        for (int i = 0; i < 8; ++i)
            if (!std::isdigit(static_cast<unsigned char>(name[size_t(i)]))) return false;
        return name.compare(8, 4, ".log") == 0;
    };
    std::string folder = sys::currentFolder();
    std::vector<std::string> names;
    for (std::string& name : sys::listFiles(folder, "*.log"))
        if (dateNamed(name)) names.push_back(std::move(name));
    if (names.size() <= size_t(kKeptLogs)) return;
    std::sort(names.begin(), names.end());
    // The names that sort first go: with 13 names, indices 0 to 2 are removed.
    for (size_t i = 0; i + size_t(kKeptLogs) < names.size(); ++i) sys::removeFile(sys::joinPath(folder, names[i]));
}

// Only the sourceFile pointer is kept, also in copies of the exception, so the string must outlive
// them, as a literal does.
fatalError::fatalError(const char* sourceFile, int line, const char* message)
    : m_sourceFile(sourceFile ? sourceFile : ""), m_line(line)
{
    char text[kTextSize];
    if (message)
        std::snprintf(text, sizeof text, "Error in %s at line %d:\n%s", m_sourceFile, line, message);
    else
        std::snprintf(text, sizeof text, "Error in %s at line %d", m_sourceFile, line);
    m_text = text;

    sys::debugOutput(m_text);
    sys::debugOutput("\n");

    std::string path = sys::resolvePath(sys::joinPath(sys::currentFolder(), "fatal.log"));
    // A file that cannot be opened is skipped, so the message box still appears.
    if (std::FILE* f = std::fopen(path.c_str(), "w")) {
        std::fprintf(f, "%s\n", m_text.c_str());
        std::fclose(f);
    }

    std::string box = "An error has occured and the program will be shut down.\n"
                      "Details on this error are stored in fatal.log and should be sent to\n";
    box += kSupportContact;
    box += " to determine cause.";
    platform::ui::messageBox(box, "Fatal Error", platform::ui::Buttons::Ok, platform::ui::Icon::Information);
}

// The code is read in the initializer list, before the text lookup can replace the thread's last
// error.
Err::Err() : m_code(static_cast<uint32_t>(sys::lastErrorCode()))
{
    std::string text = sys::errorText(static_cast<int>(m_code));
    if (!text.empty()) m_text = text + "\n";
}
