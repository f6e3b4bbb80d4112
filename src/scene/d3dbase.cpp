#include "scene/d3dbase.h"

#include "scene/tex.h"

#include <optional>

using platform::gfx::Device;
using platform::gfx::StateBlockHandle;
using platform::gfx::TextureArg;
using platform::gfx::TextureOp;
using platform::gfx::TextureStageState;
using RS = platform::gfx::RenderState;

// Constant-initialised, so nodes constructed by other files' static objects find them ready.
constinit TList<D3DBase> g_renderList;
constinit TList<D3DBase>::Node g_renderGroups[D3DBase::kGroupCount];
constinit TList<D3DBase> g_hiddenList;
constinit TList<D3DBase> g_newList;
constinit TList<D3DBase> g_readyList;

int32_t g_currentOwnerId = 1;
int32_t g_ownerIdCounter = 1;

Device* g_renderDevice = nullptr;
std::unique_ptr<platform::gfx::MatrixStack> g_matrixStack;
Camera* g_renderCamera = nullptr;
int32_t g_backBufferWidth = 0;
int32_t g_backBufferHeight = 0;

const platform::gfx::Matrix g_identity = platform::gfx::matrixIdentity();

StateBlockHandle g_stateBlockFlat2D = kNoStateBlock;
StateBlockHandle g_stateBlockTextured2D = kNoStateBlock;
std::unique_ptr<DynamicVertexBuffer> g_dynamicVB;

namespace {

using Node = TList<D3DBase>::Node;

// The slot calls in progress (walks may nest: a node may run a walk from its own call). A node
// destroyed during its own call marks its entry, so the walk records nothing on freed memory.
struct ActiveCall {
    const D3DBase* node;
    bool destroyed;
    ActiveCall* outer;
};
ActiveCall* g_activeCall = nullptr;

class CallScope {
public:
    explicit CallScope(const D3DBase* node) : m_call{node, false, g_activeCall} { g_activeCall = &m_call; }
    ~CallScope() { g_activeCall = m_call.outer; }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;
    bool nodeDestroyed() const { return m_call.destroyed; }

private:
    ActiveCall m_call;
};

// Walks the list in order (markers skipped): call(node) makes the node's slot call, or returns
// nothing to pass the node by; then(node, result) records the result on a node that still exists.
// A cursor link placed after the node being called keeps the walk's place, so the call may hide,
// show, regroup or destroy that node, move or destroy other nodes, or make new ones. True when
// every call returned 0.
template <class Call, class Then>
bool forEachNode(TList<D3DBase>& list, Call&& call, Then&& then)
{
    bool ok = true;
    Node cursor; // no owner: skipped by every walk, like the markers
    for (Node* n = list.firstNode(); n;) {
        D3DBase* node = n->owner();
        if (!node) {
            n = n->nextNode();
            continue;
        }
        cursor.insertAfter(*n);
        std::optional<D3DBase::Result> result;
        bool destroyed = false;
        {
            CallScope scope(node);
            result = call(*node);
            destroyed = scope.nodeDestroyed();
        }
        if (result) {
            ok &= *result == 0;
            if (!destroyed) {
                then(*node, *result);
            }
        }
        n = cursor.nextNode();
    }
    return ok;
}

void deleteStateBlocks()
{
    for (StateBlockHandle* handle : {&g_stateBlockFlat2D, &g_stateBlockTextured2D}) {
        if (*handle != kNoStateBlock && g_renderDevice) {
            g_renderDevice->deleteStateBlock(*handle);
        }
        *handle = kNoStateBlock;
    }
}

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
        d.setTextureStageState(0, TextureStageState::ColorOp, TextureOp::Disable);
        d.setTextureStageState(0, TextureStageState::AlphaOp, TextureOp::Disable);
    }
    StateBlockHandle handle = 0;
    if (d.endStateBlock(handle) != platform::gfx::kOk) {
        return kNoStateBlock;
    }
    return handle;
}

bool selected(const D3DBase& node, int32_t stateId)
{
    return stateId == 0 || node.GetOwnerId() == 0 || node.GetOwnerId() == stateId;
}

} // namespace

D3DBase::D3DBase() : TList<D3DBase>::Node(this)
{
    // The first node of the run puts the group markers in order into the render list.
    static const bool groupsLinked = [] {
        for (Node& marker : g_renderGroups) {
            marker.remove();
            g_renderList.addTail(marker);
        }
        return true;
    }();
    (void)groupsLinked;
    m_OwnerId = g_currentOwnerId;
    g_newList.addTail(*this);
}

D3DBase::~D3DBase()
{
    for (ActiveCall* call = g_activeCall; call; call = call->outer) {
        if (call->node == this) {
            call->destroyed = true;
        }
    }
    remove();
}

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
        insertAfter(g_renderGroups[m_RenderGroup]);
    } else {
        g_hiddenList.addTail(*this);
    }
}

bool D3DBase::InitNewNodes()
{
    return forEachNode(
        g_newList, [](D3DBase& node) -> std::optional<Result> { return node.InitDeviceObjects(); },
        [](D3DBase& node, Result r) {
            node.m_LastResult = r;
            if (r == 0) { // otherwise it stays new and is tried again by the next sweep
                node.m_State = kStateReady;
                g_readyList.addTail(node);
            }
        });
}

