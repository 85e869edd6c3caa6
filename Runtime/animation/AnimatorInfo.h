#pragma once
// What an animator records of the state and the clip it plays when it fires a
// clip's events: the engine-side records handlers receive copies of. Each has
// the byte layout of its script value type (VeltoEngine.AnimatorStateInfo,
// VeltoEngine.AnimatorClipInfo), so that the copy into a script event is a copy
// of the field's bytes; AnimationEvent::ToScriptObject refuses a script class
// whose field size differs. Names and tags travel as 32-bit name hashes.
#include <cstdint>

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
    // A bool held in a 32-bit field: non-zero is looping.
    int32_t m_Loop = 0;
};
static_assert(sizeof(AnimatorStateInfo) == 36, "the layout of the script value type");

struct AnimatorClipInfo
{
    // 0 when the clip does not resolve.
    int32_t m_ClipInstanceID = 0;
    float m_Weight = 0.0f;
};
static_assert(sizeof(AnimatorClipInfo) == 8, "the layout of the script value type");

// The transition a layer is in; all zero when it is in none.
struct AnimatorTransitionInfo
{
    int32_t m_FullPath = 0;
    int32_t m_UserName = 0;
    int32_t m_Name = 0;
    float m_NormalizedTime = 0.0f;
    // A bool held in a 32-bit field: non-zero when the transition left from
    // any state (or was asked for by a play request).
    int32_t m_AnyState = 0;
    // 1 ordinary, with 2 through an entry and 4 through an exit selector.
    int32_t m_TransitionType = 0;
};
static_assert(sizeof(AnimatorTransitionInfo) == 24, "the layout of the script value type");
