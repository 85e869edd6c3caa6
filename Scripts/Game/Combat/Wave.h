#pragma once
// tovanix.Wave: one enemy wave. Built here: its countdown, the skips and the
// hurry, its shares of kept monsters and remaining walk time, the kill and
// escape count-downs that clear it, the reset and the count preparation. Its
// walk along the paths, its spawning and its saved state come with the combat
// units: the spawning step is virtual (tests derive doubles), and the walks
// only advance their progress.
//
// States (`run.waveState`): 0 idle, 1 countdown, 2 walking in, 3 dropping
// monsters, 4 walking out, 5 gone, 6 waiting to leave, 7 stopped by game over.
// Every timer runs on the game clock's step delta, while the level is running
// or ended.
#include <cstdint>

#include "Platform/corlib/Delegate.h"
#include "Scripts/Game/Flow/GameClock.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"

namespace tovanix
{
class Wave;
using WaveHandler = System::Action<Ref<Wave>>;

// The run-time state, saved with the level.
class WaveRun : public System::Object
{
public:
    bool killedDuringSpawn = false;
    bool paused = false; // held: the wave spawns nothing while set
    int32_t pathIndex = -1;
    int32_t waveNumber = 0;
    int32_t entryIndex = 0;
    int32_t totalCount = 0;
    int32_t spawnedCount = 0;
    int32_t dropIndex = 0;
    int32_t remaining = 0;
    int32_t escaped = 0;
    float walkSpeed = 0.0f;
    float timer = 0.0f;
    float rewardEach = 0.0f;
    float leaveTimer = 0.0f;
    float walkProgress = 0.0f;
    VeltoEngine::Vector3 spawnPoint{};
    int32_t waveState = 0;

    static void DescribeClass(ambrel::ClassBuilder<WaveRun>& c);
};

class Wave : public VeltoEngine::MonoBehaviour
{
public:
    float startDelay = 1.0f;
    float walkTime = 1.0f;
    float spawnInterval = 1.0f;
    Ref<VeltoEngine::GameObject> monsterPrefab;
    int32_t count = 1;
    int32_t totalReward = 100;
    float leaveDelay = 2.0f;
    Ref<WaveRun> run;
    bool started = false;
    bool animationPaused = false;
    float countFactor = 0.0f;
    Ref<GameClockHandler> tickHandler;

    struct StaticFields
    {
        Ref<WaveHandler> Arrived;
        Ref<WaveHandler> Finished;
        Ref<WaveHandler> Hurried;
    };
    static inline StaticFields s_Statics;
    static void add_Arrived(Ref<WaveHandler> handler);
    static void remove_Arrived(Ref<WaveHandler> handler);
    static void add_Finished(Ref<WaveHandler> handler);
    static void remove_Finished(Ref<WaveHandler> handler);
    static void add_Hurried(Ref<WaveHandler> handler);
    static void remove_Hurried(Ref<WaveHandler> handler);

    void Awake();
    void Start();
    void OnDestroy();
    // The run record, made on first use.
    WaveRun* Run();

    void StartCountdown();
    // Countdown: start walking now; walking in: ten times faster, Hurried.
    void Skip();
    // Waiting to leave: leave now; walking out: ten times faster.
    void Hurry();
    void SkipCountdown();
    void SkipLeaveDelay();
    void StopForGameOver();
    void SetAnimationPaused(bool paused) { animationPaused = paused; }

    bool IsActive() { return Run()->waveState != 0; }
    int32_t GetState() { return Run()->waveState; }
    int32_t GetTotalCount() { return Run()->totalCount; }
    int32_t GetRemaining() { return Run()->remaining; }
    int32_t GetWaveNumber() { return Run()->waveNumber; }
    void SetWaveNumber(int32_t number) { Run()->waveNumber = number; }
    bool IsPaused() { return Run()->paused; }
    void SetPaused(bool paused) { Run()->paused = paused; }
    bool IsStarted() { return started; }
    int32_t GetReward() { return totalReward; }
    float GetLeaveTimer() { return Run()->leaveTimer; }
    void SetLeaveTimer(float seconds) { Run()->leaveTimer = seconds; }
    float GetWalkSpeed() { return Run()->walkSpeed; }
    float GetTimer() { return Run()->timer; }
    bool IsFlawless() { return Run()->remaining == 0 && Run()->escaped == 0; }
    // 1 − escaped ÷ total; with no monsters, 1 when none escaped, else 0.
    float GetSavedShare();
    // Walking in: the walk time still ahead; otherwise 0.
    float GetRemainingWalkTime();

    // Monsters of the wave: a kill or an escape counts it down; the last one
    // clears the wave.
    void OnMonsterKilled();
    void OnMonsterReachedEnd();

    virtual void PrepareCounts();
    virtual void Reset();
    virtual void StartWalk();
    // The dropping step; comes with the combat units.
    virtual void UpdateSpawning();
    virtual void SaveState();
    virtual void LoadState();

    void Tick();
    // The last entry is exhausted and no boss follows: wait, then leave, and
    // raise Finished (the spawning step calls it).
    void FinishSpawning();

    static void DescribeClass(ambrel::ClassBuilder<Wave>& c);

protected:
    void StartLeaving();
    void WaitThenLeave(float delay);
    void CountDownRemaining();
};
} // namespace tovanix
