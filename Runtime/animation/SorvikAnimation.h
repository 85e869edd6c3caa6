#pragma once
// The animation module's implementation of IAnimation (declared with the
// module registry in Runtime/Mono/IAnimation.h, which other modules include
// instead of this header). Main thread only.
#include <cstdint>

#include "Runtime/core/Jobs/JobTypes.h"

#include "Runtime/Mono/IAnimation.h"
#include "Runtime/objects/MessageRegistry.h"

namespace sorvik
{
// The avatar an Animator uses changed; its bindings go.
extern ScriptMessageId kDidModifyAvatar;
// An override controller replaced clips; the controller playables take the
// new ones.
extern ScriptMessageId kDidModifyOverrideClip;

// The state-machine behaviour messages, with their script method slots.
enum StateMachineBehaviourMessage : uint32_t
{
    kStateEnterMessage = 1,
    kStateExitMessage = 2,
    kStateUpdateMessage = 4,
    kStateMoveMessage = 8,
    kStateIKMessage = 16,
    kStateMachineEnterMessage = 32,
    kStateMachineExitMessage = 64,
};
inline constexpr int32_t kFirstStateMachineBehaviourSlot = 22;
// The script method slot of a message id; -1 for an id that is no message.
int32_t StateMachineBehaviourSlot(uint32_t messageID);
// Fills the slots of the seven messages (the Animator class does it at start).
void RegisterStateMachineBehaviourMethods();

// The bone matrices of a skinned mesh under an optimised Animator (the
// record is an AnimatorBoneMatrixJob): from the Animator's evaluated skeleton
// pose, or its avatar's pose placed at the Animator's root before the first
// evaluation. Without any pose it logs "no animated pose. thread failure."
// and writes identities. Releases the record's mesh data and frees it.
void AnimatorSkinningJob(void* data);

class SorvikAnimation final : public IAnimation
{
public:
    // Only Animators without a transform hierarchy map bones, onto their
    // avatar's skeleton.
    bool MapBonesToSkeleton(Animator& animator, const int32_t* boneNameHashes, uint64_t count,
                            int16_t* nodeIndices) override;
    // The Animator's evaluation fence: its passes wait for their jobs before
    // they return, so the fence is done whenever another module asks.
    JobSyncPoint GetEvaluationFence(Animator& animator) override;
    // AnimatorSkinningJob.
    JobFunction GetAnimatorBoneMatrixHook() override;
    void RegisterBinding(const RuntimeClassInfo* classInfo, int32_t customType,
                         const IAnimationBinding* binding) override;

    // Creates the binding registry, installs the interface and listens to new
    // script class caches; Shutdown undoes all three.
    static void Startup();
    static void Shutdown();
};
} // namespace sorvik
