/*
 * Runs a looping alpha pulse as a small state machine: Update passes the frame time to the step
 * method of the current state, and that step advances a timer shared by all phases and moves to
 * the next state when its phase is over. The fades change only the alpha of one colour, which
 * WriteColour copies to the material. Awake has to run first, because it fetches the renderer and
 * material the rest relies on. A second, one-shot component hides its object on certain devices.
 */
#include "Scripts/Game/Flow/AlphaBlinker.h"

#include "Scripts/Game/Flow/GameTexts.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Input.h"
#include "Scripts/VeltoEngine/Time.h"

namespace tovanix
{
void AlphaBlinker::Awake()
{
    blinkRenderer = GetComponent<VeltoEngine::Renderer>();
    material = blinkRenderer->get_material();
    blinkRenderer->set_enabled(startVisible);
    set_enabled(startVisible);
    if (startVisible)
        state = kFadingIn;
    // Alpha zero is written at once, so a blinker that starts visible fades in from nothing.
    colour.a = 0.0f;
    WriteColour();
}

void AlphaBlinker::Restart()
{
    // With startVisible off the current state is kept; only the alpha and the phase time are
    // reset.
    if (startVisible)
        state = kFadingIn;
    colour.a = 0.0f;
    WriteColour();
    timer = 0.0f;
}

void AlphaBlinker::Show()
{
    // Works from idle only, so repeated calls do not disturb a running pulse.
    if (state != kIdle)
        return;
    state = kFadingIn;
    blinkRenderer->set_enabled(true);
    set_enabled(true);
}

void AlphaBlinker::Update()
{
    const float dt = VeltoEngine::Time::get_deltaTime();
    switch (state)
    {
    case kFadingIn:
        StepFadeIn(dt);
        break;
    case kHolding:
        StepHold(dt);
        break;
    case kFadingOut:
        StepFadeOut(dt);
        break;
    default:
        break;
    }
}

void AlphaBlinker::StepFadeIn(float dt)
{
    timer += dt;
    if (timer <= fadeInTime)
    {
        // With fadeInTime 0.5, a timer of 0.2 gives alpha 0.4.
        colour.a = timer / fadeInTime;
    }
    else
    {
        // The time past the end of the fade is dropped.
        timer = 0.0f;
        state = kHolding;
        colour.a = 1.0f;
    }
    WriteColour();
}

void AlphaBlinker::StepHold(float dt)
{
    // No colour write is needed here: the fade-in left alpha at 1.
    timer += dt;
    if (timer >= holdTime)
    {
        timer = 0.0f;
        state = kFadingOut;
    }
}

void AlphaBlinker::StepFadeOut(float dt)
{
    timer += dt;
    if (timer <= fadeOutTime)
    {
        // Mirrors the fade-in: with fadeOutTime 0.5, a timer of 0.2 gives alpha 0.6.
        colour.a = 1.0f - timer / fadeOutTime;
    }
    else
    {
        timer = 0.0f;
        state = kFadingIn;
        colour.a = 0.0f;
    }
    WriteColour();
}

void AlphaBlinker::WriteColour()
{
    material->SetColor(Text(texts::kBlinkColorProperty), colour);
}

void AlphaBlinker::DescribeClass(ambrel::ClassBuilder<AlphaBlinker>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(AlphaBlinker, fadeInTime)
        .VELTO_FIELD(AlphaBlinker, holdTime)
        .VELTO_FIELD(AlphaBlinker, fadeOutTime)
        .VELTO_FIELD(AlphaBlinker, startVisible)
        .VELTO_FIELD(AlphaBlinker, timer, kRunTime)
        .VELTO_FIELD(AlphaBlinker, state, kRunTime)
        .VELTO_FIELD(AlphaBlinker, blinkRenderer, kRunTime)
        .VELTO_FIELD(AlphaBlinker, material, kRunTime)
        .VELTO_FIELD(AlphaBlinker, colour, kRunTime)
        .VELTO_METHOD(AlphaBlinker, Restart)
        .VELTO_METHOD(AlphaBlinker, Show);
}

void LegacyDeviceHider::Start()
{
    if (HidesOn(VeltoEngine::iOS::Device::get_generation()))
        get_gameObject()->SetActive(false);
}

void LegacyDeviceHider::DescribeClass(ambrel::ClassBuilder<LegacyDeviceHider>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>();
}
} // namespace tovanix
