#pragma once
// What an animator binds when it rebinds: its avatar skeleton to the scene's
// transforms (with the full hierarchy, or only the root's exposed children
// when the hierarchy is optimised away), and its animation set to transforms,
// component and script fields, activity and custom bindings. Constant
// transform curves that already hold their scene value are pruned; the
// default values are read from the scene; and the per-frame passes write the
// evaluated values back, marking each transform once.
//
// Nothing here reports an error: an unbound curve is skipped by every write
// (its value is still evaluated). A destroyed bound object turns its curves,
// node or exposed entry into no-ops until the next bind. Bindings are built,
// written and released on the main thread; release them before the next bind.
#include <cstdint>

#include "Runtime/animation/AnimationBindingRegistry.h"
#include "Runtime/animation/AnimationSetBindings.h"
#include "Runtime/animation/sorvik/Avatar.h"

class Transform;
class TransformTree;

struct TransformPathEntry
{
    uint32_t pathHash = 0;
    Transform* transform = nullptr;
    // The avatar skeleton node with this path, -1 for none.
    int32_t node = -1;
};

struct ExposedTransform
{
    Transform* transform = nullptr;
    int32_t node = -1;
    int32_t poseSourceNode = -1;
};

struct SkeletonTransformBindings
{
    uint32_t nodeCount = 0;
    Transform** nodeTransforms = nullptr;
    int32_t changeMask = 0;
    int32_t rootInstanceID = 0;
    uint64_t exposedCount = 0;
    ExposedTransform* exposed = nullptr;
    // Each bound node's local position and rotation when bound.
    sorvik::SkeletonPose* scenePose = nullptr;
};

struct BoundValueSet
{
    sorvik::ValueArrayConstant* constant = nullptr;
    sorvik::ValueArray* defaults = nullptr;
    sorvik::SkeletonValueMap skeletonMap;
    const sorvik::AnimationSet* animationSet = nullptr;
};

// One transform curve's write addressed by its target's slot.
struct TransformSlotWrite
{
    int32_t slot = -1;
    // The curve's entry in the values of its channel.
    uint32_t valueIndex = 0;
    uint8_t channel = 0;
};

// The transform curves' targets as slots of the tree of the transform the
// writes skip (the Animator's root, whose descendants they are), so that a
// frame's writes read no transform object. Built on the first write and again
// whenever the check finds it stale: another tree there, a slot of it that
// changed hands or was freed (the tree's slot changes), or a target zeroed
// by its destruction (the watch's clears). Holds no entry for a curve that
// is unbound, skipped or without a channel.
struct TransformSlotCache
{
    const TransformTree* tree = nullptr;
    uint32_t serial = 0;
    uint32_t slotChanges = 0;
    uint32_t clears = 0;
    const Transform* skip = nullptr;
    // False when some target lay outside the tree: the writes then go
    // through the transforms until the check finds the cache stale.
    bool usable = false;
    uint32_t count = 0;
    // transformCurveCount entries, inside the bindings' block.
    TransformSlotWrite* writes = nullptr;
};

struct AnimatedValueBindings
{
    uint32_t transformCurveCount = 0;
    CurveTarget* transformCurves = nullptr;
    // The channel of each transform curve (1 position, 2 rotation, 3 scale,
    // 4 Euler); kept apart from the targets, which a destruction zeroes.
    uint8_t* transformChannels = nullptr;
    uint64_t floatCurveCount = 0;
    CurveTarget* floatCurves = nullptr;
    uint64_t objectCurveCount = 0;
    CurveTarget* objectCurves = nullptr;
    // Skeleton mode: one per exposed transform, 1 when its node or an ancestor
    // has an animated scale.
    uint64_t scaleAffectedCount = 0;
    uint8_t* scaleAffected = nullptr;
    int32_t changeMask = 0;
    BoundValueSet* values = nullptr;
    bool allConstantsAtDefault = false;
    int32_t rootPositionIndex = -1;
    int32_t rootRotationIndex = -1;
    int32_t rootScaleIndex = -1;
    // Every curve target of the block, watched for destruction.
    CurveTargetSet watch;
    // Written by WriteTransformCurves, by the one thread that writes this
    // Animator's transforms.
    mutable TransformSlotCache slots;
};

enum class TransformPathMatch
{
    SkeletonLookup,
    NameID,
};

// Depth-first pre-order from root (hash 0) into out.
void CollectTransformPaths(Transform& root, uint32_t state, dynamic_array<TransformPathEntry>& out,
                           const sorvik::AvatarConstant& avatar, TransformPathMatch match);

// Of root and its descendants (depth-first pre-order), the transform whose
// children match the most skeleton node identifiers: with the hierarchy by
// path below the candidate, node by node down the skeleton; without it by the
// names of the candidate's direct children. An equal score keeps the earlier
// candidate; null only when nothing is there to search.
Transform* FindAvatarRootByNameHash(Transform& root, const sorvik::Skeleton& skeleton, bool hierarchy);

SkeletonTransformBindings* BindSkeletonToHierarchy(Transform& root, const sorvik::AvatarConstant& avatar,
                                                   sorvik::memory::Allocator& allocator);
SkeletonTransformBindings* BindExposedTransforms(Transform& root, const sorvik::AvatarConstant& avatar,
                                                 sorvik::memory::Allocator& allocator);
void ReleaseSkeletonTransformBindings(SkeletonTransformBindings* bindings, sorvik::memory::Allocator& allocator);

AnimatedValueBindings* BindAnimationSet(const AnimationSetBindings& set, Transform& root,
                                        const sorvik::AvatarConstant& avatar, bool pruneConstants,
                                        sorvik::memory::Allocator& allocator);
AnimatedValueBindings* BindAnimationSetToSkeleton(const AnimationSetBindings& set, Transform& root,
                                                  const sorvik::AvatarConstant& avatar,
                                                  SkeletonTransformBindings& skeletonBindings, bool pruneConstants,
                                                  sorvik::memory::Allocator& allocator);
void ReleaseAnimatedValueBindings(AnimatedValueBindings* bindings, sorvik::memory::Allocator& allocator);

void WriteTransformCurves(const AnimatedValueBindings& bindings, const sorvik::ValueArray& values,
                          const Transform* skip);
void WriteRootTransform(const AnimatedValueBindings& bindings, const sorvik::ValueArray& values, Transform& root,
                        bool applyRootMotion, bool fixedStep);
bool HasRootTransformCurves(const AnimatedValueBindings& bindings, bool applyRootMotion);
void WriteSkeletonPoseToTransforms(const SkeletonTransformBindings& bindings, const sorvik::SkeletonPose& pose,
                                   int32_t firstNode);
void WriteFloatCurves(const AnimatedValueBindings& bindings, const sorvik::ValueArray& values);
void WriteObjectCurves(const AnimatedValueBindings& bindings, const sorvik::ValueArray& values);
// The root's pending change notifications, each transform once, with the
// animation interest bit for a fixed-step animator.
void SendAnimatedTransformChanges(Transform& root, bool fixedStep);
