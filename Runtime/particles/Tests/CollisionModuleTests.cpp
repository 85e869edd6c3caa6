// The collision module: the plane test's edges, the response's bounce,
// dampening, lifetime loss and kill speeds, the event list, the world test's
// window and cache through a stand-in query service, and the stored form with
// its upgrades.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Mono/IRaycast.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/particles/ParticleSystem.h"
#include "Runtime/particles/Tests/ParticleTestHarness.h"

// The collision module as versions 1 and 2 stored it.
struct OlderCollisionLayout
{
    // Selects the layout that is written; the tests set it to 1 to get the older form with the
    // plain bounce.
    int16_t version = 2;
    int32_t type = 1;
    int32_t collisionMode = 0;
    // Survives the upgrade only with collisionMode 1; with mode 0 the tests expect 0.01 in its
    // place.
    float radiusScale = 0.7f;
    float bounce = 0.25f;
};
VELTO_STRUCT_SERIALIZE_TRAITS(OlderCollisionLayout, "CollisionModule")
template <typename TTransfer>
void TransferValue(TTransfer& transfer, OlderCollisionLayout& value)
{
    TransferSetVersion(transfer, value.version);
    TransferField(transfer, "type", value.type);
    TransferField(transfer, "collisionMode", value.collisionMode);
    TransferField(transfer, "radiusScale", value.radiusScale);
    // Version 1 held the bounce as a single float; the upgrade has to turn it into a constant
    // curve.
    if (value.version <= 1)
        TransferField(transfer, "bounce", value.bounce);
}
struct OlderSystemWithCollision
{
    // The old module is wrapped in a system so that it is read through the whole system's
    // transfer, under the field name the reader looks for.
    OlderCollisionLayout collision;
};
VELTO_STRUCT_SERIALIZE_TRAITS(OlderSystemWithCollision, "ParticleSystem")
template <typename TTransfer>
void TransferValue(TTransfer& transfer, OlderSystemWithCollision& value)
{
    TransferSetVersion(transfer, 5);
    TransferField(transfer, "CollisionModule", value.collision);
}

namespace
{
// Answers every swept lane with a hit on the ground plane y = 0 and counts
// the lanes it was asked about.
class GroundRaycast final : public IRaycast
{
public:
    // Particle indices in the order they were swept; a test that runs twice clears it in between.
    std::vector<int32_t> asked;

    void SweepParticles(const CollisionQueryBatch* batches, int32_t particleCount,
                        std::vector<ParticleCollisionHit>& hits, int32_t, bool, int32_t, int32_t, bool) override
    {
        // The batches run from the first batch's first particle to particleCount.
        const int32_t batchCount = (particleCount - batches[0].indices[0] + 3) / 4;
        for (int32_t b = 0; b < batchCount; ++b)
            for (int lane = 0; lane < 4; ++lane)
            {
                const CollisionQueryBatch& batch = batches[b];
                // The batch count is rounded up, so the last batch can have unused lanes, marked
                // by an index at or past the end. Six particles from index 0 give (6 + 3) / 4 = 2
                // batches, and the lanes with indices 6 and 7 are skipped.
                if (batch.indices[lane] >= particleCount)
                    continue;
                asked.push_back(batch.indices[lane]);
                ParticleCollisionHit hit;
                hit.particleIndex = batch.indices[lane];
                hit.start = Vector3f(batch.startX[lane], batch.startY[lane], batch.startZ[lane]);
                const Vector3f end(batch.endX[lane], batch.endY[lane], batch.endZ[lane]);
                hit.direction = Normalize(end - hit.start);
                hit.normal = Vector3f(0.0f, 1.0f, 0.0f);
                // The centre of the particle when it touches the plane, one radius above y = 0.
                // Keeping the start's x and z is exact for the vertical falls used here.
                hit.position = Vector3f(hit.start.x, batch.radius[lane], hit.start.z);
                // Each particle reports its own collider and body, so an event's ID tells which
                // particle's hit it came from.
                hit.colliderInstanceID = 500 + hit.particleIndex;
                hit.rigidbodyInstanceID = 900 - hit.particleIndex;
                hits.push_back(hit);
            }
    }
    void TestParticles(TriggerQueryBatch*, size_t, Velto::Component* const*, int32_t) override {}
    bool Raycast(const PhysicsRay&, int32_t, int32_t, RaycastHit&, float) override { return false; }
    void RaycastAll(const PhysicsRay&, int32_t, int32_t, std::vector<RaycastHit>&, float) override {}
    GameObject* GetHitGameObject(const RaycastHit&) const override { return nullptr; }
};

class CollisionModuleTest : public ParticleHarness
{
protected:
    CollisionModuleTest()
    {
        // Particles are simulated in world space, so positions and plane equations in the tests
        // share one frame.
        block.settings.moveWithTransform = kParticleSimulationWorld;
        // The context only points into the block, so later changes to the settings or state reach
        // the module without setting it again.
        context.mainSettings = &block.settings;
        context.state = &block.state;
        Collision().enabled = true;
        Collision().SeedRandom(block.settings);
    }

