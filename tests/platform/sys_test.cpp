/*
 * Checks the clock, random numbers, diagnostics, error texts, hardware facts, path lookup and file
 * operations of platform::sys, the file parts against a real folder. The file tests make a TempDir
 * first and then use bare relative names, which resolve inside it, so it has to live as long as
 * those names are used. The installed clock and the diagnostics sink belong to the whole process
 * and are put back before their tests end. The tests of saving go from plain replacement to stale
 * temporaries, killed writers and refused writes, and they list the folder afterwards because a
 * leftover temporary would show only there.
 */
#include "platform/sys/clock.h"
#include "platform/sys/diagnostics.h"
#include "platform/sys/files.h"
#include "platform/sys/hardware.h"
#include "platform/sys/oserror.h"
#include "platform/sys/random.h"
#include "support/filesizelimit.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform::sys;
using testsupport::TempDir;

TEST(Clock, FakeClockDrivesNowAndSleep)
{
    // A fake clock moves only when told to: sleepMs adds its argument to the fake's time instead
    // of waiting, so 1000 + 47 = 1047, and advance(3) makes it 1050.
    FakeClock fake(1000);
    ScopedClock installed(fake);
    EXPECT_EQ(nowMs(), 1000u);
    sleepMs(47);
    EXPECT_EQ(nowMs(), 1047u);
    EXPECT_EQ(fake.sleptMs(), 47u);
    fake.advance(3);
    EXPECT_EQ(nowMs(), 1050u);
}

TEST(Clock, DifferencesSurviveTheWrap)
{
    // Sixteen ticks before the 32-bit counter wraps. After the advance the clock reads 0x10, and
    // 0x10 - 0xFFFFFFF0 modulo 2^32 is 0x20 again. Comparing the two times directly would put the
    // later one first, so elapsed time has to be taken by unsigned subtraction.
    FakeClock fake(0xFFFFFFF0u);
    ScopedClock installed(fake);
    uint32_t then = nowMs();
    fake.advance(0x20);
    EXPECT_EQ(uint32_t(nowMs() - then), 0x20u);
}

TEST(Clock, ScopedClocksRestoreTheClockTheyReplacedInnermostFirst)
{
    // Clocks are compared by address, since two different ones could show the same time.
    Clock* system = &currentClock();
    {
        FakeClock outer(5);
        ScopedClock installedOuter(outer);
        ASSERT_EQ(&currentClock(), &outer);
        {
            FakeClock inner(900);
            ScopedClock installedInner(inner);
            ASSERT_EQ(&currentClock(), &inner);
            EXPECT_EQ(nowMs(), 900u);
        }
        // Compared before it is used: a clock left installed would be gone by now.
        ASSERT_EQ(&currentClock(), &outer);
        EXPECT_EQ(nowMs(), 5u);
    }
    ASSERT_EQ(&currentClock(), system);
    // The system clock runs.
    uint32_t a = nowMs();
    uint32_t b = nowMs();
    // The difference is unsigned, so a clock that stepped backwards would give a huge number and
    // fail as well.
    EXPECT_LE(uint32_t(b - a), 1000u);
}

TEST(Random, MatchesTheClassicSequence)
{
    // The first outputs of the classic generator for seed 1 and seed 42.
    Random r;
    // A generator that was not seeded starts as if seeded with 1.
    EXPECT_EQ(r.next(), 41);
    EXPECT_EQ(r.next(), 18467);
    EXPECT_EQ(r.next(), 6334);
    EXPECT_EQ(r.next(), 26500);
    r.seed(42);
    EXPECT_EQ(r.next(), 175);
    EXPECT_EQ(r.next(), 400);
}

TEST(Random, StaysInRangeAndSharedGeneratorReseeds)
{
    // The shared generator keeps its state between calls, so a repeatable sequence needs a seed of
    // its own first.
    seedRandom(7);
    int first = nextRandom();
    for (int i = 0; i < 100000; ++i) {
        int v = nextRandom();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, kRandomMax);
    }
    // By now 100001 numbers have been drawn. The first one must still come back, so seeding
    // replaces the state and does not mix with it.
    seedRandom(7);
    EXPECT_EQ(nextRandom(), first);
}

