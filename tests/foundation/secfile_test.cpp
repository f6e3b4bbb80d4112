/*
 * Checks the writer and reader of a sectioned binary format byte by byte. A section is a
 * four-character tag, a little-endian 32-bit payload length and the payload, which the writer pads
 * to a multiple of 4; sections may nest. Writing pairs BeginSection with EndSection. The reader
 * already stands on the first section once constructed, moves on with NextSection and goes down
 * and up with EnterSection and LeaveSection. Both count errors, and after one the reader matches
 * no tag and walks no further.
 */
#include "foundation/secfile.h"

#include "platform/ui/messagebox.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

using platform::ui::ScriptedMessageBoxes;
using namespace std::string_literals;

namespace {

// An anonymous temporary stream for one test.
class Stream {
public:
    Stream() : m_file(std::tmpfile()) {}
    // Rewinds after filling, so that a reader starts at the first byte.
    explicit Stream(const std::string& bytes) : Stream()
    {
        std::fwrite(bytes.data(), 1, bytes.size(), m_file);
        std::rewind(m_file);
    }
    // Closing also removes the file. The readers and writers under test only borrow the handle, so
    // it must outlive them.
    ~Stream() { std::fclose(m_file); }
    FILE* get() const { return m_file; }
    std::string bytes() const
    {
        std::fflush(m_file);
        // The position is saved and restored, so a writer still at work can go on where it stood.
        // The flush before it brings buffered bytes into the file.
        const long at = std::ftell(m_file);
        std::string all;
        std::rewind(m_file);
        char buffer[4096];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, m_file)) > 0) all.append(buffer, got);
        std::fseek(m_file, at, SEEK_SET);
        return all;
    }

private:
    FILE* m_file;
};

std::string le32(int32_t v)
{
    // Shifting as unsigned gives the plain bytes of negative values too: -1 becomes four 0xFF
    // bytes, and 16 becomes 0x10 followed by three zeros.
    const auto u = static_cast<uint32_t>(v);
    return {static_cast<char>(u), static_cast<char>(u >> 8), static_cast<char>(u >> 16), static_cast<char>(u >> 24)};
}

// The tag must already have four characters, so short ones are passed with their blank, as in "sec
// ".
std::string header(const std::string& tag, int32_t length)
{
    return tag + le32(length);
}

// The bytes a writer produces after the 4-byte version word the course files start with.
std::string writtenAfterVersion(const std::function<void(SecFileWrite&)>& body)
{
    Stream s;
    // Sections then start at offset 4, which shows up a writer that takes its start for offset 0.
    std::fwrite("\x07\0\0\0", 1, 4, s.get());
    SecFileWrite w(s.get());
    body(w);
    EXPECT_EQ(w.Errors(), 0);
    return s.bytes().substr(4);
}

// A string built from the literal "\0" would be empty, as the conversion stops at the NUL.
const std::string kNul(1, '\0');

} // namespace

TEST(SecFileWrite, SectionLayoutIsByteExact)
{
    const std::string text300(300, 'x');
    struct Case {
        const char* what;
        std::function<void(SecFileWrite&)> body;
        std::string expected;
    };
    // A string is a count byte, the text and a NUL, where the count includes the NUL. "ab" takes 1
    // + 2 + 1 = 4 bytes; "abc" takes 5 and is padded to 8. At most 254 characters fit, as the
    // count byte ends at 255. The literals are split after the hex escapes because a and b would
    // be read as further hex digits.
    const Case cases[] = {
        {"two letters, no padding",
         [](SecFileWrite& w) { w.BeginSection("Name"); w.WriteString("ab"); w.EndSection(); },
         header("Name", 4) + "\x03" "ab" + kNul},
        {"three letters, padded to 4",
         [](SecFileWrite& w) { w.BeginSection("Name"); w.WriteString("abc"); w.EndSection(); },
         header("Name", 8) + "\x04" "abc" + std::string(4, '\0')},
        {"empty payload",
         [](SecFileWrite& w) { w.BeginSection("Name"); w.EndSection(); },
         header("Name", 0)},
        {"short name blank-padded, long name cut",
         [](SecFileWrite& w) { w.BeginSection("sec"); w.EndSection(); w.BeginSection("Wind speed"); w.EndSection(); },
         header("sec ", 0) + header("Wind", 0)},
        {"300 characters stored as 254 and a NUL",
         [&](SecFileWrite& w) { w.BeginSection("Desc"); w.WriteString(text300.c_str()); w.EndSection(); },
         header("Desc", 256) + "\xFF" + std::string(254, 'x') + kNul},
        {"empty text",
         [](SecFileWrite& w) { w.BeginSection("Desc"); w.WriteString(""); w.EndSection(); },
         header("Desc", 4) + "\x01" + std::string(3, '\0')},
        {"nested section counted in the parent",
         [](SecFileWrite& w) {
             // The parent's length covers the child's header as well: 8 + 12 = 20. EndSection
             // closes the innermost open section first.
             w.BeginSection("R_LG");
             w.BeginSection("sec");
             w.Write("0123456789AB", 12);
             w.EndSection();
             w.EndSection();
         },
         header("R_LG", 20) + header("sec ", 12) + "0123456789AB"},
    };
    for (const Case& c : cases) EXPECT_EQ(writtenAfterVersion(c.body), c.expected) << c.what;
}

