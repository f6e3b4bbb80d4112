/*
 * Runs two list dialogs that leave a file name, a path and a code telling the caller how the file
 * was picked. Both take folders and file patterns from one table. A radio click changes the type
 * and refills the list; a pick or a typed name sets m_FileName, and UpdatePath then derives m_Path
 * from it, so the name must be set first. Import and Export bypass that step and keep the path the
 * file box returned. Each successful route closes with end(kEndOk), after which the caller reads
 * the getters.
 */
#include "app/dialogs/dlgfilelist.h"

#include "course/_course.h"
#include "foundation/ini.h"
#include "foundation/text.h"
#include "platform/sys/files.h"
#include "platform/ui/filechooser.h"
#include "platform/ui/messagebox.h"

#include <algorithm>

namespace ui = platform::ui;
using ui::Control;
using ui::ControlKind;

namespace {

struct Pattern {
    const char* folder;
    const char* files;
};
// Indexed by DlgFileList::Type, so the order must stay course, performance, report. The save
// dialog uses just the first two entries.
const Pattern kPatterns[3] = {
    {".\\Courses", "*.3dc"},
    {".\\Rider Performance", "*.3dp"},
    {".\\reports", "*.html"},
};

constexpr const char* kTextCourseFilter = "Course File^*.crs^";
constexpr const char* kTextCourseSaveFilter = "Course File (*.crs)^*.crs^";

std::vector<std::string> listOf(const Pattern& pattern)
{
    return platform::sys::listFiles(platform::sys::resolvePath(pattern.folder), pattern.files);
}

std::string fileNameOf(const std::string& path)
{
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderOf(const std::string& path)
{
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The path of a name in a pattern's folder, spelled as the program spells its paths.
std::string pathIn(const Pattern& pattern, const std::string& name)
{
    return std::string(pattern.folder) + "\\" + name;
}

} // namespace

// ---- Load ------------------------------------------------------------------------------------

DlgFileList::DlgFileList(const char* title)
    : DialogModel(title ? title : "Load File", 222, 134), m_Ini(std::make_unique<Ini>("load.ini"))
{
    m_Type = m_Ini->GetInt("options", "type", "0", true);
    // m_Type indexes kPatterns in UpdatePath and FillList, so a stored value such as 7 has to
    // become 0 before its first use below.
    if (m_Type < TYPE_COURSE || m_Type > TYPE_REPORT) {
        m_Type = TYPE_COURSE;
        m_Ini->SetInt("options", "type", m_Type);
    }
    m_ImportFolder = kPatterns[TYPE_COURSE].folder;
    UpdatePath();

    add(ControlKind::ListBox, IDC_LIST, "", {7, 7, 150, 120});
    add(ControlKind::DefaultButton, ui::kIdOk, m_OkText, {164, 7, 50, 14});
    add(ControlKind::Button, IDC_BROWSE, "Browse...", {164, 25, 50, 14});
    add(ControlKind::Button, ui::kIdCancel, "&Cancel", {164, 43, 50, 14});
    add(ControlKind::RadioButton, IDC_COURSE, "Course", {164, 66, 54, 10}).group = 1;
    add(ControlKind::RadioButton, IDC_PERFORMANCE, "Performance", {164, 78, 54, 10}).group = 1;
    add(ControlKind::RadioButton, IDC_REPORT, "Report", {164, 90, 54, 10}).group = 1;
    add(ControlKind::Button, IDC_IMPORT, "&Import", {164, 108, 50, 14});
    setPlacement({ui::Placement::Kind::TopRight, 0, 0});

    onClick(ui::kIdOk, [this] { Take(); });
    on(IDC_LIST, ui::Notify::DoubleClicked, [this] { Take(); });
    for (int id : {IDC_COURSE, IDC_PERFORMANCE, IDC_REPORT}) {
        onClick(id, [this] { ChooseType(); });
    }
    onClick(IDC_IMPORT, [this] { Import(); });
    onClick(IDC_BROWSE, [this] { Browse(); });
}

DlgFileList::~DlgFileList()
{
    if (m_Type < TYPE_COURSE || m_Type > TYPE_REPORT) {
        m_Type = TYPE_COURSE;
    }
    m_Ini->SetInt("options", "type", m_Type);
}

void DlgFileList::SetFileName(const char* path)
{
    // Cuts the name to 259 characters, one less than kPathSize. A null path counts as empty and
    // leaves m_Path as the folder with a trailing separator.
    m_FileName = fileNameOf(path ? path : "").substr(0, kPathSize - 1);
    UpdatePath();
}

void DlgFileList::UpdatePath()
{
    m_Path = pathIn(kPatterns[m_Type], m_FileName);
}

void DlgFileList::onInit()
{
    const int radios[3] = {IDC_COURSE, IDC_PERFORMANCE, IDC_REPORT};
    for (int i = 0; i < 3; ++i) {
        setChecked(radios[i], i == m_Type);
    }
    FillList();
}

void DlgFileList::FillList()
{
    std::vector<std::string> names = listOf(kPatterns[m_Type]);
    setItems(IDC_LIST, names);
    setSelection(IDC_LIST, findItem(IDC_LIST, m_FileName));
}

// With nothing selected the dialog stays open and nothing changes. Otherwise UpdatePath joins the
// name to the folder of the current type: "ride.3dp" under TYPE_PERFORMANCE gives ".\Rider
// Performance\ride.3dp".
void DlgFileList::Take()
{
    const int chosen = selection(IDC_LIST);
    const Control* list = control(IDC_LIST);
    if (chosen < 0 || !list) {
        return;
    }
    m_FileName = list->items[static_cast<size_t>(chosen)];
    m_Source = SOURCE_LIST;
    UpdatePath();
    end(ui::kEndOk);
}

void DlgFileList::ChooseType()
{
    const int checkedId = checkedRadio(1);
    m_Type = checkedId == IDC_PERFORMANCE ? TYPE_PERFORMANCE : checkedId == IDC_REPORT ? TYPE_REPORT : TYPE_COURSE;
    m_Ini->SetInt("options", "type", m_Type);
    FillList();
}

void DlgFileList::Import()
{
    ui::FileRequest request;
    request.filter = kTextCourseFilter;
    request.defaultExtension = "crs";
    request.folder = m_ImportFolder;
    request.fileMustExist = true;
    std::optional<std::string> chosen = ui::chooseFile(request);
    if (!chosen) {
        return;
    }
    // Stored as it is, without UpdatePath, since the file may lie outside the listed folders. Its
    // folder is remembered, so the next import by this object starts there.
    m_Path = *chosen;
    m_ImportFolder = folderOf(*chosen);
    m_FileName = fileNameOf(*chosen);
    m_Source = SOURCE_IMPORT;
    end(ui::kEndOk);
}

void DlgFileList::Browse()
{
    m_FileName = "Browse";
    UpdatePath();
    // Relies on the browse sources following each other in Type order: 101 + 1 gives
    // SOURCE_BROWSE_PERFORMANCE. The name "Browse" is a placeholder, not a chosen file.
    m_Source = SOURCE_BROWSE_COURSE + m_Type;
    end(ui::kEndOk);
}

// ---- Save ------------------------------------------------------------------------------------

DlgFileListSave::DlgFileListSave(const char* title, const _Course& course)
    : DialogModel(title ? title : "Save File", 264, 142), m_Course(course)
{
    UpdatePath();
    add(ControlKind::ListBox, IDC_LIST, "", {7, 7, 150, 108});
    add(ControlKind::Edit, IDC_NAME, "", {7, 122, 150, 12}).limit = 259;
    add(ControlKind::DefaultButton, ui::kIdOk, m_OkText, {164, 7, 50, 14});
    add(ControlKind::Button, IDC_BROWSE, "Browse...", {164, 25, 50, 14});
    add(ControlKind::Button, IDC_EXPORT, "Export", {164, 43, 50, 14});
    add(ControlKind::Button, ui::kIdCancel, "&Cancel", {164, 61, 50, 14});
    add(ControlKind::RadioButton, IDC_COURSE, "Course", {164, 84, 94, 10}).group = 1;
    add(ControlKind::RadioButton, IDC_RIDER_1, "Performance Rider #1", {164, 96, 94, 10}).group = 1;
    add(ControlKind::RadioButton, IDC_RIDER_2, "Performance Rider #2", {164, 108, 94, 10}).group = 1;
    setPlacement({ui::Placement::Kind::TopRight, 0, 0});

    onClick(ui::kIdOk, [this] { Save(); });
    on(IDC_LIST, ui::Notify::DoubleClicked, [this] { Save(); });
    // Copies the picked entry to the name box, because Save reads the name from that box and not
    // from the list.
    on(IDC_LIST, ui::Notify::SelectionChanged, [this] {
        const int chosen = selection(IDC_LIST);
        if (chosen >= 0) {
            m_FileName = control(IDC_LIST)->items[static_cast<size_t>(chosen)];
            setText(IDC_NAME, m_FileName);
            UpdatePath();
        }
    });
    on(IDC_NAME, ui::Notify::Changed, [this] { NameChanged(); });
    on(IDC_NAME, ui::Notify::FocusLost, [this] {
        m_FileName = ForceExtension(text(IDC_NAME), m_Extension);
        UpdatePath();
    });
    for (int id : {IDC_COURSE, IDC_RIDER_1, IDC_RIDER_2}) {
        onClick(id, [this] { ChooseType(); });
    }
    onClick(IDC_EXPORT, [this] { Export(); });
    onClick(IDC_BROWSE, [this] {
        m_FileName = "Browse";
        // Keeps the rider in the result: 1 becomes 5, 2 becomes 6, anything else 4. These values
        // match no radio button; onInit sets a plain type again.
        m_Type = m_Type == TYPE_RIDER_1 ? TYPE_BROWSE_RIDER_1 : m_Type == TYPE_RIDER_2 ? TYPE_BROWSE_RIDER_2
                                                                                      : TYPE_BROWSE_COURSE;
        end(ui::kEndOk);
    });
}

// Only the last dot counts: with "3dc", both "hill" and "hill.crs" give "hill.3dc", but "lap.2"
// becomes "lap.3dc".
std::string DlgFileListSave::ForceExtension(const std::string& name, const std::string& extension)
{
    const size_t dot = name.rfind('.');
    return (dot == std::string::npos ? name + "." : name.substr(0, dot + 1)) + extension;
}

// The blank test looks at the part before the last dot, so ".3dc" and "  .3dc" are refused. The
// separator and ".." tests look at the whole text, since UpdatePath appends the name to a folder
// unchecked.
bool DlgFileListSave::ValidName(const std::string& typed)
{
    const std::string stem = typed.substr(0, typed.rfind('.'));
    return stem.find_first_not_of(" \t") != std::string::npos && typed.find_first_of("/\\") == std::string::npos &&
           typed.find("..") == std::string::npos;
}

void DlgFileListSave::SetFileName(const char* path)
{
    m_FileName = fileNameOf(path ? path : "");
    UpdatePath();
}

// Chooses the folder by m_Extension, not m_Type, because both riders share the performance folder
// and m_Type can also hold browse and export values.
void DlgFileListSave::UpdatePath()
{
    m_Path = pathIn(kPatterns[m_Extension == "3dc" ? 0 : 1], m_FileName);
}

void DlgFileListSave::onInit()
{
    // The type is worked out afresh from the course, which replaces any browse or export value
    // left in m_Type by an earlier run.
    const bool perf0 = m_Course.HasPerf(0), perf1 = m_Course.HasPerf(1);
    setEnabled(IDC_RIDER_1, perf0);
    setEnabled(IDC_RIDER_2, perf1);
    setEnabled(IDC_EXPORT, m_Course.IsComplete());
    // The first rider whose performance the course holds; a disabled choice is never checked.
    m_Type = perf0 ? TYPE_RIDER_1 : perf1 ? TYPE_RIDER_2 : TYPE_COURSE;
    const int radios[3] = {IDC_COURSE, IDC_RIDER_1, IDC_RIDER_2};
    for (int i = 0; i < 3; ++i) {
        setChecked(radios[i], i == m_Type);
    }
    FillList();
}

void DlgFileListSave::FillList()
{
    const Pattern& pattern = kPatterns[m_Type == TYPE_COURSE ? 0 : 1];
    // Must be set before UpdatePath below, which picks the folder from it.
    m_Extension = m_Type == TYPE_COURSE ? "3dc" : "3dp";
    setItems(IDC_LIST, listOf(pattern));
    const int found = findItem(IDC_LIST, m_FileName);
    setSelection(IDC_LIST, found);
    // A name that is not in the list, as may happen after switching from courses to performances,
    // empties the box; m_FileName itself is kept.
    setText(IDC_NAME, found >= 0 ? control(IDC_LIST)->items[static_cast<size_t>(found)] : std::string());
    UpdatePath();
}

void DlgFileListSave::NameChanged()
{
    const std::string typed = text(IDC_NAME);
    const Control* list = control(IDC_LIST);
    if (typed.empty() || !list) {
        return;
    }
    // Selects the first entry that begins with the text typed, whatever its case: "hi" finds
    // "Hill.3dc". With no match the selection stays as it was.
    for (size_t i = 0; i < list->items.size(); ++i) {
        if (findNoCase(list->items[i], typed) == 0) {
            setSelection(IDC_LIST, static_cast<int>(i));
            return;
        }
    }
}

void DlgFileListSave::Save()
{
    const std::string typed = text(IDC_NAME);
    if (!ValidName(typed)) {
        ui::messageBox("\"" + typed + "\" is not a valid file name.", "Error", ui::Buttons::Ok, ui::Icon::Error);
        return;
    }
    // The test for an existing file needs the final name, so extension and path come first: "hill"
    // for a course becomes ".\Courses\hill.3dc". Any answer but Yes returns to the open dialog.
    m_FileName = ForceExtension(typed, m_Extension);
    UpdatePath();
    if (platform::sys::fileExists(platform::sys::resolvePath(m_Path))) {
        const std::string question = "\"" + m_FileName + "\" exists. Do you want to overwrite?";
        if (ui::messageBox(question, "Question", ui::Buttons::YesNo, ui::Icon::Question) != ui::Answer::Yes) {
            return;
        }
    }
    end(ui::kEndOk);
}

void DlgFileListSave::ChooseType()
{
    const int checkedId = checkedRadio(1);
    m_Type = checkedId == IDC_RIDER_1 ? TYPE_RIDER_1 : checkedId == IDC_RIDER_2 ? TYPE_RIDER_2 : TYPE_COURSE;
    FillList();
}

// The file box asks about overwriting and supplies the whole path, so neither ValidName nor
// UpdatePath is used. Cancelling it leaves the dialog open and m_Type unchanged.
void DlgFileListSave::Export()
{
    ui::FileRequest request;
    request.filter = kTextCourseSaveFilter;
    request.defaultExtension = "crs";
    request.save = true;
    request.overwritePrompt = true;
    std::optional<std::string> chosen = ui::chooseFile(request);
    if (!chosen) {
        return;
    }
    m_Path = *chosen;
    m_FileName = fileNameOf(*chosen);
    m_Type = TYPE_EXPORT;
    end(ui::kEndOk);
}
