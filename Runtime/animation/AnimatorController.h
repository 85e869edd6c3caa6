#pragma once
// AnimatorController (class ID 91): the stored controller an Animator runs. Its
// compiled constant lives in the controller's own arena, beside the animation
// set built from its clips when it is loaded; both go when the arena is
// released at clean-up. A loaded constant is checked before it is kept: a
// controller whose indices lead outside its records logs one error and keeps
// no constant (so no set either). Main thread only.
#include <map>

#include "Runtime/animation/RuntimeAnimatorController.h"
#include "Runtime/animation/sorvik/Allocator.h"
#include "Runtime/core/Containers/EngineString.h"

class AnimatorController : public RuntimeAnimatorController
{
    VELTO_DECLARE_OBJECT_CLASS(AnimatorController, RuntimeAnimatorController)
    VELTO_DECLARE_TRANSFERS()

    static constexpr int16_t kVersion = 5;
    static constexpr uint64_t kArenaBlockSize = 4096;

    AnimatorController(MemoryLabel label, ObjectCreationMode mode);
    ~AnimatorController() override;

    void CleanupBeforeDestroy() override;
    // Builds the animation set once, when there is a constant and no set yet.
    void OnLoaded(int32_t loadMode) override;

    const sorvik::ControllerConstant* GetControllerConstant() const override { return m_Controller; }
    const AnimationSetBindings* GetAnimationSet() const override { return m_AnimationSet; }
    const dynamic_array<PPtr<AnimationClip>>& GetAnimationClips() const override { return m_AnimationClips; }
    std::string StringFromID(uint32_t id) const override;
    const dynamic_array<PPtr<MonoBehaviour>>& GetBehaviours() const override { return m_StateMachineBehaviours; }
    const StateMachineBehaviourVectorDescription& GetBehaviourDescription() const override
    {
        return m_StateMachineBehaviourVectorDescription;
    }
    bool GetMultiThreadedStateMachine() const override { return m_MultiThreadedStateMachine; }
    dynamic_array<PPtr<AnimationClip>> CopyAnimationClips() const override { return m_AnimationClips; }

    const sorvik::memory::ChainedAllocator& GetArena() const { return m_Arena; }
    uint32_t GetControllerSize() const { return m_ControllerSize; }
    const std::map<uint32_t, core::string>& GetNameTable() const { return m_TOS; }

    // Editing for run-time built controllers and tests.
    dynamic_array<PPtr<AnimationClip>>& EditAnimationClips() { return m_AnimationClips; }
    dynamic_array<PPtr<MonoBehaviour>>& EditBehaviours() { return m_StateMachineBehaviours; }
    StateMachineBehaviourVectorDescription& EditBehaviourDescription()
    {
        return m_StateMachineBehaviourVectorDescription;
    }
    std::map<uint32_t, core::string>& EditNameTable() { return m_TOS; }
    void SetMultiThreadedStateMachine(bool value) { m_MultiThreadedStateMachine = value; }

    static void InitializeClass();

private:
    void ReleaseConstant();

    dynamic_array<PPtr<AnimationClip>> m_AnimationClips{kMemDynamicArray};
    sorvik::memory::ChainedAllocator m_Arena;
    sorvik::ControllerConstant* m_Controller = nullptr;
    uint32_t m_ControllerSize = 0;
    AnimationSetBindings* m_AnimationSet = nullptr;
    std::map<uint32_t, core::string> m_TOS;
    bool m_MultiThreadedStateMachine = true;
    StateMachineBehaviourVectorDescription m_StateMachineBehaviourVectorDescription;
    dynamic_array<PPtr<MonoBehaviour>> m_StateMachineBehaviours{kMemDynamicArray};
};
