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
namespace
{
PxAllocatorCallback* s_KitAllocator = nullptr;

void* KitAlignedAlloc(size_t size, int /*alignment*/)
{
    // The engine's allocator hands out 16-byte aligned blocks, Bullet's largest need.
    return s_KitAllocator->allocate(size, "Bullet", __FILE__, __LINE__);
}
void KitAlignedFree(void* memblock)
{
    s_KitAllocator->deallocate(memblock);
}
void* KitAlloc(size_t size)
{
    return s_KitAllocator->allocate(size, "Bullet", __FILE__, __LINE__);
}

btVector3 ToBt(const PxVec3& v)
{
    return btVector3(v.x, v.y, v.z);
}
PxVec3 FromBt(const btVector3& v)
{
    return PxVec3(v.x(), v.y(), v.z());
}
btQuaternion ToBt(const PxQuat& q)
{
    return btQuaternion(q.x, q.y, q.z, q.w);
}
PxQuat FromBt(const btQuaternion& q)
{
    return PxQuat(q.x(), q.y(), q.z(), q.w());
}
btTransform ToBt(const PxTransform& t)
{
    return btTransform(ToBt(t.q), ToBt(t.p));
}
PxTransform FromBt(const btTransform& t)
{
    return PxTransform(FromBt(t.getOrigin()), FromBt(t.getRotation()));
}

bool KitScaleIsUsable(const PxVec3& scale)
{
    return scale.x != 0.0f && scale.y != 0.0f && scale.z != 0.0f && std::isfinite(scale.x + scale.y + scale.z);
}

// Bullet shrinks a box by its margin internally: a margin larger than the
// smallest half extent would turn the box inside out.
btCollisionShape* MakeBulletShape(const PxGeometry& geometry)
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

PxKitMeshBase* KitMeshOf(const PxGeometryHolder& geometry)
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
PxBounds3 KitMeshWorldBounds(const PxBounds3& local, const PxVec3& scale, const PxTransform& pose)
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
bool KitTriangleHit(const PxTriangleMeshGeometry& geometry, const PxTransform& pose, PxU32 t, const PxVec3& origin,
                    const PxVec3& dir, PxReal& distance, PxReal& u, PxReal& v)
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
KitExactRay KitExactRayHit(const PxGeometry& geometry, const PxTransform& pose, const PxVec3& origin, const PxVec3& dir,
                           PxReal maxDist, PxReal& distance, PxVec3& normal)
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

KitPairKey MakePairKey(PxShape* a, PxShape* b)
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

bool IsKinematicActor(const PxRigidActor* actor)
{
    return actor->getType() == PxActorType::eRIGID_DYNAMIC &&
           (static_cast<const PxRigidDynamic*>(actor)->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) != 0;
}

PxShape* ShapeOfChild(const btCollisionObject* object, int child)
{
    auto* actor = static_cast<PxRigidActor*>(object->getUserPointer());
    if (actor == nullptr || child < 0)
        return nullptr;
    PxShape* shapes[1] = {nullptr};
    if (actor->getShapes(shapes, 1, static_cast<PxU32>(child)) != 1)
        return nullptr;
    return shapes[0];
}
// The shape a contact point lies on. A compound names its child in the
// index with part -1; a triangle-mesh child overwrites both with its own part
// and triangle, and is then the mesh shape whose bounds hold the point.
PxShape* ShapeOfPoint(const btCollisionObject* object, int part, int index, const btVector3& worldPoint)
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
} // namespace

PxReal PxVec3::magnitude() const
{
    return std::sqrt(magnitudeSquared());
}

PxQuat PxQuat::operator*(const PxQuat& q) const
{
    return PxQuat(w * q.x + q.w * x + y * q.z - q.y * z, w * q.y + q.w * y + z * q.x - q.z * x,
                  w * q.z + q.w * z + x * q.y - q.x * y, w * q.w - x * q.x - y * q.y - z * q.z);
}

PxVec3 PxQuat::rotate(const PxVec3& v) const
{
    const PxVec3 u(x, y, z);
    const PxVec3 t = u.cross(v) * 2.0f;
    return v + t * w + u.cross(t);
}

void PxGeometryHolder::storeAny(const PxGeometry& geometry)
{
    mType = geometry.getType();
    switch (mType)
    {
    case PxGeometryType::eBOX:
        mBox = static_cast<const PxBoxGeometry&>(geometry);
        break;
    case PxGeometryType::eSPHERE:
        mSphere = static_cast<const PxSphereGeometry&>(geometry);
        break;
    case PxGeometryType::eTRIANGLEMESH:
        mMesh = static_cast<const PxTriangleMeshGeometry&>(geometry);
        break;
    case PxGeometryType::eCONVEXMESH:
        mConvex = static_cast<const PxConvexMeshGeometry&>(geometry);
        break;
    default:
        mType = PxGeometryType::eINVALID;
        break;
    }
}

const PxGeometry& PxGeometryHolder::any() const
{
    switch (mType)
    {
    case PxGeometryType::eSPHERE:
        return mSphere;
    case PxGeometryType::eTRIANGLEMESH:
        return mMesh;
    case PxGeometryType::eCONVEXMESH:
        return mConvex;
    default:
        return mBox;
    }
}

// ---- Tasks ------------------------------------------------------------------

void PxTaskManager::submit(PxBaseTask& task)
{
    if (mDispatcher != nullptr)
    {
        mDispatcher->submitTask(task);
    }
    else
    {
        task.run();
        task.release();
    }
}

void PxLightCpuTask::setContinuation(PxTaskManager& taskManager, PxLightCpuTask* continuation)
{
    mTm = &taskManager;
    mCont = continuation;
    mRefCount = 1;
    if (mCont != nullptr)
        mCont->addReference();
}

void PxLightCpuTask::removeReference()
{
    if (--mRefCount == 0 && mTm != nullptr)
        mTm->submit(*this);
}

void PxLightCpuTask::release()
{
    if (mCont != nullptr)
        mCont->removeReference();
}

// ---- Scene data -----------------------------------------------------------------

struct PxKitActorData
{
    btCollisionObject* object = nullptr; // a btRigidBody for dynamic actors
    btCompoundShape* compound = nullptr;
    PxTransform pose;
};

class KitDynamicsWorld;

bool KitHasTriggerShape(const btCollisionObject* object)
{
    auto* actor = static_cast<PxRigidActor*>(object->getUserPointer());
    if (actor == nullptr)
        return false;
    PxShape* shapes[1];
    for (PxU32 i = 0; actor->getShapes(shapes, 1, i) == 1; ++i)
        if (shapes[0]->getFlags() & PxShapeFlag::eTRIGGER_SHAPE)
            return true;
    return false;
}

bool KitIsFixedActor(const PxRigidActor* actor)
{
    return actor->getType() != PxActorType::eRIGID_DYNAMIC || IsKinematicActor(actor);
}

// Bullet files static and kinematic objects in one broadphase group that never
// meets itself, so a kinematic body would never see a static trigger. The
// filter lets a kinematic object meet static and kinematic ones as well; the
// near callback below keeps such a pair out of the narrow phase unless one side
// has a trigger shape, since two bodies that never move by contact have
// nothing else to report.
struct KitOverlapFilter : btOverlapFilterCallback
{
    bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override
    {
        if ((proxy0->m_collisionFilterGroup & proxy1->m_collisionFilterMask) != 0 &&
            (proxy1->m_collisionFilterGroup & proxy0->m_collisionFilterMask) != 0)
            return true;
        const auto* a = static_cast<const btCollisionObject*>(proxy0->m_clientObject);
        const auto* b = static_cast<const btCollisionObject*>(proxy1->m_clientObject);
        return a != nullptr && b != nullptr && (a->isKinematicObject() || b->isKinematicObject()) &&
               a->isStaticOrKinematicObject() && b->isStaticOrKinematicObject();
    }
};

void KitNearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info)
{
    const auto* a = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    const auto* b = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    if (a->isStaticOrKinematicObject() && b->isStaticOrKinematicObject() && !KitHasTriggerShape(a) &&
        !KitHasTriggerShape(b))
        return;
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

struct PxKitSceneData
{
    btDefaultCollisionConfiguration* configuration = nullptr;
    btCollisionDispatcher* dispatcher = nullptr;
    btDbvtBroadphase* broadphase = nullptr;
    KitOverlapFilter overlapFilter;
    btSequentialImpulseConstraintSolver* solver = nullptr;
    KitDynamicsWorld* world = nullptr;
    std::vector<PxRigidActor*> actors;
    std::map<KitPairKey, KitPairFilter> filters;
    std::map<KitPairKey, KitTouch> touching;
    std::map<KitPairKey, KitTouch> stepTouching;
    // The keys of the touching pairs of each actor, made again whenever a
    // fetch replaces the pairs: a static actor that moves wakes the bodies it
    // touches without a walk over every pair in the scene. A pair that left
    // the list since (its shape released) is not found there and is skipped.
    std::unordered_map<const PxRigidActor*, std::vector<KitPairKey>> touchingByActor;
    // Lost pairs of shapes released since the last fetch.
    std::vector<PxTriggerPair> removedTriggerPairs;
    std::vector<std::pair<KitTouch, PxU16>> removedContactPairs;
    std::vector<PxTriggerPair> triggerEvents;
    std::vector<KitTouch> contactReports;
    std::vector<PxU16> contactEvents;
    bool stepPending = false;
    PxReal stepTime = 0.0f;
};

class KitStepTask : public PxLightCpuTask
{
public:
    explicit KitStepTask(PxScene& scene, PxReal dt)
        : m_Scene(scene)
        , m_Dt(dt)
    {
    }
    void run() override { m_Scene.runStep(m_Dt); }
    const char* getName() const override { return "Kit Step"; }
    void release() override
    {
        PxLightCpuTask* continuation = mCont;
        delete this;
        if (continuation != nullptr)
            continuation->removeReference();
    }

private:
    PxScene& m_Scene;
    PxReal m_Dt;
};

// The world hooks the point between the narrow phase and the solver: pair
// filtering and trigger detection happen there, before any point can push.
class KitDynamicsWorld : public btDiscreteDynamicsWorld
{
public:
    KitDynamicsWorld(PxKitSceneData& data, PxSimulationFilterShader shader)
        : btDiscreteDynamicsWorld(data.dispatcher, data.broadphase, data.solver, data.configuration)
        , m_Data(data)
        , m_Shader(shader)
    {
    }

    void solveConstraints(btContactSolverInfo& solverInfo) override
    {
        FilterManifolds();
        btDiscreteDynamicsWorld::solveConstraints(solverInfo);
        CollectContacts();
    }

private:
    const KitPairFilter& FilterOf(PxShape* s0, PxShape* s1)
    {
        const KitPairKey key = MakePairKey(s0, s1);
        KitPairFilter& filter = m_Data.filters[key];
        const PxU32 v0 = FilterVersion(key.a);
        const PxU32 v1 = FilterVersion(key.b);
        if (filter.version0 == v0 && filter.version1 == v1 && v0 != 0)
            return filter;
        filter.version0 = v0;
        filter.version1 = v1;
        filter.pairFlags = 0;
        filter.killed = false;
        auto attributes = [](PxShape* s)
        {
            PxFilterObjectAttributes a = 0;
            if (s->getFlags() & PxShapeFlag::eTRIGGER_SHAPE)
                a |= PxFilterObjectFlag::eTRIGGER;
            if (IsKinematicActor(s->getActor()))
                a |= PxFilterObjectFlag::eKINEMATIC;
            return a;
        };
        PxU16 pairFlags = PxPairFlag::eSOLVE_CONTACT | PxPairFlag::eDETECT_DISCRETE_CONTACT;
        PxU16 result = 0;
        if (m_Shader != nullptr)
            result = m_Shader(attributes(key.a), key.a->getSimulationFilterData(), attributes(key.b),
                              key.b->getSimulationFilterData(), pairFlags, nullptr, 0);
        filter.killed = (result & (PxFilterFlag::eKILL | PxFilterFlag::eSUPPRESS)) != 0;
        filter.pairFlags = pairFlags;
        return filter;
    }

    static PxU32 FilterVersion(PxShape* shape);

    template <typename TFunction>
    void ForEachPoint(TFunction fn)
    {
        const int count = m_Data.dispatcher->getNumManifolds();
        for (int i = 0; i < count; ++i)
        {
            btPersistentManifold* manifold = m_Data.dispatcher->getManifoldByIndexInternal(i);
            for (int j = manifold->getNumContacts() - 1; j >= 0; --j)
            {
                btManifoldPoint& point = manifold->getContactPoint(j);
                PxShape* s0 =
                    ShapeOfPoint(manifold->getBody0(), point.m_partId0, point.m_index0, point.getPositionWorldOnA());
                PxShape* s1 =
                    ShapeOfPoint(manifold->getBody1(), point.m_partId1, point.m_index1, point.getPositionWorldOnB());
                if (s0 == nullptr || s1 == nullptr)
                {
                    manifold->removeContactPoint(j);
                    continue;
                }
                fn(*manifold, j, point, s0, s1);
            }
        }
    }

    // Drops the points that must not push, and notes touching triggers.
    void FilterManifolds()
    {
        m_Data.stepTouching.clear();
        ForEachPoint(
            [&](btPersistentManifold& manifold, int j, btManifoldPoint& point, PxShape* s0, PxShape* s1)
            {
                const KitPairFilter& filter = FilterOf(s0, s1);
                const bool trigger0 = (s0->getFlags() & PxShapeFlag::eTRIGGER_SHAPE) != 0;
                const bool trigger1 = (s1->getFlags() & PxShapeFlag::eTRIGGER_SHAPE) != 0;
                const bool simulated = (s0->getFlags() & PxShapeFlag::eSIMULATION_SHAPE) != 0 &&
                                       (s1->getFlags() & PxShapeFlag::eSIMULATION_SHAPE) != 0;
                // Two static or kinematic bodies meet only for their triggers.
                const bool fixed = KitIsFixedActor(s0->getActor()) && KitIsFixedActor(s1->getActor());
                const bool solve = !filter.killed && simulated && !trigger0 && !trigger1 && !fixed &&
                                   (filter.pairFlags & PxPairFlag::eSOLVE_CONTACT) != 0;
                if (!filter.killed && (trigger0 != trigger1) && point.getDistance() <= 0.0f)
                {
                    KitTouch& touch = m_Data.stepTouching[MakePairKey(s0, s1)];
                    touch.shape0 = trigger0 ? s0 : s1;
                    touch.shape1 = trigger0 ? s1 : s0;
                    touch.trigger = true;
                    touch.pairFlags = filter.pairFlags;
                }
                if (!solve)
                    manifold.removeContactPoint(j);
            });
    }

    // The points left after solving, with their impulses.
    void CollectContacts()
    {
        ForEachPoint(
            [&](btPersistentManifold&, int, btManifoldPoint& point, PxShape* s0, PxShape* s1)
            {
                if (point.getDistance() > s0->getContactOffset() + s1->getContactOffset())
                    return;
                const KitPairFilter& filter = FilterOf(s0, s1);
                KitTouch& touch = m_Data.stepTouching[MakePairKey(s0, s1)];
                if (touch.shape0 == nullptr)
                {
                    touch.shape0 = s0;
                    touch.shape1 = s1;
                    touch.pairFlags = filter.pairFlags;
                }
                PxContactPairPoint contact;
                const bool sameOrder = touch.shape0 == s0;
                contact.position = FromBt(sameOrder ? point.getPositionWorldOnB() : point.getPositionWorldOnA());
                // Bullet's normal points from the second body to the first.
                contact.normal = FromBt(sameOrder ? point.m_normalWorldOnB : -point.m_normalWorldOnB);
                contact.separation = point.getDistance();
                contact.impulse = contact.normal * point.getAppliedImpulse();
                touch.points.push_back(contact);
            });
    }

    PxKitSceneData& m_Data;
    PxSimulationFilterShader m_Shader;
};

// ---- Actors -------------------------------------------------------------------

PxActor::~PxActor() = default;

PxRigidActor::PxRigidActor(PxPhysics& physics, const PxTransform& pose, bool dynamic)
    : mPhysics(&physics)
    , mData(new PxKitActorData)
{
    mData->compound = new btCompoundShape(true, 0);
    mData->pose = pose;
    if (dynamic)
    {
        btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, mData->compound, btVector3(1, 1, 1));
        info.m_friction = 0.5f;
        auto* body = new btRigidBody(info);
        body->setDamping(0.0f, 0.0f);
        body->setSleepingThresholds(0.1f, 0.1f);
        mData->object = body;
    }
    else
    {
        mData->object = new btCollisionObject();
        mData->object->setCollisionShape(mData->compound);
    }
    mData->object->setUserPointer(this);
    mData->object->setWorldTransform(ToBt(pose));
}

PxRigidActor::~PxRigidActor()
{
    for (PxShape* shape : mShapes)
        delete shape;
    delete mData->object;
    delete mData->compound;
    delete mData;
}

void PxRigidActor::release()
{
    if (mScene != nullptr)
        mScene->removeActor(*this, true);
    for (PxShape* shape : mShapes)
        delete shape;
    mShapes.clear();
    delete this;
}

PxTransform PxRigidActor::getGlobalPose() const
{
    if (getType() == PxActorType::eRIGID_DYNAMIC)
    {
        const auto* dynamic = static_cast<const PxRigidDynamic*>(this);
        return FromBt(mData->object->getWorldTransform()) * dynamic->getCMassLocalPose().getInverse();
    }
    return mData->pose;
}

namespace
{
// Lists every touching pair under both its actors. The lists of actors are
// kept (emptied) from one step to the next, so a scene at rest allocates
// nothing here; an actor's list goes when the actor leaves the scene.
void IndexTouchingPairs(PxKitSceneData& scene)
{
    for (auto& [actor, keys] : scene.touchingByActor)
        keys.clear();
    for (const auto& [key, touch] : scene.touching)
    {
        const PxRigidActor* first = touch.shape0->getActor();
        const PxRigidActor* second = touch.shape1->getActor();
        scene.touchingByActor[first].push_back(key);
        if (second != first)
            scene.touchingByActor[second].push_back(key);
    }
}

// A sleeping body's pairs are not looked at in a step, so a static actor that
// moves or changes its shapes wakes the bodies it touches: their pairs, the
// exits from a static trigger among them, are then found in the next step.
void KitWakeBodiesTouching(const PxKitSceneData& scene, const PxRigidActor* actor)
{
    const auto keys = scene.touchingByActor.find(actor);
    if (keys == scene.touchingByActor.end())
        return;
    for (const KitPairKey& key : keys->second)
    {
        const auto pair = scene.touching.find(key);
        if (pair == scene.touching.end())
            continue;
        const KitTouch& touch = pair->second;
        PxRigidActor* first = touch.shape0->getActor();
        PxRigidActor* second = touch.shape1->getActor();
        PxRigidActor* other = first == actor ? second : (second == actor ? first : nullptr);
        if (other != nullptr && other->getType() == PxActorType::eRIGID_DYNAMIC && !IsKinematicActor(other))
            static_cast<btRigidBody*>(other->kitData()->object)->activate(true);
    }
}
} // namespace

void PxRigidActor::setGlobalPose(const PxTransform& pose, bool autowake)
{
    mData->pose = pose;
    btTransform world = ToBt(pose);
    if (getType() == PxActorType::eRIGID_DYNAMIC)
    {
        world = ToBt(pose * static_cast<PxRigidDynamic*>(this)->getCMassLocalPose());
        auto* body = static_cast<btRigidBody*>(mData->object);
        body->setCenterOfMassTransform(world);
        body->setInterpolationWorldTransform(world);
        if (autowake && mScene != nullptr && !IsKinematicActor(this))
            body->activate(true);
    }
    else
    {
        mData->object->setWorldTransform(world);
        if (mScene != nullptr)
            KitWakeBodiesTouching(*mScene->kitData(), this);
    }
    if (mScene != nullptr)
        mScene->kitData()->world->updateSingleAabb(mData->object);
}

