// Course and performance files: the written bytes, round trips, every reader version, the
// enciphered bodies, the performance slots and damaged files.
#include "coursebuild.h"
#include "perffiles.h"

#include "foundation/globals.h"
#include "foundation/logger.h"
#include "platform/sys/files.h"
#include "platform/ui/messagebox.h"
#include "ride/riderdata.h"
#include "support/filesizelimit.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

using namespace perffiles;
using coursetest::buildUTurns;
using coursetest::countKind;

namespace {

// Each test gets its own fixture object, so its files and its count of message boxes start afresh.
// The names handed to Save and Load are plain relative ones, and the tests find the results
// through dir, so a course's working folder has to be the temporary directory while a test runs.
class CourseFile : public ::testing::Test {
protected:
    // The scripted boxes go in before the test body, so that a message box raised by a save is
    // recorded and can be counted instead of waiting for a user.
    void SetUp() override { boxes.install(); }
    void TearDown() override
    {
        // The unit flag is global and one test switches it off. Setting it back here rather than
        // at the end of that test also covers a test that an ASSERT leaves early, which would
        // otherwise hand its units to the next one.
        g_metricUnits = true;
    }

    // The course saved under the name, and the file's bytes.
    std::string saved(_Course& c, const char* name, int slot = -1)
    {
        // ASSERT_TRUE cannot be used in a function that returns a value, so a failed save is only
        // noted here and the caller goes on with whatever bytes the file has. The default slot -1
        // saves the course without a ride.
        EXPECT_TRUE(c.Save(name, slot));
        return dir.read(name);
    }

    // A closed loop (the editor's U-turns) carrying a performance of n samples in slot 1.
    std::string loopWithPerformance(int n)
    {
        // The course is saved without a ride and the performance sections are put in as bytes
        // afterwards. The reader is thus tested on sections that the writer under test did not
        // make.
        _Course loop;
        buildUTurns(loop);
        EXPECT_TRUE(loop.CloseLoop(true, false));
        loop.SetLaps(3);
        // Both bodies begin with the number of entries, followed by one 4-byte word per sample.
        // That count has to equal the sample count in the header, or the reader leaves the lists
        // empty.
        std::string gear = ints({n}), calories = ints({n});
        for (int i = 0; i < n; ++i) {
            // The first byte tells the samples apart: sample 2 gets 62, which the round trip looks
            // for. It is a byte, so n must stay at 196 or below for the values not to wrap past
            // 255.
            putI32(gear, static_cast<int32_t>(GearingEntry{static_cast<uint8_t>(60 + i), 50, 17, 0}.Word()));
            // Steps of a half are exact in a float, so the tests can compare without a tolerance:
            // sample 4 carries exactly 2.0.
            putF32(calories, 0.5f * static_cast<float>(i));
        }
        return withSections(saved(loop, "loop.3dc"),
                            perfSection(sampleHeader(n), samplePoints(n)) + section("GEAR", gear) +
                                section("CALS", calories));
    }

    // Declared before the boxes and so destroyed after them: members go in reverse order of
    // declaration.
    testsupport::TempDir dir;
    platform::ui::ScriptedMessageBoxes boxes;
};

// The expected file of a course that has just been tidied, put together without the writer. The
// two lead-in legs join up to the start line: the first starts at -10 and is 6 long, which ends it
// at -4, and the START leg of 4 runs from there to 0.
std::string defaultCourseBytes()
{
    return ints({6}) + section("R_LG", ints({2}) + section("sec ", legRecord(STREIGHT, 6, 0, 0, 0, -10)) +
                                           section("sec ", legRecord(START, 4, 0, 0, 11, -4))) +
           section("LAPS", ints({1})) + section("Wind", ints({2}) + floats({0, 0})) +
           section("OFST", floats({0, 0, 0, 0}));
}

// The points are compared as raw bytes, so that a field added to PerfPoint is covered without a
// change here. The price is that two floats which are equal but differ in their bits, such as 0
// and -0, count as different.
void expectSamePoints(const std::vector<PerfPoint>& a, const std::vector<PerfPoint>& b)
{
    // The sizes must agree before the loop indexes b with a's positions. A failed ASSERT leaves
    // just this helper; the calling test continues.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(std::memcmp(&a[i], &b[i], sizeof(PerfPoint)), 0) << i;
}

} // namespace

TEST(PerfRecords, SampleAndHeaderAreStoredFieldByFieldLittleEndian)
{
    // The fields get values that differ from each other, and the wider ones have bytes that differ
    // too, so a swapped pair of fields or a wrong byte order shows up in the comparison with the
    // golden bytes.
    PerfPoint p{};
    p.heartRate = 0x91;
    p.cadence = 0x5A;
    p.watts = 0x0123;
    p.speed = 0.25f; // 0x3E800000
    p.time = 0x01020304;
    p.grade = -122; // 0xFF86
    p.ataLeft = 7;
    p.ataRight = 8;
    p.distance = 1.5f; // 0x3FC00000
    // The two torqline bytes are stored right before left, while the split bytes after them are
    // stored left before right. The golden row therefore reads 80, 70, 48, 52.
    p.torqlineRight = 80;
    p.torqlineLeft = 70;
    p.splitLeft = 48;
    p.splitRight = 52;
    // The largest value is 23 * 10 = 230, which still fits a byte. The 24 bars fill bytes 24 to 47
    // of the record.
    for (int i = 0; i < 24; ++i)
        p.bars[i] = static_cast<uint8_t>(i * 10);
    uint8_t bytes[48];
    p.Encode(bytes);
    // Written out as literal bytes instead of being computed, because these are the bytes that
    // existing files hold. A change that breaks this array breaks the reading of those files.
    const uint8_t golden[48] = {0x91, 0x5A, 0x23, 0x01, 0x00, 0x00, 0x80, 0x3E, 0x04, 0x03, 0x02, 0x01,
                                0x86, 0xFF, 7,    8,    0x00, 0x00, 0xC0, 0x3F, 80,   70,   48,   52,
                                0,    10,   20,   30,   40,   50,   60,   70,   80,   90,   100,  110,
                                120,  130,  140,  150,  160,  170,  180,  190,  200,  210,  220,  230};
    EXPECT_EQ(std::memcmp(bytes, golden, 48), 0);
    const PerfPoint back = PerfPoint::Decode(bytes);
    // Comparing whole structs works because p was value-initialized and its fields were then
    // filled one by one, so nothing in it is left undefined.
    EXPECT_EQ(std::memcmp(&back, &p, sizeof p), 0);

    // The oldest files keep only the leading 20 or 24 bytes; the rest reads as zero.
    const PerfPoint shortPoint = PerfPoint::Decode(bytes, 20);
    // The distance takes bytes 16 to 19, so it is the last field a 20-byte record holds. The
    // torqline bytes start at 20 and are already beyond it, although the buffer does have values
    // there.
    EXPECT_EQ(shortPoint.distance, 1.5f);
    EXPECT_EQ(shortPoint.torqlineRight, 0);
    EXPECT_EQ(shortPoint.bars[0], 0);

    // The header is checked at fixed offsets. Its name field takes 64 bytes from offset 4, which
    // puts the next fields at 68 and 69, and the floats go on at 72, a multiple of four.
    PerfHeader h = sampleHeader(3);
    uint8_t head[236];
    h.Encode(head);
    EXPECT_EQ(getI32(std::string(reinterpret_cast<char*>(head), 236), 0), 2);
    EXPECT_STREQ(reinterpret_cast<char*>(head + 4), "Ann Rider");
    EXPECT_EQ(head[68], 1);
    EXPECT_EQ(head[69], 34);
    const std::string headText(reinterpret_cast<char*>(head), 236);
    EXPECT_EQ(getF32(headText, 72), 1.68f);
    EXPECT_EQ(getF32(headText, 76), 61.5f);
    // The upper heart-rate limit is stored before the lower one: 185 at offset 80, 95 at offset
    // 84. Two integers side by side are easy to swap unnoticed, so the two values differ.
    EXPECT_EQ(getI32(headText, 80), 185);
    EXPECT_EQ(getI32(headText, 84), 95);
    EXPECT_EQ(getI32(headText, 88), 2026);
    EXPECT_EQ(head[92], 5);
    EXPECT_EQ(head[95], 41);
    EXPECT_EQ(getI32(headText, 96), 3);
    EXPECT_EQ(getI32(headText, 100), 66);
    EXPECT_EQ(getF32(headText, 104), 1234.5f);
    EXPECT_EQ(getF32(headText, 112), 0.9f);
    EXPECT_EQ(getF32(headText, 116), 250.0f);

    // A stored name without its NUL still comes back terminated.
    std::memset(head + 4, 'x', 64);
    // The 64 bytes of the name field were filled with 'x', so no NUL is left in it. Decode gives
    // up the last byte for the terminator, which leaves 63 characters.
    EXPECT_EQ(std::strlen(PerfHeader::Decode(head).name), 63u);
}

