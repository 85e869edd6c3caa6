/*
 * Forwards the script-side animation playables to native engine calls. The clip, offset and
 * controller wrappers hold a PlayableHandle, and their methods hand its address to a native that
 * is looked up by its full name, so the state being read or changed lives in the engine and not in
 * the wrapper. On the controller, state names are hashed first and then follow the same path as
 * the hash overloads, while parameter names go to natives of their own. The mixer classes add only
 * a constructor and a place in the class hierarchy. The describe functions at the end of each
 * class make all this visible to scripts.
 */
#include "Scripts/VeltoEngine/AnimationPlayables.h"

#include "Platform/ambrel/ManagedException.h"
#include "Scripts/VeltoEngine/EngineValues.h"
#include "Scripts/VeltoEngine/StateMachineBehaviour.h"

// The full name of a playable internal call taking the handle by reference
// first; `rest` is the remaining parameter list, each with a leading comma.
#define ANIMATION_PLAYABLE_CALL(type, name, rest)                                                                      \
    "VeltoEngine.Experimental.Director." type "::INTERNAL_CALL_" name                                                  \
    "(VeltoEngine.Experimental.Director.PlayableHandle&" rest ")"
// The pieces join by literal concatenation, so every argument must be a string literal.
// CLIP_PLAYABLE_CALL("SetSpeed", ",System.Single") ends in
// "AnimationClipPlayable::INTERNAL_CALL_SetSpeed(VeltoEngine.Experimental.Director.PlayableHandle&,System.Single)".
// An empty rest leaves the handle as the only parameter.
#define CLIP_PLAYABLE_CALL(name, rest) ANIMATION_PLAYABLE_CALL("AnimationClipPlayable", name, rest)
#define OFFSET_PLAYABLE_CALL(name, rest) ANIMATION_PLAYABLE_CALL("AnimationOffsetPlayable", name, rest)
#define CONTROLLER_PLAYABLE_CALL(name, rest) ANIMATION_PLAYABLE_CALL("AnimatorControllerPlayable", name, rest)

