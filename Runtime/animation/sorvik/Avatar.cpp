/*
 * Creates and frees the records of an avatar evaluation and runs its steps. Sampled clip floats go
 * through a clip's slot maps into value arrays and masks, and from there into node poses. For a
 * human avatar, EvaluateHumanoid fills the local pose and foot requests, SolveHumanoidIK uses up
 * those requests, and WriteHumanoidSkeleton carries the result to the avatar's nodes, in that
 * order. These steps share the workspace and output, while AvatarMemory holds what must last until
 * the next evaluation. Creation collects failures and undoes a partial build through the matching
 * destroy function.
 */
#include "Runtime/animation/sorvik/Avatar.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Runtime/animation/sorvik/XformMath.h"

namespace sorvik
{
namespace
{
template <typename T>
T* NewRecord(memory::Allocator& allocator, size_t alignment = alignof(T))
{
    // The alignment argument can raise the type's own alignment but not lower it.
    void* memory = allocator.Allocate(sizeof(T), std::max(alignment, alignof(T)));
    return memory != nullptr ? new (memory) T() : nullptr;
}

void Free(void* pointer, memory::Allocator& allocator)
{
    // The null test lets callers pass members that were not allocated, as happens when a build
    // stops halfway.
    if (pointer != nullptr)
        allocator.Deallocate(pointer);
}

// count entries of -1; null for 0 (not a failure) or when exhausted.
int32_t* NewIndexArray(uint32_t count, memory::Allocator& allocator, bool& failed)
{
    if (count == 0)
        return nullptr;
    auto* indices = static_cast<int32_t*>(allocator.Allocate(sizeof(int32_t) * count, alignof(int32_t)));
    if (indices == nullptr)
    {
        // The flag is set here but not cleared on success, so one variable can gather the result
        // of several calls.
        failed = true;
        return nullptr;
    }
    std::fill(indices, indices + count, -1);
    return indices;
}

// A non-null result also promises a skeleton with at least one node, which is why callers use
// human->skeleton without another test.
const HumanConstant* HumanOf(const AvatarConstant& avatar)
{
    return IsHuman(avatar) ? avatar.m_Human.Get() : nullptr;
}

// Drops the weights but keeps goal transforms and hints, so ApplyFootIKGoal can still start from
// the goal transforms after a clear.
void ClearIKRequest(HumanPose& pose)
{
    for (HumanGoal& goal : pose.m_GoalArray)
    {
        goal.m_WeightT = 0.0f;
        goal.m_WeightR = 0.0f;
        goal.m_HintWeightT = 0.0f;
    }
    pose.m_LookAtWeight = float4{};
}

// A request exists as soon as one weight is above zero; negative weights do not count.
bool HasIKRequest(const HumanPose& pose)
{
    const float4& lookAt = pose.m_LookAtWeight;
    if (lookAt.x > 0.0f || lookAt.y > 0.0f || lookAt.z > 0.0f || lookAt.w > 0.0f)
        return true;
    for (size_t g = 0; g < HumanPose::kGoalCount; ++g)
    {
        const HumanGoal& goal = pose.m_GoalArray[g];
        if (goal.m_WeightT > 0.0f || goal.m_WeightR > 0.0f || goal.m_HintWeightT > 0.0f)
            return true;
    }
    return false;
}

// A zero divisor yields a zero vector, so a step with no elapsed time does not bring infinities
// into the velocity.
float3 Divide(const float3& v, float d)
{
    return d != 0.0f ? v * (1.0f / d) : float3{};
}

// Where a foot stood before this frame's motion, carried by it.
float3 MovedFootPosition(const float3& d, const float4& f, const xform& goal, const xform& footDelta)
{
    // Takes the foot's own delta back out of its goal, then applies the body's motion. With no
    // rotation and d at 0, a goal at x 1.0 and a foot delta of 0.2 give x 0.8.
    return d + QuatRotate(f, goal.t) +
           QuatRotate(QuatMul(f, goal.q), QuatRotate(QuatConj(footDelta.q), footDelta.t * -1.0f));
}

// Index i of a typed array, or null outside it.
template <typename T>
T* At(const BlobArray<T>& array, int32_t index)
{
    // Callers use -1 for a missing slot, so a null result is an ordinary outcome that they test
    // for.
    return index >= 0 && static_cast<uint32_t>(index) < array.size() ? &array[static_cast<uint32_t>(index)] : nullptr;
}

// Each part falls back by itself: a node with just a rotation slot takes q from the values and
// keeps t and s of the fallback.
void NodeFromValues(const ValueArray& values, const SkeletonValueIndices& entry, const xform& fallback, xform& out)
{
    const float3* position = At(values.m_PositionValues, entry.position);
    const float4* rotation = At(values.m_QuaternionValues, entry.rotation);
    const float3* scale = At(values.m_ScaleValues, entry.scale);
    out.t = position != nullptr ? *position : fallback.t;
    out.q = rotation != nullptr ? *rotation : fallback.q;
    out.s = scale != nullptr ? *scale : fallback.s;
}

// The reverse of NodeFromValues. A part without a slot is dropped, and the values of other slots
// stay as they are.
void NodeToValues(const xform& x, const SkeletonValueIndices& entry, ValueArray& values)
{
    if (float3* position = At(values.m_PositionValues, entry.position))
        *position = x.t;
    if (float4* rotation = At(values.m_QuaternionValues, entry.rotation))
        *rotation = x.q;
    if (float3* scale = At(values.m_ScaleValues, entry.scale))
        *scale = x.s;
}

const SkeletonValueIndices* MapEntry(const SkeletonValueMap& map, int32_t node)
{
    return node >= 0 && static_cast<uint32_t>(node) < map.count && map.entries != nullptr ? &map.entries[node]
                                                                                          : nullptr;
}

int32_t ParentOf(const Skeleton& skeleton, int32_t node)
{
    // There is no range check here, so the node must have passed ValidNode first.
    return skeleton.nodes.Get()[node].parentIndex;
}

bool ValidNode(const Skeleton& skeleton, int32_t node)
{
    return node >= 0 && static_cast<uint32_t>(node) < skeleton.nodeCount;
}

// Reads the sampled floats at offset (count of them) through a slot map entry.
struct SampledReader
{
    const ClipOutput& sampled;

