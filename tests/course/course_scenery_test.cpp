// The course's scenery without a device: a landscape's scene file applied to the course and
// the scene's landscape, a missing or broken one refused with a message, the banners and signs
// placed before a ride, and the build progress bar's arithmetic.
#include "course/_course.h"
#include "course/scenery.h"
#include "foundation/globals.h"
#include "foundation/logger.h"
#include "platform/sys/clock.h"
#include "platform/ui/messagebox.h"
#include "scene/landscape.h"
#include "scene/model.h"
#include "scene/scenecontext.h"
#include "scene/tex.h"
#include "scenerystate.h"
#include "support/steppingclock.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

class Host : public CourseHost {
public:
    bool DisplaySigns() const override { return signs; }
    bool BeginFrame() override
    {
        fractions.push_back(course ? course->ProgressFraction() : 0.0);
        return false;
    }
    bool EndFrame() override { return false; }

    bool signs = true;
    const _Course* course = nullptr;
    std::vector<double> fractions;
};

class Scenery : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_metricUnits = true;
        boxes.install();
        host.course = &course;
        course.AttachScene(scene, &host);
    }

    std::string textureName(int slot) const
    {
        Tex* texture = course.GetSceneTexture(slot);
        return texture ? texture->GetName() : "";
    }

    // A 4000 m course of three legs (700, 1300 and 2000 m) with its finish.
    void buildCourse()
    {
        course.Tidy();
        for (float length : {700.0f, 1300.0f, 2000.0f}) {
            ASSERT_TRUE(course.AddLeg(0));
            course.SetLastLegLength(length);
        }
        ASSERT_TRUE(course.AddFinish());
        ASSERT_FLOAT_EQ(course.GetLength(), 4000.0f);
    }

    struct Placed {
        const CourseLeg* leg;
        const CourseSign* sign;
    };
    std::vector<Placed> signs() const
    {
        std::vector<Placed> all;
        for (CourseLeg* leg = course.FirstLeg(); leg; leg = course.NextLeg(leg)) {
            for (const CourseSign& sign : leg->m_Signs) {
                all.push_back({leg, &sign});
            }
        }
        return all;
    }

    testsupport::TempDir dir;
    coursetest::SceneryState state;
    platform::ui::ScriptedMessageBoxes boxes;
    SceneContext scene;
    Host host;
    _Course course;
};

} // namespace

TEST_F(Scenery, AttachingReadsTheStandardLandscapeQuietly)
{
    // Without "Data/standard/scene.txt" (no Data at all here) nothing is shown.
    EXPECT_EQ(boxes.count(), 0u);
    ASSERT_NE(course.Node(), nullptr);
    EXPECT_FALSE(course.Node()->IsVisible()) << "the ride shows the course";
    ASSERT_NE(course.BillboardModel(), nullptr);
    EXPECT_EQ(course.BillboardModel()->GetFileName(), "BilBoard.x");
    EXPECT_EQ(course.BannerModel()->GetFileName(), "Banner.x");
    EXPECT_FALSE(course.BannerModel()->IsVisible());
}

