// The collision module: settings and stored form, the plane list, the plane
// and world tests, the hit cache and the response.
#include "Runtime/particles/CollisionModule.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "Runtime/Mono/IRaycast.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/objects/serialize/PPtrTransfers.h"
#include "Runtime/particles/ParticleArrays.h"
#include "Runtime/particles/ParticleModuleUtilities.h"
#include "Runtime/particles/ParticleSystem.h"
#include "Runtime/serialize/BasicValueTransfers.h"
#include "Runtime/transform/Transform.h"

namespace
{
// The smallest float above 100: the component removes particles past it.
const float kCollisionDeathAge = std::nextafter(100.0f, 200.0f);

// A zero normal becomes (0, 1, 0); otherwise both are divided by its length.
void NormalizePlane(Vector3f& normal, float& distance)
{
    // Scaling the distance along with the normal keeps the same plane: normal (0, 2, 0) with
    // distance -6 becomes (0, 1, 0) with -3, still the plane y = 3. The negated test also sends a
    // NaN length to the fallback, which leaves the distance as it was.
    const float length = std::sqrt(Dot(normal, normal));
    if (!(length > 0.0f))
    {
        normal = Vector3f(0.0f, 1.0f, 0.0f);
        return;
    }
    const float inverse = 1.0f / length;
    normal = normal * inverse;
    distance *= inverse;
}

// The callers pass half of radiusScale as the factor, so a size of 2 at scale 1 gives radius 1.
// With separate sizes the largest axis counts.
float ParticleRadius(const ParticleArrays& p, size_t i, float factor)
{
    float size = p.sizeX[i];
    if (p.size3D)
        size = std::max(size, std::max(p.sizeY[i], p.sizeZ[i]));
    return size * factor;
}

Vector3f Position(const ParticleArrays& p, size_t i)
{
    return Vector3f(p.positionX[i], p.positionY[i], p.positionZ[i]);
}

// The motion the collision tests see is the persistent plus the animated velocity. Code that
// writes a result back has to subtract the animated part again.
Vector3f TotalVelocity(const ParticleArrays& p, size_t i)
{
    return Vector3f(p.velocityX[i] + p.animatedVelocityX[i], p.velocityY[i] + p.animatedVelocityY[i],
                    p.velocityZ[i] + p.animatedVelocityZ[i]);
}

// The rotation part of m with its columns normalised and made orthogonal.
void OrthonormalColumns(const Matrix4x4f& m, Vector3f (&columns)[3])
{
    for (int c = 0; c < 3; ++c)
        columns[c] = Vector3f(m.Get(0, c), m.Get(1, c), m.Get(2, c));
    // Each column loses its share along the columns before it and is then scaled to length 1, so
    // the first keeps its direction and the later ones adapt. A column that collapses to zero is
    // replaced by the unit axis of its own index.
    for (int c = 0; c < 3; ++c)
    {
        for (int previous = 0; previous < c; ++previous)
            columns[c] = columns[c] - columns[previous] * Dot(columns[c], columns[previous]);
        const float length = std::sqrt(Dot(columns[c], columns[c]));
        columns[c] = length > 0.0f ? columns[c] * (1.0f / length) : Vector3f(c == 0, c == 1, c == 2);
    }
}

// Rounds down and not towards zero, so -0.5 falls into cell -1 and not into cell 0 with 0.5.
// Converting a float outside the int32 range is undefined, so large values are pinned to the ends;
// 2147483520 is the largest float below 2^31. The negated first test also sends NaN to INT32_MIN.
int32_t CellOf(float value)
{
    const float floored = std::floor(value);
    if (!(floored > -2147483520.0f))
        return INT32_MIN;
    return floored < 2147483520.0f ? int32_t(floored) : INT32_MAX;
}

uint64_t HashBytes(const uint8_t* bytes, size_t count)
{
    // FNV-1a, then a final mix so neighbouring cells spread over the buckets.
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < count; ++i)
        h = (h ^ bytes[i]) * 1099511628211ull;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
}
} // namespace

