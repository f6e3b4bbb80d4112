// The race log: the header and rows byte for byte, units, times, lap fields and CSV quoting.
#include "ride/racelog.h"

#include "foundation/globals.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Names 20 fixed columns and 11 laps. Rows end after their last lap, so they may be shorter than
// the header.
const char* const kHeader =
    "Name,Date/Time,Age,Lbs/Kgs Weight,Finish Time,Course File Name,M(metric) F(feet),Distance A,Laps,Distance B,"
    "Average Speed,Peak Speed,Average Watts,Peak Watts,Average HR,Peak HR,Average RPM,Peak RPM,Distance Traveled,"
    "Calories,Lap One,Lap Two,Lap Three,Lap Four,Lap Five,Lap Six,Lap Seven,Lap Eight,Lap Nine,Lap Ten,Lap Eleven\n";

// Each test starts from this metric row and changes what it needs. Lap times are read from index
// 1: with lapCount 2 the row shows 600000 and 630000 ms, never laps[0], so the array needs
// lapCount + 1 entries.
class RaceLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        row.name = "Ann";
        row.start = SystemTime{2026, 5, 0, 17, 9, 5, 30, 0};
        row.age = 34;
        row.weight = 61;
        row.finishMs = 3723456;
        row.course = "Hill";
        row.lapLength = 12345.0f;
        row.laps = 2;
        row.raceLength = 24690.0f;
        row.averageSpeed = 32.5f;
        row.peakSpeed = 55.25f;
        row.averageWatts = 210;
        row.peakWatts = 640;
        row.averageHeartRate = 150;
        row.peakHeartRate = 181;
        row.averageRpm = 88;
        row.peakRpm = 112;
        row.distance = 24690.4f;
        row.calories = 812.6f;
        row.lapCount = 2;
        row.lapTimes = laps;
    }
    // The unit setting is global, and this runs even after a failed ASSERT, so the next test
    // starts in metric again.
    void TearDown() override { g_metricUnits = true; }

    testsupport::TempDir dir;
    int laps[3] = {0, 600000, 630000};
    RaceLogRow row;
};

} // namespace

TEST_F(RaceLog, FirstFinishWritesTheHeaderAndARowTheSecondOnlyARow)
{
    const std::string metricRow = "Ann,5/17/2026 9:05,34,61,1:02:03.45,\"Hill\",M,12.345,2,24.690,32.50,55.25,210,640,"
                                  "150,181,88,112,24.690,813,0:10:00.00,0:10:30.00\n";
    ASSERT_TRUE(writeRaceLog(row));
    EXPECT_EQ(dir.read("RaceLog.csv"), kHeader + metricRow);

    g_metricUnits = false;
    row.weight = 160;
    row.lapCount = 0;
    row.course = "";
    ASSERT_TRUE(writeRaceLog(row));
    EXPECT_EQ(dir.read("RaceLog.csv"), kHeader + metricRow +
                                           "Ann,5/17/2026 9:05,34,160,1:02:03.45,\"???\",F,7.671,2,15.342,32.50,55.25,"
                                           "210,640,150,181,88,112,15.3427,813\n");

    // 3723456 ms is 1 h, 2 min, 3 s and 456 ms, cut to 45 hundredths. Two rows were written, yet
    // the file holds one block.
    EXPECT_EQ(dir.read("kbase.log"), "rt =    3723456\nh = 1\nm = 2\ns = 3\nts = 45\n");
}

TEST_F(RaceLog, TimesSplitIntoHoursMinutesSecondsAndHundredths)
{
    row.finishMs = 59999; // a fraction of .999 s gives 99 hundredths
    row.lapCount = 0;
    ASSERT_TRUE(writeRaceLog(row));
    // The commas on both sides make this match the whole field.
    EXPECT_NE(dir.read("RaceLog.csv").find(",0:00:59.99,"), std::string::npos);
}

// A comma, a quote or a line break calls for quoting, a space does not, and inner quotes are
// doubled. The course is quoted in every case, so it must not be wrapped a second time.
TEST_F(RaceLog, NamesAreQuotedOnlyWhenCsvNeedsIt)
{
    EXPECT_EQ(csvField("Ann Rider"), "Ann Rider");
    EXPECT_EQ(csvField("Rider, Ann"), "\"Rider, Ann\"");
    EXPECT_EQ(csvField("Ann \"the hammer\""), "\"Ann \"\"the hammer\"\"\"");
    EXPECT_EQ(csvField("two\nlines"), "\"two\nlines\"");

    row.name = "Rider, Ann";
    row.course = "The \"Wall\", twice";
    row.lapCount = 0;
    ASSERT_TRUE(writeRaceLog(row));
    const std::string text = dir.read("RaceLog.csv");
    EXPECT_NE(text.find("\n\"Rider, Ann\",5/17/2026"), std::string::npos) << text;
    EXPECT_NE(text.find(",\"The \"\"Wall\"\", twice\",M,"), std::string::npos) << text;
}

TEST_F(RaceLog, ALogThatCannotBeOpenedGivesFalse)
{
    // Writing a file below that name makes RaceLog.csv a directory, which cannot be opened as a
    // log.
    dir.write("RaceLog.csv/blocked", "");
    EXPECT_FALSE(writeRaceLog(row));
}
