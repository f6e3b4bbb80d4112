/*
 * Edits path text in place by finding the last separator and the last dot, and puts bare course
 * and performance names into their folders. A dot counts as an extension only when it lies after
 * the last separator, and the extension functions share that one test.
 */
#include "foundation/paths.h"

#include "foundation/ascii.h"
#include "foundation/globals.h"

namespace {

// The position of the last separator, or npos.
size_t lastSeparator(std::string_view path) { return path.find_last_of("\\/"); }

// The position of the "." that starts the extension (only in the last component), or npos.
size_t extensionDot(std::string_view path)
{
    size_t dot = path.rfind('.');
    if (dot == std::string_view::npos) return dot;
    size_t sep = lastSeparator(path);
    // In "dir.x/file" the dot belongs to the folder, so there is no extension.
    if (sep != std::string_view::npos && dot < sep) return std::string_view::npos;
    return dot;
}

} // namespace

std::string& resolveCoursePath(std::string_view name, std::string& out)
{
    std::string result(name);
    size_t dot = name.rfind('.');
    if (lastSeparator(name) == std::string_view::npos && dot != std::string_view::npos &&
        !g_performanceDir.empty() && !g_coursesDir.empty()) {
        const std::string& folder = ascii::equalNoCase(name.substr(dot + 1), "3dp") ? g_performanceDir : g_coursesDir;
        result = folder + "\\" + result;
    }
    // out is assigned last, so name may be a view of out's own text.
    out = std::move(result);
    return out;
}

int stripExtension(std::string& path)
{
    size_t dot = extensionDot(path);
    if (dot == std::string::npos) return -1;
    path.resize(dot);
    return int(dot);
}

void keepExtension(std::string& path)
{
    size_t dot = extensionDot(path);
    path = dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

void changeExtension(std::string& path, std::string_view extension)
{
    stripExtension(path);
    if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
    // The dot is added even for an empty extension: "a.txt" becomes "a.".
    path += '.';
    path += extension;
}

void stripFileName(std::string& path)
{
    size_t sep = lastSeparator(path);
    // The separator goes too: "C:\x" becomes "C:".
    if (sep != std::string::npos) path.resize(sep);
}

void stripFolder(std::string& path)
{
    size_t sep = lastSeparator(path);
    if (sep != std::string::npos) path.erase(0, sep + 1);
}

std::string stripFolderShared(std::string_view path)
{
    std::string copy(path);
    stripFolder(copy);
    return copy;
}
