/*
 * Keeps a flattened copy of the bone hierarchy per skinned renderer and uses it to refresh world
 * matrices and bounds without touching Transform objects. A renderer enters dirty; the start of an
 * update pass rebuilds dirty caches, changed transforms are then refreshed through them, and the
 * end of the pass handles renderers without a cache and tracked ones not yet reached. Hierarchy
 * changes drop the affected caches and make their renderers dirty again. The arrays and bit sets
 * run parallel, indexed by the number stored in the renderer. Caches with a common hierarchy root
 * are chained in hash buckets and share one registration for changes of that root.
 */
#include "Runtime/renderers/SkinnedMeshTracker.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/core/Jobs/JobBatcher.h"
#include "Runtime/core/Jobs/JobRanges.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/renderers/RendererUpdateManager.h"
#include "Runtime/renderers/SkinnedMeshRenderer.h"
#include "Runtime/transform/Transform.h"
#include "Runtime/transform/TransformHierarchyChangeDispatch.h"

namespace
{
// Null before creation and after destruction; the callbacks below test it because their
// registrations do not depend on a living tracker.
SkinnedMeshTracker* s_Tracker = nullptr;
// The hierarchy dispatch never frees a system: the numbers outlive a tracker.
int32_t s_RendererTransformSystem = -1;
// Stays at -1 until registered, then is the system's bit position in the trees' interest masks.
// The helpers below treat a negative number as no system.
int32_t s_HierarchyRootSystem = -1;

constexpr int32_t kRendererTransformKinds = 1;
constexpr int32_t kHierarchyRootKinds = 15;

// An integer mix that spreads neighbouring IDs over the buckets. The sums are meant to wrap around
// at 32 bits, which unsigned arithmetic defines.
uint32_t JenkinsHash(uint32_t a)
{
    a = (a + 0x7ed55d16u) + (a << 12);
    a = (a ^ 0xc761c23cu) ^ (a >> 19);
    a = (a + 0x165667b1u) + (a << 5);
    a = (a + 0xd3a2646cu) ^ (a << 9);
    a = (a + 0xfd7046c5u) + (a << 3);
    a = (a ^ 0xb55a4f09u) ^ (a >> 16);
    return a;
}

// Returns the first matching component of the Transform's GameObject, so a second
// SkinnedMeshRenderer on the same object is not found this way.
SkinnedMeshRenderer* SkinnedRendererOf(Transform* transform)
{
    GameObject* gameObject = transform != nullptr ? transform->GetGameObject() : nullptr;
    if (gameObject == nullptr)
        return nullptr;
    for (size_t c = 0; c < gameObject->GetComponentCount(); ++c)
        if (auto* renderer = ObjectCast<SkinnedMeshRenderer>(gameObject->GetComponentAtIndex(c)))
            return renderer;
    return nullptr;
}

// Reads the tree's arrays and no Transform object, which is what lets jobs call it.
Matrix4x4f LocalMatrix(const TransformTree& tree, int32_t index)
{
    const TransformTRS& trs = tree.m_TRS[index];
    Matrix4x4f m;
    m.SetTRS(trs.m_Position, trs.m_Rotation, trs.m_Scale);
    return m;
}

// The full local-to-world matrix of a tree slot and its world rotation, from
// the tree's arrays alone.
void ComposeWorld(const TransformTree& tree, int32_t index, Matrix4x4f& full, Quaternionf& rotation)
{
    // A negative index leaves both loops empty, and the results stay at these identities.
    full.MakeIdentity();
    rotation = Quaternionf(0, 0, 0, 1);
    // Walk up collecting the chain, then compose from the root down. Deep
    // hierarchies take the chain from the heap: stopping at a fixed depth
    // would leave out the top ancestors and place the renderer wrongly.
    constexpr int32_t kStackChain = 256;
    int32_t depth = 0;
    for (int32_t i = index; i >= 0; i = tree.m_Parents[i])
        ++depth;
    int32_t stackChain[kStackChain];
    std::vector<int32_t> heapChain;
    int32_t* chain = stackChain;
    // The depth is counted beforehand, so the array is chosen once: 256 levels still fit on the
    // stack, 257 go to the heap.
    if (depth > kStackChain)
    {
        heapChain.resize(size_t(depth));
        chain = heapChain.data();
    }
    depth = 0;
    for (int32_t i = index; i >= 0; i = tree.m_Parents[i])
        chain[depth++] = i;
    // For slot 7 with parent 3 and root 0 the chain is {7, 3, 0}. Walking it backwards gives M0 ×
    // M3 × M7, parents to the left.
    for (int32_t d = depth - 1; d >= 0; --d)
    {
        const Matrix4x4f local = LocalMatrix(tree, chain[d]);
        MatrixProduct4x4(full, local, full);
        // The rotations are multiplied separately so that scale does not enter.
        // UpdateCachedRenderer splits the matrix into a rigid part and a remainder with this.
        rotation = rotation * tree.m_TRS[chain[d]].m_Rotation;
    }
}

// Arguments of one refresh job. The pointers lead to locals of UpdateTrackedRenderers and its
// caller, which stay valid because that method waits for its jobs before it returns.
struct RangeJobData
{
    SkinnedMeshTracker* tracker;
    const std::vector<SkinnedMeshRenderer*>* renderers;
    JobRange range;
    RendererUpdateJob* job;
};

void UpdateCachedRenderersJob(void* userData)
{
    auto* data = static_cast<RangeJobData*>(userData);
    // The range is half open: start 10 with 5 items covers renderers 10 to 14.
    for (uint64_t i = data->range.startIndex; i < data->range.startIndex + data->range.itemCount; ++i)
    {
        SkinnedMeshRenderer& renderer = *(*data->renderers)[size_t(i)];
        const SkeletonCache* cache = data->tracker->GetCache(renderer.GetTrackerIndex());
        // Without a cache there is nothing this job can compute from, so the renderer is left as
        // it is.
        if (cache == nullptr)
            continue;
        // The old matrix is saved before the update overwrites it; UpdatePreviousFrameData needs
        // it together with the stamp.
        const Matrix4x4f saved = renderer.GetRendererData().worldMatrix;
        const int32_t handle = renderer.GetSceneHandle();
        // The bounds are also written to the table indexed by scene handle. A negative handle has
        // no slot there, and a pass without a table passes null.
        SkinnedMeshTracker::UpdateCachedRenderer(
            *cache, renderer.GetRendererData(),
            data->job->bounds != nullptr && handle >= 0 ? data->job->bounds + handle : nullptr);
        renderer.UpdatePreviousFrameData(data->job->stamp, saved);
    }
}

// The same sequence as the cached refresh, but the renderer computes its own matrix and bounds
// from its Transforms. The order matters here too: save, update, then hand over the old matrix.
void UpdateUncachedRenderer(SkinnedMeshRenderer& renderer, RendererUpdateJob& job)
{
    const Matrix4x4f saved = renderer.GetRendererData().worldMatrix;
    renderer.UpdateTransformInfo();
    renderer.UpdatePreviousFrameData(job.stamp, saved);
    const int32_t handle = renderer.GetSceneHandle();
    if (job.bounds != nullptr && handle >= 0)
        job.bounds[handle] = renderer.GetRendererData().worldBounds;
}

// Main thread: the renderers without a skeleton cache, one after the other.
void UpdateUncachedRenderers(const std::vector<SkinnedMeshRenderer*>& renderers, RendererUpdateJob& job)
{
    for (SkinnedMeshRenderer* renderer : renderers)
        UpdateUncachedRenderer(*renderer, job);
}

// ---- Renderer update table entries of type 2 ----

void SkinnedMeshUpdateCallback(RendererUpdateJob& job, uint32_t, const TransformTreeRef* transforms, uint32_t count)
{
    // A set job.single selects a different mode: the list of transforms is ignored and only this
    // renderer is refreshed.
    if (job.single != nullptr)
    {
        // An on-demand refresh of one renderer, on the main thread.
        if (auto* renderer = ObjectCast<SkinnedMeshRenderer>(static_cast<Renderer*>(job.single)))
        {
            // A dirty renderer gets the chance to have its cache built now. The refresh itself
            // takes the uncached route either way.
            if (s_Tracker != nullptr)
                s_Tracker->BeginSingleUpdate(*renderer);
            UpdateUncachedRenderer(*renderer, job);
        }
        return;
    }
    if (s_Tracker != nullptr)
        s_Tracker->UpdateChangedTransforms(job, transforms, count);
}

// Runs before the changed transforms are handed out, so the caches are rebuilt and the refreshed
// flags are zero when UpdateChangedTransforms starts.
void SkinnedMeshPreUpdate()
{
    if (s_Tracker != nullptr)
    {
        s_Tracker->PreUpdate();
        s_Tracker->BeginUpdate();
    }
}

void SkinnedMeshEndUpdate(RendererUpdateJob& job)
{
    if (s_Tracker != nullptr)
        s_Tracker->EndUpdate(job);
}
} // namespace

