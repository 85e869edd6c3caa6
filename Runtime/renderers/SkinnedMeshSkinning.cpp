// Skinning of SkinnedMeshRenderer: task preparation (bone matrices from the
// Transforms, from the tracker's skeleton cache or from an Animator's pose),
// the per-renderer output buffers and the once-per-frame batch.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Mono/IAnimation.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/Mono/PlayerLoop.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Jobs/JobBatcher.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/graphics/mesh/SharedMeshRenderingData.h"
#include "Runtime/graphics/mesh/SkinningSnapshot.h"
#include "Runtime/graphics/mesh/SkinningTask.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/renderers/SkinnedMeshRenderer.h"
#include "Runtime/renderers/SkinnedMeshTracker.h"

namespace
{
// An Animator job record for out[] of count bones; null without skeleton
// indices or bone-matrix hook.
AnimatorBoneMatrixJob* NewAnimatorBoneMatrixJob(SkinnedMeshRenderer& renderer, Matrix4x4f* out, uint32_t count,
                                                bool applyBindPoses, int32_t space)
{
    // The indices are bound on first use. A renderer that already has them skips the lookup; if
    // the bind finds none, the test below sees the list still empty and gives up.
    if (renderer.GetSkeletonIndices().empty())
        renderer.BindToAnimator();
    IAnimation* animation = ModuleRegistry::Animation();
    // All requirements are checked before the allocation, so a null return leaves nothing behind
    // to free.
    if (renderer.GetSkeletonIndices().empty() || renderer.GetBoundAnimator() == nullptr || animation == nullptr ||
        animation->GetAnimatorBoneMatrixHook() == nullptr)
        return nullptr;
    // The record comes from temporary job memory and is built in place. The callers pass it to the
    // hook, or to a job that runs the hook, and do not touch it afterwards.
    auto* job = static_cast<AnimatorBoneMatrixJob*>(
        VELTO_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(AnimatorBoneMatrixJob), alignof(AnimatorBoneMatrixJob)));
    new (job) AnimatorBoneMatrixJob();
    job->animator = renderer.GetBoundAnimator();
    // This is a borrowed pointer into the renderer's own list. The list must not be changed or
    // rebound while a job that uses this record is still to run.
    job->skeletonIndices = renderer.GetSkeletonIndices().data();
    job->rootSkeletonIndex = renderer.GetRootSkeletonIndex();
    // Clamped to the shorter of the two lengths, so neither the index list nor out[] is overrun:
    // with count 40 and 35 indices the job gets 35.
    job->boneCount = static_cast<int32_t>(std::min<uint64_t>(count, renderer.GetSkeletonIndices().size()));
    // Bind poses go along only when skinning matrices are wanted. GetBoneWorldMatrices passes
    // false and gets the bare bone matrices.
    job->bindPoseData = applyBindPoses ? renderer.GetCachedMesh()->AcquireSharedData() : nullptr;
    job->space = space;
    job->output = out;
    return job;
}

// Maps the whole current buffer and stores the address and byte size in the task. On false the
// task is still the caller's to release. On true the caller must run the task and then call
// EndBufferWrite with the same size.
bool WriteThroughDevice(SkinnedMeshRenderer& renderer, SkinningTask* task, GfxDevice& device)
{
    SharedGfxBuffer* buffer = renderer.GetCurrentSkinnedBuffer();
    if (buffer == nullptr || buffer->m_Buffer == nullptr)
        return false;
    const size_t size = static_cast<size_t>(buffer->m_Buffer->GetDesc().size);
    task->destinationSlot = device.BeginBufferWrite(buffer->m_Buffer, 0, size);
    task->destinationSize = static_cast<int32_t>(size);
    return task->destinationSlot != nullptr;
}

// The device fills a task's leading fields as an AsyncBufferWriteTarget.
static_assert(std::is_standard_layout_v<SkinningTask>);
// These offsets must match pairwise. Reordering the leading fields of either struct would make the
// device write a pointer or size into the wrong member, so the build stops instead.
static_assert(offsetof(SkinningTask, destinationSlot) == offsetof(AsyncBufferWriteTarget, pointer));
static_assert(offsetof(SkinningTask, secondDestinationSlot) == offsetof(AsyncBufferWriteTarget, secondPointer));
static_assert(offsetof(SkinningTask, destinationSize) == offsetof(AsyncBufferWriteTarget, size));
static_assert(offsetof(SkinningTask, secondSize) == offsetof(AsyncBufferWriteTarget, secondSize));
} // namespace

