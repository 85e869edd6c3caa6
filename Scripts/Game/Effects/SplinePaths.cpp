/*
 * Turns node positions into smooth curves that are sampled by a fraction of the total length. Both
 * splines work in the same order: distances between neighbours, then tangents, then evaluation of
 * one segment through the Hermite basis. SNS builds a segment's matrix anew for each sample, while
 * SplinePath stores the matrices in Rebuild and its PointAt only reads them. The basis must be set
 * before that: RebuildFromChildren does it for SNS, Awake for SplinePath, so ResetNodes belongs
 * after Awake.
 */
#include "Scripts/Game/Effects/SplinePaths.h"

#include <cmath>

#include "Scripts/Game/Effects/EffectGizmos.h"
#include "Scripts/Game/Effects/SplineCurve.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
using VeltoEngine::Vector3;

void SplineNode::DescribeClass(ambrel::ClassBuilder<SplineNode>& c)
{
    c.VELTO_FIELD(SplineNode, position)
        .VELTO_FIELD(SplineNode, tangent)
        .VELTO_FIELD(SplineNode, distance)
        .VELTO_FIELD(SplineNode, segmentMatrix);
}

// ---- SNS ----

void SNS::Ctor()
{
    nodes = New<SplineNodeList>();
}

void SNS::RebuildFromChildren()
{
    basis = SplineCurve::HermiteBasis();
    nodes->Clear();
    nodeCount = 0;
    Ref<VeltoEngine::Transform> own = get_transform();
    const int32_t children = own->get_childCount();
    for (int32_t i = 0; i < children; ++i)
        AppendNode(own->GetChild(i)->get_position());
    if (nodeCount >= 2)
        FitTangents();
}

// A node's distance is known only once its successor arrives, so each call completes the node
// before. Positions 0, 3 and 7 on a line give distances 3 and 4, a last distance of 0 and a
// totalLength of 7.
void SNS::AppendNode(Vector3 position)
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
    Ref<SplineNode> node = New<SplineNode>();
    node->position = position;
    nodes->Add(node);
    ++nodeCount;
}

void SNS::FitTangents()
{
    SplineCurve::FitTangents(*nodes, nodes->Count(), 3);
}

// Gives the slope at which the curve's second derivative is zero at the segment's start. It reads
// node i + 1, so i may be at most the count minus 2.
Vector3 SNS::StartTangent(int32_t i)
{
    return SplineCurve::StartTangent(*nodes, i);
}

Vector3 SNS::EndTangent(int32_t i)
{
    return SplineCurve::EndTangent(*nodes, i);
}

// An interior tangent blends the end conditions of the two adjoining segments, each weighted by
// the other segment's length: with lengths 1 and 3 the shorter one counts 3/4.
void SNS::RelaxTangents()
{
    SplineCurve::RelaxTangents(*nodes, nodes->Count());
}

Vector3 SNS::PointAt(float t)
{
    const float target = totalLength * t;
    int32_t i = 0;
    float sum = 0.0f;
    Ref<SplineNode> node = (*nodes)[0];
    // With distances 3 and 4, t = 0.5 gives a target of 3.5: the walk passes the first segment,
    // stops at i = 1 with sum 3, and u is 0.5 / 4 = 0.125.
    while (sum + node->distance < target && i < nodeCount)
    {
        sum += node->distance;
        ++i;
        node = (*nodes)[i];
    }
    Ref<SplineNode> next = (*nodes)[i + 1];
    const float d = node->distance;
    // Tangents are slopes per unit of length; the factor d turns them into slopes over u, which
    // runs from 0 to 1 within a segment.
    return EvaluateSegment(node->position, node->tangent * d, next->position, next->tangent * d, (target - sum) / d);
}

// Takes each point with its tangent, while SegmentMatrix wants both points first, hence the
// changed order.
Vector3 SNS::EvaluateSegment(Vector3 p0, Vector3 v0, Vector3 p1, Vector3 v1, float u)
{
    return SplineCurve::Evaluate(SplineCurve::SegmentMatrix(basis, p0, p1, v0, v1), u);
}

Ref<SplineNode> SNS::NodeAt(int32_t i)
{
    return (*nodes)[i];
}

void SNS::OnDrawGizmos()
{
    RebuildFromChildren();
    EffectGizmos::SetColor(VeltoEngine::Color(1.0f, 1.0f, 1.0f, 1.0f));
    if (nodeCount < 2)
        return;
    Vector3 previous = PointAt(0.0f);
    bool draw = true;
    // Single-precision steps of 0.01 give 100 samples, the last just below 1.
    for (float t = 0.01f; t < 1.0f; t += 0.01f)
    {
        const Vector3 point = PointAt(t);
        if (draw)
            EffectGizmos::DrawLine(previous, point);
        draw = !draw;
        previous = point;
    }
}