// Fills a lane that has no particle with a copy of lane 0, so the batch holds no undefined
// numbers. Lane 0 must therefore be filled first. The index endIndex lies just past the window,
// which lets QueryWorld drop any result reported for such a lane.
void FillSpareSweepLane(CollisionQueryBatch& batch, int lane, int32_t endIndex)
{
    batch.indices[lane] = endIndex;
    batch.startX[lane] = batch.startX[0];
    batch.startY[lane] = batch.startY[0];
    batch.startZ[lane] = batch.startZ[0];
    batch.endX[lane] = batch.endX[0];
    batch.endY[lane] = batch.endY[0];
    batch.endZ[lane] = batch.endZ[0];
    batch.radius[lane] = batch.radius[0];
}

WorldCollisionCache::WorldCollisionCache()
    : m_Entries(32)
{
}

// Two sweeps share a key when they start in the same cell and point mainly along the same signed
// axis. Cells are four times as tall in y: with voxelSize 0.5 the point (1.3, 1.3, -0.2) falls
// into cell (2, 0, -1). The start and direction have to be in world space both when storing and
// when looking up, or the keys don't meet.
uint64_t WorldCollisionCache::Key(const Vector3f& p, const Vector3f& d, float voxelSize)
{
    const int32_t cell[3] = {CellOf(p.x / voxelSize), CellOf(p.y / (4.0f * voxelSize)), CellOf(p.z / voxelSize)};
    uint8_t bytes[12];
    std::memcpy(bytes, cell, sizeof(bytes));
    const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    uint64_t code;
    // Ties go to x before y and y before z. A zero direction passes the first test and gets code
    // 1.
    if (ax >= ay && ax >= az)
        code = d.x <= 0.0f ? 1 : 0;
    else if (ay >= az)
        code = d.y > 0.0f ? 2 : 3;
    else
        code = d.z > 0.0f ? 4 : 5;
    // The codes 0 to 5 differ in the low bits, so one cell yields six distinct keys.
    return HashBytes(bytes, sizeof(bytes)) ^ code;
}

const WorldCollisionCache::Entry* WorldCollisionCache::Find(uint64_t key) const
{
    const auto it = m_Entries.find(key);
    return it != m_Entries.end() ? &it->second : nullptr;
}

CollisionModule::CollisionModule()
{
    // Every lane starts from the seed-0 state until the system seeds it.
    for (int lane = 0; lane < 4; ++lane)
    {
        RandomState state;
        state.Seed(0);
        m_Random.x[lane] = state.x;
        m_Random.y[lane] = state.y;
        m_Random.z[lane] = state.z;
        m_Random.w[lane] = state.w;
    }
    Reset();
}

CollisionModule::~CollisionModule()
{
    // Pairs with the VELTO_NEW in PrepareUpdate; both have to name the same memory label.
    VELTO_DELETE(m_Cache, kMemParticles);
}

// Restores the three response curves too, but leaves the plane references alone. With bounce 1,
// dampen 0 and energy loss 0 a hit is a plain mirror reflection that costs neither speed nor
// lifetime.
void CollisionModule::Reset()
{
    enabled = false;
    type = 0;
    collisionMode = 0;
    m_Dampen.Init(kMinMaxCurveConstant, 0.0f);
    m_Bounce.Init(kMinMaxCurveConstant, 1.0f);
    m_EnergyLossOnCollision.Init(kMinMaxCurveConstant, 0.0f);
    minKillSpeed = 0.0f;
    maxKillSpeed = 10000.0f;
    radiusScale = 1.0f;
    collidesWith = BitField(0xFFFFFFFFu);
    maxCollisionShapes = 256;
    quality = 0;
    voxelSize = 0.5f;
    collisionMessages = false;
    collidesWithDynamic = true;
    interiorCollisions = true;
}

