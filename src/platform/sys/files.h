#pragma once
// Files and paths. The program spells paths the way its data and settings files do: relative to
// the folder it works in, with backslashes, in any letter case (".\Data\Sky.TGA"). Every path goes
// through resolvePath before it touches the file system:
//   - "\" becomes "/";
//   - a relative path is taken from the current folder (see currentFolder);
//   - a component that does not exist in that spelling is matched ignoring case in its folder;
//     a component that matches nothing keeps its spelling, so new files are named as given.
// No code changes the process's working directory.

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace platform::sys {

// The folder the program works in: the process's working directory at first use, or the folder
// a test installed with setCurrentFolder. Always absolute, without a trailing "/".
std::string currentFolder();
// Replaces the current folder (an empty text returns to the working directory); returns the old.
std::string setCurrentFolder(std::string folder);

// Installs a current folder for the lifetime of the object (tests).
class ScopedCurrentFolder {
public:
    explicit ScopedCurrentFolder(std::string folder) : m_previous(setCurrentFolder(std::move(folder))) {}
    ~ScopedCurrentFolder() { setCurrentFolder(m_previous); }
    ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
    ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

private:
    std::string m_previous;
};

std::string resolvePath(std::string_view spelled);

// Joins a folder and a name with "/" (an empty folder gives the name).
std::string joinPath(std::string_view folder, std::string_view name);

bool fileExists(std::string_view path);   // a regular file that can be opened for reading
bool isDirectory(std::string_view path);
bool isSymbolicLink(std::string_view path);
// The absolute path with every link and "." or ".." resolved; empty when it does not exist.
std::string canonicalPath(std::string_view path);
int64_t fileSize(std::string_view path);  // -1 when it cannot be read
bool removeFile(std::string_view path);   // true when it is gone afterwards
bool makeDirectory(std::string_view path); // true when it exists afterwards (parents too)

// Removes the folder and everything below it. Symbolic links are never followed: a link inside
// the tree is removed itself and what it points to stays; each folder is entered through the
// handle of its parent without following links, so a folder swapped for a link during the walk
// is not entered either. The path itself must be a folder, not a link to one. False when
// something could not be removed (what could be is gone).
bool removeTree(std::string_view path);

// The user's home folder ($HOME, else the password database's entry); empty when unknown.
std::string homeFolder();

// The time of the last write to the file or folder; false when it cannot be read.
bool fileModifiedTime(std::string_view path, std::time_t& when);
// Sets the file's last-write time to now; false when it cannot be opened.
bool touchFile(std::string_view path);

// Whether another open file holds a lock (flock, shared or exclusive) on the file. The probe takes
// and drops a lock of its own and leaves the file as it was.
enum class FileLock {
    Free,
    HeldElsewhere,
    CannotOpen, // missing, or not readable
};
FileLock probeFileLock(std::string_view path);

// Names (not paths) of the regular files in a folder that match a pattern with "*" and "?",
// compared ignoring case; sorted by name so results do not depend on the file system's order.
std::vector<std::string> listFiles(std::string_view folder, std::string_view pattern);
// The same for sub-folders ("." and ".." excluded).
std::vector<std::string> listFolders(std::string_view folder, std::string_view pattern = "*");

// True when the name matches the pattern ("*" any run, "?" one character), ignoring case.
bool matchesPattern(std::string_view name, std::string_view pattern);

bool readFile(std::string_view path, std::string& contents);

// Makes a new empty file in the folder whose name is the prefix, six characters of its own and the
// suffix, never one that exists (nor a link put in its place); its path, or empty when none could
// be made. The file is the caller's to remove.
std::string createUniqueFile(std::string_view folder, std::string_view prefix, std::string_view suffix);

// Replaces the file's contents atomically: a temporary file "<name>.tmp.XXXXXX" in the same
// folder, flushed to the disk, then renamed over the file (and the folder flushed), so a reader,
// a crash or a power loss never sees half a file, and a failure leaves the old file as it was and
// no temporary behind. Temporaries that earlier saves of the same file left behind when they were
// killed are removed first. The file keeps its permissions. Any name a folder takes (255 bytes)
// can be written: the temporary of a long one is named after the start of it. On a failure errno
// tells why (ENAMETOOLONG, EFBIG, ENOSPC, EACCES, ...).
bool writeFileAtomic(std::string_view path, std::string_view contents);
// The same, telling which step failed.
enum class AtomicWrite {
    Done,
    WriteFailed,  // the temporary file could not be made or written whole
    RenameFailed, // it could not take the file's place
};
AtomicWrite replaceFileAtomic(std::string_view path, std::string_view contents);
// Writes a new file the same way, but never in place of one: when the name is taken (at the moment
// of the rename, not before) the file there stays as it was and the result says so. On a failure
// errno tells why.
enum class NewFileWrite {
    Done,
    Exists, // a file (or anything else) has that name already
    Failed, // the file could not be made or written whole
};
NewFileWrite writeNewFileAtomic(std::string_view path, std::string_view contents);

} // namespace platform::sys
