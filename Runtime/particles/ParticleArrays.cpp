/*
 * Keeps particles as parallel columns, one array per attribute, plus optional columns, bit sets
 * and trail rings that flags switch on. ForEachColumn is the one list of the columns in use;
 * reserving, resizing, copying, measuring and checking go through it, so the columns keep a common
 * length. Optional storage is brought to the current capacity and count when it is enabled. New
 * particles arrive through AddParticleBlock, which may leave a gap before the block, and CloseGap
 * then removes that gap. Growth that falls short ends the process.
 */
#include "Runtime/particles/ParticleArrays.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "Runtime/core/EngineLog.h"

namespace
{
size_t RoundUpTo(size_t value, size_t multiple)
{
    // Works for multiples that are not powers of two; 33 rounded to 32 gives 64, and 0 stays 0.
    return (value + multiple - 1) / multiple * multiple;
}

// The floor for a ring's length. It keeps the modulo divisions by the length off zero and the
// expression pointsPerParticle - 1 from wrapping.
constexpr uint64_t kMinTrailPoints = 4;

// The allocator has reported the request it could not serve. What is left is
// storage whose columns disagree on their length, which no kernel can run on
// (each indexes every column by the count): the process ends here, on
// whichever thread grew the storage, rather than writing past a column or
// leaving the frame to wait on a job that cannot finish.
[[noreturn]] void EndOnFailedGrowth(size_t particles)
{
    std::fprintf(stderr, "Particle storage could not grow to %zu particles; the process ends\n", particles);
    // abort need not flush open streams, so this is done first, and before the log call in case
    // that fails too.
    std::fflush(nullptr);
    EngineLogFormat(__FILE__, __LINE__, kLogModeError, "Particle storage could not grow to %zu particles", particles);
    std::abort();
}

// A template over the arrays type, so that const and mutable callers share one list. A column
// missing here would not be grown, zeroed, moved or counted with the others. Flags decide what is
// visited: a column that is switched off may have a stale length and must be skipped.
template <typename TArrays, typename TFunction>
void ForEachColumn(TArrays& p, TFunction&& fn)
{
    for (auto* a :
         {&p.positionX, &p.positionY, &p.positionZ, &p.velocityX, &p.velocityY, &p.velocityZ, &p.animatedVelocityX,
          &p.animatedVelocityY, &p.animatedVelocityZ, &p.rotationZ, &p.sizeX, &p.agePercent, &p.inverseLifetime})
        fn(*a);
    fn(p.color);
    fn(p.randomSeed);
    if (p.usesEmitterVelocity)
        for (auto* a : {&p.emitterVelocityX, &p.emitterVelocityY, &p.emitterVelocityZ})
            fn(*a);
    if (p.usesAxisOfRotation)
        for (auto* a : {&p.axisOfRotationX, &p.axisOfRotationY, &p.axisOfRotationZ})
            fn(*a);
    if (p.rotation3D)
    {
        fn(p.rotationX);
        fn(p.rotationY);
    }
    if (p.usesAngularVelocity)
    {
        fn(p.angularVelocityZ);
        // The X and Y rates exist only when both angular velocity and 3D rotation are on,
        // whichever was enabled first.
        if (p.rotation3D)
        {
            fn(p.angularVelocityX);
            fn(p.angularVelocityY);
        }
    }
    if (p.size3D)
    {
        fn(p.sizeY);
        fn(p.sizeZ);
    }
    for (int i = 0; i < std::min(int(p.emitAccumulatorCount), ParticleArrays::kMaxEmitAccumulators); ++i)
        fn(p.emitAccumulator[i]);
    if (p.usesCustomData1)
        for (auto* a : {&p.customData1X, &p.customData1Y, &p.customData1Z, &p.customData1W})
            fn(*a);
    if (p.usesCustomData2)
        for (auto* a : {&p.customData2X, &p.customData2Y, &p.customData2Z, &p.customData2W})
            fn(*a);
}
} // namespace

ParticleArrays::ParticleArrays()
    : lightBits(kMemDefault)
    , triggerInsideBits(kMemDefault)
{
}

template <typename TFunction>
void ParticleArrays::ForEachPresentArray(TFunction&& fn)
{
    ForEachColumn(*this, fn);
}

