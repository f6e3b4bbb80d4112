/*
 * Checks the log writer, the fatal error report, the capture of system errors and the thinning of
 * repeated entries. Each TempDir becomes the current folder, so relative log names land in it.
 * Unless an entry is flushed, a test lets the Logger go out of scope before it reads the file. A
 * fatalError reports while it is being constructed, so its fixture diverts the message boxes and
 * diagnostics beforehand.
 */
#include "foundation/logger.h"

#include "platform/sys/diagnostics.h"
#include "platform/sys/files.h"
#include "platform/ui/messagebox.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <vector>

using testsupport::TempDir;
namespace sys = platform::sys;
namespace ui = platform::ui;

TEST(Logger, TruncatesOnOpenAndIndentsByDepth)
{
    TempDir dir;
    dir.write("c.log", "old run\n");
    {
        Logger log("c.log");
        log.log(0, 0, false, "top %d\n", 1);
        // Each level of depth indents by three spaces, so depth 3 gives nine. Depth 12 below is
        // out of range: a line naming it is logged and the entry follows without an indent.
        log.log(5, 3, false, "nested\n");
        log.log(10, 12, true, "deep\n");
        log.write("plain %s", "text\n");
    }
    EXPECT_EQ(dir.read("c.log"), "top 1\n         nested\nlog: printdepth = 12\ndeep\nplain text\n");
}

TEST(Logger, FlushPutsTheEntryOnDiskAtOnce)
{
    TempDir dir;
    Logger log("f.log");
    log.log(0, 0, true, "entry\n");
    EXPECT_EQ(dir.read("f.log"), "entry\n");
}

TEST(Logger, StaysInTheFolderItWasBuiltIn)
{
    TempDir dir;
    Logger log("here.log");
    {
        // The log's place is settled at construction, so a later change of the current folder does
        // not move it.
        TempDir other; // becomes the current folder
        log.log(0, 0, true, "still here\n");
        EXPECT_FALSE(other.exists("here.log"));
    }
    EXPECT_EQ(dir.read("here.log"), "still here\n");
}

TEST(Logger, NullFormatEndsTheLog)
{
    TempDir dir;
    {
        Logger log("n.log");
        log.log(0, 0, false, "before\n");
        // A null format writes an error line and closes the log. Later calls are accepted and
        // write nothing.
        log.log(0, 0, false, nullptr);
        log.log(0, 0, false, "after\n");
        log.write("after too\n");
        EXPECT_FALSE(log.isOpen());
    }
    EXPECT_EQ(dir.read("n.log"), "before\nError: format = NULL!!!!\n");
}

TEST(Logger, WriteIsBoundedByTheFormattedText)
{
    TempDir dir;
    // 1023 characters are the most that write() accepts. One more and the whole text is replaced
    // by kWriteTooLong, not cut.
    std::string fits(1023, 'a');
    std::string tooLong(1024, 'b');
    {
        Logger log("w.log");
        log.write("%s", fits.c_str());
        log.write("%s", tooLong.c_str()); // a short format whose text does not fit
    }
    EXPECT_EQ(dir.read("w.log"), fits + Logger::kWriteTooLong);
}

TEST(Logger, LongLogEntryIsCut)
{
    TempDir dir;
    std::string text(5000, 'x');
    {
        Logger log("l.log");
        log.log(0, 1, false, "%s", text.c_str());
    }
    // Unlike write(), log() keeps the start of a long text. The indent comes on top of the
    // kLogBuffer - 1 characters kept.
    EXPECT_EQ(dir.read("l.log"), "   " + std::string(Logger::kLogBuffer - 1, 'x'));
}

namespace {

// A wrapper of the kind the program's components keep: one level and depth for all its entries.
void traceTo(Logger& log, const char* format, ...) DYNAVOR_PRINTF(2, 3);
void traceTo(Logger& log, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Depth 2 puts six spaces before each entry. The argument list is used up by this call and
    // cannot be passed on a second time.
    log.vlog(10, 2, false, format, args);
    va_end(args);
}

} // namespace

