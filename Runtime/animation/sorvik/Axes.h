#pragma once
// Bone axes and the limb routines of the human solver. A bone's rotation is
// three muscle values in its axes frame (Skeleton.h's Axes), each an angle
// normalised by the limit on its side. Axes types: 1 twist then swing (swing ⊗
// twist), 2 swing then twist (twist ⊗ swing), 3 Euler angles in radians about
// X, Y, Z (Rz ⊗ Ry ⊗ Rx, no limits forward, limit-normalised backward), any
// other: the three half-angle tangents together. A node without axes reads its
// values as the vector part of an unnormalised quaternion.
//
// Limb routines take a top, middle and end node (upper leg, lower leg, foot;
// upper arm, forearm, hand); positions are in the global pose's space, which
// must be valid for the three nodes on entry. Pure functions; nothing is
// reported. A limb bone of zero length is the caller's to avoid.
#include "Runtime/animation/sorvik/Skeleton.h"

namespace sorvik
{
void SkeletonMusclesToLocalRotation(const Skeleton& skeleton, SkeletonPose& local, const float4& values, int32_t node);
float4 SkeletonLocalRotationToMuscles(const Skeleton& skeleton, const SkeletonPose& local, int32_t node);
// Turns rotation so that its bone axis (X of rotation ⊗ postQ) lies on the
// reference's; unchanged for a node without axes.
float4 AlignBoneAxis(const Skeleton& skeleton, const float4& reference, float4& rotation, int32_t node);

// Scales the middle and end local positions by up to 1 + tolerance when the
// goal lies near or beyond reach; the global pose is not updated.
void LimbStretch(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const float3& goal,
                 const float4& tolerance, SkeletonPose& local, const SkeletonPose& global);
// Bends the middle joint (linearly in weight) and turns the top joint (by
// 1 − (1 − weight)⁴) so that the end reaches the goal.
void LimbSolveGoal(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const float3& goal,
                   SkeletonPose& local, SkeletonPose& global, float weight);
// Turns the limb about its top-to-end line so the middle joint points at the
// hint; nothing for a limb straighter than the threshold allows.
void LimbSolveHint(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const float3& hint,
                   SkeletonPose& local, SkeletonPose& global, float weight, float threshold);
} // namespace sorvik
