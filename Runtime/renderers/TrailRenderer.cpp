/*
 * Keeps a ring of timed world positions for a moving object and draws it as a line ending at the
 * object. Renderer updates call OnPositionChanged, which adds a point, drops expired ones and
 * keeps the world box current. Drawing goes through PrepareGeometryAt, which drops expired points
 * again and queues a FillGeometryJob for each trail whose geometry is out of date. Points and
 * parameters are reference counted and shared with those jobs, so they are unshared before they
 * are changed. The live points run from m_OldestIndex to m_NewestIndex and wrap at the ring's end.
 */
#include "Runtime/renderers/TrailRenderer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Mono/IAnimation.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/camera/RenderNodeQueue.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/files/persistent/GenericPropertyBinding.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/objects/DelayedCallManager.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/renderers/LineGeometry.h"
#include "Runtime/renderers/LineParameters.h"
#include "Runtime/renderers/LineParameters_Transfer.h"
#include "Runtime/renderers/LineRendererClassHooks.h"
#include "Runtime/renderers/RendererAnimationBindings.h"
#include "Runtime/renderers/RendererUpdateManager.h"
#include "Runtime/transform/Transform.h"
#include "Runtime/transform/TransformTree.h"

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(TrailRenderer, "TrailRenderer", "VeltoEngine", 96, kClassFlagsNone,
                                            &TrailRenderer::InitializeClass, &TrailRenderer::PostInitializeClass,
                                            &TrailRenderer::CleanupClass)

// The first version's five colours ("DeprecatedColors": "m_Color[0]" ..
// "m_Color[4]", packed colours).
struct DeprecatedTrailColors
{
    ColorRGBA32 colors[5];
};
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(DeprecatedTrailColors, "DeprecatedColors", 20)

template <typename TTransfer>
void TransferValue(TTransfer& transfer, DeprecatedTrailColors& value)
{
    // These names belong to the stored data and have to match it, so they cannot be changed
    // freely.
    static const char* const kNames[5] = {"m_Color[0]", "m_Color[1]", "m_Color[2]", "m_Color[3]", "m_Color[4]"};
    for (int i = 0; i < 5; ++i)
        TransferField(transfer, kNames[i], value.colors[i]);
}

namespace
{
const float kTrailInfinity = std::numeric_limits<float>::infinity();

// Without a time manager the clock stands at 0.
float TrailGameTime()
{
    TimeManager* time = TimeManagerInstance();
    return time != nullptr ? float(time->GetActiveClock().time) : 0.0f;
}

// The update of type 5: each changed transform's trails record its world
// position (and age) before the default bounds update reads their box.
// Runs in update jobs; each trail belongs to one transform of the batch.
void TrailRendererUpdate(RendererUpdateJob& job, uint32_t first, const TransformTreeRef* transforms, uint32_t count)
{
    // Read once, so the trails of this batch stamp their points with the same time.
    const float now = TrailGameTime();
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* transform = transforms[i].m_Tree->m_Transforms[transforms[i].m_Index];
        if (transform == nullptr)
            continue;
        const Vector3f position = transform->GetPosition();
        // With a single renderer given, the object's other components are left alone. Otherwise
        // one object may carry several trails, and each registered one records the position.
        if (job.single != nullptr)
        {
            if (auto* trail = ObjectCast<TrailRenderer>(job.single))
                trail->OnPositionChanged(position, now);
            continue;
        }
        GameObject* gameObject = transform->GetGameObject();
        if (gameObject == nullptr)
            continue;
        for (size_t c = 0; c < gameObject->GetComponentCount(); ++c)
        {
            auto* trail = ObjectCast<TrailRenderer>(gameObject->GetComponentAtIndex(c));
            if (trail != nullptr && trail->IsRegistered())
                trail->OnPositionChanged(position, now);
        }
    }
    DefaultRendererUpdate(job, first, transforms, count);
}
} // namespace

