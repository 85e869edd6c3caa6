// The initial module: clamps, stored form and upgrades, start values in their
// draw order, batches of the closed-form path, and gravity with and without
// physics.
#include <gtest/gtest.h>

#include "Runtime/Mono/IPhysics.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/particles/Tests/ParticleTestHarness.h"

// The initial module as older versions stored it.
struct OlderInitialLayout
{
    int16_t version = 2;
    // Not part of the stored data: it decides whether the gravityModifier field exists there at
    // all, which the version 1 case switches off.
    bool storeGravity = true;
    float gravityModifier = 0.5f;
    // Written for both versions, so the test can show that the reader ignores it in version 2
    // data.
    float inheritVelocity = 0.25f;
};
VELTO_STRUCT_SERIALIZE_TRAITS(OlderInitialLayout, "InitialModule")
template <typename TTransfer>
void TransferValue(TTransfer& transfer, OlderInitialLayout& value)
{
    TransferSetVersion(transfer, value.version);
    TransferField(transfer, "inheritVelocity", value.inheritVelocity);
    if (value.storeGravity)
        TransferField(transfer, "gravityModifier", value.gravityModifier);
}
// The upgrades are read through a whole ParticleSystemBlock, so the old module data has to lie
// nested under the field name InitialModule. The inner version, not the 5 of the system, selects
// the module's upgrade.
struct OlderSystemWithInitial
{
    OlderInitialLayout initial;
};
VELTO_STRUCT_SERIALIZE_TRAITS(OlderSystemWithInitial, "ParticleSystem")
template <typename TTransfer>
void TransferValue(TTransfer& transfer, OlderSystemWithInitial& value)
{
    TransferSetVersion(transfer, 5);
    TransferField(transfer, "InitialModule", value.initial);
}

namespace
{
// Gravity only; every other call is outside what the particle code asks.
class FakePhysics final : public IPhysics
{
public:
    Vector3f gravity = Vector3f(0.0f, -10.0f, 0.0f);
    // Counts the fetches, so a test can tell gravity that was not asked for from gravity that had
    // no effect.
    int gravityCalls = 0;

