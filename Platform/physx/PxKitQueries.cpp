/*
 * Answers questions about single geometries placed in the world, with no scene involved: the
 * bounds of one, a ray against one, and one moved in a line against another. A ray is first given
 * to an exact test and goes to a temporary Bullet shape only when that test settles nothing. A
 * sweep looks for overlap at the start before it casts, so a shape that begins inside the other
 * still reports a hit. Bullet answers in fractions of the path, so both methods multiply by the
 * shortened length they passed in, not by the caller's distance.
 */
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

#include "Platform/physx/PxKitShared.h"
#include "Platform/physx/PxKitWorld.h"

namespace physx
{
// ---- Geometry queries -----------------------------------------------------------

PxBounds3 PxGeometryQuery::getWorldBounds(const PxGeometry& geometry, const PxTransform& pose, PxReal inflation)
{
    // Half the size of a box centered on the pose's position. The inflation is a factor and not a
    // margin: 1 changes nothing, and 1.5 turns a half size of 2 into 3.
    PxVec3 extents;
    switch (geometry.getType())
    {
    case PxGeometryType::eBOX:
    {
        // Each half axis is turned into the world and the absolute parts are added up, which gives
        // the tightest axis-aligned box. Half extents 1, 2, 3 turned 90 degrees about z give 2, 1,
        // 3.
        const PxVec3 h = static_cast<const PxBoxGeometry&>(geometry).halfExtents;
        const PxVec3 ax = pose.q.rotate(PxVec3(h.x, 0, 0));
        const PxVec3 ay = pose.q.rotate(PxVec3(0, h.y, 0));
        const PxVec3 az = pose.q.rotate(PxVec3(0, 0, h.z));
        extents = PxVec3(std::fabs(ax.x) + std::fabs(ay.x) + std::fabs(az.x),
                         std::fabs(ax.y) + std::fabs(ay.y) + std::fabs(az.y),
                         std::fabs(ax.z) + std::fabs(ay.z) + std::fabs(az.z));
        break;
    }
    case PxGeometryType::eSPHERE:
    {
        const PxReal r = static_cast<const PxSphereGeometry&>(geometry).radius;
        extents = PxVec3(r, r, r);
        break;
    }
    case PxGeometryType::eTRIANGLEMESH:
    case PxGeometryType::eCONVEXMESH:
    {
        const PxKitMeshBase* mesh = nullptr;
        PxVec3 scale;
        PxReal grow = 0.0f;
        if (geometry.getType() == PxGeometryType::eTRIANGLEMESH)
        {
            const auto& g = static_cast<const PxTriangleMeshGeometry&>(geometry);
            mesh = g.triangleMesh;
            scale = g.scale.scale;
        }
        else
        {
            const auto& g = static_cast<const PxConvexMeshGeometry&>(geometry);
            mesh = g.convexMesh;
            scale = g.scale.scale;
            grow = g.convexMesh != nullptr ? g.convexMesh->getInflation() : 0.0f;
        }
        if (mesh == nullptr)
            break;
        // A mesh need not be centered on its pose, so the center is taken from the world box and
        // this case returns by itself. With x from 2 to 6, inflation 1.5 and grow 0.1, the half
        // size is 3.1 and the result runs from 0.9 to 7.1. The factor scales the box but not grow.
        const PxBounds3 world = KitMeshWorldBounds(mesh->getLocalBounds(), scale, pose);
        const PxVec3 center = (world.minimum + world.maximum) * 0.5f;
        const PxVec3 half = (world.maximum - world.minimum) * 0.5f * inflation + PxVec3(grow, grow, grow);
        return PxBounds3{center - half, center + half};
    }
    default:
        break;
    }
    extents = extents * inflation;
    return PxBounds3{pose.p - extents, pose.p + extents};
}

PxU32 PxGeometryQuery::raycast(const PxVec3& origin, const PxVec3& unitDir, const PxGeometry& geometry,
                               const PxTransform& pose, PxReal maxDist, PxU16 hitFlags, PxU32 maxHits,
                               PxRaycastHit* hits)
{
    // At most one hit is written, whatever maxHits says, so room for one is enough.
    if (maxHits == 0 || hits == nullptr)
        return 0;
    // The ray is cut just past the shape's far side, for precision.
    const PxBounds3 bounds = getWorldBounds(geometry, pose, 1.0f);
    const PxVec3 center = (bounds.minimum + bounds.maximum) * 0.5f;
    // The distance to the center plus the whole diagonal reaches past the far side. For a sphere
    // of radius 1 at distance 10 this is 10 + 3.46 + 1 = 14.46, so a range of 1000000 shrinks to
    // that and the hit fraction keeps its digits. A negative range becomes 0.
    const PxReal reach = (origin - center).magnitude() + (bounds.maximum - bounds.minimum).magnitude() + 1.0f;
    const PxReal length = std::min(std::max(maxDist, 0.0f), reach);
    {
        PxReal distance = 0.0f;
        PxVec3 normal;
        const KitExactRay exact = KitExactRayHit(geometry, pose, origin, unitDir, length, distance, normal);
        if (exact == KitExactRay::kMiss)
            return 0;
        if (exact == KitExactRay::kHit)
        {
            PxRaycastHit& hit = hits[0];
            hit = PxRaycastHit();
            hit.distance = distance;
            hit.normal = normal;
            hit.position = origin + unitDir * distance;
            hit.flags = hitFlags;
            return 1;
        }
    }
    btCollisionShape* shape = MakeBulletShape(geometry);
    if (shape == nullptr)
        return 0;
    btCollisionObject object;
    object.setCollisionShape(shape);
    const btTransform world = ToBt(pose);
    object.setWorldTransform(world);
    const btVector3 from = ToBt(origin);
    const btVector3 to = ToBt(origin + unitDir * length);
    struct SingleRay : btCollisionWorld::ClosestRayResultCallback
    {
        using ClosestRayResultCallback::ClosestRayResultCallback;
        // The base class keeps no triangle index, so it is noted here. Bullet reports a further
        // hit only when it is nearer than the last, so the value left at the end belongs to the
        // closest one. It is -1 when Bullet gives no shape details.
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
        {
            triangle = result.m_localShapeInfo != nullptr ? result.m_localShapeInfo->m_triangleIndex : -1;
            return ClosestRayResultCallback::addSingleResult(result, normalInWorldSpace);
        }
        int triangle = -1;
    } callback(from, to);
    callback.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    // With this flag set, a ray passes through triangles it meets from behind, as told by their
    // winding.
    if ((hitFlags & PxHitFlag::eMESH_BOTH_SIDES) == 0)
        callback.m_flags |= btTriangleRaycastCallback::kF_FilterBackfaces;
    btTransform fromTransform, toTransform;
    fromTransform.setIdentity();
    fromTransform.setOrigin(from);
    toTransform.setIdentity();
    toTransform.setOrigin(to);
    // A ray of no length has no direction to test, so it is skipped and counts as a miss.
    if (length > 0.0f)
        btCollisionWorld::rayTestSingle(fromTransform, toTransform, &object, shape, world, callback);
    delete shape;
    if (!callback.hasHit())
        return 0;
    PxRaycastHit& hit = hits[0];
    hit = PxRaycastHit();
    hit.distance = callback.m_closestHitFraction * length;
    btVector3 normal = callback.m_hitNormalWorld;
    if (normal.length2() > 0)
        normal.normalize();
    hit.normal = FromBt(normal);
    hit.position = origin + unitDir * hit.distance;
    hit.flags = hitFlags;
    if (geometry.getType() == PxGeometryType::eTRIANGLEMESH && callback.triangle >= 0)
    {
        PxReal d = 0.0f;
        hit.faceIndex = static_cast<PxU32>(callback.triangle);
        // Works out u and v on the triangle Bullet named; d is not used. Should this test miss
        // where Bullet hit, the hit still stands, with both coordinates at 0.
        if (!KitTriangleHit(static_cast<const PxTriangleMeshGeometry&>(geometry), pose, hit.faceIndex, origin, unitDir,
                            d, hit.u, hit.v))
            hit.u = hit.v = 0.0f;
    }
    return 1;
}

namespace
{
// The deepest overlap of a convex shape with the triangles of a concave one
// near it, found triangle by triangle.
struct KitTriangleOverlap : btTriangleCallback
{
    KitTriangleOverlap(const btConvexShape& convex, const btTransform& convexPose, const btTransform& meshPose)
        : m_Convex(convex)
        , m_ConvexPose(convexPose)
        , m_MeshPose(meshPose)
    {
    }
    void processTriangle(btVector3* triangle, int, int) override
    {
        btTriangleShape shape(triangle[0], triangle[1], triangle[2]);
        // A margin would thicken the triangle and report overlap where there is still a gap.
        shape.setMargin(0.0f);
        btVoronoiSimplexSolver simplex;
        btGjkEpaPenetrationDepthSolver depthSolver;
        btGjkPairDetector detector(&m_Convex, &shape, &simplex, &depthSolver);
        btDiscreteCollisionDetectorInterface::ClosestPointInput input;
        input.m_transformA = m_ConvexPose;
        // The triangles arrive in the mesh's own frame, so the mesh pose places them in the world.
        input.m_transformB = m_MeshPose;
        btPointCollector closest;
        detector.getClosestPoints(input, closest, nullptr);
        // Distances are negative in overlap, so the smallest is the deepest: after -0.1 and -0.3,
        // a -0.2 is ignored. Touching at 0 counts as overlap.
        if (closest.m_hasResult && closest.m_distance <= 0.0f && (!found || closest.m_distance < depth))
        {
            found = true;
            depth = closest.m_distance;
            point = closest.m_pointInWorld;
            normal = closest.m_normalOnBInWorld;
        }
    }
    const btConvexShape& m_Convex;
    btTransform m_ConvexPose;
    btTransform m_MeshPose;
    bool found = false;
    btScalar depth = 0.0f;
    btVector3 point;
    btVector3 normal;
};

// A convex shape swept against a triangle mesh: a start in overlap with some
// triangle hits as a convex start does; otherwise the first triangle met.
bool KitSweepAgainstMesh(const PxVec3& unitDir, PxReal distance, btConvexShape& convex, const PxTransform& pose0,
                         btConcaveShape& mesh, const PxTransform& pose1, PxSweepHit& sweepHit, PxU16 hitFlags)
{
    const btTransform from = ToBt(pose0);
    const btTransform meshPose = ToBt(pose1);
    sweepHit = PxSweepHit();
    sweepHit.flags = hitFlags;
    // Triangles near the start, in the mesh's frame.
    btVector3 lo, hi;
    // The box handed to processAllTriangles must be in the mesh's frame, so the start pose is
    // brought there first. The overlap test itself then works in world space.
    convex.getAabb(meshPose.inverse() * from, lo, hi);
    KitTriangleOverlap overlap(convex, from, meshPose);
    mesh.processAllTriangles(&overlap, lo, hi);
    if (overlap.found)
    {
        sweepHit.position = FromBt(overlap.point);
        sweepHit.normal = FromBt(overlap.normal);
        const bool mtd = (hitFlags & PxHitFlag::eMTD) != 0 && (hitFlags & PxHitFlag::eDISTANCE) == 0;
        // The depth is given, as a negative number or 0, only when eMTD is asked for without
        // eDISTANCE; otherwise a start in overlap has distance 0.
        sweepHit.distance = mtd ? overlap.depth : 0.0f;
        return true;
    }
    if (!(distance > 0.0f))
        return false;
    // Bounds the end point, since a distance near the largest float would drown the start position
    // in rounding. The hit fraction is a part of reach: 0.25 of a reach of 8 is a distance of 2.
    const PxReal reach = std::min(distance, 1e7f);
    btTransform to = from;
    to.setOrigin(from.getOrigin() + ToBt(unitDir) * reach);
    btCollisionObject object;
    object.setCollisionShape(&mesh);
    object.setWorldTransform(meshPose);
    btCollisionWorld::ClosestConvexResultCallback callback(from.getOrigin(), to.getOrigin());
    btCollisionWorld::objectQuerySingle(&convex, from, to, &object, &mesh, meshPose, callback, 0.0f);
    if (!callback.hasHit())
        return false;
    sweepHit.distance = callback.m_closestHitFraction * reach;
    sweepHit.position = FromBt(callback.m_hitPointWorld);
    btVector3 normal = callback.m_hitNormalWorld;
    if (normal.length2() > 0)
        normal.normalize();
    sweepHit.normal = FromBt(normal);
    return true;
}
} // namespace

bool PxGeometryQuery::sweep(const PxVec3& unitDir, PxReal distance, const PxGeometry& geometry0,
                            const PxTransform& pose0, const PxGeometry& geometry1, const PxTransform& pose1,
                            PxSweepHit& sweepHit, PxU16 hitFlags)
{
    // Only a convex geometry0 can be swept. For a concave one, or when either shape cannot be
    // built, the answer is false and sweepHit is not written.
    btCollisionShape* shape0 = MakeBulletShape(geometry0);
    btCollisionShape* shape1 = MakeBulletShape(geometry1);
    bool result = false;
    if (shape0 != nullptr && shape1 != nullptr && shape0->isConvex() && shape1->isConvex())
    {
        auto* convex0 = static_cast<btConvexShape*>(shape0);
        auto* convex1 = static_cast<btConvexShape*>(shape1);
        const btTransform from = ToBt(pose0);
        const btTransform target = ToBt(pose1);
        btVoronoiSimplexSolver simplex;
        btGjkEpaPenetrationDepthSolver depthSolver;
        btGjkPairDetector detector(convex0, convex1, &simplex, &depthSolver);
        btDiscreteCollisionDetectorInterface::ClosestPointInput input;
        input.m_transformA = from;
        input.m_transformB = target;
        btPointCollector closest;
        detector.getClosestPoints(input, closest, nullptr);
        sweepHit = PxSweepHit();
        sweepHit.flags = hitFlags;
        if (closest.m_hasResult && closest.m_distance <= 0.0f)
        {
            // Overlap at the start.
            sweepHit.position = FromBt(closest.m_pointInWorld);
            sweepHit.normal = FromBt(closest.m_normalOnBInWorld);
            const bool mtd = (hitFlags & PxHitFlag::eMTD) != 0 && (hitFlags & PxHitFlag::eDISTANCE) == 0;
            sweepHit.distance = mtd ? closest.m_distance : 0.0f;
            result = true;
        }
        else if (distance > 0.0f)
        {
            const PxReal reach = std::min(distance, 1e7f);
            btTransform to = from;
            to.setOrigin(from.getOrigin() + ToBt(unitDir) * reach);
            // The same simplex solver served the distance query above, so the points it gathered
            // are cleared before it goes to the cast.
            simplex.reset();
            btGjkConvexCast cast(convex0, convex1, &simplex);
            btConvexCast::CastResult castResult;
            // Passing target twice means that the second shape stands still during the cast.
            if (cast.calcTimeOfImpact(from, to, target, target, castResult) && castResult.m_fraction <= 1.0f)
            {
                sweepHit.distance = castResult.m_fraction * reach;
                sweepHit.position = FromBt(castResult.m_hitPoint);
                btVector3 normal = castResult.m_normal;
                if (normal.length2() > 0)
                    normal.normalize();
                sweepHit.normal = FromBt(normal);
                result = true;
            }
        }
    }
    else if (shape0 != nullptr && shape1 != nullptr && shape0->isConvex() && shape1->isConcave())
    {
        result = KitSweepAgainstMesh(unitDir, distance, *static_cast<btConvexShape*>(shape0), pose0,
                                     *static_cast<btConcaveShape*>(shape1), pose1, sweepHit, hitFlags);
    }
    // Every branch ends up here, so both shapes are freed once; deleting null does nothing.
    delete shape0;
    delete shape1;
    return result;
}

} // namespace physx
