// The ride screen: the 3D view in one or two viewports, the riders' names and messages, the race
// clock with finish and lap times, the data bar, the profile strip with a marker per rider, the
// Torqline panels, and the pause, race-over and debug texts. Positions are 640 x 480 units,
// colours ARGB.

#include "app/pacourse.h"

#include "course/_course.h"
#include "foundation/globals.h"
#include "foundation/hsvcolor.h"
#include "ride/datasource.h"
#include "ride/decoder.h"
#include "ride/formula.h"
#include "ride/kadperf.h"
#include "ride/strokeanalyzer.h"
#include "ride/user.h"
#include "scene/d3dbase.h"
#include "scene/hqfont.h"
#include "scene/profile.h"
#include "scene/scenecontext.h"
#include "scene/solidbackdrop.h"
#include "scene/sprite.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace gfx = platform::gfx;
using namespace ridebar;

namespace {

// The height of one clock line. DrawTimers stacks its lines upwards by this step.
constexpr float kTimerLine = 37.0f;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kRed = 0x00FF0000u;

uint32_t argb(float r, float g, float b, float a)
{
    // Values outside 0 to 1 are clamped first, so no channel can spill into its neighbour. The 0.5
    // rounds: 0.5 gives 128.
    auto channel = [](float v) { return uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return channel(a) << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
}

// The bar colours of the Torqline panel, one per 15 degrees of the crank, repeating.
constexpr float kBarColours[12][3] = {{0.7f, 0.0f, 0.0f}, {0.7f, 0.2f, 0.0f}, {0.7f, 0.5f, 0.0f},
                                      {0.35f, 0.6f, 0.0f}, {0.0f, 0.7f, 0.0f}, {0.0f, 0.7f, 0.3f},
                                      {0.0f, 0.5f, 0.6f}, {0.0f, 0.4f, 0.7f}, {0.0f, 0.2f, 0.8f},
                                      {0.2f, 0.1f, 0.8f}, {0.4f, 0.0f, 0.8f}, {0.5f, 0.0f, 0.5f}};

// The bar's font at each size the layout tries.
struct BarFontMeasure : BarMeasure {
    SceneContext& scene;
    // A reference to the owner's pointer, not a font of its own: each size tried replaces
    // m_BarFont itself, and the last one tried is the font DrawDataBar draws with.
    std::unique_ptr<HQFont>& font;
    BarFontMeasure(SceneContext& s, std::unique_ptr<HQFont>& f) : scene(s), font(f) {}
    void SetSize(int points) override
    {
        // The old font is released before the next is made, so two sizes do not exist side by
        // side.
        font.reset();
        font = std::make_unique<HQFont>(scene, "Arial", unsigned(points), HQFont::kItalic);
        D3DBase::RestorePending(scene);
    }
    float Width(const char* text) override
    {
        float w = 0.0f, h = 0.0f;
        font->Measure(text, w, h);
        return w;
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Layout

bool PACourse::LayoutDataBar()
{
    // Fonts come first, then the top of the bar that follows from their sizes, then the view above
    // it, then the viewports. Each step uses the result of the one before, so the order is fixed.
    // Called again after a change of names.
    DisplayPrefs& prefs = m_App.prefs.Prefs();
    SceneContext& scene = m_App.scene;
    BarFontMeasure measure(scene, m_BarFont);
    // The previous layout's header row goes in as an argument before the new layout overwrites
    // m_Bar.
    m_Bar = LayoutFields(measure, ShownFields(prefs), g_metricUnits, m_Options.dragFactorMode, m_Bar.headerRow);
    int dragPoints = 0;
    // Outside drag factor mode the font stays null and its size 0, which DrawDataBar and BarTop
    // have to accept.
    m_DragFont.reset();
    if (m_Options.dragFactorMode) {
        dragPoints = DragFontSize(m_Bar.loopSize);
        m_DragFont = std::make_unique<HQFont>(scene, "Arial", unsigned(dragPoints), HQFont::kBold | HQFont::kItalic);
        D3DBase::RestorePending(scene);
    }
    m_BarTop = ridebar::BarTop(prefs.Bar, m_Bar.headerRow, m_Bar.points, m_Options.dragFactorMode, dragPoints, m_Options.trainingPeaks);
    const ViewArea area = LayoutView(prefs.Profile, m_BarTop);
    m_Place.m_ViewTop = area.top;
    m_Place.m_ViewBottom = area.bottom;
    if (prefs.Profile != DisplayPrefs::PROFILE_OFF) {
        m_Profile->SetPosition(area.profileTop, area.profileBottom);
    }
    // The viewports are set once the new top and bottom of the view are in place.
    m_Place.SetViewports(m_Slots, prefs.Opponent == DisplayPrefs::OPPONENT_ANOTHER);
    return true;
}

RowValues PACourse::BarValues(int index) const
{
    RowValues v;
    const RiderSlot& slot = m_Slots[index];
    KadrixBase* rider = slot.m_Rider;
    if (!rider) {
        // An empty slot gives the default values of RowValues, as does a missing decoder for the
        // fields read from it below.
        return v;
    }
    v.trainer = rider->m_Kind == RIDER_TRAINER;
    if (const Decoder* d = rider->GetDecoder()) {
        v.meters = d->m_Meters;
        v.miles = d->m_Miles;
        v.calories = d->m_Calories;
        v.speedMph = d->m_Speed;
        v.watts = d->m_Watts;
        v.heartRate = d->m_HeartRate;
        v.rpm = d->m_Rpm;
        v.crankRpm = d->m_CrankRpm;
        v.heartIndex = d->m_HeartIndex;
    }
    v.lead = m_Lead;
    // While the finish margin is negative the lead belongs to the current leader; from then on it
    // belongs to the winner. The pointer comparison puts it in that one slot's row.
    v.showLead = m_FinishMargin < 0.0f ? m_Leader == &slot : m_Winner == &slot;
    v.grade = rider->m_Grade;
    v.averageSpeed = rider->GetAverageSpeed();
    v.peakSpeed = rider->GetPeakSpeed();
    v.averageWatts = rider->GetAverageWatts();
    v.peakWatts = rider->GetPeakWatts();
    v.averageHeartRate = rider->GetAverageHeartRate();
    v.peakHeartRate = rider->GetPeakHeartRate();
    v.averageRpm = rider->GetAverageRpm();
    v.peakRpm = rider->GetPeakRpm();
    v.windKmh = slot.m_Wind;
    v.gear = rider->GetGear();
    v.frontTeeth = rider->GetShownFrontTeeth();
    v.rearTeeth = rider->GetShownRearTeeth();
    return v;
}

// ---------------------------------------------------------------------------------------------
// Render

int PACourse::Render()
{
    SceneContext& scene = m_App.scene;
    gfx::Device* device = scene.renderDevice;
    if (!device) {
        return 0;
    }
    if (m_EnterFailed) {
        // When entering the ride failed, the screen is just cleared to black and nothing of the
        // ride is touched.
        device->clear(gfx::clearflags::Target | gfx::clearflags::ZBuffer, kBlack, 1.0f);
        return 0;
    }
    const DisplayPrefs& prefs = m_App.prefs.Prefs();
    const bool another = prefs.Opponent == DisplayPrefs::OPPONENT_ANOTHER;
    // Nothing is drawn while a dialog runs or a needed rider is missing. Later code counts on a
    // first rider, and on a second one when two trainers ride.
    if (m_Busy || !m_Slots[0].m_Rider || (another && !m_Slots[1].m_Rider)) {
        return 0;
    }
    // Left pending until a frame gets past the checks above, so the fade does not run while
    // nothing is drawn.
    if (m_FadeInPending) {
        m_App.screen.Fader().FadeTo(1.0f, 0.5f);
        m_FadeInPending = false;
    }
    if (!BeginFrame()) {
        return 0;
    }
    Sprite::SetFadeDistances(scene, 250.0f, 300.0f);
    for (int i = 0; i < 2; ++i) {
        RiderSlot& slot = m_Slots[i];
        if (!slot.m_Show3D) {
            continue;
        }
        Camera& camera = m_Place.m_Camera[i];
        camera.SetFar(kFarPlane);
        // The view range belongs to this slot's camera and must be set before its scene is
        // rendered, or the second viewport would use the first one's range.
        m_Course.SetViewRange(slot.m_CameraFrom, slot.m_CameraTo, i);
        RenderScene(camera, i);
    }
    // From here on everything is flat: fog would tint the overlays, and the screen camera replaces
    // the last rider's viewport. The endScene closes the frame's 3D part; the lines and panels
    // follow in a scene of their own.
    device->setRenderState(gfx::RenderState::FogEnable, 0u);
    m_App.screen.SceneCamera().Apply(*device);
    device->endScene();

    // Text is drawn between the two scenes, inside its own begin and end. Later single draws, such
    // as the panel texts, happen outside this pair.
    HQFont::BeginDraw(scene);
    // Starts from the last known value, so before the race runs m_AllFinished stays untouched.
    // DrawTimers works it out anew from the finish times.
    bool allFinished = m_AllFinished;
    if (m_RaceState >= RACE_RUNNING) {
        DrawTimers(allFinished);
        m_AllFinished = allFinished;
    }
    DrawNames();
    DrawDataBar();
    HQFont::EndDraw(scene);

    if (device->beginScene() != gfx::kOk) {
        return 0;
    }
    if (prefs.Profile != DisplayPrefs::PROFILE_OFF) {
        DrawMarkers();
    }
    for (int i = 0; i < 2; ++i) {
        // Views other than 1 and 2 have no panel. The rectangle and its opacity are read from the
        // slot, so a moving or fading panel needs no change here.
        const RiderSlot& slot = m_Slots[i];
        if (!slot.m_InUse) {
            continue;
        }
        const ScreenRect& r = slot.m_PanelRect;
        if (slot.m_View == 1) {
            DrawTorqlineBars(i, r.x0, r.y0, r.x1, r.y1, slot.m_PanelAlpha);
        } else if (slot.m_View == 2) {
            DrawTorqlinePolar(i, r.x0, r.y0, r.x1, r.y1, slot.m_PanelAlpha, 0xFFFFFFFFu);
        }
    }
    if (m_Options.dragFactorMode) {
        const float bottom = m_BarTop;
        // The frame around the drag factor is 128 units wide and centred on 320. Cutting to whole
        // units keeps its lines sharp: with the bar at 400 it runs from 403 to 436, or to 430 when
        // 16 or more fields are shown.
        const float a = std::trunc(bottom + 3.0f);
        const float b = std::trunc(bottom + (prefs.m_BarFieldCount >= 16 ? 30.0f : 36.0f));
        D3DBase::DrawLine(scene, 256.0f, a, 384.0f, a, kYellow);
        D3DBase::DrawLine(scene, 256.0f, a, 256.0f, b, kYellow);
        D3DBase::DrawLine(scene, 256.0f, b, 384.0f, b, kYellow);
        D3DBase::DrawLine(scene, 384.0f, b, 384.0f, a - 1.0f, kYellow);
    }
    // The fader is drawn over the scene, the bar and the panels, but before the large messages, so
    // those keep their full brightness when the screen dims.
    m_App.screen.Fader().Render();
    if (m_RaceState >= RACE_RUNNING && m_AllFinished) {
        // The level leaves 1.0 on the first pass, so the fade to 0.8 is started once and not again
        // each frame. The exact comparison works because the level is set to plain constants here.
        if (m_DimLevel == 1.0f) {
            m_DimLevel = 0.8f;
            m_App.screen.Fader().FadeTo(0.8f, 1.0f);
        }
        m_BigFont->DrawCentered(320.0f, 240.0f - 25.0f, kOrange, "Race Over");
    }
    if (m_RaceState == RACE_PAUSED) {
        m_BigFont->DrawCentered(320.0f, 240.0f - 25.0f, kYellow, "PAUSED");
    }
    // Drawn last, so the debug line lies on top of everything, the messages included.
    if (m_RideToggle) {
        DrawDebug();
    }
    device->endScene();
    return 0;
}

void PACourse::RenderScene(Camera& camera, int /*slotIndex*/)
{
    SceneContext& scene = m_App.scene;
    gfx::Device& device = *scene.renderDevice;
    // Used for either viewport: the camera decides which one is drawn into.
    camera.Apply(device);
    m_App.screen.SetDefaultRenderStates();
    // Fog is set again for each viewport because Render switches it off for the overlays at the
    // end of every frame.
    m_Course.SetFog();
    // These come after the default states, so that they hold when the objects are rendered.
    device.setTextureStageState(0, gfx::TextureStageState::MagFilter, gfx::MagFilter::Linear);
    device.setTextureStageState(0, gfx::TextureStageState::MinFilter, gfx::MinFilter::Linear);
    device.setTextureStageState(0, gfx::TextureStageState::MipFilter, gfx::MipFilter::Point);
    device.setTextureStageStateFloat(0, gfx::TextureStageState::MipMapLodBias, kMipBias);
    D3DBase::RenderAll(scene, &camera, m_Id);
}

// Draws one clock and returns the edge it reached: the right end for a lap clock, which grows
// rightwards from x, and the left end for a race clock, which ends at x. Nothing drawn returns x
// itself.
float PACourse::DrawTimer(float x, float y, int ms, uint32_t colour, int lap, bool leftAligned)
{
    if (m_Options.hideTimer) {
        return x;
    }
    // A lap clock has one font throughout. The race clock sets its hundredths in the small
    // interface font beside the large figures.
    HQFont* small = leftAligned ? m_LapFont.get() : m_App.scene.uiFont.get();
    HQFont* main = leftAligned ? m_LapFont.get() : m_BigFont.get();
    if (!small || !main) {
        return x;
    }
    const ClockText text = leftAligned ? LapClockText(lap, ms) : RaceClockText(ms);
    float mainWidth = 0.0f, smallWidth = 0.0f, h = 0.0f;
    main->Measure(text.main.c_str(), mainWidth, h);
    small->Measure(text.hundredths.c_str(), smallWidth, h);
    if (leftAligned) {
        main->Draw(x, y, colour, text.main.c_str());
        small->Draw(x + mainWidth + 3.0f, y, colour, text.hundredths.c_str());
        return x + mainWidth + 3.0f + smallWidth;
    }
    // Built from the right: with x at 640 and hundredths 20 wide, they end at 635 and the main
    // figures end at 612, which leaves a gap of 3 between the two.
    small->DrawRight(x - 5.0f, y, colour, text.hundredths.c_str());
    const float mainRight = x - 5.0f - smallWidth - 3.0f;
    main->DrawRight(mainRight, y, colour, text.main.c_str());
    return mainRight - mainWidth;
}

void PACourse::DrawTimers(bool& allFinished)
{
    const float x = m_Place.m_ViewWidth;
    float y = m_Place.m_ViewBottom - kTimerLine;
    float lapY = y;
    // The running clock takes the lowest line while somebody is still riding. Once all have
    // finished it goes, and the finish times move down into its place.
    if (m_FinishedCount < m_ActiveCount) {
        // In a pause the stored time is shown, so the clock stands still although the frame time
        // goes on.
        const int raceTime =
            int(m_RaceState == RACE_PAUSED ? m_PausedTime : m_App.clock.m_FrameTime - m_RaceStart);
        DrawTimer(x, y, raceTime, kOrange, 0, false);
        y -= kTimerLine;
    }
    // True until a rider without a finish time is found; empty slots do not count against it.
    allFinished = true;
    // Lines are stacked upwards, so going from slot 1 to slot 0 puts the first rider's time above
    // the second's.
    for (int i = 1; i >= 0; --i) {
        RiderSlot& slot = m_Slots[i];
        if (!slot.m_InUse || !slot.m_Rider) {
            continue;
        }
        const uint32_t colour = slot.m_Rider->GetColor();
        // A finish time of 0 means still riding.
        if (slot.m_FinishTime > 0) {
            // A replay finishes at the time of its last recorded point, which replaces the time
            // measured in this ride. The count is checked because an empty recording has no point
            // to read.
            if (auto* replay = dynamic_cast<KadPerf*>(slot.m_Rider); replay && replay->m_Count > 0) {
                slot.m_FinishTime = int(replay->m_Points[size_t(replay->m_Last)].time);
            }
            DrawTimer(x, y, slot.m_FinishTime, colour, 0, false);
            y -= kTimerLine;
        } else {
            allFinished = false;
        }
        // Lap clocks have their own column on the left with its own line counter, so a rider who
        // has not finished a lap leaves no gap. They make sense only on a closed course ridden
        // more than once.
        if (slot.m_LastLapTime > 0 && m_Course.IsClosed() && m_Course.GetLaps() > 1) {
            DrawTimer(4.0f, lapY, slot.m_LastLapTime, colour, slot.m_Lap, true);
            lapY -= kTimerLine;
        }
    }
}

void PACourse::DrawNames()
{
    const DisplayPrefs& prefs = m_App.prefs.Prefs();
    const bool another = prefs.Opponent == DisplayPrefs::OPPONENT_ANOTHER;
    HQFont* font = m_App.scene.uiFont.get();
    const uint32_t now = m_App.clock.m_FrameTime;
    float y = m_Place.m_ViewTop + 2.0f;
    float w = 0.0f, h = 0.0f;
    if (prefs.NameOn) {
        // A pacer or a replay gets no name here; the second name appears only with two trainers.
        for (int i = 0; i < (another ? 2 : 1); ++i) {
            const RiderSlot& slot = m_Slots[i];
            if (!slot.m_Rider) {
                continue;
            }
            const char* name = slot.m_Rider->GetName();
            m_BigFont->Measure(name, w, h);
            // Each name is drawn twice, first in black and 2 units right and down as a shadow. The
            // second rider's name is measured first so that it can end at 630.
            if (i == 0) {
                m_BigFont->Draw(12.0f, y + 2.0f, kBlack, name);
                m_BigFont->Draw(10.0f, y, slot.m_Rider->GetColor(), name);
            } else {
                m_BigFont->Draw(632.0f - w, y + 2.0f, kBlack, name);
                m_BigFont->Draw(630.0f - w, y, slot.m_Rider->GetColor(), name);
            }
        }
        // The height is that of the name measured last; the lines below start under it.
        y += h;
    }
    if (font) {
        // Both riders' notes share one line, so the second rider's does not move y. The lines that
        // follow are on the left, where just the first rider's note takes up room.
        if (another && m_Slots[1].m_Rider && m_Slots[1].m_Draft != 0.0f) {
            font->DrawRight(630.0f, y, m_Slots[1].m_Rider->GetColor(), "(Drafting)");
        }
        if (m_Slots[0].m_Rider && m_Slots[0].m_Draft != 0.0f) {
            font->Draw(10.0f, y, m_Slots[0].m_Rider->GetColor(), "(Drafting)");
            font->Measure("(Drafting)", w, h);
            y += h;
        }
    }
    if (prefs.NameOn) {
        y += 3.0f;
    }
    if (m_Options.showDemoMode && m_DemoActive && font) {
        font->Draw(10.0f, y, kOrange, "DEMO MODE");
        y += 18.0f;
    }
    if (!font) {
        return;
    }
    // The signed difference keeps working when the clock wraps. With a deadline of 14000 the text
    // shows at 13999 and is gone at 14000.
    if (int32_t(m_DraftMsgUntil - now) > 0) {
        const char* text = m_Options.drafting ? "Drafting On" : "Drafting Off";
        font->Draw(10.0f, y, kOrange, text);
        font->Measure(text, w, h);
        y += h;
    }
    if (int32_t(m_WindMsgUntil - now) > 0) {
        font->Draw(10.0f, y, kOrange, m_WindOn ? "Wind On" : "Wind Off");
    }
}

void PACourse::DrawDataBar()
{
    const DisplayPrefs& prefs = m_App.prefs.Prefs();
    HQFont* bar = m_BarFont.get();
    if (!prefs.Bar || !bar) {
        return;
    }
    const bool another = prefs.Opponent == DisplayPrefs::OPPONENT_ANOTHER;
    const bool metric = g_metricUnits;
    const float p = float(m_Bar.points);
    const float bottom = m_BarTop;
    // White stands in when a slot has no rider, because the second colour may be used below for a
    // slot without one.
    const uint32_t colour0 = m_Slots[0].m_Rider ? m_Slots[0].m_Rider->GetColor() : 0xFFFFFFFFu;
    const uint32_t colour1 = m_Slots[1].m_Rider ? m_Slots[1].m_Rider->GetColor() : 0xFFFFFFFFu;
    const bool secondFigures = another || prefs.Performance_Race;
    char text[96];
    // The returned pointer is the shared text buffer, so each result must be drawn or measured
    // before the next call or the next snprintf overwrites it.
    auto peaks = [&](int slot) {
        const Formula& f = *m_Formula[slot];
        std::snprintf(text, sizeof text, "%.1f/%.1f/%.1f", double(f.GetTss()), double(f.GetIf()), double(f.GetNp()));
        return text;
    };

    float y;
    if (!m_Options.dragFactorMode) {
        if (m_Options.trainingPeaks) {
            y = bottom + 13.0f;
            bar->DrawCentered(160.0f, y, colour0, peaks(0));
            if (secondFigures) {
                bar->DrawCentered(480.0f, y, colour1, peaks(1));
            }
            y += p + 2.0f;
        } else {
            // Text is placed by its centre line here: with the bar top at 400 and 16 points, the
            // first row is centred on 411.
            y = bottom + 3.0f + p / 2.0f;
        }
    } else {
        const float yd = bottom + 8.0f;
        float w = 0.0f, h = 0.0f;
        if (HQFont* drag = m_DragFont.get()) {
            drag->Measure("Drag Factor", w, h);
            // Cut to whole units so that the letters are not smeared over neighbouring pixels.
            drag->Draw(std::trunc(320.5f - w / 2.0f), yd, kYellow, "Drag Factor");
            // A replay needs a loaded performance before its drag factor is shown; a second
            // trainer's is shown without that condition.
            const bool second = another || (prefs.Performance_Race && m_Course.HasPerf(-1));
            for (int i = 0; i < (second ? 2 : 1); ++i) {
                if (!m_Slots[i].m_Rider) {
                    continue;
                }
                std::snprintf(text, sizeof text, "%02d%%", int(std::lround(m_Slots[i].m_Rider->m_DragFactor * 100.0)));
                drag->Measure(text, w, h);
                // The two figures are centred 96 units to either side of the label at 320.5,
                // outside the frame that Render draws from 256 to 384.
                drag->Draw(std::trunc((i == 0 ? 224.5f : 416.5f) - w / 2.0f), yd, i == 0 ? colour0 : colour1, text);
            }
            if (m_Options.trainingPeaks) {
                float tw = 0.0f, th = 0.0f;
                bar->Measure(peaks(0), tw, th);
                // h is still the height of the percentage measured last, so the smaller text lines
                // up with the bottom of the large one.
                const float py = yd + h - th / 2.0f;
                bar->DrawCentered(96.0f, py, colour0, peaks(0));
                if (secondFigures) {
                    bar->DrawCentered(544.0f, py, colour1, peaks(1));
                }
            }
        }
        // Leaves room for three bar rows below the start of the drag line, whether or not the drag
        // font exists.
        y = yd + 3.0f * (p + 2.0f);
    }

    if (m_Bar.headerRow) {
        for (int field : kDisplayOrder) {
            const float x = m_Bar.centre[size_t(field)];
            // A width of 0 marks a field the layout does not show; the same test guards the labels
            // and values below.
            if (m_Bar.width[size_t(field)] <= 0.0f) {
                continue;
            }
            // The header says average or peak above the fields of these two kinds; other columns
            // stay blank in this row.
            if (IsAverageField(field)) {
                bar->DrawCentered(x, y, kLabelColour, "AVG");
            } else if (IsPeakField(field)) {
                bar->DrawCentered(x, y, kLabelColour, "Peak");
            }
        }
        y += p + 2.0f;
    }
    for (int field : kDisplayOrder) {
        if (m_Bar.width[size_t(field)] > 0.0f) {
            bar->DrawCentered(m_Bar.centre[size_t(field)], y, kLabelColour, FieldLabel(field, metric));
        }
    }
    for (int i = 0; i < 2; ++i) {
        const RiderSlot& slot = m_Slots[i];
        if (!slot.m_InUse || !slot.m_Rider) {
            continue;
        }
        // The row moves on only for a rider who is present, so an empty first slot leaves no blank
        // line.
        y += p + 2.0f;
        const uint32_t colour = slot.m_Rider->GetColor();
        // A silent device gets one centred message in place of its values, which would otherwise
        // be stale. The row is used up all the same.
        if (!slot.m_Rider->IsCommunicating()) {
            bar->DrawCentered(320.0f, y, colour, "No Communication");
            continue;
        }
        const RowValues values = BarValues(i);
        for (int field : kDisplayOrder) {
            if (m_Bar.width[size_t(field)] <= 0.0f) {
                continue;
            }
            const std::string value = FieldText(field, values, metric);
            // An empty text means the field has nothing to show for this rider, and the column
            // stays blank.
            if (!value.empty()) {
                bar->DrawCentered(m_Bar.centre[size_t(field)], y, colour, value.c_str());
            }
        }
    }
}

void PACourse::DrawMarkers()
{
    if (!m_Profile->IsRestored()) {
        return;
    }
    m_Profile->Render();
    // The marker drawn last lies on top. Swapping the order within each second lets both colours
    // show when the riders are at the same spot.
    const bool zeroFirst = m_App.clock.m_FrameTime % 1000 < kMarkerSwapMs;
    for (int n = 0; n < 2; ++n) {
        const RiderSlot& slot = m_Slots[zeroFirst ? n : 1 - n];
        if (slot.m_InUse && slot.m_Rider) {
            m_Profile->DrawMarker(slot.m_Distance, slot.m_Position.y, slot.m_Rider->GetColor(), true);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Torqline panels

float PACourse::DrawTorqlineText(int index, float& top, float& bottom, float x0, float y0, float x1, float y1,
                                 float alpha, bool withTitle)
{
    // Shared by both panels: it draws the title and the two lines of figures, and hands back
    // through top and bottom the space left for the chart, with the font size as result.
    HQFont* font = m_PanelFont.get();
    const float f = float(font->GetPointSize());
    const RiderSlot& slot = m_Slots[index];
    const Decoder* d = slot.m_Rider ? slot.m_Rider->GetDecoder() : nullptr;
    const float cx = (x0 + x1) / 2.0f;
    char text[96];
    if (withTitle) {
        top = y0 + 2.0f;
        std::snprintf(text, sizeof text, "Torqline for rider %d", slot.m_Number);
        const uint32_t colour = slot.m_Rider ? slot.m_Rider->GetColor() : 0xFFFFFFFFu;
        // The rider's colour gives up its own opacity for the panel's, so the text fades with the
        // panel.
        font->DrawCentered(cx, top + f / 2.0f, (colour & 0x00FFFFFFu) | argb(0, 0, 0, alpha), text);
        top = top + f + 4.0f;
    } else {
        top = y0 + 8.0f;
    }
    // Two text lines are kept free below the chart even without a decoder, so the chart does not
    // jump when one appears. With a 10-point font and y1 at 300, the chart ends at 274.
    bottom = y1 - (2.0f * f + 6.0f);
    if (d) {
        const float y = bottom + 6.0f + f / 2.0f;
        // The middle figure is the mean of left and right: 40 and 60 give 50 between them.
        std::snprintf(text, sizeof text, "%.0f         %.0f         %.0f", double(d->m_TorqlineLeft),
                      double((d->m_TorqlineLeft + d->m_TorqlineRight) / 2.0f), double(d->m_TorqlineRight));
        font->DrawCentered(cx, y, argb(0.7305f, 0.0f, 0.7227f, alpha), text);
        std::snprintf(text, sizeof text, "%.0f%%        %.0f%%", double(d->m_SplitLeft), double(d->m_SplitRight));
        font->DrawCentered(cx, y + f, argb(1.0f, 1.0f, 1.0f, alpha), text);
    }
    return f;
}

void PACourse::DrawTorqlineBars(int index, float x0, float y0, float x1, float y1, float alpha)
{
    float top = 0.0f, bottom = 0.0f;
    const float f = DrawTorqlineText(index, top, bottom, x0, y0, x1, y1, alpha, true);
    const float base = bottom - 2.0f;
    // A bar at full scale reaches up to y0 plus one font size.
    const float height = base - y0 - f;
    // A bar fills a quarter of its pitch, so 72 bars take 71 whole pitches and one quarter, and
    // the last one ends exactly at x1.
    const float pitch = (x1 - x0) / 71.25f;
    const Decoder* d = m_Slots[index].m_Rider ? m_Slots[index].m_Rider->GetDecoder() : nullptr;
    const StrokeAnalyzer* stroke = d ? d->GetStroke() : nullptr;
    for (int k = 0; k < StrokeAnalyzer::kMaxSegments; ++k) {
        // Clamped at both ends: a strong stroke is cut off at the top of the chart, and a negative
        // or missing value counts as 0.
        const float v = stroke ? std::clamp(stroke->m_Segments[k] * m_TorqlineScale, 0.0f, 1.0f) : 0.0f;
        const float* c = kBarColours[k % 12];
        // The foot lies at bottom, 2 units below the base line, so even a segment at 0 shows as a
        // short stub.
        D3DBase::DrawRect(m_App.scene, x0 + float(k) * pitch, base - height * v, x0 + float(k) * pitch + 0.25f * pitch,
                          bottom, argb(c[0], c[1], c[2], alpha));
    }
}

void PACourse::DrawTorqlinePolar(int index, float x0, float y0, float x1, float y1, float alpha, uint32_t curve)
{
    SceneContext& scene = m_App.scene;
    float top = 0.0f, bottom = 0.0f;
    DrawTorqlineText(index, top, bottom, x0, y0, x1, y1, alpha, true);
    const float cx = (x0 + x1) / 2.0f;
    const float cy = (top + bottom) / 2.0f;
    // The shorter side decides, and the 1.05 leaves room for the red arms that stick out past the
    // disc: a space 210 wide gives a radius of 100 and arms of 105.
    const float r = std::min(x1 - x0, bottom - top) / 2.0f / 1.05f;
    const uint32_t disc = argb(0.0f, 0.2f, 0.3f, alpha);
    gfx::Device* device = scene.renderDevice;
    // The disc goes first, then rings and spokes, then the arms and the curve, so that each layer
    // covers the one before.
    D3DBase::DrawDisc(scene, cx, cy, r, 72, disc, disc);
    if (device) {
        // Switched on for the lines of this panel and off again after the curve; an early return
        // in between would leave it on for later drawing.
        device->setRenderState(gfx::RenderState::EdgeAntialias, 1u);
    }
    const uint32_t grey = argb(0.3f, 0.3f, 0.3f, alpha);
    for (float ring : {r / 4.0f, r / 2.0f, 3.0f * r / 4.0f, r}) {
        D3DBase::DrawCircle(scene, cx, cy, ring, 72, grey);
    }
    constexpr float kDegrees = 3.14159265f / 180.0f;
    // 24 spokes of 15 degrees make the full circle.
    for (int k = 0; k < 24; ++k) {
        const float a = float(k) * 15.0f * kDegrees;
        D3DBase::DrawLine(scene, cx, cy, cx + r * std::cos(a), cy + r * std::sin(a), grey);
    }
    const Decoder* d = m_Slots[index].m_Rider ? m_Slots[index].m_Rider->GetDecoder() : nullptr;
    const uint32_t red = argb(0.8f, 0.1f, 0.1f, alpha);
    const float arm = 1.05f * r;
    if (d) {
        // The right angle is counted clockwise from the top and the left one clockwise from the
        // bottom. A right angle of 30 becomes 60 degrees and points up and to the right; a left
        // angle of 30 becomes 240 and points down and to the left.
        for (float degrees : {90.0f - float(d->m_AtaRight), 270.0f - float(d->m_AtaLeft)}) {
            const float a = degrees * kDegrees;
            D3DBase::DrawLine(scene, cx, cy, cx + arm * std::cos(a), cy - arm * std::sin(a), red);
        }
    }
    const StrokeAnalyzer* stroke = d ? d->GetStroke() : nullptr;
    float points[2 * 73];
    // 73 points for 72 segments: the last repeats segment 0 and closes the curve.
    for (int k = 0; k <= 72; ++k) {
        const int segment = k % 72;
        // Unlike the bars, the curve is limited only downwards, so a value above full scale runs
        // out past the disc.
        const float v = stroke ? std::max(stroke->m_Segments[segment] * m_TorqlineScale, 0.0f) : 0.0f;
        // Segments are 5 degrees apart, starting at the top and going anticlockwise: segment 18
        // lies at 180 degrees, on the left.
        const float a = (90.0f + 5.0f * float(segment)) * kDegrees;
        points[2 * k] = cx + r * v * std::cos(a);
        // Screen y grows downwards, so the sine is subtracted to make positive angles point up.
        points[2 * k + 1] = cy - r * v * std::sin(a);
    }
    D3DBase::DrawPolyline(scene, 73, points, (curve & 0x00FFFFFFu) | argb(0, 0, 0, alpha));
    if (device) {
        device->setRenderState(gfx::RenderState::EdgeAntialias, 0u);
    }
    if (d) {
        char text[32];
        const uint32_t angle = argb(0.7f, 0.1f, 0.1f, alpha);
        std::snprintf(text, sizeof text, "%.0f ", double(d->m_AtaLeft));
        m_PanelFont->Draw(cx - r, cy - r, angle, text);
        std::snprintf(text, sizeof text, "%.0f ", double(d->m_AtaRight));
        m_PanelFont->DrawRight(cx + r, cy - r, angle, text);
    }
}

// ---------------------------------------------------------------------------------------------
// Debug overlay

void PACourse::DrawDebug()
{
    // Borrows the data bar's font, so the size of this line follows the bar's layout, and without
    // that font there is no debug line.
    HQFont* font = m_BarFont.get();
    if (!font) {
        return;
    }
    char text[128];
    const RidePlacement& p = m_Place;
    KadrixBase* first = m_Slots[0].m_Rider;
    KadrixBase* second = m_Slots[1].m_Rider;
    const int fps = m_App.clock.m_Fps;
    switch (m_DebugPage) {
    case 1:
        std::snprintf(text, sizeof text, "1: %s - %s %.2f", second ? second->GetStateName() : "NONE",
                      second ? second->GetSubStateName() : "NONE", double(second ? second->GetAcceleration() : 0.0f));
        break;
    case 2:
        std::snprintf(text, sizeof text, "2: %.1f / %.1f :: %.1f / %.1f", double(p.m_Eye.x), double(p.m_Eye.y),
                      double(p.m_LookAt.x), double(p.m_LookAt.y));
        break;
    case 3:
        std::snprintf(text, sizeof text, "3: %.1f :: %.1f", double(m_Slots[0].m_Lane), double(m_Slots[1].m_Lane));
        break;
    case 4: {
        const Formula& f = *m_Formula[0];
        std::snprintf(text, sizeof text, "4: %.1f / %.1f / %.1f / %.3f / %.3f", double(f.GetFtp()),
                      double(f.GetAverage30()), double(f.GetNp()), double(f.GetIf()), double(f.GetTss()));
        break;
    }
    case 5:
        std::snprintf(text, sizeof text, "5: %.2f / %.2f / %.2f", double(p.m_Eye.x), double(p.m_Eye.y), double(p.m_Eye.z));
        break;
    case 6:
        std::snprintf(text, sizeof text, "6: %.2f / %.2f / %.2f", double(p.m_LookAt.x), double(p.m_LookAt.y),
                      double(p.m_LookAt.z));
        break;
    case 7:
        std::snprintf(text, sizeof text, "7: %.2f / %.2f", double(p.m_LeadOffset), double(p.m_CameraHeight));
        break;
    case 8:
        std::snprintf(text, sizeof text, "8: %.2f   %.2f   %.2f", double(m_Slots[0].m_Position.x),
                      double(m_Slots[0].m_Position.y), double(m_Slots[0].m_Position.z));
        break;
    case 9: {
        const Decoder* d = first ? first->GetDecoder() : nullptr;
        std::snprintf(text, sizeof text, "9: %d", d && d->GetStroke() ? d->GetStroke()->GetShift() : 0);
        break;
    }
    case 10: {
        const Decoder* d = first ? first->GetDecoder() : nullptr;
        const User* user = d ? d->GetUser() : nullptr;
        // Both limits show as 0 when the rider, the decoder or the user is missing.
        std::snprintf(text, sizeof text, "10: %.0f - %.0f", double(user ? user->GetLowerHr() : 0.0f),
                      double(user ? user->GetUpperHr() : 0.0f));
        break;
    }
    case 11:
        std::snprintf(text, sizeof text, "9: %d", fps);
        break;
    case 12:
        // An empty recording is treated like none, since the first and last point are read without
        // a further check.
        if (m_PerfRider && m_PerfRider->m_Count > 0) {
            const auto& points = m_PerfRider->m_Points;
            // The first, current and last time of the recording. The cursor is clamped to 0 and
            // the count less one, because it may stand outside the points.
            std::snprintf(text, sizeof text, "12: %d - %5d - %5d", int(points.front().time),
                          int(points[size_t(std::clamp(m_PerfRider->m_Cursor, 0, m_PerfRider->m_Count - 1))].time),
                          int(points.back().time));
        } else {
            std::snprintf(text, sizeof text, "12: NULL - NULL - NULL");
        }
        break;
    // Page 0 and any number without a case show the bare frame rate.
    default:
        std::snprintf(text, sizeof text, "%d", fps);
        break;
    }
    font->Draw(250.0f, 0.0f, kRed, text);
}
