#pragma once
// tovanix.GameStatus: the per-level hub of a battle. It owns the level's
// statistics (LevelStats), offers the actions through which towers, waves,
// monsters, the wave manager, the camera intro and Level report what
// happened, and raises one of fourteen static events for each. It also ends
// the level from the game clock's steps: the end test while running, then
// the end delay and the evaluation (score, records, end screen).
//
// Events call their listeners in the order they were added (a handler may be
// added twice and then runs twice; removing takes the last equal one); a
// listener's exception leaves the raising action. Reached through the static
// Instance, never created on demand. Main thread only.
//
// Four variants replace only the evaluation: GameStatusNoDefeat,
// GameStatusNoLivesRecord, GameStatusFullLives and GameStatusNoScore.
#include <cstdint>

#include "Platform/corlib/Delegate.h"
#include "Scripts/Game/Combat/CombatServices.h"
#include "Scripts/Game/Combat/Monster.h"
#include "Scripts/Game/Combat/Tower.h"
#include "Scripts/Game/Combat/Wave.h"
#include "Scripts/Game/Flow/FlowServices.h"
#include "Scripts/Game/Flow/GameClock.h"

namespace tovanix
{
using GameStatusTowerHandler = System::Action<Ref<Tower>>;
using GameStatusWaveHandler = System::Action<Ref<Wave>>;
using GameStatusMonsterHandler = System::Action<Ref<Monster>>;
using GameStatusHandler = System::Action<>;
using GameStatusPauseHandler = System::Action<bool>;

// The level's statistics; stored and read back as one record.
class LevelStats : public System::Object
{
public:
    int32_t lives = 0;
    int32_t waveCount = 0;
    int32_t kills = 0;
    int32_t coinsCollected = 0;
    int32_t earlyCallScore = 0;
    int32_t waveClearScore = 0;
    int32_t towerValueScore = 0;
    int32_t livesBonusScore = 0;
    int32_t moneyScore = 0;
    Ref<Array<int32_t>> towersByType;
    Ref<Array<int32_t>> enemiesByType;
    float money = 0.0f;
    float shownMoney = 0.0f;
    float endDelay = 0.0f;
    float coinBank = 0.0f;

    void Ctor();
    static void DescribeClass(ambrel::ClassBuilder<LevelStats>& c);
};

class GameStatus : public VeltoEngine::MonoBehaviour
{
public:
    float sellRefundFactor = 0.75f;
    int32_t speedSetting = 2;
    bool started = false;
    int32_t lossStreak = 0;
    bool scoreDisabled = false;
    Ref<AutoPlayer> autoPlayer;
    Ref<LevelStats> stats;
    float livesRatio = 1.0f;
    int32_t scoreBonusLevel = 0;
    // The handlers this hub subscribed (removed by OnDestroy).
    Ref<GameClockHandler> tickHandler;
    Ref<CoinHandler> coinHandler;
    Ref<WaveHandler> hurryHandler;
    Ref<PowerUpEventHandler> abilityStartedHandler;
    Ref<PowerUpEventHandler> abilityEndedHandler;