TEST(SecFileWrite, LargeWritesAndEndWithoutSection)
{
    Stream s;
    SecFileWrite w(s.get());
    EXPECT_TRUE(w.EndSection()); // nothing open: nothing to do
    std::string big(100000, '\0');
    // Varying bytes reveal lost or swapped data that a block of zeros would hide.
    for (size_t k = 0; k < big.size(); ++k) big[k] = static_cast<char>(k * 7);
    EXPECT_TRUE(w.Write(big.data(), static_cast<int>(big.size())));
    EXPECT_TRUE(w.Write(nullptr, 0));
    EXPECT_EQ(w.Tell(), 100000);
    EXPECT_EQ(s.bytes(), big);
}

TEST(SecFileWrite, FirstWriteFailureLatches)
{
    // On Linux each write to this device fails as if the disk were full.
    FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    std::setvbuf(full, nullptr, _IONBF, 0); // fail at the write itself, not at a later flush
    {
        SecFileWrite w(full);
        EXPECT_FALSE(w.BeginSection("Name"));
        EXPECT_EQ(w.Errors(), 1);
        EXPECT_FALSE(w.WriteString("ab"));
        EXPECT_FALSE(w.Write("x", 1));
        EXPECT_FALSE(w.EndSection());
        // Nothing reached the file, and the calls after the first failure neither write nor count
        // again.
        EXPECT_EQ(w.Tell(), 0);
        EXPECT_EQ(w.Errors(), 1); // counted once
    }
    std::fclose(full);
}

TEST(SecFile, ReadsBackWhatWasWritten)
{
    Stream s;
    {
        SecFileWrite w(s.get());
        w.BeginSection("Name");
        w.WriteString("Alpe d'Huez");
        w.EndSection();
        w.BeginSection("R_LG");
        const int32_t legs = 2;
        w.Write(&legs, 4);
        for (int32_t k = 0; k < legs; ++k) {
            w.BeginSection(k == 0 ? "sec" : "sec2");
            const int32_t value = 100 + k;
            w.Write(&value, 4);
            w.WriteString(k == 0 ? "first" : "second");
            w.EndSection();
        }
        w.EndSection();
        w.BeginSection("LAPS");
        const int32_t laps = 3;
        w.Write(&laps, 4);
        w.EndSection();
        ASSERT_EQ(w.Errors(), 0);
    }
    // Reader and writer share one stream, so it has to go back to the start first.
    std::rewind(s.get());

    ScriptedMessageBoxes boxes;
    boxes.install();
    SecFile r(s.get());
    std::string name, legNames;
    int32_t legValues = 0, laps = 0;
    // The first header was read by the constructor, so the tag is tested before NextSection; a
    // plain while loop would skip the first section.
    do {
        if (r.IsTag("Name")) {
            char text[kSecFileMaxString];
            ASSERT_TRUE(r.ReadString(text));
            name = text;
        } else if (r.IsTag("R_LG")) {
            int32_t count = 0;
            ASSERT_TRUE(r.Read(&count, 4));
            for (int k = 0; k < count; ++k) {
                // Enters the child at the current read position: first right after the count,
                // later right after the child just left.
                ASSERT_TRUE(r.EnterSection());
                EXPECT_TRUE(r.IsTag(k == 0 ? "sec" : "sec2"));
                int32_t value = 0;
                r.Read(&value, 4);
                legValues += value;
                char text[kSecFileMaxString];
                r.ReadString(text);
                legNames += text;
                legNames += ';';
                EXPECT_TRUE(r.LeaveSection());
            }
            // After the last LeaveSection the parent is current again, so NextSection goes on from
            // there to LAPS.
            EXPECT_TRUE(r.IsTag("R_LG"));
        } else if (r.IsTag("LAPS")) {
            r.Read(&laps, 4);
        } else {
            ADD_FAILURE() << "unexpected tag " << r.Current().tag;
        }
    } while (r.NextSection());

    EXPECT_EQ(name, "Alpe d'Huez");
    EXPECT_EQ(legNames, "first;second;");
    EXPECT_EQ(legValues, 201);
    EXPECT_EQ(laps, 3);
    // A file that ends right after its last section ends the loop without an error.
    EXPECT_TRUE(r.AtEnd());
    EXPECT_EQ(r.Errors(), 0);
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_FALSE(r.LeaveSection()); // nothing entered
}

