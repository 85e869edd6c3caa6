/*
 * Drives a wave through the states in WaveRun::waveState: 0 idle, 1 countdown, 2 walking in, 3
 * dropping monsters, 6 waiting, 4 walking out, 5 gone and 7 held after the game ends. Setup and
 * then Activate must run first; they find the parts and paths, fill the counts and subscribe Tick,
 * which advances the current state. Monsters are drawn from a list of entries, and their kills and
 * escapes come back to lower the remaining count. SaveState and LoadState carry the run record,
 * with the entries' counts copied into it.
 */
#include "Scripts/Game/Combat/Wave.h"

#include <cmath>

#include "Scripts/Game/Combat/Monster.h"
#include "Scripts/Game/Combat/MonsterCannon.h"
#include "Scripts/Game/Combat/MonsterManager.h"
#include "Scripts/Game/Effects/EffectServices.h"
#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/Game/Flow/HelperClass.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/Flow/WaveManager.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/Quaternion.h"
#include "Scripts/VeltoEngine/Random.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
namespace
{
// An event without subscribers is a null delegate, so it is tested before the call.
void WaveRaise(Ref<WaveHandler> handlers, Wave* wave)
{
    if (handlers.GetObject() != nullptr)
        handlers->Invoke(Ref<Wave>(wave));
}

Ref<RNS> WavePathOf(Ref<VeltoEngine::GameObject> pathObject)
{
    if (!VeltoEngine::Object::Exists(pathObject))
        return nullptr;
    return pathObject->GetComponent<RNS>();
}

// The path of the object, else the level's default one.
Ref<RNS> WavePathOrDefault(Ref<VeltoEngine::GameObject> pathObject,
                           Ref<VeltoEngine::GameObject> (Level::*levelDefault)())
{
    // An object that exists but carries no path component falls back to the default as well.
    if (Ref<RNS> own = WavePathOf(pathObject); VeltoEngine::Object::Exists(own))
        return own;
    Ref<Level> level = Level::get_Instance();
    if (!VeltoEngine::Object::Exists(level))
        return nullptr;
    // levelDefault is a pointer to one of Level's getters, which lets arrival, departure and spawn
    // paths share this function.
    return WavePathOf((level.Get()->*levelDefault)());
}

void WaveLogError(Wave* wave, const std::string& text)
{
    VeltoEngine::Debug::LogAsErrorWithContext(Text(Utf8(wave->get_gameObject()->get_name()) + ": " + text),
                                              Ref<VeltoEngine::Object>(wave));
}
} // namespace

// SaveState stores this record. Its fields therefore carry no not-serialized flag, unlike the
// run-time fields of WaveEntry and Wave.
void WaveRun::DescribeClass(ambrel::ClassBuilder<WaveRun>& c)
{
    c.VELTO_FIELD(WaveRun, killedDuringSpawn)
        .VELTO_FIELD(WaveRun, paused)
        .VELTO_FIELD(WaveRun, pathIndex)
        .VELTO_FIELD(WaveRun, waveNumber)
        .VELTO_FIELD(WaveRun, entryIndex)
        .VELTO_FIELD(WaveRun, totalCount)
        .VELTO_FIELD(WaveRun, spawnedCount)
        .VELTO_FIELD(WaveRun, dropIndex)
        .VELTO_FIELD(WaveRun, remaining)
        .VELTO_FIELD(WaveRun, escaped)
        .VELTO_FIELD(WaveRun, walkSpeed)
        .VELTO_FIELD(WaveRun, timer)
        .VELTO_FIELD(WaveRun, rewardEach)
        .VELTO_FIELD(WaveRun, leaveTimer)
        .VELTO_FIELD(WaveRun, walkProgress)
        .VELTO_FIELD(WaveRun, spawnPoint)
        .VELTO_FIELD(WaveRun, waveState)
        .VELTO_FIELD(WaveRun, entryRemaining);
}

// ---- WaveEntry ----
Ref<WaveEntry> WaveEntry::Make(Ref<VeltoEngine::GameObject> pathObject, int32_t baseCount, bool negativeReward,
                               float healthBonus)
{
    Ref<WaveEntry> entry = New<WaveEntry>();
    entry->pathObject = pathObject;
    entry->baseCount = baseCount;
    entry->negativeReward = negativeReward;
    entry->healthBonus = healthBonus;
    return entry;
}

// The extra share is cut to a whole number: 10 with a factor of 0.25 gives 10 + 2 = 12, and with
// -0.25 gives 10 - 2 = 8.
int32_t WaveEntry::CountFor(float factor)
{
    return baseCount + static_cast<int32_t>(static_cast<float>(baseCount) * factor);
}

void WaveEntry::Prepare(Ref<RNS> defaultPath, float factor)
{
    // Kept so that Reset can work out the same full count again without asking for the difficulty.
    countFactor = factor;
    remaining = CountFor(factor);
    Ref<RNS> own = WavePathOf(pathObject);
    path = VeltoEngine::Object::Exists(own) ? own : defaultPath;
    // Cleared first, so an entry that ends up without a path keeps no angle from an earlier call.
    outAngle = nullptr;
    if (VeltoEngine::Object::Exists(path))
        outAngle =
            Cast<MonsterOutAngle>(path->get_gameObject()->GetComponentInChildren(TypeOf<MonsterOutAngle>(), false));
}

