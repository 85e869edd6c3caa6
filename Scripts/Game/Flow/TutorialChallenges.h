#pragma once
// The timed tutorial challenges. A challenge shows its introduction (group 0
// of its hint groups, tap by tap), waits for a start tap (group 1), then gives
// the player `duration` seconds of unpaused frame time while power-up drops
// come in, counts what the player achieves, shows the result (group 2) with
// that number and closes the level at once through GameStatus::FinishLevelNow.
// Phases: 0 introduction, 1 waiting for the start tap, 2 run, 3 result. The
// score is never reset by the component, not even by a restart.
//
// TutorialKillChallenge counts kills, throws a drop in every dropInterval
// seconds and stops the running power-ups when its time is up;
// TutorialAbilityChallenge counts kills, throws one in whenever a drop has
// landed and stops a running storm cloud when its time is up;
// TutorialCoinChallenge counts collected coins, throws a drop in whenever one
// has landed and halves the lifetime of every new coin. TutorialChallenge
// holds the shared flow.
// Main thread only.
#include <cstdint>

#include "Scripts/Game/Combat/Coin.h"
#include "Scripts/Game/Combat/Monster.h"
#include "Scripts/Game/Combat/Template.h"
#include "Scripts/Game/Flow/CoinsManager.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/Flow/Tutorial.h"
#include "Scripts/Game/Menus/SmallScreens.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"

namespace tovanix
{
class TutorialChallenge : public VeltoEngine::MonoBehaviour
{
public:
    static constexpr int32_t kIntroduction = 0;
    static constexpr int32_t kWaitingForStart = 1;
    static constexpr int32_t kRun = 2;
    static constexpr int32_t kResult = 3;

    float duration = 30.0f;
    Ref<VeltoEngine::GameObject> dropPrefab;
    VeltoEngine::Vector3 dropPosition{};
    Ref<Array<TutorialHintGroup>> hintGroups;
    // The HUD's countdown shown during the run (none: nothing counts down).
    Ref<CountdownLabel> timerScreen;
    int32_t phase = kIntroduction;
    int32_t score = 0;
    float timeLeft = 0.0f;
    int32_t hintIndex = 0;
    Ref<System::Action<>> battleStartedHandler;
    Ref<System::Action<>> hintTappedHandler;
    Ref<LevelRestartHandler> restartHandler;
    Ref<System::Action<int32_t>> abilityUsedHandler;
    // The last drop thrown in (to tell whether it is still in the air).
    Ref<Template> thrownDrop;

    void Awake();
    void Start();
    void Update();
    void OnDestroy();

    void OnBattleStarted();
    void OnHintTapped();
    void OnAbilityUsed(int32_t type);
    virtual void OnLevelRestarted();
    // Instantiates the drop prefab at dropPosition and hands it to the coin
    // manager.
    virtual void SpawnDrop();

    static void DescribeClass(ambrel::ClassBuilder<TutorialChallenge>& c);

protected:
    // What the kinds change in the shared flow.
    virtual int32_t SuccessThreshold() { return 5; }
    virtual bool HoldsFirstWave() { return true; }
    // Wave 0 is released by the start tap (kill) or by the end of the
    // introduction (ability).
    virtual bool ReleasesAtStartTap() { return true; }
    virtual void Subscribe() {}
    virtual void Unsubscribe() {}
    virtual void AdvanceIntroduction();
    virtual void AdvanceResult();
    virtual void ShowResult();
    virtual void StepRun(float dt) { (void)dt; }
    // What the kind stops of the running power-ups when the time is up.
    virtual void StopPowerUps() {}
    // Whether the kind keeps at most one of its drops in the air. The kinds
    // that throw in a drop on each landing also throw one in on each use:
    // a drop collected after it landed would bring a second, and a field
    // collected at once would double its drops with every hop.
    virtual bool OneDropInTheAir() { return false; }
    bool DropInTheAir();
    Ref<CountdownLabel> Timer();
    void SetTimer(float seconds);
    void SetTimerRunning(bool running);
};

class TutorialKillChallenge : public TutorialChallenge
{
public:
    float dropInterval = 3.0f;
    float dropTimer = 0.0f;
    Ref<System::Action<Ref<Monster>>> monsterKilledHandler;

    void OnMonsterKilled(Ref<Monster> monster);
    void OnLevelRestarted() override;

    static void DescribeClass(ambrel::ClassBuilder<TutorialKillChallenge>& c);

protected:
    void Subscribe() override;
    void Unsubscribe() override;
    void StepRun(float dt) override;
    void StopPowerUps() override;
};

class TutorialAbilityChallenge : public TutorialChallenge
{
public:
    // Off the device, one word of the introduction's fifth key is replaced.
    static constexpr int32_t kReplacedKey = 4;

    Ref<System::Action<Ref<Monster>>> monsterKilledHandler;
    Ref<TemplateEventHandler> dropLandedHandler;

    void OnMonsterKilled(Ref<Monster> monster);
    void OnDropLanded(Ref<Template> drop);
    // Whether the platform replaces the word: every platform the game runs
    // on except the device (8).
    static bool ReplacesWordOn(int32_t platform);

    static void DescribeClass(ambrel::ClassBuilder<TutorialAbilityChallenge>& c);

protected:
    bool ReleasesAtStartTap() override { return false; }
    bool OneDropInTheAir() override { return true; }
    void Subscribe() override;
    void Unsubscribe() override;
    void StopPowerUps() override;
};

class TutorialCoinChallenge : public TutorialChallenge
{
public:
    Ref<CoinHandler> coinCollectedHandler;
    Ref<CoinSpawnedHandler> coinSpawnedHandler;
    Ref<TemplateEventHandler> dropLandedHandler;

    void OnCoinCollected(Ref<Coin> coin);
    void OnCoinSpawned(Ref<VeltoEngine::GameObject> coinObject);
    void OnDropLanded(Ref<Template> drop);

    static void DescribeClass(ambrel::ClassBuilder<TutorialCoinChallenge>& c);

protected:
    int32_t SuccessThreshold() override { return 6; }
    bool HoldsFirstWave() override { return false; }
    bool OneDropInTheAir() override { return true; }
    void Subscribe() override;
    void Unsubscribe() override;
    void AdvanceIntroduction() override;
    void AdvanceResult() override;
    void ShowResult() override;
};
} // namespace tovanix
