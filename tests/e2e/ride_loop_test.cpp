// End to end: the ergometer simulator on a pseudo-terminal and the program's link with its ride
// model in closed loop, from the byte stream to the brake command. The simulator runs in real
// time; program time follows it on a clock the test sets from a stopwatch, so the serial port's
// fixed waits at opening cost nothing.

#include "platform/sys/clock.h"
#include "platform/ui/messagebox.h"
#include "ride/bike.h"
#include "ride/decoder.h"
#include "ride/dynavorridemodel.h"
#include "ride/dynavorrtd.h"
#include "ride/physics.h"
#include "ride/user.h"
#include "support/tempdir.h"
#include "support/toolprocess.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using platform::sys::FakeClock;
using platform::sys::ScopedClock;
using platform::sys::Stopwatch;
using testsupport::TempDir;
using testsupport::ToolProcess;

namespace {

// Key codes as the decoder's callbacks receive them; the code 0 of every quiet packet is left out.
struct Keypad {
    std::vector<int> down, up;
    static void onDown(void* context, int, int code)
    {
        if (code) static_cast<Keypad*>(context)->down.push_back(code);
    }
    static void onUp(void* context, int, int code)
    {
        if (code) static_cast<Keypad*>(context)->up.push_back(code);
    }
};

class RideLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        boxes.install();
        // Trainer 1 with the default gear list at its start: 93 gear inches, front teeth 62.
        dir.write("bike1.ini", "[options]\nuse default gears=true\nfront teeth=62\n");
    }

    // The simulator with the options, and trainer 1's link on its device: reset and started as a
    // ride starts.
    void start(std::vector<std::string> options)
    {
        sim = std::make_unique<ToolProcess>("ergosim", std::move(options));
        std::string device;
        ASSERT_TRUE(sim->readLine(device)) << "build/tools/ergosim did not start (DYNAVOR_BUILD_DIR unset?)";
        bike = std::make_unique<Bike>(1);
        ASSERT_EQ(bike->GetGear(), 93);
        link = std::make_unique<dynavorRTD>(7, bike.get(), device.c_str(), "38400", nullptr, false, &user, 0.0f,
                                            nullptr, "ds.log", 0);
        ASSERT_NE(link->serial(), nullptr);
        ASSERT_NE(link->rideModel(), nullptr);
        link->setCloseDelay(0);
        decoder = link->m_Decoder;
        decoder->m_KeyContext = &keypad;
        decoder->m_OnKeyDown = &Keypad::onDown;
        decoder->m_OnKeyUp = &Keypad::onUp;
        link->reset();
        link->start();
        base = clock.nowMs();
        real.restart();
    }

    uint32_t now() const { return base + static_cast<uint32_t>(real.elapsedMs()); }

    // One frame of the ride: the grade for the trainer, every packet that came, the brake command.
    void frame()
    {
        clock.set(now());
        decoder->m_Grade = 0;
        while (link->update(-1) == 0) {
        }
        link->sendLoad(false);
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

    uint16_t command() const { return link->rideModel()->physics().m_Command; }

    TempDir dir;
    FakeClock clock{50000};
    ScopedClock installed{clock};
    Stopwatch real;
    uint32_t base = 0;
    platform::ui::ScriptedMessageBoxes boxes;
    User user; // 150 lb, drag factor 1
    std::unique_ptr<ToolProcess> sim;
    std::unique_ptr<Bike> bike;
    std::unique_ptr<dynavorRTD> link;
    Decoder* decoder = nullptr;
    Keypad keypad;
};

} // namespace

TEST_F(RideLoop, SteadyHundredRpmOnTheFlatClosesTheLoop)
{
    std::string log = dir.file("commands.log");
    // Keys 1 to 6 one after the other, then keys 1 and 3 together.
    std::string keys = "2:1,2.6:2,3.2:3,3.8:4,4.4:5,5:6,5.8:1,5.8:3";
    ASSERT_NO_FATAL_FAILURE(start({"--rpm", "100", "--hr", "120", "--keys", keys, "--seconds", "60", "--log", log}));

    ASSERT_TRUE(rideUntil([&] { return decoder->m_Time >= 20000; }, 40000));
    EXPECT_TRUE(link->communicating());
    EXPECT_NEAR(decoder->m_Rpm, 100, 1);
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
        20000));
    double mean = 0;
    for (int c : commands) mean += c;
    mean /= double(commands.size());
    EXPECT_NEAR(mean, 468, 5);
    auto [low, high] = std::minmax_element(commands.begin(), commands.end());
    EXPECT_GE(*low, 468 - 35);
    EXPECT_LE(*high, 468 + 35);
    EXPECT_GE(*high - *low, 2 * 17);
    EXPECT_NEAR(decoder->m_Watts, 430, 10);
    EXPECT_NEAR(decoder->m_Speed, 27.7, 0.2);
    EXPECT_GT(decoder->m_Miles, 0.2f);

    // What reached the ergometer: the paced commands of the same level.
    link.reset();
    std::ifstream in(log);
    std::string line;
    int received = 0;
    double sum = 0;
    while (std::getline(in, line)) {
        long ms = std::stol(line.substr(0, line.find(',')));
        int value = std::stoi(line.substr(line.find(',') + 1));
        if (ms >= 25000 && ms < 32000) {
            sum += value;
            ++received;
        }
    }
    ASSERT_GT(received, 100); // about one every 47 ms
    EXPECT_NEAR(sum / received, 468, 8);
}

