#pragma once
// Render nodes: everything drawn in the 3D view or on top of it derives from D3DBase. Each node
// sits in exactly one of four lists by its device state and visibility; static operations drive
// all nodes together through the device's life cycle (initialise, restore, invalidate, delete),
// move them every tick and draw them in group order. Constructing a node links it, destroying it
// unlinks it; the lists never own or delete nodes.
//
// Each node carries the owner id of the application state that was being built when it was made;
// a state moves and draws only its own nodes and the shared ones (owner id 0).
//
// The lists, the device and everything else the nodes share live in a SceneContext
// (scene/scenecontext.h); a node is made with its context and keeps it. What the application
// calls, in order, each with the context (GUI thread only):
//   InitDeviceObjectsAll(scene, device), RestoreDeviceObjectsAll(scene)   when the device is made
//   per frame: BeginFrame, RestorePending; each state's update FrameMoveAll(scene, ms, id); each
//     state's draw Camera::Apply, RestorePending, RenderAll(scene, camera, id) inside the scene
//   on a device change: InvalidateDeviceObjectsAll, DeleteDeviceObjectsAll, and later
//     InitDeviceObjectsAll(scene, device), RestoreDeviceObjectsAll(scene) again
//   NewOwnerId(scene) from each application state's constructor.
// The device must outlive every call until DeleteDeviceObjectsAll has run.

#include "foundation/mathutil.h"
#include "foundation/tlist.h"
#include "platform/gfx/device.h"
#include "platform/gfx/matrixstack.h"
#include "scene/screendraw.h"

#include <cstdint>
#include <memory>

class Camera;
class SceneContext;

class D3DBase : public TList<D3DBase>::Node {
public:
    using Result = platform::gfx::Result; // 0 success

    static constexpr int kGroupCount = 7;
    // Device states of a node.
    static constexpr int32_t kStateNew = 0;      // no device objects
    static constexpr int32_t kStateReady = 1;    // device objects made
    static constexpr int32_t kStateRestored = 3; // restored and placed for drawing

    // New, visible, group 1, owner scene.currentOwnerId, at the tail of scene.newList.
    explicit D3DBase(SceneContext& scene);
    // Unlinks the node; it calls no life-cycle slot (a subclass releases its own objects).
    virtual ~D3DBase();
    D3DBase(const D3DBase&) = delete;
    D3DBase& operator=(const D3DBase&) = delete;

    bool IsRestored() const { return m_State == kStateRestored; }
    SceneContext& Scene() const { return m_Scene; }

    // Life-cycle slots; the base versions do nothing and return 0. InvalidateDeviceObjects must
    // release everything RestoreDeviceObjects made and be safe to call twice: the delete sweep
    // calls it again, and the sweeps never call DeleteDeviceObjects.
    virtual Result InitDeviceObjects();
    virtual Result RestoreDeviceObjects();
    virtual Result InvalidateDeviceObjects();
    virtual Result DeleteDeviceObjects();
    virtual Result FrameMove(int32_t elapsedMs);
    // Visibility: a restored node is placed again at once; one not yet restored is placed when
    // it is restored.
    virtual Result Hide();
    virtual Result Show();
    virtual Result Render();

    // Render group 0 to 6 (others are ignored). A restored node moves to the front of its new
    // group; the same group changes nothing.
    void SetRenderGroup(int32_t group);
    // Places the node: visible ones first in their group (the node placed last is drawn first),
    // hidden ones at the tail of the hidden list. It does not look at the device state.
    void Relink();

    bool IsVisible() const { return m_Visible; }
    void SetOwnerId(int32_t id) { m_OwnerId = id; }
    int32_t GetOwnerId() const { return m_OwnerId; }
    int32_t GetState() const { return m_State; }
    int32_t GetRenderGroup() const { return m_RenderGroup; }
    // The result of the last life-cycle, move or draw call the static operations made on the node.
    Result GetLastResult() const { return m_LastResult; }

    // --- the whole node system of one context -------------------------------------------------

