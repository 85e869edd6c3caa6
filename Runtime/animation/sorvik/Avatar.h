#pragma once
// The avatar an animator evaluates against (its skeleton and poses and, for
// humanoids, the human description with the maps between human bones and
// skeleton nodes), the run-time blocks kept beside it (input, workspace,
// output, and the evaluation output playables evaluate into), and the
// routines of an avatar evaluation: the feet pivot and root motion of the
// avatar root, humanoid retargeting with the foot goals, IK and the skeleton
// write, the conversions between value arrays and skeleton poses, and the
// copy of a clip's sampled curves into value arrays.
//
// A generic avatar has no human; the empty avatar (every part null, root
// motion node -1) serves an animator without one. The humanoid routines do
// nothing for an avatar without a human whose skeleton has nodes. Everything
// is made through the caller's sorvik allocator; every destroy accepts null.
// One evaluation at a time uses one avatar's blocks.
#include <cstdint>

#include "Runtime/animation/sorvik/AnimationSet.h"
#include "Runtime/animation/sorvik/ClipSampling.h"
#include "Runtime/animation/sorvik/ControllerMemory.h"
#include "Runtime/animation/sorvik/Human.h"
#include "Runtime/animation/sorvik/RootMotion.h"
#include "Runtime/animation/sorvik/ValueArray.h"

