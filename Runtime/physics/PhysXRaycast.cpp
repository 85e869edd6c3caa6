/*
 * Answers ray queries against the physics scene and sweeps particles, four lanes to a batch, as
 * spheres against colliders. Ray queries pass a CastFilter to the kit scene and, where details are
 * wanted, convert the kit's hits to RaycastHit records. Particle queries first gather candidate
 * shapes for one box around the whole set, then sweep each lane against the candidates whose
 * bounds touch that lane's own box. SweepParticles gets its candidates from a scene overlap,
 * TestParticles from the caller's collider list. RaycastAllToBuffer returns the manager's shared
 * array, so results must be used or copied before the next such call.
 */
#include "Runtime/physics/PhysXRaycast.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/objects/GameObject.h"
#include "Runtime/physics/Collider.h"
#include "Runtime/physics/PhysicsManager.h"
#include "Runtime/physics/Rigidbody.h"

namespace
{
// Absolute margin in world units, added to candidate bounds and to the region around all lanes so
// that rounding does not drop a shape that just touches.
constexpr float kPhysXRaycastEpsilon = 0.00001f;

// An explicit collide or ignore wins. Any other value falls back to the manager's setting, and to
// hitting triggers when there is no manager.
bool PhysXRaycastHitsTriggers(int32_t triggerInteraction)
{
    if (triggerInteraction == kQueryTriggerCollide)
        return true;
    if (triggerInteraction == kQueryTriggerIgnore)
        return false;
    const PhysicsManager* manager = GetPhysicsManager();
    return manager == nullptr || manager->m_QueriesHitTriggers;
}

physx::PxU16 PhysXRaycastHitFlags()
{
    // eUV is requested because the callers copy u and v into textureCoord after the query.
    physx::PxU16 flags =
        physx::PxHitFlag::ePOSITION | physx::PxHitFlag::eNORMAL | physx::PxHitFlag::eDISTANCE | physx::PxHitFlag::eUV;
    const PhysicsManager* manager = GetPhysicsManager();
    if (manager != nullptr && manager->m_QueriesHitBackfaces)
        flags |= physx::PxHitFlag::eMESH_BOTH_SIDES;
    return flags;
}

// The two filter flags are what make the kit call CastFilter::preFilter and postFilter; without
// them the filter passed to a query would have no effect.
constexpr physx::PxU16 kPhysXRaycastQueryFlags = physx::PxQueryFlag::eSTATIC | physx::PxQueryFlag::eDYNAMIC |
                                                 physx::PxQueryFlag::ePREFILTER | physx::PxQueryFlag::ePOSTFILTER;

// Boxes that merely touch count as overlapping: a maximum of 1 against a minimum of 1 passes. The
// sweeps rely on this as a cheap test before the exact one.
bool BoundsOverlap(const physx::PxBounds3& a, const physx::PxBounds3& b)
{
    return !(a.minimum.x > b.maximum.x || a.maximum.x < b.minimum.x || a.minimum.y > b.maximum.y ||
             a.maximum.y < b.minimum.y || a.minimum.z > b.maximum.z || a.maximum.z < b.minimum.z);
}

// A shape the particle queries sweep against, with its pose and its world
// bounds grown by the query epsilon.
struct SweepCandidate
{
    physx::PxShape* shape;
    physx::PxTransform pose;
    physx::PxBounds3 bounds;
};

// Takes the pose once, so that the bounds and the later sweeps agree on where the shape is. The
// candidate is a snapshot and goes stale when the shape moves.
SweepCandidate MakeSweepCandidate(physx::PxShape* shape)
{
    const physx::PxTransform pose = shape->worldPose();
    // An inflation of 1.0 leaves the bounds unscaled; the margin is added below as a fixed
    // distance, so it does not depend on the size of the shape.
    physx::PxBounds3 bounds = physx::PxGeometryQuery::getWorldBounds(shape->getGeometry().any(), pose, 1.0f);
    const physx::PxVec3 e(kPhysXRaycastEpsilon, kPhysXRaycastEpsilon, kPhysXRaycastEpsilon);
    bounds.minimum = bounds.minimum - e;
    bounds.maximum = bounds.maximum + e;
    return {shape, pose, bounds};
}

// The particle sweep's candidates: the shapes of the broadphase in the box
// (static ones, and dynamic ones when asked), filtered as every query is;
// at most maxColliderCount.
std::vector<SweepCandidate> CollectCollidersInBox(physx::PxScene& scene, const physx::PxVec3& center,
                                                  const physx::PxVec3& half, int32_t layerMask, bool includeDynamic,
                                                  int32_t maxColliderCount, int32_t triggerInteraction);

// The nearest non-trigger hit of a sphere swept from start along direction
// over length, among the candidates whose bounds touch the lane box; fills
// the record's hit fields (not its particle index). False without a hit.
bool ClosestSphereSweep(const physx::PxVec3& start, const physx::PxVec3& direction, const physx::PxBounds3& laneBox,
                        const std::vector<SweepCandidate>& candidates, float length, float radius,
                        bool acceptInitialOverlaps, ParticleCollisionHit& record)
{
    // Infinity doubles as the "no hit yet" mark that the return value tests. The record is written
    // just for accepted hits, so it keeps its old content when the result is false.
    float best = std::numeric_limits<float>::infinity();
    for (const SweepCandidate& candidate : candidates)
    {
        if (!BoundsOverlap(candidate.bounds, laneBox))
            continue;
        physx::PxSweepHit hit;
        // eMTD asks the kit for penetration data when the sphere already overlaps the shape at the
        // start; such hits come back with a distance of zero or less.
        physx::PxU16 flags = physx::PxHitFlag::ePOSITION | physx::PxHitFlag::eNORMAL | physx::PxHitFlag::eMTD;
        if (!acceptInitialOverlaps)
            flags |= physx::PxHitFlag::eDISTANCE;
        if (!physx::PxGeometryQuery::sweep(direction, length, physx::PxSphereGeometry(radius),
                                           physx::PxTransform(start), candidate.shape->getGeometry().any(),
                                           candidate.pose, hit, flags))
            continue;
        // Hits ahead of the start pass in both modes. With initial overlaps accepted, a
        // penetration of less than one unit passes too: a distance of -0.25 is kept, -1.5 is
        // skipped. Without them, both are skipped.
        if (!(hit.distance > 0.0f || (acceptInitialOverlaps && hit.distance > -1.0f)))
            continue;
        // Hits are ranked by the squared distance from the start to the contact point, not by the
        // distance swept. On a tie the earlier candidate stays.
        const float d2 = (hit.position - start).magnitudeSquared();
        if (!(d2 < best))
            continue;
        // userData must hold a Collider pointer, since the cast from void* is unchecked. Triggers
        // are rejected before best is updated, so a near trigger does not hide a solid collider
        // behind it.
        auto* collider = static_cast<Collider*>(candidate.shape->userData);
        if (collider == nullptr || (collider->SupportsTrigger() && collider->GetIsTrigger()))
            continue;
        record.start = FromKit(start);
        record.direction = FromKit(direction);
        record.colliderInstanceID = collider->GetInstanceID();
        Rigidbody* body = collider->GetAttachedRigidbody();
        // A collider without a body reports its own ID here, so the field is filled for static
        // geometry too.
        record.rigidbodyInstanceID = body != nullptr ? body->GetInstanceID() : collider->GetInstanceID();
        physx::PxVec3 normal = hit.normal;
        // For an initial overlap the kit's normal is replaced by the direction from the contact to
        // the sphere's centre, which pushes the particle back out. If the two points coincide
        // there is no such direction, and straight up is used.
        if (!(hit.distance > 0.0f))
        {
            const physx::PxVec3 away = start - hit.position;
            const float awayLength = away.magnitude();
            normal = awayLength > 0.00001f ? away * (1.0f / awayLength) : physx::PxVec3(0.0f, 1.0f, 0.0f);
        }
        record.normal = FromKit(normal);
        // Gives the sphere's centre at the contact, lifted by a tiny gap so that it does not rest
        // exactly on the surface. With a contact at y = 0, a normal pointing up and radius 0.5, y
        // becomes 0.500001.
        record.position = FromKit(hit.position + normal * (radius + 0.000001f));
        best = d2;
    }
    return std::isfinite(best);
}

// 1 when a sphere swept from start hits any candidate whose bounds touch the
// lane box (triggers included), else 0.
int32_t AnySphereHit(const physx::PxVec3& start, const physx::PxVec3& direction, const physx::PxBounds3& laneBox,
                     const std::vector<SweepCandidate>& candidates, float length, float radius)
{
    // The first hit ends the search, because the caller needs a yes or no and not the nearest
    // shape. The hit's distance is not examined and no detail flags are requested.
    for (const SweepCandidate& candidate : candidates)
    {
        if (!BoundsOverlap(candidate.bounds, laneBox))
            continue;
        physx::PxSweepHit hit;
        if (physx::PxGeometryQuery::sweep(direction, length, physx::PxSphereGeometry(radius), physx::PxTransform(start),
                                          candidate.shape->getGeometry().any(), candidate.pose, hit, 0))
            return 1;
    }
    return 0;
}

// Hands the kit's touches over to the manager's result array as they come.
class RaycastCallback : public physx::PxRaycastCallback
{
public:
    // Both the buffer and the results vector belong to the caller and must outlive the query, as
    // the callback keeps references to them.
    RaycastCallback(physx::PxRaycastHit* buffer, physx::PxU32 size, std::vector<RaycastHit>& results)
        : physx::PxRaycastCallback(buffer, size)
        , m_Results(results)
    {
    }
    // The kit calls this whenever its buffer is full and again for the remainder, so one ray can
    // produce several calls. Entries are appended in the order they arrive, without sorting by
    // distance.
    bool processTouches(const physx::PxRaycastHit* buffer, physx::PxU32 count) override
    {
        for (physx::PxU32 i = 0; i < count; ++i)
        {
            RaycastHit hit;
            PhysXRaycast::FillRaycastHit(buffer[i], hit);
            // FillRaycastHit does not set textureCoord, so each caller that wants it copies it
            // separately.
            hit.textureCoord = Vector2f(buffer[i].u, buffer[i].v);
            m_Results.push_back(hit);
        }
        // Returning true lets the query go on; false would end it after this batch.
        return true;
    }

private:
    std::vector<RaycastHit>& m_Results;
};
} // namespace

