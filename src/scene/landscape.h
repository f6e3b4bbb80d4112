#pragma once
// The horizon around the viewer during a ride: a flat sky ceiling in the course's sky colour, a
// ground cone under the viewer with the far-ground texture repeated on it, and a ring of 32
// upright panorama panels carrying the scenery's four background pictures. It is recorded once
// (GLModelData) and drawn first in every frame (render group 0), centred on the camera eye with
// fog and the depth test off, so everything drawn afterwards covers it and it never comes nearer
// as the viewer moves.
//
// The first landscape made in a scene is that scene's landscape (SceneContext::landscape) until
// it is destroyed; the course rebuilds it when it loads a new scenery.

#include "scene/glmodel.h"

#include <cstdint>

class Tex;

// What the landscape takes from the course's scenery. The course implements it.
class LandscapeScenery {
public:
    // Scenery texture slots the landscape reads.
    static constexpr int kFarGround = 22;
    static constexpr int kBack1 = 23; // kBack1 .. kBack1 + 3: the four panorama pictures

    virtual ~LandscapeScenery() = default;
    // The sky colour, each channel 0..255.
    virtual void GetSkyColor(int& red, int& green, int& blue) const = 0;
    // The first value of the terrain texture's tile size ("texuv:").
    virtual float GetTexU() const = 0;
    // The texture of a scenery slot; null when the slot is empty.
    virtual Tex* GetSceneTexture(int slot) const = 0;
};

class Landscape : public GLModel {
public:
    // Without scenery: the default sky (94, 148, 250), a tile size of 20 and no textures.
    static constexpr int kDefaultSky[3] = {94, 148, 250};
    static constexpr float kDefaultTexU = 20.0f;
    // The panorama ring.
    static constexpr int kPanels = 32;
    static constexpr float kRingRadius = 80.0f;

    // Becomes the scene's landscape when it has none; render group 0, shown, built.
    explicit Landscape(SceneContext& scene, const LandscapeScenery* scenery = nullptr);
    // The scene forgets it when it is its landscape.
    ~Landscape() override;

    // The scenery read by the next Build (null: the defaults); not owned.
    void SetScenery(const LandscapeScenery* scenery) { m_Scenery = scenery; }
    // Records the model anew from the scenery.
    void Build();
    // Around the camera eye, with fog and the depth test off; both come back as they were.
    Result Render() override;

    const GLModelData& GetModel() const { return m_Model; }

private:
    const LandscapeScenery* m_Scenery;
    GLModelData m_Model;
};

// The scene's landscape, or null.
Landscape* getLandscape(SceneContext& scene);
