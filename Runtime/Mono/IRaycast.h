#pragma once
// The raycast module interface: how cameras, lens flares and particles reach
// the scene queries without naming the physics classes. Declared here below
// its users; owner: the physics module (Runtime/physics), whose manager
// installs it at start-up (ModuleRegistry::Raycast). Null without physics;
// callers test for that. Main thread only.
#include <cstdint>
#include <vector>

#include "Runtime/Mono/RaycastHit.h"

class GameObject;

// Particle sweep output.
struct ParticleCollisionHit
{
    int32_t particleIndex = 0;
    Vector3f start;
    Vector3f direction;
    Vector3f normal;
    Vector3f position;
    int32_t colliderInstanceID = 0;
    int32_t rigidbodyInstanceID = 0;
};

// Four particles in structure-of-arrays lanes.
struct CollisionQueryBatch
{
    int32_t indices[4];
    float startX[4], startY[4], startZ[4];
    float endX[4], endY[4], endZ[4];
    float radius[4];
};

// Four particles of an any-hit test: the sweep lanes (indices not read) and
// one result per lane, 1 for a hit and 0 for none.
struct TriggerQueryBatch
{
    CollisionQueryBatch sweep;
    int32_t results[4];
};

namespace Velto
{
class Component;
}

class IRaycast
{
public:
    virtual ~IRaycast() = default;
    // The closest sphere-sweep hit of every particle; nothing when
    // maxColliderCount < 1.
    virtual void SweepParticles(const CollisionQueryBatch* batches, int32_t particleCount,
                                std::vector<ParticleCollisionHit>& hits, int32_t layerMask, bool includeDynamic,
                                int32_t maxColliderCount, int32_t triggerInteraction, bool acceptInitialOverlaps) = 0;
    // Whether each lane's sphere sweep touches any of the given colliders
    // (triggers included; inactive or shapeless ones skipped). Batches near
    // no collider keep their result lanes as they were.
    virtual void TestParticles(TriggerQueryBatch* batches, size_t batchCount, Velto::Component* const* colliders,
                               int32_t colliderCount) = 0;
    virtual bool Raycast(const PhysicsRay& ray, int32_t layerMask, int32_t triggerInteraction, RaycastHit& hit,
                         float maxDistance) = 0;
    // Every hit, in the kit's order, appended to hits.
    virtual void RaycastAll(const PhysicsRay& ray, int32_t layerMask, int32_t triggerInteraction,
                            std::vector<RaycastHit>& hits, float maxDistance) = 0;
    // The game object of the hit collider's body, else of the collider; null
    // without a collider.
    virtual GameObject* GetHitGameObject(const RaycastHit& hit) const = 0;
};