// The hit type decides what a query gathers: eBLOCK leaves the closest hit, eTOUCH reports every
// shape that passes. The trigger setting is resolved here once, so a change to the manager's
// setting does not affect a filter that already exists.
CastFilter::CastFilter(physx::PxQueryHitType::Enum hitType, int32_t layerMask, int32_t triggerInteraction)
    : m_HitType(hitType)
    , m_LayerMask(layerMask)
    , m_HitTriggers(PhysXRaycastHitsTriggers(triggerInteraction))
{
}

physx::PxQueryHitType::Enum CastFilter::preFilter(const physx::PxFilterData& filterData, const physx::PxShape* shape,
                                                  const physx::PxRigidActor* actor, physx::PxU16&)
{
    // m_IgnoredActor is null by default and then matches no actor; it is protected, so a derived
    // filter can set it.
    if (actor == m_IgnoredActor)
        return physx::PxQueryHitType::eNONE;
    if ((shape->getFlags() & physx::PxShapeFlag::eTRIGGER_SHAPE) && !m_HitTriggers)
        return physx::PxQueryHitType::eNONE;
    // The actor's userData is read as a Rigidbody. It may be null, in which case the
    // detect-collisions test is skipped.
    const auto* body = static_cast<const Rigidbody*>(actor->userData);
    if (body != nullptr && !body->GetDetectCollisions())
        return physx::PxQueryHitType::eNONE;
    const physx::PxFilterData shapeData = shape->getQueryFilterData();
    if (PhysicsManager::ShouldIgnoreColliderPair(filterData, shapeData))
        return physx::PxQueryHitType::eNONE;
    // The layer sits in the low byte of word0. The modulo keeps the shift below 32, beyond which
    // it would be undefined. A byte of 5 tests mask bit 1 << 5 = 32.
    const uint32_t layer = (shapeData.word0 & 0xFFu) % 32u;
    if ((static_cast<uint32_t>(m_LayerMask) & (1u << layer)) == 0)
        return physx::PxQueryHitType::eNONE;
    return m_HitType;
}

