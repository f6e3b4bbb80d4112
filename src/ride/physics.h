#pragma once
// The road model and brake-current controller of one ergometer. For every data packet (5 ms) it
// turns the flywheel cadence into road speed through the rider's gear, works out the force the
// simulated road opposes (grade, aerodynamic drag with wind, rolling resistance, inertia), the
// power the eddy-current brake must absorb at that speed, looks up the brake current that absorbs
// it in the calibration tables and closes a PI loop on the measured current. The result is the
// 10-bit brake command (0..1023 for 0..3 A). It also keeps the ride clock, distance, displayed
// power, calories, averages and peaks.

#include "foundation/filters.h"

#include <cstdint>
#include <cstdio>
#include <memory>

class Bike;
class Logger;

enum PhysicsMode {
    PHYSICS_ROAD = 0,
    PHYSICS_FORMULA = 1,
    PHYSICS_ERGO = 2,
    PHYSICS_CONSTANT = 3,
};

class Physics {
public:
    // The ride clock's value that makes the next packet restart it at 0.
    static constexpr uint32_t kClockStartMark = static_cast<uint32_t>(-5);
    static constexpr int kMaxCommand = 1023;
    static constexpr double kMaxAmps = 3.0;

    // Throws the text "zzz" when the bike has no front or rear teeth.
    Physics(const Bike* bike, double riderWeightLb, double dragFactor);
    virtual ~Physics();
    Physics(const Physics&) = delete;
    Physics& operator=(const Physics&) = delete;

    // One packet. Inputs set beforehand: m_RawRpm, m_CrankRpm, m_MeasuredCount, m_Grade.
    void Update();
    void Reset();
    void ResetRide();
    void Pause();
    void Resume();
    // Makes the next packet restart the ride clock at 0.
    void StartClock() { m_Time = kClockStartMark; }

    void SetDragFactor(double factor);
    void SetRiderWeight(double lb);
    void SetDistance(double meters);
    void SetDistanceMiles(double miles);

    // Modes that no path of the ride selects.
    void SetMode(int mode) { m_Mode = mode; }
    void SetErgo(double watts);
    void SetConstant(double amps);
    void SetupWingate();
    double GetErgoWatts() const { return m_ErgoWatts; }
    double GetErgoEstimate() const { return m_ErgoEstimate; }

    // Brake current (A) that absorbs the power (W) at the table speed, and the inverse.
    static double LookupAmps(double tableSpeed, double watts);
    static double LookupLowSpeed(double tableSpeed, double watts);
    static double LookupWatts(double tableSpeed, double amps);
    // The command for a current, without filtering or dither.
    static uint16_t CommandFromAmps(double amps);
    // A step of 9 counts against a change of direction of the command (none in use).
    uint16_t StepOnReversal(uint16_t command);
    void GradeUp();
    void GradeDown();
    void ClearCadenceFilter() { m_RpmFilter.Clear(); }

    // The controller's running state as a 256-byte block through the data-file cipher: distance,
    // energy, the current loop and the filters. A short read is fatal ("Error Reading PS").
    static constexpr int kStateSize = 256;
    bool SaveState(std::FILE* file) const;
    void RestoreState(std::FILE* file);

    // ---- inputs and controls ----
    int m_Mode = PHYSICS_ROAD;
    uint16_t m_Command = 0;
    uint16_t m_MeasuredCount = 0;
    double m_Grade = 0; // %
    double m_Wind = 0;  // mph, head wind positive
    int m_BrakeStop = 0;
    bool m_Paused = false;
    double m_RawRpm = 0;   // flywheel cadence from the decoder
    double m_CrankRpm = 0; // from the crank pulse

    // ---- outputs ----
    double GetRpm() const { return m_Rpm; }
    double GetRawRpm() const { return m_RawRpm; }
    double GetMph() const { return m_Mph; }
    double GetRawMph() const { return m_RawMph; }
    double GetWatts() const { return m_Watts; }
    double GetRoadWatts() const { return m_RoadWatts; }
    double GetFilteredRoadWatts() const { return m_FilteredRoadWatts; }
    double GetBrakeWatts() const { return m_BrakeWatts; }
    double GetBrakeForce() const { return m_BrakeForce; }
    double GetFlywheelForce() const { return m_FlywheelForce; }
    double GetKcal() const { return m_Kcal; }
    double GetMiles() const { return m_Miles; }
    double GetFeet() const { return m_Feet; }
    double GetKm() const { return m_Km; }
    uint32_t GetTime() const { return m_Time; }
    double GetAccelRaw() const { return m_AccelRaw; }
    double GetAccel() const { return m_Accel; }
    double GetTableSpeed() const { return m_TableSpeed; }
    double GetTargetAmps() const { return m_TargetAmps; }
    double GetMeasuredAmps() const { return m_MeasuredAmps; }
    double GetGearInches() const { return m_GearInches; }
    double GetDragFactor() const { return m_DragFactor; }
    double GetTotalMassLb() const { return m_TotalMassLb; }
    double GetSlugs() const { return m_Slugs; }
    double GetIntegral() const { return m_Integral; }
    double GetAvgPower() const { return m_PowerAvg; }
    double GetAvgCadenceSpeed() const { return m_CadenceSpeedAvg; }
    double GetAvgFlywheelRpm() const { return m_FlywheelRpmAvg; }
    double GetPeakSpeed() const { return m_PeakSpeed; }
    double GetPeakRpm() const { return m_PeakRpm; }
    double GetPeakPower() const { return m_PeakPower; }
    int GetDitherAmplitude() const { return m_DitherAmplitude; }
    int GetDitherHalfPeriod() const { return m_DitherHalfPeriod; }

private:
    struct Dither {
        int counter = 0;
        bool phase = false;
        int offset = 0;
    };