// Fills out[] with bone-to-world matrices from one of three sources, tried in order: the Animator
// hook, the tracker's cache, then the Transforms one by one. False means that there are too few
// bones or that none resolved; out[] may already be partly written by then.
bool SkinnedMeshRenderer::GetBoneWorldMatrices(Matrix4x4f* out, uint32_t count)
{
    if (IsAnimatorDriven())
    {
        AnimatorBoneMatrixJob* job = NewAnimatorBoneMatrixJob(*this, out, count, false, 1);
        if (job == nullptr)
            return false;
        // The hook is called directly on this thread, not submitted as a job, so there is no sync
        // point to hand on.
        ModuleRegistry::Animation()->GetAnimatorBoneMatrixHook()(job);
        return true;
    }
    SkinnedMeshTracker* tracker = GetSkinnedMeshTracker();
    // The tracker returns null while the renderer is untracked, dirty or has a cache without
    // Transform entries. The slower path over m_Bones then takes over.
    if (const SkeletonCache* cache = tracker != nullptr ? tracker->GetTransformSkeletonCache(*this) : nullptr)
    {
        if (uint32_t(cache->boneCount) < count)
            return false;
        // The scratch array is sized by entries, not bones, because the cache also holds the
        // ancestors between the bones and the top of the tree.
        dynamic_array<Matrix4x4f> entries(kMemTempAlloc);
        entries.Resize(size_t(std::max(cache->entryCount, 1)));
        Matrix4x4f identity;
        identity.MakeIdentity();
        // Starting at the identity makes the walk yield world matrices. Entry 0 also serves
        // unresolved bones, whose boneEntries value is 0, so they get the identity just as in the
        // loop over m_Bones below.
        entries[0] = identity;
        SkinnedMeshTracker::ComputeCacheMatrices(*cache, identity, entries.data());
        for (uint32_t i = 0; i < count; ++i)
            out[i] = entries[size_t(cache->boneEntries[i])];
        return cache->anyBoneResolved != 0;
    }
    // A request for zero bones fails here, so a true result implies at least one resolved bone on
    // this path.
    if (count == 0 || m_Bones.size() < count)
        return false;
    bool anyResolved = false;
    for (uint32_t i = 0; i < count; ++i)
    {
        // An unresolved bone stands at the identity: its vertices end up at
        // root matrix x bind pose.
        if (auto* bone = ObjectCast<Transform>(ResolveInstanceID(m_Bones[i].GetInstanceID())))
        {
            out[i] = bone->GetLocalToWorldMatrix();
            anyResolved = true;
        }
        else
        {
            out[i].MakeIdentity();
        }
    }
    return anyResolved;
}

namespace
{
// out[i] = a × b[i] × c[i] for every i (out may be b); without c, a × b[i].
void MultiplyMatrixArrays(const Matrix4x4f& a, const Matrix4x4f* b, const Matrix4x4f* c, Matrix4x4f* out,
                          uint32_t count)
{
    // out may be b because b[i] is read before out[i] is written. It must not be c: out[i] is
    // overwritten by the first product before c[i] is read by the second.
    for (uint32_t i = 0; i < count; ++i)
    {
        MatrixProduct4x4(a, b[i], out[i]);
        if (c != nullptr)
            MatrixProduct4x4(out[i], c[i], out[i]);
    }
}
} // namespace

// Fetches the world matrices into out[] and then multiplies them in place, giving matrix × bone
// world without bind poses. On false the contents of out[] are not to be used.
bool SkinnedMeshRenderer::GetBoneMatricesRelativeTo(const Matrix4x4f& matrix, Matrix4x4f* out, uint32_t count)
{
    if (!GetBoneWorldMatrices(out, count))
        return false;
    for (uint32_t i = 0; i < count; ++i)
        MatrixProduct4x4(matrix, out[i], out[i]);
    return true;
}