template <typename TFunction>
void ParticleArrays::ForEachPresentArray(TFunction&& fn) const
{
    ForEachColumn(*this, fn);
}

void ParticleArrays::CheckGrowth(size_t wantedCapacity, size_t wantedCount) const
{
    bool grown = true;
    ForEachPresentArray([&](const auto& array)
                        { grown = grown && array.capacity() >= wantedCapacity && array.size() == wantedCount; });
    // The bits and the trail bookkeeping only ever fall short.
    if (usesLightBits)
        grown = grown && lightBits.size() >= wantedCount;
    if (usesTriggerBits)
        grown = grown && triggerInsideBits.size() >= wantedCount;
    if (usesTrailHistory)
    {
        const ParticleTrails& trail = trailHistory;
        grown = grown && trail.writeIndex.size() >= wantedCount && trail.startIndex.size() >= wantedCount &&
                trail.pointCount.size() >= wantedCount &&
                trail.points.size() == trail.particleSlots * trail.pointsPerParticle;
    }
    if (!grown)
        EndOnFailedGrowth(wantedCapacity);
}

size_t ParticleArrays::BytesPerParticle() const
{
    size_t bytes = 0;
    // sizeof looks only at the element type, so this also works while the columns are empty.
    ForEachPresentArray([&](const auto& array) { bytes += sizeof(array[0]); });
    // One whole byte covers both bit sets, rounding their two bits up.
    if (usesLightBits || usesTriggerBits)
        bytes += 1;
    if (usesTrailHistory)
        bytes += 3 * sizeof(uint64_t);
    return bytes;
}

size_t ParticleArrays::StorageBytes() const
{
    size_t bytes = 0;
    // Counts capacity rather than size, since reserved memory is held whether or not particles
    // fill it. Bit sets are counted in 32-bit words: 33 bits take 8 bytes.
    ForEachPresentArray([&](const auto& array) { bytes += array.capacity() * sizeof(array[0]); });
    bytes += (lightBits.size() + 31) / 32 * 4 + (triggerInsideBits.size() + 31) / 32 * 4;
    if (usesTrailHistory)
        for (const dynamic_array<uint64_t>* a :
             {&trailHistory.writeIndex, &trailHistory.startIndex, &trailHistory.pointCount})
            bytes += a->capacity() * sizeof(uint64_t);
    return bytes;
}

size_t ParticleArrays::ParticleLimit(size_t wanted) const
{
    // A block of new particles starts up to three slots past the last
    // particle, and capacities are multiples of 32: the limit leaves room for
    // both within the budget.
    const size_t slots = kStorageByteBudget / BytesPerParticle() / 32 * 32;
    const size_t byBudget = slots > 3 ? slots - 3 : 0;
    return std::min({wanted, kMaxParticleCount, byBudget});
}

// Callers run this before raising the column's flag, so that ForEachColumn does not meet a column
// of the wrong length.
template <typename TArray, typename TValue>
void ParticleArrays::CreateArray(TArray& array, TValue value)
{
    const size_t wantedCapacity = capacity();
    const size_t wantedCount = count();
    array.Reserve(wantedCapacity);
    // Emptied first because ResizeFill writes only the new elements; a column that is switched on
    // again would otherwise show its old values.
    array.Resize(0);
    array.ResizeFill(wantedCount, value);
    if (array.capacity() < wantedCapacity || array.size() != wantedCount)
        EndOnFailedGrowth(wantedCapacity);
}

void ParticleArrays::Reserve(size_t wanted)
{
    const size_t rounded = RoundUpTo(wanted, 32);
    // Storage only grows here; a smaller request leaves it alone.
    if (capacity() >= rounded)
        return;
    // Ended at the first refusal, so the allocator's report is the last
    // thing before the end.
    ForEachPresentArray(
        [&](auto& array)
        {
            if (!array.Reserve(rounded))
                EndOnFailedGrowth(rounded);
        });
    // Bits are sized to the capacity, not the count, so adding particles within the capacity does
    // not have to resize them.
    if (usesLightBits && lightBits.size() < rounded)
        lightBits.Resize(rounded, false);
    if (usesTriggerBits && triggerInsideBits.size() < rounded)
        triggerInsideBits.Resize(rounded, false);
    if (usesTrailHistory)
    {
        // The -1 keeps the ring length and changes only the number of slots.
        ResizeTrailHistory(rounded, -1);
        // Room for the bookkeeping of every slot, so that growing the count
        // within the capacity never doubles it past the columns'.
        for (dynamic_array<uint64_t>* a :
             {&trailHistory.writeIndex, &trailHistory.startIndex, &trailHistory.pointCount})
            a->Reserve(rounded);
    }
    CheckGrowth(rounded, count());
}