    Vector3f GetGravity() override
    {
        ++gravityCalls;
        return gravity;
    }
    void OverlapBoxWithCallback(const Vector3f&, const Vector3f&, const Quaternionf&, int32_t, int32_t,
                                OverlapBoxCallback, void*) override
    {
    }
    bool GetColliderShapeData(Collider*, ColliderShapeData&) override { return false; }
    void GetCollidersInChildren(GameObject&, bool, bool, std::vector<Velto::Component*>&) override {}
    void SetRigidbodyState(Rigidbody*, const RigidbodyState&) override {}
    void GetRigidbodyState(Rigidbody*, RigidbodyState&) override {}
    Vector3f GetRigidbodyVelocity(Rigidbody*) override { return Vector3f(); }
    bool IsRigidbodyKinematic(Rigidbody*) override { return false; }
    void SetCapsuleHeight(Collider*, float) override {}
    void* ConvertCollision(const CollisionReport&) override { return nullptr; }
    int32_t GetColliderMaterial(Collider*) override { return 0; }
    int32_t GetMeshColliderMesh(Collider*) override { return 0; }
    void* CreatePhysicsMesh(Mesh*, bool) override { return nullptr; }
    bool CookMeshToBuffer(Mesh*, bool, std::vector<uint8_t>&) override { return false; }
    void ReleaseKitObject(void*) override {}
    void* CreateHeightField(const void*) override { return nullptr; }
    void ReleaseTriangleMesh(void*) override {}
    void ReleaseConvexMesh(void*) override {}
    void* CreateMeshFromCookedData(bool, const void*, size_t) override { return nullptr; }
    void FreeMemory(void*) override {}
};

// Puts a physics object into the process-wide registry for one scope and restores the one before
// it. Scopes nest, since destructors run in reverse order. The pointer is not owned, so the object
// has to be declared before the scope that uses it.
class ScopedPhysics
{
public:
    explicit ScopedPhysics(IPhysics* physics)
        : m_Previous(ModuleRegistry::Physics())
    {
        ModuleRegistry::SetPhysics(physics);
    }
    ~ScopedPhysics() { ModuleRegistry::SetPhysics(m_Previous); }

private:
    IPhysics* m_Previous;
};

// Compared as a whole string with the logged warning, so the wording must match to the character,
// the two spaces before "of" included.
const char kMissingPhysicsWarning[] =
    "The ParticleSystem uses a gravityModifier, but the Physics Module is stripped, so using a default value  of "
    "9.81m/sec/sec for gravity. Disable stripping in Player Settings to fix this.";

class InitialModuleTest : public ParticleHarness
{
protected:
    InitialModule& initial = block.modules.initial;
};

TEST_F(InitialModuleTest, ValidateClampsTheSettings)
{
    // The lower limit of 0.05 s keeps the lifetime away from zero; particles store its inverse.
    initial.startLifetime.scalar = 0.0f;
    initial.startSpeed.scalar = -200000.0f;
    initial.startSize.scalar = -1.0f;
    initial.startSizeZ.scalar = 300000.0f;
    // NaN ends at the lower limit of the range, like a value far below it, so here it becomes
    // -100000 and not 0.
    initial.gravityModifier.scalar = NAN;
    initial.maxNumParticles = -5;
    initial.startRotation.scalar = 1000.0f;
    initial.randomizeRotationDirection = 1.5f;
    initial.Validate();
    EXPECT_EQ(initial.startLifetime.scalar, 0.05f);
    EXPECT_EQ(initial.startSpeed.scalar, -100000.0f);
    EXPECT_EQ(initial.startSize.scalar, 0.0f);
    EXPECT_EQ(initial.startSizeZ.scalar, 100000.0f);
    EXPECT_EQ(initial.gravityModifier.scalar, -100000.0f);
    EXPECT_EQ(initial.maxNumParticles, 0);
    EXPECT_EQ(initial.startRotation.scalar, 1000.0f) << "rotations are not clamped";
    EXPECT_EQ(initial.randomizeRotationDirection, 1.0f);
    initial.randomizeRotationDirection = -0.5f;
    initial.Validate();
    EXPECT_EQ(initial.randomizeRotationDirection, 0.0f);
}

TEST_F(InitialModuleTest, StoredFormRoundTripsAndOldGravityIsAConstant)
{
    initial.startLifetime.Init(kMinMaxCurveCurve, 3.0f);
    initial.startColor.SetMode(kMinMaxGradientRandomColor);
    initial.size3D = true;
    initial.gravityModifier.Init(kMinMaxCurveTwoConstants, 2.0f);
    initial.enabled = false;
    RoundTripThroughEveryReader(initial,
                                [](InitialModule& read)
                                {
                                    EXPECT_EQ(read.startLifetime.minMaxState, kMinMaxCurveCurve);
                                    EXPECT_TRUE(read.startLifetime.IsOptimized());
                                    EXPECT_EQ(read.startColor.minMaxState, kMinMaxGradientRandomColor);
                                    EXPECT_TRUE(read.size3D);
                                    EXPECT_FALSE(read.rotation3D);
                                    EXPECT_EQ(read.gravityModifier.minMaxState, kMinMaxCurveTwoConstants);
                                    EXPECT_TRUE(read.enabled) << "always on, whatever was set before writing";
                                });

    OlderSystemWithInitial v2;
    ParticleSystemBlock fromV2;
    ReadOlderLayout(v2, fromV2);
    EXPECT_EQ(fromV2.modules.initial.gravityModifier.minMaxState, kMinMaxCurveConstant);
    EXPECT_EQ(fromV2.modules.initial.gravityModifier.scalar, 0.5f);
    EXPECT_EQ(fromV2.modules.initial.inheritVelocity, 0.0f) << "only version 1 stored it";

    OlderSystemWithInitial v1;
    v1.initial.version = 1;
    v1.initial.storeGravity = false;
    ParticleSystemBlock fromV1;
    // Set to 3 before the read because the version 1 data has no gravity field: the 0 expected
    // afterwards has to come from the upgrade, not from a value left alone.
    fromV1.modules.initial.gravityModifier.Init(kMinMaxCurveConstant, 3.0f);
    ReadOlderLayout(v1, fromV1);
    EXPECT_EQ(fromV1.modules.initial.gravityModifier.scalar, 0.0f);
    EXPECT_EQ(fromV1.modules.initial.inheritVelocity, 0.25f);
}

TEST_F(InitialModuleTest, StartValuesFollowTheDrawOrder)
{
    block.settings.randomSeed = 99;
    // SeedRandom must follow the change of randomSeed, or the stream would still run from the
    // earlier seed.
    initial.SeedRandom(block.settings);
    initial.startLifetime.Init(kMinMaxCurveTwoConstants, 4.0f);
    initial.startLifetime.minScalar = 2.0f;
    // With limits of 0 and 1 the size equals the draw itself, so it can be compared with the lane
    // value directly. Rotation is set up the same way.
    initial.startSize.Init(kMinMaxCurveTwoConstants, 1.0f);
    initial.startSize.minScalar = 0.0f;
    initial.startRotation.Init(kMinMaxCurveTwoConstants, 1.0f);
    initial.startRotation.minScalar = 0.0f;
    initial.startColor.SetMode(kMinMaxGradientTwoColors);
    initial.startColor.minColor = ColorRGBAf(0, 0, 0, 0);
    emitter.Get(0, 3) = 5.0f;
    // Random numbers come in groups of four lanes; three particles use lanes 0 to 2, and the
    // fourth value of a draw goes unused.
    Emit(3);
    ASSERT_EQ(particles.count(), 3u);

    // The same draws by hand: seed word, lifetime, size x, rotation z, colour.
    RandomLanes lanes;
    RandomState::SeedLanes(lanes, 99);
    uint32_t seeds[4];
    float lifetime[4], size[4], rotation[4], color[4];
    lanes.Next4(seeds);
    lanes.NextFloat4(lifetime);
    lanes.NextFloat4(size);
    lanes.NextFloat4(rotation);
    lanes.NextFloat4(color);
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(particles.randomSeed[i], seeds[i]);
        // The lifetime lies between 2 and 4 s: a draw of 0.5 gives 2 + 0.5 × 2 = 3 s, stored as
        // 1/3.
        EXPECT_FLOAT_EQ(particles.inverseLifetime[i], 1.0f / (2.0f + lifetime[i] * 2.0f));
        EXPECT_FLOAT_EQ(particles.sizeX[i], size[i]);
        // The sign comes from the particle's own seed word, so it takes no draw from the stream,
        // and the colour stays the fifth draw.
        const float sign = ModuleRandom(seeds[i], kRandomRotationDirection) > 0.0f ? 1.0f : -1.0f;
        EXPECT_FLOAT_EQ(particles.rotationZ[i], sign * rotation[i]);
        const ColorRGBA32 expected = BlendColor8Bit(ColorRGBA32(0, 0, 0, 0), ColorRGBA32(255, 255, 255, 255), color[i]);
        EXPECT_EQ(particles.color[i] & 0xFF, expected.r);
        EXPECT_EQ(particles.positionX[i], 5.0f);
        EXPECT_EQ(particles.velocityZ[i], 1.0f);
        EXPECT_EQ(particles.agePercent[i], 0.0f);
    }

