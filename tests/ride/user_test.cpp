/*
 * Checks a rider profile built from defaults, from a UserRecord and from a file, and what goes
 * back to disk. The file tests mostly write sampleRecord() through User::Write(), then inspect the
 * bytes, load them again or damage a copy. A User loaded from a .ddf file saves itself when
 * destroyed, so the inner scopes and temporaries decide when the file is up to date.
 */
#include "ride/user.h"

#include "foundation/crf.h"
#include "foundation/logger.h"
#include "platform/ui/messagebox.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(User, DefaultProfile)
{
    User u;
    EXPECT_STREQ(u.m_Record.name, "N/A");
    EXPECT_STREQ(u.m_Record.sex, "M");
    EXPECT_EQ(u.m_Record.age, 21);
    EXPECT_EQ(u.GetWeightLb(), 150);
    EXPECT_EQ(u.m_Record.weightKg, 0);
    EXPECT_EQ(u.GetLowerHr(), 60);
    EXPECT_EQ(u.GetUpperHr(), 70);
    EXPECT_EQ(u.GetDragFactor(), 1);
    EXPECT_EQ(u.GetAeroDrag(), 8);
    EXPECT_FLOAT_EQ(u.GetTireDrag(), 0.006f);
    EXPECT_EQ(u.GetExtra(), 200);
    EXPECT_EQ(u.GetVersion(), 1);
}

// The factor is the record's aerodynamic drag over the default of 8, 10 / 8 = 1.25. A drag of 0
// counts as 8. The record's tire drag of 0.01 is not taken over here; the getter keeps 0.006.
TEST(User, DragFactorFollowsTheRecordsAerodynamicDrag)
{
    UserRecord r;
    std::memset(&r, 0, sizeof r);
    r.aeroDrag = 10;
    r.tireDrag = 0.01f;
    r.weightLb = 180;
    User u(&r);
    EXPECT_FLOAT_EQ(u.GetDragFactor(), 1.25f);
    EXPECT_FLOAT_EQ(u.GetTireDrag(), 0.006f);
    EXPECT_EQ(u.GetWeightLb(), 180);

    r.aeroDrag = 0;
    User zero(&r);
    EXPECT_EQ(zero.GetDragFactor(), 1);
    EXPECT_EQ(zero.GetAeroDrag(), 8);

    // The cast picks the record constructor, since a plain nullptr would fit the path constructor
    // too.
    User none(static_cast<const UserRecord*>(nullptr));
    EXPECT_EQ(none.GetDragFactor(), 1);
}

TEST(User, SetDragFactorSetsTheAerodynamicDrag)
{
    User u;
    u.SetDragFactor(0.9f);
    EXPECT_FLOAT_EQ(u.GetDragFactor(), 0.9f);
    // 0.9 x 8 = 7.2: the drag is kept as a fraction, not rounded.
    EXPECT_FLOAT_EQ(u.GetAeroDrag(), 7.2f);
}

namespace {

UserRecord sampleRecord()
{
    UserRecord r;
    // Zeroing first gives the bytes that are not set below a known value. Both drags differ from
    // the defaults of 8 and 0.006, so a loaded value can be told from a filled-in one.
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.name, sizeof r.name, "Ann");
    std::snprintf(r.sex, sizeof r.sex, "F");
    r.age = 34;
    r.weightKg = 61;
    r.weightLb = 134.5f;
    r.lowerHr = 110;
    r.upperHr = 165;
    r.flag = 3;
    r.aeroDrag = 9;
    r.tireDrag = 0.005f;
    return r;
}

std::string readAll(const std::string& path)
{
    std::string s;
    platform::sys::readFile(path, s);
    return s;
}

} // namespace

TEST(UserFile, WrittenProfilesReadBack)
{
    testsupport::TempDir dir;
    UserRecord r = sampleRecord();
    {
        User u(&r);
        u.Write("ann.ddf");
    }
    std::string bytes = readAll(dir.file("ann.ddf"));
    ASSERT_EQ(bytes.size(), 240u);
    EXPECT_EQ(bytes.find("Ann"), std::string::npos); // the record is enciphered
    User back("ann.ddf");
    EXPECT_STREQ(back.m_Record.name, "Ann");
    EXPECT_EQ(back.m_Record.age, 34);
    EXPECT_EQ(back.GetWeightLb(), 134.5f);
    EXPECT_EQ(back.GetUpperHr(), 165);
    EXPECT_EQ(back.m_Record.flag, 3);
    // A written profile loads as version 2, although a default User reports 1.
    EXPECT_EQ(back.GetVersion(), 2);
    EXPECT_EQ(back.GetExtra(), 200);
    EXPECT_FLOAT_EQ(back.GetDragFactor(), 9 / 8.0f);
}