void PxRigidActor::setActorFlag(PxU8 flag, bool value)
{
    mActorFlags = value ? (mActorFlags | flag) : (mActorFlags & ~flag);
    if (getType() != PxActorType::eRIGID_DYNAMIC || flag != PxActorFlag::eDISABLE_GRAVITY)
        return;
    auto* body = static_cast<btRigidBody*>(mData->object);
    if (value)
    {
        body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        body->setGravity(btVector3(0, 0, 0));
    }
    else
    {
        body->setFlags(body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        if (mScene != nullptr)
            body->setGravity(ToBt(mScene->getGravity()));
    }
}

PxShape* PxRigidActor::createShape(const PxGeometry& geometry, PxMaterial& material, PxU8 shapeFlags)
{
    btCollisionShape* btShape = MakeBulletShape(geometry);
    if (btShape == nullptr)
    {
        mPhysics->getFoundation().report(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                                         "createShape: unsupported or invalid geometry");
        return nullptr;
    }
    auto* shape = new PxShape(*this, geometry, &material, shapeFlags, btShape);
    mShapes.push_back(shape);
    rebuildCompound();
    return shape;
}

void PxRigidActor::detachShape(PxShape& shape, bool /*wakeOnLostTouch*/)
{
    auto it = std::find(mShapes.begin(), mShapes.end(), &shape);
    if (it == mShapes.end())
        return;
    mShapes.erase(it);
    if (mScene != nullptr)
        mScene->shapeReleased(shape);
    // The compound lets go of the shape before it is freed.
    rebuildCompound();
    delete &shape;
    if (getType() == PxActorType::eRIGID_DYNAMIC && mScene != nullptr)
        static_cast<PxRigidDynamic*>(this)->wakeUp();
}

PxU32 PxRigidActor::getShapes(PxShape** buffer, PxU32 bufferSize, PxU32 startIndex) const
{
    PxU32 written = 0;
    for (PxU32 i = startIndex; i < mShapes.size() && written < bufferSize; ++i)
        buffer[written++] = mShapes[i];
    return written;
}

// The compound mirrors the shape list: child i is shape i, placed in the
// body's frame (the centre-of-mass frame of a dynamic actor).
void PxRigidActor::rebuildCompound()
{
    PxTransform frame;
    if (getType() == PxActorType::eRIGID_DYNAMIC)
        frame = static_cast<PxRigidDynamic*>(this)->getCMassLocalPose().getInverse();
    while (mData->compound->getNumChildShapes() > 0)
        mData->compound->removeChildShapeByIndex(mData->compound->getNumChildShapes() - 1);
    for (PxShape* shape : mShapes)
        mData->compound->addChildShape(ToBt(frame * shape->getLocalPose()),
                                       static_cast<btCollisionShape*>(shape->kitShape()));
    if (mScene != nullptr)
    {
        // Cached child algorithms refer to the old children.
        btBroadphaseProxy* proxy = mData->object->getBroadphaseHandle();
        KitDynamicsWorld* world = mScene->kitData()->world;
        if (proxy != nullptr)
            world->getBroadphase()->getOverlappingPairCache()->cleanProxyFromPairs(proxy, world->getDispatcher());
        world->updateSingleAabb(mData->object);
        if (getType() != PxActorType::eRIGID_DYNAMIC)
            KitWakeBodiesTouching(*mScene->kitData(), this);
    }
}

PxRigidDynamic::PxRigidDynamic(PxPhysics& physics, const PxTransform& pose)
    : PxRigidActor(physics, pose, true)
{
    applyMassProperties();
}

void PxRigidDynamic::applyMassProperties()
{
    auto* body = static_cast<btRigidBody*>(mData->object);
    int flags =
        body->getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
    if (mBodyFlags & PxRigidBodyFlag::eKINEMATIC)
    {
        body->setMassProps(0.0f, btVector3(0, 0, 0));
        body->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
        body->setActivationState(DISABLE_DEACTIVATION);
    }
    else
    {
        body->setMassProps(mMass, ToBt(mInertia));
        body->setCollisionFlags(flags);
        if (body->getActivationState() == DISABLE_DEACTIVATION)
            body->forceActivationState(ACTIVE_TAG);
    }
    if (mActorFlags & PxActorFlag::eDISABLE_GRAVITY)
        body->setGravity(btVector3(0, 0, 0));
    else if (mScene != nullptr)
        body->setGravity(ToBt(mScene->getGravity()));
    body->updateInertiaTensor();
}

PxVec3 PxRigidDynamic::getLinearVelocity() const
{
    return FromBt(static_cast<btRigidBody*>(mData->object)->getLinearVelocity());
}
PxVec3 PxRigidDynamic::getAngularVelocity() const
{
    return FromBt(static_cast<btRigidBody*>(mData->object)->getAngularVelocity());
}
void PxRigidDynamic::setLinearVelocity(const PxVec3& v, bool autowake)
{
    auto* body = static_cast<btRigidBody*>(mData->object);
    body->setLinearVelocity(ToBt(v));
    if (autowake && mScene != nullptr && !v.isZero())
        wakeUp();
}
void PxRigidDynamic::setAngularVelocity(const PxVec3& w, bool autowake)
{
    auto* body = static_cast<btRigidBody*>(mData->object);
    body->setAngularVelocity(ToBt(w));
    if (autowake && mScene != nullptr && !w.isZero())
        wakeUp();
}
void PxRigidDynamic::setMass(PxReal mass)
{
    mMass = mass;
    applyMassProperties();
}
void PxRigidDynamic::setMassSpaceInertiaTensor(const PxVec3& inertia)
{
    mInertia = inertia;
    applyMassProperties();
}
void PxRigidDynamic::setCMassLocalPose(const PxTransform& pose)
{
    const PxTransform actorPose = getGlobalPose();
    mCMassLocalPose = pose;
    rebuildCompound();
    auto* body = static_cast<btRigidBody*>(mData->object);
    const btTransform world = ToBt(actorPose * mCMassLocalPose);
    body->setCenterOfMassTransform(world);
    body->setInterpolationWorldTransform(world);
}
void PxRigidDynamic::setRigidBodyFlag(PxU8 flag, bool value)
{
    const PxU8 old = mBodyFlags;
    mBodyFlags = value ? (mBodyFlags | flag) : (mBodyFlags & ~flag);
    if (((old ^ mBodyFlags) & PxRigidBodyFlag::eKINEMATIC) == 0)
        return;
    mHasKinematicTarget = false;
    PxScene* scene = mScene;
    // The world files static and kinematic bodies in another broadphase group.
    if (scene != nullptr)
        scene->kitData()->world->removeRigidBody(static_cast<btRigidBody*>(mData->object));
    applyMassProperties();
    if (scene != nullptr)
    {
        scene->kitData()->world->addRigidBody(static_cast<btRigidBody*>(mData->object));
        applyMassProperties();
    }
    for (PxShape* shape : mShapes)
        shape->setSimulationFilterData(shape->getSimulationFilterData());
}
void PxRigidDynamic::setSleepThreshold(PxReal value)
{
    mSleepThreshold = value;
    const float speed = std::sqrt(2.0f * std::max(value, 0.0f));
    static_cast<btRigidBody*>(mData->object)->setSleepingThresholds(speed, speed);
}
void PxRigidDynamic::setSolverIterationCounts(PxU32 position, PxU32 velocity)
{
    mPositionIterations = std::clamp<PxU32>(position, 1, 255);
    mVelocityIterations = std::clamp<PxU32>(velocity, 1, 255);
}
void PxRigidDynamic::getSolverIterationCounts(PxU32& position, PxU32& velocity) const
{
    position = mPositionIterations;
    velocity = mVelocityIterations;
}
bool PxRigidDynamic::getKinematicTarget(PxTransform& target) const
{
    if (!mHasKinematicTarget || !(mBodyFlags & PxRigidBodyFlag::eKINEMATIC))
        return false;
    target = mKinematicTarget;
    return true;
}
void PxRigidDynamic::setKinematicTarget(const PxTransform& target)
{
    if (!(mBodyFlags & PxRigidBodyFlag::eKINEMATIC) || mScene == nullptr)
        return;
    mKinematicTarget = target;
    mHasKinematicTarget = true;
}
void PxRigidDynamic::addForce(const PxVec3& force, PxForceMode::Enum mode, bool autowake)
{
    if (mScene == nullptr || (mBodyFlags & PxRigidBodyFlag::eKINEMATIC))
        return;
    auto* body = static_cast<btRigidBody*>(mData->object);
    switch (mode)
    {
    case PxForceMode::eIMPULSE:
        body->applyCentralImpulse(ToBt(force));
        break;
    case PxForceMode::eVELOCITY_CHANGE:
        body->setLinearVelocity(body->getLinearVelocity() + ToBt(force));
        break;
    case PxForceMode::eACCELERATION:
        body->applyCentralForce(ToBt(force * mMass));
        break;
    default:
        body->applyCentralForce(ToBt(force));
        break;
    }
    if (autowake)
        wakeUp();
}
bool PxRigidDynamic::isSleeping() const
{
    return mScene == nullptr || static_cast<btRigidBody*>(mData->object)->getActivationState() == ISLAND_SLEEPING;
}
void PxRigidDynamic::wakeUp()
{
    if (mScene != nullptr)
        static_cast<btRigidBody*>(mData->object)->activate(true);
}
void PxRigidDynamic::putToSleep()
{
    auto* body = static_cast<btRigidBody*>(mData->object);
    body->setLinearVelocity(btVector3(0, 0, 0));
    body->setAngularVelocity(btVector3(0, 0, 0));
    body->setActivationState(ISLAND_SLEEPING);
}

// ---- Shapes -------------------------------------------------------------------

PxShape::PxShape(PxRigidActor& actor, const PxGeometry& geometry, PxMaterial* material, PxU8 flags, void* btShape)
    : mActor(&actor)
    , mGeometry(geometry)
    , mFlags(flags)
    , mMaterial(material)
    , mBtShape(btShape)
{
    static std::atomic<PxU32> s_Version{1};
    mFilterVersion = s_Version++;
    if (PxKitMeshBase* mesh = KitMeshOf(mGeometry))
        mesh->acquireReference();
}

PxShape::~PxShape()
{
    delete static_cast<btCollisionShape*>(mBtShape);
    if (PxKitMeshBase* mesh = KitMeshOf(mGeometry))
        mesh->releaseReference();
}

PxU32 KitDynamicsWorld::FilterVersion(PxShape* shape)
{
    return shape->kitFilterVersion();
}

bool PxShape::getBoxGeometry(PxBoxGeometry& out) const
{
    if (mGeometry.getType() != PxGeometryType::eBOX)
        return false;
    out = mGeometry.box();
    return true;
}
bool PxShape::getSphereGeometry(PxSphereGeometry& out) const
{
    if (mGeometry.getType() != PxGeometryType::eSPHERE)
        return false;
    out = mGeometry.sphere();
    return true;
}
bool PxShape::getTriangleMeshGeometry(PxTriangleMeshGeometry& out) const
{
    if (mGeometry.getType() != PxGeometryType::eTRIANGLEMESH)
        return false;
    out = mGeometry.triangleMesh();
    return true;
}
bool PxShape::getConvexMeshGeometry(PxConvexMeshGeometry& out) const
{
    if (mGeometry.getType() != PxGeometryType::eCONVEXMESH)
        return false;
    out = mGeometry.convexMesh();
    return true;
}

void PxShape::setGeometry(const PxGeometry& geometry)
{
    if (geometry.getType() != mGeometry.getType())
        return;
    btCollisionShape* replacement = MakeBulletShape(geometry);
    if (replacement == nullptr)
        return;
    PxKitMeshBase* oldMesh = KitMeshOf(mGeometry);
    mGeometry.storeAny(geometry);
    if (PxKitMeshBase* mesh = KitMeshOf(mGeometry))
        mesh->acquireReference();
    // The compound is rebuilt before the old shape goes, so nothing refers to it.
    void* old = mBtShape;
    mBtShape = replacement;
    mActor->rebuildCompound();
    delete static_cast<btCollisionShape*>(old);
    if (oldMesh != nullptr)
        oldMesh->releaseReference();
}

void PxShape::setLocalPose(const PxTransform& pose)
{
    mLocalPose = pose;
    mActor->rebuildCompound();
}

void PxShape::setFlags(PxU8 flags)
{
    mFlags = flags;
    setSimulationFilterData(mSimulationFilterData);
}

void PxShape::setSimulationFilterData(const PxFilterData& data)
{
    static std::atomic<PxU32> s_Version{0x80000000u};
    mSimulationFilterData = data;
    mFilterVersion = s_Version++;
}

void PxShape::setMaterials(PxMaterial* const* materials, PxU16 count)
{
    if (count > 0 && materials[0] != nullptr)
        mMaterial = materials[0];
}

PxU16 PxShape::getMaterials(PxMaterial** buffer, PxU16 bufferSize) const
{
    if (bufferSize == 0 || mMaterial == nullptr)
        return 0;
    buffer[0] = mMaterial;
    return 1;
}

PxTransform PxShape::worldPose() const
{
    return mActor->getGlobalPose() * mLocalPose;
}

// ---- Materials ----------------------------------------------------------------

void PxMaterial::release()
{
    if (mPhysics != nullptr)
        mPhysics->materialReleased(*this);
    delete this;
}

// ---- Scene --------------------------------------------------------------------

PxScene::PxScene(PxPhysics& physics, const PxSceneDesc& desc)
    : mPhysics(&physics)
    , mData(new PxKitSceneData)
    , mGravity(desc.gravity)
    , mFilterShader(desc.filterShader)
    , mTaskManager(desc.cpuDispatcher)
{
    mData->configuration = new btDefaultCollisionConfiguration();
    mData->dispatcher = new btCollisionDispatcher(mData->configuration);
    mData->dispatcher->setNearCallback(&KitNearCallback);
    mData->broadphase = new btDbvtBroadphase();
    mData->broadphase->getOverlappingPairCache()->setOverlapFilterCallback(&mData->overlapFilter);
    mData->solver = new btSequentialImpulseConstraintSolver();
    mData->world = new KitDynamicsWorld(*mData, mFilterShader);
    mData->world->setGravity(ToBt(mGravity));
}

PxScene::~PxScene()
{
    while (!mData->actors.empty())
        removeActor(*mData->actors.back(), false);
    delete mData->world;
    delete mData->solver;
    delete mData->broadphase;
    delete mData->dispatcher;
    delete mData->configuration;
    delete mData;
}

void PxScene::release()
{
    delete this;
}

void PxScene::setGravity(const PxVec3& gravity)
{
    mGravity = gravity;
    mData->world->setGravity(ToBt(gravity));
    for (PxRigidActor* actor : mData->actors)
        if (actor->getType() == PxActorType::eRIGID_DYNAMIC &&
            !(actor->getActorFlags() & PxActorFlag::eDISABLE_GRAVITY))
            static_cast<btRigidBody*>(actor->kitData()->object)->setGravity(ToBt(gravity));
}

void PxScene::addActor(PxRigidActor& actor)
{
    if (actor.mScene != nullptr)
        return;
    actor.mScene = this;
    mData->actors.push_back(&actor);
    if (actor.getType() == PxActorType::eRIGID_DYNAMIC)
    {
        auto& dynamic = static_cast<PxRigidDynamic&>(actor);
        mData->world->addRigidBody(static_cast<btRigidBody*>(actor.kitData()->object));
        dynamic.applyMassProperties();
    }
    else
    {
        mData->world->addCollisionObject(actor.kitData()->object, btBroadphaseProxy::StaticFilter,
                                         btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    }
}

void PxScene::removeActor(PxRigidActor& actor, bool /*wakeOnLostTouch*/)
{
    if (actor.mScene != this)
        return;
    for (PxShape* shape : actor.mShapes)
        shapeReleased(*shape);
    if (actor.getType() == PxActorType::eRIGID_DYNAMIC)
        mData->world->removeRigidBody(static_cast<btRigidBody*>(actor.kitData()->object));
    else
        mData->world->removeCollisionObject(actor.kitData()->object);
    mData->actors.erase(std::find(mData->actors.begin(), mData->actors.end(), &actor));
    mData->touchingByActor.erase(&actor);
    actor.mScene = nullptr;
}

// Pairs of a shape that leaves the scene are reported lost at the next fetch,
// flagged so that nobody reads the shape.
void PxScene::shapeReleased(PxShape& shape)
{
    for (auto it = mData->touching.begin(); it != mData->touching.end();)
    {
        if (it->first.a != &shape && it->first.b != &shape)
        {
            ++it;
            continue;
        }
        const KitTouch& touch = it->second;
        if (touch.trigger)
        {
            PxTriggerPair pair;
            pair.triggerShape = touch.shape0;
            pair.otherShape = touch.shape1;
            pair.status = PxPairFlag::eNOTIFY_TOUCH_LOST;
            pair.flags = touch.shape0 == &shape ? PxTriggerPairFlag::eREMOVED_SHAPE_TRIGGER
                                                : PxTriggerPairFlag::eREMOVED_SHAPE_OTHER;
            if (touch.pairFlags & PxPairFlag::eNOTIFY_TOUCH_LOST)
                mData->removedTriggerPairs.push_back(pair);
        }
        else if (touch.pairFlags & PxPairFlag::eNOTIFY_TOUCH_LOST)
        {
            const PxU16 flags =
                touch.shape0 == &shape ? PxContactPairFlag::eREMOVED_SHAPE_0 : PxContactPairFlag::eREMOVED_SHAPE_1;
            mData->removedContactPairs.emplace_back(touch, flags);
        }
        it = mData->touching.erase(it);
    }
    for (auto it = mData->filters.begin(); it != mData->filters.end();)
        it = (it->first.a == &shape || it->first.b == &shape) ? mData->filters.erase(it) : std::next(it);
}

void PxScene::actorReleased(PxRigidActor& actor)
{
    removeActor(actor, true);
}

PxU32 PxScene::getNbActors(PxU32 typeFlags) const
{
    PxU32 count = 0;
    for (const PxRigidActor* actor : mData->actors)
        if (actor->getType() & typeFlags)
            ++count;
    return count;
}

void PxScene::getSimulationStatistics(PxSimulationStatistics& stats) const
{
    stats.nbDynamicBodies = getNbActors(PxActorType::eRIGID_DYNAMIC);
    stats.nbStaticBodies = getNbActors(PxActorType::eRIGID_STATIC);
}

void PxScene::simulate(PxReal elapsedTime, PxLightCpuTask* completionTask, void*, PxU32, bool)
{
    mData->stepPending = true;
    auto* step = new KitStepTask(*this, elapsedTime);
    step->setContinuation(mTaskManager, completionTask);
    step->removeReference();
}

void PxScene::runStep(PxReal dt)
{
    // Damping as 1 / (1 + dt * d) per step, and kinematic targets reached at
    // the start of the step.
    for (PxRigidActor* actor : mData->actors)
    {
        if (actor->getType() != PxActorType::eRIGID_DYNAMIC)
            continue;
        auto* dynamic = static_cast<PxRigidDynamic*>(actor);
        auto* body = static_cast<btRigidBody*>(actor->kitData()->object);
        if (dynamic->mBodyFlags & PxRigidBodyFlag::eKINEMATIC)
        {
            if (dynamic->mHasKinematicTarget)
            {
                const btTransform target = ToBt(dynamic->mKinematicTarget * dynamic->mCMassLocalPose);
                body->setCenterOfMassTransform(target);
                mData->world->updateSingleAabb(body);
                dynamic->mHasKinematicTarget = false;
            }
            continue;
        }
        if (!body->isActive())
            continue;
        body->setLinearVelocity(body->getLinearVelocity() * (1.0f / (1.0f + dt * dynamic->mLinearDamping)));
        body->setAngularVelocity(body->getAngularVelocity() * (1.0f / (1.0f + dt * dynamic->mAngularDamping)));
    }
    mData->world->stepSimulation(dt, 0);
    mData->stepTime = dt;
}

bool PxScene::fetchResults(bool)
{
    if (!mData->stepPending)
        return true;
    mData->stepPending = false;

    std::vector<PxTriggerPair> triggers = std::move(mData->removedTriggerPairs);
    mData->removedTriggerPairs.clear();
    auto removedContacts = std::move(mData->removedContactPairs);
    mData->removedContactPairs.clear();
    std::vector<std::pair<KitTouch, PxU16>> contacts; // (touch, events)

    std::map<KitPairKey, KitTouch>& now = mData->stepTouching;
    for (auto& [key, touch] : now)
    {
        auto before = mData->touching.find(key);
        const bool wasTouching = before != mData->touching.end();
        if (touch.trigger)
        {
            if (!wasTouching && (touch.pairFlags & PxPairFlag::eNOTIFY_TOUCH_FOUND))
                triggers.push_back({touch.shape0, touch.shape1, PxPairFlag::eNOTIFY_TOUCH_FOUND, 0});
            continue;
        }
        PxU16 events = 0;
        if (!wasTouching)
            events |= touch.pairFlags & PxPairFlag::eNOTIFY_TOUCH_FOUND;
        else
            events |= touch.pairFlags & PxPairFlag::eNOTIFY_TOUCH_PERSISTS;
        if (events != 0)
            contacts.emplace_back(touch, events);
    }
    // A pair without an awake body was not looked at this step: it keeps its
    // state (sleeping pairs stay touching without reports). Kinematic bodies
    // never sleep, so their pairs, static triggers included, are looked at in
    // every step.
    auto awake = [](PxRigidActor* actor)
    { return actor->getType() == PxActorType::eRIGID_DYNAMIC && actor->kitData()->object->isActive(); };
    for (auto& [key, touch] : mData->touching)
    {
        if (now.count(key) != 0)
            continue;
        if (!awake(touch.shape0->getActor()) && !awake(touch.shape1->getActor()))
        {
            now[key] = touch;
            continue;
        }
        if (touch.trigger)
        {
            if (touch.pairFlags & PxPairFlag::eNOTIFY_TOUCH_LOST)
                triggers.push_back({touch.shape0, touch.shape1, PxPairFlag::eNOTIFY_TOUCH_LOST, 0});
        }
        else if (touch.pairFlags & PxPairFlag::eNOTIFY_TOUCH_LOST)
        {
            KitTouch lost = touch;
            lost.points.clear();
            contacts.emplace_back(lost, PxPairFlag::eNOTIFY_TOUCH_LOST);
        }
    }
    mData->touching.swap(now);
    now.clear();
    IndexTouchingPairs(*mData);

    if (mEventCallback == nullptr)
        return true;
    if (!triggers.empty())
        mEventCallback->onTrigger(triggers.data(), static_cast<PxU32>(triggers.size()));
    auto deliver = [&](const KitTouch& touch, PxU16 events, PxU16 flags)
    {
        PxContactPairHeader header;
        header.actors[0] = touch.shape0->getActor();
        header.actors[1] = touch.shape1->getActor();
        PxContactPair pair;
        pair.shapes[0] = touch.shape0;
        pair.shapes[1] = touch.shape1;
        pair.events = events;
        pair.flags = flags;
        pair.points = touch.points.data();
        pair.contactCount = static_cast<PxU32>(touch.points.size());
        mEventCallback->onContact(header, &pair, 1);
    };
    for (auto& [touch, flags] : removedContacts)
    {
        // The removed shape must not be read: the pair goes out without actors.
        PxContactPairHeader header;
        header.flags = (flags & PxContactPairFlag::eREMOVED_SHAPE_0) ? PxContactPairHeaderFlag::eREMOVED_ACTOR_0
                                                                     : PxContactPairHeaderFlag::eREMOVED_ACTOR_1;
        PxContactPair pair;
        pair.shapes[0] = touch.shape0;
        pair.shapes[1] = touch.shape1;
        pair.events = PxPairFlag::eNOTIFY_TOUCH_LOST;
        pair.flags = flags;
        mEventCallback->onContact(header, &pair, 1);
    }
    for (auto& [touch, events] : contacts)
        deliver(touch, events, 0);
    return true;
}

PxU32 PxContactPair::extractContacts(PxContactPairPoint* buffer, PxU32 bufferSize) const
{
    const PxU32 count = std::min(bufferSize, contactCount);
    for (PxU32 i = 0; i < count; ++i)
        buffer[i] = points[i];
    return count;
}

namespace
{
// Query hits pass the kit's filter stages in order: the shape must be a query
// shape, of a wanted actor kind, then pre-filter, then post-filter.
struct KitQueryFilter
{
    const PxQueryFilterData& data;
    PxQueryFilterCallback* callback;
    PxU16 hitFlags;

    PxQueryHitType::Enum Pre(PxShape* shape) const
    {
        if (!(shape->getFlags() & PxShapeFlag::eSCENE_QUERY_SHAPE))
            return PxQueryHitType::eNONE;
        const bool dynamic = shape->getActor()->getType() == PxActorType::eRIGID_DYNAMIC;
        if (!(data.flags & (dynamic ? PxQueryFlag::eDYNAMIC : PxQueryFlag::eSTATIC)))
            return PxQueryHitType::eNONE;
        if (callback != nullptr && (data.flags & PxQueryFlag::ePREFILTER))
        {
            PxU16 flags = hitFlags;
            return callback->preFilter(data.data, shape, shape->getActor(), flags);
        }
        return PxQueryHitType::eBLOCK;
    }
    PxQueryHitType::Enum Post(PxQueryHitType::Enum type, const PxQueryHit& hit) const
    {
        if (callback != nullptr && (data.flags & PxQueryFlag::ePOSTFILTER))
            return callback->postFilter(data.data, hit);
        return type;
    }
};

template <typename HitType>
PxReal KitHitDistance(const HitType& hit)
{
    if constexpr (requires { hit.distance; })
        return hit.distance;
    else
        return 0.0f;
}

template <typename HitType>
struct KitHitSink
{
    PxHitCallback<HitType>& callback;
    bool anyHit;
    bool stopped = false;

    // Answers whether the query goes on.
    bool Add(PxQueryHitType::Enum type, const HitType& hit)
    {
        if (type == PxQueryHitType::eBLOCK || (anyHit && type != PxQueryHitType::eNONE))
        {
            if (!callback.hasBlock || KitHitDistance(hit) < KitHitDistance(callback.block))
            {
                callback.block = hit;
                callback.hasBlock = true;
            }
            return !anyHit;
        }
        if (type != PxQueryHitType::eTOUCH)
            return true;
        if (callback.maxNbTouches == 0 || callback.touches == nullptr)
            return true;
        if (callback.nbTouches == callback.maxNbTouches)
        {
            if (!callback.processTouches(callback.touches, callback.nbTouches))
            {
                stopped = true;
                return false;
            }
            callback.nbTouches = 0;
        }
        callback.touches[callback.nbTouches++] = hit;
        return true;
    }
    void Finish()
    {
        if (callback.hasBlock)
        {
            // Touches beyond the blocking hit are not reported.
            PxU32 kept = 0;
            for (PxU32 i = 0; i < callback.nbTouches; ++i)
                if (KitHitDistance(callback.touches[i]) <= KitHitDistance(callback.block))
                    callback.touches[kept++] = callback.touches[i];
            callback.nbTouches = kept;
        }
        if (!stopped && callback.nbTouches > 0)
            callback.processTouches(callback.touches, callback.nbTouches);
        callback.finalizeQuery();
    }
};

struct KitRayCallback : btCollisionWorld::RayResultCallback
{
    KitRayCallback(const KitQueryFilter& filter, KitHitSink<PxRaycastHit>& sink, const PxVec3& origin,
                   const PxVec3& dir, PxReal length)
        : m_Filter(filter)
        , m_Sink(sink)
        , m_Origin(origin)
        , m_Dir(dir)
        , m_Length(length)
    {
    }

    // The pre-filter runs here, before Bullet tests the ray against the
    // object's shapes: an object none of whose shapes the filter admits (a
    // layer outside the query's mask, say) costs no narrow phase. The answers
    // are kept for the hits of the same object, so the filter sees each shape
    // once per query. Admitted spheres and boxes are answered here too, from
    // their closed form: Bullet would test them against the nearest hit so far
    // by its own approximate distance, and drop a box hit next to its edge
    // that lies a little nearer than that hit. Bullet tests the object only
    // for the shapes that are left.
    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        if (m_Done || !RayResultCallback::needsCollision(proxy))
            return false;
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        auto* actor = object != nullptr ? static_cast<PxRigidActor*>(object->getUserPointer()) : nullptr;
        m_PreObject = object;
        m_PreAnswers.clear();
        if (actor == nullptr)
            return false;
        // Bullet asks through a const interface, but the hits found here are
        // this query's own results, as those of addSingleResult are.
        auto& self = const_cast<KitRayCallback&>(*this);
        bool forBullet = false;
        PxShape* shapes[1];
        for (PxU32 i = 0; actor->getShapes(shapes, 1, i) == 1; ++i)
        {
            const PxQueryHitType::Enum pre = m_Filter.Pre(shapes[0]);
            bool answered = false;
            if (pre != PxQueryHitType::eNONE && !m_Done)
            {
                PxReal distance = 0.0f;
                PxVec3 normal;
                const KitExactRay exact = KitExactRayHit(shapes[0]->getGeometry().any(), shapes[0]->worldPose(),
                                                         m_Origin, m_Dir, m_Length, distance, normal);
                answered = exact != KitExactRay::kNoClosedForm;
                if (exact == KitExactRay::kHit)
                    self.Report(object, shapes[0], pre, distance, normal, 0xFFFFFFFFu, 0.0f, 0.0f);
            }
            m_PreAnswers.push_back({shapes[0], pre, answered});
            forBullet = forBullet || (pre != PxQueryHitType::eNONE && !answered);
        }
        return forBullet && !m_Done;
    }

    // The pre-filter's answer for a shape, and whether its closed form
    // answered the ray already.
    PxQueryHitType::Enum PreOf(const btCollisionObject* object, PxShape* shape, bool& answered) const
    {
        answered = false;
        if (object == m_PreObject)
            for (const KitPreAnswer& known : m_PreAnswers)
                if (known.shape == shape)
                {
                    answered = known.answered;
                    return known.pre;
                }
        return m_Filter.Pre(shape);
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
    {
        // A compound reports its child in the triangle index, unless the child
        // is a triangle mesh: then the mesh reports its part (0 and up) and the
        // triangle, and the child is the mesh shape that triangle lies on.
        const btCollisionWorld::LocalShapeInfo* info = result.m_localShapeInfo;
        PxShape* shape = nullptr;
        PxU32 face = 0xFFFFFFFFu;
        PxReal u = 0.0f, v = 0.0f;
        if (info != nullptr && info->m_shapePart >= 0)
        {
            face = static_cast<PxU32>(info->m_triangleIndex);
            shape = FindMeshChild(result.m_collisionObject, face, result.m_hitFraction * m_Length, u, v);
        }
        else
        {
            shape = ShapeOfChild(result.m_collisionObject, info != nullptr ? info->m_triangleIndex : 0);
        }
        if (shape == nullptr || m_Done)
            return m_closestHitFraction;
        bool answered = false;
        const PxQueryHitType::Enum pre = PreOf(result.m_collisionObject, shape, answered);
        if (pre == PxQueryHitType::eNONE || answered)
            return m_closestHitFraction;
        btVector3 normal = normalInWorldSpace
                               ? result.m_hitNormalLocal
                               : result.m_collisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        if (normal.length2() > 0)
            normal.normalize();
        Report(result.m_collisionObject, shape, pre, result.m_hitFraction * m_Length, FromBt(normal), face, u, v);
        return m_closestHitFraction;
    }

    // One hit of an admitted shape, through the post-filter to the sink. The
    // nearest blocking distance so far is what Bullet tests later hits
    // against; a farther hit never raises it.
    void Report(const btCollisionObject* object, PxShape* shape, PxQueryHitType::Enum pre, PxReal distance,
                const PxVec3& normal, PxU32 face, PxReal u, PxReal v)
    {
        PxRaycastHit hit;
        hit.actor = shape->getActor();
        hit.shape = shape;
        hit.distance = distance;
        hit.normal = normal;
        hit.position = m_Origin + m_Dir * hit.distance;
        hit.flags = m_Filter.hitFlags;
        hit.faceIndex = face;
        hit.u = u;
        hit.v = v;
        const PxQueryHitType::Enum type = m_Filter.Post(pre, hit);
        if (type == PxQueryHitType::eNONE)
            return;
        m_collisionObject = object;
        if (!m_Sink.Add(type, hit))
        {
            m_Done = true;
            m_closestHitFraction = 0.0f;
        }
        else if (type == PxQueryHitType::eBLOCK)
        {
            m_closestHitFraction = std::min(m_closestHitFraction, distance / m_Length);
        }
    }

    PxShape* FindMeshChild(const btCollisionObject* object, PxU32 face, PxReal distance, PxReal& u, PxReal& v) const
    {
        auto* actor = static_cast<PxRigidActor*>(object->getUserPointer());
        if (actor == nullptr)
            return nullptr;
        PxShape* best = nullptr;
        PxReal bestError = kPxMaxF32;
        PxShape* shapes[1];
        for (PxU32 i = 0; actor->getShapes(shapes, 1, i) == 1; ++i)
        {
            PxTriangleMeshGeometry geometry;
            PxReal d = 0.0f, su = 0.0f, sv = 0.0f;
            if (!shapes[0]->getTriangleMeshGeometry(geometry) ||
                !KitTriangleHit(geometry, shapes[0]->worldPose(), face, m_Origin, m_Dir, d, su, sv))
                continue;
            const PxReal error = std::fabs(d - distance);
            if (error < bestError)
            {
                best = shapes[0];
                bestError = error;
                u = su;
                v = sv;
            }
        }
        return best;
    }

    const KitQueryFilter& m_Filter;
    KitHitSink<PxRaycastHit>& m_Sink;
    PxVec3 m_Origin;
    PxVec3 m_Dir;
    PxReal m_Length;
    bool m_Done = false;
    // The pre-filter's answers for the shapes of the object last admitted.
    struct KitPreAnswer
    {
        PxShape* shape;
        PxQueryHitType::Enum pre;
        bool answered;
    };
    mutable const btCollisionObject* m_PreObject = nullptr;
    mutable std::vector<KitPreAnswer> m_PreAnswers;
};

// A ray is cut where it leaves every object of the world, so that the
// largest-float distance stays within float precision.
PxReal LimitRayLength(const btDbvtBroadphase& broadphase, const PxVec3& origin, PxReal distance)
{
    btVector3 lo, hi;
    broadphase.getBroadphaseAabb(lo, hi);
    if (lo.x() > hi.x())
        return std::min(distance, 1.0f);
    const btVector3 center = (lo + hi) * 0.5f;
    const float reach = (ToBt(origin) - center).length() + (hi - lo).length() * 0.5f + 1.0f;
    return std::min(distance, reach);
}
} // namespace

bool PxScene::raycast(const PxVec3& origin, const PxVec3& unitDir, PxReal distance, PxRaycastCallback& hitCall,
                      PxU16 hitFlags, const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall) const
{
    hitCall.hasBlock = false;
    hitCall.nbTouches = 0;
    KitQueryFilter filter{filterData, filterCall, hitFlags};
    KitHitSink<PxRaycastHit> sink{hitCall, (filterData.flags & PxQueryFlag::eANY_HIT) != 0};
    const PxReal length = LimitRayLength(*mData->broadphase, origin, std::max(distance, 0.0f));
    if (length > 0.0f)
    {
        KitRayCallback callback(filter, sink, origin, unitDir, length);
        // Bullet's default convex ray test is the approximate sub-simplex cast.
        callback.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
        if ((hitFlags & PxHitFlag::eMESH_BOTH_SIDES) == 0)
            callback.m_flags |= btTriangleRaycastCallback::kF_FilterBackfaces;
        const PxVec3 end = origin + unitDir * length;
        mData->world->rayTest(ToBt(origin), ToBt(end), callback);
    }
    sink.Finish();
    return hitCall.hasAnyHits();
}

bool PxScene::overlap(const PxGeometry& geometry, const PxTransform& pose, PxHitCallback<PxOverlapHit>& hitCall,
                      const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall) const
{
    hitCall.hasBlock = false;
    hitCall.nbTouches = 0;
    const PxBounds3 bounds = PxGeometryQuery::getWorldBounds(geometry, pose, 1.0f);
    KitQueryFilter filter{filterData, filterCall, 0};
    KitHitSink<PxOverlapHit> sink{hitCall, (filterData.flags & PxQueryFlag::eANY_HIT) != 0};

    struct Collector : btBroadphaseAabbCallback
    {
        std::vector<const btCollisionObject*> objects;
        bool process(const btBroadphaseProxy* proxy) override
        {
            objects.push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
            return true;
        }
    } collector;
    mData->broadphase->aabbTest(ToBt(bounds.minimum), ToBt(bounds.maximum), collector);
    for (const btCollisionObject* object : collector.objects)
    {
        auto* actor = static_cast<PxRigidActor*>(object->getUserPointer());
        if (actor == nullptr)
            continue;
        PxShape* shapes[1];
        for (PxU32 i = 0; actor->getShapes(shapes, 1, i) == 1; ++i)
        {
            const PxBounds3 b =
                PxGeometryQuery::getWorldBounds(shapes[0]->getGeometry().any(), shapes[0]->worldPose(), 1.0f);
            if (b.minimum.x > bounds.maximum.x || b.maximum.x < bounds.minimum.x || b.minimum.y > bounds.maximum.y ||
                b.maximum.y < bounds.minimum.y || b.minimum.z > bounds.maximum.z || b.maximum.z < bounds.minimum.z)
                continue;
            const PxQueryHitType::Enum pre = filter.Pre(shapes[0]);
            if (pre == PxQueryHitType::eNONE)
                continue;
            PxOverlapHit hit;
            hit.actor = actor;
            hit.shape = shapes[0];
            const PxQueryHitType::Enum type = filter.Post(pre, hit);
            if (type == PxQueryHitType::eNONE)
                continue;
            if (!sink.Add(type, hit))
            {
                sink.Finish();
                return hitCall.hasAnyHits();
            }
        }
    }
    sink.Finish();
    return hitCall.hasAnyHits();
}

// ---- Foundation and physics -------------------------------------------------

void PxFoundation::report(int code, const char* file, int line, const char* format, ...)
{
    if ((mErrorLevel & code) == 0)
        return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    mErrorCallback->reportError(code, text, file, line);
}

void PxFoundation::release()
{
    btAlignedAllocSetCustom(nullptr, nullptr);
    btAlignedAllocSetCustomAligned(nullptr, nullptr);
    s_KitAllocator = nullptr;
    delete this;
}

PxFoundation* PxCreateFoundation(PxU32 version, PxAllocatorCallback& allocator, PxErrorCallback& errorCallback)
{
    if (version != kPxPhysicsVersion)
    {
        errorCallback.reportError(PxErrorCode::eINVALID_PARAMETER, "PxCreateFoundation: wrong version", __FILE__,
                                  __LINE__);
        return nullptr;
    }
    s_KitAllocator = &allocator;
    btAlignedAllocSetCustom(&KitAlloc, &KitAlignedFree);
    btAlignedAllocSetCustomAligned(&KitAlignedAlloc, &KitAlignedFree);
    return new PxFoundation(allocator, errorCallback);
}

PxPhysics* PxCreateBasePhysics(PxU32 version, PxFoundation& foundation, const PxTolerancesScale& scale, bool, void*)
{
    if (version != kPxPhysicsVersion)
        return nullptr;
    return new PxPhysics(foundation, scale);
}

PxPhysics::~PxPhysics()
{
    for (PxMaterial* material : mMaterials)
    {
        material->mPhysics = nullptr;
        delete material;
    }
}

void PxPhysics::release()
{
    delete this;
}

PxScene* PxPhysics::createScene(const PxSceneDesc& desc)
{
    return new PxScene(*this, desc);
}

PxMaterial* PxPhysics::createMaterial(PxReal staticFriction, PxReal dynamicFriction, PxReal restitution)
{
    auto* material = new PxMaterial;
    material->mPhysics = this;
    material->setStaticFriction(staticFriction);
    material->setDynamicFriction(dynamicFriction);
    material->setRestitution(restitution);
    mMaterials.push_back(material);
    return material;
}

void PxPhysics::materialReleased(PxMaterial& material)
{
    mMaterials.erase(std::remove(mMaterials.begin(), mMaterials.end(), &material), mMaterials.end());
}

PxU32 PxPhysics::getMaterials(PxMaterial** buffer, PxU32 bufferSize, PxU32 startIndex) const
{
    PxU32 written = 0;
    for (PxU32 i = startIndex; i < mMaterials.size() && written < bufferSize; ++i)
        buffer[written++] = mMaterials[i];
    return written;
}

PxRigidStatic* PxPhysics::createRigidStatic(const PxTransform& pose)
{
    return new PxRigidStatic(*this, pose);
}

PxRigidDynamic* PxPhysics::createRigidDynamic(const PxTransform& pose)
{
    return new PxRigidDynamic(*this, pose);
}

PxControllerManager* PxCreateControllerManager(PxScene& scene)
{
    return new PxControllerManager(scene);
}

void PxRegisterHeightFields(PxPhysics&) {}
bool PxInitExtensions(PxPhysics&)
{
    return true;
}
void PxCloseExtensions() {}

void PxCooking::release()
{
    delete this;
}

PxCooking* PxCreateCooking(PxU32 version, PxFoundation& foundation, const PxCookingParams& params)
{
    return version == kPxPhysicsVersion ? new PxCooking(foundation, params) : nullptr;
}

// ---- Meshes and cooking -------------------------------------------------------

namespace
{
// The cooked byte format: 32-bit words in the byte order of the machine.
// Triangle mesh: magic, version, flags (bit 0: flipped normals), vertex count,
// triangle count, source triangle count, the vertices (three floats each), the
// triangles (three vertex indices each) and the remap table (one source
// triangle index per triangle). Convex mesh: magic, version, inflation (float),
// vertex count and the vertices.
constexpr PxU32 kKitTriangleMeshMagic = 0x4D54564Bu;
constexpr PxU32 kKitConvexMeshMagic = 0x5843564Bu;
constexpr PxU32 kKitCookedVersion = 1;
// Bullet's quantized tree numbers at most 2^21 triangles per part.
constexpr PxU32 kKitMaxMeshTriangles = 1u << 21;
constexpr PxU32 kKitMaxMeshVertices = 1u << 24;
constexpr PxU32 kKitMaxConvexVertices = 256;

bool KitWrite(PxOutputStream& stream, const void* data, size_t bytes)
{
    return bytes == 0 || stream.write(data, static_cast<PxU32>(bytes)) == bytes;
}

bool KitReadWord(PxInputStream& stream, PxU32& word)
{
    return stream.read(&word, sizeof(word)) == sizeof(word);
}

// Reads count elements in slices, so that a count the bytes do not back
// never allocates more than one slice beyond the bytes present.
template <typename T>
bool KitReadArray(PxInputStream& stream, std::vector<T>& out, PxU32 count)
{
    constexpr PxU32 kSlice = 16384;
    out.clear();
    while (out.size() < count)
    {
        const PxU32 n = std::min<PxU32>(kSlice, count - static_cast<PxU32>(out.size()));
        const size_t at = out.size();
        out.resize(at + n);
        const PxU32 bytes = n * static_cast<PxU32>(sizeof(T));
        if (stream.read(&out[at], bytes) != bytes)
            return false;
    }
    return true;
}

bool KitFinite(const PxVec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

PxBounds3 KitBoundsOf(const std::vector<PxVec3>& points)
{
    PxBounds3 b{PxVec3(kPxMaxF32, kPxMaxF32, kPxMaxF32), PxVec3(-kPxMaxF32, -kPxMaxF32, -kPxMaxF32)};
    for (const PxVec3& p : points)
    {
        b.minimum = PxVec3(std::min(b.minimum.x, p.x), std::min(b.minimum.y, p.y), std::min(b.minimum.z, p.z));
        b.maximum = PxVec3(std::max(b.maximum.x, p.x), std::max(b.maximum.y, p.y), std::max(b.maximum.z, p.z));
    }
    if (points.empty())
        b = PxBounds3();
    return b;
}

bool KitReadPoints(const PxBoundedData& data, std::vector<PxVec3>& out)
{
    if (data.data == nullptr || data.stride < sizeof(PxVec3) || data.count == 0 || data.count > kKitMaxMeshVertices)
        return false;
    out.resize(data.count);
    const auto* bytes = static_cast<const uint8_t*>(data.data);
    for (PxU32 i = 0; i < data.count; ++i)
    {
        std::memcpy(&out[i], bytes + static_cast<size_t>(i) * data.stride, sizeof(PxVec3));
        if (!KitFinite(out[i]))
            return false;
    }
    return true;
}

// True when the points span a volume (not all on one plane).
bool KitPointsSpanVolume(const std::vector<PxVec3>& points)
{
    if (points.size() < 4)
        return false;
    const PxVec3 p0 = points[0];
    PxVec3 p1 = p0;
    for (const PxVec3& p : points)
        if ((p - p0).magnitudeSquared() > (p1 - p0).magnitudeSquared())
            p1 = p;
    const PxReal extent = (p1 - p0).magnitude();
    if (!(extent > 0.0f))
        return false;
    PxVec3 normal;
    for (const PxVec3& p : points)
    {
        const PxVec3 n = (p1 - p0).cross(p - p0);
        if (n.magnitudeSquared() > normal.magnitudeSquared())
            normal = n;
    }
    if (!(normal.magnitude() > 1e-6f * extent * extent))
        return false;
    normal = normal * (1.0f / normal.magnitude());
    PxReal depth = 0.0f;
    for (const PxVec3& p : points)
        depth = std::max(depth, std::fabs(normal.dot(p - p0)));
    return depth > 1e-5f * extent;
}
} // namespace

void PxKitMeshBase::releaseReference()
{
    if (--mRefCount == 0)
        delete this;
}

PxTriangleMesh::~PxTriangleMesh()
{
    delete static_cast<btBvhTriangleMeshShape*>(mBtShape);
    delete static_cast<btTriangleIndexVertexArray*>(mBtMeshInterface);
}

PxConvexMesh::~PxConvexMesh() = default;

bool PxCooking::cookTriangleMesh(const PxTriangleMeshDesc& desc, PxOutputStream& stream) const
{
    std::vector<PxVec3> points;
    if (!KitReadPoints(desc.points, points))
    {
        mFoundation->report(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                            "cookTriangleMesh: missing, too many or non-finite points");
        return false;
    }
    const bool small = (desc.flags & PxMeshFlag::e16_BIT_INDICES) != 0;
    const PxU32 indexSize = small ? 2u : 4u;
    const PxBoundedData& tris = desc.triangles;
    if (tris.data == nullptr || tris.stride < 3 * indexSize || tris.count == 0 || tris.count > kKitMaxMeshTriangles)
    {
        mFoundation->report(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                            "cookTriangleMesh: missing or too many triangles");
        return false;
    }
    std::vector<PxU32> triangles;
    std::vector<PxU32> remap;
    triangles.reserve(static_cast<size_t>(tris.count) * 3);
    remap.reserve(tris.count);
    const auto* bytes = static_cast<const uint8_t*>(tris.data);
    for (PxU32 t = 0; t < tris.count; ++t)
    {
        PxU32 index[3];
        for (int k = 0; k < 3; ++k)
        {
            const uint8_t* at = bytes + static_cast<size_t>(t) * tris.stride + k * indexSize;
            if (small)
            {
                PxU16 i16;
                std::memcpy(&i16, at, 2);
                index[k] = i16;
            }
            else
            {
                std::memcpy(&index[k], at, 4);
            }
            if (index[k] >= points.size())
            {
                mFoundation->report(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                                    "cookTriangleMesh: triangle %u uses vertex %u of %u", t, index[k],
                                    static_cast<PxU32>(points.size()));
                return false;
            }
        }
        // Triangles with a repeated corner have no surface.
        if (index[0] == index[1] || index[1] == index[2] || index[0] == index[2])
            continue;
        triangles.insert(triangles.end(), index, index + 3);
        remap.push_back(t);
    }
    if (remap.empty())
    {
        mFoundation->report(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                            "cookTriangleMesh: every triangle is degenerate");
        return false;
    }
    const PxU32 header[6] = {kKitTriangleMeshMagic,
                             kKitCookedVersion,
                             (desc.flags & PxMeshFlag::eFLIPNORMALS) != 0 ? 1u : 0u,
                             static_cast<PxU32>(points.size()),
                             static_cast<PxU32>(remap.size()),
                             tris.count};
    return KitWrite(stream, header, sizeof(header)) &&
           KitWrite(stream, points.data(), points.size() * sizeof(PxVec3)) &&
           KitWrite(stream, triangles.data(), triangles.size() * sizeof(PxU32)) &&
           KitWrite(stream, remap.data(), remap.size() * sizeof(PxU32));
}

bool PxCooking::cookConvexMesh(const PxConvexMeshDesc& desc, PxOutputStream& stream) const
{
    std::vector<PxVec3> points;
    if (!KitReadPoints(desc.points, points) || !KitPointsSpanVolume(points))
    {
        mFoundation->report(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                            "cookConvexMesh: the points are missing, not finite or span no volume");
        return false;
    }
    btConvexHullComputer hull;
    hull.compute(&points[0].x, sizeof(PxVec3), static_cast<int>(points.size()), 0.0f, 0.0f);
    std::vector<PxVec3> vertices;
    vertices.reserve(static_cast<size_t>(hull.vertices.size()));
    for (int i = 0; i < hull.vertices.size(); ++i)
        vertices.push_back(FromBt(hull.vertices[i]));
    if (!KitPointsSpanVolume(vertices))
    {
        mFoundation->report(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "cookConvexMesh: the hull is flat");
        return false;
    }
    const PxU32 limit = std::clamp<PxU32>(desc.vertexLimit, 4, kKitMaxConvexVertices);
    if (vertices.size() > limit)
    {
        // The extreme vertices along directions spread evenly over the sphere.
        std::vector<PxVec3> kept;
        std::vector<bool> taken(vertices.size(), false);
        const float golden = 2.39996323f;
        for (PxU32 d = 0; d < limit; ++d)
        {
            const float y = 1.0f - 2.0f * (static_cast<float>(d) + 0.5f) / static_cast<float>(limit);
            const float r = std::sqrt(std::max(0.0f, 1.0f - y * y));
            const PxVec3 dir(std::cos(golden * d) * r, y, std::sin(golden * d) * r);
            size_t best = 0;
            for (size_t i = 1; i < vertices.size(); ++i)
                if (vertices[i].dot(dir) > vertices[best].dot(dir))
                    best = i;
            if (!taken[best])
            {
                taken[best] = true;
                kept.push_back(vertices[best]);
            }
        }
        vertices.swap(kept);
        if (!KitPointsSpanVolume(vertices))
            return false;
    }
    const PxReal inflation =
        (desc.flags & PxConvexFlag::eINFLATE_CONVEX) != 0 ? std::max(0.0f, mParams.skinWidth) : 0.0f;
    PxU32 inflationBits;
    std::memcpy(&inflationBits, &inflation, sizeof(inflationBits));
    const PxU32 header[4] = {kKitConvexMeshMagic, kKitCookedVersion, inflationBits,
                             static_cast<PxU32>(vertices.size())};
    return KitWrite(stream, header, sizeof(header)) &&
           KitWrite(stream, vertices.data(), vertices.size() * sizeof(PxVec3));
}

PxTriangleMesh* PxPhysics::createTriangleMesh(PxInputStream& stream)
{
    auto* mesh = new PxTriangleMesh;
    const char* failure = nullptr;
    PxU32 header[6];
    for (PxU32& word : header)
        if (failure == nullptr && !KitReadWord(stream, word))
            failure = "the header is cut short";
    const PxU32 vertexCount = header[3], triangleCount = header[4], sourceCount = header[5];
    if (failure != nullptr)
    {
    }
    else if (header[0] != kKitTriangleMeshMagic || header[1] != kKitCookedVersion || header[2] > 1u)
        failure = "the data is not a cooked triangle mesh of this version";
    else if (vertexCount == 0 || vertexCount > kKitMaxMeshVertices || triangleCount == 0 ||
             triangleCount > kKitMaxMeshTriangles || sourceCount < triangleCount || sourceCount > kKitMaxMeshTriangles)
        failure = "a count is out of range";
    else if (!KitReadArray(stream, mesh->mVertices, vertexCount) ||
             !KitReadArray(stream, mesh->mTriangles, triangleCount * 3) ||
             !KitReadArray(stream, mesh->mRemap, triangleCount))
        failure = "the data is cut short";
    else if (!std::all_of(mesh->mVertices.begin(), mesh->mVertices.end(), KitFinite))
        failure = "a vertex is not finite";
    else if (std::any_of(mesh->mTriangles.begin(), mesh->mTriangles.end(), [&](PxU32 i) { return i >= vertexCount; }))
        failure = "a triangle uses a vertex past the vertex count";
    else if (std::any_of(mesh->mRemap.begin(), mesh->mRemap.end(), [&](PxU32 i) { return i >= sourceCount; }))
        failure = "a remap entry is past the source triangle count";
    if (failure != nullptr)
    {
        mFoundation->report(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "createTriangleMesh: %s", failure);
        mesh->releaseReference();
        return nullptr;
    }
    mesh->mFlipped = header[2] == 1u;
    mesh->mBounds = KitBoundsOf(mesh->mVertices);
    // The collision copy carries the winding the normals ask for.
    mesh->mBtIndices.assign(mesh->mTriangles.begin(), mesh->mTriangles.end());
    if (mesh->mFlipped)
        for (size_t t = 0; t + 2 < mesh->mBtIndices.size(); t += 3)
            std::swap(mesh->mBtIndices[t + 1], mesh->mBtIndices[t + 2]);
    auto* array = new btTriangleIndexVertexArray(static_cast<int>(triangleCount), mesh->mBtIndices.data(),
                                                 3 * static_cast<int>(sizeof(int)), static_cast<int>(vertexCount),
                                                 &mesh->mVertices[0].x, static_cast<int>(sizeof(PxVec3)));
    mesh->mBtMeshInterface = array;
    mesh->mBtShape = new btBvhTriangleMeshShape(array, true, true);
    return mesh;
}

PxConvexMesh* PxPhysics::createConvexMesh(PxInputStream& stream)
{
    auto* mesh = new PxConvexMesh;
    const char* failure = nullptr;
    PxU32 header[4];
    for (PxU32& word : header)
        if (failure == nullptr && !KitReadWord(stream, word))
            failure = "the header is cut short";
    PxReal inflation = 0.0f;
    if (failure == nullptr)
        std::memcpy(&inflation, &header[2], sizeof(inflation));
    if (failure != nullptr)
    {
    }
    else if (header[0] != kKitConvexMeshMagic || header[1] != kKitCookedVersion)
        failure = "the data is not a cooked convex mesh of this version";
    else if (!(inflation >= 0.0f) || !std::isfinite(inflation) || header[3] < 4 || header[3] > kKitMaxConvexVertices)
        failure = "the inflation or the vertex count is out of range";
    else if (!KitReadArray(stream, mesh->mVertices, header[3]))
        failure = "the data is cut short";
    else if (!std::all_of(mesh->mVertices.begin(), mesh->mVertices.end(), KitFinite))
        failure = "a vertex is not finite";
    if (failure != nullptr)
    {
        mFoundation->report(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "createConvexMesh: %s", failure);
        mesh->releaseReference();
        return nullptr;
    }
    mesh->mInflation = inflation;
    mesh->mBounds = KitBoundsOf(mesh->mVertices);
    return mesh;
}

// ---- Geometry queries -----------------------------------------------------------

PxBounds3 PxGeometryQuery::getWorldBounds(const PxGeometry& geometry, const PxTransform& pose, PxReal inflation)
{
    PxVec3 extents;
    switch (geometry.getType())
    {
    case PxGeometryType::eBOX:
    {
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
    if (maxHits == 0 || hits == nullptr)
        return 0;
    // The ray is cut just past the shape's far side, for precision.
    const PxBounds3 bounds = getWorldBounds(geometry, pose, 1.0f);
    const PxVec3 center = (bounds.minimum + bounds.maximum) * 0.5f;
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
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
        {
            triangle = result.m_localShapeInfo != nullptr ? result.m_localShapeInfo->m_triangleIndex : -1;
            return ClosestRayResultCallback::addSingleResult(result, normalInWorldSpace);
        }
        int triangle = -1;
    } callback(from, to);
    callback.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    if ((hitFlags & PxHitFlag::eMESH_BOTH_SIDES) == 0)
        callback.m_flags |= btTriangleRaycastCallback::kF_FilterBackfaces;
    btTransform fromTransform, toTransform;
    fromTransform.setIdentity();
    fromTransform.setOrigin(from);
    toTransform.setIdentity();
    toTransform.setOrigin(to);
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
        shape.setMargin(0.0f);
        btVoronoiSimplexSolver simplex;
        btGjkEpaPenetrationDepthSolver depthSolver;
        btGjkPairDetector detector(&m_Convex, &shape, &simplex, &depthSolver);
        btDiscreteCollisionDetectorInterface::ClosestPointInput input;
        input.m_transformA = m_ConvexPose;
        input.m_transformB = m_MeshPose;
        btPointCollector closest;
        detector.getClosestPoints(input, closest, nullptr);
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
    convex.getAabb(meshPose.inverse() * from, lo, hi);
    KitTriangleOverlap overlap(convex, from, meshPose);
    mesh.processAllTriangles(&overlap, lo, hi);
    if (overlap.found)
    {
        sweepHit.position = FromBt(overlap.point);
        sweepHit.normal = FromBt(overlap.normal);
        const bool mtd = (hitFlags & PxHitFlag::eMTD) != 0 && (hitFlags & PxHitFlag::eDISTANCE) == 0;
        sweepHit.distance = mtd ? overlap.depth : 0.0f;
        return true;
    }
    if (!(distance > 0.0f))
        return false;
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
            simplex.reset();
            btGjkConvexCast cast(convex0, convex1, &simplex);
            btConvexCast::CastResult castResult;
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
    delete shape0;
    delete shape1;
    return result;
}

// ---- Mass -----------------------------------------------------------------------

bool PxRigidBodyExt::setMassAndUpdateInertia(PxRigidDynamic& body, PxReal mass, const PxVec3* massLocalPose,
                                             bool includeNonSimShapes)
{
    struct Part
    {
        PxReal volume;
        PxTransform pose;
        btMatrix3x3 unitInertia; // per unit mass, about the part's own centre
    };
    std::vector<Part> parts;
    PxReal totalVolume = 0.0f;
    PxShape* shapes[1];
    for (PxU32 i = 0; body.getShapes(shapes, 1, i) == 1; ++i)
    {
        PxShape* shape = shapes[0];
        if (!includeNonSimShapes && !(shape->getFlags() & PxShapeFlag::eSIMULATION_SHAPE))
            continue;
        Part part{0.0f, shape->getLocalPose(), btMatrix3x3::getIdentity()};
        PxBoxGeometry box;
        PxSphereGeometry sphere;
        if (shape->getBoxGeometry(box))
        {
            const PxVec3 h = box.halfExtents;
            part.volume = 8.0f * h.x * h.y * h.z;
            part.unitInertia =
                btMatrix3x3(btScalar((h.y * h.y + h.z * h.z) / 3.0f), 0, 0, 0, btScalar((h.x * h.x + h.z * h.z) / 3.0f),
                            0, 0, 0, btScalar((h.x * h.x + h.y * h.y) / 3.0f));
        }
        else if (PxConvexMeshGeometry convex; shape->getConvexMeshGeometry(convex) && convex.convexMesh != nullptr)
        {
            // A hull weighs as the box of its scaled bounds, centred on them.
            const PxBounds3 b =
                KitMeshWorldBounds(convex.convexMesh->getLocalBounds(), convex.scale.scale, PxTransform());
            const PxVec3 h = (b.maximum - b.minimum) * 0.5f;
            part.pose = part.pose * PxTransform((b.minimum + b.maximum) * 0.5f);
            part.volume = 8.0f * h.x * h.y * h.z;
            part.unitInertia =
                btMatrix3x3(btScalar((h.y * h.y + h.z * h.z) / 3.0f), 0, 0, 0, btScalar((h.x * h.x + h.z * h.z) / 3.0f),
                            0, 0, 0, btScalar((h.x * h.x + h.y * h.y) / 3.0f));
        }
        else if (shape->getSphereGeometry(sphere))
        {
            const PxReal r = sphere.radius;
            part.volume = 4.0f / 3.0f * 3.14159265f * r * r * r;
            const btScalar moment = 0.4f * r * r;
            part.unitInertia = btMatrix3x3(moment, 0, 0, 0, moment, 0, 0, 0, moment);
        }
        else
        {
            continue;
        }
        totalVolume += part.volume;
        parts.push_back(part);
    }
    if (parts.empty() || !(totalVolume > 0.0f) || !(mass > 0.0f))
        return false;
    PxVec3 center;
    if (massLocalPose != nullptr)
    {
        center = *massLocalPose;
    }
    else
    {
        for (const Part& part : parts)
            center = center + part.pose.p * (part.volume / totalVolume);
    }
    btMatrix3x3 inertia(0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (const Part& part : parts)
    {
        const btScalar m = mass * part.volume / totalVolume;
        const btMatrix3x3 r(ToBt(part.pose.q));
        btMatrix3x3 own = r * part.unitInertia * r.transpose();
        const btVector3 d = ToBt(part.pose.p - center);
        const btScalar dd = d.length2();
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                own[a][b] = own[a][b] * m + m * ((a == b ? dd : 0.0f) - d[a] * d[b]);
        inertia = btMatrix3x3(inertia[0][0] + own[0][0], inertia[0][1] + own[0][1], inertia[0][2] + own[0][2],
                              inertia[1][0] + own[1][0], inertia[1][1] + own[1][1], inertia[1][2] + own[1][2],
                              inertia[2][0] + own[2][0], inertia[2][1] + own[2][1], inertia[2][2] + own[2][2]);
    }
    btMatrix3x3 rotation;
    inertia.diagonalize(rotation, 1e-6f, 20);
    btQuaternion q;
    rotation.getRotation(q);
    body.setMass(mass);
    body.setMassSpaceInertiaTensor(PxVec3(inertia[0][0], inertia[1][1], inertia[2][2]));
    body.setCMassLocalPose(PxTransform(center, FromBt(q)));
    return true;
}
} // namespace physx
