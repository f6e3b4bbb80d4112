/*
 * Moves scene nodes between the new, ready, hidden and render lists as the device comes and goes,
 * and walks the render list to move and draw them. A node leaves the new list when its initialise
 * slot returns 0 and the ready list when its restore slot does; invalidating and deleting lead
 * back the same way. Each sweep goes through forEachNode, which copes with nodes that change lists
 * or die in their own call. The shared state is in SceneContext, whose constructor links the group
 * markers before a node can be placed.
 */
#include "scene/d3dbase.h"

#include "scene/scenecontext.h"

#include <optional>

using platform::gfx::Device;
using platform::gfx::StateBlockHandle;
using platform::gfx::TextureArg;
using platform::gfx::TextureOp;
using platform::gfx::TextureStageState;
using RS = platform::gfx::RenderState;

const platform::gfx::Matrix g_identity = platform::gfx::matrixIdentity();

// The slot calls in progress (walks may nest: a node may run a walk from its own call). A node
// destroyed during its own call marks its entry, so the walk records nothing on freed memory.
struct ActiveCall {
    const D3DBase* node;
    bool destroyed;
    ActiveCall* outer;
};

namespace {

using Node = TList<D3DBase>::Node;

// Pushes an entry for one slot call onto the context's chain and pops it when the scope ends. The
// context points straight at m_call, so scopes must close in reverse order, and a copy would leave
// that pointer on the wrong object.
class CallScope {
public:
    CallScope(SceneContext& scene, const D3DBase* node) : m_scene(scene), m_call{node, false, scene.activeCall}
    {
        scene.activeCall = &m_call;
    }
    ~CallScope() { m_scene.activeCall = m_call.outer; }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;
    bool nodeDestroyed() const { return m_call.destroyed; }

private:
    SceneContext& m_scene;
    ActiveCall m_call;
};

// Walks the list in order (markers skipped): call(node) makes the node's slot call, or returns
// nothing to pass the node by; then(node, result) records the result on a node that still exists.
// A cursor link placed after the node being called keeps the walk's place, so the call may hide,
// show, regroup or destroy that node, move or destroy other nodes, or make new ones. True when
// every call returned 0.
template <class Call, class Then>
bool forEachNode(SceneContext& scene, TList<D3DBase>& list, Call&& call, Then&& then)
{
    bool ok = true;
    Node cursor; // no owner: skipped by every walk, like the markers
    for (Node* n = list.firstNode(); n;) {
        D3DBase* node = n->owner();
        if (!node) {
            n = n->nextNode();
            continue;
        }
        // Placed before the call, since the node's own link may be gone afterwards. While A of A,
        // B, C is called the list reads A, cursor, B, C; if the call destroys A and B, the walk
        // goes on with C. A node linked ahead of the cursor meanwhile is visited in this same
        // walk.
        cursor.insertAfter(*n);
        std::optional<D3DBase::Result> result;
        bool destroyed = false;
        {
            // The inner block closes the scope before then() runs, so the flag has to be copied
            // out first.
            CallScope scope(scene, node);
            result = call(*node);
            destroyed = scope.nodeDestroyed();
        }
        if (result) {
            // A failure does not stop the walk. The result of a destroyed node still counts,
            // though it is stored nowhere.
            ok &= *result == 0;
            if (!destroyed) {
                then(*node, *result);
            }
        }
        n = cursor.nextNode();
    }
    return ok;
}

void deleteStateBlocks(SceneContext& scene)
{
    for (StateBlockHandle* handle : {&scene.stateBlockFlat2D, &scene.stateBlockTextured2D}) {
        if (*handle != kNoStateBlock && scene.renderDevice) {
            scene.renderDevice->deleteStateBlock(*handle);
        }
        *handle = kNoStateBlock;
    }
}

// A failure at either end gives kNoStateBlock, which ApplyStateBlock skips. The blend factors are
// not part of the block: they are whatever the device holds, source alpha and its inverse after
// ApplyDefaultRenderStates.
StateBlockHandle record2DBlock(Device& d, bool textured)
{
    if (d.beginStateBlock() != platform::gfx::kOk) {
        return kNoStateBlock;
    }
    d.setRenderState(RS::AlphaBlendEnable, 1);
    d.setRenderState(RS::CullMode, platform::gfx::Cull::None);
    d.setRenderState(RS::ZEnable, platform::gfx::ZBuffer::Off);
    if (textured) {
        d.setTextureStageState(0, TextureStageState::ColorOp, TextureOp::Modulate);
        d.setTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Texture);
        d.setTextureStageState(0, TextureStageState::ColorArg2, TextureArg::Diffuse);
        d.setTextureStageState(0, TextureStageState::AlphaOp, TextureOp::Modulate);
        d.setTextureStageState(0, TextureStageState::AlphaArg1, TextureArg::Texture);
        d.setTextureStageState(0, TextureStageState::AlphaArg2, TextureArg::Diffuse);
    } else {
        // Both blocks set both operations, so applying one replaces what the other left in stage
        // 0.
        d.setTextureStageState(0, TextureStageState::ColorOp, TextureOp::Disable);
        d.setTextureStageState(0, TextureStageState::AlphaOp, TextureOp::Disable);
    }
    StateBlockHandle handle = 0;
    if (d.endStateBlock(handle) != platform::gfx::kOk) {
        return kNoStateBlock;
    }
    return handle;
}

