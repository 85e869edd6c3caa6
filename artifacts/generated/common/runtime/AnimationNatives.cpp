// Natives of VeltoEngine.Animation (the legacy animation component) and
// VeltoEngine.AnimationState (one playing clip of it). An Animation wrapper is
// an engine-object wrapper; an AnimationState wrapper holds the address of its
// state's script handle record in its field. The state belongs to its
// component: when the component deletes it, the field is cleared and every
// state native raises NullReferenceException "GetRef".
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

#include <string>

#include "Runtime/Mono/ModuleScriptingClasses.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/animation/Animation.h"
#include "Runtime/animation/AnimationState.h"
#include "Runtime/animation/Animator.h"
#include "Scripts/VeltoEngine/Animation.h"
#include "Scripts/VeltoEngine/Object.h"
#include "Scripts/VeltoEngine/StateMachineBehaviour.h"
#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/FillScriptList.h"

namespace
{
using AnimationNativesSelf = VeltoEngine::Animation*;
using AnimationNativesStateWrapper = VeltoEngine::AnimationState*;

::Animation* AnimationNativesSelfOf(AnimationNativesSelf self)
{
    // Two types share a name here: ::Animation is the engine component, VeltoEngine::Animation the
    // script wrapper. The component natives resolve their wrapper through this function before
    // converting a name.
    return NativeObjectOrThrow<::Animation>(static_cast<const ambrel::EngineObjectWrapper*>(self));
}

AnimationState* AnimationNativesStateOf(AnimationNativesStateWrapper wrapper)
{
    // A null wrapper and a cleared field are treated alike, so script sees the same exception for
    // both.
    void* field = wrapper != nullptr ? wrapper->m_Ptr : nullptr;
    if (field == nullptr)
        RaiseNullReferenceException("GetRef");
    // The field points to the handle record, not to the state, so one more step through owner is
    // needed. Casting the field straight to AnimationState would read the wrong object.
    return static_cast<AnimationStateScriptHandle*>(field)->owner;
}

std::string AnimationNativesName(ScriptingStringPtr name)
{
    const core::string text = ScriptStringToEngineString(name);
    // Built from pointer and length, so a name with a zero character inside is not cut short
    // there.
    return std::string(text.c_str(), text.size());
}

// Turns a state into the wrapper script sees. Null comes back for a null state, and also when the
// scripting classes or the AnimationState class are not available, so a null result does not prove
// that the state is missing.
AnimationNativesStateWrapper AnimationNativesWrapperOf(AnimationState* state)
{
    if (state == nullptr)
        return nullptr;
    const AnimationScriptingClasses* classes = AnimationScriptingClassesInstance();
    ScriptingClassPtr klass = classes != nullptr ? classes->animationState : nullptr;
    if (klass == nullptr)
        return nullptr;
    // The handle is kept in the state itself, so the state must be alive when this is called.
    return static_cast<AnimationNativesStateWrapper>(ScriptWrapperOfHandle(state->m_ScriptHandle.handle, klass));
}

VeltoEngine::Object* AnimationGetClip(AnimationNativesSelf self)
{
    // The stored reference may name an object of another class: no clip then.
    const InstanceID clip = AnimationNativesSelfOf(self)->m_Animation.GetInstanceID();
    // The clip is resolved from its instance ID on every call, so no clip pointer is held here
    // between calls.
    return static_cast<VeltoEngine::Object*>(ScriptWrapperOf(ObjectCast<AnimationClip>(ResolveInstanceID(clip))));
}

void AnimationStop(AnimationNativesSelf self)
{
    AnimationNativesSelfOf(self)->StopAll();
}

void AnimationStopByName(AnimationNativesSelf self, ScriptingStringPtr name)
{
    ::Animation* animation = AnimationNativesSelfOf(self);
    // The component was resolved in its own statement above, so a bad wrapper throws before the
    // name is converted. The other by-name natives keep the same order.
    animation->StopByName(AnimationNativesName(name));
}

void AnimationRewind(AnimationNativesSelf self)
{
    AnimationNativesSelfOf(self)->RewindAll();
}

void AnimationRewindByName(AnimationNativesSelf self, ScriptingStringPtr name)
{
    ::Animation* animation = AnimationNativesSelfOf(self);
    animation->RewindByName(AnimationNativesName(name));
}

int32_t AnimationGetIsPlaying(AnimationNativesSelf self)
{
    // Asks about the component as a whole; AnimationIsPlaying asks about one name.
    return ScriptBooleanResult(AnimationNativesSelfOf(self)->IsAnyPlaying());
}

int32_t AnimationIsPlaying(AnimationNativesSelf self, ScriptingStringPtr name)
{
    ::Animation* animation = AnimationNativesSelfOf(self);
    return ScriptBooleanResult(animation->IsPlayingByName(AnimationNativesName(name)));
}

// A missing state is reported by the component; the call still answers true.
int32_t AnimationPlay(AnimationNativesSelf self, ScriptingStringPtr name, int32_t mode)
{
    ::Animation* animation = AnimationNativesSelfOf(self);
    // The play mode arrives as the integer of the script enum and is passed on without a range
    // check, as it is in the cross-fade and default-play natives.
    animation->Play(AnimationNativesName(name), mode);
    return 1;
}

void AnimationCrossFade(AnimationNativesSelf self, ScriptingStringPtr name, float fadeLength, int32_t mode)
{
    ::Animation* animation = AnimationNativesSelfOf(self);
    // The fade length is handed over as given; zero or negative lengths are for the component to
    // deal with.
    animation->CrossFadeByName(AnimationNativesName(name), fadeLength, mode);
}

int32_t AnimationGetClipCount(AnimationNativesSelf self)
{
    return AnimationNativesSelfOf(self)->GetClipCount();
}

int32_t AnimationPlayDefaultAnimation(AnimationNativesSelf self, int32_t mode)
{
    // Unlike AnimationPlay, this returns the component's own answer, so script can see that
    // nothing was started.
    return ScriptBooleanResult(AnimationNativesSelfOf(self)->PlayDefaultAnimation(mode));
}

AnimationNativesStateWrapper AnimationGetState(AnimationNativesSelf self, ScriptingStringPtr name)
{
    ::Animation* animation = AnimationNativesSelfOf(self);
    // When the component returns no state for the name, script gets null rather than an exception,
    // unlike AnimationGetStateAtIndex.
    return AnimationNativesWrapperOf(animation->GetState(AnimationNativesName(name)));
}

AnimationNativesStateWrapper AnimationGetStateAtIndex(AnimationNativesSelf self, int32_t index)
{
    ::Animation* animation = AnimationNativesSelfOf(self);
    AnimationState* state = animation->GetStateAtIndex(index);
    // The index is not compared with the state count here; a null state from the component is what
    // marks it as out of range. Past this test the result can still be null if the script class is
    // not available.
    if (state == nullptr)
        RaiseVeltoException("Animation State out of bounds!");
    return AnimationNativesWrapperOf(state);
}

int32_t AnimationGetStateCount(AnimationNativesSelf self)
{
    return AnimationNativesSelfOf(self)->GetStateCount();
}

void AnimationStateSetEnabled(AnimationNativesStateWrapper self, int32_t enabled)
{
    // The state is looked up through the wrapper on each call, so a state its component has
    // deleted raises here instead of being written to.
    AnimationNativesStateOf(self)->SetEnabled(ScriptBoolean(enabled));
}

void AnimationStateSetWrapMode(AnimationNativesStateWrapper self, int32_t mode)
{
    AnimationNativesStateOf(self)->SetWrapMode(mode);
}

float AnimationStateGetTime(AnimationNativesStateWrapper self)
{
    // Script receives a float, so large times are rounded: 16777217 would be read as 16777216.
    // Setting a time that was read this way may therefore move it slightly.
    return float(AnimationNativesStateOf(self)->GetTime());
}

void AnimationStateSetTime(AnimationNativesStateWrapper self, float time)
{
    AnimationNativesStateOf(self)->SetTime(double(time));
}

float AnimationStateGetNormalizedTime(AnimationNativesStateWrapper self)
{
    const AnimationState* state = AnimationNativesStateOf(self);
    // The time as a multiple of the range end, divided in double and then narrowed. Nothing is
    // wrapped or clamped: time 3 with range end 2 gives 1.5, so whole passes show up as the
    // integer part.
    return float(state->GetTime() / double(state->GetRangeEnd()));
}

void AnimationStateSetNormalizedTime(AnimationNativesStateWrapper self, float value)
{
    AnimationState* state = AnimationNativesStateOf(self);
    // The inverse of the getter, also without wrapping or clamping: 1.5 with range end 2 sets the
    // time to 3.
    state->SetTime(double(state->GetRangeEnd() * value));
}

float AnimationStateGetSpeed(AnimationNativesStateWrapper self)
{
    return AnimationNativesStateOf(self)->GetSpeed();
}

void AnimationStateSetSpeed(AnimationNativesStateWrapper self, float speed)
{
    AnimationNativesStateOf(self)->SetSpeed(speed);
}

float AnimationStateGetNormalizedSpeed(AnimationNativesStateWrapper self)
{
    // The state works this value out itself, whereas the normalized time is computed in these
    // natives.
    return AnimationNativesStateOf(self)->GetNormalizedSpeed();
}

void AnimationStateSetLayer(AnimationNativesStateWrapper self, int32_t layer)
{
    AnimationNativesStateOf(self)->SetLayer(layer);
}

ScriptingStringPtr AnimationStateGetName(AnimationNativesStateWrapper self)
{
    const std::string& name = AnimationNativesStateOf(self)->GetName();
    // The length is passed along with the characters, so the script string does not depend on a
    // terminating zero.
    return NewScriptStringLen(name.data(), uint32_t(name.size()));
}

} // namespace

