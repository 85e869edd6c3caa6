#pragma once
// tovanix.AutoPlayer: the debug tools' bot that plays a battle level by
// itself. It acts only inside the game's events: at the first wave of an
// attempt it replays the recorded line and builds towers that answer the
// wave's monsters; after each cleared wave it checkpoints the line, sells
// idle tower kinds when asked and builds or upgrades with what the money
// allows. A lost life (option) or a lost level restarts the attempt through
// the game clock; every restart replays the recorded line, and after more
// than `retryLimit` restarts without progress it backtracks by dropping the
// moves of the last waves. A won level stores the next stage of an 18-stage
// ring for the stage selector.
//
// Handlers run inside the events' raises and may re-enter one another (a
// build raises TowerPlaced); state is read again after every such call.
// AutoPlayer::Instance is the player created last and is not cleared when it
// is destroyed. Main thread only.
#include <cstdint>

#include "Platform/corlib/Delegate.h"
#include "Platform/corlib/Dictionary.h"
#include "Platform/corlib/List.h"
#include "Scripts/Game/Combat/CombatServices.h"
#include "Scripts/Game/Flow/AutoPlayerActions.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"

namespace VeltoEngine
{
class GameObject;
}

namespace tovanix
{
class Coin;
class Template;
class Monster;
class Tower;
class Wave;
class GUICamera;
class AbilityManager;

class AutoPlayer : public VeltoEngine::MonoBehaviour
{
public:
    using ActionList = System::Collections::Generic::List<AutoPlayerAction>;
    using IntList = System::Collections::Generic::List<int32_t>;
    using IntTable = System::Collections::Generic::Dictionary<int32_t, int32_t>;
    using TallyList = System::Collections::Generic::List<TowerTally>;
    using TallyTable = System::Collections::Generic::Dictionary<System::String, TallyList>;
    using StageRing = System::Collections::Generic::Dictionary<System::String, int32_t>;

    // Stages in the ring; the one after the last is the first.
    static constexpr int32_t kStageRingSize = 18;
    // The maximum number of restarts when no debug window says otherwise.
    static constexpr int32_t kDefaultMaxRestarts = 5000;
    // Restarts allowed per stage: the debug window's setting while a window
    // exists, else the default.
    static int32_t MaxRestarts();
    // A coin-triggered move waits for this much collected coin value.
    static constexpr float kCoinMoveValue = 50.0f;

    // A lost life restarts the attempt; an unfinished wave's clear then does
    // not move the wave index on.
    bool restartOnLifeLost = true;
    // After a cleared wave, sell the towers of a monster type with no live
    // monster.
    bool sellIdleTowerTypes = true;
    int32_t waveStartCount = 0;
    // Alternations: family A kind 2, family B kind 2, family B kind 1.
    bool alternateA = true;
    bool alternateB = true;
    bool alternateC = true;
    Ref<Wave> currentWave;
    int32_t waveIndex = 0;
    // The game speed kept across a pause or a restart.
    int32_t savedSpeed = 1;
    // Moves waiting to be replayed and the moves of the current line, oldest
    // first.
    Ref<ActionList> pendingActions;
    Ref<ActionList> recordedActions;
    // Entry i: how often a line first got past wave i.
    Ref<IntList> waveReachCounts;
    // Numbers of waves that finished while an earlier wave was current.
    Ref<IntList> wavesClearedAhead;
    // Per wave index: attempts that ended at that wave, and first arrivals.
    Ref<IntTable> waveAttemptCounts;
    // Per line-best wave: backtracks from it.
    Ref<IntTable> backtrackCounts;
    // Per place name: kills counted per tower name.
    Ref<TallyTable> towerTallies;
    int32_t attemptsSinceProgress = 0;
    int32_t restartCount = 0;
    // Furthest wave number (index + 1) ever cleared, and on the current line.
    int32_t bestWave = 0;
    int32_t lineBestWave = 0;
    // Restarts allowed without progress before a backtrack; never below 1.
    int32_t retryLimit = 20;
    float coinTotal = 0.0f;
    int32_t decisionCount = 1;
    bool firstDecision = true;
    int32_t checkpointSize = 0;
    // Set while a recorded move is replayed: the towers it places are no new
    // moves of the line.
    bool replaying = false;

    Ref<System::Action<Ref<Coin>>> coinHandler;
    Ref<System::Action<Ref<Tower>>> placedHandler;
    // The tower the bot selected for a lesson (sold when the lesson still
    // waits on it).
    Ref<Tower> lessonSelection;
    Ref<System::Action<Ref<Wave>>> waveStartedHandler;
    Ref<System::Action<Ref<Wave>>> waveClearedHandler;
    Ref<System::Action<Ref<Monster>>> escapedHandler;
    Ref<System::Action<bool>> pauseHandler;
    Ref<System::Action<>> restartedHandler;
    Ref<System::Action<Ref<Tower>>> killHandler;
    Ref<System::Action<Ref<Template>>> pickupHandler;
    Ref<System::Action<int32_t>> powerUpHandler;
    // Set when a pickup is collected; the next frame of a running battle
    // fires what the buttons then hold (the manager fills a button after
    // its collected event).
    bool powerUpCollected = false;

