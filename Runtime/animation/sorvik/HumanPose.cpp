/*
 * Holds the tables that tie human bones, muscles, goals and names together, and the arithmetic on
 * whole poses: reset, copy, add, subtract, weight, blend and mirror. Masked operations share one
 * bit layout, so a channel has the same bit in all of them. A weighted average of several poses
 * runs in three steps: HumanPoseSumClear, HumanPoseSumAdd for each source, then HumanPoseSumFinish
 * with the sum of the weights. The functions keep no state and work on the caller's poses. Of a
 * goal they touch the transform alone; goal weights, hints and the look-at values stay as they
 * were.
 */
#include "Runtime/animation/sorvik/HumanPose.h"

#include <algorithm>
#include <utility>

#include "Runtime/animation/sorvik/XformMath.h"

namespace sorvik
{
// One row per bone, in the order of the bone names below; -1 marks a slot without a muscle. Row 3,
// LeftLowerLeg, is {24, -1, 25}: muscle 24 is its stretch, 25 its twist, and the middle slot is
// empty.
const int32_t kHumanBoneMuscles[kHumanBoneCount][3] = {
    {-1, -1, -1}, {21, 22, 23}, {29, 30, 31}, {24, -1, 25}, {32, -1, 33}, {26, 27, -1}, {34, 35, -1},
    {0, 1, 2},    {3, 4, 5},    {6, 7, 8},    {9, 10, 11},  {12, 13, 14}, {37, 38, -1}, {46, 47, -1},
    {39, 40, 41}, {48, 49, 50}, {42, -1, 43}, {51, -1, 52}, {44, 45, -1}, {53, 54, -1}, {28, -1, -1},
    {36, -1, -1}, {15, 16, -1}, {17, 18, -1}, {19, 20, -1},
};

// Feet first, then hands, left before right. Code that tests a goal index against 2 to tell legs
// from arms, and the swaps in HumanPoseMirror, depend on this order.
const HumanGoalBones kHumanGoalBones[HumanPose::kGoalCount] = {
    {kLeftFoot, kLeftUpperLeg, kLeftLowerLeg, kLeftFoot},
    {kRightFoot, kRightUpperLeg, kRightLowerLeg, kRightFoot},
    {kLeftHand, kLeftUpperArm, kLeftLowerArm, kLeftHand},
    {kRightHand, kRightUpperArm, kRightLowerArm, kRightHand},
};

namespace
{
// Fingers, phalanges, finger muscles, bones, muscles.
const char* const kHumanNames[92] = {
    "Thumb",
    "Index",
    "Middle",
    "Ring",
    "Little",
    "Proximal",
    "Intermediate",
    "Distal",
    "1 Stretched",
    "Spread",
    "2 Stretched",
    "3 Stretched",
    "Hips",
    "LeftUpperLeg",
    "RightUpperLeg",
    "LeftLowerLeg",
    "RightLowerLeg",
    "LeftFoot",
    "RightFoot",
    "Spine",
    "Chest",
    "UpperChest",
    "Neck",
    "Head",
    "LeftShoulder",
    "RightShoulder",
    "LeftUpperArm",
    "RightUpperArm",
    "LeftLowerArm",
    "RightLowerArm",
    "LeftHand",
    "RightHand",
    "LeftToes",
    "RightToes",
    "LeftEye",
    "RightEye",
    "Jaw",
    "Spine Front-Back",
    "Spine Left-Right",
    "Spine Twist Left-Right",
    "Chest Front-Back",
    "Chest Left-Right",
    "Chest Twist Left-Right",
    "UpperChest Front-Back",
    "UpperChest Left-Right",
    "UpperChest Twist Left-Right",
    "Neck Nod Down-Up",
    "Neck Tilt Left-Right",
    "Neck Turn Left-Right",
    "Head Nod Down-Up",
    "Head Tilt Left-Right",
    "Head Turn Left-Right",
    "Left Eye Down-Up",
    "Left Eye In-Out",
    "Right Eye Down-Up",
    "Right Eye In-Out",
    "Jaw Close",
    "Jaw Left-Right",
    "Left Upper Leg Front-Back",
    "Left Upper Leg In-Out",
    "Left Upper Leg Twist In-Out",
    "Left Lower Leg Stretch",
    "Left Lower Leg Twist In-Out",
    "Left Foot Up-Down",
    "Left Foot Twist In-Out",
    "Left Toes Up-Down",
    "Right Upper Leg Front-Back",
    "Right Upper Leg In-Out",
    "Right Upper Leg Twist In-Out",
    "Right Lower Leg Stretch",
    "Right Lower Leg Twist In-Out",
    "Right Foot Up-Down",
    "Right Foot Twist In-Out",
    "Right Toes Up-Down",
    "Left Shoulder Down-Up",
    "Left Shoulder Front-Back",
    "Left Arm Down-Up",
    "Left Arm Front-Back",
    "Left Arm Twist In-Out",
    "Left Forearm Stretch",
    "Left Forearm Twist In-Out",
    "Left Hand Down-Up",
    "Left Hand In-Out",
    "Right Shoulder Down-Up",
    "Right Shoulder Front-Back",
    "Right Arm Down-Up",
    "Right Arm Front-Back",
    "Right Arm Twist In-Out",
    "Right Forearm Stretch",
    "Right Forearm Twist In-Out",
    "Right Hand Down-Up",
    "Right Hand In-Out",
};

// All names share one array, so each kind is a base offset and a count. An index outside the count
// gives null instead of a name of the next kind.
const char* HumanNameAt(int32_t base, int32_t count, int32_t index)
{
    return index >= 0 && index < count ? kHumanNames[base + index] : nullptr;
}

// Pairs of a bone that carries a translation value and its parent bone. Entries 4 and 5 as well as
// 6 and 7 are left and right partners, which HumanPoseMirror swaps by index.
const int32_t kTDoFBones[kTDoFCount][2] = {
    {kSpine, kHips},        {kChest, kSpine},        {kUpperChest, kChest},        {kNeck, kUpperChest},
    {kLeftUpperLeg, kHips}, {kRightUpperLeg, kHips}, {kLeftShoulder, kUpperChest}, {kRightShoulder, kUpperChest},
};

// Mask layout, without gaps: root 0, muscles 1 to 55, goals 56 to 59, the fingers of the left hand
// 60 and of the right 61, translation values 62 to 69. Adding a channel shifts those behind it and
// changes HumanPoseMaskFull.
constexpr uint32_t kRootBit = 0;
constexpr uint32_t kFirstMuscleBit = 1;
constexpr uint32_t kFirstGoalBit = 56;
constexpr uint32_t kLeftFingersBit = 60;
constexpr uint32_t kRightFingersBit = 61;
constexpr uint32_t kFirstTDoFBit = 62;

template <typename F>
void ForEachTransform(HumanPose& pose, F&& f)
{
    f(pose.m_RootX);
    for (HumanGoal& goal : pose.m_GoalArray)
        f(goal.m_X);
}

void ResetFingers(HandPose& hand)
{
    for (float& value : hand.m_DoFArray)
        value = 0.0f;
}

xform BlendXform(const xform& dst, const xform& src, float w)
{
    xform result;
    // Linear in translation and scale. The rotation is a normalized linear blend towards whichever
    // sign of src.q is nearer, so it takes the short way round.
    result.t = dst.t + (src.t - dst.t) * w;
    const float4 aligned = QuatAlign(dst.q, src.q);
    result.q = QuatNormalize(dst.q + (aligned - dst.q) * w);
    result.s = dst.s + (src.s - dst.s) * w;
    return result;
}

// Appends a weighted src in dst's own space. The translation has to come first, as it is turned by
// dst's rotation before src is added to it. The scale of dst is used but not changed.
void AddXformWeighted(xform& dst, const xform& src, float w)
{
    const float4 r = QuatWeight(src.q, w);
    dst.t = dst.t + QuatRotate(dst.q, Mul(src.t * w, dst.s));
    dst.q = QuatMul(dst.q, r);
}

// The transform that, applied after b, leads to a when scales are 1: with no rotation, a at x = 3
// and b at x = 1 give 2. Scales are not read, and the result keeps the default one.
xform RelativeXform(const xform& a, const xform& b)
{
    xform result;
    const float4 inverse = QuatConj(b.q);
    result.t = QuatRotate(inverse, a.t - b.t);
    result.q = QuatMul(inverse, a.q);
    return result;
}

// Reflection in the plane x = 0. A rotation about X stays, while one about Y or Z changes
// direction: 30° about Y becomes -30°.
void MirrorTransform(xform& x)
{
    x.t = {-x.t.x, x.t.y, x.t.z, 0.0f};
    x.q = {x.q.x, -x.q.y, -x.q.z, x.q.w};
}
} // namespace

const char* HumanBoneName(int32_t index)
{
    // Skips 5 fingers, 3 phalanges and 4 finger muscles. Index 7 reads entry 19, "Spine".
    return HumanNameAt(12, kHumanBoneCount, index);
}
const char* HumanMuscleName(int32_t index)
{
    // The 12 entries before the bones plus 25 bones. Index 24 reads entry 61, "Left Lower Leg
    // Stretch".
    return HumanNameAt(37, kHumanMuscleCount, index);
}
const char* FingerName(int32_t index)
{
    return HumanNameAt(0, kFingerCount, index);
}
const char* PhalanxName(int32_t index)
{
    return HumanNameAt(5, kPhalanxCount, index);
}
const char* FingerMuscleName(int32_t index)
{
    return HumanNameAt(8, kFingerMuscleCount, index);
}

int32_t TDoFBone(int32_t index)
{
    // The cast turns a negative index into a large number, so one comparison rejects both ends of
    // the range.
    return static_cast<uint32_t>(index) < kTDoFCount ? kTDoFBones[index][0] : -1;
}

int32_t TDoFParentBone(int32_t index)
{
    return static_cast<uint32_t>(index) < kTDoFCount ? kTDoFBones[index][1] : -1;
}

// Fixed unit rotation per goal, the same for both feet but different for the two hands; identity
// for an index out of range.
float4 GoalAxisRotation(int32_t goal)
{
    static const float4 kAxes[HumanPose::kGoalCount] = {
        {0.5f, -0.5f, 0.5f, 0.5f},
        {0.5f, -0.5f, 0.5f, 0.5f},
        {0.707107f, 0.0f, 0.707107f, 0.0f},
        {0.0f, 0.707107f, 0.0f, 0.707107f},
    };
    return static_cast<uint32_t>(goal) < HumanPose::kGoalCount ? kAxes[goal] : QuatIdentity();
}

HumanPoseMask HumanPoseMaskFull()
{
    // 70 channels: two full words for bits 0 to 63, and 63 = six bits for 64 to 69, the last six
    // translation values.
    return {0xFFFFFFFFu, 0xFFFFFFFFu, 63u};
}

uint32_t HasLeftFootGoalBit(const HumanPoseMask& mask)
{
    return mask.Test(kFirstGoalBit) ? 1u : 0u;
}

uint32_t HasRightFootGoalBit(const HumanPoseMask& mask)
{
    return mask.Test(kFirstGoalBit + 1) ? 1u : 0u;
}

void HumanPoseReset(HumanPose& pose)
{
    ForEachTransform(pose, [](xform& x) { x = XformIdentity(); });
    for (float& value : pose.m_DoFArray)
        value = 0.0f;
    ResetFingers(pose.m_LeftHandPose);
    ResetFingers(pose.m_RightHandPose);
    for (float3& value : pose.m_TDoFArray)
        value = float3{};
}

// With musclesOnly the root and the goal transforms of dst stay; muscles, fingers and translation
// values are copied either way.
void HumanPoseCopy(HumanPose& dst, const HumanPose& src, bool musclesOnly)
{
    if (!musclesOnly)
    {
        dst.m_RootX = src.m_RootX;
        for (size_t g = 0; g < HumanPose::kGoalCount; ++g)
            dst.m_GoalArray[g].m_X = src.m_GoalArray[g].m_X;
    }
    dst.m_DoFArray = src.m_DoFArray;
    dst.m_LeftHandPose.m_DoFArray = src.m_LeftHandPose.m_DoFArray;
    dst.m_RightHandPose.m_DoFArray = src.m_RightHandPose.m_DoFArray;
    dst.m_TDoFArray = src.m_TDoFArray;
}

// Clears the channels whose bit is not set, to identity or zero, and leaves the others as they
// are.
void HumanPoseResetUnmasked(HumanPose& pose, const HumanPoseMask& mask)
{
    for (int32_t i = 0; i < kHumanMuscleCount; ++i)
        if (!mask.Test(kFirstMuscleBit + i))
            pose.m_DoFArray[i] = 0.0f;
    if (!mask.Test(kLeftFingersBit))
        ResetFingers(pose.m_LeftHandPose);
    if (!mask.Test(kRightFingersBit))
        ResetFingers(pose.m_RightHandPose);
    for (uint32_t g = 0; g < HumanPose::kGoalCount; ++g)
        if (!mask.Test(kFirstGoalBit + g))
            pose.m_GoalArray[g].m_X = XformIdentity();
    if (!mask.Test(kRootBit))
        pose.m_RootX = XformIdentity();
    for (int32_t i = 0; i < kTDoFCount; ++i)
        if (!mask.Test(kFirstTDoFBit + i))
            pose.m_TDoFArray[i] = float3{};
}

// Channels outside the mask are reset in dst, not kept; HumanPoseBlendMasked and
// HumanPoseAddMasked leave them alone instead.
void HumanPoseCopyMasked(HumanPose& dst, const HumanPose& src, const HumanPoseMask& mask)
{
    const HumanPoseMask full = HumanPoseMaskFull();
    // With every channel selected the plain copy gives the same result without testing each bit.
    if (mask.word0 == full.word0 && mask.word1 == full.word1 && mask.word2 == full.word2)
    {
        HumanPoseCopy(dst, src, false);
        return;
    }
    for (int32_t i = 0; i < kHumanMuscleCount; ++i)
        dst.m_DoFArray[i] = mask.Test(kFirstMuscleBit + i) ? src.m_DoFArray[i] : 0.0f;
    if (mask.Test(kLeftFingersBit))
        dst.m_LeftHandPose.m_DoFArray = src.m_LeftHandPose.m_DoFArray;
    else
        ResetFingers(dst.m_LeftHandPose);
    if (mask.Test(kRightFingersBit))
        dst.m_RightHandPose.m_DoFArray = src.m_RightHandPose.m_DoFArray;
    else
        ResetFingers(dst.m_RightHandPose);
    for (uint32_t g = 0; g < HumanPose::kGoalCount; ++g)
        dst.m_GoalArray[g].m_X = mask.Test(kFirstGoalBit + g) ? src.m_GoalArray[g].m_X : XformIdentity();
    dst.m_RootX = mask.Test(kRootBit) ? src.m_RootX : XformIdentity();
    for (int32_t i = 0; i < kTDoFCount; ++i)
        dst.m_TDoFArray[i] = mask.Test(kFirstTDoFBit + i) ? src.m_TDoFArray[i] : float3{};
}

void HumanPoseAdd(HumanPose& dst, const HumanPose& a, const HumanPose& b)
{
    // Transforms are composed, not summed, so the order of a and b matters for the root and the
    // goals; the remaining values are plain sums.
    dst.m_RootX = XformMul(a.m_RootX, b.m_RootX);
    for (size_t g = 0; g < HumanPose::kGoalCount; ++g)
        dst.m_GoalArray[g].m_X = XformMul(a.m_GoalArray[g].m_X, b.m_GoalArray[g].m_X);
    for (int32_t i = 0; i < kHumanMuscleCount; ++i)
        dst.m_DoFArray[i] = a.m_DoFArray[i] + b.m_DoFArray[i];
    for (size_t i = 0; i < HandPose::kFingerValueCount; ++i)
    {
        dst.m_LeftHandPose.m_DoFArray[i] = a.m_LeftHandPose.m_DoFArray[i] + b.m_LeftHandPose.m_DoFArray[i];
        dst.m_RightHandPose.m_DoFArray[i] = a.m_RightHandPose.m_DoFArray[i] + b.m_RightHandPose.m_DoFArray[i];
    }
    for (int32_t i = 0; i < kTDoFCount; ++i)
        dst.m_TDoFArray[i] = a.m_TDoFArray[i] + b.m_TDoFArray[i];
}

// Counterpart of HumanPoseAdd: a minus b is the difference to apply after b. Each value is
// computed before it is stored, so dst may be a or b.
void HumanPoseSub(HumanPose& dst, const HumanPose& a, const HumanPose& b)
{
    dst.m_RootX = RelativeXform(a.m_RootX, b.m_RootX);
    for (size_t g = 0; g < HumanPose::kGoalCount; ++g)
        dst.m_GoalArray[g].m_X = RelativeXform(a.m_GoalArray[g].m_X, b.m_GoalArray[g].m_X);
    for (int32_t i = 0; i < kHumanMuscleCount; ++i)
        dst.m_DoFArray[i] = a.m_DoFArray[i] - b.m_DoFArray[i];
    for (size_t i = 0; i < HandPose::kFingerValueCount; ++i)
    {
        dst.m_LeftHandPose.m_DoFArray[i] = a.m_LeftHandPose.m_DoFArray[i] - b.m_LeftHandPose.m_DoFArray[i];
        dst.m_RightHandPose.m_DoFArray[i] = a.m_RightHandPose.m_DoFArray[i] - b.m_RightHandPose.m_DoFArray[i];
    }
    for (int32_t i = 0; i < kTDoFCount; ++i)
        dst.m_TDoFArray[i] = a.m_TDoFArray[i] - b.m_TDoFArray[i];
}

void HumanPoseWeight(HumanPose& dst, const HumanPose& src, float w)
{
    auto weigh = [w](const xform& x)
    {
        // Starts from a default transform, so the scale of src is not carried over.
        xform result;
        result.t = x.t * w;
        result.q = QuatWeight(x.q, w);
        return result;
    };
    dst.m_RootX = weigh(src.m_RootX);
    for (size_t g = 0; g < HumanPose::kGoalCount; ++g)
        dst.m_GoalArray[g].m_X = weigh(src.m_GoalArray[g].m_X);
    for (int32_t i = 0; i < kHumanMuscleCount; ++i)
        dst.m_DoFArray[i] = src.m_DoFArray[i] * w;
    for (size_t i = 0; i < HandPose::kFingerValueCount; ++i)
    {
        dst.m_LeftHandPose.m_DoFArray[i] = src.m_LeftHandPose.m_DoFArray[i] * w;
        dst.m_RightHandPose.m_DoFArray[i] = src.m_RightHandPose.m_DoFArray[i] * w;
    }
    for (int32_t i = 0; i < kTDoFCount; ++i)
        dst.m_TDoFArray[i] = src.m_TDoFArray[i] * w;
}

void HumanPoseBlendMasked(HumanPose& dst, const HumanPose& src, const HumanPoseMask& mask, float w)
{
    // Written this way round, the test also turns away a weight that is not a number.
    if (!(w > 0.0f))
        return;
    // From weight 1 upwards the source is copied exactly, so a larger weight does not overshoot.
    // Below that, 0.2 towards 0.6 at weight 0.25 gives 0.15 + 0.15 = 0.3.
    const bool copy = w >= 1.0f;
    auto blend = [copy, w](float a, float b) { return copy ? b : (1.0f - w) * a + w * b; };
    for (int32_t i = 0; i < kHumanMuscleCount; ++i)
        if (mask.Test(kFirstMuscleBit + i))
            dst.m_DoFArray[i] = blend(dst.m_DoFArray[i], src.m_DoFArray[i]);
    for (size_t i = 0; i < HandPose::kFingerValueCount; ++i)
    {
        // One bit covers all finger values of a hand, so fingers cannot be masked singly.
        if (mask.Test(kLeftFingersBit))
            dst.m_LeftHandPose.m_DoFArray[i] =
                blend(dst.m_LeftHandPose.m_DoFArray[i], src.m_LeftHandPose.m_DoFArray[i]);
        if (mask.Test(kRightFingersBit))
            dst.m_RightHandPose.m_DoFArray[i] =
                blend(dst.m_RightHandPose.m_DoFArray[i], src.m_RightHandPose.m_DoFArray[i]);
    }
    for (uint32_t g = 0; g < HumanPose::kGoalCount; ++g)
        if (mask.Test(kFirstGoalBit + g))
            dst.m_GoalArray[g].m_X =
                copy ? src.m_GoalArray[g].m_X : BlendXform(dst.m_GoalArray[g].m_X, src.m_GoalArray[g].m_X, w);
    if (mask.Test(kRootBit))
        dst.m_RootX = copy ? src.m_RootX : BlendXform(dst.m_RootX, src.m_RootX, w);
    for (int32_t i = 0; i < kTDoFCount; ++i)
        if (mask.Test(kFirstTDoFBit + i))
            dst.m_TDoFArray[i] = copy ? src.m_TDoFArray[i] : dst.m_TDoFArray[i] * (1.0f - w) + src.m_TDoFArray[i] * w;
}

// Layers src on top of dst in the masked channels. Unlike the blend, the weight has no upper
// limit: 1.5 adds one and a half times the source.
void HumanPoseAddMasked(HumanPose& dst, const HumanPose& src, const HumanPoseMask& mask, float w)
{
    if (!(w > 0.0f))
        return;
    for (int32_t i = 0; i < kHumanMuscleCount; ++i)
        if (mask.Test(kFirstMuscleBit + i))
            dst.m_DoFArray[i] += w * src.m_DoFArray[i];
    for (size_t i = 0; i < HandPose::kFingerValueCount; ++i)
    {
        if (mask.Test(kLeftFingersBit))
            dst.m_LeftHandPose.m_DoFArray[i] += w * src.m_LeftHandPose.m_DoFArray[i];
        if (mask.Test(kRightFingersBit))
            dst.m_RightHandPose.m_DoFArray[i] += w * src.m_RightHandPose.m_DoFArray[i];
    }
    for (uint32_t g = 0; g < HumanPose::kGoalCount; ++g)
        if (mask.Test(kFirstGoalBit + g))
            AddXformWeighted(dst.m_GoalArray[g].m_X, src.m_GoalArray[g].m_X, w);
    if (mask.Test(kRootBit))
        AddXformWeighted(dst.m_RootX, src.m_RootX, w);
    for (int32_t i = 0; i < kTDoFCount; ++i)
        if (mask.Test(kFirstTDoFBit + i))
            dst.m_TDoFArray[i] = dst.m_TDoFArray[i] + src.m_TDoFArray[i] * w;
}

void HumanPoseSumClear(HumanPose& sum)
{
    ForEachTransform(sum,
                     [](xform& x)
                     {
                         x.t = float3{};
                         // Zero rather than identity, so that the start value does not pull the
                         // sum towards no rotation. Until HumanPoseSumFinish has run, these are
                         // not usable rotations.
                         x.q = float4{};
                         x.s = float3{1.0f, 1.0f, 1.0f, 0.0f};
                     });
    for (float& value : sum.m_DoFArray)
        value = 0.0f;
    ResetFingers(sum.m_LeftHandPose);
    ResetFingers(sum.m_RightHandPose);
    for (float3& value : sum.m_TDoFArray)
        value = float3{};
}

// Adds one weighted source. Nothing is divided by the total weight, and scales are left at the 1
// set by HumanPoseSumClear.
void HumanPoseSumAdd(HumanPose& sum, const HumanPose& src, float w)
{
    for (int32_t i = 0; i < kHumanMuscleCount; ++i)
        sum.m_DoFArray[i] += w * src.m_DoFArray[i];
    for (size_t i = 0; i < HandPose::kFingerValueCount; ++i)
    {
        sum.m_LeftHandPose.m_DoFArray[i] += w * src.m_LeftHandPose.m_DoFArray[i];
        sum.m_RightHandPose.m_DoFArray[i] += w * src.m_RightHandPose.m_DoFArray[i];
    }
    auto add = [w](xform& to, const xform& from)
    {
        to.t = to.t + from.t * w;
        const float4 term = from.q * w;
        // A quaternion and its negative are the same rotation but would cancel in a sum, so each
        // term is flipped to the side of the sum so far. The first term meets a zero sum, has dot
        // product 0 and keeps its sign.
        to.q = to.q + (Dot4(from.q, to.q) < 0.0f ? -term : term);
    };
    add(sum.m_RootX, src.m_RootX);
    for (size_t g = 0; g < HumanPose::kGoalCount; ++g)
        add(sum.m_GoalArray[g].m_X, src.m_GoalArray[g].m_X);
    for (int32_t i = 0; i < kTDoFCount; ++i)
        sum.m_TDoFArray[i] = sum.m_TDoFArray[i] + src.m_TDoFArray[i] * w;
}

void HumanPoseSumFinish(HumanPose& sum, float totalWeight)
{
    // Weight missing up to 1 is filled with identity: a total of 0.75 adds 0.25 to w, and a total
    // of 0 yields identity instead of normalizing a zero quaternion. Above 1 nothing is added.
    // Muscles and translations are not rescaled, so missing weight counts as zero for them.
    const float missing = std::clamp(1.0f - totalWeight, 0.0f, 1.0f);
    ForEachTransform(sum, [missing](xform& x) { x.q = QuatNormalize(x.q + float4{0.0f, 0.0f, 0.0f, missing}); });
}

// Swaps left and right in place. For unit rotations, mirroring twice gives the original pose back.
void HumanPoseMirror(HumanPose& pose)
{
    // Signs for muscles 0 to 8, three per trunk bone: front-back stays, left-right and twist are
    // negated.
    static const float kTorso[9] = {1, -1, -1, 1, -1, -1, 1, -1, -1};
    // Signs for muscles 9 to 20: three each for neck and head, then two each for left eye, right
    // eye and jaw. The eyes are not swapped; their in-out values change sign.
    static const float kHead[12] = {1, -1, -1, 1, -1, -1, 1, -1, 1, -1, 1, -1};
    for (int32_t i = 0; i < 9; ++i)
        pose.m_DoFArray[i] *= kTorso[i];
    for (int32_t i = 0; i < 12; ++i)
        pose.m_DoFArray[9 + i] *= kHead[i];
    // Arm muscles 37 to 45 trade places with 46 to 54, and below, leg muscles 21 to 28 with 29 to
    // 36. Their signs stay, as in-out is measured relative to each side.
    for (int32_t i = 0; i < 9; ++i)
        std::swap(pose.m_DoFArray[37 + i], pose.m_DoFArray[46 + i]);
    for (int32_t i = 0; i < 8; ++i)
        std::swap(pose.m_DoFArray[21 + i], pose.m_DoFArray[29 + i]);

    std::swap(pose.m_GoalArray[0].m_X, pose.m_GoalArray[1].m_X);
    std::swap(pose.m_GoalArray[2].m_X, pose.m_GoalArray[3].m_X);
    for (size_t g = 0; g < HumanPose::kGoalCount; ++g)
    {
        xform& x = pose.m_GoalArray[g].m_X;
        MirrorTransform(x);
        // A half turn in the goal's own frame, about Y for feet and Z for hands, follows the
        // reflection. Being applied on the right, it leaves the goal's position alone.
        const float4 turn = g < 2 ? float4{0.0f, 1.0f, 0.0f, 0.0f} : float4{0.0f, 0.0f, 1.0f, 0.0f};
        x.q = QuatNormalize(QuatMul(x.q, turn));
    }
    MirrorTransform(pose.m_RootX);
    std::swap(pose.m_LeftHandPose.m_DoFArray, pose.m_RightHandPose.m_DoFArray);
    // The sideways part changes sign for every entry, then the upper legs and the shoulders trade
    // places; the trunk entries 0 to 3 have no partner.
    for (float3& value : pose.m_TDoFArray)
        value = {-value.x, value.y, value.z, 0.0f};
    std::swap(pose.m_TDoFArray[4], pose.m_TDoFArray[5]);
    std::swap(pose.m_TDoFArray[6], pose.m_TDoFArray[7]);
}
} // namespace sorvik
