/*
 * Runs an array of steps through delayed calls to RunStep. Start or Restart schedules the first
 * step; RunStep performs the step at stepIndex, reads the sequence's state again, then repeats or
 * advances, and either loops on at once or schedules itself. The component's enabled flag also
 * marks a sequence in progress: RunStep sets it before each step and clears it after the last.
 * Restart reads that flag to choose between starting directly and leaving a request for the
 * running step to pick up.
 */
#include "Scripts/Game/Effects/EffectSequencer.h"

#include <string>

#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/Animation.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/Quaternion.h"
#include "Scripts/VeltoEngine/Random.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
namespace
{
// Passes a live object straight through, so it can be used inline before a member call; otherwise
// what completes the exception text, as in "the step has no audio source".
template <typename T>
Ref<T> SequenceRequire(Ref<T> object, const char* what)
{
    if (!VeltoEngine::Object::Exists(object))
        Raise<System::NullReferenceException>((std::string("EffectSequencer: the step has no ") + what).c_str());
    return object;
}

// Tests the array reference alone. An empty array passes, so a caller that takes element 0 relies
// on there being one.
Ref<Array<SequenceStep>> SequenceStepsOf(Ref<Array<SequenceStep>> steps)
{
    if (steps.GetObject() == nullptr)
        Raise<System::NullReferenceException>("EffectSequencer: no steps");
    return steps;
}

// Shared by the set-active and behaviour steps. The current state matters just for toggling: mode
// 2 on an active object gives false, while mode 0 gives true whatever the state was.
bool SequenceSwitch(int32_t mode, bool current)
{
    if (mode == 0)
        return true;
    if (mode == 1)
        return false;
    return !current;
}
} // namespace

// ---- SequenceStep ----

void SequenceStep::Ctor()
{
    // These repeat the non-zero in-class defaults and must be kept equal to them; the other fields
    // rely on their initialisers alone.
    volumeMin = 0.5f;
    volumeMax = 1.0f;
    pitchMin = 1.0f;
    pitchMax = 1.0f;
}

// Scene objects and strings are shared with other by reference. The repeat count is taken as it
// stands now, so copying a step that has already run copies what is left of it.
void SequenceStep::CtorCopy(Ref<SequenceStep> other)
{
    Ctor();
    kind = other->kind;
    audioSource = other->audioSource;
    particles = other->particles;
    target = other->target;
    newParent = other->newParent;
    message = other->message;
    animationName = other->animationName;
    targetTag = other->targetTag;
    animatorState = other->animatorState;
    // A null array leaves the copy's messageArgs null; an empty one gives a new empty array.
    // SendStepMessage treats both as no argument.
    if (Ref<Array<int32_t>> args = other->messageArgs; args.GetObject() != nullptr)
    {
        messageArgs = Array<int32_t>::New(args->Count());
        for (int32_t i = 0; i < args->Count(); ++i)
            (*messageArgs)[i] = (*args)[i];
    }
    findByTag = other->findByTag;
    emitCount = other->emitCount;
    mode = other->mode;
    repeat = other->repeat;
    delay = other->delay;
    volumeMin = other->volumeMin;
    volumeMax = other->volumeMax;
    pitchMin = other->pitchMin;
    pitchMax = other->pitchMax;
    crossFadeTime = other->crossFadeTime;
    localEuler = other->localEuler;
    behaviour = other->behaviour;
}

void SequenceStep::DescribeClass(ambrel::ClassBuilder<SequenceStep>& c)
{
    c.Flags(ambrel::kTypeAttrSerializable)
        .Constructor<&SequenceStep::Ctor>()
        .Constructor<&SequenceStep::CtorCopy>()
        .VELTO_FIELD(SequenceStep, kind)
        .VELTO_FIELD(SequenceStep, audioSource)
        .VELTO_FIELD(SequenceStep, particles)
        .VELTO_FIELD(SequenceStep, target)
        .VELTO_FIELD(SequenceStep, newParent)
        .VELTO_FIELD(SequenceStep, message)
        .VELTO_FIELD(SequenceStep, animationName)
        .VELTO_FIELD(SequenceStep, targetTag)
        .VELTO_FIELD(SequenceStep, animatorState)
        .VELTO_FIELD(SequenceStep, messageArgs)
        .VELTO_FIELD(SequenceStep, findByTag)
        .VELTO_FIELD(SequenceStep, emitCount)
        .VELTO_FIELD(SequenceStep, mode)
        .VELTO_FIELD(SequenceStep, repeat)
        .VELTO_FIELD(SequenceStep, delay)
        .VELTO_FIELD(SequenceStep, volumeMin)
        .VELTO_FIELD(SequenceStep, volumeMax)
        .VELTO_FIELD(SequenceStep, pitchMin)
        .VELTO_FIELD(SequenceStep, pitchMax)
        .VELTO_FIELD(SequenceStep, crossFadeTime)
        .VELTO_FIELD(SequenceStep, localEuler)
        .VELTO_FIELD(SequenceStep, behaviour);
}

