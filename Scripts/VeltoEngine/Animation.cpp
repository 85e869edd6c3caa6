#include "Scripts/VeltoEngine/Animation.h"

#include "Scripts/VeltoEngine/Debug.h"

namespace VeltoEngine
{
bool Animation::PlayByName(Ref<System::String> name)
{
    static InternalCall<int32_t(Animation*, System::String*, int32_t)> s_Call(
        "VeltoEngine.Animation::Play(System.String,VeltoEngine.PlayMode)");
    return s_Call(this, name.Get(), kStopSameLayer) != 0;
}

void Animation::StopByName(Ref<System::String> name)
{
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

bool Animation::IsPlaying(Ref<System::String> name)
{
    static InternalCall<int32_t(Animation*, System::String*)> s_Call("VeltoEngine.Animation::IsPlaying(System.String)");
    return s_Call(this, name.Get()) != 0;
}

void Animation::CrossFade(Ref<System::String> name, float fadeLength)
{
    static InternalCall<void(Animation*, System::String*, float, int32_t)> s_Call(
        "VeltoEngine.Animation::CrossFade(System.String,System.Single,VeltoEngine.PlayMode)");
    s_Call(this, name.Get(), fadeLength, kStopSameLayer);
}

Ref<AnimationState> Animation::StateByName(Ref<System::String> name)
{
    static InternalCall<AnimationState*(Animation*, System::String*)> s_Call(
        "VeltoEngine.Animation::GetState(System.String)");
    return Ref<AnimationState>(s_Call(this, name.Get()));
}

void Animation::StopAll()
{
    static InternalCall<void(Animation*)> s_Call("VeltoEngine.Animation::INTERNAL_CALL_Stop(VeltoEngine.Animation)");
    s_Call(this);
}

bool Animation::get_isPlaying()
{
    static InternalCall<int32_t(Animation*)> s_Call("VeltoEngine.Animation::get_isPlaying()");
    return s_Call(this) != 0;
}

bool Animation::PlayDefault()
{
    static InternalCall<int32_t(Animation*, int32_t)> s_Call(
        "VeltoEngine.Animation::PlayDefaultAnimation(VeltoEngine.PlayMode)");
    return s_Call(this, kStopSameLayer) != 0;
}

int32_t Animation::GetClipCount()
{
    static InternalCall<int32_t(Animation*)> s_Call("VeltoEngine.Animation::GetClipCount()");
    return s_Call(this);
}

int32_t Animation::GetStateCount()
{
    static InternalCall<int32_t(Animation*)> s_Call("VeltoEngine.Animation::GetStateCount()");
    return s_Call(this);
}

Ref<AnimationState> Animation::GetStateAtIndex(int32_t index)
{
    static InternalCall<AnimationState*(Animation*, int32_t)> s_Call(
        "VeltoEngine.Animation::GetStateAtIndex(System.Int32)");
    return Ref<AnimationState>(s_Call(this, index));
}

void Animation::DescribeClass(ambrel::ClassBuilder<Animation>& c)
{
    c.Parent<Behaviour>()
        .Method<&Animation::PlayByName>("PlayByName")
        .Method<&Animation::StopByName>("StopByName")
        .Method<&Animation::RewindByName>("RewindByName")
        .Method<&Animation::IsPlaying>("IsPlaying")
        .Method<&Animation::CrossFadeByName>("CrossFadeByName")
        .Method<&Animation::CrossFade>("CrossFade")
        .Method<&Animation::StateByName>("StateByName")
        .Method<&Animation::StopAll>("StopAll")
        .Method<&Animation::get_isPlaying>("get_isPlaying")
        .Method<&Animation::PlayDefault>("PlayDefault")
        .Method<&Animation::GetClipCount>("GetClipCount")
        .Method<&Animation::GetStateCount>("GetStateCount")
        .Method<&Animation::GetStateAtIndex>("GetStateAtIndex");
}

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
    c.Field("m_Ptr", &AnimationState::m_Ptr, ambrel::kFieldPrivate)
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

namespace
{
void LogWrongEventSender(const char* text)
{
    Debug::LogAsError(Ref<System::Object>(System::String::New(text)));
}
} // namespace

Ref<AnimationState> AnimationEvent::get_sendingState()
{
    if (m_Source != kSourceLegacyAnimation)
        LogWrongEventSender("AnimationEvent was not fired by an Animation component: it has no sending state.");
    return m_StateSender;
}

AnimatorStateInfo AnimationEvent::get_senderStateInfo()
{
    if (m_Source != kSourceAnimator)
        LogWrongEventSender("AnimationEvent was not fired by an Animator: it has no animator state info.");
    return m_SenderStateInfo;
}

AnimatorClipInfo AnimationEvent::get_senderClipInfo()
{
    if (m_Source != kSourceAnimator)
        LogWrongEventSender("AnimationEvent was not fired by an Animator: it has no animator clip info.");
    return m_SenderClipInfo;
}

void AnimationEvent::DescribeClass(ambrel::ClassBuilder<AnimationEvent>& c)
{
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
        .Method<&AnimationEvent::get_firedByLegacyAnimation>("get_firedByLegacyAnimation")
        .Method<&AnimationEvent::get_firedByAnimator>("get_firedByAnimator")
        .Method<&AnimationEvent::get_sendingState>("get_sendingState")
        .Method<&AnimationEvent::get_senderStateInfo>("get_senderStateInfo")
        .Method<&AnimationEvent::get_senderClipInfo>("get_senderClipInfo");
}
} // namespace VeltoEngine
