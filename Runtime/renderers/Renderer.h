#pragma once
// Renderer: the abstract component every scene renderer derives from. It joins
// a game object's component (object model) with the render data cameras read
// (BaseRenderer), owns the material list, the enabled switch, sorting and
// static-batching data, and keeps itself registered in the CullingScene
// exactly while it is enabled and its game object is active. The scene's
// visibility results come back as "OnBecameVisible" / "OnBecameInvisible".
//
// Flag word (BaseRenderer::m_Data.settings.flags): 0-5 type, 6-7 cast
// shadows, 8 receive shadows, 10-11 motion vectors, 12 visible, 14-15
// reflection-probe usage, 16-17 light-probe usage; 18-23 start at 0.
// Main thread only.
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/culling/BaseRenderer.h"
#include "Runtime/objects/Component.h"
#include "Runtime/objects/serialize/ObjectPointerTransfers.h"
#include "Runtime/renderers/LODFade.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/transform/Transform.h"

class ShaderPropertySheet;
class ScriptMessageId;

using SceneHandle = int32_t;

extern ScriptMessageId kOnBecameVisible;
extern ScriptMessageId kOnBecameInvisible;

struct StaticBatchInfo
{
    uint16_t firstSubMesh = 0;
    uint16_t subMeshCount = 0;
};
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(StaticBatchInfo, "StaticBatchInfo", 4)

template <typename TTransfer>
void TransferValue(TTransfer& transfer, StaticBatchInfo& value)
{
    TransferField(transfer, "firstSubMesh", value.firstSubMesh);
    TransferField(transfer, "subMeshCount", value.subMeshCount);
}

// The LOD group record that lists renderers per level. No component of this
// system fills one; tests and a later LOD group build them.

// Codes a renderer raises through its object event list (beside the object
// model's destroy event, 2).
enum RendererEventCode : int32_t
{
    kRendererEventBecameVisible = 0,
    kRendererEventBecameInvisible = 1,
};

enum RendererFlagFields : uint32_t
{
    kRendererMotionVectorMask = 3u << 10,
    kRendererReflectionProbeUsageShift = 14,
    kRendererReflectionProbeUsageMask = 3u << 14,
};

class Renderer : public Velto::Component, public BaseRenderer
{
    VELTO_DECLARE_OBJECT_CLASS(Renderer, Velto::Component)
    VELTO_DECLARE_TRANSFERS()

public:
    static constexpr int32_t kClassID = 25;

    Renderer(int32_t rendererType, MemoryLabel label, ObjectCreationMode mode);
    ~Renderer() override;

    // ---- Object and component operations ----
    void CleanupBeforeDestroy() override;
    void OnLoaded(int32_t loadMode) override;
    void CheckConsistency() override;
    void Deactivate(int32_t mode) override;
    bool HasEnabledState() const override { return true; }
    bool GetEnabled() const override { return m_Enabled; }
    void SetEnabled(bool enabled) override;
    void SupportedMessagesChanged();
    virtual void ResetMaterialCount() { SetMaterialCount(1); }

