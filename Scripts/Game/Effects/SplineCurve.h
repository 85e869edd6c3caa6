#pragma once
// The mechanics the spline components share: the Hermite basis, the end
// conditions, tangent fitting and relaxation, segment matrices and the
// cached walk by length fraction. Templates over the node container (a
// script array or list of SplineNode), whose indexing raises the runtime's
// out-of-range error, so a bad index never reads or writes outside it.
#include <array>
#include <bit>
#include <cstdint>

#include "Scripts/Game/Effects/SplinePaths.h"

namespace tovanix::SplineCurve
{
using VeltoEngine::Matrix4x4;
using VeltoEngine::Vector3;

inline Matrix4x4 HermiteBasis()
{
    // Element (row r, column c) is stored at r + 4c.
    const std::array<float, 16> rows = {2, -2, 1, 1, -3, 3, -2, -1, 0, 0, 1, 0, 1, 0, 0, 0};
    std::array<float, 16> stored{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            stored[static_cast<size_t>(r + 4 * c)] = rows[static_cast<size_t>(4 * r + c)];
    return std::bit_cast<Matrix4x4>(stored);
}

// v over its length, or zero when the length is not above 1e-5.
inline Vector3 Direction(Vector3 v)
{
    const float length = Vector3::LengthOfVector(v);
    if (!(length > 1e-5f))
        return Vector3::Zero();
    return v / length;
}

// transpose(basis x G), G's rows p0, p1, v0, v1 (each with 0 as fourth element).
inline Matrix4x4 SegmentMatrix(const Matrix4x4& basis, Vector3 p0, Vector3 p1, Vector3 v0, Vector3 v1)
{
    const auto b = std::bit_cast<std::array<float, 16>>(basis);
    const Vector3 g[4] = {p0, p1, v0, v1};
    std::array<float, 16> out{};
    for (int r = 0; r < 4; ++r)
    {
        float sum[3] = {0.0f, 0.0f, 0.0f};
        for (int k = 0; k < 4; ++k)
        {
            const float h = b[static_cast<size_t>(r + 4 * k)];
            sum[0] += h * g[k].x;
            sum[1] += h * g[k].y;
            sum[2] += h * g[k].z;
        }
        // Row c of the transposed product, column r.
        for (int c = 0; c < 3; ++c)
            out[static_cast<size_t>(c + 4 * r)] = sum[c];
    }
    return std::bit_cast<Matrix4x4>(out);
}

// The x, y, z of m x (u^3, u^2, u, 1).
inline Vector3 Evaluate(const Matrix4x4& m, float u)
{
    const float powers[4] = {u * u * u, u * u, u, 1.0f};
    const auto e = std::bit_cast<std::array<float, 16>>(m);
    float result[3];
    for (int r = 0; r < 3; ++r)
    {
        float sum = 0.0f;
        for (int c = 0; c < 4; ++c)
            sum += e[static_cast<size_t>(r + 4 * c)] * powers[c];
        result[r] = sum;
    }
    return Vector3(result[0], result[1], result[2]);
}

template <typename Nodes>
Vector3 StartTangent(Nodes& nodes, int32_t i)
{
    SplineNode* node = nodes[i].Get();
    SplineNode* next = nodes[i + 1].Get();
    return ((next->position - node->position) * 3.0f / node->distance - next->tangent) * 0.5f;
}

template <typename Nodes>
Vector3 EndTangent(Nodes& nodes, int32_t i)
{
    SplineNode* node = nodes[i].Get();
    SplineNode* previous = nodes[i - 1].Get();
    return ((node->position - previous->position) * 3.0f / previous->distance - previous->tangent) * 0.5f;
}

// One pass; every new tangent comes from the tangents as they stood at the
// start of the pass, because each store is held back by one node.
template <typename Nodes>
void RelaxTangents(Nodes& nodes, int32_t n)
{
    Vector3 held = StartTangent(nodes, 0);
    for (int32_t i = 1; i + 1 < n; ++i)
    {
        const float before = nodes[i - 1]->distance;
        const float after = nodes[i]->distance;
        const Vector3 relaxed = (EndTangent(nodes, i) * after + StartTangent(nodes, i) * before) / (before + after);
        nodes[i - 1]->tangent = held;
        held = relaxed;
    }
    nodes[n - 1]->tangent = EndTangent(nodes, n - 1);
    nodes[n - 2]->tangent = held;
}

template <typename Nodes>
void FitTangents(Nodes& nodes, int32_t n, int32_t passes)
{
    for (int32_t i = 1; i + 1 < n; ++i)
    {
        SplineNode* node = nodes[i].Get();
        const Vector3 a = Direction(nodes[i + 1]->position - node->position);
        const Vector3 b = Direction(nodes[i - 1]->position - node->position);
        node->tangent = Direction(a - b);
    }
    // With two nodes the start reads the end's old tangent and the end reads
    // the start just written.
    nodes[0]->tangent = StartTangent(nodes, 0);
    nodes[n - 1]->tangent = EndTangent(nodes, n - 1);
    for (int32_t pass = 0; pass < passes; ++pass)
        RelaxTangents(nodes, n);
}

inline void CacheSegment(const Matrix4x4& basis, SplineNode* node, SplineNode* next)
{
    const float d = node->distance;
    node->segmentMatrix = SegmentMatrix(basis, node->position, next->position, node->tangent * d, next->tangent * d);
}

// The cached, clamped walk of SplinePath and SplineStrip.
inline Vector3 PointAtCached(Array<SplineNode>& nodes, float totalLength, float t)
{
    const int32_t length = nodes.Count();
    if (t >= 1.0f)
        return nodes[length - 1]->position;
    if (t <= 0.0f)
        return nodes[0]->position;
    const float target = totalLength * t;
    float sum = 0.0f;
    int32_t i = 0;
    while (i < length && sum + nodes[i]->distance < target)
    {
        sum += nodes[i]->distance;
        ++i;
    }
    const int32_t index = i < length - 1 ? i : length - 2;
    SplineNode* node = nodes[index].Get();
    return Evaluate(node->segmentMatrix, (target - sum) / node->distance);
}
} // namespace tovanix::SplineCurve