TEST(SecFile, TagsCompareBlankPaddedAndCaseSensitive)
{
    Stream s(header("sec ", 0) + header("Name", 0));
    SecFile r(s.get());
    EXPECT_TRUE(r.IsTag("sec"));
    EXPECT_FALSE(r.IsTag("SEC"));
    // "se" is padded to "se  ", which differs from "sec ", so a prefix does not match.
    EXPECT_FALSE(r.IsTag("se"));
    ASSERT_TRUE(r.NextSection());
    EXPECT_TRUE(r.IsTag("Name"));
    EXPECT_TRUE(r.IsTag("Namesake")); // characters after the fourth are ignored
    EXPECT_FALSE(r.IsTag("name"));
    EXPECT_FALSE(r.NextSection());
    EXPECT_FALSE(r.IsTag("Name")); // past the end no tag matches
}

TEST(SecFile, NestedEnterAndLeaveReturnToTheOutermost)
{
    const std::string inner = header("INNR", 4) + "abcd";
    // Each length includes the headers inside: 8 + 4 = 12 for the middle section and 8 + 12 = 20
    // for the outer one.
    const std::string middle = header("MIDL", static_cast<int32_t>(inner.size())) + inner;
    Stream s(header("OUTR", static_cast<int32_t>(middle.size())) + middle + header("NEXT", 0));
    SecFile r(s.get());
    ASSERT_TRUE(r.IsTag("OUTR"));
    ASSERT_TRUE(r.EnterSection());
    EXPECT_TRUE(r.IsTag("MIDL"));
    ASSERT_TRUE(r.EnterSection());
    EXPECT_TRUE(r.IsTag("INNR"));
    EXPECT_TRUE(r.LeaveSection());
    EXPECT_TRUE(r.IsTag("MIDL"));
    EXPECT_TRUE(r.LeaveSection());
    EXPECT_TRUE(r.IsTag("OUTR"));
    // Moves past the whole outer section by its length, wherever the reading inside it stopped.
    ASSERT_TRUE(r.NextSection());
    EXPECT_TRUE(r.IsTag("NEXT"));
    EXPECT_FALSE(r.NextSection());
    EXPECT_EQ(r.Errors(), 0);
}

TEST(SecFile, ShortReadShowsTheBoxAndCounts)
{
    ScriptedMessageBoxes boxes;
    boxes.install();
    Stream s(header("data", 4) + "abcd");
    SecFile r(s.get());
    char buffer[8];
    // Asks for 8 bytes where the section and the file hold 4.
    EXPECT_FALSE(r.Read(buffer, 8));
    EXPECT_EQ(r.Errors(), 1);
    ASSERT_EQ(boxes.count(), 1u);
    const auto shown = boxes.shown();
    EXPECT_EQ(shown[0].text, "SecFile::Read");
    EXPECT_EQ(shown[0].caption, "Info");
    EXPECT_EQ(shown[0].buttons, platform::ui::Buttons::Ok);

    // A read of nothing is a failed read too, and reads do not wait for the error count.
    EXPECT_FALSE(r.Read(buffer, 0));
    EXPECT_EQ(r.Errors(), 2);
    EXPECT_EQ(boxes.count(), 2u);
    // The header was sound, but after an error no tag matches, so loops over sections come to an
    // end.
    EXPECT_FALSE(r.IsTag("data"));
    EXPECT_FALSE(r.NextSection());
}

