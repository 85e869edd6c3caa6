#pragma once
// Tweens of the UI library: value records that know their start and end,
// their length, whether they run on scaled or unscaled time and which event
// to feed with the interpolated value (colour fades of graphics, float fades
// of lists), and VeltoEngine.UI.TweenDriver, which runs at most one tween at
// a time as a coroutine of an owner behaviour. Starting a tween allocates its
// one coroutine object (and the event object the first time a listener is
// added). Main thread only.
#include <concepts>
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Platform/corlib/Exceptions.h"
#include "Scripts/UI/UIImage.h"
#include "Scripts/VeltoEngine/Color.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/Events.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Mathf.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Time.h"

namespace VeltoEngine::UI
{
// What the driver needs of a tween record.
template <typename T>
concept ITweenable = requires(T tween, float progress)
{
    tween.ApplyProgress(progress);
    {
        tween.HasTarget()
        } -> std::same_as<bool>;
    {
        tween.UsesUnscaledTime()
        } -> std::same_as<bool>;
    {
        tween.GetDurationSeconds()
        } -> std::same_as<float>;
};

enum class ColorTweenChannels : int32_t
{
    AllChannels = 0,
    // Red, green and blue change; alpha stays at the start colour's.
    ColourOnly = 1,
    // Alpha changes; red, green and blue stay at the start colour's.
    AlphaOnly = 2,
};

class ColorTweenEvent : public Events::VeltoEvent<Color>
{
public:
    VELTO_OWN_EVENT_TYPE;
    static void DescribeClass(ambrel::ClassBuilder<ColorTweenEvent>& c);
};

class FloatTweenEvent : public Events::VeltoEvent<float>
{
public:
    VELTO_OWN_EVENT_TYPE;
    static void DescribeClass(ambrel::ClassBuilder<FloatTweenEvent>& c);
};

struct ColorTween
{
    Ref<ColorTweenEvent> m_Target; // null until the first listener is added
    Color fromColor{0.0f, 0.0f, 0.0f, 0.0f};
    Color toColor{0.0f, 0.0f, 0.0f, 0.0f};
    ColorTweenChannels channels = ColorTweenChannels::AllChannels;
    float durationSeconds = 0.0f;
    bool unscaledTime = false;

    Color get_fromColor() const { return fromColor; }
    void set_fromColor(Color value) { fromColor = value; }
    Color get_toColor() const { return toColor; }
    void set_toColor(Color value) { toColor = value; }
    ColorTweenChannels get_channels() const { return channels; }
    void set_channels(ColorTweenChannels value) { channels = value; }
    float get_durationSeconds() const { return durationSeconds; }
    void set_durationSeconds(float value) { durationSeconds = value; }
    bool get_unscaledTime() const { return unscaledTime; }
    void set_unscaledTime(bool value) { unscaledTime = value; }

    // The colour at the progress (clamped to 0..1), raised on the target.
    void ApplyProgress(float progress);
    bool HasTarget() const { return m_Target.GetObject() != nullptr; }
    bool UsesUnscaledTime() const { return unscaledTime; }
    float GetDurationSeconds() const { return durationSeconds; }
    void AddChangeListener(Ref<Events::ListenerAction<Color>> listener);

    static void DescribeClass(ambrel::ClassBuilder<ColorTween>& c);
};

struct FloatTween
{
    Ref<FloatTweenEvent> m_Target;
    float fromValue = 0.0f;
    float toValue = 0.0f;
    float durationSeconds = 0.0f;
    bool unscaledTime = false;

    float get_fromValue() const { return fromValue; }
    void set_fromValue(float value) { fromValue = value; }
    float get_toValue() const { return toValue; }
    void set_toValue(float value) { toValue = value; }
    float get_durationSeconds() const { return durationSeconds; }
    void set_durationSeconds(float value) { durationSeconds = value; }
    bool get_unscaledTime() const { return unscaledTime; }
    void set_unscaledTime(bool value) { unscaledTime = value; }

    void ApplyProgress(float progress);
    bool HasTarget() const { return m_Target.GetObject() != nullptr; }
    bool UsesUnscaledTime() const { return unscaledTime; }
    float GetDurationSeconds() const { return durationSeconds; }
    void AddChangeListener(Ref<Events::ListenerAction<float>> listener);

    static void DescribeClass(ambrel::ClassBuilder<FloatTween>& c);
};

[[noreturn]] void RaiseTweenReset();
void WarnTweenOwnerMissing();

// One started tween: a copy of the record stepped once per frame. A duration
// of 0 (or less) applies the end value in the first step; a longer one
// applies progress 1 when the time is reached and once more on the next step.
template <ITweenable T>
class TweenCoroutine : public System::Object, public System::Collections::IEnumerator, public System::IDisposable
{
public:
    using GenericArguments = ambrel::TypeList<T>;
    static constexpr const char* kGenericImage = kUIImageName;
    static constexpr const char* kGenericNamespace = "VeltoEngine.UI";
    static constexpr const char* kGenericName = "TweenCoroutine`1";

