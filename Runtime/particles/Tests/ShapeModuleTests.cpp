// The shape module: defaults, clamps, stored form and its upgrades; placement
// on the primitive shapes with the arc modes, direction alignment and axes;
// loop positions; bounds; the polynomial functions placement uses.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/particles/ShapeModule.h"
#include "Runtime/particles/Tests/ParticleTestHarness.h"

// The shape module as versions 2 and 3 stored it: radius and arc as plain
// floats, the random direction as an on/off switch.
struct OlderShapeLayout
{
    int16_t version = 3;
    bool storeArc = true;
    bool storeRandomDirection = false;
    float radius = 2.5f;
    float arc = 180.0f;
    bool randomDirection = false;
    float randomDirectionAmount = 0.5f;
};
VELTO_STRUCT_SERIALIZE_TRAITS(OlderShapeLayout, "ShapeModule")
template <typename TTransfer>
void TransferValue(TTransfer& transfer, OlderShapeLayout& value)
{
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
class ShapeModuleTest : public ParticleHarness
{
protected:
    ShapeModuleTest()
    {
        block.modules.initial.startSpeed.Init(kMinMaxCurveConstant, 1.0f);
        block.modules.initial.startLifetime.Init(kMinMaxCurveConstant, 10.0f);
        block.settings.randomSeed = 7;
        shape.ResetSeed(block.settings);
    }

    // Emits count particles at the origin moving along +z with speed 1 and
    // places them on the shape; returns the first new index.
    size_t EmitOnShape(size_t count, EmissionTiming timing = {})
    {
        const size_t first = Emit(count);
        // The new particles start at the emitter with velocity (0, 0, 1).
        shape.PlaceParticles(block.settings, block.state, particles, timing, SpaceConversion::Identity(), first, 1u,
                             count);
        return first;
    }

    float AngleDegrees(size_t i) const
    {
        float degrees = std::atan2(particles.positionY[i], particles.positionX[i]) * 57.29578f;
        return degrees < -0.001f ? degrees + 360.0f : degrees;
    }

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
    EXPECT_EQ(fresh.boxX * fresh.boxY * fresh.boxZ, 1.0f);
    EXPECT_EQ(fresh.arc.value, 360.0f);
    EXPECT_EQ(fresh.m_MeshScale, 1.0f);
    EXPECT_TRUE(fresh.m_UseMeshColors);
    EXPECT_TRUE(fresh.m_Mesh.IsNull());

    struct Case
    {
        const char* name;
        void (*set)(ShapeModule&);
        float (*get)(const ShapeModule&);
        float expected;
    };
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
        ShapeModule module;
        c.set(module);
        module.Validate();
        EXPECT_EQ(c.get(module), c.expected);
    }

    // The reset keeps the source references and leaves the stream alone.
    ShapeModule withMesh;
    withMesh.m_Mesh.SetInstanceID(InstanceID(42));
    withMesh.type = kShapeBox;
    const uint32_t word = withMesh.m_Random.w[2];
    withMesh.Reset();
    EXPECT_EQ(withMesh.type, kShapeConeBase);
    EXPECT_EQ(withMesh.m_Mesh.GetInstanceID(), InstanceID(42));
    EXPECT_EQ(withMesh.m_Random.w[2], word);
}

TEST_F(ShapeModuleTest, StoredFormRoundTripsWithPaddingOnlyAfterTheTwoMarkedBooleans)
{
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
    ASSERT_GT(bytes.size(), 16u);
    EXPECT_EQ(bytes[0], 1u) << "enabled";
    EXPECT_EQ(bytes[1] | bytes[2] | bytes[3], 0u) << "padding after enabled";
    // The three booleans sit together, then one byte of padding, then the two
    // direction amounts.
    const size_t n = bytes.size();
    EXPECT_EQ(bytes[n - 12], 1u) << "m_UseMeshMaterialIndex";
    EXPECT_EQ(bytes[n - 11], 1u) << "m_UseMeshColors";
    EXPECT_EQ(bytes[n - 10], 1u) << "alignToDirection";
    EXPECT_EQ(bytes[n - 9], 0u);
}

