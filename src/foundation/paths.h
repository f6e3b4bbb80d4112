#pragma once
// Path text: extensions, folders and file names, and where a bare course or performance file
// name belongs. Folder separators may be "\\" (as the program's files spell them) or "/"; nothing
// here touches the file system.

#include <string>
#include <string_view>

// A course or performance file name as the program knows it: a name with a folder stays itself;
// a bare name with an extension goes into g_performanceDir (extension "3dp", any case) or
// g_coursesDir (any other), or stays itself while either folder is unset; a bare name without an
// extension stays itself. Returns out.
std::string& resolveCoursePath(std::string_view name, std::string& out);

// The extension is the text after the last "." of the last path component.
// Cuts the path before it; returns the index of the "." or -1 (path unchanged).
int stripExtension(std::string& path);
// Replaces the path by its extension (empty when it has none).
void keepExtension(std::string& path);
// Replaces the extension (or adds one); the new one may be given with or without its ".".
void changeExtension(std::string& path, std::string_view extension);
// Cuts the path at its last separator, leaving the folder; a bare name is unchanged.
void stripFileName(std::string& path);
// Keeps what follows the last separator; a bare name is unchanged.
void stripFolder(std::string& path);
std::string stripFolderShared(std::string_view path);
