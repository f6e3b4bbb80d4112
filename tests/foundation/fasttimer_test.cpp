/*
 * Checks two timers by the text they send to the diagnostics sink when they are destroyed. The
 * tests therefore build a timer in an inner block and compare the captured lines once that block
 * has closed, with CapturedOutput declared outside it so that it outlives the timer. fastTimer
 * runs on the real clock and is held between lower and upper bounds, while AverageTimer runs on a
 * fake millisecond clock and can be compared exactly.
 */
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
    // The sink goes live while m_previous is being initialised. Members are built in declaration
    // order, so lines has to stay declared before m_previous to exist by then. The lambda holds
    // this, which ties the sink to this one object.
    CapturedOutput()
        : m_previous(platform::sys::setDiagnosticsSink([this](std::string_view t) { lines.emplace_back(t); }))
    {
    }
    // Puts the old sink back before lines is destroyed, so no later text reaches a dead vector.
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
        timer.start();
        timer.stop();
        // Two calls make one interval, the least that gives a mean, a minimum and a maximum to
        // report.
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
        // A stop() without a start() still counts as a stop, so the average is reported, here
        // without a name prefix.
        unnamed.stop();
    }
    ASSERT_EQ(out.lines.size(), 2u);
    EXPECT_EQ(out.lines[0].rfind("Average dt = ", 0), 0u) << out.lines[0];
}

namespace {

// The number in a report line: what follows `after`.
double numberAfter(const std::string& line, const std::string& after)
{
    // A missing label gives -1, which fails the checks below, as the values they expect are
    // positive. stod stops at the first character after the number, so a unit behind it does no
    // harm.
    size_t at = line.find(after);
    return at == std::string::npos ? -1.0 : std::stod(line.substr(at + after.size()));
}

} // namespace

// The timer runs on the steady clock, which no test can stop: each interval it measures is held
// between what its busy wait lasted at least and what a stopwatch around it saw at most.
TEST(FastTimer, MeasuresIntervalsInSecondsAndReportsThemInMilliseconds)
{
    CapturedOutput out;
    double total = 0, longest = 0;
    {
        fastTimer timer("ft");
        EXPECT_EQ(timer.getFrequency(), 1000000000);
        EXPECT_EQ(timer.averageSeconds(), 0.0);

        // Started before start() and read after stop(), so it encloses the timed interval and
        // bounds it from above. The 1e-9 allows for rounding.
        platform::sys::Stopwatch first;
        timer.start();
        timer.wait(3);
        timer.stop();
        double firstSeconds = first.elapsedSeconds();
        EXPECT_GE(timer.getTotal(), 0.003);
        EXPECT_LE(timer.getTotal(), firstSeconds + 1e-9);

        platform::sys::Stopwatch second;
        timer.start();
        timer.wait(6);
        // Read before stop(), so this is the interval still running, without the 3 ms already
        // added to the total.
        EXPECT_GE(timer.elapsedSeconds(), 0.006);
        EXPECT_GE(timer.elapsedMs(), 6);
        timer.stop();
        double secondSeconds = second.elapsedSeconds();
        EXPECT_EQ(timer.getStops(), 2);
        EXPECT_GE(timer.getTotal(), 0.009);
        EXPECT_LE(timer.getTotal(), firstSeconds + secondSeconds + 1e-9);
        EXPECT_DOUBLE_EQ(timer.averageSeconds(), timer.getTotal() / 2);
        total = timer.getTotal();

        // Two intervals between calls of average(): at least 2 ms and at least 5 ms.
        platform::sys::Stopwatch intervals;
        // The first call only marks a starting point, so three calls give two intervals.
        timer.average();
        timer.wait(2);
        timer.average();
        timer.wait(5);
        timer.average();
        longest = intervals.elapsedMs();
    }
    ASSERT_EQ(out.lines.size(), 4u);
    // The total is in seconds and covers two stops: 0.009 s would be reported as 0.009 * 1000 / 2
    // = 4.5 ms.
    EXPECT_NEAR(numberAfter(out.lines[0], "Average dt = "), total * 1000 / 2, 1e-6);
    double mean = numberAfter(out.lines[1], "calls to average() is ");
    double min = numberAfter(out.lines[2], "calls to average() is ");
    double max = numberAfter(out.lines[3], "calls to average() is ");
    EXPECT_GE(min, 2.0);
    EXPECT_GE(max, 5.0);
    // With just two intervals, min and max are both of them, so their sum must fit in the
    // stopwatch's time and their half is the mean. Waits of exactly 2 and 5 ms would give 3.5.
    EXPECT_LE(min + max, longest + 1e-4);
    EXPECT_NEAR(mean, (min + max) / 2, 1e-4);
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
        // One update makes no interval yet, and the average is then 0.
        EXPECT_EQ(timer.average(), 0.0);
        clock.advance(10);
        timer.update();
        clock.advance(30);
        timer.update();
        // Updates at 0, 10 and 40 ms give intervals of 10 and 30, so the mean is 20.
        EXPECT_DOUBLE_EQ(timer.average(), 20.0);
    }
    EXPECT_EQ(out.lines, (std::vector<std::string>{
                             "TQ: Average time between calls is 20.000000 milliseconds((((((((((\n",
                             "TQ: mindt 10 ms, maxdt = 30 ms((((((((((\n",
                         }));
}