void CollisionModule::Validate()
{
    // Bounce may go up to 2, which doubles the speed along the normal, while the other two are
    // shares of at most 1.
    for (auto [curve, high] :
         {std::pair{&m_Dampen, 1.0f}, std::pair{&m_EnergyLossOnCollision, 1.0f}, std::pair{&m_Bounce, 2.0f}})
    {
        curve->scalar = ClampParticleSetting(curve->scalar, 0.0f, high);
        curve->RefreshPolynomialForm();
    }
    // The maximum is settled before the minimum is held against it: a minimum of 5 with a maximum
    // of 3 becomes 3. The negated tests replace NaN as well.
    if (!(maxKillSpeed >= 0.0f))
        maxKillSpeed = 0.0f;
    if (!(minKillSpeed <= maxKillSpeed))
        minKillSpeed = maxKillSpeed;
    if (!(radiusScale >= 0.01f))
        radiusScale = 0.01f;
    maxCollisionShapes = std::max(maxCollisionShapes, 0);
}

// Replaces the constructor's state, in which all four lanes are equal.
void CollisionModule::SeedRandom(const ParticleSystemMainSettings& settings)
{
    RandomState::SeedLanes(m_Random, uint32_t(settings.randomSeed));
}

template <typename TTransfer>
void CollisionModule::Transfer(TTransfer& transfer)
{
    TransferModuleEnabled(*this, transfer);
    // Has to precede the version checks below. The order of the fields after it is the stored
    // layout.
    TransferSetVersion(transfer, 3);
    TransferField(transfer, "type", type);
    TransferField(transfer, "collisionMode", collisionMode);
    static const char* const kPlaneNames[6] = {"plane0", "plane1", "plane2", "plane3", "plane4", "plane5"};
    for (int i = 0; i < 6; ++i)
        TransferField(transfer, kPlaneNames[i], planes[i]);
    if constexpr (std::is_same_v<TTransfer, TolerantBinaryRead>)
    {
        // Before version 2 the three factors were plain numbers.
        if (transfer.IsVersionAtMost(1))
        {
            for (auto [name, curve] : {std::pair{"dampen", &m_Dampen}, std::pair{"bounce", &m_Bounce},
                                       std::pair{"energyLossOnCollision", &m_EnergyLossOnCollision}})
            {
                // NaN marks a field that was not found, so a missing old number leaves its curve
                // as it is. The old names differ from the curve names read next only in the prefix
                // and the capital letter.
                float value = NAN;
                TransferField(transfer, name, value);
                if (!std::isnan(value))
                    curve->Init(kMinMaxCurveConstant, value);
            }
        }
    }
    TransferField(transfer, "m_Dampen", m_Dampen);
    TransferField(transfer, "m_Bounce", m_Bounce);
    TransferField(transfer, "m_EnergyLossOnCollision", m_EnergyLossOnCollision);
    TransferField(transfer, "minKillSpeed", minKillSpeed);
    TransferField(transfer, "maxKillSpeed", maxKillSpeed);
    TransferField(transfer, "radiusScale", radiusScale);
    TransferField(transfer, "collidesWith", collidesWith);
    TransferField(transfer, "maxCollisionShapes", maxCollisionShapes);
    TransferField(transfer, "quality", quality);
    TransferField(transfer, "voxelSize", voxelSize);
    TransferField(transfer, "collisionMessages", collisionMessages);
    TransferField(transfer, "collidesWithDynamic", collidesWithDynamic);
    TransferField(transfer, "interiorCollisions", interiorCollisions);
    TransferAlign(transfer);
    if constexpr (std::is_same_v<TTransfer, TolerantBinaryRead>)
    {
        // Version 2 world collision in three dimensions took the radius as
        // it is; later data scales it.
        if (transfer.IsVersionAtMost(2) && type == 1 && collisionMode == 0)
            radiusScale = 0.01f;
    }
}

