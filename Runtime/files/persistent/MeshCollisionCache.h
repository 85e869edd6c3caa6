#pragma once
// MeshCollisionCache: the physics engine's cooked forms of a mesh (a triangle
// mesh and a convex mesh), kept by the mesh so that every collider using it
// shares one cooking result and an unchanged mesh is cooked once. Cooking and
// releasing go through the physics module's mesh service; without it nothing
// is cooked. Main thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/core/Utilities/OwnerService.h"

class Matrix4x4f;
class Object;

// The physics engine's mesh cooking. Owner: Runtime/physics
// (InstallPhysicsModule). The null object cooks nothing (logged once) and
// has nothing to release.
class IPhysicsMeshService
{
public:
    // A new cooked mesh, or null.
    virtual void* CreatePhysicsMesh(Object* mesh, bool convex, bool inflate, const Matrix4x4f& transform,
                                    uint32_t transformTypeFlags, float skinWidth) = 0;
    virtual void ReleaseTriangleMesh(void* cooked) = 0;
    virtual void ReleaseConvexMesh(void* cooked) = 0;
    // A physics mesh read from baked bytes (read in place), or null.
    virtual void* CreateMeshFromCookedData(bool convex, const uint8_t* bytes, size_t length) = 0;

protected:
    ~IPhysicsMeshService() = default;
};
OwnerServiceSlot<IPhysicsMeshService>& PhysicsMeshServiceSlot();

// Collision flag values of a mesh that ask for a cooked form on load.
enum MeshCollisionFlags : uint32_t
{
    kMeshCollisionConvex = 2,
    kMeshCollisionTriangles = 4,
};

class MeshCollisionCache
{
public:
    MeshCollisionCache() { Clear(); }
    ~MeshCollisionCache() = default;
    MeshCollisionCache(const MeshCollisionCache&) = delete;
    MeshCollisionCache& operator=(const MeshCollisionCache&) = delete;

    // Every field zero, without releasing anything (mesh construction).
    void Clear();
    // The cooked form, cooked on first use with the identity transform, no
    // inflation, no transform flags and skin width 0; null when cooking fails.
    void* GetTriangleMesh(Object* mesh);
    void* GetConvexMesh(Object* mesh);
    // Cooks the forms the mesh's collision flags ask for (when it finishes loading).
    void CookForFlags(Object* mesh, uint32_t collisionFlags);
    // Baked bytes read with the mesh: the form of that kind is made from them,
    // after the one it replaces is released.
    void SetFromBakedData(Object* mesh, bool convex, const uint8_t* bytes, size_t length);
    // The mesh's vertices or indices changed: stale only when a cooked form exists.
    void MarkDirty();
    // Releases both cooked forms and clears them (mesh clean-up and destruction).
    void Release();

    bool IsDirty() const { return m_Dirty; }
    void* PeekTriangleMesh() const { return m_TriangleMesh; }
    void* PeekConvexMesh() const { return m_ConvexMesh; }

private:
    void* Cook(Object* mesh, bool convex);

    void* m_ConvexMesh;
    void* m_TriangleMesh;
    bool m_Dirty;
};