    // Takes the device, makes the matrix stack, reads the back-buffer size and the scale factors,
    // gives the device to the texture cache and initialises every new node. False when a node
    // failed (or there is no device).
    static bool InitDeviceObjectsAll(SceneContext& scene, platform::gfx::Device* device);
    // Reloads the texture cache, makes the shared 2D vertex buffer, initialises new nodes,
    // restores ready ones and records the 2D state blocks. False without a device, when the
    // vertex buffer cannot be made (no node is touched then) or when a node failed.
    static bool RestoreDeviceObjectsAll(SceneContext& scene);
    // Initialises and restores the nodes made since the last sweep, and retries those that
    // failed. False (and nothing done) without a device or the 2D vertex buffer.
    static bool RestorePending(SceneContext& scene);
    // Deletes the 2D state blocks, invalidates every restored node (it becomes ready whatever it
    // answers) and deletes the 2D vertex buffer.
    static bool InvalidateDeviceObjectsAll(SceneContext& scene);
    // Invalidates, then takes every ready node back to new, forgets the device, lets the texture
    // cache release its textures and drops the matrix stack.
    static bool DeleteDeviceObjectsAll(SceneContext& scene);
    // Moves / draws the shown, restored nodes in group order. State id 0 selects every node;
    // another id the nodes of that state and the shared ones. True when every call returned 0.
    static bool FrameMoveAll(SceneContext& scene, int32_t elapsedMs, int32_t stateId);
    static bool RenderAll(SceneContext& scene, Camera* camera, int32_t stateId);
    // Start of a frame: the next lock of the 2D vertex buffer discards its contents.
    static void BeginFrame(SceneContext& scene);
    // A new owner id, which also becomes scene.currentOwnerId; the first is 2.
    static int32_t NewOwnerId(SceneContext& scene);
    static void ApplyStateBlock(SceneContext& scene, platform::gfx::StateBlockHandle handle);
    // Nodes lying after the marker of a lower group than their own, plus markers out of order
    // (0 when the render list is sound).
    static int CountMisplaced(const SceneContext& scene);

    // --- screen-space primitives (640 x 480 units unless said otherwise, ARGB colours) --------
    // Each locks the context's shared vertex buffer, applies one of its 2D state blocks and
    // draws; nothing is drawn without a device or the buffer.

    static void DrawGradientRect(SceneContext& scene, float x0, float y0, float x1, float y1, uint32_t top, uint32_t bottom);
    static void DrawRect(SceneContext& scene, float x0, float y0, float x1, float y1, uint32_t colour);
    static void DrawTexturedQuad(SceneContext& scene, TexturedQuad quad);
    static void DrawTexturedQuadPixels(SceneContext& scene, TexturedQuad quad); // in back-buffer pixels
    static void DrawLine(SceneContext& scene, float x0, float y0, float x1, float y1, uint32_t colour);
    // count (x, y) pairs as one line strip.
    static void DrawPolyline(SceneContext& scene, int count, const float* points, uint32_t colour);
    // A filled disc of `segments` rim segments (the centre in its own colour); nothing with
    // fewer than 1 segment.
    static void DrawDisc(SceneContext& scene, float cx, float cy, float radius, int segments, uint32_t rim, uint32_t centre);
    // A closed circle of `segments` segments; nothing with fewer than 1 segment.
    static void DrawCircle(SceneContext& scene, float cx, float cy, float radius, int segments, uint32_t colour);

protected:
    SceneContext& m_Scene;
    int32_t m_State = kStateNew;
    int32_t m_RenderGroup = 1;
    bool m_Visible = true;
    int32_t m_OwnerId = 0;
    Result m_LastResult = 0;

private:
    // One pass of the initialise / restore sweeps over the new / ready list.
    static bool InitNewNodes(SceneContext& scene);
    static bool RestoreReadyNodes(SceneContext& scene);
};

// State blocks of the 2D primitives are kNoStateBlock when absent.
inline constexpr platform::gfx::StateBlockHandle kNoStateBlock = platform::gfx::StateBlockHandle(-1);

// The identity matrix the camera puts on the world transform.
extern const platform::gfx::Matrix g_identity;

// current moved toward target by at most step.
inline float stepToward(float current, float target, float step) { return approachValue(current, target, step); }