template void CollisionModule::Transfer(TypeTreeBuilder&);
template void CollisionModule::Transfer(DirectBinaryRead&);
template void CollisionModule::Transfer(SwappedBinaryRead&);
template void CollisionModule::Transfer(DirectBinaryWrite&);
template void CollisionModule::Transfer(TolerantBinaryRead&);
template void CollisionModule::Transfer(IDRemapTransfer&);

// Resolves what Update needs from the scene: the plane transforms are turned into plain normals
// and distances in the context, so the tests below touch no Transform. The cache is created the
// first time world collision runs with a quality above 0 and is then kept until the module is
// destroyed.
void CollisionModule::PrepareUpdate(ParticleSystemUpdateContext& context)
{
    if (m_Cache == nullptr && type == 1 && quality > 0)
        m_Cache = VELTO_NEW(WorldCollisionCache, kMemParticles);
    // Cleared before the type check, so switching to world collision leaves no old planes behind.
    context.collisionPlanes.clear();
    if (type != 0)
        return;
    for (const PPtr<Transform>& reference : planes)
    {
        const Transform* transform = reference.ResolveChecked();
        if (transform == nullptr)
            continue;
        CollisionPlane plane;
        // The plane faces along the transform's up axis. The distance is chosen so that
        // Dot(normal, point) + distance is the signed height above the plane: an unrotated
        // transform at height 3 gives distance -3, and a point at height 5 gives 2.
        plane.normal = RotateVectorByQuat(transform->GetRotation(), Vector3f(0.0f, 1.0f, 0.0f));
        plane.distance = -Dot(plane.normal, transform->GetPosition());
        NormalizePlane(plane.normal, plane.distance);
        plane.instanceID = transform->GetInstanceID();
        context.collisionPlanes.push_back(plane);
    }
}

// Brings the world-space planes into simulation space when the two differ. It belongs between
// PrepareUpdate and Update, and runs once for each filled list, since it overwrites the planes and
// a second call would transform them again.
void CollisionModule::PlanesToLocal(ParticleSystemUpdateContext& context) const
{
    if (type != 0 || context.mainSettings->moveWithTransform == kParticleSimulationWorld)
        return;
    const Matrix4x4f& m = context.state->worldToSimulation;
    for (CollisionPlane& plane : context.collisionPlanes)
    {
        // A plane can't be moved by its distance alone, so one of its points is transformed and
        // the distance is rebuilt from it. The point used is the one nearest the origin: normal
        // (0, 1, 0) with distance -3 gives (0, 3, 0).
        const Vector3f point = m.MultiplyPoint3(plane.normal * -plane.distance);
        Vector3f normal = m.MultiplyVector3(plane.normal);
        const float length = std::sqrt(Dot(normal, normal));
        // A matrix that flattens the normal to almost nothing leaves no direction to scale, so z
        // stands in.
        normal = length > 0.00001f ? normal * (1.0f / length) : Vector3f(0.0f, 0.0f, 1.0f);
        plane.normal = normal;
        plane.distance = -Dot(normal, point);
        NormalizePlane(plane.normal, plane.distance);
    }
}

void CollisionModule::Update(ParticleSystemUpdateContext& context, ParticleArrays& p, size_t first,
                             const float (&dt)[4])
{
    const size_t count = p.count();
    if (first >= count)
        return;
    // Passed on before the response, which consults the arrays' flag and not the module's.
    p.SetCollisionMessages(collisionMessages);
    ParticleSystemRuntimeState& state = *context.state;
    // The cached world test sweeps only part of the particles per call and resumes where the last
    // window ended. With 1000 particles and first 0, a stored position of 400 starts at 400, while
    // 1200 lies past the end and starts over at 0. Negative positions count as 0.
    size_t windowStart = first;
    if (size_t(std::max(state.nextCollisionWindow, 0)) < count)
        windowStart = std::max(size_t(std::max(state.nextCollisionWindow, 0)), first);
    std::vector<CollisionHit> hits;
    hits.reserve(std::min<size_t>(count, 32));
    FindCollisions(context, p, first, windowStart, dt, hits);
    if (hits.empty())
        return;
    Respond(context, p, hits, dt);
    // Sorting by receiver puts all events for one object next to each other. The order within one
    // receiver is not defined, as std::sort is not stable.
    if (p.collisionMessages)
        std::sort(p.collisionEvents.begin(), p.collisionEvents.end(),
                  [](const CollisionEventEntry& a, const CollisionEventEntry& b)
                  { return a.secondObjectID < b.secondObjectID; });
}