physx::PxQueryHitType::Enum CastFilter::postFilter(const physx::PxFilterData&, const physx::PxQueryHit& hit)
{
    // The cast needs a hit that carries a distance, as raycast and sweep hits do. Overlap hits
    // have none, which is why CollectCollidersInBox leaves ePOSTFILTER out of its flags.
    const auto& located = static_cast<const physx::PxLocationHit&>(hit);
    return located.distance > 0.0f ? m_HitType : physx::PxQueryHitType::eNONE;
}

// Replaces positive infinity, used by callers for "no limit", with the largest finite float. Other
// values pass through unchanged.
float PhysXRaycast::LimitDistance(float maxDistance)
{
    return maxDistance == std::numeric_limits<float>::infinity() ? std::numeric_limits<float>::max() : maxDistance;
}

void PhysXRaycast::FillRaycastHit(const physx::PxRaycastHit& kitHit, RaycastHit& hit)
{
    hit.collider = kitHit.shape != nullptr ? static_cast<Collider*>(kitHit.shape->userData) : nullptr;
    hit.point = FromKit(kitHit.position);
    hit.normal = FromKit(kitHit.normal);
    hit.distance = kitHit.distance;
    // A triangle-mesh hit names the source mesh's triangle through the remap table.
    hit.triangleIndex = -1;
    physx::PxTriangleMeshGeometry mesh;
    // Cooking can reorder triangles, so the kit's face index is translated: face 7 with a remap
    // entry of 2 gives triangle 2. Shapes that are not triangle meshes, and face indices outside
    // the mesh, keep -1.
    if (kitHit.shape != nullptr && kitHit.shape->getTriangleMeshGeometry(mesh) && mesh.triangleMesh != nullptr &&
        kitHit.faceIndex < mesh.triangleMesh->getNbTriangles())
        hit.triangleIndex = static_cast<int32_t>(mesh.triangleMesh->getTrianglesRemap()[kitHit.faceIndex]);
}