// ---- Bits ----

void TrackerBits::Set(uint32_t index, bool on)
{
    // Index 70 lies in word 2 (70 >> 5) at bit 6 (70 & 31). Up to 32 renderers share a word and
    // all share the count, so two threads must not call Set on the same object at once.
    uint32_t& word = m_Words[index >> 5];
    const uint32_t bit = 1u << (index & 31u);
    // Leaving when nothing changes keeps m_Count exact, and it makes the toggle below correct,
    // since the bit is then known to differ.
    if (((word & bit) != 0) == on)
        return;
    word ^= bit;
    m_Count = on ? m_Count + 1 : m_Count - 1;
}

void TrackerBits::ClearAll()
{
    // The size stays; only the bits and the count are reset.
    std::fill(m_Words.begin(), m_Words.end(), 0u);
    m_Count = 0;
}

// ---- Tracker ----

SkinnedMeshTracker::SkinnedMeshTracker()
{
    // -1 marks an empty bucket and the end of a chain, because 0 is a valid renderer index.
    std::fill(std::begin(m_Buckets), std::end(m_Buckets), -1);
}

SkinnedMeshTracker::~SkinnedMeshTracker()
{
    // The tracker owns the caches but not the renderers. Empty slots are null, which delete
    // accepts.
    for (SkeletonCache* cache : m_Caches)
        delete cache;
}

uint32_t SkinnedMeshTracker::BucketOf(int32_t instanceID)
{
    // The mask keeps the low bits of the hash, so kBucketCount has to be a power of two. The cast
    // also maps negative IDs to a defined unsigned value.
    return JenkinsHash(static_cast<uint32_t>(instanceID)) & (kBucketCount - 1u);
}

// Gives the renderer a slot; a second call for a renderer that already has one does nothing.
void SkinnedMeshTracker::Add(SkinnedMeshRenderer& renderer)
{
    if (renderer.GetTrackerIndex() >= 0)
        return;
    int32_t index;
    if (!m_FreeIndices.empty())
    {
        // A freed slot can be taken as it is, because Remove has already cleared its cache, bits
        // and chain link.
        index = m_FreeIndices.back();
        m_FreeIndices.pop_back();
    }
    else
    {
        // All parallel arrays and bit sets grow together by one. An array added to the tracker has
        // to be resized here as well.
        index = static_cast<int32_t>(m_Renderers.size());
        const size_t capacity = m_Renderers.size() + 1;
        m_Renderers.resize(capacity, nullptr);
        m_Caches.resize(capacity, nullptr);
        m_NextInBucket.resize(capacity, -1);
        for (TrackerBits* bits : {&m_Dirty, &m_Visible, &m_UpdateOffscreen, &m_Tracked, &m_RefreshRequested})
            bits->Resize(static_cast<uint32_t>(capacity));
    }
    m_Renderers[size_t(index)] = &renderer;
    renderer.SetTrackerIndex(index);
    // Starting dirty makes the next BeginUpdate build the first cache.
    m_Dirty.Set(uint32_t(index), true);
    m_UpdateOffscreen.Set(uint32_t(index), renderer.GetUpdateWhenOffscreen());
    m_Visible.Set(uint32_t(index), false);
    // Comes after the flags are set, since it derives the tracked bit from them.
    RecomputeTracked(index);
}

