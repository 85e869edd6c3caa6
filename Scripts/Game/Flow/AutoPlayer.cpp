/*
 * Plays a stage without a person and searches, over many restarts, for a line of moves that gets
 * further. Awake subscribes handlers to the game's static events, and from then on waves, coins,
 * pickups, kills and restarts drive the play, with Update handling power-ups and hint boxes.
 * Builds and upgrades that succeed are appended to recordedActions; OnLevelRestarted trims that
 * list back to the last checkpoint, or further when the line is stuck, and copies it to
 * pendingActions. The event handlers replay the pending moves first and choose new ones only once
 * that list is empty, so each attempt repeats the kept line before extending it.
 */
#include "Scripts/Game/Flow/AutoPlayer.h"

#include <string>

#include "Scripts/Game/Combat/AbilityManager.h"
#include "Scripts/Game/Combat/Coin.h"
#include "Scripts/Game/Combat/GUIButtonPowerUp.h"
#include "Scripts/Game/Combat/Monster.h"
#include "Scripts/Game/Combat/MonsterManager.h"
#include "Scripts/Game/Combat/StormCloudObject.h"
#include "Scripts/Game/Combat/Template.h"
#include "Scripts/Game/Combat/Tower.h"
#include "Scripts/Game/Combat/TowerLinkBeam.h"
#include "Scripts/Game/Combat/TowerManager.h"
#include "Scripts/Game/Combat/TowerMenu.h"
#include "Scripts/Game/Combat/TowerPlace.h"
#include "Scripts/Game/Combat/Wave.h"
#include "Scripts/Game/Effects/FxManager.h"
#include "Scripts/Game/Effects/SoundPlayer.h"
#include "Scripts/Game/Flow/CoinsManager.h"
#include "Scripts/Game/Flow/DebugWindow.h"
#include "Scripts/Game/Flow/GUICamera.h"
#include "Scripts/Game/Flow/GUITowerButton.h"
#include "Scripts/Game/Flow/GameClock.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/Game/Flow/GameTexts.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/Flow/WaveManager.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/GameButton.h"
#include "Scripts/Game/Menus/HintButton.h"
#include "Scripts/Game/Menus/SmallScreens.h"
#include "Scripts/Game/Progress/LevelCatalogue.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Random.h"

