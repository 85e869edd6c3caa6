/*
 * Checks how mesh colliders turn a mesh into collision geometry, report hits in terms of the
 * source mesh, and react when the mesh, transform, rigidbody or settings change. Tests build a
 * Mesh through a small owner class, attach a collider to an object in a PhysicsTestScene, then
 * inspect the shape, cast rays or step the simulation. The mesh owner is declared before the scene
 * in every test, so reverse destruction order tears the scene down while its meshes are still
 * alive. A shared plane, whose first triangle collapses when vertices are welded, makes triangle
 * renumbering visible in the results. The later tests cover cooked bytes, the serialized record,
 * particle sweeps and fitting colliders to a renderer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/physics/BoxCollider.h"
#include "Runtime/physics/MeshCollider.h"
#include "Runtime/physics/PhysXRaycast.h"
#include "Runtime/physics/PhysicsModule.h"
#include "Runtime/physics/SphereCollider.h"
#include "Runtime/physics/Tests/PhysicsTestSupport.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"

namespace
{
// Meshes made by a test, destroyed after the scene that uses them.
class MeshColliderTestMeshes
{
public:
    // Destroys every mesh still listed, so a mesh that a test has already destroyed must first be
    // taken off the list with Forget, or it would be destroyed twice.
    ~MeshColliderTestMeshes()
    {
        for (Mesh* mesh : m_Meshes)
            DestroyObject(mesh);
    }
    // The returned reference stays owned by this object. Indices are 16-bit and go into submesh 0;
    // topology defaults to triangles, and leaving out the UVs produces a mesh with no texture
    // coordinate set at all, which is different from one whose coordinates are all zero.
    Mesh& Make(const char* name, const std::vector<Vector3f>& positions, const std::vector<uint16_t>& indices,
               int32_t topology = kPrimitiveTriangles, const std::vector<Vector2f>& uvs = {})
    {
        EnsureObjectModelForTests();
        auto* mesh =
            static_cast<Mesh*>(Object::Produce(Mesh::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        mesh->SetName(name);
        mesh->SetVertices(positions.data(), static_cast<uint32_t>(positions.size()));
        // The guard is needed because taking the address of element 0 is only valid when the
        // vector has one. The 2 is the number of floats per coordinate.
        if (!uvs.empty())
            mesh->SetUV(0, &uvs[0].x, 2, static_cast<uint32_t>(uvs.size()));
        mesh->SetIndices(indices.data(), static_cast<uint32_t>(indices.size()), 0, topology, kMeshIndices16Bit);
        m_Meshes.push_back(mesh);
        return *mesh;
    }
    // Only drops the pointer from the list; destroying the mesh is then up to the caller.
    void Forget(Mesh& mesh) { m_Meshes.erase(std::remove(m_Meshes.begin(), m_Meshes.end(), &mesh), m_Meshes.end()); }

private:
    std::vector<Mesh*> m_Meshes;
};

// A 2 x 2 plane at y 0 facing up. Vertex 4 repeats vertex 0's position with
// another UV, and the first triangle is degenerate once the two are welded,
// so the kit's triangles are numbered differently from the mesh's.
const std::vector<Vector3f> kPlanePositions = {Vector3f(-1, 0, -1), Vector3f(-1, 0, 1), Vector3f(1, 0, 1),
                                               Vector3f(1, 0, -1), Vector3f(-1, 0, -1)};
const std::vector<Vector2f> kPlaneUVs = {Vector2f(0, 0), Vector2f(0, 1), Vector2f(1, 1), Vector2f(1, 0),
                                         Vector2f(10, 10)};
// Triangle 0 is (0, 4, 1), which has two equal corners once vertex 4 is welded to vertex 0.
// Triangles 1 and 2 survive, so a hit on the first surviving triangle has to be reported as 1, not
// 0.
const std::vector<uint16_t> kPlaneTriangles = {0, 4, 1, 0, 1, 2, 4, 2, 3};

// A unit cube's corners, for hulls.
std::vector<Vector3f> CubeCorners(float h)
{
    std::vector<Vector3f> corners;
    // Each bit of i picks the sign on one axis: bit 0 for x, bit 1 for y, bit 2 for z. For example
    // i = 5 gives (h, -h, h). Since h is half the edge, a unit cube needs 0.5.
    for (int i = 0; i < 8; ++i)
        corners.emplace_back((i & 1) ? h : -h, (i & 2) ? h : -h, (i & 4) ? h : -h);
    return corners;
}
// These four triangles are not the cube's surface. Together they reference all eight corners,
// which is what a hull built from the points needs, so this list does not suit a concave collider.
const std::vector<uint16_t> kCubeTriangles = {0, 1, 2, 3, 4, 5, 6, 7, 0, 2, 4, 6};

// Attaches a collider and returns it; callers look at its shape straight away, without stepping
// the scene.
MeshCollider& AddMeshCollider(PhysicsTestScene& scene, GameObject& gameObject, Mesh& mesh, bool convex = false,
                              bool trigger = false)
{
    auto* collider = NewTestObject<MeshCollider>();
    // The fields are written directly, before the component is attached, so that the shape built
    // on attachment already sees the final mesh, convex and trigger values.
    collider->m_Mesh = mesh.GetInstanceID();
    collider->m_Convex = convex ? 1 : 0;
    collider->m_IsTrigger = trigger ? 1 : 0;
    gameObject.AddComponentInternal(collider);
    (void)scene;
    return *collider;
}

// With no shape, or a shape of another type, the result is a default geometry with a null triangle
// mesh and a scale of 1. A scale of 1 alone therefore does not prove that a shape exists.
physx::PxTriangleMeshGeometry TriangleGeometryOf(const MeshCollider& collider)
{
    physx::PxTriangleMeshGeometry geometry;
    if (collider.GetShape() != nullptr)
        collider.GetShape()->getTriangleMeshGeometry(geometry);
    return geometry;
}
} // namespace

TEST(MeshColliderTest, ARayDownOntoAMeshReportsTheSourceTriangleAndItsTextureCoordinate)
{
    MeshColliderTestMeshes meshes;
    PhysicsTestScene scene;
    Mesh& plane = meshes.Make("plane", kPlanePositions, kPlaneTriangles, kPrimitiveTriangles, kPlaneUVs);
    GameObject& ground = scene.Object("ground");
    // The rays that must see only the plane use the mask 1 << 10, which matches this layer.
    ground.SetLayer(10);
    MeshCollider& collider = AddMeshCollider(scene, ground, plane);
    ASSERT_NE(collider.GetShape(), nullptr);
    scene.Box("box", Vector3f(5, 0, 0), Vector3f(1, 1, 1));

    RaycastHit hit;
    // The point (0.5, -0.5) lies on the side of the plane's diagonal where x is greater than z,
    // which belongs to triangle (4, 2, 3). The start height of 5 above y 0 gives the expected
    // distance.
    ASSERT_TRUE(
        GetPhysXRaycast()->Raycast(PhysicsRay{Vector3f(0.5f, 5, -0.5f), Vector3f(0, -1, 0)}, 1 << 10, 0, hit, 100.0f));
    EXPECT_EQ(hit.collider, &collider);
    EXPECT_NEAR(hit.distance, 5.0f, 1e-4f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f);
    // Triangle (4, 2, 3): the hit weighs vertex 2 by 0.25 and vertex 3 by 0.5.
    EXPECT_EQ(hit.triangleIndex, 2);
    EXPECT_NEAR(hit.textureCoord.x, 0.25f, 1e-4f);
    EXPECT_NEAR(hit.textureCoord.y, 0.5f, 1e-4f);
    // The hit's textureCoord holds barycentric weights, not a UV. This call blends the triangle's
    // vertex UVs with them, and the weight of the first vertex is what remains: 1 - 0.25 - 0.5 =
    // 0.25. Vertex 4's UV of (10, 10) shows that the original vertex is used, not the one it was
    // welded to, whose UV is (0, 0).
    const Vector2f uv = GetRaycastTextureCoord(hit.collider, hit.textureCoord, hit.point, hit.triangleIndex, 0);
    EXPECT_NEAR(uv.x, 3.25f, 1e-4f); // 0.25 * 1 + 0.5 * 1 + 0.25 * 10
    EXPECT_NEAR(uv.y, 2.75f, 1e-4f); // 0.25 * 1 + 0.5 * 0 + 0.25 * 10
    // Only the first set exists: asking for the second gives the first.
    const Vector2f second = GetRaycastTextureCoord(hit.collider, hit.textureCoord, hit.point, hit.triangleIndex, 1);
    EXPECT_NEAR(second.x, 3.25f, 1e-4f);

    // The collider's own raycast reports the same triangle; the box reports -1.
    RaycastHit own;
    // Here x is less than z, so the ray lands on the other side of the diagonal, in triangle (0,
    // 1, 2), which is number 1 in the source mesh.
    ASSERT_TRUE(collider.Raycast(PhysicsRay{Vector3f(-0.5f, 5, 0.5f), Vector3f(0, -1, 0)}, 100.0f, own));
    EXPECT_EQ(own.triangleIndex, 1);
    RaycastHit boxHit;
    ASSERT_TRUE(GetPhysXRaycast()->Raycast(PhysicsRay{Vector3f(5, 5, 0), Vector3f(0, -1, 0)}, -1, 0, boxHit, 100.0f));
    EXPECT_EQ(boxHit.triangleIndex, -1);
    // Non-zero weights and a valid-looking triangle index are passed on purpose: the zero must
    // come from the collider having no mesh to look coordinates up in.
    EXPECT_EQ(GetRaycastTextureCoord(boxHit.collider, Vector2f(0.3f, 0.3f), boxHit.point, 0, 0).x, 0.0f);

    // Seen from below the plane shows its back: no hit unless back faces count.
    RaycastHit below;
    const PhysicsRay up{Vector3f(0.5f, -5, -0.5f), Vector3f(0, 1, 0)};
    EXPECT_FALSE(GetPhysXRaycast()->Raycast(up, 1 << 10, 0, below, 100.0f));
    // The same ray is repeated with only this setting changed, so the flag has to take effect on
    // the next query without rebuilding the collider.
    scene.Manager().m_QueriesHitBackfaces = true;
    EXPECT_TRUE(GetPhysXRaycast()->Raycast(up, 1 << 10, 0, below, 100.0f));
    scene.Manager().m_QueriesHitBackfaces = false;
}

// The particle collision queries size a mesh collider by the diagonal of its
// world rotation-and-scale matrix (parent chain included), not by its lossy
// scale: a quarter turn moves the scale off the diagonal.
TEST(MeshColliderTest, ShapeDataSizeIsTheWorldRotationAndScaleDiagonal)
{
    struct Case
    {
        Quaternionf rotation;
        Vector3f size;
    };
    // Sine and cosine of 45 degrees, so the quaternion (0, 0, h, h) is a quarter turn about z.
    const float h = 0.70710678f;
    // Without rotation the parent scale (2, 1, 1) times the child scale (1, 3, 0.5) leaves (2, 3,
    // 0.5) on the diagonal. With the quarter turn the x and y scales move to the off-diagonal
    // cells, as 1 and -6, so the diagonal reads (0, 0, 0.5).
    const Case cases[] = {
        {Quaternionf::Identity(), Vector3f(2, 3, 0.5f)},
        {Quaternionf(0, 0, h, h), Vector3f(0, 0, 0.5f)},
    };
    for (const Case& c : cases)
    {
        MeshColliderTestMeshes meshes;
        PhysicsTestScene scene;
        Mesh& plane = meshes.Make("plane", kPlanePositions, kPlaneTriangles);
        GameObject& parent = scene.Object("parent");
        parent.GetTransform()->SetLocalScale(Vector3f(2, 1, 1));
        GameObject& child = scene.Object("child", Vector3f(), &parent);
        child.GetTransform()->SetLocalRotation(c.rotation);
        child.GetTransform()->SetLocalScale(Vector3f(1, 3, 0.5f));
        MeshCollider& collider = AddMeshCollider(scene, child, plane);
        PhysicsModule module;
        ColliderShapeData data;
        ASSERT_TRUE(module.GetColliderShapeData(&collider, data));
        EXPECT_EQ(data.type, 0);
        EXPECT_EQ(data.mesh, &plane);
        EXPECT_NEAR(data.size.x, c.size.x, 1e-5f);
        EXPECT_NEAR(data.size.y, c.size.y, 1e-5f);
        EXPECT_NEAR(data.size.z, c.size.z, 1e-5f);
    }
}

TEST(MeshColliderTest, AMeshWithoutTextureCoordinatesGivesZero)
{
    MeshColliderTestMeshes meshes;
    PhysicsTestScene scene;
    Mesh& plane = meshes.Make("bare", kPlanePositions, kPlaneTriangles);
    MeshCollider& collider = AddMeshCollider(scene, scene.Object("ground"), plane);
    // No ray is needed, as the function takes the weights and triangle directly. Triangle 2 exists
    // in this mesh, so the zero result comes from the absent UV set and not from an index out of
    // range.
    const Vector2f uv = GetRaycastTextureCoord(&collider, Vector2f(0.25f, 0.5f), Vector3f(), 2, 0);
    EXPECT_EQ(uv.x, 0.0f);
    EXPECT_EQ(uv.y, 0.0f);
}

TEST(MeshColliderTest, UnsupportedOrDamagedGeometryLeavesNoShapeWithOneNamedError)
{
    MeshColliderTestMeshes meshes;
    PhysicsTestScene scene;
    ScopedLogCapture capture;
    Mesh& quads = meshes.Make("quad", {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(1, 0, 0)},
                              {0, 1, 2, 3}, kPrimitiveQuads);
    MeshCollider& quadCollider = AddMeshCollider(scene, scene.Object("quads"), quads);
    EXPECT_EQ(quadCollider.GetShape(), nullptr);
    ASSERT_EQ(capture.Errors().size(), 1u);
    EXPECT_EQ(capture.Errors()[0],
              "Failed to extract collision data: Submesh 0 uses unsupported primitive type \"Quads\". Please use "
              "either \"TriangleStrip\" or \"Triangles\". Please make sure you have unchecked \"Keep Quads\" on your "
              "model's Import Settings. Mesh asset path \"\" Mesh name \"quad\"");

    // A strip is accepted.
    capture.Clear();
    Mesh& strip = meshes.Make("strip", {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 0), Vector3f(1, 0, 1)},
                              {0, 1, 2, 3}, kPrimitiveTriangleStrip);
    EXPECT_NE(AddMeshCollider(scene, scene.Object("strip"), strip).GetShape(), nullptr);
    EXPECT_TRUE(capture.Errors().empty());

    // Stored index data is outside input: an index past the vertices is refused.
    Mesh& damaged = meshes.Make("damaged", kPlanePositions, kPlaneTriangles);
    // Writes straight into the stored 16-bit index buffer, so the bad value does not pass through
    // SetIndices. Element 5 is the last corner of triangle 1, and 40 is far beyond the five
    // vertices.
    auto* stored = reinterpret_cast<uint16_t*>(damaged.GetSharedData().m_IndexBuffer.data());
    stored[5] = 40;
    dynamic_array<Vector3f> vertices;
    dynamic_array<uint16_t> indices;
    dynamic_array<int32_t> remap;
    // Extraction is called directly, without a collider, so the single error counted below can
    // only come from this call.
    EXPECT_FALSE(ExtractCollisionData(damaged, vertices, indices, remap));
    ASSERT_EQ(capture.Errors().size(), 1u);
    EXPECT_NE(capture.Errors()[0].find("past the vertex count 5"), std::string::npos);

    capture.Clear();
    // The bad index is still in the buffer, yet only the accessibility error is expected:
    // readability has to be checked before the index data is examined.
    damaged.SetReadable(false);
    EXPECT_FALSE(ExtractCollisionData(damaged, vertices, indices, remap));
    EXPECT_EQ(capture.Errors(),
              std::vector<std::string>{"CollisionMeshData couldn't be created because the mesh has been marked as "
                                       "non-accessible. Mesh asset path \"\" Mesh name \"damaged\""});
}

TEST(MeshColliderTest, UniformScaleSharesTheMeshAndMirroringBakesAPrivateOne)
{
    MeshColliderTestMeshes meshes;
    PhysicsTestScene scene;
    Mesh& plane = meshes.Make("plane", kPlanePositions, kPlaneTriangles);
    GameObject& big = scene.Object("big");
    big.GetTransform()->SetLocalScale(Vector3f(2, 2, 2));
    MeshCollider& shared = AddMeshCollider(scene, big, plane);
    ASSERT_NE(shared.GetShape(), nullptr);
    EXPECT_TRUE(shared.UsesSharedMesh());
    EXPECT_EQ(TriangleGeometryOf(shared).triangleMesh, plane.GetCollision().PeekTriangleMesh());
    // The scale is carried by the shape's geometry while the triangle mesh stays unscaled, which
    // is what lets colliders of different sizes share one cooked mesh.
    EXPECT_EQ(TriangleGeometryOf(shared).scale.scale.x, 2.0f);

    GameObject& mirrored = scene.Object("mirrored", Vector3f(10, 0, 0));
    mirrored.GetTransform()->SetLocalScale(Vector3f(-1, 1, 1));
    MeshCollider& baked = AddMeshCollider(scene, mirrored, plane);
    ASSERT_NE(baked.GetShape(), nullptr);
    EXPECT_FALSE(baked.UsesSharedMesh());
    physx::PxTriangleMesh* own = TriangleGeometryOf(baked).triangleMesh;
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, plane.GetCollision().PeekTriangleMesh());
    // Mirroring one axis reverses the winding of each triangle. The private mesh has to be marked
    // as flipped, or its front would face down and the downward ray below would miss.
    EXPECT_TRUE(own->hasFlippedNormals());
    // The mirror is already in the baked vertices, so the geometry scale has to be 1; applying it
    // again would undo the mirroring.
    EXPECT_EQ(TriangleGeometryOf(baked).scale.scale.x, 1.0f);
    // The baked copy still faces up, and its hits name the mesh's triangles.
    RaycastHit hit;
    // World x 9.5 is -0.5 from the object, which the mirror maps to local x 0.5. With z -0.5 that
    // is triangle 2 of the source mesh.
    ASSERT_TRUE(baked.Raycast(PhysicsRay{Vector3f(9.5f, 5, -0.5f), Vector3f(0, -1, 0)}, 100.0f, hit));
    EXPECT_EQ(hit.triangleIndex, 2);

    // Back to a plain scale: the shape takes the shared mesh again.
    mirrored.GetTransform()->SetLocalScale(Vector3f(1, 1, 1));
    EXPECT_TRUE(baked.UsesSharedMesh());
    EXPECT_EQ(TriangleGeometryOf(baked).triangleMesh, plane.GetCollision().PeekTriangleMesh());

    // A zero axis cannot be applied: the shape keeps its geometry, with a warning.
    ScopedLogCapture capture;
    // Only y becomes zero, and the check that y still reads 2 shows that the previous scale is
    // kept.
    big.GetTransform()->SetLocalScale(Vector3f(2, 0, 2));
    EXPECT_EQ(TriangleGeometryOf(shared).scale.scale.y, 2.0f);
    EXPECT_TRUE(
        capture.Contains("Setting scale failed, ignoring request. Please check all scaling axes are non-zero."));
}

TEST(MeshColliderTest, ConcaveMeshesAreNeverTriggersNorOnMovingBodies)
{
    MeshColliderTestMeshes meshes;
    PhysicsTestScene scene;
    ScopedLogCapture capture;
    Mesh& plane = meshes.Make("plane", kPlanePositions, kPlaneTriangles);
    GameObject& triggerObject = scene.Object("zone");
    MeshCollider& trigger = AddMeshCollider(scene, triggerObject, plane, false, true);
    EXPECT_EQ(trigger.GetShape(), nullptr);
    // The warning is held as pending when the shape is refused, and the fixed step is what brings
    // it to the log. Checking the log before the step would be too early.
    scene.Manager().FixedUpdateWithDelta(0.02f);
    EXPECT_TRUE(capture.Contains(std::string(MeshCollider::kConcaveTriggerWarning) +
                                 " Scene hierarchy path \"zone\", Mesh asset path \"\" Mesh name \"plane\""));

    // Setting a concave collider to trigger is refused.
    GameObject& solidObject = scene.Object("solid", Vector3f(0, 5, 0));
    MeshCollider& solid = AddMeshCollider(scene, solidObject, plane);
    // Unlike the case above, this goes through the setter, which refuses at once: the flag stays
    // false and the error is logged without a step.
    solid.SetIsTrigger(true);
    EXPECT_FALSE(solid.GetIsTrigger());
    EXPECT_TRUE(capture.Contains(MeshCollider::kConcaveTriggerError));

    // Under a kinematic body a concave mesh has a shape; turning the body
    // dynamic takes it away with a warning, and back kinematic restores it.
    GameObject& carrier = scene.Object("carrier", Vector3f(0, 10, 0));
    Rigidbody& body = scene.Add<Rigidbody>(carrier);
    body.SetIsKinematic(true);
    GameObject& deck = scene.Object("deck", Vector3f(0, 10, 0), &carrier);
    MeshCollider& onBody = AddMeshCollider(scene, deck, plane);
    ASSERT_NE(onBody.GetShape(), nullptr);
    EXPECT_EQ(onBody.GetAttachedRigidbody(), &body);
    body.SetIsKinematic(false);
    EXPECT_EQ(onBody.GetShape(), nullptr);
    // No step runs between the two kinematic changes, so the warning is still only queued here.
    // Going back to kinematic has to take it off the queue, or the next step would report a
    // problem that no longer exists.
    EXPECT_TRUE(onBody.GetPendingWarning().node.IsInList());
    EXPECT_EQ(onBody.GetPendingWarning().message, std::string(MeshCollider::kNonKinematicWarning));
    body.SetIsKinematic(true);
    EXPECT_NE(onBody.GetShape(), nullptr);
    EXPECT_FALSE(onBody.GetPendingWarning().node.IsInList());
}

TEST(MeshColliderTest, AHullOnABodyComesToRestOnAMeshFloor)
{
    MeshColliderTestMeshes meshes;
    PhysicsTestScene scene;
    Mesh& floor =
        meshes.Make("floor", {Vector3f(-10, 0, -10), Vector3f(-10, 0, 10), Vector3f(10, 0, 10), Vector3f(10, 0, -10)},
                    {0, 1, 2, 0, 2, 3});
    // Corners at plus and minus 0.5 give a cube of edge 1, so the crate rests with its centre 0.5
    // above the floor.
    Mesh& cube = meshes.Make("cube", CubeCorners(0.5f), kCubeTriangles);
    AddMeshCollider(scene, scene.Object("floor"), floor);
    GameObject& crate = scene.Object("crate", Vector3f(0, 2, 0));
    Rigidbody& body = scene.Add<Rigidbody>(crate);
    MeshCollider& hull = AddMeshCollider(scene, crate, cube, true);
    ASSERT_NE(hull.GetShape(), nullptr);
    EXPECT_EQ(hull.GetShape()->getGeometryType(), physx::PxGeometryType::eCONVEXMESH);
    // The hull weighs as its box: centre at the origin, inertia of a unit cube.
    EXPECT_NEAR(body.GetActor()->getMassSpaceInertiaTensor().x, 1.0f / 6.0f, 1e-3f);
    // 150 steps of 0.02 are 3 seconds of simulated time, for a drop of 1.5 from centre height 2 to
    // 0.5. The tolerance of 0.06 leaves room for the gap or overlap that contact solving allows.
    for (int i = 0; i < 150; ++i)
        scene.Manager().FixedUpdateWithDelta(0.02f);
    EXPECT_NEAR(crate.GetTransform()->GetPosition().y, 0.5f, 0.06f);
}

TEST(MeshColliderTest, DeletingOrChangingTheMeshReachesEveryCollider)
{
    MeshColliderTestMeshes meshes;
    PhysicsTestScene scene;
    Mesh& plane = meshes.Make("plane", kPlanePositions, kPlaneTriangles);
    MeshCollider& first = AddMeshCollider(scene, scene.Object("a"), plane);
    MeshCollider& second = AddMeshCollider(scene, scene.Object("b", Vector3f(5, 0, 0)), plane);
    ASSERT_NE(first.GetShape(), nullptr);
    ASSERT_NE(second.GetShape(), nullptr);

    // A change makes the shared form stale: the next build bakes privately.
    const std::vector<Vector3f> raised = {Vector3f(-1, 1, -1), Vector3f(-1, 1, 1), Vector3f(1, 1, 1),
                                          Vector3f(1, 1, -1), Vector3f(-1, 1, -1)};
    plane.SetVertices(raised.data(), static_cast<uint32_t>(raised.size()));
    // The same mesh is assigned again to force a rebuild: passing an unchanged ID must not be
    // treated as nothing to do. The second collider is left alone and keeps its earlier shape.
    first.SetSharedMesh(plane.GetInstanceID());
    EXPECT_FALSE(first.UsesSharedMesh());
    RaycastHit hit;
    ASSERT_TRUE(first.Raycast(PhysicsRay{Vector3f(0.5f, 5, -0.5f), Vector3f(0, -1, 0)}, 100.0f, hit));
    // The plane was raised to y 1, so a ray from y 5 now travels 4. A distance of 5 would mean
    // that the old vertices were still in use.
    EXPECT_NEAR(hit.distance, 4.0f, 1e-4f);

    // Each user cleans up (and unlinks itself) when told: both are told.
    meshes.Forget(plane);
    DestroyObject(&plane);
    EXPECT_EQ(first.GetShape(), nullptr);
    // The second collider matters most here: unlinking the first one while the users are being
    // told must not end or break the walk over the rest.
    EXPECT_EQ(second.GetShape(), nullptr);
}

TEST(MeshColliderTest, SkinWidthRebuildsOnlyAnInflatedHullAndIsClamped)
{
    MeshColliderTestMeshes meshes;
    PhysicsTestScene scene;
    Mesh& cube = meshes.Make("cube", CubeCorners(0.5f), kCubeTriangles);
    MeshCollider& plain = AddMeshCollider(scene, scene.Object("plain"), cube, true);
    physx::PxShape* before = plain.GetShape();
    plain.SetSkinWidth(0.2f);
    // The same shape pointer shows that nothing was rebuilt, since skin width has no effect on a
    // hull that is not inflated.
    EXPECT_EQ(plain.GetShape(), before);

    // Built by hand because inflation has to be switched on before the component is attached, and
    // AddMeshCollider has no argument for it.
    auto* inflated = NewTestObject<MeshCollider>();
    inflated->m_Mesh = cube.GetInstanceID();
    inflated->m_Convex = 1;
    inflated->SetInflateMesh(true);
    scene.Object("inflated", Vector3f(5, 0, 0)).AddComponentInternal(inflated);
    ASSERT_NE(inflated->GetShape(), nullptr);
    EXPECT_FALSE(inflated->UsesSharedMesh());
    inflated->SetSkinWidth(0.25f);
    physx::PxConvexMeshGeometry hull;
    // The shape is fetched again after the width change, because a rebuild may have replaced the
    // earlier one.
    ASSERT_TRUE(inflated->GetShape()->getConvexMeshGeometry(hull));
    EXPECT_FLOAT_EQ(hull.convexMesh->getInflation(), 0.25f);

    inflated->SetSkinWidth(-1.0f);
    // The lower limit is a tiny positive number, so the stored width is never zero or negative.
    EXPECT_EQ(inflated->GetSkinWidth(), 1e-20f);
}

TEST(MeshColliderTest, DamagedCookedBytesGiveNullWithOneError)
{
    MeshColliderTestMeshes meshes;
    PhysicsTestScene scene;
    scene.Manager().m_ReportKitErrors = true;
    Mesh& plane = meshes.Make("plane", kPlanePositions, kPlaneTriangles);
    Mesh& cube = meshes.Make("cube", CubeCorners(0.5f), kCubeTriangles);
    IPhysics& physics = *ModuleRegistry::Physics();
    std::vector<uint8_t> triangles;
    std::vector<uint8_t> hull;
    ASSERT_TRUE(physics.CookMeshToBuffer(&plane, false, triangles));
    ASSERT_TRUE(physics.CookMeshToBuffer(&cube, true, hull));

    // Layout: 6 header words, 4 welded vertices, 2 triangles, 2 remap entries.
    ASSERT_EQ(triangles.size(), 4u * (6 + 4 * 3 + 2 * 3 + 2));
    // Takes the bytes by value, so every case damages its own copy and the intact buffers can be
    // reused. The position counts 4-byte words, not bytes.
    auto patched = [](std::vector<uint8_t> bytes, size_t word, uint32_t value)
    {
        std::memcpy(bytes.data() + word * 4, &value, 4);
        return bytes;
    };
    struct CookedCase
    {
        const char* name;
        bool convex;
        std::vector<uint8_t> bytes;
        bool valid;
    };
    std::vector<uint8_t> cut = triangles;
    // Removes exactly the last remap entry, taking the buffer from 104 bytes to 100 while the
    // header still promises two entries.
    cut.resize(cut.size() - 4);
    // Word 3 is the vertex count. Word 18 (6 + 12) is the first triangle index, where 4 is the
    // first value out of range for four vertices. Word 24 (6 + 12 + 6) is the first remap entry,
    // where 3 is the first value past source triangles 0 to 2. A count of 1 << 20 would need 12 MB
    // of positions, so it has to be compared with the buffer size before it is used.
    const CookedCase cases[] = {
        {"intact triangles", false, triangles, true},
        {"intact hull", true, hull, true},
        {"cut short", false, cut, false},
        {"index past the vertices", false, patched(triangles, 6 + 12, 4), false},
        {"remap past the source triangles", false, patched(triangles, 6 + 12 + 6, 3), false},
        {"huge vertex count", false, patched(triangles, 3, 0xFFFFFFFFu), false},
        {"vertex count the bytes do not back", false, patched(triangles, 3, 1u << 20), false},
        {"hull of two vertices", true, patched(hull, 3, 2), false},
        {"hull read as triangles", false, hull, false},
        {"empty", false, {}, false},
    };
    for (const CookedCase& c : cases)
    {
        ScopedLogCapture capture;
        void* mesh = physics.CreateMeshFromCookedData(c.convex, c.bytes.data(), c.bytes.size());
        EXPECT_EQ(mesh != nullptr, c.valid) << c.name;
        EXPECT_EQ(capture.Errors().size(), c.valid ? 0u : 1u) << c.name;
        // The damaged cases arrive here with a null mesh, so both release calls have to accept
        // null.
        if (c.convex)
            physics.ReleaseConvexMesh(mesh);
        else
            physics.ReleaseTriangleMesh(mesh);
    }
}

TEST(MeshColliderStoredFormTest, RecordKeepsItsFieldOrderAndRoundTrips)
{
    MeshColliderTestMeshes meshes;
    PhysicsTestScene scene;
    Mesh& cube = meshes.Make("cube", CubeCorners(0.5f), kCubeTriangles);
    auto* collider = NewTestObject<MeshCollider>();
    TypeTree tree;
    TypeTreeBuilder builder(tree, kTransferNoOptions, collider, sizeof(MeshCollider));
    collider->Transfer(builder);
    std::vector<std::string> fields;
    for (TypeTreeIterator field = tree.Root().FirstChild(); !field.IsNull(); field = field.NextSibling())
        fields.push_back(field.FieldName());
    // The binary transfer below stores values without names, so the order is part of the format:
    // moving a field would make existing records read back wrongly.
    EXPECT_EQ(fields, (std::vector<std::string>{"m_GameObject", "m_Material", "m_IsTrigger", "m_Enabled", "m_Convex",
                                                "m_InflateMesh", "m_SkinWidth", "m_Mesh"}));

    collider->m_Convex = 1;
    collider->m_InflateMesh = 1;
    collider->m_SkinWidth = 0.125f;
    collider->m_Mesh = cube.GetInstanceID();
    const ByteArray stored = WriteWith([&](DirectBinaryWrite& t) { collider->Transfer(t); });
    // Clears the fields so that the values checked below can only come from the stored bytes. The
    // mesh reference is zeroed separately, so the test does not depend on what Reset does with it.
    collider->Reset();
    collider->m_Mesh = 0;
    EXPECT_TRUE(ReadWith<DirectBinaryRead>(stored, [&](DirectBinaryRead& t) { collider->Transfer(t); }));
    EXPECT_EQ(collider->m_Convex, 1);
    EXPECT_EQ(collider->m_InflateMesh, 1);
    EXPECT_EQ(collider->m_SkinWidth, 0.125f);
    EXPECT_EQ(collider->m_Mesh, cube.GetInstanceID());
    // A stored skin width of 0 is brought back into range.
    collider->m_SkinWidth = 0.0f;
    collider->CheckConsistency();
    EXPECT_EQ(collider->m_SkinWidth, 1e-20f);
    // This collider was never attached to an object, so neither the scene nor the mesh owner would
    // destroy it.
    DestroyObject(collider);
}

TEST(MeshColliderTest, ParticlesSweepOntoAMeshAndHitFromInsideOnlyWhenAllowed)
{
    MeshColliderTestMeshes meshes;
    PhysicsTestScene scene;
    Mesh& plane = meshes.Make("plane", kPlanePositions, kPlaneTriangles);
    MeshCollider& floor = AddMeshCollider(scene, scene.Object("floor"), plane);
    CollisionQueryBatch batch{};
    for (int lane = 0; lane < 4; ++lane)
    {
        batch.indices[lane] = lane;
        batch.radius[lane] = 0.1f;
        batch.startX[lane] = batch.endX[lane] = 0.5f;
        batch.startZ[lane] = batch.endZ[lane] = -0.5f;
    }
    // Lane 0 falls onto the plane; lane 1 starts touching it; lanes 2 and 3
    // stay above it.
    batch.startY[0] = 2.0f;
    batch.endY[0] = -1.0f;
    batch.startY[1] = 0.05f;
    batch.endY[1] = -0.2f;
    for (int lane = 2; lane < 4; ++lane)
    {
        batch.startY[lane] = 3.0f;
        batch.endY[lane] = 2.0f;
    }
    for (bool acceptInitialOverlaps : {false, true})
    {
        std::vector<ParticleCollisionHit> hits;
        GetPhysXRaycast()->SweepParticles(&batch, 4, hits, -1, true, 8, 2, acceptInitialOverlaps);
        std::vector<int32_t> particles;
        for (const ParticleCollisionHit& hit : hits)
        {
            particles.push_back(hit.particleIndex);
            EXPECT_EQ(hit.colliderInstanceID, floor.GetInstanceID());
        }
        // Lane 1 is reported only when initial overlaps are accepted. The comparison is ordered,
        // so hits have to come out in lane order.
        const std::vector<int32_t> expected =
            acceptInitialOverlaps ? std::vector<int32_t>{0, 1} : std::vector<int32_t>{0};
        EXPECT_EQ(particles, expected);
        ASSERT_FALSE(hits.empty());
        // The hit position is the sphere's centre at contact, one radius above the plane: 0 + 0.1.
        EXPECT_NEAR(hits[0].position.y, 0.1f, 1e-2f);
        EXPECT_NEAR(hits[0].normal.y, 1.0f, 1e-3f);
    }
}

namespace
{
// Constructed during static initialisation, before any test body runs. The test below adds these
// component types to its objects, so they have to be registered.
const TestClassRegistration s_RegisterMeshRenderers(
    []
    {
        Renderer::RegisterClass();
        MeshFilter::RegisterClass();
        MeshRenderer::RegisterClass();
    });
} // namespace

// Reset on an object that draws a mesh fits the collider to the mesh (its
// bounds, or the mesh itself for a mesh collider); on a statically combined mesh the box says it may not fit.
TEST(MeshColliderTest, ResetFitsCollidersToTheRendererAndWarnsOnStaticBatches)
{
    MeshColliderTestMeshes meshes;
    PhysicsTestScene scene;
    Mesh& block = meshes.Make("block", {Vector3f(0, 0, 0), Vector3f(2, 4, 0), Vector3f(0, 4, 6)}, {0, 1, 2});
    GameObject& drawn = scene.Object("drawn");
    auto& filter = scene.Add<MeshFilter>(drawn);
    filter.m_Mesh = &block;
    auto& renderer = scene.Add<MeshRenderer>(drawn);
    // The mesh was written directly into the filter's field, and the renderer was added
    // afterwards, so the mesh has to be handed over explicitly before anything can be fitted to
    // it.
    filter.AssignToRenderer();
    BoxCollider& box = scene.Add<BoxCollider>(drawn);
    box.SmartReset();
    // The three vertices span (0, 0, 0) to (2, 4, 6), so the size is (2, 4, 6) and the centre is
    // halfway, at (1, 2, 3).
    EXPECT_EQ(box.GetSize(), Vector3f(2, 4, 6));
    EXPECT_EQ(box.GetCenter(), Vector3f(1, 2, 3));
    SphereCollider& sphere = scene.Add<SphereCollider>(drawn);
    sphere.SmartReset();
    // The radius is half the largest side, 6 / 2, not half the diagonal, so the corners of the
    // bounds may stick out of the sphere.
    EXPECT_EQ(sphere.GetRadius(), 3.0f);
    // A mesh collider takes the filter's mesh and builds its shape from it.
    MeshCollider& fitted = scene.Add<MeshCollider>(drawn);
    // Adding the component alone gives it no mesh, hence no shape; Reset is what finds the filter
    // on the same object.
    EXPECT_EQ(fitted.GetShape(), nullptr);
    fitted.Reset();
    EXPECT_EQ(fitted.GetSharedMesh(), block.GetInstanceID());
    EXPECT_NE(fitted.GetShape(), nullptr);

    GameObject& bare = scene.Object("bare");
    BoxCollider& plain = scene.Add<BoxCollider>(bare);
    // An unusual size is set first, so the unit box expected below shows that the reset really
    // replaced it when there was nothing to fit to.
    plain.SetSize(Vector3f(5, 5, 5));
    plain.SmartReset();
    EXPECT_EQ(plain.GetSize(), Vector3f(1, 1, 1));
    EXPECT_EQ(plain.GetCenter(), Vector3f(0, 0, 0));

    ScopedLogCapture capture;
    // This step shows that the earlier resets queued no warning, so the one found later must come
    // from the reset made after the renderer was marked as batched.
    scene.Manager().FixedUpdateWithDelta(0.02f);
    EXPECT_TRUE(capture.Warnings().empty());
    renderer.SetMaterialCount(1);
    renderer.SetStaticBatchInfo(0, 1);
    box.SmartReset();
    // The warning is written by the step, not by SmartReset itself.
    scene.Manager().FixedUpdateWithDelta(0.02f);
    EXPECT_EQ(capture.Warnings(), std::vector<std::string>{std::string(BoxCollider::kStaticBatchingWarning) +
                                                           " Scene hierarchy path \"drawn\""});
}
