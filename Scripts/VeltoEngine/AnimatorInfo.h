#pragma once
// Value types the engine fills to describe what an animator is playing: the
// record of one state, of the transition a layer is in, and the clip (by
// instance ID) it blends with a weight.
// Scripts receive them from state callbacks and with animation events an
// animator fires; names and tags travel as the animator's 32-bit name hashes.
#include <cstdint>

#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"

namespace ambrel
{
template <typename T>
class ClassBuilder;
}

namespace VeltoEngine
{
struct AnimatorStateInfo
{
    int32_t m_Name = 0;
    int32_t m_Path = 0;
    int32_t m_FullPath = 0;
    float m_NormalizedTime = 0.0f;
    float m_Length = 0.0f;
    float m_Speed = 0.0f;
    float m_SpeedMultiplier = 0.0f;
    int32_t m_Tag = 0;
    int32_t m_Loop = 0;

    // The name's hash (Animator.StringToHash) against the state's own name,
    // its path name and its full path.
    bool MatchesName(Ref<System::String> name) const;
    bool MatchesTag(Ref<System::String> tag) const;
    int32_t get_fullPathHash() const { return m_FullPath; }
    // Kept for older scripts: the state's path hash (fullPathHash names the
    // state uniquely).
    [[deprecated("Use AnimatorStateInfo.fullPathHash instead.")]] int32_t get_nameHash() const { return m_Path; }
    int32_t get_stateNameHash() const { return m_Name; }
    float get_normalizedTime() const { return m_NormalizedTime; }
    float get_length() const { return m_Length; }
    float get_speed() const { return m_Speed; }
    float get_speedFactor() const { return m_SpeedMultiplier; }
    int32_t get_tagNameHash() const { return m_Tag; }
    bool get_isLooping() const { return m_Loop != 0; }

    static void DescribeClass(ambrel::ClassBuilder<AnimatorStateInfo>& c);
};
static_assert(sizeof(AnimatorStateInfo) == 36);

// The transition a layer is in; all zero when it is in none.
struct AnimatorTransitionInfo
{
    // Bits of m_TransitionType besides 1, an ordinary transition: it passed
    // an entry or an exit selector of a state machine.
    static constexpr int32_t kEntryTransition = 2;
    static constexpr int32_t kExitTransition = 4;

    int32_t m_FullPath = 0;
    int32_t m_UserName = 0;
    int32_t m_Name = 0;
    float m_NormalizedTime = 0.0f;
    // A bool held in a 32-bit field: any non-zero value reads as true.
    int32_t m_AnyState = 0;
    int32_t m_TransitionType = 0;

    // As native code hands it back: the any-state bool held as 0 or 1.
    static AnimatorTransitionInfo FromNative(const AnimatorTransitionInfo& native);

    // The name's hash against the transition's name and its full path.
    bool MatchesName(Ref<System::String> name) const;
    bool MatchesUserName(Ref<System::String> name) const;
    int32_t get_fullPathHash() const { return m_FullPath; }
    int32_t get_nameHash() const { return m_Name; }
    int32_t get_userLabelHash() const { return m_UserName; }
    float get_normalizedTime() const { return m_NormalizedTime; }
    bool get_fromAnyState() const { return m_AnyState != 0; }
    bool get_isEntryTransition() const { return (m_TransitionType & kEntryTransition) != 0; }
    bool get_isExitTransition() const { return (m_TransitionType & kExitTransition) != 0; }

    static void DescribeClass(ambrel::ClassBuilder<AnimatorTransitionInfo>& c);
};
static_assert(sizeof(AnimatorTransitionInfo) == 24);

struct AnimatorClipInfo
{
    // 0 when the clip does not resolve.
    int32_t m_ClipInstanceID = 0;
    float m_Weight = 0.0f;

    static void DescribeClass(ambrel::ClassBuilder<AnimatorClipInfo>& c);
};
static_assert(sizeof(AnimatorClipInfo) == 8);
} // namespace VeltoEngine
