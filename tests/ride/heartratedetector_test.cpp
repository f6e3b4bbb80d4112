/*
 * Plays synthetic heart signals of 200 samples a second into the detector and checks the rate it
 * locks on to. Samples become beats, accepted beats fill a window, and the rate is the median of
 * that window, staying 0 until eleven beats are in. The clock is fake, and most tests move it 5 ms
 * per sample to match the sampling rate.
 */
#include "ride/heartratedetector.h"

#include "heart_signal.h"
#include "platform/sys/clock.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

namespace sys = platform::sys;

namespace {

struct HeartRateDetectorTest : ::testing::Test {
    testsupport::TempDir dir;
    sys::FakeClock clock{1000};
    sys::ScopedClock scoped{clock};
    HeartSignal signal;

    // Feeds the samples, advancing the clock 5 ms each.
    void feed(HeartRateDetector& d, const std::vector<int>& samples)
    {
        for (int s : samples) {
            d.AddSample(0, s);
            clock.advance(5);
        }
    }
};

} // namespace

TEST_F(HeartRateDetectorTest, ARegularRhythmGivesItsRateOnceElevenBeatsAreAccepted)
{
    for (uint32_t bpm : {40u, 60u, 120u, 250u}) {
        SCOPED_TRACE(bpm);
        HeartRateDetector d;
        // A minute has 200 × 60 = 12000 samples, so 60 beats a minute are 200 samples apart. All
        // four rates divide 12000 evenly, which is why the result can be compared exactly.
        uint32_t period = 12000 / bpm;
        bool sawZeroBefore = false;
        for (int s : signal.regular(period, 200 * 30)) {
            d.AddSample(0, s);
            clock.advance(5);
            if (d.GetAcceptedBeats() < HeartRateDetector::HR_WINDOW_SIZE) {
                EXPECT_EQ(d.m_HeartRate, 0);
                sawZeroBefore = true;
            }
        }
        // Guards against the warm-up check above passing only because its branch never ran.
        EXPECT_TRUE(sawZeroBefore);
        EXPECT_DOUBLE_EQ(d.m_HeartRate, bpm);
    }
}

TEST_F(HeartRateDetectorTest, TroughsTwentySamplesApartAreNeverBeats)
{
    HeartRateDetector d;
    // The default dip of 25 samples is longer than the spacing of 20, so the dips would merge into
    // one flat level with no troughs to reject.
    signal.dipSamples = 10;
    feed(d, signal.regular(20, 200 * 10));
    EXPECT_EQ(d.GetBeats(), 0u);
    EXPECT_EQ(d.m_HeartRate, 0);
}

TEST_F(HeartRateDetectorTest, ASpuriousFastBeatIsRejectedAndLeavesTheMedian)
{
    HeartRateDetector d;
    std::vector<uint32_t> beats;
    for (uint32_t b = 0; b < 200 * 20; b += 200)
        beats.push_back(b);
    beats.push_back(200 * 15 + 67); // 180 per minute after the beat at 15 s
    std::sort(beats.begin(), beats.end());
    bool sawError = false;
    for (int s : signal.fromBeats(beats, 200 * 20)) {
        d.AddSample(0, s);
        clock.advance(5);
        // An error during the first twelve beats does not count, so only a later rejection, such
        // as that of the extra beat, can satisfy the test.
        if (d.GetStatus()[0] == 'E' && d.GetBeats() > 12)
            sawError = true;
        if (d.GetAcceptedBeats() >= HeartRateDetector::HR_WINDOW_SIZE) {
            EXPECT_DOUBLE_EQ(d.m_HeartRate, 60);
        }
    }
    EXPECT_TRUE(sawError);
    EXPECT_DOUBLE_EQ(d.m_HeartRate, 60);
}

TEST_F(HeartRateDetectorTest, EightSecondsWithoutABeatStartOver)
{
    HeartRateDetector d;
    // Counted from the moment the detector reports a beat, not from the dip in the signal, since
    // the two need not fall on the same sample. The clock stands still throughout, so the eight
    // seconds are measured as 8 × 200 = 1600 samples.
    uint32_t sinceBeat = 0;
    for (int s : signal.regular(200, 200 * 20)) {
        uint32_t beats = d.GetBeats();
        d.AddSample(0, s);
        sinceBeat = d.GetBeats() != beats ? 0 : sinceBeat + 1;
    }
    ASSERT_DOUBLE_EQ(d.m_HeartRate, 60);
    while (sinceBeat < 1599) {
        d.AddSample(0, signal.level);
        ++sinceBeat;
    }
    EXPECT_DOUBLE_EQ(d.m_HeartRate, 60);
    d.AddSample(0, signal.level); // the 1600th sample without a beat
    EXPECT_EQ(d.m_HeartRate, 0);
    EXPECT_EQ(d.GetBeats(), 0u);
}

TEST_F(HeartRateDetectorTest, ResetRestartsTheWarmUpAndTheDetectorLocksAgain)
{
    HeartRateDetector d;
    feed(d, signal.regular(200, 200 * 20));
    d.Reset();
    EXPECT_EQ(d.GetSampleCount(), 0u);
    EXPECT_EQ(d.GetBeats(), 0u);
    EXPECT_EQ(d.m_HeartRate, 0);
    // A different rhythm from the first one: beats left over from before the reset would pull the
    // median away from 120.
    feed(d, signal.regular(100, 200 * 15));
    EXPECT_DOUBLE_EQ(d.m_HeartRate, 120);
}

TEST_F(HeartRateDetectorTest, EachDetectorAlternatesItsOwnTies)
{
    // A regular rhythm makes every new rate equal the median while the window fills; how the
    // ties are broken shapes the window. Two detectors fed together must not disturb each other.
    std::vector<int> samples = signal.regular(200, 200 * 12);
    HeartRateDetector alone;
    feed(alone, samples);
    // Fed alternately, so any tie-breaking state shared between detectors would make their windows
    // differ from the one fed alone.
    HeartRateDetector a, b;
    for (int s : samples) {
        a.AddSample(0, s);
        b.AddSample(0, s);
        clock.advance(5);
    }
    EXPECT_EQ(a.GetWindow(), alone.GetWindow());
    EXPECT_EQ(b.GetWindow(), alone.GetWindow());
}

TEST_F(HeartRateDetectorTest, DebugWritesTheLog)
{
    // Written before the detector is built so that its debug setting can take effect. The inner
    // scope then destroys the detector before the log is read.
    dir.write("hr.ini", "[options]\ndebug=true\n");
    {
        HeartRateDetector d;
        feed(d, signal.regular(200, 200 * 15));
        d.DumpTrace();
    }
    std::string log = dir.read("hr.log");
    EXPECT_NE(log.find(": started\n"), std::string::npos);
    EXPECT_NE(log.find("( 60.00)"), std::string::npos);
    EXPECT_NE(log.find("--------------------\n"), std::string::npos);
    EXPECT_NE(log.find("avgfsig 1 = "), std::string::npos);
}