    CollisionModule& Collision() { return block.modules.collision; }

    // One particle of size 1 (radius 0.5) per entry.
    void Place(std::initializer_list<std::pair<Vector3f, Vector3f>> particlesAndVelocities)
    {
        // Entries are written from index 0 on, so a test that places a second set first resizes
        // the arrays to 0.
        Emit(particlesAndVelocities.size());
        size_t i = 0;
        for (const auto& [position, velocity] : particlesAndVelocities)
        {
            SetParticle(i++, position, velocity);
        }
    }
    // A plane is its normal, its distance term and the object ID that events report. A point's
    // distance is normal · point + term, here simply y.
    void Ground() { context.collisionPlanes.push_back({Vector3f(0.0f, 1.0f, 0.0f), 0.0f, 42}); }
    void Run(float dt = 0.1f)
    {
        const float steps[4] = {dt, dt, dt, dt};
        Collision().Update(context, particles, 0, steps);
    }
    Vector3f PositionOf(size_t i) const
    {
        return Vector3f(particles.positionX[i], particles.positionY[i], particles.positionZ[i]);
    }
    Vector3f VelocityOf(size_t i) const
    {
        return Vector3f(particles.velocityX[i], particles.velocityY[i], particles.velocityZ[i]);
    }

    ParticleSystemUpdateContext context;
};

// The smallest float above 100 percent: a killed particle's age is set just past its end.
const float kDeathAge = std::nextafter(100.0f, 200.0f);
} // namespace

TEST_F(CollisionModuleTest, APlaneCatchesParticlesWithinOneRadiusUnlessTheyMoveAlongIt)
{
    // The smallest float above the radius of 0.5, which makes the distance test's boundary exact:
    // 0.5 collides, the next value does not.
    const float hair = std::nextafter(0.5f, 1.0f);
    Place({{{0, 0.5f, 0}, {0, -1, 0}},
           {{1, hair, 0}, {0, -1, 0}},
           {{2, -1, 0}, {1, 0, 0}},
           {{3, -1, 0}, {1, -0.0f, 0}},
           {{4, -1, 0}, {0, 1, 0}}});
    // A hit needs a distance of at most one radius and some motion along the normal, in either
    // direction. Particles 2 and 3 are deep behind the plane but move parallel to it; the -0.0
    // checks that the sign bit of a zero does not count as motion. Particle 4 moves up from behind
    // and is turned back down.
    Ground();
    Run();
    EXPECT_EQ(VelocityOf(0).y, 1.0f) << "exactly one radius in front";
    EXPECT_EQ(VelocityOf(1).y, -1.0f) << "a hair further";
    EXPECT_EQ(VelocityOf(2).y, 0.0f) << "parallel, behind the plane";
    EXPECT_EQ(PositionOf(3).y, -1.0f) << "parallel with a negative zero";
    EXPECT_EQ(VelocityOf(4).y, -1.0f) << "one-sided: behind and leaving, it still collides";
}

