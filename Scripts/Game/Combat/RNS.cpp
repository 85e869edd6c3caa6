/*
 * Turns a list of points into a smooth curve and samples it by fraction of its length. A rebuild
 * stores the points as nodes with their chords, then derives the tangents, then bakes one matrix
 * per segment, each stage reading what the one before left in the nodes. GetPointAtNormalized
 * walks the chords to find the segment and evaluates its matrix. The ribbon mesh and the gizmo
 * drawing both rebuild first and then sample through that same method, so they follow the curve
 * that callers get.
 */
#include "Scripts/Game/Combat/RNS.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Scripts/Game/Effects/EffectGizmos.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/Mathf.h"
#include "Scripts/VeltoEngine/Quaternion.h"
#include "Scripts/VeltoEngine/Transform.h"
#include "Scripts/VeltoEngine/Vector4.h"

namespace tovanix
{
namespace
{
using VeltoEngine::Vector3;

// Lets the basis below be written row by row, as it is read on paper.
void SetRow(VeltoEngine::Matrix4x4& m, int32_t row, float a, float b, float c, float d)
{
    m.SetElementRowColumn(row, 0, a);
    m.SetElementRowColumn(row, 1, b);
    m.SetElementRowColumn(row, 2, c);
    m.SetElementRowColumn(row, 3, d);
}
} // namespace

void RNSNode::DescribeClass(ambrel::ClassBuilder<RNSNode>& c)
{
    c.VELTO_FIELD(RNSNode, position)
        .VELTO_FIELD(RNSNode, tangent)
        .VELTO_FIELD(RNSNode, chord)
        .VELTO_FIELD(RNSNode, segmentMatrix);
}

// Takes the children in sibling order and in world space, so reordering them reroutes the path and
// moving the parent moves it.
void RNS::Rebuild()
{
    Ref<VeltoEngine::Transform> own = get_transform();
    const int32_t children = own->get_childCount();
    std::vector<Vector3> points;
    points.reserve(static_cast<size_t>(children));
    for (int32_t i = 0; i < children; ++i)
        points.push_back(own->GetChild(i)->get_position());
    RebuildFromPoints(points.data(), children);
}

void RNS::RebuildFromPoints(const Vector3* points, int32_t count)
{
    // The cubic Hermite basis: rows stand for t^3, t^2, t and 1, columns for start point, end
    // point, start tangent and end tangent. BuildSegmentMatrix relies on this column order.
    SetRow(hermiteBasis, 0, 2.0f, -2.0f, 1.0f, 1.0f);
    SetRow(hermiteBasis, 1, -3.0f, 3.0f, -2.0f, -1.0f);
    SetRow(hermiteBasis, 2, 0.0f, 0.0f, 1.0f, 0.0f);
    SetRow(hermiteBasis, 3, 1.0f, 0.0f, 0.0f, 0.0f);
    // The array is sized once for all points. nodeCount restarts at 0 because AddNode uses it both
    // as the write index and as the sign of a first point.
    nodes = Array<RNSNode>::New(count);
    nodeCount = 0;
    for (int32_t i = 0; i < count; ++i)
        AddNode(points[i]);
    // One point has no neighbour to give a direction, so no tangent or matrix is made for it.
    if (nodeCount < 2)
        return;
    // The matrices bake the tangents in, so all tangents must be final before the first matrix is
    // built.
    ComputeTangents();
    for (int32_t j = 0; j + 1 < nodeCount; ++j)
        BuildSegmentMatrix((*nodes)[j].Get(), (*nodes)[j + 1].Get());
}

// Closes the segment that ends at the new point: its length goes on the previous node, not on this
// one. Points (0,0,0), (3,0,0), (3,4,0) give chords 3, 4 and 0 and a totalLength of 7.
void RNS::AddNode(Vector3 point)
{
    Ref<RNSNode> node = New<RNSNode>();
    node->position = point;
    if (nodeCount > 0)
    {
        RNSNode* previous = (*nodes)[nodeCount - 1].Get();
        previous->chord = Vector3::DistanceBetween(previous->position, point);
        totalLength += previous->chord;
    }
    else
    {
        totalLength = 0.0f;
    }
    (*nodes)[nodeCount] = node;
    ++nodeCount;
}

// Inner nodes come first because the end tangents read their neighbours' results. With two nodes
// there are no inner ones, so the first tangent is computed against a zero neighbour and the last
// against the first's result: a chord of 2 along x gives 1.5 and then 0.75 along x.
void RNS::ComputeTangents()
{
    for (int32_t k = 1; k + 1 < nodeCount; ++k)
    {
        RNSNode* node = (*nodes)[k].Get();
        const Vector3 toNext = Vector3::NormalizeVector((*nodes)[k + 1]->position - node->position);
        const Vector3 toPrevious = Vector3::NormalizeVector((*nodes)[k - 1]->position - node->position);
        // Subtracting the two unit directions gives the bisecting heading, whatever the chord
        // lengths. Arriving along +x and leaving along +z gives about (0.71, 0, 0.71).
        node->tangent = Vector3::NormalizeVector(toNext - toPrevious);
    }
    // The end tangents are not normalised. A zero chord (coincident points)
    // contributes no direction instead of dividing by zero.
    auto endTangent = [](RNSNode* from, RNSNode* to, float chord, Vector3 neighbour)
    {
        // 3 / chord is one factor: scaling by 3 and dividing by the chord
        // apart would move every path point the game and its captures use.
        const Vector3 direction = chord > 0.0f ? (to->position - from->position) * (3.0f / chord) : Vector3::Zero();
        return (direction - neighbour) * 0.5f;
    };
    RNSNode* first = (*nodes)[0].Get();
    RNSNode* second = (*nodes)[1].Get();
    first->tangent = endTangent(first, second, first->chord, second->tangent);
    // The last node's own chord is 0, so the closing segment's length is taken from the node
    // before it.
    RNSNode* last = (*nodes)[nodeCount - 1].Get();
    RNSNode* beforeLast = (*nodes)[nodeCount - 2].Get();
    last->tangent = endTangent(beforeLast, last, beforeLast->chord, beforeLast->tangent);
}

// Multiplies the Hermite basis by the segment's two points and two tangents, and stores the result
// on the start node. Axis x, y, z becomes the row and the power of t the column, which is the
// layout EvaluateSegment reads.
void RNS::BuildSegmentMatrix(RNSNode* a, RNSNode* b)
{
    const float chord = a->chord;
    // Tangents are per unit of length, but t runs from 0 to 1 over the whole chord, so they are
    // scaled by it. Without this, long segments would bend too little and short ones would
    // overshoot.
    const Vector3 rows[4] = {a->position, b->position, a->tangent * chord, b->tangent * chord};
    VeltoEngine::Matrix4x4 product{};
    for (int32_t r = 0; r < 4; ++r)
    {
        // (basis x geometry), transposed as it is stored.
        float sum[3] = {0.0f, 0.0f, 0.0f};
        for (int32_t k = 0; k < 4; ++k)
        {
            const float h = hermiteBasis.GetElementRowColumn(r, k);
            sum[0] += h * rows[k].x;
            sum[1] += h * rows[k].y;
            sum[2] += h * rows[k].z;
        }
        product.SetElementRowColumn(0, r, sum[0]);
        product.SetElementRowColumn(1, r, sum[1]);
        product.SetElementRowColumn(2, r, sum[2]);
        product.SetElementRowColumn(3, r, 0.0f);
    }
    a->segmentMatrix = product;
}

Vector3 RNS::EvaluateSegment(Ref<RNSNode> node, float t)
{
    // At t = 0 just the last column remains, which is the start point; at t = 1 the four columns
    // add up to the end point.
    const float powers[4] = {t * t * t, t * t, t, 1.0f};
    // Every monster evaluates its path each step: the stored elements are
    // read in place (row r is m_r0 .. m_r3) instead of through the
    // range-checked accessor or a copy of the whole matrix; the sums run in
    // the same order.
    // Each row's sum is written out: the three rows are independent chains
    // the processor overlaps, where the loop ran them one after another.
    const VeltoEngine::Matrix4x4& m = node->segmentMatrix;
    auto row = [&](float c0, float c1, float c2, float c3)
    {
        float sum = 0.0f;
        sum += c0 * powers[0];
        sum += c1 * powers[1];
        sum += c2 * powers[2];
        sum += c3 * powers[3];
        return sum;
    };
    return Vector3(row(m.m00, m.m01, m.m02, m.m03), row(m.m10, m.m11, m.m12, m.m13), row(m.m20, m.m21, m.m22, m.m23));
}

// Needs a finished rebuild, and at least two nodes when x lies between 0 and 1; the callers in
// this class check the count first. With chords 3 and 4, x = 0.5 gives a target of 3.5: the first
// chord is passed, and node 1 is evaluated at (3.5 - 3) / 4 = 0.125.
Vector3 RNS::GetPointAtNormalized(float x)
{
    if (x >= 1.0f)
        return (*nodes)[nodes->Count() - 1]->position;
    if (x <= 0.0f)
        return (*nodes)[0]->position;
    const float target = totalLength * x;
    float sum = 0.0f;
    int32_t i = 0;
    // The strict comparison keeps a target that falls exactly on a node in the segment ending
    // there, at t = 1.
    while (i < nodeCount - 1 && sum + (*nodes)[i]->chord < target)
    {
        sum += (*nodes)[i]->chord;
        ++i;
    }
    if (i >= nodeCount - 1)
        i = nodeCount - 2;
    Ref<RNSNode> node = (*nodes)[i];
    // A zero-length segment has no parameter: its point is its node.
    if (!(node->chord > 0.0f))
        return node->position;
    return EvaluateSegment(node, (target - sum) / node->chord);
}

// Reads tuningA as a range from x to y: (2, 6) gives 3 at t = 0.25, and t outside 0 to 1 gives the
// nearer end.
float RNS::LerpA(float t)
{
    return VeltoEngine::Mathf::LerpClamped(tuningA.x, tuningA.y, t);
}

float RNS::LerpB(float t)
{
    return VeltoEngine::Mathf::LerpClamped(tuningB.x, tuningB.y, t);
}

namespace
{
// 4 vertices a step; the indices stay below 65536.
constexpr float kMaxRibbonSteps = 16383.0f;

// (xMin, yMin), (xMax, yMin), (xMin, yMax), (xMax, yMax).
void SetQuadUVs(Array<VeltoEngine::Vector2>& uvs, int32_t base, VeltoEngine::Rect rect)
{
    const VeltoEngine::Vector2 low = rect.GetMin();
    const VeltoEngine::Vector2 high = rect.GetMax();
    uvs[base] = VeltoEngine::Vector2(low.x, low.y);
    uvs[base + 1] = VeltoEngine::Vector2(high.x, low.y);
    uvs[base + 2] = VeltoEngine::Vector2(low.x, high.y);
    uvs[base + 3] = VeltoEngine::Vector2(high.x, high.y);
}
} // namespace

// Samples the path at even fractions and lays a quad between each pair of neighbouring samples,
// turned about the vertical axis to face along the path.
Ref<VeltoEngine::Mesh> RNS::BuildRibbonMesh(int32_t tilePeriod, float width, float stepLength, VeltoEngine::Rect uvA,
                                            VeltoEngine::Rect uvB)
{
    Rebuild();
    if (nodeCount < 2)
        return nullptr;
    const float stepCount = totalLength / stepLength;
    // The negated comparison also refuses a NaN count, such as 0 / 0 from a zero length and a zero
    // step. This must precede the cast below, as converting NaN or a huge float to int32_t is
    // undefined.
    if (!(stepLength > 0.0f) || !(stepCount <= kMaxRibbonSteps))
    {
        VeltoEngine::Debug::LogAsError(Text("RNS::BuildRibbonMesh: step length " + std::to_string(stepLength) +
                                            " over a path of length " + std::to_string(totalLength) +
                                            " gives no mesh"));
        return nullptr;
    }
    // The fraction is dropped and the steps stretch to fill the path: length 10 with step 3 gives
    // 3 quads of about 3.33 each. A path shorter than one step gives 0 quads and an empty mesh,
    // not null.
    const int32_t steps = static_cast<int32_t>(stepCount);
    Ref<Array<Vector3>> vertices = Array<Vector3>::New(steps * 4);
    Ref<Array<VeltoEngine::Vector2>> uvs = Array<VeltoEngine::Vector2>::New(steps * 4);
    Ref<Array<int32_t>> indices = Array<int32_t>::New(steps * 6);
    const Vector3 origin = get_transform()->get_position();
    const Vector3 left(-width * 0.5f, 0.0f, 0.0f);
    const Vector3 right(width * 0.5f, 0.0f, 0.0f);
    const Vector3 forward(0.0f, 0.0f, 1.0f);
    const Vector3 up(0.0f, 1.0f, 0.0f);
    Vector3 previous = GetPointAtNormalized(0.0f) - origin;
    for (int32_t i = 0; i < steps; ++i)
    {
        // Dividing by steps instead of adding up stepLength makes the last sample land on the end
        // node.
        const float fraction = std::min(static_cast<float>(i + 1) / static_cast<float>(steps), 1.0f);
        const Vector3 current = GetPointAtNormalized(fraction) - origin;
        const Vector3 direction = current - previous;
        // AngleDegrees has no sign, so the cross product supplies it. Heading along +x gives a
        // cross product with negative y, the angle stays +90, and the left edge lies towards +z.
        float angle = Vector3::AngleDegrees(direction, forward);
        if (Vector3::CrossProduct(direction, forward).y > 0.0f)
            angle = -angle;
        const VeltoEngine::Quaternion rotation = VeltoEngine::Quaternion::AngleAxis(angle, up);
        // Corners run near left, near right, far left, far right. Later quads copy the previous
        // far pair as their near pair, which leaves no gap at bends; the vertices are still
        // separate so that each quad can have its own texture corners.
        const int32_t base = 4 * i;
        if (i == 0)
        {
            (*vertices)[0] = rotation * left + previous;
            (*vertices)[1] = rotation * right + previous;
        }
        else
        {
            (*vertices)[base] = (*vertices)[base - 2];
            (*vertices)[base + 1] = (*vertices)[base - 1];
        }
        (*vertices)[base + 2] = rotation * left + current;
        (*vertices)[base + 3] = rotation * right + current;
        // The zero test must come first because i % 0 is undefined. A period of 3 puts uvB on
        // quads 0, 3, 6 and so on.
        SetQuadUVs(*uvs, base, tilePeriod != 0 && i % tilePeriod == 0 ? uvB : uvA);
        // Two triangles sharing the diagonal from base to base + 3, wound the same way so that
        // both face the same side.
        const int32_t order[6] = {base, base + 3, base + 1, base + 2, base + 3, base};
        for (int32_t k = 0; k < 6; ++k)
            (*indices)[6 * i + k] = order[k];
        previous = current;
    }
    Ref<VeltoEngine::Mesh> mesh = New<VeltoEngine::Mesh>();
    mesh->Clear(true);
    // The vertices go in before the texture corners and indices that refer to them.
    mesh->set_vertices(vertices);
    mesh->set_uv(uvs);
    mesh->set_subMeshCount(1);
    mesh->SetTrianglesForSubmesh(indices, 0);
    return mesh;
}

Ref<VeltoEngine::Mesh> RNS::BuildRibbonMeshDefault(int32_t tilePeriod, float width, float stepLength)
{
    return BuildRibbonMesh(tilePeriod, width, stepLength, VeltoEngine::Rect(0.0f, 0.0f, 1.0f, 0.5f),
                           VeltoEngine::Rect(0.0f, 0.5f, 1.0f, 0.5f));
}

void RNS::DrawGizmos()
{
    // Rebuilding first makes the drawing follow children moved in the editor. It happens even when
    // the drawing itself is switched off.
    Rebuild();
    static const VeltoEngine::Color kColours[] = {{1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f},
                                                  {1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f},
                                                  {0.0f, 0.0f, 1.0f, 1.0f}, {0.0f, 1.0f, 1.0f, 1.0f},
                                                  {1.0f, 0.0f, 1.0f, 1.0f}, {1.0f, 0.92156863f, 0.015686275f, 1.0f},
                                                  {1.0f, 0.84f, 0.0f, 1.0f}};
    // The upper limit matches the nine colours above; a colour added there needs this limit raised
    // too.
    if (!drawGizmos || gizmoColour < 0 || gizmoColour > 8)
        return;
    EffectGizmos::SetColor(kColours[gizmoColour]);
    if (nodeCount > 1)
    {
        // Samples 0.0001, 0.0101, ... below 1, joined, closed at both ends.
        float fraction = 0.0001f;
        VeltoEngine::Vector3 previous = GetPointAtNormalized(fraction);
        EffectGizmos::DrawLine(GetPointAtNormalized(0.0f), previous);
        for (fraction += 0.01f; fraction < 1.0f; fraction += 0.01f)
        {
            const VeltoEngine::Vector3 next = GetPointAtNormalized(fraction);
            EffectGizmos::DrawLine(previous, next);
            previous = next;
        }
        EffectGizmos::DrawLine(previous, GetPointAtNormalized(1.0f));
    }
    // Spheres come from the live children rather than the nodes, so a lone child that makes no
    // curve still shows.
    Ref<VeltoEngine::Transform> own = get_transform();
    for (int32_t i = 0; i < own->get_childCount(); ++i)
        EffectGizmos::DrawSphere(own->GetChild(i)->get_position(), 0.05f);
}

void RNS::DescribeClass(ambrel::ClassBuilder<RNS>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(RNS, tuningA)
        .VELTO_FIELD(RNS, tuningB)
        .VELTO_FIELD(RNS, totalLength)
        .VELTO_FIELD(RNS, nodeCount)
        .VELTO_FIELD(RNS, nodes)
        .VELTO_FIELD(RNS, hermiteBasis)
        .VELTO_FIELD(RNS, drawGizmos)
        .VELTO_FIELD(RNS, gizmoColour)
        .VELTO_METHOD(RNS, Rebuild)
        .VELTO_METHOD(RNS, GetPointAtNormalized, ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .VELTO_METHOD(RNS, GetTotalLength)
        .VELTO_METHOD(RNS, LerpA)
        .VELTO_METHOD(RNS, LerpB)
        .VELTO_METHOD(RNS, DrawGizmos)
        .VELTO_METHOD(RNS, BuildRibbonMesh)
        .VELTO_METHOD(RNS, BuildRibbonMeshDefault);
}
} // namespace tovanix
