// End to end: the simulator program on a pseudo-terminal, read through the program's own port,
// framer and link.

#include "platform/sys/clock.h"
#include "platform/ui/messagebox.h"
#include "ride/dynavorrtd.h"
#include "support/tempdir.h"
#include "support/toolprocess.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

using platform::sys::FakeClock;
using platform::sys::ScopedClock;
using testsupport::TempDir;
using testsupport::waitUntil;

namespace {

// build/tools/ergosim running with the given options; the device it plays is device().
class Simulator {
public:
    explicit Simulator(std::vector<std::string> options) : m_process("ergosim", std::move(options))
    {
        // The first line is the device.
        m_process.readLine(m_device);
    }

    // Empty if the program printed no line, which is how start() notices that it did not run.
    const std::string& device() const { return m_device; }
    // Waits for the program to end; its exit status.
    int wait() { return m_process.wait(); }

private:
    testsupport::ToolProcess m_process;
    std::string m_device;
};

// The decoder given to the link: it keeps each packet for the test to look at, and its command is
// the load the link sends to the simulator.
struct Collector : PacketDecoder {
    std::vector<DynavorPacket> packets;
    uint16_t command = 0;
    void Decode(const DynavorPacket& p) override { packets.push_back(p); }
    uint16_t Command() const override { return command; }
    void SetBrakeStop(bool) override {}
    void Reset() override {}
    void Start() override {}
    void Pause() override {}
    void Resume() override {}
};

uint32_t periodOf(const DynavorPacket& p) { return uint32_t(p[0] & 0x0F) << 14 | uint32_t(p[1]) << 7 | p[2]; }
uint16_t brakeOf(const DynavorPacket& p) { return uint16_t(p[4] | (p[6] & 0x07) << 7); }

// The link on the simulator's device, with program time on a fake clock (opening sleeps no
// real time); the simulator runs in real time, so the test waits for its packets.
class EndToEnd : public ::testing::Test {
protected:
    // A failed assertion here only leaves this function, so tests call it inside
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    void start(std::vector<std::string> options)
    {
        sim = std::make_unique<Simulator>(std::move(options));
        ASSERT_FALSE(sim->device().empty()) << "build/tools/ergosim did not start (DYNAVOR_BUILD_DIR unset?)";
        auto c = std::make_unique<Collector>();
        // The link takes ownership of the decoder below, so the plain pointer is kept first; it
        // must not be used once the link is reset.
        collector = c.get();
        link = std::make_unique<dynavorRTD>(7, nullptr, sim->device().c_str(), "38400", nullptr, false, nullptr, 0.0f,
                                            nullptr, "ds.log", 0, std::move(c));
        ASSERT_NE(link->serial(), nullptr);
        link->setCloseDelay(0);
    }

    // Runs ride frames until the condition holds.
    template <class Condition>
    bool rideUntil(Condition condition, int timeoutMs = 10000)
    {
        return waitUntil(
            [&] {
                // update() gives 0 as long as it has something to take, so this empties what has
                // arrived before the load is sent and program time moves on by one.
                while (link->update(-1) == 0) {
                }
                link->sendLoad(false);
                clock.advance(1);
                return condition();
            },
            timeoutMs);
    }

    TempDir dir;
    FakeClock clock{5000};
    ScopedClock installed{clock};
    platform::ui::ScriptedMessageBoxes boxes;
    std::unique_ptr<Simulator> sim;
    // Declared after the simulator, the boxes and the clock, so it is destroyed first and closes
    // its port while they still exist.
    std::unique_ptr<dynavorRTD> link;
    Collector* collector = nullptr;
};

} // namespace

