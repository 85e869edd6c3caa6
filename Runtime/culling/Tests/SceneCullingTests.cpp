/*
 * Checks the culling passes and their small primitives against hand-placed boxes. A fixture holds
 * the nodes, their boxes and the camera parameters; a test adds nodes, adjusts masks, distances or
 * planes, and compares the node indices that Cull() returns after scheduling the jobs and waiting
 * for them. Node indices follow the order of the Add() calls, so the numbered remarks beside those
 * calls are the values in the expected lists. The sphere and list-bounds primitives are called
 * directly, without the fixture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/culling/BaseRenderer.h"
#include "Runtime/culling/SceneCulling.h"
#include "Runtime/culling/ShadowCullingData.h"

namespace
{
// A renderer stand-in: culling reads only the node and its box.
class CullTestRenderer : public BaseRenderer
{
public:
    CullTestRenderer()
        : BaseRenderer(1)
    {
    }
    int32_t FillRenderNode(RenderNodeQueue&, const RenderNodeFillItem&) override { return -1; }
    // A constant is enough, because the tests put a node's layer in SceneNode::layer and share one
    // renderer between layers.
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 0; }
    int32_t GetMaterialInstanceID(int32_t) const override { return 0; }
};

// Every node points at the renderer member, so a fixture must stay where it was built; a copy's
// nodes would still aim at the first one's renderer.
struct CullFixture
{
    CullTestRenderer renderer;
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    SceneCullingParameters parameters;

    CullFixture()
    {
        // A box camera at the origin looking down +z: |x|, |y| <= 10, 0 <= z <= 100.
        parameters.planes[0] = Plane(1, 0, 0, 10);
        // A point is inside while normal · point + distance is not negative: here 10 - x, which
        // reaches zero at x = 10.
        parameters.planes[1] = Plane(-1, 0, 0, 10);
        parameters.planes[2] = Plane(0, 1, 0, 10);
        parameters.planes[3] = Plane(0, -1, 0, 10);
        parameters.planes[4] = Plane(0, 0, 1, 0);
        parameters.planes[5] = Plane(0, 0, -1, 100);
        parameters.planeCount = 6;
        // Type 0 leaves the layer cull distances out; 1 compares them with the box, 2 with the
        // distance to the centre.
        parameters.cullingType = 0;
    }
    // The returned reference points into a vector that may reallocate, so it has to be used before
    // the next Add().
    SceneNode& Add(const Vector3f& centre, uint32_t layer = 0, uint32_t shadowMode = 1)
    {
        SceneNode node;
        node.renderer = &renderer;
        node.layer = layer;
        node.flags = shadowMode << kSceneNodeShadowCastingShift;
        nodes.push_back(node);
        // Half a unit to each side of the centre, which the boundary cases below rely on.
        bounds.push_back(AABB(centre, Vector3f(0.5f, 0.5f, 0.5f)));
        return nodes.back();
    }
    std::vector<int32_t> Cull()
    {
        // Set anew on every call, since adding nodes may have moved both arrays.
        parameters.sources[kSourceDynamicScene] = {nodes.data(), bounds.data(), static_cast<int32_t>(nodes.size())};
        dynamic_array<int32_t> visible[kRendererSourceCount];
        JobSyncPoint sync;
        ScheduleSceneCulling(parameters, visible, sync);
        // The jobs write into the local lists, so they must have finished before a list is read or
        // goes out of scope.
        WaitJobSyncPoint(sync);
        const dynamic_array<int32_t>& list = visible[kSourceDynamicScene];
        return std::vector<int32_t>(list.begin(), list.end());
    }
};

TEST(SceneCullingTest, NodeTestsByLayerLodShadowModeAndPendingRemoval)
{
    CullFixture f;
    f.Add(Vector3f(0, 0, 5));                                   // 0 visible
    f.Add(Vector3f(0, 0, 5), 3);                                // 1 layer outside the mask
    f.Add(Vector3f(0, 0, 5), 0, 3);                             // 2 shadows only
    f.Add(Vector3f(0, 0, 5)).flags |= kSceneNodeRemovalPending; // 3
    f.Add(Vector3f(50, 0, 5));                                  // 4 outside a plane
    SceneNode& lod = f.Add(Vector3f(0, 0, 5));                  // 5 LOD level 1 of group 2
    lod.lodGroup = 2;
    lod.lodMask = 0b10;
    SceneNode& lodHidden = f.Add(Vector3f(0, 0, 5)); // 6 LOD level 0 of group 2
    lodHidden.lodGroup = 2;
    lodHidden.lodMask = 0b01;
    // The box spans z 99.1 to 100.1, so the far plane at 100 cuts through it and the node is kept.
    f.Add(Vector3f(0, 0, 99.6f)); // 7 straddles the far plane
    // Indexed by LOD group: group 2 has level bit 0b10 active, which meets node 5's mask 0b10 but
    // not node 6's 0b01.
    const uint8_t masks[3] = {0, 0, 0b10};
    f.parameters.lodMasks[0] = masks;
    f.parameters.lodMaskCounts[0] = 3;
    f.parameters.layerMask = ~(1u << 3);
    EXPECT_EQ((std::vector<int32_t>{0, 5, 7}), f.Cull());

    // The shadows-only node is still a caster candidate; a node casting nothing is not.
    ShadowCullingData shadow;
    EXPECT_TRUE(IsShadowCasterCandidate(shadow, false, ~0u, f.nodes[2], f.bounds[2]));
    // Clearing the bits leaves shadow mode 0, so the node that was visible above stops being a
    // caster candidate.
    f.nodes[0].flags &= ~kSceneNodeShadowCastingMask;
    EXPECT_FALSE(IsShadowCasterCandidate(shadow, false, ~0u, f.nodes[0], f.bounds[0]));
}

TEST(SceneCullingTest, LayerCullDistances)
{
    CullFixture f;
    f.Add(Vector3f(0, 0, 30));
    f.Add(Vector3f(0, 0, 20), 1);
    f.Add(Vector3f(0, 0, 20.5f), 1);
    f.Add(Vector3f(0, 0, 21.0f), 1);
    // Layer 0: distance 0 never culls, whatever the mode.
    f.parameters.layerFarDistances[1] = 20.0f;
    // The centres on layer 1 lie 20, 20.5 and 21 away from the camera; only the first is within
    // 20.
    f.parameters.cullingType = 2;
    EXPECT_EQ((std::vector<int32_t>{0, 1}), f.Cull()) << "spherical keeps a centre exactly at the distance";
    // Planar mode looks at the near face of the box: 20.5 - 0.5 = 20 still touches the plane,
    // while 21 - 0.5 = 20.5 is past it.
    f.parameters.cullingType = 1;
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2}), f.Cull()) << "planar keeps a box touching the distance plane";
    f.parameters.cullingType = 0;
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3}), f.Cull());
}

TEST(SceneCullingTest, ExplicitPlanesReplaceTheCamerasCull)
{
    CullFixture f;
    f.Add(Vector3f(0, 0, 150));   // 0 beyond the camera's far plane
    f.Add(Vector3f(0, 0, 50), 1); // 1 beyond its layer distance
    f.Add(Vector3f(0, 0, 50), 2); // 2 on a layer the new mask leaves out
    f.Add(Vector3f(30, 0, 50));   // 3 outside the new planes
    f.parameters.layerFarDistances[1] = 20.0f;
    f.parameters.cullingType = 1;
    EXPECT_EQ((std::vector<int32_t>{2}), f.Cull()) << "only the node the camera sees";

    // Two planes, |x| <= 20: no near or far plane, no layer distances.
    const Plane planes[2] = {Plane(1, 0, 0, 20), Plane(-1, 0, 0, 20)};
    f.parameters.SetPlanes(planes, 2, ~(1u << 2), Vector3f(1, 2, 3), kCullPlanesOrthographic);
    EXPECT_EQ(2, f.parameters.planeCount);
    EXPECT_EQ(0, f.parameters.cullingType);
    EXPECT_TRUE(f.parameters.orthographic);
    EXPECT_FALSE(f.parameters.useOcclusion);
    EXPECT_EQ(Vector3f(1, 2, 3), f.parameters.position);
    // Nodes 0 and 1 lie at x = 0, between the new planes, and no depth limit is left. Node 3
    // begins at x = 29.5, beyond 20, and node 2 falls to the mask.
    EXPECT_EQ((std::vector<int32_t>{0, 1}), f.Cull());

    // Seven planes do not fit: the call is refused, the parameters stay.
    const Plane many[7] = {};
    ScopedLogCapture log;
    // The mask, position and occlusion option differ from the current ones, so a partly applied
    // call would show in the checks that follow.
    f.parameters.SetPlanes(many, 7, 0, Vector3f(0, 0, 0), kCullPlanesUseOcclusion);
    ASSERT_EQ(1u, log.Errors().size());
    EXPECT_NE(std::string::npos, log.Errors()[0].find("SceneCullingParameters::SetPlanes(): 7 planes (at most 6)"));
    EXPECT_EQ(2, f.parameters.planeCount);
    EXPECT_FALSE(f.parameters.useOcclusion);
}

TEST(SceneCullingTest, NodesSkippingBoundsPassPlanesAndLayerDistanceButNotTheMask)
{
    CullFixture f;
    f.Add(Vector3f(50, 0, 5)).flags |= kSceneNodeSkipBoundsCulling;      // 0 outside a plane
    f.Add(Vector3f(0, 0, 60), 1).flags |= kSceneNodeSkipBoundsCulling;   // 1 beyond its layer distance
    f.Add(Vector3f(0, 0, 5), 3).flags |= kSceneNodeSkipBoundsCulling;    // 2 layer outside the mask
    f.Add(Vector3f(0, 0, 5), 0, 3).flags |= kSceneNodeSkipBoundsCulling; // 3 shadows only
    f.Add(Vector3f(50, 0, 5));                                           // 4 unflagged, outside a plane
    f.Add(Vector3f(0, 0, 60), 1);                                        // 5 unflagged, beyond the distance
    f.parameters.layerMask = ~(1u << 3);
    f.parameters.layerFarDistances[1] = 20.0f;
    // Both distance modes must give the same list: the flag spares nodes 0 and 1 the box tests but
    // does not rescue node 2 from the mask or node 3 from its shadow mode.
    for (int32_t type : {1, 2})
    {
        f.parameters.cullingType = type;
        EXPECT_EQ((std::vector<int32_t>{0, 1}), f.Cull()) << "culling type " << type;
    }
}

TEST(SceneCullingTest, RangesAndWorkerCountsGiveTheSameLists)
{
    EXPECT_EQ(1u, SceneCullingRangeCount(100));
    CullFixture f;
    // With at least 256 nodes per range, 3000 nodes allow up to 11 ranges. Positions and layers
    // repeat with periods 40, 7 and 5, which mixes kept and culled nodes along the list.
    for (int i = 0; i < 3000; ++i)
        f.Add(Vector3f(static_cast<float>(i % 40) - 20.0f, 0, static_cast<float>(i % 7) * 20.0f), i % 5);
    f.parameters.layerMask = ~(1u << 4);
    // Runs before the job queue is created and serves as the reference for the run with four
    // workers.
    const std::vector<int32_t> inline0 = f.Cull();
    ASSERT_TRUE(CreateJobSystemQueue(4));
    const std::vector<int32_t> threaded = f.Cull();
    DestroyJobSystemQueue();
    EXPECT_EQ(inline0, threaded);
    // The same through a plain loop.
    std::vector<int32_t> expected;
    for (size_t i = 0; i < f.nodes.size(); ++i)
    {
        const AABB& b = f.bounds[i];
        // No y test is needed because every centre has y = 0. In x, a centre at 10 passes (9.5 <=
        // 10) and one at 11 fails (10.5); in z, 120 fails (119.5 > 100).
        const bool inside =
            std::fabs(b.m_Center.x) - 0.5f <= 10.0f && b.m_Center.z + 0.5f >= 0.0f && b.m_Center.z - 0.5f <= 100.0f;
        if (inside && f.nodes[i].layer != 4)
            expected.push_back(static_cast<int32_t>(i));
    }
    EXPECT_EQ(expected, threaded);
}

TEST(SceneCullingTest, SpheresAgainstPlanesSetOrClearOnlyTheirBit)
{
    // Two planes keeping x in [-10, 10].
    const Plane planes[] = {Plane(1, 0, 0, 10), Plane(-1, 0, 0, 10)};
    // Inside; touching from outside by its radius; outside; outside but not
    // in the range given.
    const float spheres[] = {0, 0, 0, 1, 11, 0, 0, 1, 20, 0, 0, 1, 30, 0, 0, 1};
    struct Case
    {
        const char* name;
        bool clearWhenOutside;
        uint8_t expected[4];
    };
    const Case cases[] = {
        {"Clearing", true, {0x83, 0x83, 0x03, 0x83}},
        {"Keeping", false, {0x83, 0x83, 0x83, 0x83}},
    };
    for (const Case& c : cases)
    {
        // The low bits 0x03 must survive both ways: setting gives 0x03 | 0x80 = 0x83, clearing
        // gives 0x83 & ~0x80 = 0x03. The fourth state lies past the end index 3 and must not
        // change.
        uint8_t states[4] = {0x03, 0x83, 0x83, 0x83};
        CullSpheresByPlanes(planes, 2, spheres, 0, 3, states, 0x80, c.clearWhenOutside);
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_EQ(c.expected[i], states[i]) << c.name << " sphere " << i;
    }
}

TEST(SceneCullingTest, EmptyListBoundsAreInverted)
{
    Vector3f mn, mx;
    // Null arrays are fine with a count of 0. The inverted result lets a later min/max merge take
    // over the first real box unchanged.
    ComputeNodeListBounds(nullptr, nullptr, 0, mn, mx);
    EXPECT_TRUE(std::isinf(mn.x) && mn.x > 0);
    EXPECT_TRUE(std::isinf(mx.z) && mx.z < 0);
}
} // namespace
