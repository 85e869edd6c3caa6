/*
 * Merges the bindings of several clips into one list without duplicates, numbers them per kind of
 * value, and gives each usable clip maps from those slots to its own value offsets. Clips are
 * filtered first; the merge then fills a key vector that a hash table indexes, and sorting works
 * on pointers to those keys, so a slot assigned in sorted order can be found again from a clip's
 * binding. Transform values that are equal and constant in the clips that bind them are stored
 * once, behind the animated ones. The result's memory comes from the caller's allocator, and
 * allocation failures lead to one cleanup at the end.
 */
#include "Runtime/animation/AnimationSetBindings.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "Runtime/animation/AnimationBindingRegistry.h"
#include "Runtime/animation/AnimationClip.h"
#include "Runtime/animation/sorvik/ClipMuscleConstant.h"
#include "Runtime/core/EngineLog.h"

namespace
{
constexpr int32_t kTransformClassID = 4;
constexpr int32_t kAnimatorClassID = 95;
constexpr uint32_t kAttributePosition = 1;
constexpr uint32_t kAttributeRotation = 2;
constexpr uint32_t kAttributeScale = 3;
constexpr uint32_t kAttributeEuler = 4;
// Slots 0-6 motion curves, 7-13 root curves.
constexpr size_t kRootMotionSlotCount = 14;
// The well-known value name whose index the set keeps.
constexpr uint32_t kGravityWeightNameIndex = 43;

// What the merge knows about a key so far. The state only moves from Unseen to Constant to
// Animated, or straight to Animated; once Animated, no later clip can turn it back.
enum class Constancy : int32_t
{
    Unseen = 0,
    Constant = 2,
    Animated = 3,
};

// Quaternion and Euler curves on one path drive the same rotation, so both kinds share one key and
// one slot.
bool IsRotationKind(uint32_t attribute)
{
    return attribute == kAttributeRotation || attribute == kAttributeEuler;
}

// Number of consecutive values a binding takes in its clip. The fit check, the merge and the map
// step each rebuild offsets by adding these counts, so they must agree. Position, rotation and a
// plain float start at 0, 3 and 7 and end at 8.
uint32_t FloatCount(const GenericBinding& binding)
{
    if (binding.typeID != kTransformClassID)
        return 1;
    if (binding.attribute == kAttributeRotation)
        return 4;
    if (binding.attribute == kAttributePosition || binding.attribute == kAttributeScale ||
        binding.attribute == kAttributeEuler)
        return 3;
    return 1;
}

// Such bindings take up a value in the clip but get no slot: their key keeps type Unset and index
// -1, and they appear in no output array.
bool IsAnimatorCurveBinding(const GenericBinding& binding)
{
    return binding.typeID == kAnimatorClassID && binding.customType == AnimationBindingRegistry::kAnimatorCustomType;
}

// Keys that BindingEqual calls equal must hash alike, so attributes 2 and 4 both use 0x20002,
// which is 2 * 65537. Script and type are not hashed; keys differing only there merely share a
// bucket.
struct BindingHash
{
    size_t operator()(const GenericBinding& binding) const
    {
        const uint32_t attribute = IsRotationKind(binding.attribute) ? 0x20002u : binding.attribute * 65537u;
        return binding.path ^ attribute;
    }
};

// For two rotations the attribute and customType are ignored, since an Euler binding's customType
// carries its rotation order. Clips with different orders, or one with quaternions, still meet in
// one key.
struct BindingEqual
{
    bool operator()(const GenericBinding& a, const GenericBinding& b) const
    {
        const bool rotations = IsRotationKind(a.attribute) && IsRotationKind(b.attribute);
        return a.path == b.path && (a.attribute == b.attribute || rotations) && a.script == b.script &&
               a.typeID == b.typeID && a.isPPtrCurve == b.isPPtrCurve && (rotations || a.customType == b.customType);
    }
};

struct AnimationSetBindingKey
{
    GenericBinding binding;
    sorvik::ValueType type = sorvik::ValueType::Unset;
    int32_t index = -1;
    Constancy state = Constancy::Unseen;
    // Wide enough for a quaternion, the largest binding. The content counts only while the state
    // is Constant.
    float constants[4] = {};
};

// A clip that passed the checks. The entry index is kept because skipped clips make this list
// shorter than the set's clip array. The pointers lead into the clip itself, which must not change
// during the build.
struct RememberedClip
{
    size_t entry = 0;
    const dynamic_array<GenericBinding>* bindings = nullptr;
    const sorvik::ClipMuscleConstant* muscle = nullptr;
};

uint32_t SortAttribute(uint32_t attribute)
{
    return attribute == kAttributeEuler ? kAttributeRotation : attribute;
}

// Ordering for std::sort. The state comes first, and since only transforms can be constant, all
// constant keys form one block at the very end. Within a state, transforms lead, grouped by kind
// and then path. The merge must be finished before sorting, because a later clip could still
// change a state.
bool SortsBefore(const AnimationSetBindingKey* a, const AnimationSetBindingKey* b)
{
    const bool aAnimated = a->state == Constancy::Animated;
    const bool bAnimated = b->state == Constancy::Animated;
    if (aAnimated != bAnimated)
        return aAnimated;
    const GenericBinding& x = a->binding;
    const GenericBinding& y = b->binding;
    const bool xTransform = x.typeID == kTransformClassID;
    const bool yTransform = y.typeID == kTransformClassID;
    if (xTransform != yTransform)
        return xTransform;
    if (xTransform)
    {
        if (SortAttribute(x.attribute) != SortAttribute(y.attribute))
            return SortAttribute(x.attribute) < SortAttribute(y.attribute);
        return x.path < y.path;
    }
    if (x.typeID != y.typeID)
        return x.typeID < y.typeID;
    if (x.isPPtrCurve != y.isPPtrCurve)
        return x.isPPtrCurve < y.isPPtrCurve;
    if (x.customType != y.customType)
        return x.customType < y.customType;
    if (x.path != y.path)
        return x.path < y.path;
    if (x.script != y.script)
        return x.script < y.script;
    return SortAttribute(x.attribute) < SortAttribute(y.attribute);
}

// Every binding's values must lie inside the clip's values; otherwise the
// maps would name values the sampler never produces.
bool BindingsFitClip(const dynamic_array<GenericBinding>& bindings, const sorvik::ClipMuscleConstant& muscle)
{
    const sorvik::Clip* clip = muscle.m_Clip.Get();
    // Without a clip the count is 0, so only an empty binding list fits. The 64-bit sum cannot
    // wrap on a long list. Position plus rotation needs 7 values: a clip with 7 passes, one with 6
    // fails.
    const uint64_t valueCount = clip != nullptr ? sorvik::ClipValueCount(*clip) : 0;
    uint64_t offset = 0;
    for (const GenericBinding& binding : bindings)
    {
        offset += FloatCount(binding);
        if (offset > valueCount)
            return false;
    }
    return true;
}

// The bytes are copied raw, so T must be trivially copyable and need at most 4-byte alignment. An
// empty vector gives null without counting as a failure; a failed allocation also gives null but
// sets the flag.
template <typename T>
T* CopyToAllocator(const std::vector<T>& values, sorvik::memory::Allocator& allocator, bool& failed)
{
    if (values.empty())
        return nullptr;
    void* memory = allocator.Allocate(values.size() * sizeof(T), 4);
    if (memory == nullptr)
    {
        failed = true;
        return nullptr;
    }
    std::memcpy(memory, values.data(), values.size() * sizeof(T));
    return static_cast<T*>(memory);
}

// A slot holding -1 is one this clip does not feed. With no slots of the kind the map is null,
// which is not a failure.
int16_t* NewSlotMap(uint32_t count, sorvik::memory::Allocator& allocator, bool& failed)
{
    if (count == 0)
        return nullptr;
    auto* map = static_cast<int16_t*>(allocator.Allocate(count * sizeof(int16_t), alignof(int16_t)));
    if (map == nullptr)
    {
        failed = true;
        return nullptr;
    }
    std::fill(map, map + count, static_cast<int16_t>(-1));
    return map;
}

// A null map and the index -1 of a key without a slot are both ignored, so the map step can run to
// its end even after a failed allocation. The largest offset stored is 32767.
void SetSlot(int16_t* map, int32_t index, uint32_t offset)
{
    // Offsets past the int16 range cannot be mapped: the slot stays unfed.
    if (map != nullptr && index >= 0 && offset <= static_cast<uint32_t>(std::numeric_limits<int16_t>::max()))
        map[index] = static_cast<int16_t>(offset);
}
} // namespace