// Works on the array and parameters that PrepareGeometryAt referenced for it, and takes the
// indices and the current position from the job, because the trail itself may have moved on. The
// extra position is the transform's own.
void TrailRenderer::FillGeometryJob(const LineGeometryJob& job, LineVertex* out)
{
    const auto* points = static_cast<const TrailRenderer::TrailPoints*>(job.points);
    const int32_t ringSize = int32_t(points->m_Items.size());
    const int32_t count = std::min(job.pointCount, ringSize);
    const size_t n = size_t(count) + 1;
    Vector3f* positions = static_cast<Vector3f*>(VELTO_MALLOC(kMemTempAlloc, n * sizeof(Vector3f)));
    if (positions == nullptr)
        return;
    // The current position first, then the points from the newest back to
    // the oldest, so t runs from the transform to the trail's end.
    positions[0] = job.currentPosition;
    for (int32_t i = 0; i < count; ++i)
    {
        // Four points starting at slot 5 in a ring of 7 give slots 1, 0, 6, 5. The sum cannot be
        // negative because i stays below count, and an empty ring does not enter the loop, so
        // there is no modulo by 0.
        const int32_t slot = (job.oldestIndex + count - 1 - i) % ringSize;
        positions[size_t(i) + 1] = points->m_Items[size_t(slot)].position;
    }
    BuildLineGeometry(out, *job.parameters, job.toBuildSpace, job.toWorld, positions, int32_t(n), false);
    VELTO_FREE(kMemTempAlloc, positions);
}

// The inverted infinite box lets the first min and max take the first point over as it is. Both
// probe usage fields in the settings start at 0.
TrailRenderer::TrailRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Renderer(kRendererTrail, label, mode)
    , m_BoxMin(kTrailInfinity, kTrailInfinity, kTrailInfinity)
    , m_BoxMax(-kTrailInfinity, -kTrailInfinity, -kTrailInfinity)
{
    m_Points = VELTO_NEW(TrailPoints, label, label);
    m_Parameters = VELTO_NEW(LineParameters, label, label);
    m_Data.settings.flags &= ~(kRendererReflectionProbeUsageMask | (3u << kRendererLightProbeUsageShift));
}

TrailRenderer::~TrailRenderer()
{
    // A job may still hold references of its own, so the destructor gives up only the trail's.
    m_Points->Unref(m_Points->GetMemoryLabel());
    m_Parameters->Unref(m_Parameters->GetMemoryLabel());
}

void TrailRenderer::Reset()
{
    Super::Reset();
    m_Time = 5.0f;
    m_MinVertexDistance = 0.1f;
    GetParametersForWrite().Reset();
    // Unshared before the storage is freed, because a job may be reading the current array. The
    // indices and the count return to 0 with it, as they are valid only for the ring they were
    // made for.
    m_Points = TrailPoints::Unshare(m_Points);
    m_Points->m_Items.FreeStorage();
    m_NewestIndex = m_OldestIndex = m_Count = 0;
    m_BoxMin = Vector3f(kTrailInfinity, kTrailInfinity, kTrailInfinity);
    m_BoxMax = Vector3f(-kTrailInfinity, -kTrailInfinity, -kTrailInfinity);
}

void TrailRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    GetParametersForWrite().Validate();
}

// Unshare can return a different object, so its result replaces m_Parameters. A reference taken
// earlier may then point at the old copy that a job is reading.
LineParameters& TrailRenderer::GetParametersForWrite()
{
    m_Parameters = LineParameters::Unshare(m_Parameters);
    return *m_Parameters;
}

// Index 0 is the oldest live point and m_Count - 1 the newest. The ring must not be empty, since
// the index is taken modulo its size. With the oldest in slot 4 of 7, point 3 is in slot 0.
const TrailPoint& TrailRenderer::GetPoint(int32_t i) const
{
    const int32_t n = GetRingSize();
    return m_Points->m_Items[size_t((m_OldestIndex + i) % n)];
}

void TrailRenderer::AddPoint(const Vector3f& position)
{
    AddPointAt(position, TrailGameTime());
}

// The ring grows only when all its slots are live, so the slots of expired points are reused
// first.
void TrailRenderer::AddPointAt(const Vector3f& position, float now)
{
    // The first point skips the distance test, because m_NewestIndex names no live point then.
    // Returning before Unshare also spares a resting trail the copy of an array that a job holds.
    if (m_Count > 0)
    {
        const Vector3f d = m_Points->m_Items[size_t(m_NewestIndex)].position - position;
        if (SqrMagnitude(d) <= m_MinVertexDistance * m_MinVertexDistance)
            return;
    }
    m_Points = TrailPoints::Unshare(m_Points);
    dynamic_array<TrailPoint>& ring = m_Points->m_Items;
    const int32_t n = int32_t(ring.size());
    if (m_Count == n)
    {
        // Full (or empty and unallocated): grow by one slot and lay the live
        // points out from slot 0, oldest first.
        dynamic_array<TrailPoint> ordered(kMemTempAlloc);
        ordered.Resize(size_t(m_Count), true);
        // A scratch copy is needed, since moving points within the ring would overwrite wrapped
        // ones. In a full ring of 3 with oldest 1, slots 1, 2, 0 become 0, 1, 2 and the new point
        // takes slot 3. For an unallocated ring m_Count is 0, so the modulo by 0 is not reached.
        for (int32_t i = 0; i < m_Count; ++i)
            ordered[size_t(i)] = ring[size_t((m_OldestIndex + i) % n)];
        ring.PushBack(TrailPoint{Vector3f(0, 0, 0), 0.0f});
        for (int32_t i = 0; i < m_Count; ++i)
            ring[size_t(i)] = ordered[size_t(i)];
        m_OldestIndex = 0;
        m_NewestIndex = m_Count;
    }
    else
    {
        m_NewestIndex = (m_NewestIndex + 1) % n;
    }
    ++m_Count;
    ring[size_t(m_NewestIndex)] = TrailPoint{position, now};
}