void SkinnedMeshTracker::Remove(SkinnedMeshRenderer& renderer)
{
    const int32_t index = renderer.GetTrackerIndex();
    if (index < 0)
        return;
    // Done first, while the slot still holds the cache and its place in the bucket chain. Clearing
    // the link beforehand would cut off the renderers chained behind it.
    ReleaseSkeletonCache(index);
    for (TrackerBits* bits : {&m_Dirty, &m_Visible, &m_UpdateOffscreen, &m_Tracked, &m_RefreshRequested})
        bits->Set(uint32_t(index), false);
    m_Renderers[size_t(index)] = nullptr;
    m_NextInBucket[size_t(index)] = -1;
    // The slot becomes reusable only now that nothing refers to the old renderer through it.
    m_FreeIndices.push_back(index);
    renderer.SetTrackerIndex(-1);
}

// Drops the cache at once rather than at the next rebuild. Until then GetCache returns null and
// the renderer is refreshed on the uncached path.
void SkinnedMeshTracker::MarkDirty(SkinnedMeshRenderer& renderer)
{
    const int32_t index = renderer.GetTrackerIndex();
    if (index < 0)
        return;
    m_Dirty.Set(uint32_t(index), true);
    ReleaseSkeletonCache(index);
}

// Visibility feeds the tracked bit, so that is derived anew; the cache is not affected.
void SkinnedMeshTracker::SetVisible(SkinnedMeshRenderer& renderer, bool visible)
{
    const int32_t index = renderer.GetTrackerIndex();
    if (index < 0)
        return;
    m_Visible.Set(uint32_t(index), visible);
    RecomputeTracked(index);
}

// For changed settings of a renderer: the skeleton cache is dropped, the offscreen flag is read
// again, and the tracked bit follows from it.
void SkinnedMeshTracker::RefreshRenderer(SkinnedMeshRenderer& renderer)
{
    const int32_t index = renderer.GetTrackerIndex();
    if (index < 0)
        return;
    MarkDirty(renderer);
    m_UpdateOffscreen.Set(uint32_t(index), renderer.GetUpdateWhenOffscreen());
    RecomputeTracked(index);
}

void SkinnedMeshTracker::SetCachedBounds(SkinnedMeshRenderer& renderer, const AABB& bounds)
{
    const int32_t index = renderer.GetTrackerIndex();
    // Without a valid cache there is nothing to update; the next build takes the box from
    // GetStoredAABB.
    if (index < 0 || m_Dirty.Get(uint32_t(index)) || m_Caches[size_t(index)] == nullptr)
        return;
    m_Caches[size_t(index)]->cachedAABB = bounds;
}

// Replaces the contents of out. The renderers come in slot order, which is not the order they were
// added in once slots have been reused.
void SkinnedMeshTracker::CollectVisible(dynamic_array<SkinnedMeshRenderer*>& out) const
{
    out.Clear();
    if (m_Visible.Count() == 0)
        return;
    for (size_t i = 0; i < m_Renderers.size(); ++i)
        if (m_Visible.Get(uint32_t(i)) && m_Renderers[i] != nullptr)
            out.PushBack(m_Renderers[i]);
}

// The gate to the caches: null for an untracked index (-1), one out of range, or a dirty renderer.
// The tracker keeps ownership, and the pointer ends with the next release or rebuild.
const SkeletonCache* SkinnedMeshTracker::GetCache(int32_t index) const
{
    if (index < 0 || size_t(index) >= m_Caches.size() || m_Dirty.Get(uint32_t(index)))
        return nullptr;
    return m_Caches[size_t(index)];
}

const SkeletonCache* SkinnedMeshTracker::GetTransformSkeletonCache(const SkinnedMeshRenderer& renderer) const
{
    const SkeletonCache* cache = GetCache(renderer.GetTrackerIndex());
    // An Animator cache has no entries to compute bone matrices from, so it counts as absent here.
    return cache != nullptr && cache->animatorSkeleton == 0 ? cache : nullptr;
}

void SkinnedMeshTracker::RecomputeTracked(int32_t index)
{
    SkinnedMeshRenderer* renderer = m_Renderers[size_t(index)];
    // Tracked renderers are refreshed in each pass even if no change is reported for them. One
    // case is a root bone on another GameObject: when it moves, SkinnedRendererOf looks at that
    // object and does not find this renderer.
    const bool tracked =
        renderer != nullptr && (renderer->GetRootBoneInstanceID() != 0 || m_UpdateOffscreen.Get(uint32_t(index)) ||
                                m_Visible.Get(uint32_t(index)));
    m_Tracked.Set(uint32_t(index), tracked);
}

// ---- Interest and caches ----

void SkinnedMeshTracker::SetInterest(const TransformTreeRef& ref, int32_t system, bool on)
{
    // Does nothing when the dispatch, the system or the tree slot is missing, so callers need not
    // test for these first.
    TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatch();
    if (dispatch == nullptr || system < 0 || ref.m_Tree == nullptr || ref.m_Index < 0)
        return;
    dispatch->SetSystemInterested(*ref.m_Tree, ref.m_Index, system, on);
}

bool SkinnedMeshTracker::HasHierarchyRootInterest(const TransformTreeRef& ref) const
{
    if (s_HierarchyRootSystem < 0 || ref.m_Tree == nullptr || ref.m_Tree->m_HierarchyInterestMasks == nullptr)
        return false;
    // Shifts the slot's mask so that the system's bit comes lowest: system 3 with mask 8 gives 1.
    return (ref.m_Tree->m_HierarchyInterestMasks[ref.m_Index] >> s_HierarchyRootSystem) & 1u;
}

