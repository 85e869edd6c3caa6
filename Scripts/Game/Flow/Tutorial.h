#pragma once
// tovanix.Tutorial: the guided first battle of the tutorial level. It has no
// loop of its own: every lesson step is a reaction to a game event (battle
// start, tower places shown, towers placed, selected and sold, waves ready,
// spawning and cleared, coins spawned and collected, the hint box tapped, the
// help screen closed, restart and level end), plus the place blinking of the
// update steps. While a lesson runs it decides which places accept a tower,
// which tower-bar buttons are locked, which towers react to taps and which
// waves are held; it explains each step through GUICamera's hint box with
// localisation keys taken from the scene's hint groups.
//
// Stages: 0 intro, 1 first tower, 2 coins, 3 second place, 4 help, 5 third
// place and wave release, 7 upgrade, 8 lesson tower, 9 sell, 10 outro (6 is
// never entered). A restart returns to 0.
//
// TutorialHintGroup is the scene record of one lesson's keys; the step
// components and challenges use its alternate key and shown flag too.
// Main thread only.
#include <cstdint>

#include "Scripts/Game/Combat/Coin.h"
#include "Scripts/Game/Combat/Tower.h"
#include "Scripts/Game/Combat/TowerPlace.h"
#include "Scripts/Game/Combat/Wave.h"
#include "Scripts/Game/Flow/CoinsManager.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/VeltoEngine/Color.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Vector3.h"

namespace tovanix
{
class TutorialHintGroup : public System::Object
{
public:
    Ref<Array<System::String>> keys;
    Ref<System::String> closingKey;
    Ref<System::String> alternateKey;
    bool shown = false;

    static void DescribeClass(ambrel::ClassBuilder<TutorialHintGroup>& c);
};

// What the tutorial parts share about their hint groups and the hint box.
// Indexing outside the groups or keys raises IndexOutOfRangeException.
namespace tutorial
{
// Hint styles of GUICamera::ShowHint.
inline constexpr int32_t kInstruction = 1;
inline constexpr int32_t kSecondAnimation = 3;
inline constexpr int32_t kContinue = 5;

Ref<TutorialHintGroup> Group(Ref<Array<TutorialHintGroup>> groups, int32_t group);
Ref<System::String> Key(Ref<Array<TutorialHintGroup>> groups, int32_t group, int32_t key);
int32_t KeyCount(Ref<Array<TutorialHintGroup>> groups, int32_t group);
// The shown flag of every group back to false.
void ClearShown(Ref<Array<TutorialHintGroup>> groups);
// The hint box takes the key and shows it (show) or closes (hide).
void ShowHint(Ref<System::String> key, int32_t style);
void CloseHint(Ref<System::String> key, int32_t style);
void HoldWave(int32_t index, bool held);
// The tower menu's lock and the tutorial flags of its two buttons; a level
// without the menu or a button skips that step.
void LockTowerMenu(bool locked);
void HideUpgradeButton(bool hidden);
void SuppressSellButton(bool suppressed);
// Whether the running level's stage has been completed before (its saved
// status: completed, or completed without losing a life): its lessons have
// been learnt, and the step components of a second play leave them out.
bool StageLearnt();
} // namespace tutorial

class Tutorial : public VeltoEngine::MonoBehaviour
{
public:
    static constexpr float kCoinLifetime = 9000000.0f;
    static constexpr float kEndDelay = 900000000.0f;
    // The intro arrow's nudge on a 3:2 screen.
    static constexpr float kIntroArrowShift = -0.37f;

