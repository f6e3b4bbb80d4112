// The course as a render node: the ride's drawing of the road and the terrain, the release of
// the meshes of legs out of view, the editor's plan view, and the "Building Track" progress bar
// drawn on frames of its own while the meshes and the terrain are built.
#include "course/_course.h"

#include "course/coursemath.h"
#include "course/legmesh.h"
#include "platform/sys/clock.h"
#include "platform/window/tickscheduler.h"
#include "scene/camera.h"
#include "scene/d3dbase.h"
#include "scene/hqfont.h"
#include "scene/model.h"
#include "scene/scenecontext.h"
#include "scene/sortedtri.h"
#include "scene/tex.h"

#include <algorithm>
#include <cmath>

namespace gfx = platform::gfx;
using gfx::RenderState;
using gfx::TextureStageState;

namespace {

// The course in the scene's render lists; each slot is the course's own operation.
class CourseNode : public D3DBase {
public:
    CourseNode(SceneContext& scene, _Course& course) : D3DBase(scene), m_Course(course) {}

    Result InvalidateDeviceObjects() override
    {
        m_Course.RebuildLegs();
        return 0;
    }
    Result DeleteDeviceObjects() override
    {
        m_Course.ReleaseSceneTextures();
        return 0;
    }
    Result FrameMove(int32_t elapsedMs) override { return m_Course.FrameMove(elapsedMs); }
    Result Render() override { return m_Course.Render(); }

private:
    // The course owns this node through m_Node, so the reference stays good for as long as the
    // node exists.
    _Course& m_Course;
};

// Progress bar geometry in the 640 x 480 virtual screen.
constexpr float kBarLeft = 106.0f;
// The full bar ends at 106 + 428 = 534, two units inside the black box that DrawProgressFrame
// draws up to 536, the same gap as on the left.
constexpr float kBarWidth = 428.0f;
constexpr uint32_t kBarColour = 0xFFC8C800u;

constexpr uint32_t kSeparatorColour = 0x01000000u;
constexpr float kEditorRoadHalfWidth = 4.0f;
constexpr float kEditorBlockHalfWidth = 15.0f;

} // namespace

// The first call fixes the scene and the host. A later call returns at once, even if it passes
// others, so the node and the two models are made only once.
void _Course::AttachScene(SceneContext& scene, CourseHost* host)
{
    if (m_Scene) {
        return;
    }
    m_Scene = &scene;
    m_Host = host;
    m_Node = std::make_unique<CourseNode>(scene, *this);
    m_Node->Hide();
    // One billboard and one banner serve as shared models for the signs along the course. They
    // stay hidden as nodes because DrawLeg draws them itself, once per sign, with that sign's
    // matrix.
    m_Billboard = std::make_unique<Model>(scene, "BilBoard.x", uint8_t(0));
    m_Banner = std::make_unique<Model>(scene, "Banner.x", uint8_t(0));
    m_Billboard->Hide();
    m_Banner->Hide();
    LoadSceneFile("standard", false);
}

// ---------------------------------------------------------------------------------------------
// The ride's drawing

int _Course::FrameMove(int32_t)
{
    // DrawLeg stamps a leg with the counter's value, so a leg drawn since the last move still
    // matches here. A leg stamped 7 is kept while the counter is 7 and released at the next move
    // if nothing has drawn it with 8. Two moves without a drawing between them therefore release
    // every leg.
    for (CourseLeg* leg = m_First; leg; leg = leg->m_Next) {
        if (leg->m_LastDrawnFrame != m_FrameCounter) {
            leg->ReleaseGeometry();
        }
    }
    // The counter has to advance after the comparison; before it, no leg just drawn would match.
    ++m_FrameCounter;
    return 0;
}