bool SkinnedMeshTracker::HasRendererTransformInterest(const TransformTreeRef& ref) const
{
    if (s_RendererTransformSystem < 0 || ref.m_Tree == nullptr || ref.m_Tree->m_HierarchyInterestMasks == nullptr)
        return false;
    return (ref.m_Tree->m_HierarchyInterestMasks[ref.m_Index] >> s_RendererTransformSystem) & 1u;
}

// Unlinks the cache from its bucket, withdraws the registrations made for it and deletes it. Does
// nothing when the slot has none. The dirty bit is left to the caller.
void SkinnedMeshTracker::ReleaseSkeletonCache(int32_t index)
{
    SkeletonCache* cache = m_Caches[size_t(index)];
    if (cache == nullptr)
        return;
    const uint32_t bucket = BucketOf(cache->hierarchyRoot);
    // link points at the value that leads to the current element, so the head needs no special
    // case. Removing 9 from 5 → 9 → 2 stores 2 in the next entry of 5.
    int32_t* link = &m_Buckets[bucket];
    while (*link != -1 && *link != index)
        link = &m_NextInBucket[size_t(*link)];
    if (*link == index)
        *link = m_NextInBucket[size_t(index)];
    m_NextInBucket[size_t(index)] = -1;
    // The root's registration serves all caches under it and may go only with the last one. The
    // search runs after the unlinking, or it would find this cache itself. The IDs are compared
    // because different roots can fall into one bucket.
    bool shared = false;
    for (int32_t other = m_Buckets[bucket]; other != -1; other = m_NextInBucket[size_t(other)])
        shared = shared ||
                 (m_Caches[size_t(other)] != nullptr && m_Caches[size_t(other)]->hierarchyRoot == cache->hierarchyRoot);
    // The root is looked up by ID, as it may no longer exist; then there is no registration to
    // withdraw.
    if (!shared)
        if (auto* root = ObjectCast<Transform>(FindInstanceIDInMemory(cache->hierarchyRoot)))
            if (root->GetTransformTree() != nullptr)
                SetInterest(root->GetTransformTreeRef(), s_HierarchyRootSystem, false);
    // cache->own is read from the cache, so this has to happen before the delete.
    SetInterest(cache->own, s_RendererTransformSystem, false);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // The slot is emptied before the memory is freed, so a later GetCache returns null and not a
    // dangling pointer.
    m_Caches[size_t(index)] = nullptr;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    delete cache;
}

// Takes ownership of a cache that is already filled completely, publishes it in its slot and links
// it into the bucket of its hierarchy root.
void SkinnedMeshTracker::InsertSkeletonCache(int32_t index, SkeletonCache* cache)
{
    // The fence orders the writes that filled the cache before the store that makes it reachable.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    m_Caches[size_t(index)] = cache;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    const uint32_t bucket = BucketOf(cache->hierarchyRoot);
    // Only the first cache under a root registers for that root. The new one is not linked yet, so
    // it does not count itself.
    bool present = false;
    for (int32_t other = m_Buckets[bucket]; other != -1; other = m_NextInBucket[size_t(other)])
        present = present || (m_Caches[size_t(other)] != nullptr &&
                              m_Caches[size_t(other)]->hierarchyRoot == cache->hierarchyRoot);
    if (!present)
        if (auto* root = ObjectCast<Transform>(FindInstanceIDInMemory(cache->hierarchyRoot)))
            if (root->GetTransformTree() != nullptr)
                SetInterest(root->GetTransformTreeRef(), s_HierarchyRootSystem, true);
    SetInterest(cache->own, s_RendererTransformSystem, true);
    // Inserted at the head: the old first element becomes its successor. A slot must not be linked
    // twice, which is why a rebuild releases the old cache first.
    m_NextInBucket[size_t(index)] = m_Buckets[bucket];
    m_Buckets[bucket] = index;
}

// A renderer whose cache cannot be built keeps its dirty bit and is tried again at the next call.
void SkinnedMeshTracker::RebuildDirtyCaches()
{
    if (m_Dirty.Count() == 0)
        return;
    for (size_t i = 0; i < m_Renderers.size(); ++i)
        if (m_Renderers[i] != nullptr && m_Dirty.Get(uint32_t(i)))
            RebuildSkeletonCache(static_cast<int32_t>(i));
}

void SkinnedMeshTracker::RebuildSkeletonCache(int32_t index)
{
    SkinnedMeshRenderer* renderer = m_Renderers[size_t(index)];
    // Its bounds are first computed on the main thread.
    if (renderer == nullptr || renderer->IsAABBDirty())
        return;
    ReleaseSkeletonCache(index);
    Mesh* mesh = renderer->GetCachedMesh();
    // Bind poses without a bone list mean that the skeleton comes from an Animator. A mesh without
    // bind poses, or no mesh, goes the other way and gets a cache with entry 0 alone.
    if (renderer->GetBones().empty() && mesh != nullptr && mesh->GetBindPoseCount() != 0)
        BuildAnimatorSkeletonCache(index);
    else
        BuildTransformSkeletonCache(index);
}

// Fills the fields both kinds of cache share. The effective and the root Transform must exist;
// both builders test this before they call it.
void SkinnedMeshTracker::FillSkeletonCacheHeader(SkeletonCache& cache, SkinnedMeshRenderer& renderer)
{
    Mesh* mesh = renderer.GetCachedMesh();
    cache.skinned = mesh == nullptr || mesh->HasBoneInfluences() ? 1 : 0;
    // A blend of several bone matrices can change the length of a normal, while a single influence
    // involves no blending. The flag ends up as bit 2 of the transform type.
    cache.renormaliseNormals = renderer.GetEffectiveBonesPerVertex() != 1 ? 1 : 0;
    // Bounds from the bones need a bone list and influences; without them the stored box is used.
    cache.offscreenBounds =
        renderer.GetUpdateWhenOffscreen() && !renderer.GetBones().empty() && cache.skinned != 0 ? 1 : 0;
    Transform* own = renderer.GetEffectiveTransform();
    Transform* root = renderer.GetRootTransform();
    cache.own = own->GetTransformTreeRef();
    cache.rootTransformIndex = root->GetTransformIndex();
    cache.cachedAABB = renderer.GetStoredAABB();
    // Climbs from the root until it covers the bones. With root Hips and a bone under a sibling of
    // Hips, it moves up to their common parent. A change anywhere on the way then reaches the
    // cache.
    Transform* hierarchyRoot = root;
    for (const PPtr<Transform>& reference : renderer.GetBones())
    {
        Transform* bone = ObjectCast<Transform>(FindInstanceIDInMemory(reference.GetInstanceID()));
        if (bone == nullptr)
            continue;
        while (hierarchyRoot != nullptr && bone != hierarchyRoot && !bone->IsChildOf(*hierarchyRoot))
            hierarchyRoot = hierarchyRoot->GetParent();
    }
    // A bone in a separate hierarchy drives the search past the top to null; the renderer's root
    // is used then.
    cache.hierarchyRoot = hierarchyRoot != nullptr ? hierarchyRoot->GetInstanceID() : root->GetInstanceID();
}

// Caches only the header. The bone matrices come from the Animator, but world matrix and bounds
// can still be refreshed from the tree's arrays.
void SkinnedMeshTracker::BuildAnimatorSkeletonCache(int32_t index)
{
    SkinnedMeshRenderer& renderer = *m_Renderers[size_t(index)];
    Transform* own = renderer.GetEffectiveTransform();
    Transform* root = renderer.GetRootTransform();
    // The cache stores indices into a single tree. If the two Transforms lie in different trees,
    // no cache is made and the renderer stays dirty.
    if (own == nullptr || root == nullptr || own->GetTransformTree() == nullptr ||
        own->GetTransformTree() != root->GetTransformTree())
        return;
    auto* cache = new SkeletonCache();
    FillSkeletonCacheHeader(*cache, renderer);
    cache->animatorSkeleton = 1;
    cache->offscreenBounds = 0;
    // Zero entries make ComputeCacheMatrices return at once, and without offscreen bounds the
    // refresh does not ask for bone matrices.
    cache->entryCount = 0;
    InsertSkeletonCache(index, cache);
    m_Dirty.Set(uint32_t(index), false);
}

// Flattens the bones and their ancestors into a list in which parents precede children, so one
// forward loop can compute the matrices. Each early return comes before the allocation and leaves
// the renderer dirty on the uncached path.
void SkinnedMeshTracker::BuildTransformSkeletonCache(int32_t index)
{
    SkinnedMeshRenderer& renderer = *m_Renderers[size_t(index)];
    Transform* own = renderer.GetEffectiveTransform();
    Transform* root = renderer.GetRootTransform();
    if (own == nullptr || root == nullptr || own->GetTransformTree() == nullptr ||
        own->GetTransformTree() != root->GetTransformTree())
        return;
    TransformTree& tree = *own->GetTransformTree();
    // Maps a tree index to its entry number; -1 means not placed yet, so ancestors shared by
    // several bones are stored once.
    std::vector<int32_t> compact(tree.m_Capacity, -1);
    std::vector<int32_t> order; // tree indices in compact order, from 1
    const dynamic_array<PPtr<Transform>>& bones = renderer.GetBones();
    std::vector<int32_t> boneTreeIndex(bones.size(), -1);
    for (size_t b = 0; b < bones.size(); ++b)
    {
        Transform* bone = ObjectCast<Transform>(ResolveInstanceID(bones[b].GetInstanceID()));
        if (bone == nullptr)
            continue;
        if (bone->GetTransformTree() != &tree)
            return; // another tree: no cache, the renderer stays dirty
        boneTreeIndex[b] = bone->GetTransformIndex();
        // The chain up to the first ancestor already placed, ancestors first.
        std::vector<int32_t> chain;
        // Say bones 5 and 6 share parent 3 under root 0. Bone 5 collects 5, 3, 0 and places 0, 3,
        // 5 as entries 1, 2, 3. Bone 6 stops at the placed 3 and becomes entry 4, with entry 2 as
        // its parent.
        for (int32_t i = bone->GetTransformIndex(); i >= 0 && compact[size_t(i)] == -1; i = tree.m_Parents[i])
            chain.push_back(i);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        {
            order.push_back(*it);
            // The size is read after the push, so numbering begins at 1. Entry 0 is reserved for
            // the start matrix.
            compact[size_t(*it)] = static_cast<int32_t>(order.size());
        }
    }
    Mesh* mesh = renderer.GetCachedMesh();
    // The same condition as offscreenBounds in FillSkeletonCacheHeader. The two must stay in step,
    // or boxes would be read that were not checked here.
    const bool wantsBounds =
        renderer.GetUpdateWhenOffscreen() && !bones.empty() && (mesh == nullptr || mesh->HasBoneInfluences());
    if (wantsBounds)
    {
        // The boxes are matched to the bones by position, so both lists need the same length.
        if (mesh == nullptr || !mesh->VerifyBoneIndices(static_cast<int32_t>(bones.size())) ||
            mesh->GetBoneBounds().size() != bones.size())
            return;
    }
    auto* cache = new SkeletonCache();
    FillSkeletonCacheHeader(*cache, renderer);
    cache->entryCount = static_cast<int32_t>(order.size()) + 1;
    cache->boneCount = static_cast<int32_t>(bones.size());
    cache->parents.ResizeFill(size_t(cache->entryCount), 0);
    cache->transformIndices.ResizeFill(size_t(cache->entryCount), 0);
    for (size_t k = 0; k < order.size(); ++k)
    {
        const int32_t i = order[k];
        const int32_t parent = tree.m_Parents[i];
        cache->transformIndices[k + 1] = i;
        // The top of the tree has no parent and hangs on entry 0, the start matrix. Other parents
        // have a lower entry number than their children.
        cache->parents[k + 1] = parent >= 0 ? std::max(compact[size_t(parent)], 0) : 0;
    }
    // Bones that do not resolve keep entry 0 and follow the start matrix.
    cache->boneEntries.ResizeFill(bones.size(), 0);
    for (size_t b = 0; b < bones.size(); ++b)
    {
        if (boneTreeIndex[b] < 0)
            continue;
        cache->boneEntries[b] = compact[size_t(boneTreeIndex[b])];
        cache->anyBoneResolved = 1;
    }
    if (cache->offscreenBounds != 0 && mesh != nullptr)
    {
        const dynamic_array<MinMaxAABB>& boxes = mesh->GetBoneBounds();
        for (size_t j = 0; j < boxes.size(); ++j)
        {
            const MinMaxAABB& box = boxes[j];
            // A box still at its infinite start values encloses nothing; including it would spoil
            // the combined bounds.
            if (box.m_Min.x == MinMaxAABB::kInfinity || box.m_Max.x == -MinMaxAABB::kInfinity)
                continue;
            cache->boundsBones.PushBack(cache->boneEntries[j]);
            // Converts corners to centre and half size: (-1, 0, 2) to (3, 4, 6) becomes centre (1,
            // 2, 4) with extent (2, 2, 2).
            cache->boundsBoxes.PushBack(AABB((box.m_Min + box.m_Max) * 0.5f, (box.m_Max - box.m_Min) * 0.5f));
        }
        cache->boundsCount = static_cast<int32_t>(cache->boundsBones.size());
    }
    InsertSkeletonCache(index, cache);
    // Cleared only now that the cache is in place; GetCache refuses it until then.
    m_Dirty.Set(uint32_t(index), false);
}