void ParticleArrays::Resize(size_t newCount)
{
    const size_t oldCount = count();
    if (newCount == oldCount)
        return;
    // Reserving first grows all columns to the same rounded capacity, instead of letting each one
    // grow by its own rule.
    if (newCount > capacity())
        Reserve(newCount);
    // New elements of every array are zero: kernels read whole groups of four,
    // and a lane that no one has written must still hold a defined value.
    ForEachPresentArray([&](auto& array) { array.ResizeFill(newCount, 0); });
    if (usesLightBits && lightBits.size() < newCount)
        lightBits.Resize(newCount, false);
    if (usesTriggerBits && triggerInsideBits.size() < newCount)
        triggerInsideBits.Resize(newCount, false);
    if (usesTrailHistory)
    {
        ParticleTrails& trail = trailHistory;
        // An empty ring has its write index on the last slot, so the slot after it is 0, where
        // startIndex points. ResizeTrailHistory keeps the same convention, in which writeIndex
        // names the newest point.
        trail.writeIndex.ResizeFill(newCount, trail.pointsPerParticle - 1);
        trail.startIndex.ResizeFill(newCount, 0);
        trail.pointCount.ResizeFill(newCount, 0);
    }
    CheckGrowth(newCount, newCount);
}

void ParticleArrays::CopyParticle(size_t destination, size_t source)
{
    if (destination == source)
        return;
    // Going through the column list means an optional column is moved without a change here.
    auto copy = [&](auto& array) { array[destination] = array[source]; };
    ForEachPresentArray(copy);
    if (usesLightBits)
        lightBits.Set(destination, lightBits.Test(source));
    if (usesTrailHistory)
    {
        ParticleTrails& trail = trailHistory;
        const uint64_t points = trail.pointsPerParticle;
        trail.writeIndex[destination] = trail.writeIndex[source];
        trail.startIndex[destination] = trail.startIndex[source];
        trail.pointCount[destination] = trail.pointCount[source];
        const uint64_t start = trail.startIndex[source];
        const uint64_t used = std::min(trail.pointCount[source], points);
        // Only the used points are copied, and into the same slot numbers, because the ring
        // indices are copied unchanged. With 4 points, start 3 and 2 used, slots 3 and 0 are
        // copied.
        for (uint64_t k = 0; k < used; ++k)
        {
            const uint64_t slot = (start + k) % points;
            trail.points[destination * points + slot] = trail.points[source * points + slot];
        }
    }
}

// Appends a block that starts on a multiple of four, so kernels working in groups of four can fill
// it without touching older particles. With 5 particles and 10 wanted, first is 8 and the count
// becomes 18; slots 5 to 7 hold zeros until CloseGap runs.
size_t ParticleArrays::AddParticleBlock(size_t wanted, size_t maxParticles, size_t& added)
{
    maxParticles = ParticleLimit(maxParticles);
    const size_t oldCount = count();
    const size_t first = RoundUpTo(oldCount, 4);
    // Measured from oldCount, not first, so the gap does not use up the allowance. The count may
    // pass maxParticles by up to three slots until the gap is closed.
    added = maxParticles > oldCount ? std::min(wanted, maxParticles - oldCount) : 0;
    if (added > 0)
        Resize(first + added);
    // Also returned when nothing was added, in which case it may lie past the count, so callers
    // must look at added first.
    return first;
}

