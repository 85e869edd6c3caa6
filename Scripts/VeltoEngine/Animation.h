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
    static constexpr int32_t kStopAll = 4;
    static constexpr float kDefaultFadeLength = 0.3f;

    // Walks the states by index; the count is read again on every step, so
    // states added during the walk are seen.
    class StateEnumerator : public System::Object, public System::Collections::IEnumerator
    {
    public:
        void Ctor(Ref<Animation> animation) { m_Outer = animation; }
        bool MoveNext() override;
        // The state at the current index: the native raises its
        // out-of-bounds error before the first MoveNext and after the last.
        Ref<System::Object> get_Current() override;
        void Reset() override { m_CurrentIndex = -1; }

        Ref<Animation> m_Outer;
        int32_t m_CurrentIndex = -1;

        static void DescribeClass(ambrel::ClassBuilder<StateEnumerator>& c);
    };

    // The default clip, or null.
    Ref<Object> get_clip();
    bool PlayByName(Ref<System::String> name) { return Play(name, kStopSameLayer); }
    bool Play(Ref<System::String> name, int32_t mode);
    void StopByName(Ref<System::String> name);
    // Sets the named clip's time to 0.
    void RewindByName(Ref<System::String> name);
    // Sets every clip's time to 0.
    void RewindAll();
    bool IsPlaying(Ref<System::String> name);
    // Fades the named clip in and the others of its layer out over 0.3 s.
    void CrossFadeByName(Ref<System::String> name) { CrossFade(name, kDefaultFadeLength, kStopSameLayer); }
    void CrossFadeWithLength(Ref<System::String> name, float fadeLength)
    {
        CrossFade(name, fadeLength, kStopSameLayer);
    }
    void CrossFade(Ref<System::String> name, float fadeLength, int32_t mode = kStopSameLayer);
    // The named clip's state, or null.
    Ref<AnimationState> StateByName(Ref<System::String> name);
    void StopAll();
    bool get_isPlaying();
    bool PlayDefault() { return PlayDefaultWithMode(kStopSameLayer); }
    bool PlayDefaultWithMode(int32_t mode);
    int32_t GetClipCount();
    // The states in clip order: index 0 .. GetStateCount() - 1.
    int32_t GetStateCount();
    Ref<AnimationState> GetStateAtIndex(int32_t index);
    Ref<StateEnumerator> GetStateEnumerator();

    static void DescribeClass(ambrel::ClassBuilder<Animation>& c);
};

class AnimationState : public System::Object
{
public:
    void* m_Ptr = nullptr;

    void set_enabled(bool value);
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
// A time paired with an object, hashed from both.
struct AnimationPairRecord
{
    float m_Time = 0.0f;
    Ref<System::Object> m_Object;

    // The object's hash times 33 plus the time's, wrapping at 32 bits; a null
    // object raises NullReferenceException.
    int32_t GetHashCode() const;

    static void DescribeClass(ambrel::ClassBuilder<AnimationPairRecord>& c);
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

    // Function name and string parameter start empty, never null.
    void Ctor();

    float m_Time = 0.0f;
    Ref<System::String> m_FunctionName;
    Ref<System::String> m_StringParameter;
    Ref<VeltoEngine::Object> m_ObjectReferenceParameter; // an engine object, not any script object
    float m_FloatParameter = 0.0f;
    int32_t m_IntParameter = 0;
    int32_t m_MessageOptions = 0;
    int32_t m_Source = 0;
    Ref<AnimationState> m_StateSender;
    AnimatorStateInfo m_SenderStateInfo;
    AnimatorClipInfo m_SenderClipInfo;

    float get_time() { return m_Time; }
    void set_time(float value) { m_Time = value; }
    Ref<System::String> get_functionName() { return m_FunctionName; }
    void set_functionName(Ref<System::String> value) { m_FunctionName = value; }
    Ref<System::String> get_stringParameter() { return m_StringParameter; }
    void set_stringParameter(Ref<System::String> value) { m_StringParameter = value; }
    // The older name of stringParameter, kept for older scripts: the same
    // field.
    [[deprecated("Use stringParameter instead")]] Ref<System::String> get_data() { return m_StringParameter; }
    [[deprecated("Use stringParameter instead")]] void set_data(Ref<System::String> value)
    {
        m_StringParameter = value;
    }
    Ref<VeltoEngine::Object> get_objectReferenceParameter() { return m_ObjectReferenceParameter; }
    void set_objectReferenceParameter(Ref<VeltoEngine::Object> value) { m_ObjectReferenceParameter = value; }
    float get_floatParameter() { return m_FloatParameter; }
    void set_floatParameter(float value) { m_FloatParameter = value; }
    int32_t get_intParameter() { return m_IntParameter; }
    void set_intParameter(int32_t value) { m_IntParameter = value; }
    int32_t get_messageOptions() { return m_MessageOptions; }
    void set_messageOptions(int32_t value) { m_MessageOptions = value; }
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