TEST(Logger, WrappersPassTheirArgumentsThroughVlog)
{
    TempDir dir;
    std::string text(5000, 'x');
    {
        Logger log("v.log");
        traceTo(log, "leg %d of %s\n", 3, "Alpe");
        traceTo(log, "%s", text.c_str()); // cut like any log entry
    }
    EXPECT_EQ(dir.read("v.log"), "      leg 3 of Alpe\n      " + std::string(Logger::kLogBuffer - 1, 'x'));
}

TEST(Logger, OutsideTextIsNeverAFormat)
{
    TempDir dir;
    {
        Logger log("p.log");
        // As an argument this text is copied as it is. Used as the format, its conversions would
        // read arguments that were not passed, and %n would write through one.
        const char* name = "%s%n%x rider";
        log.log(0, 0, false, "%s\n", name);
    }
    EXPECT_EQ(dir.read("p.log"), "%s%n%x rider\n");
}

TEST(Logger, MissingFolderIsSilentAndStillPrunes)
{
    TempDir dir;
    // Twelve logs with eight-digit names, two more than pruning keeps. They are pruned although
    // the log itself cannot be opened.
    for (int i = 0; i < 12; ++i) dir.write("0101" + std::to_string(1000 + i) + ".log", "");
    {
        Logger log("no-such-folder\\x.log");
        EXPECT_FALSE(log.isOpen());
        log.log(0, 0, true, "nothing\n");
        log.write("nothing\n");
        log.dump(reinterpret_cast<const unsigned char*>("ab"), 2);
    }
    EXPECT_EQ(sys::listFiles(".", "*.log").size(), 10u);
}

TEST(Logger, DumpRows)
{
    TempDir dir;
    unsigned char bytes[20];
    for (int i = 0; i < 20; ++i) bytes[i] = static_cast<unsigned char>(i < 4 ? 'A' + i : 0x10 + i);
    bytes[16] = 'x';
    bytes[17] = 0x7f;
    bytes[18] = ' ';
    bytes[19] = '~';
    {
        Logger log("d.log");
        log.dump(bytes, 20);
        // Zero bytes still give one row of blanks: 16 * 3 columns for the hex part plus 4 of gap
        // make 52.
        log.dump(bytes, 0);
    }
    // A row holds 16 bytes. The second has only four, so 12 * 3 spaces stand in for the rest and
    // keep the text column aligned. 0x7f shows as a dot, while space and ~ show as themselves.
    std::string expected =
        "41 42 43 44 14 15 16 17 18 19 1a 1b 1c 1d 1e 1f     ABCD............\n"
        "78 7f 20 7e " + std::string(12 * 3, ' ') + "    x. ~\n" +
        std::string(52, ' ') + "\n";
    EXPECT_EQ(dir.read("d.log"), expected);
}

TEST(Logger, PruneKeepsTheNewestTenDateNamedLogs)
{
    TempDir dir;
    std::vector<std::string> dated;
    for (int i = 0; i < 13; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%02d%02d%02d%02d.log", 12, 1 + i, 10, 30);
        dated.push_back(name);
        dir.write(name, "");
    }
    // None of these is eight digits followed by .log, so they neither count towards the ten nor
    // get deleted.
    for (const char* keep : {"pa.log", "dynavor.log", "1st.log", "123.log", "123456789.log", "12345678.txt"})
        dir.write(keep, "");
    Logger::pruneLogs();
    // Of 13 dated logs the three with the earliest dates go, 12011030 to 12031030.
    for (int i = 0; i < 13; ++i) EXPECT_EQ(dir.exists(dated[size_t(i)]), i >= 3) << dated[size_t(i)];
    for (const char* keep : {"pa.log", "dynavor.log", "1st.log", "123.log", "123456789.log", "12345678.txt"})
        EXPECT_TRUE(dir.exists(keep)) << keep;
    Logger::pruneLogs(); // idempotent
    EXPECT_EQ(sys::listFiles(".", "????????.log").size(), 10u);
}

