// Trails: every step adds a point to each trailing particle's ring once the
// particle has moved far enough from its newest point, and drops the points
// whose lifetime (a share of the particle's start lifetime) has run out. The
// rings live in the particle storage's trail history; the trail geometry
// reads them with the settings stored here.
#include <algorithm>
#include <type_traits>

#include "Runtime/particles/ParticleArrays.h"
#include "Runtime/particles/ParticleModuleUtilities.h"
#include "Runtime/particles/ParticleSystem.h"
#include "Runtime/particles/ParticleSystemModules.h"
#include "Runtime/serialize/BasicValueTransfers.h"

namespace
{
// Distinct constants give each particle two separate draws from its one seed, so its trail
// lifetime is not tied to whether it has a trail.
constexpr uint32_t kTrailLifetimeRandom = 0x34BBAB1Bu;
constexpr uint32_t kTrailRatioRandom = 0x8ABFF360u;

// Written as a test for greater than zero so that NaN also becomes 0.
float TrailNotBelowZero(float value)
{
    return value > 0.0f ? value : 0.0f;
}
} // namespace

// Empties every ring without touching the points. The write index is parked on the last slot
// because adding advances it first: with 8 points, (7 + 1) % 8 = 0, which is where the start index
// stands.
void TrailModule::ClearTrails(ParticleTrails& trails)
{
    std::fill(trails.writeIndex.begin(), trails.writeIndex.end(), trails.pointsPerParticle - 1);
    std::fill(trails.startIndex.begin(), trails.startIndex.end(), uint64_t(0));
    std::fill(trails.pointCount.begin(), trails.pointCount.end(), uint64_t(0));
}

// Brings the settings into range. Each curve's polynomial form is refreshed after its scalar is
// clamped, so the two keep matching.
void TrailModule::Validate()
{
    ratio = ClampParticleSetting(ratio, 0.0f, 1.0f);
    lifetime.scalar = ClampParticleSetting(lifetime.scalar, 0.0f, 1.0f);
    lifetime.RefreshPolynomialForm();
    minVertexDistance = TrailNotBelowZero(minVertexDistance);
    widthOverTrail.scalar = TrailNotBelowZero(widthOverTrail.scalar);
    widthOverTrail.RefreshPolynomialForm();
}

// Expires old points, then adds new ones, for the particles from first onwards. Expiry comes
// before the tests that skip a particle, so the trail of a dead particle goes on shrinking.
void TrailModule::Update(const ParticleSystemUpdateContext& context, ParticleArrays& particles, size_t first, float dt)
{
    if (!particles.usesTrailHistory)
        return;
    ParticleTrails& trails = particles.trailHistory;
    // Clears the rings of all particles, including those before first, and lowers the flag so that
    // it happens once per change.
    if (worldSpaceChanged)
    {
        ClearTrails(trails);
        worldSpaceChanged = false;
    }
    // Compared with a squared length, which saves a square root: 0.2 becomes 0.04. Even at 0 a
    // particle that has not moved adds nothing, as the comparison is strict.
    const float threshold = minVertexDistance * minVertexDistance;
    // The module's own clock. It advances once per call, before any point is stamped with it.
    trailTime += dt;
    // Positions are converted only if the simulation is not in world space already; without
    // settings or state they are stored as they are.
    const bool toWorld = worldSpace && context.mainSettings != nullptr &&
                         context.mainSettings->moveWithTransform != kParticleSimulationWorld &&
                         context.state != nullptr;
    const size_t end = std::min<size_t>(particles.count(), trails.pointCount.size());
    for (size_t i = first; i < end; ++i)
    {
        const uint32_t seed = particles.randomSeed[i];
        // Both the stride between rings and the wrap-around length, so it must be read again after
        // a resize.
        uint64_t points = trails.pointsPerParticle;
        if (trails.pointCount[i] > 0)
        {
            float share = lifetime.Evaluate(particles.agePercent[i] * 0.01f, ModuleRandom(seed, kTrailLifetimeRandom));
            if (sizeAffectsLifetime)
                share *= particles.size3D ? std::max({particles.sizeX[i], particles.sizeY[i], particles.sizeZ[i]})
                                          : particles.sizeX[i];
            // The share becomes seconds: 0.5 with an inverse lifetime of 0.25 is 2 s, so a point
            // stamped at 1.0 goes once the clock passes 3.0.
            const float pointLifetime = share / particles.inverseLifetime[i];
            // The points lie in order of their stamps from the start index, so the loop can stop
            // at the first one that is still alive.
            while (trails.pointCount[i] > 0 &&
                   trailTime > trails.points[i * points + trails.startIndex[i]].w + pointLifetime)
            {
                trails.startIndex[i] = (trails.startIndex[i] + 1) % points;
                --trails.pointCount[i];
            }
        }
        // The choice depends only on the seed, so it holds for the whole life.
        if (!(ratio > 0.0f) || ModuleRandom(seed, kTrailRatioRandom) > ratio)
            continue;
        // A dead particle kept for its trail adds nothing.
        if (particles.agePercent[i] >= 100.0f)
            continue;
        Vector3f position(particles.positionX[i], particles.positionY[i], particles.positionZ[i]);
        if (toWorld)
            position = context.state->simulationToWorld.MultiplyPoint3(position);
        // An empty ring has no newest point to measure from, so its first point is added whatever
        // the distance.
        if (trails.pointCount[i] > 0)
        {
            const Vector4f& newest = trails.points[i * points + trails.writeIndex[i]];
            const Vector3f d = position - Vector3f(newest.x, newest.y, newest.z);
            if (!(Dot(d, d) > threshold))
                continue;
        }
        // A full ring must gain room or give up a point first, or the write below would overwrite
        // the oldest point while it still counts.
        if (trails.pointCount[i] == points)
        {
            if (trails.particleSlots * points * 2 <= kMaxStoredPoints)
            {
                // Doubles the rings of all slots, not just this one; the limit above is checked
                // against the doubled total.
                particles.ResizeTrailHistory(trails.particleSlots, int64_t(points * 2));
                points = trails.pointsPerParticle;
            }
            else
            {
                // Every ring has the length of the longest, so doubling again
                // would claim memory for every slot: this trail loses its
                // oldest point instead.
                trails.startIndex[i] = (trails.startIndex[i] + 1) % points;
                --trails.pointCount[i];
            }
        }
        // Advances, then writes, so the write index names the newest point. In a full ring of 8
        // with start 3 and write 2, the start has just moved to 4 and the new point takes slot 3.
        trails.writeIndex[i] = (trails.writeIndex[i] + 1) % points;
        trails.points[i * points + trails.writeIndex[i]] = Vector4f(position.x, position.y, position.z, trailTime);
        ++trails.pointCount[i];
    }
}