TEST(SecFile, BadLengthsFailTheReadInsteadOfEndingTheProgram)
{
    ScriptedMessageBoxes boxes;
    boxes.install();
    struct Case {
        const char* what;
        std::string bytes;
        int sectionsBeforeFailure;
    };
    // The last length plus its 8-byte header is 2 to the power 31, one more than a signed 32-bit
    // offset can hold.
    const Case cases[] = {
        {"negative length first", header("BAD ", -1) + "xxxx", 0},
        {"negative length after a good section", header("good", 0) + header("BAD ", -8), 1},
        {"length running past the largest offset", header("huge", 0x7FFFFFF8), 0},
    };
    for (const Case& c : cases) {
        Stream s(c.bytes);
        SecFile r(s.get());
        int sections = 0;
        // A bad first header is already counted by the constructor, so the first section counts
        // only when there is no error yet.
        if (!r.Errors()) {
            ++sections;
            while (r.NextSection()) ++sections;
        }
        EXPECT_EQ(sections, c.sectionsBeforeFailure) << c.what;
        EXPECT_EQ(r.Errors(), 1) << c.what;
        EXPECT_FALSE(r.IsTag("BAD")) << c.what;
        EXPECT_FALSE(r.NextSection()) << c.what;
    }
    // Bad lengths are counted silently; the message box comes with a failed Read.
    EXPECT_EQ(boxes.count(), 0u);
}

TEST(SecFile, NestedSectionMayNotOverrunItsParent)
{
    // The child claims 100 bytes inside a parent of 12.
    Stream s(header("PRNT", 12) + header("kid ", 100) + "abcd" + header("NEXT", 0));
    SecFile r(s.get());
    EXPECT_FALSE(r.EnterSection());
    EXPECT_EQ(r.Errors(), 1);
    // The failed entry still went down one level, so it has its matching LeaveSection.
    EXPECT_TRUE(r.LeaveSection());
    EXPECT_FALSE(r.NextSection());

    // Walking siblings past the parent's end fails rather than reading the parent's neighbour.
    Stream t(header("PRNT", 8) + header("kid ", 0) + header("NEXT", 0));
    SecFile q(t.get());
    ASSERT_TRUE(q.EnterSection());
    EXPECT_TRUE(q.IsTag("kid"));
    // The parent's 8 bytes are used up by the child's header, so the next header would belong to
    // the parent's neighbour.
    EXPECT_FALSE(q.NextSection());
    EXPECT_EQ(q.Errors(), 1);
}

TEST(SecFile, ReadStringAlwaysEndsWithANul)
{
    ScriptedMessageBoxes boxes;
    boxes.install();
    {
        Stream s(header("Name", 4) + "\x03" "abc"); // the stored text lacks its NUL
        SecFile r(s.get());
        char text[kSecFileMaxString];
        // Filled with letters, so that a missing NUL would show in the comparison.
        std::memset(text, 'z', sizeof text);
        ASSERT_TRUE(r.ReadString(text));
        // The count of 3 covers a, b and c, and the last of these gives way to the NUL.
        EXPECT_STREQ(text, "ab");
    }
    {
        Stream s(header("Name", 8) + "\x07" "abcdef" + kNul);
        SecFile r(s.get());
        char small[4];
        ASSERT_TRUE(r.ReadString(small)); // cut to the buffer
        EXPECT_STREQ(small, "abc");
        // Header 8, count byte 1 and 7 stored bytes: what did not fit is skipped, so the next read
        // starts in the right place.
        EXPECT_EQ(std::ftell(s.get()), 8 + 7 + 1); // the whole string was consumed
    }
    {
        // The s suffix keeps the zero byte; a plain literal would end at it and add nothing.
        Stream s(header("Name", 4) + "\x00" "abc"s);
        SecFile r(s.get());
        char text[kSecFileMaxString] = "stale";
        EXPECT_FALSE(r.ReadString(text)); // a count of 0 is a failed read
        EXPECT_STREQ(text, "");
        EXPECT_EQ(r.Errors(), 1);
    }
    {
        // The count promises 255 bytes but 2 follow. The buffer must come back empty, not with its
        // stale text.
        Stream s(header("Name", 4) + "\xFF" "ab"); // cut short by the end of the file
        SecFile r(s.get());
        char text[kSecFileMaxString] = "stale";
        EXPECT_FALSE(r.ReadString(text));
        EXPECT_STREQ(text, "");
    }
    EXPECT_EQ(boxes.count(), 2u);
}

