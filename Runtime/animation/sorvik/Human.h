#pragma once
// The human part of an avatar and the passes that put a HumanPose onto its
// skeleton: retargeting (muscles to bone rotations, the hips placed so the
// skeleton's body transform is the pose's root), the look-at and goal pass,
// and the twist distribution of the limbs. Blob records, built with the avatar
// data; every pass works on caller-owned poses, allocates nothing and reports
// nothing.
//
// Mapping: Hips, both upper legs, lower legs, feet, Spine, Head, both upper
// arms, lower arms and hands must be mapped (humanBoneIndex not -1); Chest,
// UpperChest, Neck, the shoulders, toes, eyes and Jaw may be -1.
#include <cstdint>

#include "Runtime/animation/sorvik/HumanPose.h"
#include "Runtime/animation/sorvik/Skeleton.h"

namespace sorvik
{
// Skeleton nodes of one hand's phalanges, finger-major (thumb proximal,
// intermediate, distal, then index …), -1 for a missing phalanx.
struct HandConstant
{
    static constexpr int32_t kPhalanxNodeCount = 15;
    int32_t m_HandBoneIndex[kPhalanxNodeCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

struct HumanConstant
{
    // Body transform of the reference pose; only its rotation is read.
    xform rootX;
    OffsetPtr<Skeleton> skeleton;
    // The reference local pose of that skeleton.
    OffsetPtr<SkeletonPose> skeletonPose;
    OffsetPtr<HandConstant> leftHand;
    OffsetPtr<HandConstant> rightHand;
    int32_t humanBoneIndex[kHumanBoneCount] = {};
    float humanBoneMass[kHumanBoneCount] = {};
    float scale = 1.0f;
    float armTwist = 1.0f;
    float forearmTwist = 1.0f;
    float upperLegTwist = 1.0f;
    float legTwist = 1.0f;
    float armStretch = 0.0f;
    float legStretch = 0.0f;
    bool hasLeftHand = false;
    bool hasRightHand = false;
    bool hasTDoF = false;
    // Sideways spacing of the feet that the avatar's foot goals keep.
    float footSpacing = 0.0f;
};

// ---- Human pose to skeleton pose -------------------------------------------------
// Places bodyPose (musclePose's muscles when given) in rootTransform onto the
// skeleton: work receives the transformed pose, local and global are written.
// Afterwards global no longer matches local; recompute it before use.
void HumanPoseToSkeletonPose(const HumanConstant& human, const HumanPose& bodyPose, const HumanPose* musclePose,
                             const xform& rootTransform, HumanPose& work, SkeletonPose& local, SkeletonPose& global);
// Centre of mass and body orientation of a global pose. A description whose
// masses sum to 0 has no centre of mass: the hips' position stands in.
xform BodyTransform(const HumanConstant& human, const SkeletonPose& global);
float4 BodyRotation(const HumanConstant& human, const SkeletonPose& global);
float3 BodyMassPoint(const HumanConstant& human, const SkeletonPose& global, int32_t bone);
// Moves the muscles of missing optional bones onto their neighbours.
void FoldMissingBoneMuscles(const HumanConstant& human, HumanPose& pose);
void HumanMusclesToLocal(const HumanConstant& human, const HumanPose& pose, SkeletonPose& local);
void BoneMusclesToLocal(const HumanConstant& human, const HumanPose& pose, SkeletonPose& local, int32_t bone);
void FingerMusclesToLocal(const HandConstant& hand, const Skeleton& skeleton, const HandPose& handPose,
                          SkeletonPose& local);
// Adds the translation values to their bones' local positions (global is
// used as scratch).
void ApplyTDoF(const HumanConstant& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global);

// ---- Look-at and goals -------------------------------------------------------------
// Bends local and global (valid on entry) towards pose's look-at target and
// goals; scratch is overwritten.
void HumanIKPass(const HumanConstant& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global,
                 SkeletonPose& scratch);
float4 LookAtRotation(const float3& pivot, const float3& origin, const float4& frame, const float3& axis,
                      const float3& target, const float4& weight);
void GoalRotationApply(const HumanConstant& human, const float4& desired, int32_t goal, SkeletonPose& local,
                       const SkeletonPose& global, SkeletonPose& scratch);
void TransferEndTwist(const HumanConstant& human, SkeletonPose& local, SkeletonPose& scratch, int32_t middleBone,
                      int32_t endBone, int32_t count, float threshold);
float3 GoalHintPosition(const HumanConstant& human, const SkeletonPose& global, int32_t goal);

// ---- Twist -------------------------------------------------------------------------
// Scales the twist of both arms' and legs' bones by the avatar's shares, the
// children keeping their orientation; global is scratch.
void TwistSolve(const HumanConstant& human, SkeletonPose& local, SkeletonPose& global);
void TwistSolveBone(const HumanConstant& human, SkeletonPose& local, SkeletonPose& global, int32_t bone, int32_t child,
                    const float4& share);
} // namespace sorvik
