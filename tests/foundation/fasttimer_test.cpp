#include "foundation/fasttimer.h"

#include "platform/sys/clock.h"
#include "platform/sys/diagnostics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Collects every diagnostics line written while it lives.
class CapturedOutput {
public:
    CapturedOutput()
        : m_previous(platform::sys::setDiagnosticsSink([this](std::string_view t) { lines.emplace_back(t); }))
    {
    }
    ~CapturedOutput() { platform::sys::setDiagnosticsSink(m_previous); }
    std::vector<std::string> lines;

private:
    platform::sys::DiagnosticsSink m_previous;
};

} // namespace

TEST(FastTimer, UnusedTimerReportsNothingWasCalled)
{
    CapturedOutput out;
    { fastTimer timer("Decoder"); }
    EXPECT_EQ(out.lines, (std::vector<std::string>{"Decoder: stop() not called\n", "Decoder: average() not called\n"}));
}

TEST(FastTimer, StopsAndAverageCallsAreReported)
{
    CapturedOutput out;
    {
        fastTimer timer("pa_ft");
        EXPECT_EQ(timer.getFrequency(), 1000000000);
        EXPECT_EQ(timer.averageSeconds(), 0.0);
        timer.start();
        timer.stop();
        timer.stop();
        EXPECT_EQ(timer.getStops(), 2);
        EXPECT_GE(timer.getTotal(), 0.0);
        EXPECT_NEAR(timer.averageSeconds(), timer.getTotal() / 2, 1e-12);
        EXPECT_GE(timer.elapsedSeconds(), 0.0);
        EXPECT_GE(timer.elapsedMs(), 0);
        timer.wait(0);
        timer.average();
        timer.average();
    }
    ASSERT_EQ(out.lines.size(), 4u);
    EXPECT_EQ(out.lines[0].rfind("pa_ft: Average dt = ", 0), 0u) << out.lines[0];
    EXPECT_EQ(out.lines[1].rfind("pa_ft: Average time between calls to average() is ", 0), 0u) << out.lines[1];
    EXPECT_EQ(out.lines[2].rfind("min time between calls to average() is ", 0), 0u);
    EXPECT_EQ(out.lines[3].rfind("max time between calls to average() is ", 0), 0u);
    for (const std::string& line : out.lines) EXPECT_EQ(line.back(), '\n');

    out.lines.clear();
    {
        fastTimer unnamed;
        unnamed.stop();
    }
    ASSERT_EQ(out.lines.size(), 2u);
    EXPECT_EQ(out.lines[0].rfind("Average dt = ", 0), 0u) << out.lines[0];
}

TEST(AverageTimer, UnusedTimerReportsUpdateNotCalled)
{
    CapturedOutput out;
    { AverageTimer timer; }
    { AverageTimer timer("KadrixBase"); }
    EXPECT_EQ(out.lines, (std::vector<std::string>{"Default: update not called\n", "KadrixBase: update not called\n"}));
}

TEST(AverageTimer, IntervalStatisticsOnTheMsClock)
{
    platform::sys::FakeClock clock(0); // a first update at time 0 still counts as the first
    platform::sys::ScopedClock scoped(clock);
    CapturedOutput out;
    {
        AverageTimer timer("TQ");
        timer.update();
        EXPECT_EQ(timer.average(), 0.0);
        clock.advance(10);
        timer.update();
        clock.advance(30);
        timer.update();
        EXPECT_DOUBLE_EQ(timer.average(), 20.0);
    }
    EXPECT_EQ(out.lines, (std::vector<std::string>{
                             "TQ: Average time between calls is 20.000000 milliseconds((((((((((\n",
                             "TQ: mindt 10 ms, maxdt = 30 ms((((((((((\n",
                         }));
}