TEST_F(CourseFile, DefaultCourseIsWrittenByteForByte)
{
    _Course course;
    course.Tidy();
    const std::string file = saved(course, "plain.3dc");
    // The size adds up as 4 for the version, 8 + 4 + 2 * 32 = 76 for the legs, 12 for LAPS, 20 for
    // Wind and 24 for OFST, together 136. Each section has 8 bytes of tag and length, and a plain
    // leg is such a section with a 24-byte record.
    EXPECT_EQ(file.size(), 136u);
    EXPECT_EQ(file, defaultCourseBytes());
    EXPECT_TRUE(dir.exists("Rider Performance"));
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(CourseFile, SectionsComeInTheirOrderWithTheTextsThatAreSet)
{
    // No name is set at first, so the first list of tags has no Name. Description and creator come
    // after LAPS, whatever the order of the setter calls.
    _Course course;
    course.Tidy();
    course.AppendLeg(STREIGHT, 250.0f, 0.0f, 0.0f);
    course.AppendLeg(CURVE, 40.0f, 0.03f, 30.0f);
    course.SetDescription("rolling");
    course.SetCreator("coach");
    std::string file = saved(course, "texts.3dc");
    EXPECT_EQ(topTags(file), (std::vector<std::string>{"R_LG", "LAPS", "Desc", "CRTR", "Wind", "OFST"}));
    // Lead-in legs keep their negative start; legs after the start line are written with 0.
    const size_t legs = findSection(file, "R_LG");
    // Four legs: the two of the lead-in that Tidy makes and the two appended here.
    EXPECT_EQ(getI32(file, legs), 4);
    // The offset skips the leg count (4), the leg's own tag and length (8) and the 20 bytes of its
    // record that come before the start. The next check first steps over the two lead-in legs of
    // 32 bytes each.
    EXPECT_EQ(getF32(file, legs + 4 + 8 + 20), -10.0f);
    EXPECT_EQ(getF32(file, legs + 4 + 2 * 32 + 8 + 20), 0.0f);

    // A name is written once one is set, even an empty one.
    course.SetName("");
    // This is the name of the working copy of the last course. A save under it must not rename the
    // course, so the empty name is still there afterwards, unlike after the save as "Hill
    // Climb.3dc" below.
    file = saved(course, "Lastcrs.3dc");
    EXPECT_EQ(topTags(file), (std::vector<std::string>{"R_LG", "LAPS", "Name", "Desc", "CRTR", "Wind", "OFST"}));
    EXPECT_EQ(course.Name(), "");
    // Saving under another course name takes that name.
    saved(course, "Hill Climb.3dc");
    EXPECT_EQ(course.Name(), "Hill Climb.3dc");
}

TEST_F(CourseFile, KeptStartPointsAndProfilesRoundTripInExtendedRecords)
{
    _Course course;
    course.Tidy();
    CourseLeg* leg = course.AppendLeg(STREIGHT, 100.0f, 0.02f, 0.0f);
    // Either flag is enough for the longer sec2 record; with both set, the start point and the
    // elevation profile have to share one record without shifting each other.
    leg->m_Flags |= LEG_KEEP_START_POINT | LEG_KEEP_PROFILE;
    leg->m_StartPoint = {1.5f, 2.0f, -3.0f};
    leg->m_Reserved = 7.25f;
    // Build runs after the flags and the start point are set, so that it works from them. The
    // divisions and elevations noted next are what the file has to give back.
    leg->Build();
    const int divisions = leg->m_Divisions;
    const std::vector<float> elevation = leg->m_Elevation;
    const std::string file = saved(course, "kept.3dc");
    EXPECT_EQ(topTags(file)[0], "RLG2");
    const size_t legs = findSection(file, "RLG2");
    // An RLG2 section can hold both sorts of record. The two lead-in legs keep nothing and stay
    // plain "sec " records of 32 bytes, so the first extended one is found 64 bytes after the leg
    // count.
    EXPECT_EQ(file.substr(legs + 4, 4), "sec ");
    EXPECT_EQ(file.substr(legs + 4 + 2 * 32, 4), "sec2");

    _Course back;
    ASSERT_TRUE(back.Load("kept.3dc"));
    CourseLeg* read = back.FirstLegAtStart();
    ASSERT_NE(read, nullptr);
    // The two keep flags are the lowest two bits of the flag word, so the mask 3 looks at just
    // these and ignores whatever else the reader sets.
    EXPECT_EQ(read->m_Flags & 3u, 3u);
    EXPECT_EQ(read->m_StartPoint.x, 1.5f);
    EXPECT_EQ(read->m_StartPoint.z, -3.0f);
    EXPECT_EQ(read->m_Divisions, divisions);
    // Exact equality is meant: the elevations are stored as floats, so a kept profile must come
    // back bit for bit. A profile computed anew from the grade could differ in the last digits.
    EXPECT_EQ(read->m_Elevation, elevation);
    EXPECT_EQ(read->m_Reserved, 7.25f);
}

TEST_F(CourseFile, ClosedLoopWithPerformanceRoundTrips)
{
    const int n = 5;
    // The file is written with a forward slash and loaded with a backslash, so the test also shows
    // that Load accepts both separators.
    dir.write("Rider Performance/ride.3dp", loopWithPerformance(n));

    _Course course;
    ASSERT_TRUE(course.Load("Rider Performance\\ride.3dp"));
    EXPECT_TRUE(course.IsClosed());
    EXPECT_EQ(course.GetLaps(), 3);
    EXPECT_TRUE(course.HasPerformance());
    // A loaded ride goes into slot 1 and leaves slot 0 alone. The assertion comes before the slot
    // is looked into, since the checks after it index into its lists.
    ASSERT_TRUE(course.HasPerf(1));
    EXPECT_FALSE(course.HasPerf(0));
    // A reference into the course, not a copy. It is still used for the comparison after the save,
    // so course must not be loaded again or changed before that.
    const PerfSlot& slot = course.GetPerfSlot(1);
    expectSamePoints(slot.points, samplePoints(n));
    EXPECT_STREQ(slot.header.name, "Ann Rider");
    ASSERT_EQ(slot.gearing.size(), 5u);
    EXPECT_EQ(GearingEntry::FromWord(slot.gearing[2]).gear, 62);
    EXPECT_EQ(GearingEntry::FromWord(slot.gearing[2]).rear, 17);
    ASSERT_EQ(slot.calories.size(), 5u);
    EXPECT_EQ(slot.calories[4], 2.0f);
    // Noted before the save, as the second course is compared with these.
    const float length = course.GetLength();
    const int legs = course.LegCount();

    // Saved with its performance and read again: the same course, the same ride.
    ASSERT_TRUE(course.Save("again.3dp", 1));
    const std::string file = dir.read("again.3dp");
    // The performance sections come before the legs when a ride is saved. Name is there although
    // nobody called SetName, because loading gives the course a name.
    EXPECT_EQ(topTags(file), (std::vector<std::string>{"perf", "GEAR", "CALS", "R_LG", "LAPS", "Name", "Wind", "OFST"}));
    _Course back;
    ASSERT_TRUE(back.Load("again.3dp"));
    EXPECT_TRUE(back.IsClosed());
    EXPECT_EQ(back.LegCount(), legs);
    // The length gets a small tolerance, unlike the samples, because it is a sum over legs that
    // are built again on reading.
    EXPECT_NEAR(back.GetLength(), length, 1e-3f);
    expectSamePoints(back.GetPerfSlot(1).points, slot.points);
    EXPECT_EQ(back.GetPerfSlot(1).gearing, slot.gearing);
    EXPECT_EQ(back.GetPerfSlot(1).calories, slot.calories);
    EXPECT_EQ(std::memcmp(back.GetPerfHeader(1), &slot.header, sizeof(PerfHeader)), 0);

    // A slot without samples writes no performance sections; a changed course forgets the ride.
    ASSERT_TRUE(back.Save("bare.3dc", 0));
    EXPECT_EQ(topTags(dir.read("bare.3dc"))[0], "R_LG");
    back.UndoLastLeg();
    EXPECT_FALSE(back.HasPerf(-1));
}

TEST_F(CourseFile, PerformanceSlotsAndTheRiderOfAHeader)
{
    dir.write("ride.3dp", loopWithPerformance(3));
    _Course course;
    ASSERT_TRUE(course.Load("ride.3dp"));

    // The opposite of the fixture's default, so that a flag left on metric by GetPerfRider would
    // be noticed. The height and weight expected below are still the header's own metric values.
    g_metricUnits = false;
    RiderData rider;
    ASSERT_TRUE(course.GetPerfRider(1, rider));
    EXPECT_FALSE(g_metricUnits); // forced metric only while the header is copied
    EXPECT_STREQ(rider.m_Name, "Ann Rider");
    EXPECT_TRUE(rider.m_Female);
    EXPECT_EQ(rider.m_Age, 34);
    EXPECT_FLOAT_EQ(rider.m_Height, 1.68f);
    EXPECT_FLOAT_EQ(rider.m_Weight, 61.5f);
    EXPECT_EQ(rider.m_LowerHr, 95);
    EXPECT_EQ(rider.m_UpperHr, 185);
    EXPECT_FLOAT_EQ(static_cast<float>(rider.m_DragFactor), 0.9f);
    EXPECT_EQ(rider.m_Ftp, 250.0f);

    course.ClearPerf(1);
    EXPECT_FALSE(course.HasPerf(-1));
    // A cleared slot still has a header that can be asked for, and it carries the current format
    // number, 2, rather than 0.
    EXPECT_EQ(course.GetPerfHeader(1)->format, 2);
}

TEST_F(CourseFile, AHeaderAgeAboveTheRidersLimitIsHeldThere)
{
    PerfHeader h = sampleHeader(2);
    // The age is a single byte in the header, so a file can hold up to 255. Read into a rider, 200
    // becomes the limit of 120.
    h.age = 200;
    dir.write("old.3dp", withSections(defaultCourseBytes(), perfSection(h, samplePoints(2))));
    _Course course;
    ASSERT_TRUE(course.Load("old.3dp"));
    RiderData rider;
    // The rider is filled from the header although HasPerf says no for this course: the two go by
    // different conditions.
    course.GetPerfRider(1, rider);
    EXPECT_EQ(rider.m_Age, 120);
    // The default course is not complete (no finish), so it holds no performance to ride.
    EXPECT_FALSE(course.HasPerf(1));
}

TEST_F(CourseFile, EncipheredBodiesAreReadInMemoryAndKeptForTheLastCourse)
{
    _Course plain;
    buildUTurns(plain);
    // The finish makes the course complete. It is added before the save so that the enciphered
    // file holds a whole course.
    ASSERT_TRUE(plain.AddFinish());
    std::string file = saved(plain, "plain.3dc");
    // The version is a little-endian word, so changing its lowest byte turns 6 into 7. Version 7
    // marks a file whose body may be enciphered.
    file[0] = 7;
    // The version word stays readable and the bytes after it are changed, which is why the version
    // can be checked on the enciphered file directly.
    const std::string enciphered = cryptBody(file);
    dir.write("secret.3dc", enciphered);
    EXPECT_TRUE(_Course::IsBodyEnciphered("secret.3dc"));

    _Course course;
    ASSERT_TRUE(course.Load("secret.3dc"));
    EXPECT_EQ(course.GetVersion(), 7);
    // The leg count shows that the body was deciphered: read as it stands, its first tag would not
    // be that of a leg section.
    EXPECT_EQ(course.LegCount(), plain.LegCount());
    EXPECT_EQ(dir.read("secret.3dc"), enciphered); // reading never rewrites the file

    // The working copy of the last course stays enciphered; any other name is written plain.
    ASSERT_TRUE(course.Save("LastCrs.3dc", -1));
    const std::string last = dir.read("LastCrs.3dc");
    EXPECT_EQ(getI32(last, 0), 7);
    EXPECT_TRUE(_Course::IsBodyEnciphered("LastCrs.3dc"));
    EXPECT_EQ(cryptBody(last).substr(4, 4), "R_LG");
    ASSERT_TRUE(course.Save("copy.3dc", -1));
    EXPECT_EQ(getI32(dir.read("copy.3dc"), 0), 6);
    _Course again;
    ASSERT_TRUE(again.Load("LastCrs.3dc"));
    EXPECT_EQ(again.LegCount(), plain.LegCount());

    // A version-7 file whose body is plain (any plain first tag, "RLG2" too) is read as it is.
    _Course kept;
    kept.Tidy();
    // A single kept start point is enough for the legs to be written as RLG2, which gives a plain
    // body with the less common first tag. Its version byte is then set to 7, so only the tag can
    // show that nothing is enciphered.
    kept.FirstLeg()->m_Flags |= LEG_KEEP_START_POINT;
    std::string rlg2 = saved(kept, "rlg2.3dc");
    rlg2[0] = 7;
    dir.write("rlg2.3dc", rlg2);
    EXPECT_FALSE(_Course::IsBodyEnciphered("rlg2.3dc"));
    ASSERT_TRUE(course.Load("rlg2.3dc"));
    EXPECT_EQ(course.LegCount(), 2);

    // A version-6 working copy of the last course is written as 6, not as the version it came in.
    _Course legacy;
    // The words after the version are 0, the leg count among them, so this old file brings in
    // hardly more than its version. The save that follows must write 6 and not carry the 4 over.
    dir.write("v4.3dc", ints({4, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(legacy.Load("v4.3dc"));
    ASSERT_TRUE(legacy.Save("lastcrs.3dc", -1));
    EXPECT_EQ(getI32(dir.read("LastCrs.3dc"), 0), 6); // the same file: names match ignoring case

    // CryptBody is its own inverse.
    ASSERT_TRUE(_Course::CryptBody("copy.3dc"));
    EXPECT_NE(topTags(dir.read("copy.3dc"))[0], "R_LG");
    ASSERT_TRUE(_Course::CryptBody("copy.3dc"));
    EXPECT_EQ(topTags(dir.read("copy.3dc"))[0], "R_LG");
}

namespace {

// A file of the oldest versions: header, legs (type, length, grade %, bend), closed flag, the two
// skipped tables, and for versions 3 to 5 the heart-rate limits and the samples.
std::string legacyFile(int32_t version, int32_t closed, std::initializer_list<std::array<float, 4>> legs,
                       int recordSize, int samples)
{
    // The fourth word is the number of legs. The closed flag stands here and once more after the
    // legs.
    std::string s = ints({version, closed, 99, static_cast<int32_t>(legs.size())});
    for (const auto& leg : legs)
        s += ints({static_cast<int32_t>(leg[0])}) + floats({leg[1], leg[2], leg[3]});
    // The skipped tables are filled with bytes that are not 0. A reader that steps over too few of
    // them would take a number such as 0x01010101 for a count and fail, where zeros would let the
    // mistake pass.
    s += ints({closed, 2}) + std::string(16, '\x01') + ints({1, 1}) + std::string(48, '\x02') + ints({1}) +
         std::string(76, '\x03');
    if (version >= 3) {
        s += ints({90, 180, samples});
        const std::vector<PerfPoint> points = samplePoints(samples);
        for (const PerfPoint& p : points) {
            uint8_t b[48];
            p.Encode(b);
            // The older records are the current one cut short, so the point is encoded in full and
            // only its first 20 or 24 bytes are kept. For this the fields of old files have to
            // stay at the front of the record.
            s.append(reinterpret_cast<char*>(b), static_cast<size_t>(recordSize));
        }
    }
    return s;
}

} // namespace

TEST_F(CourseFile, OldestVersionsAreReadWithTheCurrentRider)
{
    // These files hold samples but no rider. The name and age in the slot's header therefore come
    // from the rider set on the course before Load.
    RiderData rider;
    rider.SetName("Old Timer");
    rider.SetAge(61);
    struct Case {
        int32_t version;
        int recordSize;
        bool kxpf;
    };
    // The record size is not stored in the file; the reader has to tell it from the version.
    // Version 3 has 20 bytes per sample, versions 4 and 5 have 24.
    for (const Case c : {Case{3, 20, false}, Case{4, 24, false}, Case{5, 24, false}}) {
        SCOPED_TRACE(c.version);
        dir.write("old.3dc", legacyFile(c.version, 0, {{0, 100, 2, 0}, {2, 50, -1, 0.0392699f}, {-1, 10, 0, 0}},
                                        c.recordSize, 4));
        _Course course;
        course.SetCurrentRider(&rider);
        ASSERT_TRUE(course.Load("old.3dc"));
        EXPECT_EQ(course.GetVersion(), c.version);
        // Lead-in, the two legs, the finish marker and the rest of the finish leg.
        EXPECT_EQ(course.CountRealLegs(), 2);
        ASSERT_NE(course.FinishMarker(), nullptr);
        // The old finish leg, type -1, starts where the two legs end: 100 + 50 = 150.
        EXPECT_FLOAT_EQ(course.FinishMarker()->m_StartDistance, 150.0f);
        CourseLeg* curve = course.NextLeg(course.FirstLegAtStart());
        // The old files give the grade in percent, so -1 in the file becomes the fraction -0.01.
        EXPECT_FLOAT_EQ(curve->m_Grade, -0.01f);
        // The bend in the file, 0.0392699, is 2.25 degrees in radians. It comes back as -22.5, ten
        // times as much and with the sign turned.
        EXPECT_NEAR(curve->m_Bend, -22.5f, 1e-3f);
        EXPECT_EQ(countKind(course, FINISH), 2);

        // The samples of the old versions go into slot 0, while those of a perf section go into
        // slot 1.
        const PerfSlot& slot = course.GetPerfSlot(0);
        EXPECT_STREQ(slot.header.name, "Old Timer");
        EXPECT_EQ(slot.header.age, 61);
        // The heart-rate limits are the exception in this header: they are in the file, 90 and
        // 180, and take precedence over the rider's.
        EXPECT_EQ(slot.header.lowerHr, 90);
        EXPECT_EQ(slot.header.upperHr, 180);
        ASSERT_EQ(slot.Count(), 4);
        EXPECT_EQ(slot.points[3].watts, 203);
        EXPECT_EQ(slot.points[3].distance, 0.03f);
        // The torqline bytes are the 21st and 22nd of a sample. The 24-byte records have them, and
        // in the 20-byte ones they read as 0.
        EXPECT_EQ(slot.points[3].torqlineRight, c.recordSize == 24 ? 70 : 0);
        EXPECT_EQ(slot.points[3].bars[5], 0);
        EXPECT_TRUE(course.HasPerf(0));
        EXPECT_TRUE(course.HasPerformance());
    }

    // Version 0 to 2 files have no samples; a course without a finish gets one and a run-out.
    dir.write("v2.3dc", legacyFile(2, 0, {{0, 100, 0, 0}}, 0, 0));
    _Course course;
    ASSERT_TRUE(course.Load("v2.3dc"));
    EXPECT_FALSE(course.HasPerf(-1));
    EXPECT_FALSE(course.HasPerformance());
    ASSERT_NE(course.FinishMarker(), nullptr);
    EXPECT_FLOAT_EQ(course.FinishMarker()->m_StartDistance, 100.0f);
    EXPECT_EQ(countKind(course, FINISH), 2);

    // Samples cut short: both slots are cleared and the file counts as damaged.
    std::string cut = legacyFile(4, 0, {{0, 100, 0, 0}}, 24, 3);
    // The last of three 24-byte samples loses 10 bytes, so two whole ones could still be read.
    // They are dropped all the same, as the next check shows.
    cut.resize(cut.size() - 10);
    dir.write("cut.3dc", cut);
    EXPECT_FALSE(course.Load("cut.3dc"));
    EXPECT_FALSE(course.HasPerf(-1));
    EXPECT_FLOAT_EQ(course.FinishMarker()->m_StartDistance, 100.0f);
}

TEST_F(CourseFile, VersionFiveWithOtherSoftwaresFirstSectionIsSectioned)
{
    const std::string body = defaultCourseBytes().substr(4);
    // Version 5 is normally the old flat layout, where a leg count would be expected. Here a tag
    // follows the version word, and the file has to be read as sections, with the KXPF one passed
    // over.
    dir.write("k.3dc", ints({5}) + section("KXPF", ints({1, 2, 3})) + body);
    _Course course;
    ASSERT_TRUE(course.Load("k.3dc"));
    EXPECT_EQ(course.GetVersion(), 5);
    EXPECT_EQ(course.LegCount(), 2);
}

TEST_F(CourseFile, SectionsOnlyReadSetTheirValues)
{
    const std::string extra =
        section("SSTR", floats({125.0f})) + section("OFST", floats({1, 2, 3, 4})) +
        section("_CRS", ints({2}) + floats({100, 0.02f, 9}) + floats({50, -0.01f, 9})) +
        section("Wind", ints({3}) + floats({60, -20, 5}));
    std::string file = defaultCourseBytes();
    // Wind and OFST are the last two sections, so cutting at the Wind tag removes both and leaves
    // the version, the legs and the laps.
    file = file.substr(0, file.find("Wind") - 0) + extra; // the default course's own Wind and OFST replaced
    dir.write("s.3dc", file);
    _Course course;
    ASSERT_TRUE(course.Load("s.3dc"));
    EXPECT_EQ(course.GetStartFrom(), 125.0f);
    EXPECT_EQ(course.Offsets()[3], 4.0f);
    EXPECT_TRUE(course.HasCrsTable());
    // The table holds lengths with their grades: the first entry covers 0 to 100 and the second
    // 100 to 150. Position 120 is in the second, so the grade is -0.01.
    EXPECT_FLOAT_EQ(course.CrsGradeAt(120.0f), -0.01f);
    // More winds than legs: every leg takes one, the rest are ignored; above 50 is held at 50.
    EXPECT_EQ(course.FirstLeg()->m_Wind, 50.0f);
    EXPECT_EQ(course.LastLeg()->m_Wind, -20.0f);

    // Written back: the start distance and the offsets, but never the table.
    const std::string back = saved(course, "s2.3dc");
    EXPECT_EQ(topTags(back), (std::vector<std::string>{"R_LG", "LAPS", "Name", "Wind", "OFST", "SSTR"}));
}

TEST_F(CourseFile, AFinishRecordWithoutItsSegmentTypeIsReadAsACurve)
{
    // The fifth value of a record is the segment type: 11 on the START leg, 0 on this finish. With
    // 0 the kind FINISH alone is not enough, and the leg is read as a curve.
    dir.write("f.3dc", ints({6}) + section("R_LG", ints({3}) + section("sec ", legRecord(STREIGHT, 6, 0, 0, 0, -10)) +
                                                       section("sec ", legRecord(START, 4, 0, 0, 11, -4)) +
                                                       section("sec ", legRecord(FINISH, 30, 0, 0, 0, 0))));
    _Course course;
    ASSERT_TRUE(course.Load("f.3dc"));
    EXPECT_EQ(course.LastLeg()->m_Kind, CURVE);
}

TEST_F(CourseFile, DamagedPerformanceSectionsLeaveTheSlotEmpty)
{
    const std::string course = defaultCourseBytes();
    PerfHeader unknown = sampleHeader(2);
    unknown.format = 3;
    // The header promises 50 samples, 50 * 48 = 2400 bytes, while the section holds two of them,
    // 96 bytes. The count has to be checked against the section before anything is read with it.
    PerfHeader tooMany = sampleHeader(50);
    struct Case {
        const char* what;
        std::string sections;
    };
    const Case cases[] = {
        {"unknown format", perfSection(unknown, samplePoints(2))},
        {"more samples than the section holds", perfSection(tooMany, samplePoints(2))},
        {"negative count", perfSection(sampleHeader(-1), {})},
        {"shorter than a header", section("perf", ints({2, 0, 0}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("p.3dp", withSections(course, c.sections));
        _Course loaded;
        // A damaged performance does not spoil the course: Load still gives true and the legs are
        // there. Damage in the leg section is treated otherwise and makes Load fail.
        EXPECT_TRUE(loaded.Load("p.3dp"));
        EXPECT_EQ(loaded.GetPerfSlot(1).Count(), 0);
        EXPECT_EQ(loaded.LegCount(), 2); // the rest of the file is read
    }

    // Gearing and calories that do not match the samples are not taken.
    const std::string points = perfSection(sampleHeader(3), samplePoints(3));
    // The two sections are wrong in different ways. GEAR is consistent in itself but has 2 entries
    // for 3 samples; CALS holds 3 values but claims 40.
    dir.write("g.3dp", withSections(course, points + section("GEAR", ints({2, 1, 2})) +
                                                section("CALS", ints({40}) + floats({1, 2, 3}))));
    _Course loaded;
    ASSERT_TRUE(loaded.Load("g.3dp"));
    // The samples are counted instead of asking HasPerf, which would give false here because the
    // course has no finish.
    EXPECT_EQ(loaded.GetPerfSlot(1).Count(), 3);
    EXPECT_TRUE(loaded.GetPerfSlot(1).gearing.empty());
    EXPECT_TRUE(loaded.GetPerfSlot(1).calories.empty());
}

TEST_F(CourseFile, DamagedFilesGiveFalseWithTheirMessage)
{
    const std::string good = defaultCourseBytes();
    std::string lengthPastTheEnd = good;
    // Byte 8 is the lowest byte of the first section's length, after the version and the tag. The
    // true length 68 becomes 127; the body starts at byte 12, so it would end at 139 in a file of
    // 136 bytes.
    lengthPastTheEnd[8] = 0x7F; // the leg section claims more than the file holds
    struct Case {
        const char* what;
        std::string file;
    };
    // Each file is wrong in one respect, so that its case can fail for that reason. Some values
    // are proper numbers and still refused: they are finite but beyond the reach of 10,000 km or
    // the limit for a grade. In the last case a start at 9,500 km is within reach, and the leg of
    // 1,000 km after it leads beyond.
    const Case cases[] = {
        {"cut short", good.substr(0, 60)},
        {"a section length past the end", lengthPastTheEnd},
        {"no version word", "\x06"},
        {"a leg of length 0", ints({6}) + section("R_LG", ints({1}) + section("sec ", legRecord(2, 0, 0, 0, 0, 0)))},
        {"a leg length that is not a number",
         ints({6}) + section("R_LG", ints({1}) + section("sec ", legRecord(2, NAN, 0, 0, 0, 0)))},
        {"an infinite grade", ints({6}) + section("R_LG", ints({1}) + section("sec ", legRecord(2, 5, INFINITY, 0, 0, 0)))},
        {"an unknown leg kind", ints({6}) + section("R_LG", ints({1}) + section("sec ", legRecord(9, 5, 0, 0, 0, 0)))},
        {"a profile of one division point",
         ints({6}) + section("RLG2", ints({1}) + section("sec2", legRecord(2, 5, 0, 0, 0, 0) + ints({2, 1}) +
                                                                     floats({0, 0, 0})))},
        {"a profile longer than its record",
         ints({6}) + section("RLG2", ints({1}) + section("sec2", legRecord(2, 5, 0, 0, 0, 0) + ints({2, 1000}) +
                                                                     floats({0, 0, 0})))},
        {"a wind that is not a number", good.substr(0, good.find("Wind")) + section("Wind", ints({1}) + floats({NAN}))},
        {"more legs than the section holds", ints({6}) + section("R_LG", ints({5}) + section("sec ", legRecord(2, 5, 0, 0, 0, 0)))},
        {"no leg section", ints({6}) + section("LAPS", ints({1})) + section("OFST", floats({0, 0, 0, 0}))},
        {"a grade of 1e30", ints({6}) + section("R_LG", ints({1}) + section("sec ", legRecord(2, 5, 1e30f, 0, 0, 0)))},
        {"a start far before the start line",
         ints({6}) + section("R_LG", ints({1}) + section("sec ", legRecord(2, 5, 0, 0, 0, -1e30f)))},
        {"a kept start point beyond reach",
         ints({6}) + section("RLG2", ints({1}) + section("sec2", legRecord(2, 5, 0, 0, 0, 0) + ints({1}) +
                                                                     floats({-3.0e38f, 0, 0, 0})))},
        {"a kept height beyond reach",
         ints({6}) + section("RLG2", ints({1}) + section("sec2", legRecord(2, 5, 0, 0, 0, 0) + ints({1}) +
                                                                     floats({0, 2.0e8f, 0, 0})))},
        {"a kept profile beyond reach",
         ints({6}) + section("RLG2", ints({1}) + section("sec2", legRecord(2, 5, 0, 0, 0, 0) + ints({2, 2}) +
                                                                     floats({0, 0, 1e30f, 0, 0})))},
        {"legs that run beyond 10,000 km", [] {
             // Each leg of 1,000 km is within the limit by itself; eleven together make 11,000 km.
             // This shows that the sum is checked and not just the single leg.
             std::string legs = ints({11});
             for (int i = 0; i < 11; ++i)
                 legs += section("sec ", legRecord(2, 1.0e6f, 0, 0, 0, 0));
             return ints({6}) + section("R_LG", legs);
         }()},
        {"legs that reach beyond 10,000 km from a kept start point",
         ints({6}) + section("RLG2", ints({2}) + section("sec2", legRecord(2, 5, 0, 0, 0, 0) + ints({1}) +
                                                                     floats({0, 0, 9.5e6f, 0})) +
                             section("sec ", legRecord(2, 1.0e6f, 0, 0, 0, 0)))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("bad.3dc", c.file);
        _Course course;
        EXPECT_FALSE(course.Load("bad.3dc"));
        // What is wrong is said with the file: "Cannot read "<path>": <why>."
        const std::string start = "Cannot read \"" + dir.file("bad.3dc") + "\": ";
        // rfind with position 0 can only match at the very beginning, so this tests for a prefix
        // without searching the whole text.
        EXPECT_EQ(course.Message().rfind(start, 0), 0u) << course.Message();
        // The reason itself is left open, but it has to have more than five characters, so a bare
        // prefix with a full stop would not pass.
        EXPECT_GT(course.Message().size(), start.size() + 5) << course.Message();
        EXPECT_EQ(course.Message().back(), '.');
        // What was read stays, and the course has at least its lead-in.
        EXPECT_GE(course.LegCount(), 1);
    }

    _Course course;
    // A version no file carries is refused with the file's fault, never as the program's.
    for (int32_t version : {9, -1, INT32_MIN}) {
        SCOPED_TRACE(version);
        // The body is the intact one of the good file, so the version is the one thing that can be
        // refused.
        dir.write("v.3dc", ints({version}) + good.substr(4));
        EXPECT_FALSE(course.Load("v.3dc"));
        EXPECT_EQ(course.Message(), "Unknown version " + std::to_string(version) + " of \"" + dir.file("v.3dc") + "\".");
        EXPECT_EQ(course.LegCount(), 2); // the default lead-in
    }
    EXPECT_FALSE(dir.exists("fatal.log"));

    EXPECT_FALSE(course.Load("missing.3dc"));
    EXPECT_EQ(course.Message(), "Cannot open \"" + dir.file("missing.3dc") + "\".");
    // The same course object has been through the failed loads above. A failed open also leaves it
    // with the default lead-in of two legs, not empty.
    EXPECT_EQ(course.LegCount(), 2);
}

TEST_F(CourseFile, FilesThatMustNotOccurEndWithAFatalError)
{
    const std::string good = defaultCourseBytes();
    struct Case {
        const char* what;
        std::string file;
        // The line number that the fatal error reports. It is a fixed value which tells the fatal
        // ends apart, so each case shows that its own one was reached and not just some fatal
        // error.
        int line;
    };
    const Case cases[] = {
        {"two gearing sections", withSections(good, section("GEAR", ints({0})) + section("GEAR", ints({0}))), 1172},
        {"two calorie sections", withSections(good, section("CALS", ints({0})) + section("CALS", ints({0}))), 1200},
        {"a leg section without legs", ints({6}) + section("R_LG", ints({0})), 1128},
        {"an unknown section", withSections(good, section("ABCD", ints({0}))), 1327},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("f.3dc", c.file);
        _Course course;
        try {
            course.Load("f.3dc");
            // Reached only if Load returned. Without this a file that is quietly accepted would
            // pass the test.
            ADD_FAILURE() << "no fatal error";
        } catch (const fatalError& e) {
            EXPECT_STREQ(e.GetFile(), "_course");
            EXPECT_EQ(e.GetLine(), c.line);
        }
    }
}

TEST_F(CourseFile, AFailedSaveKeepsThePreviousFile)
{
    _Course course;
    course.Tidy();
    EXPECT_FALSE(course.Save("no such folder\\x.3dc", -1));
    ASSERT_EQ(boxes.count(), 1u);
    // The backslash of the given name appears as a slash in the message, and the path is the full
    // one.
    EXPECT_EQ(boxes.shown()[0].text, "Can't open " + dir.file("no such folder/x.3dc"));
    EXPECT_EQ(boxes.shown()[0].caption, "Error");

    // A write refused part-way (a file-size limit, as on a full disk): the save fails, the old
    // file stays, and no temporary is left beside it.
    const std::string name = "kept.3dc";
    dir.write(name, "previous");
    {
        // The default course needs 136 bytes, so a limit of 16 lets the file be opened and then
        // stops the write. The inner block lifts the limit again before the checks read files and
        // write their own output.
        testsupport::FileSizeLimit limit(16);
        EXPECT_FALSE(course.Save(name.c_str(), -1));
    }
    EXPECT_EQ(dir.read(name), "previous");
    EXPECT_EQ(boxes.count(), 2u);
    // The star after the name also catches a temporary named after the file with something added.
    // The list must be the old file alone.
    EXPECT_EQ(platform::sys::listFiles(dir.path(), "kept.3dc*"), std::vector<std::string>{name});
}

// A save without a box says what became of it and why a file could not be written; one asked to
// keep a file there writes only a new file.
TEST_F(CourseFile, SaveFileTellsWhyAndCanKeepAFileThere)
{
    _Course course;
    course.Tidy();
    // The names prepared here stand in the way of a save in different manners: a file that may be
    // kept, a plain file used as a folder, and a folder that has the name of the course.
    dir.write("taken.3dc", "an earlier course");
    dir.write("plain", "a file where a folder should be");
    platform::sys::makeDirectory(dir.file("folder.3dc"));
    const struct {
        const char* name;
        bool keep;
        _Course::SaveResult::Outcome outcome;
        const char* reason; // the end of the error
    } cases[] = {
        {"new.3dc", true, _Course::SaveResult::Saved, ""},
        {"taken.3dc", true, _Course::SaveResult::Exists, ""},
        {"folder.3dc", false, _Course::SaveResult::CannotWrite, ": Is a directory"},
        {"plain\\x.3dc", false, _Course::SaveResult::CannotWrite, ": Not a directory"},
        {"plain\\x.3dc", true, _Course::SaveResult::CannotWrite, ": Not a directory"},
        {"", false, _Course::SaveResult::CannotWrite, ": No such file or directory"},
    };
    // The cases share one course and one directory and run in order. new.3dc does not exist until
    // the first of them writes it, so it cannot be listed twice with Saved expected.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const _Course::SaveResult r = course.SaveFile(c.name, -1, c.keep);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.saved(), c.outcome == _Course::SaveResult::Saved);
        if (c.outcome == _Course::SaveResult::CannotWrite) {
            // The start and the end of the error are checked apart from each other: the path
            // changes with the temporary directory, while the reason is the system's own text for
            // the error.
            EXPECT_EQ(r.error.rfind("Can't open " + r.path + ": ", 0), 0u) << r.error;
            EXPECT_EQ(r.error.substr(r.error.size() - std::strlen(c.reason)), c.reason) << r.error;
        } else {
            EXPECT_EQ(r.error, "");
        }
    }
    // With keep set, Exists means that nothing was written, so the earlier content must still be
    // there.
    EXPECT_EQ(dir.read("taken.3dc"), "an earlier course");
    EXPECT_TRUE(course.Load("new.3dc")) << course.Message();
    {
        testsupport::FileSizeLimit limit(16);
        const _Course::SaveResult r = course.SaveFile("big.3dc", -1);
        EXPECT_EQ(r.outcome, _Course::SaveResult::CannotWrite);
        EXPECT_EQ(r.path, dir.file("big.3dc"));
        // A write that breaks off part-way is reported with the same "Can't open" as a file that
        // cannot be opened; the system's reason after it makes the difference.
        EXPECT_EQ(r.error, "Can't open " + r.path + ": File too large");
    }
    // SaveFile reports through its result alone. The failures above would each have raised a box
    // if made through Save.
    EXPECT_EQ(boxes.count(), 0u) << "no box";
}

TEST_F(CourseFile, SaveTracesIntoTheCoursesLog)
{
    _Course course;
    course.Tidy();
    {
        // The inner block ends the logger before the file is read, so that the lines are written
        // out by then.
        Logger log("trace.log");
        course.SetLog(&log);
        ASSERT_TRUE(course.Save("t.3dc", -1));
        // The course outlives the logger and was given its address, so the pointer is taken back
        // before the logger goes.
        course.SetLog(nullptr);
    }
    const std::string text = dir.read("trace.log");
    // The traced size, 136, is that of a tidied course without a name. The lines are looked for
    // one by one, so others may stand between them.
    for (const char* line : {"_Course::Save: t.3dc, -1\n", "_Course::Save: 2\n", "_Course::Save: 5\n",
                             "_Course::Save: 7\n", "_Course::Save: 8, size = 136\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST_F(CourseFile, NewerFilePicksTheFileWrittenLast)
{
    // With neither file there, the result is empty and not one of the two names. With just one
    // there, that one is given without comparing times.
    EXPECT_FALSE(newerFile("a.3dc", "b.3dp").has_value());
    dir.write("b.3dp", "b");
    EXPECT_EQ(newerFile("a.3dc", "b.3dp"), dir.file("b.3dp"));
    dir.write("a.3dc", "a");
    EXPECT_EQ(newerFile("a.3dc", "nothing.3dp"), dir.file("a.3dc"));
    using namespace std::chrono_literals;
    // The times are set by hand because two files written one after the other can get the same
    // time stamp. Ten seconds either way is more than a coarse file system clock rounds off.
    const auto now = std::filesystem::file_time_type::clock::now();
    std::filesystem::last_write_time(dir.file("a.3dc"), now - 10s);
    std::filesystem::last_write_time(dir.file("b.3dp"), now);
    EXPECT_EQ(newerFile("a.3dc", "b.3dp"), dir.file("b.3dp"));
    std::filesystem::last_write_time(dir.file("a.3dc"), now + 10s);
    EXPECT_EQ(newerFile("a.3dc", "b.3dp"), dir.file("a.3dc"));
}

TEST_F(CourseFile, DumpListsTheLegsInTheDumpsUnits)
{
    _Course metric(true);
    metric.Tidy();
    metric.SetName("Dumped");
    metric.AppendLeg(STREIGHT, 100.0f, 0.05f, 0.0f);
    ASSERT_TRUE(metric.AddFinish());
    const std::string text = metric.DumpText(false);
    // The version is 0 because this course was neither loaded nor given one. The length leaves out
    // the lead-in and the finish: 100 m, which is 0.062 miles and prints as 0.06.
    EXPECT_EQ(text.rfind("dump of Dumped\nversion = 0\nnumber of REAL Sections = 1\n"
                         "length = 100.00 meters (0.06 miles)\n",
                         0),
              0u);
    EXPECT_NE(text.find("STREIGHT (lead in)\n"), std::string::npos);
    // The appended leg has number 2, as the two lead-in legs come first and counting starts at 0.
    // The grade is held as the fraction 0.05 and printed in percent.
    EXPECT_NE(text.find("   2    2     0.0   100.0    5.00%"), std::string::npos);
    EXPECT_NE(text.find("FINISH (lead out)\n\n"), std::string::npos);
    EXPECT_NE(text.find("  1   100.000"), std::string::npos);

    _Course feet(false);
    feet.Tidy();
    feet.AppendLeg(STREIGHT, 100.0f, 0.0f, 0.0f);
    // The course was made with false and prints feet: 100 m * 3.2808 = 328.1. Its legs are still
    // given in metres, so the flag concerns the dump and not AppendLeg.
    EXPECT_NE(feet.DumpText(false).find("   2    2     0.0   328.1"), std::string::npos);
    EXPECT_NE(feet.DumpText(false).find("dump of ???\n"), std::string::npos);
    ASSERT_TRUE(feet.Dump("dump.txt", false));
    EXPECT_EQ(dir.read("dump.txt"), feet.DumpText(false));
}

TEST_F(CourseFile, AnalysisAppendsOneLinePerSlot)
{
    dir.write("ride.3dp", loopWithPerformance(3));
    _Course course;
    ASSERT_TRUE(course.Load("ride.3dp"));
    ASSERT_TRUE(course.AppendAnalysis());
    // The second call must add to the file and not start it anew or fail because it exists.
    ASSERT_TRUE(course.AppendAnalysis());
    const std::string text = dir.read("analyze.txt");
    EXPECT_EQ(text.find("call             name    count      mph    watts          time\n"), 0u);
    EXPECT_NE(text.find("           none        0      0.0      0.0             0\n"), std::string::npos);
    // The loaded ride is in slot 1, so slot 0 has the line with "none" and the rider's line comes
    // from slot 1.
    EXPECT_NE(text.find("      Ann Rider        3     20.0    200.0            66\n"), std::string::npos);
}

TEST_F(CourseFile, AFileCutShortAnywhereIsRefused)
{
    const std::string whole = loopWithPerformance(5);
    // Where a cut ends a file cleanly: the boundaries between top-level sections.
    std::vector<size_t> boundaries;
    // The walk starts after the version word and goes on by 8 bytes of tag and length plus the
    // body. It notes where each section starts, which is also where the one before it ends; the
    // end of the whole file is not among them.
    for (size_t at = 4; at + 8 <= whole.size(); at += 8 + static_cast<size_t>(getI32(whole, at + 4)))
        boundaries.push_back(at);
    // findSection gives the start of the body, and the length stands in the 4 bytes before it, so
    // start plus length is the end of the legs.
    const size_t legsEnd = findSection(whole, "R_LG") + static_cast<size_t>(getI32(whole, findSection(whole, "R_LG") - 4));
    _Course full;
    dir.write("whole.3dp", whole);
    ASSERT_TRUE(full.Load("whole.3dp"));

    // The loop goes through each shorter size from the empty file up to one byte less than the
    // whole, so cuts inside tags, lengths and bodies are covered alike.
    for (size_t size = 0; size < whole.size(); ++size) {
        SCOPED_TRACE(size);
        dir.write("cut.3dp", whole.substr(0, size));
        _Course course;
        const bool clean = std::find(boundaries.begin(), boundaries.end(), size) != boundaries.end();
        // Both conditions are needed. A cut at a boundary before the end of the legs leaves sound
        // performance sections but no course, and that is refused like a cut in the middle of a
        // section.
        if (clean && size >= legsEnd) {
            // Cut after the legs at a section's end: nothing says more was to come.
            EXPECT_TRUE(course.Load("cut.3dp"));
            EXPECT_EQ(course.LegCount(), full.LegCount());
        } else {
            EXPECT_FALSE(course.Load("cut.3dp"));
            const std::string start = "Cannot read \"" + dir.file("cut.3dp") + "\": ";
            EXPECT_EQ(course.Message().rfind(start, 0), 0u) << course.Message();
            EXPECT_GT(course.Message().size(), start.size() + 5) << course.Message();
        }
    }
}

TEST_F(CourseFile, AnOverrunLegInTheMiddleOfAFileLeavesAContinuousRoad)
{
    // Overrun legs are taken out when a course is read; one that a damaged file has between
    // other legs must not leave a gap in the road after it.
    dir.write("gap.3dc", ints({6}) + section("R_LG", ints({5}) + section("sec ", legRecord(STREIGHT, 6, 0, 0, 0, -10)) +
                                                       section("sec ", legRecord(START, 4, 0, 0, 11, -4)) +
                                                       section("sec ", legRecord(STREIGHT, 100, 0.02f, 0, 0, 0)) +
                                                       section("sec ", legRecord(STREIGHT, 30, 0.04f, 0, 13, 0)) +
                                                       section("sec ", legRecord(CURVE, 50, -0.01f, 40, 0, 0))));
    _Course course;
    ASSERT_TRUE(course.Load("gap.3dc")) << course.Message();
    // Five records are in the file and the one of 30 with segment type 13 is taken out, which
    // leaves four.
    ASSERT_EQ(course.LegCount(), 4);
    coursetest::expectContinuous(course);
    // The curve moves up to the end of the first straight, 100, and not to 130, where it would be
    // with the removed leg. With its own 50 it ends at 150.
    EXPECT_FLOAT_EQ(course.LastLeg()->m_StartDistance, 100.0f);
    EXPECT_FLOAT_EQ(course.GetEndDistance(), 150.0f);
}

TEST_F(CourseFile, ACourseItsReaderWouldRefuseIsNotSaved)
{
    dir.write("keep.3dc", "previous");
    struct Case {
        const char* what;
        std::function<void(_Course&)> spoil;
    };
    // Each change goes past the setters straight into the legs, apart from Clear, since the save
    // has to check the course as it is and not how it came about. The values mirror limits that
    // the reader applies: 10.5 is a grade of 1050 %, and 2.0e7 is 20,000 km.
    const Case cases[] = {
        {"no legs", [](_Course& c) { c.Clear(); }},
        {"an infinite grade", [](_Course& c) { c.LastLeg()->m_Grade = INFINITY; }},
        {"a grade beyond 1000 %", [](_Course& c) { c.LastLeg()->m_Grade = 10.5f; }},
        {"a wind that is not a number", [](_Course& c) { c.LastLeg()->m_Wind = NAN; }},
        {"a kept start point beyond reach",
         [](_Course& c) {
             c.LastLeg()->m_Flags |= LEG_KEEP_START_POINT;
             c.LastLeg()->m_StartPoint = {2.0e7f, 0.0f, 0.0f};
             // The leg is built again after its start point is set, so that the course is checked
             // in the state that the new point gives it.
             c.LastLeg()->Build();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        _Course course;
        course.Tidy();
        course.AppendLeg(STREIGHT, 100.0f, 0.02f, 0.0f);
        // Shows that the course could be stored before it was spoiled, so that the refusal
        // afterwards is due to the change. It also keeps an unsuitable starting course from making
        // the cases pass.
        ASSERT_TRUE(course.Storable());
        c.spoil(course);
        EXPECT_FALSE(course.Storable());
        EXPECT_FALSE(course.Save("keep.3dc", -1));
        // The refusal has to come before the file is touched: the earlier content is compared
        // after each case, with one file shared by them.
        EXPECT_EQ(dir.read("keep.3dc"), "previous");
    }
    // A course refused for its content makes Save return false without a box, unlike a file that
    // cannot be written. A caller that wants to tell the user has to do so itself.
    EXPECT_EQ(boxes.count(), 0u);
}
