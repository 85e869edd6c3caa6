/*
 * Runs the lesson as a state machine: stage picks the lesson and hintIndex the key within it, and
 * the event handlers and, through OnHintTapped, the Advance methods move both on. Awake subscribes
 * the handlers to static events and OnDestroy removes them. Waves are held ahead of time and
 * released one by one as steps are finished, so the player's progress sets the pace of the battle.
 * Update and LateUpdate only blink and fade the places, sharing blinkAngle and placeColour. The
 * helpers in the tutorial namespace wrap hint group lookups and singleton calls.
 */
#include "Scripts/Game/Flow/Tutorial.h"

#include <cmath>

#include "Scripts/Game/Combat/TowerManager.h"
#include "Scripts/Game/Combat/TowerMenu.h"
#include "Scripts/Game/Flow/GUICamera.h"
#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/Game/Flow/InitSaveGame.h"
#include "Scripts/Game/Flow/WaveManager.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/GameButton.h"
#include "Scripts/Game/Menus/SmallScreens.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/Time.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
// ---- shared hint helpers ----

void TutorialHintGroup::DescribeClass(ambrel::ClassBuilder<TutorialHintGroup>& c)
{
    // Scene data: a step's hints and pages are stored with it.
    c.Flags(ambrel::kTypeAttrSerializable)
        .Parent<System::Object>()
        .VELTO_FIELD(TutorialHintGroup, keys)
        .VELTO_FIELD(TutorialHintGroup, closingKey)
        .VELTO_FIELD(TutorialHintGroup, alternateKey)
        .VELTO_FIELD(TutorialHintGroup, shown);
}

namespace tutorial
{
Ref<TutorialHintGroup> Group(Ref<Array<TutorialHintGroup>> groups, int32_t group)
{
    return (*groups)[group];
}

Ref<System::String> Key(Ref<Array<TutorialHintGroup>> groups, int32_t group, int32_t key)
{
    return (*Group(groups, group)->keys)[key];
}

// Several Advance methods compare hintIndex with this count to see that a lesson's keys are used
// up: with 3 keys, indices 0 to 2 can be shown and 3 ends the lesson. Adding or removing a key in
// the scene therefore moves the point where the stage changes.
int32_t KeyCount(Ref<Array<TutorialHintGroup>> groups, int32_t group)
{
    return Group(groups, group)->keys->Count();
}

// A null array counts as empty and null entries are skipped, so this can run on a scene whose hint
// groups are only partly filled in.
void ClearShown(Ref<Array<TutorialHintGroup>> groups)
{
    for (int32_t i = 0; groups.GetObject() != nullptr && i < groups->Count(); ++i)
        if ((*groups)[i].GetObject() != nullptr)
            (*groups)[i]->shown = false;
}

void ShowHint(Ref<System::String> key, int32_t style)
{
    GUICamera::get_Instance()->ShowHint(true, key, style);
}

void CloseHint(Ref<System::String> key, int32_t style)
{
    GUICamera::get_Instance()->ShowHint(false, key, style);
}

void HoldWave(int32_t index, bool held)
{
    WaveManager::get_Instance()->SetWaveHeld(index, held);
}

void LockTowerMenu(bool locked)
{
    Ref<TowerMenu> menu = TowerMenu::get_Instance();
    if (VeltoEngine::Object::Exists(menu))
        menu->SetLocked(locked);
}

void HideUpgradeButton(bool hidden)
{
    Ref<GUIButtonUpgrade> button = GUIButtonUpgrade::get_Instance();
    if (VeltoEngine::Object::Exists(button))
        button->SetSuppressed(hidden);
}

void SuppressSellButton(bool suppressed)
{
    Ref<GuiButtonSell> button = GuiButtonSell::get_Instance();
    if (VeltoEngine::Object::Exists(button))
        button->SetSuppressed(suppressed);
}

// Answers false when there is no level, or when its stage key is null or empty, so the saved
// status is looked up only with a usable key.
bool StageLearnt()
{
    Ref<Level> level = Level::get_Instance();
    if (!VeltoEngine::Object::Exists(level) || level->GetStageKey().GetObject() == nullptr)
        return false;
    if (Utf8(level->GetStageKey()).empty())
        return false;
    return InitSaveGame::IsStageDone(level->GetStageKey());
}
} // namespace tutorial

// ---- life cycle ----

