/*
 * Ties an animation set's curves and an avatar's skeleton to transforms and fields of a scene, and
 * later writes evaluated values through those ties. Binding hashes the paths below a root, finds
 * curve targets, trims trailing constants, then builds target arrays, a value set and its
 * defaults. A transform curve has no stored value index: its value is found by counting curves of
 * the same kind, so binding, slot cache and writers must count alike. Destroy callbacks null the
 * pointers of destroyed objects, so bindings have to be released before their memory goes.
 * Transform writes notify nobody until SendAnimatedTransformChanges runs on the root.
 */
#include "Runtime/animation/AnimatorBindings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "Runtime/animation/sorvik/XformMath.h"
#include "Runtime/core/Hashing/Crc32.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/math/Quaternion.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/renderers/SkinnedMeshRenderer.h"
#include "Runtime/transform/Transform.h"
#include "Runtime/transform/TransformTree.h"

namespace
{
using sorvik::AnimationSet;
using sorvik::AvatarConstant;
using sorvik::BlobArray;
using sorvik::float3;
using sorvik::float4;
using sorvik::HumanConstant;
using sorvik::Skeleton;
using sorvik::SkeletonNode;
using sorvik::SkeletonPose;
using sorvik::SkeletonValueIndices;
using sorvik::SkeletonValueMap;
using sorvik::ValueArray;
using sorvik::ValueArrayConstant;
using sorvik::xform;

// Values of a transform curve's attribute. Euler is a format of the stored constants: in the value
// arrays such a curve is a quaternion and shares the rotation count. Zero is no channel, and
// NextChannelOrdinal answers -1 for it.
constexpr uint8_t kCurvePosition = 1;
constexpr uint8_t kCurveRotation = 2;
constexpr uint8_t kCurveScale = 3;
constexpr uint8_t kCurveEuler = 4;
constexpr int32_t kPositionRotationChanged = kTransformChangedPosition | kTransformChangedRotation;
// Absolute and per component: against a stored 1, a scene value of 1.000005 counts as held and
// 1.00002 does not.
constexpr float kConstantTolerance = 1e-5f;
constexpr float kDegreesPerRadian = 57.2957763671875f;
// The path hash before a name was added. The walk starts with it at the root, so the root's own
// name is part of no path and renaming the root breaks no binding.
constexpr uint32_t kRootPathState = 0xFFFFFFFFu;

// Counts the floats a curve takes in the set's constantValues, not in the value arrays: an Euler
// curve takes 3 here although its evaluated value is a quaternion of 4.
uint32_t ChannelFloatCount(uint32_t channel)
{
    return channel == kCurveRotation ? 4 : 3;
}

float3 ToFloat3(const Vector3f& v)
{
    return {v.x, v.y, v.z, 0.0f};
}

float4 ToFloat4(const Quaternionf& q)
{
    return {q.x, q.y, q.z, q.w};
}

const HumanConstant* HumanDescription(const AvatarConstant& avatar)
{
    return avatar.m_Human.Get();
}

// The avatar node carries a bone of the human's skeleton.
bool IsHumanBoneNode(const AvatarConstant& avatar, int32_t node)
{
    // Indexed by avatar node, with -1 for a node that has no human bone. A node of -1 or past the
    // array's end answers false, so callers may pass the result of a failed lookup.
    const int32_t* toBone = avatar.m_HumanSkeletonReverseIndexArray.Get();
    return toBone != nullptr && node >= 0 && static_cast<uint32_t>(node) < avatar.m_HumanSkeletonReverseIndexCount &&
           toBone[node] != -1;
}

int32_t FindSkeletonNode(const AvatarConstant& avatar, uint32_t hash)
{
    const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    return skeleton != nullptr ? SkeletonFindNode(*skeleton, hash) : -1;
}

// Gives the index of the first equal name ID, or -1. BindFieldCurves compares indices found here
// with those of FindSkeletonNode, so the name ID array and the skeleton must number their nodes
// alike.
int32_t FindNameIDNode(const AvatarConstant& avatar, uint32_t hash)
{
    const uint32_t* ids = avatar.m_SkeletonNameIDArray.Get();
    for (uint32_t i = 0; ids != nullptr && i < avatar.m_SkeletonNameIDCount; ++i)
        if (ids[i] == hash)
            return static_cast<int32_t>(i);
    return -1;
}

// The first match wins. As the entries are in depth-first order, two siblings of the same name
// resolve to the one that comes first under their parent.
const TransformPathEntry* FindEntry(const dynamic_array<TransformPathEntry>& entries, uint32_t hash)
{
    for (const TransformPathEntry& entry : entries)
        if (entry.pathHash == hash)
            return &entry;
    return nullptr;
}

const TransformPathEntry* FindEntryOfNode(const dynamic_array<TransformPathEntry>& entries, int32_t node)
{
    // Transforms outside the skeleton are listed with node -1, so without this test a failed
    // lookup would return the first of them as if it were a match.
    if (node < 0)
        return nullptr;
    for (const TransformPathEntry& entry : entries)
        if (entry.node == node)
            return &entry;
    return nullptr;
}

// Nulls the pointers to a transform that is being destroyed, so that later writes and the release
// pass over it. The entries stay in place, because their index is the node or the exposed number
// that others use.
void SkeletonTransformEvent(void* userData, Object* object, int32_t eventCode)
{
    if (eventCode != kObjectEventDestroy)
        return;
    auto& bindings = *static_cast<SkeletonTransformBindings*>(userData);
    for (uint32_t i = 0; i < bindings.nodeCount; ++i)
        if (bindings.nodeTransforms[i] == object)
            bindings.nodeTransforms[i] = nullptr;
    for (uint64_t i = 0; i < bindings.exposedCount; ++i)
        if (bindings.exposed[i].transform == object)
            bindings.exposed[i].transform = nullptr;
}

// Registers the callback at most once per transform and bindings object, so one removal on release
// undoes it.
void WatchSkeletonTransform(SkeletonTransformBindings& bindings, Transform* transform)
{
    if (transform != nullptr && !transform->HasEventCallback(&SkeletonTransformEvent, &bindings))
        transform->AddEventCallback(&SkeletonTransformEvent, &bindings);
}

// Makes value-initialized elements, so numbers start at 0 and pointers at null. A count of 0 gives
// null without a failure; callers must test the flag and not the pointer. The flag is set and
// never cleared, so several calls can share one. Free runs no destructors, so T must not own
// anything.
template <typename T>
T* NewArray(uint64_t count, sorvik::memory::Allocator& allocator, bool& failed)
{
    if (count == 0)
        return nullptr;
    void* memory = allocator.Allocate(static_cast<size_t>(count * sizeof(T)), alignof(T));
    if (memory == nullptr)
    {
        failed = true;
        return nullptr;
    }
    T* elements = static_cast<T*>(memory);
    for (uint64_t i = 0; i < count; ++i)
        new (elements + i) T();
    return elements;
}

void Free(void* pointer, sorvik::memory::Allocator& allocator)
{
    if (pointer != nullptr)
        allocator.Deallocate(pointer);
}

// The curve's current scene value, in its stored float layout (rotations
// x, y, z, w; Euler angles in degrees).
void SceneValue(uint32_t channel, const xform& x, float* out)
{
    switch (channel)
    {
    case kCurvePosition:
        out[0] = x.t.x, out[1] = x.t.y, out[2] = x.t.z;
        break;
    case kCurveScale:
        out[0] = x.s.x, out[1] = x.s.y, out[2] = x.s.z;
        break;
    case kCurveRotation:
        out[0] = x.q.x, out[1] = x.q.y, out[2] = x.q.z, out[3] = x.q.w;
        break;
    default:
    {
        // Scaled from radians to degrees to be comparable with the stored constants: a quarter
        // turn of about 1.5708 becomes about 90. An unknown channel lands here too and gets three
        // floats, which is what ChannelFloatCount reports for it.
        const Vector3f euler = QuaternionToEulerOrder(Quaternionf(x.q.x, x.q.y, x.q.z, x.q.w), 4);
        out[0] = euler.x * kDegreesPerRadian;
        out[1] = euler.y * kDegreesPerRadian;
        out[2] = euler.z * kDegreesPerRadian;
        break;
    }
    }
}

xform LocalXform(const Transform& transform)
{
    xform x;
    x.t = ToFloat3(transform.GetLocalPosition());
    x.q = ToFloat4(transform.GetLocalRotation());
    x.s = ToFloat3(transform.GetLocalScale());
    return x;
}

// The scene value of constant curve c, false when its target is unknown.
using ConstantTargetValue = bool (*)(const void* context, uint64_t curve, uint32_t channel, float* out);

// The number of transform curves to keep: trailing constant curves that
// already hold their value (or have no target) are dropped; a mismatching one
// keeps every curve before it.
uint64_t TrimConstantTransformCurves(const AnimationSetBindings& set, const void* context,
                                     ConstantTargetValue targetValue)
{
    const uint64_t count = set.transformCurveCount;
    // A negative start counts as 0 and one past the end as the curve count; in the latter case the
    // loop does not run and every curve is kept.
    const uint64_t first =
        std::min<uint64_t>(static_cast<uint64_t>(std::max(set.firstConstantTransformCurve, 0)), count);
    // Example: of 10 curves the constants start at 6, and only curve 7 differs from its target.
    // Kept starts at 6, becomes 8 at curve 7 and stays there, so 8 and 9 are dropped. Curve 6
    // holds its value but is kept, because only a tail can be cut without shifting the ordinals of
    // the curves after it.
    uint64_t kept = first;
    // Place in constantValues, which begins with the first constant curve and is packed: a
    // position, a rotation and a scale start at 0, 3 and 7.
    uint64_t offset = 0;
    for (uint64_t c = first; c < count; ++c)
    {
        const uint32_t channel = set.transformCurves[c].attribute;
        const uint32_t floats = ChannelFloatCount(channel);
        // Constants that do not cover the curve cannot show it holds its value.
        if (offset + floats > set.constantValueCount)
            return count;
        float value[4];
        if (targetValue(context, c, channel, value))
            for (uint32_t k = 0; k < floats; ++k)
                if (std::fabs(value[k] - set.constantValues[offset + k]) > kConstantTolerance)
                {
                    // Rotations are compared component by component, so q and -q count as
                    // different although they turn alike. That costs a kept curve, not a wrong
                    // pose.
                    kept = c + 1;
                    break;
                }
        // Has to advance for matching, differing and targetless curves alike, or the next curve
        // would be compared with another curve's constants. The break above leaves just the
        // component loop for that reason.
        offset += floats;
    }
    return kept;
}

// Borrows the caller's target array, indexed by curve. An entry is null when the path was not
// found or the curve drives a human bone.
struct HierarchyCurveTargets
{
    const dynamic_array<Transform*>* transforms;
};

bool HierarchyTargetValue(const void* context, uint64_t curve, uint32_t channel, float* out)
{
    const Transform* transform = (*static_cast<const HierarchyCurveTargets*>(context)->transforms)[curve];
    if (transform == nullptr)
        return false;
    SceneValue(channel, LocalXform(*transform), out);
    return true;
}

struct SkeletonCurveTargets
{
    const AnimationSetBindings* set;
    const AvatarConstant* avatar;
};

// Compares with the avatar's stored pose and not with the scene, because a skeleton binding takes
// its defaults from that same pose: a curve dropped here is represented by the pose value.
bool SkeletonTargetValue(const void* context, uint64_t curve, uint32_t channel, float* out)
{
    const auto& targets = *static_cast<const SkeletonCurveTargets*>(context);
    const SkeletonPose* pose = targets.avatar->m_AvatarSkeletonPose.Get();
    const int32_t node = FindSkeletonNode(*targets.avatar, targets.set->transformCurves[curve].path);
    if (pose == nullptr || node < 0 || static_cast<uint32_t>(node) >= pose->m_X.size())
        return false;
    SceneValue(channel, pose->m_X[static_cast<uint32_t>(node)], out);
    return true;
}

// The curve's place among the values of its kind (positions, rotations with
// Euler curves, scales) as the frame's value arrays hold them; -1 for a
// channel with no transform value.
int32_t NextChannelOrdinal(uint32_t channel, int32_t& position, int32_t& rotation, int32_t& scale)
{
    // The counters hold the last number given out, so callers start them at -1. Curves of
    // position, rotation, position, Euler and scale get 0, 0, 1, 1 and 0: the Euler curve is the
    // second value in the rotation array.
    if (channel == kCurvePosition)
        return ++position;
    if (channel == kCurveScale)
        return ++scale;
    if (channel == kCurveRotation || channel == kCurveEuler)
        return ++rotation;
    return -1;
}

// Walks curves [0, count) with the three channel counters.
template <typename TVisit>
void ForEachChannelOrdinal(const AnimationSetTransformCurve* curves, uint64_t count, TVisit visit)
{
    // The counters advance for a curve even when the visitor has no target for it. Its value slot
    // is then left unused, while skipping the count would shift the later curves of that kind onto
    // wrong values.
    int32_t position = -1, rotation = -1, scale = -1;
    for (uint64_t c = 0; c < count; ++c)
    {
        const uint32_t channel = curves[c].attribute;
        const int32_t ordinal = NextChannelOrdinal(channel, position, rotation, scale);
        if (ordinal >= 0)
            visit(c, channel, ordinal);
    }
}

// Fills each skeleton node's value indices from the kept transform curves;
// nodeOf(c) names curve c's node (-1 for none).
template <typename TNodeOf>
void AssignSkeletonValueIndices(SkeletonValueMap& map, const AnimationSetTransformCurve* curves, uint64_t kept,
                                TNodeOf nodeOf)
{
    ForEachChannelOrdinal(curves, kept,
                          [&](uint64_t c, uint32_t channel, int32_t ordinal)
                          {
                              const int32_t node = nodeOf(c);
                              // Also covers an avatar without a skeleton, whose map has a count of
                              // 0 and no entries.
                              if (node < 0 || static_cast<uint32_t>(node) >= map.count)
                                  return;
                              // If two curves give the same kind of value for one node, for
                              // example a rotation and an Euler curve, the later one's index
                              // stays.
                              SkeletonValueIndices& entry = map.entries[node];
                              (channel == kCurvePosition ? entry.position
                               : channel == kCurveScale  ? entry.scale
                                                         : entry.rotation) = ordinal;
                          });
}

// Drops a store whose index is negative or past the end, so callers can pass an ordinal or a map
// index as it is, even where the value array is shorter than the curve list.
template <typename T, typename TValue>
void StoreAt(const BlobArray<T>& array, int32_t index, const TValue& value)
{
    if (index >= 0 && static_cast<uint32_t>(index) < array.size())
        array[static_cast<uint32_t>(index)] = value;
}

// Also clears up a half-built set, for which CreateBoundValueSet calls it while some members are
// still null. The animation set is borrowed and is left alone.
void DestroyBoundValueSet(BoundValueSet* values, sorvik::memory::Allocator& allocator)
{
    if (values == nullptr)
        return;
    DestroyValueArray(values->defaults, allocator);
    DestroyValueArrayConstant(values->constant, allocator);
    Free(values->skeletonMap.entries, allocator);
    allocator.Deallocate(values);
}

// The bound value set of the set's first valueCount values, with an empty
// skeleton map when the avatar has a skeleton. Null when exhausted.
BoundValueSet* CreateBoundValueSet(const AnimationSet& animationSet, uint32_t valueCount, const AvatarConstant& avatar,
                                   sorvik::memory::Allocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(BoundValueSet), alignof(BoundValueSet));
    if (memory == nullptr)
        return nullptr;
    auto* values = new (memory) BoundValueSet();
    // A borrowed pointer: the animation set has to outlive the bindings made from it.
    values->animationSet = &animationSet;
    // A set without its value description cannot be given defaults, so it is treated like an
    // exhausted allocator and the caller gets null.
    bool failed = animationSet.m_DynamicFullValuesConstant == nullptr;
    if (!failed)
    {
        // Copies the leading valueCount values, so the values of trimmed curves are left out of
        // the evaluation as well as out of the writes.
        values->constant = CopyValueArrayConstant(*animationSet.m_DynamicFullValuesConstant, valueCount, allocator);
        values->defaults = values->constant != nullptr ? CreateValueArray(*values->constant, allocator) : nullptr;
        failed = values->defaults == nullptr;
    }
    if (const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get())
    {
        values->skeletonMap.entries = NewArray<SkeletonValueIndices>(skeleton->nodeCount, allocator, failed);
        // The count follows the pointer, so code that loops over the map never indexes a missing
        // array.
        values->skeletonMap.count = values->skeletonMap.entries != nullptr ? skeleton->nodeCount : 0;
    }
    if (failed)
    {
        DestroyBoundValueSet(values, allocator);
        return nullptr;
    }
    return values;
}

