// Chunk-file diagnostics: the summary of course and performance files, damaged ones included.
#include "ride/chunkfile.h"

#include "course/perffiles.h"
#include "foundation/logger.h"
#include "platform/ui/messagebox.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <string>

using namespace perffiles;

namespace {

class ChunkFile : public ::testing::Test {
protected:
    // The result points at the one shared g_chunkFileSummary, so a second scan overwrites what the
    // first one found. Check the values of one scan before starting the next.
    const ChunkFileSummary* scan(const std::string& bytes)
    {
        dir.write("scan.3dc", bytes);
        return scanChunkFile("scan.3dc");
    }

    testsupport::TempDir dir;
};

// Lead-in, start, two road legs, finish and run-out: 250 m of course.
std::string legs()
{
    // The leading 6 is the leg count. Only 100 + 150 make up the 250 m: the first leg comes before
    // the start, and neither the start and finish (4 each) nor the run-out (100) is added.
    return section("R_LG", ints({6}) + section("sec ", legRecord(2, 6, 0, 0, 0, -10)) +
                               section("sec ", legRecord(0, 4, 0, 0, 11, -4)) +
                               section("sec ", legRecord(2, 100, 0, 0, 0, 0)) +
                               section("sec2", legRecord(3, 150, 0, 20, 0, 0) + ints({1}) + floats({1, 2, 3, 0})) +
                               section("sec ", legRecord(1, 4, 0, 0, 12, 0)) +
                               section("sec ", legRecord(5, 100, 0, 0, 0, 0)));
}

} // namespace

TEST_F(ChunkFile, SummarisesACoursePerformanceFile)
{
    // "\x04" and "Abc" are separate literals because A, b and c are hex digits and would otherwise
    // be read into the escape. The explicit length of 8 keeps the zero bytes, which would end a
    // plain C string.
    const std::string file = ints({6}) + perfSection(sampleHeader(3), samplePoints(3)) + section("GEAR", ints({0})) +
                             legs() + section("LAPS", ints({1})) + section("Name", std::string("\x04" "Abc\0\0\0\0", 8)) +
                             section("Wind", ints({0})) + section("OFST", floats({0, 0, 0, 0}));
    const ChunkFileSummary* s = scan(file);
    ASSERT_EQ(s, &g_chunkFileSummary);
    EXPECT_EQ(s->version, 6u);
    EXPECT_STREQ(s->path, "scan.3dc");
    EXPECT_EQ(s->legCount, 6u);
    EXPECT_FLOAT_EQ(s->courseLength, 250.0f);
    EXPECT_EQ(s->recordCount, 3u);

    // The sum starts only after a leg of type 0.
    s = scan(ints({6}) + section("R_LG", ints({1}) + section("sec ", legRecord(2, 80, 0, 0, 0, 0))));
    EXPECT_EQ(s->legCount, 1u);
    EXPECT_EQ(s->courseLength, 0.0f);
    EXPECT_EQ(s->recordCount, 0u); // cleared before each scan

    // The same bytes held in memory give the same summary.
    s = scanChunkContents("held.3dp", file);
    ASSERT_EQ(s, &g_chunkFileSummary);
    EXPECT_STREQ(s->path, "held.3dp");
    EXPECT_EQ(s->legCount, 6u);
    EXPECT_FLOAT_EQ(s->courseLength, 250.0f);
    EXPECT_EQ(s->recordCount, 3u);
}

TEST_F(ChunkFile, OlderVersionsGiveOnlyTheVersion)
{
    const ChunkFileSummary* s = scan(ints({5}) + legs());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->version, 5u);
    EXPECT_EQ(s->legCount, 0u);
    EXPECT_EQ(scanChunkFile("missing.3dc"), nullptr);
    // An empty file is not a failure like a missing one: it gives a summary with version 0, not
    // null.
    EXPECT_EQ(scan("")->version, 0u);
}

