/*
 * Feeds made-up pedal forces to a StrokeAnalyzer and checks the figures for each leg, the segment
 * profile and the limits it keeps. Most tests go through pedal(), which turns a force per crank
 * segment into single samples with a pulse at the start of each revolution. The analyser keeps its
 * shift in tq.ini, read on construction and written on destruction, so the tests run with a
 * temporary directory. Where a test depends on which bin a force lands in, it sets the shift
 * itself.
 */
#include "ride/strokeanalyzer.h"

#include "foundation/logger.h"
#include "platform/ui/messagebox.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

struct StrokeAnalyzerTest : ::testing::Test {
    // A fresh directory for each test keeps a shift saved by one analyser from reaching the next
    // test.
    testsupport::TempDir dir;

    // Pedals `revolutions` revolutions of `samples` samples each; force(segment of the crank
    // circle, in N segments of the analyser) gives each sample's force. The crank pulse comes
    // with the first sample of each revolution.
    static void pedal(StrokeAnalyzer& tq, int revolutions, int samples, double rpm,
                      const std::function<double(int)>& force)
    {
        const int n = tq.GetSegmentCount();
        for (int r = 0; r < revolutions; ++r)
            for (int k = 0; k < samples; ++k)
                tq.AddSample(0, force(k * n / samples), rpm, k == 0);
    }
};

} // namespace

// Forty revolutions give the filters time to settle to within 1e-3 of the steady values.
TEST_F(StrokeAnalyzerTest, EvenForceGivesFullTorqlineAndAnEvenSplit)
{
    StrokeAnalyzer tq(72);
    pedal(tq, 40, 144, 83, [](int) { return 8.0; });
    EXPECT_TRUE(tq.m_Valid);
    // The first revolution's empty history decays out of the segment filters.
    EXPECT_NEAR(tq.m_Left, 100, 1e-3);
    EXPECT_NEAR(tq.m_Right, 100, 1e-3);
    EXPECT_NEAR(tq.m_Overall, 100, 1e-3);
    EXPECT_NEAR(tq.m_SplitLeft, 50, 1e-3);
    EXPECT_NEAR(tq.m_SplitRight, 50, 1e-3);
}

// Each leg has 36 of the 72 segments, and a single loaded one is the most uneven stroke possible.
// The torqline then bottoms out at 50, not 0, and the left leg has the whole split because the
// right gets no force.
TEST_F(StrokeAnalyzerTest, ForceOnOneSegmentOfALegGivesThatLegTheFloor)
{
    StrokeAnalyzer tq(72);
    tq.SetShift(0); // bins are the segments as pedalled
    pedal(tq, 20, 144, 83, [](int s) { return s == 10 ? 20.0 : 0.0; });
    EXPECT_FLOAT_EQ(tq.m_Left, 50);
    EXPECT_FLOAT_EQ(tq.m_SplitLeft, 100);
    // The torque angle of the left leg is that segment's centre: 10 x 5 + 2.5 degrees.
    EXPECT_NEAR(tq.m_AtaLeft, 52.5, 1e-3);
}

TEST_F(StrokeAnalyzerTest, TheShiftRotatesTheProfile)
{
    StrokeAnalyzer tq(72);
    tq.SetShift(28);
    pedal(tq, 20, 144, 83, [](int s) { return s == 38 ? 20.0 : 0.0; });
    // Bin i shows segment 28 + i: segment 38 lands in bin 10.
    EXPECT_GT(tq.m_Segments[10], 1.0f);
    // Bin 38 shows segment 28 + 38 = 66, which was pedalled without force.
    EXPECT_NEAR(tq.m_Segments[38], 0.0f, 1e-6);
}

// The upper limit is the segment count itself, 48 here and not 47. It applies to the value read
// from the file as well as to SetShift().
TEST_F(StrokeAnalyzerTest, ShiftStaysWithinTheSegments)
{
    dir.write("tq.ini", "[options]\nshift=100\n");
    StrokeAnalyzer tq(48);
    EXPECT_EQ(tq.GetShift(), 48);
    tq.SetShift(-3);
    EXPECT_EQ(tq.GetShift(), 0);
    tq.SetShift(50); // the ride's keys allow up to 50
    EXPECT_EQ(tq.GetShift(), 48);
    pedal(tq, 10, 100, 120, [](int s) { return s + 1.0; }); // reads only inside the history
    EXPECT_TRUE(tq.m_Valid);
}

TEST_F(StrokeAnalyzerTest, TheDestructorWritesTheShiftBack)
{
    {
        StrokeAnalyzer tq(72);
        tq.SetShift(31);
    }
    EXPECT_NE(dir.read("tq.ini").find("shift=31"), std::string::npos);
}

TEST_F(StrokeAnalyzerTest, ARevolutionOfMoreThan600SamplesOverflowsAndIsNotBinned)
{
    StrokeAnalyzer tq(72);
    // A valid result comes first, so that the later false shows the overflow taking it away.
    pedal(tq, 5, 144, 83, [](int) { return 8.0; });
    ASSERT_TRUE(tq.m_Valid);
    pedal(tq, 1, 1000, 12, [](int) { return 8.0; });
    EXPECT_FALSE(tq.m_Valid);
    EXPECT_EQ(tq.m_Revolutions, 0);
    for (float b : tq.m_Bins)
        EXPECT_EQ(b, 0.0f);
    // The next mark clears the overflow only; binning starts again after it.
    tq.AddSample(0, 8, 83, true);
    EXPECT_EQ(tq.m_Revolutions, 0);
    pedal(tq, 3, 144, 83, [](int) { return 8.0; });
    EXPECT_TRUE(tq.m_Valid);
}