TEST_F(Scenery, ASceneSetsTexturesValuesCrossSectionTreesAndTheLandscape)
{
    Landscape land{scene};
    dir.write("Data/hills/scene.txt", coursetest::sceneText() + "strip information:\n-30.0, 8, -5, 5, 48, 1, 0.1, 1\n");
    ASSERT_TRUE(course.LoadScene("hills"));
    EXPECT_EQ(boxes.count(), 0u);

    EXPECT_EQ(textureName(SLOT_ROAD), ".\\Data\\hills\\road.dds");
    EXPECT_EQ(textureName(SLOT_FINISH), ".\\Data\\hills\\finish.dds");
    EXPECT_EQ(textureName(SLOT_FAR_GROUND), ".\\Data\\hills\\ground.dds");
    EXPECT_EQ(course.GetSceneTexture(9), nullptr) << "a slot the scene names no picture for";
    EXPECT_EQ(course.GetSceneTexture(27), nullptr);
    EXPECT_EQ(course.GetSceneTexture(-1), nullptr);

    int r, g, b;
    course.GetSkyColor(r, g, b);
    EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{90, 140, 240}));
    EXPECT_FLOAT_EQ(course.GetTexU(), 25.0f);
    EXPECT_FLOAT_EQ(course.TerrainTileV(), 25.0f);
    EXPECT_FLOAT_EQ(sceneryValues().treesPer100Min, 5.0f);
    EXPECT_FLOAT_EQ(sceneryValues().treesPer100Max, 10.0f);
    EXPECT_FLOAT_EQ(sceneryValues().maxTreesPerSection, 40.0f);
    EXPECT_FLOAT_EQ(g_roadProfilePoints[0].offset, -30.0f);
    EXPECT_FLOAT_EQ(g_roadProfilePoints[0].textureLength, 48.0f);
    EXPECT_EQ(g_roadProfilePoints[0].treeFlag, 1);
    EXPECT_FLOAT_EQ(g_roadProfilePoints[1].offset, -16.0f) << "rows the scene does not give stay";
    EXPECT_EQ(course.TreeLines().size(), 2u);
    EXPECT_EQ(course.TreeGroups().size(), 2u);

    // The landscape was recorded anew from the course: the sky in its colour, the far ground and
    // the panorama pictures of the scene.
    const GLModelData& model = land.GetModel();
    ASSERT_FALSE(model.Vertices().empty());
    EXPECT_EQ(model.Vertices()[0].diffuse, 0xFF5A8CF0u);
    bool ground = false;
    for (Tex* texture : model.Textures()) {
        ground |= std::string(texture->GetName()) == ".\\Data\\hills\\ground.dds";
    }
    EXPECT_TRUE(ground);

    // A second scene without a sky colour keeps this one's; texture names cannot leave the folder.
    dir.write("Data/flat/scene.txt", "TEX_ROAD ../../elsewhere/road.dds\n");
    ASSERT_TRUE(course.LoadScene("flat"));
    course.GetSkyColor(r, g, b);
    EXPECT_EQ(r, 90);
    EXPECT_EQ(textureName(SLOT_ROAD), ".\\Data\\flat\\road.dds");
    EXPECT_EQ(course.TreeLines().size(), 0u) << "a complete scene replaces the tree table";
}

TEST_F(Scenery, AMissingOrBrokenSceneIsReportedAndRefused)
{
    dir.write("Data/good/scene.txt", coursetest::sceneText());
    ASSERT_TRUE(course.LoadScene("good"));
    struct Case {
        const char* name;
        const char* folder;
        std::string text;
        const char* says;
    };
    std::string tooMany = "TEX_ROAD other.dds\nsky_color: 1, 2, 3\n";
    for (int i = 0; i < 41; ++i) {
        tooMany += "1, 2, 0, 0, 0, 0, 0, 0.5, 0, 1, 0, 0\n";
    }
    tooMany += "texuv: 99, 99\n";
    const Case cases[] = {
        {"missing", "gone", "", "Data\\gone\\scene.txt cannot be read"},
        {"not a folder of Data", "../good", "", "not a folder of Data"},
        {"a path", "a/b", "", "not a folder of Data"},
        {"too many tree records", "broken", tooMany, "line 43: more than 40 tree records"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.text.empty()) {
            dir.write(std::string("Data/") + c.folder + "/scene.txt", c.text);
        }
        const size_t shown = boxes.count();
        EXPECT_FALSE(course.LoadScene(c.folder));
        ASSERT_EQ(boxes.count(), shown + 1);
        const platform::ui::MessageBoxRequest box = boxes.shown().back();
        EXPECT_EQ(box.caption, "Error");
        EXPECT_NE(box.text.find(c.says), std::string::npos) << box.text;
        EXPECT_EQ(course.Message(), box.text);
        // The tree table in force stays, and so does what the file set after its limit.
        EXPECT_EQ(course.TreeLines().size(), 2u);
        EXPECT_FLOAT_EQ(course.GetTexU(), 25.0f);
    }
    // What the broken file set before its limit is kept.
    EXPECT_EQ(textureName(SLOT_ROAD), ".\\Data\\broken\\other.dds");
    int r, g, b;
    course.GetSkyColor(r, g, b);
    EXPECT_EQ(r, 1);
}

