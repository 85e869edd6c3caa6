/*
 * Runs a list of clips as a chain driven by its caller: Play starts the first step, and repeated
 * Update calls advance the current clip, start the next one and report the end. The shared index
 * says which step is current, and the owner's clip list turns that step's number into a name.
 * Steps must be added before Play, because both Play and Update read the current step straight
 * away.
 */
#include "Scripts/Game/Effects/AnimationSequence.h"

#include "Scripts/Game/Flow/GameClock.h"
#include "Scripts/VeltoEngine/Animation.h"

namespace tovanix
{
Ref<AnimationSequenceStep> AnimationSequenceStep::Make(int32_t clipIndex, float rate)
{
    Ref<AnimationSequenceStep> step = New<AnimationSequenceStep>();
    step->clipIndex = clipIndex;
    step->rate = rate;
    return step;
}

void AnimationSequenceStep::DescribeClass(ambrel::ClassBuilder<AnimationSequenceStep>& c)
{
    c.VELTO_FIELD(AnimationSequenceStep, clipIndex).VELTO_FIELD(AnimationSequenceStep, rate);
}

Ref<AnimationSequence> AnimationSequence::Make(Ref<VeltoEngine::GameObject> target, Ref<TowerAnimation> owner)
{
    Ref<AnimationSequence> sequence = New<AnimationSequence>();
    sequence->target = target;
    sequence->owner = owner;
    sequence->steps = New<StepList>();
    return sequence;
}

// The name is resolved on each call, so clipIndex has to be valid in the owner's list for as long
// as the step is in use.
Ref<System::String> AnimationSequence::ClipNameOf(Ref<AnimationSequenceStep> step)
{
    return owner->clipNames->get_Item(step->clipIndex);
}

void AnimationSequence::Play()
{
    index = 0;
    StartStep(0);
}

void AnimationSequence::StartStep(int32_t stepIndex)
{
    Ref<VeltoEngine::Animation> animation = target->GetComponent<VeltoEngine::Animation>();
    Ref<AnimationSequenceStep> step = steps->get_Item(stepIndex);
    Ref<System::String> clip = ClipNameOf(step);
    animation->RewindByName(clip);
    // With the state's speed at 0 only Update moves the clip; otherwise the engine's playback and
    // the game-clock steps would add up.
    if (step->rate > 0.0f)
        animation->StateByName(clip)->set_speed(0.0f);
    animation->CrossFadeByName(clip);
}

bool AnimationSequence::Update()
{
    Ref<VeltoEngine::Animation> animation = target->GetComponent<VeltoEngine::Animation>();
    Ref<AnimationSequenceStep> step = steps->get_Item(index);
    Ref<VeltoEngine::AnimationState> state = animation->StateByName(ClipNameOf(step));
    // At rate 2 a delta of 0.02 s moves the clip by 0.04 s, so a clip of 1 s ends after about 25
    // calls. A rate of 0 adds nothing and leaves the movement to the engine.
    state->set_time(state->get_time() + GameClock::GetDeltaTime() * step->rate);
    if (state->get_normalizedTime() < 1.0f)
        return false;
    // At most one step ends per call, and the next clip starts from its beginning without the time
    // left over.
    index += 1;
    if (index < steps->get_Count())
    {
        StartStep(index);
        return false;
    }
    index = 0;
    return true;
}

void AnimationSequence::DescribeClass(ambrel::ClassBuilder<AnimationSequence>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.VELTO_FIELD(AnimationSequence, steps, kRunTime)
        .VELTO_FIELD(AnimationSequence, index, kRunTime)
        .VELTO_FIELD(AnimationSequence, target, kRunTime)
        .VELTO_FIELD(AnimationSequence, owner, kRunTime)
        .VELTO_METHOD(AnimationSequence, AddStep)
        .VELTO_METHOD(AnimationSequence, Play)
        .VELTO_METHOD(AnimationSequence, Update)
        .VELTO_METHOD(AnimationSequence, Clear)
        .VELTO_METHOD(AnimationSequence, ResetIndex);
}
} // namespace tovanix
