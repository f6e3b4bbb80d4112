// The ride's set-up, its entry, the race tick and the race operations. The drawing is in
// pacourse_render.cpp, the hooks of the keys in pacourse_hooks.cpp, the saving in pacourse_save.cpp.

#include "app/pacourse.h"

#include "app/pelora.h"
#include "app/savenames.h"
#include "course/_course.h"
#include "foundation/globals.h"
#include "foundation/hsvcolor.h"
#include "foundation/ini.h"
#include "foundation/logger.h"
#include "platform/sys/files.h"
#include "platform/ui/messagebox.h"
#include "ride/datasource.h"
#include "ride/decoder.h"
#include "ride/dynavorridemodel.h"
#include "ride/dynavorrtd.h"
#include "ride/formula.h"
#include "ride/kaddelaypacer.h"
#include "ride/kaddynavor.h"
#include "ride/kadpacer.h"
#include "ride/kadperf.h"
#include "ride/physics.h"
#include "ride/strokeanalyzer.h"
#include "ride/user.h"
#include "scene/cdaudio.h"
#include "scene/d3dbase.h"
#include "scene/hqfont.h"
#include "scene/landscape.h"
#include "scene/profile.h"
#include "scene/scenecontext.h"
#include "scene/solidbackdrop.h"
#include "scene/sprite.h"
#include "scene/tex.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace sys = platform::sys;

namespace {

// Both pac.ini and df.ini are read under this one section name.
constexpr const char* kSection = "options";

// The countdown images: billboard corners, texture columns and colour.
struct CountdownFrame {
    // Only the differences x1 - x0 and y1 - y0 reach the sprite, as its width and height: "3" is
    // 1.0 wide, "GO" 1.9. Blue is not stored because SetCountdownImage and CountdownStepDone pass
    // 0 for it.
    float x0, x1, y0, y1, u0, u1, red, green;
};
// Indexed directly by CountdownImage, so the rows must stay in the order of that enumeration.
constexpr CountdownFrame kCountdown[4] = {
    {-2.2f, -1.2f, 3.5f, 2.5f, 0.0f, 0.163f, 1.0f, 0.0f},   // "3"
    {-2.2f, -1.2f, 3.5f, 2.5f, 0.165f, 0.344f, 1.0f, 1.0f}, // "2"
    {-2.0f, -1.5f, 3.5f, 2.5f, 0.348f, 0.468f, 1.0f, 1.0f}, // "1"
    {-2.9f, -1.0f, 3.5f, 2.5f, 0.472f, 1.0f, 0.0f, 1.0f},   // "GO"
};

// A sheet name from a profile is one file of Data: nothing that leads elsewhere.
bool plainName(const char* name)
{
    // A null or empty name is refused as well, which sends FigureSheet on to its default sheets.
    if (!name || !*name || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
        return false;
    }
    return std::strpbrk(name, "/\\") == nullptr;
}

StrokeAnalyzer* strokeOf(KadrixBase* rider)
{
    Decoder* decoder = rider ? rider->GetDecoder() : nullptr;
    return decoder ? decoder->GetStroke() : nullptr;
}

// Gives null for a rider that is not a KadDynavor, or whose link or ride model is absent, so
// callers can apply the drag factor only where there is a physics model to take it.
Physics* physicsOf(KadrixBase* rider)
{
    auto* trainer = dynamic_cast<KadDynavor*>(rider);
    if (!trainer || !trainer->m_Link || !trainer->m_Link->rideModel()) {
        return nullptr;
    }
    return &trainer->m_Link->rideModel()->physics();
}

} // namespace

float heldWattsFactor(float factor)
{
    // Both ends of the range are kept: 0.5 and 1.2 pass, while 1.3 becomes 1.0. NaN fails both
    // comparisons, which is why it needs the separate finiteness test.
    return factor < 0.5f || factor > 1.2f || !std::isfinite(factor) ? 1.0f : factor;
}

// ---------------------------------------------------------------------------------------------
// Set-up and teardown

