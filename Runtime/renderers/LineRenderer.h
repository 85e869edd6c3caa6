#pragma once
// LineRenderer: a renderer (type 6) that draws a polyline through its
// positions, open or looped, in world space or in its transform's space,
// widened and coloured by its LineParameters. Positions and parameters are
// copy-on-write objects shared with the geometry jobs of earlier passes:
// every writer unshares first, so a job in flight keeps reading old values.
// Main thread only, except the geometry fills.
#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/ThreadSharedObject.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/renderers/LineRenderData.h"
#include "Runtime/renderers/Renderer.h"
#include "Runtime/renderers/SharedPointArray.h"

class LineParameters;

class LineRenderer : public Renderer
{
    VELTO_DECLARE_OBJECT_CLASS(LineRenderer, Renderer)
    VELTO_DECLARE_TRANSFERS()

public:
    static constexpr int32_t kClassID = 120;

    using LinePoints = SharedPointArray<Vector3f>;

    LineRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~LineRenderer() override;

    // The draw routines of line and trail render nodes (main thread or the
    // device's thread). One draw of the node's LineRenderData range (stride
    // 24) from its chunk; nodes without line data draw nothing.
    static void DrawRenderNode(GfxDevice& device, RenderNodeQueue& queue, uint32_t nodeIndex, uint32_t channels);
    // One draw of count nodes' ranges, all from the first node's chunk (the
    // renderers of a camera pass share one chunk). The ranges live on the
    // stack below 100 nodes.
    static void DrawRenderNodesBatched(GfxDevice& device, RenderNodeQueue& queue, const uint32_t* nodeIndices,
                                       int32_t count, uint32_t channels);

    void Reset() override;
    void CheckConsistency() override;
    void OnLoaded(int32_t loadMode) override;
    void GetLocalAABBForUpdate(AABB& out) const override;

    // Out-of-range indices log "LineRenderer.SetPosition index out of
    // bounds!" with the renderer's instance ID and store nothing.
    void SetPosition(int32_t index, const Vector3f& position);
    // Copies the first min(count, number of positions) entries; the number of
    // positions does not change.
    void SetPositions(const Vector3f* positions, size_t count);
    size_t GetPositionCount() const { return m_Positions->m_Items.size(); }
    const Vector3f* GetPositions() const { return m_Positions->m_Items.data(); }
    // Test and loading access: replaces the whole list.
    void SetPositionList(const Vector3f* positions, size_t count);

    const LineParameters& GetParameters() const { return *m_Parameters; }
    // The parameters made this renderer's own, ready to be written.
    LineParameters& GetParametersForWrite();
    void SetStartWidth(float width);
    void SetEndWidth(float width);

    bool GetUseWorldSpace() const { return m_UseWorldSpace; }
    void SetUseWorldSpace(bool on) { m_UseWorldSpace = on; }
    bool GetLoop() const { return m_Loop; }
    void SetLoop(bool on) { m_Loop = on; }

    const LineGeometryCache& GetGeometryCache() const { return m_Geometry; }
    // The node data of the last build, with the vertex count of the current
    // positions.
    void GetRenderData(LineRenderData& out) const;
    // The node of the line's data (its last build), the one the camera loops
    // fill through the type's node callbacks: a command buffer's draw of the
    // renderer fills it the same way.
    int32_t FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillItem& item) override;

    // One camera pass over the renderers (all LineRenderers): rebuilds the
    // geometry whose cache is stale into one shared chunk of device.
    static void PrepareGeometry(Renderer* const* renderers, int32_t count, const LineCameraState& camera,
                                GfxDevice& device);
    // The geometry jobs' fill callback: one line's vertices.
    static void FillGeometryJob(const LineGeometryJob& job, LineVertex* out);

    static void InitializeClass();
    static void CleanupClass();
    // Registers the width-multiplier binding with the animation module when
    // it is there (after every class set-up).
    static void PostInitializeClass();
    // The render-node fill and the per-camera preparation of type 6.
    static void RegisterClassHooks();
    static void UnregisterClassHooks();

private:
    bool m_UseWorldSpace = true;
    bool m_Loop = false;
    LineParameters* m_Parameters = nullptr;
    LinePoints* m_Positions = nullptr;
    LineGeometryCache m_Geometry;
};