int _Course::Render()
{
    gfx::Device* device = m_Scene ? m_Scene->renderDevice : nullptr;
    Camera* camera = m_Scene ? m_Scene->renderCamera : nullptr;
    if (!device || !camera) {
        return 0;
    }
    gfx::Material material;
    material.diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    material.ambient = {0.4f, 0.4f, 0.4f, 1.0f};
    material.power = 1.0f;
    device->setMaterial(material);
    SetFog();
    device->setRenderState(RenderState::Lighting, 0u);
    device->setRenderState(RenderState::SpecularEnable, 0u);
    // Transparent border for the blended strips: ROAD_BLEND_ON switches to border addressing, so a
    // coordinate outside the texture reads alpha 0. Modulated by the diffuse alpha it stays 0, and
    // the test set below (greater than 2) drops the pixel.
    device->setTextureStageState(0, TextureStageState::BorderColor, 0u);
    device->setRenderState(RenderState::AlphaRef, 2u);
    device->setRenderState(RenderState::AlphaFunc, gfx::Compare::Greater);
    // The strips of a leg run both ways round (the inner side strips against the outer ones):
    // none may be culled.
    const uint32_t cull = device->renderState(RenderState::CullMode);
    device->setRenderState(RenderState::CullMode, gfx::Cull::None);

    // A leg in view is drawn, which also restarts its countdown; one out of view counts down and
    // gives up its meshes when TickRelease says so. The result of DrawLeg is ignored, so a leg
    // whose road cannot be built is left out while the others still draw.
    for (CourseLeg* leg = m_First; leg; leg = leg->m_Next) {
        if (camera->SphereInFrustumSides(leg->m_BoundsCentre, leg->m_BoundsRadius)) {
            DrawLeg(leg);
        } else if (leg->TickRelease()) {
            leg->ReleaseGeometry();
        }
    }
    // DrawLeg leaves the bias of its last texture set, and the terrain must not inherit it.
    device->setTextureStageStateFloat(0, TextureStageState::MipMapLodBias, 0.0f);
    device->setRenderState(RenderState::CullMode, cull);

    // The terrain is drawn with whatever stage 0 holds on entry, so the ground texture is bound
    // first. Without one the stage is emptied, or the last road texture would still be bound.
    if (Tex* ground = GetSceneTexture(SLOT_FAR_GROUND)) {
        ground->SetTexture(0);
    } else {
        device->setTexture(0, nullptr);
    }
    if (m_Terrain) {
        DrawTerrain();
    }
    device->setRenderState(RenderState::Lighting, 1u);
    device->setRenderState(RenderState::FogEnable, 0u);
    m_ViewSlot = -1; // the view the ride named is drawn
    return 0;
}

