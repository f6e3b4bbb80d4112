// The CD player's engine over a scripted disc and sink: sectors read a chunk at a time while the
// sink holds less than a second, the end noticed once everything was heard, plays superseded,
// stopped and failed with their notices, the position heard; the worker; and libcdio reading a
// disc image.

#include "platform/audio/cdplayer.h"
#include "platform/audio/cdrom.h"
#include "platform/sys/endian.h"
#include "support/fakecd.h"
#include "support/tempdir.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace audio = platform::audio;
using testsupport::FakeDevice;
using testsupport::FakeDisc;
using testsupport::FakeSink;

namespace {

// Builds the half-open run from, from + 1, ..., to - 1, matching how play() takes its range:
// range(100, 115) is fifteen sectors and leaves out 115. The caller must keep from <= to, since
// the difference is turned into an unsigned size.
std::vector<int32_t> range(int32_t from, int32_t to)
{
    std::vector<int32_t> v(size_t(to - from));
    std::iota(v.begin(), v.end(), from);
    return v;
}

// Every test gets its own player over a fake disc and sink. The members are declared in the order
// they depend on one another: the device needs the disc, and the player holds on to both device
// and sink, so it has to be built last and destroyed first.
struct PlayerTest : ::testing::Test {
    std::shared_ptr<FakeDisc> disc = FakeDisc::withTracks({0, 1000}, 20000);
    FakeDevice device{disc};
    FakeSink sink;
    // With false there is no worker thread, so reading and end detection happen only when a test
    // calls pump(), and the counts below are exact.
    audio::CdPlayer player{device, sink, false};

    // Drains the player's queue in order until takeNotice() refuses. A second call therefore
    // returns only what was left since the first.
    std::vector<audio::CdPlayEnd> notices()
    {
        std::vector<audio::CdPlayEnd> all;
        audio::CdPlayEnd end;
        while (player.takeNotice(end)) {
            all.push_back(end);
        }
        return all;
    }
};

} // namespace

TEST_F(PlayerTest, PlaysTheRangeAChunkAtATimeAndEndsWhenAllWasHeard)
{
    const uint32_t play = player.play(100, 130);
    ASSERT_NE(play, 0u);
    EXPECT_TRUE(player.playing());
    EXPECT_EQ(player.position(), 100);
    player.pump();
    EXPECT_EQ(sink.sectorsWritten(), range(100, 115)) << "a fifth of a second";
    // The second pump reads 115 to 129 and completes the range. The third has nothing left to read
    // and must not run on past 130.
    player.pump();
    player.pump();
    EXPECT_EQ(sink.sectorsWritten(), range(100, 130)) << "the range and no further";
    EXPECT_EQ(disc->readsUpTo.back(), 130);
    EXPECT_EQ(player.position(), 100) << "nothing heard yet";
    sink.hear(12);
    EXPECT_EQ(player.position(), 112);
    player.pump();
    EXPECT_TRUE(notices().empty()) << "not over while there is more to hear";
    EXPECT_TRUE(player.playing());
    // 12 + 18 makes the full 30 sectors heard. The pump that follows is what turns this into the
    // end of the play and its notice.
    sink.hear(18);
    player.pump();
    EXPECT_FALSE(player.playing());
    auto ends = notices();
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].play, play);
    EXPECT_EQ(ends[0].notice, audio::CdNotice::Successful);
    EXPECT_EQ(player.position(), 130);
}

TEST_F(PlayerTest, ReadsNoMoreWhileTheSinkHoldsASecond)
{
    ASSERT_NE(player.play(0, 1000), 0u);
    // Five pumps of 15 sectors fill the sink to 75, which is one second. The other five must find
    // it full and leave the disc alone, hence five reads for ten pumps.
    for (int i = 0; i < 10; ++i) {
        player.pump();
    }
    EXPECT_EQ(sink.buffered(), size_t(audio::kSectorsPerSecond) * audio::kSectorBytes);
    EXPECT_EQ(disc->readsFrom.size(), 5u);
    // One sector heard leaves 74, just under a second, so the next pump reads again, going on at
    // 75 where the last read stopped.
    sink.hear(1);
    player.pump();
    EXPECT_EQ(disc->readsFrom.size(), 6u);
    EXPECT_EQ(disc->readsFrom.back(), 75);
}

