#pragma once
// What the rider tests share: a course and application clicks to hand the riders, a bare rider on
// a simulated source whose decoder the test fills directly, and a ride clock.
#include "foundation/globals.h"
#include "platform/sys/clock.h"
#include "platform/ui/messagebox.h"
#include "ride/decoder.h"
#include "ride/demosource.h"
#include "ride/kadrixbase.h"
#include "ride/riderhooks.h"
#include "ride/user.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace ridertest {

struct FakeCourse : RiderCourse {
    std::string name = "Hill";
    float length = 1000.0f;
    int laps = 1;
    bool closed = false;
    float end = 1000.0f;
    int version = 6;

    const char* CourseName() const override { return name.c_str(); }
    float GetLength() const override { return length; }
    float GetRaceLength() const override { return length * static_cast<float>(laps); }
    int GetLaps() const override { return closed ? laps : 1; }
    bool IsClosed() const override { return closed; }
    float GetEndDistance() const override { return end; }
    int GetVersion() const override { return version; }
};

struct FakeClicks : RiderClicks {
    bool left = false;
    bool right = false;
    bool LeftClicked() const override { return left; }
    bool RightClicked() const override { return right; }
};

struct FakePrefs : RiderPrefs {
    bool csv = true;
    bool WriteCsv() const override { return csv; }
};

// A rider whose source is a simulated one; the test writes the decoder's values itself.
struct TestRider : KadrixBase {
    explicit TestRider(bool real = false, const RiderCourse* course = nullptr, const RiderPrefs* prefs = nullptr)
        : KadrixBase(course, prefs), m_Real(real)
    {
        m_User = std::make_unique<User>();
        m_Own = std::make_unique<demoSource>(m_User.get(), 0);
        m_Source = m_Own.get();
    }
    ~TestRider() override { m_Source = nullptr; }

    bool IsRealTrainer() override { return m_Real; }
    int GetGear() override { return gear; }
    int GetFrontTeeth() override { return 50; }
    int GetRearTeeth() override { return 17; }
    bool Step() override
    {
        ++steps;
        return true;
    }
    Decoder& dec() { return *GetDecoder(); }

    bool m_Real;
    int gear = 0;
    int steps = 0;
    std::unique_ptr<User> m_User;
    std::unique_ptr<demoSource> m_Own;
};

// A temporary start folder, a fake clock, silent boxes, and a course and preferences for the
// tests to hand their riders.
class RiderTest : public ::testing::Test {
protected:
    void SetUp() override { boxes.install(); }
    void TearDown() override { g_metricUnits = true; }

    // One frame tick of `ms` with the race time given.
    static bool tick(KadrixBase& rider, platform::sys::FakeClock& clock, uint32_t ms, uint32_t raceTime)
    {
        clock.advance(ms);
        return rider.Update(raceTime, false);
    }

    testsupport::TempDir dir;
    platform::sys::FakeClock clock{50000};
    platform::sys::ScopedClock scopedClock{clock};
    platform::ui::ScriptedMessageBoxes boxes;
    FakeCourse course;
    FakePrefs prefs;
};

} // namespace ridertest
