#pragma once
// Everything the scene shares: the render-node lists, the device the nodes draw with, the
// back-buffer size and the 640 x 480 scale factors, the 2D vertex buffer and state blocks, the
// texture cache, the text bracket, the sprites' fade distances, the landscape, the terrain patch
// lists, the transparent triangle queue and the program's UI font. One context exists per program
// (the application owns it; each scene test owns its own). Every render node is made with the
// context it belongs to and keeps it, so a node reaches the device, the camera of the draw in
// progress and the scale through it, and nothing in the scene is reached through a global.
//
// The members are plain fields, named as the system names the values elsewhere (renderList,
// renderDevice, scaleX, ...): D3DBase's sweeps, the screen-space primitives and the nodes read
// and write them; nobody else writes them. GUI thread only.

#include "foundation/tlist.h"
#include "platform/gfx/device.h"
#include "platform/gfx/matrixstack.h"
#include "scene/d3dbase.h"
#include "scene/hqfont.h"
#include "scene/screendraw.h"
#include "scene/sortedtri.h"
#include "scene/tex.h"

#include <cstdint>
#include <memory>

class Camera;
class TerrainPatch;
class Landscape;

// What an open text-drawing bracket found on the device and puts back when it closes.
struct TextBracket {
    int nesting = 0; // open BeginDraw calls (shared by all fonts)
    std::vector<uint32_t> renderStates;
    std::vector<uint32_t> stageStates;
    std::shared_ptr<platform::gfx::Texture> texture;
    platform::gfx::Viewport viewport;
};

class SceneContext {
public:
    // Empty lists with the seven group markers in order, no device, scale 1, owner ids at 1.
    SceneContext();
    // The shared nodes it holds go first; nodes made by others must be gone already.
    ~SceneContext();
    SceneContext(const SceneContext&) = delete;
    SceneContext& operator=(const SceneContext&) = delete;

    // 640 x 480 virtual units to back-buffer pixels and back.
    float toScreenX(float x) const { return x * scaleX; }
    float toScreenY(float y) const { return y * scaleY; }
    float toVirtualX(float px) const { return px / scaleX; }
    float toVirtualY(float py) const { return py / scaleY; }

    // --- render lists ---------------------------------------------------------------------------
    // renderList holds the seven group markers (links without an owner) in order 0..6, each
    // followed by the restored, visible nodes of its group.
    TList<D3DBase> renderList;
    TList<D3DBase>::Node renderGroups[D3DBase::kGroupCount];
    TList<D3DBase> hiddenList; // restored, hidden
    TList<D3DBase> newList;    // state 0
    TList<D3DBase> readyList;  // state 1
    int32_t currentOwnerId = 1; // owner id of nodes constructed from now on
    int32_t ownerIdCounter = 1; // the last owner id handed out
    // The slot calls of the walks in progress (see d3dbase.cpp).
    struct ActiveCall* activeCall = nullptr;

    // --- the device and what follows from it ----------------------------------------------------
    // The device every node draws with; null when there is none. Owned by the application.
    platform::gfx::Device* renderDevice = nullptr;
    // The world-transform stack, made by InitDeviceObjectsAll and dropped by DeleteDeviceObjectsAll.
    std::unique_ptr<platform::gfx::MatrixStack> matrixStack;
    // The camera of the RenderAll in progress (or the last one).
    Camera* renderCamera = nullptr;
    int32_t backBufferWidth = 0;
    int32_t backBufferHeight = 0;
    // Back-buffer width / 640 and height / 480.
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    // State blocks of the 2D primitives; kNoStateBlock when absent.
    platform::gfx::StateBlockHandle stateBlockFlat2D = kNoStateBlock;
    platform::gfx::StateBlockHandle stateBlockTextured2D = kNoStateBlock;
    // The shared vertex buffer of the 2D primitives (4096 ScreenVertex), between the restore and
    // the invalidate sweep.
    std::unique_ptr<DynamicVertexBuffer> dynamicVB;

    // --- shared media ---------------------------------------------------------------------------
    TexManager texManager{*this};
    TextBracket textBracket;
    // View depths between which sprites fade out (the ride uses 250 and 300).
    float spriteFadeNear = 10000.0f;
    float spriteFadeFar = 10000.0f;
    // The first sky and landscape made in this scene, until it is destroyed (the course rebuilds
    // it when it loads a scenery); null when there is none.
    Landscape* landscape = nullptr;

    // --- terrain patches (scene/terrainpatch.h) --------------------------------------------------
    // Every patch of the scene is in one of the two lists; the patches unlink themselves.
    TList<TerrainPatch> freePatches;     // without a vertex buffer
    TList<TerrainPatch> residentPatches; // holding one, most recently drawn first
    uint32_t terrainFrame = 0;           // advanced by the course once per course draw
    int32_t terrainTracePass = 0;        // numbers the border traces of the patches

    // --- shared nodes (declared last: destroyed before the lists they are linked into) ---------
    // The transparent triangle queue: made by the application when the device objects are
    // restored and dropped when they are invalidated. Sprites queue nothing while it is null.
    std::unique_ptr<SortedTri> sortedTri;
    // The program's UI font ("Arial" 15 bold), made by the application.
    std::unique_ptr<HQFont> uiFont;
};
