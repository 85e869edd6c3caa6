#include <deque>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/lighting/ForwardLightList.h"
#include "Runtime/lighting/LightCandidates.h"

namespace
{
struct LightSpec
{
    int32_t type = kLightPoint;
    int32_t renderMode = kLightRenderAuto;
    int32_t lightmappingMask = 0; // 0: realtime
    float intensity = 1.0f;
    Vector3f position{0, 0, 0};
    float range = 10.0f;
};

// A camera light list made of fresh records (directional ones first, as the
// camera's light culling orders them).
class ForwardLightListTest : public ::testing::Test
{
protected:
    void Build(const std::vector<LightSpec>& specs, bool hasMainLight = false)
    {
        for (const LightSpec& spec : specs)
        {
            auto* data = new SharedLightData(kMemRenderer);
            data->type = spec.type;
            data->renderMode = spec.renderMode;
            data->bakingOutput.lightmappingMask = spec.lightmappingMask;
            data->intensity = spec.intensity;
            data->range = spec.range;
            data->lightToWorld.MakeTranslation(spec.position);
            data->ComputeDerived();
            CameraLight record;
            MakeDirectionalCameraLight(*data, record);
            record.sphere[0] = spec.position.x;
            record.sphere[1] = spec.position.y;
            record.sphere[2] = spec.position.z;
            record.sphere[3] = spec.range;
            data->Unref(data->GetLabel());
            m_List.lights.push_back(record);
        }
        m_List.hasMainLight = hasMainLight;
    }
    // Candidates with the given importances, in list order.
    std::vector<LightCandidate> Candidates(const std::vector<float>& importances) const
    {
        std::vector<LightCandidate> out;
        for (size_t i = 0; i < importances.size(); ++i)
            out.push_back({static_cast<uint32_t>(i), importances[i]});
        return out;
    }
    ObjectLightList BuildList(const std::vector<LightCandidate>& candidates, const ForwardLightSettings& settings)
    {
        ObjectLightList list;
        BuildObjectLightList(list, candidates.data(), static_cast<int32_t>(candidates.size()), m_List, m_Bounds, 0,
                             false, settings);
        return list;
    }

    CameraLightList m_List;
    AABB m_Bounds{Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)};
};

TEST_F(ForwardLightListTest, FivePointLightsPastThePixelLimitGiveFourVertexLightsAndSH)
{
    Build(std::vector<LightSpec>(5));
    ForwardLightSettings settings;
    settings.pixelLightLimit = 0;
    const ObjectLightList list = BuildList(Candidates({50, 40, 30, 20, 10}), settings);
    EXPECT_EQ(0, list.pixelCount);
    EXPECT_EQ(4, list.vertexCount);
    ASSERT_EQ(4u, list.lights.size());
    EXPECT_EQ(&m_List.lights[0], list.lights[0]);
    float sum = 0.0f;
    for (float c : list.sh)
        sum += c < 0 ? -c : c;
    EXPECT_GT(sum, 0.0f) << "the fifth light went into the SH";
}

TEST_F(ForwardLightListTest, PixelLimitZeroKeepsOnlyImportantLightsPerPixel)
{
    LightSpec important;
    important.renderMode = kLightRenderImportant;
    Build({important, LightSpec(), important});
    ForwardLightSettings settings;
    settings.pixelLightLimit = 0;
    const ObjectLightList list = BuildList(Candidates({1100, 1050, 5}), settings);
    EXPECT_EQ(2, list.pixelCount);
    EXPECT_EQ(&m_List.lights[0], list.lights[0]);
    EXPECT_EQ(&m_List.lights[2], list.lights[1]);
    EXPECT_EQ(1, list.vertexCount);

    // A shader without an additional-light pass takes even those per vertex.
    settings.flags = kForwardLightsNoAddPass;
    EXPECT_EQ(0, BuildList(Candidates({1100, 1050, 5}), settings).pixelCount);
}

