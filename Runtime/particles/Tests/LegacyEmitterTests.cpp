// The legacy emitter: its random streams, timed and one-shot emission, bursts
// and single particles against the limit, the emission position, the
// per-frame driver and the reseeding after a scene load.
#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/Mono/PlayerLoop.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/particles/Tests/LegacyParticlesTestSupport.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Runtime/transform/Transform.h"

namespace
{
// Pins the generator that the emission, ellipsoid and animator streams share. Seeding makes each
// word the previous one × 0x6C078965 + 1, modulo 2³², so seed 0 gives 0, 1, 0x6C078966 and so on.
// Changing the seeding or the step changes every effect's look.
TEST(LegacyParticleRandomTest, SeedsFirstDrawsAndTheBetweenRule)
{
    RandomState state;
    state.Seed(0);
    EXPECT_EQ(state.x, 0u);
    EXPECT_EQ(state.y, 1u);
    EXPECT_EQ(state.z, 0x6C078966u);
    EXPECT_EQ(state.w, 0x714ACB3Fu);

    const struct
    {
        uint32_t seed;
        float first;
    } draws[] = {
        {kLegacyEmissionSeed, 0.65959638f}, {kLegacyEllipsoidSeed, 0.82861722f}, {kLegacyAnimatorSeed, 0.41487855f}};
    for (const auto& draw : draws)
    {
        RandomState stream;
        stream.Seed(draw.seed);
        EXPECT_FLOAT_EQ(LegacyRandomValue(stream), draw.first) << "seed " << draw.seed;
    }

    // A w of 0x7FFFFF after the step (x = y = z = 0: the step gives w ^ (w >> 19)).
    RandomState top;
    // 0x7FFFF0 >> 19 is 0xF, which fills the low four bits. The resulting draw is exactly 1.0, so
    // the range includes its upper end and callers cannot assume a value below 1.
    top.w = 0x7FFFF0u;
    EXPECT_EQ(LegacyRandomValue(top), 1.0f);
    EXPECT_EQ(top.w, 0x7FFFFFu);

    RandomState a;
    a.Seed(9);
    RandomState b = a;
    const float u = LegacyRandomValue(b);
    // The draw weights the first argument, so 0 gives the second bound and 1 the first. Swapping
    // the weights keeps the range but changes every value. The copy b sees the same draw that a is
    // about to make.
    EXPECT_EQ(LegacyRandomBetween(a, 2.0f, 10.0f), 2.0f * u + 10.0f * (1.0f - u));
}

// Converting a NaN, negative or too large float to an unsigned integer is undefined in C++, so the
// clamp has to come first. An ordinary target is rate × lifetime plus almost one: 50 × 3 gives
// 151. The limit of 16250 caps the rest.
TEST(LegacyParticleRandomTest, EmissionCountsAreClampedBeforeConversion)
{
    const struct
    {
        float maxEmission, maxEnergy;
        bool oneShot;
        uint32_t target;
    } cases[] = {
        {50.0f, 3.0f, false, 151u},
        {2.0f, 3.0f, false, 7u},
        {20000.0f, 1.0f, true, 16250u},
        {-5.0f, 3.0f, false, 0u},
        {-5.0f, 3.0f, true, 0u},
        {std::numeric_limits<float>::quiet_NaN(), 3.0f, false, 0u},
        {2.0f, -std::numeric_limits<float>::infinity(), false, 0u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LegacyEmissionCapacityTarget(c.maxEmission, c.maxEnergy, c.oneShot), c.target)
            << c.maxEmission << " × " << c.maxEnergy;
    EXPECT_EQ(LegacyClampedParticleCount(std::numeric_limits<float>::quiet_NaN()), 0u);
    EXPECT_EQ(LegacyClampedParticleCount(-3.5f), 0u);
    EXPECT_EQ(LegacyClampedParticleCount(1e30f), kMaxLegacyParticles);
    EXPECT_EQ(LegacyClampedParticleCount(4.9f), 4u);
}

class LegacyEmitterTest : public LegacyParticlesFixture
{
};

TEST_F(LegacyEmitterTest, TwoPerSecondAtAnEighthEmitsOneParticleEveryFourthUpdate)
{
    // The last argument leaves out the animator, so nothing ages or removes particles and the list
    // size is the total emitted so far.
    EllipsoidParticleEmitter& emitter = EmitterOf(MakeEffect("fx", Vector3f(), false));
    emitter.minEmission = emitter.maxEmission = 2.0f;
    std::vector<size_t> counts;
    for (int i = 0; i < 8; ++i)
    {
        emitter.UpdateEmitter(0.125f);
        counts.push_back(emitter.GetParticles().size());
    }
    // Each update adds 2 × 0.125 = 0.25, and the fourth reaches a whole particle. These fractions
    // are exact in binary, which is why the accumulator can be compared with exactly 0 after the
    // eighth.
    EXPECT_EQ(counts, (std::vector<size_t>{0, 0, 0, 1, 1, 1, 1, 2}));
    EXPECT_EQ(emitter.GetEmissionAccumulator(), 0.0f);
}

TEST_F(LegacyEmitterTest, WithoutAnAnimatorEmittersStopAtTheirReserveOrAfterOneBurst)
{
    EllipsoidParticleEmitter& continuous = EmitterOf(MakeEffect("continuous", Vector3f(), false));
    continuous.minEmission = continuous.maxEmission = 10.0f;
    continuous.maxEnergy = 1.0f;
    EllipsoidParticleEmitter& burst = EmitterOf(MakeEffect("burst", Vector3f(), false));
    burst.m_OneShot = true;
    burst.minEmission = burst.maxEmission = 7.0f;
    // The continuous emitter asks for 5 particles per update, 100 in all, but stops when its
    // reserve is full instead of growing it. The burst emitter fires only in its first update.
    for (int i = 0; i < 20; ++i)
    {
        continuous.UpdateEmitter(0.5f);
        burst.UpdateEmitter(0.5f);
    }
    // 10 × 1 + 0.99999994 reserves 10 (a float sum of 10.99999994 is 11).
    EXPECT_EQ(continuous.GetParticles().size(), continuous.GetParticles().capacity());
    EXPECT_EQ(continuous.GetParticles().size(), size_t(LegacyEmissionCapacityTarget(10.0f, 1.0f, false)));
    EXPECT_EQ(burst.GetParticles().size(), 7u);
}

TEST_F(LegacyEmitterTest, NegativeOrNaNEmissionReservesAndEmitsNothing)
{
    for (float maxEmission : {-5.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        for (bool oneShot : {false, true})
        {
            // Each combination gets a fresh effect, so neither a finished burst nor a leftover
            // accumulator can hide an emission.
            EllipsoidParticleEmitter& emitter = EmitterOf(MakeEffect("bad", Vector3f(), false));
            emitter.m_OneShot = oneShot;
            emitter.minEmission = -5.0f;
            emitter.maxEmission = maxEmission;
            for (int i = 0; i < 4; ++i)
                emitter.UpdateEmitter(0.5f);
            EXPECT_EQ(emitter.GetParticles().size(), 0u) << maxEmission << (oneShot ? " one-shot" : "");
            EXPECT_EQ(emitter.GetParticles().capacity(), 0u);
            // A NaN added to the accumulator would stay there for good, and a negative amount
            // would hold back later emission, so it has to remain exactly 0.
            EXPECT_EQ(emitter.GetEmissionAccumulator(), 0.0f);
        }
    }
}

// Every particle within the unit ellipsoid around centre (no velocities).
void ExpectAllNear(const ParticleEmitter& emitter, const Vector3f& centre)
{
    // An empty list would pass the loop without checking anything. A failed ASSERT leaves only
    // this helper, not the test that called it.
    ASSERT_FALSE(emitter.GetParticles().empty());
    for (const LegacyParticle& p : emitter.GetParticles())
        EXPECT_LE(Magnitude(p.position - centre), 1.0001f) << p.position.x;
}

TEST_F(LegacyEmitterTest, FirstAndRestartedEmissionAreNotSpreadAlongThePathFromTheOrigin)
{
    GameObject& gameObject = MakeEffect("fx", Vector3f(), false);
    EllipsoidParticleEmitter& emitter = EmitterOf(gameObject);
    emitter.minEmission = emitter.maxEmission = 50.0f;
    // The effect was created at the origin and moves before its first update. If emission were
    // spread from the old to the new position, the 25 particles would be strewn between x = 0 and
    // x = 100.
    gameObject.GetTransform()->SetPosition(Vector3f(100.0f, 0.0f, 0.0f));
    emitter.UpdateEmitter(0.5f);
    ExpectAllNear(emitter, Vector3f(100.0f, 0.0f, 0.0f));

    emitter.ClearParticles();
    emitter.SetEmit(false);
    gameObject.GetTransform()->SetPosition(Vector3f(200.0f, 0.0f, 0.0f));
    emitter.UpdateEmitter(0.5f);
    EXPECT_TRUE(emitter.GetParticles().empty());
    emitter.SetEmit(true);
    // Switching emission back on sets the previous position at once, before any update, so the
    // jump from 100 to 200 leaves no trail.
    EXPECT_EQ(emitter.GetPreviousPosition(), Vector3f(200.0f, 0.0f, 0.0f));
    emitter.UpdateEmitter(0.5f);
    ExpectAllNear(emitter, Vector3f(200.0f, 0.0f, 0.0f));
}

TEST_F(LegacyEmitterTest, BurstsAndSingleParticlesRespectTheLimit)
{
    EllipsoidParticleEmitter& emitter = EmitterOf(MakeEffect("fx", Vector3f(), false));
    const struct
    {
        uint32_t alive, burst;
        size_t after;
    } cases[] = {{0, 20000, 16250}, {16000, 1000, 16250}, {16250, 5, 16250}, {3, 0, 3}};
    // A burst is cut to the room that is left: with 16000 alive, only 250 of 1000 are added. A
    // full list or a burst of 0 changes nothing.
    for (const auto& c : cases)
    {
        emitter.ClearParticles();
        emitter.EmitParticles(c.alive, 0.0f);
        ASSERT_EQ(emitter.GetParticles().size(), c.alive);
        emitter.ResetEmitterPositions();
        emitter.EmitParticles(c.burst, 0.0f);
        EXPECT_EQ(emitter.GetParticles().size(), c.after) << c.alive << " + " << c.burst;
    }
    // Three particles remain from the last case, so this burst is cut as well and fills the list
    // exactly. The single particle that follows is dropped without an error.
    emitter.EmitParticles(16250, 0.0f);
    emitter.EmitParticle(Vector3f(), Vector3f(), 1.0f, 1.0f, ColorRGBA32(1, 2, 3, 4), 0.0f, 0.0f);
    EXPECT_EQ(emitter.GetParticles().size(), 16250u);

    emitter.ClearParticles();
    emitter.EmitParticle(Vector3f(4.0f, 5.0f, 6.0f), Vector3f(1.0f, 0.0f, 0.0f), 0.5f, 2.0f,
                         ColorRGBA32(255, 0, 128, 255), 180.0f, 90.0f);
    ASSERT_EQ(emitter.GetParticles().size(), 1u);
    const LegacyParticle& p = emitter.GetParticles()[0];
    // EmitParticle takes rotation and angular velocity in degrees and stores radians, so 180
    // becomes π and 90 becomes π/2.
    EXPECT_FLOAT_EQ(p.rotation, 3.14159265f);
    EXPECT_FLOAT_EQ(p.angularVelocity, 3.14159265f / 2.0f);
    // A particle given by hand keeps its energy as passed, without the extra frame time that
    // EmitParticles adds.
    EXPECT_EQ(p.energy, 2.0f);
    EXPECT_EQ(p.startEnergy, 2.0f);
    EXPECT_EQ(p.color, ColorRGBA32(255, 0, 128, 255));
    // The bounds cover the new particle straight away, without waiting for an update.
    EXPECT_EQ(emitter.GetUpdateInfo().boundsMax, Vector3f(4.0f, 5.0f, 6.0f));
}

TEST_F(LegacyEmitterTest, SettingTheSameEmitValueLeavesListAndPositionsAlone)
{
    GameObject& gameObject = MakeEffect("fx", Vector3f(1.0f, 0.0f, 0.0f), false);
    EllipsoidParticleEmitter& emitter = EmitterOf(gameObject);
    gameObject.GetTransform()->SetPosition(Vector3f(9.0f, 0.0f, 0.0f));
    emitter.SetEmit(true);
    // The emitter keeps its own copy of the position. Setting the value it already has must not
    // refresh that copy, and neither does switching off; only the change from off to on reads the
    // transform again.
    EXPECT_EQ(emitter.GetCurrentPosition(), Vector3f(1.0f, 0.0f, 0.0f));
    EXPECT_TRUE(emitter.IsInActiveList());
    emitter.SetEmit(false);
    EXPECT_EQ(emitter.GetCurrentPosition(), Vector3f(1.0f, 0.0f, 0.0f));
    emitter.SetEmit(true);
    EXPECT_EQ(emitter.GetCurrentPosition(), Vector3f(9.0f, 0.0f, 0.0f));
}

// Recomputes one particle by hand from an identical stream. The order of draws is part of the
// behaviour: moving, adding or dropping one changes all later values. The replica draws twelve
// times with rndRotation on and eleven with it off.
TEST_F(LegacyEmitterTest, OneParticlesStartValuesFollowTheElevenDrawOrder)
{
    for (bool randomRotation : {true, false})
    {
        GameObject& gameObject = MakeEffect("fx", Vector3f(3.0f, 1.0f, -2.0f), false);
        EllipsoidParticleEmitter& emitter = EmitterOf(gameObject);
        emitter.minEnergy = 1.0f;
        emitter.maxEnergy = 4.0f;
        emitter.minSize = 0.5f;
        emitter.maxSize = 2.0f;
        emitter.localVelocity = Vector3f(0.0f, 1.0f, 0.0f);
        emitter.rndVelocity = Vector3f(1.0f, 2.0f, 3.0f);
        emitter.tangentVelocity = Vector3f(0.5f, 0.25f, 2.0f);
        emitter.angularVelocity = 30.0f;
        emitter.rndAngularVelocity = 10.0f;
        emitter.rndRotation = randomRotation;
        emitter.m_Ellipsoid = Vector3f(2.0f, 1.0f, 0.5f);
        emitter.m_MinEmitterRange = 0.25f;
        SetFrameDelta(0.25f);
        ReseedStreams();
        // Makes previous and current position equal, so the spread along the emitter's path is
        // zero.
        emitter.ResetEmitterPositions();
        emitter.EmitParticles(1, 0.0f);
        ASSERT_EQ(emitter.GetParticles().size(), 1u);
        const LegacyParticle& p = emitter.GetParticles()[0];

        // The replica: identity rotation, base velocity = local velocity.
        RandomState r;
        // The seed must be the one ReseedStreams gives the ellipsoid stream, or no value below
        // will match.
        r.Seed(3);
        const float dt = 0.25f;
        const float twoPi = 6.2831855f;
        auto u = [&] { return r.NextFloat(); };
        // Each call of u() advances the stream, so a draw that is used twice is stored first.
        float draw = u();
        const float energy = 1.0f * draw + 4.0f * (1.0f - draw);
        Vector3f position(3.0f, 1.0f, -2.0f);
        // Places the particle somewhere along the distance its base velocity covers in one frame,
        // so that particles of one frame do not start in a clump.
        position += Vector3f(0.0f, 1.0f, 0.0f) * (1.0f - u()) * dt;
        // The path is zero here, but its draw is still consumed. Leaving the line out would shift
        // every draw after it.
        position += Vector3f() * u();
        // A uniform height together with a uniform angle gives directions spread evenly over the
        // sphere, without crowding at the poles.
        const float z = 1.0f - 2.0f * u();
        const float theta = (1.0f - u()) * twoPi;
        draw = u();
        // The cube root spreads points evenly through the volume. The minimum range applies before
        // the root, so 0.25 leaves an inner hollow of radius 0.25^(1/3) ≈ 0.63.
        const float radius = std::pow(0.25f * draw + (1.0f - draw), 1.0f / 3.0f);
        const float ring = std::sqrt(1.0f - z * z);
        const Vector3f offset =
            Vector3f(ring * std::cos(theta) * 2.0f, ring * std::sin(theta) * 1.0f, z * 0.5f) * radius;
        position += offset;
        const float zv = 1.0f - 2.0f * u();
        const float thetav = (1.0f - u()) * twoPi;
        // The random velocity uses the same scheme but has no minimum, so it fills the whole
        // ellipsoid down to its centre.
        const float radiusv = std::pow(u(), 1.0f / 3.0f);
        const float ringv = std::sqrt(1.0f - zv * zv);
        Vector3f velocity =
            Vector3f(0.0f, 1.0f, 0.0f) +
            Vector3f(ringv * std::cos(thetav) * 1.0f, ringv * std::sin(thetav) * 2.0f, zv * 3.0f) * radiusv;
        // Only the chosen branch is evaluated, so no draw is spent when random rotation is off.
        const float rotation = randomRotation ? (1.0f - u()) * twoPi : 0.0f;
        draw = u();
        // A draw of 0 gives 30 + 10 = 40 degrees per second and a draw of 1 gives 20, converted to
        // radians.
        const float angular = (30.0f + 10.0f * (1.0f - draw) - 10.0f * draw) / 360.0f * twoPi;
        auto unit = [](const Vector3f& v) { return v / Magnitude(v); };
        // The three directions come from the offset after it was scaled by the ellipsoid. Each is
        // normalised before its component of tangentVelocity weights it, so the distance from the
        // centre does not affect the speed.
        velocity += unit(Vector3f(offset.z, 0.0f, -offset.x)) * 0.5f +
                    unit(Vector3f(offset.x, 0.0f, -offset.y)) * 0.25f + unit(offset) * 2.0f;
        draw = u();
        const float size = 0.5f * draw + 2.0f * (1.0f - draw);

        EXPECT_FLOAT_EQ(p.startEnergy, energy);
        // The extra frame time makes up for the animation step that follows in the same update;
        // startEnergy stays at the drawn lifetime.
        EXPECT_FLOAT_EQ(p.energy, energy + dt + 0.001f);
        EXPECT_FLOAT_EQ(p.position.x, position.x);
        EXPECT_FLOAT_EQ(p.position.y, position.y);
        EXPECT_FLOAT_EQ(p.position.z, position.z);
        // The velocity sums several rounded terms that can partly cancel, so it is compared with
        // an absolute tolerance instead of a few units in the last place.
        EXPECT_NEAR(p.velocity.x, velocity.x, 1e-5f);
        EXPECT_NEAR(p.velocity.y, velocity.y, 1e-5f);
        EXPECT_NEAR(p.velocity.z, velocity.z, 1e-5f);
        EXPECT_FLOAT_EQ(p.rotation, rotation);
        EXPECT_FLOAT_EQ(p.angularVelocity, angular);
        EXPECT_FLOAT_EQ(p.size, size);
        EXPECT_EQ(p.color, ColorRGBA32(255, 255, 255, 255));
        // The next draw of the stream is the next particle's first.
        RandomState& stream = EllipsoidRandom();
        // Equal state words show that the emitter made as many draws as the replica, including any
        // whose result is not visible in the particle.
        EXPECT_EQ(stream.w, r.w) << (randomRotation ? "eleven" : "ten") << " draws";
    }
}

TEST_F(LegacyEmitterTest, TinyFrameDeltaLeavesEveryEmitterUntouched)
{
    EllipsoidParticleEmitter& emitter = EmitterOf(MakeEffect("fx"));
    emitter.EmitParticles(5, 0.0f);
    // This is a copy, not a reference; a reference would compare the particle with itself after
    // the update.
    const LegacyParticle before = emitter.GetParticles()[0];
    const Vector3f boundsBefore = emitter.GetUpdateInfo().boundsMin;
    // Below a minimum frame time the driver skips the whole step: nothing is emitted, aged or
    // given new bounds. The normal delta further down shows that the same emitter does move on
    // otherwise.
    SetFrameDelta(0.00005f);
    UpdateAllLegacyEmitters();
    EXPECT_EQ(emitter.GetParticles().size(), 5u);
    EXPECT_EQ(emitter.GetParticles()[0].energy, before.energy);
    EXPECT_EQ(emitter.GetUpdateInfo().boundsMin, boundsBefore);

    SetFrameDelta(0.1f);
    UpdateAllLegacyEmitters();
    EXPECT_GT(emitter.GetParticles().size(), 5u);
    EXPECT_LT(emitter.GetParticles()[0].energy, before.energy);
}

TEST_F(LegacyEmitterTest, DisabledOrInactiveEmittersStayFrozenAndTheListKeepsJoinOrder)
{
    GameObject& first = MakeEffect("first");
    GameObject& second = MakeEffect("second");
    std::vector<ParticleEmitter*> order;
    ForEachActiveLegacyEmitter([&](ParticleEmitter& emitter) { order.push_back(&emitter); });
    EXPECT_EQ(order, (std::vector<ParticleEmitter*>{&EmitterOf(first), &EmitterOf(second)}));

    EmitterOf(first).SetEnabled(false);
    // Disabling does not take an emitter off the list; the driver passes over it instead.
    // Deactivating does remove it and resets everEmitted, yet leaves its particles in place.
    EXPECT_TRUE(EmitterOf(first).IsInActiveList());
    SetFrameDelta(0.1f);
    UpdateAllLegacyEmitters();
    EXPECT_TRUE(EmitterOf(first).GetParticles().empty());
    EXPECT_FALSE(EmitterOf(second).GetParticles().empty());

    EmitterOf(second).Deactivate(0);
    EXPECT_FALSE(EmitterOf(second).IsInActiveList());
    EXPECT_FALSE(EmitterOf(second).GetUpdateInfo().everEmitted);
    EXPECT_FALSE(EmitterOf(second).GetParticles().empty()) << "particles stay";
}

TEST_F(LegacyEmitterTest, AfterASceneLoadTheSameEffectStartsIdentically)
{
    RegisterLegacyEmissionReseed();
    RegisterLegacyEllipsoidReseed();
    RegisterLegacyAnimatorReseed();
    auto run = [&]
    {
        GameObject& gameObject = MakeEffect("fx", Vector3f(1.0f, 2.0f, 3.0f), true, true);
        EllipsoidParticleEmitter& emitter = EmitterOf(gameObject);
        emitter.rndVelocity = Vector3f(1.0f, 1.0f, 1.0f);
        AnimatorOf(gameObject)->rndForce = Vector3f(3.0f, 3.0f, 3.0f);
        // Raising the callback after the effect exists and just before the first frame puts all
        // three streams at their seeds, whatever was drawn earlier.
        GetEngineCallbacks().SceneIntegrated.Invoke();
        for (int frame = 0; frame < 10; ++frame)
        {
            SetFrameDelta(0.05f);
            UpdateAllLegacyEmitters();
        }
        // The particles are copied out because the emitter is destroyed with its object.
        std::vector<LegacyParticle> copy(emitter.GetParticles().begin(), emitter.GetParticles().end());
        DestroyTransformObject(&gameObject);
        // The destroyed object must not stay in the fixture's list.
        m_Objects.clear();
        return copy;
    };
    const std::vector<LegacyParticle> first = run();
    // Without the reseed this extra draw would put the second run out of step with the first.
    LegacyRandomValue(EllipsoidRandom()); // the streams move on in between
    const std::vector<LegacyParticle> second = run();
    ASSERT_EQ(first.size(), second.size());
    ASSERT_FALSE(first.empty());
    // A bytewise comparison demands bit-identical floats, not merely close ones.
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(LegacyParticle)), 0);
    UnregisterLegacyEmissionReseed();
    UnregisterLegacyEllipsoidReseed();
    UnregisterLegacyAnimatorReseed();
}
} // namespace

namespace
{
TEST_F(LegacyEmitterTest, TheModuleFillsSlot77AndStepsEmittersWhileALoadFinishes)
{
    RegisterLegacyParticleModule();
    ModuleLifecycleCallbacks* block = ModuleLifecycleCallbacksInstance();
    // Registering the module does not fill the slot by itself; the slot is set when this lifecycle
    // list is invoked.
    block->lists[0].Invoke(block);
    EXPECT_EQ(GetPlayerLoopSlot(77), &UpdateAllLegacyEmitters);

    EllipsoidParticleEmitter& emitter = EmitterOf(MakeEffect("fx"));
    SetFrameDelta(0.1f);
    // The load callback runs the same driver as the player loop, so effects advance by one step
    // while a load finishes.
    GetEngineCallbacks().SceneLoadCompleted.Invoke();
    EXPECT_EQ(emitter.GetParticles().size(), 5u) << "one step of 50 per second over 0.1 s";
    // The callback list and the slot table outlive the test, so both entries are taken out again
    // to keep later tests from stepping emitters.
    GetEngineCallbacks().SceneLoadCompleted.Unregister(&UpdateAllLegacyEmitters);
    SetPlayerLoopSlot(77, nullptr);
}
} // namespace