// A damaged scene.txt gives whatever it still holds, and says so once: a box and a log line that
// name the file and what is wrong, instead of a white world and silence.
TEST_F(Scenery, ADamagedSceneIsSaidOnce)
{
    struct Case {
        const char* name;
        std::string text;
        const char* says; // empty: nothing to say
    };
    std::string binary = "TEX_ROAD road.dds\n";
    for (int i = 0; i < 64; ++i)
        binary += char((i * 37) & 0xFF);
    const Case cases[] = {
        {"bytes that are not text", binary, "line 2 holds bytes that are not text"},
        {"empty", "", "the file is empty"},
        {"nothing the program reads", "garbled garbled\n~~~~\n", "no line of it is one the program reads"},
        {"only comments", "# nothing here\n", "no line of it is one the program reads"},
        {"only trees", "4.0, 8.0, 0, 2, 0, 3, 0.2, 0.5, 0, 1, 0.3, 0.6\n0, 0\n", ""},
        {"a sound scene", coursetest::sceneText(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("Data/worn/scene.txt", c.text);
        Logger log("scenery.log");
        g_appLog = &log;
        const size_t shown = boxes.count();
        course.LoadScene("worn");
        g_appLog = nullptr;
        log.flush();
        const std::string logged = dir.read("scenery.log");
        if (*c.says == '\0') {
            EXPECT_EQ(boxes.count(), shown);
            EXPECT_EQ(logged.find("damaged"), std::string::npos) << logged;
            continue;
        }
        ASSERT_EQ(boxes.count(), shown + 1);
        const std::string box = boxes.shown().back().text;
        EXPECT_NE(box.find("Data\\worn\\scene.txt"), std::string::npos) << box;
        EXPECT_NE(box.find(c.says), std::string::npos) << box;
        EXPECT_NE(logged.find(box), std::string::npos) << logged;
        platform::sys::removeFile(dir.file("scenery.log"));
    }
    // What the damaged file held before its damage is used.
    dir.write("Data/worn/scene.txt", binary);
    course.LoadScene("worn");
    EXPECT_EQ(textureName(SLOT_ROAD), ".\\Data\\worn\\road.dds");
}

TEST_F(Scenery, RefusedLinesGoToTheLogWithTheirLineNumber)
{
    dir.write("Data/odd/scene.txt", "TEX_ROAD road.dds\n1, 2, 0, 0, 0, 0, 0, 0.5, 0, 1, 0, 0\n"
                                    "1, 2, 0, 0, 0, 0, 0, 0.5, 0, 9, 0, 0\n0, 7\n");
    {
        Logger log("scenery.log");
        g_appLog = &log;
        EXPECT_TRUE(course.LoadScene("odd"));
        g_appLog = nullptr;
    }
    const std::string text = dir.read("scenery.log");
    EXPECT_NE(text.find("Data\\odd\\scene.txt, line 3: tree kind outside 1..4, record refused"), std::string::npos) << text;
    EXPECT_NE(text.find("line 4: tree group outside the tree table, refused"), std::string::npos) << text;
    EXPECT_EQ(course.TreeLines().size(), 1u);
    EXPECT_TRUE(course.TreeGroups().empty());
}

TEST_F(Scenery, BannersAtStartAndFinishAndTheSignsSpreadAlongTheCourse)
{
    buildCourse();
    dir.write("Data/signs/b.bmp", "picture");
    dir.write("Data/signs/A.bmp", "picture");
    dir.write("Data/signs/notes.txt", "not a sign");
    dir.write("Data/Start.bmp", "picture");
    dir.write("Data/Finish.bmp", "picture");
    course.BuildScenery();

    const std::vector<Placed> placed = signs();
    ASSERT_EQ(placed.size(), 4u);
    int banners = 0;
    std::vector<std::pair<float, std::string>> beside;
    for (const Placed& p : placed) {
        ASSERT_NE(p.sign->picture, nullptr);
        const std::string picture = p.sign->picture->GetName();
        if (p.sign->across) {
            ++banners;
            EXPECT_EQ(p.sign->model, course.BannerModel());
            if (picture == ".\\data\\Start.bmp") {
                EXPECT_FLOAT_EQ(p.sign->distance, 0.0f);
            } else {
                EXPECT_EQ(picture, ".\\data\\Finish.bmp");
                EXPECT_EQ(p.leg, course.FinishLeg());
                EXPECT_FLOAT_EQ(p.sign->distance, 4000.0f);
            }
        } else {
            EXPECT_EQ(p.sign->model, course.BillboardModel());
            beside.push_back({p.sign->distance, picture});
        }
    }
    EXPECT_EQ(banners, 2);
    // Two pictures on 4000 m: at 1000 m and 2000 m, in name order regardless of case, each moved
    // back to the start of its division (the 1300 m leg from 700 m has divisions of 1300 / 129 m).
    std::sort(beside.begin(), beside.end());
    ASSERT_EQ(beside.size(), 2u);
    EXPECT_FLOAT_EQ(beside[0].first, 700.0f + 29.0f * 1300.0f / 129.0f);
    EXPECT_EQ(beside[0].second, ".\\data\\signs\\A.bmp");
    EXPECT_FLOAT_EQ(beside[1].first, 2000.0f);
    EXPECT_EQ(beside[1].second, ".\\data\\signs\\b.bmp");

    // Building again does not add to them.
    course.BuildScenery();
    EXPECT_EQ(signs().size(), 4u);
}

TEST_F(Scenery, WithoutDisplaySignsNoSignIsPlacedButTheMeshesAreBuilt)
{
    buildCourse();
    dir.write("Data/signs/a.bmp", "picture");
    dir.write("Data/Start.bmp", "picture");
    host.signs = false;
    course.BuildScenery();
    EXPECT_TRUE(signs().empty());
    for (CourseLeg* leg = course.FirstLeg(); leg; leg = course.NextLeg(leg)) {
        EXPECT_TRUE(leg->m_EndRow.saved);
    }
    EXPECT_NE(course.PatchAt(course.GridColumns() / 2, course.GridRows() / 2), nullptr);
}

TEST_F(Scenery, TheProgressBarRedrawsOncePerPercent)
{
    // A slow build, 30 ms a step (a render period): every percent is shown.
    platform::sys::FakeClock clock(1000);
    platform::sys::ScopedClock installed(clock);
    // 500 steps over the first 0.6 of the bar: 60 redraws, the last at 0.6.
    course.BeginProgress(500, 0.6f);
    for (int i = 0; i < 500; ++i) {
        clock.advance(30);
        course.ShowBuildProgress(1);
    }
    EXPECT_EQ(course.ProgressFrames(), 60);
    EXPECT_EQ(host.fractions.size(), 60u);
    EXPECT_NEAR(host.fractions.back(), 0.6, 1e-6);
    EXPECT_NEAR(host.fractions.front(), 0.01, 0.002);

    // A phase of no steps ending where the bar stands gets 0.01 of the bar; its one step fills it.
    course.ProgressPhase(0, 0.6f);
    course.ShowBuildProgress(1);
    EXPECT_NEAR(course.ProgressFraction(), 0.61, 1e-6);
    EXPECT_TRUE(std::isfinite(course.ProgressFraction()));
    // A phase ending below the last one's end continues from there plus 0.01.
    course.ProgressPhase(10, 0.3f);
    for (int i = 0; i < 10; ++i) {
        course.ShowBuildProgress(1);
    }
    EXPECT_NEAR(course.ProgressFraction(), 0.62, 1e-6);
    // Steps beyond the phase's end do not take the bar past its end.
    course.ProgressPhase(10, 1.0f);
    clock.advance(30);
    course.ShowBuildProgress(1000);
    EXPECT_NEAR(host.fractions.back(), 1.0, 1e-9);
    // A build of no steps to no fraction divides by nothing.
    course.BeginProgress(0, 0.0f);
    course.ShowBuildProgress(1);
    EXPECT_TRUE(std::isfinite(course.ProgressFraction()));
}

TEST_F(Scenery, TheProgressBarRedrawsAtMostOncePerRenderPeriod)
{
    platform::sys::FakeClock clock(1000);
    platform::sys::ScopedClock installed(clock);
    // 500 steps over 0.6 of the bar are 833.33 steps for the whole bar, a percent every 8.33
    // steps. At 1 ms a step: the first percent at step 9 (9 ms) draws at once; then a frame only
    // 30 ms on, at steps 39, 69, ... 489: 17 frames instead of 60.
    course.BeginProgress(500, 0.6f);
    for (int i = 0; i < 500; ++i) {
        clock.advance(1);
        course.ShowBuildProgress(1);
    }
    ASSERT_EQ(course.ProgressFrames(), 17);
    EXPECT_NEAR(host.fractions[0], 9 / 833.333, 1e-6);
    EXPECT_NEAR(host.fractions[1], 39 / 833.333, 1e-6);
    EXPECT_NEAR(host.fractions.back(), 489 / 833.333, 1e-6);

    // A build that takes no time at all shows the bar once, at its first percent: each build
    // starts its own count.
    course.BeginProgress(500, 0.6f);
    for (int i = 0; i < 500; ++i) {
        course.ShowBuildProgress(1);
    }
    EXPECT_EQ(course.ProgressFrames(), 18);
    EXPECT_NEAR(host.fractions.back(), 9 / 833.333, 1e-6);

    // A new percent 29 ms after the last frame waits; 30 ms after it, it draws.
    course.BeginProgress(500, 0.6f);
    course.ShowBuildProgress(9);
    EXPECT_EQ(course.ProgressFrames(), 19);
    clock.advance(29);
    course.ShowBuildProgress(9);
    EXPECT_EQ(course.ProgressFrames(), 19);
    clock.advance(1);
    course.ShowBuildProgress(1);
    EXPECT_EQ(course.ProgressFrames(), 20);
    EXPECT_NEAR(host.fractions.back(), 19 / 833.333, 1e-6);
}

TEST_F(Scenery, TheSceneryBuildShowsItsProgressFromStartToEnd)
{
    // A slow build: every reading of the clock is a render period later.
    testsupport::SteppingClock clock(30);
    platform::sys::ScopedClock installed(clock);
    buildCourse();
    course.BuildScenery();
    ASSERT_GT(host.fractions.size(), 50u);
    EXPECT_LE(host.fractions.size(), 111u) << "at most once per percent";
    for (size_t i = 1; i < host.fractions.size(); ++i) {
        EXPECT_GE(host.fractions[i], host.fractions[i - 1]);
    }
    EXPECT_GE(host.fractions.back(), 0.98);
}

TEST_F(Scenery, TheProfileStripAndTheTerrainReadTheCourse)
{
    course.Tidy();
    ASSERT_TRUE(course.AddLeg(0));
    course.SetLastLegLength(500.0f);
    course.SetLastLegGrade(0.04f);
    ProfileCourse& profile = course;
    CoursePosition at;
    for (float d : {0.0f, 250.0f, 480.0f}) {
        course.PositionAt(d, 20, at);
        EXPECT_FLOAT_EQ(profile.ProfileHeightAt(d), at.point.y);
    }
    EXPECT_GT(profile.ProfileHeightAt(480.0f), 5.0f) << "the road climbs";
    EXPECT_FLOAT_EQ(profile.GetLength(), 500.0f);
    EXPECT_FLOAT_EQ(profile.GetLapFraction(250.0f), 0.5f);
    // The ground's tile size is the scene's "texuv:" (20 m before any scene says otherwise).
    const TerrainCourse& terrain = course;
    EXPECT_FLOAT_EQ(terrain.TerrainTileU(), 20.0f);
}
