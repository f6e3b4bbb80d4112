#pragma once
// What the drawing side keeps for one leg (the leg holds it as its CourseLegMesh and drops it
// whenever the leg changes): the road mesh's vertex buffer with its index and draw lists and the
// tree sprites, and the editor's buffer of the plan view. Either part may be missing.

#include "course/coursescene.h"
#include "platform/gfx/device.h"
#include "scene/sprite.h"

#include <cstdint>
#include <memory>
#include <vector>

class CourseLeg;

struct LegMesh : CourseLegMesh {
    std::unique_ptr<platform::gfx::VertexBuffer> road;
    std::vector<uint16_t> indices;
    std::vector<uint32_t> drawList;
    std::vector<std::unique_ptr<Sprite>> trees; // one per tree of the leg, null where none stands
    std::unique_ptr<platform::gfx::VertexBuffer> editor; // road strip, two separators, outline
    uint32_t editorStrip = 0;   // vertices of the road strip
    uint32_t editorOutline = 0; // vertices of the outline
};

// The leg's mesh object, or null when it holds none.
LegMesh* legMeshOf(const CourseLeg& leg);