TEST(Diagnostics, SinkCapturesAndRestores)
{
    std::string captured;
    // The lambda refers to the local string, so the former sink has to be installed again before
    // that string goes out of scope.
    auto previous = setDiagnosticsSink([&](std::string_view t) { captured += t; });
    debugOutput("hello ");
    debugOutput("world");
    setDiagnosticsSink(previous);
    EXPECT_EQ(captured, "hello world");
}

TEST(OsError, CodeAndText)
{
    std::FILE* f = std::fopen("/nonexistent-folder/x", "r");
    EXPECT_EQ(f, nullptr);
    // Saved at once, because later library calls may overwrite the system's error number; the text
    // is made from the saved code.
    int code = lastErrorCode();
    EXPECT_EQ(code, ENOENT);
    EXPECT_EQ(errorText(code), "No such file or directory");
    // Code 0 gives an empty text, not a message saying that all went well.
    EXPECT_EQ(errorText(0), "");
}

TEST(Hardware, ReportsSomethingSensible)
{
    // Only lower bounds can be checked, as the figures differ from machine to machine.
    HardwareInfo info = hardwareInfo();
    EXPECT_GE(info.processors, 1);
    EXPECT_GT(info.totalMemory, 0u);
}

TEST(Paths, ResolvesWindowsSpellingCaseInsensitively)
{
    TempDir dir;
    dir.write("data/sky.tga", "x");
    // The result is an absolute path with forward slashes and each name as the disk spells it; the
    // leading dot is dropped.
    EXPECT_EQ(resolvePath(".\\Data\\Sky.TGA"), dir.file("data/sky.tga"));
    EXPECT_TRUE(fileExists(".\\Data\\Sky.TGA"));
    EXPECT_EQ(resolvePath("DATA/SKY.tga"), dir.file("data/sky.tga"));
}

TEST(Paths, NewNamesKeepTheirSpelling)
{
    TempDir dir;
    dir.write("Courses/a.3dc", "x");
    // The existing folder is found ignoring case; the new file keeps its spelling.
    EXPECT_EQ(resolvePath("courses\\New Course.3DC"), dir.file("Courses/New Course.3DC"));
    // Below a missing folder nothing is searched.
    EXPECT_EQ(resolvePath("Missing\\Sub\\f.txt"), dir.file("Missing/Sub/f.txt"));
}

TEST(Paths, AbsoluteAndDotDot)
{
    TempDir dir;
    dir.write("A/b.txt", "x");
    // Goes into A by its other spelling, back out and in again; neither the detour nor the
    // backslashes remain in the result.
    EXPECT_EQ(resolvePath(dir.path() + "\\a\\..\\A\\B.TXT"), dir.file("A/b.txt"));
    EXPECT_EQ(resolvePath(dir.path()), dir.path());
    EXPECT_EQ(resolvePath("."), dir.path());
}

TEST(Paths, ExactSpellingWinsOverOtherCases)
{
    // Needs a file system that tells case apart, or the second write would replace the first file.
    TempDir dir;
    dir.write("log.TXT", "upper");
    dir.write("log.txt", "lower");
    EXPECT_EQ(resolvePath("log.txt"), dir.file("log.txt"));
    EXPECT_EQ(resolvePath("log.TXT"), dir.file("log.TXT"));
    // Neither spelling: the first in byte order.
    EXPECT_EQ(resolvePath("LOG.txt"), dir.file("log.TXT"));
}