// ---- EffectSequencer ----

void EffectSequencer::Start()
{
    // With no steps the component stays idle here, whereas Restart raises on a null array.
    if (playOnStart && steps.GetObject() != nullptr && steps->Count() >= 1)
        ScheduleRun((*steps)[0]->delay);
}

void EffectSequencer::ScheduleRun(float delay)
{
    // kRunStepMethod repeats the name under which DescribeClass registers RunStep, so renaming the
    // method means changing both.
    Invoke(Text(kRunStepMethod), delay);
}

void EffectSequencer::Restart()
{
    // Enabled covers the time from the first step to the end of the last; a pending invoke covers
    // the wait before the first step, when the component may still be disabled.
    if (get_enabled() || IsInvokingAny())
    {
        // The step running now (when this comes from inside one) carries the
        // restart out; otherwise the sequence stays stopped.
        CancelAllInvokes();
        // Setting stepIndex to 0 here would not do from inside a step: RunStep goes on to advance
        // the index, and the sequence would resume at step 1.
        restartRequested = true;
        return;
    }
    // A finished sequence leaves stepIndex at the step count, so it must go back to 0 before
    // RunStep is called again.
    stepIndex = 0;
    ScheduleRun((*SequenceStepsOf(steps))[0]->delay);
}

void EffectSequencer::RunStep()
{
    // Zero-delay successors run here in order, in this frame, as iterations
    // rather than nested calls, so a long chain cannot exhaust the stack.
    for (;;)
    {
        // Counted afresh on each pass, because a message sent by the previous step may have
        // replaced the array.
        const int32_t count = SequenceStepsOf(steps)->Count();
        if (stepIndex >= count)
        {
            const std::string text = "EffectSequencer: no step " + std::to_string(stepIndex) + " to run on " +
                                     Utf8(get_gameObject()->get_name());
            VeltoEngine::Debug::LogAsErrorWithContext(Ref<System::Object>(Text(text)), Ref<VeltoEngine::Object>(this));
            return;
        }
        // Must precede Perform: a Restart called from within the step then sees the sequence as
        // running and leaves a request instead of scheduling a second run.
        set_enabled(true);
        // Held locally so that the repeat count below is taken from the step just performed, even
        // if Perform led to a change of the array.
        Ref<SequenceStep> step = (*steps)[stepIndex];
        if (step.GetObject() == nullptr)
            Raise<System::NullReferenceException>("EffectSequencer: a step of the sequence is missing");
        Perform(step);

        // The step may have sent messages that restarted or changed this
        // sequence: read its state again.
        if (restartRequested)
        {
            // Cleared before the new run is scheduled; left set, it would send the sequence back
            // to the start after each first step.
            restartRequested = false;
            stepIndex = 0;
            CancelAllInvokes();
            // Goes through the delayed call even for a delay of 0, so a sequence whose last step
            // restarts it does not spin for ever in this loop.
            ScheduleRun((*SequenceStepsOf(steps))[0]->delay);
            return;
        }
        bool repeating = false;
        // Repeat counts the extra runs: with 2 the step runs three times, going 2 to 1, 1 to 0,
        // and then advancing. The count is spent in the step object itself.
        if (step->repeat != 0)
        {
            --step->repeat;
            repeating = true;
        }
        else
            ++stepIndex;
        const int32_t stepCount = SequenceStepsOf(steps)->Count();
        if (stepIndex >= stepCount)
        {
            // Clearing the flag lets a later Restart begin at once instead of leaving a request.
            set_enabled(false);
            return;
        }
        // Drops whatever the step itself may have scheduled, so at most one run is pending.
        CancelAllInvokes();
        // While a step repeats, stepIndex has not moved, so its own delay also separates its
        // repeats.
        const float nextDelay = (*steps)[stepIndex]->delay;
        // A negative repeat never reaches 0: without a delay it would rerun
        // here for ever, so it waits for the next delayed-call pass instead.
        if (nextDelay != 0.0f || (repeating && step->repeat < 0))
        {
            ScheduleRun(nextDelay);
            return;
        }
    }
}

