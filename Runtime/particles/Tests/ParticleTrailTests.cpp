// The trail module: points added by distance into rings that grow by
// doubling, expiry by the point lifetime, the trail choice, the vertex count,
// the emptying of the rings when the stored space changes, validation and
// the bound on the rings' memory.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/particles/ParticleGeometry.h"
#include "Runtime/particles/ParticleSystem.h"
#include "Runtime/particles/Tests/ParticleTestHarness.h"
#include "Runtime/renderers/LineGeometry.h"

namespace
{
// Drives the trail module by hand: particles are placed, the module is updated, and the rings it
// filled are read back or turned into ribbon vertices. Nothing else moves or ages a particle
// between two updates, so each expected count, stamp and position follows from the values a test
// wrote. The module, the settings and the particle arrays live in the fixture and carry over
// between the cases of a loop, which is why loops clear the rings or resize the arrays first.
// Geometry tests must count the vertices before writing them, as the count sizes the buffer.
class ParticleTrailTest : public ParticleHarness
{
protected:
    // The context holds pointers into the fixture's own block, so a later change to the settings
    // or the state, even a whole block read over it, is seen by the next Step without setting the
    // context again.
    ParticleTrailTest()
    {
        context.mainSettings = &block.settings;
        context.state = &block.state;
        block.modules.trail.enabled = true;
    }
    // count particles at the origin with a life of 100 s, trailed by every
    // ratio.
    void TrailParticles(size_t count)
    {
        // Emission comes first because the loop overwrites what InitialModule gave the new
        // particles. An inverse lifetime of 0.01 is the life of 100 s from which the tests derive
        // point lifetimes: a share of 0.5 gives 50 s.
        Emit(count);
        ASSERT_EQ(particles.count(), count);
        for (size_t i = 0; i < count; ++i)
        {
            particles.positionX[i] = particles.positionY[i] = particles.positionZ[i] = 0.0f;
            particles.agePercent[i] = 0.0f;
            particles.inverseLifetime[i] = 0.01f;
        }
        particles.SetTrailHistory(true, -1);
    }
    void Step(float dt = 0.1f) { block.modules.trail.Update(context, particles, 0, dt); }
    const ParticleTrails& Trails() const { return particles.trailHistory; }
    // ringIndex is a slot in the particle's ring, not an age: the oldest point is at startIndex,
    // the newest at writeIndex, and no wrap is applied here. The stride is read anew on each call
    // because doubling changes it; with 4 points per particle, slot 2 of particle 1 is element 6,
    // with 8 it is element 10.
    Vector4f Point(size_t particle, uint64_t ringIndex) const
    {
        return Trails().points[particle * Trails().pointsPerParticle + ringIndex];
    }