// The header and its arrays in one 64-byte aligned block.
struct BindingsLayout
{
    size_t size = 0;
    void Add(uint64_t count, size_t elementSize, size_t alignment)
    {
        // Rounds the end up to the alignment before adding. At size 10, two elements of 4 bytes
        // with alignment 8 start at 16 and end at 24.
        size = (size + alignment - 1) / alignment * alignment + static_cast<size_t>(count) * elementSize;
    }
};

AnimatedValueBindings* AllocateBindings(uint64_t transformCurves, uint64_t floatCurves, uint64_t objectCurves,
                                        uint64_t scaleFlags, sorvik::memory::Allocator& allocator)
{
    // These sizes have to match the NewArray calls below in order, count and type, since the
    // carving walks through the block in the same way. A new array in the bindings needs a line in
    // both places.
    BindingsLayout layout;
    layout.Add(1, sizeof(AnimatedValueBindings), alignof(AnimatedValueBindings));
    layout.Add(transformCurves + floatCurves + objectCurves, sizeof(CurveTarget), alignof(CurveTarget));
    layout.Add(transformCurves, 1, 1);
    layout.Add(scaleFlags, 1, 1);
    layout.Add(transformCurves, sizeof(TransformSlotWrite), alignof(TransformSlotWrite));
    // The layout rounds offsets and not addresses, so the block itself must start at least as
    // aligned as its strictest member.
    void* block = allocator.Allocate(layout.size, 64);
    if (block == nullptr)
        return nullptr;
    sorvik::memory::InPlaceAllocator carve(block, layout.size);
    bool failed = false;
    auto* bindings = NewArray<AnimatedValueBindings>(1, carve, failed);
    // One array holds the targets of the three curve kinds one after the other, so a single watch
    // can span them. With 5 transform, 3 float and 2 object curves, the floats start at 5, the
    // objects at 8, and the watch covers 10.
    CurveTarget* targets = NewArray<CurveTarget>(transformCurves + floatCurves + objectCurves, carve, failed);
    bindings->transformCurveCount = static_cast<uint32_t>(transformCurves);
    bindings->transformCurves = transformCurves != 0 ? targets : nullptr;
    bindings->floatCurveCount = floatCurves;
    bindings->floatCurves = floatCurves != 0 ? targets + transformCurves : nullptr;
    bindings->objectCurveCount = objectCurves;
    bindings->objectCurves = objectCurves != 0 ? targets + transformCurves + floatCurves : nullptr;
    bindings->transformChannels = NewArray<uint8_t>(transformCurves, carve, failed);
    bindings->scaleAffectedCount = scaleFlags;
    bindings->scaleAffected = NewArray<uint8_t>(scaleFlags, carve, failed);
    // Room for one write per transform curve, which is the most BuildSlotCache can record. With no
    // transform curves this is null, and WriteTransformCurves tests for that.
    bindings->slots.writes = NewArray<TransformSlotWrite>(transformCurves, carve, failed);
    bindings->watch = {targets, static_cast<size_t>(transformCurves + floatCurves + objectCurves)};
    return bindings;
}

