#pragma once
// The editor's Load and Save lists, shown at the top right of the screen instead of file boxes.
//
// DlgFileList ("Load File") lists the courses (.\Courses\*.3dc), the performances
// (.\Rider Performance\*.3dp) or the HTML reports (.\reports\*.html); the type chosen is kept in
// load.ini (section options, key type; a stored type outside 0..2 reads as 0 and is written
// back so). "&Load" or a double click takes the entry chosen, "Browse..." asks the caller for a
// file box, "&Import" takes a text course (.crs) through the file box. GetSource tells which.
//
// DlgFileListSave ("Save File") lists courses or performances and takes the name typed, forcing
// its extension to .3dc or .3dp; a name holding a folder separator or ".." is refused, and an
// existing file is replaced only when the user agrees. "Browse..." asks the caller for a file box,
// "Export" writes a text course through the file box. GetType tells which.
//
// Each object is kept for the program's life and reused, so the last choices stay selected.

#include "platform/ui/dialog.h"

#include <memory>
#include <string>
#include <vector>

class Ini;
class _Course;

class DlgFileList : public platform::ui::DialogModel {
public:
    enum ControlId {
        IDC_LIST = 1052,
        IDC_BROWSE = 1211,
        IDC_COURSE = 1184,
        IDC_PERFORMANCE = 1090,
        IDC_REPORT = 1227,
        IDC_IMPORT = 1142,
    };
    enum Type { TYPE_COURSE = 0, TYPE_PERFORMANCE = 1, TYPE_REPORT = 2 };
    enum Source {
        SOURCE_LIST = 100,
        SOURCE_BROWSE_COURSE = 101,
        SOURCE_BROWSE_PERFORMANCE = 102,
        SOURCE_BROWSE_REPORT = 103,
        SOURCE_IMPORT = 104,
    };
    static constexpr int kPathSize = 260;

    // Opens load.ini in the current folder; a null title gives "Load File".
    explicit DlgFileList(const char* title = nullptr);
    // Writes the type back to load.ini.
    ~DlgFileList() override;

    int DoModal() { return platform::ui::runDialog(*this); }
    // The file name: the part of the path after its last "\" (or "/").
    void SetFileName(const char* path);
    const char* GetFileName() const { return m_FileName.c_str(); }
    // The folder of the type and the name (".\Courses\name.3dc"), or the text course imported.
    const char* GetPath() const { return m_Path.c_str(); }
    int GetType() const { return m_Type; }
    int GetSource() const { return m_Source; }
    // The names listed for the current type, in name order.
    void FillList();

protected:
    void onInit() override;

private:
    void UpdatePath();
    void Take();
    void ChooseType();
    void Import();
    void Browse();

    std::unique_ptr<Ini> m_Ini;
    std::string m_OkText = "&Load";
    std::string m_FileName;
    std::string m_Path;
    std::string m_ImportFolder;
    int m_Type = TYPE_COURSE;
    int m_Source = SOURCE_BROWSE_COURSE;
};

class DlgFileListSave : public platform::ui::DialogModel {
public:
    enum ControlId {
        IDC_LIST = 1052,
        IDC_COURSE = 1184,
        IDC_RIDER_1 = 1090,
        IDC_RIDER_2 = 1091,
        IDC_NAME = 1083,
        IDC_BROWSE = 1211,
        IDC_EXPORT = 1143,
    };
    enum Type {
        TYPE_COURSE = 0,
        TYPE_RIDER_1 = 1,
        TYPE_RIDER_2 = 2,
        TYPE_EXPORT = 3,
        TYPE_BROWSE_COURSE = 4,
        TYPE_BROWSE_RIDER_1 = 5,
        TYPE_BROWSE_RIDER_2 = 6,
    };

    // The course whose performances and completeness the dialog offers as it opens.
    DlgFileListSave(const char* title, const _Course& course);

    int DoModal() { return platform::ui::runDialog(*this); }
    void SetFileName(const char* path);
    const char* GetFileName() const { return m_FileName.c_str(); }
    const char* GetPath() const { return m_Path.c_str(); }
    int GetType() const { return m_Type; }
    const std::string& GetExtension() const { return m_Extension; }
    void FillList();

    // The name with its extension made `extension`: the text after the last "." replaced, or
    // "." and the extension appended.
    static std::string ForceExtension(const std::string& name, const std::string& extension);
    // Whether a name typed may be saved under: not empty before its extension, no folder
    // separator, no "..".
    static bool ValidName(const std::string& typed);

protected:
    void onInit() override;

private:
    void UpdatePath();
    void Save();
    void NameChanged();
    void ChooseType();
    void Export();

    const _Course& m_Course;
    std::string m_OkText = "&Save";
    std::string m_FileName;
    std::string m_Path;
    std::string m_Extension = "3dc";
    int m_Type = TYPE_COURSE;
};
