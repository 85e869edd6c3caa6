#pragma once
// PhysXRaycast: the scene queries over the physics manager's kit scene, and
// the query filter every query of the engine uses (layer mask, trigger
// interaction, bodies that do not detect collisions). Main thread only; the
// multi-hit queries share the manager's scratch buffers and must not nest.
#include "Platform/physx/PxPhysicsKit.h"
#include "Runtime/Mono/IRaycast.h"

class Collider;

// The engine's query filter: pre-filter by trigger flag, body, ignore list
// and layer mask; post-filter drops hits at distance 0 (a query that starts
// inside a shape does not report that shape).
class CastFilter : public physx::PxQueryFilterCallback
{
public:
    CastFilter(physx::PxQueryHitType::Enum hitType, int32_t layerMask, int32_t triggerInteraction);
    physx::PxQueryHitType::Enum preFilter(const physx::PxFilterData& filterData, const physx::PxShape* shape,
                                          const physx::PxRigidActor* actor, physx::PxU16& queryFlags) override;
    physx::PxQueryHitType::Enum postFilter(const physx::PxFilterData& filterData,
                                           const physx::PxQueryHit& hit) override;

protected:
    physx::PxQueryHitType::Enum m_HitType;
    const physx::PxRigidActor* m_IgnoredActor = nullptr;
    int32_t m_LayerMask;
    bool m_HitTriggers;
};

class PhysXRaycast : public IRaycast
{
public:
    void SweepParticles(const CollisionQueryBatch* batches, int32_t particleCount,
                        std::vector<ParticleCollisionHit>& hits, int32_t layerMask, bool includeDynamic,
                        int32_t maxColliderCount, int32_t triggerInteraction, bool acceptInitialOverlaps) override;
    void TestParticles(TriggerQueryBatch* batches, size_t batchCount, Velto::Component* const* colliders,
                       int32_t colliderCount) override;
    bool Raycast(const PhysicsRay& ray, int32_t layerMask, int32_t triggerInteraction, RaycastHit& hit,
                 float maxDistance) override;
    void RaycastAll(const PhysicsRay& ray, int32_t layerMask, int32_t triggerInteraction, std::vector<RaycastHit>& hits,
                    float maxDistance) override;
    GameObject* GetHitGameObject(const RaycastHit& hit) const override;

    bool RaycastTest(const PhysicsRay& ray, int32_t layerMask, int32_t triggerInteraction, float maxDistance);
    // The manager's result array, emptied and filled.
    const std::vector<RaycastHit>& RaycastAllToBuffer(const PhysicsRay& ray, int32_t layerMask,
                                                      int32_t triggerInteraction, float maxDistance);
    static void FillRaycastHit(const physx::PxRaycastHit& kitHit, RaycastHit& hit);
    static float LimitDistance(float maxDistance);
};

PhysXRaycast* GetPhysXRaycast();