void BindFieldCurves(const AnimationSetBindings& set, AnimatedValueBindings& bindings,
                     const dynamic_array<TransformPathEntry>& entries, const AvatarConstant* skeletonAvatar)
{
    // Without a registry the field curves stay as they were allocated, and the transform curves
    // still work.
    const AnimationBindingRegistry* registry = AnimationBindingRegistry::Get();
    if (registry == nullptr)
        return;
    // Hierarchy mode finds the curve's transform by path; skeleton mode goes
    // through the path's skeleton node to the exposed transform of that node.
    auto find = [&](uint32_t path) -> Transform*
    {
        const TransformPathEntry* entry = skeletonAvatar == nullptr
                                              ? FindEntry(entries, path)
                                              : FindEntryOfNode(entries, FindSkeletonNode(*skeletonAvatar, path));
        return entry != nullptr ? entry->transform : nullptr;
    };
    // Binding i, target i and value i belong together, so a path that is not found leaves its
    // target untouched instead of closing the gap.
    for (uint64_t i = 0; i < bindings.floatCurveCount && i < set.floatBindingCount; ++i)
        if (Transform* transform = find(set.floatBindings[i].path))
            registry->BindFloatCurve(set.floatBindings[i], *transform, bindings.floatCurves[i]);
    for (uint64_t i = 0; i < bindings.objectCurveCount && i < set.objectBindingCount; ++i)
        if (Transform* transform = find(set.objectBindings[i].path))
            registry->BindObjectCurve(set.objectBindings[i], *transform, bindings.objectCurves[i]);
}

// Field curves use their own index as value index, unlike transform curves, which need the ordinal
// of their kind. A curve of kind 0 is unbound and keeps what CreateValueArray gave it.
void ReadFieldDefaults(const AnimatedValueBindings& bindings, ValueArray& defaults)
{
    for (uint64_t i = 0; i < bindings.floatCurveCount; ++i)
        if (bindings.floatCurves[i].kind != 0)
            StoreAt(defaults.m_FloatValues, static_cast<int32_t>(i), ReadFloatTarget(bindings.floatCurves[i]));
    for (uint64_t i = 0; i < bindings.objectCurveCount; ++i)
        if (bindings.objectCurves[i].kind != 0)
            StoreAt(defaults.m_IntValues, static_cast<int32_t>(i), ReadObjectTarget(bindings.objectCurves[i]));
}

