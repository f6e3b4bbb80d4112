// The course's scenery: the landscape's "scene.txt" applied to the course (textures, values,
// road cross-section, tree table), the scenery build before a ride with its banners and signs,
// fog, and what the landscape and the profile strip read from the course.
#include "course/_course.h"

#include "course/coursemath.h"
#include "course/scenery.h"
#include "foundation/globals.h"
#include "foundation/logger.h"
#include "foundation/text.h"
#include "platform/sys/files.h"
#include "platform/ui/messagebox.h"
#include "scene/landscape.h"
#include "scene/model.h"
#include "scene/scenecontext.h"
#include "scene/tex.h"

#include <algorithm>
#include <cstdio>

namespace sys = platform::sys;

namespace {

// Applies a landscape's "scene.txt" to the course and later dresses the course for a ride.
// LoadSceneFile checks the folder name, reads and parses the text, and passes the result to
// ApplyScene, which fills the texture slots, the sky and tree values and the global road
// cross-section; only then is the landscape rebuilt. BuildScenery is a separate step that makes
// legs, terrain and meshes before it hangs signs on the legs, since a sign belongs to the leg
// covering its distance. Fog and the getters only use what is already stored.
void appLog(const char* format, const std::string& a, const std::string& b = {})
{
    if (g_appLog) {
        g_appLog->write(format, a.c_str(), b.c_str());
    }
}

// A landscape is one folder of Data: its name must not lead anywhere else.
bool isFolderName(const std::string& name)
{
    // "Alps" passes; an empty name, "..", "a\b" and "a/b" do not, so the path built from it has no
    // extra level.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("\\/") == std::string::npos;
}

} // namespace

bool _Course::LoadScene(const char* name) { return LoadSceneFile(name, true); }

bool _Course::LoadSceneFile(const char* name, bool report)
{
    const std::string folder = name ? name : "";
    // The reason is kept in m_Message and logged even when report is false; that flag only
    // controls the message box. Returning false lets callers write "return fail(...)".
    auto fail = [&](const std::string& why) {
        m_Message = why;
        appLog("scenery: %s\n", why);
        if (report) {
            platform::ui::messageBox(why, "Error", platform::ui::Buttons::Ok, platform::ui::Icon::Error);
        }
        return false;
    };
    if (!isFolderName(folder)) {
        return fail("The landscape \"" + folder + "\" is not a folder of Data.");
    }
    const std::string spelled = ".\\Data\\" + folder + "\\scene.txt";
    std::string text;
    if (!sys::readFile(sys::resolvePath(spelled), text)) {
        return fail("Can't open the landscape \"" + folder + "\": Data\\" + folder + "\\scene.txt cannot be read.");
    }
    const SceneDescription scene = readSceneText(text);
    for (const std::string& note : scene.notes) {
        appLog("scenery: Data\\%s\\scene.txt, %s\n", folder, note);
    }
    // A damaged file still gives what it can, but it is said, once for this load: otherwise the
    // rider only sees a white world and never learns why.
    std::string damage;
    // Bytes that are not text take precedence over an empty result, so the message names the line.
    // Damage alone does not end the load: what was read is still applied below.
    if (scene.notTextLine > 0) {
        damage = "line " + std::to_string(scene.notTextLine) + " holds bytes that are not text";
    } else if (scene.Empty()) {
        damage = text.empty() ? "the file is empty" : "no line of it is one the program reads";
    }
    if (!damage.empty()) {
        const std::string why = "The landscape \"" + folder + "\" is damaged: Data\\" + folder + "\\scene.txt, " +
                                damage + ". Its pictures may be missing.";
        appLog("scenery: %s\n", why);
        if (report) {
            platform::ui::messageBox(why, "Error", platform::ui::Buttons::Ok, platform::ui::Icon::Error);
        }
    }
    ApplyScene(scene, folder);
    // An incomplete description has already changed textures, values and road rows by now, but not
    // the tree table, and the landscape is not rebuilt. The last note serves as the reason, so an
    // incomplete description must carry at least one.
    if (!scene.complete) {
        return fail("The landscape \"" + folder + "\" cannot be used: Data\\" + folder + "\\scene.txt, " +
                    scene.notes.back() + ".");
    }
    // Without a scene or a landscape the load still succeeds; the values simply wait in the
    // course.
    if (m_Scene) {
        if (Landscape* landscape = getLandscape(*m_Scene)) {
            landscape->SetScenery(this);
            landscape->Build();
        }
    }
    return true;
}

void _Course::ApplyScene(const SceneDescription& scene, const std::string& folder)
{
    for (int slot = 0; slot < kSceneTextureSlots; ++slot) {
        const std::string& file = scene.textures[size_t(slot)];
        // A slot the file does not name keeps the texture of the landscape loaded before, as does
        // one whose name is refused below.
        if (file.empty() || !m_Scene) {
            continue;
        }
        const std::string path = dataTexturePath(file, folder);
        if (path.empty()) {
            appLog("scenery: texture name \"%s\" of %s refused\n", file, folder);
            continue;
        }
        // The new texture is fetched while the old reference is still held, so a picture used by
        // both landscapes is not given up in between.
        Tex* texture = loadSharedTexture(*m_Scene, path.c_str(), 0, 0);
        if (m_SceneTextures[slot]) {
            m_SceneTextures[slot]->Release();
        }
        m_SceneTextures[slot] = texture;
    }
    // These values are shared rather than held by the course, and one missing from the file keeps
    // its earlier setting.
    SceneryValues& values = sceneryValues();
    if (scene.treesPer100Min) {
        values.treesPer100Min = *scene.treesPer100Min;
    }
    if (scene.treesPer100Max) {
        values.treesPer100Max = *scene.treesPer100Max;
    }
    if (scene.maxTreesPerSection) {
        values.maxTreesPerSection = *scene.maxTreesPerSection;
    }
    if (scene.skyColor) {
        std::copy(scene.skyColor->begin(), scene.skyColor->end(), m_SkyColor);
    }
    if (scene.texUV) {
        m_TexU = (*scene.texUV)[0];
        m_TexV = (*scene.texUV)[1];
    }
    // BuildBoundary takes the first and last rows as the road's outer edges, so changed rows reach
    // the terrain only when the meshes are built again.
    for (const SceneStripRow& row : scene.stripRows) {
        g_roadProfilePoints[row.row] = row.point;
    }
    // Lines and groups are replaced together or not at all, so a half-read table never mixes with
    // the old one.
    if (scene.complete) {
        m_TreeLines = scene.trees;
        m_TreeGroups = scene.groups;
    }
}