void CollisionModule::FindCollisions(ParticleSystemUpdateContext& context, const ParticleArrays& p, size_t first,
                                     size_t windowStart, const float (&dt)[4], std::vector<CollisionHit>& hits)
{
    // Any type other than 0 counts as world collision. The window and the steps matter only there.
    if (type == 0)
        TestPlanes(context, p, first, hits);
    else
        QueryWorld(context, p, first, windowStart, dt, hits);
}

void CollisionModule::TestPlanes(const ParticleSystemUpdateContext& context, const ParticleArrays& p, size_t first,
                                 std::vector<CollisionHit>& hits) const
{
    const float factor = radiusScale * 0.5f;
    for (size_t i = first; i < p.count(); ++i)
    {
        const float radius = ParticleRadius(p, i, factor);
        const Vector3f position = Position(p, i);
        const Vector3f v = TotalVelocity(p, i);
        // The first plane that the particle touches and isn't moving parallel to wins, so the
        // order of the plane list decides when several overlap.
        for (const CollisionPlane& plane : context.collisionPlanes)
        {
            // Signed height of the centre above the plane. Particles behind the plane have a
            // negative value and count as touching at any depth.
            const float dist = Dot(plane.normal, position) + plane.distance;
            if (dist > radius)
                continue;
            const float vn = Dot(plane.normal, v);
            if (vn == 0.0f)
                continue;
            // Time along the current velocity at which the centre is exactly one radius from the
            // plane. With radius 0.5, height 0.2 and a normal speed of -3 it is 0.3 / -3 = -0.1,
            // so the contact lies 0.1 seconds back. Parallel motion was skipped above because it
            // would divide by zero.
            const float t = (radius - dist) / vn;
            hits.push_back(CollisionHit{uint32_t(i), position, v, plane.normal, position + v * t, plane.instanceID,
                                        plane.instanceID});
            break;
        }
    }
}

