/*
 * Fits a smooth curve through an object's children and lays a flat strip mesh along it. A rebuild
 * reads the child positions into nodes, measures the gaps, fits tangents and caches a matrix for
 * each segment; point sampling then works from those nodes and the total length. Building the mesh
 * and drawing gizmos both rebuild first, while a plain point query sees the last rebuild.
 * SplineCurve does the curve arithmetic on the state held here.
 */
#include "Scripts/Game/Effects/SplineStrip.h"

#include <cmath>
#include <string>

#include "Scripts/Game/Effects/EffectGizmos.h"
#include "Scripts/Game/Effects/SplineCurve.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Quaternion.h"

namespace tovanix
{
using VeltoEngine::Quaternion;
using VeltoEngine::Rect;
using VeltoEngine::Vector2;
using VeltoEngine::Vector3;

namespace
{
void LogStripError(const std::string& text)
{
    VeltoEngine::Debug::LogAsError(Ref<System::Object>(Text(text)));
}

// Corners in the order (xMin, yMin), (xMax, yMin), (xMin, yMax), (xMax, yMax).
void WriteRectCorners(Vector2* uv, const Rect& r)
{
    const float xMax = r.m_XMin + r.m_Width;
    const float yMax = r.m_YMin + r.m_Height;
    uv[0] = Vector2(r.m_XMin, r.m_YMin);
    uv[1] = Vector2(xMax, r.m_YMin);
    uv[2] = Vector2(r.m_XMin, yMax);
    uv[3] = Vector2(xMax, yMax);
}
} // namespace

void SplineStrip::Ctor()
{
    // Empty instead of null, because PointAt and the tangent methods dereference nodes without a
    // check.
    nodes = Array<SplineNode>::New(0);
}

void SplineStrip::Start()
{
    RebuildFromChildren();
    if (buildMeshOnStart)
        GenerateMesh();
}

void SplineStrip::OnDestroy()
{
    if (VeltoEngine::Object::Exists(mesh))
        VeltoEngine::Object::DestroyNoDelay(mesh);
}

void SplineStrip::RebuildFromChildren()
{
    // CacheSegment and EvaluateSegment both use this basis, so it is set before any segment is
    // cached.
    basis = SplineCurve::HermiteBasis();
    Ref<VeltoEngine::Transform> own = get_transform();
    const int32_t children = own->get_childCount();
    // Sized up front, because AppendNode fills slots and does not grow the array.
    nodes = Array<SplineNode>::New(children);
    nodeCount = 0;
    for (int32_t i = 0; i < children; ++i)
        AppendNode(own->GetChild(i)->get_position());
    if (nodeCount < 2)
        return;
    // Tangents come before caching, since the segment matrices depend on them. The last node
    // starts no segment: four nodes give three.
    FitTangents();
    for (int32_t k = 0; k + 1 < nodes->Count(); ++k)
        CacheSegment((*nodes)[k], (*nodes)[k + 1]);
}

// Fills the next free slot, which must exist, and stores the straight distance to it on the node
// before. Nodes at x 0, 3 and 7 get distances 3 and 4 and a total of 7.
void SplineStrip::AppendNode(Vector3 position)
{
    if (nodeCount != 0)
    {
        SplineNode* last = (*nodes)[nodeCount - 1].Get();
        last->distance = Vector3::DistanceBetween(last->position, position);
        totalLength += last->distance;
    }
    else
    {
        totalLength = 0.0f;
    }
    Ref<SplineNode>& slot = (*nodes)[nodeCount];
    slot = New<SplineNode>();
    slot->position = position;
    ++nodeCount;
}

void SplineStrip::FitTangents()
{
    SplineCurve::FitTangents(*nodes, nodeCount, relaxPasses);
}

Vector3 SplineStrip::StartTangent(int32_t i)
{
    return SplineCurve::StartTangent(*nodes, i);
}

Vector3 SplineStrip::EndTangent(int32_t i)
{
    return SplineCurve::EndTangent(*nodes, i);
}

void SplineStrip::RelaxTangents()
{
    SplineCurve::RelaxTangents(*nodes, nodeCount);
}

void SplineStrip::CacheSegment(Ref<SplineNode> node, Ref<SplineNode> next)
{
    SplineCurve::CacheSegment(basis, &*node, &*next);
}

// Reads the matrix CacheSegment left on the segment's first node, so the last node of the curve
// does not qualify.
Vector3 SplineStrip::EvaluateCached(Ref<SplineNode> node, float u)
{
    return SplineCurve::Evaluate(node->segmentMatrix, u);
}

Vector3 SplineStrip::EvaluateSegment(Vector3 p0, Vector3 v0, Vector3 p1, Vector3 v1, float u)
{
    // Works without cached nodes, but needs the basis of an earlier rebuild. SegmentMatrix takes
    // both positions first, then both tangents, unlike this method.
    return SplineCurve::Evaluate(SplineCurve::SegmentMatrix(basis, p0, p1, v0, v1), u);
}

Vector3 SplineStrip::PointAt(float t)
{
    return SplineCurve::PointAtCached(*nodes, totalLength, t);
}

void SplineStrip::GenerateMesh()
{
    Ref<VeltoEngine::MeshFilter> filter = GetComponent<VeltoEngine::MeshFilter>();
    if (!VeltoEngine::Object::Exists(filter))
    {
        VeltoEngine::Debug::LogAsWarning(
            Ref<System::Object>(Text("SplineStrip: no MeshFilter on the object, no strip mesh built")));
        return;
    }
    filter->set_mesh(BuildStripMesh(width, step, uvRectPeriod, uvRectA, uvRectB));
}

Ref<VeltoEngine::Mesh> SplineStrip::BuildStripMesh(float stripWidth, float stripStep, int32_t period, Rect rectA,
                                                   Rect rectB)
{
    RebuildFromChildren();
    if (nodes->Count() < 2)
        return nullptr;
    // The segment count comes from the length over the step: refuse the
    // counts that would allocate without bound or exceed what a mesh holds.
    const float segments = totalLength / stripStep;
    // The negated comparison also refuses a NaN step. Infinite or NaN quotients must be caught
    // here, because casting them to an integer is undefined. Comparing with kMaxSegments + 1
    // admits 16383.9, which truncates to 16383 segments and 65532 vertices.
    if (!(stripStep > 0.0f) || !std::isfinite(totalLength) || !std::isfinite(segments) ||
        segments >= static_cast<float>(kMaxSegments + 1))
    {
        LogStripError("SplineStrip::BuildStripMesh(): step " + std::to_string(stripStep) + " over length " +
                      std::to_string(totalLength) + " gives no valid segment count (at most " +
                      std::to_string(kMaxSegments) + ")");
        return nullptr;
    }
    // The fraction is dropped and the curve split evenly: length 1.05 with step 0.1 gives 10
    // segments, each a tenth of t. Segments share no vertices, so neighbours can carry different
    // texture coordinates.
    const int32_t n = static_cast<int32_t>(segments);
    Ref<Array<Vector3>> vertices(Array<Vector3>::New(4 * n));
    Ref<Array<Vector2>> uvs(Array<Vector2>::New(4 * n));
    Ref<Array<int32_t>> triangles(Array<int32_t>::New(6 * n));
    Vector3* v = vertices->begin();
    Vector2* uv = uvs->begin();
    int32_t* tri = triangles->begin();

    const Vector3 left(-0.5f * stripWidth, 0.0f, 0.0f);
    const Vector3 right(0.5f * stripWidth, 0.0f, 0.0f);
    const Vector3 origin = get_transform()->get_position();
    Vector3 previous = PointAt(0.0f) - origin;
    const float stepFraction = 1.0f / static_cast<float>(n);
    float t = 0.0f;
    for (int32_t i = 0; i < n; ++i)
    {
        const int32_t base = 4 * i;
        t = t + stepFraction;
        // Repeated addition can round to slightly above 1.
        if (t > 1.0f)
            t = 1.0f;
        const Vector3 p = PointAt(t) - origin;
        const Vector3 dir = p - previous;
        // The angle has no sign of its own; the cross product's y is positive when dir points
        // towards negative x. So (1, 0, 0) keeps 90 degrees and (-1, 0, 0) becomes -90.
        float angle = Vector3::AngleDegrees(dir, Vector3::Forward());
        if (Vector3::CrossProduct(dir, Vector3::Forward()).y > 0.0f)
            angle = -angle;
        const Quaternion rotation = Quaternion::AngleAxis(angle, Vector3::Up());
        // Later quads copy the far edge of the quad before, so bends leave no gap: at base 4,
        // vertices 4 and 5 repeat 2 and 3.
        if (i == 0)
        {
            v[base] = Quaternion::RotateVector(rotation, left) + previous;
            v[base + 1] = Quaternion::RotateVector(rotation, right) + previous;
        }
        else
        {
            v[base] = v[base - 2];
            v[base + 1] = v[base - 1];
        }
        v[base + 2] = Quaternion::RotateVector(rotation, left) + p;
        v[base + 3] = Quaternion::RotateVector(rotation, right) + p;
        if (uvMode == kStripUvLengthwise)
        {
            const float nearV = stepFraction * static_cast<float>(i);
            const float farV = stepFraction * static_cast<float>(i + 1);
            uv[base] = Vector2(0.0f, nearV);
            uv[base + 1] = Vector2(1.0f, nearV);
            uv[base + 2] = Vector2(0.0f, farV);
            uv[base + 3] = Vector2(1.0f, farV);
        }
        else if (uvMode == kStripUvRectangles)
        {
            // With period 3, segments 0, 3 and 6 take rectB and those between take rectA. Period 0
            // means rectA throughout, and testing it first avoids dividing by zero.
            WriteRectCorners(uv + base, period != 0 && i % period == 0 ? rectB : rectA);
        }
        // Both triangles share the diagonal from base to base + 3 and wind the same way.
        const int32_t order[6] = {base, base + 3, base + 1, base + 2, base + 3, base};
        for (int32_t k = 0; k < 6; ++k)
            tri[6 * i + k] = order[k];
        previous = p;
    }

    if (!VeltoEngine::Object::Exists(mesh))
        mesh = New<VeltoEngine::Mesh>();
    // Clearing first drops old triangles that could point past a shorter vertex array. The new
    // vertices then precede the triangles that index them.
    mesh->ClearDefault();
    mesh->set_vertices(vertices);
    mesh->set_uv(uvs);
    mesh->set_subMeshCount(1);
    mesh->SetTrianglesForSubmesh(triangles, 0);
    mesh->set_name(Text("SplineStripMesh"));
    return mesh;
}

void SplineStrip::OnDrawGizmos()
{
    RebuildFromChildren();
    EffectGizmos::SetColor(gizmoColor);
    if (drawCurve && nodeCount >= 2)
    {
        Vector3 previous = PointAt(0.0f);
        for (float t = 0.0001f; t < 1.0f; t += 0.01f)
        {
            const Vector3 point = PointAt(t);
            EffectGizmos::DrawLine(previous, point);
            previous = point;
        }
        // The loop stops near 0.99, so this line carries the curve to its end.
        EffectGizmos::DrawLine(previous, PointAt(1.0f));
    }
    if (drawNodes && nodeCount >= 2)
    {
        Ref<VeltoEngine::Transform> own = get_transform();
        for (int32_t i = 0; i < own->get_childCount(); ++i)
            EffectGizmos::DrawSphere(own->GetChild(i)->get_position(), 0.25f);
    }
}

void SplineStrip::DescribeClass(ambrel::ClassBuilder<SplineStrip>& c)
{
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .Constructor<&SplineStrip::Ctor>()
        .VELTO_FIELD(SplineStrip, totalLength)
        .VELTO_FIELD(SplineStrip, nodeCount)
        .VELTO_FIELD(SplineStrip, nodes)
        .VELTO_FIELD(SplineStrip, basis)
        .VELTO_FIELD(SplineStrip, mesh)
        .VELTO_FIELD(SplineStrip, relaxPasses)
        .VELTO_FIELD(SplineStrip, drawCurve)
        .VELTO_FIELD(SplineStrip, drawNodes)
        .VELTO_FIELD(SplineStrip, gizmoColor)
        .VELTO_FIELD(SplineStrip, buildMeshOnStart)
        .VELTO_FIELD(SplineStrip, width)
        .VELTO_FIELD(SplineStrip, step)
        .VELTO_FIELD(SplineStrip, uvMode)
        .VELTO_FIELD(SplineStrip, uvRectA)
        .VELTO_FIELD(SplineStrip, uvRectB)
        .VELTO_FIELD(SplineStrip, uvRectPeriod)
        .VELTO_METHOD(SplineStrip, get_TotalLength)
        .VELTO_METHOD(SplineStrip, RebuildFromChildren)
        .VELTO_METHOD(SplineStrip, AppendNode)
        .VELTO_METHOD(SplineStrip, FitTangents)
        .VELTO_METHOD(SplineStrip, StartTangent)
        .VELTO_METHOD(SplineStrip, EndTangent)
        .VELTO_METHOD(SplineStrip, RelaxTangents)
        .VELTO_METHOD(SplineStrip, CacheSegment)
        .VELTO_METHOD(SplineStrip, EvaluateCached)
        .VELTO_METHOD(SplineStrip, EvaluateSegment)
        .VELTO_METHOD(SplineStrip, PointAt, kVirtual)
        .VELTO_METHOD(SplineStrip, GenerateMesh)
        .VELTO_METHOD(SplineStrip, BuildStripMesh);
}
} // namespace tovanix
