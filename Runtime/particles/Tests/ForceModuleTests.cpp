// Force over lifetime and the external forces: the stepped kernels, the
// per-step random stream, wind fields from the wind-zone list, the closed
// form of the procedural path, its integrals and bounds, and the stored forms.
#include <gtest/gtest.h>

#include <cmath>
#include <list>

#include "Runtime/particles/ForceModule.h"
#include "Runtime/particles/ParticleSystem.h"
#include "Runtime/particles/Tests/ParticleTestHarness.h"

namespace
{
class ForceModuleTest : public ParticleHarness
{
protected:
    ForceModuleTest()
    {
        block.modules.initial.startSpeed.Init(kMinMaxCurveConstant, 0.0f);
        block.modules.initial.startLifetime.Init(kMinMaxCurveConstant, 2.0f);
        block.modules.initial.gravityModifier.Init(kMinMaxCurveConstant, 0.0f);
        block.state.simulationToWorld.MakeIdentity();
        block.state.worldToSimulation.MakeIdentity();
        context.system = nullptr;
        context.mainSettings = &block.settings;
        context.state = &block.state;
    }
    ~ForceModuleTest() override
    {
        ExternalForcesModule::ReleaseForceFields(context);
        for (WindSource& source : m_Winds)
        {
            source.node.previous->next = source.node.next;
            source.node.next->previous = source.node.previous;
        }
    }

    void Step(float dt)
    {
        const float steps[4] = {dt, dt, dt, dt};
        force.Update(block.settings, block.state, particles, 0, particles.count(), steps);
    }

    // A wind source linked into the process's wind-zone list for this test.
    // The fixture owns it, so it outlives the test body and is unlinked by the
    // fixture's destructor before it goes.
    WindSource& AddWind()
    {
        if (GetWindZoneList() == nullptr)
            WindZoneListStartup(nullptr);
        WindSource& source = m_Winds.emplace_back();
        WindZoneListNode* head = GetWindZoneList();
        source.node.previous = head->previous;
        source.node.next = head;
        head->previous->next = &source.node;
        head->previous = &source.node;
        return source;
    }

    void ApplyWinds(float dt)
    {
        ExternalForcesModule::AllocateForceFields(context);
        ExternalForcesModule::FillForceFields(context);
        const float steps[4] = {dt, dt, dt, dt};
        block.modules.externalForces.Update(context, particles, 0, particles.count(), steps);
        ExternalForcesModule::ReleaseForceFields(context);
    }

