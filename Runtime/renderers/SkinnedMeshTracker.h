#pragma once
// SkinnedMeshTracker: the registry of the skinned mesh renderers in the scene.
// Per renderer it keeps flag bits (dirty, visible, update off-screen, tracked,
// refresh requested) and, when the renderer's bones all live in the tree of
// its own transform, a SkeletonCache: the compact chain of those transforms in
// their TransformTree, so bone matrices and bounds come from the tree's arrays
// alone, in jobs, without touching a Transform.
//
// Every tracked renderer (root bone set, update off-screen, or visible) is
// refreshed once a frame by the renderer update pass: cached ones in up to 16
// range jobs, the others (dirty: no cache yet) on the main thread. A change of
// the renderer's own transform, or of the hierarchy above its bones, drops the
// cache (hierarchy interest); mesh changes, loads and Reset mark it dirty.
//
// Main thread: registration, flags, caches and the bucket table. During the
// update pass jobs read caches and tree arrays and write only their renderers'
// transform data and bounds entries.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/math/AABB.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/transform/TransformTree.h"

class SkinnedMeshRenderer;
struct RendererData;
struct RendererUpdateJob;

struct SkeletonCache
{
    uint8_t animatorSkeleton = 0;
    uint8_t skinned = 0;
    uint8_t renormaliseNormals = 0;
    uint8_t anyBoneResolved = 0;
    uint8_t offscreenBounds = 0;
    int32_t hierarchyRoot = 0; // instance ID of the lowest transform above every bone
    TransformTreeRef own;
    int32_t rootTransformIndex = -1;
    int32_t entryCount = 0; // compact transforms + 1 (entry 0: the start frame)
    int32_t boneCount = 0;
    int32_t boundsCount = 0;
    dynamic_array<int32_t> parents;
    dynamic_array<int32_t> transformIndices;
    dynamic_array<int32_t> boneEntries;
    dynamic_array<int32_t> boundsBones;
    dynamic_array<AABB> boundsBoxes;
    AABB cachedAABB;
};

// A bitset with its count of set bits, per 32-bit word.
class TrackerBits
{
public:
    void Resize(uint32_t bits) { m_Words.resize((bits + 31u) / 32u, 0u); }
    bool Get(uint32_t index) const { return (m_Words[index >> 5] >> (index & 31u)) & 1u; }
    void Set(uint32_t index, bool on);
    uint32_t Count() const { return m_Count; }
    void ClearAll();
    const std::vector<uint32_t>& Words() const { return m_Words; }

private:
    std::vector<uint32_t> m_Words;
    uint32_t m_Count = 0;
};

class SkinnedMeshTracker
{
public:
    static constexpr uint32_t kBucketCount = 1024;
    static constexpr uint32_t kMaxRefreshRanges = 16;

    SkinnedMeshTracker();
    ~SkinnedMeshTracker();
    SkinnedMeshTracker(const SkinnedMeshTracker&) = delete;
    SkinnedMeshTracker& operator=(const SkinnedMeshTracker&) = delete;

    // ---- Registration and flags (main thread) ----
    void Add(SkinnedMeshRenderer& renderer);
    void Remove(SkinnedMeshRenderer& renderer);
    void MarkDirty(SkinnedMeshRenderer& renderer);
    void SetVisible(SkinnedMeshRenderer& renderer, bool visible);
    void RefreshRenderer(SkinnedMeshRenderer& renderer);
    void SetCachedBounds(SkinnedMeshRenderer& renderer, const AABB& bounds);
    void CollectVisible(dynamic_array<SkinnedMeshRenderer*>& out) const;

