#pragma once
// The animation module's implementation of IAnimation (declared with the
// module registry in Runtime/Mono/IAnimation.h, which other modules include
// instead of this header). Main thread only.
#include <cstdint>

#include "Runtime/Mono/IAnimation.h"
#include "Runtime/objects/MessageRegistry.h"

namespace sorvik
{
// The avatar an Animator uses changed; its bindings go.
extern ScriptMessageId kDidModifyAvatar;
// An override controller replaced clips; the controller playables take the
// new ones.
extern ScriptMessageId kDidModifyOverrideClip;

class SorvikAnimation final : public IAnimation
{
public:
    // No Animator skeletons exist in this build: always false.
    bool MapBonesToSkeleton(Animator&, const int32_t*, uint64_t, int16_t*) override { return false; }
    // No Animator evaluates in this build: no fence and no bone-matrix hook.
    JobSyncPoint GetEvaluationFence(Animator&) override { return JobSyncPoint(); }
    JobFunction GetBoneMatrixHook() override { return nullptr; }
    void RegisterBinding(const RuntimeClassInfo* classInfo, int32_t customType,
                         const IAnimationBinding* binding) override;

    // Creates the binding registry and installs the interface; Shutdown undoes both.
    static void Startup();
    static void Shutdown();
};
} // namespace sorvik
