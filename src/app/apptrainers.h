#pragma once
// The application's trainer slots: the two real-ergometer riders, made on the frame ticks once
// the start-up probe has handed over the ports it found, on the ports of the display preferences.
// Slot 1 has a trainer only when the opponent is a second ergometer; equal ports make none.
// A trainer's port is opened on a worker (the waits a device needs hold up no frame): the trainer
// waits beside its slot until its port has opened, then takes the slot; a port that does not
// open leaves the slot empty until the port is changed. A trainer rides the program's course
// and reads the race-log preference (its race log names them). GUI thread only.

#include "app/appservices.h"
#include "ride/riderhooks.h"

#include <cstdint>
#include <memory>

class KadDynavor;
class KadrixBase;
class Logger;

class AppTrainers : public TrainerSlots {
public:
    // The preferences give the ports, the riders' heart-rate limits and the race-log switch; the
    // course session's course (made later, before the first trainer) is the course the trainers
    // ride.
    AppTrainers(DisplayPrefs& prefs, Logger& log, const CourseSession& course);
    // Closes both trainers, logging each.
    ~AppTrainers() override;
    AppTrainers(const AppTrainers&) = delete;
    AppTrainers& operator=(const AppTrainers&) = delete;

    KadrixBase* Trainer(int slot) const override;
    void UpdateTrainers(uint32_t raceTimeMs, bool paused) override;
    void HoldTrainers(bool hold) override { m_HoldTrainers = hold; }
    bool TrainersHeld() const override { return m_HoldTrainers; }
    void DeleteTrainers() override;
    bool Probing() const override;
    KadrixBase* OpenTrainer(int slot) override;

    // One frame tick's part: while the start-up probe runs, takes over its findings once it has
    // finished (the trainers wait meanwhile); after it, makes the trainers missing from their slots.
    void FrameTick();

private:
    void takeOverProbeResults();
    void keepTrainers();
    // Moves trainers whose port has opened into their slots; drops those whose port failed.
    void takeOpenedTrainers();
    // A trainer for the slot on its port, with its heart-rate limits from the slot's rider.
    std::unique_ptr<KadDynavor> makeTrainer(int slot);

    DisplayPrefs& m_Prefs;
    Logger& m_Log;
    const CourseSession& m_Course;
    // What the trainers read of the preferences: the race-log switch.
    struct PrefsView : RiderPrefs {
        const DisplayPrefs* prefs;
        explicit PrefsView(const DisplayPrefs* p) : prefs(p) {}
        bool WriteCsv() const override { return prefs->Write_CSV; }
    } m_RiderPrefs{&m_Prefs};
    std::unique_ptr<KadrixBase> m_kt[2];
    std::unique_ptr<KadDynavor> m_Opening[2]; // trainers whose port is being opened
    KadDynavor* m_RideOpening[2] = {};        // trainers a ride took while their port was opening
    bool m_HoldTrainers = false;
    int32_t m_FailedPorts[2] = {0, 0}; // ports whose trainer did not open; tried again once changed
};
