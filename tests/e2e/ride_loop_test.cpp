// End to end: the program's link with its ride model in closed loop with an ergometer, from the
// byte stream to the brake command and back into the brake current.
//
// The long rides run against the simulator's model played in-process on a pseudo-terminal, one
// packet per 5 ms step of a fake clock: a 30 s ride takes a fraction of that, and comes out the
// same on every run. Short rides against the simulator program in real time check that the
// pieces work together across processes as well.

#include "platform/serial/pty.h"
#include "platform/sys/clock.h"
#include "platform/ui/messagebox.h"
#include "ride/bike.h"
#include "ride/decoder.h"
#include "ride/dynavorridemodel.h"
#include "ride/dynavorrtd.h"
#include "ride/physics.h"
#include "ride/serial.h"
#include "ride/user.h"
#include "support/modelergometer.h"
#include "support/tempdir.h"
#include "support/toolprocess.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

using platform::sys::FakeClock;
using platform::sys::ScopedClock;
using platform::sys::Stopwatch;
using testsupport::ModelErgometer;
using testsupport::TempDir;
using testsupport::ToolProcess;

namespace {

// Key codes of the keypad events the decoder queued, as the ride takes them after its frame; the
// code 0 of every quiet packet is left out.
struct Keypad {
    std::vector<int> down, up;
    void take(Decoder& decoder)
    {
        for (const KeypadEvent& event : decoder.TakeKeypadEvents()) {
            if (event.code) (event.down ? down : up).push_back(event.code);
        }
    }
};

// Trainer 1's link, with the default gear list at its start (93 gear inches, front teeth 62) and
// a rider of 150 lb, opened on a device and started as a ride starts.
class LinkRig : public ::testing::Test {
protected:
    void SetUp() override
    {
        boxes.install();
        dir.write("bike1.ini", "[options]\nuse default gears=true\nfront teeth=62\n");
    }
    void TearDown() override { link.reset(); }

    void openLink(const std::string& device)
    {
        link.reset();
        keypad = {};
        bike = std::make_unique<Bike>(1);
        ASSERT_EQ(bike->GetGear(), 93);
        link = std::make_unique<dynavorRTD>(7, bike.get(), device.c_str(), "38400", nullptr, false, &user, 0.0f,
                                            nullptr, "ds.log", 0);
        ASSERT_NE(link->serial(), nullptr);
        ASSERT_NE(link->rideModel(), nullptr);
        link->setCloseDelay(0);
        decoder = link->m_Decoder;
        link->reset();
        link->start();
    }

    // One frame of the ride as the program runs it: the grade for the trainer, every packet that
    // came, the brake command, the keypad's events.
    void drive(float grade)
    {
        decoder->m_Grade = grade;
        while (link->update(-1) == 0) {
        }
        link->sendLoad(false);
        keypad.take(*decoder);
    }

    uint16_t command() const { return link->rideModel()->physics().m_Command; }

    TempDir dir;
    FakeClock clock{50000};
    ScopedClock installed{clock};
    platform::ui::ScriptedMessageBoxes boxes;
    User user; // 150 lb, drag factor 1
    std::unique_ptr<Bike> bike;
    std::unique_ptr<dynavorRTD> link;
    Decoder* decoder = nullptr;
    Keypad keypad;
};

// The link against the in-process model, 5 ms of the fake clock per step.
class ModelLoop : public LinkRig {
protected:
    void TearDown() override
    {
        LinkRig::TearDown();
        ergometer.reset();
    }

    void start(const ergosim::ErgometerSettings& settings)
    {
        link.reset();
        ergometer = std::make_unique<ModelErgometer>(settings);
        ASSERT_TRUE(ergometer->open());
        ASSERT_NO_FATAL_FAILURE(openLink(ergometer->device()));
    }

    // 5 ms of the ride: the ergometer's packet, then a frame of the program. Every command that
    // reaches the ergometer is the one the controller had in that frame.
    void step(float grade = 0)
    {
        clock.advance(5);
        ASSERT_TRUE(ergometer->sendPacket(*link->serial()));
        drive(grade);
        size_t before = ergometer->received().size();
        ASSERT_TRUE(ergometer->takeCommands(*link->serial()));
        if (ergometer->received().size() > before) {
            ASSERT_EQ(ergometer->received().back().value, command());
        }
    }

