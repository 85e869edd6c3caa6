#pragma once
// RendererUpdateManager: keeps renderers' world matrices, previous-frame
// matrices and bounds (and their culling-scene bounds slots) in step with
// their transforms. Each renderer type registers an update callback; before a
// culling pass UpdateAll asks the transform change dispatch which transforms
// changed for each type's system and lets the callback recompute exactly
// those renderers, in batches on job threads. A renderer whose data is needed
// between passes is updated on demand.
//
// Motion vectors: the stamp advances once per frame while a camera renders
// motion vectors; renderers updated in the previous motion-vector frame and
// not since get previous = current matrix (zero motion).
// Main thread, except the update callbacks during UpdateAll.
#include <cstdint>

#include "Runtime/math/AABB.h"

class CullingScene;
class Renderer;
struct TransformTreeRef;

struct RendererUpdateJob
{
    // One world box per SceneHandle; slot -1 of an unregistered renderer's
    // on-demand update lands in a scratch record.
    AABB* bounds = nullptr;
    int32_t stamp = -1;
    // Set for an on-demand update: only this renderer is recomputed.
    Renderer* single = nullptr;
};

using RendererUpdateCallback = void (*)(RendererUpdateJob& job, uint32_t first, const TransformTreeRef* transforms,
                                        uint32_t count);

// Main-thread steps of a type around its changed-transform callbacks: before
// the pass gathers (pre), and after every callback has returned (end), for
// renderers that are refreshed whether or not their transform changed.
struct RendererTypeHooks
{
    void (*preUpdate)() = nullptr;
    void (*endUpdate)(RendererUpdateJob& job) = nullptr;
};

class RendererUpdateManager
{
public:
    static constexpr int32_t kTypeCount = 10;

    // An earlier entry with the same callback lends its system; otherwise a
    // new dispatch system (all four change kinds) is registered.
    void RegisterRendererType(int32_t type, RendererUpdateCallback callback);
    int32_t GetSystemIndex(int32_t type) const;
    // A type's steps around its changed-transform callbacks (null: none);
    // an out-of-range type is ignored.
    void SetPreUpdateCallback(int32_t type, void (*callback)());
    void SetEndUpdateCallback(int32_t type, void (*callback)(RendererUpdateJob& job));

    void OnRendererAdded(Renderer& renderer);
    void OnRendererRemoved(Renderer& renderer);
    // Marks the renderer's transform changed for the forced systems.
    void MarkTransformChanged(Renderer& renderer);
    void UpdateAll(CullingScene& scene);
    void UpdateRendererNow(Renderer& renderer, CullingScene& scene);
    bool IsTransformUnchanged(const Renderer& renderer) const;

    int32_t GetCurrentStamp() const { return m_CurrentStamp; }
    // Called once per frame while a camera renders motion vectors.
    void AdvanceMotionVectorFrame() { ++m_CurrentStamp; }
    int32_t GetLastStoreStamp() const { return m_LastStoreStamp; }

private:
    // The types' pre-update hooks, in type order; the pass runs them before
    // it gathers.
    void RunPreUpdateCallbacks();

    struct TypeEntry
    {
        RendererUpdateCallback callback = nullptr;
        RendererTypeHooks hooks;
        int32_t system = -1;
        bool ownsSystem = false;
    };
    TypeEntry m_Types[kTypeCount];
    uint32_t m_ForcedMask = 0;
    int32_t m_LastStoreStamp = 0;
    int32_t m_CurrentStamp = 0;
};

RendererUpdateManager& GetRendererUpdateManager();
void DestroyRendererUpdateManager();

// The update every renderer type of this system uses: the transform's matrix,
// the local box carried into world space, the previous matrix per the stamp.
void DefaultRendererUpdate(RendererUpdateJob& job, uint32_t first, const TransformTreeRef* transforms, uint32_t count);
