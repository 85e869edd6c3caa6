#pragma once
// AnimationState: the playing state of one clip inside one Animation
// component: time, speed, wrap mode, layer, weight and fading, plus the
// per-binding curve array the component samples. States are plain objects
// owned and deleted by their component. Main thread only.
#include <cstdint>
#include <string>

#include "Runtime/animation/AnimationClip.h"
#include "Runtime/objects/ManagedHandle.h"

class Animation;

// Script wrap modes.
enum AnimationWrapMode : int32_t
{
    kWrapDefault = 0,
    kWrapOnce = 1,
    kWrapLoop = 2,
    kWrapPingPong = 4,
    kWrapClampForever = 8,
};

class AnimationState;

// What a script wrapper of a state reaches: the handle leads from the state to
// its wrapper, and the wrapper's field holds this record's address.
struct AnimationStateScriptHandle
{
    ManagedHandle handle;
    AnimationState* owner = nullptr;
};

class AnimationState
{
public:
    enum Flags : uint16_t
    {
        kFading = 1 << 0,
        kEnabled = 1 << 1,
        kStopWhenFaded = 1 << 2,
        kAutoDestroy = 1 << 3,
        kOwnsCurves = 1 << 4,
        kEndFadeStarted = 1 << 5,
        kDestructionPending = 1 << 6,
        kHasEvents = 1 << 7,
        kIsClone = 1 << 8,
        kCursorMask = 0x600,
        kCursorSearch = 0x200,
        kCursorNothingAhead = 0x400,
        kCursorParked = 0x600,
    };
    enum DirtyBits : uint32_t
    {
        kDirtyRebind = 1u << 0,
        kDirtyResort = 1u << 1,
    };

    AnimationState();
    ~AnimationState();
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;

    void Init(const std::string& name, AnimationClip* clip, int32_t wrapMode, bool isClone, double currentTime);
    // Clears the clip, frees an owned curve array and unlinks from the clip.
    void Cleanup();

    void Stop();
    void SetEnabled(bool enabled);
    void SetWrapMode(int32_t mode);
    void SetTime(double time);
    void SetSpeed(float speed);
    void SetLayer(int32_t layer)
    {
        m_Layer = layer;
        m_DirtyBits |= kDirtyResort;
    }
    void SetWeight(float weight) { m_Weight = weight; }

    // Wraps a time into [start, end] by the wrap mode.
    static float WrapTime(float start, float end, int32_t wrapMode, float time);
    float WrapTime(float time) const { return WrapTime(m_RangeStart, m_RangeEnd, m_WrapMode, time); }

    // Advances by the time passed since the last update; true when the state
    // stopped during this update.
    bool UpdateAnimationState(double currentTime, Animation* owner);
    void StartFade(bool stopWhenDone, float target, float length);
    // True when the step stopped the state.
    bool FadeStep(bool instant, float dt);
    bool UpdateFading(float dt);

    enum FireResult
    {
        kFireCompleted,
        kFireInterrupted,
    };
    // Walks the clip's events from the cursor in the direction of play and
    // fires each up to target (inclusive). Interrupted when a handler changed
    // time, speed or stopped the state. timeOffset + timeSign × event time is
    // the unwrapped time of an event in this segment.
    FireResult FireEvents(bool forward, Animation& owner, float target, double timeOffset, double timeSign);

    // The clip's range and event flag again (after a reload), or forget the clip
    // (destroyed); either way the component rebinds.
    void OnClipChanged(AnimationClip* clip);

    bool IsEnabled() const { return (m_Flags & kEnabled) != 0; }
    bool IsFading() const { return (m_Flags & kFading) != 0; }
    bool IsClone() const { return (m_Flags & kIsClone) != 0; }
    bool HasFlag(uint16_t flag) const { return (m_Flags & flag) != 0; }
    void SetFlag(uint16_t flag, bool on) { m_Flags = on ? uint16_t(m_Flags | flag) : uint16_t(m_Flags & ~flag); }
    uint16_t GetCursorState() const { return uint16_t(m_Flags & kCursorMask); }

    const std::string& GetName() const { return m_Name; }
    const std::string& GetParentName() const { return m_ParentName; }
    AnimationClip* GetClip() const { return m_Clip; }
    float GetWeight() const { return m_Weight; }
    float GetWrappedTime() const { return m_WrappedTime; }
    double GetTime() const { return m_Time; }
    float GetNormalizedTime() const { return float(m_Time / double(m_RangeEnd)); }
    void SetNormalizedTime(float value) { SetTime(double(m_RangeEnd * value)); }
    int32_t GetLayer() const { return m_Layer; }
    float GetSpeed() const { return m_Speed; }
    float GetNormalizedSpeed() const { return m_Speed / m_RangeEnd; }
    int32_t GetWrapMode() const { return m_WrapMode; }
    float GetStopTime() const { return m_StopTime; }
    float GetFadeLength() const { return m_FadeLength; }
    float GetFadeSpeed() const { return m_FadeSpeed; }
    float GetFadeTarget() const { return m_FadeTarget; }
    float GetRangeStart() const { return m_RangeStart; }
    float GetRangeEnd() const { return m_RangeEnd; }
    int32_t GetBlendMode() const { return m_BlendMode; }
    uint32_t GetDirtyBits() const { return m_DirtyBits; }
    void ClearDirtyBits() { m_DirtyBits = 0; }

private:
    friend class Animation;
    void UpdateStopTime();
    int32_t HalfCycle(double time) const;

public:
    // Per binding of the component: the clip's curve for it, or null.
    const void** m_Curves = nullptr;
    float m_Weight = 0.0f;
    float m_WrappedTime = 0.0f;
    double m_Time = 0.0;
    double m_LastUpdateTime = 0.0;
    int32_t m_Layer = 0;
    float m_Speed = 1.0f;
    float m_SyncedSpeed = 1.0f;
    float m_StopTime = 0.0f;
    float m_FadeLength = 0.0f;
    float m_FadeTarget = 0.0f;
    uint16_t m_Flags = 0;
    int32_t m_EventCursor = -1;
    uint32_t m_DirtyBits = 0;
    int32_t m_WrapMode = 0;
    int32_t m_BlendMode = 0;
    float m_FadeSpeed = 0.0f;
    float m_StopWrappedTime = 0.0f;
    float m_SavedWeight = 0.0f;
    float m_RangeStart = 0.0f;
    float m_RangeEnd = 0.0f;
    AnimationClip* m_Clip = nullptr;
    ClipUserNode m_ClipNode;
    std::string m_Name;
    std::string m_ParentName;
    AnimationStateScriptHandle m_ScriptHandle;
};
