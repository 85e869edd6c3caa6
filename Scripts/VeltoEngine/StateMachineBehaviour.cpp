/*
 * Carries animator calls from script classes to the engine and describes those classes to the
 * script runtime. The Animator methods reach the engine through internal calls looked up by a
 * signature text. State names are turned into hashes by StringToHash before they reach Play, and
 * the state and transition records hold hashes too, so their matching methods hash the given name
 * and compare integers. DescribeStateMachineClasses adds the classes to an image, and the
 * DescribeClass functions supply the names under which scripts find fields and methods.
 */
#include "Scripts/VeltoEngine/StateMachineBehaviour.h"

#include <limits>

#include "Platform/ambrel/ClassBuilder.h"

namespace VeltoEngine
{
int32_t Animator::StringToHash(Ref<System::String> name)
{
    // The static local is built on the first call and reused afterwards. The text selects the
    // engine function, while the template argument fixes the native signature, so the two must be
    // changed together.
    static InternalCall<int32_t(System::String*)> s_Call("VeltoEngine.Animator::StringToHash(System.String)");
    return s_Call(name.Get());
}

void Animator::PlayByName(Ref<System::String> stateName)
{
    // Passes through PlayByNameInLayer and Play, so all three ways of starting a state end in the
    // same engine call.
    PlayByNameInLayer(stateName, -1, -std::numeric_limits<float>::infinity());
}

void Animator::PlayByNameInLayer(Ref<System::String> stateName, int32_t layer, float normalizedTime)
{
    // Play takes only the hash, so a caller that starts the same state often can keep the result
    // of StringToHash and call Play directly. A null name arrives there as hash 0.
    Play(StringToHash(stateName), layer, normalizedTime);
}

void Animator::Play(int32_t stateNameHash, int32_t layer, float normalizedTime)
{
    // The animator itself is the first native argument, but the signature text lists only the
    // parameters after it.
    static InternalCall<void(Animator*, int32_t, int32_t, float)> s_Call(
        "VeltoEngine.Animator::Play(System.Int32,System.Int32,System.Single)");
    s_Call(this, stateNameHash, layer, normalizedTime);
}

void Animator::SetTriggerByName(Ref<System::String> name)
{
    // Unlike Play, the trigger calls hand over the string itself and not its hash. The engine's
    // name for the call also differs from the name registered for scripts in DescribeClass, so
    // renaming one does not rename the other.
    static InternalCall<void(Animator*, System::String*)> s_Call(
        "VeltoEngine.Animator::SetTriggerString(System.String)");
    s_Call(this, name.Get());
}

void Animator::ResetTriggerByName(Ref<System::String> name)
{
    static InternalCall<void(Animator*, System::String*)> s_Call(
        "VeltoEngine.Animator::ResetTriggerString(System.String)");
    s_Call(this, name.Get());
}

bool Animator::get_hasBoundPlayables()
{
    // The engine answers with a 32-bit integer, and any nonzero value counts as true.
    static InternalCall<int32_t(Animator*)> s_Call("VeltoEngine.Animator::get_hasBoundPlayables()");
    return s_Call(this) != 0;
}

void Animator::DescribeClass(ambrel::ClassBuilder<Animator>& c)
{
    c.Parent<Behaviour>()
        .Flags(ambrel::kTypeAttrSealed)
        .Method<&Animator::StringToHash>("StringToHash")
        .Method<&Animator::PlayByName>("PlayByName")
        .Method<&Animator::PlayByNameInLayer>("PlayByNameInLayer")
        .Method<&Animator::Play>("Play")
        .Method<&Animator::SetTriggerByName>("SetTriggerByName")
        .Method<&Animator::ResetTriggerByName>("ResetTriggerByName")
        .Method<&Animator::get_hasBoundPlayables>("get_hasBoundPlayables");
}

bool AnimatorStateInfo::MatchesName(Ref<System::String> name) const
{
    // The name is hashed once and may be given in any of the three forms the record stores. Since
    // only hashes are compared, a null name (hash 0) matches a record in which one of these fields
    // is 0, and two names with the same CRC-32 cannot be told apart.
    const int32_t hash = Animator::StringToHash(name);
    return hash == m_FullPath || hash == m_Name || hash == m_Path;
}

bool AnimatorStateInfo::MatchesTag(Ref<System::String> tag) const
{
    return Animator::StringToHash(tag) == m_Tag;
}

// The older path hash stays reachable by name for the scripts that read it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
void AnimatorStateInfo::DescribeClass(ambrel::ClassBuilder<AnimatorStateInfo>& c)
{
    using Self = AnimatorStateInfo;
    c.Field("m_Name", &Self::m_Name, ambrel::kFieldPrivate)
        .Field("m_Path", &Self::m_Path, ambrel::kFieldPrivate)
        .Field("m_FullPath", &Self::m_FullPath, ambrel::kFieldPrivate)
        .Field("m_NormalizedTime", &Self::m_NormalizedTime, ambrel::kFieldPrivate)
        .Field("m_Length", &Self::m_Length, ambrel::kFieldPrivate)
        .Field("m_Speed", &Self::m_Speed, ambrel::kFieldPrivate)
        .Field("m_SpeedMultiplier", &Self::m_SpeedMultiplier, ambrel::kFieldPrivate)
        .Field("m_Tag", &Self::m_Tag, ambrel::kFieldPrivate)
        .Field("m_Loop", &Self::m_Loop, ambrel::kFieldPrivate)
        .Method<&Self::MatchesName>("MatchesName")
        .Method<&Self::MatchesTag>("MatchesTag")
        .Method<&Self::get_fullPathHash>("get_fullPathHash")
        .Method<&Self::get_nameHash>("get_nameHash")
        .Method<&Self::get_stateNameHash>("get_stateNameHash")
        .Method<&Self::get_normalizedTime>("get_normalizedTime")
        .Method<&Self::get_length>("get_length")
        .Method<&Self::get_speed>("get_speed")
        .Method<&Self::get_speedFactor>("get_speedFactor")
        .Method<&Self::get_tagNameHash>("get_tagNameHash")
        .Method<&Self::get_isLooping>("get_isLooping");
}
#pragma GCC diagnostic pop

AnimatorTransitionInfo AnimatorTransitionInfo::FromNative(const AnimatorTransitionInfo& native)
{
    AnimatorTransitionInfo info = native;
    // The copy takes over every field, then reduces the flag to exactly 0 or 1: a native value of
    // 4 becomes 1, and 0 stays 0. The native record is left unchanged.
    info.m_AnyState = native.m_AnyState != 0 ? 1 : 0;
    return info;
}

bool AnimatorTransitionInfo::MatchesName(Ref<System::String> name) const
{
    // Matches the transition's own name or its full path. The user name is deliberately not tried
    // here, as MatchesUserName compares that one alone.
    const int32_t hash = Animator::StringToHash(name);
    return hash == m_Name || hash == m_FullPath;
}

bool AnimatorTransitionInfo::MatchesUserName(Ref<System::String> name) const
{
    return Animator::StringToHash(name) == m_UserName;
}

void AnimatorTransitionInfo::DescribeClass(ambrel::ClassBuilder<AnimatorTransitionInfo>& c)
{
    using Self = AnimatorTransitionInfo;
    c.Field("m_FullPath", &Self::m_FullPath, ambrel::kFieldPrivate)
        .Field("m_UserName", &Self::m_UserName, ambrel::kFieldPrivate)
        .Field("m_Name", &Self::m_Name, ambrel::kFieldPrivate)
        .Field("m_NormalizedTime", &Self::m_NormalizedTime, ambrel::kFieldPrivate)
        .Field("m_AnyState", &Self::m_AnyState, ambrel::kFieldPrivate)
        .Field("m_TransitionType", &Self::m_TransitionType, ambrel::kFieldPrivate)
        .Method<&Self::MatchesName>("MatchesName")
        .Method<&Self::MatchesUserName>("MatchesUserName")
        .Method<&Self::get_fullPathHash>("get_fullPathHash")
        .Method<&Self::get_nameHash>("get_nameHash")
        .Method<&Self::get_userLabelHash>("get_userLabelHash")
        .Method<&Self::get_normalizedTime>("get_normalizedTime")
        .Method<&Self::get_fromAnyState>("get_fromAnyState")
        .Method<&Self::get_isEntryTransition>("get_isEntryTransition")
        .Method<&Self::get_isExitTransition>("get_isExitTransition");
}

void AnimatorClipInfo::DescribeClass(ambrel::ClassBuilder<AnimatorClipInfo>& c)
{
    // Only the two fields are registered, so scripts find no method of this class by name.
    c.Field("m_ClipInstanceID", &AnimatorClipInfo::m_ClipInstanceID, ambrel::kFieldPrivate)
        .Field("m_Weight", &AnimatorClipInfo::m_Weight, ambrel::kFieldPrivate);
}

bool AnimatorControllerParameter::Equals(Ref<System::Object> other)
{
    System::Object* object = other.GetObject();
    // Comparing the class pointers rejects derived classes as well, and it is what makes the cast
    // below valid. The null test must come first, because GetClass is called on the object.
    if (object == nullptr || object->GetClass() != GetClass())
        return false;
    const auto* parameter = static_cast<const AnimatorControllerParameter*>(object);
    // Two null names are equal, and a null name never equals a non-null one. ContentEquals runs
    // only when both strings exist.
    const bool namesEqual = m_Name.GetObject() == nullptr ? parameter->m_Name.GetObject() == nullptr
                                                          : parameter->m_Name.GetObject() != nullptr &&
                                                                m_Name.Get()->ContentEquals(parameter->m_Name.Get());
    // The float default is compared with ==, so 0.0 equals -0.0, while a parameter whose default
    // is NaN is not equal even to itself.
    return namesEqual && m_Type == parameter->m_Type && m_DefaultFloat == parameter->m_DefaultFloat &&
           m_DefaultInt == parameter->m_DefaultInt && m_DefaultBool == parameter->m_DefaultBool;
}

int32_t AnimatorControllerParameter::GetHashCode()
{
    // Equal parameters have equal names and therefore equal hashes, as Equals requires. Parameters
    // that differ only in type or defaults share a hash and are separated by Equals.
    return m_Name->GetHashCode();
}

void AnimatorControllerParameter::DescribeClass(ambrel::ClassBuilder<AnimatorControllerParameter>& c)
{
    using Self = AnimatorControllerParameter;
    // Equals and GetHashCode carry the virtual flag because they override the base object's
    // methods; the getters are registered with the default flags.
    c.Field("m_Name", &Self::m_Name, ambrel::kFieldPrivate)
        .Field("m_Type", &Self::m_Type, ambrel::kFieldPrivate)
        .Field("m_DefaultFloat", &Self::m_DefaultFloat, ambrel::kFieldPrivate)
        .Field("m_DefaultInt", &Self::m_DefaultInt, ambrel::kFieldPrivate)
        .Field("m_DefaultBool", &Self::m_DefaultBool, ambrel::kFieldPrivate)
        .Method<&Self::Equals>("Equals", ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .Method<&Self::GetHashCode>("GetHashCode", ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .Method<&Self::get_name>("get_name")
        .Method<&Self::get_type>("get_type")
        .Method<&Self::get_defaultFloat>("get_defaultFloat")
        .Method<&Self::get_defaultInt>("get_defaultInt")
        .Method<&Self::get_defaultBool>("get_defaultBool");
}

void StateMachineBehaviour::DescribeClass(ambrel::ClassBuilder<StateMachineBehaviour>& c)
{
    constexpr uint32_t kCallback = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    using Self = StateMachineBehaviour;
    // Each callback is registered twice under one script name, and the two forms differ by the
    // trailing controller playable. The C++ names differ so that each member pointer is
    // unambiguous without a cast. The virtual flag lets derived classes override them, and the
    // abstract flag keeps the base itself from being instantiated.
    c.Parent<ScriptableObject>()
        .Flags(ambrel::kTypeAttrAbstract)
        .Method<&Self::OnStateEnter>("OnStateEnter", kCallback)
        .Method<&Self::OnStateEnterWithController>("OnStateEnter", kCallback)
        .Method<&Self::OnStateUpdate>("OnStateUpdate", kCallback)
        .Method<&Self::OnStateUpdateWithController>("OnStateUpdate", kCallback)
        .Method<&Self::OnStateExit>("OnStateExit", kCallback)
        .Method<&Self::OnStateExitWithController>("OnStateExit", kCallback)
        .Method<&Self::OnStateMove>("OnStateMove", kCallback)
        .Method<&Self::OnStateMoveWithController>("OnStateMove", kCallback)
        .Method<&Self::OnStateIK>("OnStateIK", kCallback)
        .Method<&Self::OnStateIKWithController>("OnStateIK", kCallback)
        .Method<&Self::OnStateMachineEnter>("OnStateMachineEnter", kCallback)
        .Method<&Self::OnStateMachineEnterWithController>("OnStateMachineEnter", kCallback)
        .Method<&Self::OnStateMachineExit>("OnStateMachineExit", kCallback)
        .Method<&Self::OnStateMachineExitWithController>("OnStateMachineExit", kCallback);
}

void DescribeStateMachineClasses(ambrel::ImageBuilder& image)
{
    image.Add<Animator>("VeltoEngine", "Animator");
    image.Add<AnimatorStateInfo>("VeltoEngine", "AnimatorStateInfo");
    image.Add<AnimatorTransitionInfo>("VeltoEngine", "AnimatorTransitionInfo");
    image.Add<AnimatorClipInfo>("VeltoEngine", "AnimatorClipInfo");
    image.Add<AnimatorControllerParameter>("VeltoEngine", "AnimatorControllerParameter");
    image.Add<StateMachineBehaviour>("VeltoEngine", "StateMachineBehaviour");
    // This class declares no DescribeClass of its own, so its parent and flags are given by the
    // function passed here.
    image.Add<SharedBetweenAnimatorsAttribute>("VeltoEngine", "SharedBetweenAnimatorsAttribute",
                                               [](ambrel::ClassBuilder<SharedBetweenAnimatorsAttribute>& c)
                                               { c.Parent<System::Attribute>().Flags(ambrel::kTypeAttrSealed); });
}
} // namespace VeltoEngine
