/*
 * Sweeps rings of vertices along a spline path and uploads them as a mesh, for a short-lived
 * streak and for a lasting tube. Awake checks the counts, sizes the arrays and builds the triangle
 * list; Start gives the mesh to the filter and the nodes to the path. An update then moves the
 * nodes, rebuilds the path and sweeps it, in that order, because the sweep samples the rebuilt
 * curve. Both components share the helpers at the top, and two pending flags in each decide what
 * is uploaded besides the vertices.
 */
#include "Scripts/Game/Effects/SplineSweeps.h"

#include <cmath>

#include "Platform/ambrel/ManagedException.h"
#include "Scripts/Game/Effects/SplineCurve.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Mathf.h"
#include "Scripts/VeltoEngine/Quaternion.h"
#include "Scripts/VeltoEngine/Random.h"
#include "Scripts/VeltoEngine/Time.h"

namespace tovanix
{
using VeltoEngine::Quaternion;
using VeltoEngine::Vector2;
using VeltoEngine::Vector3;

namespace
{
// The mesh made on awake is referenced only by a run-time field until Start
// hands it to the mesh filter: a scene load's sweep of unused assets in
// between destroys it. Start then makes a new one, whose triangles and
// texture coordinates are still to be sent.
Ref<VeltoEngine::Mesh> LiveSweepMesh(Ref<VeltoEngine::Mesh> mesh, bool& trianglesPending, bool& uvPending)
{
    if (VeltoEngine::Object::Exists(mesh))
        return mesh;
    trianglesPending = true;
    uvPending = true;
    return New<VeltoEngine::Mesh>();
}

constexpr float kSweepPi = 3.1415927f;
// For working state that the components fill in themselves at run time; fields registered without
// it are the settings and references they start from.
constexpr uint32_t kSweepRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;

// The arrays would be sized from these counts: refuse the ones that cannot
// be swept before anything is allocated or written.
void CheckCounts(int32_t sides, int32_t rings)
{
    if (sides < 1)
        ambrel::RaiseArgumentOutOfRange("sides");
    if (rings < 1)
        ambrel::RaiseArgumentOutOfRange("rings");
}

// Triangles (c, b, a) and (b, c, d) for every side of every ring pair.
void BuildTriangles(Array<int32_t>& triangles, int32_t rings, int32_t sides, int32_t& indexCursor)
{
    // A ring takes sides + 1 vertices, which Ring must match. With 7 sides, the first side of the
    // first pair has a = 0, b = 1, c = 8 and d = 9, giving (8, 1, 0) and (1, 8, 9). The cursor
    // must start at 0, as the array holds exactly these indices.
    for (int32_t i = 0; i + 1 < rings; ++i)
    {
        const int32_t base = i * (sides + 1);
        for (int32_t j = 0; j < sides; ++j)
        {
            const int32_t a = base + j;
            const int32_t b = a + 1;
            const int32_t c = base + sides + 1 + j;
            const int32_t d = c + 1;
            const int32_t order[6] = {c, b, a, b, c, d};
            for (int32_t k = 0; k < 6; ++k)
                triangles[indexCursor++] = order[k];
        }
    }
}

// Appends rings to the component's own arrays. The cursor is a reference, so it moves on from ring
// to ring and the caller sets it to 0 before a sweep. The flags are copies, so writeUv holds for
// the whole sweep even when Upload clears the pending flag.
struct RingWriter
{
    Array<Vector3>& vertices;
    Array<Vector2>& uvs;
    int32_t& cursor;
    int32_t sides;
    float radiusScale;
    bool writeUv;
    bool flatWhenThin;