uint32_t BoundValueCount(const AnimationSetBindings& set, uint64_t kept)
{
    const ValueArrayConstant* constant = set.animationSet->m_DynamicFullValuesConstant;
    const uint64_t all = constant != nullptr ? constant->m_ValueArray.size() : 0;
    // One value per curve, whatever its number of floats: with 40 values, 12 transform curves and
    // 9 of them kept, 37 values remain. The result stops at 0, because the unsigned difference
    // would otherwise wrap to a huge count.
    const uint64_t pruned = set.transformCurveCount - kept;
    return static_cast<uint32_t>(all > pruned ? all - pruned : 0);
}

// Consecutive changed curves with the same target notify it once, after the
// run; the target is looked up again (a notification may destroy objects,
// whose curves the watch zeroes).
template <typename TWrite>
void WriteFieldCurves(const CurveTarget* curves, uint64_t count, TWrite write)
{
    // Index of the last changed curve in the current run, -1 for none. Keeping an index and not a
    // pointer lets notify see a target that was nulled in the meantime.
    int64_t pending = -1;
    auto notify = [&]()
    {
        if (pending >= 0)
            if (Object* target = curves[pending].target)
                target->OnLoaded(16);
        pending = -1;
    };
    for (uint64_t i = 0; i < count; ++i)
    {
        if (curves[i].kind == 0)
            continue;
        // An unchanged curve neither notifies nor ends a run, so changes on both sides of it still
        // share one notification.
        if (!write(i))
            continue;
        // If curves on A, A, B and A all change, A, B and A are notified in that order: grouping
        // works on neighbours, not on the whole list. The new curve is already written when the
        // previous target hears of its change; should that call destroy the new target, the final
        // lookup finds null and skips it.
        if (pending >= 0 && curves[pending].target != curves[i].target)
            notify();
        pending = static_cast<int64_t>(i);
    }
    // The loop notifies when the target changes, so the last run is still waiting here.
    notify();
}

// The default values of a hierarchy binding: each bound transform's current
// local position, rotation or scale at its channel's ordinal, then the fields.
void ReadDefaultValues(const AnimationSetBindings& set, uint64_t kept, AnimatedValueBindings& bindings)
{
    ValueArray& defaults = *bindings.values->defaults;
    ForEachChannelOrdinal(
        set.transformCurves, kept,
        [&](uint64_t c, uint32_t channel, int32_t ordinal)
        {
            const Transform* transform = bindings.transformCurves[c].target != nullptr
                                             ? static_cast<Transform*>(bindings.transformCurves[c].target)
                                             : nullptr;
            // The value of an unbound curve keeps its initial content; since its transform is not
            // written either, the ordinal is merely left unused.
            if (transform == nullptr)
                return;
            // Euler curves fall into the last branch with the rotations, because their default is
            // stored as a quaternion as well.
            if (channel == kCurvePosition)
                StoreAt(defaults.m_PositionValues, ordinal, ToFloat3(transform->GetLocalPosition()));
            else if (channel == kCurveScale)
                StoreAt(defaults.m_ScaleValues, ordinal, ToFloat3(transform->GetLocalScale()));
            else
                StoreAt(defaults.m_QuaternionValues, ordinal, ToFloat4(transform->GetLocalRotation()));
        });
    ReadFieldDefaults(bindings, defaults);
}

// The default values of a skeleton binding: each node's skeleton pose at the
// indices its map entry names, then the fields.
void ReadDefaultValues(const AvatarConstant& avatar, AnimatedValueBindings& bindings)
{
    ValueArray& defaults = *bindings.values->defaults;
    const SkeletonValueMap& map = bindings.values->skeletonMap;
    // Stops at the shorter of map and pose. The values come from the avatar and not from the
    // scene, so the current placement of the transforms has no influence on them.
    if (const SkeletonPose* pose = avatar.m_AvatarSkeletonPose.Get())
        for (uint32_t node = 0; node < map.count && node < pose->m_X.size(); ++node)
        {
            const SkeletonValueIndices& entry = map.entries[node];
            StoreAt(defaults.m_PositionValues, entry.position, pose->m_X[node].t);
            StoreAt(defaults.m_QuaternionValues, entry.rotation, pose->m_X[node].q);
            StoreAt(defaults.m_ScaleValues, entry.scale, pose->m_X[node].s);
        }
    ReadFieldDefaults(bindings, defaults);
}

} // namespace

// Lists the root and its descendants, parents first, with the hash of each path and the matching
// avatar node. A child continues its parent's running state, so a name is hashed once per
// transform and not once per descendant. Transforms that match no node are listed too, with node
// -1, because curves can address them by path alone.
void CollectTransformPaths(Transform& root, uint32_t state, dynamic_array<TransformPathEntry>& out,
                           const AvatarConstant& avatar, TransformPathMatch match)
{
    const uint32_t hash = FinishPathHash(state);
    const int32_t node =
        match == TransformPathMatch::SkeletonLookup ? FindSkeletonNode(avatar, hash) : FindNameIDNode(avatar, hash);
    out.PushBack({hash, &root, node});
    for (size_t i = 0; i < root.GetChildrenCount(); ++i)
    {
        Transform* child = root.GetChild(i);
        const GameObject* gameObject = child->GetGameObject();
        CollectTransformPaths(*child, ContinuePathHash(state, gameObject != nullptr ? gameObject->GetName() : ""), out,
                              avatar, match);
    }
}

namespace
{
// Puts a transform before its descendants. FindAvatarRootByNameHash relies on this order twice:
// the first candidate is the root itself, and the number of candidates left limits the score that
// is still possible.
void CollectCandidates(Transform& transform, dynamic_array<Transform*>& out)
{
    out.PushBack(&transform);
    for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
        if (Transform* child = transform.GetChild(i))
            CollectCandidates(*child, out);
}

const char* TransformName(const Transform& transform)
{
    const GameObject* gameObject = transform.GetGameObject();
    return gameObject != nullptr ? gameObject->GetName() : "";
}

// Matches of the skeleton's children of node below transform, whose running
// path state is state; each match counts with the matches below it.
int32_t ScoreSkeletonBelow(const Transform& transform, uint32_t state, const Skeleton& skeleton,
                           const std::vector<std::vector<int32_t>>& children, int32_t node)
{
    int32_t score = 0;
    size_t matched = 0;
    const size_t count = transform.GetChildrenCount();
    // A leaf can match nothing, and the modulo below needs a count above 0.
    if (count == 0)
        return 0;
    const uint32_t* ids = skeleton.ids.Get();
    for (const int32_t child : children[static_cast<size_t>(node)])
        for (size_t k = 0; k < count; ++k)
        {
            // The children are tried in rotation from the number already
            // matched, so siblings in skeleton order match in one sweep.
            const Transform* candidate = transform.GetChild((matched + k) % count);
            if (candidate == nullptr)
                continue;
            const uint32_t childState = ContinuePathHash(state, TransformName(*candidate));
            if (FinishPathHash(childState) == ids[child])
            {
                // Matches below a node count only when the node itself matched. If the skeleton
                // has A with child C, and B beside A, a transform with all three scores 2 for A
                // and 1 for B, so 3. If A is missing, C is not looked for and the score is 1.
                score += 1 + ScoreSkeletonBelow(*candidate, childState, skeleton, children, child);
                ++matched;
                break;
            }
        }
    return score;
}

// Scores a flat layout, where bones sit directly below one transform: every child's name is
// compared with every node, whatever that node's parent is.
int32_t ScoreDirectChildren(const Transform& transform, const Skeleton& skeleton)
{
    int32_t score = 0;
    const uint32_t* ids = skeleton.ids.Get();
    for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
    {
        const Transform* child = transform.GetChild(i);
        if (child == nullptr)
            continue;
        const char* name = TransformName(*child);
        // Hashes the bare name without the names above it, so a node can match here only if its ID
        // is the hash of a single name.
        const uint32_t hash = Crc32End(Crc32Update(Crc32Begin(), name, std::strlen(name)));
        for (uint32_t n = 0; n < skeleton.nodeCount; ++n)
            if (ids[n] == hash)
                ++score;
    }
    return score;
}
} // namespace