bool D3DBase::RestoreReadyNodes()
{
    return forEachNode(
        g_readyList, [](D3DBase& node) -> std::optional<Result> { return node.RestoreDeviceObjects(); },
        [](D3DBase& node, Result r) {
            node.m_LastResult = r;
            if (r == 0) { // otherwise it stays ready and is tried again by the next sweep
                node.Relink();
                node.m_State = kStateRestored;
            }
        });
}

bool D3DBase::InitDeviceObjectsAll(Device* device)
{
    g_renderDevice = device;
    if (!device) {
        return false;
    }
    g_matrixStack = std::make_unique<platform::gfx::MatrixStack>();
    g_matrixStack->loadIdentity();
    g_backBufferWidth = device->width();
    g_backBufferHeight = device->height();
    g_scaleX = float(g_backBufferWidth / 640.0);
    g_scaleY = float(g_backBufferHeight / 480.0);
    g_texManager.SetDevice(device);
    return InitNewNodes();
}

bool D3DBase::RestoreDeviceObjectsAll()
{
    if (!g_renderDevice) {
        return false;
    }
    g_texManager.RestoreAll();
    g_dynamicVB = std::make_unique<DynamicVertexBuffer>(*g_renderDevice, platform::gfx::fvf::Screen, 4096, 0);
    if (!g_dynamicVB->GetBuffer()) {
        g_dynamicVB.reset();
        return false;
    }
    g_dynamicVB->SetAlwaysDiscard(true);
    bool ok = InitDeviceObjectsAll(g_renderDevice);
    ok &= RestoreReadyNodes();
    deleteStateBlocks();
    g_stateBlockFlat2D = record2DBlock(*g_renderDevice, false);
    g_stateBlockTextured2D = record2DBlock(*g_renderDevice, true);
    return ok;
}

bool D3DBase::RestorePending()
{
    if (!g_renderDevice || !g_dynamicVB) {
        return false;
    }
    bool ok = InitNewNodes();
    ok &= RestoreReadyNodes();
    return ok;
}

bool D3DBase::InvalidateDeviceObjectsAll()
{
    deleteStateBlocks();
    auto invalidate = [](D3DBase& node) -> std::optional<Result> { return node.InvalidateDeviceObjects(); };
    auto toReady = [](D3DBase& node, Result r) {
        node.m_LastResult = r;
        node.m_State = kStateReady; // whatever it answered
        g_readyList.addTail(node);
    };
    bool ok = forEachNode(g_hiddenList, invalidate, toReady);
    ok &= forEachNode(g_renderList, invalidate, toReady);
    g_dynamicVB.reset(); // its destructor unlocks a locked buffer first
    return ok;
}

bool D3DBase::DeleteDeviceObjectsAll()
{
    InvalidateDeviceObjectsAll();
    const bool ok = forEachNode(
        g_readyList, [](D3DBase& node) -> std::optional<Result> { return node.InvalidateDeviceObjects(); },
        [](D3DBase& node, Result r) {
            node.m_LastResult = r;
            node.m_State = kStateNew;
            g_newList.addTail(node);
        });
    g_renderDevice = nullptr;
    g_texManager.ReleaseAll();
    g_matrixStack.reset();
    return ok;
}

bool D3DBase::FrameMoveAll(int32_t elapsedMs, int32_t stateId)
{
    return forEachNode(
        g_renderList,
        [&](D3DBase& node) -> std::optional<Result> {
            if (!selected(node, stateId)) return std::nullopt;
            return node.FrameMove(elapsedMs);
        },
        [](D3DBase& node, Result r) { node.m_LastResult = r; });
}

bool D3DBase::RenderAll(Camera* camera, int32_t stateId)
{
    g_renderCamera = camera;
    return forEachNode(
        g_renderList,
        [&](D3DBase& node) -> std::optional<Result> {
            if (!selected(node, stateId)) return std::nullopt;
            return node.Render();
        },
        [](D3DBase& node, Result r) { node.m_LastResult = r; });
}

void D3DBase::BeginFrame()
{
    if (g_dynamicVB) {
        g_dynamicVB->SetDiscardNext(true);
    }
}

int32_t D3DBase::NewOwnerId()
{
    g_currentOwnerId = ++g_ownerIdCounter;
    return g_ownerIdCounter;
}

void D3DBase::ApplyStateBlock(StateBlockHandle handle)
{
    if (g_renderDevice && handle != kNoStateBlock) {
        g_renderDevice->applyStateBlock(handle);
    }
}

int D3DBase::CountMisplaced()
{
    int misplaced = 0;
    int group = -1; // the group of the last marker passed
    for (Node* n = g_renderList.firstNode(); n; n = n->nextNode()) {
        if (n >= g_renderGroups && n < g_renderGroups + kGroupCount) {
            int index = int(n - g_renderGroups);
            if (index <= group) {
                ++misplaced;
            }
            group = index;
        } else if (D3DBase* node = n->owner(); node && node->m_RenderGroup > group) {
            ++misplaced;
        }
    }
    return misplaced;
}