// No Write() follows the change: the destructor at the closing brace stores the new factor, as a
// drag of 1.5 x 8 = 12.
TEST(UserFile, TheProfileGoesBackWithTheCurrentDragFactor)
{
    testsupport::TempDir dir;
    UserRecord r = sampleRecord();
    User(&r).Write("ann.ddf");
    {
        User u("ann.ddf");
        u.SetDragFactor(1.5f);
    }
    EXPECT_FLOAT_EQ(User("ann.ddf").GetDragFactor(), 1.5f);
}

TEST(UserFile, TaggedProfilesOfBothRecordSizes)
{
    testsupport::TempDir dir;
    UserRecord r = sampleRecord();
    // The file is built by hand as a 23-byte tag followed by the enciphered record in its short or
    // full size. Only the first size bytes are enciphered, as the reader will see no more. Unlike
    // a plain record, a tagged file does supply the tire drag.
    for (int size : {User::kShortRecordSize, User::kRecordSize}) {
        uint8_t record[User::kRecordSize];
        User::EncodeRecord(r, record);
        CRF cipher(false);
        cipher.SetDefaultKey();
        cipher.Crypt(record, static_cast<size_t>(size));
        std::string file(reinterpret_cast<const char*>(FileVersionTag::kOlderTag), FileVersionTag::kTagSize);
        file.append(reinterpret_cast<const char*>(record), static_cast<size_t>(size));
        dir.write("t.tdf", file);
        User u("t.tdf");
        EXPECT_STREQ(u.m_Record.name, "Ann");
        EXPECT_EQ(u.GetVersion(), 3);
        EXPECT_EQ(u.GetTireDrag(), 0.005f);
        dir.write("t.kdf", file);
        if (size == User::kRecordSize) {
            EXPECT_EQ(User("t.kdf").m_Record.age, 34);
        }
    }
    // Leaving a tagged file does not rewrite it in another format.
    EXPECT_EQ(readAll(dir.file("t.tdf")).size(), size_t(23 + 208));
}

TEST(UserFile, DamagedProfilesAreFatal)
{
    testsupport::TempDir dir;
    platform::ui::ScriptedMessageBoxes boxes;
    boxes.install();
    // Loading must throw, and the message must contain the given text; a constructor that returns
    // is reported as a failure.
    auto failsWith = [](const char* path, const char* text) {
        try {
            User u(path);
            ADD_FAILURE() << path;
        } catch (const fatalError& e) {
            EXPECT_NE(std::string(e.GetText()).find(text), std::string::npos) << e.GetText();
        }
    };
    failsWith("missing.ddf", "Can't find user file");
    UserRecord r = sampleRecord();
    User(&r).Write("good.ddf");
    std::string good = readAll(dir.file("good.ddf"));
    std::string badVersion = good;
    // The version is the first byte of the file, and 7 is not a known one.
    badVersion[0] = 7;
    dir.write("v.ddf", badVersion);
    failsWith("v.ddf", "Bad Version In DDF File");
    dir.write("s.ddf", good.substr(0, 239));
    failsWith("s.ddf", "Bad file size in user file");
    // The accepted size depends on the version: version 1 is 4 bytes shorter than the 240 of
    // version 2.
    std::string v1 = good.substr(0, 236);
    v1[0] = 1;
    dir.write("v1.ddf", v1);
    EXPECT_EQ(User("v1.ddf").GetVersion(), 1);
    // Write() stores the age of 500 without complaint; the range check comes when the file is
    // loaded.
    r.age = 500;
    User(&r).Write("old.ddf");
    failsWith("old.ddf", "DDF Error 1001");
    dir.write("x.tdf", std::string(100, 'x'));
    failsWith("x.tdf", "Bad file size in user file");
}

// CheckRecord() changes the record it is given: zero drags become the defaults 8 and 0.006. Values
// out of range, such as 1001 kg, are refused.
TEST(UserFile, RecordCheckFillsMissingDrag)
{
    UserRecord r = sampleRecord();
    r.aeroDrag = 0;
    r.tireDrag = 0;
    EXPECT_TRUE(User::CheckRecord(r));
    EXPECT_EQ(r.aeroDrag, 8);
    EXPECT_FLOAT_EQ(r.tireDrag, 0.006f);
    r.weightKg = 1001;
    EXPECT_FALSE(User::CheckRecord(r));
}

TEST(UserFile, ADefaultUserWritesNothing)
{
    testsupport::TempDir dir;
    { User u; }
    EXPECT_TRUE(platform::sys::listFiles(dir.path(), "*").empty());
}
