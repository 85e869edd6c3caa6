#pragma once
// The animation set of a clip list: per clip the maps from the set's value
// slots to the clip's own sampled values, and the value-array constant that
// lays the slots out. Built by BuildAnimationSetBindings
// (Runtime/animation/AnimationSetBindings.h) through one sorvik allocator and
// freed through the same one.
#include <cstdint>

#include "Runtime/animation/sorvik/Allocator.h"
#include "Runtime/animation/sorvik/ValueArray.h"
#include "Runtime/core/Containers/DynamicArray.h"

class AnimationClip;
class Object;
template <typename T>
class PPtr;

namespace sorvik
{
// Slot maps hold, per slot of their kind, the offset of the clip's value that
// feeds it, -1 where the clip does not.
struct AnimationSetClip
{
    AnimationClip* m_Clip = nullptr;
    // The clip's values an evaluation must sample (animated curves and the
    // muscle slots).
    int32_t m_CurveCount = 0;
    int16_t* m_PositionMap = nullptr;
    int16_t* m_RotationMap = nullptr;
    int16_t* m_EulerMap = nullptr;
    // Per rotation slot the rotation order of the Euler curve feeding it.
    int16_t* m_EulerOrderMap = nullptr;
    int16_t* m_ScaleMap = nullptr;
    int16_t* m_FloatMap = nullptr;
    int16_t* m_ObjectMap = nullptr;
    const dynamic_array<PPtr<Object>>* m_ObjectCurveMapping = nullptr;
};

struct AnimationSet
{
    uint32_t m_ClipCount = 0;
    AnimationSetClip* m_ClipConstArray = nullptr;
    ValueArrayConstant* m_DynamicFullValuesConstant = nullptr;
    // The value of the well-known "GravityWeight" name; -1 when absent.
    int32_t m_GravityWeightIndex = -1;
    // -1 at creation; the clip-list builder stores 4. Read by the evaluation.
    int32_t m_BuilderValue = -1;
    // Some clip has motion or root curves.
    bool m_HasRootMotion = false;
};

// clipCount default entries; null when the allocator is exhausted.
AnimationSet* CreateAnimationSet(uint32_t clipCount, memory::Allocator& allocator);
// Frees every entry's maps, the entries, the value constant, then the record;
// null does nothing.
void DestroyAnimationSet(AnimationSet* set, memory::Allocator& allocator);
} // namespace sorvik