void Tutorial::Awake()
{
    // Each handler is kept in a field because OnDestroy has to hand the same one back to the
    // matching remove call. A new event needs three lines: create, add and remove.
    Ref<Tutorial> self(this);
    restartHandler = LevelRestartHandler::Create<&Tutorial::OnLevelRestarted>(self);
    battleStartedHandler = GameStatusHandler::Create<&Tutorial::OnBattleStarted>(self);
    hintTappedHandler = GameButtonHandler::Create<&Tutorial::OnHintTapped>(self);
    placesShownHandler = TowerPlaceManager::RevealedHandler::Create<&Tutorial::OnPlacesShown>(self);
    towerPlacedHandler = GameStatusTowerHandler::Create<&Tutorial::OnTowerPlaced>(self);
    towerSelectedHandler = GameStatusTowerHandler::Create<&Tutorial::OnTowerSelected>(self);
    towerSoldHandler = GameStatusTowerHandler::Create<&Tutorial::OnTowerSold>(self);
    waveReadyHandler = WaveHandler::Create<&Tutorial::OnWaveReady>(self);
    spawningStartedHandler = WaveHandler::Create<&Tutorial::OnWaveSpawningStarted>(self);
    waveClearedHandler = WaveHandler::Create<&Tutorial::OnWaveCleared>(self);
    helpClosedHandler = SmallScreenHandler::Create<&Tutorial::OnHelpClosed>(self);
    coinSpawnedHandler = CoinSpawnedHandler::Create<&Tutorial::OnCoinSpawned>(self);
    coinCollectedHandler = CoinHandler::Create<&Tutorial::OnCoinCollected>(self);
    levelEndedHandler = GameStatusHandler::Create<&Tutorial::OnLevelEnded>(self);
    Level::add_Restarted(restartHandler);
    GameStatus::add_BattleStarted(battleStartedHandler);
    GameButton::add_Clicked(hintTappedHandler);
    TowerPlaceManager::add_Revealed(placesShownHandler);
    GameStatus::add_TowerPlaced(towerPlacedHandler);
    GameStatus::add_TowerSelected(towerSelectedHandler);
    GameStatus::add_TowerSold(towerSoldHandler);
    GameStatus::add_WaveReady(waveReadyHandler);
    Wave::add_Arrived(spawningStartedHandler);
    GameStatus::add_WaveCleared(waveClearedHandler);
    HintScreen::add_Closed(helpClosedHandler);
    CoinsManager::add_CoinSpawned(coinSpawnedHandler);
    Coin::add_Collected(coinCollectedHandler);
    GameStatus::add_LevelEnded(levelEndedHandler);
    if (VeltoEngine::Object::Exists(placeArrowPrefab))
        placeArrowPrefab->SetActive(false);
}

// Turning off the automatic reveal keeps the places hidden until AdvanceIntro calls StartReveal
// after the intro hints; OnPlacesShown then opens stage 1.
void Tutorial::Start()
{
    Level::get_Instance()->SetTutorial(true);
    TowerPlaceManager::get_Instance()->SetAutoReveal(false);
}

// The events are static and do not end with this component, so every add in Awake needs its remove
// here; otherwise a destroyed tutorial would still be called.
void Tutorial::OnDestroy()
{
    Level::remove_Restarted(restartHandler);
    GameStatus::remove_BattleStarted(battleStartedHandler);
    GameButton::remove_Clicked(hintTappedHandler);
    TowerPlaceManager::remove_Revealed(placesShownHandler);
    GameStatus::remove_TowerPlaced(towerPlacedHandler);
    GameStatus::remove_TowerSelected(towerSelectedHandler);
    GameStatus::remove_TowerSold(towerSoldHandler);
    GameStatus::remove_WaveReady(waveReadyHandler);
    Wave::remove_Arrived(spawningStartedHandler);
    GameStatus::remove_WaveCleared(waveClearedHandler);
    HintScreen::remove_Closed(helpClosedHandler);
    CoinsManager::remove_CoinSpawned(coinSpawnedHandler);
    Coin::remove_Collected(coinCollectedHandler);
    GameStatus::remove_LevelEnded(levelEndedHandler);
}

// Puts the state back to what the field initialisers give, so the lesson can run again from the
// intro. Anything a stage changes outside this object, such as button locks, wobbling, markers and
// arrows, also has to be undone here, because a restart can come in the middle of any stage.
void Tutorial::OnLevelRestarted()
{
    // Update clears this flag once its fade is finished, so without setting it again the places
    // would not blink in the second run.
    blinkAll = true;
    placeColour.a = 1.0f;
    markerColour.a = 1.0f;
    blinkAngle = 0.0f;
    stage = 0;
    hintIndex = 0;
    pendingCoins = 0;
    Ref<TowerPlaceManager> places = TowerPlaceManager::get_Instance();
    places->SetAllColors(placeColour);
    Ref<GUICamera> gui = GUICamera::get_Instance();
    gui->QueueHelpPage(false, -1);
    lessonTower = nullptr;
    for (Ref<TowerPlace> place : {secondPlace, firstPlace, thirdPlace, thirdKindPlace})
        if (VeltoEngine::Object::Exists(place))
            place->DestroyMarker();
    // OnBattleStarted locks the whole tower bar again when the first wave is current.
    for (Ref<VeltoEngine::GameObject> type : {towerTypeA, towerTypeB, towerTypeC})
        gui->SetTowerButtonLocked(type, false);
    for (Ref<VeltoEngine::GameObject> type : {towerTypeA, towerTypeB, towerTypeC})
        gui->SetTowerButtonWobbling(type, false);
    tutorial::HideUpgradeButton(false);
    tutorial::SuppressSellButton(false);
    tutorial::LockTowerMenu(true);
    places->ResetAppearance();
    DestroyArrow(placeArrow);
    DestroyArrow(gemArrowB);
    DestroyArrow(gemArrowA);
    DestroyArrow(introArrow);
}