    void Ring(Vector3 centre, Vector3 dir, float r, float v)
    {
        const float radius = r * radiusScale;
        // Two vertices are sides + 1 for one side, so the triangle list fits the ribbon too. With
        // dir (1, 0, 0) and radius 2 they lie at z +2 and -2. A climbing dir narrows the ribbon:
        // (0.6, 0.8, 0) gives 1.2 each way.
        if (flatWhenThin && sides <= 1)
        {
            // Not rotated: the ribbon's cross direction stays horizontal.
            Put(centre + Vector3(-dir.z * radius, 0.0f, dir.x * radius), Vector2(0.0f, v));
            Put(centre + Vector3(dir.z * radius, 0.0f, -dir.x * radius), Vector2(1.0f, v));
            return;
        }
        // The circle is laid out around the up axis, so turning up onto dir sets it square to the
        // path.
        const Quaternion q = Quaternion::FromToRotation(Vector3::Up(), dir);
        // The last vertex repeats the first one's place with texture coordinate 1 instead of 0, so
        // the texture can close round the tube. Four sides give turns 0, 0.25, 0.5, 0.75 and 1.
        for (int32_t k = 0; k <= sides; ++k)
        {
            const float turn = static_cast<float>(k) / static_cast<float>(sides);
            const float angle = turn * kSweepPi * 2.0f;
            const Vector3 offset(std::cos(angle) * radius, 0.0f, std::sin(angle) * radius);
            Put(Quaternion::RotateVector(q, offset) + centre, Vector2(turn, v));
        }
    }

