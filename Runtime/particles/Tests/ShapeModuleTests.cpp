// The shape module: defaults, clamps, stored form and its upgrades; placement
// on the primitive shapes with the arc modes, direction alignment and axes;
// loop positions; bounds; the polynomial functions placement uses.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/graphics/mesh/SharedMeshData.h"
#include "Runtime/particles/ShapeModule.h"
#include "Runtime/particles/Tests/ParticleTestHarness.h"
#include "Runtime/renderers/SkinnedMeshRenderer.h"

// The shape module as versions 2 and 3 stored it: radius and arc as plain
// floats, the random direction as an on/off switch.
struct OlderShapeLayout
{
    int16_t version = 3;
    // The two store flags are never streamed themselves. They decide whether the field of the
    // matching name is written, so a case can produce a stream in which that field is absent.
    bool storeArc = true;
    bool storeRandomDirection = false;
    float radius = 2.5f;
    float arc = 180.0f;
    bool randomDirection = false;
    float randomDirectionAmount = 0.5f;
};
// Gives the layout the serialized name "ShapeModule", so that what it writes can stand in for a
// stored shape module when ReadOlderLayout reads it back.
VELTO_STRUCT_SERIALIZE_TRAITS(OlderShapeLayout, "ShapeModule")
template <typename TTransfer>
void TransferValue(TTransfer& transfer, OlderShapeLayout& value)
{
    // The version goes out ahead of the fields, and the conditions below test the same number. A
    // case with version 4 therefore writes neither the plain radius nor the plain arc, only the
    // direction fields.
    TransferSetVersion(transfer, value.version);
    if (value.version <= 3)
        TransferField(transfer, "radius", value.radius);
    if (value.storeArc && value.version <= 3)
        TransferField(transfer, "arc", value.arc);
    TransferField(transfer, "randomDirectionAmount", value.randomDirectionAmount);
    if (value.storeRandomDirection)
        TransferField(transfer, "randomDirection", value.randomDirection);
}

namespace
{
// Fixture for all shape tests. It keeps speed constant and the seed fixed, so that the velocity
// checks can expect unit vectors and each run draws the same particles.
class ShapeModuleTest : public ParticleHarness
{
protected:
    ShapeModuleTest()
    {
        // With a constant speed of 1 a particle's velocity equals its direction, which lets the
        // tests compare velocities with normalised vectors directly.
        block.modules.initial.startSpeed.Init(kMinMaxCurveConstant, 1.0f);
        block.modules.initial.startLifetime.Init(kMinMaxCurveConstant, 10.0f);
        // The seed has to be set before ResetSeed, which receives these settings. Changing it
        // changes every random draw below, including the checks that rely on enough draws landing
        // in each region.
        block.settings.randomSeed = 7;
        shape.ResetSeed(block.settings);
    }

    // Emits count particles at the origin moving along +z with speed 1 and
    // places them on the shape; returns the first new index.
    size_t EmitOnShape(size_t count, EmissionTiming timing = {})
    {
        // Emit appends to the particles already present, so tests that want indices from 0 call
        // particles.Resize(0) first. Only the range starting at first is handed to the shape, and
        // older particles keep their places.
        const size_t first = Emit(count);
        // The new particles start at the emitter with velocity (0, 0, 1).
        shape.PlaceParticles(block.settings, block.state, particles, timing, SpaceConversion::Identity(), first, 1u,
                             count);
        return first;
    }

    // Turns the xy position into an angle from 0 up to 360 degrees: a point at (0, -1) gives -90
    // from atan2 and 270 here.
    float AngleDegrees(size_t i) const
    {
        float degrees = std::atan2(particles.positionY[i], particles.positionX[i]) * 57.29578f;
        // The small tolerance keeps a rounding error just below zero from turning 0 degrees into
        // almost 360, which would fail the near-zero comparisons.
        return degrees < -0.001f ? degrees + 360.0f : degrees;
    }

