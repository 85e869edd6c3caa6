/*
 * Draws a mesh deformed by bones and blend shapes, and keeps its bounds, Animator link and skinned
 * vertex buffers consistent with each other. Setters store references and then tell the tracker or
 * mark the transform dirty, and UpdateTransformInfo later turns the root transform and the bones
 * into matrices and boxes. FillRenderNode skins when the current buffer is missing or stale, then
 * queues a node holding references to the mesh data and both buffers. The current and previous
 * buffers change places between frames to give motion vectors. Jobs may still be using buffers,
 * blend shapes or skeleton indices, so the matching wait must come before any of these is replaced
 * or freed.
 */
#include "Runtime/renderers/SkinnedMeshRenderer.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Mono/IAnimation.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/Mono/PlayerLoop.h"
#include "Runtime/camera/RenderNodeQueue.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Hashing/Crc32.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/graphics/mesh/MeshDrawRecord.h"
#include "Runtime/graphics/mesh/MeshVertexFormat.h"
#include "Runtime/graphics/mesh/SharedMeshRenderingData.h"
#include "Runtime/objects/ClassRegistry.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/renderers/BlendshapePropertyBinding.h"
#include "Runtime/renderers/QualitySettings.h"
#include "Runtime/renderers/RendererUpdateManager.h"
#include "Runtime/renderers/SkinnedMeshTracker.h"
#include "Runtime/serialize/FieldRenameTable.h"

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(SkinnedMeshRenderer, "SkinnedMeshRenderer", "", 137, kClassFlagsNone,
                                            &SkinnedMeshRenderer::InitializeClass,
                                            &SkinnedMeshRenderer::PostInitializeClass,
                                            &SkinnedMeshRenderer::CleanupClass)

namespace
{
// The event code that OnAnimatorEvent handles in the same way as the Animator's destruction.
constexpr int32_t kAnimatorEventBindingsTornDown = 3;

const BlendshapePropertyBinding& GetBlendshapePropertyBinding()
{
    // Built on the first call and kept for the life of the process, because PostInitializeClass
    // hands its address to the animation module.
    static const BlendshapePropertyBinding s_Binding;
    return s_Binding;
}

// What a skinned node carries to its draw: the mesh's data and both skinned
// buffers, each referenced, so replacing the renderer's buffers never alters a
// queued draw.
struct SkinnedDrawRecord
{
    MeshDrawRecord mesh;
    SharedGfxBuffer* current = nullptr;
    SharedGfxBuffer* previous = nullptr;

    // Either buffer may be null. Each one that is not null gains a reference here, which the
    // destructor gives back.
    SkinnedDrawRecord(Mesh& source, SharedGfxBuffer* currentBuffer, SharedGfxBuffer* previousBuffer)
        : mesh(source)
        , current(currentBuffer)
        , previous(previousBuffer)
    {
        if (current != nullptr)
            current->AddRef();
        if (previous != nullptr)
            previous->AddRef();
    }
    ~SkinnedDrawRecord()
    {
        if (current != nullptr)
            current->UnrefAndDelete();
        if (previous != nullptr)
            previous->UnrefAndDelete();
    }
};

// Common body of both draw callbacks. A node without a record or a filled device buffer draws
// nothing. A motion-vector draw with no previous buffer still goes ahead, without the extra
// stream.
void DrawSkinnedNode(RenderNodeQueue& queue, uint32_t nodeIndex, uint32_t passResult, uint32_t subMesh,
                     bool motionVectors)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    const auto* record = static_cast<const SkinnedDrawRecord*>(node.customData);
    GfxDevice* device = CurrentGfxDevice();
    if (record == nullptr || device == nullptr || record->current == nullptr || record->current->m_Buffer == nullptr)
        return;
    // The skinned copy of stream 0 replaces the mesh's own; last frame's copy
    // is the extra stream of the motion-vector draw.
    GfxBuffer* previous = motionVectors && record->previous != nullptr ? record->previous->m_Buffer : nullptr;
    MeshBuffers buffers;
    DrawRange range;
    if (!record->mesh.GetSubMeshDrawRange(passResult, subMesh, buffers, range, false, record->current->m_Buffer,
                                          previous) ||
        buffers.streamCount == 0)
        return;
    // Applied only once the draw is certain, so a node skipped above leaves the device's shader
    // properties untouched.
    if (node.settings.propertyBlock != nullptr)
        device->SetShaderPropertiesCopied(*static_cast<const ShaderPropertySheet*>(node.settings.propertyBlock));
    device->DrawBuffers(buffers.indexBuffer, buffers.streams, buffers.streamCount, &range, 1, buffers.declaration,
                        passResult);
}

