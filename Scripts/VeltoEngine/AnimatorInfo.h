#pragma once
// Value types the engine fills to describe what an animator is playing: the
// record of one state and the clip (by instance ID) it blends with a weight.
// Scripts receive them from state callbacks and with animation events an
// animator fires; names and tags travel as the animator's 32-bit name hashes.
#include <cstdint>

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

    int32_t get_fullPathHash() const { return m_FullPath; }
    // Kept for older scripts: the state's path hash (fullPathHash names the
    // state uniquely).
    int32_t get_nameHash() const { return m_Path; }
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

struct AnimatorClipInfo
{
    // 0 when the clip does not resolve.
    int32_t m_ClipInstanceID = 0;
    float m_Weight = 0.0f;

    static void DescribeClass(ambrel::ClassBuilder<AnimatorClipInfo>& c);
};
static_assert(sizeof(AnimatorClipInfo) == 8);
} // namespace VeltoEngine
