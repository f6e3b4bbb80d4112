#pragma once
// What the course windows ask of a file chooser. The caller that opens them hands in the chooser
// (the program's own open and save dialog; a script in tests); without one nothing is asked and
// the question counts as cancelled.

#include <functional>
#include <optional>
#include <string>

struct FileRequest {
    std::string title;
    // Descriptions and patterns, each followed by '^': "3D Courses^*.3dc^CSV Files^*.csv^".
    std::string filter;
    int filterIndex = 1; // the filter shown first, from 1
    std::string folder;  // where the chooser starts
    std::string extension;
    bool save = false;   // a save box (asks before overwriting) rather than an open box
};

// The full path chosen; nothing when the user cancelled.
using FileChooser = std::function<std::optional<std::string>(const FileRequest&)>;
