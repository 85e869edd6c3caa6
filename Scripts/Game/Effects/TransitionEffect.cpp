/*
 * Plays a fade, pop or pulse as a function of one signed progress value. Play stamps the start
 * time and puts progress just above or below zero; Update moves it away from zero by frame time
 * and CurrentSpeed, and hands ApplyFrame a position from 0 to 1. Positive progress runs forward
 * and is itself the position; negative progress runs backward at position progress + 1. Passing a
 * magnitude of 1 ends the run through EndRun. Ctor creates the settings that Awake fills, and
 * Awake must precede Play, whose first frame uses the cached components.
 */
#include "Scripts/Game/Effects/TransitionEffect.h"

#include <cmath>
#include <string>

#include "Platform/corlib/Coroutine.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Mathf.h"
#include "Scripts/VeltoEngine/Time.h"

namespace tovanix
{
namespace
{
using VeltoEngine::Color;
using VeltoEngine::Vector3;

// The single-precision pi the curves are defined with.
constexpr float kTransitionPi = 3.1415927f;

float TransitionLerp(float from, float to, float t)
{
    return VeltoEngine::Mathf::LerpClamped(from, to, t);
}
} // namespace

void FadeSettings::DescribeClass(ambrel::ClassBuilder<FadeSettings>& c)
{
    c.VELTO_FIELD(FadeSettings, fromColor).VELTO_FIELD(FadeSettings, toColor).VELTO_FIELD(FadeSettings, speed);
}

void PopSettings::DescribeClass(ambrel::ClassBuilder<PopSettings>& c)
{
    c.VELTO_FIELD(PopSettings, from)
        .VELTO_FIELD(PopSettings, to)
        .VELTO_FIELD(PopSettings, speed)
        .VELTO_FIELD(PopSettings, baseScale);
}

void PulseSettings::DescribeClass(ambrel::ClassBuilder<PulseSettings>& c)
{
    c.VELTO_FIELD(PulseSettings, speed).VELTO_FIELD(PulseSettings, baseScale);
}

void TransitionEffect::Ctor()
{
    fade = New<FadeSettings>();
    pop = New<PopSettings>();
    pulse = New<PulseSettings>();
}

void TransitionEffect::Awake()
{
    meshRenderer = GetComponent<VeltoEngine::MeshRenderer>();
    cachedTransform = get_transform();
    meshFilter = GetComponent<VeltoEngine::MeshFilter>();
    // Awake owns the settings' values: scene data does not tune them.
    fade->fromColor = Color(1.0f, 1.0f, 1.0f, 0.0f);
    fade->toColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
    fade->speed = 1.5f;
    // Taken once, before any frame has changed the scale. Reading it in Play instead would let a
    // run that was cut short leave its shrunken scale as the new base.
    const Vector3 scale = cachedTransform->get_localScale();
    pop->from = 0.0f;
    pop->to = 1.0f;
    pop->speed = 2.0f;
    pop->baseScale = scale;
    pulse->speed = 1.0f;
    pulse->baseScale = scale;
}

void TransitionEffect::Play()
{
    startTime = VeltoEngine::Time::get_time();
    if (reverse)
    {
        // The sign carries the direction, and Update treats zero as forward, so a reverse run has
        // to start strictly below zero. -0.001 corresponds to position 0.999, the frame drawn
        // next.
        progress = -0.001f;
        ApplyFrame(0.999f);
    }
    else
    {
        progress = 0.001f;
        // Drawn at once, so the object already shows its starting look while the delay runs.
        ApplyFrame(0.0f);
    }
}

float TransitionEffect::CurrentSpeed()
{
    switch (kind)
    {
    case kTransitionFade:
        return fade->speed;
    case kTransitionPop:
        return pop->speed;
    case kTransitionPulse:
        return pulse->speed;
    default:
        // An unknown kind gets speed 0: progress stays where Play put it and the run does not
        // reach its end.
        return 0.0f;
    }
}

void TransitionEffect::Update()
{
    // Covers both the idle value and a finished run, whose progress is left beyond 1. Exactly 1 or
    // -1 still counts as running and takes one more step.
    if (std::fabs(progress) > 1.0f)
        return;
    if (VeltoEngine::Time::get_time() - startTime - delay < 0.0f)
        return;
    const float previous = progress;
    const float step = VeltoEngine::Time::get_deltaTime() * CurrentSpeed();
    if (previous >= 0.0f)
    {
        // The frame drawn is the position before the step: at speed 2 and a 0.1 s frame, 0.4
        // advances to 0.6 while 0.4 is shown. The first frame after the delay therefore continues
        // from the starting look.
        progress = previous + step;
        if (progress > 1.0f)
        {
            // EndRun comes before the closing frame, so that frame is drawn with whatever kind and
            // settings the callbacks left.
            EndRun();
            ApplyFrame(1.0f);
        }
        else
            ApplyFrame(previous);
    }
    else
    {
        progress = previous - step;
        if (progress < -1.0f)
        {
            EndRun();
            ApplyFrame(0.0f);
        }
        else
            ApplyFrame(previous + 1.0f);
    }
}

void TransitionEffect::EndRun()
{
    if (broadcastOnEnd)
        get_gameObject()->BroadcastMessage(Text(kFinishedMessage), nullptr,
                                           VeltoEngine::SendMessageOptions::RequireReceiver);
    // The callback may replay, retune or destroy this effect: what follows
    // reads the fields again.
    if (Ref<TransitionFinishedHandler> finished = onFinished; finished.GetObject() != nullptr)
        finished->Invoke(Ref<TransitionEffect>(this));
    switch (endAction)
    {
    case TransitionEndAction::Disable:
        set_enabled(false);
        break;
    case TransitionEndAction::Deactivate:
        get_gameObject()->SetActive(false);
        break;
    case TransitionEndAction::DisableAndDeactivate:
        set_enabled(false);
        get_gameObject()->SetActive(false);
        break;
    case TransitionEndAction::PingPong:
        // Flips the direction and keeps the overshoot: 1.05 becomes -0.05, which is position 0.95
        // going back, and -1.05 becomes 0.05. If a callback has called Play, progress is near zero
        // and neither test matches. startTime is untouched, so the delay is not repeated at each
        // turn.
        if (progress > 1.0f)
            progress = 1.0f - progress;
        else if (progress < -1.0f)
            progress = -1.0f - progress;
        break;
    default:
        break;
    }
}

void TransitionEffect::ApplyFrame(float x)
{
    switch (kind)
    {
    case kTransitionFade:
    {
        // A quarter sine wave, quick at first and easing out: with Awake's colours, x = 0.5 gives
        // an alpha of about 0.707.
        const Color c = Color::LerpClamped(fade->fromColor, fade->toColor, std::sin(x * kTransitionPi / 2.0f));
        // The MeshFilter wins when both components exist; the material colour is then left alone.
        if (VeltoEngine::Object::Exists(meshFilter))
        {
            Ref<VeltoEngine::Mesh> mesh = meshFilter->get_mesh();
            Ref<Array<Color>> colours = mesh->get_colors();
            for (Color& colour : *colours)
                colour = c;
            mesh->set_colors(colours);
        }
        else if (VeltoEngine::Object::Exists(meshRenderer))
            meshRenderer->get_material()->set_color(c);
        else
        {
            const std::string message = Utf8(get_gameObject()->get_name()) +
                                        ": TransitionEffect fades vertex colours of a MeshFilter or the material "
                                        "of a MeshRenderer, and the object has neither";
            Raise<System::InvalidOperationException>(message.c_str());
        }
        break;
    }
    case kTransitionPop:
    {
        const bool pingPong = endAction == TransitionEndAction::PingPong;
        // With Awake's range of 0 to 1, the one-way pop peaks at 1.298 times the base scale at x =
        // 2/3, where the sine reaches 1, then falls to about 0.918 just before x = 1, where the
        // branch below sets the full size. PingPong uses a plain quarter wave that peaks at 1, so
        // the scale does not jump where the direction turns.
        const float k = pingPong ? 1.0f : 1.5f;
        const float m = pingPong ? 1.0f : 1.298f;
        if (x < 1.0f)
            cachedTransform->set_localScale(
                pop->baseScale * (m * TransitionLerp(pop->from, pop->to, std::sin(k * x * kTransitionPi / 2.0f))));
        else
            cachedTransform->set_localScale(pop->baseScale * pop->to);
        break;
    }
    case kTransitionPulse:
        // Half a sine wave: the scale starts at the low end, peaks at x = 0.5 and is back at the
        // low end at x = 1.
        cachedTransform->set_localScale(pop->baseScale *
                                        TransitionLerp(pop->from, pop->to, std::sin(x * kTransitionPi)));
        break;
    default:
        break;
    }
}

Ref<System::Collections::IEnumerator> TransitionEffect::WaitForEnd()
{
    if (endAction == TransitionEndAction::PingPong)
        Raise<System::InvalidOperationException>(
            "TransitionEffect: a ping-pong transition never ends, nothing to wait for");
    // Reads the live fields each frame, so a Play called before the wait resumes keeps it waiting
    // for the new run as well.
    while (get_IsPlaying())
        co_yield nullptr;
}

void TransitionEffect::DescribeClass(ambrel::ClassBuilder<TransitionEffect>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .Constructor<&TransitionEffect::Ctor>()
        .VELTO_FIELD(TransitionEffect, kind)
        .VELTO_FIELD(TransitionEffect, delay)
        .VELTO_FIELD(TransitionEffect, reverse)
        .VELTO_FIELD(TransitionEffect, endAction)
        .VELTO_FIELD(TransitionEffect, broadcastOnEnd)
        .VELTO_FIELD(TransitionEffect, startTime, kRunTime)
        .VELTO_FIELD(TransitionEffect, progress, kRunTime)
        .VELTO_FIELD(TransitionEffect, meshFilter, kRunTime)
        .VELTO_FIELD(TransitionEffect, meshRenderer, kRunTime)
        .VELTO_FIELD(TransitionEffect, cachedTransform, kRunTime)
        .VELTO_FIELD(TransitionEffect, fade)
        .VELTO_FIELD(TransitionEffect, pop)
        .VELTO_FIELD(TransitionEffect, pulse)
        .VELTO_FIELD(TransitionEffect, onFinished, kRunTime)
        .VELTO_METHOD(TransitionEffect, Play)
        .VELTO_METHOD(TransitionEffect, get_IsPlaying)
        .VELTO_METHOD(TransitionEffect, WaitForEnd);
}
} // namespace tovanix
