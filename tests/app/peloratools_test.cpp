#include "app/peloratools.h"

#include "foundation/logger.h"
#include "platform/sys/clock.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <time.h>

#include <regex>
#include <string>

using testsupport::TempDir;

namespace {

// A clock that runs on the processor time this process uses, so a busy wait of n of its
// milliseconds costs n milliseconds of processor time, however busy the machine is.
class ProcessorClock : public platform::sys::Clock {
public:
    uint32_t nowMs() override
    {
        timespec t{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<uint32_t>(t.tv_sec * 1000 + t.tv_nsec / 1000000);
    }
    void sleepMs(uint32_t) override {}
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
    ProcessorClock clock;
    platform::sys::ScopedClock installed(clock);
    {
        Logger log("tools.log");
        measureBusyWait(40, log);
    }
    std::regex expected("cpu time used while waiting  40 ms:\n   kernel = (\\d+)\n   user = (\\d+)\n"
                        "   total = (\\d+)\n");
    std::smatch m;
    std::string text = dir.read("tools.log");
    ASSERT_TRUE(std::regex_match(text, m, expected)) << text;
    long kernel = std::stol(m[1]), user = std::stol(m[2]), total = std::stol(m[3]);
    EXPECT_EQ(total, kernel + user);
    // The wait spun 40 ms of processor time; the log tells it in milliseconds.
    EXPECT_GE(total, 39);
    EXPECT_LE(total, 60);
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
