/*
 * Keeps one bicycle's gearing and turns it into the numbers the ride reads: the current gear and
 * the speed and cadence factors. The constructor loads the settings file, builds the default list
 * and the virtual table, then derives ratio, active gear and factors. Shifts and selections change
 * only indices, from which the gear is looked up again. Order matters throughout: teeth and tyre
 * size come before the tables, indices before the gear, and the ratio before the factors that
 * divide by it. The destructor writes the chosen positions back, and the gear block carries the
 * same state through an enciphered binary file.
 */
#include "ride/bike.h"

#include "foundation/crf.h"
#include "foundation/logger.h"
#include "foundation/textformat.h"
#include "platform/audio/sound.h"
#include "platform/sys/clock.h"
#include "platform/sys/endian.h"
#include "platform/sys/files.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

namespace le = platform::sys::le;

namespace {

// Fallback gears in ascending order, given for a 62-tooth front sprocket; ReadDefaultGears scales
// them to the actual one. The default index of 16 lands on 93.0.
constexpr double kDefaultGears[Bike::kDefaultGearCount] = {
    20.0, 30.0, 40.0, 45.0, 51.0, 54.0, 57.0,  60.0,  63.0,  66.0,  69.0,  72.0,
    76.0, 80.0, 84.0, 88.0, 93.0, 98.0, 103.0, 108.0, 114.0, 120.0, 126.0, 132.0,
};
// Teeth used for slots the settings file does not give. Chainrings rise and cogs fall with the
// index, so a higher index means a higher gear on both sides.
constexpr int kVirtualFrontDefaults[Bike::kMaxFront] = {28, 39, 56};
constexpr int kVirtualRearDefaults[Bike::kMaxRear] = {23, 21, 19, 17, 16, 15, 14, 13, 12, 11};

// The runner is a local static, built on first use, so it can be set even while other static
// objects are still being initialised. All bikes share it.
Bike::GearDialogRunner& gearDialogRunner()
{
    static Bike::GearDialogRunner runner;
    return runner;
}

// Opens a log in the current folder, emptying an existing one. The result may be null, which
// callers must check.
std::FILE* openLog(const char* name)
{
    std::string path = platform::sys::joinPath(platform::sys::currentFolder(), name);
    return std::fopen(platform::sys::resolvePath(path).c_str(), "w");
}

} // namespace

// Replaces the runner for every bike; an empty function makes EditGears fail fatally.
void Bike::SetGearDialogRunner(GearDialogRunner runner)
{
    gearDialogRunner() = std::move(runner);
}

// The steps depend on each other: the default list is scaled by the front teeth and clamps the
// index read here, and the virtual table multiplies by the tyre diameter. Only when both tables
// exist can the active gear be picked.
Bike::Bike(int index) : m_Index(index)
{
    m_Log = openLog("bike.log");

    char name[32];
    if (index == 0)
        std::snprintf(name, sizeof name, "bike.ini");
    else
        std::snprintf(name, sizeof name, "bike%d.ini", index);
    m_IniName = name;
    m_Ini = std::make_unique<Ini>(name);

    // Teeth below 1 and a tyre diameter of 0 or less would divide by zero in the ratio and the
    // speed; such values are refused and the defaults kept.
    int front = m_Ini->GetInt("options", "front teeth", "62", true);
    if (front >= 1)
        m_FrontTeeth = front;
    // Remembers the raw value, even a refused one. With 0 in the file the bike keeps 62, the two
    // differ, and the destructor writes 62 back.
    m_FrontTeethRead = front;
    m_DefaultIndex = m_Ini->GetInt("options", "default gear index2", "16", true);
    int rear = m_Ini->GetInt("options", "rear teeth", "14", true);
    if (rear >= 1)
        m_RearTeeth = rear;
    double tire = m_Ini->GetFloat("options", "tire diameter", "27", true);
    // The comparison already rejects NaN; isfinite is there for infinity.
    if (tire > 0 && std::isfinite(tire))
        m_TireDiameter = tire;
    m_BikeWeight = m_Ini->GetFloat("options", "bike weight (lbs)", "20.0", true);
    m_Length = m_Ini->GetFloat("options", "length (feet)", "6.5", true);
    m_UseDefaultGears = m_Ini->GetBool("options", "use default gears", "false", true);
    m_TireFeet = std::numbers::pi * m_TireDiameter / 12.0;
    m_TireMiles = std::numbers::pi * m_TireDiameter / 63360.0;
    logLine(m_UseDefaultGears ? "read from ini file: use_default_gears = true\n"
                              : "read from ini file: use_default_gears = false\n");

    ReadDefaultGears();
    ReadVirtualGears();
    WriteGearsLog();

    UpdateRatio();
    SelectActiveGear();
    UpdateFactors();
}

