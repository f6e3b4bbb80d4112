// The course editor state: entering and leaving, the tick (trainers, keypad, keys, camera knob,
// auto-repeat, camera), the drawing (backdrop, slab, course, knob, information panel, profile
// strip) and the file boxes it opens. The toolbar's commands are in paeditor_toolbar.cpp.

#include "app/paeditor.h"

#include "app/dialogs/dlgfilelist.h"
#include "course/_course.h"
#include "course/courseviewerwindow.h"
#include "foundation/globals.h"
#include "foundation/ini.h"
#include "foundation/mathutil.h"
#include "foundation/textformat.h"
#include "platform/sys/files.h"
#include "platform/sys/spawn.h"
#include "platform/ui/filechooser.h"
#include "platform/ui/messagebox.h"
#include "platform/window/keys.h"
#include "ride/chunkfile.h"
#include "ride/decoder.h"
#include "ride/kadrixbase.h"
#include "scene/d3dbase.h"
#include "scene/glmodel.h"
#include "scene/hqfont.h"
#include "scene/profile.h"
#include "scene/scenecontext.h"
#include "scene/solidbackdrop.h"
#include "scene/tex.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace ui = platform::ui;
namespace gfx = platform::gfx;
namespace vk = platform::window::vk;
using platform::window::Message;
using platform::window::MessageType;

namespace {

// Keeps the editor's picture and its per-tick work in step with one shared course object. Enter
// opens and docks the toolbar and prepares the camera, slab and strip; update then handles trainer
// keys, keyboard, knob and held arrows, Render draws the result, and Left stores the settings and
// takes the toolbar down. Edits meet in two flags set by markEdited: m_Modified steers "&Race" and
// m_Edited steers the viewer. Positions are on a 640 by 480 screen that m_ProfileHeight divides
// between course and strip, so SetProfileHeight moves viewport, knob and strip together.
constexpr const char* kKnobTexture = ".\\Data\\CAMKNOB.tga";
constexpr const char* kKnobLitTexture = ".\\Data\\CAMKNOB1.tga";
constexpr uint8_t kKeypadRace = 0x20; // keypad key 5
constexpr int kViewKey = vk::F1 + 6;   // F7
constexpr float kMetresToFeet = 3.281f;
constexpr uint32_t kInfoColour = 0xFF101010u;

// The three regions of the knob whose light shows a switch rather than a held press.
bool lit(int region, int held, bool info, bool overview, bool profile)
{
    switch (region) {
    case EditorCamera::REGION_INFO: return info;
    case EditorCamera::REGION_OVERVIEW: return overview;
    case EditorCamera::REGION_PROFILE: return profile;
    default: return region == held;
    }
}

} // namespace

// The application's course must exist before this runs, because the save dialog takes a reference
// to it here. Members are built in the order the class declares them: m_PreviewData before the
// model that points to it, and m_Settings before the profile strip that reads it.
PAEditor::PAEditor(AppServices& app)
    : AppState(app, kLeaveSeconds),
      m_Toolbar(std::make_unique<EditorToolbar>([this](const ui::Command& c) { return ToolbarProc(c); },
                                                [this] { InitToolbar(); })),
      m_LoadDialog(std::make_unique<DlgFileList>("Load")),
      m_SaveDialog(std::make_unique<DlgFileListSave>("Save", course())),
      m_Settings(std::make_unique<Ini>("dynavor.ini")),
      m_PreviewData(std::make_unique<GLModelData>(app.scene)),
      m_Preview(std::make_unique<GLModel>(app.scene, m_PreviewData.get())),
      m_KnobTex(loadSharedTexture(app.scene, kKnobTexture, 1, 0)),
      m_KnobLitTex(loadSharedTexture(app.scene, kKnobLitTexture, 1, 0)),
      m_Profile(std::make_unique<Profile>(app.scene, *m_Settings))
{
    m_LoadDialog->SetFileName(m_App.course.m_CourseFile);
    m_SaveDialog->SetFileName(m_App.course.m_CourseFile);
    // The slab is drawn by the editor itself, inside the course's viewport.
    m_Preview->Hide();
    // A starting place above the strip, from (512, 302) to (640, 430), until placeKnob puts in the
    // rectangle corrected for the screen's shape.
    m_Camera.SetKnobRect(640.0f - kKnobSize, 480.0f - kProfileStripHeight - kKnobSize, 640.0f,
                         480.0f - kProfileStripHeight);
    // The leading "::" picks the free function; without it the member of the same name would be
    // found. Capturing the editor means m_ViewerOptions is read at each call, so options replaced
    // later still count.
    m_ShowViewer = [this](const std::string& path) { return ::viewCourse(path, m_ViewerOptions); };
    m_OpenDocument = [](const std::string& path) { return platform::sys::openWithDesktop(path); };
    // Translates the viewer's own request type into the file box's. The save flag decides two
    // opposite rules: a file to open must exist, a file to save asks before it overwrites.
    m_ViewerOptions.chooser = [](const FileRequest& request) {
        ui::FileRequest box;
        box.title = request.title;
        box.filter = request.filter;
        box.filterIndex = request.filterIndex;
        box.folder = request.folder;
        box.defaultExtension = request.extension;
        box.save = request.save;
        box.fileMustExist = !request.save;
        box.overwritePrompt = request.save;
        return ui::chooseFile(box);
    };
}

