// Reads arbitrary bytes as a landscape's "scene.txt". Whatever the text, the reader keeps its
// tables within their limits: at most 40 tree records of kinds 1..4, at most 10 groups, each
// naming records of the table (or none), and cross-section rows 0..9 only (a second "strip
// information:" starts again from row 0). A reading that stops early says why.

#include "course/scenefile.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const SceneDescription scene = readSceneText(std::string_view(reinterpret_cast<const char*>(data), size));
    if (scene.trees.size() > size_t(kMaxTreeRecords) || scene.groups.size() > size_t(kMaxTreeGroups)) {
        __builtin_trap();
    }
    for (const TreeLine& t : scene.trees) {
        if (t.slot < 14 || t.slot > 20 || t.slot % 2 != 0) {
            __builtin_trap();
        }
    }
    for (const TreeGroup& g : scene.groups) {
        if (g.first < 0 || g.count < 0 || size_t(g.first) + size_t(g.count) > scene.trees.size()) {
            __builtin_trap();
        }
    }
    for (const SceneStripRow& row : scene.stripRows) {
        if (row.row < 0 || row.row >= kRoadProfileRows) {
            __builtin_trap();
        }
    }
    if (!scene.complete && scene.notes.empty()) {
        __builtin_trap();
    }
    return 0;
}