// Fills the gap with particles from the end, so at most three are copied, but the new ones do not
// keep their order. With oldCount 5, firstNew 8 and end 18, particle 17 goes to 5, 16 to 6 and 15
// to 7, and the count becomes 15.
void ParticleArrays::CloseGap(size_t oldCount, size_t firstNew)
{
    const size_t end = count();
    if (firstNew <= oldCount || end <= firstNew)
    {
        // Reached when there is no gap, which keeps the count, or when no new particle survives,
        // which drops the empty slots after oldCount.
        Resize(std::min(end, oldCount + (end > firstNew ? end - firstNew : 0)));
        return;
    }
    const size_t added = end - firstNew;
    // Bounded by added so that a source is never a gap slot: with two new particles at 8 and 9,
    // they go to 6 and 5 and slot 7 is cut off.
    const size_t moves = std::min(firstNew - oldCount, added);
    for (size_t i = 0; i < moves; ++i)
        CopyParticle(oldCount + i, end - 1 - i);
    Resize(oldCount + added);
}

void ParticleArrays::SetSize3D(bool on)
{
    if (on && !size3D)
    {
        CreateArray(sizeY, 0.0f);
        CreateArray(sizeZ, 0.0f);
        // Y and Z start from X, so existing particles keep their look when the sizes become
        // separate.
        std::copy(sizeX.begin(), sizeX.end(), sizeY.begin());
        std::copy(sizeX.begin(), sizeX.end(), sizeZ.begin());
    }
    // Turning it off keeps the Y and Z memory but stops its upkeep; turning it on again rebuilds
    // both from X.
    size3D = on;
}

void ParticleArrays::SetRotation3D(bool on)
{
    if (on && !rotation3D)
    {
        CreateArray(rotationX, 0.0f);
        CreateArray(rotationY, 0.0f);
        // Covers angular velocity that was enabled first; EnableAngularVelocity handles the
        // opposite order.
        if (usesAngularVelocity)
        {
            CreateArray(angularVelocityX, 0.0f);
            CreateArray(angularVelocityY, 0.0f);
            std::fill(angularVelocityZ.begin(), angularVelocityZ.end(), 0.0f);
        }
    }
    rotation3D = on;
}

void ParticleArrays::EnableAngularVelocity()
{
    if (usesAngularVelocity)
        return;
    CreateArray(angularVelocityZ, 0.0f);
    if (rotation3D)
    {
        CreateArray(angularVelocityX, 0.0f);
        CreateArray(angularVelocityY, 0.0f);
    }
    usesAngularVelocity = true;
}

void ParticleArrays::EnableAxisOfRotation()
{
    if (usesAxisOfRotation)
        return;
    CreateArray(axisOfRotationX, 0.0f);
    // Existing particles get the unit Y axis. Particles added later start from zero like the rest
    // of the columns, so their axis has to be written.
    CreateArray(axisOfRotationY, 1.0f);
    CreateArray(axisOfRotationZ, 0.0f);
    usesAxisOfRotation = true;
}

void ParticleArrays::EnableEmitterVelocity()
{
    if (usesEmitterVelocity)
        return;
    for (ParticleFloatArray* a : {&emitterVelocityX, &emitterVelocityY, &emitterVelocityZ})
        CreateArray(*a, 0.0f);
    usesEmitterVelocity = true;
}

void ParticleArrays::EnableLightBits()
{
    if (usesLightBits)
        return;
    // Shrinking to nothing first makes the next line clear every bit, not just the new ones.
    lightBits.Resize(0, false);
    lightBits.Resize(std::max(capacity(), count()), false);
    usesLightBits = true;
    CheckGrowth(capacity(), count());
}

void ParticleArrays::EnableCustomData(int stream)
{
    // Stream 0 selects the first set of four columns, and any other number the second.
    bool& flag = stream == 0 ? usesCustomData1 : usesCustomData2;
    if (flag)
        return;
    if (stream == 0)
        for (ParticleFloatArray* a : {&customData1X, &customData1Y, &customData1Z, &customData1W})
            CreateArray(*a, 0.0f);
    else
        for (ParticleFloatArray* a : {&customData2X, &customData2Y, &customData2Z, &customData2W})
            CreateArray(*a, 0.0f);
    flag = true;
}

void ParticleArrays::SetEmitAccumulatorCount(int accumulators)
{
    const int wanted = std::clamp(accumulators, 0, kMaxEmitAccumulators);
    // Only the accumulators being added are created, and they start at zero. Lowering the count
    // just hides the upper ones; raising it again resets them.
    for (int i = emitAccumulatorCount; i < wanted; ++i)
        CreateArray(emitAccumulator[i], 0.0f);
    emitAccumulatorCount = wanted;
}