void DrawSkinnedMeshNode(RenderNodeQueue& queue, uint32_t nodeIndex, uint32_t passResult, uint32_t subMesh)
{
    DrawSkinnedNode(queue, nodeIndex, passResult, subMesh, false);
}

void DrawSkinnedMeshNodeWithMotionVectors(RenderNodeQueue& queue, uint32_t nodeIndex, uint32_t passResult,
                                          uint32_t subMesh)
{
    DrawSkinnedNode(queue, nodeIndex, passResult, subMesh, true);
}

// The record was built by placement new in the fill item's buffer, so only its destructor runs
// here and the memory is not freed. Skipping this call would leak the references to the mesh data
// and the skinned buffers. Clearing the pointer makes a second call do nothing.
void SkinnedNodeCleanup(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    if (auto* record = static_cast<SkinnedDrawRecord*>(node.customData))
        record->~SkinnedDrawRecord();
    node.customData = nullptr;
}

// CRC-32 (reflected 0x04C11DB7, all-ones start, inverted result).
uint32_t HashText(const core::string& text)
{
    return Crc32End(Crc32Update(Crc32Begin(), text.c_str(), text.size()));
}

} // namespace

// ---- Construction and the object operations ----

SkinnedMeshRenderer::SkinnedMeshRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Renderer(kRendererSkinnedMesh, label, mode)
    , m_Bones(label)
    , m_BlendShapeWeights(label)
    , m_SkeletonIndices(label)
{
    m_MeshUser.owner = this;
}

SkinnedMeshRenderer::~SkinnedMeshRenderer()
{
    // The Animator keeps a callback to this renderer until it is told.
    UnbindAnimator();
    // UnbindAnimator returns early when nothing is bound, so a bone matrix job started without an
    // Animator has to be waited for here.
    if (m_BoneMatrixSyncPoint.group != nullptr)
        WaitJobSyncPoint(m_BoneMatrixSyncPoint);
    m_MeshUser.Unlink();
    ReleaseSkinnedBuffers();
}

// One body serves each kind of transfer. Field order and the align calls shape the stored layout,
// so moving either changes how data is read by transfers that go by position.
template <typename TransferFunction>
void SkinnedMeshRenderer::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    if constexpr (std::is_same_v<TransferFunction, IDRemapTransfer>)
    {
        // Remapping IDs concerns object references only, so the plain values and the alignment are
        // skipped. A new reference field has to be added both here and in the full list below.
        TransferField(transfer, "m_Mesh", m_Mesh);
        TransferField(transfer, "m_Bones", m_Bones);
        TransferField(transfer, "m_RootBone", m_RootBone);
        return;
    }
    TransferSetVersion(transfer, 2);
    TransferField(transfer, "m_Quality", m_Quality);
    TransferField(transfer, "m_UpdateWhenOffscreen", m_UpdateWhenOffscreen);
    TransferField(transfer, "m_SkinnedMotionVectors", m_SkinnedMotionVectors);
    TransferAlign(transfer);
    TransferField(transfer, "m_Mesh", m_Mesh);
    TransferField(transfer, "m_Bones", m_Bones);
    TransferAlign(transfer);
    TransferField(transfer, "m_BlendShapeWeights", m_BlendShapeWeights);
    TransferField(transfer, "m_RootBone", m_RootBone);
    TransferField(transfer, "m_AABB", m_AABB);
    TransferField(transfer, "m_DirtyAABB", m_DirtyAABB);
    TransferAlign(transfer);
}
VELTO_IMPLEMENT_TRANSFERS(SkinnedMeshRenderer)

void SkinnedMeshRenderer::InitializeClass()
{
    CreateSkinnedMeshTracker();
    MessageRegistry& registry = GetMessageRegistry();
    registry.RegisterHandler(
        GetClassInfoStatic(), kOnDidModifyMesh,
        [](Object* receiver, int32_t, MessageData&) { static_cast<SkinnedMeshRenderer*>(receiver)->OnMeshModified(); },
        kOnDidModifyMesh.GetParameterClass());
    registry.RegisterHandler(
        GetClassInfoStatic(), kOnDidModifyMeshDelete,
        [](Object* receiver, int32_t, MessageData&) { static_cast<SkinnedMeshRenderer*>(receiver)->OnMeshDeleted(); },
        kOnDidModifyMeshDelete.GetParameterClass());
    // TransferFields knows the mesh as m_Mesh; data stored under m_LodMesh reaches the same field
    // through this rename.
    RegisterFieldRename("SkinnedMeshRenderer", "m_LodMesh", "m_Mesh");
    RegisterFieldRename("SkinnedMeshRenderer", "m_Animation", "m_DisableAnimationWhenOffscreen");
    // No node callbacks of its own: nodes are filled on the main thread, where
    // a renderer that became visible can be skinned at once.
    RegisterRenderNodeCallbacks(kRendererSkinnedMesh, nullptr, nullptr, nullptr, nullptr);
    RegisterSkinnedMeshTrackerUpdates();
    SetPlayerLoopSlot(kSkinnedMeshPlayerLoopSlot, &SkinVisibleSkinnedMeshes);
}