    bool IsDirty(int32_t index) const { return m_Dirty.Get(uint32_t(index)); }
    bool IsTracked(int32_t index) const { return m_Tracked.Get(uint32_t(index)); }
    bool IsVisible(int32_t index) const { return m_Visible.Get(uint32_t(index)); }
    uint32_t GetTrackedCount() const { return m_Tracked.Count(); }
    // The cache of a registered, clean renderer; null otherwise.
    const SkeletonCache* GetCache(int32_t index) const;
    // The cache a clean, Transform-driven renderer's bone matrices come from.
    const SkeletonCache* GetTransformSkeletonCache(const SkinnedMeshRenderer& renderer) const;
    // Whether the hierarchy-root interest of the transform is on.
    bool HasHierarchyRootInterest(const TransformTreeRef& ref) const;
    bool HasRendererTransformInterest(const TransformTreeRef& ref) const;

    // ---- The per-frame refresh ----
    void PreUpdate();
    void BeginUpdate();
    // One renderer refreshed outside the batch: its skeleton cache is rebuilt
    // first when it is tracked and dirty.
    void BeginSingleUpdate(const SkinnedMeshRenderer& renderer);
    // Job threads: the renderers whose own transforms changed.
    void UpdateChangedTransforms(RendererUpdateJob& job, const TransformTreeRef* transforms, uint32_t count);
    // Main thread after the jobs: the deferred renderers, then every tracked
    // renderer no job refreshed this frame.
    void EndUpdate(RendererUpdateJob& job);
    void RebuildDirtyCaches();
    void RebuildSkeletonCache(int32_t index);
    // Runs the refresh of the given renderers: cached ones in range jobs (at
    // most kMaxRefreshRanges, split for that many workers; -1: the job
    // system's), the others here. Answers the number of ranges used.
    uint32_t UpdateTrackedRenderers(const std::vector<int32_t>& indices, RendererUpdateJob& job, int32_t workers = -1);

    // Bone world matrices (start frame = start) of a cache, from its tree.
    static void ComputeCacheMatrices(const SkeletonCache& cache, const Matrix4x4f& start, Matrix4x4f* entryMatrices);
    // Job-safe: the renderer's world matrix, type and bounds from its cache.
    static void UpdateCachedRenderer(const SkeletonCache& cache, RendererData& data, AABB* boundsEntry);

    // Hierarchy callbacks.
    static void OnRendererTransformChanged(const TransformTreeRef* items, uint32_t count);
    static void OnHierarchyRootChanged(const TransformTreeRef* items, uint32_t count);

private:
    void RecomputeTracked(int32_t index);
    void ReleaseSkeletonCache(int32_t index);
    void InsertSkeletonCache(int32_t index, SkeletonCache* cache);
    void BuildAnimatorSkeletonCache(int32_t index);
    void BuildTransformSkeletonCache(int32_t index);
    void FillSkeletonCacheHeader(SkeletonCache& cache, SkinnedMeshRenderer& renderer);
    void DropCachesUnderRoot(int32_t rootInstanceID, const TransformTreeRef& ref);
    static uint32_t BucketOf(int32_t instanceID);
    void SetInterest(const TransformTreeRef& ref, int32_t system, bool on);

    TrackerBits m_Dirty;
    TrackerBits m_Visible;
    TrackerBits m_UpdateOffscreen;
    TrackerBits m_Tracked;
    TrackerBits m_RefreshRequested;
    std::vector<SkinnedMeshRenderer*> m_Renderers;
    std::vector<SkeletonCache*> m_Caches;
    std::vector<int32_t> m_NextInBucket;
    std::vector<int32_t> m_FreeIndices;
    int32_t m_Buckets[kBucketCount];

    // Refresh state of one update pass.
    std::unique_ptr<std::atomic<uint8_t>[]> m_RefreshedThisPass;
    size_t m_RefreshedCapacity = 0;
    std::mutex m_SlowMutex;
    std::vector<SkinnedMeshRenderer*> m_Slow;
};

SkinnedMeshTracker* GetSkinnedMeshTracker();
void CreateSkinnedMeshTracker();
void DestroySkinnedMeshTracker();
// Registers renderer type 2's update with the renderer update manager and the
// two hierarchy systems.
void RegisterSkinnedMeshTrackerUpdates();
