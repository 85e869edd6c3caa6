/*
 * Exercises the pose functions on hand-made skeletons of one to four nodes: composing globals from
 * locals, recovering locals from globals, the affine variant, rotation under negative scale, and
 * lookups, index maps and copies between skeletons. A test builds a TestSkeleton from parent
 * indices, writes a few entries of its TestPose buffers and compares the results with values
 * worked out by hand. Those values hold only if entries a test leaves alone start out as identity
 * transforms.
 */
#include "Runtime/animation/sorvik/Skeleton.h"

#include <gtest/gtest.h>

#include "Runtime/animation/Tests/SorvikTestExpect.h"

using namespace sorvik;
using namespace sorvik_test;

namespace
{
TEST(SkeletonPoseTest, OneNodeSkeletonOnlyCopiesTheRoot)
{
    TestSkeleton one({-1});
    TestPose local(one.skeleton);
    TestPose global(one.skeleton);
    local[0].t = {1.0f, 2.0f, 3.0f, 0.0f};
    local[0].q = AxisAngle(0, 1, 0, 0.5f);
    SkeletonPoseComputeGlobal(one.skeleton, *local, *global);
    // Zero tolerance: the root has no parent to compose with, so it must come through unchanged,
    // not merely close.
    ExpectNear3(global[0].t, local[0].t, 0.0f);
    EXPECT_EQ(global[0].q.y, local[0].q.y);
    EXPECT_EQ((*global).m_X.size(), 1u);
}

TEST(SkeletonPoseTest, GlobalAndLocalConversionsRoundTripAndAgreeWithMatrices)
{
    // Nodes 1 and 3 hang on the root and node 2 on node 1, so the tree has both a chain and a
    // branch.
    TestSkeleton chain({-1, 0, 1, 0});
    TestPose local(chain.skeleton);
    TestPose global(chain.skeleton);
    TestPose back(chain.skeleton);
    local[0].t = {1.0f, 0.0f, 0.0f, 0.0f};
    local[0].q = AxisAngle(0, 0, 1, 0.7f);
    local[0].s = {2.0f, 2.0f, 2.0f, 0.0f};
    local[1].t = {0.0f, 1.0f, 0.0f, 0.0f};
    local[1].q = AxisAngle(1, 0, 0, 0.3f);
    // Under the root's scale of 2 this offset counts as 3 and node 1's offset of 1 as 2, the
    // literals used in expected.
    local[2].t = {0.0f, 0.0f, 1.5f, 0.0f};
    local[3].t = {0.5f, 0.0f, 0.0f, 0.0f};
    SkeletonPoseComputeGlobal(chain.skeleton, *local, *global);
    // Node 2: root scale 2 applies to both offsets below it.
    const float3 expected =
        local[0].t + QuatRotate(local[0].q, float3{0, 2, 0, 0} + QuatRotate(local[1].q, float3{0, 0, 3, 0}));
    ExpectNear3(global[2].t, expected, 1e-5f);

    // Node and stop are the same index, so a call fills one entry of back and the loop covers the
    // pose.
    for (int32_t node = 0; node < 4; ++node)
        SkeletonPoseComputeLocalNode(chain.skeleton, *global, *back, node, node);
    for (int32_t node = 0; node < 4; ++node)
    {
        ExpectNear3(back[node].t, local[node].t, 1e-5f);
        ExpectSameRotation(back[node].q, local[node].q, 1e-3f);
    }

    // Unlike TestPose, affine poses do not free themselves; they go back by hand to the allocator
    // that made them.
    memory::SorvikAllocator allocator(kMemAnimation);
    AffinePose* affineLocal = CreateAffinePose(chain.skeleton, allocator);
    AffinePose* affineGlobal = CreateAffinePose(chain.skeleton, allocator);
    SkeletonPoseToAffine(*local, *affineLocal);
    AffinePoseComputeGlobal(chain.skeleton, *affineLocal, *affineGlobal);
    const float4 t = affineGlobal->m_X[2].t;
    ExpectNear3({t.x, t.y, t.z, 0.0f}, expected, 1e-5f);
    DestroyAffinePose(affineLocal, allocator);
    DestroyAffinePose(affineGlobal, allocator);
}

TEST(SkeletonPoseTest, NodeConversionRecomputesOnlyTheChainBelowTheStopNode)
{
    TestSkeleton chain({-1, 0, 1});
    TestPose local(chain.skeleton);
    TestPose global(chain.skeleton);
    local[1].t = {0.0f, 1.0f, 0.0f, 0.0f};
    local[2].t = {0.0f, 1.0f, 0.0f, 0.0f};
    // Stale globals, deliberately not what the locals give.
    global[0].t = {5.0f, 0.0f, 0.0f, 0.0f};
    global[1].t = {5.0f, 0.0f, 0.0f, 0.0f};
    // Stopping at node 2 itself trusts the stored global of node 1: (5, 0, 0) + (0, 1, 0).
    SkeletonPoseComputeGlobalNode(chain.skeleton, *local, *global, 2, 2);
    ExpectNear3(global[2].t, {5.0f, 1.0f, 0.0f, 0.0f}, 1e-6f);
    // Stop at node 1: node 1 is recomposed from the stale root.
    SkeletonPoseComputeGlobalNode(chain.skeleton, *local, *global, 2, 1);
    // Node 1 becomes (5, 1, 0) first, then node 2 adds its own offset of 1.
    ExpectNear3(global[2].t, {5.0f, 2.0f, 0.0f, 0.0f}, 1e-6f);
    // No stop on the path: up to the root.
    SkeletonPoseComputeGlobalNode(chain.skeleton, *local, *global, 2, -5);
    // No node has index -5, so the root is also taken from its local, at the origin, and the stale
    // 5 disappears.
    ExpectNear3(global[2].t, {0.0f, 2.0f, 0.0f, 0.0f}, 1e-6f);
}

TEST(SkeletonPoseTest, CollapsedParentScaleIsNotDividedBy)
{
    TestSkeleton pair({-1, 0});
    TestPose global(pair.skeleton);
    TestPose local(pair.skeleton);
    // One axis is exactly zero, one nearly zero and one usable, so the guard is checked separately
    // for each axis.
    global[0].s = {0.0f, 1e-10f, 2.0f, 0.0f};
    global[1].t = {3.0f, 4.0f, 6.0f, 0.0f};
    global[1].s = {5.0f, 5.0f, 5.0f, 0.0f};
    SkeletonPoseComputeLocalNode(pair.skeleton, *global, *local, 1, 1);
    // Only z is divided, 6 / 2 = 3 for the offset and 5 / 2 = 2.5 for the scale; x and y pass
    // through undivided.
    ExpectNear3(local[1].t, {3.0f, 4.0f, 3.0f, 0.0f}, 1e-6f);
    ExpectNear3(local[1].s, {5.0f, 5.0f, 2.5f, 0.0f}, 1e-6f);
}

TEST(SkeletonPoseTest, GlobalRotationMirrorsBelowANegativelyScaledAncestor)
{
    TestSkeleton chain({-1, 0, 1});
    TestPose local(chain.skeleton);
    local[0].q = AxisAngle(1, 0, 0, 0.4f);
    local[1].q = AxisAngle(0, 1, 1, 0.6f);
    local[2].q = AxisAngle(1, 2, 3, 0.8f);
    const float4 product = QuatMul(local[0].q, QuatMul(local[1].q, local[2].q));
    ExpectSameRotation(SkeletonGlobalRotation(chain.skeleton, *local, 2), product, 1e-4f);

    local[1].s = {-1.0f, 1.0f, 1.0f, 0.0f};
    const float4 q2 = local[2].q;
    // Mirroring x reverses turns about y and z but keeps turns about x, hence the two sign
    // changes. Node 1's own rotation stays as it is, because its scale affects only what lies
    // below it.
    const float4 mirrored{q2.x, -q2.y, -q2.z, q2.w};
    ExpectSameRotation(SkeletonGlobalRotation(chain.skeleton, *local, 2),
                       QuatMul(local[0].q, QuatMul(local[1].q, mirrored)), 1e-4f);
}

TEST(SkeletonIndexTest, LookupsAndMapsBetweenSkeletons)
{
    TestSkeleton from({-1, 0, 0, 1});
    TestSkeleton to({-1, 0, 1});
    from.ids = {7, 8, 9, 10};
    // ID 9 appears twice on purpose: the lookup must return the lower index, 0 rather than 2.
    to.ids = {9, 7, 9};
    // Assigning to a vector may move its storage, so the skeleton's pointers are set again before
    // use.
    from.Link();
    to.Link();
    EXPECT_EQ(SkeletonFindNode(to.skeleton, 9), 0);
    EXPECT_EQ(SkeletonFindNode(to.skeleton, 42), -1);
    int32_t map[4];
    SkeletonBuildIndexMap(map, from.skeleton, to.skeleton);
    EXPECT_EQ(map[0], 1);
    EXPECT_EQ(map[1], -1);
    EXPECT_EQ(map[2], 0);
    EXPECT_EQ(map[3], -1);
    int32_t inverse[3];
    InvertIndexMap(inverse, map, from.skeleton, to.skeleton);
    // map[2] = 0 gives inverse[0] = 2, and map[0] = 1 gives inverse[1] = 0. No entry of map names
    // node 2, so it gets -1 even though its ID exists in from.
    EXPECT_EQ(inverse[0], 2);
    EXPECT_EQ(inverse[1], 0);
    EXPECT_EQ(inverse[2], -1);
}

TEST(SkeletonPoseTest, CopiesTakeTheSmallerCountOrTheGivenIndices)
{
    TestSkeleton big({-1, 0, 0});
    TestSkeleton small({-1, 0});
    TestPose a(big.skeleton);
    TestPose b(small.skeleton);
    a[1].t.x = 4.0f;
    a[2].t.x = 5.0f;
    SkeletonPoseCopy(*a, *b);
    EXPECT_EQ(b[1].t.x, 4.0f);
    const int32_t indices[2] = {2, 0};
    // The indices name destinations: b[0] goes to a[2], replacing the 5, and b[1] goes to a[0].
    SkeletonPoseCopyToIndices(*b, *a, 2, indices);
    EXPECT_EQ(a[0].t.x, 4.0f);
    EXPECT_EQ(a[2].t.x, 0.0f);
}
} // namespace
