/*
 * Stores a polyline and its parameters, computes its bounds and turns it into vertices for each
 * camera pass. Setters replace a shared object with a private copy before writing, so geometry
 * jobs go on reading the values they were given. PrepareGeometry picks the renderers whose cache
 * is stale, fills one job for each and submits them together; FillGeometryJob then writes the
 * vertices on a job thread. GetRenderData reports the result of the last build. The class hooks
 * are registered in InitializeClass and removed in CleanupClass.
 */
#include "Runtime/renderers/LineRenderer.h"

#include <algorithm>
#include <cmath>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Mono/IAnimation.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/camera/RenderNodeQueue.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/files/persistent/GenericPropertyBinding.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/renderers/LineGeometry.h"
#include "Runtime/renderers/LineParameters.h"
#include "Runtime/renderers/LineParameters_Transfer.h"
#include "Runtime/renderers/LineRendererClassHooks.h"
#include "Runtime/renderers/RendererAnimationBindings.h"
#include "Runtime/serialize/FieldRenameTable.h"
#include "Runtime/transform/Transform.h"

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(LineRenderer, "LineRenderer", "VeltoEngine", 120, kClassFlagsNone,
                                            &LineRenderer::InitializeClass, &LineRenderer::PostInitializeClass,
                                            &LineRenderer::CleanupClass)

void LineRenderer::FillGeometryJob(const LineGeometryJob& job, LineVertex* out)
{
    // The job holds its points as the base type; PrepareGeometry stored a LinePoints there. It is
    // the same array whose size gave the vertex count, because later writers work on a copy.
    const auto* points = static_cast<const LineRenderer::LinePoints*>(job.points);
    BuildLineGeometry(out, *job.parameters, job.toBuildSpace, job.toWorld, points->m_Items.data(),
                      int32_t(points->m_Items.size()), job.loop);
}

LineRenderer::LineRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Renderer(kRendererLine, label, mode)
{
    m_Parameters = VELTO_NEW(LineParameters, label, label);
    m_Positions = VELTO_NEW(LinePoints, label, label);
    // Lines take no motion vectors and no probes.
    m_Data.settings.flags &=
        ~(kRendererMotionVectorMask | kRendererReflectionProbeUsageMask | (3u << kRendererLightProbeUsageShift));
}

LineRenderer::~LineRenderer()
{
    // These are releases, not deletes: a geometry job still in flight may hold its own references
    // to both objects.
    m_Parameters->Unref(m_Parameters->GetMemoryLabel());
    m_Positions->Unref(m_Positions->GetMemoryLabel());
}

void LineRenderer::Reset()
{
    Super::Reset();
    m_UseWorldSpace = true;
    const Vector3f defaults[2] = {Vector3f(0, 0, 0), Vector3f(0, 0, 1)};
    // The default is a two-point line, one unit long along z.
    SetPositionList(defaults, 2);
    GetParametersForWrite().Reset();
}

void LineRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    // Validation writes to the record, so it too goes through the unsharing accessor.
    GetParametersForWrite().Validate();
}

void LineRenderer::OnLoaded(int32_t loadMode)
{
    Super::OnLoaded(loadMode);
    // Loading writes the positions without going through a setter, so the mark the setters would
    // make is made here.
    MarkTransformDirty();
}

LineParameters& LineRenderer::GetParametersForWrite()
{
    // The result must be stored back: when a copy was made, this renderer's reference to the old
    // record has been given up.
    m_Parameters = LineParameters::Unshare(m_Parameters);
    return *m_Parameters;
}

void LineRenderer::SetStartWidth(float width)
{
    GetParametersForWrite().SetStartWidth(width);
}

void LineRenderer::SetEndWidth(float width)
{
    GetParametersForWrite().SetEndWidth(width);
}