// Finds the closest blocking hit. When the result is false, because of a miss or a missing scene,
// hit is left as the caller passed it.
bool PhysXRaycast::Raycast(const PhysicsRay& ray, int32_t layerMask, int32_t triggerInteraction, RaycastHit& hit,
                           float maxDistance)
{
    physx::PxScene* scene = PhysicsManager::GetScene();
    if (scene == nullptr)
        return false;
    CastFilter filter(physx::PxQueryHitType::eBLOCK, layerMask, triggerInteraction);
    physx::PxRaycastBuffer buffer;
    physx::PxQueryFilterData filterData;
    filterData.flags = kPhysXRaycastQueryFlags;
    scene->raycast(ToKit(ray.origin), ToKit(ray.direction), LimitDistance(maxDistance), buffer, PhysXRaycastHitFlags(),
                   filterData, &filter);
    if (!buffer.hasBlock)
        return false;
    FillRaycastHit(buffer.block, hit);
    hit.textureCoord = Vector2f(buffer.block.u, buffer.block.v);
    return true;
}

bool PhysXRaycast::RaycastTest(const PhysicsRay& ray, int32_t layerMask, int32_t triggerInteraction, float maxDistance)
{
    physx::PxScene* scene = PhysicsManager::GetScene();
    if (scene == nullptr)
        return false;
    CastFilter filter(physx::PxQueryHitType::eBLOCK, layerMask, triggerInteraction);
    physx::PxRaycastBuffer buffer;
    physx::PxQueryFilterData filterData;
    // eANY_HIT lets the kit stop at the first blocking hit instead of looking for the closest,
    // which is enough for a yes or no answer.
    filterData.flags = kPhysXRaycastQueryFlags | physx::PxQueryFlag::eANY_HIT;
    scene->raycast(ToKit(ray.origin), ToKit(ray.direction), LimitDistance(maxDistance), buffer, 0, filterData, &filter);
    return buffer.hasBlock;
}