PACourse::PACourse(AppServices& app)
    : AppState(app, kLeaveSeconds), m_Course(*app.course.course), m_Place(*app.course.course), m_Clicks(&app.input)
{
    if (g_appLog) {
        g_appLog->write("\n\npac\n\n");
    }
    sys::removeFile(sys::resolvePath("tq.txt"));
    for (auto& formula : m_Formula) {
        formula = std::make_unique<Formula>(0.0f);
    }
    m_Log = std::make_unique<Logger>("pac.log");

    DisplayPrefs& prefs = m_App.prefs.Prefs();
    // A slot without trainer, decoder or user is passed over. Otherwise the profile's weight goes
    // to the user's record in both units, so 75 kg is also stored as about 165.3 lb; only slot 0's
    // decoder is given the weight itself.
    for (int slot = 0; slot < 2; ++slot) {
        KadrixBase* trainer = m_App.trainers.Trainer(slot);
        Decoder* decoder = trainer ? trainer->GetDecoder() : nullptr;
        User* user = decoder ? decoder->GetUser() : nullptr;
        if (!user) {
            continue;
        }
        const float kg = prefs.riders[slot].m_Weight;
        user->m_Record.weightKg = kg;
        user->m_Record.weightLb = kg * 2.2046f;
        if (slot == 0) {
            decoder->SetRiderWeight(double(kg * 2.2046f));
        }
    }

    // Must come before the rest of the set-up: the script, the camera constants and the
    // first-person view come from m_Options, and Profile is built on the m_Ini that this call
    // creates.
    ReadOptions();
    if (m_Options.runScript) {
        m_Script = RaceScript::Load(m_Options.scriptName.c_str());
        m_SecondsLeft = int(m_Script.m_SecondsEvents.size());
        m_MetresLeft = int(m_Script.m_MetresEvents.size());
        m_Log->log(10, 0, true, "script \"%s\": %d seconds events, %d metres events\n", m_Options.scriptName.c_str(),
                   m_SecondsLeft, m_MetresLeft);
        // Said once, when the ride reads the script: a damaged script is no longer dropped unseen.
        for (const std::string& problem : m_Script.m_Problems) {
            // A problem that begins with "line " is joined to the script's name by a comma, any
            // other by a space alone.
            const char* between = problem.rfind("line ", 0) == 0 ? ", " : " ";
            m_Log->log(10, 0, true, "script \"%s\"%s%s\n", m_Options.scriptName.c_str(), between, problem.c_str());
        }
    }

    m_Course.SetLog(m_Log.get());
    SceneContext& scene = m_App.scene;
    m_Landscape = std::make_unique<Landscape>(scene, &m_Course);
    for (int i = 0; i < 2; ++i) {
        m_Slots[i].Init(i);
    }
    m_Place.SetFilterConstants(m_Options.camx, m_Options.camy, m_Options.camz, m_Options.lookAtY, m_Options.dz);
    m_Place.m_FirstPerson = m_Options.firstPerson;
    m_BigFont = std::make_unique<HQFont>(scene, "Arial", 25, HQFont::kBold | HQFont::kItalic);
    m_LapFont = std::make_unique<HQFont>(scene, "Arial", 16, HQFont::kBold | HQFont::kItalic);
    m_PanelFont = std::make_unique<HQFont>(scene, "Arial", 18, HQFont::kBold | HQFont::kItalic);
    m_Countdown = std::make_unique<Sprite>(scene);
    m_CountdownTex = loadSharedTexture(scene, kCountdownTexture, 1, 0);
    // SetCountdownImage ends by showing the sprite, so the Hide after it is what keeps the "3" off
    // the screen until the countdown begins.
    SetCountdownImage(IMAGE_3);
    m_Countdown->Hide();
    m_RaceState = RACE_WAITING;
    m_Profile = std::make_unique<Profile>(scene, *m_Ini);
    m_FadeInPending = false;

    // The look must be complete before SetupRider runs, since each rider's figure is built from
    // it.
    readRiderRatios(m_Look);
    for (int i = 0; i < RiderFigureLook::kSkinTones; ++i) {
        m_Look.skinColors[size_t(i)] = g_skinColors[i];
    }

    prefs.m_BarFieldCount = ridebar::CountFields(prefs);
    m_Demo = std::make_unique<KadDemo>(&m_Course, &m_Clicks);
    m_Demo->SetDragFactor(prefs.riders[0].m_DragFactor);
    m_Pacer = std::make_unique<KadPacer>(&m_Course, &m_Clicks);
    // The delay pacer gets the address of slot 0's rider pointer, not the rider, because the slot
    // is still empty here and is filled by SetupRider later. The 3.0 holds until SetupOpponent
    // sets the delay from the preferences.
    m_DelayPacer = std::make_unique<KadDelayPacer>(&m_Slots[0].m_Rider, 3.0f);
    m_PerfRider = std::make_unique<KadPerf>(&m_Course);
}

PACourse::~PACourse()
{
    ReleaseKeypads();
    // Options are written before the slots are cleared, because the watts factors are taken from
    // the riders in them and ClearRiderSlot sets those pointers to null.
    WriteOptions();
    for (int i = 0; i < 2; ++i) {
        ClearRiderSlot(i);
    }
    if (m_Course.Scene() && m_Course.Node()) {
        m_Course.Node()->Hide();
    }
    // The course was given a raw pointer to m_Log, which is destroyed with this object, so the
    // pointer has to be withdrawn here.
    m_Course.SetLog(nullptr);
    m_BarFont.reset();
    m_DragFont.reset();
    // The sprite goes before the texture it was set up with is released.
    m_Countdown.reset();
    if (m_CountdownTex) {
        m_CountdownTex->Release();
        m_CountdownTex = nullptr;
    }
}

void PACourse::ReadOptions()
{
    m_Ini = std::make_unique<Ini>("pac.ini");
    Ini& ini = *m_Ini;
    RideOptions& o = m_Options;
    o.firstPerson = ini.GetBool(kSection, "first person", "false", false);
    o.debugType = ini.GetInt(kSection, "debug type", "0", false);
    o.trainingPeaks = ini.GetBool(kSection, "training peaks", "false", true);
    DisplayPrefs& prefs = m_App.prefs.Prefs();
    const char* factorKeys[2] = {"rider 1 watts factor", "rider 2 watts factor"};
    for (int i = 0; i < 2; ++i) {
        const float read = ini.GetFloat(kSection, factorKeys[i], "1.0", true);
        // A value that had to be replaced is written back to the file: 1.5 is read, 1.0 is used
        // and stored. NaN is replaced too, since it compares unequal to everything. The accepted
        // value then becomes the drag factor of the rider's profile.
        o.wattsFactor[i] = heldWattsFactor(read);
        if (o.wattsFactor[i] != read) {
            ini.SetFloat(kSection, factorKeys[i], o.wattsFactor[i]);
        }
        prefs.riders[i].SetDragFactor(o.wattsFactor[i]);
    }
    o.runScript = ini.GetBool(kSection, "run script", "false", false);
    o.heartrateBeep = ini.GetBool(kSection, "heartrate beep", "false", true);
    // The name is cut to its first 63 characters.
    o.scriptName = std::string(ini.GetString(kSection, "script name", "tarvish.script", false)).substr(0, 63);
    o.showDemoMode = ini.GetBool(kSection, "show demo mode", "true", true);
    o.hideTimer = ini.GetBool(kSection, "hide timer", "false", true);
    o.camx = ini.GetFloat(kSection, "camx", "0", true);
    o.camy = ini.GetFloat(kSection, "camy", "0", true);
    o.camz = ini.GetFloat(kSection, "camz", "0", true);
    o.dz = ini.GetFloat(kSection, "dz", "40", true);
    o.lookAtY = ini.GetFloat(kSection, "look at y", "0", true);
    o.drafting = ini.GetBool(kSection, "drafting", "true", true);
    o.saveDialog = ini.GetBool(kSection, "save dialog", "true", true);
    o.report = ReportOptions::Read(ini);
    m_DebugPage = o.debugType;

    Ini dragIni("df.ini");
    o.dragFactorMode = dragIni.GetBool(kSection, "drag factor", "false", true);
}