::Animator* AnimatorNativesSelfOf(VeltoEngine::Animator* self)
{
    // The Animator natives from here on stand outside the unnamed namespace, so their names are
    // visible to the linker and must be unique in the program.
    return NativeObjectOrThrow<::Animator>(static_cast<const ambrel::EngineObjectWrapper*>(self));
}

// Needs no Animator, so it has no wrapper argument. The two trigger natives below hash through it
// as well, so a name gives them the same number script gets from StringToHash.
int32_t AnimatorStringToHash(ScriptingStringPtr name)
{
    return StringToHash(name);
}

void AnimatorPlay(VeltoEngine::Animator* self, int32_t stateNameHash, int32_t layer, float normalizedTime)
{
    // The order changes here: script passes hash then layer, the component takes layer then hash.
    // Both are 32-bit integers, so the compiler would not notice a swap.
    AnimatorNativesSelfOf(self)->Play(layer, stateNameHash, normalizedTime);
}

// A failed trigger call changes nothing and reports nothing: the text a
// result would carry is not shown.
void AnimatorSetTriggerString(VeltoEngine::Animator* self, ScriptingStringPtr name)
{
    ::Animator* animator = AnimatorNativesSelfOf(self);
    (void)animator->SetTrigger(AnimatorStringToHash(name));
}

