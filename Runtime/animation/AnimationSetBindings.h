#pragma once
// The merged bindings of a clip list: every distinct value its clips animate
// gets one slot, constant transform values (equal in every clip) are kept
// apart after the animated ones, and each clip gets maps from the slots to its
// own values (sorvik/AnimationSet.h). Everything is allocated from the given
// sorvik allocator; a controller passes its arena and frees the set with it.
//
// Clip data is checked before it is trusted: a clip whose bindings reach past
// its values is logged once and treated as one without a muscle clip.
#include <cstdint>

#include "Runtime/animation/sorvik/AnimationSet.h"
#include "Runtime/objects/CurveBinding.h"

struct AnimationSetTransformCurve
{
    uint32_t path = 0;
    uint32_t attribute = 0;
};

struct AnimationSetBindings
{
    uint64_t floatBindingCount = 0;
    GenericBinding* floatBindings = nullptr;
    uint64_t objectBindingCount = 0;
    GenericBinding* objectBindings = nullptr;
    // The transform curves from this index on are constant in every clip.
    int32_t firstConstantTransformCurve = 0;
    uint64_t transformCurveCount = 0;
    AnimationSetTransformCurve* transformCurves = nullptr;
    uint64_t constantValueCount = 0;
    float* constantValues = nullptr;
    sorvik::AnimationSet* animationSet = nullptr;
};

// Null clips are allowed (they get an entry without maps). Null when the
// allocator is exhausted.
AnimationSetBindings* BuildAnimationSetBindings(AnimationClip* const* clips, size_t count,
                                                sorvik::memory::Allocator& allocator);
// Unresolvable references count as null clips.
AnimationSetBindings* BuildAnimationSetBindings(const PPtr<AnimationClip>* clips, size_t count,
                                                sorvik::memory::Allocator& allocator);
// Null does nothing.
void DestroyAnimationSetBindings(AnimationSetBindings* bindings, sorvik::memory::Allocator& allocator);