    ParticleSystemUpdateContext context;
};

// The first update stores a point even without movement, so five updates at x = 0 to 4 give five
// points, one more than the ring of four holds. Five steps of 0.1 s put the last stamp at 0.5.
TEST_F(ParticleTrailTest, AFifthPointDoublesTheRingAndKeepsThePointsInOrder)
{
    TrailParticles(2);
    ASSERT_EQ(Trails().pointsPerParticle, 4u);
    for (int k = 0; k < 5; ++k)
    {
        particles.positionX[0] = float(k);
        Step();
    }
    EXPECT_EQ(Trails().pointsPerParticle, 8u);
    EXPECT_EQ(Trails().pointCount[0], 5u);
    EXPECT_EQ(Trails().startIndex[0], 0u) << "the oldest point at ring index 0";
    for (uint64_t k = 0; k < 5; ++k)
        EXPECT_EQ(Point(0, k).x, float(k)) << k;
    EXPECT_FLOAT_EQ(Point(0, 4).w, 0.5f) << "stamped with the trail time";
    EXPECT_EQ(Trails().pointCount[1], 1u) << "a particle that never moved keeps its first point";
}

TEST_F(ParticleTrailTest, APointNeedsMoreThanTheMinimumDistance)
{
    TrailParticles(1);
    block.modules.trail.minVertexDistance = 0.5f;
    Step();
    // 0.5 is exact in binary, so this distance equals the minimum without rounding. The next move
    // is only 0.00001 further yet adds a point, because the distance is taken from the last stored
    // point at the origin and not from the previous position.
    particles.positionX[0] = 0.5f;
    Step();
    EXPECT_EQ(Trails().pointCount[0], 1u) << "exactly the distance adds nothing";
    particles.positionX[0] = 0.50001f;
    Step();
    EXPECT_EQ(Trails().pointCount[0], 2u);
}

TEST_F(ParticleTrailTest, PointsExpireByTheirLifetimeAndRatioZeroAddsNone)
{
    TrailParticles(1);
    TrailModule& trail = block.modules.trail;
    // With a lifetime of zero a point survives only while its age is zero. It is stamped 0.1,
    // outlives the step of 0 s and expires at 0.2, when the emptied ring takes a new point
    // although the particle has not moved. The count is 1 both times, so only the stamp tells the
    // two points apart.
    trail.lifetime.Init(kMinMaxCurveConstant, 0.0f);
    Step();
    ASSERT_EQ(Trails().pointCount[0], 1u);
    Step(0.0f);
    EXPECT_EQ(Trails().pointCount[0], 1u) << "no time has passed";
    Step();
    EXPECT_EQ(Trails().pointCount[0], 1u);
    EXPECT_FLOAT_EQ(Point(0, Trails().startIndex[0]).w, 0.2f) << "the first point expired, a new one came";

    // A life of 100 s and a lifetime share of 0.5: points live 50 s.
    TrailModule::ClearTrails(particles.trailHistory);
    trail.lifetime.Init(kMinMaxCurveConstant, 0.5f);
    // The point is stored at the end of this step. After 49 s more it is younger than 50 s and
    // stays; after another 1.5 s it is 50.5 s old and goes, while the move to x = 1 brings its
    // successor.
    Step(1.0f);
    Step(49.0f);
    EXPECT_EQ(Trails().pointCount[0], 1u);
    particles.positionX[0] = 1.0f;
    Step(1.5f);
    EXPECT_EQ(Trails().pointCount[0], 1u) << "the old point went, the new one stays";

    // The rings are emptied first because an empty ring otherwise takes a point at the next
    // update, so a count of zero shows that the ratio kept the particle out.
    trail.ratio = 0.0f;
    TrailModule::ClearTrails(particles.trailHistory);
    Step();
    EXPECT_EQ(Trails().pointCount[0], 0u);
}

// With a lifetime share of 0.5 and a life of 100 s a point lives 50 s, times
// the largest size component when the size scales it: after 60 s the first
// point is still there only when that component is above 1.2.
TEST_F(ParticleTrailTest, TheLargestSizeComponentScalesThePointLifetime)
{
    struct Case
    {
        float x, y, z;
        bool kept;
    };
    // The largest component sits in z, x and y in turn, giving lifetimes of 100, 100 and 150 s.
    // The last case has 1.1 as its largest, so the point lives 55 s and is gone after 60.
    for (const Case c : {Case{1.0f, 0.1f, 2.0f, true}, Case{2.0f, 0.1f, 0.5f, true}, Case{1.0f, 3.0f, 0.5f, true},
                         Case{1.0f, 1.1f, 0.5f, false}})
    {
        // Drops the particle of the previous case; without this the emission in TrailParticles
        // would add a second one and its count check would fail.
        particles.Resize(0);
        TrailParticles(1);
        particles.SetSize3D(true);
        particles.sizeX[0] = c.x;
        particles.sizeY[0] = c.y;
        particles.sizeZ[0] = c.z;
        TrailModule& trail = block.modules.trail;
        trail.sizeAffectsLifetime = true;
        trail.lifetime.Init(kMinMaxCurveConstant, 0.5f);
        TrailModule::ClearTrails(particles.trailHistory);
        Step(1.0f);
        // Read from the module rather than written as a constant, since the same module serves all
        // four cases. An expired point is replaced in the same update, so the count stays 1 and
        // the stamp alone shows whether the first point was kept.
        const float stamp = trail.trailTime;
        Step(60.0f);
        ASSERT_EQ(Trails().pointCount[0], 1u);
        EXPECT_EQ(Point(0, Trails().startIndex[0]).w == stamp, c.kept) << c.x << " " << c.y << " " << c.z;
    }
}

// Trails kept in world space convert the positions of a locally simulating
// system and store those of a world-simulating one as they are.
TEST_F(ParticleTrailTest, WorldSpaceTrailsConvertOnlyLocallySimulatedPositions)
{
    block.state.simulationToWorld.MakeTranslation(Vector3f(10.0f, 0.0f, 0.0f));
    block.modules.trail.worldSpace = true;
    // The particle is at the origin and the system is moved by 10 along x: a local position
    // becomes 10 in world space, while a world position is already final and stays 0.
    for (const auto& [space, x] :
         {std::pair{kParticleSimulationLocal, 10.0f}, std::pair{kParticleSimulationWorld, 0.0f}})
    {
        particles.Resize(0);
        TrailParticles(1);
        block.settings.moveWithTransform = space;
        TrailModule::ClearTrails(particles.trailHistory);
        Step();
        ASSERT_EQ(Trails().pointCount[0], 1u);
        EXPECT_EQ(Point(0, Trails().writeIndex[0]).x, x) << int(space);
    }
}

TEST_F(ParticleTrailTest, ClearStartsEveryRingAtIndexZeroAndTheCountGivesTheVertices)
{
    TrailParticles(3);
    for (int k = 0; k < 5; ++k)
    {
        particles.positionX[2] = float(k);
        Step();
    }
    // Particle 0 has no point left, particle 1 one, particle 2 five.
    particles.trailHistory.pointCount[0] = 0;
    TrailModule& trail = block.modules.trail;
    // A trail with n points takes 2n + 4 vertices: a pair for each point, a pair for the head and
    // one repeated vertex at either end. A particle without points takes none, not even for its
    // head.
    trail.CountVertices(particles);
    EXPECT_EQ(trail.trailVertexCount, 20u) << "0 + (2 + 4) + (10 + 4)";

    TrailModule::ClearTrails(particles.trailHistory);
    particles.positionX[2] = 9.0f;
    Step();
    EXPECT_EQ(Trails().pointCount[2], 1u);
    EXPECT_EQ(Trails().writeIndex[2], 0u);
    EXPECT_EQ(Point(2, 0).x, 9.0f);
}

TEST_F(ParticleTrailTest, ReadingAnotherWorldSpaceEmptiesTheRingsAtTheNextUpdate)
{
    TrailParticles(1);
    Step();
    // The order matters: reading false first matches the current setting and raises no change,
    // then true differs from it. The unchanged ring gains a second point from the move, the
    // changed one is emptied and restarts with one.
    for (bool stored : {false, true})
    {
        ParticleSystemBlock written;
        written.modules.trail.worldSpace = stored;
        ASSERT_TRUE(ReadValue<DirectBinaryRead>(WriteValue(written), block));
        EXPECT_EQ(block.modules.trail.worldSpaceChanged, stored) << stored;
        // The read replaced the whole block, including the flag the constructor had set, so the
        // module is enabled again before the update.
        block.modules.trail.enabled = true;
        particles.positionX[0] += 1.0f;
        Step();
        EXPECT_EQ(Trails().pointCount[0], stored ? 1u : 2u) << stored;
        EXPECT_FALSE(block.modules.trail.worldSpaceChanged);
    }
}

TEST_F(ParticleTrailTest, ValidationClampsTheSettings)
{
    TrailModule& trail = block.modules.trail;
    trail.ratio = 1.5f;
    trail.lifetime.scalar = -2.0f;
    trail.minVertexDistance = -1.0f;
    trail.widthOverTrail.scalar = -3.0f;
    trail.Validate();
    EXPECT_EQ(trail.ratio, 1.0f);
    EXPECT_EQ(trail.lifetime.scalar, 0.0f);
    EXPECT_EQ(trail.minVertexDistance, 0.0f);
    EXPECT_EQ(trail.widthOverTrail.scalar, 0.0f);
    // A second pass reaches the opposite bounds: ratio and lifetime are held in [0, 1] from both
    // sides, so each needs one value below and one above.
    trail.ratio = -0.5f;
    trail.lifetime.scalar = 3.0f;
    trail.Validate();
    EXPECT_EQ(trail.ratio, 0.0f);
    EXPECT_EQ(trail.lifetime.scalar, 1.0f);
}

TEST_F(ParticleTrailTest, RingsStopDoublingAtTheStoreLimitAndDropTheirOldestPoint)
{
    TrailParticles(1);
    block.modules.trail.minVertexDistance = 0.0f;
    // A life of a million seconds against steps of a millisecond keeps points from expiring, so
    // the ring can lose them only by being full.
    particles.inverseLifetime[0] = 1e-6f;
    const uint64_t slots = Trails().particleSlots;
    // The limit on stored points is shared by all particle slots, not only by the live particles.
    // Ten steps more than fit overwrite x = 0 to 9, leaving x = 10 as the oldest point.
    const uint64_t longest = TrailModule::kMaxStoredPoints / slots;
    const uint64_t steps = longest + 10;
    for (uint64_t k = 0; k < steps; ++k)
    {
        particles.positionX[0] = float(k);
        Step(0.001f);
    }
    EXPECT_EQ(Trails().pointsPerParticle, longest);
    EXPECT_EQ(Trails().pointCount[0], longest);
    EXPECT_EQ(Point(0, Trails().startIndex[0]).x, float(steps - longest)) << "the oldest points went";
    EXPECT_EQ(Point(0, Trails().writeIndex[0]).x, float(steps - 1));
}
// Trail geometry of one particle whose points were stored at xs in turn and
// whose head is at headX, all at depth 5 in front of an identity view.
class ParticleTrailGeometryTest : public ParticleTrailTest
{
protected:
    std::vector<LineVertex> Ribbon(const std::vector<float>& xs, float headX)
    {
        // Particles are created on the first call only; later calls reuse particle 0 and clear its
        // ring, so a test can build several ribbons in turn.
        if (particles.count() == 0)
            TrailParticles(1);
        TrailModule::ClearTrails(particles.trailHistory);
        particles.positionY[0] = 0.0f;
        particles.positionZ[0] = 5.0f;
        particles.sizeX[0] = 1.0f;
        block.modules.trail.minVertexDistance = 0.0f;
        for (float x : xs)
        {
            particles.positionX[0] = x;
            Step();
        }
        // The head moves without an update, so headX is not stored as a point and appears only as
        // the ribbon's first pair.
        particles.positionX[0] = headX;
        block.modules.trail.CountVertices(particles);
        std::vector<LineVertex> vertices(size_t(block.modules.trail.trailVertexCount));
        job.particles = &particles;
        job.modules = &block.modules;
        job.pointMatrix.MakeIdentity();
        job.cameraToWorld.MakeIdentity();
        job.simulationToWorld.MakeIdentity();
        WriteParticleTrails(job, vertices.data(), uint32_t(vertices.size()));
        return vertices;
    }