// Two vertices per point and four more per trail that has points: 3 points make 10, an empty ring
// none. Without trail history the total is 0.
void TrailModule::CountVertices(const ParticleArrays& particles)
{
    uint64_t vertices = 0;
    if (particles.usesTrailHistory)
    {
        const size_t end = std::min<size_t>(particles.count(), particles.trailHistory.pointCount.size());
        for (size_t i = 0; i < end; ++i)
        {
            const uint64_t n = particles.trailHistory.pointCount[i];
            if (n > 0)
                vertices += 2 * n + 4;
        }
    }
    trailVertexCount = vertices;
}

// One function serves every transfer type, so the order of the fields is the stored layout. The ID
// remap visits only the curves and gradients and leaves early.
template <typename TTransfer>
void TrailModule::Transfer(TTransfer& transfer)
{
    TransferModuleEnabled(*this, transfer);
    if constexpr (std::is_same_v<TTransfer, IDRemapTransfer>)
    {
        TransferField(transfer, "lifetime", lifetime);
        TransferField(transfer, "colorOverLifetime", colorOverLifetime);
        TransferField(transfer, "widthOverTrail", widthOverTrail);
        TransferField(transfer, "colorOverTrail", colorOverTrail);
        return;
    }
    // Kept from before the transfer, because reading overwrites the field; a write leaves both
    // equal and the flag alone.
    const bool storedWorldSpace = worldSpace;
    TransferField(transfer, "ratio", ratio);
    TransferField(transfer, "lifetime", lifetime);
    TransferField(transfer, "minVertexDistance", minVertexDistance);
    TransferField(transfer, "textureMode", textureMode);
    TransferField(transfer, "worldSpace", worldSpace);
    TransferField(transfer, "dieWithParticles", dieWithParticles);
    TransferField(transfer, "sizeAffectsWidth", sizeAffectsWidth);
    TransferField(transfer, "sizeAffectsLifetime", sizeAffectsLifetime);
    TransferField(transfer, "inheritParticleColor", inheritParticleColor);
    TransferAlign(transfer);
    TransferField(transfer, "colorOverLifetime", colorOverLifetime);
    TransferField(transfer, "widthOverTrail", widthOverTrail);
    TransferField(transfer, "colorOverTrail", colorOverTrail);
    // Points stored in the other space would be drawn in the wrong place.
    if (worldSpace != storedWorldSpace)
        worldSpaceChanged = true;
}

// The template's body is in this source file, so a further transfer type used elsewhere needs its
// own line here to link.
template void TrailModule::Transfer(TypeTreeBuilder&);
template void TrailModule::Transfer(DirectBinaryRead&);
template void TrailModule::Transfer(SwappedBinaryRead&);
template void TrailModule::Transfer(DirectBinaryWrite&);
template void TrailModule::Transfer(TolerantBinaryRead&);
template void TrailModule::Transfer(IDRemapTransfer&);