    // A reference into the block, not a copy: what a test sets here is what the rest of the
    // harness sees. The block belongs to the base class, so it exists before this is bound.
    ShapeModule& shape = block.modules.shape;
};

TEST_F(ShapeModuleTest, DefaultsAndValidationClampEverySetting)
{
    ShapeModule fresh;
    EXPECT_TRUE(fresh.enabled);
    EXPECT_EQ(fresh.type, kShapeConeBase);
    EXPECT_EQ(fresh.radius.value, 1.0f);
    EXPECT_EQ(fresh.radius.mode, 0);
    EXPECT_EQ(fresh.radius.spread, 0.0f);
    EXPECT_EQ(fresh.radius.speed.minMaxState, kMinMaxCurveConstant);
    EXPECT_EQ(fresh.radius.speed.scalar, 1.0f);
    EXPECT_EQ(fresh.angle, 25.0f);
    EXPECT_EQ(fresh.length, 5.0f);
    // One product covers the three edges: a single edge that differs from 1 would change it.
    EXPECT_EQ(fresh.boxX * fresh.boxY * fresh.boxZ, 1.0f);
    EXPECT_EQ(fresh.arc.value, 360.0f);
    EXPECT_EQ(fresh.m_MeshScale, 1.0f);
    EXPECT_TRUE(fresh.m_UseMeshColors);
    EXPECT_TRUE(fresh.m_Mesh.IsNull());

    // Each row breaks one setting, runs Validate and reads the setting back. The lambdas capture
    // nothing, so they convert to plain function pointers, and integer settings are returned as
    // float to share one expected field.
    struct Case
    {
        const char* name;
        void (*set)(ShapeModule&);
        float (*get)(const ShapeModule&);
        float expected;
    };
    // The rows pair values outside a range with the limit they must land on, and the comparison is
    // exact because a clamp yields the limit itself. NaN has to end at the lower limit, 0.01 for
    // the radius and 0 for the box, while the radius 0.02 row proves that a legal value just above
    // the limit is left alone.
    const Case cases[] = {
        {"type 17", [](ShapeModule& m) { m.type = 17; }, [](const ShapeModule& m) { return float(m.type); }, 16.0f},
        {"type -1", [](ShapeModule& m) { m.type = -1; }, [](const ShapeModule& m) { return float(m.type); }, 0.0f},
        {"placement 5", [](ShapeModule& m) { m.placementMode = 5; },
         [](const ShapeModule& m) { return float(m.placementMode); }, 2.0f},
        {"angle 120", [](ShapeModule& m) { m.angle = 120.0f; }, [](const ShapeModule& m) { return m.angle; }, 90.0f},
        {"angle -5", [](ShapeModule& m) { m.angle = -5.0f; }, [](const ShapeModule& m) { return m.angle; }, 0.0f},
        {"radius 0", [](ShapeModule& m) { m.radius.value = 0.0f; }, [](const ShapeModule& m) { return m.radius.value; },
         0.01f},
        {"radius NaN", [](ShapeModule& m) { m.radius.value = NAN; },
         [](const ShapeModule& m) { return m.radius.value; }, 0.01f},
        {"radius 0.02", [](ShapeModule& m) { m.radius.value = 0.02f; },
         [](const ShapeModule& m) { return m.radius.value; }, 0.02f},
        {"length -3", [](ShapeModule& m) { m.length = -3.0f; }, [](const ShapeModule& m) { return m.length; }, 0.0f},
        {"box NaN", [](ShapeModule& m) { m.boxY = NAN; }, [](const ShapeModule& m) { return m.boxY; }, 0.0f},
        {"arc 400", [](ShapeModule& m) { m.arc.value = 400.0f; }, [](const ShapeModule& m) { return m.arc.value; },
         360.0f},
        {"radius spread 1.5", [](ShapeModule& m) { m.radius.spread = 1.5f; },
         [](const ShapeModule& m) { return m.radius.spread; }, 1.0f},
        {"arc spread -0.5", [](ShapeModule& m) { m.arc.spread = -0.5f; },
         [](const ShapeModule& m) { return m.arc.spread; }, 0.0f},
        {"random direction 2", [](ShapeModule& m) { m.randomDirectionAmount = 2.0f; },
         [](const ShapeModule& m) { return m.randomDirectionAmount; }, 1.0f},
        {"spherical direction -1", [](ShapeModule& m) { m.sphericalDirectionAmount = -1.0f; },
         [](const ShapeModule& m) { return m.sphericalDirectionAmount; }, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new module for each row keeps one row's bad value from influencing the next.
        ShapeModule module;
        c.set(module);
        module.Validate();
        EXPECT_EQ(c.get(module), c.expected);
    }

    // The reset keeps the source references and leaves the stream alone.
    ShapeModule withMesh;
    // No object needs to exist behind this ID, since the test only compares the stored number
    // after the reset.
    withMesh.m_Mesh.SetInstanceID(InstanceID(42));
    withMesh.type = kShapeBox;
    // One word of the random state serves as a witness: had Reset reseeded the stream, this word
    // would be expected to change.
    const uint32_t word = withMesh.m_Random.w[2];
    withMesh.Reset();
    EXPECT_EQ(withMesh.type, kShapeConeBase);
    EXPECT_EQ(withMesh.m_Mesh.GetInstanceID(), InstanceID(42));
    EXPECT_EQ(withMesh.m_Random.w[2], word);
}

TEST_F(ShapeModuleTest, StoredFormRoundTripsWithPaddingOnlyAfterTheTwoMarkedBooleans)
{
    // The values differ from the defaults wherever the test above fixes one, such as radius 3
    // against 1 and mesh scale 4 against 1, so a reader that skips a field is caught instead of
    // passing on the default.
    ShapeModule module;
    module.type = kShapeBoxEdges;
    module.radius.value = 3.0f;
    module.radius.mode = kMultiModePingPong;
    module.arc.spread = 0.25f;
    module.arc.speed.Init(kMinMaxCurveTwoConstants, 2.0f);
    module.m_MeshScale = 4.0f;
    module.m_UseMeshMaterialIndex = true;
    module.alignToDirection = true;
    module.sphericalDirectionAmount = 0.75f;
    RoundTripThroughEveryReader(module,
                                [](ShapeModule& read)
                                {
                                    EXPECT_EQ(read.type, kShapeBoxEdges);
                                    EXPECT_EQ(read.radius.value, 3.0f);
                                    EXPECT_EQ(read.radius.mode, kMultiModePingPong);
                                    EXPECT_EQ(read.arc.spread, 0.25f);
                                    EXPECT_EQ(read.arc.speed.minMaxState, kMinMaxCurveTwoConstants);
                                    EXPECT_EQ(read.m_MeshScale, 4.0f);
                                    EXPECT_TRUE(read.m_UseMeshMaterialIndex);
                                    EXPECT_TRUE(read.alignToDirection);
                                    EXPECT_EQ(read.sphericalDirectionAmount, 0.75f);
                                });
    const ByteArray bytes = WriteValue(module);
    // Stops the test before the indexing below. The offsets are subtracted from an unsigned size,
    // so a stream that came out too short would wrap around to a huge index.
    ASSERT_GT(bytes.size(), 16u);
    EXPECT_EQ(bytes[0], 1u) << "enabled";
    // The OR of the three bytes is zero only when each of them is.
    EXPECT_EQ(bytes[1] | bytes[2] | bytes[3], 0u) << "padding after enabled";
    // The three booleans sit together, then one byte of padding, then the two
    // direction amounts.
    const size_t n = bytes.size();
    // Positions are counted from the end because the curves in between make the front part long.
    // The two direction amounts fill the last 8 bytes, so the padding is at n - 9 and the three
    // booleans run from n - 12 to n - 10. A new field stored after them shifts all four offsets.
    EXPECT_EQ(bytes[n - 12], 1u) << "m_UseMeshMaterialIndex";
    EXPECT_EQ(bytes[n - 11], 1u) << "m_UseMeshColors";
    EXPECT_EQ(bytes[n - 10], 1u) << "alignToDirection";
    EXPECT_EQ(bytes[n - 9], 0u);
}

// Writes each old layout, reads it into a module that was deliberately filled with other values,
// and checks which of those values survive the upgrade.
TEST_F(ShapeModuleTest, OlderStreamsUpgradeTheParametersAndTheRandomDirection)
{
    struct Case
    {
        int16_t version;
        bool storeArc, storeRandomDirection, randomDirection;
        float expectedArc, expectedRandomDirection;
    };
    // The stored amount is 0.5 in every row. Version 3 keeps it, while version 2 replaces it from
    // the switch: stored as off it becomes 0, and absent it becomes 1.
    const Case cases[] = {
        {3, true, false, false, 180.0f, 0.5f},
        {3, false, false, false, 90.0f, 0.5f}, // arc keeps its value, not its distribution
        {2, true, true, false, 180.0f, 0.0f},
        {2, true, false, false, 180.0f, 1.0f}, // a stream without the switch had it on
        {4, true, true, true, 180.0f, 0.5f},   // the current version ignores the switch
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " arc " << c.storeArc);
        OlderShapeLayout stored;
        stored.version = c.version;
        stored.storeArc = c.storeArc;
        stored.storeRandomDirection = c.storeRandomDirection;
        stored.randomDirection = c.randomDirection;
        // The module starts with non-default values so that both outcomes are visible. The arc of
        // 90 must survive when the stream has no arc, whereas the modes, the spread and the speed
        // of 3 must be put back to 0, 0 and 1.
        ShapeModule read;
        read.arc.value = 90.0f;
        read.arc.mode = kMultiModeLoop;
        read.arc.spread = 0.5f;
        read.arc.speed.Init(kMinMaxCurveConstant, 3.0f);
        read.radius.mode = kMultiModeBurstSpread;
        ReadOlderLayout(stored, read);
        // At version 4 the layout writes no plain radius or arc, so only the direction amount can
        // be compared. The arc expectation in that row is not used.
        if (c.version == 4)
        {
            EXPECT_EQ(read.randomDirectionAmount, c.expectedRandomDirection);
            continue;
        }
        EXPECT_EQ(read.radius.value, 2.5f);
        EXPECT_EQ(read.arc.value, c.expectedArc);
        // Both parameters lose their earlier distribution, even in the row where the arc itself
        // was not in the stream.
        for (const MultiModeParameter* parameter : {&read.radius, &read.arc})
        {
            EXPECT_EQ(parameter->mode, 0);
            EXPECT_EQ(parameter->spread, 0.0f);
            EXPECT_EQ(parameter->speed.scalar, 1.0f);
        }
        EXPECT_EQ(read.randomDirectionAmount, c.expectedRandomDirection);
    }
}

// Draws 2000 points per shape and checks the distance range from both sides: no point nearer than
// the inner limit or beyond the radius, yet some close to each end. A placement that merely stayed
// in the middle would fail.
TEST_F(ShapeModuleTest, FilledShapesKeepTheirInnerLimitAndStayInsideTheRadius)
{
    struct Case
    {
        ShapeType type;
        float radius;
        float nearest;
        float reached; // 2000 draws come at least this near
        bool planar;
    };
    // The two middle numbers bracket the nearest point. For the sphere it must lie between 0.171 *
    // 2 = 0.342 and 0.5, for the cone base between 0.1414 and 0.2. The circle's limit is an
    // absolute 0.005 and is not multiplied by the radius.
    const Case cases[] = {
        {kShapeSphere, 2.0f, 0.171f * 2.0f, 0.5f, false},
        {kShapeHemisphere, 2.0f, 0.171f * 2.0f, 0.5f, false},
        {kShapeConeBase, 2.0f, 0.0707f * 2.0f, 0.2f, true},
        {kShapeCircle, 2.0f, 0.005f, 0.05f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        // Drops the previous shape's particles, so the loop below measures this shape alone.
        particles.Resize(0);
        shape.type = c.type;
        shape.radius.value = c.radius;
        const size_t first = EmitOnShape(2000);
        float nearest = 1e9f, farthest = 0.0f, lowestZ = 1e9f;
        for (size_t i = first; i < particles.count(); ++i)
        {
            const float x = particles.positionX[i], y = particles.positionY[i], z = particles.positionZ[i];
            // Planar shapes are measured in the xy plane, and their z is required to be exactly 0
            // just below. The others use the full distance from the centre.
            const float distance = std::sqrt(x * x + y * y + (c.planar ? 0.0f : z * z));
            nearest = std::min(nearest, distance);
            farthest = std::max(farthest, distance);
            lowestZ = std::min(lowestZ, z);
            if (c.planar)
            {
                EXPECT_EQ(z, 0.0f);
            }
        }
        // The factors 0.999 and 1.0001 only absorb rounding. The 0.99 further down is a coverage
        // check: at radius 2 at least one draw has to pass 1.98.
        EXPECT_GE(nearest, c.nearest * 0.999f);
        EXPECT_LT(nearest, c.reached) << "the inner limit is approached, not avoided";
        EXPECT_LE(farthest, c.radius * 1.0001f);
        EXPECT_GT(farthest, c.radius * 0.99f);
        // The lowest z is collected for every shape but judged only for the hemisphere, because a
        // sphere does reach below the plane.
        if (c.type == kShapeHemisphere)
        {
            EXPECT_GE(lowestZ, 0.0f);
        }
    }
}

TEST_F(ShapeModuleTest, ArcModesChooseTheirAngles)
{
    // On the rim a particle's position angle is the arc angle itself, so AngleDegrees reads back
    // directly what the arc mode chose.
    shape.type = kShapeCircleRim;
    struct Case
    {
        const char* name;
        int32_t mode;
        float arc;
        float spread;
        std::vector<float> angles;
    };
    // A full circle divides by the count, 360 / 4 = 90, because 0 and 360 are the same point and
    // would otherwise hold two particles. A partial arc divides by the count less one, 180 / 3 =
    // 60, so that both ends are occupied.
    const Case cases[] = {
        {"burst spread over the full circle", kMultiModeBurstSpread, 360.0f, 0.0f, {0.0f, 90.0f, 180.0f, 270.0f}},
        {"burst spread over half", kMultiModeBurstSpread, 180.0f, 0.0f, {0.0f, 60.0f, 120.0f, 180.0f}},
        {"a negative mode also spreads", -4, 180.0f, 0.0f, {0.0f, 60.0f, 120.0f, 180.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        particles.Resize(0);
        shape.arc.mode = c.mode;
        shape.arc.value = c.arc;
        shape.arc.spread = c.spread;
        // The number emitted must equal the number of angles listed, since the spacing in burst
        // spread depends on the size of the batch.
        const size_t first = EmitOnShape(c.angles.size());
        for (size_t k = 0; k < c.angles.size(); ++k)
            EXPECT_NEAR(AngleDegrees(first + k), c.angles[k], 0.01f) << k;
    }

    // Random angles in quarter steps land only on multiples of 90 degrees, and
    // all four of them appear.
    particles.Resize(0);
    // The loop above leaves a negative mode and an arc of 180 behind, so mode, arc and spread are
    // all set again. A spread of 0.25 on 360 degrees makes steps of 90.
    shape.arc.mode = kMultiModeRandom;
    shape.arc.value = 360.0f;
    shape.arc.spread = 0.25f;
    const size_t first = EmitOnShape(64);
    bool seen[4] = {};
    for (size_t i = first; i < particles.count(); ++i)
    {
        const float angle = AngleDegrees(i);
        const float quarter = std::round(angle / 90.0f);
        EXPECT_NEAR(angle, quarter * 90.0f, 0.01f);
        // The remainder folds a fourth quarter back onto the first: an angle of 359.99 rounds to
        // quarter 4, which is the same direction as 0.
        seen[int(quarter) % 4] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2] && seen[3]);
}

// Advances the loop position in small steps, then emits and compares the angles. It covers
// wrapping at the end of a partial arc, interpolation inside a step, and the turning point of
// ping-pong.
TEST_F(ShapeModuleTest, LoopPositionsSweepTheArcAtTheirSpeedInTurns)
{
    shape.type = kShapeCircleRim;
    shape.arc.mode = kMultiModeLoop;
    block.settings.lengthInSec = 5.0f;
    struct Case
    {
        float arc;
        float seconds;
        float expectedDegrees;
    };
    // Speed 1 is one turn a second whatever the arc: a quarter arc is swept
    // four times a second.
    const Case cases[] = {
        {360.0f, 0.25f, 90.0f}, {360.0f, 0.75f, 270.0f}, {90.0f, 0.125f, 45.0f}, {90.0f, 0.3125f, 22.5f}};
    // The last row shows the wrap: 0.3125 seconds is 0.3125 * 360 = 112.5 degrees of travel, and
    // on an arc of 90 that leaves 22.5.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.arc << " after " << c.seconds);
        shape.arc.value = c.arc;
        // The expected angles count from zero, so the loop position reached by the previous case
        // has to be cleared first.
        shape.ResetSeed(block.settings);
        particles.Resize(0);
        // Several steps are needed to tell the previous position from the starting one: after a
        // single step the two would be the same.
        for (int step = 0; step < 4; ++step)
            shape.AdvanceLoopPositions(block.settings, block.state, c.seconds / 4.0f);
        // Born at the end of the step: the current position; at its start:
        // the previous one.
        const EmissionTiming timing{1.0f, 0.0f};
        // With these two numbers particle 0 falls at the end of the step and particle 1 at its
        // start, so one batch shows both ends of the interpolation.
        const size_t first = EmitOnShape(2, timing);
        EXPECT_NEAR(AngleDegrees(first), c.expectedDegrees, 0.01f);
        // One step back along the arc. 720 is a multiple of both arcs, so adding it keeps fmod
        // away from negative input without changing the result: in the last row 22.5 - 28.125 =
        // -5.625 becomes 714.375, which leaves 84.375.
        float previous = std::fmod(c.expectedDegrees - c.seconds / 4.0f * 360.0f + 720.0f, c.arc);
        EXPECT_NEAR(AngleDegrees(first + 1), previous, 0.01f);
    }

    // Ping-pong on the edge runs from -R to +R and back.
    shape.type = kShapeEdge;
    // The edge takes its position from the radius parameter, not from the arc, so the ping-pong
    // mode is set there. The radius is half the length of the edge.
    shape.radius.value = 1.0f;
    shape.radius.mode = kMultiModePingPong;
    shape.ResetSeed(block.settings);
    // Each step of 0.25 seconds covers a quarter of the length of 2, so x moves by 0.5 from -1.
    // The fourth step reaches +1 and the fifth is already on the way back. Emitting between steps
    // must not move the position, or the sequence would drift.
    const float expected[] = {-0.5f, 0.0f, 0.5f, 1.0f, 0.5f, 0.0f, -0.5f};
    for (float x : expected)
    {
        shape.AdvanceLoopPositions(block.settings, block.state, 0.25f);
        particles.Resize(0);
        const size_t first = EmitOnShape(1);
        EXPECT_NEAR(particles.positionX[first], x, 1e-4f);
        EXPECT_EQ(particles.velocityY[first], 1.0f) << "the edge emits along +y";
    }
}

TEST_F(ShapeModuleTest, DirectionsAlignRotationsAndSetAxes)
{
    // The rotation and axis arrays are read below, so both are switched on before the first
    // particle is emitted.
    particles.SetRotation3D(true);
    particles.EnableAxisOfRotation();
    shape.alignToDirection = true;

    // The box leaves along +z; the rim at 0 degrees along +x.
    shape.type = kShapeBox;
    size_t first = EmitOnShape(4);
    for (size_t i = first; i < first + 4; ++i)
    {
        EXPECT_FLOAT_EQ(particles.rotationX[i], 0.0f);
        // A half turn about y stands for a direction of +z. The rim check below expects a quarter
        // turn for +x.
        EXPECT_FLOAT_EQ(particles.rotationY[i], 3.1415927f);
        const float px = particles.positionX[i], py = particles.positionY[i];
        const float length = std::sqrt(px * px + py * py);
        // The expected axis is the xy position turned by 90 degrees and normalised: a point at
        // (0.3, 0.4) has the axis (-0.8, 0.6). This holds only for points away from the z axis, so
        // a new seed or a changed order of draws could put one of these four into the fallback
        // tested further down.
        EXPECT_NEAR(particles.axisOfRotationX[i], -py / length, 1e-5f) << "from the point";
        EXPECT_NEAR(particles.axisOfRotationY[i], px / length, 1e-5f);
        EXPECT_EQ(particles.velocityZ[i], 1.0f);
    }
    particles.Resize(0);
    shape.type = kShapeCircleRim;
    // Burst spread makes the first particle sit at exactly 0 degrees, so its direction is known
    // without looking at a random draw.
    shape.arc.mode = kMultiModeBurstSpread;
    first = EmitOnShape(4);
    EXPECT_FLOAT_EQ(particles.rotationY[first], 1.5707964f);
    EXPECT_NEAR(particles.velocityX[first], 1.0f, 1e-6f);

    // A point near the axis with a ±z direction has no axis of its own.
    particles.Resize(0);
    shape.type = kShapeBox;
    // Every point of this narrow box lies within about 0.071 of the z axis, where the sideways
    // direction is too small to give an axis. The fixed axis (0, 1) is expected instead.
    shape.boxX = shape.boxY = 0.1f;
    first = EmitOnShape(4);
    for (size_t i = first; i < first + 4; ++i)
    {
        EXPECT_EQ(particles.axisOfRotationX[i], 0.0f);
        EXPECT_EQ(particles.axisOfRotationY[i], 1.0f);
    }

    // Spherical direction 1 points every box particle away from the centre,
    // at the speed it had.
    particles.Resize(0);
    // The box is widened again so that the points spread around the centre. The speed stays 1, so
    // the expected velocity is simply the position divided by its length.
    shape.boxX = shape.boxY = shape.boxZ = 2.0f;
    shape.sphericalDirectionAmount = 1.0f;
    first = EmitOnShape(8);
    for (size_t i = first; i < first + 8; ++i)
    {
        const float px = particles.positionX[i], py = particles.positionY[i], pz = particles.positionZ[i];
        const float length = std::sqrt(px * px + py * py + pz * pz);
        EXPECT_NEAR(particles.velocityX[i], px / length, 1e-5f);
        EXPECT_NEAR(particles.velocityZ[i], pz / length, 1e-5f);
    }
}

TEST_F(ShapeModuleTest, BoxSurfacesAndEdgesSnapTheChosenCoordinates)
{
    shape.boxX = 2.0f;
    shape.boxY = 4.0f;
    shape.boxZ = 6.0f;
    // Half of each edge, in the order x, y, z: a box of 2 by 4 by 6 centred on the origin.
    const float half[3] = {1.0f, 2.0f, 3.0f};
    for (ShapeType type : {kShapeBoxSurface, kShapeBoxEdges})
    {
        SCOPED_TRACE(type);
        shape.type = type;
        particles.Resize(0);
        const size_t first = EmitOnShape(200);
        int faces[3] = {};
        for (size_t i = first; i < particles.count(); ++i)
        {
            const float p[3] = {particles.positionX[i], particles.positionY[i], particles.positionZ[i]};
            int snapped = 0;
            for (int axis = 0; axis < 3; ++axis)
            {
                EXPECT_LE(std::fabs(p[axis]), half[axis]);
                // The exact comparison is intended: a snapped coordinate is expected to be the
                // half extent itself, with no rounding. Loosening it with a tolerance would also
                // count points that merely lie near a face.
                if (std::fabs(p[axis]) == half[axis])
                {
                    ++snapped;
                    ++faces[axis];
                }
            }
            // A point on a face has one coordinate at its limit, a point on an edge has two. A
            // third would mean a corner.
            EXPECT_EQ(snapped, type == kShapeBoxSurface ? 1 : 2);
        }
        // The product is zero as soon as one axis was never snapped, so a single check covers all
        // three.
        EXPECT_GT(faces[0] * faces[1] * faces[2], 0) << "every axis is chosen";
    }
}

// The bounds hold the three minima and then the three maxima. The travel pair gives the range of
// distance covered along the emission direction.
TEST_F(ShapeModuleTest, BoundsCoverTheStartRegionAndTheTravel)
{
    shape.type = kShapeConeVolume;
    shape.angle = 30.0f;
    shape.length = 5.0f;
    const float unit[3] = {1.0f, 1.0f, 1.0f};
    float bounds[6] = {};
    float still[2] = {0.0f, 0.0f};
    shape.ExtendBounds(bounds, unit, still);
    // The length runs along the slanted side: 1 + 5 * sin(30) = 3.5 sideways, and 5 * cos(30) =
    // 4.330127 in height.
    EXPECT_NEAR(bounds[0], -3.5f, 1e-5f);
    EXPECT_NEAR(bounds[4], 3.5f, 1e-5f);
    EXPECT_NEAR(bounds[2], 0.0f, 1e-6f);
    EXPECT_NEAR(bounds[5], 4.330127f, 1e-5f);

    // A box leaves along +z only; a random direction can point anywhere and
    // turns the travel into distances.
    shape.type = kShapeBox;
    const float scale[3] = {2.0f, 1.0f, 1.0f};
    float travel[2] = {1.0f, 3.0f};
    // The array still holds the cone's bounds, and the x range is expected to shrink from 3.5 to
    // 1, so the call replaces the contents and does not grow them.
    shape.ExtendBounds(bounds, scale, travel);
    EXPECT_FLOAT_EQ(bounds[0], -1.0f);
    EXPECT_FLOAT_EQ(bounds[3], 1.0f);
    // The low side stays at the box's own face even though every particle travels at least 1,
    // because the particles start there. The high side is 0.5 + 3 = 3.5.
    EXPECT_FLOAT_EQ(bounds[2], -0.5f);
    EXPECT_FLOAT_EQ(bounds[5], 3.5f);
    shape.randomDirectionAmount = 0.5f;
    float backwards[2] = {-2.0f, -1.0f};
    shape.ExtendBounds(bounds, unit, backwards);
    // The travel array is changed in place, entry by entry and without sorting: -2 and -1 become 2
    // and 1. A caller that needs the signed values afterwards has to keep a copy.
    EXPECT_EQ(backwards[0], 2.0f);
    EXPECT_EQ(backwards[1], 1.0f);
    // The larger distance counts on both sides, 0.5 + 2 = 2.5, since the direction may point
    // either way.
    EXPECT_FLOAT_EQ(bounds[1], -2.5f);
    EXPECT_FLOAT_EQ(bounds[4], 2.5f);
}

TEST(ShapePolynomialTest, ApproximationsStayCloseToTheExactFunctions)
{
    // The range spans about three turns on each side of zero, so the reduction of large angles is
    // tested too. The two atan2 forms together reach all four quadrants: only the second has both
    // arguments negative, for x between 0 and 7.
    for (float x = -20.0f; x <= 20.0f; x += 0.37f)
    {
        EXPECT_NEAR(ShapeSin(x), std::sin(x), 2e-6f) << x;
        EXPECT_NEAR(ShapeCos(x), std::cos(x), 2e-6f) << x;
        EXPECT_NEAR(ShapeAtan2(x, 3.0f - x), std::atan2(x, 3.0f - x), 2e-6f) << x;
        EXPECT_NEAR(ShapeAtan2(-x, x - 7.0f), std::atan2(-x, x - 7.0f), 2e-6f) << x;
    }
    // The tolerance is relative, 0.6 percent of the exact root: 1000 may come out as 10 give or
    // take 0.06.
    for (float v : {0.005f, 0.1f, 0.5f, 1.0f, 3.0f, 8.0f, 1000.0f})
        EXPECT_NEAR(ShapeCubeRoot(v), std::cbrt(v), std::cbrt(v) * 6e-3f) << v;
    EXPECT_EQ(ShapeCubeRoot(8.0f), 2.0f);
    EXPECT_EQ(ShapeAtan2(0.0f, 0.0f), 0.0f) << "no direction, no NaN";
}
} // namespace

#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/particles/ParticleSystem.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

namespace
{
const TestClassRegistration s_ShapeMeshSourceClasses(
    []
    {
        Shader::RegisterClass();
        Material::RegisterClass();
        MeshRenderer::RegisterClass();
        SkinnedMeshRenderer::RegisterClass();
    });

// The mesh sources: meshes made in code, placed through a module that holds
// their data as an update pass does.
class ShapeMeshTest : public ShapeModuleTest
{
protected:
    ShapeMeshTest()
    {
        // Has to come first: the Awake call below goes through owner(), which creates a transform
        // object on its first use.
        EnsureTransformTestEnvironment();
        shape.type = kShapeMesh;
        shape.Awake(owner(), block.settings);
    }
    ~ShapeMeshTest() override
    {
        // The module lets go of the data and leaves the mesh before the meshes are destroyed, and
        // its owner goes last. Tests may already have made both calls, so each must cope with
        // having nothing left to release.
        shape.ReleaseMeshData();
        shape.DetachFromMesh();
        for (Object* object : m_Created)
            DestroyObject(object);
        if (m_Owner != nullptr)
            DestroyTransformObject(m_Owner);
    }