    // Steps until the condition holds; false when it did not within the steps.
    template <class Condition>
    bool rideUntil(Condition condition, int maxSteps, float grade = 0)
    {
        for (int i = 0; i < maxSteps; ++i) {
            step(grade);
            if (HasFatalFailure()) return false;
            if (condition()) return true;
        }
        return false;
    }

    std::unique_ptr<ModelErgometer> ergometer;
};

// The link against the simulator program, which runs in real time; program time follows it on
// a clock the test sets from a stopwatch, so the serial port's fixed waits at opening cost
// nothing.
class RealTimeLoop : public LinkRig {
protected:
    void start(std::vector<std::string> options)
    {
        sim = std::make_unique<ToolProcess>("ergosim", std::move(options));
        std::string device;
        ASSERT_TRUE(sim->readLine(device)) << "build/tools/ergosim did not start (DYNAVOR_BUILD_DIR unset?)";
        ASSERT_NO_FATAL_FAILURE(openLink(device));
        base = clock.nowMs();
        real.restart();
    }

    void frame()
    {
        clock.set(base + static_cast<uint32_t>(real.elapsedMs()));
        drive(0);
    }

    template <class Condition>
    bool rideUntil(Condition condition, int timeoutMs)
    {
        return testsupport::waitUntil(
            [&] {
                frame();
                return condition();
            },
            timeoutMs);
    }