// Needs a scene with a render device, which Render has checked. The road is built on the first
// drawing after a release, so only legs that come into view cost building time.
int _Course::DrawLeg(CourseLeg* leg)
{
    // Both marks are set before the build is tried, so a leg in view counts as drawn even if its
    // road fails to build.
    leg->m_ReleaseCountdown = kReleaseFrames;
    leg->m_LastDrawnFrame = m_FrameCounter;
    if (!leg->HasRoadMesh() && !leg->BuildRoad(false)) {
        return gfx::kFail;
    }
    const LegMesh* mesh = legMeshOf(*leg);
    gfx::Device& device = *m_Scene->renderDevice;
    const std::vector<uint32_t>& list = mesh->drawList;
    // The list is a stream of words: an operation followed by its operands, one for ROAD_TEXTURE,
    // four for ROAD_STRIP, none for the others. In {ROAD_TEXTURE, slot, ROAD_STRIP, first, count,
    // index, n, ROAD_END} the position goes 0, 2, 7. Each case must step over exactly its own
    // operands, or the next one would be read as an operation.
    for (size_t at = 0; at < list.size();) {
        const uint32_t op = list[at++];
        if (op == ROAD_END) {
            break;
        }
        switch (op) {
        case ROAD_TEXTURE: {
            const int slot = int(list[at++]);
            // A negative bias picks sharper mip levels; the road surface gets a much stronger one
            // than the other textures.
            device.setTextureStageStateFloat(0, TextureStageState::MipMapLodBias, slot != SLOT_ROAD ? -0.05f : -0.6f);
            if (Tex* texture = GetSceneTexture(slot)) {
                texture->SetTexture(0);
            } else {
                device.setTexture(0, nullptr);
            }
            break;
        }
        case ROAD_STRIP: {
            // The operands are the first vertex and vertex count in the road buffer, then the
            // offset and number of the strip's indices.
            const uint32_t first = list[at], count = list[at + 1], index = list[at + 2], n = list[at + 3];
            at += 4;
            device.drawIndexedPrimitiveVB(gfx::PrimitiveType::TriangleStrip, *mesh->road, first, count,
                                          mesh->indices.data() + index, n);
            break;
        }
        case ROAD_BLEND_ON:
            // Blended strips lie on the road surface; the depth bias lifts them in front of it so
            // that the two do not flicker through each other.
            device.setRenderState(RenderState::AlphaTestEnable, 1u);
            device.setRenderState(RenderState::AlphaBlendEnable, 1u);
            device.setRenderState(RenderState::ZBias, 3u);
            device.setTextureStageState(0, TextureStageState::AlphaOp, gfx::TextureOp::Modulate);
            device.setTextureStageState(0, TextureStageState::AlphaArg1, gfx::TextureArg::Texture);
            device.setTextureStageState(0, TextureStageState::AlphaArg2, gfx::TextureArg::Diffuse);
            device.setTextureStageState(0, TextureStageState::AddressU, gfx::TextureAddress::Border);
            device.setTextureStageState(0, TextureStageState::AddressV, gfx::TextureAddress::Border);
            break;
        case ROAD_BLEND_OFF:
            device.setRenderState(RenderState::AlphaTestEnable, 0u);
            device.setRenderState(RenderState::ZBias, 0u);
            device.setRenderState(RenderState::AlphaBlendEnable, 0u);
            device.setTextureStageState(0, TextureStageState::AddressU, gfx::TextureAddress::Wrap);
            device.setTextureStageState(0, TextureStageState::AddressV, gfx::TextureAddress::Wrap);
            break;
        default:
            break; // a list this builder made holds no other word here
        }
    }
    for (const auto& tree : mesh->trees) {
        if (tree) {
            tree->Render();
        }
    }
    // Signs share the two models, so a sign's picture must be put on right before that sign is
    // drawn; the model may still carry the picture of the sign before. The texture to replace goes
    // by the model: anything but the billboard is treated as a banner.
    for (const CourseSign& sign : leg->m_Signs) {
        if (!sign.model) {
            continue;
        }
        if (sign.picture) {
            sign.model->ReplaceTexture(sign.model == m_Billboard.get() ? "sign.bmp" : "Banner.bmp", sign.picture);
        }
        sign.model->RenderWithMatrix(sign.world);
    }
    return 0;
}

// Relies on Render having checked the camera and m_Terrain.
void _Course::DrawTerrain()
{
    Camera* camera = m_Scene->renderCamera;
    ++m_Scene->terrainFrame;
    if (TerrainIsOnePatch()) {
        TerrainPatch* patch = PatchAt(0, 0);
        if (patch && camera->SphereInFrustumSides(patch->GetCentre(), patch->GetSize() * 0.5f)) {
            patch->Draw();
        }
    } else {
        Vector3 lo, hi;
        // The box around the view gives a range of cells, both ends included: corners in cells (2,
        // 5) and (4, 6) give 3 x 2 = 6 candidates. The box is wider than the view itself, so each
        // patch still gets its own sphere test, and cells without a patch are skipped.
        camera->GetFrustumBounds(lo, hi);
        int c0, r0, c1, r1;
        TerrainCellOf(lo.x, lo.z, &c0, &r0);
        TerrainCellOf(hi.x, hi.z, &c1, &r1);
        for (int r = r0; r <= r1; ++r) {
            for (int c = c0; c <= c1; ++c) {
                TerrainPatch* patch = PatchAt(c, r);
                if (patch && camera->SphereInFrustumSides(patch->GetCentre(), patch->GetSize() * 0.5f)) {
                    patch->Draw();
                }
            }
        }
    }
    TerrainPatch::EvictStale(*m_Scene);
}

// ---------------------------------------------------------------------------------------------
// The editor's plan view

