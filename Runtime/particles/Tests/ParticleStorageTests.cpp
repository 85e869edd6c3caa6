// Particle storage and the module block: defaults of a new system, optional
// groups, copies, blocks of new particles and shared ownership.
#include <gtest/gtest.h>

#include "Runtime/particles/Tests/ParticleTestHarness.h"

namespace
{
TEST(ParticleSystemModulesTest, ANewBlockHoldsTheDefaults)
{
    ParticleSystemModules modules;
    // Modules 0 to 2 start enabled and all later ones start disabled, so this check depends on the
    // order in which Module(i) numbers them.
    for (int i = 0; i < ParticleSystemModules::kModuleCount; ++i)
        EXPECT_EQ(modules.Module(i)->enabled, i <= 2) << "module " << i;

    // Integer settings are cast to float so that one loop can compare every row. The name is
    // printed on a mismatch, because the line number would be the same for each row.
    struct Default
    {
        const char* name;
        float value;
        float expected;
    };
    const Default defaults[] = {
        {"startLifetime", modules.initial.startLifetime.scalar, 5.0f},
        {"startSpeed", modules.initial.startSpeed.scalar, 5.0f},
        {"maxNumParticles", float(modules.initial.maxNumParticles), 1000.0f},
        {"rateOverTime", modules.emission.rateOverTime.scalar, 10.0f},
        {"burst minCount", float(modules.emission.m_Bursts[7].minCount), 30.0f},
        {"burst repeatInterval", modules.emission.m_Bursts[7].repeatInterval, 0.01f},
        {"rotation curve", modules.rotation.curve.scalar, 0.7853982f},
        {"uv frameOverTime", modules.uv.frameOverTime.Evaluate(1.0f, 0.0f), 0.9999f},
        {"noise remap at 0", modules.noise.remap.Evaluate(0.0f, 0.0f), -1.0f},
        {"noise remap at 0.5", modules.noise.remap.Evaluate(0.5f, 0.0f), 0.0f},
        {"clamp dampen", modules.clampVelocity.dampen, 1.0f},
        {"collision maxKillSpeed", modules.collision.maxKillSpeed, 10000.0f},
        {"collision bounce", modules.collision.m_Bounce.scalar, 1.0f},
        {"trigger inside", float(modules.trigger.inside), 1.0f},
        {"lights maxLights", float(modules.lights.maxLights), 20.0f},
        {"custom data components", float(modules.customData.vectorComponentCount1), 4.0f},
        {"shape type", float(modules.shape.type), 4.0f},
        {"shape arc", modules.shape.arc.value, 360.0f},
    };
    for (const Default& d : defaults)
        EXPECT_FLOAT_EQ(d.value, d.expected) << d.name;
    // No burst is in use, yet slot 7 was checked above for its minCount and repeatInterval: the
    // slots hold usable defaults before the count reaches them.
    EXPECT_EQ(modules.emission.m_BurstCount, 0);
    EXPECT_EQ(modules.collision.collidesWith.m_Bits, 0xFFFFFFFFu);
    EXPECT_EQ(modules.size.curve.minMaxState, kMinMaxCurveCurve);
    EXPECT_TRUE(modules.size.curve.IsOptimized());
    EXPECT_EQ(modules.color.gradient.minMaxState, kMinMaxGradientGradient);
    // Every generator starts in the seed-0 state.
    for (const RandomLanes* lanes :
         {&modules.initial.m_Random, &modules.shape.m_Random, &modules.force.frameRandom, &modules.collision.m_Random})
    {
        EXPECT_EQ(lanes->z[0], 0x6C078966u);
        EXPECT_EQ(lanes->w[0], 0x714ACB3Fu);
    }
    // The lights module draws from one scalar generator instead of a set of lanes, so its state
    // has no lane index.
    EXPECT_EQ(modules.lights.m_Random.y, 1u);
}

TEST(ParticleSystemModulesTest, ResetRestoresDefaultsButKeepsTheGenerators)
{
    ParticleSystemModules modules;
    // 77 is a marker in the generator state. It must outlive ResetAll, while the settings changed
    // below must fall back to their defaults.
    modules.initial.m_Random.x[0] = 77;
    modules.emission.rateOverTime.scalar = 3.0f;
    modules.noise.octaves = 5;
    modules.trail.enabled = true;
    modules.ResetAll();
    EXPECT_EQ(modules.emission.rateOverTime.scalar, 10.0f);
    EXPECT_EQ(modules.noise.octaves, 1);
    EXPECT_FALSE(modules.trail.enabled);
    EXPECT_EQ(modules.initial.m_Random.x[0], 77u);
}

TEST(ParticleArraysTest, ANewStorageIsEmptyAndHeldOnce)
{
    ParticleArrays particles;
    EXPECT_EQ(particles.count(), 0u);
    EXPECT_EQ(particles.capacity(), 0u);
    // A new storage already counts its creator as a holder. Retain makes that 2, the first Release
    // takes it to 1 and returns false, and the second reaches 0 and returns true.
    EXPECT_EQ(particles.referenceCount.load(), 1);
    EXPECT_FALSE(particles.size3D || particles.rotation3D || particles.usesAngularVelocity ||
                 particles.usesTrailHistory || particles.usesLightBits);
    particles.Retain();
    EXPECT_FALSE(particles.Release()) << "a render job still holds it";
    EXPECT_TRUE(particles.Release()) << "the last holder destroys it";
}

TEST(ParticleArraysTest, CapacityIsAMultipleOf32AndNewGroupsTakeTheirStartValues)
{
    ParticleArrays particles;
    // Capacity is rounded up to whole blocks of 32: 5 particles get 32 slots, and the later 40 get
    // 64.
    particles.Resize(5);
    EXPECT_EQ(particles.capacity(), 32u);
    for (size_t i = 0; i < 5; ++i)
        particles.sizeX[i] = float(i + 1);
    // The x sizes are written before 3D size is turned on, because the new y and z columns start
    // as copies of x. A particle of size 3 thus stays 3 along each axis.
    particles.SetSize3D(true);
    particles.EnableAxisOfRotation();
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(particles.sizeY[i], float(i + 1));
        EXPECT_EQ(particles.sizeZ[i], float(i + 1));
        EXPECT_EQ(particles.axisOfRotationY[i], 1.0f);
        EXPECT_EQ(particles.axisOfRotationX[i], 0.0f);
    }
    // The value 4 is stored while rotation is still about one axis, so the zero read after
    // SetRotation3D can come only from that switch.
    particles.EnableAngularVelocity();
    particles.angularVelocityZ[2] = 4.0f;
    particles.SetRotation3D(true);
    EXPECT_EQ(particles.angularVelocityZ[2], 0.0f) << "turning 3D rotation on clears the angular velocities";
    particles.Resize(40);
    EXPECT_EQ(particles.capacity(), 64u);
    // Optional columns grow along with the required ones: rotationY follows the count of 40, and
    // the angular velocity column has the shared capacity of 64.
    EXPECT_EQ(particles.rotationY.size(), 40u);
    EXPECT_EQ(particles.angularVelocityX.capacity(), 64u);
}

