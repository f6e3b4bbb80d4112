// The course in the application: a render node of the program's scene, its signs following the
// display preference, and its "Building Track" progress drawn on the program's own frames.
#include "app/appfolder.h"
#include "app/pelora.h"
#include "app/peloraapp.h"
#include "course/_course.h"
#include "foundation/globals.h"
#include "platform/sys/clock.h"
#include "scene/d3dbase.h"
#include "scene/scenecontext.h"
#include "support/steppingclock.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <memory>
#include <string>
#include <vector>

namespace {

struct CourseApp : apptest::AppInFolder {
    platform::sys::FakeClock clock{10000};
    platform::sys::ScopedClock installed{clock};

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(AppInFolder::SetUp());
        start();
        g_metricUnits = true;
    }

    _Course& course() { return *app->Services().course.course; }

    void buildCourse()
    {
        course().Tidy();
        ASSERT_TRUE(course().AddLeg(0));
        course().SetLastLegLength(800.0f);
        ASSERT_TRUE(course().AddFinish());
    }

    int signs()
    {
        int n = 0;
        for (CourseLeg* leg = course().FirstLeg(); leg; leg = course().NextLeg(leg)) {
            n += int(leg->m_Signs.size());
        }
        return n;
    }
};

} // namespace

TEST_F(CourseApp, TheCourseIsAHiddenSharedNodeOfTheProgramsScene)
{
    D3DBase* node = course().Node();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(&node->Scene(), &app->Services().scene);
    EXPECT_EQ(course().Scene(), &app->Services().scene);
    EXPECT_EQ(node->GetOwnerId(), 0);
    EXPECT_FALSE(node->IsVisible());
}

TEST_F(CourseApp, SignsFollowTheDisplayPreference)
{
    buildCourse();
    // One picture of its own in the signs folder instead of the generated ones.
    std::filesystem::remove_all(dir.file("Data/signs"));
    dir.write("Data/signs/one.bmp", "picture");
    app->Prefs().Display_Signs = true;
    course().BuildScenery();
    EXPECT_EQ(signs(), 3) << "the banners at the start and the finish, and the one picture";
    app->Prefs().Display_Signs = false;
    course().BuildScenery();
    EXPECT_EQ(signs(), 0);
}

TEST_F(CourseApp, TheBuildingTrackBarIsDrawnOnTheProgramsFrames)
{
    // A slow build: every reading of the clock is a render period later, so every percent shows.
    testsupport::SteppingClock clock(30);
    platform::sys::ScopedClock installed(clock);
    buildCourse();
    course().BuildScenery();
    EXPECT_GT(course().ProgressFrames(), 30);
    // The last frame shown is still in the back buffer: the bar near its end.
    platform::gfx::Device* device = app->GetDevice();
    ASSERT_NE(device, nullptr);
    const SceneContext& scene = app->Services().scene;
    auto at = [&](float x, float y) { return device->readPixel(int(scene.toScreenX(x)), int(scene.toScreenY(y))); };
    EXPECT_EQ(at(102.0f, 240.0f), 0xFFFF0000u) << "the red frame";
    EXPECT_EQ(at(105.0f, 240.0f), 0xFF000000u);
    EXPECT_EQ(at(110.0f, 240.0f), 0xFFC8C800u) << "the bar";
    EXPECT_EQ(at(500.0f, 240.0f), 0xFFC8C800u) << "past 0.9 of the bar";
    EXPECT_EQ(at(300.0f, 100.0f), 0xFF000000u);
}