namespace tovanix
{
namespace
{
using VeltoEngine::GameObject;
using VeltoEngine::Object;
// Flags for the methods that DescribeClass registers as virtual.
constexpr uint32_t kAutoPlayerVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;

// The ring: six worlds of three stages, in stage order.
constexpr int32_t kStageRingIds[AutoPlayer::kStageRingSize] = {11, 12, 13, 21, 22, 23, 31, 32, 33,
                                                               41, 42, 43, 51, 52, 53, 61, 62, 63};

bool NameHas(const std::string& name, const char* fragment)
{
    // Case-sensitive, and a match anywhere in the name counts, so the order in which callers test
    // fragments decides between names that hold several of them.
    return name.find(fragment) != std::string::npos;
}

// The monster a wave is answered by: its boss when it has one, else its
// ordinary monster.
Ref<GameObject> AnsweredMonster(Ref<Wave> wave)
{
    if (Object::Exists(wave->bossPrefab))
        return wave->bossPrefab;
    // The answer is either a live prefab or plain null, which is why TryBuild can test it with
    // GetObject() alone.
    return Object::Exists(wave->monsterPrefab) ? wave->monsterPrefab : nullptr;
}

// The monster type of a prefab; -1 for a prefab without a monster.
int32_t MonsterTypeOf(Ref<GameObject> prefab)
{
    if (!Object::Exists(prefab))
        return -1;
    // The type is read from the prefab's own component; nothing has to be spawned to learn it.
    Ref<Monster> monster = prefab->GetComponent<Monster>();
    return Object::Exists(monster) ? monster->GetMonsterType() : -1;
}

// No monster of the wave is left alive or still to come, and no boss is
// still to be dropped (the wave clears once before its boss arrives).
bool WaveIsFinished(Ref<Wave> wave)
{
    if (wave->GetRemaining() > 0)
        return false;
    // With a boss prefab, states 1 to 3 mean the boss is still due: a wave with nothing remaining
    // in state 2 is unfinished, in state 4 it is finished. Without a boss the state plays no part.
    const int32_t state = wave->GetState();
    return !(Object::Exists(wave->bossPrefab) && state >= 1 && state <= 3);
}

// Adds 1 to the entry (an absent entry becomes 1) and answers the new value.
int32_t AddOne(Ref<AutoPlayer::IntTable> table, int32_t key)
{
    // An absent key leaves 0 here, so the first call stores and returns 1 and the second 2.
    // set_Item adds or overwrites, so no ContainsKey test is needed.
    int32_t value = 0;
    table->TryGetValue(key, value);
    table->set_Item(key, value + 1);
    return value + 1;
}

void DropLast(Ref<AutoPlayer::ActionList> list)
{
    // The list must not be empty, or the index would be -1; both loops that call this test the
    // count first.
    list->RemoveAt(list->Count() - 1);
}

// Clears the flag however the replayed move ends.
struct ReplayScope
{
    // Held by reference, so the scope must end before the object that owns the flag does.
    bool& flag;
    explicit ReplayScope(bool& target)
        : flag(target)
    {
        flag = true;
    }
    // Runs on an early return or an exception too. A flag left set would make RecordMarker ignore
    // all later placements.
    ~ReplayScope() { flag = false; }
    // Not copyable, because a copy's destructor would clear the flag while the move is still
    // running.
    ReplayScope(const ReplayScope&) = delete;
    ReplayScope& operator=(const ReplayScope&) = delete;
};
} // namespace

// ---- life cycle ----

int32_t AutoPlayer::MaxRestarts()
{
    // Read from the window on each call, so a limit changed there counts from the next escaped
    // monster on.
    Ref<DebugWindow> window = DebugWindow::get_Instance();
    return Object::Exists(window) ? window->maxAutoRestarts : kDefaultMaxRestarts;
}

void AutoPlayer::Ctor()
{
    // The containers exist from construction on, so the handlers use them without null tests.
    // OnLevelRestarted later swaps pendingActions for a new list; recordedActions is trimmed or
    // cleared in place.
    pendingActions = New<ActionList>();
    recordedActions = New<ActionList>();
    waveReachCounts = New<IntList>();
    wavesClearedAhead = New<IntList>();
    waveAttemptCounts = New<IntTable>();
    backtrackCounts = New<IntTable>();
    towerTallies = New<TallyTable>();
}

void AutoPlayer::Awake()
{
    Ref<AutoPlayer> self(this);
    Statics<AutoPlayer>().Instance = self;
    // The delegates are kept in fields so that OnDestroy can remove the very ones added here.
    coinHandler = System::Action<Ref<Coin>>::Create<&AutoPlayer::OnCoinCollected>(self);
    placedHandler = System::Action<Ref<Tower>>::Create<&AutoPlayer::RecordMarker>(self);
    waveStartedHandler = System::Action<Ref<Wave>>::Create<&AutoPlayer::OnWaveStarted>(self);
    waveClearedHandler = System::Action<Ref<Wave>>::Create<&AutoPlayer::OnWaveCleared>(self);
    escapedHandler = System::Action<Ref<Monster>>::Create<&AutoPlayer::OnMonsterEscaped>(self);
    pauseHandler = System::Action<bool>::Create<&AutoPlayer::OnPauseChanged>(self);
    restartedHandler = System::Action<>::Create<&AutoPlayer::OnLevelRestarted>(self);
    killHandler = System::Action<Ref<Tower>>::Create<&AutoPlayer::CountTally>(self);
    pickupHandler = System::Action<Ref<Template>>::Create<&AutoPlayer::OnPickupLanded>(self);
    powerUpHandler = System::Action<int32_t>::Create<&AutoPlayer::OnPowerUpCollected>(self);
    Coin::add_Collected(coinHandler);
    GameStatus::add_TowerPlaced(placedHandler);
    GameStatus::add_WaveStarted(waveStartedHandler);
    GameStatus::add_WaveCleared(waveClearedHandler);
    GameStatus::add_MonsterEscaped(escapedHandler);
    GameStatus::add_PauseChanged(pauseHandler);
    Level::add_Restarted(restartedHandler);
    Tower::add_KillScored(killHandler);
    Template::add_Landed(pickupHandler);
    AbilityManager::add_PowerUpCollected(powerUpHandler);
}

void AutoPlayer::OnDestroy()
{
    // Mirrors the subscriptions of Awake one for one. The events are static and outlive this
    // component; a handler left behind would still be called after its owner is gone. A new
    // subscription in Awake needs its line here.
    Coin::remove_Collected(coinHandler);
    GameStatus::remove_TowerPlaced(placedHandler);
    GameStatus::remove_WaveStarted(waveStartedHandler);
    GameStatus::remove_WaveCleared(waveClearedHandler);
    GameStatus::remove_MonsterEscaped(escapedHandler);
    GameStatus::remove_PauseChanged(pauseHandler);
    Level::remove_Restarted(restartedHandler);
    Tower::remove_KillScored(killHandler);
    Template::remove_Landed(pickupHandler);
    AbilityManager::remove_PowerUpCollected(powerUpHandler);
}

void AutoPlayer::Start()
{
    if (SoundPlayer::HasLiveInstance())
        SoundPlayer::get_Instance()->soundEnabled = false;
    // The run opens with a restart request, the same call that later attempts use.
    GameClock::RequestRestart(true);
}

void AutoPlayer::Update()
{
    // A power-up picked up while the waves are under way (a challenge's
    // pickups fall in long after its waves began) is used at once, not held
    // until the next wave starts.
    Ref<Level> level = Level::get_Instance();
    // Power-ups collected before the first wave wait, since OnWaveStarted fires them anyway. The
    // flag spares a scan of the slots on frames when nothing was collected.
    if (powerUpCollected && waveStartCount > 0 && Object::Exists(level) && level->GetState() == kLevelRunning)
    {
        // A storm cloud held back because another is still striking keeps the flag set through
        // HoldsPowerUp, so it is tried again each frame until it can be fired.
        FirePowerUps();
        // A queued power-up takes the button it freed: fired on a later frame.
        powerUpCollected = HoldsPowerUp();
    }
    Ref<GUICamera> gui = GUICamera::get_Instance();
    if (!Object::Exists(gui) || !Object::Exists(gui->hintBox))
        return;
    Ref<GameButton> box = gui->hintBox;
    // Boxes in modes 3 and 5 are simply dismissed. Mode 1 asks for something to be done, and is
    // followed only while the box is really visible; other modes are left alone.
    if (box->mode == 3 || box->mode == 5)
        box->DismissByBack();
    else if (box->mode == 1 && Object::Exists(box->transition) && box->IsVisible())
        FollowInstruction(gui);
}

void AutoPlayer::FollowInstruction(Ref<GUICamera> gui)
{
    // Takes at most one step per call, trying in order: close the help panel, tap a pulsing help
    // button, collect a coin, build a tower, then select or sell one. Each step returns at once,
    // so the game can react before the next frame looks again.
    if (Object::Exists(gui->helpPanel) && gui->helpPanel->IsVisible())
    {
        gui->helpPanel->Close();
        return;
    }
    if (Object::Exists(gui->helpButton) && gui->helpButton->IsPulsing())
    {
        gui->helpButton->OnTap();
        return;
    }
    // A coin lesson waits for the coins on the field.
    Ref<CoinsManager> coins = CoinsManager::get_Instance();
    if (Object::Exists(coins) && Object::Exists(coins->coinContainer))
    {
        Ref<VeltoEngine::Transform> container = coins->coinContainer->get_transform();
        for (int32_t i = 0; i < container->get_childCount(); ++i)
        {
            Ref<Coin> coin = container->GetChild(i)->GetComponent<Coin>();
            // Inactive children of the container are passed over; only a coin that is switched on
            // is collected.
            if (Object::Exists(coin) && coin->get_gameObject()->get_activeSelf())
            {
                coin->Collect();
                return;
            }
        }
    }
    Ref<GameStatus> status = GameStatus::get_Instance();
    Ref<TowerPlace> place = TowerManager::GetRandomFreePlace();
    Ref<System::Collections::Generic::List<GUITowerButton>> buttons = gui->GetShownTowerButtons();
    // The button list may be null, hence the test of the raw object before it is counted.
    if (Object::Exists(place) && Object::Exists(status) && buttons.GetObject() != nullptr)
    {
        for (int32_t i = 0; i < buttons->Count(); ++i)
        {
            Ref<GUITowerButton> button = (*buttons)[i];
            // Locked buttons and buttons without a prefab are passed over; the first one left
            // decides this step.
            if (!Object::Exists(button) || button->IsLocked() || !Object::Exists(button->GetTowerPrefab()))
                continue;
            // Returns even when the money is short: the bot then waits for this tower and tries
            // again on a later frame, instead of falling through to the menu step and selling
            // something.
            if (status->GetMoney() >= BuildCostOf(button->GetTowerPrefab()))
                TowerManager::BuildOnPlace(button->GetTowerPrefab(), place);
            return;
        }
    }
    Ref<TowerMenu> menu = TowerMenu::get_Instance();
    Ref<TowerManager> towers = TowerManager::get_Instance();
    // Reached only when there was no free place or no usable tower button.
    if (!Object::Exists(menu) || menu->IsLocked() || !Object::Exists(towers))
        return;
    for (int32_t i = 0; i < towers->Towers()->Count(); ++i)
    {
        Ref<Tower> tower = (*towers->Towers())[i];
        if (!Object::Exists(tower) || !tower->IsSelectable() || tower->GetState() != TowerActive)
            continue;
        // Selecting and selling take two calls. The first finds tower A, remembers it and opens
        // its menu; the next finds A again as the first eligible tower, sees that it is the
        // remembered one and sells it. If another tower comes first by then, that one is selected
        // instead.
        if (tower.GetObject() == lessonSelection.GetObject())
        {
            // Cleared before the sale, so that the field does not hold on to a sold tower.
            lessonSelection = nullptr;
            tower->Sell();
            return;
        }
        lessonSelection = tower;
        menu->ShowFor(tower);
        return;
    }
}

void AutoPlayer::RequestRetry()
{
    // The speed is taken before the restart is requested, because OnLevelRestarted sets the clock
    // back to savedSpeed.
    savedSpeed = GameClock::GetSpeed();
    GameClock::RequestRestart(true);
}

Ref<System::String> AutoPlayer::StageKeyAt(int32_t index)
{
    // The index must lie in 0 .. kStageRingSize - 1 and is not checked here; index 3, for example,
    // is stage 21.
    return LevelCatalogue::NameOf(kStageRingIds[static_cast<size_t>(index)]);
}

void AutoPlayer::StoreNextStage()
{
    StaticFields& statics = Statics<AutoPlayer>();
    // The table from stage key to ring index is built on first use and shared through the statics.
    // It is stored only once it is full, so a later call finds either nothing or the whole ring.
    if (statics.Ring.GetObject() == nullptr)
    {
        Ref<StageRing> ring = New<StageRing>();
        for (int32_t i = 0; i < kStageRingSize; ++i)
            ring->Add(StageKeyAt(i), i);
        statics.Ring = ring;
    }
    Ref<Level> level = Level::get_Instance();
    if (!Object::Exists(level))
        return;
    Ref<System::String> key = level->GetStageKey();
    int32_t stage = 0;
    // A stage outside the ring leaves the stored next stage untouched.
    if (key.GetObject() == nullptr || !statics.Ring->TryGetValue(key, stage))
        return;
    // The modulo closes the ring: stage 13 at index 2 leads to index 3, stage 21, while stage 63
    // at index 17 leads to 18 % 18 = 0, stage 11.
    SaveManager::SetString(Text(keys::kAutoNextStage), StageKeyAt((stage + 1) % kStageRingSize));
}

void AutoPlayer::ResetSearch()
{
    // Forgets the current line and how often it was shortened. bestWave, the furthest wave of any
    // line, is kept.
    lineBestWave = 0;
    backtrackCounts->Clear();
    recordedActions->Clear();
}

void AutoPlayer::ClearEffectGroup()
{
    if (FxManager::HasLiveInstance())
        FxManager::get_Instance()->DestroyIdleEmitters(Text(texts::kAutoEffectGroup));
}

void AutoPlayer::SetRetryLimit(int32_t limit)
{
    // At least 1, so 0 and -5 both become 1. OnLevelRestarted compares with a strict greater-than:
    // with a limit of 1 the first fruitless restart repeats the line and the second shortens it.
    retryLimit = limit <= 0 ? 1 : limit;
}

// ---- choosing, building, upgrading ----

Ref<GameObject> AutoPlayer::ChooseTowerPrefab(Ref<GameObject> monsterPrefab)
{
    if (!Object::Exists(monsterPrefab))
        return nullptr;
    const std::string name = Utf8(monsterPrefab->get_name());
    // Stays null for a name with no known family or kind; the caller then gets no prefab and
    // builds nothing. Within a family the first matching kind wins, so the order of the tests
    // matters.
    const char* chosen = nullptr;
    if (NameHas(name, texts::kAutoFamilyA))
    {
        if (NameHas(name, texts::kAutoKind1))
            chosen = texts::kAutoTower1;
        else if (NameHas(name, texts::kAutoKind2))
        {
            // Takes the old value and flips the flag, so repeated calls take turns: from true,
            // kAutoTower2, then kAutoTower1, then kAutoTower2 again. The flip happens at the
            // choice, even if the money or a place for the tower is then lacking.
            const bool was = alternateA;
            alternateA = !was;
            chosen = was ? texts::kAutoTower2 : texts::kAutoTower1;
        }
        else if (NameHas(name, texts::kAutoKind3) || NameHas(name, texts::kAutoKind4))
            chosen = texts::kAutoTower2;
    }
    else if (NameHas(name, texts::kAutoFamilyB))
    {
        if (NameHas(name, texts::kAutoKind1))
        {
            // The two alternating kinds of this family have a flag each, so that a choice for one
            // does not disturb the turn of the other.
            const bool was = alternateC;
            alternateC = !was;
            chosen = was ? texts::kAutoTower3 : texts::kAutoTower1;
        }
        else if (NameHas(name, texts::kAutoKind2))
        {
            const bool was = alternateB;
            alternateB = !was;
            chosen = was ? texts::kAutoTower3 : texts::kAutoTower1;
        }
        else if (NameHas(name, texts::kAutoKind3) || NameHas(name, texts::kAutoKind4))
            chosen = texts::kAutoTower3;
    }
    Ref<GUICamera> gui = GUICamera::get_Instance();
    if (chosen == nullptr || !Object::Exists(gui))
        return nullptr;
    // The name is looked up among the GUI's towers, and the callers test the result before they
    // use it.
    return gui->GetTowerPrefab(Text(chosen));
}

void AutoPlayer::ResetAlternation()
{
    // True makes the next alternating choice kAutoTower2 or kAutoTower3. Reset after each round of
    // moves and on restart, so every round begins from the same side.
    alternateA = alternateB = alternateC = true;
}

float AutoPlayer::BuildCostOf(Ref<GameObject> towerPrefab)
{
    if (!Object::Exists(towerPrefab))
        return 0.0f;
    Ref<Tower> tower = towerPrefab->GetComponent<Tower>();
    // A prefab without a tower or a price list answers 0, which any amount of money covers.
    // TryBuild and TryBuildUntriedKind therefore check for the Tower component themselves.
    if (!Object::Exists(tower) || tower->levelCosts.GetObject() == nullptr || tower->levelCosts->Count() == 0)
        return 0.0f;
    // Entry 0 is the price of placing the tower.
    return static_cast<float>((*tower->levelCosts)[0]);
}

bool AutoPlayer::TryBuild()
{
    if (!Object::Exists(currentWave))
        return false;
    // Answers true only when a tower was really placed. The callers' loops depend on that: a true
    // without a placement would keep them running forever.
    Ref<GameObject> monster = AnsweredMonster(currentWave);
    if (monster.GetObject() == nullptr)
        return false;
    // A kind not tried yet comes first, so that every kind offered is built.
    if (TryBuildUntriedKind())
        return true;
    Ref<GameObject> prefab = ChooseTowerPrefab(monster);
    Ref<TowerPlace> place = TowerManager::GetRandomFreePlace();
    if (!Object::Exists(prefab) || !Object::Exists(place) || !Object::Exists(prefab->GetComponent<Tower>()))
        return false;
    Ref<GameStatus> status = GameStatus::get_Instance();
    // The money is checked before anything is placed, so a build that cannot be paid leaves the
    // field and the record unchanged.
    if (!Object::Exists(status) || status->GetMoney() < BuildCostOf(prefab))
        return false;
    // The move is recorded with the index and place it was made at, whatever
    // the placement's events do meanwhile.
    const int32_t madeAt = waveIndex;
    Ref<System::String> placeName = place->get_gameObject()->get_name();
    if (!TowerManager::BuildOnPlace(prefab, place))
        return false;
    // Recorded only after the placement worked, so a failed build never enters the line that later
    // attempts replay.
    recordedActions->Add(BuildAction::Make(madeAt, prefab, placeName, Ref<AutoPlayer>(this)));
    return true;
}

int32_t AutoPlayer::WantedStandingCount(Ref<GameObject> towerPrefab)
{
    if (!Object::Exists(towerPrefab) || !Object::Exists(towerPrefab->GetComponent<Tower>()))
        return 0;
    // A tower with a TowerLinkBeam is wanted twice, any other once. The 0 above marks a prefab
    // that is no tower, and TryBuildUntriedKind skips it.
    return Object::Exists(towerPrefab->GetComponent<TowerLinkBeam>()) ? 2 : 1;
}

bool AutoPlayer::TryBuildUntriedKind()
{
    Ref<Level> level = Level::get_Instance();
    Ref<TowerManager> towers = TowerManager::get_Instance();
    Ref<GameStatus> status = GameStatus::get_Instance();
    if (!Object::Exists(currentWave) || !Object::Exists(level) || level->towerPrefabs.GetObject() == nullptr ||
        !Object::Exists(towers) || towers->towers.GetObject() == nullptr || !Object::Exists(status))
        return false;
    // Kinds are tried in the order the level offers them, and one call builds at most one tower.
    // What counts is what stands now, so a kind whose towers were all sold is built again.
    Ref<Array<GameObject>> offered = level->towerPrefabs;
    for (int32_t i = 0; i < offered->get_Length(); ++i)
    {
        Ref<GameObject> prefab = (*offered)[i];
        const int32_t wanted = WantedStandingCount(prefab);
        if (wanted == 0)
            continue;
        // Names are compared by content, since equal strings may be different objects.
        const std::string name = Utf8(prefab->get_name());
        int32_t standing = 0;
        for (int32_t t = 0; t < towers->towers->Count(); ++t)
        {
            Ref<Tower> tower = (*towers->towers)[t];
            if (Object::Exists(tower) && tower->GetPrefabName().GetObject() != nullptr &&
                Utf8(tower->GetPrefabName()) == name)
                standing += 1;
        }
        // A kind that costs too much is skipped, not waited for, so a cheaper one further down can
        // still be built. For a linked kind with one tower standing, 1 >= 2 fails and the second
        // is built; after that 2 >= 2 skips it.
        if (standing >= wanted || status->GetMoney() < BuildCostOf(prefab))
            continue;
        Ref<TowerPlace> place = TowerManager::GetRandomFreePlace();
        // Without a free place no other kind could be built either, so the search ends here.
        if (!Object::Exists(place))
            return false;
        const int32_t madeAt = waveIndex;
        Ref<System::String> placeName = place->get_gameObject()->get_name();
        if (!TowerManager::BuildOnPlace(prefab, place))
            return false;
        recordedActions->Add(BuildAction::Make(madeAt, prefab, placeName, Ref<AutoPlayer>(this)));
        return true;
    }
    return false;
}

bool AutoPlayer::TryUpgrade(Ref<Tower> tower)
{
    // A tower at its top level cannot rise: counting that as a move would
    // pay nothing, change nothing and stop the caller's fallbacks.
    if (!Object::Exists(tower) || tower->GetState() != TowerActive || !tower->CanUpgrade())
        return false;
    Ref<GameStatus> status = GameStatus::get_Instance();
    if (!Object::Exists(status) || status->GetMoney() < static_cast<float>(tower->GetNextLevelCost()))
        return false;
    const int32_t madeAt = waveIndex;
    // Wave index and place name are read before paying and upgrading, so the record describes the
    // move as it was made even if those calls change the state.
    Ref<System::String> key = tower->GetPlaceName();
    status->PayUpgrade(tower);
    // The tower is tested again in case the payment's listeners removed it.
    if (!Object::Exists(tower) || !tower->Upgrade(true))
        return false;
    recordedActions->Add(UpgradeAction::Make(madeAt, key, Ref<AutoPlayer>(this)));
    return true;
}

void AutoPlayer::ReplayPending()
{
    while (pendingActions->Count() > 0)
    {
        // Moves are replayed strictly from the front. The local reference keeps the move alive if
        // Execute causes the list to be replaced.
        Ref<AutoPlayerAction> next = (*pendingActions)[0];
        // An upgrade of a tower that is gone cannot be priced or made.
        if (next->IsObsolete())
        {
            pendingActions->RemoveAt(0);
            continue;
        }
        Ref<GameStatus> status = GameStatus::get_Instance();
        // An unaffordable move stays at the front and blocks those behind it, which keeps the
        // order of the line. With 100 money and costs of 60, 70 and 10, the first is made, 40 is
        // left, and the last two wait for a later call.
        if (!Object::Exists(status) || next->Cost() > status->GetMoney())
            return;
        {
            // While the flag is set RecordMarker adds nothing; these moves are already in
            // recordedActions, of which the pending list is a copy. The inner block clears the
            // flag before the list is looked at again.
            ReplayScope scope(replaying);
            next->Execute();
        }
        // The move's events may have changed the list (a restart refills it).
        if (pendingActions->Count() > 0 && (*pendingActions)[0].GetObject() == next.GetObject())
            pendingActions->RemoveAt(0);
        else
            return;
    }
}

// ---- waves and the search ----

void AutoPlayer::AdvanceWave()
{
    Ref<WaveManager> manager = WaveManager::get_Instance();
    if (!Object::Exists(manager))
        return;
    while (true)
    {
        // Counts up to the next wave that has something to fight. Past the last wave waveIndex
        // equals the wave count and currentWave still holds the earlier wave, so code that needs
        // the two to agree has to compare them, as OnWaveCleared does for bosses.
        waveIndex += 1;
        if (waveIndex >= manager->GetWaveCount())
            return;
        Ref<Wave> wave = manager->GetWave(waveIndex);
        if (!Object::Exists(wave))
            continue;
        // Only a wave with nothing remaining, no boss and a count below 1 is passed over.
        if (wave->GetRemaining() > 0 || Object::Exists(wave->bossPrefab) || wave->count >= 1)
        {
            currentWave = wave;
            return;
        }
    }
}

void AutoPlayer::Checkpoint()
{
    // Progress counts only once the replay is complete; until then the attempt is still repeating
    // moves found earlier.
    if (pendingActions->Count() == 0)
    {
        // A longer record than at the last checkpoint means that new moves survived a wave, so the
        // line gets its full number of attempts again.
        if (recordedActions->Count() > checkpointSize)
            attemptsSinceProgress = 0;
        // waveIndex counts from 0: clearing the wave at index 0 gives n = 1, the number of waves
        // behind the player.
        const int32_t n = waveIndex + 1;
        if (n > bestWave)
            bestWave = n;
        if (n > lineBestWave)
        {
            lineBestWave = n;
            if (waveReachCounts->Count() < n)
            {
                waveReachCounts->Add(1);
                if (!waveAttemptCounts->ContainsKey(n))
                    waveAttemptCounts->Add(n, 1);
            }
            else
            {
                waveReachCounts->set_Item(waveIndex, (*waveReachCounts)[waveIndex] + 1);
                AddOne(waveAttemptCounts, waveIndex);
            }
        }
    }
    // Set even while moves are pending. A restart cuts the record back to this length, so moves
    // made after the last cleared wave are dropped and the ones before it are kept.
    checkpointSize = recordedActions->Count();
}

void AutoPlayer::RandomDecision()
{
    float x = VeltoEngine::Random::get_value();
    // The first decision after a restart is never to do nothing: scaling a value of at most 1
    // keeps it at or below 0.66. A draw of 0.9 becomes 0.594 and upgrades, 0.4 becomes 0.264 and
    // builds.
    if (firstDecision)
    {
        x *= 0.66f;
        firstDecision = false;
    }
    // Up to 0.33 builds, up to 0.66 upgrades, and above that the money is saved.
    if (x <= 0.33f)
    {
        TryBuild();
        decisionCount += 1;
        return;
    }
    decisionCount += 1;
    if (x > 0.66f || !Object::Exists(currentWave))
        return;
    // Type 0 is answered with towers of type 0; anything else, the -1 of an unknown monster
    // included, with type 1. Type 2 is the fallback when that upgrade fails.
    const int32_t type = MonsterTypeOf(AnsweredMonster(currentWave));
    Ref<TowerManager> towers = TowerManager::get_Instance();
    if (!Object::Exists(towers))
        return;
    if (!TryUpgrade(towers->GetRandomTowerOfType(type == 0 ? 0 : 1)))
        TryUpgrade(towers->GetRandomTowerOfType(2));
}

void AutoPlayer::SellWeakestTower()
{
    Ref<TowerManager> towers = TowerManager::get_Instance();
    // With three towers or fewer nothing is sold, so the defence is never thinned below three
    // here.
    if (!Object::Exists(towers) || towers->GetTowerCount() < 4)
        return;
    Ref<Tower> weakest = towers->GetLowestTotalKills();
    if (Object::Exists(weakest))
        weakest->Sell();
}

// ---- handlers ----

void AutoPlayer::OnCoinCollected(Ref<Coin> coin)
{
    // The total grows even while coin moves are switched off, so switching them on can trigger a
    // move at the next coin.
    coinTotal += coin->GetValue();
    if (!DebugWindow::coinMoves || coinTotal < kCoinMoveValue)
        return;
    // Starts again from zero; a surplus over kCoinMoveValue is not carried into the next move.
    coinTotal = 0.0f;
    ReplayPending();
    // A new random move is allowed only when the kept line has been replayed in full; otherwise it
    // would be recorded out of turn.
    if (pendingActions->Count() == 0)
        RandomDecision();
}

void AutoPlayer::RecordMarker(Ref<Tower>)
{
    // A replayed build places its tower again; marking it would make every
    // replay look like a line that grew, and the search would never
    // backtrack. The marker carries the wave it was made in so that a
    // backtrack drops it with that wave's moves.
    if (!replaying)
        recordedActions->Add(MarkerAction::Make(waveIndex));
}

void AutoPlayer::OnWaveStarted(Ref<Wave> wave)
{
    // The opening moves belong to the first wave of an attempt only; OnLevelRestarted sets the
    // count back to 0. Later waves get their moves when the wave before them is cleared.
    if (waveStartCount == 0)
    {
        Ref<GameStatus> status = GameStatus::get_Instance();
        if (Object::Exists(status))
            GameClock::SetSpeed(status->GetSpeedSetting());
        currentWave = wave;
        ReplayPending();
        if (pendingActions->Count() == 0)
        {
            // Each pass that succeeds uses up a free place, so the loop ends once places, money or
            // a fitting tower run out.
            while (TryBuild())
            {
            }
            ResetAlternation();
        }
    }
    // From here on Update may fire power-ups between waves as well.
    waveStartCount += 1;
    FirePowerUps();
}

void AutoPlayer::OnPickupLanded(Ref<Template> pickup)
{
    // A landed pickup is tapped at once, at its own position.
    if (Object::Exists(pickup))
        pickup->OnTapped(pickup->GetPosition());
}

void AutoPlayer::FirePowerUps()
{
    Ref<AbilityManager> manager = AbilityManager::get_Instance();
    if (!Object::Exists(manager) || manager->slots.GetObject() == nullptr)
        return;
    // Each firing may re-enter (a listener of the manager's events, a level
    // end): the slot list is read again on every pass.
    for (int32_t i = 0; manager->slots.GetObject() != nullptr && i < manager->slots->Count(); ++i)
    {
        Ref<GUIButtonPowerUp> slot = (*manager->slots)[i];
        if (!Object::Exists(slot) || !Object::Exists(slot->GetPowerUp()))
            continue;
        // Prefab and kind are read into locals first, because the slot is emptied before the
        // activation and the aiming still needs the kind.
        Ref<Template> fired = slot->GetPowerUp();
        const int32_t kind = fired->GetPowerUpType();
        // A second storm cloud would replace the one still striking: it
        // waits in its button until that one is over.
        if (kind == kPowerUpStormCloud && StormCloudBusy(manager))
            continue;
        // Emptied before activating, so that a nested call during the activation cannot fire the
        // same power-up twice.
        slot->SetPowerUp(nullptr);
        manager->Activate(fired);
        // The activation may have torn down the level together with the manager or the button.
        if (!Object::Exists(manager) || !Object::Exists(slot))
            return;
        AimFired(manager, kind);
        // A slot that was filled again meanwhile is left alone. A queued power-up put in here is
        // not fired in this pass, because the loop has moved on.
        if (!Object::Exists(slot->GetPowerUp()))
            slot->SetPowerUp(manager->DequeueNext());
    }
}

void AutoPlayer::AimFired(Ref<AbilityManager> manager, int32_t kind)
{
    // A person aims a shower or a storm cloud with the finger; the bot has
    // none (its pointer rests in a corner) and aims at the monster nearest
    // the field's middle.
    Ref<MonsterManager> monsters = MonsterManager::get_Instance();
    // With no monster on the field the power-up keeps the aim it already has.
    if (!Object::Exists(monsters) || monsters->GetCount() == 0)
        return;
    Ref<Monster> target = monsters->GetNearest(VeltoEngine::Vector3(0.0f, 0.0f, 0.0f));
    if (!Object::Exists(target))
        return;
    if (kind == kPowerUpMeteorShower)
        manager->MeteorShower()->centre = target->GetCenter();
    else if (kind == kPowerUpStormCloud && Object::Exists(manager->stormCloudInstance))
    {
        Ref<StormCloudObject> cloud = manager->stormCloudInstance->GetComponent<StormCloudObject>();
        if (Object::Exists(cloud))
            cloud->AimAt(target->GetCenter());
    }
}

bool AutoPlayer::StormCloudBusy(Ref<AbilityManager> manager)
{
    if (!Object::Exists(manager->stormCloudInstance))
        return false;
    Ref<StormCloudObject> cloud = manager->stormCloudInstance->GetComponent<StormCloudObject>();
    // Only a cloud that is both shown and out of its idle state blocks the next one; a missing or
    // hidden cloud does not.
    return Object::Exists(cloud) && cloud->IsShown() && cloud->state != StormCloudObject::kIdle;
}

bool AutoPlayer::HoldsPowerUp()
{
    Ref<AbilityManager> manager = AbilityManager::get_Instance();
    // Also true for a storm cloud that FirePowerUps left in its button, which is how Update knows
    // to come back.
    if (!Object::Exists(manager) || manager->slots.GetObject() == nullptr)
        return false;
    for (int32_t i = 0; i < manager->slots->Count(); ++i)
    {
        Ref<GUIButtonPowerUp> slot = (*manager->slots)[i];
        if (Object::Exists(slot) && Object::Exists(slot->GetPowerUp()))
            return true;
    }
    return false;
}

void AutoPlayer::OnPowerUpCollected(int32_t)
{
    // Only marks the event; the firing is left to Update, outside the collecting call.
    powerUpCollected = true;
}

void AutoPlayer::OnWaveCleared(Ref<Wave> wave)
{
    if (!WaveIsFinished(wave))
    {
        if (!restartOnLifeLost)
            AdvanceWave();
        return;
    }
    const int32_t number = wave->GetWaveNumber();
    // Waves can overlap and finish out of order. A wave cleared before its turn is set aside, so
    // that checkpoints are still taken in wave order.
    if (number != waveIndex)
    {
        wavesClearedAhead->Add(number);
        return;
    }
    // Must come before AdvanceWave, since it reads waveIndex as the wave just cleared.
    Checkpoint();
    Ref<GameStatus> status = GameStatus::get_Instance();
    Ref<TowerManager> towers = TowerManager::get_Instance();
    Ref<MonsterManager> monsters = MonsterManager::get_Instance();
    // Monsters must still be on the field: on an empty one both counts would be 0 and the towers
    // of type 0 would be sold without cause.
    if (sellIdleTowerTypes && Object::Exists(monsters) && monsters->GetCount() >= 1 && Object::Exists(status) &&
        Object::Exists(towers))
    {
        // At most one type is sold per cleared wave, and type 0 is looked at first.
        if (status->GetAliveMonstersOfType(0) == 0)
        {
            towers->SellAllOfType(0);
            ResetAlternation();
        }
        else if (status->GetAliveMonstersOfType(1) == 0)
        {
            towers->SellAllOfType(1);
            ResetAlternation();
        }
    }
    AdvanceWave();
    // Waves that finished ahead of this one are checkpointed now, in order.
    // The count runs in a local: writing it into the cleared wave's number
    // would leave that wave out of order in every later attempt.
    for (int32_t next = number + 1; wavesClearedAhead->Contains(next); ++next)
    {
        // With waveIndex at 2, wave 3 clears early and is set aside. When wave 2 clears, the index
        // moves to 3, this loop finds 3 in the list, checkpoints it and moves on to 4.
        Checkpoint();
        AdvanceWave();
        wavesClearedAhead->Remove(next);
    }
    if (DebugWindow::sellWeakestTower)
        SellWeakestTower();

    // Fetched again, as the sales and the wave change above may have changed which manager is
    // live.
    towers = TowerManager::get_Instance();
    if (!Object::Exists(towers))
        return;
    int32_t type = -1;
    if (Object::Exists(currentWave))
    {
        // The numbers differ once AdvanceWave has run past the last wave; no towers are then sold
        // for a boss already dealt with.
        if (Object::Exists(currentWave->bossPrefab) && currentWave->GetWaveNumber() == waveIndex)
        {
            type = MonsterTypeOf(currentWave->bossPrefab);
            // The tower type that does not match the boss is sold to pay for the one that does: a
            // boss of type 0 sells type 1, any other sells type 0. An unknown type of -1 sells
            // nothing.
            if (type >= 0)
                towers->SellAllOfType(type == 0 ? 1 : 0);
        }
        else
        {
            type = MonsterTypeOf(currentWave->monsterPrefab);
        }
    }

    ReplayPending();
    if (pendingActions->Count() == 0)
    {
        // One build is tried before the loop, whatever the monster; its result does not matter.
        TryBuild();
        while (Object::Exists(currentWave))
        {
            Ref<GameObject> main = currentWave->monsterPrefab;
            const bool special =
                Object::Exists(main) && Utf8(main->get_name()) == std::string(texts::kAutoSpecialMonster);
            bool success = false;
            if (!special)
            {
                // An even chance decides whether upgrading or building is tried first. The chain
                // stops at the first success, so the later choices are only fallbacks.
                if (VeltoEngine::Random::get_value() > 0.5f)
                {
                    success = TryUpgrade(towers->GetTopKillerUpgradeable()) || TryBuild();
                }
                else
                {
                    success = TryBuild() || TryUpgrade(towers->GetRandomUpgradeableTowerOfType(type == 0 ? 0 : 1)) ||
                              TryUpgrade(towers->GetRandomUpgradeableTowerOfType(2));
                }
            }
            else
            {
                // For the special monster only upgrades of type 1 keep the loop going; a failed
                // one ends the round.
                success = TryUpgrade(towers->GetRandomUpgradeableTowerOfType(1));
            }
            // The round goes on as long as each pass makes a move and ends at the first pass that
            // cannot.
            if (!success)
                break;
            TryBuild();
        }
        ResetAlternation();
    }
    // Done last, so the moves above are chosen before the counts start afresh for the next wave.
    towers->ResetKillCounts();
}

void AutoPlayer::OnMonsterEscaped(Ref<Monster>)
{
    // Once restartCount reaches the limit, escapes are let through and the attempt plays on.
    if (restartOnLifeLost && restartCount < MaxRestarts())
    {
        savedSpeed = GameClock::GetSpeed();
        GameClock::RequestRestart(true);
    }
}

void AutoPlayer::OnPauseChanged(bool paused)
{
    // savedSpeed is shared with the restart paths: whichever stored it last decides the speed that
    // comes back.
    if (paused)
        savedSpeed = GameClock::GetSpeed();
    else
        GameClock::SetSpeed(savedSpeed);
}

void AutoPlayer::OnLevelRestarted()
{
    // Counted under the wave in which the attempt ended, so it has to come before waveIndex goes
    // back to 0.
    AddOne(waveAttemptCounts, waveIndex);
    waveStartCount = 0;
    powerUpCollected = false;
    waveIndex = 0;
    coinTotal = 0.0f;
    decisionCount = 1;
    firstDecision = true;
    attemptsSinceProgress += 1;
    restartCount += 1;
    ResetAlternation();
    GameClock::SetSpeed(savedSpeed);
    // Drops the moves made since the last cleared wave, as they did not get the line through. With
    // a checkpoint of 5 and 8 moves recorded, the last 3 go.
    while (recordedActions->Count() > checkpointSize)
        DropLast(recordedActions);
    if (attemptsSinceProgress > retryLimit && recordedActions->Count() > 0)
    {
        // The step back grows each time the same wave is the sticking point. Stuck at 6, the line
        // first falls to 5; if it climbs to 6 and sticks again, it falls by 2 to 4, then by 3 to
        // 3. This keeps the search from circling in the same few moves.
        lineBestWave -= AddOne(backtrackCounts, lineBestWave);
        if (lineBestWave <= 0)
        {
            // Nothing is left to shorten, so the search begins anew with an empty line and fresh
            // step sizes.
            lineBestWave = 0;
            backtrackCounts->Clear();
            recordedActions->Clear();
        }
        else
        {
            // Removes from the end the moves made in the waves now given up: with lineBestWave at
            // 5, moves of waves 0 to 4 stay. This relies on each move carrying the index of the
            // wave it was made in.
            while (recordedActions->Count() > 0 &&
                   (*recordedActions)[recordedActions->Count() - 1]->waveIndex >= lineBestWave)
                DropLast(recordedActions);
        }
        // The shortened line gets the full number of attempts before it is cut again.
        attemptsSinceProgress = 0;
    }
    // A separate list is needed because ReplayPending removes moves as it makes them, while
    // recordedActions must keep the whole line for the next restart. The action objects themselves
    // are shared.
    Ref<ActionList> copy = New<ActionList>();
    for (int32_t i = 0; i < recordedActions->Count(); ++i)
        copy->Add((*recordedActions)[i]);
    pendingActions = copy;
    // Waves set aside in the old attempt must not count as cleared in the new one.
    wavesClearedAhead->Clear();
}

void AutoPlayer::CountTally(Ref<Tower> tower)
{
    Ref<System::String> key = tower->GetPlaceName();
    Ref<System::String> name = tower->get_gameObject()->get_name();
    // Makes sure that the place has a list with an entry for this name, so the lookup below cannot
    // miss and the loop finds its entry.
    AddTally(key, name);
    Ref<TallyList> list = towerTallies->get_Item(key);
    const std::string wanted = Utf8(name);
    for (int32_t i = 0; i < list->Count(); ++i)
    {
        if (Utf8((*list)[i]->towerName) == wanted)
        {
            (*list)[i]->count += 1;
            return;
        }
    }
}

void AutoPlayer::AddTally(Ref<System::String> placeKey, Ref<System::String> towerName)
{
    Ref<TallyList> list;
    // Tallies are grouped by place and then by tower name, so different towers that stood on one
    // place over time are counted apart.
    if (!towerTallies->TryGetValue(placeKey, list))
    {
        list = New<TallyList>();
        list->Add(TowerTally::Make(towerName));
        towerTallies->Add(placeKey, list);
        return;
    }
    const std::string wanted = Utf8(towerName);
    for (int32_t i = 0; i < list->Count(); ++i)
        if (Utf8((*list)[i]->towerName) == wanted)
            return;
    // Adds the entry only; the counting is left to CountTally.
    list->Add(TowerTally::Make(towerName));
}

void AutoPlayer::DescribeClass(ambrel::ClassBuilder<AutoPlayer>& c)
{
    // Marks the running state as private and not serialized. The two switches registered without
    // it, restartOnLifeLost and sellIdleTowerTypes, keep the default field flags.
    constexpr uint32_t kHidden = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(AutoPlayer, restartOnLifeLost)
        .VELTO_FIELD(AutoPlayer, sellIdleTowerTypes)
        .VELTO_FIELD(AutoPlayer, waveStartCount, kHidden)
        .VELTO_FIELD(AutoPlayer, alternateA, kHidden)
        .VELTO_FIELD(AutoPlayer, alternateB, kHidden)
        .VELTO_FIELD(AutoPlayer, alternateC, kHidden)
        .VELTO_FIELD(AutoPlayer, currentWave, kHidden)
        .VELTO_FIELD(AutoPlayer, waveIndex, kHidden)
        .VELTO_FIELD(AutoPlayer, savedSpeed, kHidden)
        .VELTO_FIELD(AutoPlayer, pendingActions, kHidden)
        .VELTO_FIELD(AutoPlayer, recordedActions, kHidden)
        .VELTO_FIELD(AutoPlayer, waveReachCounts, kHidden)
        .VELTO_FIELD(AutoPlayer, wavesClearedAhead, kHidden)
        .VELTO_FIELD(AutoPlayer, waveAttemptCounts, kHidden)
        .VELTO_FIELD(AutoPlayer, backtrackCounts, kHidden)
        .VELTO_FIELD(AutoPlayer, towerTallies, kHidden)
        .VELTO_FIELD(AutoPlayer, attemptsSinceProgress, kHidden)
        .VELTO_FIELD(AutoPlayer, restartCount, kHidden)
        .VELTO_FIELD(AutoPlayer, bestWave, kHidden)
        .VELTO_FIELD(AutoPlayer, lineBestWave, kHidden)
        .VELTO_FIELD(AutoPlayer, retryLimit, kHidden)
        .VELTO_FIELD(AutoPlayer, coinTotal, kHidden)
        .VELTO_FIELD(AutoPlayer, decisionCount, kHidden)
        .VELTO_FIELD(AutoPlayer, firstDecision, kHidden)
        .VELTO_FIELD(AutoPlayer, checkpointSize, kHidden)
        .VELTO_FIELD(AutoPlayer, replaying, kHidden)
        .VELTO_FIELD(AutoPlayer, coinHandler, kHidden)
        .VELTO_FIELD(AutoPlayer, placedHandler, kHidden)
        .VELTO_FIELD(AutoPlayer, waveStartedHandler, kHidden)
        .VELTO_FIELD(AutoPlayer, waveClearedHandler, kHidden)
        .VELTO_FIELD(AutoPlayer, escapedHandler, kHidden)
        .VELTO_FIELD(AutoPlayer, pauseHandler, kHidden)
        .VELTO_FIELD(AutoPlayer, restartedHandler, kHidden)
        .VELTO_FIELD(AutoPlayer, killHandler, kHidden)
        .VELTO_FIELD(AutoPlayer, powerUpHandler, kHidden)
        .VELTO_FIELD(AutoPlayer, powerUpCollected, kHidden)
        .Constructor<&AutoPlayer::Ctor>()
        .VELTO_METHOD(AutoPlayer, RequestRetry, kAutoPlayerVirtual)
        .VELTO_METHOD(AutoPlayer, StoreNextStage)
        .VELTO_METHOD(AutoPlayer, ResetSearch)
        .VELTO_METHOD(AutoPlayer, ClearEffectGroup)
        .VELTO_METHOD(AutoPlayer, SetRetryLimit, kAutoPlayerVirtual)
        .VELTO_METHOD(AutoPlayer, GetRetryLimit)
        .VELTO_METHOD(AutoPlayer, ReplayPending)
        .VELTO_METHOD(AutoPlayer, TryBuild)
        .VELTO_METHOD(AutoPlayer, TryBuildUntriedKind)
        .VELTO_METHOD(AutoPlayer, TryUpgrade)
        .StaticField("Instance", &s_Statics.Instance)
        .StaticField("StageRing", &s_Statics.Ring, ambrel::kFieldPrivate);
}

} // namespace tovanix