PAEditor::~PAEditor()
{
    // Covers an editor destroyed while it is still the current state. After Left the flag is false
    // and nothing is closed twice; unlike Left, this path does not store the preferences.
    if (m_ToolbarShown) {
        ui::closeDialog(*m_Toolbar);
        m_App.screen.DockPanel(nullptr);
    }
}

_Course& PAEditor::course() const
{
    return *m_App.course.course;
}

const LegEditInfo& PAEditor::lastLeg(bool force)
{
    return course().GetLastLegInfo(force);
}

void PAEditor::setCourseFile(const std::string& file)
{
    // The target is a fixed array, so a path longer than it is cut short but still ends in a null.
    std::snprintf(m_App.course.m_CourseFile, sizeof m_App.course.m_CourseFile, "%s", file.c_str());
}

void PAEditor::markEdited()
{
    // Every change counts for "&Race", which then rides the course as it stands instead of reading
    // its file again.
    m_Modified = true;
    // Later changes keep the path noted at the first one. viewCourse compares it with the course's
    // present path, which is how it tells a changed course from one that has since come from
    // another file.
    if (!m_Edited) {
        m_EditedFrom = course().LoadedPath();
    }
    m_Edited = true;
}

// ---------------------------------------------------------------------------------------------
// The state's life

bool PAEditor::Init()
{
    return true;
}

// A toolbar that fails to open does not stop the editor: m_ToolbarShown stays false, which keeps
// Left, msgproc and the destructor from using it, and the state is entered all the same.
bool PAEditor::Enter()
{
    m_LandscapeIndex = m_App.prefs.LandscapeIndex(m_App.prefs.Prefs().Landscape);
    std::fill(std::begin(m_PressTimes), std::end(m_PressTimes), 0u);
    // A base of zero or less tells autoRepeat that no hold is under way, so the next hold starts
    // from the value then shown.
    m_LengthBase = -1.0f;
    m_MaxGradeBase = -5000.0f;
    m_SectionBase = -1.0f;
    m_App.switches.m_FullScreenAllowed = false;
    SetProfileHeight(m_ProfileHeight);

    m_ToolbarShown = ui::openDialog(*m_Toolbar);
    if (m_ToolbarShown) {
        m_App.screen.DockPanel(m_Toolbar.get());
    }
    m_App.screen.Fader().FadeTo(1.0f, 0.1f);

    course().Tidy();
    // The leg figures are forced here because Tidy has just worked on the course; the camera
    // starts from the last leg's start point.
    m_Camera.Restart({0.0f, 0.0f, 0.0f}, lastLeg(true).startPoint);
    BuildPreview();
    RefreshToolbar();
    // Done a second time on purpose: the knob depends on the scene's scale after docking and the
    // strip is built from the course after Tidy, and both have happened since the first call.
    SetProfileHeight(m_ProfileHeight);

    DisplayPrefs& prefs = m_App.prefs.Prefs();
    bool performance = false;
    // The last performance becomes the current file when the preference asks for it, the file
    // exists and its scan finds at least one record. Failing one of these, the last course is
    // used.
    if (prefs.Performance_Race) {
        const std::string last = platform::sys::resolvePath(kLastPerformance);
        const ChunkFileSummary* summary = platform::sys::fileExists(last) ? scanChunkFile(last.c_str()) : nullptr;
        performance = summary && summary->recordCount > 0;
    }
    setCourseFile(performance ? kLastPerformance : ".\\Courses\\Lastcrs.3dc");
    // With no listed name, race() goes by the current file instead. That is "Lastcrs.3dc" here,
    // which it recognises whatever the case of its letters.
    if (!prefs.Performance_Race) {
        m_LoadDialog->SetFileName("");
    }
    return true;
}