void SkinnedMeshRenderer::PostInitializeClass()
{
    // The animation module is optional. Without it the class still works, but no binding for blend
    // shape weights is registered.
    if (IAnimation* animation = ModuleRegistry::Animation())
        animation->RegisterBinding(GetClassInfoStatic(), kBlendShapeBindingCustomType, &GetBlendshapePropertyBinding());
}

void SkinnedMeshRenderer::CleanupClass()
{
    // The loop slot is emptied before the tracker goes, so the player loop cannot start skinning
    // on a destroyed tracker.
    SetPlayerLoopSlot(kSkinnedMeshPlayerLoopSlot, nullptr);
    DestroySkinnedMeshTracker();
}

// Does the same work as the destructor, but while the object is still whole. The destructor then
// finds no Animator and no buffers left to release.
void SkinnedMeshRenderer::CleanupBeforeDestroy()
{
    UnbindAnimator();
    m_MeshUser.Unlink();
    ReleaseSkinnedBuffers();
    Super::CleanupBeforeDestroy();
}

void SkinnedMeshRenderer::OnLoaded(int32_t loadMode)
{
    Super::OnLoaded(loadMode);
    // Resolves the loaded reference first, so that the tracker refresh that follows sees the new
    // mesh and not the one cached before loading.
    UpdateCachedMesh();
    if (SkinnedMeshTracker* tracker = GetSkinnedMeshTracker())
        tracker->RefreshRenderer(*this);
    if (m_PreviousBuffer != nullptr)
    {
        // A swap may have moved a pending write into the previous buffer, so the write must finish
        // before that buffer is released. Without a previous buffer the next motion-vector draw
        // has no stale positions to compare with.
        WaitForSkinnedVertexBuffer();
        m_PreviousBuffer->UnrefAndDelete();
        m_PreviousBuffer = nullptr;
    }
}

void SkinnedMeshRenderer::Reset()
{
    Super::Reset();
    if (SkinnedMeshTracker* tracker = GetSkinnedMeshTracker())
        tracker->MarkDirty(*this);
    m_Quality = 0;
    m_UpdateWhenOffscreen = false;
    m_SkinnedMotionVectors = true;
    m_AABB = AABB::Zero();
}

void SkinnedMeshRenderer::Deactivate(int32_t mode)
{
    Super::Deactivate(mode);
    UnbindAnimator();
}

void SkinnedMeshRenderer::BecameVisible()
{
    Super::BecameVisible();
    // Makes the next FillRenderNode skin at once, even when a buffer exists, since its contents
    // may date from before the renderer went out of view.
    m_SkinOnNextFill = true;
    // Bounds that follow the bones or a separate root bone may have moved while unseen, so they
    // are worked out again.
    if (m_UpdateWhenOffscreen || m_RootBone.GetInstanceID() != 0)
        MarkTransformDirty();
    if (SkinnedMeshTracker* tracker = GetSkinnedMeshTracker())
        tracker->SetVisible(*this, true);
}

void SkinnedMeshRenderer::BecameInvisible()
{
    Super::BecameInvisible();
    if (SkinnedMeshTracker* tracker = GetSkinnedMeshTracker())
        tracker->SetVisible(*this, false);
}

void SkinnedMeshRenderer::OnAddedToScene()
{
    if (SkinnedMeshTracker* tracker = GetSkinnedMeshTracker())
        tracker->Add(*this);
}

void SkinnedMeshRenderer::OnRemovedFromScene()
{
    if (SkinnedMeshTracker* tracker = GetSkinnedMeshTracker())
        tracker->Remove(*this);
}

void SkinnedMeshRenderer::StorePreviousFrameMatrix()
{
    // Calls BaseRenderer directly, not Super. The swap then makes the positions just drawn the
    // previous ones and leaves the older buffer to be overwritten.
    BaseRenderer::StorePreviousFrameMatrix();
    if (m_SkinnedMotionVectors)
        SwapSkinnedBuffers();
}