    // Per-axis sizes on the module but one size channel in the storage: the
    // y and z draws do not happen, so the colour takes the next value.
    initial.size3D = true;
    // The same seed and an empty array repeat the first run, so its values can be reused as the
    // expected ones.
    initial.SeedRandom(block.settings);
    particles.Resize(0);
    Emit(3);
    EXPECT_EQ(particles.randomSeed[0], seeds[0]);
    EXPECT_FLOAT_EQ(particles.rotationZ[0],
                    (ModuleRandom(seeds[0], kRandomRotationDirection) > 0.0f ? 1.0f : -1.0f) * rotation[0]);
    // With the channels present the y and z draws come before the rotation.
    particles.SetSize3D(true);
    for (MinMaxCurve* axis : {&initial.startSizeY, &initial.startSizeZ})
    {
        axis->Init(kMinMaxCurveTwoConstants, 1.0f);
        axis->minScalar = 0.0f;
    }
    initial.SeedRandom(block.settings);
    particles.Resize(0);
    Emit(3);
    // Sizes y and z now take the fourth and fifth draws, which went to rotation and colour in the
    // first run, so those values are the expected ones.
    EXPECT_FLOAT_EQ(particles.sizeY[0], rotation[0]);
    EXPECT_FLOAT_EQ(particles.sizeZ[0], color[0]);
}

