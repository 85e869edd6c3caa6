#include "Scripts/Game/Combat/Wave.h"

#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/Flow/WaveManager.h"
#include "Scripts/Game/GameSupport.h"

namespace tovanix
{
namespace
{
void WaveRaise(Ref<WaveHandler> handlers, Wave* wave)
{
    if (handlers.GetObject() != nullptr)
        handlers->Invoke(Ref<Wave>(wave));
}
} // namespace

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
        .VELTO_FIELD(WaveRun, waveState);
}

void Wave::add_Arrived(Ref<WaveHandler> handler)
{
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

WaveRun* Wave::Run()
{
    if (run.GetObject() == nullptr)
        run = New<WaveRun>();
    return run.Get();
}

void Wave::Awake()
{
    Run();
}

void Wave::Start()
{
    PrepareCounts();
    started = true;
    tickHandler = GameClockHandler::Create<&Wave::Tick>(Ref<Wave>(this));
    GameClock::AddStepped(tickHandler);
}

void Wave::OnDestroy()
{
    if (tickHandler.GetObject() != nullptr)
        GameClock::RemoveStepped(tickHandler);
}

void Wave::StartCountdown()
{
    Run()->timer = startDelay;
    Run()->waveState = 1;
}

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

void Wave::Hurry()
{
    if (Run()->waveState == 6)
        StartLeaving();
    if (Run()->waveState == 4)
        Run()->walkSpeed *= 10.0f;
}

void Wave::SkipCountdown()
{
    if (Run()->waveState == 1)
        Run()->timer = 0.0f;
}

void Wave::SkipLeaveDelay()
{
    if (Run()->waveState == 6)
        Run()->leaveTimer = 0.0f;
}

void Wave::StopForGameOver()
{
    const int32_t state = Run()->waveState;
    if (state == 0 || state == 5)
        return;
    Ref<GameStatus> status = GameStatus::get_Instance();
    if (status.GetObject() != nullptr && status->GetLives() < 1)
        WaitThenLeave(10000000.0f); // the creature stays on the field
    Run()->waveState = 7;
}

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
    return walkTime * (1.0f - Run()->walkProgress);
}

void Wave::CountDownRemaining()
{
    Run()->remaining -= 1;
    if (Run()->remaining <= 0)
        GameStatus::get_Instance()->OnWaveCleared(Ref<Wave>(this));
}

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
    Run()->escaped += 1;
    CountDownRemaining();
}

void Wave::PrepareCounts()
{
    WaveRun* state = Run();
    Ref<WaveManager> manager = WaveManager::get_Instance();
    countFactor = manager.GetObject() != nullptr ? manager->GetDifficultyFactor() : 0.0f;
    state->totalCount = count + static_cast<int32_t>(static_cast<float>(count) * countFactor);
    state->remaining = state->totalCount;
    state->rewardEach = state->totalCount <= 0 ? static_cast<float>(totalReward)
                                               : static_cast<float>(totalReward) / static_cast<float>(state->totalCount);
}

void Wave::Reset()
{
    WaveRun* state = Run();
    state->killedDuringSpawn = false;
    state->paused = false;
    state->totalCount = count + static_cast<int32_t>(static_cast<float>(count) * countFactor);
    state->entryIndex = 0;
    state->spawnedCount = 0;
    state->remaining = 0;
    state->escaped = 0;
    state->walkSpeed = 0.0f;
    state->timer = 0.0f;
    state->pathIndex = -1;
    state->waveState = 0;
    state->leaveTimer = 0.0f;
    state->walkProgress = 0.0f;
}

void Wave::StartWalk()
{
    WaveRun* state = Run();
    state->walkSpeed = 1.0f / walkTime;
    state->timer = walkTime;
    state->remaining = state->totalCount;
    state->escaped = 0;
    state->walkProgress = 0.0f;
    state->waveState = 2;
    GameStatus::RaiseWaveStarted(Ref<Wave>(this));
}

void Wave::UpdateSpawning()
{
    RaiseNotBuiltYet("Wave::UpdateSpawning");
}

