// Human pose to skeleton pose: muscles to bone rotations, the body transform
// (centre of mass and orientation) of a skeleton pose, and translation values.
#include <cmath>

#include "Runtime/animation/sorvik/Axes.h"
#include "Runtime/animation/sorvik/Human.h"
#include "Runtime/animation/sorvik/XformMath.h"

namespace sorvik
{
namespace
{
// Yields a negative index for a bone the avatar does not map, so callers test it before using it
// to index a pose or node array.
int32_t HumanNode(const HumanConstant& human, int32_t bone)
{
    return human.humanBoneIndex[bone];
}

bool HasBone(const HumanConstant& human, int32_t bone)
{
    return human.humanBoneIndex[bone] >= 0;
}

// Has no check for an unmapped bone: the index goes straight into m_X, so the bone must be
// present.
float3 BonePosition(const HumanConstant& human, const SkeletonPose& global, int32_t bone)
{
    return global.m_X[HumanNode(human, bone)].t;
}

float3 Mid(const float3& a, const float3& b)
{
    return (a + b) * 0.5f;
}

float3 MeanOfThree(const float3& a, const float3& b, const float3& c)
{
    return (a + b + c) * 0.33333334f;
}

// The node itself must be valid; null means it carries no axes, and callers then fall back to a
// zero length or an identity rotation.
const Axes* BoneAxes(const Skeleton& skeleton, int32_t node)
{
    const int32_t index = skeleton.nodes.Get()[node].axesIndex;
    if (index < 0 || static_cast<uint32_t>(index) >= skeleton.axesCount)
        return nullptr;
    return skeleton.axes.Get() + index;
}

// Adds a share of each source muscle to its target and clears the source, so folding the same pose
// twice adds nothing more. The two ranges must not overlap.
void MoveMuscles(HumanPose& pose, int32_t to, int32_t from, int32_t count, float share)
{
    for (int32_t k = 0; k < count; ++k)
    {
        pose.m_DoFArray[to + k] += share * pose.m_DoFArray[from + k];
        pose.m_DoFArray[from + k] = 0.0f;
    }
}

// The rotation of the matrix with columns x, y, z.
float4 MatrixColumnsToQuat(const float3& x, const float3& y, const float3& z)
{
    const float m00 = x.x, m10 = x.y, m20 = x.z;
    const float m01 = y.x, m11 = y.y, m21 = y.z;
    const float m02 = z.x, m12 = z.y, m22 = z.z;
    float4 q;
    // Each branch picks the component whose diagonal sum is at least 1 under its condition, so the
    // normalise never divides by something near zero. A half turn about x has diagonal 1, -1, -1:
    // the first formula would give all zeros, while the second gives (4, 0, 0, 0), normalised to
    // (1, 0, 0, 0).
    if (m00 >= 0.0f && m11 + m22 >= 0.0f)
        q = {m21 - m12, m02 - m20, m10 - m01, 1.0f + m00 + m11 + m22};
    else if (m00 >= 0.0f)
        q = {1.0f + m00 - m11 - m22, m10 + m01, m02 + m20, m21 - m12};
    else if (m11 - m22 >= 0.0f)
        q = {m01 + m10, 1.0f - m00 + m11 - m22, m12 + m21, m02 - m20};
    else
        q = {m02 + m20, m21 + m12, 1.0f - m00 - m11 + m22, m10 - m01};
    return QuatNormalize(q);
}
} // namespace

void BoneMusclesToLocal(const HumanConstant& human, const HumanPose& pose, SkeletonPose& local, int32_t bone)
{
    const int32_t node = HumanNode(human, bone);
    if (node < 0)
        return;
    const int32_t* muscles = kHumanBoneMuscles[bone];
    auto value = [&pose](int32_t muscle) { return muscle >= 0 ? pose.m_DoFArray[muscle] : 0.0f; };
    // The table lists muscles in Z, Y, X order, so entry 2 feeds x and entry 0 feeds z. An
    // undriven axis contributes 0.
    const float4 m{value(muscles[2]), value(muscles[1]), value(muscles[0]), 0.0f};
    SkeletonMusclesToLocalRotation(*human.skeleton, local, m, node);
}

void FingerMusclesToLocal(const HandConstant& hand, const Skeleton& skeleton, const HandPose& handPose,
                          SkeletonPose& local)
{
    static const int32_t kStretchMuscle[kPhalanxCount] = {0, 2, 3};
    for (int32_t f = 0; f < kFingerCount; ++f)
        for (int32_t p = 0; p < kPhalanxCount; ++p)
        {
            // Nodes are stored three per finger and muscles four per finger. Finger 2, phalanx 1
            // reads node entry 7 and takes z from muscle 10; only phalanx 0 also gets a y value,
            // from muscle 4f + 1.
            const int32_t node = hand.m_HandBoneIndex[3 * f + p];
            if (node < 0)
                continue;
            const float z = handPose.m_DoFArray[4 * f + kStretchMuscle[p]];
            const float y = p == 0 ? handPose.m_DoFArray[4 * f + 1] : 0.0f;
            SkeletonMusclesToLocalRotation(skeleton, local, {0.0f, y, z, 0.0f}, node);
        }
}

void HumanMusclesToLocal(const HumanConstant& human, const HumanPose& pose, SkeletonPose& local)
{
    // Starts after the hips, which no muscle pass writes. HumanPoseToSkeletonPose relies on this
    // when it runs a second pass after placing the hips.
    for (int32_t bone = 1; bone < kHumanBoneCount; ++bone)
        BoneMusclesToLocal(human, pose, local, bone);
    if (human.hasLeftHand && !human.leftHand.IsNull())
        FingerMusclesToLocal(*human.leftHand, *human.skeleton, pose.m_LeftHandPose, local);
    if (human.hasRightHand && !human.rightHand.IsNull())
        FingerMusclesToLocal(*human.rightHand, *human.skeleton, pose.m_RightHandPose, local);
}

void FoldMissingBoneMuscles(const HumanConstant& human, HumanPose& pose)
{
    if (!HasBone(human, kNeck))
        MoveMuscles(pose, 12, 9, 3, 1.0f);
    // Must run before the chest fold. With both bones missing, an upper chest value of 0.8 first
    // adds 0.4 to the chest muscle, and the next step carries that on to the spine; in the other
    // order it would stay on a bone that is not there and be lost.
    if (!HasBone(human, kUpperChest))
        MoveMuscles(pose, 3, 6, 3, 0.5f);
    if (!HasBone(human, kChest))
        MoveMuscles(pose, 0, 3, 3, 1.0f);
    // A missing shoulder hands a fraction of its two muscles to the first two upper arm muscles,
    // so part of the motion survives.
    if (!HasBone(human, kLeftShoulder))
    {
        pose.m_DoFArray[39] += 0.15f * pose.m_DoFArray[37];
        pose.m_DoFArray[40] += 0.28125f * pose.m_DoFArray[38];
        pose.m_DoFArray[37] = 0.0f;
        pose.m_DoFArray[38] = 0.0f;
    }
    if (!HasBone(human, kRightShoulder))
    {
        pose.m_DoFArray[48] += 0.15f * pose.m_DoFArray[46];
        pose.m_DoFArray[49] += 0.28125f * pose.m_DoFArray[47];
        pose.m_DoFArray[46] = 0.0f;
        pose.m_DoFArray[47] = 0.0f;
    }
}

float3 BodyMassPoint(const HumanConstant& human, const SkeletonPose& global, int32_t bone)
{
    auto at = [&](int32_t b) { return BonePosition(human, global, b); };
    // All three bones are needed together, because the four-point averages below read each of them
    // without a further check.
    const bool neckAndShoulders =
        HasBone(human, kNeck) && HasBone(human, kLeftShoulder) && HasBone(human, kRightShoulder);
    switch (bone)
    {
    case kHips:
        return MeanOfThree(at(kLeftUpperLeg), at(kRightUpperLeg), at(kSpine));
    case kLeftUpperLeg:
        return Mid(at(kLeftUpperLeg), at(kLeftLowerLeg));
    case kRightUpperLeg:
        return Mid(at(kRightUpperLeg), at(kRightLowerLeg));
    case kLeftLowerLeg:
        return Mid(at(kLeftLowerLeg), at(kLeftFoot));
    case kRightLowerLeg:
        return Mid(at(kRightLowerLeg), at(kRightFoot));
    case kSpine:
        // The weights 0.1 + 0.45 + 0.45 sum to 1, so the result is still an average position; the
        // upper arms stand in for the missing chest.
        if (!HasBone(human, kChest))
            return at(kSpine) * 0.1f + (at(kLeftUpperArm) + at(kRightUpperArm)) * 0.45f;
        return Mid(at(kSpine), at(kChest));
    case kChest:
        if (HasBone(human, kUpperChest))
            return Mid(at(kChest), at(kUpperChest));
        if (neckAndShoulders)
            return (at(kChest) + at(kNeck) + at(kLeftShoulder) + at(kRightShoulder)) * 0.25f;
        return MeanOfThree(at(kChest), at(kLeftUpperArm), at(kRightUpperArm));
    case kUpperChest:
        if (neckAndShoulders)
            return (at(kUpperChest) + at(kNeck) + at(kLeftShoulder) + at(kRightShoulder)) * 0.25f;
        return MeanOfThree(at(kUpperChest), at(kLeftUpperArm), at(kRightUpperArm));
    case kNeck:
        return Mid(at(kNeck), at(kHead));
    case kLeftShoulder:
        return Mid(at(kLeftShoulder), at(kLeftUpperArm));
    case kRightShoulder:
        return Mid(at(kRightShoulder), at(kRightUpperArm));
    case kLeftUpperArm:
        return Mid(at(kLeftUpperArm), at(kLeftLowerArm));
    case kRightUpperArm:
        return Mid(at(kRightUpperArm), at(kRightLowerArm));
    case kLeftLowerArm:
        // The upper arm, not the lower arm: the two sides differ on purpose.
        return Mid(at(kLeftUpperArm), at(kLeftHand));
    case kRightLowerArm:
        return Mid(at(kRightLowerArm), at(kRightHand));
    // The remaining bones, such as head, hands, feet and toes, count as a point at their own
    // joint.
    default:
        return at(bone);
    }
}

float4 BodyRotation(const HumanConstant& human, const SkeletonPose& global)
{
    auto at = [&](int32_t b) { return BonePosition(human, global, b); };
    const float3 hipsMid = Mid(at(kLeftUpperLeg), at(kRightUpperLeg));
    const float3 shouldersMid = Mid(at(kLeftUpperArm), at(kRightUpperArm));
    const float3 y = Normalize3(shouldersMid - hipsMid);
    const float3 x = Normalize3((at(kRightUpperLeg) - at(kLeftUpperLeg)) + (at(kRightUpperArm) - at(kLeftUpperArm)));
    // The hips-to-shoulders direction y is kept, and x is rebuilt from the two cross products as
    // the left-to-right direction without its part along y. A sideways lean therefore changes x,
    // not y.
    const float3 z = Cross(x, y);
    const float3 xPrime = Cross(y, z);
    // Removing the avatar's stored root rotation makes the result relative to it: a measured frame
    // equal to rootX.q gives identity.
    return QuatNormalize(QuatMul(MatrixColumnsToQuat(xPrime, y, z), QuatConj(human.rootX.q)));
}

xform BodyTransform(const HumanConstant& human, const SkeletonPose& global)
{
    float3 weighted{};
    float massSum = 0.0f;
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
    {
        if (!HasBone(human, bone))
            continue;
        // Unmapped bones are left out of both sums, so the average stays correct. Masses 1 and 3
        // at heights 0 and 2 give 6 / 4 = 1.5.
        weighted = weighted + BodyMassPoint(human, global, bone) * human.humanBoneMass[bone];
        massSum += human.humanBoneMass[bone];
    }
    xform body;
    // Without masses there is no centre of mass to divide out: the hips stand
    // in rather than a division by zero.
    body.t = massSum != 0.0f ? weighted * (1.0f / massSum) : BonePosition(human, global, kHips);
    body.q = BodyRotation(human, global);
    return body;
}

// Uses global as scratch space: entries around each bone pair are overwritten with values relative
// to that pair, so global is not a usable model pose afterwards. Each result goes back into local,
// where later values see it.
void ApplyTDoF(const HumanConstant& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global)
{
    const Skeleton& skeleton = *human.skeleton;
    for (int32_t i = 0; i < kTDoFCount; ++i)
    {
        const int32_t a = HumanNode(human, TDoFBone(i));
        const int32_t b = HumanNode(human, TDoFParentBone(i));
        if (a < 0 || b < 0)
            continue;
        const int32_t p = skeleton.nodes.Get()[b].parentIndex;
        // With the parent of b set to identity, b's global transform equals its local one. The
        // offset is then worked out without the rest of the hierarchy.
        if (p >= 0)
            global.m_X[p] = XformIdentity();
        global.m_X[b] = local.m_X[b];
        SkeletonPoseComputeGlobalNode(skeleton, local, global, a, b);
        const Axes* axes = BoneAxes(skeleton, b);
        const float4 post = axes != nullptr ? axes->postQ : QuatIdentity();
        const float4 r = QuatNormalize(QuatMul(global.m_X[b].q, post));
        const float3 d = Mul(global.m_X[b].s, pose.m_TDoFArray[i]) * human.scale;
        global.m_X[a].t = global.m_X[a].t + QuatRotate(r, d);
        SkeletonPoseComputeLocalNode(skeleton, global, local, a, a);
    }
}

void HumanPoseToSkeletonPose(const HumanConstant& human, const HumanPose& bodyPose, const HumanPose* musclePose,
                             const xform& rootTransform, HumanPose& work, SkeletonPose& local, SkeletonPose& global)
{
    const Skeleton& skeleton = *human.skeleton;
    const float scale = human.scale;
    HumanPoseCopy(work, bodyPose, false);
    // Human units are scaled before the root transform is applied, so the root's own translation
    // is not scaled. With scale 0.5, an unrotated unit-scale root at 10 and a body at 2 give 11.
    work.m_RootX.t = work.m_RootX.t * scale;
    work.m_RootX = XformMul(rootTransform, work.m_RootX);

    const HumanPose& goalSource = musclePose != nullptr ? *musclePose : bodyPose;
    for (uint32_t g = 0; g < HumanPose::kGoalCount; ++g)
    {
        xform x = goalSource.m_GoalArray[g].m_X;
        const float3 scaleBefore = x.s;
        x.t = x.t * scale;
        x = XformMul(rootTransform, x);
        if (g < 2)
        {
            const int32_t footNode = HumanNode(human, g == 0 ? kLeftFoot : kRightFoot);
            const Axes* axes = BoneAxes(skeleton, footNode);
            const float length = axes != nullptr ? axes->length : 0.0f;
            // Shifts the foot goal along its own negative x axis by the foot's axis length. Length
            // 0.1 with identity rotation and unit scales moves it by -0.1 in x.
            x.t = x.t + QuatRotate(x.q, Mul(Mul(rootTransform.s, scaleBefore), float3{-length, 0.0f, 0.0f, 0.0f}));
        }
        work.m_GoalArray[g].m_X = x;
    }

    // Nodes that no muscle drives keep the avatar's stored pose. The source comes first here,
    // unlike in HumanPoseCopy.
    SkeletonPoseCopy(*human.skeletonPose, local);
    FoldMissingBoneMuscles(human, work);
    HumanMusclesToLocal(human, work, local);
    SkeletonPoseComputeGlobal(skeleton, local, global);

    const xform body = BodyTransform(human, global);
    const int32_t hips = HumanNode(human, kHips);
    const float4 inverse = QuatConj(body.q);
    // Re-expresses the hips relative to the measured body transform, so that placing the body on
    // node 0 puts the centre of mass, not the hips, at the requested position. The conjugate
    // serves as the inverse because BodyRotation returns a unit quaternion.
    local.m_X[hips].t = QuatRotate(inverse, global.m_X[hips].t - body.t);
    local.m_X[hips].q = QuatMul(inverse, global.m_X[hips].q);
    local.m_X[hips].s = global.m_X[hips].s;

    if (musclePose != nullptr)
    {
        // Replaces muscles, fingers and translations but keeps the root and goals already computed
        // in work. The hips stay balanced for bodyPose while the limbs follow musclePose.
        HumanPoseCopy(work, *musclePose, true);
        FoldMissingBoneMuscles(human, work);
        HumanMusclesToLocal(human, work, local);
    }
    if (human.hasTDoF)
        ApplyTDoF(human, work, local, global);
    // Written last because the body transform above has to be measured before the requested root
    // motion enters the skeleton. Global is not recomputed, so on return it does not match local.
    local.m_X[0] = work.m_RootX;
}
} // namespace sorvik