    void Put(Vector3 position, Vector2 uv)
    {
        vertices[cursor] = position;
        if (writeUv)
            uvs[cursor] = uv;
        // Advances even when no texture coordinate is written, which keeps both arrays on the same
        // index.
        ++cursor;
    }
};

// Used for the first ring, which has no ring before it to take a direction from. Dropping z keeps
// that direction in the x-y plane; later rings use the full direction.
Vector3 FlatDirection(Vector3 from, Vector3 to)
{
    Vector3 dir = to - from;
    dir.z = 0.0f;
    return SplineCurve::Direction(dir);
}

// Tilts the path's direction at t by 30 to 60 degrees about the forward axis, then spins the
// result about the path. At t = 0.5 the spin is 1125 degrees, give or take 180. Both amounts are
// drawn anew, so equal t values give different results.
Vector3 Swirl(SplinePath& path, float t)
{
    const Vector3 d = SplineCurve::Direction(path.PointAt(t + 0.05f) - path.PointAt(t));
    const Vector3 e = Quaternion::RotateVector(
        Quaternion::AngleAxis(VeltoEngine::Random::Range(-20.0f, 10.0f) + 50.0f, Vector3::Forward()), d);
    const float turn = (5.0f * t + VeltoEngine::Random::Range(-0.4f, 0.4f)) * 450.0f;
    return Quaternion::RotateVector(Quaternion::AngleAxis(turn, d), e);
}

// Vertices go first, because the triangles index them. Triangles are sent once per mesh; texture
// coordinates are sent once or on each call, depending on clearUvPending.
void Upload(VeltoEngine::Mesh& mesh, Ref<Array<Vector3>> vertices, Ref<Array<Vector2>> uvs,
            Ref<Array<int32_t>> triangles, bool& uvPending, bool clearUvPending, bool& trianglesPending)
{
    mesh.set_vertices(vertices);
    if (uvPending)
    {
        if (clearUvPending)
            uvPending = false;
        mesh.set_uv(uvs);
    }
    if (trianglesPending)
    {
        trianglesPending = false;
        mesh.SetTrianglesForSubmesh(triangles, 0);
    }
}
} // namespace

// ---- PlanetNebula ----

void PlanetNebula::set_Playing(bool value)
{
    set_enabled(value);
    if (value)
    {
        // Needs the arrays from Awake. The renderer stays off here, so the shape of the previous
        // flight is not shown before Update has swept the new one.
        ResetFlight();
        lifeTimer = VeltoEngine::Random::Range(minLife, maxLife);
    }
    else
    {
        meshRenderer->set_enabled(false);
    }
}

// The bare curve value; radiusScale is applied later, in Ring.
float PlanetNebula::RadiusAt(float t)
{
    return radiusCurve->Evaluate(t);
}

Vector3 PlanetNebula::SwirlDirection(float t)
{
    return Swirl(*path, t);
}

void PlanetNebula::Awake()
{
    CheckCounts(sides, rings);
    // ResetFlight divides by nodeCount - 1, and it takes three nodes to have an inner one that can
    // drift.
    nodeCount = VeltoEngine::Mathf::ClampInt(nodeCount, 3, 1000);
    meshRenderer = GetComponent<VeltoEngine::Renderer>();
    Ref<VeltoEngine::Transform> own = get_transform();
    // The vertices are written as the path gives them, with no conversion to local space, so a
    // parent or a transform of its own would displace the streak.
    own->SetParent(nullptr);
    own->set_position(Vector3::Zero());
    own->set_rotation(Quaternion::Identity());
    own->set_localScale(Vector3::One());
    nodePositions = Array<Vector3>::New(nodeCount);
    nodeVelocities = Array<Vector3>::New(nodeCount);
    vertexCount = (rings + 1) * (sides + 1);
    vertices = Array<Vector3>::New(vertexCount);
    uvs = Array<Vector2>::New(vertexCount);
    // Two triangles per side between neighbouring rings: 1 side and 10 rings give 54 indices.
    triangles = Array<int32_t>::New(sides * (rings - 1) * 6);
    mesh = New<VeltoEngine::Mesh>();
    indexCursor = 0;
    BuildTriangles(*triangles, rings, sides, indexCursor);
}

void PlanetNebula::Start()
{
    mesh = LiveSweepMesh(mesh, trianglesPending, uvPending);
    meshFilter = GetComponent<VeltoEngine::MeshFilter>();
    meshFilter->set_mesh(mesh);
    path->ResetNodes(nodeCount);
    // Starts idle and hidden. This also ends a flight that was begun before Start ran.
    set_Playing(false);
}

// Spaces the nodes evenly from anchor to end point, at 0, 1/3, 2/3 and 1 for four nodes. Zeroing y
// leaves a horizontal drift of length 1 at most.
void PlanetNebula::ResetFlight()
{
    const Vector3 start = anchor->get_position();
    for (int32_t i = 0; i < nodeCount; ++i)
    {
        (*nodePositions)[i] =
            Vector3::LerpClamped(start, endPoint, static_cast<float>(i) / static_cast<float>(nodeCount - 1));
        Vector3 velocity = VeltoEngine::Random::get_onUnitSphere() * 1.0f;
        velocity.y = 0.0f;
        (*nodeVelocities)[i] = velocity;
    }
}

void PlanetNebula::Sweep()
{
    vertexCursor = 0;
    indexCursor = 0;
    // Ten rings have nine gaps, so a step of 1/9 brings the last ring to the end of the path.
    ringStep = 1.0f / static_cast<float>(rings - 1);
    RingWriter writer{*vertices, *uvs, vertexCursor, sides, radiusScale, uvPending, true};
    Vector3 previous = path->PointAt(0.0f);
    writer.Ring(previous, FlatDirection(previous, path->PointAt(ringStep)), radiusCurve->Evaluate(0.0f), 0.0f);
    if (rings != 1)
    {
        float t = 0.0f;
        for (int32_t k = 1; k < rings; ++k)
        {
            t += ringStep;
            const Vector3 p = path->PointAt(t);
            writer.Ring(p, SplineCurve::Direction(p - previous), radiusCurve->Evaluate(t), t);
            previous = p;
        }
    }
    Upload(*mesh, vertices, uvs, triangles, uvPending, true, trianglesPending);
}

void PlanetNebula::Update()
{
    lifeTimer -= VeltoEngine::Time::get_deltaTime();
    if (lifeTimer > 0.0f)
    {
        (*nodePositions)[0] = anchor->get_position();
        // Node 0 was just moved to the anchor, so the streak stays attached while the anchor
        // moves.
        for (int32_t i = 0; i < nodeCount; ++i)
            path->SetNodePosition(i, (*nodePositions)[i]);
        path->Rebuild();
        Sweep();
        // The first node follows the anchor and the last stays at endPoint, so both are left out.
        // With four nodes and driftSpeed 1, node 1 moves 0.0075 of its velocity per update and
        // node 2 moves 0.015. The sweep is already done, so the drift shows on the next update.
        for (int32_t i = 1; i + 1 < nodeCount; ++i)
            (*nodePositions)[i] = (*nodePositions)[i] + (*nodeVelocities)[i] * driftSpeed * 0.03f *
                                                            (static_cast<float>(i) / static_cast<float>(nodeCount));
    }
    else
    {
        // This disables the component, so the check below leaves the renderer off.
        set_Playing(false);
    }
    // A flight becomes visible on its first update.
    if (get_enabled() && !meshRenderer->get_enabled())
        meshRenderer->set_enabled(true);
}

void PlanetNebula::DescribeClass(ambrel::ClassBuilder<PlanetNebula>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(PlanetNebula, anchor)
        .VELTO_FIELD(PlanetNebula, endPoint)
        .VELTO_FIELD(PlanetNebula, vertexCount, kSweepRunTime)
        .VELTO_FIELD(PlanetNebula, vertexCursor, kSweepRunTime)
        .VELTO_FIELD(PlanetNebula, indexCursor, kSweepRunTime)
        .VELTO_FIELD(PlanetNebula, vertices, kSweepRunTime)
        .VELTO_FIELD(PlanetNebula, uvs, kSweepRunTime)
        .VELTO_FIELD(PlanetNebula, triangles, kSweepRunTime)
        .VELTO_FIELD(PlanetNebula, mesh, kSweepRunTime)
        .VELTO_FIELD(PlanetNebula, meshFilter, kSweepRunTime)
        .VELTO_FIELD(PlanetNebula, sides)
        .VELTO_FIELD(PlanetNebula, radiusScale)
        .VELTO_FIELD(PlanetNebula, nodeCount)
        .VELTO_FIELD(PlanetNebula, minLife)
        .VELTO_FIELD(PlanetNebula, maxLife)
        .VELTO_FIELD(PlanetNebula, driftSpeed)
        .VELTO_FIELD(PlanetNebula, ringStep, kSweepRunTime)
        .VELTO_FIELD(PlanetNebula, rings)
        .VELTO_FIELD(PlanetNebula, radiusCurve)
        .VELTO_FIELD(PlanetNebula, path)
        .VELTO_FIELD(PlanetNebula, nodePositions, kSweepRunTime)
        .VELTO_FIELD(PlanetNebula, uvPending, kSweepRunTime)
        .VELTO_FIELD(PlanetNebula, trianglesPending, kSweepRunTime)
        .VELTO_FIELD(PlanetNebula, lifeTimer, kSweepRunTime)
        .VELTO_FIELD(PlanetNebula, nodeVelocities, kSweepRunTime)
        .VELTO_FIELD(PlanetNebula, meshRenderer, kSweepRunTime)
        .VELTO_METHOD(PlanetNebula, get_Playing)
        .VELTO_METHOD(PlanetNebula, set_Playing)
        .VELTO_METHOD(PlanetNebula, RadiusAt)
        .VELTO_METHOD(PlanetNebula, SwirlDirection);
}

// ---- SplineTube ----

float SplineTube::RadiusAt(float t)
{
    return radiusCurve->Evaluate(t);
}

Vector3 SplineTube::SwirlDirection(float t)
{
    return Swirl(*path, t);
}

void SplineTube::Awake()
{
    CheckCounts(sides, rings);
    nodeCount = 4;
    nodePositions = Array<Vector3>::New(nodeCount);
    nodeOffsets = Array<Vector3>::New(nodeCount);
    // Drawn once, so the bend keeps its shape for the tube's lifetime.
    for (int32_t i = 0; i < nodeCount; ++i)
        (*nodeOffsets)[i] = VeltoEngine::Random::get_insideUnitSphere() * 0.5f;
    (*nodeOffsets)[0] = Vector3::Zero();
    (*nodeOffsets)[1] = Vector3::Zero();
    (*nodeOffsets)[nodeCount - 1] = Vector3::Zero();
    vertexCount = (rings + 1) * (sides + 1);
    vertices = Array<Vector3>::New(vertexCount);
    uvs = Array<Vector2>::New(vertexCount);
    triangles = Array<int32_t>::New(sides * (rings - 1) * 6);
    mesh = New<VeltoEngine::Mesh>();
    indexCursor = 0;
    BuildTriangles(*triangles, rings, sides, indexCursor);
}

void SplineTube::Start()
{
    mesh = LiveSweepMesh(mesh, trianglesPending, uvPending);
    meshFilter = GetComponent<VeltoEngine::MeshFilter>();
    meshFilter->set_mesh(mesh);
    path->ResetNodes(nodeCount);
    PlaceNodes();
}

// Nodes sit at thirds of the line between the two transforms. From x 0 to x 3 they are at 0, 1, 2
// plus the random offset, and 3, so both ends stay on their transforms.
void SplineTube::PlaceNodes()
{
    const Vector3 start = from->get_position();
    const Vector3 end = to->get_position();
    for (int32_t i = 0; i < nodeCount; ++i)
        (*nodePositions)[i] =
            Vector3::LerpClamped(start, end, static_cast<float>(i) / static_cast<float>(nodeCount - 1)) +
            (*nodeOffsets)[i];
}

void SplineTube::Sweep()
{
    vertexCursor = 0;
    indexCursor = 0;
    const float ringStep = 1.0f / static_cast<float>(rings - 1);
    RingWriter writer{*vertices, *uvs, vertexCursor, sides, radiusScale, uvPending, false};
    Vector3 previous = path->PointAt(0.0f);
    writer.Ring(previous, FlatDirection(previous, path->PointAt(visibleFraction / static_cast<float>(rings - 1))),
                radiusCurve->Evaluate(0.0f), 0.0f);
    if (rings != 1)
    {
        // The rings cover the visible part of the length; the radius curve
        // and the texture run over the whole tube.
        float t = 0.0f;
        float along = 0.0f;
        for (int32_t k = 1; k < rings; ++k)
        {
            // With visibleFraction 0.5 and ten rings, the last ring has t = 0.5 but along = 1: it
            // sits halfway down the path with the radius and texture of the tube's end.
            t += visibleFraction * ringStep;
            along += ringStep;
            const Vector3 p = path->PointAt(t);
            writer.Ring(p, SplineCurve::Direction(p - previous), radiusCurve->Evaluate(along), along);
            previous = p;
        }
    }
    // Passing false leaves uvPending set, so the next sweep writes and sends the texture
    // coordinates again.
    Upload(*mesh, vertices, uvs, triangles, uvPending, false, trianglesPending);
}

void SplineTube::Update()
{
    PlaceNodes();
    for (int32_t i = 0; i < nodeCount; ++i)
        path->SetNodePosition(i, (*nodePositions)[i]);
    path->Rebuild();
    Sweep();
}

void SplineTube::DescribeClass(ambrel::ClassBuilder<SplineTube>& c)
{
    // Here nodeCount is working state, since Awake sets it to 4; in PlanetNebula it is a setting.
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(SplineTube, from)
        .VELTO_FIELD(SplineTube, to)
        .VELTO_FIELD(SplineTube, vertexCount, kSweepRunTime)
        .VELTO_FIELD(SplineTube, vertexCursor, kSweepRunTime)
        .VELTO_FIELD(SplineTube, indexCursor, kSweepRunTime)
        .VELTO_FIELD(SplineTube, vertices, kSweepRunTime)
        .VELTO_FIELD(SplineTube, uvs, kSweepRunTime)
        .VELTO_FIELD(SplineTube, triangles, kSweepRunTime)
        .VELTO_FIELD(SplineTube, mesh, kSweepRunTime)
        .VELTO_FIELD(SplineTube, meshFilter, kSweepRunTime)
        .VELTO_FIELD(SplineTube, radiusScale)
        .VELTO_FIELD(SplineTube, rings)
        .VELTO_FIELD(SplineTube, radiusCurve)
        .VELTO_FIELD(SplineTube, path)
        .VELTO_FIELD(SplineTube, sides)
        .VELTO_FIELD(SplineTube, nodePositions, kSweepRunTime)
        .VELTO_FIELD(SplineTube, nodeCount, kSweepRunTime)
        .VELTO_FIELD(SplineTube, uvPending, kSweepRunTime)
        .VELTO_FIELD(SplineTube, trianglesPending, kSweepRunTime)
        .VELTO_FIELD(SplineTube, visibleFraction)
        .VELTO_FIELD(SplineTube, nodeOffsets, kSweepRunTime)
        .VELTO_METHOD(SplineTube, RadiusAt)
        .VELTO_METHOD(SplineTube, SwirlDirection);
}
} // namespace tovanix