// Stores the last gear positions so that the next Bike on this file starts where this one ended.
// m_Ini is still alive here, since members are destroyed after the body.
Bike::~Bike()
{
    m_Ini->SetInt("options", "default gear index2", m_DefaultIndex);
    m_Ini->SetInt("Virtual Default", "front", m_FrontIndex);
    m_Ini->SetInt("Virtual Default", "rear", m_RearIndex);
    // Written only when this object changed it: another Bike on the same file (the Options
    // dialog's) may have saved a new value meanwhile, which a stale copy must not overwrite.
    if (m_FrontTeeth != m_FrontTeethRead)
        m_Ini->SetInt("options", "front teeth", m_FrontTeeth);
    if (m_Log)
        std::fclose(m_Log);
}

// Flushes after each line, so the text is in the file even if the program ends abruptly. Does
// nothing when the log could not be opened.
void Bike::logLine(const char* text) const
{
    if (m_Log) {
        std::fputs(text, m_Log);
        std::fflush(m_Log);
    }
}

// Fills the default list and guarantees at least one entry, which the clamp at the end and every
// later lookup rely on.
void Bike::ReadDefaultGears()
{
    int n = m_Ini->GetInt("gears2", "number", "24", true);
    // The listed gears assume 62 front teeth. With 52 teeth the scale is 52/62, so 93.0 becomes
    // 78.0.
    const double scale = m_FrontTeeth / 62.0;
    m_DefaultGears.clear();
    if (n <= 0 || n > kMaxDefaultGears) {
        // An empty (or damaged) list would leave nothing to ride on: the built-in list is used.
        for (double g : kDefaultGears)
            m_DefaultGears.push_back(g * scale);
    } else {
        for (int i = 1; i <= n; ++i) {
            char key[32];
            std::snprintf(key, sizeof key, "gear %d", i);
            // The built-in table can supply defaults only when the list has its length; for any
            // other count a missing gear falls back to 93.0, which also keeps the index inside the
            // table.
            std::string def = formatString("%.1f", n == kDefaultGearCount ? kDefaultGears[i - 1] : 93.0);
            m_DefaultGears.push_back(m_Ini->GetFloat("gears", key, def.c_str(), true) * scale);
        }
    }
    m_DefaultCount = static_cast<int>(m_DefaultGears.size());
    m_DefaultIndex = std::clamp(m_DefaultIndex, 0, m_DefaultCount - 1);
}

// Reads the sprockets, dropping empty slots so that the valid ones sit together at the front: 28,
// 0, 56 becomes 28, 56 with a count of 2. Both counts end up at least 1, so the index clamps and
// the division by m_RearCount in SelectGear hold.
void Bike::ReadVirtualGears()
{
    m_FrontCount = 0;
    for (int i = 0; i < kMaxFront; ++i) {
        char key[8];
        std::snprintf(key, sizeof key, "%d", i + 1);
        int teeth = m_Ini->GetInt("Virtual Front Teeth", key, kVirtualFrontDefaults[i], true);
        if (teeth >= 1)
            m_FrontTeethList[m_FrontCount++] = teeth;
    }
    // With no usable chainring one is made up and also written to the settings; the cogs get the
    // same treatment below.
    if (m_FrontCount == 0) {
        m_FrontTeethList[m_FrontCount++] = 56;
        m_Ini->SetInt("Virtual Front Teeth", "1", 56);
    }
    m_RearCount = 0;
    for (int i = 0; i < kMaxRear; ++i) {
        char key[8];
        std::snprintf(key, sizeof key, "%d", i + 1);
        int teeth = m_Ini->GetInt("Virtual Rear Teeth", key, kVirtualRearDefaults[i], true);
        if (teeth >= 1)
            m_RearTeethList[m_RearCount++] = teeth;
    }
    if (m_RearCount == 0) {
        m_RearTeethList[m_RearCount++] = 13;
        m_Ini->SetInt("Virtual Rear Teeth", "1", 13);
    }
    for (int i = m_FrontCount; i < kMaxFront; ++i)
        m_FrontTeethList[i] = 0;
    for (int i = m_RearCount; i < kMaxRear; ++i)
        m_RearTeethList[i] = 0;

    m_FrontIndex = std::clamp(m_Ini->GetInt("Virtual Default", "front", "0", true), 0, m_FrontCount - 1);
    m_RearIndex = std::clamp(m_Ini->GetInt("Virtual Default", "rear", "0", true), 0, m_RearCount - 1);
    m_VirtualCount = m_FrontCount * m_RearCount;
    m_VirtualGears.resize(m_VirtualCount);
    // One row per chainring, one column per cog. The gear is in inches: a 27 inch tyre with 28 and
    // 23 teeth gives 27 * 28 / 23, about 32.87. The tyre diameter is a double, so nothing is
    // truncated.
    for (int f = 0; f < m_FrontCount; ++f)
        for (int r = 0; r < m_RearCount; ++r)
            m_VirtualGears[f * m_RearCount + r] = m_TireDiameter * m_FrontTeethList[f] / m_RearTeethList[r];
    UpdateVirtual();
}