TEST_F(RideLoop, FiveSecondsOfSilenceClearCommunicating)
{
    ASSERT_NO_FATAL_FAILURE(start({"--rpm", "90", "--silence", "2:5.6", "--seconds", "60"}));
    uint32_t packets = 0, lastPacket = 0;
    auto track = [&] {
        if (decoder->m_PacketCount != packets) {
            packets = decoder->m_PacketCount;
            // The frame's clock, which is what the link stamped the packet with: a test thread
            // slowed by a loaded machine then cannot see the silence shorter than the link does.
            lastPacket = clock.nowMs();
        }
    };
    ASSERT_TRUE(rideUntil([&] { track(); return packets > 200 && link->communicating(); }, 10000));
    // The line falls silent; the link stays communicating for 5 s after the last packet.
    ASSERT_TRUE(rideUntil(
        [&] {
            track();
            EXPECT_TRUE(link->communicating() || clock.nowMs() - lastPacket > 5000) << clock.nowMs() - lastPacket;
            return !link->communicating();
        },
        10000));
    EXPECT_GT(clock.nowMs() - lastPacket, 5000u);
    // Cleared before the line speaks again (the simulator is silent for 5.6 s).
    EXPECT_LT(clock.nowMs() - lastPacket, 5600u);
    uint32_t silentAt = packets;
    // The next packet sets it again.
    ASSERT_TRUE(rideUntil([&] { track(); return packets > silentAt; }, 5000));
    EXPECT_TRUE(link->communicating());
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

TEST(TrainerMonitor, ASteeperGradeAtTheSameCadenceGivesALargerCommand)
{
    TempDir dir;
    auto lastCommands = [&](const char* grade, std::string folder) {
        ToolProcess sim("ergosim", {"--rpm", "80", "--seconds", "30"});
        std::string device;
        EXPECT_TRUE(sim.readLine(device)) << "build/tools/ergosim did not start";
        ToolProcess monitor("trainer-monitor", {"--port", device, "--seconds", "8", "--grade", grade}, folder);
        std::string line;
        EXPECT_TRUE(monitor.readLine(line));
        EXPECT_EQ(line, "t,mph,watts,rpm,hr,command,communicating");
        std::vector<std::vector<std::string>> rows;
        while (monitor.readLine(line, 15000) && line[0] != '#') {
            std::vector<std::string> fields;
            std::stringstream split(line);
            std::string field;
            while (std::getline(split, field, ',')) fields.push_back(field);
            EXPECT_EQ(fields.size(), 7u) << line;
            rows.push_back(fields);
        }
        EXPECT_GE(rows.size(), 7u);
        if (rows.size() < 3) return 0.0;
        const std::vector<std::string>& last = rows.back();
        EXPECT_NEAR(std::stod(last[3]), 80, 2); // rpm
        EXPECT_GT(std::stod(last[1]), 5);       // mph
        EXPECT_GT(std::stod(last[2]), 0);       // watts
        EXPECT_EQ(last[6], "1");
        double sum = 0;
        for (size_t i = rows.size() - 3; i < rows.size(); ++i) sum += std::stod(rows[i][5]);
        return sum / 3;
    };
    std::string flat = dir.path() + "/flat", steep = dir.path() + "/steep";
    ASSERT_TRUE(platform::sys::makeDirectory(flat));
    ASSERT_TRUE(platform::sys::makeDirectory(steep));
    double flatCommand = lastCommands("0", flat);
    double steepCommand = lastCommands("5", steep);
    EXPECT_GT(steepCommand, flatCommand + 100);
}