TEST_F(ForwardLightListTest, BoundaryFadeFollowsTheImportanceGap)
{
    Build(std::vector<LightSpec>(3));
    ForwardLightSettings settings;
    settings.pixelLightLimit = 2;
    // A gap of 4991 around the boundary is past 1000: no fade.
    const ObjectLightList far = BuildList(Candidates({5000, 10, 9}), settings);
    EXPECT_EQ(2, far.pixelCount);
    EXPECT_FLOAT_EQ(1.0f, far.pixelFade);
    EXPECT_EQ(1, far.vertexCount);

    // A close gap fades the last pixel light and duplicates it as the first
    // vertex light.
    const ObjectLightList close = BuildList(Candidates({30, 20, 10}), settings);
    EXPECT_NEAR(0.5f, close.pixelFade, 1e-3f);
    ASSERT_EQ(2, close.vertexCount);
    EXPECT_EQ(&m_List.lights[1], close.lights[1]);
    EXPECT_EQ(&m_List.lights[1], close.lights[2]);
}

TEST_F(ForwardLightListTest, MainDirectionalLightIsTakenOnceAndLightmappedObjectsDropVertexLights)
{
    LightSpec sun;
    sun.type = kLightDirectional;
    Build({sun, LightSpec(), LightSpec()}, true);
    ForwardLightSettings settings;
    settings.pixelLightLimit = 1;
    const ObjectLightList list = BuildList(Candidates({5000, 50, 40}), settings);
    EXPECT_EQ(&m_List.lights[0], list.mainLight);
    EXPECT_EQ(1, list.pixelCount);
    EXPECT_EQ(&m_List.lights[1], list.lights[0]) << "the main light is not listed again";
    EXPECT_EQ(1, list.vertexCount);

    settings.flags = kForwardLightsLightmapped;
    const ObjectLightList lightmapped = BuildList(Candidates({5000, 50, 40}), settings);
    EXPECT_EQ(0, lightmapped.vertexCount);
}