// Derives the current teeth and table position from the two indices. Must run after either index
// changes and before the virtual gear is looked up. With 10 cogs, front 1 and rear 2 give position
// 12.
void Bike::UpdateVirtual()
{
    m_CurFront = m_FrontTeethList[m_FrontIndex];
    m_CurRear = m_RearTeethList[m_RearIndex];
    m_VirtualIndex = m_FrontIndex * m_RearCount + m_RearIndex;
}

// Writes a readable dump of the virtual table and sprockets, replacing the previous one. Failure
// to open the file is ignored, as nothing depends on it.
void Bike::WriteGearsLog() const
{
    std::FILE* f = openLog("gears.log");
    if (!f)
        return;
    std::fprintf(f, "\n");
    for (int fi = 0; fi < m_FrontCount; ++fi)
        for (int r = 0; r < m_RearCount; ++r) {
            int i = fi * m_RearCount + r;
            std::fprintf(f, "%2d %6.2lf\t\t\t%5d / %-4d\n", i, m_VirtualGears[i], m_FrontTeethList[fi],
                         m_RearTeethList[r]);
        }
    std::fprintf(f, "\n\nFront Gears\n\n");
    for (int i = 0; i < m_FrontCount; ++i)
        std::fprintf(f, "%2d   %d\n", i, m_FrontTeethList[i]);
    std::fprintf(f, "\n\nRear Gears\n\n");
    for (int i = 0; i < m_RearCount; ++i)
        std::fprintf(f, "%2d   %d\n", i, m_RearTeethList[i]);
    std::fclose(f);
}

// Recomputes the drive ratio, for example 62 / 14, about 4.43. The cast avoids integer division,
// which would give 4. Both tooth counts must be at least 1.
void Bike::UpdateRatio()
{
    m_Ratio = static_cast<double>(m_FrontTeeth) / m_RearTeeth;
    m_CadenceFactor = 60.0 / (m_Ratio * 12.0 * m_Tick);
}

// Must follow UpdateRatio, whose m_Ratio it divides by. The tyre's circumference in inches over
// 63360 gives miles per turn, and 3600 makes that a rate per hour.
void Bike::UpdateFactors()
{
    m_SpeedFactor = m_TireDiameter * std::numbers::pi / 63360.0 * 3600.0 / (m_Tick * 12.0);
    m_GearCadenceFactor = 60.0 / (m_Tick * m_Ratio * 12.0);
}

// Looks up the gear from whichever system is active; the index of that system must already be
// valid for its table.
void Bike::SelectActiveGear()
{
    m_Gear = m_UseDefaultGears ? m_DefaultGears[m_DefaultIndex] : m_VirtualGears[m_VirtualIndex];
}

// Steps up and stops silently at the last entry, unlike the virtual shifts, which beep. The gear
// comes from the default list whichever system is selected.
void Bike::NextDefaultGear()
{
    if (m_DefaultIndex < m_DefaultCount - 1)
        ++m_DefaultIndex;
    m_Gear = m_DefaultGears[m_DefaultIndex];
}

void Bike::PrevDefaultGear()
{
    if (m_DefaultIndex > 0)
        --m_DefaultIndex;
    m_Gear = m_DefaultGears[m_DefaultIndex];
}

