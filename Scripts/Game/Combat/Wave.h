#pragma once
// tovanix.Wave: one enemy wave and the large creature that delivers it. The
// creature walks in along an arrival path, drops its monsters one by one
// onto their spawn paths (entry after entry, or cycling over the entries,
// optionally ending with a boss), waits, then walks out along a departure
// path. Monsters come from MonsterManager's pool. WaveEndless counts its
// entries without the difficulty adjustment and adds their health bonus.
//
// States (`run.waveState`): 0 idle, 1 countdown, 2 walking in, 3 dropping
// monsters, 4 walking out, 5 gone, 6 waiting to leave, 7 stopped by game over.
// Every timer runs on the game clock's step delta, while the level is running
// or ended.
#include <cstdint>

#include "Platform/corlib/Delegate.h"
#include "Platform/corlib/List.h"
#include "Scripts/Game/Combat/BigDaddyAnimation.h"
#include "Scripts/Game/Combat/RNS.h"
#include "Scripts/Game/Flow/GameClock.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Renderer.h"

namespace tovanix
{
class Wave;
class Monster;
class MonsterState;
class MonsterOutAngle;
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
    // Each entry's monsters still to spawn, in entry order; written by the
    // save, so a wave saved while dropping goes on where it stopped.
    Ref<Array<int32_t>> entryRemaining;

    static void DescribeClass(ambrel::ClassBuilder<WaveRun>& c);
};

// One group of monsters of a wave and the path they walk.
class WaveEntry : public System::Object
{
public:
    Ref<VeltoEngine::GameObject> pathObject;
    int32_t baseCount = 0;
    bool negativeReward = false;
    float healthBonus = 0.0f;
    Ref<MonsterOutAngle> outAngle;
    Ref<RNS> path;
    int32_t remaining = 0;
    float countFactor = 0.0f;

    static Ref<WaveEntry> Make(Ref<VeltoEngine::GameObject> pathObject, int32_t baseCount, bool negativeReward,
                               float healthBonus);
    // remaining = baseCount + (int)(baseCount x factor); the path (or the
    // default) and its out-angle component.
    void Prepare(Ref<RNS> defaultPath, float factor);
    int32_t CountFor(float factor);

    static void DescribeClass(ambrel::ClassBuilder<WaveEntry>& c);
};

// The creature's two sounds.
class WaveSoundSet : public VeltoEngine::MonoBehaviour
{
public:
    int32_t arrivalSound = 50;
    int32_t walkSound = 50;

    static void DescribeClass(ambrel::ClassBuilder<WaveSoundSet>& c);
};

class Wave : public VeltoEngine::MonoBehaviour
{
public:
    using EntryList = System::Collections::Generic::List<WaveEntry>;

    float startDelay = 1.0f;
    float walkTime = 1.0f;
    float spawnInterval = 1.0f;
    Ref<VeltoEngine::GameObject> spawnPathObject;
    Ref<VeltoEngine::GameObject> monsterPrefab;
    int32_t count = 1;
    int32_t totalReward = 100;
    bool negativeReward = false;
    float healthBonus = 0.0f;
    Ref<VeltoEngine::GameObject> arrivalPathObject;
    Ref<VeltoEngine::GameObject> departurePathObject;
    Ref<VeltoEngine::GameObject> soundSetPrefab;
    Ref<Array<WaveEntry>> entries;
    Ref<VeltoEngine::GameObject> bossPrefab;
    float bossHealthFactor = 1.0f;
    Ref<Array<VeltoEngine::GameObject>> nextPaths;
    float leaveDelay = 2.0f;
    Ref<VeltoEngine::GameObject> dropPrefab;
    bool interleave = false;
    Ref<WaveRun> run;
    Ref<RNS> arrivalPath;
    Ref<RNS> departurePath;
    Ref<RNS> spawnPath;
    Ref<RNS> firstArrivalPath;
    // Every renderer of the creature (both kinds), shown and hidden together.
    Ref<Array<VeltoEngine::Renderer>> renderers;
    Ref<BigDaddyAnimation> animator;
    Ref<VeltoEngine::Transform> cachedTransform;
    Ref<WaveSoundSet> sounds;
    bool started = false;
    float arrivalAnimTime = 0.0f;
    // The scene's entries with the first entry before them.
    Ref<EntryList> allEntries;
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