// The returned reference points into shared storage: the next call clears it, so keep a copy when
// the hits are needed longer. RaycastAll makes such a copy.
const std::vector<RaycastHit>& PhysXRaycast::RaycastAllToBuffer(const PhysicsRay& ray, int32_t layerMask,
                                                                int32_t triggerInteraction, float maxDistance)
{
    // Stands in when there is no manager whose buffers could be returned, so the caller gets a
    // valid empty array either way.
    static std::vector<RaycastHit> s_NoResults;
    PhysicsManager* manager = GetPhysicsManager();
    physx::PxScene* scene = PhysicsManager::GetScene();
    if (manager == nullptr || scene == nullptr)
    {
        s_NoResults.clear();
        return s_NoResults;
    }
    PhysicsQueryBuffers& buffers = manager->GetQueryBuffers();
    buffers.results.clear();
    // 128 is the size of one delivery, not a limit on the result. A ray with 300 touches is handed
    // to the callback in several parts, and all of them end up in results.
    buffers.raycastHits.resize(128);
    RaycastCallback callback(buffers.raycastHits.data(), static_cast<physx::PxU32>(buffers.raycastHits.size()),
                             buffers.results);
    // eTOUCH keeps one shape from stopping the ray, so shapes behind it are reported as well.
    CastFilter filter(physx::PxQueryHitType::eTOUCH, layerMask, triggerInteraction);
    physx::PxQueryFilterData filterData;
    filterData.flags = kPhysXRaycastQueryFlags;
    scene->raycast(ToKit(ray.origin), ToKit(ray.direction), LimitDistance(maxDistance), callback,
                   PhysXRaycastHitFlags(), filterData, &filter);
    return buffers.results;
}

void PhysXRaycast::RaycastAll(const PhysicsRay& ray, int32_t layerMask, int32_t triggerInteraction,
                              std::vector<RaycastHit>& hits, float maxDistance)
{
    const std::vector<RaycastHit>& results = RaycastAllToBuffer(ray, layerMask, triggerInteraction, maxDistance);
    // Appends, so hits the caller already holds stay in front.
    hits.insert(hits.end(), results.begin(), results.end());
}

// Prefers the body's object, so a hit on any collider attached to a body resolves to the same
// object. A collider without a body gives its own.
GameObject* PhysXRaycast::GetHitGameObject(const RaycastHit& hit) const
{
    if (hit.collider == nullptr)
        return nullptr;
    if (Rigidbody* body = hit.collider->GetAttachedRigidbody())
        return body->GetGameObject();
    return hit.collider->GetGameObject();
}

namespace
{
std::vector<SweepCandidate> CollectCollidersInBox(physx::PxScene& scene, const physx::PxVec3& center,
                                                  const physx::PxVec3& half, int32_t layerMask, bool includeDynamic,
                                                  int32_t maxColliderCount, int32_t triggerInteraction)
{
    CastFilter filter(physx::PxQueryHitType::eTOUCH, layerMask, triggerInteraction);
    // The buffer has a fixed size, so touches beyond maxColliderCount are dropped, and nothing
    // here prefers the nearest ones. The count must not be negative, as it is converted to an
    // unsigned size; SweepParticles rejects values below 1.
    std::vector<physx::PxOverlapHit> overlaps(static_cast<size_t>(maxColliderCount));
    physx::PxOverlapBuffer buffer(overlaps.data(), static_cast<physx::PxU32>(overlaps.size()));
    physx::PxQueryFilterData filterData;
    filterData.flags = physx::PxQueryFlag::eSTATIC | physx::PxQueryFlag::ePREFILTER;
    if (includeDynamic)
        filterData.flags |= physx::PxQueryFlag::eDYNAMIC;
    scene.overlap(physx::PxBoxGeometry(half), physx::PxTransform(center), buffer, filterData, &filter);
    std::vector<SweepCandidate> candidates;
    for (physx::PxU32 i = 0; i < buffer.nbTouches; ++i)
        candidates.push_back(MakeSweepCandidate(overlaps[i].shape));
    return candidates;
}
} // namespace