    // ---- BaseRenderer entries ----
    // The plain fill (FillRenderNodeDefault); types with geometry of their own
    // write more.
    int32_t FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillItem& item) override;
    void BecameVisible() override;
    void BecameInvisible() override;
    int32_t GetLayer() const override;
    int32_t GetMaterialCount() const override { return static_cast<int32_t>(m_Materials.size()); }
    int32_t GetMaterialInstanceID(int32_t index) const override
    {
        return m_Materials[static_cast<size_t>(index)].GetInstanceID();
    }
    int32_t GetSubsetIndex(int32_t materialIndex) const override;
    int32_t GetRendererInstanceID() const override { return GetInstanceID(); }
    // Added-to-scene and removed-from-scene hooks of subclasses.
    virtual void OnAddedToScene() {}
    virtual void OnRemovedFromScene() {}
    // The local box the update pass carries into world space.
    virtual void GetLocalAABBForUpdate(AABB& out) const { out = m_Data.localBounds; }

    // ---- Materials ----
    void SetMaterialCount(int32_t count);
    void SetMaterialAt(int32_t instanceID, int32_t index)
    {
        m_Materials[static_cast<size_t>(index)].SetInstanceID(instanceID);
    }
    int32_t GetMaterial(int32_t index) const { return GetMaterialInstanceID(index); }
    // The renderer's own instance of material index (of the default material
    // at or beyond the count).
    Material* GetInstantiatedMaterial(int32_t index);
    // The script setter: one slot when there are fewer than two, then slot 0.
    void SetSharedMaterialScript(int32_t instanceID);

    // ---- Scene membership ----
    void UpdateSceneMembership();
    void AddToScene();
    void RemoveFromScene();
    void RefreshSceneState() override;
    void UpdateSceneNodeLOD();
    void UpdateSortKey();
    // Finds the renderer's group again (the group bits of its sorting-group
    // key; all ones when there is none).
    void ResolveRendererGroup();
    SceneHandle GetSceneHandle() const override { return m_SceneHandle; }
    void SetSceneHandle(SceneHandle handle) override { m_SceneHandle = handle; }
    bool IsRegistered() const { return m_SceneHandle != -1; }
    bool IsVisibleInScene() const { return (m_Data.settings.flags & kRendererVisible) != 0; }
    void OnLayerChanged();

    // ---- Transforms and bounds ----
    Transform* GetEffectiveTransform() const;
    void MarkTransformDirty();
    void ClearStaticBatchInfo();
    void SetStaticBatchInfo(uint16_t firstSubMesh, uint16_t subMeshCount);
    StaticBatchInfo GetStaticBatchInfo() const
    {
        return {m_Data.settings.staticBatchFirstSubMesh, m_Data.settings.staticBatchSubMeshCount};
    }
    void SetStaticBatchRoot(Transform* root);
    InstanceID GetStaticBatchRootInstanceID() const { return m_StaticBatchRoot.GetInstanceID(); }
    InstanceID GetProbeAnchorInstanceID() const { return m_ProbeAnchor.GetInstanceID(); }
    const RendererData& GetTransformInfo();
    void GetWorldAABB(AABB& out);
    void GetLocalAABB(AABB& out);
    // Motion-vector frame of the last transform update; -1 on entering the scene.
    int32_t m_UpdateStamp = -1;
    int32_t GetUpdateStamp() const override { return m_UpdateStamp; }

    // ---- Properties ----
    ShaderPropertySheet* GetCustomProperties() const;
    ShaderPropertySheet* GetCustomPropertiesForWrite();
    // Drops this renderer's reference to its animated property block (the
    // animator that wrote it has gone). A renderer that keeps properties of
    // its own in the block writes them again.
    virtual void ReleasePropertyBlock();

    // ---- Flags ----
    uint32_t GetCastShadows() const { return (m_Data.settings.flags >> kRendererShadowCastingShift) & 3u; }
    // A renderer whose mesh moves its vertices every frame without refreshing
    // its bounds asks cameras to skip its box tests: it is then culled by its
    // layer and enabled state only. Kept across scene re-registration; not
    // saved with the scene.
    bool GetSkipCulling() const { return m_SkipCulling; }
    void SetSkipCulling(bool skip);
    void SetCastShadows(uint32_t mode);
    bool GetReceiveShadows() const { return (m_Data.settings.flags & kRendererReceiveShadows) != 0; }
    void SetReceiveShadows(bool on);

    // ---- Sorting ----
    void SetSortingOrder(int16_t order)
    {
        m_SortingOrder = order;
        UpdateSortKey();
    }
    void SetSortingLayer(int16_t layer)
    {
        m_SortingLayer = layer;
        UpdateSortKey();
    }
    int16_t GetSortingOrder() const { return m_SortingOrder; }
    int16_t GetSortingLayer() const { return m_SortingLayer; }
    int32_t GetSortingLayerID() const { return m_SortingLayerID; }

    void SetLODGroup(LODGroupRecord* group) { m_LODGroup = group; }
    LODGroupRecord* GetLODGroup() const { return m_LODGroup; }

    static void InitializeClass();
    static void CleanupClass();
    // Registers the renderer bindings (custom types 21, 22 and 26) with the
    // animation module when it is there.
    static void PostInitializeClass();
    // Makes the hidden "InternalIdentityTransform" object that positions
    // statically batched renderers without a batch root; null when the
    // classes are not registered. Made on first need.
    static Transform* CreateIdentityTransform();
    // Destroys the hidden "InternalIdentityTransform" object (made again on
    // next need).
    static void DestroyIdentityTransform();