    Stopwatch real;
    uint32_t base = 0;
    std::unique_ptr<ToolProcess> sim;
};

ergosim::ErgometerSettings rider(double rpm, double heartRate = 0, const std::string& keys = "")
{
    ergosim::ErgometerSettings s;
    s.rpm = rpm;
    s.heartRate = heartRate;
    std::string error;
    EXPECT_TRUE(ergosim::parseKeyScript(keys, s.keys, error)) << error;
    return s;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// On the model

TEST_F(ModelLoop, SteadyHundredRpmOnTheFlatClosesTheLoop)
{
    // Keys 1 to 6 one after the other, then keys 1 and 3 together.
    ASSERT_NO_FATAL_FAILURE(start(rider(100, 120, "2:1,2.6:2,3.2:3,3.8:4,4.4:5,5:6,5.8:1,5.8:3")));

    ASSERT_TRUE(rideUntil([&] { return decoder->m_Time >= 20000; }, 20000 / 5 + 10));
    EXPECT_TRUE(link->communicating());
    EXPECT_NEAR(decoder->m_Rpm, 100, 0.5);
    EXPECT_NEAR(decoder->m_HeartRate, 120, 2);
    EXPECT_TRUE(decoder->m_HrValid);
    EXPECT_EQ(keypad.down, (std::vector<int>{1, 2, 3, 4, 5, 6, 10}));
    EXPECT_EQ(keypad.up, (std::vector<int>{1, 2, 3, 4, 5, 6})); // keys let go together report nothing

    // The last 10 s of 32: the command swings with the dither of 17 counts and the current
    // loop's answer to it in the measured current, around the worked case's 468.
    std::vector<int> commands;
    ASSERT_TRUE(rideUntil(
        [&] {
            if (decoder->m_Time >= 22000) commands.push_back(command());
            return decoder->m_Time >= 32000;
        },
        12000 / 5 + 10));
    double mean = 0;
    for (int c : commands) mean += c;
    mean /= double(commands.size());
    EXPECT_NEAR(mean, 468, 3);
    auto [low, high] = std::minmax_element(commands.begin(), commands.end());
    EXPECT_GE(*low, 468 - 35);
    EXPECT_LE(*high, 468 + 35);
    EXPECT_GE(*high - *low, 2 * 17);
    // v = pi x 93 x 100 / 720 ft/s = 27.67 mph; 1 lb rolling and 0.0088875 x 27.67^2 lb of air
    // at 40.58 ft/s are 429.5 W.
    EXPECT_NEAR(link->filteredPower(), 429.5, 2);
    EXPECT_NEAR(decoder->m_Watts, 429.5, 5);
    EXPECT_NEAR(decoder->m_Speed, 27.67, 0.05);
    EXPECT_GT(decoder->m_Miles, 0.2f);
    // The brake current the ergometer reports follows the commands.
    EXPECT_NEAR(decoder->m_BrakeCount, 468, 35);

    // What reached the ergometer: the paced commands (47 ms apart, so every 50 ms on 5 ms
    // steps) of the same level.
    int received = 0;
    double sum = 0;
    for (const ModelErgometer::Command& c : ergometer->received()) {
        if (c.ms >= 25000 && c.ms < 32000) {
            sum += c.value;
            ++received;
        }
    }
    EXPECT_NEAR(received, 7000 / 50, 1);
    ASSERT_GT(received, 0);
    EXPECT_NEAR(sum / received, 468, 5);
}

TEST_F(ModelLoop, FiveSecondsOfSilenceClearCommunicating)
{
    ASSERT_NO_FATAL_FAILURE(start(rider(90)));
    ergometer->silence(2.0, 5.6);
    uint32_t packets = 0, lastPacket = 0;
    bool cleared = false;
    // Through the silence and a little beyond: the link is communicating exactly while its last
    // packet is at most 5000 ms old.
    for (int i = 0; i < (2000 + 5600 + 200) / 5; ++i) {
        ASSERT_NO_FATAL_FAILURE(step());
        if (decoder->m_PacketCount != packets) {
            packets = decoder->m_PacketCount;
            lastPacket = clock.nowMs();
        }
        uint32_t quiet = clock.nowMs() - lastPacket;
        ASSERT_EQ(link->communicating(), quiet <= 5000) << "after " << quiet << " ms without a packet";
        cleared = cleared || !link->communicating();
    }
    EXPECT_TRUE(cleared);
    EXPECT_TRUE(link->communicating()); // the first packet after the silence set it again
    EXPECT_GT(packets, (2000 + 200) / 5 - 5);
}

TEST_F(ModelLoop, ASteeperGradeAtTheSameCadenceGivesALargerCommand)
{
    struct Case {
        float grade;
        double watts;
    };
    // At 80 rpm in 93 inches: 32.46 ft/s (22.13 mph). Flat: 1 lb rolling and 0.0088875 x
    // 22.13^2 = 4.35 lb of air, 235.7 W. At 5 %, 5 % of the 170 lb of rider and bike adds 8.5 lb:
    // 610.0 W.
    const Case cases[] = {{0.0f, 235.7}, {5.0f, 610.0}};
    double commands[2] = {};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(cases[i].grade);
        ASSERT_NO_FATAL_FAILURE(start(rider(80)));
        ASSERT_TRUE(rideUntil([&] { return decoder->m_Time >= 7000; }, 7000 / 5 + 10, cases[i].grade));
        double sum = 0;
        for (int n = 0; n < 200; ++n) {
            ASSERT_NO_FATAL_FAILURE(step(cases[i].grade));
            sum += command();
        }
        commands[i] = sum / 200;
        EXPECT_TRUE(link->communicating());
        EXPECT_NEAR(decoder->m_Rpm, 80, 0.5);
        EXPECT_NEAR(link->filteredPower(), cases[i].watts, 2);
    }
    EXPECT_GT(commands[1], commands[0] + 100);
}

TEST_F(ModelLoop, DamagedPacketsStillCountTheirTime)
{
    // A frame the line damaged (a wrong checksum, or cut short by the next packet's sync byte)
    // still stood for 5 ms of the ride: the distance, the heart rate, the cadence and the power
    // of 30 s at 100 rpm and 120 beats a minute come out as on a clean line. Garbage between
    // packets stands for no time at all.
    struct Case {
        const char* name;
        uint32_t badChecksum, earlySync, garbage;
    };
    const Case cases[] = {
        {"clean", 0, 0, 0},
        {"1 in 3 bad checksums", 3, 0, 0},
        {"1 in 4 early syncs", 0, 4, 0},
        {"mixed: 1 in 3 bad, 1 in 4 early, garbage after 1 in 5", 3, 4, 5},
    };
    struct Ride {
        double miles, heartRate, rpm, watts;
    };
    Ride clean{};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(start(rider(100, 120)));
        ergosim::FaultSettings faults;
        faults.badChecksumEvery = c.badChecksum;
        faults.earlySyncEvery = c.earlySync;
        faults.garbageEvery = c.garbage;
        ergometer->setFaults(faults);
        // The power is the mean of the last 10 s (the displayed figure swings with the brake's
        // dither).
        double wattsSum = 0;
        int wattsCount = 0;
        for (int i = 0; i < 30000 / 5; ++i) {
            ASSERT_NO_FATAL_FAILURE(step());
            if (i >= 20000 / 5) {
                wattsSum += decoder->m_Watts;
                ++wattsCount;
            }
        }
        const Ride ride{decoder->m_Miles, decoder->m_HeartRate, decoder->m_Rpm, wattsSum / wattsCount};
        RecordProperty(std::string(c.name), std::to_string(ride.miles) + " mi, " + std::to_string(ride.heartRate) +
                                                " bpm, " + std::to_string(ride.rpm) + " rpm, " +
                                                std::to_string(ride.watts) + " W");
        if (c.badChecksum == 0 && c.earlySync == 0) {
            // 100 rpm in 93 inches: 27.67 mph, 0.2306 miles in 30 s; 429.5 W (see above).
            EXPECT_NEAR(ride.miles, 0.2306, 0.0025);
            EXPECT_NEAR(ride.heartRate, 120, 2);
            EXPECT_NEAR(ride.rpm, 100, 0.5);
            EXPECT_NEAR(ride.watts, 429.5, 429.5 * 0.02);
            clean = ride;
            continue;
        }
        EXPECT_GT(link->checksumErrors() + link->resyncCount(), 30000u / 5 / 5) << "the faults reached the link";
        EXPECT_NEAR(ride.miles, clean.miles, clean.miles * 0.02);
        EXPECT_NEAR(ride.heartRate, clean.heartRate, clean.heartRate * 0.02);
        EXPECT_NEAR(ride.rpm, clean.rpm, clean.rpm * 0.02);
        EXPECT_NEAR(ride.watts, clean.watts, clean.watts * 0.02);
    }
}