// Without the cache every particle from first on is swept along its last step. With it, only a
// window as large as the ray budget is swept, the results are stored by cell and direction, and
// the particles outside the window are answered from the stored hits.
void CollisionModule::QueryWorld(ParticleSystemUpdateContext& context, const ParticleArrays& p, size_t first,
                                 size_t windowStart, const float (&dt)[4], std::vector<CollisionHit>& hits)
{
    ParticleSystemRuntimeState& state = *context.state;
    const size_t count = p.count();
    const bool world = context.mainSettings->moveWithTransform == kParticleSimulationWorld;
    WorldCollisionCache* cache = quality >= 1 ? m_Cache : nullptr;
    size_t start = first, end = count;
    if (cache != nullptr)
    {
        const uint64_t budget = state.collisionRaycastBudget;
        start = windowStart;
        end = size_t(std::min<uint64_t>(count, start + budget));
        // May point past the last particle; Update then starts over at first. The sum is capped to
        // fit the signed field.
        state.nextCollisionWindow = int32_t(std::min<uint64_t>(start + budget, INT32_MAX));
        const uint64_t used = end - start;
        // What remains is rounded up to whole batches of four: a budget of 10 with 7 particles
        // swept leaves 3, stored as 4.
        state.collisionRaycastBudget = budget > used ? ((budget - used + 3) & ~uint64_t(3)) : 0;
    }
    // Without a provider, or in another collision mode, no sweep runs, but cached hits can still
    // be found below.
    IRaycast* raycast = collisionMode == 0 ? ModuleRegistry::Raycast() : nullptr;
    if (end > start && raycast != nullptr)
    {
        const float factor = radiusScale * 0.5f;
        std::vector<CollisionQueryBatch> batches((end - start + 3) / 4);
        for (size_t b = 0; b < batches.size(); ++b)
        {
            CollisionQueryBatch& batch = batches[b];
            for (int lane = 0; lane < 4; ++lane)
            {
                const size_t i = start + b * 4 + size_t(lane);
                if (i >= end)
                {
                    FillSpareSweepLane(batch, lane, int32_t(end));
                    continue;
                }
                const Vector3f position = Position(p, i);
                // Positions have already been advanced, so the path of this step is found by going
                // back along the total velocity.
                Vector3f from = position - TotalVelocity(p, i) * dt[(i - start) & 3];
                Vector3f to = position;
                if (cache != nullptr)
                {
                    const Vector3f direction = position - from;
                    const float lengthSquared = Dot(direction, direction);
                    // For the cache the sweep is stretched to four voxels whatever the speed, 2
                    // units at voxelSize 0.5, so its hit can serve other particles starting in the
                    // same cell. Such a hit may lie beyond this particle's own step, which Respond
                    // checks. A particle that hardly moves gets a sweep of zero length.
                    to = lengthSquared > 0.00001f ? from + direction * (4.0f * voxelSize / std::sqrt(lengthSquared))
                                                  : from;
                }
                if (!world)
                {
                    // Sweeps run in world space, so local simulations are converted at the last
                    // moment.
                    from = state.simulationToWorld.MultiplyPoint3(from);
                    to = state.simulationToWorld.MultiplyPoint3(to);
                }
                batch.indices[lane] = int32_t(i);
                batch.startX[lane] = from.x;
                batch.startY[lane] = from.y;
                batch.startZ[lane] = from.z;
                batch.endX[lane] = to.x;
                batch.endY[lane] = to.y;
                batch.endZ[lane] = to.z;
                batch.radius[lane] = ParticleRadius(p, i, factor);
            }
        }
        std::vector<ParticleCollisionHit> found;
        // Dynamic colliders are requested only without the cache, because a stored hit would not
        // follow a collider that moves. The second argument is the same end index that the spare
        // lanes carry.
        raycast->SweepParticles(batches.data(), int32_t(end), found, int32_t(collidesWith.m_Bits),
                                quality <= 0 && collidesWithDynamic, maxCollisionShapes, 0, interiorCollisions);
        Vector3f axes[3];
        if (!world)
            OrthonormalColumns(state.worldToSimulation, axes);
        for (const ParticleCollisionHit& h : found)
        {
            // Drops results for the spare lanes, whose index is end.
            if (h.particleIndex < int32_t(start) || h.particleIndex >= int32_t(end))
                continue;
            CollisionHit hit{
                uint32_t(h.particleIndex), h.start, h.direction, h.normal, h.position, h.colliderInstanceID,
                h.rigidbodyInstanceID};
            if (!world)
            {
                hit.hitPosition = state.worldToSimulation.MultiplyPoint3(h.position);
                hit.normal = axes[0] * h.normal.x + axes[1] * h.normal.y + axes[2] * h.normal.z;
            }
            // The key is built from world-space values, while the entry holds the normal and
            // position in simulation space, ready for Respond.
            if (cache != nullptr)
                cache->Insert(WorldCollisionCache::Key(h.start, h.direction, voxelSize),
                              {hit.normal, hit.hitPosition, hit.colliderInstanceID, hit.receiverInstanceID});
            hits.push_back(hit);
        }
    }
    if (cache != nullptr)
    {
        // Covers the particles on both sides of the window, after the sweeps, so hits stored a
        // moment ago are already found. This also appends hits out of index order.
        LookupCache(context, p, first, start, dt, hits);
        LookupCache(context, p, end, count, dt, hits);
    }
}

