// End to end: a new user's first minutes with the real program, headless, with the simulator on
// COM1 playing the ergometer and its handlebar keypad, and the test input playing the keyboard
// and mouse and capturing frames.

#include "mediagen/media/media.h"
#include "support/buildprocess.h"
#include "support/pngread.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <sys/wait.h>

using testsupport::TempDir;

namespace {

using Child = testsupport::BuildProcess;

int red(uint32_t p)
{
    return int((p >> 16) & 0xFF);
}
int green(uint32_t p)
{
    return int((p >> 8) & 0xFF);
}
int blue(uint32_t p)
{
    return int(p & 0xFF);
}

// The start folder: the media, the ergometer's device on COM1 (the other ports lead nowhere), the
// start-up search over the ports with a short wait.
void prepareFolder(const TempDir& dir, const std::string& ergometer)
{
    ASSERT_TRUE(mediagen::writeDataFolder(dir.file("Data")));
    std::string ini = "[options]\ncheck timeout=300\n[ports]\nCOM1=" + ergometer + "\n";
    for (int n = 2; n <= 20; ++n) {
        ini += "COM" + std::to_string(n) + "=" + dir.file("no-port") + "\n";
    }
    dir.write("dynavor.ini", ini);
}

// The frame captured at the time of the script: the intro's video, or the title.
bool isTitle(const testsupport::Picture& shot)
{
    // The title's gradient: blue at the top corners, tan at the bottom ones.
    const uint32_t top = shot.at(5, 5), bottom = shot.at(5, shot.height - 5);
    return blue(top) > red(top) + 100 && red(bottom) > blue(bottom) + 50;
}

TEST(Journey, TheIntroPlaysAHandlebarKeySkipsItAndTheTitleFollows)
{
    TempDir dir;
    // Key 1 of the handlebar five seconds after the simulator starts: the intro, which would run
    // for more than nine seconds, is in its video then.
    Child ergometer("tools/ergosim", {"--rpm", "80", "--seconds", "60", "--keys", "5:1:0.5"}, dir.path(),
                    {.readFirstLine = true, .environment = {}});
    ASSERT_TRUE(ergometer.started()) << "no simulator (DYNAVOR_BUILD_DIR)";
    prepareFolder(dir, ergometer.firstLine());
    const std::string script = "1800 capture video1.png\n"
                               "2600 capture video2.png\n"
                               "8000 capture title.png\n"
                               "8300 key Esc\n";
    Child program("src/app/dynavor", {"window"}, dir.path(),
                  {.readFirstLine = false, .environment = {testsupport::playbackEnvironment(dir.path(), script)}});
    ASSERT_TRUE(program.started()) << "no program (DYNAVOR_BUILD_DIR)";
    int status = 0;
    ASSERT_TRUE(program.finished(status, 30000)) << "the played Esc did not end it";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    auto video1 = testsupport::readPng(dir.file("video1.png"));
    auto video2 = testsupport::readPng(dir.file("video2.png"));
    auto title = testsupport::readPng(dir.file("title.png"));
    ASSERT_TRUE(video1 && video2 && title) << dir.read("pa.log");
    // The video: sky above, grass below, and the rider moving on between the two frames.
    for (const auto* shot : {&*video1, &*video2}) {
        EXPECT_FALSE(isTitle(*shot));
        const uint32_t sky = shot->at(400, 10), ground = shot->at(400, 590);
        EXPECT_GT(blue(sky), red(sky) + 60) << std::hex << sky;
        EXPECT_GT(green(ground), blue(ground) + 60) << std::hex << ground;
    }
    EXPECT_NE(video1->pixels, video2->pixels);
    // Without the key the intro would be fading to black at eight seconds.
    EXPECT_TRUE(isTitle(*title)) << std::hex << title->at(5, 5) << " " << title->at(5, 595);
}

} // namespace
