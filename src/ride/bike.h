#pragma once
// The bicycle side of one ergometer: the trainer's drive ratio (front and rear teeth, tyre
// diameter, bike weight) and the gears the rider shifts through. Two gear systems exist and one
// is active: the default list of gear inches, stepped one at a time, or the virtual drivetrain of
// up to 3 chainrings and 10 cogs, shifted with the keypad (a tap moves the cog, a hold of a second
// moves the chainring). Settings live in "bike.ini" (index 0) or "bike%d.ini".

#include "foundation/ini.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Bike {
public:
    static constexpr int kMaxFront = 3;
    static constexpr int kMaxRear = 10;
    static constexpr int kDefaultGearCount = 24;
    // A gear list longer than this in the settings file is taken as damaged.
    static constexpr int kMaxDefaultGears = 256;
    static constexpr uint32_t kHoldMs = 1000;
    static constexpr int kHoldPolls = 200;

    explicit Bike(int index);
    virtual ~Bike();
    Bike(const Bike&) = delete;
    Bike& operator=(const Bike&) = delete;

    double GetBikeWeight() const { return m_BikeWeight; }
    int GetFrontTeeth() const { return m_FrontTeeth; }
    int GetRearTeeth() const { return m_RearTeeth; }
    double GetGear() const { return m_Gear; }
    double GetGearCadenceFactor() const { return m_GearCadenceFactor; }
    double GetSpeedFactor() const { return m_SpeedFactor; }
    double GetTireDiameter() const { return m_TireDiameter; }
    bool UsesDefaultGears() const { return m_UseDefaultGears; }
    int GetCurFront() const { return m_CurFront; }
    int GetCurRear() const { return m_CurRear; }
    int GetShownFront() const { return m_ShownFront; }
    int GetShownRear() const { return m_ShownRear; }
    int GetFrontIndex() const { return m_FrontIndex; }
    int GetRearIndex() const { return m_RearIndex; }
    int GetDefaultIndex() const { return m_DefaultIndex; }
    int GetFrontCount() const { return m_FrontCount; }
    int GetRearCount() const { return m_RearCount; }
    int GetVirtualCount() const { return m_VirtualCount; }
    int GetDefaultCount() const { return m_DefaultCount; }
    double GetVirtualGear(int i) const { return m_VirtualGears[i]; }
    double GetDefaultGear(int i) const { return m_DefaultGears[i]; }
    int GetFrontTeethEntry(int i) const { return m_FrontTeethList[i]; }
    int GetRearTeethEntry(int i) const { return m_RearTeethList[i]; }
    bool DialogAccepted() const { return m_DialogAccepted; }
    int GetIndex() const { return m_Index; }
    const char* GetIniName() const { return m_IniName.c_str(); }

    void UpdateRatio();
    void NextDefaultGear();
    void PrevDefaultGear();
    // At either end the index stays and the information sound plays; true when it moved.
    bool FrontUp();
    bool FrontDown();
    bool RearUp();
    bool RearDown();

    void ShiftUpPressed();
    void ShiftDownPressed();
    // Called while a shift key is held; true when it shifted the chainring.
    bool PollShiftKeys();
    bool ShiftUpReleased();
    bool ShiftDownReleased();
    // Whether a shift key has been pressed and not yet released.
    bool ShiftUpHeld() const { return m_UpHeld; }
    bool ShiftDownHeld() const { return m_DownHeld; }

    // Runs the gear dialog ("GEAR_BOX") on this bike through the runner the application set;
    // returns its end code (1 for OK). No runner, or one that cannot make the dialog, is a fatal
    // error.
    int EditGears(void* instance, void* parent);
    void SaveSettings();
    void SelectGear(int index);
    void SetFrontTeeth(int teeth);

    // The gear block: 512 bytes of settings and the two gear tables, through the data-file
    // cipher. Reading refuses a block whose counts or teeth are out of range and keeps the
    // current gears; both give false when the file cannot be written or read whole.
    static constexpr int kGearBlockSize = 512;
    bool WriteGearBlock(std::FILE* file) const;
    bool ReadGearBlock(std::FILE* file);

    // What shows the gear dialog for a bike: set by the application, which owns the dialog;
    // returns 1 for OK, 0 for Cancel, -1 when the dialog could not be created.
    using GearDialogRunner = std::function<int(Bike&)>;
    static void SetGearDialogRunner(GearDialogRunner runner);

    // What the gear dialog edits: the chainrings and cogs (0 leaves a slot empty), the tyre
    // diameter, the trainer's front teeth and the choice of the default gear list.
    struct GearSettings {
        int front[kMaxFront] = {};
        int rear[kMaxRear] = {};
        double tireDiameter = 0;
        int frontTeeth = 0;
        bool useDefaultGears = false;
    };
    GearSettings GetGearSettings() const;
    // Takes the settings the dialog confirmed. Negative teeth, front teeth below one and a tyre
    // diameter that is not a positive number keep the values they would replace. SaveSettings
    // stores them.
    void SetGearSettings(const GearSettings& settings);

private:
    void ReadDefaultGears();
    void ReadVirtualGears();
    void WriteGearsLog() const;
    void SelectActiveGear();
    void UpdateFactors();
    void UpdateVirtual();
    void logLine(const char* text) const;
    // Moves a chainring or cog index one step; at either end it stays and the sound plays.
    bool Move(int& index, int count, int step);
    void Press(bool& held);
    bool Release(bool& held, bool up);

    std::FILE* m_Log = nullptr;
    void* m_Instance = nullptr;
    void* m_Parent = nullptr;
    int m_Index;
    std::string m_IniName;
    bool m_UpHeld = false;
    bool m_DownHeld = false;
    uint32_t m_PressTime = 0;
    uint32_t m_PollTime = 0;
    bool m_HoldShifted = false;
    std::unique_ptr<Ini> m_Ini;
    bool m_TimedHold = true;
    double m_Ratio = 0;
    double m_TireDiameter = 27;
    int m_RearTeeth = 14;
    int m_FrontTeeth = 62;
    int m_FrontTeethRead = 62; // as the settings file held it; written back at exit only when changed
    double m_CadenceFactor = 0;
    double m_Tick = 2.17008002e-6;
    double m_BikeWeight = 20;
    double m_Length = 6.5;
    int m_FrontCount = 0;
    int m_RearCount = 0;
    int m_FrontTeethList[kMaxFront] = {};
    int m_RearTeethList[kMaxRear] = {};
    int m_FrontIndex = 0;
    int m_RearIndex = 0;
    int m_VirtualIndex = 0;
    int m_DefaultIndex = 0;
    int m_VirtualCount = 0;
    int m_DefaultCount = 0;
    double m_SpeedFactor = 0;
    double m_GearCadenceFactor = 0;
    double m_Gear = 0;
    bool m_UseDefaultGears = false;
    int m_CurFront = 0;
    int m_CurRear = 0;
    std::vector<double> m_VirtualGears;
    std::vector<double> m_DefaultGears;
    int m_ShownRear = 14;
    int m_ShownFront = 62;
    bool m_DialogAccepted = false;
    double m_TireFeet = 0;  // circumference, not read further
    double m_TireMiles = 0; // circumference, not read further
};
