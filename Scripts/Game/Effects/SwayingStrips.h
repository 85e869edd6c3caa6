#pragma once
// Flat ribbons of quads in a row that rise from their object and bend from
// side to side over the engine's time: SwayingStrip sways all the time (its
// vertices are world positions), GrowingTail grows out to the distance of a
// target when shown, sways while shown and shrinks back when hidden (in its
// own space). PathStrip (PathStrip.h) shares the strip layout.
//
// Strip layout: n quads, 2n + 2 vertices in pairs; pair k is vertices 2k
// (the -x side) and 2k + 1; quad k is the triangles (2k + 2, 2k + 1, 2k) and
// (2k + 1, 2k + 2, 2k + 3). Arrays, triangles and texture coordinates are
// built once in Start; a frame rewrites and sends the positions only, so the
// bounds computed in Start stay where they were. Main thread only.
#include <cstdint>

#include "Scripts/VeltoEngine/AnimationCurve.h"
#include "Scripts/VeltoEngine/Color.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Mesh.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Vector2.h"

namespace tovanix
{
// The mesh and arrays of one strip.
class StripMesh : public System::Object
{
public:
    Ref<VeltoEngine::Mesh> mesh;
    Ref<VeltoEngine::MeshFilter> meshFilter;
    Ref<Array<VeltoEngine::Vector3>> vertices;
    Ref<Array<VeltoEngine::Vector3>> normals;
    Ref<Array<VeltoEngine::Color>> colors;
    Ref<Array<VeltoEngine::Vector2>> uvs;
    Ref<Array<int32_t>> triangles;

    // Arrays for n quads with the layout's triangles; the caller writes the
    // texture coordinates, then calls Upload. n below 0 raises the runtime's
    // out-of-range error before anything is allocated.
    static Ref<StripMesh> Create(int32_t segments);
    // Every channel, one submesh, bounds, and the object's MeshFilter.
    void Upload(Ref<VeltoEngine::GameObject> owner);
    // The positions only.
    void SendPositions() { mesh->set_vertices(vertices); }
    // Writes the swaying pairs from the root pair (left, right) and sends them.
    void Sway(VeltoEngine::Vector3 left, VeltoEngine::Vector3 right, VeltoEngine::Vector3 step,
              VeltoEngine::Vector3 halfWidth, float amplitude, float speed, Ref<VeltoEngine::AnimationCurve> widthCurve,
              float growth);

    static void DescribeClass(ambrel::ClassBuilder<StripMesh>& c);
};

// Show/hide cycle states of the growing strips.
enum StripState : int32_t
{
    kStripHidden = 0,
    kStripShowing = 1,
    kStripShown = 2,
    kStripHiding = 3,
};

class SwayingStrip : public VeltoEngine::MonoBehaviour
{
public:
    float halfWidth = 2.0f;
    float length = 4.0f;
    int32_t segments = 6;
    Ref<VeltoEngine::AnimationCurve> widthCurve;
    float segmentLength = 0.0f;
    Ref<StripMesh> strip;

    void Start() { BuildStrip(); }
    void Update() { UpdateSway(); }
    void BuildStrip();
    void UpdateSway();

    static void DescribeClass(ambrel::ClassBuilder<SwayingStrip>& c);
};

class GrowingTail : public VeltoEngine::MonoBehaviour
{
public:
    float halfWidth = 2.0f;
    int32_t segments = 6;
    float startAmplitude = 2.0f;
    float shownAmplitude = 2.0f;
    float showSwaySpeed = 2.0f;
    float hideSwaySpeed = 20.0f;
    float showDuration = 2.0f;
    float hideDuration = 0.2f;
    Ref<VeltoEngine::GameObject> target;
    Ref<VeltoEngine::AnimationCurve> revealCurve;
    Ref<VeltoEngine::AnimationCurve> widthCurve;
    VeltoEngine::Vector3 targetDirection{0.0f, 0.0f, 1.0f};
    float fullSegmentLength = 0.0f;
    float segmentLength = 0.0f;
    float swayAmplitude = 0.0f;
    float swaySpeed = 0.0f;
    float transitionTime = 0.0f;
    int32_t state = kStripHidden;
    float amplitudeRange = 0.0f;
    Ref<StripMesh> strip;

    void Start() { BuildStrip(); }
    void Update();
    // A reversal keeps the fraction of the transition reached; a repeat of
    // the current direction changes nothing.
    void Show(bool show);
    void BuildStrip();
    void UpdateSway();

    static void DescribeClass(ambrel::ClassBuilder<GrowingTail>& c);
};
} // namespace tovanix
