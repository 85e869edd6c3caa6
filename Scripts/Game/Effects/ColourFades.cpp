/*
 * Fades renderers and GUI quads by moving an alpha value over frame time and writing the whole
 * colour to the material or quad. The renderer faders keep an elapsed time within the current
 * phase, while the quad faders keep one position between 0 and duration that runs forwards or
 * backwards. Public calls only change the state and switch the component on; Update then does the
 * stepping, and faders switch themselves off once hidden. A change of direction keeps the current
 * alpha, so the fade turns round without a jump.
 */
#include "Scripts/Game/Effects/ColourFades.h"

#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/Renderer.h"
#include "Scripts/VeltoEngine/Time.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
using VeltoEngine::Color;

namespace
{
constexpr uint32_t kFadeRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;

// The renderer on the fader's own object and its material instance; the
// renderer is hidden and the fader waits disabled until it is played.
void TakeOwnRenderer(VeltoEngine::MonoBehaviour* self, Ref<VeltoEngine::Renderer>& renderer,
                     Ref<VeltoEngine::Material>& material)
{
    renderer = self->GetComponent<VeltoEngine::Renderer>();
    material = renderer->get_material();
    renderer->set_enabled(false);
    self->set_enabled(false);
}
} // namespace

// ---- FadeInOnce ----

void FadeInOnce::Awake()
{
    TakeOwnRenderer(this, targetRenderer, material);
}

// Hidden and disabled since Awake, the component gets its first Update only after this call. Alpha
// 0 is written at once so that the renderer does not appear in its old colour before that.
void FadeInOnce::Play()
{
    targetRenderer->set_enabled(true);
    set_enabled(true);
    color.a = 0.0f;
    material->set_color(color);
}

void FadeInOnce::Update()
{
    elapsed += VeltoEngine::Time::get_deltaTime();
    if (elapsed <= duration)
    {
        // With a duration of 2 s, 0.5 s elapsed gives alpha 0.25.
        color.a = elapsed / duration;
    }
    else
    {
        color.a = 1.0f;
        elapsed = 0.0f;
        // Only this component is destroyed, not its object, so the renderer stays enabled at full
        // alpha.
        VeltoEngine::Object::DestroyNoDelay(Ref<VeltoEngine::Object>(this));
    }
    material->set_color(color);
}

void FadeInOnce::DescribeClass(ambrel::ClassBuilder<FadeInOnce>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(FadeInOnce, duration)
        .VELTO_FIELD(FadeInOnce, elapsed, kFadeRunTime)
        .VELTO_FIELD(FadeInOnce, targetRenderer, kFadeRunTime)
        .VELTO_FIELD(FadeInOnce, material, kFadeRunTime)
        .VELTO_FIELD(FadeInOnce, color)
        .VELTO_METHOD(FadeInOnce, Play);
}

// ---- ColorFlash ----

void ColorFlash::Awake()
{
    TakeOwnRenderer(this, targetRenderer, material);
}

// Starts the flash, or prolongs one that is running. During the fade-in the call has no effect,
// because the full hold time is still to come.
void ColorFlash::Trigger()
{
    switch (state)
    {
    case kRendererFadeOut:
        // Converts the current alpha into the matching point of the fade-in. At alpha 0.3 with a
        // fadeInTime of 2 s, elapsed becomes 0.6 and the next step goes on from 0.3.
        elapsed = color.a * fadeInTime;
        state = kRendererFadeIn;
        break;
    case kRendererFadeShown:
        // Restarts the hold, so repeated triggers keep the flash at full alpha.
        elapsed = 0.0f;
        break;
    case kRendererFadeHidden:
        state = kRendererFadeIn;
        targetRenderer->set_enabled(true);
        set_enabled(true);
        break;
    default:
        break;
    }
}