TEST(Files, LockProbeSeesOtherHoldersAndLeavesNoLock)
{
    testsupport::TempDir dir;
    // A file that is not there is told apart from one that nobody holds.
    EXPECT_EQ(probeFileLock("Perf\\Ride.3dp"), FileLock::CannotOpen);
    std::string path = dir.write("perf/ride.3dp", "ride");
    EXPECT_EQ(probeFileLock("Perf\\Ride.3dp"), FileLock::Free);
    // A shared lock has to count as held too. A probe asking for a shared lock would succeed
    // beside another one, so the LOCK_SH round passes only if the probe asks for an exclusive
    // lock.
    for (int kind : {LOCK_SH, LOCK_EX}) {
        // An flock belongs to the open file, not to the process, so this descriptor conflicts with
        // the probe's as another program's would. Closing it frees the lock for the next round.
        int holder = ::open(path.c_str(), O_RDONLY);
        ASSERT_GE(holder, 0);
        ASSERT_EQ(::flock(holder, kind | LOCK_NB), 0);
        EXPECT_EQ(probeFileLock("Perf\\Ride.3dp"), FileLock::HeldElsewhere);
        ::close(holder);
    }
    // The probe's own lock is gone once it returns.
    EXPECT_EQ(probeFileLock("perf/ride.3dp"), FileLock::Free);
    int after = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(after, 0);
    // LOCK_NB makes a lock left behind by the probe fail the test instead of hanging it.
    EXPECT_EQ(::flock(after, LOCK_EX | LOCK_NB), 0);
    ::close(after);
}

TEST(Files, ModifiedTimeAndTouch)
{
    testsupport::TempDir dir;
    // An arbitrary value, to show that failed calls leave the caller's variable alone.
    std::time_t when = 7;
    EXPECT_FALSE(fileModifiedTime("none.txt", when));
    EXPECT_FALSE(fileModifiedTime("", when));
    EXPECT_EQ(when, 7);
    EXPECT_FALSE(touchFile("none.txt"));
    EXPECT_FALSE(dir.exists("none.txt")); // touching does not create

    std::string path = dir.write("Logs/a.txt", "x");
    // Access and modification time, both far in the past, so that the touch below makes a clear
    // difference.
    const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    ASSERT_TRUE(fileModifiedTime("LOGS\\A.TXT", when));
    EXPECT_EQ(when, 1000000000);
    ASSERT_TRUE(touchFile("logs\\a.txt"));
    ASSERT_TRUE(fileModifiedTime("logs/a.txt", when));
    // A minute's allowance, since file times can lag slightly behind time() and the test may run
    // slowly.
    EXPECT_GT(when, std::time(nullptr) - 60);
}

TEST(Files, TestsSizesAndRemoval)
{
    TempDir dir;
    dir.write("f.bin", "12345");
    // Creates the missing parent as well as the last folder.
    makeDirectory("sub\\deeper");
    EXPECT_TRUE(fileExists("F.BIN"));
    EXPECT_FALSE(fileExists(""));
    EXPECT_FALSE(fileExists("sub"));
    EXPECT_TRUE(isDirectory("SUB\\Deeper"));
    EXPECT_FALSE(isDirectory("f.bin"));
    EXPECT_EQ(fileSize("f.bin"), 5);
    // A missing file gives -1, because 0 is the size of an empty one.
    EXPECT_EQ(fileSize("none"), -1);
    // The result tells whether the file is gone, not whether this call removed it, so repeating
    // the call succeeds.
    EXPECT_TRUE(removeFile("f.bin"));
    EXPECT_FALSE(fileExists("f.bin"));
    EXPECT_TRUE(removeFile("f.bin")); // already gone
}

TEST(Files, ListingWithPatterns)
{
    TempDir dir;
    for (const char* name : {"12011530.log", "pa.log", "B.LOG", "notes.txt", "x.logx"}) dir.write(name, "");
    // A folder whose name fits *.log as well: it belongs in the folder listing and must stay out
    // of the file listing.
    dir.write("folder.log/inner", "");
    EXPECT_EQ(listFiles(".", "*.log"), (std::vector<std::string>{"12011530.log", "B.LOG", "pa.log"}));
    // An empty folder name means the working folder, and ? stands for a single character, which
    // leaves out pa.log.
    EXPECT_EQ(listFiles("", "?.log"), (std::vector<std::string>{"B.LOG"}));
    EXPECT_EQ(listFolders(".", "*"), (std::vector<std::string>{"folder.log"}));
    EXPECT_TRUE(listFiles("missing", "*").empty());
}