namespace {

// The leg's editor buffer: the road strip, two separators, the outline.
bool buildEditorBuffer(CourseLeg& leg, gfx::Device& device, float lowest, uint32_t lineColour)
{
    // Both builds come first because the buffer is sized from the counts they leave. A strip of 40
    // and an outline of 20 take 62 vertices: the strip at 0, the separators at 40 and 41, the
    // outline at 42.
    leg.Build();
    leg.BuildOutline();
    const int strip = leg.m_StripCount;
    const int outline = int(leg.m_Outline.size());
    auto buffer = device.createVertexBuffer(gfx::fvf::Scene, uint32_t(strip + outline + 2),
                                            g_vertexBufferCaps | gfx::vbcaps::WriteOnly);
    void* data = nullptr;
    if (!buffer || buffer->lock(gfx::lock::WriteOnly, &data) != gfx::kOk) {
        return false;
    }
    auto* v = static_cast<SceneVertex*>(data);
    // Two vertices, left and right, for each point along the leg. The divisions by points - 1
    // below need at least two points.
    const int points = strip / 2;
    const bool block = leg.m_SegmentType != SEGMENT_ROAD;
    const float w = block ? kEditorBlockHalfWidth : kEditorRoadHalfWidth;
    const float t = g_roadProfilePoints[4].textureLength;
    // Starts the texture where the distance along the course puts it: with a start of 250 and a
    // texture length of 100, 2.5 repeats leave 0.5. Whole repeats can be dropped because they look
    // the same.
    const float v0 = t > 0.0f ? std::fmod(leg.m_StartDistance / t, 1.0f) : 0.0f;
    const float vStep = t > 0.0f ? leg.m_Length / t / float(points) : 0.0f;
    CoursePosition at;
    for (int k = 0; k < points; ++k) {
        leg.PositionAt(nullptr, leg.m_StartDistance + float(k) * leg.m_Length / float(points - 1), at);
        // A block stretches one picture over its whole length, from 1 at its start to 0 at its
        // end, where a road repeats its texture by distance.
        const float tv = block ? 1.0f - float(k) / float(points - 1) : v0 + vStep * float(k);
        const Vector3 a = at.point - at.side * w, b = at.point + at.side * w;
        *v++ = {a.x, a.y, a.z, lineColour, 0.0f, tv};
        *v++ = {b.x, b.y, b.z, lineColour, 1.0f, tv};
    }
    *v++ = {at.point.x, at.point.y, at.point.z, kSeparatorColour, 0.0f, 0.0f};
    *v++ = {at.point.x, lowest, at.point.z, kSeparatorColour, 0.0f, 0.0f};
    // The outline runs along one side and comes back along the other, so point k faces point
    // outline - 1 - k. With 10 points the pairs are 0-9, 1-8 up to 4-5, which turns the loop into
    // a triangle strip. This relies on an even count.
    const int half = outline / 2;
    for (int k = 0; k < half; ++k) {
        uint32_t colour = leg.m_FillColour;
        if (leg.m_Mark != MARK_ERROR) {
            // The colour runs from the previous leg's wind to this one's, so neighbouring legs
            // meet without a step: from 2 to 6 over five pairs, the middle pair is graded at 4. A
            // leg marked as an error keeps its flat fill colour.
            const float f = half > 1 ? float(k) / float(half - 1) : 0.0f;
            colour = gradeColor(leg.m_PrevWind + (leg.m_Wind - leg.m_PrevWind) * f);
        }
        const Vector3& right = leg.m_Outline[size_t(k)];
        const Vector3& left = leg.m_Outline[size_t(outline - 1 - k)];
        *v++ = {right.x, -0.1f, right.z, colour, 0.0f, 0.0f};
        *v++ = {left.x, -0.1f, left.z, colour, 0.0f, 0.0f};
    }
    buffer->unlock();
    auto mesh = std::make_unique<LegMesh>();
    mesh->editor = std::move(buffer);
    mesh->editorStrip = uint32_t(strip);
    mesh->editorOutline = uint32_t(outline);
    // Replaces the leg's whole mesh object, so a road mesh it held goes too.
    leg.m_Mesh = std::move(mesh);
    return true;
}

} // namespace