// Tries each transform below the root as the skeleton's start and returns the best scorer. On a
// tie the earlier one in depth-first order stays, so with no match at all the root itself is
// returned.
Transform* FindAvatarRootByNameHash(Transform& root, const Skeleton& skeleton, bool hierarchy)
{
    dynamic_array<Transform*> candidates(kMemTempAlloc);
    CollectCandidates(root, candidates);
    // Without nodes, IDs or parents there is nothing to score, so the root is taken.
    if (skeleton.nodeCount == 0 || skeleton.ids.IsNull() || skeleton.nodes.IsNull())
        return candidates.empty() ? nullptr : candidates[0];
    // Child lists are built once, as the scoring walks them for many candidates. Node 0 starts the
    // walk and is in no list; a node whose parent does not precede it is left out and cannot
    // score.
    std::vector<std::vector<int32_t>> children(skeleton.nodeCount);
    const SkeletonNode* nodes = skeleton.nodes.Get();
    for (uint32_t n = 1; n < skeleton.nodeCount; ++n)
        if (nodes[n].parentIndex >= 0 && static_cast<uint32_t>(nodes[n].parentIndex) < n)
            children[static_cast<size_t>(nodes[n].parentIndex)].push_back(static_cast<int32_t>(n));
    Transform* best = nullptr;
    // Starts below 0 so that the first candidate is taken even with a score of 0.
    int32_t bestScore = -1;
    for (size_t i = 0; i < candidates.size(); ++i)
    {
        const size_t left = candidates.size() - i;
        // A candidate can match only its descendants, which are among those left after it. With 10
        // candidates and a best score of 7, the loop stops at index 3, where 7 are left and at
        // most 6 could match.
        if (bestScore >= 0 && static_cast<size_t>(bestScore) >= left)
            break;
        // The candidate stands for node 0 whatever its name is: hashing starts afresh at it, and
        // matching begins with the children of node 0.
        const int32_t score = hierarchy ? ScoreSkeletonBelow(*candidates[i], Crc32Begin(), skeleton, children, 0)
                                        : ScoreDirectChildren(*candidates[i], skeleton);
        if (score > bestScore)
        {
            bestScore = score;
            best = candidates[i];
        }
    }
    return best;
}

// Binds the transforms that a human pose drives and reads their present pose. Null means that
// memory ran out; an avatar without a skeleton gives valid, empty bindings. The caller must
// release the result with the same allocator.
SkeletonTransformBindings* BindSkeletonToHierarchy(Transform& root, const AvatarConstant& avatar,
                                                   sorvik::memory::Allocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(SkeletonTransformBindings), alignof(SkeletonTransformBindings));
    if (memory == nullptr)
        return nullptr;
    auto* bindings = new (memory) SkeletonTransformBindings();
    if (const GameObject* gameObject = root.GetGameObject())
        bindings->rootInstanceID = gameObject->GetInstanceID();
    const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    if (skeleton == nullptr || skeleton->nodeCount == 0)
        return bindings;

    dynamic_array<TransformPathEntry> entries(kMemTempAlloc);
    CollectTransformPaths(root, kRootPathState, entries, avatar, TransformPathMatch::SkeletonLookup);
    bool failed = false;
    bindings->nodeTransforms = NewArray<Transform*>(skeleton->nodeCount, allocator, failed);
    bindings->scenePose = CreateSkeletonPose(*skeleton, allocator);
    if (failed || bindings->scenePose == nullptr)
    {
        ReleaseSkeletonTransformBindings(bindings, allocator);
        return nullptr;
    }
    // Set once both arrays exist, because the release and the destroy callback loop up to this
    // count and index nodeTransforms.
    bindings->nodeCount = skeleton->nodeCount;

    // Only the human bones and the chain above the first one are bound.
    dynamic_array<uint8_t> wanted(kMemTempAlloc);
    wanted.ResizeFill(skeleton->nodeCount, 0);
    const int32_t* toNode = avatar.m_HumanSkeletonIndexArray.Get();
    // An avatar without a human description skips this block; the marks then stay 0 and no
    // transform is bound.
    if (HumanDescription(avatar) != nullptr && toNode != nullptr && avatar.m_HumanSkeletonIndexCount > 0)
    {
        // Climbs from the first human bone to the top: with parents 3, 0 and -1, a start at 5
        // marks 5, 3 and 0. A parent must have a lower index than its child; ending the climb
        // otherwise keeps a loop in the data from running forever.
        for (int32_t n = toNode[0]; n >= 0 && static_cast<uint32_t>(n) < skeleton->nodeCount;)
        {
            wanted[n] = 1;
            const int32_t parent = skeleton->nodes.Get()[n].parentIndex;
            if (parent >= n)
                break;
            n = parent;
        }
        for (uint32_t b = 0; b < avatar.m_HumanSkeletonIndexCount; ++b)
            if (toNode[b] >= 0 && static_cast<uint32_t>(toNode[b]) < skeleton->nodeCount)
                wanted[toNode[b]] = 1;
    }
    for (const TransformPathEntry& entry : entries)
    {
        if (entry.node < 0 || wanted[entry.node] == 0)
            continue;
        // Taking the mark away lets the first transform with this path have the node, so a later
        // duplicate neither replaces it nor gets a callback.
        wanted[entry.node] = 0;
        bindings->nodeTransforms[entry.node] = entry.transform;
        // Scale is left out, as WriteSkeletonPoseToTransforms writes position and rotation only.
        // For the same reason just these two are read into the scene pose.
        bindings->changeMask = kPositionRotationChanged;
        xform& scene = bindings->scenePose->m_X[entry.node];
        scene.t = ToFloat3(entry.transform->GetLocalPosition());
        scene.q = ToFloat4(entry.transform->GetLocalRotation());
        WatchSkeletonTransform(*bindings, entry.transform);
    }
    return bindings;
}

