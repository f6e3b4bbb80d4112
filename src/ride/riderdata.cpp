/*
 * Keeps a rider's values within limits, converts them between metric and English units, and stores
 * them as one preferences section per rider. The cleaned name is the key: Save, Load and
 * DeleteProfile all build the section name from it. Listing goes the other way, from the section
 * names in the file back to riders, and tries each with Load. Load and Save change the current
 * preferences section, which other users of the preferences share. Drag factor and frontal area
 * are not stored.
 */
#include "ride/riderdata.h"

#include "foundation/globals.h"
#include "foundation/prefs.h"
#include "foundation/text.h"
#include "platform/ini/profile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr const char* kSectionPrefix = "R:";
constexpr double kFeetToMetres = 12.0 * 0.0254;
constexpr float kPoundsToKg = 0.4536f;
// This is 1 / kPoundsToKg, so that pounds survive the round trip: 160 lb is kept as 72.576 kg and
// comes back as 160.00003, which still truncates to 160.
constexpr float kKgToPounds = 2.204586f;
constexpr float kMetresToFeet = 3.281f;
constexpr float kMetresToInches = 39.371998f;

// Copies at most size - 1 characters and always terminates; null gives an empty string. The size
// must be at least 1.
void copyBounded(char* out, size_t size, const char* text)
{
    const size_t n = text ? strnlen(text, size - 1) : 0;
    if (n)
        std::memcpy(out, text, n);
    out[n] = '\0';
}

bool isAsciiAlnum(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string sectionOf(const char* cleanedName) { return std::string(kSectionPrefix) + cleanedName; }

// The height in centimetres or inches, rounded to the nearest.
int heightUnits(float metres)
{
    return static_cast<int>(std::lround(metres * (g_metricUnits ? 100.0f : kMetresToInches)));
}

} // namespace

RiderData::RiderData()
{
    // The frontal area of the default rider, worked out once.
    const double area = 0.0293 * std::pow(1.7272, 0.725) * std::pow(72.576, 0.425) + 0.0604;
    // About 0.329 m², or 3.55 ft². Setting another height or weight does not work it out again.
    m_FrontalArea[0] = area;
    m_FrontalArea[1] = area * 3.28084 * 3.28084;
}

void RiderData::SetName(const char* name) { copyBounded(m_Name, sizeof m_Name, name); }

void RiderData::SetImage(const char* image) { copyBounded(m_Image, sizeof m_Image, image); }

void RiderData::SetAge(int age) { m_Age = std::clamp(age, 0, 120); }

// The limit already stored wins. With limits 100 and 150, asking for 160 gives 149, so to move
// both limits up, set the upper one first.
void RiderData::SetLowerHr(int bpm)
{
    if (bpm >= m_UpperHr)
        bpm = m_UpperHr - 1;
    m_LowerHr = std::max(bpm, 0);
}

int RiderData::SetUpperHr(int bpm)
{
    bpm = std::min(bpm, 220);
    if (bpm <= m_LowerHr)
        bpm = m_LowerHr + 1;
    m_UpperHr = bpm;
    return bpm;
}

// The clamp works on metres, after the conversion, so the same limits hold in both unit systems: 6
// ft becomes 1.8288 m.
void RiderData::SetHeight(float value)
{
    const float metres = g_metricUnits ? value : static_cast<float>(value * kFeetToMetres);
    m_Height = std::clamp(metres, kMinHeight, kMaxHeight);
}

void RiderData::SetWeight(float value)
{
    const float kg = g_metricUnits ? value : value * kPoundsToKg;
    m_Weight = std::clamp(kg, kMinWeight, kMaxWeight);
}

// Rounds the whole height before splitting it, so that both parts agree: 1.7272 m is 68 in, giving
// 5 ft here and 8 in from GetHeightFraction.
int RiderData::GetHeightWhole() const { return heightUnits(m_Height) / (g_metricUnits ? 100 : 12); }

int RiderData::GetHeightFraction() const { return heightUnits(m_Height) % (g_metricUnits ? 100 : 12); }

// The other part is read back and joined to the new one, and SetHeight then clamps the sum.
// Setting 7 ft on a rider of 5 ft 8 in asks for 7 ft 8 in and ends at 7 ft 0 in.
void RiderData::SetHeightWhole(int whole)
{
    const int fraction = GetHeightFraction();
    if (g_metricUnits)
        SetHeight(static_cast<float>(fraction) / 100.0f + static_cast<float>(whole));
    else
        SetHeight(static_cast<float>(whole) + static_cast<float>(fraction) / 12.0f);
}

// A fraction past the unit carries over: 14 in on a rider of 5 ft gives 6 ft 2 in.
void RiderData::SetHeightFraction(int fraction)
{
    const int whole = GetHeightWhole();
    if (g_metricUnits)
        SetHeight(static_cast<float>(whole) + static_cast<float>(fraction) / 100.0f);
    else
        SetHeight(static_cast<float>(whole) + static_cast<float>(fraction) / 12.0f);
}

int RiderData::GetWeightInUnits() const
{
    return static_cast<int>(g_metricUnits ? m_Weight : m_Weight * kKgToPounds);
}