TEST_F(EndToEnd, LinkReadsTheSimulatorAndTheBrakeFollowsItsCommands)
{
    std::string log = dir.file("commands.log");
    ASSERT_NO_FATAL_FAILURE(start({"--rpm", "90", "--seconds", "60", "--log", log}));
    // 300 packets are a second and a half of the simulator's real time.
    ASSERT_TRUE(rideUntil([&] { return collector->packets.size() >= 300; }));
    EXPECT_TRUE(link->communicating());
    EXPECT_EQ(link->checksumErrors(), 0u);
    EXPECT_EQ(link->syncErrors(), 0u);
    // The default gearing turns 90 rpm into a period of 5780.8, and 60 rpm, used below, into
    // 8671.2.
    for (const DynavorPacket& p : collector->packets) EXPECT_NEAR(double(periodOf(p)), 5781, 1);

    collector->command = 1023;
    // The brake lags behind the command, so the test waits for it to come near 1023. The wait
    // above guarantees that back() has a packet.
    ASSERT_TRUE(rideUntil([&] { return brakeOf(collector->packets.back()) >= 1000; }));
    link.reset(); // closes the port
    std::ifstream in(log);
    std::string line, lastLine;
    while (std::getline(in, line)) lastLine = line;
    // Compared from the comma on, since what stands before it in the log line varies. The last
    // load logged must still be 1023 after the port is closed.
    EXPECT_EQ(lastLine.substr(lastLine.find(',')), ",1023") << lastLine;
}

TEST_F(EndToEnd, LineFaultsAreCountedAndPacketsKeepComing)
{
    ASSERT_NO_FATAL_FAILURE(start({"--rpm", "60", "--seconds", "60", "--chunk", "1:1024", "--bad-checksum", "40", "--early-sync", "70",
           "--garbage", "90", "--seed", "3"}));
    // The second fault of each kind is due by packet 180 (twice 90), so 400 good packets show that
    // reading went on afterwards.
    ASSERT_TRUE(rideUntil([&] {
        return link->checksumErrors() >= 2 && link->resyncCount() >= 2 && link->syncErrors() >= 2 &&
               collector->packets.size() >= 400;
    }));
    // A packet put together wrongly from the damaged stream would show up as another period.
    for (const DynavorPacket& p : collector->packets) EXPECT_NEAR(double(periodOf(p)), 8671, 1);
}

TEST_F(EndToEnd, KeysAndHeartSignalArrive)
{
    ASSERT_NO_FATAL_FAILURE(start({"--hr", "60", "--keys", "0.3:2:0.5", "--seconds", "60"}));
    // Only the newest packet of each pass is looked at; the key is held for half a second, about
    // 100 packets, so a pass can hardly miss it.
    ASSERT_TRUE(rideUntil([&] { return !collector->packets.empty() && (collector->packets.back()[8] & 0x04); }));
    uint16_t lo = 1023, hi = 0;
    // A beat at 60 bpm spans 200 packets, so the full swing may take a second to arrive. Before
    // then the difference is merely small or negative, as it is computed in int.
    ASSERT_TRUE(rideUntil([&] {
        for (const DynavorPacket& p : collector->packets) {
            uint16_t h = uint16_t(p[3] | ((p[7] >> 4) & 0x07) << 7);
            lo = std::min(lo, h);
            hi = std::max(hi, h);
        }
        return hi - lo > 200;
    }));
}

TEST_F(EndToEnd, SilenceHoldsThePacketsBack)
{
    // Real time, not the fake clock, and taken before the start: the silence begins with the
    // simulator, so a later reading could miss part of it.
    auto begun = std::chrono::steady_clock::now();
    ASSERT_NO_FATAL_FAILURE(start({"--silence", "0:0.6", "--seconds", "60"}));
    ASSERT_TRUE(rideUntil([&] { return !collector->packets.empty(); }));
    EXPECT_GE(std::chrono::steady_clock::now() - begun, std::chrono::milliseconds(600));
}

TEST_F(EndToEnd, AfterAHangUpTheLinkFallsSilentAndClosesCleanly)
{
    ASSERT_NO_FATAL_FAILURE(start({"--rpm", "90", "--hangup", "1", "--seconds", "60"}));
    ASSERT_TRUE(rideUntil([&] { return !collector->packets.empty(); }));
    // Waiting for the simulator to end first means that nothing new can arrive, and the loop below
    // only takes what was left in the line.
    EXPECT_EQ(WEXITSTATUS(sim->wait()), 0);
    while (link->update(-1) == 0) {
    }
    EXPECT_TRUE(link->communicating());
    // The link judges silence by program time, which has hardly moved so far; this jump is what
    // makes it give up.
    clock.advance(5001);
    EXPECT_EQ(link->update(-1), 1);
    EXPECT_FALSE(link->communicating());
    // Closing must also work with the other end of the line gone.
    link.reset();
}
