// The editor's toolbar procedure: the controls filled as the toolbar opens and refreshed from the
// last leg, each command as an operation on the course, the auto-repeat of the arrow buttons,
// and the Load, Save, Options and "&Race" flows.

#include "app/dialogs/dialognames.h"
#include "app/dialogs/dlgdisplayoptions.h"
#include "app/dialogs/dlgfilelist.h"
#include "app/paeditor.h"
#include "app/pelora.h"
#include "course/_course.h"
#include "foundation/globals.h"
#include "foundation/text.h"
#include "foundation/textformat.h"
#include "platform/sys/files.h"
#include "platform/ui/filechooser.h"
#include "platform/ui/messagebox.h"

#include <algorithm>
#include <cmath>

namespace ui = platform::ui;
using ui::Notify;
using Id = EditorToolbar::ControlId;

namespace {

// Turns each toolbar event into a change of the course and then writes the controls back from the
// course, so the toolbar shows what the course accepted and not just what was asked for.
// ToolbarProc is the single entry: presses and releases set the times that autoRepeat reads on
// each tick, changes and clicks go to one method per command. Successful edits call markEdited,
// whose m_Modified flag later makes race() choose between the course in memory and a file. Since
// refreshing rewrites the boxes, typed values must be read first.
constexpr float kMetresToFeet = 3.281f;
// Twelve inches of 0.0254 m, so 0.3048. Multiplied by kMetresToFeet this gives slightly more than
// 1, which lets a length in whole feet survive the trip to metres and back with truncation: 5280
// feet become 1609.344 m, then 5280.26, then 5280.
constexpr float kFeetToMetres = 12.0f * 0.0254f;
constexpr float kKmhPerMph = 1.609344f;
constexpr float kMetresPerMile = 1609.34f;

// Half away from zero, as the toolbar shows its values.
int roundHalfAway(float value)
{
    return int(std::lround(value));
}

// Accepts both kinds of slash and returns a path without one unchanged.
std::string fileNameOf(const std::string& path)
{
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Gives an empty string for a bare file name, and leaves out the final slash otherwise.
std::string folderOf(const std::string& path)
{
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

void errorBox(const std::string& text)
{
    ui::messageBox(text, "Error", ui::Buttons::Ok, ui::Icon::Error);
}

const char* windUnits()
{
    return g_metricUnits ? "KPH" : "MPH";
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Filling and refreshing the controls

void PAEditor::InitToolbar()
{
    EditorToolbar& t = *m_Toolbar;
    const DisplayPrefs& prefs = m_App.prefs.Prefs();
    int section = g_metricUnits ? 1000 : 5280;
    // A stored length under 0.1 m counts as not set, leaving the default of one kilometre or one
    // mile. Stored lengths are in metres and are converted for display in feet.
    if (prefs.Rand_Length >= 0.1f) {
        section = int(g_metricUnits ? prefs.Rand_Length : prefs.Rand_Length * kMetresToFeet);
    }
    t.setNumber(Id::IDC_SECTION, std::clamp(section, kMinSection, kMaxSection));
    showRacePicture();
    t.setRange(Id::IDC_LAPS_SPIN, 1, 100);
    // Sliders hold whole numbers, so grades count tenths of a percent: 250 is 25.0 %. Wind is in
    // whole display units. The ranges are set before the values that must lie in them.
    t.setRange(Id::IDC_GRADE, -250, 250);
    t.setRange(Id::IDC_WIND, -50, 50);
    t.setRange(Id::IDC_MAX_GRADE, 0, 250);
    t.setRange(Id::IDC_MAX_WIND, 0, 50);
    t.setValue(Id::IDC_MAX_WIND, roundHalfAway(prefs.Rand_Wind));
    t.setValue(Id::IDC_MAX_GRADE, roundHalfAway(prefs.Rand_Grade * 10.0f));
    updateMaxLabels();
    RefreshToolbar();
    // The ports must not change while the start-up search for the ergometer runs.
    m_OptionsEnabled = !m_App.trainers.Probing();
    t.setEnabled(Id::IDC_OPTIONS, m_OptionsEnabled);
}

// Reads the course and its last leg and changes neither. The rest of the toolbar code calls it
// after an edit, so limits the course applied become visible in the controls.
void PAEditor::RefreshToolbar(int skipFlags)
{
    EditorToolbar& t = *m_Toolbar;
    _Course& c = course();
    const LegEditInfo& info = lastLeg();

    const bool closed = c.IsClosed();
    for (int id : {Id::IDC_LAPS, Id::IDC_LAPS_SPIN, Id::IDC_LAPS_LABEL}) {
        t.setVisible(id, closed);
    }
    t.setNumber(Id::IDC_LAPS, c.Laps());
    t.setValue(Id::IDC_LAPS_SPIN, c.Laps());

    const bool bend = info.flags & LEG_CAN_BEND;
    for (int id : {Id::IDC_ANGLE, Id::IDC_ANGLE_DOWN, Id::IDC_ANGLE_UP}) {
        t.setEnabled(id, bend);
    }
    // The slider counts tenths of a degree. The range follows the leg's own limit and is set
    // before the value: with a maximum of 45.5 it runs from -455 to 455, and a bend of 12.3 puts
    // it at 123.
    const int maxBend = roundHalfAway(info.maxBend * 10.0f);
    t.setRange(Id::IDC_ANGLE, -maxBend, maxBend);
    t.setValue(Id::IDC_ANGLE, roundHalfAway(info.bend * 10.0f));
    t.setText(Id::IDC_ANGLE_LABEL, formatString("Angle: %.1f\u00B0", double(info.bend)));

    if (!(skipFlags & kKeepLength)) {
        // Either flag is enough. When neither is set the controls are disabled and the box keeps
        // its old number.
        const bool length = info.flags & (LEG_VALID | LEG_LONGER_THAN_MIN);
        for (int id : {Id::IDC_LENGTH, Id::IDC_LENGTH_DOWN, Id::IDC_LENGTH_UP}) {
            t.setEnabled(id, length);
        }
        if (length) {
            // Cuts the fraction off, so a leg of 123.9 shows as 123.
            t.setNumber(Id::IDC_LENGTH, int(info.length));
        }
    }

    const bool grade = info.flags & LEG_CAN_GRADE;
    for (int id : {Id::IDC_GRADE, Id::IDC_GRADE_DOWN, Id::IDC_GRADE_UP}) {
        t.setEnabled(id, grade);
    }
    // The leg's grade is a fraction while the slider counts tenths of a percent: 0.055 becomes 55.
    t.setValue(Id::IDC_GRADE, roundHalfAway(info.grade * 1000.0f));
    // The wind slider follows the leg too, so that it never shows another leg's wind.
    t.setValue(Id::IDC_WIND, roundHalfAway(info.wind));
    updateLabels();
    updateMaxLabels();

    t.setEnabled(Id::IDC_UNDO, info.flags & LEG_CAN_UNDO);
    t.setEnabled(Id::IDC_FINISH_LINE, info.flags & LEG_CAN_FINISH);
    t.setEnabled(Id::IDC_CLOSE_LOOP, info.flags & LEG_CAN_CLOSE);
    // Overwrites the "Start from" box with the course's value, so a caller that still needs the
    // typed text has to read it before refreshing. race() does.
    ShowStartFrom();
}

void PAEditor::updateLabels()
{
    EditorToolbar& t = *m_Toolbar;
    const LegEditInfo& info = lastLeg();
    t.setText(Id::IDC_GRADE_LABEL, formatString("Grade: %.1f%%", double(info.grade * 100.0f)));
    t.setText(Id::IDC_WIND_LABEL, formatString("Wind: %d %s", roundHalfAway(info.wind), windUnits()));
}

// These two labels describe the next random section, so they come from the sliders and not from
// the last leg.
void PAEditor::updateMaxLabels()
{
    EditorToolbar& t = *m_Toolbar;
    t.setText(Id::IDC_MAX_GRADE_LABEL,
              formatString("Max Grade: %.1f%%", double(t.value(Id::IDC_MAX_GRADE)) / 10.0));
    t.setText(Id::IDC_MAX_WIND_LABEL, formatString("Wind: %d %s", t.value(Id::IDC_MAX_WIND), windUnits()));
}

void PAEditor::refresh()
{
    RefreshProfile();
    RefreshToolbar();
}

// Shows the chosen landscape's preview on the "&Race" button. A landscape without a usable preview
// clears the picture, so the one before it does not stay there.
void PAEditor::showRacePicture()
{
    const LandscapeEntry* entry = m_App.prefs.LandscapeAt(m_App.prefs.LandscapeIndex(m_App.prefs.Prefs().Landscape));
    ui::Control* race = m_Toolbar->control(Id::IDC_RACE);
    if (!race) {
        return;
    }
    if (!entry || !entry->preview || entry->preview->width() <= 0) {
        race->picture.reset();
        return;
    }
    race->picture = std::make_shared<ui::Picture>(
        ui::Picture{entry->preview->width(), entry->preview->height(), entry->preview->argbPixels()});
}

// An unreadable box counts as the shortest section, 100.
int PAEditor::sectionLength() const
{
    return m_Toolbar->number(Id::IDC_SECTION).value_or(kMinSection);
}

// The random road is built and its length stored in metres, so both callers outside the display go
// through this conversion.
float PAEditor::sectionMetres() const
{
    const float shown = float(sectionLength());
    return g_metricUnits ? shown : shown * kFeetToMetres;
}

// ---------------------------------------------------------------------------------------------
// Commands

bool PAEditor::ToolbarProc(const ui::Command& command)
{
    const int id = command.id;
    switch (command.notify) {
    case Notify::Pressed:
    case Notify::Released:
        // Records when an arrow went down or clears it on release. The event is reported as used
        // even for a control that has no arrow slot.
        setPressTime(id, command.notify == Notify::Pressed);
        return true;
    case Notify::Changed:
        switch (id) {
        case Id::IDC_LENGTH: lengthBoxChanged(false); return true;
        case Id::IDC_START_FROM: startFromChanged(); return true;
        case Id::IDC_GRADE:
            // The slider's tenths of a percent become a fraction: 55 is passed on as 0.055.
            course().SetLastLegGrade(float(m_Toolbar->value(id)) / 1000.0f);
            markEdited();
            RefreshToolbar();
            return true;
        case Id::IDC_WIND:
            course().SetLastLegWind(float(m_Toolbar->value(id)));
            markEdited();
            RefreshToolbar();
            return true;
        case Id::IDC_ANGLE:
            course().SetLastLegBend(float(m_Toolbar->value(id)) / 10.0f);
            markEdited();
            RefreshToolbar(kKeepLength);
            return true;
        case Id::IDC_MAX_GRADE:
        case Id::IDC_MAX_WIND: updateMaxLabels(); return true;
        default: return false;
        }
    case Notify::FocusLost:
        // Two boxes react when the user leaves them. The laps are taken over at this point alone,
        // while the length has already followed the typing and is now tidied up.
        if (id == Id::IDC_LENGTH) {
            lengthBoxChanged(true);
            return true;
        }
        if (id == Id::IDC_LAPS) {
            lapsChanged();
            return true;
        }
        return false;
    case Notify::Clicked:
        break;
    default:
        return false;
    }
    switch (id) {
    case Id::IDC_LOAD: load(); break;
    case Id::IDC_SAVE: save(); break;
    case Id::IDC_OPTIONS: options(); break;
    case Id::IDC_ABOUT: about(); break;
    case Id::IDC_LEG_LEFT: legCommand(-1); break;
    case Id::IDC_LEG_STRAIGHT: legCommand(0); break;
    case Id::IDC_LEG_RIGHT: legCommand(1); break;
    case Id::IDC_UNDO: undoLastLeg(); break;
    case Id::IDC_ANGLE_DOWN: angleStep(-1); break;
    case Id::IDC_ANGLE_UP: angleStep(1); break;
    case Id::IDC_GRADE_DOWN: gradeStep(-1); break;
    case Id::IDC_GRADE_UP: gradeStep(1); break;
    case Id::IDC_WIND_DOWN: windStep(-1); break;
    case Id::IDC_WIND_UP: windStep(1); break;
    case Id::IDC_SECTION_DOWN: sectionStep(-1); break;
    case Id::IDC_SECTION_UP: sectionStep(1); break;
    case Id::IDC_MAX_GRADE_DOWN: maxGradeStep(-1); break;
    case Id::IDC_MAX_GRADE_UP: maxGradeStep(1); break;
    case Id::IDC_MAX_WIND_DOWN: maxWindStep(-1); break;
    case Id::IDC_MAX_WIND_UP: maxWindStep(1); break;
    case Id::IDC_ADD_SECTION: addSection(); break;
    case Id::IDC_FINISH_LINE: finishLine(); break;
    case Id::IDC_CLOSE_LOOP: closeLoop(); break;
    case Id::IDC_CLEAR_ALL: clearAll(); break;
    case Id::IDC_SCENE_PREVIOUS: sceneStep(-1); break;
    case Id::IDC_SCENE_NEXT: sceneStep(1); break;
    case Id::IDC_RACE: race(); break;
    case Id::IDC_LENGTH_DOWN:
    case Id::IDC_LENGTH_UP:
        break; // the length moves only while its arrows are held (auto-repeat)
    default: return false;
    }
    return true;
}

// The direction is -1 for left, 0 for straight and 1 for right. If the course refuses the leg it
// is not marked as edited, but the controls are refreshed all the same.
void PAEditor::legCommand(int direction)
{
    if (course().AddLeg(direction)) {
        markEdited();
    }
    refresh();
}

void PAEditor::undoLastLeg()
{
    if (course().UndoLastLeg()) {
        markEdited();
    }
    refresh();
}

// Runs at each keystroke and again when the box is left. An empty or unreadable box counts as 0
// and a negative number is raised to 0, after which the leg's shortest length applies.
void PAEditor::lengthBoxChanged(bool focusLost)
{
    const LegEditInfo& info = lastLeg();
    const float typed = float(std::max(0, m_Toolbar->number(Id::IDC_LENGTH).value_or(0)));
    // std::clamp requires its lower bound not to exceed the upper one; the inner max guarantees
    // that for a leg whose longest length is below its shortest.
    course().SetLastLegLength(std::clamp(typed, info.minLength, std::max(info.minLength, info.maxLength)));
    markEdited();
    // While the user types, the box is left alone, or a first digit would be replaced at once:
    // with a shortest length of 10, typing "2" on the way to "25" would turn into 10. Leaving the
    // box shows the length the course took.
    RefreshToolbar(focusLost ? 0 : kKeepLength);
}

void PAEditor::angleStep(int step)
{
    // Integer division drops the tenths towards zero before the step, so the arrows land on whole
    // degrees: 12.7 (127) goes up to 13 and down to 11, and -12.7 goes down to -13.
    const int degrees = m_Toolbar->value(Id::IDC_ANGLE) / 10 + step;
    m_Toolbar->setValue(Id::IDC_ANGLE, degrees * 10);
    course().SetLastLegBend(float(degrees));
    markEdited();
    RefreshToolbar();
}

void PAEditor::gradeStep(int step)
{
    m_Toolbar->setValue(Id::IDC_GRADE, m_Toolbar->value(Id::IDC_GRADE) + step);
    // The value is read back from the slider rather than computed, so the course gets what the
    // slider really holds after the step.
    course().SetLastLegGrade(float(m_Toolbar->value(Id::IDC_GRADE)) / 1000.0f);
    markEdited();
    updateLabels();
    RefreshToolbar();
}

void PAEditor::windStep(int step)
{
    m_Toolbar->setValue(Id::IDC_WIND, m_Toolbar->value(Id::IDC_WIND) + step);
    // Read back after the step for the same reason as the grade. The wind is passed as the
    // slider's plain number, with no scaling.
    course().SetLastLegWind(float(m_Toolbar->value(Id::IDC_WIND)));
    markEdited();
    updateLabels();
    RefreshToolbar();
}

void PAEditor::sectionStep(int step)
{
    // The limits are applied after the step, so at 10000 a further step up changes nothing, and an
    // unreadable box is taken as 100 before stepping.
    m_Toolbar->setNumber(Id::IDC_SECTION, std::clamp(sectionLength() + step, kMinSection, kMaxSection));
}

void PAEditor::maxGradeStep(int step)
{
    m_Toolbar->setValue(Id::IDC_MAX_GRADE, m_Toolbar->value(Id::IDC_MAX_GRADE) + step);
    updateMaxLabels();
}

void PAEditor::maxWindStep(int step)
{
    m_Toolbar->setValue(Id::IDC_MAX_WIND, m_Toolbar->value(Id::IDC_MAX_WIND) + step);
    updateMaxLabels();
}

void PAEditor::addSection()
{
    // Here the grade is in percent, so 55 is passed as 5.5, unlike the fraction that the last
    // leg's grade takes.
    const float maxGrade = float(m_Toolbar->value(Id::IDC_MAX_GRADE)) / 10.0f;
    float maxWind = float(m_Toolbar->value(Id::IDC_MAX_WIND));
    // The random road takes its wind in km/h, so a slider at 10 mph is passed on as about 16.1.
    if (!g_metricUnits) {
        maxWind *= kKmhPerMph;
    }
    if (course().AddRandomSection(sectionMetres(), maxGrade, maxWind)) {
        markEdited();
    }
    refresh();
}

void PAEditor::finishLine()
{
    // An empty course gets no finish, and nothing is refreshed unless one was added.
    if (course().GetLength() > 0.0f && course().AddFinish()) {
        markEdited();
        refresh();
    }
}

void PAEditor::closeLoop()
{
    if (course().CloseLoop(true, false)) {
        markEdited();
    }
    refresh();
}

void PAEditor::clearAll()
{
    // Any answer but Yes, closing the box included, leaves the course as it was.
    if (ui::messageBox("Are you sure you want to clear this track?", "New Track", ui::Buttons::YesNo,
                       ui::Icon::Question) != ui::Answer::Yes) {
        return;
    }
    course().Clear();
    course().Tidy();
    // Clearing is an edit too, but race() also asks for a length above zero, so an empty course is
    // not taken as the one to ride.
    markEdited();
    refresh();
}

void PAEditor::lapsChanged()
{
    // The writes below go to controls that belong to the laps themselves; a notice that came back
    // from them would call this method again, and the flag ends that at once.
    if (m_LapsBusy) {
        return;
    }
    m_LapsBusy = true;
    course().SetLaps(m_Toolbar->number(Id::IDC_LAPS).value_or(1));
    // Read back from the course, so both controls show the number it accepted. An unreadable box
    // was passed on as 1.
    m_Toolbar->setNumber(Id::IDC_LAPS, course().Laps());
    m_Toolbar->setValue(Id::IDC_LAPS_SPIN, course().Laps());
    m_LapsBusy = false;
}

// Also leaves the cleaned text in m_Text, which startFromChanged relies on. A typed 2.5 gives 2500
// m, or about 4023 m when the display is in miles.
float PAEditor::startFromMetres()
{
    const std::string typed = m_Toolbar->text(Id::IDC_START_FROM);
    const float value = parseNumber(m_Text, typed);
    return value * (g_metricUnits ? 1000.0f : kMetresPerMile);
}

void PAEditor::startFromChanged()
{
    course().SetStartFrom(startFromMetres());
    // The box is rewritten only when cleaning altered the text; an acceptable entry is left as
    // typed.
    if (m_Text != m_Toolbar->text(Id::IDC_START_FROM)) {
        m_Toolbar->setText(Id::IDC_START_FROM, m_Text);
    }
}

void PAEditor::sceneStep(int step)
{
    if (step < 0) {
        m_App.prefs.PrevLandscape();
    } else {
        m_App.prefs.NextLandscape();
    }
    showRacePicture();
}

void PAEditor::about()
{
    DialogAbout dialog(g_versionText);
    ui::runDialog(dialog);
}

// ---------------------------------------------------------------------------------------------
// Auto-repeat of the arrow buttons

float PAEditor::RepeatAmount(uint32_t pressTime, uint32_t now)
{
    if (pressTime == 0) {
        return 0.0f;
    }
    static constexpr float kRates[] = {10.0f, 20.0f, 50.0f, 100.0f, 200.0f};
    // Unsigned subtraction stays right when the millisecond clock wraps past its maximum between
    // the press and now.
    float seconds = float(uint32_t(now - pressTime)) / 1000.0f;
    float amount = 0.0f;
    for (float rate : kRates) {
        // Takes at most one second from the time left for each rate. Held for 2.5 seconds: 10 + 20
        // + half of 50 = 55.
        const float part = std::min(seconds, 1.0f);
        amount += part * rate;
        seconds -= part;
        if (seconds <= 0.0f) {
            return amount;
        }
    }
    // Reached after more than five seconds, when the five rates have given 380. At 7 seconds the
    // remaining 2 add 800, for 1180.
    return amount + seconds * 400.0f;
}

// A repeated press notice for an arrow already held keeps the first time; otherwise the repeat
// would fall back to its slowest rate. Controls without an arrow slot are ignored.
void PAEditor::setPressTime(int id, bool held)
{
    const int slot = EditorToolbar::ArrowSlot(id);
    if (slot < 0) {
        return;
    }
    if (!held) {
        m_PressTimes[slot] = 0;
    } else if (m_PressTimes[slot] == 0) {
        // 0 stands for "not held": a press at time 0 counts from 1.
        m_PressTimes[slot] = std::max<uint32_t>(m_App.clock.m_FrameTime, 1);
    }
}

// Each tick works out the whole distance since the press and adds it to the value at the start of
// the hold, rather than adding a little per tick. The speed therefore does not depend on the frame
// rate, and fractions are not lost by rounding.
void PAEditor::autoRepeat()
{
    const uint32_t now = m_App.clock.m_FrameTime;
    auto amountOf = [&](int increase, int decrease) {
        // The down arrow's amount is subtracted, so two arrows held for equal times cancel out.
        // The slots are used as indexes without a check, so each of these controls must have one.
        return RepeatAmount(m_PressTimes[EditorToolbar::ArrowSlot(increase)], now) -
               RepeatAmount(m_PressTimes[EditorToolbar::ArrowSlot(decrease)], now);
    };

    const float length = amountOf(Id::IDC_LENGTH_UP, Id::IDC_LENGTH_DOWN);
    if (length == 0.0f) {
        m_LengthBase = -1.0f;
    } else {
        const LegEditInfo& info = lastLeg();
        // Taken at the first tick of a hold that yields an amount. A leg of 100 held up for 2.5
        // seconds is then set to 155, whatever lengths it had on the way.
        if (m_LengthBase <= 0.0f) {
            m_LengthBase = info.length;
        }
        const float wanted = std::clamp(float(int(length) + int(m_LengthBase)), info.minLength,
                                        std::max(info.minLength, info.maxLength));
        // Skips ticks that bring no change, such as those after the limit is reached, so the
        // course is not marked and the toolbar not rewritten for nothing.
        if (wanted != info.length) {
            course().SetLastLegLength(wanted);
            markEdited();
            RefreshToolbar();
        }
    }

    const float section = amountOf(Id::IDC_SECTION_UP, Id::IDC_SECTION_DOWN);
    if (section == 0.0f) {
        m_SectionBase = -1.0f;
    } else {
        if (m_SectionBase <= 0.0f) {
            m_SectionBase = float(sectionLength());
        }
        // The section is a plain setting of the toolbar, so no course is changed or marked. From
        // 1000, two and a half seconds on the up arrow give 1055.
        m_Toolbar->setNumber(Id::IDC_SECTION, std::clamp(int(section + m_SectionBase), kMinSection, kMaxSection));
    }
}

// ---------------------------------------------------------------------------------------------
// Load and Save

void PAEditor::makeCoursesFolder()
{
    platform::sys::makeDirectory(platform::sys::resolvePath(".\\Courses"));
}

// Handles what the dialog returns by two keys: the type says course, performance or report, the
// source says list, file box or import. Cancelling changes nothing, yet the controls are still
// refreshed on the way out.
void PAEditor::load()
{
    DlgFileList& dialog = *m_LoadDialog;
    if (dialog.DoModal() == ui::kEndOk && dialog.GetFileName()[0]) {
        _Course& c = course();
        const int source = dialog.GetSource();
        switch (dialog.GetType()) {
        case DlgFileList::TYPE_COURSE:
        case DlgFileList::TYPE_PERFORMANCE:
            if (source == DlgFileList::SOURCE_LIST) {
                const std::string name = dialog.GetFileName();
                if (c.Load(name.c_str())) {
                    c.Tidy();
                    setCourseFile(name);
                    // The course now matches its file, so viewCourse may show that file directly.
                    // m_Modified is not cleared here.
                    m_Edited = false;
                } else {
                    errorBox(formatString("Unable to load \"%s\"", name.c_str()));
                }
            } else if (source == DlgFileList::SOURCE_BROWSE_COURSE || source == DlgFileList::SOURCE_BROWSE_PERFORMANCE) {
                const bool course3dc = source == DlgFileList::SOURCE_BROWSE_COURSE;
                ui::FileRequest request;
                request.filter = course3dc ? "Course File (.3dc)^*.3dc^" : "Performance File (.3dp)^*.3dp^";
                request.defaultExtension = course3dc ? "3dc" : "3dp";
                request.folder = m_App.prefs.Prefs().BrowsePath;
                request.fileMustExist = true;
                std::optional<std::string> chosen = ui::chooseFile(request);
                if (chosen) {
                    DisplayPrefs& prefs = m_App.prefs.Prefs();
                    // The folder is remembered before loading, so the next file box opens there
                    // even when this file turns out to be unreadable. A long path is cut to the
                    // array's size.
                    std::snprintf(prefs.BrowsePath, sizeof prefs.BrowsePath, "%s", folderOf(*chosen).c_str());
                    if (c.Load(chosen->c_str())) {
                        c.Tidy();
                        setCourseFile(*chosen);
                        m_Edited = false;
                    } else {
                        errorBox(formatString("Unable to load \"%s\"", chosen->c_str()));
                    }
                } else {
                    // Cancelling the file box empties the dialog's name, so race() does not take
                    // the "Browse" entry for a finished choice and goes by the current file.
                    dialog.SetFileName("");
                }
            } else if (source == DlgFileList::SOURCE_IMPORT) {
                const std::string path = dialog.GetPath();
                if (c.ImportCrs(path.c_str())) {
                    // What was imported exists only here now: "&Race" races it as it stands.
                    markEdited();
                } else {
                    errorBox(formatString("Unable to import \"%s\"", path.c_str()));
                }
                // A text course is never a course file to load again.
                dialog.SetFileName("");
            }
            break;
        case DlgFileList::TYPE_REPORT:
            if (source == DlgFileList::SOURCE_BROWSE_REPORT) {
                BrowseReports();
            } else {
                const std::string path = platform::sys::resolvePath(dialog.GetPath());
                // The existence check comes first so that a missing report gives a message here
                // instead of being handed to the desktop's opener.
                if (platform::sys::fileExists(path)) {
                    m_OpenDocument(path);
                } else {
                    errorBox(formatString("Can't find %s", dialog.GetPath()));
                }
            }
            break;
        default:
            break;
        }
    }
    ShowStartFrom();
    refresh();
}

// Writes the course in one of three ways: as exported text, under the dialog's name, or through a
// file box. The edit flags are not cleared by a save, so "&Race" still rides the course in memory.
void PAEditor::save()
{
    DlgFileListSave& dialog = *m_SaveDialog;
    if (dialog.DoModal() == ui::kEndOk && dialog.GetFileName()[0]) {
        _Course& c = course();
        const int type = dialog.GetType();
        // The slot tells Save what to write: 0 or 1 for a rider's performance, -1 for the course
        // alone. It also selects the file type offered by the file box further down.
        const int slot = (type == DlgFileListSave::TYPE_RIDER_1 || type == DlgFileListSave::TYPE_BROWSE_RIDER_1)   ? 0
                         : (type == DlgFileListSave::TYPE_RIDER_2 || type == DlgFileListSave::TYPE_BROWSE_RIDER_2) ? 1
                                                                                                                   : -1;
        if (type == DlgFileListSave::TYPE_EXPORT) {
            const std::string path = dialog.GetPath();
            if (!c.ExportCrs(path.c_str())) {
                errorBox(formatString("Unable to export \"%s\"", path.c_str()));
            }
        } else if (type <= DlgFileListSave::TYPE_RIDER_2) {
            // Reached for types up to TYPE_RIDER_2, so this test depends on the order of the
            // dialog's types: those with a name of their own first, those that need a file box
            // after them.
            makeCoursesFolder();
            const std::string name = dialog.GetFileName();
            if (c.Save(name.c_str(), slot)) {
                setCourseFile(name);
            } else {
                errorBox(formatString("Unable to save \"%s\"", name.c_str()));
            }
        } else {
            const bool course3dc = slot < 0;
            ui::FileRequest request;
            request.save = true;
            request.filter = course3dc ? "Course File (.3dc)^*.3dc^" : "Performance File (.3dp)^*.3dp^";
            request.defaultExtension = course3dc ? "3dc" : "3dp";
            request.folder = m_App.prefs.Prefs().BrowsePath;
            request.overwritePrompt = true;
            std::optional<std::string> chosen = ui::chooseFile(request);
            if (chosen) {
                DisplayPrefs& prefs = m_App.prefs.Prefs();
                std::snprintf(prefs.BrowsePath, sizeof prefs.BrowsePath, "%s", folderOf(*chosen).c_str());
                if (c.Save(chosen->c_str(), slot)) {
                    // The current file changes after a successful save alone; a failed one leaves
                    // the earlier file in force.
                    setCourseFile(*chosen);
                } else {
                    errorBox(formatString("Unable to save \"%s\"", chosen->c_str()));
                }
            }
        }
    }
    refresh();
}

// ---------------------------------------------------------------------------------------------
// Options

void PAEditor::options()
{
    // Taken in metres before the dialog opens, because the display units may be different
    // afterwards. A section of 1000 meters then reappears as about 3281 feet.
    const float section = sectionMetres();
    DlgDisplayOptions dialog(g_skinColors, kSkinTones);
    m_App.screen.OpenMusic(m_App.prefs.Prefs().Music);
    // The dialog works on a copy, so cancelling it leaves the preferences untouched.
    dialog.m_Data = m_App.prefs.Prefs();
    // The trainers are made again, on the ports then in force, once the dialog is over.
    m_App.trainers.HoldTrainers(true);
    m_App.trainers.DeleteTrainers();
    if (dialog.DoModal() != 0) {
        m_App.prefs.Prefs() = dialog.m_Data;
        m_App.prefs.SaveDisplayPrefs();
        const int shown = int(g_metricUnits ? section : section * kMetresToFeet);
        m_Toolbar->setNumber(Id::IDC_SECTION, std::clamp(shown, kMinSection, kMaxSection));
    }
    // Forced, because the leg's figures are shown without conversion and must be worked out again
    // if the units changed. This and the release of the trainers also happen after a cancel.
    lastLeg(true);
    refresh();
    m_App.trainers.HoldTrainers(false);
}

// ---------------------------------------------------------------------------------------------
// "&Race"

bool PAEditor::loadForRace(const std::string& file)
{
    // Loading replaces the course in memory, so earlier edits no longer apply. On failure the
    // false result keeps race() from starting.
    if (course().Load(file.c_str())) {
        m_Edited = false;
        return true;
    }
    errorBox(formatString("Unable to load \"%s\"", file.c_str()));
    return false;
}

// A missing file is not an error and lets the race go on with the course in memory. A file that
// exists must load, hold performance data and be complete, or the race is called off with a
// message.
bool PAEditor::loadLastPerformance()
{
    const std::string path = platform::sys::resolvePath(kLastPerformance);
    if (!platform::sys::fileExists(path)) {
        return true; // nothing to load: the course as it stands
    }
    setCourseFile(kLastPerformance);
    _Course& c = course();
    if (!c.Load(path.c_str())) {
        errorBox(formatString("Unable to load \"%s\"", path.c_str()));
        return false;
    }
    // The negated comparison also rejects a length that is not a number, which a plain "less than"
    // would let through.
    if (!(c.GetPerfHeader(1)->courseLength >= 0.0001f)) {
        errorBox("lastperf.3dp has no perf data");
        return false;
    }
    m_Edited = false;
    if (!c.IsComplete()) {
        errorBox("lastperf.3dp is not raceable");
        return false;
    }
    return true;
}

void PAEditor::writeLastCourse()
{
    // The course about to be ridden, as it stands: never over the current file, which may be a
    // performance just saved.
    makeCoursesFolder();
    // A failed save is reported but does not stop the race, which rides the course in memory.
    if (!course().Save(kLastCourse, -1)) {
        errorBox(formatString("Unable to save \"%s\"", kLastCourse));
    }
}

// Settles which course to ride, writes it out, then starts. An edited course is ridden from
// memory; otherwise a name from the load dialog decides, and without one the current file does. A
// failed load leaves ready false, so nothing is written or started, but the controls are refreshed
// and the guard is released.
void PAEditor::race()
{
    // Drops a second "&Race" that arrives while the first is still at work, for instance behind
    // one of its error boxes.
    if (m_RaceBusy) {
        return;
    }
    m_RaceBusy = true;
    _Course& c = course();
    const DisplayPrefs& prefs = m_App.prefs.Prefs();
    // Read before anything else: refresh() rewrites this box from the course, and loading a file
    // replaces the course. The value is given to the course again just before the start.
    const float startFrom = startFromMetres();
    const std::string listed = m_LoadDialog->GetFileName();
    bool ready = true;
    // An edited but empty course fails this test and falls through to the files.
    if (m_Modified && c.GetLength() > 0.0f) {
        c.AddFinish();
        refresh();
        c.SetName("lastcrs.3dc");
        // The course now lives in lastcrs.3dc alone: the file chosen in the list no longer holds it.
        setCourseFile(kLastCourse);
        m_LoadDialog->SetFileName("");
    } else if (!listed.empty()) {
        if (listed == "Browse") {
            // The course browsed for is the one in memory.
        } else if (prefs.Performance_Race && findNoCase(listed, "lastperf.3dp") >= 0) {
            ready = loadLastPerformance();
        } else {
            // Cuts the folder off the current file, so ".\Courses\hill.3dc" is loaded, and from
            // then on kept, as "hill.3dc".
            const std::string file = fileNameOf(m_App.course.m_CourseFile);
            setCourseFile(file);
            ready = loadForRace(file);
            if (ready && !c.IsComplete()) {
                c.AddFinish();
            }
        }
    } else {
        const std::string current = m_App.course.m_CourseFile;
        // The last course is read again from its file; with another current file the course in
        // memory is used as it is.
        if (findNoCase(current, "lastcrs.3dc") >= 0) {
            setCourseFile(fileNameOf(current));
            ready = loadForRace(fileNameOf(current));
        } else if (!c.HasPerformance()) {
            c.ClearPerf(-1);
        }
        if (ready && !c.IsComplete()) {
            c.AddFinish();
        }
    }
    if (ready) {
        // Written before the start distance and laps of this ride are set, so the file holds the
        // course as it was before them.
        writeLastCourse();
        c.CalcStats();
        c.SetStartFrom(startFrom);
        // A course that still has no finish is not started; m_Modified then keeps its value, so
        // the next attempt chooses in the same way.
        if (c.IsComplete()) {
            c.SetLaps(m_Toolbar->number(Id::IDC_LAPS).value_or(1));
            // The edits are now in lastcrs.3dc, so the next "&Race" may go by files again until
            // something else is changed.
            m_Modified = false;
            m_App.states.StartRace();
        }
    }
    refresh();
    m_RaceBusy = false;
}
