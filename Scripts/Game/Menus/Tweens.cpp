/*
 * Turns a timer in seconds into a progress value and writes it to material alpha, position or
 * scale. A command such as Show mainly picks the next state; the per-frame Update then moves the
 * timer up or down, applies timer / duration, and on the finishing step clamps the timer, applies
 * the end value, changes the state and raises the event. SetImmediate writes the same end states
 * in one go without an event. Timer and state must agree at rest (Hidden with 0, Shown with
 * duration), because the next run starts from whatever the timer holds. Subclasses vary the motion
 * by overriding Apply or the steps, and the curve must be applied in just one of those two places.
 */
#include "Scripts/Game/Menus/Tweens.h"

#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Input.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/Renderer.h"
#include "Scripts/VeltoEngine/Time.h"

namespace tovanix
{
using VeltoEngine::Vector3;

namespace
{
// Run-time fields are described as not serialized, so that state, timer and cached references
// start fresh and are rebuilt by the start-up code.
constexpr uint32_t kTweenRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
constexpr uint32_t kTweenVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;

// The shared reversal rule: a show turns a hidden or hiding run around, a
// hide turns a showing or shown one; the timer is kept either way.
int32_t TweenNextState(int32_t state, bool show)
{
    // A command that matches where the run is already heading returns the state unchanged:
    // Show(true) on a Shown tween starts no new run and so raises no second onShown.
    if (show)
        return state == TweenState::Hidden || state == TweenState::Hiding ? TweenState::Showing : state;
    return state == TweenState::Showing || state == TweenState::Shown ? TweenState::Hiding : state;
}
} // namespace

// ---- TweenBase ----

void TweenBase::Prepare()
{
    // Tweens with nothing to reset override this with an empty body, which keeps a Prepare call on
    // them silent.
    VeltoEngine::Debug::LogAsMessage(Ref<System::Object>(Text("TweenBase::Prepare is not overridden by this tween")));
}

void TweenBase::RaiseShown()
{
    // The local reference keeps this call on the handlers it read, even if a listener reassigns
    // onShown while it runs. With no listeners the reference is null and nothing is invoked.
    Ref<TweenHandler> handlers = onShown;
    if (handlers.GetObject() != nullptr)
        handlers->Invoke();
}

void TweenBase::RaiseHidden()
{
    Ref<TweenHandler> handlers = onHidden;
    if (handlers.GetObject() != nullptr)
        handlers->Invoke();
}

void TweenBase::SetObjectActive(bool active)
{
    get_gameObject()->SetActive(active);
}

void TweenBase::DescribeClass(ambrel::ClassBuilder<TweenBase>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(TweenBase, onShown, kTweenRunTime)
        .VELTO_FIELD(TweenBase, onHidden, kTweenRunTime)
        .VELTO_METHOD(TweenBase, IsVisible, kTweenVirtual)
        .VELTO_METHOD(TweenBase, Show, kTweenVirtual)
        .VELTO_METHOD(TweenBase, IsShown, kTweenVirtual)
        .VELTO_METHOD(TweenBase, Prepare, kTweenVirtual);
}

// ---- AlphaTween ----

void AlphaTween::Start()
{
    // A null renderer list counts as empty: the arrays get length 0 and every later Apply loops
    // over nothing, while state and events still work.
    const int32_t count = renderers.GetObject() != nullptr ? renderers->get_Length() : 0;
    materials = Array<VeltoEngine::Material>::New(count);
    baseColors = Array<VeltoEngine::Color>::New(count);
    colorId = VeltoEngine::Shader::PropertyToID(Text("_Color"));
    for (int32_t i = 0; i < count; ++i)
    {
        Ref<VeltoEngine::Material> material = (*renderers)[i]->get_material();
        (*materials)[i] = material;
        (*baseColors)[i] = material->GetColor(colorId);
    }
    // Has to come last, since it calls Apply, which reads the materials, colours and property id
    // gathered above.
    SetImmediate(!startHidden);
}

void AlphaTween::Update()
{
    switch (state)
    {
    case TweenState::Showing:
        timer += VeltoEngine::Time::get_deltaTime();
        // With duration 0.5 and timer 0.2 the progress is 0.4. A duration of 0 never reaches the
        // division, because the comparison fails first and the show finishes in its first step.
        if (timer < duration)
        {
            Apply(timer / duration);
            return;
        }
        // Drops the overshoot of the last frame: 0.48 plus a 0.1 frame gives 0.58, which goes back
        // to 0.5, so a later hide takes exactly the full duration.
        timer = duration;
        Apply(1.0f);
        // Set before the event so that a listener calling Show(false) finds Shown and turns it
        // into Hiding; with Showing written afterwards or the order swapped, its command would be
        // overwritten.
        state = TweenState::Shown;
        RaiseShown();
        return;
    case TweenState::Hiding:
        timer -= VeltoEngine::Time::get_deltaTime();
        if (timer > 0.0f)
        {
            Apply(timer / duration);
            return;
        }
        timer = 0.0f;
        Apply(0.0f);
        state = TweenState::Hidden;
        RaiseHidden();
        // A listener may have shown the tween again: only a tween that is
        // still hidden loses its object.
        if (state == TweenState::Hidden)
            SetObjectActive(false);
        return;
    case TweenState::Shown:
        // Runs once per frame while the tween rests at Shown, starting the frame after the show
        // finished; an empty hook for subclasses.
        WhileShown();
        return;
    default:
        return;
    }
}

void AlphaTween::Show(bool show)
{
    // Only a show touches the active flag here. A hide leaves the object active while the fade
    // runs, and Update deactivates it at the end.
    if (show)
        SetObjectActive(true);
    state = TweenNextState(state, show);
}

void AlphaTween::SetImmediate(bool shown)
{
    Apply(shown ? 1.0f : 0.0f);
    state = shown ? TweenState::Shown : TweenState::Hidden;
    SetObjectActive(shown);
    // Keeps the timer in step with the new state, so that the next Show runs the full way from
    // this end.
    timer = shown ? duration : 0.0f;
}

// Fills the list that Start takes its materials from. Running it after Start leaves the current
// fade as it is, because Apply works on the materials already gathered.
void AlphaTween::FindRenderers()
{
    // Children included, inactive ones left out.
    Ref<Array<VeltoEngine::Component>> found = Ref<Array<VeltoEngine::Component>>::FromObject(
        get_gameObject()
            ->GetComponentsInternal(TypeOf<VeltoEngine::Renderer>(), false, true, false, false, nullptr)
            .GetObject());
    const int32_t count = found.GetObject() != nullptr ? found->get_Length() : 0;
    renderers = Array<VeltoEngine::Renderer>::New(count);
    for (int32_t i = 0; i < count; ++i)
        (*renderers)[i] = Ref<VeltoEngine::Renderer>::FromObject((*found)[i].GetObject());
}

void AlphaTween::Apply(float progress)
{
    // Before Start there are no materials yet, so SetImmediate at that point sets the state, timer
    // and active flag but writes no colour.
    if (materials.GetObject() == nullptr)
        return;
    const int32_t count = materials->get_Length();
    for (int32_t i = 0; i < count; ++i)
    {
        // A reference into the array, so the alpha is overwritten in place and the material's
        // original alpha is not kept. Full alpha is maxAlpha: 0.8 at progress 0.5 gives 0.4. Red,
        // green and blue stay as read in Start, so each call also overwrites colour changes made
        // to the material since then.
        VeltoEngine::Color& color = (*baseColors)[i];
        color.a = maxAlpha * progress;
        (*materials)[i]->SetColor(colorId, color);
    }
}

void AlphaTween::DescribeClass(ambrel::ClassBuilder<AlphaTween>& c)
{
    c.Parent<TweenBase>()
        .VELTO_FIELD(AlphaTween, duration)
        .VELTO_FIELD(AlphaTween, maxAlpha)
        .VELTO_FIELD(AlphaTween, startHidden)
        .VELTO_FIELD(AlphaTween, renderers)
        .VELTO_FIELD(AlphaTween, state, kTweenRunTime)
        .VELTO_FIELD(AlphaTween, timer, kTweenRunTime)
        .VELTO_FIELD(AlphaTween, materials, kTweenRunTime)
        .VELTO_FIELD(AlphaTween, baseColors, kTweenRunTime)
        .VELTO_FIELD(AlphaTween, colorId, kTweenRunTime)
        .VELTO_METHOD(AlphaTween, WhileShown, kTweenVirtual)
        .VELTO_METHOD(AlphaTween, SetImmediate)
        .VELTO_METHOD(AlphaTween, HideImmediate)
        .VELTO_METHOD(AlphaTween, FindRenderers)
        .MethodAttributeWith<VeltoEngine::ContextMenu>(VeltoEngine::NewContextMenu<"Find Renderers">);
}

// ---- CurvePositionTween ----

void CurvePositionTween::Start()
{
    // Apply needs both values, so this must have run before Prepare or SetImmediate. No state is
    // forced here; startHidden takes effect through Prepare.
    target = get_transform();
    delta = to - from;
}

void CurvePositionTween::Update()
{
    if (state == TweenState::Showing)
    {
        timer += VeltoEngine::Time::get_deltaTime();
        if (timer < duration)
        {
            Apply(timer / duration);
            return;
        }
        timer = duration;
        Apply(1.0f);
        state = TweenState::Shown;
        RaiseShown();
    }
    else if (state == TweenState::Hiding)
    {
        timer -= VeltoEngine::Time::get_deltaTime();
        if (timer > 0.0f)
        {
            Apply(timer / duration);
            return;
        }
        timer = 0.0f;
        Apply(0.0f);
        state = TweenState::Hidden;
        // The object stays active after an animated hide; in this class only SetImmediate(false)
        // deactivates it.
        RaiseHidden();
    }
}

void CurvePositionTween::Show(bool show)
{
    if (show)
        SetObjectActive(true);
    state = TweenNextState(state, show);
}

void CurvePositionTween::Apply(float progress)
{
    // The curve shapes both directions, as hiding passes falling progress through the same call.
    // From x 100 to x 300, a curve value of 0.75 gives 250. The ends are met exactly only if the
    // curve yields 0 at 0 and 1 at 1.
    target->set_localPosition(from + delta * curve->Evaluate(progress));
}

void CurvePositionTween::SetImmediate(bool shown)
{
    Apply(shown ? 1.0f : 0.0f);
    state = shown ? TweenState::Shown : TweenState::Hidden;
    SetObjectActive(shown);
    timer = shown ? duration : 0.0f;
}

void CurvePositionTween::DescribeClass(ambrel::ClassBuilder<CurvePositionTween>& c)
{
    // Each context menu attribute belongs to the method entry just before it, so those pairs must
    // stay together when entries are moved.
    c.Parent<TweenBase>()
        .VELTO_FIELD(CurvePositionTween, duration)
        .VELTO_FIELD(CurvePositionTween, startHidden)
        .VELTO_FIELD(CurvePositionTween, from)
        .VELTO_FIELD(CurvePositionTween, to)
        .VELTO_FIELD(CurvePositionTween, curve)
        .VELTO_FIELD(CurvePositionTween, state, kTweenRunTime)
        .VELTO_FIELD(CurvePositionTween, timer, kTweenRunTime)
        .VELTO_FIELD(CurvePositionTween, target, kTweenRunTime)
        .VELTO_FIELD(CurvePositionTween, delta, kTweenRunTime)
        .VELTO_METHOD(CurvePositionTween, Apply, kTweenVirtual)
        .VELTO_METHOD(CurvePositionTween, SetImmediate)
        .VELTO_METHOD(CurvePositionTween, HideImmediate)
        .VELTO_METHOD(CurvePositionTween, SaveFrom)
        .MethodAttributeWith<VeltoEngine::ContextMenu>(VeltoEngine::NewContextMenu<"Save Vector From">)
        .VELTO_METHOD(CurvePositionTween, SetFrom)
        .MethodAttributeWith<VeltoEngine::ContextMenu>(VeltoEngine::NewContextMenu<"Set Vector From">)
        .VELTO_METHOD(CurvePositionTween, SaveTo)
        .MethodAttributeWith<VeltoEngine::ContextMenu>(VeltoEngine::NewContextMenu<"Save Vector To">)
        .VELTO_METHOD(CurvePositionTween, SetTo)
        .MethodAttributeWith<VeltoEngine::ContextMenu>(VeltoEngine::NewContextMenu<"Set Vector To">);
}

// ---- PositionTween ----

void PositionTween::CacheTarget()
{
    target = get_transform();
    // Computed once; Apply adds it to the current `from`, so changing `from` later shifts the
    // whole path, and changing `to` has no effect until this runs again.
    delta = to - from;
}

void PositionTween::Start()
{
    // Comes first because SetImmediate moves the target through Apply.
    CacheTarget();
    SetImmediate(!startHidden);
}

void PositionTween::StepShow(bool eased)
{
    timer += VeltoEngine::Time::get_deltaTime();
    if (timer < duration)
    {
        const float progress = timer / duration;
        // The curve must act once per frame. PositionTween passes false because its own Apply
        // evaluates the curve; EasedPositionTween passes true because its Apply is linear.
        Apply(eased ? curve->Evaluate(progress) : progress);
        return;
    }
    timer = duration;
    Apply(1.0f);
    state = TweenState::Shown;
    RaiseShown();
}

// Hands over plain linear progress, so the virtual Apply decides the path: back along the curve in
// PositionTween, at even speed in EasedPositionTween.
void PositionTween::StepHide()
{
    timer -= VeltoEngine::Time::get_deltaTime();
    if (timer > 0.0f)
    {
        Apply(timer / duration);
        return;
    }
    timer = 0.0f;
    Apply(0.0f);
    state = TweenState::Hidden;
    RaiseHidden();
}

void PositionTween::Update()
{
    if (state == TweenState::Showing)
        StepShow(false);
    else if (state == TweenState::Hiding)
        StepHide();
}

void PositionTween::Show(bool show)
{
    if (show)
        SetObjectActive(true);
    state = TweenNextState(state, show);
}

void PositionTween::Apply(float progress)
{
    target->set_position(from + delta * curve->Evaluate(progress));
}

void PositionTween::SetImmediate(bool shown)
{
    Apply(shown ? 1.0f : 0.0f);
    state = shown ? TweenState::Shown : TweenState::Hidden;
    SetObjectActive(shown);
    timer = shown ? duration : 0.0f;
}

void PositionTween::DescribeClass(ambrel::ClassBuilder<PositionTween>& c)
{
    c.Parent<TweenBase>()
        .VELTO_FIELD(PositionTween, duration)
        .VELTO_FIELD(PositionTween, startHidden)
        .VELTO_FIELD(PositionTween, from)
        .VELTO_FIELD(PositionTween, to)
        .VELTO_FIELD(PositionTween, curve)
        .VELTO_FIELD(PositionTween, state, kTweenRunTime)
        .VELTO_FIELD(PositionTween, timer, kTweenRunTime)
        .VELTO_FIELD(PositionTween, target, kTweenRunTime)
        .VELTO_FIELD(PositionTween, delta, kTweenRunTime)
        .VELTO_METHOD(PositionTween, Apply, kTweenVirtual)
        .VELTO_METHOD(PositionTween, SetImmediate)
        .VELTO_METHOD(PositionTween, HideImmediate)
        .VELTO_METHOD(PositionTween, SaveFrom)
        .MethodAttributeWith<VeltoEngine::ContextMenu>(VeltoEngine::NewContextMenu<"Save Vector From">)
        .VELTO_METHOD(PositionTween, SetFrom)
        .MethodAttributeWith<VeltoEngine::ContextMenu>(VeltoEngine::NewContextMenu<"Set Vector From">)
        .VELTO_METHOD(PositionTween, SaveTo)
        .MethodAttributeWith<VeltoEngine::ContextMenu>(VeltoEngine::NewContextMenu<"Save Vector To">)
        .VELTO_METHOD(PositionTween, SetTo)
        .MethodAttributeWith<VeltoEngine::ContextMenu>(VeltoEngine::NewContextMenu<"Set Vector To">);
}

// ---- EasedPositionTween ----

void EasedPositionTween::Update()
{
    if (state == TweenState::Showing)
        StepShow(true);
    else if (state == TweenState::Hiding)
        StepHide();
}

void EasedPositionTween::Show(bool show)
{
    // Converts the eased position into the timer value that gives the same position linearly. With
    // duration 0.5 and timer 0.1, a curve value of 0.6 at progress 0.2 sets the timer to 0.3, and
    // the hide starts at 0.6 instead of jumping to 0.2. Must precede the base call, which changes
    // the state being tested.
    if (!show && state == TweenState::Showing)
        timer = curve->Evaluate(timer / duration) * duration;
    PositionTween::Show(show);
}

void EasedPositionTween::Apply(float progress)
{
    target->set_position(from + delta * progress);
}

void EasedPositionTween::DescribeClass(ambrel::ClassBuilder<EasedPositionTween>& c)
{
    c.Parent<PositionTween>();
}

// ---- ScaleTween ----

bool ScaleTween::CaptureTarget()
{
    // Captures only once, because by a later call Apply may have shrunk the transform, and a
    // second reading could take a scale of zero as the shown scale.
    if (VeltoEngine::Object::Exists(target))
        return false;
    target = get_transform();
    baseScale = target->get_localScale();
    return true;
}

void ScaleTween::Start()
{
    // A tween shown or hidden before its start-up (its screen opened in the
    // frame the scene came up) keeps that state and the scale it had then.
    if (CaptureTarget())
        SetImmediate(!startHidden);
}

void ScaleTween::Update()
{
    if (state == TweenState::Showing)
        ShowStep();
    else if (state == TweenState::Hiding)
        HideStep();
}

void ScaleTween::Show(bool show)
{
    // When Show comes before Start, this capture makes Start find the target already taken and
    // leave the state alone.
    CaptureTarget();
    if (show)
        SetObjectActive(true);
    state = TweenNextState(state, show);
}

void ScaleTween::ShowStep()
{
    timer += VeltoEngine::Time::get_deltaTime();
    if (timer < duration)
    {
        Apply(timer / duration);
        return;
    }
    timer = duration;
    Apply(1.0f);
    state = TweenState::Shown;
    RaiseShown();
}

void ScaleTween::HideStep()
{
    timer -= VeltoEngine::Time::get_deltaTime();
    if (timer > 0.0f)
    {
        Apply(timer / duration);
        return;
    }
    timer = 0.0f;
    Apply(0.0f);
    state = TweenState::Hidden;
    RaiseHidden();
}

void ScaleTween::Apply(float progress)
{
    // Lets SetImmediate and a subclass's Prepare work before Start, with the scale read before it
    // is first changed. A base scale of 2 at progress 0.25 becomes 0.5.
    CaptureTarget();
    target->set_localScale(baseScale * progress);
}

void ScaleTween::SetImmediate(bool shown)
{
    Apply(shown ? 1.0f : 0.0f);
    state = shown ? TweenState::Shown : TweenState::Hidden;
    SetObjectActive(shown);
    timer = shown ? duration : 0.0f;
}

void ScaleTween::Recapture()
{
    baseScale = get_transform()->get_localScale();
    VeltoEngine::Debug::LogAsMessage(
        Ref<System::Object>(Text("ScaleTween base scale (" + std::to_string(baseScale.x) + ", " +
                                 std::to_string(baseScale.y) + ", " + std::to_string(baseScale.z) + ")")));
    // While Shown the timer equals the duration, so progress is 1 and the scale just read stays as
    // it is. Before the first capture nothing is applied, and that capture reads the scale anew.
    if (VeltoEngine::Object::Exists(target))
        Apply(timer / duration);
}

void ScaleTween::DescribeClass(ambrel::ClassBuilder<ScaleTween>& c)
{
    c.Parent<TweenBase>()
        .VELTO_FIELD(ScaleTween, duration)
        .VELTO_FIELD(ScaleTween, startHidden)
        .VELTO_FIELD(ScaleTween, state, kTweenRunTime)
        .VELTO_FIELD(ScaleTween, timer, kTweenRunTime)
        .VELTO_FIELD(ScaleTween, target, kTweenRunTime)
        .VELTO_FIELD(ScaleTween, baseScale, kTweenRunTime)
        .VELTO_METHOD(ScaleTween, HideStep, kTweenVirtual)
        .VELTO_METHOD(ScaleTween, ShowStep, kTweenVirtual)
        .VELTO_METHOD(ScaleTween, Apply, kTweenVirtual)
        .VELTO_METHOD(ScaleTween, SetImmediate)
        .VELTO_METHOD(ScaleTween, Recapture)
        .MethodAttributeWith<VeltoEngine::ContextMenu>(VeltoEngine::NewContextMenu<"Init">);
}

// ---- HoldScaleTween ----

void HoldScaleTween::Show(bool show)
{
    // Restates the curve's value as linear time, since the inherited hide step shrinks without the
    // curve.
    if (!show && state == TweenState::Showing)
        timer = curve->Evaluate(timer / duration) * duration;
    ScaleTween::Show(show);
}

void HoldScaleTween::Prepare()
{
    // Resets from any state without raising onHidden, so the following Show(true) reactivates the
    // object and grows it from zero.
    timer = 0.0f;
    Apply(0.0f);
    state = TweenState::Hidden;
    SetObjectActive(false);
}

void HoldScaleTween::ShowStep()
{
    // Neither held nor pressed in this frame means released: the run turns to Hiding, with no
    // growth in this frame and no onShown. The test belongs to the show step only, so letting go
    // after Shown does not hide the tween.
    if (!VeltoEngine::Input::GetMouseButton(0) && !VeltoEngine::Input::GetMouseButtonDown(0))
    {
        Show(false);
        return;
    }
    timer += VeltoEngine::Time::get_deltaTime();
    if (timer < duration)
    {
        Apply(curve->Evaluate(timer / duration));
        return;
    }
    timer = duration;
    Apply(1.0f);
    state = TweenState::Shown;
    RaiseShown();
}

void HoldScaleTween::HideStep()
{
    ScaleTween::HideStep();
    // Only the step that finished the hide deactivates, and only when no
    // listener has shown the tween again.
    if (state == TweenState::Hidden && timer == 0.0f)
        SetObjectActive(false);
}

void HoldScaleTween::DescribeClass(ambrel::ClassBuilder<HoldScaleTween>& c)
{
    c.Parent<ScaleTween>().VELTO_FIELD(HoldScaleTween, curve);
}

// ---- CurveScaleTween ----

void CurveScaleTween::Show(bool show)
{
    // A curve value above 1 carries over: 1.2 with duration 0.5 sets the timer to 0.6, so the
    // shrink starts at 1.2 times the base scale and takes 0.6 seconds.
    if (!show && state == TweenState::Showing)
        timer = curve->Evaluate(timer / duration) * duration;
    ScaleTween::Show(show);
}

void CurveScaleTween::ShowStep()
{
    timer += VeltoEngine::Time::get_deltaTime();
    if (timer < duration)
    {
        // The curve value is not clamped, which allows the overshoot; the finishing step applies 1
        // directly and so lands on the base scale whatever the curve ends with.
        Apply(curve->Evaluate(timer / duration));
        return;
    }
    timer = duration;
    Apply(1.0f);
    state = TweenState::Shown;
    RaiseShown();
}

void CurveScaleTween::HideStep()
{
    ScaleTween::HideStep();
    // During the shrink the state is still Hiding, so this holds only after the finishing step. An
    // onHidden listener that called Show(true) has already set Showing, and the object then stays
    // active.
    if (state == TweenState::Hidden && timer == 0.0f)
        SetObjectActive(false);
}

void CurveScaleTween::Apply(float progress)
{
    // Relies on Start or Show having captured the target and base scale beforehand, as this
    // override does not capture them itself.
    target->set_localScale(baseScale * progress);
}

void CurveScaleTween::DescribeClass(ambrel::ClassBuilder<CurveScaleTween>& c)
{
    c.Parent<ScaleTween>().VELTO_FIELD(CurveScaleTween, curve);
}
} // namespace tovanix
