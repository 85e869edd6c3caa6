#pragma once
// Cubic Hermite splines through an ordered list of nodes, sampled by
// fraction of the summed straight-line distances between the nodes.
// SNS takes its nodes from its children and relaxes its tangents (3 passes);
// SplinePath takes positions pushed in by its owner each frame, caches one
// coefficient matrix per segment and allocates nothing after ResetNodes.
// Nodes, tangents and matrices are single precision and accumulate in the
// order the curves were tuned with. Errors are script exceptions: an index
// outside the nodes raises the runtime's out-of-range error before anything
// is read or written; coincident nodes give non-finite points (not guarded).
// Main thread only.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/corlib/List.h"
#include "Scripts/VeltoEngine/Matrix4x4.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"

namespace tovanix
{
// One node of a spline, owned by its spline.
class SplineNode : public System::Object
{
public:
    VeltoEngine::Vector3 position{};
    VeltoEngine::Vector3 tangent{};
    // Straight-line distance to the next node; stays 0 on the last.
    float distance = 0.0f;
    // Coefficients of the segment starting here (cached splines only).
    VeltoEngine::Matrix4x4 segmentMatrix{};

    static void DescribeClass(ambrel::ClassBuilder<SplineNode>& c);
};

using SplineNodeList = System::Collections::Generic::List<SplineNode>;

class SNS : public VeltoEngine::MonoBehaviour
{
public:
    float totalLength = 0.0f;
    int32_t nodeCount = 0;
    Ref<SplineNodeList> nodes;
    VeltoEngine::Matrix4x4 basis{};

    void Ctor();
    void Start() { RebuildFromChildren(); }
    // One node per child at its world position, then tangents with 3 passes.
    void RebuildFromChildren();
    void AppendNode(VeltoEngine::Vector3 position);
    void FitTangents();
    VeltoEngine::Vector3 StartTangent(int32_t i);
    VeltoEngine::Vector3 EndTangent(int32_t i);
    void RelaxTangents();
    // Not clamped: below 0 extrapolates the first segment, above 1 walks past
    // the last node and raises the out-of-range error.
    VeltoEngine::Vector3 PointAt(float t);
    VeltoEngine::Vector3 EvaluateSegment(VeltoEngine::Vector3 p0, VeltoEngine::Vector3 v0, VeltoEngine::Vector3 p1,
                                         VeltoEngine::Vector3 v1, float u);
    Ref<SplineNode> NodeAt(int32_t i);
    // Editor only: rebuilds and draws the curve as 50 dashes.
    void OnDrawGizmos();

    static void DescribeClass(ambrel::ClassBuilder<SNS>& c);
};

class SplinePath : public VeltoEngine::MonoBehaviour
{
public:
    int32_t nodeCount = 0;
    float totalLength = 0.0f;
    Ref<Array<SplineNode>> nodes;
    VeltoEngine::Matrix4x4 basis{};

    float get_TotalLength() { return totalLength; }
    void Awake();
    // count fresh nodes at the origin, then a rebuild (which needs count >= 2).
    void ResetNodes(int32_t count);
    void SetNodePosition(int32_t index, VeltoEngine::Vector3 position);
    // Distances, tangents (no relaxation) and segment matrices; allocates
    // nothing. A tangent left non-finite by an earlier degenerate frame
    // counts as a fresh (zero) one.
    void Rebuild();
    VeltoEngine::Vector3 StartTangent(int32_t i);
    VeltoEngine::Vector3 EndTangent(int32_t i);
    // Clamped: t >= 1 gives the last node, t <= 0 the first.
    VeltoEngine::Vector3 PointAt(float t);

    static void DescribeClass(ambrel::ClassBuilder<SplinePath>& c);
};
} // namespace tovanix
