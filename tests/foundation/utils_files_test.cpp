/*
 * Checks the helpers for paths, files, images, hex dumps and machine reports. The path tests work
 * on text alone; the file tests write into a TempDir that serves as the current folder, call a
 * helper, often with another spelling of the name, and compare the result or the bytes on disk.
 * Failure shows in the return value, as false or -1, so both outcomes are tested side by side. The
 * report tests read back what a Logger or the diagnostics sink received.
 */
#include "foundation/globals.h"
#include "foundation/logger.h"
#include "foundation/utils.h"

#include "platform/sys/diagnostics.h"
#include "platform/sys/files.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

using testsupport::TempDir;
namespace sys = platform::sys;

// The two folders are globals shared by the whole process, so they are saved before each test and
// put back after it, even when an assertion ends the test early.
class CoursePath : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_courses = g_coursesDir;
        m_performance = g_performanceDir;
        g_coursesDir = "/start/Courses";
        g_performanceDir = "/start/Rider Performance";
    }
    void TearDown() override
    {
        g_coursesDir = m_courses;
        g_performanceDir = m_performance;
    }

private:
    std::string m_courses, m_performance;
};

TEST_F(CoursePath, BareNamesGoToTheirFolder)
{
    struct Case {
        const char* name;
        const char* expected;
    };
    // The extension chooses the folder: 3dp in any case goes to the performance folder, any other
    // extension to the courses. A name that already has a folder, with either separator, or that
    // has no extension comes back unchanged. The join uses a backslash.
    for (const Case& c : std::initializer_list<Case>{
             {"Ride.3DP", "/start/Rider Performance\\Ride.3DP"},
             {"hill.3dc", "/start/Courses\\hill.3dc"},
             {"odd.name.txt", "/start/Courses\\odd.name.txt"},
             {".\\Courses\\Lastcrs.3dc", ".\\Courses\\Lastcrs.3dc"},
             {"sub/lastperf.3dp", "sub/lastperf.3dp"},
             {"noextension", "noextension"}, // out is set, not left as it was
         }) {
        std::string out = "stale text";
        EXPECT_EQ(resolveCoursePath(c.name, out), c.expected) << c.name;
        EXPECT_EQ(out, c.expected);
    }
    // With no folder set, the name comes back bare, without a leading separator.
    g_coursesDir.clear();
    std::string out = "stale text";
    EXPECT_EQ(resolveCoursePath("hill.3dc", out), "hill.3dc");
    // The output may be the name itself.
    g_coursesDir = "/c";
    // Clearing or filling the output before the name was read would lose the name here.
    out = "x.3dc";
    EXPECT_EQ(resolveCoursePath(out, out), "/c\\x.3dc");
}

TEST(UtilsPaths, ExtensionsAndFoldersAcceptBothSeparators)
{
    struct Case {
        const char* path;
        int dot;
        const char* stripped;
        const char* extension;
    };
    // The number is the position of the last dot, counted from zero, or -1 when there is none: in
    // a.b.c it is 3. A dot in a folder name, as in dir.v2, does not start an extension, whichever
    // separator follows it.
    for (const Case& c : std::initializer_list<Case>{
             {"a.b.c", 3, "a.b", "c"},
             {".\\Data\\Sky.TGA", 10, ".\\Data\\Sky", "TGA"},
             {"dir.v2\\name", -1, "dir.v2\\name", ""},
             {"dir.v2/name", -1, "dir.v2/name", ""},
             {"noext", -1, "noext", ""},
         }) {
        std::string p = c.path;
        EXPECT_EQ(stripExtension(p), c.dot) << c.path;
        EXPECT_EQ(p, c.stripped);
        p = c.path;
        // When there is no extension, nothing is kept and the text becomes empty.
        keepExtension(p);
        EXPECT_EQ(p, c.extension) << c.path;
    }
    std::string p = "tex\\wall.bmp";
    // The new extension may be given with or without its dot; the result has exactly one.
    changeExtension(p, ".dat");
    EXPECT_EQ(p, "tex\\wall.dat");
    p = "dir.v2/name";
    changeExtension(p, "dat");
    EXPECT_EQ(p, "dir.v2/name.dat");

    struct FolderCase {
        const char* path;
        const char* folder;
        const char* name;
    };
    // The cut is at the last separator of either kind, and the separator itself goes. With no
    // separator both functions leave the text whole, so bare.x is its own folder and its own name.
    for (const FolderCase& c : std::initializer_list<FolderCase>{
             {"Data\\Prefs.ini", "Data", "Prefs.ini"},
             {"media/models\\bike.x", "media/models", "bike.x"},
             {"a\\b/c.x", "a\\b", "c.x"},
             {"bare.x", "bare.x", "bare.x"},
         }) {
        std::string f = c.path;
        stripFileName(f);
        EXPECT_EQ(f, c.folder) << c.path;
        std::string n = c.path;
        stripFolder(n);
        EXPECT_EQ(n, c.name) << c.path;
        EXPECT_EQ(stripFolderShared(c.path), c.name);
    }
}

