#pragma once
// tovanix.RNS: a path through the positions of its child transforms, as
// cubic Hermite segments. Lengths are chord lengths (straight distances
// between consecutive points), so a fraction of the path is a fraction of
// the summed chords and the parameter runs linearly within each chord.
// The nodes are a snapshot: moving a child changes nothing until Rebuild.
#include <cstdint>

#include "Scripts/VeltoEngine/Matrix4x4.h"
#include "Scripts/VeltoEngine/Mesh.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Rect.h"
#include "Scripts/VeltoEngine/Vector2.h"

namespace tovanix
{
// One point of the path and the segment that starts there.
class RNSNode : public System::Object
{
public:
    VeltoEngine::Vector3 position{};
    VeltoEngine::Vector3 tangent{};
    // Straight distance to the next node; 0 on the last.
    float chord = 0.0f;
    // transpose(basis x geometry) of the segment starting here.
    VeltoEngine::Matrix4x4 segmentMatrix{};

    static void DescribeClass(ambrel::ClassBuilder<RNSNode>& c);
};

class RNS : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::Vector2 tuningA{};
    VeltoEngine::Vector2 tuningB{};
    float totalLength = 0.0f;
    int32_t nodeCount = 0;
    Ref<Array<RNSNode>> nodes;
    VeltoEngine::Matrix4x4 hermiteBasis{};
    bool drawGizmos = true;
    int32_t gizmoColour = 0;

    void Start() { Rebuild(); }
    void Rebuild();
    // The rebuild over given points (Rebuild passes the children's positions).
    void RebuildFromPoints(const VeltoEngine::Vector3* points, int32_t count);
    // The point at fraction x of the total chord length; x <= 0 and x >= 1
    // give the end nodes exactly.
    virtual VeltoEngine::Vector3 GetPointAtNormalized(float x);
    float GetTotalLength() { return totalLength; }
    VeltoEngine::Vector3 EvaluateSegment(Ref<RNSNode> node, float t);
    float LerpA(float t);
    float LerpB(float t);
    // The editor's drawing of the path (through the game's gizmo recorder;
    // the player has none): rebuilds, then the curve in the colour of
    // gizmoColour (0 to 8) and a small sphere at every point.
    void DrawGizmos();
    int32_t GetNodeCount() { return nodeCount; }
    // A flat strip of the given width along the path, one quad per step of
    // stepLength, relative to the component's position. A quad takes the
    // corners of uvB when tilePeriod is not 0 and its index is a multiple of
    // it (every quad for -1), else those of uvA. No mesh for a path of fewer
    // than two points, a step length that is not positive, or more steps than
    // 16-bit vertex indices can reach.
    Ref<VeltoEngine::Mesh> BuildRibbonMesh(int32_t tilePeriod, float width, float stepLength, VeltoEngine::Rect uvA,
                                           VeltoEngine::Rect uvB);
    // uvA the lower half of the texture, uvB the upper half.
    Ref<VeltoEngine::Mesh> BuildRibbonMeshDefault(int32_t tilePeriod, float width, float stepLength);

    static void DescribeClass(ambrel::ClassBuilder<RNS>& c);

private:
    void AddNode(VeltoEngine::Vector3 point);
    void ComputeTangents();
    void BuildSegmentMatrix(RNSNode* a, RNSNode* b);
};
} // namespace tovanix