// Rebuilds the start and direction of each particle's step and takes over any hit stored under the
// same key. The match is only as fine as a cell, so whether this particle really crosses the
// surface is left to Respond. The caller guarantees that the cache exists.
void CollisionModule::LookupCache(const ParticleSystemUpdateContext& context, const ParticleArrays& p, size_t from,
                                  size_t to, const float (&dt)[4], std::vector<CollisionHit>& hits) const
{
    const bool world = context.mainSettings->moveWithTransform == kParticleSimulationWorld;
    const Matrix4x4f& toWorld = context.state->simulationToWorld;
    for (size_t i = from; i < to; ++i)
    {
        const Vector3f position = Position(p, i);
        Vector3f start = position - TotalVelocity(p, i) * dt[(i - from) & 3];
        Vector3f displacement = position - start;
        if (!world)
        {
            // The start is a point and takes the translation; the displacement is a direction and
            // must not.
            start = toWorld.MultiplyPoint3(start);
            displacement = toWorld.MultiplyVector3(displacement);
        }
        if (const WorldCollisionCache::Entry* entry =
                m_Cache->Find(WorldCollisionCache::Key(start, displacement, voxelSize)))
            hits.push_back(CollisionHit{uint32_t(i), start, displacement, entry->normal, entry->hitPosition,
                                        entry->colliderInstanceID, entry->receiverInstanceID});
    }
}