// Mirrors AnimatorSetTriggerString: the wrapper is resolved before the name is hashed, and the
// result is dropped on purpose.
void AnimatorResetTriggerString(VeltoEngine::Animator* self, ScriptingStringPtr name)
{
    ::Animator* animator = AnimatorNativesSelfOf(self);
    (void)animator->ResetTrigger(AnimatorStringToHash(name));
}

int32_t AnimatorGetHasBoundPlayables(VeltoEngine::Animator* self)
{
    return AnimatorNativesSelfOf(self)->HasBoundPlayables() ? 1 : 0;
}

// Pairs script names and parameter lists with the natives above. Property accessors are registered
// under their get_ and set_ method names, so renaming a script property means changing its string
// here.
void RegisterAnimationNatives()
{
    RegisterEngineNative("VeltoEngine.Animator::StringToHash", "System.String", &AnimatorStringToHash);
    RegisterEngineNative("VeltoEngine.Animator::Play", "System.Int32,System.Int32,System.Single", &AnimatorPlay);
    RegisterEngineNative("VeltoEngine.Animator::SetTriggerString", "System.String", &AnimatorSetTriggerString);
    RegisterEngineNative("VeltoEngine.Animator::ResetTriggerString", "System.String", &AnimatorResetTriggerString);
    RegisterEngineNative("VeltoEngine.Animator::get_hasBoundPlayables", "", &AnimatorGetHasBoundPlayables);
    RegisterEngineNative("VeltoEngine.Animation::get_clip", "", &AnimationGetClip);
    // The INTERNAL_CALL entries list the component as a parameter because script passes it
    // explicitly. The native looks the same as for an instance method: one wrapper pointer.
    RegisterEngineNative("VeltoEngine.Animation::INTERNAL_CALL_Stop", "VeltoEngine.Animation", &AnimationStop);
    RegisterEngineNative("VeltoEngine.Animation::Internal_StopByName", "System.String", &AnimationStopByName);
    RegisterEngineNative("VeltoEngine.Animation::INTERNAL_CALL_Rewind", "VeltoEngine.Animation", &AnimationRewind);
    RegisterEngineNative("VeltoEngine.Animation::Internal_RewindByName", "System.String", &AnimationRewindByName);
    RegisterEngineNative("VeltoEngine.Animation::get_isPlaying", "", &AnimationGetIsPlaying);
    RegisterEngineNative("VeltoEngine.Animation::IsPlaying", "System.String", &AnimationIsPlaying);
    // Enum parameters are listed by their script type, here VeltoEngine.PlayMode, while the native
    // receives them as int32_t.
    RegisterEngineNative("VeltoEngine.Animation::Play", "System.String,VeltoEngine.PlayMode", &AnimationPlay);
    RegisterEngineNative("VeltoEngine.Animation::CrossFade", "System.String,System.Single,VeltoEngine.PlayMode",
                         &AnimationCrossFade);
    RegisterEngineNative("VeltoEngine.Animation::GetClipCount", "", &AnimationGetClipCount);
    RegisterEngineNative("VeltoEngine.Animation::PlayDefaultAnimation", "VeltoEngine.PlayMode",
                         &AnimationPlayDefaultAnimation);
    RegisterEngineNative("VeltoEngine.Animation::GetState", "System.String", &AnimationGetState);
    RegisterEngineNative("VeltoEngine.Animation::GetStateAtIndex", "System.Int32", &AnimationGetStateAtIndex);
    RegisterEngineNative("VeltoEngine.Animation::GetStateCount", "", &AnimationGetStateCount);
    // From here on the first argument is an AnimationState wrapper, which is resolved through its
    // handle record and not as an engine object.
    RegisterEngineNative("VeltoEngine.AnimationState::set_enabled", "System.Boolean", &AnimationStateSetEnabled);
    RegisterEngineNative("VeltoEngine.AnimationState::set_wrapMode", "VeltoEngine.WrapMode",
                         &AnimationStateSetWrapMode);
    RegisterEngineNative("VeltoEngine.AnimationState::get_time", "", &AnimationStateGetTime);
    RegisterEngineNative("VeltoEngine.AnimationState::set_time", "System.Single", &AnimationStateSetTime);
    RegisterEngineNative("VeltoEngine.AnimationState::get_normalizedTime", "", &AnimationStateGetNormalizedTime);
    RegisterEngineNative("VeltoEngine.AnimationState::set_normalizedTime", "System.Single",
                         &AnimationStateSetNormalizedTime);
    RegisterEngineNative("VeltoEngine.AnimationState::get_speed", "", &AnimationStateGetSpeed);
    RegisterEngineNative("VeltoEngine.AnimationState::set_speed", "System.Single", &AnimationStateSetSpeed);
    RegisterEngineNative("VeltoEngine.AnimationState::get_normalizedSpeed", "", &AnimationStateGetNormalizedSpeed);
    RegisterEngineNative("VeltoEngine.AnimationState::set_layer", "System.Int32", &AnimationStateSetLayer);
    RegisterEngineNative("VeltoEngine.AnimationState::get_name", "", &AnimationStateGetName);
}
