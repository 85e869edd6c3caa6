#pragma once
// Root motion of muscle clips: how far and how the body moved between a
// playable's previous and current time, the body transforms at the current
// time, the clip's start and its stop, the root in the body's space and, for
// human clips, how each foot moved; and the record operations mixers blend
// these results with.
//
// Blending masks are human pose masks (HumanPose.h): bit 0 gates the root
// data, bit 56 the left foot, bit 57 the right foot. Pure functions over
// caller-owned records; nothing is allocated.
#include "Runtime/animation/sorvik/ClipSampling.h"
#include "Runtime/animation/sorvik/HumanPose.h"

namespace sorvik
{
struct alignas(16) RootMotionOutput
{
    float deltaTime = 0.0f;
    float4 velocity;
    float4 angularVelocity;
    xform rootInMotionX;
    xform motionX;
    xform motionStartX;
    xform motionStopX;
    xform leftFootDeltaX;
    xform rightFootDeltaX;
    float leftFootSpeed = 0.0f;
    float leftFootAngularSpeed = 0.0f;
    float rightFootSpeed = 0.0f;
    float rightFootAngularSpeed = 0.0f;
    float gravityWeight = 0.0f;
    float horizontalMotionWeight = 0.0f;
    xform targetX;
};

// The clip's motion from the input's previous to its current time; human
// selects the body (root) path even without root curves and the feet data.
void EvaluateClipRootMotion(const ClipMuscleConstant& constant, const ClipTimeInput& input, const ClipOutput& previous,
                            const ClipOutput& current, RootMotionOutput& output, bool human);

// Every xform identity, everything else 0.
void ResetRootMotionOutput(RootMotionOutput& output);
// The reset state with every rotation (0, 0, 0, 0), ready to accumulate;
// deltaTime is kept.
void ClearRootMotionOutputForBlend(RootMotionOutput& output);
void AddWeightedRootMotionOutput(RootMotionOutput& accumulator, const RootMotionOutput& input, bool blendAll,
                                 bool hasMask, const HumanPoseMask& mask, float weight);
// The weight missing to 1 goes to the identity rotation; nothing divides by a
// sum that is not positive.
void NormalizeRootMotionOutput(RootMotionOutput& accumulator, bool blendAll, bool hasMask, const HumanPoseMask& mask,
                               float weightSum);
// For t ≥ 1 a copy (foot speeds copied, not maximised).
void LerpRootMotionOutput(RootMotionOutput& output, const RootMotionOutput& input, bool blendAll, bool hasMask,
                          const HumanPoseMask& mask, float t);
// deltaTime is never copied; without human only the root group is.
void CopyRootMotionOutput(RootMotionOutput& destination, const RootMotionOutput& source, bool copyAll, bool human,
                          const HumanPoseMask& mask);

float3 RootMotionDeltaPosition(const RootMotionOutput& output);
float4 RootMotionDeltaRotation(const RootMotionOutput& output);
void SetRootMotionVelocities(RootMotionOutput& output, const xform& delta);
void SetRootMotionAngularVelocity(RootMotionOutput& output, const float4& deltaRotation);

// x carried over n whole cycles of the start-to-stop transform (backwards
// when the sign of n differs from that of speed).
xform UnwrapCycles(const xform& x, const xform& start, const xform& stop, float cycles, float speed);
// The rotation about the vertical axis that is left of q.
float4 QuatHeading(const float4& q);
} // namespace sorvik