void TrailRenderer::RemoveExpiredPoints(bool noDestroy)
{
    RemoveExpiredPointsAt(noDestroy, TrailGameTime());
}

// Points are added in order of time, so it is enough to drop from the oldest end until one is
// still alive. The update passes noDestroy as true and only trims; PrepareGeometryAt passes false
// and may destroy the object.
void TrailRenderer::RemoveExpiredPointsAt(bool noDestroy, float now)
{
    const int32_t n = GetRingSize();
    // The comparison is strict: with m_Time 2.5, a point from 3.5 is kept at 6.0 and goes just
    // after. Dropped slots are not cleared, they just leave the live range.
    while (m_Count > 0 && now > m_Points->m_Items[size_t(m_OldestIndex)].time + m_Time)
    {
        m_OldestIndex = (m_OldestIndex + 1) % n;
        --m_Count;
        // Losing a point can shrink the box, which widening cannot express, so OnPositionChanged
        // has to rebuild it.
        m_BoundsDirty = true;
    }
    if (m_Count > 0)
    {
        // Set only when live points remain after the trim, so a trail that is still waiting for
        // its first point does not count as run out.
        m_HasHadPoints = true;
        return;
    }
    // Handed over as a delayed call, since PrepareGeometryAt is still looping over the renderers
    // and reads this one right after.
    if (!noDestroy && m_Autodestruct && m_HasHadPoints && PlayStateActive())
        DestroyDelayed(GetGameObject(), -100.0f);
}

// Without live points the box would stay inverted and infinite. OnPositionChanged avoids that by
// calling this only when points remain.
void TrailRenderer::RecomputeBox()
{
    m_BoxMin = Vector3f(kTrailInfinity, kTrailInfinity, kTrailInfinity);
    m_BoxMax = Vector3f(-kTrailInfinity, -kTrailInfinity, -kTrailInfinity);
    for (int32_t i = 0; i < m_Count; ++i)
    {
        const Vector3f& p = GetPoint(i).position;
        m_BoxMin = Vector3f(std::min(m_BoxMin.x, p.x), std::min(m_BoxMin.y, p.y), std::min(m_BoxMin.z, p.z));
        m_BoxMax = Vector3f(std::max(m_BoxMax.x, p.x), std::max(m_BoxMax.y, p.y), std::max(m_BoxMax.z, p.z));
    }
}

// In the common case the box is just widened by the newest point, and all points are read again
// only after an expiry. The dirty flag may also come from PrepareGeometryAt, which trims without
// rebuilding.
void TrailRenderer::OnPositionChanged(const Vector3f& worldPosition, float now)
{
    AddPointAt(worldPosition, now);
    RemoveExpiredPointsAt(true, now);
    if (m_BoundsDirty)
    {
        if (m_Count > 0)
            RecomputeBox();
        else
            m_BoxMin = m_BoxMax = worldPosition;
        m_BoundsDirty = false;
    }
    else if (m_Count > 0)
    {
        const Vector3f& p = m_Points->m_Items[size_t(m_NewestIndex)].position;
        m_BoxMin = Vector3f(std::min(m_BoxMin.x, p.x), std::min(m_BoxMin.y, p.y), std::min(m_BoxMin.z, p.z));
        m_BoxMax = Vector3f(std::max(m_BoxMax.x, p.x), std::max(m_BoxMax.y, p.y), std::max(m_BoxMax.z, p.z));
    }
}