// Each segment needs a sample: 60 samples cannot fill 72 segments, while 72 give exactly one each.
// The flag clears again once revolutions are long enough. Both cadences fit about 200 samples a
// second, 60 x 200 / 60 and 72 x 166 / 60.
TEST_F(StrokeAnalyzerTest, TooFewSamplesForTheSegmentsAreRejected)
{
    StrokeAnalyzer tq(72);
    pedal(tq, 3, 60, 200, [](int) { return 8.0; });
    EXPECT_TRUE(tq.m_TooFewSamples);
    EXPECT_FALSE(tq.m_Valid);
    pedal(tq, 3, 72, 166, [](int) { return 8.0; });
    EXPECT_FALSE(tq.m_TooFewSamples);
    EXPECT_TRUE(tq.m_Valid);
}

TEST_F(StrokeAnalyzerTest, SlowCadenceGivesRightAnglesAndEmptyBins)
{
    StrokeAnalyzer tq(72);
    pedal(tq, 10, 144, 83, [](int s) { return s < 36 ? 10.0 : 5.0; });
    EXPECT_NE(tq.m_AtaLeft, 90);
    // One slow sample is enough to put both angles at 90, even without a crank pulse.
    tq.AddSample(0, 5, 30, false);
    EXPECT_EQ(tq.m_AtaLeft, 90);
    EXPECT_EQ(tq.m_AtaRight, 90);
    pedal(tq, 2, 144, 25, [](int) { return 8.0; });
    for (float b : tq.m_Bins)
        EXPECT_EQ(b, 0.0f);
}

TEST_F(StrokeAnalyzerTest, FortyEightSegmentsLeaveTheRestEmpty)
{
    StrokeAnalyzer tq(48);
    pedal(tq, 10, 144, 83, [](int) { return 8.0; });
    EXPECT_GT(tq.m_Segments[47], 0.0f);
    for (int i = 48; i < StrokeAnalyzer::kMaxSegments; ++i)
        EXPECT_EQ(tq.m_Segments[i], 0.0f);
}

TEST_F(StrokeAnalyzerTest, SegmentCountsOutsideOneTo72AreFatal)
{
    // Installed before the constructors fail, so that a message box raised by the fatal error
    // needs no click.
    platform::ui::ScriptedMessageBoxes boxes;
    boxes.install();
    for (int n : {0, -1, 73}) {
        SCOPED_TRACE(n);
        EXPECT_THROW(StrokeAnalyzer tq(n), fatalError);
    }
    EXPECT_NO_THROW(StrokeAnalyzer tq(72));
}

TEST_F(StrokeAnalyzerTest, EachAnalyserCountsItsOwnTwentieths)
{
    // The pattern repeats every 7 samples and 144 = 20 x 7 + 4, so successive revolutions start at
    // different points of it and carry different forces.
    auto force = [](int k) { return 5.0 + (k % 7); };
    StrokeAnalyzer alone(72), a(72), b(48);
    for (int k = 0; k < 144 * 12; ++k) {
        bool pulse = k % 144 == 0;
        alone.AddSample(0, force(k), 83, pulse);
        alone.UpdateAverages();
        a.AddSample(0, force(k), 83, pulse);
        a.UpdateAverages();
        b.AddSample(0, force(k), 83, pulse); // interleaved, must not shift a's counting
        b.UpdateAverages();
    }
    // Exact equality is meant: both analysers do the same arithmetic on the same input, so a
    // difference would come from counting shared with b.
    for (int i = 0; i < 72; ++i)
        EXPECT_EQ(a.m_Segments[i], alone.m_Segments[i]);
    EXPECT_EQ(a.m_AvgOverall, alone.m_AvgOverall);
    EXPECT_GT(a.m_AvgOverall, 0);
}

TEST_F(StrokeAnalyzerTest, TheBarScaleFollowsTheLargestSegment)
{
    StrokeAnalyzer tq(72);
    bool changed = false;
    // Pedalling one revolution at a time stops at the first change of scale, which must be from 10
    // to 20. The limit of 60 ends the loop if the scale never moves.
    for (int r = 0; r < 60 && !changed; ++r) {
        pedal(tq, 1, 144, 83, [](int) { return 25.0; });
        changed = tq.m_Scale > 10;
    }
    EXPECT_TRUE(changed);
    EXPECT_EQ(tq.m_Scale, 20);
}

TEST_F(StrokeAnalyzerTest, ResetStartsANewRide)
{
    StrokeAnalyzer tq(72);
    pedal(tq, 10, 144, 83, [](int) { return 8.0; });
    tq.Reset();
    EXPECT_FALSE(tq.m_Valid);
    EXPECT_EQ(tq.m_Left, 0);
    EXPECT_EQ(tq.m_Scale, 10);
    EXPECT_EQ(tq.m_AtaLeft, 90);
    for (float s : tq.m_Segments)
        EXPECT_EQ(s, 0.0f);
}

TEST_F(StrokeAnalyzerTest, AppendSegmentsWritesOneLinePerCall)
{
    StrokeAnalyzer tq(4);
    pedal(tq, 10, 40, 100, [](int) { return 2.0; });
    tq.AppendSegments("tq.txt");
    tq.AppendSegments("tq.txt");
    std::string text = dir.read("tq.txt");
    char line[64];
    // Four fields of 8, three spaces and the newline make 36 characters, well within the buffer.
    std::snprintf(line, sizeof line, "%8.4f %8.4f %8.4f %8.4f\n", tq.m_Segments[0], tq.m_Segments[1],
                  tq.m_Segments[2], tq.m_Segments[3]);
    EXPECT_EQ(text, std::string(line) + line);
}