void WaveEntry::DescribeClass(ambrel::ClassBuilder<WaveEntry>& c)
{
    c.VELTO_FIELD(WaveEntry, pathObject)
        .VELTO_FIELD(WaveEntry, baseCount)
        .VELTO_FIELD(WaveEntry, negativeReward)
        .VELTO_FIELD(WaveEntry, healthBonus)
        .VELTO_FIELD(WaveEntry, outAngle, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_FIELD(WaveEntry, path, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_FIELD(WaveEntry, remaining, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_FIELD(WaveEntry, countFactor, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized);
}

void WaveSoundSet::DescribeClass(ambrel::ClassBuilder<WaveSoundSet>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>().VELTO_FIELD(WaveSoundSet, arrivalSound).VELTO_FIELD(WaveSoundSet, walkSound);
}

// ---- events ----
void Wave::add_Arrived(Ref<WaveHandler> handler)
{
    // The handler lists are static and shared by all waves, which is why the event passes the wave
    // along. Combine returns the new list, so the result has to be stored back.
    auto& statics = Statics<Wave>();
    statics.Arrived = System::Delegate::Combine(statics.Arrived, handler);
}
void Wave::remove_Arrived(Ref<WaveHandler> handler)
{
    auto& statics = Statics<Wave>();
    statics.Arrived = System::Delegate::Remove(statics.Arrived, handler);
}
void Wave::add_Finished(Ref<WaveHandler> handler)
{
    auto& statics = Statics<Wave>();
    statics.Finished = System::Delegate::Combine(statics.Finished, handler);
}
void Wave::remove_Finished(Ref<WaveHandler> handler)
{
    auto& statics = Statics<Wave>();
    statics.Finished = System::Delegate::Remove(statics.Finished, handler);
}
void Wave::add_Hurried(Ref<WaveHandler> handler)
{
    auto& statics = Statics<Wave>();
    statics.Hurried = System::Delegate::Combine(statics.Hurried, handler);
}
void Wave::remove_Hurried(Ref<WaveHandler> handler)
{
    auto& statics = Statics<Wave>();
    statics.Hurried = System::Delegate::Remove(statics.Hurried, handler);
}

// Creates the record on first use, so callers need no null test. LoadState replaces the record; a
// pointer taken before that call no longer belongs to the wave.
WaveRun* Wave::Run()
{
    if (run.GetObject() == nullptr)
        run = New<WaveRun>();
    return run.Get();
}

// Built once, on first use. The wave's own values are copied into entry 0 at that moment, so later
// changes to them have no effect; the scene's entry i sits at index i + 1.
Wave::EntryList* Wave::Entries()
{
    if (allEntries.GetObject() == nullptr)
    {
        // The wave's own first entry goes before the scene's entries.
        allEntries = New<EntryList>();
        allEntries->Add(WaveEntry::Make(spawnPathObject, count, negativeReward, healthBonus));
        for (int32_t i = 0; entries.GetObject() != nullptr && i < entries->Count(); ++i)
            allEntries->Add((*entries)[i]);
    }
    return allEntries.Get();
}

// ---- start-up ----
void Wave::Setup()
{
    Run();
    cachedTransform = get_transform();
    // The scene gives tenths: 15 becomes 1.5. It is changed in place, so Setup may run only once
    // per instance.
    spawnInterval /= 10.0f;
    if (VeltoEngine::Object::Exists(soundSetPrefab))
    {
        Ref<VeltoEngine::GameObject> set = VeltoEngine::Object::InstantiateAt(
            soundSetPrefab, cachedTransform->get_position(), soundSetPrefab->get_transform()->get_rotation());
        set->get_transform()->SetParent(cachedTransform, true);
        sounds = set->GetComponent<WaveSoundSet>();
    }
    else
    {
        VeltoEngine::Debug::LogAsWarningWithContext(
            Text(Utf8(get_gameObject()->get_name()) + ": the wave has no sound set"), Ref<VeltoEngine::Object>(this));
    }
    animator = Cast<BigDaddyAnimation>(get_gameObject()->GetComponentInChildren(TypeOf<BigDaddyAnimation>(), false));
    if (!VeltoEngine::Object::Exists(animator))
        WaveLogError(this, "the wave has no creature animation");
    Ref<System::Array> found =
        get_gameObject()->GetComponentsInternal(TypeOf<VeltoEngine::Renderer>(), true, true, false, false, nullptr);
    renderers = Ref<Array<VeltoEngine::Renderer>>::FromObject(found.GetObject());
    // The creature stays hidden until StartWalk shows it.
    SetRenderersShown(false);
}

void Wave::Activate()
{
    // The first entry is made here rather than at Setup: the scene's values
    // are all in place by the second message.
    Entries();
    arrivalPath = WavePathOrDefault(arrivalPathObject, &Level::GetDefaultArrivalPath);
    if (!VeltoEngine::Object::Exists(arrivalPath))
        WaveLogError(this, "the wave has no arrival path");
    // NextPath overwrites arrivalPath; Reset needs the first one to start over.
    firstArrivalPath = arrivalPath;
    departurePath = WavePathOrDefault(departurePathObject, &Level::GetDefaultDeparturePath);
    if (!VeltoEngine::Object::Exists(departurePath))
        WaveLogError(this, "the wave has no departure path");
    spawnPath = WavePathOrDefault(spawnPathObject, &Level::GetDefaultSpawnPath);
    if (!VeltoEngine::Object::Exists(spawnPath))
        WaveLogError(this, "the wave has no spawn path");
    else if (spawnPath->GetNodeCount() > 0)
        Run()->spawnPoint = spawnPath->GetPointAtNormalized(0.0f);
    // Comes after the spawn path is known, because entries without a path of their own take it as
    // their default.
    PrepareCounts();
    if (!VeltoEngine::Object::Exists(monsterPrefab))
        WaveLogError(this, "the wave has no monster prefab");
    if (VeltoEngine::Object::Exists(animator))
        animator->SetAnimationEnabled(false);
    started = true;
    // Subscribed last, so that the first Tick finds paths, counts and entries in place.
    tickHandler = GameClockHandler::Create<&Wave::Tick>(Ref<Wave>(this));
    GameClock::AddStepped(tickHandler);
}

void Wave::Unsubscribe()
{
    if (tickHandler.GetObject() != nullptr)
        GameClock::RemoveStepped(tickHandler);
}

// ---- helpers ----
float Wave::AdjustmentFactor()
{
    // Without a manager the factor is 0, which leaves counts and boss health unscaled.
    Ref<WaveManager> manager = WaveManager::get_Instance();
    return VeltoEngine::Object::Exists(manager) ? manager->GetDifficultyFactor() : 0.0f;
}

void Wave::MoveTo(Ref<RNS> onPath, float fraction)
{
    // A missing path or one without nodes leaves the creature where it stands.
    if (VeltoEngine::Object::Exists(onPath) && onPath->GetNodeCount() > 0)
        get_transform()->set_position(onPath->GetPointAtNormalized(fraction));
}

void Wave::SnapHeight()
{
    Ref<HelperClass> helper = HelperClass::get_Instance();
    if (VeltoEngine::Object::Exists(helper))
        helper->ApplyDepthHeightToTransform(get_transform());
}

void Wave::SetRenderersShown(bool shown)
{
    if (renderers.GetObject() == nullptr)
        return;
    for (int32_t i = 0; i < renderers->Count(); ++i)
        if (VeltoEngine::Object::Exists((*renderers)[i]))
            (*renderers)[i]->set_enabled(shown);
}

int32_t Wave::ArrivalSound()
{
    return VeltoEngine::Object::Exists(sounds) ? sounds->arrivalSound : 50;
}

int32_t Wave::WalkSound()
{
    return VeltoEngine::Object::Exists(sounds) ? sounds->walkSound : 50;
}

void Wave::PlaySound(int32_t sound)
{
    Ref<SoundPlayer> player = SoundPlayer::get_Instance();
    if (VeltoEngine::Object::Exists(player))
        player->Play(sound);
}

void Wave::StopSound(int32_t sound)
{
    // The silent sound never plays, so there is nothing to stop; a wave
    // without a sound set uses it, and the sound player keeps no pool for it.
    if (sound == SoundPlayer::kSilentSoundId)
        return;
    Ref<SoundPlayer> player = SoundPlayer::get_Instance();
    if (VeltoEngine::Object::Exists(player))
        player->StopOne(sound);
}

// ---- control ----
void Wave::StartCountdown()
{
    Run()->timer = startDelay;
    Run()->waveState = 1;
}

// The two tests are deliberately not exclusive: StartWalk puts the state to 2, so skipping the
// countdown also runs the second part and the creature walks in ten times as fast.
void Wave::Skip()
{
    if (Run()->waveState == 1)
    {
        Run()->timer = 0.0f;
        StartWalk();
    }
    if (Run()->waveState == 2)
    {
        Run()->walkSpeed *= 10.0f;
        WaveRaise(Statics<Wave>().Hurried, this);
    }
}

// Works like Skip: StartLeaving moves a waiting creature to state 4, and the second test then
// speeds up that same walk.
void Wave::Hurry()
{
    if (Run()->waveState == 6)
        StartLeaving();
    if (Run()->waveState == 4)
        Run()->walkSpeed *= 10.0f;
}

// Only ends the wait. The walk begins in the next Tick and at normal speed, unlike after Skip.
void Wave::SkipCountdown()
{
    if (Run()->waveState == 1)
        Run()->timer = 0.0f;
}

// The creature leaves in the next Tick at normal speed, where Hurry would start at once and speed
// it up.
void Wave::SkipLeaveDelay()
{
    if (Run()->waveState == 6)
        Run()->leaveTimer = 0.0f;
}

void Wave::SetAnimationPaused(bool paused)
{
    if (VeltoEngine::Object::Exists(animator))
        animator->SetPaused(paused);
}

void Wave::StopForGameOver()
{
    const int32_t state = Run()->waveState;
    // An idle wave and one that has left have no creature on the field to stop.
    if (state == 0 || state == 5)
        return;
    StopSound(WalkSound());
    Ref<GameStatus> status = GameStatus::get_Instance();
    if (status.GetObject() != nullptr && status->GetLives() < 1)
    {
        WaitThenLeave(10000000.0f); // the creature stays on the field
        PlaySound(ArrivalSound());
    }
    else if (VeltoEngine::Object::Exists(animator))
    {
        animator->Stop();
    }
    // Set last, because WaitThenLeave has just put the state to 6. In state 7 Tick does nothing
    // and StartLeaving refuses, so the creature stays put.
    Run()->waveState = 7;
}

// The share of monsters that did not get through: 3 escaped of 20 give 0.85. A wave that counts no
// monsters, such as one with only a boss, gives 1 or, after an escape, 0.
float Wave::GetSavedShare()
{
    WaveRun* state = Run();
    if (state->totalCount < 1)
        return state->escaped == 0 ? 1.0f : 0.0f;
    return 1.0f - static_cast<float>(state->escaped) / static_cast<float>(state->totalCount);
}

float Wave::GetRemainingWalkTime()
{
    if (Run()->waveState != 2)
        return 0.0f;
    // Reckoned at the normal speed: a walk time of 8 at progress 0.25 leaves 6.
    return walkTime * (1.0f - Run()->walkProgress);
}

void Wave::CountDownRemaining()
{
    // The wave is cleared once, by the count going from 1 to 0: a monster
    // counted after that (one the count no longer held, as after a restore)
    // pays no second clear bonus.
    const int32_t before = Run()->remaining;
    // Stored before the game status is told, so that code called from there already reads 0.
    Run()->remaining = before - 1;
    if (before == 1)
        GameStatus::get_Instance()->OnWaveCleared(Ref<Wave>(this));
}

// A kill while the creature waits makes it leave early. During spawning the kill is only noted,
// and OnEntryExhausted clears the note.
void Wave::OnMonsterKilled()
{
    if (Run()->waveState == 6)
        StartLeaving();
    else if (Run()->waveState == 3)
        Run()->killedDuringSpawn = true;
    CountDownRemaining();
}

void Wave::OnMonsterReachedEnd()
{
    if (Run()->waveState == 6)
        StartLeaving();
    // Counted before CountDownRemaining, so that the share read when the wave is cleared includes
    // this last escape.
    Run()->escaped += 1;
    CountDownRemaining();
}

// Fills the entries and sums their counts. The remaining count, the reward per monster and the
// drop index all follow from that sum, so the loop has to run first.
void Wave::PrepareCounts()
{
    WaveRun* state = Run();
    const float factor = AdjustmentFactor();
    state->totalCount = 0;
    EntryList* list = Entries();
    for (int32_t i = 0; i < list->Count(); ++i)
    {
        (*list)[i]->Prepare(spawnPath, factor);
        state->totalCount += (*list)[i]->remaining;
    }
    state->remaining = state->totalCount;
    // A total reward of 100 over 8 monsters gives 12.5 each. With no monsters the whole reward is
    // kept, which avoids a division by 0 and leaves it to a boss.
    state->rewardEach = state->totalCount <= 0
                            ? static_cast<float>(totalReward)
                            : static_cast<float>(totalReward) / static_cast<float>(state->totalCount);
    // SpawnMonsterFor gives the drop to the monster whose number, counted from 0, equals this
    // index.
    if (VeltoEngine::Object::Exists(dropPrefab))
        state->dropIndex = VeltoEngine::Random::RangeInt(0, state->totalCount);
}

// Takes the wave back to idle for another run. The total count and the reward per monster stay as
// PrepareCounts left them; the entries are refilled from their stored factor and the drop is
// picked anew.
void Wave::Reset()
{
    WaveRun* state = Run();
    state->killedDuringSpawn = false;
    state->paused = false;
    EntryList* list = Entries();
    for (int32_t i = 0; i < list->Count(); ++i)
        (*list)[i]->remaining = (*list)[i]->CountFor((*list)[i]->countFactor);
    state->entryIndex = 0;
    state->spawnedCount = 0;
    if (VeltoEngine::Object::Exists(dropPrefab))
        state->dropIndex = VeltoEngine::Random::RangeInt(0, state->totalCount);
    // Zero only while idle: StartWalk refills it from the total count.
    state->remaining = 0;
    state->escaped = 0;
    state->walkSpeed = 0.0f;
    state->timer = 0.0f;
    // NextPath adds one before it reads, so -1 makes the first listed path index 0.
    state->pathIndex = -1;
    state->waveState = 0;
    state->leaveTimer = 0.0f;
    state->walkProgress = 0.0f;
    arrivalPath = firstArrivalPath;
    if (VeltoEngine::Object::Exists(animator))
    {
        animator->ResetAll();
        animator->SetAnimationEnabled(false);
    }
    SetRenderersShown(false);
}

void Wave::StartWalk()
{
    if (walkTime <= 0.0f)
        WaveLogError(this, "the wave's walk time is not above 0");
    WaveRun* state = Run();
    MoveTo(arrivalPath, 0.0f);
    // Progress runs from 0 to 1, so speed is a share of the path per second: a walk time of 8
    // gives 0.125.
    state->walkSpeed = 1.0f / walkTime;
    state->timer = walkTime;
    state->remaining = state->totalCount;
    state->escaped = 0;
    state->walkProgress = 0.0f;
    SetRenderersShown(true);
    // Changed before the start is announced, so that listeners find the wave walking and
    // GetRemainingWalkTime gives them a real value.
    state->waveState = 2;
    if (VeltoEngine::Object::Exists(animator))
    {
        animator->SetAnimationEnabled(true);
        animator->PlaySequence0();
    }
    GameStatus::RaiseWaveStarted(Ref<Wave>(this));
    PlaySound(WalkSound());
}

void Wave::UpdateWalkIn()
{
    WaveRun* state = Run();
    state->walkProgress += state->walkSpeed * GameClock::GetDeltaTime();
    // Short of the end the creature only moves. Reaching it, even by overshooting, sets the
    // progress to exactly 1 and switches to spawning.
    if (state->walkProgress < 1.0f)
    {
        MoveTo(arrivalPath, state->walkProgress);
    }
    else
    {
        StopSound(WalkSound());
        PlaySound(ArrivalSound());
        state->waveState = 3;
        if (VeltoEngine::Object::Exists(animator))
        {
            // A wave without monsters goes straight to its boss, whose animation is matched to
            // this time in SpawnMonsterFor. It has to be read before PlaySequence1 starts another
            // sequence.
            if (state->totalCount == 0)
                arrivalAnimTime = animator->GetNormalizedTime();
            animator->PlaySequence1();
        }
        state->walkProgress = 1.0f;
        MoveTo(arrivalPath, 1.0f);
        state->timer = 0.0f; // the first monster drops at once
        // Raised after state, position and timer are set, so that a handler sees the finished
        // arrival.
        WaveRaise(Statics<Wave>().Arrived, this);
    }
    SnapHeight();
}

// The counterpart of UpdateWalkIn on the departure path. It ends in state 5, where the creature is
// hidden and Tick has nothing more to do.
void Wave::UpdateWalkOut()
{
    WaveRun* state = Run();
    state->walkProgress += state->walkSpeed * GameClock::GetDeltaTime();
    if (state->walkProgress < 1.0f)
    {
        MoveTo(departurePath, state->walkProgress);
    }
    else
    {
        state->walkProgress = 1.0f;
        StopSound(WalkSound());
        state->waveState = 5;
        if (VeltoEngine::Object::Exists(animator))
        {
            animator->Stop();
            animator->SetAnimationEnabled(false);
        }
        state->timer = 0.0f;
        SetRenderersShown(false);
    }
    SnapHeight();
}

// Drops at most one monster per step. An exhausted entry uses a step of its own to choose what
// follows, and the timer does not run in it.
void Wave::UpdateSpawning()
{
    WaveRun* state = Run();
    if (state->paused)
        return;
    EntryList* list = Entries();
    // An entry index past the list addresses no entry: nothing is spawned from it.
    if (state->entryIndex >= list->Count() || (*list)[state->entryIndex]->remaining <= 0)
    {
        OnEntryExhausted();
        return;
    }
    state->timer -= GameClock::GetDeltaTime();
    if (state->timer <= 0.0f)
    {
        // The time by which the drop is late goes along, so that the monster can catch up.
        SpawnMonster(false, std::fabs(state->timer));
        // Added rather than assigned, so lateness does not build up: with an interval of 0.5 a
        // timer of -0.03 becomes 0.47.
        state->timer += spawnInterval;
        if (interleave)
            NextInterleavedEntry();
    }
}

// Looks for the next entry that still has monsters, wrapping round the list. From index 1 of 3 it
// tries 2, 0 and then 1, so the current entry comes last and carries on alone when the others are
// empty.
void Wave::NextInterleavedEntry()
{
    WaveRun* state = Run();
    EntryList* list = Entries();
    const int32_t total = list->Count();
    for (int32_t step = 1; step <= total; ++step)
    {
        const int32_t candidate = (state->entryIndex + step) % total;
        if ((*list)[candidate]->remaining > 0)
        {
            state->entryIndex = candidate;
            return;
        }
    }
    // With every entry empty the index goes to the last one, so that OnEntryExhausted finds no
    // further entry and goes on to the boss or the end.
    state->entryIndex = total - 1;
}

// Decides what follows an empty entry, in this order: a further path, a further entry on the same
// path, the boss, the end of the wave. Each call takes one of these steps.
void Wave::OnEntryExhausted()
{
    WaveRun* state = Run();
    state->killedDuringSpawn = false;
    const int32_t pathCount = nextPaths.GetObject() != nullptr ? nextPaths->Count() : 0;
    // With two listed paths this holds at index -1 and 0 and no longer at 1.
    if (state->pathIndex + 1 < pathCount)
    {
        NextPath();
        return;
    }
    if (state->entryIndex + 1 < Entries()->Count())
    {
        state->entryIndex += 1;
        return;
    }
    if (VeltoEngine::Object::Exists(bossPrefab))
    {
        if (VeltoEngine::Object::Exists(animator))
            animator->Stop();
        // The boss appears where the creature stands, so it must be spawned before FinishWithBoss
        // moves the creature away.
        SpawnMonster(true, 0.0f);
        FinishWithBoss();
        state->timer = 0.0f;
        return;
    }
    FinishSpawning();
}

// Sends the creature along the next listed path and moves on to the next entry, whose monsters
// drop there. With no entry left the index stays, and the path is walked without further drops.
void Wave::NextPath()
{
    // One step per listed path: every listed path is walked in turn.
    WaveRun* state = Run();
    state->pathIndex += 1;
    if (state->entryIndex + 1 < Entries()->Count())
        state->entryIndex += 1;
    else
        VeltoEngine::Debug::LogAsWarningWithContext(
            Text(Utf8(get_gameObject()->get_name()) + ": no further entry for the next path"),
            Ref<VeltoEngine::Object>(this));
    // LoadState finds the same path again through pathIndex, so the two must change together.
    arrivalPath = WavePathOf((*nextPaths)[state->pathIndex]);
    if (VeltoEngine::Object::Exists(animator))
        animator->PlaySequence0();
    state->timer = walkTime;
    state->walkProgress = 0.0f;
    // Back in the walking state, UpdateWalkIn leads to another arrival and then to spawning again.
    state->waveState = 2;
}

// Ends the wave without a walk out: the creature is hidden, put at the end of its departure path
// and set to state 5. The manager is moved on directly here, while FinishSpawning raises the
// Finished event.
void Wave::FinishWithBoss()
{
    Ref<WaveManager> manager = WaveManager::get_Instance();
    if (VeltoEngine::Object::Exists(manager))
    {
        manager->currentIndex += 1;
        manager->AnnounceNextWave();
    }
    MoveTo(departurePath, 1.0f);
    Run()->waveState = 5;
    if (VeltoEngine::Object::Exists(animator))
        animator->Stop();
    Run()->timer = 0.0f;
    SetRenderersShown(false);
}

// Puts the creature at the start of the departure path. The speed is set afresh, so a walk in
// hurried by Skip does not make the way out faster.
void Wave::PrepareWalkOut()
{
    Run()->timer = walkTime;
    MoveTo(departurePath, 0.0f);
    Run()->walkProgress = 0.0f;
    Run()->walkSpeed = 1.0f / walkTime;
}

// Shared by the normal end of spawning and the end of the game, which passes a very long delay.
void Wave::WaitThenLeave(float delay)
{
    Run()->waveState = 6;
    if (VeltoEngine::Object::Exists(animator))
        animator->PlaySequence3();
    Run()->leaveTimer = delay;
}

// Reached from Tick when the wait is over, and earlier through Hurry, a kill or an escape. A
// creature held in state 7 does not leave.
void Wave::StartLeaving()
{
    if (Run()->waveState == 7)
        return;
    PlaySound(WalkSound());
    Run()->waveState = 4;
    if (VeltoEngine::Object::Exists(animator))
        animator->PlaySequence2();
    Run()->leaveTimer = 0.0f;
}

void Wave::FinishSpawning()
{
    PrepareWalkOut();
    WaitThenLeave(leaveDelay);
    // Means that the last monster has been dropped, not that all of them are gone; those still
    // walking go on counting down the remaining number.
    WaveRaise(Statics<Wave>().Finished, this);
}

// The virtual step that UpdateSpawning and OnEntryExhausted call; WaveEndless overrides it to pass
// true for endless.
Ref<Monster> Wave::SpawnMonster(bool isBoss, float overrun)
{
    return SpawnMonsterFor(isBoss, overrun, false);
}

// Creates one monster at the creature's position and hands it everything it needs from wave and
// entry before the manager takes it. A boss needs an existing boss prefab, which OnEntryExhausted
// checks; a missing monster prefab gives null.
Ref<Monster> Wave::SpawnMonsterFor(bool isBoss, float overrun, bool endless)
{
    WaveRun* state = Run();
    state->spawnPoint = get_transform()->get_position();
    if (!isBoss && !VeltoEngine::Object::Exists(monsterPrefab))
    {
        // No prefab (logged when the wave activated): the drop spawns nothing
        // but is counted, so the wave still runs through to its end.
        EntryList* list = Entries();
        (*list)[state->entryIndex < list->Count() ? state->entryIndex : list->Count() - 1]->remaining -= 1;
        state->spawnedCount += 1;
        return nullptr;
    }
    Ref<MonsterManager> manager = MonsterManager::get_Instance();
    Ref<Monster> monster;
    float factor = 1.0f;
    if (isBoss)
    {
        Ref<VeltoEngine::GameObject> copy =
            VeltoEngine::Object::InstantiateAt(bossPrefab, state->spawnPoint, VeltoEngine::Quaternion::Identity());
        monster = copy->GetComponent<Monster>();
        factor = bossHealthFactor;
        // In a wave without monsters the boss takes over the animation time noted on arrival,
        // otherwise it starts from 0.
        monster->SyncAnimation(state->totalCount > 0 ? 0.0f : arrivalAnimTime);
    }
    else
    {
        monster = manager->Spawn(monsterPrefab, state->spawnPoint, VeltoEngine::Quaternion::Identity());
    }
    monster->get_transform()->SetParent(manager->get_transform(), true);
    EntryList* list = Entries();
    // An index past the list, possible with a loaded record, uses the last entry.
    Ref<WaveEntry> entry = (*list)[state->entryIndex < list->Count() ? state->entryIndex : list->Count() - 1];
    monster->SetPath(entry->path);
    monster->SetReward(entry->negativeReward ? -state->rewardEach : state->rewardEach);
    monster->SetWaveNumber(state->waveNumber);
    // Scaling comes before the entry's bonus, so the bonus is not multiplied; CheckRestoredMonster
    // works out its limit in the same order.
    monster->ScaleMaxHealth(factor * Level::get_Instance()->GetHealthMultiplier());
    if (endless && !isBoss)
        monster->AddMaxHealth(entry->healthBonus);
    monster->SetWave(Ref<Wave>(this));
    monster->SetBoss(isBoss);
    if (isBoss)
    {
        // A difficulty factor of 0.2 scales the boss's health by 1.2. Other monsters feel that
        // factor through their number instead.
        if (!endless)
            monster->ScaleMaxHealth(AdjustmentFactor() + 1.0f);
    }
    else if (VeltoEngine::Object::Exists(entry->outAngle))
    {
        const VeltoEngine::Vector2 pick = entry->outAngle->Pick();
        monster->KnockOffPath(pick.x, pick.y);
    }
    manager->Add(monster);
    // A boss is taken off as well, which brings an empty entry to -1; the spawning tests use 0 or
    // less, and RestoreEntryCounts lifts a negative count to 0.
    entry->remaining -= 1;
    // Compared before the count goes up, so index 0 means the first monster.
    if (VeltoEngine::Object::Exists(dropPrefab) && state->spawnedCount == state->dropIndex)
        monster->SetDropPrefab(dropPrefab);
    state->spawnedCount += 1;
    // A new instance is set up now, so its first step already walks at its
    // set-up speed (the engine's start message then finds it started).
    if (!monster->started)
    {
        monster->Setup();
        monster->Activate();
    }
    // Moves the effect and the return to the path forward by the lateness, as though the monster
    // had dropped exactly on time.
    if (VeltoEngine::Object::Exists(monster->GetSpawnEffect()))
        monster->GetSpawnEffect()->Advance(overrun);
    monster->UpdateReturnToPath(overrun);
    return monster;
}

// Recreates a monster from a saved record. The new instance gets its wave, parent and scaled
// health here, and the rest comes from LoadState. Without a usable prefab the record is reported
// and null is returned.
Ref<Monster> Wave::RestoreMonster(Ref<MonsterState> saved, Ref<System::String> key)
{
    const bool isBoss = saved->isBoss;
    Ref<VeltoEngine::GameObject> prefab = isBoss ? bossPrefab : monsterPrefab;
    if (!VeltoEngine::Object::Exists(prefab) || prefab->GetComponent<Monster>().GetObject() == nullptr)
    {
        SaveManager::ReportDamagedRecord(key, std::string(isBoss ? "a boss" : "a monster") + " of wave " +
                                                  Utf8(get_gameObject()->get_name()) + ", which has no " +
                                                  (isBoss ? "boss" : "monster") + " prefab; it is skipped");
        return nullptr;
    }
    const float factor = isBoss ? bossHealthFactor : 1.0f;
    Ref<VeltoEngine::GameObject> copy =
        VeltoEngine::Object::InstantiateAt(prefab, Run()->spawnPoint, VeltoEngine::Quaternion::Identity());
    Ref<Monster> monster = copy->GetComponent<Monster>();
    monster->SetWave(Ref<Wave>(this));
    monster->get_transform()->SetParent(MonsterManager::get_Instance()->get_transform(), true);
    monster->ScaleMaxHealth(factor * Level::get_Instance()->GetHealthMultiplier());
    // Needs the scaled maximum health as its limit and must finish before LoadState reads the
    // values.
    CheckRestoredMonster(saved, key, monster->maxHealth);
    // Set up before the saved state goes in, so that the engine's start
    // message finds the monster started and does not reset it.
    monster->Setup();
    monster->LoadState(key, saved);
    monster->Activate();
    // The spawned count came back with the wave's own record: the restored
    // monster is already in it.
    return monster;
}

void Wave::CheckRestoredMonster(Ref<MonsterState> saved, Ref<System::String> key, float baseHealth)
{
    // The most a monster of this wave can have: the restored base health,
    // scaled as the spawn scales a boss, or with the largest entry bonus.
    float mostHealth = baseHealth > 0.0f && std::isfinite(baseHealth) ? baseHealth : 0.0f;
    // A factor of 0.5 raises a boss limit of 200 to 300; a negative factor does not lower it.
    if (saved->isBoss)
        mostHealth *= std::fmax(1.0f, AdjustmentFactor() + 1.0f);
    else
    {
        EntryList* list = Entries();
        float bonus = 0.0f;
        for (int32_t i = 0; i < list->Count(); ++i)
            bonus = std::fmax(bonus, (*list)[i]->healthBonus);
        // With a base of 100 and entry bonuses of 0, 15 and 10 the limit is 115.
        mostHealth += bonus;
    }
    const float mostReward = std::fabs(static_cast<float>(totalReward));
    std::string damage;
    saved->health = SaveManager::CheckSavedNumber(saved->health, 0.0f, mostHealth, mostHealth, "health", damage);
    saved->shownHealth =
        SaveManager::CheckSavedNumber(saved->shownHealth, 0.0f, mostHealth, saved->health, "shownHealth", damage);
    saved->reward = SaveManager::CheckSavedNumber(saved->reward, -mostReward, mostReward, 0.0f, "reward", damage);
    // The drain moves the shown health toward the health: a rate that is
    // not a number would never let it arrive.
    if (!std::isfinite(saved->drainRate))
        saved->drainRate = SaveManager::CheckSavedNumber(saved->drainRate, 0.0f, 0.0f, 0.0f, "drainRate", damage);
    SaveManager::ReportDamagedRecord(key, damage);
}

void Wave::CheckSavedRun(Ref<System::String> key)
{
    // The reward each monster of the wave brings is at most the wave's whole
    // reward; a saved one beyond it would spawn coins without end.
    WaveRun* state = Run();
    const float mostReward = std::fabs(static_cast<float>(totalReward));
    constexpr float kMostTime = 1.0e6f;
    std::string damage;
    state->rewardEach =
        SaveManager::CheckSavedNumber(state->rewardEach, -mostReward, mostReward, 0.0f, "rewardEach", damage);
    state->walkProgress = SaveManager::CheckSavedNumber(state->walkProgress, 0.0f, 1.0f, 0.0f, "walkProgress", damage);
    state->walkSpeed =
        SaveManager::CheckSavedNumber(state->walkSpeed, -kMostTime, kMostTime, 0.0f, "walkSpeed", damage);
    state->timer = SaveManager::CheckSavedNumber(state->timer, -kMostTime, kMostTime, 0.0f, "timer", damage);
    state->leaveTimer =
        SaveManager::CheckSavedNumber(state->leaveTimer, -kMostTime, kMostTime, 0.0f, "leaveTimer", damage);
    // Bounded only from below: UpdateSpawning and SpawnMonsterFor both cope with an index past the
    // list.
    state->entryIndex = SaveManager::CheckSavedNumber(state->entryIndex, 0, INT32_MAX, "entryIndex", damage);
    state->spawnedCount = SaveManager::CheckSavedNumber(state->spawnedCount, 0, INT32_MAX, "spawnedCount", damage);
    state->totalCount = SaveManager::CheckSavedNumber(state->totalCount, 0, INT32_MAX, "totalCount", damage);
    state->escaped = SaveManager::CheckSavedNumber(state->escaped, 0, INT32_MAX, "escaped", damage);
    SaveManager::ReportDamagedRecord(key, damage);
}

// The entries' own counts are not serialized, so they are copied into the run record, in the order
// of Entries().
void Wave::StoreEntryCounts()
{
    WaveRun* state = Run();
    EntryList* list = Entries();
    state->entryRemaining = Array<int32_t>::New(list->Count());
    for (int32_t i = 0; i < list->Count(); ++i)
        (*state->entryRemaining)[i] = (*list)[i]->remaining;
}

// Expects PrepareCounts to have run, because the entries' present counts serve as the upper
// limits.
void Wave::RestoreEntryCounts()
{
    // Counts are bounded by what the entries hold at the start of the level,
    // so a damaged record cannot make the wave larger than the stage's own.
    WaveRun* state = Run();
    EntryList* list = Entries();
    Ref<Array<int32_t>> saved = state->entryRemaining;
    if (saved.GetObject() != nullptr && saved->get_Length() == list->Count())
    {
        for (int32_t i = 0; i < list->Count(); ++i)
        {
            const int32_t full = (*list)[i]->remaining;
            // With a full count of 10 a saved 14 becomes 10 and a saved -1 becomes 0.
            const int32_t left = (*saved)[i];
            (*list)[i]->remaining = left < 0 ? 0 : (left > full ? full : left);
        }
        return;
    }
    // A record without the per-entry counts (or for other entries): the
    // spawned monsters are taken off the entries in order.
    int32_t spawned = state->spawnedCount < 0 ? 0 : state->spawnedCount;
    // With entries of 5 and 8 and 7 already spawned, the first drops to 0 and the second to 6.
    for (int32_t i = 0; i < list->Count() && spawned > 0; ++i)
    {
        const int32_t taken = (*list)[i]->remaining < spawned ? (*list)[i]->remaining : spawned;
        (*list)[i]->remaining -= taken;
        spawned -= taken;
    }
}

void Wave::SaveState()
{
    // Has to come before storing, since the counts travel inside the run record.
    StoreEntryCounts();
    PrefsXml::StoreObject(get_gameObject()->get_name(), Ref<System::Object>(Run()));
}

// Brings back the record and then puts path, position, visibility and animation in line with its
// state; Tick carries on from there. Setup and Activate must have run, as they supply the default
// paths and full counts.
void Wave::LoadState()
{
    Ref<System::String> key = get_gameObject()->get_name();
    run = As<WaveRun>(SaveManager::ReadRecordOrReset(key, TypeOf<WaveRun>()));
    // Fetched after the replacement; Run() also supplies a fresh record when none could be read.
    WaveRun* state = Run();
    CheckSavedRun(key);
    RestoreEntryCounts();
    const int32_t pathCount = nextPaths.GetObject() != nullptr ? nextPaths->Count() : 0;
    // An index of -1 means that no listed path was begun, so the first arrival path stays.
    if (pathCount > 0 && state->pathIndex >= 0 && state->pathIndex < pathCount)
        arrivalPath = WavePathOf((*nextPaths)[state->pathIndex]);
    const bool hasAnimator = VeltoEngine::Object::Exists(animator);
    switch (state->waveState)
    {
    case 0:
        SetRenderersShown(false);
        if (hasAnimator)
            animator->Stop();
        break;
    case 1:
        MoveTo(arrivalPath, state->walkProgress);
        break;
    case 2:
    case 3:
        SetRenderersShown(true);
        // A wave saved while spawning has progress 1 and so stands at the end of its path.
        MoveTo(arrivalPath, state->walkProgress);
        if (hasAnimator)
        {
            if (state->waveState == 2)
                animator->PlaySequence0();
            else
                animator->PlaySequence1();
        }
        break;
    case 4:
    case 6:
        SetRenderersShown(true);
        // A waiting creature has progress 0 and appears at the start of the departure path.
        MoveTo(departurePath, state->walkProgress);
        if (hasAnimator)
        {
            if (state->waveState == 4)
                animator->PlaySequence2();
            else
                animator->PlaySequence3();
        }
        break;
    case 5:
        SetRenderersShown(false);
        MoveTo(departurePath, state->walkProgress);
        if (hasAnimator)
            animator->Stop();
        break;
    default:
        break;
    }
    SnapHeight();
}

// Advances the current state by one clock step. Each state handler sets the next state itself, and
// that state takes its first step in a later Tick.
void Wave::Tick()
{
    const int32_t levelState = Level::get_Instance()->GetState();
    // The wave also keeps moving once the level has ended, so a creature on its way can still walk
    // off.
    if (levelState != kLevelRunning && levelState != kLevelEnded)
        return;
    WaveRun* state = Run();
    const float dt = GameClock::GetDeltaTime();
    switch (state->waveState)
    {
    case 1:
        state->timer -= dt;
        if (state->timer <= 0.0f)
            StartWalk();
        break;
    case 2:
        UpdateWalkIn();
        break;
    case 3:
        UpdateSpawning();
        break;
    case 4:
        UpdateWalkOut();
        break;
    case 6:
        state->leaveTimer -= dt;
        if (state->leaveTimer <= 0.0f)
        {
            state->leaveTimer = 0.0f;
            StartLeaving();
        }
        break;
    // States 0, 5 and 7 wait for a call from outside.
    default:
        break;
    }
}

void Wave::DescribeClass(ambrel::ClassBuilder<Wave>& c)
{
    // These fields are rebuilt by Setup and Activate rather than read from the scene. The run
    // record is among them because SaveState stores it separately.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(Wave, startDelay)
        .VELTO_FIELD(Wave, walkTime)
        .VELTO_FIELD(Wave, spawnInterval)
        .VELTO_FIELD(Wave, spawnPathObject)
        .VELTO_FIELD(Wave, monsterPrefab)
        .VELTO_FIELD(Wave, count)
        .VELTO_FIELD(Wave, totalReward)
        .VELTO_FIELD(Wave, negativeReward)
        .VELTO_FIELD(Wave, healthBonus)
        .VELTO_FIELD(Wave, arrivalPathObject)
        .VELTO_FIELD(Wave, departurePathObject)
        .VELTO_FIELD(Wave, soundSetPrefab)
        .VELTO_FIELD(Wave, entries)
        .VELTO_FIELD(Wave, bossPrefab)
        .VELTO_FIELD(Wave, bossHealthFactor)
        .VELTO_FIELD(Wave, nextPaths)
        .VELTO_FIELD(Wave, leaveDelay)
        .VELTO_FIELD(Wave, dropPrefab)
        .VELTO_FIELD(Wave, interleave)
        .VELTO_FIELD(Wave, run, kRunTime)
        .VELTO_FIELD(Wave, arrivalPath, kRunTime)
        .VELTO_FIELD(Wave, departurePath, kRunTime)
        .VELTO_FIELD(Wave, spawnPath, kRunTime)
        .VELTO_FIELD(Wave, firstArrivalPath, kRunTime)
        .VELTO_FIELD(Wave, renderers, kRunTime)
        .VELTO_FIELD(Wave, animator, kRunTime)
        .VELTO_FIELD(Wave, cachedTransform, kRunTime)
        .VELTO_FIELD(Wave, sounds, kRunTime)
        .VELTO_FIELD(Wave, started, kRunTime)
        .VELTO_FIELD(Wave, arrivalAnimTime, kRunTime)
        .VELTO_FIELD(Wave, allEntries, kRunTime)
        .VELTO_FIELD(Wave, tickHandler, kRunTime)
        .StaticField("Arrived", &s_Statics.Arrived, ambrel::kFieldPrivate)
        .StaticField("Finished", &s_Statics.Finished, ambrel::kFieldPrivate)
        .StaticField("Hurried", &s_Statics.Hurried, ambrel::kFieldPrivate)
        .VELTO_METHOD(Wave, StartCountdown)
        .VELTO_METHOD(Wave, Skip)
        .VELTO_METHOD(Wave, Hurry)
        .VELTO_METHOD(Wave, SkipCountdown)
        .VELTO_METHOD(Wave, SkipLeaveDelay)
        .VELTO_METHOD(Wave, StopForGameOver)
        .VELTO_METHOD(Wave, SetAnimationPaused)
        .VELTO_METHOD(Wave, GetSavedShare)
        .VELTO_METHOD(Wave, GetRemainingWalkTime)
        .VELTO_METHOD(Wave, OnMonsterKilled)
        .VELTO_METHOD(Wave, OnMonsterReachedEnd)
        .VELTO_METHOD(Wave, RestoreMonster)
        .VELTO_METHOD(Wave, PrepareCounts, kVirtual)
        .VELTO_METHOD(Wave, UpdateWalkIn, kVirtual)
        .VELTO_METHOD(Wave, UpdateWalkOut, kVirtual)
        .VELTO_METHOD(Wave, StartWalk, kVirtual)
        .VELTO_METHOD(Wave, SpawnMonster, kVirtual)
        .VELTO_METHOD(Wave, PrepareWalkOut, kVirtual)
        .VELTO_METHOD(Wave, Reset, kVirtual)
        .VELTO_METHOD(Wave, UpdateSpawning, kVirtual)
        .VELTO_METHOD(Wave, SaveState, kVirtual)
        .VELTO_METHOD(Wave, LoadState, kVirtual)
        .VELTO_METHOD(Wave, Tick);
}

// ---- WaveEndless ----
void WaveEndless::PrepareCounts()
{
    // Fills the counts as Wave does but with a factor of 0, so every entry holds exactly its base
    // count whatever the difficulty.
    WaveRun* state = Run();
    state->totalCount = 0;
    EntryList* list = Entries();
    for (int32_t i = 0; i < list->Count(); ++i)
    {
        (*list)[i]->Prepare(spawnPath, 0.0f);
        state->totalCount += (*list)[i]->remaining;
    }
    state->remaining = state->totalCount;
    state->rewardEach = state->totalCount <= 0
                            ? static_cast<float>(totalReward)
                            : static_cast<float>(totalReward) / static_cast<float>(state->totalCount);
    if (VeltoEngine::Object::Exists(dropPrefab))
        state->dropIndex = VeltoEngine::Random::RangeInt(0, state->totalCount);
}

Ref<Monster> WaveEndless::SpawnMonster(bool isBoss, float overrun)
{
    // Passing true adds the entry's health bonus to ordinary monsters and leaves out the
    // difficulty scaling of a boss.
    return SpawnMonsterFor(isBoss, overrun, true);
}

void WaveEndless::DescribeClass(ambrel::ClassBuilder<WaveEndless>& c)
{
    c.Parent<Wave>();
}
} // namespace tovanix
