#pragma once
// SkinnedMeshRenderer: draws a Mesh deformed by blend shapes and a skeleton of
// Transforms ("m_Bones", one per bind pose) or of an Animator found in the
// parents (when "m_Bones" is empty). Each frame the visible renderers are
// deformed once on the CPU into a per-renderer vertex buffer that replaces the
// mesh's stream 0 in their draws; with "m_SkinnedMotionVectors" the previous
// frame's buffer is kept for the motion-vector pass. Bounds ("m_AABB") are in
// the root transform's space, recomputed from the bones when dirty.
//
// The renderer joins the SkinnedMeshTracker while it is in the culling scene;
// the tracker refreshes its world matrix and bounds every frame it is tracked
// and lists the visible renderers for the skinning batch.
//
// Main thread, except the tracker's cached refresh (which writes only the
// renderer's transform data) and the skinning jobs (which read only a task).
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Jobs/JobTypes.h"
#include "Runtime/graphics/mesh/IntrusiveUserList.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/renderers/Renderer.h"

class Animator;
class GfxDevice;
class JobBatcher;
class SharedGfxBuffer;
class SkinningSnapshot;
struct AsyncBufferWriteRecord;
struct SkinningTask;

class SkinnedMeshRenderer : public Renderer
{
    VELTO_DECLARE_OBJECT_CLASS(SkinnedMeshRenderer, Renderer)
    VELTO_DECLARE_TRANSFERS()

public:
    static constexpr int32_t kClassID = 137;

    SkinnedMeshRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~SkinnedMeshRenderer() override;

    // ---- Object and renderer operations ----
    void CleanupBeforeDestroy() override;
    void OnLoaded(int32_t loadMode) override;
    void Reset() override;
    void Deactivate(int32_t mode) override;
    void BecameVisible() override;
    void BecameInvisible() override;
    void OnAddedToScene() override;
    void OnRemovedFromScene() override;
    int32_t FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillItem& item) override;
    // The previous matrix, and with motion vectors the previous skinned buffer.
    void StorePreviousFrameMatrix() override;
    void GetLocalAABBForUpdate(AABB& out) const override { out = m_Data.localBounds; }

    // ---- Mesh and blend shapes ----
    Mesh* GetMesh();
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    void SetMesh(int32_t meshInstanceID);
    void UpdateCachedMesh();
    // Messages from the mesh.
    void OnMeshModified();
    void OnMeshDeleted();
    uint32_t GetBlendShapeChannelCount() const { return m_BlendShapeChannelCount; }
    float GetBlendShapeWeight(uint32_t index) const;
    // Index from a script or clip: refused (logged) at or past the channel
    // count, negative included.
    void SetBlendShapeWeight(int32_t index, float value);
    const dynamic_array<float>& GetBlendShapeWeights() const { return m_BlendShapeWeights; }
    // The leading channels whose weights matter (trailing weights at or below
    // 0.0001 dropped).
    int32_t GetBlendChannelCount() const;

    // ---- Skeleton ----
    Transform* GetRootTransform() const;
    void SetRootBone(int32_t transformInstanceID);
    int32_t GetRootBoneInstanceID() const { return m_RootBone.GetInstanceID(); }
    void SetBones(const int32_t* transformInstanceIDs, uint32_t count);
    const dynamic_array<PPtr<Transform>>& GetBones() const { return m_Bones; }
    void BindToAnimator();
    void UnbindAnimator();
    // The Animator component (an Animator for the animation module, which
    // alone knows its class).
    Animator* GetBoundAnimator() const { return reinterpret_cast<Animator*>(m_BoundAnimator); }
    const dynamic_array<int16_t>& GetSkeletonIndices() const { return m_SkeletonIndices; }
    int16_t GetRootSkeletonIndex() const { return m_RootSkeletonIndex; }

    // ---- Settings ----
    int32_t GetQuality() const { return m_Quality; }
    void SetQuality(int32_t quality) { m_Quality = quality; }
    // "m_Quality", or the quality level's "blendWeights" when it is 0.
    int32_t GetEffectiveBonesPerVertex() const;
    bool GetUpdateWhenOffscreen() const { return m_UpdateWhenOffscreen; }
    void SetUpdateWhenOffscreen(bool on);
    bool GetSkinnedMotionVectors() const { return m_SkinnedMotionVectors; }
    void SetSkinnedMotionVectors(bool on) { m_SkinnedMotionVectors = on; }
    const AABB& GetStoredAABB() const { return m_AABB; }
    bool IsAABBDirty() const { return m_DirtyAABB; }
    void SetLocalBoundsExplicit(const AABB& bounds);

    // ---- Bounds and transform refresh ----
    bool CalculateBoneBounds(const Matrix4x4f* boneMatrices, uint32_t count, MinMaxAABB& out);
    bool CalculateRootRelativeBounds(MinMaxAABB& out);
    // Main thread: world matrix, transform type and bounds from the root
    // transform and, when needed, the bones.
    void UpdateTransformInfo();
    void UpdatePreviousFrameData(int32_t frameIndex, const Matrix4x4f& savedWorldMatrix);

    // ---- Skinning ----
    SkinningTask* PrepareSkinningTask(JobBatcher* batcher);
    SkinningTask* PrepareSkinningTaskWithRootMatrix(const Matrix4x4f& rootMatrix);
    // The current pose, bone matrices taken relative to matrix, for deforming
    // chosen vertices later on the CPU; null without a mesh. The caller owns
    // the first reference (SkinningSnapshot::Release). Main thread.
    SkinningSnapshot* TakeSkinningSnapshot(const Matrix4x4f& matrix);
    bool CalculateBoneMatrices(const Matrix4x4f& rootMatrix, const Matrix4x4f* bindPoses, Matrix4x4f* out,
                               uint32_t count);
    bool GetBoneWorldMatrices(Matrix4x4f* out, uint32_t count);
    bool GetBoneMatricesRelativeTo(const Matrix4x4f& matrix, Matrix4x4f* out, uint32_t count);
    // The current buffer, replaced (after its pending write ends) when it
    // no longer matches the mesh or is shared.
    SharedGfxBuffer* EnsureSkinnedVertexBuffer();
    // Queues the task's write into the current buffer as one record of the
    // device's asynchronous writes (records[count++]); a write still pending
    // into this renderer's buffers is finished first. Takes the task.
    void ScheduleSkinning(SkinningTask* task, GfxDevice& device, AsyncBufferWriteRecord* records, uint32_t& count);
    // Waits for this renderer's pending write and unmaps its buffer; every
    // path that draws, swaps, replaces or frees a skinned buffer calls it.
    void WaitForSkinnedVertexBuffer();
    bool HasPendingSkinnedWrite() const { return m_PendingWriteFence != 0; }
    // Prepares and schedules this renderer alone; the write stays pending
    // until WaitForSkinnedVertexBuffer.
    bool SkinNow();
    // The synchronous form: runs a prepared task into the current buffer,
    // mapped for the write and unmapped before this returns.
    bool WriteSkinnedVertices(SkinningTask* task);
    SharedGfxBuffer* GetCurrentSkinnedBuffer() const { return m_CurrentBuffer; }
    SharedGfxBuffer* GetPreviousSkinnedBuffer() const { return m_PreviousBuffer; }
    bool GetSkinOnNextFill() const { return m_SkinOnNextFill; }

    // ---- Tracker ----
    int32_t GetTrackerIndex() const { return m_TrackerIndex; }
    void SetTrackerIndex(int32_t index) { m_TrackerIndex = index; }

    static void InitializeClass();
    static void PostInitializeClass();
    static void CleanupClass();