// ---- blinking ----

void Tutorial::BlinkPlace(Ref<TowerPlace> place)
{
    // Alpha is the absolute cosine of the angle, so it runs from 1 to 0 and back once every pi of
    // angle: at a blinkSpeed of 3.14 that is about one blink a second. A speed of zero or less
    // leaves the place's colour alone.
    if (blinkSpeed <= 0.0f)
        return;
    blinkAngle += VeltoEngine::Time::get_deltaTime() * blinkSpeed;
    placeColour.a = std::fabs(std::cos(blinkAngle));
    place->SetColor(placeColour);
}

// Blinks the one place the current lesson wants a tower on. Stages without a build step fall
// through to default and touch no colour.
void Tutorial::LateUpdate()
{
    switch (stage)
    {
    case 1:
        BlinkPlace(firstPlace);
        break;
    case 8:
        BlinkPlace(ThirdKindPlace());
        break;
    case 3:
        // The second place stops blinking as soon as it is no longer free, although stage 3 lasts
        // until the hint taps have run through group 2.
        if (secondPlace->IsFree())
            BlinkPlace(secondPlace);
        break;
    case 5:
        BlinkPlace(thirdPlace);
        break;
    default:
        break;
    }
}

// Works in two phases. While no tower stands, all places pulse together; once one stands, the
// places fade in to full alpha and the markers fade out, and then blinkAll ends the work until a
// restart. A blinkSpeed of zero or less switches off both phases.
void Tutorial::Update()
{
    if (blinkSpeed <= 0.0f || !blinkAll)
        return;
    Ref<TowerPlaceManager> places = TowerPlaceManager::get_Instance();
    const float dt = VeltoEngine::Time::get_deltaTime();
    if (TowerManager::get_Instance()->GetTowerCount() == 0)
    {
        blinkAngle += dt * blinkSpeed;
        placeColour.a = std::fabs(std::cos(blinkAngle));
        places->SetAllColors(placeColour);
        return;
    }
    // Both fades change alpha by 2 a second, so a full fade takes half a second: from 0.4 the
    // places need 0.3 seconds. The clamps stop at exactly 1 and 0, which the finishing test below
    // relies on.
    if (placeColour.a < 1.0f)
    {
        placeColour.a = std::fmin(placeColour.a + 2.0f * dt, 1.0f);
        places->SetAllColors(placeColour);
    }
    if (markerColour.a > 0.0f)
    {
        markerColour.a = std::fmax(markerColour.a - 2.0f * dt, 0.0f);
        places->SetAllMarkerColors(markerColour);
    }
    if (placeColour.a >= 1.0f && markerColour.a <= 0.0f)
    {
        places->HideNamedChildOnAll();
        blinkAll = false;
    }
}

// ---- event reactions ----

void Tutorial::Show(int32_t group, int32_t key, int32_t style)
{
    tutorial::ShowHint(tutorial::Key(hintGroups, group, key), style);
}

// Starts the intro only when the first wave is current. Wave 0 stays held through all the intro
// hints, until a hint tap in stage 1 releases it.
void Tutorial::OnBattleStarted()
{
    if (WaveManager::get_Instance()->GetCurrentIndex() != 0)
        return;
    GUICamera::get_Instance()->LockAllTowerButtons(true);
    Show(0, 0, tutorial::kContinue);
    tutorial::LockTowerMenu(true);
    tutorial::HoldWave(0, true);
}

// Follows from StartReveal in AdvanceIntro and moves the lesson from the intro to the first tower.
// hintIndex keeps its intro value during stage 1; OnWaveCleared sets it to 0 for the next lesson.
void Tutorial::OnPlacesShown()
{
    Ref<TowerPlaceManager> places = TowerPlaceManager::get_Instance();
    places->SpawnMarkerOn(firstPlace, markerPrefab, markerOffset);
    // Close all places first, then open the one for this lesson. In the other order the first
    // place would be closed as well and no place would be open for the tower. Later stages open
    // further places one at a time.
    places->SetAllFreeFlags(false);
    firstPlace->SetFreeFlag(true);
    CreatePlaceArrow();
    Show(0, 5, tutorial::kInstruction);
    stage = 1;
    Ref<GUICamera> gui = GUICamera::get_Instance();
    gui->AddTowerButton(towerTypeA);
    gui->SetTowerButtonLocked(towerTypeA, false);
}