TEST_F(InitialModuleTest, APartialGroupDrawsAsAWholeOne)
{
    initial.startSize.Init(kMinMaxCurveTwoConstants, 3.0f);
    block.settings.randomSeed = 5;
    initial.SeedRandom(block.settings);
    Emit(6);
    const std::vector<float> sixSizes(particles.sizeX.begin(), particles.sizeX.end());
    const RandomLanes afterSix = initial.m_Random;

    ParticleArrays eight;
    eight.Resize(8);
    initial.SeedRandom(block.settings);
    initial.Start(block.settings, eight, emitter, 0, 8, 0.0f);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(eight.sizeX[i], sixSizes[i]) << i;
    // Compares the whole generator state at once; equal sizes alone would not show an extra draw
    // at the end.
    EXPECT_EQ(std::memcmp(&afterSix, &initial.m_Random, sizeof(RandomLanes)), 0) << "the same number of draws";
}

TEST_F(InitialModuleTest, LifetimeSizeAndColourLimits)
{
    // The curve gives a lifetime of 0, set without Validate. It is held at 0.00001 s, so the
    // inverse is 100000 rather than infinite.
    initial.startLifetime.Init(kMinMaxCurveCurve, 0.0f);
    initial.startSize.Init(kMinMaxCurveConstant, -2.0f);
    initial.startColor.maxColor = ColorRGBAf(1, 1, 1, 1);
    initial.SetEmitOverrides(0x80FF80FFu, Vector3f(2, 1, 1), Vector3f(0, 0, 0.5f), Vector3f(0, 0, 0));
    Emit(2);
    EXPECT_FLOAT_EQ(particles.inverseLifetime[0], 100000.0f);
    EXPECT_EQ(particles.sizeX[0], 0.0f);
    EXPECT_EQ(particles.color[0], 0x80FF80FFu) << "255 times 128 is 128; 255 times 255 stays";
    EXPECT_EQ(particles.rotationZ[0], 0.5f);
    initial.ClearEmitOverrides();
    initial.startSize.Init(kMinMaxCurveConstant, 1.5f);
    // Index 2 is the particle added now; 0 and 1 are from the first Emit. White and 1.5 show that
    // the cleared overrides no longer act.
    Emit(1);
    EXPECT_EQ(particles.color[2], 0xFFFFFFFFu);
    EXPECT_EQ(particles.sizeX[2], 1.5f);
}

TEST_F(InitialModuleTest, ABatchSkipsGroupsThatAreAlreadyDead)
{
    ParticleEmissionBatch batch;
    batch.count = 6;
    batch.rateCount = 6;
    // Member k is 1 - 0.1 × k seconds old: the first group (k = 0-3) reaches
    // 0.7 s and older: with a lifetime of 0.65 s it is dead; the second
    // (k = 4, 5: 0.6 and 0.5 s) is alive.
    initial.startLifetime.Init(kMinMaxCurveConstant, 0.65f);
    batch.ageSinceEmission = 1.0f;
    batch.rateInterval = -0.1f;
    batch.rateOffset = 0.0f;
    particles.Reserve(8);
    size_t running = 0;
    // running comes back as the number of particles kept: 6 - 4 = 2. The dead group leaves no gap;
    // member 4 lands at index 0 with 0.6 / 0.65, about 92.3 percent, of its life gone.
    initial.StartBatch(block.settings, particles, emitter, Vector3f(0, 0, 0), batch, running);
    EXPECT_EQ(running, 2u);
    ASSERT_EQ(particles.count(), 2u);
    EXPECT_NEAR(particles.agePercent[0], 0.6f / 0.65f * 100.0f, 1e-3f);
    EXPECT_NEAR(particles.agePercent[1], 0.5f / 0.65f * 100.0f, 1e-3f);
}