// ---- Mesh and blend shapes ----

Mesh* SkinnedMeshRenderer::GetMesh()
{
    // The stored reference may name another class: cast from the object.
    return ObjectCast<Mesh>(ResolveInstanceID(m_Mesh.GetInstanceID()));
}

// The reference is resolved before the tracker is told, so the tracker finds the new mesh in the
// cache.
void SkinnedMeshRenderer::SetMesh(int32_t meshInstanceID)
{
    m_Mesh.SetInstanceID(meshInstanceID);
    UpdateCachedMesh();
    if (SkinnedMeshTracker* tracker = GetSkinnedMeshTracker())
        tracker->MarkDirty(*this);
}

void SkinnedMeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = GetMesh();
    if (mesh != m_CachedMesh)
    {
        // A pending job reads the old mesh's blend shapes.
        WaitForSkinnedVertexBuffer();
        m_CachedMesh = mesh;
        MarkTransformDirty();
        // The one user link leaves the old mesh before it joins the new one; it carries the mesh's
        // modify and delete notices to a single mesh at a time.
        m_MeshUser.Unlink();
        if (mesh != nullptr)
            mesh->AddUser(m_MeshUser);
    }
    // Read again even when the mesh is the same object, because its channels may have changed
    // since the last call.
    m_BlendShapeChannelCount = m_CachedMesh != nullptr ? m_CachedMesh->GetBlendShapeChannelCount() : 0;
    // The skeleton indices were mapped from the cached mesh's bone names, so they cannot outlive a
    // mesh update. BindToAnimator has to build them again.
    UnbindAnimator();
}

void SkinnedMeshRenderer::OnMeshModified()
{
    WaitForSkinnedVertexBuffer();
    if (SkinnedMeshTracker* tracker = GetSkinnedMeshTracker())
        tracker->MarkDirty(*this);
    // Only the channel count follows the mesh; the weight array keeps its size. The two can
    // therefore differ, which is why the getters below take the smaller one.
    m_BlendShapeChannelCount = m_CachedMesh != nullptr ? m_CachedMesh->GetBlendShapeChannelCount() : 0;
}

void SkinnedMeshRenderer::OnMeshDeleted()
{
    // The job reads the mesh's blend shapes, which go with the mesh.
    WaitForSkinnedVertexBuffer();
    if (SkinnedMeshTracker* tracker = GetSkinnedMeshTracker())
        tracker->MarkDirty(*this);
    // From here FillRenderNode returns -1 and adds no node, until UpdateCachedMesh finds a mesh
    // again.
    m_CachedMesh = nullptr;
    m_BlendShapeChannelCount = 0;
}

float SkinnedMeshRenderer::GetBlendShapeWeight(uint32_t index) const
{
    // With 3 stored weights and 5 channels, index 3 reads as 0. With 5 weights and 3 channels,
    // index 4 also reads as 0, although a value is stored there.
    const uint64_t limit = std::min<uint64_t>(m_BlendShapeWeights.size(), m_BlendShapeChannelCount);
    return index < limit ? m_BlendShapeWeights[index] : 0.0f;
}

void SkinnedMeshRenderer::SetBlendShapeWeight(int32_t index, float value)
{
    // Unsigned: a negative index from a clip or script is refused like one
    // past the end instead of writing before the array.
    if (static_cast<uint32_t>(index) >= m_BlendShapeChannelCount)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError, "Array index (%d) is out of bounds (size=%d)", index,
                        static_cast<int32_t>(m_BlendShapeChannelCount));
        return;
    }
    // The array grows on demand, straight to the full channel count. With 5 channels and no
    // weights yet, setting index 2 creates 5 entries, and the other four are 0.
    if (static_cast<uint32_t>(index) >= m_BlendShapeWeights.size())
        m_BlendShapeWeights.ResizeFill(m_BlendShapeChannelCount, 0.0f);
    m_BlendShapeWeights[static_cast<uint32_t>(index)] = value;
}

// Counts the channels up to the last one with a visible weight, so trailing zeros cost nothing.
// Weights 0, 50, 0, 0 on a four-channel mesh give 2: the leading zero still counts because
// channels are addressed by position.
int32_t SkinnedMeshRenderer::GetBlendChannelCount() const
{
    int32_t n = static_cast<int32_t>(std::min<uint64_t>(m_BlendShapeWeights.size(), m_BlendShapeChannelCount));
    // The negated comparison also drops a trailing weight that is not a number, which a plain "<="
    // test would keep.
    while (n > 0 && !(m_BlendShapeWeights[uint32_t(n - 1)] > 0.0001f))
        --n;
    return n;
}