// The stage, not the tower's place or kind, decides which lesson the new tower belongs to. In
// every build stage the tower is made unselectable, so it cannot be selected before a later step
// allows it.
void Tutorial::OnTowerPlaced(Ref<Tower> tower)
{
    Ref<GUICamera> gui = GUICamera::get_Instance();
    switch (stage)
    {
    case 1:
        // Kept for the upgrade lesson, where AdvanceUpgrade points at this tower and makes it the
        // only selectable one.
        lessonTower = tower;
        firstPlace->DestroyMarker();
        placeColour.a = 1.0f;
        firstPlace->SetColor(placeColour);
        tower->SetSelectable(false);
        tutorial::CloseHint(tutorial::Group(hintGroups, 0)->closingKey, tutorial::kSecondAnimation);
        DestroyArrow(placeArrow);
        break;
    case 3:
        tower->SetSelectable(false);
        secondPlace->DestroyMarker();
        tutorial::CloseHint(tutorial::Group(hintGroups, 2)->closingKey, tutorial::kSecondAnimation);
        break;
    case 5:
        tower->SetSelectable(false);
        thirdPlace->DestroyMarker();
        // Only wave 2 is let go here. Wave 3 has been held since the end of stage 3 and waits for
        // AdvanceWaveRelease, and wave 4 is held now, ahead of the upgrade lesson.
        tutorial::HoldWave(2, false);
        // AdvanceHelp locked this button while the third place was to be filled with towerTypeB;
        // that step is done, so both kinds can be used again.
        gui->SetTowerButtonLocked(towerTypeA, false);
        gui->SetTowerButtonWobbling(towerTypeB, false);
        tutorial::HoldWave(4, true);
        Show(4, 0, tutorial::kContinue);
        break;
    case 8:
        // Takes over from the tower of stage 1: from here on the sell lesson's pointer and
        // selection go to this one.
        lessonTower = tower;
        ThirdKindPlace()->DestroyMarker();
        tutorial::ShowHint(tutorial::Group(hintGroups, 5)->closingKey, tutorial::kSecondAnimation);
        tower->SetSelectable(false);
        tutorial::LockTowerMenu(true);
        gui->SetTowerButtonWobbling(towerTypeC, false);
        break;
    default:
        break;
    }
}

// A cleared wave moves the lesson on according to the stage, not the wave's number. In stage 4
// only the first help hint is shown and the stage stays, since AdvanceHelp leaves it after the
// last key.
void Tutorial::OnWaveCleared(Ref<Wave>)
{
    switch (stage)
    {
    case 1:
        Show(1, 0, tutorial::kContinue);
        hintIndex = 0;
        stage = 2;
        break;
    case 4:
        Show(3, 0, tutorial::kContinue);
        break;
    case 8:
        Show(6, 0, tutorial::kContinue);
        stage = 9;
        hintIndex = 0;
        break;
    default:
        break;
    }
}

// Shows the current key of the help lesson again with another style once the help screen is gone.
// In stage 4 hintIndex stays below the key count of group 3, because AdvanceHelp changes the stage
// when the count is reached.
void Tutorial::OnHelpClosed()
{
    if (stage == 4)
        Show(3, hintIndex, tutorial::kSecondAnimation);
}

// Reacts once: setting hintIndex to 2 both blocks a second call and tells AdvanceWaveRelease that
// the next tap may release wave 3. A tap before this point does nothing, as hintIndex is still 0.
void Tutorial::OnWaveReady(Ref<Wave>)
{
    if (stage != 5 || hintIndex != 0)
        return;
    tutorial::ShowHint(tutorial::Group(hintGroups, 4)->closingKey, tutorial::kContinue);
    hintIndex = 2;
}

// Depends on the wave index alone, so the upgrade lesson starts with wave 4 whatever stage came
// before. Reordering the waves in the scene means changing this number and the HoldWave calls
// together.
void Tutorial::OnWaveSpawningStarted(Ref<Wave>)
{
    if (WaveManager::get_Instance()->GetCurrentIndex() != 4)
        return;
    Show(5, 0, tutorial::kContinue);
    stage = 7;
    hintIndex = 0;
}

// Selecting a tower during the upgrade lesson starts the build lesson for towerTypeC. The other
// two kinds are locked so that only this one of the three can be built, and stage 8 makes later
// selections pass without effect.
void Tutorial::OnTowerSelected(Ref<Tower>)
{
    if (stage != 7)
        return;
    Ref<GUICamera> gui = GUICamera::get_Instance();
    gui->SetTowerButtonLocked(towerTypeA, true);
    gui->SetTowerButtonLocked(towerTypeB, true);
    gui->SetTowerButtonLocked(towerTypeC, false);
    gui->SetTowerButtonWobbling(towerTypeC, true);
    tutorial::ShowHint(tutorial::Group(hintGroups, 5)->closingKey, tutorial::kInstruction);
    // The first tower still stands on the first place, where no second
    // tower can go: the third kind's lesson builds on its own place when the
    // scene names one, which it opens for the build.
    Ref<TowerPlace> place = ThirdKindPlace();
    TowerPlaceManager::get_Instance()->SpawnMarkerOn(place, markerPrefab, markerOffset);
    if (place.GetObject() != firstPlace.GetObject())
        place->SetFreeFlag(true);
    stage = 8;
    hintIndex = 0;
    tutorial::HideUpgradeButton(false);
}