    ParticleTrailJob job;
};

TEST_F(ParticleTrailGeometryTest, EachRibbonRepeatsItsEndsAndItsPairsStraddleTheirPoints)
{
    const std::vector<LineVertex> one = Ribbon({1.0f}, 0.0f);
    ASSERT_EQ(one.size(), 6u) << "one stored point: the head pair and one more, each end repeated";
    EXPECT_EQ(one[0].position, one[1].position);
    EXPECT_EQ(one[5].position, one[4].position);

    // Ten vertices are a repeated first one, four pairs and a repeated last one, so pair k starts
    // at 1 + 2k. The head is at 0, and v[3] opens the pair one unit along a trail of three, hence
    // the coordinate 1/3.
    const std::vector<LineVertex> v = Ribbon({3.0f, 2.0f, 1.0f}, 0.0f);
    ASSERT_EQ(v.size(), 10u);
    // Head first, then the stored points newest first: x = 0, 1, 2, 3.
    for (size_t k = 0; k < 4; ++k)
    {
        const LineVertex& a = v[1 + 2 * k];
        const LineVertex& b = v[2 + 2 * k];
        EXPECT_FLOAT_EQ(a.position.x, float(k)) << k;
        EXPECT_FLOAT_EQ(b.position.x, float(k)) << k;
        EXPECT_LT(a.position.y * b.position.y, 0.0f) << "opposite sides of point " << k;
        EXPECT_NEAR(std::fabs(a.position.y), 0.5f, 1e-5f) << "half the width " << k;
        EXPECT_EQ(a.uv.y, 1.0f);
        EXPECT_EQ(b.uv.y, 0.0f);
    }
    EXPECT_FLOAT_EQ(v[7].uv.x, 1.0f) << "mode 0: the length fraction";
    EXPECT_FLOAT_EQ(v[3].uv.x, 1.0f / 3.0f);
}

TEST_F(ParticleTrailGeometryTest, TextureModesGiveTheCoordinateAlongTheTrail)
{
    struct Case
    {
        int32_t mode;
        float u[4];
    };
    const Case cases[] = {
        {1, {0.0f, 2.0f, 4.0f, 6.0f}},               // length in units
        {2, {0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f}}, // index fraction
        {3, {0.0f, 1.0f, 2.0f, 3.0f}},               // index
    };
    for (const Case& c : cases)
    {
        block.modules.trail.textureMode = c.mode;
        // Points two units apart keep length and index distinct: the third pair is at length 4 but
        // has index 2.
        const std::vector<LineVertex> v = Ribbon({6.0f, 4.0f, 2.0f}, 0.0f);
        ASSERT_EQ(v.size(), 10u);
        for (size_t k = 0; k < 4; ++k)
            EXPECT_NEAR(v[1 + 2 * k].uv.x, c.u[k], 1e-5f) << "mode " << c.mode << " point " << k;
    }
}

TEST_F(ParticleTrailGeometryTest, WidthFollowsTheSystemScaleAndTheSizeOnlyWhenAsked)
{
    struct Case
    {
        Vector3f scale;
        float size;
        bool sizeAffectsWidth;
        float halfWidth;
    };
    // The scale counts by the cube root of its product: (1, 1, 8) gives 2, the same as (2, 2, 2),
    // and so a half width of 1.0. A size of 3 triples the width only while the flag is set.
    const Case cases[] = {
        {Vector3f(1, 1, 1), 1.0f, true, 0.5f},  {Vector3f(2, 2, 2), 1.0f, true, 1.0f},
        {Vector3f(1, 1, 8), 1.0f, true, 1.0f},  {Vector3f(1, 1, 1), 3.0f, true, 1.5f},
        {Vector3f(1, 1, 1), 3.0f, false, 0.5f},
    };
    for (const Case& c : cases)
    {
        job.particleScale = c.scale;
        job.sizeAffectsWidth = uint8_t(c.sizeAffectsWidth);
        std::vector<LineVertex> v = Ribbon({1.0f}, 0.0f);
        // Ribbon resets the size to 1, so the case's size is set after it and the vertices are
        // written again. The buffer still fits, as the vertex count depends on the stored points
        // and not on the size.
        particles.sizeX[0] = c.size;
        WriteParticleTrails(job, v.data(), uint32_t(v.size()));
        EXPECT_NEAR(std::fabs(v[1].position.y), c.halfWidth, 1e-5f)
            << c.scale.x << " " << c.scale.y << " " << c.scale.z << " size " << c.size;
    }
}

} // namespace
