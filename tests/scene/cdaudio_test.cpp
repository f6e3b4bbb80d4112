// The CD player with scripted drives: choosing a drive, the result codes, the ranges played
// (PlayAll stops where the last track begins), looping through the callback, pause and resume,
// and this machine's drives (none here: 307).

#include "platform/audio/cdrom.h"
#include "scene/cdaudio.h"
#include "support/fakecd.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace audio = platform::audio;
using testsupport::FakeDisc;
using testsupport::FakeDrives;
using testsupport::FakeSink;

namespace {

// countingCallback() is passed as a plain function pointer and can hold no state of its own, so
// its calls are recorded in these globals. SetUp() resets the count and the answer; the range and
// the argument keep what an earlier test left, so check g_asked before reading them.
int g_asked = 0;
int g_answer = 1;
uint32_t g_askedFrom = 0, g_askedTo = 0;
int g_askedArgument = 0;

// The return value steers the player: with g_answer at 1 the same range is played again, with 0
// the callback is dropped and the play stays ended.
int countingCallback(uint32_t from, uint32_t to, int argument)
{
    ++g_asked;
    g_askedFrom = from;
    g_askedTo = to;
    g_askedArgument = argument;
    return g_answer;
}

// The player works on the fixture's own drive list and sink, so a test can change either while the
// player exists. cd is declared last and is therefore destroyed first, before the list and the
// sink it was given.
struct CdAudioTest : ::testing::Test {
    // Track starts at 0, 1000 and 2500; the disc ends at 4000.
    std::shared_ptr<FakeDisc> disc = FakeDisc::withTracks({0, 1000, 2500}, 4000);
    // Drive 0 is empty and drive 1 holds the disc, so a search for tracks has to pass over the
    // first drive.
    std::vector<FakeDrives::Drive> drives{{"/dev/sr0", nullptr}, {"/dev/sr1", disc}};
    FakeSink sink;
    std::unique_ptr<CDAudio> cd;

    void SetUp() override
    {
        g_asked = 0;
        g_answer = 1;
        make();
    }
    // A test that has changed the drive list calls this again to go on with a player that has no
    // drive open.
    void make() { cd = std::make_unique<CDAudio>(std::make_unique<FakeDrives>(&drives), sink, false); }

    // The play runs to its end and is heard; the notices are taken.
    void playToTheEnd()
    {
        // One round reads sectors and then lets the sink hear up to a second of them. The limit of
        // 1000 rounds turns a play that never ends into a failed check instead of a hang.
        // ProcessNotices() comes after the loop, so a looping play is already running again when
        // this returns.
        for (int i = 0; i < 1000 && cd->Player() && cd->Player()->playing(); ++i) {
            cd->Player()->pump();
            sink.hear(audio::kSectorsPerSecond);
        }
        cd->ProcessNotices();
    }
    // The first sector read since the reads were last cleared.
    int32_t firstRead() const { return disc->readsFrom.empty() ? -1 : disc->readsFrom.front(); }
};

} // namespace

TEST_F(CdAudioTest, OpenPicksTheFirstDriveWithTracks)
{
    EXPECT_EQ(cd->DriveCount(), 2);
    EXPECT_EQ(cd->CurrentDrive(), CDAudio::kNoDrive);
    // A search with -1 returns the index of the drive it chose. For drive 0 that is 0, the same
    // value as plain success, so the second half of the test also asks CurrentDrive() and
    // IsOpen().
    EXPECT_EQ(cd->Open(-1), 1u) << "the drive's index";
    EXPECT_EQ(cd->CurrentDrive(), 1);
    EXPECT_EQ(cd->TrackCount(), 3);
    EXPECT_EQ(cd->Open(1), 0u) << "already open";
    EXPECT_EQ(drives[1].openCount, 1);

    // No disc anywhere: drive 0 is opened, without tracks.
    drives[1].disc = nullptr;
    make();
    EXPECT_EQ(cd->Open(-1), 0u);
    EXPECT_EQ(cd->CurrentDrive(), 0);
    EXPECT_TRUE(cd->IsOpen());
    EXPECT_EQ(cd->TrackCount(), 0);
    EXPECT_EQ(cd->PlayAll(true), MCIERR_OUTOFRANGE);
    EXPECT_EQ(cd->Pause(), 0u) << "nothing to pause without tracks";
    EXPECT_FALSE(cd->IsPaused());
}