// Binds the transforms that follow the skeleton when the bones themselves are not in the scene.
// Candidates are collected first so that the final array has its exact size. As above, null means
// exhausted memory, while no match gives empty bindings.
SkeletonTransformBindings* BindExposedTransforms(Transform& root, const AvatarConstant& avatar,
                                                 sorvik::memory::Allocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(SkeletonTransformBindings), alignof(SkeletonTransformBindings));
    if (memory == nullptr)
        return nullptr;
    auto* bindings = new (memory) SkeletonTransformBindings();
    if (const GameObject* gameObject = root.GetGameObject())
        bindings->rootInstanceID = gameObject->GetInstanceID();
    dynamic_array<TransformPathEntry> entries(kMemTempAlloc);
    CollectTransformPaths(root, kRootPathState, entries, avatar, TransformPathMatch::NameID);
    dynamic_array<ExposedTransform> kept(kMemTempAlloc);
    for (const TransformPathEntry& entry : entries)
    {
        // Only direct children of the root can be exposed, although the path walk lists deeper
        // ones too.
        if (entry.transform->GetParent() != &root)
            continue;
        ExposedTransform exposed{entry.transform, entry.node, entry.node};
        if (GameObject* gameObject = entry.transform->GetGameObject())
            if (auto* skinned = static_cast<SkinnedMeshRenderer*>(
                    gameObject->FindComponentOfType(SkinnedMeshRenderer::GetClassInfoStatic())))
                if (const Mesh* mesh = skinned->GetMesh(); mesh != nullptr && mesh->GetRootBoneNameHash() != 0)
                {
                    const int32_t rootBone = FindNameIDNode(avatar, mesh->GetRootBoneNameHash());
                    // A skinned mesh follows its root bone and not the node of its own name. An
                    // object unknown to the avatar, node -1, with a root bone at 12 is kept as
                    // node -1 with pose source 12. Without a root bone it would be dropped below.
                    if (rootBone != -1)
                        exposed.poseSourceNode = rootBone;
                }
        if (exposed.poseSourceNode != -1)
            kept.PushBack(exposed);
    }
    bool failed = false;
    bindings->exposed = NewArray<ExposedTransform>(kept.size(), allocator, failed);
    if (failed)
    {
        ReleaseSkeletonTransformBindings(bindings, allocator);
        return nullptr;
    }
    bindings->exposedCount = kept.size();
    for (size_t i = 0; i < kept.size(); ++i)
    {
        bindings->exposed[i] = kept[i];
        WatchSkeletonTransform(*bindings, kept[i].transform);
    }
    return bindings;
}

// Removes the callbacks before freeing, since a transform destroyed afterwards would otherwise
// write into freed memory. Destroyed transforms are already null here and are passed over. The
// allocator must be the one used for binding.
void ReleaseSkeletonTransformBindings(SkeletonTransformBindings* bindings, sorvik::memory::Allocator& allocator)
{
    if (bindings == nullptr)
        return;
    for (uint32_t i = 0; i < bindings->nodeCount; ++i)
        if (Transform* transform = bindings->nodeTransforms[i])
            transform->RemoveEventCallback(&SkeletonTransformEvent, bindings);
    for (uint64_t i = 0; i < bindings->exposedCount; ++i)
        if (Transform* transform = bindings->exposed[i].transform)
            transform->RemoveEventCallback(&SkeletonTransformEvent, bindings);
    Free(bindings->nodeTransforms, allocator);
    Free(bindings->exposed, allocator);
    DestroySkeletonPose(bindings->scenePose, allocator);
    allocator.Deallocate(bindings);
}

// Binds a set to real transforms. The order matters: targets must be known before trimming, the
// trimmed count sizes the block, and the value set must exist before defaults are read. Returns
// null without an animation set or when memory runs out, and leaves nothing allocated in either
// case.
AnimatedValueBindings* BindAnimationSet(const AnimationSetBindings& set, Transform& root, const AvatarConstant& avatar,
                                        bool pruneConstants, sorvik::memory::Allocator& allocator)
{
    if (set.animationSet == nullptr)
        return nullptr;
    dynamic_array<TransformPathEntry> entries(kMemTempAlloc);
    CollectTransformPaths(root, kRootPathState, entries, avatar, TransformPathMatch::SkeletonLookup);

    // Each transform curve's target and node; a curve on a human bone stays
    // unbound (the human pose drives that transform).
    const uint64_t count = set.transformCurveCount;
    dynamic_array<Transform*> targets(kMemTempAlloc);
    dynamic_array<int32_t> nodes(kMemTempAlloc);
    targets.ResizeFill(count, nullptr);
    nodes.ResizeFill(count, -1);
    for (uint64_t c = 0; c < count; ++c)
        if (const TransformPathEntry* entry = FindEntry(entries, set.transformCurves[c].path))
        {
            // The node is noted even for a human bone, so the skeleton map can still find the
            // curve's value although no transform is written from it.
            nodes[c] = entry->node;
            if (HumanDescription(avatar) == nullptr || !IsHumanBoneNode(avatar, entry->node))
                targets[c] = entry->transform;
        }

    const HierarchyCurveTargets context{&targets};
    // A human bone's curve has no target here, so a trailing constant on it does not hold back the
    // trimming.
    const uint64_t kept = pruneConstants ? TrimConstantTransformCurves(set, &context, &HierarchyTargetValue) : count;
    AnimatedValueBindings* bindings =
        AllocateBindings(kept, set.floatBindingCount, set.objectBindingCount, 0, allocator);
    if (bindings == nullptr)
        return nullptr;

    ForEachChannelOrdinal(set.transformCurves, kept,
                          [&](uint64_t c, uint32_t channel, int32_t ordinal)
                          {
                              CurveTarget& curve = bindings->transformCurves[c];
                              // Curves of an unknown channel are not visited and keep channel 0,
                              // for which the writers' count gives -1 too, so the ordinals stay in
                              // step.
                              bindings->transformChannels[c] = static_cast<uint8_t>(channel);
                              // Set even without a target: for transform curves the null target,
                              // and not the kind, marks a curve as unbound.
                              curve.kind = static_cast<int32_t>(channel);
                              curve.target = targets[c];
                              if (targets[c] == nullptr)
                                  return;
                              bindings->changeMask |= channel == kCurveScale
                                                          ? kPositionRotationChanged | kTransformChangedScale
                                                          : kPositionRotationChanged;
                              // The root's ordinals are noted because the root is skipped by
                              // WriteTransformCurves and written by WriteRootTransform, which has
                              // no curve to count from.
                              if (targets[c] != &root)
                                  return;
                              if (channel == kCurvePosition)
                                  bindings->rootPositionIndex = ordinal;
                              else if (channel == kCurveScale)
                                  bindings->rootScaleIndex = ordinal;
                              else
                                  bindings->rootRotationIndex = ordinal;
                          });
    BindFieldCurves(set, *bindings, entries, nullptr);

    bindings->values = CreateBoundValueSet(*set.animationSet, BoundValueCount(set, kept), avatar, allocator);
    if (bindings->values == nullptr)
    {
        ReleaseAnimatedValueBindings(bindings, allocator);
        return nullptr;
    }
    SkeletonValueMap& map = bindings->values->skeletonMap;
    AssignSkeletonValueIndices(map, set.transformCurves, kept, [&](uint64_t c) { return nodes[c]; });
    // Comes after BindFieldCurves, as the watch spans the field targets as well and they have to
    // be filled in by then.
    WatchCurveTargetDestruction(bindings->watch);

    ReadDefaultValues(set, kept, *bindings);
    // True when trimming removed every constant curve: with constants from 6 on, a kept count of 6
    // gives true and 8 gives false. It is false when trimming was not asked for, since nothing was
    // compared.
    bindings->allConstantsAtDefault =
        pruneConstants && kept == static_cast<uint64_t>(std::max(set.firstConstantTransformCurve, 0));
    return bindings;
}