TEST(UtilsFiles, SpelledPathsResolveIgnoringCase)
{
    TempDir dir;
    dir.write("data/sky.tga", "12345");
    EXPECT_TRUE(fileExists(".\\Data\\Sky.TGA"));
    // The result has the spelling found on disk, which a file system that tells case apart needs
    // for opening the file.
    EXPECT_EQ(sys::resolvePath(".\\Data\\Sky.TGA"), dir.file("data/sky.tga"));
    EXPECT_EQ(fileSize(".\\Data\\Sky.TGA"), 5);
    EXPECT_TRUE(isDirectory(".\\DATA"));
    EXPECT_FALSE(isDirectory(".\\Data\\Sky.TGA"));
    // A folder is not a file here, just as a file is not a directory above.
    EXPECT_FALSE(fileExists(".\\Data"));
    EXPECT_FALSE(fileExists(""));
    EXPECT_FALSE(fileExists("Data\\Missing.tga"));
    EXPECT_EQ(fileSize("Data\\Missing.tga"), -1);
}

TEST(UtilsFiles, FileInUseSeesAnotherHolder)
{
    TempDir dir;
    // A missing file counts as not in use.
    EXPECT_FALSE(fileInUse("Rider Performance\\lastperf.3dp"));
    dir.write("Rider Performance/lastperf.3dp", "ride");
    EXPECT_FALSE(fileInUse("Rider Performance\\lastperf.3dp"));

    // An flock lock belongs to the opened file, not to the process, so this second descriptor can
    // play another program inside one test.
    int holder = ::open(dir.file("Rider Performance/lastperf.3dp").c_str(), O_RDWR);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_SH | LOCK_NB), 0);
    EXPECT_TRUE(fileInUse("rider performance\\LASTPERF.3DP"));
    ::close(holder);
    // Closing the only descriptor dropped the lock, so the file is free again.
    EXPECT_FALSE(fileInUse("Rider Performance\\lastperf.3dp"));
}

TEST(UtilsFiles, DeleteIfExists)
{
    TempDir dir;
    // Success means that the file is gone afterwards, so a missing one gives true.
    EXPECT_TRUE(deleteIfExists("physics.log"));
    dir.write("physics.log", "x");
    EXPECT_TRUE(deleteIfExists("PHYSICS.LOG"));
    EXPECT_FALSE(dir.exists("physics.log"));
}

TEST(UtilsFiles, TouchAndFileTime)
{
    TempDir dir;
    std::tm missing = fileTime("none.txt");
    EXPECT_EQ(missing.tm_year, 0);
    // A real date has no day 0, so an all-zero result cannot be mistaken for the time of a file.
    EXPECT_EQ(missing.tm_mday, 0);
    EXPECT_FALSE(touchFile("none.txt"));

    std::string path = dir.write("a.txt", "x");
    // Both the access and the modification time are set far back, so that the touch below makes a
    // clear difference.
    struct utimbuf old = {1000000000, 1000000000}; // 2001
    ASSERT_EQ(::utime(path.c_str(), &old), 0);
    EXPECT_EQ(fileTime("A.TXT").tm_year + 1900, 2001);
    EXPECT_TRUE(touchFile("a.txt"));
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The minute of slack allows for a slow run and coarse file times, and the old stamp still
    // fails by years.
    EXPECT_GT(st.st_mtime, std::time(nullptr) - 60);
}

TEST(UtilsFiles, CopyFileIsByteExact)
{
    TempDir dir;
    // The explicit length keeps the zero byte and what follows it; without it the string would end
    // after the b.
    std::string bytes("a\r\nb\0c\x1a", 7);
    dir.write("from.bin", bytes);
    EXPECT_TRUE(copyFile("FROM.bin", "to.bin"));
    EXPECT_EQ(dir.read("to.bin"), bytes);
    EXPECT_FALSE(copyFile("missing.bin", "other.bin"));
    // A failed copy must not leave an empty target behind.
    EXPECT_FALSE(dir.exists("other.bin"));
}

