#pragma once
// Collisions of particles with up to six planes or with the colliders of the
// physics world: the particle is moved back to its contact point, reflected
// with bounce and dampening, loses lifetime, can die by speed, fires the
// collision sub-emitters and, on request, records an event that the component
// delivers as "OnParticleCollision".
//
// PrepareUpdate runs on the main thread before the system's job (it resolves
// the plane transforms); everything else runs inside the job. World queries
// at quality 1 and above sweep a rotating window of particles per update and
// answer the rest from a cache of earlier hits.
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "Runtime/math/Random.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/particles/MinMaxCurve.h"
#include "Runtime/particles/ParticleSystemModule.h"
#include "Runtime/serialize/BitField.h"

class ParticleArrays;
class Transform;
struct CollisionQueryBatch;
struct ParticleSystemUpdateContext;

// One plane of one update: normal · x + distance = 0 on the plane.
struct CollisionPlane
{
    Vector3f normal;
    float distance;
    int32_t instanceID;
};

// One hit of a pass: in the plane test the particle's position and total
// velocity; in the world test the sweep's start and direction (world space).
// The normal and the contact point are in simulation space.
struct CollisionHit
{
    uint32_t particleIndex;
    Vector3f position;
    Vector3f velocity;
    Vector3f normal;
    Vector3f hitPosition;
    int32_t colliderInstanceID;
    int32_t receiverInstanceID;
};

// A lane past the end of a query's range: the range's end index and a copy
// of the group's first lane, which the query services skip.
void FillSpareSweepLane(CollisionQueryBatch& batch, int lane, int32_t endIndex);

// The hits of earlier world queries by cell and direction of travel.
class WorldCollisionCache
{
public:
    struct Entry
    {
        Vector3f normal;
        Vector3f hitPosition;
        int32_t colliderInstanceID;
        int32_t receiverInstanceID;
    };

    WorldCollisionCache();
    // The key of a world position and a direction, with cells of voxelSize
    // (four times as tall).
    static uint64_t Key(const Vector3f& position, const Vector3f& direction, float voxelSize);
    void Insert(uint64_t key, const Entry& entry) { m_Entries[key] = entry; }
    const Entry* Find(uint64_t key) const;
    size_t size() const { return m_Entries.size(); }

private:
    std::unordered_map<uint64_t, Entry> m_Entries;
};

class CollisionModule : public ParticleSystemModule
{
public:
    CollisionModule();
    ~CollisionModule() override;
    CollisionModule(const CollisionModule&) = delete;
    CollisionModule& operator=(const CollisionModule&) = delete;

    // The settings' defaults; the planes and the cache stay.
    void Reset();
    void Validate();
    void SeedRandom(const class ParticleSystemMainSettings& settings);
    template <typename TTransfer>
    void Transfer(TTransfer& transfer);

    // Main thread: creates the cache when world collision caches, and fills
    // the context's plane list in world space.
    void PrepareUpdate(ParticleSystemUpdateContext& context);
    // In the job, before the first step: the planes into simulation space.
    void PlanesToLocal(ParticleSystemUpdateContext& context) const;
    // The post pass over [first, count).
    void Update(ParticleSystemUpdateContext& context, ParticleArrays& particles, size_t first, const float (&dt)[4]);

    const WorldCollisionCache* Cache() const { return m_Cache; }

    int32_t type, collisionMode;
    PPtr<Transform> planes[6];
    MinMaxCurve m_Dampen, m_Bounce, m_EnergyLossOnCollision;
    float minKillSpeed, maxKillSpeed, radiusScale;
    BitField collidesWith;
    int32_t maxCollisionShapes, quality;
    float voxelSize;
    bool collisionMessages, collidesWithDynamic, interiorCollisions;
    RandomLanes m_Random;

private:
    // The hits of [first, count): the planes, or the physics world.
    void FindCollisions(ParticleSystemUpdateContext& context, const ParticleArrays& p, size_t first, size_t windowStart,
                        const float (&dt)[4], std::vector<CollisionHit>& hits);
    void TestPlanes(const ParticleSystemUpdateContext& context, const ParticleArrays& p, size_t first,
                    std::vector<CollisionHit>& hits) const;
    void QueryWorld(ParticleSystemUpdateContext& context, const ParticleArrays& p, size_t first, size_t windowStart,
                    const float (&dt)[4], std::vector<CollisionHit>& hits);
    void LookupCache(const ParticleSystemUpdateContext& context, const ParticleArrays& p, size_t from, size_t to,
                     const float (&dt)[4], std::vector<CollisionHit>& hits) const;
    void Respond(ParticleSystemUpdateContext& context, ParticleArrays& p, std::vector<CollisionHit>& hits,
                 const float (&dt)[4]);

    WorldCollisionCache* m_Cache = nullptr;
};

VELTO_STRUCT_SERIALIZE_TRAITS(CollisionModule, "CollisionModule")

template <typename TTransfer>
void TransferValue(TTransfer& transfer, CollisionModule& module)
{
    module.Transfer(transfer);
}

extern template void CollisionModule::Transfer(TypeTreeBuilder&);
extern template void CollisionModule::Transfer(DirectBinaryRead&);
extern template void CollisionModule::Transfer(SwappedBinaryRead&);
extern template void CollisionModule::Transfer(DirectBinaryWrite&);
extern template void CollisionModule::Transfer(TolerantBinaryRead&);
extern template void CollisionModule::Transfer(IDRemapTransfer&);
