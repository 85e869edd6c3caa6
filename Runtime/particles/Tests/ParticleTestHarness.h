#pragma once
// Shared by the particle-system tests: round trips of a stored value through
// every reading back end.
#include <gtest/gtest.h>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"

// Writes source, then reads it into fresh values through the direct, the
// byte-swapped and the tolerant readers and hands each to check; finally reads
// every truncation of the bytes, which must stop cleanly.
template <typename T, typename TCheck>
void RoundTripThroughEveryReader(T& source, TCheck check)
{
    const ByteArray bytes = WriteValue(source);
    TypeTree tree;
    BuildValueTree(source, tree);
    {
        T direct;
        ASSERT_TRUE(ReadValue<DirectBinaryRead>(bytes, direct));
        SCOPED_TRACE("direct");
        check(direct);
    }
    {
        T swapped;
        ASSERT_TRUE(ReadValue<SwappedBinaryRead>(SwapByTree(tree, bytes), swapped, kTransferSwapEndianess));
        SCOPED_TRACE("swapped");
        check(swapped);
    }
    {
        T tolerant;
        ASSERT_TRUE(ReadTolerant(tree, bytes, tolerant));
        SCOPED_TRACE("tolerant");
        check(tolerant);
    }
    ScopedLogCapture truncationErrors;
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        const ByteArray cut = CutBytes(bytes, length);
        T damaged;
        ReadValue<DirectBinaryRead>(cut, damaged);
        T damagedTolerant;
        ReadTolerant(tree, cut, damagedTolerant);
    }
}

// Reads the value an older layout wrote through the tolerant reader.
template <typename TStored, typename T>
void ReadOlderLayout(TStored& stored, T& value)
{
    const ByteArray bytes = WriteValue(stored);
    TypeTree tree;
    BuildValueTree(stored, tree);
    ASSERT_TRUE(ReadTolerant(tree, bytes, value));
}

#include "Runtime/particles/ParticleSystemBlock.h"

// A particle system without its component: settings, run-time state, the
// module block and the storage, with the few component steps the module tests
// need (emission into a block that starts at a multiple of four, then the gap
// closed; the per-particle pass over four-wide groups).
class ParticleHarness : public testing::Test
{
protected:
    ParticleHarness() { emitter.MakeIdentity(); }

    // Emits up to count particles at system time `time` through InitialModule,
    // as the component does; returns the index of the first new particle.
    size_t Emit(size_t count, float time = 0.0f)
    {
        const size_t oldCount = particles.count();
        size_t added = 0;
        const size_t first = particles.AddParticleBlock(count, size_t(block.modules.initial.maxNumParticles), added);
        if (added == 0)
            return oldCount;
        block.modules.initial.Start(block.settings, particles, emitter, first, first + added, time);
        particles.CloseGap(oldCount, first);
        return oldCount;
    }

    // InitialModule's per-particle pass over every particle with one step.
    void UpdatePass(float dt, bool rotationModules = false)
    {
        const float steps[4] = {dt, dt, dt, dt};
        block.modules.initial.Update(block.settings, block.state, particles, 0, particles.count(), steps,
                                     rotationModules);
    }

    // Particle i at position moving by velocity (no animated velocity),
    // of size 1 and at a tenth of its life.
    void SetParticle(size_t i, const Vector3f& position, const Vector3f& velocity)
    {
        particles.positionX[i] = position.x;
        particles.positionY[i] = position.y;
        particles.positionZ[i] = position.z;
        particles.velocityX[i] = velocity.x;
        particles.velocityY[i] = velocity.y;
        particles.velocityZ[i] = velocity.z;
        particles.animatedVelocityX[i] = particles.animatedVelocityY[i] = particles.animatedVelocityZ[i] = 0.0f;
        particles.sizeX[i] = 1.0f;
        particles.agePercent[i] = 10.0f;
    }

    ParticleSystemBlock block;
    ParticleArrays particles;
    Matrix4x4f emitter;
};