// Entry i of the set belongs to clips[i], and null clips keep their place. Returns null when the
// count does not fit 32 bits or memory runs out; otherwise the caller owns the result and frees it
// with the same allocator.
AnimationSetBindings* BuildAnimationSetBindings(AnimationClip* const* clips, size_t count,
                                                sorvik::memory::Allocator& allocator)
{
    if (count > std::numeric_limits<uint32_t>::max())
        return nullptr;
    sorvik::AnimationSet* set = sorvik::CreateAnimationSet(static_cast<uint32_t>(count), allocator);
    if (set == nullptr)
        return nullptr;
    set->m_BuilderValue = 4;

    // Step 1: the clips that bring a muscle clip, checked.
    std::vector<RememberedClip> remembered;
    remembered.reserve(count);
    for (size_t i = 0; i < count; ++i)
    {
        AnimationClip* clip = clips[i];
        sorvik::AnimationSetClip& entry = set->m_ClipConstArray[i];
        // Set before the checks, so a clip that is left out still has its entry, only without
        // maps.
        entry.m_Clip = clip;
        if (clip == nullptr || !clip->HasMuscleClip())
            continue;
        const sorvik::ClipMuscleConstant& muscle = *clip->GetMuscleClip();
        const dynamic_array<GenericBinding>& bindings = clip->m_ClipBindingConstant.genericBindings;
        // Must come before the merge, which uses these offsets to read the constant values
        // directly.
        if (!BindingsFitClip(bindings, muscle))
        {
            EngineLog((std::string("AnimationClip '") + clip->GetName() +
                       "' has bindings past its curve values; it is left out of the animation set.")
                          .c_str(),
                      0, "", 0, kLogModeError, clip->GetInstanceID());
            continue;
        }
        remembered.push_back({i, &bindings, &muscle});
        // Points into the clip rather than at a copy, so the clip has to outlive the set's use of
        // this mapping.
        entry.m_ObjectCurveMapping = &clip->m_ClipBindingConstant.pptrCurveMapping;
        for (size_t slot = 0; slot < kRootMotionSlotCount; ++slot)
            if (muscle.m_IndexArray[slot] != -1)
                set->m_HasRootMotion = true;
    }

    // Step 2: merge, finding which transform values stay constant.
    std::vector<AnimationSetBindingKey> keys;
    // Maps to an index, not a pointer, because the key vector moves its elements as it grows.
    std::unordered_map<GenericBinding, size_t, BindingHash, BindingEqual> lookup;
    for (const RememberedClip& source : remembered)
    {
        const sorvik::Clip* clip = source.muscle->m_Clip.Get();
        // A clip's values lie in the order streamed, dense, constant. With 10 streamed and 4 dense
        // curves this is 14, and a binding at offset 17 reads constant values from index 3 on.
        const uint32_t animatedCount =
            clip != nullptr ? clip->m_StreamedClip.curveCount + clip->m_DenseClip.m_CurveCount : 0;
        uint32_t offset = 0;
        for (const GenericBinding& binding : *source.bindings)
        {
            // The size before the push is the new key's index. If an equal binding is already
            // there, nothing is inserted and the earlier key, with the first clip's binding in it,
            // is used again.
            const auto inserted = lookup.try_emplace(binding, keys.size());
            if (inserted.second)
                keys.push_back({binding});
            AnimationSetBindingKey& key = keys[inserted.first->second];
            const uint32_t floats = FloatCount(binding);
            if (offset < animatedCount)
            {
                // One clip that animates the binding is enough to make it animated for the whole
                // set.
                key.state = Constancy::Animated;
            }
            else if (binding.typeID == kTransformClassID && clip != nullptr)
            {
                const float* values = clip->m_ConstantClip.data.data() + (offset - animatedCount);
                // The first clip to hold the value as a constant records it, and later ones are
                // compared bit by bit, so 0.0 and -0.0 differ. Two clips with scale (1, 1, 1) keep
                // it Constant; a third with (1, 1, 2) makes it Animated. Clips without the binding
                // have no say.
                if (key.state == Constancy::Unseen)
                {
                    key.state = Constancy::Constant;
                    std::memcpy(key.constants, values, floats * sizeof(float));
                }
                else if (key.state == Constancy::Constant &&
                         std::memcmp(key.constants, values, floats * sizeof(float)) != 0)
                {
                    key.state = Constancy::Animated;
                }
            }
            else
            {
                // Bindings outside the transform class count as animated even when their value is
                // constant, so shared constants are kept for transforms only.
                key.state = Constancy::Animated;
            }
            offset += floats;
        }
    }

    // Steps 3 and 4: order, then slots per kind.
    std::vector<AnimationSetBindingKey*> sorted;
    sorted.reserve(keys.size());
    // Pointers are taken only now that the merge is over; adding a key after this could leave them
    // dangling.
    for (AnimationSetBindingKey& key : keys)
        sorted.push_back(&key);
    std::sort(sorted.begin(), sorted.end(), SortsBefore);
    // Each kind counts on its own in sorted order. Two positions followed by a rotation get
    // position slots 0 and 1 and rotation slot 0. A transform with an unknown attribute keeps
    // index -1.
    int32_t positions = 0, rotations = 0, scales = 0, floats = 0, objects = 0;
    for (AnimationSetBindingKey* key : sorted)
    {
        const GenericBinding& binding = key->binding;
        if (binding.typeID == kTransformClassID)
        {
            if (binding.attribute == kAttributePosition)
                key->type = sorvik::ValueType::Position, key->index = positions++;
            else if (binding.attribute == kAttributeScale)
                key->type = sorvik::ValueType::Scale, key->index = scales++;
            else if (IsRotationKind(binding.attribute))
                key->type = sorvik::ValueType::Quaternion, key->index = rotations++;
        }
        else if (binding.isPPtrCurve != 0)
        {
            key->type = sorvik::ValueType::Int, key->index = objects++;
        }
        else if (!IsAnimatorCurveBinding(binding))
        {
            key->type = sorvik::ValueType::Float, key->index = floats++;
        }
    }

    // Step 5: the output arrays in set order.
    std::vector<GenericBinding> floatBindings, objectBindings;
    std::vector<AnimationSetTransformCurve> transformCurves;
    std::vector<float> constantValues;
    int32_t firstConstant = 0;
    for (const AnimationSetBindingKey* key : sorted)
    {
        const GenericBinding& binding = key->binding;
        if (binding.typeID == kTransformClassID)
        {
            transformCurves.push_back({binding.path, binding.attribute});
            // The last animated transform leaves its position plus one here, and constants follow
            // it in the sort. With 5 transform curves of which 3 are animated the result is 3; it
            // is 0 if none is, and the full count if all are. The constants are packed in curve
            // order without gaps.
            if (key->state == Constancy::Animated)
                firstConstant = static_cast<int32_t>(transformCurves.size());
            else
                constantValues.insert(constantValues.end(), key->constants, key->constants + FloatCount(binding));
        }
        else if (binding.isPPtrCurve != 0)
        {
            objectBindings.push_back(binding);
        }
        else if (!IsAnimatorCurveBinding(binding))
        {
            floatBindings.push_back(binding);
        }
    }

    // Gathers allocation failures from here on, so that the steps run through and one place at the
    // end frees everything.
    bool failed = false;
    // Step 6: each clip's maps.
    for (const RememberedClip& source : remembered)
    {
        sorvik::AnimationSetClip& entry = set->m_ClipConstArray[source.entry];
        // Maps are sized by the set's slot counts, not the clip's own bindings, so one slot number
        // works in every remembered clip. Rotations take three maps because a clip may feed the
        // slot with a quaternion or with Euler angles and their order.
        entry.m_PositionMap = NewSlotMap(static_cast<uint32_t>(positions), allocator, failed);
        entry.m_RotationMap = NewSlotMap(static_cast<uint32_t>(rotations), allocator, failed);
        entry.m_EulerMap = NewSlotMap(static_cast<uint32_t>(rotations), allocator, failed);
        entry.m_EulerOrderMap = NewSlotMap(static_cast<uint32_t>(rotations), allocator, failed);
        entry.m_ScaleMap = NewSlotMap(static_cast<uint32_t>(scales), allocator, failed);
        entry.m_FloatMap = NewSlotMap(static_cast<uint32_t>(floats), allocator, failed);
        entry.m_ObjectMap = NewSlotMap(static_cast<uint32_t>(objects), allocator, failed);
        uint32_t offset = 0;
        uint32_t used = 0;
        for (const GenericBinding& binding : *source.bindings)
        {
            // The search cannot fail: the merge inserted every binding of every remembered clip.
            const AnimationSetBindingKey& key = keys[lookup.find(binding)->second];
            switch (key.type)
            {
            case sorvik::ValueType::Float:
                SetSlot(entry.m_FloatMap, key.index, offset);
                break;
            case sorvik::ValueType::Int:
                SetSlot(entry.m_ObjectMap, key.index, offset);
                break;
            case sorvik::ValueType::Position:
                SetSlot(entry.m_PositionMap, key.index, offset);
                break;
            case sorvik::ValueType::Scale:
                SetSlot(entry.m_ScaleMap, key.index, offset);
                break;
            case sorvik::ValueType::Quaternion:
                // The clip's own binding decides, not the key's, which may come from another clip
                // that stores this rotation the other way.
                if (binding.attribute == kAttributeRotation)
                {
                    SetSlot(entry.m_RotationMap, key.index, offset);
                }
                else
                {
                    SetSlot(entry.m_EulerMap, key.index, offset);
                    // The order is stored in customType with 10 added, so 10 gives order 0 and 14
                    // gives order 4.
                    if (entry.m_EulerOrderMap != nullptr && key.index >= 0)
                        entry.m_EulerOrderMap[key.index] = static_cast<int16_t>(binding.customType - 10);
                }
                break;
            default:
                break;
            }
            // Advances for bindings without a slot as well, since they still occupy values and the
            // offsets after them depend on it.
            offset += FloatCount(binding);
            // Ends after the last binding that is animated in the set, so trailing shared
            // constants are left out of the clip's curve count. An animated position followed by a
            // constant scale gives 3, not 6.
            if (key.state == Constancy::Animated)
                used = offset;
        }
        for (size_t slot = 0; slot < sorvik::ClipMuscleConstant::kSlotCount; ++slot)
        {
            const int32_t index = source.muscle->m_IndexArray[slot];
            // Values named by the muscle clip must be inside the count even when the bindings
            // alone would stop earlier: index 5 raises it to at least 6. Negative indices name no
            // value.
            if (index >= 0 && static_cast<uint32_t>(index) + 1 > used)
                used = static_cast<uint32_t>(index) + 1;
        }
        entry.m_CurveCount = static_cast<int32_t>(used);
    }

    // Step 7: the value layout, floats, objects, then transforms.
    const size_t valueCount = floatBindings.size() + objectBindings.size() + transformCurves.size();
    set->m_DynamicFullValuesConstant = sorvik::CreateValueArrayConstant(static_cast<uint32_t>(sorvik::ValueType::Unset),
                                                                        static_cast<uint32_t>(valueCount), allocator);
    if (set->m_DynamicFullValuesConstant == nullptr)
        failed = true;
    else
    {
        // With 2 floats, 1 object and 3 transforms, the transforms fill places 3 to 5. Floats and
        // objects are identified by attribute, transforms by path.
        sorvik::ValueConstant* values = set->m_DynamicFullValuesConstant->m_ValueArray.data();
        size_t v = 0;
        for (size_t i = 0; i < floatBindings.size(); ++i, ++v)
            values[v] = {floatBindings[i].attribute, static_cast<uint32_t>(sorvik::ValueType::Float),
                         static_cast<uint32_t>(i)};
        for (size_t i = 0; i < objectBindings.size(); ++i, ++v)
            values[v] = {objectBindings[i].attribute, static_cast<uint32_t>(sorvik::ValueType::Int),
                         static_cast<uint32_t>(i)};
        // Counting again gives the same numbers as the slots assigned earlier, because the
        // transform curves were pushed in that same sorted order. Changing one order without the
        // other would break the match with the clip maps.
        uint32_t kindCounters[3] = {0, 0, 0};
        for (const AnimationSetTransformCurve& curve : transformCurves)
        {
            sorvik::ValueType type = sorvik::ValueType::Unset;
            uint32_t* counter = nullptr;
            if (curve.attribute == kAttributePosition)
                type = sorvik::ValueType::Position, counter = &kindCounters[0];
            else if (curve.attribute == kAttributeScale)
                type = sorvik::ValueType::Scale, counter = &kindCounters[1];
            else if (IsRotationKind(curve.attribute))
                type = sorvik::ValueType::Quaternion, counter = &kindCounters[2];
            values[v++] = {curve.path, static_cast<uint32_t>(type), counter != nullptr ? (*counter)++ : 0u};
        }
        // Step 8.
        set->m_GravityWeightIndex =
            sorvik::FindValueIndex(set->m_DynamicFullValuesConstant, sorvik::GetValueNameHash(kGravityWeightNameIndex));
    }

    // Step 9.
    void* memory = allocator.Allocate(sizeof(AnimationSetBindings), 8);
    if (memory == nullptr)
        failed = true;
    AnimationSetBindings* result = memory != nullptr ? new (memory) AnimationSetBindings() : nullptr;
    if (result != nullptr)
    {
        // The result owns the set from here on, so destroying the result frees both.
        result->animationSet = set;
        result->firstConstantTransformCurve = firstConstant;
        result->floatBindingCount = floatBindings.size();
        result->floatBindings = CopyToAllocator(floatBindings, allocator, failed);
        result->objectBindingCount = objectBindings.size();
        result->objectBindings = CopyToAllocator(objectBindings, allocator, failed);
        result->transformCurveCount = transformCurves.size();
        result->transformCurves = CopyToAllocator(transformCurves, allocator, failed);
        result->constantValueCount = constantValues.size();
        result->constantValues = CopyToAllocator(constantValues, allocator, failed);
    }
    if (failed)
    {
        // Exactly one of the two paths frees the set: through the result if it exists, or directly
        // if its own allocation failed.
        if (result != nullptr)
            DestroyAnimationSetBindings(result, allocator);
        else
            sorvik::DestroyAnimationSet(set, allocator);
        return nullptr;
    }
    return result;
}