// Binds a set for a skeleton whose pose is evaluated without a transform per bone. Transform
// curves reach the pose through the skeleton map, and only fields have direct targets. The
// skeleton bindings must be complete before this call, since their exposed count sizes the scale
// flags and their nodes fill them.
AnimatedValueBindings* BindAnimationSetToSkeleton(const AnimationSetBindings& set, Transform& root,
                                                  const AvatarConstant& avatar,
                                                  SkeletonTransformBindings& skeletonBindings, bool pruneConstants,
                                                  sorvik::memory::Allocator& allocator)
{
    if (set.animationSet == nullptr)
        return nullptr;
    dynamic_array<TransformPathEntry> entries(kMemTempAlloc);
    CollectTransformPaths(root, kRootPathState, entries, avatar, TransformPathMatch::NameID);
    const uint64_t count = set.transformCurveCount;
    const SkeletonCurveTargets context{&set, &avatar};
    const uint64_t kept = pruneConstants ? TrimConstantTransformCurves(set, &context, &SkeletonTargetValue) : count;
    // No transform targets are allocated; instead there is one scale flag for each exposed
    // transform.
    AnimatedValueBindings* bindings =
        AllocateBindings(0, set.floatBindingCount, set.objectBindingCount, skeletonBindings.exposedCount, allocator);
    if (bindings == nullptr)
        return nullptr;

    // Scale reaches every descendant that is not a human bone.
    const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    if (skeleton != nullptr && skeleton->nodeCount > 0)
    {
        dynamic_array<uint8_t> scaled(kMemTempAlloc);
        scaled.ResizeFill(skeleton->nodeCount, 0);
        // Looks at all curves and not at the kept ones, so a constant scale that was trimmed still
        // marks its node.
        for (uint64_t c = 0; c < count; ++c)
            if (set.transformCurves[c].attribute == kCurveScale)
                if (const int32_t node = FindSkeletonNode(avatar, set.transformCurves[c].path); node >= 0)
                    scaled[node] = 1;
        // One pass is enough because parents come before children. With a scale curve on 3, node 4
        // below it and 7 below 4, all three are marked. If 4 is a human bone its mark is cleared,
        // and 7 gets one only from a curve of its own.
        for (uint32_t node = 1; node < skeleton->nodeCount; ++node)
        {
            const int32_t parent = skeleton->nodes.Get()[node].parentIndex;
            if (HumanDescription(avatar) != nullptr && IsHumanBoneNode(avatar, static_cast<int32_t>(node)))
                scaled[node] = 0;
            else if (parent >= 0 && static_cast<uint32_t>(parent) < node && scaled[parent] != 0)
                scaled[node] = 1;
        }
        for (uint64_t i = 0; i < bindings->scaleAffectedCount; ++i)
        {
            const int32_t node = skeletonBindings.exposed[i].node;
            // Uses the transform's own node and not its pose source. A mesh object kept for its
            // root bone alone has node -1 and gets 0.
            bindings->scaleAffected[i] =
                node >= 0 && static_cast<uint32_t>(node) < skeleton->nodeCount ? scaled[node] : 0;
        }
    }
    BindFieldCurves(set, *bindings, entries, &avatar);

    bindings->values = CreateBoundValueSet(*set.animationSet, BoundValueCount(set, kept), avatar, allocator);
    if (bindings->values == nullptr)
    {
        ReleaseAnimatedValueBindings(bindings, allocator);
        return nullptr;
    }
    SkeletonValueMap& map = bindings->values->skeletonMap;
    // The node comes from the skeleton and not from the listed transforms, since a bone here need
    // not have one.
    AssignSkeletonValueIndices(map, set.transformCurves, kept,
                               [&](uint64_t c) { return FindSkeletonNode(avatar, set.transformCurves[c].path); });
    WatchCurveTargetDestruction(bindings->watch);

    ReadDefaultValues(avatar, *bindings);
    bindings->allConstantsAtDefault =
        pruneConstants && kept == static_cast<uint64_t>(std::max(set.firstConstantTransformCurve, 0));
    return bindings;
}

// The watch goes first because it points into the target array, which lies in the same block as
// the header. Freeing that block also frees the channels, flags and slot writes; the value set was
// allocated apart.
void ReleaseAnimatedValueBindings(AnimatedValueBindings* bindings, sorvik::memory::Allocator& allocator)
{
    if (bindings == nullptr)
        return;
    ReleaseCurveTargetWatch(bindings->watch);
    DestroyBoundValueSet(bindings->values, allocator);
    allocator.Deallocate(bindings);
}

namespace
{
// Compares everything the cached slots were computed from, including how often the watch cleared
// targets and which transform was skipped. A difference costs a rebuild, whereas a missed one
// would write to another transform's slot.
bool SlotCacheMatches(const TransformSlotCache& cache, const TransformTree& tree, const Transform* skip,
                      uint32_t clears)
{
    return cache.tree == &tree && cache.serial == tree.m_Serial && cache.slotChanges == tree.m_SlotChanges &&
           cache.clears == clears && cache.skip == skip;
}

// The targets' slots in the order of the curves, with each curve's channel
// ordinal, as the transform path below computes them.
void BuildSlotCache(const AnimatedValueBindings& bindings, TransformTree& tree, const Transform* skip)
{
    TransformSlotCache& cache = bindings.slots;
    // The key is stored before the scan, so an unusable result is remembered too and the scan is
    // not repeated until something changes. The cache is filled through const bindings: two
    // threads must not write the same bindings at once.
    cache.tree = &tree;
    cache.serial = tree.m_Serial;
    cache.slotChanges = tree.m_SlotChanges;
    cache.clears = bindings.watch.clears;
    cache.skip = skip;
    cache.usable = true;
    cache.count = 0;
    int32_t position = -1, rotation = -1, scale = -1;
    for (uint32_t c = 0; c < bindings.transformCurveCount; ++c)
    {
        const uint8_t channel = bindings.transformChannels[c];
        // Counted before the curve may be skipped. If the first position curve is unbound and the
        // second is bound, the first cached write carries value index 1.
        const int32_t ordinal = NextChannelOrdinal(channel, position, rotation, scale);
        const auto* transform = static_cast<const Transform*>(bindings.transformCurves[c].target);
        if (transform == nullptr || transform == skip || ordinal < 0)
            continue;
        const int32_t slot = transform->GetTransformIndex();
        // One target in another tree or with a slot out of range rejects the whole cache, and
        // WriteTransformCurves then goes through the transforms themselves.
        if (transform->GetTransformTree() != &tree || slot < 0 || static_cast<uint32_t>(slot) >= tree.m_Capacity)
        {
            cache.usable = false;
            return;
        }
        TransformSlotWrite& write = cache.writes[cache.count++];
        write.slot = slot;
        write.valueIndex = static_cast<uint32_t>(ordinal);
        write.channel = channel;
    }
}

// Writes straight into the tree's slots without touching a transform object. A value index past
// the end of its array is skipped, so that transform keeps what it has.
void WriteTransformSlots(const TransformSlotCache& cache, TransformTree& tree, const ValueArray& values)
{
    const uint32_t positions = values.m_PositionValues.size();
    const uint32_t rotations = values.m_QuaternionValues.size();
    const uint32_t scales = values.m_ScaleValues.size();
    for (uint32_t w = 0; w < cache.count; ++w)
    {
        const TransformSlotWrite& write = cache.writes[w];
        const uint32_t index = write.valueIndex;
        if (write.channel == kCurvePosition)
        {
            if (index < positions)
            {
                const float3& p = values.m_PositionValues[index];
                Transform::SetLocalPositionNoNotify(tree, write.slot, Vector3f(p.x, p.y, p.z));
            }
        }
        else if (write.channel == kCurveScale)
        {
            if (index < scales)
            {
                const float3& s = values.m_ScaleValues[index];
                Transform::SetLocalScaleNoNotify(tree, write.slot, Vector3f(s.x, s.y, s.z));
            }
        }
        else if (index < rotations)
        {
            // Blended quaternions can lose unit length, so they are normalized before they are
            // stored. Euler curves come through here as well.
            const float4 q = QuatNormalize(values.m_QuaternionValues[index]);
            Transform::SetLocalRotationNoNotify(tree, write.slot, Quaternionf(q.x, q.y, q.z, q.w));
        }
    }
}
} // namespace