void SNS::DescribeClass(ambrel::ClassBuilder<SNS>& c)
{
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .Constructor<&SNS::Ctor>()
        .VELTO_FIELD(SNS, totalLength)
        .VELTO_FIELD(SNS, nodeCount)
        .VELTO_FIELD(SNS, nodes)
        .VELTO_FIELD(SNS, basis)
        .VELTO_METHOD(SNS, RebuildFromChildren)
        .VELTO_METHOD(SNS, AppendNode)
        .VELTO_METHOD(SNS, FitTangents)
        .VELTO_METHOD(SNS, StartTangent)
        .VELTO_METHOD(SNS, EndTangent)
        .VELTO_METHOD(SNS, RelaxTangents)
        .VELTO_METHOD(SNS, PointAt, kVirtual)
        .VELTO_METHOD(SNS, EvaluateSegment)
        .VELTO_METHOD(SNS, NodeAt);
}

// ---- SplinePath ----

void SplinePath::Awake()
{
    basis = SplineCurve::HermiteBasis();
}

void SplinePath::ResetNodes(int32_t count)
{
    nodeCount = 0;
    Ref<Array<SplineNode>> fresh(Array<SplineNode>::New(count));
    for (int32_t i = 0; i < count; ++i)
        (*fresh)[i] = New<SplineNode>();
    nodes = fresh;
    nodeCount = count;
    Rebuild();
}

// Changes the position alone; distances, tangents and matrices stay as they were until Rebuild, so
// several moves can share one rebuild.
void SplinePath::SetNodePosition(int32_t index, Vector3 position)
{
    (*nodes)[index]->position = position;
}

void SplinePath::Rebuild()
{
    Array<SplineNode>& all = *nodes;
    const int32_t length = all.Count();
    totalLength = 0.0f;
    for (int32_t i = 1; i < length; ++i)
    {
        SplineNode* previous = all[i - 1].Get();
        previous->distance = Vector3::DistanceBetween(previous->position, all[i]->position);
        totalLength += previous->distance;
    }
    // With two nodes each end condition reads the other end's previous
    // tangent. A frame with coincident nodes (ResetNodes' own rebuild at the
    // origin among them) leaves those non-finite, and they would poison
    // every later frame: such a tangent starts again from zero, as a fresh
    // node's does.
    for (int32_t i = 0; i < length; ++i)
    {
        SplineNode* node = all[i].Get();
        if (!std::isfinite(node->tangent.x) || !std::isfinite(node->tangent.y) || !std::isfinite(node->tangent.z))
            node->tangent = Vector3::Zero();
    }
    // Distances must be ready, as the end tangents divide by them. For two nodes 6 apart with zero
    // tangents, the start becomes (3 - 0) / 2 = 1.5 and the end (3 - 1.5) / 2 = 0.75; another
    // rebuild gives 1.125 and 0.9375, nearing 1.
    SplineCurve::FitTangents(all, length, 0);
    for (int32_t k = 0; k + 1 < length; ++k)
        SplineCurve::CacheSegment(basis, all[k].Get(), all[k + 1].Get());
}

Vector3 SplinePath::StartTangent(int32_t i)
{
    return SplineCurve::StartTangent(*nodes, i);
}

Vector3 SplinePath::EndTangent(int32_t i)
{
    return SplineCurve::EndTangent(*nodes, i);
}

Vector3 SplinePath::PointAt(float t)
{
    return SplineCurve::PointAtCached(*nodes, totalLength, t);
}

void SplinePath::DescribeClass(ambrel::ClassBuilder<SplinePath>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(SplinePath, nodeCount)
        .VELTO_FIELD(SplinePath, totalLength)
        .VELTO_FIELD(SplinePath, nodes)
        .VELTO_FIELD(SplinePath, basis)
        .VELTO_METHOD(SplinePath, get_TotalLength)
        .VELTO_METHOD(SplinePath, ResetNodes)
        .VELTO_METHOD(SplinePath, SetNodePosition)
        .VELTO_METHOD(SplinePath, Rebuild)
        .VELTO_METHOD(SplinePath, StartTangent)
        .VELTO_METHOD(SplinePath, EndTangent)
        .VELTO_METHOD(SplinePath, PointAt);
}
} // namespace tovanix
