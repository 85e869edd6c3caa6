// Velocity over lifetime and the inherited emitter velocity: the per-step
// values and their space, the closed form of the procedural path, the
// emitter's velocity at birth and now, the clamp and the stored forms.
#include <gtest/gtest.h>

#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/particles/ParticleSystem.h"
#include "Runtime/particles/Tests/LegacyParticlesTestSupport.h"
#include "Runtime/particles/Tests/ParticleTestHarness.h"
#include "Runtime/particles/VelocityModule.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

namespace
{
class VelocityModuleTest : public ParticleHarness
{
protected:
    VelocityModuleTest()
    {
        // A lifetime of 4 s, no gravity and identity matrices leave the modules under test as the
        // source of any motion, and keep the expected values easy to work out.
        block.modules.initial.startLifetime.Init(kMinMaxCurveConstant, 4.0f);
        block.modules.initial.gravityModifier.Init(kMinMaxCurveConstant, 0.0f);
        block.state.simulationToWorld.MakeIdentity();
        block.state.worldToSimulation.MakeIdentity();
    }

    // Runs one step of 0.02 s over all particles: the initial module first, then the velocity
    // module on the state it leaves. The tests call it repeatedly to see whether values build up
    // from step to step.
    void Pass()
    {
        const float steps[4] = {0.02f, 0.02f, 0.02f, 0.02f};
        block.modules.initial.Update(block.settings, block.state, particles, 0, particles.count(), steps, false);
        velocity.Update(block.settings, block.state, particles, 0, particles.count());
    }