namespace sorvik
{
struct alignas(16) AvatarConstant
{
    OffsetPtr<Skeleton> m_AvatarSkeleton;
    OffsetPtr<SkeletonPose> m_AvatarSkeletonPose;
    OffsetPtr<SkeletonPose> m_DefaultPose;
    // One name hash per skeleton node, matching flattened transforms.
    uint32_t m_SkeletonNameIDCount = 0;
    OffsetPtr<uint32_t> m_SkeletonNameIDArray;
    OffsetPtr<HumanConstant> m_Human;
    // Per bone of the human's skeleton the avatar node, -1 for none.
    uint32_t m_HumanSkeletonIndexCount = 0;
    OffsetPtr<int32_t> m_HumanSkeletonIndexArray;
    // Per avatar node the human skeleton's node, -1 for none.
    uint32_t m_HumanSkeletonReverseIndexCount = 0;
    OffsetPtr<int32_t> m_HumanSkeletonReverseIndexArray;
    int32_t m_RootMotionBoneIndex = -1;
    xform m_RootMotionBoneX;
    OffsetPtr<Skeleton> m_RootMotionSkeleton;
    OffsetPtr<SkeletonPose> m_RootMotionSkeletonPose;
    uint32_t m_RootMotionSkeletonIndexCount = 0;
    OffsetPtr<int32_t> m_RootMotionSkeletonIndexArray;
};

// The avatar has a human whose skeleton has nodes.
bool IsHuman(const AvatarConstant& avatar);

struct AvatarEvalInput
{
    float m_DeltaTime = 0.0f;
    // Target matching: -1 none, 0 the generic root, 1 the human root, 2..5 a
    // goal; the normalised time the target is taken at.
    int32_t m_TargetIndex = -1;
    float m_TargetNormalizedTime = 1.0f;
    float m_PivotFactor = 1.0f;
    uint8_t m_Reserved2 = 0;
    uint8_t m_SingleLayer = 0;
    uint8_t m_LinearVelocityBlending = 0;
    uint8_t m_FootIK = 0;
};

struct AvatarEvalOutput
{
    // Poses of the human's skeleton: A local, B global, C solved. Null unless
    // the avatar is human and has a skeleton.
    SkeletonPose* m_LocalPose = nullptr;
    SkeletonPose* m_GlobalPose = nullptr;
    SkeletonPose* m_SolvedPose = nullptr;
    xform m_RootX;
    uint8_t m_FirstWrite = 0;
    uint8_t m_PosePending = 0;
    uint8_t m_SkeletonPending = 0;
};

struct AvatarEvalWorkspace
{
    ValueArray* m_Values = nullptr;
    ValueArrayMask* m_ValueMask = nullptr;
    SkeletonPose* m_SkeletonPose = nullptr;
    AffinePose* m_GlobalMatrixPose = nullptr;
    RootMotionOutput* m_RootMotion = nullptr;
    HumanPose* m_HumanPose = nullptr;
    // The evaluated pose.
    HumanPose* m_SecondHumanPose = nullptr;
    int32_t m_Reserved = 0;
};

struct AnimationEvaluationOutput
{
    ValueArray* m_Values = nullptr;
    ValueArrayMask* m_ValueMask = nullptr;
    RootMotionOutput* m_RootMotion = nullptr;
    int32_t m_Reserved0 = 0;
    HumanPose* m_HumanPose = nullptr;
    HumanPose* m_SecondHumanPose = nullptr;
    int32_t m_Reserved1 = 0;
};

// Per avatar skeleton node the value indices (inside their typed arrays) that
// drive its position, rotation and scale; -1 where nothing does.
struct SkeletonValueIndices
{
    int32_t position = -1;
    int32_t rotation = -1;
    int32_t scale = -1;
};

struct SkeletonValueMap
{
    uint32_t count = 0;
    SkeletonValueIndices* entries = nullptr;
};

// Parts given belong to the caller. Null when the allocator is exhausted.
AvatarConstant* CreateAvatarConstant(const Skeleton* skeleton, const SkeletonPose* skeletonPose,
                                     const SkeletonPose* defaultPose, const HumanConstant* human,
                                     const Skeleton* rootMotionSkeleton, int32_t rootMotionNode,
                                     const xform& rootMotionNodeX, memory::Allocator& allocator);
// Frees the index arrays and the constant, not the parts it points at.
void DestroyAvatarConstant(AvatarConstant* avatar, memory::Allocator& allocator);

AvatarEvalInput* CreateAvatarEvalInput(const AvatarConstant& avatar, memory::Allocator& allocator);
void DestroyAvatarEvalInput(AvatarEvalInput* input, memory::Allocator& allocator);
AvatarEvalOutput* CreateAvatarEvalOutput(const AvatarConstant& avatar, memory::Allocator& allocator);
void DestroyAvatarEvalOutput(AvatarEvalOutput* output, memory::Allocator& allocator);
// With the hierarchy flag only the skeleton pose, for a human avatar with a
// skeleton; without it the skeleton and matrix poses of a non-empty skeleton.
// Human avatars get both human poses.
AvatarEvalWorkspace* CreateAvatarEvalWorkspace(const AvatarConstant& avatar, bool hierarchy,
                                               memory::Allocator& allocator);
void DestroyAvatarEvalWorkspace(AvatarEvalWorkspace* workspace, memory::Allocator& allocator);

// The value array and mask of the bound values, and a reset root motion
// record when asked for. False (nothing kept) when the allocator is exhausted.
bool PrepareWorkspaceBindings(AvatarEvalWorkspace& workspace, bool rootMotion, const ValueArrayConstant& values,
                              memory::Allocator& allocator);
void ResetWorkspaceBindings(AvatarEvalWorkspace& workspace, memory::Allocator& allocator);

AnimationEvaluationOutput* CreateAnimationEvaluationOutput(const ValueArrayConstant& values, bool rootMotion,
                                                           bool human, bool withoutSecondPose,
                                                           memory::Allocator& allocator);
void DestroyAnimationEvaluationOutput(AnimationEvaluationOutput* output, memory::Allocator& allocator);
// Nothing for an output without root motion record.
void ResetAnimationEvaluationOutput(AnimationEvaluationOutput& output, bool resetHumanPoses);
void CopyAnimationEvaluationOutput(const AnimationEvaluationOutput& source, AnimationEvaluationOutput& destination,
                                   bool copyAll, bool human, const HumanPoseMask& mask);

xform GetRootMotionDelta(const RootMotionOutput& motion);

// The root's step for the frame with the feet pivot kept planted.
void UpdateAvatarPivot(const AvatarConstant& avatar, const AvatarEvalInput& input, AvatarMemory& avatarMemory,
                       AvatarEvalOutput& output, AvatarEvalWorkspace& workspace);
void ApplyMotionToAvatarRoot(const AvatarConstant& avatar, const AvatarEvalInput& input,
                             const AvatarEvalWorkspace& workspace, AvatarMemory& avatarMemory);
void EvaluateHumanoid(const AvatarConstant& avatar, const AvatarEvalInput& input, AvatarEvalWorkspace& workspace,
                      const AvatarMemory& avatarMemory, AvatarEvalOutput& output, bool singleLayer);
void ApplyFootIKGoal(const AvatarConstant& avatar, AvatarEvalWorkspace& workspace, const AvatarMemory& avatarMemory,
                     int32_t goal);
void SolveHumanoidIK(const AvatarConstant& avatar, const AvatarEvalInput& input, AvatarEvalWorkspace& workspace,
                     AvatarMemory& avatarMemory, AvatarEvalOutput& output, bool firstWrite);
void WriteHumanoidSkeleton(const AvatarConstant& avatar, const AvatarEvalInput& input, AvatarEvalWorkspace& workspace,
                           const AvatarMemory& avatarMemory, AvatarEvalOutput& output);
// m_FirstEval stays set only while the delta time is 0.
void ClearFirstEvalOnStep(AvatarMemory& avatarMemory, float deltaTime);

// Nodes from firstNode on; with the node-to-human-bone indices, human bones
// are skipped.
void SkeletonPoseFromValues(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values,
                            const SkeletonValueMap& map, SkeletonPose& pose, const int32_t* humanBoneIndices,
                            int32_t firstNode);

// Degrees about x, y and z to a rotation, in one of the six orders (0..5).
float4 EulerToQuaternion(const float3& degrees, int32_t order);

// The clip's sampled values placed into the value array through the clip's
// slot maps, defaults elsewhere; the mask marks what the clip gave (the rest
// gets defaultsWritten). Object references index objectTable (count entries,
// stride int32s apart).
void SampledClipToValues(const ValueArray& defaults, const ClipMuscleConstant& clip, const ClipOutput& sampled,
                         const AnimationSetClip& map, const int32_t* objectTable, uint32_t objectCount,
                         uint32_t objectStride, ValueArray& values, ValueArrayMask& mask, bool defaultsWritten);
// The clip's start, stop and reference values of every masked value the clip
// animates; ints untouched.
void ClipStartStopToValues(const ClipMuscleConstant& clip, const AnimationSetClip& map, const ValueArrayMask& mask,
                           ValueArray& start, ValueArray& stop, ValueArray& reference);

// The chain from stopNode (exclusive) down to node; nodeMap gives the map
// entry and default pose entry of each chain node.
void SkeletonChainFromValues(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values,
                             const SkeletonValueMap& map, const int32_t* nodeMap, SkeletonPose& pose, int32_t node,
                             int32_t stopNode);
void ValuesFromSkeletonChain(const Skeleton& skeleton, const SkeletonPose& pose, const SkeletonValueMap& map,
                             const int32_t* nodeMap, ValueArray& values, int32_t node, int32_t stopNode);
void PoseToValues(const Skeleton& skeleton, const SkeletonPose& pose, const SkeletonValueMap& map, ValueArray& values);
} // namespace sorvik
