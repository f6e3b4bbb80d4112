#pragma once
// The rider on a real ergometer: a rider whose data source is the ergometer link on one COM port.
// It owns the link, the bicycle gearing of its trainer, the physical profile the link reads and
// its own log. Each tick it drains the link of every packet that has arrived, keeps the trainer's
// grade and wind in step with the ride, lets the link send the next brake command and works out
// how far the figure's cranks turn; each sample gets the 24 pedal-stroke bars of the analyser.
//
// A trainer whose link cannot be built, or whose port does not open, is an inert rider: it
// does no harm per tick, GetSerial() is null, and its construction throws nothing.

#include "ride/kadrixbase.h"

#include <cstdint>
#include <memory>

class Bike;
class Logger;
class RiderCourse;
class RiderPrefs;
class Serial;
class User;
class dynavorRTD;

class KadDynavor : public KadrixBase {
public:
    // With openInBackground the link opens its port on a worker (GetSerial() is null until the
    // link has taken it over; PortOpening() tells). The course and the preferences are those the
    // race log reads (either may be null: see KadrixBase).
    KadDynavor(int trainer, int comPort, bool openInBackground = false, const RiderCourse* course = nullptr,
               const RiderPrefs* prefs = nullptr);
    ~KadDynavor() override;

    // The link's open port, or null when there is no link or its port did not open.
    Serial* GetSerial() const;
    Serial* GetLinkSerial() const; // the same, without asking whether there is a link first
    // Whether the link's port is still being opened for the first time; PollPort takes over
    // the result (the link does so itself on each update).
    bool PortOpening() const;
    void PollPort();
    uint32_t GetLastTime() const { return m_LastTime; }

    bool IsSimulated() override { return false; }
    void Reset() override;
    bool IsRealTrainer() override { return true; }
    int GetGear() override;
    int GetFrontTeeth() override;
    int GetRearTeeth() override;
    int GetShownFrontTeeth() override;
    int GetShownRearTeeth() override;
    void SetHold(uint32_t ms) override;
    bool IsHolding() override;
    void FillPedalBars() override;
    bool Step() override;

    int m_Index;
    int m_ComPort;
    char m_PortName[32] = {};
    std::unique_ptr<Logger> m_Log;
    uint32_t m_HoldUntil = 0;
    bool m_Holding = false;
    std::unique_ptr<Bike> m_Bike;
    std::unique_ptr<dynavorRTD> m_Link;
    std::unique_ptr<User> m_User;
};
