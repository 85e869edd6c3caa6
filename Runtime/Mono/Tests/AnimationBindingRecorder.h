#pragma once
// An animation module for tests of the modules that register animation
// bindings at class set-up: it records each registration and answers the rest
// as a module without skeletons would.
#include <cstdint>
#include <vector>

#include "Runtime/Mono/IAnimation.h"

class AnimationBindingRecorder final : public IAnimation
{
public:
    bool MapBonesToSkeleton(Animator&, const int32_t*, uint64_t, int16_t*) override { return false; }
    JobSyncPoint GetEvaluationFence(Animator&) override { return JobSyncPoint(); }
    JobFunction GetAnimatorBoneMatrixHook() override { return nullptr; }
    void RegisterBinding(const RuntimeClassInfo* classInfo, int32_t customType,
                         const IAnimationBinding* binding) override
    {
        registered.push_back({classInfo, customType, binding});
    }
    struct Entry
    {
        const RuntimeClassInfo* classInfo;
        int32_t customType;
        const IAnimationBinding* binding;
    };
    std::vector<Entry> registered;
};
