#pragma once
// What the physics kit's files share: the allocator Bullet calls, the
// conversions between the kit's and Bullet's math types, the Bullet shape of
// a geometry, mesh helpers and the shape-pair records of the contact events.
// Included only by the kit's own files.
#include "Platform/physx/PxPhysicsKit.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkConvexCast.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <LinearMath/btAlignedAllocator.h>
#include <LinearMath/btConvexHullComputer.h>
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

namespace physx
{
inline PxAllocatorCallback* s_KitAllocator = nullptr;

inline void* KitAlignedAlloc(size_t size, int /*alignment*/)
{
    // The engine's allocator hands out 16-byte aligned blocks, Bullet's largest need.
    return s_KitAllocator->allocate(size, "Bullet", __FILE__, __LINE__);
}
inline void KitAlignedFree(void* memblock)
{
    s_KitAllocator->deallocate(memblock);
}
inline void* KitAlloc(size_t size)
{
    return s_KitAllocator->allocate(size, "Bullet", __FILE__, __LINE__);
}

inline btVector3 ToBt(const PxVec3& v)
{
    return btVector3(v.x, v.y, v.z);
}
inline PxVec3 FromBt(const btVector3& v)
{
    return PxVec3(v.x(), v.y(), v.z());
}
inline btQuaternion ToBt(const PxQuat& q)
{
    return btQuaternion(q.x, q.y, q.z, q.w);
}
inline PxQuat FromBt(const btQuaternion& q)
{
    return PxQuat(q.x(), q.y(), q.z(), q.w());
}
inline btTransform ToBt(const PxTransform& t)
{
    return btTransform(ToBt(t.q), ToBt(t.p));
}
inline PxTransform FromBt(const btTransform& t)
{
    return PxTransform(FromBt(t.getOrigin()), FromBt(t.getRotation()));
}

inline bool KitScaleIsUsable(const PxVec3& scale)
{
    return scale.x != 0.0f && scale.y != 0.0f && scale.z != 0.0f && std::isfinite(scale.x + scale.y + scale.z);
}

// Bullet shrinks a box by its margin internally: a margin larger than the
// smallest half extent would turn the box inside out.
inline btCollisionShape* MakeBulletShape(const PxGeometry& geometry)
{
    switch (geometry.getType())
    {
    case PxGeometryType::eBOX:
    {
        const PxVec3 h = static_cast<const PxBoxGeometry&>(geometry).halfExtents;
        if (!(h.x > 0.0f && h.y > 0.0f && h.z > 0.0f) || !std::isfinite(h.x + h.y + h.z))
            return nullptr;
        auto* box = new btBoxShape(btVector3(h.x, h.y, h.z));
        const float smallest = std::min({h.x, h.y, h.z});
        box->setMargin(std::min(0.04f, smallest * 0.1f));
        // setMargin keeps the outer size only when the dimensions are set again.
        box->setImplicitShapeDimensions(btVector3(h.x, h.y, h.z) - btVector3(1, 1, 1) * box->getMargin());
        return box;
    }
    case PxGeometryType::eSPHERE:
    {
        const PxReal r = static_cast<const PxSphereGeometry&>(geometry).radius;
        if (!(r > 0.0f) || !std::isfinite(r))
            return nullptr;
        return new btSphereShape(r);
    }
    case PxGeometryType::eTRIANGLEMESH:
    {
        const auto& mesh = static_cast<const PxTriangleMeshGeometry&>(geometry);
        if (mesh.triangleMesh == nullptr || !KitScaleIsUsable(mesh.scale.scale))
            return nullptr;
        // The scaled wrapper leaves the mesh's tree shared and unowned.
        return new btScaledBvhTriangleMeshShape(static_cast<btBvhTriangleMeshShape*>(mesh.triangleMesh->kitShape()),
                                                ToBt(mesh.scale.scale));
    }
    case PxGeometryType::eCONVEXMESH:
    {
        const auto& convex = static_cast<const PxConvexMeshGeometry&>(geometry);
        if (convex.convexMesh == nullptr || !KitScaleIsUsable(convex.scale.scale))
            return nullptr;
        const PxConvexMesh& mesh = *convex.convexMesh;
        auto* hull =
            new btConvexHullShape(&mesh.getVertices()[0].x, static_cast<int>(mesh.getNbVertices()), sizeof(PxVec3));
        hull->setLocalScaling(ToBt(convex.scale.scale));
        hull->setMargin(mesh.getInflation());
        return hull;
    }
    default:
        return nullptr;
    }
}

inline PxKitMeshBase* KitMeshOf(const PxGeometryHolder& geometry)
{
    switch (geometry.getType())
    {
    case PxGeometryType::eTRIANGLEMESH:
        return geometry.triangleMesh().triangleMesh;
    case PxGeometryType::eCONVEXMESH:
        return geometry.convexMesh().convexMesh;
    default:
        return nullptr;
    }
}

// World bounds of a mesh's local bounds under a scale and a pose.
inline PxBounds3 KitMeshWorldBounds(const PxBounds3& local, const PxVec3& scale, const PxTransform& pose)
{
    PxVec3 lo(kPxMaxF32, kPxMaxF32, kPxMaxF32);
    PxVec3 hi(-kPxMaxF32, -kPxMaxF32, -kPxMaxF32);
    for (int corner = 0; corner < 8; ++corner)
    {
        const PxVec3 c((corner & 1) ? local.maximum.x : local.minimum.x,
                       (corner & 2) ? local.maximum.y : local.minimum.y,
                       (corner & 4) ? local.maximum.z : local.minimum.z);
        const PxVec3 w = pose.transform(PxVec3(c.x * scale.x, c.y * scale.y, c.z * scale.z));
        lo = PxVec3(std::min(lo.x, w.x), std::min(lo.y, w.y), std::min(lo.z, w.z));
        hi = PxVec3(std::max(hi.x, w.x), std::max(hi.y, w.y), std::max(hi.z, w.z));
    }
    return PxBounds3{lo, hi};
}

// The face index, u and v of a ray hit on triangle t of a mesh shape at a
// world pose; false when the triangle does not exist or the ray misses it.
// u and v weigh the triangle's second and third vertex in the order the mesh
// was cooked, whatever winding the collision copy uses.
inline bool KitTriangleHit(const PxTriangleMeshGeometry& geometry, const PxTransform& pose, PxU32 t,
                           const PxVec3& origin, const PxVec3& dir, PxReal& distance, PxReal& u, PxReal& v)
{
    const PxTriangleMesh* mesh = geometry.triangleMesh;
    if (mesh == nullptr || t >= mesh->getNbTriangles())
        return false;
    const PxU32* tri = mesh->getTriangles() + 3 * t;
    const PxVec3 s = geometry.scale.scale;
    PxVec3 p[3];
    for (int i = 0; i < 3; ++i)
    {
        const PxVec3 local = mesh->getVertices()[tri[i]];
        p[i] = pose.transform(PxVec3(local.x * s.x, local.y * s.y, local.z * s.z));
    }
    const PxVec3 e1 = p[1] - p[0];
    const PxVec3 e2 = p[2] - p[0];
    const PxVec3 h = dir.cross(e2);
    const PxReal det = e1.dot(h);
    if (std::fabs(det) < 1e-20f)
        return false;
    const PxReal inv = 1.0f / det;
    const PxVec3 sv = origin - p[0];
    u = sv.dot(h) * inv;
    const PxVec3 q = sv.cross(e1);
    v = dir.dot(q) * inv;
    distance = e2.dot(q) * inv;
    return true;
}

// What the closed form of a shape says of a ray.
enum class KitExactRay
{
    kNoClosedForm, // not a sphere or a box, or the ray starts inside or on it
    kMiss,
    kHit,
};

// Where a ray from outside enters a sphere or a box at a world pose, from the
// shape's closed form: Bullet's convex ray tests stop within a tolerance of the
// surface (short of a sphere, millimetres off; beyond a box hit next to an
// edge, by the margin the edges are rounded with; normals a few degrees off),
// while these two shapes can be answered exactly, a miss included (within
// maxDist). For other shapes, and for a ray that starts inside or on the
// shape, the caller keeps Bullet's answer.
inline KitExactRay KitExactRayHit(const PxGeometry& geometry, const PxTransform& pose, const PxVec3& origin,
                                  const PxVec3& dir, PxReal maxDist, PxReal& distance, PxVec3& normal)
{
    // Local frame, in double: the entry is a difference of nearly equal terms.
    const PxVec3 localOrigin = pose.q.rotateInv(origin - pose.p);
    const PxVec3 localDir = pose.q.rotateInv(dir);
    const double o[3] = {localOrigin.x, localOrigin.y, localOrigin.z};
    const double d[3] = {localDir.x, localDir.y, localDir.z};
    double entry = 0.0;
    double n[3] = {0.0, 0.0, 0.0};
    if (geometry.getType() == PxGeometryType::eSPHERE)
    {
        const double r = static_cast<const PxSphereGeometry&>(geometry).radius;
        const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        const double b = o[0] * d[0] + o[1] * d[1] + o[2] * d[2];
        const double c = o[0] * o[0] + o[1] * o[1] + o[2] * o[2] - r * r;
        if (c <= 0.0 || r <= 0.0 || dd <= 0.0)
            return KitExactRay::kNoClosedForm;
        const double disc = b * b - dd * c;
        if (b >= 0.0 || disc < 0.0)
            return KitExactRay::kMiss;
        entry = (-b - std::sqrt(disc)) / dd;
        for (int i = 0; i < 3; ++i)
            n[i] = (o[i] + d[i] * entry) / r;
    }
    else if (geometry.getType() == PxGeometryType::eBOX)
    {
        const PxVec3 half = static_cast<const PxBoxGeometry&>(geometry).halfExtents;
        const double h[3] = {half.x, half.y, half.z};
        double exit = std::numeric_limits<double>::infinity();
        entry = -std::numeric_limits<double>::infinity();
        int axis = -1;
        for (int i = 0; i < 3; ++i)
        {
            if (d[i] == 0.0)
            {
                if (o[i] < -h[i] || o[i] > h[i])
                    return KitExactRay::kMiss;
                continue;
            }
            double lo = (-h[i] - o[i]) / d[i];
            double hi = (h[i] - o[i]) / d[i];
            if (lo > hi)
                std::swap(lo, hi);
            if (lo > entry)
            {
                entry = lo;
                axis = i;
            }
            exit = std::min(exit, hi);
        }
        if (axis < 0)
            return KitExactRay::kNoClosedForm;
        if (entry > exit || exit < 0.0)
            return KitExactRay::kMiss;
        if (entry <= 0.0)
            return KitExactRay::kNoClosedForm;
        n[axis] = d[axis] > 0.0 ? -1.0 : 1.0;
    }
    else
    {
        return KitExactRay::kNoClosedForm;
    }
    if (entry > maxDist)
        return KitExactRay::kMiss;
    distance = static_cast<PxReal>(entry);
    normal = pose.q.rotate(PxVec3(static_cast<PxReal>(n[0]), static_cast<PxReal>(n[1]), static_cast<PxReal>(n[2])));
    return KitExactRay::kHit;
}

struct KitPairKey
{
    PxShape* a;
    PxShape* b;
    bool operator<(const KitPairKey& o) const { return a != o.a ? a < o.a : b < o.b; }
};

inline KitPairKey MakePairKey(PxShape* a, PxShape* b)
{
    return a < b ? KitPairKey{a, b} : KitPairKey{b, a};
}

// What the filter shader decided for one shape pair, and for which filter
// versions of the two shapes.
struct KitPairFilter
{
    PxU32 version0 = 0;
    PxU32 version1 = 0;
    bool killed = false;
    PxU16 pairFlags = 0;
};

// A touching pair as seen at the end of a step.
struct KitTouch
{
    PxShape* shape0 = nullptr; // as the pair was first seen
    PxShape* shape1 = nullptr;
    bool trigger = false;
    PxU16 pairFlags = 0;
    std::vector<PxContactPairPoint> points;
};

inline bool IsKinematicActor(const PxRigidActor* actor)
{
    return actor->getType() == PxActorType::eRIGID_DYNAMIC &&
           (static_cast<const PxRigidDynamic*>(actor)->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) != 0;
}

// The shape behind a compound's child index. An actor whose lone shape is its
// collision shape has no children: every index names that shape.
inline PxShape* ShapeOfChild(const btCollisionObject* object, int child)
{
    auto* actor = static_cast<PxRigidActor*>(object->getUserPointer());
    if (actor == nullptr)
        return nullptr;
    if (object->getCollisionShape()->getShapeType() != COMPOUND_SHAPE_PROXYTYPE)
        child = 0;
    else if (child < 0)
        return nullptr;
    PxShape* shapes[1] = {nullptr};
    if (actor->getShapes(shapes, 1, static_cast<PxU32>(child)) != 1)
        return nullptr;
    return shapes[0];
}
// The shape a contact point lies on. A compound names its child in the
// index with part -1 (a lone shape leaves both at -1); a triangle-mesh child
// overwrites both with its own part and triangle, and is then the mesh shape
// whose bounds hold the point.
inline PxShape* ShapeOfPoint(const btCollisionObject* object, int part, int index, const btVector3& worldPoint)
{
    if (part < 0)
        return ShapeOfChild(object, index);
    auto* actor = static_cast<PxRigidActor*>(object->getUserPointer());
    if (actor == nullptr)
        return nullptr;
    PxShape* first = nullptr;
    PxShape* shapes[1];
    for (PxU32 i = 0; actor->getShapes(shapes, 1, i) == 1; ++i)
    {
        if (shapes[0]->getGeometryType() != PxGeometryType::eTRIANGLEMESH)
            continue;
        if (first == nullptr)
            first = shapes[0];
        const PxBounds3 b =
            PxGeometryQuery::getWorldBounds(shapes[0]->getGeometry().any(), shapes[0]->worldPose(), 1.0f);
        const PxReal slack = 0.1f;
        const PxVec3 p = FromBt(worldPoint);
        if (p.x >= b.minimum.x - slack && p.x <= b.maximum.x + slack && p.y >= b.minimum.y - slack &&
            p.y <= b.maximum.y + slack && p.z >= b.minimum.z - slack && p.z <= b.maximum.z + slack)
            return shapes[0];
    }
    return first;
}
} // namespace physx