// Computes rootMatrix × bone world × bind pose for count bones, or leaves the bind pose out when
// bindPoses is null. The cached and the uncached route must give the same result, including
// rootMatrix × bind pose for a bone that does not resolve.
bool SkinnedMeshRenderer::CalculateBoneMatrices(const Matrix4x4f& rootMatrix, const Matrix4x4f* bindPoses,
                                                Matrix4x4f* out, uint32_t count)
{
    SkinnedMeshTracker* tracker = GetSkinnedMeshTracker();
    // An Animator-driven renderer is kept off the cache here and reaches its hook through
    // GetBoneWorldMatrices further down.
    const SkeletonCache* cache =
        tracker != nullptr && !IsAnimatorDriven() ? tracker->GetTransformSkeletonCache(*this) : nullptr;
    if (cache != nullptr)
    {
        if (uint32_t(cache->boneCount) < count)
            return false;
        dynamic_array<Matrix4x4f> entries(kMemTempAlloc);
        entries.Resize(size_t(std::max(cache->entryCount, 1)));
        // With rootMatrix as the start of the walk, it is carried down the hierarchy into the
        // entries. The extra product per bone that the uncached route needs falls away.
        entries[0] = rootMatrix;
        SkinnedMeshTracker::ComputeCacheMatrices(*cache, rootMatrix, entries.data());
        for (uint32_t i = 0; i < count; ++i)
        {
            out[i] = entries[size_t(cache->boneEntries[i])];
            if (bindPoses != nullptr)
                MatrixProduct4x4(out[i], bindPoses[i], out[i]);
        }
        return cache->anyBoneResolved != 0;
    }
    if (!GetBoneWorldMatrices(out, count))
        return false;
    // The world matrices already lie in out[], which is passed both as input and as output.
    MultiplyMatrixArrays(rootMatrix, out, bindPoses, out, count);
    return true;
}

// Returns a vertex buffer of exactly the size the cached mesh's stream 0 needs, reusing the
// current one if possible. It returns null without a mesh or device. The buffer inside the
// returned wrapper can still be missing, so the users test m_Buffer as well.
SharedGfxBuffer* SkinnedMeshRenderer::EnsureSkinnedVertexBuffer()
{
    Mesh* mesh = m_CachedMesh;
    GfxDevice* device = CurrentGfxDevice();
    if (mesh == nullptr || device == nullptr)
        return nullptr;
    // Widened to 64 bits before the multiplication. A stride of 40 with 1000 vertices gives 40000
    // bytes.
    const uint64_t size = uint64_t(mesh->GetVertexData().GetStream(0).stride) * mesh->GetVertexCount();
    // A reference count of 1 means that only this renderer holds the buffer. With another holder,
    // a new buffer is made so that the vertices the holder still has to draw are not overwritten.
    if (m_CurrentBuffer != nullptr && m_CurrentBuffer->GetRefCount() == 1 && m_CurrentBuffer->m_Buffer != nullptr)
    {
        const GfxBufferDesc& desc = m_CurrentBuffer->m_Buffer->GetDesc();
        if (desc.size == size && desc.kind == kGfxBufferVertex && desc.usage == 1 && desc.extra == 0)
            return m_CurrentBuffer;
    }
    // The buffer about to be dropped may still be mapped for a job, or be
    // held by a queued node that draws it: end the write first.
    WaitForSkinnedVertexBuffer();
    // This gives up the renderer's own reference only; another holder keeps the old buffer alive.
    if (m_CurrentBuffer != nullptr)
        m_CurrentBuffer->UnrefAndDelete();
    GfxBufferDesc desc;
    desc.size = size;
    desc.kind = kGfxBufferVertex;
    desc.usage = 1;
    desc.extra = 0;
    m_CurrentBuffer = new SharedGfxBuffer(device->CreateBuffer(desc, nullptr, 0u));
    return m_CurrentBuffer;
}