    struct StaticFields
    {
        Ref<GameStatusTowerHandler> TowerPlaced;
        Ref<GameStatusTowerHandler> TowerSelected;
        Ref<GameStatusTowerHandler> TowerSold;
        Ref<GameStatusTowerHandler> TowerUpgraded;
        Ref<GameStatusTowerHandler> TowerBuilt;
        Ref<GameStatusWaveHandler> WaveReady;
        Ref<GameStatusWaveHandler> WaveStarted;
        Ref<GameStatusWaveHandler> WaveCleared;
        Ref<GameStatusMonsterHandler> MonsterEscaped;
        Ref<GameStatusMonsterHandler> MonsterSpawned;
        Ref<GameStatusMonsterHandler> MonsterKilled;
        Ref<GameStatusHandler> BattleStarted;
        Ref<GameStatusPauseHandler> PauseChanged;
        Ref<GameStatusHandler> LevelEnded;
        Ref<GameStatus> Instance;
    };
    static inline StaticFields s_Statics;
    static Ref<GameStatus> get_Instance() { return Statics<GameStatus>().Instance; }

#define TOVANIX_GAMESTATUS_EVENT(Name, Handler)                                                                        \
    static void add_##Name(Ref<Handler> handler)                                                                       \
    {                                                                                                                  \
        auto& statics = Statics<GameStatus>();                                                                         \
        statics.Name = System::Delegate::Combine(statics.Name, handler);                                               \
    }                                                                                                                  \
    static void remove_##Name(Ref<Handler> handler)                                                                    \
    {                                                                                                                  \
        auto& statics = Statics<GameStatus>();                                                                         \
        statics.Name = System::Delegate::Remove(statics.Name, handler);                                                \
    }
    TOVANIX_GAMESTATUS_EVENT(TowerPlaced, GameStatusTowerHandler)
    TOVANIX_GAMESTATUS_EVENT(TowerSelected, GameStatusTowerHandler)
    TOVANIX_GAMESTATUS_EVENT(TowerSold, GameStatusTowerHandler)
    TOVANIX_GAMESTATUS_EVENT(TowerUpgraded, GameStatusTowerHandler)
    TOVANIX_GAMESTATUS_EVENT(TowerBuilt, GameStatusTowerHandler)
    TOVANIX_GAMESTATUS_EVENT(WaveReady, GameStatusWaveHandler)
    TOVANIX_GAMESTATUS_EVENT(WaveStarted, GameStatusWaveHandler)
    TOVANIX_GAMESTATUS_EVENT(WaveCleared, GameStatusWaveHandler)
    TOVANIX_GAMESTATUS_EVENT(MonsterEscaped, GameStatusMonsterHandler)
    TOVANIX_GAMESTATUS_EVENT(MonsterSpawned, GameStatusMonsterHandler)
    TOVANIX_GAMESTATUS_EVENT(MonsterKilled, GameStatusMonsterHandler)
    TOVANIX_GAMESTATUS_EVENT(BattleStarted, GameStatusHandler)
    TOVANIX_GAMESTATUS_EVENT(PauseChanged, GameStatusPauseHandler)
    TOVANIX_GAMESTATUS_EVENT(LevelEnded, GameStatusHandler)
#undef TOVANIX_GAMESTATUS_EVENT

    // Static raises.
    static void RaiseTowerPlaced(Ref<Tower> tower);
    static void RaiseTowerSelected(Ref<Tower> tower);
    static void RaiseWaveStarted(Ref<Wave> wave);
    static void RaiseBattleStarted();
    static void RaisePauseChanged(bool paused);

    // Actions that change the statistics and raise an event.
    void PayTower(Ref<Tower> tower);
    void PayUpgrade(Ref<Tower> tower);
    void RefundTower(Ref<Tower> tower);
    void RaiseWaveReady(Ref<Wave> wave);
    void OnWaveCleared(Ref<Wave> wave);
    void OnMonsterSpawned(Ref<Monster> monster);
    void OnMonsterEscaped(Ref<Monster> monster);
    void OnMonsterKilled(Ref<Monster> monster);

    int32_t GetLives()
    {
        return stats->lives;
    }
    float GetMoney()
    {
        return stats->money;
    }
    void SetMoney(float money)
    {
        stats->money = money;
    }
    float GetShownMoney()
    {
        return stats->shownMoney;
    }
    // Twice the amount while the debug double-money option is on.
    void AddMoney(float amount);
    bool HasAllLives();
    int32_t GetAliveMonstersOfType(int32_t type)
    {
        return (*stats->enemiesByType)[type];
    }
    int32_t GetEnemyCountOfType(int32_t type)
    {
        return GetAliveMonstersOfType(type);
    }
    float GetSellRefundFactor()
    {
        return sellRefundFactor;
    }

    int32_t GetScore();
    int32_t GetEarlyCallScore()
    {
        return stats->earlyCallScore;
    }
    void SetEarlyCallScore(int32_t value)
    {
        stats->earlyCallScore = value;
    }
    int32_t GetWaveClearScore()
    {
        return stats->waveClearScore;
    }
    void SetWaveClearScore(int32_t value)
    {
        stats->waveClearScore = value;
    }
    int32_t GetTowerValueScore()
    {
        return stats->towerValueScore;
    }
    void SetTowerValueScore(int32_t value)
    {
        stats->towerValueScore = value;
    }
    int32_t GetLivesBonusScore()
    {
        return stats->livesBonusScore;
    }
    void SetLivesBonusScore(int32_t value)
    {
        stats->livesBonusScore = value;
    }
    int32_t GetMoneyScore()
    {
        return stats->moneyScore;
    }
    void SetMoneyScore(int32_t value)
    {
        stats->moneyScore = value;
    }

