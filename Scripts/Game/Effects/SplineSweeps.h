#pragma once
// Rings of vertices swept along a SplinePath every frame into a mesh on the
// component's own object: PlanetNebula, a short-lived streak from an anchor
// to an end point whose inner nodes drift (a flat ribbon by default), and
// SplineTube, a permanent tube through four points between two transforms.
// Every array and the mesh are made on awake; a frame rewrites the vertex
// array (and the tube's texture coordinates) and uploads it, allocating
// nothing. The triangle list is built once. A ring count or side count that
// cannot be swept raises the runtime's out-of-range error on awake, before
// anything is sized. Main thread only.
#include <cstdint>

#include "Scripts/Game/Effects/SplinePaths.h"
#include "Scripts/VeltoEngine/AnimationCurve.h"
#include "Scripts/VeltoEngine/Mesh.h"
#include "Scripts/VeltoEngine/Renderer.h"
#include "Scripts/VeltoEngine/Transform.h"
#include "Scripts/VeltoEngine/Vector2.h"

namespace tovanix
{
class PlanetNebula : public VeltoEngine::MonoBehaviour
{
public:
    Ref<VeltoEngine::Transform> anchor;
    VeltoEngine::Vector3 endPoint{};
    int32_t vertexCount = 0;
    int32_t vertexCursor = 0;
    int32_t indexCursor = 0;
    Ref<Array<VeltoEngine::Vector3>> vertices;
    Ref<Array<VeltoEngine::Vector2>> uvs;
    Ref<Array<int32_t>> triangles;
    Ref<VeltoEngine::Mesh> mesh;
    Ref<VeltoEngine::MeshFilter> meshFilter;
    // 1 or less: a flat ribbon. At least 1 (awake refuses less).
    int32_t sides = 1;
    float radiusScale = 1.0f;
    // Clamped to [3, 1000] on awake.
    int32_t nodeCount = 4;
    float minLife = 0.2f;
    float maxLife = 0.6f;
    float driftSpeed = 1.0f;
    float ringStep = 0.0f;
    int32_t rings = 10;
    Ref<VeltoEngine::AnimationCurve> radiusCurve;
    Ref<SplinePath> path;
    Ref<Array<VeltoEngine::Vector3>> nodePositions;
    bool uvPending = true;
    bool trianglesPending = true;
    float lifeTimer = 0.0f;
    Ref<Array<VeltoEngine::Vector3>> nodeVelocities;
    Ref<VeltoEngine::Renderer> meshRenderer;

    bool get_Playing() { return get_enabled(); }
    // true starts a flight of random length between minLife and maxLife;
    // false hides the renderer.
    void set_Playing(bool value);
    float RadiusAt(float t);
    VeltoEngine::Vector3 SwirlDirection(float t);
    void Awake();
    void Start();
    void Update();

    static void DescribeClass(ambrel::ClassBuilder<PlanetNebula>& c);

private:
    void ResetFlight();
    void Sweep();
};

class SplineTube : public VeltoEngine::MonoBehaviour
{
public:
    Ref<VeltoEngine::Transform> from;
    Ref<VeltoEngine::Transform> to;
    int32_t vertexCount = 0;
    int32_t vertexCursor = 0;
    int32_t indexCursor = 0;
    Ref<Array<VeltoEngine::Vector3>> vertices;
    Ref<Array<VeltoEngine::Vector2>> uvs;
    Ref<Array<int32_t>> triangles;
    Ref<VeltoEngine::Mesh> mesh;
    Ref<VeltoEngine::MeshFilter> meshFilter;
    float radiusScale = 1.0f;
    int32_t rings = 10;
    Ref<VeltoEngine::AnimationCurve> radiusCurve;
    Ref<SplinePath> path;
    int32_t sides = 7;
    Ref<Array<VeltoEngine::Vector3>> nodePositions;
    int32_t nodeCount = 4;
    bool uvPending = true;
    bool trianglesPending = true;
    // How much of the spline's length the rings cover (0: all at the start).
    float visibleFraction = 0.0f;
    // Only node 2 keeps its random offset.
    Ref<Array<VeltoEngine::Vector3>> nodeOffsets;

    float RadiusAt(float t);
    VeltoEngine::Vector3 SwirlDirection(float t);
    void Awake();
    void Start();
    void Update();

    static void DescribeClass(ambrel::ClassBuilder<SplineTube>& c);

private:
    void PlaceNodes();
    void Sweep();
};
} // namespace tovanix
