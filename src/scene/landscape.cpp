#include "scene/landscape.h"

#include "scene/camera.h"
#include "scene/scenecontext.h"

#include <cmath>
#include <numbers>

using platform::gfx::RenderState;
using platform::gfx::TextureAddress;
using platform::gfx::TextureStageState;

namespace {

constexpr float kSkyHeight = 10.0f;
constexpr float kSkyHalfWidth = 82.636f;
constexpr float kGroundDepth = -1.5f;     // the cone's centre under the eye
constexpr float kGroundHalfWidth = 10.0f;
constexpr float kGroundRepeatBase = 30.0f; // repeats from the centre to an edge: 30 - tile size
constexpr float kPanelBottom = -0.2f;
constexpr float kPanelTop = 10.0f;
constexpr float kPanelUMin = 1.0f / 128.0f; // a texel's margin at both sides of each picture
constexpr float kPanelUMax = 127.0f / 128.0f;

} // namespace

Landscape::Landscape(SceneContext& scene, const LandscapeScenery* scenery)
    : GLModel(scene), m_Scenery(scenery), m_Model(scene)
{
    if (!scene.landscape) {
        scene.landscape = this;
    }
    SetRenderGroup(0);
    Show();
    Build();
}

Landscape::~Landscape()
{
    if (m_Scene.landscape == this) {
        m_Scene.landscape = nullptr;
    }
    SetData(nullptr); // the model goes before the base would release its buffer
}

void Landscape::Build()
{
    int sky[3] = {kDefaultSky[0], kDefaultSky[1], kDefaultSky[2]};
    float texU = kDefaultTexU;
    Tex* farGround = nullptr;
    Tex* back[4] = {};
    if (m_Scenery) {
        m_Scenery->GetSkyColor(sky[0], sky[1], sky[2]);
        texU = m_Scenery->GetTexU();
        farGround = m_Scenery->GetSceneTexture(LandscapeScenery::kFarGround);
        for (int k = 0; k < 4; ++k) {
            back[k] = m_Scenery->GetSceneTexture(LandscapeScenery::kBack1 + k);
        }
    }

    GLModelData& m = m_Model;
    m.Reset();
    m.TextureByName(nullptr);

    // The sky: one quad at the ceiling in the sky colour.
    m.Color(float(sky[0]) / 255.0f, float(sky[1]) / 255.0f, float(sky[2]) / 255.0f, 1.0f);
    m.Begin(PRIM_QUADS);
    m.Vertex(kSkyHalfWidth, kSkyHeight, -kSkyHalfWidth);
    m.Vertex(kSkyHalfWidth, kSkyHeight, kSkyHalfWidth);
    m.Vertex(-kSkyHalfWidth, kSkyHeight, kSkyHalfWidth);
    m.Vertex(-kSkyHalfWidth, kSkyHeight, -kSkyHalfWidth);
    m.End();

    // The ground: a fan from a point under the eye, the picture repeating b times from the centre
    // to each edge (wrap addressing is in force). The recorder stores v as 1 - v.
    const float b = kGroundRepeatBase - texU;
    m.Texture(farGround);
    m.Color(1.0f, 1.0f, 1.0f, 1.0f);
    m.Begin(PRIM_FAN);
    m.TexCoord(0.0f, 0.0f);
    m.Vertex(0.0f, kGroundDepth, 0.0f);
    const float corners[5][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}, {-1, -1}}; // x, z signs
    for (const auto& c : corners) {
        m.TexCoord(c[0] * b, c[1] * b); // stored (±b, 1 ∓ b)
        m.Vertex(c[0] * kGroundHalfWidth, 0.0f, c[1] * kGroundHalfWidth);
    }
    m.End();

    // The panorama: mirrored addressing, one mip level.
    m.TextureStageState(TextureStageState::AddressV, uint32_t(TextureAddress::Mirror));
    m.TextureStageState(TextureStageState::AddressU, uint32_t(TextureAddress::Mirror));
    m.SetMipLevels(1);
    // Within every 45-degree octant the panels carry, by increasing angle, pictures 3, 4, 1, 2;
    // picture k (0-based) therefore sits at place (k + 2) mod 4 of each octant.
    const float step = 2.0f * std::numbers::pi_v<float> / float(kPanels);
    for (int k = 0; k < 4; ++k) {
        m.Texture(back[k]);
        m.Color(1.0f, 1.0f, 1.0f, 1.0f);
        m.Begin(PRIM_QUADS);
        for (int octant = 0; octant < kPanels / 4; ++octant) {
            const int panel = octant * 4 + (k + 2) % 4;
            const float low = float(panel) * step, high = float(panel + 1) * step;
            const float x0 = kRingRadius * std::cos(low), z0 = kRingRadius * std::sin(low);
            const float x1 = kRingRadius * std::cos(high), z1 = kRingRadius * std::sin(high);
            m.TexCoord(kPanelUMin, 1.0f); // stored v 0: the picture's top
            m.Vertex(x0, kPanelTop, z0);
            m.TexCoord(kPanelUMin, 0.0f);
            m.Vertex(x0, kPanelBottom, z0);
            m.TexCoord(kPanelUMax, 0.0f);
            m.Vertex(x1, kPanelBottom, z1);
            m.TexCoord(kPanelUMax, 1.0f);
            m.Vertex(x1, kPanelTop, z1);
        }
        m.End();
    }
    m.TextureStageState(TextureStageState::AddressU, uint32_t(TextureAddress::Wrap));
    m.TextureStageState(TextureStageState::AddressV, uint32_t(TextureAddress::Wrap));

    SetData(&m_Model);
}

D3DBase::Result Landscape::Render()
{
    platform::gfx::Device* device = m_Scene.renderDevice;
    if (!device || !m_Scene.matrixStack) {
        return 0;
    }
    const uint32_t fog = device->renderState(RenderState::FogEnable);
    device->setRenderState(RenderState::FogEnable, 0u);

    platform::gfx::MatrixStack& stack = *m_Scene.matrixStack;
    stack.push();
    if (const Camera* camera = m_Scene.renderCamera) {
        const platform::gfx::Vector3& eye = camera->GetEye();
        stack.translate(eye.x, eye.y, eye.z);
    }
    device->setTransform(platform::gfx::TransformType::World, stack.top());

    // The camera mirrors x, which turns every recorded face away from the eye: with the usual
    // culling the sky and ground would vanish, so culling is off while they are drawn.
    const uint32_t depthTest = device->renderState(RenderState::ZEnable);
    const uint32_t culling = device->renderState(RenderState::CullMode);
    device->setRenderState(RenderState::ZEnable, 0u);
    device->setRenderState(RenderState::CullMode, platform::gfx::Cull::None);
    const Result result = GLModel::Render();
    device->setRenderState(RenderState::CullMode, culling);
    device->setRenderState(RenderState::ZEnable, depthTest);

    stack.pop();
    device->setTransform(platform::gfx::TransformType::World, stack.top());
    if (fog) {
        device->setRenderState(RenderState::FogEnable, 1u);
    }
    return result;
}

Landscape* getLandscape(SceneContext& scene) { return scene.landscape; }