// With stateId 3, nodes owned by 3 or 0 pass and one owned by 2 does not.
bool selected(const D3DBase& node, int32_t stateId)
{
    return stateId == 0 || node.GetOwnerId() == 0 || node.GetOwnerId() == stateId;
}

} // namespace

// The owner pointer given to the link is what tells a node from a marker or a cursor. No slot is
// called here: a virtual call during base construction would reach the base version, not the
// subclass's.
D3DBase::D3DBase(SceneContext& scene) : TList<D3DBase>::Node(this), m_Scene(scene)
{
    m_OwnerId = scene.currentOwnerId;
    scene.newList.addTail(*this);
}

D3DBase::~D3DBase()
{
    // There is no early exit, because nested walks can be inside calls on the same node and each
    // has its own entry to mark.
    for (ActiveCall* call = m_Scene.activeCall; call; call = call->outer) {
        if (call->node == this) {
            call->destroyed = true;
        }
    }
    remove();
}

// Returning 0 lets a class that overrides nothing advance from new to ready to restored; another
// answer from the first two would hold the node in its list.
D3DBase::Result D3DBase::InitDeviceObjects() { return 0; }
D3DBase::Result D3DBase::RestoreDeviceObjects() { return 0; }
D3DBase::Result D3DBase::InvalidateDeviceObjects() { return 0; }
D3DBase::Result D3DBase::DeleteDeviceObjects() { return 0; }
D3DBase::Result D3DBase::FrameMove(int32_t) { return 0; }
D3DBase::Result D3DBase::Render() { return 0; }

D3DBase::Result D3DBase::Hide()
{
    if (m_Visible) {
        m_Visible = false;
        // A new or ready node must stay in the list where its next sweep looks for it. Only the
        // flag changes then, and Relink reads it after the restore.
        if (m_State == kStateRestored) {
            Relink();
        }
    }
    return 0;
}

D3DBase::Result D3DBase::Show()
{
    if (!m_Visible) {
        m_Visible = true;
        if (m_State == kStateRestored) {
            Relink();
        }
    }
    return 0;
}

void D3DBase::SetRenderGroup(int32_t group)
{
    // Keeps m_RenderGroup a valid index into renderGroups, which Relink uses unchecked.
    if (group < 0 || group >= kGroupCount || group == m_RenderGroup) {
        return;
    }
    m_RenderGroup = group;
    if (m_State == kStateRestored) {
        Relink();
    }
}

void D3DBase::Relink()
{
    if (m_Visible) {
        insertAfter(m_Scene.renderGroups[m_RenderGroup]);
    } else {
        m_Scene.hiddenList.addTail(*this);
    }
}