    void Ctor(T record) { tween = record; }

    bool MoveNext() override
    {
        if (state == 0)
        {
            if (!tween.HasTarget())
            {
                state = -1;
                return false;
            }
            elapsed = 0.0f;
            state = 1;
        }
        if (state != 1)
            return false;
        const float duration = tween.GetDurationSeconds();
        if (elapsed < duration)
        {
            elapsed += tween.UsesUnscaledTime() ? Time::get_unscaledDeltaTime() : Time::get_deltaTime();
            progress = Mathf::ClampUnit(elapsed / duration);
            tween.ApplyProgress(progress);
            return true; // one frame
        }
        tween.ApplyProgress(1.0f);
        state = -1;
        return false;
    }
    Ref<System::Object> get_Current() override { return current; }
    void Reset() override { RaiseTweenReset(); }
    void Dispose() override
    {
        disposing = true;
        state = -1;
    }

    static void DescribeClass(ambrel::ClassBuilder<TweenCoroutine>& c)
    {
        constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
        c.template Parent<System::Object>()
            .Flags(ambrel::kTypeAttrSealed)
            .template Implements<System::Collections::IEnumerator>()
            .template Implements<System::IDisposable>()
            .Field("tween", &TweenCoroutine::tween, ambrel::kFieldPrivate)
            .Field("elapsed", &TweenCoroutine::elapsed, ambrel::kFieldPrivate)
            .Field("progress", &TweenCoroutine::progress, ambrel::kFieldPrivate)
            .Field("current", &TweenCoroutine::current, ambrel::kFieldPrivate)
            .Field("disposing", &TweenCoroutine::disposing, ambrel::kFieldPrivate)
            .Field("state", &TweenCoroutine::state, ambrel::kFieldPrivate)
            .template Constructor<&TweenCoroutine::Ctor>()
            .template Method<&TweenCoroutine::MoveNext>("MoveNext", kVirtual)
            .template Method<&TweenCoroutine::get_Current>("get_Current", kVirtual)
            .template Method<&TweenCoroutine::Reset>("Reset", kVirtual)
            .template Method<&TweenCoroutine::Dispose>("Dispose", kVirtual);
    }

    T tween{};
    float elapsed = 0.0f;
    float progress = 0.0f;
    Ref<System::Object> current; // always null: every step waits one frame
    bool disposing = false;
    int32_t state = 0; // 0 start, 1 running, -1 finished
};

template <ITweenable T>
class TweenDriver : public System::Object
{
public:
    using GenericArguments = ambrel::TypeList<T>;
    static constexpr const char* kGenericImage = kUIImageName;
    static constexpr const char* kGenericNamespace = "VeltoEngine.UI";
    static constexpr const char* kGenericName = "TweenDriver`1";
    using Routine = TweenCoroutine<T>;

    void Bind(Ref<MonoBehaviour> coroutineOwner) { owner = coroutineOwner; }

    void Play(T tween)
    {
        if (VeltoEngine::Object::AreEqual(Ref<VeltoEngine::Object>(owner), nullptr))
        {
            WarnTweenOwnerMissing();
            return;
        }
        // A running tween ends where it is, without its end value.
        Stop();
        if (!owner->get_gameObject()->get_activeInHierarchy())
        {
            tween.ApplyProgress(1.0f);
            return;
        }
        running = RunTween(tween);
        owner->StartCoroutineFromEnumerator(running);
    }

    void Stop()
    {
        if (running.GetObject() == nullptr)
            return;
        // A destroyed owner's coroutines are gone with it.
        if (VeltoEngine::Object::AreNotEqual(Ref<VeltoEngine::Object>(owner), nullptr))
            owner->StopCoroutineByEnumerator(running);
        running = nullptr;
    }

    static Ref<Routine> RunTween(T tween) { return New<Routine>(tween); }

    static void DescribeClass(ambrel::ClassBuilder<TweenDriver>& c)
    {
        c.template Parent<System::Object>()
            .Field("owner", &TweenDriver::owner, ambrel::kFieldPrivate)
            .Field("running", &TweenDriver::running, ambrel::kFieldPrivate)
            .template Method<&TweenDriver::Bind>("Bind")
            .template Method<&TweenDriver::Play>("Play")
            .template Method<&TweenDriver::Stop>("Stop")
            .template Method<&TweenDriver::RunTween>("RunTween", ambrel::kMethodPublic | ambrel::kMethodStatic);
    }

    Ref<MonoBehaviour> owner;
    Ref<Routine> running;
};

void DescribeTweenClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine::UI