TEST_F(CdAudioTest, ResultCodesOfDrivesAndTracksThatAreNotThere)
{
    drives[0].opens = false;
    // The cases share one player and depend on their order: the play without a drive must come
    // before the case that opens drive 1, and the cases after that one rely on the drive still
    // being open. The lambdas capture nothing, which lets them convert to the function pointer.
    struct Case {
        const char* what;
        uint32_t result;
        uint32_t (*call)(CDAudio&);
    } cases[] = {
        {"a drive beyond the list", MCIERR_GET_CD, [](CDAudio& c) { return c.Open(2); }},
        {"a drive that cannot be opened", MCIERR_HARDWARE, [](CDAudio& c) { return c.Open(0); }},
        {"play without a drive", MCIERR_DEVICE_NOT_READY, [](CDAudio& c) { return c.Play(makeTmsf(1, 0, 0, 0), makeTmsf(2, 0, 0, 0), nullptr, 0); }},
        {"a track beyond the disc", MCIERR_OUTOFRANGE, [](CDAudio& c) { c.Open(1); return c.Play(makeTmsf(4, 0, 0, 0), makeTmsf(4, 0, 0, 0), nullptr, 0); }},
        {"track 0", MCIERR_OUTOFRANGE, [](CDAudio& c) { return c.Play(makeTmsf(0, 0, 0, 0), makeTmsf(2, 0, 0, 0), nullptr, 0); }},
        {"a range ending where it starts", MCIERR_OUTOFRANGE, [](CDAudio& c) { return c.Play(makeTmsf(2, 0, 0, 0), makeTmsf(2, 0, 0, 0), nullptr, 0); }},
        {"a track that is there", 0, [](CDAudio& c) { return c.Play(makeTmsf(3, 0, 0, 0), makeTmsf(3, 0, 10, 0), nullptr, 0); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(*cd), c.result) << c.what;
        // The last error follows successful calls too: the final case sets it back to 0 after a
        // row of failures.
        EXPECT_EQ(cd->LastError(), c.result) << c.what;
    }
    cd->Close();
    EXPECT_FALSE(cd->IsOpen());
    EXPECT_EQ(cd->CurrentDrive(), CDAudio::kNoDrive);
    EXPECT_EQ(cd->TrackCount(), 0);
    EXPECT_EQ(cd->PlayAll(false), MCIERR_DEVICE_NOT_READY);

    // Without sound output nothing can be played.
    sink.m_ready = false;
    cd->Open(1);
    EXPECT_EQ(cd->PlayAll(false), MCIERR_DEVICE_NOT_READY);
}

TEST_F(CdAudioTest, PlayAllStopsWhereTheLastTrackBeginsAndALaterTrackPlaysToTheEnd)
{
    ASSERT_EQ(cd->Open(1), 0u);
    ASSERT_EQ(cd->PlayAll(false), 0u);
    EXPECT_EQ(cd->From(), makeTmsf(1, 0, 0, 0));
    EXPECT_EQ(cd->To(), makeTmsf(3, 0, 0, 0));
    playToTheEnd();
    EXPECT_EQ(firstRead(), 0);
    // readsUpTo holds where the reads ended, so its last entry is the end of the play: sector
    // 2500, the start of track 3.
    EXPECT_EQ(disc->readsUpTo.back(), 2500) << "the last track is not played";

    // Positions inside tracks; a to-track beyond the disc plays to its end.
    disc->readsFrom.clear();
    // Track 2 begins at sector 1000; 2 seconds and 5 frames further is 1000 + 150 + 5 = 1155.
    ASSERT_EQ(cd->Play(makeTmsf(2, 0, 2, 5), makeTmsf(9, 0, 0, 0), nullptr, 0), 0u);
    playToTheEnd();
    EXPECT_EQ(firstRead(), 1000 + 2 * 75 + 5);
    EXPECT_EQ(disc->readsUpTo.back(), 4000);
}

TEST_F(CdAudioTest, ALoopingPlayStartsAgainAfterEachEnd)
{
    ASSERT_EQ(cd->Open(1), 0u);
    ASSERT_EQ(cd->PlayAll(true), 0u);
    EXPECT_EQ(cd->CurrentCallback(), &CDAudio::cdLoopCallback);
    for (int round = 0; round < 3; ++round) {
        playToTheEnd();
        EXPECT_TRUE(cd->Player()->playing()) << "round " << round;
        // The restart itself has read nothing that counts here: the list is emptied first, so its
        // first entry comes from the pump() of the new round.
        disc->readsFrom.clear();
        cd->Player()->pump();
        EXPECT_EQ(firstRead(), 0) << "from the start again";
    }

    // A callback that declines is dropped.
    ASSERT_EQ(cd->Play(makeTmsf(2, 0, 0, 0), makeTmsf(2, 0, 1, 0), &countingCallback, 42), 0u);
    playToTheEnd();
    EXPECT_EQ(g_asked, 1);
    EXPECT_EQ(g_askedFrom, makeTmsf(2, 0, 0, 0));
    EXPECT_EQ(g_askedTo, makeTmsf(2, 0, 1, 0));
    EXPECT_EQ(g_askedArgument, 42);
    EXPECT_TRUE(cd->Player()->playing()) << "1: again";
    g_answer = 0;
    playToTheEnd();
    EXPECT_EQ(g_asked, 2);
    EXPECT_FALSE(cd->Player()->playing());
    EXPECT_EQ(cd->CurrentCallback(), nullptr);
}

TEST_F(CdAudioTest, OnlyTheEndOfThePlayTheCallbackBelongsToAsksIt)
{
    ASSERT_EQ(cd->Open(1), 0u);
    ASSERT_EQ(cd->Play(makeTmsf(1, 0, 0, 0), makeTmsf(1, 0, 1, 0), nullptr, 0), 0u);
    // The rounds are run by hand because playToTheEnd() would take the notice, and this test needs
    // it still waiting. Twenty rounds are ample for a play of one second.
    for (int i = 0; i < 20; ++i) {
        cd->Player()->pump();
        sink.hear(audio::kSectorsPerSecond);
    }
    // That play's end waits to be taken when the next play begins.
    ASSERT_EQ(cd->Play(makeTmsf(2, 0, 0, 0), makeTmsf(3, 0, 0, 0), &countingCallback, 0), 0u);
    cd->ProcessNotices();
    EXPECT_EQ(g_asked, 0);
    // Stopped or replaced plays ask nothing either.
    cd->Stop();
    cd->ProcessNotices();
    ASSERT_EQ(cd->Play(makeTmsf(2, 0, 0, 0), makeTmsf(3, 0, 0, 0), &countingCallback, 0), 0u);
    ASSERT_EQ(cd->Play(makeTmsf(2, 0, 0, 0), makeTmsf(3, 0, 0, 0), &countingCallback, 0), 0u);
    cd->ProcessNotices();
    EXPECT_EQ(g_asked, 0);
}

TEST_F(CdAudioTest, PauseHoldsTheCallbackBackAndResumePlaysOnFromThere)
{
    ASSERT_EQ(cd->Open(1), 0u);
    ASSERT_EQ(cd->Play(makeTmsf(1, 0, 0, 0), makeTmsf(2, 0, 0, 0), &countingCallback, 7), 0u);
    cd->Player()->pump();
    // Ten sectors are heard, and that count, not how far pump() has read, decides where Resume()
    // goes on.
    sink.hear(10);
    ASSERT_EQ(cd->Pause(), 0u);
    EXPECT_TRUE(cd->IsPaused());
    EXPECT_FALSE(cd->Player()->playing());
    // The callback is put aside during the pause and is back in place after Resume().
    EXPECT_EQ(cd->CurrentCallback(), nullptr);
    cd->ProcessNotices();
    EXPECT_EQ(g_asked, 0) << "the interrupted play does not come back";

    // A second pause changes nothing.
    const uint32_t last = cd->LastError();
    EXPECT_EQ(cd->Pause(), 0u);
    EXPECT_TRUE(cd->IsPaused());
    EXPECT_EQ(cd->LastError(), last);

    disc->readsFrom.clear();
    EXPECT_EQ(cd->Resume(), 0u);
    EXPECT_FALSE(cd->IsPaused());
    EXPECT_EQ(cd->CurrentCallback(), &countingCallback);
    playToTheEnd();
    EXPECT_EQ(firstRead(), 10) << "from where it was heard";
    EXPECT_EQ(disc->readsUpTo.back(), 1000);
    EXPECT_EQ(g_asked, 1);
    EXPECT_EQ(g_askedArgument, 7);
    EXPECT_EQ(cd->Resume(), 0u) << "not paused";
}

TEST_F(CdAudioTest, ResumeAfterAPlayWithoutCallbackOnlyEndsThePause)
{
    ASSERT_EQ(cd->Open(1), 0u);
    ASSERT_EQ(cd->PlayAll(false), 0u);
    cd->Player()->pump();
    ASSERT_EQ(cd->Pause(), 0u);
    disc->readsFrom.clear();
    // Resume() restarts a play that had a callback; PlayAll(false) set none, so the pause ends
    // with success and the player stays silent.
    EXPECT_EQ(cd->Resume(), 0u);
    EXPECT_FALSE(cd->IsPaused());
    EXPECT_FALSE(cd->Player()->playing());
    cd->Player()->pump();
    EXPECT_TRUE(disc->readsFrom.empty());
}

TEST(CdAudioMachine, WithoutDrivesOpenGivesTheNoCdCode)
{
    FakeSink sink;
    std::vector<FakeDrives::Drive> none;
    CDAudio scripted(std::make_unique<FakeDrives>(&none), sink, false);
    EXPECT_EQ(scripted.Open(-1), MCIERR_GET_CD);
    EXPECT_EQ(scripted.LastError(), MCIERR_GET_CD);

    // This machine's own drives.
    CDAudio machine(audio::systemCdDrives(), sink, false);
    // The result below holds for a machine without drives, so the test is skipped elsewhere. The
    // scripted half above has run by then.
    if (machine.DriveCount() > 0) {
        GTEST_SKIP() << "this machine has a CD-ROM drive";
    }
    EXPECT_EQ(machine.Open(-1), MCIERR_GET_CD);
    EXPECT_FALSE(machine.IsOpen());
    EXPECT_EQ(machine.PlayAll(true), MCIERR_DEVICE_NOT_READY);
}
