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
namespace
{
constexpr int kSceneContactPoolSize = 1024;
} // namespace

// ---- Scene --------------------------------------------------------------------

PxScene::PxScene(PxPhysics& physics, const PxSceneDesc& desc)
    : mPhysics(&physics)
    , mData(new PxKitSceneData)
    , mGravity(desc.gravity)
    , mFilterShader(desc.filterShader)
    , mTaskManager(desc.cpuDispatcher)
{
    // The library's default pools (4,096 contact manifolds and as many
    // collision algorithms) are written through when built, several megabytes
    // every start pays for and every exit hands back. A scene rarely holds a
    // thousand touching pairs; beyond the pools the dispatcher allocates from
    // the heap, so a larger scene still works.
    btDefaultCollisionConstructionInfo construction;
    construction.m_defaultMaxPersistentManifoldPoolSize = kSceneContactPoolSize;
    construction.m_defaultMaxCollisionAlgorithmPoolSize = kSceneContactPoolSize;
    mData->configuration = new btDefaultCollisionConfiguration(construction);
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
    // A contact closing slower than the bounce threshold does not bounce.
    mData->world->getSolverInfo().m_restitutionVelocityThreshold = mBounceThreshold;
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

    // Both maps are in key order: each walk keeps its place in the other map
    // instead of searching it for every pair.
    std::map<KitPairKey, KitTouch>& now = mData->stepTouching;
    auto before = mData->touching.begin();
    for (auto& [key, touch] : now)
    {
        while (before != mData->touching.end() && before->first < key)
            ++before;
        const bool wasTouching = before != mData->touching.end() && !(key < before->first);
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
    auto next = now.begin();
    for (auto& [key, touch] : mData->touching)
    {
        while (next != now.end() && next->first < key)
            ++next;
        if (next != now.end() && !(key < next->first))
            continue;
        if (!awake(touch.shape0->getActor()) && !awake(touch.shape1->getActor()))
        {
            // Placed just before the next pair of the step, where the walk
            // has passed already.
            now.emplace_hint(next, key, touch);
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

} // namespace physx