namespace VeltoEngine::Experimental::Director
{
namespace
{
// The natives take the handle by reference and never write it.
PlayableHandle* HandleArgument(const PlayableHandle& handle)
{
    // Returns the address of the caller's handle, not of a copy, so it is valid only as long as
    // that wrapper lives. Dropping const is what lets the const methods below call natives
    // declared with a plain pointer.
    return const_cast<PlayableHandle*>(&handle);
}
} // namespace

void AnimationPlayable::DescribeClass(ambrel::ClassBuilder<AnimationPlayable>& c)
{
    // Playable has to be registered before this class, since it is named as the parent here.
    c.Parent<Playable>().Constructor<&AnimationPlayable::Ctor>();
}

void AnimationMixerPlayable::DescribeClass(ambrel::ClassBuilder<AnimationMixerPlayable>& c)
{
    // Inherits from AnimationPlayable, so whatever scripts can do with a mixer beyond constructing
    // it comes from the parent classes.
    c.Parent<AnimationPlayable>().Constructor<&AnimationMixerPlayable::Ctor>();
}

void AnimationLayerMixerPlayable::DescribeClass(ambrel::ClassBuilder<AnimationLayerMixerPlayable>& c)
{
    c.Parent<AnimationPlayable>().Constructor<&AnimationLayerMixerPlayable::Ctor>();
}

// The result is typed as the engine's base Object, so a caller that needs the clip's own type has
// to convert it.
Ref<VeltoEngine::Object> AnimationClipPlayable::get_clip() const
{
    static InternalCall<VeltoEngine::Object*(PlayableHandle*)> s_Call(CLIP_PLAYABLE_CALL("GetAnimationClip", ""));
    return Ref<VeltoEngine::Object>(s_Call(HandleArgument(handle)));
}

float AnimationClipPlayable::get_speed() const
{
    // The static is constructed on the first call and reused afterwards, so the name is handed
    // over once per method and not on every call. The same pattern runs through all the methods
    // below.
    static InternalCall<float(PlayableHandle*)> s_Call(CLIP_PLAYABLE_CALL("GetSpeed", ""));
    return s_Call(HandleArgument(handle));
}

// Const although it is a setter: the speed is kept behind the handle, and the wrapper itself does
// not change. The other setters here are const for the same reason.
void AnimationClipPlayable::set_speed(float value) const
{
    static InternalCall<void(PlayableHandle*, float)> s_Call(CLIP_PLAYABLE_CALL("SetSpeed", ",System.Single"));
    s_Call(HandleArgument(handle), value);
}

bool AnimationClipPlayable::get_applyFootIK() const
{
    // A script Boolean crosses this boundary as a 32-bit integer. Declaring the return type as
    // bool would read only part of it, so the comparison with 0 does the conversion and takes any
    // non-zero answer as true.
    static InternalCall<int32_t(PlayableHandle*)> s_Call(CLIP_PLAYABLE_CALL("GetApplyFootIK", ""));
    return s_Call(HandleArgument(handle)) != 0;
}

void AnimationClipPlayable::set_applyFootIK(bool value) const
{
    static InternalCall<void(PlayableHandle*, int32_t)> s_Call(CLIP_PLAYABLE_CALL("SetApplyFootIK", ",System.Boolean"));
    // Written out as 1 or 0 so the native gets a full 32-bit value, the counterpart of the != 0
    // test in the getter.
    s_Call(HandleArgument(handle), value ? 1 : 0);
}

bool AnimationClipPlayable::get_removeStartOffset() const
{
    static InternalCall<int32_t(PlayableHandle*)> s_Call(CLIP_PLAYABLE_CALL("GetRemoveStartOffset", ""));
    return s_Call(HandleArgument(handle)) != 0;
}

void AnimationClipPlayable::set_removeStartOffset(bool value) const
{
    // The signature string says System.Boolean while the C++ type is int32_t; the two describe the
    // same argument and have to be changed together.
    static InternalCall<void(PlayableHandle*, int32_t)> s_Call(
        CLIP_PLAYABLE_CALL("SetRemoveStartOffset", ",System.Boolean"));
    s_Call(HandleArgument(handle), value ? 1 : 0);
}

void AnimationClipPlayable::DescribeClass(ambrel::ClassBuilder<AnimationClipPlayable>& c)
{
    using Self = AnimationClipPlayable;
    // The handle is registered as a private field, so scripts work through the methods. No parent
    // is named, unlike for the mixer classes above.
    c.Field("handle", &Self::handle, ambrel::kFieldPrivate)
        .Method<&Self::get_clip>("get_clip")
        .Method<&Self::get_speed>("get_speed")
        .Method<&Self::set_speed>("set_speed")
        .Method<&Self::get_applyFootIK>("get_applyFootIK")
        .Method<&Self::set_applyFootIK>("set_applyFootIK")
        .Method<&Self::get_removeStartOffset>("get_removeStartOffset")
        .Method<&Self::set_removeStartOffset>("set_removeStartOffset");
}

Vector3 AnimationOffsetPlayable::get_position() const
{
    // The vector comes back through a pointer argument and not as a return value, which is why the
    // name ends in "Vector3&" and the call returns void.
    static InternalCall<void(PlayableHandle*, Vector3f*)> s_Call(
        OFFSET_PLAYABLE_CALL("GetPosition", ",VeltoEngine.Vector3&"));
    // The native fills an engine-side Vector3f, so a script vector cannot be passed directly.
    // Starting from a converted default keeps the buffer initialised before the call.
    Vector3f position = ToEngineValue(Vector3{});
    s_Call(HandleArgument(handle), &position);
    return FromEngineValue<Vector3>(position);
}

void AnimationOffsetPlayable::set_position(Vector3 value) const
{
    static InternalCall<void(PlayableHandle*, Vector3f*)> s_Call(
        OFFSET_PLAYABLE_CALL("SetPosition", ",VeltoEngine.Vector3&"));
    // The native wants an address, so the converted value needs a named local that lives until the
    // call returns.
    Vector3f engine = ToEngineValue(value);
    s_Call(HandleArgument(handle), &engine);
}

Quaternion AnimationOffsetPlayable::get_rotation() const
{
    // Works like the position getter: convert a default into an engine buffer, let the native
    // write into it, then convert the result back to the script type.
    static InternalCall<void(PlayableHandle*, Quaternionf*)> s_Call(
        OFFSET_PLAYABLE_CALL("GetRotation", ",VeltoEngine.Quaternion&"));
    Quaternionf rotation = ToEngineValue(Quaternion{});
    s_Call(HandleArgument(handle), &rotation);
    return FromEngineValue<Quaternion>(rotation);
}

void AnimationOffsetPlayable::set_rotation(Quaternion value) const
{
    static InternalCall<void(PlayableHandle*, Quaternionf*)> s_Call(
        OFFSET_PLAYABLE_CALL("SetRotation", ",VeltoEngine.Quaternion&"));
    // Converted by ToEngineValue and not by a cast, so any difference between the script and
    // engine quaternion types is handled in one place.
    Quaternionf engine = ToEngineValue(value);
    s_Call(HandleArgument(handle), &engine);
}

void AnimationOffsetPlayable::DescribeClass(ambrel::ClassBuilder<AnimationOffsetPlayable>& c)
{
    using Self = AnimationOffsetPlayable;
    c.Field("handle", &Self::handle, ambrel::kFieldPrivate)
        .Method<&Self::get_position>("get_position")
        .Method<&Self::set_position>("set_position")
        .Method<&Self::get_rotation>("get_rotation")
        .Method<&Self::set_rotation>("set_rotation");
}

// Static, because the hash depends on the name alone and not on a playable. The name-taking
// CrossFade and Play methods all use it, so they reach the same state as a caller who hashes the
// name beforehand.
int32_t AnimatorControllerPlayable::StringToHash(Ref<System::String> name)
{
    // Spelled out in full because the macro always puts a PlayableHandle& first, and this native
    // takes only the string.
    static InternalCall<int32_t(System::String*)> s_Call(
        "VeltoEngine.Experimental.Director.AnimatorControllerPlayable::StringToHash(System.String)");
    return s_Call(name.Get());
}

Ref<VeltoEngine::Object> AnimatorControllerPlayable::get_animatorController() const
{
    static InternalCall<VeltoEngine::Object*(PlayableHandle*)> s_Call(
        CONTROLLER_PLAYABLE_CALL("GetAnimatorControllerInternal", ""));
    return Ref<VeltoEngine::Object>(s_Call(HandleArgument(handle)));
}

int32_t AnimatorControllerPlayable::get_layerCount() const
{
    static InternalCall<int32_t(PlayableHandle*)> s_Call(CONTROLLER_PLAYABLE_CALL("GetLayerCountInternal", ""));
    return s_Call(HandleArgument(handle));
}

// The layer index is passed on as given, here and in the other per-layer methods; no range check
// happens on this side, so what an index outside the layers does is decided by the native.
Ref<System::String> AnimatorControllerPlayable::GetLayerName(int32_t layerIndex) const
{
    static InternalCall<System::String*(PlayableHandle*, int32_t)> s_Call(
        CONTROLLER_PLAYABLE_CALL("GetLayerNameInternal", ",System.Int32"));
    return Ref<System::String>(s_Call(HandleArgument(handle), layerIndex));
}

// Goes from a name to the index that the per-layer methods take; GetLayerName goes the other way.
int32_t AnimatorControllerPlayable::GetLayerIndex(Ref<System::String> layerName) const
{
    static InternalCall<int32_t(PlayableHandle*, System::String*)> s_Call(
        CONTROLLER_PLAYABLE_CALL("GetLayerIndexInternal", ",System.String"));
    return s_Call(HandleArgument(handle), layerName.Get());
}

float AnimatorControllerPlayable::GetLayerWeight(int32_t layerIndex) const
{
    static InternalCall<float(PlayableHandle*, int32_t)> s_Call(
        CONTROLLER_PLAYABLE_CALL("GetLayerWeightInternal", ",System.Int32"));
    return s_Call(HandleArgument(handle), layerIndex);
}

// The weight is not clamped here; a value such as 1.5 reaches the native unchanged.
void AnimatorControllerPlayable::SetLayerWeight(int32_t layerIndex, float weight) const
{
    static InternalCall<void(PlayableHandle*, int32_t, float)> s_Call(
        CONTROLLER_PLAYABLE_CALL("SetLayerWeightInternal", ",System.Int32,System.Single"));
    s_Call(HandleArgument(handle), layerIndex, weight);
}

// The native's answer is used directly as an AnimatorStateInfo, so that struct's layout has to
// stay in step with what the engine returns.
AnimatorStateInfo AnimatorControllerPlayable::GetCurrentAnimatorStateInfo(int32_t layerIndex) const
{
    static InternalCall<AnimatorStateInfo(PlayableHandle*, int32_t)> s_Call(
        CONTROLLER_PLAYABLE_CALL("GetCurrentAnimatorStateInfoInternal", ",System.Int32"));
    return s_Call(HandleArgument(handle), layerIndex);
}

// Differs from the current-state query only in the native it names. IsInTransition tells whether
// the layer is between two states.
AnimatorStateInfo AnimatorControllerPlayable::GetNextAnimatorStateInfo(int32_t layerIndex) const
{
    static InternalCall<AnimatorStateInfo(PlayableHandle*, int32_t)> s_Call(
        CONTROLLER_PLAYABLE_CALL("GetNextAnimatorStateInfoInternal", ",System.Int32"));
    return s_Call(HandleArgument(handle), layerIndex);
}

AnimatorTransitionInfo AnimatorControllerPlayable::GetAnimatorTransitionInfo(int32_t layerIndex) const
{
    static InternalCall<AnimatorTransitionInfo(PlayableHandle*, int32_t)> s_Call(
        CONTROLLER_PLAYABLE_CALL("GetAnimatorTransitionInfoInternal", ",System.Int32"));
    // Unlike the state info, the transition info passes through FromNative before scripts see it,
    // so a change to either form has to be made in that conversion too.
    return AnimatorTransitionInfo::FromNative(s_Call(HandleArgument(handle), layerIndex));
}

Ref<Array<AnimatorClipInfo>> AnimatorControllerPlayable::GetCurrentAnimatorClipInfo(int32_t layerIndex) const
{
    static InternalCall<System::Array*(PlayableHandle*, int32_t)> s_Call(
        CONTROLLER_PLAYABLE_CALL("GetCurrentAnimatorClipInfoInternal", ",System.Int32"));
    // The native is declared as returning a plain System::Array; FromObject gives it back its
    // element type.
    return Ref<Array<AnimatorClipInfo>>::FromObject(s_Call(HandleArgument(handle), layerIndex));
}

// Returns the clip infos as an array from the native, whereas GetNextAnimatorClipInfoList writes
// into a list the caller supplies.
Ref<Array<AnimatorClipInfo>> AnimatorControllerPlayable::GetNextAnimatorClipInfo(int32_t layerIndex) const
{
    static InternalCall<System::Array*(PlayableHandle*, int32_t)> s_Call(
        CONTROLLER_PLAYABLE_CALL("GetNextAnimatorClipInfoInternal", ",System.Int32"));
    return Ref<Array<AnimatorClipInfo>>::FromObject(s_Call(HandleArgument(handle), layerIndex));
}

namespace
{
// Shared by the two list-filling methods; the flag picks the current state (true) or the next one
// (false). The results arrive in the caller's list, so nothing is returned.
void FillClipInfoList(const AnimatorControllerPlayable& self, int32_t layerIndex, bool current,
                      Ref<System::Object> clips)
{
    // Checked before the native call, so a null list raises an argument error naming "clips" and
    // the engine is never entered.
    if (clips.GetObject() == nullptr)
        ambrel::RaiseArgumentNull("clips");
    // This native takes the playable itself ahead of its handle, which the macro cannot express,
    // so the whole name is written out. The argument order below has to follow it: playable,
    // handle, layer, flag, list.
    static InternalCall<void(AnimatorControllerPlayable*, PlayableHandle*, int32_t, int32_t, System::Object*)> s_Call(
        "VeltoEngine.Experimental.Director.AnimatorControllerPlayable::INTERNAL_CALL_GetAnimatorClipInfoInternal("
        "VeltoEngine.Experimental.Director.AnimatorControllerPlayable&,"
        "VeltoEngine.Experimental.Director.PlayableHandle&,System.Int32,System.Boolean,System.Object)");
    // Both the wrapper and its handle field are passed by address from the same object. The
    // const_cast serves the same purpose as the one in HandleArgument.
    s_Call(const_cast<AnimatorControllerPlayable*>(&self), HandleArgument(self.handle), layerIndex, current ? 1 : 0,
           clips.GetObject());
}

// One native answers for both states, chosen by the same flag as in FillClipInfoList, so a count
// and a fill with the same layer and flag ask about the same state.
int32_t ClipInfoCount(const PlayableHandle& handle, int32_t layerIndex, bool current)
{
    static InternalCall<int32_t(PlayableHandle*, int32_t, int32_t)> s_Call(
        CONTROLLER_PLAYABLE_CALL("GetAnimatorClipInfoCountInternal", ",System.Int32,System.Boolean"));
    return s_Call(HandleArgument(handle), layerIndex, current ? 1 : 0);
}
} // namespace

// Takes the list as a plain object. It is registered for scripts under the name
// GetCurrentAnimatorClipInfo, next to the overload that returns an array.
void AnimatorControllerPlayable::GetCurrentAnimatorClipInfoList(int32_t layerIndex, Ref<System::Object> clips) const
{
    FillClipInfoList(*this, layerIndex, true, clips);
}

void AnimatorControllerPlayable::GetNextAnimatorClipInfoList(int32_t layerIndex, Ref<System::Object> clips) const
{
    FillClipInfoList(*this, layerIndex, false, clips);
}

// Gets the number from the native without building an array or filling a list, which is cheaper
// when only the count is needed.
int32_t AnimatorControllerPlayable::GetCurrentAnimatorClipInfoCount(int32_t layerIndex) const
{
    return ClipInfoCount(handle, layerIndex, true);
}

int32_t AnimatorControllerPlayable::GetNextAnimatorClipInfoCount(int32_t layerIndex) const
{
    return ClipInfoCount(handle, layerIndex, false);
}

// Answers for one layer only; the other layers of the same controller have to be asked separately.
bool AnimatorControllerPlayable::IsInTransition(int32_t layerIndex) const
{
    static InternalCall<int32_t(PlayableHandle*, int32_t)> s_Call(
        CONTROLLER_PLAYABLE_CALL("IsInTransitionInternal", ",System.Int32"));
    return s_Call(HandleArgument(handle), layerIndex) != 0;
}

// Turns a hash back into a string, the opposite direction of StringToHash. It needs the handle,
// which StringToHash does not.
Ref<System::String> AnimatorControllerPlayable::ResolveHash(int32_t hash) const
{
    static InternalCall<System::String*(PlayableHandle*, int32_t)> s_Call(
        CONTROLLER_PLAYABLE_CALL("ResolveHashInternal", ",System.Int32"));
    return Ref<System::String>(s_Call(HandleArgument(handle), hash));
}

// Asks the native for the number alone, so no parameter array is fetched as it would be by
// get_parameters.
int32_t AnimatorControllerPlayable::get_parameterCount() const
{
    static InternalCall<int32_t(PlayableHandle*)> s_Call(CONTROLLER_PLAYABLE_CALL("GetParameterCountInternal", ""));
    return s_Call(HandleArgument(handle));
}

Ref<Array<AnimatorControllerParameter>> AnimatorControllerPlayable::get_parameters() const
{
    static InternalCall<System::Array*(PlayableHandle*)> s_Call(
        CONTROLLER_PLAYABLE_CALL("GetParametersArrayInternal", ""));
    return Ref<Array<AnimatorControllerParameter>>::FromObject(s_Call(HandleArgument(handle)));
}

// There is no native for a single parameter, so each call fetches the whole array and picks one
// entry. A loop over all parameters does less work by calling get_parameters once and indexing the
// result.
Ref<AnimatorControllerParameter> AnimatorControllerPlayable::GetParameterAt(int32_t index) const
{
    Ref<Array<AnimatorControllerParameter>> parameters = get_parameters();
    // Has to come before the length test, which reads through the array.
    if (parameters.GetObject() == nullptr)
        ambrel::RaiseNullReference();
    // The negative test comes first because the cast to an unsigned type would turn -1 into a huge
    // number. With three parameters, 0 to 2 pass, while 3 and -1 raise the index error.
    if (index < 0 || static_cast<uintptr_t>(index) >= parameters->Length())
        ambrel::RaiseIndexOutOfRange();
    return (*parameters)[index];
}

// Hashes the name and leaves the rest to the hash overload, so a change to the native call is
// needed in one place only.
void AnimatorControllerPlayable::CrossFadeInFixedTime(Ref<System::String> stateName, float transitionDuration,
                                                      int32_t layer, float fixedTime) const
{
    CrossFadeInFixedTimeByHash(StringToHash(stateName), transitionDuration, layer, fixedTime);
}

// The final time is a fixed time here and a normalized time in CrossFadeByHash. Both overloads
// have the same C++ parameter types, so mixing them up compiles without complaint.
void AnimatorControllerPlayable::CrossFadeInFixedTimeByHash(int32_t stateNameHash, float transitionDuration,
                                                            int32_t layer, float fixedTime) const
{
    static InternalCall<void(PlayableHandle*, int32_t, float, int32_t, float)> s_Call(CONTROLLER_PLAYABLE_CALL(
        "CrossFadeInFixedTimeInternal", ",System.Int32,System.Single,System.Int32,System.Single"));
    s_Call(HandleArgument(handle), stateNameHash, transitionDuration, layer, fixedTime);
}

// A name and its hash are interchangeable: CrossFade(name, ...) does exactly what
// CrossFadeByHash(StringToHash(name), ...) does. Callers that fade to the same state often can
// keep the hash and skip the hashing.
void AnimatorControllerPlayable::CrossFade(Ref<System::String> stateName, float transitionDuration, int32_t layer,
                                           float normalizedTime) const
{
    CrossFadeByHash(StringToHash(stateName), transitionDuration, layer, normalizedTime);
}

void AnimatorControllerPlayable::CrossFadeByHash(int32_t stateNameHash, float transitionDuration, int32_t layer,
                                                 float normalizedTime) const
{
    // The order is hash, duration, layer, time. The two integers and the two floats alternate, so
    // swapping a pair of the same type would still match the signature but change the meaning.
    static InternalCall<void(PlayableHandle*, int32_t, float, int32_t, float)> s_Call(
        CONTROLLER_PLAYABLE_CALL("CrossFadeInternal", ",System.Int32,System.Single,System.Int32,System.Single"));
    s_Call(HandleArgument(handle), stateNameHash, transitionDuration, layer, normalizedTime);
}

// Name form of PlayInFixedTimeByHash; like the other name forms it makes two native calls, one to
// hash and one to play.
void AnimatorControllerPlayable::PlayInFixedTime(Ref<System::String> stateName, int32_t layer, float fixedTime) const
{
    PlayInFixedTimeByHash(StringToHash(stateName), layer, fixedTime);
}

// Takes no transition duration, so the layer directly follows the hash, unlike in the cross-fade
// calls.
void AnimatorControllerPlayable::PlayInFixedTimeByHash(int32_t stateNameHash, int32_t layer, float fixedTime) const
{
    static InternalCall<void(PlayableHandle*, int32_t, int32_t, float)> s_Call(
        CONTROLLER_PLAYABLE_CALL("PlayInFixedTimeInternal", ",System.Int32,System.Int32,System.Single"));
    s_Call(HandleArgument(handle), stateNameHash, layer, fixedTime);
}

// Passes layer and time through untouched; only the name is converted.
void AnimatorControllerPlayable::Play(Ref<System::String> stateName, int32_t layer, float normalizedTime) const
{
    PlayByHash(StringToHash(stateName), layer, normalizedTime);
}

// The end point shared by Play and the static PlayOn, so all three start a state through the same
// native.
void AnimatorControllerPlayable::PlayByHash(int32_t stateNameHash, int32_t layer, float normalizedTime) const
{
    static InternalCall<void(PlayableHandle*, int32_t, int32_t, float)> s_Call(
        CONTROLLER_PLAYABLE_CALL("PlayInternal", ",System.Int32,System.Int32,System.Single"));
    s_Call(HandleArgument(handle), stateNameHash, layer, normalizedTime);
}

// The layer comes first here, but the state hash comes first in PlayByHash. Both are int32_t, so
// arguments in the wrong order are not caught by the compiler. The result shows whether the layer
// has the state before it is played.
bool AnimatorControllerPlayable::HasState(int32_t layerIndex, int32_t stateID) const
{
    static InternalCall<int32_t(PlayableHandle*, int32_t, int32_t)> s_Call(
        CONTROLLER_PLAYABLE_CALL("HasStateInternal", ",System.Int32,System.Int32"));
    return s_Call(HandleArgument(handle), layerIndex, stateID) != 0;
}

// Static form for callers that hold only a handle. It puts the handle in a temporary controller
// wrapper and calls the ordinary method, which suffices because the natives do not write to the
// handle.
void AnimatorControllerPlayable::CrossFadeInFixedTimeOn(PlayableHandle& target, int32_t stateNameHash,
                                                        float transitionDuration, int32_t layer, float fixedTime)
{
    AnimatorControllerPlayable{target}.CrossFadeInFixedTimeByHash(stateNameHash, transitionDuration, layer, fixedTime);
}

// Accepts only a hash; a caller with a name has to run it through StringToHash first.
void AnimatorControllerPlayable::CrossFadeOn(PlayableHandle& target, int32_t stateNameHash, float transitionDuration,
                                             int32_t layer, float normalizedTime)
{
    AnimatorControllerPlayable{target}.CrossFadeByHash(stateNameHash, transitionDuration, layer, normalizedTime);
}

// The temporary wrapper lasts until the end of the full expression, so the handle address passed
// to the native stays valid for the whole call.
void AnimatorControllerPlayable::PlayInFixedTimeOn(PlayableHandle& target, int32_t stateNameHash, int32_t layer,
                                                   float fixedTime)
{
    AnimatorControllerPlayable{target}.PlayInFixedTimeByHash(stateNameHash, layer, fixedTime);
}

// Registered as a static overload of Play, told apart from the instance forms by the leading
// handle parameter.
void AnimatorControllerPlayable::PlayOn(PlayableHandle& target, int32_t stateNameHash, int32_t layer,
                                        float normalizedTime)
{
    AnimatorControllerPlayable{target}.PlayByHash(stateNameHash, layer, normalizedTime);
}

// The parameter calls: by name or by ID, each straight to its native.
float AnimatorControllerPlayable::GetFloat(Ref<System::String> name) const
{
    // Names and IDs have separate natives, GetFloatString and GetFloatID. Unlike state names, a
    // parameter name is not hashed on this side but goes to the engine as a string.
    static InternalCall<float(PlayableHandle*, System::String*)> s_Call(
        CONTROLLER_PLAYABLE_CALL("GetFloatString", ",System.String"));
    return s_Call(HandleArgument(handle), name.Get());
}

// Takes an integer ID in place of the name, so no string crosses to the native.
float AnimatorControllerPlayable::GetFloatByID(int32_t id) const
{
    static InternalCall<float(PlayableHandle*, int32_t)> s_Call(
        CONTROLLER_PLAYABLE_CALL("GetFloatID", ",System.Int32"));
    return s_Call(HandleArgument(handle), id);
}

// The value is forwarded as it is, with no clamping or smoothing on this side.
void AnimatorControllerPlayable::SetFloat(Ref<System::String> name, float value) const
{
    static InternalCall<void(PlayableHandle*, System::String*, float)> s_Call(
        CONTROLLER_PLAYABLE_CALL("SetFloatString", ",System.String,System.Single"));
    s_Call(HandleArgument(handle), name.Get(), value);
}

void AnimatorControllerPlayable::SetFloatByID(int32_t id, float value) const
{
    // The type list in the name and the template arguments both describe the call: the handle, an
    // Int32 and a Single. A change to one needs the same change in the other.
    static InternalCall<void(PlayableHandle*, int32_t, float)> s_Call(
        CONTROLLER_PLAYABLE_CALL("SetFloatID", ",System.Int32,System.Single"));
    s_Call(HandleArgument(handle), id, value);
}

bool AnimatorControllerPlayable::GetBool(Ref<System::String> name) const
{
    static InternalCall<int32_t(PlayableHandle*, System::String*)> s_Call(
        CONTROLLER_PLAYABLE_CALL("GetBoolString", ",System.String"));
    // Any non-zero answer counts as true, as with the other Boolean results in these classes.
    return s_Call(HandleArgument(handle), name.Get()) != 0;
}

bool AnimatorControllerPlayable::GetBoolByID(int32_t id) const
{
    static InternalCall<int32_t(PlayableHandle*, int32_t)> s_Call(
        CONTROLLER_PLAYABLE_CALL("GetBoolID", ",System.Int32"));
    return s_Call(HandleArgument(handle), id) != 0;
}

void AnimatorControllerPlayable::SetBool(Ref<System::String> name, bool value) const
{
    // The Boolean is declared as int32_t and sent as 1 or 0, matching the width the getter reads
    // back.
    static InternalCall<void(PlayableHandle*, System::String*, int32_t)> s_Call(
        CONTROLLER_PLAYABLE_CALL("SetBoolString", ",System.String,System.Boolean"));
    s_Call(HandleArgument(handle), name.Get(), value ? 1 : 0);
}

void AnimatorControllerPlayable::SetBoolByID(int32_t id, bool value) const
{
    static InternalCall<void(PlayableHandle*, int32_t, int32_t)> s_Call(
        CONTROLLER_PLAYABLE_CALL("SetBoolID", ",System.Int32,System.Boolean"));
    s_Call(HandleArgument(handle), id, value ? 1 : 0);
}

// Returns the native's number directly. No conversion is needed, as the script's Int32 and int32_t
// have the same size.
int32_t AnimatorControllerPlayable::GetInteger(Ref<System::String> name) const
{
    static InternalCall<int32_t(PlayableHandle*, System::String*)> s_Call(
        CONTROLLER_PLAYABLE_CALL("GetIntegerString", ",System.String"));
    return s_Call(HandleArgument(handle), name.Get());
}

int32_t AnimatorControllerPlayable::GetIntegerByID(int32_t id) const
{
    static InternalCall<int32_t(PlayableHandle*, int32_t)> s_Call(
        CONTROLLER_PLAYABLE_CALL("GetIntegerID", ",System.Int32"));
    return s_Call(HandleArgument(handle), id);
}

void AnimatorControllerPlayable::SetInteger(Ref<System::String> name, int32_t value) const
{
    static InternalCall<void(PlayableHandle*, System::String*, int32_t)> s_Call(
        CONTROLLER_PLAYABLE_CALL("SetIntegerString", ",System.String,System.Int32"));
    s_Call(HandleArgument(handle), name.Get(), value);
}

void AnimatorControllerPlayable::SetIntegerByID(int32_t id, int32_t value) const
{
    // ID and value are both int32_t, so only their order tells them apart: the ID first, then the
    // value.
    static InternalCall<void(PlayableHandle*, int32_t, int32_t)> s_Call(
        CONTROLLER_PLAYABLE_CALL("SetIntegerID", ",System.Int32,System.Int32"));
    s_Call(HandleArgument(handle), id, value);
}

// Carries no value, unlike the other setters: the call itself is the signal. ResetTrigger is its
// counterpart, and there is no getter for triggers here.
void AnimatorControllerPlayable::SetTrigger(Ref<System::String> name) const
{
    static InternalCall<void(PlayableHandle*, System::String*)> s_Call(
        CONTROLLER_PLAYABLE_CALL("SetTriggerString", ",System.String"));
    s_Call(HandleArgument(handle), name.Get());
}

void AnimatorControllerPlayable::SetTriggerByID(int32_t id) const
{
    static InternalCall<void(PlayableHandle*, int32_t)> s_Call(
        CONTROLLER_PLAYABLE_CALL("SetTriggerID", ",System.Int32"));
    s_Call(HandleArgument(handle), id);
}

// Uses a native of its own and not SetTrigger with a flag, so setting and resetting are bound
// separately.
void AnimatorControllerPlayable::ResetTrigger(Ref<System::String> name) const
{
    static InternalCall<void(PlayableHandle*, System::String*)> s_Call(
        CONTROLLER_PLAYABLE_CALL("ResetTriggerString", ",System.String"));
    s_Call(HandleArgument(handle), name.Get());
}

void AnimatorControllerPlayable::ResetTriggerByID(int32_t id) const
{
    static InternalCall<void(PlayableHandle*, int32_t)> s_Call(
        CONTROLLER_PLAYABLE_CALL("ResetTriggerID", ",System.Int32"));
    s_Call(HandleArgument(handle), id);
}

// Asks whether a curve drives the parameter, which is worth knowing before setting it from script.
bool AnimatorControllerPlayable::IsParameterControlledByCurve(Ref<System::String> name) const
{
    static InternalCall<int32_t(PlayableHandle*, System::String*)> s_Call(
        CONTROLLER_PLAYABLE_CALL("IsParameterControlledByCurveString", ",System.String"));
    return s_Call(HandleArgument(handle), name.Get()) != 0;
}

bool AnimatorControllerPlayable::IsParameterControlledByCurveByID(int32_t id) const
{
    static InternalCall<int32_t(PlayableHandle*, int32_t)> s_Call(
        CONTROLLER_PLAYABLE_CALL("IsParameterControlledByCurveID", ",System.Int32"));
    return s_Call(HandleArgument(handle), id) != 0;
}

void AnimatorControllerPlayable::DescribeClass(ambrel::ClassBuilder<AnimatorControllerPlayable>& c)
{
    using Self = AnimatorControllerPlayable;
    // Several C++ methods share one script name, for example Play, PlayByHash and PlayOn all
    // become "Play". Scripts see them as overloads told apart by their parameter types, so two
    // entries with the same name must never have the same parameter list. The entries with
    // explicit flags are the static ones; the flags replace the default, so public has to be
    // stated along with static.
    c.Field("handle", &Self::handle, ambrel::kFieldPrivate)
        .Method<&Self::StringToHash>("StringToHash", ambrel::kMethodPublic | ambrel::kMethodStatic)
        .Method<&Self::get_animatorController>("get_animatorController")
        .Method<&Self::get_layerCount>("get_layerCount")
        .Method<&Self::GetLayerName>("GetLayerName")
        .Method<&Self::GetLayerIndex>("GetLayerIndex")
        .Method<&Self::GetLayerWeight>("GetLayerWeight")
        .Method<&Self::SetLayerWeight>("SetLayerWeight")
        .Method<&Self::GetCurrentAnimatorStateInfo>("GetCurrentAnimatorStateInfo")
        .Method<&Self::GetNextAnimatorStateInfo>("GetNextAnimatorStateInfo")
        .Method<&Self::GetAnimatorTransitionInfo>("GetAnimatorTransitionInfo")
        .Method<&Self::GetCurrentAnimatorClipInfo>("GetCurrentAnimatorClipInfo")
        .Method<&Self::GetNextAnimatorClipInfo>("GetNextAnimatorClipInfo")
        .Method<&Self::GetCurrentAnimatorClipInfoList>("GetCurrentAnimatorClipInfo")
        .Method<&Self::GetNextAnimatorClipInfoList>("GetNextAnimatorClipInfo")
        .Method<&Self::GetCurrentAnimatorClipInfoCount>("GetCurrentAnimatorClipInfoCount")
        .Method<&Self::GetNextAnimatorClipInfoCount>("GetNextAnimatorClipInfoCount")
        .Method<&Self::IsInTransition>("IsInTransition")
        .Method<&Self::ResolveHash>("ResolveHash")
        .Method<&Self::get_parameterCount>("get_parameterCount")
        .Method<&Self::get_parameters>("get_parameters")
        .Method<&Self::GetParameterAt>("GetParameter")
        .Method<&Self::CrossFadeInFixedTime>("CrossFadeInFixedTime")
        .Method<&Self::CrossFadeInFixedTimeByHash>("CrossFadeInFixedTime")
        .Method<&Self::CrossFade>("CrossFade")
        .Method<&Self::CrossFadeByHash>("CrossFade")
        .Method<&Self::PlayInFixedTime>("PlayInFixedTime")
        .Method<&Self::PlayInFixedTimeByHash>("PlayInFixedTime")
        .Method<&Self::Play>("Play")
        .Method<&Self::PlayByHash>("Play")
        .Method<&Self::HasState>("HasState")
        .Method<&Self::CrossFadeInFixedTimeOn>("CrossFadeInFixedTime", ambrel::kMethodPublic | ambrel::kMethodStatic)
        .Method<&Self::CrossFadeOn>("CrossFade", ambrel::kMethodPublic | ambrel::kMethodStatic)
        .Method<&Self::PlayInFixedTimeOn>("PlayInFixedTime", ambrel::kMethodPublic | ambrel::kMethodStatic)
        .Method<&Self::PlayOn>("Play", ambrel::kMethodPublic | ambrel::kMethodStatic)
        .Method<&Self::GetFloat>("GetFloat")
        .Method<&Self::GetFloatByID>("GetFloat")
        .Method<&Self::SetFloat>("SetFloat")
        .Method<&Self::SetFloatByID>("SetFloat")
        .Method<&Self::GetBool>("GetBool")
        .Method<&Self::GetBoolByID>("GetBool")
        .Method<&Self::SetBool>("SetBool")
        .Method<&Self::SetBoolByID>("SetBool")
        .Method<&Self::GetInteger>("GetInteger")
        .Method<&Self::GetIntegerByID>("GetInteger")
        .Method<&Self::SetInteger>("SetInteger")
        .Method<&Self::SetIntegerByID>("SetInteger")
        .Method<&Self::SetTrigger>("SetTrigger")
        .Method<&Self::SetTriggerByID>("SetTrigger")
        .Method<&Self::ResetTrigger>("ResetTrigger")
        .Method<&Self::ResetTriggerByID>("ResetTrigger")
        .Method<&Self::IsParameterControlledByCurve>("IsParameterControlledByCurve")
        .Method<&Self::IsParameterControlledByCurveByID>("IsParameterControlledByCurve");
}

void DescribeAnimationPlayableClasses(ambrel::ImageBuilder& image)
{
    constexpr const char* kDirector = "VeltoEngine.Experimental.Director";
    // Parents before children: a class names its parent's registered record.
    image.Add<AnimationPlayable>(kDirector, "AnimationPlayable");
    // Both mixers name AnimationPlayable as their parent, so these two lines must stay below its
    // registration; their order between themselves does not matter.
    image.Add<AnimationMixerPlayable>(kDirector, "AnimationMixerPlayable");
    image.Add<AnimationLayerMixerPlayable>(kDirector, "AnimationLayerMixerPlayable");
    // This class and the two after it name no parent, so they could be registered in any order.
    image.Add<AnimationClipPlayable>(kDirector, "AnimationClipPlayable");
    image.Add<AnimationOffsetPlayable>(kDirector, "AnimationOffsetPlayable");
    image.Add<AnimatorControllerPlayable>(kDirector, "AnimatorControllerPlayable");
}
} // namespace VeltoEngine::Experimental::Director

#undef CONTROLLER_PLAYABLE_CALL
#undef OFFSET_PLAYABLE_CALL
#undef CLIP_PLAYABLE_CALL
#undef ANIMATION_PLAYABLE_CALL