void ColorFlash::Update()
{
    const float dt = VeltoEngine::Time::get_deltaTime();
    if (state == kRendererFadeIn)
    {
        elapsed += dt;
        if (elapsed <= fadeInTime)
        {
            color.a = elapsed / fadeInTime;
        }
        else
        {
            color.a = 1.0f;
            // Each phase counts from 0, so elapsed is cleared at every change; time beyond the end
            // of a phase is not carried over.
            elapsed = 0.0f;
            state = kRendererFadeShown;
        }
        material->set_color(color);
    }
    else if (state == kRendererFadeShown)
    {
        elapsed += dt;
        if (elapsed >= holdTime)
        {
            elapsed = 0.0f;
            state = kRendererFadeOut;
        }
    }
    else if (state == kRendererFadeOut)
    {
        elapsed += dt;
        if (elapsed <= fadeOutTime)
        {
            color.a = 1.0f - elapsed / fadeOutTime;
        }
        else
        {
            color.a = 0.0f;
            elapsed = 0.0f;
            state = kRendererFadeHidden;
            // Without the renderer and the component nothing is drawn or stepped until the next
            // Trigger. The write below still runs and leaves the material at alpha 0 for that next
            // start.
            targetRenderer->set_enabled(false);
            set_enabled(false);
        }
        material->set_color(color);
    }
}

void ColorFlash::DescribeClass(ambrel::ClassBuilder<ColorFlash>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(ColorFlash, fadeInTime)
        .VELTO_FIELD(ColorFlash, holdTime)
        .VELTO_FIELD(ColorFlash, fadeOutTime)
        .VELTO_FIELD(ColorFlash, elapsed, kFadeRunTime)
        .VELTO_FIELD(ColorFlash, state, kFadeRunTime)
        .VELTO_FIELD(ColorFlash, targetRenderer, kFadeRunTime)
        .VELTO_FIELD(ColorFlash, material, kFadeRunTime)
        .VELTO_FIELD(ColorFlash, color)
        .VELTO_METHOD(ColorFlash, Trigger);
}

// ---- RendererFade ----

void RendererFade::Awake()
{
    // Unlike the two faders above, this one works on a renderer named in its data, which may sit
    // on another object.
    material = targetRenderer->get_material();
    targetRenderer->set_enabled(false);
    material->set_color(color);
    set_enabled(false);
    autoHideTime = holdTime;
    // The fades read these copies, so UseAlternativeDurations can replace them without touching
    // the configured values.
    currentFadeIn = fadeInTime;
    currentFadeOut = fadeOutTime;
}

void RendererFade::Update()
{
    const float dt = VeltoEngine::Time::get_deltaTime();
    if (state == kRendererFadeIn)
    {
        elapsed += dt;
        if (elapsed <= currentFadeIn)
        {
            color.a = elapsed / currentFadeIn;
        }
        else
        {
            color.a = 1.0f;
            elapsed = 0.0f;
            state = kRendererFadeShown;
        }
        material->set_color(color);
    }
    else if (state == kRendererFadeShown)
    {
        // A negative autoHideTime means no automatic end: the renderer then stays shown until
        // Hide.
        if (autoHideTime >= 0.0f)
        {
            elapsed += dt;
            if (elapsed >= autoHideTime)
            {
                elapsed = 0.0f;
                state = kRendererFadeOut;
                // The limit counts for one showing only and is cleared once it has been used.
                autoHideTime = -1.0f;
            }
        }
    }
    else if (state == kRendererFadeOut)
    {
        elapsed += dt;
        if (elapsed <= currentFadeOut)
        {
            color.a = 1.0f - elapsed / currentFadeOut;
        }
        else
        {
            color.a = 0.0f;
            elapsed = 0.0f;
            state = kRendererFadeHidden;
            targetRenderer->set_enabled(false);
            set_enabled(false);
        }
        material->set_color(color);
    }
}

// Shows without a time limit: a limit left by an earlier ShowFor is cancelled whatever the state.
void RendererFade::Show()
{
    autoHideTime = -1.0f;
    switch (state)
    {
    case kRendererFadeOut:
        // The fade-in resumes at the alpha the fade-out had reached: alpha 0.5 and a fade-in of 3
        // s give 1.5 s elapsed.
        elapsed = color.a * currentFadeIn;
        state = kRendererFadeIn;
        break;
    case kRendererFadeShown:
        elapsed = 0.0f;
        break;
    case kRendererFadeHidden:
        state = kRendererFadeIn;
        targetRenderer->set_enabled(true);
        set_enabled(true);
        break;
    default:
        break;
    }
}

// The seconds count from full alpha, not from the call: with a fade-in of 0.5 s, ShowFor(2) on a
// hidden renderer starts the fade-out after about 2.5 s. On a renderer already shown the count
// starts again.
void RendererFade::ShowFor(float seconds)
{
    Show();
    // Has to follow Show, which resets the limit to -1.
    autoHideTime = seconds;
}