TEST_F(ShapeModuleTest, OlderStreamsUpgradeTheParametersAndTheRandomDirection)
{
    struct Case
    {
        int16_t version;
        bool storeArc, storeRandomDirection, randomDirection;
        float expectedArc, expectedRandomDirection;
    };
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
        ShapeModule read;
        read.arc.value = 90.0f;
        read.arc.mode = kMultiModeLoop;
        read.arc.spread = 0.5f;
        read.arc.speed.Init(kMinMaxCurveConstant, 3.0f);
        read.radius.mode = kMultiModeBurstSpread;
        ReadOlderLayout(stored, read);
        if (c.version == 4)
        {
            EXPECT_EQ(read.randomDirectionAmount, c.expectedRandomDirection);
            continue;
        }
        EXPECT_EQ(read.radius.value, 2.5f);
        EXPECT_EQ(read.arc.value, c.expectedArc);
        for (const MultiModeParameter* parameter : {&read.radius, &read.arc})
        {
            EXPECT_EQ(parameter->mode, 0);
            EXPECT_EQ(parameter->spread, 0.0f);
            EXPECT_EQ(parameter->speed.scalar, 1.0f);
        }
        EXPECT_EQ(read.randomDirectionAmount, c.expectedRandomDirection);
    }
}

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
    const Case cases[] = {
        {kShapeSphere, 2.0f, 0.171f * 2.0f, 0.5f, false},
        {kShapeHemisphere, 2.0f, 0.171f * 2.0f, 0.5f, false},
        {kShapeConeBase, 2.0f, 0.0707f * 2.0f, 0.2f, true},
        {kShapeCircle, 2.0f, 0.005f, 0.05f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        particles.Resize(0);
        shape.type = c.type;
        shape.radius.value = c.radius;
        const size_t first = EmitOnShape(2000);
        float nearest = 1e9f, farthest = 0.0f, lowestZ = 1e9f;
        for (size_t i = first; i < particles.count(); ++i)
        {
            const float x = particles.positionX[i], y = particles.positionY[i], z = particles.positionZ[i];
            const float distance = std::sqrt(x * x + y * y + (c.planar ? 0.0f : z * z));
            nearest = std::min(nearest, distance);
            farthest = std::max(farthest, distance);
            lowestZ = std::min(lowestZ, z);
            if (c.planar)
            {
                EXPECT_EQ(z, 0.0f);
            }
        }
        EXPECT_GE(nearest, c.nearest * 0.999f);
        EXPECT_LT(nearest, c.reached) << "the inner limit is approached, not avoided";
        EXPECT_LE(farthest, c.radius * 1.0001f);
        EXPECT_GT(farthest, c.radius * 0.99f);
        if (c.type == kShapeHemisphere)
        {
            EXPECT_GE(lowestZ, 0.0f);
        }
    }
}

TEST_F(ShapeModuleTest, ArcModesChooseTheirAngles)
{
    shape.type = kShapeCircleRim;
    struct Case
    {
        const char* name;
        int32_t mode;
        float arc;
        float spread;
        std::vector<float> angles;
    };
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
        const size_t first = EmitOnShape(c.angles.size());
        for (size_t k = 0; k < c.angles.size(); ++k)
            EXPECT_NEAR(AngleDegrees(first + k), c.angles[k], 0.01f) << k;
    }

    // Random angles in quarter steps land only on multiples of 90 degrees, and
    // all four of them appear.
    particles.Resize(0);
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
        seen[int(quarter) % 4] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2] && seen[3]);
}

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
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.arc << " after " << c.seconds);
        shape.arc.value = c.arc;
        shape.ResetSeed(block.settings);
        particles.Resize(0);
        for (int step = 0; step < 4; ++step)
            shape.AdvanceLoopPositions(block.settings, block.state, c.seconds / 4.0f);
        // Born at the end of the step: the current position; at its start:
        // the previous one.
        const EmissionTiming timing{1.0f, 0.0f};
        const size_t first = EmitOnShape(2, timing);
        EXPECT_NEAR(AngleDegrees(first), c.expectedDegrees, 0.01f);
        float previous = std::fmod(c.expectedDegrees - c.seconds / 4.0f * 360.0f + 720.0f, c.arc);
        EXPECT_NEAR(AngleDegrees(first + 1), previous, 0.01f);
    }

    // Ping-pong on the edge runs from -R to +R and back.
    shape.type = kShapeEdge;
    shape.radius.value = 1.0f;
    shape.radius.mode = kMultiModePingPong;
    shape.ResetSeed(block.settings);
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
    particles.SetRotation3D(true);
    particles.EnableAxisOfRotation();
    shape.alignToDirection = true;

    // The box leaves along +z; the rim at 0 degrees along +x.
    shape.type = kShapeBox;
    size_t first = EmitOnShape(4);
    for (size_t i = first; i < first + 4; ++i)
    {
        EXPECT_FLOAT_EQ(particles.rotationX[i], 0.0f);
        EXPECT_FLOAT_EQ(particles.rotationY[i], 3.1415927f);
        const float px = particles.positionX[i], py = particles.positionY[i];
        const float length = std::sqrt(px * px + py * py);
        EXPECT_NEAR(particles.axisOfRotationX[i], -py / length, 1e-5f) << "from the point";
        EXPECT_NEAR(particles.axisOfRotationY[i], px / length, 1e-5f);
        EXPECT_EQ(particles.velocityZ[i], 1.0f);
    }
    particles.Resize(0);
    shape.type = kShapeCircleRim;
    shape.arc.mode = kMultiModeBurstSpread;
    first = EmitOnShape(4);
    EXPECT_FLOAT_EQ(particles.rotationY[first], 1.5707964f);
    EXPECT_NEAR(particles.velocityX[first], 1.0f, 1e-6f);

    // A point near the axis with a ±z direction has no axis of its own.
    particles.Resize(0);
    shape.type = kShapeBox;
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
                if (std::fabs(p[axis]) == half[axis])
                {
                    ++snapped;
                    ++faces[axis];
                }
            }
            EXPECT_EQ(snapped, type == kShapeBoxSurface ? 1 : 2);
        }
        EXPECT_GT(faces[0] * faces[1] * faces[2], 0) << "every axis is chosen";
    }
}

