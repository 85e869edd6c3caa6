// The kit's solver on hand-made systems: direct light from each kind of
// light, bounce between surfaces that face each other, and probes.
#include "Platform/enlighten/EnlightenSolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"

namespace
{
constexpr float kSolverPi = 3.14159265358979f;

// A system of points (position, normal) and one output texel per point.
struct SolverHandSystem
{
    explicit SolverHandSystem(const std::vector<std::array<float, 6>>& points)
        : workspace(Enlighten::CreateInputWorkspace(Enlighten::GeoGuid(), uint32_t(points.size())))
        , core(Enlighten::CreateRadSystemCore(Enlighten::GeoGuid(), int32_t(points.size()), 1))
    {
        for (size_t p = 0; p < points.size(); ++p)
        {
            std::memcpy(workspace->positions + p * 3, points[p].data(), sizeof(float) * 3);
            std::memcpy(workspace->normals + p * 3, points[p].data() + 3, sizeof(float) * 3);
            core->texelPoint[p] = uint32_t(p);
        }
    }
    ~SolverHandSystem()
    {
        Enlighten::ReleaseInputWorkspace(workspace);
        Enlighten::ReleaseRadSystemCore(core);
    }
    SolverHandSystem(const SolverHandSystem&) = delete;
    SolverHandSystem& operator=(const SolverHandSystem&) = delete;

    // Each point's output value, three floats a point.
    std::vector<float> Solve(const Enlighten::SolveLighting& lighting, const Enlighten::SolveMaterials& materials = {},
                             std::vector<Enlighten::SolveCluster>* clusters = nullptr) const
    {
        std::vector<float> points(size_t(workspace->pointCount) * 3, -1.0f);
        Enlighten::SolveSystem(*workspace, *core, lighting, materials, {}, {}, nullptr, points.data(), clusters);
        return points;
    }

