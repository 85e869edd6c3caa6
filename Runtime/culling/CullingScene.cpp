/*
 * Keeps the scene's renderers in three parallel arrays (nodes, bounds, visibility flags) whose
 * common index is the scene handle. While nodes are being walked m_IterationDepth is above zero,
 * and registrations and removals are queued instead of changing the arrays; ApplyPendingChanges
 * carries them out later. Culling results arrive through the CullingDone callback, which marks
 * nodes and tells renderers that became visible. FinishVisibilityFrame then tells those that
 * dropped out, moves the flags on by one frame and applies the queue.
 */
#include "Runtime/culling/CullingScene.h"

#include <algorithm>
#include <utility>

#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/EngineLog.h"

namespace
{
CullingScene* s_CullingSceneInstance = nullptr;
} // namespace

CullingScene::CullingScene()
    : m_PendingChanges(kMemDynamicArray)
    , m_DeferredRemovals(kMemDynamicArray)
    , m_Nodes(kMemDynamicArray)
    , m_Bounds(kMemDynamicArray)
    , m_VisibilityFlags(kMemDynamicArray)
    , m_QueuedCallbacks(kMemDynamicArray)
{
    // The callback is a static function and finds its scene through s_CullingSceneInstance, so it
    // works on the shared scene only.
    GetEngineCallbacks().CullingDone.Register(&CullingScene::OnCullingFinished);
}

CullingScene::~CullingScene()
{
    // Queued work is never dropped: its owners may be waiting to release
    // what they handed over with it.
    RunQueuedCallbacks();
    GetEngineCallbacks().CullingDone.Unregister(&CullingScene::OnCullingFinished);
}

void CullingScene::QueueCallback(QueuedCallback callback, void* userData)
{
    if (callback != nullptr)
        m_QueuedCallbacks.PushBack(QueuedCallbackEntry{callback, userData});
}

size_t CullingScene::RunQueuedCallbacks()
{
    if (m_QueuedCallbacks.empty())
        return 0;
    // The run takes the list as it stands, so a callback may queue more (for
    // the next run) without changing the list being walked.
    const dynamic_array<QueuedCallbackEntry> due(std::move(m_QueuedCallbacks));
    for (const QueuedCallbackEntry& entry : due)
        entry.callback(entry.userData);
    // Counts what ran now; callbacks queued during the run are left for the next one.
    return due.size();
}

void CullingScene::OnCullingFinished(CullingResults* results, SharedSceneData*)
{
    if (results != nullptr && s_CullingSceneInstance != nullptr)
        s_CullingSceneInstance->MarkVisibleNodes(results->staticVisible, results->staticCount, results->dynamicVisible,
                                                 results->dynamicCount);
}