    // An alias into the block, not a copy, so what a test sets here is what Pass runs with.
    VelocityModule& velocity = block.modules.velocity;
};

TEST_F(VelocityModuleTest, TheCurvesSetTheAnimatedVelocityEveryStep)
{
    // The mode of x decides: y is a curve but gives its scalar.
    velocity.x.Init(kMinMaxCurveConstant, 2.0f);
    // Init's last argument is the scalar, here 3, which is the value expected for y below.
    velocity.y.Init(kMinMaxCurveCurve, 3.0f);
    Emit(4);
    for (int step = 0; step < 3; ++step)
    {
        Pass();
        for (size_t i = 0; i < particles.count(); ++i)
        {
            EXPECT_EQ(particles.animatedVelocityX[i], 2.0f) << "set, not accumulated";
            EXPECT_EQ(particles.animatedVelocityY[i], 3.0f);
            EXPECT_EQ(particles.velocityX[i], 0.0f) << "the momentum is untouched";
        }
    }

    // Module space turns into a local system's space; the same space does not.
    velocity.inWorldSpace = true;
    const float half = 0.70710677f;
    // This quaternion is a quarter turn about z, which takes (2, 3) to (-3, 2). The translation of
    // 5 must not count, because a velocity is a direction: if it did, x would come out as -3 + 5 =
    // 2.
    block.state.worldToSimulation.FromRotationTranslation(Quaternionf(0.0f, 0.0f, half, half),
                                                          Vector3f(5.0f, 0.0f, 0.0f));
    // The opposite matrix is derived from the first, so the pair stays consistent.
    InverseOfAffine(block.state.worldToSimulation, block.state.simulationToWorld);
    Pass();
    EXPECT_NEAR(particles.animatedVelocityX[0], -3.0f, 1e-5f);
    EXPECT_NEAR(particles.animatedVelocityY[0], 2.0f, 1e-5f);
    // Module and simulation now share world space, so x returns to 2 although the rotated matrices
    // are still set.
    block.settings.moveWithTransform = kParticleSimulationWorld;
    Pass();
    EXPECT_EQ(particles.animatedVelocityX[0], 2.0f);

    // Two constants 1 and 3: one value per particle for its life.
    velocity.inWorldSpace = false;
    block.settings.moveWithTransform = kParticleSimulationLocal;
    // Init's scalar is the upper constant; the lower one is set separately through minScalar.
    velocity.x.Init(kMinMaxCurveTwoConstants, 3.0f);
    velocity.x.minScalar = 1.0f;
    Pass();
    // Particle 1 is compared with particle 2 for a different draw, then with itself after another
    // step, when its age has changed but its value must not.
    const float kept = particles.animatedVelocityX[1];
    EXPECT_GE(kept, 1.0f);
    EXPECT_LE(kept, 3.0f);
    EXPECT_NE(kept, particles.animatedVelocityX[2]) << "another seed, another value";
    Pass();
    EXPECT_EQ(particles.animatedVelocityX[1], kept);
}

TEST_F(VelocityModuleTest, TheClosedFormMovesByTheIntegralOverTheAge)
{
    velocity.x.Init(kMinMaxCurveConstant, 2.0f);
    Emit(1);
    // Half of the 4 s lifetime is an age of 2 s. UpdateProcedural gets no time step, so the
    // distance has to come from the age alone.
    particles.agePercent[0] = 50.0f;
    velocity.UpdateProcedural(block.settings, block.state, particles);
    EXPECT_NEAR(particles.positionX[0], 4.0f, 1e-5f) << "2 units/s for 2 of its 4 s";
    EXPECT_EQ(particles.animatedVelocityX[0], 2.0f);

    float box[6];
    Matrix4x4f identity;
    identity.MakeIdentity();
    // box[0] is the lower and box[3] the upper bound in x. At 2 units/s for the full 4 s a
    // particle reaches 8, and as the velocity never turns negative the lower bound stays at 0.
    velocity.GetProceduralBounds(box, identity, 4.0f);
    EXPECT_NEAR(box[3], 8.0f, 1e-4f);
    EXPECT_NEAR(box[0], 0.0f, 1e-4f);
}

TEST_F(VelocityModuleTest, TheInheritedVelocityFollowsTheEmitterInWorldSystemsOnly)
{
    InheritVelocityModule& inherit = block.modules.inheritVelocity;
    inherit.enabled = true;
    // Mode 1 uses the emitter's velocity of the moment, mode 0 further down the one recorded for
    // each particle. With a factor of 0.5, a velocity of 10 gives 5.
    inherit.m_Mode = 1;
    inherit.m_Curve.Init(kMinMaxCurveConstant, 0.5f);
    block.state.emitterVelocity = Vector3f(10.0f, 0.0f, 0.0f);
    Emit(2);
    inherit.Update(block.settings, block.state, particles, 0, particles.count());
    EXPECT_EQ(particles.animatedVelocityX[0], 0.0f) << "a local system inherits nothing";
    block.settings.moveWithTransform = kParticleSimulationWorld;
    inherit.Update(block.settings, block.state, particles, 0, particles.count());
    EXPECT_EQ(particles.animatedVelocityX[0], 5.0f) << "the emitter's current velocity";

    // At birth with a falling curve: the recorded velocity fades with age.
    inherit.m_Mode = 0;
    // The multiplier of 1 leaves the curve's own values unscaled once the keys below are in.
    inherit.m_Curve.Init(kMinMaxCurveCurve, 1.0f);
    Keyframe keys[2] = {Keyframe(0.0f, 1.0f), Keyframe(1.0f, 0.0f)};
    inherit.m_Curve.GetMaxCurve().curve.SetKeys(keys, keys + 2);
    inherit.m_Curve.GetMaxCurve().curve.MakeLinear();
    // The polynomial form is derived from the keys, so it has to be rebuilt after they change.
    inherit.m_Curve.RefreshPolynomialForm();
    // The recorded velocities are switched on before one is written to the array.
    particles.EnableEmitterVelocity();
    // The linear curve from 1 to 0 gives 0.25 at 75 percent of the life, and 0.25 · 4 = 1.
    particles.emitterVelocityX[1] = 4.0f;
    particles.agePercent[1] = 75.0f;
    // Particle 1 still holds the 5 from the world-space update above; clearing it leaves only what
    // the next call contributes.
    particles.animatedVelocityX[1] = 0.0f;
    // The range is half open: from 1 to 2 touches particle 1 alone.
    inherit.Update(block.settings, block.state, particles, 1, 2);
    EXPECT_NEAR(particles.animatedVelocityX[1], 1.0f, 1e-5f);

    // The multiplier is kept within ±100000.
    for (auto [stored, expected] : {std::pair{250000.0f, 100000.0f}, std::pair{-250000.0f, -100000.0f}})
    {
        inherit.m_Curve.Init(kMinMaxCurveConstant, stored);
        // Validate changes the stored scalar in place, and the sign survives the clamp.
        inherit.Validate();
        EXPECT_EQ(inherit.m_Curve.scalar, expected);
    }
}

TEST_F(VelocityModuleTest, StoredFormsRoundTrip)
{
    velocity.enabled = true;
    // The mode and the scalar are checked apart, so losing either one in a stored form shows up.
    velocity.y.Init(kMinMaxCurveTwoConstants, -2.0f);
    velocity.inWorldSpace = true;
    RoundTripThroughEveryReader(velocity,
                                [](VelocityModule& read)
                                {
                                    EXPECT_TRUE(read.enabled);
                                    EXPECT_EQ(read.y.minMaxState, kMinMaxCurveTwoConstants);
                                    EXPECT_EQ(read.y.scalar, -2.0f);
                                    EXPECT_TRUE(read.inWorldSpace);
                                });
    InheritVelocityModule inherit;
    inherit.enabled = true;
    inherit.m_Mode = 1;
    inherit.m_Curve.Init(kMinMaxCurveConstant, 0.25f);
    RoundTripThroughEveryReader(inherit,
                                [](InheritVelocityModule& read)
                                {
                                    EXPECT_TRUE(read.enabled);
                                    EXPECT_EQ(read.m_Mode, 1);
                                    EXPECT_EQ(read.m_Curve.scalar, 0.25f);
                                });
}

// Through the component: the emission adds the emitter's velocity once, in a
// world-space system only; the closed-form path and the stepped path move
// particles alike under velocity over lifetime and a force.
class MotionSystemTest : public LegacyParticlesFixture
{
protected:
    void SetUp() override
    {
        LegacyParticlesFixture::SetUp();
        // Remembers whether this fixture made the queue, since only then may TearDown destroy it.
        m_OwnQueue = !JobSystemExists() && CreateJobSystemQueue(2);
    }
    void TearDown() override
    {
        LegacyParticlesFixture::TearDown();
        if (m_OwnQueue)
            DestroyJobSystemQueue();
    }

