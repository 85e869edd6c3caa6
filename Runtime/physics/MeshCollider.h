#pragma once
// MeshCollider (class ID 64): a collision shape made from a Mesh, either its
// convex hull or the triangles themselves. The shape holds the mesh's shared
// cooked form with the transform's scale applied by the kit, or a private
// form cooked with the scale baked into the vertices when the kit cannot apply
// it (skew, mirrored axes), when the hull is inflated, or while the shared
// forms are stale. Concave meshes are never triggers and never join a
// non-kinematic Rigidbody. Also here: extraction of collision data from a
// mesh, cooking, and the texture coordinate under a raycast hit.
// Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/IntrusiveList.h"
#include "Runtime/graphics/mesh/IntrusiveUserList.h"
#include "Runtime/math/Vector2.h"
#include "Runtime/physics/Collider.h"
#include "Runtime/physics/PhysicsManager.h"

class Matrix4x4f;
class Mesh;

class MeshCollider : public Collider
{
    VELTO_DECLARE_OBJECT_CLASS(MeshCollider, Collider)
    VELTO_DECLARE_TRANSFERS()

    static constexpr const char* kConcaveTriggerWarning =
        "Non-convex MeshCollider cannot be used as a trigger in Velto 5.\nIf you want to use this mesh as a trigger "
        "you have to make the MeshCollider convex.";
    static constexpr const char* kNonKinematicWarning =
        "Non-convex MeshCollider with non-kinematic Rigidbody is no longer supported in Velto 5.\nIf you want to use "
        "a non-convex mesh either make the Rigidbody kinematic or remove the Rigidbody component.";
    static constexpr const char* kConcaveTriggerError = "Triggers on concave MeshColliders are not supported";

    MeshCollider(MemoryLabel label, ObjectCreationMode mode);
    ~MeshCollider() override;

    void Reset() override;
    void CheckConsistency() override;
    void OnLoaded(int32_t loadMode) override;
    void CleanupBeforeDestroy() override;
    void SetIsTrigger(bool trigger) override;
    void Create(Rigidbody* ignoreRigidbody) override;
    void ScaleChanged() override;
    void Cleanup() override;
    void TransformChanged(int32_t flags) override;

    void SetConvex(bool convex);
    bool GetConvex() const { return m_Convex != 0; }
    void SetSharedMesh(InstanceID mesh);
    InstanceID GetSharedMesh() const { return m_Mesh; }
    void SetSkinWidth(float skinWidth);
    float GetSkinWidth() const { return m_SkinWidth; }
    void SetInflateMesh(bool inflate) { m_InflateMesh = inflate ? 1 : 0; }
    Mesh* ResolveMesh() const;

    // The kit mesh for the current transform (a physx::PxConvexMesh or
    // physx::PxTriangleMesh), or null; with the scale the kit applies and
    // whether it is the mesh's shared form.
    void* GetPhysicsMesh(physx::PxVec3& scale, bool& usesShared);
    bool UsesSharedMesh() const { return m_UsesSharedMesh; }
    ListElement<MeshCollider>& GetRigidbodyEntry() { return m_RigidbodyEntry; }
    const PendingPhysicsWarning& GetPendingWarning() const { return m_Warning; }
    // The mesh reported a change of its geometry.
    void MarkMeshDirty() { m_MeshDirty = true; }

    uint8_t m_Convex = 0;
    uint8_t m_InflateMesh = 0;
    float m_SkinWidth = 0.01f;
    InstanceID m_Mesh = 0;

private:
    static void InitializeClass();
    void QueueWarning(const char* message);
    // The private kit mesh the shape holds; null when it holds a shared one.
    physx::PxKitMeshBase* PrivateMeshInUse() const;

    IntrusiveUserListNode m_MeshUser;
    ListElement<MeshCollider> m_RigidbodyEntry{this};
    PendingPhysicsWarning m_Warning;
    InstanceID m_MeshInUse = 0;
    float m_SkinWidthInUse = 0.0f;
    bool m_UsesSharedMesh = false;
    bool m_MeshDirty = true;
    bool m_InflateInUse = false;
};

// "<hierarchy>, Mesh asset path \"\" Mesh name \"<name>\"": how messages
// name a mesh (the player has no asset paths); an empty hierarchy drops its
// separator.
std::string DescribeMeshForMessage(const std::string& hierarchy, const Mesh& mesh);
// The mesh's positions (equal ones welded) and its triangles as 16-bit
// indices; false (logged, naming the mesh) when it has none usable.
bool ExtractCollisionData(Mesh& mesh, dynamic_array<Vector3f>& vertices, dynamic_array<uint16_t>& indices,
                          dynamic_array<int32_t>& remap);
// Cooks the mesh (its vertices first transformed by the matrix when the
// transform-type flags are not 0) into the stream.
bool CookMesh(Mesh& mesh, bool convex, bool inflate, const Matrix4x4f& matrix, uint32_t transformTypeFlags,
              physx::PxOutputStream& stream);
// A new kit mesh (physx::PxConvexMesh or physx::PxTriangleMesh), or null.
void* CreatePhysicsMesh(Mesh& mesh, bool convex, bool inflate, const Matrix4x4f& matrix, uint32_t transformTypeFlags,
                        float skinWidth);
// The cooked bytes (untransformed); the array is cleared on failure.
bool CookMeshToBuffer(Mesh& mesh, bool convex, bool inflate, bool consoleTarget, std::vector<uint8_t>& out);
// The texture coordinate under a hit on a mesh collider: the first (set 0) or
// second (set 1, falling back to the first) UV channel blended by the hit's
// barycentric coordinate; (0, 0) for other colliders or meshes without UVs.
Vector2f GetRaycastTextureCoord(Collider* collider, const Vector2f& barycentric, const Vector3f& point,
                                int32_t triangleIndex, int32_t textureCoordSet);
