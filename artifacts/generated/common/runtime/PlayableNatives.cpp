// Natives of the script-side playable values of VeltoEngine.Experimental.Director
// that drive animation: the handle's validity, the clip and offset playables'
// settings and the controller playable's layers, states, clips, parameters
// and state changes. Each receives the PlayableHandle by reference and checks
// it before it touches the node: an unset, stale or null handle raises, so no
// native reads a released node. A live handle of another kind of playable
// reads the neutral value and keeps nothing.
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Mono/ModuleScriptingClasses.h"
#include "Runtime/Mono/PlayableArgument.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/animation/AnimationPlayable.h"
#include "Runtime/animation/AnimatorControllerPlayable.h"
#include "Runtime/animation/AnimatorInfo.h"
#include "Runtime/animation/RuntimeAnimatorController.h"
#include "Runtime/math/Quaternion.h"
#include "Runtime/math/Vector3.h"
#include "Scripts/VeltoEngine/Object.h"
#include "Scripts/VeltoEngine/StateMachineBehaviour.h"
#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/FillScriptList.h"

namespace
{
using ControllerScriptValue = VeltoEngine::Experimental::Director::AnimatorControllerPlayable;
// Scripts pass their own handle value; it has the engine handle's two fields.
using ScriptHandle = VeltoEngine::Experimental::Director::PlayableHandle;

// Copies the two fields across without judging them, so the result can carry a null node or a
// version that no longer matches. Callers have to pass it through CheckPlayableArgument or
// IsPlayableHandleValid before anything follows the node pointer.
PlayableHandle EngineHandleOf(const ScriptHandle& handle)
{
    PlayableHandle engine;
    engine.node = static_cast<PlayableNodeHeader*>(handle.m_Handle);
    engine.version = static_cast<uint32_t>(handle.m_Version);
    return engine;
}

// The checked handle's playable (null for a released target).
Playable* PlayableNativesCheckedPlayable(ScriptHandle* handle)
{
    // The reference itself is tested first because EngineHandleOf dereferences it; a null
    // reference raises here, while a bad handle value is left to CheckPlayableArgument below.
    if (handle == nullptr)
        RaiseNullReferenceException("PlayableHandle");
    const PlayableHandle engine = EngineHandleOf(*handle);
    // Has to run before ResolvePlayable: this is the step that raises for an unset or stale
    // handle, and resolving first would look at the node without that test.
    CheckPlayableArgument(engine, false);
    return ResolvePlayable(engine);
}

// Adds the kind test to the handle check. dynamic_cast gives null both for a playable of another
// kind and for a null playable, so callers need one null test to choose their neutral answer. A
// bad handle does not reach that test, since it has already raised.
template <typename T>
T* PlayableNativesChecked(ScriptHandle* handle)
{
    // T has to be named by the caller, as it cannot be deduced from the handle. The cast works on
    // the object's real type, so an AnimationOffsetPlayable handle given to a clip native ends as
    // null, not as a misread clip playable.
    return dynamic_cast<T*>(PlayableNativesCheckedPlayable(handle));
}

// Converts a script string for the engine calls that take std::string. A null script string
// becomes the empty string, so lookups by name get an empty name and not a null pointer.
std::string PlayableNativesName(ScriptingStringPtr name)
{
    if (name == nullptr)
        return std::string();
    const core::string text = ScriptStringToEngineString(name);
    // Copied through c_str(), so the text ends at the first zero character: a name holding "ab", a
    // zero and "cd" arrives as "ab".
    return std::string(text.c_str());
}

// The reverse of PlayableNativesName. Natives that have no text to give pass an empty std::string
// through here, so they ask for a zero-length script string and do not hand back null themselves.
ScriptingStringPtr PlayableNativesString(const std::string& text)
{
    // The length is passed along explicitly, so the copy does not depend on a terminating zero.
    return NewScriptStringLen(text.data(), static_cast<uint32_t>(text.size()));
}

// The one handle native here that answers for a bad handle and does not raise: scripts call it to
// find out whether the others may be used. It therefore goes around
// PlayableNativesCheckedPlayable.
int32_t PlayableHandleIsValidNative(ScriptHandle* handle)
{
    // The order of the two tests matters: a null reference gives false before EngineHandleOf can
    // dereference it.
    return ScriptBooleanResult(handle != nullptr && IsPlayableHandleValid(EngineHandleOf(*handle)));
}

// ---- AnimationClipPlayable -----------------------------------------------------------

VeltoEngine::Object* AnimationClipPlayableGetAnimationClip(ScriptHandle* handle)
{
    // Raises for a bad handle; past this line null means a live playable that is not a clip
    // playable, and the script then gets a null clip.
    AnimationClipPlayable* playable = PlayableNativesChecked<AnimationClipPlayable>(handle);
    return playable != nullptr ? static_cast<VeltoEngine::Object*>(ScriptWrapperOf(playable->GetAnimationClip()))
                               : nullptr;
}

// The neutral value is -1 and not 0, so a handle of another kind reads differently from a clip
// playable whose speed is 0. The engine's speed is converted to float for the script.
float AnimationClipPlayableGetSpeed(ScriptHandle* handle)
{
    AnimationClipPlayable* playable = PlayableNativesChecked<AnimationClipPlayable>(handle);
    return playable != nullptr ? static_cast<float>(playable->GetSpeed()) : -1.0f;
}

// The speed goes to the playable as given, with no clamping or sign test here. On another kind of
// playable the value is dropped without an error.
void AnimationClipPlayableSetSpeed(ScriptHandle* handle, float speed)
{
    if (AnimationClipPlayable* playable = PlayableNativesChecked<AnimationClipPlayable>(handle))
        playable->SetSpeed(speed);
}

// The kind test comes first in the condition, so the flag is read from a real clip playable or the
// answer is false.
int32_t AnimationClipPlayableGetApplyFootIK(ScriptHandle* handle)
{
    AnimationClipPlayable* playable = PlayableNativesChecked<AnimationClipPlayable>(handle);
    return ScriptBooleanResult(playable != nullptr && playable->GetApplyFootIK());
}

// Script booleans cross as int32_t, and here each nonzero value counts as true: both 1 and 2
// switch the flag on, 0 switches it off.
void AnimationClipPlayableSetApplyFootIK(ScriptHandle* handle, int32_t apply)
{
    if (AnimationClipPlayable* playable = PlayableNativesChecked<AnimationClipPlayable>(handle))
        playable->SetApplyFootIK(apply != 0);
}

// Same pattern as the foot IK getter: false stands both for a flag that is off and for a playable
// of another kind, so a script cannot tell the two apart by this call.
int32_t AnimationClipPlayableGetRemoveStartOffset(ScriptHandle* handle)
{
    AnimationClipPlayable* playable = PlayableNativesChecked<AnimationClipPlayable>(handle);
    return ScriptBooleanResult(playable != nullptr && playable->GetRemoveStartOffset());
}

// Takes nonzero as true, as the foot IK setter does, and does nothing for a live handle of another
// kind.
void AnimationClipPlayableSetRemoveStartOffset(ScriptHandle* handle, int32_t remove)
{
    if (AnimationClipPlayable* playable = PlayableNativesChecked<AnimationClipPlayable>(handle))
        playable->SetRemoveStartOffset(remove != 0);
}

// ---- AnimationOffsetPlayable ---------------------------------------------------------
// Another kind of playable gives the zero position and the identity rotation
// and keeps nothing.

void AnimationOffsetPlayableGetPosition(ScriptHandle* handle, Vector3f* result)
{
    // The handle is checked before the result reference, so when both are bad the handle's
    // exception is the one raised. The result reference is required even when the playable is of
    // another kind, because the zero position still has to be written.
    AnimationOffsetPlayable* playable = PlayableNativesChecked<AnimationOffsetPlayable>(handle);
    *RequireNonNull(result) = playable != nullptr ? playable->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

void AnimationOffsetPlayableSetPosition(ScriptHandle* handle, Vector3f* value)
{
    // The value reference is checked inside the branch: for another kind of playable it is not
    // looked at, so a null value raises only when there is an offset playable to receive it.
    if (AnimationOffsetPlayable* playable = PlayableNativesChecked<AnimationOffsetPlayable>(handle))
        playable->SetPosition(*RequireNonNull(value));
}

void AnimationOffsetPlayableGetRotation(ScriptHandle* handle, Quaternionf* result)
{
    // The fallback has w = 1 and not four zeros, because an all-zero quaternion is no rotation; a
    // script can use the identity as it stands.
    AnimationOffsetPlayable* playable = PlayableNativesChecked<AnimationOffsetPlayable>(handle);
    *RequireNonNull(result) = playable != nullptr ? playable->GetRotation() : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

void AnimationOffsetPlayableSetRotation(ScriptHandle* handle, Quaternionf* value)
{
    // The quaternion is handed over as the script gave it; nothing here normalises it.
    if (AnimationOffsetPlayable* playable = PlayableNativesChecked<AnimationOffsetPlayable>(handle))
        playable->SetRotation(*RequireNonNull(value));
}

// ---- AnimatorControllerPlayable ------------------------------------------------------

AnimatorControllerPlayable* ControllerPlayableOf(ScriptHandle* handle)
{
    // Common entry of the controller natives below. They rely on its two outcomes: it raises for a
    // bad handle, and it gives null for a live playable that is not a controller playable, which
    // each native turns into its own neutral answer.
    return PlayableNativesChecked<AnimatorControllerPlayable>(handle);
}

VeltoEngine::Object* ControllerPlayableGetController(ScriptHandle* handle)
{
    AnimatorControllerPlayable* playable = ControllerPlayableOf(handle);
    // The result is the script-side wrapper of the controller asset and not the engine object,
    // which scripts cannot hold directly.
    return playable != nullptr ? static_cast<VeltoEngine::Object*>(ScriptWrapperOf(playable->GetController()))
                               : nullptr;
}

int32_t ControllerPlayableGetLayerCount(ScriptHandle* handle)
{
    AnimatorControllerPlayable* playable = ControllerPlayableOf(handle);
    // With 0 layers for another kind of playable, a script loop from 0 to the count simply does
    // not run.
    return playable != nullptr ? playable->GetLayerCount() : 0;
}

ScriptingStringPtr ControllerPlayableGetLayerName(ScriptHandle* handle, int32_t layer)
{
    AnimatorControllerPlayable* playable = ControllerPlayableOf(handle);
    // The layer number is passed on without a range check here, so the answer for a layer that
    // does not exist is the controller playable's own. Another kind of playable gives empty text.
    return PlayableNativesString(playable != nullptr ? playable->GetLayerName(layer) : std::string());
}

int32_t ControllerPlayableGetLayerIndex(ScriptHandle* handle, ScriptingStringPtr name)
{
    AnimatorControllerPlayable* playable = ControllerPlayableOf(handle);
    // The fallback is -1 because 0 is a real layer index. A null name is looked up as the empty
    // name, as PlayableNativesName converts it.
    return playable != nullptr ? playable->GetLayerIndex(PlayableNativesName(name)) : -1;
}

float ControllerPlayableGetLayerWeight(ScriptHandle* handle, int32_t layer)
{
    AnimatorControllerPlayable* playable = ControllerPlayableOf(handle);
    // The neutral weights look like a controller with just its base layer: layer 0 reads 1, and
    // any other number, such as 2 or -1, reads 0. No layer count is consulted for this.
    if (playable == nullptr)
        return layer == 0 ? 1.0f : 0.0f;
    return playable->GetLayerWeight(layer);
}

// Neither the layer number nor the weight is checked or limited here; both reach the controller
// playable unchanged.
void ControllerPlayableSetLayerWeight(ScriptHandle* handle, int32_t layer, float weight)
{
    if (AnimatorControllerPlayable* playable = ControllerPlayableOf(handle))
        playable->SetLayerWeight(layer, weight);
}

// The records cross as the script's value types, which have the engine's
// layouts field for field.
static_assert(sizeof(AnimatorStateInfo) == sizeof(VeltoEngine::AnimatorStateInfo));
// These asserts compare sizes alone. Swapping two fields of the same size in one of the two types
// would still compile and would deliver values in the wrong fields, so a change to either record
// has to be made in both.
static_assert(sizeof(AnimatorTransitionInfo) == sizeof(VeltoEngine::AnimatorTransitionInfo));

// Shared by the current-state and next-state natives, which differ just in the selector they pass
// as which: 0 for current, 1 for next.
VeltoEngine::AnimatorStateInfo ControllerPlayableStateInfo(ScriptHandle* handle, int32_t layer, int32_t which)
{
    // Zeroed before the call, so a playable of another kind yields an all-zero record, and a field
    // the call leaves unwritten reads zero and not stack contents.
    AnimatorStateInfo info{};
    if (AnimatorControllerPlayable* playable = ControllerPlayableOf(handle))
        playable->GetAnimatorStateInfo(layer, which, info);
    // bit_cast copies the bytes without an aliasing cast; it also refuses to compile unless both
    // types have equal size and are trivially copyable, so neither record may gain a member that
    // needs a real copy constructor.
    return std::bit_cast<VeltoEngine::AnimatorStateInfo>(info);
}

VeltoEngine::AnimatorStateInfo ControllerPlayableGetCurrentStateInfo(ScriptHandle* handle, int32_t layer)
{
    // Selector 0 asks for the state the layer is in now.
    return ControllerPlayableStateInfo(handle, layer, 0);
}

VeltoEngine::AnimatorStateInfo ControllerPlayableGetNextStateInfo(ScriptHandle* handle, int32_t layer)
{
    // Selector 1 asks for the state being moved to. What a layer without a transition reports is
    // decided by GetAnimatorStateInfo, starting from the zeroed record.
    return ControllerPlayableStateInfo(handle, layer, 1);
}

VeltoEngine::AnimatorTransitionInfo ControllerPlayableGetTransitionInfo(ScriptHandle* handle, int32_t layer)
{
    // Same scheme as the state record: start from zeros, let a controller playable fill it, then
    // carry the bytes over. Another kind of playable therefore reports an all-zero transition.
    AnimatorTransitionInfo info{};
    if (AnimatorControllerPlayable* playable = ControllerPlayableOf(handle))
        playable->GetAnimatorTransitionInfo(layer, info);
    return std::bit_cast<VeltoEngine::AnimatorTransitionInfo>(info);
}

// Collects the clips for both the array natives and the list native, so all of them see the same
// clips in the same order. The vector is returned by value and belongs to the caller; it is empty
// for another kind of playable.
std::vector<AnimatorClipInfo> ControllerPlayableClipInfos(ScriptHandle* handle, int32_t layer, bool next)
{
    std::vector<AnimatorClipInfo> clips;
    if (AnimatorControllerPlayable* playable = ControllerPlayableOf(handle))
        playable->GetAnimatorClipInfo(layer, next, clips);
    return clips;
}

// A new array of the animation cache's AnimatorClipInfo class, one element
// per clip; null (logged by the array routine) without the class.
ScriptingArrayPtr ControllerPlayableClipInfoArray(ScriptHandle* handle, int32_t layer, bool next)
{
    // Gathered before the array is made, because the array's length is the number of clips. The
    // handle check inside also means that a bad handle raises before anything is allocated.
    const std::vector<AnimatorClipInfo> clips = ControllerPlayableClipInfos(handle, layer, next);
    const AnimationScriptingClasses* classes = AnimationScriptingClassesInstance();
    // The elements are stored inline as values, so the element size is that of the whole record
    // and not of a pointer. With 3 clips the array has length 3 and 3 * sizeof(AnimatorClipInfo)
    // bytes of element data.
    ScriptingArrayPtr array = NewScriptArray(classes != nullptr ? classes->animatorClipInfo : nullptr,
                                             sizeof(AnimatorClipInfo), clips.size());
    // The empty case is left out because a zero-length array has no element 0 to take the address
    // of, and an empty vector's data() may be null. The zero-length array is still returned, so
    // scripts get an empty array and not null when no clip plays.
    if (array != nullptr && !clips.empty())
        std::memcpy(ArrayElementAddress(array, 0, sizeof(AnimatorClipInfo)), clips.data(),
                    clips.size() * sizeof(AnimatorClipInfo));
    return array;
}

ScriptingArrayPtr ControllerPlayableGetCurrentClipInfo(ScriptHandle* handle, int32_t layer)
{
    // The last argument answers "next clips?", so false selects those of the current state.
    return ControllerPlayableClipInfoArray(handle, layer, false);
}

ScriptingArrayPtr ControllerPlayableGetNextClipInfo(ScriptHandle* handle, int32_t layer)
{
    return ControllerPlayableClipInfoArray(handle, layer, true);
}

// The script list is refilled in place: a long enough items array is kept.
void ControllerPlayableGetClipInfoIntoList(ControllerScriptValue* self, ScriptHandle* handle, int32_t layer,
                                           int32_t current, System::Object* list)
{
    (void)self;
    // The script's flag says current while the engine's parameter says next, hence the negation:
    // current = 1 passes next = false, current = 0 passes next = true. The count native negates it
    // the same way, and the two must agree or a list sized from the count would not fit.
    const std::vector<AnimatorClipInfo> clips = ControllerPlayableClipInfos(handle, layer, !ScriptBoolean(current));
    // Also called when there are no clips, with a count of 0, so that the list is brought to the
    // new content and does not keep the previous query's entries. The callback reads the local
    // vector by reference, which is alive for the duration of the call.
    FillScriptList<VeltoEngine::AnimatorClipInfo>(list, "clipInfo", static_cast<int32_t>(clips.size()),
                                                  [&](int32_t i)
                                                  {
                                                      VeltoEngine::AnimatorClipInfo info;
                                                      // Here the fields are copied one by one by name,
                                                      // unlike the byte copy of the array form, so a field
                                                      // added to the clip record needs a line here too.
                                                      info.m_ClipInstanceID = clips[size_t(i)].m_ClipInstanceID;
                                                      info.m_Weight = clips[size_t(i)].m_Weight;
                                                      return info;
                                                  });
}

int32_t ControllerPlayableGetClipInfoCount(ScriptHandle* handle, int32_t layer, int32_t current)
{
    AnimatorControllerPlayable* playable = ControllerPlayableOf(handle);
    // Asks the playable for the count directly and builds no clip vector. The flag is negated as
    // in the list form: current = 1 counts the clips that are not next.
    return playable != nullptr ? playable->GetAnimatorClipInfoCount(layer, !ScriptBoolean(current)) : 0;
}

ScriptingStringPtr ControllerPlayableResolveHash(ScriptHandle* handle, int32_t hash)
{
    AnimatorControllerPlayable* playable = ControllerPlayableOf(handle);
    // Script hashes are signed and engine hashes unsigned; the cast keeps the 32 bits, so a
    // script's -1 looks up 4294967295. Another kind of playable gives empty text.
    return PlayableNativesString(playable != nullptr ? playable->ResolveHash(static_cast<uint32_t>(hash))
                                                     : std::string());
}

int32_t ControllerPlayableIsInTransition(ScriptHandle* handle, int32_t layer)
{
    AnimatorControllerPlayable* playable = ControllerPlayableOf(handle);
    // False covers both a layer that is not in transition and a playable of another kind; the kind
    // test first keeps the call from running on null.
    return ScriptBooleanResult(playable != nullptr && playable->IsInTransition(layer));
}

int32_t ControllerPlayableGetParameterCount(ScriptHandle* handle)
{
    AnimatorControllerPlayable* playable = ControllerPlayableOf(handle);
    // Agrees with ControllerPlayableGetParameters, which makes an array of length 0 for another
    // kind of playable.
    return playable != nullptr ? playable->GetParameterCount() : 0;
}

// One new script AnimatorControllerParameter per parameter, in order. The
// class is looked up on every call; a class without the engine's fields gives
// no array.
ScriptingArrayPtr ControllerPlayableGetParameters(ScriptHandle* handle)
{
    // The parameters are copied into a local vector first, so the array length and the loop below
    // work from one fixed list even though script objects are allocated in between.
    AnimatorControllerPlayable* playable = ControllerPlayableOf(handle);
    const std::vector<AnimatorControllerParameter> parameters =
        playable != nullptr ? playable->GetParameters() : std::vector<AnimatorControllerParameter>();
    ScriptingClassPtr klass = ClassByAssemblyName("VeltoEngine.dll", "VeltoEngine", "AnimatorControllerParameter");
    // The loop writes fields through the C++ type, which is right only for the class that type is
    // bound to; with a different class the writes would land at wrong offsets, so no array is
    // made. A null class passes this test on purpose of the next step, where the array routine
    // deals with it.
    if (klass != nullptr && klass != ambrel::ClassOf<VeltoEngine::AnimatorControllerParameter>())
        return nullptr;
    // Unlike the clip info array, the elements are references to separate objects, so the element
    // size is that of one pointer.
    ScriptingArrayPtr array = NewScriptArray(klass, sizeof(ScriptingObjectPtr), parameters.size());
    if (array == nullptr)
        return nullptr;
    // A typed view of the same array, so that the objects can be stored by index below; the
    // untyped pointer is still what gets returned.
    Ref<Array<VeltoEngine::AnimatorControllerParameter>> elements =
        Ref<Array<VeltoEngine::AnimatorControllerParameter>>::FromObject(array);
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        const AnimatorControllerParameter& source = parameters[i];
        auto* made = static_cast<VeltoEngine::AnimatorControllerParameter*>(NewScriptObject(klass));
        // A single failed object gives up the whole result: the script gets null and not an array
        // with empty places at its end.
        if (made == nullptr)
            return nullptr;
        (*elements)[static_cast<int32_t>(i)] = made;
        // The new object is put into the array before its name is made, because making the string
        // allocates again; by then the object can be reached from the array and is not held by a
        // local pointer alone.
        made->m_Name = static_cast<System::String*>(PlayableNativesString(source.name));
        made->m_Type = source.type;
        // All three defaults are copied whatever the parameter's type is. The script reads the one
        // that fits m_Type; the other two hold whatever the engine's record has.
        made->m_DefaultFloat = source.defaultFloat;
        made->m_DefaultInt = source.defaultInt;
        // The script field takes a number, so the engine's bool is stored as exactly 1 or 0.
        made->m_DefaultBool = source.defaultBool ? 1 : 0;
    }
    return array;
}

int32_t ControllerPlayableStringToHash(ScriptingStringPtr name)
{
    // Needs no handle and so checks none. PlayableParameterKeyOfName uses the same function, so a
    // hash that a script works out here and passes to an ID form addresses the same parameter as
    // the name passed to the string form.
    return StringToHash(name);
}

// All four state changes end here and differ in two things: the fixedTime flag that goes with the
// time value, and the transition length. The time is not converted, so the flag has to match the
// value that the caller received.
void ControllerPlayableGoto(ScriptHandle* handle, int32_t hash, int32_t layer, bool fixedTime, float time,
                            float transition)
{
    // GotoState takes the layer before the hash, the reverse of this function's order. Both are
    // integers, so swapping them would compile. The hash keeps its 32 bits in the cast to
    // unsigned.
    if (AnimatorControllerPlayable* playable = ControllerPlayableOf(handle))
        playable->GotoState(layer, static_cast<uint32_t>(hash), fixedTime, time, transition, 0.0f);
}

// The script side passes the transition before the layer, so the arguments are reordered on the
// way: transition and fixedTime are both float, and exchanging them would not be caught by the
// compiler.
void ControllerPlayableCrossFadeInFixedTime(ScriptHandle* handle, int32_t hash, float transition, int32_t layer,
                                            float fixedTime)
{
    ControllerPlayableGoto(handle, hash, layer, true, fixedTime, transition);
}

// Same argument order as the fixed-time form; passing false marks the time as normalized.
void ControllerPlayableCrossFade(ScriptHandle* handle, int32_t hash, float transition, int32_t layer,
                                 float normalizedTime)
{
    ControllerPlayableGoto(handle, hash, layer, false, normalizedTime, transition);
}

// Playing is a cross fade with a transition of 0. The script passes no transition here, so the
// layer follows the hash directly, unlike in the cross fade natives.
void ControllerPlayablePlayInFixedTime(ScriptHandle* handle, int32_t hash, int32_t layer, float fixedTime)
{
    ControllerPlayableGoto(handle, hash, layer, true, fixedTime, 0.0f);
}

// Normalized time and no transition: the remaining combination of the flag and the transition
// length.
void ControllerPlayablePlay(ScriptHandle* handle, int32_t hash, int32_t layer, float normalizedTime)
{
    ControllerPlayableGoto(handle, hash, layer, false, normalizedTime, 0.0f);
}

// Here the script passes the layer first and the hash second, the opposite of the play and cross
// fade natives.
int32_t ControllerPlayableHasState(ScriptHandle* handle, int32_t layer, int32_t hash)
{
    AnimatorControllerPlayable* playable = ControllerPlayableOf(handle);
    return ScriptBooleanResult(playable != nullptr && playable->HasState(layer, static_cast<uint32_t>(hash)));
}

// ---- Parameters ----------------------------------------------------------------------
// One routine for every parameter native: check the handle, hash a name, run
// the operation and report a failed status, with the name for the string
// forms and "Hash %d" for the ID forms (the name is converted only then).
// Parameter errors are warnings; a failed getter leaves 0.

struct PlayableParameterKey
{
    // Kept just for the message of a failed access; the parameter itself is found by the hash.
    ScriptingStringPtr name = nullptr;
    // Stored apart from the name because the name can be null in a string form too: such a call is
    // still a call by name and is reported with an empty name.
    bool byName = false;
    // Filled by both makers below, so the operations need not know which form the script used.
    int32_t hash = 0;
};

// The string natives call this while building their arguments, so the name is hashed before
// ParameterAccess checks the handle. The hash is computed here once and used for both the
// operation and the report.
PlayableParameterKey PlayableParameterKeyOfName(ScriptingStringPtr name)
{
    return PlayableParameterKey{name, true, StringToHash(name)};
}

// No name is available for this form and none is looked up; a failed access is reported by the
// number alone.
PlayableParameterKey PlayableParameterKeyOfHash(int32_t hash)
{
    return PlayableParameterKey{nullptr, false, hash};
}

// The operation gets the playable and the unsigned hash and returns a status; values travel
// through the references it captures. It is called at most once and before this function returns,
// so capturing the caller's locals by reference is fine.
template <typename Operation>
void ParameterAccess(ScriptHandle* handle, const PlayableParameterKey& key, Operation&& operation)
{
    AnimatorControllerPlayable* playable = ControllerPlayableOf(handle);
    // Another kind of playable ends the access quietly: the operation is not run and nothing is
    // reported, so getters return the value they started with.
    if (playable == nullptr)
        return;
    const int32_t status = operation(*playable, static_cast<uint32_t>(key.hash));
    // Leaving here on success keeps the common path free of string conversion, which matters for
    // parameters that scripts set each frame.
    if (status == kParameterSucceeded)
        return;
    // Both the name and the hash are passed; for the ID forms the name is empty, and the hash is
    // then what identifies the parameter in the message.
    playable->ReportParameterResult(status, key.byName ? PlayableNativesName(key.name) : std::string(),
                                    static_cast<uint32_t>(key.hash));
}

// Backs both the string and the ID form. A failed set is reported through ParameterAccess and not
// returned, so the script sees no result value.
void PlayableParameterSetFloat(ScriptHandle* handle, const PlayableParameterKey& key, float value)
{
    ParameterAccess(handle, key,
                    [&](AnimatorControllerPlayable& playable, uint32_t id) { return playable.SetFloat(id, value); });
}

float PlayableParameterGetFloat(ScriptHandle* handle, const PlayableParameterKey& key)
{
    // Set before the access because the operation may not run at all, as with another kind of
    // playable; the script then gets this 0.
    float value = 0.0f;
    ParameterAccess(handle, key,
                    [&](AnimatorControllerPlayable& playable, uint32_t id) { return playable.GetFloat(id, value); });
    return value;
}

void PlayableParameterSetInteger(ScriptHandle* handle, const PlayableParameterKey& key, int32_t value)
{
    ParameterAccess(handle, key,
                    [&](AnimatorControllerPlayable& playable, uint32_t id) { return playable.SetInteger(id, value); });
}

int32_t PlayableParameterGetInteger(ScriptHandle* handle, const PlayableParameterKey& key)
{
    // Start value for an access that does not run, as in the float getter.
    int32_t value = 0;
    ParameterAccess(handle, key,
                    [&](AnimatorControllerPlayable& playable, uint32_t id) { return playable.GetInteger(id, value); });
    return value;
}

// The script's int32_t goes through ScriptBoolean inside the operation, so it is converted only
// when there is a controller playable to receive it.
void PlayableParameterSetBool(ScriptHandle* handle, const PlayableParameterKey& key, int32_t value)
{
    ParameterAccess(handle, key,
                    [&](AnimatorControllerPlayable& playable, uint32_t id)
                    { return playable.SetBool(id, ScriptBoolean(value)); });
}

int32_t PlayableParameterGetBool(ScriptHandle* handle, const PlayableParameterKey& key)
{
    // The engine call writes a C++ bool, so a real bool is passed by reference and turned into the
    // script's int32_t at the end; the script's wider integer could not take its place.
    bool value = false;
    ParameterAccess(handle, key,
                    [&](AnimatorControllerPlayable& playable, uint32_t id) { return playable.GetBool(id, value); });
    return ScriptBooleanResult(value);
}

// A trigger has no value to carry, so the operation captures nothing and the hash is all it needs.
void PlayableParameterSetTrigger(ScriptHandle* handle, const PlayableParameterKey& key)
{
    ParameterAccess(handle, key,
                    [](AnimatorControllerPlayable& playable, uint32_t id) { return playable.SetTrigger(id); });
}

void PlayableParameterResetTrigger(ScriptHandle* handle, const PlayableParameterKey& key)
{
    ParameterAccess(handle, key,
                    [](AnimatorControllerPlayable& playable, uint32_t id) { return playable.ResetTrigger(id); });
}

// 16 answers true and 1 false; any other status is reported and answers false.
int32_t PlayableParameterIsControlledByCurve(ScriptHandle* handle, const PlayableParameterKey& key)
{
    // Written inside the operation, since the status is the answer here and ParameterAccess does
    // not hand it back. It stays false when the operation does not run.
    bool controlled = false;
    ParameterAccess(handle, key,
                    [&](AnimatorControllerPlayable& playable, uint32_t id)
                    {
                        const int32_t status = playable.IsParameterControlledByCurve(id);
                        controlled = status == kParameterIsControlledByCurve;
                        // Being controlled by a curve is an answer and not an error, but its
                        // status differs from success, so it is replaced before ParameterAccess
                        // sees it. Status 16 sets controlled and returns success, so nothing is
                        // reported; status 1 passes through as success with false; another status,
                        // say 4, passes through and is reported.
                        return controlled ? kParameterSucceeded : status;
                    });
    return ScriptBooleanResult(controlled);
}

// From here on each parameter operation has a string form and an ID form. They differ in the key
// they build, and the shared routine does the rest, so a change of behaviour belongs in that
// routine and not in one of the pair.
void ControllerPlayableSetFloatString(ScriptHandle* h, ScriptingStringPtr name, float value)
{
    PlayableParameterSetFloat(h, PlayableParameterKeyOfName(name), value);
}
// The ID is a hash as made by ControllerPlayableStringToHash, not the parameter's position in the
// parameters array.
void ControllerPlayableSetFloatID(ScriptHandle* h, int32_t id, float value)
{
    PlayableParameterSetFloat(h, PlayableParameterKeyOfHash(id), value);
}
float ControllerPlayableGetFloatString(ScriptHandle* h, ScriptingStringPtr name)
{
    return PlayableParameterGetFloat(h, PlayableParameterKeyOfName(name));
}
float ControllerPlayableGetFloatID(ScriptHandle* h, int32_t id)
{
    return PlayableParameterGetFloat(h, PlayableParameterKeyOfHash(id));
}
void ControllerPlayableSetIntegerString(ScriptHandle* h, ScriptingStringPtr name, int32_t value)
{
    PlayableParameterSetInteger(h, PlayableParameterKeyOfName(name), value);
}
void ControllerPlayableSetIntegerID(ScriptHandle* h, int32_t id, int32_t value)
{
    PlayableParameterSetInteger(h, PlayableParameterKeyOfHash(id), value);
}
int32_t ControllerPlayableGetIntegerString(ScriptHandle* h, ScriptingStringPtr name)
{
    return PlayableParameterGetInteger(h, PlayableParameterKeyOfName(name));
}
int32_t ControllerPlayableGetIntegerID(ScriptHandle* h, int32_t id)
{
    return PlayableParameterGetInteger(h, PlayableParameterKeyOfHash(id));
}
// The boolean stays an int32_t up to the shared routine, matching how System.Boolean is received
// by the other setters here.
void ControllerPlayableSetBoolString(ScriptHandle* h, ScriptingStringPtr name, int32_t value)
{
    PlayableParameterSetBool(h, PlayableParameterKeyOfName(name), value);
}
void ControllerPlayableSetBoolID(ScriptHandle* h, int32_t id, int32_t value)
{
    PlayableParameterSetBool(h, PlayableParameterKeyOfHash(id), value);
}
int32_t ControllerPlayableGetBoolString(ScriptHandle* h, ScriptingStringPtr name)
{
    return PlayableParameterGetBool(h, PlayableParameterKeyOfName(name));
}
int32_t ControllerPlayableGetBoolID(ScriptHandle* h, int32_t id)
{
    return PlayableParameterGetBool(h, PlayableParameterKeyOfHash(id));
}
void ControllerPlayableSetTriggerString(ScriptHandle* h, ScriptingStringPtr name)
{
    PlayableParameterSetTrigger(h, PlayableParameterKeyOfName(name));
}
void ControllerPlayableSetTriggerID(ScriptHandle* h, int32_t id)
{
    PlayableParameterSetTrigger(h, PlayableParameterKeyOfHash(id));
}
void ControllerPlayableResetTriggerString(ScriptHandle* h, ScriptingStringPtr name)
{
    PlayableParameterResetTrigger(h, PlayableParameterKeyOfName(name));
}
void ControllerPlayableResetTriggerID(ScriptHandle* h, int32_t id)
{
    PlayableParameterResetTrigger(h, PlayableParameterKeyOfHash(id));
}
// Asking by name for a parameter that cannot be found is reported like a failed getter, and the
// script reads false.
int32_t ControllerPlayableIsControlledByCurveString(ScriptHandle* h, ScriptingStringPtr name)
{
    return PlayableParameterIsControlledByCurve(h, PlayableParameterKeyOfName(name));
}
int32_t ControllerPlayableIsControlledByCurveID(ScriptHandle* h, int32_t id)
{
    return PlayableParameterIsControlledByCurve(h, PlayableParameterKeyOfHash(id));
}
} // namespace

// The registry keeps the names it is given: they are literals.
#define PLAYABLE_NATIVES_HANDLE "VeltoEngine.Experimental.Director.PlayableHandle&"
// The three class prefixes end in "::" so that a method name written next to them joins into one
// literal at compile time: this one followed by "INTERNAL_CALL_GetSpeed" gives
// "VeltoEngine.Experimental.Director.AnimationClipPlayable::INTERNAL_CALL_GetSpeed". No string is
// built at run time.
#define PLAYABLE_NATIVES_CLIP "VeltoEngine.Experimental.Director.AnimationClipPlayable::"
#define PLAYABLE_NATIVES_OFFSET "VeltoEngine.Experimental.Director.AnimationOffsetPlayable::"
#define PLAYABLE_NATIVES_CONTROLLER "VeltoEngine.Experimental.Director.AnimatorControllerPlayable::"

// Ties each script method, named by class, method and parameter types, to its function above. The
// parameter list is plain text, so it has to be kept in step with the function by hand: same
// count, same order, with the return type left out. Further parameters are joined to the handle
// literal, which is why those pieces start with a comma and have no space.
void RegisterPlayableNatives()
{

    RegisterEngineNative("VeltoEngine.Experimental.Director.PlayableHandle::INTERNAL_CALL_IsValidInternal",
                         PLAYABLE_NATIVES_HANDLE, &PlayableHandleIsValidNative);

    RegisterEngineNative(PLAYABLE_NATIVES_CLIP "INTERNAL_CALL_GetAnimationClip", PLAYABLE_NATIVES_HANDLE,
                         &AnimationClipPlayableGetAnimationClip);
    RegisterEngineNative(PLAYABLE_NATIVES_CLIP "INTERNAL_CALL_GetSpeed", PLAYABLE_NATIVES_HANDLE,
                         &AnimationClipPlayableGetSpeed);
    // The handle comes first and then the method's own arguments, in the order of the C++
    // parameters; System.Single is received as float.
    RegisterEngineNative(PLAYABLE_NATIVES_CLIP "INTERNAL_CALL_SetSpeed", PLAYABLE_NATIVES_HANDLE ",System.Single",
                         &AnimationClipPlayableSetSpeed);
    RegisterEngineNative(PLAYABLE_NATIVES_CLIP "INTERNAL_CALL_GetApplyFootIK", PLAYABLE_NATIVES_HANDLE,
                         &AnimationClipPlayableGetApplyFootIK);
    // System.Boolean is received as int32_t and not as bool, here and in the other entries that
    // take one.
    RegisterEngineNative(PLAYABLE_NATIVES_CLIP "INTERNAL_CALL_SetApplyFootIK",
                         PLAYABLE_NATIVES_HANDLE ",System.Boolean", &AnimationClipPlayableSetApplyFootIK);
    RegisterEngineNative(PLAYABLE_NATIVES_CLIP "INTERNAL_CALL_GetRemoveStartOffset", PLAYABLE_NATIVES_HANDLE,
                         &AnimationClipPlayableGetRemoveStartOffset);
    RegisterEngineNative(PLAYABLE_NATIVES_CLIP "INTERNAL_CALL_SetRemoveStartOffset",
                         PLAYABLE_NATIVES_HANDLE ",System.Boolean", &AnimationClipPlayableSetRemoveStartOffset);

    // Vectors and rotations are passed by reference in both directions: the getter fills the
    // script's variable and returns nothing, and the setter reads from it. The two signatures are
    // therefore the same and the method name alone tells them apart.
    RegisterEngineNative(PLAYABLE_NATIVES_OFFSET "INTERNAL_CALL_GetPosition",
                         PLAYABLE_NATIVES_HANDLE ",VeltoEngine.Vector3&", &AnimationOffsetPlayableGetPosition);
    RegisterEngineNative(PLAYABLE_NATIVES_OFFSET "INTERNAL_CALL_SetPosition",
                         PLAYABLE_NATIVES_HANDLE ",VeltoEngine.Vector3&", &AnimationOffsetPlayableSetPosition);
    RegisterEngineNative(PLAYABLE_NATIVES_OFFSET "INTERNAL_CALL_GetRotation",
                         PLAYABLE_NATIVES_HANDLE ",VeltoEngine.Quaternion&", &AnimationOffsetPlayableGetRotation);
    RegisterEngineNative(PLAYABLE_NATIVES_OFFSET "INTERNAL_CALL_SetRotation",
                         PLAYABLE_NATIVES_HANDLE ",VeltoEngine.Quaternion&", &AnimationOffsetPlayableSetRotation);

    RegisterEngineNative(PLAYABLE_NATIVES_CONTROLLER "INTERNAL_CALL_GetAnimatorControllerInternal",
                         PLAYABLE_NATIVES_HANDLE, &ControllerPlayableGetController);
    RegisterEngineNative(PLAYABLE_NATIVES_CONTROLLER "INTERNAL_CALL_GetLayerCountInternal", PLAYABLE_NATIVES_HANDLE,
                         &ControllerPlayableGetLayerCount);
    RegisterEngineNative(PLAYABLE_NATIVES_CONTROLLER "INTERNAL_CALL_GetLayerNameInternal",
                         PLAYABLE_NATIVES_HANDLE ",System.Int32", &ControllerPlayableGetLayerName);
    RegisterEngineNative(PLAYABLE_NATIVES_CONTROLLER "INTERNAL_CALL_GetLayerIndexInternal",
                         PLAYABLE_NATIVES_HANDLE ",System.String", &ControllerPlayableGetLayerIndex);
    RegisterEngineNative(PLAYABLE_NATIVES_CONTROLLER "INTERNAL_CALL_GetLayerWeightInternal",
                         PLAYABLE_NATIVES_HANDLE ",System.Int32", &ControllerPlayableGetLayerWeight);
    RegisterEngineNative(PLAYABLE_NATIVES_CONTROLLER "INTERNAL_CALL_SetLayerWeightInternal",
                         PLAYABLE_NATIVES_HANDLE ",System.Int32,System.Single", &ControllerPlayableSetLayerWeight);
    // The state and transition records are returned by value, which the text does not show; their
    // layout is what the size asserts above watch over.
    RegisterEngineNative(PLAYABLE_NATIVES_CONTROLLER "INTERNAL_CALL_GetCurrentAnimatorStateInfoInternal",
                         PLAYABLE_NATIVES_HANDLE ",System.Int32", &ControllerPlayableGetCurrentStateInfo);
    RegisterEngineNative(PLAYABLE_NATIVES_CONTROLLER "INTERNAL_CALL_GetNextAnimatorStateInfoInternal",
                         PLAYABLE_NATIVES_HANDLE ",System.Int32", &ControllerPlayableGetNextStateInfo);
    RegisterEngineNative(PLAYABLE_NATIVES_CONTROLLER "INTERNAL_CALL_GetAnimatorTransitionInfoInternal",
                         PLAYABLE_NATIVES_HANDLE ",System.Int32", &ControllerPlayableGetTransitionInfo);
    RegisterEngineNative(PLAYABLE_NATIVES_CONTROLLER "INTERNAL_CALL_GetCurrentAnimatorClipInfoInternal",
                         PLAYABLE_NATIVES_HANDLE ",System.Int32", &ControllerPlayableGetCurrentClipInfo);
    RegisterEngineNative(PLAYABLE_NATIVES_CONTROLLER "INTERNAL_CALL_GetNextAnimatorClipInfoInternal",
                         PLAYABLE_NATIVES_HANDLE ",System.Int32", &ControllerPlayableGetNextClipInfo);
    // The one entry here that also takes the playable value itself, ahead of the handle, so its
    // list is written out and does not begin with the handle literal. The function accepts that
    // value without using it, because dropping it would shift the parameters after it.
    RegisterEngineNative(PLAYABLE_NATIVES_CONTROLLER "INTERNAL_CALL_GetAnimatorClipInfoInternal",
                         "VeltoEngine.Experimental.Director.AnimatorControllerPlayable&,"
                         "VeltoEngine.Experimental.Director.PlayableHandle&,System.Int32,System.Boolean,System.Object",
                         &ControllerPlayableGetClipInfoIntoList);
    RegisterEngineNative(PLAYABLE_NATIVES_CONTROLLER "INTERNAL_CALL_GetAnimatorClipInfoCountInternal",
                         PLAYABLE_NATIVES_HANDLE ",System.Int32,System.Boolean", &ControllerPlayableGetClipInfoCount);
    RegisterEngineNative(PLAYABLE_NATIVES_CONTROLLER "INTERNAL_CALL_ResolveHashInternal",
                         PLAYABLE_NATIVES_HANDLE ",System.Int32", &ControllerPlayableResolveHash);
    RegisterEngineNative(PLAYABLE_NATIVES_CONTROLLER "INTERNAL_CALL_IsInTransitionInternal",
                         PLAYABLE_NATIVES_HANDLE ",System.Int32", &ControllerPlayableIsInTransition);
    RegisterEngineNative(PLAYABLE_NATIVES_CONTROLLER "INTERNAL_CALL_GetParameterCountInternal", PLAYABLE_NATIVES_HANDLE,
                         &ControllerPlayableGetParameterCount);
    RegisterEngineNative(PLAYABLE_NATIVES_CONTROLLER "INTERNAL_CALL_GetParametersArrayInternal",
                         PLAYABLE_NATIVES_HANDLE, &ControllerPlayableGetParameters);
    // Takes no handle, and its method name carries no INTERNAL_CALL_ prefix, unlike the other
    // controller entries.
    RegisterEngineNative(PLAYABLE_NATIVES_CONTROLLER "StringToHash", "System.String", &ControllerPlayableStringToHash);
    // The order is hash, transition, layer, time. The cross fade entries share this list, while
    // the play entries below have no transition and so read hash, layer, time.
    RegisterEngineNative(PLAYABLE_NATIVES_CONTROLLER "INTERNAL_CALL_CrossFadeInFixedTimeInternal",
                         PLAYABLE_NATIVES_HANDLE ",System.Int32,System.Single,System.Int32,System.Single",
                         &ControllerPlayableCrossFadeInFixedTime);
    RegisterEngineNative(PLAYABLE_NATIVES_CONTROLLER "INTERNAL_CALL_CrossFadeInternal",
                         PLAYABLE_NATIVES_HANDLE ",System.Int32,System.Single,System.Int32,System.Single",
                         &ControllerPlayableCrossFade);
    RegisterEngineNative(PLAYABLE_NATIVES_CONTROLLER "INTERNAL_CALL_PlayInFixedTimeInternal",
                         PLAYABLE_NATIVES_HANDLE ",System.Int32,System.Int32,System.Single",
                         &ControllerPlayablePlayInFixedTime);
    RegisterEngineNative(PLAYABLE_NATIVES_CONTROLLER "INTERNAL_CALL_PlayInternal",
                         PLAYABLE_NATIVES_HANDLE ",System.Int32,System.Int32,System.Single", &ControllerPlayablePlay);
    // Layer, then hash. Both are System.Int32, so the text would look the same with the two
    // exchanged; the order has to be taken from the function.
    RegisterEngineNative(PLAYABLE_NATIVES_CONTROLLER "INTERNAL_CALL_HasStateInternal",
                         PLAYABLE_NATIVES_HANDLE ",System.Int32,System.Int32", &ControllerPlayableHasState);

    // String and ID forms have method names of their own and differ in the second parameter:
    // System.String for the name, System.Int32 for the hash. Binding one to the other's function
    // would have a string reference read as a number, or the reverse.
    RegisterEngineNative(PLAYABLE_NATIVES_CONTROLLER "INTERNAL_CALL_SetFloatString",
                         PLAYABLE_NATIVES_HANDLE ",System.String,System.Single", &ControllerPlayableSetFloatString);
    RegisterEngineNative(PLAYABLE_NATIVES_CONTROLLER "INTERNAL_CALL_SetFloatID",
                         PLAYABLE_NATIVES_HANDLE ",System.Int32,System.Single", &ControllerPlayableSetFloatID);
    RegisterEngineNative(PLAYABLE_NATIVES_CONTROLLER "INTERNAL_CALL_GetFloatString",
                         PLAYABLE_NATIVES_HANDLE ",System.String", &ControllerPlayableGetFloatString);
    RegisterEngineNative(PLAYABLE_NATIVES_CONTROLLER "INTERNAL_CALL_GetFloatID",
                         PLAYABLE_NATIVES_HANDLE ",System.Int32", &ControllerPlayableGetFloatID);
    RegisterEngineNative(PLAYABLE_NATIVES_CONTROLLER "INTERNAL_CALL_SetIntegerString",
                         PLAYABLE_NATIVES_HANDLE ",System.String,System.Int32", &ControllerPlayableSetIntegerString);
    RegisterEngineNative(PLAYABLE_NATIVES_CONTROLLER "INTERNAL_CALL_SetIntegerID",
                         PLAYABLE_NATIVES_HANDLE ",System.Int32,System.Int32", &ControllerPlayableSetIntegerID);
    RegisterEngineNative(PLAYABLE_NATIVES_CONTROLLER "INTERNAL_CALL_GetIntegerString",
                         PLAYABLE_NATIVES_HANDLE ",System.String", &ControllerPlayableGetIntegerString);
    RegisterEngineNative(PLAYABLE_NATIVES_CONTROLLER "INTERNAL_CALL_GetIntegerID",
                         PLAYABLE_NATIVES_HANDLE ",System.Int32", &ControllerPlayableGetIntegerID);
    RegisterEngineNative(PLAYABLE_NATIVES_CONTROLLER "INTERNAL_CALL_SetBoolString",
                         PLAYABLE_NATIVES_HANDLE ",System.String,System.Boolean", &ControllerPlayableSetBoolString);
    RegisterEngineNative(PLAYABLE_NATIVES_CONTROLLER "INTERNAL_CALL_SetBoolID",
                         PLAYABLE_NATIVES_HANDLE ",System.Int32,System.Boolean", &ControllerPlayableSetBoolID);
    // Getters return their value directly, so the list ends with the key and holds no reference
    // for the result.
    RegisterEngineNative(PLAYABLE_NATIVES_CONTROLLER "INTERNAL_CALL_GetBoolString",
                         PLAYABLE_NATIVES_HANDLE ",System.String", &ControllerPlayableGetBoolString);
    RegisterEngineNative(PLAYABLE_NATIVES_CONTROLLER "INTERNAL_CALL_GetBoolID", PLAYABLE_NATIVES_HANDLE ",System.Int32",
                         &ControllerPlayableGetBoolID);
    RegisterEngineNative(PLAYABLE_NATIVES_CONTROLLER "INTERNAL_CALL_SetTriggerString",
                         PLAYABLE_NATIVES_HANDLE ",System.String", &ControllerPlayableSetTriggerString);
    RegisterEngineNative(PLAYABLE_NATIVES_CONTROLLER "INTERNAL_CALL_SetTriggerID",
                         PLAYABLE_NATIVES_HANDLE ",System.Int32", &ControllerPlayableSetTriggerID);
    RegisterEngineNative(PLAYABLE_NATIVES_CONTROLLER "INTERNAL_CALL_ResetTriggerString",
                         PLAYABLE_NATIVES_HANDLE ",System.String", &ControllerPlayableResetTriggerString);
    RegisterEngineNative(PLAYABLE_NATIVES_CONTROLLER "INTERNAL_CALL_ResetTriggerID",
                         PLAYABLE_NATIVES_HANDLE ",System.Int32", &ControllerPlayableResetTriggerID);
    // Follows the getters' pattern: the key goes in, and the answer comes back as the int32_t form
    // of a boolean.
    RegisterEngineNative(PLAYABLE_NATIVES_CONTROLLER "INTERNAL_CALL_IsParameterControlledByCurveString",
                         PLAYABLE_NATIVES_HANDLE ",System.String", &ControllerPlayableIsControlledByCurveString);
    RegisterEngineNative(PLAYABLE_NATIVES_CONTROLLER "INTERNAL_CALL_IsParameterControlledByCurveID",
                         PLAYABLE_NATIVES_HANDLE ",System.Int32", &ControllerPlayableIsControlledByCurveID);
}

#undef PLAYABLE_NATIVES_HANDLE
#undef PLAYABLE_NATIVES_CLIP
#undef PLAYABLE_NATIVES_OFFSET
#undef PLAYABLE_NATIVES_CONTROLLER
