/*
 * Drives a modal box for picking a file to open or save. The constructor lays out the controls and
 * binds their handlers; onInit loads the request and goes through enter, which sets m_folder, to
 * fill, which rebuilds m_entries and the list together. Row numbers of the list are used as
 * indexes into m_entries, so the two must change together. accept is the one way to a chosen path:
 * it sets m_path and ends the dialog, after which chooseFile reads the result.
 */
#include "platform/ui/filechooser.h"

#include "platform/sys/files.h"
#include "platform/ui/messagebox.h"

#include <algorithm>

namespace platform::ui {
namespace {

constexpr int kWidth = 300;
constexpr int kHeight = 182;
constexpr int kFolderWidth = 210;

// Strips spaces and tabs only; a text of nothing else gives an empty string.
std::string trimmed(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::vector<std::string> split(std::string_view text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // The <= keeps the empty part after a closing separator: "a^" gives "a" and "". An empty text
    // gives one empty part.
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        parts.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The folder above; the root stays.
std::string parentOf(const std::string& folder)
{
    size_t slash = folder.find_last_of('/');
    // The folder of "/home" is "/"; cutting at position 0 would leave an empty path.
    if (slash == std::string::npos || slash == 0) {
        return "/";
    }
    return folder.substr(0, slash);
}

// The folder's text as it fits its place: the end of a long path, after "...".
std::string shownFolder(const std::string& folder)
{
    // 210 / 4 lets 52 characters through. A path of 60 keeps its last 49 after the three dots, 52
    // again.
    const size_t fits = kFolderWidth / 4;
    if (folder.size() <= fits) {
        return folder;
    }
    return "..." + folder.substr(folder.size() - (fits - 3));
}

bool validName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

} // namespace

std::vector<FileFilter> parseFileFilter(std::string_view text)
{
    std::vector<std::string> parts = split(text, '^');
    std::vector<FileFilter> filters;
    // An odd part at the end has no partner and is left out: "Course File^*.crs^" splits into
    // three parts and gives one pair.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty() && parts[i + 1].empty()) {
            break; // the double end of the list
        }
        // A pair without a pattern is skipped, so filter numbers count the pairs kept, not the
        // pairs written.
        if (!parts[i + 1].empty()) {
            filters.push_back({parts[i], parts[i + 1]});
        }
    }
    return filters;
}

// The base class is initialised first, so the title is read before the request is moved from.
// m_filters reads m_request and must stay declared after it.
FileChooser::FileChooser(FileRequest request)
    : DialogModel(request.title.empty() ? (request.save ? "Save As" : "Open") : request.title, kWidth, kHeight),
      m_request(std::move(request)), m_filters(parseFileFilter(m_request.filter))
{
    add(ControlKind::Static, kIdStatic, "Look in:", {7, 7, 40, 10});
    add(ControlKind::Static, IDC_FOLDER, "", {48, 7, kFolderWidth, 10});
    add(ControlKind::Button, IDC_UP, "Up", {262, 4, 31, 14});
    add(ControlKind::ListBox, IDC_LIST, "", {7, 22, 286, 116});
    add(ControlKind::Static, kIdStatic, "File name:", {7, 146, 50, 10});
    add(ControlKind::Edit, IDC_NAME, "", {60, 145, 172, 12});
    add(ControlKind::DefaultButton, kIdOk, m_request.save ? "&Save" : "&Open", {240, 144, 53, 14});
    add(ControlKind::Static, kIdStatic, "Files of type:", {7, 164, 52, 10});
    add(ControlKind::ComboBox, IDC_TYPE, "", {60, 163, 172, 12});
    add(ControlKind::Button, kIdCancel, "Cancel", {240, 162, 53, 14});
    setCloseBox(true);

    onClick(IDC_UP, [this] { enter(parentOf(m_folder)); });
    on(IDC_TYPE, Notify::SelectionChanged, [this] { fill(); });
    on(IDC_LIST, Notify::SelectionChanged, [this] { chooseEntry(); });
    on(IDC_LIST, Notify::DoubleClicked, [this] {
        int index = selection(IDC_LIST);
        if (isFolderEntry(index)) {
            // The entry ends in "/", which is cut off before joining.
            enter(sys::joinPath(m_folder, m_entries[static_cast<size_t>(index)].substr(
                                              0, m_entries[static_cast<size_t>(index)].size() - 1)));
        } else {
            accept();
        }
    });
    onClick(kIdOk, [this] { accept(); });
}

int FileChooser::filterIndex() const
{
    // No selection (-1) counts as the first row, so with filters the result is at least 1 and fill
    // can subtract 1 from it.
    return m_filters.empty() ? 0 : std::max(selection(IDC_TYPE), 0) + 1;
}

void FileChooser::onInit()
{
    // A box run again and cancelled must not return the path of the run before.
    m_path.clear();
    std::vector<std::string> types;
    for (const FileFilter& f : m_filters) {
        types.push_back(f.description);
    }
    setItems(IDC_TYPE, types);
    const int index = m_request.filterIndex;
    // Numbers from 1 become rows from 0: of three types, 2 selects row 1, while 0 or 4 selects row
    // 0. This comes before enter, because fill reads the selection.
    setSelection(IDC_TYPE, index >= 1 && index <= static_cast<int>(types.size()) ? index - 1 : 0);
    setEnabled(IDC_TYPE, !types.empty());
    setText(IDC_NAME, m_request.fileName);
    std::string start = m_request.folder.empty() ? sys::currentFolder() : sys::resolvePath(m_request.folder);
    enter(sys::isDirectory(start) ? start : sys::currentFolder());
}

void FileChooser::enter(const std::string& folder)
{
    m_folder = folder;
    // "/a//" becomes "/a" and "/" stays; parentOf needs this, as it cuts at the last slash.
    while (m_folder.size() > 1 && m_folder.back() == '/') {
        m_folder.pop_back();
    }
    setText(IDC_FOLDER, shownFolder(m_folder));
    fill();
}

void FileChooser::fill()
{
    m_entries.clear();
    for (const std::string& name : sys::listFolders(m_folder)) {
        m_entries.push_back(name + "/");
    }
    std::vector<std::string> files;
    if (m_filters.empty()) {
        files = sys::listFiles(m_folder, "*");
    } else {
        const FileFilter& filter = m_filters[static_cast<size_t>(filterIndex() - 1)];
        for (const std::string& pattern : split(filter.patterns, ';')) {
            std::string p = trimmed(pattern);
            if (p.empty()) {
                // A pattern text ending in ";" yields an empty last part.
                continue;
            }
            for (std::string& name : sys::listFiles(m_folder, p)) {
                // A file matching two patterns, as with "*.crs;a*", is listed once.
                if (std::find(files.begin(), files.end(), name) == files.end()) {
                    files.push_back(std::move(name));
                }
            }
        }
        // The matches were gathered pattern by pattern, so the order is made only here.
        std::sort(files.begin(), files.end());
    }
    m_entries.insert(m_entries.end(), files.begin(), files.end());
    setItems(IDC_LIST, m_entries);
}

bool FileChooser::isFolderEntry(int index) const
{
    // The range check also takes in -1, the row when nothing is selected.
    return index >= 0 && index < static_cast<int>(m_entries.size()) && m_entries[static_cast<size_t>(index)].back() == '/';
}

void FileChooser::chooseEntry()
{
    int index = selection(IDC_LIST);
    // Selecting a folder leaves the typed name alone.
    if (index >= 0 && !isFolderEntry(index)) {
        setText(IDC_NAME, m_entries[static_cast<size_t>(index)]);
    }
}

void FileChooser::accept()
{
    std::string name = trimmed(text(IDC_NAME));
    if (name.empty()) {
        int index = selection(IDC_LIST);
        if (isFolderEntry(index)) {
            const std::string& entry = m_entries[static_cast<size_t>(index)];
            // The argument is a new string, made before fill clears m_entries and leaves entry
            // dangling.
            enter(sys::joinPath(m_folder, entry.substr(0, entry.size() - 1)));
        }
        return;
    }
    if (!validName(name)) {
        messageBox("\"" + name + "\" is not a valid file name.", title(), Buttons::Ok, Icon::Warning);
        return;
    }
    // Tested before the extension is added, so that typing "maps" enters a folder of that name
    // instead of looking for "maps.crs".
    if (sys::isDirectory(sys::joinPath(m_folder, name))) {
        setText(IDC_NAME, "");
        enter(sys::joinPath(m_folder, name));
        return;
    }
    // A dot anywhere counts as an extension: "course" becomes "course.crs", "course.v2" stays.
    if (name.find('.') == std::string::npos && !m_request.defaultExtension.empty()) {
        name += "." + m_request.defaultExtension;
    }
    std::string path = sys::joinPath(m_folder, name);
    if (!m_request.save && m_request.fileMustExist && !sys::fileExists(path)) {
        messageBox("\"" + name + "\" was not found.", title(), Buttons::Ok, Icon::Warning);
        return;
    }
    // The question is asked only if the file exists; an answer other than Yes keeps the box open
    // with the name still in it.
    if (m_request.save && m_request.overwritePrompt && sys::fileExists(path) &&
        messageBox("\"" + name + "\" already exists.\nDo you want to replace it?", title(), Buttons::YesNo,
                   Icon::Warning, 1) != Answer::Yes) {
        return;
    }
    setText(IDC_NAME, name);
    m_path = std::move(path);
    end(kEndOk);
}

std::optional<std::string> chooseFile(const FileRequest& request, int* filterIndex)
{
    FileChooser chooser(request);
    int result = runDialog(chooser);
    // Written on cancel too, so the caller can keep the filter last chosen.
    if (filterIndex) {
        *filterIndex = chooser.filterIndex();
    }
    if (result != kEndOk || chooser.path().empty()) {
        return std::nullopt;
    }
    return chooser.path();
}

} // namespace platform::ui