// The index is a reference to m_FrontIndex or m_RearIndex, so UpdateVirtual sees the new value.
// The gear is reloaded from the virtual table even when the step was refused, leaving it in line
// with the indices.
bool Bike::Move(int& index, int count, int step)
{
    int next = index + step;
    bool moved = next >= 0 && next < count;
    if (moved)
        index = next;
    else
        platform::audio::beep();
    UpdateVirtual();
    m_Gear = m_VirtualGears[m_VirtualIndex];
    return moved;
}

bool Bike::FrontUp()
{
    return Move(m_FrontIndex, m_FrontCount, +1);
}

bool Bike::FrontDown()
{
    return Move(m_FrontIndex, m_FrontCount, -1);
}

bool Bike::RearUp()
{
    return Move(m_RearIndex, m_RearCount, +1);
}

bool Bike::RearDown()
{
    return Move(m_RearIndex, m_RearCount, -1);
}

// Ignores repeated presses while the key is held, so key repeat cannot restart the hold. The time
// and poll count are shared by both keys.
void Bike::Press(bool& held)
{
    if (!held) {
        held = true;
        m_PressTime = platform::sys::nowMs();
        m_PollTime = 0;
    }
}

void Bike::ShiftUpPressed()
{
    Press(m_UpHeld);
}

void Bike::ShiftDownPressed()
{
    Press(m_DownHeld);
}

// Turns a long hold into one chainring shift. A key pressed at 5000 ms fires at the first poll
// from 6000 ms on. If both keys are held, up wins.
bool Bike::PollShiftKeys()
{
    if (!m_UpHeld && !m_DownHeld)
        return false;
    // One shift per hold: further polls do nothing until a release clears the flag.
    if (m_HoldShifted)
        return false;
    if (m_TimedHold) {
        // The hold is measured by the clock, or by counting calls, in which case the 200th poll
        // fires.
        if (platform::sys::nowMs() - m_PressTime < kHoldMs)
            return false;
    } else if (++m_PollTime < kHoldPolls) {
        return false;
    }
    if (m_UpHeld)
        FrontUp();
    else
        FrontDown();
    // Set even when the chainring was already at its end, so the beep does not repeat with each
    // poll and the release does not move the cog.
    m_HoldShifted = true;
    return true;
}

// A release before the hold fired counts as a tap and moves the cog; after it, only the flags are
// cleared, ready for the next press. Returns true only if the cog moved.
bool Bike::Release(bool& held, bool up)
{
    bool shifted = false;
    if (!m_HoldShifted)
        shifted = up ? RearUp() : RearDown();
    held = false;
    m_HoldShifted = false;
    return shifted;
}

bool Bike::ShiftUpReleased()
{
    return Release(m_UpHeld, true);
}

bool Bike::ShiftDownReleased()
{
    return Release(m_DownHeld, false);
}

int Bike::EditGears(void* instance, void* parent)
{
    m_Instance = instance;
    m_Parent = parent;
    // Cleared before the dialog runs, so an earlier OK does not linger while it is open or if the
    // error below is thrown.
    m_DialogAccepted = false;
    int result = gearDialogRunner() ? gearDialogRunner()(*this) : -1;
    if (result == -1)
        throw fatalError("bike", 1073);
    m_DialogAccepted = result == 1;
    return result;
}

// Copies all slots, empty ones included as 0, so the dialog sees the full set of 3 and 10.
Bike::GearSettings Bike::GetGearSettings() const
{
    GearSettings settings;
    std::copy(std::begin(m_FrontTeethList), std::end(m_FrontTeethList), settings.front);
    std::copy(std::begin(m_RearTeethList), std::end(m_RearTeethList), settings.rear);
    settings.tireDiameter = m_TireDiameter;
    settings.frontTeeth = m_FrontTeeth;
    settings.useDefaultGears = m_UseDefaultGears;
    return settings;
}

// Changes the inputs only; the ratio, active gear and factors keep their values until SaveSettings
// derives them again. A 0 is accepted for a chainring or cog because it marks an empty slot.
void Bike::SetGearSettings(const GearSettings& settings)
{
    for (int i = 0; i < kMaxFront; ++i)
        if (settings.front[i] >= 0)
            m_FrontTeethList[i] = settings.front[i];
    for (int i = 0; i < kMaxRear; ++i)
        if (settings.rear[i] >= 0)
            m_RearTeethList[i] = settings.rear[i];
    // A tyre of no size and a sprocket without teeth would divide by zero in the speed and ratio.
    if (settings.tireDiameter > 0 && std::isfinite(settings.tireDiameter))
        m_TireDiameter = settings.tireDiameter;
    if (settings.frontTeeth >= 1)
        m_FrontTeeth = settings.frontTeeth;
    m_UseDefaultGears = settings.useDefaultGears;
}