// Gathers on the calling thread what the deformation job needs: bone matrices, blend weights,
// source vertices and channel layout. It also makes sure the output buffer exists. The caller owns
// the returned task. Null means that there is nothing to deform or no pose to be had. With a
// batcher the bone-matrix job starts only at the batcher's Kick.
SkinningTask* SkinnedMeshRenderer::PrepareSkinningTask(JobBatcher* batcher)
{
    // Cleared before the early returns, so a renderer that cannot be skinned does not keep the
    // request either.
    m_SkinOnNextFill = false;
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr || mesh->GetSubMeshCount() == 0 || mesh->GetVertexCount() == 0)
        return nullptr;
    const uint32_t b = mesh->GetBindPoseCount();
    const int32_t n = GetBlendChannelCount();
    bool skinned = false;
    if (b >= 1)
    {
        // The influences index the array of b matrices allocated below, so they are checked before
        // a task exists.
        if (!mesh->VerifyBoneIndices(static_cast<int32_t>(b)))
        {
            EngineLog("Bone influences do not match bones.", 0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
            return nullptr;
        }
        if (mesh->HasBoneInfluences())
        {
            // If the bind finds nothing either, skinned stays false and the mesh is still
            // prepared, with zero bones and only its blend shapes applied.
            if (m_Bones.empty() && m_SkeletonIndices.empty())
                BindToAnimator();
            skinned = !m_Bones.empty() || !m_SkeletonIndices.empty();
        }
    }
    SkinningTask* task = NewSkinningTask(skinned ? static_cast<int32_t>(b) : 0, n);
    task->vertexCount = static_cast<int32_t>(mesh->GetVertexCount());
    if (skinned)
    {
        task->bonesPerVertex = GetEffectiveBonesPerVertex();
        task->boneInfluences = mesh->GetSkin(task->bonesPerVertex);
        if (!m_Bones.empty())
        {
            // The vertices are written relative to the root's rotation and position, scale left
            // in. That matches the tracker, which gives a skinned renderer a world matrix without
            // scale; both have to change together.
            Transform* root = GetRootTransform();
            const Matrix4x4f rootMatrix =
                root != nullptr ? root->GetWorldToLocalRigidMatrix() : Matrix4x4f().MakeIdentity();
            if (!CalculateBoneMatrices(rootMatrix, mesh->GetBindPoses(), task->boneMatrices, b))
            {
                ReleaseSkinningTask(task);
                return nullptr;
            }
        }
        else
        {
            AnimatorBoneMatrixJob* job = NewAnimatorBoneMatrixJob(*this, task->boneMatrices, b, true, 0);
            if (job == nullptr)
            {
                // Without the animation module's bone matrices there is no
                // pose to draw; say so once instead of vanishing silently.
                if (!m_LoggedAnimatorSkinning)
                {
                    m_LoggedAnimatorSkinning = true;
                    EngineLog("Animator skeleton skinning needs an Avatar; the renderer is not drawn", 0, __FILE__,
                              __LINE__, kLogModeWarning, GetInstanceID());
                }
                ReleaseSkinningTask(task);
                return nullptr;
            }
            IAnimation* animation = ModuleRegistry::Animation();
            // The bone matrices are derived from the Animator's pose, so their job may start only
            // after the evaluation behind this fence.
            const JobSyncPoint dependency = animation->GetEvaluationFence(*GetBoundAnimator());
            if (batcher != nullptr)
                batcher->Submit(m_BoneMatrixSyncPoint, animation->GetAnimatorBoneMatrixHook(), job, dependency);
            else
                SubmitJobAfter(m_BoneMatrixSyncPoint, animation->GetAnimatorBoneMatrixHook(), job, dependency, 0);
            // Copied after the submission, which is what sets it. The skinning job thereby gets
            // the point at which boneMatrices is filled.
            task->boneMatrixSyncPoint = m_BoneMatrixSyncPoint;
        }
    }
    if (n > 0)
    {
        // The weights are copied into the task, so later changes on the renderer do not reach a
        // running job. The blend shapes are only pointed to.
        std::memcpy(task->blendWeights, m_BlendShapeWeights.data(), sizeof(float) * size_t(n));
        task->blendShapes = &mesh->GetBlendShapes();
    }
    const VertexData& vertices = mesh->GetVertexData();
    const StreamInfo& stream = vertices.GetStream(0);
    // The source starts at the first vertex of stream 0. The output has the same stride, so the
    // channel offsets below hold for both.
    task->source = vertices.GetData() + stream.offset;
    task->sourceStride = stream.stride;
    task->destinationStride = stream.stride;
    // ScheduleSkinning and WriteThroughDevice read m_CurrentBuffer, so it has to be made here. The
    // result is not tested because the callers check the buffer before they use it.
    EnsureSkinnedVertexBuffer();
    const ChannelInfo& normal = vertices.GetChannel(kChannelNormal);
    const ChannelInfo& tangent = vertices.GetChannel(kChannelTangent);
    // Only the channels of stream 0 are deformed; the rest is drawn from the
    // mesh's own buffers.
    task->hasNormals = normal.dimension != 0 && normal.stream == 0 ? 1 : 0;
    task->normalOffset = normal.offset;
    task->hasTangents = tangent.dimension != 0 && tangent.stream == 0 ? 1 : 0;
    task->tangentOffset = tangent.offset;
    return task;
}

