// The text-course model: reading ".crs" files, its unit rules, look-ups by distance, elevations
// and statistics, and its errors.
#include "foundation/globals.h"
#include "course/regularcourse.h"
#include "platform/ui/messagebox.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Every test writes a small course file, reads it through the regularCourse constructor and checks
// the fields or the error text. Message boxes are scripted, so a warning or a fatal error is
// recorded for the test to inspect.
class RegularCourse : public ::testing::Test {
protected:
    void SetUp() override { boxes.install(); }
    // Printing reads this global and one test turns it off, so it is put back here, even when that
    // test stops at a failed assertion.
    void TearDown() override { g_metricUnits = true; }

    // Builds a course file from its unit name and data rows. An empty unit name leaves the UNITS
    // line out altogether. The extra header text comes after the standard lines, so a second
    // DESCRIPTION there replaces the first. Each call overwrites the same hill.crs, so construct a
    // course before asking for the next file.
    std::string file(const std::string& units, const std::string& rows, const std::string& extraHeader = "")
    {
        std::string text = "[COURSE HEADER]\n";
        if (!units.empty())
            text += "UNITS = " + units + "\n";
        text += "DESCRIPTION = Hill repeats\nFILE NAME = hill.crs\n; DISTANCE GRADE WIND\n" + extraHeader +
                "[END COURSE HEADER]\n\n[COURSE DATA]\n" + rows + "[END COURSE DATA]\n";
        return dir.write("hill.crs", text);
    }
    // The text of the fatal error that reading the file raises.
    std::string readError(const std::string& path)
    {
        // The constructor does the reading, so a bad file throws from here. If nothing is thrown
        // the result is empty, and a search for the expected message then fails the test.
        try {
            regularCourse course(0, path.c_str(), nullptr);
        } catch (const fatalError& e) {
            return e.GetText();
        }
        return "";
    }

    testsupport::TempDir dir;
    platform::ui::ScriptedMessageBoxes boxes;
};

} // namespace

TEST_F(RegularCourse, MetricRowsAreKeptInMiles)
{
    // The temporary path string lives until the constructor has returned, so passing its c_str()
    // is sound.
    regularCourse course(0, file("METRIC", "2.0 3.0 10.0\n").c_str(), nullptr);
    ASSERT_EQ(course.getLegCount(), 1);
    // Kilometres are divided by 1.60935: 2.0 / 1.60935 = 1.24274 miles. The wind goes through the
    // same factor, 10.0 / 1.60935 = 6.2137, while the grade is a percentage and stays as written.
    EXPECT_NEAR(course.legs()[0].length, 1.24274f, 1e-5f);
    EXPECT_NEAR(course.legs()[0].wind, 6.2137f, 1e-4f);
    EXPECT_FLOAT_EQ(course.legs()[0].grade, 3.0f);
    EXPECT_TRUE(course.m_Metric);
    EXPECT_STREQ(course.header.units, "METRIC");
    EXPECT_STREQ(course.header.desc, "HILL REPEATS") << "the header is read upper-cased";
    EXPECT_STREQ(course.getFileName(), "HILL.CRS");
    EXPECT_EQ(course.header.nlegs, 1);
    EXPECT_EQ(course.m_Type, COURSE_TEXT);
    EXPECT_EQ(course.getPointCount(), 2);
}

TEST_F(RegularCourse, UnitRules)
{
    {
        regularCourse course(0, file("", "1.5 2 4\n").c_str(), nullptr);
        EXPECT_FLOAT_EQ(course.legs()[0].length, 1.5f) << "no UNITS line: miles";
        EXPECT_FLOAT_EQ(course.legs()[0].wind, 4.0f);
        EXPECT_STREQ(course.header.units, "");
    }
    {
        regularCourse course(0, file("english", "1.5 2 4\n").c_str(), nullptr);
        EXPECT_FLOAT_EQ(course.legs()[0].length, 1.5f);
        EXPECT_STREQ(course.header.units, "ENGLISH");
    }
    EXPECT_NE(readError(file("FURLONGS", "1 2 3\n")).find("Bad Units\n"), std::string::npos);
    // A description may hold the word UNITS: only a key before the '=' counts.
    regularCourse course(0, file("METRIC", "1.60935 0 0\n", "DESCRIPTION = UNITS OF FUN\n").c_str(), nullptr);
    EXPECT_STREQ(course.header.desc, "UNITS OF FUN");
    // The tolerance pins the factor: dividing by 1.609344 instead would give 1.0000037, outside
    // 1e-6.
    EXPECT_NEAR(course.legs()[0].length, 1.0f, 1e-6f);
}