int32_t CullingScene::AddRenderer(BaseRenderer* renderer, int32_t layer)
{
    // The handle is the size before the append, so the first renderer gets 0. All three arrays
    // must grow together or their indices stop matching.
    const int32_t handle = static_cast<int32_t>(m_Nodes.size());
    SceneNode node;
    node.renderer = renderer;
    node.layer = static_cast<uint32_t>(layer);
    m_Nodes.PushBack(node);
    m_Bounds.PushBack(AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
    m_VisibilityFlags.PushBack(0);
    return handle;
}

// Outside an iteration the renderer gets its handle at once. During one it gets -1 and an entry in
// the queue, and ApplyPendingChanges later calls its RefreshSceneState.
int32_t CullingScene::RegisterRenderer(BaseRenderer* renderer)
{
    if (m_IterationDepth == 0)
        return AddRenderer(renderer, renderer->GetLayer());
    PendingSceneChange* entry = nullptr;
    // Reuses a waiting entry, so a renderer has at most one. Cancelled entries hold null and are
    // not found here.
    for (size_t i = m_PendingChanges.size(); i-- > 0;)
        if (m_PendingChanges[i].renderer == renderer)
        {
            entry = &m_PendingChanges[i];
            break;
        }
    if (entry == nullptr)
    {
        m_PendingChanges.PushBack(PendingSceneChange());
        entry = &m_PendingChanges.back();
    }
    entry->renderer = renderer;
    entry->beforeRemovals = 1;
    // Its old node still waits for removal: register after the removals run.
    for (int32_t handle : m_DeferredRemovals)
        if (m_Nodes[static_cast<size_t>(handle)].renderer == renderer)
            entry->beforeRemovals = 0;
    return -1;
}

// Fills the gap with the last node so that the arrays stay dense, which changes that node's
// handle. With five nodes, removing handle 1 moves node 4 to index 1, tells its renderer the new
// handle and leaves four. During an iteration the node is only marked and its handle queued.
BaseRenderer* CullingScene::RemoveRenderer(int32_t handle)
{
    if (handle < 0 || handle >= static_cast<int32_t>(m_Nodes.size()))
    {
        EngineLog("Invalid SceneHandle", 0, __FILE__, __LINE__, kLogModeError);
        return nullptr;
    }
    SceneNode& node = m_Nodes[static_cast<size_t>(handle)];
    // Read now, because node is a reference into the array and the move below overwrites it.
    BaseRenderer* removed = node.renderer;
    if (m_IterationDepth > 0)
    {
        // The removal overrides a change still queued for the same renderer, which would otherwise
        // be refreshed later. Cancelled entries stay in the list, hence the null test.
        for (PendingSceneChange& change : m_PendingChanges)
            if (change.renderer != nullptr && change.renderer->GetSceneHandle() == handle)
            {
                change.renderer = nullptr;
                break;
            }
        // Loops over the nodes skip a marked node, since its renderer may be destroyed before the
        // removal is carried out.
        node.flags |= kSceneNodeRemovalPending;
        // A handle queued twice would, on the second removal, take out whichever node had been
        // moved into its place.
        if (std::find(m_DeferredRemovals.begin(), m_DeferredRemovals.end(), handle) == m_DeferredRemovals.end())
            m_DeferredRemovals.PushBack(handle);
        return removed;
    }
    const size_t last = m_Nodes.size() - 1;
    if (static_cast<size_t>(handle) != last)
    {
        node = m_Nodes[last];
        m_Bounds[static_cast<size_t>(handle)] = m_Bounds[last];
        m_VisibilityFlags[static_cast<size_t>(handle)] = m_VisibilityFlags[last];
        // Renderers with instance ID 0 are not told, as they are not component renderers.
        if (node.renderer != nullptr && node.renderer->GetRendererInstanceID() != 0)
            node.renderer->SetSceneHandle(handle);
    }
    m_Nodes.Resize(last);
    m_Bounds.Resize(last);
    m_VisibilityFlags.Resize(last);
    return removed;
}

// The entry is set to null, not erased, so the indices used by ApplyPendingChanges stay valid; its
// loops skip null. One match is enough because RegisterRenderer keeps one entry per renderer.
void CullingScene::CancelPendingChange(BaseRenderer* renderer)
{
    for (PendingSceneChange& change : m_PendingChanges)
        if (change.renderer == renderer)
        {
            change.renderer = nullptr;
            return;
        }
}

// A depth rather than a flag, so iterations can nest; each call with true needs one with false.
// Reaching zero applies nothing by itself.
void CullingScene::SetIterating(bool iterating)
{
    m_IterationDepth += iterating ? 1 : -1;
}

// Works in three steps: refresh the renderers that need not wait, carry out the removals, then
// refresh those whose old node had to go first. Within an iteration it returns and the queue
// stays.
void CullingScene::ApplyPendingChanges()
{
    if (m_IterationDepth != 0)
        return;
    // A renderer's re-evaluation may queue nothing (depth 0) but may remove
    // itself; entries are read by index because nothing appends meanwhile.
    for (size_t i = 0; i < m_PendingChanges.size(); ++i)
        if (m_PendingChanges[i].beforeRemovals == 1 && m_PendingChanges[i].renderer != nullptr)
            m_PendingChanges[i].renderer->RefreshSceneState();
    if (!m_DeferredRemovals.empty())
    {
        dynamic_array<int32_t> removals(m_DeferredRemovals);
        m_DeferredRemovals.Clear();
        // For handles 2 and 5 of six nodes, 5 goes first from the end, then node 4 moves into 2.
        // The other way round, node 5 would move into 2 and stay there, as handle 5 would then be
        // out of range.
        std::sort(removals.begin(), removals.end());
        // Highest first: a moved last node never lands on a handle still waiting.
        for (size_t i = removals.size(); i-- > 0;)
        {
            // The renderer already dropped its handle when it asked; its node
            // is only read when moved (and moved nodes are never pending).
            if (removals[i] < static_cast<int32_t>(m_Nodes.size()))
                RemoveRenderer(removals[i]);
        }
    }
    for (size_t i = 0; i < m_PendingChanges.size(); ++i)
        if (m_PendingChanges[i].beforeRemovals == 0 && m_PendingChanges[i].renderer != nullptr)
            m_PendingChanges[i].renderer->RefreshSceneState();
    m_PendingChanges.Clear();
    m_PendingChanges.ShrinkToFit();
}

void CullingScene::FillSources(SceneCullingParameters& parameters)
{
    // Static and dynamic nodes are separate sources, so an index in the dynamic results counts
    // from the first dynamic node.
    parameters.sources[kSourceStaticScene] = {GetNodes(), GetBounds(), GetStaticCount()};
    parameters.sources[kSourceDynamicScene] = {GetDynamicNodes(), GetDynamicBounds(), GetDynamicCount()};
}

void CullingScene::MarkVisibleNodes(const int32_t* staticVisible, int32_t staticCount, const int32_t* dynamicVisible,
                                    int32_t dynamicCount)
{
    const int32_t count = static_cast<int32_t>(m_Nodes.size());
    for (int32_t i = 0; i < staticCount; ++i)
        if (staticVisible[i] >= 0 && staticVisible[i] < count)
            m_VisibilityFlags[static_cast<size_t>(staticVisible[i])] |= 1;
    const int32_t first = GetStaticCount();
    for (int32_t i = 0; i < dynamicCount; ++i)
    {
        // Turns a position among the dynamic nodes into a scene handle: with 100 static nodes,
        // dynamic index 3 is handle 103.
        const int32_t index = first + dynamicVisible[i];
        if (index >= 0 && index < count)
            m_VisibilityFlags[static_cast<size_t>(index)] |= 1;
    }
    // A renderer may register or remove renderers from BecameVisible; the raised depth queues
    // that, so the arrays keep their size during the loop.
    SetIterating(true);
    // The count is read again: nothing is appended while iterating, but a
    // callback may mark a node removal-pending, and such a node's renderer may
    // already be gone.
    for (size_t i = 0; i < m_Nodes.size(); ++i)
    {
        // Bit 1 means visible this frame, bit 2 visible last frame, bit 4 already told this frame.
        // Exactly 1 is therefore a renderer that has just appeared. After the call its flags are
        // 5, so further culling results in the same frame do not tell it again.
        if (m_VisibilityFlags[i] != 1 || (m_Nodes[i].flags & kSceneNodeRemovalPending) != 0 ||
            m_Nodes[i].renderer == nullptr)
            continue;
        m_VisibilityFlags[i] |= 4;
        m_Nodes[i].renderer->BecameVisible();
    }
    SetIterating(false);
}

void CullingScene::FinishVisibilityFrame()
{
    SetIterating(true);
    for (size_t i = 0; i < m_Nodes.size(); ++i)
    {
        // Exactly 2 means visible last frame and not marked in this one.
        if (m_VisibilityFlags[i] != 2 || (m_Nodes[i].flags & kSceneNodeRemovalPending) != 0 ||
            m_Nodes[i].renderer == nullptr)
            continue;
        m_Nodes[i].renderer->BecameInvisible();
    }
    // This frame's bit becomes last frame's and the rest is dropped: 5 and 3 become 2, and 2
    // becomes 0. It must follow the loop above, which still needs the old values.
    for (uint8_t& flags : m_VisibilityFlags)
        flags = static_cast<uint8_t>((flags & 1) << 1);
    SetIterating(false);
    // Comes after the depth is lowered, since it does nothing while an iteration is open.
    ApplyPendingChanges();
}

void CullingScene::StorePreviousMatrices(int32_t stamp)
{
    for (SceneNode& node : m_Nodes)
    {
        if (node.renderer == nullptr || node.renderer->GetRendererInstanceID() == 0)
            continue;
        // Only renderers whose last transform refresh carries this stamp copy their matrix; the
        // others keep the previous matrix they have.
        if (node.renderer->GetUpdateStamp() == stamp)
            node.renderer->StorePreviousFrameMatrix();
    }
}

CullingScene& GetCullingScene()
{
    if (s_CullingSceneInstance == nullptr)
        s_CullingSceneInstance = new CullingScene();
    return *s_CullingSceneInstance;
}

// Unlike GetCullingScene this never creates the scene, so the caller must expect null.
CullingScene* PeekCullingScene()
{
    return s_CullingSceneInstance;
}

void DestroyCullingScene()
{
    delete s_CullingSceneInstance;
    // Cleared only after the delete: a queued callback run by the destructor that asks for the
    // scene gets this one and does not create another.
    s_CullingSceneInstance = nullptr;
}