void ParticleArrays::SetTriggerBits(bool on)
{
    if (on && !usesTriggerBits)
        triggerInsideBits.Resize(std::max(capacity(), count()), false);
    else if (!on && usesTriggerBits)
        triggerInsideBits.Resize(0, false);
    usesTriggerBits = on;
    CheckGrowth(capacity(), count());
}

void ParticleArrays::SetTrailHistory(bool on, int64_t pointsPerParticle)
{
    if (!on)
    {
        // The rings stay allocated; the reset below discards their contents when history is
        // switched on again.
        usesTrailHistory = false;
        return;
    }
    const bool wasOn = usesTrailHistory;
    usesTrailHistory = true;
    if (!wasOn)
    {
        trailHistory.writeIndex.Resize(0);
        trailHistory.startIndex.Resize(0);
        trailHistory.pointCount.Resize(0);
        // With no slots and no bookkeeping, ResizeTrailHistory finds nothing to carry over and
        // only allocates.
        trailHistory.particleSlots = 0;
        trailHistory.pointsPerParticle = std::max<uint64_t>(trailHistory.pointsPerParticle, kMinTrailPoints);
        trailHistory.points.Resize(0);
        ResizeTrailHistory(capacity(), pointsPerParticle);
        for (dynamic_array<uint64_t>* a :
             {&trailHistory.writeIndex, &trailHistory.startIndex, &trailHistory.pointCount})
            a->Reserve(capacity());
        // Must follow ResizeTrailHistory, which sets the ring length this value is derived from.
        trailHistory.writeIndex.ResizeFill(count(), trailHistory.pointsPerParticle - 1);
        trailHistory.startIndex.ResizeFill(count(), 0);
        trailHistory.pointCount.ResizeFill(count(), 0);
        CheckGrowth(capacity(), count());
    }
    else if (pointsPerParticle >= 0 && uint64_t(pointsPerParticle) != trailHistory.pointsPerParticle)
    {
        ResizeTrailHistory(trailHistory.particleSlots, pointsPerParticle);
    }
}

// Rebuilds the point storage for a new number of slots, a new ring length or both, and unrolls
// each ring so that its oldest kept point lands in slot 0.
void ParticleArrays::ResizeTrailHistory(uint64_t particleSlots, int64_t pointsPerParticle)
{
    ParticleTrails& trail = trailHistory;
    const uint64_t oldPoints = trail.pointsPerParticle;
    const uint64_t newPoints =
        std::max<uint64_t>(pointsPerParticle < 0 ? oldPoints : uint64_t(pointsPerParticle), kMinTrailPoints);
    dynamic_array<Vector4f> laidOut(trail.points.GetLabel());
    laidOut.Resize(particleSlots * newPoints, true);
    if (laidOut.size() != particleSlots * newPoints)
        EndOnFailedGrowth(particleSlots);
    // Limited to particles that have bookkeeping and a slot in both the old and the new layout.
    const size_t particles = std::min<size_t>(trail.pointCount.size(), std::min(particleSlots, trail.particleSlots));
    for (size_t i = 0; i < particles; ++i)
    {
        const uint64_t stored = std::min(trail.pointCount[i], oldPoints);
        // A shorter ring keeps the newest points.
        const uint64_t kept = std::min(stored, newPoints);
        const uint64_t skip = stored - kept;
        // Going from 6 points to 4 with start 4 and 5 stored, skip is 1: old slots 5, 0, 1 and 2
        // become 0 to 3, and the write index is 7 % 4 = 3.
        for (uint64_t k = 0; k < kept; ++k)
            laidOut[i * newPoints + k] = trail.points[i * oldPoints + (trail.startIndex[i] + skip + k) % oldPoints];
        trail.pointCount[i] = kept;
        trail.startIndex[i] = 0;
        trail.writeIndex[i] = (kept + newPoints - 1) % newPoints;
    }
    // Replaced only after the copy, since the loop reads the old points with the old length.
    trail.points = std::move(laidOut);
    trail.particleSlots = particleSlots;
    trail.pointsPerParticle = newPoints;
}

void ParticleArrays::SetCollisionMessages(bool on)
{
    // Events already gathered are dropped on switching off, so none are left over when messages
    // are enabled again.
    if (collisionMessages && !on)
        collisionEvents.Resize(0);
    collisionMessages = on;
}
