#pragma once
// The course editor (PAEditor): the state the program lives in between rides. The user builds or
// loads a course, sets the options and starts a ride. The course is shown from an orbiting camera
// steered with the on-screen camera knob, over a ground slab, with the course profile strip at the
// bottom and, when the preference Info is on, a panel about the course and its last leg. The
// toolbar (editortoolbar.h) is docked at the right edge of the main window while the editor is
// the current state; every toolbar command is an operation here (ToolbarProc), so the editor's
// logic is driven and tested through the toolbar's model without a window.
//
// Keys: Delete undoes the last leg, F7 shows the course in the course viewer; the ergometer's
// keypad key 5 adds the finish and starts the race as "&Race" does.
//
// Files: the current course or performance file is the application's (CourseSession::m_CourseFile).
// "&Race" always writes the course it starts to ".\Courses\lastcrs.3dc" and never writes to the
// current file (after a ride that is the performance just saved). The editor's settings are in
// "pae.ini" (section options: html path, the folder of the last report browsed).
//
// Made once by the application and kept for its life. GUI thread only.

#include "app/appstate.h"
#include "app/editorcamera.h"
#include "app/editortoolbar.h"
#include "course/courseviewerwindow.h"
#include "foundation/ref.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class DlgFileList;
class DlgFileListSave;
class GLModel;
class GLModelData;
class Ini;
class Profile;
class Tex;
class _Course;
struct LegEditInfo;

class PAEditor : public AppState {
public:
    static constexpr int kProfileStripHeight = 50;
    static constexpr float kKnobSize = 128.0f;
    static constexpr uint32_t kKnobColour = 0x80FFFFFFu;
    static constexpr const char* kLastCourse = ".\\Courses\\lastcrs.3dc";
    static constexpr const char* kLastPerformance = ".\\Rider Performance\\lastperf.3dp";
    // Section lengths of the random road, in the display units.
    static constexpr int kMinSection = 100;
    static constexpr int kMaxSection = 10000;
    // Refresh flags: leave the length box as it is.
    static constexpr int kKeepLength = 1;

    explicit PAEditor(AppServices& app);
    ~PAEditor() override;

    bool Init() override;
    bool Enter() override;
    // The fade-out when the editor is left: short.
    static constexpr float kLeaveSeconds = 0.1f;
    void Left() override;
    int update() override;
    int Render() override;
    long msgproc(const platform::window::Message& message) override;

    // The toolbar's dialog procedure: one command of its controls (or, from the main window's
    // accelerators, "Undo Last Leg"). True when it was used.
    bool ToolbarProc(const platform::ui::Command& command);
    // The toolbar's controls from the last leg; kKeepLength leaves the length box alone.
    void RefreshToolbar(int skipFlags = 0);
    // The course's start distance into "Start from" (km or miles, two decimals).
    void ShowStartFrom();
    // "%.<decimals>f meters" or "... feet" by the display units.
    static std::string FormatLength(float value, int decimals);
    // The profile strip's height (0 or 50) and the knob above it.
    void SetProfileHeight(int height);
    void RefreshProfile();
    // Opens a report chosen in a file box with the desktop's opener.
    void BrowseReports();

    // The slab under the course is recorded anew when the course's box changed.
    void BuildPreview();

    // --- for the program's parts that talk to the editor, and for tests ------------------------
    EditorToolbar& Toolbar() { return *m_Toolbar; }
    bool ToolbarShown() const { return m_ToolbarShown; }
    DlgFileList& LoadDialog() { return *m_LoadDialog; }
    DlgFileListSave& SaveDialog() { return *m_SaveDialog; }
    EditorCamera& Camera() { return m_Camera; }
    bool Modified() const { return m_Modified; }
    bool OptionsEnabled() const { return m_OptionsEnabled; }
    int ProfileHeight() const { return m_ProfileHeight; }
    const uint32_t* PressTimes() const { return m_PressTimes; }
    const GLModelData* PreviewData() const { return m_PreviewData.get(); }
    Profile* ProfileStrip() const { return m_Profile.get(); }
    // Whether the course has been changed here since it was read from its file.
    bool Edited() const { return m_Edited; }

    // What F7 shows the course with (the course viewer, modal), what a report is opened with (the
    // desktop's opener) and the viewer's options; tests replace them.
    std::function<bool(const std::string& path)> m_ShowViewer;
    std::function<bool(const std::string& path)> m_OpenDocument;
    CourseViewerOptions m_ViewerOptions;
    // The amount an arrow pair has repeated by: rates 10, 20, 50, 100, 200 and 400 per second in
    // the first to the sixth second held and after; 0 for a time of 0 (not held).
    static float RepeatAmount(uint32_t pressTime, uint32_t now);

private:
    _Course& course() const;
    const LegEditInfo& lastLeg(bool force = false);
    void setCourseFile(const std::string& file);
    void markEdited();
    void InitToolbar();
    void placeKnob();
    void refresh();
    void setPressTime(int id, bool held);
    void autoRepeat();
    void readRandomSettings();
    int sectionLength() const;
    float sectionMetres() const;

    // Commands.
    void legCommand(int direction);
    void undoLastLeg();
    void lengthBoxChanged(bool focusLost);
    void angleStep(int step);
    void gradeStep(int step);
    void windStep(int step);
    void sectionStep(int step);
    void maxGradeStep(int step);
    void maxWindStep(int step);
    void addSection();
    void finishLine();
    void closeLoop();
    void clearAll();
    void lapsChanged();
    void startFromChanged();
    void sceneStep(int step);
    void showRacePicture();
    void about();
    void load();
    void save();
    void options();
    void race();
    void viewCourse();
    void keypadRace();

    // "&Race"'s parts.
    float startFromMetres();
    bool loadForRace(const std::string& file);
    bool loadLastPerformance();
    void writeLastCourse();
    void makeCoursesFolder();
    void updateLabels();
    void updateMaxLabels();

    // Drawing.
    void renderKnob();
    void renderInfo();

    std::unique_ptr<EditorToolbar> m_Toolbar;
    bool m_ToolbarShown = false;
    std::unique_ptr<DlgFileList> m_LoadDialog;
    std::unique_ptr<DlgFileListSave> m_SaveDialog;
    std::unique_ptr<Ini> m_Settings; // "dynavor.ini": the profile strip's colours
    std::unique_ptr<GLModelData> m_PreviewData;
    std::unique_ptr<GLModel> m_Preview;
    float m_PreviewBox[6] = {};
    bool m_PreviewBuilt = false;
    bool m_PreviewOverview = false;
    std::unique_ptr<Tex, RefRelease> m_KnobTex;
    std::unique_ptr<Tex, RefRelease> m_KnobLitTex;
    EditorCamera m_Camera;
    std::unique_ptr<Profile> m_Profile;
    int m_ProfileHeight = kProfileStripHeight;
    int m_LandscapeIndex = 0;
    uint8_t m_PrevKeys = 0;
    uint32_t m_PressTimes[16] = {};
    float m_LengthBase = -1.0f;
    float m_MaxGradeBase = -1.0f;
    float m_SectionBase = -1.0f;
    std::string m_Text; // the cleaned "Start from" text
    std::string m_EditedFrom; // the file the course was read from when it was first changed
    bool m_Edited = false;
    bool m_Modified = false;
    bool m_OptionsEnabled = false;
    bool m_RaceBusy = false;
    bool m_LapsBusy = false;
};