// A variant without source pointer, strides, channel offsets or output buffer. Matrices are
// relative to the given rootMatrix, and Animator bones are computed at once instead of in a job,
// so no sync point is set. Null tells TakeSkinningSnapshot to fall back to the undeformed
// skeleton.
SkinningTask* SkinnedMeshRenderer::PrepareSkinningTaskWithRootMatrix(const Matrix4x4f& rootMatrix)
{
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr)
        return nullptr;
    const uint32_t b = mesh->GetBindPoseCount();
    const int32_t n = GetBlendChannelCount();
    bool bonesApply = b > 0 && mesh->HasBoneInfluences();
    if (bonesApply && m_Bones.empty() && m_SkeletonIndices.empty())
        BindToAnimator();
    bonesApply = bonesApply && (!m_Bones.empty() || !m_SkeletonIndices.empty());
    if (bonesApply && !mesh->VerifyBoneIndices(static_cast<int32_t>(b)))
        return nullptr;
    // Room for b matrices is taken even when the bones do not apply; bonesPerVertex and
    // boneInfluences are then left as NewSkinningTask set them.
    SkinningTask* task = NewSkinningTask(static_cast<int32_t>(b), n);
    task->vertexCount = static_cast<int32_t>(mesh->GetVertexCount());
    if (bonesApply)
    {
        task->bonesPerVertex = GetEffectiveBonesPerVertex();
        task->boneInfluences = mesh->GetSkin(task->bonesPerVertex);
        if (!CalculateBoneMatrices(rootMatrix, b != 0 ? mesh->GetBindPoses() : nullptr, task->boneMatrices, b))
        {
            ReleaseSkinningTask(task);
            return nullptr;
        }
    }
    if (n > 0)
    {
        std::memcpy(task->blendWeights, m_BlendShapeWeights.data(), sizeof(float) * size_t(n));
        task->blendShapes = &mesh->GetBlendShapes();
    }
    return task;
}

// Captures the pose and blend weights of this moment together with the mesh data they belong to,
// so that vertices can be read later. Returns null only without a mesh.
SkinningSnapshot* SkinnedMeshRenderer::TakeSkinningSnapshot(const Matrix4x4f& matrix)
{
    Mesh* mesh = GetMesh();
    if (mesh == nullptr)
        return nullptr;
    // The preparation below works on m_CachedMesh, which can lag behind the assigned mesh.
    if (mesh != m_CachedMesh)
        UpdateCachedMesh();
    // Bones that cannot be posed (none resolves, influences naming bones the
    // mesh has no bind pose for) leave a snapshot without bones: the caller
    // then reads the vertices as the mesh stores them, blend shapes applied.
    SkinningTask* task = PrepareSkinningTaskWithRootMatrix(matrix);
    if (task == nullptr)
    {
        task = NewSkinningTask(0, GetBlendChannelCount());
        task->vertexCount = static_cast<int32_t>(mesh->GetVertexCount());
        if (task->blendChannelCount > 0)
            std::memcpy(task->blendWeights, m_BlendShapeWeights.data(),
                        sizeof(float) * size_t(task->blendChannelCount));
    }
    // Acquired for both kinds of task, since the snapshot reads its vertices from this data.
    task->keptMeshData = mesh->AcquireSharedData();
    return VELTO_NEW(SkinningSnapshot, kMemVertexData, task, mesh->GetBlendShapes());
}