    Enlighten::InputWorkspace* workspace;
    Enlighten::RadSystemCore* core;
};

Enlighten::LightRecord SolverLight(int32_t kind, std::array<float, 3> position, std::array<float, 3> direction,
                                   float range, const float* falloff)
{
    Enlighten::LightRecord light;
    light.kind = kind;
    std::copy(position.begin(), position.end(), light.position);
    std::copy(direction.begin(), direction.end(), light.direction);
    const float colour[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    std::copy(colour, colour + 4, light.colour);
    light.range = range;
    light.outerAngle = 60.0f * kSolverPi / 180.0f;
    light.innerAngle = GetSpotInnerAngle(60.0f);
    light.falloff = falloff;
    return light;
}

// A wall at x = 0 facing +x, then a floor at y = 0 facing up in front of it:
// four points each, in two clusters.
std::vector<std::array<float, 6>> SolverWallAndFloor()
{
    std::vector<std::array<float, 6>> points;
    for (float y : {0.5f, 1.5f})
        for (float z : {-0.5f, 0.5f})
            points.push_back({0.0f, y, z, 1.0f, 0.0f, 0.0f});
    for (float x : {0.5f, 1.5f})
        for (float z : {-0.5f, 0.5f})
            points.push_back({x, 0.0f, z, 0.0f, 1.0f, 0.0f});
    return points;
}
constexpr size_t kSolverWallPoint = 0;
constexpr size_t kSolverFloorPoint = 4;

// Four floats a point of one value, for the points of [first, last).
std::vector<float> SolverValues(size_t points, float value, size_t first, size_t last)
{
    std::vector<float> values(points * 4, 0.0f);
    for (size_t p = first; p < last; ++p)
        for (int32_t c = 0; c < 3; ++c)
            values[p * 4 + size_t(c)] = value;
    return values;
}

float SolverEvaluate(const float* probe, int32_t channel, std::array<float, 3> normal)
{
    return Enlighten::EvaluateProbe(probe + channel * Enlighten::kProbeCoefficients, normal.data());
}
} // namespace

TEST(GISolver, LightsReachThePointsTheyFaceWithinTheirRangeAndCone)
{
    float falloff[Enlighten::kFalloffTableSize];
    BuildGIFalloffTable(falloff);
    // One point at the origin facing up.
    SolverHandSystem system({{0, 0, 0, 0, 1, 0}});
    const float half60 = 30.0f * kSolverPi / 180.0f;
    const float tilt = 26.0f * kSolverPi / 180.0f;
    const struct
    {
        const char* name;
        Enlighten::LightRecord light;
        float expected; // the red channel; < 0: strictly between 0 and −expected
    } cases[] = {
        {"sun from above", SolverLight(Enlighten::kLightKindDirectional, {}, {0, -1, 0}, 0, nullptr), 1.0f},
        {"sun 60 degrees off",
         SolverLight(Enlighten::kLightKindDirectional, {}, {std::sin(2 * half60), -0.5f, 0}, 0, nullptr), 0.5f},
        {"sun from below", SolverLight(Enlighten::kLightKindDirectional, {}, {0, 1, 0}, 0, nullptr), 0.0f},
        // A quarter of the range away: the table entry for 0.25.
        {"point inside its range", SolverLight(Enlighten::kLightKindPoint, {0, 2.5f, 0}, {}, 10, falloff), falloff[8]},
        {"point at its range", SolverLight(Enlighten::kLightKindPoint, {0, 10, 0}, {}, 10, falloff), 0.0f},
        {"point beyond its range", SolverLight(Enlighten::kLightKindPoint, {0, 3, 0}, {}, 2, falloff), 0.0f},
        {"spot straight down", SolverLight(Enlighten::kLightKindSpot, {0, 4, 0}, {0, -1, 0}, 16, falloff), falloff[8]},
        {"spot 45 degrees out", SolverLight(Enlighten::kLightKindSpot, {4, 4, 0}, {0, -1, 0}, 16, falloff), 0.0f},
        // Between half the inner angle (22.5 degrees) and half the outer (30).
        {"spot at its cone's edge",
         SolverLight(Enlighten::kLightKindSpot, {4 * std::tan(tilt), 4, 0}, {0, -1, 0}, 16, falloff),
         -falloff[8] * std::cos(tilt)},
    };
    for (const auto& test : cases)
    {
        Enlighten::SolveLighting lighting;
        lighting.lights = &test.light;
        lighting.lightCount = 1;
        const std::vector<float> lit = system.Solve(lighting);
        if (test.expected >= 0.0f)
        {
            EXPECT_NEAR(lit[0], test.expected, 1e-5f) << test.name;
            // Each channel takes the light's own colour.
            EXPECT_NEAR(lit[1], test.expected * 0.5f, 1e-5f) << test.name;
            EXPECT_NEAR(lit[2], test.expected * 0.25f, 1e-5f) << test.name;
        }
        else
        {
            EXPECT_GT(lit[0], 0.0f) << test.name;
            EXPECT_LT(lit[0], -test.expected) << test.name;
        }
    }

    // Two lights add; a new colour changes the output with it, and no light
    // leaves the environment alone.
    const float sky[6][3] = {{0.1f, 0.1f, 0.1f}, {0.1f, 0.1f, 0.1f}, {0.2f, 0.3f, 0.4f},
                             {0.0f, 0.0f, 0.0f}, {0.1f, 0.1f, 0.1f}, {0.1f, 0.1f, 0.1f}};
    Enlighten::LightRecord lights[2] = {cases[0].light, cases[3].light};
    Enlighten::SolveLighting lighting;
    lighting.environment = sky;
    lighting.lights = lights;
    lighting.lightCount = 2;
    EXPECT_NEAR(system.Solve(lighting)[0], 0.2f + 1.0f + falloff[8], 1e-5f);
    lights[0].colour[0] = 3.0f;
    EXPECT_NEAR(system.Solve(lighting)[0], 0.2f + 3.0f + falloff[8], 1e-5f);
    lighting.lightCount = 0;
    EXPECT_EQ(system.Solve(lighting), std::vector<float>({0.2f, 0.3f, 0.4f}));
}

TEST(GISolver, BounceCarriesLightBetweenSurfacesThatFaceEachOther)
{
    SolverHandSystem system(SolverWallAndFloor());
    const size_t points = SolverWallAndFloor().size();
    // A sun along −x lights the wall head on and grazes the floor.
    const Enlighten::LightRecord sun = SolverLight(Enlighten::kLightKindDirectional, {}, {-1, 0, 0}, 0, nullptr);
    Enlighten::SolveLighting lighting;
    lighting.lights = &sun;
    lighting.lightCount = 1;

    // Without albedo data the system bounces as the default grey; darker
    // and lighter walls pass on less and more, a black one nothing.
    const std::vector<float> grey = system.Solve(lighting);
    EXPECT_GT(grey[kSolverWallPoint * 3], 1.0f) << "the wall's own light and what the floor gives back";
    EXPECT_GT(grey[kSolverFloorPoint * 3], 0.01f);
    const std::vector<float> black = SolverValues(points, 0.0f, 0, 0);
    const std::vector<float> whiteWall = SolverValues(points, 1.0f, 0, 4);
    EXPECT_EQ(system.Solve(lighting, {black.data(), nullptr})[kSolverFloorPoint * 3], 0.0f);
    const float lighter = system.Solve(lighting, {whiteWall.data(), nullptr})[kSolverFloorPoint * 3];
    EXPECT_GT(lighter, grey[kSolverFloorPoint * 3]);
    // The worker's bounce scale scales what surfaces pass on.
    lighting.bounceScale = 0.0f;
    EXPECT_EQ(system.Solve(lighting)[kSolverFloorPoint * 3], 0.0f);
    lighting.bounceScale = 1.0f;

    // With the light off the environment and its bounce are left: more than
    // the sky alone wherever albedo passes light on, exactly the sky where
    // nothing does.
    const float sky[6][3] = {{0.2f, 0.2f, 0.2f}, {0.2f, 0.2f, 0.2f}, {0.2f, 0.2f, 0.2f},
                             {0.2f, 0.2f, 0.2f}, {0.2f, 0.2f, 0.2f}, {0.2f, 0.2f, 0.2f}};
    lighting.environment = sky;
    lighting.lightCount = 0;
    const std::vector<float> unlit = system.Solve(lighting);
    EXPECT_GT(unlit[kSolverFloorPoint * 3], 0.2f);
    EXPECT_GT(unlit[kSolverWallPoint * 3], 0.2f);
    EXPECT_FLOAT_EQ(system.Solve(lighting, {black.data(), nullptr})[kSolverFloorPoint * 3], 0.2f);

    // An emissive wall lights the floor in the dark.
    lighting.environment = nullptr;
    const std::vector<float> glowing = SolverValues(points, 1.0f, 0, 4);
    const std::vector<float> lit = system.Solve(lighting, {nullptr, glowing.data()});
    EXPECT_GT(lit[kSolverFloorPoint * 3], 0.01f);

    // Points on one plane pass nothing to each other, even glowing and in
    // clusters of their own.
    std::vector<std::array<float, 6>> line;
    for (int32_t p = 0; p < 2 * Enlighten::kClusterPoints; ++p)
        line.push_back({float(p), 0, 0, 0, 1, 0});
    SolverHandSystem plane(line);
    const std::vector<float> planeGlow = SolverValues(line.size(), 1.0f, 0, line.size());
    lighting.environment = sky;
    EXPECT_EQ(plane.Solve(lighting, {nullptr, planeGlow.data()}), std::vector<float>(line.size() * 3, 0.2f));
}

TEST(GISolver, ProbeHarmonicsFollowTheLightsDirection)
{
    const float origin[4] = {0, 0, 0, 1};
    float probe[Enlighten::kProbeFloats];
    Enlighten::SolveLighting lighting;
    Enlighten::LightRecord sun = SolverLight(Enlighten::kLightKindDirectional, {}, {0, -1, 0}, 0, nullptr);
    lighting.lights = &sun;
    lighting.lightCount = 1;

    // A normal facing the light gets what a point facing it gets; the
    // opposite side keeps only the harmonics' small ring.
    Enlighten::SolveProbes(origin, nullptr, 1, lighting, nullptr, 0, probe);
    EXPECT_NEAR(SolverEvaluate(probe, 0, {0, 1, 0}), 1.0f, 1e-4f);
    EXPECT_NEAR(SolverEvaluate(probe, 1, {0, 1, 0}), 0.5f, 1e-4f);
    EXPECT_LT(SolverEvaluate(probe, 0, {0, -1, 0}), 0.07f);
    EXPECT_GT(probe[1], 0.0f) << "the y coefficient";
    EXPECT_NEAR(probe[3], 0.0f, 1e-6f) << "the x coefficient";

    // Turned to shine along −x: the light now comes from +x.
    sun.direction[0] = -1.0f;
    sun.direction[1] = 0.0f;
    Enlighten::SolveProbes(origin, nullptr, 1, lighting, nullptr, 0, probe);
    EXPECT_NEAR(SolverEvaluate(probe, 0, {1, 0, 0}), 1.0f, 1e-4f);
    EXPECT_LT(SolverEvaluate(probe, 0, {0, 1, 0}), 0.5f);
    EXPECT_GT(probe[3], 0.0f);
    EXPECT_NEAR(probe[1], 0.0f, 1e-6f);

    // A uniform sky gives every direction its value, scaled by each probe's
    // sky visibility; without positions the lights are not seen.
    const float sky[6][3] = {{0.3f, 0.3f, 0.3f}, {0.3f, 0.3f, 0.3f}, {0.3f, 0.3f, 0.3f},
                             {0.3f, 0.3f, 0.3f}, {0.3f, 0.3f, 0.3f}, {0.3f, 0.3f, 0.3f}};
    lighting.environment = sky;
    const float visibility[2] = {1.0f, 0.5f};
    float probes[2 * Enlighten::kProbeFloats];
    Enlighten::SolveProbes(nullptr, visibility, 2, lighting, nullptr, 0, probes);
    for (std::array<float, 3> n : {std::array<float, 3>{0, 1, 0}, {0, 0, -1}, {0.6f, 0, 0.8f}})
    {
        EXPECT_NEAR(SolverEvaluate(probes, 2, n), 0.3f, 1e-3f);
        EXPECT_NEAR(SolverEvaluate(probes + Enlighten::kProbeFloats, 2, n), 0.15f, 1e-3f);
    }

    // Light given off by a floor below reaches the probe from below.
    lighting.environment = nullptr;
    lighting.lightCount = 0;
    Enlighten::SolveCluster floor;
    floor.position[1] = -1.0f;
    floor.normal[1] = 1.0f;
    floor.area = 4.0f;
    floor.exitance[0] = 1.0f;
    Enlighten::SolveProbes(origin, nullptr, 1, lighting, &floor, 1, probe);
    EXPECT_GT(SolverEvaluate(probe, 0, {0, -1, 0}), 0.3f);
    EXPECT_LT(SolverEvaluate(probe, 0, {0, 1, 0}), 0.1f);
    EXPECT_EQ(SolverEvaluate(probe, 1, {0, -1, 0}), 0.0f);
}

// The material workspace keeps what the rendered images gave each point;
// the solver's buffers take it, and a dynamic point's emission colour in
// place of its rendered one, only when they are updated. A buffer of
// another point count is refused.
TEST(GIMaterialBuffers, TheBuffersTakeTheWorkspacesMaterialsWhenUpdated)
{
    constexpr uint32_t kPoints = 2;
    Enlighten::ClusterAlbedoWorkspaceMaterialData* materials =
        Enlighten::CreateClusterAlbedoWorkspaceMaterialData(Enlighten::GeoGuid(), kPoints, 1);
    Enlighten::InputWorkspace* input = Enlighten::CreateInputWorkspace(Enlighten::GeoGuid(), kPoints);
    Enlighten::InputWorkspace* other = Enlighten::CreateInputWorkspace(Enlighten::GeoGuid(), kPoints + 1);
    ASSERT_NE(materials, nullptr);
    ASSERT_NE(input, nullptr);
    ASSERT_NE(other, nullptr);
    materials->albedoTexel[0] = 1;
    materials->albedoTexel[1] = 0;
    materials->pointMaterial[1] = 0; // the second point has the one material
    std::vector<float> workspaceMemory(Enlighten::CalcDynamicMaterialWorkspaceSize(materials) / 4);
    std::vector<float> albedoMemory(Enlighten::CalcAlbedoBufferSize(input) / 4);
    std::vector<float> emissiveMemory(Enlighten::CalcEmissiveBufferSize(input) / 4);
    std::vector<float> otherMemory(Enlighten::CalcAlbedoBufferSize(other) / 4);
    Enlighten::DynamicMaterialWorkspace* workspace =
        Enlighten::CreateDynamicMaterialWorkspace(materials, workspaceMemory.data());
    Enlighten::AlbedoBuffer* albedo = Enlighten::CreateAlbedoBuffer(input, albedoMemory.data());
    Enlighten::EmissiveBuffer* emissive = Enlighten::CreateEmissiveBuffer(input, emissiveMemory.data());
    Enlighten::AlbedoBuffer* wrongSize = Enlighten::CreateAlbedoBuffer(other, otherMemory.data());
    const float* albedoValues = Enlighten::GetBufferValues(albedo);
    const float* emissiveValues = Enlighten::GetBufferValues(emissive);

    // Two texels, red and white.
    const uint8_t pixels[8] = {255, 0, 0, 255, 255, 255, 255, 255};
    const Enlighten::InputTextureView image{pixels, 2, 1, 8};
    ASSERT_TRUE(Enlighten::InitialiseAlbedoBufferFromTexture(workspace, materials, image, albedo));
    ASSERT_TRUE(Enlighten::InitialiseEmissiveBufferFromTexture(workspace, materials, image, emissive, 0.5f));
    EXPECT_EQ(albedoValues[0], 0.0f) << "not before the update";
    ASSERT_TRUE(Enlighten::UpdateAlbedoBuffer(workspace, materials, albedo));
    ASSERT_TRUE(Enlighten::UpdateEmissiveBuffer(workspace, materials, emissive));
    EXPECT_EQ((std::vector<float>(albedoValues, albedoValues + 8)), (std::vector<float>{1, 1, 1, 1, 1, 0, 0, 1}));
    EXPECT_EQ((std::vector<float>(emissiveValues, emissiveValues + 8)),
              (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0, 0, 0.5f}))
        << "held at the fixed-point maximum";

