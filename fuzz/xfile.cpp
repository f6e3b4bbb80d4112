// Reads arbitrary bytes as a .x model the way the scene loads one: the text reader, then the
// frames, meshes and materials. A file is either refused or yields a tree whose every index names
// a vertex of its mesh and whose material ranges lie inside the index array; the reader must
// never read outside the input, recurse without bound or allocate beyond what the text holds.

#include "scene/model.h"
#include "scene/scenecontext.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

void check(const XFrame* frame)
{
    for (; frame; frame = frame->m_Next.get()) {
        if (frame->m_HasMesh) {
            if (frame->m_VertexCount > XFrame::kMaxVertices ||
                size_t(frame->m_VertexCount) != frame->m_MeshVertices.size() ||
                size_t(frame->m_IndexCount) != frame->m_MeshIndices.size() || frame->m_SubsetCount > XFrame::kMaxMaterials) {
                __builtin_trap();
            }
            for (uint16_t i : frame->m_MeshIndices) {
                if (i >= frame->m_VertexCount) {
                    __builtin_trap();
                }
            }
            size_t total = 0;
            for (const XMaterial& m : frame->m_Materials) {
                total += size_t(m.indexCount);
            }
            if (total != frame->m_MeshIndices.size()) {
                __builtin_trap();
            }
        }
        check(frame->m_Child.get());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // No device: material textures are named in the cache and not loaded.
    static SceneContext* scene = new SceneContext;
    XFile file(*scene);
    if (file.LoadBytes(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.x") == 0) {
        check(file.Root());
        file.Root()->ReplaceTexture("sign.bmp", nullptr);
    }
    return 0;
}
