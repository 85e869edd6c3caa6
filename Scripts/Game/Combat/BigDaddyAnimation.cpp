/*
 * Drives a creature's animation clips as four scripted sequences that share one Animation
 * component. Init collects the names of the loaded clip states, then fills each sequence with
 * steps that refer to those names by index. PlaySequence picks the running sequence, and Update
 * moves it to its next step once the current clip has played through. The field state is the
 * number of that sequence, or -1 while nothing plays. Each sequence keeps its own position, which
 * Stop leaves alone and ResetAll sets back to the first step.
 */
#include "Scripts/Game/Combat/BigDaddyAnimation.h"

#include "Scripts/Game/Effects/EffectServices.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"

namespace tovanix
{
namespace
{
constexpr float kClipCrossFade = 0.5f;
// A follow-up clip is queued as this many steps of its own. A sequence with a lead-in clip thus
// holds 101 steps, and the lead-in plays again after the last of them.
constexpr int32_t kLoopRepeats = 100;
} // namespace

Ref<ClipStep> ClipStep::Make(int32_t clipIndex, float speed)
{
    Ref<ClipStep> step = New<ClipStep>();
    step->clipIndex = clipIndex;
    step->speed = speed;
    return step;
}

void ClipStep::DescribeClass(ambrel::ClassBuilder<ClipStep>& c)
{
    c.VELTO_FIELD(ClipStep, clipIndex).VELTO_FIELD(ClipStep, speed);
}

Ref<ClipSequence> ClipSequence::Make(Ref<VeltoEngine::GameObject> owner, Ref<BigDaddyAnimation> animationOwner)
{
    Ref<ClipSequence> sequence = New<ClipSequence>();
    sequence->steps = New<StepList>();
    sequence->owner = owner;
    sequence->animationOwner = animationOwner;
    return sequence;
}

Ref<VeltoEngine::Animation> ClipSequence::OwnerAnimation()
{
    return owner->GetComponent<VeltoEngine::Animation>();
}

// Goes from step to clip index to clip name to the state of that name. It needs at least one step,
// so its callers test the count first.
Ref<VeltoEngine::AnimationState> ClipSequence::CurrentState()
{
    Ref<ClipStep> step = (*steps)[index];
    return OwnerAnimation()->StateByName((*animationOwner->clipNames)[step->clipIndex]);
}

void ClipSequence::Start()
{
    if (steps->Count() > 0)
        PlayStep(index);
}

void ClipSequence::PlayStep(int32_t stepIndex)
{
    Ref<ClipStep> step = (*steps)[stepIndex];
    Ref<System::String> name = (*animationOwner->clipNames)[step->clipIndex];
    Ref<VeltoEngine::Animation> animation = OwnerAnimation();
    // Rewound before the fade because the same clip often follows itself: its state would still
    // stand at the end, and Update would take the new step as finished at once.
    animation->RewindByName(name);
    // The speed stays on the clip's state after the step is over, so a step with speed 0 or below
    // plays at whatever speed the state has by then.
    if (step->speed > 0.0f)
        animation->StateByName(name)->set_speed(step->speed);
    animation->CrossFade(name, kClipCrossFade);
}

bool ClipSequence::Update()
{
    // The count has to be tested first, as CurrentState reads a step. A normalized time of 1 means
    // one full pass whatever the clip's length: at 0.99 the step goes on, at 1.0 the next one
    // starts.
    if (steps->Count() == 0 || CurrentState()->get_normalizedTime() < 1.0f)
        return false;
    index += 1;
    if (index < steps->Count())
    {
        PlayStep(index);
        return false;
    }
    // A sequence with a single step comes here at each end of its clip: index goes from 0 to 1,
    // equals the count, and returns to 0.
    index = 0;
    PlayStep(0);
    return true;
}

float ClipSequence::GetNormalizedTime()
{
    if (steps->Count() == 0)
        return 0.0f;
    return CurrentState()->get_normalizedTime();
}

void ClipSequence::SetNormalizedTime(float value)
{
    if (steps->Count() == 0)
        return;
    CurrentState()->set_normalizedTime(value);
}

void ClipSequence::SetPaused(bool paused)
{
    if (steps->Count() == 0)
        return;
    Ref<VeltoEngine::AnimationState> current = CurrentState();
    if (paused)
    {
        // The speed is read before it is zeroed, so that resuming can write the same value back to
        // the current step's state.
        savedSpeed = current->get_speed();
        current->set_speed(0.0f);
    }
    else
    {
        current->set_speed(savedSpeed);
    }
}

void ClipSequence::SetAnimationEnabled(bool enabled)
{
    Ref<VeltoEngine::Animation> animation = OwnerAnimation();
    if (VeltoEngine::Object::Exists(animation))
        animation->set_enabled(enabled);
}

void ClipSequence::DescribeClass(ambrel::ClassBuilder<ClipSequence>& c)
{
    c.VELTO_FIELD(ClipSequence, steps)
        .VELTO_FIELD(ClipSequence, index)
        .VELTO_FIELD(ClipSequence, owner)
        .VELTO_FIELD(ClipSequence, animationOwner)
        .VELTO_FIELD(ClipSequence, savedSpeed)
        .VELTO_METHOD(ClipSequence, Start)
        .VELTO_METHOD(ClipSequence, Update)
        .VELTO_METHOD(ClipSequence, PlayStep)
        .VELTO_METHOD(ClipSequence, SetPaused)
        .VELTO_METHOD(ClipSequence, Rewind);
}

void BigDaddyAnimation::Init()
{
    Ref<BigDaddyAnimation> self(this);
    sequences = Array<ClipSequence>::New(4);
    for (int32_t i = 0; i < 4; ++i)
        (*sequences)[i] = ClipSequence::Make(get_gameObject(), self);
    // The names are collected before any step is added, because AddSteps checks each clip index
    // against this list. Without an Animation the list stays empty and the four sequences exist
    // but hold no steps.
    clipNames = New<NameList>();
    Ref<VeltoEngine::Animation> animation = GetComponent<VeltoEngine::Animation>();
    if (VeltoEngine::Object::Exists(animation))
    {
        const int32_t count = animation->GetStateCount();
        for (int32_t i = 0; i < count; ++i)
            clipNames->Add(animation->GetStateAtIndex(i)->get_name());
    }
    // Sequence 0 repeats one clip through the wrap-around; the others play a lead-in once and then
    // a second clip 100 times. Sequence 1, for example, is clip 1 at speed 0.9, then clip 2 at
    // 0.6. Clip 3 belongs to no sequence.
    AddSteps((*sequences)[0], 0, 1, 1.05f);
    AddSteps((*sequences)[1], 1, 1, 0.9f);
    AddSteps((*sequences)[1], 2, kLoopRepeats, 0.6f);
    AddSteps((*sequences)[2], 4, 1, 1.5f);
    AddSteps((*sequences)[2], 5, kLoopRepeats, 1.5f);
    AddSteps((*sequences)[3], 6, 1, 1.5f);
    AddSteps((*sequences)[3], 7, kLoopRepeats, 1.5f);
}

// A refused index leaves the sequence shorter or empty, and an empty ClipSequence simply plays
// nothing. With 8 clips listed and 6 loaded, index 7 passes the first check and is stopped by the
// second.
void BigDaddyAnimation::AddSteps(Ref<ClipSequence> sequence, int32_t clipIndex, int32_t count, float speed)
{
    Ref<VeltoEngine::Animation> animation = GetComponent<VeltoEngine::Animation>();
    const int32_t clips = VeltoEngine::Object::Exists(animation) ? animation->GetClipCount() : 0;
    if (clipIndex >= clips)
    {
        VeltoEngine::Debug::LogAsError(Text(Utf8(get_gameObject()->get_name()) + ": no animation clip at index " +
                                            std::to_string(clipIndex) + ", clip count " + std::to_string(clips)));
        return;
    }
    // A step plays clipNames[clipIndex], and there is a name only for a clip
    // that became a state: an entry of the clip list whose clip did not load
    // (a damaged or cut asset file) counts as a clip but has none, and the
    // step would fail each time its sequence reached it.
    if (clipIndex >= clipNames->Count())
    {
        LogUnusableData(Ref<VeltoEngine::Component>(this),
                        "BigDaddyAnimation: no playable clip at index " + std::to_string(clipIndex) + " (" +
                            std::to_string(clipNames->Count()) + " of the Animation's " + std::to_string(clips) +
                            " clips loaded); its steps are left out");
        return;
    }
    for (int32_t i = 0; i < count; ++i)
        sequence->AddStep(ClipStep::Make(clipIndex, speed));
}

void BigDaddyAnimation::Update()
{
    if (state == -1)
        return;
    if (state >= 0 && state <= 3)
    {
        (*sequences)[state]->Update();
        return;
    }
    VeltoEngine::Debug::LogAsError(Text("Unknown creature animation state " + std::to_string(state)));
}

void BigDaddyAnimation::PlaySequence(int32_t number)
{
    // Asking for the sequence that is already running changes nothing, so a repeated request does
    // not restart its clip.
    if (state == number)
        return;
    state = number;
    (*sequences)[number]->Start();
}

void BigDaddyAnimation::Stop()
{
    if (state == -1)
        return;
    state = -1;
    Ref<VeltoEngine::Animation> animation = GetComponent<VeltoEngine::Animation>();
    if (VeltoEngine::Object::Exists(animation))
        animation->StopAll();
}

void BigDaddyAnimation::ResetAll()
{
    // Unlike Stop this does its work at state -1 too, since a sequence stopped earlier still
    // remembers the step it was on.
    state = -1;
    Ref<VeltoEngine::Animation> animation = GetComponent<VeltoEngine::Animation>();
    if (VeltoEngine::Object::Exists(animation))
        animation->StopAll();
    for (int32_t i = 0; i < 4; ++i)
        (*sequences)[i]->Rewind();
}

void BigDaddyAnimation::SetAnimationEnabled(bool enabled)
{
    // The four calls reach the same Animation, because Init made the sequences with one game
    // object.
    for (int32_t i = 0; i < 4; ++i)
        (*sequences)[i]->SetAnimationEnabled(enabled);
}

void BigDaddyAnimation::SetPaused(bool paused)
{
    if (state == -1)
        return;
    if (state >= 0 && state <= 3)
    {
        (*sequences)[state]->SetPaused(paused);
        return;
    }
    VeltoEngine::Debug::LogAsError(Text("Unknown creature animation state " + std::to_string(state)));
}

float BigDaddyAnimation::GetNormalizedTime()
{
    // Sequence 0 is read whatever the state is. Init gives it one step, so the value is the
    // position within clip 0, or 0 when that clip was left out.
    return (*sequences)[0]->GetNormalizedTime();
}

void BigDaddyAnimation::SetNormalizedTime(float value)
{
    (*sequences)[0]->SetNormalizedTime(value);
}

void BigDaddyAnimation::PlaySound51()
{
    Ref<SoundPlayer> player = SoundPlayer::get_Instance();
    if (VeltoEngine::Object::Exists(player))
        player->Play(51);
}

void BigDaddyAnimation::PlaySound52()
{
    Ref<SoundPlayer> player = SoundPlayer::get_Instance();
    if (VeltoEngine::Object::Exists(player))
        player->Play(52);
}

void BigDaddyAnimation::DescribeClass(ambrel::ClassBuilder<BigDaddyAnimation>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .AttributeWith<VeltoEngine::ComponentMenuPath>(
            VeltoEngine::NewComponentMenuPath<"Scripts/Animation/BigDaddyAnimation">)
        .VELTO_FIELD(BigDaddyAnimation, state, kRunTime)
        .VELTO_FIELD(BigDaddyAnimation, clipNames, kRunTime)
        .VELTO_FIELD(BigDaddyAnimation, sequences, kRunTime)
        .VELTO_METHOD(BigDaddyAnimation, Init)
        .VELTO_METHOD(BigDaddyAnimation, PlaySequence0)
        .VELTO_METHOD(BigDaddyAnimation, PlaySequence1)
        .VELTO_METHOD(BigDaddyAnimation, PlaySequence2)
        .VELTO_METHOD(BigDaddyAnimation, PlaySequence3)
        .VELTO_METHOD(BigDaddyAnimation, Stop)
        .VELTO_METHOD(BigDaddyAnimation, ResetAll)
        .VELTO_METHOD(BigDaddyAnimation, SetAnimationEnabled)
        .VELTO_METHOD(BigDaddyAnimation, SetPaused)
        .VELTO_METHOD(BigDaddyAnimation, GetNormalizedTime)
        .VELTO_METHOD(BigDaddyAnimation, SetNormalizedTime)
        .VELTO_METHOD(BigDaddyAnimation, PlaySound51)
        .VELTO_METHOD(BigDaddyAnimation, PlaySound52);
}
} // namespace tovanix
