// Text courses: export byte for byte, import in both units, the size warning and bad input.
#include "coursebuild.h"

#include "foundation/globals.h"
#include "platform/sys/clock.h"
#include "platform/ui/messagebox.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using coursetest::buildUTurns;
using coursetest::countKind;
using coursetest::expectContinuous;

namespace {

// Fixture for the text course tests: a tidied course, a temporary folder in which its relative
// file names land, a clock the test can set, and message boxes that are recorded and counted.
class CourseCrs : public ::testing::Test {
protected:
    void SetUp() override
    {
        boxes.install();
        course.Tidy();
    }
    // The unit flag is a global, so a test that switches to English units would otherwise change
    // the numbers in the tests run after it.
    void TearDown() override { g_metricUnits = true; }

    testsupport::TempDir dir;
    // Declared before scopedClock, which is built from it and is destroyed before it.
    platform::sys::FakeClock clock{1234};
    platform::sys::ScopedClock scopedClock{clock};
    platform::ui::ScriptedMessageBoxes boxes;
    _Course course;
};

// Lengths stand in kilometres and grades in percent: 100 m at 0.02 becomes "0.100" and "2.00".
// Bends have no column, so the 30 degree curve leaves no trace here. The description is the file
// name without its extension and with a space for the underscore.
const char* const kHillFile = "[COURSE HEADER]\n"
                              "UNITS = METRIC\n"
                              "DESCRIPTION = my hill\n"
                              "FILE NAME = my_hill.crs\n"
                              "; DISTANCE\tGRADE\tWIND\n"
                              "; \n"
                              "[END COURSE HEADER]\n"
                              "\n"
                              "[COURSE DATA]\n"
                              "0.100\t2.00\t0\n"
                              "0.050\t-1.00\t0\n"
                              "[END COURSE DATA]\n";

} // namespace

TEST_F(CourseCrs, ExportWritesTheLegsFromTheStartToTheFinish)
{
    course.AppendLeg(STREIGHT, 100.0f, 0.02f, 0.0f);
    course.AppendLeg(CURVE, 50.0f, -0.01f, 30.0f);
    ASSERT_TRUE(course.AddFinish());
    ASSERT_TRUE(course.ExportCrs("my_hill.crs"));
    EXPECT_EQ(dir.read("my_hill.crs"), kHillFile);

    // A folder in the path, with the program's backslashes: the file name is what follows it.
    dir.write("Courses/keep", "");
    ASSERT_TRUE(course.ExportCrs("Courses\\my_hill.crs"));
    EXPECT_EQ(dir.read("Courses/my_hill.crs"), kHillFile);

    // The same legs in miles: 0.1 km is 0.0621 miles and 0.05 km is 0.0311. Just the last
    // extension is dropped from the description, so the first dot of a.b_c.crs stays.
    g_metricUnits = false;
    ASSERT_TRUE(course.ExportCrs("a.b_c.crs"));
    const std::string english = dir.read("a.b_c.crs");
    EXPECT_NE(english.find("UNITS = ENGLISH\nDESCRIPTION = a.b c\nFILE NAME = a.b_c.crs\n"), std::string::npos);
    EXPECT_NE(english.find("[COURSE DATA]\n0.062\t2.00\t0\n0.031\t-1.00\t0\n[END COURSE DATA]\n"), std::string::npos);

    EXPECT_FALSE(course.ExportCrs("no such folder/x.crs"));
}

// An open course writes its road legs without lead-in, start block, finish and run-out. A closed
// loop has one row per leg, including the 4 m start block that now ends it.
TEST_F(CourseCrs, ExportOfAClosedLoopWritesEveryLegOfTheLoop)
{
    _Course loop;
    buildUTurns(loop);
    ASSERT_TRUE(loop.CloseLoop(true, false));
    ASSERT_TRUE(loop.ExportCrs("loop.crs"));
    const std::string text = dir.read("loop.crs");
    const size_t data = text.find("[COURSE DATA]\n");
    ASSERT_NE(data, std::string::npos);
    int rows = 0;
    // p starts behind the line break of the data heading and moves on one line at a time, so rows
    // counts the lines before the 17 characters of the end mark.
    for (size_t p = text.find('\n', data) + 1; text.compare(p, 17, "[END COURSE DATA]") != 0; p = text.find('\n', p) + 1)
        ++rows;
    EXPECT_EQ(rows, loop.LegCount());
    EXPECT_NE(text.find("0.004\t0.00\t0\n[END COURSE DATA]"), std::string::npos) << "the former start block ends it";
}