    bool IsStarted()
    {
        return started;
    }
    int32_t GetSpeedSetting()
    {
        return speedSetting;
    }
    // Clamped to 0..99.
    void SetSpeedSetting(int32_t value);
    bool IsScoreDisabled()
    {
        return scoreDisabled;
    }
    void SetScoreDisabled(bool value)
    {
        scoreDisabled = value;
    }
    int32_t GetLossStreak()
    {
        return lossStreak;
    }
    void SetLossStreak(int32_t value)
    {
        lossStreak = value;
    }
    Ref<AutoPlayer> GetAutoPlayerComponent()
    {
        return autoPlayer;
    }
    void SetAutoPlayerComponent(Ref<AutoPlayer> player)
    {
        autoPlayer = player;
    }
    // Speed 1: asks for the fast speed and answers true; otherwise asks for 1.
    bool ToggleFastSpeed();
    // On: the automatic player of this object (added when gone) with its two
    // options; off: it is destroyed (the field keeps the dead reference).
    void SetAutoPlayer(bool on, bool restartOnLifeLost, bool sellIdleTowerTypes);
    void SetEndDelay(float delay)
    {
        stats->endDelay = delay;
    }
    float GetEndDelay()
    {
        return stats->endDelay;
    }

    // Handlers of other classes' events.
    void OnCoinCollected(Ref<Coin> coin);
    void OnWaveHurried(Ref<Wave> wave);
    void OnAbilityStarted(int32_t type);
    void OnAbilityEnded(int32_t type);

    // The level's end.
    void OnTick();
    void UpdateShownMoney();
    void CheckLevelEnd();
    virtual void EvaluateLevelEnd();
    void FinishLevelNow();
    void ResetStats();
    void SaveStats();
    void LoadStats();

    // Records of the current level (its stage key).
    static void RecordScore(int32_t score);
    static int32_t GetBestScore();
    static int32_t GetPreviousBestScore();
    static void RecordLives(int32_t lives);
    static int32_t GetBestLives();
    static int32_t GetLastLivesGain();

    void Awake();
    void Start();
    void OnDestroy();

    static void DescribeClass(ambrel::ClassBuilder<GameStatus>& c);

protected:
    // The evaluation's shared steps, by variant.
    enum class Evaluation
    {
        Standard,
        NoDefeat,
        NoLivesRecord,
        FullLives,
        NoScore,
    };
    void Evaluate(Evaluation kind);
    void ScoreParts(bool livesBonusCounts);
    void AddLifetimeTotals();
    void CountType(Ref<Array<int32_t>> counts, int32_t type, int32_t change, const char* errorText);
    LevelStats* Stats();
};

class GameStatusNoDefeat : public GameStatus
{
public:
    void EvaluateLevelEnd() override { Evaluate(Evaluation::NoDefeat); }
    static void DescribeClass(ambrel::ClassBuilder<GameStatusNoDefeat>& c);
};
class GameStatusNoLivesRecord : public GameStatus
{
public:
    void EvaluateLevelEnd() override { Evaluate(Evaluation::NoLivesRecord); }
    static void DescribeClass(ambrel::ClassBuilder<GameStatusNoLivesRecord>& c);
};
class GameStatusFullLives : public GameStatus
{
public:
    void EvaluateLevelEnd() override { Evaluate(Evaluation::FullLives); }
    static void DescribeClass(ambrel::ClassBuilder<GameStatusFullLives>& c);
};
class GameStatusNoScore : public GameStatus
{
public:
    void EvaluateLevelEnd() override { Evaluate(Evaluation::NoScore); }
    static void DescribeClass(ambrel::ClassBuilder<GameStatusNoScore>& c);
};
} // namespace tovanix