    ForceModule& force = block.modules.force;
    ParticleSystemUpdateContext context;
    std::list<WindSource> m_Winds;
};

TEST_F(ForceModuleTest, AConstantForceAddsItsAccelerationEveryStep)
{
    force.y.Init(kMinMaxCurveConstant, -9.8f);
    Emit(5);
    for (int step = 1; step <= 3; ++step)
    {
        Step(0.02f);
        for (size_t i = 0; i < particles.count(); ++i)
            EXPECT_NEAR(particles.velocityY[i], -0.196f * float(step), 1e-5f) << i;
    }

    // A world-space force in a local system turns with the system: the
    // system is turned a quarter about z, so world -y is local +x.
    particles.Resize(0);
    Emit(1);
    force.inWorldSpace = true;
    const float half = 0.70710677f; // a quarter turn about z
    block.state.worldToSimulation.FromRotationTranslation(Quaternionf(0.0f, 0.0f, half, half),
                                                          Vector3f(3.0f, 0.0f, 0.0f));
    InverseOfAffine(block.state.worldToSimulation, block.state.simulationToWorld);
    Step(0.02f);
    EXPECT_NEAR(particles.velocityX[0], 0.196f, 1e-5f);
    EXPECT_NEAR(particles.velocityY[0], 0.0f, 1e-5f) << "the translation moves no force";
}

TEST_F(ForceModuleTest, TheBlendIsFixedPerParticleUnlessDrawnEveryStep)
{
    force.x.Init(kMinMaxCurveTwoConstants, 1.0f);
    force.x.minScalar = 0.0f;
    force.y.Init(kMinMaxCurveTwoConstants, 1.0f);
    force.y.minScalar = 0.0f;
    force.z.Init(kMinMaxCurveTwoConstants, 1.0f);
    force.z.minScalar = 0.0f;
    Emit(8);
    Step(1.0f);
    const float first = particles.velocityX[3];
    Step(1.0f);
    EXPECT_FLOAT_EQ(particles.velocityX[3], 2.0f * first) << "one value for the particle's life";

    force.randomizePerFrame = true;
    block.settings.randomSeed = 5;
    force.SeedRandom(block.settings);
    const float before = particles.velocityX[3];
    Step(1.0f);
    const float drawnOnce = particles.velocityX[3] - before;
    Step(1.0f);
    const float drawnTwice = particles.velocityX[3] - before - drawnOnce;
    EXPECT_NE(drawnOnce, drawnTwice) << "a new value every step";

    // The constant variant still moves the stream by three steps a group.
    force.x.Init(kMinMaxCurveConstant, 0.0f);
    RandomLanes expected = force.frameRandom;
    for (int i = 0; i < 6; ++i)
    {
        uint32_t words[4];
        expected.Next4(words);
    }
    Step(1.0f);
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(force.frameRandom.w[lane], expected.w[lane]) << lane;
}

TEST_F(ForceModuleTest, WindFieldsPushAndPullWithinTheirReach)
{
    block.modules.externalForces.enabled = true;
    block.modules.externalForces.multiplier = 2.0f;
    Emit(2);
    particles.velocityZ[0] = particles.velocityZ[1] = 0.0f;
    particles.positionX[1] = 5.0f;
    const Vector3f before(particles.velocityX[1], particles.velocityY[1], particles.velocityZ[1]);
    ApplyWinds(0.5f);
    EXPECT_EQ(particles.velocityZ[1], before.z) << "no wind source: nothing changes";

    // Directional along the source's z axis.
    WindSource& directional = AddWind();
    directional.localToWorld.MakeIdentity();
    ApplyWinds(0.5f);
    EXPECT_FLOAT_EQ(particles.velocityZ[0], 1.0f);
    EXPECT_FLOAT_EQ(particles.velocityZ[1], 1.0f);
    directional.mode = 7; // unknown modes are ignored
    ApplyWinds(0.5f);
    EXPECT_FLOAT_EQ(particles.velocityZ[0], 1.0f);

    // Spherical at the origin, radius 10: the pull fades to nothing at the
    // radius, and the centre has no direction.
    block.modules.externalForces.multiplier = 1.0f;
    WindSource& sphere = AddWind();
    sphere.localToWorld.MakeIdentity();
    sphere.mode = 1;
    sphere.radius = 10.0f;
    particles.Resize(0);
    Emit(4);
    const float xs[] = {5.0f, 10.0f, 0.0f, 12.0f};
    for (size_t i = 0; i < 4; ++i)
    {
        particles.positionX[i] = xs[i];
        particles.velocityZ[i] = 0.0f;
    }
    block.state.boundsMin = Vector3f(-1.0f, -1.0f, -1.0f);
    block.state.boundsMax = Vector3f(12.0f, 1.0f, 1.0f);
    ApplyWinds(1.0f);
    EXPECT_NEAR(particles.velocityX[0], -0.75f, 1e-5f);
    EXPECT_EQ(particles.velocityZ[0], 0.0f) << "the source of an unknown mode stays ignored";
    for (size_t i = 1; i < 4; ++i)
        EXPECT_EQ(particles.velocityX[i], 0.0f) << xs[i];

    // A sphere that does not reach the system's box touches nothing.
    sphere.localToWorld.FromRotationTranslation(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), Vector3f(0.0f, 40.0f, 0.0f));
    particles.positionX[0] = 5.0f;
    particles.velocityX[0] = 0.0f;
    ApplyWinds(1.0f);
    EXPECT_EQ(particles.velocityX[0], 0.0f);

