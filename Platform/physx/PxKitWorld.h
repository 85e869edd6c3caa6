#pragma once
// The scene's Bullet side: the actor and scene records behind the kit's
// classes, the pair filter and the dynamics world that collects the step's
// events. Included only by the kit's own files.
#include "Platform/physx/PxKitShared.h"

namespace physx
{

struct PxKitActorData
{
    btCollisionObject* object = nullptr; // a btRigidBody for dynamic actors
    btCompoundShape* compound = nullptr;
    PxTransform pose;
};

class KitDynamicsWorld;

inline PxReal KitCombineValues(int mode, PxReal a, PxReal b)
{
    switch (mode)
    {
    case PxCombineMode::eMIN:
        return a < b ? a : b;
    case PxCombineMode::eMULTIPLY:
        return a * b;
    case PxCombineMode::eMAX:
        return a > b ? a : b;
    default:
        return (a + b) * 0.5f;
    }
}

// The pair's mode: the higher of the two, an unknown mode counting as average.
inline int KitCombineMode(int a, int b)
{
    const int mode = a > b ? a : b;
    return mode >= 0 && mode < PxCombineMode::eN_VALUES ? mode : PxCombineMode::eAVERAGE;
}

// Sliding speed above which a contact takes the dynamic friction of its
// materials; below it the contact sticks with the static one.
constexpr PxReal kKitStickingSpeed = 0.05f;

inline btVector3 KitVelocityAt(const btCollisionObject* object, const btVector3& point)
{
    const btRigidBody* body = btRigidBody::upcast(object);
    if (body == nullptr)
        return btVector3(0, 0, 0);
    return body->getVelocityInLocalPoint(point - body->getCenterOfMassPosition());
}

// The friction and restitution the solver gives one contact point, from the
// two shapes' materials, each step anew (a material may change meanwhile).
// Bullet has one friction coefficient: a sliding point takes the dynamic
// friction, a resting one the static friction.
inline void KitCombineMaterials(const btPersistentManifold& manifold, btManifoldPoint& point, PxShape* s0, PxShape* s1)
{
    PxMaterial* m0 = nullptr;
    PxMaterial* m1 = nullptr;
    if (s0->getMaterials(&m0, 1) != 1 || s1->getMaterials(&m1, 1) != 1)
        return;
    const btVector3 relative = KitVelocityAt(manifold.getBody0(), point.getPositionWorldOnA()) -
                               KitVelocityAt(manifold.getBody1(), point.getPositionWorldOnB());
    const btVector3& normal = point.m_normalWorldOnB;
    const btVector3 tangential = relative - normal * relative.dot(normal);
    const bool sliding = tangential.length2() > kKitStickingSpeed * kKitStickingSpeed;
    const int frictionMode = KitCombineMode(m0->getFrictionCombineMode(), m1->getFrictionCombineMode());
    point.m_combinedFriction = sliding
                                   ? KitCombineValues(frictionMode, m0->getDynamicFriction(), m1->getDynamicFriction())
                                   : KitCombineValues(frictionMode, m0->getStaticFriction(), m1->getStaticFriction());
    point.m_combinedRestitution =
        KitCombineValues(KitCombineMode(m0->getRestitutionCombineMode(), m1->getRestitutionCombineMode()),
                         m0->getRestitution(), m1->getRestitution());
}

inline bool KitHasTriggerShape(const btCollisionObject* object)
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

inline bool KitIsFixedActor(const PxRigidActor* actor)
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

inline void KitNearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info)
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
        // A manifold's points mostly name one pair: its entry is looked up
        // once (the entry stays put while a pass over the points runs).
        if (m_LastFilter == nullptr || m_LastFilterKey.a != key.a || m_LastFilterKey.b != key.b)
        {
            m_LastFilter = &m_Data.filters[key];
            m_LastFilterKey = key;
        }
        KitPairFilter& filter = *m_LastFilter;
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
        m_LastFilter = nullptr;
        const int count = m_Data.dispatcher->getNumManifolds();
        for (int i = 0; i < count; ++i)
        {
            btPersistentManifold* manifold = m_Data.dispatcher->getManifoldByIndexInternal(i);
            if (manifold->getNumContacts() == 0)
                continue;
            const KitLoneShape lone0(manifold->getBody0());
            const KitLoneShape lone1(manifold->getBody1());
            for (int j = manifold->getNumContacts() - 1; j >= 0; --j)
            {
                btManifoldPoint& point = manifold->getContactPoint(j);
                PxShape* s0 = lone0.Names(point.m_partId0) ? lone0.shape
                                                           : ShapeOfPoint(manifold->getBody0(), point.m_partId0,
                                                                          point.m_index0, point.getPositionWorldOnA());
                PxShape* s1 = lone1.Names(point.m_partId1) ? lone1.shape
                                                           : ShapeOfPoint(manifold->getBody1(), point.m_partId1,
                                                                          point.m_index1, point.getPositionWorldOnB());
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
                else
                    KitCombineMaterials(manifold, point, s0, s1);
            });
    }

    // The points left after solving, with their impulses.
    void CollectContacts()
    {
        KitTouch* lastTouch = nullptr;
        KitPairKey lastKey{};
        ForEachPoint(
            [&](btPersistentManifold&, int, btManifoldPoint& point, PxShape* s0, PxShape* s1)
            {
                if (point.getDistance() > s0->getContactOffset() + s1->getContactOffset())
                    return;
                const KitPairFilter& filter = FilterOf(s0, s1);
                const KitPairKey key = MakePairKey(s0, s1);
                if (lastTouch == nullptr || lastKey.a != key.a || lastKey.b != key.b)
                {
                    lastTouch = &m_Data.stepTouching[key];
                    lastKey = key;
                }
                KitTouch& touch = *lastTouch;
                if (touch.shape0 == nullptr)
                {
                    touch.shape0 = s0;
                    touch.shape1 = s1;
                    touch.pairFlags = filter.pairFlags;
                }
                // Only a pair reported as found or persisting hands its points
                // on (fetchResults); the others keep none.
                if ((touch.pairFlags & (PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_PERSISTS)) == 0)
                    return;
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

    // An object whose collision shape is its actor's lone shape: every point
    // on it lies on that shape, found once per manifold. Only a triangle mesh
    // names a part (ShapeOfPoint); a part on any other shape names nothing.
    struct KitLoneShape
    {
        explicit KitLoneShape(const btCollisionObject* object)
        {
            if (object->getCollisionShape()->getShapeType() == COMPOUND_SHAPE_PROXYTYPE)
                return;
            shape = ShapeOfChild(object, 0);
            mesh = shape != nullptr && shape->getGeometryType() == PxGeometryType::eTRIANGLEMESH;
            known = true;
        }
        bool Names(int part) const { return known && (part < 0 || mesh); }
        PxShape* shape = nullptr;
        bool mesh = false;
        bool known = false;
    };

    PxKitSceneData& m_Data;
    PxSimulationFilterShader m_Shader;
    KitPairFilter* m_LastFilter = nullptr;
    KitPairKey m_LastFilterKey{};
};

// Lists every touching pair under both its actors. The lists of actors are
// kept (emptied) from one step to the next, so a scene at rest allocates
// nothing here; an actor's list goes when the actor leaves the scene.
inline void IndexTouchingPairs(PxKitSceneData& scene)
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
inline void KitWakeBodiesTouching(const PxKitSceneData& scene, const PxRigidActor* actor)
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
} // namespace physx