// Acts only while shown or fading in; a renderer that is hidden or already fading out is left as
// it is.
void RendererFade::Hide()
{
    if (state == kRendererFadeShown)
    {
        elapsed = 0.0f;
        state = kRendererFadeOut;
    }
    else if (state == kRendererFadeIn)
    {
        // The mirror of the step in Show: at alpha 0.25 with a fade-out of 2 s, elapsed becomes
        // 1.5, and 1 - 1.5 / 2 is again 0.25.
        elapsed = (1.0f - color.a) * currentFadeOut;
        state = kRendererFadeOut;
    }
}

// A fade counts as the state it is heading for, so a toggle in the middle of one reverses it.
void RendererFade::Toggle()
{
    if (state == kRendererFadeIn || state == kRendererFadeShown)
        Hide();
    else
        Show();
}

void RendererFade::UseAlternativeDurations()
{
    currentFadeIn = altFadeInTime;
    currentFadeOut = altFadeOutTime;
}

void RendererFade::DescribeClass(ambrel::ClassBuilder<RendererFade>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(RendererFade, holdTime)
        .VELTO_FIELD(RendererFade, fadeInTime)
        .VELTO_FIELD(RendererFade, fadeOutTime)
        .VELTO_FIELD(RendererFade, altFadeInTime)
        .VELTO_FIELD(RendererFade, altFadeOutTime)
        .VELTO_FIELD(RendererFade, targetRenderer)
        .VELTO_FIELD(RendererFade, elapsed, kFadeRunTime)
        .VELTO_FIELD(RendererFade, state, kFadeRunTime)
        .VELTO_FIELD(RendererFade, material, kFadeRunTime)
        .VELTO_FIELD(RendererFade, color)
        .VELTO_FIELD(RendererFade, autoHideTime, kFadeRunTime)
        .VELTO_FIELD(RendererFade, currentFadeIn, kFadeRunTime)
        .VELTO_FIELD(RendererFade, currentFadeOut, kFadeRunTime)
        .VELTO_METHOD(RendererFade, IsShown)
        .VELTO_METHOD(RendererFade, Show)
        .VELTO_METHOD(RendererFade, ShowFor)
        .VELTO_METHOD(RendererFade, Hide)
        .VELTO_METHOD(RendererFade, Toggle)
        .VELTO_METHOD(RendererFade, UseAlternativeDurations);
}

// ---- QuadFaderBase ----

void QuadFaderBase::SetAlphaAndApply(float alpha)
{
    color.a = alpha;
    Apply();
}

void QuadFaderBase::ApplyFadeAlpha()
{
    // Scales position to the element's own full alpha: with maxAlpha 0.8, position 0.5 and
    // duration 2, the alpha is 0.2.
    SetAlphaAndApply(maxAlpha * position / duration);
}

// Either mode also ends the Update calls. With another value the element stays active and is
// merely transparent.
void QuadFaderBase::RunHideMode()
{
    if (hideMode == kQuadHideDisablesComponent)
        set_enabled(false);
    else if (hideMode == kQuadHideDeactivatesObject)
        get_gameObject()->SetActive(false);
}

// The message is optional for the object's components: with no receiver it passes without an
// error.
void QuadFaderBase::SendFinished(const char* message)
{
    get_gameObject()->SendMessageWithOptions(Text(message), VeltoEngine::SendMessageOptions::DontRequireReceiver);
}

// The shown and hidden states fall to the default and cost no work even when the component is
// still enabled.
void QuadFaderBase::Update()
{
    const float dt = VeltoEngine::Time::get_deltaTime();
    switch (state)
    {
    case kQuadFadingIn:
        FadeInStep(dt);
        break;
    case kQuadFadingOut:
        FadeOutStep(dt);
        break;
    case kQuadWaiting:
        WaitStep(dt);
        break;
    default:
        break;
    }
}

// The finished message goes out before the alpha is computed: a receiver
// that starts another fade moves `position`, and the write that follows
// shows where that fade begins.
void QuadFaderBase::FadeInStep(float dt)
{
    position += dt;
    if (position >= duration)
    {
        position = duration;
        // The state is final before the message goes out, so a receiver that starts a fade-out
        // sets a new state that nothing here overwrites.
        state = kQuadShown;
        SendFinished(kFadeInFinished);
    }
    ApplyFadeAlpha();
}

