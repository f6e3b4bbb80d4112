#include "platform/sys/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace platform::sys {
namespace {

std::mutex g_folderMutex;
std::string g_currentFolder;

std::string workingDirectory()
{
    std::vector<char> buffer(4096);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return "/";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

bool exists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// The entry of the folder whose name equals the component ignoring case; empty when none.
// Entries are compared in sorted order so the choice is the same on every file system.
std::string findIgnoringCase(const std::string& folder, const std::string& component)
{
    DIR* dir = ::opendir(folder.empty() ? "/" : folder.c_str());
    if (!dir) return {};
    std::string best;
    while (dirent* entry = ::readdir(dir)) {
        if (::strcasecmp(entry->d_name, component.c_str()) == 0) {
            if (best.empty() || best > entry->d_name) best = entry->d_name;
        }
    }
    ::closedir(dir);
    return best;
}

} // namespace

std::string currentFolder()
{
    std::lock_guard lock(g_folderMutex);
    if (g_currentFolder.empty()) return workingDirectory();
    return g_currentFolder;
}

std::string setCurrentFolder(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    std::lock_guard lock(g_folderMutex);
    std::string previous = std::move(g_currentFolder);
    g_currentFolder = std::move(folder);
    return previous;
}

std::string joinPath(std::string_view folder, std::string_view name)
{
    if (folder.empty()) return std::string(name);
    std::string out(folder);
    if (out.back() != '/') out += '/';
    out += name;
    return out;
}

std::string resolvePath(std::string_view spelled)
{
    std::string path(spelled);
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.empty()) return path;

    std::string resolved = path.front() == '/' ? std::string() : currentFolder();
    if (resolved == "/") resolved.clear();

    bool searching = true;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string::npos) end = path.size();
        std::string component = path.substr(pos, end - pos);
        pos = end + 1;
        if (component.empty() || component == ".") continue;
        if (component == "..") {
            size_t cut = resolved.rfind('/');
            resolved.erase(cut == std::string::npos ? 0 : cut);
            continue;
        }
        std::string candidate = resolved + "/" + component;
        if (searching && !exists(candidate)) {
            std::string match = findIgnoringCase(resolved, component);
            if (!match.empty()) {
                candidate = resolved + "/" + match;
            } else {
                // Nothing below a missing folder can exist either.
                searching = false;
            }
        }
        resolved = std::move(candidate);
    }
    if (path.back() == '/' && !resolved.empty()) resolved += '/';
    return resolved.empty() ? "/" : resolved;
}

bool fileExists(std::string_view path)
{
    if (path.empty()) return false;
    std::string p = resolvePath(path);
    struct stat st;
    if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return ::access(p.c_str(), R_OK) == 0;
}

bool isDirectory(std::string_view path)
{
    if (path.empty()) return false;
    struct stat st;
    return ::stat(resolvePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int64_t fileSize(std::string_view path)
{
    if (path.empty()) return -1;
    struct stat st;
    std::string p = resolvePath(path);
    if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<int64_t>(st.st_size);
}

bool removeFile(std::string_view path)
{
    std::string p = resolvePath(path);
    return ::unlink(p.c_str()) == 0 || errno == ENOENT;
}

bool isSymbolicLink(std::string_view path)
{
    if (path.empty()) return false;
    std::string p = resolvePath(path);
    while (p.size() > 1 && p.back() == '/') p.pop_back(); // "link/" names the link too
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string canonicalPath(std::string_view path)
{
    if (path.empty()) return {};
    char* real = ::realpath(resolvePath(path).c_str(), nullptr);
    if (!real) return {};
    std::string out = real;
    std::free(real);
    return out;
}

bool makeDirectory(std::string_view path)
{
    std::string p = resolvePath(path);
    for (size_t i = 1; i <= p.size(); ++i) {
        if (i == p.size() || p[i] == '/') {
            std::string part = p.substr(0, i);
            if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
        }
    }
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// Removes everything inside the open folder. Entries are listed first and removed afterwards, so
// the listing never runs over a folder that is changing under it.
bool removeContents(int folder)
{
    int listing = ::dup(folder);
    if (listing < 0) return false;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return false;
    }
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(dir);

    bool ok = true;
    for (const std::string& name : names) {
        struct stat st;
        if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = ok && errno == ENOENT;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            int inner = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inner < 0) {
                ok = false;
                continue;
            }
            bool emptied = removeContents(inner);
            ::close(inner);
            if (!emptied || ::unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0) ok = false;
        } else if (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT) {
            ok = false;
        }
    }
    return ok;
}

} // namespace