TEST_F(CollisionModuleTest, BounceDampenLifetimeAndKillSpeedsShapeTheResponse)
{
    struct Case
    {
        const char* name;
        // The kill speeds are compared as squares, so their sign has no effect: a minimum of -2
        // gives 4, which kills (1, -1, 0) with squared speed 2 and spares (2, -2, 0) with 8. A
        // maximum of 0 kills anything that moves.
        float bounce, dampen, loss, minKill, maxKill;
        Vector3f velocity;
        Vector3f position, expectedVelocity;
        bool dies;
    };
    // The particle goes back along its path to where it is one radius from the plane, then spends
    // the same time at its new velocity. From (0, 0.3) at (1, -2), 0.1 s back is (-0.1, 0.5).
    // Mirrored to (1, 2) it ends at (0, 0.7); half dampened to (0.5, 1) it ends at (-0.05, 0.6).
    // At (1, -1) the way back takes 0.2 s, longer than the step, and still leads to (0, 0.7).
    const Case cases[] = {
        {"mirror", 1, 0, 0, 0, 10000, {1, -2, 0}, {0, 0.7f, 0}, {1, 2, 0}, false},
        {"no bounce", 0, 0, 0, 0, 10000, {1, -2, 0}, {0, 0.5f, 0}, {1, 0, 0}, false},
        {"half dampened", 1, 0.5f, 0, 0, 10000, {1, -2, 0}, {-0.05f, 0.6f, 0}, {0.5f, 1, 0}, false},
        {"lifetime spent", 1, 0, 1, 0, 10000, {1, -2, 0}, {0, 0.7f, 0}, {1, 2, 0}, true},
        {"slower than -2 squared", 1, 0, 0, -2, 10000, {1, -1, 0}, {0, 0.7f, 0}, {1, 1, 0}, true},
        {"faster than -2 squared", 1, 0, 0, -2, 10000, {2, -2, 0}, {0, 0.7f, 0}, {2, 2, 0}, false},
        {"any speed above 0", 1, 0, 0, 0, 0, {1, -2, 0}, {0, 0.7f, 0}, {1, 2, 0}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        particles.Resize(0);
        Place({{{0, 0.3f, 0}, c.velocity}});
        // The context outlives the loop's passes, so the plane is added once; a second copy would
        // change the set under test.
        if (context.collisionPlanes.empty())
            Ground();
        Collision().m_Bounce.Init(kMinMaxCurveConstant, c.bounce);
        Collision().m_Dampen.Init(kMinMaxCurveConstant, c.dampen);
        Collision().m_EnergyLossOnCollision.Init(kMinMaxCurveConstant, c.loss);
        Collision().minKillSpeed = c.minKill;
        Collision().maxKillSpeed = c.maxKill;
        Run();
        EXPECT_NEAR(PositionOf(0).x, c.position.x, 1e-5f);
        EXPECT_NEAR(PositionOf(0).y, c.position.y, 1e-5f);
        EXPECT_NEAR(VelocityOf(0).x, c.expectedVelocity.x, 1e-5f);
        EXPECT_NEAR(VelocityOf(0).y, c.expectedVelocity.y, 1e-5f);
        // A killed particle still gets its bounced position and velocity; only the age marks its
        // death. The 10 is the age the harness gave it, untouched by the run.
        EXPECT_EQ(particles.agePercent[0], c.dies ? kDeathAge : 10.0f);
    }
}

TEST_F(CollisionModuleTest, EventsAreKeptOnlyWithMessagesAndSortedByReceiver)
{
    Place({{{0, 0.3f, 0}, {0, -1, 0}}, {{0, 0.3f, 0}, {0, -1, 0}}});
    context.collisionPlanes.push_back({Vector3f(0.0f, 1.0f, 0.0f), 0.0f, 42});
    Run();
    EXPECT_TRUE(particles.collisionEvents.empty());
    EXPECT_EQ(VelocityOf(0).y, 1.0f) << "the response runs without messages";

    // A ceiling at y = 10 and the ground: the particles hit one each, and the
    // response, which walks the hits from the last, appends them unsorted.
    particles.Resize(0);
    Place({{{0, 0.3f, 0}, {0, -1, 0}}, {{0, 9.7f, 0}, {0, 1, 0}}});
    context.collisionPlanes.clear();
    // The distance to this plane is 10 - y: 0.3 for the particle at 9.7, within its radius, and
    // 9.7 for the one near the ground.
    context.collisionPlanes.push_back({Vector3f(0.0f, -1.0f, 0.0f), 10.0f, 77});
    context.collisionPlanes.push_back({Vector3f(0.0f, 1.0f, 0.0f), 0.0f, 13});
    Collision().collisionMessages = true;
    Run();
    ASSERT_EQ(particles.collisionEvents.size(), 2u);
    // Particle 1's ceiling hit (77) is appended first and particle 0's ground hit (13) second, so
    // this order can only come from the sort.
    EXPECT_EQ(particles.collisionEvents[0].secondObjectID, 13);
    EXPECT_EQ(particles.collisionEvents[1].secondObjectID, 77);
    // The event holds the particle's centre at contact, one radius above the plane, not the point
    // on the plane.
    EXPECT_FLOAT_EQ(particles.collisionEvents[0].intersection.y, 0.5f);
    EXPECT_FLOAT_EQ(particles.collisionEvents[0].velocity.y, -1.0f) << "the velocity before the response";

    // Switching messages off empties the list.
    Collision().collisionMessages = false;
    Run();
    EXPECT_TRUE(particles.collisionEvents.empty());
}

TEST_F(CollisionModuleTest, AtQualityOneTheWindowRotatesAndTheRestIsAnsweredFromTheCache)
{
    GroundRaycast raycast;
    IRaycast* previous = ModuleRegistry::Raycast();
    ModuleRegistry::SetRaycast(&raycast);
    // Type 1 tests against the world through the query service; the other tests use the plane
    // list.
    Collision().type = 1;
    Collision().quality = 1;
    Collision().collisionMessages = true;
    // Has to run before the first update: the cache that answers for particles not swept must
    // exist by then.
    Collision().PrepareUpdate(context);
    ASSERT_NE(Collision().Cache(), nullptr);
    // Eight particles falling onto the ground, in two cells.
    Place({{{0.1f, 0.45f, 0}, {0, -1, 0}},
           {{0.1f, 0.45f, 0}, {0, -1, 0}},
           {{0.1f, 0.45f, 0}, {0, -1, 0}},
           {{0.1f, 0.45f, 0}, {0, -1, 0}},
           {{5.1f, 0.45f, 0}, {0, -1, 0}},
           {{5.1f, 0.45f, 0}, {0, -1, 0}},
           {{5.1f, 0.45f, 0}, {0, -1, 0}},
           {{5.1f, 0.45f, 0}, {0, -1, 0}}});
    // Four sweeps for eight particles: the window starting at 0 covers particles 0 to 3, uses up
    // the budget and moves on to 4.
    block.state.collisionRaycastBudget = 4;
    block.state.nextCollisionWindow = 0;
    Run();
    EXPECT_EQ(raycast.asked, (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(block.state.nextCollisionWindow, 4);
    EXPECT_EQ(block.state.collisionRaycastBudget, 0u);
    // The second four lie in a cell where nothing has been swept yet, so the cache has no answer
    // and they keep falling.
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(VelocityOf(i).y, i < 4 ? 1.0f : -1.0f) << i;

    // Budget 0: nothing is swept, the window stays, and the particles in the
    // cached cell bounce from the cache.
    particles.Resize(0);
    // The new x positions differ a little from the earlier ones but stay in the same two cells, so
    // a bounce shows a lookup by cell and not by exact position.
    Place({{{0.2f, 0.45f, 0}, {0, -1, 0}}, {{5.2f, 0.45f, 0}, {0, -1, 0}}});
    raycast.asked.clear();
    // Drops the first run's events, so the single event counted below can only come from the
    // cache.
    particles.collisionEvents.Clear();
    block.state.collisionRaycastBudget = 0;
    // A start other than 0 tells an untouched window from one that was set back to 0.
    block.state.nextCollisionWindow = 1;
    Run();
    EXPECT_TRUE(raycast.asked.empty());
    EXPECT_EQ(block.state.nextCollisionWindow, 1);
    EXPECT_EQ(VelocityOf(0).y, 1.0f);
    EXPECT_EQ(VelocityOf(1).y, -1.0f) << "no cached hit in that cell";
    ASSERT_EQ(particles.collisionEvents.size(), 1u);
    // The cell took the hits of particles 0 to 3 in turn, with colliders 500 to 503.
    EXPECT_EQ(particles.collisionEvents[0].firstObjectID, 503) << "the cell's last hit replaced the earlier ones";
    ModuleRegistry::SetRaycast(previous);
}

TEST_F(CollisionModuleTest, StoredFormRoundTripsAndOldDataUpgrades)
{
    CollisionModule& source = Collision();
    source.type = 1;
    source.quality = 2;
    source.collidesWith = BitField(0x5u);
    source.interiorCollisions = false;
    source.m_Bounce.Init(kMinMaxCurveTwoConstants, 1.5f);
    source.minKillSpeed = -2.0f;
    // Below the allowed minimum on purpose: the reader's check runs Validate, which must raise it
    // to 0.01.
    source.radiusScale = 0.004f;
    RoundTripThroughEveryReader(source,
                                [](CollisionModule& c)
                                {
                                    c.Validate();
                                    EXPECT_TRUE(c.enabled);
                                    EXPECT_EQ(c.type, 1);
                                    EXPECT_EQ(c.quality, 2);
                                    EXPECT_EQ(c.collidesWith.m_Bits, 0x5u);
                                    EXPECT_FALSE(c.interiorCollisions);
                                    EXPECT_TRUE(c.collidesWithDynamic);
                                    EXPECT_EQ(c.m_Bounce.minMaxState, kMinMaxCurveTwoConstants);
                                    EXPECT_EQ(c.minKillSpeed, -2.0f);
                                    EXPECT_EQ(c.radiusScale, 0.01f) << "raised by the check";
                                });

    OlderSystemWithCollision v2;
    ParticleSystemBlock fromV2;
    ReadOlderLayout(v2, fromV2);
    EXPECT_EQ(fromV2.modules.collision.radiusScale, 0.01f);
    OlderSystemWithCollision flat;
    // The only difference from the layout before it, so the kept 0.7 is due to the mode alone.
    flat.collision.collisionMode = 1;
    ParticleSystemBlock fromFlat;
    ReadOlderLayout(flat, fromFlat);
    EXPECT_EQ(fromFlat.modules.collision.radiusScale, 0.7f);

    OlderSystemWithCollision v1;
    v1.collision.version = 1;
    v1.collision.type = 0;
    ParticleSystemBlock fromV1;
    ReadOlderLayout(v1, fromV1);
    EXPECT_EQ(fromV1.modules.collision.m_Bounce.minMaxState, kMinMaxCurveConstant);
    EXPECT_EQ(fromV1.modules.collision.m_Bounce.scalar, 0.25f);
    EXPECT_EQ(fromV1.modules.collision.m_Dampen.scalar, 0.0f) << "absent: left as it was";
}