// Handles one step by kind and leaves the sequence's position alone. A missing target makes the
// set-active, message, parent, animation and animator steps do nothing, and the sequence goes on;
// the rotation step raises instead, as do missing particles, sources and behaviours.
void EffectSequencer::Perform(Ref<SequenceStep> step)
{
    switch (step->kind)
    {
    case kStepEmit:
        SequenceRequire(step->particles, "particle system")->Emit(step->emitCount);
        break;
    case kStepPlayParticles:
        SequenceRequire(step->particles, "particle system")->Play(true);
        break;
    case kStepPlaySound:
    {
        Ref<VeltoEngine::AudioSource> source = SequenceRequire(step->audioSource, "audio source");
        // Volume and pitch are drawn anew for each play and set before it starts. With the
        // defaults the volume lies between 0.5 and 1 and the pitch stays 1.
        source->set_volume(VeltoEngine::Random::Range(step->volumeMin, step->volumeMax));
        source->set_pitch(VeltoEngine::Random::Range(step->pitchMin, step->pitchMax));
        source->PlayNow();
        break;
    }
    case kStepSetActive:
        if (VeltoEngine::Object::Exists(step->target))
            step->target->SetActive(SequenceSwitch(step->mode, step->target->get_activeSelf()));
        break;
    case kStepSendMessage:
        SendStepMessage(step);
        break;
    case kStepSetParent:
        if (VeltoEngine::Object::Exists(step->target))
        {
            // Stays null when newParent is not live; set_parent is still called, with no parent.
            Ref<VeltoEngine::Transform> parent;
            if (VeltoEngine::Object::Exists(step->newParent))
                parent = step->newParent->get_transform();
            step->target->get_transform()->set_parent(parent);
        }
        break;
    case kStepPlayAnimation:
        if (VeltoEngine::Object::Exists(step->target))
        {
            Ref<VeltoEngine::Animation> animation =
                SequenceRequire(step->target->GetComponent<VeltoEngine::Animation>(), "legacy animation on its target");
            // An empty name selects the default clip and ignores crossFadeTime. With a name, a
            // time of 0.3 fades over, while 0 or a negative time plays the clip directly.
            if (Utf8(step->animationName).empty())
                animation->PlayDefault();
            else if (step->crossFadeTime > 0.0f)
                animation->CrossFade(step->animationName, step->crossFadeTime);
            else
                animation->PlayByName(step->animationName);
        }
        break;
    case kStepPlayAnimatorState:
        if (VeltoEngine::Object::Exists(step->target))
            SequenceRequire(step->target->GetComponent<VeltoEngine::Animator>(), "animator on its target")
                ->PlayByName(step->animatorState);
        break;
    case kStepStopParticles:
        // Live particles run out; only emission stops.
        SequenceRequire(step->particles, "particle system")
            ->Stop(true, VeltoEngine::ParticleSystemStopBehavior::StopEmitting);
        break;
    case kStepSetLocalRotation:
        SequenceRequire(step->target, "target")
            ->get_transform()
            ->set_localRotation(
                VeltoEngine::Quaternion::FromEulerDegrees(step->localEuler.x, step->localEuler.y, step->localEuler.z));
        break;
    case kStepSetBehaviourEnabled:
    {
        Ref<VeltoEngine::Behaviour> behaviour = SequenceRequire(step->behaviour, "behaviour");
        behaviour->set_enabled(SequenceSwitch(step->mode, behaviour->get_enabled()));
        break;
    }
    // Kind is a plain integer, so values outside the enum can arrive; they do nothing and the
    // sequence moves on.
    default:
        break;
    }
}

void EffectSequencer::SendStepMessage(Ref<SequenceStep> step)
{
    // The lookup runs each time the step does and overwrites the stored target, so the message
    // goes to the object that carries the tag now.
    if (step->findByTag == 1 && !Utf8(step->targetTag).empty())
        step->target = VeltoEngine::GameObject::FindGameObjectWithTag(step->targetTag);
    if (!VeltoEngine::Object::Exists(step->target))
        return;
    // The argument's form depends on the count: none gives null, {7} gives a boxed 7, and {7, 9}
    // gives the array itself, which the receiver then shares with the step.
    Ref<System::Object> argument;
    Ref<Array<int32_t>> args = step->messageArgs;
    if (args.GetObject() != nullptr && args->Count() == 1)
    {
        int32_t value = (*args)[0];
        argument = Ref<System::Object>(ambrel::BoxValue(ambrel::ClassOf<int32_t>(), &value));
    }
    else if (args.GetObject() != nullptr && args->Count() > 1)
        argument = Ref<System::Object>(args);
    step->target->SendMessage(step->message, argument, VeltoEngine::SendMessageOptions::DontRequireReceiver);
}

void EffectSequencer::DescribeClass(ambrel::ClassBuilder<EffectSequencer>& c)
{
    // Progress is marked as not serialized, so position and a pending restart are not part of the
    // scene data.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(EffectSequencer, steps)
        .VELTO_FIELD(EffectSequencer, playOnStart)
        .VELTO_FIELD(EffectSequencer, stepIndex, kRunTime)
        .VELTO_FIELD(EffectSequencer, restartRequested, kRunTime)
        .VELTO_METHOD(EffectSequencer, Restart)
        .VELTO_METHOD(EffectSequencer, RunStep);
}
} // namespace tovanix