// Adds at most one record per particle to hits, in lane order, without clearing what is there.
// particleIndex ties each record to its particle, since particles without a hit leave no entry.
void PhysXRaycast::SweepParticles(const CollisionQueryBatch* batches, int32_t particleCount,
                                  std::vector<ParticleCollisionHit>& hits, int32_t layerMask, bool includeDynamic,
                                  int32_t maxColliderCount, int32_t triggerInteraction, bool acceptInitialOverlaps)
{
    physx::PxScene* scene = PhysicsManager::GetScene();
    if (maxColliderCount < 1 || scene == nullptr || batches == nullptr || particleCount <= 0)
        return;
    // The batches cover the particles from the first batch's first index up
    // to particleCount: a window that starts later has fewer batches.
    const int32_t firstIndex = std::clamp(batches[0].indices[0], 0, particleCount);
    // Rounds up to whole batches of four. With particleCount 10 and a first index of 4, (10 - 4 +
    // 3) / 4 gives 2 batches, the second with two lanes in use.
    const int32_t batchCount = (particleCount - firstIndex + 3) / 4;

    // The region over every lane, grown by the largest radius.
    physx::PxVec3 lo(std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                     std::numeric_limits<float>::max());
    // Starting with lo at the largest float and hi at its negative makes the first point set both
    // corners.
    physx::PxVec3 hi = -lo;
    float largestRadius = 0.0f;
    for (int32_t b = 0; b < batchCount; ++b)
    {
        const CollisionQueryBatch& batch = batches[b];
        for (int lane = 0; lane < 4; ++lane)
        {
            for (const physx::PxVec3 p : {physx::PxVec3(batch.startX[lane], batch.startY[lane], batch.startZ[lane]),
                                          physx::PxVec3(batch.endX[lane], batch.endY[lane], batch.endZ[lane])})
            {
                lo = physx::PxVec3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
                hi = physx::PxVec3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
            }
            largestRadius = std::max(largestRadius, batch.radius[lane]);
        }
    }
    const float grow = largestRadius + kPhysXRaycastEpsilon;
    const physx::PxVec3 center = (lo + hi) * 0.5f;
    // Growing by the largest radius covers each lane's sphere. For x from 1 to 3 and radius 0.5,
    // the centre is 2 and the half size 1 + 0.50001 = 1.50001.
    const physx::PxVec3 half = (hi - lo) * 0.5f + physx::PxVec3(grow, grow, grow);

    const std::vector<SweepCandidate> candidates =
        CollectCollidersInBox(*scene, center, half, layerMask, includeDynamic, maxColliderCount, triggerInteraction);
    if (candidates.empty())
        return;

    for (int32_t b = 0; b < batchCount; ++b)
    {
        const CollisionQueryBatch& batch = batches[b];
        for (int lane = 0; lane < 4; ++lane)
        {
            // Skips the unused lanes of the last batch, whose index lies at or past particleCount.
            if (batch.indices[lane] >= particleCount)
                continue;
            const physx::PxVec3 start(batch.startX[lane], batch.startY[lane], batch.startZ[lane]);
            const physx::PxVec3 end(batch.endX[lane], batch.endY[lane], batch.endZ[lane]);
            const physx::PxVec3 delta = end - start;
            const float length = delta.magnitude();
            // A particle that has hardly moved gets a zero direction, which avoids dividing by a
            // length near zero.
            const physx::PxVec3 direction = length > 0.000001f ? delta * (1.0f / length) : physx::PxVec3();
            const float radius = batch.radius[lane];
            const physx::PxVec3 laneCenter = (start + end) * 0.5f;
            const physx::PxVec3 laneExtents(std::fabs(delta.x) * 0.5f + radius, std::fabs(delta.y) * 0.5f + radius,
                                            std::fabs(delta.z) * 0.5f + radius);
            // Encloses the sphere along its whole path. From x = 0 to x = 2 with radius 0.5 the
            // box spans -0.5 to 2.5 in x.
            const physx::PxBounds3 laneBox{laneCenter - laneExtents, laneCenter + laneExtents};
            ParticleCollisionHit record;
            record.particleIndex = batch.indices[lane];
            if (ClosestSphereSweep(start, direction, laneBox, candidates, length, radius, acceptInitialOverlaps,
                                   record))
                hits.push_back(record);
        }
    }
}