TEST_F(CourseCrs, ImportMetricAndBackAgain)
{
    dir.write("hill.crs", kHillFile);
    ASSERT_TRUE(course.ImportCrs("hill.crs"));
    EXPECT_EQ(course.Name(), "hill.crs");
    // Two rows give six legs: lead-in, start block, the two road legs, finish and run-out.
    ASSERT_EQ(course.LegCount(), 6);
    CourseLeg* first = course.FirstLegAtStart();
    CourseLeg* second = course.NextLeg(first);
    // An imported row becomes a curve even where the road runs straight, so the bend and not the
    // kind tells whether it turns.
    EXPECT_EQ(first->m_Kind, CURVE);
    EXPECT_FLOAT_EQ(first->m_Length, 100.0f);
    EXPECT_FLOAT_EQ(first->m_Grade, 0.02f);
    EXPECT_EQ(first->m_Bend, 0.0f) << "the first 100 m run straight";
    EXPECT_FLOAT_EQ(second->m_Length, 50.0f);
    EXPECT_FLOAT_EQ(second->m_Grade, -0.01f);
    EXPECT_TRUE(course.IsComplete());
    EXPECT_EQ(course.FinishMarker(), course.NextLeg(second));
    EXPECT_FLOAT_EQ(course.GetLength(), 150.0f);
    expectContinuous(course);

    // A bend the import gave the second leg is not written, and the description follows the new
    // file name instead of the imported header. The two replacements below are therefore the whole
    // difference.
    ASSERT_TRUE(course.ExportCrs("hill2.crs"));
    std::string expected = kHillFile;
    expected.replace(expected.find("my hill"), 7, "hill2");
    expected.replace(expected.find("my_hill.crs"), 11, "hill2.crs");
    EXPECT_EQ(dir.read("hill2.crs"), expected);
}

TEST_F(CourseCrs, ImportEnglishUnitsCommentsAndLineEnds)
{
    // Section names and units are accepted in lower case, a semicolon starts a comment behind a
    // value too, and columns may be parted by tabs or spaces. Text after the numbers does not
    // spoil a row.
    dir.write("e.crs", "[course header]\r\n"
                       "units = english ; in miles\r\n"
                       "DESCRIPTION = x = y\r\n"
                       "[END COURSE HEADER]\r\n"
                       "[COURSE DATA]\r\n"
                       "  1\t3   ; one mile at 3 %\r\n"
                       "; a comment line\r\n"
                       "0.5 -2 7 extra tokens\r\n"
                       "[END COURSE DATA]\r\n"
                       "2 5\r\n");
    ASSERT_TRUE(course.ImportCrs("e.crs"));
    CourseLeg* first = course.FirstLegAtStart();
    ASSERT_NE(first, nullptr);
    EXPECT_NEAR(first->m_Length, 1609.34f, 1e-2f);
    EXPECT_FLOAT_EQ(first->m_Grade, 0.03f);
    CourseLeg* second = course.NextLeg(first);
    EXPECT_NEAR(second->m_Length, 804.67f, 1e-2f);
    EXPECT_FLOAT_EQ(second->m_Grade, -0.02f);
    EXPECT_EQ(course.NextLeg(second), course.FinishMarker()) << "rows after the data block are not read";
}

TEST_F(CourseCrs, RowsThatAddNoLeg)
{
    // None of these rows is an error: the import succeeds and leaves a complete course whose
    // finish follows the start directly. There is no header, and the numbers count as kilometres.
    dir.write("odd.crs", "[COURSE DATA]\n"
                         "5\n"          // one number only
                         "0.0001 3\n"   // 0.1 m
                         "-2 3\n"       // negative
                         "abc def\n"    // unreadable: 0
                         "[END COURSE DATA]\n");
    ASSERT_TRUE(course.ImportCrs("odd.crs"));
    EXPECT_EQ(course.FirstLegAtStart(), course.FinishMarker());
    EXPECT_EQ(course.LegCount(), 4) << "lead-in, start, finish and run-out";
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_TRUE(course.IsComplete());
}