// Files one record for RunAsyncBufferWrites and takes the task over. The caller provides room for
// one more entry in records; count grows by one unless the task is null, in which case only the
// previous write is ended.
void SkinnedMeshRenderer::ScheduleSkinning(SkinningTask* task, GfxDevice& device, AsyncBufferWriteRecord* records,
                                           uint32_t& count)
{
    // The renderer remembers a single fence, so the earlier write must be finished before the
    // field is overwritten.
    WaitForSkinnedVertexBuffer();
    if (task == nullptr)
        return;
    task->keptMeshData = m_CachedMesh->AcquireSharedData();
    m_PendingWriteFence = device.AllocateAsyncWriteFence();
    // A fence number means something only to the device that issued it, so the device's serial is
    // kept beside it.
    m_PendingWriteDevice = device.GetInstanceSerial();
    AsyncBufferWriteRecord& record = records[count++];
    // Resetting the slot leaves buffer and size at their defaults when there is no buffer to name
    // below.
    record = AsyncBufferWriteRecord();
    record.fence = m_PendingWriteFence;
    record.task = task;
    if (m_CurrentBuffer != nullptr && m_CurrentBuffer->m_Buffer != nullptr)
    {
        record.buffer = m_CurrentBuffer->m_Buffer;
        record.size = static_cast<int32_t>(m_CurrentBuffer->m_Buffer->GetDesc().size);
    }
}

// Ends the pending write of this renderer, if there is one. It is called before the buffer is
// replaced, remapped or scheduled again.
void SkinnedMeshRenderer::WaitForSkinnedVertexBuffer()
{
    if (m_PendingWriteFence == 0)
        return;
    const uint32_t fence = m_PendingWriteFence;
    // Cleared before waiting, so the fence is waited for once and a further call returns at once.
    m_PendingWriteFence = 0;
    // A device torn down since has ended the write itself.
    GfxDevice* device = CurrentGfxDevice();
    // If fence 7 was issued under serial 1 and the current device has serial 2, there is nothing
    // to wait for: 7 may belong to an unrelated write there.
    if (device != nullptr && device->GetInstanceSerial() == m_PendingWriteDevice)
        device->WaitAsyncBufferWrite(fence);
}

// Deforms on the calling thread and leaves the buffer complete on return. The task is used up in
// both outcomes, so the caller must not release it again.
bool SkinnedMeshRenderer::WriteSkinnedVertices(SkinningTask* task)
{
    WaitForSkinnedVertexBuffer();
    GfxDevice* device = CurrentGfxDevice();
    if (task == nullptr || device == nullptr || !WriteThroughDevice(*this, task, *device))
    {
        ReleaseSkinningTask(task);
        return false;
    }
    task->keptMeshData = m_CachedMesh->AcquireSharedData();
    // Buffer and size are read out first because the task is not touched again once
    // SkinningTaskJob has run.
    SharedGfxBuffer* buffer = m_CurrentBuffer;
    const size_t size = static_cast<size_t>(task->destinationSize);
    SkinningTaskJob(task);
    device->EndBufferWrite(buffer->m_Buffer, size);
    return true;
}

// Skins one renderer outside the per-frame batch, through the same records. The pending fence
// stays set on return, so whoever needs the finished buffer calls WaitForSkinnedVertexBuffer.
bool SkinnedMeshRenderer::SkinNow()
{
    SkinningTask* task = PrepareSkinningTask(nullptr);
    if (task == nullptr)
        return false;
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr || m_CurrentBuffer == nullptr || m_CurrentBuffer->m_Buffer == nullptr)
    {
        ReleaseSkinningTask(task);
        return false;
    }
    AsyncBufferWriteRecord record;
    uint32_t count = 0;
    ScheduleSkinning(task, *device, &record, count);
    device->RunAsyncBufferWrites(&SkinningTaskJob, &record, count);
    return true;
}