// ---- Skeleton ----

Transform* SkinnedMeshRenderer::GetRootTransform() const
{
    // A root bone that is not loaded is not loaded for this: the own transform
    // places the renderer meanwhile.
    if (m_RootBone.GetInstanceID() != 0)
        if (auto* root = ObjectCast<Transform>(FindInstanceIDInMemory(m_RootBone.GetInstanceID())))
            return root;
    return GetEffectiveTransform();
}

// Only the ID is kept. GetRootTransform looks it up on each call, so a bone that loads later takes
// effect without another call here.
void SkinnedMeshRenderer::SetRootBone(int32_t transformInstanceID)
{
    m_RootBone.SetInstanceID(transformInstanceID);
    if (SkinnedMeshTracker* tracker = GetSkinnedMeshTracker())
        tracker->RefreshRenderer(*this);
    MarkTransformDirty();
}

// Unbinds first, because an explicit bone list and an Animator mapping exclude each other. A count
// of 0 empties the list, and IsAnimatorDriven then holds again for a mesh with bind poses.
void SkinnedMeshRenderer::SetBones(const int32_t* transformInstanceIDs, uint32_t count)
{
    UnbindAnimator();
    m_Bones.Resize(count);
    for (uint32_t i = 0; i < count; ++i)
        m_Bones[i].SetInstanceID(transformInstanceIDs[i]);
    if (SkinnedMeshTracker* tracker = GetSkinnedMeshTracker())
        tracker->MarkDirty(*this);
    MarkTransformDirty();
}

void SkinnedMeshRenderer::SetUpdateWhenOffscreen(bool on)
{
    m_UpdateWhenOffscreen = on;
    // The flag selects how UpdateTransformInfo derives the bounds, so both the tracker's view and
    // the transform data must be refreshed.
    if (SkinnedMeshTracker* tracker = GetSkinnedMeshTracker())
        tracker->RefreshRenderer(*this);
    MarkTransformDirty();
}

void SkinnedMeshRenderer::SetLocalBoundsExplicit(const AABB& bounds)
{
    m_AABB = bounds;
    // With the dirty flag cleared, UpdateTransformInfo keeps this box instead of computing one
    // from the mesh or the bones.
    m_DirtyAABB = false;
    if (SkinnedMeshTracker* tracker = GetSkinnedMeshTracker())
        tracker->SetCachedBounds(*this, bounds);
    MarkTransformDirty();
}

// True when the mesh expects bones but none were assigned, so their matrices have to come from an
// Animator's skeleton.
bool SkinnedMeshRenderer::IsAnimatorDriven() const
{
    return m_Bones.empty() && m_CachedMesh != nullptr && m_CachedMesh->GetBindPoseCount() != 0;
}

void SkinnedMeshRenderer::OnAnimatorEvent(void* userData, Object*, int32_t eventCode)
{
    // An Animator destroyed without tearing its bindings down first must not
    // leave the renderer holding it.
    if (eventCode == kAnimatorEventBindingsTornDown || eventCode == kObjectEventDestroy)
        static_cast<SkinnedMeshRenderer*>(userData)->UnbindAnimator();
}

