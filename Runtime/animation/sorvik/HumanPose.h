#pragma once
// The human pose operations and the human vocabulary. A HumanPose
// (ClipMuscleConstant.h) is a skeleton-independent humanoid pose: body
// transform, look-at, four limb goals, 55 body muscles, 20 finger muscles per
// hand and eight translation values. Every operation works in place on
// caller-owned poses, allocates nothing and keeps no state; look-at, goal
// weights and hints, the grab transforms and the hand scalars are never mixed.
//
// Vocabulary: 25 bones (0 Hips … 24 Jaw), 55 muscles in the groups torso 0–8,
// neck and head 9–14, eyes 15–18, jaw 19–20, left leg 21–28, right leg 29–36,
// left arm 37–45, right arm 46–54; finger muscle k of finger f is 4f + k.
#include <cstdint>

#include "Runtime/animation/sorvik/ClipMuscleConstant.h"

namespace sorvik
{
enum HumanBone : int32_t
{
    kHips = 0,
    kLeftUpperLeg,
    kRightUpperLeg,
    kLeftLowerLeg,
    kRightLowerLeg,
    kLeftFoot,
    kRightFoot,
    kSpine,
    kChest,
    kUpperChest,
    kNeck,
    kHead,
    kLeftShoulder,
    kRightShoulder,
    kLeftUpperArm,
    kRightUpperArm,
    kLeftLowerArm,
    kRightLowerArm,
    kLeftHand,
    kRightHand,
    kLeftToes,
    kRightToes,
    kLeftEye,
    kRightEye,
    kJaw,
    kHumanBoneCount
};

constexpr int32_t kHumanMuscleCount = 55;
constexpr int32_t kFingerCount = 5;
constexpr int32_t kPhalanxCount = 3;
constexpr int32_t kFingerMuscleCount = 4;
constexpr int32_t kTDoFCount = 8;

// Per bone the muscles driving its Z, Y and X axes (in that order), -1 for an
// axis that is not driven.
extern const int32_t kHumanBoneMuscles[kHumanBoneCount][3];

// Per goal: end, top, middle and end bone.
struct HumanGoalBones
{
    int32_t endBone;
    int32_t topBone;
    int32_t middleBone;
    int32_t endBoneAgain;
};
extern const HumanGoalBones kHumanGoalBones[HumanPose::kGoalCount];

// Bits 0 root, 1..55 muscles, 56..59 goals, 60 left fingers, 61 right
// fingers, 62..69 translation values; bit n is bit n % 32 of word n / 32.
struct HumanPoseMask
{
    uint32_t word0 = 0;
    uint32_t word1 = 0;
    uint32_t word2 = 0;

    bool Test(uint32_t bit) const
    {
        const uint32_t word = bit < 32 ? word0 : (bit < 64 ? word1 : word2);
        return ((word >> (bit % 32)) & 1u) != 0;
    }
};

// Display names; null for an index outside the vocabulary.
const char* HumanBoneName(int32_t index);
const char* HumanMuscleName(int32_t index);
const char* FingerName(int32_t index);
const char* PhalanxName(int32_t index);
const char* FingerMuscleName(int32_t index);
// The bone of translation value i (0..7); -1 for any other i.
int32_t TDoFBone(int32_t index);
// The human parent of that bone; -1 for any other i.
int32_t TDoFParentBone(int32_t index);
// Goal rotation ⊗ this gives the goal interface's rotation; identity for an
// index outside 0..3.
float4 GoalAxisRotation(int32_t goal);
HumanPoseMask HumanPoseMaskFull();
uint32_t HasLeftFootGoalBit(const HumanPoseMask& mask);
uint32_t HasRightFootGoalBit(const HumanPoseMask& mask);

// Root and goal transforms identity; muscles, fingers and translations 0.
void HumanPoseReset(HumanPose& pose);
// Muscles, fingers and translations, and unless musclesOnly the root and goal
// transforms.
void HumanPoseCopy(HumanPose& dst, const HumanPose& src, bool musclesOnly);
// Masked parts copied, the others reset (the full mask copies only).
void HumanPoseCopyMasked(HumanPose& dst, const HumanPose& src, const HumanPoseMask& mask);
void HumanPoseResetUnmasked(HumanPose& pose, const HumanPoseMask& mask);
// b applied on top of a.
void HumanPoseAdd(HumanPose& dst, const HumanPose& a, const HumanPose& b);
// a relative to b.
void HumanPoseSub(HumanPose& dst, const HumanPose& a, const HumanPose& b);
void HumanPoseWeight(HumanPose& dst, const HumanPose& src, float w);
// dst moved towards src by w on masked parts; nothing unless w > 0 (NaN too).
void HumanPoseBlendMasked(HumanPose& dst, const HumanPose& src, const HumanPoseMask& mask, float w);
void HumanPoseAddMasked(HumanPose& dst, const HumanPose& src, const HumanPoseMask& mask, float w);
// Weighted sum: Clear, one Add per input, Finish with the sum of the weights
// (the weight missing to 1 becomes identity rotation; nothing is divided).
void HumanPoseSumClear(HumanPose& sum);
void HumanPoseSumAdd(HumanPose& sum, const HumanPose& src, float w);
void HumanPoseSumFinish(HumanPose& sum, float totalWeight);
// Left for right, in place.
void HumanPoseMirror(HumanPose& pose);
} // namespace sorvik