    // Makes a system that does nothing by itself: no emission, shape, start speed or gravity, and
    // a fixed seed. Whatever motion a test then measures comes from the modules it turns on. All
    // of this is set before the component is attached.
    ParticleSystem& MakeMotionSystem(const char* name, int32_t space)
    {
        GameObject* gameObject = NewTransformObject(name);
        m_Objects.push_back(gameObject->GetInstanceID());
        auto* system = NewTestObject<ParticleSystem>();
        system->GetMainSettings().autoRandomSeed = false;
        system->GetMainSettings().randomSeed = 7;
        system->GetMainSettings().moveWithTransform = space;
        ParticleSystemModules& modules = system->GetModules();
        modules.emission.enabled = false;
        modules.shape.enabled = false;
        modules.initial.startSpeed.scalar = 0.0f;
        modules.initial.gravityModifier.scalar = 0.0f;
        gameObject->AddComponentInternal(system);
        return *system;
    }

    bool m_OwnQueue = false;
};

TEST_F(MotionSystemTest, EmissionAddsHalfTheEmitterVelocityOnce)
{
    for (int32_t space : {int32_t(kParticleSimulationWorld), int32_t(kParticleSimulationLocal)})
    {
        SCOPED_TRACE(space);
        ParticleSystem& system = MakeMotionSystem("inheriting", space);
        system.GetModules().inheritVelocity.enabled = true;
        system.GetModules().inheritVelocity.m_Curve.Init(kMinMaxCurveConstant, 0.5f);
        Transform& transform = *system.GetGameObject()->GetTransform();
        // Gives the emitter a step at its starting position. The move of 0.2 in the next step of
        // 0.02 s is then a velocity of 10 units/s, half of which is the expected 5.
        ParticleSystem::UpdateImmediate(system, 0, 0.02f);
        transform.SetPosition(Vector3f(0.2f, 0.0f, 0.0f));
        ParticleSystem::UpdateImmediate(system, 0, 0.02f);
        // Emitted after the step that saw the move, so the birth picks up that velocity.
        system.Emit(1);
        ASSERT_EQ(system.GetParticleCount(), 1u);
        const float expected = space == kParticleSimulationWorld ? 5.0f : 0.0f;
        EXPECT_NEAR(system.GetParticles().velocityX[0], expected, 1e-3f);
        // The emitter speeds up: the particle keeps what it got at birth.
        transform.SetPosition(Vector3f(1.2f, 0.0f, 0.0f));
        // The emitter covers 1 unit in this step, or 50 units/s. A particle that followed it would
        // show 25 instead of the 5 it was born with.
        ParticleSystem::UpdateImmediate(system, 0, 0.02f);
        EXPECT_NEAR(system.GetParticles().velocityX[0], expected, 1e-3f);
        system.Stop(kParticleStopEmittingAndClear);
    }
}

TEST_F(MotionSystemTest, TheClosedFormAndTheStepsAgreeUnderVelocityAndForce)
{
    for (bool closedForm : {true, false})
    {
        SCOPED_TRACE(closedForm ? "closed form" : "stepped");
        ParticleSystem& system = MakeMotionSystem("moving", kParticleSimulationLocal);
        ParticleSystemModules& modules = system.GetModules();
        system.GetMainSettings().looping = false;
        system.GetMainSettings().playOnAwake = false;
        modules.emission.enabled = true;
        modules.initial.startSpeed.scalar = 5.0f;
        modules.initial.startLifetime.scalar = 2.0f;
        modules.velocity.enabled = true;
        modules.velocity.x.Init(kMinMaxCurveConstant, 1.0f);
        modules.force.enabled = true;
        modules.force.y.Init(kMinMaxCurveConstant, 2.0f);
        // A limit no particle reaches takes the system off the closed form.
        modules.clampVelocity.enabled = !closedForm;
        modules.clampVelocity.magnitude.Init(kMinMaxCurveConstant, 1000.0f);
        // Proves that the limit really switches the path; otherwise both rounds could run the same
        // code and agree trivially.
        ASSERT_EQ(system.IsProceduralEligible(), closedForm);
        // 1.5 s is shorter than the 2 s lifetime, so none has died yet and the particles cover a
        // spread of ages.
        system.Simulate(1.5f, kParticleSimulateRestart | kParticleSimulateFixedStep);
        const ParticleArrays& p = system.GetParticles();
        ASSERT_GT(p.count(), 5u);
        // Steps of 0.02 s apply the force before moving: at most a · 0.02
        // ahead of the exact a².
        const float tolerance = closedForm ? 1e-3f : 0.04f;
        // The oldest particle is at most 1.5 s old, so the stepped path leads by up to 1.5 · 0.02
        // = 0.03, inside the 0.04 allowed.
        for (size_t i = 0; i < p.count(); ++i)
        {
            // Age in seconds: 50 percent with an inverse lifetime of 0.5 is 0.5 / 0.5 = 1 s.
            const float a = p.agePercent[i] * 0.01f / p.inverseLifetime[i];
            EXPECT_NEAR(p.positionX[i], a, 1e-3f + (closedForm ? 0.0f : 0.02f)) << "velocity over lifetime";
            // A constant force of 2 gives a velocity of 2a and a distance of a²: after 1 s, 2
            // units/s and 1 unit.
            EXPECT_NEAR(p.positionY[i], a * a, tolerance) << "the force's double integral";
            // With the shape off, the start speed of 5 points along z, which keeps the three
            // motions on separate axes.
            EXPECT_NEAR(p.positionZ[i], 5.0f * a, 1e-3f + (closedForm ? 0.0f : 0.02f));
            EXPECT_NEAR(p.velocityY[i], 2.0f * a, closedForm ? 1e-3f : 0.05f);
        }
        system.Stop(kParticleStopEmittingAndClear);
    }
}
} // namespace
