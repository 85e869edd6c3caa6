#pragma once
// Animator (class ID 95): plays state-machine animation on a game object. It
// evaluates nothing by itself: when it binds it builds a playable graph whose
// "AnimatorOuput" output targets it (the name is kept as the stored data
// spells it), with an AnimatorControllerPlayable for m_Controller as that
// output's source; every output that targets it (its own and any a script
// made) runs its update and evaluate passes.
//
// Without an avatar class in this build every Animator runs generic: with
// m_HasTransformHierarchy it binds an empty avatar constant against its own
// transform; without it there is nothing to bind and it stays unbound.
//
// Main thread only.
#include <cstdint>

#include "Runtime/animation/RuntimeAnimatorController.h"
#include "Runtime/objects/Behaviour.h"
#include "Runtime/serialize/TransferField.h"

// The stored reference to the skeleton description ("PPtr<Avatar>"). The
// avatar class is not part of this build, so the reference is kept as an
// instance ID that resolves to nothing.
struct AvatarReference
{
    InstanceID instanceID = 0;
    bool IsNull() const { return instanceID == 0; }
};

enum class AnimatorUpdateMode : int32_t
{
    ScaledFrame = 0,
    FixedStep = 1,
    UnscaledFrame = 2,
};

enum class AnimatorCullingMode : int32_t
{
    AlwaysEvaluate = 0,
    SkipWriteWhenInvisible = 1,
    StopWhenInvisible = 2,
};

class Animator : public Behaviour
{
    VELTO_DECLARE_OBJECT_CLASS(Animator, Behaviour)
    VELTO_DECLARE_TRANSFERS()

    static constexpr int32_t kClassID = 95;
    static constexpr int16_t kVersion = 3;
    // Meta flags of the four stored switches.
    static constexpr uint32_t kSwitchMetaFlags = 0x800000;

    Animator(MemoryLabel label, ObjectCreationMode mode);
    ~Animator() override;

    // Root motion off, culling 0, update mode 0, with a transform hierarchy.
    void Reset() override;

    AnimatorUpdateMode GetUpdateModeValue() const { return static_cast<AnimatorUpdateMode>(m_UpdateMode); }
    AnimatorCullingMode GetCullingModeValue() const { return static_cast<AnimatorCullingMode>(m_CullingMode); }
    RuntimeAnimatorController* GetController() const;

    // Stored settings.
    AvatarReference m_Avatar;
    PPtr<RuntimeAnimatorController> m_Controller;
    int32_t m_CullingMode = 0;
    int32_t m_UpdateMode = 0;
    bool m_ApplyRootMotion = false;
    bool m_LinearVelocityBlending = false;
    bool m_HasTransformHierarchy = true;
    bool m_AllowConstantClipSamplingOptimization = true;

protected:
    void AddToManager() override;
    void RemoveFromManager() override;
};
