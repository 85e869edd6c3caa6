/*
 * Drives a tower model through attack, idle, sleep and level change, one state at a time. The
 * setters pick the state and start its sequence, except that idle waits for its own delay; Tick
 * then advances the sequence of the current state and decides what follows when it ends. Attack
 * falls back to idle, sleep repeats, and a level change returns to sleep or idle depending on what
 * it interrupted. Setup runs on first use, because setters and step additions can arrive before
 * Start. The blink and the twitch run only in idle, and only on models that have both parts.
 */
#include "Scripts/Game/Combat/TowerAnimation.h"

#include <string>

#include "Scripts/Game/Effects/AnimationSequence.h"
#include "Scripts/Game/Flow/GameClock.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/Animation.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/Quaternion.h"
#include "Scripts/VeltoEngine/Random.h"

namespace tovanix
{
namespace
{
// Clips hold their last frame, so a sequence sees a finished clip at its end.
constexpr int32_t kTowerClipWrapClampForever = 8;

// Drawn afresh for each pause between idle clips and each dark stretch of the blink, so neither
// settles into a fixed rhythm.
float TowerAnimationRandomDelay()
{
    return VeltoEngine::Random::Range(1.0f, 2.0f);
}
} // namespace

void TowerAnimation::Start()
{
    EnsureSetUp();
    if (state == 0)
        SetIdle();
}

// Start, the state setters and the Add...Steps methods all call this first, so whichever runs
// first does the work and the others return at once.
void TowerAnimation::EnsureSetUp()
{
    if (setUp)
        return;
    // Raised before the work, so a call that came back here from below would return instead of
    // building a second set of sequences.
    setUp = true;
    Ref<VeltoEngine::Transform> own = get_transform();
    Ref<VeltoEngine::Transform> part = own->Find(Text(kTwitchPartName));
    Ref<VeltoEngine::Transform> blink = own->Find(Text(kBlinkObjectName));
    // Both children or neither: a model missing one only plays its clips.
    if (VeltoEngine::Object::Exists(part) && VeltoEngine::Object::Exists(blink))
    {
        hasParts = true;
        twitchPart = part;
        // Taken before any twitch has moved the part. Each twitch is computed from this position
        // and not from the current one, so offsets never add up.
        partRestPosition = part->get_localPosition();
        DrawTwitchOffset();
        blinkObject = blink->get_gameObject();
        blinkRenderer = blinkObject->GetComponent<VeltoEngine::Renderer>();
    }

    Ref<TowerAnimation> self(this);
    attackSequence = AnimationSequence::Make(get_gameObject(), self);
    idleSequence = AnimationSequence::Make(get_gameObject(), self);
    sleepSequence = AnimationSequence::Make(get_gameObject(), self);
    levelChangeSequence = AnimationSequence::Make(get_gameObject(), self);

    // The names must be collected before the AddSteps calls below: AddSteps checks the index
    // against this list, and an empty list would make it refuse every clip.
    clipNames = New<ClipNames>();
    Ref<VeltoEngine::Animation> animation = GetComponent<VeltoEngine::Animation>();
    if (VeltoEngine::Object::Exists(animation))
    {
        const int32_t count = animation->GetStateCount();
        for (int32_t i = 0; i < count; ++i)
        {
            Ref<VeltoEngine::AnimationState> clipState = animation->GetStateAtIndex(i);
            clipState->set_wrapMode(kTowerClipWrapClampForever);
            clipNames->Add(clipState->get_name());
        }
    }

    // Clip 0 is the attack, 1 the idle and 2 the sleep; the level change plays clip 1 twice at
    // speed 2. A model with only clips 0 and 1 logs an error for the sleep, whose sequence then
    // stays empty.
    AddSteps(attackSequence, 0, 1, 1.0f);
    AddSteps(idleSequence, 1, 1, 1.0f);
    // The speed is drawn once and shared by all the repeats, so one tower sleeps at a steady pace
    // while its neighbours differ.
    AddSteps(sleepSequence, 2, kSleepRepeats, VeltoEngine::Random::Range(0.7f, 1.3f));
    AddSteps(levelChangeSequence, 1, 2, 2.0f);
}

// Turns a forward vector of length kTwitchDistance by a random angle about the vertical axis. The
// offset therefore has no height and always the same length, 0.02; only its heading changes.
void TowerAnimation::DrawTwitchOffset()
{
    const VeltoEngine::Quaternion yaw = VeltoEngine::Quaternion::AngleAxis(VeltoEngine::Random::Range(0.0f, 360.0f),
                                                                           VeltoEngine::Vector3(0.0f, 1.0f, 0.0f));
    twitchOffset = VeltoEngine::Quaternion::RotateVector(yaw, VeltoEngine::Vector3(0.0f, 0.0f, kTwitchDistance));
}

void TowerAnimation::Restart(Ref<AnimationSequence> sequence)
{
    if (sequence->steps->Count() > 0)
        sequence->Play();
}

// True means the sequence is over. Reporting an empty one as over lets a model without the clip
// leave its attack or level change on the next Tick instead of being stuck there.
bool TowerAnimation::Advance(Ref<AnimationSequence> sequence)
{
    return sequence->steps->Count() == 0 || sequence->Update();
}

void TowerAnimation::Tick()
{
    switch (state)
    {
    case TowerAnimState::Attack:
        TickAttack();
        break;
    case TowerAnimState::Idle:
        TickIdle();
        break;
    case TowerAnimState::Sleep:
        TickSleep();
        break;
    case TowerAnimState::LevelChange:
        TickLevelChange();
        break;
    default:
        break;
    }
}

// Has no early return, unlike the other setters: a tower that fires again during its attack starts
// the clip over.
void TowerAnimation::SetAttack()
{
    EnsureSetUp();
    state = TowerAnimState::Attack;
    Restart(attackSequence);
    if (hasParts)
        SetBlinkVisible(false);
}

void TowerAnimation::SetIdle()
{
    EnsureSetUp();
    // A repeated call must not redraw the delays, or a caller asking for idle at every step would
    // keep pushing the next clip and blink away.
    if (state == TowerAnimState::Idle)
        return;
    if (hasParts)
    {
        SetBlinkVisible(false);
        blinkTimer = TowerAnimationRandomDelay();
        twitchTimer = 0.0f;
        // Makes the first twitch, one second from now, put the part back at rest. Leaving idle
        // does not move the part, so it may still stand at its offset from the last time.
        twitchOut = false;
    }
    state = TowerAnimState::Idle;
    idleDelay = TowerAnimationRandomDelay();
}

void TowerAnimation::SetSleep()
{
    EnsureSetUp();
    if (state == TowerAnimState::Sleep)
        return;
    state = TowerAnimState::Sleep;
    Restart(sleepSequence);
    if (hasParts)
        SetBlinkVisible(true);
}

void TowerAnimation::SetLevelChange()
{
    EnsureSetUp();
    // Without this return a second call would store LevelChange as the state to go back to, and a
    // sleeping tower would wake up as idle.
    if (state == TowerAnimState::LevelChange)
        return;
    stateBeforeLevelChange = state;
    state = TowerAnimState::LevelChange;
    Restart(levelChangeSequence);
    if (hasParts)
        SetBlinkVisible(false);
}

// Asks the renderer itself instead of keeping a flag, so a change made through the public
// SetBlinkVisible is seen by the idle blink. The renderer is checked separately because hasParts
// only proves that the child exists.
bool TowerAnimation::BlinkShown()
{
    return VeltoEngine::Object::Exists(blinkRenderer) && blinkRenderer->get_enabled();
}

bool TowerAnimation::IsBlinkVisible()
{
    return BlinkShown();
}

void TowerAnimation::SetBlinkVisible(bool visible)
{
    if (VeltoEngine::Object::Exists(blinkRenderer))
        blinkRenderer->set_enabled(visible);
}

void TowerAnimation::TickAttack()
{
    if (Advance(attackSequence))
        SetIdle();
}

void TowerAnimation::TickIdle()
{
    const float delta = GameClock::GetDeltaTime();
    // The delay runs down only while no idle clip is playing, so it measures the gap between two
    // clips and not the time from start to start.
    if (Advance(idleSequence))
    {
        idleDelay -= delta;
        if (idleDelay <= 0.0f)
        {
            Restart(idleSequence);
            idleDelay = TowerAnimationRandomDelay();
            // A flash that is lit when the clip restarts is cut short and a new dark stretch
            // begins.
            if (hasParts && BlinkShown())
            {
                SetBlinkVisible(false);
                blinkTimer = TowerAnimationRandomDelay();
            }
        }
    }
    if (!hasParts)
        return;
    blinkTimer -= delta;
    if (blinkTimer <= 0.0f)
    {
        // Dark for one to two seconds, lit for a tenth.
        const bool shown = BlinkShown();
        // Chosen from the visibility before the switch: a lit blink goes dark for, say, 1.4
        // seconds, and a dark one lights up for 0.1.
        blinkTimer = shown ? TowerAnimationRandomDelay() : 0.1f;
        SetBlinkVisible(!shown);
    }
    // The part changes place once a second, out and back in turn, so a full cycle takes about two
    // seconds. A new heading is drawn on each return, ready for the next move out.
    twitchTimer += delta;
    if (twitchTimer >= 1.0f)
    {
        if (twitchOut)
        {
            twitchPart->set_localPosition(partRestPosition + twitchOffset);
        }
        else
        {
            twitchPart->set_localPosition(partRestPosition);
            DrawTwitchOffset();
        }
        twitchOut = !twitchOut;
        twitchTimer = 0.0f;
    }
}

// Starting over at the end keeps the tower asleep until a setter changes the state. With no steps,
// Restart plays nothing and the tower simply stays still.
void TowerAnimation::TickSleep()
{
    if (Advance(sleepSequence))
        Restart(sleepSequence);
}

// Only sleep is resumed. A level change that interrupted an attack ends in idle, so the attack is
// not played again. Both setters get past their early return because the state is still
// LevelChange here.
void TowerAnimation::TickLevelChange()
{
    if (!Advance(levelChangeSequence))
        return;
    if (stateBeforeLevelChange == TowerAnimState::Sleep)
        SetSleep();
    else
        SetIdle();
}

void TowerAnimation::AddAttackSteps(int32_t clipIndex, int32_t count, float speed)
{
    EnsureSetUp();
    AddSteps(attackSequence, clipIndex, count, speed);
}

void TowerAnimation::AddIdleSteps(int32_t clipIndex, int32_t count, float speed)
{
    EnsureSetUp();
    AddSteps(idleSequence, clipIndex, count, speed);
}

void TowerAnimation::AddSleepSteps(int32_t clipIndex, int32_t count, float speed)
{
    EnsureSetUp();
    AddSteps(sleepSequence, clipIndex, count, speed);
}

void TowerAnimation::AddLevelChangeSteps(int32_t clipIndex, int32_t count, float speed)
{
    EnsureSetUp();
    AddSteps(levelChangeSequence, clipIndex, count, speed);
}

// Adds to the end of what the sequence already holds, so the Add...Steps methods extend the
// default steps and do not replace them. A count of zero or less adds nothing.
void TowerAnimation::AddSteps(Ref<AnimationSequence> sequence, int32_t clipIndex, int32_t count, float speed)
{
    Ref<VeltoEngine::Animation> animation = GetComponent<VeltoEngine::Animation>();
    const int32_t clips = VeltoEngine::Object::Exists(animation) ? animation->GetClipCount() : 0;
    // The clip names come from the states: an index past them has no name.
    if (clipIndex < 0 || clipIndex >= clips || clipIndex >= clipNames->Count())
    {
        VeltoEngine::Debug::LogAsError(Text(Utf8(get_gameObject()->get_name()) + ": tower animation has no clip " +
                                            std::to_string(clipIndex) + " (clip count " + std::to_string(clips) + ")"));
        return;
    }
    for (int32_t i = 0; i < count; ++i)
        sequence->AddStep(AnimationSequenceStep::Make(clipIndex, speed));
}

// chargeSprites is the one field registered without kRunTime, because it is filled from the scene.
// A new field that only holds running state needs kRunTime as well, to stay out of the serialized
// data.
void TowerAnimation::DescribeClass(ambrel::ClassBuilder<TowerAnimation>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .AttributeWith<VeltoEngine::ComponentMenuPath>(
            VeltoEngine::NewComponentMenuPath<"Scripts/Animation/TowerAnimation">)
        .VELTO_FIELD(TowerAnimation, state, kRunTime)
        .VELTO_FIELD(TowerAnimation, stateBeforeLevelChange, kRunTime)
        .VELTO_FIELD(TowerAnimation, blinkObject, kRunTime)
        .VELTO_FIELD(TowerAnimation, blinkRenderer, kRunTime)
        .VELTO_FIELD(TowerAnimation, idleDelay, kRunTime)
        .VELTO_FIELD(TowerAnimation, blinkTimer, kRunTime)
        .VELTO_FIELD(TowerAnimation, twitchOffset, kRunTime)
        .VELTO_FIELD(TowerAnimation, partRestPosition, kRunTime)
        .VELTO_FIELD(TowerAnimation, twitchTimer, kRunTime)
        .VELTO_FIELD(TowerAnimation, twitchOut, kRunTime)
        .VELTO_FIELD(TowerAnimation, twitchPart, kRunTime)
        .VELTO_FIELD(TowerAnimation, hasParts, kRunTime)
        .VELTO_FIELD(TowerAnimation, clipNames, kRunTime)
        .VELTO_FIELD(TowerAnimation, attackSequence, kRunTime)
        .VELTO_FIELD(TowerAnimation, idleSequence, kRunTime)
        .VELTO_FIELD(TowerAnimation, sleepSequence, kRunTime)
        .VELTO_FIELD(TowerAnimation, levelChangeSequence, kRunTime)
        .VELTO_FIELD(TowerAnimation, chargeSprites)
        .VELTO_FIELD(TowerAnimation, setUp, kRunTime)
        .VELTO_METHOD(TowerAnimation, Start)
        .VELTO_METHOD(TowerAnimation, Tick)
        .VELTO_METHOD(TowerAnimation, SetAttack)
        .VELTO_METHOD(TowerAnimation, SetIdle)
        .VELTO_METHOD(TowerAnimation, SetSleep)
        .VELTO_METHOD(TowerAnimation, SetLevelChange)
        .VELTO_METHOD(TowerAnimation, IsAttacking)
        .VELTO_METHOD(TowerAnimation, IsSleeping)
        .VELTO_METHOD(TowerAnimation, IsChangingLevel)
        .VELTO_METHOD(TowerAnimation, IsBlinkVisible)
        .VELTO_METHOD(TowerAnimation, GetTwitchPart)
        .VELTO_METHOD(TowerAnimation, SetBlinkVisible)
        .VELTO_METHOD(TowerAnimation, AddAttackSteps)
        .VELTO_METHOD(TowerAnimation, AddIdleSteps)
        .VELTO_METHOD(TowerAnimation, AddSleepSteps)
        .VELTO_METHOD(TowerAnimation, AddLevelChangeSteps)
        .VELTO_METHOD(TowerAnimation, AddSteps);
}
} // namespace tovanix
