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
#include <vector>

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

// What a captured frame shows.
enum class Shows { Video, Title, Other };

Shows classify(const testsupport::Picture& shot)
{
    const uint32_t top = shot.at(5, 5), bottom = shot.at(5, shot.height - 5);
    // The title's gradient: blue at the top corners, tan at the bottom ones.
    if (blue(top) > red(top) + 100 && red(bottom) > blue(bottom) + 50) {
        return Shows::Title;
    }
    // The intro's video: sky above, grass below.
    const uint32_t sky = shot.at(shot.width / 2, 10), ground = shot.at(shot.width / 2, shot.height - 10);
    if (blue(sky) > red(sky) + 60 && green(ground) > blue(ground) + 60) {
        return Shows::Video;
    }
    return Shows::Other;
}

TEST(Journey, TheIntroPlaysAHandlebarKeySkipsItAndTheTitleFollows)
{
    TempDir dir;
    // Key 3 of the handlebar (a key the title does not take) four seconds after the program has
    // made its trainer (its first load command), which it does as the intro begins: the video is
    // playing then, and the fade to black is more than a second away.
    Child ergometer("tools/ergosim",
                    {"--rpm", "80", "--seconds", "60", "--keys-from", "load", "--keys", "4:3,4.5:3"}, dir.path(),
                    {.readFirstLine = true, .environment = {}});
    ASSERT_TRUE(ergometer.started()) << "no simulator (DYNAVOR_BUILD_DIR)";
    prepareFolder(dir, ergometer.firstLine());
    // A frame every quarter of a second (a frame asked for twice before it was drawn is written
    // once).
    constexpr int kFirst = 1000, kLast = 10000, kEvery = 250;
    std::string script;
    for (int ms = kFirst; ms <= kLast; ms += kEvery) {
        script += std::to_string(ms) + " capture shot" + std::to_string(ms) + ".png\n";
    }
    script += std::to_string(kLast + 300) + " key Esc\n";
    Child program("src/app/dynavor", {"window"}, dir.path(),
                  {.readFirstLine = false, .environment = {testsupport::playbackEnvironment(dir.path(), script)}});
    ASSERT_TRUE(program.started()) << "no program (DYNAVOR_BUILD_DIR)";
    int status = 0;
    ASSERT_TRUE(program.finished(status, 30000)) << "the played Esc did not end it";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    std::vector<testsupport::Picture> video;
    std::string seen; // a letter a capture: V video, T title, o anything else, - not drawn
    for (int ms = kFirst; ms <= kLast; ms += kEvery) {
        auto shot = testsupport::readPng(dir.file("shot" + std::to_string(ms) + ".png"));
        const Shows shows = shot ? classify(*shot) : Shows::Other;
        seen += !shot ? '-' : shows == Shows::Video ? 'V' : shows == Shows::Title ? 'T' : 'o';
        if (shows == Shows::Video && seen.find('T') == std::string::npos) {
            video.push_back(std::move(*shot));
        }
    }
    // The video played, the rider moving on from frame to frame.
    ASSERT_GE(video.size(), 2u) << seen;
    EXPECT_NE(video.front().pixels, video.back().pixels) << seen;
    // The title came straight from the video: left to itself the intro fades to black for 2.7 s
    // (80 steps of at least 34 ms) before the title begins to fade in.
    const size_t lastVideo = seen.rfind('V', seen.find('T')), firstTitle = seen.find('T');
    ASSERT_NE(firstTitle, std::string::npos) << seen;
    EXPECT_LT(int(firstTitle - lastVideo) * kEvery, 2000) << seen;
}

} // namespace
