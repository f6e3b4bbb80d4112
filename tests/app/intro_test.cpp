// The intro on a fake clock: its countdown and what falls on each step, the ticks that make a
// step, the keys and clicks that skip it and those that do not, and a video that cannot be played.

#include "app/intromedia.h"
#include "app/pamovie.h"
#include "app/patitle.h"
#include "platform/window/keys.h"
#include "screentest.h"
#include "support/casename.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vk = platform::window::vk;

namespace {

// What the intro asked of its media, in order; it outlives the intro, which owns the media.
struct MediaRecord {
    int openResult = 0;
    int frameResult = 0;
    std::vector<std::string> calls;
    int count(const std::string& call) const { return int(std::count(calls.begin(), calls.end(), call)); }
};

struct RecordingMedia : IntroMedia {
    explicit RecordingMedia(std::shared_ptr<MediaRecord> r) : record(std::move(r)) {}
    std::shared_ptr<MediaRecord> record;

    int Open(const char* path) override
    {
        record->calls.push_back(std::string("Open ") + path);
        return record->openResult;
    }
    bool Start() override
    {
        record->calls.push_back("Start");
        return true;
    }
    int NextFrame(Tex* target, platform::gfx::Device*) override
    {
        record->calls.push_back(target ? "NextFrame" : "NextFrame without a texture");
        return record->frameResult;
    }
    void Close() override { record->calls.push_back("Close"); }
    void PlaySound(const char* path) override { record->calls.push_back(std::string("PlaySound ") + path); }
    void StopSound() override { record->calls.push_back("StopSound"); }
};

class IntroTest : public screentest::ScreenTest {
protected:
    // The intro made and entered as the program does on its first tick.
    PAMovie* startIntro()
    {
        intro = make<PAMovie>(std::make_unique<RecordingMedia>(record));
        intro->Enter();
        return intro;
    }
    bool titleShown() const
    {
        return std::any_of(app->journal.begin(), app->journal.end(), [](const std::string& entry) {
            return entry.rfind("SetState ", 0) == 0 && entry.find("PATitle") != std::string::npos;
        });
    }
    // Ticks `ms` apart until the title is shown (at most `limit` ticks); the ticks taken, and for
    // each media call the tick it came at (1 for the first tick).
    int runToTitle(uint32_t ms, int limit, std::vector<std::pair<int, std::string>>* calls = nullptr)
    {
        for (int n = 1; n <= limit; ++n) {
            const size_t before = record->calls.size();
            tick(*intro, ms);
            for (size_t i = before; calls && i < record->calls.size(); ++i) {
                calls->emplace_back(n, record->calls[i]);
            }
            if (titleShown()) {
                return n;
            }
        }
        return -1;
    }

    std::shared_ptr<MediaRecord> record = std::make_shared<MediaRecord>();
    PAMovie* intro = nullptr;
};

TEST_F(IntroTest, AFullRunOfTheCountdown)
{
    startIntro();
    EXPECT_EQ(record->calls, (std::vector<std::string>{"Open .\\Data\\Intro.avi"}));
    EXPECT_TRUE(intro->VideoReady());
    EXPECT_FLOAT_EQ(app->Fader().GetTarget(), 1.0f);
    EXPECT_FLOAT_EQ(app->Fader().GetRate(), 4.0f); // a quarter of a second from black
    record->frameResult = -24; // a frame that fails changes nothing of the countdown

    // Ticks 40 ms apart: one step each.
    for (int n = 1; n <= 160; ++n) {
        tick(*intro, 40);
    }
    EXPECT_EQ(intro->Countdown(), 81);
    EXPECT_FLOAT_EQ(app->Fader().GetTarget(), 1.0f);
    tick(*intro, 40); // step 161: the fade to black begins, over two seconds
    EXPECT_FLOAT_EQ(app->Fader().GetTarget(), 0.0f);
    EXPECT_FLOAT_EQ(app->Fader().GetRate(), 0.5f);
    EXPECT_FALSE(titleShown());
    const int more = runToTitle(40, 100);
    EXPECT_EQ(161 + more, 241) << "the title follows the 241st step";
    EXPECT_EQ(intro->Countdown(), 0);

    // What came at which step is the next test's; here the totals.
    EXPECT_EQ(record->count("Start"), 1);
    EXPECT_EQ(record->count("PlaySound .\\data\\intro2.wav"), 1);
    EXPECT_EQ(record->count("NextFrame"), 199); // steps 32 to 230
    EXPECT_EQ(record->count("StopSound"), 0);   // the music plays on into the title
    EXPECT_EQ(record->count("Close"), 0);
    EXPECT_EQ(app->journal.size(), 1u);
    EXPECT_GE(app->trainerUpdates, 241); // the trainers are polled on every tick

    endProgram(); // the program lets go of the intro
    EXPECT_EQ(record->count("Close"), 1);
}

TEST_F(IntroTest, EachStepAtItsTick)
{
    startIntro();
    std::vector<std::pair<int, std::string>> calls;
    ASSERT_EQ(runToTitle(40, 300, &calls), 241);
    ASSERT_EQ(calls.size(), 1u + 1u + 199u);
    EXPECT_EQ(calls[0], std::make_pair(5, std::string("Start")));
    EXPECT_EQ(calls[1], std::make_pair(31, std::string("PlaySound .\\data\\intro2.wav")));
    EXPECT_EQ(calls[2], std::make_pair(32, std::string("NextFrame")));
    EXPECT_EQ(calls.back(), std::make_pair(230, std::string("NextFrame")));
    for (size_t i = 2; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].first, int(i) + 30) << "one frame a step";
    }
}

// A step needs more than 33 ms since the last one, however often the state ticks.
struct PaceCase {
    uint32_t tickMs;
    int ticksToTitle;
};