// The recorded points are in world space but the result is local, so a world box is built first
// and then taken through the inverse of the world matrix.
void TrailRenderer::GetLocalAABBForUpdate(AABB& out) const
{
    const Matrix4x4f& world = m_Data.worldMatrix;
    Vector3f lo = m_BoxMin, hi = m_BoxMax;
    const bool empty = (lo.x == kTrailInfinity && lo.y == kTrailInfinity && lo.z == kTrailInfinity) ||
                       (hi.x == -kTrailInfinity && hi.y == -kTrailInfinity && hi.z == -kTrailInfinity);
    if (empty)
        lo = hi = Vector3f(0, 0, 0);
    // The line starts at the current position, which may be too close to the last point to have
    // been recorded, so the box has to include it.
    const Vector3f current = world.GetPosition();
    lo = Vector3f(std::min(lo.x, current.x), std::min(lo.y, current.y), std::min(lo.z, current.z));
    hi = Vector3f(std::max(hi.x, current.x), std::max(hi.y, current.y), std::max(hi.z, current.z));
    // Half the width on each side: a multiplier of 4 grows the box by 2 in each direction.
    const float grow = m_Parameters->widthMultiplier * 0.5f;
    const AABB box((lo + hi) * 0.5f, (hi - lo) * 0.5f + Vector3f(grow, grow, grow));
    Matrix4x4f inverse;
    // An object scaled to 0 on an axis has no inverse. The box then keeps its world values.
    if (std::fabs(world.Determinant()) <= 1e-30f || !InverseOfAffine(world, inverse))
        inverse.MakeIdentity();
    TransformAxisAlignedBox(box, inverse, out);
}

// The extra point is the current position. The count has to agree with what FillGeometryJob
// builds, since PrepareGeometryAt passes it to the batch.
size_t TrailRenderer::GetVertexCount() const
{
    return m_Count > 0 ? GetLineVertexCount(m_Count + 1, *m_Parameters, false) : 0;
}

// The build state describes the last build, while vertexCount follows the present number of
// points.
void TrailRenderer::GetRenderData(LineRenderData& out) const
{
    out.chunk = m_Geometry.chunk;
    out.vertexOffset = m_Geometry.vertexOffset;
    out.builtView = m_Geometry.builtView;
    out.builtClip = m_Geometry.builtClip;
    out.builtPointCount = m_Geometry.builtPointCount;
    out.builtCullingMask = m_Geometry.builtCullingMask;
    out.vertexCount = int32_t(GetVertexCount());
}

void TrailRenderer::PrepareGeometry(Renderer* const* renderers, int32_t count, const LineCameraState& camera,
                                    GfxDevice& device)
{
    PrepareGeometryAt(renderers, count, camera, device, TrailGameTime());
}

void TrailRenderer::PrepareGeometryAt(Renderer* const* renderers, int32_t count, const LineCameraState& camera,
                                      GfxDevice& device, float now)
{
    const DynamicVBO& vbo = GfxDevice::DynamicVBOInstance(device);
    LineGeometryBatch batch(count);
    for (int32_t i = 0; i < count; ++i)
    {
        TrailRenderer& r = *static_cast<TrailRenderer*>(renderers[i]);
        // Trimmed first, so the test for current geometry and the new job see the same point
        // count.
        r.RemoveExpiredPointsAt(false, now);
        if (r.m_Count == 0 || IsLineGeometryCurrent(r.m_Geometry, r.m_Count, camera, vbo))
            continue;
        LineGeometryJob* job = batch.Add(r.m_Geometry, r.m_Count, uint32_t(r.GetVertexCount()), camera);
        // Without a job the loop ends, and the trails already added are still submitted.
        if (job == nullptr)
            break;
        Transform* transform = r.GetEffectiveTransform();
        Matrix4x4f localToWorld;
        localToWorld.MakeIdentity();
        if (transform != nullptr)
            localToWorld = transform->GetLocalToWorldMatrix();
        ChooseLineBuildMatrices(r.m_Parameters->alignment, camera.worldToCamera, localToWorld, false, job->toBuildSpace,
                                job->toWorld);
        job->build = &TrailRenderer::FillGeometryJob;
        // The job gets references of its own. A later AddPointAt or width change then finds a
        // shared object and writes to a copy, while the job reads unchanged data. The points'
        // label goes along because Unref asks for it.
        r.m_Parameters->AddRef();
        job->parameters = r.m_Parameters;
        r.m_Points->AddRef();
        job->points = r.m_Points;
        job->pointsLabel = r.m_Points->GetMemoryLabel();
        // Copied by value, since the trail's own index moves on with the next trim.
        job->oldestIndex = r.m_OldestIndex;
        job->currentPosition = localToWorld.GetPosition();
    }
    batch.Submit(device);
}

