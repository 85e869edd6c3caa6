/*
 * Holds a mesh's two cooked physics forms and fills them lazily through the service in
 * s_PhysicsMeshSlot. A form comes either from Cook on first request or from baked bytes in
 * SetFromBakedData, and goes back through the release call of its own kind. The null service in
 * this namespace answers null, so callers must accept a missing form.
 */
#include "Runtime/files/persistent/MeshCollisionCache.h"

#include "Runtime/math/Matrix4x4.h"

namespace
{
class NullPhysicsMeshService final : public IPhysicsMeshService
{
public:
    void* CreatePhysicsMesh(Object*, bool, bool, const Matrix4x4f&, uint32_t, float) override
    {
        LogServiceSkippedOnce("MeshCollisionCache: no physics mesh service, mesh cooking skipped");
        return nullptr;
    }
    void ReleaseTriangleMesh(void*) override {}
    void ReleaseConvexMesh(void*) override {}
    void* CreateMeshFromCookedData(bool, const uint8_t*, size_t) override
    {
        LogServiceSkippedOnce("MeshCollisionCache: no physics mesh service, baked collision data skipped");
        return nullptr;
    }
};
NullPhysicsMeshService s_NullPhysicsMeshes;
OwnerServiceSlot<IPhysicsMeshService> s_PhysicsMeshSlot("PhysicsMeshes", s_NullPhysicsMeshes);
} // namespace

OwnerServiceSlot<IPhysicsMeshService>& PhysicsMeshServiceSlot()
{
    return s_PhysicsMeshSlot;
}

void MeshCollisionCache::Clear()
{
    m_ConvexMesh = nullptr;
    m_TriangleMesh = nullptr;
    m_Dirty = false;
}

// A null result is not remembered as a failure: the getters see an empty field and cook again on
// the next request.
void* MeshCollisionCache::Cook(Object* mesh, bool convex)
{
    Matrix4x4f identity;
    identity.MakeIdentity();
    return s_PhysicsMeshSlot.Get().CreatePhysicsMesh(mesh, convex, false, identity, 0, 0.0f);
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
    // A reference to the member itself, so the assignments below change the cache and not a local
    // copy.
    void*& slot = convex ? m_ConvexMesh : m_TriangleMesh;
    if (slot != nullptr)
    {
        if (convex)
            s_PhysicsMeshSlot.Get().ReleaseConvexMesh(slot);
        else
            s_PhysicsMeshSlot.Get().ReleaseTriangleMesh(slot);
        // Emptied before the new form is made, so the field never holds a released mesh while the
        // service runs.
        slot = nullptr;
    }
    slot = s_PhysicsMeshSlot.Get().CreateMeshFromCookedData(convex, bytes, length);
}

void MeshCollisionCache::MarkDirty()
{
    // Without a cooked form nothing can be stale; the first request will cook from the current
    // data.
    if (m_TriangleMesh != nullptr || m_ConvexMesh != nullptr)
        m_Dirty = true;
}

void MeshCollisionCache::Release()
{
    // Null fields are skipped and both are emptied afterwards, so a second call releases nothing.
    if (m_TriangleMesh != nullptr)
        s_PhysicsMeshSlot.Get().ReleaseTriangleMesh(m_TriangleMesh);
    if (m_ConvexMesh != nullptr)
        s_PhysicsMeshSlot.Get().ReleaseConvexMesh(m_ConvexMesh);
    m_TriangleMesh = nullptr;
    m_ConvexMesh = nullptr;
}