    // A pulse of magnitude 1 at time 0 almost doubles the strength.
    directional.mode = 0;
    directional.windPulseMagnitude = 1.0f;
    directional.windPulseFrequency = 1.0f;
    ExternalForcesModule::AllocateForceFields(context);
    ExternalForcesModule::FillForceFields(context);
    ASSERT_EQ(context.forceFieldCount, 2u);
    EXPECT_FLOAT_EQ(context.forceFields[0].strength, 1.999f);
}

TEST_F(ForceModuleTest, TheClosedFormMatchesTheIntegralsOfTheForce)
{
    // Constant 2 on x, lifetime 2 s, half-way: x = 2 · 1² / 2, v = 2 · 1.
    force.x.Init(kMinMaxCurveConstant, 2.0f);
    Emit(1);
    particles.agePercent[0] = 50.0f;
    force.UpdateProcedural(block.settings, block.state, particles);
    EXPECT_NEAR(particles.positionX[0], 1.0f, 1e-5f);
    EXPECT_NEAR(particles.velocityX[0], 2.0f, 1e-5f);

    // A force rising linearly from 0 to 1 over the life: the integral is
    // t²/2 and the double integral t³/6, through the two-segment form and the
    // segmented form alike.
    for (bool twoSegment : {true, false})
    {
        SCOPED_TRACE(twoSegment ? "two segments" : "segmented");
        MinMaxCurve rising;
        rising.Init(kMinMaxCurveCurve, 1.0f);
        Keyframe keys[2] = {Keyframe(0.0f, 0.0f), Keyframe(1.0f, 1.0f)};
        rising.GetMaxCurve().curve.SetKeys(keys, keys + 2);
        rising.GetMaxCurve().curve.MakeLinear();
        rising.RefreshPolynomialForm();
        MotionCurveIntegrals integrals;
        integrals.Prepare(rising, kMinMaxCurveCurve, twoSegment);
        EXPECT_EQ(integrals.variant, twoSegment ? MotionCurveIntegrals::kTwoSegment : MotionCurveIntegrals::kSegmented);
        const float t[4] = {0.0f, 0.25f, 0.5f, 1.0f};
        const float r[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        float once[4], twice[4];
        integrals.Evaluate4(t, r, once, twice);
        for (int lane = 0; lane < 4; ++lane)
        {
            EXPECT_NEAR(once[lane], t[lane] * t[lane] / 2.0f, 1e-5f) << t[lane];
            EXPECT_NEAR(twice[lane], t[lane] * t[lane] * t[lane] / 6.0f, 1e-5f) << t[lane];
        }
    }

    // The bounds reach the lifetime² times the double-integral range.
    float box[6];
    Matrix4x4f identity;
    identity.MakeIdentity();
    force.GetProceduralBounds(box, identity, 2.0f);
    EXPECT_NEAR(box[3], 4.0f, 1e-4f);
    EXPECT_NEAR(box[0], 0.0f, 1e-4f);
}

TEST_F(ForceModuleTest, StoredFormsRoundTrip)
{
    force.enabled = true;
    force.z.Init(kMinMaxCurveTwoConstants, 3.0f);
    force.randomizePerFrame = true;
    RoundTripThroughEveryReader(force,
                                [](ForceModule& read)
                                {
                                    EXPECT_TRUE(read.enabled);
                                    EXPECT_EQ(read.z.minMaxState, kMinMaxCurveTwoConstants);
                                    EXPECT_EQ(read.z.scalar, 3.0f);
                                    EXPECT_TRUE(read.randomizePerFrame);
                                    EXPECT_FALSE(read.inWorldSpace);
                                });
    ExternalForcesModule external;
    external.enabled = true;
    external.multiplier = -2.5f;
    RoundTripThroughEveryReader(external,
                                [](ExternalForcesModule& read)
                                {
                                    EXPECT_TRUE(read.enabled);
                                    EXPECT_EQ(read.multiplier, -2.5f);
                                });
    // The reset of the block keeps the force module switched on.
    force.Reset();
    EXPECT_TRUE(force.enabled);
    EXPECT_EQ(force.z.scalar, 0.0f);
}
} // namespace