// ---------------------------------------------------------------------------------------------
// Against the simulator program in real time

TEST_F(RealTimeLoop, TheSimulatorProgramClosesTheLoop)
{
    std::string log = dir.file("commands.log");
    ASSERT_NO_FATAL_FAILURE(start({"--rpm", "100", "--keys", "0.5:2", "--seconds", "30", "--log", log}));
    ASSERT_TRUE(rideUntil([&] { return decoder->m_Time >= 2000 && !keypad.up.empty(); }, 15000))
        << decoder->m_Time << " ms, keys down " << keypad.down.size() << ", up " << keypad.up.size() << ", packets "
        << link->packetsDelivered() << ", lost " << link->packetsLost() << ", state " << int(link->portState());
    EXPECT_TRUE(link->communicating());
    EXPECT_NEAR(decoder->m_FlywheelRpm, 100, 1);
    EXPECT_EQ(keypad.down, std::vector<int>{2});
    EXPECT_EQ(keypad.up, std::vector<int>{2});
    ASSERT_TRUE(rideUntil([&] { return decoder->m_BrakeCount > 100; }, 15000)) << "the brake never took a load";

    // The simulator logs every command it receives; the last is the one the link sent last.
    ASSERT_TRUE(testsupport::waitUntil([&] { return link->serial()->txQueued() == 0; }));
    uint32_t sent = link->serial()->bytesSent() / 3;
    uint16_t last = link->commandBytes().value();
    link.reset();
    std::vector<int> values;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        values.clear();
        std::ifstream in(log);
        std::string line;
        while (std::getline(in, line)) values.push_back(std::stoi(line.substr(line.find(',') + 1)));
        return values.size() >= sent;
    })) << values.size() << " of " << sent << " commands arrived";
    EXPECT_EQ(values.size(), sent);
    EXPECT_EQ(values.back(), last);
}