    float blinkSpeed = 0.0f;
    Ref<VeltoEngine::GameObject> markerPrefab;
    VeltoEngine::Vector3 markerOffset{};
    Ref<VeltoEngine::GameObject> placeArrowPrefab;
    Ref<VeltoEngine::GameObject> towerPointerPrefab;
    Ref<VeltoEngine::GameObject> coinPointerPrefab;
    Ref<VeltoEngine::GameObject> gemArrowPrefab;
    Ref<VeltoEngine::GameObject> introArrowPrefab;
    VeltoEngine::Vector3 gemArrowOffsetA{};
    VeltoEngine::Vector3 gemArrowOffsetB{};
    Ref<VeltoEngine::GameObject> towerTypeA;
    Ref<VeltoEngine::GameObject> towerTypeB;
    Ref<VeltoEngine::GameObject> towerTypeC;
    Ref<TowerPlace> firstPlace;
    Ref<TowerPlace> secondPlace;
    Ref<TowerPlace> thirdPlace;
    // Where the third tower kind's lesson builds; none: the first place.
    Ref<TowerPlace> thirdKindPlace;
    Ref<Array<TutorialHintGroup>> hintGroups;
    // Run-time state.
    float blinkAngle = 0.0f;
    VeltoEngine::Color placeColour{1.0f, 1.0f, 1.0f, 1.0f};
    VeltoEngine::Color markerColour{1.0f, 1.0f, 1.0f, 1.0f};
    bool blinkAll = true;
    Ref<Tower> lessonTower;
    int32_t hintIndex = 0;
    int32_t pendingCoins = 0;
    int32_t stage = 0;
    Ref<VeltoEngine::GameObject> placeArrow;
    Ref<VeltoEngine::GameObject> gemArrowA;
    Ref<VeltoEngine::GameObject> gemArrowB;
    Ref<VeltoEngine::GameObject> introArrow;
    // The handlers subscribed in Awake.
    Ref<LevelRestartHandler> restartHandler;
    Ref<System::Action<>> battleStartedHandler;
    Ref<System::Action<>> hintTappedHandler;
    Ref<TowerPlaceManager::RevealedHandler> placesShownHandler;
    Ref<System::Action<Ref<Tower>>> towerPlacedHandler;
    Ref<System::Action<Ref<Tower>>> towerSelectedHandler;
    Ref<System::Action<Ref<Tower>>> towerSoldHandler;
    Ref<WaveHandler> waveReadyHandler;
    Ref<WaveHandler> spawningStartedHandler;
    Ref<WaveHandler> waveClearedHandler;
    Ref<System::Action<>> helpClosedHandler;
    Ref<CoinSpawnedHandler> coinSpawnedHandler;
    Ref<CoinHandler> coinCollectedHandler;
    Ref<System::Action<>> levelEndedHandler;

    void Awake();
    void Start();
    void Update();
    void LateUpdate();
    void OnDestroy();

    virtual void OnLevelRestarted();
    void OnBattleStarted();
    void OnHintTapped();
    void OnPlacesShown();
    void OnTowerPlaced(Ref<Tower> tower);
    void OnTowerSelected(Ref<Tower> tower);
    void OnTowerSold(Ref<Tower> tower);
    void OnWaveReady(Ref<Wave> wave);
    void OnWaveSpawningStarted(Ref<Wave> wave);
    void OnWaveCleared(Ref<Wave> wave);
    void OnHelpClosed();
    void OnCoinSpawned(Ref<VeltoEngine::GameObject> coinObject);
    void OnCoinCollected(Ref<Coin> coin);
    void OnLevelEnded();

    // The hint taps of each stage.
    void AdvanceIntro();
    void AdvanceCoins();
    void AdvanceSecondPlace();
    void AdvanceHelp();
    void AdvanceWaveRelease();
    void AdvanceUpgrade();
    void AdvanceRelease();
    void AdvanceSell();
    void AdvanceOutro();

    void BlinkPlace(Ref<TowerPlace> place);
    void CreatePlaceArrow();
    void CreateGemArrowA();
    void CreateGemArrowB();
    void CreateIntroArrow();

    static void DescribeClass(ambrel::ClassBuilder<Tutorial>& c);

private:
    void Show(int32_t group, int32_t key, int32_t style);
    Ref<VeltoEngine::GameObject> CreateGemArrow(VeltoEngine::Vector3 offset);
    Ref<TowerPlace> ThirdKindPlace();
    static void DestroyArrow(Ref<VeltoEngine::GameObject>& arrow);
    // The lesson tower's pointer; a tower already gone is skipped.
    void ShowPointerOn(Ref<Tower> tower);
    static void HidePointerOn(Ref<Tower> tower);
};
} // namespace tovanix