// Only a sale in stage 9 counts for the lesson. The menu is locked again, which ends the short
// time AdvanceSell had it open.
void Tutorial::OnTowerSold(Ref<Tower> tower)
{
    if (stage != 9)
        return;
    tutorial::ShowHint(tutorial::Group(hintGroups, 6)->closingKey, tutorial::kContinue);
    // AdvanceSell finishes at exactly 8, so 7 makes the very next hint tap the one that ends the
    // lesson.
    hintIndex = 7;
    tutorial::SuppressSellButton(false);
    tower->SetSelectable(false);
    tutorial::LockTowerMenu(true);
    HidePointerOn(lessonTower);
}

// Coins are counted in every stage, so those dropped before the coin lesson are part of its total;
// only coins spawned in stage 2 get a pointer.
void Tutorial::OnCoinSpawned(Ref<VeltoEngine::GameObject> coinObject)
{
    pendingCoins += 1;
    Ref<Coin> coin = coinObject->GetComponent<Coin>();
    // Only collecting lowers pendingCoins. A coin that ran out on its own would leave the count
    // above zero, and OnCoinCollected would not see the last one, so the lifetime is set very
    // high.
    coin->SetLifetime(kCoinLifetime);
    if (stage == 2)
        coin->AttachMarker(coinPointerPrefab);
}

// When the last coin is taken while key 1 is up, the same key is shown again in the continue
// style. With three coins out, the count goes 3, 2, 1, 0 and only the third pickup does this.
void Tutorial::OnCoinCollected(Ref<Coin>)
{
    const int32_t before = pendingCoins;
    pendingCoins -= 1;
    if (before == 1 && pendingCoins == 0 && stage == 2 && hintIndex == 1)
        Show(1, 1, tutorial::kContinue);
}

// The large delay keeps the level from finishing until AdvanceOutro sets it to 0. After the sell
// lesson hintIndex is 0, so the outro opens with its first key.
void Tutorial::OnLevelEnded()
{
    GameStatus::get_Instance()->SetEndDelay(kEndDelay);
    // An index outside the outro's keys shows nothing: the level still waits
    // for the outro's last tap.
    if (hintIndex >= 0 && hintIndex < tutorial::KeyCount(hintGroups, 7))
        Show(7, hintIndex, tutorial::kContinue);
}

// ---- hint taps ----

void Tutorial::OnHintTapped()
{
    // Sends a tap to the lesson in progress. Stage 6 has no case because no code sets it.
    switch (stage)
    {
    case 0:
        AdvanceIntro();
        break;
    case 1:
        // Wave 1 is held in the same call that lets wave 0 go, so it waits for the coin and second
        // place lessons. Further taps in stage 1 set the same flags again and change nothing.
        tutorial::HoldWave(0, false);
        tutorial::HoldWave(1, true);
        break;
    case 2:
        AdvanceCoins();
        break;
    case 3:
        AdvanceSecondPlace();
        break;
    case 4:
        AdvanceHelp();
        break;
    case 5:
        AdvanceWaveRelease();
        break;
    case 7:
        AdvanceUpgrade();
        break;
    case 8:
        AdvanceRelease();
        break;
    case 9:
        AdvanceSell();
        break;
    case 10:
        AdvanceOutro();
        break;
    default:
        break;
    }
}

// The switch uses the index before the tap, so case n shows key n + 1. The count is tested first:
// the tap at old index 4 moves to 5 and starts the reveal only if group 0 has at least 6 keys.
void Tutorial::AdvanceIntro()
{
    const int32_t old = hintIndex;
    hintIndex += 1;
    if (hintIndex >= tutorial::KeyCount(hintGroups, 0))
        return;
    switch (old)
    {
    case 0:
        Show(0, 1, tutorial::kContinue);
        CreateIntroArrow();
        break;
    case 1:
        Show(0, 2, tutorial::kContinue);
        DestroyArrow(introArrow);
        CreateGemArrowA();
        break;
    case 2:
        Show(0, 3, tutorial::kContinue);
        break;
    case 3:
        Show(0, 4, tutorial::kContinue);
        DestroyArrow(gemArrowA);
        WaveManager::get_Instance()->GetWave(0)->SkipCountdown();
        break;
    case 4:
        // Key 5 comes with the places.
        TowerPlaceManager::get_Instance()->StartReveal();
        break;
    default:
        break;
    }
}

