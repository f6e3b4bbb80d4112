#pragma once
// The program's open and save file box: a dialog on the dialog contract over the folder listing of
// platform/sys. It lists the sub-folders of the folder shown (a trailing "/" marks them) and the
// files that match the chosen filter; a double click enters a folder or takes a file, "Up" goes to
// the parent folder. The name typed is a name in the folder shown, never a path: a name holding a
// "/" or "\" or being "." or ".." is refused, so nothing typed leads elsewhere. The box never
// changes the process's current folder; it shows the folder it is given.
//
// The filter is one text of description and pattern pairs separated by "^" ("Course File^*.crs^");
// a pattern may hold several patterns separated by ";". OK takes the name typed (a name without an
// extension gets the default one), refuses a missing file when the file must exist and asks before
// replacing an existing one when it should; the path chosen is the folder joined with the name.
//
// GUI thread only.

#include "platform/ui/dialog.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {

struct FileFilter {
    std::string description;
    std::string patterns; // ";"-separated
};

// The pairs of a "^"-separated filter text; a description without its pattern is dropped.
std::vector<FileFilter> parseFileFilter(std::string_view text);

struct FileRequest {
    std::string title;            // empty: "Open" or "Save As"
    std::string filter;           // "^"-separated pairs; empty: every file
    int filterIndex = 1;          // the pair chosen first, from 1; another number chooses the first
    std::string folder;           // the folder shown first; empty or missing: the current folder
    std::string fileName;         // the name shown first
    std::string defaultExtension; // without the dot; empty: none
    bool save = false;
    bool fileMustExist = false;
    bool overwritePrompt = false;
};

class FileChooser : public DialogModel {
public:
    enum ControlId : int {
        IDC_FOLDER = 101, // the folder shown
        IDC_UP = 102,
        IDC_LIST = 103,
        IDC_NAME = 104,
        IDC_TYPE = 105,
    };

    explicit FileChooser(FileRequest request);

    // The folder shown (absolute).
    const std::string& folder() const { return m_folder; }
    // The path chosen once the box ended with OK.
    const std::string& path() const { return m_path; }
    // The filter chosen, from 1 (0 when the box has no filter).
    int filterIndex() const;
    // The names listed, folders first ("name/"), then the files.
    const std::vector<std::string>& entries() const { return m_entries; }

protected:
    void onInit() override;

private:
    void enter(const std::string& folder);
    void fill();
    void chooseEntry();
    void accept();
    bool isFolderEntry(int index) const;

    FileRequest m_request;
    std::vector<FileFilter> m_filters;
    std::string m_folder;
    std::string m_path;
    std::vector<std::string> m_entries;
};

// Shows the box; the path chosen, or nothing when it was cancelled. *filterIndex, when given,
// receives the filter chosen.
std::optional<std::string> chooseFile(const FileRequest& request, int* filterIndex = nullptr);

} // namespace platform::ui