// Drops the caches below a changed hierarchy root in one pass over the bucket and makes their
// renderers dirty. As no cache under this root is left, its registration is withdrawn once at the
// end.
void SkinnedMeshTracker::DropCachesUnderRoot(int32_t rootInstanceID, const TransformTreeRef& ref)
{
    const uint32_t bucket = BucketOf(rootInstanceID);
    int32_t* link = &m_Buckets[bucket];
    while (*link != -1)
    {
        const int32_t index = *link;
        SkeletonCache* cache = m_Caches[size_t(index)];
        // Caches of other roots can share the bucket and must stay.
        if (cache != nullptr && cache->hierarchyRoot == rootInstanceID)
        {
            *link = m_NextInBucket[size_t(index)];
            m_NextInBucket[size_t(index)] = -1;
            m_Dirty.Set(uint32_t(index), true);
            SetInterest(cache->own, s_RendererTransformSystem, false);
            m_Caches[size_t(index)] = nullptr;
            delete cache;
            // link is not advanced, because it already leads to the successor of the removed
            // element. Advancing would skip that one.
            continue;
        }
        link = &m_NextInBucket[size_t(index)];
    }
    SetInterest(ref, s_HierarchyRootSystem, false);
}

// The change is reported for the renderer's own Transform. Marking it dirty drops the cache and
// its registration; the next rebuild registers again.
void SkinnedMeshTracker::OnRendererTransformChanged(const TransformTreeRef* items, uint32_t count)
{
    if (s_Tracker == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
        if (SkinnedMeshRenderer* renderer = SkinnedRendererOf(items[i].m_Tree->m_Transforms[items[i].m_Index]))
            s_Tracker->MarkDirty(*renderer);
}

void SkinnedMeshTracker::OnHierarchyRootChanged(const TransformTreeRef* items, uint32_t count)
{
    if (s_Tracker == nullptr)
        return;
    // The root's ID identifies the affected caches, so no renderer has to be searched for.
    for (uint32_t i = 0; i < count; ++i)
        if (Transform* root = items[i].m_Tree->m_Transforms[items[i].m_Index])
            s_Tracker->DropCachesUnderRoot(root->GetInstanceID(), items[i]);
}

// ---- Matrices from a cache (job-safe) ----

void SkinnedMeshTracker::ComputeCacheMatrices(const SkeletonCache& cache, const Matrix4x4f& start,
                                              Matrix4x4f* entryMatrices)
{
    // Leaves entryMatrices untouched when there are no entries. Otherwise the array needs
    // entryCount elements.
    if (cache.entryCount <= 0)
        return;
    const TransformTree& tree = *cache.own.m_Tree;
    entryMatrices[0] = start;
    // A parent's number is lower than k, so its matrix is finished when it is read. An identity
    // start gives world matrices, any other start gives start × world.
    for (int32_t k = 1; k < cache.entryCount; ++k)
    {
        const Matrix4x4f local = LocalMatrix(tree, cache.transformIndices[size_t(k)]);
        MatrixProduct4x4(entryMatrices[cache.parents[size_t(k)]], local, entryMatrices[k]);
    }
}

// Computes world matrix, transform type and both boxes from the cache and the tree's arrays, and
// writes them to data and, if given, to the scene's bounds entry. The cache must be of a tree
// whose arrays do not change meanwhile.
void SkinnedMeshTracker::UpdateCachedRenderer(const SkeletonCache& cache, RendererData& data, AABB* boundsEntry)
{
    const TransformTree& tree = *cache.own.m_Tree;
    const int32_t root = cache.rootTransformIndex;
    const uint32_t t = TransformTree::CombineTransformTypeFlags(tree, root);
    Matrix4x4f full;
    Quaternionf rotation;
    ComposeWorld(tree, root, full, rotation);
    Matrix4x4f world;
    Matrix4x4f local;
    local.MakeIdentity();
    uint32_t type;
    if (t != 0 && cache.skinned == 0)
    {
        // A mesh without influences is drawn as stored, so its matrix must carry the scale itself.
        world = full;
        type = t;
    }
    else
    {
        // A skinned mesh gets rotation and position only, because its bone matrices already bring
        // the scale into the vertices.
        world.FromRotationTranslation(rotation, full.GetPosition());
        type = t & 4u;
        if (t != 0)
        {
            Matrix4x4f inverse;
            inverse.SetTRInverse(full.GetPosition(), rotation);
            // What the rigid matrix leaves out goes into local. A root with uniform scale 2 gives
            // a pure scaling by 2.
            MatrixProduct4x4(inverse, full, local);
        }
    }
    if (cache.renormaliseNormals != 0)
        type |= 2u;
    AABB worldBounds;
    AABB localBounds;
    // A cache whose bone boxes were all empty has a count of 0 and uses the stored box instead of
    // an infinite one.
    if (cache.offscreenBounds != 0 && cache.boundsCount > 0)
    {
        Matrix4x4f stackMatrices[32];
        std::vector<Matrix4x4f> heap;
        Matrix4x4f* matrices = stackMatrices;
        // The array holds one matrix per entry including entry 0, so 32 entries still fit on the
        // stack.
        if (cache.entryCount > 32)
        {
            heap.resize(size_t(cache.entryCount));
            matrices = heap.data();
        }
        Matrix4x4f identity;
        identity.MakeIdentity();
        ComputeCacheMatrices(cache, identity, matrices);
        MinMaxAABB box;
        // Both corners of each moved box are added, so the result encloses the bone boxes in world
        // space.
        for (int32_t j = 0; j < cache.boundsCount; ++j)
        {
            AABB moved;
            TransformAxisAlignedBox(cache.boundsBoxes[size_t(j)], matrices[cache.boundsBones[size_t(j)]], moved);
            box.Encapsulate(moved.GetMin());
            box.Encapsulate(moved.GetMax());
        }
        worldBounds = AABB((box.m_Min + box.m_Max) * 0.5f, (box.m_Max - box.m_Min) * 0.5f);
        Matrix4x4f inverse;
        inverse.SetTRInverse(full.GetPosition(), rotation);
        if (t != 0 && cache.skinned == 0)
            InverseOfAffine(world, inverse);
        // The local box is derived back from the world box by the rigid inverse. It can be larger
        // than needed, since a rotated box is enclosed by an axis-aligned one again.
        TransformAxisAlignedBox(worldBounds, inverse, localBounds);
    }
    else
    {
        // The stored box is scaled first and then placed. With extent 1 around the origin, root
        // scale 2 and position x = 10, the local extent is 2 and the world box spans x from 8 to
        // 12.
        TransformAxisAlignedBox(cache.cachedAABB, local, localBounds);
        TransformAxisAlignedBox(localBounds, world, worldBounds);
    }
    data.worldMatrix = world;
    data.transformType = static_cast<int32_t>(type);
    data.localBounds = localBounds;
    data.worldBounds = worldBounds;
    if (boundsEntry != nullptr)
        *boundsEntry = worldBounds;
}

// ---- The per-frame refresh ----

void SkinnedMeshTracker::PreUpdate()
{
    // Notes the tracked renderers as owed a refresh in this pass. EndUpdate consumes the requests
    // and skips those that a changed transform has refreshed already.
    if (m_Tracked.Count() == 0)
        return;
    for (size_t i = 0; i < m_Renderers.size(); ++i)
        if (m_Tracked.Get(uint32_t(i)))
            m_RefreshRequested.Set(uint32_t(i), true);
}

void SkinnedMeshTracker::BeginUpdate()
{
    // Rebuilding comes first, so the transforms handed out next find as many caches as can be
    // built.
    RebuildDirtyCaches();
    if (m_RefreshedCapacity < m_Renderers.size())
    {
        // Grows to at least double: with capacity 8 and 9 renderers it becomes 16. It does not
        // shrink.
        m_RefreshedCapacity = std::max<size_t>(m_Renderers.size(), m_RefreshedCapacity * 2);
        m_RefreshedThisPass.reset(new std::atomic<uint8_t>[m_RefreshedCapacity]);
    }
    // Runs over the whole capacity, since it also gives a newly allocated array its first values;
    // the old flags are not carried over.
    for (size_t i = 0; i < m_RefreshedCapacity; ++i)
        m_RefreshedThisPass[i].store(0, std::memory_order_relaxed);
    m_Slow.clear();
}

// Rebuilds only this renderer's cache, and only if it is dirty, instead of going through all
// renderers.
void SkinnedMeshTracker::BeginSingleUpdate(const SkinnedMeshRenderer& renderer)
{
    const int32_t index = renderer.GetTrackerIndex();
    if (index >= 0 && IsDirty(index))
        RebuildSkeletonCache(index);
}

// Refreshes the renderers whose transforms moved. It is built to run on several threads at once:
// cached renderers are updated in place, the others are put aside for EndUpdate.
void SkinnedMeshTracker::UpdateChangedTransforms(RendererUpdateJob& job, const TransformTreeRef* transforms,
                                                 uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        SkinnedMeshRenderer* renderer = SkinnedRendererOf(transforms[i].m_Tree->m_Transforms[transforms[i].m_Index]);
        if (renderer == nullptr)
            continue;
        const int32_t index = renderer->GetTrackerIndex();
        const SkeletonCache* cache = GetCache(index);
        if (cache == nullptr)
        {
            // The list is shared by the callers, hence the lock. Computing an uncached renderer
            // goes through its Transforms and is left to the main thread.
            std::lock_guard<std::mutex> lock(m_SlowMutex);
            m_Slow.push_back(renderer);
            continue;
        }
        const Matrix4x4f saved = renderer->GetRendererData().worldMatrix;
        const int32_t handle = renderer->GetSceneHandle();
        UpdateCachedRenderer(*cache, renderer->GetRendererData(),
                             job.bounds != nullptr && handle >= 0 ? job.bounds + handle : nullptr);
        renderer->UpdatePreviousFrameData(job.stamp, saved);
        // Tells EndUpdate that this renderer is done. The flags are independent of each other, so
        // relaxed stores are enough.
        if (size_t(index) < m_RefreshedCapacity)
            m_RefreshedThisPass[size_t(index)].store(1, std::memory_order_relaxed);
    }
}

