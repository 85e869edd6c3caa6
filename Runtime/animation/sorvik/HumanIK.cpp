// The look-at and goal pass and the limb twist distribution of a human
// skeleton. Each step recomputes only the node chains it changed.
#include <algorithm>
#include <cmath>

#include "Runtime/animation/sorvik/Axes.h"
#include "Runtime/animation/sorvik/Human.h"
#include "Runtime/animation/sorvik/XformMath.h"

namespace sorvik
{
namespace
{
constexpr float kDegreesPerRadian = 57.29578f;
constexpr float kRadiansPerDegree = 0.017453292f;
// In degrees: TransferEndTwist leaves the joints as they are when the end bone's twist is smaller
// than this.
constexpr float kTwistTransferThreshold = 0.05f;
constexpr float kHintBendThreshold = 0.05f;

// Gives -1 for an unmapped bone, so the result for an optional bone has to be tested before it
// indexes a pose.
int32_t IKNode(const HumanConstant& human, int32_t bone)
{
    return human.humanBoneIndex[bone];
}

// Null when the node's axes index is negative or not below axesCount. PreQ and PostQ turn that
// into an identity rotation, which leaves the other factor of a product unchanged.
const Axes* IKAxes(const Skeleton& skeleton, int32_t node)
{
    const int32_t index = skeleton.nodes.Get()[node].axesIndex;
    if (index < 0 || static_cast<uint32_t>(index) >= skeleton.axesCount)
        return nullptr;
    return skeleton.axes.Get() + index;
}

float4 PostQ(const Skeleton& skeleton, int32_t node)
{
    const Axes* axes = IKAxes(skeleton, node);
    return axes != nullptr ? axes->postQ : QuatIdentity();
}

float4 PreQ(const Skeleton& skeleton, int32_t node)
{
    const Axes* axes = IKAxes(skeleton, node);
    return axes != nullptr ? axes->preQ : QuatIdentity();
}

// The head's global rotation carried into its axes frame, in which the head looks along -Y. It
// reads global, so the head must be current there.
float4 HeadFrame(const HumanConstant& human, const SkeletonPose& global)
{
    const int32_t head = IKNode(human, kHead);
    return QuatNormalize(QuatMul(global.m_X[head].q, PostQ(*human.skeleton, head)));
}

float3 EyeOrigin(const HumanConstant& human, const SkeletonPose& global)
{
    const xform& head = global.m_X[IKNode(human, kHead)];
    const int32_t left = IKNode(human, kLeftEye);
    const int32_t right = IKNode(human, kRightEye);
    if (left < 0 || right < 0)
        return head.t;
    // The midpoint comes from the reference pose, so turning the eyes does not shift it. Both
    // positions are taken as offsets in the head's space, hence the head's scale and rotation on
    // the way out.
    const SkeletonPose& reference = *human.skeletonPose;
    const float3 mean = (reference.m_X[left].t + reference.m_X[right].t) * 0.5f;
    return head.t + QuatRotate(head.q, Mul(head.s, mean));
}

// Applies r in global space, on the left of the node's rotation, then derives the local rotation
// from the result. The globals of the node's descendants are stale until their chain is
// recomputed.
void ApplyLook(const Skeleton& skeleton, SkeletonPose& local, SkeletonPose& global, int32_t node, const float4& r)
{
    global.m_X[node].q = QuatNormalize(QuatMul(r, global.m_X[node].q));
    SkeletonPoseComputeLocalRotationNode(skeleton, global, local, node, node);
}

// The look-at target pulled into the cone of the clamp weight around the
// head's view.
float3 ClampLookAtTarget(const HumanConstant& human, const SkeletonPose& global, const float3& target, float k)
{
    const float3 origin = EyeOrigin(human, global);
    const float3 toTarget = target - origin;
    const float distance = Length3(toTarget);
    // The view vector gets the target's distance as its length, so the clamped target ends up
    // about as far away as the given one.
    const float3 view = QuatRotate(HeadFrame(human, global), {0.0f, -distance, 0.0f, 0.0f});
    const float3 axis = Cross(view, toTarget);
    // Shortest turn from view to target, built from cross and dot product. After normalizing, w is
    // the cosine of half the angle between them; the sign flip below keeps it non-negative.
    float4 v = QuatNormalize({axis.x, axis.y, axis.z, Dot3(view, toTarget) + Length3(view) * distance});
    if (v.w < 0.0f)
        v = -v;
    // Cosine of half the cone's limit angle: k = 1 gives 1 (straight ahead), k = 0.5 gives cos 45°
    // = 0.707, a limit of 90° from the view.
    const float y = std::cos(0.5f * (1.0f - k) * 180.0f * kRadiansPerDegree);
    if (y > v.w)
    {
        // Beyond the limit the turn shrinks again instead of stopping at the edge. With k = 0.5
        // and a target 120° off, v.w is 0.5 and a is 0.293, leaving a turn of about 75°; at 180° a
        // is 1 and the target falls straight ahead. As v.w is not negative, y is positive here.
        const float a = (y - v.w) / y;
        v = {v.x * (1.0f - a), v.y * (1.0f - a), v.z * (1.0f - a), y + (1.0f - y) * a};
    }
    return origin + QuatRotate(v, view);
}
} // namespace

// Turn about pivot that brings the point now looked at onto the target. That point lies at the
// target's distance from origin, against the given axis of the frame, so an axis of +Y means
// looking along -Y. When origin and pivot differ, one turn is generally not exact.
float4 LookAtRotation(const float3& pivot, const float3& origin, const float4& frame, const float3& axis,
                      const float3& target, const float4& weight)
{
    const float3 offset = target - origin;
    const float squared = Dot3(offset, offset);
    const float distance = squared > 0.0f ? std::sqrt(squared) : 0.0f;
    const float3 u = (origin - QuatRotate(frame, axis * distance)) - pivot;
    const float3 p = target - pivot;
    const float4 q = QuatFromTo(u, p);
    // Scaling x, y and z scales the tangent of the half angle, not the angle: a 90° turn at weight
    // 0.5 becomes about 53°. Weight 0 gives no turn, and the other weight components are not read.
    return QuatNormalize({weight.x * q.x, weight.x * q.y, weight.x * q.z, q.w});
}

// Works from the trunk outwards: spine and chest, neck and head, eyes, then the limbs' positions
// and last their end rotations. Each stage reads globals that earlier stages have moved, so the
// chain recomputations between them belong to the order.
void HumanIKPass(const HumanConstant& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global,
                 SkeletonPose& scratch)
{
    const Skeleton& skeleton = *human.skeleton;
    const float clampWeight = std::clamp(pose.m_LookAtWeight.x, 0.0f, 1.0f);
    const float bodyWeight = std::clamp(pose.m_LookAtWeight.y, 0.0f, 1.0f);
    const float headWeight = std::clamp(pose.m_LookAtWeight.z, 0.0f, 1.0f);
    const float eyesWeight = std::clamp(pose.m_LookAtWeight.w, 0.0f, 1.0f);
    const int32_t spine = IKNode(human, kSpine);
    const int32_t chest = IKNode(human, kChest);
    const int32_t upperChest = IKNode(human, kUpperChest);
    const int32_t neck = IKNode(human, kNeck);
    const int32_t head = IKNode(human, kHead);
    const float3 up{0.0f, 1.0f, 0.0f, 0.0f};

    float3 target = pose.m_LookAtPosition;
    // Clamped once, against the head before any bone has turned; all later look-at steps share
    // this fixed target.
    if (clampWeight > 0.0f)
        target = ClampLookAtTarget(human, global, target, clampWeight);

    if (bodyWeight > 0.0f)
    {
        // Pivots at the given node but aims with the head's position and frame, so global must be
        // current up to the head before each call.
        auto look = [&](int32_t node, float weight)
        {
            const float4 r = LookAtRotation(global.m_X[node].t, global.m_X[head].t, HeadFrame(human, global), up,
                                            target, {weight, weight, weight, weight});
            ApplyLook(skeleton, local, global, node, r);
        };
        // The last mapped trunk bone takes the full body weight and those before it half. With
        // weight 1 and both chests mapped, spine and chest each use 0.5 on the error left to them
        // and the upper chest uses 1. An upper chest without a chest is not turned.
        look(spine, chest >= 0 ? bodyWeight * 0.5f : bodyWeight);
        if (chest >= 0)
        {
            // ApplyLook changed the spine alone; without this the chest would aim with the head's
            // old position and frame.
            SkeletonPoseComputeGlobalNode(skeleton, local, global, head, spine);
            look(chest, upperChest >= 0 ? bodyWeight * 0.5f : bodyWeight);
            if (upperChest >= 0)
            {
                SkeletonPoseComputeGlobalNode(skeleton, local, global, head, chest);
                look(upperChest, bodyWeight);
            }
        }
    }

    if (headWeight > 0.0f)
    {
        SkeletonPoseComputeGlobalNode(skeleton, local, global, head, spine);
        // The head iterations start from the head as it was before the neck
        // turned: the neck step does not recompute it.
        if (neck >= 0)
        {
            const float half = headWeight * 0.5f;
            const float4 r = LookAtRotation(global.m_X[neck].t, EyeOrigin(human, global), HeadFrame(human, global), up,
                                            target, {half, half, half, half});
            ApplyLook(skeleton, local, global, neck, r);
        }
        // The head pivots at its joint but looks from the eye midpoint, so the turn is repeated to
        // close the remaining error. Squaring keeps partial weights moderate over three rounds:
        // 0.5 becomes 0.25 per round, about 1 - 0.75³ = 0.58 of a small angle in total.
        const float squared = headWeight * headWeight;
        for (int iteration = 0; iteration < 3; ++iteration)
        {
            const float4 r = LookAtRotation(global.m_X[head].t, EyeOrigin(human, global), HeadFrame(human, global), up,
                                            target, {squared, squared, squared, squared});
            ApplyLook(skeleton, local, global, head, r);
            SkeletonPoseComputeGlobalNode(skeleton, local, global, head, head);
        }
    }

    if (eyesWeight > 0.0f)
    {
        for (int32_t bone : {static_cast<int32_t>(kLeftEye), static_cast<int32_t>(kRightEye)})
        {
            const int32_t eye = IKNode(human, bone);
            if (eye < 0)
                continue;
            // The head and trunk may have turned since the eye's global was computed, so the chain
            // is rebuilt from the spine.
            SkeletonPoseComputeGlobalNode(skeleton, local, global, eye, spine);
            const float4 frame = QuatNormalize(QuatMul(global.m_X[eye].q, PostQ(skeleton, eye)));
            // Pivot and origin coincide, so a single turn at weight 1 is exact. The negative axis
            // makes the eye look along +X of its axes frame, unlike the head's -Y. Each eye aims
            // from its own position, so the two converge on a near target.
            const float4 r = LookAtRotation(global.m_X[eye].t, global.m_X[eye].t, frame, {-1.0f, 0.0f, 0.0f, 0.0f},
                                            target, {eyesWeight, eyesWeight, eyesWeight, eyesWeight});
            ApplyLook(skeleton, local, global, eye, r);
        }
    }

    const int32_t hips = IKNode(human, kHips);
    for (uint32_t g = 0; g < HumanPose::kGoalCount; ++g)
    {
        const HumanGoal& goal = pose.m_GoalArray[g];
        const int32_t top = IKNode(human, kHumanGoalBones[g].topBone);
        const int32_t middle = IKNode(human, kHumanGoalBones[g].middleBone);
        const int32_t end = IKNode(human, kHumanGoalBones[g].endBone);
        if (goal.m_WeightT > 0.0f)
        {
            const float w = std::min(goal.m_WeightT, 1.0f);
            // The trunk turns above may have carried the limb along, so its chain is rebuilt from
            // the hips before the end position is read.
            SkeletonPoseComputeGlobalNode(skeleton, local, global, end, hips);
            // LimbStretch gets a target already moved by the weight, whereas LimbSolveGoal below
            // gets the full goal and the weight separately.
            const float3 blended = global.m_X[end].t + (goal.m_X.t - global.m_X[end].t) * w;
            // Goals 0 and 1 are the feet, 2 and 3 the hands. The allowance shrinks with the
            // weight: a stretch of 0.05 at weight 0.5 passes 0.025.
            const float tolerance = w * (g < 2 ? human.legStretch : human.armStretch);
            LimbStretch(skeleton, top, middle, end, blended, {tolerance, tolerance, tolerance, tolerance}, local,
                        global);
            SkeletonPoseComputeGlobalNode(skeleton, local, global, end, top);
            LimbSolveGoal(skeleton, top, middle, end, goal.m_X.t, local, global, w);
        }
        // Independent of the position weight, and run after the goal solve so that the hint works
        // on the limb as that solve left it.
        if (goal.m_HintWeightT > 0.0f)
        {
            const float w = std::min(goal.m_HintWeightT, 1.0f);
            SkeletonPoseComputeGlobalNode(skeleton, local, global, end, top);
            LimbSolveHint(skeleton, top, middle, end, goal.m_HintT, local, global, w, kHintBendThreshold);
        }
    }

    // End rotations wait until every limb is placed, because the position and hint steps turn the
    // bones above the end.
    for (uint32_t g = 0; g < HumanPose::kGoalCount; ++g)
    {
        const HumanGoal& goal = pose.m_GoalArray[g];
        if (!(goal.m_WeightR > 0.0f))
            continue;
        const float w = std::min(goal.m_WeightR, 1.0f);
        const int32_t end = IKNode(human, kHumanGoalBones[g].endBone);
        SkeletonPoseComputeGlobalNode(skeleton, local, global, end, hips);
        const float4 post = PostQ(skeleton, end);
        // The goal's rotation is given in the end bone's axes frame, so the blend happens there;
        // multiplying by the conjugate of post afterwards returns to the node's own rotation.
        // QuatAlign picks the sign of the goal's quaternion that blends the short way round.
        const float4 current = QuatNormalize(QuatMul(global.m_X[end].q, post));
        const float4 aligned = QuatAlign(current, goal.m_X.q);
        const float4 desired = QuatNormalize(QuatMul(QuatNormalize(current + (aligned - current) * w), QuatConj(post)));
        GoalRotationApply(human, desired, static_cast<int32_t>(g), local, global, scratch);
    }
}

// Turns the desired global rotation into a local one, which needs the parent's current rotation in
// global, then hands the end's twist to the middle bone. The end's entry in global is not updated.
void GoalRotationApply(const HumanConstant& human, const float4& desired, int32_t goal, SkeletonPose& local,
                       const SkeletonPose& global, SkeletonPose& scratch)
{
    const Skeleton& skeleton = *human.skeleton;
    const int32_t end = IKNode(human, kHumanGoalBones[goal].endBone);
    const int32_t parent = skeleton.nodes.Get()[end].parentIndex;
    const float4 parentRotation = parent >= 0 ? global.m_X[parent].q : QuatIdentity();
    local.m_X[end].q = QuatNormalize(QuatMul(QuatConj(parentRotation), desired));
    TransferEndTwist(human, local, scratch, kHumanGoalBones[goal].middleBone, kHumanGoalBones[goal].endBone, 1,
                     kTwistTransferThreshold);
}

// Moves the end bone's twist into the middle bone while the end keeps its orientation. Rotations
// in scratch are relative to the middle bone's parent, whose entry is overwritten with identity,
// so scratch must not be the pose's real globals.
void TransferEndTwist(const HumanConstant& human, SkeletonPose& local, SkeletonPose& scratch, int32_t middleBone,
                      int32_t endBone, int32_t, float threshold)
{
    const Skeleton& skeleton = *human.skeleton;
    const int32_t a = IKNode(human, middleBone);
    const int32_t b = IKNode(human, endBone);
    const int32_t parent = skeleton.nodes.Get()[a].parentIndex;
    if (parent >= 0)
        scratch.m_X[parent].q = QuatIdentity();
    SkeletonPoseComputeGlobalRotationNode(skeleton, local, scratch, b, a);
    const float4 t = scratch.m_X[b].q;
    const float4 oldMiddle = local.m_X[a].q;

    // The end's rotation without its pre and post rotations, so that x over w yields the twist
    // about the bone's X axis. The guard on w avoids a division by zero near a half turn.
    const float4 y = QuatNormalize(QuatMul(QuatMul(QuatConj(PreQ(skeleton, b)), local.m_X[b].q), PostQ(skeleton, b)));
    const float yw = std::fabs(y.w) < 1e-6f ? 1e-6f : y.w;
    const float angle = std::fabs(2.0f * std::atan(y.x / yw)) * kDegreesPerRadian;
    // For example x = 0.0004 with w = 1 is about 0.046° and returns with local unchanged; 0.0005
    // is about 0.057° and goes on.
    if (angle < threshold)
        return;

    // Both bones go to their neutral rotation, pre times conjugate post, to find the end
    // orientation z of an untwisted limb. Turning the middle by t times the inverse of z then
    // makes that neutral limb end in orientation t.
    local.m_X[a].q = QuatNormalize(QuatMul(PreQ(skeleton, a), QuatConj(PostQ(skeleton, a))));
    local.m_X[b].q = QuatNormalize(QuatMul(PreQ(skeleton, b), QuatConj(PostQ(skeleton, b))));
    SkeletonPoseComputeGlobalRotationNode(skeleton, local, scratch, b, a);
    const float4 z = scratch.m_X[b].q;
    local.m_X[a].q = QuatNormalize(QuatMul(QuatMul(t, QuatConj(z)), local.m_X[a].q));
    // The turn above also swings the bone; the saved rotation serves to bring its axis back, so
    // that the middle keeps the twist but not the swing.
    AlignBoneAxis(skeleton, oldMiddle, local.m_X[a].q, a);
    SkeletonPoseComputeGlobalRotationNode(skeleton, local, scratch, b, a);
    // Restoring t before deriving the local rotation gives the end its old orientation, whatever
    // the middle now contributes.
    scratch.m_X[b].q = t;
    SkeletonPoseComputeLocalRotationNode(skeleton, scratch, local, b, b);
}

float3 GoalHintPosition(const HumanConstant& human, const SkeletonPose& global, int32_t goal)
{
    const int32_t middle = IKNode(human, kHumanGoalBones[goal].middleBone);
    if (goal >= 2)
        return global.m_X[middle].t;
    const int32_t end = IKNode(human, kHumanGoalBones[goal].endBone);
    const float4 r = QuatMul(global.m_X[end].q, PostQ(*human.skeleton, end));
    // Second column of the rotation matrix of r, the Y axis of the foot's axes frame. A leg's hint
    // lies 0.25 times the avatar scale from the knee against that axis; an arm's is the elbow
    // itself.
    const float3 axisY{2.0f * (r.x * r.y - r.z * r.w), 2.0f * (r.y * r.y + r.w * r.w) - 1.0f,
                       2.0f * (r.y * r.z + r.x * r.w), 0.0f};
    return global.m_X[middle].t - axisY * (0.25f * human.scale);
}

// Scales the bone's twist by share.x and lets the child absorb the difference. A share of 1 keeps
// the twist, 0 passes it all to the child. The bone's parent gets an identity rotation in global,
// so global no longer describes the pose afterwards.
void TwistSolveBone(const HumanConstant& human, SkeletonPose& local, SkeletonPose& global, int32_t bone, int32_t child,
                    const float4& share)
{
    const Skeleton& skeleton = *human.skeleton;
    const int32_t a = IKNode(human, bone);
    const int32_t b = IKNode(human, child);
    const int32_t parent = skeleton.nodes.Get()[a].parentIndex;
    if (parent >= 0)
        global.m_X[parent].q = QuatIdentity();
    SkeletonPoseComputeGlobalRotationNode(skeleton, local, global, b, a);
    // Saved before the bone changes and written back below, so the child's local rotation is
    // solved to keep this orientation.
    const float4 childRotation = global.m_X[b].q;
    const float4 oldRotation = local.m_X[a].q;
    float4 m = SkeletonLocalRotationToMuscles(skeleton, local, a);
    m.x *= share.x;
    SkeletonMusclesToLocalRotation(skeleton, local, m, a);
    AlignBoneAxis(skeleton, oldRotation, local.m_X[a].q, a);
    SkeletonPoseComputeGlobalRotationNode(skeleton, local, global, b, a);
    global.m_X[b].q = childRotation;
    SkeletonPoseComputeLocalRotationNode(skeleton, global, local, b, b);
}

void TwistSolve(const HumanConstant& human, SkeletonPose& local, SkeletonPose& global)
{
    struct TwistStep
    {
        int32_t bone;
        int32_t child;
        float HumanConstant::*share;
    };
    // The lower bone of each limb comes before the upper one. The upper step pushes its leftover
    // twist into the lower bone, which must not be scaled again and passed on to the hand or foot.
    static const TwistStep kSteps[] = {
        {kLeftLowerArm, kLeftHand, &HumanConstant::forearmTwist},
        {kLeftUpperArm, kLeftLowerArm, &HumanConstant::armTwist},
        {kRightLowerArm, kRightHand, &HumanConstant::forearmTwist},
        {kRightUpperArm, kRightLowerArm, &HumanConstant::armTwist},
        {kLeftLowerLeg, kLeftFoot, &HumanConstant::legTwist},
        {kLeftUpperLeg, kLeftLowerLeg, &HumanConstant::upperLegTwist},
        {kRightLowerLeg, kRightFoot, &HumanConstant::legTwist},
        {kRightUpperLeg, kRightLowerLeg, &HumanConstant::upperLegTwist},
    };
    for (const TwistStep& step : kSteps)
    {
        const float share = human.*step.share;
        TwistSolveBone(human, local, global, step.bone, step.child, {share, share, share, share});
    }
}
} // namespace sorvik