// Runs through group 1 and then opens the second place lesson. With 3 keys, the first tap shows
// key 1, the second shows key 2 with the gem arrow, and the third removes the arrow and enters
// stage 3.
void Tutorial::AdvanceCoins()
{
    hintIndex += 1;
    if (hintIndex >= tutorial::KeyCount(hintGroups, 1))
    {
        DestroyArrow(gemArrowB);
        hintIndex = 0;
        stage = 3;
        Show(2, 0, tutorial::kContinue);
        return;
    }
    if (hintIndex == 2)
    {
        Show(1, 2, tutorial::kContinue);
        CreateGemArrowB();
    }
    else if (hintIndex == 1)
    {
        // With coins still lying about, the hint asks for an action; OnCoinCollected changes it to
        // the continue style after the last pickup. With none left, it can use that style at once.
        Show(1, 1, pendingCoins >= 1 ? tutorial::kInstruction : tutorial::kContinue);
    }
}

// The second place is opened only with key 1, so the opening hint of this lesson is read before a
// tower can go there.
void Tutorial::AdvanceSecondPlace()
{
    hintIndex += 1;
    if (hintIndex >= tutorial::KeyCount(hintGroups, 2))
    {
        // Wave 1 starts the fight of stage 4. Two later waves are held together because wave 2
        // waits for the third tower and wave 3 for the tap after it.
        tutorial::HoldWave(1, false);
        tutorial::HoldWave(2, true);
        tutorial::HoldWave(3, true);
        hintIndex = 0;
        stage = 4;
        return;
    }
    if (hintIndex == 1)
    {
        Show(2, 1, tutorial::kInstruction);
        secondPlace->SetFreeFlag(true);
        TowerPlaceManager::get_Instance()->SpawnMarkerOn(secondPlace, markerPrefab, markerOffset);
    }
}

// Shows the help hints and, when they are used up, prepares the third place: it is opened and
// marked, and towerTypeA is locked while towerTypeB is unlocked and wobbles, which steers the
// player to the new kind.
void Tutorial::AdvanceHelp()
{
    hintIndex += 1;
    Ref<GUICamera> gui = GUICamera::get_Instance();
    if (hintIndex >= tutorial::KeyCount(hintGroups, 3))
    {
        TowerPlaceManager::get_Instance()->SpawnMarkerOn(thirdPlace, markerPrefab, markerOffset);
        thirdPlace->SetFreeFlag(true);
        gui->AddTowerButton(towerTypeB);
        hintIndex = 0;
        Show(4, 0, tutorial::kInstruction);
        stage = 5;
        gui->SetTowerButtonLocked(towerTypeA, true);
        gui->SetTowerButtonWobbling(towerTypeB, true);
        gui->SetTowerButtonLocked(towerTypeB, false);
        return;
    }
    if (hintIndex == 2)
    {
        gui->QueueHelpPage(true, 1);
        Show(3, 2, tutorial::kInstruction);
    }
    else if (hintIndex == 1)
    {
        Show(3, 1, tutorial::kContinue);
    }
}

void Tutorial::AdvanceWaveRelease()
{
    if (hintIndex == 2)
        tutorial::HoldWave(3, false);
}

// Key 0 was shown by OnWaveSpawningStarted, so taps start with key 1. The button for towerTypeC is
// added with key 2 and the lesson tower is opened for selection with key 4.
void Tutorial::AdvanceUpgrade()
{
    hintIndex += 1;
    if (hintIndex >= tutorial::KeyCount(hintGroups, 5))
    {
        stage = 8;
        hintIndex = 0;
        return;
    }
    switch (hintIndex)
    {
    case 1:
    case 3:
        Show(5, hintIndex, tutorial::kContinue);
        break;
    case 2:
        GUICamera::get_Instance()->AddTowerButton(towerTypeC);
        Show(5, 2, tutorial::kContinue);
        break;
    case 4:
        Show(5, 4, tutorial::kInstruction);
        ShowPointerOn(lessonTower);
        tutorial::LockTowerMenu(false);
        // Switch off every tower first and then switch on the lesson tower; the other way round it
        // would be switched off again. OnTowerSelected accepts any tower, so this selection filter
        // is what ties the step to the lesson tower.
        TowerManager::get_Instance()->SetAllSelectable(false);
        lessonTower->SetSelectable(true);
        tutorial::HideUpgradeButton(true);
        break;
    default:
        break;
    }
}

// Releases wave 4 and holds wave 5 until the sell lesson is over. The stage does not change here;
// OnWaveCleared moves it to 9.
void Tutorial::AdvanceRelease()
{
    tutorial::HoldWave(4, false);
    tutorial::HoldWave(5, true);
    GUICamera::get_Instance()->QueueHelpPage(true, 4);
}