// Finds an Animator on this object or its parents and maps the mesh's bone name hashes to skeleton
// indices. The renderer counts as bound only if every step succeeds; each early return leaves
// m_BoundAnimator null.
void SkinnedMeshRenderer::BindToAnimator()
{
    UnbindAnimator();
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr)
        return;
    // The mapping below reads one hash per bind pose, so a shorter hash array would be read past
    // its end.
    if (mesh->GetBoneNameHashes().size() != mesh->GetBindPoseCount())
    {
        EngineLog("Bones do not match bindpose.", 0, __FILE__, __LINE__, kLogModeError, mesh->GetInstanceID());
        return;
    }
    GameObject* gameObject = GetGameObject();
    const RuntimeClassInfo* animatorClass = FindClassByID(kAnimatorClassID);
    IAnimation* animation = ModuleRegistry::Animation();
    if (gameObject == nullptr || animatorClass == nullptr || animation == nullptr)
        return;
    Velto::Component* found = FindComponentInParents(*gameObject, animatorClass);
    if (found == nullptr)
        return;
    auto* animator = reinterpret_cast<Animator*>(found); // the animation module's view of the component
    // The earlier UnbindAnimator waits only if an Animator was bound. A job still running could
    // read the index array while it is resized below.
    if (m_BoneMatrixSyncPoint.group != nullptr)
        WaitJobSyncPoint(m_BoneMatrixSyncPoint);
    // Index 0 stands when the Animator sits on this very object; otherwise the root has to be
    // looked up by name hash.
    int16_t rootIndex = 0;
    if (found->GetGameObject() != gameObject)
    {
        // The mesh's own root hash is preferred. If it is 0, the hash of this transform's path
        // below the Animator takes its place, and a second 0 gives up the binding.
        uint32_t rootHash = mesh->GetRootBoneNameHash();
        if (rootHash == 0)
        {
            Transform* animatorTransform = found->GetGameObject()->GetTransform();
            Transform* own = GetEffectiveTransform();
            if (animatorTransform == nullptr || own == nullptr)
                return;
            rootHash = HashText(own->GetPathRelativeTo(animatorTransform));
            if (rootHash == 0)
                return;
        }
        const int32_t hash = static_cast<int32_t>(rootHash);
        if (!animation->MapBonesToSkeleton(*animator, &hash, 1, &rootIndex))
            return;
        // The animation module may have torn the renderer down meanwhile.
        if (m_CachedMesh != mesh)
            return;
    }
    m_RootSkeletonIndex = rootIndex;
    const uint32_t count = mesh->GetBindPoseCount();
    m_SkeletonIndices.Resize(count);
    const auto* hashes = reinterpret_cast<const int32_t*>(mesh->GetBoneNameHashes().data());
    if (!animation->MapBonesToSkeleton(*animator, hashes, count, m_SkeletonIndices.data()))
    {
        // Partly written indices must not be left behind: with no bound Animator, UnbindAnimator
        // would return before clearing them.
        m_SkeletonIndices.Clear();
        return;
    }
    // Set last, together with the callback, so that UnbindAnimator removes a callback exactly when
    // one was added.
    m_BoundAnimator = found;
    found->AddEventCallback(&SkinnedMeshRenderer::OnAnimatorEvent, this);
}

void SkinnedMeshRenderer::UnbindAnimator()
{
    if (m_BoundAnimator == nullptr)
        return;
    m_BoundAnimator->RemoveEventCallback(&SkinnedMeshRenderer::OnAnimatorEvent, this);
    // Jobs read the skeleton indices, so they must finish before the array is cleared.
    if (m_BoneMatrixSyncPoint.group != nullptr)
        WaitJobSyncPoint(m_BoneMatrixSyncPoint);
    m_SkeletonIndices.Clear();
    m_BoundAnimator = nullptr;
}

// The renderer's own m_Quality wins, 0 defers to the current quality level, and without quality
// settings one bone per vertex is used.
int32_t SkinnedMeshRenderer::GetEffectiveBonesPerVertex() const
{
    if (m_Quality != 0)
        return m_Quality;
    if (QualitySettings* quality = GetQualitySettings())
        return quality->GetCurrentLevel().blendWeights;
    return 1;
}

// ---- Nodes ----

int32_t SkinnedMeshRenderer::FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillItem& item)
{
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr)
        return -1;
    // Pending mesh changes reach the device buffers before the record below captures the mesh's
    // data.
    if (mesh->GetChangeFlags() != 0)
        mesh->UpdateDeviceBuffers();
    if (m_SkinOnNextFill || m_CurrentBuffer == nullptr || m_CurrentBuffer->m_Buffer == nullptr)
    {
        if (!SkinNow())
            return -1;
    }
    // The node draws the buffers as they are: the frame's write must have
    // landed and the buffer be unmapped first.
    WaitForSkinnedVertexBuffer();
    // A negative index means that no node was added, so nothing may be attached and no references
    // are taken.
    const int32_t index = FillRenderNodeDefault(queue, item);
    if (index < 0)
        return index;
    RenderNode& node = queue.GetNode(static_cast<uint32_t>(index));
    node.staticBatchKey = static_cast<int32_t>(mesh->GetMeshID());
    void* memory = item.buffer->Allocate(sizeof(SkinnedDrawRecord));
    // The record takes its own references, so later swaps or releases by the renderer do not
    // affect this node. SkinnedNodeCleanup gives them back.
    node.customData = new (memory) SkinnedDrawRecord(*mesh, m_CurrentBuffer, m_PreviousBuffer);
    node.customRender = &DrawSkinnedMeshNode;
    node.drawCallbacks[0] = &DrawSkinnedMeshNodeWithMotionVectors;
    node.drawCallbacks[1] = nullptr;
    node.cleanup = &SkinnedNodeCleanup;
    node.batchingKey[0] = 0;
    node.batchingKey[1] = 0;
    // Both branches write the flag, so whatever the default fill left there is overridden.
    if (m_SkinnedMotionVectors)
        node.settings.flags |= kRendererHasPreviousPositions;
    else
        node.settings.flags &= ~kRendererHasPreviousPositions;
    return index;
}