    // The second point's material made dynamic: its colour reaches the
    // emissive buffer at the next update, within the maximum.
    Enlighten::GeoGuid any;
    std::memset(any.bytes, 0xFF, sizeof(any.bytes));
    std::vector<uint32_t> lookup(Enlighten::CalcMaterialGuidsLookupWorkspaceSize(materials) / 4);
    const float green[3] = {0.0f, 0.25f, 0.0f};
    ASSERT_TRUE(Enlighten::InitialiseMaterialEmissiveAsDynamic(workspace, materials, materials->materialIds[0], any,
                                                               any, lookup.data()));
    ASSERT_TRUE(Enlighten::SetMaterialEmissiveColour(workspace, materials, materials->materialIds[0], any, any,
                                                     lookup.data(), green));
    EXPECT_EQ(emissiveValues[5], 0.0f) << "not before the update";
    ASSERT_TRUE(Enlighten::UpdateEmissiveBuffer(workspace, materials, emissive));
    EXPECT_EQ((std::vector<float>(emissiveValues + 4, emissiveValues + 8)),
              (std::vector<float>{0.0f, 0.25f, 0.0f, 0.5f}));
    EXPECT_EQ(emissiveValues[0], 0.5f) << "the other point keeps its rendered emission";

    EXPECT_FALSE(Enlighten::InitialiseAlbedoBufferFromTexture(workspace, materials, image, wrongSize));
    EXPECT_FALSE(Enlighten::UpdateAlbedoBuffer(workspace, materials, wrongSize));
    EXPECT_FALSE(Enlighten::UpdateAlbedoBuffer(nullptr, materials, albedo));
    Enlighten::ReleaseInputWorkspace(other);
    Enlighten::ReleaseInputWorkspace(input);
    Enlighten::ReleaseClusterAlbedoWorkspaceMaterialData(materials);
}