// Writes the bound curves except those on the skipped transform, through cached slots where
// possible. The setters do not notify, so the caller has to send the changes once its writes are
// done. Without a transform to skip there is no known tree, and the slower path is taken.
void WriteTransformCurves(const AnimatedValueBindings& bindings, const ValueArray& values, const Transform* skip)
{
    // Every target descends from the transform skipped (the Animator's root),
    // so they share its tree: while that tree's slots stay put, the cached
    // slots name the same transforms.
    TransformTree* tree = skip != nullptr ? skip->GetTransformTree() : nullptr;
    if (tree != nullptr && bindings.slots.writes != nullptr)
    {
        if (!SlotCacheMatches(bindings.slots, *tree, skip, bindings.watch.clears))
            BuildSlotCache(bindings, *tree, skip);
        if (bindings.slots.usable)
        {
            WriteTransformSlots(bindings.slots, *tree, values);
            return;
        }
    }
    // Has to give the same result as the cached path: same ordinals, same skips and same range
    // checks, so a change to one belongs in the other.
    int32_t position = -1, rotation = -1, scale = -1;
    for (uint32_t c = 0; c < bindings.transformCurveCount; ++c)
    {
        const uint8_t channel = bindings.transformChannels[c];
        const int32_t ordinal = NextChannelOrdinal(channel, position, rotation, scale);
        auto* transform = static_cast<Transform*>(bindings.transformCurves[c].target);
        if (transform == nullptr || transform == skip || ordinal < 0)
            continue;
        const uint32_t index = static_cast<uint32_t>(ordinal);
        if (channel == kCurvePosition && index < values.m_PositionValues.size())
        {
            const float3& p = values.m_PositionValues[index];
            transform->SetLocalPositionNoNotify(Vector3f(p.x, p.y, p.z));
        }
        else if (channel == kCurveScale && index < values.m_ScaleValues.size())
        {
            const float3& s = values.m_ScaleValues[index];
            transform->SetLocalScaleNoNotify(Vector3f(s.x, s.y, s.z));
        }
        else if ((channel == kCurveRotation || channel == kCurveEuler) && index < values.m_QuaternionValues.size())
        {
            const float4 q = QuatNormalize(values.m_QuaternionValues[index]);
            transform->SetLocalRotationNoNotify(Quaternionf(q.x, q.y, q.z, q.w));
        }
    }
}

// Writes the curves on the root itself, then sends the changes, so it belongs after the other
// transform writes. With root motion, position and rotation are left alone, since the motion moves
// the root and the curve values would overwrite it. Scale is not part of the motion and is written
// either way.
void WriteRootTransform(const AnimatedValueBindings& bindings, const ValueArray& values, Transform& root,
                        bool applyRootMotion, bool fixedStep)
{
    if (!applyRootMotion)
    {
        if (bindings.rootPositionIndex >= 0 &&
            static_cast<uint32_t>(bindings.rootPositionIndex) < values.m_PositionValues.size())
        {
            const float3& p = values.m_PositionValues[static_cast<uint32_t>(bindings.rootPositionIndex)];
            root.SetLocalPositionNoNotify(Vector3f(p.x, p.y, p.z));
        }
        if (bindings.rootRotationIndex >= 0 &&
            static_cast<uint32_t>(bindings.rootRotationIndex) < values.m_QuaternionValues.size())
        {
            const float4 q =
                QuatNormalize(values.m_QuaternionValues[static_cast<uint32_t>(bindings.rootRotationIndex)]);
            root.SetLocalRotationNoNotify(Quaternionf(q.x, q.y, q.z, q.w));
        }
    }
    if (bindings.rootScaleIndex >= 0 && static_cast<uint32_t>(bindings.rootScaleIndex) < values.m_ScaleValues.size())
    {
        const float3& s = values.m_ScaleValues[static_cast<uint32_t>(bindings.rootScaleIndex)];
        root.SetLocalScaleNoNotify(Vector3f(s.x, s.y, s.z));
    }
    SendAnimatedTransformChanges(root, fixedStep);
}

// Tells whether WriteRootTransform would have something to write and must follow its rules: with
// root motion only scale counts. An index of -1 means the root has no such curve.
bool HasRootTransformCurves(const AnimatedValueBindings& bindings, bool applyRootMotion)
{
    if (applyRootMotion)
        return bindings.rootScaleIndex != -1;
    return bindings.rootPositionIndex != -1 || bindings.rootRotationIndex != -1 || bindings.rootScaleIndex != -1;
}

// Writes a pose's nodes from firstNode on; a start of 1 leaves node 0 alone, and a negative start
// counts as 0. Nodes that were not bound or whose transform was destroyed are null and skipped.
// Scale is left as the scene has it, and the caller sends the changes.
void WriteSkeletonPoseToTransforms(const SkeletonTransformBindings& bindings, const SkeletonPose& pose,
                                   int32_t firstNode)
{
    const uint32_t count = std::min(bindings.nodeCount, pose.m_X.size());
    for (uint32_t node = static_cast<uint32_t>(std::max(firstNode, 0)); node < count; ++node)
        if (Transform* transform = bindings.nodeTransforms[node])
        {
            const xform& x = pose.m_X[node];
            transform->SetLocalPositionNoNotify(Vector3f(x.t.x, x.t.y, x.t.z));
            const float4 q = QuatNormalize(x.q);
            transform->SetLocalRotationNoNotify(Quaternionf(q.x, q.y, q.z, q.w));
        }
}

void WriteFloatCurves(const AnimatedValueBindings& bindings, const ValueArray& values)
{
    // The values may be fewer than the curves, and curves beyond them are left unwritten.
    // WriteFloatTarget's result decides whether the target is notified.
    const uint64_t count = std::min<uint64_t>(bindings.floatCurveCount, values.m_FloatValues.size());
    WriteFieldCurves(
        bindings.floatCurves, count,
        [&](uint64_t i)
        { return WriteFloatTarget(bindings.floatCurves[i], values.m_FloatValues[static_cast<uint32_t>(i)]); });
}

// Works like WriteFloatCurves, but object curves take their values from the integer array, at the
// curve's own index.
void WriteObjectCurves(const AnimatedValueBindings& bindings, const ValueArray& values)
{
    const uint64_t count = std::min<uint64_t>(bindings.objectCurveCount, values.m_IntValues.size());
    WriteFieldCurves(
        bindings.objectCurves, count,
        [&](uint64_t i)
        { return WriteObjectTarget(bindings.objectCurves[i], values.m_IntValues[static_cast<uint32_t>(i)]); });
}

// Delivers what the NoNotify setters held back. The extra mark tells listeners of a fixed step
// that animation caused the change; other updates pass no mark.
void SendAnimatedTransformChanges(Transform& root, bool fixedStep)
{
    root.FlushPendingTransformChanged(fixedStep ? kTransformChangedByAnimation : 0);
}
