#pragma once
// A short appearance animation on the component's own object: a colour fade
// (vertex colours when the object has a MeshFilter, else the mesh renderer's
// material colour), a scale pop with overshoot, or a scale pulse. A run
// starts whenever the component is enabled (OnEnable is Play), waits `delay`
// seconds of engine time, then advances by frame time; at its end it
// broadcasts kFinishedMessage when asked, calls onFinished and disables the
// component, deactivates the object, does both, or turns around (PingPong).
// Main thread only.
#include <cstdint>
#include <limits>

#include "Platform/ambrel/Script.h"
#include "Platform/corlib/Delegate.h"
#include "Scripts/VeltoEngine/Color.h"
#include "Scripts/VeltoEngine/Mesh.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Renderer.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
enum TransitionKind : int32_t
{
    kTransitionFade = 0,
    kTransitionPop = 1,
    kTransitionPulse = 2,
};

// How a finished run ends (scene data): scoped by the struct, plain ints as
// the stored field is.
struct TransitionEndAction
{
    enum : int32_t
    {
        Disable = 0,
        Deactivate = 1,
        DisableAndDeactivate = 2,
        PingPong = 3,
    };
};

class FadeSettings : public System::Object
{
public:
    VeltoEngine::Color fromColor{1.0f, 1.0f, 1.0f, 0.0f};
    VeltoEngine::Color toColor{1.0f, 1.0f, 1.0f, 1.0f};
    float speed = 1.5f;

    static void DescribeClass(ambrel::ClassBuilder<FadeSettings>& c);
};

class PopSettings : public System::Object
{
public:
    float from = 0.0f;
    float to = 1.0f;
    float speed = 2.0f;
    VeltoEngine::Vector3 baseScale{};

    static void DescribeClass(ambrel::ClassBuilder<PopSettings>& c);
};

class PulseSettings : public System::Object
{
public:
    float speed = 1.0f;
    VeltoEngine::Vector3 baseScale{};

    static void DescribeClass(ambrel::ClassBuilder<PulseSettings>& c);
};

class TransitionEffect;
using TransitionFinishedHandler = System::Action<Ref<TransitionEffect>>;

class TransitionEffect : public VeltoEngine::MonoBehaviour
{
public:
    // Broadcast to the object and its children at the end of a run.
    static constexpr const char* kFinishedMessage = "OnTransitionFinished";
    // Any progress of larger magnitude than 1 means "not playing".
    static constexpr float kIdleProgress = std::numeric_limits<float>::max();

    int32_t kind = kTransitionFade;
    float delay = 0.0f;
    bool reverse = false;
    int32_t endAction = TransitionEndAction::Disable;
    bool broadcastOnEnd = false;
    float startTime = -1.0f;
    float progress = kIdleProgress;
    Ref<VeltoEngine::MeshFilter> meshFilter;
    Ref<VeltoEngine::MeshRenderer> meshRenderer;
    Ref<VeltoEngine::Transform> cachedTransform;
    Ref<FadeSettings> fade;
    Ref<PopSettings> pop;
    Ref<PulseSettings> pulse;
    Ref<TransitionFinishedHandler> onFinished;

    void Ctor();
    void Awake();
    void OnEnable() { Play(); }
    void Play();
    void Update();
    // startTime 0 (a run begun at engine time 0) reads as not playing.
    bool get_IsPlaying() { return startTime > 0.0f && progress >= -1.0f && progress <= 1.0f; }
    // Yields once per frame while playing. Raises InvalidOperationException on
    // its first step for PingPong, whose runs never end.
    Ref<System::Collections::IEnumerator> WaitForEnd();

    // The frame at x in [0, 1] of the current kind.
    void ApplyFrame(float x);

    static void DescribeClass(ambrel::ClassBuilder<TransitionEffect>& c);

private:
    void EndRun();
    float CurrentSpeed();
};
} // namespace tovanix