TEST(ParticleArraysTest, CopyParticleMovesOnlyThePresentChannels)
{
    ParticleArrays particles;
    particles.Resize(4);
    particles.SetRotation3D(true);
    particles.rotationX[3] = 1.0f;
    particles.rotationZ[3] = 3.0f;
    particles.SetRotation3D(false);
    // With 3D rotation off again, 9 marks the destination's x. The copy from particle 3 to
    // particle 0 (destination first, source second) must bring z over and leave this marker alone.
    particles.rotationX[0] = 9.0f;
    particles.CopyParticle(0, 3);
    EXPECT_EQ(particles.rotationZ[0], 3.0f);
    EXPECT_EQ(particles.rotationX[0], 9.0f) << "x is not a channel while 3D rotation is off";

    // The trail ring follows point for point, wrapped around its slots.
    particles.SetTrailHistory(true, 4);
    // Particle i owns the slots from i * pointsPerParticle in the shared points array, so with 4
    // points each, particle 2 has slots 8 to 11.
    ParticleTrails& trail = particles.trailHistory;
    ASSERT_EQ(trail.pointsPerParticle, 4u);
    // Starting at slot 3 with 3 points, the ring wraps through slots 3, 0 and 1, which are indices
    // 11, 8 and 9 of the array. writeIndex is 1, the slot of the newest point and not the next
    // free one.
    trail.startIndex[2] = 3;
    trail.pointCount[2] = 3;
    trail.writeIndex[2] = 1;
    for (uint64_t k = 0; k < 3; ++k)
        trail.points[2 * 4 + (3 + k) % 4] = Vector4f(float(k), 0, 0, 1);
    particles.CopyParticle(1, 2);
    EXPECT_EQ(trail.startIndex[1], 3u);
    EXPECT_EQ(trail.pointCount[1], 3u);
    for (uint64_t k = 0; k < 3; ++k)
        EXPECT_EQ(trail.points[1 * 4 + (3 + k) % 4].x, float(k));

    // A new layout puts each particle's oldest point first.
    particles.ResizeTrailHistory(trail.particleSlots, 6);
    // Particle 1's points were in slots 3, 0 and 1 of a ring of four. In the ring of six they are
    // unrolled to slots 0, 1 and 2, so the start becomes 0 and the newest point's slot 2.
    EXPECT_EQ(trail.startIndex[1], 0u);
    EXPECT_EQ(trail.writeIndex[1], 2u);
    for (uint64_t k = 0; k < 3; ++k)
        EXPECT_EQ(trail.points[1 * 6 + k].x, float(k));
}