TEST_F(InitialModuleTest, ABatchDrawsTheSameStartValuesAsStartFromOneSeed)
{
    // The batch draws its lifetimes first (to find the dead groups), then the
    // seed word; from there sizes, rotations and colours take the same draws
    // as Start's, and a group costs the same number of draws on both paths.
    initial.startSize.Init(kMinMaxCurveTwoConstants, 3.0f);
    initial.startSize.minScalar = 0.5f;
    initial.startRotation.Init(kMinMaxCurveTwoConstants, 2.0f);
    initial.startRotation.minScalar = 1.0f;
    initial.startColor.SetMode(kMinMaxGradientTwoColors);
    initial.startColor.minColor = ColorRGBAf(0, 0, 0, 0);
    block.settings.randomSeed = 7;
    initial.SeedRandom(block.settings);
    Emit(8);
    const RandomLanes afterStart = initial.m_Random;

    ParticleArrays batched;
    batched.Reserve(8);
    ParticleEmissionBatch batch;
    batch.count = 8;
    // The reseed puts the batch at the start of the stream that Emit used above; without it the
    // batch would go on from afterStart.
    initial.SeedRandom(block.settings);
    size_t running = 0;
    initial.StartBatch(block.settings, batched, emitter, Vector3f(0, 0, 0), batch, running);
    ASSERT_EQ(running, 8u);
    for (size_t i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(batched.sizeX[i], particles.sizeX[i]);
        // Magnitudes only: the sign comes from the seed word, and the two paths draw that word at
        // different points, so the signs may differ.
        EXPECT_EQ(std::fabs(batched.rotationZ[i]), std::fabs(particles.rotationZ[i]));
        EXPECT_EQ(batched.color[i], particles.color[i]);
        EXPECT_FLOAT_EQ(batched.inverseLifetime[i], 0.2f);
    }
    EXPECT_EQ(std::memcmp(&afterStart, &initial.m_Random, sizeof(RandomLanes)), 0)
        << "the stream advances by the same draws per group";
}

TEST_F(InitialModuleTest, GravityComesFromPhysicsOrWarnsOnceWithoutIt)
{
    // The record that the warning was given outlives a test, so an earlier test could have used it
    // up.
    InitialModule::ResetMissingPhysicsWarning();
    Emit(5);
    {
        // A zero modifier fetches nothing and logs nothing.
        ScopedLogCapture log;
        FakePhysics physics;
        ScopedPhysics scoped(&physics);
        UpdatePass(0.1f);
        EXPECT_EQ(physics.gravityCalls, 0);
        // Nested in the scope above: null physics is in force up to the end of the block, then
        // both are undone in reverse. A zero modifier must not warn even here.
        ScopedPhysics none(nullptr);
        UpdatePass(0.1f);
        EXPECT_TRUE(log.Warnings().empty());
    }
    initial.gravityModifier.Init(kMinMaxCurveConstant, 2.0f);
    {
        FakePhysics physics;
        ScopedPhysics scoped(&physics);
        // Starts from rest, so the result is the gravity step alone: 2 × -10 × 0.5 s = -10.
        particles.velocityY[0] = 0.0f;
        UpdatePass(0.5f);
        EXPECT_FLOAT_EQ(particles.velocityY[0], -10.0f);
        physics.gravity = Vector3f(0, 0, 0);
        UpdatePass(0.5f);
        EXPECT_FLOAT_EQ(particles.velocityY[0], -10.0f) << "zero gravity touches nothing";
    }
    {
        ScopedLogCapture log;
        ScopedPhysics none(nullptr);
        // Particle 4 is the first of the second group of four, so the pass has to reach a partly
        // filled group too.
        particles.velocityY[4] = 0.0f;
        UpdatePass(1.0f);
        UpdatePass(1.0f);
        // Modifier 2 times -9.81 over two passes of 1 s gives -39.24: the fallback gravity acts in
        // both passes, though a single warning is logged.
        EXPECT_FLOAT_EQ(particles.velocityY[4], -2.0f * 9.81f * 2.0f);
        ASSERT_EQ(log.Warnings().size(), 1u);
        EXPECT_EQ(log.Warnings()[0], kMissingPhysicsWarning);
    }
}

TEST_F(InitialModuleTest, RandomGravityModifierUsesEachParticlesSeed)
{
    FakePhysics physics;
    ScopedPhysics scoped(&physics);
    initial.gravityModifier.Init(kMinMaxCurveTwoConstants, 1.0f);
    // With a range of 0 to 1 the modifier equals the particle's ModuleRandom value, so velocity y
    // after 1 s is -10 times that value.
    initial.gravityModifier.minScalar = 0.0f;
    Emit(5);
    // A leftover that the pass has to clear; the check at the end expects 0 and not 7.
    particles.animatedVelocityX[3] = 7.0f;
    for (size_t i = 0; i < 5; ++i)
        particles.velocityY[i] = 0.0f;
    UpdatePass(1.0f);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(particles.velocityY[i], -10.0f * ModuleRandom(particles.randomSeed[i], kRandomGravityModifier));
    EXPECT_EQ(particles.animatedVelocityX[3], 0.0f);
}
} // namespace