void CollisionModule::Respond(ParticleSystemUpdateContext& context, ParticleArrays& p, std::vector<CollisionHit>& hits,
                              const float (&dt)[4])
{
    const size_t n = hits.size();
    const size_t groups = (n + 3) / 4;
    // Rounded up to whole groups because the curves are evaluated four at a time: 5 hits need 2
    // groups and 8 values. Entry k belongs to hits[k].
    std::vector<float> keep(groups * 4), loss(groups * 4), speed(groups * 4);
    const float zero[4] = {};
    for (size_t g = 0; g < groups; ++g)
    {
        float r[3][4], values[4];
        m_Random.NextFloat4(r[0]);
        m_Random.NextFloat4(r[1]);
        m_Random.NextFloat4(r[2]);
        // The curves are evaluated at time 0 and not at the particle's age, so only the random
        // draw varies the result between hits.
        m_Bounce.Evaluate4(zero, r[0], values);
        for (int lane = 0; lane < 4; ++lane)
            keep[g * 4 + lane] = 1.0f - values[lane];
        m_EnergyLossOnCollision.Evaluate4(zero, r[1], values);
        std::copy(values, values + 4, loss.begin() + std::ptrdiff_t(g * 4));
        m_Dampen.Evaluate4(zero, r[2], values);
        for (int lane = 0; lane < 4; ++lane)
            speed[g * 4 + lane] = 1.0f - values[lane];
    }
    // Mirrors the condition under which QueryWorld uses the cache.
    const bool cached = type == 1 && quality >= 1 && m_Cache != nullptr;
    const bool world = context.mainSettings->moveWithTransform == kParticleSimulationWorld;
    const float minKill2 = minKillSpeed * minKillSpeed, maxKill2 = maxKillSpeed * maxKillSpeed;
    const Matrix4x4f& toWorld = context.state->simulationToWorld;
    // Position and velocity are read from the arrays for each hit, so a second hit on the same
    // particle would build on the outcome of the first.
    for (size_t k = n; k-- > 0;)
    {
        CollisionHit& hit = hits[k];
        const size_t i = hit.particleIndex;
        if (i >= p.count())
            continue;
        const Vector3f position = Position(p, i);
        const Vector3f v = TotalVelocity(p, i);
        const Vector3f normal = hit.normal;
        if (cached)
        {
            // Checks that this particle's own step crosses the hit plane against its normal, since
            // neither a cell match nor a stretched sweep proves it. A step almost parallel to the
            // plane is dropped before the division.
            const Vector3f s = v * dt[0];
            const float dn = Dot(normal, s);
            if (!(dn < 0.0f && -dn >= 0.00000011920929f))
                continue;
            // Fraction of the step at which the plane is crossed. For a plane at y = 1 and a
            // particle that fell from 1.5 to 0.5, it is (1 - 1.5) / -1 = 0.5, and the hit point
            // moves to y = 1. Values outside 0 to 1 mean the plane was not reached in this step.
            const float u = (Dot(hit.hitPosition, normal) - Dot(position - s, normal)) / dn;
            if (!(u >= 0.0f && u <= 1.0f))
                continue;
            hit.hitPosition = position - s + s * u;
        }
        const float b = keep[k], d = speed[k];
        float& age = p.agePercent[i];
        // The loss is a share of the whole lifetime and the age is in percent, so 0.25 ages the
        // particle by 25.
        age += loss[k] * 100.0f;
        const float speed2 = Dot(v, v);
        // Speeds are compared squared to save the root, using the speed before the impact. The
        // particle is only marked by its age and stays in the arrays, so it still gets its
        // response, sub-emitters and event below.
        if (age > 100.0f || speed2 < minKill2 || speed2 > maxKill2)
            age = kCollisionDeathAge;
        // The part of the path beyond the hit point is mirrored at the plane, scaled by 1 - dampen
        // and then shortened along the normal by 1 - bounce. With the hit at the origin, normal
        // (0, 1, 0), offset (0.4, -0.2, 0) and both factors 0.5, it becomes (0.2, 0.1, 0) and then
        // (0.2, 0.05, 0).
        const Vector3f o = position - hit.hitPosition;
        const Vector3f mirrored = (o - normal * (2.0f * Dot(o, normal))) * d;
        const Vector3f moved = hit.hitPosition + mirrored - normal * (b * Dot(normal, mirrored));
        p.positionX[i] = moved.x;
        p.positionY[i] = moved.y;
        p.positionZ[i] = moved.z;
        // The same steps for the velocity: (2, -4, 0) turns into (1, 2, 0) and then (1, 1, 0).
        // With bounce 0 nothing remains along the normal and the particle slides.
        const Vector3f w = (v - normal * (2.0f * Dot(v, normal))) * d;
        const Vector3f reflected = w - normal * (b * Dot(normal, w));
        // Only the persistent part is stored, so the animated part comes off to make the new total
        // equal the reflected velocity.
        p.velocityX[i] = reflected.x - p.animatedVelocityX[i];
        p.velocityY[i] = reflected.y - p.animatedVelocityY[i];
        p.velocityZ[i] = reflected.z - p.animatedVelocityZ[i];
        // Follows the writes above, so the arrays handed to the sub-emitters already hold the
        // position and velocity after the bounce.
        for (uint64_t j = 0; j < context.collisionCount; ++j)
        {
            ParticleSystem* sub = context.collisionSubEmitters[j].system;
            if (sub == nullptr)
                continue;
            // Each command starts from a fresh state seeded by one word of the system's generator.
            // That generator is only read here.
            EmissionState emission;
            emission.Reset(context.state->emission.generator.x);
            MakeAndSubmitSubEmitterCommand(emission, *sub, context, p, 1, int32_t(j), i, 0.0001f, 0.0001f, 1.0f);
        }
        if (p.collisionMessages && hit.colliderInstanceID != 0)
        {
            CollisionEventEntry event;
            // Events report world space, with the velocity from before the bounce. A hit without a
            // collider ID produces none.
            event.intersection = world ? hit.hitPosition : toWorld.MultiplyPoint3(hit.hitPosition);
            event.normal = world ? normal : toWorld.MultiplyVector3(normal);
            event.velocity = world ? v : toWorld.MultiplyVector3(v);
            event.firstObjectID = hit.colliderInstanceID;
            event.secondObjectID = hit.receiverInstanceID;
            p.collisionEvents.PushBack(event);
        }
    }
}