    bool Has(int32_t offset, uint32_t count) const
    {
        // The sum is made in 64 bits so that it cannot wrap. Offset 5 with count 3 reads values 5
        // to 7 and needs m_Count to be at least 8.
        return offset >= 0 && sampled.m_Values != nullptr && static_cast<uint64_t>(offset) + count <= sampled.m_Count;
    }
    // Reads without a check; call Has for the whole group of values first.
    float operator[](int32_t i) const { return sampled.m_Values[i]; }
};

int16_t SlotOf(const int16_t* map, uint32_t index)
{
    // A missing map reads as -1 for every slot, the same as a clip that does not feed it. The
    // index is not checked, so a map that is present must cover the slots asked for.
    return map != nullptr ? map[index] : int16_t{-1};
}

int32_t EulerOrder(const int16_t* orders, uint32_t index)
{
    // A missing or out-of-range order becomes 0, which keeps the result inside the six rows of the
    // sign table in EulerToQuaternion.
    const int32_t order = orders != nullptr ? orders[index] : 0;
    return order >= 0 && order <= 5 ? order : 0;
}

// The value at offset of a per-value float source (start, stop or reference).
template <typename TRead>
struct PerValueReader
{
    uint32_t count;
    TRead read;
    bool Has(int32_t offset, uint32_t n) const { return offset >= 0 && static_cast<uint64_t>(offset) + n <= count; }
};

// Writes a slot only when the mask marks it and the clip feeds it; other slots keep what out held
// before. The source is a callable, so the same loops serve the start, stop and reference values.
template <typename TReader>
void StartStopInto(const AnimationSetClip& map, const ValueArrayMask& mask, const TReader& reader, ValueArray& out)
{
    for (uint32_t i = 0; i < out.m_PositionValues.size() && i < mask.m_PositionValues.size(); ++i)
    {
        const int32_t o = SlotOf(map.m_PositionMap, i);
        if (mask.m_PositionValues[i] != 0 && reader.Has(o, 3))
            out.m_PositionValues[i] = {reader.read(o), reader.read(o + 1), reader.read(o + 2), 0.0f};
    }
    for (uint32_t i = 0; i < out.m_ScaleValues.size() && i < mask.m_ScaleValues.size(); ++i)
    {
        const int32_t o = SlotOf(map.m_ScaleMap, i);
        if (mask.m_ScaleValues[i] != 0 && reader.Has(o, 3))
            out.m_ScaleValues[i] = {reader.read(o), reader.read(o + 1), reader.read(o + 2), 0.0f};
    }
    for (uint32_t i = 0; i < out.m_QuaternionValues.size() && i < mask.m_QuaternionValues.size(); ++i)
    {
        if (mask.m_QuaternionValues[i] == 0)
            continue;
        const int32_t o = SlotOf(map.m_RotationMap, i);
        const int32_t e = SlotOf(map.m_EulerMap, i);
        // A quaternion curve wins over an Euler curve for the same slot. The first takes four
        // consecutive values, the second three plus the slot's rotation order.
        if (reader.Has(o, 4))
            out.m_QuaternionValues[i] = {reader.read(o), reader.read(o + 1), reader.read(o + 2), reader.read(o + 3)};
        else if (reader.Has(e, 3))
            out.m_QuaternionValues[i] = EulerToQuaternion(
                {reader.read(e), reader.read(e + 1), reader.read(e + 2), 0.0f}, EulerOrder(map.m_EulerOrderMap, i));
    }
    for (uint32_t i = 0; i < out.m_FloatValues.size() && i < mask.m_FloatValues.size(); ++i)
    {
        const int32_t o = SlotOf(map.m_FloatMap, i);
        if (mask.m_FloatValues[i] != 0 && reader.Has(o, 1))
            out.m_FloatValues[i] = reader.read(o);
    }
}
} // namespace

// A human record alone is not enough: without a skeleton, or with one of zero nodes, the avatar
// counts as not human.
bool IsHuman(const AvatarConstant& avatar)
{
    const HumanConstant* human = avatar.m_Human.Get();
    return human != nullptr && human->skeleton.Get() != nullptr && human->skeleton->nodeCount > 0;
}

// The record points at the caller's skeletons, poses and human data, so these must outlive it. It
// owns just the index arrays allocated here.
AvatarConstant* CreateAvatarConstant(const Skeleton* skeleton, const SkeletonPose* skeletonPose,
                                     const SkeletonPose* defaultPose, const HumanConstant* human,
                                     const Skeleton* rootMotionSkeleton, int32_t rootMotionNode,
                                     const xform& rootMotionNodeX, memory::Allocator& allocator)
{
    auto* avatar = NewRecord<AvatarConstant>(allocator, 16);
    if (avatar == nullptr)
        return nullptr;
    avatar->m_AvatarSkeleton.Set(const_cast<Skeleton*>(skeleton));
    avatar->m_AvatarSkeletonPose.Set(const_cast<SkeletonPose*>(skeletonPose));
    avatar->m_DefaultPose.Set(const_cast<SkeletonPose*>(defaultPose));
    avatar->m_Human.Set(const_cast<HumanConstant*>(human));
    avatar->m_RootMotionSkeleton.Set(const_cast<Skeleton*>(rootMotionSkeleton));
    avatar->m_RootMotionBoneIndex = rootMotionNode;
    avatar->m_RootMotionBoneX = rootMotionNodeX;

    bool failed = false;
    const Skeleton* humanSkeleton = human != nullptr ? human->skeleton.Get() : nullptr;
    if (humanSkeleton != nullptr)
    {
        const uint32_t humanNodes = humanSkeleton->nodeCount;
        // Without an avatar skeleton the count is 0 and toBone stays null without counting as a
        // failure. A non-null toBone therefore implies a skeleton, which the inversion below
        // dereferences.
        const uint32_t avatarNodes = skeleton != nullptr ? skeleton->nodeCount : 0;
        int32_t* toNode = NewIndexArray(humanNodes, allocator, failed);
        int32_t* toBone = NewIndexArray(avatarNodes, allocator, failed);
        if (toNode != nullptr && skeleton != nullptr)
            SkeletonBuildIndexMap(toNode, *humanSkeleton, *skeleton);
        if (toNode != nullptr && toBone != nullptr)
            InvertIndexMap(toBone, toNode, *humanSkeleton, *skeleton);
        avatar->m_HumanSkeletonIndexArray.Set(toNode);
        // The count is 0 whenever the array is null, so a loop bounded by the count does not touch
        // a missing array.
        avatar->m_HumanSkeletonIndexCount = toNode != nullptr ? humanNodes : 0;
        avatar->m_HumanSkeletonReverseIndexArray.Set(toBone);
        avatar->m_HumanSkeletonReverseIndexCount = toBone != nullptr ? avatarNodes : 0;
    }
    else if (human == nullptr && rootMotionNode != -1 && rootMotionSkeleton != nullptr)
    {
        // This map is built only for an avatar with no human record at all and with a root motion
        // node other than -1. It leads from root motion nodes to avatar nodes.
        int32_t* toNode = NewIndexArray(rootMotionSkeleton->nodeCount, allocator, failed);
        if (toNode != nullptr && skeleton != nullptr)
            SkeletonBuildIndexMap(toNode, *rootMotionSkeleton, *skeleton);
        avatar->m_RootMotionSkeletonIndexArray.Set(toNode);
        avatar->m_RootMotionSkeletonIndexCount = toNode != nullptr ? rootMotionSkeleton->nodeCount : 0;
    }
    // Failure is handled after the pointers are stored in the record, so that the destroy call
    // finds and frees whichever array did succeed.
    if (failed)
    {
        DestroyAvatarConstant(avatar, allocator);
        return nullptr;
    }
    return avatar;
}

// Frees the index arrays and the record but not the skeletons, poses and human data it points at,
// as those came from the caller.
void DestroyAvatarConstant(AvatarConstant* avatar, memory::Allocator& allocator)
{
    if (avatar == nullptr)
        return;
    Free(avatar->m_HumanSkeletonIndexArray.Get(), allocator);
    Free(avatar->m_HumanSkeletonReverseIndexArray.Get(), allocator);
    Free(avatar->m_RootMotionSkeletonIndexArray.Get(), allocator);
    allocator.Deallocate(avatar);
}

AvatarEvalInput* CreateAvatarEvalInput(const AvatarConstant&, memory::Allocator& allocator)
{
    return NewRecord<AvatarEvalInput>(allocator);
}

void DestroyAvatarEvalInput(AvatarEvalInput* input, memory::Allocator& allocator)
{
    Free(input, allocator);
}

AvatarEvalOutput* CreateAvatarEvalOutput(const AvatarConstant& avatar, memory::Allocator& allocator)
{
    auto* output = NewRecord<AvatarEvalOutput>(allocator);
    if (output == nullptr)
        return nullptr;
    // The three poses are sized by the human skeleton, not the avatar's. For other avatars they
    // stay null, and the humanoid steps return early when they find them so.
    if (IsHuman(avatar) && avatar.m_AvatarSkeleton.Get() != nullptr)
    {
        const Skeleton& humanSkeleton = *avatar.m_Human->skeleton;
        output->m_LocalPose = CreateSkeletonPose(humanSkeleton, allocator);
        output->m_GlobalPose = CreateSkeletonPose(humanSkeleton, allocator);
        output->m_SolvedPose = CreateSkeletonPose(humanSkeleton, allocator);
        if (output->m_LocalPose == nullptr || output->m_GlobalPose == nullptr || output->m_SolvedPose == nullptr)
        {
            DestroyAvatarEvalOutput(output, allocator);
            return nullptr;
        }
    }
    return output;
}

void DestroyAvatarEvalOutput(AvatarEvalOutput* output, memory::Allocator& allocator)
{
    if (output == nullptr)
        return;
    DestroySkeletonPose(output->m_LocalPose, allocator);
    DestroySkeletonPose(output->m_GlobalPose, allocator);
    DestroySkeletonPose(output->m_SolvedPose, allocator);
    allocator.Deallocate(output);
}

AvatarEvalWorkspace* CreateAvatarEvalWorkspace(const AvatarConstant& avatar, bool hierarchy,
                                               memory::Allocator& allocator)
{
    auto* workspace = NewRecord<AvatarEvalWorkspace>(allocator);
    if (workspace == nullptr)
        return nullptr;
    const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    const bool human = IsHuman(avatar);
    bool failed = false;
    // With hierarchy set, a non-human avatar gets no pose and a human one gets the skeleton pose
    // alone. Without hierarchy both kinds also get the matrix pose.
    if (skeleton != nullptr && skeleton->nodeCount > 0 && (!hierarchy || human))
    {
        workspace->m_SkeletonPose = CreateSkeletonPose(*skeleton, allocator);
        failed |= workspace->m_SkeletonPose == nullptr;
        if (!hierarchy)
        {
            workspace->m_GlobalMatrixPose = CreateAffinePose(*skeleton, allocator);
            failed |= workspace->m_GlobalMatrixPose == nullptr;
        }
    }
    if (human)
    {
        workspace->m_HumanPose = NewRecord<HumanPose>(allocator);
        workspace->m_SecondHumanPose = NewRecord<HumanPose>(allocator);
        failed |= workspace->m_HumanPose == nullptr || workspace->m_SecondHumanPose == nullptr;
    }
    if (failed)
    {
        DestroyAvatarEvalWorkspace(workspace, allocator);
        return nullptr;
    }
    return workspace;
}

void DestroyAvatarEvalWorkspace(AvatarEvalWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    // The bindings are freed with the allocator given here, so PrepareWorkspaceBindings must have
    // been called with the same one.
    ResetWorkspaceBindings(*workspace, allocator);
    DestroySkeletonPose(workspace->m_SkeletonPose, allocator);
    DestroyAffinePose(workspace->m_GlobalMatrixPose, allocator);
    Free(workspace->m_HumanPose, allocator);
    Free(workspace->m_SecondHumanPose, allocator);
    allocator.Deallocate(workspace);
}

bool PrepareWorkspaceBindings(AvatarEvalWorkspace& workspace, bool rootMotion, const ValueArrayConstant& values,
                              memory::Allocator& allocator)
{
    // Earlier bindings go first, so the workspace can be prepared again for another value layout
    // without leaking the old arrays.
    ResetWorkspaceBindings(workspace, allocator);
    if (rootMotion)
        workspace.m_RootMotion = NewRecord<RootMotionOutput>(allocator);
    workspace.m_Values = CreateValueArray(values, allocator);
    workspace.m_ValueMask = CreateValueArrayMask(values, allocator);
    // A null root motion record is a failure only if one was asked for. On failure all three
    // bindings are dropped, so the workspace is not left half bound.
    if ((rootMotion && workspace.m_RootMotion == nullptr) || workspace.m_Values == nullptr ||
        workspace.m_ValueMask == nullptr)
    {
        ResetWorkspaceBindings(workspace, allocator);
        return false;
    }
    return true;
}

void ResetWorkspaceBindings(AvatarEvalWorkspace& workspace, memory::Allocator& allocator)
{
    Free(workspace.m_RootMotion, allocator);
    DestroyValueArray(workspace.m_Values, allocator);
    DestroyValueArrayMask(workspace.m_ValueMask, allocator);
    // The workspace lives on after this call, so the pointers are nulled to keep a second reset or
    // the final destroy from freeing them again.
    workspace.m_RootMotion = nullptr;
    workspace.m_Values = nullptr;
    workspace.m_ValueMask = nullptr;
}

AnimationEvaluationOutput* CreateAnimationEvaluationOutput(const ValueArrayConstant& values, bool rootMotion,
                                                           bool human, bool withoutSecondPose,
                                                           memory::Allocator& allocator)
{
    auto* output = NewRecord<AnimationEvaluationOutput>(allocator);
    if (output == nullptr)
        return nullptr;
    output->m_Values = CreateValueArray(values, allocator);
    output->m_ValueMask = CreateValueArrayMask(values, allocator);
    bool failed = output->m_Values == nullptr || output->m_ValueMask == nullptr;
    // A human output gets a root motion record even when rootMotion is false;
    // ResetAnimationEvaluationOutput depends on that.
    if (rootMotion || human)
    {
        output->m_RootMotion = NewRecord<RootMotionOutput>(allocator);
        failed |= output->m_RootMotion == nullptr;
    }
    if (human)
    {
        output->m_HumanPose = NewRecord<HumanPose>(allocator);
        failed |= output->m_HumanPose == nullptr;
        // The second pose may be left out on purpose. Code that uses it has to test for null, as
        // the reset and copy functions below do.
        if (!withoutSecondPose)
        {
            output->m_SecondHumanPose = NewRecord<HumanPose>(allocator);
            failed |= output->m_SecondHumanPose == nullptr;
        }
    }
    if (failed)
    {
        DestroyAnimationEvaluationOutput(output, allocator);
        return nullptr;
    }
    return output;
}

void DestroyAnimationEvaluationOutput(AnimationEvaluationOutput* output, memory::Allocator& allocator)
{
    if (output == nullptr)
        return;
    DestroyValueArray(output->m_Values, allocator);
    DestroyValueArrayMask(output->m_ValueMask, allocator);
    Free(output->m_RootMotion, allocator);
    Free(output->m_HumanPose, allocator);
    Free(output->m_SecondHumanPose, allocator);
    allocator.Deallocate(output);
}

void ResetAnimationEvaluationOutput(AnimationEvaluationOutput& output, bool resetHumanPoses)
{
    // Human poses are created only together with a root motion record, so leaving here does not
    // pass over a pose that needed a reset.
    if (output.m_RootMotion == nullptr)
        return;
    ResetRootMotionOutput(*output.m_RootMotion);
    if (resetHumanPoses)
    {
        if (output.m_HumanPose != nullptr)
            HumanPoseReset(*output.m_HumanPose);
        if (output.m_SecondHumanPose != nullptr)
            HumanPoseReset(*output.m_SecondHumanPose);
    }
    output.m_Reserved0 = 0;
    output.m_Reserved1 = 0;
}

void CopyAnimationEvaluationOutput(const AnimationEvaluationOutput& source, AnimationEvaluationOutput& destination,
                                   bool copyAll, bool human, const HumanPoseMask& mask)
{
    // Each part is copied only if both sides have it. Mind the argument order: this copy is given
    // the source first, while the mask, root motion and human pose copies are given the
    // destination first.
    if (source.m_Values != nullptr && destination.m_Values != nullptr)
        ValueArrayCopy(*source.m_Values, *destination.m_Values);
    if (source.m_ValueMask != nullptr && destination.m_ValueMask != nullptr)
        CopyValueArrayMask(*destination.m_ValueMask, *source.m_ValueMask);
    if (source.m_RootMotion != nullptr && destination.m_RootMotion != nullptr)
        CopyRootMotionOutput(*destination.m_RootMotion, *source.m_RootMotion, copyAll, human, mask);
    if (!human)
        return;
    if (source.m_HumanPose != nullptr && destination.m_HumanPose != nullptr)
        HumanPoseCopyMasked(*destination.m_HumanPose, *source.m_HumanPose, mask);
    if (source.m_SecondHumanPose != nullptr && destination.m_SecondHumanPose != nullptr)
        HumanPoseCopyMasked(*destination.m_SecondHumanPose, *source.m_SecondHumanPose, mask);
}

xform GetRootMotionDelta(const RootMotionOutput& motion)
{
    xform delta;
    delta.t = RootMotionDeltaPosition(motion);
    delta.q = RootMotionDeltaRotation(motion);
    // Unit scale means that composing the delta with another transform leaves that transform's
    // scale unchanged.
    delta.s = {1.0f, 1.0f, 1.0f, 1.0f};
    return delta;
}

// Shifts this step's motion so that the point between the feet tends to stay where the last call
// left it, then stores the new pivot and the resulting root. AvatarMemory's root is read but not
// moved.
void UpdateAvatarPivot(const AvatarConstant& avatar, const AvatarEvalInput& input, AvatarMemory& avatarMemory,
                       AvatarEvalOutput& output, AvatarEvalWorkspace& workspace)
{
    const HumanConstant* human = HumanOf(avatar);
    if (human == nullptr || workspace.m_RootMotion == nullptr || workspace.m_SecondHumanPose == nullptr)
        return;
    RootMotionOutput& motion = *workspace.m_RootMotion;
    const HumanPose& pose = *workspace.m_SecondHumanPose;
    const float dt = motion.deltaTime;
    float3 d = RootMotionDeltaPosition(motion);
    const float4 f = RootMotionDeltaRotation(motion);
    // With no elapsed time both speeds are 0, which leads to the neutral pivot weight of 0.5
    // further down.
    const float leftSpeed = dt != 0.0f ? Length3(motion.leftFootDeltaX.t) / dt : 0.0f;
    const float rightSpeed = dt != 0.0f ? Length3(motion.rightFootDeltaX.t) / dt : 0.0f;
    const xform& leftGoal = pose.m_GoalArray[0].m_X;
    const xform& rightGoal = pose.m_GoalArray[1].m_X;

    // On the first evaluation there is no pivot from an earlier call to compare with, so the
    // correction is left out.
    if (!avatarMemory.m_FirstEval)
    {
        const float3 left = MovedFootPosition(d, f, leftGoal, motion.leftFootDeltaX);
        const float3 right = MovedFootPosition(d, f, rightGoal, motion.rightFootDeltaX);
        // This needs the weight stored by the previous call, to match the stored pivot, so it must
        // run before the new weight is written.
        const float3 planted = left + (right - left) * avatarMemory.m_PivotWeight;
        float3 correction = AsFloat3(avatarMemory.m_Pivot) - planted;
        const float k = input.m_PivotFactor * motion.horizontalMotionWeight;
        // The y part is dropped so that the correction works on the horizontal plane before it is
        // rotated. With k at 0.5, a stored pivot at x 1.0 and a planted point at x 0.8 give a
        // shift of 0.1.
        correction = {correction.x * k, 0.0f, correction.z * k, 0.0f};
        d = d + QuatRotate(f, correction);
        // The velocity is rebuilt from the corrected displacement, so that readers of
        // motion.velocity see the same movement as the root below.
        const float3 velocity = Divide(d, dt);
        motion.velocity = {velocity.x, velocity.y, velocity.z, 0.0f};
    }

    float pivotWeight = 0.5f;
    const float speedSum = leftSpeed + rightSpeed;
    if (speedSum > 0.0f)
    {
        // The pivot leans to the slower foot. Speeds of 1 left and 3 right give w 0.25, and at
        // full horizontal weight the pivot lies a quarter of the way from left to right. At weight
        // 0 it stays in the middle.
        const float w = std::clamp(leftSpeed / speedSum, 0.0f, 1.0f);
        pivotWeight = 0.5f + (w - 0.5f) * motion.horizontalMotionWeight;
    }
    avatarMemory.m_PivotWeight = pivotWeight;
    const float3 pivot = leftGoal.t + (rightGoal.t - leftGoal.t) * pivotWeight;
    avatarMemory.m_Pivot = {pivot.x, pivot.y, pivot.z, 0.0f};

    const xform& root = avatarMemory.m_AvatarX;
    // The displacement is scaled by the human size, then by the root's scale per axis, and is
    // turned into the root's orientation last. ApplyMotionToAvatarRoot uses the same order, and
    // the two should stay alike.
    output.m_RootX.t = root.t + QuatRotate(root.q, Mul(d * human->scale, root.s));
    output.m_RootX.q = QuatMul(root.q, f);
    output.m_RootX.s = root.s;
}

// Advances the stored root by the motion of one step. The change adds up, so a second call with
// the same motion moves the avatar twice.
void ApplyMotionToAvatarRoot(const AvatarConstant& avatar, const AvatarEvalInput&, const AvatarEvalWorkspace& workspace,
                             AvatarMemory& avatarMemory)
{
    if (workspace.m_RootMotion == nullptr)
        return;
    const RootMotionOutput& motion = *workspace.m_RootMotion;
    float3 d = RootMotionDeltaPosition(motion);
    if (const HumanConstant* human = HumanOf(avatar))
        d = d * human->scale;
    xform& root = avatarMemory.m_AvatarX;
    d = Mul(d, root.s);
    // The displacement is expressed in the orientation before the step, so the position has to be
    // updated before the rotation.
    root.t = root.t + QuatRotate(root.q, d);
    root.q = QuatMul(root.q, RootMotionDeltaRotation(motion));
}

void EvaluateHumanoid(const AvatarConstant& avatar, const AvatarEvalInput& input, AvatarEvalWorkspace& workspace,
                      const AvatarMemory& avatarMemory, AvatarEvalOutput& output, bool singleLayer)
{
    const HumanConstant* human = HumanOf(avatar);
    if (human == nullptr || workspace.m_HumanPose == nullptr || workspace.m_SecondHumanPose == nullptr ||
        output.m_LocalPose == nullptr || output.m_GlobalPose == nullptr)
        return;
    HumanPose& first = *workspace.m_HumanPose;
    HumanPose& second = *workspace.m_SecondHumanPose;
    HumanPose reference;
    // With a single layer no separate reference pose is passed on. Otherwise the reference is a
    // copy by value, so that it does not alias second, which goes into the same call.
    if (singleLayer)
        HumanPoseCopy(first, second, false);
    else
        reference = second;
    HumanPoseToSkeletonPose(*human, first, singleLayer ? nullptr : &reference, avatarMemory.m_AvatarX, second,
                            *output.m_LocalPose, *output.m_GlobalPose);
    // The clear must come before the foot goals: ApplyFootIKGoal sets weights to 1, and clearing
    // afterwards would wipe them. SolveHumanoidIK later finds these weights and runs its pass.
    ClearIKRequest(second);
    if (input.m_FootIK != 0)
    {
        ApplyFootIKGoal(avatar, workspace, avatarMemory, 0);
        ApplyFootIKGoal(avatar, workspace, avatarMemory, 1);
    }
}

// Requests full position and rotation weight for one foot, 0 being the left and 1 the right, and
// moves its goal sideways. The offset is added to the goal in place, so calling this twice on the
// same pose shifts it twice.
void ApplyFootIKGoal(const AvatarConstant& avatar, AvatarEvalWorkspace& workspace, const AvatarMemory& avatarMemory,
                     int32_t goal)
{
    const HumanConstant* human = HumanOf(avatar);
    if (human == nullptr || workspace.m_SecondHumanPose == nullptr || (goal != 0 && goal != 1))
        return;
    HumanGoal& foot = workspace.m_SecondHumanPose->m_GoalArray[goal];
    foot.m_WeightT = 1.0f;
    foot.m_WeightR = 1.0f;
    const float side = goal == 0 ? -1.0f : 1.0f;
    // The two feet move in opposite directions along their own z axis. With no rotation, a spacing
    // of 0.1 and scale 1, the left goal moves by -0.1 and the right by 0.1.
    float3 offset = QuatRotate(foot.m_X.q, {0.0f, 0.0f, side * human->footSpacing * human->scale, 0.0f});
    // Cleared after the rotation, so that a tilted foot does not raise or lower its goal.
    offset.y = 0.0f;
    foot.m_X.t = foot.m_X.t + Mul(offset, avatarMemory.m_AvatarX.s);
}

void SolveHumanoidIK(const AvatarConstant& avatar, const AvatarEvalInput&, AvatarEvalWorkspace& workspace,
                     AvatarMemory& avatarMemory, AvatarEvalOutput& output, bool firstWrite)
{
    const HumanConstant* human = HumanOf(avatar);
    if (human == nullptr || workspace.m_SecondHumanPose == nullptr || output.m_LocalPose == nullptr ||
        output.m_GlobalPose == nullptr || output.m_SolvedPose == nullptr || output.m_LocalPose->m_X.empty())
        return;
    HumanPose& pose = *workspace.m_SecondHumanPose;
    const Skeleton& skeleton = *human->skeleton;
    // Read before anything else, because the weights are cleared at the end of this function.
    const bool active = HasIKRequest(pose);
    // The root is written even when no IK runs, since WriteHumanoidSkeleton starts from this local
    // pose in either case. It also has to precede the global pass, which builds on node 0.
    output.m_LocalPose->m_X[0] = pose.m_RootX;
    if (active || firstWrite)
    {
        SkeletonPoseComputeGlobal(skeleton, *output.m_LocalPose, *output.m_GlobalPose);
        // Hint positions are taken from the pose before IK changes it, and they are in place
        // before the pass below gets the goals.
        if (firstWrite)
            for (int32_t g = 0; g < static_cast<int32_t>(HumanPose::kGoalCount); ++g)
                pose.m_GoalArray[g].m_HintT = GoalHintPosition(*human, *output.m_GlobalPose, g);
        if (active)
            HumanIKPass(*human, pose, *output.m_LocalPose, *output.m_GlobalPose, *output.m_SolvedPose);
    }
    // What is remembered are the goal transforms, also on calls where no IK pass ran.
    avatarMemory.m_LeftFootX = pose.m_GoalArray[0].m_X;
    avatarMemory.m_RightFootX = pose.m_GoalArray[1].m_X;
    // The request is used up here, so the next evaluation starts without weights unless something
    // sets them again.
    ClearIKRequest(pose);
}

void WriteHumanoidSkeleton(const AvatarConstant& avatar, const AvatarEvalInput&, AvatarEvalWorkspace& workspace,
                           const AvatarMemory& avatarMemory, AvatarEvalOutput& output)
{
    const HumanConstant* human = HumanOf(avatar);
    const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    const SkeletonPose* skeletonPose = avatar.m_AvatarSkeletonPose.Get();
    if (human == nullptr || skeleton == nullptr || skeletonPose == nullptr || workspace.m_SkeletonPose == nullptr ||
        output.m_LocalPose == nullptr || output.m_GlobalPose == nullptr || output.m_SolvedPose == nullptr)
        return;
    // From here on the global pose serves as scratch space for local transforms. The local pose
    // stays unchanged, but the global transforms computed earlier are lost.
    SkeletonPose& humanPose = *output.m_GlobalPose;
    SkeletonPose& scene = *workspace.m_SkeletonPose;
    SkeletonPoseCopy(*output.m_LocalPose, humanPose);
    TwistSolve(*human, humanPose, *output.m_SolvedPose);
    // Starting from the avatar's own pose gives nodes without a human counterpart a defined
    // transform.
    SkeletonPoseCopy(*skeletonPose, scene);
    if (scene.m_X.empty())
        return;
    scene.m_X[0] = avatarMemory.m_AvatarX;

    const int32_t* toNode = avatar.m_HumanSkeletonIndexArray.Get();
    const uint32_t count = std::min(avatar.m_HumanSkeletonIndexCount, humanPose.m_X.size());
    const int32_t d = toNode != nullptr && count > 0 ? toNode[0] : -1;
    if (ValidNode(*skeleton, d) && humanPose.m_X.size() > 1)
    {
        // The human root goes under the avatar's own chain: node 1 keeps its
        // global placement, re-expressed below the avatar node of the root.
        const xform humanGlobal = XformMul(humanPose.m_X[0], humanPose.m_X[1]);
        // Collects the global placement of node d by walking up to the root, which already holds
        // the avatar transform set above. Setting m_X[0] later would leave that transform out.
        xform chain = scene.m_X[d];
        for (int32_t p = ParentOf(*skeleton, d); ValidNode(*skeleton, p); p = ParentOf(*skeleton, p))
            chain = XformMul(scene.m_X[p], chain);
        // With plain translations, a chain at x 6 and a human node at x 6.5 leave node 1 a local x
        // of 0.5.
        humanPose.m_X[1] = XformInvMul(chain, humanGlobal);
        // Human node 0 takes the value the scene already has, so the copy loop below leaves node d
        // as it was.
        humanPose.m_X[0] = scene.m_X[d];
    }
    // Human nodes mapped to -1 have no avatar node and are skipped.
    for (uint32_t i = 0; i < count; ++i)
        if (ValidNode(*skeleton, toNode[i]) && static_cast<uint32_t>(toNode[i]) < scene.m_X.size())
            scene.m_X[toNode[i]] = humanPose.m_X[i];
}

void ClearFirstEvalOnStep(AvatarMemory& avatarMemory, float deltaTime)
{
    // The flag survives zero-length steps and falls with the first non-zero one; it is not raised
    // again here. Clearing it before UpdateAvatarPivot has run once would make that run correct
    // against a pivot that no earlier run stored.
    avatarMemory.m_FirstEval = avatarMemory.m_FirstEval && deltaTime == 0.0f;
}

void SkeletonPoseFromValues(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values,
                            const SkeletonValueMap& map, SkeletonPose& pose, const int32_t* humanBoneIndices,
                            int32_t firstNode)
{
    const uint32_t count = std::min({skeleton.nodeCount, pose.m_X.size(), defaultPose.m_X.size()});
    // A negative firstNode starts at node 0, and nodes before firstNode are left untouched.
    for (uint32_t node = static_cast<uint32_t>(std::max(firstNode, 0)); node < count; ++node)
    {
        // Nodes with a human counterpart are not written here, so what WriteHumanoidSkeleton put
        // there remains. The array is indexed by avatar node and must cover the whole range.
        if (humanBoneIndices != nullptr && humanBoneIndices[node] != -1)
            continue;
        const SkeletonValueIndices* entry = MapEntry(map, static_cast<int32_t>(node));
        if (entry == nullptr)
            pose.m_X[node] = defaultPose.m_X[node];
        else
            NodeFromValues(values, *entry, defaultPose.m_X[node], pose.m_X[node]);
    }
}

float4 EulerToQuaternion(const float3& degrees, int32_t order)
{
    // The order changes only the signs of products with two or three sines, so a turn about a
    // single axis gives the same result in all six rows.
    static const float4 kSigns[6][2] = {
        {{1, 1, 1, 1}, {-1, 1, -1, 1}}, {{1, 1, 1, 1}, {1, 1, -1, -1}}, {{1, -1, 1, 1}, {-1, 1, 1, 1}},
        {{1, 1, 1, 1}, {-1, 1, 1, -1}}, {{1, -1, 1, 1}, {1, 1, -1, 1}}, {{1, -1, 1, 1}, {1, 1, 1, -1}},
    };
    const float4* signs = kSigns[order >= 0 && order <= 5 ? order : 0];
    // Converts degrees to radians and halves the angle. For 90 degrees about x this gives sx and
    // cx of about 0.7071, and the result is (0.7071, 0, 0, 0.7071).
    const float k = 0.017453292f * 0.5f;
    const float sx = std::sin(degrees.x * k), cx = std::cos(degrees.x * k);
    const float sy = std::sin(degrees.y * k), cy = std::cos(degrees.y * k);
    const float sz = std::sin(degrees.z * k), cz = std::cos(degrees.z * k);
    const float4 a{sx * cy * cz, sx * cy * sz, cx * cy * sz, cx * cy * cz};
    const float4 b{cx * sy * sz, cx * sy * cz, sx * sy * cz, sx * sy * sz};
    return Mul(signs[0], a) + Mul(signs[1], b);
}

// Positions or scales, three samples each. The arrays' bases and the samples'
// bounds are read once: through the mask's byte stores the compiler would
// have to read them again for every value.
static void SampledVectorsToValues(const ClipOutput& sampled, const int16_t* slots, const BlobArray<float3>& fallback,
                                   BlobArray<float3>& values, BlobArray<uint8_t>& marks, uint8_t fallbackMark)
{
    const float* samples = sampled.m_Values;
    // Missing samples count as zero of them, so the range test in the loop also covers a null
    // pointer.
    const uint64_t sampleCount = samples != nullptr ? sampled.m_Count : 0;
    const float3* defaults = fallback.data();
    const uint32_t defaultCount = fallback.size();
    float3* out = values.data();
    const uint32_t count = values.size();
    uint8_t* marked = marks.data();
    const uint32_t markCount = marks.size();
    for (uint32_t i = 0; i < count; ++i)
    {
        const int32_t o = SlotOf(slots, i);
        const bool given = o >= 0 && static_cast<uint64_t>(o) + 3 <= sampleCount;
        // A slot with neither a sample nor a default keeps its old value, yet its mark is still
        // written below.
        if (given)
            out[i] = {samples[o], samples[o + 1], samples[o + 2], 0.0f};
        else if (i < defaultCount)
            out[i] = defaults[i];
        if (i < markCount)
            marked[i] = given ? 1 : fallbackMark;
    }
}

void SampledClipToValues(const ValueArray& defaults, const ClipMuscleConstant&, const ClipOutput& sampled,
                         const AnimationSetClip& map, const int32_t* objectTable, uint32_t objectCount,
                         uint32_t objectStride, ValueArray& values, ValueArrayMask& mask, bool defaultsWritten)
{
    const SampledReader s{sampled};
    // If defaultsWritten is set, slots filled from the defaults are marked like sampled ones.
    // Otherwise the mask marks just the slots this clip feeds.
    const uint8_t fallbackMark = defaultsWritten ? 1 : 0;
    auto mark = [fallbackMark](BlobArray<uint8_t>& marks, uint32_t i, bool given)
    {
        if (i < marks.size())
            marks[i] = given ? 1 : fallbackMark;
    };
    SampledVectorsToValues(sampled, map.m_PositionMap, defaults.m_PositionValues, values.m_PositionValues,
                           mask.m_PositionValues, fallbackMark);
    SampledVectorsToValues(sampled, map.m_ScaleMap, defaults.m_ScaleValues, values.m_ScaleValues, mask.m_ScaleValues,
                           fallbackMark);
    for (uint32_t i = 0; i < values.m_QuaternionValues.size(); ++i)
    {
        const int32_t o = SlotOf(map.m_RotationMap, i);
        const int32_t e = SlotOf(map.m_EulerMap, i);
        bool given = true;
        if (s.Has(o, 4))
        {
            const float4 q{s[o], s[o + 1], s[o + 2], s[o + 3]};
            const float lengthSquared = Dot4(q, q);
            // Sampled quaternions are brought to unit length: (0, 0, 0, 2) becomes (0, 0, 0, 1). A
            // length near zero, infinite or not a number cannot be divided by and yields the
            // identity, which still counts as given.
            values.m_QuaternionValues[i] = lengthSquared > 1e-30f && std::isfinite(lengthSquared)
                                               ? q * (1.0f / std::sqrt(lengthSquared))
                                               : QuatIdentity();
        }
        else if (s.Has(e, 3))
            values.m_QuaternionValues[i] =
                EulerToQuaternion({s[e], s[e + 1], s[e + 2], 0.0f}, EulerOrder(map.m_EulerOrderMap, i));
        else
        {
            given = false;
            if (i < defaults.m_QuaternionValues.size())
                values.m_QuaternionValues[i] = defaults.m_QuaternionValues[i];
        }
        mark(mask.m_QuaternionValues, i, given);
    }
    for (uint32_t i = 0; i < values.m_FloatValues.size(); ++i)
    {
        const int32_t o = SlotOf(map.m_FloatMap, i);
        const bool given = s.Has(o, 1);
        if (given)
            values.m_FloatValues[i] = s[o];
        else if (i < defaults.m_FloatValues.size())
            values.m_FloatValues[i] = defaults.m_FloatValues[i];
        mark(mask.m_FloatValues, i, given);
    }
    for (uint32_t i = 0; i < values.m_IntValues.size(); ++i)
    {
        const int32_t o = SlotOf(map.m_ObjectMap, i);
        bool given = false;
        if (s.Has(o, 1) && objectTable != nullptr)
        {
            // A sampled index outside the table selects no object.
            const float sample = s[o];
            // The range is tested as a float because converting a negative, too large or NaN value
            // to an integer is undefined. NaN fails both comparisons.
            if (sample >= 0.0f && sample < static_cast<float>(objectCount))
            {
                // The fraction is cut off and a stride of 0 is treated as 1. A sample of 2.0 with
                // stride 2 reads table element 4, so the table must hold objectCount groups of
                // stride entries.
                values.m_IntValues[i] = objectTable[static_cast<uint64_t>(sample) * std::max(objectStride, 1u)];
                given = true;
            }
        }
        if (!given && i < defaults.m_IntValues.size())
            values.m_IntValues[i] = defaults.m_IntValues[i];
        mark(mask.m_IntValues, i, given);
    }
}

void ClipStartStopToValues(const ClipMuscleConstant& clip, const AnimationSetClip& map, const ValueArrayMask& mask,
                           ValueArray& start, ValueArray& stop, ValueArray& reference)
{
    const ValueDelta* deltas = clip.m_ValueArrayDelta.data();
    // A count of 0 for missing deltas makes each range test fail, so the readers do not touch the
    // null pointer.
    const uint32_t deltaCount = deltas != nullptr ? clip.m_ValueArrayDelta.size() : 0;
    auto startRead = [deltas](int32_t i) { return deltas[i].m_Start; };
    auto stopRead = [deltas](int32_t i) { return deltas[i].m_Stop; };
    StartStopInto(map, mask, PerValueReader<decltype(startRead)>{deltaCount, startRead}, start);
    StartStopInto(map, mask, PerValueReader<decltype(stopRead)>{deltaCount, stopRead}, stop);
    const float* pose = clip.m_ValueArrayReferencePose.data();
    // A clip without a reference pose uses its start values as the reference instead, as the last
    // branch shows.
    if (pose != nullptr && !clip.m_ValueArrayReferencePose.empty())
    {
        auto poseRead = [pose](int32_t i) { return pose[i]; };
        StartStopInto(map, mask, PerValueReader<decltype(poseRead)>{clip.m_ValueArrayReferencePose.size(), poseRead},
                      reference);
    }
    else
        StartStopInto(map, mask, PerValueReader<decltype(startRead)>{deltaCount, startRead}, reference);
}

// Fills the chain from below stopNode down to node, recursing to the parent first. With node 5
// under 2 under 0 and stopNode 0, it writes 2 and then 5. Nodes outside the chain are left alone.
void SkeletonChainFromValues(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values,
                             const SkeletonValueMap& map, const int32_t* nodeMap, SkeletonPose& pose, int32_t node,
                             int32_t stopNode)
{
    if (!ValidNode(skeleton, node) || node == stopNode || static_cast<uint32_t>(node) >= pose.m_X.size())
        return;
    const int32_t parent = ParentOf(skeleton, node);
    // Parents come first in the table, so the walk ends.
    if (parent != -1 && parent != stopNode && parent < node)
        SkeletonChainFromValues(skeleton, defaultPose, values, map, nodeMap, pose, parent, stopNode);
    // The map and the default pose use the numbering that nodeMap leads to, while pose uses the
    // skeleton's own. Without a nodeMap both are the same.
    const int32_t mapped = nodeMap != nullptr ? nodeMap[node] : node;
    const SkeletonValueIndices* entry = MapEntry(map, mapped);
    const bool hasDefault = mapped >= 0 && static_cast<uint32_t>(mapped) < defaultPose.m_X.size();
    // A node that maps nowhere, or beyond the default pose, falls back to the identity instead of
    // keeping an old transform.
    const xform fallback = hasDefault ? defaultPose.m_X[mapped] : XformIdentity();
    if (entry != nullptr)
        NodeFromValues(values, *entry, fallback, pose.m_X[node]);
    else
        pose.m_X[node] = fallback;
}

// Writes the same chain back into the values, this time from node upwards. Order does not matter
// for the result, as long as no two nodes of the chain share a slot.
void ValuesFromSkeletonChain(const Skeleton& skeleton, const SkeletonPose& pose, const SkeletonValueMap& map,
                             const int32_t* nodeMap, ValueArray& values, int32_t node, int32_t stopNode)
{
    for (int32_t n = node; ValidNode(skeleton, n) && n != stopNode && static_cast<uint32_t>(n) < pose.m_X.size();)
    {
        const int32_t mapped = nodeMap != nullptr ? nodeMap[n] : n;
        if (const SkeletonValueIndices* entry = MapEntry(map, mapped))
            NodeToValues(pose.m_X[n], *entry, values);
        const int32_t parent = ParentOf(skeleton, n);
        // Requiring a smaller parent index makes n fall on each turn, so the loop ends even on a
        // table with a cycle. A parent of -1 passes here and stops at ValidNode.
        if (parent >= n)
            break;
        n = parent;
    }
}

// Stores every mapped node rather than one chain. It takes no nodeMap, so the map must use this
// skeleton's own node numbers.
void PoseToValues(const Skeleton& skeleton, const SkeletonPose& pose, const SkeletonValueMap& map, ValueArray& values)
{
    const uint32_t count = std::min(skeleton.nodeCount, pose.m_X.size());
    for (uint32_t node = 0; node < count; ++node)
        if (const SkeletonValueIndices* entry = MapEntry(map, static_cast<int32_t>(node)))
            NodeToValues(pose.m_X[node], *entry, values);
}
} // namespace sorvik