TEST(UtilsFiles, ImagesAreWrittenInBinary)
{
    TempDir dir;
    // Pixels holding line-feed and carriage-return bytes: a text-mode write would change them.
    const uint32_t pixels[] = {0x0a0d0a0du, 0x11223344u, 0x55667788u, 0xff0a0000u, 0x00000a0du, 0x01020304u};
    ASSERT_TRUE(writeBmp("shot.bmp", 3, 2, pixels));
    std::string bmp = dir.read("shot.bmp");
    // The headers take 14 and 40 bytes, and six pixels of four bytes take 24. Rows of four-byte
    // pixels need no padding.
    ASSERT_EQ(bmp.size(), 54u + 24u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    // Puts four bytes together with the lowest first. Each goes through uint8_t because a signed
    // char such as 0xff would otherwise spread its sign over the higher bits.
    auto u32 = [&](const std::string& s, size_t at) {
        return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
               uint32_t(uint8_t(s[at + 3])) << 24;
    };
    EXPECT_EQ(u32(bmp, 2), 78u);  // file size
    EXPECT_EQ(u32(bmp, 10), 54u); // pixel offset
    EXPECT_EQ(u32(bmp, 18), 3u);
    EXPECT_EQ(u32(bmp, 22), 2u);
    EXPECT_EQ(uint8_t(bmp[28]), 32); // bits per pixel
    // Bottom row first.
    EXPECT_EQ(u32(bmp, 54), 0xff0a0000u);
    EXPECT_EQ(u32(bmp, 58), 0x00000a0du);
    // A row is 12 bytes, so the top row starts at 54 + 12 = 66 with the first pixel of the array.
    EXPECT_EQ(u32(bmp, 66), 0x0a0d0a0du);

    ASSERT_TRUE(writeTga("shot.tga", 3, 2, pixels));
    std::string tga = dir.read("shot.tga");
    ASSERT_EQ(tga.size(), 18u + 24u);
    // Type 2 is an uncompressed true-colour image.
    EXPECT_EQ(tga[2], 2);
    EXPECT_EQ(uint8_t(tga[12]) | uint8_t(tga[13]) << 8, 3);
    EXPECT_EQ(uint8_t(tga[14]) | uint8_t(tga[15]) << 8, 2);
    EXPECT_EQ(tga[16], 32);
    // Unlike in the BMP, the rows keep the order of the array: pixel 0 comes first after the
    // 18-byte header and pixel 5 is 20 bytes further on.
    EXPECT_EQ(u32(tga, 18), 0x0a0d0a0du);
    EXPECT_EQ(u32(tga, 18 + 20), 0x01020304u);

    EXPECT_FALSE(writeBmp("none.bmp", 0, 2, pixels));
    EXPECT_FALSE(writeTga("none.tga", 2, 2, nullptr));
}

TEST(UtilsFiles, SmallReaders)
{
    TempDir dir;
    // The offsets used below follow from this text: "first" starts at 0, "second" at 7, "third" at
    // 14 and "last" at 23, and the file is 27 bytes long.
    dir.write("t.txt", "first\r\nsecond\nthird; x\nlast");
    // The last line counts although no line feed ends it.
    EXPECT_EQ(countLines("t.txt"), 4);
    EXPECT_EQ(countLines("missing.txt"), -1);
    dir.write("empty.txt", "");
    EXPECT_EQ(countLines("empty.txt"), 0);

    std::string out;
    // The end is exclusive: bytes 7 to 12 are the six letters of "second".
    ASSERT_TRUE(readRange("t.txt", 7, 13, out));
    EXPECT_EQ(out, "second");
    // An end beyond the file is cut to its length, but a start beyond it fails.
    ASSERT_TRUE(readRange("t.txt", 23, 999, out));
    EXPECT_EQ(out, "last");
    EXPECT_FALSE(readRange("t.txt", 999, 1000, out));

    ASSERT_TRUE(readLastLine("t.txt", out));
    EXPECT_EQ(out, "last");
    dir.write("u.txt", "one\r\ntwo\r\n\r\n");
    // The empty line at the end is passed over and the carriage return is not part of the result.
    ASSERT_TRUE(readLastLine("u.txt", out));
    EXPECT_EQ(out, "two");

    // The text stops before the mark and leaves it out; when no mark follows, it runs to the end
    // of the file.
    ASSERT_TRUE(readUntil("t.txt", 14, ';', out));
    EXPECT_EQ(out, "third");
    ASSERT_TRUE(readUntil("t.txt", 23, ';', out));
    EXPECT_EQ(out, "last");

    EXPECT_EQ(findInFile("t.txt", 0, "ir", 1), 1);
    // The last argument is the direction. Forward from 2 the match is in "third", at 14 + 2 = 16;
    // backward from 14 it is in "first", at 1.
    EXPECT_EQ(findInFile("t.txt", 2, "ir", 1), 16);
    EXPECT_EQ(findInFile("t.txt", 14, "ir", -1), 1);
    EXPECT_EQ(findInFile("t.txt", 0, "zz", 1), -1);

    dir.write("sum.bin", std::string(300, '\xff'));
    // The sum keeps its low 16 bits: 300 * 255 is 76500, which leaves 10964. Bytes taken as signed
    // would give another sum.
    EXPECT_EQ(byteSum("sum.bin"), (300 * 255) & 0xffff);
    EXPECT_EQ(byteSum("missing.bin"), -1);

    std::FILE* f = std::fopen(dir.file("t.txt").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fileLength(f), 27);
    char line[64];
    // Lines are counted from zero, so 2 is the third line; a line beyond the end fails.
    ASSERT_TRUE(seekLine(f, 2));
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "third; x\n");
    EXPECT_FALSE(seekLine(f, 9));
    // This counts lines from the end: "last" is one and "third; x" is two. Asking for more lines
    // than there are succeeds and goes to the start.
    ASSERT_TRUE(seekFromEnd(f, 2));
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "third; x\n");
    ASSERT_TRUE(seekFromEnd(f, 99));
    EXPECT_EQ(std::ftell(f), 0);
    std::fclose(f);
}