template <typename TransferFunction>
void TrailRenderer::TransferOldColors(TransferFunction& transfer)
{
    DeprecatedTrailColors old;
    // Set beforehand, so a colour the read leaves alone is opaque white.
    for (ColorRGBA32& c : old.colors)
        c = ColorRGBA32(255, 255, 255, 255);
    TransferField(transfer, "m_Colors", old);
    GradientColorKey colors[5];
    GradientAlphaKey alphas[5];
    for (int i = 0; i < 5; ++i)
    {
        const ColorRGBA32& c = old.colors[i];
        // The five colours sit at 0, 0.25, 0.5, 0.75 and 1. Alpha has keys of its own, so the
        // colour keys carry a fixed 1.
        colors[i] = {ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f), float(i) * 0.25f};
        alphas[i] = {c.a / 255.0f, float(i) * 0.25f};
    }
    // Written without Unshare, because TransferFields has already done that before it calls this.
    m_Parameters->colorGradient.SetColorKeys(colors, 5);
    m_Parameters->colorGradient.SetAlphaKeys(alphas, 5);
}

template <typename TransferFunction>
void TrailRenderer::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferSetVersion(transfer, 2);
    // Only a read changes the parameters. A write would copy shared ones for nothing.
    if constexpr (kTransferReadsValues<TransferFunction>)
        m_Parameters = LineParameters::Unshare(m_Parameters);
    TransferField(transfer, "m_Time", m_Time);
    TransferField(transfer, "m_Parameters", *m_Parameters);
    TransferField(transfer, "m_MinVertexDistance", m_MinVertexDistance);
    TransferField(transfer, "m_Autodestruct", m_Autodestruct);
    TransferAlign(transfer);
    // Old data is converted in the tolerant read alone. It comes after the current fields, so the
    // converted widths and colours are what stays in m_Parameters.
    if constexpr (std::is_same_v<TransferFunction, TolerantBinaryRead>)
    {
        if (transfer.IsVersionAtMost(1))
        {
            float startWidth = 1.0f;
            float endWidth = 1.0f;
            TransferField(transfer, "m_StartWidth", startWidth);
            TransferField(transfer, "m_EndWidth", endWidth);
            // Widths 4 and 1, for example, become a multiplier of 4 and a curve from 1 to 0.25.
            SetLineWidthsFromOldData(*m_Parameters, startWidth, endWidth);
            TransferOldColors(transfer);
        }
    }
    if constexpr (kTransferReadsValues<TransferFunction>)
    {
        // A trail loaded without autodestruct forgets that it had points, so turning the option on
        // later waits until a trim finds live ones again.
        if (!m_Autodestruct)
            m_HasHadPoints = false;
    }
}

VELTO_IMPLEMENT_TRANSFERS(TrailRenderer)

float GetTrailWidthMultiplier(const TrailRenderer& renderer)
{
    return renderer.GetParameters().widthMultiplier;
}

// Goes through GetParametersForWrite, so a job that is still building keeps the width it started
// with.
void SetTrailWidthMultiplier(TrailRenderer& renderer, float value)
{
    renderer.GetParametersForWrite().widthMultiplier = value;
}

int32_t TrailRenderer::FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillItem& item)
{
    return LineRendererClassHooks<TrailRenderer, kRendererTrail>::PrepareRenderNodes(queue, item, nullptr);
}

void TrailRenderer::RegisterClassHooks()
{
    LineRendererClassHooks<TrailRenderer, kRendererTrail>::Register();
}

void TrailRenderer::UnregisterClassHooks()
{
    LineRendererClassHooks<TrailRenderer, kRendererTrail>::Unregister();
}

void TrailRenderer::InitializeClass()
{
    RegisterClassHooks();
    // For this type the manager now runs the update that records points first and then does the
    // default bounds work.
    GetRendererUpdateManager().RegisterRendererType(kRendererTrail, &TrailRendererUpdate);
}

void TrailRenderer::PostInitializeClass()
{
    // The animation module may be absent, in which case the width gets no binding.
    if (IAnimation* animation = ModuleRegistry::Animation())
        animation->RegisterBinding(GetClassInfoStatic(), kTrailRendererBindingCustomType,
                                   &GetTrailWidthMultiplierBinding());
}

void TrailRenderer::CleanupClass()
{
    UnregisterClassHooks();
    // The type gets the default update back, so the manager no longer calls TrailRendererUpdate.
    GetRendererUpdateManager().RegisterRendererType(kRendererTrail, &DefaultRendererUpdate);
}