// Stores every slot under its 1-based key, then refreshes the derived values. The front teeth are
// left to the destructor, which writes them if they changed.
void Bike::SaveSettings()
{
    for (int i = 0; i < kMaxFront; ++i) {
        char key[8];
        std::snprintf(key, sizeof key, "%d", i + 1);
        m_Ini->SetInt("Virtual Front Teeth", key, m_FrontTeethList[i]);
    }
    for (int i = 0; i < kMaxRear; ++i) {
        char key[8];
        std::snprintf(key, sizeof key, "%d", i + 1);
        m_Ini->SetInt("Virtual Rear Teeth", key, m_RearTeethList[i]);
    }
    m_Ini->SetFloat("options", "tire diameter", static_cast<float>(m_TireDiameter));
    m_Ini->SetBool("options", "use default gears", m_UseDefaultGears);
    UpdateRatio();
    SelectActiveGear();
    UpdateFactors();
}

// Takes a position in the active list and clamps it to the ends. For the virtual table it undoes
// the row layout: with 10 cogs, 12 splits into chainring 1 and cog 2.
void Bike::SelectGear(int index)
{
    if (m_UseDefaultGears) {
        m_DefaultIndex = std::clamp(index, 0, m_DefaultCount - 1);
    } else {
        index = std::clamp(index, 0, m_VirtualCount - 1);
        m_FrontIndex = index / m_RearCount;
        m_RearIndex = index % m_RearCount;
        UpdateVirtual();
    }
    SelectActiveGear();
}

// Refuses values below 1, which would make the ratio zero or negative, and refreshes what depends
// on the ratio.
void Bike::SetFrontTeeth(int teeth)
{
    if (teeth < 1)
        return;
    m_FrontTeeth = teeth;
    UpdateRatio();
    UpdateFactors();
}

// ---- the gear block (no path of the ride uses it) ----
//
// Settings, little-endian: int32 front teeth, rear teeth, front count, rear count, the 3
// chainrings, the 10 cogs, front index, rear index, default index, default count, use default
// gears; then float64 tyre diameter, bike weight, length. The default gears and the virtual gears
// follow as float64 each. One cipher stream covers the whole block.

namespace {
// Positions counted in 4-byte integers: the chainrings take 4 to 6, the cogs 7 to 16, and the
// total is 22, so the doubles start at byte 88. Reordering these would make blocks already written
// unreadable.
enum GearBlockInt { kFront, kRear, kFrontCount, kRearCount, kFrontList, kRearList = kFrontList + Bike::kMaxFront,
                    kFrontIdx = kRearList + Bike::kMaxRear, kRearIdx, kDefaultIdx, kDefaultCnt, kUseDefault,
                    kIntCount };
constexpr int kDoubles = kIntCount * 4;
} // namespace