TEST_F(PlayerTest, ANewPlaySupersedesAStopAbortsAndAFailedReadFails)
{
    // One pump buffers sectors 0 to 14 and five are heard, so ten are still waiting in the sink
    // when the second play arrives.
    const uint32_t first = player.play(0, 500);
    player.pump();
    sink.hear(5);
    const uint32_t second = player.play(300, 400);
    EXPECT_NE(second, first);
    EXPECT_EQ(player.position(), 300);
    EXPECT_EQ(sink.buffered(), 0u) << "what the first play had left unheard is dropped";
    player.pump();
    EXPECT_EQ(disc->readsFrom.back(), 300);
    sink.hear(7);
    player.stop();
    EXPECT_FALSE(player.playing());
    EXPECT_EQ(player.position(), 307) << "kept where it was heard";
    EXPECT_EQ(sink.buffered(), 0u);
    // Stopping again with nothing playing must add no notice; the count of three below depends on
    // it.
    player.stop();

    // The bad sector lies inside the first chunk, 510 to 524, so a single pump is enough to make
    // the play fail.
    disc->unreadable = {520};
    const uint32_t third = player.play(510, 600);
    player.pump();
    EXPECT_FALSE(player.playing());

    auto ends = notices();
    ASSERT_EQ(ends.size(), 3u);
    EXPECT_EQ(ends[0].play, first);
    EXPECT_EQ(ends[0].notice, audio::CdNotice::Superseded);
    EXPECT_EQ(ends[1].play, second);
    EXPECT_EQ(ends[1].notice, audio::CdNotice::Aborted);
    EXPECT_EQ(ends[2].play, third);
    EXPECT_EQ(ends[2].notice, audio::CdNotice::Failure);
}

TEST_F(PlayerTest, AnEmptyRangeOrASinkThatCannotBeHeardPlaysNothing)
{
    // An empty or a reversed range is refused with 0, the value that no started play returns.
    EXPECT_EQ(player.play(200, 200), 0u);
    EXPECT_EQ(player.play(300, 200), 0u);
    sink.m_ready = false;
    EXPECT_EQ(player.play(0, 100), 0u);
    EXPECT_FALSE(player.playing());
    player.pump();
    EXPECT_TRUE(disc->readsFrom.empty());
    EXPECT_TRUE(notices().empty());
}

TEST(CdPlayerWorker, PlaysOnItsOwnThreadAndLeavesTheNotice)
{
    auto disc = FakeDisc::withTracks({0}, 5000);
    FakeDevice device(disc);
    FakeSink sink;
    // Nobody calls hear() here, so the sink has to count what it is given as heard, or the play
    // would not reach its end.
    sink.m_hearAll = true;
    // Built after the device and the sink, so it is destroyed, and its thread joined, while both
    // still exist.
    audio::CdPlayer player(device, sink, true);
    const uint32_t play = player.play(40, 240);
    audio::CdPlayEnd end;
    ASSERT_TRUE(testsupport::waitUntil([&] { return player.takeNotice(end); }));
    EXPECT_EQ(end.play, play);
    EXPECT_EQ(end.notice, audio::CdNotice::Successful);
    EXPECT_EQ(sink.sectorsWritten(), range(40, 240));

    // Destroyed in the middle of a long play: stopped and joined.
    sink.m_hearAll = false;
    ASSERT_NE(player.play(0, 4000), 0u);
}

TEST(CdDrives, ReadsTheTracksAndAudioOfADiscImage)
{
    testsupport::TempDir dir;
    // Two audio tracks: 150 sectors (two seconds), then 75; every sector's first bytes its number.
    std::string bin;
    for (int32_t s = 0; s < 225; ++s) {
        // The whole sector is filled with the low byte of its number, then the first four bytes
        // are overwritten with the full number in little-endian order. Start and body can thus be
        // checked separately.
        std::string sector(audio::kSectorBytes, char(s & 0xFF));
        platform::sys::le::writeAt<int32_t>(std::span(reinterpret_cast<uint8_t*>(sector.data()), sector.size()), 0, s);
        bin += sector;
    }
    dir.write("disc.bin", bin);
    // Index times are minutes:seconds:frames with 75 frames to the second, so 00:02:00 puts track
    // 2 at sector 150. The sheet names the data file without a path, so both are written to the
    // same directory.
    const std::string cue = dir.write("disc.cue", "FILE \"disc.bin\" BINARY\n"
                                                  "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                                  "  TRACK 02 AUDIO\n    INDEX 01 00:02:00\n");
    auto drives = audio::systemCdDrives();
    auto device = drives->open(cue);
    ASSERT_TRUE(device);
    audio::CdToc toc;
    ASSERT_TRUE(device->readToc(toc));
    ASSERT_EQ(toc.tracks.size(), 2u);
    EXPECT_EQ(toc.tracks[0].number, 1);
    EXPECT_EQ(toc.tracks[0].start, 0);
    EXPECT_EQ(toc.tracks[1].start, 150);
    EXPECT_TRUE(toc.tracks[1].audio);
    EXPECT_EQ(toc.leadOut, 225);
    std::vector<uint8_t> out(size_t(2) * audio::kSectorBytes);
    ASSERT_TRUE(device->readAudio(150, 2, out.data()));
    EXPECT_EQ(platform::sys::le::read<int32_t>(out.data()), 150);
    EXPECT_EQ(platform::sys::le::read<int32_t>(out.data() + audio::kSectorBytes), 151);
    // Byte 100 is past the number and still carries the fill value, which shows that the body was
    // copied too.
    EXPECT_EQ(out[100], 150);
    EXPECT_FALSE(device->readAudio(0, 0, out.data()));

    EXPECT_FALSE(drives->open(dir.file("missing.cue")));
}