TEST(SecFile, AHeaderCutShortIsTheEndAndAnError)
{
    // Three bytes are left where a header needs 8. No bytes at all, as in the empty stream below,
    // is a plain end without an error.
    Stream s(header("only", 0) + "abc");
    SecFile r(s.get());
    EXPECT_TRUE(r.IsTag("only"));
    EXPECT_FALSE(r.NextSection());
    EXPECT_TRUE(r.AtEnd());
    EXPECT_EQ(r.Errors(), 1);

    Stream empty;
    SecFile e(empty.get());
    EXPECT_TRUE(e.AtEnd());
    EXPECT_EQ(e.Errors(), 0);
    EXPECT_FALSE(e.IsTag(""));
    EXPECT_FALSE(e.NextSection());
}

TEST(SecFile, SectionsMayNotClaimMoreThanTheFileHolds)
{
    struct Case {
        const char* what;
        std::string bytes;
        int sectionsBeforeFailure;
    };
    // The lengths need not overflow to be refused: 300 claimed with 100 present fails, and so does
    // 5 with 4.
    const Case cases[] = {
        {"the first section", header("GEAR", 0x7FFFFFF0) + le32(0x1FFFFFF0) + std::string(20, 'x'), 0},
        {"a section after a good one", header("good", 4) + "abcd" + header("perf", 300) + std::string(100, 'x'), 1},
        {"one byte more than the file holds", header("last", 5) + "abcd", 0},
    };
    for (const Case& c : cases) {
        Stream s(c.bytes);
        SecFile r(s.get());
        int sections = 0;
        if (!r.Errors()) {
            ++sections;
            while (r.NextSection()) ++sections;
        }
        EXPECT_EQ(sections, c.sectionsBeforeFailure) << c.what;
        EXPECT_EQ(r.Errors(), 1) << c.what;
        // After a failure nothing is left to read, so a count checked against BytesLeft cannot
        // pass on a refused length.
        EXPECT_EQ(r.BytesLeft(), 0) << c.what;
    }

    // A section that ends with the file is whole.
    Stream whole(header("last", 4) + "abcd");
    SecFile w(whole.get());
    EXPECT_TRUE(w.IsTag("last"));
    EXPECT_EQ(w.Errors(), 0);
}

TEST(SecFile, BytesLeftCountsWhatTheCurrentSectionStillHolds)
{
    ScriptedMessageBoxes boxes;
    boxes.install();
    // The parent's 16 bytes are the 4-byte number, the child's header of 8 and its 4 bytes of
    // data.
    Stream s(header("PRNT", 16) + le32(7) + header("kid ", 4) + "abcd" + header("NEXT", 0));
    SecFile r(s.get());
    EXPECT_EQ(r.BytesLeft(), 16);
    int32_t count = 0;
    ASSERT_TRUE(r.Read(&count, 4));
    EXPECT_EQ(r.BytesLeft(), 12);
    ASSERT_TRUE(r.EnterSection());
    // Inside the child its own length counts, not the rest of the parent.
    EXPECT_EQ(r.BytesLeft(), 4);
    char text[2];
    ASSERT_TRUE(r.Read(text, 2));
    EXPECT_EQ(r.BytesLeft(), 2);
    // Two bytes of the child are still unread; leaving goes by the section's length, so NEXT is
    // found all the same.
    EXPECT_TRUE(r.LeaveSection());
    ASSERT_TRUE(r.NextSection());
    EXPECT_TRUE(r.IsTag("NEXT"));
    EXPECT_EQ(r.BytesLeft(), 0);
    EXPECT_EQ(r.Errors(), 0);
}
