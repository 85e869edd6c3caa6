#pragma once
// VeltoEngine.Animation, the legacy animation component, and
// VeltoEngine.AnimationState, one playing clip of it. A state is no engine
// object: its one field leads to the engine's state record, owned by the
// component, and is zero once the component has deleted the state.
#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Scripts/VeltoEngine/AnimatorInfo.h"
#include "Scripts/VeltoEngine/Behaviour.h"
#include "Scripts/VeltoEngine/Object.h"

namespace VeltoEngine
{
class AnimationState;

class Animation : public Behaviour
{
public:
    // Play modes: 0 stops the clips of the same layer, 4 stops all clips.
    static constexpr int32_t kStopSameLayer = 0;

    bool PlayByName(Ref<System::String> name);
    void StopByName(Ref<System::String> name);
    // Sets the named clip's time to 0.
    void RewindByName(Ref<System::String> name);
    bool IsPlaying(Ref<System::String> name);
    // Fades the named clip in and the others of its layer out over 0.3 s.
    void CrossFadeByName(Ref<System::String> name) { CrossFade(name, 0.3f); }
    void CrossFade(Ref<System::String> name, float fadeLength);
    // The named clip's state, or null.
    Ref<AnimationState> StateByName(Ref<System::String> name);
    void StopAll();
    bool get_isPlaying();
    bool PlayDefault();
    int32_t GetClipCount();
    // The states in clip order: index 0 .. GetStateCount() - 1.
    int32_t GetStateCount();
    Ref<AnimationState> GetStateAtIndex(int32_t index);

    static void DescribeClass(ambrel::ClassBuilder<Animation>& c);
};

class AnimationState : public System::Object
{
public:
    void* m_Ptr = nullptr;

    float get_time();
    void set_time(float time);
    float get_normalizedTime();
    void set_normalizedTime(float value);
    float get_speed();
    void set_speed(float speed);
    float get_normalizedSpeed();
    // The engine's wrap-mode numbers (8 holds the last frame forever).
    void set_wrapMode(int32_t mode);
    void set_layer(int32_t layer);
    Ref<System::String> get_name();

    static void DescribeClass(ambrel::ClassBuilder<AnimationState>& c);
};
// A clip event as a handler with an AnimationEvent parameter receives it: a
// copy of the stored event, where it came from (1 a legacy state, 2 an
// Animator, 0 neither), the sending state and, from an Animator, the state and
// clip it was playing.
class AnimationEvent : public System::Object
{
public:
    static constexpr int32_t kSourceLegacyAnimation = 1;
    static constexpr int32_t kSourceAnimator = 2;

    float m_Time = 0.0f;
    Ref<System::String> m_FunctionName;
    Ref<System::String> m_StringParameter;
    Ref<Object> m_ObjectReferenceParameter;
    float m_FloatParameter = 0.0f;
    int32_t m_IntParameter = 0;
    int32_t m_MessageOptions = 0;
    int32_t m_Source = 0;
    Ref<AnimationState> m_StateSender;
    AnimatorStateInfo m_SenderStateInfo;
    AnimatorClipInfo m_SenderClipInfo;

    bool get_firedByLegacyAnimation() { return m_Source == kSourceLegacyAnimation; }
    bool get_firedByAnimator() { return m_Source == kSourceAnimator; }
    // Each logs an error when the event came from the other kind of sender
    // (or from none), and still answers what is stored.
    Ref<AnimationState> get_sendingState();
    AnimatorStateInfo get_senderStateInfo();
    AnimatorClipInfo get_senderClipInfo();

    static void DescribeClass(ambrel::ClassBuilder<AnimationEvent>& c);
};
} // namespace VeltoEngine