// Nodes constructed by a slot during the pass join the tail of the new list, ahead of the cursor,
// and are initialised in the same pass. A failed node stays behind the cursor, so it is not tried
// twice.
bool D3DBase::InitNewNodes(SceneContext& scene)
{
    return forEachNode(
        scene, scene.newList, [](D3DBase& node) -> std::optional<Result> { return node.InitDeviceObjects(); },
        [&scene](D3DBase& node, Result r) {
            node.m_LastResult = r;
            if (r == 0) { // otherwise it stays new and is tried again by the next sweep
                node.m_State = kStateReady;
                scene.readyList.addTail(node);
            }
        });
}

bool D3DBase::RestoreReadyNodes(SceneContext& scene)
{
    return forEachNode(
        scene, scene.readyList, [](D3DBase& node) -> std::optional<Result> { return node.RestoreDeviceObjects(); },
        [](D3DBase& node, Result r) {
            node.m_LastResult = r;
            if (r == 0) { // otherwise it stays ready and is tried again by the next sweep
                // The state was still ready during the slot call, so a node that hid itself or
                // changed group there changed only its fields; it is placed here by the final
                // values.
                node.Relink();
                node.m_State = kStateRestored;
            }
        });
}

// Runs again inside RestoreDeviceObjectsAll: the matrix stack is then replaced by a fresh one at
// identity, while nodes already past new are not initialised a second time.
bool D3DBase::InitDeviceObjectsAll(SceneContext& scene, Device* device)
{
    scene.renderDevice = device;
    if (!device) {
        return false;
    }
    scene.matrixStack = std::make_unique<platform::gfx::MatrixStack>();
    scene.matrixStack->loadIdentity();
    scene.backBufferWidth = device->width();
    scene.backBufferHeight = device->height();
    // A back buffer of 1280 x 720 gives 2.0 across and 1.5 down, so the two factors can differ.
    scene.scaleX = float(scene.backBufferWidth / 640.0);
    scene.scaleY = float(scene.backBufferHeight / 480.0);
    scene.texManager.SetDevice(device);
    return InitNewNodes(scene);
}

bool D3DBase::RestoreDeviceObjectsAll(SceneContext& scene)
{
    if (!scene.renderDevice) {
        return false;
    }
    Device& device = *scene.renderDevice;
    scene.texManager.RestoreAll();
    // Made before the sweeps, and also the sign that restoring got this far: RestorePending does
    // nothing while it is null, hence the reset on failure.
    scene.dynamicVB = std::make_unique<DynamicVertexBuffer>(device, platform::gfx::fvf::Screen, 4096, 0);
    if (!scene.dynamicVB->GetBuffer()) {
        scene.dynamicVB.reset();
        return false;
    }
    scene.dynamicVB->SetAlwaysDiscard(true);
    bool ok = InitDeviceObjectsAll(scene, &device);
    // The &= does not short-circuit, so ready nodes are restored even when an initialisation
    // failed.
    ok &= RestoreReadyNodes(scene);
    // Blocks from an earlier restore go first, since overwriting their handles would lose them.
    deleteStateBlocks(scene);
    scene.stateBlockFlat2D = record2DBlock(device, false);
    scene.stateBlockTextured2D = record2DBlock(device, true);
    return ok;
}

bool D3DBase::RestorePending(SceneContext& scene)
{
    if (!scene.renderDevice || !scene.dynamicVB) {
        return false;
    }
    bool ok = InitNewNodes(scene);
    ok &= RestoreReadyNodes(scene);
    return ok;
}

bool D3DBase::InvalidateDeviceObjectsAll(SceneContext& scene)
{
    // Needs renderDevice, which DeleteDeviceObjectsAll clears only after this function has run.
    deleteStateBlocks(scene);
    auto invalidate = [](D3DBase& node) -> std::optional<Result> { return node.InvalidateDeviceObjects(); };
    auto toReady = [&scene](D3DBase& node, Result r) {
        node.m_LastResult = r;
        node.m_State = kStateReady; // whatever it answered
        scene.readyList.addTail(node);
    };
    bool ok = forEachNode(scene, scene.hiddenList, invalidate, toReady);
    ok &= forEachNode(scene, scene.renderList, invalidate, toReady);
    scene.dynamicVB.reset(); // its destructor unlocks a locked buffer first
    return ok;
}

bool D3DBase::DeleteDeviceObjectsAll(SceneContext& scene)
{
    InvalidateDeviceObjectsAll(scene);
    // The ready list now holds the nodes just invalidated beside those never restored, so the
    // former get a second invalidate call. The value returned is that of this sweep alone.
    const bool ok = forEachNode(
        scene, scene.readyList,
        [](D3DBase& node) -> std::optional<Result> { return node.InvalidateDeviceObjects(); },
        [&scene](D3DBase& node, Result r) {
            node.m_LastResult = r;
            node.m_State = kStateNew;
            scene.newList.addTail(node);
        });
    scene.renderDevice = nullptr;
    scene.texManager.ReleaseAll();
    scene.matrixStack.reset();
    return ok;
}

// Nodes passed by keep their m_LastResult and do not affect the return value. A node that goes
// from group 2 to group 5 in its own FrameMove lands ahead of the cursor and is called again in
// the same walk.
bool D3DBase::FrameMoveAll(SceneContext& scene, int32_t elapsedMs, int32_t stateId)
{
    return forEachNode(
        scene, scene.renderList,
        [&](D3DBase& node) -> std::optional<Result> {
            if (!selected(node, stateId)) return std::nullopt;
            return node.FrameMove(elapsedMs);
        },
        [](D3DBase& node, Result r) { node.m_LastResult = r; });
}

bool D3DBase::RenderAll(SceneContext& scene, Camera* camera, int32_t stateId)
{
    scene.renderCamera = camera;
    return forEachNode(
        scene, scene.renderList,
        [&](D3DBase& node) -> std::optional<Result> {
            if (!selected(node, stateId)) return std::nullopt;
            return node.Render();
        },
        [](D3DBase& node, Result r) { node.m_LastResult = r; });
}

void D3DBase::BeginFrame(SceneContext& scene)
{
    if (scene.dynamicVB) {
        scene.dynamicVB->SetDiscardNext(true);
    }
}

int32_t D3DBase::NewOwnerId(SceneContext& scene)
{
    scene.currentOwnerId = ++scene.ownerIdCounter;
    return scene.ownerIdCounter;
}

void D3DBase::ApplyStateBlock(SceneContext& scene, StateBlockHandle handle)
{
    if (scene.renderDevice && handle != kNoStateBlock) {
        scene.renderDevice->applyStateBlock(handle);
    }
}

// A node of group 4 behind marker 2 counts, and so does one before the first marker, since its
// group exceeds -1. With markers in the order 0, 2, 1 the last one counts, because 1 <= 2.
int D3DBase::CountMisplaced(const SceneContext& scene)
{
    int misplaced = 0;
    int group = -1; // the group of the last marker passed
    const Node* markers = scene.renderGroups;
    for (const Node* n = scene.renderList.firstNode(); n; n = n->nextNode()) {
        // Markers are recognised by address, as elements of renderGroups. The cursor of a walk in
        // progress matches neither branch, having no owner.
        if (n >= markers && n < markers + kGroupCount) {
            int index = int(n - markers);
            if (index <= group) {
                ++misplaced;
            }
            group = index;
        } else if (const D3DBase* node = n->owner(); node && node->m_RenderGroup > group) {
            ++misplaced;
        }
    }
    return misplaced;
}

// --- SceneContext ----------------------------------------------------------------------------

SceneContext::SceneContext()
{
    // Index order here becomes draw order, because nodes are inserted behind their group's marker
    // and walks start at the front.
    for (TList<D3DBase>::Node& marker : renderGroups) {
        renderList.addTail(marker);
    }
}

// A node's destructor reads activeCall through its context reference and then unlinks, so it must
// run while the context's members are alive.
SceneContext::~SceneContext()
{
    // The shared nodes unlink themselves while the lists still exist.
    uiFont.reset();
    sortedTri.reset();
}