TEST(Files, PatternMatching)
{
    struct Case {
        const char* name;
        const char* pattern;
        bool match;
    };
    // In a*b*c against axxbyyc the stars take xx and yy. Without the final c the pattern's last
    // letter has nothing to match, and abc.log.bak fails because a pattern must cover the whole
    // name.
    for (const Case& c : std::initializer_list<Case>{
             {"abc.log", "*.log", true},
             {"abc.LOG", "*.log", true},
             {"abc.log.bak", "*.log", false},
             {"a", "?", true},
             {"", "*", true},
             {"ab", "a*b*", true},
             {"axxbyyc", "a*b*c", true},
             {"axxbyy", "a*b*c", false},
             {"race.bmp", "RACE.BMP", true},
         }) {
        EXPECT_EQ(matchesPattern(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
    }
}

TEST(Files, AtomicWriteReplacesAndLeavesNoTemporaries)
{
    TempDir dir;
    ASSERT_TRUE(writeFileAtomic("out.txt", "first"));
    ASSERT_TRUE(writeFileAtomic("OUT.TXT", "second")); // same file, other spelling
    std::string text;
    ASSERT_TRUE(readFile("out.txt", text));
    EXPECT_EQ(text, "second");
    // The second save found the existing file ignoring case, so the first spelling stays and no
    // second file appears.
    EXPECT_EQ(listFiles(".", "*"), std::vector<std::string>{"out.txt"});
    // A save does not create missing folders.
    EXPECT_FALSE(writeFileAtomic("missing-folder/x.txt", "y"));
}

TEST(Files, RemoveTreeRemovesLinksNotWhatTheyPointTo)
{
    TempDir dir;
    dir.write("outside/keep.txt", "kept");
    dir.write("tree/a.txt", "a");
    dir.write("tree/sub/deeper/b.txt", "b");
    // Links to a folder, to a file, to nothing and back to the tree itself. Following the first
    // two would destroy what lies outside, the third has no target to examine, and the fourth
    // would lead round in a circle.
    ASSERT_EQ(::symlink(dir.file("outside").c_str(), dir.file("tree/sub/to-folder").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("outside/keep.txt").c_str(), dir.file("tree/to-file").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("nowhere").c_str(), dir.file("tree/dangling").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("tree").c_str(), dir.file("tree/sub/loop").c_str()), 0);

    EXPECT_TRUE(removeTree("Tree")); // spelled as the program spells paths
    EXPECT_FALSE(dir.exists("tree"));
    EXPECT_EQ(dir.read("outside/keep.txt"), "kept");
    EXPECT_EQ(listFiles(dir.file("outside"), "*"), std::vector<std::string>{"keep.txt"});
}

TEST(Files, RemoveTreeRefusesALinkOrAFileAsItsPath)
{
    TempDir dir;
    dir.write("real/inside.txt", "x");
    ASSERT_EQ(::symlink(dir.file("real").c_str(), dir.file("link").c_str()), 0);
    dir.write("plain.txt", "y");

    EXPECT_FALSE(removeTree("link"));
    EXPECT_FALSE(removeTree("link/")); // a trailing separator would have the system follow it
    EXPECT_FALSE(removeTree("plain.txt"));
    // A missing tree is a failure, whereas removeFile counts a missing file as success.
    EXPECT_FALSE(removeTree("missing"));
    EXPECT_EQ(dir.read("real/inside.txt"), "x");
    EXPECT_EQ(dir.read("plain.txt"), "y");
}

TEST(Files, ASaveRemovesTheStaleTemporariesOfItsFileOnly)
{
    TempDir dir;
    // A temporary is named after its file, then .tmp. and six letters or digits. Of the rest, abc
    // is too short, abcdefg too long, abc-12 contains a dash, and the others belong to different
    // names or have no such mark.
    for (const char* name : {"out.txt.tmp.a1B2c3", "out.txt.tmp.zzzzzz", // left by killed saves of out.txt
                             "other.txt.tmp.a1B2c3",                      // another file's
                             "out.txt.tmp.abc", "out.txt.tmp.abc-12", "out.txt.tmp.abcdefg", "xout.txt.tmp.a1B2c3",
                             "out.txt.bak"})
        dir.write(name, "partial");
    // One that a save in progress holds: it stays.
    dir.write("out.txt.tmp.Live00", "being written");
    // A lock marks a temporary as in use. The descriptor stays open until the listing is checked,
    // since closing it would release the lock.
    const int live = ::open(dir.file("out.txt.tmp.Live00").c_str(), O_RDONLY);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);

    ASSERT_TRUE(writeFileAtomic("out.txt", "new"));
    // Listings are sorted by bytes, so Live00 comes before abc: 'L' is 0x4C and 'a' is 0x61.
    EXPECT_EQ(listFiles(".", "*"), (std::vector<std::string>{"other.txt.tmp.a1B2c3", "out.txt", "out.txt.bak",
                                                             "out.txt.tmp.Live00", "out.txt.tmp.abc",
                                                             "out.txt.tmp.abc-12", "out.txt.tmp.abcdefg",
                                                             "xout.txt.tmp.a1B2c3"}));
    ::close(live);
    // The lock went with the descriptor, so the same temporary now counts as stale and this save
    // removes it.
    ASSERT_TRUE(writeFileAtomic("out.txt", "newer"));
    EXPECT_FALSE(dir.exists("out.txt.tmp.Live00")) << "its writer is gone";
    EXPECT_EQ(dir.read("out.txt"), "newer");
}

TEST(Files, ASaveKilledAnywhereLeavesTheOldFileOrTheNewOne)
{
    TempDir dir;
    // Two contents of different sizes, each a megabyte or more, so that the kills land in every
    // part of a save: creating the temporary, writing, flushing, renaming.
    std::string first(1 << 20, 'a'), second((1 << 20) + 4099, 'b');
    for (size_t i = 0; i < first.size(); i += 4096)
        first[i] = '1';
    // A complete file has to exist before the first kill, or there would be no old content to fall
    // back on.
    ASSERT_TRUE(writeFileAtomic("ride.3dp", first));
    // Every file of the folder but the one saved.
    auto temporaries = [&dir] { return listFiles(dir.path(), "*").size() - 1; };

    size_t left = 0; // temporaries the kills left
    for (int kill = 0; kill < 30; ++kill) {
        SCOPED_TRACE(kill);
        int progress[2];
        // The child sends one byte before each save, so the parent knows where the child is
        // without guessing by time.
        ASSERT_EQ(::pipe(progress), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Saves the two contents in turn for ever, telling the parent before each save.
            ::close(progress[0]);
            // Even n saves the second content and odd n the first, so each save in a row changes
            // the file.
            for (int n = 0;; ++n) {
                // The child leaves by _exit because the test framework and the TempDir it
                // inherited are the parent's to clean up.
                if (::write(progress[1], "s", 1) != 1)
                    ::_exit(1);
                writeFileAtomic("ride.3dp", n % 2 ? first : second);
            }
        }
        ::close(progress[1]);
        // Killed during its first, second or third save.
        char mark;
        // Reads kill % 3 + 1 bytes: kill 5 reads three, so two saves are complete and the third is
        // due. The parent has closed its own writing end, so a child that died early makes the
        // read return 0 instead of blocking.
        for (int saves = 0; saves <= kill % 3; ++saves)
            ASSERT_EQ(::read(progress[0], &mark, 1), 1);
        ::kill(child, SIGKILL);
        int status = 0;
        // Until the child is gone it could still be writing, and its files would still be open, so
        // the folder is examined only after this.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(progress[0]);
        ASSERT_TRUE(WIFSIGNALED(status));

        std::string now;
        ASSERT_TRUE(readFile("ride.3dp", now));
        // Compared outside the macro so that a failure prints the size and not a megabyte of text.
        EXPECT_TRUE(now == first || now == second) << "a file of " << now.size() << " bytes";
        // The round began with no temporaries and the child makes one save at a time, so a kill
        // can strand one at most.
        EXPECT_LE(temporaries(), 1u);
        left += temporaries();
        // The next save of the file leaves no temporary behind.
        ASSERT_TRUE(writeFileAtomic("ride.3dp", first));
        EXPECT_EQ(temporaries(), 0u);
    }
    // Guards the test itself: if no kill had struck in mid-save, the checks above would have
    // passed without meeting the case.
    EXPECT_GT(left, 0u) << "no kill landed between a temporary's creation and its rename";
}

// Every name a folder takes (255 bytes) can be saved, though the temporary's mark would take a
// temporary named after all of it past that; a longer one fails with the system's reason.
TEST(Files, AnyNameAFolderTakesCanBeSavedAtomically)
{
    TempDir dir;
    // 125 characters of two bytes each, 250 bytes in all. Shortening such a name by a byte count
    // can land in the middle of a character.
    const std::string accents = [] {
        std::string s;
        for (int i = 0; i < 125; ++i) s += "\xC3\xA9";
        return s;
    }();
    // The first two names are exactly 255 bytes, 251 + 4 and 250 + 5. The third is the longest
    // whose temporary still fits unshortened: 244 + 5 for .tmp. + 6 for the letters is 255.
    for (const std::string& name : {std::string(251, 'n') + ".3dp", accents + "x.3dp", std::string(244, 'n')}) {
        SCOPED_TRACE(name.size());
        ASSERT_LE(name.size(), 255u);
        ASSERT_EQ(replaceFileAtomic(name, "first"), AtomicWrite::Done) << errorText(lastErrorCode());
        ASSERT_EQ(replaceFileAtomic(name, "second"), AtomicWrite::Done);
        EXPECT_EQ(dir.read(name), "second");
        EXPECT_EQ(writeNewFileAtomic(name, "third"), NewFileWrite::Exists);
        EXPECT_EQ(listFiles(".", "*"), std::vector<std::string>{name}) << "no temporary left";
        // Removed so that the next round's listing holds only its own name.
        ASSERT_TRUE(removeFile(name));
    }
    // Cleared so that the code read below comes from this save and not from an earlier call.
    errno = 0;
    EXPECT_EQ(replaceFileAtomic(std::string(256, 'n'), "x"), AtomicWrite::WriteFailed);
    EXPECT_EQ(lastErrorCode(), ENAMETOOLONG);
}

// A new file is written whole under its name or not at all, and never in place of another.
TEST(Files, ANewFileNeverReplacesOne)
{
    TempDir dir;
    EXPECT_EQ(writeNewFileAtomic("copy.3dp", "mine"), NewFileWrite::Done);
    EXPECT_EQ(writeNewFileAtomic("copy.3dp", "yours"), NewFileWrite::Exists);
    EXPECT_EQ(writeNewFileAtomic("COPY.3DP", "yours"), NewFileWrite::Exists) << "the same file, spelled otherwise";
    dir.write("folder/x", "");
    EXPECT_EQ(writeNewFileAtomic("folder", "yours"), NewFileWrite::Exists) << "a folder has the name";
    EXPECT_EQ(dir.read("copy.3dp"), "mine");
    EXPECT_EQ(listFiles(".", "*"), std::vector<std::string>{"copy.3dp"}) << "no temporary left";
    EXPECT_EQ(dir.read("folder/x"), "");
    errno = 0;
    // A file stands where a folder is needed, so this is a failure with a reason and not a name
    // already taken.
    EXPECT_EQ(writeNewFileAtomic("copy.3dp/x", "y"), NewFileWrite::Failed);
    EXPECT_EQ(lastErrorCode(), ENOTDIR);
}

// A write refused part-way (a file-size limit, as on a full disk) fails with its reason and leaves
// the old file and no temporary.
TEST(Files, AWriteRefusedPartWayKeepsTheOldFileAndTellsWhy)
{
    TempDir dir;
    ASSERT_TRUE(writeFileAtomic("lastperf.3dp", "the old ride"));
    {
        // Of the 10000 bytes only 4096 fit, so the write begins normally and is refused midway.
        testsupport::FileSizeLimit limit(4096);
        errno = 0;
        EXPECT_EQ(replaceFileAtomic("lastperf.3dp", std::string(10000, 'r')), AtomicWrite::WriteFailed);
        EXPECT_EQ(lastErrorCode(), EFBIG);
        // Without the reset, the first save's EFBIG could pass for the second's.
        errno = 0;
        EXPECT_EQ(writeNewFileAtomic("copy.3dp", std::string(10000, 'r')), NewFileWrite::Failed);
        EXPECT_EQ(lastErrorCode(), EFBIG);
    }
    EXPECT_EQ(dir.read("lastperf.3dp"), "the old ride");
    // The refused new file is absent too: no part of it was left under its name.
    EXPECT_EQ(listFiles(".", "*"), std::vector<std::string>{"lastperf.3dp"});
}
