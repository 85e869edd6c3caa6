#pragma once
// Components that animate their own object's local scale: show and hide
// along curves (ScaleObjFromZero), a linear grow or shrink on game time that
// can be saved and restored (ScaleObjGrow, ScaleObjToZero), a grow-wobble-
// shrink cycle (ScaleShake) and a shrink that ends in an action
// (ShrinkAndDestroy). Frame-timed ones read Time.deltaTime, game-timed ones
// the game clock's step delta (0 while paused).
#include <cstdint>

#include "Platform/ambrel/Script.h"
#include "Platform/corlib/Delegate.h"
#include "Scripts/VeltoEngine/AnimationCurve.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
// What a finished hide or shrink does (scene data; other values do nothing).
// The values are scoped by the struct but stay plain ints, as the stored
// field is.
struct ScaleEndAction
{
    enum : int32_t
    {
        None = 0,
        DisableComponent = 1,
        DestroyObject = 2,
        DeactivateObject = 3,
    };
};

enum ScaleShowState : int32_t
{
    kScaleHidden = 0,
    kScaleHiding = 1,
    kScaleShown = 2,
    kScaleShowing = 3,
};

enum ScaleShakeState : int32_t
{
    kShakeIdle = 0,
    kShakeGrowing = 1,
    kShakeShaking = 2,
    kShakeShrinking = 3,
    kShakeShown = 4,
};

using ScaleShakeHandler = System::Action<>;

class ScaleObjFromZero : public VeltoEngine::MonoBehaviour
{
public:
    Ref<VeltoEngine::AnimationCurve> curveIn;
    Ref<VeltoEngine::AnimationCurve> curveOut;
    float durationIn = 0.5f;
    float durationOut = 0.5f;
    int32_t startState = kScaleHidden;
    int32_t endAction = ScaleEndAction::None;
    Ref<VeltoEngine::Transform> cachedTransform;
    VeltoEngine::Vector3 fullScale{};
    int32_t state = kScaleHidden;
    float timer = 0.0f;

    void Awake();
    void Update();
    void SetShown(bool show);
    void HideImmediately();

    static void DescribeClass(ambrel::ClassBuilder<ScaleObjFromZero>& c);
};

class ScaleObjGrow : public VeltoEngine::MonoBehaviour
{
public:
    float duration = 1.0f;
    bool scaleEnabled = false;
    VeltoEngine::Vector3 targetScale{};
    VeltoEngine::Vector3 scaleRate{};
    bool valueEnabled = false;
    float target = 1.0f;
    float valueRate = 0.0f;
    float Value = 0.0f;
    float remaining = 0.0f;
    bool restored = false;
    Ref<VeltoEngine::Transform> cachedTransform;
    Ref<System::Action<>> stepHandler;

    void Start();
    void OnDestroy();
    void OnGameStep();
    void Advance(float dt);
    void Restart();
    void CopySettingsFrom(Ref<ScaleObjGrow> other);
    void SaveState(Ref<System::String> prefix);
    void LoadState(Ref<System::String> prefix);
    float get_Value() { return Value; }
    void set_Value(float value) { Value = value; }

    static void DescribeClass(ambrel::ClassBuilder<ScaleObjGrow>& c);

private:
    // The spawning code configures and advances a new component before its
    // Start: the transform is taken on first use.
    Ref<VeltoEngine::Transform> OwnTransform();
};

class ScaleObjToZero : public VeltoEngine::MonoBehaviour
{
public:
    bool scaleEnabled = true;
    float duration = 0.0f;
    bool valueEnabled = false;
    float startValue = 1.0f;
    float valueRate = 0.0f;
    float Value = 0.0f;
    VeltoEngine::Vector3 scaleRate{};
    float remaining = 0.0f;
    Ref<VeltoEngine::Transform> cachedTransform;

    void Start();
    void Update();
    void Recalculate();
    void SaveState(Ref<System::String> prefix);
    void LoadState(Ref<System::String> prefix);
    float get_Value() { return Value; }
    void set_Value(float value) { Value = value; }

    static void DescribeClass(ambrel::ClassBuilder<ScaleObjToZero>& c);
};

class ScaleShake : public VeltoEngine::MonoBehaviour
{
public:
    float amplitude = 0.5f;
    float growTime = 0.1f;
    float targetScale = 1.0f;
    float startScale = 0.0f;
    float shakeDuration = 1.0f;
    Ref<ScaleShakeHandler> onHidden;
    float rate = 0.0f;
    float frequency = 2.0f;
    float currentAmplitude = 0.0f;
    float shakeTime = 0.0f;
    float current = 0.0f;
    int32_t state = kShakeIdle;
    VeltoEngine::Vector3 scaleVector{};
    bool resetOnStart = true;

    void Start();
    void Update();
    void Show();
    void Hide();
    void SkipToShown();
    void ResetState();
    void Configure(int32_t growTimeWhole, float newAmplitude, float ignored, float newTargetScale,
                   float newShakeDuration);
    void ApplyScale();
    int32_t get_State() { return state; }
    float get_Amplitude() { return amplitude; }
    void set_Amplitude(float value) { amplitude = value; }
    float get_ShakeDuration() { return shakeDuration; }
    void set_ShakeDuration(float value) { shakeDuration = value; }
    bool get_ResetOnStart() { return resetOnStart; }
    void set_ResetOnStart(bool value) { resetOnStart = value; }
    float get_GrowTime() { return growTime; }
    void set_GrowTime(float value);
    float get_TargetScale() { return targetScale; }
    void set_TargetScale(float value);
    float get_StartScale() { return startScale; }
    void set_StartScale(float value);
    float get_Current() { return current; }
    VeltoEngine::Vector3 get_CurrentScaleVector() { return VeltoEngine::Vector3(1.0f, 1.0f, 1.0f) * current; }
    VeltoEngine::Vector3 get_TargetScaleVector() { return VeltoEngine::Vector3(1.0f, 1.0f, 1.0f) * targetScale; }

    static void DescribeClass(ambrel::ClassBuilder<ScaleShake>& c);

private:
    void RecomputeRate() { rate = (targetScale - startScale) / growTime; }
};

class ShrinkAndDestroy : public VeltoEngine::MonoBehaviour
{
public:
    float duration = 0.5f;
    int32_t endAction = ScaleEndAction::None;
    VeltoEngine::Vector3 rate{};
    Ref<VeltoEngine::Transform> cachedTransform;
    float remaining = 0.0f;

    void Awake();
    void Start();
    void Update();

    static void DescribeClass(ambrel::ClassBuilder<ShrinkAndDestroy>& c);
};
} // namespace tovanix