bool removeTree(std::string_view path)
{
    std::string p = resolvePath(path);
    // A trailing "/" would make the system follow a link given as the path.
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    int folder = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return false;
    bool ok = removeContents(folder);
    ::close(folder);
    return ok && ::rmdir(p.c_str()) == 0;
}

std::string homeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

bool fileModifiedTime(std::string_view path, std::time_t& when)
{
    struct stat st;
    if (path.empty() || ::stat(resolvePath(path).c_str(), &st) != 0) return false;
    when = st.st_mtime;
    return true;
}

bool touchFile(std::string_view path)
{
    int fd = ::open(resolvePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::futimens(fd, nullptr) == 0;
    ::close(fd);
    return ok;
}

FileLock probeFileLock(std::string_view path)
{
    int fd = ::open(resolvePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return FileLock::CannotOpen;
    bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd); // also drops the lock taken just now
    return held ? FileLock::HeldElsewhere : FileLock::Free;
}

bool matchesPattern(std::string_view name, std::string_view pattern)
{
    // Iterative wildcard match with one back-track point for the last "*".
    size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || lower(pattern[p]) == lower(name[n]))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

namespace {

std::vector<std::string> listEntries(std::string_view folder, std::string_view pattern, bool folders)
{
    std::vector<std::string> names;
    std::string dirPath = resolvePath(folder.empty() ? std::string_view(".") : folder);
    DIR* dir = ::opendir(dirPath.c_str());
    if (!dir) return names;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (!matchesPattern(name, pattern)) continue;
        struct stat st;
        if (::stat((dirPath + "/" + name).c_str(), &st) != 0) continue;
        if (folders ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode)) names.push_back(std::move(name));
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

std::vector<std::string> listFiles(std::string_view folder, std::string_view pattern)
{
    return listEntries(folder, pattern, false);
}

std::vector<std::string> listFolders(std::string_view folder, std::string_view pattern)
{
    return listEntries(folder, pattern, true);
}

bool readFile(std::string_view path, std::string& contents)
{
    contents.clear();
    std::string p = resolvePath(path);
    FILE* f = std::fopen(p.c_str(), "rb");
    if (!f) return false;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) contents.append(buffer, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

std::string createUniqueFile(std::string_view folder, std::string_view prefix, std::string_view suffix)
{
    std::string path = joinPath(resolvePath(folder), std::string(prefix) + "XXXXXX" + std::string(suffix));
    // mkstemps opens with O_CREAT | O_EXCL: an existing name or a link is never taken.
    int fd = ::mkstemps(path.data(), static_cast<int>(suffix.size()));
    if (fd < 0) return {};
    ::close(fd);
    return path;
}

namespace {

// Temporaries of a save are named after their target: "<name>.tmp.XXXXXX" in the same folder.
constexpr std::string_view kTemporaryMark = ".tmp.";
constexpr size_t kTemporaryRandom = 6; // the characters mkstemp puts in place of "XXXXXX"
constexpr size_t kNameMax = 255;      // bytes of one name in a folder

// The part of the target's name that its temporaries begin with: the whole name, or, for a name
// so long that the mark would take the temporary past the limit of a name, as much of it as
// leaves room (cut before a UTF-8 character), so that every name a folder takes can be saved.
std::string_view temporaryStem(std::string_view name)
{
    const size_t room = kNameMax - kTemporaryMark.size() - kTemporaryRandom;
    if (name.size() <= room) return name;
    size_t n = room;
    while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
    return name.substr(0, n);
}

bool isTemporaryOf(std::string_view entry, std::string_view name)
{
    const std::string_view stem = temporaryStem(name);
    if (entry.size() != stem.size() + kTemporaryMark.size() + kTemporaryRandom) return false;
    if (entry.substr(0, stem.size()) != stem || entry.substr(stem.size(), kTemporaryMark.size()) != kTemporaryMark)
        return false;
    for (char c : entry.substr(stem.size() + kTemporaryMark.size()))
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

// Whether the open file is still the one the path names.
bool samePlace(int fd, const std::string& path)
{
    struct stat open, named;
    return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

// Removes the temporaries that earlier saves of the target left behind when they were killed.
// A save holds a lock on its temporary from creation to rename, so a temporary whose lock can be
// taken has no writer any more; one that is being written is left alone.
void removeStaleTemporaries(const std::string& folder, std::string_view name)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (dirent* entry = ::readdir(dir)) {
        if (!isTemporaryOf(entry->d_name, name)) continue;
        const std::string path = folder + "/" + entry->d_name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && samePlace(fd, path))
            ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(dir);
}

// Makes the folder's entries durable: a rename is not safe from a power loss before this.
void syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// A new temporary beside the target (its folder and name given apart), locked for as long as it
// stays open.
int createTemporary(const std::string& folder, std::string_view name, std::string& temp)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        temp = folder + "/" + std::string(temporaryStem(name)) + std::string(kTemporaryMark) +
               std::string(kTemporaryRandom, 'X');
        const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0) return -1;
        // Another save's clean-up may have taken the new file for a stale one before it was
        // locked: then it is gone, and a fresh one is made.
        if (::flock(fd, LOCK_EX) == 0 && samePlace(fd, temp)) return fd;
        ::close(fd);
    }
    return -1;
}

// The target's folder and name, then a temporary beside it holding the contents, flushed to the
// disk and still open (locked) in fd. False when it cannot be made or written whole: nothing is
// left behind and errno tells why.
bool writeTemporary(std::string_view path, std::string_view contents, std::string& target, std::string& folder,
                    std::string& temp, int& fd)
{
    target = resolvePath(path);
    const size_t cut = target.rfind('/');
    folder = cut == std::string::npos ? "." : target.substr(0, cut == 0 ? 1 : cut);
    const std::string_view name = cut == std::string::npos ? std::string_view(target) : std::string_view(target).substr(cut + 1);
    if (name.size() > kNameMax) {
        errno = ENAMETOOLONG;
        return false;
    }
    removeStaleTemporaries(folder, name);

    fd = createTemporary(folder, name, temp);
    if (fd < 0) return false;

    // Keep the permissions of the file being replaced; new files get the usual 0644.
    struct stat st;
    ::fchmod(fd, ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);

    const char* data = contents.data();
    size_t left = contents.size();
    bool ok = true;
    while (left > 0) {
        ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    // The new contents reach the disk before they take the old file's name: a power loss leaves
    // the old file or the new one, never an empty or partial one.
    if (ok && ::fsync(fd) != 0) ok = false;
    if (!ok) {
        const int reason = errno;
        ::unlink(temp.c_str());
        ::close(fd);
        errno = reason;
        return false;
    }
    return true;
}

// The temporary goes; errno stays as the failure left it.
void dropTemporary(const std::string& temp, int fd)
{
    const int reason = errno;
    ::unlink(temp.c_str());
    ::close(fd);
    errno = reason;
}

} // namespace

bool writeFileAtomic(std::string_view path, std::string_view contents)
{
    return replaceFileAtomic(path, contents) == AtomicWrite::Done;
}

AtomicWrite replaceFileAtomic(std::string_view path, std::string_view contents)
{
    std::string target, folder, temp;
    int fd = -1;
    if (!writeTemporary(path, contents, target, folder, temp, fd)) return AtomicWrite::WriteFailed;
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        dropTemporary(temp, fd);
        return AtomicWrite::RenameFailed;
    }
    ::close(fd); // the lock goes with it
    syncFolder(folder);
    return AtomicWrite::Done;
}

NewFileWrite writeNewFileAtomic(std::string_view path, std::string_view contents)
{
    std::string target, folder, temp;
    int fd = -1;
    if (!writeTemporary(path, contents, target, folder, temp, fd)) return NewFileWrite::Failed;
    // The temporary takes the name only where none is: one step that fails when the name exists.
    bool placed = ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0;
    if (!placed && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
        // A file system without that rename: a second link to the temporary does the same.
        placed = ::link(temp.c_str(), target.c_str()) == 0;
        if (placed) {
            ::unlink(temp.c_str());
        } else if (errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK) {
            // Nor links (FAT): a look before the rename, the best such a file system allows.
            if (::access(target.c_str(), F_OK) == 0 || errno != ENOENT) {
                errno = EEXIST;
            } else {
                placed = ::rename(temp.c_str(), target.c_str()) == 0;
            }
        }
    }
    if (!placed) {
        const bool exists = errno == EEXIST;
        dropTemporary(temp, fd);
        return exists ? NewFileWrite::Exists : NewFileWrite::Failed;
    }
    ::close(fd);
    syncFolder(folder);
    return NewFileWrite::Done;
}

} // namespace platform::sys