// Tests the lanes against the given colliders without a scene query, so no CastFilter, layer mask
// or trigger setting applies. Results are written for batches that come near a candidate; the
// others, and every batch on an early return, keep the values the caller put there.
void PhysXRaycast::TestParticles(TriggerQueryBatch* batches, size_t batchCount, Velto::Component* const* colliders,
                                 int32_t colliderCount)
{
    if (batches == nullptr || batchCount == 0 || colliders == nullptr || colliderCount <= 0)
        return;
    physx::PxVec3 lo(std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                     std::numeric_limits<float>::max());
    physx::PxVec3 hi = -lo;
    float largestRadius = 0.0f;
    for (size_t b = 0; b < batchCount; ++b)
    {
        const CollisionQueryBatch& batch = batches[b].sweep;
        for (int lane = 0; lane < 4; ++lane)
        {
            for (const physx::PxVec3 p : {physx::PxVec3(batch.startX[lane], batch.startY[lane], batch.startZ[lane]),
                                          physx::PxVec3(batch.endX[lane], batch.endY[lane], batch.endZ[lane])})
            {
                lo = physx::PxVec3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
                hi = physx::PxVec3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
            }
            largestRadius = std::max(largestRadius, batch.radius[lane]);
        }
    }
    const physx::PxVec3 grow(largestRadius + kPhysXRaycastEpsilon, largestRadius + kPhysXRaycastEpsilon,
                             largestRadius + kPhysXRaycastEpsilon);
    lo = lo - grow;
    hi = hi + grow;

    std::vector<SweepCandidate> candidates;
    for (int32_t i = 0; i < colliderCount; ++i)
    {
        auto* collider = ObjectCast<Collider>(colliders[i]);
        GameObject* gameObject = collider != nullptr ? collider->GetGameObject() : nullptr;
        // The shape must exist before MakeSweepCandidate reads its pose. Colliders on inactive
        // objects are left out here because no scene query does it for them.
        if (gameObject == nullptr || !gameObject->IsActiveInHierarchy() || collider->GetShape() == nullptr)
            continue;
        const SweepCandidate candidate = MakeSweepCandidate(collider->GetShape());
        // Drops colliders outside the region around all batches once, so that the loops over lanes
        // have fewer candidates to visit.
        if (!BoundsOverlap(candidate.bounds, physx::PxBounds3{lo, hi}))
            continue;
        candidates.push_back(candidate);
    }
    if (candidates.empty())
        return;
    for (size_t b = 0; b < batchCount; ++b)
    {
        TriggerQueryBatch& entry = batches[b];
        const CollisionQueryBatch& batch = entry.sweep;
        physx::PxBounds3 boxes[4];
        // One near lane is enough to process the whole batch; lanes that are far from everything
        // then get 0. The boxes are kept for the second loop, where AnySphereHit uses them again.
        bool nearAny = false;
        for (int lane = 0; lane < 4; ++lane)
        {
            const physx::PxVec3 start(batch.startX[lane], batch.startY[lane], batch.startZ[lane]);
            const physx::PxVec3 end(batch.endX[lane], batch.endY[lane], batch.endZ[lane]);
            const physx::PxVec3 delta = end - start;
            const physx::PxVec3 extents(std::fabs(delta.x) * 0.5f + batch.radius[lane],
                                        std::fabs(delta.y) * 0.5f + batch.radius[lane],
                                        std::fabs(delta.z) * 0.5f + batch.radius[lane]);
            const physx::PxVec3 center = (start + end) * 0.5f;
            boxes[lane] = physx::PxBounds3{center - extents, center + extents};
            for (const SweepCandidate& candidate : candidates)
                nearAny = nearAny || BoundsOverlap(candidate.bounds, boxes[lane]);
        }
        if (!nearAny)
            continue;
        for (int lane = 0; lane < 4; ++lane)
        {
            const physx::PxVec3 start(batch.startX[lane], batch.startY[lane], batch.startZ[lane]);
            const physx::PxVec3 delta = physx::PxVec3(batch.endX[lane], batch.endY[lane], batch.endZ[lane]) - start;
            const float length = delta.magnitude();
            // A lane that hardly moves still needs a unit vector for the sweep. Up is an arbitrary
            // choice that matters little, because the swept length is close to zero.
            const physx::PxVec3 direction =
                length > 0.00001f ? delta * (1.0f / length) : physx::PxVec3(0.0f, 1.0f, 0.0f);
            entry.results[lane] = AnySphereHit(start, direction, boxes[lane], candidates, length, batch.radius[lane]);
        }
    }
}

// The object is built on the first call and shared by all callers, who must not delete it.
PhysXRaycast* GetPhysXRaycast()
{
    static PhysXRaycast s_Raycast;
    return &s_Raycast;
}