TEST_F(ShapeModuleTest, BoundsCoverTheStartRegionAndTheTravel)
{
    shape.type = kShapeConeVolume;
    shape.angle = 30.0f;
    shape.length = 5.0f;
    const float unit[3] = {1.0f, 1.0f, 1.0f};
    float bounds[6] = {};
    float still[2] = {0.0f, 0.0f};
    shape.ExtendBounds(bounds, unit, still);
    EXPECT_NEAR(bounds[0], -3.5f, 1e-5f);
    EXPECT_NEAR(bounds[4], 3.5f, 1e-5f);
    EXPECT_NEAR(bounds[2], 0.0f, 1e-6f);
    EXPECT_NEAR(bounds[5], 4.330127f, 1e-5f);

    // A box leaves along +z only; a random direction can point anywhere and
    // turns the travel into distances.
    shape.type = kShapeBox;
    const float scale[3] = {2.0f, 1.0f, 1.0f};
    float travel[2] = {1.0f, 3.0f};
    shape.ExtendBounds(bounds, scale, travel);
    EXPECT_FLOAT_EQ(bounds[0], -1.0f);
    EXPECT_FLOAT_EQ(bounds[3], 1.0f);
    EXPECT_FLOAT_EQ(bounds[2], -0.5f);
    EXPECT_FLOAT_EQ(bounds[5], 3.5f);
    shape.randomDirectionAmount = 0.5f;
    float backwards[2] = {-2.0f, -1.0f};
    shape.ExtendBounds(bounds, unit, backwards);
    EXPECT_EQ(backwards[0], 2.0f);
    EXPECT_EQ(backwards[1], 1.0f);
    EXPECT_FLOAT_EQ(bounds[1], -2.5f);
    EXPECT_FLOAT_EQ(bounds[4], 2.5f);
}

TEST(ShapePolynomialTest, ApproximationsStayCloseToTheExactFunctions)
{
    for (float x = -20.0f; x <= 20.0f; x += 0.37f)
    {
        EXPECT_NEAR(ShapeSin(x), std::sin(x), 2e-6f) << x;
        EXPECT_NEAR(ShapeCos(x), std::cos(x), 2e-6f) << x;
        EXPECT_NEAR(ShapeAtan2(x, 3.0f - x), std::atan2(x, 3.0f - x), 2e-6f) << x;
        EXPECT_NEAR(ShapeAtan2(-x, x - 7.0f), std::atan2(-x, x - 7.0f), 2e-6f) << x;
    }
    for (float v : {0.005f, 0.1f, 0.5f, 1.0f, 3.0f, 8.0f, 1000.0f})
        EXPECT_NEAR(ShapeCubeRoot(v), std::cbrt(v), std::cbrt(v) * 6e-3f) << v;
    EXPECT_EQ(ShapeCubeRoot(8.0f), 2.0f);
    EXPECT_EQ(ShapeAtan2(0.0f, 0.0f), 0.0f) << "no direction, no NaN";
}
} // namespace