// Taps show keys 1 and 2, and the lesson then waits for the sale. With 3 keys, index 3 is past the
// end but is not 8, so the tap does nothing; after OnTowerSold sets 7, the next tap gives 8,
// releases wave 5 and enters the outro. Group 6 must not have more than 8 keys, or 8 would still
// count as a key.
void Tutorial::AdvanceSell()
{
    hintIndex += 1;
    if (hintIndex >= tutorial::KeyCount(hintGroups, 6))
    {
        if (hintIndex != 8)
            return;
        hintIndex = 0;
        stage = 10;
        HidePointerOn(lessonTower);
        lessonTower->SetSelectable(false);
        tutorial::HoldWave(5, false);
        return;
    }
    if (hintIndex == 2)
    {
        Show(6, 2, tutorial::kInstruction);
        // The sell button is not suppressed here: a suppressed sell button
        // shows nothing and ignores presses, and this is the step where the
        // player is asked to sell.
        ShowPointerOn(lessonTower);
        tutorial::LockTowerMenu(false);
        TowerManager::get_Instance()->SetAllSelectable(false);
        lessonTower->SetSelectable(true);
    }
    else if (hintIndex == 1)
    {
        Show(6, 1, tutorial::kContinue);
    }
}

// With 2 keys, the first tap shows key 1 and the second sets the end delay to 0, which undoes the
// long wait set in OnLevelEnded.
void Tutorial::AdvanceOutro()
{
    hintIndex += 1;
    if (hintIndex < tutorial::KeyCount(hintGroups, 7))
    {
        Show(7, hintIndex, tutorial::kContinue);
        return;
    }
    hintIndex = 0;
    GameStatus::get_Instance()->SetEndDelay(0.0f);
}

// ---- arrows ----

void Tutorial::ShowPointerOn(Ref<Tower> tower)
{
    if (VeltoEngine::Object::Exists(tower))
        tower->ShowPointer(towerPointerPrefab);
}

void Tutorial::HidePointerOn(Ref<Tower> tower)
{
    if (VeltoEngine::Object::Exists(tower))
        tower->HidePointer();
}

// OnTowerSelected, OnTowerPlaced and LateUpdate all ask here, so the marker is set, removed and
// blinked on the same place, with or without its own place in the scene.
Ref<TowerPlace> Tutorial::ThirdKindPlace()
{
    return VeltoEngine::Object::Exists(thirdKindPlace) ? thirdKindPlace : firstPlace;
}

// Takes the field by reference and clears it, so calling it for an arrow that was not created or
// is already gone does no harm. The restart relies on this, as it does not know which arrows are
// up.
void Tutorial::DestroyArrow(Ref<VeltoEngine::GameObject>& arrow)
{
    if (VeltoEngine::Object::Exists(arrow))
        VeltoEngine::Object::Destroy(arrow, 0.0f);
    arrow = nullptr;
}

void Tutorial::CreatePlaceArrow()
{
    if (!VeltoEngine::Object::Exists(placeArrowPrefab))
        return;
    placeArrow = VeltoEngine::Object::Instantiate(placeArrowPrefab);
    placeArrow->get_transform()->SetParent(get_transform(), false);
    placeArrow->get_transform()->set_localPosition(placeArrowPrefab->get_transform()->get_position());
    // The template was hidden on awake; the copy shows.
    placeArrow->SetActive(true);
}

// The gems' world position plus the offset is used as a local position under this component. The
// arrow lands beside the gems only while the component's own transform has no shift, turn or
// scale. The callers check the prefab before calling.
Ref<VeltoEngine::GameObject> Tutorial::CreateGemArrow(VeltoEngine::Vector3 offset)
{
    Ref<VeltoEngine::GameObject> arrow = VeltoEngine::Object::Instantiate(gemArrowPrefab);
    arrow->get_transform()->SetParent(get_transform(), false);
    VeltoEngine::Vector3 gems = Level::get_Instance()->GetGemsObject()->get_transform()->get_position();
    arrow->get_transform()->set_localPosition(gems + offset);
    return arrow;
}

void Tutorial::CreateGemArrowA()
{
    if (VeltoEngine::Object::Exists(gemArrowPrefab))
        gemArrowA = CreateGemArrow(gemArrowOffsetA);
}

void Tutorial::CreateGemArrowB()
{
    if (VeltoEngine::Object::Exists(gemArrowPrefab))
        gemArrowB = CreateGemArrow(gemArrowOffsetB);
}

void Tutorial::CreateIntroArrow()
{
    if (!VeltoEngine::Object::Exists(introArrowPrefab))
        return;
    introArrow = VeltoEngine::Object::Instantiate(introArrowPrefab);
    // A 480 by 320 screen gives 1.5 and so 150, and 1.504 also rounds to 150, while 16:9 gives 178
    // and keeps the prefab's position. Rounding yields a whole number, so the exact comparison
    // works.
    const float aspect = VeltoEngine::Camera::get_main()->get_aspect();
    // Rounded to two decimals: only a 3:2 screen moves the arrow.
    if (std::round(aspect * 100.0f) == 150.0f)
    {
        Ref<VeltoEngine::Transform> own = introArrow->get_transform();
        own->set_position(own->get_position() + VeltoEngine::Vector3(0.0f, 0.0f, kIntroArrowShift));
    }
}

