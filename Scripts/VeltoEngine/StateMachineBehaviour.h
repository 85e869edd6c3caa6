#pragma once
// The animator state callback base. The animator looks the callbacks up by
// name on derived classes (state messages take the animator, the state's
// record and the layer index, state-machine messages the animator and the
// state machine's path hash; each also in a form with the controller
// playable); the base ones do nothing.
//
// SharedBetweenAnimatorsAttribute marks a behaviour class whose one instance
// every animator using the controller shares: an animator copies each of its
// controller's behaviours for itself, except those of a class carrying it.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Scripts/VeltoEngine/AnimationPlayables.h"
#include "Scripts/VeltoEngine/AnimatorInfo.h"
#include "Scripts/VeltoEngine/Behaviour.h"
#include "Scripts/VeltoEngine/ScriptableObject.h"

namespace VeltoEngine
{
class Animator : public Behaviour
{
public:
    // CRC-32 of the name's UTF-8 bytes; 0 for null.
    static int32_t StringToHash(Ref<System::String> name);
    // The named state from its start position (normalized time -infinity)
    // in whichever layer holds it (-1).
    void PlayByName(Ref<System::String> stateName);
    void PlayByNameInLayer(Ref<System::String> stateName, int32_t layer, float normalizedTime);
    void Play(int32_t stateNameHash, int32_t layer, float normalizedTime);
    // A trigger the animator does not know is reported by the animator; the
    // caller gets no answer.
    void SetTriggerByName(Ref<System::String> name);
    void ResetTriggerByName(Ref<System::String> name);
    bool get_hasBoundPlayables();

    static void DescribeClass(ambrel::ClassBuilder<Animator>& c);
};

// One parameter of a controller as the controller playable lists it: its
// name, its kind (1 float, 3 integer, 4 boolean, 9 trigger) and its defaults.
class AnimatorControllerParameter : public System::Object
{
public:
    Ref<System::String> get_name() { return m_Name; }
    // Equal only to a parameter of exactly this class with the same name
    // (ordinal) and the same type and defaults.
    bool Equals(Ref<System::Object> other) override;
    // The name's hash; a null name raises NullReferenceException.
    int32_t GetHashCode() override;
    int32_t get_type() { return m_Type; }
    float get_defaultFloat() { return m_DefaultFloat; }
    int32_t get_defaultInt() { return m_DefaultInt; }
    bool get_defaultBool() { return m_DefaultBool != 0; }

    Ref<System::String> m_Name;
    int32_t m_Type = 0;
    float m_DefaultFloat = 0.0f;
    int32_t m_DefaultInt = 0;
    uint8_t m_DefaultBool = 0;

    static void DescribeClass(ambrel::ClassBuilder<AnimatorControllerParameter>& c);
};

class SharedBetweenAnimatorsAttribute : public System::Attribute
{
};

class StateMachineBehaviour : public ScriptableObject
{
public:
    using ControllerPlayable = Experimental::Director::AnimatorControllerPlayable;

    virtual void OnStateEnter(Ref<Animator>, AnimatorStateInfo, int32_t) {}
    virtual void OnStateEnterWithController(Ref<Animator>, AnimatorStateInfo, int32_t, ControllerPlayable) {}
    virtual void OnStateUpdate(Ref<Animator>, AnimatorStateInfo, int32_t) {}
    virtual void OnStateUpdateWithController(Ref<Animator>, AnimatorStateInfo, int32_t, ControllerPlayable) {}
    virtual void OnStateExit(Ref<Animator>, AnimatorStateInfo, int32_t) {}
    virtual void OnStateExitWithController(Ref<Animator>, AnimatorStateInfo, int32_t, ControllerPlayable) {}
    virtual void OnStateMove(Ref<Animator>, AnimatorStateInfo, int32_t) {}
    virtual void OnStateMoveWithController(Ref<Animator>, AnimatorStateInfo, int32_t, ControllerPlayable) {}
    virtual void OnStateIK(Ref<Animator>, AnimatorStateInfo, int32_t) {}
    virtual void OnStateIKWithController(Ref<Animator>, AnimatorStateInfo, int32_t, ControllerPlayable) {}
    virtual void OnStateMachineEnter(Ref<Animator>, int32_t) {}
    virtual void OnStateMachineEnterWithController(Ref<Animator>, int32_t, ControllerPlayable) {}
    virtual void OnStateMachineExit(Ref<Animator>, int32_t) {}
    virtual void OnStateMachineExitWithController(Ref<Animator>, int32_t, ControllerPlayable) {}

    static void DescribeClass(ambrel::ClassBuilder<StateMachineBehaviour>& c);
};

void DescribeStateMachineClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine
