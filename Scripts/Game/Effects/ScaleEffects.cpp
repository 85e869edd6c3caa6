/*
 * Animates an object's local scale: showing and hiding by curves, growing to a size, shrinking to
 * nothing, and a pop that ends in a damped shake. Each component keeps its own clock and writes
 * the transform directly, so two running on one object compete for its scale. ScaleObjGrow and
 * ScaleObjToZero take their time from GameClock and can save their progress under a key prefix;
 * the others use the engine's frame time. A run ends by setting its exact final scale, so rounding
 * in the summed steps does not remain.
 */
#include "Scripts/Game/Effects/ScaleEffects.h"

#include "Scripts/VeltoEngine/Mathf.h"

#include "Scripts/Game/Flow/GameClock.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Time.h"

namespace tovanix
{
namespace
{
using VeltoEngine::Vector3;

// Suffixes of the saved grow and shrink records; the first four are shared.
constexpr const char* kScaleSavedSuffixes[5] = {".ScaleX", ".ScaleY", ".ScaleZ", ".Remaining", ".Value"};

// A prefix "Plate" with index 3 gives "Plate.Remaining". The index must be 0 to 4, and each saved
// object needs its own prefix, or one record overwrites another.
Ref<System::String> ScaleSavedKey(Ref<System::String> prefix, int32_t index)
{
    return Text(Utf8(prefix) + kScaleSavedSuffixes[index]);
}

// An action outside the three cases does nothing: the component stays enabled and its Update goes
// on being called.
void RunScaleEndAction(VeltoEngine::MonoBehaviour* self, int32_t action)
{
    switch (action)
    {
    case ScaleEndAction::DisableComponent:
        self->set_enabled(false);
        break;
    case ScaleEndAction::DestroyObject:
        VeltoEngine::Object::DestroyNoDelay(self->get_gameObject());
        break;
    case ScaleEndAction::DeactivateObject:
        self->get_gameObject()->SetActive(false);
        break;
    default:
        break;
    }
}

// A stored text that does not parse is logged by its key and read as 0, so a
// damaged value costs only itself; every key is deleted once read.
void LoadSavedScale(Ref<VeltoEngine::Transform> transform, Ref<System::String> prefix, float* remaining, float* value)
{
    const float x = SaveManager::ReadFloatOrReset(ScaleSavedKey(prefix, 0), 0.0f);
    const float y = SaveManager::ReadFloatOrReset(ScaleSavedKey(prefix, 1), 0.0f);
    const float z = SaveManager::ReadFloatOrReset(ScaleSavedKey(prefix, 2), 0.0f);
    transform->set_localScale(Vector3(x, y, z));
    *remaining = SaveManager::ReadFloatOrReset(ScaleSavedKey(prefix, 3), 0.0f);
    if (value != nullptr)
        *value = SaveManager::ReadFloatOrReset(ScaleSavedKey(prefix, 4), 0.0f);
    // Without a value pointer the ".Value" key is neither read nor deleted, which matches what
    // SaveScale writes in that case.
    const int32_t count = value != nullptr ? 5 : 4;
    for (int32_t i = 0; i < count; ++i)
        SaveManager::DeleteKey(ScaleSavedKey(prefix, i));
}

// Pass a null value for a record that has none, and load it back the same way. The rates are not
// part of the record.
void SaveScale(Ref<VeltoEngine::Transform> transform, Ref<System::String> prefix, float remaining, const float* value)
{
    const Vector3 scale = transform->get_localScale();
    SaveManager::SetFloat(ScaleSavedKey(prefix, 0), scale.x);
    SaveManager::SetFloat(ScaleSavedKey(prefix, 1), scale.y);
    SaveManager::SetFloat(ScaleSavedKey(prefix, 2), scale.z);
    SaveManager::SetFloat(ScaleSavedKey(prefix, 3), remaining);
    if (value != nullptr)
        SaveManager::SetFloat(ScaleSavedKey(prefix, 4), *value);
}
} // namespace

// ---- ScaleObjFromZero ----

void ScaleObjFromZero::Awake()
{
    cachedTransform = get_transform();
    // Must be read before the scale is set to zero below, since every later frame multiplies this
    // size by the curve.
    fullScale = cachedTransform->get_localScale();
    if (startState == kScaleHidden || startState == kScaleShowing)
    {
        cachedTransform->set_localScale(Vector3::Zero());
        timer = 0.0f;
    }
    else
    {
        // A component that starts visible gets a full hide clock, ready for SetShown(false).
        timer = durationOut;
    }
    state = startState;
}

// One timer serves both directions: it counts up from 0 to durationIn while showing and down from
// durationOut to 0 while hiding. Hidden and shown states do no work here.
void ScaleObjFromZero::Update()
{
    const float dt = VeltoEngine::Time::get_deltaTime();
    if (state == kScaleShowing)
    {
        // The timer is stored before the curve is read: a missing curve
        // still ends the show on time.
        timer += dt;
        if (timer < durationIn)
        {
            const float factor = curveIn->Evaluate(timer / durationIn);
            cachedTransform->set_localScale(fullScale * factor);
        }
        else
        {
            cachedTransform->set_localScale(fullScale);
            state = kScaleShown;
            // Loads the countdown for the next hide, which SetShown starts without touching the
            // timer.
            timer = durationOut;
        }
    }
    else if (state == kScaleHiding)
    {
        timer -= dt;
        if (timer > 0.0f)
        {
            // The curve is read from its end back to its start: with durationOut 0.5 and 0.1
            // seconds left it is evaluated at 0.2. A curve that rises from 0 to 1 therefore
            // shrinks the object.
            const float factor = curveOut->Evaluate(timer / durationOut);
            cachedTransform->set_localScale(fullScale * factor);
        }
        else
        {
            cachedTransform->set_localScale(Vector3::Zero());
            state = kScaleHidden;
            timer = 0.0f;
            // Comes last, with scale, state and timer already settled, because the action may
            // switch off or destroy the object that owns them.
            RunScaleEndAction(this, endAction);
        }
    }
}

void ScaleObjFromZero::SetShown(bool show)
{
    if (show)
    {
        if (state == kScaleHiding)
        {
            state = kScaleShowing;
            // Carries the fraction over so the size does not restart: with durationOut 0.5 and
            // durationIn 2, a timer of 0.25 becomes 1, half way in both. The two curves may still
            // differ at that point.
            timer = timer / durationOut * durationIn;
        }
        else if (state == kScaleHidden)
        {
            state = kScaleShowing;
            Ref<VeltoEngine::GameObject> owner = get_gameObject();
            // Undoes an end action that deactivated the object or disabled the component; without
            // this Update would not run and the show would never advance. A destroyed object
            // cannot be brought back this way.
            if (!owner->get_activeSelf())
                owner->SetActive(true);
            set_enabled(true);
        }
        // A request to show while already showing or shown falls through to here and changes
        // nothing.
        return;
    }
    if (state == kScaleShowing)
    {
        state = kScaleHiding;
        timer = timer / durationIn * durationOut;
    }
    else if (state == kScaleShown)
    {
        // No timer is set, since Awake or the end of the show has already stored durationOut in
        // it.
        state = kScaleHiding;
    }
}

void ScaleObjFromZero::HideImmediately()
{
    cachedTransform->set_localScale(Vector3::Zero());
    timer = 0.0f;
    RunScaleEndAction(this, endAction);
}

void ScaleObjFromZero::DescribeClass(ambrel::ClassBuilder<ScaleObjFromZero>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(ScaleObjFromZero, curveIn)
        .VELTO_FIELD(ScaleObjFromZero, curveOut)
        .VELTO_FIELD(ScaleObjFromZero, durationIn)
        .VELTO_FIELD(ScaleObjFromZero, durationOut)
        .VELTO_FIELD(ScaleObjFromZero, startState)
        .VELTO_FIELD(ScaleObjFromZero, endAction)
        .VELTO_FIELD(ScaleObjFromZero, cachedTransform, kRunTime)
        .VELTO_FIELD(ScaleObjFromZero, fullScale, kRunTime)
        .VELTO_FIELD(ScaleObjFromZero, state, kRunTime)
        .VELTO_FIELD(ScaleObjFromZero, timer, kRunTime)
        .VELTO_METHOD(ScaleObjFromZero, SetShown)
        .VELTO_METHOD(ScaleObjFromZero, HideImmediately);
}

// ---- ScaleObjGrow ----

Ref<VeltoEngine::Transform> ScaleObjGrow::OwnTransform()
{
    // Fetched on demand, so that Restart and Advance also work when another script calls them
    // before Start.
    if (cachedTransform.GetObject() == nullptr)
        cachedTransform = get_transform();
    return cachedTransform;
}

void ScaleObjGrow::Start()
{
    cachedTransform = get_transform();
    Restart();
    // The handler is kept in a field because OnDestroy needs it to unsubscribe. It stays null if
    // Start never ran, which OnDestroy checks.
    stepHandler = System::Action<>::Create<&ScaleObjGrow::OnGameStep>(Ref<ScaleObjGrow>(this));
    GameClock::AddStepped(stepHandler);
}

void ScaleObjGrow::OnDestroy()
{
    if (stepHandler.GetObject() != nullptr)
        GameClock::RemoveStepped(stepHandler);
}

void ScaleObjGrow::OnGameStep()
{
    // The clock calls the handler whether or not the component is enabled, so the flag is tested
    // here. Disabling the component thus pauses the growth with its remaining time intact.
    if (get_enabled())
        Advance(GameClock::GetDeltaTime());
}

void ScaleObjGrow::Advance(float dt)
{
    // Time is taken off first, so the step that uses up the rest goes to the exact end values and
    // not past them. With target 1 and duration 2 the rate is 0.5, and a step of 0.1 adds 0.05.
    remaining -= dt;
    if (remaining > 0.0f)
    {
        if (scaleEnabled)
            OwnTransform()->set_localScale(OwnTransform()->get_localScale() + scaleRate * dt);
        if (valueEnabled)
            Value += valueRate * dt;
        return;
    }
    remaining = 0.0f;
    // Restart does not enable the component again, so a caller that wants another run through the
    // clock must do so.
    set_enabled(false);
    if (scaleEnabled)
        OwnTransform()->set_localScale(targetScale);
    if (valueEnabled)
        Value = target;
}

void ScaleObjGrow::Restart()
{
    // A zero duration would divide by zero in the rates below, so it switches the component off
    // and leaves them alone.
    if (duration == 0.0f)
    {
        set_enabled(false);
    }
    else
    {
        remaining = duration;
        if (scaleEnabled)
        {
            // The same target is used on all three axes and for Value; the scale the object had
            // before plays no part.
            targetScale = Vector3(target, target, target);
            scaleRate = targetScale / remaining;
        }
        // With valueEnabled off, Value reads as the full target from the outset; with it on, a run
        // that was not restored goes back to 0 below.
        Value = target;
        if (valueEnabled)
            valueRate = target / remaining;
    }
    if (!restored)
    {
        // Growth adds to whatever scale the transform has, so a new run must begin at zero. After
        // LoadState this is skipped and the loaded scale stays.
        if (scaleEnabled)
            OwnTransform()->set_localScale(Vector3::Zero());
        if (valueEnabled)
            Value = 0.0f;
    }
}

void ScaleObjGrow::CopySettingsFrom(Ref<ScaleObjGrow> other)
{
    duration = other->duration;
    scaleEnabled = other->scaleEnabled;
    valueEnabled = other->valueEnabled;
    target = other->target;
    // Clears the mark left by LoadState, so that Restart begins at zero with the copied settings.
    restored = false;
    Value = 0.0f;
    remaining = 0.0f;
    Restart();
}

// Takes the transform from the object and not from the cached field, so it can be called before
// Start.
void ScaleObjGrow::SaveState(Ref<System::String> prefix)
{
    SaveScale(get_transform(), prefix, remaining, &Value);
}

void ScaleObjGrow::LoadState(Ref<System::String> prefix)
{
    restored = true;
    LoadSavedScale(get_transform(), prefix, &remaining, &Value);
}

void ScaleObjGrow::DescribeClass(ambrel::ClassBuilder<ScaleObjGrow>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(ScaleObjGrow, duration)
        .VELTO_FIELD(ScaleObjGrow, scaleEnabled)
        .VELTO_FIELD(ScaleObjGrow, targetScale, kRunTime)
        .VELTO_FIELD(ScaleObjGrow, scaleRate, kRunTime)
        .VELTO_FIELD(ScaleObjGrow, valueEnabled)
        .VELTO_FIELD(ScaleObjGrow, target)
        .VELTO_FIELD(ScaleObjGrow, valueRate, kRunTime)
        .VELTO_FIELD(ScaleObjGrow, Value, kRunTime)
        .VELTO_FIELD(ScaleObjGrow, remaining, kRunTime)
        .VELTO_FIELD(ScaleObjGrow, restored, kRunTime)
        .VELTO_FIELD(ScaleObjGrow, cachedTransform, kRunTime)
        .VELTO_FIELD(ScaleObjGrow, stepHandler, kRunTime)
        .VELTO_METHOD(ScaleObjGrow, OnGameStep)
        .VELTO_METHOD(ScaleObjGrow, Advance)
        .VELTO_METHOD(ScaleObjGrow, Restart)
        .VELTO_METHOD(ScaleObjGrow, CopySettingsFrom)
        .VELTO_METHOD(ScaleObjGrow, SaveState)
        .VELTO_METHOD(ScaleObjGrow, LoadState)
        .VELTO_METHOD(ScaleObjGrow, get_Value)
        .VELTO_METHOD(ScaleObjGrow, set_Value);
}

// ---- ScaleObjToZero ----

void ScaleObjToZero::Start()
{
    cachedTransform = get_transform();
    // A zero duration leaves the object at its present scale and switches the component off, which
    // also avoids dividing by zero.
    if (duration == 0.0f)
    {
        set_enabled(false);
        return;
    }
    remaining = duration;
    // The rate is per axis, so an uneven scale reaches zero on all axes together: (2, 1, 1) over 4
    // seconds loses (0.5, 0.25, 0.25) a second.
    if (scaleEnabled)
        scaleRate = cachedTransform->get_localScale() / remaining;
    Value = startValue;
    if (valueEnabled)
        valueRate = startValue / remaining;
}

void ScaleObjToZero::Update()
{
    const float dt = GameClock::GetDeltaTime();
    remaining -= dt;
    // The last step falls through and sets zero outright. With 0.01 seconds left and a dt of 0.05,
    // subtracting a whole step would turn the scale negative.
    if (remaining > 0.0f)
    {
        if (scaleEnabled)
            cachedTransform->set_localScale(cachedTransform->get_localScale() - scaleRate * dt);
        if (valueEnabled)
            Value -= valueRate * dt;
        return;
    }
    remaining = 0.0f;
    set_enabled(false);
    if (scaleEnabled)
        cachedTransform->set_localScale(Vector3::Zero());
    if (valueEnabled)
        Value = 0.0f;
}

// Derives the rates from the present scale and the time left, which must not be 0. A scale of 2
// over 4 seconds loses 0.5 a second; at half time, 1 over 2 seconds gives the same 0.5. Value
// begins again at startValue and falls to 0 within the time left.
void ScaleObjToZero::Recalculate()
{
    if (scaleEnabled)
        scaleRate = get_transform()->get_localScale() / remaining;
    Value = startValue;
    if (valueEnabled)
        valueRate = startValue / remaining;
}

void ScaleObjToZero::SaveState(Ref<System::String> prefix)
{
    SaveScale(get_transform(), prefix, remaining, nullptr);
}

// Loads only the scale and the time left; the rates stay as they were until Recalculate is called.
void ScaleObjToZero::LoadState(Ref<System::String> prefix)
{
    LoadSavedScale(get_transform(), prefix, &remaining, nullptr);
}

void ScaleObjToZero::DescribeClass(ambrel::ClassBuilder<ScaleObjToZero>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(ScaleObjToZero, scaleEnabled)
        .VELTO_FIELD(ScaleObjToZero, duration)
        .VELTO_FIELD(ScaleObjToZero, valueEnabled)
        .VELTO_FIELD(ScaleObjToZero, startValue)
        .VELTO_FIELD(ScaleObjToZero, valueRate, kRunTime)
        .VELTO_FIELD(ScaleObjToZero, Value, kRunTime)
        .VELTO_FIELD(ScaleObjToZero, scaleRate, kRunTime)
        .VELTO_FIELD(ScaleObjToZero, remaining, kRunTime)
        .VELTO_FIELD(ScaleObjToZero, cachedTransform, kRunTime)
        .VELTO_METHOD(ScaleObjToZero, Recalculate)
        .VELTO_METHOD(ScaleObjToZero, SaveState)
        .VELTO_METHOD(ScaleObjToZero, LoadState)
        .VELTO_METHOD(ScaleObjToZero, get_Value)
        .VELTO_METHOD(ScaleObjToZero, set_Value);
}

// ---- ScaleShake ----

void ScaleShake::Start()
{
    RecomputeRate();
    // Without the reset the object keeps its own scale until Show applies the current one.
    if (resetOnStart)
    {
        ResetState();
        ApplyScale();
    }
}

void ScaleShake::Update()
{
    const float dt = VeltoEngine::Time::get_deltaTime();
    switch (state)
    {
    case kShakeGrowing:
        current += rate * dt;
        // The sign of rate tells which way the growth goes, so a target below the start scale
        // works too. The shrinking case tests the same signs against startScale in reverse.
        if ((rate >= 0.0f && current >= targetScale) || (rate < 0.0f && current <= targetScale))
        {
            current = targetScale;
            state = kShakeShaking;
            currentAmplitude = amplitude;
            // The shake starts one frame in, since sin(0) would leave the first frame at rest.
            shakeTime = dt;
        }
        break;
    case kShakeShaking:
    {
        const float t = shakeTime / shakeDuration;
        // frequency counts swings over the whole shake, not per second, and the last factor fades
        // them out. With target 1, amplitude 0.2, frequency 2 and t = 0.125 the sine is 1, so the
        // scale is 1 + 0.2 * 0.875 = 1.175.
        current = targetScale + currentAmplitude * VeltoEngine::Mathf::Sin(frequency * 6.2831855f * t) * (1.0f - t);
        shakeTime += dt;
        // Tested after the scale is computed, so a value from the final frame, or from a frame
        // longer than the whole shake, is replaced by the exact target before it is applied.
        if (shakeTime >= shakeDuration)
        {
            state = kShakeShown;
            shakeTime = 0.0f;
            current = targetScale;
        }
        break;
    }
    case kShakeShrinking:
        current -= rate * dt;
        if ((rate >= 0.0f && current <= startScale) || (rate < 0.0f && current >= startScale))
        {
            current = startScale;
            // Set before the handlers run: one that calls Show puts the state back to growing, and
            // nothing afterwards overwrites that.
            state = kShakeIdle;
            // The scale is applied below even when a handler re-enters.
            Ref<ScaleShakeHandler> handlers = onHidden;
            if (handlers.GetObject() != nullptr)
                handlers->Invoke();
        }
        break;
    default:
        // Idle and shown skip ApplyScale, so the transform is not rewritten every frame while
        // nothing moves.
        return;
    }
    ApplyScale();
}

// Growth goes on from the current scale, so calling this during a shrink turns it round without a
// jump. If the scale is already at the target, the next Update goes straight to the shake.
void ScaleShake::Show()
{
    state = kShakeGrowing;
    ApplyScale();
}

void ScaleShake::Hide()
{
    state = kShakeShrinking;
}

void ScaleShake::SkipToShown()
{
    current = targetScale;
    state = kShakeShown;
    currentAmplitude = amplitude;
    shakeTime = 0.0f;
}

// Changes the fields only; the transform follows when ApplyScale runs, which is why Start calls it
// next.
void ScaleShake::ResetState()
{
    currentAmplitude = amplitude;
    shakeTime = 0.0f;
    current = startScale;
    state = kShakeIdle;
}

// The unnamed third number is ignored, and the growing time comes in whole units. The component
// ends up idle at startScale, which is not changed here, and waits for Show.
void ScaleShake::Configure(int32_t growTimeWhole, float newAmplitude, float, float newTargetScale,
                           float newShakeDuration)
{
    growTime = static_cast<float>(growTimeWhole);
    amplitude = newAmplitude;
    targetScale = newTargetScale;
    shakeDuration = newShakeDuration;
    RecomputeRate();
    ResetState();
}

void ScaleShake::ApplyScale()
{
    scaleVector = Vector3(current, current, current);
    get_transform()->set_localScale(scaleVector);
}

// The rate is recomputed at once, so a growth or shrink under way goes on at the new speed from
// its next frame.
void ScaleShake::set_GrowTime(float value)
{
    growTime = value;
    RecomputeRate();
}

void ScaleShake::set_TargetScale(float value)
{
    targetScale = value;
    RecomputeRate();
}

void ScaleShake::set_StartScale(float value)
{
    startScale = value;
    RecomputeRate();
}

void ScaleShake::DescribeClass(ambrel::ClassBuilder<ScaleShake>& c)
{
    // frequency is among the fields that are not serialized, so scene data cannot set it.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(ScaleShake, amplitude)
        .VELTO_FIELD(ScaleShake, growTime)
        .VELTO_FIELD(ScaleShake, targetScale)
        .VELTO_FIELD(ScaleShake, startScale)
        .VELTO_FIELD(ScaleShake, shakeDuration)
        .VELTO_FIELD(ScaleShake, onHidden, ambrel::kFieldPublic | ambrel::kFieldNotSerialized)
        .VELTO_FIELD(ScaleShake, rate, kRunTime)
        .VELTO_FIELD(ScaleShake, frequency, kRunTime)
        .VELTO_FIELD(ScaleShake, currentAmplitude, kRunTime)
        .VELTO_FIELD(ScaleShake, shakeTime, kRunTime)
        .VELTO_FIELD(ScaleShake, current, kRunTime)
        .VELTO_FIELD(ScaleShake, state, kRunTime)
        .VELTO_FIELD(ScaleShake, scaleVector, kRunTime)
        .VELTO_FIELD(ScaleShake, resetOnStart)
        .VELTO_METHOD(ScaleShake, Show)
        .VELTO_METHOD(ScaleShake, Hide)
        .VELTO_METHOD(ScaleShake, SkipToShown)
        .VELTO_METHOD(ScaleShake, ResetState)
        .VELTO_METHOD(ScaleShake, Configure)
        .VELTO_METHOD(ScaleShake, ApplyScale)
        .VELTO_METHOD(ScaleShake, get_State)
        .VELTO_METHOD(ScaleShake, get_Amplitude)
        .VELTO_METHOD(ScaleShake, set_Amplitude)
        .VELTO_METHOD(ScaleShake, get_ShakeDuration)
        .VELTO_METHOD(ScaleShake, set_ShakeDuration)
        .VELTO_METHOD(ScaleShake, get_ResetOnStart)
        .VELTO_METHOD(ScaleShake, set_ResetOnStart)
        .VELTO_METHOD(ScaleShake, get_GrowTime)
        .VELTO_METHOD(ScaleShake, set_GrowTime)
        .VELTO_METHOD(ScaleShake, get_TargetScale)
        .VELTO_METHOD(ScaleShake, set_TargetScale)
        .VELTO_METHOD(ScaleShake, get_StartScale)
        .VELTO_METHOD(ScaleShake, set_StartScale)
        .VELTO_METHOD(ScaleShake, get_Current)
        .VELTO_METHOD(ScaleShake, get_CurrentScaleVector)
        .VELTO_METHOD(ScaleShake, get_TargetScaleVector);
}

// ---- ShrinkAndDestroy ----

void ShrinkAndDestroy::Awake()
{
    cachedTransform = get_transform();
}

void ShrinkAndDestroy::Start()
{
    // A zero or negative duration skips the animation: the object goes to zero scale and the end
    // action runs during Start.
    if (duration > 0.0f)
    {
        rate = cachedTransform->get_localScale();
        remaining = duration;
        return;
    }
    cachedTransform->set_localScale(Vector3::Zero());
    RunScaleEndAction(this, endAction);
}

void ShrinkAndDestroy::Update()
{
    const float dt = VeltoEngine::Time::get_deltaTime();
    remaining -= dt;
    // The remaining time alone decides when the run ends, not the scale reached. The end action
    // comes after the scale is set to zero, since it may destroy the object.
    if (remaining > 0.0f)
    {
        cachedTransform->set_localScale(cachedTransform->get_localScale() - rate * dt);
        return;
    }
    cachedTransform->set_localScale(Vector3::Zero());
    RunScaleEndAction(this, endAction);
}

void ShrinkAndDestroy::DescribeClass(ambrel::ClassBuilder<ShrinkAndDestroy>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(ShrinkAndDestroy, duration)
        .VELTO_FIELD(ShrinkAndDestroy, endAction)
        .VELTO_FIELD(ShrinkAndDestroy, rate, kRunTime)
        .VELTO_FIELD(ShrinkAndDestroy, cachedTransform, kRunTime)
        .VELTO_FIELD(ShrinkAndDestroy, remaining, kRunTime);
}
} // namespace tovanix