// Finishes the pass: first the renderers put aside, then the tracked ones that nothing has
// refreshed yet. It must come after the calls of UpdateChangedTransforms, whose list and flags it
// reads.
void SkinnedMeshTracker::EndUpdate(RendererUpdateJob& job)
{
    std::vector<SkinnedMeshRenderer*> slow;
    {
        std::lock_guard<std::mutex> lock(m_SlowMutex);
        // The list is taken over in one swap, so the lock is not held during the updates.
        slow.swap(m_Slow);
    }
    for (SkinnedMeshRenderer* renderer : slow)
    {
        // Re-read: a renderer may have left the tracker meanwhile.
        const int32_t index = renderer->GetTrackerIndex();
        UpdateUncachedRenderer(*renderer, job);
        if (index >= 0 && size_t(index) < m_RefreshedCapacity)
            m_RefreshedThisPass[size_t(index)].store(1, std::memory_order_relaxed);
    }
    if (m_RefreshRequested.Count() == 0)
        return;
    std::vector<int32_t> remaining;
    for (size_t i = 0; i < m_Renderers.size(); ++i)
    {
        if (!m_RefreshRequested.Get(uint32_t(i)))
            continue;
        // A slot beyond the capacity was added after BeginUpdate and has no flag, so it counts as
        // not refreshed. With requests for 2, 5 and 7 and a flag for 5, slots 2 and 7 remain.
        if (i >= m_RefreshedCapacity || m_RefreshedThisPass[i].load(std::memory_order_relaxed) == 0)
            remaining.push_back(static_cast<int32_t>(i));
    }
    m_RefreshRequested.ClearAll();
    UpdateTrackedRenderers(remaining, job);
}