void _Course::ReleaseSceneTextures()
{
    for (Tex*& texture : m_SceneTextures) {
        if (texture) {
            // Clearing the slot after the release makes a second call harmless and lets ApplyScene
            // fill it again.
            texture->Release();
            texture = nullptr;
        }
    }
}

Tex* _Course::GetSceneTexture(int slot) const
{
    // The pointer is lent without adding a reference, and null means an empty slot or a number out
    // of range.
    return slot >= 0 && slot < kSceneTextureSlots ? m_SceneTextures[slot] : nullptr;
}

void _Course::GetSkyColor(int& red, int& green, int& blue) const
{
    red = m_SkyColor[0];
    green = m_SkyColor[1];
    blue = m_SkyColor[2];
}

float _Course::ProfileHeightAt(float distance)
{
    CoursePosition at;
    PositionAt(distance, 0, at);
    return at.point.y;
}

void _Course::BuildScenery()
{
    // A sign model whose file failed is tried once more with each new scenery (and not on every
    // frame between).
    for (Model* model : {m_Billboard.get(), m_Banner.get()}) {
        if (model) {
            model->Retry();
        }
    }
    RebuildLegs();
    BuildTerrainGrid(50.0f);
    RebuildLegs();
    // Needs finished legs, as it chooses their side bands and collects the road's edges. It also
    // replaces the 50 m grid, raising the patch size from 70 in steps of 20 until the square grid
    // has at most 4096 cells, or to 300. For a width of 6400, 70 gives 92 x 92 and 90 gives 72 x
    // 72, both too many; 110 gives 59 x 59 and is kept.
    BuildMeshes();
    // Comes before the display check, so switching signs off also removes those already placed.
    ClearSigns();
    if (m_Host && !m_Host->DisplaySigns()) {
        return;
    }
    std::vector<std::string> files = sys::listFiles(sys::resolvePath(".\\data\\signs"), "*.bmp");
    // Sorting ignores case and comes before the cut, so the signs kept are the first by name,
    // whatever order the folder listing has.
    std::stable_sort(files.begin(), files.end(),
                     [](const std::string& a, const std::string& b) { return compareNoCase(a.c_str(), b.c_str()) < 0; });
    if (files.size() > size_t(kMaxSigns)) {
        files.resize(size_t(kMaxSigns));
    }
    const char* start = ".\\data\\Start.bmp";
    const char* finish = ".\\data\\Finish.bmp";
    if (sys::fileExists(sys::resolvePath(start))) {
        PlaceSign(start, 0.0f, m_Banner.get(), true);
    }
    if (sys::fileExists(sys::resolvePath(finish))) {
        PlaceSign(finish, GetLength(), m_Banner.get(), true);
    }
    const float length = GetLength();
    // Three files on a 1000 m course make five slots of 200 m, with signs at 200, 400 and 600 m.
    const float slots = float(files.size() + 2);
    for (size_t k = 0; k < files.size(); ++k) {
        const std::string path = ".\\data\\signs\\" + files[k];
        PlaceSign(path.c_str(), float(k + 1) * length / slots, m_Billboard.get(), false);
    }
}

void _Course::PlaceSign(const char* bitmap, float distance, Model* model, bool across)
{
    for (CourseLeg* leg = m_First; leg; leg = leg->m_Next) {
        // The end is exclusive, so a distance on a joint goes to the leg that starts there and
        // gets one sign, not two. A distance outside the legs places nothing.
        if (distance >= leg->m_StartDistance && distance < leg->m_StartDistance + leg->m_Length) {
            leg->AddSign(bitmap, distance, model, across);
            return;
        }
    }
}

void _Course::ClearSigns()
{
    for (CourseLeg* leg = m_First; leg; leg = leg->m_Next) {
        leg->ClearSigns();
    }
}

void _Course::SetFog()
{
    platform::gfx::Device* device = m_Scene ? m_Scene->renderDevice : nullptr;
    if (!device) {
        return;
    }
    using platform::gfx::RenderState;
    if (m_FogOn) {
        device->setRenderStateFloat(RenderState::FogDensity, m_FogDensity);
        device->setRenderState(RenderState::FogColor, m_FogColour);
        // Exponential fog thins a surface's own colour by e^(-density x depth): at density 0.01
        // and depth 100 about 37 percent is left.
        device->setRenderState(RenderState::FogTableMode, platform::gfx::FogMode::Exp);
        device->setRenderState(RenderState::FogEnable, 1u);
    } else {
        device->setRenderState(RenderState::FogEnable, 0u);
    }
}
