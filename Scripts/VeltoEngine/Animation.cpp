/*
 * Connects the script-side animation classes to the engine. Animation and AnimationState hold no
 * playback state in this code: their methods pass the object and its arguments to an engine
 * function and convert the answer. StateEnumerator walks an Animation's states by index, asking
 * the component for the count and for each state as it goes. AnimationEvent instead keeps its data
 * in its own fields, and its sender getters compare m_Source with the kind of sender they expect.
 * The DescribeClass methods publish the members to scripts.
 */
#include "Scripts/VeltoEngine/Animation.h"

#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/ValueTypeSupport.h"

namespace VeltoEngine
{
Ref<Object> Animation::get_clip()
{
    // Built on the first call and reused afterwards. The template argument lists what is really
    // passed, with the object first, and has to agree with the parameter types spelled out in the
    // string.
    static InternalCall<Object*(Animation*)> s_Call("VeltoEngine.Animation::get_clip()");
    // Handed out as the base type Object, so a caller that needs the clip's own type has to cast.
    return Ref<Object>(s_Call(this));
}

// The mode is a VeltoEngine.PlayMode carried as int32_t and passed on without a range check. The
// result comes back as an integer, and anything but 0 means true.
bool Animation::Play(Ref<System::String> name, int32_t mode)
{
    static InternalCall<int32_t(Animation*, System::String*, int32_t)> s_Call(
        "VeltoEngine.Animation::Play(System.String,VeltoEngine.PlayMode)");
    return s_Call(this, name.Get(), mode) != 0;
}

void Animation::StopByName(Ref<System::String> name)
{
    // The engine's name for this differs from the method's. The call depends on the string alone,
    // so renaming the C++ method must leave the string as it is.
    static InternalCall<void(Animation*, System::String*)> s_Call(
        "VeltoEngine.Animation::Internal_StopByName(System.String)");
    s_Call(this, name.Get());
}

void Animation::RewindByName(Ref<System::String> name)
{
    static InternalCall<void(Animation*, System::String*)> s_Call(
        "VeltoEngine.Animation::Internal_RewindByName(System.String)");
    s_Call(this, name.Get());
}

void Animation::RewindAll()
{
    // Here the string lists the component as a parameter, while the other signatures leave it
    // implied. The C++ side looks the same either way: one leading pointer.
    static InternalCall<void(Animation*)> s_Call("VeltoEngine.Animation::INTERNAL_CALL_Rewind(VeltoEngine.Animation)");
    s_Call(this);
}

// Asks about one animation by name, whereas get_isPlaying takes no name and asks the component as
// a whole.
bool Animation::IsPlaying(Ref<System::String> name)
{
    static InternalCall<int32_t(Animation*, System::String*)> s_Call("VeltoEngine.Animation::IsPlaying(System.String)");
    return s_Call(this, name.Get()) != 0;
}

// Neither the fade length nor the mode is checked or clamped here; both reach the engine as given.
void Animation::CrossFade(Ref<System::String> name, float fadeLength, int32_t mode)
{
    static InternalCall<void(Animation*, System::String*, float, int32_t)> s_Call(
        "VeltoEngine.Animation::CrossFade(System.String,System.Single,VeltoEngine.PlayMode)");
    s_Call(this, name.Get(), fadeLength, mode);
}

Ref<AnimationState> Animation::StateByName(Ref<System::String> name)
{
    static InternalCall<AnimationState*(Animation*, System::String*)> s_Call(
        "VeltoEngine.Animation::GetState(System.String)");
    // The pointer is wrapped as it comes back, with no null test on this side.
    return Ref<AnimationState>(s_Call(this, name.Get()));
}

void Animation::StopAll()
{
    // Like RewindAll, this uses an entry whose string names the component as a parameter.
    static InternalCall<void(Animation*)> s_Call("VeltoEngine.Animation::INTERNAL_CALL_Stop(VeltoEngine.Animation)");
    s_Call(this);
}

bool Animation::get_isPlaying()
{
    static InternalCall<int32_t(Animation*)> s_Call("VeltoEngine.Animation::get_isPlaying()");
    return s_Call(this) != 0;
}

bool Animation::PlayDefaultWithMode(int32_t mode)
{
    // Bound to the engine's PlayDefaultAnimation, a separate function from the one Play uses, so
    // no clip name is involved.
    static InternalCall<int32_t(Animation*, int32_t)> s_Call(
        "VeltoEngine.Animation::PlayDefaultAnimation(VeltoEngine.PlayMode)");
    return s_Call(this, mode) != 0;
}

int32_t Animation::GetClipCount()
{
    static InternalCall<int32_t(Animation*)> s_Call("VeltoEngine.Animation::GetClipCount()");
    return s_Call(this);
}

// This count, and not GetClipCount, is the bound for GetStateAtIndex. The two come from separate
// engine calls and should not be exchanged.
int32_t Animation::GetStateCount()
{
    static InternalCall<int32_t(Animation*)> s_Call("VeltoEngine.Animation::GetStateCount()");
    return s_Call(this);
}

// The index is not checked here. StateEnumerator relies on valid indices running from 0 to
// GetStateCount() - 1.
Ref<AnimationState> Animation::GetStateAtIndex(int32_t index)
{
    static InternalCall<AnimationState*(Animation*, int32_t)> s_Call(
        "VeltoEngine.Animation::GetStateAtIndex(System.Int32)");
    return Ref<AnimationState>(s_Call(this, index));
}

// Each call makes a new enumerator with its own position, so two walks over one component do not
// disturb each other. The enumerator holds a reference to the component.
Ref<Animation::StateEnumerator> Animation::GetStateEnumerator()
{
    return New<StateEnumerator>(Ref<Animation>(this));
}

bool Animation::StateEnumerator::MoveNext()
{
    // Raises the script-level null error up front, before the component is used.
    if (m_Outer.GetObject() == nullptr)
        ambrel::RaiseNullReference();
    // Asked again on every step and not stored, so states added or removed during a walk move its
    // end.
    const int32_t count = m_Outer->GetStateCount();
    // The index moves before the comparison, so a walk has to start one below the first state.
    // From -1 with two states, the calls compare 0 and 1 with 2 and answer true, then compare 2
    // with 2 and answer false.
    ++m_CurrentIndex;
    return m_CurrentIndex < count;
}

// Only meaningful after MoveNext has answered true, since the index goes to the engine unchecked.
// The state is fetched anew on every read.
Ref<System::Object> Animation::StateEnumerator::get_Current()
{
    if (m_Outer.GetObject() == nullptr)
        ambrel::RaiseNullReference();
    return m_Outer->GetStateAtIndex(m_CurrentIndex);
}

void Animation::StateEnumerator::DescribeClass(ambrel::ClassBuilder<StateEnumerator>& c)
{
    // Methods that implement an interface must be virtual in CLI metadata; these three are reached
    // through IEnumerator.
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    c.Flags(ambrel::kTypeAttrSealed)
        .Implements<System::Collections::IEnumerator>()
        .Field("m_Outer", &StateEnumerator::m_Outer, ambrel::kFieldPrivate)
        .Field("m_CurrentIndex", &StateEnumerator::m_CurrentIndex, ambrel::kFieldPrivate)
        .Constructor<&StateEnumerator::Ctor>()
        .Method<&StateEnumerator::MoveNext>("MoveNext", kVirtual)
        .Method<&StateEnumerator::get_Current>("get_Current", kVirtual)
        .Method<&StateEnumerator::Reset>("Reset", kVirtual);
}

void Animation::DescribeClass(ambrel::ClassBuilder<Animation>& c)
{
    // Scripts see Animation as a Behaviour. The names registered here are the C++ method names,
    // which are independent of the engine names in the signature strings.
    c.Parent<Behaviour>()
        .Method<&Animation::get_clip>("get_clip")
        .Method<&Animation::PlayByName>("PlayByName")
        .Method<&Animation::Play>("Play")
        .Method<&Animation::StopByName>("StopByName")
        .Method<&Animation::RewindByName>("RewindByName")
        .Method<&Animation::RewindAll>("RewindAll")
        .Method<&Animation::IsPlaying>("IsPlaying")
        .Method<&Animation::CrossFadeByName>("CrossFadeByName")
        .Method<&Animation::CrossFadeWithLength>("CrossFadeWithLength")
        .Method<&Animation::CrossFade>("CrossFade")
        .Method<&Animation::StateByName>("StateByName")
        .Method<&Animation::StopAll>("StopAll")
        .Method<&Animation::get_isPlaying>("get_isPlaying")
        .Method<&Animation::PlayDefault>("PlayDefault")
        .Method<&Animation::PlayDefaultWithMode>("PlayDefaultWithMode")
        .Method<&Animation::GetClipCount>("GetClipCount")
        .Method<&Animation::GetStateCount>("GetStateCount")
        .Method<&Animation::GetStateAtIndex>("GetStateAtIndex")
        .Method<&Animation::GetStateEnumerator>("GetStateEnumerator");
}

void AnimationState::set_enabled(bool value)
{
    static InternalCall<void(AnimationState*, int32_t)> s_Call(
        "VeltoEngine.AnimationState::set_enabled(System.Boolean)");
    // The flag is widened to an int32_t of 1 or 0 to match the declared call signature.
    s_Call(this, value ? 1 : 0);
}

// Nothing is cached, so each read asks the engine and can differ from the value last set.
float AnimationState::get_time()
{
    static InternalCall<float(AnimationState*)> s_Call("VeltoEngine.AnimationState::get_time()");
    return s_Call(this);
}

void AnimationState::set_time(float time)
{
    static InternalCall<void(AnimationState*, float)> s_Call("VeltoEngine.AnimationState::set_time(System.Single)");
    s_Call(this, time);
}

float AnimationState::get_normalizedTime()
{
    static InternalCall<float(AnimationState*)> s_Call("VeltoEngine.AnimationState::get_normalizedTime()");
    return s_Call(this);
}

// Passed on without clamping, so a value outside 0 to 1 also reaches the engine.
void AnimationState::set_normalizedTime(float value)
{
    static InternalCall<void(AnimationState*, float)> s_Call(
        "VeltoEngine.AnimationState::set_normalizedTime(System.Single)");
    s_Call(this, value);
}

float AnimationState::get_speed()
{
    static InternalCall<float(AnimationState*)> s_Call("VeltoEngine.AnimationState::get_speed()");
    return s_Call(this);
}

// No sign or range check: zero and negative speeds are handed on like any other.
void AnimationState::set_speed(float speed)
{
    static InternalCall<void(AnimationState*, float)> s_Call("VeltoEngine.AnimationState::set_speed(System.Single)");
    s_Call(this, speed);
}

float AnimationState::get_normalizedSpeed()
{
    static InternalCall<float(AnimationState*)> s_Call("VeltoEngine.AnimationState::get_normalizedSpeed()");
    return s_Call(this);
}

// The mode is a VeltoEngine.WrapMode carried as int32_t; a number outside the enum is not caught
// here.
void AnimationState::set_wrapMode(int32_t mode)
{
    static InternalCall<void(AnimationState*, int32_t)> s_Call(
        "VeltoEngine.AnimationState::set_wrapMode(VeltoEngine.WrapMode)");
    s_Call(this, mode);
}

void AnimationState::set_layer(int32_t layer)
{
    static InternalCall<void(AnimationState*, int32_t)> s_Call("VeltoEngine.AnimationState::set_layer(System.Int32)");
    s_Call(this, layer);
}

Ref<System::String> AnimationState::get_name()
{
    static InternalCall<System::String*(AnimationState*)> s_Call("VeltoEngine.AnimationState::get_name()");
    return Ref<System::String>(s_Call(this));
}

void AnimationState::DescribeClass(ambrel::ClassBuilder<AnimationState>& c)
{
    // The native pointer is registered as a private field. The methods above never read it: they
    // pass the whole object and leave the pointer to the engine.
    c.Field("m_Ptr", &AnimationState::m_Ptr, ambrel::kFieldPrivate)
        .Method<&AnimationState::set_enabled>("set_enabled")
        .Method<&AnimationState::get_time>("get_time")
        .Method<&AnimationState::set_time>("set_time")
        .Method<&AnimationState::get_normalizedTime>("get_normalizedTime")
        .Method<&AnimationState::set_normalizedTime>("set_normalizedTime")
        .Method<&AnimationState::get_speed>("get_speed")
        .Method<&AnimationState::set_speed>("set_speed")
        .Method<&AnimationState::get_normalizedSpeed>("get_normalizedSpeed")
        .Method<&AnimationState::set_wrapMode>("set_wrapMode")
        .Method<&AnimationState::set_layer>("set_layer")
        .Method<&AnimationState::get_name>("get_name");
}

// Combines both fields, so records with the same object and time hash alike. m_Object must not be
// null, because its own GetHashCode is called.
int32_t AnimationPairRecord::GetHashCode() const
{
    const uint32_t objectHash = static_cast<uint32_t>(m_Object->GetHashCode());
    const uint32_t timeHash = static_cast<uint32_t>(ValueFloatHash(m_Time));
    // Computed unsigned so that overflow wraps, which would be undefined for signed integers. An
    // object hash of -1 and a time hash of 5 give -33 + 5 = -28. The factor makes the two hashes
    // count differently, so swapping them usually changes the result.
    return static_cast<int32_t>(objectHash * 33u + timeHash);
}

void AnimationPairRecord::DescribeClass(ambrel::ClassBuilder<AnimationPairRecord>& c)
{
    // GetHashCode is flagged virtual so that it takes part in dispatch as the override of the
    // method every System.Object has.
    c.Field("m_Time", &AnimationPairRecord::m_Time, ambrel::kFieldPrivate)
        .Field("m_Object", &AnimationPairRecord::m_Object, ambrel::kFieldPrivate)
        .Method<&AnimationPairRecord::GetHashCode>("GetHashCode", ambrel::kMethodPublic | ambrel::kMethodVirtual);
}

namespace
{
// Only reports the mistake and returns, so the getters that call it carry on and still answer.
void LogWrongEventSender(const char* text)
{
    Debug::LogAsError(Ref<System::Object>(System::String::New(text)));
}
} // namespace

// Starts both texts as empty strings, so reading them before they are set gives "" and not null.
void AnimationEvent::Ctor()
{
    m_FunctionName = System::String::New("");
    m_StringParameter = System::String::New("");
}

// A wrong sender is logged but not raised: the field is returned in either case, so callers should
// check the source of the event before they rely on the result.
Ref<AnimationState> AnimationEvent::get_sendingState()
{
    if (m_Source != kSourceLegacyAnimation)
        LogWrongEventSender("AnimationEvent was not fired by an Animation component: it has no sending state.");
    return m_StateSender;
}

// Returns a copy, so changing the result leaves the event as it was. For an event from another
// source the copy holds whatever the field contains, after the error has been logged.
AnimatorStateInfo AnimationEvent::get_senderStateInfo()
{
    if (m_Source != kSourceAnimator)
        LogWrongEventSender("AnimationEvent was not fired by an Animator: it has no animator state info.");
    return m_SenderStateInfo;
}

AnimatorClipInfo AnimationEvent::get_senderClipInfo()
{
    // The same source test as for the state info: both values belong to events fired by an
    // Animator.
    if (m_Source != kSourceAnimator)
        LogWrongEventSender("AnimationEvent was not fired by an Animator: it has no animator clip info.");
    return m_SenderClipInfo;
}

// The older string-parameter accessors stay registered for scripts that use
// them, deprecated as they are.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
void AnimationEvent::DescribeClass(ambrel::ClassBuilder<AnimationEvent>& c)
{
    // The source and sender fields have getters here but no setters, so the registered methods let
    // scripts read who fired an event but not change it. A field added to the class needs its own
    // entry in this list to be known to the script side.
    c.Field("m_Time", &AnimationEvent::m_Time, ambrel::kFieldPrivate)
        .Field("m_FunctionName", &AnimationEvent::m_FunctionName, ambrel::kFieldPrivate)
        .Field("m_StringParameter", &AnimationEvent::m_StringParameter, ambrel::kFieldPrivate)
        .Field("m_ObjectReferenceParameter", &AnimationEvent::m_ObjectReferenceParameter, ambrel::kFieldPrivate)
        .Field("m_FloatParameter", &AnimationEvent::m_FloatParameter, ambrel::kFieldPrivate)
        .Field("m_IntParameter", &AnimationEvent::m_IntParameter, ambrel::kFieldPrivate)
        .Field("m_MessageOptions", &AnimationEvent::m_MessageOptions, ambrel::kFieldPrivate)
        .Field("m_Source", &AnimationEvent::m_Source, ambrel::kFieldPrivate)
        .Field("m_StateSender", &AnimationEvent::m_StateSender, ambrel::kFieldPrivate)
        .Field("m_SenderStateInfo", &AnimationEvent::m_SenderStateInfo, ambrel::kFieldPrivate)
        .Field("m_SenderClipInfo", &AnimationEvent::m_SenderClipInfo, ambrel::kFieldPrivate)
        .Constructor<&AnimationEvent::Ctor>()
        .Method<&AnimationEvent::get_time>("get_time")
        .Method<&AnimationEvent::set_time>("set_time")
        .Method<&AnimationEvent::get_functionName>("get_functionName")
        .Method<&AnimationEvent::set_functionName>("set_functionName")
        .Method<&AnimationEvent::get_stringParameter>("get_stringParameter")
        .Method<&AnimationEvent::set_stringParameter>("set_stringParameter")
        .Method<&AnimationEvent::get_data>("get_data")
        .Method<&AnimationEvent::set_data>("set_data")
        .Method<&AnimationEvent::get_objectReferenceParameter>("get_objectReferenceParameter")
        .Method<&AnimationEvent::set_objectReferenceParameter>("set_objectReferenceParameter")
        .Method<&AnimationEvent::get_floatParameter>("get_floatParameter")
        .Method<&AnimationEvent::set_floatParameter>("set_floatParameter")
        .Method<&AnimationEvent::get_intParameter>("get_intParameter")
        .Method<&AnimationEvent::set_intParameter>("set_intParameter")
        .Method<&AnimationEvent::get_messageOptions>("get_messageOptions")
        .Method<&AnimationEvent::set_messageOptions>("set_messageOptions")
        .Method<&AnimationEvent::get_firedByLegacyAnimation>("get_firedByLegacyAnimation")
        .Method<&AnimationEvent::get_firedByAnimator>("get_firedByAnimator")
        .Method<&AnimationEvent::get_sendingState>("get_sendingState")
        .Method<&AnimationEvent::get_senderStateInfo>("get_senderStateInfo")
        .Method<&AnimationEvent::get_senderClipInfo>("get_senderClipInfo");
}
#pragma GCC diagnostic pop
} // namespace VeltoEngine
