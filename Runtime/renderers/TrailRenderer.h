#pragma once
// TrailRenderer: a renderer (type 5) that records the world positions its
// transform passes through, forgets them after m_Time seconds of game time,
// and draws them as a line from the current position back to the oldest
// point. With m_Autodestruct it destroys its game object once a trail that
// has had points has run out. Points and parameters are copy-on-write objects
// shared with geometry jobs; writers unshare first. Main thread only, except
// the geometry fills.
#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/ThreadSharedObject.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/renderers/LineRenderData.h"
#include "Runtime/renderers/Renderer.h"
#include "Runtime/renderers/SharedPointArray.h"

class LineParameters;

struct TrailPoint
{
    Vector3f position;
    float time;
};

class TrailRenderer : public Renderer
{
    VELTO_DECLARE_OBJECT_CLASS(TrailRenderer, Renderer)
    VELTO_DECLARE_TRANSFERS()

public:
    static constexpr int32_t kClassID = 96;

    // Ring storage: the array only grows; the live points are the count
    // slots from the oldest index on, modulo the array's size.
    using TrailPoints = SharedPointArray<TrailPoint>;

    TrailRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~TrailRenderer() override;

    void Reset() override;
    void CheckConsistency() override;
    void GetLocalAABBForUpdate(AABB& out) const override;

    // Records p at the game time unless it lies within m_MinVertexDistance of
    // the newest point.
    void AddPoint(const Vector3f& position);
    void AddPointAt(const Vector3f& position, float now);
    // Drops the points older than m_Time; an emptied autodestruct trail that
    // has had points destroys its game object while playing (unless
    // noDestroy).
    void RemoveExpiredPoints(bool noDestroy);
    void RemoveExpiredPointsAt(bool noDestroy, float now);
    // A transform move: record, expire, and grow or recompute the box.
    void OnPositionChanged(const Vector3f& worldPosition, float now);

    int32_t GetPointCount() const { return m_Count; }
    int32_t GetRingSize() const { return int32_t(m_Points->m_Items.size()); }
    // Live point i, 0 the oldest.
    const TrailPoint& GetPoint(int32_t i) const;
    bool HasHadPoints() const { return m_HasHadPoints; }

    float GetTime() const { return m_Time; }
    void SetTime(float time) { m_Time = time; }
    float GetMinVertexDistance() const { return m_MinVertexDistance; }
    void SetMinVertexDistance(float distance) { m_MinVertexDistance = distance; }
    bool GetAutodestruct() const { return m_Autodestruct; }
    void SetAutodestruct(bool on) { m_Autodestruct = on; }

    const LineParameters& GetParameters() const { return *m_Parameters; }
    LineParameters& GetParametersForWrite();

    const LineGeometryCache& GetGeometryCache() const { return m_Geometry; }
    void GetRenderData(LineRenderData& out) const;
    // The node of the line's data (its last build), the one the camera loops
    // fill through the type's node callbacks: a command buffer's draw of the
    // renderer fills it the same way.
    int32_t FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillItem& item) override;
    // Vertices of the open line from the current position through the points.
    size_t GetVertexCount() const;

    // One camera pass: expires points (autodestruct happens here), then
    // rebuilds the stale geometry into one shared chunk.
    static void PrepareGeometry(Renderer* const* renderers, int32_t count, const LineCameraState& camera,
                                GfxDevice& device);
    static void PrepareGeometryAt(Renderer* const* renderers, int32_t count, const LineCameraState& camera,
                                  GfxDevice& device, float now);
    // The geometry jobs' fill callback: the current position, then the points
    // from the newest back to the oldest.
    static void FillGeometryJob(const LineGeometryJob& job, LineVertex* out);

    static void InitializeClass();
    static void CleanupClass();
    // Registers the width-multiplier binding with the animation module when
    // it is there (after every class set-up).
    static void PostInitializeClass();
    // The render-node fill and the per-camera preparation of type 5.
    static void RegisterClassHooks();
    static void UnregisterClassHooks();

private:
    void RecomputeBox();

    bool m_BoundsDirty = true;
    bool m_HasHadPoints = false;
    TrailPoints* m_Points = nullptr;
    int32_t m_NewestIndex = 0;
    int32_t m_OldestIndex = 0;
    int32_t m_Count = 0;
    Vector3f m_BoxMin;
    Vector3f m_BoxMax;
    LineParameters* m_Parameters = nullptr;
    float m_Time = 0.0f;
    float m_MinVertexDistance = 0.0f;
    bool m_Autodestruct = false;
    LineGeometryCache m_Geometry;

    template <typename TransferFunction>
    void TransferOldColors(TransferFunction& transfer);
};

// The animation binding of "m_Parameters.widthMultiplier".
float GetTrailWidthMultiplier(const TrailRenderer& renderer);
void SetTrailWidthMultiplier(TrailRenderer& renderer, float value);
