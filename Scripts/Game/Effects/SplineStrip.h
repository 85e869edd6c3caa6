#pragma once
// tovanix.SplineStrip: a Hermite spline through its children's world
// positions (a snapshot taken at each rebuild), the flat strip mesh built
// along it for the mesh filter on the same object, and its editor gizmos.
// The strip's width always lies in the horizontal plane; its vertices are
// world positions minus the object's position. The mesh object is made once
// and refilled by every build; the component destroys it with itself.
// Path followers sample the curve of the last rebuild. Main thread only.
#include <cstdint>

#include "Scripts/Game/Effects/SplinePaths.h"
#include "Scripts/VeltoEngine/Color.h"
#include "Scripts/VeltoEngine/Mesh.h"
#include "Scripts/VeltoEngine/Rect.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
// Texture-coordinate modes of the strip (other values write none).
enum SplineStripUvMode : int32_t
{
    kStripUvLengthwise = 0,
    kStripUvRectangles = 1,
};

class SplineStrip : public VeltoEngine::MonoBehaviour
{
public:
    // The most segments one strip mesh holds: four vertices each, within a
    // mesh's 65535 vertices.
    static constexpr int32_t kMaxSegments = 65535 / 4;

    float totalLength = 0.0f;
    int32_t nodeCount = 0;
    Ref<Array<SplineNode>> nodes;
    VeltoEngine::Matrix4x4 basis{};
    Ref<VeltoEngine::Mesh> mesh;
    int32_t relaxPasses = 0;
    bool drawCurve = true;
    bool drawNodes = true;
    VeltoEngine::Color gizmoColor{0.0f, 1.0f, 0.0f, 1.0f};
    bool buildMeshOnStart = false;
    float width = 0.1f;
    float step = 0.1f;
    int32_t uvMode = kStripUvLengthwise;
    VeltoEngine::Rect uvRectA{0.0f, 0.0f, 0.0f, 0.0f};
    VeltoEngine::Rect uvRectB{0.0f, 0.0f, 0.0f, 0.0f};
    int32_t uvRectPeriod = 0;

    void Ctor();
    float get_TotalLength() { return totalLength; }
    void Start();
    void OnDestroy();
    void RebuildFromChildren();
    void AppendNode(VeltoEngine::Vector3 position);
    void FitTangents();
    VeltoEngine::Vector3 StartTangent(int32_t i);
    VeltoEngine::Vector3 EndTangent(int32_t i);
    void RelaxTangents();
    void CacheSegment(Ref<SplineNode> node, Ref<SplineNode> next);
    VeltoEngine::Vector3 EvaluateCached(Ref<SplineNode> node, float u);
    VeltoEngine::Vector3 EvaluateSegment(VeltoEngine::Vector3 p0, VeltoEngine::Vector3 v0, VeltoEngine::Vector3 p1,
                                         VeltoEngine::Vector3 v1, float u);
    // Clamped at both ends; reads the curve of the last rebuild.
    VeltoEngine::Vector3 PointAt(float t);
    // Hands the filter on this object the built mesh (none when the build
    // gives null); without a filter it logs a warning and builds nothing.
    void GenerateMesh();
    // Rebuilds, then fills the mesh. Null with fewer than two children, and,
    // with an error logged, for a step that is not above 0, a non-finite
    // length or more segments than a mesh holds.
    Ref<VeltoEngine::Mesh> BuildStripMesh(float stripWidth, float stripStep, int32_t period, VeltoEngine::Rect rectA,
                                          VeltoEngine::Rect rectB);
    void OnDrawGizmos();

    static void DescribeClass(ambrel::ClassBuilder<SplineStrip>& c);
};

} // namespace tovanix
