#pragma once
// The rider profile: the person on a trainer or the figure of a simulated rider. A plain value
// that is copied freely: the display preferences hold the profiles of the two trainer slots, the
// rider dialog edits a copy, a performance header is filled from one and read back into one, and
// every rider object is one.
//
// Values are kept in metric units (metres, kilograms); the setters and getters the dialogs use
// take and give English units (feet and inches, pounds) while g_metricUnits is clear.
//
// Profiles live in the preferences file, one section "R:<cleaned name>" per rider.

#include <cstdint>
#include <string>
#include <vector>

class RiderData {
public:
    static constexpr int kNameSize = 64;
    static constexpr int kImageSize = 32;
    static constexpr int kSkinColors = 6;
    static constexpr float kMinHeight = 1.2192f; // 4 ft
    static constexpr float kMaxHeight = 2.1336f; // 7 ft
    static constexpr float kMinWeight = 22.68f;  // 50 lb
    static constexpr float kMaxWeight = 181.44f; // 400 lb

    RiderData();
    virtual ~RiderData() = default;
    RiderData(const RiderData&) = default;
    RiderData& operator=(const RiderData&) = default;

    void SetName(const char* name);   // at most 63 characters
    void SetImage(const char* image); // at most 31 characters
    void SetAge(int age);             // 0..120
    void SetFemale(bool female) { m_Female = female; }
    void SetColor(uint32_t argb) { m_Color = argb; }
    void SetFtp(float watts) { m_Ftp = watts; }
    void SetSkinColorIndex(int index) { m_SkinColorIndex = index; }
    void SetDragFactor(double factor) { m_DragFactor = factor; }
    // Keeps the lower limit below the upper one and not below 0.
    void SetLowerHr(int bpm);
    // At most 220 and above the lower limit; returns the value kept.
    int SetUpperHr(int bpm);
    // Metres, or feet in English units; held to 1.2192..2.1336 m.
    void SetHeight(float value);
    // Kilograms, or pounds in English units; held to 22.68..181.44 kg.
    void SetWeight(float value);

    // The height split into whole metres and centimetres, or feet and inches, each rounded to
    // the nearest centimetre or inch first (so 1.8287 m is 6 ft 0 in, not 5 ft 11 in).
    int GetHeightWhole() const;
    int GetHeightFraction() const;
    void SetHeightWhole(int whole);
    void SetHeightFraction(int fraction);
    // Whole kilograms, or whole pounds in English units.
    int GetWeightInUnits() const;
    float GetHeightInUnits() const; // metres, or feet
    float GetWeightLb() const { return m_Weight * 2.2046f; }
    float GetWeightPounds() const { return m_Weight * 2.204586f; }

    int GetAge() const { return m_Age; }
    const char* GetName() const { return m_Name; }
    const char* GetImage() const { return m_Image; }
    bool IsFemale() const { return m_Female; }
    uint32_t GetColor() const { return m_Color; }

    // Removes from the name every character that is neither an ASCII letter or digit nor a blank;
    // the blanks stay where they are. Line breaks and other control characters go too, so no
    // name can break the preferences file's lines.
    void CleanName();
    // Loads the profile of that name; false (and this profile unchanged) when there is none.
    bool Load(const char* name);
    // Writes this profile's section; false when the cleaned name is empty.
    bool Save();
    // Empties this profile's section, so it no longer loads; false when the cleaned name is empty.
    bool DeleteProfile();
    // The names of all loadable profiles, in file order.
    static std::vector<std::string> ListRiders();
    // The same as a list of NUL-terminated names ending with an empty one, in a caller's buffer;
    // a name that does not fit whole is left out, as are the ones after it. Returns the number
    // of names written.
    static int ListRiders(char* buffer, int size);
    // Loads the n-th profile of ListRiders (from 0).
    bool LoadNth(int n);

    char m_Name[kNameSize] = {};
    int m_Age = 25;
    bool m_Female = false;
    bool m_Gear = true;
    int m_LowerHr = 0;
    int m_UpperHr = 220;
    float m_Height = 1.7272f;  // 5 ft 8 in
    float m_Weight = 72.576f;  // 160 lb
    float m_Ftp = 0.0f;
    int m_SkinColorIndex = 0;
    uint32_t m_Color = 0xFFFF0000u;
    char m_Image[kImageSize] = {};
    double m_FrontalArea[2];   // m², ft²; from the default height and weight
    double m_DragFactor = 1.0;
};