float RiderData::GetHeightInUnits() const { return g_metricUnits ? m_Height : m_Height * kMetresToFeet; }

// Compacts the name in place; out never runs ahead of i, so no character is overwritten before it
// is read. "A.B_2" becomes "AB2", and names that clean to the same text share one section.
void RiderData::CleanName()
{
    size_t out = 0;
    for (size_t i = 0; i < sizeof m_Name && m_Name[i]; ++i) {
        const auto c = static_cast<unsigned char>(m_Name[i]);
        if (isAsciiAlnum(c) || c == ' ')
            m_Name[out++] = static_cast<char>(c);
    }
    m_Name[std::min(out, sizeof m_Name - 1)] = '\0';
}

bool RiderData::Load(const char* name)
{
    // The name is cleaned in a scratch object, so this one stays untouched if the profile is
    // missing. The scratch object also supplies the value for absent keys, whatever this object
    // held before.
    RiderData defaults;
    defaults.SetName(name);
    defaults.CleanName();
    prefsSetSection(sectionOf(defaults.m_Name).c_str());

    // The weight doubles as the mark that a profile exists: a missing key reads as -1.
    const float weight = prefsReadFloat("weight", -1.0f);
    if (weight < 0.0f)
        return false;

    m_Weight = weight;
    std::memcpy(m_Name, defaults.m_Name, sizeof m_Name);
    m_Age = prefsReadInt("Age", defaults.m_Age);
    // Anything stored other than "Male", in whatever letter case, loads as female.
    m_Female = compareNoCase(prefsReadString("Gender", "Male"), "Male") != 0;
    m_LowerHr = prefsReadInt("lower_hr", defaults.m_LowerHr);
    m_UpperHr = prefsReadInt("upper_hr", defaults.m_UpperHr);
    m_Height = prefsReadFloat("height", defaults.m_Height);
    // The colour is stored as a signed number, so opaque red 0xFFFF0000 is written as -65536 and
    // cast back here.
    m_Color = static_cast<uint32_t>(prefsReadInt("color", static_cast<int>(defaults.m_Color)));
    SetImage(prefsReadString("image", "<default>"));
    m_Ftp = prefsReadFloat("ftp", defaults.m_Ftp);
    m_SkinColorIndex = prefsReadInt("skin_color_index", defaults.m_SkinColorIndex);
    // An index outside the table is also corrected in the file, so loading can write.
    if (m_SkinColorIndex < 0 || m_SkinColorIndex >= kSkinColors) {
        m_SkinColorIndex = 0;
        prefsWriteInt("skin_color_index", 0);
    }
    m_Gear = prefsReadBool("Gear", defaults.m_Gear, "on", "off");
    return true;
}

bool RiderData::Save()
{
    // Cleans this object's own name, so after saving GetName returns the name as stored.
    CleanName();
    if (!m_Name[0])
        return false;
    prefsSetSection(sectionOf(m_Name).c_str());
    prefsWriteFloat("weight", m_Weight);
    prefsWriteInt("Age", m_Age);
    prefsWriteString("Gender", m_Female ? "Female" : "Male");
    prefsWriteInt("lower_hr", m_LowerHr);
    prefsWriteInt("upper_hr", m_UpperHr);
    prefsWriteFloat("height", m_Height);
    prefsWriteInt("color", static_cast<int>(m_Color));
    prefsWriteString("image", m_Image);
    prefsWriteFloat("ftp", m_Ftp);
    prefsWriteInt("skin_color_index", m_SkinColorIndex);
    prefsWriteBool("Gear", m_Gear, "on", "off");
    return true;
}

bool RiderData::DeleteProfile()
{
    CleanName();
    if (!m_Name[0])
        return false;
    platform::ini::clearSection(g_prefsPath, sectionOf(m_Name));
    return true;
}

std::vector<std::string> RiderData::ListRiders()
{
    std::vector<std::string> riders;
    for (const std::string& section : platform::ini::sectionNames(g_prefsPath)) {
        // The prefix must stand at the very start, in either letter case; other sections belong to
        // something else.
        if (section.size() < 2 || findNoCase(section, kSectionPrefix) != 0)
            continue;
        const std::string name = section.substr(2);
        RiderData probe;
        if (probe.Load(name.c_str()))
            riders.push_back(name);
    }
    return riders;
}

int RiderData::ListRiders(char* buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    int used = 0, count = 0;
    for (const std::string& name : ListRiders()) {
        const int need = static_cast<int>(name.size()) + 1;
        // The extra 1 keeps room for the empty name that ends the list. "AB" and "CD" need 3 + 3 +
        // 1 = 7 bytes; with 6 only "AB" is written.
        if (used + need + 1 > size)
            break;
        std::memcpy(buffer + used, name.c_str(), static_cast<size_t>(need));
        used += need;
        ++count;
    }
    buffer[used] = '\0';
    return count;
}

bool RiderData::LoadNth(int n)
{
    // The list is read from the file again on each call, so n counts the riders as they stand now.
    const std::vector<std::string> riders = ListRiders();
    if (n < 0 || n >= static_cast<int>(riders.size()))
        return false;
    return Load(riders[static_cast<size_t>(n)].c_str());
}
