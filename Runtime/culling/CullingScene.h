#pragma once
// CullingScene: the one registry of the renderers cameras cull. Every enabled
// Renderer on an active game object owns one node, addressed by its
// SceneHandle (the node index); the bounds and visibility arrays run parallel
// to the nodes. Cameras and their jobs walk the arrays by index, so while an
// iteration is open (depth > 0) additions and removals are queued and applied
// between cameras by ApplyPendingChanges.
//
// Visibility byte per node: bit 0 seen this frame, bit 1 seen the previous
// frame, bit 2 became-visible already sent this frame.
//
// No precomputed occlusion data exists in this system: the static section is
// always empty and every node is dynamic.
// Main thread only; culling jobs read nodes and bounds while the camera waits.
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/culling/BaseRenderer.h"
#include "Runtime/culling/CullingTypes.h"
#include "Runtime/math/AABB.h"

struct PendingSceneChange
{
    BaseRenderer* renderer = nullptr; // null: cancelled
    uint8_t beforeRemovals = 1;
};

class CullingScene
{
public:
    CullingScene();
    ~CullingScene();
    CullingScene(const CullingScene&) = delete;
    CullingScene& operator=(const CullingScene&) = delete;

    // Appends a node at once (no iteration may be open).
    int32_t AddRenderer(BaseRenderer* renderer, int32_t layer);
    // The new handle, or -1 when the change was queued.
    int32_t RegisterRenderer(BaseRenderer* renderer);
    // The removed node's renderer; null (and "Invalid SceneHandle") for a
    // handle outside the node array.
    BaseRenderer* RemoveRenderer(int32_t handle);
    void CancelPendingChange(BaseRenderer* renderer);
    void SetIterating(bool iterating);
    int32_t GetIterationDepth() const { return m_IterationDepth; }
    void ApplyPendingChanges();

    // Makes the node arrays the static and dynamic sources of a cull.
    void FillSources(SceneCullingParameters& parameters);

    // Marks the listed dynamic nodes seen and sends the became-visible
    // notifications of this frame.
    void MarkVisibleNodes(const int32_t* staticVisible, int32_t staticCount, const int32_t* dynamicVisible,
                          int32_t dynamicCount);
    // Closes a visibility frame: became-invisible for nodes seen in the
    // previous frame only, then the frame shift and the pending changes.
    void FinishVisibilityFrame();
    // Copies world into previous matrices of renderers updated at the stamp.
    void StorePreviousMatrices(int32_t stamp);

    // Work queued on the scene for the end of the frame: the player runs it
    // after each frame's rendering and when play mode ends; the scene runs
    // what is left when it is destroyed. RunQueuedCallbacks runs the work
    // queued so far in queue order and clears it (work that a callback queues
    // waits for the next run) and answers how many callbacks ran.
    using QueuedCallback = void (*)(void* userData);
    void QueueCallback(QueuedCallback callback, void* userData);
    size_t RunQueuedCallbacks();
    size_t GetQueuedCallbackCount() const { return m_QueuedCallbacks.size(); }

    SceneNode* GetNodes() { return m_Nodes.data(); }
    AABB* GetBounds() { return m_Bounds.data(); }
    const uint8_t* GetVisibilityFlags() const { return m_VisibilityFlags.data(); }
    int32_t GetStaticCount() const { return 0; }
    SceneNode* GetDynamicNodes() { return m_Nodes.data(); }
    AABB* GetDynamicBounds() { return m_Bounds.data(); }
    int32_t GetDynamicCount() const { return static_cast<int32_t>(m_Nodes.size()); }
    int32_t GetNodeCount() const { return static_cast<int32_t>(m_Nodes.size()); }
    const dynamic_array<int32_t>& GetDeferredRemovals() const { return m_DeferredRemovals; }
    const dynamic_array<PendingSceneChange>& GetPendingChanges() const { return m_PendingChanges; }

private:
    static void OnCullingFinished(CullingResults* results, struct SharedSceneData* shared);

    dynamic_array<PendingSceneChange> m_PendingChanges;
    dynamic_array<int32_t> m_DeferredRemovals;
    dynamic_array<SceneNode> m_Nodes;
    dynamic_array<AABB> m_Bounds;
    dynamic_array<uint8_t> m_VisibilityFlags;
    struct QueuedCallbackEntry
    {
        QueuedCallback callback = nullptr;
        void* userData = nullptr;
    };
    dynamic_array<QueuedCallbackEntry> m_QueuedCallbacks;
    int32_t m_IterationDepth = 0;
};

// The process's scene; created by the Renderer class set-up (or on first use
// by tests), destroyed by its clean-up.
CullingScene& GetCullingScene();
CullingScene* PeekCullingScene();
void DestroyCullingScene();