class FatalErrorTest : public ::testing::Test {
protected:
    TempDir dir;
    ui::ScriptedMessageBoxes boxes;
    std::string diagnostics;
    sys::DiagnosticsSink previous;

    void SetUp() override
    {
        boxes.install();
        // The lambda writes into this fixture, so TearDown has to restore the old sink before the
        // fixture is destroyed.
        previous = sys::setDiagnosticsSink([this](std::string_view t) { diagnostics += t; });
    }
    void TearDown() override { sys::setDiagnosticsSink(previous); }
};

TEST_F(FatalErrorTest, ReportsToAllThreePlaces)
{
    try {
        throw fatalError("secfile", 273, "Bad section");
    } catch (const fatalError& e) {
        EXPECT_STREQ(e.GetText(), "Error in secfile at line 273:\nBad section");
        EXPECT_STREQ(e.GetFile(), "secfile");
        EXPECT_EQ(e.GetLine(), 273);
    }
    EXPECT_EQ(dir.read("fatal.log"), "Error in secfile at line 273:\nBad section\n");
    EXPECT_EQ(diagnostics, "Error in secfile at line 273:\nBad section\n");
    auto shown = boxes.shown();
    ASSERT_EQ(shown.size(), 1u); // copies made by the throw do not report again
    EXPECT_EQ(shown[0].caption, "Fatal Error");
    EXPECT_EQ(shown[0].icon, ui::Icon::Information);
    EXPECT_EQ(shown[0].buttons, ui::Buttons::Ok);
    EXPECT_EQ(shown[0].text,
              std::string("An error has occured and the program will be shut down.\n"
                          "Details on this error are stored in fatal.log and should be sent to\n") +
                  kSupportContact + " to determine cause.");
}

TEST_F(FatalErrorTest, WithoutMessageAndReplacingTheOldReport)
{
    fatalError first("peloraapp", 10, "first");
    fatalError second("modaldialog", 42);
    EXPECT_STREQ(second.GetText(), "Error in modaldialog at line 42");
    // Only the latest report stays in the file, though each error showed its own box. Without a
    // message the text ends after the line number, with no colon.
    EXPECT_EQ(dir.read("fatal.log"), "Error in modaldialog at line 42\n");
    EXPECT_EQ(boxes.count(), 2u);
}

TEST_F(FatalErrorTest, LongMessageIsCut)
{
    std::string message(400, 'm');
    fatalError e("utils", 1, message.c_str());
    // The limit covers the whole text, including the part that names file and line.
    EXPECT_EQ(std::string(e.GetText()).size(), size_t(fatalError::kTextSize - 1));
}

TEST(Err, CapturesTheLastSystemError)
{
    errno = 0;
    std::FILE* f = std::fopen("/no/such/folder/file", "r");
    ASSERT_EQ(f, nullptr);
    // Err reads errno as it is built, so it has to come before any call that could change it. Its
    // text ends in a newline.
    Err err;
    EXPECT_EQ(err.GetCode(), uint32_t(ENOENT));
    ASSERT_NE(err.GetText(), nullptr);
    EXPECT_STREQ(err.GetText(), "No such file or directory\n");

    errno = 0;
    Err none;
    // With no error pending the text is null, so callers must test it before printing.
    EXPECT_EQ(none.GetText(), nullptr);
}

TEST(RepeatedEntry, FullEntriesThenCountsAtEachTenfold)
{
    RepeatedEntry entry;
    std::vector<uint64_t> full, counts;
    for (int i = 0; i < 20000; ++i) {
        const RepeatedEntry::Write write = entry.Next();
        if (write == RepeatedEntry::Write::Full)
            full.push_back(entry.Count());
        else if (write == RepeatedEntry::Write::Count)
            counts.push_back(entry.Count());
    }
    // The count already includes the current call, so the first entry is number 1. After ten full
    // entries only 100, 1000 and 10000 ask for a count, yet calls that write nothing still add to
    // it, up to 20000.
    EXPECT_EQ(full, (std::vector<uint64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(counts, (std::vector<uint64_t>{100, 1000, 10000}));
    EXPECT_EQ(entry.Count(), 20000u);
}