    struct StaticFields
    {
        Ref<AutoPlayer> Instance;
        // Stage key to its place in the ring, built on first use.
        Ref<StageRing> Ring;
    };
    static inline StaticFields s_Statics;
    static Ref<AutoPlayer> get_Instance() { return Statics<AutoPlayer>().Instance; }
    static bool HasLiveInstance() { return VeltoEngine::Object::Exists(get_Instance()); }

    void Ctor();
    // Publishes the instance and subscribes the nine handlers.
    void Awake();
    // Removes the nine handlers.
    void OnDestroy();
    // Mutes the game's sounds and has the clock restart the level, so the
    // first attempt starts clean.
    void Start();
    // Reads a hint that waits for a tap and taps it on: the lessons of a
    // first play hold their waves until then.
    void Update();
    // Does what a lesson's instruction asks (the hint box shows no tap
    // sign): reads a waiting help page, builds an unlocked tower on the spot
    // the lesson opened, selects the tower the lesson points at, and sells
    // it when the lesson still waits once it is selected. One step a call.
    void FollowInstruction(Ref<GUICamera> gui);

    // A lost level: restart at the clock's next update, keeping the speed.
    virtual void RequestRetry();
    // Stores the stage after the current level's in the ring under the
    // next-stage key; a level outside the ring stores nothing.
    static void StoreNextStage();
    void ResetSearch();
    void ClearEffectGroup();

    int32_t GetSavedSpeed() { return savedSpeed; }
    void SetSavedSpeed(int32_t value) { savedSpeed = value; }
    Ref<ActionList> GetRecordedActions() { return recordedActions; }
    void SetRecordedActions(Ref<ActionList> value) { recordedActions = value; }
    Ref<IntList> GetWaveReachCounts() { return waveReachCounts; }
    void SetWaveReachCounts(Ref<IntList> value) { waveReachCounts = value; }
    Ref<IntTable> GetWaveAttemptCounts() { return waveAttemptCounts; }
    void SetWaveAttemptCounts(Ref<IntTable> value) { waveAttemptCounts = value; }
    int32_t GetAttemptsSinceProgress() { return attemptsSinceProgress; }
    void SetAttemptsSinceProgress(int32_t value) { attemptsSinceProgress = value; }
    int32_t GetRestartCount() { return restartCount; }
    void SetRestartCount(int32_t value) { restartCount = value; }
    int32_t GetBestWave() { return bestWave; }
    void SetBestWave(int32_t value) { bestWave = value; }
    int32_t GetRetryLimit() { return retryLimit; }
    // Stores the limit, or 1 when it is 0 or less.
    virtual void SetRetryLimit(int32_t limit);

    // Handlers.
    void OnCoinCollected(Ref<Coin> coin);
    void RecordMarker(Ref<Tower> tower);
    void OnWaveStarted(Ref<Wave> wave);
    void OnWaveCleared(Ref<Wave> wave);
    void OnMonsterEscaped(Ref<Monster> monster);
    void OnPauseChanged(bool paused);
    void OnLevelRestarted();
    void CountTally(Ref<Tower> tower);

    // The moves.
    Ref<VeltoEngine::GameObject> ChooseTowerPrefab(Ref<VeltoEngine::GameObject> monsterPrefab);
    void ResetAlternation();
    bool TryBuild();
    // TryBuild's first choice: builds one tower of a kind the level offers that stands fewer times
    // than it needs to show what it does (once; a link tower twice, since it
    // fires only towards a partner), when the money allows. The bot thus
    // builds every kind it is offered; true when it built one.
    bool TryBuildUntriedKind();
    // How many towers of the prefab's kind the bot wants standing: 2 for a
    // link tower, else 1; 0 for an object without a tower.
    static int32_t WantedStandingCount(Ref<VeltoEngine::GameObject> towerPrefab);
    bool TryUpgrade(Ref<Tower> tower);
    void ReplayPending();
    void AdvanceWave();
    void Checkpoint();
    void RandomDecision();
    void SellWeakestTower();
    void AddTally(Ref<System::String> placeKey, Ref<System::String> towerName);

    // A tower prefab's build cost: its first level cost, 0 without one.
    static float BuildCostOf(Ref<VeltoEngine::GameObject> towerPrefab);
    // The stage keys of the ring, in stage order.
    static Ref<System::String> StageKeyAt(int32_t index);

    // Power-ups: a pickup that lands is collected at once, and at each wave
    // start the bot fires every power-up its HUD buttons hold (as a player
    // releasing the button over the field).
    void OnPickupLanded(Ref<Template> pickup);
    void FirePowerUps();
    void OnPowerUpCollected(int32_t type);
    // Whether a power-up button holds a power-up.
    bool HoldsPowerUp();
    // Whether the storm cloud fired last still flies in or strikes.
    bool StormCloudBusy(Ref<AbilityManager> manager);
    // Aims a shower or a storm cloud just fired at a monster.
    void AimFired(Ref<AbilityManager> manager, int32_t kind);

    static void DescribeClass(ambrel::ClassBuilder<AutoPlayer>& c);
};

} // namespace tovanix