void QuadFaderBase::FadeOutStep(float dt)
{
    position -= dt;
    if (position <= 0.0f)
    {
        position = 0.0f;
        state = kQuadHidden;
        // Hiding comes before the message. In the other order, a fade started by a receiver would
        // be switched off again right away.
        RunHideMode();
        SendFinished(kFadeOutFinished);
    }
    ApplyFadeAlpha();
}

void QuadFaderBase::WaitStep(float dt)
{
    // The timer begins at minus the delay and ends the wait at 0: a delay of 1.5 s starts at -1.5.
    // The fade itself starts moving with the following Update.
    delayTimer += dt;
    if (delayTimer < 0.0f)
        return;
    if (pendingFade == kQuadFadingOut)
        BeginFadeOut();
    else if (pendingFade == kQuadFadingIn)
        BeginFadeIn();
}

// Turns the fader towards shown or hidden from wherever it stands. A request for the direction
// already taken changes no state, and a fader waiting for a delayed fade ignores both requests.
void QuadFaderBase::SetVisibleState(bool visible)
{
    if (visible)
    {
        if (state == kQuadFadingOut)
        {
            // Position is kept, so the fade climbs back from the alpha it had reached.
            state = kQuadFadingIn;
        }
        else if (state == kQuadHidden)
        {
            // Position is not set here; FadeOutStep and HideNow leave it at 0 when they hide the
            // element. The alpha is written before the object is activated so that it appears
            // transparent.
            SetAlphaAndApply(0.0f);
            set_enabled(true);
            get_gameObject()->SetActive(true);
            state = kQuadFadingIn;
        }
        return;
    }
    if (state == kQuadFadingIn || state == kQuadShown)
    {
        state = kQuadFadingOut;
        // ShowNow leaves the fader disabled at full alpha: without this the
        // fade-out would never step and the element would stay shown.
        set_enabled(true);
    }
}

// Whatever the fader was doing is dropped: the element turns transparent at once and waits.
void QuadFaderBase::FadeInAfter(float delay)
{
    position = 0.0f;
    SetAlphaAndApply(0.0f);
    delayTimer = -delay;
    state = kQuadWaiting;
    pendingFade = kQuadFadingIn;
    // The wait is counted in Update, so the component and its object must both be on although
    // nothing is visible yet.
    set_enabled(true);
    get_gameObject()->SetActive(true);
}

void QuadFaderBase::FadeOutAfter(float delay)
{
    // The fade-out runs position down from duration, so it is put at the top before the wait.
    position = duration;
    SetAlphaAndApply(1.0f);
    delayTimer = -delay;
    state = kQuadWaiting;
    pendingFade = kQuadFadingOut;
    set_enabled(true);
    get_gameObject()->SetActive(true);
}

// From hidden or shown the fade starts over at 0. From a wait or a running fade it goes on from
// the current position; after FadeInAfter that is already 0.
void QuadFaderBase::BeginFadeIn()
{
    if (state == kQuadHidden || state == kQuadShown)
    {
        position = 0.0f;
        SetAlphaAndApply(0.0f);
    }
    state = kQuadFadingIn;
    get_gameObject()->SetActive(true);
    set_enabled(true);
}

void QuadFaderBase::BeginFadeOut()
{
    // Only a hidden element needs position moved to the top. A shown one is there already, and a
    // running fade-in turns round where it is.
    if (state == kQuadHidden)
    {
        position = duration;
        SetAlphaAndApply(1.0f);
    }
    state = kQuadFadingOut;
    get_gameObject()->SetActive(true);
    set_enabled(true);
}

// Ends any fade or wait at once. Unlike a completed fade-out, it sends no finished message.
void QuadFaderBase::HideNow()
{
    state = kQuadHidden;
    position = 0.0f;
    SetAlphaAndApply(0.0f);
    RunHideMode();
}

void QuadFaderBase::ShowNow()
{
    state = kQuadShown;
    position = duration;
    SetAlphaAndApply(1.0f);
    // Nothing is left to step. The calls that start a fade from the shown state enable the
    // component again.
    set_enabled(false);
    get_gameObject()->SetActive(true);
}