void PAEditor::Left()
{
    if (!m_ToolbarShown) {
        return;
    }
    // Must come before the dialog closes, as the values are read from the toolbar's controls.
    readRandomSettings();
    m_App.prefs.SaveDisplayPrefs();
    ui::closeDialog(*m_Toolbar);
    m_ToolbarShown = false;
    m_App.screen.DockPanel(nullptr);
}

// Copies the random road's settings into the preferences without saving them to disk; Left does
// that next. The length is stored in metres whatever the display units, and the grade slider
// counts tenths of a percent, so 55 is stored as 5.5.
void PAEditor::readRandomSettings()
{
    DisplayPrefs& prefs = m_App.prefs.Prefs();
    prefs.Rand_Length = sectionMetres();
    prefs.Rand_Grade = float(m_Toolbar->value(EditorToolbar::IDC_MAX_GRADE)) / 10.0f;
    prefs.Rand_Wind = float(m_Toolbar->value(EditorToolbar::IDC_MAX_WIND));
}

long PAEditor::msgproc(const Message& message)
{
    // The main window's accelerators (Delete: "Undo Last Leg") reach the toolbar.
    if (message.type == MessageType::Command && m_ToolbarShown) {
        // The accelerator is passed on as if the control had been clicked, so menu keys and
        // buttons share one path.
        return ToolbarProc({message.command, ui::Notify::Clicked, 0}) ? 1 : 0;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The tick

int PAEditor::update()
{
    FrameInput& input = m_App.input;
    const FrameClock& clock = m_App.clock;
    TrainerSlots& trainers = m_App.trainers;

    // Happens once: the flag stays set afterwards, so the button is not enabled again on each
    // tick.
    if (!trainers.Probing() && !m_OptionsEnabled) {
        m_Toolbar->setEnabled(EditorToolbar::IDC_OPTIONS, true);
        m_OptionsEnabled = true;
    }
    KadrixBase* first = trainers.Trainer(0);
    Decoder* decoder = first ? first->GetDecoder() : nullptr;
    trainers.UpdateTrainers(0, false);
    for (int slot = 0; slot < 2; ++slot) {
        if (KadrixBase* trainer = trainers.Trainer(slot)) {
            trainer->Update(0, false);
        }
    }
    const uint8_t keys = decoder ? decoder->m_Keys : 0;
    // Keeps the keys that went down since the last tick. With key 5 held, the first tick gives
    // 0x20 & ~0x00 = 0x20 and the next 0x20 & ~0x20 = 0, so one press starts one race.
    const uint8_t pressed = keys & ~m_PrevKeys;
    m_PrevKeys = keys;

    // Cheap on most ticks, since it returns at once while the course's box is unchanged. An edit
    // made further down in this tick reaches the slab on the next one.
    BuildPreview();
    D3DBase::FrameMoveAll(m_App.scene, clock.m_FrameMs, m_Id);

    if (pressed & kKeypadRace) {
        keypadRace();
    }
    if (input.m_LastKey == vk::Delete) {
        // Taking the key consumes it; left in place it would undo another leg on the next tick.
        input.TakeKey();
        if (course().UndoLastLeg()) {
            markEdited();
        }
        RefreshProfile();
        RefreshToolbar();
    }
    if (input.m_LastKey == kViewKey) {
        input.TakeKey();
        viewCourse();
    }

    const EditorCamera::KnobTick knob = m_Camera.Knob(input.m_LeftDown, float(input.m_LeftDownPos.x),
                                                      float(input.m_LeftDownPos.y), clock.m_FrameTime, clock.m_FrameSec);
    if (knob.toggled == EditorCamera::REGION_INFO) {
        m_App.prefs.Prefs().Info = !m_App.prefs.Prefs().Info;
    } else if (knob.toggled == EditorCamera::REGION_PROFILE) {
        SetProfileHeight(m_ProfileHeight == 0 ? kProfileStripHeight : 0);
    }
    if (knob.outside) {
        ShowStartFrom();
    }
    autoRepeat();

    // Fetched after the key handling and autoRepeat, which may have altered the last leg, so the
    // camera follows the end point as it now is.
    const LegEditInfo& info = lastLeg();
    m_Camera.Move(course().GridMin(), course().GridMax(), info.endPoint, clock.m_FrameSec);
    return 0;
}

// The finish is added first and counted as an edit, which sends race() down the branch that rides
// the course in memory. If no finish could be added, the race command is still issued and decides
// for itself.
void PAEditor::keypadRace()
{
    if (course().AddFinish()) {
        markEdited();
    }
    RefreshProfile();
    RefreshToolbar();
    ToolbarProc({EditorToolbar::IDC_RACE, ui::Notify::Clicked, 0});
}

void PAEditor::viewCourse()
{
    _Course& c = course();
    // Written as a negated comparison so that a length that is not a number is refused along with
    // zero.
    if (!(c.GetLength() > 0.0f)) {
        ui::messageBox("No Course Data", "Error", ui::Buttons::Ok, ui::Icon::Error);
        return;
    }
    // A course read from a file and not changed since is shown from that file; any other through
    // a file of its own, removed again once the viewer closes.
    const std::string& loaded = c.LoadedPath();
    // An edit counts while the course still has the path it had when first changed. If the path
    // differs, the file it names is taken as the course's present source.
    const bool changed = m_Edited && loaded == m_EditedFrom;
    if (!changed && !loaded.empty() && platform::sys::fileExists(loaded)) {
        m_ShowViewer(loaded);
    } else {
        withTemporaryCourseFile(c, m_ShowViewer);
    }
}

// ---------------------------------------------------------------------------------------------
// Profile strip, slab and "Start from"

void PAEditor::SetProfileHeight(int height)
{
    height = std::max(height, 0);
    // Stored before placeKnob runs, because that reads the member rather than the parameter.
    m_ProfileHeight = height;
    placeKnob();
    const float bottom = 480.0f - float(height);
    // The picture gets what the strip leaves: 430 rows for a strip of 50, 480 for none. Capping
    // the height at 479 leaves the viewport at least one row, and keeps the unsigned conversion
    // from wrapping.
    m_Camera.GetCamera().SetViewport(0, 0, 640, uint32_t(480 - std::min(height, 479)), 0.0f, 1.0f);
    m_Profile->SetPosition(bottom, 480.0f);
    if (height > 0) {
        m_Profile->Build(&course());
    }
}

void PAEditor::placeKnob()
{
    // Square on the screen whatever the back buffer's shape, in the corner above the strip.
    float w = kKnobSize, h = kKnobSize;
    // Changes w and h in place. The knob then grows from the bottom right corner, so the
    // correction moves its left and top edges and leaves it against the strip.
    aspectCorrect(w, h, m_App.scene.scaleX, m_App.scene.scaleY);
    const float bottom = 480.0f - float(m_ProfileHeight);
    m_Camera.SetKnobRect(640.0f - w, bottom - h, 640.0f, bottom);
}

void PAEditor::RefreshProfile()
{
    if (m_ProfileHeight > 0) {
        m_Profile->Build(&course());
    }
}

void PAEditor::ShowStartFrom()
{
    const float metres = course().GetStartFrom();
    // Kilometres are metres over 1000; miles go through feet, 5280 to the mile. A start of 1609.34
    // m gives 5280.24 feet, shown as "1.00".
    const float shown = g_metricUnits ? metres / 1000.0f : metres * kMetresToFeet / 5280.0f;
    m_Toolbar->setText(EditorToolbar::IDC_START_FROM, formatString("%.2f", double(shown)));
}

// Adds the unit name but converts nothing: the value must already be in the display units.
std::string PAEditor::FormatLength(float value, int decimals)
{
    // Works in two passes. The first turns "%%" into "%" and fills in the decimals, giving "%.1f
    // meters" for 1; the second formats the value with that, so 12.34 becomes "12.3 meters".
    const std::string format = formatString("%%.%df %s", decimals, g_metricUnits ? "meters" : "feet");
    return formatString(format.c_str(), double(value));
}

void PAEditor::BuildPreview()
{
    const _Course& c = course();
    const gfx::Vector3 lo = c.GridMin(), hi = c.GridMax();
    const float box[6] = {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z};
    // An exact comparison of floats is right here, since the stored box is a plain copy of the
    // earlier one.
    if (m_PreviewBuilt && std::equal(std::begin(box), std::end(box), std::begin(m_PreviewBox))) {
        return;
    }
    std::copy(std::begin(box), std::end(box), std::begin(m_PreviewBox));
    m_PreviewBuilt = true;

    GLModelData& d = *m_PreviewData;
    d.Reset();
    d.Texture(nullptr); // plain colours, whatever was drawn before
    d.Disable(gfx::RenderState::Lighting);
    // The slab's top lies 0.2 below the course's floor, so that the grid lines drawn at the floor
    // itself are not buried in it. The slab is 2.9 thick.
    const float top = lo.y - 0.2f, bottom = lo.y - 3.1f;
    d.Begin(PRIM_QUADS);
    d.Color(0.1f, 0.3f, 0.2f, 1.0f);
    struct Side {
        float nx, nz;
        float x0, z0, x1, z1;
    };
    // Each side holds its outward normal and two corners, going round the box so that one side
    // ends where the next begins.
    const Side sides[4] = {{-1.0f, 0.0f, lo.x, lo.z, lo.x, hi.z},
                           {0.0f, 1.0f, lo.x, hi.z, hi.x, hi.z},
                           {1.0f, 0.0f, hi.x, hi.z, hi.x, lo.z},
                           {0.0f, -1.0f, hi.x, lo.z, lo.x, lo.z}};
    for (const Side& s : sides) {
        d.Normal(s.nx, 0.0f, s.nz);
        d.Vertex(s.x0, top, s.z0);
        d.Vertex(s.x1, top, s.z1);
        d.Vertex(s.x1, bottom, s.z1);
        d.Vertex(s.x0, bottom, s.z0);
    }
    d.Color(0.2f, 0.5f, 0.3f, 1.0f);
    d.Normal(0.0f, 1.0f, 0.0f);
    d.Vertex(lo.x, top, lo.z);
    d.Vertex(hi.x, top, lo.z);
    d.Vertex(hi.x, top, hi.z);
    d.Vertex(lo.x, top, hi.z);
    d.End();
    if (!m_Camera.Overview()) {
        const gfx::Vector3 cell = c.CellSize();
        d.Begin(PRIM_LINES);
        d.Color(0.1f, 0.35f, 0.2f, 1.0f);
        // A cell size of zero would make the loop step nowhere and never end. The same holds for
        // the z lines.
        if (cell.x > 0.0f) {
            for (float x = lo.x; x <= hi.x; x += cell.x) {
                d.Vertex(x, lo.y, lo.z);
                d.Vertex(x, lo.y, hi.z);
            }
        }
        if (cell.z > 0.0f) {
            for (float z = lo.z; z <= hi.z; z += cell.z) {
                d.Vertex(lo.x, lo.y, z);
                d.Vertex(hi.x, lo.y, z);
            }
        }
        d.End();
    }
    // Recorded with the rest, so that each Play turns lighting back on for the course drawn after
    // the slab.
    d.Enable(gfx::RenderState::Lighting);
}

// ---------------------------------------------------------------------------------------------
// Drawing

int PAEditor::Render()
{
    SceneContext& scene = m_App.scene;
    gfx::Device* device = BeginFrame();
    // Without a device no frame was begun, so there is nothing to draw and no scene to end.
    if (!device) {
        return 0;
    }
    D3DBase::DrawGradientRect(scene, 0.0f, 0.0f, 640.0f, 480.0f, packColor(0.3f, 0.6f, 1.0f, 1.0f),
                              packColor(0.8f, 0.6f, 0.3f, 1.0f));
    m_App.screen.SetDefaultRenderStates();
    device->setRenderState(gfx::RenderState::CullMode, gfx::Cull::None);
    ::Camera& camera = m_Camera.GetCamera();
    camera.Apply(*device);
    D3DBase::RenderAll(scene, &camera, m_Id);

    // The slab and the course inside the picture above the profile strip.
    camera.Apply(*device);
    device->setRenderState(gfx::RenderState::CullMode, gfx::Cull::None);
    m_PreviewData->Play(*device);
    course().RenderEditor();

    renderKnob();
    if (m_App.prefs.Prefs().Info) {
        // The panel's text is drawn between two scenes: the current one is ended first and a new
        // one begun for the strip, cursor and fade that follow.
        device->endScene();
        renderInfo();
        device->beginScene();
    }
    if (m_ProfileHeight > 0) {
        m_App.screen.SetDefaultRenderStates();
        // The camera's viewport stops above the strip, so the whole back buffer must be opened
        // again or the strip would be clipped away.
        device->setViewport({0, 0, uint32_t(device->width()), uint32_t(device->height()), 0.0f, 1.0f});
        m_Profile->Render();
    }
    m_App.screen.DrawCursor();
    // Drawn last so that the fade covers the cursor as well as the picture.
    m_App.screen.Fader().Render();
    device->endScene();
    return 0;
}

void PAEditor::renderKnob()
{
    SceneContext& scene = m_App.scene;
    gfx::Device* device = scene.renderDevice;
    m_App.screen.SetDefaultRenderStates();
    device->setViewport({0, 0, uint32_t(device->width()), uint32_t(device->height()), 0.0f, 1.0f});
    // Repeated for each frame, so a changed window shape moves the picture and the rectangle that
    // takes presses together.
    placeKnob();
    const float x0 = m_Camera.KnobX0(), y0 = m_Camera.KnobY0();
    const float w = m_Camera.KnobX1() - x0, h = m_Camera.KnobY1() - y0;
    const DisplayPrefs& prefs = m_App.prefs.Prefs();
    const bool overview = m_Camera.Overview();
    // The overview leaves out the regions numbered below REGION_INFO, so the order of the region
    // numbers matters here.
    for (int i = overview ? EditorCamera::REGION_INFO : 0; i < EditorCamera::REGION_COUNT; ++i) {
        const EditorCamera::Fractions& r = EditorCamera::kRegions[i];
        const bool on = lit(i, m_Camera.HeldRegion(), prefs.Info, overview, m_ProfileHeight > 0);
        Tex* texture = on ? m_KnobLitTex.get() : m_KnobTex.get();
        // The same fractions place a region on the screen and cut it from the texture, so lit and
        // unlit pieces join without a seam. With the knob 128 wide from x = 512, a fraction of
        // 0.25 lands at 544.
        D3DBase::DrawTexturedQuad(scene, {x0 + r.x0 * w, y0 + r.y0 * h, x0 + r.x1 * w, y0 + r.y1 * h, kKnobColour,
                                          texture, r.x0, r.y0, r.x1, r.y1, true});
    }
}

void PAEditor::renderInfo()
{
    SceneContext& scene = m_App.scene;
    HQFont* font = scene.uiFont.get();
    // When BeginDraw fails the method leaves without EndDraw, which belongs to a successful start.
    if (!font || !HQFont::BeginDraw(scene)) {
        return;
    }
    // Each line is a label, tabs and a value. The tabs of a short label and those of a long one
    // need not reach the same tab stop (in a proportional face "Bend:" and its blanks stop short of
    // the stop that "Elevation:" reaches), so every value is put at the furthest place any line's
    // own tabs lead to: one column for the whole panel.
    struct Line {
        float x;
        float y;
        std::string text;
    };
    std::vector<Line> lines;
    const float step = float(font->GetPointSize()) + 2.0f;
    float y = 2.0f;
    // Lines are gathered first and drawn later, because the value column is known only once each
    // one has been measured.
    auto line = [&](float x, std::string text) {
        lines.push_back({x, y, std::move(text)});
        y += step;
    };
    const _Course& c = course();
    const float length = c.GetLength();
    const float shown = g_metricUnits ? length / 1000.0f : length * kMetresToFeet / 5280.0f;
    const char* units = g_metricUnits ? "kilometers" : "miles";
    line(5.0f, formatString("Course Length:\t%.3f %s", double(shown), units));
    if (c.IsClosed()) {
        // The lap count comes from the toolbar's box, so a number being typed shows in the total
        // at once; an unreadable one counts as 1.
        const int laps = m_Toolbar->number(EditorToolbar::IDC_LAPS).value_or(1);
        line(5.0f, formatString("Total Length:\t%.3f %s", double(shown * float(laps)), units));
    }
    y += step * 0.5f;
    line(5.0f, "Current Section");
    const LegEditInfo& info = course().GetLastLegInfo(false);
    line(30.0f, "Length:\t\t" + FormatLength(info.length, 1));
    line(30.0f, formatString("Grade:\t\t%.1f%%", double(info.grade * 100.0f)));
    line(30.0f, "Elevation:\t" + FormatLength(info.endElevation, 1));
    line(30.0f, formatString("Heading:  \t%.1f deg.", double(info.heading)));
    line(30.0f, formatString("Bend:     \t%.1f deg.", double(info.bend)));
    line(30.0f, formatString("Wind:     \t%d %s", int(std::lround(info.wind)), g_metricUnits ? "KPH" : "MPH"));

    float column = 0.0f;
    for (const Line& l : lines) {
        // Measures the label with its tabs, up to and including the last one. A heading such as
        // "Current Section" has no tab and does not affect the column.
        const size_t lastTab = l.text.rfind('\t');
        if (lastTab != std::string::npos) {
            float w = 0.0f, h = 0.0f;
            font->Measure(l.text.substr(0, lastTab + 1).c_str(), w, h);
            column = std::max(column, l.x + w);
        }
    }
    for (const Line& l : lines) {
        const size_t firstTab = l.text.find('\t');
        if (firstTab == std::string::npos) {
            font->Draw(l.x, l.y, kInfoColour, l.text.c_str());
            continue;
        }
        font->Draw(l.x, l.y, kInfoColour, l.text.substr(0, firstTab).c_str());
        // The value starts after the last tab and the label ended before the first, so the tabs
        // between them serve for measuring alone.
        font->Draw(column, l.y, kInfoColour, l.text.substr(l.text.rfind('\t') + 1).c_str());
    }
    HQFont::EndDraw(scene);
}

// ---------------------------------------------------------------------------------------------
// Reports

void PAEditor::BrowseReports()
{
    Ini settings("pae.ini");
    const std::string start = platform::sys::currentFolder();
    std::string folder = settings.GetString("options", "html path", start.c_str(), true);
    // A remembered folder that has gone is replaced by the current one, and the setting is
    // corrected before the file box opens.
    if (!platform::sys::isDirectory(platform::sys::resolvePath(folder))) {
        folder = start;
        settings.SetString("options", "html path", folder.c_str());
    }
    ui::FileRequest request;
    request.filter = "Report File (.html)^*.html^";
    request.defaultExtension = "html";
    request.folder = platform::sys::resolvePath(folder);
    request.fileMustExist = true;
    std::optional<std::string> chosen = ui::chooseFile(request);
    if (!chosen) {
        return;
    }
    const size_t slash = chosen->find_last_of('/');
    // The folder is remembered before the report is opened, so it is kept even if the opener
    // fails. A choice without a slash falls back to the current folder.
    settings.SetString("options", "html path", slash == std::string::npos ? start.c_str() : chosen->substr(0, slash).c_str());
    m_OpenDocument(*chosen);
}