// Splits the renderers by whether they have a cache: those that do are refreshed in jobs, the rest
// on this thread. Returns the number of ranges used, 0 if none was cached. A negative worker count
// means asking the job system.
uint32_t SkinnedMeshTracker::UpdateTrackedRenderers(const std::vector<int32_t>& indices, RendererUpdateJob& job,
                                                    int32_t workers)
{
    std::vector<SkinnedMeshRenderer*> cached;
    std::vector<SkinnedMeshRenderer*> slow;
    for (int32_t index : indices)
    {
        SkinnedMeshRenderer* renderer = m_Renderers[size_t(index)];
        if (renderer == nullptr)
            continue;
        (GetCache(index) != nullptr ? cached : slow).push_back(renderer);
    }
    uint32_t rangeCount = 0;
    // The jobs point into these stack arrays, so they must outlive the last job.
    RangeJobData data[kMaxRefreshRanges];
    JobSyncPoint syncPoints[kMaxRefreshRanges];
    if (!cached.empty())
    {
        JobRange ranges[kMaxRefreshRanges];
        const int32_t workerCount = workers < 0 ? GetJobWorkerCount() : workers;
        // The number of ranges is capped at the length of the arrays above.
        const uint64_t wanted = std::min<uint64_t>(
            SplitIntoRanges(ranges, cached.size(), ChooseJobRangeCountForWorkers(workerCount, cached.size(), 1)),
            kMaxRefreshRanges);
        rangeCount = static_cast<uint32_t>(wanted);
        JobBatcher batcher(0, kJobBatchNeverKick);
        for (uint32_t r = 0; r < rangeCount; ++r)
        {
            data[r] = {this, &cached, ranges[r], &job};
            batcher.Submit(syncPoints[r], &UpdateCachedRenderersJob, &data[r], JobSyncPoint());
        }
        batcher.Kick();
    }
    // Runs between kick and wait, so this thread works on the uncached renderers while the jobs
    // handle the cached ones.
    UpdateUncachedRenderers(slow, job);
    // All ranges have to finish before the return, since data and cached end with this call.
    for (uint32_t r = rangeCount; r > 0; --r)
        WaitJobSyncPoint(syncPoints[r - 1]);
    return rangeCount;
}

// ---- Instance ----

SkinnedMeshTracker* GetSkinnedMeshTracker()
{
    return s_Tracker;
}

void CreateSkinnedMeshTracker()
{
    // A second call keeps the existing tracker and its caches.
    if (s_Tracker == nullptr)
        s_Tracker = new SkinnedMeshTracker();
}

void DestroySkinnedMeshTracker()
{
    delete s_Tracker;
    // Reset so that the callbacks, which remain registered, find no tracker and do nothing.
    s_Tracker = nullptr;
}

// Connects the update passes and the hierarchy changes to this tracker. The functions registered
// look up s_Tracker when called, so the tracker may be created before or after.
void RegisterSkinnedMeshTrackerUpdates()
{
    RendererUpdateManager& manager = GetRendererUpdateManager();
    manager.RegisterRendererType(kRendererSkinnedMesh, &SkinnedMeshUpdateCallback);
    manager.SetPreUpdateCallback(kRendererSkinnedMesh, &SkinnedMeshPreUpdate);
    manager.SetEndUpdateCallback(kRendererSkinnedMesh, &SkinnedMeshEndUpdate);
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatch())
    {
        // The test for a negative number keeps a repeated call from registering the system twice.
        // Without a dispatch the numbers stay at -1 and SetInterest does nothing.
        if (s_RendererTransformSystem < 0)
            s_RendererTransformSystem =
                dispatch->RegisterSystem(kRendererTransformKinds, &SkinnedMeshTracker::OnRendererTransformChanged);
        if (s_HierarchyRootSystem < 0)
            s_HierarchyRootSystem =
                dispatch->RegisterSystem(kHierarchyRootKinds, &SkinnedMeshTracker::OnHierarchyRootChanged);
    }
}