// Draws in three passes: the textured strips of legs in view, a vertical line at each leg's end,
// then the coloured outlines over everything. The states set at the end are fixed values, not the
// ones found on entry.
int _Course::RenderEditor()
{
    gfx::Device* device = m_Scene ? m_Scene->renderDevice : nullptr;
    Camera* camera = m_Scene ? m_Scene->renderCamera : nullptr;
    if (!device || !camera) {
        return 0;
    }
    const float lowest = m_GridMin.y;
    device->setRenderState(RenderState::Lighting, 0u);
    device->setRenderState(RenderState::CullMode, gfx::Cull::None);
    device->setRenderState(RenderState::ZBias, 0u);
    device->setRenderState(RenderState::ZEnable, gfx::ZBuffer::On);
    // Builds a leg's buffer the first time it is needed. The line colour, the wind colours and the
    // lowest height are baked into the vertices, so a change to them shows only once the mesh has
    // been dropped. A null result leaves the leg out of this pass.
    auto editorBuffer = [&](CourseLeg* leg) -> const LegMesh* {
        const LegMesh* mesh = legMeshOf(*leg);
        if ((!mesh || !mesh->editor) && !buildEditorBuffer(*leg, *device, lowest, leg->m_LineColour)) {
            return nullptr;
        }
        return legMeshOf(*leg);
    };
    for (CourseLeg* leg = m_First; leg; leg = leg->m_Next) {
        if (!camera->SphereInFrustum(leg->m_BoundsCentre, leg->m_BoundsRadius)) {
            continue;
        }
        if (const LegMesh* mesh = editorBuffer(leg)) {
            // For these three types the segment type itself serves as the texture slot, so their
            // values must stay equal to the slot numbers.
            const int slot = leg->m_SegmentType == SEGMENT_START || leg->m_SegmentType == SEGMENT_FINISH ||
                                     leg->m_SegmentType == SEGMENT_OVERRUN
                                 ? leg->m_SegmentType
                                 : SLOT_ROAD;
            if (Tex* texture = GetSceneTexture(slot)) {
                texture->SetTexture(0);
            } else {
                device->setTexture(0, nullptr);
            }
            device->drawPrimitiveVB(gfx::PrimitiveType::TriangleStrip, *mesh->editor, 0, mesh->editorStrip);
        }
    }
    if (m_Scene->sortedTri) {
        for (CourseLeg* leg = m_First; leg; leg = leg->m_Next) {
            const Vector3 end = leg->m_EndPoint;
            m_Scene->sortedTri->DrawLine(end, {end.x, lowest, end.z}, 0xFF000000u);
        }
    }
    device->setRenderState(RenderState::ZBias, 0u);
    device->setRenderState(RenderState::Lighting, 0u);
    device->setRenderState(RenderState::AlphaBlendEnable, 1u);
    // With stage 0 disabled the outline shows its vertex colours alone.
    device->setTextureStageState(0, TextureStageState::ColorOp, gfx::TextureOp::Disable);
    device->setTextureStageState(0, TextureStageState::AlphaOp, gfx::TextureOp::Disable);
    device->setTexture(0, nullptr);
    // The outlines lie flat at -0.1, below much of what is drawn already; passing every depth test
    // keeps them visible.
    device->setRenderState(RenderState::ZFunc, gfx::Compare::Always);
    // Builds nothing: only legs that already have an editor buffer are drawn, in view or not.
    for (CourseLeg* leg = m_First; leg; leg = leg->m_Next) {
        const LegMesh* mesh = legMeshOf(*leg);
        if (mesh && mesh->editor) {
            device->drawPrimitiveVB(gfx::PrimitiveType::TriangleStrip, *mesh->editor, mesh->editorStrip + 2,
                                    mesh->editorOutline);
        }
    }
    device->setRenderState(RenderState::ZFunc, gfx::Compare::LessEqual);
    device->setRenderState(RenderState::AlphaBlendEnable, 0u);
    device->setTextureStageState(0, TextureStageState::ColorOp, gfx::TextureOp::Modulate);
    device->setTextureStageState(0, TextureStageState::AlphaOp, gfx::TextureOp::Modulate);
    device->setRenderState(RenderState::Lighting, 1u);
    device->setRenderState(RenderState::CullMode, gfx::Cull::CCW);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Build progress

void _Course::BeginProgress(int steps, float endFraction)
{
    // Written as a negated comparison so that a NaN is caught along with zero and negative values.
    if (!(endFraction > 0.0f)) {
        endFraction = 0.01f;
    }
    // The total is scaled to the whole bar: 50 steps that should end at 0.5 make a total of 100,
    // so each step moves the bar one percent.
    m_ProgressSteps = double(std::max(steps, 1)) / double(endFraction);
    m_ProgressDone = 0.0;
    m_ProgressPercent = 0;
    m_ProgressEnd = endFraction;
    m_ProgressShown = false;
}

// Gives the next phase its own step size without moving the bar. After 50 of 100, a phase of 200
// steps up to 0.9 makes the total 200 / 0.4 = 500 and the count 250; its 200 steps then end at 450
// / 500 = 0.9.
void _Course::ProgressPhase(int steps, float endFraction)
{
    const float from = m_ProgressEnd;
    // A phase that would end where the bar stands (or before) still gets a little of the bar:
    // the steps are spread over a width that is never 0.
    if (!(endFraction > from)) {
        endFraction = from + 0.01f;
    }
    // Must be taken before the total changes, as it is the bar's position in the old scale.
    const double fraction = m_ProgressDone / m_ProgressSteps;
    m_ProgressSteps = double(std::max(steps, 1)) / double(endFraction - from);
    m_ProgressDone = fraction * m_ProgressSteps;
    m_ProgressEnd = endFraction;
}

double _Course::ProgressFraction() const { return m_ProgressDone / m_ProgressSteps; }

void _Course::ShowBuildProgress(int steps)
{
    m_ProgressDone += double(steps);
    // One frame per whole percent of the bar (a hair of slack keeps a fraction that is a whole
    // percent in decimal from falling just short of it in binary).
    const int percent = int(std::floor(m_ProgressDone / m_ProgressSteps * 100.0 + 1e-6));
    if (percent <= m_ProgressPercent) {
        return;
    }
    // More steps than announced leave the bar full instead of running past its frame.
    m_ProgressDone = std::clamp(m_ProgressDone, 0.0, m_ProgressSteps);
    // And at most one frame per render period: a build of a few milliseconds shows the bar once
    // instead of drawing a hundred frames that nobody sees (each costs a whole frame's fill).
    const uint32_t now = platform::sys::nowMs();
    // The unsigned difference survives the clock wrapping: from 0xFFFFFFF0 to 0x10 is 32 ms. The
    // percent is not recorded on this return, so the next call past the period draws the progress
    // held back here.
    if (m_ProgressShown && uint32_t(now - m_ProgressShownAt) < platform::window::TickScheduler::kRenderPeriod) {
        return;
    }
    m_ProgressShown = true;
    m_ProgressShownAt = now;
    m_ProgressPercent = percent;
    DrawProgressFrame(m_ProgressDone / m_ProgressSteps);
}

void _Course::DrawProgressFrame(double fraction)
{
    // Counts the attempt, even when there is no host or the host refuses the frame.
    ++m_ProgressFrames;
    if (!m_Host || !m_Scene || !m_Host->BeginFrame()) {
        return;
    }
    gfx::Device* device = m_Scene->renderDevice;
    if (device && device->beginScene() == gfx::kOk) {
        device->clear(gfx::clearflags::Target | gfx::clearflags::ZBuffer, 0u, 1.0f);
        if (HQFont* font = m_Scene->uiFont.get()) {
            font->Draw(320.0f, 200.0f, 0xFFFFFFFFu, "Building Track");
        }
        // Three nested rectangles: red, then black four units further in, which leaves a red
        // border, then the bar. At a fraction of 0.5 the bar reaches from 106 to 320.
        D3DBase::DrawRect(*m_Scene, 100.0f, 220.0f, 540.0f, 260.0f, 0xFFFF0000u);
        D3DBase::DrawRect(*m_Scene, 104.0f, 224.0f, 536.0f, 256.0f, 0xFF000000u);
        D3DBase::DrawRect(*m_Scene, kBarLeft, 226.0f, kBarLeft + kBarWidth * float(fraction), 254.0f, kBarColour);
        device->endScene();
    }
    // Pairs with the successful BeginFrame, so it runs even if the scene could not be begun.
    m_Host->EndFrame();
}