// Builds the whole block in memory and enciphers it in one go. With 24 default and 30 virtual
// gears it takes 512 + 8 * 54 = 944 bytes.
bool Bike::WriteGearBlock(std::FILE* file) const
{
    // Zero-filled, so the bytes between the last setting, ending at 112, and the tables at 512
    // have a defined value.
    std::vector<uint8_t> bytes(kGearBlockSize + 8 * (m_DefaultCount + m_VirtualCount), 0);
    uint8_t* b = bytes.data();
    auto putInt = [&](int field, int value) { le::write<int32_t>(b + 4 * field, value); };
    putInt(kFront, m_FrontTeeth);
    putInt(kRear, m_RearTeeth);
    putInt(kFrontCount, m_FrontCount);
    putInt(kRearCount, m_RearCount);
    for (int i = 0; i < kMaxFront; ++i)
        putInt(kFrontList + i, m_FrontTeethList[i]);
    for (int i = 0; i < kMaxRear; ++i)
        putInt(kRearList + i, m_RearTeethList[i]);
    putInt(kFrontIdx, m_FrontIndex);
    putInt(kRearIdx, m_RearIndex);
    putInt(kDefaultIdx, m_DefaultIndex);
    putInt(kDefaultCnt, m_DefaultCount);
    putInt(kUseDefault, m_UseDefaultGears ? 1 : 0);
    le::write<double>(b + kDoubles, m_TireDiameter);
    le::write<double>(b + kDoubles + 8, m_BikeWeight);
    le::write<double>(b + kDoubles + 16, m_Length);
    uint8_t* gears = b + kGearBlockSize;
    for (double g : m_DefaultGears) {
        le::write<double>(gears, g);
        gears += 8;
    }
    for (double g : m_VirtualGears) {
        le::write<double>(gears, g);
        gears += 8;
    }
    CRF cipher(false);
    cipher.SetDefaultKey();
    cipher.Crypt(bytes.data(), bytes.size());
    return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

// Reads in two steps, because the size of the tables is known only once the settings have been
// deciphered. No member changes until both parts are read and the settings checked.
bool Bike::ReadGearBlock(std::FILE* file)
{
    uint8_t b[kGearBlockSize];
    if (std::fread(b, 1, kGearBlockSize, file) != static_cast<size_t>(kGearBlockSize))
        return false;
    CRF cipher(false);
    cipher.SetDefaultKey();
    cipher.Crypt(b, kGearBlockSize);
    auto getInt = [&](int field) { return le::read<int32_t>(b + 4 * field); };
    const int front = getInt(kFront), rear = getInt(kRear);
    const int frontCount = getInt(kFrontCount), rearCount = getInt(kRearCount);
    const int defaultCount = getInt(kDefaultCnt);
    const double tire = le::read<double>(b + kDoubles);
    // The counts are checked before they size a buffer or bound a loop; they allow at most 256 +
    // 30 gears. Teeth must be at least 1 as they become divisors.
    bool valid = front >= 1 && rear >= 1 && frontCount >= 1 && frontCount <= kMaxFront && rearCount >= 1 &&
                 rearCount <= kMaxRear && defaultCount >= 1 && defaultCount <= kMaxDefaultGears && tire > 0 &&
                 std::isfinite(tire);
    for (int i = 0; valid && i < frontCount; ++i)
        valid = getInt(kFrontList + i) >= 1;
    for (int i = 0; valid && i < rearCount; ++i)
        valid = getInt(kRearList + i) >= 1;
    if (!valid)
        return false;

    const int virtualCount = frontCount * rearCount;
    std::vector<uint8_t> gears(8 * static_cast<size_t>(defaultCount + virtualCount));
    if (std::fread(gears.data(), 1, gears.size(), file) != gears.size())
        return false;
    // Uses the same cipher object as the settings, since the writer enciphered both parts as one
    // stream; a fresh one would start over and yield garbage.
    cipher.Crypt(gears.data(), gears.size());

    m_FrontTeeth = front;
    m_RearTeeth = rear;
    m_FrontCount = frontCount;
    m_RearCount = rearCount;
    // Slots past the count are cleared, so no teeth from the previous gearing remain.
    for (int i = 0; i < kMaxFront; ++i)
        m_FrontTeethList[i] = i < frontCount ? getInt(kFrontList + i) : 0;
    for (int i = 0; i < kMaxRear; ++i)
        m_RearTeethList[i] = i < rearCount ? getInt(kRearList + i) : 0;
    m_DefaultCount = defaultCount;
    m_VirtualCount = virtualCount;
    m_DefaultGears.resize(defaultCount);
    m_VirtualGears.resize(virtualCount);
    for (int i = 0; i < defaultCount; ++i)
        m_DefaultGears[i] = le::read<double>(gears.data() + 8 * i);
    for (int i = 0; i < virtualCount; ++i)
        m_VirtualGears[i] = le::read<double>(gears.data() + 8 * (defaultCount + i));
    // The stored positions are clamped rather than refused; the checks above ensure each count is
    // at least 1, so the ranges are valid.
    m_FrontIndex = std::clamp(getInt(kFrontIdx), 0, frontCount - 1);
    m_RearIndex = std::clamp(getInt(kRearIdx), 0, rearCount - 1);
    m_DefaultIndex = std::clamp(getInt(kDefaultIdx), 0, defaultCount - 1);
    m_UseDefaultGears = getInt(kUseDefault) != 0;
    m_TireDiameter = tire;
    m_BikeWeight = le::read<double>(b + kDoubles + 8);
    m_Length = le::read<double>(b + kDoubles + 16);
    // The virtual position must be set before the active gear is looked up, and the ratio before
    // the factors.
    UpdateVirtual();
    UpdateRatio();
    SelectActiveGear();
    UpdateFactors();
    return true;
}