TEST_F(ChunkFile, UnknownTagsAndUnknownPerformanceFormatsAreSteppedOver)
{
    PerfHeader odd = sampleHeader(1000); // claims more samples than follow
    odd.format = 9;
    const ChunkFileSummary* s =
        scan(ints({6}) + section("ABCD", ints({1, 2, 3})) + perfSection(odd, samplePoints(1)) + legs());
    // The count is taken from the header as it stands, although only one sample follows. The legs
    // after the section are still found.
    EXPECT_EQ(s->recordCount, 1000u);
    EXPECT_FLOAT_EQ(s->courseLength, 250.0f);
}

TEST_F(ChunkFile, EncipheredBodiesAreDecipheredFirst)
{
    const ChunkFileSummary* s = scan(cryptBody(ints({7}) + legs()));
    EXPECT_EQ(s->version, 7u);
    EXPECT_EQ(s->legCount, 6u);
    EXPECT_FLOAT_EQ(s->courseLength, 250.0f);
}

TEST_F(ChunkFile, DamagedLengthsEndTheScanWithWhatWasGathered)
{
    std::string file = ints({6}) + legs() + perfSection(sampleHeader(2), samplePoints(2));
    // Two samples of 48 bytes, a 236-byte header and the 4-byte length put this 336 bytes from the
    // end, on the lowest byte of the length. For a body of 332 bytes, 0x14C becomes 0x17F, or 383.
    file[file.size() - 2 * 48 - 236 - 4] = '\x7F'; // the performance section runs past the end
    const ChunkFileSummary* s = scan(file);
    EXPECT_EQ(s->legCount, 6u);
    EXPECT_EQ(s->recordCount, 0u);

    // A leg list that claims more legs than it holds.
    s = scan(ints({6}) + section("R_LG", ints({1000}) + section("sec ", legRecord(0, 4, 0, 0, 11, -4))));
    EXPECT_EQ(s->legCount, 1000u);
    EXPECT_EQ(s->courseLength, 0.0f);

    // A nested leg whose length runs past its list.
    s = scan(ints({6}) + section("R_LG", ints({2}) + std::string("sec ") + ints({0x7FFFFFF0})));
    // The claimed length is so near the signed 32-bit limit that adding 16 to it would overflow.
    EXPECT_EQ(s->courseLength, 0.0f);
}

TEST_F(ChunkFile, TagsAsLittleEndianWords)
{
    EXPECT_EQ(tagValue("R_LG"), 0x474C5F52u);
    EXPECT_EQ(tagValue("sec"), 0x00636573u);
}

TEST_F(ChunkFile, TheSpeedScanListsEverySample)
{
    dir.write("ride.3dp", ints({6}) + perfSection(sampleHeader(3), samplePoints(3)) + legs());
    const ChunkFileSummary* s = scanChunkFileSpeeds("ride.3dp");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->recordCount, 3u);
    // The first row has no predecessor, so its dt is 0 and it stays out of the average: (33 + 33)
    // / 2 = 33, where dividing by all three samples would give 22.
    EXPECT_EQ(dir.read("loadnew.txt"), "   mph    watts        ms        dt\n"
                                       "  20.0    200.0         0         0\n"
                                       "  20.2    201.0        33        33\n"
                                       "  20.3    202.0        66        33\n"
                                       "\naverage dt = 33.00 ms\n\n");
}

TEST_F(ChunkFile, TheRandomBlockGoesAtTheStartOfAFileOnly)
{
    platform::ui::ScriptedMessageBoxes boxes;
    boxes.install();
    std::FILE* file = std::fopen(dir.file("block.bin").c_str(), "w+b");
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(writeRandomBlock(file));
    EXPECT_THROW(writeRandomBlock(file), fatalError);
    // C requires a reposition between writing and reading on one stream, and the block has to be
    // read from the start.
    std::rewind(file);
    uint8_t block[kRandomBlockSize];
    EXPECT_TRUE(readRandomBlock(file, block));
    EXPECT_FALSE(readRandomBlock(file, block));
    std::fclose(file);
}