TEST_F(RegularCourse, ReadErrors)
{
    EXPECT_NE(readError(file("", "1.0 2.0\n")).find("Error Reading Course Data"), std::string::npos);
    EXPECT_NE(readError(dir.write("x.txt", "")).find("Not A .CRS File"), std::string::npos);
    EXPECT_NE(readError(dir.file("gone.crs")).find("Can't Open"), std::string::npos);
    EXPECT_NE(readError(dir.write("h.crs", "[COURSE HEADER]\nUNITS = METRIC\n")).find("read_course eof at line 2"),
              std::string::npos);
    // The second line has a key but no '=', which is an error of its own, apart from the end of
    // file met in the case before.
    EXPECT_NE(readError(dir.write("d.crs", "[COURSE HEADER]\nDESCRIPTION of it\n[END COURSE HEADER]\n"))
                  .find("read_course error 2"),
              std::string::npos);
    EXPECT_NE(readError(dir.write("n.crs", "[COURSE HEADER]\n[END COURSE HEADER]\n1 2 3\n")).find("Error Reading Course Data"),
              std::string::npos)
        << "no [COURSE DATA] line";
    // Six reads fail above, and each must have raised at least one box.
    EXPECT_GE(boxes.count(), 6u) << "each fatal error is reported";
}

TEST_F(RegularCourse, LongLinesAreBounded)
{
    // Far longer than the 256 bytes the description must stay under. The same text also trails the
    // data row, where it must be neither an error nor the source of further legs.
    const std::string longText(5000, 'x');
    regularCourse course(0, file("ENGLISH", "1 2 3 " + longText + "\n", "DESCRIPTION = " + longText + "\n").c_str(),
                         nullptr);
    EXPECT_LT(std::strlen(course.header.desc), 256u);
    EXPECT_EQ(course.getLegCount(), 1);
}

TEST_F(RegularCourse, SteepGradesWarnOnce)
{
    // Both legs are steep, yet there is one box, and it names the first grade met, 30, not the
    // steepest.
    regularCourse course(0, file("", "1 30 0\n1 40 0\n").c_str(), nullptr);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "30.0 % grade found in this course");
    EXPECT_EQ(boxes.shown()[0].caption, "Warning");
    EXPECT_EQ(boxes.shown()[0].icon, platform::ui::Icon::Warning);
}