TEST_F(CourseCrs, ValuesNoCourseCanHoldRefuseTheFileByTheirLine)
{
    struct Case {
        const char* row;
        const char* fault;
    };
    // Both limits apply to the size of the number whatever its sign: -2 km merely adds no leg in
    // the test above, while -2000 km refuses the file.
    const Case cases[] = {
        {"1 1e300", "a grade steeper than 1000 %"}, // infinite once a float
        {"1 1e30", "a grade steeper than 1000 %"},  // elevations of 1e25 m
        {"1 -1001", "a grade steeper than 1000 %"},
        {"1 nan", "a grade steeper than 1000 %"},
        {"inf 2", "a leg longer than 1000 km"},
        {"nan 2", "a leg longer than 1000 km"},
        {"1e30 2", "a leg longer than 1000 km"},
        {"1000.001 2", "a leg longer than 1000 km"},
        {"-2000 3", "a leg longer than 1000 km"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        course.AppendLeg(STREIGHT, 100.0f, 0.02f, 0.0f);
        const int legs = course.LegCount();
        dir.write("bad.crs", std::string("[COURSE HEADER]\nUNITS = METRIC\n[END COURSE HEADER]\n[COURSE DATA]\n"
                                         "1 2\n") + c.row + "\n2 3\n[END COURSE DATA]\n");
        EXPECT_FALSE(course.ImportCrs("bad.crs"));
        EXPECT_EQ(course.Message(), std::string("Cannot read \"bad.crs\": line 6: ") + c.fault + ".");
        EXPECT_EQ(course.LegCount(), legs) << "a refused file leaves the course as it was";
    }

    // The greatest values a course holds still import, and the course saves and reads back.
    dir.write("edge.crs", "[COURSE DATA]\n1000 1000\n1000 -1000\n[END COURSE DATA]\n");
    // Two legs of exactly 1000 km at 1000 % and -1000 % lie on the limits, which are still
    // allowed; 1000.001 km above is not.
    ASSERT_TRUE(course.ImportCrs("edge.crs"));
    EXPECT_FLOAT_EQ(course.GetLength(), 2.0e6f);
    EXPECT_TRUE(course.Save("edge.3dc", -1));
    _Course back;
    EXPECT_TRUE(back.Load("edge.3dc")) << back.Message();

    // Rows whose lengths add up beyond 10,000 km: refused at the row that crosses.
    std::string far = "[COURSE DATA]\n";
    for (int i = 0; i < 10; ++i)
        far += "999.9 0\n";
    far += "1 0\n";
    dir.write("far.crs", far);
    EXPECT_FALSE(course.ImportCrs("far.crs"));
    EXPECT_EQ(course.Message(), "Cannot read \"far.crs\": line 12: a course longer than 10000 km.");
    EXPECT_EQ(boxes.count(), 1u) << "only the size warning of the edge file";
}

TEST_F(CourseCrs, LongLegsWarnOnce)
{
    dir.write("long.crs", "[COURSE DATA]\n10 1\n12 1\n");
    // Both legs exceed 5 miles, about 8.05 km, yet one box appears for the file. The data block
    // has no end mark and is read to the end of the file.
    ASSERT_TRUE(course.ImportCrs("long.crs"));
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.shown()[0].caption, "Info");
    EXPECT_EQ(boxes.shown()[0].text,
              "This .crs file contains leg(s) longer than 5 miles\nand may cause this software to run out of memory");
    ASSERT_TRUE(course.ImportCrs("long.crs"));
    EXPECT_EQ(boxes.count(), 1u) << "shown once per run";
    EXPECT_FLOAT_EQ(course.GetLength(), 22000.0f);
}

TEST_F(CourseCrs, ABadPathLosesNothing)
{
    course.AppendLeg(STREIGHT, 100.0f, 0.02f, 0.0f);
    const int legs = course.LegCount();
    // The path is checked before the old legs are given up, so neither a missing file nor a null
    // path clears the course.
    EXPECT_FALSE(course.ImportCrs("missing.crs"));
    EXPECT_FALSE(course.ImportCrs(nullptr));
    EXPECT_EQ(course.LegCount(), legs);
    EXPECT_FLOAT_EQ(course.GetLength(), 100.0f);
}

TEST_F(CourseCrs, ImportedRoadsStayWithinTheStartDirection)
{
    std::string text = "[COURSE DATA]\n";
    // 7919 leaves 2 when divided by 13, so the lengths run through 13 values from 10 m to about
    // 352 m, while the grades cycle from -4 to 4 %.
    for (int i = 0; i < 200; ++i)
        text += std::to_string(0.01 + 0.37 * ((i * 7919) % 13) / 13.0) + " " + std::to_string((i % 9) - 4) + "\n";
    dir.write("many.crs", text);
    // The bends are drawn from the clock, so each seed lays a different road over the same rows.
    // Each import replaces the one before, which the single finish below confirms.
    for (uint32_t seed : {1u, 99u, 5000u, 77777u}) {
        clock.set(seed);
        ASSERT_TRUE(course.ImportCrs("many.crs"));
        int curves = 0;
        for (CourseLeg* leg = course.FirstLegAtStart(); leg && leg != course.FinishMarker(); leg = course.NextLeg(leg)) {
            // Headings are kept in radians but bends in degrees, so just the heading is converted
            // here.
            EXPECT_LE(std::fabs(leg->m_EndHeading * 57.29578f), 89.0f + 1e-3f);
            EXPECT_LE(std::fabs(leg->m_Bend) / leg->m_Length, 57.2958f / 10.0f + 1e-3f) << "a radian per 10 m at most";
            curves += leg->m_Bend != 0.0f;
        }
        // Without this a road that never turned would pass the two limits above.
        EXPECT_GT(curves, 10);
        EXPECT_EQ(countKind(course, FINISH), 1);
        expectContinuous(course);
    }
}