struct CandidateCase
{
    const char* name;
    LightSpec light;
    bool lightmapped;
    bool expectCandidate;
};
LightSpec Mixed()
{
    LightSpec spec;
    spec.lightmappingMask = kLightmappingMixed;
    return spec;
}
LightSpec Baked()
{
    LightSpec spec;
    spec.lightmappingMask = kLightmappingBaked;
    return spec;
}
LightSpec FarAway()
{
    LightSpec spec;
    spec.position = Vector3f(100, 0, 0);
    return spec;
}
const CandidateCase kCandidateCases[] = {
    {"RealtimeReachesLightmappedNode", LightSpec(), true, true}, {"MixedSkipsLightmappedNode", Mixed(), true, false},
    {"BakedSkipsLightmappedNode", Baked(), true, false},         {"MixedReachesDynamicNode", Mixed(), false, true},
    {"OutOfRangeReachesNothing", FarAway(), false, false},
};
class LightCandidateCaseTest : public ForwardLightListTest, public testing::WithParamInterface<CandidateCase>
{
};
TEST_P(LightCandidateCaseTest, ReachesTheNodeAsExpected)
{
    Build({GetParam().light});
    std::vector<LightCandidate> out;
    CollectLightCandidates(m_List, m_Bounds, 0, GetParam().lightmapped, out);
    EXPECT_EQ(GetParam().expectCandidate ? 1u : 0u, out.size());
}
INSTANTIATE_TEST_SUITE_P(Lighting, LightCandidateCaseTest, testing::ValuesIn(kCandidateCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(ForwardLightListTest, ImportantLightOutranksAutomaticLightsBelow1000)
{
    LightSpec bright;
    bright.intensity = 8.0f;
    LightSpec important;
    important.renderMode = kLightRenderImportant;
    important.intensity = 0.01f;
    Build({bright, important});
    std::vector<LightCandidate> out;
    CollectLightCandidates(m_List, m_Bounds, 0, false, out);
    ASSERT_EQ(2u, out.size());
    EXPECT_EQ(1u, out[0].index);
    EXPECT_GT(out[0].importance, 1000.0f);
}

TEST_F(ForwardLightListTest, RangeBelowTheExtentWeakensTheSHContribution)
{
    SharedLightData light(kMemRenderer);
    light.range = 1.0f;
    light.lightToWorld.MakeTranslation(Vector3f(1, 0, 0));
    light.ComputeDerived();
    const AABB small(Vector3f(0, 0, 0), Vector3f(0.1f, 0.1f, 0.1f));
    const AABB large(Vector3f(0, 0, 0), Vector3f(2, 0, 0)); // e² = 4, r² = 1
    float shSmall[kLightSHFloats] = {};
    float shLarge[kLightSHFloats] = {};
    AddLightToSH(shSmall, light, small, 1.0f);
    AddLightToSH(shLarge, light, large, 1.0f);
    // Constant terms: a = 1 / (25 · d² + 1) with d² = 1 for the small box,
    // and (r² / e²) · 1 / (25 · e² + 1) for the large one.
    const float expected = shSmall[0] * (1.0f / 4.0f) * (26.0f / 101.0f);
    EXPECT_NEAR(expected, shLarge[0], 1e-5f);
}
TEST_F(ForwardLightListTest, CandidateTableMatchesEachNodesOwnCandidates)
{
    EXPECT_EQ(250u, ObjectLightCullingMinimumPerRange(2, 1000)) << "b = 4 ranges of about 500 pairs";
    EXPECT_EQ(1u, ObjectLightCullingMinimumPerRange(8, 1));

    LightSpec left;
    left.position = Vector3f(-6, 0, 0);
    left.range = 5.0f;
    LightSpec right;
    right.position = Vector3f(6, 0, 0);
    right.range = 5.0f;
    Build({left, right});
    m_List.lights[1].nearButOutside = true;
    std::vector<LightCandidateNode> nodes(1000);
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        nodes[i].worldBounds = AABB(Vector3f(static_cast<float>(i % 25) - 12.0f, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
        nodes[i].localBounds = nodes[i].worldBounds; // under the identity matrix
        nodes[i].lightmapped = i % 7 == 0;
    }
    ObjectLightCandidateTable table;
    ScheduleObjectLightCulling(m_List, nodes.data(), static_cast<uint32_t>(nodes.size()), table);
    table.Wait();
    ASSERT_EQ(nodes.size() + 1, table.offsets.size());
    std::vector<LightCandidate> expected;
    for (uint32_t i = 0; i < nodes.size(); ++i)
    {
        const bool outside =
            CollectLightCandidates(m_List, nodes[i].worldBounds, nodes[i].layer, nodes[i].lightmapped, expected);
        ASSERT_EQ(expected.size(), table.End(i) - table.Begin(i)) << "node " << i;
        for (size_t k = 0; k < expected.size(); ++k)
            EXPECT_EQ(expected[k].index, table.candidates[table.Begin(i) + k].index);
        EXPECT_EQ(outside, table.HasOutsideLights(i)) << "node " << i;
    }
    EXPECT_EQ(table.candidates.size(), table.offsets.back());

    // Without lights nothing runs and every node has no candidate.
    CameraLightList none;
    ScheduleObjectLightCulling(none, nodes.data(), static_cast<uint32_t>(nodes.size()), table);
    EXPECT_TRUE(table.candidates.empty());
    EXPECT_EQ(0u, table.End(999));
}
// A spot light's sphere reaches far beyond its cone: only nodes the cone
// covers get it.
TEST_F(ForwardLightListTest, SpotLightReachesTheNodesItsConeCovers)
{
    LightSpec spot;
    spot.type = kLightSpot;
    spot.range = 10.0f;
    Build({spot});
    CameraLight& light = m_List.lights[0];
    // Shining along +z from the origin, its box from the apex to the base.
    light.bounds = AABB(Vector3f(0, 0, 5), Vector3f(3, 3, 5));
    light.sphere[3] = 10.0f * light.data->spotSecant;
    std::vector<LightCandidate> out;
    struct Probe
    {
        Vector3f center;
        bool lit;
    };
    const Probe probes[] = {
        {Vector3f(0, 0, 5), true},        // on the axis
        {Vector3f(0, 0, -3), false},      // behind the apex, inside the sphere
        {Vector3f(2.5f, 2.5f, 1), false}, // inside the light's box, outside the cone
        {Vector3f(0, 0, 12), false},      // past the range
    };
    // The cone's planes made on the fly, then kept with the record.
    for (bool prepared : {false, true})
    {
        if (prepared)
            PrepareSpotPlanes(light);
        for (const Probe& probe : probes)
        {
            CollectLightCandidates(m_List, AABB(probe.center, Vector3f(0.25f, 0.25f, 0.25f)), 0, false, out);
            EXPECT_EQ(probe.lit ? 1u : 0u, out.size())
                << probe.center.x << " " << probe.center.y << " " << probe.center.z << " prepared " << prepared;
        }
    }
}
// A rotated rod's world box reaches into the cone while the rod itself may
// pass beside it: the cone is tested on the rod's own box.
TEST_F(ForwardLightListTest, SpotConeIsTestedOnTheNodesOrientedBox)
{
    LightSpec spot;
    spot.type = kLightSpot;
    spot.range = 10.0f;
    Build({spot});
    CameraLight& light = m_List.lights[0];
    light.bounds = AABB(Vector3f(0, 0, 5), Vector3f(3, 3, 5));
    light.sphere[3] = 10.0f * light.data->spotSecant;
    // A rod 6 long, centred at (3, 0, 5), lying in the xz plane at 45°. Both
    // rods have the same world box, whose corner (0.84, 0, 7.16) is inside
    // the 15° cone; along (1, 0, 1) the rod stays beside the cone, along
    // (1, 0, -1) it crosses it near its far end.
    const float c = 0.70710678f;
    struct Rod
    {
        float axisZ;
        bool lit;
    };
    std::vector<LightCandidate> out;
    for (const Rod rod : {Rod{c, false}, Rod{-c, true}})
    {
        LightCandidateNode node;
        node.localBounds = AABB(Vector3f(0, 0, 0), Vector3f(3, 0.05f, 0.05f));
        node.worldMatrix.MakeIdentity();
        node.worldMatrix.Get(0, 0) = c;
        node.worldMatrix.Get(2, 0) = rod.axisZ;
        node.worldMatrix.Get(0, 2) = -rod.axisZ;
        node.worldMatrix.Get(2, 2) = c;
        node.worldMatrix.Get(0, 3) = 3;
        node.worldMatrix.Get(2, 3) = 5;
        node.worldBounds = AABB(Vector3f(3, 0, 5), Vector3f(3 * c + 0.05f * c, 0.05f, 3 * c + 0.05f * c));
        CollectLightCandidates(m_List, node, out);
        EXPECT_EQ(rod.lit ? 1u : 0u, out.size()) << "rod along (1, 0, " << rod.axisZ / c << ")";
        // The world box alone takes both rods.
        CollectLightCandidates(m_List, node.worldBounds, 0, false, out);
        EXPECT_EQ(1u, out.size());
    }
}

TEST_F(ForwardLightListTest, PointLightIsTestedOnTheNodesOrientedBox)
{
    // A plate turned 45° about y and stretched 2× along its own x: 6 long along
    // u = (1, 0, 1)/√2, 1 thick along v = (-1, 0, 1)/√2. Every light below sits
    // inside the plate's world box, so only the oriented test can tell them
    // apart; the ends along u measure distances in stretched units.
    const float c = 0.70710678f;
    const Vector3f u(c, 0, c);
    const Vector3f v(-c, 0, c);
    LightCandidateNode node;
    node.localBounds = AABB(Vector3f(0, 0, 0), Vector3f(1.5f, 0.5f, 0.5f));
    node.worldMatrix.MakeIdentity();
    node.worldMatrix.Get(0, 0) = 2 * c;
    node.worldMatrix.Get(2, 0) = 2 * c;
    node.worldMatrix.Get(0, 2) = -c;
    node.worldMatrix.Get(2, 2) = c;
    node.worldBounds = AABB(Vector3f(0, 0, 0), Vector3f(3.5f * c, 0.5f, 3.5f * c));
    struct Case
    {
        Vector3f position;
        float range;
        bool lit;
    };
    const Case cases[] = {
        {u * 3.3f, 0.25f, false},                                     // 0.3 past the end
        {u * 3.3f, 0.35f, true},  {v * 1.2f, 0.5f, false},            // 0.7 off the face
        {v * 1.2f, 0.8f, true},   {u * 2.0f + v * 0.4f, 0.01f, true}, // inside
    };
    std::vector<LightCandidate> out;
    for (const Case& k : cases)
    {
        m_List.Clear();
        LightSpec point;
        point.position = k.position;
        point.range = k.range;
        Build({point});
        CollectLightCandidates(m_List, node, out);
        EXPECT_EQ(k.lit ? 1u : 0u, out.size())
            << "light at (" << k.position.x << ", " << k.position.z << ") range " << k.range;
        CollectLightCandidates(m_List, node.worldBounds, 0, false, out);
        EXPECT_EQ(1u, out.size()) << "the world box alone takes every light";
    }
}

// One probe tetrahedron over the corners (0, 0, 0), (1, 0, 0), (0, 1, 0) and
// (0, 0, 1). Only probe 1 has lighting (a blue constant term); every probe
// knows baked light 0, probe 1 with occlusion 0.2, probe 2 with 0.7, the
// others 0.
class ProbeLitListTest : public ForwardLightListTest
{
protected:
    void SetUp() override
    {
        for (int i = 0; i < 4; ++i)
        {
            m_Positions[i] = Vector3f(float(i == 1), float(i == 2), float(i == 3));
            m_Occlusion[i].lightIndices[0] = 0;
            m_Occlusion[i].channels[0] = 0;
            m_Occlusion[i].occlusion[0] = i == 1 ? 0.2f : i == 2 ? 0.7f : 0.0f;
            m_Rays[i] = Vector3f(0, 0, -1);
        }
        m_SH[kLightSHFloats * 1 + 18] = 0.75f;
        m_SH[kLightSHFloats * 1 + 3] = 0.25f;
        m_Cell = ProbeTetrahedron{{0, 1, 2, 3}, {0, 0, 0, 0}, {-1, 1, 0, -1, 0, 1, -1, 0, 0}};
        LightProbeArrays arrays;
        arrays.positions = m_Positions;
        arrays.probeCount = 4;
        arrays.tetrahedra = &m_Cell;
        arrays.tetrahedronCount = 1;
        arrays.bakedSH = m_SH;
        arrays.occlusion = m_Occlusion;
        arrays.occlusionCount = 4;
        arrays.hullRays = m_Rays;
        CaptureLightProbeSnapshot(m_Snapshot, &arrays, nullptr, 1.0f);
        m_Probes.snapshot = &m_Snapshot;
    }
    // The cell record that puts the whole weight on one probe.
    static ProbeCellRecord AtProbe(int probe)
    {
        ProbeCellRecord record;
        record.tetrahedron = 0;
        record.weights[probe] = 1.0f;
        return record;
    }

    Vector3f m_Positions[4];
    ProbeOcclusion m_Occlusion[4];
    Vector3f m_Rays[4];
    float m_SH[kLightSHFloats * 4] = {};
    ProbeTetrahedron m_Cell;
    LightProbeSnapshot m_Snapshot;
    RendererProbeLighting m_Probes;
};

struct OcclusionCase
{
    const char* name;
    int32_t lightIndex; // the light's probe occlusion light index
    bool proxyVolume;
    int32_t probe; // where the renderer (or its volume) sits
    float bias;
    float expected;
};
const OcclusionCase kOcclusionCases[] = {
    {"LightUnknownToTheProbes", -1, false, 1, 0.0f, 1.0f},
    {"ProbesAtThePosition", 0, false, 1, 0.0f, 0.2f},
    {"ProbesPlusTheBias", 0, false, 1, 0.5f, 0.7f},
    {"ClampedToOne", 0, false, 2, 0.5f, 1.0f},
    {"ClampedToZero", 0, false, 0, -0.5f, 0.0f},
    {"ProxyVolumeTakesItsValueWithoutBias", 0, true, 2, 0.5f, 0.7f},
    {"ProxyVolumeLightUnknown", -1, true, 2, 0.0f, 1.0f},
};
class LightOcclusionCaseTest : public ProbeLitListTest, public testing::WithParamInterface<OcclusionCase>
{
};
TEST_P(LightOcclusionCaseTest, GivesTheLightsBakedOcclusion)
{
    const OcclusionCase& c = GetParam();
    LightSpec sun;
    sun.type = kLightDirectional;
    Build({sun, LightSpec()}, true);
    for (CameraLight& light : m_List.lights)
        light.probeOcclusionLightIndex = c.lightIndex;
    // The renderer's own cell is elsewhere when a volume lights it.
    m_Probes.cell = AtProbe(c.proxyVolume ? 0 : c.probe);
    m_Probes.usesProxyVolume = c.proxyVolume;
    m_Probes.volumeCell = AtProbe(c.probe);
    ForwardLightSettings settings;
    settings.flags = kForwardLightsProbeLit;
    ObjectLightList list;
    const std::vector<LightCandidate> candidates = Candidates({5000, 50});
    BuildObjectLightList(list, candidates.data(), 2, m_List, m_Bounds, 0, false, settings, &m_Probes, c.bias);
    ASSERT_EQ(&m_List.lights[0], list.mainLight);
    ASSERT_EQ(1u, list.occlusion.size());
    EXPECT_FLOAT_EQ(c.expected, list.mainOcclusion);
    EXPECT_FLOAT_EQ(c.expected, list.occlusion[0]);

    // The vertex-lit path takes the same values; a renderer not lit by
    // probes keeps every light whole.
    settings.flags = kForwardLightsProbeLit | kForwardLightsVertexLit;
    BuildObjectLightList(list, candidates.data(), 2, m_List, m_Bounds, 0, false, settings, &m_Probes, c.bias);
    ASSERT_EQ(2u, list.occlusion.size());
    EXPECT_FLOAT_EQ(c.expected, list.occlusion[1]);
    settings.flags = 0;
    BuildObjectLightList(list, candidates.data(), 2, m_List, m_Bounds, 0, false, settings, &m_Probes, c.bias);
    EXPECT_FLOAT_EQ(1.0f, list.mainOcclusion);
    EXPECT_FLOAT_EQ(1.0f, list.occlusion[0]);
}
INSTANTIATE_TEST_SUITE_P(Lighting, LightOcclusionCaseTest, testing::ValuesIn(kOcclusionCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(ProbeLitListTest, BlendedProbesLightTheRendererWhereItSamplesThem)
{
    // No lights: the list's SH is the probes' at the position the cell
    // search finds, here exactly probe 1; the ambient SH is not used.
    ForwardLightSettings settings;
    settings.flags = kForwardLightsProbeLit;
    settings.ambientSH[0] = 5.0f;
    int32_t hint = -1;
    ASSERT_EQ(1, FindProbeCell(&m_Snapshot.probes, Vector3f(1, 0, 0), hint, m_Probes.cell));
    m_Probes.blendsProbes = true;
    ObjectLightList list;
    BuildObjectLightList(list, nullptr, 0, m_List, m_Bounds, 0, false, settings, &m_Probes, 1.0f);
    for (int32_t c = 0; c < kLightSHFloats; ++c)
        EXPECT_NEAR(m_SH[kLightSHFloats + c], list.sh[c], 1e-5f) << "coefficient " << c;

    // Halfway to probe 0 (which is dark) half of it.
    ASSERT_EQ(1, FindProbeCell(&m_Snapshot.probes, Vector3f(0.5f, 0, 0), hint, m_Probes.cell));
    BuildObjectLightList(list, nullptr, 0, m_List, m_Bounds, 0, false, settings, &m_Probes, 1.0f);
    EXPECT_NEAR(0.375f, list.sh[18], 1e-5f);

    // A renderer under a proxy volume gets its lighting from the volume's
    // texture, not from the list.
    m_Probes.blendsProbes = false;
    BuildObjectLightList(list, nullptr, 0, m_List, m_Bounds, 0, false, settings, &m_Probes, 1.0f);
    EXPECT_EQ(0.0f, list.sh[18]);
    EXPECT_EQ(0.0f, list.sh[0]);
}
} // namespace