TEST_F(RealTimeLoop, ASilentLineClearsCommunicatingAfterTheTimeout)
{
    ASSERT_NO_FATAL_FAILURE(start({"--rpm", "90", "--silence", "1:1", "--seconds", "30"}));
    link->setTimeout(300);
    uint32_t packets = 0, lastPacket = 0;
    auto track = [&] {
        if (decoder->m_PacketCount != packets) {
            packets = decoder->m_PacketCount;
            // The frame's clock, which is what the link stamped the packet with: a test thread
            // slowed by a loaded machine then cannot see the silence shorter than the link does.
            lastPacket = clock.nowMs();
        }
    };
    ASSERT_TRUE(rideUntil([&] { track(); return packets > 50 && link->communicating(); }, 10000));
    ASSERT_TRUE(rideUntil(
        [&] {
            track();
            EXPECT_TRUE(link->communicating() || clock.nowMs() - lastPacket > 300) << clock.nowMs() - lastPacket;
            return !link->communicating();
        },
        10000));
    EXPECT_GT(clock.nowMs() - lastPacket, 300u);
    uint32_t silentAt = packets;
    ASSERT_TRUE(rideUntil([&] { track(); return packets > silentAt; }, 10000));
    EXPECT_TRUE(link->communicating());
}

// An unplugged adapter: the simulator hangs up 10 s into the ride and a new one plays the same
// device name from 15 s on. The link opens its port on a worker, as the program's trainers do,
// notices the hang-up, tries the port again about once a second and rides on with the new
// simulator within 3 s, its distance kept. Real time throughout (the opener's waits are real).
TEST(HangUp, TheRideGoesOnWhenTheErgometerIsBack)
{
    TempDir dir;
    platform::ui::ScriptedMessageBoxes boxes;
    boxes.install();
    dir.write("bike1.ini", "[options]\nuse default gears=true\nfront teeth=62\n");
    const std::string device = dir.file("ergometer");
    Stopwatch ride;
    ToolProcess first("ergosim", {"--rpm", "90", "--hangup", "10", "--seconds", "60", "--link", device});
    std::string line;
    ASSERT_TRUE(first.readLine(line)) << "build/tools/ergosim did not start (DYNAVOR_BUILD_DIR unset?)";

    User user;
    Bike bike(1);
    dynavorRTD link(7, &bike, device.c_str(), "38400", nullptr, false, &user, 0.0f, nullptr, "ds.log", 0, nullptr,
                    true);
    EXPECT_EQ(link.portState(), dynavorRTD::PortState::Opening);
    Decoder* decoder = link.m_Decoder;
    auto frame = [&] {
        decoder->m_Grade = 0;
        while (link.update(-1) == 0) {
        }
        link.sendLoad(false);
    };
    auto rideUntil = [&](auto condition, int timeoutMs) {
        return testsupport::waitUntil(
            [&] {
                frame();
                return condition();
            },
            timeoutMs);
    };
    ASSERT_TRUE(rideUntil([&] { return link.portState() == dynavorRTD::PortState::Open; }, 5000));
    link.reset();
    link.start();
    ASSERT_TRUE(rideUntil([&] { return decoder->m_Miles > 0.005f; }, 9000)) << "riding before the hang-up";

    // The hang-up: the port is given up and tried again; the distance holds.
    ASSERT_TRUE(rideUntil([&] { return link.portState() == dynavorRTD::PortState::Reopening; }, 15000));
    EXPECT_GE(ride.elapsedSeconds(), 9.5);
    const float kept = decoder->m_Miles;
    ASSERT_TRUE(rideUntil([&] { return ride.elapsedSeconds() >= 15.0; }, 10000));
    EXPECT_FLOAT_EQ(decoder->m_Miles, kept) << "nothing moves while the line is dead";
    EXPECT_EQ(link.portState(), dynavorRTD::PortState::Reopening) << "the old device name leads nowhere";

    ToolProcess second("ergosim", {"--rpm", "90", "--seconds", "60", "--link", device});
    ASSERT_TRUE(second.readLine(line));
    Stopwatch back;
    ASSERT_TRUE(rideUntil([&] { return decoder->m_Miles > kept + 0.0005f; }, 10000)) << "the ride did not go on";
    EXPECT_LT(back.elapsedSeconds(), 3.0) << "moving again within 3 s of the ergometer's return";
    EXPECT_EQ(link.portState(), dynavorRTD::PortState::Open);
    EXPECT_EQ(link.reopens(), 1u);
    EXPECT_TRUE(link.communicating());
    // The brake commands go to the new ergometer.
    ASSERT_NE(link.serial(), nullptr);
    EXPECT_TRUE(rideUntil([&] { return link.serial()->bytesSent() >= 3 * 10; }, 3000)) << link.serial()->bytesSent();
    EXPECT_EQ(boxes.count(), 0u) << "a hang-up is not an error box";
}

