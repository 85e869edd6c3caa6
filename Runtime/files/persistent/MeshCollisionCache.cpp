#include "Runtime/files/persistent/MeshCollisionCache.h"

#include "Runtime/math/Matrix4x4.h"

namespace
{
PhysicsMeshHooks s_MeshCollisionPhysicsHooks;
}

void SetPhysicsMeshHooks(const PhysicsMeshHooks* hooks)
{
    s_MeshCollisionPhysicsHooks = hooks != nullptr ? *hooks : PhysicsMeshHooks();
}

void MeshCollisionCache::Clear()
{
    m_ConvexMesh = nullptr;
    m_TriangleMesh = nullptr;
    m_Dirty = false;
}

void* MeshCollisionCache::Cook(Object* mesh, bool convex)
{
    if (s_MeshCollisionPhysicsHooks.createPhysicsMesh == nullptr)
        return nullptr;
    Matrix4x4f identity;
    identity.MakeIdentity();
    return s_MeshCollisionPhysicsHooks.createPhysicsMesh(mesh, convex, false, identity, 0, 0.0f);
}

void* MeshCollisionCache::GetTriangleMesh(Object* mesh)
{
    if (m_TriangleMesh == nullptr)
        m_TriangleMesh = Cook(mesh, false);
    return m_TriangleMesh;
}

void* MeshCollisionCache::GetConvexMesh(Object* mesh)
{
    if (m_ConvexMesh == nullptr)
        m_ConvexMesh = Cook(mesh, true);
    return m_ConvexMesh;
}

void MeshCollisionCache::CookForFlags(Object* mesh, uint32_t collisionFlags)
{
    if ((collisionFlags & kMeshCollisionTriangles) != 0)
        GetTriangleMesh(mesh);
    if ((collisionFlags & kMeshCollisionConvex) != 0)
        GetConvexMesh(mesh);
}

void MeshCollisionCache::SetFromBakedData(Object* mesh, bool convex, const uint8_t* bytes, size_t length)
{
    (void)mesh;
    void*& slot = convex ? m_ConvexMesh : m_TriangleMesh;
    if (slot != nullptr)
    {
        auto release = convex ? s_MeshCollisionPhysicsHooks.releaseConvexMesh
                              : s_MeshCollisionPhysicsHooks.releaseTriangleMesh;
        if (release != nullptr)
            release(slot);
        slot = nullptr;
    }
    if (s_MeshCollisionPhysicsHooks.createMeshFromCookedData != nullptr)
        slot = s_MeshCollisionPhysicsHooks.createMeshFromCookedData(convex, bytes, length);
}

void MeshCollisionCache::MarkDirty()
{
    if (m_TriangleMesh != nullptr || m_ConvexMesh != nullptr)
        m_Dirty = true;
}

void MeshCollisionCache::Release()
{
    if (m_TriangleMesh != nullptr && s_MeshCollisionPhysicsHooks.releaseTriangleMesh != nullptr)
        s_MeshCollisionPhysicsHooks.releaseTriangleMesh(m_TriangleMesh);
    if (m_ConvexMesh != nullptr && s_MeshCollisionPhysicsHooks.releaseConvexMesh != nullptr)
        s_MeshCollisionPhysicsHooks.releaseConvexMesh(m_ConvexMesh);
    m_TriangleMesh = nullptr;
    m_ConvexMesh = nullptr;
}
