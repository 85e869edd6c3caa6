/*
 * Assembles a skeleton, its bone map, masses and reference pose from one table of offsets, and
 * supplies working poses for it. The fixture's constructor fills the nodes, attaches the axes,
 * creates the reference pose and links last, because the human description points at the fixture's
 * own members. The working poses refer to the fixture's skeleton, so the fixture must outlive
 * them. After writing to the local pose, a caller refreshes the global one before reading it.
 */
#pragma once
// A small humanoid for the human-pose tests and benchmarks.
#include <memory>
#include <vector>

#include "Runtime/animation/Tests/SorvikTestSkeleton.h"
#include "Runtime/animation/sorvik/Human.h"

namespace sorvik_test
{
// A small standing humanoid: node 0 is the skeleton root, node 1 the hips;
// every bone has axes of the default type with limits ±1 and identity frames.
struct HumanFixture
{
    struct NodeSpec
    {
        int32_t bone;
        // A bone index, except in the hips row, where it is not looked up.
        int32_t parent;
        float3 offset;
    };

    HumanFixture()
        : body({-1})
    {
        // A parent's row must come before its children's, since the loop below finds the parent's
        // node in the map filled so far. Offsets add up along the chain: the left foot stands at
        // 1.0 - 0.45 - 0.45 = 0.1.
        static const NodeSpec kNodes[] = {
            {kHips, 0, {0.0f, 1.0f, 0.0f, 0.0f}},
            {kLeftUpperLeg, kHips, {-0.1f, 0.0f, 0.0f, 0.0f}},
            {kLeftLowerLeg, kLeftUpperLeg, {0.0f, -0.45f, 0.02f, 0.0f}},
            {kLeftFoot, kLeftLowerLeg, {0.0f, -0.45f, -0.02f, 0.0f}},
            {kRightUpperLeg, kHips, {0.1f, 0.0f, 0.0f, 0.0f}},
            {kRightLowerLeg, kRightUpperLeg, {0.0f, -0.45f, 0.02f, 0.0f}},
            {kRightFoot, kRightLowerLeg, {0.0f, -0.45f, -0.02f, 0.0f}},
            {kSpine, kHips, {0.0f, 0.1f, 0.0f, 0.0f}},
            {kChest, kSpine, {0.0f, 0.15f, 0.0f, 0.0f}},
            {kUpperChest, kChest, {0.0f, 0.15f, 0.0f, 0.0f}},
            {kNeck, kUpperChest, {0.0f, 0.1f, 0.0f, 0.0f}},
            {kHead, kNeck, {0.0f, 0.1f, 0.0f, 0.0f}},
            {kLeftShoulder, kUpperChest, {-0.05f, 0.05f, 0.0f, 0.0f}},
            {kLeftUpperArm, kLeftShoulder, {-0.1f, 0.0f, 0.0f, 0.0f}},
            {kLeftLowerArm, kLeftUpperArm, {-0.3f, 0.0f, 0.0f, 0.0f}},
            {kLeftHand, kLeftLowerArm, {-0.25f, 0.0f, 0.0f, 0.0f}},
            {kRightShoulder, kUpperChest, {0.05f, 0.05f, 0.0f, 0.0f}},
            {kRightUpperArm, kRightShoulder, {0.1f, 0.0f, 0.0f, 0.0f}},
            {kRightLowerArm, kRightUpperArm, {0.3f, 0.0f, 0.0f, 0.0f}},
            {kRightHand, kRightLowerArm, {0.25f, 0.0f, 0.0f, 0.0f}},
            {kLeftEye, kHead, {-0.03f, 0.05f, 0.08f, 0.0f}},
            {kRightEye, kHead, {0.03f, 0.05f, 0.08f, 0.0f}},
        };
        // -1 marks a bone without a node; the jaw, which has no row, keeps it.
        for (int32_t& index : human.humanBoneIndex)
            index = -1;
        for (const NodeSpec& spec : kNodes)
        {
            const int32_t parentNode = spec.bone == kHips ? 0 : human.humanBoneIndex[spec.parent];
            // The index is read before the push, so the hips get 1, right after the root.
            const int32_t node = static_cast<int32_t>(body.nodes.size());
            body.nodes.push_back({parentNode, -1});
            body.ids.push_back(static_cast<uint32_t>(2000 + node));
            offsets.push_back(spec.offset);
            human.humanBoneIndex[spec.bone] = node;
            human.humanBoneMass[spec.bone] = 1.0f;
        }
        for (const NodeSpec& spec : kNodes)
        {
            Axes axes;
            axes.length = Length3(spec.offset);
            body.SetAxes(human.humanBoneIndex[spec.bone], axes);
        }
        reference = std::make_unique<TestPose>(body.skeleton);
        // The root has no offset, hence the shift by one: node 4, the left foot, uses offsets[3].
        for (size_t node = 1; node < body.nodes.size(); ++node)
            (*reference)[node].t = offsets[node - 1];
        Link();
    }
    // Takes the addresses of this object's skeleton and reference pose, so it is needed again once
    // either of them lives elsewhere.
    void Link()
    {
        body.Link();
        human.skeleton.Set(&body.skeleton);
        human.skeletonPose.Set(&**reference);
    }
    // Gives -1 for an unmapped bone, which must not be used as a pose index.
    int32_t Node(int32_t bone) const { return human.humanBoneIndex[bone]; }

    TestSkeleton body;
    std::vector<float3> offsets;
    std::unique_ptr<TestPose> reference;
    HumanConstant human;
};

// The skeleton in its reference pose, local and global.
struct HumanPoses
{
    explicit HumanPoses(HumanFixture& f)
        : local(f.body.skeleton)
        , global(f.body.skeleton)
        , scratch(f.body.skeleton)
        , skeleton(f.body.skeleton)
    {
        // The reference is copied, so a test can bend the local pose without changing the fixture.
        SkeletonPoseCopy(**f.reference, *local);
        Refresh();
    }
    // Rebuilds the global pose from the local one and overwrites what was there.
    void Refresh() { SkeletonPoseComputeGlobal(skeleton, *local, *global); }
    TestPose local;
    TestPose global;
    TestPose scratch;
    const Skeleton& skeleton;
};

} // namespace sorvik_test