void QuadFaderBase::DescribeClass(ambrel::ClassBuilder<QuadFaderBase>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .Flags(ambrel::kTypeAttrPublic | ambrel::kTypeAttrAbstract)
        .VELTO_FIELD(QuadFaderBase, duration)
        .VELTO_FIELD(QuadFaderBase, hideMode)
        .VELTO_FIELD(QuadFaderBase, state, kFadeRunTime)
        .VELTO_FIELD(QuadFaderBase, pendingFade, kFadeRunTime)
        .VELTO_FIELD(QuadFaderBase, position, kFadeRunTime)
        .VELTO_FIELD(QuadFaderBase, delayTimer, kFadeRunTime)
        .VELTO_FIELD(QuadFaderBase, maxAlpha, kFadeRunTime)
        .VELTO_FIELD(QuadFaderBase, color)
        .VELTO_METHOD(QuadFaderBase, FadeInAfter)
        .VELTO_METHOD(QuadFaderBase, FadeOutAfter)
        .VELTO_METHOD(QuadFaderBase, BeginFadeIn)
        .VELTO_METHOD(QuadFaderBase, BeginFadeOut)
        .VELTO_METHOD(QuadFaderBase, HideNow)
        .VELTO_METHOD(QuadFaderBase, ShowNow);
}

// ---- QuadFade ----

void QuadFade::Awake()
{
    // The configured alpha becomes the ceiling of the fades. It has to be read before the first
    // fade, because SetAlphaAndApply overwrites color.a.
    maxAlpha = color.a;
    quad = GetComponent<FastGUITextureC>();
}

void QuadFade::Apply()
{
    quad->SetColor(color.r, color.g, color.b, color.a);
}

void QuadFade::DescribeClass(ambrel::ClassBuilder<QuadFade>& c)
{
    c.Parent<QuadFaderBase>()
        .VELTO_FIELD(QuadFade, quad, kFadeRunTime)
        .VELTO_METHOD(QuadFade, IsHidden)
        .VELTO_METHOD(QuadFade, SetVisible);
}

// ---- QuadFadeVisible ----

void QuadFadeVisible::Awake()
{
    maxAlpha = color.a;
    quad = GetComponent<FastGUITextureC>();
    // SetVisibleState starts a fade-out without setting position, so it begins at the top here; at
    // 0 the first fade-out would end on its first step.
    position = duration;
}

// The second argument is ignored: the change is always a fade, never immediate.
void QuadFadeVisible::SetVisible(bool visible, bool)
{
    SetVisibleState(visible);
}

void QuadFadeVisible::Apply()
{
    quad->SetColor(color.r, color.g, color.b, color.a);
}

void QuadFadeVisible::DescribeClass(ambrel::ClassBuilder<QuadFadeVisible>& c)
{
    c.Parent<QuadFaderBase>()
        .VELTO_FIELD(QuadFadeVisible, quad, kFadeRunTime)
        .VELTO_METHOD(QuadFadeVisible, IsShowing)
        .VELTO_METHOD(QuadFadeVisible, SetVisible);
}

// ---- QuadGroupFade ----

void QuadGroupFade::Awake()
{
    maxAlpha = color.a;
    // A missing child stays null here and raises at the first write.
    Ref<VeltoEngine::Transform> child = get_transform()->Find(Text(kChildName));
    // The reference is tested before its object is read, so a missing child does not stop Awake.
    childObject = child.GetObject() != nullptr ? child->get_gameObject() : nullptr;
}

void QuadGroupFade::Apply()
{
    // The child's renderer and the quads take the same colour, which keeps the group at one alpha.
    // The child is written first, so if it is missing no quad is changed.
    childObject->GetComponent<VeltoEngine::Renderer>()->get_material()->set_color(color);
    const int32_t count = quads->Count();
    for (int32_t i = 0; i < count; ++i)
        (*quads)[i]->SetColor(color.r, color.g, color.b, color.a);
}

void QuadGroupFade::DescribeClass(ambrel::ClassBuilder<QuadGroupFade>& c)
{
    c.Parent<QuadFaderBase>()
        .VELTO_FIELD(QuadGroupFade, quads)
        .VELTO_FIELD(QuadGroupFade, childObject, kFadeRunTime)
        .VELTO_METHOD(QuadGroupFade, IsHidden)
        .VELTO_METHOD(QuadGroupFade, SetVisible);
}
} // namespace tovanix