// Resolves the references and hands over to the build above. The temporary array needs to live
// only for the call, since the set keeps the clip pointers and not the array.
AnimationSetBindings* BuildAnimationSetBindings(const PPtr<AnimationClip>* clips, size_t count,
                                                sorvik::memory::Allocator& allocator)
{
    dynamic_array<AnimationClip*> resolved(kMemDynamicArray);
    resolved.Resize(count);
    for (size_t i = 0; i < count; ++i)
        resolved[i] = clips[i].Resolve();
    return BuildAnimationSetBindings(resolved.data(), count, allocator);
}

// Needs the allocator the build used. Null is accepted, and empty lists have null arrays, which
// are skipped. The struct goes last because the pointers to everything else are read from it.
void DestroyAnimationSetBindings(AnimationSetBindings* bindings, sorvik::memory::Allocator& allocator)
{
    if (bindings == nullptr)
        return;
    for (void* array : {static_cast<void*>(bindings->floatBindings), static_cast<void*>(bindings->objectBindings),
                        static_cast<void*>(bindings->transformCurves), static_cast<void*>(bindings->constantValues)})
        if (array != nullptr)
            allocator.Deallocate(array);
    sorvik::DestroyAnimationSet(bindings->animationSet, allocator);
    allocator.Deallocate(bindings);
}