TEST(UtilsFiles, HexDumpsMatchTheLogFormat)
{
    TempDir dir;
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 20; ++i) bytes.push_back(uint8_t(i * 13));
    {
        // The inner block ends the logger's life, so that its text is in the file before it is
        // read.
        Logger log("dump.log");
        // Twenty bytes make one full row and one short row; the sixteen below make exactly one
        // row, with no empty row after it.
        log.dump(bytes.data(), int(bytes.size()));
        log.dump(bytes.data(), 16);
    }
    EXPECT_EQ(hexDumpRows(bytes.data(), bytes.size()) + hexDumpRows(bytes.data(), 16), dir.read("dump.log"));

    std::string prefixed = hexDumpRows(bytes.data(), 3, "> ");
    // Each of the 13 absent bytes is filled with three spaces, so the text column stays in line
    // with that of a full row. None of the three bytes is printable, so each shows as a dot.
    EXPECT_EQ(prefixed, "> 00 0d 1a " + std::string(13 * 3, ' ') + "    ...\n");

    dir.write("data.bin", std::string("ABCDEFGH"));
    std::FILE* out = std::fopen(dir.file("dump.txt").c_str(), "wb");
    // The last argument is where to start, so the first four letters are skipped.
    ASSERT_TRUE(hexDumpFile("data.bin", out, 4));
    hexDump(out, bytes.data(), 2);
    std::fclose(out);
    const uint8_t efgh[] = {'E', 'F', 'G', 'H'};
    EXPECT_EQ(dir.read("dump.txt"), hexDumpRows(efgh, 4) + hexDumpRows(bytes.data(), 2));
}

TEST(UtilsReport, HardwareLines)
{
    TempDir dir;
    struct Case {
        int type;
        bool pci;
        const char* processor;
        const char* bus;
    };
    for (const Case& c : std::initializer_list<Case>{{586, true, "pentium", "pci"},
                                                      {486, false, "486", "isa"},
                                                      {386, true, "386", "pci"},
                                                      {0, true, "unknown", "pci"}}) {
        {
            // Each round opens the same name again and expects only its own lines, so a new Logger
            // starts the file afresh.
            Logger log("hw.log");
            sys::HardwareInfo info;
            info.processorType = c.type;
            info.processors = 4;
            info.pciBus = c.pci;
            // This is 2^33, more than 32 bits can hold, so a narrowed value would show in the log.
            info.totalMemory = 8589934592ull;
            logHardwareInfo(log, info);
        }
        EXPECT_EQ(dir.read("hw.log"), std::string("processor = ") + c.processor +
                                          "\nNUMBER OF PROCESSORS = 4\nbus = " + c.bus +
                                          "\ntotal system memory = 8589934592\n\n");
    }
    {
        Logger log("machine.log");
        // Without the second argument the lines describe the machine the test runs on, so only the
        // labels can be checked.
        logHardwareInfo(log);
    }
    std::string machine = dir.read("machine.log");
    EXPECT_EQ(machine.rfind("processor = ", 0), 0u);
    EXPECT_NE(machine.find("total system memory = "), std::string::npos);
}

TEST(UtilsReport, HeapReportGoesToTheDiagnostics)
{
    std::string text;
    auto previous = sys::setDiagnosticsSink([&](std::string_view t) { text += t; });
    heapReport();
    // The sink holds a reference to the local text, so it has to be replaced before this test
    // returns.
    sys::setDiagnosticsSink(previous);
    // The figures change from run to run; only the start of the report is fixed.
    EXPECT_EQ(text.rfind("heap: arena ", 0), 0u);
}
