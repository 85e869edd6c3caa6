#pragma once
// tovanix.AchievementTracker: turns game events into game-centre
// achievements. Game code calls it at the moments that matter; it keeps six
// long-run counters in preferences and three flags for one attempt at a
// level, tests each condition against its threshold and reports through
// SocialCenter only while the service does not have the achievement yet.
// Every report made through Report is announced on AchievementReported (the
// HUD's achievement notice listens).
//
// One per scene, reached through SingletonBehaviour's Instance. Only the
// instance loads, subscribes and saves: a second tracker does none of it.
// The counters are written when the instance goes, and also whenever the
// application goes to the background or quits, so a process killed while in
// the background keeps them. Main thread only.
#include <cstdint>

#include "Scripts/Game/Combat/CombatServices.h"
#include "Scripts/Game/Combat/Monster.h"
#include "Scripts/Game/Combat/Tower.h"
#include "Scripts/Game/Flow/SingletonBehaviour.h"

namespace tovanix
{

class AchievementTracker : public SingletonBehaviour<AchievementTracker>
{
public:
    using ReportedHandler = System::Action<Ref<System::String>>;

    // Thresholds of the counters and checks.
    static constexpr int32_t kGemLimit = 100;
    static constexpr int32_t kCoinLimit = 1000;
    static constexpr int32_t kMonsterEventLimit = 100;
    static constexpr int32_t kTornadoLimit = 300;
    static constexpr int32_t kPowerUpLimit = 300;
    static constexpr int32_t kKillLimit = 30000;
    static constexpr int32_t kTopLevelIndex = 3;
    static constexpr int32_t kMassEffectCount = 30;
    static constexpr int32_t kUpgradeAllAbove = 14;
    static constexpr int32_t kTowerValueAbove = 4;
    static constexpr int32_t kTargetsCount = 20;
    static constexpr int32_t kCountAbove = 9;
    static constexpr float kRichMoney = 3000.0f;

    // Per attempt at a level.
    bool upgraded = false;
    bool coinMissed = false;
    bool mixedTowers = false;
    Ref<System::String> firstTowerName;
    // Long-run counters (preferences).
    int32_t gemEvents = 0;
    int32_t coinsCollected = 0;
    int32_t monsterEvents = 0;
    int32_t tornadoHits = 0;
    int32_t powerUpEvents = 0;
    int32_t monstersKilled = 0;
    // The handlers the instance subscribed.
    Ref<CoinHandler> coinCollectedHandler;
    Ref<CoinHandler> coinLostHandler;
    Ref<System::Action<Ref<Monster>>> monsterKilledHandler;

    struct StaticFields
    {
        Ref<ReportedHandler> AchievementReported;
    };
    static inline StaticFields s_Statics;

    static void add_AchievementReported(Ref<ReportedHandler> handler);
    static void remove_AchievementReported(Ref<ReportedHandler> handler);
    // Unlocks the achievement on the game centre, then raises AchievementReported.
    static void Report(Ref<System::String> key);
    static void RaiseReported(Ref<System::String> key);
    static bool IsDone(Ref<System::String> key);

    void Awake();
    void OnDestroy();
    void OnApplicationPause(bool paused);
    void OnApplicationQuit();
    bool IsInstance();
    void LoadCounters();
    void SaveCounters();

    virtual void ResetLevelFlags();
    virtual void OnLevelEnd();

    void OnTowerPlaced(Ref<Tower> tower);
    void OnTowerUpgraded(Ref<Tower> tower);
    void CountGemEvent();
    void OnCoinCollected(Ref<Coin> coin);
    void OnCoinExpired(Ref<Coin> coin);
    void OnMonsterKilled(Ref<Monster> monster);
    void CheckTowerValue(int32_t value);
    void CountMonsterEvent();
    void CountTornadoHit();
    void CountPowerUpEvent();
    virtual void CheckMonstersAffected(int32_t count);
    void CheckTowersUpgraded(int32_t count);
    // Virtual, like CheckMonstersAffected, so battle tests can record them.
    virtual void CheckShotTargets(int32_t count);
    virtual void CheckLaserTargets(int32_t count);
    void CheckGlobeSpins(int32_t count);
    void CheckSoundCount(int32_t count);
    // The counting component's form of the sound-count check.
    void UnlockAtTen(int32_t count);

    static void ReportGuideDone();
    static void CheckTowerPattern();
    static void ReportSoundToggle();
    static void ReportLastStage();
    static void ReportSecretsFound();
    static void ReportScreenDone();
    static void ReportIntroSeen();

    static void DescribeClass(ambrel::ClassBuilder<AchievementTracker>& c);

private:
    // Reports key when the service does not have it yet.
    static void ReportOnce(const char* key);
    // counter + 1; from limit on, ReportOnce(key).
    static void Count(int32_t& counter, int32_t limit, const char* key);
};
} // namespace tovanix
