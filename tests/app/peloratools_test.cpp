#include "app/peloratools.h"

#include "foundation/logger.h"
#include "platform/sys/clock.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

using testsupport::TempDir;

namespace {

// A clock that moves a millisecond each time it is read, so a busy wait ends.
class TickingClock : public platform::sys::Clock {
public:
    uint32_t nowMs() override { return ++m_now; }
    void sleepMs(uint32_t ms) override { m_now += ms; }
    uint32_t reads() const { return m_now; }

private:
    uint32_t m_now = 0;
};

// A clock whose sleep is the time in which the machine's processor times move on: it writes the
// second reading over the first.
class StatFileClock : public platform::sys::FakeClock {
public:
    StatFileClock(const TempDir& dir, std::string later) : m_dir(dir), m_later(std::move(later)) {}
    void sleepMs(uint32_t ms) override
    {
        FakeClock::sleepMs(ms);
        m_dir.write("stat", m_later);
    }

private:
    const TempDir& m_dir;
    std::string m_later;
};

} // namespace

TEST(PeloraTools, TestFileLines)
{
    TempDir dir;
    ASSERT_TRUE(writeTestFile());
    EXPECT_EQ(dir.read("x.x"), "0.1000\t 15\t0\n0.1000\t-15\t0\n"
                               "0.1500\t 15\t0\n0.1500\t-15\t0\n"
                               "0.2000\t 15\t0\n0.2000\t-15\t0\n");
    EXPECT_FALSE(writeTestFile("no/such/folder/x.x"));
}

TEST(PeloraTools, BusyWaitMeasurementIsLogged)
{
    TempDir dir;
    TickingClock clock;
    platform::sys::ScopedClock installed(clock);
    {
        Logger log("tools.log");
        measureBusyWait(40, log);
    }
    EXPECT_GE(clock.reads(), 41u); // it waited on the program's clock
    std::regex expected("cpu time used while waiting  40 ms:\n   kernel = (\\d+)\n   user = (\\d+)\n"
                        "   total = (\\d+)\n");
    std::smatch m;
    std::string text = dir.read("tools.log");
    ASSERT_TRUE(std::regex_match(text, m, expected)) << text;
    EXPECT_EQ(std::stol(m[3]), std::stol(m[1]) + std::stol(m[2]));
}

TEST(PeloraTools, ProcessorLoadOverTheInterval)
{
    TempDir dir;
    // 30 busy ticks and 70 idle ones pass during the wait: 30 %.
    dir.write("stat", "cpu  100 5 50 800 40 3 2 0 0 0\n");
    StatFileClock clock(dir, "cpu  120 5 60 860 50 3 2 0 0 0\n");
    platform::sys::ScopedClock installed(clock);
    EXPECT_DOUBLE_EQ(queryProcessorLoad(250, dir.file("stat")), 30.0);
    EXPECT_EQ(clock.sleptMs(), 250u);

    EXPECT_DOUBLE_EQ(queryProcessorLoad(250, dir.file("stat")), -1.0); // nothing moved
    EXPECT_DOUBLE_EQ(queryProcessorLoad(250, dir.file("missing")), -1.0);
}