void PACourse::WriteOptions()
{
    if (!m_Ini) {
        return;
    }
    Ini& ini = *m_Ini;
    ini.SetBool(kSection, "hide timer", m_Options.hideTimer);
    ini.SetBool(kSection, "show demo mode", m_Options.showDemoMode);
    ini.SetBool(kSection, "drafting", m_Options.drafting);
    // The view and the debug page are saved from m_Place and m_DebugPage, which took their values
    // from the options at set-up and hold the current ones; the copies in m_Options keep what was
    // read.
    ini.SetBool(kSection, "first person", m_Place.m_FirstPerson);
    ini.SetInt(kSection, "debug type", m_DebugPage);
    const char* factorKeys[2] = {"rider 1 watts factor", "rider 2 watts factor"};
    for (int i = 0; i < 2; ++i) {
        // An empty slot leaves its key in the file as it was.
        if (m_Slots[i].m_Rider) {
            ini.SetFloat(kSection, factorKeys[i], float(m_Slots[i].m_Rider->m_DragFactor));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Riders

std::string PACourse::FigureSheet(KadrixBase* rider, const RiderData* profile)
{
    // The order decides: a simulated rider gets its own sheet whatever the profile says, then
    // comes the profile's image, then the sheet for women, then the default. An image named "red"
    // gives .\Data\red.sac if that file exists; otherwise the choice falls through to the later
    // cases.
    if (rider && rider->IsSimulated()) {
        return ".\\Data\\Tallblu.sac";
    }
    if (profile) {
        const char* image = profile->GetImage();
        if (plainName(image) && strcasecmp(image, "<default>") != 0) {
            std::string own = std::string(".\\Data\\") + image + ".sac";
            if (sys::fileExists(sys::resolvePath(own))) {
                return own;
            }
        }
        if (profile->IsFemale()) {
            return ".\\Data\\Tallfem.sac";
        }
    }
    return ".\\Data\\Tallgrn.sac";
}

bool PACourse::SetupRider(int index, KadrixBase* rider, RiderData* profile)
{
    if (index < 0 || index > 1 || !rider) {
        return false;
    }
    // The slot is emptied before the validity check, so a rider that turns out invalid leaves it
    // unused with a null rider, never half filled. A bad index or a null rider returns earlier and
    // leaves the slots untouched.
    ClearRiderSlot(index);
    RiderSlot& slot = m_Slots[index];
    slot.m_FinishTime = 0;
    rider->SetRiderIndex(index);
    if (!rider->IsValid()) {
        m_Log->log(10, 0, true, "rider %d reports itself invalid\n", index + 1);
        return false;
    }

    const std::string sheet = FigureSheet(rider, profile);
    slot.m_View = 0;
    slot.m_Rider = rider;
    // The figure is built on the address of this source, so the rider must be in it before the
    // figure is made.
    slot.m_FigureSource.rider = rider;
    SceneContext& scene = m_App.scene;
    const int32_t owner = scene.currentOwnerId;
    scene.currentOwnerId = m_Id; // the figure and its shadow are the ride's nodes
    slot.m_Figure = std::make_unique<Rider>(scene, &slot.m_FigureSource, sheet.c_str(), m_Look);
    scene.currentOwnerId = owner;
    slot.m_Movement = 0.0f;
    slot.m_InUse = true;

    // Without a profile the rider serves as its own, since a KadrixBase is also a RiderData.
    // Colour, skin and FTP are then read from the rider itself.
    const RiderData& p = profile ? *profile : static_cast<const RiderData&>(*rider);
    rider->SetColor(p.GetColor());
    slot.m_Figure->SetJerseyColor(p.GetColor());
    rider->SetSkinColorIndex(p.m_SkinColorIndex);
    slot.m_Figure->SetSkinIndex(p.m_SkinColorIndex);
    slot.m_Figure->ApplySkinTone();
    rider->SetRecording(true);
    slot.m_Lane = slot.m_TargetLane = slot.DefaultLane();
    slot.m_LateralSpeed = 0.0f;

    // Skipped when the rider is its own profile, as SetupOpponent passes it for a stored
    // performance: there is nothing to copy, and the name and image setters would be handed the
    // rider's own strings.
    if (profile && profile != rider) {
        rider->SetName(profile->GetName());
        rider->m_Age = profile->m_Age;
        rider->m_Female = profile->m_Female;
        rider->m_LowerHr = profile->m_LowerHr;
        rider->m_UpperHr = profile->m_UpperHr;
        rider->m_Height = profile->m_Height;
        rider->m_Weight = profile->m_Weight;
        rider->SetImage(profile->GetImage());
        rider->m_FrontalArea[0] = profile->m_FrontalArea[0];
        rider->m_FrontalArea[1] = profile->m_FrontalArea[1];
        rider->m_DragFactor = profile->m_DragFactor;
    }
    // A rider without a name (a new user's riders have none) goes by its slot, "Rider1" or "Rider2":
    // on the screen, in the names dialog, the performance files, their names and the reports.
    rider->SetName(riderNameOrSlot(rider->GetName(), index).c_str());
    // The FTP goes to both the rider and the slot's formula: UpdateSlot tests the rider's value
    // before it feeds the formula.
    rider->SetFtp(p.m_Ftp);
    m_Formula[index]->SetFtp(p.m_Ftp);
    return true;
}

void PACourse::ClearRiderSlot(int index)
{
    if (index < 0 || index > 1) {
        return;
    }
    RiderSlot& slot = m_Slots[index];
    // The figure is destroyed first, while the source it was built on still names a rider. The
    // lanes return to the slot's default, so the next rider starts from there.
    slot.m_Figure.reset();
    slot.m_InUse = false;
    slot.m_Rider = nullptr;
    slot.m_FigureSource.rider = nullptr;
    slot.m_Lane = slot.m_TargetLane = slot.DefaultLane();
    slot.m_LateralSpeed = 0.0f;
}

void PACourse::PlaceRidersAtStart()
{
    const float from = m_Course.GetStartFrom();
    // The start distance counts only when it is switched on and lies strictly inside the course:
    // on 2000 m, 500 is used, while 0 or 2000 gives 0.
    const float start = m_StartFromOn && from > 0.0f && from < m_Course.GetLength() ? from : 0.0f;
    for (RiderSlot& slot : m_Slots) {
        if (slot.m_InUse && slot.m_Rider) {
            slot.m_Rider->SetDistance(start);
            // Both distances are set together, so the jump to the start does not look like a lap
            // crossed or a finish passed to UpdateSlot.
            slot.m_PrevDistance = slot.m_Distance = start;
        }
    }
}

int PACourse::ActiveRiderCount() const
{
    return int(m_Slots[0].m_InUse) + int(m_Slots[1].m_InUse);
}

// Milliseconds of race time, 0 until the race runs and frozen while it is paused. The flag matters
// only once the race is over: with a start at 10000, a finish at 70000 and a clock at 75000, false
// gives 60000 and true gives 65000.
int PACourse::RaceTime(bool anyState) const
{
    const uint32_t now = m_App.clock.m_FrameTime;
    switch (m_RaceState) {
    case RACE_WAITING:
    case RACE_COUNT_3:
    case RACE_COUNT_2:
    case RACE_COUNT_1:
        return 0;
    case RACE_OVER:
        return int(anyState ? now - m_RaceStart : m_FinishTime - m_RaceStart);
    case RACE_PAUSED:
        return int(m_PausedTime);
    case RACE_RUNNING:
        break;
    }
    return int(now - m_RaceStart);
}

RaceView PACourse::View() const
{
    RaceView v;
    v.state = m_RaceState;
    // Takes the frozen time, so the view's race time stands still once the race is over.
    v.raceTime = RaceTime(false);
    v.raceStart = m_RaceStart;
    v.finishTime = m_FinishTime;
    v.pausedTime = m_PausedTime;
    v.raceLength = m_RaceLength;
    v.lapLength = m_LapLength;
    v.laps = m_Laps;
    v.slots = m_Slots;
    v.leader = m_Leader;
    v.follower = m_Follower;
    v.winner = m_Winner;
    v.lead = m_Lead;
    v.finishMargin = m_FinishMargin;
    v.activeCount = m_ActiveCount;
    v.realCount = m_RealCount;
    v.finishedCount = m_FinishedCount;
    v.figureCount = m_FigureCount;
    v.startFromOn = m_StartFromOn;
    v.racingPerformance = m_RacingPerformance;
    return v;
}

// ---------------------------------------------------------------------------------------------
// The state's slots

bool PACourse::Init()
{
    return m_Course.IsComplete();
}

// Ends an entry that cannot go on. Enter returns this result: true means the editor is set as the
// next state, so the entry counts as done although no ride follows; false means there is no editor
// to go to.
bool PACourse::FailEnter(const char* text, bool showBox)
{
    m_Log->log(10, 0, true, "enter: %s\n", text);
    if (showBox) {
        platform::ui::messageBox(text, "Error", platform::ui::Buttons::Ok, platform::ui::Icon::Error);
    }
    ReleaseKeypads();
    AppState* editor = m_App.states.Editor();
    if (!editor) {
        return false; // no editor yet: the application's empty state
    }
    // The ride leaves at once (the screen is black already) and nothing of it runs meanwhile.
    m_EnterFailed = true;
    m_App.screen.Fader().SetLevel(0.0f);
    m_App.states.SetNextState(editor);
    return true;
}

bool PACourse::Enter()
{
    DisplayPrefs& prefs = m_App.prefs.Prefs();
    // Written as a negated comparison so that NaN is refused along with zero and negative lengths.
    if (!(m_Course.GetRaceLength() > 0.0f)) {
        return FailEnter("Course Length is 0");
    }

    m_DemoActive = false;
    KadrixBase* trainer0 = m_App.trainers.OpenTrainer(0);
    // The keypad is bound before the rider is set up; if the set-up then fails, FailEnter releases
    // it again.
    BindKeypad(0, trainer0);
    if (!SetupRider(0, trainer0, &prefs.riders[0])) {
        return FailEnter("Rider 1 cannot ride: the trainer could not be set up.");
    }
    if (Physics* physics = physicsOf(trainer0)) {
        physics->SetDragFactor(prefs.riders[0].m_DragFactor);
    }
    // The trainer outlives the ride: its Torqline panels go on at the scale its stroke analyser
    // has reached, not at the first one.
    if (const StrokeAnalyzer* stroke = strokeOf(trainer0); stroke && stroke->m_Scale != 0.0) {
        m_TorqlineScale = float(1.0 / stroke->m_Scale);
    }
    // Must follow rider 1's set-up: the delay pacer follows slot 0, and the colour comparison
    // below needs both riders in place.
    if (!SetupOpponent()) {
        return FailEnter("Rider 2 cannot ride: the opponent could not be set up.");
    }

    if (m_Slots[0].m_InUse && m_Slots[1].m_InUse && !m_OpponentMachine) {
        // Two riders of nearly the same colour: the second turns half way round the colour circle.
        HsvColor first(m_Slots[0].m_Rider->GetColor());
        HsvColor second(m_Slots[1].m_Rider->GetColor());
        if (first.HueDistance(second) < 0.5f) {
            second.RotateHue(3.0f);
            const uint32_t colour = second.ToArgb();
            m_Slots[1].m_Figure->SetJerseyColor(colour);
            m_Slots[1].m_Rider->SetColor(colour);
        }
    }

    m_DraftMsgUntil = m_WindMsgUntil = 0;
    m_RaceLength = m_Course.GetRaceLength();
    m_App.switches.m_FullScreenAllowed = true;
    if (!m_Course.LoadScene(prefs.Landscape)) {
        // LoadScene has told what is wrong with the landscape in its box.
        return FailEnter("the landscape cannot be used", false);
    }
    m_Course.BuildScenery();
    if (D3DBase* node = m_Course.Node()) {
        node->Show();
    }
    m_App.screen.LayoutWindows(); // the picture takes the whole window again
    m_Profile->Build(&m_Course);
    // When a stored performance is raced, only slot 0 is cleared, so slot 1 keeps the performance
    // being ridden against.
    if (prefs.Performance_Race && m_Course.HasPerf(1)) {
        m_Course.ClearPerf(0);
    } else {
        m_Course.ClearPerf(-1);
    }
    m_Landscape->SetScenery(&m_Course);
    m_Landscape->Build();

    if (prefs.Music) {
        PrepareMusic();
    }

    // The reset runs after the course and riders are ready, because it prepares the lap tables
    // from the course's lap count and puts lone riders in their lane. It also leaves the fader at
    // full brightness, so the fade to black has to come after it.
    ResetRace();
    LayoutDataBar();
    m_App.screen.Fader().FadeTo(0.0f, 0.0f);
    m_FadeInPending = true;
    m_App.screen.SkipRendersAtLeast(2);

    m_WindOn = prefs.Wind;
    m_FigureCount = 0;
    for (const RiderSlot& slot : m_Slots) {
        if (slot.m_Figure) {
            ++m_FigureCount;
        }
    }
    // Needs two figures, a replayed performance in slot 1 and a course that has the table. The
    // figures are tested first, which ensures that slot 1 has a rider to ask.
    m_CrsGradeMode = m_Slots[0].m_Figure && m_Slots[1].m_Figure && m_Slots[1].m_Rider->IsPerformance() &&
                     m_Course.HasCrsTable();
    return true;
}

// Fills slot 1 by priority: a second trainer, then a stored performance if one is to be raced,
// then a pacer. With none of these it still returns true and leaves the slot empty; false means a
// chosen opponent could not be set up.
bool PACourse::SetupOpponent()
{
    DisplayPrefs& prefs = m_App.prefs.Prefs();
    m_RacingPerformance = false;
    m_OpponentMachine = false;
    if (prefs.Opponent == DisplayPrefs::OPPONENT_ANOTHER) {
        KadrixBase* trainer1 = m_App.trainers.OpenTrainer(1);
        BindKeypad(1, trainer1);
        if (!SetupRider(1, trainer1, &prefs.riders[1])) {
            return false;
        }
        if (Physics* physics = physicsOf(trainer1)) {
            physics->SetDragFactor(prefs.riders[1].m_DragFactor);
        }
        return true;
    }
    const PerfSlot& stored = m_Course.GetPerfSlot(1);
    if (stored.Count() > 0 && prefs.Performance_Race) {
        m_PerfRider->LoadPerfPoints(stored.points.data(), stored.Count());
        // Gearing and calories are loaded only for courses of version 6 and later; older ones give
        // the replay its points alone.
        if (m_Course.GetVersion() >= 6) {
            m_PerfRider->LoadGearing(stored.gearing.data(), int(stored.gearing.size()));
            m_PerfRider->LoadCalories(stored.calories.data(), int(stored.calories.size()));
        }
        m_Course.GetPerfRider(1, *m_PerfRider);
        if (!SetupRider(1, m_PerfRider.get(), m_PerfRider.get())) {
            return false;
        }
        // The name is set after SetupRider, which would otherwise give a nameless rider its slot's
        // name. The pacers below follow the same order.
        m_PerfRider->SetName("Performance");
        m_RacingPerformance = true;
        return true;
    }
    KadrixBase* pacer = nullptr;
    const char* name = nullptr;
    if (prefs.Opponent == DisplayPrefs::OPPONENT_PACER) {
        m_Pacer->SetTargetWatts(float(prefs.pacer_watts));
        pacer = m_Pacer.get();
        name = "Pacer";
    } else if (prefs.Opponent == DisplayPrefs::OPPONENT_PACER_DELAY) {
        m_DelayPacer->SetDelay(float(prefs.pacer_delay));
        pacer = m_DelayPacer.get();
        name = "Delay Pacer";
    } else {
        return true; // no opponent: slot 1 stays empty
    }
    // The pacer looks like the second rider, in its own default sheet (the profile keeps its image).
    RiderData look = prefs.riders[1];
    // The image is emptied in the copy, so FigureSheet does not pick rider 2's own sheet for the
    // pacer.
    look.SetImage("");
    if (!SetupRider(1, pacer, &look)) {
        return false;
    }
    pacer->SetName(name);
    // White replaces the profile colour that SetupRider has just applied. With m_OpponentMachine
    // set, Enter leaves it alone instead of turning its hue away from rider 1's.
    m_Slots[1].m_Figure->SetJerseyColor(0xFFFFFFFFu);
    pacer->SetColor(0xFFFFFFFFu);
    m_OpponentMachine = true;
    return true;
}

void PACourse::Left()
{
    if (D3DBase* node = m_Course.Node()) {
        node->Hide();
    }
    // A failed entry has no race to save.
    if (!m_EnterFailed) {
        SaveOnLeave();
    }
}

long PACourse::msgproc(const platform::window::Message&)
{
    return 0;
}

void PACourse::PrepareMusic()
{
    // The disc is started and paused at once, so that EnterRunning only has to resume it when "GO"
    // appears. ResetRace stops the disc, which is why StartCountdown calls this again.
    if (CDAudio* cd = m_App.screen.CdAudio()) {
        cd->Open(-1);
        cd->PlayAll(true);
        cd->Pause();
    }
}

// ---------------------------------------------------------------------------------------------
// The tick

void PACourse::EnterRunning()
{
    m_RaceState = RACE_RUNNING;
    // The race clock is zero at this frame. RaceTime measures from here, and Resume moves this
    // start forward by the length of a pause.
    m_RaceStart = m_App.clock.m_FrameTime;
    m_LapLength = m_Course.GetLength();
    m_Laps = m_Course.GetLaps();
    m_DimLevel = 1.0f;
    // A negative margin means that nobody has finished yet; update replaces it once, when the
    // first rider does.
    m_FinishMargin = -1.0f;
    m_Course.SetHasPerformance(false);
    for (RiderSlot& slot : m_Slots) {
        if (slot.m_Rider) {
            slot.m_Rider->Start();
        }
    }
    // The opponent is synchronised only after both riders have been started.
    if (m_Slots[1].m_InUse && m_Slots[0].m_Rider) {
        m_Slots[1].m_Rider->SyncFrom(m_Slots[0].m_Rider);
    }
    if (m_App.prefs.Prefs().Music) {
        if (CDAudio* cd = m_App.screen.CdAudio()) {
            cd->Resume();
        }
    }
}

void PACourse::UpdatePaused()
{
    // The trainers are still updated during a pause, at the frozen race time. The active count is
    // taken afresh because update has just zeroed it and the slots are not visited, and the keys
    // are read so that the pause can be ended.
    m_App.trainers.UpdateTrainers(m_PausedTime, true);
    m_ActiveCount = ActiveRiderCount();
    ChooseLeader();
    HandleKeys();
}

void PACourse::ChooseLeader()
{
    // The same choice on a paused tick as on a running one, from where the pause froze the
    // riders: the lead shown stays in the row of the rider in front, whatever rides beside the
    // trainer (a second trainer, a pacer, a replay).
    m_Leader = m_Follower = &m_Slots[0];
    // With riders at 120 m and 100 m, slot 0 leads and slot 1 follows. At equal distances, or with
    // one rider, both pointers stay on slot 0 and the lead comes out as zero.
    if (m_ActiveCount == 2 && m_Slots[1].m_Distance > m_Slots[0].m_Distance) {
        m_Leader = &m_Slots[1];
    } else if (m_ActiveCount == 2 && m_Slots[0].m_Distance > m_Slots[1].m_Distance) {
        m_Follower = &m_Slots[1];
    }
}

// Advances one rider by a tick: update the rider, take its distance from the decoder, record laps
// and the finish, then place the figure. The counts it raises were zeroed by update just before.
void PACourse::UpdateSlot(int index, uint32_t t)
{
    RiderSlot& slot = m_Slots[index];
    KadrixBase* rider = slot.m_Rider;
    rider->Update(t, false);
    Decoder* decoder = rider->GetDecoder();
    if (m_Options.report.printReportDialog && t > 0 && rider->m_Ftp > 0.01f && decoder) {
        // Watts are rounded to whole numbers first: 249.6 is added as 250.
        m_Formula[index]->Add(t, float(int(decoder->m_Watts + 0.5f)));
    }
    // Relies on the waiting and countdown states being ordered before RACE_RUNNING. The distance
    // is put back on every such tick, so pedalling before "GO" gains nothing.
    if (m_RaceState < RACE_RUNNING) {
        rider->ResetDistance();
        PlaceRidersAtStart();
    }
    if (rider->IsRealTrainer()) {
        ++m_RealCount;
    }
    ++m_ActiveCount;

    slot.m_PrevDistance = slot.m_Distance;
    // A rider without a decoder keeps the distance it had.
    slot.m_Distance = m_Course.ClampDistance(decoder ? decoder->m_Meters : slot.m_Distance);

    // The lap just completed is the one of the previous distance. If it began at 60000 and the
    // line is crossed at 130000, its time is 70000; only after that is taken may the start of the
    // next lap be moved to 130000.
    if (m_Course.GetLap(slot.m_Distance) != m_Course.GetLap(slot.m_PrevDistance)) {
        slot.m_Lap = m_Course.GetLap(slot.m_PrevDistance);
        slot.m_LastLapTime = RaceTime(true) - slot.m_LapStart;
        slot.SetLapTime(slot.m_Lap, slot.m_LastLapTime);
        slot.m_LapStart = RaceTime(true);
    }

    // True on every tick after the finish as well, so the finished count, which restarts at zero
    // each tick, keeps including this rider. The finish time is taken only on the tick that
    // crosses the line, when the previous distance was still short of it.
    if (slot.m_Distance >= m_RaceLength) {
        if (index == 0) {
            m_Course.SetHasPerformance(true);
        }
        rider->FinishIfRunning(slot.m_Lap, slot.LapTimes());
        if (slot.m_PrevDistance < m_RaceLength) {
            auto* replay = dynamic_cast<KadPerf*>(rider);
            if (replay && replay->m_Count > 0) {
                // A replay takes its finish time from its own recorded points, not from the clock
                // of this ride's frames.
                slot.m_FinishTime = int(replay->m_Points[size_t(replay->m_Last)].time);
            } else {
                slot.m_FinishTime = RaceTime(true);
            }
        }
        ++m_FinishedCount;
    }

    RidePlacement::Tick tick{m_RaceState, m_App.clock.m_FrameMs, m_WindOn, m_CrsGradeMode, m_Options.drafting};
    m_Place.PlaceRider(slot, index, tick);
}

// One tick of the ride: step the countdown, update the riders, handle the keys, choose the leader,
// then settle lanes, finish, lead and cameras, and finally move the ride's nodes. Nothing runs
// while the ride is busy or its entry has failed.
int PACourse::update()
{
    if (m_Busy || m_EnterFailed) {
        return 0;
    }
    m_ActiveCount = 0;
    m_Leader = m_Follower = &m_Slots[0];

    switch (m_RaceState) {
    case RACE_COUNT_3:
        if (CountdownStepDone()) {
            SetCountdownImage(IMAGE_2);
            m_RaceState = RACE_COUNT_2;
        }
        break;
    case RACE_COUNT_2:
        if (CountdownStepDone()) {
            SetCountdownImage(IMAGE_1);
            m_RaceState = RACE_COUNT_1;
        }
        break;
    case RACE_COUNT_1:
        if (CountdownStepDone()) {
            SetCountdownImage(IMAGE_GO);
            // The race starts while "GO" is still flying; the running state hides the image when
            // its step is done.
            EnterRunning();
        }
        break;
    case RACE_RUNNING:
        if (m_Countdown->IsVisible() && CountdownStepDone()) {
            m_Countdown->Hide();
        }
        break;
    case RACE_PAUSED:
        UpdatePaused();
        // A paused tick ends here, so lanes, cameras and nodes stay as they were.
        return 0;
    case RACE_WAITING:
    case RACE_OVER:
        break;
    }

    // Read after the switch, so the tick that shows "GO" already updates the riders as running, at
    // time 0.
    const uint32_t t = uint32_t(RaceTime(false));
    m_RealCount = m_ActiveCount = m_FinishedCount = 0;
    for (int i = 0; i < 2; ++i) {
        if (m_Slots[i].m_InUse && m_Slots[i].m_Rider) {
            UpdateSlot(i, t);
        }
    }

    // A false answer ends the tick before the leader, the finish and the cameras are worked out.
    if (!HandleKeys()) {
        return 0;
    }

    ChooseLeader();
    RidePlacement::Tick tick{m_RaceState, m_App.clock.m_FrameMs, m_WindOn, m_CrsGradeMode, m_Options.drafting};
    m_Place.UpdateLanesAndDraft(m_Slots, *m_Leader, *m_Follower, tick);

    // The race is over only when every figure, a pacer or replay included, has arrived, so
    // m_FinishTime is the last arrival; each rider's own time is in its slot. The test for a
    // positive count stops a ride without figures from ending at once.
    if (m_RaceState == RACE_RUNNING && m_FigureCount > 0 && m_FinishedCount >= m_FigureCount) {
        m_FinishTime = m_App.clock.m_FrameTime;
        m_RaceState = RACE_OVER;
        const bool real = m_RealCount > 0;
        if (real) {
            m_Log->log(10, 0, true, "pac::update -> SavePerformance\n");
        }
        SavePerformance();
        if (real) {
            m_Log->log(10, 0, true, "pac::update, back from SavePerformance\n");
        }
    }

    if (m_Leader->m_Rider && m_Follower->m_Rider) {
        Decoder* lead = m_Leader->m_Rider->GetDecoder();
        Decoder* follow = m_Follower->m_Rider->GetDecoder();
        float difference = 0.0f;
        if (lead && follow) {
            difference = g_metricUnits ? (lead->m_Meters - follow->m_Meters) / 1000.0f : lead->m_Miles - follow->m_Miles;
        }
        // The margin is fixed at the first finish: a leader at 10000 m and a follower at 9850 m
        // give 0.15 km, shown from then on although the follower still closes up. Zero is a valid
        // margin, as for a lone rider, and is not measured again.
        if (m_FinishedCount > 0 && m_FinishMargin < 0.0f) {
            m_Winner = m_Leader;
            m_FinishMargin = difference;
        }
        m_Lead = m_FinishMargin >= 0.0f ? m_FinishMargin : difference;
    }

    m_Place.UpdateCameras(m_Slots, *m_Leader, *m_Follower, m_ActiveCount);

    // The drawing scale is the inverse of the analyser's, so 4 gives 0.25. A scale of zero is
    // passed over, which keeps the last usable value.
    if (const StrokeAnalyzer* stroke = strokeOf(m_Slots[0].m_Rider);
        stroke && stroke->m_ScaleChanged && stroke->m_Scale != 0.0) {
        m_TorqlineScale = float(1.0 / stroke->m_Scale);
    }

    // Moves the nodes owned by this state's id. SetupRider makes the figures under that id so that
    // they are among them.
    D3DBase::FrameMoveAll(m_App.scene, m_App.clock.m_FrameMs, m_Id);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Race operations

void PACourse::StartCountdown()
{
    if (m_RaceState != RACE_WAITING) {
        return;
    }
    m_RaceState = RACE_COUNT_3;
    SetCountdownImage(IMAGE_3);
    if (m_App.prefs.Prefs().Music) {
        PrepareMusic();
    }
}

void PACourse::ToggleStartFrom()
{
    // Allowed only during the countdown, when the riders are still held at the start. They are
    // moved at once, and the placement is primed again because their position has jumped.
    if (m_RaceState < RACE_COUNT_3 || m_RaceState > RACE_COUNT_1) {
        return;
    }
    m_StartFromOn = !m_StartFromOn;
    PlaceRidersAtStart();
    m_Place.Reprime();
}

void PACourse::PauseSources(bool pause)
{
    for (RiderSlot& slot : m_Slots) {
        // A rider without a source is left out.
        if (slot.m_InUse && slot.m_Rider && slot.m_Rider->m_Source) {
            if (pause) {
                slot.m_Rider->m_Source->pause();
            } else {
                slot.m_Rider->m_Source->resume();
            }
        }
    }
}

void PACourse::Pause()
{
    if (m_RaceState != RACE_RUNNING) {
        return;
    }
    m_RaceState = RACE_PAUSED;
    // Resume needs this elapsed time to rebuild the start, and RaceTime reports it for as long as
    // the pause lasts.
    m_PausedTime = m_App.clock.m_FrameTime - m_RaceStart;
    m_App.screen.Fader().FadeTo(0.8f, 1.0f);
    if (m_App.prefs.Prefs().Music) {
        if (CDAudio* cd = m_App.screen.CdAudio()) {
            cd->Pause();
        }
    }
    PauseSources(true);
    m_Place.KeepFilters();
}

void PACourse::Resume()
{
    if (m_RaceState != RACE_PAUSED) {
        return;
    }
    m_RaceState = RACE_RUNNING;
    // The start is moved so that the pause does not count. A race started at 10000 and paused at
    // 25000 has run 15000; resumed at 40000 it gets the start 25000, and the race time goes on
    // from 15000.
    m_RaceStart = m_App.clock.m_FrameTime - m_PausedTime;
    // Returns to the level in use before the pause, which need not be full brightness.
    m_App.screen.Fader().FadeTo(m_DimLevel, 1.0f);
    if (m_App.prefs.Prefs().Music) {
        if (CDAudio* cd = m_App.screen.CdAudio()) {
            cd->Resume();
        }
    }
    PauseSources(false);
    m_Place.RestoreFilters();
}

void PACourse::ResetRace()
{
    m_Log->log(10, 0, false, "      reset1\n");
    for (auto& formula : m_Formula) {
        formula->Reset();
    }
    m_Place.PrimeFilters();
    m_Log->log(10, 0, false, "      reset2\n");
    if (m_RaceState >= RACE_COUNT_3 && m_RaceState <= RACE_COUNT_1) {
        // The keys reset only a race that has started or a waiting one: the countdown goes on.
        m_Log->log(10, 0, true, "      reset refused during the countdown\n");
        return;
    }
    m_Log->log(10, 0, false, "      reset3\n");
    m_Log->log(10, 0, true, "reset at race time %d ms\n", RaceTime(true));
    // The save runs while the slots still hold their distances and lap times. When it is cancelled
    // the reset stops here: the state and the riders remain, and the two flags are cleared so that
    // the next attempt starts afresh.
    const bool cancelled = SavePerformance();
    m_Log->log(10, 0, false, "      reset4\n");
    if (cancelled) {
        m_NamedCopyDone = m_SaveDone = false;
        return;
    }
    // The report is offered only when a running race is reset, not from a pause or after the
    // finish, and not for a scripted ride.
    if (m_RaceState == RACE_RUNNING && !m_Options.runScript && m_Options.report.printReportDialog) {
        AskReport();
    }
    if (m_RaceState == RACE_PAUSED) {
        // The pause ends with the race: the sources it held (and the boxes left held) ride again.
        PauseSources(false);
    }
    m_DimLevel = 1.0f;
    m_App.screen.Fader().FadeTo(1.0f, 1.0f);
    m_Log->log(10, 0, false, "      reset5\n");

    for (int i = 0; i < 2; ++i) {
        RiderSlot& slot = m_Slots[i];
        if (!slot.m_InUse || !slot.m_Rider) {
            continue;
        }
        // A race broken off closes the lap in progress, timed from its start until now. This tests
        // the old state, so RACE_WAITING may be set only after the loop. Once the race is over,
        // the riders have been finished already.
        if (m_RaceState == RACE_RUNNING || m_RaceState == RACE_PAUSED) {
            slot.m_Lap = m_Course.GetLap(slot.m_PrevDistance);
            slot.SetLapTime(slot.m_Lap, RaceTime(true) - slot.m_LapStart);
            slot.m_Rider->FinishIfRunning(slot.m_Lap, slot.LapTimes());
        }
        slot.m_Rider->Reset();
        slot.m_FinishTime = slot.m_LastLapTime = slot.m_LapStart = 0;
        slot.m_Lap = 0;
        slot.InitLaps(m_Course.GetLaps());
        slot.m_Lane = slot.m_TargetLane = slot.DefaultLane();
        slot.m_SideSign = slot.DefaultSideSign();
        slot.m_PrevDistance = slot.m_Distance = 0.0f;
        m_Log->log(10, 0, false, "      reset6, i = %d\n", i);
    }
    if (ActiveRiderCount() <= 1) {
        // A lone rider rides on the right.
        m_Slots[0].m_Lane = m_Slots[0].m_TargetLane = RiderSlot::kDefaultLane1;
        m_Slots[0].m_SideSign = 1.0f;
    }
    m_Log->log(10, 0, false, "      reset7\n");
    m_RaceState = RACE_WAITING;
    m_App.screen.Fader().FadeTo(1.0f, 1.0f);
    // Removes a "GO" that is still in flight when the race is reset early.
    m_Countdown->Hide();
    if (m_App.prefs.Prefs().Music) {
        if (CDAudio* cd = m_App.screen.CdAudio()) {
            cd->Stop();
        }
    }
    m_FinishMargin = -1.0f;
    m_Winner = nullptr;
    m_AllFinished = false;
    m_StartFromOn = false;
    m_ShiftHeld[0] = m_ShiftHeld[1] = false;
    m_Log->log(10, 0, true, "      resetx\n");
    m_NamedCopyDone = m_SaveDone = false;
}

void PACourse::BindKeypad(int id, KadrixBase* trainer)
{
    Decoder* decoder = trainer ? trainer->GetDecoder() : nullptr;
    if (!decoder) {
        return;
    }
    // The decoder carries its slot's number while bound and -1 once ReleaseKeypads has let it go.
    // Without a decoder nothing is marked as bound.
    decoder->m_RiderId = id;
    // What the keypad did before the ride is not the ride's.
    decoder->ClearKeypadEvents();
    m_KeypadBound[id] = true;
}

void PACourse::ReleaseKeypads()
{
    for (int id = 0; id < 2; ++id) {
        // Only slots marked as bound are touched, so the calls from a failed entry, from leaving
        // and from the destructor can follow one another. The trainer is looked up again each
        // time, and the mark is cleared even if it is gone.
        KadrixBase* trainer = m_KeypadBound[id] ? m_App.trainers.Trainer(id) : nullptr;
        if (Decoder* decoder = trainer ? trainer->GetDecoder() : nullptr) {
            decoder->m_RiderId = -1;
        }
        m_KeypadBound[id] = false;
    }
}

bool PACourse::ResetOrLeave()
{
    // One command does two things: a started race is reset to waiting, while in the waiting state
    // or the countdown the ride is left for the editor. Leaving a race therefore takes two uses of
    // it.
    if (m_RaceState == RACE_RUNNING || m_RaceState == RACE_PAUSED || m_RaceState == RACE_OVER) {
        m_Log->log(10, 0, false, "   R2\n");
        ResetRace();
        m_Log->log(10, 0, false, "   R3\n");
        return true;
    }
    m_Log->log(10, 0, false, "   R1a\n");
    ReleaseKeypads();
    m_App.states.SetNextState(m_App.states.Editor());
    m_Log->log(10, 0, false, "   R1b\n");
    CourseSession& session = m_App.course;
    // The session's course file is set to the last performance when performances are raced, and to
    // the last course otherwise.
    if (m_App.prefs.Prefs().Performance_Race) {
        m_Course.SetHasPerformance(true);
        std::snprintf(session.m_CourseFile, sizeof session.m_CourseFile, "%s", ".\\rider performance\\lastperf.3dp");
        m_App.states.PresetSaveName("lastperf.3dp");
    } else {
        std::snprintf(session.m_CourseFile, sizeof session.m_CourseFile, "%s", ".\\Courses\\lastcrs.3dc");
    }
    m_Log->log(10, 0, true, "   R1c\n");
    return true;
}

// ---------------------------------------------------------------------------------------------
// The countdown billboard

void PACourse::SetCountdownImage(CountdownImage image)
{
    const CountdownFrame& f = kCountdown[image];
    m_Countdown->SetCameraRelative(true);
    // The size is the difference of the corners, so the height is -1.0. The texture columns pick
    // one image out of the shared sheet.
    m_Countdown->Setup(m_CountdownTex, 0.7f, 2.0f, 20.0f, f.x1 - f.x0, f.y1 - f.y0, false, true);
    m_Countdown->SetTexCoords(f.u0, 0.95f, f.u1, 0.95f, f.u1, 0.01f, f.u0, 0.01f);
    m_Countdown->SetColor(f.red, f.green, 0.0f, 1.0f);
    // The colour is remembered because CountdownStepDone has to set it again each time it lowers
    // the alpha.
    m_CountdownColour[0] = f.red;
    m_CountdownColour[1] = f.green;
    m_Countdown->Show();
}

bool PACourse::CountdownStepDone()
{
    const float seconds = m_App.clock.m_FrameSec;
    platform::gfx::Vector3 position = *m_Countdown->GetPosition();
    // The image comes nearer by 20 units a second and rises by 1, so from a depth of 20 a step
    // lasts one second. A frame of 0.05 s takes 1 unit off the depth and 0.05 off the alpha.
    position += platform::gfx::Vector3{0.0f, 1.0f, -20.0f} * seconds;
    // The step ends before the sprite is moved to or behind the viewer; the caller then changes
    // the image or hides it.
    if (!(position.z > 0.0f)) {
        return true;
    }
    const float alpha = std::max(m_Countdown->GetAlpha() - seconds, 0.0f);
    m_Countdown->SetPosition(position);
    m_Countdown->SetColor(m_CountdownColour[0], m_CountdownColour[1], 0.0f, alpha);
    return false;
}