    // Creates the owner on first use and returns the same object afterwards. The destructor
    // destroys it, so a test must not.
    Object& owner()
    {
        if (m_Owner == nullptr)
            m_Owner = NewTransformObject("shape owner");
        return *m_Owner;
    }

    // One submesh per index list, each with its topology.
    Mesh& MakeMesh(const std::vector<Vector3f>& positions, const std::vector<std::vector<uint16_t>>& subMeshes,
                   const std::vector<int32_t>& topologies = {})
    {
        auto* mesh =
            static_cast<Mesh*>(Object::Produce(Mesh::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        mesh->SetVertices(positions.data(), uint32_t(positions.size()));
        // The submeshes have to exist before the loop addresses them by index.
        mesh->SetSubMeshCount(uint32_t(subMeshes.size()), false);
        for (size_t j = 0; j < subMeshes.size(); ++j)
        {
            // The topology list may be shorter than the list of submeshes, and whatever it doesn't
            // name becomes a triangle list.
            const int32_t topology = j < topologies.size() ? topologies[j] : int32_t(kPrimitiveTriangles);
            EXPECT_TRUE(mesh->SetIndices(subMeshes[j].data(), uint32_t(subMeshes[j].size()), uint32_t(j), topology,
                                         kMeshIndices16Bit));
        }
        // From here on the fixture owns the mesh. A test that destroys it early must first remove
        // it from this list.
        m_Created.push_back(mesh);
        return *mesh;
    }

    // Resolves the module to the mesh and holds its data, as the prepare pass
    // does; then emits count particles on it.
    size_t EmitOnMesh(Mesh& mesh, size_t count)
    {
        // Placement needs the mesh data, so it has to happen between the acquire and the release.
        // The release before the acquire ends any hold left by an earlier pass, and the identity
        // matrix leaves mesh coordinates unchanged in the particles.
        shape.m_Mesh = PPtr<Mesh>(mesh.GetInstanceID());
        shape.ReleaseMeshData();
        shape.AcquireMeshData(Matrix4x4f().MakeIdentity());
        const size_t first = EmitOnShape(count);
        shape.ReleaseMeshData();
        return first;
    }

    std::vector<Object*> m_Created;
    GameObject* m_Owner = nullptr;
};

// Two triangles apart along x: the first of area 3, the second of area 1.
const std::vector<Vector3f> kShapeTwoTriangles = {Vector3f(0, 0, 0),  Vector3f(3, 0, 0),  Vector3f(0, 2, 0),
                                                  Vector3f(10, 0, 0), Vector3f(11, 0, 0), Vector3f(10, 2, 0)};

// Reads the chosen triangle back from each particle's x and compares the share of the larger one
// with its weight, after checking that the point really belongs to that triangle.
TEST_F(ShapeMeshTest, TrianglesAreChosenByAreaAndVerticesUniformly)
{
    Mesh& mesh = MakeMesh(kShapeTwoTriangles, {{0, 1, 2, 3, 4, 5}});
    // Leaves room for the whole batch. With a smaller limit fewer than 4000 would be born, and the
    // shares below would be divided by the wrong number.
    block.modules.initial.maxNumParticles = 4000;
    struct Case
    {
        // Mode 0 places on vertices, 1 on triangle edges and 2 inside triangles. Modes 1 and 2
        // weight by area, 3 / (3 + 1) = 0.75, while vertices are equally likely and each triangle
        // owns three of the six.
        int32_t placementMode;
        float largerShare;
    };
    // 4000 draws: a share within 0.03 of its expectation fails by chance far
    // less than once in a thousand runs, and the seed is fixed.
    for (const Case c : {Case{2, 0.75f}, Case{1, 0.75f}, Case{0, 0.5f}})
    {
        SCOPED_TRACE(c.placementMode);
        shape.placementMode = c.placementMode;
        particles.Resize(0);
        const size_t first = EmitOnMesh(mesh, 4000);
        ASSERT_EQ(particles.count(), 4000u);
        size_t larger = 0;
        for (size_t i = first; i < particles.count(); ++i)
        {
            const float x = particles.positionX[i], y = particles.positionY[i];
            // The triangles cover x from 0 to 3 and from 10 to 11, so any line between the two
            // separates them.
            const bool onLarger = x < 5.0f;
            larger += onLarger ? 1 : 0;
            // Inside (or on) the triangle it came from.
            const float lx = onLarger ? x / 3.0f : x - 10.0f;
            EXPECT_GE(lx, -1e-5f);
            EXPECT_GE(y, -1e-5f);
            // The sloping side. With x scaled to the triangle's base and y to its height of 2, the
            // point (1.5, 1) gives 0.5 + 0.5 = 1 and lies exactly on it.
            EXPECT_LE(lx + y / 2.0f, 1.0f + 1e-5f);
            if (c.placementMode == 1)
            {
                const bool onEdge =
                    std::fabs(y) < 1e-4f || std::fabs(lx) < 1e-4f || std::fabs(lx + y / 2.0f - 1.0f) < 1e-4f;
                EXPECT_TRUE(onEdge) << x << ", " << y;
            }
        }
        // The standard deviation of the share over 4000 draws is about 0.007 to 0.008, so the
        // tolerance is roughly four of them.
        EXPECT_NEAR(float(larger) / 4000.0f, c.largerShare, 0.03f);
    }
}

// A procedural system's bounds start from the mesh the shape emits from.
TEST_F(ShapeMeshTest, BoundsStartFromTheCachedMesh)
{
    Mesh& mesh = MakeMesh(kShapeTwoTriangles, {{0, 1, 2, 3, 4, 5}});
    shape.m_Mesh = PPtr<Mesh>(mesh.GetInstanceID());
    // The data stays held through the call to ExtendBounds, and the fixture's destructor releases
    // it.
    shape.AcquireMeshData(Matrix4x4f().MakeIdentity());
    ASSERT_EQ(shape.m_CachedMesh, &mesh);
    const float scale[3] = {2.0f, 1.0f, 1.0f};
    float bounds[6] = {};
    float still[2] = {0.0f, 0.0f};
    shape.ExtendBounds(bounds, scale, still);
    // The mesh spans x from 0 to 11 and y from 0 to 2. The scale doubles x to 22, and with no
    // travel nothing else is added.
    const float expected[6] = {0.0f, 0.0f, 0.0f, 22.0f, 2.0f, 0.0f};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(bounds[i], expected[i]) << i;
}

TEST_F(ShapeMeshTest, StripsSubmeshesAndDamagedMeshesShapeTheTable)
{
    const std::vector<Vector3f> square = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 2, 0)};
    struct Triangle
    {
        uint16_t a, b, c;
    };
    struct Case
    {
        const char* name;
        std::vector<uint16_t> strip;
        std::vector<Triangle> expected;
    };
    // Every three neighbouring indices form a triangle. In the first strip the windows 1 2 2 and 2
    // 2 3 repeat an index and have no area. In the second the window 1 2 3 sits at an odd position
    // and is stored as 2 1 3, which keeps the winding consistent.
    const Case cases[] = {
        {"a repeated index is skipped", {0, 1, 2, 2, 3}, {{0, 1, 2}}},
        {"odd positions swap their first two", {0, 1, 2, 3}, {{0, 1, 2}, {2, 1, 3}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Mesh& strip = MakeMesh(square, {c.strip}, {kPrimitiveTriangleStrip});
        shape.m_Mesh = PPtr<Mesh>(strip.GetInstanceID());
        // Resolving alone is enough to build the table, so no vertex data has to be held here.
        shape.ResolveMeshSource();
        ASSERT_EQ(shape.m_TriangleTable.size(), c.expected.size());
        for (const Triangle& t : c.expected)
        {
            bool found = false;
            // The whole table is searched because the test doesn't depend on the order of its
            // entries, only on the vertex order within each.
            for (const TriangleAreaEntry& e : shape.m_TriangleTable)
                found = found || (e.index0 == t.a && e.index1 == t.b && e.index2 == t.c);
            EXPECT_TRUE(found) << t.a << t.b << t.c;
        }
    }

    // Only the selected submesh enters the table, as ordinal 0.
    const std::vector<Vector3f> six = kShapeTwoTriangles;
    Mesh& three = MakeMesh(six, {{0, 1, 2}, {3, 4, 5}, {0, 2, 1}});
    shape.m_UseMeshMaterialIndex = true;
    shape.m_MeshMaterialIndex = 1;
    shape.m_Mesh = PPtr<Mesh>(three.GetInstanceID());
    shape.ResolveMeshSource();
    ASSERT_EQ(shape.m_TriangleTable.size(), 1u);
    // The indices still refer to the whole mesh's vertices, while the ordinal counts only the
    // submeshes that were taken in. It also indexes the colour list, which has one entry here.
    EXPECT_EQ(shape.m_TriangleTable[0].index0, 3u);
    EXPECT_EQ(shape.m_TriangleTable[0].subMeshOrdinal, 0u);
    EXPECT_EQ(shape.m_SubMeshColors.size(), 1u);
    EXPECT_FLOAT_EQ(shape.m_TotalTriangleArea, 1.0f);
    // The material index is clamped to the resolved mesh's submeshes.
    for (auto [stored, expected] : {std::pair{5, 2}, std::pair{-3, 0}})
    {
        shape.m_MeshMaterialIndex = stored;
        shape.Validate();
        EXPECT_EQ(shape.m_MeshMaterialIndex, expected);
    }

    // A line list, or an index past the vertices (damaged data), makes the
    // mesh unusable: nothing is placed, and the next pass resolves again.
    Mesh& lines = MakeMesh(six, {{0, 1, 2, 3}, {3, 4, 5}}, {kPrimitiveLines, kPrimitiveTriangles});
    Mesh& damaged = MakeMesh(six, {{0, 1, 2}});
    // Writes straight into the index buffer, past SetIndices. Six vertices allow the indices 0 to
    // 5, so 6 is the first one out of range. The cast matches the 16-bit format MakeMesh uses.
    reinterpret_cast<uint16_t*>(damaged.GetSharedData().m_IndexBuffer.data())[2] = 6;
    for (Mesh* unusable : {&lines, &damaged})
    {
        // Takes all submeshes into account again, because the section above left a single one
        // selected.
        shape.m_UseMeshMaterialIndex = false;
        particles.Resize(0);
        const size_t first = EmitOnMesh(*unusable, 4);
        EXPECT_EQ(shape.m_CachedMesh, nullptr);
        EXPECT_TRUE(shape.m_TriangleTable.empty());
        EXPECT_EQ(particles.positionX[first], 0.0f) << "left where the initial module put it";
        EXPECT_EQ(particles.velocityZ[first], 1.0f);
    }
    // The mesh that was just unusable works once its triangle submesh is the only one selected.
    // Its line list no longer matters, and the points lie at x from 10 to 11.
    shape.m_UseMeshMaterialIndex = true;
    shape.m_MeshMaterialIndex = 1;
    particles.Resize(0);
    const size_t first = EmitOnMesh(lines, 4);
    EXPECT_GE(particles.positionX[first], 10.0f) << "the triangle submesh, once selected";
}

TEST_F(ShapeMeshTest, ScaleNormalOffsetAndColoursReachTheParticles)
{
    // Every vertex at (1, 0, 0) with normal (1, 0, 0), coloured red.
    const std::vector<Vector3f> point(3, Vector3f(1, 0, 0));
    Mesh& mesh = MakeMesh(point, {{0, 1, 2}});
    const std::vector<Vector3f> normals(3, Vector3f(1, 0, 0));
    mesh.SetNormals(normals.data(), 3);
    const std::vector<ColorRGBA32> red(3, ColorRGBA32(255, 0, 0, 255));
    mesh.SetColors32(red.data(), 3);
    shape.m_MeshScale = 2.0f;
    shape.m_MeshNormalOffset = 0.5f;
    size_t first = EmitOnMesh(mesh, 4);
    for (size_t i = first; i < first + 4; ++i)
    {
        // The scale applies to the position and the offset is added afterwards, 1 * 2 + 0.5 = 2.5.
        // Scaling the offset as well would give 3.
        EXPECT_FLOAT_EQ(particles.positionX[i], 2.5f);
        EXPECT_FLOAT_EQ(particles.velocityX[i], 1.0f) << "leaves along the normal";
        EXPECT_EQ(particles.color[i], particles.color[first]);
    }
    // Packed in memory order: red in the lowest byte.
    EXPECT_EQ(particles.color[first], 0xFF0000FFu) << "white start colours turn red";

    shape.m_UseMeshColors = false;
    particles.Resize(0);
    first = EmitOnMesh(mesh, 4);
    EXPECT_EQ(particles.color[first], 0xFFFFFFFFu) << "start colours stay white";
}

TEST_F(ShapeMeshTest, ASystemFollowsItsMeshThroughChangesAndDeletion)
{
    Mesh& mesh = MakeMesh(kShapeTwoTriangles, {{0, 1, 2}});
    GameObject* holder = NewTransformObject("mesh effect");
    auto* system = static_cast<ParticleSystem*>(
        Object::Produce(ParticleSystem::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    system->Reset();
    // Keeps the system from starting when it wakes, so that the four particles counted at the end
    // are the ones emitted by hand.
    system->GetMainSettings().playOnAwake = false;
    // This is the system's own module, not the fixture's shape, which takes no part in this test.
    ShapeModule& source = system->GetModules().shape;
    source.type = kShapeMesh;
    source.m_Mesh = PPtr<Mesh>(mesh.GetInstanceID());
    // Added to an active game object, the system wakes and takes the mesh;
    // a second wake leaves one link in the mesh's user list.
    holder->AddComponentInternal(system);
    source.Awake(*system, system->GetMainSettings());
    source.Awake(*system, system->GetMainSettings());
    ASSERT_EQ(source.m_CachedMesh, &mesh);
    ASSERT_EQ(source.m_TriangleTable.size(), 1u);
    size_t links = 0;
    // The list is circular, so the walk from the module's node back to itself passes every other
    // node once. A second link made by the repeated wake would raise the count.
    for (IntrusiveUserListNode* node = source.m_MeshUserNode.next; node != &source.m_MeshUserNode; node = node->next)
        ++links;
    EXPECT_EQ(links, 1u) << "the list's head only, beside the module's node";

    // The mesh's change message rebuilds the table; the link stays.
    const std::vector<uint16_t> both = {0, 1, 2, 3, 4, 5};
    // Submesh 0 grows from one triangle to two. The table is checked only after MarkChanged, which
    // is what sends the message.
    mesh.SetIndices(both.data(), 6, 0, kPrimitiveTriangles, kMeshIndices16Bit);
    mesh.MarkChanged(0, true);
    EXPECT_EQ(source.m_TriangleTable.size(), 2u);
    EXPECT_TRUE(source.m_MeshUserNode.IsLinked());

    // Deleted, the mesh is forgotten; with the reference now gone the next
    // pass resolves nothing, holds nothing and places nothing.
    m_Created.erase(std::find(m_Created.begin(), m_Created.end(), &mesh));
    DestroyObject(&mesh);
    EXPECT_EQ(source.m_CachedMesh, nullptr);
    EXPECT_FALSE(source.m_MeshUserNode.IsLinked());
    source.AcquireMeshData(Matrix4x4f().MakeIdentity());
    EXPECT_EQ(source.m_MeshData, nullptr);
    EXPECT_TRUE(source.m_TriangleTable.empty());
    // Emission itself goes on without a mesh: all four particles are born, and they stay where the
    // emitter put them.
    system->Emit(4);
    ASSERT_EQ(system->GetParticleCount(), 4u);
    EXPECT_EQ(system->GetParticles().positionX[0], 0.0f);
    system->Stop(kParticleStopEmittingAndClear);
    DestroyTransformObject(holder);
}

// Gives each of three submeshes its own material and follows the tint from the material through
// the module's colour list to the particles.
TEST_F(ShapeMeshTest, MaterialColoursTintTheSubmeshesOfAMeshRenderer)
{
    Mesh& mesh = MakeMesh(kShapeTwoTriangles, {{0, 1, 2}, {3, 4, 5}, {0, 2, 1}});
    GameObject* holder = NewTransformObject("shape renderer");
    auto* renderer = NewTestObject<MeshRenderer>();
    holder->AddComponentInternal(renderer);
    renderer->SetMeshID(int32_t(mesh.GetInstanceID()));
    Material* plain = Material::CreateWithShader(nullptr, 0);
    Material* tinted = Material::CreateWithShader(nullptr, 0);
    Material* coloured = Material::CreateWithShader(nullptr, 0);
    // One material has only the tint colour, the other has both properties with different values.
    // The expected green for the second shows that _Color wins over _TintColor, and the plain
    // material with neither gives white.
    tinted->SetColor(FastPropertyName("_TintColor"), ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f));
    coloured->SetColor(FastPropertyName("_TintColor"), ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f));
    coloured->SetColor(FastPropertyName("_Color"), ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
    renderer->SetMaterialCount(3);
    renderer->SetMaterialAt(int32_t(plain->GetInstanceID()), 0);
    renderer->SetMaterialAt(int32_t(tinted->GetInstanceID()), 1);
    renderer->SetMaterialAt(int32_t(coloured->GetInstanceID()), 2);
    shape.type = kShapeMeshRenderer;
    shape.m_MeshRenderer = PPtr<MeshRenderer>(renderer->GetInstanceID());
    shape.AcquireMeshData(Matrix4x4f().MakeIdentity());
    ASSERT_EQ(shape.m_CachedMesh, &mesh);
    ASSERT_EQ(shape.m_SubMeshColors.size(), 3u);
    const ColorRGBA32 expected[] = {ColorRGBA32(255, 255, 255, 255), ColorRGBA32(0, 0, 255, 255),
                                    ColorRGBA32(0, 255, 0, 255)};
    for (int j = 0; j < 3; ++j)
    {
        EXPECT_EQ(shape.m_SubMeshColors[j].r, expected[j].r) << j;
        EXPECT_EQ(shape.m_SubMeshColors[j].g, expected[j].g) << j;
        EXPECT_EQ(shape.m_SubMeshColors[j].b, expected[j].b) << j;
    }
    size_t first = EmitOnShape(16);
    bool anyTinted = false;
    for (size_t i = first; i < particles.count(); ++i)
        anyTinted |= particles.color[i] != 0xFFFFFFFFu;
    EXPECT_TRUE(anyTinted) << "the tinted submeshes colour their particles";
    shape.ReleaseMeshData();

    // Switching mesh colours off (as an animated binding does) leaves the
    // table alone; the particles must still come out untinted.
    shape.m_UseMeshColors = false;
    particles.Resize(0);
    shape.AcquireMeshData(Matrix4x4f().MakeIdentity());
    first = EmitOnShape(16);
    for (size_t i = first; i < particles.count(); ++i)
        EXPECT_EQ(particles.color[i], 0xFFFFFFFFu) << i;
    shape.ReleaseMeshData();
    // The module leaves the mesh before the renderer that supplied it is destroyed. The materials
    // and the holder belong to this test, while the mesh is left to the fixture.
    shape.DetachFromMesh();
    for (Object* object : {static_cast<Object*>(plain), static_cast<Object*>(tinted), static_cast<Object*>(coloured)})
        DestroyObject(object);
    DestroyTransformObject(holder);
}

// A unit quad skinned to one bone that stands 3 units along x: particles
// emitted from the renderer land on the posed quad, not on its bind pose and
// not around the particle system's own transform; the next pass takes the
// bone's new pose.
TEST_F(ShapeMeshTest, ASkinnedMeshSourceEmitsOnThePosedMesh)
{
    Mesh& mesh =
        MakeMesh({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0)}, {{0, 1, 2, 2, 1, 3}});
    // With an identity bind pose the vertices are already in the bone's space, so the posed quad
    // is the original one moved by the bone's position.
    Matrix4x4f pose;
    pose.MakeIdentity();
    mesh.SetBindPoses(&pose, 1);
    std::vector<BoneInfluence> weights(4);
    // All the weight goes to the first influence, so nothing is blended.
    for (BoneInfluence& weight : weights)
        weight.weight[0] = 1.0f;
    mesh.SetBoneWeights(weights.data(), 4);
    GameObject* body = NewTransformObject("skinned body");
    GameObject* bone = NewTransformObject("bone");
    bone->GetTransform()->SetPosition(Vector3f(3, 0, 0));
    auto* renderer = NewTestObject<SkinnedMeshRenderer>();
    body->AddComponentInternal(renderer);
    renderer->SetMesh(int32_t(mesh.GetInstanceID()));
    // The renderer takes the IDs of the bones' transforms, not of their game objects.
    const int32_t bones[1] = {int32_t(bone->GetTransform()->GetInstanceID())};
    renderer->SetBones(bones, 1);

    GameObject* holder = NewTransformObject("skinned effect");
    // Far from the posed quad at x 3 to 4, so particles wrongly placed around the system itself
    // would miss the expected range.
    holder->GetTransform()->SetPosition(Vector3f(10, 0, 0));
    auto* system = static_cast<ParticleSystem*>(
        Object::Produce(ParticleSystem::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    system->Reset();
    system->GetMainSettings().playOnAwake = false;
    // Particle positions are then world positions and can be compared with the bone's without a
    // conversion.
    system->GetMainSettings().moveWithTransform = kParticleSimulationWorld;
    ShapeModule& source = system->GetModules().shape;
    // The source is fully set up before the component is added, because adding it wakes the
    // system, and the mesh is expected to be resolved right after that.
    source.type = kShapeSkinnedMeshRenderer;
    source.placementMode = 2;
    source.m_SkinnedMeshRenderer = PPtr<SkinnedMeshRenderer>(renderer->GetInstanceID());
    holder->AddComponentInternal(system);
    ASSERT_EQ(source.m_CachedMesh, &mesh);

    // Checks only the newest batch, while the total count proves that the earlier ones are still
    // present. A failed ASSERT leaves just this lambda, and the test continues with the next step.
    auto expectOnQuadAt = [&](size_t first, size_t count, const Vector3f& corner)
    {
        const ParticleArrays& emitted = system->GetParticles();
        ASSERT_EQ(emitted.count(), first + count);
        for (size_t i = first; i < first + count; ++i)
        {
            EXPECT_GE(emitted.positionX[i], corner.x - 1e-4f) << i;
            EXPECT_LE(emitted.positionX[i], corner.x + 1.0f + 1e-4f) << i;
            EXPECT_GE(emitted.positionY[i], corner.y - 1e-4f) << i;
            EXPECT_LE(emitted.positionY[i], corner.y + 1.0f + 1e-4f) << i;
            EXPECT_NEAR(emitted.positionZ[i], corner.z, 1e-4f) << i;
        }
    };
    system->Emit(32);
    expectOnQuadAt(0, 32, Vector3f(3, 0, 0));
    EXPECT_EQ(source.m_SkinningSnapshot, nullptr) << "the pose is held for one pass only";

    bone->GetTransform()->SetPosition(Vector3f(3, 0, 5));
    system->Emit(32);
    expectOnQuadAt(32, 32, Vector3f(3, 0, 5));

    // Blend shapes apply before the bone: one lifting every vertex by 1 along
    // z, at full weight.
    BlendShapeData& shapes = mesh.GetBlendShapes();
    MeshBlendShape frame;
    frame.vertexCount = 4;
    for (uint32_t v = 0; v < 4; ++v)
    {
        BlendShapeVertex delta;
        delta.vertex = Vector3f(0, 0, 1);
        // Each delta names its own vertex. Here all four are listed in order, so the whole quad is
        // lifted.
        delta.index = v;
        shapes.vertices.PushBack(delta);
    }
    MeshBlendShapeChannel channel;
    channel.name = SharedConstString("lift");
    channel.frameCount = 1;
    shapes.shapes.PushBack(frame);
    // The frame counts as fully applied at a weight of 100, which is the weight set below, so each
    // delta is added in full.
    shapes.fullWeights.PushBack(100.0f);
    shapes.channels.push_back(channel);
    // The renderer was given this mesh before it had any blend shapes, so it is refreshed first.
    // Only then is the weight of the new channel 0 set.
    renderer->UpdateCachedMesh();
    renderer->SetBlendShapeWeight(0, 100.0f);
    system->Emit(32);
    // The lift of 1 adds to the bone's z of 5.
    expectOnQuadAt(64, 32, Vector3f(3, 0, 6));

    system->Stop(kParticleStopEmittingAndClear);
    // The system goes first, then the bone and the body it was reading from. The mesh outlives
    // them all and is destroyed by the fixture.
    DestroyTransformObject(holder);
    DestroyTransformObject(bone);
    DestroyTransformObject(body);
}
} // namespace
