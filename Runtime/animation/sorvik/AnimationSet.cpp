/*
 * Creates an animation set with default clip entries and frees it with what a builder later hung
 * on it. The null map pointers set at creation let the destroy function handle a set whose maps
 * were filled only in part. Both functions must be given the same allocator.
 */
#include "Runtime/animation/sorvik/AnimationSet.h"

#include <new>

namespace sorvik
{
AnimationSet* CreateAnimationSet(uint32_t clipCount, memory::Allocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(AnimationSet), alignof(AnimationSet));
    if (memory == nullptr)
        return nullptr;
    AnimationSet* set = new (memory) AnimationSet();
    if (clipCount == 0)
        return set;
    void* entries = allocator.Allocate(sizeof(AnimationSetClip) * clipCount, alignof(AnimationSetClip));
    if (entries == nullptr)
    {
        allocator.Deallocate(set);
        return nullptr;
    }
    set->m_ClipConstArray = static_cast<AnimationSetClip*>(entries);
    for (uint32_t i = 0; i < clipCount; ++i)
        new (set->m_ClipConstArray + i) AnimationSetClip();
    // The count is set only once the entries are constructed, so it does not cover raw memory.
    set->m_ClipCount = clipCount;
    return set;
}

void DestroyAnimationSet(AnimationSet* set, memory::Allocator& allocator)
{
    if (set == nullptr)
        return;
    for (uint32_t i = 0; i < set->m_ClipCount; ++i)
    {
        AnimationSetClip& entry = set->m_ClipConstArray[i];
        // The maps are freed before the entry array, because their pointers are stored in it.
        for (int16_t* map : {entry.m_PositionMap, entry.m_RotationMap, entry.m_EulerMap, entry.m_EulerOrderMap,
                             entry.m_ScaleMap, entry.m_FloatMap, entry.m_ObjectMap})
            if (map != nullptr)
                allocator.Deallocate(map);
    }
    if (set->m_ClipConstArray != nullptr)
        allocator.Deallocate(set->m_ClipConstArray);
    DestroyValueArrayConstant(set->m_DynamicFullValuesConstant, allocator);
    allocator.Deallocate(set);
}
} // namespace sorvik