void LineRenderer::SetPosition(int32_t index, const Vector3f& position)
{
    m_Positions = LinePoints::Unshare(m_Positions);
    // The negative test comes first, so the cast to size_t sees only values of 0 and above.
    if (index < 0 || size_t(index) >= m_Positions->m_Items.size())
        EngineLog("LineRenderer.SetPosition index out of bounds!", 0, __FILE__, __LINE__, kLogModeError,
                  GetInstanceID());
    else
        m_Positions->m_Items[size_t(index)] = position;
    MarkTransformDirty();
}

void LineRenderer::SetPositions(const Vector3f* positions, size_t count)
{
    m_Positions = LinePoints::Unshare(m_Positions);
    // Bounded by the stored list: 5 entries offered to a line of 3 positions copy 3, and 2 offered
    // leave the third as it was.
    const size_t n = std::min(count, m_Positions->m_Items.size());
    if (positions != nullptr)
        std::copy(positions, positions + n, m_Positions->m_Items.begin());
    MarkTransformDirty();
}

void LineRenderer::SetPositionList(const Vector3f* positions, size_t count)
{
    m_Positions = LinePoints::Unshare(m_Positions);
    m_Positions->m_Items.Resize(count, true);
    // With a count of 0 the pointer is never read, so it may be null.
    if (count != 0)
        std::copy(positions, positions + count, m_Positions->m_Items.begin());
    MarkTransformDirty();
}

