// The legacy animator: colour keys, velocity steps, removal of dead
// particles, the growth bound, autodestruct and steady-state memory.
#include <gtest/gtest.h>

#include "Runtime/objects/DelayedCallManager.h"
#include "Runtime/objects/Tests/AllocationCallCounter.h"
#include "Runtime/particles/Tests/LegacyParticlesTestSupport.h"
#include "Runtime/transform/Transform.h"

namespace
{
// Builds the particles and effects that the tests below step by hand. Most tests drive
// UpdateEmitter, which emits and then lets the animator age, move and remove particles. Two of
// them call UpdateAnimator directly on the particle array so that no emission can interfere.
class LegacyAnimatorTest : public LegacyParticlesFixture
{
protected:
    // Sets energy and startEnergy to the same value, so the particle counts as unaged. The size
    // can serve as a label, because ageing changes only the energy.
    LegacyParticle Particle(float energy, float size = 1.0f)
    {
        LegacyParticle p;
        p.energy = p.startEnergy = energy;
        p.size = size;
        return p;
    }
};

TEST(LegacyBlendColorTest, BlendsTwoChannelsAtATimeWithWrapAround)
{
    const ColorRGBA32 a(255, 255, 255, 180);
    const ColorRGBA32 b(255, 255, 255, 10);
    // The weight is out of 256, so 255 is not quite a full blend: 180 - 170 × 255/256 = 10.66, and
    // dropping the fraction gives exactly 10.
    EXPECT_EQ(LegacyBlendColor(a, b, 255), ColorRGBA32(255, 255, 255, 10));
    EXPECT_EQ(LegacyBlendColor(a, b, 0), a);
    // At 128 the blend is half way and fractions are dropped: 255 × 128/256 = 127.5 becomes 127.
    // Falling channels must work as well as rising ones, as 100 to 0 gives 50.
    EXPECT_EQ(LegacyBlendColor(ColorRGBA32(0, 100, 200, 0), ColorRGBA32(200, 0, 0, 255), 128),
              ColorRGBA32(100, 50, 100, 127));
}

TEST_F(LegacyAnimatorTest, ANewbornLeavesItsFirstStepAlmostAtTheSecondKey)
{
    GameObject& gameObject = MakeEffect("fx");
    EllipsoidParticleEmitter& emitter = EmitterOf(gameObject);
    emitter.minEmission = emitter.maxEmission = 10.0f;
    // The frame delta has to equal the step passed to UpdateEmitter. A newborn gets the frame
    // delta as extra energy, and the animator takes the step off again in the same update.
    SetFrameDelta(0.1f);
    emitter.UpdateEmitter(0.1f);
    ASSERT_EQ(emitter.GetParticles().size(), 1u);
    const LegacyParticle& p = emitter.GetParticles()[0];
    // Emission adds 0.1 + 0.001 to the energy and the first animation step removes 0.1, which
    // leaves the 0.001.
    EXPECT_FLOAT_EQ(p.energy, p.startEnergy + 0.001f);
    // colorAnimation[1] (alpha 180) blended 255/256 towards colorAnimation[0] (alpha 10).
    EXPECT_EQ(p.color, ColorRGBA32(255, 255, 255, 10));
}

TEST_F(LegacyAnimatorTest, DampingForceAndRotation)
{
    GameObject& gameObject = MakeEffect("fx");
    EllipsoidParticleEmitter& emitter = EmitterOf(gameObject);
    ParticleAnimator& animator = *AnimatorOf(gameObject);
    animator.force = Vector3f(0.0f, -2.0f, 0.0f);
    const struct
    {
        float damping;
        Vector3f axis;
        Vector3f velocity;
    } cases[] = {
        {1.0f, Vector3f(), Vector3f(5.0f, -1.0f, 0.0f)},
        {0.0f, Vector3f(), Vector3f(0.0f, -1.0f, 0.0f)},
        // a = (0, 0, 1) × 0.5 turns v = (5, -1, 0) by a × v = (0.5, 2.5, 0).
        {1.0f, Vector3f(0.0f, 0.0f, 1.0f), Vector3f(5.5f, 1.5f, 0.0f)},
    };
    // The expected values fix the order inside a step: damping, then force × 0.5, then rotation.
    // If force came before damping, the second case would lose its -1.
    for (const auto& c : cases)
    {
        animator.damping = c.damping;
        animator.worldRotationAxis = c.axis;
        emitter.ClearParticles();
        // With an energy of 10 the particle outlives the 0.5 step, so index 0 is still valid
        // afterwards.
        emitter.EmitParticle(Vector3f(), Vector3f(5.0f, 0.0f, 0.0f), 1.0f, 10.0f, ColorRGBA32(), 0.0f, 0.0f);
        animator.UpdateAnimator(emitter.GetParticles(), emitter.GetUpdateInfo(), 0.5f);
        const LegacyParticle& p = emitter.GetParticles()[0];
        EXPECT_EQ(p.velocity, c.velocity) << "damping " << c.damping;
        // The position moves with the new velocity, not the old one: the first case ends at (5,
        // -1, 0) × 0.5 = (2.5, -0.5, 0).
        EXPECT_EQ(p.position, c.velocity * 0.5f);
        // The bounds are rebuilt from the moved particles. Had the start position at the origin
        // stayed in them, the minimum x would be 0 instead of 2.5.
        EXPECT_EQ(emitter.GetUpdateInfo().boundsMin, p.position);
    }
}

TEST_F(LegacyAnimatorTest, DeadParticlesAreReplacedByTheLastOne)
{
    GameObject& gameObject = MakeEffect("fx");
    EllipsoidParticleEmitter& emitter = EmitterOf(gameObject);
    LegacyParticleArray& particles = emitter.GetParticles();
    for (float energy : {0.1f, 5.0f, 0.1f, 7.0f})
        particles.PushBack(Particle(energy, energy));
    // The first 0.1 dies and 7 takes its place, giving 7, 5, 0.1. The remaining 0.1 is then last
    // and is simply dropped. Survivors therefore do not keep their order, and indices are not
    // stable across a step.
    AnimatorOf(gameObject)->UpdateAnimator(particles, emitter.GetUpdateInfo(), 0.2f);
    ASSERT_EQ(particles.size(), 2u);
    EXPECT_EQ(particles[0].size, 7.0f);
    EXPECT_EQ(particles[1].size, 5.0f);
}

TEST_F(LegacyAnimatorTest, GrowthBoundFollowsTheSignOfSizeGrow)
{
    GameObject& gameObject = MakeEffect("fx");
    EllipsoidParticleEmitter& emitter = EmitterOf(gameObject);
    ParticleAnimator& animator = *AnimatorOf(gameObject);
    emitter.maxSize = 2.0f;
    emitter.maxEnergy = 3.0f;
    const struct
    {
        // The size becomes 1 × (1 + grow) after one second. The bound is 2 × (1 + 1)³ = 16 for
        // growth over the maximum energy of 3, but stays at maxSize when particles shrink, since a
        // newborn can still be that large.
        float grow, bound, size;
    } cases[] = {{-0.5f, 2.0f, 0.5f}, {1.0f, 16.0f, 2.0f}, {0.0f, 2.0f, 1.0f}};
    for (const auto& c : cases)
    {
        animator.sizeGrow = c.grow;
        emitter.ClearParticles();
        emitter.EmitParticle(Vector3f(), Vector3f(), 1.0f, 10.0f, ColorRGBA32(), 0.0f, 0.0f);
        // With emission off, the update only animates the particle placed by hand. From the second
        // case on the flag is already off when EmitParticle runs, so that call does not depend on
        // it.
        emitter.m_Emit = false;
        emitter.UpdateEmitter(1.0f);
        EXPECT_EQ(emitter.GetUpdateInfo().maxSizeWithGrowth, c.bound) << c.grow;
        EXPECT_FLOAT_EQ(emitter.GetParticles()[0].size, c.size);
    }
}

TEST_F(LegacyAnimatorTest, AOneShotAutodestructEffectIsDestroyedAfterItsBurstWithoutAnotherBurst)
{
    GameObject& gameObject = MakeEffect("fx");
    const InstanceID id = gameObject.GetInstanceID();
    EllipsoidParticleEmitter& emitter = EmitterOf(gameObject);
    ParticleAnimator& animator = *AnimatorOf(gameObject);
    emitter.m_OneShot = true;
    emitter.minEmission = emitter.maxEmission = 3.0f;
    emitter.minEnergy = emitter.maxEnergy = 0.5f;
    animator.SetAutodestructScript(true);
    EXPECT_EQ(animator.autodestructState, 1);

    SetFrameDelta(0.25f);
    emitter.UpdateEmitter(0.25f);
    EXPECT_EQ(emitter.GetParticles().size(), 3u);
    // The request alone gives state 1; the update that really produces particles moves it to 2.
    EXPECT_EQ(animator.autodestructState, 2);
    const size_t callsBefore = m_Delayed->GetCallCount();
    int frames = 0;
    // Energy runs 0.501, 0.251, 0.001 and then below zero, so three more updates empty the array.
    // The frame limit ends the loop even if particles never die.
    while (!emitter.GetParticles().empty() && frames++ < 10)
        emitter.UpdateEmitter(0.25f);
    ASSERT_TRUE(emitter.GetParticles().empty());
    EXPECT_EQ(m_Delayed->GetCallCount(), callsBefore) << "nothing is queued while particles live";
    const size_t reserved = emitter.GetParticles().capacity();

    // The update that removes the last particle queues nothing. The destruction is queued by the
    // next one, which starts with an empty array.
    emitter.UpdateEmitter(0.25f);
    EXPECT_TRUE(emitter.GetParticles().empty()) << "no further burst";
    EXPECT_EQ(emitter.GetParticles().capacity(), reserved);
    EXPECT_EQ(m_Delayed->GetCallCount(), callsBefore + 1);
    EXPECT_TRUE(IsAlive(id)) << "the destruction is delayed";
    RunDelayedCalls();
    RunDelayedCalls();
    EXPECT_FALSE(IsAlive(id));
}

TEST_F(LegacyAnimatorTest, AutodestructWaitsForAnEmissionAndStopSimulationKeepsParticles)
{
    GameObject& quiet = MakeEffect("quiet");
    EmitterOf(quiet).m_Emit = false;
    AnimatorOf(quiet)->SetAutodestructScript(true);
    for (int i = 0; i < 3; ++i)
        EmitterOf(quiet).UpdateEmitter(0.25f);
    EXPECT_EQ(m_Delayed->GetCallCount(), 0u) << "never emitted: never destroyed";

    // Emitted once, then switched off: the request (state 1) fires on the empty array.
    EmitterOf(quiet).m_Emit = true;
    // A negative rate yields no particles, so the effect goes through an emitting update while its
    // array stays empty and its state stays 1.
    EmitterOf(quiet).minEmission = EmitterOf(quiet).maxEmission = -1.0f;
    EmitterOf(quiet).UpdateEmitter(0.25f);
    EmitterOf(quiet).SetEmit(false);
    EmitterOf(quiet).UpdateEmitter(0.25f);
    EXPECT_EQ(m_Delayed->GetCallCount(), 1u);

    GameObject& frozen = MakeEffect("frozen");
    EllipsoidParticleEmitter& emitter = EmitterOf(frozen);
    AnimatorOf(frozen)->stopSimulation = true;
    AnimatorOf(frozen)->SetAutodestructScript(true);
    emitter.m_OneShot = true;
    emitter.minEmission = emitter.maxEmission = 2.0f;
    emitter.minEnergy = emitter.maxEnergy = 0.1f;
    // Each step is longer than the 0.1 lifetime, so the two particles survive only because
    // stopSimulation keeps the animator from ageing them.
    for (int i = 0; i < 10; ++i)
        emitter.UpdateEmitter(0.25f);
    EXPECT_EQ(emitter.GetParticles().size(), 2u);
    EXPECT_GT(emitter.GetParticles()[0].energy, 0.0f);
    // This one call still belongs to the quiet effect; the frozen one never runs empty and so adds
    // none.
    EXPECT_EQ(m_Delayed->GetCallCount(), 1u);
}

TEST_F(LegacyAnimatorTest, SteadyEmissionKeepsItsStorageAfterTheFirstFrame)
{
    GameObject& gameObject = MakeEffect("fx");
    EllipsoidParticleEmitter& emitter = EmitterOf(gameObject);
    emitter.minEmission = 80.0f;
    emitter.maxEmission = 120.0f;
    emitter.minEnergy = 0.5f;
    emitter.maxEnergy = 1.0f;
    SetFrameDelta(0.05f);
    // The first update makes the reservation, so pointer and capacity are read only after it.
    emitter.UpdateEmitter(0.05f);
    const LegacyParticle* storage = emitter.GetParticles().data();
    const size_t capacity = emitter.GetParticles().capacity();
    size_t most = 0;
    for (int frame = 0; frame < 200; ++frame)
    {
        const uint64_t before = AllocationCallsOnThisThread();
        emitter.UpdateEmitter(0.05f);
        ASSERT_EQ(AllocationCallsOnThisThread(), before) << "frame " << frame;
        most = std::max(most, emitter.GetParticles().size());
    }
    // An unchanged pointer also rules out a move to another block of equal capacity.
    EXPECT_EQ(emitter.GetParticles().data(), storage);
    EXPECT_EQ(emitter.GetParticles().capacity(), capacity);
    // At least 80 per second living at least 0.5 s keeps about 40 alive, so a higher peak shows
    // that the loop ran under real load.
    EXPECT_GT(most, 40u);
}
} // namespace