// Drops only the renderer's references; a buffer still used by a queued node lives until that
// node's cleanup. The pointers are cleared, so a second call has nothing to release.
void SkinnedMeshRenderer::ReleaseSkinnedBuffers()
{
    WaitForSkinnedVertexBuffer();
    if (m_CurrentBuffer != nullptr)
        m_CurrentBuffer->UnrefAndDelete();
    if (m_PreviousBuffer != nullptr)
        m_PreviousBuffer->UnrefAndDelete();
    m_CurrentBuffer = nullptr;
    m_PreviousBuffer = nullptr;
}

void SkinnedMeshRenderer::SwapSkinnedBuffers()
{
    // Job workers swap too (the tracker's cached refresh), so no device call
    // here: a write still pending moves with its buffer, and the fence stays
    // the renderer's, waited for before either buffer is drawn or freed.
    std::swap(m_CurrentBuffer, m_PreviousBuffer);
}

// ---- Bounds and transform refresh ----

bool SkinnedMeshRenderer::CalculateBoneBounds(const Matrix4x4f* boneMatrices, uint32_t count, MinMaxAABB& out)
{
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr || !mesh->VerifyBoneIndices(static_cast<int32_t>(count)))
        return false;
    // Holds one box per bone, which the loop indexes like the matrices, so fewer boxes than
    // matrices is a failure.
    const dynamic_array<MinMaxAABB>& boxes = mesh->GetBoneBounds();
    if (boxes.size() < count)
        return false;
    out = MinMaxAABB();
    for (uint32_t i = 0; i < count; ++i)
    {
        const MinMaxAABB& box = boxes[i];
        // A bone that moves no vertices keeps its inverted infinite box. Its centre would be
        // infinity minus infinity, which is not a number and would spoil the whole result.
        if (box.m_Min.x == MinMaxAABB::kInfinity || box.m_Max.x == -MinMaxAABB::kInfinity)
            continue;
        AABB moved;
        // The box is turned into centre and half size. A box from (1, 0, 0) to (3, 4, 2) gives
        // centre (2, 2, 1) and half size (1, 2, 1).
        TransformAxisAlignedBox(AABB((box.m_Min + box.m_Max) * 0.5f, (box.m_Max - box.m_Min) * 0.5f), boneMatrices[i],
                                moved);
        out.Encapsulate(moved.GetMin());
        out.Encapsulate(moved.GetMax());
    }
    // No bone with vertices leaves nothing to bound: report failure rather
    // than a box whose centre is not a number.
    return out.m_Min.x <= out.m_Max.x;
}

// Expresses the bone matrices relative to the root, so the box does not change as the whole
// skeleton moves and can be kept in m_AABB. Fails without a root or bind poses.
bool SkinnedMeshRenderer::CalculateRootRelativeBounds(MinMaxAABB& out)
{
    const uint32_t count = m_CachedMesh != nullptr ? m_CachedMesh->GetBindPoseCount() : 0;
    Transform* root = GetRootTransform();
    if (root == nullptr || count == 0)
        return false;
    dynamic_array<Matrix4x4f> matrices(kMemTempAlloc);
    matrices.Resize(count);
    if (!GetBoneMatricesRelativeTo(root->GetWorldToLocalMatrix(), matrices.data(), count))
        return false;
    return CalculateBoneBounds(matrices.data(), count, out);
}