TEST(ParticleArraysTest, NewParticleBlocksStartOnAMultipleOfFourAndTheGapCloses)
{
    ParticleArrays particles;
    particles.Resize(5);
    for (size_t i = 0; i < 5; ++i)
        particles.agePercent[i] = float(i);
    size_t added = 0;
    // The cap of 13 leaves room for 8 of the 10 requested particles. The block starts at 5 rounded
    // up to a multiple of four, so slots 5 to 7 hold no particle until CloseGap runs.
    const size_t first = particles.AddParticleBlock(10, 13, added);
    EXPECT_EQ(first, 8u);
    EXPECT_EQ(added, 8u) << "limited by the particle cap";
    for (size_t i = 0; i < added; ++i)
        particles.agePercent[first + i] = 100.0f + float(i);
    // The arguments are the start and the end of the gap. Removing its 3 slots brings the count
    // down to the 13 real particles.
    particles.CloseGap(5, first);
    ASSERT_EQ(particles.count(), 13u);
    std::vector<float> ages(particles.agePercent.begin(), particles.agePercent.end());
    // The ages are sorted first, since closing the gap may reorder particles; what must hold is
    // that none is lost or doubled.
    std::sort(ages.begin(), ages.end());
    const std::vector<float> expected = {0, 1, 2, 3, 4, 100, 101, 102, 103, 104, 105, 106, 107};
    EXPECT_EQ(ages, expected) << "every old and new particle kept once";

    // With 13 of 13 particles present nothing is added, yet the returned index is still 13 rounded
    // up to 16. Callers must go by added, since the index alone does not show that a block exists.
    EXPECT_EQ(particles.AddParticleBlock(4, 13, added), 16u);
    EXPECT_EQ(added, 0u);
    EXPECT_EQ(particles.count(), 13u);
}

// However many particles a caller asks room for, the storage keeps at most
// the count limit, and with every optional column on, the byte budget cuts it
// further; either way its arrays stay within the budget.
TEST(ParticleArraysTest, BlocksStopAtTheCountLimitOrTheByteBudget)
{
    // The first pass has the required columns alone and meets the count limit. The second turns on
    // the optional ones, so each particle takes more bytes and the budget is reached sooner.
    for (const bool everyColumn : {false, true})
    {
        ParticleArrays particles;
        if (everyColumn)
        {
            particles.SetSize3D(true);
            particles.SetRotation3D(true);
            particles.EnableAngularVelocity();
            particles.EnableAxisOfRotation();
            particles.EnableEmitterVelocity();
            particles.EnableLightBits();
            particles.EnableCustomData(0);
            particles.EnableCustomData(1);
            particles.SetEmitAccumulatorCount(2);
        }
        // The columns are switched on before this call because the limit depends on the bytes each
        // particle takes.
        const size_t limit = particles.ParticleLimit(SIZE_MAX);
        if (everyColumn)
            EXPECT_LT(limit, ParticleArrays::kMaxParticleCount) << "the budget binds";
        else
            EXPECT_EQ(limit, ParticleArrays::kMaxParticleCount);
        size_t added = 0;
        particles.Resize(5);
        // Adding the 5 existing particles to SIZE_MAX would wrap around, so the request has to be
        // cut to the remaining room without forming that sum. The block starts at 8, and once the
        // gap is closed the count must be exactly the limit: the three skipped slots cost no
        // particles.
        const size_t first = particles.AddParticleBlock(SIZE_MAX, SIZE_MAX, added);
        particles.CloseGap(5, first);
        EXPECT_EQ(particles.count(), limit) << everyColumn;
        EXPECT_LE(particles.StorageBytes(), ParticleArrays::kStorageByteBudget) << everyColumn;
        particles.AddParticleBlock(1, SIZE_MAX, added);
        EXPECT_EQ(added, 0u) << everyColumn;
    }
}

TEST(ParticleArraysTest, CollisionMessagesOffEmptiesTheEvents)
{
    ParticleArrays particles;
    particles.SetCollisionMessages(true);
    particles.collisionEvents.PushBack(CollisionEventEntry{});
    // Turning messages on while they are already on must not drop events that were collected but
    // not yet read.
    particles.SetCollisionMessages(true);
    EXPECT_EQ(particles.collisionEvents.size(), 1u);
    particles.SetCollisionMessages(false);
    EXPECT_EQ(particles.collisionEvents.size(), 0u);
}
} // namespace