TEST_F(RegularCourse, ElevationsAndLookUps)
{
    regularCourse course(0, file("", "; comment rows are skipped\n1 0 5\n\n1 10 6\n1 -10 7\n").c_str(), nullptr);
    ASSERT_EQ(course.getLegCount(), 3);
    EXPECT_FLOAT_EQ(course.legs()[0].endElevation, 0.0f);
    // Leg length is measured along the slope, so one mile at 10 % rises sin(atan 0.10) = 0.1 /
    // sqrt(1.01) = 0.0995037 miles, not 0.1. The next leg, at -10 %, brings the road back to zero.
    EXPECT_NEAR(course.legs()[1].endElevation, 0.0995037f, 1e-6f);
    EXPECT_NEAR(course.legs()[2].endElevation, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(course.legs()[2].endDistance, 3.0f);
    EXPECT_DOUBLE_EQ(course.m_LengthFeet, 15840.0);
    EXPECT_FLOAT_EQ(course.getLength(), 15840.0f);
    EXPECT_NEAR(course.m_MaxElevationFeet, 0.0995037f * 5280.0f, 1e-2f);
    EXPECT_FLOAT_EQ(course.m_MinElevation, 0.0f);

    // The cursor only moves forward.
    EXPECT_DOUBLE_EQ(course.getGradeAt(1.5, nullptr), 10.0);
    // With a null cursor the course uses its own, which the look-up at 1.5 left on the second leg.
    // Mile 0.5 lies behind it, so the answer is still 10 and not the first leg's 0.
    EXPECT_DOUBLE_EQ(course.getGradeAt(0.5, nullptr), 10.0);
    int cursor = 2;
    // A distance before the start gives grade 0 and puts the caller's cursor back to the first
    // leg, which is why the look-up at 0.5 then succeeds. Past the end, at 3.01, the grade is 0
    // too.
    EXPECT_DOUBLE_EQ(course.getGradeAt(-0.1, &cursor), 0.0);
    EXPECT_EQ(cursor, 0);
    EXPECT_DOUBLE_EQ(course.getGradeAt(0.5, &cursor), 0.0);
    EXPECT_DOUBLE_EQ(course.getGradeAt(3.01, &cursor), 0.0);
    EXPECT_DOUBLE_EQ(course.getWindAt(2.5, nullptr), 7.0);
    cursor = 99;
    EXPECT_DOUBLE_EQ(course.getGradeAt(2.5, &cursor), -10.0) << "a cursor out of range starts again";
    course.resetCursors();
    EXPECT_EQ(course.m_Status, 0);
    EXPECT_DOUBLE_EQ(course.getLegGrade(1), 10.0);
    EXPECT_DOUBLE_EQ(course.getLegGrade(7), 0.0);

    // Statistics.
    EXPECT_DOUBLE_EQ(course.m_MinGrade, -10.0);
    EXPECT_DOUBLE_EQ(course.m_MaxGrade, 10.0);
    EXPECT_DOUBLE_EQ(course.m_MinWind, 5.0);
    EXPECT_DOUBLE_EQ(course.m_MaxWind, 7.0);
    EXPECT_DOUBLE_EQ(course.m_MaxLegLength, 1.0);
    // Only the rise of the second leg counts, about 160.1 metres; the descent after it takes
    // nothing off.
    EXPECT_NEAR(course.m_TotalClimbMeters, 0.0995037 * 1609.344, 1e-3);
    EXPECT_NEAR(course.m_MaxRunningElevation, 0.0995037, 1e-6);
    EXPECT_NEAR(course.m_AverageGrade, 0.0, 0.05);
    // The flat leg is left out of this average: counting it would give (0 + 10) / 2 = 5.
    EXPECT_DOUBLE_EQ(course.m_AveragePositiveGrade, 10.0);
    EXPECT_NEAR(course.m_AverageWind, 6.0, 0.01);
    EXPECT_EQ(course.m_GradeCursor, 0);
}

TEST_F(RegularCourse, LookUpAtTheVeryEnd)
{
    // 0.1 + 2.7 miles: the stored end distance lies just below the course length.
    regularCourse course(0, file("", "0.1 1 1\n2.7 4 9\n").c_str(), nullptr);
    // Guards the premise of the test: if rounding ever put the stored end at or above the length,
    // the look-ups below would no longer exercise this edge.
    ASSERT_LT(static_cast<double>(course.legs()[1].endDistance), course.m_LengthMiles);
    EXPECT_DOUBLE_EQ(course.getGradeAt(course.m_LengthMiles, nullptr), 4.0);
    EXPECT_DOUBLE_EQ(course.getWindAt(course.m_LengthMiles, nullptr), 9.0);
    EXPECT_EQ(course.m_Status, 1) << "the wind look-up ran past the last leg's end";
}

TEST_F(RegularCourse, PointsAndTypes)
{
    regularCourse one(0, file("", "1 2 3\n").c_str(), nullptr);
    int count = -1;
    // A single leg yields no point array and a count of 0, so callers must allow for null.
    // Starting the count at -1 shows that it is written even then.
    EXPECT_EQ(one.getPoints(&count), nullptr);
    EXPECT_EQ(count, 0);
    regularCourse two(0, file("", "1 2 3\n1 2 3\n").c_str(), nullptr);
    EXPECT_NE(two.getPoints(&count), nullptr);
    EXPECT_EQ(count, 2);

    // The type comes from the extension alone, whatever its case; none of these files exists. A
    // null name is accepted and gives COURSE_OTHER.
    EXPECT_EQ(courseTypeOf("C:\\Courses\\hill.CRS"), COURSE_TEXT);
    EXPECT_EQ(courseTypeOf("ride.mrc"), COURSE_ERGO);
    EXPECT_EQ(courseTypeOf("ride.ERG"), COURSE_ERGO);
    EXPECT_EQ(courseTypeOf("alps.3dc"), COURSE_3D);
    EXPECT_EQ(courseTypeOf("x.txt"), COURSE_OTHER);
    EXPECT_EQ(courseTypeOf(nullptr), COURSE_OTHER);
}

TEST_F(RegularCourse, WritesACourseThatReadsBack)
{
    regularCourse metric(0, file("METRIC", "2.0 3.0 10.0\n0.5 -1.25 0\n").c_str(), nullptr);
    // The relative name lands in the test's temporary directory, where the next line reads it.
    metric.writeCrs("copy.crs");
    const std::string text = dir.read("copy.crs");
    EXPECT_NE(text.find("UNITS = METRIC\nDESCRIPTION = HILL REPEATS\nFILE NAME = HILL.CRS\n"), std::string::npos);
    // The legs are held in miles, so writing has to convert back: 1.24274 miles comes out as
    // 2.000000 under UNITS = METRIC. Without that, reading the copy would shrink each leg a second
    // time.
    EXPECT_NE(text.find("\n        2.000000         3.000000        10.000000\n"), std::string::npos) << text;
    regularCourse back(0, dir.file("copy.crs").c_str(), nullptr);
    ASSERT_EQ(back.getLegCount(), 2);
    EXPECT_NEAR(back.legs()[1].length, metric.legs()[1].length, 1e-6f);
    EXPECT_FLOAT_EQ(back.legs()[1].grade, -1.25f);

    // A course read without a UNITS line is in miles and is written so.
    regularCourse miles(0, file("", "1 2 3\n").c_str(), nullptr);
    miles.writeCrs("miles.crs");
    regularCourse again(0, dir.file("miles.crs").c_str(), nullptr);
    EXPECT_FLOAT_EQ(again.legs()[0].length, 1.0f);

    EXPECT_THROW(miles.writeCrs("no folder/x.crs"), fatalError);

    std::FILE* out = std::tmpfile();
    // Selects miles for the printout, so the one-mile leg shows as 1.00.
    g_metricUnits = false;
    miles.printLegs(out);
    // A stream opened for update must be repositioned between writing and reading, here and in the
    // cipher test below.
    std::rewind(out);
    char line[100] = {};
    ASSERT_NE(std::fgets(line, sizeof line, out), nullptr);
    EXPECT_STREQ(line, "      1.00        2.00        3.00\n");
    std::fclose(out);
}

TEST_F(RegularCourse, BinaryRecordsThroughTheCipher)
{
    regularCourse course(0, file("ENGLISH", "1 2 3\n0.5 -1 0\n").c_str(), nullptr);
    std::FILE* out = std::tmpfile();
    CRF writer(false);
    writer.SetDefaultKey();
    course.writeBinary(out, writer);
    // A header of 532 bytes and one 36-byte record for each of the two legs, 604 in all. A change
    // to either size breaks files already written.
    EXPECT_EQ(std::ftell(out), 532 + 2 * 36);

    std::rewind(out);
    unsigned char raw[532];
    ASSERT_EQ(std::fread(raw, 1, sizeof raw, out), sizeof raw);
    EXPECT_NE(std::memcmp(raw, "HILL REPEATS", 12), 0) << "enciphered";

    std::rewind(out);
    // A fresh cipher with the same key, used in the order of writing: first the header, then the
    // leg. Crypt is the one call for both directions.
    CRF reader(false);
    reader.SetDefaultKey();
    // Starts with no units and one leg, so ENGLISH and 2 below can only have come from the stream.
    regularCourse copy(0, file("", "9 9 9\n").c_str(), nullptr);
    copy.readBinaryHeader(out, reader);
    EXPECT_STREQ(copy.header.desc, "HILL REPEATS");
    EXPECT_STREQ(copy.header.units, "ENGLISH");
    EXPECT_EQ(copy.header.nlegs, 2);
    unsigned char leg[36];
    ASSERT_EQ(std::fread(leg, 1, sizeof leg, out), sizeof leg);
    reader.Crypt(leg, sizeof leg);
    // The leg's length is the first four bytes of its record, copied out because the byte buffer
    // need not be aligned for a float.
    float length;
    std::memcpy(&length, leg, 4);
    EXPECT_FLOAT_EQ(length, 1.0f);
    // A short file is a fatal error.
    EXPECT_THROW(copy.readBinaryHeader(out, reader), fatalError);
    std::fclose(out);
}
