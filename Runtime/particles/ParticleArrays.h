#pragma once
// Storage of a particle system's live particles: one column per particle
// across parallel 32-bit arrays (structure of arrays). Particle i is element i
// of every present array; all present per-particle arrays share the count and
// the capacity. Optional groups appear when a module needs them and are never
// freed while the record lives (the trigger bits excepted).
//
// Capacities are kept at multiples of 32, so kernels that process four
// particles at a time may read and write up to the next multiple of four past
// the count through data().
//
// The record and the module block are held jointly by the system and by the
// render jobs in flight for it (referenceCount, changed atomically). Everything
// else is written by one thread at a time: the update job, or the render jobs,
// never both at once.
//
// Bounds: a system keeps at most kMaxParticleCount particles, and its
// per-particle columns (with the bits and the trail bookkeeping, but not the
// trail points, which the trail module bounds itself) take at most
// kStorageByteBudget bytes; ParticleLimit gives the count that fits both with
// the columns present when it is asked (a group switched on later keeps the
// capacity reserved before it). A growth the allocator cannot serve ends the
// process once the allocator has reported it: the columns would disagree on
// their length, and every kernel indexes all of them by the count.
#include <atomic>
#include <cstdint>

#include "Runtime/core/Containers/BitArray.h"
#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/math/Vector4.h"

using ParticleFloatArray = dynamic_array<float, 16>;
using ParticleUIntArray = dynamic_array<uint32_t, 16>;

struct CollisionEventEntry
{
    Vector3f intersection;
    Vector3f normal;
    Vector3f velocity; // velocity + animatedVelocity at the collision
    int32_t firstObjectID;
    int32_t secondObjectID; // sort key of the event list
};

// Recent positions of each particle, pointsPerParticle slots per particle used
// as a ring.
struct ParticleTrails
{
    dynamic_array<Vector4f> points;
    dynamic_array<uint64_t> writeIndex;
    dynamic_array<uint64_t> startIndex;
    dynamic_array<uint64_t> pointCount;
    uint64_t particleSlots = 0;
    uint64_t pointsPerParticle = 0;
};

class ParticleArrays
{
public:
    static constexpr int kMaxEmitAccumulators = 2;
    static constexpr size_t kMaxParticleCount = 1000000;
    static constexpr size_t kStorageByteBudget = size_t(64) << 20;

    ParticleArrays();
    ParticleArrays(const ParticleArrays&) = delete;
    ParticleArrays& operator=(const ParticleArrays&) = delete;

    size_t count() const { return positionX.size(); }
    size_t capacity() const { return positionX.capacity(); }

    // Grows every present array to capacity (raised to a multiple of 32).
    void Reserve(size_t capacity);
    // Sets the count of every present array; particles added to the trail
    // history get empty rings and new custom data is 0. Shrinking keeps the
    // capacities.
    void Resize(size_t count);
    void CopyParticle(size_t destination, size_t source);

    // Room for up to `wanted` new particles starting at the first multiple of
    // four not below the count, within maxParticles; returns the first new
    // index and sets added to the number made (0 when there is no room).
    // maxParticles is first cut to ParticleLimit.
    size_t AddParticleBlock(size_t wanted, size_t maxParticles, size_t& added);

    // Bytes one particle takes in the columns present now.
    size_t BytesPerParticle() const;
    // Bytes the per-particle columns, the bits and the trail bookkeeping hold
    // at their capacities (the trail points left out).
    size_t StorageBytes() const;
    // The most particles a limit of `wanted` may keep with the columns present
    // now: within kMaxParticleCount, and few enough that the capacity a block
    // of new particles may need stays within kStorageByteBudget.
    size_t ParticleLimit(size_t wanted) const;
    // Moves the particles of [firstNew, count) down into the gap that starts at
    // oldCount (left by AddParticleBlock) and shortens the arrays to match.
    void CloseGap(size_t oldCount, size_t firstNew);

    // Optional groups. Switching a 3D flag off keeps its arrays.
    void SetSize3D(bool on);
    void SetRotation3D(bool on);
    void EnableAngularVelocity();
    void EnableAxisOfRotation();
    void EnableEmitterVelocity();
    void EnableLightBits();
    void EnableCustomData(int stream);
    void SetEmitAccumulatorCount(int accumulators);
    void SetTriggerBits(bool on);
    void SetTrailHistory(bool on, int64_t pointsPerParticle);
    void SetCollisionMessages(bool on);

    // Lays the trail rings out for particleSlots particles and pointsPerParticle
    // points (−1 keeps the current number; at least 4), oldest point first.
    void ResizeTrailHistory(uint64_t particleSlots, int64_t pointsPerParticle);

    void Retain() { referenceCount.fetch_add(1, std::memory_order_seq_cst); }
    // True for the holder that brought the count to 0 and must destroy the
    // records.
    bool Release() { return referenceCount.fetch_sub(1, std::memory_order_seq_cst) == 1; }

    ParticleFloatArray positionX, positionY, positionZ;
    ParticleFloatArray velocityX, velocityY, velocityZ;
    ParticleFloatArray animatedVelocityX, animatedVelocityY, animatedVelocityZ;
    // The emitter's velocity at each particle's birth (the run-time state keeps
    // the emitter's current velocity under the same name).
    ParticleFloatArray emitterVelocityX, emitterVelocityY, emitterVelocityZ;
    ParticleFloatArray axisOfRotationX, axisOfRotationY, axisOfRotationZ;
    ParticleFloatArray rotationX, rotationY, rotationZ;
    ParticleFloatArray angularVelocityX, angularVelocityY, angularVelocityZ;
    ParticleFloatArray sizeX, sizeY, sizeZ;
    ParticleUIntArray color;
    ParticleUIntArray randomSeed;
    ParticleFloatArray agePercent;
    ParticleFloatArray inverseLifetime;
    ParticleFloatArray emitAccumulator[kMaxEmitAccumulators];
    BitArray lightBits;
    dynamic_array<CollisionEventEntry> collisionEvents;
    dynamic_array<uint32_t> triggerInside, triggerOutside, triggerEnter, triggerExit;
    BitArray triggerInsideBits;
    ParticleTrails trailHistory;
    ParticleFloatArray customData1X, customData1Y, customData1Z, customData1W;
    ParticleFloatArray customData2X, customData2Y, customData2Z, customData2W;

    bool usesAxisOfRotation = false;
    bool usesAngularVelocity = false;
    bool rotation3D = false;
    bool size3D = false;
    bool usesEmitterVelocity = false;
    bool usesLightBits = false;
    bool usesTrailHistory = false;
    bool usesCustomData1 = false;
    bool usesCustomData2 = false;
    bool collisionMessages = false;
    bool usesTriggerBits = false;
    int32_t emitAccumulatorCount = 0;
    std::atomic<int32_t> referenceCount{1};

private:
    template <typename TFunction>
    void ForEachPresentArray(TFunction&& fn);
    template <typename TFunction>
    void ForEachPresentArray(TFunction&& fn) const;
    // Ends the process unless every present column (and the bits and trail
    // bookkeeping) has at least this capacity and exactly this count.
    void CheckGrowth(size_t capacity, size_t count) const;
    // Brings a newly switched-on array to the others' count and capacity,
    // filled with value.
    template <typename TArray, typename TValue>
    void CreateArray(TArray& array, TValue value);
    bool HasTrailArrays() const { return usesTrailHistory; }
};
