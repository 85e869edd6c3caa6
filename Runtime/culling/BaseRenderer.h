#pragma once
// BaseRenderer: the rendering data shared by component renderers (the
// renderers module's Renderer) and per-frame intermediate renderers, and the
// one block of it that every render node copies. It lives with the culling
// scene, below cameras and renderers: the scene keeps nodes of BaseRenderers
// and reaches a component renderer's scene handle, scene refresh and update
// stamp through the virtual functions below, so it never names the renderers
// module.
//
// Renderer flags (24 bits): 0-5 renderer type, 6-7 shadow casting, 8 receive
// shadows, 9 previous-frame positions, 10-11 motion-vector mode, 12 visible,
// 13 light probes from the cached value, 16-17 light-probe usage.
// Main thread, except that node fills read it from preparation jobs.
#include <cstdint>

#include "Runtime/math/AABB.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/Vector4.h"

class ThreadSharedObject;
struct RenderNode;
class RenderNodeQueue;

enum RendererType : int32_t
{
    kRendererDefault = 0,
    kRendererMesh = 1,
    kRendererSkinnedMesh = 2,
    kRendererSprite = 3,
    kRendererTrail = 5,
    kRendererLine = 6,
    kRendererCanvasBatch = 9,
    kRendererTypeCount = 16,
};

enum RendererFlagBits : uint32_t
{
    kRendererTypeMask = 0x3f,
    kRendererShadowCastingShift = 6,
    kRendererShadowCastingMask = 3u << 6,
    kRendererReceiveShadows = 1u << 8,
    kRendererHasPreviousPositions = 1u << 9,
    kRendererMotionVectorShift = 10,
    kRendererVisible = 1u << 12,
    kRendererCachedLightProbes = 1u << 13,
    kRendererLightProbeUsageShift = 16,
    kRendererLightProbeUsageMask = 3u << 16,
};

// The part of a renderer's data that each node copies, from the static-batch
// fields to the end of the flags.
struct RendererSettings
{
    uint16_t staticBatchFirstSubMesh = 0;
    uint16_t staticBatchSubMeshCount = 0;
    int32_t sortingValue = (0x8000 << 16) | 0x8000;
    int32_t sortingGroupKey = -4096;
    ThreadSharedObject* propertyBlock = nullptr;
    Vector4f lightmapScaleOffset = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    Vector4f realtimeLightmapScaleOffset = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    uint16_t lightmapIndex = 0xffff;
    uint16_t realtimeLightmapIndex = 0xffff;
    int32_t lightProbeSearchHint = -1;
    uint32_t flags = 0;
};

struct RendererData
{
    Matrix4x4f worldMatrix;
    Matrix4x4f previousWorldMatrix;
    AABB worldBounds;
    AABB localBounds;
    int32_t transformType = 0;
    RendererSettings settings;
    int32_t probeAnchor = 0;
};

// One visible renderer handed to a fill: the renderer, its LOD fade, and the
// material buffer the fill takes entries from.
struct RenderNodeFillItem;

class BaseRenderer
{
public:
    explicit BaseRenderer(int32_t type);
    virtual ~BaseRenderer();
    BaseRenderer(const BaseRenderer&) = delete;
    BaseRenderer& operator=(const BaseRenderer&) = delete;

    // Writes the renderer's node into the queue; answers the node index, -1
    // when the renderer writes none. The cameras' FillRenderNodeDefault is
    // the plain fill.
    virtual int32_t FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillItem& item) = 0;
    virtual void BecameVisible() { m_Data.settings.flags |= kRendererVisible; }
    virtual void BecameInvisible() { m_Data.settings.flags &= ~kRendererVisible; }
    virtual int32_t GetLayer() const = 0;
    virtual int32_t GetMaterialCount() const = 0;
    // The instance ID of the material in slot index (0 for an empty slot).
    virtual int32_t GetMaterialInstanceID(int32_t index) const = 0;
    virtual int32_t GetSubsetIndex(int32_t materialIndex) const { return materialIndex; }
    virtual int32_t GetReservedQuery() const { return 0; }
    virtual void StorePreviousFrameMatrix() { m_Data.previousWorldMatrix = m_Data.worldMatrix; }

    int32_t GetRendererType() const { return static_cast<int32_t>(m_Data.settings.flags & kRendererTypeMask); }
    bool IsVisible() const { return (m_Data.settings.flags & kRendererVisible) != 0; }
    // The component renderer's instance ID (types 0 to 8), else 0.
    virtual int32_t GetRendererInstanceID() const { return 0; }

    // The culling scene's view of a component renderer; a renderer the scene
    // never holds keeps these defaults (no handle, nothing to refresh).
    virtual int32_t GetSceneHandle() const { return -1; }
    virtual void SetSceneHandle(int32_t) {}
    // Re-evaluates whether the renderer belongs in the scene (a queued change
    // being applied).
    virtual void RefreshSceneState() {}
    // The renderer update stamp of its last transform refresh (-1 never).
    virtual int32_t GetUpdateStamp() const { return -1; }
    RendererData& GetRendererData() { return m_Data; }
    const RendererData& GetRendererData() const { return m_Data; }

protected:
    RendererData m_Data;
};