void Wave::SaveState()
{
    RaiseNotBuiltYet("Wave::SaveState");
}

void Wave::LoadState()
{
    RaiseNotBuiltYet("Wave::LoadState");
}

void Wave::StartLeaving()
{
    if (Run()->waveState == 7)
        return;
    Run()->waveState = 4;
    Run()->leaveTimer = 0.0f;
    Run()->walkProgress = 0.0f;
    Run()->walkSpeed = 1.0f / walkTime;
}

void Wave::WaitThenLeave(float delay)
{
    Run()->waveState = 6;
    Run()->leaveTimer = delay;
}

void Wave::FinishSpawning()
{
    Run()->walkProgress = 0.0f;
    Run()->walkSpeed = 1.0f / walkTime;
    WaitThenLeave(leaveDelay);
    WaveRaise(Statics<Wave>().Finished, this);
}

void Wave::Tick()
{
    const int32_t levelState = Level::get_Instance()->GetState();
    if (levelState != 2 && levelState != 4)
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
        state->walkProgress += state->walkSpeed * dt;
        if (state->walkProgress >= 1.0f)
        {
            state->walkProgress = 1.0f;
            state->waveState = 3;
            state->timer = 0.0f; // the first monster drops at once
            WaveRaise(Statics<Wave>().Arrived, this);
        }
        break;
    case 3:
        UpdateSpawning();
        break;
    case 4:
        state->walkProgress += state->walkSpeed * dt;
        if (state->walkProgress >= 1.0f)
        {
            state->walkProgress = 1.0f;
            state->waveState = 5;
            state->timer = 0.0f;
        }
        break;
    case 6:
        state->leaveTimer -= dt;
        if (state->leaveTimer <= 0.0f)
        {
            state->leaveTimer = 0.0f;
            StartLeaving();
        }
        break;
    default:
        break;
    }
}

void Wave::DescribeClass(ambrel::ClassBuilder<Wave>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(Wave, startDelay)
        .VELTO_FIELD(Wave, walkTime)
        .VELTO_FIELD(Wave, spawnInterval)
        .VELTO_FIELD(Wave, monsterPrefab)
        .VELTO_FIELD(Wave, count)
        .VELTO_FIELD(Wave, totalReward)
        .VELTO_FIELD(Wave, leaveDelay)
        .VELTO_FIELD(Wave, run, kRunTime)
        .VELTO_FIELD(Wave, started, kRunTime)
        .VELTO_FIELD(Wave, animationPaused, kRunTime)
        .VELTO_FIELD(Wave, countFactor, kRunTime)
        .VELTO_FIELD(Wave, tickHandler, kRunTime)
        .StaticField("Arrived", &s_Statics.Arrived, ambrel::kFieldPrivate)
        .StaticField("Finished", &s_Statics.Finished, ambrel::kFieldPrivate)
        .StaticField("Hurried", &s_Statics.Hurried, ambrel::kFieldPrivate)
        .VELTO_METHOD(Wave, StartCountdown)
        .VELTO_METHOD(Wave, Skip)
        .VELTO_METHOD(Wave, Hurry)
        .VELTO_METHOD(Wave, SkipCountdown)
        .VELTO_METHOD(Wave, SkipLeaveDelay)
        .VELTO_METHOD(Wave, GetSavedShare)
        .VELTO_METHOD(Wave, GetRemainingWalkTime)
        .VELTO_METHOD(Wave, OnMonsterKilled)
        .VELTO_METHOD(Wave, OnMonsterReachedEnd)
        .VELTO_METHOD(Wave, PrepareCounts, kVirtual)
        .VELTO_METHOD(Wave, Reset, kVirtual)
        .VELTO_METHOD(Wave, StartWalk, kVirtual)
        .VELTO_METHOD(Wave, UpdateSpawning, kVirtual)
        .VELTO_METHOD(Wave, SaveState, kVirtual)
        .VELTO_METHOD(Wave, LoadState, kVirtual)
        .VELTO_METHOD(Wave, Tick);
}
} // namespace tovanix