void Tutorial::DescribeClass(ambrel::ClassBuilder<Tutorial>& c)
{
    // Fields with this flag are not stored with the scene and start from their initialisers; the
    // ones listed without it are the scene's settings. A new state field needs the flag and, if a
    // stage changes it, a reset in OnLevelRestarted.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(Tutorial, blinkSpeed)
        .VELTO_FIELD(Tutorial, markerPrefab)
        .VELTO_FIELD(Tutorial, markerOffset)
        .VELTO_FIELD(Tutorial, placeArrowPrefab)
        .VELTO_FIELD(Tutorial, towerPointerPrefab)
        .VELTO_FIELD(Tutorial, coinPointerPrefab)
        .VELTO_FIELD(Tutorial, gemArrowPrefab)
        .VELTO_FIELD(Tutorial, introArrowPrefab)
        .VELTO_FIELD(Tutorial, gemArrowOffsetA)
        .VELTO_FIELD(Tutorial, gemArrowOffsetB)
        .VELTO_FIELD(Tutorial, towerTypeA)
        .VELTO_FIELD(Tutorial, towerTypeB)
        .VELTO_FIELD(Tutorial, towerTypeC)
        .VELTO_FIELD(Tutorial, firstPlace)
        .VELTO_FIELD(Tutorial, secondPlace)
        .VELTO_FIELD(Tutorial, thirdPlace)
        .VELTO_FIELD(Tutorial, thirdKindPlace)
        .VELTO_FIELD(Tutorial, hintGroups)
        .VELTO_FIELD(Tutorial, blinkAngle, kRunTime)
        .VELTO_FIELD(Tutorial, placeColour, kRunTime)
        .VELTO_FIELD(Tutorial, markerColour, kRunTime)
        .VELTO_FIELD(Tutorial, blinkAll, kRunTime)
        .VELTO_FIELD(Tutorial, lessonTower, kRunTime)
        .VELTO_FIELD(Tutorial, hintIndex, kRunTime)
        .VELTO_FIELD(Tutorial, pendingCoins, kRunTime)
        .VELTO_FIELD(Tutorial, stage, kRunTime)
        .VELTO_FIELD(Tutorial, placeArrow, kRunTime)
        .VELTO_FIELD(Tutorial, gemArrowA, kRunTime)
        .VELTO_FIELD(Tutorial, gemArrowB, kRunTime)
        .VELTO_FIELD(Tutorial, introArrow, kRunTime)
        .VELTO_FIELD(Tutorial, restartHandler, kRunTime)
        .VELTO_FIELD(Tutorial, battleStartedHandler, kRunTime)
        .VELTO_FIELD(Tutorial, hintTappedHandler, kRunTime)
        .VELTO_FIELD(Tutorial, placesShownHandler, kRunTime)
        .VELTO_FIELD(Tutorial, towerPlacedHandler, kRunTime)
        .VELTO_FIELD(Tutorial, towerSelectedHandler, kRunTime)
        .VELTO_FIELD(Tutorial, towerSoldHandler, kRunTime)
        .VELTO_FIELD(Tutorial, waveReadyHandler, kRunTime)
        .VELTO_FIELD(Tutorial, spawningStartedHandler, kRunTime)
        .VELTO_FIELD(Tutorial, waveClearedHandler, kRunTime)
        .VELTO_FIELD(Tutorial, helpClosedHandler, kRunTime)
        .VELTO_FIELD(Tutorial, coinSpawnedHandler, kRunTime)
        .VELTO_FIELD(Tutorial, coinCollectedHandler, kRunTime)
        .VELTO_FIELD(Tutorial, levelEndedHandler, kRunTime)
        .VELTO_METHOD(Tutorial, OnLevelRestarted, kVirtual)
        .VELTO_METHOD(Tutorial, OnBattleStarted)
        .VELTO_METHOD(Tutorial, OnHintTapped)
        .VELTO_METHOD(Tutorial, OnPlacesShown)
        .VELTO_METHOD(Tutorial, OnTowerPlaced)
        .VELTO_METHOD(Tutorial, OnTowerSelected)
        .VELTO_METHOD(Tutorial, OnTowerSold)
        .VELTO_METHOD(Tutorial, OnWaveReady)
        .VELTO_METHOD(Tutorial, OnWaveSpawningStarted)
        .VELTO_METHOD(Tutorial, OnWaveCleared)
        .VELTO_METHOD(Tutorial, OnHelpClosed)
        .VELTO_METHOD(Tutorial, OnCoinSpawned)
        .VELTO_METHOD(Tutorial, OnCoinCollected)
        .VELTO_METHOD(Tutorial, OnLevelEnded);
}
} // namespace tovanix