class IntroPaceTest : public IntroTest, public ::testing::WithParamInterface<PaceCase> {};

TEST_P(IntroPaceTest, TheCountdownKeepsItsPace)
{
    const PaceCase& c = GetParam();
    startIntro();
    const uint32_t start = platform::sys::nowMs();
    EXPECT_EQ(runToTitle(c.tickMs, 3000), c.ticksToTitle);
    EXPECT_GE(platform::sys::nowMs() - start, 241u * 34u);
}

INSTANTIATE_TEST_SUITE_P(Ticks, IntroPaceTest,
                         ::testing::Values(PaceCase{10, 4 * 241 - 3}, // a step at every fourth tick (40 ms)
                                           PaceCase{20, 2 * 241 - 1}, // every second tick (40 ms)
                                           PaceCase{33, 2 * 241 - 1}, // 33 ms is not enough: 66 ms
                                           PaceCase{34, 241},         // every tick
                                           PaceCase{100, 241}),       // slow ticks do not catch up
                         [](const ::testing::TestParamInfo<PaceCase>& info) {
                             return "every" + std::to_string(info.param.tickMs) + "ms";
                         });

// What happens during the video (at step 50, the sound playing).
struct SkipCase {
    const char* what;
    std::function<void(screentest::ScreenTest&, FrameInput&)> act;
    bool skips;
};

void PrintTo(const SkipCase& c, std::ostream* out)
{
    *out << c.what;
}

class IntroSkipTest : public IntroTest, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(IntroSkipTest, SkipsAtOnceOrPlaysOn)
{
    const SkipCase& c = GetParam();
    setKeys(0);
    startIntro();
    for (int n = 0; n < 50; ++n) {
        tick(*intro, 40);
    }
    ASSERT_FALSE(titleShown());
    c.act(*this, app->input);
    tick(*intro, 10); // the skip does not wait for the next step
    EXPECT_EQ(app->input.m_LastKey, 0) << "the key is taken";
    if (c.skips) {
        EXPECT_TRUE(titleShown());
        EXPECT_EQ(intro->Countdown(), PAMovie::kSkipped);
        EXPECT_EQ(record->calls.back(), "StopSound");
        EXPECT_EQ(app->journal.size(), 1u);
    } else {
        EXPECT_FALSE(titleShown());
        EXPECT_EQ(intro->Countdown(), 241 - 50);
        EXPECT_EQ(record->count("StopSound"), 0);
        tick(*intro, 40);
        EXPECT_EQ(intro->Countdown(), 241 - 51) << "the countdown goes on";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Input, IntroSkipTest,
    ::testing::Values(
        SkipCase{"left click", [](auto& t, auto&) { t.click(600, 400); }, true},
        SkipCase{"right click", [](auto&, auto& in) { in.m_RightClick = in.m_RightDown = true; }, true},
        SkipCase{"Esc", [](auto&, auto& in) { in.m_LastKey = vk::Escape; }, true},
        SkipCase{"space", [](auto&, auto& in) { in.m_LastKey = vk::Space; }, true},
        SkipCase{"keypad key 1", [](auto& t, auto&) { t.setKeys(0x02); }, true},
        SkipCase{"keypad key 6", [](auto& t, auto&) { t.setKeys(0x40); }, true},
        SkipCase{"keypad key 2 with the strap in contact", [](auto& t, auto&) { t.setKeys(0x05); }, true},
        SkipCase{"heart-rate strap coming into contact", [](auto& t, auto&) { t.setKeys(0x01); }, false},
        SkipCase{"another key", [](auto&, auto& in) { in.m_LastKey = 'A'; }, false},
        SkipCase{"a button held without a click", [](auto&, auto& in) { in.m_LeftDown = true; }, false}),
    testsupport::CaseName());

TEST_F(IntroTest, AKeypadKeyHeldFromTheStartSkipsOnlyWhenPressedAgain)
{
    setKeys(0x02);
    startIntro();
    for (int n = 0; n < 40; ++n) {
        tick(*intro, 40);
    }
    EXPECT_FALSE(titleShown());
    setKeys(0x00);
    tick(*intro, 40);
    EXPECT_FALSE(titleShown());
    setKeys(0x02);
    tick(*intro, 40);
    EXPECT_TRUE(titleShown());
}

TEST_F(IntroTest, WithoutAVideoTheTitleFollowsOnTheFirstTick)
{
    record->openResult = -1;
    startIntro();
    EXPECT_FALSE(intro->VideoReady());
    tick(*intro, 40);
    EXPECT_TRUE(titleShown());
    EXPECT_EQ(record->calls, (std::vector<std::string>{"Open .\\Data\\Intro.avi"}));
    EXPECT_EQ(boxes.count(), 0u) << "no message";
    endProgram();
    EXPECT_EQ(record->count("Close"), 1);
}

TEST_F(IntroTest, TheTitleIsMadeOnce)
{
    startIntro();
    click(10, 10);
    tick(*intro, 40);
    click(10, 10);
    tick(*intro, 40); // the program would have moved on; the intro still makes no second title
    EXPECT_EQ(app->journal.size(), 1u);
    EXPECT_TRUE(intro->TitleQueued());
}

TEST_F(IntroTest, LeavesWithAHalfSecondFade)
{
    startIntro();
    app->Fader().SetLevel(1.0f);
    EXPECT_TRUE(intro->BeginLeave());
    EXPECT_FALSE(intro->IsLeft());
    app->Fader().FrameMove(499);
    EXPECT_FALSE(intro->IsLeft());
    app->Fader().FrameMove(1);
    EXPECT_TRUE(intro->IsLeft());
}

} // namespace