private:
    void ReleaseSkinnedBuffers();
    void SwapSkinnedBuffers();
    bool IsAnimatorDriven() const;
    static void OnAnimatorEvent(void* userData, Object* object, int32_t eventCode);

    // Serialized.
    int32_t m_Quality = 0;
    bool m_UpdateWhenOffscreen = false;
    bool m_SkinnedMotionVectors = true;
    PPtr<Mesh> m_Mesh;
    dynamic_array<PPtr<Transform>> m_Bones;
    dynamic_array<float> m_BlendShapeWeights;
    PPtr<Transform> m_RootBone;
    AABB m_AABB = AABB::Zero();
    bool m_DirtyAABB = true;

    // Runtime.
    Mesh* m_CachedMesh = nullptr;
    uint32_t m_BlendShapeChannelCount = 0;
    IntrusiveUserListNode m_MeshUser;
    Velto::Component* m_BoundAnimator = nullptr;
    dynamic_array<int16_t> m_SkeletonIndices;
    int16_t m_RootSkeletonIndex = 0;
    JobSyncPoint m_BoneMatrixSyncPoint;
    SharedGfxBuffer* m_CurrentBuffer = nullptr;
    SharedGfxBuffer* m_PreviousBuffer = nullptr;
    // The device's fence of the write pending into m_CurrentBuffer (0: none)
    // and the device that handed it out (a later device's ids mean nothing).
    uint32_t m_PendingWriteFence = 0;
    uint64_t m_PendingWriteDevice = 0;
    bool m_SkinOnNextFill = false;
    // An Animator skeleton cannot be skinned yet (no Avatars, no bone-matrix
    // hook): said once per renderer, not once per frame.
    bool m_LoggedAnimatorSkinning = false;
    int32_t m_TrackerIndex = -1;
};

// The player-loop hook of the skinned-mesh slot: deforms every renderer the
// tracker holds as visible, once. The destinations are mapped here, each
// renderer's deformation runs as a job and its buffer is unmapped when the
// renderer waits for it, before its nodes draw.
void SkinVisibleSkinnedMeshes();
// The same batch, mapped, deformed and unmapped before it returns.
void SkinVisibleSkinnedMeshesSynchronously();
// The skinned-mesh slot of the player loop.
inline constexpr int kSkinnedMeshPlayerLoopSlot = 83;

// The animation module's class ID of the Animator component, whose presence in
// a renderer's parents selects the Animator skeleton.
inline constexpr int32_t kAnimatorClassID = 95;