    // Engine messages: Setup then Activate.
    void Awake() { Setup(); }
    void Start()
    {
        if (!started)
            Activate();
    }
    void OnDestroy() { Unsubscribe(); }
    void Setup();
    void Activate();
    void Unsubscribe();
    // The run record, made on first use.
    WaveRun* Run();
    EntryList* Entries();

    void StartCountdown();
    // Countdown: start walking now; walking in: ten times faster, Hurried.
    void Skip();
    // Waiting to leave: leave now; walking out: ten times faster.
    void Hurry();
    void SkipCountdown();
    void SkipLeaveDelay();
    void StopForGameOver();
    void SetAnimationPaused(bool paused);

    bool IsActive() { return Run()->waveState != 0; }
    int32_t GetState() { return Run()->waveState; }
    int32_t GetTotalCount() { return Run()->totalCount; }
    int32_t GetRemaining() { return Run()->remaining; }
    int32_t GetWaveNumber() { return Run()->waveNumber; }
    void SetWaveNumber(int32_t number) { Run()->waveNumber = number; }
    bool IsPaused() { return Run()->paused; }
    void SetPaused(bool paused) { Run()->paused = paused; }
    bool HasKilledDuringSpawn() { return Run()->killedDuringSpawn; }
    bool IsStarted() { return started; }
    void SetMonsterPrefab(Ref<VeltoEngine::GameObject> prefab) { monsterPrefab = prefab; }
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
    // A saved monster of this wave made again. The record is outside data:
    // a boss on a wave without a boss prefab (or a monster without a prefab)
    // is skipped with one error naming the key (null); health, shown health
    // and reward outside what the wave gives are clamped, with one error.
    Ref<Monster> RestoreMonster(Ref<MonsterState> saved, Ref<System::String> key);
    // The saved monster's numbers checked against the wave (base health:
    // the restored monster's own maximum); one error line names the key.
    void CheckRestoredMonster(Ref<MonsterState> saved, Ref<System::String> key, float baseHealth);
    // The wave's own saved record checked the same way (after it is read).
    void CheckSavedRun(Ref<System::String> key);

    virtual void PrepareCounts();
    virtual void UpdateWalkIn();
    virtual void UpdateWalkOut();
    virtual void StartWalk();
    virtual Ref<Monster> SpawnMonster(bool isBoss, float overrun);
    virtual void PrepareWalkOut();
    virtual void Reset();
    // The dropping step.
    virtual void UpdateSpawning();
    virtual void SaveState();
    virtual void LoadState();

    void Tick();
    // The last entry is exhausted and no boss follows: wait, then leave, and
    // raise Finished.
    void FinishSpawning();

    static void DescribeClass(ambrel::ClassBuilder<Wave>& c);

protected:
    // The spawn of both wave kinds; the endless one adds the entry's health
    // bonus and gives a boss no adjustment.
    Ref<Monster> SpawnMonsterFor(bool isBoss, float overrun, bool endless);
    float AdjustmentFactor();
    void StartLeaving();
    void WaitThenLeave(float delay);
    void CountDownRemaining();
    void OnEntryExhausted();
    void NextInterleavedEntry();
    void StoreEntryCounts();
    void RestoreEntryCounts();
    void NextPath();
    void FinishWithBoss();
    void MoveTo(Ref<RNS> onPath, float fraction);
    void SnapHeight();
    void SetRenderersShown(bool shown);
    void PlaySound(int32_t sound);
    void StopSound(int32_t sound);
    int32_t ArrivalSound();
    int32_t WalkSound();
};

class WaveEndless : public Wave
{
public:
    void PrepareCounts() override;
    Ref<Monster> SpawnMonster(bool isBoss, float overrun) override;

    static void DescribeClass(ambrel::ClassBuilder<WaveEndless>& c);
};
} // namespace tovanix