TEST(TrainerMonitor, RefusesValuesNoRideCanHave)
{
    TempDir dir;
    struct Case {
        const char* option;
        const char* value;
        int status; // 2: refused; 1: taken, then the port does not open
    };
    const Case cases[] = {
        {"--seconds", "nan", 2},  {"--seconds", "inf", 2},  {"--seconds", "1e300", 2},
        {"--seconds", "0", 2},    {"--seconds", "-1", 2},   {"--seconds", "10000001", 2},
        {"--seconds", "10000000", 1},                      {"--seconds", "0.001", 1},
        {"--grade", "nan", 2},    {"--grade", "1e308", 2},  {"--grade", "-1e9", 2},
        {"--grade", "25.01", 2},  {"--grade", "-25.01", 2}, {"--grade", "25", 1},
        {"--grade", "-25", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.value);
        std::vector<std::string> args = {"--port", dir.path() + "/no-such-device", "--seconds", "1"};
        args.push_back(c.option);
        args.push_back(c.value);
        ToolProcess monitor("trainer-monitor", args, dir.path());
        std::string line;
        EXPECT_FALSE(monitor.readLine(line)) << "no ride starts: " << line;
        const int status = monitor.wait();
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
    }
}

TEST(TrainerMonitor, PrintsALineASecondAndThePacketCounts)
{
    TempDir dir;
    ToolProcess sim("ergosim", {"--rpm", "80", "--seconds", "30"});
    std::string device;
    ASSERT_TRUE(sim.readLine(device)) << "build/tools/ergosim did not start";
    ToolProcess monitor("trainer-monitor", {"--port", device, "--seconds", "2", "--grade", "2"}, dir.path());
    std::string line;
    ASSERT_TRUE(monitor.readLine(line));
    EXPECT_EQ(line, "t,mph,watts,rpm,hr,command,communicating");

    std::vector<std::vector<std::string>> rows;
    std::vector<std::pair<std::string, double>> counts;
    while (monitor.readLine(line, 15000)) {
        std::vector<std::string> fields;
        std::stringstream split(line[0] == '#' ? line.substr(2) : line);
        std::string field;
        while (std::getline(split, field, ',')) fields.push_back(field);
        if (line[0] == '#') {
            ASSERT_EQ(fields.size(), 2u) << line;
            counts.emplace_back(fields[0], std::stod(fields[1]));
            continue;
        }
        ASSERT_TRUE(counts.empty()) << "a ride line after the counts: " << line;
        ASSERT_EQ(fields.size(), 7u) << line;
        rows.push_back(fields);
    }
    EXPECT_EQ(WEXITSTATUS(monitor.wait()), 0);

    ASSERT_GE(rows.size(), 1u);
    EXPECT_LE(rows.size(), 2u);
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i][0], std::to_string(i + 1));
    const std::vector<std::string>& last = rows.back();
    EXPECT_GT(std::stod(last[1]), 5);   // mph
    EXPECT_GT(std::stod(last[2]), 0);   // watts
    EXPECT_GT(std::stod(last[3]), 40);  // rpm, still rising through its filter
    EXPECT_GT(std::stod(last[5]), 0);   // command
    EXPECT_EQ(last[6], "1");

    std::vector<std::string> names;
    for (const auto& [name, value] : counts) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"packets", "packets per second", "resyncs", "checksum errors",
                                               "sync errors", "ring overflows"}));
    ASSERT_EQ(counts.size(), 6u);
    EXPECT_NEAR(counts[1].second, 200, 30); // the simulator's 200 a second
    EXPECT_EQ(counts[3].second, 0);
    EXPECT_EQ(counts[5].second, 0);
}