void LineRenderer::GetLocalAABBForUpdate(AABB& out) const
{
    // The update pass has just stored the world matrix.
    const Matrix4x4f& world = m_Data.worldMatrix;
    const dynamic_array<Vector3f>& positions = m_Positions->m_Items;
    if (positions.empty())
    {
        out = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)); // at the transform's position
        return;
    }
    // Seeded from the first point, not from zero, so that a line far from the origin does not get
    // a box reaching back to it.
    Vector3f lo = positions[0], hi = positions[0];
    for (const Vector3f& p : positions)
    {
        lo = Vector3f(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = Vector3f(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    // Half the multiplier is added on every side. Points (0,0,0) and (4,0,0) with multiplier 2
    // give centre (2,0,0) and extents (3,1,1).
    const float grow = m_Parameters->widthMultiplier * 0.5f;
    AABB box((lo + hi) * 0.5f, (hi - lo) * 0.5f + Vector3f(grow, grow, grow));
    if (!m_UseWorldSpace)
    {
        out = box;
        return;
    }
    // World-space points: the local box is the world box taken back through
    // the transform (identity for a singular one).
    Matrix4x4f inverse;
    // The determinant is tested first, so a transform with a scale of 0 on one axis never reaches
    // the inversion; the box then keeps its world coordinates.
    if (std::fabs(world.Determinant()) <= 1e-30f || !InverseOfAffine(world, inverse))
        inverse.MakeIdentity();
    TransformAxisAlignedBox(box, inverse, out);
}

void LineRenderer::GetRenderData(LineRenderData& out) const
{
    out.chunk = m_Geometry.chunk;
    out.vertexOffset = m_Geometry.vertexOffset;
    out.builtView = m_Geometry.builtView;
    out.builtClip = m_Geometry.builtClip;
    out.builtPointCount = m_Geometry.builtPointCount;
    out.builtCullingMask = m_Geometry.builtCullingMask;
    // Computed from the present positions, parameters and loop flag, unlike the fields above,
    // which come from the cache. FillLineRenderNode takes 0 as no geometry.
    out.vertexCount = int32_t(GetLineVertexCount(int32_t(GetPositionCount()), *m_Parameters, m_Loop));
}

void LineRenderer::PrepareGeometry(Renderer* const* renderers, int32_t count, const LineCameraState& camera,
                                   GfxDevice& device)
{
    const DynamicVBO& vbo = GfxDevice::DynamicVBOInstance(device);
    // Sized for the case where every renderer is stale. If its memory cannot be had, the capacity
    // drops to 0 and the first Add returns null.
    LineGeometryBatch batch(count);
    for (int32_t i = 0; i < count; ++i)
    {
        // The cast is unchecked, so the caller must pass LineRenderers only.
        LineRenderer& r = *static_cast<LineRenderer*>(renderers[i]);
        const int32_t pointCount = int32_t(r.GetPositionCount());
        // Fewer than two points make no segment; such a renderer is skipped and its cache stays
        // untouched.
        if (pointCount < 2 || IsLineGeometryCurrent(r.m_Geometry, pointCount, camera, vbo))
            continue;
        const uint32_t vertexCount = uint32_t(GetLineVertexCount(pointCount, *r.m_Parameters, r.m_Loop));
        LineGeometryJob* job = batch.Add(r.m_Geometry, pointCount, vertexCount, camera);
        // A full batch stays full, so the loop ends here. Jobs already added are still submitted
        // below.
        if (job == nullptr)
            break;
        Transform* transform = r.GetEffectiveTransform();
        Matrix4x4f localToWorld;
        localToWorld.MakeIdentity();
        if (transform != nullptr)
            localToWorld = transform->GetLocalToWorldMatrix();
        // Both matrices are written into the job, so the fill never has to read the transform or
        // the camera from a job thread.
        ChooseLineBuildMatrices(r.m_Parameters->alignment, camera.worldToCamera, localToWorld, !r.m_UseWorldSpace,
                                job->toBuildSpace, job->toWorld);
        job->build = &LineRenderer::FillGeometryJob;
        // The job's own references keep both objects alive and raise their counts above 1, which
        // is what makes a later setter copy instead of writing under the running fill.
        r.m_Parameters->AddRef();
        job->parameters = r.m_Parameters;
        r.m_Positions->AddRef();
        job->points = r.m_Positions;
        job->pointsLabel = r.m_Positions->GetMemoryLabel();
        job->loop = r.m_Loop;
    }
    batch.Submit(device);
}

template <typename TransferFunction>
void LineRenderer::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    // Reading stores values straight into both objects, so they are unshared first. A transfer
    // that only writes data out leaves them shared and avoids the copies.
    if constexpr (kTransferReadsValues<TransferFunction>)
    {
        m_Positions = LinePoints::Unshare(m_Positions);
        m_Parameters = LineParameters::Unshare(m_Parameters);
    }
    TransferField(transfer, "m_Positions", m_Positions->m_Items);
    TransferField(transfer, "m_Parameters", *m_Parameters);
    TransferField(transfer, "m_UseWorldSpace", m_UseWorldSpace);
    TransferField(transfer, "m_Loop", m_Loop);
    TransferAlign(transfer);
}

VELTO_IMPLEMENT_TRANSFERS(LineRenderer)

void LineRenderer::InitializeClass()
{
    // Data saved with the field name m_WorldSpace is read into m_UseWorldSpace.
    RegisterFieldRename("LineRenderer", "m_WorldSpace", "m_UseWorldSpace");
    RegisterClassHooks();
}

void LineRenderer::PostInitializeClass()
{
    // The animation module may be absent; the binding is then not registered.
    if (IAnimation* animation = ModuleRegistry::Animation())
        animation->RegisterBinding(GetClassInfoStatic(), kLineRendererBindingCustomType,
                                   &GetLineWidthMultiplierBinding());
}

void LineRenderer::CleanupClass()
{
    UnregisterClassHooks();
}

int32_t LineRenderer::FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillItem& item)
{
    return LineRendererClassHooks<LineRenderer, kRendererLine>::PrepareRenderNodes(queue, item, nullptr);
}

void LineRenderer::RegisterClassHooks()
{
    LineRendererClassHooks<LineRenderer, kRendererLine>::Register();
}

void LineRenderer::UnregisterClassHooks()
{
    LineRendererClassHooks<LineRenderer, kRendererLine>::Unregister();
}