// Fills m_Data with the world matrix, the transform type and both bounds. The box comes from the
// current bones, from a fresh calculation when m_AABB is dirty, or from the stored m_AABB. Without
// any root transform the old data stays.
void SkinnedMeshRenderer::UpdateTransformInfo()
{
    Transform* root = GetRootTransform();
    if (root == nullptr)
        return;
    Vector3f p;
    Quaternionf q;
    root->GetPositionAndRotation(p, q);
    const uint32_t t = root->GetTransformType();
    // A missing mesh counts as skinned, so the world matrix takes the form without scale until a
    // mesh arrives.
    const bool skinned = m_CachedMesh == nullptr || m_CachedMesh->HasBoneInfluences();
    Matrix4x4f world;
    uint32_t type;
    bool scaled;
    if (skinned || t == 0)
    {
        // Only rotation and position go into a skinned renderer's world matrix. The scaled flag
        // records that the rest of the root's transform was left out, so the local bounds can make
        // up for it below.
        world.FromRotationTranslation(q, p);
        type = t & 4u;
        scaled = t != 0;
    }
    else
    {
        world = root->GetLocalToWorldMatrix();
        type = t;
        scaled = false;
    }
    if (GetEffectiveBonesPerVertex() != 1)
        type |= 2u;
    m_Data.worldMatrix = world;
    m_Data.transformType = static_cast<int32_t>(type);

    // Measures the bones on every refresh and leaves m_AABB alone. If the matrices or the boxes
    // cannot be had, control falls through to the stored box.
    if (m_UpdateWhenOffscreen && skinned && m_CachedMesh != nullptr)
    {
        const uint32_t count = m_CachedMesh->GetBindPoseCount();
        dynamic_array<Matrix4x4f> matrices(kMemTempAlloc);
        matrices.Resize(count);
        MinMaxAABB box;
        if (count != 0 && GetBoneWorldMatrices(matrices.data(), count) &&
            CalculateBoneBounds(matrices.data(), count, box))
        {
            m_Data.worldBounds = AABB((box.m_Min + box.m_Max) * 0.5f, (box.m_Max - box.m_Min) * 0.5f);
            Matrix4x4f inverse;
            // The world box is carried back through the inverse of the scale-free matrix. Under
            // rotation the local box can be larger than a tight one, because it encloses an
            // already axis-aligned box.
            inverse.SetTRInverse(p, q);
            TransformAxisAlignedBox(m_Data.worldBounds, inverse, m_Data.localBounds);
            return;
        }
    }
    if (m_DirtyAABB)
    {
        if (m_CachedMesh != nullptr && !m_CachedMesh->HasBoneInfluences())
        {
            // Without bone influences the vertices stay where the mesh has them, so the mesh's own
            // box is exact and no bones are needed.
            m_AABB = m_CachedMesh->GetLocalAABB();
            m_DirtyAABB = false;
            if (SkinnedMeshTracker* tracker = GetSkinnedMeshTracker())
                tracker->SetCachedBounds(*this, m_AABB);
        }
        else
        {
            MinMaxAABB box;
            if (CalculateRootRelativeBounds(box))
            {
                m_AABB = AABB((box.m_Min + box.m_Max) * 0.5f, (box.m_Max - box.m_Min) * 0.5f);
                m_DirtyAABB = false;
                if (SkinnedMeshTracker* tracker = GetSkinnedMeshTracker())
                    tracker->SetCachedBounds(*this, m_AABB);
            }
            else
            {
                // The dirty flag stays set, so the next refresh tries again; until then the bounds
                // are a zero box.
                m_AABB = AABB::Zero();
            }
        }
    }
    m_Data.localBounds = m_AABB;
    if (t != 0)
    {
        const Matrix4x4f full = root->GetLocalToWorldMatrix();
        TransformAxisAlignedBox(m_AABB, full, m_Data.worldBounds);
        if (scaled)
        {
            // m_AABB is in the root's full space, but m_Data.worldMatrix has no scale, so the
            // scale must go into the local box. For an unrotated root at x = 10 with scale 2, a
            // box of half size 1 around the origin gets a world box at 10 with half size 2. The
            // relative matrix is then a plain scale by 2, and the local half size becomes 2 as
            // well.
            Matrix4x4f inverse;
            inverse.SetTRInverse(p, q);
            Matrix4x4f relative;
            MatrixProduct4x4(inverse, full, relative);
            TransformAxisAlignedBox(m_AABB, relative, m_Data.localBounds);
        }
    }
    else
    {
        TransformAxisAlignedBox(m_AABB, world, m_Data.worldBounds);
    }
}

void SkinnedMeshRenderer::UpdatePreviousFrameData(int32_t frameIndex, const Matrix4x4f& savedWorldMatrix)
{
    // A second call in the same frame must do nothing: another swap would put the old positions
    // back in the current buffer.
    if (frameIndex == m_UpdateStamp)
        return;
    // A stamp of -1 marks a renderer not yet updated. It has no earlier frame, so its previous
    // matrix equals its present one, which gives no motion, and its buffers are not swapped.
    m_Data.previousWorldMatrix = m_UpdateStamp == -1 ? m_Data.worldMatrix : savedWorldMatrix;
    if (m_SkinnedMotionVectors && m_UpdateStamp != -1)
        SwapSkinnedBuffers();
    m_UpdateStamp = frameIndex;
}