namespace
{
// The renderers the tracker holds as visible, with the tasks prepared for
// them (the Animator bone-matrix jobs batched and kicked once).
struct PreparedSkin
{
    SkinnedMeshRenderer* renderer;
    SkinningTask* task;
};

// False means that there is nothing to skin. On true, prepared holds only non-null tasks and a
// device exists; both callers rely on that when they dereference CurrentGfxDevice.
bool PrepareVisibleSkins(dynamic_array<PreparedSkin>& prepared)
{
    SkinnedMeshTracker* tracker = GetSkinnedMeshTracker();
    if (GetIsRenderingEnabledThisFrame() == 0 || tracker == nullptr || CurrentGfxDevice() == nullptr)
        return false;
    dynamic_array<SkinnedMeshRenderer*> visible(kMemTempAlloc);
    tracker->CollectVisible(visible);
    JobBatcher bones(0, kJobBatchNeverKick);
    for (SkinnedMeshRenderer* renderer : visible)
    {
        SkinningTask* task = renderer->PrepareSkinningTask(&bones);
        if (task != nullptr)
            prepared.PushBack({renderer, task});
    }
    // Kicked before the tasks are handed on, because their boneMatrixSyncPoint refers to jobs held
    // back in this batcher.
    bones.Kick();
    return !prepared.empty();
}
} // namespace

void SkinVisibleSkinnedMeshes()
{
    dynamic_array<PreparedSkin> prepared(kMemTempAlloc);
    if (!PrepareVisibleSkins(prepared))
        return;
    GfxDevice& device = *CurrentGfxDevice();
    // A few records live on the stack; a crowd takes a temporary block.
    constexpr size_t kStackRecords = 2000 / sizeof(AsyncBufferWriteRecord);
    AsyncBufferWriteRecord stackRecords[kStackRecords];
    dynamic_array<AsyncBufferWriteRecord> heapRecords(kMemTempAlloc);
    AsyncBufferWriteRecord* records = stackRecords;
    // If a record took 40 bytes, 50 would fit on the stack; 49 make 1967 and stay there, while 50
    // make 2007 and go to the heap. The switch thus comes before the stack array can overflow.
    if (prepared.size() * sizeof(AsyncBufferWriteRecord) + 7 >= 2000)
    {
        heapRecords.Resize(prepared.size());
        records = heapRecords.data();
    }
    uint32_t count = 0;
    for (const PreparedSkin& entry : prepared)
        entry.renderer->ScheduleSkinning(entry.task, device, records, count);
    // Run once after the loop, so all renderers share one submission.
    device.RunAsyncBufferWrites(&SkinningTaskJob, records, count);
}

// Does the same work but returns only when the jobs are done and the buffers are unmapped. No
// fence is left pending on the renderers.
void SkinVisibleSkinnedMeshesSynchronously()
{
    dynamic_array<PreparedSkin> prepared(kMemTempAlloc);
    if (!PrepareVisibleSkins(prepared))
        return;
    GfxDevice& device = *CurrentGfxDevice();
    // Holds what the unmapping needs, so that the task itself is not read after its job.
    struct Pending
    {
        SkinningTask* task;
        GfxBuffer* buffer;
        size_t size;
        JobSyncPoint done;
    };
    dynamic_array<Pending> pending(kMemTempAlloc);
    // Map every destination on this thread, deform in jobs, unmap here again.
    JobBatcher batcher(0, kJobBatchNeverKick);
    // The batcher is given a reference to pending.back().done. Reserving the full number keeps
    // later pushes from moving the elements it refers to.
    pending.Reserve(prepared.size());
    for (const PreparedSkin& entry : prepared)
    {
        // A write left over from the asynchronous path has to end before the same buffer is mapped
        // again.
        entry.renderer->WaitForSkinnedVertexBuffer();
        if (!WriteThroughDevice(*entry.renderer, entry.task, device))
        {
            ReleaseSkinningTask(entry.task);
            continue;
        }
        entry.task->keptMeshData = entry.renderer->GetCachedMesh()->AcquireSharedData();
        pending.PushBack({entry.task, entry.renderer->GetCurrentSkinnedBuffer()->m_Buffer,
                          static_cast<size_t>(entry.task->destinationSize), JobSyncPoint()});
        batcher.Submit(pending.back().done, &SkinningTaskJob, entry.task, JobSyncPoint());
    }
    batcher.Kick();
    for (Pending& entry : pending)
    {
        // The job writes into the mapped memory, so the buffer may be unmapped only after its own
        // sync point.
        WaitJobSyncPoint(entry.done);
        device.EndBufferWrite(entry.buffer, entry.size);
    }
}