protected:
    dynamic_array<PPtr<Material>> m_Materials;
    SceneHandle m_SceneHandle = -1;
    PPtr<Transform> m_StaticBatchRoot;
    LODGroupRecord* m_LODGroup = nullptr;
    bool m_Enabled = true;
    bool m_SkipCulling = false;
    int32_t m_SortingLayerID = 0;
    int16_t m_SortingOrder = 0;
    int16_t m_SortingLayer = 0;
    PPtr<Transform> m_ProbeAnchor;
    PPtr<GameObject> m_LightProbeVolumeOverride;
};

// The six flag bytes travel whole: the write sends the bit field, the read
// masks the byte and replaces only those bits.
template <typename TTransfer>
void TransferRendererFlagByte(TTransfer& transfer, const char* name, uint32_t& flags, uint32_t shift, uint32_t mask,
                              FieldMetaFlags metaFlags)
{
    uint8_t value = static_cast<uint8_t>((flags >> shift) & mask);
    TransferField(transfer, name, value, metaFlags);
    if constexpr (kTransferReadsValues<TTransfer>)
    {
        if (TransferReadLastField(transfer))
            flags = (flags & ~(mask << shift)) | ((static_cast<uint32_t>(value) & mask) << shift);
    }
}

template <typename TransferFunction>
void Renderer::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    RendererSettings& s = m_Data.settings;
    if constexpr (std::is_same_v<TransferFunction, IDRemapTransfer>)
    {
        TransferField(transfer, "m_Materials", m_Materials);
        TransferField(transfer, "m_StaticBatchRoot", m_StaticBatchRoot, 1);
        TransferField(transfer, "m_ProbeAnchor", m_ProbeAnchor);
        TransferField(transfer, "m_LightProbeVolumeOverride", m_LightProbeVolumeOverride);
        m_Data.probeAnchor = m_ProbeAnchor.GetInstanceID();
        return;
    }
    StaticBatchInfo batch{s.staticBatchFirstSubMesh, s.staticBatchSubMeshCount};
    TransferField(transfer, "m_Enabled", m_Enabled, 1);
    TransferRendererFlagByte(transfer, "m_CastShadows", s.flags, kRendererShadowCastingShift, 3u, 0);
    TransferRendererFlagByte(transfer, "m_ReceiveShadows", s.flags, 8u, 1u, 256);
    TransferRendererFlagByte(transfer, "m_MotionVectors", s.flags, kRendererMotionVectorShift, 3u, 0);
    TransferRendererFlagByte(transfer, "m_LightProbeUsage", s.flags, kRendererLightProbeUsageShift, 3u, 0);
    TransferRendererFlagByte(transfer, "m_ReflectionProbeUsage", s.flags, kRendererReflectionProbeUsageShift, 3u, 0);
    TransferAlign(transfer);
    TransferField(transfer, "m_LightmapIndex", s.lightmapIndex, 0x800001);
    TransferField(transfer, "m_LightmapIndexDynamic", s.realtimeLightmapIndex, 0x800001);
    TransferField(transfer, "m_LightmapTilingOffset", s.lightmapScaleOffset, 0x800001);
    TransferField(transfer, "m_LightmapTilingOffsetDynamic", s.realtimeLightmapScaleOffset, 0x800001);
    TransferField(transfer, "m_Materials", m_Materials);
    TransferField(transfer, "m_StaticBatchInfo", batch, 1);
    TransferField(transfer, "m_StaticBatchRoot", m_StaticBatchRoot, 1);
    TransferField(transfer, "m_ProbeAnchor", m_ProbeAnchor);
    TransferField(transfer, "m_LightProbeVolumeOverride", m_LightProbeVolumeOverride);
    TransferAlign(transfer);
    TransferField(transfer, "m_SortingLayerID", m_SortingLayerID, 0x800001);
    TransferField(transfer, "m_SortingLayer", m_SortingLayer, 1);
    TransferField(transfer, "m_SortingOrder", m_SortingOrder, 1);
    if constexpr (kTransferReadsValues<TransferFunction>)
    {
        s.staticBatchFirstSubMesh = batch.firstSubMesh;
        s.staticBatchSubMeshCount = batch.subMeshCount;
        m_Data.probeAnchor = m_ProbeAnchor.GetInstanceID();
    }
}

// Instance ID -> number of its renderers registered in the culling scene.
int32_t GetRegisteredRendererCount(int32_t gameObjectInstanceID);

// The renderers module's services to the cameras: the renderers' LOD levels
// and updates around the culling scene ("CameraScene") and the quality
// level's anti-aliasing ("CameraQuality").
// The Renderer class set-up registers them and its clean-up removes them.
void RegisterRenderersServices();
void UnregisterRenderersServices();