    bool UpdateMotion(); // false on the very first packet after construction
    void UpdateRoad();
    void UpdateFormula();
    void UpdateErgo();
    void UpdateConstant();
    // Steps shared by the road and formula modes from the road power on.
    void FromRoadPower(double roadWatts);
    void Accumulate();
    // PI loop on the target current, limits and command filter; false when the target is not a
    // number (the previous command is kept).
    bool Control(double targetAmps);
    void ApplyDither(Dither& d, int amplitude, int halfPeriod);
    double CurrentGear();

    const Bike* m_Bike;
    std::unique_ptr<Logger> m_Log;
    bool m_Logging = false;
    bool m_FirstPacket = true;

    double m_MeasuredAmps = 0;
    double m_Rpm = 0;
    double m_RawMph = 0, m_Fps = 0, m_Mph = 0;
    double m_FlywheelFps = 0, m_TableSpeed = 0;
    double m_PrevFps = 0, m_PrevFlywheelFps = 0, m_Dv = 0;
    double m_AccelRaw = 0, m_Accel = 0, m_FlywheelAccel = 0;
    double m_GradeForce = 0, m_AeroForce = 0, m_RollingForce = 1.0, m_InertiaForce = 0, m_TotalForce = 0;
    double m_FlywheelForce = 0, m_BrakeForce = 0;
    double m_RoadWatts = 0, m_FilteredRoadWatts = 0, m_FlywheelWatts = 0, m_BrakeWatts = 0, m_Watts = 0;
    double m_TargetAmps = 0, m_Error = 0, m_Integral = 0, m_Output = 0;
    double m_Miles = 0, m_Feet = 0, m_Km = 0;
    double m_Energy = 0, m_Kcal = 0;
    uint32_t m_Time = 0, m_StartTime = 0, m_PausedTotal = 0, m_PauseStart = 0;
    double m_CadenceSpeed = 0;
    double m_CadenceSpeedSum = 0, m_PowerSum = 0, m_FlywheelRpmSum = 0;
    uint32_t m_CadenceSpeedCount = 0, m_PowerCount = 0, m_FlywheelRpmCount = 0;
    double m_CadenceSpeedAvg = 0, m_PowerAvg = 0, m_FlywheelRpmAvg = 0;
    double m_PeakSpeed = 0, m_PeakRpm = 0, m_PeakPower = 0;
    double m_InertiaFactor = 1.0;
    int m_InertiaCount = 0;
    double m_DragFactor = 1.0, m_K1 = 0, m_K = 0;
    double m_TotalMassLb = 0, m_Slugs = 0;
    double m_GearInches = 93.0; // the last usable gear of the bike
    int m_FrontTeeth = 62;      // as at construction
    double m_Dt = 0.005;
    int m_LastDirection = 0;

    // settings
    double m_Gain = 0.65;
    double m_PGain = 0.5, m_IGain = 0.03;
    bool m_Degauss = true, m_CcDegauss = true;
    int m_DitherAmplitude = 17, m_DitherHalfPeriod = 36;
    int m_ErgoDitherAmplitude = 51, m_ErgoDitherHalfPeriod = 47;
    int m_Formula = 1;
    int m_WingateFiltering = 35;
    int m_AccelFiltering = 70;

    Dither m_RoadDither, m_ErgoDither;
    double m_ErgoWatts = 0, m_ErgoEstimate = 0, m_ConstantAmps = 0;

    LPFilter m_RpmFilter{200}, m_MphFilter{200}, m_AccelFilter{70}, m_FlywheelAccelFilter{30};
    LPFilter m_WattsFilter{10}, m_FlywheelFilter1{30}, m_FlywheelFilter2{10}, m_DisplayFilter{1200};
    LPFilter m_CommandFilter{5};
};
